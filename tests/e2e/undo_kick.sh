#!/usr/bin/env bash
# Taking a kick back, for real under Xvfb: a one-floor set comes up, Right kicks the block to
# the far wall, Backspace brings it back (the row looks as before the kick), Shift+Backspace
# sends it to the wall again, F2 ends with status 0. Every wait has a deadline of a minute.
#   undo_kick.sh VARDELIN FLOORC
set -euo pipefail
vardelin=$(realpath "$1") floorc=$(realpath "$2")

fail() { echo "FAIL: $*" >&2; exit 1; }
stage() { echo "-- $*"; }
for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

work=$(mktemp -d)
pid= xvfb=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ] && kill -0 "$xvfb" 2>/dev/null; then kill "$xvfb" 2>/dev/null || true; fi
  if [ -n "${KEEP_E2E_SHOTS:-}" ]; then echo "screenshots kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# An X server of our own on a free display, which it names when it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.txt" &
xvfb=$!
until=$((SECONDS + 60))
while [ ! -s "$work/display" ]; do
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.txt")"
  [ $SECONDS -le $until ] || fail "Xvfb named no display within 60 s"
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
xdotool getmouselocation >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"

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
wid=
until=$((SECONDS + 60))
while [ $SECONDS -le $until ]; do
  wid=$(xdotool search --onlyvisible --name 'Vardelin' 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early: $(cat "$work/stderr.txt")"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window after 60 s: $(cat "$work/stderr.txt")"

# shot NAME: the window's picture as a 640 x 480 image.
shot() { import -window "$wid" png:- 2>/dev/null | convert - -filter point -resize '640x480!' "$work/$1.png"; }
# cell NAME X Y OUT: the board cell (X, Y) of a shot, cut out (the board starts at y = 32).
cell() { convert "$work/$1.png" -crop "32x32+$(($2 * 32))+$((32 + $3 * 32))" +repage "$work/$4.png"; }
# same A B: two pictures equal to the pixel.
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)" = 0 ]; }
press() {  # press KEY [hold seconds]
  xdotool windowfocus "$wid" 2>/dev/null || true
  xdotool keydown "$1"; sleep "${2:-0.1}"; xdotool keyup "$1"
}
# wait_for WHAT TEST: screenshots until the test (given the shot's name) holds, for a minute.
wait_for() {
  local what=$1 test=$2 n=0
  local until=$((SECONDS + 60))
  while [ $SECONDS -le $until ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $what: $(cat "$work/stderr.txt")"
    n=$((n + 1))
    shot "$what-$n"
    if "$test" "$what-$n"; then last="$what-$n"; return 0; fi
    sleep 0.2
  done
  fail "$what: not seen within 60 s"
}

# In play: the floor title is gone, so cells across the middle show the plain floor, as a
# cell in the top corner does, and the block shows on its own cell.
in_play() {
  cell "$1" 17 1 "$1-floor"
  local c
  for c in "5 6" "10 6" "15 6" "10 5" "10 7" "6 4" "14 8"; do
    cell "$1" $c "$1-c"
    same "$1-c" "$1-floor" || return 1
  done
  cell "$1" 3 6 "$1-ice"
  ! same "$1-ice" "$1-floor"
}
# row NAME OUT: cells 3 to 18 of row 6, where the block slides (the mage stands left of them).
row() { convert "$work/$1.png" -crop "512x32+96+224" +repage "$work/$2.png"; }
at_wall() { cell "$1" 18 6 "$1-end"; same "$1-end" ice; }
as_before() { row "$1" "$1-row"; same "$1-row" before-row; }

stage "floor in play"
wait_for play in_play
cp "$work/$last-ice.png" "$work/ice.png"
row "$last" before-row

stage "kick"
press Right
wait_for kicked at_wall

stage "Backspace takes the kick back"
press BackSpace
wait_for undone as_before

stage "Shift+Backspace puts it back"
xdotool windowfocus "$wid" 2>/dev/null || true
xdotool keydown shift; press BackSpace; xdotool keyup shift
wait_for redone at_wall

stage "F2 ends the program"
press F2
until=$((SECONDS + 60))
while kill -0 "$pid" 2>/dev/null; do
  [ $SECONDS -le $until ] || fail "F2 did not end the program"
  sleep 0.1
done
set +e
wait "$pid"
status=$?
set -e
pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr.txt")"
echo "kick taken back and put back: ok"
