"""Run by /usr/bin/python3, the interpreter that has GLib's bindings: loads a desktop entry with
GLib's own reader (Gio.DesktopAppInfo) and launches it, with the links given after the entry's
path. Prints "refused" when GLib reads no application from the entry, else "launched"."""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

try:
    info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
except TypeError:  # the constructor returned NULL
    info = None
if info is None:
    print("refused")
else:
    info.launch_uris(sys.argv[2:], None)
    print("launched")
