// The .zrc language: tokens, expressions over symbols, and one statement per
// resource kind. The first error of a file ends that file; errors of
// meaning (duplicates, missing pictures) are gathered across files.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "platform/rescomp/internal.h"
#include "platform/rescomp/rescomp.h"
#include "platform/win32/resource_format.h"

namespace platform::rescomp {
namespace {

namespace fmt = platform::res::format;

// ----- Tokens -------------------------------------------------------------------

enum class Tok { End, Ident, Number, String, Punct };

// One lexical unit, passed from tokenize to Parser. Line and column count from 1 and mark the
// token's first character, so an error raised much later in parsing can still point at the source.
struct Token {
  Tok kind = Tok::End;
  // For a number this is the spelling as written, suffix included. The accelerator syntax depends
  // on that: it tells a digit key from a longer number by the length of this text.
  std::string text;  // identifier, punctuation or the decoded string
  // Set for numbers alone, in the range 0 to 0xFFFFFFFF. A minus sign is a token of its own, so
  // negative values first appear in Parser::primary.
  int64_t value = 0;
  int line = 0;
  int col = 0;
};

// Thrown by tokenize and by Parser::fail. It carries no file name: parseSource catches it and adds
// the name of the file it was reading, while scanHeader catches it to skip a header line that is
// not a number.
struct SyntaxError {
  int line;
  int col;
  std::string message;
};

// Walks the bytes sequence by sequence: the lead byte gives the length, and the bytes after it
// must have the form 10xxxxxx. An empty string passes.
bool validUtf8(const std::string& s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Length 0 marks a byte that cannot start a sequence: a continuation byte, 0xC0, 0xC1, or
    // anything from 0xF5 up. For example 0xC3 gives 2 and 0xE2 gives 3.
    size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    // Comparing with the bytes left keeps the loop below from reading past the end when the last
    // sequence is cut short.
    if (len == 0 || len > n - i) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Plain ASCII tests without the locale. They also serve as predicates for std::all_of, which a
// <cctype> function taking int would not do as directly for plain char.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Turns a whole source into tokens before any statement runs, so a lexical error anywhere in a
// file means that none of its statements take effect. The result ends with an End token, even for
// empty input; Parser::peek and Parser::take rely on there being at least that one.
std::vector<Token> tokenize(const std::string& src) {
  std::vector<Token> out;
  size_t i = 0;
  int line = 1;
  size_t lineStart = 0;
  // Columns count bytes from 1, so a tab or one byte of a UTF-8 sequence counts as one column.
  auto col = [&](size_t at) { return static_cast<int>(at - lineStart) + 1; };
  // Reports with the current line and lineStart, so the offset passed in must lie on the line
  // being read. Numbers and strings meet this because neither can span lines.
  auto fail = [&](size_t at, const std::string& msg) { throw SyntaxError{line, col(at), msg}; };
  while (i < src.size()) {
    char c = src[i];
    if (c == '\n') {
      ++line;
      // Moves past the newline and records the new line's start in one step; col() is wrong for
      // the whole next line if the two drift apart.
      lineStart = ++i;
      continue;
    }
    // Because these are plain blanks, "10, 20" and "10 20" give the same tokens, and the parser
    // has no separators to check.
    if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ';') {  // commas and semicolons separate, like blanks
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      // Built before the scan, since the loop below moves line and lineStart. The error then
      // points at where the comment opens and not at the end of the file.
      SyntaxError unterminated{line, col(i), "unterminated comment"};
      i += 2;
      while (i + 1 < src.size() && !(src[i] == '*' && src[i + 1] == '/')) {
        if (src[i] == '\n') {
          ++line;
          lineStart = i + 1;
        }
        ++i;
      }
      // The loop stops either on the closing pair, where i + 1 is still inside the source, or when
      // fewer than two characters are left, which means that no closing pair was found.
      if (i + 1 >= src.size()) throw unterminated;
      i += 2;
      continue;
    }
    Token t;
    t.line = line;
    t.col = col(i);
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t s = i;
      while (i < src.size() && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_')) ++i;
      t.kind = Tok::Ident;
      t.text = src.substr(s, i - s);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t s = i;
      uint64_t v = 0;
      // The 0x prefix is the one base marker. A leading zero has no meaning, so 010 is ten and not
      // eight.
      bool hex = c == '0' && i + 1 < src.size() && (src[i + 1] == 'x' || src[i + 1] == 'X');
      if (hex) {
        i += 2;
        size_t digits = i;
        while (i < src.size() && std::isxdigit(static_cast<unsigned char>(src[i]))) {
          // OR with 0x20 folds a letter to lower case: 'F' (0x46) becomes 'f' (0x66), and 0x66 -
          // 0x61 + 10 is 15.
          v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(src[i])) ? src[i] - '0'
                                                                                             : (src[i] | 0x20) - 'a' + 10);
          // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
          // the 64-bit sum cannot wrap, however long the number is.
          if (v > 0xFFFFFFFFull) fail(s, "number too large");
          ++i;
        }
        if (i == digits) fail(s, "hexadecimal number without digits");
      } else {
        while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) {
          v = v * 10 + static_cast<uint64_t>(src[i] - '0');
          if (v > 0xFFFFFFFFull) fail(s, "number too large");
          ++i;
        }
      }
      while (i < src.size() && (src[i] == 'u' || src[i] == 'U' || src[i] == 'l' || src[i] == 'L')) ++i;
      // A letter, digit or underscore directly after the number and its suffix is an error and not
      // the start of a new token: "12ab" is reported as bad number '12a'.
      if (i < src.size() && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_'))
        fail(s, "bad number '" + src.substr(s, i + 1 - s) + "'");
      t.kind = Tok::Number;
      t.value = static_cast<int64_t>(v);
      t.text = src.substr(s, i - s);
    } else if (c == '"') {
      // s stays on the opening quote, which is where an unterminated or badly encoded string is
      // reported.
      size_t s = i++;
      std::string text;
      for (;;) {
        // A string must close on its own line. Long texts are written as several strings, which
        // Parser::string joins.
        if (i >= src.size() || src[i] == '\n') fail(s, "unterminated string");
        char d = src[i++];
        if (d == '"') break;
        if (d != '\\') {
          text += d;
          continue;
        }
        if (i >= src.size()) fail(s, "unterminated string");
        char e = src[i++];
        switch (e) {
          case 'n': text += '\n'; break;
          case 'r': text += '\r'; break;
          case 't': text += '\t'; break;
          case 'a': text += '\a'; break;
          case 'b': text += '\b'; break;
          case 'f': text += '\f'; break;
          case 'v': text += '\v'; break;
          case '\\': text += '\\'; break;
          case '"': text += '"'; break;
          case '\'': text += '\''; break;
          case 'x': {
            int v = 0, n = 0;
            // Takes at most two digits, unlike C, where \x runs on: "\x41B" is the letter A
            // followed by B.
            while (n < 2 && i < src.size() && std::isxdigit(static_cast<unsigned char>(src[i]))) {
              v = v * 16 + (std::isdigit(static_cast<unsigned char>(src[i])) ? src[i] - '0' : (src[i] | 0x20) - 'a' + 10);
              ++i;
              ++n;
            }
            // i is already past the x, so i - 2 is the backslash.
            if (n == 0) fail(i - 2, "\\x without hexadecimal digits");
            text += static_cast<char>(v);
            break;
          }
          default:
            // One to three octal digits, the first already taken: "\101" gives 1*64 + 0*8 + 1 =
            // 65, the letter A. "\0" gives a zero byte, which a text may hold but which ref()
            // refuses in a resource name.
            if (e >= '0' && e <= '7') {
              int v = e - '0', n = 1;
              while (n < 3 && i < src.size() && src[i] >= '0' && src[i] <= '7') {
                v = v * 8 + (src[i++] - '0');
                ++n;
              }
              // n digits and the backslash lie behind i, so i - n - 1 is the backslash. Three
              // digits can reach 511, which would not fit a byte: "\400" is 256 and fails here.
              if (v > 255) fail(i - n - 1, "octal escape above \\377");
              text += static_cast<char>(v);
            } else {
              fail(i - 2, std::string("unknown escape \\") + e);
            }
        }
      }
      // Checked after the escapes are decoded, so bytes written with \x must form whole sequences
      // too: "\xC3\xA9" passes and "\xE9" alone fails. The check is made per string token, so a
      // sequence cannot be split between two adjacent strings.
      if (!validUtf8(text)) fail(s, "string is not valid UTF-8");
      t.kind = Tok::String;
      t.text = std::move(text);
    } else if (std::string_view("{}()|+-~&").find(c) != std::string_view::npos) {
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
      ++i;
    } else {
      fail(i, std::string("unexpected character '") + c + "'");
    }
    out.push_back(std::move(t));
  }
  // Carries the position of the end of the source, so "found the end of the file" errors have a
  // place to point at.
  Token end;
  end.line = line;
  end.col = col(i);
  out.push_back(end);
  return out;
}

// ----- Built-in names: styles and standard ids ------------------------------------------------------------------

const std::map<std::string, int64_t>& builtinNames() {
  // Values are 64-bit and signed so that WS_POPUP stays a positive 0x80000000 and IDC_STATIC can
  // be -1. Some names share a value, as in Win32: WS_GROUP and WS_MINIMIZEBOX are both 0x00020000,
  // and the kind of window decides the meaning. Compiler::symbol looks here last, so a symbol
  // defined by a source hides an entry.
  static const std::map<std::string, int64_t> names = {
      // windows
      {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000u}, {"WS_CHILD", 0x40000000}, {"WS_MINIMIZE", 0x20000000},
      {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
      {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000},
      {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000},
      {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000},
      {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000},
      {"WS_MAXIMIZEBOX", 0x00010000}, {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000u},
      {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
      {"WS_EX_ACCEPTFILES", 0x10}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80},
      {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTEXTHELP", 0x400},
      {"WS_EX_RIGHT", 0x1000}, {"WS_EX_CONTROLPARENT", 0x10000}, {"WS_EX_STATICEDGE", 0x20000},
      {"WS_EX_APPWINDOW", 0x40000},
      // dialogs
      {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8},
      {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
      {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
      {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000},
      // edits
      {"ES_LEFT", 0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"ES_NUMBER", 0x2000},
      // buttons
      {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
      {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
      {"BS_TEXT", 0}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200},
      {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00},
      {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
      // statics
      {"SS_LEFT", 0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
      {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9}, {"SS_USERITEM", 0xA}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC},
      {"SS_OWNERDRAW", 0xD}, {"SS_BITMAP", 0xE}, {"SS_ENHMETAFILE", 0xF}, {"SS_ETCHEDHORZ", 0x10},
      {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12}, {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100},
      {"SS_CENTERIMAGE", 0x200}, {"SS_RIGHTJUST", 0x400}, {"SS_SUNKEN", 0x1000},
      // list boxes
      {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
      {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x00A00003},
      // combo boxes
      {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100},
      {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
      {"CBS_UPPERCASE", 0x2000}, {"CBS_LOWERCASE", 0x4000},
      // scroll bars, progress bars
      {"SBS_HORZ", 0}, {"SBS_VERT", 0x1}, {"SBS_TOPALIGN", 0x2}, {"SBS_LEFTALIGN", 0x2},
      {"SBS_BOTTOMALIGN", 0x4}, {"SBS_RIGHTALIGN", 0x4}, {"SBS_SIZEBOX", 0x8}, {"SBS_SIZEGRIP", 0x10},
      {"PBS_SMOOTH", 0x1}, {"PBS_VERTICAL", 0x4},
      // weights of dialog fonts
      {"FW_NORMAL", 400}, {"FW_BOLD", 700},
      // the standard dialog command ids
      {"IDC_STATIC", -1}, {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5},
      {"IDYES", 6}, {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9},
  };
  return names;
}

// The same bits as in builtinNames(), repeated as constants for the defaults that the compiler
// itself applies to dialogs and controls. The two places must agree.
constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_TABSTOP = 0x00010000, WS_GROUP = 0x00020000,
                   WS_BORDER = 0x00800000, WS_VSCROLL = 0x00200000, WS_POPUP = 0x80000000u,
                   WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000, DS_MODALFRAME = 0x80, DS_SETFONT = 0x40;

// Maps a control keyword to a window class and its default style. The style leaves out WS_CHILD
// and WS_VISIBLE, which Parser::control adds to the defaults of every kind.
struct ControlKind {
  const char* keyword;
  const char* className;
  uint32_t style;
  // When set, a control without a string is an error; for the other kinds the text is optional and
  // defaults to empty.
  bool needsText;  // icons and bitmaps name their picture
};

// The low bits are the class's own style, for example 0x3 for "icon" (SS_ICON) and 0x9 for
// "autoradio" (BS_AUTORADIOBUTTON). Adding a keyword here makes the parser accept it, but the list
// in the error message of Parser::control is written by hand and must be extended as well.
const ControlKind kControlKinds[] = {
    {"text", "Static", 0x0 | WS_GROUP, false},
    {"ctext", "Static", 0x1 | WS_GROUP, false},
    {"rtext", "Static", 0x2 | WS_GROUP, false},
    {"icon", "Static", 0x3, true},
    {"bitmap", "Static", 0xE, true},
    {"edit", "Edit", WS_BORDER | WS_TABSTOP, false},
    {"button", "Button", 0x0 | WS_TABSTOP, false},
    {"defbutton", "Button", 0x1 | WS_TABSTOP, false},
    {"checkbox", "Button", 0x2 | WS_TABSTOP, false},
    {"autocheckbox", "Button", 0x3 | WS_TABSTOP, false},
    {"radio", "Button", 0x4, false},
    {"autoradio", "Button", 0x9, false},
    {"tristate", "Button", 0x5 | WS_TABSTOP, false},
    {"autotristate", "Button", 0x6 | WS_TABSTOP, false},
    {"groupbox", "Button", 0x7, false},
    {"listbox", "ListBox", 0x1 | WS_BORDER | WS_VSCROLL | WS_TABSTOP, false},
    {"combobox", "ComboBox", 0x1 | WS_TABSTOP, false},
    {"scrollbar", "ScrollBar", 0x0, false},
};

// ----- Virtual keys -----------------------------------------------------------------

std::optional<uint16_t> keyCode(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Letter keys have the code of the upper-case letter, so "n" gives 0x4E. This test also settles
  // the single letter "f" before the function keys are tried.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<uint16_t>(name[0] - 'a' + 'A');
  // The length limit keeps std::stoi to two digits, so it cannot overflow. F12 gives 0x70 + 12 - 1
  // = 0x7B, while F0 and F25 are unknown keys.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), isDigit)) {
    int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return static_cast<uint16_t>(0x70 + n - 1);
    return std::nullopt;
  }
  // "numpad5" gives 0x65. The length must be exactly seven, so "numpad10" is not taken for
  // "numpad1".
  if (name.rfind("numpad", 0) == 0 && name.size() == 7 && std::isdigit(static_cast<unsigned char>(name[6])))
    return static_cast<uint16_t>(0x60 + name[6] - '0');
  static const std::map<std::string, uint16_t> keys = {
      {"back", 0x08}, {"backspace", 0x08}, {"tab", 0x09}, {"clear", 0x0C}, {"enter", 0x0D}, {"return", 0x0D},
      {"pause", 0x13}, {"escape", 0x1B}, {"esc", 0x1B}, {"space", 0x20}, {"pageup", 0x21}, {"prior", 0x21},
      {"pagedown", 0x22}, {"next", 0x22}, {"end", 0x23}, {"home", 0x24}, {"left", 0x25}, {"up", 0x26},
      {"right", 0x27}, {"down", 0x28}, {"insert", 0x2D}, {"ins", 0x2D}, {"delete", 0x2E}, {"del", 0x2E},
      {"multiply", 0x6A}, {"add", 0x6B}, {"separator", 0x6C}, {"subtract", 0x6D}, {"decimal", 0x6E},
      {"divide", 0x6F},
  };
  auto it = keys.find(name);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

// ----- Encoding -----------------------------------------------------------------------

struct Bytes {
  std::vector<unsigned char> b;
  void u8(uint32_t v) { b.push_back(static_cast<unsigned char>(v)); }
  // Keeps the low 16 bits. Negative values work through their two's complement: -5 arrives as
  // 0xFFFFFFFB and is written as FB FF.
  void u16(uint32_t v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Writes a 16-bit byte count and then the bytes, without a terminator. The count is in bytes and
  // not characters; Parser::oneString keeps strings within 65535 so that it fits.
  void str(const std::string& s) {
    u16(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  // Without a length, for data whose size is known from the resource itself.
  void raw(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
};

// ----- The compile ----------------------------------------------------------------------

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Keeps the slash, so a file name can be appended directly: "a/b.zrc" gives "a/" and "b.zrc" gives
// an empty string.
std::string folderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The parsed form of a menu entry. A tree is built first because a level's item count is written
// ahead of its items and is not known until the level's closing brace.
struct MenuNode {
  uint16_t flags;
  uint32_t id;
  std::string text;
  std::vector<MenuNode> items;
};

// Writes a level as its count followed by the items; a popup's own level comes directly after the
// popup's text. A popup without items still writes a count of 0, because a reader can tell from
// the flag alone that a level follows.
void encodeMenu(Bytes& out, const std::vector<MenuNode>& items) {
  out.u16(static_cast<uint32_t>(items.size()));
  for (const auto& m : items) {
    out.u16(m.flags);
    out.u32(m.id);
    out.str(m.text);
    // The popup flag decides and not whether items is empty, so that flag and data stay in step.
    if (m.flags & fmt::kMenuPopup) encodeMenu(out, m.items);
  }
}

class Compiler {
 public:
  // Keeps a reference, so the options must outlive the compiler.
  explicit Compiler(const Options& o) : options_(o) {}

  // Compiles the sources in the order given, with symbols and resources shared between them: a
  // later source sees the symbols of an earlier one, and a resource defined in both is a
  // duplicate. Meant for one call per object, since it moves the resources and the result out.
  Result run(const std::vector<std::string>& sources) {
    for (const auto& s : sources) {
      std::string bytes;
      // Recorded before reading, so a source that cannot be read is still listed among the inputs.
      result_.inputs.push_back(s);
      if (!options_.reader(s, &bytes)) {
        // Line and column 0 mean that the error concerns the file as a whole.
        error(s, 0, 0, "cannot read the file");
        continue;
      }
      parseSource(s, bytes, 0);
    }
    // An image is written only if no source had an error. Resources collected before an error are
    // dropped, so a partial image is not produced.
    if (result_.ok()) {
      std::vector<Resource> all;
      // The map hands the resources over in the order of their keys, so this order does not depend
      // on where in the sources they were defined.
      for (auto& [k, r] : resources_) all.push_back(std::move(r.res));
      result_.image = writeImage(std::move(all));
    }
    return std::move(result_);
  }

 private:
  // A resource together with the "file:line" of its definition, which add() quotes when a
  // duplicate turns up.
  struct Placed {
    Resource res;
    std::string where;
  };

  // Collects an error without stopping. Any entry in this list makes run() leave the image out.
  void error(const std::string& file, int line, int col, const std::string& msg) {
    result_.errors.push_back({file, line, col, msg});
  }

  // ----- one file -----

  void parseSource(const std::string& file, const std::string& bytes, int depth) {
    // A source is at depth 0, so 16 levels of includes are allowed. This also ends include cycles
    // that includeStatement misses because the same file is reached under differently spelled
    // paths.
    if (depth > 16) {
      error(file, 0, 0, "includes nest too deeply");
      return;
    }
    Parser p{this, file, {}, 0};
    try {
      // Inside the try, because tokenize throws the same SyntaxError as the parser.
      p.toks = tokenize(bytes);
      p.parseFile(depth);
    } catch (const SyntaxError& e) {
      // The exception stops here and does not reach an including file. That file continues after
      // its include statement, and the error list still prevents an image.
      error(file, e.line, e.col, e.message);
    }
  }

  // Finds an include next to the including file, then in the include dirs.
  std::optional<std::string> findFile(const std::string& from, const std::string& name, std::string* bytes) {
    std::vector<std::string> candidates;
    // An absolute name is tried as it stands, without the search through the include directories.
    if (!name.empty() && name[0] == '/') {
      candidates.push_back(name);
    } else {
      candidates.push_back(folderOf(from) + name);
      for (const auto& d : options_.includeDirs) candidates.push_back(d.empty() || d.back() == '/' ? d + name : d + "/" + name);
    }
    for (const auto& c : candidates)
      if (options_.reader(c, bytes)) {
        // A file that is included several times is listed once as an input.
        if (std::find(result_.inputs.begin(), result_.inputs.end(), c) == result_.inputs.end())
          result_.inputs.push_back(c);
        return c;
      }
    return std::nullopt;
  }

  // ----- symbols -----

  std::optional<int64_t> symbol(const std::string& name) const {
    auto it = symbols_.find(name);
    if (it != symbols_.end()) return it->second;
    auto st = builtinNames().find(name);
    if (st != builtinNames().end()) return st->second;
    return std::nullopt;
  }

  struct Parser;
  friend struct Parser;

  // The numeric values that a C or C++ header defines: "#define NAME value"
  // and "constexpr TYPE NAME = value;". Lines that are not numbers are skipped.
  void scanHeader(const std::string& bytes) {
    static const std::regex define(R"(^\s*#\s*define\s+([A-Za-z_]\w*)\s+(.+?)\s*(//.*)?$)");
    static const std::regex constant(R"(^\s*(?:(?:inline|static)\s+)*constexpr\s+[\w:<>\s]+?\s+([A-Za-z_]\w*)\s*=\s*([^;]+);)");
    size_t start = 0;
    // "<=" and not "<", so that a last line without a newline goes through the same path; end + 1
    // then passes the size and ends the loop.
    while (start <= bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::smatch m;
      // The regex engine recurses per character: long lines are not ours anyway.
      bool candidate = line.size() < 512 && (line.find("define") != std::string::npos ||
                                             line.find("constexpr") != std::string::npos);
      if (candidate && (std::regex_search(line, m, define) || std::regex_search(line, m, constant))) {
        try {
          // Group 2 is the value in both patterns, and group 1 the name. The value is read by the
          // language's own tokenizer and parser, so a header constant may refer to symbols that
          // were defined before it.
          std::string valueText = m[2].str();
          Parser p{this, "", tokenize(valueText), 0};
          int64_t v = p.expr();
          // Requires the whole value to be used up, so "5 x" is not taken as 5. An existing symbol
          // keeps its value without an error, unlike in defineStatement. Preprocessor conditions
          // are not evaluated: of two alternative definitions, the first that reads as a number
          // counts.
          if (p.peek().kind == Tok::End && !symbols_.count(m[1].str())) symbols_[m[1].str()] = v;
        } catch (const SyntaxError&) {
          // not a number: not ours
        }
      }
      start = end + 1;
    }
  }

  // ----- resources -----

  void add(const std::string& kind, Key type, Key name, std::vector<unsigned char> data, const std::string& where,
           const std::string& file, int line, int col) {
    // Must be built before type and name are moved from below.
    std::string key = type.text() + "/" + name.text();
    auto it = resources_.find(key);
    if (it != resources_.end()) {
      error(file, line, col, "duplicate " + kind + " " + name.text() + " (first defined at " + it->second.where + ")");
      return;
    }
    resources_[key] = Placed{Resource{std::move(type), std::move(name), std::move(data)}, where};
  }

  // A recursive-descent parser over the tokens of one file. Its methods read from pos and leave it
  // behind what they used. Results go to the shared Compiler: symbols through symbols_ and
  // resources through add(). Errors of syntax leave by fail(), errors of meaning go through
  // report().
  struct Parser {
    Compiler* c;
    std::string file;
    // Must hold at least the End token before any method runs, since peek() subtracts 1 from the
    // size.
    std::vector<Token> toks;
    size_t pos;

    // Stops at the End token however far it looks. The reference stays valid while parsing,
    // because the tokens do not change once the parser runs.
    const Token& peek(size_t ahead = 0) const { return toks[std::min(pos + ahead, toks.size() - 1)]; }
    Token take() {
      Token t = peek();
      // The End token is not passed, so taking it again gives it again. Loops that read up to a
      // closing brace must therefore test for End themselves, or they would not finish.
      if (pos < toks.size() - 1) ++pos;
      return t;
    }
    [[noreturn]] void fail(const Token& t, const std::string& msg) const { throw SyntaxError{t.line, t.col, msg}; }
    static std::string describe(const Token& t) {
      switch (t.kind) {
        case Tok::End: return "the end of the file";
        case Tok::String: return "a string";
        case Tok::Number: return "'" + t.text + "'";
        default: return "'" + t.text + "'";
      }
    }
    bool isPunct(const char* p) const { return peek().kind == Tok::Punct && peek().text == p; }
    bool isWord(const char* w) const { return peek().kind == Tok::Ident && peek().text == w; }
    void expectPunct(const char* p) {
      if (!isPunct(p)) fail(peek(), std::string("expected '") + p + "', found " + describe(peek()));
      take();
    }
    // The "file:line" text that add() keeps for messages about duplicates.
    std::string where(const Token& t) const { return file + ":" + std::to_string(t.line); }

    // ----- values -----

    bool startsValue() const {
      const Token& t = peek();
      return t.kind == Tok::Number || (t.kind == Tok::Ident && t.text != "not") ||
             (t.kind == Tok::Punct && (t.text == "(" || t.text == "-" || t.text == "~"));
    }

    // Reads a single term: a number, a symbol, a signed or complemented term, or a parenthesised
    // expression.
    int64_t primary() {
      Token t = take();
      if (t.kind == Tok::Number) return t.value;
      // The sign binds to the next term alone, so -1 + 2 is 1.
      if (t.kind == Tok::Punct && t.text == "-") return -primary();
      // Works in 32 bits, so ~0 is 0xFFFFFFFF and not -1. It can then mask styles and still pass
      // bits32().
      if (t.kind == Tok::Punct && t.text == "~") return static_cast<int64_t>(~static_cast<uint32_t>(primary()));
      if (t.kind == Tok::Punct && t.text == "(") {
        int64_t v = expr();
        expectPunct(")");
        return v;
      }
      if (t.kind == Tok::Ident) {
        if (auto v = c->symbol(t.text)) return *v;
        fail(t, "unknown symbol '" + t.text + "'");
      }
      fail(t, "expected a number or a symbol, found " + describe(t));
    }

    // Operators apply from left to right; parentheses group.
    int64_t expr() {
      int64_t v = primary();
      while (peek().kind == Tok::Punct && (peek().text == "|" || peek().text == "+" || peek().text == "-" ||
                                           peek().text == "&")) {
        std::string op = take().text;
        int64_t r = primary();
        // Goes through unsigned so that the bits of negative values combine as two's complement.
        if (op == "|") v = static_cast<int64_t>(static_cast<uint64_t>(v) | static_cast<uint64_t>(r));
        else if (op == "&") v = static_cast<int64_t>(static_cast<uint64_t>(v) & static_cast<uint64_t>(r));
        else if (op == "+") v += r;
        else v -= r;
      }
      return v;
    }

    // Reads one term, not an expression. Numbers stand side by side without separators, so "10 -5"
    // must be two values; expr() would make 5 of it. A computed value needs parentheses: (A + 1).
    int64_t ranged(int64_t lo, int64_t hi, const char* what) {
      const Token& t = peek();
      int64_t v = primary();
      if (v < lo || v > hi)
        fail(t, std::string(what) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", not " +
                    std::to_string(v));
      return v;
    }

    // Accepts both signed and unsigned 32-bit notation, so -1 and 0xFFFFFFFF give the same bits.
    // Anything outside would lose bits in the cast and is refused.
    uint32_t bits32(int64_t v, const Token& at) {
      if (v < INT32_MIN || v > UINT32_MAX) fail(at, "value does not fit in 32 bits");
      return static_cast<uint32_t>(v);
    }

    // A style: defaults, ORed with the terms, less the "not" terms.
    uint32_t style(uint32_t defaults) {
      uint32_t on = 0, off = 0;
      for (;;) {
        bool negate = false;
        if (isWord("not")) {
          take();
          negate = true;
        }
        const Token& t = peek();
        uint32_t v = bits32(primary(), t);
        (negate ? off : on) |= v;
        if (!isPunct("|")) break;
        take();
      }
      // The "not" terms are removed last, so they win over a default or a positive term, in
      // whatever order they were written.
      return (defaults | on) & ~off;
    }

    // A text; adjacent strings join, so long texts can span lines.
    std::string string(const char* what) { return oneString(what, true); }
    // A name or a file: one string only (a list of files follows an icon).
    std::string oneString(const char* what, bool join = false) {
      if (peek().kind != Tok::String) fail(peek(), std::string("expected ") + what + ", found " + describe(peek()));
      std::string s = take().text;
      while (join && peek().kind == Tok::String) s += take().text;
      // Checked after joining, because the length must fit the 16-bit count of Bytes::str.
      if (s.size() > 65535) fail(peek(), "string longer than 65535 bytes");
      return s;
    }

    // A resource name: a quoted name ("#12" is the id 12) or an id 1..65535.
    Key ref(const char* what, bool allowZero = false) {
      const Token& t = peek();
      if (t.kind == Tok::String) {
        std::string s = take().text;
        // At most five digits after the '#', so std::stoul cannot overflow. "#70000" has five
        // digits but exceeds the id limit; like "#0" it falls through to the bad id error below.
        if (s.size() > 1 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), isDigit) && s.size() <= 6) {
          uint32_t v = static_cast<uint32_t>(std::stoul(s.substr(1)));
          if (v <= fmt::kMaxId && (v > 0 || allowZero)) return Key{false, v, {}};
        }
        if (s.empty()) fail(t, std::string("empty ") + what + " name");
        if (s[0] == '#') fail(t, std::string("bad ") + what + " id '" + s + "'");
        if (s.find('\0') != std::string::npos) fail(t, std::string(what) + " name holds a zero byte");
        return Key{true, 0, upper(s)};
      }
      return Key{false, static_cast<uint32_t>(ranged(allowZero ? 0 : 1, fmt::kMaxId, what)), {}};
    }

    // ----- statements -----

    void parseFile(int depth) {
      while (peek().kind != Tok::End) statement(depth);
    }

    // Dispatches on the first word. The token is copied and taken first, so the handlers start
    // behind their keyword and use the copy to say where the resource was defined.
    void statement(int depth) {
      const Token t = peek();
      if (t.kind != Tok::Ident) fail(t, "expected a statement, found " + describe(t));
      const std::string& w = t.text;
      take();
      if (w == "define") return defineStatement();
      if (w == "include") return includeStatement(t, depth);
      if (w == "strings") return stringsStatement();
      if (w == "dialog") return dialogStatement(t);
      if (w == "menu") return menuStatement(t);
      if (w == "accelerators") return acceleratorsStatement(t);
      if (w == "toolbar") return toolbarStatement(t);
      if (w == "bitmap") return bitmapStatement(t);
      if (w == "icon") return iconStatement(t);
      if (w == "data") return dataStatement(t);
      fail(t, "unknown statement '" + w +
                  "' (expected define, include, strings, dialog, menu, accelerators, toolbar, bitmap, icon or data)");
    }

    void defineStatement() {
      // Any word is accepted as a name, including a statement keyword, since the word's position
      // alone makes it a symbol.
      Token name = take();
      if (name.kind != Tok::Ident) fail(name, "expected a symbol name after define");
      int64_t v = expr();
      auto old = c->symbols_.find(name.text);
      // Repeating a definition with the same value is allowed, so a shared file of symbols can be
      // included from several sources. A different value is an error, also when the first one came
      // from a header.
      if (old != c->symbols_.end() && old->second != v)
        fail(name, "symbol '" + name.text + "' is already defined as " + std::to_string(old->second));
      c->symbols_[name.text] = v;
    }

    void includeStatement(const Token& at, int depth) {
      Token nameTok = peek();
      std::string name = oneString("a file name");
      std::string bytes;
      auto found = c->findFile(file, name, &bytes);
      if (!found) fail(nameTok, "cannot find the included file \"" + name + "\"");
      // The extension decides, without regard to case: .zrc files are parsed as this language, any
      // other file is scanned for numeric constants.
      std::string ext = upper(std::filesystem::path(*found).extension().string());
      if (ext == ".ZRC") {
        // The stack holds the files that led here but not the current one, so a file that includes
        // itself directly needs the second test. Paths are compared as text.
        if (std::count(c->includeStack_.begin(), c->includeStack_.end(), *found) || *found == file)
          fail(at, "\"" + name + "\" includes itself");
        c->includeStack_.push_back(file);
        c->parseSource(*found, bytes, depth + 1);
        // Reached even if the included file has an error, since parseSource catches it; push and
        // pop stay paired.
        c->includeStack_.pop_back();
      } else {
        c->scanHeader(bytes);
      }
    }

    // Stores each string as a resource of its own, with its id as the name, and not in blocks. The
    // same id in two blocks or files is therefore a duplicate.
    void stringsStatement() {
      expectPunct("{");
      while (!isPunct("}")) {
        if (peek().kind == Tok::End) fail(peek(), "unterminated strings block");
        Token at = peek();
        // Id 0 is allowed here, unlike for the resource names read by ref().
        uint32_t id = static_cast<uint32_t>(ranged(0, fmt::kMaxId, "a string id"));
        std::string text = string("the string's text");
        Bytes b;
        b.raw(text);
        c->add("string", Key{false, fmt::kTypeString, {}}, Key{false, id, {}}, std::move(b.b), where(at), file,
               at.line, at.col);
      }
      take();
    }

    // Four signed 16-bit numbers, read as single terms so that negative ones can follow without a
    // comma.
    void rect(Bytes& b) {
      for (int i = 0; i < 4; ++i) b.u16(static_cast<uint32_t>(ranged(-32768, 32767, "a position or size")));
    }

    // Properties and controls may come in any order. Controls are therefore encoded into a buffer
    // of their own while being counted, and the data is put together at the closing brace: styles,
    // geometry, font, texts, count, controls. That order and the field widths are the binary
    // format; whatever reads the resource must match.
    void dialogStatement(const Token& at) {
      Key name = ref("dialog");
      Bytes geometry;
      rect(geometry);
      expectPunct("{");
      // Optional, so that a written "style 0" differs from no style at all, which gets the
      // defaults below.
      std::optional<uint32_t> style;
      uint32_t exStyle = 0;
      std::string caption, menu, className, face;
      uint16_t pointSize = 0, weight = 0;
      uint8_t italic = 0, charset = 0;
      Bytes controls;
      uint32_t count = 0;
      while (!isPunct("}")) {
        Token t = peek();
        if (t.kind == Tok::End) fail(t, "unterminated dialog");
        if (t.kind != Tok::Ident) fail(t, "expected a dialog property or a control, found " + describe(t));
        take();
        const std::string& w = t.text;
        if (w == "caption") {
          caption = string("the caption");
        } else if (w == "style") {
          // "this->" is needed because the local variable hides the method. The defaults are 0, so
          // a written style replaces the dialog defaults, whereas a control's style adds to its
          // own.
          style = this->style(0);
        } else if (w == "exstyle") {
          Token v = peek();
          exStyle = bits32(expr(), v);
        } else if (w == "font") {
          pointSize = static_cast<uint16_t>(ranged(1, 200, "a point size"));
          face = oneString("the font's face name");
          // Naming a font sets normal weight; without a font, size and weight stay 0.
          weight = 400;
          for (;;) {
            if (isWord("weight")) {
              take();
              weight = static_cast<uint16_t>(ranged(0, 1000, "a font weight"));
            } else if (isWord("italic")) {
              take();
              italic = 1;
            } else if (isWord("charset")) {
              take();
              charset = static_cast<uint8_t>(ranged(0, 255, "a character set"));
            } else {
              break;
            }
          }
        } else if (w == "menu") {
          Key m = ref("menu");
          // The menu is stored as text, and an id becomes "#" and its digits: 101 gives "#101".
          // Names cannot start with '#', since ref() refuses them, so the two forms stay distinct.
          // Whether such a menu exists is not checked here.
          menu = m.named ? m.name : "#" + std::to_string(m.id);
        } else if (w == "class") {
          className = oneString("a window class name");
        } else {
          // Any word that is not a property is taken as a control kind, so control() also reports
          // misspelled properties.
          control(t, controls);
          if (++count > 65535) fail(t, "more than 65535 controls");
        }
      }
      take();
      if (!style) style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
      // A font implies this flag, even when the dialog's own style left it out.
      if (pointSize) *style |= DS_SETFONT;
      Bytes b;
      b.u32(*style);
      b.u32(exStyle);
      b.b.insert(b.b.end(), geometry.b.begin(), geometry.b.end());
      b.u16(pointSize);
      b.u16(weight);
      b.u8(italic);
      b.u8(charset);
      b.str(face);
      b.str(caption);
      b.str(menu);
      b.str(className);
      b.u16(count);
      b.b.insert(b.b.end(), controls.b.begin(), controls.b.end());
      c->add("dialog", Key{false, fmt::kTypeDialog, {}}, name, std::move(b.b), where(at), file, at.line, at.col);
    }

    // Reads a control after its keyword: id, optional text, four geometry numbers, then style and
    // exstyle in any order. The record is appended to the caller's buffer and holds the class
    // name, so the keyword itself is not stored.
    void control(const Token& kw, Bytes& out) {
      std::string className;
      uint32_t defaults = WS_CHILD | WS_VISIBLE;
      bool needsText = false;
      // The general form names its window class and starts from WS_CHILD | WS_VISIBLE alone,
      // without a kind's extra style.
      if (kw.text == "control") {
        className = oneString("the control's window class");
      } else {
        const ControlKind* kind = nullptr;
        for (const auto& k : kControlKinds)
          if (kw.text == k.keyword) kind = &k;
        if (!kind)
          fail(kw, "unknown control kind '" + kw.text +
                       "' (expected text, ctext, rtext, icon, bitmap, edit, button, defbutton, checkbox, autocheckbox, "
                       "radio, autoradio, tristate, autotristate, groupbox, listbox, combobox, scrollbar or control)");
        className = kind->className;
        defaults |= kind->style;
        needsText = kind->needsText;
      }
      // Negative ids are allowed for IDC_STATIC. It is written in 32 bits, so -1 becomes
      // 0xFFFFFFFF and stays distinct from 65535.
      int32_t id = static_cast<int32_t>(ranged(-32768, 65535, "a control id"));
      std::string text;
      if (peek().kind == Tok::String) {
        text = string("the control's text");
      } else if (needsText) {
        fail(peek(), "a picture control needs the picture's name (\"#123\" or \"Name\")");
      }
      Bytes geometry;
      rect(geometry);
      uint32_t style = defaults, exStyle = 0;
      for (;;) {
        if (isWord("style")) {
          take();
          // Starts again from the defaults, so a second "style" replaces the first and does not
          // add to it.
          style = this->style(defaults);
        } else if (isWord("exstyle")) {
          take();
          Token v = peek();
          exStyle = bits32(expr(), v);
        } else {
          break;
        }
      }
      out.u32(style);
      out.u32(exStyle);
      out.b.insert(out.b.end(), geometry.b.begin(), geometry.b.end());
      out.u32(static_cast<uint32_t>(id));
      out.str(className);
      out.str(text);
    }

    // Collects flag words in any order until another word or token comes. Repeating a word changes
    // nothing.
    uint16_t menuFlags() {
      uint16_t f = 0;
      for (;;) {
        if (isWord("checked")) f |= fmt::kMenuChecked;
        else if (isWord("grayed")) f |= fmt::kMenuGrayed;
        else if (isWord("disabled")) f |= fmt::kMenuDisabled;
        else if (isWord("help")) f |= fmt::kMenuHelp;
        else if (isWord("break")) f |= fmt::kMenuBreak;
        else if (isWord("barbreak")) f |= fmt::kMenuBarBreak;
        else return f;
        take();
      }
    }

    // Parses one level between braces and calls itself for popups, then returns the tree for
    // encodeMenu. The depth limit bounds this recursion; the top level is 0.
    std::vector<MenuNode> menuItems(int depth) {
      if (depth > 8) fail(peek(), "popups nest too deeply");
      expectPunct("{");
      std::vector<MenuNode> items;
      while (!isPunct("}")) {
        Token t = take();
        if (t.kind == Tok::Ident && t.text == "item") {
          MenuNode n{0, 0, string("the item's text"), {}};
          n.id = static_cast<uint32_t>(ranged(0, fmt::kMaxId, "a command id"));
          n.flags = menuFlags();
          items.push_back(std::move(n));
        } else if (t.kind == Tok::Ident && t.text == "separator") {
          items.push_back(MenuNode{fmt::kMenuSeparator, 0, {}, {}});
        } else if (t.kind == Tok::Ident && t.text == "popup") {
          MenuNode n{fmt::kMenuPopup, 0, string("the popup's text"), {}};
          n.flags |= menuFlags();
          n.items = menuItems(depth + 1);
          items.push_back(std::move(n));
        } else if (t.kind == Tok::End) {
          fail(t, "unterminated menu");
        } else {
          fail(t, "expected item, separator or popup, found " + describe(t));
        }
        // The count is written in 16 bits by encodeMenu.
        if (items.size() > 65535) fail(t, "more than 65535 items");
      }
      take();
      return items;
    }

    void menuStatement(const Token& at) {
      Key name = ref("menu");
      Bytes b;
      encodeMenu(b, menuItems(0));
      c->add("menu", Key{false, fmt::kTypeMenu, {}}, name, std::move(b.b), where(at), file, at.line, at.col);
    }

    void acceleratorsStatement(const Token& at) {
      Key name = ref("accelerator table");
      expectPunct("{");
      Bytes entries;
      uint32_t count = 0;
      while (!isPunct("}")) {
        if (peek().kind == Tok::End) fail(peek(), "unterminated accelerators block");
        // The flags start with the virtual-key bit, as the keys below are given as virtual-key
        // codes and not as characters.
        uint16_t flags = fmt::kAccelVirtKey, key = 0;
        // Goes round once per modifier and leaves at the key. For Ctrl+Shift+N it sets two flags
        // and ends with key 0x4E.
        for (;;) {
          Token t = peek();
          // A raw key code must stand in parentheses, which keeps it apart from a digit key: 8 is
          // the key "8", (8) is Backspace. The parenthesis is not taken here, because ranged()
          // reads it as part of the term.
          if (t.kind == Tok::Punct && t.text == "(") {
            key = static_cast<uint16_t>(ranged(1, 255, "a virtual-key code"));
          } else if (t.kind == Tok::Number && t.text.size() == 1) {
            take();
            // Digit keys have the code of their character: 7 gives 0x30 + 7 = 0x37. Longer
            // spellings such as 10 or 0x7 do not get here and are refused.
            key = static_cast<uint16_t>('0' + t.value);
          } else if (t.kind == Tok::Ident) {
            take();
            std::string low = t.text;
            for (char& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // A "+" after a word is what makes it a modifier, so an unknown word in that place is
            // reported as such and not as an unknown key.
            if (isPunct("+")) {
              if (low == "ctrl" || low == "control") flags |= fmt::kAccelControl;
              else if (low == "shift") flags |= fmt::kAccelShift;
              else if (low == "alt") flags |= fmt::kAccelAlt;
              else fail(t, "unknown modifier '" + t.text + "' (expected Ctrl, Shift or Alt)");
              take();
              continue;
            }
            auto code = keyCode(t.text);
            if (!code) fail(t, "unknown key '" + t.text + "'");
            key = *code;
          } else {
            fail(t, "expected a key such as Ctrl+N or F1, found " + describe(t));
          }
          break;
        }
        uint16_t command = static_cast<uint16_t>(ranged(1, fmt::kMaxId, "a command id"));
        entries.u16(flags);
        entries.u16(key);
        entries.u16(command);
        ++count;
      }
      take();
      Bytes b;
      b.u16(count);
      b.b.insert(b.b.end(), entries.b.begin(), entries.b.end());
      c->add("accelerator table", Key{false, fmt::kTypeAccelerator, {}}, name, std::move(b.b), where(at), file,
             at.line, at.col);
    }

    // An error of meaning: reported, and the file goes on.
    void report(const Token& at, const std::string& msg) { c->error(file, at.line, at.col, msg); }

    // Reads a picture into a DIB; a missing or unreadable picture is
    // reported at the name's place.
    std::optional<std::vector<unsigned char>> picture(const Token& at, const std::string& name, bool icon) {
      std::string bytes;
      if (!c->findFile(file, name, &bytes)) {
        report(at, "cannot read the picture \"" + name + "\"");
        return std::nullopt;
      }
      std::vector<unsigned char> dib;
      std::string why;
      if (!pictureToDib(bytes, icon, &dib, &why)) {
        report(at, "\"" + name + "\": " + why);
        return std::nullopt;
      }
      return dib;
    }

    // Stores two resources under the same name: the button list and its bitmap. A separate bitmap
    // statement with that name is therefore a duplicate.
    void toolbarStatement(const Token& at) {
      Key name = ref("tool bar");
      uint16_t w = static_cast<uint16_t>(ranged(1, 256, "a button width"));
      uint16_t h = static_cast<uint16_t>(ranged(1, 256, "a button height"));
      Token picTok = peek();
      std::string pic = oneString("the tool bar's bitmap file");
      expectPunct("{");
      std::vector<uint16_t> items;
      while (!isPunct("}")) {
        Token t = take();
        if (t.kind == Tok::Ident && t.text == "button") {
          items.push_back(static_cast<uint16_t>(ranged(1, fmt::kMaxId, "a command id")));
        } else if (t.kind == Tok::Ident && t.text == "separator") {
          // 0 stands for a separator. Buttons cannot be mistaken for one, as their ids start at 1.
          items.push_back(0);
        } else if (t.kind == Tok::End) {
          fail(t, "unterminated tool bar");
        } else {
          fail(t, "expected button or separator, found " + describe(t));
        }
      }
      take();
      // Read after the whole block is parsed, so a bad picture is reported and the parser already
      // stands behind the statement.
      auto picked = picture(picTok, pic, false);
      if (!picked) return;
      std::vector<unsigned char>& dib = *picked;
      // Separators take no room in the picture: three buttons of 16x15 and one separator need 48
      // by 15 pixels.
      size_t buttons = static_cast<size_t>(std::count_if(items.begin(), items.end(), [](uint16_t i) { return i != 0; }));
      // In a DIB header the width is at offset 4 and the height at offset 8, both 32 bits. A
      // negative height marks rows stored from the top down, so its size is what counts.
      int32_t bw = static_cast<int32_t>(fmt::get32(dib.data() + 4)), bh = static_cast<int32_t>(fmt::get32(dib.data() + 8));
      if (bh < 0) bh = -bh;
      if (static_cast<size_t>(bw) < buttons * w || bh < h) {
        report(picTok, "\"" + pic + "\" is " + std::to_string(bw) + "x" + std::to_string(bh) + " pixels, too small for " +
                           std::to_string(buttons) + " buttons of " + std::to_string(w) + "x" + std::to_string(h));
        return;
      }
      Bytes b;
      b.u16(1);
      b.u16(w);
      b.u16(h);
      b.u16(static_cast<uint32_t>(items.size()));
      for (uint16_t i : items) b.u16(i);
      c->add("tool bar", Key{false, fmt::kTypeToolBar, {}}, name, std::move(b.b), where(at), file, at.line, at.col);
      c->add("bitmap", Key{false, fmt::kTypeBitmap, {}}, name, std::move(dib), where(at), file, at.line, at.col);
    }

    void bitmapStatement(const Token& at) {
      Key name = ref("bitmap");
      Token picTok = peek();
      std::string pic = oneString("the bitmap's file");
      // A missing or unreadable picture was already reported by picture(), so there is nothing
      // more to do here.
      if (auto dib = picture(picTok, pic, false))
        c->add("bitmap", Key{false, fmt::kTypeBitmap, {}}, name, std::move(*dib), where(at), file, at.line, at.col);
    }

    // Builds one icon resource from one or more picture files, for example one per size. All of
    // the files are tried even after one fails, so their errors show up in one run; the icon is
    // added only if none failed.
    void iconStatement(const Token& at) {
      Key name = ref("icon");
      Bytes b;
      std::vector<std::vector<unsigned char>> images;
      bool ok = true;
      do {
        Token picTok = peek();
        std::string pic = oneString("the icon's picture file");
        auto dib = picture(picTok, pic, true);
        if (!dib) {
          ok = false;
          // In a do-while loop this goes on to the condition below, so the next file name is still
          // read.
          continue;
        }
        uint32_t w = fmt::get32(dib->data() + 4), h = fmt::get32(dib->data() + 8);
        if (w > 256 || h > 256) {
          report(picTok, "\"" + pic + "\" is larger than 256 pixels, too large for an icon");
          ok = false;
        }
        images.push_back(std::move(*dib));
      } while (peek().kind == Tok::String);
      if (!ok) return;
      // The image count goes first, then per image its width, height, byte size and DIB. The size
      // lets a reader step from one image to the next.
      b.u16(static_cast<uint32_t>(images.size()));
      for (const auto& img : images) {
        b.u16(fmt::get32(img.data() + 4));
        b.u16(fmt::get32(img.data() + 8));
        b.u32(static_cast<uint32_t>(img.size()));
        b.b.insert(b.b.end(), img.begin(), img.end());
      }
      c->add("icon", Key{false, fmt::kTypeGroupIcon, {}}, name, std::move(b.b), where(at), file, at.line, at.col);
    }

    // Appends the items without padding, alignment or lengths between them. A width keyword covers
    // the values after it: "int16 1 2 int8 3" gives 01 00 02 00 03.
    void dataItems(Bytes& b) {
      expectPunct("{");
      while (!isPunct("}")) {
        Token t = peek();
        if (t.kind == Tok::End) fail(t, "unterminated data block");
        if (t.kind == Tok::String) {
          // Strings go in as their bytes alone; a terminating zero has to be written as "\0".
          b.raw(take().text);
          continue;
        }
        if (t.kind != Tok::Ident) fail(t, "expected int8, int16, int32, hex or a string, found " + describe(t));
        take();
        if (t.text == "hex") {
          Token s = peek();
          std::string digits = string("hexadecimal digits");
          std::string clean;
          // Blanks inside the digits are dropped, so "0A FF" is two bytes. Adjacent strings were
          // joined before, so a pair may even be split between two of them.
          for (char ch : digits)
            if (!std::isspace(static_cast<unsigned char>(ch))) clean += ch;
          if (clean.size() % 2 || !std::all_of(clean.begin(), clean.end(), isHexDigit))
            fail(s, "hex needs pairs of hexadecimal digits");
          for (size_t i = 0; i < clean.size(); i += 2) b.u8(static_cast<uint32_t>(std::stoul(clean.substr(i, 2), nullptr, 16)));
          continue;
        }
        int width = t.text == "int8" ? 1 : t.text == "int16" ? 2 : t.text == "int32" ? 4 : 0;
        if (!width) fail(t, "expected int8, int16, int32, hex or a string, found '" + t.text + "'");
        if (!startsValue()) fail(peek(), "expected a value after " + t.text);
        // The keywords look like symbols to startsValue(), so they are excluded here to let the
        // next group begin.
        while (startsValue() && !isWord("int8") && !isWord("int16") && !isWord("int32") && !isWord("hex")) {
          // The ranges cover signed and unsigned notation, so -1 and 255 both give the byte FF.
          if (width == 1) b.u8(static_cast<uint32_t>(ranged(-128, 255, "an int8 value")));
          else if (width == 2) b.u16(static_cast<uint32_t>(ranged(-32768, 65535, "an int16 value")));
          else b.u32(static_cast<uint32_t>(ranged(INT32_MIN, UINT32_MAX, "an int32 value")));
        }
      }
      take();
    }

    void dataStatement(const Token& at) {
      Key type;
      if (isWord("rcdata")) {
        take();
        type = Key{false, fmt::kTypeRcData, {}};
      } else {
        type = ref("resource type");
      }
      Key name = ref("resource");
      Bytes b;
      // A string here is a file whose bytes are taken unchanged; otherwise a block in braces must
      // follow. The type and name are read by ref(), which takes one string each, so three strings
      // in a row stay apart.
      if (peek().kind == Tok::String) {
        Token fileTok = peek();
        std::string fname = oneString("the data file");
        std::string bytes;
        if (!c->findFile(file, fname, &bytes)) {
          report(fileTok, "cannot read the data file \"" + fname + "\"");
          return;
        }
        b.raw(bytes);
      } else {
        dataItems(b);
      }
      c->add("resource", type, name, std::move(b.b), where(at), file, at.line, at.col);
    }
  };

  const Options& options_;
  Result result_;
  // Filled by define statements and scanned headers, and shared by the whole run.
  std::map<std::string, int64_t> symbols_;
  // Keyed by the type and name texts, which is how add() finds duplicates.
  std::map<std::string, Placed> resources_;
  // The files whose include statements are being carried out, outermost first.
  std::vector<std::string> includeStack_;
};

}  // namespace

Result compile(const std::vector<std::string>& sources, const Options& options) {
  Compiler c(options);
  return c.run(sources);
}

}  // namespace platform::rescomp
