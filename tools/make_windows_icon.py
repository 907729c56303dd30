#!/usr/bin/env python3
"""Makes the executable's icon file from the tray icon's pixels.

    make_windows_icon.py TRAY_ICON.rgba OUT.ico

The input is the 32 x 32 straight-alpha RGBA picture of the tray (assets/tray_icon.rgba). The
output holds it at 16, 20, 24, 32, 40, 48, 64, 128 and 256 pixels: each size resampled with a
bilinear filter on premultiplied colour (so transparent corners do not darken the edges),
averaged over 4 x 4 samples per output pixel so that reductions are smooth too. Every size up to
128 is a 32-bit bitmap with its AND mask; 256 is PNG-compressed, as the format allows.
"""
import struct
import sys
import zlib

SOURCE_SIZE = 32
SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
SAMPLES = 4


def premultiplied(rgba):
    pixels = []
    for i in range(0, len(rgba), 4):
        r, g, b, a = rgba[i:i + 4]
        pixels.append((r * a / 255.0, g * a / 255.0, b * a / 255.0, float(a)))
    return pixels


def sample(pixels, x, y):
    """Bilinear sample at source coordinates (pixel centres at .5), edges clamped."""
    x = min(max(x - 0.5, 0.0), SOURCE_SIZE - 1.0)
    y = min(max(y - 0.5, 0.0), SOURCE_SIZE - 1.0)
    x0, y0 = int(x), int(y)
    x1, y1 = min(x0 + 1, SOURCE_SIZE - 1), min(y0 + 1, SOURCE_SIZE - 1)
    fx, fy = x - x0, y - y0

    def at(px, py):
        return pixels[py * SOURCE_SIZE + px]

    out = []
    for c in range(4):
        top = at(x0, y0)[c] * (1 - fx) + at(x1, y0)[c] * fx
        bottom = at(x0, y1)[c] * (1 - fx) + at(x1, y1)[c] * fx
        out.append(top * (1 - fy) + bottom * fy)
    return out


def resample(pixels, size):
    """Straight-alpha RGBA rows, top to bottom, at size x size."""
    scale = SOURCE_SIZE / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    s = sample(pixels, (px + (sx + 0.5) / SAMPLES) * scale, (py + (sy + 0.5) / SAMPLES) * scale)
                    for c in range(4):
                        total[c] += s[c]
            r, g, b, a = (v / SAMPLES ** 2 for v in total)
            if a < 0.5:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(min(255, round(v * 255.0 / a)) for v in (r, g, b)) + (min(255, round(a)),))
        rows.append(row)
    return rows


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
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        rgba = f.read()
    if len(rgba) != SOURCE_SIZE * SOURCE_SIZE * 4:
        sys.exit(f"{source}: {len(rgba)} bytes, not a {SOURCE_SIZE} x {SOURCE_SIZE} RGBA picture")
    pixels = premultiplied(rgba)
    images = [(size, png_entry(rows) if size >= 256 else bitmap_entry(rows))
              for size in SIZES for rows in [resample(pixels, size)]]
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
