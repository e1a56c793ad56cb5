#!/usr/bin/env bash
# Seeds for the floor-set text fuzzer: the designers' text files and the compiled sets.
set -eu
corpus=$1
for f in resources/floors/*.txt examples/*.txt build/resources/floors/*.flr; do
  [ -f "$f" ] && cp "$f" "$corpus/$(basename "$f")"
done
exit 0
