#!/usr/bin/python3
"""Where GTK's icon lookup, as application menus do it, finds a desktop entry's icon over the
data directories of XDG_DATA_DIRS: one line "SIZE PATH" (or "SIZE none") for each size asked.

Usage: icon_lookup.py DESKTOP-FILE SIZE...
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, Gtk  # noqa: E402

entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if entry is None or entry.get_icon() is None:
    sys.exit(f"{sys.argv[1]}: not a desktop entry that GIO would launch (is its program on PATH?) with an icon")
# The user's theme (or GTK's default), which falls back to hicolor as every theme does.
theme = Gtk.IconTheme.new()
for size in sys.argv[2:]:
    found = theme.lookup_by_gicon(entry.get_icon(), int(size), 0)
    print(size, found.get_filename() if found else "none")
