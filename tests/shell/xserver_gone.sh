#!/usr/bin/env bash
# A program on a real X server (Xvfb) that goes away under it ends by itself within a few
# seconds (Xlib ends the process; its exit hook must not wait for the dead server), windowed
# and full screen, idle and after a close request that arrives with the loss.
#   xserver_gone.sh path/to/dxdemo
set -euo pipefail
demo=$(realpath "$1")
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0
for windowed in 1 0; do
  for close in no yes; do
    exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
    xpid=$!
    read -r display <&3
    DISPLAY=:$display DX_WINDOWED=$windowed "$demo" >/dev/null 2>&1 &
    pid=$!
    sleep 2
    [ "$close" = yes ] && kill -TERM "$pid" 2>/dev/null
    kill "$xpid" 2>/dev/null || true
    ended=no
    for _ in $(seq 50); do
      if ! kill -0 "$pid" 2>/dev/null; then ended=yes; break; fi
      sleep 0.1
    done
    if [ "$ended" = no ]; then
      echo "FAIL: windowed=$windowed close=$close: still running 5 s after the X server went"
      kill -9 "$pid" 2>/dev/null || true
      failures=$((failures + 1))
    fi
    wait "$pid" 2>/dev/null || true
    exec 3<&-
  done
done
[ "$failures" -eq 0 ] && echo "the program ends by itself when its X server goes away"
exit "$failures"
