# shellcheck shell=bash
# What the end-to-end scenarios share, sourced by suite.sh: a private X server at a chosen
# depth with a known background (and, on request, a compositing manager), one private Wine
# prefix, the two programs under test started in scratch working directories, input and
# screenshots through build/linux/xtest_driver, expectations through build/linux/e2e_check,
# one line per check, and the exit codes. Every wait has a deadline, so a hung program, Wine
# or X server fails its check instead of hanging the run.

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_BUILD=$E2E_ROOT/build/linux
# The Linux program under test; E2E_LINUX_PROGRAM picks another build of it (the sanitized one).
E2E_LINUX_PROGRAM=${E2E_LINUX_PROGRAM:-$E2E_BUILD/zorbatik}
E2E_RESOURCES=$E2E_ROOT/resources
export E2E_SIZE=1024x768
# The longest any one program may live; past it the run counts as hung and is killed.
E2E_PROGRAM_LIMIT=60
E2E_PASSED=0
E2E_FAILED=0
E2E_XFAILED=0
E2E_XFAILURES=()
E2E_XPASSED=0
E2E_XPASSES=()

# What the current checks run against, for their lines: depth, target and scenario.
E2E_DEPTH=
E2E_TARGET=
E2E_PROGRAM=
E2E_SCENARIO=
E2E_COMPOSITOR=0

# The launchers of the programs, the X server, the compositor and the sound recorder.
E2E_PIDS=()
E2E_XVFB_PID=
E2E_COMPOSITOR_PID=
E2E_RECORDER_PID=

e2e_note() { echo "e2e: $*"; }

# e2e_result STATUS TEXT [REASON]: the line of one check, counted: "ok" when STATUS is 0,
# "FAIL" otherwise.
e2e_result() {
    local where
    where=$(printf '%-2s %-7s %-13s' "$E2E_DEPTH" "$E2E_TARGET" "$E2E_SCENARIO")
    if [ "$1" = 0 ]; then
        E2E_PASSED=$((E2E_PASSED + 1))
        echo "ok    $where $2"
    else
        E2E_FAILED=$((E2E_FAILED + 1))
        echo "FAIL  $where $2${3:+ ($3)}"
    fi
    return "$1"
}

# e2e_expected OUTCOME KEY TEXT [REASON]: the line of a check marked with Wine's difference
# KEY. "xfail": an expected failure, counted apart from the passes and named in the summary.
# "xpass": the check passed as on Windows where the difference should have shown, so the mark
# no longer fits the check and is to be removed; it is not counted as a pass, and fails the
# run. Returns non-zero either way: the check did not pass as such.
e2e_expected() {
    local where
    where=$(printf '%-2s %-7s %-13s' "$E2E_DEPTH" "$E2E_TARGET" "$E2E_SCENARIO")
    if [ "$1" = xpass ]; then
        E2E_XPASSED=$((E2E_XPASSED + 1))
        E2E_XPASSES+=("$where $3 [$2]")
        echo "XPASS $where $3${4:+ ($4)} [an unexpected pass, the mark $2 no longer fits: remove it]"
        return 1
    fi
    E2E_XFAILED=$((E2E_XFAILED + 1))
    E2E_XFAILURES+=("$where $3 [$2: ${E2E_WINE_DIFFERENCES[$2]}]")
    echo "xfail $where $3${4:+ ($4)} [expected failure, $2: ${E2E_WINE_DIFFERENCES[$2]}]"
    return 1
}

# check_known KEY TEXT COMMAND...: a check that Wine may fail where Windows passes, for the
# difference KEY of E2E_WINE_DIFFERENCES. For the Windows target, and only once this run's
# probe has shown KEY on the current display, the check is marked. Where the difference has a
# bound (E2E_WINE_BOUNDS), COMMAND is told KEY as its last word and answers 0 when it holds as
# on Windows where the difference does not reach it, 3 when it holds only within the bound (an
# expected failure), 4 when it holds as on Windows where the difference should have shown (an
# unexpected pass), anything else when it fails beyond the bound. Without a bound, a failure is
# an expected failure and a pass an unexpected one. Elsewhere it is an ordinary check. Returns
# 0 only for a pass.
check_known() {
    local key=$1 text=$2 output status=0
    shift 2
    if [ "$E2E_PROGRAM" != windows ] || ! wine_difference_shown "$key"; then
        check "$text" "$@"
        return
    fi
    if [ -z "${E2E_WINE_BOUNDS[$key]:-}" ]; then
        output=$("$@" 2>&1) || status=$?
        e2e_expected "$([ "$status" = 0 ] && echo xpass || echo xfail)" "$key" "$text" "$(tail -n 1 <<<"$output")"
        return
    fi
    output=$("$@" "$key" 2>&1) || status=$?
    case $status in
    3) e2e_expected xfail "$key" "$text" "$(tail -n 1 <<<"$output")" ;;
    4) e2e_expected xpass "$key" "$text" "$(tail -n 1 <<<"$output")" ;;
    *) e2e_result "$status" "$text" "$(tail -n 1 <<<"$output")" ;;
    esac
}

# Whether this run's probe showed Wine's difference KEY on the current display.
wine_difference_shown() { [ -e "$E2E_DIR/wine_shown/$E2E_DEPTH.$1" ]; }

# check TEXT COMMAND...: runs COMMAND, and reports TEXT as passed when it succeeds; a failure
# carries the last line COMMAND printed. Returns COMMAND's status.
check() {
    local text=$1 output status=0
    shift
    output=$("$@" 2>&1) || status=$?
    e2e_result "$status" "$text" "$(tail -n 1 <<<"$output")"
}

# Fails at once, naming the Debian package, when a tool the run needs is missing.
e2e_require() {
    local tool=$1 package=$2
    command -v "$tool" >/dev/null ||
        { echo "e2e: $tool is missing (Debian package $package; scripts/test installs it)" >&2; exit 1; }
}

# e2e_wait SECONDS COMMAND...: true as soon as COMMAND succeeds, false once SECONDS have passed.
e2e_wait() {
    local deadline
    deadline=$(($(date +%s%N) / 1000000 + ${1%.*} * 1000))
    shift
    until "$@"; do
        [ "$(($(date +%s%N) / 1000000))" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

e2e_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# e2e_holds_for MS COMMAND...: COMMAND holds at every look, one about every 50 ms, for MS ms
# from now: how an absence is shown, after a positive sign, instead of by one look after a
# pause. A look that fails ends it, with COMMAND's last line and when it came.
e2e_holds_for() {
    local started output
    started=$(e2e_now_ms)
    local deadline=$((started + $1))
    shift
    while :; do
        output=$("$@" 2>&1) || { echo "$(tail -n 1 <<<"$output"), $(($(e2e_now_ms) - started)) ms in"; return 1; }
        [ "$(e2e_now_ms)" -lt "$deadline" ] || return 0
        sleep 0.05
    done
}

# xt COMMAND...: input and observation through XTest, XFixes and the screen (xtest_driver).
xt() { timeout 20 "$E2E_BUILD/xtest_driver" "$@"; }

# expect COMMAND...: a comparison of e2e_check.
expect() { timeout 20 "$E2E_BUILD/e2e_check" "$@"; }

# Ends a process this run started, and waits for it, by its id.
e2e_end_pid() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    timeout 10 tail --pid="$1" -f /dev/null 2>/dev/null || kill -KILL "$1" 2>/dev/null || true
}

# Ends what the run started, by process id: the programs (each through its timeout, which
# passes the signal on), the wine processes through their own prefix's server, the recorder,
# the compositor and the X server; and removes the scratch directory.
e2e_cleanup() {
    # A second interrupt must not cut the cleanup short and leave the servers behind.
    trap '' INT TERM
    e2e_end_programs
    e2e_stop_wine
    e2e_stop_display
    [ -n "${E2E_KEEP:-}" ] && echo "e2e: scratch directory kept: $E2E_DIR" || rm -rf "$E2E_DIR"
}

# Makes the scratch directory and arranges the cleanup for every way the run can end.
e2e_init() {
    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zorbatik-e2e.XXXXXX")
    mkdir -p "$E2E_DIR/home" "$E2E_DIR/artifacts" "$E2E_DIR/wine_shown"
    trap e2e_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

display_number_written() { [ -s "$E2E_DIR/display" ] && [ "$(tail -c 1 "$E2E_DIR/display")" = "" ]; }

# e2e_start_display DEPTH: Xvfb at DEPTH on a display number it picks as free, reachable only
# with the run's own cookie and kept as it is when its last client leaves (-noreset), so that
# the background laid on its root stays. With E2E_COMPOSITOR=1 a compositing manager runs.
e2e_start_display() {
    local cookie
    E2E_DEPTH=$1
    cookie=$(mcookie)
    export XAUTHORITY="$E2E_DIR/xauthority"
    # The server reads every cookie in the file; the client's entry needs the display number,
    # known only once the server has chosen it.
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
    rm -f "$E2E_DIR/display"
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 "${E2E_SIZE}x$1" \
        3>"$E2E_DIR/display" >"$E2E_DIR/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_wait 20 display_number_written || { echo "e2e: Xvfb did not start within 20 s" >&2; return 1; }
    DISPLAY=":$(cat "$E2E_DIR/display")"
    export DISPLAY
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
    xt background grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/background.ppm" >/dev/null ||
        { echo "e2e: cannot reach Xvfb on $DISPLAY" >&2; return 1; }
    if [ "$E2E_COMPOSITOR" = 1 ]; then
        xcompmgr >"$E2E_DIR/xcompmgr.log" 2>&1 &
        E2E_COMPOSITOR_PID=$!
        e2e_wait 10 compositing_manager_present || { echo "e2e: xcompmgr did not start" >&2; return 1; }
    fi
}

# A compositing manager owns the selection _NET_WM_CM_S0.
compositing_manager_present() { xt cm-owner >/dev/null; }

e2e_stop_display() {
    e2e_end_pid "$E2E_COMPOSITOR_PID"
    E2E_COMPOSITOR_PID=
    e2e_end_pid "$E2E_XVFB_PID"
    E2E_XVFB_PID=
}

# Makes the run's one 32-bit Wine prefix without any prompt: no Mono or Gecko installers, no
# menu entries, no debug output.
e2e_start_wine() {
    export WINEPREFIX="$E2E_DIR/wineprefix" WINEARCH=win32 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    local started=$SECONDS
    HOME=$E2E_DIR/home timeout -k 10 300 wineboot -i >"$E2E_DIR/wineboot.log" 2>&1 ||
        { echo "e2e: wineboot could not make the Wine prefix (within 300 s)" >&2; return 1; }
    e2e_note "Wine prefix ready in $((SECONDS - started)) s"
}

# e2e_wine_version VERSION: the Windows version the prefix reports (win10, win7, ...).
e2e_wine_version() {
    (cd "$E2E_DIR" && HOME=$E2E_DIR/home timeout -k 5 60 winecfg -v "$1" >>"$E2E_DIR/wineboot.log" 2>&1)
}

# e2e_wine_dpi DPI: the prefix's logical pixels per inch (96 is Wine's own).
e2e_wine_dpi() {
    (cd "$E2E_DIR" && HOME=$E2E_DIR/home timeout -k 5 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
        /t REG_DWORD /d "$1" /f >>"$E2E_DIR/wineboot.log" 2>&1)
}

# Ends the prefix's server and every Wine process with it; the next program starts a new one,
# on the display of its time.
e2e_stop_wine() {
    [ -d "${WINEPREFIX:-/nonexistent}" ] || return 0
    timeout -k 5 20 wineserver -k >/dev/null 2>&1 || true
    timeout -k 5 20 wineserver -w >/dev/null 2>&1 || true
}

# The sound device of the programs: ALSA's default device writes, through its file plugin,
# into a pipe that the recorder drains at a sound card's pace into sound.raw, as 16-bit mono
# at 44100 Hz. The configuration lives in the programs' private $HOME.
e2e_start_recorder() {
    e2e_stop_recorder
    rm -f "$E2E_DIR/sound.pipe" "$E2E_DIR/sound.raw"
    mkfifo "$E2E_DIR/sound.pipe"
    cat >"$E2E_DIR/home/.asoundrc" <<EOF
pcm.!default {
    type plug
    slave { pcm "e2e_recorder"; format S16_LE; rate 44100; channels 1 }
}
pcm.e2e_recorder {
    type file
    slave.pcm "null"
    file "$E2E_DIR/sound.pipe"
    format "raw"
}
EOF
    "$E2E_BUILD/e2e_check" record "$E2E_DIR/sound.pipe" "$E2E_DIR/sound.raw" "$E2E_PROGRAM_LIMIT" &
    E2E_RECORDER_PID=$!
}

e2e_stop_recorder() {
    e2e_end_pid "$E2E_RECORDER_PID"
    E2E_RECORDER_PID=
    rm -f "$E2E_DIR/home/.asoundrc"
}

# e2e_launch NAME COMMAND...: starts COMMAND in the background in $E2E_WORK, its output in
# NAME.log, the pid of its timeout in NAME.pid, its exit code in NAME.rc once it ends.
e2e_launch() {
    local name=$1
    shift
    rm -f "$E2E_DIR/$name.rc" "$E2E_DIR/$name.pid"
    (
        cd "$E2E_WORK" || exit
        HOME=$E2E_DIR/home timeout -k 5 "$E2E_PROGRAM_LIMIT" "$@" >"$E2E_DIR/$name.log" 2>&1 &
        echo $! >"$E2E_DIR/$name.pid"
        status=0
        wait $! || status=$?
        echo "$status" >"$E2E_DIR/$name.rc"
    ) </dev/null >/dev/null 2>&1 &
    E2E_PIDS+=($!)
}

# e2e_start NAME: starts the target's program (linux or windows) as NAME; E2E_PROGRAM names
# the program of the target (linux-composited runs linux, windows-7 runs windows).
e2e_start() {
    case $E2E_PROGRAM in
    linux) e2e_launch "$1" "$E2E_LINUX_PROGRAM" ;;
    windows) e2e_launch "$1" wine "$E2E_EXE" ;;
    esac
}

e2e_ended() { [ -s "$E2E_DIR/$1.rc" ]; }

# e2e_exit_code NAME SECONDS: prints the exit code of NAME once it ends; false if it runs on.
e2e_exit_code() {
    e2e_wait "$2" e2e_ended "$1" || { echo "still running after $2 s"; return 1; }
    cat "$E2E_DIR/$1.rc"
}

# Ends the programs still running, through their timeouts, and waits for their launchers.
e2e_end_programs() {
    local pid_file pid
    for pid_file in "$E2E_DIR"/*.pid; do
        [ -e "$pid_file" ] || continue
        e2e_ended "$(basename "$pid_file" .pid)" || kill "$(cat "$pid_file")" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        timeout 10 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    done
    E2E_PIDS=()
    rm -f "$E2E_DIR"/*.pid
}

# e2e_find_window TITLE SECONDS: prints the id of the mapped window titled exactly TITLE.
e2e_find_window() {
    local window
    window=$(timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || return 1
    [ -n "$window" ] && [ "$(timeout 10 xdotool getwindowname "$window")" = "$1" ] && echo "$window"
}

window_gone() { ! timeout 5 xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# e2e_window_area WINDOW: prints "X Y WIDTH HEIGHT" of WINDOW on the screen.
e2e_window_area() {
    timeout 10 xwininfo -id "$1" |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
             END {print x, y, w, h}'
}

# e2e_window_covers_display WINDOW: true when WINDOW lies exactly over the whole screen.
e2e_window_covers_display() {
    local area
    area=$(e2e_window_area "$1")
    [ "$area" = "0 0 ${E2E_SIZE/x/ }" ] || { echo "the window lies at $area"; return 1; }
}

# e2e_open NAME: starts the program as NAME and waits for its window, kept in E2E_WINDOW;
# prints why when there is none. What the screen shows once the window is up goes to
# shown.ppm: every scenario sprays onto what the window shows.
e2e_open() {
    e2e_start "$1"
    E2E_WINDOW=$(e2e_find_window Zorbatik 30) || { echo "no window \"Zorbatik\" within 30 s"; return 1; }
    # The window takes the keyboard once it is shown; give the pointer an event over it.
    xt wait 200 grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/shown.ppm" move 1 1 wait 150 >/dev/null
}

# e2e_artifact NAME: the path of one of the scenario's results that both targets must share.
e2e_artifact() { echo "$E2E_DIR/artifacts/$E2E_DEPTH/$E2E_TARGET/$E2E_SCENARIO.$1"; }

# e2e_keep NAME VALUE: records a result the two targets must share.
e2e_keep() { echo "$2" >"$(e2e_artifact "$1")"; }
