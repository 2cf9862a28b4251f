# What scripts/run and scripts/test share: the Debian packages the builds and tests need,
# and installing the missing ones.

ZORBATIK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Building the Linux program and its unit tests; Xft (over fontconfig) draws the color dialog's
# text, in the DejaVu fonts where nothing else is installed.
BUILD_PACKAGES=(cmake make g++ pkg-config libgtest-dev libbenchmark-dev
                libx11-dev libxext-dev libxfixes-dev libxcursor-dev libxtst-dev libxrandr-dev libasound2-dev
                libxres-dev libxft-dev fonts-dejavu-core)
# The fuzzer of the settings loader: clang with its sanitizer and libFuzzer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Cross-building the Windows program.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-i686-win32 binutils-mingw-w64-i686)
# Running the programs on a private X server, and the Windows build under Wine; strace holds
# a save at each of its calls for a kill there; the server's keyboard set to other layouts
# (setxkbmap, xkbcomp and the layouts themselves).
DESKTOP_PACKAGES=(xvfb xauth x11-utils xdotool imagemagick xcompmgr procps strace x11-xkb-utils xkb-data)
# The window managers and compositors of the desktops the Linux build is run under
# (tests/e2e/desktops.sh): openbox, XFCE's, picom, KDE's with its frames, GNOME's, weston with
# XWayland, and the Wayland sessions of GNOME (mutter), KDE (kwin_wayland) and sway, each with
# an xterm open; a session bus for the desktops' own; xrandr for the screen's size and
# monitors, xhost to let the tests into sway's XWayland.
MANAGER_PACKAGES=(openbox xfwm4 picom kwin-x11 breeze mutter weston xwayland kwin-wayland sway xterm dbus-x11
                  x11-xserver-utils)
# Packaging and checking what ships: CPack's Debian generator (dpkg-shlibdeps, file), the
# desktop entry's validator, GIO's launcher and GTK's icon lookup, the manual's reader, strace
# for what the program touches, unzip for the Windows download.
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils libglib2.0-bin python3-gi gir1.2-gtk-3.0 man-db strace unzip)
# Wine's recommended X libraries are what shows its windows and cursors on X.
WINE_PACKAGES=(wine wine32:i386 libxcursor1:i386 libxrender1:i386 libxrandr2:i386 libxi6:i386
               libxinerama1:i386 libxfixes3:i386 libxcomposite1:i386 libxxf86vm1:i386 fonts-wine)

missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
    done
}

# Installs what is missing when run as root; otherwise names the command and fails.
ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "zorbatik: missing Debian packages. Install them with:" >&2
        echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    echo "zorbatik: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
