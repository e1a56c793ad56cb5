#!/usr/bin/env bash
# Seeds for the MIDI fuzzer: the game's own compiled songs.
set -eu
corpus=$1
for f in build/resources/music/*.mid; do
  [ -f "$f" ] && cp "$f" "$corpus/$(basename "$f")"
done
exit 0
