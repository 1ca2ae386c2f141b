#!/usr/bin/env python3
"""Writes the program's icon: three rows in dark red on a yellow field: three
dots, three dashes, three dots. The .ico holds a 32 x 32 and a 16 x 16 image
in 16 colours, for displays of few colours, and beside them 16, 24, 32, 48 and
256 pixel images in 32-bit colour with alpha: smoothed edges and a field with
rounded corners. The 256 pixel image is stored as PNG, as Windows expects.

    make_icon.py OUTPUT.ico
"""
import math
import os
import struct
import sys
import zlib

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


def ink_distance(u, v):
    """How far (u, v) of the 32-unit square lies outside the nearest mark,
    negative inside it."""
    nearest = math.inf
    for row, centre_v in enumerate(ROWS):
        for centre_u in COLUMNS:
            du, dv = u - centre_u, v - centre_v
            if row == 1:
                qu, qv = abs(du) - DASH_HALF_WIDTH, abs(dv) - DASH_HALF_HEIGHT
                outside = math.hypot(max(qu, 0.0), max(qv, 0.0))
                distance = outside + min(max(qu, qv), 0.0)
            else:
                distance = math.hypot(du, dv) - DOT_RADIUS
            nearest = min(nearest, distance)
    return nearest


# The 32-bit images' field: the whole square but for corners rounded with
# this radius, in units of the 32-unit square.
CORNER_RADIUS = 4.0


def field_distance(u, v):
    """How far (u, v) lies outside the rounded field, negative inside it."""
    half = 16.0 - CORNER_RADIUS
    qu, qv = abs(u - 16.0) - half, abs(v - 16.0) - half
    return math.hypot(max(qu, 0.0), max(qv, 0.0)) + min(max(qu, qv), 0.0) - CORNER_RADIUS


def coverage(distance, pixel):
    """The share of a pixel pixel units wide that a shape covers whose edge
    lies distance units from its centre."""
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def true_colour_pixels(size):
    """(red, green, blue, alpha) per pixel, top row first: the marks blended
    into the field by how much of each pixel they cover."""
    scale = 32.0 / size
    red, yellow = PALETTE[DARK_RED], PALETTE[YELLOW]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u, v = (x + 0.5) * scale, (y + 0.5) * scale
            ink = coverage(ink_distance(u, v), scale)
            alpha = round(255 * coverage(field_distance(u, v), scale))
            colour = tuple(round(f + (i - f) * ink) for i, f in zip(red, yellow))
            row.append(colour + (alpha,) if alpha else (0, 0, 0, 0))
        rows.append(row)
    return rows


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


def true_colour_image(size):
    """One 32-bit icon image: header, blue-green-red-alpha rows and the 1-bit
    mask (set where the image is transparent), both bottom row first."""
    rows = true_colour_pixels(size)
    colour = b"".join(bytes(c for r, g, b, a in row for c in (b, g, r, a))
                      for row in reversed(rows))
    mask = b"".join(
        padded(bytes(sum(0x80 >> bit for bit in range(8) if row[x + bit][3] == 0)
                     for x in range(0, size, 8)))
        for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data)))


def png_image(size):
    """The 32-bit image as a PNG file: 8-bit red, green, blue and alpha."""
    rows = true_colour_pixels(size)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) +
            png_chunk(b"IEND", b""))


# (size, bits per pixel): the 16-colour images first, as they always were.
IMAGES = ((32, 4), (16, 4), (16, 32), (24, 32), (32, 32), (48, 32), (256, 32))


def icon(images):
    data = [image(size) if bits == 4 else png_image(size) if size == 256 else
            true_colour_image(size) for size, bits in images]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for (size, bits), block in zip(images, data):
        # A width or height of 256 is written as 0; 0 colours for 32-bit.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0,
                               0, 1, bits, len(block), offset)
        offset += len(block)
    return directory + entries + b"".join(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    # Written beside its place and renamed into it, so that no reader ever
    # meets half an icon, and an interrupted build leaves none behind.
    target = sys.argv[1]
    partial = target + ".partial"
    with open(partial, "wb") as out:
        out.write(icon(IMAGES))
    os.replace(partial, target)


if __name__ == "__main__":
    main()
