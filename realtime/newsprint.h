#pragma once
// Printing a news story: the word-wrapping layout of the story text and the
// page starts it gives. The layout asks a StoryPen for widths and the line
// height and draws through it, so the same code measures and prints, and a
// test can give it metrics of its own.
//
// DrawTextLine lays out one line: up to a carriage return (the next line
// starts after it and a following line feed) when that part fits, else word
// by word; a first word wider than the line is cut after the last
// character that fits (at least one). DrawWrappedText lays lines down a
// rectangle while a whole line height is left, skipping blanks and tabs
// between lines. Both answer where the next line or page starts, or null
// when the text ended.
//
// PaginateText gives the offsets at which pages 2, 3 ... start. A page that
// takes no character (the area holds no line) ends the pagination: what
// fits is printed, and there is no endless run of equal pages.
#include <cstdint>
#include <vector>

#include "platform/mfcwin/afxwin.h"

class StoryPen {
 public:
  virtual ~StoryPen() = default;
  virtual int Width(const char* text, int count) = 0;
  virtual int LineHeight() = 0;
  virtual void Draw(int x, int y, const char* text, int count) = 0;
};

// The pen of a device context with its selected font.
class CDCStoryPen : public StoryPen {
 public:
  explicit CDCStoryPen(HDC dc) : m_dc(dc) {}
  int Width(const char* text, int count) override;
  int LineHeight() override;
  void Draw(int x, int y, const char* text, int count) override;

 private:
  HDC m_dc;
};

const char* DrawTextLine(StoryPen& pen, int x, int y, const char* text, int maxWidth, bool measureOnly);
const char* DrawWrappedText(StoryPen& pen, const char* text, const RECT& rect, bool measureOnly);

// Page starts (offsets into text) for a first page of firstArea and later
// pages of laterArea; starts[0] is 0. The number of pages.
int PaginateText(StoryPen& pen, const char* text, const RECT& firstArea, const RECT& laterArea,
                 std::vector<uint32_t>& starts);
