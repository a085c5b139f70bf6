// The "Edit" class: single-line and multi-line text with selection, caret,
// password, read-only and number-only kinds, a text limit, one level of
// undo, the clipboard, and the vertical bar of a multi-line edit.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/win32/msgbox.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/controls_impl.h"
#include "platform/wincore/dialog.h"

namespace platform::ctl {

namespace {

// One displayed line. The lines are in text order. At a soft break the end of one line is the
// start of the next; at a hard break the break's bytes lie between them: "ab\r\ncd" gives 0..2 and
// 4..6.
struct Line {
  size_t start;  // byte offsets into the text
  size_t end;    // before the line break, if any
};

// All state of one edit window. The text and the settings are primary; lines, widths and tabPixels
// are derived from them and must be marked invalid or cleared whenever their source changes. All
// text positions are byte offsets into UTF-8, kept on character boundaries by setSel.
struct Edit {
  std::string text;
  // The end of the selection that stays put while the other is extended. It may lie after the
  // caret, so ranges are read through selMin and selMax; equal values mean no selection.
  size_t anchor = 0;
  size_t caret = 0;
  // In bytes, compared with text.size().
  size_t limit = 32767;
  bool modified = false;
  bool canUndo = false;
  // The whole text as it was before the last undoable change, with its selection. EM_UNDO swaps it
  // with the current one.
  std::string undoText;
  size_t undoAnchor = 0, undoCaret = 0;
  // Index into lines of the top row on screen, so it depends on the present wrapping.
  int firstLine = 0;
  int scrollX = 0;  // pixels
  char passwordChar = '*';
  int leftMargin = 1;
  int rightMargin = 1;
  HFONT font = nullptr;
  bool focus = false;
  bool selecting = false;
  std::vector<int> tabStops;  // dialog units
  std::vector<INT> tabPixels;  // the same in pixels of the font, from the line's start
  bool tabPixelsValid = false;
  std::vector<Line> lines;
  bool layoutValid = false;
  // Filled on demand by Measure and cleared when the font changes.
  std::unordered_map<std::string, int> widths;  // of single characters, for the font
  // Fixed at creation from the window style; the bar is drawn and handled by the edit itself.
  bool hasBar = false;
  // Its address is handed to registerOwnBars, so it must stay in place until forgetOwnBars is
  // called.
  ScrollModel bar;
  ScrollTracker barTracker;
  // Replaces the computed text rectangle, margins included, while formatRectSet is true.
  RECT formatRect{0, 0, 0, 0};
  bool formatRectSet = false;
  bool redrawOn = true;  // WM_SETREDRAW
};

StateTable<Edit>& table() {
  // Created once and never deleted, so messages that arrive while the program shuts down still
  // find the table.
  static auto* t = new StateTable<Edit>;
  return *t;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool isMulti(HWND h) { return (styleOf(h) & ES_MULTILINE) != 0; }

// UTF-8 bytes of the form 10xxxxxx continue a character and never start one.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// Offset of the character before i, or 0 at the start. In "a\r\nb" offset 3 leads to 1, so the
// caret passes over a line break in one step.
size_t prevBoundary(const std::string& s, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && isContinuation(static_cast<unsigned char>(s[i]))) --i;
  // A line break is one step.
  if (i > 0 && s[i] == '\n' && s[i - 1] == '\r') --i;
  return i;
}
size_t nextBoundary(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') return i + 2;
  // The first step is unconditional, so a loop over the text always advances, even across
  // malformed bytes.
  ++i;
  while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}
// Brings any offset to a valid caret position, moving only backwards. Offset 2 inside a three-byte
// character becomes the offset of its first byte, and a position between \r and \n moves in front
// of \r.
size_t boundaryAtOrBefore(const std::string& s, size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) --i;
  if (i > 0 && i < s.size() && s[i] == '\n' && s[i - 1] == '\r') --i;
  return i;
}

size_t selMin(const Edit& e) { return std::min(e.anchor, e.caret); }
size_t selMax(const Edit& e) { return std::max(e.anchor, e.caret); }

// What is drawn for a text: the password character for every character.
std::string shownText(HWND h, const Edit& e, size_t from, size_t to) {
  if ((styleOf(h) & ES_PASSWORD) && !isMulti(h) && e.passwordChar) {
    size_t n = 0;
    // Counts characters, not bytes, so a two-byte letter shows as one mark. The result can
    // therefore be shorter than the text, and offsets into it are not offsets into e.text.
    for (size_t i = from; i < to; i = nextBoundary(e.text, i)) ++n;
    return std::string(n, e.passwordChar);
  }
  return e.text.substr(from, to - from);
}

RECT barRect(HWND h, const Edit& e) {
  RECT r = clientRectOf(h);
  // Without a bar this is an empty rectangle at the right edge, so callers can use its left side
  // as the limit of the text area in either case.
  if (!e.hasBar || !e.bar.shown) return RECT{r.right, r.top, r.right, r.bottom};
  const int w = std::min<LONG>(GetSystemMetrics(SM_CXVSCROLL), r.right - r.left);
  return RECT{r.right - w, r.top, r.right, r.bottom};
}

RECT textRect(HWND h, const Edit& e) {
  // A rectangle set by EM_SETRECT is taken as it is; neither margins nor bar are subtracted from
  // it.
  if (e.formatRectSet) return e.formatRect;
  RECT r = clientRectOf(h);
  r.right = barRect(h, e).left;
  r.left += e.leftMargin;
  r.right -= e.rightMargin;
  if (isMulti(h)) r.top += 1;
  return r;
}

// The tab stops in pixels: dialog units of the edit's font.
const std::vector<INT>& tabPixelsOf(Edit& e) {
  if (!e.tabPixelsValid) {
    e.tabPixels.clear();
    // A horizontal dialog unit is a quarter of the base width. With a base of 8 pixels, a stop at
    // 32 units lies at 64 pixels.
    const int base = platform::dialogBaseUnitsOf(fontOr(e.font)).cx;
    for (int st : e.tabStops) e.tabPixels.push_back(MulDiv(st, base, 4));
    e.tabPixelsValid = true;
  }
  return e.tabPixels;
}

// Widths of the edit's text: the sum of its characters' advances, as the
// drawing layer measures runs, each character measured once per font.
struct Measure {
  // Holds the window's DC with the edit's font selected for as long as it lives. Copying is
  // forbidden because two destructors would release the same DC.
  HWND h;
  HDC dc;
  HGDIOBJ old;
  Edit& e;
  Measure(HWND hw, Edit& ed) : h(hw), dc(GetDC(hw)), e(ed) { old = SelectObject(dc, fontOr(e.font)); }
  ~Measure() {
    // The old font goes back before the DC is released, so the edit's font is not left selected in
    // it.
    SelectObject(dc, old);
    ReleaseDC(h, dc);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  // The key is the character's complete UTF-8 sequence. Only a first meeting costs a call to the
  // drawing layer.
  int character(const std::string& c) const {
    auto it = e.widths.find(c);
    if (it != e.widths.end()) return it->second;
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, c.c_str(), static_cast<int>(c.size()), &sz);
    e.widths.emplace(c, sz.cx);
    return sz.cx;
  }
  int width(const std::string& s) const {
    if (s.empty()) return 0;
    // A tab's width depends on where it starts, so text with tabs is measured as a whole instead
    // of by adding up cached widths.
    if (s.find('\t') != std::string::npos) {
      // The stops that paint draws the line with, so that caret, selection
      // and columns agree.
      const auto& stops = tabPixelsOf(e);
      return LOWORD(GetTabbedTextExtent(dc, s.c_str(), static_cast<int>(s.size()), static_cast<int>(stops.size()),
                                        stops.empty() ? nullptr : stops.data()));
    }
    int w = 0;
    for (size_t i = 0; i < s.size();) {
      const size_t n = nextBoundary(s, i);
      w += character(s.substr(i, n - i));
      i = n;
    }
    return w;
  }
  int height() const { return lineHeight(dc); }
};

// Rebuilds the list of lines if it has been marked invalid and otherwise returns at once, so it is
// cheap to call before each use of e.lines. Afterwards the list holds at least one line, even for
// an empty text, and callers index it on that basis.
void layout(HWND h, Edit& e) {
  if (e.layoutValid) return;
  e.lines.clear();
  if (!isMulti(h)) {
    e.lines.push_back(Line{0, e.text.size()});
    e.layoutValid = true;
    return;
  }
  // An edit that scrolls sideways by itself has no need to wrap.
  const bool wrap = !(styleOf(h) & ES_AUTOHSCROLL);
  const RECT tr = textRect(h, e);
  // At least one pixel, so that a window too small for its margins still gets a usable width.
  const int width = std::max<int>(1, tr.right - tr.left);
  Measure m(h, e);
  size_t i = 0;
  const std::string& t = e.text;
  for (;;) {
    size_t eol = t.find('\n', i);
    size_t hardEnd = eol == std::string::npos ? t.size() : eol;
    size_t contentEnd = hardEnd;
    // The \r of a \r\n pair belongs to the break and not to the line.
    if (contentEnd > i && t[contentEnd - 1] == '\r') --contentEnd;
    // Soft breaks at blanks, or anywhere when a word is too long.
    size_t start = i;
    while (wrap && start < contentEnd) {
      int used = 0;
      size_t fit = start;
      size_t lastBlank = std::string::npos;
      bool over = false;
      for (size_t j = start; j < contentEnd;) {
        // Moves by whole characters, so a soft break never splits a UTF-8 sequence.
        const size_t nj = nextBoundary(t, j);
        const int w = m.width(t.substr(j, nj - j));
        if (used + w > width) {
          over = true;
          break;
        }
        used += w;
        // The position after the blank is remembered, so the blank stays at the end of the upper
        // line. With room for eight equal characters, "hello world" breaks into 0..6 and 6..11.
        if (t[j] == ' ') lastBlank = nj;
        fit = nj;
        j = nj;
      }
      if (!over) break;
      size_t brk = (lastBlank != std::string::npos && lastBlank > start) ? lastBlank : fit;
      // When not even one character fits, one is taken all the same; otherwise start would not
      // move and the loop would never end.
      if (brk <= start) brk = nextBoundary(t, start);
      e.lines.push_back(Line{start, brk});
      start = brk;
    }
    // The rest of the paragraph, possibly empty: a text that ends in a line break gets an empty
    // last line for the caret to stand on.
    e.lines.push_back(Line{start, contentEnd});
    if (eol == std::string::npos) break;
    i = eol + 1;
  }
  e.layoutValid = true;
}

int lineOf(HWND h, Edit& e, size_t pos) {
  layout(h, e);
  for (size_t k = 0; k < e.lines.size(); ++k) {
    const Line& l = e.lines[k];
    const size_t nextStart = k + 1 < e.lines.size() ? e.lines[k + 1].start : SIZE_MAX;
    if (pos < nextStart || k + 1 == e.lines.size()) {
      (void)l;
      return static_cast<int>(k);
    }
  }
  return 0;
}

// Number of whole lines that fit, and at least 1, so that page steps and scrolling never work with
// zero.
int visibleLines(HWND h, Edit& e) {
  Measure m(h, e);
  const RECT tr = textRect(h, e);
  return std::max(1, static_cast<int>(tr.bottom - tr.top) / std::max(1, m.height()));
}

// Copies the scroll state into the bar's model. It has to follow each change of the lines or of
// firstLine, or the thumb shows an old position.
void syncBar(HWND h, Edit& e) {
  if (!e.hasBar) return;
  layout(h, e);
  e.bar.min = 0;
  // Positions are line indices, so the last one is the number of lines less one.
  e.bar.max = std::max(0, static_cast<int>(e.lines.size()) - 1);
  e.bar.page = static_cast<UINT>(visibleLines(h, e));
  e.bar.pos = e.firstLine;
  e.bar.shown = true;
}

// To be called after anything that affects line breaks or widths. The lines are rebuilt
// immediately because the bar's range is taken from them.
void invalidateLayout(HWND h, Edit& e) {
  e.layoutValid = false;
  layout(h, e);
  syncBar(h, e);
  redraw(h);
}

// Distance in pixels from the start of the line to pos, without alignment or scrolling; lineLeft
// supplies those, and the sum is a client coordinate.
int xOf(HWND h, Edit& e, size_t pos) {
  layout(h, e);
  const int li = lineOf(h, e, pos);
  const Line& l = e.lines[static_cast<size_t>(li)];
  Measure m(h, e);
  // A position within the line break is measured as the end of the line.
  const size_t end = std::clamp(pos, l.start, l.end);
  return m.width(shownText(h, e, l.start, end));
}

// The line's left edge in client coordinates (alignment included).
int lineLeft(HWND h, Edit& e, int li) {
  const RECT tr = textRect(h, e);
  const DWORD s = styleOf(h);
  const Line& l = e.lines[static_cast<size_t>(li)];
  // Left-aligned text needs no measuring. The function does not call layout itself, so li must
  // index a current list of lines.
  if (!(s & (ES_CENTER | ES_RIGHT))) return tr.left - e.scrollX;
  Measure m(h, e);
  const int w = m.width(shownText(h, e, l.start, l.end));
  if (s & ES_RIGHT) return tr.right - w - e.scrollX;
  // Half of the free space goes to the left: a line of 40 pixels in an area of 100 starts 30
  // pixels in.
  return tr.left + (tr.right - tr.left - w) / 2 - e.scrollX;
}

size_t posFromPoint(HWND h, Edit& e, POINT p) {
  layout(h, e);
  Measure m(h, e);
  const RECT tr = textRect(h, e);
  int li = e.firstLine + (p.y - tr.top) / std::max(1, m.height());
  if (!isMulti(h)) li = 0;
  // Points above the first line or below the last are taken to the nearest line, which lets a drag
  // outside the window go on selecting.
  li = std::clamp(li, 0, static_cast<int>(e.lines.size()) - 1);
  const Line& l = e.lines[static_cast<size_t>(li)];
  const int x = p.x - lineLeft(h, e, li);
  size_t best = l.start;
  // The start of the line is the first candidate. Each later boundary replaces it only when
  // strictly nearer.
  int bestDist = std::abs(x);
  const bool tabs = shownText(h, e, l.start, l.end).find('\t') != std::string::npos;
  int w = 0;
  for (size_t i = l.start; i < l.end;) {
    const size_t ni = std::min(nextBoundary(e.text, i), l.end);
    // Without tabs the width grows by one character at a time; with tabs the whole beginning of
    // the line is measured again, since a tab's width depends on what stands before it.
    w = tabs ? m.width(shownText(h, e, l.start, ni)) : w + m.width(shownText(h, e, i, ni));
    // With characters of 10 pixels and x = 14, the distances are 14, 4 and 6, so the caret goes
    // after the first character. On a tie the earlier boundary stays.
    if (std::abs(w - x) < bestDist) {
      bestDist = std::abs(w - x);
      best = ni;
    }
    i = ni;
  }
  return best;
}

// Changes scrollX and firstLine just enough to show the caret, but does not redraw; callers do
// that. Both values depend on the layout, so that is brought up to date first.
void scrollToCaret(HWND h, Edit& e) {
  layout(h, e);
  const RECT tr = textRect(h, e);
  const int width = tr.right - tr.left;
  const int x = xOf(h, e, e.caret);
  const DWORD s = styleOf(h);
  if (!isMulti(h) || (s & ES_AUTOHSCROLL)) {
    // Scrolls a quarter of the width further than needed, so that typing does not scroll at each
    // character. With a width of 100 and the caret at 250, scrollX becomes 175 and the caret
    // appears at 75.
    if (x - e.scrollX > width - 1) e.scrollX = x - width + std::max(1, width / 4);
    if (x < e.scrollX) e.scrollX = std::max(0, x - width / 4);
    if (!(s & ES_AUTOHSCROLL) && !isMulti(h)) e.scrollX = std::max(0, std::min(e.scrollX, x));
  }
  if (isMulti(h)) {
    const int li = lineOf(h, e, e.caret);
    const int vis = visibleLines(h, e);
    if (li < e.firstLine) e.firstLine = li;
    if (li >= e.firstLine + vis) e.firstLine = li - vis + 1;
    syncBar(h, e);
  }
}

// Sets both ends of the selection. Offsets may come from messages, so each is limited to the text
// and moved to a character boundary before it is stored.
void setSel(HWND h, Edit& e, size_t anchor, size_t caret) {
  e.anchor = boundaryAtOrBefore(e.text, anchor);
  e.caret = boundaryAtOrBefore(e.text, caret);
  scrollToCaret(h, e);
  redraw(h);
}

void changed(HWND h) {
  notify(h, EN_UPDATE);
  // The parent may destroy the window while it handles EN_UPDATE, so the second notification is
  // sent only if the window still exists.
  if (IsWindow(h)) notify(h, EN_CHANGE);
}

std::string filtered(HWND h, const std::string& in) {
  const DWORD s = styleOf(h);
  std::string out = in;
  if (!isMulti(h)) {
    // A single line keeps only what comes before the first line break; the rest of a pasted text
    // is dropped, not joined on.
    const size_t cut = out.find_first_of("\r\n");
    if (cut != std::string::npos) out.resize(cut);
  }
  if (s & ES_UPPERCASE)
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (s & ES_LOWERCASE)
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Replaces the selection with text (a user's edit: the limit, the width of
// a fixed single line and number-only are checked). False when refused.
bool replaceSel(HWND h, Edit& e, const std::string& raw, bool byUser, bool undoable) {
  // The stages run in a fixed order: filter, digits, limit, width, undo record, replacement. The
  // text is changed only after all refusals, so a false result leaves it as it was. The caller
  // sends the change notifications.
  const DWORD s = styleOf(h);
  std::string t = filtered(h, raw);
  if (byUser && (s & ES_NUMBER)) {
    // One character that is not a digit refuses the whole insertion; the digits around it are not
    // picked out.
    for (char c : t)
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        MessageBeep(0xFFFFFFFF);
        return false;
      }
  }
  const size_t a = selMin(e), b = selMax(e);
  const size_t after = e.text.size() - (b - a) + t.size();
  // The limit applies only to a replacement that makes the text longer. Deleting, or replacing by
  // something shorter, works even when the text is already over it.
  if (after > e.limit && t.size() > (b - a)) {
    // Room is the limit less what remains without the selection. With limit 10, a text of 9 bytes
    // and 2 of them selected, 7 remain and 3 may be inserted.
    const size_t room = e.limit > e.text.size() - (b - a) ? e.limit - (e.text.size() - (b - a)) : 0;
    // Cut at a character boundary, so the limit never leaves half a UTF-8 sequence behind.
    t = t.substr(0, boundaryAtOrBefore(t, room));
    notify(h, EN_MAXTEXT);
    // The handler of EN_MAXTEXT may have closed the window.
    if (!IsWindow(h)) return false;
    // Nothing fits and nothing was selected, so there is no change to record. With a selection the
    // replacement still goes ahead and removes it.
    if (t.empty() && a == b) return false;
  }
  std::string next = e.text.substr(0, a) + t + e.text.substr(b);
  // A single line that does not scroll accepts from the user only what fits its width. Text set by
  // a program is not held to this.
  if (byUser && !isMulti(h) && !(s & ES_AUTOHSCROLL)) {
    Measure m(h, e);
    const RECT tr = textRect(h, e);
    if (m.width(next) > tr.right - tr.left) {
      notify(h, EN_MAXTEXT);
      return false;
    }
  }
  // Saved before the text is replaced, together with the selection, so that undo brings both back.
  if (undoable) {
    e.undoText = e.text;
    e.undoAnchor = e.anchor;
    e.undoCaret = e.caret;
    e.canUndo = true;
  }
  e.text = std::move(next);
  // The caret ends up behind the inserted text with nothing selected.
  e.anchor = e.caret = a + t.size();
  e.modified = true;
  // The lines still describe the old text, so they are rebuilt before the caret's position is
  // worked out from them.
  invalidateLayout(h, e);
  scrollToCaret(h, e);
  return true;
}

std::string selectedText(const Edit& e) { return e.text.substr(selMin(e), selMax(e) - selMin(e)); }

void copyToClipboard(HWND h, const Edit& e) {
  // Password text never reaches the clipboard, and without a selection the clipboard keeps what it
  // holds.
  if ((styleOf(h) & ES_PASSWORD) || selMin(e) == selMax(e)) return;
  const std::string t = selectedText(e);
  if (!OpenClipboard(h)) return;
  EmptyClipboard();
  // Clipboard memory has to be movable; the extra byte is for the terminating zero that CF_TEXT
  // requires.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, t.size() + 1);
  if (mem) {
    if (auto* p = static_cast<char*>(GlobalLock(mem))) {
      std::memcpy(p, t.c_str(), t.size() + 1);
      GlobalUnlock(mem);
    }
    // Once accepted, the block belongs to the clipboard, so it is not freed here.
    SetClipboardData(CF_TEXT, mem);
  }
  CloseClipboard();
}

std::string clipboardText(HWND h) {
  std::string out;
  if (!OpenClipboard(h)) return out;
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    if (auto* p = static_cast<const char*>(GlobalLock(mem))) {
      // The length is bounded by the size of the block in case the terminator is absent. The text
      // is copied out because the clipboard keeps the block.
      out = std::string(p, strnlen(p, GlobalSize(mem)));
      GlobalUnlock(mem);
    }
  }
  CloseClipboard();
  return out;
}

bool readOnly(HWND h) { return (styleOf(h) & ES_READONLY) != 0; }

// The way in for typing, pasting and deleting by the user. It refuses read-only edits with a beep
// and notifies the parent only when the text really changed.
void userReplace(HWND h, Edit& e, const std::string& t) {
  if (readOnly(h)) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  if (replaceSel(h, e, t, true, true)) changed(h);
}

// Passes the blanks before i and then the word before them: from the end of "ab cd " it goes to
// offset 3.
size_t wordStart(const std::string& s, size_t i) {
  while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1]))) --i;
  while (i > 0 && !std::isspace(static_cast<unsigned char>(s[i - 1]))) --i;
  return i;
}
// Passes the rest of the word and the blanks behind it, so from the start of "ab cd" it goes to
// offset 3, where the next word begins.
size_t wordEnd(const std::string& s, size_t i) {
  while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '\r' && s[i] != '\n') ++i;
  return i;
}

// Extending keeps the anchor and moves only the caret; otherwise both go to the same place and the
// selection disappears.
void moveCaret(HWND h, Edit& e, size_t to, bool extend) {
  if (extend) setSel(h, e, e.anchor, to);
  else setSel(h, e, to, to);
}

void keyDown(HWND h, Edit& e, int vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  layout(h, e);
  switch (vk) {
    case VK_LEFT:
      // A plain arrow key with text selected only drops the selection and puts the caret at the
      // end on that side; it does not also step a character.
      if (!shift && selMin(e) != selMax(e) && !ctrl) return moveCaret(h, e, selMin(e), false);
      return moveCaret(h, e, ctrl ? wordStart(e.text, e.caret) : prevBoundary(e.text, e.caret), shift);
    case VK_RIGHT:
      if (!shift && selMin(e) != selMax(e) && !ctrl) return moveCaret(h, e, selMax(e), false);
      return moveCaret(h, e, ctrl ? wordEnd(e.text, e.caret) : nextBoundary(e.text, e.caret), shift);
    case VK_HOME: {
      if (ctrl || !isMulti(h)) return moveCaret(h, e, 0, shift);
      const Line& l = e.lines[static_cast<size_t>(lineOf(h, e, e.caret))];
      return moveCaret(h, e, l.start, shift);
    }
    case VK_END: {
      if (ctrl || !isMulti(h)) return moveCaret(h, e, e.text.size(), shift);
      const Line& l = e.lines[static_cast<size_t>(lineOf(h, e, e.caret))];
      return moveCaret(h, e, l.end, shift);
    }
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!isMulti(h)) {
        // With only one line, up and down act like left and right.
        if (vk == VK_UP) return moveCaret(h, e, prevBoundary(e.text, e.caret), shift);
        if (vk == VK_DOWN) return moveCaret(h, e, nextBoundary(e.text, e.caret), shift);
        return;
      }
      // A page step keeps one line of the old view: with 10 visible lines it moves by 9.
      const int step = (vk == VK_UP || vk == VK_DOWN) ? 1 : std::max(1, visibleLines(h, e) - 1);
      const int li = lineOf(h, e, e.caret);
      const int to = std::clamp(li + ((vk == VK_UP || vk == VK_PRIOR) ? -step : step), 0,
                                static_cast<int>(e.lines.size()) - 1);
      Measure m(h, e);
      // The caret's x in client coordinates. The same x is then looked up on the target line,
      // where alignment may give a different left edge.
      const int x = xOf(h, e, e.caret) + lineLeft(h, e, li);
      const RECT tr = textRect(h, e);
      // The y may lie outside the window. It differs from the top by an exact multiple of the line
      // height, so the division in posFromPoint gives back the wanted line, above the view too.
      const POINT p{x, tr.top + (to - e.firstLine) * m.height()};
      return moveCaret(h, e, posFromPoint(h, e, p), shift);
    }
    case VK_DELETE:
      if (shift) {
        copyToClipboard(h, e);
        if (selMin(e) != selMax(e)) userReplace(h, e, "");
        return;
      }
      if (selMin(e) == selMax(e)) {
        if (e.caret >= e.text.size()) return;
        // With nothing selected, the next character is selected first, so that a single path
        // handles both kinds of deletion.
        e.anchor = nextBoundary(e.text, e.caret);
      }
      return userReplace(h, e, "");
    case VK_INSERT:
      if (ctrl) copyToClipboard(h, e);
      else if (shift) userReplace(h, e, clipboardText(h));
      return;
    case VK_ESCAPE:
      // A multi-line edit that takes every key still lets Esc close its dialog.
      if (isMulti(h) && (styleOf(h) & ES_WANTRETURN)) {
        HWND parent = GetParent(h);
        // Posted and not sent, so that this key message is finished before the parent begins to
        // close.
        if (parent) PostMessage(parent, WM_CLOSE, 0, 0);
      }
      return;
    default:
      return;
  }
}

void charTyped(HWND h, Edit& e, unsigned c) {
  switch (c) {
    case 0x01:  // Ctrl+A
      setSel(h, e, 0, e.text.size());
      return;
    case 0x03:  // Ctrl+C
      copyToClipboard(h, e);
      return;
    case 0x16:  // Ctrl+V
      userReplace(h, e, clipboardText(h));
      return;
    case 0x18:  // Ctrl+X
      copyToClipboard(h, e);
      if (selMin(e) != selMax(e)) userReplace(h, e, "");
      return;
    case 0x1A:  // Ctrl+Z
      // Goes through the message, so that the undo logic exists only once, in editProc.
      SendMessage(h, EM_UNDO, 0, 0);
      return;
    case 0x08:  // Backspace
      if (selMin(e) == selMax(e)) {
        if (e.caret == 0) return;
        // Selects the character before the caret; a \r\n pair is selected and removed as one.
        e.anchor = prevBoundary(e.text, e.caret);
      }
      userReplace(h, e, "");
      return;
    case '\r':
    case '\n':
      // Enter is stored as \r\n, the form in which the boundary functions treat a break as one
      // step.
      if (isMulti(h)) userReplace(h, e, "\r\n");
      return;
    case '\t':
      if (isMulti(h)) userReplace(h, e, "\t");
      return;
    default:
      break;
  }
  // Control characters not handled above are never inserted.
  if (c < 0x20 || c == 0x7F) return;
  // The character as UTF-8.
  std::string u;
  // The value is taken as a whole code point and written in one to four bytes. U+00E9 becomes C3
  // A9 and U+20AC becomes E2 82 AC.
  if (c < 0x80) {
    u = std::string(1, static_cast<char>(c));
  } else if (c < 0x800) {
    u = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    u = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
         static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    u = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
         static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  userReplace(h, e, u);
}

void drawRun(HDC dc, HWND h, const Edit& e, int x, int y, const std::string& s, const std::vector<INT>& stops, int origin) {
  if (s.empty()) return;
  // The stops count from origin, the left edge of the line, and not from x. Otherwise a run that
  // begins in mid-line would put its tabs elsewhere than the measured widths say.
  if (isMulti(h) && s.find('\t') != std::string::npos) {
    TabbedTextOut(dc, x, y, s.c_str(), static_cast<int>(s.size()), static_cast<int>(stops.size()),
                  stops.empty() ? nullptr : stops.data(), origin);
  } else {
    TextOut(dc, x, y, s.c_str(), static_cast<int>(s.size()));
  }
  (void)e;
}

void paint(HWND h, HDC dc, Edit& e) {
  layout(h, e);
  HGDIOBJ oldFont = SelectObject(dc, fontOr(e.font));
  const bool enabled = IsWindowEnabled(h);
  // Read-only and disabled edits ask for the colours of static text, so a parent can tell them
  // apart from editable ones.
  const UINT colourMsg = (readOnly(h) || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HBRUSH bg = controlColors(h, dc, colourMsg);
  // Read after controlColors, because the colour may have been set on the DC during that call.
  const COLORREF textColour = enabled ? GetTextColor(dc) : sys(COLOR_GRAYTEXT);
  RECT client = clientRectOf(h);
  client.right = barRect(h, e).left;
  FillRect(dc, &client, bg);
  const RECT tr = textRect(h, e);
  SaveDC(dc);
  // Keeps long lines and the last, partly visible line out of the bar's area; the saved state
  // brings back the old clip before the bar is drawn.
  IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  const int lh = lineHeight(dc);
  const bool showSel = e.focus || (styleOf(h) & ES_NOHIDESEL);
  const size_t a = selMin(e), b = selMax(e);
  const std::vector<INT> stops = tabPixelsOf(e);
  // The text must not paint its own background over the highlight.
  SetBkMode(dc, TRANSPARENT);
  Measure m(h, e);
  const int first = isMulti(h) ? e.firstLine : 0;
  for (int li = first; li < static_cast<int>(e.lines.size()); ++li) {
    // A single line is centred vertically: 20 pixels of height and a line of 14 leave 3 above.
    // When the line is taller than the area it starts at the top.
    const int y = (isMulti(h) ? tr.top : tr.top + std::max<LONG>(0, (tr.bottom - tr.top - lh) / 2)) +
                  (li - first) * lh;
    if (y >= client.bottom) break;
    const Line& l = e.lines[static_cast<size_t>(li)];
    const int left = lineLeft(h, e, li);
    const size_t s0 = std::clamp(a, l.start, l.end);
    const size_t s1 = std::clamp(b, l.start, l.end);
    const std::string before = shownText(h, e, l.start, s0);
    const std::string sel = shownText(h, e, s0, s1);
    const std::string after = shownText(h, e, s1, l.end);
    SetTextColor(dc, textColour);
    drawRun(dc, h, e, left, y, before, stops, left);
    const int x1 = left + m.width(before);
    if (!sel.empty()) {
      // Measured from the start of the line and not from x1, because a tab inside the selection
      // depends on its position in the line.
      const int x2 = left + m.width(shownText(h, e, l.start, s1));
      if (showSel) {
        fillRect(dc, RECT{x1, y, x2, y + lh}, sys(COLOR_HIGHLIGHT));
        SetTextColor(dc, sys(COLOR_HIGHLIGHTTEXT));
      }
      // Drawn even when the highlight is hidden; the text then simply keeps its normal colour.
      drawRun(dc, h, e, x1, y, sel, stops, left);
      SetTextColor(dc, textColour);
    }
    drawRun(dc, h, e, left + m.width(shownText(h, e, l.start, s1)), y, after, stops, left);
  }
  if (e.focus) {
    const int li = lineOf(h, e, e.caret);
    // A caret above the view is skipped here, and one below it is removed by the clip. The caret
    // is part of the picture, so moving it always needs a redraw.
    if (li >= first) {
      const int x = lineLeft(h, e, li) + xOf(h, e, e.caret);
      const int y = (isMulti(h) ? tr.top : tr.top + std::max<LONG>(0, (tr.bottom - tr.top - lh) / 2)) +
                    (li - first) * lh;
      fillRect(dc, RECT{x, y, x + 1, y + lh}, sys(COLOR_WINDOWTEXT));
    }
  }
  RestoreDC(dc, -1);
  if (e.hasBar && e.bar.shown) {
    // The part looks pressed only while the pointer is still over it.
    const SbPart pressed = e.barTracker.active() && e.barTracker.inside ? e.barTracker.part : SbPart::None;
    drawBar(dc, barRect(h, e), e.bar, pressed, enabled);
  }
  SelectObject(dc, oldFont);
}

// Turns the bar's actions into ordinary scroll messages, so mouse and programs scroll by the same
// code in WM_VSCROLL.
void sendToSelf(HWND owner, HWND, bool vertical, WORD code, int pos) {
  SendMessage(owner, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

// The reverse of syncBar: called when the bar's model was set through the registered bars, it
// takes the top line over from the bar.
void barsChanged(HWND h) {
  if (auto e = table().get(h)) {
    e->firstLine = std::max(0, e->bar.pos);
    redraw(h);
  }
}

LRESULT lineIndex(HWND h, Edit& e, int line) {
  layout(h, e);
  // A negative index asks for the line that holds the caret.
  if (line < 0) line = lineOf(h, e, e.caret);
  if (line >= static_cast<int>(e.lines.size())) return -1;
  return static_cast<LRESULT>(e.lines[static_cast<size_t>(line)].start);
}

}  // namespace

// An end of -1 stands for the end of the text, as EM_SETSEL below reads it.
void editSelectAll(HWND edit) { SendMessage(edit, EM_SETSEL, 0, -1); }

// The state exists from WM_NCCREATE to WM_NCDESTROY; messages before and after go to the default
// procedure. Handlers that change the text, the font or the size go through invalidateLayout,
// while those that only move the view or the selection just redraw.
LRESULT editProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto e = table().make(h);
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
    if ((cs->style & ES_MULTILINE) && (cs->style & (WS_VSCROLL | WS_HSCROLL))) {
      e->hasBar = (cs->style & WS_VSCROLL) != 0;
      // A bar that needs a line wants the text wide: a horizontal bar means
      // lines do not wrap.
      DWORD st = static_cast<DWORD>(cs->style);
      if (st & WS_HSCROLL) st |= ES_AUTOHSCROLL;
      // Both bar styles are taken out of the window's style, since the vertical bar is drawn
      // inside the client area by paint.
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>(st & ~(WS_VSCROLL | WS_HSCROLL)));
      if (e->hasBar) registerOwnBars(h, OwnBars{nullptr, &e->bar, barsChanged});
    }
    if (!(cs->style & ES_MULTILINE)) e->limit = 32767;
    else e->limit = 0x7FFFFFFE;
    if (cs->lpszName) e->text = cs->lpszName;
    return DefWindowProc(h, msg, wp, lp);
  }
  auto eref = table().get(h);
  if (!eref) return DefWindowProc(h, msg, wp, lp);
  Edit& e = *eref;
  switch (msg) {
    case WM_CREATE:
      invalidateLayout(h, e);
      return 0;
    case WM_NCDESTROY:
      // The registration holds a pointer to e.bar, so it has to go before the state is dropped.
      // Nothing may use e after the drop.
      forgetOwnBars(h);
      forgetNotifyTarget(h);
      table().drop(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_ERASEBKGND:
      // paint fills the whole background itself, so erasing is reported as done, which avoids
      // flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // With drawing off the picture stays as it was until drawing is on.
      if (dc && e.redrawOn) paint(h, dc, e);
      // Needed even when nothing was drawn, to end the paint and validate the window; without it
      // WM_PAINT would keep coming.
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETREDRAW:
      e.redrawOn = wp != 0;
      if (e.redrawOn) {
        syncBar(h, e);
        redraw(h);
      }
      return 0;
    case WM_SIZE:
      // The width for wrapping and the number of visible lines both depend on the size.
      invalidateLayout(h, e);
      return 0;
    case WM_SETFONT:
      e.font = reinterpret_cast<HFONT>(wp);
      // The cached widths and tab positions belong to the old font and must go before the new
      // layout is measured.
      e.widths.clear();
      e.tabPixelsValid = false;
      invalidateLayout(h, e);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(e.font);
    case WM_ENABLE:
      redraw(h);
      return 0;
    case WM_SETTEXT: {
      const char* t = reinterpret_cast<const char*>(lp);
      std::string next = t ? t : "";
      if (!isMulti(h)) next = filtered(h, next);
      // The limit holds for text set by a program too, cut at a whole character.
      if (next.size() > e.limit) next.resize(boundaryAtOrBefore(next, e.limit));
      e.text = std::move(next);
      e.anchor = e.caret = 0;
      e.scrollX = 0;
      e.firstLine = 0;
      e.canUndo = false;
      e.modified = false;
      // The default procedure gets the filtered and shortened text, so that its copy agrees with
      // e.text.
      DefWindowProc(h, msg, wp, reinterpret_cast<LPARAM>(e.text.c_str()));
      invalidateLayout(h, e);
      // Only a single-line edit reports text set this way to its parent.
      if (!isMulti(h)) changed(h);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lp);
      const auto max = static_cast<size_t>(wp);
      if (!buf || max == 0) return 0;
      // The buffer size includes the terminator, and no character is split: with room for 3 bytes,
      // a letter followed by a three-byte character gives only the letter.
      const size_t n = boundaryAtOrBefore(e.text, std::min(e.text.size(), max - 1));
      std::memcpy(buf, e.text.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e.text.size());
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (isMulti(h) && (static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      e.focus = true;
      redraw(h);
      notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e.focus = false;
      // A drag cannot go on without the focus.
      e.selecting = false;
      redraw(h);
      notify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      const RECT br = barRect(h, e);
      // A click on the bar only scrolls; it neither moves the caret nor takes the focus.
      if (e.hasBar && PtInRect(&br, p)) {
        scrollMouseDown(h, br, e.bar, e.barTracker, p, sendToSelf, h);
        redraw(h);
        return 0;
      }
      if (GetFocus() != h) SetFocus(h);
      // Setting the focus runs handlers of other windows, which may have destroyed this one.
      if (!IsWindow(h)) return 0;
      const size_t pos = posFromPoint(h, e, p);
      // A click with Shift held keeps the anchor and extends the selection to the clicked place.
      moveCaret(h, e, pos, (wp & MK_SHIFT) != 0);
      e.selecting = true;
      // With the mouse captured, the drag goes on outside the window and the release of the button
      // is not missed.
      SetCapture(h);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      // Selects the run of non-blank characters around the point, without the blank that follows
      // it.
      const size_t pos = posFromPoint(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      size_t a = pos, b = pos;
      while (a > 0 && !std::isspace(static_cast<unsigned char>(e.text[a - 1]))) --a;
      while (b < e.text.size() && !std::isspace(static_cast<unsigned char>(e.text[b]))) ++b;
      setSel(h, e, a, b);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e.barTracker.active()) {
        scrollMouseMove(h, barRect(h, e), e.bar, e.barTracker, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, sendToSelf, h);
        redraw(h);
      } else if (e.selecting) {
        setSel(h, e, e.anchor, posFromPoint(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
      }
      return 0;
    case WM_LBUTTONUP:
      if (e.barTracker.active()) {
        scrollMouseUp(h, e.bar, e.barTracker, sendToSelf, h);
        redraw(h);
      }
      if (e.selecting) {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED to this window.
        e.selecting = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lp) != h) e.selecting = false;
      return 0;
    case WM_TIMER:
      if (wp == kScrollRepeatTimer) {
        // A timer message carries no position, so the pointer is asked for and converted to client
        // coordinates.
        POINT p{0, 0};
        GetCursorPos(&p);
        ScreenToClient(h, &p);
        scrollRepeat(h, barRect(h, e), e.bar, e.barTracker, p, sendToSelf, h);
      }
      return 0;
    case WM_VSCROLL: {
      if (!isMulti(h)) return 0;
      const WORD code = LOWORD(wp);
      // The end of a scroll action moves nothing.
      if (code == SB_ENDSCROLL) return 0;
      layout(h, e);
      // A fresh model is filled from the layout, so scrolling also works in an edit without a bar,
      // where syncBar does nothing.
      ScrollModel m;
      m.min = 0;
      m.max = std::max(0, static_cast<int>(e.lines.size()) - 1);
      m.page = static_cast<UINT>(visibleLines(h, e));
      m.pos = e.firstLine;
      // The position travels in 16 bits, so a thumb position is limited to the range of a SHORT.
      e.firstLine = scrolledPosition(m, code, static_cast<SHORT>(HIWORD(wp)), 1, visibleLines(h, e));
      syncBar(h, e);
      redraw(h);
      notify(h, EN_VSCROLL);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (isMulti(h)) {
        const int delta = static_cast<SHORT>(HIWORD(wp));
        // One notch is three lines. Turning the wheel forward gives +120, hence -3, towards the
        // start of the text. The division is by whole numbers, so less than a notch does not
        // scroll.
        SendMessage(h, EM_LINESCROLL, 0, -(delta / WHEEL_DELTA) * 3);
      }
      return 0;
    case WM_KEYDOWN:
      keyDown(h, e, static_cast<int>(wp));
      return 0;
    case WM_CHAR:
      charTyped(h, e, static_cast<unsigned>(wp));
      return 0;
    case WM_CUT:
      copyToClipboard(h, e);
      // Copying comes first, because the replacement removes the selected text. A read-only edit
      // still copies, and refuses the rest silently, without the beep of userReplace.
      if (selMin(e) != selMax(e) && !readOnly(h)) userReplace(h, e, "");
      return 0;
    case WM_COPY:
      copyToClipboard(h, e);
      return 0;
    case WM_PASTE:
      if (!readOnly(h)) userReplace(h, e, clipboardText(h));
      return 0;
    case WM_CLEAR:
      if (selMin(e) != selMax(e) && !readOnly(h)) userReplace(h, e, "");
      return 0;
    case WM_UNDO:
    case EM_UNDO: {
      if (!e.canUndo) return FALSE;
      // Swapped and not just restored, so a second undo brings the undone change back.
      std::swap(e.text, e.undoText);
      std::swap(e.anchor, e.undoAnchor);
      std::swap(e.caret, e.undoCaret);
      e.anchor = std::min(e.anchor, e.text.size());
      e.caret = std::min(e.caret, e.text.size());
      e.modified = true;
      invalidateLayout(h, e);
      changed(h);
      return TRUE;
    }
    case EM_CANUNDO:
      return e.canUndo;
    case EM_EMPTYUNDOBUFFER:
      e.canUndo = false;
      e.undoText.clear();
      return 0;
    case EM_GETSEL: {
      // Either pointer may be null. The pointers receive the full offsets, while the return value
      // holds only 16 bits for each and stops at 65535.
      if (auto* a = reinterpret_cast<DWORD*>(wp)) *a = static_cast<DWORD>(selMin(e));
      if (auto* b = reinterpret_cast<DWORD*>(lp)) *b = static_cast<DWORD>(selMax(e));
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<size_t>(selMin(e), 0xFFFF)),
                                           static_cast<WORD>(std::min<size_t>(selMax(e), 0xFFFF))));
    }
    case EM_SETSEL: {
      // Read as signed, so that -1 is recognised in a parameter that is unsigned.
      const auto a = static_cast<intptr_t>(wp);
      const auto b = static_cast<intptr_t>(lp);
      if (a == -1) {
        setSel(h, e, e.caret, e.caret);  // no selection, caret stays
        return 0;
      }
      size_t start = static_cast<size_t>(std::max<intptr_t>(0, a));
      size_t end = b < 0 ? e.text.size() : static_cast<size_t>(b);
      start = std::min(start, e.text.size());
      end = std::min(end, e.text.size());
      // The end becomes the caret, so that is the place scrolled into view.
      setSel(h, e, start, end);
      return 0;
    }
    case EM_REPLACESEL: {
      const char* t = reinterpret_cast<const char*>(lp);
      // Not counted as a user's edit: the tests for digits, width and read-only are skipped, but
      // the text limit still holds. wp tells whether the change can be undone.
      if (replaceSel(h, e, t ? t : "", false, wp != 0)) changed(h);
      return 0;
    }
    case EM_SCROLLCARET:
      scrollToCaret(h, e);
      redraw(h);
      return TRUE;
    case EM_GETMODIFY:
      return e.modified;
    case EM_SETMODIFY:
      e.modified = wp != 0;
      return 0;
    case EM_GETLINECOUNT:
      layout(h, e);
      return static_cast<LRESULT>(e.lines.size());
    case EM_LINEINDEX:
      return lineIndex(h, e, static_cast<int>(static_cast<intptr_t>(wp)));
    case EM_LINEFROMCHAR: {
      const auto i = static_cast<intptr_t>(wp);
      // A negative index asks for the line where the selection starts.
      return lineOf(h, e, i < 0 ? selMin(e) : static_cast<size_t>(i));
    }
    case EM_LINELENGTH: {
      layout(h, e);
      const auto i = static_cast<intptr_t>(wp);
      if (i < 0) {
        // The characters of the selection's lines that are not selected.
        const Line& la = e.lines[static_cast<size_t>(lineOf(h, e, selMin(e)))];
        const Line& lb = e.lines[static_cast<size_t>(lineOf(h, e, selMax(e)))];
        return static_cast<LRESULT>((selMin(e) - la.start) + (lb.end - std::min(lb.end, selMax(e))));
      }
      const Line& l = e.lines[static_cast<size_t>(lineOf(h, e, std::min(static_cast<size_t>(i), e.text.size())))];
      return static_cast<LRESULT>(l.end - l.start);
    }
    case EM_GETLINE: {
      layout(h, e);
      const int li = static_cast<int>(static_cast<intptr_t>(wp));
      char* buf = reinterpret_cast<char*>(lp);
      if (!buf || li < 0 || li >= static_cast<int>(e.lines.size())) return 0;
      WORD max;
      // The first word of the buffer holds its capacity and is overwritten by the text, so it is
      // read first; memcpy does not need the buffer to be aligned.
      std::memcpy(&max, buf, sizeof max);
      const Line& l = e.lines[static_cast<size_t>(li)];
      const size_t n = std::min<size_t>(l.end - l.start, max);
      std::memcpy(buf, e.text.data() + l.start, n);
      // A terminator is added only if there is room for it; callers must go by the returned
      // length.
      if (n < max) buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE:
      return isMulti(h) ? e.firstLine : 0;
    case EM_LINESCROLL: {
      if (!isMulti(h)) return FALSE;
      layout(h, e);
      e.firstLine = std::clamp(e.firstLine + static_cast<int>(lp), 0, std::max(0, static_cast<int>(e.lines.size()) - 1));
      // Horizontal scrolling is given in characters and turned into pixels with the font's base
      // width.
      e.scrollX = std::max(0, e.scrollX + static_cast<int>(static_cast<intptr_t>(wp)) *
                                              platform::dialogBaseUnitsOf(fontOr(e.font)).cx);
      syncBar(h, e);
      redraw(h);
      return TRUE;
    }
    case EM_SCROLL: {
      if (!isMulti(h)) return FALSE;
      const int before = e.firstLine;
      SendMessage(h, WM_VSCROLL, wp, 0);
      // Returns the distance actually moved, which is smaller than asked for, or 0, at either end
      // of the text.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(e.firstLine - before), TRUE));
    }
    case EM_LIMITTEXT: {
      const auto n = static_cast<size_t>(wp);
      // Zero means the largest limit and not an empty edit.
      e.limit = n == 0 ? (isMulti(h) ? 0x7FFFFFFE : 0x7FFFFFFE) : n;
      return 0;
    }
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e.limit);
    case EM_SETPASSWORDCHAR: {
      e.passwordChar = static_cast<char>(wp);
      DWORD st = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
      // Hiding is governed by the style bit, so the character and the bit are changed together;
      // character 0 makes the text visible again.
      st = wp ? (st | ES_PASSWORD) : (st & ~ES_PASSWORD);
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>(st));
      // The shown text has other widths now, so scrolling and layout start afresh from them.
      invalidateLayout(h, e);
      return 0;
    }
    case EM_GETPASSWORDCHAR:
      return (GetWindowLong(h, GWL_STYLE) & ES_PASSWORD) ? static_cast<unsigned char>(e.passwordChar) : 0;
    case EM_SETREADONLY: {
      DWORD st = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
      st = wp ? (st | ES_READONLY) : (st & ~ES_READONLY);
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>(st));
      // Read-only edits ask their parent for other colours, so the window has to be painted again.
      redraw(h);
      return TRUE;
    }
    case EM_SETTABSTOPS: {
      const int n = static_cast<int>(static_cast<intptr_t>(wp));
      const auto* stops = reinterpret_cast<const INT*>(lp);
      e.tabStops.clear();
      // A single value is an interval and is expanded to 64 stops: 16 gives 16, 32 and so on up to
      // 1024. With no values the list stays empty and the drawing layer's default stops apply.
      if (n == 1 && stops)
        for (int k = 1; k <= 64; ++k) e.tabStops.push_back(stops[0] * k);
      else if (n > 1 && stops)
        e.tabStops.assign(stops, stops + n);
      // The pixel positions are derived from the list above and have to be worked out again before
      // the next measuring.
      e.tabPixelsValid = false;
      invalidateLayout(h, e);
      return TRUE;
    }
    case EM_SETMARGINS:
      // The flags in wp tell which half of lp counts; the other margin keeps its value.
      if (wp & EC_LEFTMARGIN) e.leftMargin = LOWORD(static_cast<uintptr_t>(lp));
      if (wp & EC_RIGHTMARGIN) e.rightMargin = HIWORD(static_cast<uintptr_t>(lp));
      invalidateLayout(h, e);
      return 0;
    case EM_GETMARGINS:
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(e.leftMargin), static_cast<WORD>(e.rightMargin)));
    case EM_GETRECT:
      if (auto* r = reinterpret_cast<RECT*>(lp)) *r = textRect(h, e);
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      // A null rectangle returns to the one computed from the client area, the margins and the
      // bar.
      if (const auto* r = reinterpret_cast<const RECT*>(lp)) {
        e.formatRect = *r;
        e.formatRectSet = true;
      } else {
        e.formatRectSet = false;
      }
      invalidateLayout(h, e);
      return 0;
    case EM_POSFROMCHAR: {
      layout(h, e);
      // A position beyond the text gives the place just after its last character.
      const size_t pos = std::min(static_cast<size_t>(wp), e.text.size());
      const int li = lineOf(h, e, pos);
      Measure m(h, e);
      const RECT tr = textRect(h, e);
      const int x = lineLeft(h, e, li) + xOf(h, e, pos);
      // The line is counted from the first visible one, so for a position scrolled out of view the
      // coordinates lie outside the text area.
      const int y = tr.top + (li - (isMulti(h) ? e.firstLine : 0)) * m.height();
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    }
    case EM_CHARFROMPOS: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      const size_t pos = posFromPoint(h, e, p);
      // The character goes into the low word, stopped at 65535, and its line into the high word.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<size_t>(pos, 0xFFFF)),
                                           static_cast<WORD>(lineOf(h, e, pos))));
    }
    case EM_FMTLINES:
      return wp != 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace platform::ctl
