#!/usr/bin/env bash
# Where the idle program's time goes: the real program under Xvfb as the report runs it, with
# perf recording every thread's call chains during the idle title menu and the still floor, then
# the main thread's time in parts (profile.py); and a second run counting the main thread's
# system calls (strace -c), since strace slows the calls it counts.
#   bash bench/report/profile.sh [BUILD-DIR] [SECONDS]
# Needs perf (with call chains through DWARF) and strace; writes into BUILD-DIR/profile/.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$here/build-report}")
seconds=${2:-20}
out=$build/profile
for tool in perf strace Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "profile.sh: $tool is needed" >&2; exit 1; }
done
mkdir -p "$out"
cmake --build "$build" --target vardelin >/dev/null
python3 "$here/bench/report/states.py" "$build/game/vardelin" "$out/states.json" --seconds "$seconds" --profile "$out"
python3 "$here/bench/report/profile.py" "$out/states.json" "$out" | tee "$out/profile.txt"
python3 "$here/bench/report/states.py" "$build/game/vardelin" "$out/strace.json" --seconds "$seconds" --profile "$out" \
  --strace
for state in title_menu floor_idle; do
  echo "$state: the main thread's system calls over $seconds s (strace -c)"
  sed -n '1,12p' "$out/$state.strace"
done | tee -a "$out/profile.txt"
