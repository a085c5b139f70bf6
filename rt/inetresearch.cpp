/*
 * Opens web pages about a symbol, either its own home page or a search at a named service, and
 * lets the user edit both lists. CInetResearch reads services and home pages from two profile
 * files, fills the symbol and extra text into a service's address template, and hands the address
 * to the system once its host has answered. The dialogs run on top of it: the search dialog
 * changes the CInetResearch it was given, while the two editors work on their own profile object
 * and write it on OK. After an accepted edit CInetResearch reads the file again, since it keeps
 * copies.
 */
#include "rt/inetresearch.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/win32/resource.h"
#include "platform/wincore/url.h"
#include "rt/privateprofile.h"
#include "rt/rtstrings.h"

namespace {

// Texts of the string table (rt/research.zrc).
constexpr UINT IDS_NEED_BOTH_TEXTS = 124;
constexpr UINT IDS_NOTHING_SELECTED = 125;
constexpr UINT IDS_ASK_HOME_PAGE = 126;
constexpr UINT IDS_SYMBOL_PLACEHOLDER = 337;
constexpr UINT IDS_EXTRA_PLACEHOLDER = 649;
constexpr UINT IDS_CAPTION = 27500;
constexpr UINT IDS_NO_HOME_PAGE = 27501;
constexpr UINT IDS_NO_URL_FOR = 27502;
constexpr UINT IDS_NO_SERVICES = 27503;
constexpr UINT IDS_NO_SERVICE_NAMED = 27504;
constexpr UINT IDS_NO_SERVICES_LISTED = 27505;
constexpr UINT IDS_BAD_TEMPLATE = 27506;
constexpr UINT IDS_BAD_NAME = 27507;
constexpr UINT IDS_BAD_HOME_PAGE = 27508;
constexpr UINT IDS_NOT_SAVED = 27509;
constexpr UINT IDS_COLUMN_SERVICE = 27510;
constexpr UINT IDS_COLUMN_URL = 27511;
constexpr UINT IDS_COLUMN_SYMBOL = 27512;
constexpr UINT IDS_COLUMN_HOME_PAGE = 27513;

const char* text(UINT id, const char* fallback) { return zevrt::loadString(id, fallback); }
// The placeholder's spelling comes from the string table, so the templates in the service file
// must use the text that is loaded there.
const char* symbolPlaceholder() { return text(IDS_SYMBOL_PLACEHOLDER, "<SYMBOL>"); }
const char* extraPlaceholder() { return text(IDS_EXTRA_PLACEHOLDER, "<EXTRA>"); }

// Replaces the first occurrence only.
void replaceFirst(CString& s, const char* what, const CString& with) {
  // Find gives -1 when the text is absent, and the string then stays as it is.
  const int at = s.Find(what);
  if (at < 0) return;
  // With "a<SYMBOL>b" and the replacement X, at is 1: Left(1) gives "a", Mid(1 + 8) gives "b", and
  // the result is "aXb".
  s = s.Left(at) + with + s.Mid(at + static_cast<int>(std::strlen(what)));
}

// A key of a profile file must survive being read back: no '=' (the key
// ends there), no leading '[' (a section header) and no comment mark.
bool isProfileKey(const CString& key) {
  // The empty test has to come first, because key[0] is read later in the same expression.
  return !key.IsEmpty() && key.Find('=') < 0 && key[0] != '[' && key.Find("// ") < 0;
}

// Whether the host answers a request for the address's object. Only http
// and https are spoken, redirects are not followed, and the first byte of
// a body is enough.
bool answersRequest(const char* address) {
  // libcurl's global setup has to run once before any handle is used; call_once keeps that true
  // when several threads arrive together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_easy_setopt(curl, CURLOPT_URL, address);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is therefore an answer in itself: its 3xx status is what the test at the end sees.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which would be a hazard in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // The call blocks its thread: up to 10 seconds for connecting and 20 seconds for the whole
  // transfer, connecting included.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "ZevRT");
  // Taking 0 bytes of a non-empty block makes libcurl stop with CURLE_WRITE_ERROR, so a body is
  // not downloaded. The plus sign turns the lambda into a plain function pointer, which the
  // variadic curl_easy_setopt needs.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t, void*) -> size_t { return 0; });
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Any HTTP status counts, so a 404 is an answer too; 0 means that no response came. The write
  // error is accepted because the callback above causes it as soon as a body starts.
  return status > 0 && (result == CURLE_OK || result == CURLE_WRITE_ERROR);
}

// Looks the symbol up under its exact key first and goes through the whole section only when that
// gives nothing. An empty result means there is no page.
CString homePageOf(const CString& symbol) {
  CString page;
  if (symbol.IsEmpty()) return page;
  CPrivateProfile profile(CInetResearch::kHomePageFile);
  profile.GetValue(CInetResearch::kHomePageSection, symbol, "", page);
  if (!page.IsEmpty()) return page;
  // Pages entered under another case of the symbol count as well.
  CString key, value;
  // GetNextKeyPos moves pos on, and the loop ends when it becomes null. The first key that matches
  // apart from case wins, even if its value is empty.
  for (POSITION pos = profile.GetStartKeyPos(CInetResearch::kHomePageSection); pos;) {
    profile.GetNextKeyPos(CInetResearch::kHomePageSection, pos, key, value);
    if (key.CompareNoCase(symbol) == 0) return value;
  }
  return page;
}

// Gives the control's text without surrounding blanks, so a field holding only blanks counts as
// empty to the callers. The buffer limits the text to 2047 characters; a longer one is cut.
CString itemText(HWND dialog, int id) {
  char buf[2048] = {};
  ::GetDlgItemText(dialog, id, buf, sizeof buf);
  CString s(buf);
  s.Trim();
  return s;
}

void enable(HWND dialog, int id, bool on) { ::EnableWindow(::GetDlgItem(dialog, id), on ? TRUE : FALSE); }

}  // namespace

// ----- helpers of the library's dialogs ----------------------------------------------

namespace zevrt {

// Finds the module by the address of this very function, so resources are looked up in the binary
// that contains this code, whichever program has loaded it.
HINSTANCE ownModule() { return platform::res::moduleOfAddress(reinterpret_cast<const void*>(&ownModule)); }

const char* researchCaption() { return text(IDS_CAPTION, "Brevant Solvane"); }

// A null parent gives a box without an owner window. The result is the button pressed, as
// MessageBox reports it.
int researchMessage(CWnd* parent, const char* message, UINT style) {
  HWND owner = parent ? parent->GetSafeHwnd() : nullptr;
  return ::MessageBox(owner, message, researchCaption(), style);
}

// Templates given by number are taken from the module of this code; a template given by name, or
// none at all, is left to CDialog. FALSE means the numbered template was not found.
BOOL ResearchDialog::LoadDialogTemplate(platform::res::DialogTemplate& out, HINSTANCE& module) const {
  if (!m_lpszTemplateName || !IS_INTRESOURCE(m_lpszTemplateName)) return CDialog::LoadDialogTemplate(out, module);
  module = ownModule();
  auto t = platform::res::loadDialogTemplate(
      module, platform::res::ResName(static_cast<UINT>(reinterpret_cast<uintptr_t>(m_lpszTemplateName))));
  if (!t) return FALSE;
  out = *t;
  return TRUE;
}

// Measures in pixels with the dialog's own font, for sizing list columns. If there is no device
// context or the measured width is 0, the answer is 100, so a column does not vanish.
int ResearchDialog::TextWidth(const char* s) const {
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return 100;
  HFONT font = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
  // A fresh device context carries the system font, so the dialog's font is selected for
  // measuring. The old font goes back before the context is released.
  HGDIOBJ old = font ? ::SelectObject(dc, font).handle : nullptr;
  SIZE size{};
  ::GetTextExtentPoint32(dc, s, static_cast<int>(std::strlen(s)), &size);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return size.cx > 0 ? size.cx : 100;
}

}  // namespace zevrt

// ----- CInetResearch -------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CInetResearch, CCmdTarget)

BEGIN_MESSAGE_MAP(CInetResearch, CCmdTarget)
END_MESSAGE_MAP()

CInetResearch::CInetResearch() { Load(nullptr, nullptr); }

CInetResearch::CInetResearch(const char* symbol, const char* extraText) { Load(symbol, extraText); }

CInetResearch::~CInetResearch() = default;

// Sets the whole state anew: symbol and extra text from the arguments, services and last service
// from the file. A null argument clears its text. The cached home page is dropped because it may
// belong to another symbol.
void CInetResearch::Load(const char* symbol, const char* extraText) {
  m_symbol = symbol ? symbol : "";
  m_symbol.Trim();
  m_symbol.MakeUpper();
  m_extraText = extraText ? extraText : "";
  m_extraText.Trim();
  m_homePage.Empty();
  m_services.clear();
  CPrivateProfile profile(kServiceFile);
  profile.GetValue(kLastServiceSection, kLastServiceKey, "", m_lastService);
  CString key, value;
  for (POSITION pos = profile.GetStartKeyPos(kServiceSection); pos;) {
    profile.GetNextKeyPos(kServiceSection, pos, key, value);
    // If a name occurs twice in the section, the later value replaces the earlier one.
    m_services[key] = value;
  }
}

// The null also clears the extra text, so a caller that needs both must set the symbol first and
// the extra text after it.
void CInetResearch::UpdateSymbolName(const char* symbol) { Load(symbol, nullptr); }

void CInetResearch::UpdateExtraSearchText(const char* extraText) {
  // Load receives a pointer and overwrites m_symbol, so it is given a copy instead of the member's
  // own buffer.
  const CString symbol = m_symbol;
  Load(symbol, extraText);
}

// Answers from m_homePage when that is filled and otherwise reads the file. With ask set, a
// missing page opens the editor at once, and EditHomePage refills m_homePage if the user accepts.
// Returns FALSE with an empty page when there is no symbol or still no page.
BOOL CInetResearch::GetHomePage(CString& page, BOOL ask, CWnd* parent) {
  page.Empty();
  if (m_symbol.IsEmpty()) return FALSE;
  if (m_homePage.IsEmpty()) {
    m_homePage = homePageOf(m_symbol);
    if (m_homePage.IsEmpty() && ask) EditHomePage(parent);
  }
  page = m_homePage;
  return !page.IsEmpty();
}

INT_PTR CInetResearch::EditHomePage(CWnd* parent) {
  CSymbolHomePagesDlg dlg(m_symbol, parent);
  const INT_PTR result = dlg.DoModal();
  if (result == IDOK) {
    // The accepted dialog has rewritten the file, so the cached page is out of date. The new one
    // may be empty if the symbol's entry was removed.
    m_homePage.Empty();
    m_homePage = homePageOf(m_symbol);
  }
  return result;
}

BOOL CInetResearch::GotoHomePage(BOOL ask, CWnd* parent) {
  CString page;
  // Asks without the editor, so that the question below comes before the editor opens.
  GetHomePage(page, FALSE, parent);
  // Repeats until a page exists or the user declines, since the editor can be accepted without an
  // entry for this symbol. Answering No leaves the loop and leads to the "no home page" message;
  // Cancel in the editor returns at once.
  while (page.IsEmpty() && ask && !m_symbol.IsEmpty()) {
    if (zevrt::researchMessage(parent, text(IDS_ASK_HOME_PAGE, ""), MB_YESNO | MB_ICONQUESTION) != IDYES) break;
    // Cancel in the editor ends it all, without a further word.
    if (EditHomePage(parent) != IDOK) return FALSE;
    GetHomePage(page, FALSE, parent);
  }
  if (!page.IsEmpty()) return OpenURL(page);
  // This message appears even when ask is FALSE. Without a symbol the call fails silently.
  if (!m_symbol.IsEmpty()) {
    CString message;
    message.Format(text(IDS_NO_HOME_PAGE, "No home page specified for %s"), m_symbol.GetString());
    zevrt::researchMessage(parent, message, MB_OK | MB_ICONINFORMATION);
  }
  return FALSE;
}

// Opens the named service with the current symbol and extra text filled in. The other cases return
// FALSE: an unknown name, an empty service list, or no name given. With ask set each of them shows
// a message, and the first two can lead to the editor.
BOOL CInetResearch::GotoInetSearchPage(const char* service, BOOL ask, CWnd* parent) {
  const CString name = service ? service : "";
  if (!name.IsEmpty() && !m_services.empty()) {
    auto it = m_services.find(name);
    if (it != m_services.end()) return OpenURL(ExpandTemplate(it->second));
    if (ask) {
      CString message;
      message.Format(text(IDS_NO_URL_FOR, "%s"), name.GetString());
      // Editing does not start the search again: the call still returns FALSE, and a new call is
      // needed to use an added service.
      if (zevrt::researchMessage(parent, message, MB_YESNO | MB_ICONQUESTION) == IDYES) EditInetSearchURLs(parent);
    }
    return FALSE;
  }
  if (m_services.empty()) {
    if (ask) {
      zevrt::researchMessage(parent, text(IDS_NO_SERVICES, ""), MB_OK | MB_ICONINFORMATION);
      EditInetSearchURLs(parent);
    }
    return FALSE;
  }
  // Either answer just closes the box.
  if (ask) zevrt::researchMessage(parent, text(IDS_NO_SERVICE_NAMED, ""), MB_YESNO | MB_ICONINFORMATION);
  return FALSE;
}

// Goes from the cheapest test to the dearest: the form of the address, then a request to the host,
// then the hand-over to the system. It can block while the host is slow, and a FALSE comes without
// any message.
BOOL CInetResearch::OpenURL(const char* address) {
  if (!address || !platform::isWebAddress(address)) return FALSE;
  if (!answersRequest(address)) return FALSE;
  return platform::openUrl(address) ? TRUE : FALSE;
}

INT_PTR CInetResearch::EditInetSearchURLs(CWnd* parent) {
  CInetSymbolSearchDlg dlg(parent);
  const INT_PTR result = dlg.DoModal();
  if (result == IDOK) {
    // Load overwrites both members, so it gets copies. Reading again brings in the edited services
    // and keeps the symbol and extra text.
    const CString symbol = m_symbol;
    const CString extra = m_extraText;
    Load(symbol, extra);
  }
  return result;
}

// Tells which placeholders a template holds, as a set of bits. A template with neither, such as a
// fixed address, has class 0.
int CInetResearch::ServiceClass(const char* templateText) {
  const std::string_view t = templateText ? templateText : "";
  int c = 0;
  if (t.find(symbolPlaceholder()) != std::string_view::npos) c |= kUsesSymbol;
  if (t.find(extraPlaceholder()) != std::string_view::npos) c |= kUsesExtra;
  return c;
}

// The low two bits of the filter choose the test and the rest is the mask. Bit 1 accepts a class
// that shares a bit with the mask: 13 is 1 + 12 and accepts 4, 8 and 12. Bit 2 demands the exact
// class: 14 is 2 + 12 and accepts only 12, and 6 accepts only 4. Filter 0 accepts everything,
// class 0 included; a mask without either mode bit accepts nothing.
bool CInetResearch::FilterLists(int filter, int serviceClass) {
  if (filter == 0) return true;
  if (filter & 1) return (serviceClass & (filter & ~1)) != 0;
  if (filter & 2) return serviceClass == (filter & ~2);
  return false;
}

int CInetResearch::EnumInetServiceNames(CStringArray& names, int filter) const {
  // The array is emptied first, so the count returned is the number of matches of this call alone.
  names.RemoveAll();
  for (const auto& [name, url] : m_services) {
    if (name.IsEmpty()) continue;
    if (FilterLists(filter, ServiceClass(url))) names.Add(name);
  }
  return static_cast<int>(names.GetSize());
}

// Gives the stored template with its placeholders still in it; ExpandTemplate fills them. FALSE
// leaves url empty.
BOOL CInetResearch::GetInetSearchURL(const char* service, CString& url, BOOL edit, CWnd* parent) {
  url.Empty();
  const CString name = service ? service : "";
  auto it = m_services.find(name);
  if (it == m_services.end() && edit) {
    EditInetSearchURLs(parent);
    // An accepted edit clears and refills m_services, which makes the old iterator invalid, so the
    // name is looked up again.
    it = m_services.find(name);
  }
  if (it == m_services.end()) return FALSE;
  url = it->second;
  return TRUE;
}

BOOL CInetResearch::IsServiceAvailable(const char* service) const {
  return service && m_services.find(CString(service)) != m_services.end();
}

// Works byte by byte: letters, digits and - . _ ~ stay, and any other byte becomes % and two hex
// digits. "A B" gives "A%20B" and "$X" gives "%24X". Null gives an empty text.
CString CInetResearch::PercentEncode(const char* s) {
  static const char* hex = "0123456789ABCDEF";
  CString out;
  for (const char* p = s ? s : ""; *p; ++p) {
    // As unsigned, a byte above 127 gives table indexes from 0 to 15; a signed char could make
    // them negative.
    const auto c = static_cast<unsigned char>(*p);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

CString CInetResearch::ExpandTemplate(const char* templateText) const {
  CString url = templateText ? templateText : "";
  // Encoded texts hold no '<', so the symbol cannot bring in a placeholder.
  replaceFirst(url, symbolPlaceholder(), PercentEncode(m_symbol));
  // Without an extra text the symbol takes its place. With symbol ABC, no extra text and the
  // default placeholders, "q=<SYMBOL>+<EXTRA>" becomes "q=ABC+ABC".
  replaceFirst(url, extraPlaceholder(), PercentEncode(m_extraText.IsEmpty() ? m_symbol : m_extraText));
  return url;
}

// Puts a plain letter in place of the placeholders before testing, because their angle brackets do
// not belong in an address and the template is to be judged by its filled-in form.
bool CInetResearch::IsWebTemplate(const char* templateText) {
  CString probe = templateText ? templateText : "";
  probe.Replace(symbolPlaceholder(), "X");
  probe.Replace(extraPlaceholder(), "X");
  return platform::isWebAddress(probe.view());
}

// Stores the choice at once, in a profile object of its own. Null or an empty name removes the
// key, so that the next Load finds no last service.
void CInetResearch::SetLastService(const char* name) {
  CPrivateProfile profile(kServiceFile);
  if (name && *name) {
    m_lastService = name;
    profile.SetValue(kLastServiceSection, kLastServiceKey, name);
  } else {
    m_lastService.Empty();
    profile.RemoveKey(kLastServiceSection, kLastServiceKey);
  }
  profile.Write();
}

int CInetResearch::DoInetSearch(CWnd* parent) {
  // The dialog works on this very object, so the symbol, extra text and last service it sets
  // remain after it closes.
  CInetSearchInfoDlg dlg(*this, parent);
  dlg.DoModal();
  // The result is 2 however the dialog ended.
  return 2;
}

// ----- CInetSearchInfoDlg --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CInetSearchInfoDlg, zevrt::ResearchDialog)
  ON_BN_CLICKED(IDC_USE_SYMBOL, OnUseSymbol)
  ON_BN_CLICKED(IDC_USE_OTHER, OnUseOther)
  ON_EN_CHANGE(IDC_SYMBOL, OnTextChanged)
  ON_EN_CHANGE(IDC_OTHER, OnTextChanged)
  ON_BN_CLICKED(IDC_BOTH_ONLY, OnBothOnly)
  ON_LBN_SELCHANGE(IDC_SERVICES, OnServiceChanged)
  ON_BN_CLICKED(IDC_HOMEPAGE, OnHomePage)
  ON_BN_CLICKED(IDC_EDIT_SERVICES, OnEditServices)
  ON_BN_CLICKED(IDC_BEGIN, OnBegin)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CInetSearchInfoDlg::CInetSearchInfoDlg(CInetResearch& research, CWnd* parent)
    : ResearchDialog(IDD, parent), m_research(research) {}

// Covers pictures still held when OnDestroy has not run. OnDestroy sets the handles to null, so
// nothing is freed twice.
CInetSearchInfoDlg::~CInetSearchInfoDlg() {
  for (HBITMAP& b : m_pictures) {
    if (b) ::DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    b = nullptr;
  }
}

BOOL CInetSearchInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Resources 133 to 136: the first three are the active pictures of steps 1 to 3, and the fourth,
  // index 3, is the inactive picture they share.
  for (int i = 0; i < 4; ++i) m_pictures[i] = ::LoadBitmap(zevrt::ownModule(), MAKEINTRESOURCE(133 + i));
  SetDlgItemText(IDC_SYMBOL, m_research.GetSymbol());
  SetDlgItemText(IDC_OTHER, m_research.GetExtraSearchText());
  CheckDlgButton(IDC_USE_SYMBOL, m_research.GetSymbol().IsEmpty() ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(IDC_USE_OTHER, m_research.GetExtraSearchText().IsEmpty() ? BST_UNCHECKED : BST_CHECKED);
  SetStepPicture(IDC_STEP1, 0, true);
  // The list comes before the controls, because the state of the Begin button depends on the
  // service selected in it.
  FillServices();
  UpdateControls();
  return TRUE;
}

void CInetSearchInfoDlg::OnDestroy() {
  // The pictures leave the statics before they are freed.
  for (int id : {IDC_STEP1, IDC_STEP2, IDC_STEP3}) SendDlgItemMessage(id, STM_SETIMAGE, IMAGE_BITMAP, 0);
  for (HBITMAP& b : m_pictures) {
    if (b) ::DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    b = nullptr;
  }
  CDialog::OnDestroy();
}

CString CInetSearchInfoDlg::ItemText(int id) const { return itemText(m_hWnd, id); }

// Sends the picture only when the static shows a different one, since UpdateControls calls this at
// every keystroke. A picture that failed to load leaves the static as it was.
void CInetSearchInfoDlg::SetStepPicture(int id, int activeIndex, bool active) {
  HBITMAP picture = m_pictures[active ? activeIndex : 3];
  if (picture && reinterpret_cast<HBITMAP>(SendDlgItemMessage(id, STM_GETIMAGE, IMAGE_BITMAP)) != picture)
    SendDlgItemMessage(id, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
}

void CInetSearchInfoDlg::FillServices() {
  const bool symbol = IsDlgButtonChecked(IDC_USE_SYMBOL) == BST_CHECKED;
  const bool other = IsDlgButtonChecked(IDC_USE_OTHER) == BST_CHECKED;
  // The filter follows the ticked boxes. 13 lists services that use either text and serves both
  // when nothing is ticked and when both are; 14 wants both texts in the template; 6 and 10 want
  // exactly one of them.
  int filter = 13;
  if (symbol && other) {
    filter = IsDlgButtonChecked(IDC_BOTH_ONLY) == BST_CHECKED ? 14 : 13;
  } else if (symbol) {
    filter = 6;
  } else if (other) {
    filter = 10;
  }
  CStringArray names;
  m_research.EnumInetServiceNames(names, filter);
  SendDlgItemMessage(IDC_SERVICES, LB_RESETCONTENT);
  // Tells real services from the notice that fills an empty list; without it SelectedService could
  // return the notice as a name.
  m_hasServices = names.GetSize() > 0;
  if (!m_hasServices) {
    SendDlgItemMessage(IDC_SERVICES, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(text(IDS_NO_SERVICES_LISTED, "<No services available>")));
    return;
  }
  // The last service used is selected if it passed the filter, otherwise the first row. The index
  // in names serves as the list index, so the list box must keep the order in which the rows are
  // added.
  int chosen = 0;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    SendDlgItemMessage(IDC_SERVICES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].GetString()));
    if (names[i] == m_research.GetLastService()) chosen = static_cast<int>(i);
  }
  SendDlgItemMessage(IDC_SERVICES, LB_SETCURSEL, static_cast<WPARAM>(chosen));
}

// Returns an empty text when there is nothing to select, nothing is selected or the list reports
// an error; callers treat all of these as no choice.
CString CInetSearchInfoDlg::SelectedService() const {
  if (!m_hasServices) return CString();
  const int sel = static_cast<int>(SendDlgItemMessage(IDC_SERVICES, LB_GETCURSEL));
  if (sel < 0) return CString();
  const int length = static_cast<int>(SendDlgItemMessage(IDC_SERVICES, LB_GETTEXTLEN, static_cast<WPARAM>(sel)));
  if (length <= 0) return CString();
  // LB_GETTEXTLEN leaves out the terminating zero that LB_GETTEXT writes, hence the extra byte.
  std::string buf(static_cast<size_t>(length) + 1, '\0');
  SendDlgItemMessage(IDC_SERVICES, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf.data()));
  return CString(buf.c_str());
}

// Derives the state of all controls from the boxes, the texts and the selection. It stores
// nothing, so handlers can call it after any change, but it must come after FillServices when the
// list changes too.
void CInetSearchInfoDlg::UpdateControls() {
  const bool symbol = IsDlgButtonChecked(IDC_USE_SYMBOL) == BST_CHECKED;
  const bool other = IsDlgButtonChecked(IDC_USE_OTHER) == BST_CHECKED;
  const CString symbolText = ItemText(IDC_SYMBOL);
  const CString otherText = ItemText(IDC_OTHER);
  enable(m_hWnd, IDC_SYMBOL, symbol);
  enable(m_hWnd, IDC_OTHER, other);
  enable(m_hWnd, IDC_HOMEPAGE, !symbolText.IsEmpty());
  const bool step2 = symbol || other;
  enable(m_hWnd, IDC_SERVICES, step2 && m_hasServices);
  enable(m_hWnd, IDC_EDIT_SERVICES, step2);
  enable(m_hWnd, IDC_BOTH_ONLY, symbol && other);
  // A text counts only while its box is ticked; a symbol left in the field does not enable Begin
  // by itself.
  const bool someText = (symbol && !symbolText.IsEmpty()) || (other && !otherText.IsEmpty());
  const bool step3 = step2 && someText && !SelectedService().IsEmpty();
  enable(m_hWnd, IDC_BEGIN, step3);
  SetStepPicture(IDC_STEP2, 1, step2);
  SetStepPicture(IDC_STEP3, 2, step3);
}

// Unticking also empties the field. The boxes decide the filter, so the list is rebuilt first and
// the buttons then follow its new selection.
void CInetSearchInfoDlg::OnUseSymbol() {
  if (IsDlgButtonChecked(IDC_USE_SYMBOL) != BST_CHECKED) SetDlgItemText(IDC_SYMBOL, "");
  FillServices();
  UpdateControls();
}

void CInetSearchInfoDlg::OnUseOther() {
  if (IsDlgButtonChecked(IDC_USE_OTHER) != BST_CHECKED) SetDlgItemText(IDC_OTHER, "");
  FillServices();
  UpdateControls();
}

// Typing does not affect the filter, so the list is left alone and keeps its selection.
void CInetSearchInfoDlg::OnTextChanged() { UpdateControls(); }

void CInetSearchInfoDlg::OnBothOnly() {
  FillServices();
  UpdateControls();
}

void CInetSearchInfoDlg::OnServiceChanged() { UpdateControls(); }

// Uses the symbol in the field whether or not its box is ticked. UpdateSymbolName clears the extra
// text in m_research, but the field keeps it and OnBegin reads it from there.
void CInetSearchInfoDlg::OnHomePage() {
  const CString symbol = ItemText(IDC_SYMBOL);
  if (symbol.IsEmpty()) return;
  m_research.UpdateSymbolName(symbol);
  m_research.GotoHomePage(TRUE, this);
}

void CInetSearchInfoDlg::OnEditServices() {
  // Only an accepted edit has reloaded the services in m_research, so after Cancel the list is
  // still right.
  if (m_research.EditInetSearchURLs(this) != IDOK) return;
  FillServices();
  UpdateControls();
}

void CInetSearchInfoDlg::OnBegin() {
  const CString service = SelectedService();
  if (service.IsEmpty()) return;
  // An unticked box passes an empty text, even if its field holds something.
  const CString symbol = IsDlgButtonChecked(IDC_USE_SYMBOL) == BST_CHECKED ? ItemText(IDC_SYMBOL) : CString();
  const CString other = IsDlgButtonChecked(IDC_USE_OTHER) == BST_CHECKED ? ItemText(IDC_OTHER) : CString();
  m_research.UpdateSymbolName(symbol);
  // Must follow UpdateSymbolName, which would otherwise wipe the extra text; this call keeps the
  // symbol just set.
  m_research.UpdateExtraSearchText(other);
  m_research.GotoInetSearchPage(service, FALSE, this);
  // The service is remembered whether or not its page could be opened.
  m_research.SetLastService(service);
}

// ----- CInetSymbolSearchDlg ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CInetSymbolSearchDlg, zevrt::ResearchDialog)
  ON_EN_CHANGE(IDC_NAME, OnNameChanged)
  ON_EN_CHANGE(IDC_ADDRESS, OnAddressChanged)
  ON_BN_CLICKED(IDC_ADD, OnAdd)
  ON_BN_CLICKED(IDC_REMOVE, OnRemove)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST, OnItemChanged)
END_MESSAGE_MAP()

CInetSymbolSearchDlg::CInetSymbolSearchDlg(CWnd* parent)
    : ResearchDialog(IDD, parent), m_profile(std::make_unique<CPrivateProfile>(CInetResearch::kServiceFile)) {}

CInetSymbolSearchDlg::~CInetSymbolSearchDlg() = default;

BOOL CInetSymbolSearchDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_LIST, this);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, text(IDS_COLUMN_SERVICE, "Service"), LVCFMT_LEFT, TextWidth("WWWWWWWWWWW"));
  m_list.InsertColumn(1, text(IDS_COLUMN_URL, "Search URL"), LVCFMT_LEFT, TextWidth("WWWWWWWWWWWWWWWWWWWWWWWW"));
  // The map puts the rows in order of name and keeps the last value of a repeated key.
  std::map<CString, CString> rows;
  CString key, value;
  for (POSITION pos = m_profile->GetStartKeyPos(CInetResearch::kServiceSection); pos;) {
    m_profile->GetNextKeyPos(CInetResearch::kServiceSection, pos, key, value);
    rows[key] = value;
  }
  // While m_filling is set, changes made by the code are not taken for the user's: the handlers
  // then copy nothing between the list and the fields.
  m_filling = true;
  for (const auto& [name, url] : rows) {
    const int row = m_list.InsertItem(m_list.GetItemCount(), name);
    m_list.SetItemText(row, 1, url);
  }
  m_filling = false;
  UpdateButtons();
  return TRUE;
}

// The match is exact, case included, so "News" and "news" are two services. An empty name matches
// no row and gives -1.
int CInetSymbolSearchDlg::FindRow(const CString& name) const {
  if (name.IsEmpty()) return -1;
  for (int i = 0; i < m_list.GetItemCount(); ++i)
    if (m_list.GetItemText(i, 0) == name) return i;
  return -1;
}

int CInetSymbolSearchDlg::SelectedRow() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }

void CInetSymbolSearchDlg::SelectRow(int row) {
  m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(row, FALSE);
}

void CInetSymbolSearchDlg::UpdateButtons() {
  const bool both = !itemText(m_hWnd, IDC_NAME).IsEmpty() && !itemText(m_hWnd, IDC_ADDRESS).IsEmpty();
  enable(m_hWnd, IDC_REMOVE, SelectedRow() >= 0);
  enable(m_hWnd, IDC_ADD, both);
  // Makes Enter add the entry while both fields are filled, and close the dialog with OK
  // otherwise.
  SetDefID(both ? IDC_ADD : IDOK);
}

void CInetSymbolSearchDlg::OnItemChanged(NMHDR* header, LRESULT* result) {
  if (result) *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  if (!change || !m_list.m_hWnd) return;
  // The list reports every change of state, focus included; only the step from unselected to
  // selected should load the fields.
  const bool selected = (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED);
  if (selected && !m_filling && change->iItem >= 0) {
    // Setting the name fires OnNameChanged, which would otherwise search the list in the middle of
    // the copy.
    m_filling = true;
    SetDlgItemText(IDC_NAME, m_list.GetItemText(change->iItem, 0));
    SetDlgItemText(IDC_ADDRESS, m_list.GetItemText(change->iItem, 1));
    m_filling = false;
  }
  UpdateButtons();
}

void CInetSymbolSearchDlg::OnNameChanged() {
  if (!m_filling && m_list.m_hWnd) {
    const int row = FindRow(itemText(m_hWnd, IDC_NAME));
    if (row >= 0 && row != SelectedRow()) {
      // Typing the name of an existing service selects its row, and the flag stops OnItemChanged
      // from copying the row over the fields. An address the user has already typed is kept.
      m_filling = true;
      SelectRow(row);
      m_filling = false;
    }
  }
  UpdateButtons();
}

void CInetSymbolSearchDlg::OnAddressChanged() { UpdateButtons(); }

// Adds a service or, when the name is already listed, replaces its address. List and profile
// object are changed together so that they agree; the Write in OnOK stores the result.
void CInetSymbolSearchDlg::OnAdd() {
  const CString name = itemText(m_hWnd, IDC_NAME);
  const CString url = itemText(m_hWnd, IDC_ADDRESS);
  if (name.IsEmpty() || url.IsEmpty()) {
    zevrt::researchMessage(this, text(IDS_NEED_BOTH_TEXTS, ""), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // A key that could not be read back would be lost or damaged in the file, so it is refused here
  // and the name field gets the focus.
  if (!isProfileKey(name)) {
    zevrt::researchMessage(this, text(IDS_BAD_NAME, ""), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(IDC_NAME));
    return;
  }
  if (!CInetResearch::IsWebTemplate(url)) {
    zevrt::researchMessage(this, text(IDS_BAD_TEMPLATE, ""), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(IDC_ADDRESS));
    return;
  }
  m_filling = true;
  int row = FindRow(name);
  if (row < 0) row = m_list.InsertItem(m_list.GetItemCount(), name);
  m_list.SetItemText(row, 1, url);
  m_profile->SetValue(CInetResearch::kServiceSection, name, url);
  SetDlgItemText(IDC_NAME, "");
  SetDlgItemText(IDC_ADDRESS, "");
  m_filling = false;
  UpdateButtons();
}

void CInetSymbolSearchDlg::OnRemove() {
  const int row = SelectedRow();
  if (row < 0) {
    zevrt::researchMessage(this, text(IDS_NOTHING_SELECTED, ""), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The name has to be read before the row is deleted, since it is also the key to remove from the
  // profile.
  const CString name = m_list.GetItemText(row, 0);
  m_filling = true;
  m_list.DeleteItem(row);
  m_filling = false;
  m_profile->RemoveKey(CInetResearch::kServiceSection, name);
  UpdateButtons();
}

void CInetSymbolSearchDlg::OnOK() {
  if (!m_profile->Write()) {
    // The dialog stays, so the user may try again or cancel.
    zevrt::researchMessage(this, text(IDS_NOT_SAVED, ""), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CDialog::OnOK();
}

// ----- CSymbolHomePagesDlg -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSymbolHomePagesDlg, zevrt::ResearchDialog)
  ON_EN_CHANGE(IDC_SYMBOL, OnSymbolChanged)
  ON_EN_SETFOCUS(IDC_PAGE, OnPageFocus)
  ON_BN_CLICKED(IDC_ADD, OnAdd)
  ON_BN_CLICKED(IDC_UPDATE, OnUpdate)
  ON_BN_CLICKED(IDC_REMOVE, OnRemove)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST, OnItemChanged)
END_MESSAGE_MAP()

CSymbolHomePagesDlg::CSymbolHomePagesDlg(const char* symbol, CWnd* parent)
    : ResearchDialog(IDD, parent),
      m_symbol(symbol ? symbol : ""),
      m_profile(std::make_unique<CPrivateProfile>(CInetResearch::kHomePageFile)) {
  // Brings the symbol into the form that CInetResearch and TakeTexts use, trimmed and in upper
  // case.
  m_symbol.Trim();
  m_symbol.MakeUpper();
}

CSymbolHomePagesDlg::~CSymbolHomePagesDlg() = default;

namespace {
// The text offered as a start for a new page. It is compared as a whole elsewhere, to tell whether
// the user has changed it.
CString pageTemplate() { return CString(CSymbolHomePagesDlg::kPagePrefix) + CSymbolHomePagesDlg::kPageSuffix; }
}  // namespace

BOOL CSymbolHomePagesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_LIST, this);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, text(IDS_COLUMN_SYMBOL, "Symbol Name"), LVCFMT_LEFT, TextWidth("WWWWWW"));
  m_list.InsertColumn(1, text(IDS_COLUMN_HOME_PAGE, "Home Page"), LVCFMT_LEFT, TextWidth("WWWWWWWWWWWWWWWWWWW"));
  std::map<CString, CString> rows;
  CString key, value;
  for (POSITION pos = m_profile->GetStartKeyPos(CInetResearch::kHomePageSection); pos;) {
    m_profile->GetNextKeyPos(CInetResearch::kHomePageSection, pos, key, value);
    rows[key] = value;
  }
  m_filling = true;
  for (const auto& [symbol, page] : rows) SetRow(-1, symbol, page);
  if (!m_symbol.IsEmpty()) {
    SetDlgItemText(IDC_SYMBOL, m_symbol);
    SetDlgItemText(IDC_PAGE, pageTemplate());
    if (const int row = FindRow(m_symbol); row >= 0) SelectRow(row);
  }
  m_filling = false;
  return TRUE;
}

// Ignores case, as the lookup in homePageOf does, so an entry stored in lower case is found and
// replaced instead of doubled.
int CSymbolHomePagesDlg::FindRow(const CString& symbol) const {
  if (symbol.IsEmpty()) return -1;
  for (int i = 0; i < m_list.GetItemCount(); ++i)
    if (m_list.GetItemText(i, 0).CompareNoCase(symbol) == 0) return i;
  return -1;
}

int CSymbolHomePagesDlg::SelectedRow() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }

void CSymbolHomePagesDlg::SelectRow(int row) {
  m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(row, FALSE);
}

// A negative row appends a new one, so the -1 of FindRow can be passed straight in. An existing
// row has its symbol rewritten as well, which is how a rename works.
void CSymbolHomePagesDlg::SetRow(int row, const CString& symbol, const CString& page) {
  if (row < 0) row = m_list.InsertItem(m_list.GetItemCount(), symbol);
  else m_list.SetItemText(row, 0, symbol);
  m_list.SetItemText(row, 1, page);
}

// Reads both fields and checks them for OnAdd and OnUpdate. On false the user has already been
// told why, and the caller just returns.
bool CSymbolHomePagesDlg::TakeTexts(CString& symbol, CString& page) {
  symbol = itemText(m_hWnd, IDC_SYMBOL);
  symbol.MakeUpper();
  page = itemText(m_hWnd, IDC_PAGE);
  if (symbol.IsEmpty() || page.IsEmpty()) {
    zevrt::researchMessage(this, text(IDS_NEED_BOTH_TEXTS, ""), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  if (!isProfileKey(symbol)) {
    zevrt::researchMessage(this, text(IDS_BAD_NAME, ""), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(IDC_SYMBOL));
    return false;
  }
  // The start text is refused if left unchanged, whatever the address test would say of it.
  if (page == pageTemplate() || !platform::isWebAddress(page.view())) {
    zevrt::researchMessage(this, text(IDS_BAD_HOME_PAGE, ""), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(IDC_PAGE));
    return false;
  }
  return true;
}

void CSymbolHomePagesDlg::OnItemChanged(NMHDR* header, LRESULT* result) {
  if (result) *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  if (!change || m_filling || change->iItem < 0 || !m_list.m_hWnd) return;
  if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) {
    m_filling = true;
    SetDlgItemText(IDC_SYMBOL, m_list.GetItemText(change->iItem, 0));
    SetDlgItemText(IDC_PAGE, m_list.GetItemText(change->iItem, 1));
    m_filling = false;
  }
}

void CSymbolHomePagesDlg::OnSymbolChanged() {
  if (m_filling) return;
  // Offers the start text only when a symbol is being typed and the page field is empty, so a page
  // already entered is not overwritten.
  if (!itemText(m_hWnd, IDC_SYMBOL).IsEmpty() && itemText(m_hWnd, IDC_PAGE).IsEmpty()) {
    m_filling = true;
    SetDlgItemText(IDC_PAGE, pageTemplate());
    m_filling = false;
  }
}

// If the start text is untouched, puts the caret between its prefix and suffix, where the name is
// to be typed. Equal start and end positions mean a caret without a selection.
void CSymbolHomePagesDlg::OnPageFocus() {
  if (itemText(m_hWnd, IDC_PAGE) != pageTemplate()) return;
  const int at = static_cast<int>(std::strlen(kPagePrefix));
  SendDlgItemMessage(IDC_PAGE, EM_SETSEL, static_cast<WPARAM>(at), at);
}

void CSymbolHomePagesDlg::OnAdd() {
  CString symbol, page;
  if (!TakeTexts(symbol, page)) return;
  // A symbol has one page: adding it again replaces its row.
  m_filling = true;
  SetRow(FindRow(symbol), symbol, page);
  m_filling = false;
}

// Changes the selected row, its symbol included, whereas OnAdd goes by the symbol typed.
void CSymbolHomePagesDlg::OnUpdate() {
  const int row = SelectedRow();
  if (row < 0) {
    zevrt::researchMessage(this, text(IDS_NOTHING_SELECTED, ""), MB_OK | MB_ICONINFORMATION);
    return;
  }
  CString symbol, page;
  if (!TakeTexts(symbol, page)) return;
  m_filling = true;
  // The row is renamed before the duplicates go. The loop below runs from the end, so deleting a
  // row does not shift those still to be checked. If row 2 takes the symbol of row 0, row 2 is
  // skipped and row 0 is deleted.
  SetRow(row, symbol, page);
  // Renamed onto another row's symbol: the two become one.
  for (int i = m_list.GetItemCount() - 1; i >= 0; --i)
    if (i != row && m_list.GetItemText(i, 0).CompareNoCase(symbol) == 0) m_list.DeleteItem(i);
  m_filling = false;
}

void CSymbolHomePagesDlg::OnRemove() {
  int row = SelectedRow();
  // With no row selected, the symbol typed in the field says which one to remove.
  if (row < 0) row = FindRow(itemText(m_hWnd, IDC_SYMBOL));
  if (row < 0) {
    zevrt::researchMessage(this, text(IDS_NOTHING_SELECTED, ""), MB_OK | MB_ICONINFORMATION);
    return;
  }
  m_filling = true;
  m_list.DeleteItem(row);
  m_filling = false;
}

// The list holds all edits until now; add, update and remove have not touched the profile. If the
// write fails the dialog stays open, and the next OK builds the section from the list again.
void CSymbolHomePagesDlg::OnOK() {
  // Removing the whole section first gets rid of keys whose rows were deleted or renamed; setting
  // the values alone would leave them behind.
  m_profile->RemoveSection(CInetResearch::kHomePageSection);
  m_profile->CreateSection(CInetResearch::kHomePageSection);
  for (int i = 0; i < m_list.GetItemCount(); ++i)
    m_profile->SetValue(CInetResearch::kHomePageSection, m_list.GetItemText(i, 0), m_list.GetItemText(i, 1));
  if (!m_profile->Write()) {
    zevrt::researchMessage(this, text(IDS_NOT_SAVED, ""), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CDialog::OnOK();
}
