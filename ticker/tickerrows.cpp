/*
 * Cycles items between each group's waiting queue and its shown rows. An item's x is fixed when it
 * enters; scrolling changes only the shared offset, which drawing and hit testing add to x. After
 * the offset moves, place first empties the end where items leave, then fills the end where they
 * enter. Changes to the row counts send shown items back to waiting, and the next place lays them
 * out again.
 */
#include "ticker/tickerrows.h"

#include <algorithm>
#include <cstdlib>

// With a pitch of 20 and one row in each group, minH is 18, maxH 98 and optimal 38.
TickerRows::Heights TickerRows::heights(const TickerDrawStyle& s) const {
  Heights h{};
  h.incH = pitch(s);
  h.minH = static_cast<int>(0.9 * h.incH);
  h.maxH = h.minH + 4 * h.incH;
  // Headline rows count while hidden too, so the height does not jump.
  h.optimal = h.minH + (rows[0] + rows[1] - 1) * h.incH;
  return h;
}

int TickerRows::step(bool mouseOver) const {
  const int s = mouseOver ? 1 : speed;
  return reverse ? s : -s;
}

ZEV_TickerItem* TickerRows::nextItem(int group, int r, int clientWidth) {
  if (group == kQuotes && r == 1) {
    // The title and status come back by distance, not from a queue. At a client width of 600 and a
    // narrower title, the title returns once it is over 2400 pixels from the left edge; the status
    // needs over 2400 when connected, else 1200.
    if (std::abs(m_title->x + offset) > 4 * std::max(m_title->width, clientWidth)) return m_title;
    const int limit = std::max(connected ? clientWidth << 2 : clientWidth << 1, 512);
    if (std::abs(m_status->x + offset) > limit) return m_status;
  }
  auto& queue = waiting(group);
  if (queue.empty()) return nullptr;
  ZEV_TickerItem* item;
  // Taking from the opposite end to where place returns items keeps the cycle order, and reversing
  // runs it backwards.
  if (!reverse) {
    item = queue.front();
    queue.pop_front();
  } else {
    item = queue.back();
    queue.pop_back();
  }
  return item;
}

void TickerRows::place(const TickerDrawInfo& measureInfo, const TickerDrawStyle& style, int clientWidth) {
  const int p = pitch(style);
  // y runs on across both groups, so headline rows lie below the quote rows.
  int y = style.metrics.tmExternalLeading;
  for (int g = 0; g < groups(); ++g) {
    for (int r = 1; r <= rows[static_cast<size_t>(g)]; ++r, y += p) {
      auto& items = row(g, r);
      // Drop what left at the trailing end.
      while (!items.empty()) {
        ZEV_TickerItem* t = reverse ? items.back() : items.front();
        const bool out = reverse ? t->x + offset > clientWidth : t->x + t->width + offset < 0;
        if (!out) break;
        if (reverse) items.pop_back();
        else items.pop_front();
        if (quoteOrNews(t)) {
          if (reverse) waiting(g).push_front(t);
          else waiting(g).push_back(t);
        }
      }
      // Fill the entering end while there is room.
      for (;;) {
        const bool room = items.empty() ||
                          (reverse ? items.front()->x + offset > 0
                                   : items.back()->x + items.back()->width + offset < clientWidth);
        if (!room) break;
        ZEV_TickerItem* item = nextItem(g, r, clientWidth);
        if (!item) break;
        // Measuring comes before placing because the reverse x needs the width. The item has
        // already left the queue, so deleting it leaves no pointer there.
        if (!item->measure(&measureInfo, style)) {
          delete item;  // a headline the run time removed
          continue;
        }
        // Moving left, a width of 600 and an offset of -100 give x = 700, which shows at 600, just
        // outside the right edge.
        item->x = reverse ? -(item->width + offset) : clientWidth - offset;
        item->y = y;
        if (reverse) items.push_front(item);
        else items.push_back(item);
      }
    }
  }
}

void TickerRows::draw(const TickerDrawInfo& info, const TickerDrawStyle& style, const RECT* clip) {
  for (int g = 0; g < groups(); ++g)
    for (int r = 1; r <= rows[static_cast<size_t>(g)]; ++r)
      for (ZEV_TickerItem* item : row(g, r)) {
        if (clip) {
          const int left = info.bounds.left + item->x + offset, top = info.bounds.top + item->y;
          if (left >= clip->right || left + item->width <= clip->left || top >= clip->bottom ||
              top + item->height <= clip->top)
            continue;
        }
        // The item adds bounds.left itself, so only the offset is passed for x.
        item->draw(info, style, offset, info.bounds.top);
      }
}

bool TickerRows::onScreen(const ZEV_TickerItem* item) {
  for (int g = 0; g < groups(); ++g)
    for (int r = 1; r <= rows[static_cast<size_t>(g)]; ++r)
      for (ZEV_TickerItem* i : row(g, r))
        if (i == item) return true;
  return false;
}

ZEV_TickerItem* TickerRows::hit(int px, int py) {
  // A negative coordinate wraps to a large one: -5 becomes 65531.
  px = static_cast<uint16_t>(px);
  py = static_cast<uint16_t>(py);
  ZEV_TickerItem* found = nullptr;
  for (int g = 0; g < groups(); ++g)
    for (int r = 1; r <= rows[static_cast<size_t>(g)]; ++r)
      for (ZEV_TickerItem* item : row(g, r))
        if (item->x + offset <= px && px < item->x + offset + item->width && item->y <= py &&
            py < item->y + item->height)
          found = item;
  return found;
}

void TickerRows::rearrange(int group, long n) {
  for (int r = 1; r <= kMaxRows; ++r) {
    auto& items = row(group, r);
    if (r <= rows[static_cast<size_t>(group)])
      for (ZEV_TickerItem* item : items) waiting(group).push_front(item);
    items.clear();
  }
  // The count is set last because the loop needs the old one to know which rows were shown.
  rows[static_cast<size_t>(group)] = static_cast<int>(std::clamp<long>(n, 0, kMaxRows));
}

void TickerRows::putNewsHeadline(long v) {
  if (v == (headlinesShown ? 1 : 0)) return;
  headlinesShown = v != 0;
  if (headlinesShown) {
    if (rows[0] < 2) {
      rearrange(kHeadlines, 1);
    } else {
      // Five quote rows become 2 headline and 3 quote rows; the second call relies on the count
      // set by the first.
      rearrange(kHeadlines, rows[0] >> 1);
      rearrange(kQuotes, rows[0] - rows[1]);
    }
  } else {
    rearrange(kQuotes, rows[0] + rows[1]);
    rearrange(kHeadlines, 0);
  }
}

bool TickerRows::resize(int height, const TickerDrawStyle& style) {
  const Heights h = heights(style);
  // Rounds to the nearest row count: with minH 18 and a pitch of 20, a height of 47 gives 2 and 48
  // gives 3. The style must be built, as the pitch is the divisor.
  const int n = static_cast<int>(static_cast<double>(height - h.minH) / h.incH + 1.5);
  if (n == rows[0] + rows[1]) return false;
  if (!headlinesShown) {
    rearrange(kQuotes, std::min(n, kMaxRows));
  } else {
    const int d = n - rows[0] - rows[1];
    // An odd total gives the extra row to the quotes: 2 + 2 rows growing to 5 become 3 + 2, and
    // shrinking back to 4 they become 2 + 2.
    int quotes = (n & 1) ? n - (d >> 1) - rows[1] : rows[0] + (d >> 1);
    quotes = std::clamp(quotes, 1, kMaxRows);
    rearrange(kQuotes, quotes);
    rearrange(kHeadlines, n - quotes);
  }
  return true;
}

void TickerRows::deleteHeadlineItems() {
  for (int r = 0; r <= kMaxRows; ++r) {
    // Clearing each row after the deletes lets the destructor run this again without deleting
    // twice.
    for (ZEV_TickerItem* item : row(kHeadlines, r)) delete item;
    row(kHeadlines, r).clear();
  }
}

void TickerRows::clearQuoteContainers() {
  // Only the pointers go; the quotes themselves stay with their list.
  for (int r = 0; r <= kMaxRows; ++r) row(kQuotes, r).clear();
}

void TickerRows::headlineRemoved(RTNewsHeadline* headline) {
  // Row 0 is included, so waiting items are marked too and place deletes them when their turn
  // comes.
  for (int r = 0; r <= rows[kHeadlines]; ++r)
    for (ZEV_TickerItem* item : row(kHeadlines, r)) {
      auto* news = static_cast<ZEV_NewsItem*>(item);
      if (news->headline() == headline) news->forgetHeadline();
    }
}

void TickerRows::headlineAdded(ZEV_NewsItem* item) {
  // Goes to the end nextItem takes from, so a new headline enters ahead of those already waiting.
  if (reverse) waiting(kHeadlines).push_back(item);
  else waiting(kHeadlines).push_front(item);
}
