"""The application icon at the hicolor theme's sizes, each drawn at its size from the picture's
description (picture.py), as PNG files, and the same picture as a scalable SVG."""

import struct
import zlib

from . import picture

HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)


def png(pixels, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + pixels[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def hicolor_icons():
    """{size: PNG bytes} for every hicolor size."""
    return {size: png(picture.rgba(size), size) for size in HICOLOR_SIZES}


def scalable_icon():
    """The SVG of hicolor/scalable/apps."""
    return picture.svg()
