#!/usr/bin/python3
"""Writes a Windows icon file from PNG renders of the program's icon
(data/vantrelle.svg, rendered by rsvg-convert at build time):

    icon_ico.py OUT.ico ICON-16.png ICON-32.png ICON-48.png ICON-256.png

Each PNG goes in whole as one image of the icon, as Windows reads them from
Vista on; the sizes come from the PNGs themselves, square, 1 to 256 pixels,
each size once.  Takes the PNGs rsvg-convert writes (8-bit RGBA) and refuses
any other kind; standard library only."""
import struct
import sys

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(path, data):
    """The PNG's side, from its header (the first chunk)."""
    if not data.startswith(SIGNATURE) or len(data) < 33 or data[12:16] != b"IHDR":
        raise ValueError(f"{path}: not a PNG")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if (depth, colour) != (8, 6):
        raise ValueError(f"{path}: not 8-bit RGBA (depth {depth}, colour type {colour})")
    if width != height or not 1 <= width <= 256:
        raise ValueError(f"{path}: {width}x{height}, not a square of 1 to 256 pixels")
    return width


def icon_file(images):
    """The ICO bytes for (side, PNG bytes) pairs: the directory, then the
    images in its order.  A side of 256 is written as 0."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for side, png in images:
        entries += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(png), offset)
        bodies += png
        offset += len(png)
    return header + entries + bodies


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: icon_ico.py OUT.ico ICON.png...\n")
        return 2
    images = []
    try:
        for path in argv[2:]:
            with open(path, "rb") as f:
                data = f.read()
            images.append((png_size(path, data), data))
    except (OSError, ValueError) as e:
        sys.stderr.write(f"icon_ico.py: {e}\n")
        return 1
    sides = [side for side, _ in images]
    if len(set(sides)) != len(sides):
        sys.stderr.write(f"icon_ico.py: a size given twice ({sides})\n")
        return 1
    # Smallest first, as the system's own icons list them.
    images.sort()
    with open(argv[1], "wb") as f:
        f.write(icon_file(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
