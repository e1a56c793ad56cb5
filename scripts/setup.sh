#!/usr/bin/env bash
# One command from a fresh Debian 12 to a running game or a finished test run:
#   scripts/setup.sh play [floor-set]   install what is missing, build, start the game
#   scripts/setup.sh test               install what is missing, build, run every test
#   scripts/setup.sh build              install what is missing, build
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-play}
shift || true

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local wanted missing=()
  wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' deps/debian-packages.txt)
  for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {  # build DIR TYPE
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" >/dev/null
  # Tools run during the build (the picture, music and floor compilers) are sanitized too in
  # the sanitizer build; leaks in the system libraries they use must not stop the build.
  ASAN_OPTIONS=detect_leaks=0 cmake --build "$1" -j "$jobs"
}

# Runs ctest in a build folder and adds its counts to the totals printed at the end.
passed=0
failed=0
run_ctest() {  # run_ctest DIR ctest-arguments...
  local dir=$1 log
  shift
  log=$(mktemp)
  local status=0
  (cd "$dir" && ctest "$@") 2>&1 | tee "$log" || status=$?
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    total=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
  return $status
}

install_packages
case "$mode" in
  play)
    build build RelWithDebInfo
    exec ./build/game/vardelin "$@"
    ;;
  build)
    build build RelWithDebInfo
    ;;
  test)
    bash scripts/check-format.sh
    build build RelWithDebInfo
    run_ctest build --output-on-failure -j "$jobs" --timeout 600
    echo "== Sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer)"
    build build-asan Asan
    ASAN_OPTIONS=detect_leaks=1 run_ctest build-asan --output-on-failure -j "$jobs" --timeout 1800
    echo "== ThreadSanitizer build of the music's stress test and a game session with music"
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Tsan >/dev/null
    cmake --build build-tsan -j "$jobs" --target midi_stress_tests wholegame_run
    TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan --output-on-failure --timeout 900 \
       -R '^(MidiStress\.|wholegame_session$)'
    echo "== Fuzz smoke run (libFuzzer, a few seconds per reader)"
    bash scripts/fuzz.sh "${VARDELIN_FUZZ_SECONDS:-8}"
    echo "== All test runs"
    echo "tests: $passed passed, $failed failed"
    ;;
  *)
    echo "usage: scripts/setup.sh play [floor-set] | test | build" >&2
    exit 2
    ;;
esac
