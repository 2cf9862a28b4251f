# shellcheck shell=bash
# The minimal programs that show where Wine differs from Windows, built with the Windows
# build's cross-compiler and run on the current display before the scenarios. A difference
# that its probe shows in this run is recorded, and only then may the one check that
# check_known names with its key fail as an expected failure (driver.sh).

E2E_PROBES=$(dirname "${BASH_SOURCE[0]}")

# What Wine does otherwise than Windows, by key; the probe that shows each is in E2E_WINE_PROBES.
declare -A E2E_WINE_DIFFERENCES=(
    [shows_beneath]="a window that never paints holds black: it shows black, not the screen beneath it, and its device context, from which the snapshot is copied, reads black (wine_probes/unpainted_window.c)"
    [pixels16]="16-bit bitmaps hold 5-5-5 words on a 5-6-5 display, so the cursor keeps its key red and the stamp's tint reads other colors (wine_probes/depth_probe.c)"
)
declare -A E2E_WINE_PROBES=(
    [shows_beneath]=probe_unpainted_window
    [pixels16]=probe_bitmap_words_555
)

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

run_wine_probes() {
    local probe key
    E2E_SCENARIO=wine_probes
    E2E_WORK=$E2E_DIR/work/$E2E_DEPTH/windows/wine_probes
    mkdir -p "$E2E_DIR/probes" "$E2E_WORK"
    for probe in cursor_probe unpainted_window depth_probe; do
        [ -s "$E2E_DIR/probes/$probe.exe" ] ||
            i686-w64-mingw32-gcc -O1 -Wall -Wextra -static -o "$E2E_DIR/probes/$probe.exe" \
                "$E2E_PROBES/$probe.c" -lgdi32 -luser32 >"$E2E_DIR/probes/$probe.log" 2>&1 ||
            { e2e_result 1 "the probe $probe builds" "$(tail -n 1 "$E2E_DIR/probes/$probe.log")"; return 1; }
    done
    # What the Windows build's own cursor path relies on.
    check "Wine takes the pointer away when the current cursor is destroyed" probe_destroyed_cursor
    check "Wine shows a cursor with a monochrome mask, hotspot and all" probe_monochrome_cursor
    if [ "$E2E_DEPTH" != 16 ]; then
        check "Wine's 32-bit bitmaps hold blue, green, red and a fourth byte" \
            probe_bitmap_words "CreateDIBitmap 32 bits.*red 00 00 FF"
    fi
    run_layer_cases
    # Wine's differences from Windows, recorded for check_known where this display shows them.
    for key in "${!E2E_WINE_PROBES[@]}"; do
        if "${E2E_WINE_PROBES[$key]}" >/dev/null 2>&1; then
            : >"$E2E_DIR/wine_shown/$E2E_DEPTH.$key"
            e2e_note "probe at depth $E2E_DEPTH shows Wine's difference $key: ${E2E_WINE_DIFFERENCES[$key]}"
        fi
    done
    e2e_end_programs
}

source "$E2E_PROBES/layer_probe.sh"
