# shellcheck shell=bash
# The end-to-end scenarios: one list, run by suite.sh against each target (build/linux/zorbatik
# and build/windows/zorbatik.exe under Wine) at each depth. Each scenario starts the program
# in a fresh working directory and checks what a user would see; what both targets must show
# alike it keeps with e2e_keep or as an artifact, and suite.sh compares the two afterwards.
# A scenario returns non-zero when a check failed that the rest of it builds on.

E2E_SCENARIOS=(start stamp hold settings altf4 digit cursor wheel dialog_cancel dialog_accept dialog_basic dialog_drag
               cover sound dpi resources layouts)
# On a 2048x768 screen split into two monitors, LEFT and RIGHT (the -dual targets of suite.sh):
# the monitors' own scenarios, and those of the list above whose results hang on where the
# screen lies, which run there on the LEFT monitor with the RIGHT one primary, so that under
# Windows they run at negative coordinates (those of keys, files and sounds do not, nor dpi,
# which monitors_dpi stands for there).
E2E_MONITOR_SCENARIOS=(monitors_left monitors_right monitors_dpi)
E2E_SPLIT_SCENARIOS=(start stamp hold cursor dialog_cancel dialog_accept cover)

# The color dialog is ours on Linux and the system's under Wine, laid out alike: both open with
# the Red field focused, its text selected, and Tab moves on to Green.

# dialog_set_green LEVEL: sets the open dialog's green to LEVEL by the keyboard, keeping red and blue.
dialog_set_green() { xt key Tab $(printf 'key %s ' $(grep -o . <<<"$1")) wait 100; }

# dialog_point WINDOW X Y: the point of the dialog's window X,Y from its top left corner.
dialog_point() {
    local x y width height
    read -r x y width height < <(e2e_window_area "$1")
    echo $((x + $2)) $((y + $3))
}

# basic_colors WINDOW: the colors at the centres of the dialog's 48 basic color cells, row by row.
basic_colors() {
    local row column colors=()
    for row in 0 1 2 3 4 5; do
        for column in 0 1 2 3 4 5 6 7; do
            # shellcheck disable=SC2046
            colors+=("$(xt pixel $(dialog_point "$1" $((20 + 30 * column)) $((32 + 23 * row))))")
        done
    done
    echo "${colors[*]}"
}

# stamp_area X Y SIZE: "LEFT TOP WIDTH HEIGHT" of a stamp at the pointer X,Y with its margin.
stamp_area() { echo $(($1 - $3 / 2 - 2)) $(($2 - $3 / 2 - 2)) $(($3 + 4)) $(($3 + 4)); }

# stamp_difference DEPTH NAME: the key of the Wine difference that may change a stamp whose
# NAME ends in its color RRGGBB: at depth 16 a color with green meets Wine's 5-bit green.
stamp_difference() {
    local color=${2##*_}
    if [ "$1" = 16 ] && [ "${color:2:2}" != 00 ]; then echo green16; else echo none; fi
}

area_changed() { xt grab "$@" "$E2E_DIR/now.ppm" && ! cmp -s "$E2E_DIR/before.ppm" "$E2E_DIR/now.ppm"; }

# area_is REFERENCE X Y W H: the area shows exactly what REFERENCE holds.
area_is() {
    local reference=$1
    shift
    xt grab "$@" "$E2E_DIR/look.ppm" >/dev/null || { echo "cannot read the area"; return 1; }
    cmp -s "$reference" "$E2E_DIR/look.ppm" || { echo "the area at $1,$2 changed"; return 1; }
}

# screen_shows REFERENCE: the whole screen shows REFERENCE, within 2 levels a channel.
screen_shows() {
    xt grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/look.ppm" >/dev/null || { echo "cannot read the screen"; return 1; }
    expect same "$E2E_DEPTH" "$1" "$E2E_DIR/look.ppm"
}

# stamp_at X Y SIZE RRGGBB TEXT: a press and release at X,Y paints one stamp of SIZE in the
# color over what lay there; the area is kept for the comparison of the targets. Returns
# non-zero only when nothing was painted, which the checks after it would build on.
stamp_at() {
    local area why
    area=$(stamp_area "$1" "$2" "$3")
    # shellcheck disable=SC2086
    xt move "$1" "$2" wait 80 grab $area "$E2E_DIR/before.ppm" down 1 wait 20 up 1 >/dev/null
    # shellcheck disable=SC2086
    e2e_wait 10 area_changed $area || { e2e_result 1 "$5" "nothing painted at $1,$2 within 10 s"; return 1; }
    # The stamp is compared with one over the known background, so that must be what lay there.
    why=$(expect background "$E2E_DEPTH" "$E2E_DIR/before.ppm" "$(cut -d ' ' -f 1,2 <<<"$area" | tr ' ' ,)") ||
        { e2e_result 1 "$5" "$why"; return 1; }
    # shellcheck disable=SC2086
    xt wait 100 grab $area "$(e2e_artifact "stamp_$1_$2_$4.ppm")"
    check_known "$(stamp_difference "$E2E_DEPTH" "$4")" "$5" expect stamp "$E2E_DEPTH" "$E2E_RESOURCES/nozzle_$3.bmp" "$4" \
        "$E2E_DIR/before.ppm" "$(e2e_artifact "stamp_$1_$2_$4.ppm")" || true
}

# cursor_is RRGGBB MIRRORED HOTSPOT TEXT: the pointer over the window is the can in the color,
# within 5 s (a selection rebuilds it once the message that made it has been handled): its
# size, hotspot and outline, then its colors. Returns non-zero when the shape is wrong, so
# later checks need not build on it.
cursor_is() {
    local why
    why=$(e2e_wait 5 cursor_shaped "$3" "$2") || { e2e_result 1 "$4" "$(tail -n 1 <<<"$why")"; return 1; }
    check "$4" e2e_wait 5 cursor_matches "$@" || true
}
cursor_shaped() {
    local shape
    shape=$(xt cursor "$E2E_DIR/cursor.pam") || { echo "no cursor image"; return 1; }
    [ "$shape" = "32x32 $1" ] || { echo "the pointer is $shape, not 32x32 with its hotspot at $1"; return 1; }
    expect cursor-mask "$E2E_DIR/cursor.pam" "$2" "$E2E_RESOURCES"
}
cursor_matches() {
    cursor_shaped "$3" "$2" && expect cursor "$E2E_DEPTH" "$E2E_DIR/cursor.pam" "$1" "$2" "$E2E_RESOURCES"
}

# exit_code_is NAME CODE SECONDS TEXT: NAME ends within SECONDS with CODE, kept for the targets.
exit_code_is() {
    local code
    code=$(e2e_exit_code "$1" "$3") || { e2e_result 1 "$4" "$code"; return 1; }
    e2e_keep "$1.code" "$code"
    check "$4" test "$code" = "$2"
}

# settings_are TEXT [OFFSET=BYTE...]: the working directory's settings file, against the bytes
# of a first start with those changed; kept for the targets.
settings_are() {
    local text=$1
    shift
    [ -f "$E2E_WORK/settings.dat" ] && cp "$E2E_WORK/settings.dat" "$(e2e_artifact settings.dat)"
    check "$text" expect settings "$E2E_WORK/settings.dat" "$@"
}

# opened NAME TEXT: starts the program as NAME; a check named TEXT fails when it shows no window.
opened() {
    e2e_open "$1" >"$E2E_DIR/open.log" || { e2e_result 1 "$2" "$(cat "$E2E_DIR/open.log")"; return 1; }
}

still_running() { ! e2e_ended "$1" || { echo "it ended with $(cat "$E2E_DIR/$1.rc")"; return 1; }; }

# handled_since TEXT MIRRORED: "h" turns the can round, which shows that the program has
# handled all input before it; an absence after that is real, not a matter of waiting longer.
handled_since() {
    xt key h >/dev/null
    if [ "$2" = 1 ]; then cursor_is 000000 1 25,9 "$1"; else cursor_is 000000 0 6,9 "$1"; fi
}

shown_beneath_for() {
    expect same "$E2E_DEPTH" "$E2E_DIR/background.ppm" "$E2E_DIR/shown.ppm" || return 1
    e2e_holds_for "$1" screen_shows "$E2E_DIR/background.ppm"
}

# The program's start, a refused second copy, and Escape.
scenario_start() {
    opened first "starts and maps its window \"Zorbatik\"" || return 1
    # Under Wine, whatever version it reports, the window shows its copy of the desktop: from
    # the first look once the window is up, and at every look for 1.5 s after, so that a window
    # that turns black or white later shows it.
    check "the window shows the screen beneath it, at once and all along the next 1.5 s" shown_beneath_for 1500
    check "starts and maps its window \"Zorbatik\" over the whole display" e2e_window_covers_display "$E2E_WINDOW"
    # Under a compositor the paint must live in the window's own 32-bit content, or the next
    # repaint of the desktop would take it away.
    if [ "$E2E_TARGET" = linux-composited ]; then
        check "under the compositor the window is 32-bit, drawn with its own transparent content" \
            bash -c "xwininfo -id '$E2E_WINDOW' | grep -q 'Depth: 32'"
    fi
    e2e_start second
    exit_code_is second 4 30 "a second copy exits with 4"
    handled_since "the first copy still takes input after the second has gone: \"h\" turns its can" 0 || return 1
    check "having handled that input, the window still shows the screen beneath it" screen_shows "$E2E_DIR/background.ppm"
    check "the first copy keeps running beside it" still_running first
    check "the first copy's window is still there" test "$(e2e_find_window Zorbatik 10)" = "$E2E_WINDOW"
    xt key Escape
    exit_code_is first 0 20 "Escape ends it with 0"
    check "without \"s\" no settings file is left" test ! -e "$E2E_WORK/settings.dat"
}

# One press and release paints one stamp at the pointer, in the current color and size.
scenario_stamp() {
    opened run "starts" || return 1
    stamp_at 200 200 19 000000 "a press and release paints the 19-pixel stamp of slot 0 (black) at the pointer" || return 1
    xt key 1 >/dev/null
    stamp_at 260 200 19 FF0000 "after \"1\" the stamp is slot 1's red" || return 1
    xt key plus >/dev/null
    stamp_at 330 200 25 FF0000 "after \"+\" the stamp is 25 pixels" || return 1
    xt key minus key minus >/dev/null
    stamp_at 390 200 13 FF0000 "after \"-\" twice the stamp is 13 pixels" || return 1
    xt key minus key 5 >/dev/null
    stamp_at 440 200 13 FFFF00 "\"-\" at 13 keeps 13; slot 5 sprays yellow" || return 1
    xt key Escape
    exit_code_is run 0 20 "Escape ends it with 0"
}

# Holding still adds a stamp at the same spot on every tick of the 100 ms timer, and none
# once the button is up, neither there nor where the pointer moves.
scenario_hold() {
    local area strip times held fit status=0 stamps text
    opened run "starts" || return 1
    area=$(stamp_area 300 300 19)
    # From the release's spot to the one the pointer moves on to, 100 pixels to the right.
    strip="289 289 123 23"
    # shellcheck disable=SC2086
    xt move 300 300 wait 80 grab $area "$E2E_DIR/before.ppm" >/dev/null
    # The driver's own clock at the moment the press and the release reached the server.
    times=$(xt down 1 clock wait 1000 up 1 clock) || { e2e_result 1 "a held press" "the driver failed"; return 1; }
    held=$(($(tail -n 1 <<<"$times") - $(head -n 1 <<<"$times")))
    # shellcheck disable=SC2086
    xt wait 300 grab $area "$E2E_DIR/after.ppm" grab $strip "$E2E_DIR/strip.ppm"
    # Under Wine the .exe draws on its 32-bit copy of the desktop, and only what it shows is cut
    # to the screen's steps.
    fit=$(expect count "$E2E_DEPTH" "$E2E_RESOURCES/nozzle_19.bmp" 000000 "$E2E_DIR/before.ppm" "$E2E_DIR/after.ppm" \
        $([ "$E2E_PROGRAM" = windows ] && echo copy)) || status=$?
    stamps=$(head -n 1 <<<"$fit")
    text="holding still for $held ms paints one stamp at the press and one every 100 ms ($stamps stamps)"
    [ "$status" = 0 ] || { e2e_result 1 "$text" "$(tail -n 1 <<<"$fit")"; return 1; }
    # Ticks come at 100, 200... ms after the press, each handled no earlier than due: at most
    # one short of 1 + held / 100, from a tick that was due as the release came.
    check "$text" test "$stamps" -ge $((held / 100)) -a "$stamps" -le $((held / 100 + 1))
    # The pointer moves on; once "h" shows that the program has handled the movements, neither
    # the timer nor a movement paints, over five periods of the timer.
    xt move 330 300 wait 30 move 360 300 wait 30 move 400 300 wait 30 >/dev/null
    handled_since "it takes input after the release and the movements: \"h\" turns its can" 0 || return 1
    # shellcheck disable=SC2086
    check "no stamp follows the release, where it came nor where the pointer moves after it" \
        e2e_holds_for 500 area_is "$E2E_DIR/strip.ppm" $strip
    xt key Escape
    exit_code_is run 0 20 "Escape ends it with 0"
}

# "s" and Escape write the first start's bytes; the file loads at the next start and is
# rewritten as it was; a file with another state starts in that state.
scenario_settings() {
    opened first "starts" || return 1
    xt key s key Escape
    exit_code_is first 0 20 "\"s\" and Escape end it with 0"
    settings_are "they leave the 87 bytes of a first start" || return 1
    cp "$E2E_WORK/settings.dat" "$E2E_DIR/first_start.dat"

    opened second "starts with the file" || return 1
    cursor_is 000000 1 25,9 "with that file it starts in slot 0, mirrored"
    xt key Escape
    exit_code_is second 0 20 "Escape ends it with 0"
    check "the loaded file is rewritten byte for byte" cmp "$E2E_WORK/settings.dat" "$E2E_DIR/first_start.dat"

    # Slot 1 (red) current, not mirrored, nozzle 32, and three bytes past the end.
    printf '\x0b\x01\x00\x00\x20' | dd of="$E2E_WORK/settings.dat" bs=1 seek=0 conv=notrunc status=none
    printf '\xde\xad\xbe' >>"$E2E_WORK/settings.dat"
    opened third "starts with a changed file" || return 1
    cursor_is FF0000 0 6,9 "a file with slot 1 and no mirroring starts so"
    stamp_at 600 500 32 FF0000 "and sprays its 32-pixel nozzle in red" || return 1
    xt key Escape
    exit_code_is third 0 20 "Escape ends it with 0"
    settings_are "the file is rewritten with its state, 87 bytes long" 1=01 2=00 4=20
}

# Alt+F4 is refused until "n" lets system commands through.
scenario_altf4() {
    opened run "starts" || return 1
    xt keydown Alt_L key F4 keyup Alt_L >/dev/null
    handled_since "it takes input after Alt+F4: \"h\" turns its can" 0 || return 1
    check "Alt+F4 is refused" still_running run
    xt key n keydown Alt_L key F4 keyup Alt_L >/dev/null
    exit_code_is run 0 20 "after \"n\", Alt+F4 closes it with 0"
}

# A digit held past the threshold stores the current color into its slot; the release selects.
scenario_digit() {
    opened run "starts" || return 1
    # The server's auto-repeat repeats the held key: past 30 key-downs within 2.5 s.
    xt key 1 keydown 3 wait 2500 keyup 3 wait 100 >/dev/null
    cursor_is FF0000 1 25,9 "holding 3 while slot 1 (red) is current keeps red current"
    xt key 2 wait 50 key 3 >/dev/null
    stamp_at 500 200 19 FF0000 "slot 3 now holds red: a short 3 sprays red" || return 1
    xt key s key Escape
    exit_code_is run 0 20 "\"s\" and Escape end it with 0"
    settings_are "the file holds red in slot 3, and slot 3 current" 1=03 15=FF 16=00 17=00
}

# The pointer is the can in the current color with its hotspot; "h" mirrors it.
scenario_cursor() {
    opened run "starts" || return 1
    xt move 500 400 wait 100 >/dev/null
    cursor_is 000000 1 25,9 "the pointer is the mirrored can in black, hotspot 25,9"
    xt key h wait 100 >/dev/null
    cursor_is 000000 0 6,9 "\"h\" turns it round: hotspot 6,9"
    xt key 5 wait 100 >/dev/null
    cursor_is FFFF00 0 6,9 "slot 5 paints it yellow (the plain can)"
    xt key h wait 100 >/dev/null
    cursor_is FFFF00 1 25,9 "\"h\" again mirrors it back"
    xt key Escape
    exit_code_is run 0 20 "Escape ends it with 0"
}

# The right button opens "Spray Can Store"; Escape cancels and the paint under it comes back.
scenario_dialog_cancel() {
    local dialog
    opened run "starts" || return 1
    stamp_at 400 290 19 000000 "a stamp where the dialog will open" || return 1
    xt grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_before.ppm" click 3 >/dev/null
    dialog=$(e2e_find_window "Spray Can Store" 20)
    e2e_keep dialog.title "$(timeout 10 xdotool getwindowname "${dialog:-0}" 2>/dev/null)"
    check "the right button opens a window titled \"Spray Can Store\"" test -n "$dialog" || return 1
    e2e_keep dialog.size "$(e2e_window_area "$dialog" | cut -d ' ' -f 3,4 | tr ' ' x)"
    # Every pixel of the cells shows its color exactly where the screen keeps 8 bits a channel.
    [ "$E2E_DEPTH" = 24 ] && e2e_keep dialog.basic_colors "$(basic_colors "$dialog")"
    xt key Escape >/dev/null
    check "Escape closes it" e2e_wait 20 window_gone "Spray Can Store"
    xt move 400 290 wait 500 grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_after.ppm" >/dev/null
    check "the screen shows again what lay under the dialog, the paint and all" \
        expect same "$E2E_DEPTH" "$E2E_DIR/screen_before.ppm" "$E2E_DIR/screen_after.ppm"
    cursor_is 000000 1 25,9 "cancel keeps slot 0 current"
    xt key Escape
    exit_code_is run 0 20 "Escape ends it with 0"
}

# Enter takes the dialog's color into the custom slot and makes it current.
scenario_dialog_accept() {
    local dialog
    opened run "starts" || return 1
    xt key 1 >/dev/null
    stamp_at 512 384 19 FF0000 "a red stamp where the dialog will open" || return 1
    xt grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_before.ppm" move 512 384 wait 80 click 3 >/dev/null
    dialog=$(e2e_find_window "Spray Can Store" 20)
    check "the right button opens \"Spray Can Store\"" test -n "$dialog" || return 1
    # It opens on red, the current color; green 128 makes it orange.
    dialog_set_green 128 >/dev/null
    xt key Return >/dev/null
    check "Enter closes it" e2e_wait 20 window_gone "Spray Can Store"
    xt move 600 600 wait 500 grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_after.ppm" >/dev/null
    check "the screen shows again what lay under the dialog, the paint and all" \
        expect same "$E2E_DEPTH" "$E2E_DIR/screen_before.ppm" "$E2E_DIR/screen_after.ppm"
    xt move 600 600 wait 100 >/dev/null
    cursor_is FF8000 1 25,9 "the pointer shows the chosen orange"
    stamp_at 600 600 19 FF8000 "the next stamp is orange" || return 1
    xt key 2 wait 50 key l >/dev/null
    stamp_at 660 600 19 FF8000 "\"l\" selects the custom slot again" || return 1
    xt key s key Escape
    exit_code_is run 0 20 "\"s\" and Escape end it with 0"
    settings_are "the file holds orange in the custom slot, filled and current" 1=0A 5=01 36=FF 37=80 38=00
}

# A click on a basic color and one on OK take that color into the custom slot.
scenario_dialog_basic() {
    local dialog
    opened run "starts" || return 1
    xt move 512 384 wait 80 click 3 >/dev/null
    dialog=$(e2e_find_window "Spray Can Store" 20)
    check "the right button opens \"Spray Can Store\"" test -n "$dialog" || return 1
    # Orange, the second cell of the fourth row; then OK.
    # shellcheck disable=SC2046
    xt move $(dialog_point "$dialog" 50 101) wait 100 click 1 wait 200 move $(dialog_point "$dialog" 51 282) wait 100 \
        click 1 >/dev/null
    check "a click on orange and one on OK close it" e2e_wait 20 window_gone "Spray Can Store"
    xt move 600 600 wait 300 >/dev/null
    cursor_is FF8000 1 25,9 "the pointer shows the orange clicked"
    stamp_at 600 600 19 FF8000 "the next stamp is orange" || return 1
    xt key s key Escape
    exit_code_is run 0 20 "\"s\" and Escape end it with 0"
    settings_are "the file holds orange in the custom slot, filled and current" 1=0A 5=01 36=FF 37=80 38=00
}

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
pointer_free() { ! xt pointer-taken >/dev/null 2>&1 || { echo "another client holds the pointer"; return 1; }; }

# Under a window manager (openbox) the dialog's title bar drags it: nothing holds the pointer
# while it is open. Under Wine the probe shows first what held it, and how it is let go.
scenario_dialog_drag() {
    local manager status=0
    openbox --sm-disable >"$E2E_DIR/openbox.log" 2>&1 &
    manager=$!
    if e2e_wait 20 window_manager_running; then
        dialog_drag_under_manager || status=$?
    else
        e2e_result 1 "openbox starts" "$(tail -n 1 "$E2E_DIR/openbox.log")"
        status=1
    fi
    e2e_end_programs
    e2e_end_pid "$manager"
    return "$status"
}

dialog_drag_under_manager() {
    local dialog x y width height x2 y2 w2 h2
    if [ "$E2E_PROGRAM" = windows ]; then
        check "under openbox Wine holds the pointer while a full-screen window's dialog is open" probe_pointer_held keep
        check "ClipCursor(NULL) alone, once the dialog is in front, leaves it held" probe_pointer_held null
        check "a clip one row short, then none, once the dialog is in front, lets it go" probe_pointer_free free
    fi
    opened run "starts under openbox" || return 1
    stamp_at 512 384 19 000000 "a stamp where the dialog will open" || return 1
    xt grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_before.ppm" move 512 384 wait 80 click 3 >/dev/null
    dialog=$(e2e_find_window "Spray Can Store" 20)
    check "the right button opens \"Spray Can Store\"" test -n "$dialog" || return 1
    xt wait 500 >/dev/null
    check "nothing holds the pointer while it is open" pointer_free
    # Dragged by its title bar, a little above its own top edge.
    read -r x y width height < <(e2e_window_area "$dialog")
    xt move $((x + width / 3)) $((y - 10)) wait 150 down 1 wait 150 move $((x + width / 3 + 20)) $((y + 10)) wait 100 \
        move $((x + width / 3 - 150)) $((y + 110)) wait 200 up 1 wait 500 >/dev/null
    read -r x2 y2 w2 h2 < <(e2e_window_area "$dialog")
    check "its title bar drags it (from $x,$y to $x2,$y2)" test $((x - x2)) -ge 120 -a $((y2 - y)) -ge 90
    # Alt and a drag from inside it, openbox's move: the button reaches the manager, not a grab.
    xt move $((x2 + width / 2)) $((y2 + h2 / 2)) wait 150 keydown Alt_L wait 100 down 1 wait 150 \
        move $((x2 + width / 2 + 20)) $((y2 + h2 / 2 - 10)) wait 100 move $((x2 + width / 2 + 140)) $((y2 + h2 / 2 - 80)) \
        wait 200 up 1 wait 100 keyup Alt_L wait 500 >/dev/null
    read -r x y width height < <(e2e_window_area "$dialog")
    check "Alt and a drag inside it move it (from $x2,$y2 to $x,$y)" test $((x - x2)) -ge 120 -a $((y2 - y)) -ge 70
    xt key Escape >/dev/null
    check "Escape closes it" e2e_wait 20 window_gone "Spray Can Store"
    xt move 512 384 wait 500 grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_after.ppm" >/dev/null
    check "the screen shows again what lay under it where it opened and where it was dragged to" \
        expect same "$E2E_DEPTH" "$E2E_DIR/screen_before.ppm" "$E2E_DIR/screen_after.ppm"
    xt key Escape
    exit_code_is run 0 20 "Escape ends it with 0"
}

# Another window appears over the program's and goes away. Where the system composes (Windows
# 10 and Wine set to it; the Linux build under a compositing manager) every painted pixel
# shows again. On a plain X server the Linux build draws on the screen itself, as Windows XP
# does, and what another window leaves on it is the server's: only the paint beside it is
# the program's to keep.
scenario_cover() {
    opened run "starts" || return 1
    stamp_at 300 300 19 000000 "a stamp where the other window will lie" || return 1
    stamp_at 500 300 19 000000 "a stamp beside it" || return 1
    xt grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_before.ppm" grab 470 270 60 60 "$E2E_DIR/beside_before.ppm" \
        cover 250 250 120 120 500 wait 500 \
        grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_after.ppm" grab 470 270 60 60 "$E2E_DIR/beside_after.ppm" >/dev/null
    if [ "$E2E_PROGRAM" = linux ] && [ "$E2E_COMPOSITOR" = 0 ]; then
        check "once the other window has gone, the paint beside it is still there" \
            expect same "$E2E_DEPTH" "$E2E_DIR/beside_before.ppm" "$E2E_DIR/beside_after.ppm"
    else
        check "once the other window has gone, the screen shows every painted pixel again" \
            expect same "$E2E_DEPTH" "$E2E_DIR/screen_before.ppm" "$E2E_DIR/screen_after.ppm"
    fi
    xt key Escape
    exit_code_is run 0 20 "Escape ends it with 0"
}

# A press, a hold and a release play the fade-in, the loop and the fade-out, in that order;
# after "m" a stroke plays nothing, and the file keeps the muting.
scenario_sound() {
    e2e_start_recorder
    opened run "starts" || return 1
    xt move 700 300 wait 80 down 1 wait 800 up 1 wait 1000 key m wait 100 down 1 wait 800 up 1 wait 500 \
        key s key Escape >/dev/null
    exit_code_is run 0 20 "Escape ends it with 0"
    e2e_stop_recorder
    check "press, hold and release play the fade-in, the loop and the fade-out in order; after \"m\" a stroke is silent" \
        expect sound "$E2E_DIR/sound.raw" "$E2E_RESOURCES/fadein.wav" "$E2E_RESOURCES/spray.wav" \
        "$E2E_RESOURCES/fadeout.wav"
    settings_are "the file keeps the muting" 3=01
}

# The wheel steps through the ring, passing over the custom slot while it is empty.
scenario_wheel() {
    opened run "starts" || return 1
    xt move 500 400 wait 100 click 5 >/dev/null
    cursor_is 808080 1 25,9 "the wheel back from slot 0 passes the empty custom slot to slot 9 (grey)" || return 1
    xt click 4 >/dev/null
    cursor_is 000000 1 25,9 "the wheel forward from slot 9 passes it again, to slot 0 (black)" || return 1
    xt click 4 >/dev/null
    cursor_is FF0000 1 25,9 "the wheel forward again selects slot 1 (red)" || return 1
    stamp_at 300 300 19 FF0000 "and sprays it" || return 1
    xt key s key Escape
    exit_code_is run 0 20 "\"s\" and Escape end it with 0"
    settings_are "the file holds slot 1 current" 1=01
}

# use_layout LAYOUT KEYSYM: the server's keyboard set to the XKB layout, whose digit row puts
# KEYSYM unshifted on the key of 1. The server's keyboard takes a new map with its next key.
use_layout() {
    setxkbmap -layout "$1" >/dev/null 2>&1 || return 1
    xt key Shift_L >/dev/null
    xkbcomp -xkb "$DISPLAY" - 2>/dev/null | grep -A2 '<AE01> {' | grep -Eq "\\[ *$2,"
}

# Under French AZERTY and Czech QWERTZ the digit row gives other characters unshifted ("&",
# "+", accents) and its digits with Shift: its keys still select and store slots by their
# place, as Windows takes them; "+", "-", "h", "s" and Escape act by their characters, and the
# keypad's keys select nothing, with Num Lock or without. The keyboard is set back after.
scenario_layouts() {
    local status=0
    layouts_french_and_czech || status=$?
    use_layout us 1 || e2e_result 1 "the keyboard set back to US"
    return "$status"
}

layouts_french_and_czech() {
    check "the server's keyboard is French AZERTY (\"&\" on the key of 1)" use_layout fr ampersand || return 1
    opened run "starts under AZERTY" || return 1
    xt key ampersand >/dev/null
    stamp_at 200 200 19 FF0000 "the key of 1 (\"&\" unshifted) selects slot 1's red" || return 1
    # The server's auto-repeat repeats the held key: past 30 key-downs within 2.5 s.
    xt keydown quotedbl wait 2500 keyup quotedbl wait 100 key eacute wait 50 key quotedbl >/dev/null
    stamp_at 260 200 19 FF0000 "holding the key of 3 (a double quote unshifted) stores red there; a short press of it sprays red" || return 1
    xt key plus >/dev/null
    stamp_at 330 200 25 FF0000 "\"+\" (Shift and \"=\") makes the stamp 25 pixels" || return 1
    # The key of 6 gives "-" unshifted: the character and the digit both act, as on Windows.
    xt key minus >/dev/null
    stamp_at 390 200 19 800080 "the key of 6 (\"-\" unshifted) makes it 19 pixels and selects slot 6's purple" || return 1
    xt key KP_Subtract key KP_2 key Num_Lock key KP_2 key Num_Lock >/dev/null
    stamp_at 440 200 13 800080 "the keypad's \"-\" makes it 13; its 2, with Num Lock and without, selects nothing" || return 1
    xt key h >/dev/null
    cursor_is 800080 0 6,9 "\"h\" turns the can round"
    xt key s key Escape
    exit_code_is run 0 20 "\"s\" and Escape end it with 0"
    settings_are "the file holds red in slot 3, slot 6 current, nozzle 13, not mirrored" 1=06 2=00 4=0D 15=FF 16=00 17=00 ||
        return 1

    check "the server's keyboard is Czech (\"+\" on the key of 1)" use_layout cz plus || return 1
    opened czech "starts under the Czech layout with that file" || return 1
    xt key plus >/dev/null
    stamp_at 500 300 19 FF0000 "the key of 1 (\"+\" unshifted) makes the stamp 19 pixels and selects slot 1's red" ||
        return 1
    xt key zcaron >/dev/null
    stamp_at 560 300 19 800080 "the key of 6 (\"ž\" unshifted) selects slot 6's purple" || return 1
    xt key Escape
    exit_code_is czech 0 20 "Escape ends it with 0"
}

# The .exe at 144 dots per inch (150 %): its manifest makes it aware of the display's scale,
# so the window covers every physical pixel and each stamp lands under the pointer, as the
# Linux build, which knows no scale, paints them.
scenario_dpi() {
    local at="at 144 dots per inch"
    if [ "$E2E_PROGRAM" = windows ]; then
        e2e_wine_dpi 144 || { e2e_result 1 "Wine set to 144 dots per inch"; return 1; }
        check "at 144 dots per inch a program with Zorbatik's manifest is aware of the scale and sees 1024x768 pixels" \
            probe_system '^dpi 144 screen 1024x768' '^awareness [12]'
    else
        at="where no scale applies"
    fi
    if opened run "starts $at"; then
        check "the window covers the whole display $at" e2e_window_covers_display "$E2E_WINDOW"
        stamp_at 700 500 19 000000 "a stamp lands under the pointer $at" &&
            stamp_at 1010 750 19 000000 "and one near the display's far corner"
        xt key Escape
        exit_code_is run 0 20 "Escape ends it with 0"
    fi
    if [ "$E2E_PROGRAM" = windows ]; then e2e_wine_dpi 96 || e2e_result 1 "Wine set back to 96 dots per inch"; fi
}

# The .exe ships without debugging information; zorbatik.exe.debug beside it holds it, the
# program's own included, and the .exe's debug link names that file with its CRC.
debugging_kept_beside() {
    i686-w64-mingw32-objdump -h "$E2E_EXE" >"$E2E_DIR/sections.txt" || return 1
    ! grep -q ' \.debug_' "$E2E_DIR/sections.txt" || { echo "the .exe holds debugging sections"; return 1; }
    i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$E2E_DIR/debuglink.bin" "$E2E_EXE" "$E2E_DIR/unused.exe" ||
        { echo "the .exe has no debug link"; return 1; }
    expect debuglink "$E2E_DIR/debuglink.bin" "$E2E_EXE.debug" || return 1
    i686-w64-mingw32-objdump --dwarf=info "$E2E_EXE.debug" >"$E2E_DIR/debug_info.txt" 2>/dev/null || true
    grep -q 'DW_AT_name.*app/win_main\.cpp' "$E2E_DIR/debug_info.txt" ||
        { echo "zorbatik.exe.debug holds nothing of app/win_main.cpp"; return 1; }
}

# The .exe's own resources, read from the file: the spray can as its icon at 16, 32 and 48
# pixels, its version record, and what its manifest asks for; its debugging information.
scenario_resources() {
    [ "$E2E_PROGRAM" = windows ] || return 0
    check "the .exe carries no debugging information; zorbatik.exe.debug beside it does, linked by name and CRC" \
        debugging_kept_beside
    local report version
    report=$(cd "$E2E_DIR" && HOME=$E2E_DIR/home timeout 30 wine "$E2E_DIR/probes/resources_probe.exe" \
        "$(winepath -w "$E2E_EXE" 2>/dev/null)" 2>/dev/null | tr -d '\r')
    check "the icon holds the spray can at 16, 32 and 48 pixels, 32 bits each" \
        test "$(grep '^icon' <<<"$report" | tr '\n' ' ')" = "icon 16x16 32 icon 32x32 32 icon 48x48 32 "
    version=$("$E2E_LINUX_PROGRAM" --version | sed -n 's/^zorbatik //p')
    check "the version record names Zorbatik, zorbatik.exe and the version the Linux build's --version prints ($version)" \
        test "$(grep -E '^(FileDescription|FileVersion|ProductName|OriginalFilename) ' <<<"$report")" = \
            "$(printf 'FileDescription Zorbatik, a spray-paint toy\nFileVersion %s\nProductName Zorbatik\nOriginalFilename zorbatik.exe' "$version")"
    check "the manifest asks for per-monitor (v2) DPI awareness, aware of the system's scale before that" \
        grep -qz 'manifest dpiAware true.manifest dpiAwareness PerMonitorV2, System' <<<"$report"
    check "the manifest asks for common controls 6 and names Vista to Windows 11 as supported" \
        grep -qz 'manifest Common-Controls 6.0.0.0.manifest supportedOS 5' <<<"$report"
}

# The screen's two halves as monitors: "X Y" where each lies.
declare -A MONITOR_AT=([LEFT]="0 0" [RIGHT]="1024 0")
monitor_geometry() { echo "1024/270x768/203+${MONITOR_AT[$1]% *}+${MONITOR_AT[$1]#* }"; }
listed_monitors() { xrandr --listmonitors | awk 'NR > 1 {gsub(/[+*]/, "", $2); printf "%s ", $2}'; }

# split_screen PRIMARY: the 2048x768 screen as the monitors LEFT and RIGHT side by side, the
# PRIMARY one listed first (it takes the screen's output), as RandR and Xinerama list them: the
# Linux build and Wine make that one primary. Wine reads the monitors as it starts.
split_screen() {
    local other=RIGHT
    [ "$1" = RIGHT ] && other=LEFT
    xrandr --delmonitor LEFT >/dev/null 2>&1 || true
    xrandr --delmonitor RIGHT >/dev/null 2>&1 || true
    xrandr --setmonitor "$1" "$(monitor_geometry "$1")" screen >/dev/null 2>&1 &&
        xrandr --setmonitor "$other" "$(monitor_geometry "$other")" none >/dev/null 2>&1 || return 1
    [ "$(listed_monitors)" = "$1 $other " ] || { echo "the monitors are $(listed_monitors)"; return 1; }
    if [ "$E2E_PROGRAM" = windows ]; then e2e_stop_wine; fi
}

# The split of the list's own scenarios: the RIGHT monitor primary.
split_for_list() { [ "$(listed_monitors)" = "RIGHT LEFT " ] || split_screen RIGHT; }

dialog_centre_near() {
    local x y width height
    read -r x y width height < <(e2e_window_area "$1")
    [ $((x + width / 2 - $2)) -le 16 ] && [ $(($2 - x - width / 2)) -le 16 ] && [ $((y + height / 2 - $3)) -le 16 ] &&
        [ $(($3 - y - height / 2)) -le 16 ] || { echo "the dialog lies at $x,$y, ${width}x$height"; return 1; }
}

# dialog_on MONITOR: the right button on the monitor opens the dialog centred on it (within 16
# pixels: under Wine the X window is its client area, inside the frame Wine centres); its
# cancel leaves the screen as it was, paint and all.
dialog_on() {
    local at=${MONITOR_AT[$1]} dialog centre_x centre_y
    centre_x=$((${at% *} + 512)) centre_y=$((${at#* } + 384))
    xt move $((centre_x - 200)) $((centre_y + 250)) wait 100 grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_before.ppm" \
        click 3 >/dev/null
    dialog=$(e2e_find_window "Spray Can Store" 20)
    check "the right button on the $1 monitor opens \"Spray Can Store\"" test -n "$dialog" || return 1
    check "centred on the $1 monitor" dialog_centre_near "$dialog" "$centre_x" "$centre_y"
    xt key Escape >/dev/null
    check "Escape closes it" e2e_wait 20 window_gone "Spray Can Store"
    xt wait 500 grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/screen_after.ppm" >/dev/null
    check "the screen shows again what lay under it, the paint on both monitors and all" \
        expect same "$E2E_DEPTH" "$E2E_DIR/screen_before.ppm" "$E2E_DIR/screen_after.ppm"
}

# two_monitors PRIMARY DPI: the program over both monitors, the PRIMARY one primary, the .exe
# at DPI: its window covers both, shows the desktop of both, its stamps land under the pointer
# on each, and its dialog opens centred on the monitor under the pointer.
two_monitors() {
    local at="with the $1 monitor primary"
    [ "$2" = 96 ] || at="$at at $2 dots per inch"
    check "the screen splits into two monitors, $1 first" split_screen "$1" || return 1
    if [ "$E2E_PROGRAM" = windows ]; then
        check "Wine lists both monitors at $2 dots per inch, the $1 one primary at 0,0, and its coordinates on them are the X server's pixels" \
            probe_monitors "$1" "$2"
    fi
    opened run "starts over two monitors $at" || return 1
    check "its window covers both monitors" e2e_window_covers_display "$E2E_WINDOW"
    check "it shows the desktop of both beneath it" expect same "$E2E_DEPTH" "$E2E_DIR/background.ppm" "$E2E_DIR/shown.ppm"
    stamp_at 300 300 19 000000 "a stamp lands under the pointer on the left monitor $at" || return 1
    stamp_at 1700 500 19 000000 "and one on the right monitor" || return 1
    stamp_at 1030 600 19 000000 "and one where they meet" || return 1
    dialog_on LEFT || return 1
    dialog_on RIGHT || return 1
    xt key Escape
    exit_code_is run 0 20 "Escape ends it with 0"
}

scenario_monitors_left() { two_monitors LEFT 96; }
scenario_monitors_right() { two_monitors RIGHT 96; }

# Wine gives every monitor the one scale of the system (it knows no scale of a monitor's own):
# at 144 dots per inch both monitors are at 144, and the stamps still land under the pointer.
scenario_monitors_dpi() {
    if [ "$E2E_PROGRAM" != windows ]; then
        two_monitors RIGHT 96
        return
    fi
    e2e_wine_dpi 144 || { e2e_result 1 "Wine set to 144 dots per inch"; return 1; }
    two_monitors RIGHT 144 || true
    e2e_end_programs
    e2e_wine_dpi 96 || e2e_result 1 "Wine set back to 96 dots per inch"
}
