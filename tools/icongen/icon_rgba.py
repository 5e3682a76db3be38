#!/usr/bin/python3
"""Writes the window icon's pixels as C++ from a PNG render of the program's
icon (data/vantrelle.svg, rendered by rsvg-convert at build time):

    icon_rgba.py ICON.png OUT.cpp

The program reads no PNG, so the pixels go in as RGBA bytes, rows top to
bottom.  Takes the PNGs rsvg-convert writes (8-bit RGBA, not interlaced) and
refuses any other kind; standard library only."""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    at = len(SIGNATURE)
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + size]
        at += 12 + size


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def rgba_rows(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise ValueError(f"{path}: not a PNG")
    header, packed = None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed += body
    if not header:
        raise ValueError(f"{path}: no IHDR")
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"{path}: not 8-bit RGBA without interlace (depth {depth}, colour type {colour})")
    raw, stride, rows, previous = zlib.decompress(packed), width * 4, [], bytes(width * 4)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            a = row[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                row[x] = (row[x] + paeth(a, b, c)) & 255
            elif kind != 0:
                raise ValueError(f"{path}: row {y} has filter {kind}")
        rows.append(bytes(row))
        previous = row
    return width, height, b"".join(rows)


def main():
    if len(sys.argv) != 3:
        sys.exit("Usage: icon_rgba.py ICON.png OUT.cpp")
    width, height, pixels = rgba_rows(sys.argv[1])
    if width != height:
        sys.exit(f"{sys.argv[1]}: {width}x{height}: the icon is square")
    lines = [
        "// Generated at build time by tools/icongen/icon_rgba.py from the render",
        "// of data/vantrelle.svg.  Do not edit.",
        '#include "game/window_icon.h"',
        "",
        f"static const uint8_t pixels[{len(pixels)}] = {{",
    ]
    for at in range(0, len(pixels), 16):
        lines.append("    " + ", ".join(str(v) for v in pixels[at:at + 16]) + ",")
    lines += ["};", "", f"const fe_icon game_window_icon = {{{width}, pixels}};"]
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
