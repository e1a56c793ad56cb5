#!/usr/bin/env bash
# The window on a real X server (Xvfb), where SDL's idea of the window can differ from the
# server's: the picture and the pointer must follow the window as it really is.
#   window_xvfb.sh DXDEMO VARDELIN XDRIVE CASE
# CASE: pointer   a full-screen start and both F4 switches (window manager on): the pointer at
#                 rest reads where it is, though no event moved it
#       nowm      no window manager, so a full-screen request changes nothing: the picture at
#                 the window's real size, scale 1 after a full-screen start, scale 2 in the
#                 window of a large desktop
#       noopengl  OpenGL broken (no driver): full screen and F4 both ways go on with SDL's
#                 software renderer, scaled as before
#       errorbox  the error box under LANG=C and LC_ALL=C shows its message
# Nothing waits a fixed time: a key goes in once the demo has printed that it runs and its
# window is on the screen at the size wanted (xdrive gives the window the input focus and
# presses the key through XTEST), and every check waits for what the demo prints or the
# screen shows.
set -euo pipefail
demo=$(realpath "$1") vardelin=$(realpath "$2") xdrive=$(realpath "$3") case=$4
. "$(dirname "$0")/../xsession/xsession.sh"
work=$xs_dir
xs_require_built "$demo" "$vardelin" "$xdrive"
unset SDL_VIDEODRIVER
# The tools read window names in UTF-8; the program gets its own.
export LC_ALL=C.UTF-8
export SDL_AUDIODRIVER=dummy VARDELIN_SOUNDFONT=/nonexistent
# The X11 and GL driver libraries SDL loads leave allocations no suppression can name.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0
fail() { xs_check_helpers; echo "FAIL: $*"; failures=$((failures + 1)); }

# The demo's window of the size, once it is on the screen: sets win, wx, wy, ww, wh.
wait_window() {  # w h
  local found
  found=$("$xdrive" root find "$pid" dxdemo "${1}x${2}") || return 1
  read -r win wx wy ww wh <<<"$found"
}

# a // b rounded down, as for a pointer left of or above the picture.
floor_div() { if [ "$1" -ge 0 ]; then echo $(($1 / $2)); else echo $(((($1 + 1) / $2) - 1)); fi; }

# The picture's place in a window of w x h at (x, y), as dxdemo puts it: the largest whole
# factor that fits, centred.
place() {  # x y w h -> "left top scale"
  local s=$(($3 / 640 < $4 / 480 ? $3 / 640 : $4 / 480))
  [ "$s" -ge 1 ] || s=1
  echo "$(($1 + ($3 - 640 * s) / 2)) $(($2 + ($4 - 480 * s) / 2)) $s"
}

# Waits until the root window shows dxdemo's picture where the window $win really is: each
# quarter's colour just inside its outer corner, the black border just outside, so a picture
# moved by a pixel fails.
check_picture() {  # label
  local left top scale i x y
  read -r left top scale < <(place "$wx" "$wy" "$ww" "$wh")
  local -a px=(41 598 41 598 39 600 0 639) py=(41 41 438 438 39 440 0 479)
  local -a want=(ff0000 00ff00 0000ff ffffff 000000 000000 000000 000000) conditions=()
  for i in "${!px[@]}"; do
    x=$((left + px[i] * scale + scale / 2)) y=$((top + py[i] * scale + scale / 2))
    conditions+=("rgb:${want[i]}@$x,$y")
  done
  "$xdrive" root wait "${conditions[@]}" ||
    fail "$1: no picture at ($left, $top) scale $scale in the ${ww}x${wh} window at ($wx, $wy)"
}

# M makes dxdemo print the pointer in back-buffer pixels; it must be where the pointer is on
# the screen, whatever moved the window under it. The demo reads the pointer at its frames: a
# reading that is not yet right is asked for again, for a minute.
check_pointer() {  # label
  local left top scale px py want got="" lines until=$((SECONDS + 60))
  read -r left top scale < <(place "$wx" "$wy" "$ww" "$wh")
  read -r px py < <("$xdrive" root pointer) || { fail "$1: the pointer could not be read"; return; }
  want="$(floor_div $((px - left)) "$scale") $(floor_div $((py - top)) "$scale")"
  while [ $SECONDS -le $until ]; do
    lines=$(xs_lines "$log")
    "$xdrive" "$win" key m || break
    got=$(xs_wait_line "$log" 'dxdemo: pointer .*' "$lines") || break
    got=${got#dxdemo: pointer }
    [ "$got" = "$want" ] && return 0
    sleep 0.2
  done
  fail "$1: the pointer at ($px, $py) on the screen reads ($got), wanted ($want)"
}

switch() {  # line w h label: F4, the demo's line, then the window at its new size
  local lines
  lines=$(xs_lines "$log")
  "$xdrive" "$win" key F4 || { fail "$4: F4 could not be pressed"; return; }
  xs_wait_line "$log" "$1" "$lines" >/dev/null || fail "$4: no \"$1\""
  wait_window "$2" "$3" || fail "$4: no ${2}x${3} window"
}

# Starts dxdemo and waits for it to print its depth line (it then reads the keys) and for its
# window at the size.
run_demo() {  # windowed w h [env...]
  local windowed=$1 w=$2 h=$3
  shift 3
  log="$work/demo.log"
  : >"$log"
  env DX_WINDOWED="$windowed" "$@" "$demo" >"$log" 2>"$work/demo.err" &
  pid=$!
  if ! xs_wait_line "$log" 'dxdemo: [0-9]+ bits per pixel, (windowed|full screen)' >/dev/null; then
    fail "the demo did not start: $(cat "$work/demo.err")"
    return 1
  fi
  wait_window "$w" "$h" || { fail "no ${w}x${h} window: $(cat "$work/demo.err")"; return 1; }
}

end_demo() {  # label
  local status=0
  "$xdrive" "$win" key Escape || fail "$1: Escape could not be pressed"
  xs_wait_exit "$pid" 60 || { fail "$1: still running 60 s after Escape"; kill "$pid"; }
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "$1: ended with status $status: $(cat "$work/demo.err")"
}

# A demo that failed to start is ended before the next one.
drop_demo() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=
}

case $case in
  pointer)
    xs_start_xserver 1280x1024x24
    xs_start_window_manager
    # At rest inside the first, small window, away from its centre.
    "$xdrive" root pointer 400 300 >/dev/null || xs_fail "the pointer could not be placed at (400, 300)"
    if run_demo 0 1280 1024; then
      check_pointer "full-screen start"
      end_demo "full-screen start"
    fi
    drop_demo
    "$xdrive" root pointer 400 300 >/dev/null || xs_fail "the pointer could not be placed at (400, 300)"
    if run_demo 1 640 480; then
      check_pointer "windowed start"
      switch "dxdemo: full screen" 1280 1024 "F4"
      check_pointer "F4 to full screen"
      switch "dxdemo: windowed" 640 480 "F4 again"
      check_pointer "F4 back to the window"
      end_demo "windowed start"
    fi
    drop_demo
    ;;
  nowm)
    # A desktop large enough for a window at scale 2.
    xs_start_xserver 1400x1100x24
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
    drop_demo
    ;;
  noopengl)
    xs_start_xserver 1280x1024x24
    xs_start_window_manager
    broken=(LIBGL_DRIVERS_PATH=/nonexistent)
    if run_demo 0 1280 1024 "${broken[@]}"; then
      grep -q "failed to load driver" "$work/demo.err" ||
        xs_fail "OpenGL did not fail with ${broken[*]}: the case shows nothing"
      check_picture "full-screen start"
      end_demo "full-screen start"
    fi
    drop_demo
    if run_demo 1 640 480 "${broken[@]}"; then
      check_picture "windowed start"
      switch "dxdemo: full screen" 1280 1024 "F4"
      check_picture "F4 to full screen"
      switch "dxdemo: windowed" 640 480 "F4 again"
      check_picture "F4 back to the window"
      end_demo "windowed start"
    fi
    drop_demo
    ;;
  errorbox)
    xs_start_xserver 1024x768x24
    for locale in LANG=C LC_ALL=C; do
      err="$work/box.err"
      : >"$err"
      (cd "$work" && exec env -u LANG -u LC_ALL -u LC_CTYPE "$locale" XDG_DATA_HOME="$work/data" \
         "$vardelin" missing.flr 2>"$err") &
      pid=$!
      # The message goes to standard error before the box opens. SDL's box names no process
      # (_NET_WM_PID), so it is found by its title alone: no other program runs on this server.
      if ! xs_wait_line "$err" '.*開けません.*' >/dev/null ||
         ! found=$("$xdrive" root find any Vardelin); then
        # SDL's box needs X core fonts (Debian: xfonts-base); without them it never shows.
        fail "$locale: no error box ($(cat "$err"))"
        drop_demo
        continue
      fi
      read -r box _ _ bw bh <<<"$found"
      # The message's line is the box's upper third, above the button: some of it is text.
      "$xdrive" "$box" wait "light:41@0,0,$bw,$((bh / 3))" ||
        fail "$locale: the box shows no message"
      "$xdrive" "$box" key Return || fail "$locale: Return could not be pressed in the box"
      status=0
      xs_wait_exit "$pid" 60 || { fail "$locale: still running 60 s after Return"; kill "$pid"; }
      wait "$pid" || status=$?
      pid=
      [ "$status" = 1 ] || fail "$locale: ended with status $status after the box"
    done
    ;;
  *) echo "unknown case $case"; exit 2 ;;
esac

[ "$failures" -eq 0 ] && echo "window under Xvfb, $case: ok"
exit "$failures"
