#!/usr/bin/env bash
# The window on a real X server (Xvfb), where SDL's idea of the window can differ from the
# server's: the picture and the pointer must follow the window as it really is.
#   window_xvfb.sh DXDEMO VARDELIN CASE
# CASE: pointer   a full-screen start and both F4 switches (window manager on): the pointer at
#                 rest reads where it is, though no event moved it
#       nowm      no window manager, so a full-screen request changes nothing: the picture at
#                 the window's real size, scale 1 after a full-screen start, scale 2 in the
#                 window of a large desktop
#       noopengl  OpenGL broken (no driver): full screen and F4 both ways go on with SDL's
#                 software renderer, scaled as before
#       errorbox  the error box under LANG=C and LC_ALL=C shows its message
set -euo pipefail
demo=$(realpath "$1") vardelin=$(realpath "$2") case=$3
unset SDL_VIDEODRIVER
# The tools read window names in UTF-8 (xwininfo prints none under C); the program gets its own.
export LC_ALL=C.UTF-8
export SDL_AUDIODRIVER=dummy VARDELIN_SOUNDFONT=/nonexistent
# The X11 and GL driver libraries SDL loads leave allocations no suppression can name.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_x() {  # screen -> DISPLAY set; Xvfb's pid in pids
  exec 3< <(exec Xvfb -displayfd 1 -screen 0 "${1}x24" -nolisten tcp 2>"$work/xvfb.log")
  pids+=($!)
  local display=""
  read -r -t 60 display <&3 || true
  exec 3<&-
  [ -n "$display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
  export DISPLAY=:$display
}

start_wm() {
  # evilwm's own default font is not among Xvfb's; "fixed" always is.
  evilwm -fn fixed >"$work/wm.log" 2>&1 &
  pids+=($!)
  local wm=$!
  sleep 0.5
  kill -0 "$wm" 2>/dev/null || { echo "evilwm did not start: $(cat "$work/wm.log")"; exit 1; }
}

# The dxdemo window of a process that is at the given size, as "id x y w h".
window_sized() {  # pid w h
  local id x y w h
  for id in $(xdotool search --all --onlyvisible --pid "$1" --name '^dxdemo$' 2>/dev/null || true); do
    read -r x y w h < <(xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/{x=$4}
      /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
    if [ "$w" = "$2" ] && [ "$h" = "$3" ]; then echo "$id $x $y $w $h"; return 0; fi
  done
  return 1
}

wait_window() {  # pid w h -> sets win, wx, wy, ww, wh
  local until=$((SECONDS + 60)) found
  while [ $SECONDS -le $until ]; do
    if found=$(window_sized "$@"); then
      read -r win wx wy ww wh <<<"$found"
      return 0
    fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

wait_line() {  # log count: waits for the log to hold that many lines
  local until=$((SECONDS + 60))
  while [ $SECONDS -le $until ]; do
    [ "$(wc -l <"$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The picture's place in a window of w x h at (x, y), as dxdemo puts it: the largest whole
# factor that fits, centred.
place() {  # x y w h -> "left top scale"
  python3 -c "import sys; x,y,w,h=map(int,sys.argv[1:]); s=max(1,min(w//640,h//480))
print(x+(w-640*s)//2, y+(h-480*s)//2, s)" "$@"
}

# True when the root window shows dxdemo's picture at the place: each quarter's colour just
# inside its outer corner, the black border just outside, so a picture moved by a pixel fails.
quarters_shown() {  # left top scale
  import -window root "$work/shot.png" 2>/dev/null || return 1
  local -a px=(41 598 41 598 39 600 0 639) py=(41 41 438 438 39 440 0 479)
  local want="255,0,0 0,255,0 0,0,255 255,255,255 0,0,0 0,0,0 0,0,0 0,0,0" format="" i
  for i in "${!px[@]}"; do
    local x=$(($1 + px[i] * $3 + $3 / 2)) y=$(($2 + py[i] * $3 + $3 / 2))
    format+="%[fx:int(255*p{$x,$y}.r)],%[fx:int(255*p{$x,$y}.g)],%[fx:int(255*p{$x,$y}.b)] "
  done
  [ "$(convert "$work/shot.png" -format "$format" info:)" = "$want " ]
}

check_picture() {  # label: the quarters where the window $win really is
  local left top scale until=$((SECONDS + 60))
  read -r left top scale < <(place "$wx" "$wy" "$ww" "$wh")
  while [ $SECONDS -le $until ]; do
    quarters_shown "$left" "$top" "$scale" && return 0
    sleep 0.5
  done
  fail "$1: no picture at ($left, $top) scale $scale in the ${ww}x${wh} window at ($wx, $wy)"
}

# M makes dxdemo print the pointer in back-buffer pixels; it must be where the pointer is on
# the screen, whatever moved the window under it.
check_pointer() {  # label
  local left top scale rx ry want got="" until=$((SECONDS + 60))
  read -r left top scale < <(place "$wx" "$wy" "$ww" "$wh")
  eval "$(xdotool getmouselocation --shell | grep -E '^[XY]=')"
  want=$(python3 -c "import sys; a=list(map(int,sys.argv[1:])); print((a[0]-a[2])//a[4], (a[1]-a[3])//a[4])" \
         "$X" "$Y" "$left" "$top" "$scale")
  while [ $SECONDS -le $until ]; do
    local lines
    lines=$(wc -l <"$log")
    xdotool key --window "$win" m
    wait_line "$log" $((lines + 1)) || break
    got=$(tail -1 "$log" | sed -n 's/^dxdemo: pointer //p')
    [ "$got" = "$want" ] && return 0
    sleep 0.5
  done
  fail "$1: the pointer at ($X, $Y) on the screen reads ($got), wanted ($want)"
}

switch() {  # line w h label: F4, then the window at its new size
  local lines
  lines=$(wc -l <"$log")
  xdotool key --window "$win" F4
  wait_line "$log" $((lines + 1)) && grep -qx "$1" <(tail -1 "$log") || fail "$4: no \"$1\""
  wait_window "$pid" "$2" "$3" || fail "$4: no ${2}x${3} window"
}

run_demo() {  # windowed w h [env...]: starts dxdemo, waits for its window
  local windowed=$1 w=$2 h=$3
  shift 3
  log="$work/demo.log"
  env DX_WINDOWED="$windowed" "$@" "$demo" >"$log" 2>"$work/demo.err" &
  pid=$!
  pids+=($pid)
  wait_window "$pid" "$w" "$h" || { fail "no ${w}x${h} window: $(cat "$work/demo.err")"; return 1; }
}

end_demo() {  # label
  xdotool key --window "$win" Escape
  local status=0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill "$pid"
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "$1: ended with status $status: $(cat "$work/demo.err")"
}

case $case in
  pointer)
    start_x 1280x1024
    start_wm
    # At rest inside the first, small window, away from its centre.
    xdotool mousemove --sync 400 300
    eval "$(xdotool getmouselocation --shell | grep -E '^[XY]=')"
    [ "$X,$Y" = 400,300 ] || { echo "xdotool could not place the pointer ($X, $Y)"; exit 1; }
    if run_demo 0 1280 1024; then
      check_pointer "full-screen start"
      end_demo "full-screen start"
    fi
    xdotool mousemove --sync 400 300
    if run_demo 1 640 480; then
      check_pointer "windowed start"
      switch "dxdemo: full screen" 1280 1024 "F4"
      check_pointer "F4 to full screen"
      switch "dxdemo: windowed" 640 480 "F4 again"
      check_pointer "F4 back to the window"
      end_demo "windowed start"
    fi
    ;;
  nowm)
    # A desktop large enough for a window at scale 2.
    start_x 1400x1100
    if run_demo 0 640 480; then
      check_picture "full-screen start"
      check_pointer "full-screen start"
      switch "dxdemo: windowed" 1280 960 "F4"
      check_picture "F4 to the window"
      switch "dxdemo: full screen" 1280 960 "F4 again"
      check_picture "F4 to full screen"
      check_pointer "F4 to full screen"
      end_demo "no window manager"
    fi
    ;;
  noopengl)
    start_x 1280x1024
    start_wm
    broken=(LIBGL_DRIVERS_PATH=/nonexistent)
    if run_demo 0 1280 1024 "${broken[@]}"; then
      grep -q "failed to load driver" "$work/demo.err" ||
        { echo "OpenGL did not fail with ${broken[*]}: the case shows nothing"; exit 1; }
      check_picture "full-screen start"
      end_demo "full-screen start"
    fi
    if run_demo 1 640 480 "${broken[@]}"; then
      check_picture "windowed start"
      switch "dxdemo: full screen" 1280 1024 "F4"
      check_picture "F4 to full screen"
      switch "dxdemo: windowed" 640 480 "F4 again"
      check_picture "F4 back to the window"
      end_demo "windowed start"
    fi
    ;;
  errorbox)
    start_x 1024x768
    for locale in LANG=C LC_ALL=C; do
      err="$work/box.err"
      (cd "$work" && env -u LANG -u LC_ALL -u LC_CTYPE "$locale" XDG_DATA_HOME="$work/data" \
         "$vardelin" missing.flr 2>"$err") &
      pid=$!
      pids+=($pid)
      box=""
      until=$((SECONDS + 60))
      while [ $SECONDS -le $until ] && [ -z "$box" ]; do
        grep -q "開けません" "$err" 2>/dev/null &&
          box=$(xwininfo -root -tree | awk '/"Vardelin/ {print $1; exit}')
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
      done
      if [ -z "$box" ]; then
        # SDL's box needs X core fonts (Debian: xfonts-base); without them it never shows.
        fail "$locale: no error box ($(cat "$err"))"
        kill "$pid" 2>/dev/null || true
        continue
      fi
      sleep 0.5
      import -window "$box" "$work/box.png"
      # The message's line is the box's upper third, above the button: some of it is text.
      bw=$(identify -format "%w" "$work/box.png") bh=$(identify -format "%h" "$work/box.png")
      text=$(convert "$work/box.png" -crop "${bw}x$((bh / 3))+0+0" -colorspace gray -threshold 50% \
             -format "%[fx:int(mean*w*h)]" info:)
      [ "$text" -gt 40 ] || fail "$locale: the box shows no message ($text light pixels)"
      xdotool key --window "$box" Return 2>/dev/null
      status=0
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null && kill "$pid"
      wait "$pid" || status=$?
      [ "$status" = 1 ] || fail "$locale: ended with status $status after the box"
    done
    ;;
  *) echo "unknown case $case"; exit 2 ;;
esac

[ "$failures" -eq 0 ] && echo "window under Xvfb, $case: ok"
exit "$failures"
