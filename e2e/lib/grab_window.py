#!/usr/bin/python3
"""Saves what the X display shows in one rectangle (the app's window) as a PNG:
grab_window.py X Y WIDTH HEIGHT OUT.png"""

import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, x, y, width, height)
    if pixbuf is None:
        sys.exit("nothing to grab in that rectangle")
    pixbuf.savev(sys.argv[5], "png", [], [])


if __name__ == "__main__":
    main()
