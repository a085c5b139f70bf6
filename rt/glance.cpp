/*
 * Runs a quote sheet for one symbol, as a dialog that also receives the data it asks for.
 * RequestSymbol reads the edit field, clears the values and requests the fields of kFieldList.
 * ReqSecCallback then takes them one at a time, showing some at once and storing prices, sizes and
 * the time for OnSecChanged to show. Zero stands for "no value" in the stored numbers and appears
 * as not available. m_settingSymbol keeps the dialog's own writes to the edit field from counting
 * as typing. The list of web services is separate and goes through m_research.
 */
#include "rt/glance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "calendar/date.h"
#include "rt/cache/fractrep.h"
#include "rt/rtstrings.h"

namespace {

constexpr UINT IDS_NOT_AVAILABLE = 27514;
constexpr UINT IDS_NO_SERVICES_LISTED = 27505;
constexpr UINT IDS_UNKNOWN_EXCHANGE = 27515;
constexpr UINT IDI_UP = 5293;
constexpr UINT IDI_DOWN = 5292;
constexpr UINT IDB_REFRESH = 137;
constexpr UINT IDB_GOTO = 138;

// Exchange fields of the client's table.
constexpr int kExchangeName = 2;
constexpr int kExchangeZone = 10;

// Fields of the request that this library's headers do not name.
constexpr int kField52WeekHigh = 27;
constexpr int kField52WeekLow = 28;
constexpr int kFieldBidSize = 17;
constexpr int kFieldAskSize = 18;
constexpr int kFieldBidExchange = 19;
constexpr int kFieldAskExchange = 20;

const char* text(UINT id, const char* fallback) { return zevrt::loadString(id, fallback); }
const char* notAvailable() { return text(IDS_NOT_AVAILABLE, "n/a"); }

// ResetValues writes the not-available text to each of these controls. A display missing here
// would keep the former symbol's value until a new one arrives.
constexpr int kDisplays[] = {
    CSymbolAtAGlanceDlg::IDC_DESCRIPTION, CSymbolAtAGlanceDlg::IDC_EXCHANGE,       CSymbolAtAGlanceDlg::IDC_LAST,
    CSymbolAtAGlanceDlg::IDC_TIME,        CSymbolAtAGlanceDlg::IDC_PREVIOUS,       CSymbolAtAGlanceDlg::IDC_CHANGE,
    CSymbolAtAGlanceDlg::IDC_PERCENT_CHANGE, CSymbolAtAGlanceDlg::IDC_HIGH,        CSymbolAtAGlanceDlg::IDC_LOW,
    CSymbolAtAGlanceDlg::IDC_VOLUME,      CSymbolAtAGlanceDlg::IDC_BID,            CSymbolAtAGlanceDlg::IDC_HIGH52,
    CSymbolAtAGlanceDlg::IDC_BID_SIZE,    CSymbolAtAGlanceDlg::IDC_LOW52,          CSymbolAtAGlanceDlg::IDC_BID_EXCHANGE,
    CSymbolAtAGlanceDlg::IDC_PE,          CSymbolAtAGlanceDlg::IDC_ASK,            CSymbolAtAGlanceDlg::IDC_EPS,
    CSymbolAtAGlanceDlg::IDC_ASK_SIZE,    CSymbolAtAGlanceDlg::IDC_ASK_EXCHANGE,   CSymbolAtAGlanceDlg::IDC_TOTAL_VOLUME,
};

// ShowSymbol appends this and SymbolFromEdit takes it off again. The leading blank is part of it,
// so its length is 4.
constexpr const char* kDelayedMark = " (d)";

}  // namespace

// Field numbers held as characters, closed by 0. The numbers 27, 28 and 17 to 20 are the kField
// constants above; a new case in ReqSecCallback needs its number here too, before the 0.
const char CSymbolAtAGlanceDlg::kFieldList[] = {8,  7,  59, 3,  13, 14, 27, 28, 18, 19, 20, 17, 31,
                                                4,  10, 11, 32, 5,  57, 15, 16, 1,  2,  58, 0};

int DisplaySymbolAtAGlanceDlg(HWND parent, const char* symbol) {
  if (!symbol) return 0;
  // The result is 0 whether or not the sheet was shown. An empty symbol, unlike null, opens the
  // sheet but requests nothing.
  CSymbolAtAGlanceDlg dlg(symbol, parent ? CWnd::FromHandle(parent) : nullptr);
  dlg.DoModal();
  return 0;
}

BEGIN_MESSAGE_MAP(CSymbolAtAGlanceDlg, zevrt::ResearchDialog)
  ON_EN_CHANGE(IDC_SYMBOL, OnSymbolEdited)
  ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
  ON_CBN_SELCHANGE(IDC_SERVICES, OnServiceChanged)
  ON_BN_CLICKED(IDC_EDIT_SERVICES, OnEditServices)
  ON_BN_CLICKED(IDC_GOTO, OnGoto)
  ON_BN_CLICKED(IDC_HOMEPAGE, OnHomePage)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSymbolAtAGlanceDlg::CSymbolAtAGlanceDlg(const char* symbol, CWnd* parent)
    : ResearchDialog(IDD, parent), m_research(symbol, nullptr), m_symbolText(symbol ? symbol : "") {
  // The same form that SymbolFromEdit gives, so the first ShowSymbol already writes trimmed
  // capitals.
  m_symbolText.Trim();
  m_symbolText.MakeUpper();
}

CSymbolAtAGlanceDlg::~CSymbolAtAGlanceDlg() {
  CloseSecurity();
  if (m_upIcon) ::DestroyIcon(m_upIcon);
  if (m_downIcon) ::DestroyIcon(m_downIcon);
  // OnDestroy deletes the bitmaps and sets both handles to null, so these two lines act only when
  // it did not run.
  if (m_refreshBitmap) ::DeleteObject(reinterpret_cast<HGDIOBJ>(m_refreshBitmap));
  if (m_gotoBitmap) ::DeleteObject(reinterpret_cast<HGDIOBJ>(m_gotoBitmap));
}

BOOL CSymbolAtAGlanceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillServices();

  const HINSTANCE module = zevrt::ownModule();
  m_refreshBitmap = ::LoadBitmap(module, MAKEINTRESOURCE(IDB_REFRESH));
  m_gotoBitmap = ::LoadBitmap(module, MAKEINTRESOURCE(IDB_GOTO));
  if (m_refreshBitmap)
    SendDlgItemMessage(IDC_REFRESH, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_refreshBitmap));
  if (m_gotoBitmap) SendDlgItemMessage(IDC_GOTO, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_gotoBitmap));
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_REFRESH), SW_HIDE);

  // The direction indicators sit in the symbol's row, where the exchange's
  // label begins.
  RECT symbolLabel{}, exchangeLabel{};
  HWND symbolLabelWnd = ::GetDlgItem(m_hWnd, IDC_SYMBOL_LABEL);
  HWND exchangeLabelWnd = ::GetDlgItem(m_hWnd, IDC_EXCHANGE_LABEL);
  // Window rectangles come in screen coordinates, while a child is placed in its parent's client
  // area, hence the mapping; 2 points make one rectangle. If a label is missing, both rectangles
  // stay zero and the indicators land in the top left corner.
  if (symbolLabelWnd && exchangeLabelWnd) {
    ::GetWindowRect(symbolLabelWnd, &symbolLabel);
    ::GetWindowRect(exchangeLabelWnd, &exchangeLabel);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&symbolLabel), 2);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&exchangeLabel), 2);
  }
  // Dialog units, turned into pixels for the dialog's font. With base units of 8 by 16 pixels this
  // makes 32 by 16. Labels at left 200 and top 20 to 33 then give a place from 200, 20 to 232, 36,
  // since the label's height of 13 is less than 16.
  RECT width{0, 0, 16, 8};
  ::MapDialogRect(m_hWnd, &width);
  const RECT place{exchangeLabel.left, symbolLabel.top, exchangeLabel.left + width.right,
                   symbolLabel.top + std::max<LONG>(symbolLabel.bottom - symbolLabel.top, width.bottom)};
  m_upIcon = ::LoadIcon(module, MAKEINTRESOURCE(IDI_UP));
  m_downIcon = ::LoadIcon(module, MAKEINTRESOURCE(IDI_DOWN));
  // Without an icon the control shows a letter. WS_VISIBLE is left out, so both indicators stay
  // hidden until ShowDirection picks one.
  auto makeIndicator = [&](CStatic& control, HICON icon, const char* letter, int id) {
    const DWORD style = WS_CHILD | (icon ? SS_ICON | SS_CENTERIMAGE : SS_CENTER);
    control.Create(icon ? "" : letter, style, place, this, static_cast<UINT>(id));
    if (icon) control.SetIcon(icon);
  };
  makeIndicator(m_up, m_upIcon, "U", IDC_UP);
  makeIndicator(m_down, m_downIcon, "D", IDC_DOWN);

  // The order matters: RequestSymbol takes the symbol from the edit field, so the constructor's
  // symbol has to be written there first or it would be lost.
  ShowSymbol();
  RequestSymbol();
  return TRUE;
}

void CSymbolAtAGlanceDlg::OnDestroy() {
  // Closing the sheet ends its requests.
  CloseSecurity();
  // The buttons must let go of the bitmaps before these are deleted. The null handles below keep
  // the destructor from deleting them again.
  SendDlgItemMessage(IDC_REFRESH, BM_SETIMAGE, IMAGE_BITMAP, 0);
  SendDlgItemMessage(IDC_GOTO, BM_SETIMAGE, IMAGE_BITMAP, 0);
  if (m_up.m_hWnd) m_up.SetIcon(nullptr);
  if (m_down.m_hWnd) m_down.SetIcon(nullptr);
  if (m_refreshBitmap) ::DeleteObject(reinterpret_cast<HGDIOBJ>(m_refreshBitmap));
  if (m_gotoBitmap) ::DeleteObject(reinterpret_cast<HGDIOBJ>(m_gotoBitmap));
  m_refreshBitmap = m_gotoBitmap = nullptr;
  CDialog::OnDestroy();
}

void CSymbolAtAGlanceDlg::FillServices() {
  CStringArray names;
  m_research.EnumInetServiceNames(names, 6);
  SendDlgItemMessage(IDC_SERVICES, CB_RESETCONTENT);
  // The placeholder row is a combo entry like the others, so this flag, not the selection, tells
  // OnServiceChanged and OnGoto whether there is a service to use.
  m_hasServices = names.GetSize() > 0;
  if (!m_hasServices) {
    m_service.Empty();
    SendDlgItemMessage(IDC_SERVICES, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(text(IDS_NO_SERVICES_LISTED, "<No services available>")));
    SendDlgItemMessage(IDC_SERVICES, CB_SETCURSEL, 0);
  } else {
    // The last service used, or the first when it is not listed (any more).
    int chosen = 0;
    // chosen is an index into names and selects the combo row as well, which holds only while the
    // combo keeps the order of insertion.
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
      SendDlgItemMessage(IDC_SERVICES, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].GetString()));
      if (names[i] == m_research.GetLastService()) chosen = static_cast<int>(i);
    }
    SendDlgItemMessage(IDC_SERVICES, CB_SETCURSEL, static_cast<WPARAM>(chosen));
    m_service = names[chosen];
  }
  for (int id : {IDC_SERVICES, IDC_EDIT_SERVICES, IDC_GOTO})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), m_hasServices ? TRUE : FALSE);
}

CString CSymbolAtAGlanceDlg::SymbolFromEdit() const {
  char buf[256] = {};
  ::GetDlgItemText(m_hWnd, IDC_SYMBOL, buf, sizeof buf);
  CString s(buf);
  // Trimming first brings the mark to the very end, and the mark is compared before MakeUpper
  // because its d is lower case. " ibm (d) " becomes "ibm (d)", then "ibm", then "IBM".
  s.Trim();
  const int mark = static_cast<int>(std::char_traits<char>::length(kDelayedMark));
  if (s.GetLength() >= mark && s.Right(mark) == kDelayedMark) s = s.Left(s.GetLength() - mark);
  s.Trim();
  s.MakeUpper();
  return s;
}

void CSymbolAtAGlanceDlg::ResetValues() {
  // Zero, and 255 for the exchange, mean that no value has come yet; the Show methods test for
  // them. Clearing m_delayed also takes the mark off at the next ShowSymbol.
  m_last = m_previous = m_high = m_low = m_bid = m_ask = 0;
  m_high52 = m_low52 = m_eps = m_pe = 0;
  m_bidSize = m_askSize = 0;
  m_volume = m_totalVolume = 0;
  m_tradeTime = 0;
  m_exchangeCode = 255;
  m_delayed = false;
  m_lastDirection = 0;
  m_description.Empty();
  for (int id : kDisplays) ShowText(id, notAvailable());
  if (m_up.m_hWnd) m_up.ShowWindow(SW_HIDE);
  if (m_down.m_hWnd) m_down.ShowWindow(SW_HIDE);
}

void CSymbolAtAGlanceDlg::RequestSymbol() {
  // The old values go before the new request, so that nothing of the former symbol stands beside
  // the new name. ShowSymbol then writes the cleaned text back to the field.
  m_symbolText = SymbolFromEdit();
  ResetValues();
  ShowSymbol();
  m_research.UpdateSymbolName(m_symbolText);
  if (m_symbolText.IsEmpty()) {
    // Without this the former symbol's updates could go on filling a sheet that names no symbol.
    CloseSecurity();
    return;
  }
  ReqSecurity(m_symbolText, kFieldList, RTSEC_TYPE_NEW, 1, SERVICE_NONE);
}

void CSymbolAtAGlanceDlg::ShowText(int id, const CString& s) {
  if (m_hWnd) SetDlgItemText(id, s);
}

void CSymbolAtAGlanceDlg::ShowSymbol() {
  if (!m_hWnd) return;
  CString s = m_symbolText;
  if (m_delayed) s += kDelayedMark;
  // Setting the text sends EN_CHANGE before the call returns, and OnSymbolEdited would take it for
  // typing and bring up the Refresh button.
  m_settingSymbol = true;
  SetDlgItemText(IDC_SYMBOL, s);
  m_settingSymbol = false;
}

void CSymbolAtAGlanceDlg::ShowPrice(int id, float value) {
  if (value == 0.0f) {
    ShowText(id, notAvailable());
    return;
  }
  CDoubleToFractRep rep(this);
  ShowText(id, rep.ToString(value));
}

void CSymbolAtAGlanceDlg::ShowCount(int id, int32_t value) {
  if (value == 0) {
    ShowText(id, notAvailable());
    return;
  }
  CString s;
  s.Format("%d", value);
  ShowText(id, s);
}

void CSymbolAtAGlanceDlg::ShowExchange(int id, int code) {
  if (code == 0) {
    ShowText(id, notAvailable());
    return;
  }
  char name[40] = {};
  RTSecurity::GetExchangeString(code, kExchangeName, name, sizeof name, text(IDS_UNKNOWN_EXCHANGE, "Unknown"));
  // A name that comes back empty is shown as not available, so the field is not left blank.
  ShowText(id, name[0] ? CString(name) : CString(notAvailable()));
}

void CSymbolAtAGlanceDlg::ShowTime() {
  // Both are needed, as the time is shown in the zone of the exchange, and they arrive in separate
  // callbacks.
  if (m_tradeTime == 0 || m_exchangeCode == 255) {
    ShowText(IDC_TIME, notAvailable());
    return;
  }
  Date when(static_cast<DateValue>(m_tradeTime), 0);
  uint32_t zone = RTSecurity::GetExchangeLong(m_exchangeCode, kExchangeZone, 18);
  // 99 and numbers above 255 become 18, the same fallback the lookup was given, before the cast to
  // a zone code.
  if (zone == 99 || zone > 255) zone = 18;
  when.zone = static_cast<TimeZoneCode>(zone);
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  when.getDateTime(month, day, year, hour, minute, second, ZONE_OWN);
  CString s;
  s.Format("%02d/%02d/%02d %02d:%02d:%02d", month, day, year, hour, minute, second);
  ShowText(IDC_TIME, s);
}

void CSymbolAtAGlanceDlg::ShowChange() {
  // Without a previous close there is nothing to compare with.
  if (m_last == 0.0f || m_previous == 0.0f) {
    ShowText(IDC_CHANGE, notAvailable());
    ShowText(IDC_PERCENT_CHANGE, notAvailable());
    return;
  }
  // 10.5 after 10 is a change of 0.5 with a plus, and 5.00%. Dividing by the size of the previous
  // price keeps the sign of the change when prices are negative: from -10 to -9 is up 1 and
  // 10.00%. No change also gets the plus.
  const double change = static_cast<double>(m_last) - static_cast<double>(m_previous);
  CDoubleToFractRep rep(this);
  CString s = change >= 0 ? "+" : "";
  s += rep.ToString(change);
  ShowText(IDC_CHANGE, s);
  CString percent;
  percent.Format("%04.2f%%", change / std::fabs(static_cast<double>(m_previous)) * 100.0);
  ShowText(IDC_PERCENT_CHANGE, percent);
}

void CSymbolAtAGlanceDlg::ShowDirection(bool down) {
  if (!m_up.m_hWnd || !m_down.m_hWnd) return;
  // The two calls are opposites, so one indicator hides when the other shows.
  m_up.ShowWindow(down ? SW_HIDE : SW_SHOW);
  m_down.ShowWindow(down ? SW_SHOW : SW_HIDE);
}

int CSymbolAtAGlanceDlg::ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType,
                                        void* value) {
  // The base class sees each call first, failures included; a negative status then leaves the
  // sheet as it is.
  RTSecurity::ReqSecCallback(requestId, status, field, valueType, value);
  if (status < 0) return 1;
  // A null value counts as 0, which clears a stored price or size. The exchange and direction
  // cases test for null themselves and keep what they had.
  const double number = value ? NumberOf(valueType, value) : 0.0;
  const auto asFloat = static_cast<float>(number);
  const auto asInt = static_cast<int32_t>(number);
  switch (field) {
    case RTF_DESCRIPTION:
      if (valueType == RTVALUE_TEXT && value) {
        m_description = static_cast<const char*>(value);
        ShowText(IDC_DESCRIPTION, m_description.IsEmpty() ? CString(notAvailable()) : m_description);
      }
      break;
    case RTF_BIT_FLAGS:
      m_delayed = value && (static_cast<uint32_t>(asInt) & RTSEC_BIT_DELAYED) != 0;
      ShowSymbol();
      break;
    case RTF_EXCHANGE:
      if (!value) break;
      // Only the low 8 bits are kept. 255 is also the mark for no exchange, so ShowTime then shows
      // no time.
      m_exchangeCode = asInt & 0xFF;
      ShowExchange(IDC_EXCHANGE, m_exchangeCode);
      break;
    case kFieldBidExchange:
      if (value) ShowExchange(IDC_BID_EXCHANGE, asInt & 0xFF);
      break;
    case kFieldAskExchange:
      if (value) ShowExchange(IDC_ASK_EXCHANGE, asInt & 0xFF);
      break;
    case RTF_EPS:
      m_eps = asFloat;
      // A zero leaves the text as it is, which after ResetValues is the not-available text.
      if (m_eps != 0.0f) {
        CString s;
        s.Format("%0.3f", m_eps);
        ShowText(IDC_EPS, s);
      }
      break;
    case RTF_PE:
      m_pe = asFloat;
      if (m_pe != 0.0f) {
        CString s;
        s.Format("%0.3f", m_pe);
        ShowText(IDC_PE, s);
      }
      break;
    // Taken as 16 bits, 65535 is -1 and shows down, while 0 and 1 show up.
    case RTF_DIRECTION:
      if (!value) break;
      // A whole number is the server's 16-bit direction.
      m_lastDirection = (valueType == RTVALUE_INT ? static_cast<int16_t>(asInt) < 0 : number < 0) ? -1 : 1;
      ShowDirection(m_lastDirection < 0);
      break;
    case RTF_LAST: m_last = asFloat; break;
    case RTF_PREV_CLOSE: m_previous = asFloat; break;
    case RTF_HIGH: m_high = asFloat; break;
    case RTF_LOW: m_low = asFloat; break;
    case RTF_BID: m_bid = asFloat; break;
    case RTF_ASK: m_ask = asFloat; break;
    case kField52WeekHigh: m_high52 = asFloat; break;
    case kField52WeekLow: m_low52 = asFloat; break;
    // The sizes are taken as unsigned 16-bit numbers, so -1 reads as 65535.
    case kFieldBidSize: m_bidSize = static_cast<uint16_t>(asInt); break;
    case kFieldAskSize: m_askSize = static_cast<uint16_t>(asInt); break;
    case RTF_VOLUME: m_volume = asInt; break;
    case RTF_TOTAL_VOLUME: m_totalVolume = asInt; break;
    case RTF_TRADE_TIME:
      // A whole number is read as unsigned straight from the value, since times above 2147483647
      // do not fit asInt. In other types a negative time becomes 0, which ShowTime treats as
      // missing.
      m_tradeTime = value ? (valueType == RTVALUE_INT ? *static_cast<const uint32_t*>(value)
                                                      : static_cast<uint32_t>(number < 0 ? 0 : number))
                          : 0;
      break;
    default:
      break;
  }
  return 1;
}

void CSymbolAtAGlanceDlg::OnSecChanged() {
  RTSecurity::OnSecChanged();
  // ReqSecCallback has only stored these. The change needs two prices, and the time needs the
  // exchange too, so they are worked out here, whichever field came first.
  ShowPrice(IDC_LAST, m_last);
  ShowPrice(IDC_PREVIOUS, m_previous);
  ShowPrice(IDC_HIGH, m_high);
  ShowPrice(IDC_LOW, m_low);
  ShowPrice(IDC_BID, m_bid);
  ShowPrice(IDC_ASK, m_ask);
  ShowPrice(IDC_HIGH52, m_high52);
  ShowPrice(IDC_LOW52, m_low52);
  ShowCount(IDC_BID_SIZE, m_bidSize);
  ShowCount(IDC_ASK_SIZE, m_askSize);
  ShowCount(IDC_VOLUME, m_volume);
  ShowCount(IDC_TOTAL_VOLUME, m_totalVolume);
  ShowTime();
  ShowChange();
}

void CSymbolAtAGlanceDlg::OnSymbolEdited() {
  if (m_settingSymbol) return;
  // A field with only blanks counts as empty. While it holds a symbol, Enter presses Refresh
  // instead of OK.
  const bool some = !SymbolFromEdit().IsEmpty();
  HWND refresh = ::GetDlgItem(m_hWnd, IDC_REFRESH);
  ::ShowWindow(refresh, some ? SW_SHOW : SW_HIDE);
  ::EnableWindow(refresh, some ? TRUE : FALSE);
  SetDefID(some ? IDC_REFRESH : IDOK);
}

void CSymbolAtAGlanceDlg::OnRefresh() {
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_REFRESH), SW_HIDE);
  // Refresh is hidden again, so the default must go back to OK or Enter would still aim at the
  // hidden button.
  SetDefID(IDOK);
  RequestSymbol();
}

void CSymbolAtAGlanceDlg::OnServiceChanged() {
  if (!m_hasServices) return;
  const int sel = static_cast<int>(SendDlgItemMessage(IDC_SERVICES, CB_GETCURSEL));
  if (sel < 0) return;
  // Both queries answer CB_ERR, which is -1, on failure. The length leaves out the terminator,
  // hence one character more in buf.
  const int length = static_cast<int>(SendDlgItemMessage(IDC_SERVICES, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel)));
  if (length <= 0) return;
  std::string buf(static_cast<size_t>(length) + 1, '\0');
  SendDlgItemMessage(IDC_SERVICES, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf.data()));
  m_service = buf.c_str();
  // FillServices looks for this service when it builds the list again.
  m_research.SetLastService(m_service);
}

void CSymbolAtAGlanceDlg::OnEditServices() {
  m_research.EditInetSearchURLs(this);
  // The list may have changed, so it is built anew. A service that is gone gives way to the first
  // one, and an empty list disables the service controls.
  FillServices();
}

void CSymbolAtAGlanceDlg::OnGoto() {
  // m_service is empty while only the placeholder row is listed, so there is no page to go to.
  if (m_hasServices && !m_service.IsEmpty()) m_research.GotoInetSearchPage(m_service, TRUE, this);
}

// Needs no service, so it does not test m_hasServices, and FillServices leaves its button alone.
void CSymbolAtAGlanceDlg::OnHomePage() { m_research.GotoHomePage(TRUE, this); }
