#!/usr/bin/env bash
# dxdemo on a real X server (Xvfb): at each desktop depth the window shows the four quarters
# in their colours; F4 switches to full screen (letterboxed picture) and back; a close
# request ends the program with status 0. A window at scale 1 is not made ready for OpenGL, so
# the first switch to full screen makes the window anew: it is looked up again by its process.
#   dxdemo_xvfb.sh path/to/dxdemo
set -euo pipefail
demo=$(realpath "$1")
here=$(cd "$(dirname "$0")/../../tools/dxdemo" && pwd)

if [ -z "${DX_XVFB_INNER:-}" ]; then
  export DX_XVFB_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$demo"
fi

work=$(mktemp -d)
# A window manager does what a desktop does for a full-screen request.
wm_pid=""
if command -v evilwm >/dev/null; then
  evilwm -fn fixed >/dev/null 2>&1 &  # its default font is not among Xvfb's; "fixed" always is
  wm_pid=$!
  sleep 0.3
fi
trap 'rm -rf "$work"; [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true' EXIT
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# Under the sanitizers, the X11 and GL driver libraries that SDL loads and unloads leave
# allocations that no suppression can name; leaks are checked by the headless tests instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The colour of one pixel of the root window, as "r,g,b".
pixel() {  # shot x y
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

wait_window() {  # pid -> prints the window id; a busy machine may take many seconds
  local id="" until=$((SECONDS + 60))
  while [ $SECONDS -le $until ]; do
    id=$(xdotool search --all --pid "$1" --name '^dxdemo$' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  echo "$id"
}

geometry() {  # id -> "x y w h"
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                       /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# The demo prints a line once a switch is done (the window made anew included).
wait_line() {  # log line
  local until=$((SECONDS + 60))
  while [ $SECONDS -le $until ]; do
    grep -qx "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Waits for a window of the process at the size, and prints its id.
wait_window_sized() {  # pid width height
  local until=$((SECONDS + 60)) id
  while [ $SECONDS -le $until ]; do
    for id in $(xdotool search --all --pid "$1" --name '^dxdemo$' 2>/dev/null || true); do
      read -r _ _ w h < <(geometry "$id")
      if [ "$w" = "$2" ] && [ "$h" = "$3" ]; then echo "$id"; return 0; fi
    done
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

check_quarters() {  # label shot x y scale
  local label=$1 shot=$2 x=$3 y=$4 s=$5
  local -a names=(red green blue white border)
  local -a want=(255,0,0 0,255,0 0,0,255 255,255,255 0,0,0)
  local -a px=(180 460 180 460 20) py=(140 140 340 340 20)
  for i in 0 1 2 3 4; do
    local got
    got=$(pixel "$shot" $((x + px[i] * s)) $((y + py[i] * s)))
    [ "$got" = "${want[i]}" ] || fail "$label: ${names[i]} quarter shows $got, wanted ${want[i]}"
  done
}

settle() { sleep 0.6; }

# F4 to the window $id; once the demo says the switch is done, $id is its window at the size.
switch_with_f4() {  # line width height label
  xdotool key --window "$id" F4
  wait_line "$log" "$1" || fail "$4: the demo did not print \"$1\""
  if id=$(wait_window_sized "$pid" "$2" "$3"); then
    settle
  else
    id=$(wait_window "$pid")
    fail "$4: no $2x$3 window ($(geometry "$id"))"
  fi
}

for depth in 8 15 16 24 32; do
  log="$work/demo-$depth.log"
  DX_DESKTOP_BPP=$depth DX_WINDOWED=1 "$demo" >"$log" 2>&1 &
  pid=$!
  id=$(wait_window "$pid")
  if [ -z "$id" ]; then
    fail "depth $depth: no window"; kill "$pid" 2>/dev/null || true; wait "$pid" || true; continue
  fi
  settle
  want_bpp=$depth; [ "$depth" = 15 ] && want_bpp=16
  grep -q "dxdemo: $want_bpp bits per pixel, windowed" "$log" || fail "depth $depth: $(head -1 "$log")"
  read -r x y w h < <(geometry "$id")
  [ "$w" = 640 ] && [ "$h" = 480 ] || fail "depth $depth: window is ${w}x${h}, wanted 640x480"
  import -window root "$work/shot-$depth.png"
  check_quarters "depth $depth windowed" "$work/shot-$depth.png" "$x" "$y" 1

  if [ "$depth" = 16 ]; then
    # F4: full screen over the whole 1024 x 768 root, the picture centred at scale 1 with bars.
    xdotool mousemove --sync $((x + 320)) $((y + 240))
    switch_with_f4 "dxdemo: full screen" 1024 768 "F4"
    import -window root "$work/full.png"
    check_quarters "full screen" "$work/full.png" 192 144 1
    [ "$(pixel "$work/full.png" 5 5)" = 0,0,0 ] || fail "full screen: the bars are not black"
    switch_with_f4 "dxdemo: windowed" 640 480 "F4 again"
    read -r bx by _ _ < <(geometry "$id")
    import -window root "$work/back.png"
    check_quarters "windowed again" "$work/back.png" "$bx" "$by" 1
  fi

  python3 "$here/xclose.py" "$id"
  status=0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "depth $depth: still running after the close request"; kill "$pid"; wait "$pid" || true
  else
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "depth $depth: ended with status $status after a close request"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; screenshots were in $work"
  exit 1
fi
echo "dxdemo under Xvfb: every depth shows its colours, F4 switches, close ends with 0"
