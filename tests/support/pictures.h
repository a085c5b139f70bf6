#pragma once
// One set of picture checks for GUI tests: what a person would see, saved as
// a PNG artifact and checked for colours in places.
//
//   zevtest::Picture p = zevtest::saveWindowPicture(hwnd, "name");
//       the window with its visible children on top, written to
//       artifactDir()/name.png and read back from that file (empty on failure,
//       with the reason in p.error);
//   EXPECT_TRUE(zevtest::notBlank(p));           two colours at least and at
//       least minShare of the pixels other than the background (the most
//       common colour unless one is given);
//   EXPECT_TRUE(zevtest::holds(p, rect, colour, n));   at least n pixels of
//       colour inside rect (right and bottom exclusive);
//   std::vector<Picture> pages;
//   ASSERT_TRUE(zevtest::renderPdf(pdf, dpi, "name", pages));   every page
//       through pdftoppm (no anti-aliasing, so that colours stay exact) as
//       artifactDir()/name-N.png. Without pdftoppm this fails, never skips:
//       scripts/install-deps installs poppler-utils.
//
// Colours are Windows colours (red in the low byte).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/wincore/window.h"

namespace zevtest {

struct Picture {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;  // row by row
  std::string path;  // the PNG it came from
  std::string error;  // why it is empty
  bool empty() const { return pixels.empty(); }
  // CLR_INVALID outside.
  COLORREF at(int x, int y) const;
  // Pixels of colour inside rect (null: everywhere), clipped to the picture.
  int count(COLORREF colour, const RECT* rect = nullptr) const;
  // The most common colour.
  COLORREF background() const;
  // Lines of text inside rect (null: everywhere): each run of rows holding
  // a pixel of another colour than paper, as the box around those pixels,
  // top to bottom.
  std::vector<RECT> inkLines(COLORREF paper, const RECT* rect = nullptr) const;
};

Picture saveWindowPicture(HWND hwnd, const std::string& name);
Picture loadPng(const std::string& path);

::testing::AssertionResult notBlank(const Picture& p, double minShare = 0.002,
                                    std::optional<COLORREF> background = std::nullopt);
::testing::AssertionResult holds(const Picture& p, const RECT& rect, COLORREF colour, int atLeast);

// Renders every page of a PDF at dpi; the pages are checked pictures.
::testing::AssertionResult renderPdf(const std::string& pdf, int dpi, const std::string& name,
                                     std::vector<Picture>& pages);

}  // namespace zevtest
