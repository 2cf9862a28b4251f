#!/usr/bin/env bash
# The soak: the Linux build on a private Xvfb (depth 24), sprayed through XTest for SECONDS
# (600 by default): strokes of pointer motions with the button held, each followed by a change
# of color (a digit, the wheel), of nozzle size ("+", "-"), of mute ("m"), or by the color
# dialog, which Escape cancels or Enter accepts after a track was moved. Its sounds go to a
# recorder that drains them at a sound card's pace, so the playback thread works as on a desktop.
#
# What the program holds is taken every 10 s, each time with the button up, the dialog closed
# and the input handled: resident memory, threads, open file descriptors, and its X clients
# with the resources and pixmap bytes they hold (X-Resource, tests/soak/process_figures.cpp).
# The start's figures are taken once every action but the dialog has run, before the first
# dialog, so that what a closed dialog leaves behind shows; the last at the end. No sample,
# the largest rather than the last, may hold more threads, descriptors or X resources than
# the start, nor more than SOAK_HEAP_SLACK_KIB (512) of anonymous resident memory (the heap)
# above it: see heap_slack below. All resident memory is shown too, but not compared: it
# holds the shared memory of the screen's snapshot (3 MB at 1024x768), made with the first
# dialog and kept for the next, which the X resources count. The screen must show paint at
# the end, and Escape must end the program with 0.
# Prints the figures and a verdict; exit code 1 on growth or when the program dies, 2 on bad
# usage.
#
# Usage: tests/soak/soak.sh [SECONDS] [PROGRAM]
#   PROGRAM  build/linux/zorbatik by default. Under AddressSanitizer the heap grows by
#            design (freed memory waits in its quarantine), so only the other figures hold there.
# SOAK_SEED picks another input sequence (1 by default); E2E_KEEP=1 keeps the scratch directory.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../e2e/driver.sh"

seconds=${1:-600}
program=$(realpath -m "${2:-$E2E_BUILD/zorbatik}")
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 20 ] && [ $# -le 2 ] ||
    { echo "usage: $0 [SECONDS (at least 20)] [PROGRAM]" >&2; exit 2; }
figures_tool=$E2E_BUILD/tests/soak/process_figures
for tool in "$program" "$E2E_BUILD/xtest_driver" "$E2E_BUILD/e2e_check" "$figures_tool"; do
    [ -x "$tool" ] || { echo "soak: $tool is not built (cmake --build --preset linux)" >&2; exit 2; }
done
e2e_require Xvfb xvfb
e2e_require xauth xauth
e2e_require xdotool xdotool
e2e_require xwininfo x11-utils
e2e_require pgrep procps

warm_up=10
sample_every=10
# Malloc keeps what was freed for reuse, so the heap climbs while the first stamps and cursors
# are made, which the warm-up covers; the first dialog adds about 300 KiB of its own (its
# font), and then it moves by a few pages from one quiet moment to the next. 512 KiB is above
# that and far below the dialog's snapshot (3 MB at 1024x768), so a snapshot kept in the heap
# after the dialog has closed shows at once; at about 2,000 motions a minute it also shows
# 256 bytes kept per stamp within 60 s, and 32 bytes per stamp within 10 minutes.
heap_slack=${SOAK_HEAP_SLACK_KIB:-512}
width=${E2E_SIZE%x*}
height=${E2E_SIZE#*x}
RANDOM=${SOAK_SEED:-1}

E2E_PROGRAM_LIMIT=$((seconds + 120))
e2e_init
recorder=
trap 'e2e_end_pid "$recorder"; e2e_cleanup' EXIT

soak_fail() {
    echo "soak: FAIL: $*"
    if e2e_ended run; then
        echo "soak: the program ended with exit code $(cat "$E2E_DIR/run.rc"); its output:"
        tail -n 40 "$E2E_DIR/run.log"
    fi
    exit 1
}

# The programs' ALSA default device: a pipe drained at 44100 frames a second, thrown away.
start_sound_sink() {
    mkfifo "$E2E_DIR/sound.pipe"
    cat >"$E2E_DIR/home/.asoundrc" <<EOF
pcm.!default {
    type plug
    slave { pcm "soak_sink"; format S16_LE; rate 44100; channels 1 }
}
pcm.soak_sink {
    type file
    slave.pcm "null"
    file "$E2E_DIR/sound.pipe"
    format "raw"
}
EOF
    "$E2E_BUILD/e2e_check" record "$E2E_DIR/sound.pipe" /dev/null "$E2E_PROGRAM_LIMIT" &
    recorder=$!
}

# The program's own process: the child of the timeout that e2e_launch started.
program_pid() {
    local launcher
    launcher=$(cat "$E2E_DIR/run.pid" 2>/dev/null) || return 1
    pgrep -P "$launcher" | head -n 1
}

focused() { [ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# A stroke from a random spot: 10 to 40 motions, each a stamp, now and then held still across
# timer ticks.
stroke() {
    local x=$((40 + RANDOM % (width - 80))) y=$((40 + RANDOM % (height - 80))) steps=$((10 + RANDOM % 31))
    local input=(move "$x" "$y" wait 30 down 1)
    motions=$((motions + steps))
    while [ "$steps" -gt 0 ]; do
        x=$((x + RANDOM % 41 - 20))
        y=$((y + RANDOM % 41 - 20))
        x=$((x < 20 ? 20 : x > width - 20 ? width - 20 : x))
        y=$((y < 20 ? 20 : y > height - 20 ? height - 20 : y))
        input+=(move "$x" "$y" wait $((RANDOM % 16 == 0 ? 250 : 5 + RANDOM % 10)))
        steps=$((steps - 1))
    done
    xt "${input[@]}" up 1 >/dev/null
}

# The right button opens the dialog; Escape cancels it, or a red typed into its Red field, a
# click on a basic color or on its hue and saturation field, and Enter accept it. Each step
# waits for the one before, so that no Escape meant for the dialog reaches the main window.
dialog() {
    local window x y
    xt move $((100 + RANDOM % (width - 200))) $((100 + RANDOM % (height - 200))) wait 30 click 3 >/dev/null
    window=$(e2e_find_window "Spray Can Store" 20) || soak_fail "the right button opened no color dialog within 20 s"
    e2e_wait 10 focused "$window" || soak_fail "the color dialog did not take the keyboard within 10 s"
    if [ "$1" = accept ]; then
        read -r x y _ < <(e2e_window_area "$window")
        local digits
        digits=$(printf 'key %s ' $(grep -o . <<<"$((RANDOM % 256))"))
        # shellcheck disable=SC2086
        if [ $((RANDOM % 2)) = 0 ]; then
            xt $digits move $((x + 20 + 30 * (RANDOM % 8))) $((y + 32 + 23 * (RANDOM % 6))) wait 30 click 1 wait 30 \
                key Return >/dev/null
        else
            xt $digits move $((x + 270 + RANDOM % 200)) $((y + 10 + RANDOM % 180)) wait 30 click 1 wait 30 \
                key Return >/dev/null
        fi
    else
        xt key Escape >/dev/null
    fi
    e2e_wait 20 window_gone "Spray Can Store" || soak_fail "the color dialog stayed open 20 s after $1"
}

# One change of color, size, mute or the dialog.
change() {
    case $1 in
    digit) xt key $((RANDOM % 10)) >/dev/null ;;
    wheel_up) xt click 4 >/dev/null ;;
    wheel_down) xt click 5 >/dev/null ;;
    bigger) xt key plus >/dev/null ;;
    smaller) xt key minus >/dev/null ;;
    mute) xt key m >/dev/null ;;
    cancel | accept) dialog "$1" ;;
    esac
}
changes=(digit digit digit wheel_up wheel_down bigger smaller mute digit wheel_up wheel_down bigger smaller cancel accept)

# measure NAME: the figures, once the input so far has been handled, to NAME.figures.
measure() {
    xt wait 300 >/dev/null
    e2e_ended run && soak_fail "the program died"
    "$figures_tool" "$pid" >"$E2E_DIR/$1.figures" 2>&1 || soak_fail "no figures: $(cat "$E2E_DIR/$1.figures")"
}

figure() { awk -v name="$2" '$1 == name {print $2; found=1} END {if (!found) print 0}' "$E2E_DIR/$1.figures"; }

# summary NAME: the figures on one line.
summary() {
    local file=$E2E_DIR/$1.figures
    printf '%6d KiB resident (%d KiB heap), %d threads, %d fds, %d X clients holding %d X resources (%s), %d pixmap bytes\n' \
        "$(figure "$1" rss_kib)" "$(figure "$1" heap_kib)" "$(figure "$1" threads)" "$(figure "$1" fds)" "$(figure "$1" x_clients)" \
        "$(awk '$1 ~ /^x_/ && $1 != "x_clients" && $1 != "x_pixmap_bytes" {n += $2} END {print n + 0}' "$file")" \
        "$(awk '$1 ~ /^x_/ && $1 != "x_clients" && $1 != "x_pixmap_bytes" && $2 > 0 {printf "%s%s %d", sep, substr($1, 3), $2; sep=", "}' "$file")" \
        "$(figure "$1" x_pixmap_bytes)"
}

start_sound_sink
E2E_WORK=$E2E_DIR/work
mkdir -p "$E2E_WORK"
e2e_start_display 24 || { echo "soak: FAIL: no private X server"; exit 1; }
e2e_launch run "$program"
e2e_find_window Zorbatik 30 >/dev/null || soak_fail "no window \"Zorbatik\" within 30 s"
pid=$(program_pid) || soak_fail "no process for the program"
echo "soak: $program (pid $pid) on $DISPLAY at ${E2E_SIZE}x24 for $seconds s, seed ${SOAK_SEED:-1}"

strokes=0
motions=0
dialogs=0
# act CHANGE: a stroke, then CHANGE.
act() {
    stroke
    change "$1"
    strokes=$((strokes + 1))
    case $1 in cancel | accept) dialogs=$((dialogs + 1)) ;; esac
}

began=$SECONDS
# Every change but the dialog once; then the start's figures, before the first dialog, so that
# whatever a dialog leaves behind counts; then the dialog both ways, and changes at random.
for action in "${changes[@]}"; do
    case $action in cancel | accept) ;; *) act "$action" ;; esac
done
measure start
first=$((SECONDS - began))
printf 'soak: %4d s: %s (the start, before the first dialog)\n' "$first" "$(summary start)"
act cancel
act accept
samples=()
next_sample=$warm_up
while :; do
    elapsed=$((SECONDS - began))
    if [ "$elapsed" -ge "$next_sample" ]; then
        [ "$elapsed" -ge "$seconds" ] && break
        measure "$elapsed"
        samples+=("$elapsed")
        printf 'soak: %4d s: %s\n' "$elapsed" "$(summary "$elapsed")"
        next_sample=$(((elapsed / sample_every + 1) * sample_every))
    fi
    e2e_ended run && soak_fail "the program died after $elapsed s"
    act "${changes[RANDOM % ${#changes[@]}]}"
done
measure end
samples+=(end)
xt grab 0 0 "$width" "$height" "$E2E_DIR/end.ppm" >/dev/null
cmp -s "$E2E_DIR/background.ppm" "$E2E_DIR/end.ppm" && soak_fail "the screen shows no paint: the input did not reach the program"
echo "soak: $strokes strokes of $motions motions, $dialogs dialogs in $elapsed s"
echo "soak: start (at $first s): $(summary start)"
echo "soak: end   (at $elapsed s): $(summary end)"

xt key Escape >/dev/null
code=$(e2e_exit_code run 20) || soak_fail "Escape did not end the program: $code"
[ "$code" = 0 ] || soak_fail "Escape ended the program with $code"

# No sample holds more than the start did, of any figure but memory; the heap at most the
# slack more. The largest sample counts, not the last: what is held for a while and let go
# before the end is held all the same.
grown=()
while read -r name; do
    [ "$name" != rss_kib ] || continue
    start=$(figure start "$name")
    largest=$start
    at=start
    for sample in "${samples[@]}"; do
        value=$(figure "$sample" "$name")
        [ "$value" -le "$largest" ] || { largest=$value; at=$sample; }
    done
    limit=$start
    [ "$name" = heap_kib ] && limit=$((start + heap_slack))
    [ "$at" = end ] || at="$at s"
    [ "$largest" -le "$limit" ] || grown+=("$name $start -> $largest (at $at)")
done < <(cut -d ' ' -f 1 "$E2E_DIR/start.figures" "$E2E_DIR/end.figures" | sort -u)
if [ ${#grown[@]} -gt 0 ]; then
    echo "soak: FAIL: grew: $(printf '%s; ' "${grown[@]}")the heap may grow by $heap_slack KiB"
    exit 1
fi
echo "soak: passed: nothing grew in any sample (the heap within $heap_slack KiB of its start); Escape ended it with 0"
