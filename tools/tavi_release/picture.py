"""The application's picture, described once in the coordinates of its 32 px design and drawn at
any size: a dark slate square with round-cut corners and a top-to-bottom gradient, a blue ring and
a light dot at the centre. Raster sizes are straight-alpha RGBA rows, top to bottom, each edge
anti-aliased by 8 x 8 supersampling of the design scaled to the size; svg() is the same
description as a scalable image. Standard library only."""

import math

DESIGN_SIZE = 32
SAMPLES = 8
CORNER_RADIUS = 7.0
RING_OUTER, RING_INNER = 10.0, 8.0
DOT_RADIUS = 2.0
SLATE_TOP, SLATE_BOTTOM = (20, 24, 32), (27, 32, 43)
RING = (59, 131, 248)
DOT = (230, 234, 240)
CENTRE = DESIGN_SIZE / 2


def corner_distance(x, y):
    """Distance from the nearest corner centre, at most CORNER_RADIUS inside the square."""
    cx = min(max(x, CORNER_RADIUS), DESIGN_SIZE - CORNER_RADIUS)
    cy = min(max(y, CORNER_RADIUS), DESIGN_SIZE - CORNER_RADIUS)
    return math.hypot(x - cx, y - cy)


def slate(y):
    t = y / DESIGN_SIZE
    return tuple(round(a + (b - a) * t) for a, b in zip(SLATE_TOP, SLATE_BOTTOM))


def colour_at(x, y):
    """The colour at a point of the design, or None where it is transparent."""
    if corner_distance(x, y) > CORNER_RADIUS:
        return None
    r = math.hypot(x - CENTRE, y - CENTRE)
    if r <= DOT_RADIUS:
        return DOT
    if RING_INNER <= r <= RING_OUTER:
        return RING
    return slate(y)


def supersampled(px, py, scale):
    total = [0, 0, 0]
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour_at((px + (sx + 0.5) / SAMPLES) / scale, (py + (sy + 0.5) / SAMPLES) / scale)
            if c is None:
                continue
            covered += 1
            for i in range(3):
                total[i] += c[i]
    if covered == 0:
        return (0, 0, 0, 0)
    # Straight alpha: the colour is the mean of the covered samples, the alpha their share.
    return (*(round(v / covered) for v in total), round(255 * covered / SAMPLES ** 2))


def uniform(px, py, scale):
    """The pixel when no edge of the picture crosses it (all its samples fall in one part), else
    None. The result is the one supersampling gives, only without sampling every point."""
    x, y = (px + 0.5) / scale, (py + 0.5) / scale
    reach = math.sqrt(0.5) / scale  # from the pixel's centre to its corners, in design units
    edge = corner_distance(x, y) - CORNER_RADIUS
    if edge > reach:
        return (0, 0, 0, 0)
    r = math.hypot(x - CENTRE, y - CENTRE)
    if edge > -reach or any(abs(r - bound) <= reach for bound in (DOT_RADIUS, RING_INNER, RING_OUTER)):
        return None
    if r < DOT_RADIUS:
        return (*DOT, 255)
    if RING_INNER < r < RING_OUTER:
        return (*RING, 255)
    # The gradient changes down the pixel: each row of samples has its own colour.
    rows = [slate((py + (sy + 0.5) / SAMPLES) / scale) for sy in range(SAMPLES)]
    return (*(round(sum(c[i] for c in rows) / SAMPLES) for i in range(3)), 255)


def rgba(size):
    """The picture drawn at size x size pixels: size * size * 4 bytes."""
    scale = size / DESIGN_SIZE
    out = bytearray()
    for py in range(size):
        for px in range(size):
            out.extend(uniform(px, py, scale) or supersampled(px, py, scale))
    return bytes(out)


def svg():
    """The picture as a scalable SVG image of the same description."""
    def hex_colour(c):
        return "#%02x%02x%02x" % c

    ring_radius = (RING_OUTER + RING_INNER) / 2
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{DESIGN_SIZE}" height="{DESIGN_SIZE}" '
        f'viewBox="0 0 {DESIGN_SIZE} {DESIGN_SIZE}">\n'
        '  <defs>\n'
        f'    <linearGradient id="slate" x1="0" y1="0" x2="0" y2="{DESIGN_SIZE}" gradientUnits="userSpaceOnUse">\n'
        f'      <stop offset="0" stop-color="{hex_colour(SLATE_TOP)}"/>\n'
        f'      <stop offset="1" stop-color="{hex_colour(SLATE_BOTTOM)}"/>\n'
        '    </linearGradient>\n'
        '  </defs>\n'
        f'  <rect width="{DESIGN_SIZE}" height="{DESIGN_SIZE}" rx="{CORNER_RADIUS:g}" fill="url(#slate)"/>\n'
        f'  <circle cx="{CENTRE:g}" cy="{CENTRE:g}" r="{ring_radius:g}" fill="none" stroke="{hex_colour(RING)}" '
        f'stroke-width="{RING_OUTER - RING_INNER:g}"/>\n'
        f'  <circle cx="{CENTRE:g}" cy="{CENTRE:g}" r="{DOT_RADIUS:g}" fill="{hex_colour(DOT)}"/>\n'
        '</svg>\n').encode()
