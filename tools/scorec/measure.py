#!/usr/bin/python3
"""Measures the game's music by the numbers and prints one table row per song.

    tools/scorec/measure.py MIDI_DIR OUT_DIR [--parts] [SONG...]

MIDI_DIR is the build's resources/music folder; SONG picks songs by score name (title,
floor1, ..., lastfloor, tower, ending). Every song is rendered through FluidSynth at the
game's settings (render.py), then measured:

  loud     integrated loudness of the loop (the ending: the whole piece), K-weighted with
           400 ms blocks and the -70 / -10 gates, in LUFS
  peak     sample peak of intro + loop + loop, dBFS
  hole     the quietest 150 ms while the song plays, dBFS (a gap in the texture shows here)
  low      share of the loop's energy under 250 Hz
  mel-rest loudness of the melody alone minus the rest alone, rendered separately, dB
  oct      the largest share of an accompaniment part's notes inside the melody's octave
           (the twelve semitones around the melody's median note)
  vel      the largest share of one part's notes on its single most common velocity
  pos      share of pitched notes whose velocity is their part's usual one for that place in
           the bar (a fixed bar-and-beat accent shows as 100%)
  gate     share of pitched notes at their part's most common gate (sounding length over the
           time to the part's next note, in eighths)
  run      the longest run of one rhythm repeated bar after bar by an accompaniment part
           (whatever the notes; the loop counted round its join)
  drums    different bars of the drum part (channel 10)
  gap      seconds without a melody note across the loop's join (its end into its start)

The last column names the issues: 1 loudness (loops within 1.5 dB of each other, title and
ending within 2 dB of the loops' mean), 2 velocity (vel at most 60%), 5 melody (mel-rest at
least 2 dB, oct at most a third), 6 repetition (run at most 4 bars, at least 3 drum bars).
--parts adds a line per part, with its loudness alone. Exits non-zero when a song misses one of them.
Needs fluidsynth, sox and python3-mido; SOUNDFONT overrides the General MIDI font.
"""
import array
import collections
import concurrent.futures
import math
import os
import re
import statistics
import subprocess
import sys

import mido

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render  # noqa: E402

SCORES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "music")

Song = collections.namedtuple("Song", "name intro loop bar melody")
# The bar length in ticks (the files carry no time signature) and the channels that carry the
# tune: the game's pieces put it on channel 1.
SONGS = [
    Song("title", "title_intro", "title_loop", 1536, {1}),
    Song("floor1", "floor1_intro", "floor1_loop", 1536, {1}),
    Song("floor2", "floor2_intro", "floor2_loop", 1536, {1}),
    Song("floor3", "floor3_intro", "floor3_loop", 1152, {1}),
    Song("floor4", "floor4_intro", "floor4_loop", 1536, {1}),
    Song("floor5", "floor5_intro", "floor5_loop", 1536, {1}),
    Song("floor6", "floor6_intro", "floor6_loop", 1152, {1}),
    Song("floor7", "floor7_intro", "floor7_loop", 1536, {1}),
    Song("floor8", "floor8_intro", "floor8_loop", 1536, {1}),
    Song("lastfloor", "lastfloor_intro", "lastfloor_loop", 1536, {1}),
    Song("tower", None, "tower", 1536, {1}),
    Song("ending", "ending", None, 1536, {1, 2}),
]
DRUMS = 10
RATE = render.RATE


# ---- the notes ---------------------------------------------------------------------------

Note = collections.namedtuple("Note", "channel start end key velocity")


def notes_of(path):
    """Every note of a file as (1-based channel, start tick, end tick, key, velocity)."""
    out, open_notes, tick = [], {}, 0
    for msg in mido.MidiFile(path).tracks[0]:
        tick += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            open_notes[(msg.channel, msg.note)] = (tick, msg.velocity)
        elif msg.type in ("note_off", "note_on") and (msg.channel, msg.note) in open_notes:
            start, velocity = open_notes.pop((msg.channel, msg.note))
            out.append(Note(msg.channel + 1, start, tick, msg.note, velocity))
    return sorted(out, key=lambda n: (n.start, n.channel, n.key))


def length_of(path):
    return sum(msg.time for msg in mido.MidiFile(path).tracks[0])


def join_gap(notes, length, melody, path):
    """Seconds without a melody note around the loop-back: from the melody's last note-off
    to the loop's end, then from its start to the melody's first note."""
    tune = [n for n in notes if n.channel in melody]
    if not tune:
        return None
    tempo = next((m.tempo for m in mido.MidiFile(path).tracks[0] if m.type == "set_tempo"), 500000)
    ticks = length - max(n.end for n in tune) + min(n.start for n in tune)
    return ticks / 384 * tempo / 1e6


def part_names(score, piece):
    """Channel -> part name, read from the score's part statements for this piece."""
    names, current = {}, None
    try:
        with open(os.path.join(SCORES, score + ".score"), encoding="utf-8") as f:
            for line in f:
                m = re.match(r"piece\s+(\w+)", line)
                if m:
                    current = m.group(1)
                m = re.match(r"part\s+(\w+)\s.*\bch=(\d+)", line)
                if m and current == piece:
                    names.setdefault(int(m.group(2)), m.group(1))
    except OSError:
        pass
    return names


def share_of_mode(values):
    if not values:
        return 0.0
    return collections.Counter(values).most_common(1)[0][1] / len(values)


def gates(notes):
    """Each onset's sounding length over the time to the next onset, in eighths (1 to 8)."""
    onsets = sorted({n.start for n in notes})
    longest = collections.defaultdict(int)
    for n in notes:
        longest[n.start] = max(longest[n.start], n.end - n.start)
    out = []
    for a, b in zip(onsets, onsets[1:]):
        out.append(max(1, min(8, round(8 * longest[a] / (b - a)))))
    return out


def bar_shapes(notes, bar, bars, drums):
    """One shape per bar: the rhythm of the notes struck in it (onsets and lengths; drums also
    their instruments), or None for a bar with no onset."""
    per_bar = collections.defaultdict(set)
    for n in notes:
        per_bar[n.start // bar].add((n.start % bar, n.end - n.start, n.key if drums else 0))
    return [tuple(sorted(per_bar[b])) if b in per_bar else None for b in range(bars)]


def longest_run(shapes, cyclic):
    """The longest stretch of one shape repeated bar after bar; rests break a run."""
    seq = shapes + shapes if cyclic else shapes
    best = run = 0
    for i, s in enumerate(seq):
        run = run + 1 if s is not None and i > 0 and s == seq[i - 1] else (1 if s is not None else 0)
        best = max(best, run)
    return min(best, len(shapes))


Part = collections.namedtuple("Part", "channel name notes vel pos gate run shapes octave loud",
                              defaults=(None,))


def measure_parts(notes, bar, length, melody, names, cyclic):
    bars = max(1, length // bar)
    melody_keys = sorted(n.key for n in notes if n.channel in melody)
    centre = statistics.median(melody_keys) if melody_keys else None
    parts = []
    for ch in sorted({n.channel for n in notes}):
        mine = [n for n in notes if n.channel == ch]
        by_place = collections.defaultdict(list)
        for n in mine:
            by_place[n.start % bar].append(n.velocity)
        usual = {place: collections.Counter(v).most_common(1)[0][0] for place, v in by_place.items()}
        at_usual = sum(1 for n in mine if n.velocity == usual[n.start % bar]) / len(mine)
        shapes = bar_shapes(mine, bar, bars, ch == DRUMS)
        octave = None
        if centre is not None and ch not in melody and ch != DRUMS:
            octave = sum(1 for n in mine if centre - 6 <= n.key < centre + 6) / len(mine)
        parts.append(Part(ch, names.get(ch, f"ch{ch}"), len(mine),
                          share_of_mode([n.velocity for n in mine]), at_usual,
                          share_of_mode(gates(mine)), longest_run(shapes, cyclic),
                          len({s for s in shapes if s is not None}), octave))
    return parts


# ---- the sound ---------------------------------------------------------------------------

def k_weighting(rate):
    """The two K-weighting biquads (a high shelf near 1.7 kHz, a high pass near 38 Hz) for
    this sample rate, as sox biquad arguments b0 b1 b2 a0 a1 a2."""
    f0, gain, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10 ** (gain / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1 + k / q + k * k
    highpass = [1.0, -2.0, 1.0, 1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    return shelf, highpass


HEADROOM_DB = 12  # taken off before the filters so that nothing clips in the integer stream


def samples_through_sox(wav, start, seconds, effects, channels):
    cmd = ["sox", wav, "-t", "raw", "-e", "signed", "-b", "32", "-c", str(channels), "-",
           "trim", f"{start:.4f}", f"{seconds:.4f}"] + effects
    data = array.array("i", subprocess.run(cmd, capture_output=True, check=True).stdout)
    if sys.byteorder == "big":
        data.byteswap()
    return data


def mean_square(data, begin, end):
    count = end - begin
    if count <= 0:
        return 0.0
    if render.audioop:
        rms = render.audioop.rms(data[begin:end].tobytes(), 4)
    else:
        rms = math.sqrt(sum(float(x) * x for x in data[begin:end]) / count)
    return (rms / 2 ** 31) ** 2


def loudness(wav, start=0.0, seconds=None):
    """Integrated loudness in LUFS of a stereo file from start for seconds."""
    if seconds is None:
        seconds = float(subprocess.run(["soxi", "-D", wav], capture_output=True, text=True,
                                       check=True).stdout) - start
    shelf, highpass = k_weighting(RATE)
    effects = ["gain", f"-{HEADROOM_DB}", "biquad"] + [f"{x:.12g}" for x in shelf] + \
        ["biquad"] + [f"{x:.12g}" for x in highpass]
    data = samples_through_sox(wav, start, seconds, effects, 2)
    block, hop = 2 * int(0.4 * RATE), 2 * int(0.1 * RATE)
    powers = [2 * mean_square(data, s, s + block) for s in range(0, len(data) - block + 1, hop)]
    lufs = lambda p: -0.691 + 10 * math.log10(p) + HEADROOM_DB if p > 0 else -120.0  # noqa: E731
    gated = [p for p in powers if lufs(p) > -70]
    if not gated:
        return -120.0
    threshold = lufs(sum(gated) / len(gated)) - 10
    gated = [p for p in gated if lufs(p) > threshold]
    return lufs(sum(gated) / len(gated))


def low_share(wav, start, seconds):
    """Share of the energy under 250 Hz."""
    def rms_db(effects):
        text = subprocess.run(["sox", wav, "-n", "trim", f"{start:.4f}", f"{seconds:.4f}"] + effects +
                              ["stats"], capture_output=True, text=True).stderr
        m = re.search(r"^RMS lev dB\s+(\S+)", text, re.M)
        return float(m.group(1)) if m and m.group(1) not in ("-inf", "inf") else -120.0
    return 10 ** ((rms_db(["sinc", "-250"]) - rms_db([])) / 10)


def quietest(wav, start, seconds, window=0.15):
    data = samples_through_sox(wav, start, seconds, [], 1)
    win, hop = int(window * RATE), int(0.05 * RATE)
    levels = [mean_square(data, s, s + win) for s in range(0, len(data) - win + 1, hop)]
    low = min(levels) if levels else 0.0
    return 10 * math.log10(low) if low > 0 else -120.0


def keep_channels(path, channels):
    """The file with only these channels' notes; everything else stays where it was."""
    src = mido.MidiFile(path)
    out = mido.MidiFile(type=0, ticks_per_beat=src.ticks_per_beat)
    track = mido.MidiTrack()
    out.tracks.append(track)
    pending = 0
    for msg in src.tracks[0]:
        if msg.type in ("note_on", "note_off") and msg.channel + 1 not in channels:
            pending += msg.time
            continue
        track.append(msg.copy(time=msg.time + pending))
        pending = 0
    return out


# ---- one song ----------------------------------------------------------------------------

def loudness_alone(body_path, channels, label, out_dir, font, seconds):
    """Loudness of the piece with only these channels playing."""
    m = os.path.join(out_dir, f"{label}.mid")
    w = os.path.join(out_dir, f"{label}.wav")
    keep_channels(body_path, channels).save(m)
    render.render(m, w, font)
    return loudness(w, 0.0, seconds)


def measure_song(song, midi_dir, out_dir, font, with_parts):
    body = song.loop or song.intro
    body_path = os.path.join(midi_dir, body + ".mid")
    notes = notes_of(body_path)
    length = length_of(body_path)
    names = part_names(song.name, body)
    parts = measure_parts(notes, song.bar, length, song.melody, names, cyclic=song.loop is not None)

    joined, pieces = render.joined(midi_dir, song.intro, song.loop)
    mid = os.path.join(out_dir, song.name + "_measure.mid")
    wav = os.path.join(out_dir, song.name + "_measure.wav")
    joined.save(mid)
    render.render(mid, wav, font)
    seconds = [render.seconds_of(os.path.join(midi_dir, p + ".mid")) for p in pieces]
    body_start = seconds[0] if song.intro and song.loop else 0.0
    body_seconds = seconds[1] if song.intro and song.loop else seconds[0]
    first = first_note_seconds(mid)
    peak, _ = render.sox_stats(wav)

    channels = {n.channel for n in notes}
    alone = {label: loudness_alone(body_path, chosen, f"{song.name}_{label}", out_dir, font,
                                   body_seconds)
             for label, chosen in (("melody", channels & song.melody),
                                   ("rest", channels - song.melody))}
    if with_parts:
        parts = [p._replace(loud=loudness_alone(body_path, {p.channel}, f"{song.name}_ch{p.channel}",
                                                out_dir, font, body_seconds)) for p in parts]
    return {
        "song": song, "parts": parts,
        "loud": loudness(wav, body_start, body_seconds),
        "peak": peak,
        "hole": quietest(wav, first, sum(seconds) - first),
        "low": low_share(wav, body_start, body_seconds),
        "melody_over_rest": alone["melody"] - alone["rest"],
        "gap": join_gap(notes, length, song.melody, body_path) if song.loop else None,
    }


def first_note_seconds(mid):
    t = 0.0
    for msg in mido.MidiFile(mid):
        t += msg.time
        if msg.type == "note_on":
            return t
    return 0.0


# ---- the table ---------------------------------------------------------------------------

def verdicts(results):
    loops = [r for r in results if r["song"].name not in ("title", "ending")]
    louds = [r["loud"] for r in loops]
    mean = sum(louds) / len(louds) if louds else 0.0
    spread_ok = not louds or max(louds) - min(louds) <= 1.5
    for r in results:
        misses = []
        if r["song"].name in ("title", "ending"):
            if louds and abs(r["loud"] - mean) > 2.0:
                misses.append("1")
        elif not spread_ok:
            misses.append("1")
        if max(p.vel for p in r["parts"]) > 0.60:
            misses.append("2")
        octaves = [p.octave for p in r["parts"] if p.octave is not None]
        if r["melody_over_rest"] < 2.0 or (octaves and max(octaves) > 1 / 3):
            misses.append("5")
        runs = [p.run for p in r["parts"] if p.channel not in r["song"].melody and p.channel != DRUMS]
        drums = [p.shapes for p in r["parts"] if p.channel == DRUMS]
        if (runs and max(runs) > 4) or (drums and drums[0] < 3):
            misses.append("6")
        r["misses"] = misses
    return mean, (max(louds) - min(louds)) if louds else 0.0


def pct(x):
    return f"{100 * x:3.0f}%"


def print_table(results, with_parts):
    mean, spread = verdicts(results)
    print(f"{'song':10} {'loud':>6} {'peak':>6} {'hole':>6} {'low':>4} {'mel-rest':>8} {'oct':>4} "
          f"{'vel':>4} {'pos':>4} {'gate':>4} {'run':>3} {'drums':>5} {'gap':>5}  misses")
    for r in results:
        parts, song = r["parts"], r["song"]
        pitched = [p for p in parts if p.channel != DRUMS]
        weight = sum(p.notes for p in pitched) or 1
        pos = sum(p.pos * p.notes for p in pitched) / weight
        gate = sum(p.gate * p.notes for p in pitched) / weight
        octaves = [p.octave for p in parts if p.octave is not None]
        runs = [p.run for p in parts if p.channel not in song.melody and p.channel != DRUMS]
        drums = [p.shapes for p in parts if p.channel == DRUMS]
        gap = "-" if r["gap"] is None else f"{r['gap']:.2f}"
        print(f"{song.name:10} {r['loud']:6.1f} {r['peak']:6.1f} {r['hole']:6.1f} {pct(r['low'])} "
              f"{r['melody_over_rest']:+8.1f} {pct(max(octaves) if octaves else 0)} "
              f"{pct(max(p.vel for p in parts))} {pct(pos)} {pct(gate)} {max(runs) if runs else 0:3} "
              f"{drums[0] if drums else '-':>5} {gap:>5}  {' '.join(r['misses']) or 'ok'}")
        if with_parts:
            for p in parts:
                octave = pct(p.octave) if p.octave is not None else "   -"
                role = "melody" if p.channel in song.melody else ("drums" if p.channel == DRUMS else "")
                print(f"    ch{p.channel:<2} {p.name:12} {role:6} loud {p.loud:6.1f}  notes {p.notes:4}  "
                      f"vel {pct(p.vel)}  pos {pct(p.pos)}  gate {pct(p.gate)}  run {p.run:2}  "
                      f"bars {p.shapes:2}  oct {octave}")
    print(f"loops: mean {mean:.1f} LUFS, spread {spread:.1f} dB")


def main():
    args = [a for a in sys.argv[1:] if a != "--parts"]
    if len(args) < 2:
        raise SystemExit(__doc__)
    midi_dir, out_dir = args[0], args[1]
    wanted = set(args[2:])
    with_parts = "--parts" in sys.argv
    font = os.environ.get("SOUNDFONT", render.DEFAULT_FONT)
    os.makedirs(out_dir, exist_ok=True)
    songs = [s for s in SONGS if not wanted or s.name in wanted]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda s: measure_song(s, midi_dir, out_dir, font, with_parts), songs))
    print_table(results, with_parts)
    return 1 if any(r["misses"] for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
