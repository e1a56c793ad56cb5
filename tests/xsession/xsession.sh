# What the tests on a real X server share (sourced by their scripts): the programs they need,
# checked before anything starts; an X server of their own (Xvfb picks a free display); a window
# manager that is known to run; the window of a process, waited for. Each helper that is missing
# or exits fails the test at once with one line that names it. On exit the program under test
# (the script's $pid, when set and still running) and the helpers are ended and the test's
# folder $xs_dir removed (kept, and named, when KEEP_X_TEST_FILES is set).

xs_dir=$(mktemp -d)
xs_xserver_pid=
xs_wm_pid=
pid=
trap xs_stop EXIT

xs_fail() { echo "FAIL: $*" >&2; exit 1; }

xs_package_of() {
  case $1 in
    Xvfb) echo xvfb ;;
    xwininfo | xprop) echo x11-utils ;;
    import | convert) echo imagemagick ;;
    *) echo "$1" ;;
  esac
}

# xs_require PROGRAM...: each is on the PATH, or the test fails naming its Debian package.
xs_require() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null ||
      xs_fail "$program is not installed (Debian package $(xs_package_of "$program"), listed in deps/debian-packages.txt)"
  done
}

# xs_require_built PATH...: a helper program of the build is there and runs.
xs_require_built() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || xs_fail "the test helper $program was not built"
  done
}

# The first line of a helper's log that tells why it stopped: an error line if there is one.
xs_why() {  # LOG
  local line
  line=$(grep -m 1 -E 'Fatal|error|Error|couldn|cannot|Cannot' "$1" 2>/dev/null || true)
  [ -n "$line" ] || line=$(grep -v '^[[:space:]]*$' "$1" 2>/dev/null | tail -n 1 || true)
  echo "${line:-it printed nothing}"
}

# xs_start_xserver SCREEN (for example 1024x768x24): an Xvfb of the test's own; sets DISPLAY.
# It does not reset when its last client leaves: a reset refuses the clients that connect while
# it runs (a window manager or the program just starting, as a short query ends).
xs_start_xserver() {
  xs_require Xvfb
  : >"$xs_dir/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$xs_dir/display" 2>"$xs_dir/xserver.log" &
  xs_xserver_pid=$!
  local until=$((SECONDS + 60))
  until grep -qE '^[0-9]+$' "$xs_dir/display"; do
    kill -0 "$xs_xserver_pid" 2>/dev/null ||
      xs_fail "the X server (Xvfb) exited at its start: $(xs_why "$xs_dir/xserver.log")"
    [ $SECONDS -le $until ] || xs_fail "the X server (Xvfb) gave no display within 60 s"
    sleep 0.05
  done
  export DISPLAY=":$(cat "$xs_dir/display")"
}

xs_stop_xserver() {
  if [ -n "$xs_xserver_pid" ]; then
    kill "$xs_xserver_pid" 2>/dev/null || true
    wait "$xs_xserver_pid" 2>/dev/null || true
  fi
  xs_xserver_pid=
}

# A window manager, for what a desktop does with a window (full screen, frames, focus). The
# font given is built into every X server: evilwm's own default needs font packages that a
# minimal system lacks, and without a font evilwm exits at once.
xs_start_window_manager() {
  xs_require evilwm xprop
  evilwm -fn fixed >"$xs_dir/wm.log" 2>&1 &
  xs_wm_pid=$!
  local until=$((SECONDS + 60))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$xs_wm_pid" 2>/dev/null; then
      xs_wm_pid=
      xs_check_helpers
      xs_fail "the window manager (evilwm) exited at its start: $(xs_why "$xs_dir/wm.log")"
    fi
    [ $SECONDS -le $until ] || xs_fail "the window manager (evilwm) did not take the screen within 60 s"
    sleep 0.05
  done
}

# Fails when the X server or the window manager has gone since it started.
xs_check_helpers() {
  if [ -n "$xs_xserver_pid" ] && ! kill -0 "$xs_xserver_pid" 2>/dev/null; then
    xs_fail "the X server (Xvfb) has exited: $(xs_why "$xs_dir/xserver.log")"
  fi
  if [ -n "$xs_wm_pid" ] && ! kill -0 "$xs_wm_pid" 2>/dev/null; then
    xs_fail "the window manager (evilwm) has exited: $(xs_why "$xs_dir/wm.log")"
  fi
}

# The X server's top windows with their names, for a failure's report.
xs_windows() { xwininfo -root -tree 2>&1 | grep -E '^ +0x' | head -n 20; }

# xs_wait_window PID TITLE: prints the id of the process's viewable window whose title starts
# with TITLE, waiting for it (a busy machine may take many seconds). Should xdotool's search find
# nothing, the X server's window tree is read as well.
xs_wait_window() {
  local pid=$1 title=$2 id until=$((SECONDS + 90))
  while [ $SECONDS -le $until ]; do
    id=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$title" 2>/dev/null | head -n 1 || true)
    if [ -z "$id" ]; then
      id=$(xs_windows | awk -v title="\"$title" '{ line = $0; sub(/^ *0x[0-9a-f]+ /, "", line) }
                                                  index(line, title) == 1 { print $1; exit }')
      [ -n "$id" ] && ! xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && id=
    fi
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    xs_check_helpers
    sleep 0.1
  done
  return 1
}

# xs_wait_line LOG PATTERN [AFTER]: waits for a line of the log, past its first AFTER lines,
# that matches the extended regular expression PATTERN as a whole, and prints it; false once
# $pid has ended without printing it, or after 90 s (a busy machine may take many seconds).
xs_wait_line() {
  local log=$1 pattern=$2 after=${3:-0} line until=$((SECONDS + 90)) ended
  while :; do
    ended=
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && ended=1
    line=$(tail -n "+$((after + 1))" "$log" 2>/dev/null | grep -m 1 -xE -- "$pattern" || true)
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    [ -z "$ended" ] && [ $SECONDS -le $until ] || return 1
    xs_check_helpers
    sleep 0.05
  done
}

# xs_lines LOG: how many lines the log holds (0 when it does not exist yet).
xs_lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }

# xs_wait_exit PID SECONDS: waits for the process to end; false if it is still running then.
xs_wait_exit() {
  local until=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ $SECONDS -le $until ] || return 1
    sleep 0.1
  done
}

xs_stop() {
  # Only the test's own shell cleans up: a subshell that inherits the trap must not end the
  # helpers or remove the folder under the running test.
  [ "$BASHPID" = "$$" ] || return 0
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    xs_wait_exit "$pid" 10 || kill -9 "$pid" 2>/dev/null || true
  fi
  if [ -n "$xs_wm_pid" ]; then
    kill "$xs_wm_pid" 2>/dev/null || true
    wait "$xs_wm_pid" 2>/dev/null || true
  fi
  xs_wm_pid=
  xs_stop_xserver
  if [ -n "${KEEP_X_TEST_FILES:-}" ]; then echo "the test's files are kept in $xs_dir"; else rm -rf "$xs_dir"; fi
}
