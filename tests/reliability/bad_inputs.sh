#!/usr/bin/env bash
# Damaged and hostile input through the real program, headless: floor-set files on the command
# line, pictures and songs dropped next to the program, hostile places for the progress record,
# hostile environments (SoundFonts, audio, fonts, settings, memory limits) and no display to
# show the game on. Each case runs a copy of the program in a folder of its own (the program's
# folder is its current directory) on the virtual clock with a short key script, and must end
# with its exit status and exactly its standard error: its message lines, or nothing at all.
#   bad_inputs.sh VARDELIN SONG.mid floors|dropped|display|record_keys|record_files|environment|memory
set -euo pipefail
vardelin=$1 song=$2 part=$3
case $part in
  floors | dropped | display | record_keys | record_files | environment | memory) ;;
  *) echo "unknown part: $part"; exit 2 ;;
esac
caption='Vardelin ～ The Vardelin'

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT  # some cases make read-only folders

# Return once (past the title's intro, or "start" in a floor-set file's menu), then F2. By then
# the pictures are loaded and the first song (the title's, or the tower map's) plays.
cat >"$work/script.txt" <<'EOF'
1500 keydown 0x1C
1550 keyup 0x1C
3000 keydown 0x3C
3100 keyup 0x3C
EOF
# Return only: a set without floors must end by itself ("start" climbs past its last floor).
head -n 2 "$work/script.txt" >"$work/return_only.txt"
# Past the title, into the climb and onto the first floor, then F2: three songs start.
cat >"$work/songs.txt" <<'EOF'
1500 keydown 0x1C
1550 keyup 0x1C
4000 keydown 0x1C
4050 keyup 0x1C
8000 keydown 0x1C
8050 keyup 0x1C
12000 keydown 0x1C
12050 keyup 0x1C
16000 keydown 0x3C
16100 keyup 0x3C
EOF

# The fixtures, built byte by byte.
python3 - "$work/fixtures" "$song" <<'EOF'
import os, struct, sys
out, song = sys.argv[1], open(sys.argv[2], 'rb').read()
os.makedirs(out)
def put(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)

magic = b'Vardelin\r\n\x1a\x00'
def header(version, count):
    return magic + b'\0' * 108 + struct.pack('<ii', version, count)
def floor(blocks=2, border=True):
    rows = [[0] * 20 for _ in range(14)]
    for y in range(14):
        for x in range(20):
            if x in (0, 19) or y in (0, 13):
                rows[y][x] = 1
    if not border:
        rows[0][7] = 0
    rows[6][10] = 255
    rows[4][13] = 3
    # Ice on the empty inner cells first, then (past 214 of them) on the border.
    inner = [(x, y) for y in range(1, 13) for x in range(1, 19) if rows[y][x] == 0]
    edge = [(x, y) for y in range(14) for x in range(20) if rows[y][x] == 1]
    for x, y in (inner + edge)[:blocks]:
        rows[y][x] = 2
    return bytes(v for row in rows for v in row)

put('empty.flr', b'')
put('eleven.flr', b'Vardelin ta')
# The magic's first 11 bytes: its 12th byte is 0, which is what a missing byte reads as, so
# the magic holds and the version (all zero) is what is wrong.
put('eleven_magic.flr', magic[:11])
put('magic_only.flr', magic)
put('version2.flr', header(2, 1) + floor())
put('count_minus_one.flr', header(1, -1))
put('count_zero.flr', header(1, 0) + floor())
put('count_huge.flr', header(1, 0x7FFFFFFF) + floor())
put('no_border.flr', header(1, 1) + floor(border=False))
put('blocks200.flr', header(1, 1) + floor(blocks=200))
put('blocks201.flr', header(1, 1) + floor(blocks=201))
put('blocks250.flr', header(1, 1) + floor(blocks=250))
# Floor 1 is cleared by one kick to the right; floor 2 then plays until F2.
def one_kick():
    rows = bytearray(floor(blocks=0))
    rows[6 * 20 + 10] = 0
    rows[4 * 20 + 13] = 0
    rows[6 * 20 + 2], rows[6 * 20 + 3], rows[6 * 20 + 9] = 255, 2, 3
    return bytes(rows)
put('one_kick.flr', header(1, 2) + one_kick() + floor())

# Pictures: a bitmap file of 8 x 8 at 24 bits, then damaged.
def bitmap(width, height, pixels=None, off=54):
    row = (width * 3 + 3) // 4 * 4
    body = pixels if pixels is not None else b'\x40' * (row * abs(height))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(body), 0, 0, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + 40 + len(body), 0, 0, off) + info + body
put('bmp_truncated', bitmap(8, 8)[:30])
put('bmp_huge_dimensions', bitmap(0x7FFFFFFF, -0x7FFFFFFF, pixels=b'\x40' * 32))
put('bmp_offset_past_end', bitmap(8, 8, off=0xFFFFFFF0))

# Songs: the game's own song, cut short, and one whose track claims 4 GiB.
put('mid_truncated', song[:len(song) // 2])
put('mid_track_huge', song[:18] + struct.pack('>I', 0xFFFFFFF0) + song[22:])
EOF
fixtures=$work/fixtures
failures=0
# A run that has not ended by then hangs. Under the sanitizers on a machine loaded several times
# over, a run that plays its script takes a minute or two.
case_limit=300
display=(SDL_VIDEODRIVER=dummy)  # how a case's run finds (or misses) a display
launch=()
case_env=() wrapper=()

# run CASE EXPECTED_STATUS EXPECTED_STDERR ARGS... : one run in a fresh folder (set up by the
# case's own step beforehand in $here).
run() {
  local name=$1 want_status=$2 want_err=$3
  shift 3
  set +e
  # display: how the run finds (or misses) a display; case_env: the case's own variables;
  # wrapper: a tracer around the run; launch: what the program runs under (another user, a
  # changed environment); mask: the umask.
  (cd "$here" && if [ -n "${mask:-}" ]; then umask "$mask"; fi &&
     env "${display[@]}" SDL_AUDIODRIVER=dummy DX_TESTSCRIPT="$work/${script:-script.txt}" \
     XDG_DATA_HOME="$here/data" "${case_env[@]}" timeout -k 10 "$case_limit" "${wrapper[@]}" \
     "${launch[@]}" "${program:-./vardelin}" "$@" \
     >"$here/out.txt" 2>"$here/err.txt")
  local status=$?
  set -e
  local err out
  # A tracer's own remarks are not the program's.
  err=$(grep -v '^strace: ' "$here/err.txt" || true)
  out=$(cat "$here/out.txt")
  if [ "$status" -ne "$want_status" ] || [ "$err" != "$want_err" ] || [ -n "$out" ]; then
    echo "FAIL $name: status $status (wanted $want_status)"
    echo "  stderr: $err"
    [ "$err" = "$want_err" ] || echo "  wanted: $want_err"
    [ -z "$out" ] || echo "  stdout: $out"
    failures=$((failures + 1))
  elif [ -n "${check:-}" ] && ! "check_$check"; then  # what the case left behind
    echo "FAIL $name: the files are not as they should be ($check)"
    ls -la "$here/data/vardelin" 2>&1 | sed 's/^/  /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# fresh: a new folder holding a copy of the program.
fresh() {
  here=$(mktemp -d "$work/case.XXXXXX")
  cp "$vardelin" "$here/vardelin"
}

open_failed() { echo "$caption: フロアファイル \"$1\" は開けません。"; }
not_valid() { echo "$caption: フロアファイル \"$1\" は正しくありません。"; }
wrong_version="$caption: バージョンが違います。"

# Floor-set files: case | fixture (- none, dir a folder, fifo a named pipe) | status | message
# (none: nothing on standard error; alone: nothing, and the run ends without F2).
[ "$part" = floors ] && while IFS='|' read -r name fixture status message; do
  [ -n "$name" ] || continue
  script=script.txt
  fresh
  case $fixture in
    -) ;;
    dir) mkdir "$here/$name" ;;
    fifo) mkfifo "$here/$name" ;;
    *) cp "$fixtures/$fixture" "$here/$name" ;;
  esac
  case $message in
    open) want=$(open_failed "$name") ;;
    invalid) want=$(not_valid "$name") ;;
    version) want=$wrong_version ;;
    none) want= ;;
    alone) want= script=return_only.txt ;;
  esac
  run "floor file $name" "$status" "$want" "$name"
done <<'EOF'
missing.flr|-|1|open
folder.flr|dir|1|open
pipe.flr|fifo|1|open
empty.flr|empty.flr|1|invalid
eleven.flr|eleven.flr|1|invalid
eleven_magic.flr|eleven_magic.flr|1|version
magic_only.flr|magic_only.flr|1|version
version2.flr|version2.flr|1|version
count_minus_one.flr|count_minus_one.flr|0|alone
count_zero.flr|count_zero.flr|0|alone
count_huge.flr|count_huge.flr|1|invalid
no_border.flr|no_border.flr|1|invalid
blocks200.flr|blocks200.flr|0|none
blocks201.flr|blocks201.flr|1|invalid
blocks250.flr|blocks250.flr|1|invalid
EOF

# An empty argument is a path too, and no file has it. A name of 3000 bytes: the message is cut
# to its 999 bytes, never inside a character.
if [ "$part" = floors ]; then
  fresh
  run 'floor file ""' 1 "$(open_failed '')" ''
  long=$(python3 -c "print('x' + 'é' * 1500, end='')")  # the cut falls inside an é
  want=$(python3 - "$caption" "$long" <<'EOF'
import sys
caption, path = sys.argv[1], sys.argv[2]
message = ('フロアファイル "%s" は開けません。' % path).encode()[:999].decode('utf-8', 'ignore')
print(caption + ': ' + message)
EOF
)
  fresh
  run 'floor file of a 3000-byte name' 1 "$want" "$long"
fi

# Pictures and songs dropped next to the program under the names of its own: the program's
# embedded picture or song of that name is found first and the file is never read, so every
# one of them, however damaged, leaves the game running as it is and ending cleanly on F2.
# (An empty file would count as not found anyway.) One run a kind of damage: kind | files,
# each name:fixture (zero: an empty file; huge: 600 MiB, past the 512 MiB mapping cap).
if [ "$part" = dropped ]; then
  while IFS='|' read -r kind files; do
    [ -n "$kind" ] || continue
    fresh
    for entry in $files; do
      dropped=${entry%%:*} fixture=${entry#*:}
      case $fixture in
        zero) : >"$here/$dropped" ;;
        huge) truncate -s 600M "$here/$dropped" ;;  # sparse: costs no disk
        *) cp "$fixtures/$fixture" "$here/$dropped" ;;
      esac
    done
    run "dropped files, $kind: $files" 0 ""
  done <<'EOF'
truncated|BMP_ICE:bmp_truncated MIDI_TITLE:mid_truncated MIDI_TOWER:mid_truncated
zero bytes|BMP_ICE:zero BMP_TITLE:zero MIDI_TITLE:zero MIDIL_TITLE:zero MIDI_TOWER:zero
absurd|BMP_MAGE1:bmp_huge_dimensions BMP_TITLE:bmp_offset_past_end BMP_FLOOR:huge MIDIL_TITLE:mid_track_huge MIDI_TITLE:huge MIDI_TOWER:mid_track_huge
EOF
fi

# No display to show the game on: SDL would fall back by itself to a driver that shows nothing,
# and the game would run unseen. Unless a run asks for such a driver by name, it ends at once.
# case | environment (SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY unset first) | status | message
if [ "$part" = display ]; then
  mkdir -m 700 "$work/run"  # a runtime folder with no Wayland compositor in it
  while IFS='|' read -r name environment status message; do
    [ -n "$name" ] || continue
    fresh
    display=(-u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" $environment)
    want=
    [ "$message" = none ] || want="$caption: $message"
    run "display: $name" "$status" "$want"
  done <<'EOF'
no display at all||1|ウィンドウを登録できません。
a display that is not there|DISPLAY=:4711|1|ウィンドウを登録できません。
asked for offscreen|SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0|0|none
asked for dummy|SDL_VIDEODRIVER=dummy|0|none
EOF
  display=(SDL_VIDEODRIVER=dummy)
fi

# The progress record through the real program, in places a player's machine may have. A set
# whose first floor one kick clears is played on the virtual clock (Return, the kick, F2 on
# floor 2), so reaching floor 2 saves. The program runs as the player: "nobody" when the suite
# runs as root (for whom file modes mean nothing), else the user running it; cases that need
# another user's files or a user id without a name need root and are skipped without it.
# One row a case: part (record_keys or record_files, two tests of a bearable length) | case |
# setup | path as typed | status | standard error | check, where HERE stands for the case's
# folder and "none" for nothing on standard error.
if [ "$part" = record_keys ] || [ "$part" = record_files ]; then
  # F2 again and again from well after the save: the first one that lands in play ends the run.
  { printf '%s\n' '1500 keydown 0x1C' '1550 keyup 0x1C' '6000 keydown 0xCD' '6050 keyup 0xCD'
    for t in $(seq 12000 1000 30000); do printf '%s keydown 0x3C\n%s keyup 0x3C\n' $t $((t + 100)); done
  } >"$work/kick.txt"
  chmod -R a+rX "$work"
  as_player=()
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups true ||
      { echo "FAIL: setpriv cannot run a program as nobody"; exit 1; }
    as_player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  floor2=3231337135  # the stored code of floor 2
  cant="vardelin: progress cannot be saved: HERE/data/vardelin/vardelin.ini"
  nameless=(setpriv --reuid=54321 --regid=54321 --clear-groups)  # a user id without a passwd entry

  # The setups get the case's folder ($here: data/vardelin/, sets/, home/) ready; status 2 skips.
  needs_root() { [ "$(id -u)" = 0 ] || return 2; }
  own() { [ "$(id -u)" != 0 ] || chown -R 65534:65534 "$@"; }  # the player's, not root's
  others_text=$'[alice]\r\nk.flr=0123456789\r\n'  # another user's record, in CR LF lines
  others() { printf '%s' "$others_text" >"$1"; }
  setup_plain() { :; }
  setup_nameless() {
    needs_root && chmod 0777 "$here/data/vardelin" && launch=(env -u LOGNAME -u USER "${nameless[@]}")
  }
  setup_nohome() {
    needs_root && launch=(env -u HOME -u XDG_DATA_HOME -u LOGNAME -u USER "${nameless[@]}")
  }
  setup_release() {
    mkdir "$here/Release" && mv "$here/vardelin" "$here/Release/" && program=./Release/vardelin &&
      : >"$here/vardelin.ini" && own "$here/vardelin.ini" && saved=$here/vardelin.ini
  }
  setup_locked() { mkdir -m 0555 "$here/locked" && launch+=(env XDG_DATA_HOME="$here/locked"); }
  setup_oversize() { head -c 2000000 /dev/zero | tr '\0' ';' >"$record" && own "$record"; }
  setup_readonly() { others "$record" && own "$record" && chmod 0444 "$record"; }
  setup_rootowned() { needs_root && others "$record" && chmod 0777 "$here/data/vardelin"; }
  setup_rofolder() { others "$record" && chmod 0666 "$record" && chmod 0555 "$here/data/vardelin"; }
  setup_link() {
    mkdir "$here/elsewhere" && others "$here/elsewhere/real.ini" && own "$here/elsewhere" &&
      ln -s ../../elsewhere/real.ini "$record"
  }
  setup_linkdev() { ln -s /dev/null "$record"; }
  setup_linkmissing() { ln -s ../gone.ini "$record"; }
  setup_stale() { echo '[x' >"$record.saving-AbC123" && own "$record.saving-AbC123"; }
  setup_umask() { mask=027; }

  # The checks, on the folder after the run.
  holds() { printf '%s' "$2" | cmp -s - "$1"; }
  ours() { printf '[%s]%s\nk.flr=%s%s\n' "$section" "$1" "$floor2" "$1"; }
  check_saved() { holds "$saved" "$(ours '')"$'\n'; }  # exactly the set's record, in LF lines
  check_portable() { check_saved && [ ! -e "$record" ]; }
  check_nothing() { [ ! -e "$record" ] && [ ! -e /.local/share/vardelin ]; }
  check_kept() {  # as before, byte for byte, with its mode and owner
    cmp -s "$here/before" "$record" && [ "$(stat -c %a.%u "$record")" = "$(cat "$here/before.stat")" ]
  }
  check_in_place() {
    holds "$record" "$others_text$(ours $'\r')"$'\n' &&
      [ "$(stat -c %i "$record")" = "$(cat "$here/before.inode")" ]
  }
  check_link_target() {
    [ "$(readlink "$record")" = ../../elsewhere/real.ini ] &&
      holds "$here/elsewhere/real.ini" "$others_text$(ours $'\r')"$'\n'
  }
  check_link_kept() {
    [ "$(readlink "$record")" = "$(cat "$here/before.link")" ] && [ ! -e "$here/data/gone.ini" ]
  }
  check_no_leftover() { check_saved && ! ls "$here/data/vardelin" | grep -q saving; }
  check_mode_640() { check_saved && [ "$(stat -c %a "$record")" = 640 ]; }

  while IFS='|' read -r group name setup typed status message check; do
    [ "$group" = "$part" ] || continue
    fresh
    record=$here/data/vardelin/vardelin.ini saved=$here/data/vardelin/vardelin.ini
    mkdir -p "$here/data/vardelin" "$here/sets" "$here/home"
    chmod 0777 "$here" "$here/data" "$here/home"
    own "$here/data/vardelin"
    typed=${typed//HERE/$here}
    cp "$fixtures/one_kick.flr" "$here/sets/${typed##*/}"
    launch=(env HOME="$here/home" "${as_player[@]}") program= mask= script=kick.txt
    skip=0
    "setup_$setup" || skip=$?
    if [ "$skip" = 2 ]; then echo "skip $name (needs root)"; continue; fi
    [ "$skip" = 0 ] || { echo "FAIL $name: its setup failed"; failures=$((failures + 1)); continue; }
    section=$("${launch[@]}" sh -c 'id -un 2>/dev/null; true')  # the number when there is no name
    if [ -f "$record" ]; then cp "$record" "$here/before"; stat -c %a.%u "$record" >"$here/before.stat"; fi
    if [ -e "$record" ]; then stat -c %i "$record" >"$here/before.inode"; fi
    if [ -L "$record" ]; then readlink "$record" >"$here/before.link"; fi
    want=${message//HERE/$here}
    [ "$want" != none ] || want=
    run "record: $name" "$status" "$want" "$typed"
  done <<ROWS
record_keys|key of sets/k.flr|plain|sets/k.flr|0|none|saved
record_keys|key of ./sets/k.flr|plain|./sets/k.flr|0|none|saved
record_keys|key of an absolute path|plain|HERE/sets/k.flr|0|none|saved
record_keys|a user id without a name|nameless|sets/k.flr|0|none|saved
record_keys|a portable record beside Release/|release|sets/k.flr|0|none|portable
record_keys|a set name with =|plain|sets/a=b.flr|0|$cant, the name "a=b.flr" cannot be a key|nothing
record_keys|a set name with a leading blank|plain|sets/ k.flr|0|$cant, the name " k.flr" cannot be a key|nothing
record_keys|a set name with a leading [|plain|sets/[k.flr|0|$cant, the name "[k.flr" cannot be a key|nothing
record_keys|no home and no login name|nohome|sets/k.flr|0|vardelin: progress cannot be saved: vardelin.ini, no home folder is known|nothing
record_files|an unwritable folder|locked|sets/k.flr|0|vardelin: progress cannot be saved: HERE/locked/vardelin/vardelin.ini, Permission denied|nothing
record_files|a record over 1 MiB|oversize|sets/k.flr|0|$cant, the file is larger than 1 MiB|kept
record_files|a read-only record|readonly|sets/k.flr|0|$cant, the file is read-only|kept
record_files|another user's record in the player's folder|rootowned|sets/k.flr|0|$cant, the file is read-only|kept
record_files|a writable record in a read-only folder|rofolder|sets/k.flr|0|none|in_place
record_files|a linked record|link|sets/k.flr|0|none|link_target
record_files|a link to a device|linkdev|sets/k.flr|0|$cant, it is not a regular file|link_kept
record_files|a link to nothing|linkmissing|sets/k.flr|0|$cant, it is a link to a missing file|link_kept
record_files|a temporary file left by a killed save|stale|sets/k.flr|0|none|no_leftover
record_files|a umask of 027|umask|sets/k.flr|0|none|mode_640
ROWS
fi

# Environments: case | set-up run in the case folder (- none; no "|" in it) | environment,
# VAR=value words | wrapper command (- none) | status | standard error, lines joined by "\n".
# "@" stands for the case folder. An open that stalls is made by strace, holding every open of
# that path 30 s: far longer than the start-up before the first song, so the music is off
# whatever the machine's speed; the run ends when strace lets the held thread go.
helper_runs() {  # helper_runs NAME COMMAND...: the helper program the cases need works here
  if ! "${@:2}" >/dev/null 2>&1; then
    echo "FAIL: $1 does not run here; the cases that need it cannot be tried"
    failures=$((failures + 1))
    return 1
  fi
}
if [ "$part" = environment ] && helper_runs strace strace -f -qq -o /dev/null true; then
  while IFS='|' read -r name setup environment wrap status message; do
    [ -n "$name" ] || continue
    fresh
    [ "$setup" = - ] || (cd "$here" && eval "$setup") </dev/null >/dev/null
    case_env=() wrapper=()
    for word in $environment; do case_env+=("${word//@/$here}"); done
    if [ "$wrap" != - ]; then for word in $wrap; do wrapper+=("${word//@/$here}"); done; fi
    message=${message//@/$here}
    script=songs.txt run "environment: $name" "$status" "$(printf '%b' "$message")"
  done <<'EOF'
the SoundFont is a pipe|mkfifo pipe.sf2|VARDELIN_SOUNDFONT=@/pipe.sf2|-|0|dx: music is off: the SoundFont @/pipe.sf2 (VARDELIN_SOUNDFONT) cannot be loaded (not a regular file)
the SoundFont is a folder|mkdir folder.sf2|VARDELIN_SOUNDFONT=@/folder.sf2|-|0|dx: music is off: the SoundFont @/folder.sf2 (VARDELIN_SOUNDFONT) cannot be loaded (not a regular file)
the SoundFont's open stalls|echo x >slow.sf2|VARDELIN_SOUNDFONT=@/slow.sf2 ASAN_OPTIONS=detect_leaks=0|strace -f -qq -o /dev/null --seccomp-bpf -e trace=openat -e inject=openat:delay_enter=30000000 -P @/slow.sf2|0|dx: music is off: the SoundFont @/slow.sf2 does not load within 2 seconds
the SoundFont is text|printf 'text %.0s' $(seq 1000) >text.sf2|VARDELIN_SOUNDFONT=@/text.sf2|-|0|dx: music is off: the SoundFont @/text.sf2 (VARDELIN_SOUNDFONT) cannot be loaded (not a SoundFont)
the SoundFont is damaged inside|{ printf 'RIFF\377\377\0\0sfbk'; printf 'junk%.0s' $(seq 1250); } >broken.sf2|VARDELIN_SOUNDFONT=@/broken.sf2|-|0|dx: music is off: the SoundFont @/broken.sf2 (VARDELIN_SOUNDFONT) cannot be loaded (damaged)
no audio device|-|SDL_AUDIODRIVER=no-such-driver|-|0|dx: music is off: no audio device (Audio target 'no-such-driver' not available)
no fonts at all|printf '<fontconfig><cachedir>%s/fc</cachedir></fontconfig>\n' "$PWD" >fonts.conf|FONTCONFIG_FILE=@/fonts.conf|-|0|dx: no font found for "ＭＳ ゴシック" (IPAGothic), nor any other face: text is not drawn
DX_WINDOWED that means nothing|-|DX_WINDOWED=maybe|-|0|dx: DX_WINDOWED="maybe" is ignored (use 1 or 0, yes or no, true or false)
DX_WINDOWED=no is full screen, silently|-|DX_WINDOWED=no|-|0|
DX_DESKTOP_BPP with letters after the depth|-|DX_DESKTOP_BPP=16abc|-|0|dx: DX_DESKTOP_BPP="16abc" is ignored (use 8, 15, 16, 24 or 32)
both settings wrong, the SoundFont missing|-|DX_WINDOWED=2 DX_DESKTOP_BPP=4 VARDELIN_SOUNDFONT=@/none.sf2|-|0|dx: DX_DESKTOP_BPP="4" is ignored (use 8, 15, 16, 24 or 32)\ndx: DX_WINDOWED="2" is ignored (use 1 or 0, yes or no, true or false)\ndx: music is off: the SoundFont @/none.sf2 (VARDELIN_SOUNDFONT) cannot be loaded (No such file or directory)
EOF
  case_env=() wrapper=()
fi

# Memory limits (not under the sanitizers, whose shadow memory needs far more address space).
# A million floors under 200 MB: the error box's default text and status 1. Under 100 to 170
# MB the program ends however memory allows, but never by a signal: status 0, the music off or
# not; or status 1 with "Application Error.", or with the display's own message when the
# SoundFont, loading beside the display's set-up, took the memory the display needed first.
if [ "$part" = memory ] && helper_runs prlimit prlimit --as=209715200 true; then
  fresh
  python3 - "$here/million.flr" <<'EOF'
import struct, sys
rows = [[1 if x in (0, 19) or y in (0, 13) else 0 for x in range(20)] for y in range(14)]
rows[6][10], rows[4][13], rows[5][5] = 255, 3, 2
floor = bytes(v for row in rows for v in row)
with open(sys.argv[1], 'wb') as f:
    f.write(b'Vardelin\r\n\x1a\x00' + b'\0' * 108 + struct.pack('<ii', 1, 1000000))
    for _ in range(100):
        f.write(floor * 10000)
EOF
  wrapper=(prlimit --as=209715200)
  run "a million floors under 200 MB" 1 "$caption: Application Error." million.flr
  rm -f "$here/million.flr"
  for megabytes in 100 110 120 130 140 150 160 170; do
    fresh
    wrapper=(prlimit --as=$((megabytes * 1048576)))
    set +e
    (cd "$here" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy DX_TESTSCRIPT="$work/songs.txt" XDG_DATA_HOME="$here/data" \
       timeout -k 10 "$case_limit" "${wrapper[@]}" ./vardelin >"$here/out.txt" 2>"$here/err.txt")
    status=$?
    set -e
    display="$caption: DirectDraw の初期化に失敗しました。"
    unknown=$(grep -v -e '^dx: music is off: ' -e "^$caption: Application Error\.\$" -e "^$display\$" \
                "$here/err.txt" || true)
    if { [ "$status" -eq 0 ] ||
         { [ "$status" -eq 1 ] && grep -q -e 'Application Error\.' -e "^$display\$" "$here/err.txt"; }; } &&
       [ -z "$unknown" ]; then
      echo "ok   under $megabytes MB: status $status"
    else
      echo "FAIL under $megabytes MB: status $status"
      sed 's/^/  stderr: /' "$here/err.txt"
      failures=$((failures + 1))
    fi
  done
  wrapper=()
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "bad inputs: all cases ok"
