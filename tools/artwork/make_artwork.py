#!/usr/bin/env python3
"""Draws the launcher's own artwork: the 256 x 256 application icon and the sidebar logo.

    python3 tools/artwork/make_artwork.py [output folder]   (default: assets/images)

The mark is a gold ring around a T, drawn from signed distances and supersampled 4 x 4 for smooth
edges. Only the standard library is used, so the files can be re-made anywhere.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 256
SS = 4  # samples per pixel along each axis

GOLD_LIGHT = (0xF5, 0xCC, 0x5C)
GOLD = (0xE0, 0xAA, 0x2E)
GOLD_DARK = (0xB8, 0x86, 0x1E)
BG_TOP = (0x29, 0x29, 0x33)
BG_BOTTOM = (0x14, 0x14, 0x1A)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def sd_round_box(px, py, hx, hy, r):
    qx = abs(px) - hx + r
    qy = abs(py) - hy + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def sd_mark(x, y):
    """Distance to the mark (ring and T), centred at the origin, in a 256-unit square."""
    ring = abs(math.hypot(x, y) - 82.0) - 9.0
    bar = sd_round_box(x, y + 34.0, 50.0, 11.0, 4.0)
    stem = sd_round_box(x, y - 14.0, 11.0, 46.0, 4.0)
    return min(ring, bar, stem)


def gold_at(y):
    t = (y + 100.0) / 200.0
    t = min(max(t, 0.0), 1.0)
    return mix(GOLD_LIGHT, GOLD_DARK, t) if t > 0.5 else mix(GOLD_LIGHT, GOLD, t * 2.0)


def render(with_background):
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS - SIZE / 2
                    y = py + (sy + 0.5) / SS - SIZE / 2
                    colour, alpha = (0.0, 0.0, 0.0), 0.0
                    if with_background and sd_round_box(x, y, 124.0, 124.0, 56.0) <= 0.0:
                        colour, alpha = mix(BG_TOP, BG_BOTTOM, (y + 128.0) / 256.0), 1.0
                    if sd_mark(x, y) <= 0.0:
                        colour, alpha = gold_at(y), 1.0
                    # Colours are accumulated premultiplied so edges blend correctly.
                    for i in range(3):
                        acc[i] += colour[i] * alpha
                    acc[3] += alpha
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = [0.0, 0.0, 0.0]
            row += bytes(int(round(min(max(c, 0.0), 255.0))) for c in rgb)
            row.append(int(round(a * 255.0)))
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path.write_bytes(data)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "assets" / "images"
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "icon.png", render(with_background=True))
    write_png(out / "logo.png", render(with_background=False))


if __name__ == "__main__":
    main()
