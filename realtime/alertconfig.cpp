// The action base: its file block, ids from names and the text macros.
#include "realtime/alertconfig.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "realtime/alertmanager.h"
#include "rt/cache/fractrep.h"
#include "rt/rtsecurity.h"
#include "shell/msgbox.h"

// Gives alert actions their stored base block, their id and the text expansion that the message
// kinds build on. ExpandText walks a template, asks the virtual GetMacroIndex which macro a
// "$(...)" is, and hands the index to AppendMacroValue, which takes the value from the alert
// record. Prices go through a per-thread display that is looked up once per expansion and then
// forgotten. AssignId needs the name set first, since the id is derived from it.
IMPLEMENT_SERIAL(CAlertConfig, CObject, 0)

namespace realtime {

// The position is the index that GetMacroIndex answers and AppendMacroValue switches on, and
// kMacroNewline (6) must stay the place of "$(NEWLINE)". Reordering the table without the switch
// would swap values.
const char* const kMacroNames[kMacroCount] = {
    "$(ACTION)", "$(ALERTTYPE)", "$(DATE)",   "$(DESCRIPTION)", "$(DETAILS)", "$(NAME)",      "$(NEWLINE)",
    "$(PRICE)",  "$(SYMB@PRICE)", "$(SYMBOL)", "$(TIME)",        "$(WORKSPACE)", "$(VOLUME)", "$(UP+DOWN)",
};

namespace {
struct MacroLengths {
  size_t n[kMacroCount];
  MacroLengths() {
    for (int i = 0; i < kMacroCount; ++i) n[i] = std::strlen(kMacroNames[i]);
  }
  size_t operator[](int i) const { return n[i]; }
};
// Built at start-up from kMacroNames, which holds only literals and so is filled before this
// constructor runs.
const MacroLengths kMacroLengths;
}  // namespace

namespace {
// The display picked for the symbol of the record being expanded: looked up
// once per expansion, since the cache entry may change between alerts.
struct PriceDisplay {
  bool expanding = false;
  // The record rep was picked for. Only the address is compared, so it is cleared at both ends of
  // an expansion: a later alert may have its record at the same address.
  const ALERT_INFO* info = nullptr;
  CDoubleToFractRep rep;
};
thread_local PriceDisplay t_display;

// Marks one expansion; the display found in it is forgotten after.
class Expansion {
 public:
  // Only the outermost expansion clears the display; a nested one finds the flag set and leaves it
  // alone.
  Expansion() : outer_(t_display.expanding) {
    if (!outer_) t_display.info = nullptr;
    t_display.expanding = true;
  }
  ~Expansion() {
    if (!outer_) {
      t_display.expanding = false;
      t_display.info = nullptr;
    }
  }
  Expansion(const Expansion&) = delete;
  Expansion& operator=(const Expansion&) = delete;

 private:
  bool outer_;
};

CDoubleToFractRep pickDisplay(const char* symbol) {
  RTSec_Base security;
  // Without a symbol, or when the cache has no entry for it, the record
  // stays detached and the default display is used.
  if (symbol) security.OpenRTSec(symbol);
  return CDoubleToFractRep(security.GetCacheEntry() ? &security : nullptr);
}

void appendPrice(CString& out, const ALERT_INFO* info, double value) {
  // Outside an expansion nothing is remembered, and each price looks up its own display.
  if (!t_display.expanding) {
    CDoubleToFractRep rep = pickDisplay(info->symbol);
    out += rep.ToString(value);
    return;
  }
  if (t_display.info != info) {
    t_display.rep = pickDisplay(info->symbol);
    t_display.info = info;
  }
  out += t_display.rep.ToString(value);
}
}  // namespace

CString formatAlertPrice(const char* symbol, double value) {
  CDoubleToFractRep rep = pickDisplay(symbol);
  return CString(rep.ToString(value));
}

// Any id other than kSoundActionId gives the message action's name.
CString builtinActionName(uint32_t id) {
  return CString(app::idText(id == kSoundActionId ? kIdsSoundActionName : kIdsMessageActionName));
}

}  // namespace realtime

using namespace realtime;

// Throws on a mismatch, so loading stops before any field of a foreign block is read: badIndex for
// a wrong magic, badSchema for a wrong version.
void ReadAlertBlockHeader(CArchive& ar, uint32_t magic, uint32_t version) {
  DWORD m = 0, v = 0;
  ar >> m;
  if (m != magic) AfxThrowArchiveException(CArchiveException::badIndex, nullptr, "alert action block");
  ar >> v;
  if (v != version) AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "alert action block");
}

CAlertConfig::CAlertConfig(int32_t kind, const char* name, uint32_t options, int32_t disable)
    : m_kind(kind), m_name(name ? name : ""), m_options(options), m_disable(disable) {}

// The order of the fields is the file format, so both branches must change together, along with
// the version: magic, version, name, kind, id, options, disable flag.
void CAlertConfig::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(kAlertMagic) << static_cast<DWORD>(1);
    ar << m_name;
    ar << m_kind << static_cast<DWORD>(m_id) << static_cast<DWORD>(m_options) << m_disable;
  } else {
    ReadAlertBlockHeader(ar, kAlertMagic, 1);
    DWORD id = 0, options = 0;
    ar >> m_name;
    ar >> m_kind >> id >> options >> m_disable;
    m_id = id;
    m_options = options;
  }
}

int CAlertConfig::Edit() { return 0; }

int CAlertConfig::Fire(const ALERT_INFO*) { return 0; }

int CAlertConfig::GetMacroIndex(const char* name) const {
  // Every macro begins with "$(" and ends with ")": only names of a length
  // in the table are compared.
  if (name[0] != '$' || name[1] != '(' || name[2] == '\0') return -1;
  const size_t length = std::strlen(name);
  for (int i = 0; i < kMacroCount; ++i)
    if (kMacroNames[i][2] == name[2] && kMacroLengths[i] == length && std::memcmp(name, kMacroNames[i], length) == 0)
      return i;
  return -1;
}

// Adds the characters into four bytes in turn, each wrapping at 256 without a carry, the first
// being the lowest. "ABCDE" adds 0x41 and 0x45 in byte 0 and gives 0x44434286.
uint32_t CAlertConfig::HashName() const {
  uint8_t b[4] = {0, 0, 0, 0};
  const std::string& s = m_name.str();
  for (size_t i = 0; i < s.size(); ++i) b[i % 4] = static_cast<uint8_t>(b[i % 4] + static_cast<uint8_t>(s[i]));
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

void CAlertConfig::AssignId() {
  // An id given or loaded earlier stays, even when the action has been renamed since.
  if (m_id != 0) return;
  if (m_name == builtinActionName(kMessageActionId))
    m_id = kMessageActionId;
  else if (m_name == builtinActionName(kSoundActionId))
    m_id = kSoundActionId;
  else
    m_id = NextUnusedAlertId(HashName());
}

// The caller repeats the call with the same position while the answer is 0, which gives one line
// per call. A null text answers 1 and leaves out and position alone.
int CAlertConfig::ExpandText(CString& out, const char* text, const ALERT_INFO* info, int* position) const {
  if (!text) return 1;
  const Expansion expansion;
  // Room for a line in one allocation.
  const int had = out.GetLength();
  out.GetBuffer(had + 128);
  out.ReleaseBuffer(had);
  int pos = *position;
  char name[kMacroNameMax + 1];
  for (;;) {
    const char c = text[pos];
    if (c == '\0') {
      *position = pos;
      return 1;
    }
    if (c == '$' && text[pos + 1] == '(') {
      int n = 0;
      // Stops at ")", at the end of the text or after 79 characters, which leaves room for the
      // zero. A name without its ")" matches nothing and is copied as plain text.
      while (n < kMacroNameMax && text[pos + n] != '\0') {
        name[n] = text[pos + n];
        ++n;
        if (name[n - 1] == ')') break;
      }
      name[n] = '\0';
      const int index = GetMacroIndex(name);
      // A dropped macro (kMacroDropped) also comes in here: it appends nothing, but its name is
      // skipped.
      if (index != -1) {
        AppendMacroValue(out, index, info);
        pos += n;
        if (index == kMacroNewline) {
          *position = pos;
          return 0;
        }
        continue;
      }
    }
    // Plain characters up to the next "$" go in one piece.
    int run = pos + 1;
    while (text[run] != '\0' && text[run] != '$') ++run;
    // The run takes at least one character, so a "$" that opens no macro is copied and the loop
    // moves on. "Cost $5 $(NAME)" goes as "Cost ", "$5 " and then the macro.
    out.Append(text + pos, run - pos);
    pos = run;
  }
}

namespace {

void appendText(CString& out, const char* text, const char* missing = nullptr) {
  if (text)
    out += text;
  else if (missing)
    out += missing;
}

}  // namespace

void CAlertConfig::AppendMacroValue(CString& out, int index, const ALERT_INFO* info) {
  // Without a record every macro vanishes, even those that have a text for a missing value.
  if (!info) return;
  switch (index) {
    case 0: appendText(out, info->action); break;
    case 1: appendText(out, info->alertType); break;
    case 2: appendText(out, info->date); break;
    case 3: appendText(out, info->description); break;
    case 4: appendText(out, info->details); break;
    case 5: appendText(out, info->name, "Name Not Available"); break;
    case 7:
      if (info->price == kMissingValue)
        out += "Price Not Available";
      else
        appendPrice(out, info, info->price);
      break;
    case 8:
      if (!info->symbol || info->price == kMissingValue) {
        out += "Price Not Available";
      } else {
        out += info->symbol;
        out += " @ $";
        appendPrice(out, info, info->price);
      }
      break;
    case 9: appendText(out, info->symbol, "Symbol Not Available"); break;
    case 10: appendText(out, info->time); break;
    case 11:
      if (info->workspace) {
        // The name part: after the last separator, or after a drive's colon.
        const char* name = info->workspace;
        // "C:\work\day.wsp" and "C:day.wsp" both give "day.wsp"; a colon counts only as the second
        // character.
        for (const char* p = name; *p; ++p)
          if (*p == '\\' || *p == '/' || (*p == ':' && p == info->workspace + 1)) name = p + 1;
        out += name;
      }
      break;
    case 12:
      // A volume of 0 is shown as missing too.
      if (info->volume == 0 || info->volume == -32080) {
        out += "Vol Not Available";
      } else {
        char buf[16];
        // to_chars writes no closing zero, so the length is passed on.
        const auto end = std::to_chars(buf, buf + sizeof buf, info->volume).ptr;
        out.Append(buf, static_cast<int>(end - buf));
      }
      break;
    case 13:
      if (info->change == kMissingValue) {
        out += "+NA";
      } else if (info->change == 0.0f) {
        // No change has a fixed text and does not use the symbol's display.
        out += "+0.00";
      } else {
        if (info->change > 0.0f) out += '+';
        appendPrice(out, info, info->change);
      }
      break;
    default: break;
  }
}
