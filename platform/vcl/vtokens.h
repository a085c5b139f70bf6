#pragma once
// The tokenizer: a token set (VTokens), a stream that reads a bound source
// through a buffer and writes what it reads into itself (VToFromStream), the
// stream that cuts its source into tokens (VTokenStream) and the one that
// also reads text between tag characters (VTagStream).
//
// A token set maps token characters to kind codes. add() takes pairs
// (character, kind) ended by a 0 character; besides single characters a pair
// may name a class: Digits (a run of decimal digits), Decimal (digits with a
// decimal point: "10.25", "10." and ".5" are reals) and Letters (a word: a
// letter or underscore, then letters, digits, underscores and points). A
// character that the set names itself wins over the classes, so the header
// letters D, O, H, ... are tokens of their own while they are in the set.
// With Decimal on and Digits off, a run without a point is dropped whole;
// with Digits on and Decimal off, "10.5" is the integers 10 and 5.
// Every character that no pair claims separates tokens and is dropped (NUL
// bytes included). At the end of the source getToken answers 0, as often as
// it is asked.
//
// getToken writes the token's text into the stream at its write position and
// cuts the content after it; a caller that sets toAt(0) after each token (as
// the importer does) keeps only the last token there, and tokenText() is the
// last token in every case. Past its first growth the content's room is
// reused, so a token costs no allocation. The set is not owned: useTokens
// switches sets between two calls without moving the read position.
//
// The source is a VStream (a VFile, not owned: it must outlive the scan) or a
// copy of a text. Reads go through a buffer of 64 KiB; fromAt() is the
// position in the source and may be set anywhere (a position inside the
// buffer costs no read); no read passes the source's end.
//
// getTag (VTagStream) passes over dropped characters, then, when the next
// character is the opening tag, reads everything up to the closing tag (or
// the end of the source) as one text, the tags left out; otherwise it reads
// nothing and answers false. ungetTag moves back to where the last token or
// tag began, so the next call reads it again.
//
// Not archived: the records exist so that the class registry names them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vstream.h"

VCL_SLOT(VTokens);
VCL_SLOT(VToFromStream);
VCL_SLOT(VTokenStream);
VCL_SLOT(VTagStream);

// The kind codes the importer tells apart; a token character's kind may be
// any other code as well (a header letter's is the letter).
enum TokenKind : int {
  TokenEnd = 0,
  TokenInteger = 1,
  TokenReal = 2,
  TokenWord = 4,
  TokenLineEnd = 10,
  TokenQuote = 34,
};

class VTokens : public VObject {
  VCL_CLASS(VTokens)

 public:
  // The classes a pair may name in place of a character.
  enum Class : int { Digits = 0x100, Decimal = 0x101, Letters = 0x102 };

  VTokens() { reset(); }
  // Pairs (character or class, kind) ended by a 0 character; a kind of 0
  // takes the character out again. Answers false (adding nothing more) at a
  // character that is neither a byte nor a class.
  bool add(const int* pairs);
  bool add(std::initializer_list<int> pairs);
  bool add(int ch, int kind);
  void reset() override;

  // The kind of a token character, 0 when the set does not claim it.
  int kindOf(unsigned char c) const { return chars_[c]; }
  int integerKind() const { return digits_; }
  int realKind() const { return decimal_; }
  int wordKind() const { return letters_; }

  // What a byte does at the start of a token under this set.
  enum Start : uint8_t { Dropped, Character, Number, Word, Point };
  Start startOf(unsigned char c) const { return static_cast<Start>(start_[c]); }

 private:
  void classify();

  int chars_[256];
  uint8_t start_[256];
  int digits_ = 0;
  int decimal_ = 0;
  int letters_ = 0;
};

class VToFromStream : public VStream {
  VCL_CLASS(VToFromStream)

 public:
  VToFromStream();
  ~VToFromStream() override;
  VToFromStream(const VToFromStream&) = delete;
  VToFromStream& operator=(const VToFromStream&) = delete;

  // Binds the source and reads from its current position (a text: from its
  // start). A null stream binds nothing: every read is at the end.
  void scan(VStream* source);
  void scan(std::string_view text);
  void scan(const char* text) { scan(std::string_view(text ? text : "")); }
  VStream* source() const { return source_; }

  // Reading comes from the source; writing goes into this stream.
  size_t read(void* data, size_t n) override;
  int64_t length() const override;  // the source's
  int64_t fromAt() const override { return base_ + static_cast<int64_t>(pos_); }
  bool fromAt(int64_t pos) override;
  using VStream::toAt;

 protected:
  // The bytes buffered at the read position, refilled when none are left;
  // empty only at the source's end.
  std::string_view window() {
    if (pos_ == len_) refill();
    return {data_ + pos_, len_ - pos_};
  }
  void advance(size_t n) { pos_ += n; }
  // The byte k places after the read position, or -1 past the end.
  int peekAt(size_t k);
  // The next byte (0-255) without reading it, or -1 at the end.
  int peek() {
    if (pos_ == len_ && !refill()) return -1;
    return static_cast<unsigned char>(data_[pos_]);
  }

 protected:
  int64_t lastStart_ = -1;  // where the last token or tag began

  // Keeps the unread bytes and reads more after them; false when nothing
  // more came.
  bool refill();

  const char* data_ = nullptr;
  size_t len_ = 0;     // bytes in data_
  size_t pos_ = 0;     // read position in data_
  int64_t base_ = 0;   // the source position of data_[0]

 private:
  VStream* source_ = nullptr;
  std::string own_;        // the bound text
  std::vector<char> buf_;  // the buffer of a source stream
};

class VTokenStream : public VToFromStream {
  VCL_CLASS(VTokenStream)

 public:
  VTokenStream() = default;
  explicit VTokenStream(const VTokens* tokens) : tokens_(tokens) {}

  void useTokens(const VTokens* tokens) { tokens_ = tokens; }
  void useTokens(const VTokens& tokens) { tokens_ = &tokens; }
  const VTokens* tokens() const { return tokens_; }

  // The next token's kind (0 at the end); its text in tokenText(), which
  // stays valid until the stream is read or written again.
  int getToken();
  std::string_view tokenText() const { return {token_, tokenLen_}; }
  // getToken for a reader that only looks at tokenText(): a number or a
  // token character that lies wholly in the buffer is not written into the
  // stream, and tokenText() shows it in the buffer (valid, as always, until
  // the next read). Any other token goes through getToken.
  int nextToken();

 protected:
  // Passes over the characters the set drops, stopping also at the byte
  // stopAt; false at the end.
  bool skipDropped(int stopAt = -1);
  // Writes the bytes from the read position up to (not including) the first
  // byte for which stop() holds, reading on across refills.
  template <class Stop>
  void take(Stop stop);
  // Starts a token's text at the write position; the content.
  std::string& beginText();
  void endText(const std::string& t);

 private:
  const VTokens* tokens_ = nullptr;
  const char* token_ = "";  // the last token's text in the content
  size_t tokenLen_ = 0;
  size_t textAt_ = 0;  // where it begins
};

// Inline: once per token, and the library is position-independent.
inline int VTokenStream::nextToken() {
  if (const VTokens* set = tokens_) {
    const char* d = data_;
    size_t p = pos_;
    const size_t n = len_;
    while (p < n && set->startOf(static_cast<unsigned char>(d[p])) == VTokens::Dropped) ++p;
    if (p < n) {
      const unsigned char c = static_cast<unsigned char>(d[p]);
      const VTokens::Start st = set->startOf(c);
      size_t j = p + 1;
      int kind = 0;
      if (st == VTokens::Character) {
        kind = set->kindOf(c);
      } else if (st == VTokens::Number) {
        auto digit = [](char b) { return b >= '0' && b <= '9'; };
        while (j < n && digit(d[j])) ++j;
        kind = set->integerKind();
        if (j < n && d[j] == '.' && set->realKind()) {
          kind = set->realKind();
          ++j;
          while (j < n && digit(d[j])) ++j;
        }
        // A number that reaches the buffer's end may go on after it.
        if (j == n) kind = 0;
      }
      if (kind != 0) {
        lastStart_ = base_ + static_cast<int64_t>(p);
        pos_ = j;
        token_ = d + p;
        tokenLen_ = j - p;
        return kind;
      }
    }
    pos_ = p;  // getToken passes over the same bytes
  }
  return getToken();
}

class VTagStream final : public VTokenStream {
  VCL_CLASS(VTagStream)

 public:
  VTagStream() = default;
  explicit VTagStream(const VTokens* tokens) : VTokenStream(tokens) {}

  // The tag characters; the double quote opens and closes until changed.
  void setTags(char open, char close) {
    open_ = open;
    close_ = close;
  }
  char openTag() const { return open_; }
  char closeTag() const { return close_; }

  // The text between the next tags into tokenText(); see above.
  bool getTag();
  // The last token or tag is read again by the next call; false when there
  // is none to give back.
  bool ungetTag();

 private:
  char open_ = '"';
  char close_ = '"';
};
