#!/usr/bin/env bash
# Closing the window while a floor is in play ends the program with status 0.
#   close_mid_floor.sh VARDELIN FLOORC XDRIVE
set -euo pipefail
vardelin=$1 floorc=$2 xdrive=$3
. "$(dirname "$0")/../xsession/xsession.sh"
work=$xs_dir
fail() { xs_check_helpers; echo "FAIL: $*" >&2; exit 1; }

xs_require xdotool xwininfo
xs_require_built "$vardelin" "$floorc" "$xdrive"
xs_start_xserver 1024x768x24
export XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy VARDELIN_SOUNDFONT=/nonexistent DX_WINDOWED=1
unset SDL_VIDEODRIVER

# One floor: no title, the floor comes up at once.
{
  echo "version 1"
  echo "floor 1"
  echo "WWWWWWWWWWWWWWWWWWWW"
  for _ in $(seq 5); do echo "W..................W"; done
  echo "W....M.......F.....W"
  for _ in $(seq 6); do echo "W..................W"; done
  echo "WWWWWWWWWWWWWWWWWWWW"
} >"$work/one.txt"
"$floorc" compile "$work/one.txt" "$work/one.flr" >/dev/null

(cd "$work" && exec "$vardelin" one.flr) 2>"$work/stderr.txt" &
pid=$!
wid=$(xs_wait_window "$pid" Vardelin) || fail "no window: $(cat "$work/stderr.txt")
$(xs_windows)"
# In play once the card's name has gone: every inner cell but the mage's and the fire's bare.
"$xdrive" "$wid" wait bar:1@4,4,1,1 floors:214 busy:5,6 busy:13,6 ||
  fail "the floor did not come into play: $(cat "$work/stderr.txt")"
"$xdrive" "$wid" close || fail "the close request could not be sent"
xs_wait_exit "$pid" 60 || fail "the close request did not end the program within 60 s"
set +e
wait "$pid"
status=$?
set -e
pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr.txt")"
echo "closed mid-floor: ok"
