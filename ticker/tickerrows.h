#pragma once
// The ticker's rows and queues and the scroll step that moves them, apart
// from the window so that a tick can be run and checked by itself.
//
// Container g + 2r holds row r of group g (group 0 quotes, 1 headlines);
// row 0 is the group's waiting queue, rows 1..5 are on screen. Quote items
// belong to the quote list; headline items belong to the rows (they are
// deleted when dropped); the two text items belong to the control.
#include <array>
#include <deque>

#include "ticker/tickeritems.h"

class TickerRows {
 public:
  static constexpr int kMaxRows = 5;
  static constexpr int kQuotes = 0;
  static constexpr int kHeadlines = 1;

  TickerRows(ZEV_TickerString* title, ZEV_TickerString* status) : m_title(title), m_status(status) {}
  ~TickerRows() { deleteHeadlineItems(); }
  TickerRows(const TickerRows&) = delete;
  TickerRows& operator=(const TickerRows&) = delete;

  std::deque<ZEV_TickerItem*>& row(int group, int r) { return m_containers[static_cast<size_t>(group + 2 * r)]; }
  std::deque<ZEV_TickerItem*>& waiting(int group) { return row(group, 0); }

  // Row geometry of the style's normal font.
  static int pitch(const TickerDrawStyle& s) {
    return s.metrics.tmHeight + s.metrics.tmHeight / 4 + s.metrics.tmExternalLeading;
  }
  struct Heights {
    int minH, maxH, incH, optimal;
  };
  Heights heights(const TickerDrawStyle& s) const;

  // The pixels one tick moves: 1 with the mouse over the control, else the
  // speed code; negative when content moves left.
  int step(bool mouseOver) const;
  // One tick after the offset moved: drops scrolled-out items and fills the
  // entering ends, measuring with info (a memory context).
  void place(const TickerDrawInfo& measureInfo, const TickerDrawStyle& style, int clientWidth);
  // Every row's items at the bounds' left + offset; with a clip, only the
  // items whose box meets it (a tick repaints only the entering strip).
  void draw(const TickerDrawInfo& info, const TickerDrawStyle& style, const RECT* clip = nullptr);
  // Whether the item is in a shown row (compares addresses only).
  bool onScreen(const ZEV_TickerItem* item);
  // The last item whose box on screen holds the point.
  ZEV_TickerItem* hit(int px, int py);

  // Moves the group's rows back into its waiting queue and sets the count.
  void rearrange(int group, long n);
  // The headline flag; true when rows changed.
  void putNewsHeadline(long v);
  // The row counts for a client height; false when they stay.
  bool resize(int height, const TickerDrawStyle& style);

  void deleteHeadlineItems();
  void clearQuoteContainers();
  // Clears the pointer of every headline item that shows headline.
  void headlineRemoved(RTNewsHeadline* headline);
  void headlineAdded(ZEV_NewsItem* item);

  int speed = 2;
  bool reverse = false;
  bool headlinesShown = true;
  bool connected = false;
  std::array<int, 2> rows{1, 1};
  int offset = 0;

 private:
  bool quoteOrNews(const ZEV_TickerItem* item) const { return item != m_title && item != m_status; }
  ZEV_TickerItem* nextItem(int group, int r, int clientWidth);
  int groups() const { return headlinesShown ? 2 : 1; }

  std::array<std::deque<ZEV_TickerItem*>, 12> m_containers;
  ZEV_TickerString* m_title;
  ZEV_TickerString* m_status;
};
