#!/usr/bin/env python3
"""Draws the program's icon: a thermometer beside a few chart points, 32x32 and 16x16,
16 colours each (the standard VGA palette), written as a Windows .ico file, and the same
picture as PNG files in the sizes a Linux desktop looks for (packaging/icons/<size>/).

Run it again only when the picture changes; the .ico and the PNGs it writes are committed.
Usage: make-icon.py [ICO_PATH [PNG_DIR]]"""
import os
import struct
import sys
import zlib

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREY, LIGHT_GREY, RED, GREEN, BLUE, TEAL, WHITE = 0, 8, 7, 9, 10, 12, 14, 15
TRANSPARENT = None


def pixel(x, y, size):
    """Colour index of one pixel, or None where the icon is see-through."""
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    # Bulb at the bottom of the tube.
    bx, by, br = 0.62, 0.78, 0.17
    d2 = (u - bx) ** 2 + (v - by) ** 2
    if d2 <= (br - 1.2 / size) ** 2:
        return RED
    if d2 <= br ** 2:
        return BLACK
    # The tube, with the mercury column in its lower part.
    half = 0.11
    if abs(u - bx) <= half and 0.06 <= v <= 0.72:
        if abs(u - bx) > half - 1.2 / size or v < 0.06 + 1.2 / size:
            return BLACK
        if abs(u - bx) <= half / 2 and v >= 0.36:
            return RED
        return WHITE
    # Scale marks to the right of the tube.
    if size >= 32 and bx + half + 0.03 <= u <= bx + half + 0.12:
        for mark in (0.16, 0.28, 0.40, 0.52):
            if abs(v - mark) < 0.5 / size:
                return DARK_GREY
    # Chart points on the left: a rising trace in the channel colours.
    points = [(0.08, 0.70, BLUE), (0.18, 0.58, BLUE), (0.28, 0.50, GREEN), (0.38, 0.40, TEAL),
              (0.13, 0.86, RED), (0.25, 0.80, RED), (0.37, 0.72, RED)]
    for px_, py_, colour in points:
        if abs(u - px_) <= 1.0 / size + 0.02 and abs(v - py_) <= 1.0 / size + 0.02:
            return colour
    return TRANSPARENT


def image(size):
    rows = [[pixel(x, y, size) for x in range(size)] for y in range(size)]
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor_row = ((size * 4 + 31) // 32) * 4
    and_row = ((size + 31) // 32) * 4
    xor = b''
    mask = b''
    for row in reversed(rows):
        bits = bytearray(xor_row)
        maskbits = bytearray(and_row)
        for x, colour in enumerate(row):
            index = 0 if colour is None else colour
            bits[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if colour is None:
                maskbits[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(bits)
        mask += bytes(maskbits)
    return header + palette + xor + mask


# The desktop's icon themes ask for 48x48 at least; the drawing is resolution-free, so each size
# is drawn afresh rather than scaled from the 32x32 picture.
PNG_SIZES = (16, 32, 48, 64, 128)


def png(size):
    """The picture as an 8-bit RGBA PNG; the see-through pixels have alpha 0."""
    raw = b''
    for y in range(size):
        raw += b'\x00'  # no filter on this row
        for x in range(size):
            colour = pixel(x, y, size)
            if colour is None:
                raw += b'\x00\x00\x00\x00'
            else:
                raw += bytes(PALETTE[colour]) + b'\xff'

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def write_pngs(directory):
    for size in PNG_SIZES:
        folder = os.path.join(directory, f'{size}x{size}')
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, 'vestalumen.png'), 'wb') as f:
            f.write(png(size))


def main(path):
    images = [image(32), image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'app/icons/vestalumen.ico')
    write_pngs(sys.argv[2] if len(sys.argv) > 2 else 'packaging/icons')
