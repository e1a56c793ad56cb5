#!/usr/bin/env bash
# A new player's first minute, for real under Xvfb: title, menu, "start from the beginning",
# tower map, title card, floor 1 cleared by key presses, "CONGRATULATIONS!", floor 2 and its
# progress record, F2 ends with status 0. Screenshots are checked at each stage.
#   play_first_floor.sh VARDELIN RECORD_VALUE DEPTH   (DEPTH: desktop, 8, 15, 16, 24 or 32)
set -euo pipefail
vardelin=$1 record_value=$2 depth=$3

if [ -z "${VARDELIN_E2E_INSIDE:-}" ]; then
  export VARDELIN_E2E_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    sleep 1
    kill -9 "$pid" 2>/dev/null || true
  fi
  if [ -n "${KEEP_E2E_SHOTS:-}" ]; then echo "screenshots kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

export XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy VARDELIN_SOUNDFONT=/nonexistent DX_WINDOWED=1
unset SDL_VIDEODRIVER
if [ "$depth" != desktop ]; then export DX_DESKTOP_BPP=$depth; fi

fail() { echo "FAIL ($depth bpp): $*" >&2; exit 1; }
stage() { echo "-- $*"; }

(cd "$work" && exec "$vardelin") 2>"$work/stderr.txt" &
pid=$!

# What the X server holds: the root's windows with their names.
windows() { xwininfo -root -tree 2>&1 | grep -E '^ +0x' | head -n 20; }
# The game's window once it is mapped: by xdotool, or (should its search fail) from the tree.
find_window() {
  local id
  id=$(xdotool search --onlyvisible --name 'Vardelin' 2>/dev/null | head -n 1 || true)
  if [ -z "$id" ]; then
    id=$(windows | awk '/"Vardelin/ { print $1; exit }')
    [ -n "$id" ] && ! xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && id=
  fi
  echo "$id"
}
# A machine busy with the rest of the suite may take many seconds to show the window.
wid=
until=$((SECONDS + 60))
while [ $SECONDS -le $until ]; do
  wid=$(find_window)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early: $(cat "$work/stderr.txt")"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window after 60 s: $(cat "$work/stderr.txt")
$(windows)"
xdotool windowfocus "$wid" 2>/dev/null || true

# shot NAME: the window's picture as a 640 x 480 image.
shot() { import -window "$wid" png:- 2>/dev/null | convert - -filter point -resize '640x480!' "$work/$1.png"; }
# mean NAME: the mean brightness 0..255.
mean() { convert "$work/$1.png" -colorspace gray -format '%[fx:int(255*mean)]' info:; }
# count NAME X Y W H EXPRESSION: pixels of the area where the awk expression (r, g, b 0..1)
# holds. Raw bytes through awk: several times quicker than ImageMagick's -fx, which matters
# when a short-lived screen must be caught on a busy machine.
count() {
  convert "$work/$1.png" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
    awk "{ r = \$1 / 255; g = \$2 / 255; b = \$3 / 255; if ($6) n++ } END { print n + 0 }"
}
# pixel NAME X Y: "r g b".
pixel() {
  convert "$work/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}
press() {  # press KEY [hold seconds]
  xdotool windowfocus "$wid" 2>/dev/null || true
  xdotool keydown "$1"; sleep "${2:-0.1}"; xdotool keyup "$1"
}
# wait_for NAME SECONDS TEST...: screenshots until the test holds (the test reads $1's picture).
wait_for() {
  local name=$1 seconds=$2; shift 2
  local until=$((SECONDS + seconds))
  while [ $SECONDS -le $until ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $name: $(cat "$work/stderr.txt")"
    shot "$name"
    if "$@" "$name"; then return 0; fi
    sleep 0.2
  done
  return 1
}

bright() { [ "$(mean "$1")" -gt 30 ]; }
white_text() { [ "$(count "$1" 100 130 440 200 'r>0.9&&g>0.9&&b>0.9')" -gt 300 ]; }
orange_text() { [ "$(count "$1" 0 300 400 120 'r>0.75&&g>0.3&&g<0.7&&b<0.25')" -gt 30 ]; }
status_bar() {
  read -r r g b <<<"$(pixel "$1" 4 4)"
  [ "$r" -lt 60 ] && [ "$g" -gt 90 ] && [ "$g" -lt 170 ] && [ "$b" -gt 200 ]
}
shadow_text() { [ "$(count "$1" 40 180 560 110 'r<0.1&&g<0.1&&b>0.9')" -gt 100 ]; }

stage "title"
wait_for title 20 bright || fail "the title picture did not show"
sleep 1   # past its fade-in
shot title
title_mean=$(mean title)

stage "menu"
press Return
sleep 2.5
wait_for menu 10 white_text || fail "the menu's items did not show"
[ "$(mean menu)" -lt "$title_mean" ] || fail "the menu is not dimmed"

stage "start from the beginning, tower map"
press Return
wait_for map1 15 orange_text || fail "the tower map's label did not show"

stage "title card of floor 1"
press Return
wait_for card1 15 status_bar || fail "the floor's status bar did not show"
sleep 2.5   # the card's wait and dissolve

stage "floor 1"
shot floor1
status_bar floor1 || fail "floor 1 is not on the screen"
# One press a move, held 0.1 s: long enough for a few steps, shorter than a cell's walk
# (267 ms). After a kick the mage, still pushing, walks on into the cell the block has left.
step() { press "$1" 0.1; sleep "${2:-0.5}"; }
play_floor_1() {
  step Left; step Left; step Down       # (8, 7), left of the first block
  step Right 0.8                        # it slides up to the second block; he follows to (9, 7)
  step Down; step Right; step Right; step Right; step Right   # (13, 8), under it
  step Up 0.8                           # into the upper fire; he follows to (13, 7)
  step Down; step Right; step Right; step Up                  # (15, 7), right of the last block
  press Left 0.1                        # into the last fire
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

# A machine under load may stretch a press over two of the mage's moves; then the floor is
# retried from the pause menu ("やり直す" is selected first), as a player would. The clear is
# told by "CONGRATULATIONS!" on the screen or, where the screenshots were too slow to catch it,
# by the record of floor 2.
cleared= congratulated=
for attempt in 1 2 3; do
  play_floor_1
  until=$((SECONDS + 12))
  i=0
  while [ $SECONDS -le $until ]; do
    i=$((i + 1))
    shot "cleared$attempt-$i"
    if shadow_text "cleared$attempt-$i"; then congratulated=1; cleared=1; break; fi
    if record_holds_floor_2; then cleared=1; break; fi
    sleep 0.05
  done
  [ -n "$cleared" ] && break
  shot "stuck$attempt"
  status_bar "stuck$attempt" || fail "floor 1 was left without a clear"
  echo "   floor 1 not cleared on attempt $attempt: retrying"
  press Escape; sleep 0.6; press Return
  sleep 1.2   # "TRY AGAIN!" and its fade-out, so the bar that shows next is the new card's
  wait_for "retry$attempt" 15 status_bar || fail "the retried floor's card did not show"
  sleep 2.5
done
[ -n "$cleared" ] || fail "floor 1 was not cleared in three attempts"
[ -n "$congratulated" ] || echo "   the clear was told by the record: \"CONGRATULATIONS!\" passed between screenshots"

stage "floor 2"
until=$((SECONDS + 15))
while ! record_holds_floor_2; do
  [ $SECONDS -le $until ] || fail "the record does not hold floor 2: $(cat "$ini" 2>/dev/null)"
  sleep 0.2
done
# The tower map climbs and then moves on by itself; a slow machine may see only the card after it.
map_or_card() { orange_text "$1" || status_bar "$1"; }
wait_for map2 20 map_or_card || fail "neither the tower map of floor 2 nor its card showed"
if orange_text map2; then
  press Return
  wait_for card2 15 status_bar || fail "the title card of floor 2 did not show"
else
  echo "   the tower map of floor 2 passed between screenshots"
fi

stage "F2 ends the program"
sleep 2.5   # into play: the card's own wait reads no keys
press F2
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "F2 did not end the program"
set +e
wait "$pid"
status=$?
set -e
pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr.txt")"
echo "played floor 1 at depth $depth: ok"
