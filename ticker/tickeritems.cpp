/*
 * Draws quotes, headlines and texts with GDI and records their sizes. A draw starts at the bounds'
 * left edge plus the offset plus the item's x, advances by the extent of each piece of text and
 * leaves the total in width and height. Measuring is the same draw into another device context, so
 * both agree. The style must be built first, since draws take fonts, colours and text height from
 * it.
 */
#include "ticker/tickeritems.h"

#include "rt/cache/fractrep.h"
#include "rt/rtnews.h"

namespace {

// Selects a font for one draw and puts the previous one back.
class FontScope {
 public:
  // The alignment is not put back later; textAt relies on it to make x, y the text's top left
  // corner.
  FontScope(HDC dc, HFONT font) : dc_(dc), previous_(SelectObject(dc, font)) { SetTextAlign(dc, TA_LEFT | TA_TOP); }
  ~FontScope() {
    if (previous_.handle) SelectObject(dc_, previous_);
  }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  HDC dc_;
  GdiSelection previous_;
};

SIZE textAt(HDC dc, int x, int y, const CString& text) {
  SIZE s{0, 0};
  TextOut(dc, x, y, text, text.GetLength());
  GetTextExtentPoint32(dc, text, text.GetLength(), &s);
  return s;
}

// Centres a 16 pixel icon on the text line: a text height of 20 puts it 2 pixels below y.
int iconTop(int y, const TickerDrawStyle& style) { return y + (style.textHeight() - 16) / 2; }

}  // namespace

void TickerDrawStyle::build(HFONT normal, HFONT bold, COLORREF back, COLORREF fore, COLORREF gainColour,
                            COLORREF lossColour, HICON news) {
  // This destroys the icons held so far, so news must not be a handle the style already holds.
  discard();
  normalFont = normal;
  boldFont = bold;
  background = back;
  text = fore;
  gain = gainColour;
  loss = lossColour;
  backgroundBrush = CreateSolidBrush(back);
  newsIcon = news;
  HDC dc = CreateCompatibleDC(nullptr);
  {
    // The inner block deselects the font before the device context is deleted.
    FontScope f(dc, normalFont);
    GetTextMetrics(dc, &metrics);
  }
  DeleteDC(dc);
  built = true;
}

void TickerDrawStyle::discard() {
  if (backgroundBrush) DeleteObject(backgroundBrush);
  for (HICON* icon : {&newsIcon, &onlineIcon, &offlineIcon}) {
    if (*icon) DestroyIcon(*icon);
    *icon = nullptr;
  }
  backgroundBrush = nullptr;
  normalFont = boldFont = nullptr;
  built = false;
}

bool ZEV_TickerItem::measure(const TickerDrawInfo* info, const TickerDrawStyle& style) {
  if (info) draw(*info, style, 0, 0);
  return true;
}

CString ZEV_TickerSec::priceText() {
  CString out;
  if (!GetSymbol().IsEmpty() && (GetBitFlags() & 0x20)) out += " (d)";
  out += " ";
  if (GetLastTrade() != 0.0f) {
    CDoubleToFractRep format(this);
    out += format.ToString(GetLastTrade());
  } else {
    out += "N/A";
  }
  return out;
}

void ZEV_TickerSec::draw(const TickerDrawInfo& info, const TickerDrawStyle& style, int xOffset, int yOffset) {
  HDC dc = info.dc;
  const int start = info.bounds.left + xOffset + x;
  const int top = y + yOffset;
  // Colours stay set on the device context, so without this a quote drawn after a gain would start
  // in the gain colour.
  SetTextColor(dc, style.text);
  SetBkColor(dc, style.background);
  SIZE last{0, 0};
  int end = start + 8;
  {
    FontScope bold(dc, style.boldFont);
    last = textAt(dc, end, top, GetSymbol());
    end += last.cx;
  }
  FontScope normal(dc, style.normalFont);
  const CString price = priceText();
  end -= style.metrics.tmOverhang;
  last = textAt(dc, end, top, price);
  end += last.cx;
  const float change = GetLastTrade() - GetPrevClose();
  // Without the first test, a quote with no trade and a previous close of 20 would show a change
  // of -20.
  if (GetLastTrade() != 0.0f && change != 0.0f) {
    CDoubleToFractRep format(this);
    const CString changeText = format.ToString(change);
    end += 8;
    if (change > 0) {
      SetTextColor(dc, style.gain);
      last = textAt(dc, end, top, "+");
      end += last.cx;
    } else {
      SetTextColor(dc, style.loss);
    }
    last = textAt(dc, end, top, changeText);
    end += last.cx;
  }
  // With no overhang and no change, a symbol 40 wide and a price 50 wide give 8 + 40 + 50 + 16 =
  // 114.
  width = end + 16 - start;
  height = last.cy;
}

ZEV_TickerString::~ZEV_TickerString() {
  if (m_icon) DestroyIcon(m_icon);
}

void ZEV_TickerString::setText(uint32_t id, const CString& text, HICON icon) {
  // Setting the same icon again with a new text must not destroy it.
  if (m_icon && m_icon != icon) DestroyIcon(m_icon);
  m_id = id;
  m_text = text;
  m_icon = icon;
}

void ZEV_TickerString::draw(const TickerDrawInfo& info, const TickerDrawStyle& style, int xOffset, int yOffset) {
  HDC dc = info.dc;
  const int start = info.bounds.left + xOffset + x;
  const int top = y + yOffset;
  FontScope bold(dc, style.boldFont);
  SetTextColor(dc, style.text);
  SetBkColor(dc, style.background);
  int at = start + 8;
  if (m_icon) {
    DrawIconEx(dc, at, iconTop(top, style), m_icon, 16, 16, 0, nullptr, DI_NORMAL);
    at += 16;
  }
  const SIZE s = textAt(dc, at, top, m_text);
  width = 8 + (m_icon ? 16 : 0) + s.cx + 16;
  height = s.cy;
}

ZEV_NewsItem::ZEV_NewsItem(RTNewsHeadline* headline) : m_headline(headline) {
  if (headline) m_text = headline->GetHeadline();
}

void ZEV_NewsItem::draw(const TickerDrawInfo& info, const TickerDrawStyle& style, int xOffset, int yOffset) {
  HDC dc = info.dc;
  const int start = info.bounds.left + xOffset + x;
  const int top = y + yOffset;
  FontScope normal(dc, style.normalFont);
  SetTextColor(dc, style.text);
  SetBkColor(dc, style.background);
  // The text starts at 24 with or without an icon, so headlines line up alike.
  if (style.newsIcon) DrawIconEx(dc, start + 8, iconTop(top, style), style.newsIcon, 16, 16, 0, nullptr, DI_NORMAL);
  const SIZE s = textAt(dc, start + 24, top, m_text);
  width = s.cx + style.textHeight() + 16;
  height = s.cy;
}

bool ZEV_NewsItem::measure(const TickerDrawInfo* info, const TickerDrawStyle& style) {
  // Once the headline is forgotten, the item is refused a new place, though it can still draw its
  // own text.
  if (!m_headline) return false;
  return ZEV_TickerItem::measure(info, style);
}
