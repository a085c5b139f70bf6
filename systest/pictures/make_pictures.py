#!/usr/bin/env python3
"""Draws the pictures that the scan's status dialog shows in turn.

ScanCht and ScanCht2: a chart under a magnifying glass, the second with the
signal found (a green arrow at the newest bar). ScanFace and ScanFace2: a
face looking for signals, the second pleased. Each is 92 x 68 pixels, the
size of the dialog's picture board.

It uses the drawing helpers of the welcome pictures (app/pictures/welcome).
Run it in this folder to draw them again.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "welcome_pictures", os.path.join(HERE, "..", "..", "app", "pictures", "welcome", "make_pictures.py"))
w = importlib.util.module_from_spec(spec)
spec.loader.exec_module(w)
Canvas, GOLD, WHITE, GREEN, RED = w.Canvas, w.GOLD, w.WHITE, w.GREEN, w.RED
PAPER = (236, 240, 248, 255)
INK = (40, 56, 96, 255)
SKIN = (244, 204, 148, 255)
WIDTH, HEIGHT = 92, 68


def panel():
    cv = Canvas(WIDTH, HEIGHT)
    for y in range(HEIGHT):
        band = y * 40 // HEIGHT
        cv.rect(0, y, WIDTH, y + 1, (16 + band, 32 + band, 72 + band * 2, 255))
    cv.frame(0, 0, WIDTH, HEIGHT, GOLD, 1)
    return cv


def chart(found):
    cv = panel()
    cv.rect(6, 6, 70, 62, PAPER)
    cv.frame(6, 6, 70, 62, INK)
    w.market(cv, 9, 12, 67, 58, 9)
    if found:
        cv.line(62, 40, 62, 28, GREEN, 1.5)
        cv.line(62, 26, 57, 32, GREEN, 1.5)
        cv.line(62, 26, 67, 32, GREEN, 1.5)
    # The glass over the newest bars.
    cv.disc(64, 30, 15, GOLD)
    cv.disc(64, 30, 12, (200, 220, 248, 255) if not found else (208, 240, 216, 255))
    if found:
        cv.line(64, 38, 64, 24, GREEN, 1.5)
        cv.line(64, 22, 59, 28, GREEN, 1.5)
        cv.line(64, 22, 69, 28, GREEN, 1.5)
    cv.line(75, 41, 86, 58, GOLD, 3)
    w.write_palette(os.path.join(HERE, "scancht2.png" if found else "scancht.png"), cv)


def face(pleased):
    cv = panel()
    cv.disc(46, 34, 26, SKIN)
    cv.disc(36, 28, 5, WHITE)
    cv.disc(56, 28, 5, WHITE)
    # Eyes to the right while looking, ahead when pleased.
    dx = 0 if pleased else 2
    cv.disc(36 + dx, 28, 2, INK)
    cv.disc(56 + dx, 28, 2, INK)
    if pleased:
        for x in range(34, 59):
            y = 44 + int(((x - 46) / 12.0) ** 2 * -5 + 5)
            cv.rect(x, y, x + 1, y + 2, RED)
    else:
        cv.rect(38, 46, 54, 48, RED)
    w.write_palette(os.path.join(HERE, "scanface2.png" if pleased else "scanface.png"), cv)


if __name__ == "__main__":
    chart(False)
    chart(True)
    face(False)
    face(True)
