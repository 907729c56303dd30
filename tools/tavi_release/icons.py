"""The application icon at the hicolor theme's sizes, from the tray icon's pixels
(assets/tray_icon.rgba: 32 x 32, straight-alpha RGBA, rows top to bottom), as PNG files."""

import struct
import zlib

TRAY_ICON_SIZE = 32
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)


def resample(pixels, size, target):
    """Area-weighted resampling in premultiplied alpha, so transparent edges keep no dark fringe;
    an exact multiple of the size repeats each pixel (the icon stays crisp when enlarged)."""
    def pixel(x, y):
        r, g, b, a = pixels[(y * size + x) * 4:(y * size + x) * 4 + 4]
        return r * a, g * a, b * a, a

    out = bytearray()
    scale = size / target
    for ty in range(target):
        for tx in range(target):
            x0, x1, y0, y1 = tx * scale, (tx + 1) * scale, ty * scale, (ty + 1) * scale
            sums = [0.0, 0.0, 0.0, 0.0]
            area = 0.0
            for sy in range(int(y0), min(size, int(-(-y1 // 1)))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(size, int(-(-x1 // 1)))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    if w <= 0:
                        continue
                    for i, v in enumerate(pixel(sx, sy)):
                        sums[i] += w * v
                    area += w
            alpha = sums[3] / area
            if alpha <= 0:
                out += b"\0\0\0\0"
                continue
            out += bytes(min(255, round(c / area / alpha)) for c in sums[:3]) + bytes([min(255, round(alpha))])
    return bytes(out)


def png(pixels, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + pixels[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def hicolor_icons(tray_icon_rgba):
    """{size: PNG bytes} for every hicolor size."""
    assert len(tray_icon_rgba) == TRAY_ICON_SIZE * TRAY_ICON_SIZE * 4
    return {size: png(resample(tray_icon_rgba, TRAY_ICON_SIZE, size), size) for size in HICOLOR_SIZES}
