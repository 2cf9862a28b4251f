#!/usr/bin/env bash
# The Linux program's command line: --help and --version answer on the terminal and exit 0,
# anything else is refused with 2, and none of them opens the display or touches the settings
# file (shown by strace: the traced run's own start, then no socket and no settings file, and
# the working directory as it was). ctest runs it on the build; tests/e2e/package.sh on the
# installed program. One line a check, then "N passed, N failed".
#
# Usage: tests/e2e/command_line.sh PROGRAM VERSION
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/driver.sh"

[ $# -eq 2 ] || { echo "usage: $0 PROGRAM VERSION" >&2; exit 2; }
program=$(realpath "$1")
version=$2
[ -x "$program" ] || { echo "e2e: $program is not built" >&2; exit 1; }
e2e_require strace strace

E2E_DEPTH=-
E2E_TARGET=linux
E2E_SCENARIO=command-line
e2e_init
work=$E2E_DIR/work
mkdir -p "$work"
# A settings file the program would read at start, and must leave alone here.
printf 'not read\n' >"$work/settings.dat"

# The display named to the program: over TCP, where no X server of this machine listens (the
# tests' own servers refuse TCP), so that no run could reach a real display.
display=127.0.0.1:59

# run ARGUMENT...: the program in the working directory, with that display named; its exit
# code in run.rc, its output in run.out and run.err. Then once more under strace, into trace
# (LeakSanitizer, in a sanitized build, cannot run under a tracer).
run() {
    local status=0
    (cd "$work" && DISPLAY=$display exec "$program" "$@") >"$E2E_DIR/run.out" 2>"$E2E_DIR/run.err" || status=$?
    echo "$status" >"$E2E_DIR/run.rc"
    (cd "$work" && DISPLAY=$display ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        exec strace -f -qq -o "$E2E_DIR/trace" -e trace=%file,%network,execve "$program" "$@") >/dev/null 2>&1 || true
}

exited_with() { [ "$(cat "$E2E_DIR/run.rc")" = "$1" ] || { echo "exit code $(cat "$E2E_DIR/run.rc")"; return 1; }; }

# holds NAME PATTERN: run.NAME matches the extended PATTERN, or is empty where PATTERN is "".
holds() {
    if [ -z "$2" ]; then
        [ ! -s "$E2E_DIR/run.$1" ] || { echo "std$1: $(head -n 1 "$E2E_DIR/run.$1")"; return 1; }
    else
        grep -Eq -- "$2" "$E2E_DIR/run.$1" || { echo "std$1: $(head -n 1 "$E2E_DIR/run.$1")"; return 1; }
    fi
}

folder_state() { (cd "$work" && find . -printf '%p %s %T@\n' | sort && cat settings.dat); }

# The trace shows the program's start, then no socket (the X server is reached through one)
# and no settings file; and the working directory is as it was.
untouched() {
    grep -q "execve(\"$program\"" "$E2E_DIR/trace" || { echo "the trace does not show the program's start"; return 1; }
    ! grep -E 'socket\(|connect\(' "$E2E_DIR/trace" || return 1
    ! grep -v '^[0-9]* *execve(' "$E2E_DIR/trace" | grep 'settings\.dat' || return 1
    [ "$(folder_state)" = "$before" ] || { echo "the working directory changed"; return 1; }
}

before=$(folder_state)

# answers TEXT CODE STDOUT STDERR ARGUMENT...: the program run with ARGUMENTs exits with CODE,
# its output and errors as holds() takes them, without touching the display or the settings.
answers() {
    local text=$1 code=$2 out=$3 err=$4
    shift 4
    run "$@"
    check "$text: exits with $code" exited_with "$code"
    check "$text: prints what it should" holds out "$out"
    check "$text: says what it should on stderr" holds err "$err"
    check "$text: neither the display nor the settings file is touched" untouched
}

# The checks run on past a failure, as the suite's scenarios do.
command_line_checks() {
    local usage='^Usage: zorbatik \[--help \| --version\]$' status
    answers "--help" 0 "$usage" '' --help
    check "--help lists the keys, Escape among them" grep -Eq '^  Escape +quits$' "$E2E_DIR/run.out"
    check "--help names the version" grep -q "^Zorbatik $version, " "$E2E_DIR/run.out"
    answers "-h" 0 "$usage" '' -h
    answers "--version" 0 "^zorbatik ${version//./\\.}\$" '' --version
    check "--version prints that one line" test "$(wc -l <"$E2E_DIR/run.out")" = 1
    answers "--version --help" 0 "$usage" '' --version --help
    answers "an unknown option" 2 '' "^zorbatik: unknown option '--versoin'$" --versoin
    check "an unknown option points to --help" grep -q "^Try 'zorbatik --help'.$" "$E2E_DIR/run.err"
    answers "an unknown option after --help" 2 '' "unknown option '-x'" --help -x
    answers "an argument" 2 '' "^zorbatik: unexpected argument 'settings.dat'$" settings.dat

    # An answer that cannot be written is an error, not a success.
    status=0
    (cd "$work" && "$program" --help >/dev/full 2>"$E2E_DIR/full.err") || status=$?
    check "--help into a full disk exits with 1" test "$status" = 1
    check "--help into a full disk says so" grep -q "^zorbatik: cannot write to the standard output" "$E2E_DIR/full.err"

    # Without arguments it is the program, which goes for the display straight away.
    run
    check "without arguments it goes for the display named" grep -q 'connect(.*htons(6059)' "$E2E_DIR/trace"
    check "without arguments it says that display cannot be opened, and why" holds err "cannot open the X display: no X server answers at DISPLAY \"$display\""
}
command_line_checks || true

echo "$E2E_PASSED passed, $E2E_FAILED failed"
[ "$E2E_FAILED" = 0 ]
