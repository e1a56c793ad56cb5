#!/usr/bin/env bash
# Makes po/vardelin.pot from the sources (every text marked with dxtr, DX_N, or given to
# dxerror / dxfatal), and merges it into every po/<lang>.po so that new texts show up there
# untranslated.
#   scripts/update-pot.sh            write po/vardelin.pot and merge
#   scripts/update-pot.sh --to FILE  only write the template to FILE (the tests compare it)
set -euo pipefail
cd "$(dirname "$0")/.."
out=po/vardelin.pot
merge=1
if [ "${1:-}" = --to ]; then
  out=$2
  merge=0
fi
git ls-files -- 'game/*.cpp' 'dx/*.cpp' 2>/dev/null | LC_ALL=C sort > /tmp/vardelin-pot-files.$$ ||
  find game dx -name '*.cpp' | LC_ALL=C sort > /tmp/vardelin-pot-files.$$
[ -s /tmp/vardelin-pot-files.$$ ] || find game dx -name '*.cpp' | LC_ALL=C sort > /tmp/vardelin-pot-files.$$
LC_ALL=C.UTF-8 xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: \
  --keyword= --keyword=dxtr --keyword=DX_N \
  --keyword=dxerror --flag=dxerror:1:c-format --keyword=dxfatal --flag=dxfatal:1:c-format \
  --package-name=vardelin --msgid-bugs-address=https://github.com/vardelin/vardelin/issues \
  --sort-by-file --add-location=file --no-wrap -o "$out" --files-from=/tmp/vardelin-pot-files.$$ 2>&1 |
  # The texts are Japanese by design: drop xgettext's advice to write ASCII message ids.
  awk '/warning: The following msgid contains non-ASCII/ { skip = 4; next } skip > 0 { skip--; next } { print > "/dev/stderr" }'
rm -f /tmp/vardelin-pot-files.$$
sed -i '/^"POT-Creation-Date: /d' "$out"  # the template changes only when a text does
if [ $merge = 1 ]; then
  for lang in $(grep -v '^#' po/LINGUAS); do
    msgmerge --quiet --update --backup=none --add-location=file --no-wrap --no-fuzzy-matching "po/$lang.po" "$out"
    msgattrib --no-obsolete --no-wrap -o "po/$lang.po" "po/$lang.po"  # texts no longer in the sources go
  done
fi
