# shellcheck shell=bash
# The layer cases (layer_cases.cpp) under Wine: the same table of Win32 answers that the unit
# tests hold our layer to (tests/unit/layer_cases_test.cpp), one check a case. A case where
# Wine gives the answer the table records for Wine, not Windows', is an expected failure that
# this very run shows; any other answer fails.

E2E_WINE_DIFFERENCES[layer_cases]="Wine answers the layer case otherwise than Windows, as layer_cases.cpp records for it"

# The probe's lines, from its working directory of its own.
layer_probe_lines() {
    mkdir -p "$E2E_WORK/layer_cases"
    (cd "$E2E_WORK/layer_cases" && HOME=$E2E_DIR/home timeout 60 wine "$E2E_DIR/probes/layer_probe.exe" 2>/dev/null) |
        tr -d '\r'
}

run_layer_cases() {
    local line name seen cases=0 total=
    [ -s "$E2E_DIR/probes/layer_probe.exe" ] ||
        i686-w64-mingw32-g++-win32 -std=c++20 -O1 -Wall -Wextra -static -I"$E2E_ROOT" -I"$E2E_PROBES" \
            -o "$E2E_DIR/probes/layer_probe.exe" "$E2E_PROBES/layer_probe.cpp" "$E2E_PROBES/layer_cases.cpp" \
            -lgdi32 -luser32 -lmsimg32 >"$E2E_DIR/probes/layer_probe.log" 2>&1 ||
        { e2e_result 1 "the layer probe builds" "$(tail -n 1 "$E2E_DIR/probes/layer_probe.log")"; return 1; }
    while IFS= read -r line; do
        name=${line#* }
        seen=${name#*: }
        name="Win32 answers: ${name%%: *}"
        case $line in
        "ok "*) e2e_result 0 "$name"; cases=$((cases + 1)) ;;
        "WINE "*) e2e_expected xfail layer_cases "$name" "$seen"; cases=$((cases + 1)) ;;
        "FAIL "*) e2e_result 1 "$name" "$seen"; cases=$((cases + 1)) ;;
        "  Windows answers: "*) echo "      ${line# }" ;;
        "cases "*) total=${line#cases } ;;
        esac
    done < <(layer_probe_lines)
    # A probe that stopped short leaves cases unanswered and its count unsaid.
    check "the layer probe answers all of its cases" test "$cases" = "${total:-none}"
}
