#!/usr/bin/env bash
# What ships, tried as users get it, from build/linux and build/windows:
# - `cmake --install` into a scratch prefix: the program, a desktop entry that validates, the
#   icon where GTK's lookup finds it at every size (and at 16, 32 and 48 the .exe's own
#   pixels), a manual page that reads without warnings;
# - the Debian package (cpack -G DEB): its dependencies cover every library the binary loads
#   on a machine that has nothing installed; installed with apt-get, on PATH, with its entry,
#   icon and manual; the installed program answers its options without a display, and started
#   by GIO from the desktop entry (as a menu does) on a private Xvfb it sprays, saves on "s"
#   and ends with 0 on Escape; removed with apt-get, nothing of it is left;
# - the Windows zip (cpack -G ZIP): the .exe as built and the keys with Windows' line ends,
#   in a folder of their own, and nothing else (the debugging file stays out).
# One line a check, then "N passed, N failed". Installing the package needs root; a zorbatik
# package installed before the run is replaced and then removed.
#
# Usage: tests/e2e/package.sh [--parts "install debian windows"]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/driver.sh"
source "$here/scenarios.sh"

parts="install debian windows"
while [ $# -gt 0 ]; do
    case $1 in
    --parts) parts=$2; shift ;;
    *) echo "usage: $0 [--parts LIST]" >&2; exit 2 ;;
    esac
    shift
done

WINDOWS_BUILD=$E2E_ROOT/build/windows
for tool in "$E2E_BUILD/zorbatik" "$E2E_BUILD/xtest_driver" "$E2E_BUILD/e2e_check" "$E2E_BUILD/icons/zorbatik_16.png"; do
    [ -e "$tool" ] || { echo "e2e: $tool is not built (cmake --build --preset linux)" >&2; exit 1; }
done
case " $parts " in *" windows "*)
    [ -f "$WINDOWS_BUILD/zorbatik.exe" ] ||
        { echo "e2e: $WINDOWS_BUILD/zorbatik.exe is not built (cmake --build --preset windows)" >&2; exit 1; } ;;
esac
e2e_require cpack cmake
e2e_require dpkg-shlibdeps dpkg-dev
e2e_require desktop-file-validate desktop-file-utils
e2e_require gio libglib2.0-bin
e2e_require man man-db
e2e_require strace strace
e2e_require unzip unzip
e2e_require compare imagemagick
e2e_require Xvfb xvfb
e2e_require xdotool xdotool
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "e2e: GTK's Python binding is missing (Debian packages python3-gi gir1.2-gtk-3.0)" >&2; exit 1; }

# The one version, as the build was configured with it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$E2E_BUILD/CMakeCache.txt")
icon_sides=(16 22 24 32 48 64 128 256)

E2E_PROGRAM=linux
E2E_TARGET=linux
E2E_DEPTH=-
e2e_init
installed_here=0
# The package comes off again however the run ends.
package_cleanup() {
    [ "$installed_here" = 1 ] || return 0
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq zorbatik >/dev/null 2>&1 || true
}
trap 'package_cleanup; e2e_cleanup' EXIT
started=$SECONDS

# ---------------------------------------------------------------- what both installs hold

# installed_files PREFIX: the files under PREFIX, relative to it, sorted.
installed_files() { (cd "$1" && find . -type f -printf '%P\n' | sort); }

expected_files() {
    {
        echo bin/zorbatik
        echo share/applications/zorbatik.desktop
        printf 'share/icons/hicolor/%sx%s/apps/zorbatik.png\n' $(for s in "${icon_sides[@]}"; do echo "$s $s"; done)
        echo share/man/man6/zorbatik.6.gz
    } | sort
}

# The entry says what a menu shows: the name, a comment, the icon, a category, no terminal;
# and it starts the program by its name, found on PATH.
entry_says() {
    local entry=$1 key
    for key in 'Name=Zorbatik' 'Comment=.+' 'Icon=zorbatik' 'Categories=(.*;)?Game;.*' 'Terminal=false' 'Exec=zorbatik'; do
        grep -Eqx -- "$key" "$entry" || { echo "no line $key"; return 1; }
    done
}

# icon_found ENTRY DIR DATA_DIRS PROGRAM_DIR: GTK, looking in DATA_DIRS with PROGRAM_DIR on
# PATH, finds the entry's icon at every usual size in DIR/SIZExSIZE/apps.
icon_found() {
    local found expected
    found=$(PATH=$4:$PATH XDG_DATA_DIRS=$3 /usr/bin/python3 "$here/icon_lookup.py" "$1" "${icon_sides[@]}") || return 1
    expected=$(for side in "${icon_sides[@]}"; do echo "$side $2/${side}x${side}/apps/zorbatik.png"; done)
    [ "$found" = "$expected" ] || { diff <(echo "$expected") <(echo "$found") | grep '^>' | head -n 1; return 1; }
}

# same_as_exe_icon DIR: the icons at 16, 32 and 48 pixels are the .ico's images, pixel for
# pixel with their alpha, as ImageMagick reads both; every icon is a square of its side.
same_as_exe_icon() {
    local side index=0 size
    for side in 16 32 48; do
        compare -metric AE "$E2E_RESOURCES/zorbatik.ico[$index]" "$1/${side}x${side}/apps/zorbatik.png" null: 2>"$E2E_DIR/compare.log" ||
            { echo "${side}x$side differs in $(cat "$E2E_DIR/compare.log") pixels"; return 1; }
        index=$((index + 1))
    done
    for side in "${icon_sides[@]}"; do
        size=$(identify -format '%wx%h %[channels]' "$1/${side}x${side}/apps/zorbatik.png")
        [ "$size" = "${side}x$side srgba" ] || { echo "the ${side}x$side icon is $size"; return 1; }
    done
}

# manual_reads PAGE: man formats PAGE without a warning, and it names both options.
manual_reads() {
    local text
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>"$E2E_DIR/man.log") || return 1
    [ ! -s "$E2E_DIR/man.log" ] || { head -n 1 "$E2E_DIR/man.log"; return 1; }
    grep -q -- '--help' <<<"$text" && grep -q -- '--version' <<<"$text"
}

# compressed_alike PAGE: gzip, holding no file name and no time (flag bit 3 clear, time 0), so
# that every build of the same source gives the same bytes.
compressed_alike() {
    local header magic1 magic2 method flags t1 t2 t3 t4
    header=$(od -An -tu1 -N8 "$1" | xargs)
    gzip -t "$1" || return 1
    read -r magic1 magic2 method flags t1 t2 t3 t4 <<<"$header"
    [ "$magic1 $magic2 $method" = "31 139 8" ] || { echo "not gzip: $header"; return 1; }
    [ $((flags & 8)) = 0 ] && [ "$t1$t2$t3$t4" = 0000 ] || { echo "a name or a time is stored: $header"; return 1; }
}

# ---------------------------------------------------------------- cmake --install

part_install() {
    E2E_SCENARIO=install
    local prefix=$E2E_DIR/prefix
    check "cmake --install puts everything under the prefix given" cmake --install "$E2E_BUILD" --strip --prefix "$prefix" || return 1
    check "the program, its desktop entry, the icon at ${icon_sides[*]} pixels and the manual page, nothing else" \
        test "$(installed_files "$prefix")" = "$(expected_files)"
    check "the desktop entry passes desktop-file-validate" desktop-file-validate "$prefix/share/applications/zorbatik.desktop"
    check "the desktop entry names Zorbatik, a comment, its icon, the Game category, no terminal" \
        entry_says "$prefix/share/applications/zorbatik.desktop"
    check "GTK finds the entry's icon in the hicolor theme at every size, with the program on PATH" \
        icon_found "$prefix/share/applications/zorbatik.desktop" "$prefix/share/icons/hicolor" "$prefix/share:/usr/share" "$prefix/bin"
    check "the icons at 16, 32 and 48 pixels are the .exe's, and each icon is a square RGBA image of its size" \
        same_as_exe_icon "$prefix/share/icons/hicolor"
    check "the manual page reads without warnings" manual_reads "$prefix/share/man/man6/zorbatik.6.gz"
    check "the manual page is compressed with no name or time in it" compressed_alike "$prefix/share/man/man6/zorbatik.6.gz"
    check "man finds the manual page under the prefix" test "$(man -M "$prefix/share/man" -w zorbatik)" = "$prefix/share/man/man6/zorbatik.6.gz"
    check "the installed program prints the version" test "$("$prefix/bin/zorbatik" --version)" = "zorbatik $version"
}

# ---------------------------------------------------------------- the Debian package

deb_field() { dpkg-deb -f "$deb" "$1"; }

# The package that holds LIBRARY on this machine (merged /usr or not).
library_package() {
    local path
    for path in "$1" "/usr$1" "${1#/usr}"; do
        dpkg-query -S "$path" 2>/dev/null | head -n 1 | cut -d : -f 1 && return 0
    done
    return 1
}

# Every library the packaged program loads, its own and theirs, comes with a package that
# apt-get would install with this one on a machine with nothing installed.
libraries_come_with_it() {
    local unpacked=$E2E_DIR/unpacked nothing=$E2E_DIR/nothing_installed packages library package
    dpkg-deb -x "$deb" "$unpacked"
    : >"$nothing"
    packages=$(apt-get install -s -o Dir::State::status="$nothing" -o APT::Install-Recommends=true "$deb" 2>&1) ||
        { tail -n 1 <<<"$packages"; return 1; }
    packages=$(sed -n 's/^Inst \([^ ]*\) .*/\1/p' <<<"$packages")
    grep -qx zorbatik <<<"$packages" || { echo "apt would not install zorbatik"; return 1; }
    for library in $(ldd "$unpacked/usr/bin/zorbatik" | awk '/=> \// {print $3}'); do
        package=$(library_package "$(realpath "$library")") || { echo "no package holds $library"; return 1; }
        grep -qx "$package" <<<"$packages" || { echo "$library ($package) would not be installed"; return 1; }
    done
}

nothing_left() {
    local file
    while read -r file; do
        [ -d "$file" ] || [ ! -e "$file" ] || { echo "$file is left"; return 1; }
    done <"$E2E_DIR/package_files"
}

# The program launched by GIO from the entry, traced one file per process (launch.trace.PID), so
# that a busy machine cannot split the start across the lines of two processes.
launched_trace() { grep -l '^execve("/usr/bin/zorbatik", \["zorbatik"\].* = 0$' "$E2E_DIR"/launch.trace.* 2>/dev/null | head -n 1; }
launched_exit_code() {
    local trace
    trace=$(launched_trace)
    [ -n "$trace" ] || { echo "the trace shows no start of /usr/bin/zorbatik"; return 1; }
    sed -n 's/^+++ exited with \([0-9]*\) +++$/\1/p' "$trace"
}

# Started as a menu starts it: GIO reads the entry and runs its Exec line. strace follows the
# launch into the program, which gio does not wait for. No session bus: GIO would start one.
launch_from_entry() {
    E2E_WORK=$E2E_DIR/work/launch
    mkdir -p "$E2E_WORK" "$E2E_DIR/artifacts/$E2E_DEPTH/$E2E_TARGET"
    e2e_launch launch env DBUS_SESSION_BUS_ADDRESS=disabled: \
        strace -ff -q --seccomp-bpf -e trace=execve -o "$E2E_DIR/launch.trace" gio launch /usr/share/applications/zorbatik.desktop
    E2E_WINDOW=$(e2e_find_window Zorbatik 30) ||
        { e2e_result 1 "started from the desktop entry, the installed program shows its window" "$(tail -n 3 "$E2E_DIR/launch.log")"; return 1; }
    e2e_result 0 "started from the desktop entry, the installed program shows its window"
    check "the entry's Exec line started /usr/bin/zorbatik, found on PATH" test -n "$(launched_trace)"
    xt wait 200 grab 0 0 ${E2E_SIZE/x/ } "$E2E_DIR/shown.ppm" move 1 1 wait 150 >/dev/null
    stamp_at 300 300 19 000000 "it sprays: a press paints the 19-pixel stamp in black at the pointer" || return 1
    xt key s wait 50 key Escape >/dev/null
    e2e_wait 20 e2e_ended launch || { e2e_result 1 "Escape ends it" "still running after 20 s"; return 1; }
    check "Escape ends it with 0" test "$(launched_exit_code)" = 0
    check "its window is gone" window_gone Zorbatik
    settings_are "after \"s\" it saved the settings of a first start in the folder it was started from"
}

# made_by_cpack FOLDER GENERATOR FILE: cpack in the build FOLDER makes FILE.
made_by_cpack() {
    (cd "$1" && cpack -G "$2" >"$E2E_DIR/cpack.log" 2>&1) || { tail -n 1 "$E2E_DIR/cpack.log"; return 1; }
    [ -f "$3" ] || { echo "no $3"; return 1; }
}

deb_recommends_sound() {
    deb_field Depends | grep -q 'hicolor-icon-theme' || { echo "Depends: $(deb_field Depends)"; return 1; }
    deb_field Recommends | grep -qw 'libasound2' || { echo "Recommends: $(deb_field Recommends)"; return 1; }
}

deb_program_stripped() { dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/zorbatik | file - | grep -q ', stripped'; }

not_installed() { ! dpkg-query -W zorbatik >/dev/null 2>&1; }
not_on_path() { ! command -v zorbatik; }

part_debian() {
    E2E_SCENARIO=debian
    deb=$E2E_BUILD/zorbatik_${version}_$(dpkg --print-architecture).deb
    rm -f "$E2E_BUILD"/zorbatik_*.deb
    check "cpack -G DEB makes $(basename "$deb")" made_by_cpack "$E2E_BUILD" DEB "$deb" || return 1
    check "the package is zorbatik $version" test "$(deb_field Package) $(deb_field Version)" = "zorbatik $version"
    check "it depends on the hicolor theme and recommends ALSA's library for the sound" deb_recommends_sound
    check "its program is stripped" deb_program_stripped
    check "every library its program loads comes with the packages apt would install where nothing is" libraries_come_with_it

    [ "$(id -u)" = 0 ] || { e2e_result 1 "apt-get installs the package" "installing a package needs root"; return 1; }
    installed_here=1
    check "apt-get installs the package" \
        env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" || return 1
    dpkg-query -L zorbatik >"$E2E_DIR/package_files"
    check "zorbatik is on PATH as /usr/bin/zorbatik" test "$(command -v zorbatik)" = /usr/bin/zorbatik
    check "the installed desktop entry passes desktop-file-validate" desktop-file-validate /usr/share/applications/zorbatik.desktop
    check "GTK finds the installed entry's icon in the hicolor theme at every size" \
        icon_found /usr/share/applications/zorbatik.desktop /usr/share/icons/hicolor /usr/local/share:/usr/share /usr/bin
    check "man finds the installed manual page" test "$(man -w zorbatik)" = /usr/share/man/man6/zorbatik.6.gz
    check "the installed program answers --help, --version and wrong options without a display (tests/e2e/command_line.sh)" \
        "$here/command_line.sh" /usr/bin/zorbatik "$version"

    e2e_start_display 24 || { e2e_result 1 "a private X server for the installed program" "Xvfb did not start"; return 1; }
    launch_from_entry || true
    e2e_end_programs
    e2e_stop_display
    E2E_DEPTH=-

    check "apt-get removes the package" \
        env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq zorbatik || return 1
    check "dpkg knows no zorbatik any more" not_installed && installed_here=0
    check "no file of the package is left" nothing_left
    check "zorbatik is no longer on PATH" not_on_path
}

# ---------------------------------------------------------------- the Windows download

# keys_text_reads FILE: Windows' line ends on every line, the version on the first, the keys.
keys_text_reads() {
    ! grep -qv $'\r$' "$1" || { echo "a line without CR: $(grep -v $'\r$' "$1" | head -n 1)"; return 1; }
    [ "$(head -n 1 "$1")" = "Zorbatik $version, a spray-paint toy"$'\r' ] || { echo "first line: $(head -n 1 "$1")"; return 1; }
    grep -Eq $'^  Escape +quits\r$' "$1" || { echo "no line for Escape"; return 1; }
}

part_windows() {
    E2E_SCENARIO=windows
    local zip=$WINDOWS_BUILD/zorbatik-$version-windows-x86.zip folder=zorbatik-$version-windows-x86
    rm -f "$WINDOWS_BUILD"/zorbatik-*.zip
    check "cpack -G ZIP makes $(basename "$zip")" made_by_cpack "$WINDOWS_BUILD" ZIP "$zip" || return 1
    check "the zip is whole" unzip -tq "$zip"
    check "it holds the .exe and keys.txt in a folder of their own, nothing else (no debugging file)" \
        test "$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')" = "$folder/keys.txt $folder/zorbatik.exe "
    unzip -q -d "$E2E_DIR/zip" "$zip"
    check "its .exe is the one built, byte for byte" cmp "$E2E_DIR/zip/$folder/zorbatik.exe" "$WINDOWS_BUILD/zorbatik.exe"
    check "keys.txt names Zorbatik $version and lists the keys, Escape among them, with Windows' line ends" \
        keys_text_reads "$E2E_DIR/zip/$folder/keys.txt"
}

for part in $parts; do
    "part_$part" || true
done

e2e_note "run time $((SECONDS - started)) s"
echo "$E2E_PASSED passed, $E2E_FAILED failed"
[ "$E2E_FAILED" = 0 ]
