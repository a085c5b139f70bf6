// The date-time picker: a date or time shown in fields that the arrow keys,
// digits and its buttons change one at a time; with DTS_SHOWNONE a check
// box says whether it holds a date at all.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/mfcwin/commctrl_impl.h"

namespace platform::commctrl {
namespace {

// Shows a date or time as a row of fields and lets the user change one of them at a time.
// parseFormat turns a format string into the fields, and paint and fieldAt walk them with the same
// measuring, so a click finds what was drawn. Arrow keys and the up-down halves go through adjust
// and digits through typeDigit; both are followed by changed, which applies the range, repaints
// and tells the parent. A value set by DTM_SETSYSTEMTIME does not pass through changed, so it
// sends no notification.
enum class Part { literal, day, month, monthName, year2, year4, hour12, hour24, minute, second, ampm };

struct Field {
  Part part;
  std::string text;  // a literal's text
  bool pad = false;  // two digits
};

struct Picker {
  SYSTEMTIME st{};
  // The time in st is kept while this is set, so ticking the box again brings the former value
  // back.
  bool none = false;
  std::vector<Field> fields;
  // Stays -1 when the format has no field but literals; the key and button handlers test for that
  // before indexing.
  int current = -1;  // the field being edited
  // Zero means that the next digit starts a new value. It goes back to zero when the field is
  // full, when another is chosen and when the focus changes.
  int typed = 0;     // digits typed into it so far
  int typedValue = 0;
  SYSTEMTIME min{}, max{};
  bool hasMin = false, hasMax = false;
  HFONT font = nullptr;
};

Registry<Picker>& pickers() {
  static Registry<Picker> r;
  return r;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(::GetWindowLong(h, GWL_STYLE)); }

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in 1900,
// since a century counts only when 400 divides it.
int daysIn(int y, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}

// A run of one repeated character makes one field, and its length picks the form. "MM/dd/yyyy"
// gives five: padded month, "/", padded day, "/" and four-digit year.
std::vector<Field> parseFormat(const std::string& f) {
  std::vector<Field> out;
  for (size_t i = 0; i < f.size();) {
    const char c = f[i];
    if (c == '\'') {
      const size_t e = f.find('\'', i + 1);
      // Quoted text becomes a literal without its quotes, so letters such as d or h can be shown
      // as they are. A quote that is never closed takes the rest of the string.
      out.push_back(Field{Part::literal, f.substr(i + 1, (e == std::string::npos ? f.size() : e) - i - 1), false});
      i = e == std::string::npos ? f.size() : e + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    // Two or more of a letter ask for a leading zero: day 5 shows as "5" for d and "05" for dd.
    Field fld{Part::literal, {}, n >= 2};
    switch (c) {
      case 'd': fld.part = Part::day; break;
      case 'M': fld.part = n >= 3 ? Part::monthName : Part::month; break;
      case 'y': fld.part = n >= 3 ? Part::year4 : Part::year2; break;
      case 'h': fld.part = Part::hour12; break;
      case 'H': fld.part = Part::hour24; break;
      case 'm': fld.part = Part::minute; break;
      case 's': fld.part = Part::second; break;
      case 't': fld.part = Part::ampm; break;
      default: fld.text = f.substr(i, n); break;
    }
    out.push_back(fld);
    i += n;
  }
  return out;
}

std::vector<Field> defaultFormat(HWND h) {
  const DWORD s = styleOf(h);
  // Compared as a whole because the style is made of several bits; in the Windows headers it
  // includes DTS_UPDOWN, so a plain bit test would also catch a date picker with arrows.
  if ((s & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return parseFormat("HH:mm:ss");
  if (s & DTS_LONGDATEFORMAT) return parseFormat("MMMM dd, yyyy");
  return parseFormat("MM/dd/yyyy");
}

std::string fieldText(const Picker& p, const Field& f) {
  static const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
  char buf[32];
  const SYSTEMTIME& t = p.st;
  auto num = [&](int v) {
    std::snprintf(buf, sizeof buf, f.pad ? "%02d" : "%d", v);
    return std::string(buf);
  };
  switch (f.part) {
    case Part::literal: return f.text;
    case Part::day: return num(t.wDay);
    case Part::month: return num(t.wMonth);
    // The clamp keeps the index within 0 to 11 whatever month is held.
    case Part::monthName: return months[std::clamp<int>(t.wMonth, 1, 12) - 1];
    case Part::year2: std::snprintf(buf, sizeof buf, "%02d", t.wYear % 100); return buf;
    case Part::year4: std::snprintf(buf, sizeof buf, "%04d", t.wYear); return buf;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    case Part::hour12: return num(t.wHour % 12 == 0 ? 12 : t.wHour % 12);
    case Part::hour24: return num(t.wHour);
    case Part::minute: return num(t.wMinute);
    case Part::second: return num(t.wSecond);
    case Part::ampm: return t.wHour < 12 ? "AM" : "PM";
  }
  return {};
}

int checkWidth(HWND h) { return (styleOf(h) & DTS_SHOWNONE) ? 16 : 0; }
int buttonWidth(HWND) { return 16; }

// Tuples compare from the year down to the second. Milliseconds and the weekday take no part, so
// times that differ only there count as equal.
bool before(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  const auto key = [](const SYSTEMTIME& s) {
    return std::make_tuple(s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond);
  };
  return key(a) < key(b);
}

// The range is applied before the notification is built, so the parent is told the value that is
// really held. It is sent even when the clamp put the old value back.
void changed(HWND h, Picker& p) {
  if (p.hasMin && before(p.st, p.min)) p.st = p.min;
  if (p.hasMax && before(p.max, p.st)) p.st = p.max;
  ::InvalidateRect(h, nullptr, TRUE);
  NMDATETIMECHANGE nm{};
  nm.dwFlags = p.none ? static_cast<DWORD>(GDT_NONE) : static_cast<DWORD>(GDT_VALID);
  nm.st = p.st;
  notify(h, DTN_DATETIMECHANGE, &nm.nmhdr);
}

void dayOfWeek(SYSTEMTIME& st) {
  // Sakamoto's rule.
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the year before, which puts the leap day at the end of
  // the counted year. For 15 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 15 = 2532, and 2532 %
  // 7 = 5, a Friday with Sunday as 0.
  int y = st.wYear;
  if (st.wMonth < 3) --y;
  st.wDayOfWeek = static_cast<WORD>((y + y / 4 - y / 100 + y / 400 + t[st.wMonth - 1] + st.wDay) % 7);
}

// A field wraps within its own limits and carries nothing to its neighbour: minute 59 plus one
// becomes 0 and the hour stays.
void adjust(Picker& p, const Field& f, int delta) {
  SYSTEMTIME& t = p.st;
  auto wrap = [](int v, int lo, int hi) {
    const int n = hi - lo + 1;
    // The remainder of a negative number is negative in C++, hence the added n. January less one
    // gives (-1 % 12 + 12) % 12 = 11, which is month 12.
    return lo + ((v - lo) % n + n) % n;
  };
  switch (f.part) {
    case Part::day: t.wDay = static_cast<WORD>(wrap(t.wDay + delta, 1, daysIn(t.wYear, t.wMonth))); break;
    case Part::month:
    case Part::monthName: t.wMonth = static_cast<WORD>(wrap(t.wMonth + delta, 1, 12)); break;
    case Part::year2:
    // The year stops at its ends instead of wrapping; 1601 is the first year a SYSTEMTIME can
    // hold.
    case Part::year4: t.wYear = static_cast<WORD>(std::clamp(t.wYear + delta, 1601, 9999)); break;
    case Part::hour12:
    case Part::hour24: t.wHour = static_cast<WORD>(wrap(t.wHour + delta, 0, 23)); break;
    case Part::minute: t.wMinute = static_cast<WORD>(wrap(t.wMinute + delta, 0, 59)); break;
    case Part::second: t.wSecond = static_cast<WORD>(wrap(t.wSecond + delta, 0, 59)); break;
    // Both directions do the same here, as twelve hours either way is the other half of the day.
    case Part::ampm: t.wHour = static_cast<WORD>((t.wHour + 12) % 24); break;
    case Part::literal: break;
  }
  // A new month or year may be too short for the day: 31 January moved on one month in 2024
  // becomes 29 February. The weekday is worked out after this, from the final day.
  t.wDay = static_cast<WORD>(std::min<int>(t.wDay, daysIn(t.wYear, t.wMonth)));
  dayOfWeek(t);
}

// Each digit takes effect at once where the value so far is valid. Typing 3 and then 1 into the
// day gives 3, then 31 if the month has it; a leading 0 is remembered but not stored.
void typeDigit(Picker& p, const Field& f, int digit) {
  p.typedValue = p.typed ? p.typedValue * 10 + digit : digit;
  ++p.typed;
  SYSTEMTIME& t = p.st;
  const int v = p.typedValue;
  switch (f.part) {
    case Part::day: if (v >= 1 && v <= daysIn(t.wYear, t.wMonth)) t.wDay = static_cast<WORD>(v); break;
    case Part::month:
    case Part::monthName: if (v >= 1 && v <= 12) t.wMonth = static_cast<WORD>(v); break;
    // Two-digit years split at 30: 29 means 2029 and 30 means 1930.
    case Part::year2: t.wYear = static_cast<WORD>((v % 100) < 30 ? 2000 + v % 100 : 1900 + v % 100); break;
    // Nothing is stored until the fourth digit, because the first three do not yet make a year
    // within the limits.
    case Part::year4: if (p.typed == 4 && v >= 1601) t.wYear = static_cast<WORD>(v); break;
    // The half of the day is kept: 3 typed at 15:00 stays 15, and 12 typed in the morning becomes
    // hour 0.
    case Part::hour12: if (v >= 1 && v <= 12) t.wHour = static_cast<WORD>((v % 12) + (t.wHour >= 12 ? 12 : 0)); break;
    case Part::hour24: if (v <= 23) t.wHour = static_cast<WORD>(v); break;
    case Part::minute: if (v <= 59) t.wMinute = static_cast<WORD>(v); break;
    case Part::second: if (v <= 59) t.wSecond = static_cast<WORD>(v); break;
    default: break;
  }
  t.wDay = static_cast<WORD>(std::min<int>(t.wDay, daysIn(t.wYear, t.wMonth)));
  dayOfWeek(t);
  const int digits = f.part == Part::year4 ? 4 : 2;
  // A full field sets the count to zero, which WM_CHAR reads as the sign to move on to the next
  // field.
  if (p.typed >= digits) p.typed = 0;
}

// Literals are stepped over. With no field left in that direction the start comes back, so the
// selection stays put at either end; a start of -1 going forward finds the first field.
int nextField(const Picker& p, int from, int dir) {
  for (int i = from + dir; i >= 0 && i < static_cast<int>(p.fields.size()); i += dir)
    if (p.fields[static_cast<size_t>(i)].part != Part::literal) return i;
  return from;
}

void paint(HWND h, Picker& p) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT r;
  ::GetClientRect(h, &r);
  const bool enabled = ::IsWindowEnabled(h) != FALSE;
  fill(dc, r, ::GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  frame3d(dc, r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ old = ::SelectObject(dc, fontOr(p.font));
  ::SetBkMode(dc, TRANSPARENT);
  // The starting offset, the check box width and the order of the fields must match fieldAt, or
  // clicks would choose the wrong field.
  int x = r.left + 3;
  if (const int cw = checkWidth(h)) {
    const RECT box{x, r.top + (r.bottom - r.top - 11) / 2, x + 11, r.top + (r.bottom - r.top - 11) / 2 + 11};
    fill(dc, box, ::GetSysColor(COLOR_WINDOW));
    frame3d(dc, box, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNSHADOW));
    if (!p.none) fill(dc, RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, ::GetSysColor(COLOR_WINDOWTEXT));
    x += cw;
  }
  const bool focused = ::GetFocus() == h;
  for (size_t i = 0; i < p.fields.size(); ++i) {
    const std::string t = fieldText(p, p.fields[i]);
    SIZE s{0, 0};
    ::GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &s);
    RECT fr{x, r.top + 2, x + s.cx, r.bottom - 2};
    const bool sel = focused && static_cast<int>(i) == p.current && !p.none;
    if (sel) fill(dc, fr, ::GetSysColor(COLOR_HIGHLIGHT));
    ::SetTextColor(dc, !enabled || p.none ? ::GetSysColor(COLOR_GRAYTEXT)
                       : sel              ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                          : ::GetSysColor(COLOR_WINDOWTEXT));
    ::DrawText(dc, t.c_str(), -1, &fr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    x += s.cx;
  }
  // The buttons at the right: two arrows (up-down) or a drop arrow.
  const RECT b{r.right - buttonWidth(h) - 2, r.top + 2, r.right - 2, r.bottom - 2};
  fill(dc, b, ::GetSysColor(COLOR_BTNFACE));
  frame3d(dc, b, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
  if (styleOf(h) & DTS_UPDOWN) fill(dc, RECT{b.left, (b.top + b.bottom) / 2, b.right, (b.top + b.bottom) / 2 + 1},
                                    ::GetSysColor(COLOR_BTNSHADOW));
  ::SelectObject(dc, old);
  ::EndPaint(h, &ps);
}

// The field under an x position.
int fieldAt(HWND h, Picker& p, int px) {
  HDC dc = ::GetDC(h);
  HGDIOBJ old = ::SelectObject(dc, fontOr(p.font));
  int x = 3 + checkWidth(h);
  int found = -1;
  for (size_t i = 0; i < p.fields.size(); ++i) {
    const std::string t = fieldText(p, p.fields[i]);
    SIZE s{0, 0};
    ::GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &s);
    // A click on a literal or past the last field leaves -1, and the caller then keeps the current
    // field.
    if (px >= x && px < x + s.cx && p.fields[i].part != Part::literal) found = static_cast<int>(i);
    x += s.cx;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(h, dc);
  return found;
}

LRESULT pickerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      Picker* p = pickers().make(h);
      ::GetLocalTime(&p->st);
      // The style bits are already readable from the window at this point, and they decide the
      // format.
      p->fields = defaultFormat(h);
      p->current = nextField(*p, -1, 1);
      return TRUE;
    }
    case WM_NCDESTROY:
      pickers().drop(h);
      return 0;
    default:
      break;
  }
  Picker* p = pickers().get(h);
  if (!p) return ::DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT:
      paint(h, *p);
      return 0;
    case WM_ERASEBKGND:
      // paint fills the whole client area itself, so a separate erase would only flicker.
      return 1;
    case WM_SETFONT:
      p->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(p->font);
    case WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move between its controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      p->typed = 0;
      ::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      ::SetFocus(h);
      // SetFocus sends its messages before it returns, and their handlers may destroy the window,
      // so the state is looked up again.
      if (!(p = pickers().get(h))) return 0;
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      RECT r;
      ::GetClientRect(h, &r);
      if (checkWidth(h) && x < 3 + checkWidth(h)) {
        p->none = !p->none;
        changed(h, *p);
        return 0;
      }
      // A click on the button ends here even when there is nothing to step, so it never picks a
      // field.
      if (x >= r.right - buttonWidth(h) - 2) {
        // The up-down halves step the current field.
        if ((styleOf(h) & DTS_UPDOWN) && !p->none && p->current >= 0) {
          adjust(*p, p->fields[static_cast<size_t>(p->current)], y < (r.top + r.bottom) / 2 ? 1 : -1);
          changed(h, *p);
        }
        return 0;
      }
      const int f = fieldAt(h, *p, x);
      if (f >= 0) {
        p->current = f;
        p->typed = 0;
        ::InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      if (p->none || p->current < 0) return 0;
      const Field& f = p->fields[static_cast<size_t>(p->current)];
      switch (static_cast<int>(wp)) {
        case VK_UP: adjust(*p, f, 1); changed(h, *p); break;
        case VK_DOWN: adjust(*p, f, -1); changed(h, *p); break;
        case VK_LEFT: p->current = nextField(*p, p->current, -1); p->typed = 0; ::InvalidateRect(h, nullptr, FALSE); break;
        case VK_RIGHT: p->current = nextField(*p, p->current, 1); p->typed = 0; ::InvalidateRect(h, nullptr, FALSE); break;
        default: break;
      }
      return 0;
    }
    case WM_CHAR: {
      if (p->none || p->current < 0) return 0;
      const auto c = static_cast<char>(wp);
      const Field& f = p->fields[static_cast<size_t>(p->current)];
      if (c >= '0' && c <= '9') {
        typeDigit(*p, f, c - '0');
        changed(h, *p);
        // Only after changed, so that the parent is told about the field just completed.
        if (p->typed == 0) p->current = nextField(*p, p->current, 1);
      } else if (f.part == Part::ampm && (c == 'a' || c == 'A' || c == 'p' || c == 'P')) {
        const bool pm = c == 'p' || c == 'P';
        // adjust flips the half, so it is called only when the letter names the other one: p at
        // 15:00 changes nothing.
        if ((p->st.wHour >= 12) != pm) adjust(*p, f, 1);
        changed(h, *p);
      } else if (c == '/' || c == ':' || c == '.' || c == ' ') {
        // Typing a separator finishes a field early, as in 3/5/, where a single digit would
        // otherwise wait for a second.
        p->current = nextField(*p, p->current, 1);
        p->typed = 0;
        ::InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    }
    case DTM_GETSYSTEMTIME: {
      // The caller's buffer is left as it was when there is no date.
      if (p->none) return GDT_NONE;
      auto* st = reinterpret_cast<SYSTEMTIME*>(lp);
      if (!st) return GDT_ERROR;
      *st = p->st;
      return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
      if (wp == static_cast<WPARAM>(GDT_NONE)) {
        if (!(styleOf(h) & DTS_SHOWNONE)) return FALSE;
        p->none = true;
        ::InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      const auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
      // The tests run left to right, and the month must pass before daysIn uses it as an index. A
      // bad value changes nothing.
      if (!st || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > daysIn(st->wYear, st->wMonth) ||
          st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)
        return FALSE;
      p->st = *st;
      // The caller's weekday is not relied on; it is derived from the date.
      dayOfWeek(p->st);
      p->none = false;
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case DTM_SETFORMAT: {
      const auto* f = reinterpret_cast<LPCSTR>(lp);
      p->fields = f ? parseFormat(f) : defaultFormat(h);
      p->current = nextField(*p, -1, 1);
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case DTM_SETRANGE: {
      const auto* both = reinterpret_cast<const SYSTEMTIME*>(lp);
      // Each call replaces both limits: a flag left out removes that limit. The value now held is
      // measured against them at the next changed.
      p->hasMin = both && (wp & GDTR_MIN);
      p->hasMax = both && (wp & GDTR_MAX);
      if (p->hasMin) p->min = both[0];
      if (p->hasMax) p->max = both[1];
      return TRUE;
    }
    case DTM_GETRANGE: {
      auto* both = reinterpret_cast<SYSTEMTIME*>(lp);
      if (both) {
        if (p->hasMin) both[0] = p->min;
        if (p->hasMax) both[1] = p->max;
      }
      // The answer says which of the two entries were written; the other is left untouched.
      return (p->hasMin ? GDTR_MIN : 0) | (p->hasMax ? GDTR_MAX : 0);
    }
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

void registerDateTime() { registerClass(DATETIMEPICK_CLASS, &pickerProc, CS_DBLCLKS, COLOR_WINDOW); }

}  // namespace platform::commctrl
