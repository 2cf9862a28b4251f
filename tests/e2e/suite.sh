#!/usr/bin/env bash
# The end-to-end suite: every scenario of scenarios.sh against build/linux/zorbatik and
# build/windows/zorbatik.exe under Wine, each on a private Xvfb at depth 24 and at depth 16,
# then the two targets compared: the pixels of every sprayed area within 2 levels a channel,
# the settings files byte for byte, the exit codes and the dialog's title. One line a check
# ("ok", "FAIL", "xfail" for an expected failure that a probe of Wine showed, within what that
# difference may change, "XPASS" for a check so marked that passed as on Windows), then "N
# passed, N failed, N expected failures, N unexpected passes"; the exit code is 1 when any
# failed or passed unexpectedly (a mark that no longer fits is removed, not counted).
#
# Usage: tests/e2e/suite.sh [--compositor] [--targets "linux windows"] [--depths "24 16"]
#                           [--scenarios "start stamp ..."]
#   --compositor  also runs the Linux build under a compositing manager (xcompmgr) and
#                 compares its screenshots with those of the plain run.
# Targets: linux, windows (the .exe under Wine set to Windows 10), linux-composited (the Linux
# build under xcompmgr), windows-7 and windows-xp (the .exe under Wine set to Windows 7, where
# dwmapi says that nothing composes, and to XP: Wine shows a window that never paints as black
# whatever it reports, so the program takes its copy of the desktop there too), and
# linux-dual and windows-dual (a 2048x768 screen split into two monitors, where only the
# scenarios of E2E_MONITOR_SCENARIOS and E2E_SPLIT_SCENARIOS run).
# E2E_KEEP=1 keeps the scratch directory (screenshots, logs, settings files) for a look.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/driver.sh"
source "$here/scenarios.sh"
source "$here/adversity.sh"
source "$here/wine_probes/probes.sh"

targets="linux windows"
depths="24 16"
scenarios="${E2E_SCENARIOS[*]} ${E2E_MONITOR_SCENARIOS[*]}"
while [ $# -gt 0 ]; do
    case $1 in
    --compositor) targets="$targets linux-composited" ;;
    --targets) targets=$2; shift ;;
    --depths) depths=$2; shift ;;
    --scenarios) scenarios=$2; shift ;;
    *) echo "usage: $0 [--compositor] [--targets LIST] [--depths LIST] [--scenarios LIST]" >&2; exit 2 ;;
    esac
    shift
done

E2E_EXE=$E2E_ROOT/build/windows/zorbatik.exe
for tool in "$E2E_LINUX_PROGRAM" "$E2E_BUILD/xtest_driver" "$E2E_BUILD/e2e_check"; do
    [ -x "$tool" ] || { echo "e2e: $tool is not built (cmake --build --preset linux)" >&2; exit 1; }
done
case " $targets " in *" windows"*)
    [ -f "$E2E_EXE" ] || { echo "e2e: $E2E_EXE is not built (cmake --build --preset windows)" >&2; exit 1; }
    e2e_require wine "wine and wine32:i386" ;;
esac
case " $targets " in *" linux-composited "*) e2e_require xcompmgr xcompmgr ;; esac
case " $scenarios " in *" dialog_drag "*) e2e_require openbox openbox ;; esac
case " $targets " in *-dual*) e2e_require xrandr x11-xserver-utils ;; esac
e2e_require Xvfb xvfb
e2e_require xauth xauth
e2e_require xdotool xdotool
e2e_require xwininfo x11-utils
e2e_require mcookie util-linux
e2e_require setxkbmap x11-xkb-utils
e2e_require xkbcomp x11-xkb-utils

# The Windows version each Windows target's prefix reports: most users run Windows 10 or 11,
# which compose every window; on Windows 7 without composition the program draws on the
# screen as on XP.
declare -A wine_versions=([windows]=win10 [windows-7]=win7 [windows-xp]=winxp [windows-dual]=win10)

# Wine on Xvfb takes its monitors from RandR's outputs, of which Xvfb has one over the whole
# screen, unless it is told not to use RandR; then it takes them from Xinerama, which lists
# the monitors that the split screen names. Set for the -dual target only.
wine_monitors_from_xinerama() {
    local change=(delete 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /f)
    [ "$1" = on ] && change=(add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f)
    (cd "$E2E_DIR" && HOME=$E2E_DIR/home timeout -k 5 60 wine reg "${change[@]}" >>"$E2E_DIR/wineboot.log" 2>&1) ||
        [ "$1" = off ]
}

# The scenarios a target runs, of those asked for.
target_scenarios() {
    local scenario
    case $1 in
    *-dual) for scenario in $scenarios; do
                case " ${E2E_MONITOR_SCENARIOS[*]} ${E2E_SPLIT_SCENARIOS[*]} " in *" $scenario "*) echo "$scenario" ;; esac
            done ;;
    *) for scenario in $scenarios; do
           case " ${E2E_MONITOR_SCENARIOS[*]} " in *" $scenario "*) ;; *) echo "$scenario" ;; esac
       done ;;
    esac
}

# The run's one Wine prefix is made on the first display; its server ends with each display.
e2e_init
wine_ready=0
started=$SECONDS

# run_target TARGET: every scenario against TARGET on the current display.
run_target() {
    E2E_TARGET=$1
    E2E_PROGRAM=${1%%-*}
    local scenario
    for scenario in $(target_scenarios "$1"); do
        E2E_SCENARIO=$scenario
        E2E_WORK=$E2E_DIR/work/$E2E_DEPTH/$E2E_TARGET/$scenario
        mkdir -p "$E2E_WORK" "$E2E_DIR/artifacts/$E2E_DEPTH/$E2E_TARGET"
        if [[ $1 == *-dual && " ${E2E_SPLIT_SCENARIOS[*]} " == *" $scenario "* ]]; then
            check "the screen splits into two monitors, RIGHT (primary) and LEFT" split_for_list || continue
        fi
        "scenario_$scenario" || true
        e2e_end_programs
        e2e_stop_recorder
    done
}

has_target() { case " $targets " in *" $1 "*) ;; *) return 1 ;; esac; }

# compare DEPTH ONE OTHER: what either target kept, the other must have kept too, and alike.
compare() {
    local depth=$1 one=$2 other=$3 file counterpart name
    E2E_TARGET=both
    while read -r name; do
        [ -n "$name" ] || continue
        E2E_SCENARIO=${name%%.*}
        file=$E2E_DIR/artifacts/$depth/$one/$name
        counterpart=$E2E_DIR/artifacts/$depth/$other/$name
        if [ ! -e "$file" ] || [ ! -e "$counterpart" ]; then
            e2e_result 1 "$one and $other both keep ${name#*.}" "$([ -e "$file" ] && echo "$other" || echo "$one") has none" ||
                true
            continue
        fi
        case $name in
        *.ppm) E2E_PROGRAM=$other check_known "$(stamp_difference "$depth" "${name%.ppm}")" \
                   "$one and $other paint alike: ${name#*.}" expect same "$depth" "$file" "$counterpart" || true ;;
        *.dat) check "$one and $other agree: ${name#*.}" cmp "$file" "$counterpart" || true ;;
        *) check "$one and $other agree: ${name#*.} $(head -n 1 "$file")" cmp "$file" "$counterpart" || true ;;
        esac
    done < <(find "$E2E_DIR/artifacts/$depth/$one" "$E2E_DIR/artifacts/$depth/$other" -maxdepth 1 -type f \
        -printf '%f\n' 2>/dev/null | sort -u)
}

for depth in $depths; do
    for target in $targets; do
        [ -n "$(target_scenarios "$target")" ] || continue
        E2E_COMPOSITOR=0
        [ "$target" = linux-composited ] && E2E_COMPOSITOR=1
        E2E_SIZE=1024x768
        case $target in *-dual) E2E_SIZE=2048x768 ;; esac
        E2E_DEPTH=$depth
        if ! e2e_start_display "$depth"; then
            E2E_TARGET=$target E2E_SCENARIO=display
            e2e_result 1 "a private X server at depth $depth"
            continue
        fi
        if [ "${target%%-*}" = windows ]; then
            if [ $wine_ready = 0 ]; then
                e2e_start_wine && wine_ready=1 ||
                    { E2E_TARGET=$target E2E_SCENARIO=wine; e2e_result 1 "a Wine prefix"; e2e_stop_display; continue; }
            fi
            e2e_wine_version "${wine_versions[$target]}" ||
                { E2E_TARGET=$target E2E_SCENARIO=wine; e2e_result 1 "Wine set to ${wine_versions[$target]}"; e2e_stop_display; continue; }
            # The probes first: a check may fail as expected only where this display showed why.
            # The split screen's own probes run in its scenarios.
            case $target in
            windows-dual) wine_monitors_from_xinerama on ||
                { E2E_TARGET=$target E2E_SCENARIO=wine; e2e_result 1 "Wine told to take its monitors from Xinerama"; } ;;
            *) E2E_TARGET=$target run_wine_probes || true ;;
            esac
        fi
        run_target "$target"
        [ "$target" = windows-dual ] && { wine_monitors_from_xinerama off || true; }
        e2e_stop_wine
        e2e_stop_display
    done
    E2E_DEPTH=$depth
    if has_target linux && has_target windows; then compare "$depth" linux windows; fi
    if has_target linux && has_target linux-composited; then compare "$depth" linux linux-composited; fi
    if has_target linux-dual && has_target windows-dual; then compare "$depth" linux-dual windows-dual; fi
done

e2e_note "run time $((SECONDS - started)) s"
if [ "$E2E_XFAILED" != 0 ]; then
    echo "expected failures, where this run's probes showed Wine differing from Windows:"
    printf '  %s\n' "${E2E_XFAILURES[@]}"
fi
if [ "$E2E_XPASSED" != 0 ]; then
    echo "unexpected passes, which fail the run: their marks no longer fit and are to be removed:"
    printf '  %s\n' "${E2E_XPASSES[@]}"
fi
echo "$E2E_PASSED passed, $E2E_FAILED failed, $E2E_XFAILED expected failures, $E2E_XPASSED unexpected passes"
[ "$E2E_FAILED" = 0 ] && [ "$E2E_XPASSED" = 0 ]
