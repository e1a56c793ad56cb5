#!/usr/bin/env bash
# A damaged floor-set file on the command line: its message, status 1, no window left behind.
set -euo pipefail
vardelin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Vardelin\r\n\032\000' >"$work/short.flr"      # the magic, then nothing
printf 'not a floor set' >"$work/junk.flr"

run() {  # run FILE -> sets status and err
  set +e
  err=$(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VARDELIN_SOUNDFONT=/nonexistent \
        XDG_DATA_HOME="$work/data" timeout 300 "$vardelin" "$1" 2>&1 >/dev/null)
  status=$?
  set -e
}

run junk.flr
[ "$status" -eq 1 ] || { echo "junk.flr: status $status"; exit 1; }
grep -qF 'フロアファイル "junk.flr" は正しくありません。' <<<"$err" || { echo "junk.flr: $err"; exit 1; }

run short.flr
[ "$status" -eq 1 ] || { echo "short.flr: status $status"; exit 1; }
grep -qF 'バージョンが違います。' <<<"$err" || { echo "short.flr: $err"; exit 1; }

run missing.flr
[ "$status" -eq 1 ] || { echo "missing.flr: status $status"; exit 1; }
grep -qF 'フロアファイル "missing.flr" は開けません。' <<<"$err" || { echo "missing.flr: $err"; exit 1; }
echo "broken floor files: ok"
