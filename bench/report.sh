#!/usr/bin/env bash
# The performance report in one run: every figure with its reference, ratio and goal.
#   bash bench/report.sh [--quick] [BUILD-DIR]
# Builds the benchmarks and the program in BUILD-DIR (default build-report, RelWithDebInfo),
# then measures: the full-frame pixel operations at every depth and loop level beside memset,
# memcpy, pixman and SDL (bench/frame); one frame of play on the busiest floor (bench/board);
# the library's side of an idle frame (bench/idle);
# the real program under Xvfb (bench/report/states.py): start-up to the first lit frame with its
# steps, processor use per thread over 30 s per idle state, the music threads beside the
# synthesizer alone on the same seconds, the resident size at the title and in the ending; the
# solver over the built-in set on one core. --quick shortens every measurement (for trying the
# script, not for figures). Takes about ten minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
quick=
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
# Absolute, since the program moves to its own folder when it starts.
build=$(realpath -m "${1:-$here/build-report}")
seconds=30 repetitions=3 mintime=0.3 starts=7 ending_seconds=60
if [ -n "$quick" ]; then seconds=5 repetitions=1 mintime=0.05 starts=3 ending_seconds=25; fi

out=$build/report
mkdir -p "$out"
echo "== building in $build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/cmake.log"
cmake --build "$build" --target frame_bench board_bench idle_bench vardelin solver floorc firstframe synth_peer >"$out/build.log"

# The benchmarks stay on one core (the last), so that a move between cores never lands in
# one operation's time and not in its reference's.
core=$(( $(nproc) - 1 ))
bench() {  # bench NAME EXECUTABLE
  taskset -c "$core" "$2" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$mintime" --benchmark_out="$out/$1.json" --benchmark_out_format=json >/dev/null
}
echo "== pixel operations"
bench frame "$build/bench/frame/frame_bench"
echo "== board frame"
bench board "$build/bench/board/board_bench"
echo "== idle frame"
bench idle "$build/bench/idle/idle_bench"

measures=$out/measures.txt
: >"$measures"

# A set of one floor skips the title; the title is then timed and measured on a copy of the
# set with its first floor twice (a set given as a file shows the menu without the intro).
builtin=$build/resources/floors/tower.flr
set_file=
floors=$(grep -c '^floor ' "$here/resources/floors/tower.txt" || true)
if [ "$floors" -le 1 ]; then
  awk '/^floor /{f=1} f&&n<15{b=b $0 "\n"; n++} {print} END{sub(/^floor 1/, "floor 2", b); printf "\n%s", b}' \
    "$here/resources/floors/tower.txt" | sed '/^tail /d' >"$out/two.txt"
  grep '^tail ' "$here/resources/floors/tower.txt" >>"$out/two.txt" || true
  "$build/tools/floorc/floorc" compile "$out/two.txt" "$out/two.flr"
  set_file=$out/two.flr
fi
# The ending is reached from a floor whose mage stands beside the crystal.
"$build/tools/floorc/floorc" compile "$here/bench/report/ending.txt" "$out/ending.flr"

# The real program, each run on an X server of its own (bench/report/states.py): start-up to
# the first lit frame ($starts starts; what the goal counts is the menu of a set given as a file,
# which starts its music before its first frame), the idle states over $seconds s each with every
# thread's share, the synthesizer alone on the same seconds of the same songs, and the resident
# size at the title and through the ending.
echo "== the real program under Xvfb (start-up, ${seconds} s per idle state, the ending)"
intro=
[ -z "$set_file" ] && intro=--intro  # the built-in set's intro is timed too
python3 "$here/bench/report/states.py" "$build/game/vardelin" "$out/states.json" --seconds "$seconds" \
  ${set_file:+--floors "$set_file"} --startups "$starts" --startup-set "${set_file:-$builtin}" \
  $intro --firstframe "$build/bench/report/firstframe.so" --ending-set "$out/ending.flr" \
  --ending-seconds "$ending_seconds" --peer "$build/bench/report/synth_peer" --music-dir "$build/resources/music"

echo "== solver"
# The processor time of the solver alone (its own user + system time), pinned to one core.
python3 - "$build/tools/solver/solver" "$builtin" "$out/solver.txt" >>"$measures" <<'PY'
import resource, subprocess, sys
with open(sys.argv[3], "w") as log:
    subprocess.run(["taskset", "-c", "0", sys.argv[1], "--check", sys.argv[2]], stdout=log, stderr=subprocess.STDOUT)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"solver.seconds {r.ru_utime + r.ru_stime:.2f}")
PY
echo "solver.floors $(grep -c '^floor ' "$here/resources/floors/tower.txt")" >>"$measures"

echo
python3 "$here/bench/report/summary.py" "$out/frame.json" "$out/board.json" "$out/idle.json" "$measures" \
  "$out/states.json" |
  tee "$out/report.txt"
echo "(files in $out)"
