#!/usr/bin/env bash
# A program on a real X server (Xvfb) that goes away under it ends by itself (Xlib ends the
# process; its exit hook must not wait for the dead server), windowed and full screen, idle and
# after a close request that arrives with the loss. "By itself" is told from waiting forever
# by a deadline of a minute.
#   xserver_gone.sh path/to/dxdemo
set -euo pipefail
demo=$(realpath "$1")
. "$(dirname "$0")/../xsession/xsession.sh"
xs_require_built "$demo"
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0
for windowed in 1 0; do
  for close in no yes; do
    case_name="windowed=$windowed close=$close"
    xs_start_xserver 1024x768x24
    log="$xs_dir/demo.log"
    DX_WINDOWED=$windowed "$demo" >"$log" 2>&1 &
    pid=$!
    # The demo prints its depth once its window is up.
    until=$((SECONDS + 90))
    until grep -q '^dxdemo: .* bits per pixel' "$log"; do
      kill -0 "$pid" 2>/dev/null || xs_fail "$case_name: the demo ended before its window was up: $(head -n 3 "$log")"
      [ $SECONDS -le $until ] || xs_fail "$case_name: the demo's window was not up after 90 s"
      xs_check_helpers
      sleep 0.1
    done
    [ "$close" = yes ] && kill -TERM "$pid" 2>/dev/null
    xs_stop_xserver
    if ! xs_wait_exit "$pid" 60; then
      echo "FAIL: $case_name: still running 60 s after the X server went"
      kill -9 "$pid" 2>/dev/null || true
      failures=$((failures + 1))
    fi
    wait "$pid" 2>/dev/null || true
    pid=
  done
done
[ "$failures" -eq 0 ] && echo "the program ends by itself when its X server goes away"
exit "$failures"
