#!/usr/bin/env bash
# The template po/vardelin.pot holds exactly the texts the sources mark, and every catalogue of
# po/LINGUAS translates all of them: msgfmt --check passes with nothing fuzzy or untranslated.
#   catalogues_check.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
for tool in xgettext msgfmt msgcmp; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing (package gettext)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Message ids only: the comments (file names) and the header may differ.
ids() { msgcat --no-location --no-wrap --sort-output "$1" | grep -v '^#'; }
(cd "$source_dir" && bash scripts/update-pot.sh --to "$work/fresh.pot")
if ! diff <(ids "$source_dir/po/vardelin.pot") <(ids "$work/fresh.pot") > "$work/diff"; then
  cat "$work/diff" >&2
  fail "po/vardelin.pot is not the sources' texts: run scripts/update-pot.sh and translate what is new"
fi

for lang in $(grep -v '^#' "$source_dir/po/LINGUAS"); do
  po=$source_dir/po/$lang.po
  stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1) || fail "msgfmt --check on $lang.po: $stats"
  [[ $stats =~ ^[0-9]+\ translated\ messages\.$ ]] || fail "$lang.po is not wholly translated: $stats"
  msgcmp "$po" "$work/fresh.pot" || fail "$lang.po lacks texts of the sources"
done
echo "catalogues complete"
