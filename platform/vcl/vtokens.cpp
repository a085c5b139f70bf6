/*
 * Cuts a source into tokens through a sliding buffer. A token set is boiled down to a table that
 * says what a byte does at the start of a token; getToken skips dropped bytes with it, then copies
 * a character, word or number into the stream's own content. Throughout, base_ + pos_ is the read
 * position in the source, and a refill may move the bytes, so pointers and indexes into data_ must
 * be taken again after one. A source has to be bound with scan and a set chosen with useTokens, or
 * getToken answers the end.
 */
#include "platform/vcl/vtokens.h"

#include <algorithm>
#include <cstring>

VCL_REGISTER(VTokens, VObject);
VCL_REGISTER(VToFromStream, VStream);
VCL_REGISTER(VTokenStream, VToFromStream);
VCL_REGISTER(VTagStream, VTokenStream);

namespace {

constexpr size_t kBufferSize = 64 * 1024;

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// The set is not asked inside a word, so "a.b2" stays one word even when '.' is a token character
// by itself.
bool continuesWord(int c) { return isLetter(c) || isDigit(c) || c == '.'; }

}  // namespace

// --- VTokens ---------------------------------------------------------------

void VTokens::reset() {
  std::fill(std::begin(chars_), std::end(chars_), 0);
  digits_ = decimal_ = letters_ = 0;
  classify();
}

// The order of the tests is the precedence: a character named by itself wins over a class. Digits
// start a number even when only reals are on, since a point may still follow.
void VTokens::classify() {
  for (int c = 0; c < 256; ++c) {
    Start st = Dropped;
    if (chars_[c]) {
      st = Character;
    } else if (isDigit(c) && (digits_ || decimal_)) {
      st = Number;
    } else if (isLetter(c) && letters_) {
      st = Word;
    } else if (c == '.' && decimal_) {
      st = Point;  // a real when a digit follows
    }
    start_[c] = st;
  }
}

// The class codes lie above 255 and so cannot collide with a byte. The table is rebuilt after a
// change because the scanners read start_, not the kinds, to choose a branch.
bool VTokens::add(int ch, int kind) {
  if (ch > 0 && ch < 256) {
    chars_[ch] = kind;
  } else if (ch == Digits) {
    digits_ = kind;
  } else if (ch == Decimal) {
    decimal_ = kind;
  } else if (ch == Letters) {
    letters_ = kind;
  } else {
    return false;
  }
  classify();
  return true;
}

bool VTokens::add(const int* pairs) {
  if (!pairs) return true;
  for (; pairs[0] != 0; pairs += 2) {
    if (!add(pairs[0], pairs[1])) return false;
  }
  return true;
}

// The list's size bounds the walk, so the closing 0 may be left out, and an odd last entry is
// ignored.
bool VTokens::add(std::initializer_list<int> pairs) {
  const int* p = pairs.begin();
  for (size_t left = pairs.size(); left >= 2 && p[0] != 0; left -= 2, p += 2) {
    if (!add(p[0], p[1])) return false;
  }
  return true;
}

// --- VToFromStream -----------------------------------------------------------

VToFromStream::VToFromStream() = default;
VToFromStream::~VToFromStream() = default;

// Reads nothing yet: the empty window makes the first access call refill, which starts at base_.
void VToFromStream::scan(VStream* source) {
  source_ = source;
  own_.clear();
  base_ = source ? source->fromAt() : 0;
  data_ = buf_.data();
  pos_ = len_ = 0;
  lastStart_ = -1;
}

void VToFromStream::scan(std::string_view text) {
  source_ = nullptr;
  own_.assign(text);
  data_ = own_.data();
  len_ = own_.size();
  pos_ = 0;
  base_ = 0;
  lastStart_ = -1;
}

// Slides the unread bytes to the front and fills the room behind them. With base_ 0, pos_ 65530
// and len_ 65536, six bytes are kept, base_ becomes 65530, and up to 65530 bytes are read from
// source position 65536.
bool VToFromStream::refill() {
  if (!source_) return false;
  if (buf_.empty()) buf_.resize(kBufferSize);
  size_t keep = len_ - pos_;
  if (data_ != buf_.data() || pos_ > 0) {
    // Before the first fill data_ is the empty buffer's null pointer.
    if (keep > 0) std::memmove(buf_.data(), data_ + pos_, keep);
    base_ += static_cast<int64_t>(pos_);
    data_ = buf_.data();
    pos_ = 0;
    len_ = keep;
  }
  // A buffer full of unread bytes has no room left, so peekAt cannot look 64 KiB or further ahead.
  if (len_ == buf_.size()) return false;
  // The source may have been moved since the last fill, by its owner or by fromAt here dropping
  // the window.
  if (source_->fromAt() != base_ + static_cast<int64_t>(len_)) source_->fromAt(base_ + static_cast<int64_t>(len_));
  size_t n = source_->read(buf_.data() + len_, buf_.size() - len_);
  len_ += n;
  return n > 0;
}

int VToFromStream::peekAt(size_t k) {
  while (pos_ + k >= len_) {
    if (!refill()) return -1;
  }
  return static_cast<unsigned char>(data_[pos_ + k]);
}

size_t VToFromStream::read(void* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    std::string_view w = window();
    if (w.empty()) break;
    size_t k = std::min(w.size(), n - done);
    std::memcpy(static_cast<char*>(data) + done, w.data(), k);
    advance(k);
    done += k;
  }
  return done;
}

int64_t VToFromStream::length() const {
  if (source_) return source_->length();
  return static_cast<int64_t>(own_.size());
}

bool VToFromStream::fromAt(int64_t pos) {
  if (pos < 0) return false;
  // The window's end counts as inside; going there leaves nothing unread, and the next access
  // refills from that point.
  if (pos >= base_ && pos <= base_ + static_cast<int64_t>(len_)) {
    pos_ = static_cast<size_t>(pos - base_);
  } else if (!source_) {
    pos_ = len_;  // past the end of a text reads as its end
  } else {
    base_ = pos;
    data_ = buf_.data();
    pos_ = len_ = 0;
  }
  return true;
}

// --- VTokenStream ------------------------------------------------------------

// inline: the library is position-independent, so an ordinary member would
// stay a call that may be interposed, once per token.
inline std::string& VTokenStream::beginText() {
  std::string& t = text();
  size_t at = static_cast<size_t>(VStream::toAt());
  t.resize(at, '\0');
  // Kept as an offset because the content may be reallocated while the token grows; endText turns
  // it into a pointer once the text is complete.
  textAt_ = at;
  return t;
}

inline void VTokenStream::endText(const std::string& t) {
  VStream::toAt(static_cast<int64_t>(t.size()));
  token_ = t.data() + textAt_;
  tokenLen_ = t.size() - textAt_;
}

template <class Stop>
void VTokenStream::take(Stop stop) {
  std::string& t = text();
  for (;;) {
    std::string_view w = window();
    if (w.empty()) return;
    size_t i = 0;
    while (i < w.size() && !stop(static_cast<unsigned char>(w[i]))) ++i;
    t.append(w.data(), i);
    // The stop byte itself stays unread. If none was found, the whole window is consumed and the
    // loop goes on with the next.
    advance(i);
    if (i < w.size()) return;
  }
}

bool VTokenStream::skipDropped(int stopAt) {
  static const VTokens none;
  const VTokens& s = tokens_ ? *tokens_ : none;
  for (;;) {
    if (pos_ == len_ && !refill()) return false;
    size_t i = pos_;
    for (; i < len_; ++i) {
      const unsigned char c = static_cast<unsigned char>(data_[i]);
      const VTokens::Start st = s.startOf(c);
      if (c == stopAt || (st != VTokens::Dropped && st != VTokens::Point)) {
        pos_ = i;
        return true;
      }
      if (st == VTokens::Point) {
        // peekAt counts from pos_, and a refill keeps only the bytes from there on, so the point
        // must be the read position first. In "..5" the first point is dropped and the second
        // starts a real.
        pos_ = i;
        if (isDigit(peekAt(1))) return true;
        i = pos_;  // the window may have moved
        continue;
      }
    }
    pos_ = len_;
  }
}

int VTokenStream::getToken() {
  std::string& t = beginText();
  const VTokens* set = tokens_;
  for (;;) {
    // Most separators are passed over here, in the buffer.
    // In locals: through a char pointer the members may change, and pos_
    // was stored at every byte.
    if (set) {
      const char* d = data_;
      size_t p = pos_;
      const size_t n = len_;
      while (p < n && set->startOf(static_cast<unsigned char>(d[p])) == VTokens::Dropped) ++p;
      pos_ = p;
    }
    // A point needs the look-ahead in skipDropped, and so do an exhausted buffer and a missing
    // set.
    const bool settled = set && pos_ < len_ && set->startOf(static_cast<unsigned char>(data_[pos_])) != VTokens::Point;
    if (!settled && !skipDropped()) {
      lastStart_ = fromAt();
      endText(t);
      return TokenEnd;
    }
    lastStart_ = base_ + static_cast<int64_t>(pos_);
    // set is not null here: without one, skipDropped treats all bytes as dropped and can only
    // answer false.
    const VTokens& s = *set;
    const unsigned char c = static_cast<unsigned char>(data_[pos_]);
    const VTokens::Start st = s.startOf(c);
    if (st == VTokens::Character) {
      t.push_back(static_cast<char>(c));
      ++pos_;
      endText(t);
      return s.kindOf(c);
    }
    if (st == VTokens::Word) {
      take([](int b) { return !continuesWord(b); });
      endText(t);
      return s.wordKind();
    }
    // A number: digits, and with reals on a point and more digits. Most end
    // inside the buffer and are copied at once.
    const char* d = data_;
    // For a start like ".5" this loop finds no digits and the point is taken just below.
    size_t j = pos_;
    while (j < len_ && isDigit(d[j])) ++j;
    bool real = false;
    if (j < len_ && d[j] == '.' && s.realKind()) {
      real = true;
      ++j;
      while (j < len_ && isDigit(d[j])) ++j;
    }
    if (j < len_) {
      t.append(d + pos_, j - pos_);
      pos_ = j;
    } else {
      // The number touches the buffer's end and may go on after it. pos_ has not moved yet, so it
      // is copied again from its first digit, with refills as needed.
      take([](int b) { return !isDigit(b); });
      real = s.realKind() && peek() == '.';
      if (real) {
        t.push_back('.');
        ++pos_;
        take([](int b) { return !isDigit(b); });
      }
    }
    if (real || s.integerKind()) {
      endText(t);
      return real ? s.realKind() : s.integerKind();
    }
    t.resize(textAt_);  // a run without a point while only reals are on
  }
}

// --- VTagStream ----------------------------------------------------------------

bool VTagStream::getTag() {
  const std::string& t = beginText();
  // The casts keep a tag character above 127 from turning negative, where 0xFF would equal the -1
  // that means no stop byte. peek is still needed, since skipDropped also stops at the start of an
  // ordinary token.
  bool found = skipDropped(static_cast<unsigned char>(open_)) && peek() == static_cast<unsigned char>(open_);
  if (!found) {
    endText(t);
    return false;
  }
  lastStart_ = fromAt();
  advance(1);
  const int close = static_cast<unsigned char>(close_);
  take([close](int b) { return b == close; });
  // At the end of the source there is no closing tag to pass over, and the text so far is the
  // result.
  if (peek() == close) advance(1);
  endText(t);
  return true;
}

// Works one step back only, as the start is forgotten afterwards. Only the read position moves;
// text already written into the stream stays.
bool VTagStream::ungetTag() {
  if (lastStart_ < 0) return false;
  fromAt(lastStart_);
  lastStart_ = -1;
  return true;
}
