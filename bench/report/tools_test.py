#!/usr/bin/env python3
"""The report's measuring tools still measure the real program: a short run of states.py (one
timed start, a second per idle state, a few seconds of the ending, the synthesizer beside it)
gives every figure the summary prints, and the summary reads them. Nothing here depends on
how fast the machine is: only that each figure is there and makes sense.

    tools_test.py --vardelin V --floorc F --firstframe LIB --peer SYNTH_PEER --music-dir DIR
                  --floors SET --ending-text TXT
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def state(results, name):
    found = [r for r in results if r.get("state") == name]
    if not found:
        fail(f"no {name} in the results: {[r.get('state') for r in results]}")
    return found[0]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--vardelin", "--floorc", "--firstframe", "--peer", "--music-dir", "--floors", "--ending-text"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            fail(f"{tool} is needed and not installed")
    # The helper programs run: Xvfb is started by states.py itself, which fails saying so.
    probe = subprocess.run([args.peer, "0", "0.1", "MIDI_TITLE"], capture_output=True, text=True)
    if probe.returncode != 0:
        fail(f"synth_peer does not run (is a SoundFont installed?): {probe.stderr.strip()}")

    with tempfile.TemporaryDirectory() as work:
        ending = os.path.join(work, "ending.flr")
        subprocess.run([args.floorc, "compile", args.ending_text, ending], check=True)
        out = os.path.join(work, "states.json")
        run = subprocess.run([sys.executable, os.path.join(HERE, "states.py"), args.vardelin, out, "--seconds", "1",
                              "--floors", args.floors, "--startups", "1", "--startup-set", args.floors,
                              "--firstframe", args.firstframe, "--peer", args.peer, "--music-dir", args.music_dir,
                              "--ending-set", ending, "--ending-seconds", "3"],
                             capture_output=True, text=True, timeout=600)
        if run.returncode != 0:
            fail(f"states.py ended with {run.returncode}: {run.stderr.strip()}")
        results = json.load(open(out))

        start = state(results, "startup")
        if start["runs"] != 1 or not start["first_frame_ms"] > 0:
            fail(f"no timed start: {start}")
        steps = {s["step"]: s for s in start["steps"]}
        for step in ("libraries loaded", "SDL_CreateWindow", "fluid_synth_sfload"):
            if step not in steps:
                fail(f"the start's step {step} was not noted: {sorted(steps)}")
        if not steps["libraries loaded"]["start_ms"] <= steps["SDL_CreateWindow"]["start_ms"] <= start["first_frame_ms"]:
            fail(f"the steps are out of order: {start}")

        for name in ("title_menu", "floor_idle"):
            s = state(results, name)
            classes = s["classes"]
            if not classes.get("main", {}).get("percent", 0) > 0 or not classes.get("music", {}).get("percent", 0) > 0:
                fail(f"{name}: no time of the main thread or of the music: {classes}")
            if s["song_position_s"] is None or s["song_position_s"] < 0:
                fail(f"{name}: the song's position was not found: {s['threads']}")
            for peer in ("synth_paced", "synth_fast", "synth_cli"):
                if not (s.get(peer) or {}).get("percent", 0) > 0:
                    fail(f"{name}: the synthesizer alone was not timed ({peer}): {s.get(peer)}")
            if not s["memory_mib"].get("VmRSS", 0) > 0:
                fail(f"{name}: no resident size")
        if not state(results, "ending")["memory_mib"].get("VmRSS", 0) > 0:
            fail("no resident size in the ending")

        # The summary prints them (the benchmarks' files empty: their rows are left out).
        empty = os.path.join(work, "empty.json")
        with open(empty, "w") as f:
            json.dump({"benchmarks": []}, f)
        measures = os.path.join(work, "measures.txt")
        open(measures, "w").close()
        summary = subprocess.run([sys.executable, os.path.join(HERE, "summary.py"), empty, empty, empty, measures, out],
                                 capture_output=True, text=True)
        if summary.returncode != 0:
            fail(f"summary.py ended with {summary.returncode}: {summary.stderr.strip()}")
        for line in ("idle title menu", "floor, nothing moving", "the ending, largest", "the menu of a set given",
                     "goals missed:"):
            if line not in summary.stdout:
                fail(f"the summary lacks '{line}':\n{summary.stdout}")
    print("ok")


if __name__ == "__main__":
    main()
