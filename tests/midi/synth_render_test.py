#!/usr/bin/env python3
"""The real sequencer and the real synthesizer, heard through SDL's disk audio driver: a
three-second song written by mido must come out as sound (not silence, not clipped, without a
drop-out) that lasts as long as the player itself says the song played, and dies away before
the output closes, measured with sox. The song's exact timing is checked on the virtual clock
(the sequencer tests); on the real clock a busy machine may stretch the song or slow the disk
driver, so only what such a machine cannot change is checked here. Without a SoundFont or an
audio device the music is off with one line on standard error."""

import argparse
import array
import math
import os
import subprocess
import shutil
import sys
import tempfile

try:
    import mido
except ImportError:  # reported by require_tools
    mido = None

RATE = 44100


def write_song(path):
    """Six beats at 120 per minute of held chords on eight channels, one new chord a beat. Each
    new chord's notes start before the last chord's end (a note in both is held on), so that a
    player thread held up between a beat's messages makes the sound louder for a moment, never
    quieter: a drop-out is then the output's."""
    mf = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    mf.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=500000))
    for ch in range(8):
        t.append(mido.Message('program_change', channel=ch, program=[0, 48, 32, 73, 19, 40, 56, 88][ch]))
    roots = [48, 53, 55, 48, 57, 55]
    held = []
    for beat, root in enumerate(roots):
        chord = [(ch, root + step + 12 * (ch % 3)) for ch in range(8) for step in (0, 4, 7)]
        if beat > 0:
            t.append(mido.MetaMessage('marker', text='beat', time=480))
        for ch, note in chord:
            if (ch, note) not in held:
                t.append(mido.Message('note_on', channel=ch, note=note, velocity=110))
        for ch, note in held:
            if (ch, note) not in chord:
                t.append(mido.Message('note_off', channel=ch, note=note))
        held = chord
    t.append(mido.MetaMessage('marker', text='beat', time=480))
    for ch, note in held:
        t.append(mido.Message('note_off', channel=ch, note=note))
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


def levels_of(raw, window_s):
    """The level in dB of each window of the audio."""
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
    return levels


def sounding_span(raw, window_s=0.05, below_db=20.0):
    """The song's sound, told from its release by a level within below_db of the song's own (the
    median of the windows above -50 dB): its first and last second, the time quiet between them,
    and how far under the song's level the audio ends."""
    levels = levels_of(raw, window_s)
    audible = sorted(level for level in levels if level > -50)
    if not audible:
        return None
    song_db = audible[len(audible) // 2]
    loud = [i for i, level in enumerate(levels) if level > song_db - below_db]
    quiet_inside = [i for i in range(loud[0], loud[-1]) if levels[i] <= song_db - below_db]
    return (loud[0] * window_s, (loud[-1] + 1) * window_s, len(quiet_inside) * window_s,
            song_db - levels[-1])


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def require_tools():
    """sox and mido, each checked once before anything runs."""
    check(shutil.which('sox') and subprocess.run(['sox', '--version'], capture_output=True).returncode == 0,
          'sox is not installed or does not run (Debian package sox, listed in deps/debian-packages.txt)')
    check(mido is not None,
          f'mido is missing for {sys.executable} (Debian package python3-mido, listed in deps/debian-packages.txt)')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--player', required=True)
    args = parser.parse_args()
    require_tools()
    check(os.access(args.player, os.X_OK), f'the player {args.player} was not built')
    with tempfile.TemporaryDirectory() as tmp:
        song = os.path.join(tmp, 'chords.mid')
        raw = os.path.join(tmp, 'audio.raw')
        write_song(song)
        env = dict(os.environ, SDL_AUDIODRIVER='disk', SDL_DISKAUDIOFILE=raw)
        env.pop('VARDELIN_SOUNDFONT', None)

        run = play(args.player, song, env)
        check(run.returncode == 0, f'player failed ({run.returncode}): {run.stderr}')
        reset_s, song_s = (float(word) for word in run.stdout.replace(',', ' ').split() if word[0].isdigit())
        print(f'the player says: ready after {reset_s:.3f} s, the song played {song_s:.3f} s')
        check(song_s > 0, 'the song did not play')
        stats = sox_stats(raw)
        print(f'sox: {stats}')
        check(stats['RMS lev dB'] > -35, 'the audio is (nearly) silent')
        check(stats['Pk lev dB'] < -1.0, 'the audio clips')
        first, last, gaps, end_db = sounding_span(raw)
        print(f'sound from {first:.2f} s to {last:.2f} s of {stats["Length s"]:.2f} s, {gaps:.2f} s quiet '
              f'inside, the end {end_db:.0f} dB under it')
        # The disk driver writes no faster than real time, and slower when its thread waits for
        # the processor: the song's sound cannot outlast the player's own count by more than its
        # notes' release (under a second), and lasts at least half of it.
        check(0.5 * song_s <= last - first <= song_s + 1.0,
              f'sound lasts {last - first:.2f} s for a song the player played {song_s:.3f} s')
        check(gaps == 0, 'the sound drops out during the song')
        check(end_db >= 20, f'the sound does not die away before the output closes ({end_db:.0f} dB down)')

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
