#!/usr/bin/env python3
"""Prints every performance figure of the report with its reference, its ratio and its goal.

    summary.py FRAME.json BOARD.json MEASURES.txt

FRAME.json and BOARD.json are Google Benchmark JSON runs of frame_bench and board_bench;
MEASURES.txt holds "name value" lines (cpu.*, startup.*, solver.*) from bench/report.sh.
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


def measures_section(m):
    print("The real program under Xvfb, vsync off (percent of one core over the measuring window)")
    rows = [
        ("idle title menu", "cpu.title_menu", 5.0),
        ("floor, nothing moving", "cpu.floor_idle", 5.0),
        ("minimised", "cpu.minimised", 0.5),
        ("music threads (FluidSynth)", "cpu.title_menu.music", 3.0),
    ]
    for label, key, limit in rows:
        if key not in m:
            print(f"  {label:<30} not measured")
            continue
        base = key.rsplit(".music", 1)[0]
        parts = "" if key.endswith(".music") else (
            f"   (main thread {m.get(base + '.main', 0):.1f}, Mesa's GL threads {m.get(base + '.renderer', 0):.1f},"
            f" music {m.get(base + '.music', 0):.1f})")
        print(f"  {label:<30}{m[key]:7.2f} %  goal < {limit:g} %  {check(label, m[key] < limit)}{parts}")
    if "startup.first_frame_ms" in m:
        v = m["startup.first_frame_ms"]
        print(f"  {'start-up to the first frame':<30}{v:7.1f} ms goal < 150 ms {check('start-up', v < 150.0)}"
              f"   (median of {int(m.get('startup.first_frame_ms.runs', 0))} runs, {m.get('startup.what', '')})")
    if "startup.intro_first_frame_ms" in m:
        v = m["startup.intro_first_frame_ms"]
        print(f"  {'  the built-in intro':<30}{v:7.1f} ms (its fade-in's first frame; the music starts after the fade)")
    if "startup.first_frame_fullscreen_ms" in m:
        v = m["startup.first_frame_fullscreen_ms"]
        print(f"  {'  the same, full screen':<30}{v:7.1f} ms (no goal; starts the 3D driver, Mesa's software one under Xvfb)")
    if "solver.seconds" in m:
        v = m["solver.seconds"]
        print(f"  {'solver --check, whole set':<30}{v:7.2f} s  goal < 20 s   {check('solver', v < 20.0)}"
              f"   ({int(m.get('solver.floors', 0))} floors, one core)")
    print()


def main(frame, board, measures):
    t = load(frame)
    pixel_section(t)
    board_section(load(board))
    m = {}
    startup_what = ""
    for line in open(measures):
        parts = line.split(None, 1)
        if len(parts) == 2:
            try:
                m[parts[0]] = float(parts[1])
            except ValueError:
                startup_what = parts[1].strip()
    m["startup.what"] = startup_what
    measures_section(m)
    print("goals missed: " + (", ".join(failures) if failures else "none"))


if __name__ == "__main__":
    main(*sys.argv[1:4])
