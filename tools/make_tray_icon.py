#!/usr/bin/env python3
"""Draws the tray icon: 32 x 32 RGBA, straight alpha, rows top to bottom, written to
assets/tray_icon.rgba (4096 bytes). A dark slate square with rounded corners, a blue ring and a
light dot at the centre, each edge anti-aliased by 8 x 8 supersampling.

Run from the repository root: python3 tools/make_tray_icon.py
"""
import math
import pathlib

SIZE = 32
SAMPLES = 8
CORNER_RADIUS = 7.0
RING_OUTER, RING_INNER = 10.0, 8.0
DOT_RADIUS = 2.0
SLATE_TOP, SLATE_BOTTOM = (20, 24, 32), (27, 32, 43)
RING = (59, 131, 248)
DOT = (230, 234, 240)


def inside_rounded_square(x, y):
    # Distance from the nearest corner centre when (x, y) lies in a corner region.
    cx = min(max(x, CORNER_RADIUS), SIZE - CORNER_RADIUS)
    cy = min(max(y, CORNER_RADIUS), SIZE - CORNER_RADIUS)
    return math.hypot(x - cx, y - cy) <= CORNER_RADIUS


def colour_at(x, y):
    """The colour of the picture at a sample point, or None where it is transparent."""
    if not inside_rounded_square(x, y):
        return None
    r = math.hypot(x - SIZE / 2, y - SIZE / 2)
    if r <= DOT_RADIUS:
        return DOT
    if RING_INNER <= r <= RING_OUTER:
        return RING
    t = y / SIZE
    return tuple(round(a + (b - a) * t) for a, b in zip(SLATE_TOP, SLATE_BOTTOM))


def pixel(px, py):
    total = [0, 0, 0]
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            if c is None:
                continue
            covered += 1
            for i in range(3):
                total[i] += c[i]
    if covered == 0:
        return (0, 0, 0, 0)
    # Straight alpha: the colour is the mean of the covered samples, the alpha their share.
    rgb = [round(v / covered) for v in total]
    return (*rgb, round(255 * covered / SAMPLES ** 2))


def main():
    data = bytearray()
    for py in range(SIZE):
        for px in range(SIZE):
            data.extend(pixel(px, py))
    assert len(data) == SIZE * SIZE * 4
    out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "tray_icon.rgba"
    out.write_bytes(bytes(data))
    print(f"wrote {out} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
