# shellcheck shell=bash
# How Wine meets the desktop around a full-screen program: the monitors of a screen split in
# two, with the coordinates its calls give on them (monitor_probe.c), and, under a window
# manager, what holds the pointer while a full-screen window's dialog is open
# (pointer_clip.c). The scenarios that need the split screen or the window manager run them.

# desktop_probe NAME: built (once a run) for what follows.
desktop_probe() {
    mkdir -p "$E2E_DIR/probes"
    build_probe "$1" || { echo "the probe $1 does not build: $(tail -n 1 "$E2E_DIR/probes/$1.log")"; return 1; }
}

# probe_monitor_report FILE: the monitor probe's lines in FILE, with its window over the
# virtual screen, once the pointer has moved to 100,100 and to 1948,700 and a click at
# 1500,300 has painted; the X server's own view is added: "x-window X Y W H", "x-pixel X,Y
# RRGGBB" before the probe (100,100 and 1948,100) and after its paint (1500,300).
probe_monitor_report() {
    local file=$1
    {
        echo "x-pixel 100,100 $(xt pixel 100 100)"
        echo "x-pixel 1948,100 $(xt pixel 1948 100)"
    } >"$file.x"
    desktop_probe monitor_probe || return 1
    probe_run monitor_probe virtual MonitorProbe || return 1
    echo "x-window $(e2e_window_area "$(e2e_find_window MonitorProbe 5)")" >>"$file.x"
    xt move 100 100 wait 300 move 1948 700 wait 300 move 1500 300 wait 200 click 1 wait 500 >/dev/null
    echo "x-pixel 1500,300 $(xt pixel 1500 300)" >>"$file.x"
    probe_end monitor_probe
    tr -d '\r' <"$E2E_DIR/probe_monitor_probe.log" | cat - "$file.x" >"$file"
}

# report_has FILE LINE...: FILE holds every LINE.
report_has() {
    local file=$1 line
    shift
    for line in "$@"; do
        grep -qxF "$line" "$file" || { echo "no \"$line\" in: $(tr '\n' ';' <"$file")"; return 1; }
    done
}

# probe_monitors PRIMARY DPI: on the screen split into LEFT and RIGHT with PRIMARY first, Wine
# lists both monitors at DPI, the primary at 0,0 and the other beside it; and its screen
# coordinates meet the X server's pixels: the screen's context reads and paints them, the
# pointer and a window over the virtual screen lie where the X server has them.
probe_monitors() {
    local left=0 other=1024 report=$E2E_DIR/monitor_report.txt read1 read2
    [ "$1" = RIGHT ] && left=-1024 other=-1024
    probe_monitor_report "$report" || return 1
    read1=$(sed -n 's/^x-pixel 100,100 //p' "$report")
    read2=$(sed -n 's/^x-pixel 1948,100 //p' "$report")
    report_has "$report" "metrics screen 1024x768 virtual $left,0 2048x768 monitors 2" \
        "monitor 0,0 1024,768 work 0,0 1024,768 primary 1 dpi $2" \
        "monitor $other,0 $((other + 1024)),768 work $other,0 $((other + 1024)),768 primary 0 dpi $2" \
        "read $((left + 100)),100 $read1" "read $((left + 1948)),100 $read2" \
        "window $left,0 $((left + 2048)),768" "x-window 0 0 2048 768" \
        "move client 100,100 screen $((left + 100)),100" "move client 1948,700 screen $((left + 1948)),700" \
        "painted $((left + 1500)),300" "x-pixel 1500,300 FF0000"
}

# probe_pointer_held MODE: under the window manager, while the clip probe's dialog is open
# with its hook acting as MODE says, another client cannot grab the pointer.
probe_pointer_held() {
    local held=0
    desktop_probe pointer_clip || return 1
    probe_run pointer_clip "$1" ClipProbe || return 1
    xt move 500 400 click 3 >/dev/null
    e2e_find_window ClipProbeDialog 20 >/dev/null || { echo "no dialog"; probe_end pointer_clip; return 1; }
    xt wait 500 >/dev/null
    xt pointer-taken >/dev/null 2>&1 && held=1
    probe_end pointer_clip
    [ "$held" = 1 ] || { echo "the pointer is free"; return 1; }
}
probe_pointer_free() { ! probe_pointer_held "$1" >/dev/null; }
