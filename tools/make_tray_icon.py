#!/usr/bin/env python3
"""Draws the tray icon: the application's picture (tools/tavi_release/picture.py) at 32 x 32,
straight-alpha RGBA, rows top to bottom, written to assets/tray_icon.rgba (4096 bytes).

Run from the repository root: python3 tools/make_tray_icon.py
"""
import pathlib

from tavi_release import picture

SIZE = 32


def main():
    data = picture.rgba(SIZE)
    assert len(data) == SIZE * SIZE * 4
    out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "tray_icon.rgba"
    out.write_bytes(data)
    print(f"wrote {out} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
