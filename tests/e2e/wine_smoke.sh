#!/usr/bin/env bash
# The Windows build under Wine on a private X server: it starts and maps its window over the
# whole display, a second copy refuses to run beside it (exit code 4) and leaves it running,
# and Escape ends it with exit code 0.
#
# Usage: tests/e2e/wine_smoke.sh [path/to/zorbatik.exe]   (default build/windows/zorbatik.exe)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/driver.sh"

exe=${1:-$(dirname "${BASH_SOURCE[0]}")/../../build/windows/zorbatik.exe}
[ -f "$exe" ] || { echo "$E2E_NAME: FAIL no program at $exe" >&2; exit 1; }
exe=$(realpath "$exe")

e2e_require Xvfb xvfb
e2e_require xauth xauth
e2e_require xdotool xdotool
e2e_require wine "wine and wine32:i386"
e2e_require mcookie util-linux

e2e_init
e2e_start_display
e2e_start_wine

e2e_launch first wine "$exe"
window=$(e2e_find_window Zorbatik 60) || e2e_fail "no mapped window titled \"Zorbatik\" within 60 s"
e2e_window_covers_display "$window" || e2e_fail "the window \"Zorbatik\" does not cover the whole display"
e2e_pass "starts and maps its window \"Zorbatik\" over the whole display"

e2e_launch second wine "$exe"
code=$(e2e_exit_code second 60) || e2e_fail "a second copy still runs after 60 s"
[ "$code" = 4 ] || e2e_fail "a second copy exited with $code, not 4"
! e2e_ended first || e2e_fail "the first copy ended with $(cat "$E2E_DIR/first.rc") when the second started"
[ "$(e2e_find_window Zorbatik 10)" = "$window" ] || e2e_fail "the first copy's window is gone after the second started"
e2e_pass "a second copy exits with 4 and the first keeps running"

e2e_press "$window" Escape || e2e_fail "could not type Escape at the window"
code=$(e2e_exit_code first 30) || e2e_fail "still running 30 s after Escape"
[ "$code" = 0 ] || e2e_fail "Escape ended the program with $code, not 0"
e2e_pass "Escape ends it with exit code 0"
