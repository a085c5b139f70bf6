#pragma once
// What scrolls across the ticker: quotes, headlines and texts with an icon.
// Items draw themselves at a position and remember how big they came out;
// the rows (tickerrows.h) decide where they go.
#include <cstdint>
#include <functional>

#include "platform/mfc/afx_string.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/icons.h"
#include "rt/rtsecurity.h"

class RTNewsHeadline;

// Where items draw: a device context and the control's bounds in it.
struct TickerDrawInfo {
  HDC dc = nullptr;
  RECT bounds{0, 0, 0, 0};
};

// The drawing resources of one control: built on first need, discarded when
// a colour or the font changes. The fonts are the control's; the style only
// selects them.
struct TickerDrawStyle {
  bool built = false;
  HFONT normalFont = nullptr;
  HFONT boldFont = nullptr;
  COLORREF background = 0, text = 0, gain = 0, loss = 0;
  HBRUSH backgroundBrush = nullptr;
  HICON newsIcon = nullptr, onlineIcon = nullptr, offlineIcon = nullptr;
  TEXTMETRIC metrics{};

  // Fills the colours, the brush and the metrics of the normal font.
  void build(HFONT normal, HFONT bold, COLORREF back, COLORREF fore, COLORREF gainColour, COLORREF lossColour,
             HICON news);
  // Destroys the brush and the icons; the fonts belong to whoever gave them.
  void discard();
  int textHeight() const { return metrics.tmHeight; }
};

enum class TickerItemKind { Quote, Text, News };

class ZEV_TickerItem {
 public:
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  virtual void draw(const TickerDrawInfo& info, const TickerDrawStyle& style, int xOffset, int yOffset) = 0;
  // Draws at 0, 0 into info (a memory context) to learn the size; false when
  // the item is not to be placed.
  virtual bool measure(const TickerDrawInfo* info, const TickerDrawStyle& style);
  virtual ~ZEV_TickerItem() = default;
  virtual TickerItemKind kind() const = 0;
};

// One quote; the control's quote list owns it.
class ZEV_TickerSec : public ZEV_TickerItem, public RTSec_Base {
 public:
  void draw(const TickerDrawInfo& info, const TickerDrawStyle& style, int xOffset, int yOffset) override;
  TickerItemKind kind() const override { return TickerItemKind::Quote; }
  // The price text drawn after the symbol (" (d)" when delayed, " ", the price or "N/A").
  CString priceText();
};

// A text with an optional icon: the title and the connection status.
class ZEV_TickerString : public ZEV_TickerItem {
 public:
  ZEV_TickerString() { x = 32768; }
  ~ZEV_TickerString() override;
  // Stores the id and shows text with icon (may be null; the item owns it).
  void setText(uint32_t id, const CString& text, HICON icon);
  void draw(const TickerDrawInfo& info, const TickerDrawStyle& style, int xOffset, int yOffset) override;
  TickerItemKind kind() const override { return TickerItemKind::Text; }
  uint32_t stringId() const { return m_id; }
  const CString& text() const { return m_text; }

 private:
  uint32_t m_id = 0;
  CString m_text;
  HICON m_icon = nullptr;
};

// One headline; it keeps its own copy of the text, so it still draws after
// the run time removed the headline.
class ZEV_NewsItem : public ZEV_TickerItem {
 public:
  explicit ZEV_NewsItem(RTNewsHeadline* headline);
  ZEV_NewsItem(RTNewsHeadline* headline, const CString& text) : m_text(text), m_headline(headline) {}
  void draw(const TickerDrawInfo& info, const TickerDrawStyle& style, int xOffset, int yOffset) override;
  bool measure(const TickerDrawInfo* info, const TickerDrawStyle& style) override;
  TickerItemKind kind() const override { return TickerItemKind::News; }
  RTNewsHeadline* headline() const { return m_headline; }
  void forgetHeadline() { m_headline = nullptr; }
  const CString& text() const { return m_text; }

 private:
  CString m_text;
  RTNewsHeadline* m_headline = nullptr;
};
