// Fonts realised for a DC, text output and measuring, DrawText.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QThread>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <span>
#include <unordered_map>

#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/gdi_qt.h"

namespace platform::gdi {

namespace {

// Windows-1252 at 0x80..0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Checks the whole text in one pass. ascii comes back true only if no byte reached 0x80, which
// includes the empty text. For example, 0xC3 0xA9 gives 3 shifted by 6, plus 0x29: 0xE9.
bool validUtf8(const unsigned char* s, size_t n, bool& ascii) {
  ascii = true;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    ascii = false;
    int len = 0;
    uint32_t cp = 0;
    // The lead byte's high bits give the length of the sequence, and its remaining bits are the
    // top of the code point. A continuation byte in this place fits no pattern and ends the check.
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; the test also keeps the loop below
    // inside the buffer.
    if (i + size_t(len) > n) return false;
    for (int k = 1; k < len; ++k) {
      if ((s[i + size_t(k)] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
    }
    // Refuses values written longer than needed, such as 0xC0 0x80 for 0, values above 0x10FFFF,
    // and surrogates, which are no characters in UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += size_t(len);
  }
  return true;
}

// Upper limit for the pixel size, so an extreme height or scale cannot ask Qt for a giant font.
constexpr int kMaxPixelSize = 4096;

}  // namespace

// The text is read as UTF-8 if all of it is valid, otherwise all of it as Windows-1252; one stray
// byte decides for the whole string. A negative count means up to the terminating null, and a null
// pointer gives an empty string.
QString fromAnsi(const char* text, int count) {
  if (!text) return {};
  const size_t n = count < 0 ? std::strlen(text) : size_t(count);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  bool ascii = true;
  if (validUtf8(s, n, ascii)) {
    return ascii ? QString::fromLatin1(text, qsizetype(n)) : QString::fromUtf8(text, qsizetype(n));
  }
  QString out;
  out.reserve(qsizetype(n));
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = s[i];
    // Only 0x80 to 0x9F need the table: 0x80 takes entry 0, which is 0x20AC. Other bytes equal
    // their code points.
    out.push_back(c >= 0x80 && c < 0xA0 ? QChar(kCp1252[c - 0x80]) : QChar(c));
  }
  return out;
}

// Always writes UTF-8, so text that came in as Windows-1252 does not go back to the same bytes.
std::string toAnsi(const QString& text) { return text.toStdString(); }

QString textFromAnsi(const char* text, int count) { return fromAnsi(text, count); }
std::string textToAnsi(const QString& text) { return toAnsi(text); }

// Turns a font description and a height in device pixels into a QFont. A negative height is the
// character height and is used directly, so -12 gives 12 pixels; a positive one is the full cell
// and must be converted; 0 stands for a cell of 16.
QFont realize(const Font& f, int deviceHeight) {
  QFont q(f.family);
  // No antialiasing and no borrowing of glyphs from other families. Kerning is off too, since
  // widths here are added up character by character.
  q.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
  q.setKerning(false);
  const LONG weight = f.lf.lfWeight == FW_DONTCARE ? FW_NORMAL : f.lf.lfWeight;
  q.setWeight(QFont::Weight(std::clamp<int>(weight, 1, 1000)));
  q.setItalic(f.lf.lfItalic != 0);
  q.setUnderline(f.lf.lfUnderline != 0);
  q.setStrikeOut(f.lf.lfStrikeOut != 0);
  int px;
  if (deviceHeight < 0) {
    px = -deviceHeight;
  } else {
    // A cell height: scale the face's ascent + descent to it.
    const int cell = deviceHeight == 0 ? 16 : deviceHeight;
    // The ratio is measured at a large size so that rounding hardly counts. With ascent plus
    // descent at 240 for 200 pixels it is 1.2, and a cell of 16 becomes int(13.33 + 0.5) = 13
    // pixels.
    QFont ref = q;
    ref.setPixelSize(200);
    const QFontMetricsF fm(ref);
    const double ratio = (fm.ascent() + fm.descent()) / 200.0;
    px = int(cell / (ratio > 0 ? ratio : 1.0) + 0.5);
  }
  q.setPixelSize(std::clamp(px, 1, kMaxPixelSize));
  if (f.lf.lfWidth > 0) {
    // A requested average width becomes a stretch in percent of the natural one: 9 asked for with
    // 6 natural gives 150. The pixel size must be set before this, as it determines the natural
    // width.
    const int natural = QFontMetrics(q).averageCharWidth();
    if (natural > 0) q.setStretch(std::clamp(int(f.lf.lfWidth * 100 / natural), 1, 4000));
  }
  return q;
}

// The first 256 characters come from the table filled by makeRealized; others are measured by Qt
// at each call.
int Realized::advance(QChar c) const {
  if (c.unicode() < 256) return latin[c.unicode()];
  return QFontMetrics(font).horizontalAdvance(c);
}

namespace {

// Realisations shared by every handle: a font of a known description costs
// a look-up, however many handles a caller makes for it (a label's font
// walked down point by point makes a new handle at each size). Bounded, the
// least recently used goes first.
struct RealizedKey {
  // The fields realize() depends on, with the height already in device pixels. FW_DONTCARE is
  // turned into FW_NORMAL before a key is made, so both share one entry.
  QString family;
  int height, width, weight;
  bool italic, underline, strikeOut;
  bool operator==(const RealizedKey&) const = default;
};
// Mixes the fields one after the other, with the three style flags packed into one number: italic
// and struck out give 1 + 4 = 5. Equal keys must hash alike, so use only fields that operator==
// compares.
struct RealizedKeyHash {
  size_t operator()(const RealizedKey& k) const {
    size_t h = qHash(k.family);
    for (int v : {k.height, k.width, k.weight, int(k.italic) | int(k.underline) << 1 | int(k.strikeOut) << 2})
      h = h * 1000003u ^ size_t(unsigned(v));
    return h;
  }
};

// Declared ahead because ThreadCounts, nested in the class, calls realizedCache() in its
// constructor.
class RealizedCache;
RealizedCache& realizedCache();

// A list ordered by last use with an index into it. The mutex guards the list, the index and the
// totals; the counters of each thread are atomics outside it.
class RealizedCache {
 public:
  static constexpr size_t kCapacity = 512;

  std::shared_ptr<const Realized> find(const RealizedKey& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // Moves the entry to the front without copying it; splice keeps list iterators valid, so the
    // index needs no update.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  // The caller realises the font outside the lock, so two threads may do so for one key. The first
  // entry stays and the later caller gets it instead of its own.
  std::shared_ptr<const Realized> add(const RealizedKey& key, std::shared_ptr<const Realized> r) {
    std::lock_guard lock(mutex_);
    ++realisations;
    auto it = index_.find(key);
    if (it != index_.end()) return it->second->second;  // another thread was first
    order_.emplace_front(key, std::move(r));
    index_.emplace(key, order_.begin());
    // The 513th entry pushes out the one at the back. Its index entry goes first, because the key
    // is read from the list node. Holders of the evicted realisation keep it alive through their
    // shared_ptr.
    if (order_.size() > kCapacity) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    return order_.front().second;
  }
  // Look-ups and hits are given since the last clear(), as the difference between the running
  // totals and the totals noted then.
  FontCacheStats stats() {
    std::lock_guard lock(mutex_);
    FontCacheStats s;
    const Counts c = counted();
    s.lookups = c.lookups - cleared_.lookups;
    s.hits = c.hits - cleared_.hits;
    s.realisations = realisations;
    s.entries = order_.size();
    return s;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    order_.clear();
    index_.clear();
    // The threads' counters cannot be zeroed from here, since only their owners write them; the
    // present totals become the new zero. Realisations already kept inside Font objects are not
    // dropped.
    cleared_ = counted();
    realisations = 0;
  }
  uint64_t realisations = 0;  // under the lock

  // Look-ups and hits, counted by each thread on its own without a locked
  // operation (a handle's own realisations are on the path of every text
  // call) and added up when asked.
  struct Counts {
    uint64_t lookups = 0, hits = 0;
  };
  // One thread's counters, registered with the cache for as long as the object lives so that
  // counted() can find them.
  class ThreadCounts {
   public:
    ThreadCounts() : cache_(realizedCache()) {
      std::lock_guard lock(cache_.mutex_);
      cache_.threads_.push_back(this);
    }
    // The counts move to gone_ and the pointer leaves the list under one lock, so a total taken at
    // the same time neither loses them nor counts them twice.
    ~ThreadCounts() {
      std::lock_guard lock(cache_.mutex_);
      cache_.gone_.lookups += lookups_.load(std::memory_order_relaxed);
      cache_.gone_.hits += hits_.load(std::memory_order_relaxed);
      std::erase(cache_.threads_, this);
    }
    void count(bool hit) {
      // Only this thread writes them.
      lookups_.store(lookups_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      if (hit) hits_.store(hits_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Called from other threads through counted(). Relaxed loads suffice for statistics: a value
    // may lag a little but is never torn.
    Counts read() const { return {lookups_.load(std::memory_order_relaxed), hits_.load(std::memory_order_relaxed)}; }

   private:
    RealizedCache& cache_;
    std::atomic<uint64_t> lookups_{0}, hits_{0};
  };
  static void count(bool hit) { PerThread<ThreadCounts>::get().count(hit); }

 private:
  // Adds the finished threads' counts to those of the running ones.
  Counts counted() const {  // under the lock
    Counts c = gone_;
    for (const ThreadCounts* t : threads_) {
      const Counts n = t->read();
      c.lookups += n.lookups;
      c.hits += n.hits;
    }
    return c;
  }
  using Entry = std::pair<RealizedKey, std::shared_ptr<const Realized>>;
  std::mutex mutex_;
  std::list<Entry> order_;
  // Holds iterators into order_, so an entry must leave both containers together.
  std::unordered_map<RealizedKey, std::list<Entry>::iterator, RealizedKeyHash> index_;
  std::vector<ThreadCounts*> threads_;
  // gone_ collects the counts of ended threads; cleared_ is the total at the last clear().
  Counts gone_, cleared_;
};

RealizedCache& realizedCache() {
  static auto* cache = new RealizedCache;  // never destroyed: fonts outlive static teardown
  return *cache;
}

// Realises the font once and measures all that later calls need, so that they read plain numbers.
// All values are in device pixels.
std::shared_ptr<const Realized> makeRealized(const Font& f, int deviceHeight) {
  auto r = std::make_shared<Realized>();
  r->font = realize(f, deviceHeight);
  r->raw = QRawFont::fromFont(r->font);
  const QFontMetrics fm(r->font);
  r->ascent = fm.ascent();
  r->descent = fm.descent();
  r->height = r->ascent + r->descent;
  // The part of the cell above the character height: a height of 16 at a pixel size of 13 leaves
  // 3. It is held at 0 for faces whose cell is smaller than their pixel size.
  r->internalLeading = std::max(0, r->height - r->font.pixelSize());
  r->externalLeading = std::max(0, fm.leading());
  r->aveWidth = fm.averageCharWidth();
  r->maxWidth = fm.maxWidth();
  for (int c = 0; c < 256; ++c) r->latin[size_t(c)] = fm.horizontalAdvance(QChar(c));
  // Takes the pitch from the widths themselves: a face whose narrow and wide letters are equally
  // wide counts as fixed.
  r->fixedPitch = r->latin['i'] == r->latin['W'];
  return r;
}

}  // namespace

namespace {

// Qt's font engines belong to the thread that made them and go with it, so
// only the user-interface thread's realisations are kept and shared.
bool onGuiThread() {
  [[gnu::tls_model("initial-exec")]] static thread_local signed char known = 0;  // 1 yes, -1 no
  // The answer is remembered for each thread, as a thread does not change. Before the application
  // object exists nothing is remembered, so a later call can still find out.
  if (known) return known > 0;
  auto* app = QCoreApplication::instance();
  if (!app) return false;  // not yet known
  known = app->thread() == QThread::currentThread() ? 1 : -1;
  return known > 0;
}

// The realisation as the font keeps it, or as hold does once the font has
// no room. Another thread than the user interface's realises for the call.
const std::shared_ptr<const Realized>& keptRealization(const Font& f, int deviceHeight,
                                                        std::shared_ptr<const Realized>& hold) {
  RealizedCache& shared = realizedCache();
  // Other threads count a look-up without a hit and leave both the font's own slots and the shared
  // cache alone.
  if (!onGuiThread()) {
    RealizedCache::count(false);
    hold = makeRealized(f, deviceHeight);
    return hold;
  }
  // The quick path, without a lock. The acquire load pairs with the release store below: every
  // slot under the count is completely written and is not changed afterwards.
  const int known = f.heights.load(std::memory_order_acquire);
  for (int i = 0; i < known; ++i) {
    if (f.cache[size_t(i)].first == deviceHeight) {
      shared.count(true);
      return f.cache[size_t(i)].second;
    }
  }
  const LONG weight = f.lf.lfWeight == FW_DONTCARE ? FW_NORMAL : f.lf.lfWeight;
  const RealizedKey key{f.family,      deviceHeight,          int(f.lf.lfWidth),      int(weight),
                        f.lf.lfItalic != 0, f.lf.lfUnderline != 0, f.lf.lfStrikeOut != 0};
  // Second level: another handle of the same description may have realised it already. Only if
  // that fails too is the font made.
  auto r = shared.find(key);
  shared.count(r != nullptr);
  if (!r) r = shared.add(key, makeRealized(f, deviceHeight));
  std::lock_guard lock(f.cacheMutex);
  // The count is read again under the lock, and only the slots added since the first look need
  // checking.
  const int n = f.heights.load(std::memory_order_relaxed);
  for (int i = known; i < n; ++i)  // another thread kept it meanwhile
    if (f.cache[size_t(i)].first == deviceHeight) return f.cache[size_t(i)].second;
  // Slots are not reused, because callers may hold references into them. With all of them taken
  // the caller's hold owns the result.
  if (n == Font::kHeights) {
    hold = std::move(r);
    return hold;
  }
  // The slot is filled before the count is raised; the other way round, a reader without the lock
  // could see an unfinished entry.
  f.cache[size_t(n)] = {deviceHeight, std::move(r)};
  f.heights.store(n + 1, std::memory_order_release);
  return f.cache[size_t(n)].second;
}

}  // namespace

// Gives a plain reference without touching a reference count. It is valid while both the font and
// hold live, as either may own the realisation.
const Realized& realizedIn(const Font& f, int deviceHeight, std::shared_ptr<const Realized>& hold) {
  return *keptRealization(f, deviceHeight, hold);
}

// Copies the pointer out, so the result stays valid after the font is gone. The local hold may own
// the realisation only until that copy is made.
std::shared_ptr<const Realized> realized(const Font& f, int deviceHeight) {
  std::shared_ptr<const Realized> hold;
  return keptRealization(f, deviceHeight, hold);
}

FontCacheStats fontCacheStats() { return realizedCache().stats(); }
void clearFontCache() { realizedCache().clear(); }

namespace {
// Picks the DC's font, or the stock system font if none is selected, and turns its height into
// device pixels. The sign carries a meaning (character or cell height), so the size is scaled
// without it and the sign put back.
const Font& selectedFont(const DC& dc, int& deviceHeight) {
  static const std::shared_ptr<Font> fallback = stockFont(SYSTEM_FONT);
  const Font& f = dc.st.font ? *dc.st.font : *fallback;
  const int h = f.lf.lfHeight;
  deviceHeight = dc.identityScale() ? h : (h < 0 ? -dc.heightToDevice(-h) : dc.heightToDevice(h));
  return f;
}
}  // namespace

std::shared_ptr<const Realized> realizedFont(const DC& dc) {
  int h = 0;
  const Font& f = selectedFont(dc, h);
  return realized(f, h);
}

// The form for hot paths: hold must outlive the returned reference, and so must the font selected
// in the DC.
const Realized& realizedFontIn(const DC& dc, std::shared_ptr<const Realized>& hold) {
  int h = 0;
  const Font& f = selectedFont(dc, h);
  return realizedIn(f, h, hold);
}

// Gives the width of each character in device pixels, extra spacing included. A surrogate pair is
// measured as one and yields one entry, so the result can be shorter than the text.
std::vector<int> advancesOf(const Realized& font, const QString& text, int charExtra) {
  std::vector<int> out;
  out.reserve(size_t(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size()) {
      out.push_back(QFontMetrics(font.font).horizontalAdvance(text.mid(i, 2)) + charExtra);
      ++i;
      continue;
    }
    out.push_back(font.advance(text[i]) + charExtra);
  }
  return out;
}

// Takes the logical height as device pixels and skips the caches, since there is no DC to scale
// by. An unknown handle falls back to the default GUI font.
QFont qfontOf(HFONT font) {
  auto f = lookup<Font>(font, OBJ_FONT);
  if (!f) f = stockFont(DEFAULT_GUI_FONT);
  return realize(*f, f->lf.lfHeight);
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

int sum(const std::vector<int>& v) {
  int s = 0;
  for (int a : v) s += a;
  return s;
}

// Converts a length, not a point: subtracting the mapped origin removes any offset, and abs keeps
// the length positive when the axis is mirrored.
int toLogicalX(const DC& dc, int w) {
  if (dc.identityScale()) return w;
  return std::abs(dc.toLogical(QPoint(w, 0)).x() - dc.toLogical(QPoint(0, 0)).x());
}
int toLogicalY(const DC& dc, int h) {
  if (dc.identityScale()) return h;
  return std::abs(dc.toLogical(QPoint(0, h)).y() - dc.toLogical(QPoint(0, 0)).y());
}

// Draws one run in the DC's realised font q with its background; origin is
// the device point the text alignment refers to. Answers the advance in
// device pixels.
int drawRunAt(DC& dc, const Realized& q, QPoint at, const QString& text, std::vector<int> adv, UINT align,
              const QRegion* clip, bool fillCell) {
  const Realized& m = q;
  // Taken before adv is moved into the run below.
  const int width = sum(adv);
  int x = at.x(), baseline = at.y();
  // The horizontal alignment is a two-bit value and TA_CENTER has both bits set, so it serves as
  // the mask. A run of width 50 at x = 100 starts at 50 for TA_RIGHT and at 75 for TA_CENTER.
  switch (align & TA_CENTER) {
    case TA_RIGHT:
      x -= width;
      break;
    case TA_CENTER:
      x -= width / 2;
      break;
    default:
      break;
  }
  // Same scheme for the vertical value. The surface draws from the baseline, so a top reference
  // moves down by the ascent and a bottom one up by the descent.
  switch (align & TA_BASELINE) {
    case TA_BOTTOM:
      baseline -= m.descent;
      break;
    case TA_BASELINE:
      break;
    default:
      baseline += m.ascent;
      break;
  }
  // In OPAQUE mode the full cell behind the run is painted before the glyphs. Callers that have
  // filled the area already pass fillCell as false.
  if (fillCell && dc.st.bkMode == OPAQUE && width > 0) {
    Ink bk;
    bk.color = dc.st.bkColor;
    dc.surface->fillArea(QRegion(x, baseline - m.ascent, width, m.height), bk, clip);
  }
  // Made whole: a default font would ask the application for its own.
  const TextRun run{QPoint(x, baseline), text, std::move(adv), q.font, q.raw, dc.st.textColor,
                    (dc.st.font ? dc.st.font->lf.lfEscapement : 0) / 10.0};
  dc.surface->text(run, clip);
  return width;
}

// For calls that must draw: a DC without a surface can be measured with but not drawn on, and
// fails with ERROR_NOT_SUPPORTED.
std::shared_ptr<DC> drawingDC(HDC hdc) {
  auto dc = lookupDC(hdc);
  if (dc && !dc->surface) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return dc;
}

// The corners are sorted because the mapping may mirror an axis. QRect includes its last pixel
// while RECT does not, hence the -1: left 10 and right 30 give pixels 10 to 29, width 20.
QRect deviceBox(const DC& dc, const RECT& r) {
  const QPoint a = dc.toDevice(r.left, r.top), b = dc.toDevice(r.right, r.bottom);
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

}  // namespace

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  if (!text && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const QString s = fromAnsi(text ? text : "", count);
  const UINT align = dc->st.textAlign;
  // With TA_UPDATECP the current position replaces x and y.
  const QPoint at = (align & TA_UPDATECP) ? dc->toDevice(dc->st.pos) : dc->toDevice(x, y);
  const auto rf = realizedFont(*dc);
  const Realized& q = *rf;
  const int w = drawRunAt(*dc, q, at, s, advancesOf(q, s, dc->st.charExtra), align, dc->effectiveClip(), true);
  if (align & TA_UPDATECP) {
    // The current position moves to the far end of the text: left for right-aligned text, right
    // for left-aligned, and not at all for centred.
    const int dx = (align & TA_CENTER) == TA_RIGHT ? -w : (align & TA_CENTER) == TA_CENTER ? 0 : w;
    dc->st.pos = dc->toLogical(at + QPoint(dx, 0));
  }
  return TRUE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  if (!text && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const QRegion* clip = dc->effectiveClip();
  QRegion clipped;
  // The rectangle is filled even when there is no text, which makes a call with count 0 a plain
  // fill.
  if (rect && (options & ETO_OPAQUE)) {
    Ink bk;
    bk.color = dc->st.bkColor;
    dc->surface->fillArea(QRegion(deviceBox(*dc, *rect)), bk, clip);
  }
  // clipped is declared outside this block because clip points to it until the text is drawn.
  if (rect && (options & ETO_CLIPPED)) {
    clipped = clip ? (*clip & QRegion(deviceBox(*dc, *rect))) : QRegion(deviceBox(*dc, *rect));
    clip = &clipped;
  }
  if (count == 0) return TRUE;
  const QString s = fromAnsi(text, int(count));
  StepNote note;
  note.flags = options;
  if (rect) note.rect = deviceBox(*dc, *rect);
  const NoteScope noted(*dc, note);
  const auto rf = realizedFont(*dc);
  const Realized& q = *rf;
  std::vector<int> adv = advancesOf(q, s, dc->st.charExtra);
  if (dx) {
    // The caller's spacing replaces the font's widths and the extra spacing, after conversion to
    // device pixels.
    for (size_t i = 0; i < adv.size() && i < count; ++i) adv[i] = dc->widthToDevice(dx[i]);
  }
  const UINT align = dc->st.textAlign;
  const QPoint at = (align & TA_UPDATECP) ? dc->toDevice(dc->st.pos) : dc->toDevice(x, y);
  // With ETO_OPAQUE the run does not paint its own cell, so the background stays within the
  // rectangle filled above.
  const int w = drawRunAt(*dc, q, at, s, std::move(adv), align, clip, !(options & ETO_OPAQUE));
  if (align & TA_UPDATECP) {
    const int d = (align & TA_CENTER) == TA_RIGHT ? -w : (align & TA_CENTER) == TA_CENTER ? 0 : w;
    dc->st.pos = dc->toLogical(at + QPoint(d, 0));
  }
  return TRUE;
}

// The context of an extent query; null for an unknown one, or (with
// ERROR_INVALID_PARAMETER) for arguments that name no text or no answer.
static std::shared_ptr<DC> extentDC(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  auto dc = lookupDC(hdc);
  if (!dc) return nullptr;
  if (!size || count < 0 || (!text && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return dc;
}

// Adds up the widths in device pixels and converts only the sum, so rounding does not pile up.
// Empty text has width 0 but still the font's height.
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  const auto dc = extentDC(hdc, text, count, size);
  if (!dc) return FALSE;
  const auto rf = realizedFont(*dc);
  const Realized& q = *rf;
  const QString s = fromAnsi(text ? text : "", count);
  size->cx = toLogicalX(*dc, sum(advancesOf(q, s, dc->st.charExtra)));
  size->cy = toLogicalY(*dc, q.height);
  return TRUE;
}

// Measures like GetTextExtentPoint32, but also gives the end of the text after each byte and the
// number of bytes that fit in maxExtent. Both answers count bytes, as the caller's buffer does,
// not characters.
BOOL GetTextExtentExPoint(HDC hdc, LPCSTR text, int count, int maxExtent, INT* fit, INT* dx, LPSIZE size) {
  const auto dc = extentDC(hdc, text, count, size);
  if (!dc) return FALSE;
  const auto rf = realizedFont(*dc);
  const Realized& q = *rf;
  const QString s = fromAnsi(text ? text : "", count);
  const std::vector<int> adv = advancesOf(q, s, dc->st.charExtra);
  // Text that is valid UTF-8 is read as such (fromAnsi): a character of
  // several bytes ends at its last byte, the ones before it end where the
  // character before it ended.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
  bool ascii = true;
  // Must come to the same decision as fromAnsi, or the bytes would be matched with the wrong
  // widths. Plain ASCII takes the simpler path of one byte for each character.
  const bool utf8 = count > 0 && validUtf8(bytes, size_t(count), ascii) && !ascii;
  int total = 0;
  int fitted = 0;
  bool fits = true;
  size_t a = 0;
  for (int i = 0; i < count;) {
    int len = 1;
    if (utf8) len = bytes[i] < 0x80 ? 1 : bytes[i] >= 0xF0 ? 4 : bytes[i] >= 0xE0 ? 3 : 2;
    len = std::min(len, count - i);
    const int before = toLogicalX(*dc, total);
    if (a < adv.size()) total += adv[a++];
    const int after = toLogicalX(*dc, total);
    for (int k = 0; k < len; ++k) {
      // For a two-byte character 7 wide after a total of 10, dx gets 10 and then 17.
      const int end = k == len - 1 ? after : before;
      if (dx) dx[i + k] = end;
      // Once one byte does not fit, none after it is counted, even if a negative spacing brings
      // the end back inside.
      if (fits && end <= maxExtent) ++fitted;
      else fits = false;
    }
    i += len;
  }
  if (fit) *fit = fitted;
  size->cx = toLogicalX(*dc, total);
  size->cy = toLogicalY(*dc, q.height);
  return TRUE;
}

namespace {

// Expands tabs: the positions where each character starts.
std::vector<int> tabbedAdvances(const Realized& q, const QString& s, int charExtra, int tabs, const INT* stops,
                                int origin, int startX, int defaultTab) {
  // Starts from the ordinary widths and replaces that of each tab by the distance to the next
  // stop. x runs along, since that distance depends on all that came before.
  std::vector<int> adv = advancesOf(q, s, charExtra);
  int x = startX;
  for (qsizetype i = 0; i < s.size() && size_t(i) < adv.size(); ++i) {
    if (s[i] == u'\t') {
      int next = -1;
      if (tabs > 0 && stops) {
        // Takes the first listed stop beyond x; the sign of a stop is ignored.
        for (int k = 0; k < tabs; ++k) {
          const int stop = origin + std::abs(stops[k]);
          if (stop > x) {
            next = stop;
            break;
          }
        }
        // A single stop is repeated as an interval: with 40 and origin 0, a tab at x = 100 goes to
        // (100 / 40 + 1) * 40 = 120.
        if (next < 0 && tabs == 1) {
          const int step = std::max(1, std::abs(stops[0]));
          next = origin + ((x - origin) / step + 1) * step;
        }
      }
      // Past the listed stops, or without any, the default interval applies: with 48, a tab at x =
      // 50 goes to 96 and is 46 wide. A tab exactly on a stop moves on to the next one.
      if (next < 0) next = origin + ((x - origin) / defaultTab + 1) * defaultTab;
      adv[size_t(i)] = next - x;
    }
    x += adv[size_t(i)];
  }
  return adv;
}

}  // namespace

LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR text, int count, int tabs, const INT* stops, int origin) {
  auto dc = drawingDC(hdc);
  if (!dc || !text) return 0;
  const QString s = fromAnsi(text, count);
  const auto rf = realizedFont(*dc);
  const Realized& q = *rf;
  const Realized& m = q;
  const QPoint at = dc->toDevice(x, y);
  const int dorigin = dc->toDevice(origin, 0).x();
  auto adv = tabbedAdvances(q, s, dc->st.charExtra, tabs, stops, dorigin, at.x(), std::max(1, 8 * m.aveWidth));
  QString shown = s;
  // The tabs' widths are already in adv, so a space is drawn in their place and no glyph for the
  // control character appears. The note keeps the original text.
  shown.replace(u'\t', u' ');
  StepNote note;
  note.text = s;
  if (stops)
    for (int k = 0; k < tabs; ++k) note.tabStops.push_back(stops[k]);
  note.tabOrigin = origin;
  const NoteScope noted(*dc, note);
  // The current position is neither used nor moved here, so TA_UPDATECP is masked out.
  const int w = drawRunAt(*dc, q, at, shown, std::move(adv), dc->st.textAlign & ~TA_UPDATECP, dc->effectiveClip(), true);
  // Width in the low word and height in the high word, each cut to 16 bits.
  return LONG(MAKELONG(WORD(toLogicalX(*dc, w)), WORD(toLogicalY(*dc, m.height))));
}

DWORD GetTabbedTextExtent(HDC hdc, LPCSTR text, int count, int tabs, const INT* stops) {
  auto dc = lookupDC(hdc);
  if (!dc || !text) return 0;
  const QString s = fromAnsi(text, count);
  const auto rf = realizedFont(*dc);
  const Realized& q = *rf;
  const Realized& m = q;
  // Measured from 0 with the tab origin at 0, with the same default interval of eight average
  // characters as TabbedTextOut.
  const auto adv = tabbedAdvances(q, s, dc->st.charExtra, tabs, stops, 0, 0, std::max(1, 8 * m.aveWidth));
  return MAKELONG(WORD(toLogicalX(*dc, sum(adv))), WORD(toLogicalY(*dc, m.height)));
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  // Asked on every label fitted: no reference taken, neither of the DC nor
  // of the realisation the selected font keeps.
  DC* dc = peekDC(hdc);
  if (!dc) return FALSE;
  if (!tm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Owns the realisation when the font has no room to keep it, so it must live as long as q is
  // read.
  std::shared_ptr<const Realized> hold;
  const Realized& q = realizedFontIn(*dc, hold);
  const Realized& m = q;
  // With no font selected the description is all zero; weight 0 is FW_DONTCARE and is reported as
  // FW_NORMAL below.
  const LOGFONT lf = dc->st.font ? dc->st.font->lf : LOGFONT{};
  *tm = TEXTMETRIC{};
  tm->tmAscent = toLogicalY(*dc, m.ascent);
  tm->tmDescent = toLogicalY(*dc, m.descent);
  // Added from the converted parts rather than converted itself, so that ascent and descent make
  // up the height exactly after rounding.
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = toLogicalY(*dc, m.internalLeading);
  tm->tmExternalLeading = toLogicalY(*dc, m.externalLeading);
  tm->tmAveCharWidth = toLogicalX(*dc, m.aveWidth);
  tm->tmMaxCharWidth = toLogicalX(*dc, m.maxWidth);
  tm->tmWeight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  tm->tmDigitizedAspectX = dc->dpiX;
  tm->tmDigitizedAspectY = dc->dpiY;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  const bool fixed = q.fixedPitch;
  // The high four bits hold the family; the low ones hold the pitch, which is taken from the
  // realised font instead.
  BYTE family = lf.lfPitchAndFamily & 0xF0;
  if (family == FF_DONTCARE) family = fixed ? FF_MODERN : FF_SWISS;
  // TMPF_FIXED_PITCH means the opposite of its name: the bit is set for a font of variable pitch.
  tm->tmPitchAndFamily = BYTE(family | TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

// Reports the family of the realised font. Counts include the terminating null: for a name of 6
// letters a null face answers 7, and a buffer of 4 receives 3 letters and the null and answers 4.
int GetTextFace(HDC hdc, int size, LPSTR face) {
  auto dc = lookupDC(hdc);
  if (!dc) return 0;
  const std::string name = toAnsi(realizedFont(*dc)->font.family());
  if (!face) return int(name.size()) + 1;
  if (size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n = std::min(name.size(), size_t(size - 1));
  std::memcpy(face, name.data(), n);
  face[n] = 0;
  return int(n) + 1;
}

BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, INT* widths) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  // The limit of 0xFF also lets the loop below end; with last at the top of UINT, c would wrap
  // round.
  if (!widths || last < first || last > 0xFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto rf = realizedFont(*dc);
  const Realized& q = *rf;
  for (UINT c = first; c <= last; ++c) {
    const char ch = char(c);
    // Each byte is converted alone. From 0x80 up a lone byte is not valid UTF-8, so these are
    // measured as Windows-1252 characters. The DC's extra spacing is left out.
    const auto adv = advancesOf(q, fromAnsi(&ch, 1), 0);
    widths[c - first] = toLogicalX(*dc, adv.empty() ? 0 : adv[0]);
  }
  return TRUE;
}

// ----- DrawText ---------------------------------------------------------------------

namespace {

// A line ready to draw, its prefixes removed.
struct Laid {
  QString text;
  int underline = -1;  // index of the character a prefix marks
};

// Removes the & marks, so "Save && E&xit" becomes "Save & Exit" with underline 8. Of several marks
// the last one counts; one at the very end is dropped and marks nothing. DT_HIDEPREFIX removes the
// marks without noting a place.
Laid stripPrefix(const QString& s, UINT format) {
  Laid out;
  if (format & DT_NOPREFIX) {
    out.text = s;
    return out;
  }
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out.text.push_back(u'&');
        ++i;
        continue;
      }
      if (i + 1 < s.size() && !(format & DT_HIDEPREFIX)) out.underline = int(out.text.size());
      continue;
    }
    out.text.push_back(s[i]);
  }
  return out;
}

}  // namespace

// Splits the text into lines, wraps and shortens them to the rectangle's width, then either
// measures (DT_CALCRECT) or draws. The work is done in device pixels; the answer is the height in
// logical units.
int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  auto dc = lookupDC(hdc);
  if (!dc) return 0;
  if (!rect || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool calc = format & DT_CALCRECT;
  // Measuring needs no surface, so only a drawing call is refused here.
  if (!calc && !dc->surface) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const auto rf = realizedFont(*dc);
  const Realized& q = *rf;
  const Realized& m = q;
  const int lineH = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
  const QRect box = deviceBox(*dc, *rect);
  const int maxW = box.width();
  int tabChars = 8;
  // With DT_TABSTOP the second byte of format is the tab width in characters; 0 there leaves the
  // usual 8.
  if ((format & DT_TABSTOP) && ((format >> 8) & 0xFF)) tabChars = int((format >> 8) & 0xFF);
  const int tabW = std::max(1, tabChars * m.aveWidth);
  const int extra = dc->st.charExtra;

  // Gives a line's width as it will be drawn, tabs included. Callers strip the prefixes first, or
  // the & marks would count as visible characters.
  auto measure = [&](const QString& s) {
    if (!(format & DT_EXPANDTABS)) return sum(advancesOf(q, s, extra));
    return sum(tabbedAdvances(q, s, extra, 0, nullptr, 0, 0, tabW));
  };

  // Paragraphs, then lines.
  QString all = fromAnsi(text ? text : "", count);
  std::vector<QString> paragraphs;
  std::vector<QString> broken;
  const bool single = format & DT_SINGLELINE;
  if (single) {
    // One line as it stands (a cell of a grid, a label): no paragraphs, and
    // it stays in `all` rather than in a list made for each call.
    all.replace(u'\r', u' ').replace(u'\n', u' ');
  } else {
    // All three kinds of line end become a single line feed. The pairs must go first, or each
    // would turn into two breaks.
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& p : all.split(u'\n')) paragraphs.push_back(p);
  }
  for (const QString& para : paragraphs) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      broken.push_back(para);
      continue;
    }
    QString current;
    qsizetype i = 0;
    // An empty paragraph still takes up one line.
    if (para.isEmpty()) broken.push_back(QString());
    while (i < para.size()) {
      // i to j is a word and j to k the blanks after it. The blanks stay with the line for the
      // next word but are not measured with this one.
      qsizetype j = i;
      while (j < para.size() && para[j] != u' ' && para[j] != u'\t') ++j;
      qsizetype k = j;
      while (k < para.size() && (para[k] == u' ' || para[k] == u'\t')) ++k;
      const QString word = para.mid(i, j - i);
      const QString trial = current + word;
      // With room for 5 equal characters, "aa bb cc" breaks into "aa bb" and "cc". A word too wide
      // by itself is not split: current is empty then, and it gets a line of its own.
      if (!current.isEmpty() && measure(stripPrefix(trial, format).text) > maxW) {
        while (current.endsWith(u' ') || current.endsWith(u'\t')) current.chop(1);
        broken.push_back(current);
        current = word + para.mid(j, k - j);
      } else {
        current = trial + para.mid(j, k - j);
      }
      i = k;
    }
    if (!current.isEmpty()) {
      while (current.endsWith(u' ')) current.chop(1);
      broken.push_back(current);
    }
  }
  // Both cases are handled alike from here on: a view of either the one string or the list. It
  // refers to them, so neither may change size afterwards.
  const std::span<QString> lines = single ? std::span<QString>(&all, 1) : std::span<QString>(broken);
  for (QString& l : lines)
    while (l.endsWith(u' ') && (format & DT_WORDBREAK)) l.chop(1);

  // Ellipses for lines that do not fit.
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
    for (QString& l : lines) {
      if (measure(stripPrefix(l, format).text) <= maxW) continue;
      QString cut = l;
      // Characters go from the end until the rest fits with the dots. In a very narrow box nothing
      // but the dots is left, and they are used even if they do not fit.
      while (!cut.isEmpty() && measure(stripPrefix(cut + QStringLiteral("..."), format).text) > maxW) {
        cut.chop(1);
        if (format & DT_WORD_ELLIPSIS) {
          // With DT_WORD_ELLIPSIS the cut goes back to a blank: "one two three" is tried as "one
          // two..." and then as "one...". A single word without blanks is shortened letter by
          // letter.
          const qsizetype sp = cut.lastIndexOf(u' ');
          cut = sp > 0 ? cut.left(sp) : cut;
        }
      }
      l = cut + QStringLiteral("...");
    }
  }

  const int total = lineH * int(lines.size());

  if (calc) {
    int widest = 0;
    for (const QString& l : lines) widest = std::max(widest, measure(stripPrefix(l, format).text));
    const int w = toLogicalX(*dc, widest), h = toLogicalY(*dc, total);
    // Wrapped text keeps the width it was given unless a word sticks out; in other cases the right
    // edge moves to the widest line. The left and top edges stay.
    if (!(format & DT_WORDBREAK) || widest > maxW) rect->right = rect->left + w;
    rect->bottom = rect->top + h;
    return h;
  }

  int y = box.top();
  // Vertical placement applies to single lines only. A line of 13 in a box of 20 starts 3 pixels
  // down when centred.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = box.top() + (box.height() - lineH) / 2;
    if (format & DT_BOTTOM) y = box.top() + box.height() - lineH;
  }
  const QRegion* clip = dc->effectiveClip();
  // Declared out here because clip points to it throughout the drawing loop.
  QRegion boxed;
  if (!(format & DT_NOCLIP)) {
    // A box wholly inside the clip is the clip.
    boxed = clip && !insideOneRect(*clip, box) ? (*clip & QRegion(box)) : QRegion(box);
    clip = &boxed;
  }
  const int top = y;
  for (const QString& l : lines) {
    const Laid laid = stripPrefix(l, format);
    // Computed from the stripped text, the same string that is drawn, so the underline index below
    // refers to it.
    std::vector<int> adv = (format & DT_EXPANDTABS) ? tabbedAdvances(q, laid.text, extra, 0, nullptr, 0, 0, tabW)
                                                     : advancesOf(q, laid.text, extra);
    const int w = sum(adv);
    int x = box.left();
    // Text wider than the box gets a start left of it here and for DT_RIGHT; the clip then cuts it
    // unless DT_NOCLIP is set.
    if (format & DT_CENTER) x = box.left() + (box.width() - w) / 2;
    if (format & DT_RIGHT) x = box.left() + box.width() - w;
    QString shown = laid.text;
    shown.replace(u'\t', u' ');
    StepNote note;
    note.inRect = true;
    note.rect = box;
    note.flags = format;
    note.text = laid.text;
    if (format & DT_EXPANDTABS) note.tabStops.push_back(tabW);
    const NoteScope noted(*dc, note);
    // The underline needs the widths after the run is drawn, so they are copied then and moved
    // otherwise.
    const bool underlined = laid.underline >= 0 && size_t(laid.underline) < adv.size();
    // DT_PREFIXONLY leaves out the text and draws just the underline.
    if (!(format & DT_PREFIXONLY))
      drawRunAt(*dc, q, QPoint(x, y), shown, underlined ? adv : std::move(adv), TA_TOP | TA_LEFT, clip, true);
    if (underlined) {
      int ux = x;
      // The widths before the marked character give its left edge.
      for (int i = 0; i < laid.underline; ++i) ux += adv[size_t(i)];
      Ink ink;
      ink.color = dc->st.textColor;
      // One row below the baseline. The bar covers the character without the extra spacing after
      // it and is at least one pixel wide.
      const int uy = y + m.ascent + 1;
      dc->surface->fillArea(QRegion(ux, uy, std::max(1, adv[size_t(laid.underline)] - extra), 1), ink, clip);
    }
    y += lineH;
  }
  // The height of the lines alone, without the offset that DT_VCENTER or DT_BOTTOM put above them.
  return toLogicalY(*dc, y - top);
}
