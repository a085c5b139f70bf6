#!/usr/bin/env python3
"""Draws the pictures of the welcome, About and splash windows.

Plain Python (no imaging library): a few shapes, a 5x7 letter face scaled
up, written as PNG. The splash picture is a palette picture, so that its
bitmap carries a colour table. Run it in this folder to draw them again.
"""
import struct
import zlib

FONT = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'H': ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    ' ': ["00000"] * 7,
}


class Canvas:
    def __init__(self, w, h, colour=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[colour] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = c

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r), int(cy + r) + 1):
            for x in range(int(cx - r), int(cx + r) + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, r=1.0):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r, c)

    def text(self, x, y, s, scale, c):
        for ch in s:
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == '1':
                        self.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, c)
            x += 6 * scale
        return x

    @staticmethod
    def text_width(s, scale):
        return len(s) * 6 * scale - scale


def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_rgba(path, cv):
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in cv.px)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def write_palette(path, cv):
    colours = []
    index = {}
    rows = []
    for row in cv.px:
        line = bytearray()
        for p in row:
            rgb = p[:3]
            if rgb not in index:
                index[rgb] = len(colours)
                colours.append(rgb)
            line.append(index[rgb])
        rows.append(bytes(line))
    assert len(colours) <= 256, len(colours)
    raw = b"".join(b"\0" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cv.w, cv.h, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in colours))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


NAVY = (16, 32, 72, 255)
GOLD = (236, 188, 64, 255)
WHITE = (255, 255, 255, 255)
GREEN = (40, 176, 96, 255)
RED = (208, 56, 48, 255)
GRID = (48, 72, 120, 255)


def market(cv, x0, y0, x1, y1, bars):
    """Candles and a moving average in the box."""
    import math
    n = bars
    closes = []
    v = 0.55
    for i in range(n + 1):
        v += 0.06 * math.sin(i * 0.7) + 0.035 * math.cos(i * 1.9) + 0.012
        closes.append(v)
    lo, hi = min(closes) - 0.1, max(closes) + 0.1
    yof = lambda p: int(y1 - (p - lo) / (hi - lo) * (y1 - y0))
    step = (x1 - x0) / n
    for i in range(1, n + 1):
        o, c = closes[i - 1], closes[i]
        x = int(x0 + (i - 0.5) * step)
        hw = max(1, int(step * 0.3))
        top, bot = yof(max(o, c) + 0.04), yof(min(o, c) - 0.04)
        col = GREEN if c >= o else RED
        cv.rect(x, top, x + 1, bot, col)
        cv.rect(x - hw, yof(max(o, c)), x + hw + 1, yof(min(o, c)) + 1, col)
    pts = []
    for i in range(3, n + 1):
        avg = sum(closes[i - 3:i + 1]) / 4
        pts.append((x0 + (i - 0.5) * step, yof(avg)))
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        cv.line(ax, ay, bx, by, GOLD, 1.2)


def splash():
    w, h = 400, 240
    cv = Canvas(w, h, NAVY)
    for y in range(h):  # a gradient of 48 bands
        band = y * 48 // h
        c = (16 + band, 32 + band, 72 + band * 2, 255)
        cv.rect(0, y, w, y + 1, c)
    for gx in range(20, w, 40):
        cv.rect(gx, 96, gx + 1, 216, GRID)
    for gy in range(96, 217, 30):
        cv.rect(20, gy, w - 20, gy + 1, GRID)
    market(cv, 24, 100, w - 24, 212, 36)
    x = (w - Canvas.text_width("ZEV", 9)) // 2
    cv.text(x + 3, 21, "ZEV", 9, (8, 16, 40, 255))
    cv.text(x, 18, "ZEV", 9, WHITE)
    sub = "TECHNICAL ANALYSIS"
    cv.text((w - Canvas.text_width(sub, 2)) // 2, 84, sub, 2, GOLD)
    cv.frame(0, 0, w, h, GOLD, 2)
    cv.text(w - Canvas.text_width("BREVANT", 2) - 10, h - 20, "BREVANT", 2, WHITE)
    write_palette("splash.png", cv)


def welcome():
    w, h = 112, 176
    cv = Canvas(w, h, NAVY)
    for y in range(h):
        band = y * 40 // h
        cv.rect(0, y, w, y + 1, (16 + band, 32 + band, 72 + band * 2, 255))
    cv.text((w - Canvas.text_width("ZEV", 5)) // 2, 14, "ZEV", 5, WHITE)
    cv.text((w - Canvas.text_width("WELCOME", 2)) // 2, 60, "WELCOME", 2, GOLD)
    market(cv, 8, 84, w - 8, 164, 12)
    cv.frame(0, 0, w, h, GOLD, 1)
    write_palette("welcome.png", cv)


def icon(path, draw):
    images = []
    for size in (16, 32):
        cv = Canvas(size, size)
        draw(cv, size / 32.0)
        images.append(cv)
    for cv in images:
        write_rgba(path.replace(".png", "%d.png" % cv.w), cv)


def sheet(cv, s, fill=WHITE):
    cv.rect(int(6 * s), int(3 * s), int(24 * s), int(29 * s), fill)
    cv.frame(int(6 * s), int(3 * s), int(24 * s), int(29 * s), (64, 64, 64, 255), 1)


def draw_new(cv, s):
    sheet(cv, s)
    cv.rect(int(14 * s), int(10 * s), int(17 * s), int(24 * s), GREEN)
    cv.rect(int(8 * s), int(15 * s), int(23 * s), int(18 * s), GREEN)


def draw_open(cv, s):
    cv.rect(int(3 * s), int(10 * s), int(28 * s), int(26 * s), (232, 184, 72, 255))
    cv.rect(int(3 * s), int(7 * s), int(13 * s), int(11 * s), (232, 184, 72, 255))
    cv.frame(int(3 * s), int(10 * s), int(28 * s), int(26 * s), (120, 80, 16, 255), 1)
    cv.rect(int(7 * s), int(15 * s), int(31 * s), int(26 * s), (248, 212, 112, 255))


def draw_last(cv, s):
    for k, dx in enumerate((0, 4, 8)):
        c = (200 - k * 40, 220 - k * 40, 255, 255)
        cv.rect(int((4 + dx) * s), int((4 + dx) * s), int((20 + dx) * s), int((20 + dx) * s), c)
        cv.frame(int((4 + dx) * s), int((4 + dx) * s), int((20 + dx) * s), int((20 + dx) * s), NAVY, 1)


def draw_intro(cv, s):
    cv.disc(16 * s, 16 * s, 13 * s, (40, 96, 200, 255))
    cv.rect(int(14 * s), int(13 * s), int(18 * s), int(25 * s), WHITE)
    cv.rect(int(14 * s), int(7 * s), int(18 * s), int(11 * s), WHITE)


def draw_own(cv, s):
    cv.disc(16 * s, 10 * s, 6 * s, (232, 176, 128, 255))
    cv.rect(int(7 * s), int(18 * s), int(25 * s), int(29 * s), (40, 96, 200, 255))
    cv.disc(16 * s, 19 * s, 9 * s, (40, 96, 200, 255))
    cv.rect(0, int(29 * s), cv.w, cv.h, (0, 0, 0, 0))


if __name__ == "__main__":
    splash()
    welcome()
    icon("newworkspace.png", draw_new)
    icon("openworkspace.png", draw_open)
    icon("lastsession.png", draw_last)
    icon("introduction.png", draw_intro)
    icon("workalone.png", draw_own)
