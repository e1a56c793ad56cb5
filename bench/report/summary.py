#!/usr/bin/env python3
"""Prints every performance figure of the report with its reference, its ratio and its goal.

    summary.py FRAME.json BOARD.json IDLE.json MEASURES.txt STATES.json

FRAME.json, BOARD.json and IDLE.json are Google Benchmark JSON runs of frame_bench, board_bench
and idle_bench;
MEASURES.txt holds "name value" lines (solver.*) from bench/report.sh; STATES.json is what
states.py measured of the real program (idle states, music beside the synthesizer alone,
resident size, start-up).
Times are processor time; for repeated runs the median is taken. "before" is the plain
word-wise loops (DX_SIMD=off) of the same run, "after" the best level of this processor.
"""
import json
import sys

DEPTHS = [("0", "8"), ("1", "565"), ("2", "555"), ("3", "24"), ("4", "32")]
LEVELS = {"0": "plain", "1": "sse2", "2": "avx2"}

FILLS = ["FillAlpha", "FillHalf", "FillDither", "FillPattern"]
EFFECTS = ["PutAlpha", "PutDither", "PutSilhouette"]
FILL_LIMIT = {"8": 3.5, "565": 3.5, "555": 3.5, "24": 3.0, "32": 2.0}
EFFECT_LIMIT = {"8": 2.5, "565": 2.5, "555": 2.5, "32": 1.5}  # no goal at 24 bits
PIXMAN = {"FillAlpha": "PixmanSolidOver", "FillHalf": "PixmanSolidOver", "PutAlpha": "PixmanImageOver",
          "PresentConvert": "PixmanConvert"}
SDL = {"FillAlpha": "SdlAlphaBlit", "FillHalf": "SdlAlphaBlit", "PutAlpha": "SdlAlphaBlit", "PresentConvert": "SdlConvert"}

failures = []


def load(path):
    """{(name, args...): cpu time in microseconds}, medians where repeated."""
    times = {}
    for run in json.load(open(path))["benchmarks"]:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        key = tuple(run["run_name"].split("/"))
        scale = {"us": 1.0, "ms": 1000.0, "ns": 0.001}[run.get("time_unit", "us")]
        times[key] = run["cpu_time"] * scale
    return times


def verdict(ok):
    if not ok:
        return "MISSED"
    return "ok"


def check(label, ok):
    if not ok:
        failures.append(label)
    return verdict(ok)


def best_level(times, name, depth):
    for level in ("2", "1"):
        if (name, depth, level) in times:
            return level
    return "0"


def fmt(v):
    return f"{v:9.1f}" if v is not None else f"{'-':>9}"


def pixel_section(t):
    print("Full-frame pixel operations, 640 x 480 (microseconds of processor time per frame)")
    header = (f"{'operation':<15}{'depth':>6}{'before':>9}{'after':>9}{'level':>6}  {'reference':<14}{'ref':>9}"
              f"{'ratio':>7}{'goal':>7}  {'pixman':>9}{'SDL':>9}  result")
    print(header)
    for names, reference, limits in ((FILLS, "MemsetFrame", FILL_LIMIT), (EFFECTS, "MemcpyFrame", EFFECT_LIMIT)):
        for name in names:
            for depth, label in DEPTHS:
                level = best_level(t, name, depth)
                before, after = t.get((name, depth, "0")), t.get((name, depth, level))
                ref = t.get((reference, depth, "-1"))
                if after is None or ref is None:
                    continue
                ratio = after / ref
                limit = limits.get(label)
                result = check(f"{name} {label}", ratio <= limit) if limit else "(no goal)"
                pixman = t.get((PIXMAN.get(name, ""), depth, "-1"))
                sdl = t.get((SDL.get(name, ""), depth, "-1"))
                goal = f"{limit:7.1f}" if limit else f"{'-':>7}"
                print(f"{name:<15}{label:>6}{fmt(before)}{fmt(after)}{LEVELS[level]:>6}  {reference:<14}{fmt(ref)}"
                      f"{ratio:7.2f}{goal}  {fmt(pixman)}{fmt(sdl)}  {result}")
    ref32 = t.get(("MemcpyFrame", "4", "-1"))
    for depth, label in DEPTHS:
        level = best_level(t, "PresentConvert", depth)
        before, after = t.get(("PresentConvert", depth, "0")), t.get(("PresentConvert", depth, level))
        if after is None or ref32 is None:
            continue
        ratio = after / ref32
        print(f"{'PresentConvert':<15}{label:>6}{fmt(before)}{fmt(after)}{LEVELS[level]:>6}  {'MemcpyFrame32':<14}"
              f"{fmt(ref32)}{ratio:7.2f}{2.0:7.1f}  {fmt(t.get(('PixmanConvert', depth, '-1')))}"
              f"{fmt(t.get(('SdlConvert', depth, '-1')))}  {check(f'PresentConvert {label}', ratio <= 2.0)}")
    print()
    print("The translucent copy at a strength whose weight has no shortcut (30), beside memcpy: bound by its")
    print("arithmetic, not by memory (no goal; strength 50 above is the exact half at every depth)")
    for depth, label in DEPTHS:
        level = best_level(t, "PutAlphaAt30", depth)
        before, after = t.get(("PutAlphaAt30", depth, "0")), t.get(("PutAlphaAt30", depth, level))
        ref = t.get(("MemcpyFrame", depth, "-1"))
        if after is None or ref is None:
            continue
        print(f"{'PutAlphaAt30':<15}{label:>6}{fmt(before)}{fmt(after)}{LEVELS[level]:>6}  {'MemcpyFrame':<14}{fmt(ref)}"
              f"{after / ref:7.2f}")
    print()
    print("dxput of a board of 280 keyed 32 x 32 tiles (microseconds per board); cold: the frame pushed out of")
    print("every cache before each board, as where memory is slow beside the processor")
    print(f"{'depth':>6}{'':>5}{'before':>9}{'after':>9}{'level':>6}{'SDL key':>9}{'SDL RLE':>9}{'vs key':>8}"
          f"  goal: >= 2x key, <= RLE")
    for name, sdl, kind in (("BoardTiles", "SdlBoardTiles", ""), ("BoardTilesCold", "SdlBoardTilesCold", "cold")):
        for depth, label in DEPTHS:
            level = best_level(t, name, depth)
            before, after = t.get((name, depth, "0")), t.get((name, depth, level))
            keyed, rle = t.get((sdl, depth, "-1", "0")), t.get((sdl, depth, "-1", "1"))
            if None in (after, keyed, rle):
                continue
            ok = keyed / after >= 2.0 and after <= rle
            print(f"{label:>6}{kind:>5}{fmt(before)}{fmt(after)}{LEVELS[level]:>6}{fmt(keyed)}{fmt(rle)}"
                  f"{keyed / after:7.2f}x  {check(f'{name} {label}', ok)}")
    print()


def board_section(b):
    print("One frame of play on the busiest floor: drawBoard + present conversion (microseconds)")
    print(f"{'frame':<18}{'depth':>6}{'before':>9}{'after':>9}  goal: < 1000 at 32 bits")
    for name in ("BusiestFrame", "FullRepaintFrame"):
        for depth, label in DEPTHS:
            level = best_level(b, name, depth)
            before, after = b.get((name, depth, "0")), b.get((name, depth, level))
            if after is None:
                continue
            result = check(f"{name} {label}", after < 1000.0) if label == "32" and name == "BusiestFrame" else ""
            print(f"{name:<18}{label:>6}{fmt(before)}{fmt(after)}  {result}")
    print()


def idle_section(t):
    print("One idle frame, the library's side (microseconds of processor time; SDL's dummy video driver, so without")
    print("the X server's part, which the profile of the real program shows); cold: the frame, the present's copies and")
    print("the window's pixels out of the caches, as 16 ms of a busy machine leave them between two idle frames")
    print(f"{'depth':>6}{'present, nothing changed':>26}{'title menu frame':>19}   goal: the title frame cold < 50")
    print(f"{'':>6}{'warm':>13}{'cold':>13}{'warm':>9}{'cold':>10}")
    for depth, label in DEPTHS:
        values = [t.get((name, depth)) for name in ("PresentUnchanged", "PresentUnchangedCold", "TitleMenuFrame",
                                                     "TitleMenuFrameCold")]
        if None in values:
            continue
        print(f"{label:>6}{values[0]:13.1f}{values[1]:13.1f}{values[2]:9.1f}{values[3]:10.1f}   "
              f"{check(f'title menu frame {label}', values[3] < 50.0)}")
    print()


def state_of(states, name):
    return next((s for s in states if s.get("state") == name), None)


def program_section(states):
    print("The real program under Xvfb: window at scale 1, vsync off, the music rendered into SDL's disk driver")
    print("(percent of one core over the window; the threads: main, music = SDL's audio thread where FluidSynth")
    print("renders and the player thread, SDL's others, the 3D driver's, the rest; wake-ups a second of the main thread)")
    print(f"  {'state':<24}{'whole':>7}{'main':>7}{'music':>7}{'SDL':>6}{'3D':>6}{'rest':>6}{'wakes':>7}"
          f"   goal whole / main   result")
    rows = [("idle title menu", "title_menu", 5.0, 1.5), ("floor, nothing moving", "floor_idle", 5.0, 1.0),
            ("minimised", "minimised", 0.5, None)]
    for label, name, whole_limit, main_limit in rows:
        state = state_of(states, name)
        if not state:
            print(f"  {label:<24} not measured")
            continue
        c = state["classes"]
        part = lambda kind: c.get(kind, {}).get("percent", 0.0)
        ok = state["percent"] < whole_limit and (main_limit is None or part("main") < main_limit)
        goal = f"< {whole_limit:g} / " + (f"< {main_limit:g}" if main_limit else "-")
        print(f"  {label:<24}{state['percent']:7.2f}{part('main'):7.2f}{part('music'):7.2f}{part('sdl'):6.2f}"
              f"{part('gl'):6.2f}{part('other'):6.2f}{c.get('main', {}).get('wakeups_per_s', 0):7.0f}   "
              f"{goal:<18}{check(label, ok)}")
    print()
    print("The music threads beside the synthesizer alone on the same seconds of the same song, the same SoundFont and")
    print("settings (synth_peer at playing speed, one buffer every 23 ms as the game renders, run beside the window so")
    print("that both meet the machine as it is; the goal's peer), as fast as it renders, and FluidSynth's own program")
    print("(fluidsynth -F) on the whole intro and loop; the two fast ones keep their caches warm between buffers")
    print(f"  {'state':<24}{'music':>7}{'synth':>8}{'ratio':>7}{'goal':>7}   result   {'fast':>6}{'ratio':>7}"
          f"{'-F':>7}{'ratio':>7}")
    for label, name in (("idle title menu", "title_menu"), ("floor, nothing moving", "floor_idle")):
        state = state_of(states, name)
        if not state or not state.get("synth_paced"):
            print(f"  {label:<24} not measured")
            continue
        music = state["classes"].get("music", {}).get("percent", 0.0)
        paced = state["synth_paced"]["percent"]
        fast = (state.get("synth_fast") or {}).get("percent")
        cli = (state.get("synth_cli") or {}).get("percent")
        ratio = music / paced if paced else float("inf")
        extra = "".join(f"{v:7.2f}{music / v:6.2f}x" if v else f"{'-':>7}{'-':>7}" for v in (fast, cli))
        print(f"  {label:<24}{music:7.2f}{paced:8.2f}{ratio:6.2f}x{1.25:6.2f}x   "
              f"{check(f'music {label}', ratio <= 1.25):<9}{extra}")
    soundfont = next((s["synth_paced"].get("soundfont") for s in states if s.get("synth_paced")), None)
    if soundfont:
        print(f"  (SoundFont {soundfont})")
    print()
    title, ending = state_of(states, "title_menu"), state_of(states, "ending")
    print("Resident size (MiB; goal < 100 with FluidR3_GM)")
    if title:
        m = title["memory_mib"]
        print(f"  {'idle title menu':<24}{m.get('VmRSS', 0):7.1f}   (anonymous {m.get('RssAnon', 0):.1f}, files"
              f" {m.get('RssFile', 0):.1f})   {check('memory at the title', m.get('VmRSS', 1e9) < 100)}")
    if ending:
        m = ending["memory_mib"]
        print(f"  {'the ending, largest':<24}{m.get('VmRSS', 0):7.1f}   (anonymous {m.get('RssAnon', 0):.1f}, files"
              f" {m.get('RssFile', 0):.1f}; over {ending['seconds']:.0f} s from the crystal)   "
              f"{check('memory in the ending', m.get('VmRSS', 1e9) < 100)}")
    print()


STEP_NAMES = {
    "libraries loaded": "libraries loaded", "SDL_InitSubSystem(video)": "SDL's video", "FcConfigSubstitute":
    "fontconfig", "SDL_CreateWindow": "window", "new_fluid_synth": "synthesizer",
    "fluid_synth_sfload": "SoundFont", "SDL_InitSubSystem(audio)": "SDL's audio", "SDL_OpenAudioDevice": "audio device",
}


def startup_section(states, m):
    print("Start-up to the first lit frame (median ms from exec; the steps: the first call's start - end, * on another")
    print("thread; the libraries loaded: the dynamic loader done, before any constructor of the program)")
    rows = [("startup", "the menu of a set given as a file (music started, pictures and fonts loaded)", 120.0),
            ("startup_intro", "the built-in intro's first frame (its music starts after the fade-in)", None),
            ("startup_fullscreen", "the same menu full screen (starts the 3D driver, Mesa's software one here)", None)]
    for name, what, limit in rows:
        state = state_of(states, name)
        if not state or state.get("first_frame_ms") is None:
            continue
        v = state["first_frame_ms"]
        result = f"goal < {limit:g} ms  {check('start-up', v < limit)}" if limit else "(no goal)"
        print(f"  {v:7.1f} ms  {result}   {what}, {state['runs']} runs")
        steps = [f"{STEP_NAMES.get(st['step'], st['step'])}{'*' if st['thread'] != 'main' else ''} "
                 f"{st['start_ms']:.0f}-{st['end_ms']:.0f}" if st["end_ms"] >= 0 else
                 f"{STEP_NAMES.get(st['step'], st['step'])}{'*' if st['thread'] != 'main' else ''} "
                 f"{st['start_ms']:.0f}- (not done)" for st in state["steps"]]
        if steps:
            print("             " + ", ".join(steps))
    if "solver.seconds" in m:
        v = m["solver.seconds"]
        print(f"  {'solver --check, whole set':<30}{v:7.2f} s  goal < 20 s   {check('solver', v < 20.0)}"
              f"   ({int(m.get('solver.floors', 0))} floors, one core)")
    print()


def main(frame, board, idle, measures, states_file):
    t = load(frame)
    pixel_section(t)
    board_section(load(board))
    idle_section(load(idle))
    m = {}
    for line in open(measures):
        parts = line.split(None, 1)
        if len(parts) == 2:
            m[parts[0]] = float(parts[1])
    states = json.load(open(states_file))
    program_section(states)
    startup_section(states, m)
    print("goals missed: " + (", ".join(failures) if failures else "none"))


if __name__ == "__main__":
    main(*sys.argv[1:6])
