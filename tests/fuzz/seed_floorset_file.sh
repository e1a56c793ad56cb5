#!/usr/bin/env bash
# Seeds for the floor-set file fuzzer: the built-in set and the example sets.
set -eu
corpus=$1
for f in build/resources/floors/*.flr build/examples/*.flr; do
  [ -f "$f" ] && cp "$f" "$corpus/$(basename "$f")"
done
exit 0
