#!/usr/bin/env python3
"""The real sequencer and the real synthesizer, heard through SDL's disk audio driver: a
three-second song written by mido must come out as sound (not silence, not clipped) lasting as
long as the song, measured with sox. Without a SoundFont or an audio device the music is off
with one line on standard error."""

import argparse
import array
import math
import os
import subprocess
import sys
import tempfile

import mido

RATE = 44100
SONG_SECONDS = 3.0


def write_song(path):
    """Six beats at 120 per minute of held chords on eight channels, one new chord a beat."""
    mf = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    mf.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=500000))
    for ch in range(8):
        t.append(mido.Message('program_change', channel=ch, program=[0, 48, 32, 73, 19, 40, 56, 88][ch]))
    roots = [48, 53, 55, 48, 57, 55]
    for beat, root in enumerate(roots):
        for ch in range(8):
            for step in (0, 4, 7):
                t.append(mido.Message('note_on', channel=ch, note=root + step + 12 * (ch % 3), velocity=110))
        t.append(mido.MetaMessage('marker', text='beat', time=480))
        for ch in range(8):
            for step in (0, 4, 7):
                t.append(mido.Message('note_off', channel=ch, note=root + step + 12 * (ch % 3)))
    mf.save(path)


def play(player, song, env):
    return subprocess.run([player, song], capture_output=True, text=True, env=env, timeout=60, check=False)


def sox_stats(raw):
    run = subprocess.run(['sox', '-t', 'raw', '-r', str(RATE), '-e', 'floating-point', '-b', '32',
                          '-c', '2', '-L', raw, '-n', 'stats'], capture_output=True, text=True, check=True)
    stats = {}
    for line in run.stderr.splitlines():
        parts = line.rsplit(None, 3)
        if len(parts) == 4 and parts[0] in ('Pk lev dB', 'RMS lev dB', 'Length s'):
            stats[parts[0]] = float(parts[1])
        elif line.startswith('Length s'):
            stats['Length s'] = float(line.split()[-1])
    return stats


def sounding_span(raw, window_s=0.05, floor_db=-50.0):
    """First and last 50 ms window whose level is above the floor, and the quiet windows between."""
    samples = array.array('f')
    with open(raw, 'rb') as f:
        samples.frombytes(f.read())
    if sys.byteorder != 'little':
        samples.byteswap()
    per = int(RATE * window_s) * 2
    levels = []
    for i in range(0, len(samples) - per + 1, per):
        chunk = samples[i:i + per]
        rms = math.sqrt(sum(x * x for x in chunk) / per)
        levels.append(20 * math.log10(rms) if rms > 0 else -200.0)
    loud = [i for i, level in enumerate(levels) if level > floor_db]
    if not loud:
        return None
    quiet_inside = [i for i in range(loud[0], loud[-1]) if levels[i] <= floor_db]
    return loud[0] * window_s, (loud[-1] + 1) * window_s, len(quiet_inside) * window_s


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--player', required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        song = os.path.join(tmp, 'chords.mid')
        raw = os.path.join(tmp, 'audio.raw')
        write_song(song)
        env = dict(os.environ, SDL_AUDIODRIVER='disk', SDL_DISKAUDIOFILE=raw)
        env.pop('VARDELIN_SOUNDFONT', None)

        run = play(args.player, song, env)
        check(run.returncode == 0, f'player failed ({run.returncode}): {run.stderr}')
        reset_s, song_s = (float(word) for word in run.stdout.replace(',', ' ').split() if word[0].isdigit())
        check(abs(song_s - SONG_SECONDS) < 0.3, f'the song played {song_s:.3f} s')
        stats = sox_stats(raw)
        print(f'sox: {stats}')
        check(stats['RMS lev dB'] > -35, 'the audio is (nearly) silent')
        check(stats['Pk lev dB'] < -1.0, 'the audio clips')
        check(0.9 * (reset_s + song_s) <= stats['Length s'] <= reset_s + song_s + 1.0,
              f'the audio lasts {stats["Length s"]} s')
        first, last, gaps = sounding_span(raw)
        print(f'sound from {first:.2f} s to {last:.2f} s, {gaps:.2f} s quiet inside')
        # The disk driver writes a little slower than real time (it sleeps a buffer's length
        # after each buffer), hence the tolerance below the song's length.
        check(0.9 * SONG_SECONDS <= last - first <= SONG_SECONDS + 1.0,
              f'sound lasts {last - first:.2f} s for a {SONG_SECONDS} s song')
        check(gaps == 0, 'the sound drops out during the song')

        # A SoundFont named by VARDELIN_SOUNDFONT is taken (here the system's, by another name).
        chosen = os.path.join(tmp, 'chosen.sf2')
        os.symlink(os.path.realpath('/usr/share/sounds/sf2/default-GM.sf2'), chosen)
        run = play(args.player, song, dict(env, VARDELIN_SOUNDFONT=chosen))
        check(run.returncode == 0 and 'dx:' not in run.stderr, f'VARDELIN_SOUNDFONT: {run.stderr!r}')
        check(sox_stats(raw)['RMS lev dB'] > -35, 'VARDELIN_SOUNDFONT: silent')

        for what, change in (('no SoundFont', {'VARDELIN_SOUNDFONT': os.path.join(tmp, 'none.sf2')}),
                             ('no audio device', {'SDL_AUDIODRIVER': 'no-such-driver'})):
            run = play(args.player, song, dict(env, **change))
            ours = [line for line in run.stderr.splitlines() if line.startswith('dx:')]
            check(run.returncode == 3, f'{what}: the player should find no output ({run.returncode})')
            check(len(ours) == 1 and 'music is off' in ours[0], f'{what}: stderr was {run.stderr!r}')
            print(f'{what}: {ours[0]}')
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main())
    except AssertionError as failure:
        print(f'FAIL: {failure}', file=sys.stderr)
        sys.exit(1)
