#!/usr/bin/env python3
"""Draws the programs' icon, a barcode label on a blue tile, as the scalable SVG and as the PNGs
of the hicolor sizes, from one description of its shapes (no image library needed).

    python3 tools/make-icon.py packaging/icons
"""
import os
import struct
import sys
import zlib

# (x0, y0, x1, y1, corner radius, RGB), in units of the icon's side, drawn in order.
BARS = [(0.25, 0.022), (0.29, 0.011), (0.318, 0.033), (0.369, 0.011), (0.398, 0.022),
        (0.438, 0.044), (0.499, 0.011), (0.527, 0.022), (0.567, 0.011), (0.596, 0.033),
        (0.647, 0.011), (0.676, 0.022), (0.716, 0.011), (0.739, 0.011)]
SHAPES = [(0.04, 0.04, 0.96, 0.96, 0.18, (0x2b, 0x5d, 0x8c)),
          (0.16, 0.24, 0.84, 0.76, 0.06, (0xff, 0xff, 0xff))]
SHAPES += [(x, 0.33, x + w, 0.64, 0.0, (0x1a, 0x1a, 0x1a)) for x, w in BARS]
SHAPES += [(0.25, 0.67, 0.75, 0.70, 0.0, (0x1a, 0x1a, 0x1a))]
SIZES = [16, 24, 32, 48, 64, 128, 256]


def inside(shape, x, y):
    x0, y0, x1, y1, r, _ = shape
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-12


def png(size):
    samples = 4
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for shape in SHAPES:
                        if inside(shape, x, y):
                            colour = shape[5]
                    if colour:
                        acc[0] += colour[0]; acc[1] += colour[1]; acc[2] += colour[2]; acc[3] += 1
            n = samples * samples
            alpha = acc[3] / n
            if acc[3]:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha * 255)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for x0, y0, x1, y1, r, (cr, cg, cb) in SHAPES:
        parts.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="#%02x%02x%02x"/>'
                     % (x0 * 256, y0 * 256, (x1 - x0) * 256, (y1 - y0) * 256, r * 256, cr, cg, cb))
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "packaging/icons"
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "vestarel.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        with open(os.path.join(out, "vestarel-%d.png" % size), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()
