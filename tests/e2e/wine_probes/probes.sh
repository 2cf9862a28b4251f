# shellcheck shell=bash
# The minimal programs that show where Wine differs from Windows, built with the Windows
# build's cross-compiler and run on the current display before the scenarios. A difference
# that its probe shows in this run is recorded, and only then may the one check that
# check_known names with its key fail as an expected failure (driver.sh), and only within the
# difference's bound where it has one; a check so marked that passes as on Windows fails the
# run, its mark no longer fitting.

E2E_PROBES=$(dirname "${BASH_SOURCE[0]}")

# What Wine does otherwise than Windows, by key; the probe that shows each is in E2E_WINE_PROBES.
declare -A E2E_WINE_DIFFERENCES=(
    [green16]="16-bit bitmaps hold 5-5-5 words on a 5-6-5 display, so a nozzle mask loaded into one keeps 5 bits of green, not 6, and a stamp with green in its color lands up to a 6-bit step apart (wine_probes/depth_probe.c)"
    [dialog_hls]="the color dialog converts between red, green and blue and hue, saturation and luminosity otherwise than Windows' own conversion (shlwapi's ColorRGBToHLS and ColorHLSToRGB, which Wine has alike): it drops fractions that Windows rounds, so 192,192,192 shows Lum 180, not 181, and it shows white with Sat 240 (wine_probes/color_dialog_probe.c)"
)
# What a difference may change, where it is bounded: a check marked with it is told the key
# and fails when it differs by more (check_known in driver.sh).
declare -A E2E_WINE_BOUNDS=(
    [green16]="green within one 6-bit step, red and blue within the usual 2 levels"
)
declare -A E2E_WINE_PROBES=(
    [green16]=probe_bitmap_words_555
    [dialog_hls]=probe_dialog_rounds_otherwise
)

# The probes and what each links beyond GDI and USER; the system probe carries Zorbatik's
# manifest, so that it sees the system as zorbatik.exe does. The file holder is built with
# them, for the scenarios: another program holding the settings file.
declare -A E2E_PROBE_LIBRARIES=(
    [cursor_probe]="" [unpainted_window]="" [depth_probe]="" [back_buffer]=-lmsimg32 [layered_window]=""
    [system_probe]=manifest [resources_probe]=-lversion [monitor_probe]=manifest [pointer_clip]=-lcomdlg32
    [color_dialog_probe]="-lcomdlg32 -lshlwapi" [file_holder]=""
)

build_probe() {
    local probe=$1 extra=${E2E_PROBE_LIBRARIES[$1]}
    [ -s "$E2E_DIR/probes/$probe.exe" ] && return 0
    if [ "$extra" = manifest ]; then
        printf '1 24 "%s"\n' "$E2E_RESOURCES/zorbatik.manifest" >"$E2E_DIR/probes/manifest.rc"
        i686-w64-mingw32-windres "$E2E_DIR/probes/manifest.rc" -O coff -o "$E2E_DIR/probes/manifest.res" \
            >"$E2E_DIR/probes/$probe.log" 2>&1 || return 1
        extra=$E2E_DIR/probes/manifest.res
    fi
    # shellcheck disable=SC2086
    i686-w64-mingw32-gcc -O1 -Wall -Wextra -static -o "$E2E_DIR/probes/$probe.exe" "$E2E_PROBES/$probe.c" $extra \
        -lgdi32 -luser32 >>"$E2E_DIR/probes/$probe.log" 2>&1
}

# probe_run NAME ARGUMENT: starts the probe, waits for its window, points at it.
probe_run() {
    e2e_launch "probe_$1" wine "$E2E_DIR/probes/$1.exe" "$2"
    e2e_find_window "$3" 30 >/dev/null || { echo "no window $3"; return 1; }
    xt move 500 400 wait 300 move 510 400 wait 300 >/dev/null
}

probe_end() {
    xt key Escape >/dev/null
    e2e_exit_code "probe_$1" 10 >/dev/null
}

# A red square's left half and clear right half, hotspot 3,4, as the cursor probe makes it.
probe_cursor_shape() {
    probe_run cursor_probe "$1" CursorProbe || return 1
    xt cursor "$E2E_DIR/probe.pam"
    probe_end cursor_probe
}

probe_destroyed_cursor() { [ "$(probe_cursor_shape destroy)" = "1x1 0,0" ]; }
probe_monochrome_cursor() { [ "$(probe_cursor_shape mono)" = "32x32 3,4" ]; }

# Shown black, and read black through its own device context.
probe_unpainted_window() {
    probe_run unpainted_window "" UnpaintedProbe || return 1
    xt wait 500 grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/probe.ppm" >/dev/null
    probe_end unpainted_window
    ! expect same "$E2E_DEPTH" "$E2E_DIR/background.ppm" "$E2E_DIR/probe.ppm" >/dev/null &&
        grep -q '^000000' "$E2E_DIR/probe_unpainted_window.log"
}

# The words that pure red becomes in a bitmap made from a DIB: PATTERN on this display.
probe_bitmap_words() {
    local words
    words=$(cd "$E2E_DIR" && HOME=$E2E_DIR/home timeout 30 wine "$E2E_DIR/probes/depth_probe.exe" 2>/dev/null | tr -d '\r')
    grep -q "$1" <<<"$words" || { echo "$words" | tail -n 1; return 1; }
}
probe_bitmap_words_555() { [ "$E2E_DEPTH" = 16 ] && probe_bitmap_words 'CreateDIBitmap 16 bits.*red 00 7C'; }

# "R G B" of an RRGGBB pixel.
channels() { echo $((16#${1:0:2})) $((16#${1:2:2})) $((16#${1:4:2})); }

# near_red_over BEFORE AFTER: AFTER is red at alpha 128 (premultiplied 128) over BEFORE,
# within the steps of a 16-bit screen.
near_red_over() {
    local before after expected i
    read -r -a before < <(channels "$1")
    read -r -a after < <(channels "$2")
    expected=($((128 + before[0] * 127 / 255)) $((before[1] * 127 / 255)) $((before[2] * 127 / 255)))
    for i in 0 1 2; do
        [ $((after[i] - expected[i])) -le 8 ] && [ $((expected[i] - after[i])) -le 8 ] ||
            { echo "$2 is not red at alpha 128 over $1"; return 1; }
    done
}

# The back buffer (back_buffer.c), what the program does where the system composes: the
# desktop beside the paint, the paint blended on the desktop, and both as they were once
# another window has passed over them.
probe_back_buffer() {
    local before
    before=$(xt pixel 220 220) || return 1
    probe_run back_buffer "" BackBufferProbe || return 1
    e2e_wait 10 grep -q '^bounds 200,200 240,240' "$E2E_DIR/probe_back_buffer.log" ||
        { echo "it did not present the square's bounds"; probe_end back_buffer; return 1; }
    xt wait 200 grab 100 100 60 60 "$E2E_DIR/probe_beside.ppm" grab 180 180 80 80 "$E2E_DIR/probe_painted.ppm" \
        cover 170 170 100 100 500 wait 500 grab 180 180 80 80 "$E2E_DIR/probe_uncovered.ppm" >/dev/null
    local painted
    painted=$(xt pixel 220 220)
    probe_end back_buffer
    expect background "$E2E_DEPTH" "$E2E_DIR/probe_beside.ppm" 100,100 && near_red_over "$before" "$painted" &&
        expect same "$E2E_DEPTH" "$E2E_DIR/probe_painted.ppm" "$E2E_DIR/probe_uncovered.ppm"
}

# The layered window (layered_window.c), the other way: without a compositing manager Wine
# shows its partly clear paint over black, not over the desktop, and a press on a clear pixel
# goes through to what lies beneath instead of reaching the window.
probe_layered_window() {
    local painted
    probe_run layered_window "" LayeredProbe || return 1
    xt wait 300 grab 580 580 40 40 "$E2E_DIR/probe_clear.ppm" move 600 600 click 1 move 220 220 click 1 wait 300 >/dev/null
    painted=$(xt pixel 220 220)
    probe_end layered_window
    local channel
    read -r -a channel < <(channels "$painted")
    [ "${channel[1]}" -le 8 ] && [ "${channel[2]}" -le 8 ] || { echo "the paint is $painted, not red over black"; return 1; }
    expect background "$E2E_DEPTH" "$E2E_DIR/probe_clear.ppm" 580,580 || return 1
    grep -q '^down 220,220' "$E2E_DIR/probe_layered_window.log" || { echo "a press on the paint did not reach it"; return 1; }
    ! grep -q '^down 600,600' "$E2E_DIR/probe_layered_window.log" || { echo "a press on a clear pixel reached it"; return 1; }
}

# probe_system PATTERN...: what the system probe prints matches every PATTERN.
probe_system() {
    local report pattern
    report=$(cd "$E2E_DIR" && HOME=$E2E_DIR/home timeout 30 wine "$E2E_DIR/probes/system_probe.exe" 2>/dev/null | tr -d '\r')
    for pattern in "$@"; do
        grep -q "$pattern" <<<"$report" || { echo "not \"$pattern\": $(tr '\n' ' ' <<<"$report")"; return 1; }
    done
}

# What the color dialog probe prints in MODE for the VALUES (wine_probes/color_dialog_probe.c).
probe_color_dialog() {
    # shellcheck disable=SC2086
    (cd "$E2E_DIR" && HOME=$E2E_DIR/home timeout 60 wine "$E2E_DIR/probes/color_dialog_probe.exe" "$1" $2 2>/dev/null |
        tr -d '\r')
}

probe_dialog_rounds_otherwise() {
    [ "$(probe_color_dialog rgb '192 192 192')" = "rgb 192 192 192 hls 160 0 180" ] &&
        [ "$(probe_color_dialog shl-rgb '192 192 192')" = "rgb 192 192 192 hls 160 0 181" ]
}

# Colors whose hue, saturation and luminosity the dialogs are compared on: the primaries and
# secondaries, greys (whose hue is undefined) from black to white, and colors between; and
# hues, saturations and luminosities whose colors they are compared on.
E2E_CONVERSION_RGB="255 0 0 255 255 0 0 255 0 0 255 255 0 0 255 255 0 255 0 0 0 1 1 1 128 128 128 192 192 192
    254 254 254 255 255 255 1 2 3 200 100 50 12 200 120 64 128 255 0 0 1 254 254 255 128 64 64 255 128 192
    0 128 64 64 0 128 255 7 0 10 250 30 99 33 180 240 240 10"
E2E_CONVERSION_HLS="0 240 120 40 240 120 80 240 120 120 240 120 160 240 120 200 240 120 0 0 0 0 0 240 100 0 60
    160 0 181 20 200 10 40 120 60 239 240 239 239 240 120 13 144 118 103 213 100 147 240 150 60 60 200 220 30 30
    180 120 240 5 1 1"

# Our dialog's conversion against Windows' own under Wine, which must agree on every line, and
# against what the system's color dialog shows under Wine for the same values: where that
# agrees with Windows' own, ours must show the same; where not, Wine's dialog differs.
check_dialog_conversions() {
    local dir=$E2E_DIR/conversions E2E_PROGRAM=windows
    mkdir -p "$dir"
    { probe_color_dialog shl-rgb "$E2E_CONVERSION_RGB"; probe_color_dialog shl-hls "$E2E_CONVERSION_HLS"; } \
        >"$dir/system.txt"
    { probe_color_dialog rgb "$E2E_CONVERSION_RGB"; probe_color_dialog hls "$E2E_CONVERSION_HLS"; } >"$dir/dialog.txt"
    local lines agreeing
    lines=$(wc -l <"$dir/system.txt")
    check "Windows' own conversion under Wine converts as our dialog does, both ways ($lines values, greys among them)" \
        expect conversions "$dir/system.txt"
    grep -Fxf "$dir/system.txt" "$dir/dialog.txt" >"$dir/dialog_agreeing.txt" || true
    grep -vFxf "$dir/system.txt" "$dir/dialog.txt" >"$dir/dialog_differing.txt" || true
    agreeing=$(wc -l <"$dir/dialog_agreeing.txt")
    check "the color dialog under Wine shows what ours does for the $agreeing of $lines values it converts as Windows does" \
        expect conversions "$dir/dialog_agreeing.txt"
    if [ -s "$dir/dialog_differing.txt" ]; then
        check_known dialog_hls "the color dialog under Wine shows what ours does for the other $((lines - agreeing))" \
            expect conversions "$dir/dialog_differing.txt"
    fi
}

run_wine_probes() {
    local probe key
    E2E_SCENARIO=wine_probes
    E2E_WORK=$E2E_DIR/work/$E2E_DEPTH/windows/wine_probes
    mkdir -p "$E2E_DIR/probes" "$E2E_WORK"
    for probe in "${!E2E_PROBE_LIBRARIES[@]}"; do
        build_probe "$probe" ||
            { e2e_result 1 "the probe $probe builds" "$(tail -n 1 "$E2E_DIR/probes/$probe.log")"; return 1; }
    done
    # What the prefix tells a program with Zorbatik's manifest, which decides how it draws.
    case $E2E_TARGET in
    windows) check "Wine set to Windows 10 reports 10.0 to a program with Zorbatik's manifest, and dwmapi says it composes" \
        probe_system '^version 10\.0\.' '^composition 1 (00000000)' ;;
    windows-7) check "Wine set to Windows 7 reports 6.1, and dwmapi says it does not compose" \
        probe_system '^version 6\.1\.' '^composition 0 (00000000)' ;;
    windows-xp) check "Wine set to Windows XP reports 5.1" probe_system '^version 5\.1\.' ;;
    esac
    # Whatever version it reports, Wine shows what lies beneath a window that never paints as
    # black, and says who it is: the program takes its copy of the desktop there.
    check "ntdll exports wine_get_version" probe_system '^wine [0-9]'
    check "Wine shows a window that never paints as black, and its device context reads black" probe_unpainted_window
    # What the Windows build's own cursor path relies on.
    check "Wine takes the pointer away when the current cursor is destroyed" probe_destroyed_cursor
    check "Wine shows a cursor with a monochrome mask, hotspot and all" probe_monochrome_cursor
    if [ "$E2E_DEPTH" != 16 ]; then
        check "Wine's 32-bit bitmaps hold blue, green, red and a fourth byte" \
            probe_bitmap_words "CreateDIBitmap 32 bits.*red 00 00 FF"
    fi
    # The two ways to show the desktop where the system composes: the one the program takes,
    # and why not the other.
    check "a copy of the desktop taken before the window shows, shown by the window and drawn on, shows the desktop, the paint on it, and both after another window passed over" \
        probe_back_buffer
    check "without a compositing manager Wine shows a layered window's partly clear paint over black, and a press on a clear pixel does not reach it" \
        probe_layered_window
    run_layer_cases
    # Wine's differences from Windows, recorded for check_known where this display shows them.
    for key in "${!E2E_WINE_PROBES[@]}"; do
        if "${E2E_WINE_PROBES[$key]}" >/dev/null 2>&1; then
            : >"$E2E_DIR/wine_shown/$E2E_DEPTH.$key"
            e2e_note "probe at depth $E2E_DEPTH shows Wine's difference $key: ${E2E_WINE_DIFFERENCES[$key]}"
        fi
    done
    # The conversions do not depend on the screen: once.
    [ "$E2E_DEPTH" = 24 ] && [ "$E2E_TARGET" = windows ] && check_dialog_conversions
    e2e_end_programs
}

source "$E2E_PROBES/layer_probe.sh"
source "$E2E_PROBES/desktop_probes.sh"
