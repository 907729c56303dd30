"""The application's picture drawn at each icon size: every size is its own drawing with an
anti-aliased ring edge no wider than the pixels it crosses, not a copy of another size scaled up or down; the Windows
.ico holds exactly those drawings (the client's own drawing of the tray picture is held to them by its unit tests)."""

import math
import struct
import subprocess
import sys

import pytest

from conftest import SOURCE

sys.path.insert(0, str(SOURCE / "tools"))
from tavi_release import picture  # noqa: E402

SIZES = (16, 20, 22, 24, 32, 48, 64, 128, 256)
ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
SLATE_BLUE_MAX = max(picture.SLATE_TOP[2], picture.SLATE_BOTTOM[2])


def pixel(data, size, x, y):
    return tuple(data[(y * size + x) * 4:(y * size + x) * 4 + 4])


def nearest_upscale(data, size, target):
    return b"".join(bytes(pixel(data, size, x * size // target, y * size // target))
                    for y in range(target) for x in range(target))


def outer_ring_edge(data, size):
    """The opaque pixels beyond the ring's middle that mix ring and slate, as their centres'
    distances from the centre of the picture, in pixels."""
    scale = size / picture.DESIGN_SIZE
    middle = (picture.RING_INNER + picture.RING_OUTER) / 2 * scale
    found = []
    for y in range(size):
        for x in range(size):
            r, g, b, a = pixel(data, size, x, y)
            distance = ((x + 0.5 - size / 2) ** 2 + (y + 0.5 - size / 2) ** 2) ** 0.5
            if distance > middle and a == 255 and SLATE_BLUE_MAX < b < picture.RING[2]:
                found.append(distance)
    return found


def edge_is_sharp_and_anti_aliased(data, size):
    """Every mixed pixel is one the edge crosses (its centre within half a pixel's diagonal of the
    edge), and they run along at least half the edge's length."""
    radius = picture.RING_OUTER * size / picture.DESIGN_SIZE
    mixed = outer_ring_edge(data, size)
    return len(mixed) >= math.pi * radius and all(abs(d - radius) <= 0.5 ** 0.5 for d in mixed)


@pytest.mark.parametrize("size", SIZES)
def test_each_size_has_the_ring_edge_anti_aliased_and_one_pixel_wide(size):
    data = picture.rgba(size)
    assert len(data) == size * size * 4
    assert edge_is_sharp_and_anti_aliased(data, size)
    corners = [pixel(data, size, x, y) for x in (0, size - 1) for y in (0, size - 1)]
    assert all(p[3] == 0 for p in corners)


@pytest.mark.parametrize("size", (64, 128, 256))
def test_the_large_sizes_are_not_the_32_px_picture_enlarged(size):
    small = picture.rgba(32)
    enlarged = nearest_upscale(small, 32, size)
    drawn = picture.rgba(size)
    differing = sum(pixel(drawn, size, x, y) != pixel(enlarged, size, x, y) for y in range(size) for x in range(size))
    assert differing > size  # far more than rounding: every edge lies elsewhere
    assert not edge_is_sharp_and_anti_aliased(enlarged, size)  # as the check of every size would see


def read_ico(data):
    """{size: straight-alpha RGBA rows top to bottom} of a .ico of 32-bit bitmaps and PNGs."""
    reserved, kind, count = struct.unpack_from("<HHH", data)
    assert (reserved, kind) == (0, 1)
    images = {}
    for i in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        size = w or 256
        assert (h or 256, planes, bits) == (size, 1, 32)
        entry = data[offset:offset + length]
        if entry[:8] == b"\x89PNG\r\n\x1a\n":
            images[size] = png_pixels(entry, size)
        else:
            assert struct.unpack_from("<Iii", entry) == (40, size, size * 2)
            colour = entry[40:40 + size * size * 4]
            rows = [colour[y * size * 4:(y + 1) * size * 4] for y in reversed(range(size))]
            images[size] = b"".join(bytes((r[x + 2], r[x + 1], r[x], r[x + 3])) for r in rows
                                    for x in range(0, size * 4, 4))
    return images


def png_pixels(data, size):
    """The pixels of an 8-bit RGBA PNG whose rows are all unfiltered, as this project writes them."""
    import zlib
    assert struct.unpack(">IIBB", data[16:26]) == (size, size, 8, 6)
    idat, at = b"", 8
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = size * 4 + 1
    assert all(raw[y * stride] == 0 for y in range(size))
    return b"".join(raw[y * stride + 1:(y + 1) * stride] for y in range(size))


def test_the_windows_icon_holds_each_size_drawn_at_that_size(tmp_path):
    out = tmp_path / "tavi.ico"
    subprocess.run([sys.executable, str(SOURCE / "tools/make_windows_icon.py"), str(out)], check=True)
    images = read_ico(out.read_bytes())
    assert sorted(images) == list(ICO_SIZES)
    for size, pixels in images.items():
        assert pixels == picture.rgba(size), size
