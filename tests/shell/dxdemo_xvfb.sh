#!/usr/bin/env bash
# dxdemo on a real X server (Xvfb) with a window manager: at each desktop depth the window shows
# the four quarters in their colours; F4 switches to full screen (letterboxed picture) and
# back; a close request ends the program with status 0. A window at scale 1 is not made ready
# for OpenGL, so the first switch to full screen makes the window anew: it is looked up again by
# its process. Every step waits for what the demo prints or its window shows.
#   dxdemo_xvfb.sh path/to/dxdemo path/to/xdrive
set -euo pipefail
demo=$(realpath "$1")
xdrive=$(realpath "$2")
. "$(dirname "$0")/../xsession/xsession.sh"
work=$xs_dir

xs_require xdotool xwininfo
xs_require_built "$demo" "$xdrive"
xs_start_xserver 1024x768x24
# A window manager does what a desktop does for a full-screen request.
xs_start_window_manager
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# Under the sanitizers, the X11 and GL driver libraries that SDL loads and unloads leave
# allocations that no suppression can name; leaks are checked by the headless tests instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0

fail() { xs_check_helpers; echo "FAIL: $*"; failures=$((failures + 1)); }

geometry() {  # id -> "x y w h"
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                       /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# The demo prints a line once a switch is done (the window made anew included).
wait_line() {  # log line
  local until=$((SECONDS + 90))
  while [ $SECONDS -le $until ]; do
    grep -qx "$2" "$1" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits for a window of the process at the size on the screen, and prints its id.
wait_window_sized() {  # pid width height
  local found
  found=$("$xdrive" root find "$1" dxdemo "${2}x${3}") || return 1
  echo "${found%% *}"
}

# Waits until the window shows the four quarters of the 640 x 480 picture placed at (x, y) in
# it, and the black border around them.
check_quarters() {  # label id x y
  local label=$1 id=$2 x=$3 y=$4
  "$xdrive" "$id" wait "rgb:ff0000@$((x + 180)),$((y + 140))" "rgb:00ff00@$((x + 460)),$((y + 140))" \
    "rgb:0000ff@$((x + 180)),$((y + 340))" "rgb:ffffff@$((x + 460)),$((y + 340))" \
    "rgb:000000@$((x + 20)),$((y + 20))" || fail "$label: the quarters did not show their colours"
}

# F4 to the window $id; once the demo says the switch is done, $id is its window at the size.
switch_with_f4() {  # line width height label
  "$xdrive" "$id" key F4 || fail "$4: F4 could not be pressed"
  wait_line "$log" "$1" || fail "$4: the demo did not print \"$1\""
  if id=$(wait_window_sized "$pid" "$2" "$3"); then
    :
  else
    id=$(xs_wait_window "$pid" dxdemo || true)
    fail "$4: no $2x$3 window ($(geometry "$id"))"
  fi
}

for depth in 8 15 16 24 32; do
  log="$work/demo-$depth.log"
  DX_DESKTOP_BPP=$depth DX_WINDOWED=1 "$demo" >"$log" 2>&1 &
  pid=$!
  if ! id=$(xs_wait_window "$pid" dxdemo); then
    fail "depth $depth: no window: $(head -n 3 "$log")"; kill "$pid" 2>/dev/null || true; wait "$pid" || true; continue
  fi
  want_bpp=$depth; [ "$depth" = 15 ] && want_bpp=16
  wait_line "$log" "dxdemo: $want_bpp bits per pixel, windowed" || fail "depth $depth: $(head -n 1 "$log")"
  read -r _ _ w h < <(geometry "$id")
  [ "$w" = 640 ] && [ "$h" = 480 ] || fail "depth $depth: window is ${w}x${h}, wanted 640x480"
  check_quarters "depth $depth windowed" "$id" 0 0

  if [ "$depth" = 16 ]; then
    # F4: full screen over the whole 1024 x 768 root, the picture centred at scale 1 with bars.
    read -r x y _ _ < <(geometry "$id")
    "$xdrive" root pointer $((x + 320)) $((y + 240)) >/dev/null || fail "the pointer could not be placed"
    switch_with_f4 "dxdemo: full screen" 1024 768 "F4"
    check_quarters "full screen" "$id" 192 144
    "$xdrive" "$id" wait rgb:000000@5,5 rgb:000000@1018,762 || fail "full screen: the bars are not black"
    switch_with_f4 "dxdemo: windowed" 640 480 "F4 again"
    check_quarters "windowed again" "$id" 0 0
  fi

  "$xdrive" "$id" close || fail "depth $depth: the close request could not be sent"
  status=0
  if ! xs_wait_exit "$pid" 60; then
    fail "depth $depth: still running 60 s after the close request"; kill "$pid"; wait "$pid" || true
  else
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "depth $depth: ended with status $status after a close request"
  fi
  pid=
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "dxdemo under Xvfb: every depth shows its colours, F4 switches, close ends with 0"
