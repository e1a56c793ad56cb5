#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the installed files, then plays the
# example set with the installed program from another folder (relative floor-set path),
# headless, and checks that the progress record lands in $XDG_DATA_HOME and nowhere else.
#   install_test.sh BUILD_DIR EXAMPLE_SET
set -euo pipefail
build=$1
example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
id=io.github.vardelin.Vardelin
for f in games/vardelin share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/man/man6/vardelin.6 share/icons/hicolor/scalable/apps/$id.svg \
         share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/256x256/apps/$id.png; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$prefix/share/applications/$id.desktop"

"$prefix/games/vardelin" --version | grep -q '^vardelin ' || fail "--version"
"$prefix/games/vardelin" --help | grep -q 'floor-set' || fail "--help"

# The installed program finds its English catalogue; a missing one means the texts as written.
[ -f "$prefix/share/locale/en/LC_MESSAGES/vardelin.mo" ] || fail "not installed: the English catalogue"
said=$(LANG=en_US.UTF-8 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
  "$prefix/games/vardelin" "$work/none.flr" 2>&1 >/dev/null || true)
[[ $said == *'Cannot open the floor file'* ]] || fail "the installed program did not speak English: $said"

# Play: Return starts the climb, Right kicks the first floor's block onto its fire, F2 ends.
play=$work/elsewhere
mkdir -p "$play"
cp "$example" "$play/set.flr"
script=$work/script.txt
{
  echo "3000 keydown 0x1C"; echo "3100 keyup 0x1C"
  for t in $(seq 8000 500 30000); do echo "$t keydown 0xCD"; echo "$((t + 200)) keyup 0xCD"; done
  echo "40000 keydown 0x3C"
} > "$script"
(cd "$play" && XDG_DATA_HOME=$work/xdg SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
   DX_TESTSCRIPT=$script timeout 600 "$prefix/games/vardelin" set.flr) || fail "the run ended with $? (124: still running after 600 s)"

record=$work/xdg/vardelin/vardelin.ini
[ -f "$record" ] || fail "no record at $record"
user=$(id -un)
grep -qx "\[$user\]" "$record" || fail "no section [$user] in the record"
grep -Eq '^set\.flr=[0-9]{10}$' "$record" || fail "no set.flr value in the record: $(cat "$record")"
stray=$(find "$prefix" "$play" -name 'vardelin.ini*')
[ -z "$stray" ] || fail "record written elsewhere: $stray"
echo "install test passed"
