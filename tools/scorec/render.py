#!/usr/bin/python3
"""Renders the game's compiled music through FluidSynth and checks the audio with sox.

The synthesizer runs at the game's own settings (gain 0.4, no chorus, the game's reverb).

For every intro/loop pair it renders intro + loop + loop as one file, so that both joins
(intro into loop, loop back into itself) can be inspected; single pieces are rendered alone.
For each it reports length, peak and RMS level (sox stats), and the quietest 50 ms window
around each join next to the piece's own quiet level, so that a gap or a seam shows.

    tools/scorec/render.py MIDI_DIR OUT_DIR [PIECE...]

MIDI_DIR is the build's resources/music folder; PIECE picks pieces by their first name
(title_intro, tower, ...). SOUNDFONT in the environment overrides the General MIDI font.
Needs fluidsynth, sox and python3-mido. Exits non-zero if a piece is silent, clips, or drops out at a join.
"""
import array
import math
import os
import re
import subprocess
import sys
import wave

import mido

try:  # fast window levels where the interpreter still has audioop; plain Python otherwise
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        import audioop
except ImportError:
    audioop = None

PAIRS = [("title_intro", "title_loop")] + [(f"floor{n}_intro", f"floor{n}_loop") for n in range(1, 9)] + [
    ("lastfloor_intro", "lastfloor_loop"), (None, "tower"), ("ending", None)]
RATE = 44100
DEFAULT_FONT = "/usr/share/sounds/sf2/default-GM.sf2"
# The game's synthesizer settings (dx/midi/fluid_output.cpp): its gain, no chorus, its reverb.
GAME_SETTINGS = ["-g", "0.4", "-C", "0", "-R", "1", "-o", "synth.reverb.room-size=0.3",
                 "-o", "synth.reverb.level=0.3"]


def joined(midi_dir, intro, loop):
    """One track: intro, then loop twice, each starting where the one before ended."""
    parts = ([intro] if intro else []) + ([loop, loop] if loop else [])
    out = mido.MidiFile(type=0, ticks_per_beat=384)
    track = mido.MidiTrack()
    out.tracks.append(track)
    pending = 0
    for name in parts:
        src = mido.MidiFile(os.path.join(midi_dir, name + ".mid"))
        if src.ticks_per_beat != 384:
            raise SystemExit(f"{name}: division {src.ticks_per_beat}")
        for msg in src.tracks[0]:
            if msg.type == "end_of_track":
                pending += msg.time
                continue
            track.append(msg.copy(time=msg.time + pending))
            pending = 0
    track.append(mido.MetaMessage("end_of_track", time=pending))
    return out, parts


def render(mid, wav, font):
    """Renders a MIDI file to a 16-bit stereo WAV file as the game's synthesizer plays it."""
    subprocess.run(["fluidsynth", "-ni", "-r", str(RATE)] + GAME_SETTINGS + ["-F", wav, font, mid],
                   check=True, capture_output=True)


def seconds_of(path):
    return mido.MidiFile(path).length


def sox_stats(wav):
    text = subprocess.run(["sox", wav, "-n", "stats"], capture_output=True, text=True).stderr
    def value(label):
        m = re.search(rf"^{re.escape(label)}\s+(\S+)", text, re.M)
        return float(m.group(1)) if m and m.group(1) not in ("-inf", "inf") else float("-inf")
    return value("Pk lev dB"), value("RMS lev dB")


def window_db(samples, start, count):
    """Level in dB of full scale of count mono samples from start."""
    chunk = samples[start:start + count]
    if not len(chunk):
        return -120.0
    if audioop:
        rms = audioop.rms(chunk.tobytes(), 2)
    else:
        rms = math.sqrt(sum(x * x for x in chunk) / len(chunk))
    return -120.0 if rms == 0 else 20 * math.log10(rms / 32768)


def mono_samples(wav):
    with wave.open(wav) as w:
        channels, rate, width = w.getnchannels(), w.getframerate(), w.getsampwidth()
        if width != 2:
            raise SystemExit(f"{wav}: expected 16-bit samples")
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    if channels == 2:
        data = array.array("h", ((a + b) // 2 for a, b in zip(data[0::2], data[1::2])))
    return data, rate


def join_report(wav, join_times, first_note, music_end):
    samples, rate = mono_samples(wav)
    win = rate // 20
    total = len(samples)
    # The piece's own quiet level: the 10th percentile of 50 ms windows while it plays.
    last = min(total, int(music_end * rate)) - win
    levels = [window_db(samples, s, win) for s in range(int(first_note * rate), last, win)]
    quiet = sorted(levels)[len(levels) // 10] if levels else -120.0
    out = []
    for t in join_times:
        centre = int(t * rate)
        around = [window_db(samples, s, win)
                  for s in range(max(0, centre - 5 * win), min(total - win, centre + 5 * win), win // 2)]
        out.append((t, min(around) if around else -120.0))
    return quiet, out


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    midi_dir, out_dir = sys.argv[1], sys.argv[2]
    wanted = set(sys.argv[3:])
    font = os.environ.get("SOUNDFONT", DEFAULT_FONT)
    os.makedirs(out_dir, exist_ok=True)
    bad = 0
    for intro, loop in PAIRS:
        if wanted and (intro or loop) not in wanted:
            continue
        song, parts = joined(midi_dir, intro, loop)
        name = intro or loop
        mid = os.path.join(out_dir, name + "_joined.mid")
        wav = os.path.join(out_dir, name + ".wav")
        song.save(mid)
        render(mid, wav, font)
        lengths = [seconds_of(os.path.join(midi_dir, p + ".mid")) for p in parts]
        joins, t = [], 0.0
        for length in lengths[:-1]:
            t += length
            joins.append(t)
        first = 0.0
        for msg in mido.MidiFile(mid):
            first += msg.time
            if msg.type == "note_on":
                break
        peak, rms = sox_stats(wav)
        quiet, around = join_report(wav, joins, first, sum(lengths))
        piece_len = " + ".join(f"{x:.1f}" for x in lengths)
        problems = []
        if rms < -45:
            problems.append("silent")
        if peak >= -0.1:
            problems.append("clipping")
        for jt, low in around:
            if low < quiet - 12:
                problems.append(f"drop at {jt:.1f}s")
        bad += bool(problems)
        joins_text = ", ".join(f"{jt:.1f}s min {low:.1f} dB" for jt, low in around) or "no join"
        print(f"{name:16} {piece_len:>16} s  peak {peak:6.1f} dB  rms {rms:6.1f} dB  quiet {quiet:6.1f} dB  "
              f"joins: {joins_text}  {'; '.join(problems) or 'ok'}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
