#!/usr/bin/env bash
# SIGINT and SIGTERM through the real program where it used to hang: each case starts the
# program, waits (a minute at most) until it is where the case needs it, sends the signal, and
# the program must end within 5 seconds with its status: 0 when its loop answered as to a
# close request, 143 when it had to end itself by the signal (the X server never answered, or
# froze). Nothing here depends on the machine's speed but those 5 seconds.
#   quit_signals.sh VARDELIN
set -euo pipefail
vardelin=$1
work=$(mktemp -d)
helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do
    kill -CONT "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

need() {  # need COMMAND...: the helper program runs here, or the test fails saying so
  if ! "$@" >/dev/null 2>&1; then
    echo "FAIL: $1 does not run here; the cases that need it cannot be tried"
    exit 1
  fi
}
need python3 -c pass
need xdotool --version
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed"; exit 1; }  # started below, or the test says so

# until SECONDS COMMAND...: true once the command succeeds, false when the time is up.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The program, started in a folder of its own with the environment given.
start_program() {
  here=$(mktemp -d "$work/case.XXXXXX")
  cp "$vardelin" "$here/vardelin"
  (cd "$here" && exec env XDG_DATA_HOME="$here/data" SDL_AUDIODRIVER=dummy "$@" ./vardelin \
     >"$here/out.txt" 2>"$here/err.txt") &
  program=$!
}

# signal_and_check CASE SIGNAL WANTED-STATUS: the program must end within 5 s of the signal.
signal_and_check() {
  local name=$1 signal=$2 wanted=$3 status
  kill -"$signal" "$program" 2>/dev/null || true
  if ! timeout 5 tail --pid="$program" -f /dev/null; then
    echo "FAIL $name: still running 5 s after SIG$signal"
    kill -KILL "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    failures=$((failures + 1))
    return
  fi
  set +e
  wait "$program"
  status=$?
  set -e
  if [ "$status" -ne "$wanted" ]; then
    echo "FAIL $name: status $status (wanted $wanted)"
    sed 's/^/  stderr: /' "$here/err.txt"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# An X server that takes the connection and never answers: the program waits inside SDL's
# video start; the signal ends it at once, since no loop can answer yet.
python3 -u - >"$work/fake_x.txt" <<'EOF' &
import socket
for number in range(500, 1000):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        server.bind('\0/tmp/.X11-unix/X%d' % number)  # where Xlib looks first
        break
    except OSError:
        server.close()
server.listen(8)
print(number)
held = []
while True:
    held.append(server.accept()[0])
    print('connected')
EOF
helpers+=($!)
until_true 60 grep -q . "$work/fake_x.txt" || { echo "FAIL: the silent X server did not start"; exit 1; }
start_program DISPLAY=":$(head -n 1 "$work/fake_x.txt")" SDL_VIDEODRIVER=x11
if until_true 60 grep -q connected "$work/fake_x.txt"; then
  signal_and_check "an X server that never answers, SIGTERM" TERM 143
else
  echo "FAIL: the program never reached the silent X server"
  failures=$((failures + 1))
fi

# An X server frozen while the title plays: the loop is stuck in a call to it, so the program
# ends itself two seconds after the signal.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/xvfb_display" 2>/dev/null &
xvfb=$!
helpers+=($xvfb)
until_true 60 grep -q . "$work/xvfb_display" || { echo "FAIL: Xvfb did not start"; exit 1; }
display=":$(head -n 1 "$work/xvfb_display")"
start_program DISPLAY="$display" DX_WINDOWED=1 VARDELIN_SOUNDFONT=/nonexistent
if until_true 60 env DISPLAY="$display" xdotool search --name Vardelin >/dev/null 2>&1; then
  sleep 0.5  # the title is animating
  kill -STOP "$xvfb"
  signal_and_check "an X server frozen mid-play, SIGTERM" TERM 143
  kill -CONT "$xvfb"
else
  echo "FAIL: no window on Xvfb"
  failures=$((failures + 1))
  kill -KILL "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
fi

# Headless with the real clock: the loop answers, as to a close request. A pipe named as the
# SoundFont is refused at once instead of holding the start for ever; SIGINT is Ctrl+C.
while IFS='|' read -r name soundfont signal; do
  [ -n "$name" ] || continue
  rm -f "$work/pipe.sf2"
  mkfifo "$work/pipe.sf2"
  start_program SDL_VIDEODRIVER=dummy VARDELIN_SOUNDFONT="$soundfont"
  if until_true 60 grep -q 'music is off' "$here/err.txt"; then  # the title's song was asked for
    signal_and_check "$name" "$signal" 0
  else
    echo "FAIL $name: the title never started"
    failures=$((failures + 1))
    kill -KILL "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
done <<EOF
the SoundFont is a pipe, SIGTERM|$work/pipe.sf2|TERM
at the title, Ctrl+C|$work/missing.sf2|INT
EOF

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "quit signals: all cases ok"
