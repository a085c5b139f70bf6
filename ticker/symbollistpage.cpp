// The ticker's own property page: the symbol list, the numbers of quote
// and headline rows and whether headlines are shown. It talks to the
// control only through the control's dispatch interface.
#include <cctype>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ole/olectl.h"
#include "platform/ole/variant.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/controls.h"
#include "rt/dataservicerights.h"
#include "ticker/tickerctrl_ids.h"
#include "ticker/tickerpage.h"

namespace {

using namespace zevticker;

// Edits a ticker's settings from a property sheet. SetObjects makes readControl copy the symbols,
// row counts and headline flag into members, and OnInitDialog fills the dialog items from them, so
// the objects must be set before the dialog is created. From then on the dialog items hold the
// edited state, and OnApply reads them back and writes them to the control. The edit handlers call
// markDirty, which tells the sheet that there is something to apply.
constexpr int kList = 201, kEdit = 206, kAdd = 8025, kDelete = 203, kImport = 207, kUp = 8023, kDown = 8020,
              kQuoteRows = 212, kHeadlineRows = 213, kShowHeadlines = 215;
// The text buffers hold 80 bytes: 79 characters and the closing zero.
constexpr size_t kSymbolMax = 79;

std::string upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char above 127 can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool newsEntitled() { return g_appDataServiceRights.GetServiceBoolean(static_cast<ServiceBoolean>(3)) != 0; }

class CZEV_SymbolListPage : public COlePropertyPage {
  DECLARE_OLECREATE_EX(CZEV_SymbolListPage)

 public:
  CZEV_SymbolListPage() : COlePropertyPage(111, 107) { SetHelpInfo(moduleText(109), moduleText(108)); }

  // Only the first object is read; a ticker that gives no symbol list is
  // not one this page can edit.
  HRESULT SetObjects(std::vector<IDispatch*> objects) override {
    // The objects are stored first because readControl works on GetObjects().
    COlePropertyPage::SetObjects(std::move(objects));
    return readControl() ? S_OK : E_NOINTERFACE;
  }

  BOOL OnInitDialog() override {
    COlePropertyPage::OnInitDialog();
    if (CWnd* frame = GetParent()) frame->SetWindowText(moduleText(128) + " Properties");
    for (const std::string& s : m_symbols) SendDlgItemMessage(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    fillRows(kQuoteRows, m_quoteRows);
    // Without the news right the headline combo box stays empty as well as disabled, and OnApply
    // recognises that by its count of 0.
    if (newsEntitled()) {
      fillRows(kHeadlineRows, m_headlineRows);
    } else {
      m_headlines = false;
      ::EnableWindow(::GetDlgItem(m_hWnd, kHeadlineRows), FALSE);
    }
    CheckDlgButton(kShowHeadlines, m_headlines ? BST_CHECKED : BST_UNCHECKED);
    ::ShowWindow(::GetDlgItem(m_hWnd, kUp), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, kDown), SW_HIDE);
    GotoDlgCtrl(GetDlgItem(kEdit));
    // FALSE tells the dialog manager that the focus has been set here and must not be moved to the
    // first item.
    return FALSE;
  }

  BOOL OnApply() override {
    if (IDispatch* ticker = firstTicker()) {
      // FALSE means the driver does not release the pointer, so the Release below pairs with the
      // QueryInterface in firstTicker.
      COleDispatchDriver d(ticker, FALSE);
      d.SetProperty(kDispNewsHeadline, VT_I4, static_cast<LONG>(IsDlgButtonChecked(kShowHeadlines) ? 1 : 0));
      // The combo index is the row count itself: "None" is entry 0 and "2 Line" is entry 2.
      d.SetProperty(kDispRowsSymbol, VT_I4, static_cast<LONG>(SendDlgItemMessage(kQuoteRows, CB_GETCURSEL)));
      const LRESULT headlineRows = SendDlgItemMessage(kHeadlineRows, CB_GETCOUNT) > 0
                                       ? SendDlgItemMessage(kHeadlineRows, CB_GETCURSEL)
                                       : -1;
      d.SetProperty(kDispRowsNews, VT_I4, static_cast<LONG>(headlineRows));
      // The list is sent as zero-ended symbols with one more zero to close it. AB and C become A,
      // B, 0, C, 0, 0, six bytes; an empty list is a single zero.
      std::string bytes;
      const int n = static_cast<int>(SendDlgItemMessage(kList, LB_GETCOUNT));
      for (int i = 0; i < n; ++i) {
        const LRESULT len = SendDlgItemMessage(kList, LB_GETTEXTLEN, static_cast<WPARAM>(i));
        // LB_GETTEXT takes no buffer size, so the length has to be checked before the copy. Longer
        // entries are left out.
        if (len < 0 || static_cast<size_t>(len) > kSymbolMax) continue;
        char text[kSymbolMax + 1] = {};
        SendDlgItemMessage(kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        // An empty entry would add a lone zero, which a reader takes for the end of the list.
        if (!text[0]) continue;
        bytes += text;
        bytes += '\0';
      }
      bytes += '\0';
      // The length is passed along because the data holds zeros inside, where a plain string would
      // stop.
      VARIANT list = platform::ole::varBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
      d.SetProperty(kDispSymbolList, VT_VARIANT, &list);
      VariantClear(&list);
      ticker->Release();
    }
    m_dirty = false;
    SetModified(FALSE);
    return CPropertyPage::OnApply();
  }

  // The page's own rule of what makes it dirty (typing a symbol does not).
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED) {
      switch (id) {
        case kAdd:
          add();
          return TRUE;
        case kDelete:
          remove();
          return TRUE;
        case kImport:
          import();
          return TRUE;
        case kShowHeadlines:
          showHeadlinesClicked();
          return TRUE;
        default:
          break;
      }
    } else if (code == CBN_SELCHANGE && (id == kQuoteRows || id == kHeadlineRows)) {
      // CBN_SELCHANGE comes from the user's choice and not from CB_SETCURSEL, so filling the boxes
      // does not make the page dirty.
      markDirty();
      return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
  }

 private:
  // The first object that is a ticker (its dispatch, AddRef'd), or null.
  IDispatch* firstTicker() const {
    for (IDispatch* object : GetObjects()) {
      void* p = nullptr;
      if (object && SUCCEEDED(object->QueryInterface(kTickerIid, &p)) && p) return static_cast<IDispatch*>(p);
    }
    return nullptr;
  }

  // False when the first object is a ticker without a symbol list.
  bool readControl() {
    // A second SetObjects replaces the earlier symbols instead of adding to them.
    m_symbols.clear();
    if (GetObjects().empty() || !GetObjects().front()) return true;
    void* p = nullptr;
    if (FAILED(GetObjects().front()->QueryInterface(kTickerIid, &p)) || !p) return true;
    auto* ticker = static_cast<IDispatch*>(p);
    COleDispatchDriver d(ticker, FALSE);
    // Even an empty list holds its closing zero byte; no bytes at all (or
    // a null string, which the call hands on as an empty one) is no list.
    VARIANT list;
    VariantInit(&list);
    if (FAILED(d.GetProperty(kDispSymbolList, VT_VARIANT, &list)) || list.vt != VT_BSTR || !list.bstrVal ||
        SysStringByteLen(list.bstrVal) == 0) {
      VariantClear(&list);
      ticker->Release();
      return false;
    }
    // The BSTR carries single bytes, not wide characters, hence the byte length.
    const char* bytes = reinterpret_cast<const char*>(list.bstrVal);
    const size_t n = SysStringByteLen(list.bstrVal);
    size_t at = 0;
    // An empty entry or the end of the data stops the loop. For A, B, 0, C, 0, 0 the start moves
    // from 0 to 3 to 5, where the closing zero ends it. strnlen keeps a last symbol without its
    // zero inside the data.
    while (at < n && bytes[at]) {
      const size_t len = strnlen(bytes + at, n - at);
      m_symbols.emplace_back(bytes + at, len);
      at += len + 1;
    }
    VariantClear(&list);
    LONG v = 0;
    // A property that cannot be read leaves its member as it was.
    if (SUCCEEDED(d.GetProperty(kDispRowsSymbol, VT_I4, &v))) m_quoteRows = static_cast<int>(v);
    if (SUCCEEDED(d.GetProperty(kDispRowsNews, VT_I4, &v))) m_headlineRows = static_cast<int>(v);
    if (SUCCEEDED(d.GetProperty(kDispNewsHeadline, VT_I4, &v))) m_headlines = v != 0;
    ticker->Release();
    return true;
  }

  void fillRows(int id, int selected) {
    for (const char* entry : {"None", "1 Line", "2 Line", "3 Line", "4 Line", "5 Line"})
      SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    // A value outside 0 to 5 selects nothing.
    SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(selected));
  }

  void markDirty() {
    // The sheet is told on the first change only, until OnApply clears the flag.
    if (!m_dirty) SetModifiedFlag(TRUE);
    m_dirty = true;
  }

  // Service limit 5 (unsigned: "unlimited" never stops).
  bool roomForOneMore() {
    const uint32_t limit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_QUOTE_SYMBOLS);
    // With a limit of 3 a symbol is accepted at a count of 2 and refused at 3.
    return static_cast<uint32_t>(SendDlgItemMessage(kList, LB_GETCOUNT)) < limit;
  }

  // Upper-cases the typed text and appends it without looking for duplicates. When the limit
  // refuses it, the text stays in the edit field; in each case the focus returns there.
  void add() {
    char text[kSymbolMax + 1] = {};
    ::GetDlgItemText(m_hWnd, kEdit, text, static_cast<int>(sizeof text));
    if (!text[0]) {
      ::MessageBox(m_hWnd, "Please enter symbol you want to add.", nullptr, MB_OK);
    } else if (roomForOneMore()) {
      const std::string s = upper(text);
      SendDlgItemMessage(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
      ::SetDlgItemText(m_hWnd, kEdit, "");
      markDirty();
    } else {
      moduleMessageBox(130);
    }
    GotoDlgCtrl(GetDlgItem(kEdit));
  }

  void remove() {
    const int selected = static_cast<int>(SendDlgItemMessage(kList, LB_GETSELCOUNT));
    if (selected <= 0) {
      ::MessageBox(m_hWnd, "Please select symbol you want to delete first.", nullptr, MB_OK);
      GotoDlgCtrl(GetDlgItem(kList));
      return;
    }
    // Runs from the end, since a deletion moves the later entries down and would make a forward
    // loop skip some.
    for (int i = static_cast<int>(SendDlgItemMessage(kList, LB_GETCOUNT)) - 1; i >= 0; --i)
      if (SendDlgItemMessage(kList, LB_GETSEL, static_cast<WPARAM>(i)) > 0)
        SendDlgItemMessage(kList, LB_DELETESTRING, static_cast<WPARAM>(i));
    markDirty();
  }

  // Reads words separated by white space, so several symbols may share a line. At the limit it
  // stops, and the words added so far stay in the list.
  void import() {
    char file[260] = {};
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetParent() ? GetParent()->GetSafeHwnd() : m_hWnd;
    ofn.lpstrFilter = "Text\0*.TXT\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // Cancelling leaves the list and the dirty flag untouched.
    if (!GetOpenFileName(&ofn)) return;
    std::ifstream in(file);
    std::string word;
    while (in && in >> word) {
      if (word.empty()) continue;
      if (!roomForOneMore()) {
        moduleMessageBox(130);
        break;
      }
      const std::string s = upper(word);
      SendDlgItemMessage(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
      ::SetDlgItemText(m_hWnd, kEdit, "");
    }
    markDirty();
  }

  void showHeadlinesClicked() {
    if (!newsEntitled()) {
      moduleMessageBox(129);
      m_headlines = false;
      CheckDlgButton(kShowHeadlines, BST_UNCHECKED);
    } else {
      ::EnableWindow(::GetDlgItem(m_hWnd, kHeadlineRows), IsDlgButtonChecked(kShowHeadlines) ? TRUE : FALSE);
    }
    markDirty();
  }

  // What readControl found, kept for OnInitDialog. Later list edits do not come back here.
  std::vector<std::string> m_symbols;
  int m_quoteRows = 0, m_headlineRows = 0;
  bool m_headlines = false;
  bool m_dirty = false;
};

IMPLEMENT_OLECREATE_EX(CZEV_SymbolListPage, "ZEV.SymbolListPage.1", 0xE9240DDF, 0xE184, 0x4D53, 0x9C, 0x36, 0x89,
                       0x8D, 0xE2, 0xAD, 0x04, 0x58)

// Registered from the module's tables.
BOOL CZEV_SymbolListPage::CZEV_SymbolListPageFactory::UpdateRegistry(BOOL) { return FALSE; }

}  // namespace
