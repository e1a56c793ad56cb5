#!/usr/bin/env python3
"""Where the idle program's processor time goes, from the perf records that states.py
--profile writes (cpu-clock samples with call chains of every thread).

    profile.py STATES.json PROFILE-DIR [--state NAME] [--rate 60]

For each state: the main thread's samples in parts (the present's comparison, conversion and
sending, the pacer's waits and sleep, event pumping, input polls, drawing, text, the cursor),
each as a share of its samples, as percent of one core (the share times the thread's own
processor time measured beside the record) and as microseconds per frame at RATE frames per
second; then the music threads by library (the synthesizer, SDL, the C library, the kernel).
A part is the innermost frame of a sample's call chain that a rule knows; the libraries
without symbols (SDL) are told apart by the named frames around them (libX11's and libxcb's,
the library's own).
"""
import argparse
import collections
import json
import os
import subprocess
import sys

# (part, frames): the first frame from the innermost outwards that contains one of the names.
MAIN_RULES = [
    ("present: converting changed rows", ("convertRow", "dxconvertrow")),
    # SDL's framebuffer update is reached by a jump, so the chain may show only libX11's calls.
    ("present: sending rows to the X server", ("sendToWindowSurface", "SDL_UpdateWindowSurfaceRects",
                                               "SDL_UpdateTexture", "SDL_RenderPresent", "XShmPutImage",
                                               "XPutImage", "XSync")),
    ("present: comparing and keeping rows", ("convertChangedRows", "dxpresent")),
    ("pacer: waiting for events (SDL_WaitEventTimeout)", ("dxwaitforevents",)),
    ("pacer: the last sleep before the due time", ("sleepformicroseconds",)),
    ("event pumping (dxpump: SDL_PollEvent, joystick hot-plug, yield)", ("dxpump", "readEvents")),
    ("input polls (keys, mouse, joystick)", ("dxpollkeys", "dxpollmouse", "dxjoystick", "frameKeys",
                                            "dxkeytake", "inputUp", "inputDown", "inputConfirm", "anyKey")),
    ("text (fonts, glyphs)", ("dxtext", "dxfont", "dxtextwidth", "FT_")),
    ("cursor", ("dxcursor", "dxapplycursor", "SDL_SetCursor", "SDL_ShowCursor")),
    ("drawing", ("dxfill", "dxput", "dxclear", "drawBoard", "drawThings", "paintCell", "drawHighlight")),
    ("play loop: the board's copy and the step", ("playFloor", "stepBoard")),
    ("pacer: deciding and reading the clock", ("dxtick", "dxclock", "dxtimems")),
]
# What is drawn, told by the screen's own frame further out.
DRAWING_SCREENS = [
    ("drawing: the highlight (the last one put back, 4 bars)", ("drawHighlight", "runMenu")),
    ("drawing: the board (changed cells, every block, the mage)", ("drawBoard", "playFloor")),
]
# Chains that stop inside a library without symbols before reaching a named frame.
LIBRARY_RULES = [
    ("present: sending rows to the X server", ("XSync", "XShmPutImage", "XPutImage", "_XReply")),
    ("event pumping (dxpump: SDL_PollEvent, joystick hot-plug, yield)",
     ("XCheckIfEvent", "XPending", "_XEventsQueued", "XNextEvent", "XFlush", "udev_", "XEventsQueued")),
    ("pacer: waiting for events (SDL_WaitEventTimeout)", ("poll", "ppoll")),
]


def chains(perf_file):
    """(thread name, tid, [(symbol, library)] innermost first) for every sample."""
    script = subprocess.run(["perf", "script", "-i", perf_file, "-F", "comm,tid,ip,sym,dso", "--inline"],
                            capture_output=True, text=True, check=True).stdout
    for block in script.split("\n\n"):
        lines = [line for line in block.splitlines() if line.strip()]
        if not lines:
            continue
        head = lines[0].split()
        if len(head) < 2 or not head[-1].isdigit():
            continue
        frames = []
        for line in lines[1:]:
            parts = line.strip().split(None, 1)
            if len(parts) < 2:
                continue
            text = parts[1]
            library = text[text.rfind("(") + 1:-1] if text.endswith(")") else ""
            symbol = text[:text.rfind("(")].strip() if "(" in text else text
            frames.append((symbol, os.path.basename(library)))
        yield " ".join(head[:-1]), int(head[-1]), frames


def main_part(frames):
    for symbol, _ in frames:
        for part, names in MAIN_RULES:
            if any(name in symbol for name in names):
                if part == "drawing":
                    return next((screen for screen, outer in DRAWING_SCREENS
                                 if any(name in s for s, _ in frames for name in outer)), "drawing: other")
                return part
    for symbol, _ in frames:
        for part, names in LIBRARY_RULES:
            if any(name in symbol for name in names):
                return part
    return f"not attributed (the chain ends in {leaf_library(frames)})"


def music_part(frames):
    libraries = [library for _, library in frames]
    if any("fluidsynth" in library for library in libraries):
        return "FluidSynth (rendering, events)"
    if frames and frames[0][1] == "[kernel.kallsyms]":
        return "kernel (sleeps, writes, wake-ups)"
    if any(name in symbol for symbol, _ in frames for name in ("dxmiditick", "playerLoop")):
        return "the sequencer's tick"
    if any("SDL2" in library for library in libraries):
        return "SDL's audio thread (buffer, disk driver)"
    return f"other ({frames[0][1] if frames else '?'})"


def leaf_library(frames):
    """Where a sample's time was spent: the kernel, or the library of the innermost frame."""
    # An inlined frame belongs to the library of the real frame at the same address below it.
    library = next((library for _, library in frames if library != "inlined"), "?")
    if library == "[kernel.kallsyms]":
        return "kernel"
    for short in ("SDL2", "X11", "xcb", "udev", "libc", "fluidsynth", "libm", "vardelin", "synth_peer"):
        if short in library:
            return short
    return library


def table(title, counts, percent, rate, leaves=None, frame_column=True):
    """One line per part (share of the samples, percent of a core, microseconds a frame), with
    the libraries the part's time was spent in (the kernel, SDL, libX11, ...) for the larger ones."""
    total = sum(counts.values())
    print(f"  {title}: {total} samples, {percent:.2f} % of a core")
    for part, n in sorted(counts.items(), key=lambda item: -item[1]):
        share = n / total if total else 0
        core = share * percent
        per_frame = f"{core * 1e4 / rate:8.1f} us/frame" if frame_column else ""
        print(f"    {part:<66}{100 * share:6.1f} %{core:7.3f} % of a core{per_frame}")
        if leaves and share >= 0.05:
            inside = leaves[part]
            print("        in: " + ", ".join(f"{library} {100 * k / n:.0f} %"
                                         for library, k in inside.most_common(5)))


def report(state, profile_dir, rate):
    perf_file = os.path.join(profile_dir, f"{state['state']}.perf")
    if not os.path.exists(perf_file):
        return
    main_tid = next(t["tid"] for t in state["threads"] if t["class"] == "main")
    classes = {t["tid"]: t["class"] for t in state["threads"]}
    main_counts = collections.Counter()
    main_leaves = collections.defaultdict(collections.Counter)
    music_counts = collections.Counter()
    kernel_main = 0
    for _, tid, frames in chains(perf_file):
        if tid == main_tid:
            part = main_part(frames)
            main_counts[part] += 1
            main_leaves[part][leaf_library(frames)] += 1
            kernel_main += bool(frames) and frames[0][1] == "[kernel.kallsyms]"
        elif classes.get(tid) == "music":
            music_counts[music_part(frames)] += 1
    main = state["classes"].get("main", {})
    print(f"{state['state']}: main thread {main.get('percent', 0):.2f} % of a core "
          f"(user {main.get('user_percent', 0):.1f}, system {main.get('system_percent', 0):.1f}), "
          f"{main.get('wakeups_per_s', 0):.0f} wake-ups a second; "
          f"{100 * kernel_main / max(1, sum(main_counts.values())):.0f} % of its samples in the kernel")
    table("main thread", main_counts, main.get("percent", 0), rate, main_leaves)
    music = state["classes"].get("music", {})
    table("music threads", music_counts, music.get("percent", 0), rate, frame_column=False)
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("states")
    parser.add_argument("profile_dir")
    parser.add_argument("--state", action="append")
    parser.add_argument("--rate", type=float, default=60.0, help="frames a second, for the per-frame column")
    args = parser.parse_args()
    for state in json.load(open(args.states)):
        if args.state and state["state"] not in args.state:
            continue
        if "threads" in state:
            report(state, args.profile_dir, args.rate)


if __name__ == "__main__":
    sys.exit(main())
