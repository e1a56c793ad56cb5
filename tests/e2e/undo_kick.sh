#!/usr/bin/env bash
# Taking a kick back, for real on an X server: a one-floor set comes up, Right kicks the block
# to the far wall, Backspace brings it back (the row looks as before the kick), Shift+Backspace
# sends it to the wall again, F2 ends with status 0. Each key is held until the picture shows
# the game's answer to it, and every stage is waited for by what the screen shows.
#   undo_kick.sh VARDELIN FLOORC XDRIVE
set -euo pipefail
vardelin=$(realpath "$1") floorc=$(realpath "$2") xdrive=$(realpath "$3")
. "$(dirname "$0")/../xsession/xsession.sh"
work=$xs_dir
fail() { xs_check_helpers; echo "FAIL: $*" >&2; exit 1; }
stage() { echo "-- $*"; }

xs_require_built "$vardelin" "$floorc" "$xdrive"
xs_start_xserver 1024x768x24
export XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy VARDELIN_SOUNDFONT=/nonexistent DX_WINDOWED=1
unset SDL_VIDEODRIVER

# The mage beside a block on row 6; the fire sits walled in, so the floor stays in play.
{
  echo "version 1"
  echo "floor 1"
  echo "WWWWWWWWWWWWWWWWWWWW"
  for _ in $(seq 5); do echo "W..................W"; done
  echo "W.MI...............W"
  for _ in $(seq 3); do echo "W..................W"; done
  echo "W...............WWWW"
  echo "W...............WFWW"
  echo "W...............WWWW"
  echo "WWWWWWWWWWWWWWWWWWWW"
} >"$work/one.txt"
"$floorc" compile "$work/one.txt" "$work/one.flr" >/dev/null

(cd "$work" && exec "$vardelin" one.flr) 2>"$work/stderr.txt" &
pid=$!
found=$("$xdrive" root find "$pid" Vardelin 640x480) || fail "no window: $(cat "$work/stderr.txt")"
wid=${found%% *}

# drive ARGS...: xdrive on the game's window (it says on standard error what it waited for
# when it gives up).
drive() {
  kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$work/stderr.txt")"
  "$xdrive" "$wid" "$@"
}

# Areas of the 640 x 480 picture (the board's cells are 32 pixels, below a 32-pixel bar).
before="$work/before.ppm"
block_cell=96,224,32,32            # cell (3, 6), where the block stands before the kick
row=96,224,512,32                  # cells 3 to 18 of row 6, where it slides
at_wall="same:$before@576,224,32,32,96,224"  # cell (18, 6) shows what (3, 6) showed
as_before="same:$before@$row"

stage "floor in play"
# In play: the floor title is gone, so cells across the middle show the bare floor, as a cell
# in the top corner does, and the mage and the block show on their own cells. That picture is
# kept, for the block's look and the row before the kick.
drive save "$before" bar:1@4,4,1,1 floor:17,1 floor:5,6 floor:10,6 floor:15,6 floor:10,5 \
  floor:10,7 floor:6,4 floor:14,8 busy:2,6 busy:3,6 ||
  fail "the floor did not come into play: $(cat "$work/stderr.txt")"

stage "kick"
# Right is let go as soon as the block leaves its cell.
drive hold Right "changed:1@$block_cell" then "$at_wall" || fail "the block did not reach the wall"

# history KEY CONDITION: holds an undo or redo key until the row shows its answer. An undo
# and a redo held one after the other with no step between them holding neither do nothing
# until both are let go, and the game may see one key let go and the next pressed at the same
# step. Should the row not answer within 2 s of the press, the key is let go and pressed
# again: a second undo or redo has nothing more to act on, and the outcome is still what the
# row shows within the deadline.
history() {
  local try shown
  for try in 1 2 3 4 5 6 7 8 9 10; do
    shown=$(drive hold "$1" "$2" or after:2000) || return 1
    [ "$shown" = 1 ] && return 0
    echo "   the game did not act on $1 (attempt $try)"
  done
  return 1
}

stage "Backspace takes the kick back"
history BackSpace "$as_before" || fail "Backspace did not bring the row back as it was"

stage "Shift+Backspace puts it back"
history shift+BackSpace "$at_wall" || fail "Shift+Backspace did not send the block to the wall again"

stage "F2 ends the program"
drive hold F2 gone || fail "F2 did not close the window"
xs_wait_exit "$pid" 60 || fail "the program still runs 60 s after its window closed"
set +e
wait "$pid"
status=$?
set -e
pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr.txt")"
echo "kick taken back and put back: ok"
