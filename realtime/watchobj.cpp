/*
 * Takes the field values the server sends for one quote-list row, keeps them in cells and fires
 * the row's alerts from them. An update enters at ReqSecCallback, passes through the base class
 * when that class keeps the field too, and ends in takeField, which fills the cell, sets the
 * repaint flags and tells the page. The alert checks read those same cells when CheckAlerts is
 * called, so a row without cells fires nothing. Fired alerts go through FireAlert to the shared
 * alert manager, which may cause an action to leave the row. The cells are not archived; the
 * symbol, the levels, the actions and the disabled state are.
 */
#include "realtime/watchobj.h"

#include "realtime/watchpage.h"

#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "realtime/alertconfig.h"
#include "realtime/alertmanager.h"
#include "rt/dataservicerights.h"

// The schema number stays 0 because each row record starts with a version number of its own, which
// Serialize checks.
IMPLEMENT_SERIAL(CWatchObj, CObject, 0)

namespace {
// These stand in the alert record for a price, change or volume the row has not received.
constexpr float kMissing = -32080.0f;
constexpr int32_t kMissingVolume = -32080;
constexpr uint8_t kNotRequested = 0x02;
}  // namespace

// ----- CWatchField ----------------------------------------------------------------------

void CWatchField::Clear() {
  // Only the text and the flag are reset. m_value and m_double keep their old numbers, so a reader
  // must test m_hasValue first.
  delete[] m_text;
  m_text = nullptr;
  m_hasValue = false;
}

// Set sends here what it does not store inline: texts, small integers, floats, null data, and also
// prices and 32-bit numbers that reach a cell holding a text.
void CWatchField::SetSlow(int32_t type, const void* data) {
  // A text that comes again as it is (the symbol, the exchange of every
  // quote) keeps its copy.
  if (type == 2 && m_text && data && std::strcmp(m_text, static_cast<const char*>(data)) == 0) {
    m_hasValue = true;
    return;
  }
  // The text has to go before a number is stored, since a leftover m_text would send each later
  // update down this slow path.
  if (m_text) Clear();
  // The cell counts as empty until the value is in place, so null data, an unknown type or a
  // failed allocation all end without a value.
  m_hasValue = false;
  if (!data) return;
  switch (type) {
    case 1: case 4: case 9: case 10: {
      uint32_t v;
      std::memcpy(&v, data, 4);
      m_value = v;
      break;
    }
    case 2: {
      const size_t n = std::strlen(static_cast<const char*>(data));
      m_text = new (std::nothrow) char[n + 1];
      if (!m_text) return;
      std::memcpy(m_text, data, n + 1);
      break;
    }
    case 3: case 11: {
      uint16_t v;
      std::memcpy(&v, data, 2);
      // The two bytes widen without sign: 0xFFFF is stored as 65535.
      m_value = v;
      break;
    }
    case 5:
      m_value = *static_cast<const uint8_t*>(data);
      break;
    case 7: {
      std::memcpy(&m_double, data, 8);
      const float f = static_cast<float>(m_double);
      std::memcpy(&m_value, &f, 4);
      break;
    }
    case 8: {
      float f;
      std::memcpy(&f, data, 4);
      std::memcpy(&m_value, &f, 4);
      m_double = f;
      break;
    }
    default:
      return;
  }
  m_hasValue = true;
}

// Reinterprets the stored bits, so the result means something only after a value of type 7 or 8;
// an integer is not converted.
float CWatchField::AsFloat() const {
  float f;
  std::memcpy(&f, &m_value, 4);
  return f;
}

// ----- CWatchObj ------------------------------------------------------------------------

CWatchObj::CWatchObj() { ++s_actionsGeneration; }

CWatchObj::CWatchObj(const char* symbol, int32_t rowNumber, CWatchRowHost* page) : m_rowNumber(rowNumber), m_page(page) {
  // A new generation makes the pages' cached answer in HasAlertActionRows out of date.
  ++s_actionsGeneration;
  SetSymbol(symbol);
}

CWatchObj::~CWatchObj() {
  // A denied row holds no place in the quote universe and must not give one back. A row starts as
  // kEntitled, so one that was never counted needs a denial reason before it is deleted.
  if (m_denial == kEntitled) g_appDataServiceRights.RemoveSymbolFromQuoteUniverse(GetSymbol());
}

int CWatchObj::ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) {
  // Every field update of every row passes here. The base is asked only for
  // the fields it keeps, out of line, but for prices, which it keeps inline
  // as it would; the rest stays straight-line.
  if (KeepsField(field) && !KeepPrice(status, field, valueType, value))
    return baseField(requestId, status, field, valueType, value);
  takeField(field, valueType, value);
  return 1;
}

int CWatchObj::baseField(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) {
  // The symbol comes with every quote: the base keeps a symbol that is the
  // one it holds as it is, so that one is not looked up again.
  const bool sameSymbol = field == RTF_SYMBOL && status >= 0 && valueType == RTVALUE_TEXT && value &&
                          std::strcmp(GetSymbol().GetString(), static_cast<const char*>(value)) == 0;
  // When the base returns anything but 0 the cell keeps its old value and the page is not told.
  if (sameSymbol || RTSec_Base::ReqSecCallback(requestId, status, field, valueType, value) == 0)
    takeField(field, valueType, value);
  return 1;
}

inline void CWatchObj::takeField(int32_t field, int32_t valueType, const void* value) {
  CWatchField* cells = m_cells.get();
  if (!cells) [[unlikely]]
    cells = makeCells();
  // One unsigned comparison covers both ends: field 59 gives 58 and passes, 60 gives 59 and fails,
  // and 0 wraps to 4294967295 and fails.
  if (cells && static_cast<uint32_t>(field - 1) < static_cast<uint32_t>(kFieldCount)) cells[field - 1].Set(valueType, value);
  m_repaint |= kRepaintValues | kRepaintReformat;
  CWatchPage* page = m_page ? m_page->m_asWatchPage : nullptr;
  if (page) [[likely]] {
    // The page's RowChanged, inline, without the call through the host.
    page->CWatchPage::RowChanged(this);
  } else if (m_page) {
    m_page->RowChanged(this);
  }
}

// Called on the first update and again after FreeFields. If memory is short it returns null, that
// value is dropped and the next update tries again.
CWatchField* CWatchObj::makeCells() {
  m_cells.reset(new (std::nothrow) CWatchField[kFieldCount]);
  return m_cells.get();
}

void CWatchObj::OnSecClosed() {
  RTSec_Base::OnSecClosed();
  m_repaint |= kRepaintFormat;
  // Set for rows read from files before version 5, which do not store the disabled state. The
  // first close disables such a row, and clearing the mark keeps it from happening twice.
  if (m_disableOnClose) {
    SetFlags(static_cast<uint8_t>(GetFlags() | kNotRequested));
    m_disableOnClose = 0;
    m_disabled = 1;
  }
  g_appDataServiceRights.RemoveSymbolFromQuoteUniverse(GetSymbol());
  g_appDataServiceRights.RemoveSymbolFromSymbolUniverse(GetSymbol());
}

// Server fields count from 1, so field 4 is m_cells[3]. A cell returned here may still be empty.
CWatchField* CWatchObj::GetField(int n) const {
  if (!m_cells || !m_page || n < 1 || n > kFieldCount) return nullptr;
  return &m_cells[n - 1];
}

// A walk starts with n at 1. After field 59, n is 60, and the next call returns null and sets n to
// 0, from where the walk does not restart by itself.
CWatchField* CWatchObj::GetNextField(int& n) const {
  CWatchField* f = GetField(n);
  if (!f) {
    n = 0;
    return nullptr;
  }
  ++n;
  return f;
}

void CWatchObj::FreeFields() { m_cells.reset(); }

void CWatchObj::AddAlertAction(uint32_t id) {
  if (FindAlertAction(id) >= 0) return;
  m_alertActions.Add(id);
  ++s_actionsGeneration;
}

// The generation stays as it is, because a removal can only make a page's cached yes too generous,
// and CheckAlerts returns at once for a row without actions.
bool CWatchObj::RemoveAlertAction(uint32_t id) {
  const int i = FindAlertAction(id);
  if (i < 0) return false;
  m_alertActions.RemoveAt(i);
  return true;
}

int CWatchObj::FindAlertAction(uint32_t id) const {
  for (int i = 0; i < GetAlertActionCount(); ++i)
    if (m_alertActions[i] == id) return i;
  return -1;
}

// While the row's alerts are disabled the answer is false, although the id stays in the list.
bool CWatchObj::HasAlertAction(uint32_t id) const { return m_alertsEnabled && FindAlertAction(id) >= 0; }

// The wider return type keeps -1 apart from every 32-bit id, 4294967295 included.
int64_t CWatchObj::GetAlertAction(int i) const {
  return i >= 0 && i < GetAlertActionCount() ? static_cast<int64_t>(m_alertActions[i]) : -1;
}

void CWatchObj::CheckAlerts() {
  if (GetAlertActionCount() == 0) return;
  CheckHighAlert();
  CheckLowAlert();
  CheckVolumeAlert();
}

void CWatchObj::fireAll(const char* label) {
  // The list as it was at the crossing: an action that leaves it still fires once.
  std::vector<uint32_t> ids;
  // FireAlert may remove its id from m_alertActions. Walking that array directly with ids 7, 8 and
  // 9 would skip 8 once 7 was removed.
  for (int i = 0; i < GetAlertActionCount(); ++i) ids.push_back(m_alertActions[i]);
  for (uint32_t id : ids) FireAlert(id, label);
}

void CWatchObj::endOnceAlert() {
  // The three alerts share one list of actions, so it is emptied only when none of them is on any
  // more.
  if (!m_highAlertOn && !m_lowAlertOn && !m_volumeAlertOn) {
    m_alertActions.RemoveAll();
    if (m_page)
      if (CDocument* doc = m_page->RowDocument()) doc->UpdateAllViews(nullptr, 0, this);
  }
}

// Fires on the crossing, not on each price above the level. With level 50 and a repeating alert,
// prices 49, 51, 52, 50, 51 fire at the first 51, stay quiet at 52, arm again at 50 and fire at
// the last 51.
void CWatchObj::CheckHighAlert() {
  const CWatchField* price = m_cells ? &m_cells[3] : nullptr;
  if (m_highAlertOn && !m_highAlertFired) {
    if (price && price->m_hasValue && price->m_double > m_highAlertPrice) {
      fireAll("High Price Alert");
      if (!m_highAlertOnce) {
        m_highAlertFired = 1;
      } else {
        // The alert must be off before endOnceAlert looks at the three switches.
        m_highAlertOn = 0;
        endOnceAlert();
      }
    }
  } else if (m_highAlertFired) {
    if (price && price->m_hasValue && !(price->m_double > m_highAlertPrice)) m_highAlertFired = 0;
  }
}

void CWatchObj::CheckLowAlert() {
  const CWatchField* price = m_cells ? &m_cells[3] : nullptr;
  if (m_lowAlertOn && !m_lowAlertFired) {
    if (price && price->m_hasValue && price->m_double < m_lowAlertPrice) {
      fireAll("Low Price Alert");
      if (!m_lowAlertOnce) {
        m_lowAlertFired = 1;
      } else {
        m_lowAlertOn = 0;
        endOnceAlert();
      }
    }
  } else if (m_lowAlertFired) {
    // Being equal to the level is enough to arm again: with level 20, a price of 19 fires and 20
    // rearms.
    if (price && price->m_hasValue && !(price->m_double < m_lowAlertPrice)) m_lowAlertFired = 0;
  }
}

// Has no once setting, so a volume alert stays on after firing and keeps the row's actions from
// being cleared by endOnceAlert.
void CWatchObj::CheckVolumeAlert() {
  const CWatchField* volume = m_cells ? &m_cells[14] : nullptr;
  if (m_volumeAlertOn && !m_volumeAlertFired) {
    if (volume && volume->m_hasValue && m_volumeAlertLevel < volume->m_value) {
      fireAll("Volume Alert");
      m_volumeAlertFired = 1;
    }
  } else if (m_volumeAlertFired) {
    if (volume && volume->m_hasValue && !(m_volumeAlertLevel < volume->m_value)) m_volumeAlertFired = 0;
  }
}

// The record points into the strings of t, which must outlive it and stay unchanged while it is
// used; FireAlert keeps both as locals around the call.
ALERT_INFO CWatchObj::MakeAlertInfo(const char* label, AlertTexts& t) const {
  ALERT_INFO info;
  info.alertType = "Quote Alert";
  info.description = label;
  t.symbol = GetSymbol().GetString();
  t.name = GetDescription().IsEmpty() ? t.symbol : std::string(GetDescription().GetString());
  info.name = t.name.c_str();
  info.symbol = t.symbol.c_str();
  const CWatchField* price = m_cells ? &m_cells[3] : nullptr;
  const CWatchField* change = m_cells ? &m_cells[4] : nullptr;
  const CWatchField* volume = m_cells ? &m_cells[14] : nullptr;
  const bool hasPrice = price && price->m_hasValue;
  info.price = hasPrice ? static_cast<float>(price->m_double) : kMissing;
  // Field 5 is taken off the price: 25.5 with 24.0 in field 5 gives 1.5. Without a price there is
  // no change either.
  info.change = hasPrice && change && change->m_hasValue ? info.price - change->AsFloat() : kMissing;
  info.volume = volume && volume->m_hasValue ? static_cast<int32_t>(volume->m_value) : kMissingVolume;
  if (m_page) t.workspace = m_page->RowWorkspaceName();
  info.workspace = t.workspace.empty() ? nullptr : t.workspace.c_str();
  const time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%x", &tm);
  // The buffer is used again for the time, so the date is copied out first.
  t.date = buf;
  std::strftime(buf, sizeof buf, "%X", &tm);
  t.time = buf;
  info.date = t.date.c_str();
  info.time = t.time.c_str();
  return info;
}

void CWatchObj::FireAlert(uint32_t actionId, const char* label) {
  AlertTexts texts;
  const ALERT_INFO info = MakeAlertInfo(label, texts);
  // An id the manager does not know is passed over and stays on the row; a nonzero result of Fire
  // takes it off.
  if (CAlertConfig* action = g_alertManager.FindAlertConfig(actionId)) {
    if (action->Fire(&info) != 0) RemoveAlertAction(actionId);
  }
}

void CWatchObj::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{5} << GetSymbol() << m_enteredText << m_rowNumber << m_lowAlertPrice << m_highAlertPrice
       << static_cast<DWORD>(m_volumeAlertLevel) << m_alertsEnabled << m_highAlertOn << m_lowAlertOn << m_volumeAlertOn
       << m_highAlertOnce << m_lowAlertOnce;
    m_alertActions.Serialize(ar);
    ar << m_reserved << static_cast<BYTE>(m_callPut) << m_disabled;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version < 1 || version > 5) AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "quote row");
  CString symbol;
  ar >> symbol;
  SetSymbol(symbol);
  // Files before version 4 hold no entered text, and the symbol takes its place.
  if (version >= 4)
    ar >> m_enteredText;
  else
    m_enteredText = symbol;
  DWORD level = 0;
  ar >> m_rowNumber >> m_lowAlertPrice >> m_highAlertPrice >> level;
  m_volumeAlertLevel = level;
  ar >> m_alertsEnabled >> m_highAlertOn >> m_lowAlertOn >> m_volumeAlertOn >> m_highAlertOnce >> m_lowAlertOnce;
  m_alertActions.Serialize(ar);
  // The array was filled without AddAlertAction, so the generation is moved on here.
  ++s_actionsGeneration;
  if (version >= 2) ar >> m_reserved;
  if (version >= 3) {
    BYTE c = 0;
    ar >> c;
    m_callPut = static_cast<char>(c);
  }
  if (version >= 5) {
    ar >> m_disabled;
    const uint8_t flags = GetFlags();
    // Only this one bit follows the stored state; the other flags keep their values.
    SetFlags(static_cast<uint8_t>(m_disabled ? flags | kNotRequested : flags & ~kNotRequested));
  } else {
    m_disabled = 0;
    m_disableOnClose = 1;
  }
}
