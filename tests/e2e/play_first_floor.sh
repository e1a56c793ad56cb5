#!/usr/bin/env bash
# A new player's first minute, for real on an X server: title, menu, "start from the
# beginning", tower map, title card, floor 1 cleared by key presses, "CONGRATULATIONS!", floor 2
# and its progress record, F2 ends with status 0. Every key is held until the picture shows the
# game's answer to it, and every stage is waited for by what the screen shows: a slow machine
# makes the run longer, never different.
#   play_first_floor.sh VARDELIN RECORD_VALUE XDRIVE DEPTH   (DEPTH: desktop, 8, 15, 16, 24 or 32)
set -euo pipefail
vardelin=$1 record_value=$2 xdrive=$3 depth=$4
. "$(dirname "$0")/../xsession/xsession.sh"
work=$xs_dir

fail() {
  xs_check_helpers
  if [ -n "${KEEP_X_TEST_FILES:-}" ] && [ -n "${wid:-}" ]; then
    import -window "$wid" "$work/failed.png" 2>/dev/null || true
  fi
  echo "FAIL ($depth bpp): $*" >&2
  exit 1
}
stage() { echo "-- $*"; }

xs_require xdotool xwininfo
xs_require_built "$vardelin" "$record_value" "$xdrive"
xs_start_xserver 1024x768x24

export XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy VARDELIN_SOUNDFONT=/nonexistent DX_WINDOWED=1
unset SDL_VIDEODRIVER
if [ "$depth" != desktop ]; then export DX_DESKTOP_BPP=$depth; fi

(cd "$work" && exec "$vardelin") 2>"$work/stderr.txt" &
pid=$!
wid=$(xs_wait_window "$pid" Vardelin) ||
  fail "no window: $(cat "$work/stderr.txt")
$(xs_windows)"

# drive ARGS...: xdrive on the game's window (it says on standard error what it waited for
# when it gives up); prints the alternative that held, when there are several.
drive() {
  kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$work/stderr.txt")"
  "$xdrive" "$wid" "$@"
}

# Areas of the 640 x 480 picture the checks read.
bar=bar:1@4,4,1,1                     # the status bar's blue
menu_text=white:300@100,130,440,200   # the menu's items
map_label=orange:30@0,300,400,120     # the tower map's "You are here" and floor
big_text=shadow:100@40,180,560,110    # the blue shadow of a card's or a message's big text

stage "title"
drive wait bright:30 steady:1000 >/dev/null || fail "the title picture did not show"
title_mean=$(drive mean)
# Return starts the glint, then the dimming and the menu. A press made as the fade-in ends may
# go unseen: the title then stays as it was, and Return is pressed again.
for attempt in 1 2 3; do
  shown=$(drive hold Return changed:1% then "$menu_text" "dim:$title_mean" or steady:2000) ||
    fail "neither the dimmed menu nor the title showed"
  [ "$shown" = 1 ] && break
  echo "   the title did not take Return (attempt $attempt)"
done
[ "$shown" = 1 ] || fail "the title did not take Return in three attempts"

stage "menu: start from the beginning"
drive hold Return changed:30% || fail "the menu did not fade out on Return"

stage "tower map"
drive wait "$map_label" || fail "the tower map's label did not show"
drive hold Return white:50% || fail "the tower map did not fade to white on Return"

stage "title card of floor 1"
drive wait "$bar" "$big_text" || fail "the title card of floor 1 did not show"

# Floor 1 (the mage at 10,6; blocks at 9,7 and 14,7; fires at 6,7 and 13,4), in play once the
# card's name has dissolved and the board shows exactly that.
floor_1_in_play() {
  drive wait "$bar" floors:211 busy:10,6 busy:9,7 busy:14,7 busy:6,7 busy:13,4 >/dev/null
}
# One cell a move where nothing stops him, else a walk that ends against a wall or a block; a
# kick lets him follow the block as far as it leaves him room.
play_floor_1() {
  drive move Left 10 6 9 6 && drive move Left 9 6 8 6 && drive move Down 8 6 8 7 &&
    drive move Right 8 7 12 7 &&     # the first block slides up to the second; he follows
    drive move Down 12 7 12 12 && drive move Right 12 12 13 12 &&
    drive move Up 13 12 13 1 &&      # it melts on the upper fire; he walks on to the wall
    drive move Right 13 1 18 1 && drive move Down 18 1 18 12 &&
    drive move Up 18 12 18 11 && drive move Up 18 11 18 10 && drive move Up 18 10 18 9 &&
    drive move Up 18 9 18 8 && drive move Up 18 8 18 7 &&
    # The last block onto the last fire: "CONGRATULATIONS!", or the fade-out after it.
    told=$(drive hold Left "$big_text" or changed:20%)
}

user=$(id -un)
expected="vardelin.exe=$("$record_value" 2)"
ini="$XDG_DATA_HOME/vardelin/vardelin.ini"
# record_holds_floor_2: the progress record, written as floor 2 is set up, holds it.
record_holds_floor_2() {
  [ -f "$ini" ] && awk -v section="[$user]" -v want="$expected" '
    $0 == section { inside = 1; next }
    /^\[/ { inside = 0 }
    inside && $0 == want { found = 1 }
    END { exit found ? 0 : 1 }' "$ini"
}

# The pause menu. While Escape is held the game waits for it to be let go and the board stands
# still (its fires stop flickering); the dimmed menu follows. Should the game not have seen the
# key, the board is still the same a while later, and Escape is pressed again.
open_pause_menu() {
  local try shown
  for try in 1 2 3; do
    shown=$(drive hold Escape steady:1000 then changed:20% or steady:3000) || return 1
    [ "$shown" = 1 ] && return 0
  done
  return 1
}

# A floor that goes wrong (the mage somewhere the plan did not put him) is tried again from the
# pause menu ("やり直す" is selected first), as a player would.
stage "floor 1"
told=
for attempt in 1 2 3; do
  floor_1_in_play || fail "floor 1 did not come into play"
  play_floor_1 && break
  told=
  echo "   floor 1 went wrong on attempt $attempt: trying it again"
  open_pause_menu || fail "the pause menu did not open"
  drive hold Return changed:20% || fail "the pause menu did not close on Return"
  drive wait "$big_text" || fail "\"TRY AGAIN!\" did not show"
done
[ -n "$told" ] || fail "floor 1 was not cleared in three attempts"
[ "$told" = 1 ] || echo "   the clear was told by the fade-out: \"CONGRATULATIONS!\" was not caught"

stage "floor 2"
until=$((SECONDS + 120))
until record_holds_floor_2; do
  [ $SECONDS -le $until ] || fail "the record does not hold floor 2: $(cat "$ini" 2>/dev/null)"
  kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$work/stderr.txt")"
  sleep 0.2
done
shown=$(drive wait "$map_label" or "$bar") || fail "neither the tower map of floor 2 nor its card showed"
if [ "$shown" = 1 ]; then
  drive hold Return white:50% || fail "the tower map of floor 2 did not fade to white on Return"
  drive wait "$bar" "$big_text" || fail "the title card of floor 2 did not show"
else
  echo "   the tower map of floor 2 had passed: its card shows"
fi

stage "F2 ends the program"
drive hold F2 gone || fail "F2 did not close the window"
xs_wait_exit "$pid" 60 || fail "the program still runs 60 s after its window closed"
set +e
wait "$pid"
status=$?
set -e
pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr.txt")"
echo "played floor 1 at depth $depth: ok"
