#!/usr/bin/env bash
# Seeds for the bitmap fuzzer: the game's own small pictures (packed DIBs, mode byte 0) and
# bitmap files of every form ImageMagick writes (mode byte 1).
set -eu
corpus=$1
art=build/art/pictures
if [ -d "$art" ]; then
  for f in "$art"/*.dib; do
    [ "$(stat -c %s "$f")" -le 65536 ] || continue
    { printf '\x00'; cat "$f"; } > "$corpus/pic-$(basename "$f")"
  done
fi
command -v convert >/dev/null || exit 0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 7x5 gradient:red-blue "$tmp/base.png"
convert "$tmp/base.png" -type truecolor bmp3:"$tmp/rgb24.bmp"
convert "$tmp/base.png" -colors 16 -type palette -compress rle bmp3:"$tmp/rle.bmp"
convert "$tmp/base.png" -colors 2 -type palette bmp3:"$tmp/mono.bmp"
convert "$tmp/base.png" -define bmp:subtype=RGB565 bmp:"$tmp/rgb565.bmp"
convert "$tmp/base.png" -alpha on -define bmp:format=bmp4 bmp:"$tmp/argb.bmp"
for f in "$tmp"/*.bmp; do
  { printf '\x01'; cat "$f"; } > "$corpus/im-$(basename "$f")"
  { printf '\x07'; cat "$f"; } > "$corpus/im8-$(basename "$f")"
done
