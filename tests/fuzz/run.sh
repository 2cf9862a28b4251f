#!/usr/bin/env bash
# Builds the settings fuzzer and runs it for a bounded time: tests/fuzz/run.sh [seconds]
# [libFuzzer options...], 60 seconds by default. Exits non-zero on a finding (a crash, a leak,
# a sanitizer report, an input running over 10 s); the input that found it is kept in
# build/fuzz/findings/. What the fuzzer learns stays in build/fuzz/corpus/ for the next run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
cd "$ZORBATIK_ROOT"

seconds=${1:-60}
ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

# The fuzzer works in a directory of its own, so every path it is given is absolute.
build=$ZORBATIK_ROOT/build/fuzz
rm -rf "$build/seeds"
mkdir -p "$build/corpus" "$build/findings"
"$build/tests/fuzz/settings_seeds" "$build/seeds"
# Every input is saved and a save flushes: the fuzzing processes work on a tmpfs where there
# is one, and what they leave goes with the run.
work=$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/zorbatik-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The largest file that loads is 3 * 255 + 54 = 819 bytes; longer inputs reach past it.
TMPDIR=$work "$build/tests/fuzz/settings_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=1024 \
    -artifact_prefix="$build/findings/" -verbosity=0 -print_final_stats=1 "${@:2}" "$build/corpus" "$build/seeds"
