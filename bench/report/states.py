#!/usr/bin/env python3
"""Processor use, wake-ups and resident size of the real program in its idle states, under an
X server of its own (Xvfb), with the sound rendered for real into SDL's disk driver.

    states.py VARDELIN OUT.json [--seconds N] [--floors SET] [--ending-set SET]
              [--startups N --firstframe LIB [--startup-set SET] [--intro]]
              [--peer SYNTH_PEER [--music-dir DIR]] [--profile DIR [--strace]] [--no-idle]

States, each measured over a window of N seconds: the idle title menu (the built-in set's
intro passed with Return, or the menu of the set SET given as a file), a floor with nothing
moving (floor 1, after the tower map and its title card), the window minimised (unmapped).
With --ending-set, a second run on that one-floor set walks the mage onto its crystal and
samples the resident size through the ending.

Per thread, from /proc: processor time (schedstat, nanoseconds), user and system ticks,
voluntary context switches (the thread's wake-ups). The threads in classes: main; music (SDL's
audio thread, where FluidSynth renders, and the threads named like the program besides the
main one: the music's player thread); SDL's other threads; the 3D driver's (Mesa's llvmpipe-*
and other Mesa threads); the rest. For the music the song's position at the window's start is
kept (from the player thread's start): with --peer the synthesizer alone (synth_peer) renders
the same seconds of the same song at playing speed beside the window, then as fast as it
renders, and with --music-dir FluidSynth's own program renders the whole song.

--startups N: N starts timed to the first lit frame with the preloaded library (firstframe.so),
with the set SET given as a file (what the goal counts), full screen too, and with --intro the
built-in set's intro.

--profile DIR: perf record of the main thread (cpu-clock samples with call chains) during
the title menu and the still floor, into DIR/<state>.perf (see profile.py). --strace: the main
thread's system calls counted by strace over the same windows, into DIR/<state>.strace (a
separate run of each state, since strace slows the calls it counts).
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


def fail(message):
    print(f"states.py: {message}", file=sys.stderr)
    sys.exit(1)


def read(path, default=""):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return default


def stat_fields(path):
    """The fields of a /proc stat line after the name in parentheses (which may hold blanks)."""
    text = read(path)
    return text[text.rfind(")") + 2:].split() if text else []


def task_sample(pid, tid):
    base = f"/proc/{pid}/task/{tid}"
    fields = stat_fields(f"{base}/stat")
    status = {}
    for line in read(f"{base}/status").splitlines():
        key, _, value = line.partition(":")
        status[key] = value.strip()
    schedstat = read(f"{base}/schedstat").split()
    if not fields or not schedstat:
        return None
    return {
        "name": read(f"{base}/comm").strip(),
        "ns": int(schedstat[0]),
        "user": int(fields[11]),
        "system": int(fields[12]),
        "start": int(fields[19]),  # clock ticks after boot
        "wakeups": int(status.get("voluntary_ctxt_switches", 0)),
        "preempted": int(status.get("nonvoluntary_ctxt_switches", 0)),
    }


def process_sample(pid):
    tasks = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        sample = task_sample(pid, tid)
        if sample:
            tasks[int(tid)] = sample
    return tasks


def memory(pid):
    """Resident sizes in MiB: VmRSS, its anonymous and file parts, and the peak VmHWM."""
    values = {}
    for line in read(f"/proc/{pid}/status").splitlines():
        key, _, value = line.partition(":")
        if key in ("VmRSS", "RssAnon", "RssFile", "RssShmem", "VmHWM"):
            values[key] = int(value.split()[0]) / 1024.0
    return values


def uptime_ticks():
    return float(read("/proc/uptime").split()[0]) * CLK_TCK


def thread_class(pid, tid, name, program):
    if tid == pid:
        return "main"
    if name.startswith("SDLAudio") or name == program[:15]:
        return "music"
    if name.startswith("SDL"):
        return "sdl"
    if name.startswith("llvmpipe") or name.startswith("gallium") or name.startswith("glthread"):
        return "gl"
    return "other"


# The songs of the measured states: the embedded names of intro and loop, and their files in
# the build's resources/music.
TITLE_SONG = {"names": ["MIDI_TITLE", "MIDIL_TITLE"], "files": ["title_intro.mid", "title_loop.mid"]}
FLOOR1_SONG = {"names": ["MIDI_1", "MIDIL_1"], "files": ["floor1_intro.mid", "floor1_loop.mid"]}


class XServer:
    """An X server of its own (Xvfb, its display number chosen by itself)."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            fail("Xvfb did not start")
        self.display = f":{number}"

    def environment(self, work, **extra):
        """The game's environment on this server: sound rendered into SDL's disk driver, no vsync,
        a window, the progress record in WORK."""
        env = dict(os.environ, DISPLAY=self.display, XDG_DATA_HOME=os.path.join(work, "data"),
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null", SDL_RENDER_VSYNC="0", DX_WINDOWED="1")
        env.pop("SDL_VIDEODRIVER", None)
        env.update(extra)
        return env

    def close(self):
        self.process.terminate()
        self.process.wait()


class Program:
    """The game on an X server of its own."""

    def __init__(self, vardelin, floors, work):
        self.work = work
        self.server = XServer()
        self.env = self.server.environment(work)
        self.stderr = open(os.path.join(work, "stderr.txt"), "w")
        self.game = subprocess.Popen([vardelin] + ([floors] if floors else []), cwd=work, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.pid = self.game.pid
        self.program = os.path.basename(vardelin)
        self.window = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not self.window:
            if self.game.poll() is not None:
                fail(f"the program ended early: {read(os.path.join(work, 'stderr.txt'))}")
            found = self.xdotool("search", "--onlyvisible", "--name", "Vardelin").split()
            self.window = found[0] if found else None
            time.sleep(0.1)
        if not self.window:
            self.close()
            fail("no window after 60 s")

    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        return done.stdout

    def press(self, key, held=0.1):
        self.xdotool("windowfocus", self.window)
        self.xdotool("keydown", key)
        time.sleep(held)
        self.xdotool("keyup", key)

    def alive(self):
        return self.game.poll() is None

    def close(self):
        if self.alive() and self.window:
            self.press("F2")
        try:
            self.game.wait(5)
        except subprocess.TimeoutExpired:
            self.game.kill()
            self.game.wait()
        self.server.close()
        self.stderr.close()


def song_position(pid, program, tasks):
    """Seconds since the song now playing began: its player thread's age (a new song starts a new
    player thread; the threads named like the program besides the main one)."""
    now = uptime_ticks()
    ages = [(now - t["start"]) / CLK_TCK for tid, t in tasks.items()
            if thread_class(pid, tid, t["name"], program.program) == "music" and not t["name"].startswith("SDL")]
    return min(ages, default=None)


def start_peer(peer, position, seconds, song, paced):
    command = [peer] + (["--paced"] if paced else []) + [f"{position:.2f}", f"{seconds:.2f}"] + song["names"]
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def peer_result(process):
    words = process.communicate()[0].split()
    fields = dict(zip(words[::2], words[1::2]))
    return {"percent": float(fields["percent"]), "soundfont": fields.get("soundfont")} if "percent" in fields else None


def measure(program, name, seconds, profile_dir=None, strace=False, peer=None, song=None):
    """The state's figures over SECONDS. With PEER, the synthesizer alone renders the same seconds
    of SONG at playing speed beside it, so that both meet the machine as it is then (the peer
    first catches up to the song's position as fast as it renders, a fraction of a second)."""
    pid = program.pid
    record = None
    if profile_dir and not strace:
        record = subprocess.Popen(
            ["perf", "record", "-q", "-e", "cpu-clock", "-F", "4000", "--call-graph", "dwarf,8192", "-p", str(pid),
             "-o", os.path.join(profile_dir, f"{name}.perf")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if strace:
        record = subprocess.Popen(["strace", "-c", "-p", str(pid), "-o", os.path.join(profile_dir, f"{name}.strace")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    before = process_sample(pid)
    start = time.monotonic()
    position = song_position(pid, program, before)
    beside = start_peer(peer, position, seconds, song, True) if peer and song and position is not None else None
    time.sleep(seconds)
    after = process_sample(pid)
    wall = time.monotonic() - start
    rss = memory(pid)
    if record:
        record.send_signal(signal.SIGINT)
        record.wait()
    threads = []
    classes = {}
    for tid, now in after.items():
        was = before.get(tid, {"ns": 0, "user": 0, "system": 0, "wakeups": 0, "preempted": 0})
        kind = thread_class(pid, tid, now["name"], program.program)
        share = {
            "tid": tid, "name": now["name"], "class": kind,
            "percent": 100.0 * (now["ns"] - was["ns"]) / 1e9 / wall,
            "user_percent": 100.0 * (now["user"] - was["user"]) / CLK_TCK / wall,
            "system_percent": 100.0 * (now["system"] - was["system"]) / CLK_TCK / wall,
            "wakeups_per_s": (now["wakeups"] - was["wakeups"]) / wall,
            "preempted_per_s": (now["preempted"] - was["preempted"]) / wall,
        }
        threads.append(share)
        total = classes.setdefault(kind, {"percent": 0.0, "user_percent": 0.0, "system_percent": 0.0,
                                          "wakeups_per_s": 0.0})
        for key in total:
            total[key] += share[key]
    result = {"state": name, "seconds": wall, "percent": sum(t["percent"] for t in threads), "classes": classes,
              "threads": threads, "memory_mib": rss, "song_position_s": position}
    if song:
        result["song"] = song
    if beside:
        result["synth_paced"] = peer_result(beside)
    return result


def idle_run(args, work, results):
    peer = None if args.profile else args.peer  # a record's figures stand alone
    program = Program(args.vardelin, args.floors, work)
    try:
        time.sleep(4)  # the intro's fade and glint, or the menu's first frames, are over
        if not args.floors:
            program.press("Return")  # past the built-in set's intro to the menu
            time.sleep(3)
        results.append(measure(program, "title_menu", args.seconds, args.profile, args.strace, peer, TITLE_SONG))
        program.press("Return")  # start from the beginning: the tower map (its own song)
        time.sleep(3)
        program.press("Return")  # the title card, the floor's song, then the floor
        time.sleep(6)
        results.append(measure(program, "floor_idle", args.seconds, args.profile, args.strace, peer, FLOOR1_SONG))
        if not args.strace:
            program.xdotool("windowunmap", program.window)
            time.sleep(2)
            results.append(measure(program, "minimised", args.seconds))
        if not program.alive():
            fail(f"the program ended during the run: {read(os.path.join(work, 'stderr.txt'))}")
    finally:
        program.close()


def ending_run(args, work, results):
    """The resident size through the ending: sampled every half second after the mage steps
    onto the crystal, for the glow, the flash, the rays and the first of the roll."""
    program = Program(args.vardelin, args.ending_set, work)
    try:
        time.sleep(5)  # the title card and its dissolve
        title_rss = memory(program.pid)
        program.press("Right", held=0.5)
        peak = {}
        samples = []
        deadline = time.monotonic() + args.ending_seconds
        while time.monotonic() < deadline and program.alive():
            now = memory(program.pid)
            samples.append(now.get("VmRSS", 0.0))
            if now.get("VmRSS", 0.0) >= peak.get("VmRSS", 0.0):
                peak = now
            time.sleep(0.5)
        results.append({"state": "ending", "seconds": args.ending_seconds, "memory_mib": peak,
                        "before_mib": title_rss, "rss_samples_mib": samples,
                        "peak_hwm_mib": memory(program.pid).get("VmHWM")})
    finally:
        program.close()


def synth_peers(args, results):
    """The synthesizer alone as fast as it renders on the seconds each state's music played, and
    FluidSynth's own program on the whole intro and loop of the song (the one at playing speed
    ran beside the state's window)."""
    for state in results:
        if not state.get("song") or state.get("song_position_s") is None:
            continue
        state["synth_fast"] = peer_result(start_peer(args.peer, state["song_position_s"], state["seconds"],
                                                     state["song"], False))
        soundfont = (state["synth_fast"] or {}).get("soundfont")
        if args.music_dir and soundfont and shutil.which("fluidsynth"):
            state["synth_cli"] = command_line_synth(args.music_dir, state["song"]["files"], soundfont)


def command_line_synth(music_dir, files, soundfont):
    """FluidSynth's own program rendering the song's files to raw samples at the game's settings:
    its processor time per second of the sound it wrote."""
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "song.raw")
        before = os.times()
        subprocess.run(["fluidsynth", "-ni", "-q", "-F", raw, "-T", "raw", "-r", "44100", "-g", "0.4", "-C", "0",
                        "-R", "1", "-o", "synth.reverb.room-size=0.3", "-o", "synth.reverb.level=0.3", "-o",
                        "synth.dynamic-sample-loading=1", "-o", "synth.device-id=16", "-o", "player.reset-synth=0",
                        soundfont] + [os.path.join(music_dir, f) for f in files],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = os.times()
        seconds = os.path.getsize(raw) / (44100 * 2 * 2) if os.path.exists(raw) else 0
    spent = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return {"percent": 100.0 * spent / seconds if seconds else None, "sound_seconds": seconds}


def median(values):
    ordered = sorted(values)
    return ordered[(len(ordered) - 1) // 2] if ordered else None


def startup_series(args, server, work, name, windowed, floors):
    """The median over args.startups starts of the time to the first lit frame, with the median
    start and end of each step the preloaded library notes. A start that shows nothing in 30 s
    counts as no run."""
    times, steps = [], {}
    for _ in range(args.startups):
        first = os.path.join(work, "first_frame.txt")
        noted = os.path.join(work, "steps.txt")
        for path in (first, noted):
            if os.path.exists(path):
                os.remove(path)
        env = server.environment(work, DX_WINDOWED=windowed, FIRSTFRAME_OUT=first, FIRSTFRAME_STEPS=noted)
        try:
            subprocess.run(["bash", "-c", 'VARDELIN_T0=$(date +%s%N) LD_PRELOAD="$0" exec "$1" ${2:+"$2"}',
                            args.firstframe, args.vardelin, floors or ""], cwd=work, env=env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            continue
        if not read(first).strip():
            continue
        times.append(float(read(first)))
        for line in read(noted).splitlines():
            step, thread, began, ended = line.rsplit(None, 3)
            steps.setdefault((step, thread), []).append((float(began), float(ended)))
    order = sorted(steps, key=lambda key: median(b for b, _ in steps[key]))
    return {"state": name, "first_frame_ms": median(times), "runs": len(times), "windowed": windowed == "1",
            "steps": [{"step": step, "thread": thread, "start_ms": median(b for b, _ in steps[(step, thread)]),
                       "end_ms": median(e for _, e in steps[(step, thread)])} for step, thread in order]}


def startup_run(args, work, results):
    server = XServer()
    try:
        results.append(startup_series(args, server, work, "startup", "1", args.startup_set))
        if args.intro:
            results.append(startup_series(args, server, work, "startup_intro", "1", None))
        results.append(startup_series(args, server, work, "startup_fullscreen", "0", args.startup_set))
    finally:
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("vardelin")
    parser.add_argument("out")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--floors", help="a floor set given as a file (its menu without the intro)")
    parser.add_argument("--ending-set", help="a one-floor set whose mage steps right onto the crystal")
    parser.add_argument("--ending-seconds", type=float, default=40)
    parser.add_argument("--profile", help="folder for perf records (or strace counts) of the main thread")
    parser.add_argument("--strace", action="store_true")
    parser.add_argument("--startups", type=int, default=0, help="starts to time (the median is kept)")
    parser.add_argument("--startup-set", help="the floor set given as a file for the timed starts")
    parser.add_argument("--intro", action="store_true", help="also time the built-in set's intro")
    parser.add_argument("--firstframe", help="the preloaded timing library (firstframe.so)")
    parser.add_argument("--no-idle", action="store_true", help="only the starts (and the ending)")
    parser.add_argument("--peer", help="synth_peer, to time the synthesizer alone on the states' songs")
    parser.add_argument("--music-dir", help="the built songs (resources/music), for FluidSynth's own program")
    args = parser.parse_args()
    args.vardelin = os.path.realpath(args.vardelin)
    for tool in ("Xvfb", "xdotool") + (("perf",) if args.profile and not args.strace else ()) + \
            (("strace",) if args.strace else ()):
        if not shutil.which(tool):
            fail(f"{tool} is needed and not installed")
    if args.floors:
        args.floors = os.path.realpath(args.floors)
    for name in ("ending_set", "startup_set", "firstframe", "peer", "music_dir"):
        if getattr(args, name):
            setattr(args, name, os.path.realpath(getattr(args, name)))
    if args.startups and not args.firstframe:
        fail("--startups needs --firstframe")
    if args.profile:
        os.makedirs(args.profile, exist_ok=True)
    results = []
    if args.startups:
        with tempfile.TemporaryDirectory() as work:
            startup_run(args, work, results)
    if not args.no_idle:
        with tempfile.TemporaryDirectory() as work:
            idle_run(args, work, results)
    if args.peer and not args.no_idle and not args.strace and not args.profile:
        synth_peers(args, results)
    if args.ending_set and not args.profile:
        with tempfile.TemporaryDirectory() as work:
            ending_run(args, work, results)
    with open(args.out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
