#!/usr/bin/env python3
"""Draws the side pictures of the add-security wizard's pages.

It uses the drawing helpers of the welcome pictures (app/pictures/welcome).
Run it in this folder to draw them again.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "welcome_pictures", os.path.join(HERE, "..", "..", "..", "app", "pictures", "welcome", "make_pictures.py"))
w = importlib.util.module_from_spec(spec)
spec.loader.exec_module(w)
Canvas, GOLD, WHITE, GREEN, RED, GRID = w.Canvas, w.GOLD, w.WHITE, w.GREEN, w.RED, w.GRID
PAPER = (236, 240, 248, 255)
INK = (40, 56, 96, 255)


def panel(width, height):
    cv = Canvas(width, height)
    for y in range(height):
        band = y * 40 // height
        cv.rect(0, y, width, y + 1, (16 + band, 32 + band, 72 + band * 2, 255))
    cv.frame(0, 0, width, height, GOLD, 1)
    return cv


def intro():
    """A list of securities with a new row being added to it."""
    cv = panel(100, 150)
    cv.rect(14, 18, 86, 100, PAPER)
    cv.frame(14, 18, 86, 100, INK)
    for i, y in enumerate(range(26, 90, 12)):
        cv.rect(20, y, 20 + (44 if i % 2 else 54), y + 3, INK)
    cv.disc(74, 96, 14, GREEN)
    cv.rect(67, 94, 82, 99, WHITE)
    cv.rect(72, 89, 77, 104, WHITE)
    w.market(cv, 10, 112, 90, 142, 10)
    w.write_palette(os.path.join(HERE, "secadd_intro.png"), cv)


def dates():
    """A calendar page with a marked range of days."""
    cv = panel(90, 150)
    cv.rect(12, 30, 78, 110, PAPER)
    cv.rect(12, 30, 78, 44, RED)
    for ring in (26, 46, 64):
        cv.rect(ring, 24, ring + 3, 36, GRID)
    for row in range(5):
        for col in range(5):
            x, y = 16 + col * 12, 50 + row * 11
            inside = 6 <= row * 5 + col <= 16
            cv.rect(x, y, x + 9, y + 8, GOLD if inside else (196, 204, 220, 255))
    cv.line(18, 128, 72, 128, GOLD, 1.5)
    cv.disc(18, 128, 4, WHITE)
    cv.disc(72, 128, 4, WHITE)
    w.write_palette(os.path.join(HERE, "secadd_range.png"), cv)


def finish():
    """A chequered flag over a rising line: the securities are ready."""
    cv = panel(100, 104)
    cv.rect(22, 14, 25, 92, WHITE)
    for row in range(4):
        for col in range(6):
            colour = WHITE if (row + col) % 2 == 0 else (24, 24, 32, 255)
            cv.rect(25 + col * 9, 16 + row * 8, 34 + col * 9, 24 + row * 8, colour)
    cv.line(30, 86, 50, 70, GREEN, 1.5)
    cv.line(50, 70, 62, 76, GREEN, 1.5)
    cv.line(62, 76, 86, 54, GREEN, 1.5)
    w.write_palette(os.path.join(HERE, "secadd_finish.png"), cv)


if __name__ == "__main__":
    intro()
    dates()
    finish()
