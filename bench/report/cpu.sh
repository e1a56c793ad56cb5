#!/usr/bin/env bash
# Processor use of the real program under Xvfb with vsync off, from the process's own times
# (/proc: user + system ticks) over a window of SECONDS each: the idle title menu (or, with a
# one-floor set, which skips the title, the first screen), a floor with nothing moving, and
# the window minimised (unmapped: Xvfb has no window manager to iconify it, and the program
# treats a hidden window as a minimised one). The threads: the main one, Mesa's software
# renderer (llvmpipe-*, which stands in for a graphics card under Xvfb; a window at scale 1
# shows its own pixels and starts no OpenGL, so it has none) and the rest, which is the music
# (the player thread, SDL's audio thread where FluidSynth renders, its helpers).
#   cpu.sh VARDELIN OUT [SECONDS] [FLOOR-SET]
# Writes "name percent" lines to OUT (percent of one core: the whole process, then .main,
# .renderer and .music), each thread's share to OUT.threads.
set -euo pipefail
vardelin=$(realpath "$1") out=$(realpath -m "$2") seconds=${3:-30} floors=${4:+$(realpath "$4")}

if [ -z "${VARDELIN_CPU_INSIDE:-}" ]; then
  export VARDELIN_CPU_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Sound is rendered for real (FluidSynth into SDL's disk driver, which takes it at playing
# speed) and thrown away; no sound card needed.
export XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_RENDER_VSYNC=0 DX_WINDOWED=1
unset SDL_VIDEODRIVER
tick=$(getconf CLK_TCK)

(cd "$work" && exec "$vardelin" ${floors:+"$floors"}) >/dev/null 2>"$work/stderr.txt" &
pid=$!

wid=
for _ in $(seq 100); do
  wid=$(xdotool search --onlyvisible --name 'Vardelin' 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended early: $(cat "$work/stderr.txt")" >&2; exit 1; }
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window" >&2; exit 1; }

press() {
  xdotool windowfocus "$wid" 2>/dev/null || true
  xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"
}
# ticks FILE: user + system ticks from a /proc stat line (the name in parentheses may hold blanks).
ticks() { sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'; }
# measure NAME: the process's and each thread's share of one core over the window.
measure() {
  local name=$1 t0 t1 start end
  declare -A before=()
  for task in /proc/$pid/task/*; do before[${task##*/}]=$(ticks "$task/stat" 2>/dev/null || echo 0); done
  t0=$(ticks /proc/$pid/stat)
  start=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks /proc/$pid/stat)
  end=$(date +%s.%N)
  local wall music=0 renderer=0 main=0
  wall=$(awk "BEGIN { print $end - $start }")
  echo "$name $(awk "BEGIN { print 100 * ($t1 - $t0) / $tick / $wall }")" >>"$out"
  for task in /proc/$pid/task/*; do
    local tid=${task##*/} now threadname
    now=$(ticks "$task/stat" 2>/dev/null || echo 0)
    threadname=$(cat "$task/comm" 2>/dev/null || echo '?')
    local share
    share=$(awk "BEGIN { print 100 * ($now - ${before[$tid]:-0}) / $tick / $wall }")
    printf '%s %s %s %.2f\n' "$name" "$tid" "$threadname" "$share" >>"$out.threads"
    if [ "$tid" = "$pid" ]; then main=$share
    elif [[ $threadname == llvmpipe* ]]; then renderer=$(awk "BEGIN { print $renderer + $share }")
    else music=$(awk "BEGIN { print $music + $share }"); fi
  done
  echo "$name.main $main" >>"$out"
  echo "$name.renderer $renderer" >>"$out"
  echo "$name.music $music" >>"$out"
}

: >"$out"
: >"$out.threads"
sleep 4              # the intro's fade and glint (or the first screen) are over
if [ -z "$floors" ]; then
  press Return       # past the built-in set's intro to the menu
  sleep 3
fi
measure title_menu   # the menu waits for a choice; nothing moves

press Return         # start from the beginning: the tower map
sleep 3
press Return         # the title card, then the floor
sleep 6
measure floor_idle

xdotool windowunmap "$wid" 2>/dev/null || true
sleep 2
measure minimised

press F2 || true
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
