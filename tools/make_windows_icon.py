#!/usr/bin/env python3
"""Makes the executable's icon file from the application's picture (tools/tavi_release/picture.py).

    make_windows_icon.py OUT.ico

The file holds the picture at 16, 20, 24, 32, 40, 48, 64, 128 and 256 pixels, each drawn at its size from
the picture's description (not resampled from another size). Every size below 64 is a 32-bit
bitmap with its AND mask; 64 and up are PNG-compressed, as the format allows since Windows Vista
(uncompressed, the 64 and 128 px entries alone would add 82 KB to the executable).
"""
import struct
import sys
import zlib

from tavi_release import picture

SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
PNG_FROM_SIZE = 64


def rows_of(size):
    """The picture at size x size as rows of (r, g, b, a) tuples, top to bottom."""
    data = picture.rgba(size)
    return [[tuple(data[(y * size + x) * 4:(y * size + x) * 4 + 4]) for x in range(size)] for y in range(size)]


def bitmap_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + mask


def png_entry(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_windows_icon.py OUT.ico")
    target = sys.argv[1]
    images = [(size, png_entry(rows) if size >= PNG_FROM_SIZE else bitmap_entry(rows))
              for size in SIZES for rows in [rows_of(size)]]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    with open(target, "wb") as f:
        f.write(directory + body)


if __name__ == "__main__":
    main()
