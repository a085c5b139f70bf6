#pragma once
// Reading a window's backing image without Qt types (tests, screen
// captures), and writing into it without a device context.
#include <string>
#include <vector>

#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

namespace platform {

// A pixel of the window's image, in client coordinates; CLR_INVALID
// outside the image or for a bad window.
COLORREF readPixel(HWND hwnd, int x, int y);
// The whole image, row by row; false for a bad window.
bool copyImage(HWND hwnd, std::vector<COLORREF>& pixels, SIZE& size);
// The pixels of one colour inside `rect` (client coordinates; null: all).
int countPixels(HWND hwnd, const RECT* rect, COLORREF colour);
// What the screen shows of the client area: the image with the visible
// children on top in z-order, written as a PNG file.
bool saveWindowPng(HWND hwnd, const std::string& path);
// The whole screen (every visible top-level window of this process in
// z-order, with borders and captions), written as a PNG file.
bool saveScreenPng(const std::string& path);
// The colour of a pixel of that composed picture.
COLORREF readScreenPixel(HWND hwnd, int x, int y);
// Fills part of the image directly (clipped to the client area) and lets
// the screen catch up: a mark drawn outside any paint and any DC.
bool fillClient(HWND hwnd, const RECT& rect, COLORREF colour);

}  // namespace platform
