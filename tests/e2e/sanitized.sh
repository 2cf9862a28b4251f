#!/usr/bin/env bash
# The end-to-end suite against the Linux build made with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/linux-sanitize/zorbatik, from the linux-sanitize preset),
# on the Linux target at depth 24 and depth 16. Any finding fails the run: it ends the program
# with exit code 1, which the scenarios see, and its report goes to a file of its own, which
# this script prints, so that a finding in a program whose end no scenario checks fails too.
# Leaks count: the sanitized build makes LeakSanitizer's check as the process ends, since it
# ends through _exit, which skips the usual check at exit. What Xft and fontconfig keep for the
# process's life is left out (lsan_suppressions.txt).
#
# Usage: tests/e2e/sanitized.sh [options of suite.sh; --targets linux unless given]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=$root/build/linux-sanitize/zorbatik
[ -x "$program" ] || { echo "e2e: $program is not built (cmake --build --preset linux-sanitize)" >&2; exit 1; }

reports=$(mktemp -d "${TMPDIR:-/tmp}/zorbatik-sanitized.XXXXXX")
trap 'rm -rf "$reports"' EXIT
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$root/tests/e2e/lsan_suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan"

status=0
E2E_LINUX_PROGRAM=$program "$root/tests/e2e/suite.sh" --targets linux "$@" || status=$?
found=("$reports"/*)
if [ -e "${found[0]}" ]; then
    for report in "${found[@]}"; do
        echo "== sanitizer report $(basename "$report")"
        cat "$report"
    done
    echo "e2e: the sanitizers reported ${#found[@]} findings"
    status=1
fi
exit "$status"
