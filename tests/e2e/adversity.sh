# shellcheck shell=bash
# The program against what users' machines do to it: two copies started at the same moment,
# the ways a session ends (signals on Linux, the session's end on Windows), settings files
# that are no plain files (a pipe, a folder, a device, a file mounted over the name), a kill
# in the middle of each way of saving, no sound library, and displays that cannot be opened.
# Sourced by suite.sh after scenarios.sh; the scenarios join its list. They need no depth of
# their own and run at depth 24; those about Linux alone run for the Linux target.

E2E_SCENARIOS+=(two_copies ways_out hostile_files crash_mid_save optional_sound display_errors)

# The 87 bytes of a first start's settings: slot 0 current, mirrored, nozzle 19.
first_start_bytes() {
    printf '\x0b\x00\x01\x00\x13\x00\x00\x00\x00\xff\x00\x00\x00\x80\x00\x00\x00\x80\x50\x28\x00\xff\xff\x00'
    printf '\x80\x00\x80\xff\x80\x00\xff\xff\xff\x80\x80\x80\x00\xff\xff'
    head -c 48 /dev/zero
}

lay_first_start() { first_start_bytes >"$E2E_WORK/settings.dat"; }

# Only the Linux target, once, at depth 24.
linux_once() { [ "$E2E_TARGET" = linux ] && [ "$E2E_DEPTH" = 24 ]; }

# The program's own process of NAME: the launcher's timeout starts it (through strace or
# unshare where a scenario asks, which exec it or start it as their child).
program_of() {
    local pid child
    pid=$(cat "$E2E_DIR/$1.pid" 2>/dev/null) || return 1
    for _ in 1 2 3; do
        child=$(pgrep -P "$pid" | head -n 1)
        [ -n "$child" ] || break
        pid=$child
    done
    [ "$pid" != "$(cat "$E2E_DIR/$1.pid")" ] && echo "$pid"
}

# told_once NAME TEXT: NAME's output holds TEXT on exactly one line.
told_once() {
    local lines
    lines=$(grep -cF -- "$2" "$E2E_DIR/$1.log") || true
    [ "$lines" = 1 ] || { echo "\"$2\" on $lines lines of: $(tr '\n' '|' <"$E2E_DIR/$1.log")"; return 1; }
}

# ends_with NAME CODE SECONDS TEXT: NAME ends within SECONDS with CODE. Unlike exit_code_is,
# it keeps nothing for the comparison of the targets: what only one target does has no
# counterpart there.
ends_with() {
    local code
    code=$(e2e_exit_code "$1" "$3") || { e2e_result 1 "$4" "$code"; return 1; }
    check "$4" test "$code" = "$2"
}

# sprays_alone X Y TEXT: a stamp of the first start's black at X,Y, as stamp_at paints and
# checks it, but not kept for the comparison of the targets.
sprays_alone() {
    stamp_at "$1" "$2" 19 000000 "$3" || return 1
    rm -f "$(e2e_artifact "stamp_$1_$2_000000.ppm")"
}

# No file of a save's temporary names is left in the working directory.
no_temporary_left() {
    local left
    left=$(find "$E2E_WORK" -maxdepth 1 -iname 'zor*.tmp' -printf '%f ')
    [ -z "$left" ] || { echo "left: $left"; return 1; }
}

# --- Two copies at once -----------------------------------------------------------------

# One try: two copies started together; prints "ran refused" when exactly one ran and the
# other ended with 4, saying why, without touching the settings file; the copy that ran then
# takes "1" and Escape and saves slot 1.
two_copies_once() {
    local first=copy_a second=copy_b refused running code
    lay_first_start
    e2e_start "$first"
    e2e_start "$second"
    e2e_wait 40 eval 'e2e_ended copy_a || e2e_ended copy_b' || { echo "neither copy ended within 40 s"; return 1; }
    if e2e_ended "$first"; then refused=$first running=$second; else refused=$second running=$first; fi
    code=$(cat "$E2E_DIR/$refused.rc")
    [ "$code" = 4 ] || { echo "the copy that ended did so with $code"; return 1; }
    told_once "$refused" "Zorbatik is already running" || return 1
    e2e_find_window Zorbatik 30 >/dev/null || { echo "no window of the copy that runs"; return 1; }
    xt wait 300 move 1 1 wait 100 key 1 key Escape >/dev/null
    code=$(e2e_exit_code "$running" 20) || { echo "the copy that runs: $code"; return 1; }
    [ "$code" = 0 ] || { echo "the copy that ran ended with $code"; return 1; }
    expect settings "$E2E_WORK/settings.dat" 1=01 || return 1
    e2e_end_programs
}

# Two copies started at the same moment, 20 times: exactly one runs each time.
scenario_two_copies() {
    [ "$E2E_DEPTH" = 24 ] || return 0
    local try passed=0
    for try in $(seq 1 20); do
        two_copies_once >"$E2E_DIR/try.log" 2>&1 || break
        passed=$try
    done
    e2e_end_programs
    check "two copies started together, 20 times: exactly one runs each time; the other ends with 4, says that Zorbatik is already running and leaves the file to the one that runs" \
        eval "[ $passed = 20 ] || { echo 'try $try: '\"\$(tail -n 1 '$E2E_DIR/try.log')\"; false; }"
}

# --- Every way out saves ------------------------------------------------------------------

# signal_saves SIGNAL [dialog]: the loaded file, "1", the signal (with the dialog open, if
# asked): the program ends with 0, having saved slot 1, and says which signal came.
signal_saves() {
    local name=signal_$1${2:+_$2} pid
    lay_first_start
    opened "$name" "starts for SIG$1" || return 1
    xt key 1 wait 200 >/dev/null
    if [ -n "${2:-}" ]; then
        xt move 512 384 wait 100 click 3 >/dev/null
        e2e_find_window "Spray Can Store" 20 >/dev/null || { e2e_result 1 "SIG$1 with the dialog open" "no dialog"; return 1; }
    fi
    pid=$(program_of "$name") || { e2e_result 1 "SIG$1" "no process"; return 1; }
    kill -s "$1" "$pid"
    ends_with "$name" 0 20 "SIG$1${2:+ with the dialog open} ends it with 0, as Escape does" || return 1
    check "and it saved the change (slot 1)" expect settings "$E2E_WORK/settings.dat" 1=01
    check "and it says once that SIG$1 came" told_once "$name" "(SIG$1); closing"
}

# The session ends under Wine: wineboot sends WM_QUERYENDSESSION and WM_ENDSESSION.
session_end_saves() {
    lay_first_start
    opened session "starts" || return 1
    xt key 1 wait 300 >/dev/null
    (cd "$E2E_DIR" && HOME=$E2E_DIR/home timeout -k 5 60 wineboot --end-session --shutdown >>"$E2E_DIR/wineboot.log" 2>&1) ||
        e2e_result 1 "wineboot --end-session --shutdown" "$(tail -n 1 "$E2E_DIR/wineboot.log")"
    ends_with session 0 20 "the session's end (wineboot --end-session) ends it with 0" || return 1
    check "and it saved the change (slot 1)" expect settings "$E2E_WORK/settings.dat" 1=01
}

scenario_ways_out() {
    [ "$E2E_DEPTH" = 24 ] || return 0
    case $E2E_TARGET in
    linux)
        local signal
        for signal in TERM INT HUP; do
            signal_saves "$signal" || true
            e2e_end_programs
        done
        signal_saves TERM dialog || true
        ;;
    windows) session_end_saves ;;
    esac
}

# --- Settings files that are no plain files -------------------------------------------------

# is_kind PATH KIND: PATH is still what it was laid down as (a find -type letter).
is_kind() { [ -n "$(find "$1" -maxdepth 0 -type "$2" 2>/dev/null)" ] || { echo "$1 is $(stat -c %F "$1" 2>&1)"; return 1; }; }

# hostile NAME KIND TEXT [alone]: with settings.dat laid down as KIND, the program starts
# at once, sprays the first start's black, and "s" and Escape end it with 0; settings.dat is
# still KIND, and nothing else was made. The terminal is told once that the file could not
# be read, and once that nothing was saved. What both targets do is kept for their
# comparison, unless "alone" says that only this one does it.
hostile() {
    local name=$1 kind=$2 text=$3 alone=${4:-}
    local sprays=(stamp_at 300 300 19 000000) ends=exit_code_is
    # Elsewhere than the stamp that both targets keep.
    [ -z "$alone" ] || { sprays=(sprays_alone 340 340); ends=ends_with; }
    e2e_start "$name"
    e2e_find_window Zorbatik 30 >/dev/null || { e2e_result 1 "with $text it starts" "no window within 30 s"; return 1; }
    xt wait 300 move 1 1 wait 150 >/dev/null
    "${sprays[@]}" "with $text it starts at once and sprays the first start's black" || return 1
    xt key s key Escape >/dev/null
    "$ends" "$name" 0 20 "with $text, \"s\" and Escape end it with 0" || return 1
    check "$text is left as it was" is_kind "$E2E_WORK/settings.dat" "$kind"
    check "and nothing else is made beside it" test "$(find "$E2E_WORK" -mindepth 1 -maxdepth 1 ! -name settings.dat ! -name data | wc -l)" = 0
    check "the terminal is told once that it could not be read" told_once "$name" "settings.dat could not be read"
    check "and once that nothing was saved" told_once "$name" "the settings were not saved"
}

# A file mounted over settings.dat, as sandboxes mount one file (a private mount namespace):
# no file can be renamed over it, so it is written in place; what lies beneath stays.
mounted_file_written_through() {
    mkdir -p "$E2E_WORK/data"
    lay_first_start
    mv "$E2E_WORK/settings.dat" "$E2E_WORK/data/mounted.dat"
    echo beneath >"$E2E_WORK/settings.dat"
    e2e_launch mounted unshare -m sh -c "mount --bind data/mounted.dat settings.dat && exec \"\$0\"" "$E2E_LINUX_PROGRAM"
    e2e_find_window Zorbatik 30 >/dev/null || { e2e_result 1 "with a file mounted over settings.dat it starts" "no window"; return 1; }
    xt wait 300 move 1 1 wait 100 key 1 key Escape >/dev/null
    ends_with mounted 0 20 "with a file mounted over settings.dat, \"1\" and Escape end it with 0" || return 1
    check "the mounted file holds the change (slot 1), written in place" expect settings "$E2E_WORK/data/mounted.dat" 1=01
    check "what lies beneath the mount is untouched" test "$(cat "$E2E_WORK/settings.dat")" = beneath
    check "and no temporary file is left" no_temporary_left
}

# Another program holds the settings file, sharing reading and writing but not deletion, as
# an editor may: no new file can take its place, so it is written in place.
held_file_written_through() {
    lay_first_start
    e2e_launch holder wine "$E2E_DIR/probes/file_holder.exe" settings.dat 40
    e2e_wait 30 grep -q '^held' "$E2E_DIR/holder.log" ||
        { e2e_result 1 "another program holds settings.dat" "$(tr -d '\r' <"$E2E_DIR/holder.log")"; return 1; }
    opened held "starts while another program holds settings.dat" || return 1
    xt key 1 key Escape >/dev/null
    ends_with held 0 20 "while another program holds settings.dat, \"1\" and Escape end it with 0" || return 1
    check "and the change (slot 1) is written in place" expect settings "$E2E_WORK/settings.dat" 1=01
    check "and no temporary file is left" no_temporary_left
}

scenario_hostile_files() {
    [ "$E2E_DEPTH" = 24 ] || return 0
    mkfifo "$E2E_WORK/settings.dat"
    hostile pipe p "a pipe named settings.dat" || true
    e2e_end_programs
    rm -rf "$E2E_WORK/settings.dat" && mkdir "$E2E_WORK/settings.dat"
    hostile folder d "a folder named settings.dat" || true
    e2e_end_programs
    rm -rf "$E2E_WORK/settings.dat"
    if [ "$E2E_PROGRAM" = windows ]; then
        held_file_written_through || true
        e2e_end_programs
    fi
    linux_once || return 0
    if [ "$(id -u)" != 0 ]; then
        e2e_result 1 "devices and mounts as settings.dat" "making them needs root"
        return 1
    fi
    # The numbers of /dev/null, made in the test's own folder.
    rm -rf "$E2E_WORK/settings.dat" && mknod "$E2E_WORK/settings.dat" c 1 3
    hostile device c "a device named settings.dat" alone || true
    e2e_end_programs
    rm -f "$E2E_WORK/settings.dat" && mkdir -p "$E2E_WORK/data" && mknod "$E2E_WORK/data/null" c 1 3 &&
        ln -s data/null "$E2E_WORK/settings.dat"
    hostile device_link l "a link to a device named settings.dat" alone || true
    check "and the device it leads to is still the device" is_kind "$E2E_WORK/data/null" c
    e2e_end_programs
    rm -rf "$E2E_WORK/settings.dat" "$E2E_WORK/data"
    mounted_file_written_through || true
}

# --- A kill in the middle of each save --------------------------------------------------------

# x86-64's numbers of the calls a save is held at.
declare -A syscall_numbers=([write]=1 [fsync]=74 [ftruncate]=77 [rename]=82 [link]=86)

# held PID CALL [FILE COUNT]: PID is stopped at the entry of CALL (on a descriptor of a file
# named FILE, with COUNT bytes to write), where strace holds it.
held() {
    local state call fd bytes
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    read -r call fd _ bytes _ <"/proc/$1/syscall" 2>/dev/null || return 1
    [ "$state" = t ] && [ "$call" = "${syscall_numbers[$2]}" ] || return 1
    [ -z "${3:-}" ] || [[ $(readlink "/proc/$1/fd/$((fd))") == */$3 ]] || return 1
    [ -z "${4:-}" ] || [ "$((bytes))" = "$4" ]
}

# The file loads as BEFORE or as AFTER: their 87 bytes, with nothing after them but the
# 3 bytes past BEFORE's end where a save in place was cut before it set the end.
loads_as_either() {
    local size
    size=$(stat -c %s "$1")
    { [ "$size" = 87 ] || [ "$size" = 90 ]; } || { echo "$1 is $size bytes long"; return 1; }
    cmp -s -n 87 "$1" "$2" || cmp -s -n 87 "$1" "$3" || { echo "$1 is neither: $(xxd -p "$1" | tr -d '\n')"; return 1; }
}

# crash_at WAY CALL WHEN [FILE COUNT]: the save of WAY held at the WHEN-th CALL (on FILE, of
# COUNT bytes), and the program killed there: the settings file holds the old settings or
# the new ones, whole; the next save leaves no temporary file behind.
crash_at() {
    local way=$1 call=$2 when=$3 file=${4:-} count=${5:-} name=crash pid tracer text
    text="killed in the $way save, held at $call${file:+ on $file}${count:+ of $count bytes}"
    rm -rf "$E2E_WORK" && mkdir -p "$E2E_WORK"
    case $way in
    replacing | in-place) { first_start_bytes; printf '\xde\xad\xbe'; } >"$E2E_WORK/settings.dat" ;;
    keeping-aside) lay_first_start && truncate -s 86 "$E2E_WORK/settings.dat" ;;
    esac
    # A file of two names is written in place.
    [ "$way" != in-place ] || ln "$E2E_WORK/settings.dat" "$E2E_WORK/other.dat"
    cp "$E2E_WORK/settings.dat" "$E2E_DIR/before.dat" 2>/dev/null || : >"$E2E_DIR/before.dat"
    # What "1" and the save make of it: slot 1 current.
    first_start_bytes >"$E2E_DIR/after.dat"
    printf '\x01' | dd of="$E2E_DIR/after.dat" bs=1 seek=1 conv=notrunc status=none
    e2e_launch "$name" strace -qq -o /dev/null -e "trace=$call" -e "inject=$call:delay_enter=20000000:when=$when" \
        "$E2E_LINUX_PROGRAM"
    e2e_find_window Zorbatik 30 >/dev/null || { e2e_result 1 "$text" "no window"; return 1; }
    pid=$(program_of "$name") || { e2e_result 1 "$text" "no process"; return 1; }
    # A file that loaded saves at the exit; the others after "s".
    xt wait 300 move 1 1 wait 100 key 1 key s key Escape >/dev/null
    if ! e2e_wait 15 held "$pid" "$call" "$file" "$count"; then
        e2e_result 1 "$text" "the save was never held there: $(cat "/proc/$pid/syscall" 2>&1)"
        return 1
    fi
    # Killed where it is held, it never makes the call. strace, waiting out its delay, holds
    # the killed process until it goes itself.
    tracer=$(ps -o ppid= -p "$pid")
    kill -KILL "$pid"
    kill -KILL "$tracer"
    e2e_exit_code "$name" 10 >/dev/null
    case $way in
    first) check "$text: there is no settings file or the new one, whole" \
        eval "[ ! -e '$E2E_WORK/settings.dat' ] || cmp '$E2E_WORK/settings.dat' '$E2E_DIR/after.dat'" ;;
    keeping-aside) check "$text: the file that could not be read is still there, whole, and the settings file holds it or the new one" \
        eval "{ cmp -s '$E2E_WORK/settings.dat' '$E2E_DIR/before.dat' || cmp -s '$E2E_WORK/settings.dat.bak' '$E2E_DIR/before.dat'; } && { cmp -s '$E2E_WORK/settings.dat' '$E2E_DIR/before.dat' || cmp '$E2E_WORK/settings.dat' '$E2E_DIR/after.dat'; }" ;;
    *) check "$text: the file loads as the old settings or the new ones" \
        loads_as_either "$E2E_WORK/settings.dat" "$E2E_DIR/before.dat" "$E2E_DIR/after.dat" ;;
    esac
    [ "$way" != in-place ] || check "and its other name still names it" test "$E2E_WORK/settings.dat" -ef "$E2E_WORK/other.dat"
    # The next run saves (after "s") and clears what the killed one left.
    opened next "starts again after the kill" || return 1
    xt key s key Escape >/dev/null
    ends_with next 0 20 "and ends with 0 after \"s\" and Escape" || return 1
    check "and its save leaves no temporary file behind" no_temporary_left
}

scenario_crash_mid_save() {
    linux_once || return 0
    [ "$(uname -m)" = x86_64 ] || { e2e_result 1 "a kill in the middle of each save" "the calls' numbers are x86-64's"; return 1; }
    e2e_require strace strace
    local step
    for step in "replacing write 1 zor*.tmp 1" "replacing write 2 zor*.tmp 86" "replacing ftruncate 1 zor*.tmp" \
        "replacing fsync 1 zor*.tmp" "replacing rename 1" \
        "in-place write 1 settings.dat 1" "in-place write 2 settings.dat 86" "in-place ftruncate 1 settings.dat" \
        "in-place fsync 1 settings.dat" \
        "first write 1 zor*.tmp 1" "first write 2 zor*.tmp 86" "first rename 1" \
        "keeping-aside link 1" "keeping-aside rename 1"; do
        # shellcheck disable=SC2086
        crash_at $step || true
        e2e_end_programs
    done
}

# --- No sound library ------------------------------------------------------------------------

scenario_optional_sound() {
    linux_once || return 0
    local library
    check "the program does not link ALSA's library: it loads it when it plays" \
        eval "! ldd '$E2E_LINUX_PROGRAM' | grep -q libasound"
    library=$(readlink -f "$(ldconfig -p | awk '/libasound\.so\.2 .*x86-64/ {print $NF; exit}')")
    [ -f "$library" ] || { e2e_result 1 "libasound.so.2 is there to hide" "ldconfig names none"; return 1; }
    : >"$E2E_DIR/empty.so"
    # In a private mount namespace an empty file lies over the library, as if it were missing.
    e2e_launch nosound unshare -m sh -c "mount --bind '$E2E_DIR/empty.so' '$library' && exec \"\$0\"" "$E2E_LINUX_PROGRAM"
    e2e_find_window Zorbatik 30 >/dev/null || { e2e_result 1 "without libasound.so.2 it starts" "no window"; return 1; }
    xt wait 300 move 1 1 wait 100 >/dev/null
    sprays_alone 400 300 "without libasound.so.2 it starts and sprays, with its sound cues asked for" || return 1
    xt key Escape >/dev/null
    ends_with nosound 0 20 "and Escape ends it with 0"
    check "the terminal is told once that there is no sound, and why" told_once nosound "no sound: ALSA's library libasound.so.2 cannot be loaded"
}

# --- Displays that cannot be opened ---------------------------------------------------------

# cannot_open NAME TEXT REASON ENV...: with the environment changed so, the program ends with 1
# and says REASON.
cannot_open() {
    local name=$1 text=$2 reason=$3 code
    shift 3
    e2e_launch "$name" env "$@" "$E2E_LINUX_PROGRAM"
    code=$(e2e_exit_code "$name" 20) || { e2e_result 1 "$text" "$code"; return 1; }
    check "$text: it ends with 1" test "$code" = 1
    check "$text: it says so" grep -qF "$reason" "$E2E_DIR/$name.log"
}

scenario_display_errors() {
    linux_once || return 0
    cannot_open nodisplay "without DISPLAY" "cannot open the X display: DISPLAY is not set" -u DISPLAY
    cannot_open noserver "with DISPLAY naming no server" "no X server answers at DISPLAY \":4242\"" DISPLAY=:4242
    cannot_open refused "with no cookie for the server" "refused the connection: it is not authorized" \
        XAUTHORITY=/nonexistent
    check "and not that DISPLAY might be unset, where it is set" eval "! grep -q 'is DISPLAY set' '$E2E_DIR/refused.log'"
}
