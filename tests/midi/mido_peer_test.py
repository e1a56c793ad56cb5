#!/usr/bin/env python3
"""The music reader against an independent one: random Standard MIDI Files written by mido
(and a few written byte by byte, for escapes, running status across meta events and End of
Track inside a track) are read both by mido and by midi_dump; the event lists, converted to
song time with the same rounding, must agree event for event, and so must the song figures.
The project's own compiled songs are checked the same way."""

import argparse
import glob
import os
import random
import subprocess
import sys
import tempfile

import mido

UNITS = 100000
DIVISIONS = [1, 3, 7, 96, 384, 480, 960, 1000, 32767]


def song_time(ticks, division):
    """Rounded ticks * 100000 / division, halves away from zero, saturating at 32 bits."""
    return min((2 * ticks * UNITS + division) // (2 * division), 0xFFFFFFFF)


def strip_like_mido(data):
    data = list(data)
    if data and data[0] == 0xF0:
        data = data[1:]
    if data and data[-1] == 0xF7:
        data = data[:-1]
    return data


# ---- what mido reads ------------------------------------------------------------------------

def expected_song(path):
    mf = mido.MidiFile(path)
    division = mf.ticks_per_beat
    events = []  # (time, msg, sysex data or None) in reading order
    first, loudest = 0x7FFFFFFF, 0
    for track in mf.tracks:
        ticks = 0
        for msg in track:
            ticks += msg.time
            t = song_time(ticks, division)
            if msg.is_meta:
                if msg.type == 'end_of_track':
                    events.append((t, 0x2F000000, None))
                elif msg.type == 'set_tempo':
                    events.append((t, 0x51000000 | msg.tempo, None))
                continue
            if msg.type == 'sysex':
                events.append((t, 0xF0, list(msg.data)))
                continue
            raw = msg.bytes()
            packed = raw[0] | raw[1] << 8 | (raw[2] << 16 if len(raw) > 2 else 0)
            events.append((t, packed, None))
            if raw[0] & 0xF0 == 0x90:
                first = min(first, t)
            if packed & 0xFFF0 == 0x07B0:
                loudest = max(loudest, (raw[2] & 0x7F) << 7)
            elif packed & 0xFFF0 == 0x27B0:
                loudest = max(loudest, (raw[2] & 0x7F) | (loudest & 0x3F80))
    events.sort(key=lambda e: e[0])  # stable: reading order at equal times
    return {
        'first': first,
        'loudest': loudest or 16383,
        'end': events[-1][0] if events else 0,
        'events': events,
    }


# ---- what the reader makes of it --------------------------------------------------------------

def dumped_song(dump, path):
    run = subprocess.run([dump, path], capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise AssertionError(f'{path}: midi_dump refused it ({run.returncode}): {run.stdout}')
    lines = run.stdout.splitlines()
    song = {key: int(value) for key, value in (line.split() for line in lines[:3])}
    song['events'] = []
    for line in lines[3:]:
        t, msg, sysex = line.split()
        data = None if sysex == '-' else ([] if sysex == '.' else list(bytes.fromhex(sysex)))
        song['events'].append((int(t), int(msg, 16), data))
    return song


def compare(dump, path):
    want, got = expected_song(path), dumped_song(dump, path)
    for key in ('first', 'loudest', 'end'):
        if want[key] != got[key]:
            raise AssertionError(f'{path}: {key} is {got[key]}, mido gives {want[key]}')
    if len(want['events']) != len(got['events']):
        raise AssertionError(f'{path}: {len(got["events"])} events, mido gives {len(want["events"])}')
    for i, (w, g) in enumerate(zip(want['events'], got['events'])):
        same = w[0] == g[0] and w[1] == g[1]
        if same and w[2] is not None:
            same = g[2] is not None and strip_like_mido(g[2]) == w[2]
        if not same or (w[2] is None) != (g[2] is None):
            raise AssertionError(f'{path}: event {i} is {g}, mido gives {w}')
    return len(want['events'])


# ---- random files written by mido ------------------------------------------------------------

def random_delta(rng):
    roll = rng.random()
    if roll < 0.35:
        return 0
    if roll < 0.97:
        return rng.randrange(1, 2000)
    return rng.randrange(2000, 0x0FFFFFFF)  # up to the four-byte limit


def random_channel_message(rng, channel, kind):
    data = lambda: rng.randrange(128)
    make = {
        'note_on': lambda: mido.Message('note_on', channel=channel, note=data(),
                                        velocity=rng.choice([0, data()])),
        'note_off': lambda: mido.Message('note_off', channel=channel, note=data(), velocity=data()),
        'polytouch': lambda: mido.Message('polytouch', channel=channel, note=data(), value=data()),
        'control_change': lambda: mido.Message('control_change', channel=channel,
                                               control=rng.choice([7, 39, 10, 0, 32, data()]),
                                               value=data()),
        'program_change': lambda: mido.Message('program_change', channel=channel, program=data()),
        'aftertouch': lambda: mido.Message('aftertouch', channel=channel, value=data()),
        'pitchwheel': lambda: mido.Message('pitchwheel', channel=channel,
                                           pitch=rng.randrange(-8192, 8192)),
    }
    return make[kind]()


CHANNEL_KINDS = ['note_on', 'note_off', 'polytouch', 'control_change', 'program_change',
                 'aftertouch', 'pitchwheel']


def random_meta(rng):
    choices = [
        lambda: mido.MetaMessage('set_tempo', tempo=rng.choice([1, 0xFFFFFF, rng.randrange(1, 0x1000000)])),
        lambda: mido.MetaMessage('time_signature', numerator=rng.randrange(1, 13), denominator=4),
        lambda: mido.MetaMessage('key_signature', key=rng.choice(['C', 'G', 'Bb', 'F#m'])),
        lambda: mido.MetaMessage('text', text='la' * rng.randrange(0, 80)),
        lambda: mido.MetaMessage('track_name', name='part'),
        lambda: mido.MetaMessage('marker', text='A'),
        lambda: mido.MetaMessage('sequencer_specific', data=[rng.randrange(128) for _ in range(rng.randrange(6))]),
        lambda: mido.MetaMessage('smpte_offset', hours=1),
    ]
    return rng.choice(choices)()


def random_track(rng, length):
    track = mido.MidiTrack()
    while len(track) < length:
        roll = rng.random()
        if roll < 0.7:
            # a run of one status byte, which the writer sends with running status
            kind, channel = rng.choice(CHANNEL_KINDS), rng.randrange(16)
            for _ in range(rng.randrange(1, 6)):
                msg = random_channel_message(rng, channel, kind)
                msg.time = random_delta(rng)
                track.append(msg)
        elif roll < 0.88:
            msg = random_meta(rng)
            msg.time = random_delta(rng)
            track.append(msg)
        else:
            track.append(mido.Message('sysex', data=[rng.randrange(128) for _ in range(rng.randrange(0, 40))],
                                      time=random_delta(rng)))
    return track


def write_mido_file(rng, path):
    tracks = rng.choice([1, 1, 2, 3, 5, 8])
    mf = mido.MidiFile(type=0 if tracks == 1 else 1, ticks_per_beat=rng.choice(DIVISIONS))
    for _ in range(tracks):
        mf.tracks.append(random_track(rng, rng.randrange(0, 150)))
    mf.save(path)


# ---- random files written byte by byte -------------------------------------------------------

def quantity(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def raw_track(rng):
    """Escapes, running status carried across meta events, End of Track inside the track."""
    out, status = bytearray(), None
    for _ in range(rng.randrange(1, 120)):
        out += quantity(random_delta(rng))
        roll = rng.random()
        if roll < 0.6:
            msg = random_channel_message(rng, rng.randrange(16), rng.choice(CHANNEL_KINDS)).bytes()
            if msg[0] == status and rng.random() < 0.8:
                out += bytes(msg[1:])
            else:
                out += bytes(msg)
            status = msg[0]
        elif roll < 0.75:
            data = bytes(rng.randrange(128) for _ in range(rng.randrange(0, 12)))
            out += bytes([0xFF, 0x01]) + quantity(len(data)) + data  # text: running status stays
        elif roll < 0.8:
            out += bytes([0xFF, 0x2F, 0x00])  # End of Track, and the track goes on
        elif roll < 0.9:
            data = bytes(rng.randrange(128) for _ in range(rng.randrange(1, 20)))
            out += bytes([0xF7]) + quantity(len(data)) + data  # escape: bytes sent bare
            status = None  # mido lets a system-exclusive event take over running status
        else:
            data = bytes(rng.randrange(128) for _ in range(rng.randrange(0, 20))) + b'\xf7'
            out += bytes([0xF0]) + quantity(len(data)) + data
            status = None
    out += b'\x00\xff\x2f\x00'
    return bytes(out)


def write_raw_file(rng, path):
    tracks = [raw_track(rng) for _ in range(rng.randrange(1, 4))]
    division = rng.choice(DIVISIONS)
    data = b'MThd' + (6).to_bytes(4, 'big') + (1).to_bytes(2, 'big')
    data += len(tracks).to_bytes(2, 'big') + division.to_bytes(2, 'big')
    for t in tracks:
        data += b'MTrk' + len(t).to_bytes(4, 'big') + t
    with open(path, 'wb') as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--dump', required=True)
    parser.add_argument('--songs', help='folder of the compiled songs (*.mid)')
    parser.add_argument('--count', type=int, default=150)
    parser.add_argument('--seed', type=int, default=20261218)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    checked = events = 0
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(args.count):
            path = os.path.join(tmp, f'random{i}.mid')
            (write_mido_file if i % 3 else write_raw_file)(rng, path)
            events += compare(args.dump, path)
            checked += 1
    songs = sorted(glob.glob(os.path.join(args.songs, '*.mid'))) if args.songs else []
    for path in songs:
        events += compare(args.dump, path)
        checked += 1
    print(f'{checked} files ({len(songs)} of them the project\'s songs), {events} events agree')
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main())
    except AssertionError as failure:
        print(f'FAIL: {failure}', file=sys.stderr)
        sys.exit(1)
