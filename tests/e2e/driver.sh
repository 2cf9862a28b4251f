# shellcheck shell=bash
# What the end-to-end scenarios share, sourced by each of them: a private X server, a private
# Wine prefix, starting the program under test in a scratch working directory, finding its
# window, typing at it through XTest, and collecting its exit code. Every wait has a deadline,
# so a hung program, Wine or X server fails the run instead of hanging it.

E2E_NAME=$(basename "$0" .sh)
E2E_SCREEN=1024x768x24
# The longest any one program may live; past it the run counts as hung and is killed.
E2E_PROGRAM_LIMIT=120

# The launchers of the programs, and the X server.
E2E_PIDS=()
E2E_XVFB_PID=

e2e_pass() { echo "$E2E_NAME: ok   $*"; }

# Reports the failed check with the logs that explain it, and ends the run.
e2e_fail() {
    echo "$E2E_NAME: FAIL $*" >&2
    local log
    for log in "$E2E_DIR"/*.log; do
        [ -s "$log" ] || continue
        echo "---- last lines of $(basename "$log")" >&2
        tail -n 15 "$log" >&2
    done
    exit 1
}

# Fails at once, naming the Debian package, when a tool the run needs is missing.
e2e_require() {
    local tool=$1 package=$2
    command -v "$tool" >/dev/null ||
        { echo "$E2E_NAME: FAIL $tool is missing (Debian package $package; scripts/test installs it)" >&2; exit 1; }
}

# e2e_wait SECONDS COMMAND...: true as soon as COMMAND succeeds, false once SECONDS have passed.
e2e_wait() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Ends what the run started, by process id: the programs (each through its timeout, which
# passes the signal on), the wine processes through their own prefix's server, then the X
# server; and removes the scratch directory.
e2e_cleanup() {
    local pid_file pid
    # A second interrupt must not cut the cleanup short and leave the servers behind.
    trap '' INT TERM
    for pid_file in "$E2E_DIR"/*.pid; do
        if [ -e "$pid_file" ] && ! [ -s "${pid_file%.pid}.rc" ]; then
            kill "$(cat "$pid_file")" 2>/dev/null || true
        fi
    done
    if [ -d "$E2E_DIR/wineprefix" ]; then
        WINEPREFIX="$E2E_DIR/wineprefix" timeout -k 5 20 wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX="$E2E_DIR/wineprefix" timeout -k 5 20 wineserver -w >/dev/null 2>&1 || true
    fi
    for pid in "${E2E_PIDS[@]}"; do
        timeout 10 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    done
    if [ -n "$E2E_XVFB_PID" ]; then
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        timeout 10 tail --pid="$E2E_XVFB_PID" -f /dev/null 2>/dev/null || kill -KILL "$E2E_XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$E2E_DIR"
}

# Makes the scratch directory (the program's working directory is work/ in it) and arranges
# the cleanup for every way the run can end.
e2e_init() {
    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zorbatik-e2e.XXXXXX")
    mkdir "$E2E_DIR/work"
    trap e2e_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

display_number_written() { [ -s "$E2E_DIR/display" ] && [ "$(tail -c 1 "$E2E_DIR/display")" = "" ]; }

# Starts Xvfb on a display number it picks as free, reachable only with the run's own cookie,
# and points DISPLAY and XAUTHORITY at it.
e2e_start_display() {
    local cookie
    cookie=$(mcookie)
    export XAUTHORITY="$E2E_DIR/xauthority"
    # The server reads every cookie in the file; the client's entry needs the display number,
    # known only once the server has chosen it.
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 "$E2E_SCREEN" \
        3>"$E2E_DIR/display" >"$E2E_DIR/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_wait 20 display_number_written || e2e_fail "Xvfb did not start within 20 s"
    DISPLAY=":$(cat "$E2E_DIR/display")"
    export DISPLAY
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
    timeout 10 xdotool getdisplaygeometry >/dev/null || e2e_fail "cannot connect to Xvfb on $DISPLAY"
}

# Makes a fresh 32-bit Wine prefix without any prompt: no Mono or Gecko installers, no menu
# entries, no debug output.
e2e_start_wine() {
    export WINEPREFIX="$E2E_DIR/wineprefix" WINEARCH=win32 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    local started=$SECONDS
    timeout -k 10 300 wineboot -i >"$E2E_DIR/wineboot.log" 2>&1 ||
        e2e_fail "wineboot could not make the Wine prefix (within 300 s)"
    echo "$E2E_NAME: Wine prefix ready in $((SECONDS - started)) s"
}

# e2e_launch NAME COMMAND...: starts COMMAND in the background in work/, its output in
# NAME.log, the pid of its timeout in NAME.pid, its exit code in NAME.rc once it ends.
e2e_launch() {
    local name=$1
    shift
    (
        cd "$E2E_DIR/work" || exit
        timeout -k 5 "$E2E_PROGRAM_LIMIT" "$@" >"$E2E_DIR/$name.log" 2>&1 &
        echo $! >"$E2E_DIR/$name.pid"
        status=0
        wait $! || status=$?
        echo "$status" >"$E2E_DIR/$name.rc"
    ) &
    E2E_PIDS+=($!)
}

e2e_ended() { [ -s "$E2E_DIR/$1.rc" ]; }

# e2e_exit_code NAME SECONDS: prints the exit code of NAME once it ends; false if it runs on.
e2e_exit_code() {
    e2e_wait "$2" e2e_ended "$1" || return 1
    cat "$E2E_DIR/$1.rc"
}

# e2e_find_window TITLE SECONDS: prints the id of the mapped window titled exactly TITLE.
e2e_find_window() {
    local window
    window=$(timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || return 1
    [ -n "$window" ] && [ "$(timeout 10 xdotool getwindowname "$window")" = "$1" ] && echo "$window"
}

# e2e_window_covers_display WINDOW: true when WINDOW lies exactly over the whole screen.
e2e_window_covers_display() {
    local width height geometry
    read -r width height < <(timeout 10 xdotool getdisplaygeometry) || return 1
    geometry=$(timeout 10 xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ') ||
        return 1
    [ "$geometry" = "X=0 Y=0 WIDTH=$width HEIGHT=$height " ]
}

# e2e_press WINDOW KEY: gives WINDOW the keyboard focus and presses and releases KEY through
# XTest, as a real keyboard would.
e2e_press() {
    timeout 10 xdotool windowfocus --sync "$1" && timeout 10 xdotool key "$2"
}
