#!/usr/bin/env bash
# Closing the window while a floor is in play ends the program with status 0.
#   close_mid_floor.sh VARDELIN FLOORC CLOSE_REQUEST
set -euo pipefail
vardelin=$1 floorc=$2 close_request=$3

if [ -z "${VARDELIN_E2E_INSIDE:-}" ]; then
  export VARDELIN_E2E_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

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
# A machine busy with the rest of the suite may take many seconds to show the window.
wid=
until=$((SECONDS + 60))
while [ $SECONDS -le $until ]; do
  wid=$(xdotool search --onlyvisible --name 'Vardelin' 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early: $(cat "$work/stderr.txt")"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window after 60 s: $(cat "$work/stderr.txt")"
sleep 4   # the floor's card, then play
kill -0 "$pid" 2>/dev/null || fail "the program ended before the close: $(cat "$work/stderr.txt")"
"$close_request" "$wid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the close request did not end the program"
set +e
wait "$pid"
status=$?
set -e
pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr.txt")"
echo "closed mid-floor: ok"
