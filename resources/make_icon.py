#!/usr/bin/env python3
"""Draws the program icon, the pick mark on a dark tile, into resources/kestrune.ico.

Standard library only, and deterministic: the same script always writes the same bytes, so
the committed icon can be checked by running it again (`make_icon.py --check`).

Each size is drawn on its own from the geometry below (not scaled down from the largest), with
4 x 4 samples per pixel for smooth edges. Every image is a 32-bit PNG, which every Windows
version since Vista reads; the 32 px image comes first, as the one most often picked.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (32, 16, 24, 48, 64, 256)
SAMPLES = 4

# Colours of the wizard's palette.
TILE = (0x1A, 0x1A, 0x1E)
TILE_EDGE = (0x36, 0x36, 0x3E)
HEAD = (0x4A, 0xDE, 0x80)
HANDLE = (0xE8, 0xE8, 0xF0)

# Geometry in a unit square, y pointing down.
TILE_INSET = 0.03
TILE_RADIUS = 0.22
EDGE_WIDTH = 0.035

SQRT_HALF = math.sqrt(0.5)
UP_RIGHT = (SQRT_HALF, -SQRT_HALF)  # along the handle, towards the head
HEAD_APEX = (0.62, 0.38)  # where the handle meets the head
HANDLE_END = (0.24, 0.78)
HANDLE_HALF_WIDTH = 0.05
ARC_RADIUS = 0.52
ARC_SPAN = math.radians(46)  # each side of the apex
ARC_HALF_WIDTH = 0.075
ARC_CENTRE = (HEAD_APEX[0] - UP_RIGHT[0] * ARC_RADIUS, HEAD_APEX[1] - UP_RIGHT[1] * ARC_RADIUS)


def in_tile(x, y):
    """Inside the rounded square, and how far inside (for the edge line)."""
    lo, hi = TILE_INSET, 1.0 - TILE_INSET
    cx = min(max(x, lo + TILE_RADIUS), hi - TILE_RADIUS)
    cy = min(max(y, lo + TILE_RADIUS), hi - TILE_RADIUS)
    dist = math.hypot(x - cx, y - cy)
    return TILE_RADIUS - dist  # > 0 inside


def on_handle(x, y):
    ax, ay = HANDLE_END
    bx, by = HEAD_APEX
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= HANDLE_HALF_WIDTH


def on_head(x, y):
    vx, vy = x - ARC_CENTRE[0], y - ARC_CENTRE[1]
    radius = math.hypot(vx, vy)
    if radius == 0.0:
        return False
    # Angle from the apex direction, either way round.
    cos_angle = (vx * UP_RIGHT[0] + vy * UP_RIGHT[1]) / radius
    angle = math.acos(max(-1.0, min(1.0, cos_angle)))
    if angle > ARC_SPAN:
        return False
    # Thickest at the apex, tapering to points at both tips.
    half_width = ARC_HALF_WIDTH * math.cos(angle / ARC_SPAN * math.pi / 2) ** 0.7
    return abs(radius - ARC_RADIUS) <= half_width


def colour_at(x, y):
    """The colour of one sample, or None outside the tile."""
    inside = in_tile(x, y)
    if inside <= 0.0:
        return None
    if on_head(x, y):
        return HEAD
    if on_handle(x, y):
        return HANDLE
    return TILE_EDGE if inside < EDGE_WIDTH else TILE


def render(size):
    """Rows of premultiplied-free RGBA pixels, top row first."""
    rows = []
    step = 1.0 / (size * SAMPLES)
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px * SAMPLES + sx + 0.5) * step, (py * SAMPLES + sy + 0.5) * step)
                    if c is not None:
                        r, g, b, covered = r + c[0], g + c[1], b + c[2], covered + 1
            if covered:
                row.append((round(r / covered), round(g / covered), round(b / covered),
                            round(255 * covered / (SAMPLES * SAMPLES))))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icon():
    images = [(size, png(render(size))) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    target = Path(__file__).with_name("kestrune.ico")
    data = icon()
    if "--check" in sys.argv[1:]:
        if target.read_bytes() != data:
            sys.exit(f"{target} differs from what {Path(__file__).name} draws")
        return
    if "--png" in sys.argv[1:]:  # a preview of the largest image
        target.with_suffix(".preview.png").write_bytes(png(render(256)))
    target.write_bytes(data)


if __name__ == "__main__":
    main()
