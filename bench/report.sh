#!/usr/bin/env bash
# The performance report in one run: every figure with its reference, ratio and goal.
#   bash bench/report.sh [--quick] [BUILD-DIR]
# Builds the benchmarks and the program in BUILD-DIR (default build-report, RelWithDebInfo),
# then measures: the full-frame pixel operations at every depth and loop level beside memset,
# memcpy, pixman and SDL (bench/frame); one frame of play on the busiest floor (bench/board);
# start-up to the first lit frame; processor use of the real program under Xvfb over 30 s per
# state (bench/report/cpu.sh); the solver over the built-in set on one core. --quick shortens
# every measurement (for trying the script, not for figures). Takes about eight minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
quick=
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
# Absolute, since the program moves to its own folder when it starts.
build=$(realpath -m "${1:-$here/build-report}")
seconds=30 repetitions=3 mintime=0.3 starts=7
if [ -n "$quick" ]; then seconds=5 repetitions=1 mintime=0.05 starts=3; fi

out=$build/report
mkdir -p "$out"
echo "== building in $build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/cmake.log"
cmake --build "$build" --target frame_bench board_bench vardelin solver floorc firstframe >"$out/build.log"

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

echo "== start-up"
# startups WINDOWED KEY [SET]: the median over $starts starts of the time to the first lit
# frame, in a window (1, what the goal counts) or full screen (0: the picture is scaled, so the
# 3D driver starts too; Mesa's software one under Xvfb), with the floor set SET given as a file
# or the built-in one. A start that shows nothing in 30 s counts as no run.
startups() {
  local windowed=$1 key=$2 set=${3:-} times=()
  for _ in $(seq "$starts"); do
    rm -f "$out/first_frame.txt"
    timeout 30 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
      SDL_RENDER_VSYNC=0 DX_WINDOWED="$windowed" XDG_DATA_HOME="$out/data" FIRSTFRAME_OUT="$out/first_frame.txt" \
      bash -c 'VARDELIN_T0=$(date +%s%N) LD_PRELOAD="$0" exec "$1" ${2:+"$2"}' \
      "$build/bench/report/firstframe.so" "$build/game/vardelin" "$set" >/dev/null 2>&1 || true
    [ -s "$out/first_frame.txt" ] && times+=("$(cat "$out/first_frame.txt")")
  done
  if [ "${#times[@]}" -gt 0 ]; then
    echo "$key $(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')" >>"$measures"
    echo "$key.runs ${#times[@]}" >>"$measures"
  fi
  return 0
}
# What the goal counts: a set given as a file starts its music before the menu's first frame
# (the built-in set's intro starts it only after its fade-in, also measured).
title_set=${set_file:-$builtin}
startups 1 startup.first_frame_ms "$title_set"
[ -z "$set_file" ] && startups 1 startup.intro_first_frame_ms
startups 0 startup.first_frame_fullscreen_ms "$title_set"
echo "startup.what the menu of the floor set given as a file: music started, pictures and fonts loaded" >>"$measures"

echo "== processor use under Xvfb (${seconds} s per state)"
bash "$here/bench/report/cpu.sh" "$build/game/vardelin" "$out/cpu.txt" "$seconds" "$set_file"
sed 's/^/cpu./' "$out/cpu.txt" >>"$measures"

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
python3 "$here/bench/report/summary.py" "$out/frame.json" "$out/board.json" "$measures" | tee "$out/report.txt"
echo "(files in $out)"
