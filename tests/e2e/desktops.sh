#!/usr/bin/env bash
# The Linux build under the window managers and compositors that desktops run, each started
# here from its Debian package on a private Xvfb: the X11 managers on it, and the Wayland
# sessions (weston, GNOME's mutter, KDE's kwin_wayland, sway) nested in it, with the program on
# their XWayland and the screenshots taken of the Xvfb, their output. Spraying, the color
# dialog (centred and above the paint, a basic color clicked and accepted, set with the
# keyboard alone, dragged by its frame, closed by the frame's button, iconified, cancelled,
# accepted by Return, drawn in the core font where no other is) with a stamp where it lay after
# every close, a second copy refused, Escape, the compositor killed mid-run; in each Wayland
# session an xterm focused before the start, keys from the first moment and the desktop showing
# through; and on a bare server the keyboard held by another client (the way out shown and
# clicked), another window closing, the screen changing its size and monitors, a compositor
# arriving, and the server going away. A manager that cannot start is named on stderr with the
# reason and fails its check.
# One line a check, then "N passed, N failed"; the exit code is 1 when any failed.
#
# Usage: tests/e2e/desktops.sh [--managers "bare openbox xfwm4 picom xcompmgr kwin mutter weston
#                                            mutter-wayland kwin-wayland sway"]
#                               [--scenarios "dialog_mouse randr ..."]
# E2E_KEEP=1 keeps the scratch directory (screenshots, logs) for a look.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/driver.sh"

managers="bare openbox xfwm4 picom xcompmgr kwin mutter weston mutter-wayland kwin-wayland sway"
only=
while [ $# -gt 0 ]; do
    case $1 in
    --managers) managers=$2; shift ;;
    --scenarios) only=$2; shift ;;
    *) echo "usage: $0 [--managers LIST] [--scenarios LIST]" >&2; exit 2 ;;
    esac
    shift
done

for tool in "$E2E_LINUX_PROGRAM" "$E2E_BUILD/xtest_driver" "$E2E_BUILD/e2e_check"; do
    [ -x "$tool" ] || { echo "e2e: $tool is not built (cmake --build --preset linux)" >&2; exit 1; }
done
e2e_require Xvfb xvfb
e2e_require xauth xauth
e2e_require xdotool xdotool
e2e_require xwininfo x11-utils
e2e_require xrandr x11-xserver-utils

E2E_PROGRAM=linux
E2E_DEPTH=24
e2e_init
started=$SECONDS

# What runs for the current manager: its processes, its session bus, the display the program
# and its windows live on (weston's XWayland, or the Xvfb itself), and where input and
# screenshots go (always the Xvfb: under weston that is what its window shows).
MANAGER_PIDS=()
BUS_PID=
PROGRAM_DISPLAY=
INPUT_DISPLAY=

e2e_note_manager() { echo "e2e: $E2E_TARGET: $*" >&2; }

manager_alive() {
    local pid
    for pid in "${MANAGER_PIDS[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
}

window_manager_present() { DISPLAY=$PROGRAM_DISPLAY xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
compositor_present() { DISPLAY=$PROGRAM_DISPLAY xt cm-owner >/dev/null 2>&1; }

# run_manager NAME COMMAND...: starts COMMAND in the background with its log, as a manager.
run_manager() {
    local name=$1
    shift
    "$@" >"$E2E_DIR/$name.log" 2>&1 &
    MANAGER_PIDS+=($!)
}

start_bus() {
    local address
    address=$(dbus-launch --sh-syntax) || { e2e_note_manager "dbus-launch cannot start a session bus"; return 1; }
    eval "$address"
    BUS_PID=$DBUS_SESSION_BUS_PID
    export DBUS_SESSION_BUS_ADDRESS
}

# ready_within SECONDS TEST NAME: true once TEST holds and the manager still runs; else tells
# on stderr why, with the end of its log. A manager that ends is not waited for.
ready_within() {
    e2e_wait "$1" ready_or_ended "$2" || true
    if "$2" && manager_alive; then return 0; fi
    if manager_alive; then
        e2e_note_manager "$3 did not start within $1 s; its log ends:"
    else
        e2e_note_manager "$3 ended before it was ready; its log ends:"
    fi
    tail -n 5 "$E2E_DIR/$3.log" 2>/dev/null | sed 's/^/    /' >&2
    return 1
}
ready_or_ended() { "$1" || ! manager_alive; }

xwayland_display_known() { grep -q 'xserver listening on display' "$E2E_DIR/weston.log" 2>/dev/null; }
xwayland_answers() { DISPLAY=$PROGRAM_DISPLAY timeout 10 xdpyinfo >/dev/null 2>&1; }

# Weston's X11 backend in a window of the Xvfb, its XWayland for the program. Weston picks
# the X display number itself, counting up from :0; its log names it.
start_weston() {
    export XDG_RUNTIME_DIR=$E2E_DIR/runtime
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # No panel (its clock would change the screenshots) and no fades (a closed window would
    # linger on them).
    printf '[shell]\npanel-position=none\nstartup-animation=none\nclose-animation=none\nfocus-animation=none\n' \
        >"$E2E_DIR/weston.ini"
    run_manager weston weston --config="$E2E_DIR/weston.ini" --backend=x11-backend.so --use-pixman --xwayland \
        --width=1024 --height=768 --socket=zorbatik-e2e --idle-time=0 --log="$E2E_DIR/weston.log"
    e2e_wait 20 xwayland_display_known || return 1
    PROGRAM_DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$E2E_DIR/weston.log" | tail -n 1)
    # The first client starts Xwayland; the pointer enters weston's window from outside, as its
    # backend moves the pointer from where it last entered.
    e2e_wait 30 xwayland_answers || return 1
    DISPLAY=$INPUT_DISPLAY xt move 1200 850 wait 100 move 512 384 wait 200 >/dev/null
}

# The Wayland sessions: each compositor nested in the Xvfb, whose screen is its output, with
# the program on its XWayland. Those started with a session script learn the XWayland display
# from the environment it writes.
SESSION_FILE=

session_env_written() { grep -q '^DISPLAY=:' "$SESSION_FILE" 2>/dev/null; }

# program_display_from_session NAME: PROGRAM_DISPLAY from NAME's session, once it answers.
program_display_from_session() {
    ready_within 30 session_env_written "$1" || return 1
    PROGRAM_DISPLAY=$(sed -n 's/^DISPLAY=//p' "$SESSION_FILE" | tail -n 1)
    ready_within 30 xwayland_answers "$1"
}

session_runtime() {
    export XDG_RUNTIME_DIR=$E2E_DIR/runtime
    rm -rf "$XDG_RUNTIME_DIR"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

mutter_names_xwayland() { grep -q 'Using public X11 display' "$E2E_DIR/mutter-wayland.log" 2>/dev/null; }

# GNOME's compositor, nested: its output a window of the Xvfb at the Xvfb's size; its log names
# the XWayland display, whose cookie it keeps in the runtime directory.
start_mutter_wayland() {
    local cookie
    session_runtime
    start_bus || return 1
    MUTTER_DEBUG_DUMMY_MODE_SPECS=$E2E_SIZE LIBGL_ALWAYS_SOFTWARE=1 run_manager mutter-wayland \
        mutter --wayland --nested --wayland-display=zorbatik-e2e --sm-disable
    ready_within 30 mutter_names_xwayland mutter-wayland || return 1
    PROGRAM_DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$E2E_DIR/mutter-wayland.log" | head -n 1)
    cookie=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
    [ -n "$cookie" ] || { e2e_note_manager "mutter keeps no XWayland cookie in $XDG_RUNTIME_DIR"; return 1; }
    xauth -q -f "$XAUTHORITY" merge "$cookie"
    ready_within 30 xwayland_answers mutter-wayland
}

# KDE's compositor, nested. Its binary carries a file capability that this sandbox refuses to
# run, so a copy without it runs, under the same name; its session script writes the
# environment and stays until the compositor ends.
start_kwin_wayland() {
    local dir=$E2E_DIR/kwin
    session_runtime
    start_bus || return 1
    mkdir -p "$dir"
    cp /usr/bin/kwin_wayland "$dir/kwin_wayland" || return 1
    SESSION_FILE=$dir/session.env
    rm -f "$SESSION_FILE"
    printf '#!/bin/sh\necho $$ >"%s"\nenv >"%s.part" && mv "%s.part" "%s"\nexec sleep %s\n' "$dir/session.pid" \
        "$SESSION_FILE" "$SESSION_FILE" "$SESSION_FILE" $((E2E_PROGRAM_LIMIT * 4)) >"$dir/session.sh"
    chmod +x "$dir/session.sh"
    LIBGL_ALWAYS_SOFTWARE=1 run_manager kwin-wayland "$dir/kwin_wayland" --x11-display "$DISPLAY" --xwayland \
        --socket zorbatik-e2e --width "${E2E_SIZE%x*}" --height "${E2E_SIZE#*x}" --exit-with-session "$dir/session.sh"
    program_display_from_session kwin-wayland
}

# sway refuses root: it runs as nobody, in a directory of its own, with a copy of the Xvfb's
# cookie. Its XWayland opens /dev/null for writing, so it has a null device of its own in a
# mount namespace, whatever the machine's allows. Its start-up lets root's clients in (its
# XWayland admits only sway's user) and writes the environment.
start_sway() {
    local dir=$E2E_DIR/sway
    rm -rf "$dir"
    mkdir -p "$dir/runtime"
    chmod 711 "$E2E_DIR"
    chmod 700 "$dir/runtime"
    cp "$XAUTHORITY" "$dir/xauthority"
    mknod "$dir/null" c 1 3 && chmod 666 "$dir/null" || return 1
    SESSION_FILE=$dir/session.env
    printf '%s\n' "xwayland force" \
        "exec sh -c 'xhost +si:localuser:root >/dev/null && env >\"$SESSION_FILE.part\" && mv \"$SESSION_FILE.part\" \"$SESSION_FILE\"'" \
        >"$dir/config"
    chown -R 65534:65534 "$dir"
    run_manager sway env -u DBUS_SESSION_BUS_ADDRESS HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" \
        XAUTHORITY="$dir/xauthority" WLR_BACKENDS=x11 WLR_RENDERER=pixman WLR_X11_OUTPUTS=1 \
        unshare -m sh -c 'mount --bind "$1" /dev/null && exec setpriv --reuid=65534 --regid=65534 --clear-groups sway --config "$2"' \
        sway "$dir/null" "$dir/config"
    program_display_from_session sway
}

# start_manager NAME: the manager on the current Xvfb, ready; false with the reason on stderr.
start_manager() {
    MANAGER_PIDS=()
    BUS_PID=
    PROGRAM_DISPLAY=$DISPLAY
    INPUT_DISPLAY=$DISPLAY
    case $1 in
    bare) return 0 ;;
    openbox) run_manager openbox openbox --sm-disable; ready_within 20 window_manager_present openbox ;;
    xfwm4)
        start_bus || return 1
        run_manager xfwm4 xfwm4 --compositor=on --vblank=off --sm-client-disable
        ready_within 20 window_manager_present xfwm4 && ready_within 20 compositor_present xfwm4 ;;
    picom)
        run_manager openbox openbox --sm-disable
        ready_within 20 window_manager_present openbox || return 1
        run_manager picom picom --backend xrender
        ready_within 20 compositor_present picom ;;
    xcompmgr) run_manager xcompmgr xcompmgr; ready_within 20 compositor_present xcompmgr ;;
    kwin)
        start_bus || return 1
        LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb run_manager kwin kwin_x11 --replace
        ready_within 30 window_manager_present kwin && ready_within 30 compositor_present kwin ;;
    mutter)
        start_bus || return 1
        LIBGL_ALWAYS_SOFTWARE=1 run_manager mutter mutter --x11 --replace --sm-disable
        ready_within 30 window_manager_present mutter && ready_within 30 compositor_present mutter ;;
    weston) start_weston || { e2e_note_manager "weston or its XWayland did not start; its log ends:";
                              tail -n 5 "$E2E_DIR/weston.log" 2>/dev/null | sed 's/^/    /' >&2; return 1; } ;;
    mutter-wayland) start_mutter_wayland ;;
    kwin-wayland) start_kwin_wayland ;;
    sway) start_sway ;;
    esac
}

stop_manager() {
    local pid
    for pid in "${MANAGER_PIDS[@]}"; do e2e_end_pid "$pid"; done
    MANAGER_PIDS=()
    # kwin's session script, should it outlive kwin.
    [ ! -s "$E2E_DIR/kwin/session.pid" ] || e2e_end_pid "$(cat "$E2E_DIR/kwin/session.pid")"
    rm -f "$E2E_DIR/kwin/session.pid"
    e2e_end_pid "$BUS_PID"
    BUS_PID=
}

# Input and screenshots on the Xvfb; the program's windows on its own display.
xi() { DISPLAY=$INPUT_DISPLAY xt "$@"; }
on_program_display() { DISPLAY=$PROGRAM_DISPLAY "$@"; }

launch() { DISPLAY=$PROGRAM_DISPLAY e2e_launch "$1" "$E2E_LINUX_PROGRAM"; }

find_window() { on_program_display e2e_find_window "$1" "$2"; }

# opened NAME: the program started as NAME with its window up, or a failed check.
opened() {
    launch "$1"
    E2E_WINDOW=$(find_window Zorbatik 30) ||
        { e2e_result 1 "starts and maps its window" "no window \"Zorbatik\" within 30 s"; return 1; }
    xi wait 300 move 500 500 wait 150 >/dev/null
}

# client_area WINDOW: "X Y WIDTH HEIGHT" of the window itself, without its frame.
client_area() { on_program_display e2e_window_area "$1"; }

area_changed() { xi grab "$@" "$E2E_DIR/now.ppm" && ! cmp -s "$E2E_DIR/before.ppm" "$E2E_DIR/now.ppm"; }

# Out of the way of what is compared: weston draws the pointer into what it shows.
park_pointer() { xi move 1010 750 wait 200 >/dev/null; }

# stamp X Y RRGGBB TEXT [composed]: a click at X,Y paints the 19-pixel stamp in the color over
# what was there. "composed": another window passes over the spot first, so that what shows
# there is what a compositor draws anew from the windows, not what was left on the root.
# Returns non-zero only when nothing was painted, which the checks after it would build on.
stamp() {
    local left=$(($1 - 11)) top=$(($2 - 11))
    park_pointer
    xi grab $left $top 23 23 "$E2E_DIR/before.ppm" move "$1" "$2" wait 100 down 1 wait 20 up 1 >/dev/null
    park_pointer
    e2e_wait 10 area_changed $left $top 23 23 || { e2e_result 1 "$4" "nothing painted at $1,$2 within 10 s"; return 1; }
    # shellcheck disable=SC2086
    xi wait 150 ${5:+cover $((left - 8)) $((top - 8)) 39 39 300 wait 300} grab $left $top 23 23 "$E2E_DIR/after.ppm" \
        >/dev/null
    check "$4" expect stamp 24 "$E2E_RESOURCES/nozzle_19.bmp" "$3" "$E2E_DIR/before.ppm" "$E2E_DIR/after.ppm" || true
}

dialog_gone() { ! on_program_display xdotool search --onlyvisible --name '^Spray Can Store$' >/dev/null 2>&1; }
dialog_exists() { on_program_display xwininfo -id "$1" >/dev/null 2>&1; }
dialog_viewable() { on_program_display xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

open_dialog() {
    xi move "$1" "$2" wait 100 click 3 >/dev/null
    DIALOG=$(find_window "Spray Can Store" 20) || DIALOG=
    [ -n "$DIALOG" ]
}

# Where the dialog lies now, kept for the stamp across its place once it has closed.
DIALOG_PLACE=
note_dialog_place() { DIALOG_PLACE=$(client_area "$DIALOG"); }

# The compositor's output no longer shows the dialog's face where it lay (weston takes a while
# after its frame's close button).
face_gone_from_place() {
    local x y width height
    read -r x y width height <<<"$DIALOG_PLACE"
    xi grab $((x + 4)) $((y + 160)) 248 10 "$E2E_DIR/strip.ppm" >/dev/null || return 1
    ! expect uniform "$E2E_DIR/strip.ppm" F0F0F0 >/dev/null
}

# stamp_where_dialog_lay RRGGBB WHEN: the closed dialog leaves no hole: once the output no longer
# shows it, a stamp in the middle of where it lay paints.
stamp_where_dialog_lay() {
    local x y width height
    park_pointer
    check "the output no longer shows the dialog, after $2" e2e_wait 5 face_gone_from_place || return 1
    read -r x y width height <<<"$DIALOG_PLACE"
    stamp $((x + width / 2)) $((y + height / 2)) "$1" "a stamp where the dialog lay paints, after $2"
}

# A second copy started beside the running one ends at once with 4.
second_copy_refused() {
    launch second
    exit_code_is second 4 10 "a second copy ends at once with 4"
}


# The dialog's face is one color all along the strip between the basic colors and the custom
# colors' label: nothing of the paint, nor of the main window, lies over it.
face_strip_clean() {
    local x y width height
    park_pointer
    read -r x y width height < <(client_area "$DIALOG")
    xi grab $((x + 4)) $((y + 160)) 248 10 "$E2E_DIR/strip.ppm" >/dev/null || return 1
    expect uniform "$E2E_DIR/strip.ppm" F0F0F0
}

# centred_on_screen X Y WIDTH HEIGHT: the window's middle lies at the screen's, give or take
# what a frame adds around it, and the window within the screen.
centred_on_screen() {
    local middle_x=$(($1 + $3 / 2)) middle_y=$(($2 + $4 / 2))
    [ $((middle_x - 512)) -le 24 ] && [ $((512 - middle_x)) -le 24 ] && [ $((middle_y - 384)) -le 40 ] &&
        [ $((384 - middle_y)) -le 40 ] && [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le 1024 ] &&
        [ $(($2 + $4)) -le 768 ]
}

# The paint under the dialog's strip, sprayed before it opens: a stroke down the middle of
# the screen, where the dialog opens.
spray_stroke() {
    xi move 512 200 wait 80 down 1 >/dev/null
    local y
    for y in $(seq 210 12 560); do xi move 512 "$y" wait 15 >/dev/null; done
    xi up 1 wait 150 >/dev/null
}

program_ends() { exit_code_is "$1" 0 20 "$2"; }

exit_code_is() {
    local code
    code=$(e2e_exit_code "$1" "$3") || { e2e_result 1 "$4" "$code"; return 1; }
    check "$4" test "$code" = "$2"
}

# takes_input NAME KEY RRGGBB: NAME still runs and handles the keyboard: KEY selects the slot of
# that color, and the pointer shows it; no waiting alone shows that.
takes_input() {
    xi key "$2" >/dev/null
    e2e_wait 5 cursor_shows "$3" >/dev/null || { echo "the pointer did not turn $3"; return 1; }
    ! e2e_ended "$1" || { echo "it ended with $(cat "$E2E_DIR/$1.rc")"; return 1; }
}

# The cursor, which the server keeps whatever draws the screen, shows the chosen color.
cursor_shows() {
    local shape
    # Weston draws the pointer into its output; its XWayland knows the image.
    shape=$(on_program_display xt cursor "$E2E_DIR/cursor.pam") || { echo "no cursor image"; return 1; }
    expect cursor 24 "$E2E_DIR/cursor.pam" "$1" 1 "$E2E_RESOURCES"
}

# Spraying, and the dialog used with the mouse: above the paint, dragged, set and accepted.
scenario_dialog_mouse() {
    local x y width height x2 y2 w2 h2
    opened run || return 1
    # Yellow, which shows over a black desktop too (kwin's without a desktop shell).
    xi key 5 >/dev/null
    stamp 300 300 FFFF00 "a click paints a yellow stamp" || return 1
    spray_stroke
    xi key 1 >/dev/null
    open_dialog 512 384 || { e2e_result 1 "the right button opens \"Spray Can Store\"" "no dialog within 20 s"; return 1; }
    e2e_result 0 "the right button opens \"Spray Can Store\""
    xi wait 500 >/dev/null
    read -r x y width height < <(client_area "$DIALOG")
    check "it opens centred on the screen and wholly on it (${width}x$height at $x,$y)" \
        centred_on_screen "$x" "$y" "$width" "$height"
    check "the dialog shows above the paint" e2e_wait 5 face_strip_clean
    # Dragged by its title bar, a little above its own top edge.
    read -r x y width height < <(client_area "$DIALOG")
    xi move $((x + width / 3)) $((y - 10)) wait 150 down 1 wait 150 move $((x + width / 3 + 20)) $((y + 10)) wait 100 \
        move $((x + width / 3 - 120)) $((y - 80)) wait 200 up 1 wait 400 >/dev/null
    read -r x2 y2 w2 h2 < <(client_area "$DIALOG")
    check "its frame drags it (from $x,$y to $x2,$y2)" test $((x - x2)) -ge 100 -a $((y - y2)) -ge 60
    check "dragged, it still shows above the paint" e2e_wait 5 face_strip_clean
    # It opened on slot 1's red; the basic orange (the fourth row's second cell) and OK take orange.
    note_dialog_place
    xi move $((x2 + 50)) $((y2 + 101)) wait 100 click 1 wait 200 move $((x2 + 51)) $((y2 + 282)) wait 100 \
        click 1 >/dev/null
    check "a basic color clicked and OK take orange" e2e_wait 10 dialog_gone
    xi grab 0 0 1024 768 "$E2E_DIR/after_ok.ppm" >/dev/null
    xi move 700 650 wait 200 >/dev/null
    check "the pointer shows the chosen orange" e2e_wait 5 cursor_shows FF8000
    stamp 700 650 FF8000 "the next stamp is orange" || return 1
    stamp_where_dialog_lay FF8000 OK || return 1
    second_copy_refused
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

# A Wayland session as its user meets it: an xterm open and focused before the start; keys from
# the first moment; spraying, over the xterm too; the dialog by the mouse and by Return, above
# the paint each time and with paint where it lay after it; the mouse and keys still the
# program's after them; a second copy refused; Escape.
scenario_wayland_session() {
    local x y width height
    DISPLAY=$PROGRAM_DISPLAY e2e_launch xterm xterm -geometry 60x16+40+40
    on_program_display e2e_find_window xterm 20 >/dev/null ||
        { e2e_result 1 "an xterm opens on the session's XWayland" "no window \"xterm\" within 20 s"; return 1; }
    xi wait 500 move 150 120 wait 100 click 1 wait 300 >/dev/null
    park_pointer
    xi grab 560 60 440 600 "$E2E_DIR/desktop_before.ppm" >/dev/null
    opened run || return 1
    check "keys reach it from the first moment" takes_input run 5 FFFF00
    park_pointer
    check "the desktop shows through it as before, nothing black" e2e_wait 5 desktop_as_before
    stamp 150 120 FFFF00 "a click over the xterm paints a yellow stamp" || return 1
    spray_stroke
    xi key 1 >/dev/null
    park_pointer
    xi grab 0 0 1024 768 "$E2E_DIR/screen_before.ppm" >/dev/null
    open_dialog 512 384 || { e2e_result 1 "the right button opens \"Spray Can Store\"" "no dialog within 20 s"; return 1; }
    e2e_result 0 "the right button opens \"Spray Can Store\""
    xi wait 500 >/dev/null
    check "the dialog shows above the paint" e2e_wait 5 face_strip_clean
    # It opened on slot 1's red; the basic orange (the fourth row's second cell) and OK take orange.
    read -r x y width height < <(client_area "$DIALOG")
    note_dialog_place
    xi move $((x + 50)) $((y + 101)) wait 100 click 1 wait 200 move $((x + 51)) $((y + 282)) wait 100 \
        click 1 >/dev/null
    check "a basic color clicked and OK take orange" e2e_wait 10 dialog_gone
    check "the pointer shows the chosen orange" e2e_wait 5 cursor_shows FF8000
    park_pointer
    check "where it lay shows again what lay under it" e2e_wait 5 place_as_before
    stamp_where_dialog_lay FF8000 OK || return 1
    park_pointer
    xi grab 0 0 1024 768 "$E2E_DIR/screen_before.ppm" >/dev/null
    open_dialog 600 400 || { e2e_result 1 "the dialog opens again" "no dialog within 20 s"; return 1; }
    xi wait 500 >/dev/null
    check "again it shows above the paint" e2e_wait 5 face_strip_clean
    note_dialog_place
    xi key Return >/dev/null
    check "Return takes its color and closes it" e2e_wait 10 dialog_gone
    park_pointer
    check "again where it lay shows what lay under it" e2e_wait 5 place_as_before
    stamp_where_dialog_lay FF8000 Return || return 1
    check "keys still reach it after the dialogs" takes_input run 1 FF0000
    stamp 150 120 FF0000 "the mouse is still its own over the xterm" || return 1
    second_copy_refused
    check "it never told of missing keys" bash -c "! grep 'no key reaches' '$E2E_DIR/run.log'"
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

# The dialog used with the keyboard alone: Tab to the Green field, 128 typed, Return.
scenario_dialog_keyboard() {
    opened run || return 1
    xi key 1 >/dev/null
    open_dialog 512 384 || { e2e_result 1 "the right button opens \"Spray Can Store\"" "no dialog within 20 s"; return 1; }
    xi wait 500 key Tab key 1 key 2 key 8 wait 100 key Return >/dev/null
    check "Tab, 128 and Return take orange" e2e_wait 10 dialog_gone
    xi move 700 650 wait 200 >/dev/null
    check "the pointer shows the chosen orange" e2e_wait 5 cursor_shows FF8000
    stamp 700 650 FF8000 "the next stamp is orange" || return 1
    xi key s key Escape >/dev/null
    program_ends run "\"s\" and Escape end it with 0"
    check "the settings file holds orange in the custom slot, filled and current" \
        expect settings "$E2E_WORK/settings.dat" 1=0A 5=01 36=FF 37=80 38=00
}

# written_on AREA.ppm: the face of a button shows more than its color.
written_on() { ! expect uniform "$1" F0F0F0 >/dev/null; }

# Where fontconfig has no font at all the dialog's text comes in the X server's core font: the
# terminal says so once, the labels are drawn, and the keyboard works as ever.
scenario_dialog_core_font() {
    printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' "$E2E_DIR/no_fonts" \
        >"$E2E_DIR/no_fonts.conf"
    FONTCONFIG_FILE=$E2E_DIR/no_fonts.conf opened run || return 1
    xi key 1 >/dev/null
    open_dialog 512 384 || { e2e_result 1 "the right button opens \"Spray Can Store\"" "no dialog within 20 s"; return 1; }
    local x y width height
    read -r x y width height < <(client_area "$DIALOG")
    park_pointer
    xi wait 300 grab $((x + 9)) $((y + 273)) 84 19 "$E2E_DIR/ok_button.ppm" >/dev/null
    check "OK is written on its button" written_on "$E2E_DIR/ok_button.ppm"
    check "stderr says once that the text is in the core font" \
        test "$(grep -c "drawn in the X server's core font" "$E2E_DIR/run.log")" = 1
    xi key Tab key 1 key 2 key 8 wait 100 key Return >/dev/null
    check "Tab, 128 and Return take orange" e2e_wait 10 dialog_gone
    check "the pointer shows the chosen orange" e2e_wait 5 cursor_shows FF8000
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

# The frame's close button, an iconify, and Escape: each ends the dialog or gives it back.
scenario_dialog_frame() {
    local x y width height why
    opened run || return 1
    park_pointer
    xi grab 0 0 1024 768 "$E2E_DIR/screen_before.ppm" >/dev/null
    open_dialog 512 384 || { e2e_result 1 "the right button opens \"Spray Can Store\"" "no dialog within 20 s"; return 1; }
    xi wait 500 >/dev/null
    note_dialog_place
    if [ "${ICONIFY[$E2E_TARGET]}" = none ]; then
        on_program_display xdotool windowminimize "$DIALOG" >/dev/null 2>&1 || true
        check "$E2E_TARGET iconifies no X window: asked to, it leaves the dialog shown all along 2 s" \
            e2e_holds_for 2000 dialog_shown
    else
        why=$(dialog_iconified) ||
            { e2e_result 1 "$E2E_TARGET iconifies the dialog (${ICONIFY[$E2E_TARGET]})" "$why"; return 1; }
        if dialog_exists "$DIALOG"; then
            check "an iconify gives the dialog back" e2e_wait 5 dialog_shown
        else
            check "an iconify ends the dialog as a cancel, and the program goes on" takes_input run 5 FFFF00
        fi
    fi
    # Found by its window, iconified or not: while it exists, the program takes no other input.
    if dialog_exists "$DIALOG"; then
        xi key Escape >/dev/null
        check "Escape cancels it" e2e_wait 20 dialog_destroyed || return 1
    fi
    xi move 512 384 wait 200 >/dev/null
    park_pointer
    check "the screen shows again what lay under the dialog" e2e_wait 5 screen_as_before
    xi key 5 >/dev/null
    stamp_where_dialog_lay FFFF00 "the cancel" || return 1
    open_dialog 512 384 || { e2e_result 1 "the dialog opens again" "no dialog within 20 s"; return 1; }
    xi wait 500 >/dev/null
    read -r x y width height < <(client_area "$DIALOG")
    note_dialog_place
    xi move $((x + width - ${CLOSE_OFFSET[$E2E_TARGET]% *})) $((y - ${CLOSE_OFFSET[$E2E_TARGET]#* })) wait 200 \
        click 1 >/dev/null
    check "the frame's close button closes it" e2e_wait 10 dialog_gone
    check "the program goes on after it" takes_input run 1 FF0000
    stamp_where_dialog_lay FF0000 "the frame's close button" || return 1
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

# How each manager iconifies the dialog, which offers no minimize function: on a request
# (WM_CHANGE_STATE) where it honours one anyway; under mutter, which does not, by showing the
# desktop (_NET_SHOWING_DESKTOP, as a task bar's button asks), which hides the dialog still
# mapped; weston iconifies no X window at all.
declare -A ICONIFY=([openbox]=request [picom]=request [xfwm4]=request [kwin]=request [mutter]=show-desktop
                    [weston]=none)

dialog_state() { on_program_display xprop -id "$DIALOG" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
dialog_shown() { [ "$(dialog_state)" = Normal ] && dialog_viewable "$DIALOG" || { echo "the dialog is $(dialog_state)"; return 1; }; }
dialog_destroyed() { ! dialog_exists "$DIALOG"; }

# The manager's iconify, seen to happen: the dialog's WM_STATE, watched from before the
# request, turns Iconic at some moment, however soon the program asks for it back. The request
# goes again each second, for a manager still busy with the new dialog.
dialog_iconified() {
    local spy why= asked
    on_program_display xprop -spy -id "$DIALOG" WM_STATE >"$E2E_DIR/wm_state.log" 2>&1 &
    spy=$!
    e2e_wait 5 grep -q 'window state: Normal' "$E2E_DIR/wm_state.log" || why="its WM_STATE was not Normal"
    for asked in 1 2 3 4 5; do
        [ -z "$why" ] || break
        case ${ICONIFY[$E2E_TARGET]} in
        request) on_program_display xdotool windowminimize "$DIALOG" >/dev/null 2>&1 ;;
        show-desktop) on_program_display xt showing-desktop 1 >/dev/null ;;
        esac || why="the request could not be sent"
        e2e_wait 1 grep -q 'window state: Iconic' "$E2E_DIR/wm_state.log" && break
        [ "$asked" != 5 ] || why="its WM_STATE never turned Iconic, asked 5 times"
    done
    e2e_end_pid "$spy"
    [ -z "$why" ] || { echo "$why"; return 1; }
}

screen_as_before() {
    xi grab 0 0 1024 768 "$E2E_DIR/screen_after.ppm" >/dev/null &&
        expect same 24 "$E2E_DIR/screen_before.ppm" "$E2E_DIR/screen_after.ppm"
}

desktop_as_before() {
    xi grab 560 60 440 600 "$E2E_DIR/desktop_after.ppm" >/dev/null &&
        expect same 24 "$E2E_DIR/desktop_before.ppm" "$E2E_DIR/desktop_after.ppm"
}

# Where the dialog lay shows what it showed before the dialog opened (screen_before.ppm): the
# rest of the screen may change meanwhile (a manager's frames of other windows, the pointer).
place_as_before() {
    local x y width height
    read -r x y width height <<<"$DIALOG_PLACE"
    xi grab "$x" "$y" "$width" "$height" "$E2E_DIR/place_after.ppm" >/dev/null &&
        convert "$E2E_DIR/screen_before.ppm" -crop "${width}x$height+$x+$y" +repage "$E2E_DIR/place_before.ppm" &&
        expect same 24 "$E2E_DIR/place_before.ppm" "$E2E_DIR/place_after.ppm"
}

# Where the close button lies from the client's top right corner: left, up.
declare -A CLOSE_OFFSET=([openbox]="10 10" [picom]="10 10" [xfwm4]="12 14" [kwin]="14 14" [mutter]="18 18"
                         [weston]="16 16")

# The compositor killed mid-run: the paint stays, composed onto the desktop, nothing black, and
# the program goes on in the root mode.
scenario_compositor_leaves() {
    local pid=${MANAGER_PIDS[-1]}
    opened run || return 1
    # Yellow, which shows over a black desktop too (kwin's without a desktop shell).
    xi key 5 >/dev/null
    stamp 300 300 FFFF00 "a click paints a yellow stamp" || return 1
    kill "$pid"
    e2e_wait 10 process_gone "$pid" || { e2e_result 1 "the compositor ends" "it still runs 10 s after the kill"; return 1; }
    # The program is seen to have followed before anything is judged gone: its window is the
    # root mode's again, and it handles keys.
    check "the window is the root mode's again" e2e_wait 10 main_window_depth_is 24 || return 1
    check "the program goes on, keys and all" takes_input run 1 FF0000 || return 1
    takes_input run 5 FFFF00 >/dev/null || true
    xi move 600 400 wait 100 grab 289 289 23 23 "$E2E_DIR/kept.ppm" >/dev/null
    check "the stamp stays on the screen, composed over the desktop" \
        expect stamp 24 "$E2E_RESOURCES/nozzle_19.bmp" FFFF00 "$E2E_DIR/background_at_stamp.ppm" "$E2E_DIR/kept.ppm"
    check "nothing turns black: the desktop shows around it, all along 1.5 s" e2e_holds_for 1500 desktop_around_stamp
    stamp 400 300 FFFF00 "a stamp after it paints" || return 1
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }

main_window_depth_is() {
    local window depth
    window=$(on_program_display timeout 10 xdotool search --name '^Zorbatik$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || { echo "no window \"Zorbatik\""; return 1; }
    depth=$(on_program_display timeout 10 xwininfo -id "$window" | awk '/Depth:/ {print $2}')
    [ "$depth" = "$1" ] || { echo "the window is $depth bits deep"; return 1; }
}

desktop_around_stamp() {
    xi grab 0 0 1024 768 "$E2E_DIR/now.ppm" >/dev/null &&
        expect same-except 24 "$E2E_DIR/background.ppm" "$E2E_DIR/now.ppm" 289,289,23,23
}

screen_as() { xi grab 0 0 1024 768 "$E2E_DIR/now.ppm" >/dev/null && expect same 24 "$1" "$E2E_DIR/now.ppm"; }

# The program followed the compositor, its window now 32-bit; then what the compositor draws
# anew, after another window passed over the whole screen, is the screen as it was, at every
# look for 1.5 s.
composited_as_before() {
    e2e_wait 10 main_window_depth_is 32 >/dev/null ||
        { echo "the window never turned 32-bit: the program did not follow the compositor"; return 1; }
    xi cover 0 0 1024 768 300 wait 300 >/dev/null
    e2e_holds_for 1500 screen_as "$E2E_DIR/before_arrival.ppm"
}

# A compositor starts mid-run: the screen stays as it was, and the program goes on, composited.
scenario_compositor_arrives() {
    local pid
    opened run || return 1
    stamp 300 300 000000 "a click paints a black stamp" || return 1
    xi move 600 400 wait 100 grab 0 0 1024 768 "$E2E_DIR/before_arrival.ppm" >/dev/null
    xcompmgr >"$E2E_DIR/arriving.log" 2>&1 &
    pid=$!
    MANAGER_PIDS+=("$pid")
    e2e_wait 10 compositor_present || { e2e_result 1 "xcompmgr starts" "no compositing manager within 10 s"; return 1; }
    check "the screen shows the same once it composites (nothing black, the paint kept)" composited_as_before
    check "the window is 32-bit ARGB now" main_window_depth_is 32
    stamp 400 300 000000 "a stamp after it paints, which the compositor draws" composed || return 1
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

stderr_tells_once() { [ "$(grep -c 'cannot take the keyboard' "$E2E_DIR/$1.log")" = 1 ] || { cat "$E2E_DIR/$1.log"; return 1; }; }

# Another client holds the keyboard as the program starts, then lets go.
scenario_keyboard_held() {
    xt hold-keyboard 2500 >/dev/null &
    local holder=$!
    xt wait 300 >/dev/null
    opened run || { wait "$holder" || true; return 1; }
    wait "$holder" || true
    check "stderr says once that the keyboard cannot be had" stderr_tells_once run
    check "once it is free, the program holds the keyboard" e2e_wait 5 xt keyboard-taken
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

WAY_OUT="No keys reach Zorbatik: click here to quit"

# way_out_area: "X Y WIDTH HEIGHT" of the way out, mapped.
way_out_area() {
    local window
    window=$(on_program_display e2e_find_window "$WAY_OUT" 1) || { echo "no window \"$WAY_OUT\""; return 1; }
    client_area "$window"
}

# way_out_shows: the way out lies at the top right corner and shows on the screen, its black
# face inside a white line.
way_out_shows() {
    local area x y width height
    area=$(way_out_area) || { echo "$area"; return 1; }
    read -r x y width height <<<"$area"
    [ "$((x + width))" -gt 900 ] && [ "$y" -lt 40 ] || { echo "it lies at $area, not at the top right"; return 1; }
    [ "$(xi pixel $((x + 1)) $((y + 1)))" = 000000 ] && [ "$(xi pixel $((x + 2)) $((y + height / 2)))" = FFFFFF ] ||
        { echo "its face does not show at $area"; return 1; }
}

# Another client holds the keyboard for longer than a user waits: Zorbatik says so on stderr
# and shows a way out at the top right corner; once the keys are free the way out goes and the
# keys work. Started while the keyboard is held for good, a click on the way out ends it with 0.
scenario_no_keys() {
    local holder area x y width height
    xt hold-keyboard 4000 >/dev/null &
    holder=$!
    xt wait 300 >/dev/null
    opened run || { e2e_end_pid "$holder"; return 1; }
    check "stderr says that no key reaches it, and where the way out is" \
        e2e_wait 5 grep -q "no key reaches Zorbatik.*$WAY_OUT" "$E2E_DIR/run.log"
    check "the way out shows at the top right corner" e2e_wait 5 way_out_shows
    wait "$holder" || true
    check "once the keys are free the way out goes" e2e_wait 5 window_gone "$WAY_OUT"
    check "and stderr says the keys reach it again" grep -q 'the keyboard reaches Zorbatik again' "$E2E_DIR/run.log"
    check "the keys are its own again" takes_input run 5 FFFF00
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"

    # The driver itself in the background, not through a shell, so that ending it ends the hold.
    timeout 20 "$E2E_BUILD/xtest_driver" hold-keyboard 15000 >/dev/null &
    holder=$!
    xt wait 300 >/dev/null
    opened held || { e2e_end_pid "$holder"; return 1; }
    check "started while the keyboard is held, the way out shows" e2e_wait 5 way_out_shows
    if area=$(way_out_area); then
        read -r x y width height <<<"$area"
        xi move $((x + width / 2)) $((y + height / 2)) wait 100 click 1 >/dev/null
        program_ends held "a click on the way out ends it with 0"
    else
        e2e_result 1 "a click on the way out ends it with 0" "$area"
    fi
    e2e_end_pid "$holder"
}

# A second copy beside a running one, where no window manager frames it, ends with 4; the
# first goes on.
scenario_second_copy() {
    opened run || return 1
    second_copy_refused
    check "the first copy goes on" takes_input run 5 FFFF00
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

# Another window opens and closes over the running program; the keys still reach it, with no
# click between.
scenario_window_closes() {
    opened run || return 1
    stamp 400 300 000000 "a click paints a black stamp" || return 1
    DISPLAY=$PROGRAM_DISPLAY xt window 1500 >/dev/null
    xi wait 500 key Escape >/dev/null
    program_ends run "Escape, after another window has closed, ends it with 0"
}

screen_size() { xdpyinfo | awk '/dimensions:/ {print $2}'; }
screen_is() { [ "$(screen_size)" = "$1" ]; }

# stamp_across_edge X Y: a click at X,Y, whose black 19-pixel stamp reaches past the right edge
# of an 800-pixel screen, paints the part on the screen, as one stamp; a program that took the
# screen to be larger would read past the edge and paint nothing.
stamp_across_edge() {
    local left=$(($1 - 11)) top=$(($2 - 11))
    local width=$((800 - left))
    park_pointer
    xi grab $left $top $width 23 "$E2E_DIR/before.ppm" move "$1" "$2" wait 100 down 1 wait 20 up 1 >/dev/null
    park_pointer
    e2e_wait 10 area_changed $left $top $width 23 || { echo "nothing painted at $1,$2 within 10 s"; return 1; }
    xi wait 150 grab $left $top $width 23 "$E2E_DIR/after.ppm" >/dev/null
    expect stamp-to-edge 24 "$E2E_RESOURCES/nozzle_19.bmp" 000000 "$E2E_DIR/before.ppm" "$E2E_DIR/after.ppm"
}
window_is() {
    local area
    area=$(e2e_window_area "$(xdotool search --name '^Zorbatik$' | head -n 1)")
    [ "$area" = "0 0 ${1/x/ }" ] || { echo "the window lies at $area"; return 1; }
}

# The screen shrinks and grows under the running program; two monitors.
scenario_randr() {
    local x y width height
    opened run || return 1
    xrandr --fb 800x600 >/dev/null 2>&1 || true
    e2e_wait 5 screen_is 800x600 ||
        { e2e_result 1 "xrandr --fb makes the screen 800x600" "it is $(screen_size)"; return 1; }
    check "the screen is 800x600 after xrandr --fb, to the program too: a stamp across its new right edge paints the part on it" \
        stamp_across_edge 795 450
    check "the window follows it" e2e_wait 5 window_is 800x600
    stamp 785 300 000000 "a stamp at the new edge blends over what is there" || return 1
    xi grab 0 0 800 600 "$E2E_DIR/screen_before.ppm" >/dev/null
    open_dialog 400 300 || { e2e_result 1 "the dialog opens" "no dialog within 20 s"; return 1; }
    read -r x y width height < <(client_area "$DIALOG")
    check "the dialog opens centred on the smaller screen (${width}x$height at $x,$y)" \
        test "$x" = $(((800 - width) / 2)) -a "$y" = $(((600 - height) / 2))
    note_dialog_place
    xi key Escape wait 700 >/dev/null
    check "the dialog closes" e2e_wait 10 dialog_gone
    xi grab 0 0 800 600 "$E2E_DIR/screen_after.ppm" >/dev/null
    check "closing it restores what lay under it, nothing black" \
        expect same 24 "$E2E_DIR/screen_before.ppm" "$E2E_DIR/screen_after.ppm"
    stamp_where_dialog_lay 000000 Escape || return 1
    xrandr --fb 1024x768 >/dev/null 2>&1 || true
    check "the window follows the screen back to 1024x768" e2e_wait 5 window_is 1024x768
    xrandr --setmonitor e2e-left 512/135x768/203+0+0 none >/dev/null 2>&1 || true
    xrandr --setmonitor e2e-right 512/135x768/203+512+0 none >/dev/null 2>&1 || true
    open_dialog 800 300 || { e2e_result 1 "the dialog opens again" "no dialog within 20 s"; return 1; }
    read -r x y width height < <(client_area "$DIALOG")
    check "with two monitors it opens centred on the one under the pointer, and fits it (${width}x$height at $x,$y)" \
        test "$x" = $((512 + (512 - width) / 2)) -a "$y" = $(((768 - height) / 2)) -a "$width" -le 512
    xi key Escape >/dev/null
    e2e_wait 10 dialog_gone || true
    xrandr --delmonitor e2e-left >/dev/null 2>&1 || true
    xrandr --delmonitor e2e-right >/dev/null 2>&1 || true
    xi key Escape >/dev/null
    program_ends run "Escape ends it with 0"
}

settings_written() { [ "$(stat -c %s "$E2E_WORK/settings.dat" 2>/dev/null)" = 87 ]; }

# The X server goes away under the program, idle and with the dialog open: it leaves as a close
# does, saving after "s", with 0.
scenario_server_gone() {
    local how
    for how in idle dialog; do
        rm -f "$E2E_WORK/settings.dat"
        opened "gone_$how" || return 1
        xi key s wait 200 >/dev/null
        if [ "$how" = dialog ]; then
            open_dialog 512 384 ||
                { e2e_result 1 "the dialog opens before the server goes" "no dialog within 20 s"; return 1; }
        fi
        e2e_end_pid "$E2E_XVFB_PID"
        E2E_XVFB_PID=
        exit_code_is "gone_$how" 0 20 "the server gone ($how), it ends with 0"
        check "and it saved the settings as \"s\" asked" settings_written
        check "stderr says the display has gone" grep -q 'the X display has gone' "$E2E_DIR/gone_$how.log"
        [ "$how" = idle ] && { e2e_start_display 24 >/dev/null || return 1; PROGRAM_DISPLAY=$DISPLAY; INPUT_DISPLAY=$DISPLAY; }
    done
}

# Which scenarios matter under which manager: the dialog under every one; the compositor's
# departure where one runs; the rest once, on a bare server (with openbox where a window
# manager decides the focus).
declare -A SCENARIOS=(
    [bare]="keyboard_held no_keys second_copy randr dialog_core_font compositor_arrives server_gone"
    [openbox]="dialog_mouse dialog_keyboard dialog_frame window_closes compositor_arrives"
    [xfwm4]="dialog_mouse dialog_frame compositor_leaves"
    [picom]="dialog_mouse dialog_frame compositor_leaves"
    [xcompmgr]="compositor_leaves second_copy"
    [kwin]="dialog_mouse dialog_frame compositor_leaves"
    [mutter]="dialog_mouse dialog_frame compositor_leaves"
    [weston]="dialog_mouse dialog_keyboard dialog_frame window_closes wayland_session"
    [mutter-wayland]="wayland_session"
    [kwin-wayland]="wayland_session"
    [sway]="wayland_session"
)

for manager in $managers; do
    E2E_TARGET=$manager
    [ -n "${SCENARIOS[$manager]+known}" ] || { e2e_result 1 "$manager is a desktop this suite runs" || true; continue; }
    manager_started=$SECONDS
    size=1024x768
    [ "$manager" = weston ] && E2E_SIZE=1280x900
    for scenario in ${SCENARIOS[$manager]}; do
        [ -z "$only" ] || case " $only " in *" $scenario "*) ;; *) continue ;; esac
        E2E_SCENARIO=$scenario
        DIALOG_PLACE=
        E2E_WORK=$E2E_DIR/work/$manager/$scenario
        mkdir -p "$E2E_WORK"
        if ! e2e_start_display 24 >/dev/null; then
            e2e_result 1 "a private X server" || true
            continue
        fi
        # The root's own background where the stamps of compositor_leaves go.
        xt grab 289 289 23 23 "$E2E_DIR/background_at_stamp.ppm" >/dev/null
        if ! start_manager "$manager"; then
            # Counted, and the other desktops still run.
            e2e_result 1 "$manager starts on the private X server" "see the reason above" || true
            stop_manager
            e2e_stop_display
            continue
        fi
        "scenario_$scenario" || true
        e2e_end_programs
        stop_manager
        e2e_stop_display
    done
    E2E_SIZE=$size
    e2e_note "$manager: $((SECONDS - manager_started)) s"
done

e2e_note "run time $((SECONDS - started)) s"
echo "$E2E_PASSED passed, $E2E_FAILED failed"
[ "$E2E_FAILED" = 0 ]
