#!/usr/bin/env python3
"""Writes a PNG next to each binary PPM (P6) given, scaled up by an optional integer factor,
so that stored test images can be looked at with an ordinary image viewer."""
import struct
import sys
import zlib


def read_ppm(path):
    data = open(path, 'rb').read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b'P6' or fields[3] != b'255':
        raise ValueError(path + ': not an 8-bit P6 image')
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:pos + width * height * 3]


def write_png(path, width, height, rgb, scale):
    rows = []
    for y in range(height):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        wide = b''.join(row[x * 3:x * 3 + 3] * scale for x in range(width))
        rows.extend([b'\0' + wide] * scale)
    raw = b''.join(rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack('>IIBBBBB', width * scale, height * scale, 8, 2, 0, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    args = sys.argv[1:]
    scale = 1
    if args and args[0].startswith('--scale='):
        scale = int(args.pop(0).split('=')[1])
    for name in args:
        w, h, rgb = read_ppm(name)
        write_png(name[:-4] + '.png', w, h, rgb, scale)
