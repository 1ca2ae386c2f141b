#!/usr/bin/env python3
"""Writes the program's icon: a 16-colour .ico holding a 32 x 32 and a 16 x 16
image of three rows in dark red on a yellow field: three dots, three dashes,
three dots.

    make_icon.py OUTPUT.ico
"""
import struct
import sys

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
DARK_RED = PALETTE.index((128, 0, 0))
YELLOW = PALETTE.index((255, 255, 0))

# The picture on a 32-unit square: the centres of the three columns and rows,
# the dots' radius and the dashes' half width and half height.
COLUMNS = (6.0, 16.0, 26.0)
ROWS = (6.0, 16.0, 26.0)
DOT_RADIUS = 4.2
DASH_HALF_WIDTH, DASH_HALF_HEIGHT = 4.0, 2.0


def is_ink(u, v):
    """True where the point (u, v) of the 32-unit square is dark red."""
    for row, centre_v in enumerate(ROWS):
        for centre_u in COLUMNS:
            du, dv = u - centre_u, v - centre_v
            if row == 1:
                if abs(du) <= DASH_HALF_WIDTH and abs(dv) <= DASH_HALF_HEIGHT:
                    return True
            elif du * du + dv * dv <= DOT_RADIUS * DOT_RADIUS:
                return True
    return False


def pixels(size):
    """Palette indices, top row first, sampled at each pixel's centre."""
    scale = 32.0 / size
    return [[DARK_RED if is_ink((x + 0.5) * scale, (y + 0.5) * scale) else YELLOW
             for x in range(size)] for y in range(size)]


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def image(size):
    """One icon image: header, palette, 4-bit colour rows and the 1-bit mask,
    both bottom row first."""
    rows = pixels(size)
    colour = b"".join(
        padded(bytes((row[x] << 4) | row[x + 1] for x in range(0, size, 2)))
        for row in reversed(rows))
    mask = padded(bytes(size // 8)) * size  # every pixel opaque
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0,
                         len(colour) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + colour + mask


def icon(sizes):
    images = [image(size) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(icon((32, 16)))


if __name__ == "__main__":
    main()
