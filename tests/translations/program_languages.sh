#!/usr/bin/env bash
# The real program's language follows the locale variables, also when the locale is not
# installed (a minimal system has only C.UTF-8): a floor file that cannot be opened is reported
# in the language chosen. One row a case: LANGUAGE, LC_ALL, LC_MESSAGES, LANG, expected text.
#   program_languages.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
japanese='フロアファイル "'$work'/none.flr" は開けません。'
english='Cannot open the floor file "'$work'/none.flr".'
failures=0
while IFS='|' read -r language lcall lcmessages lang expected; do
  [ -z "$expected" ] && continue
  case $expected in ja) want=$japanese ;; en) want=$english ;; esac
  said=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG \
    ${language:+LANGUAGE=$language} ${lcall:+LC_ALL=$lcall} ${lcmessages:+LC_MESSAGES=$lcmessages} \
    ${lang:+LANG=$lang} XDG_DATA_HOME=$work timeout 120 "$program" "$work/none.flr" 2>&1 >/dev/null || true)
  if [[ $said != *"$want"* ]]; then
    echo "FAIL: LANGUAGE=$language LC_ALL=$lcall LC_MESSAGES=$lcmessages LANG=$lang: said '$said', wanted $expected" >&2
    failures=$((failures + 1))
  fi
done <<'TABLE'
||||ja
|||C|ja
|||POSIX|ja
|||ja_JP.UTF-8|ja
|||en_US.UTF-8|en
|||en_GB|en
|||en|en
||en_US.UTF-8|C|en
|en_US.UTF-8||ja_JP.UTF-8|en
|C||en_US.UTF-8|ja
||C|en_US.UTF-8|ja
en|||C|ja
en|||C.UTF-8|en
en|||ja_JP.UTF-8|en
ja:en|||en_US.UTF-8|ja
fr:en|||fr_FR.UTF-8|en
|||fr_FR.UTF-8|ja
|||de_DE.UTF-8@euro|ja
TABLE
[ $failures -eq 0 ] || exit 1
echo "the program speaks each language the variables ask for"
