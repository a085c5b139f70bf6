#!/usr/bin/env python3
"""Appends the main tool bar's four chart buttons to frame_main.bmp.

The main tool bar carries four commands of the active chart window: Resize
Window Panes, Data Window, View Chart Data Sheet and Print Active Chart, in
that order after the bar's own eleven buttons. Each picture is 16 by 15
pixels in the bar's 16-colour palette, drawn here from text so that it can
be read and changed. Run from this folder; a bar that already holds them is
left as it is.
"""
import struct
import sys

FILE = "frame_main.bmp"
OWN_BUTTONS = 11

# Palette indices: . face 7, k black 0, w white f, g grey 8, b blue c,
# r red 9, n dark blue 4, y yellow b.
COLOURS = {".": 7, "k": 0, "w": 15, "g": 8, "b": 12, "r": 9, "n": 4, "y": 11}

PICTURES = [
    # Resize Window Panes: two panes and the border between them, movable.
    [
        "................",
        ".kkkkkkkkkkkkk..",
        ".kwwwwwwwwwwwk..",
        ".kwbwwwbwwbwwk..",
        ".kwwbwbwbbwwwk..",
        ".kkkkkkkkkkkkk..",
        ".......r........",
        "......rrr.......",
        ".......r........",
        "......rrr.......",
        ".......r........",
        ".kkkkkkkkkkkkk..",
        ".kwwggwwggwwwk..",
        ".kkkkkkkkkkkkk..",
        "................",
    ],
    # Data Window: a small window of label and value rows.
    [
        "................",
        ".kkkkkkkkkkkk...",
        ".knnnnnnnnnnk...",
        ".kkkkkkkkkkkk...",
        ".kwwwwwwwwwwk...",
        ".kwggwwbbbwwk...",
        ".kwwwwwwwwwwk...",
        ".kwggwwbbwwwk...",
        ".kwwwwwwwwwwk...",
        ".kwggwwbbbbwk...",
        ".kwwwwwwwwwwk...",
        ".kwggwwbbbwwk...",
        ".kwwwwwwwwwwk...",
        ".kkkkkkkkkkkk...",
        "................",
    ],
    # View Chart Data Sheet: a sheet of cells with its heading row.
    [
        "................",
        "kkkkkkkkkkkkkkk.",
        "kgggkgggkgggkgk.",
        "kkkkkkkkkkkkkkk.",
        "kwwwkwwwkwwwkwk.",
        "kkkkkkkkkkkkkkk.",
        "kwwwkwwwkwwwkwk.",
        "kkkkkkkkkkkkkkk.",
        "kwwwkwwwkwwwkwk.",
        "kkkkkkkkkkkkkkk.",
        "kwwwkwwwkwwwkwk.",
        "kkkkkkkkkkkkkkk.",
        "................",
        "................",
        "................",
    ],
    # Print Active Chart: a printer with a chart on its sheet.
    [
        "................",
        "....kkkkkkkk....",
        "....kwwwwwrk....",
        "....kwwwwrwk....",
        "....kwrwrwwk....",
        "....kwwrwwwk....",
        ".kkkkkkkkkkkkkk.",
        "k.............gk",
        "k..........yy.gk",
        "k.............gk",
        "kkkkkkkkkkkkkkkk",
        "kgggggggggggggkk",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    ],
]


def main() -> int:
    data = bytearray(open(FILE, "rb").read())
    width, height = struct.unpack("<ii", data[18:26])
    bits = struct.unpack("<H", data[28:30])[0]
    offset = struct.unpack("<I", data[10:14])[0]
    if bits != 4 or height != 15:
        print("unexpected picture format", file=sys.stderr)
        return 1
    if width >= (OWN_BUTTONS + len(PICTURES)) * 16:
        print("the chart buttons are there already")
        return 0
    if width != OWN_BUTTONS * 16:
        print("the bar does not hold its own buttons only", file=sys.stderr)
        return 1
    row = (width * 4 + 31) // 32 * 4
    # Rows top first, as pixel indices.
    rows = []
    for y in range(height):
        line = data[offset + (height - 1 - y) * row : offset + (height - y) * row]
        pixels = []
        for x in range(width):
            b = line[x // 2]
            pixels.append(b >> 4 if x % 2 == 0 else b & 15)
        rows.append(pixels)
    for picture in PICTURES:
        assert len(picture) == 15 and all(len(r) == 16 for r in picture)
        for y in range(height):
            rows[y].extend(COLOURS[c] for c in picture[y])
    new_width = width + 16 * len(PICTURES)
    new_row = (new_width * 4 + 31) // 32 * 4
    body = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray(new_row)
        for x, p in enumerate(rows[y]):
            line[x // 2] |= p << 4 if x % 2 == 0 else p
        body += line
    header = data[:offset]
    struct.pack_into("<i", header, 18, new_width)
    struct.pack_into("<I", header, 34, len(body))
    struct.pack_into("<I", header, 2, offset + len(body))
    tmp = FILE + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + body)
    import os

    os.replace(tmp, FILE)
    print(f"{FILE}: {new_width} x {height}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
