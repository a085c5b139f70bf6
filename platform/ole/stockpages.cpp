// The stock property pages: the font page edits an object's Font (a clone
// of it, put back through dispatch, so the object's container is asked and
// told as for any put); the colour page edits the colour properties the
// object names for it (IPageProperties).
#include <cmath>
#include <cstdlib>

#include "platform/ole/olectl.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"

namespace {

// Resources of this library (stockpages.zrc).
constexpr UINT kFontTemplate = 30100, kFontCaption = 30101;
using namespace platform::ole::stockpage;
constexpr UINT kColorTemplate = 30200, kColorCaption = 30201;

// Shows the font of the first object and applies the edits to all objects of the page. readFont()
// fills the members, the data exchange carries them to and from the controls, and OnApply() writes
// them back.
class CStockFontPage : public COlePropertyPage {
 public:
  CStockFontPage() : COlePropertyPage(kFontTemplate, kFontCaption) {}

  void DoDataExchange(CDataExchange* dx) override {
    // Read just before the controls are filled, so they show the object's current font; when
    // saving, the values come from the controls alone.
    if (!dx->m_bSaveAndValidate) readFont();
    DDX_Text(dx, kFontName, m_name);
    DDX_Text(dx, kFontSize, m_size);
    DDX_Check(dx, kFontBold, m_bold);
    DDX_Check(dx, kFontItalic, m_italic);
  }

  BOOL OnApply() override {
    if (!IsModified()) return CPropertyPage::OnApply();
    char* end = nullptr;
    const double size = std::strtod(m_size, &end);
    // The whole text must be a number above 0 and up to 1000: 12pt stops at the p, an empty text
    // gives 0, and !(size > 0) also catches NaN.
    if (m_name.IsEmpty() || !end || *end || !(size > 0) || size > 1000) return FALSE;  // stays open
    for (IDispatch* object : GetObjects()) {
      // FALSE leaves the reference with the page; the driver must not release it.
      COleDispatchDriver d(object, FALSE);
      LPDISPATCH current = nullptr;
      if (FAILED(d.GetProperty(DISPID_FONT, VT_DISPATCH, &current)) || !current) continue;
      // A clone of the object's font, changed and put back.
      void* p = nullptr;
      IFont* clone = nullptr;
      if (SUCCEEDED(current->QueryInterface(IID_IFont, &p)) && p) {
        static_cast<IFont*>(p)->Clone(&clone);
        static_cast<IFont*>(p)->Release();
      }
      current->Release();
      if (!clone) continue;
      CY cy;
      // CY counts ten-thousandths, so 8.25 becomes 82500.
      cy.int64 = std::llround(size * 10000.0);
      // The clone comes from this object's own font, so attributes the page does not show can
      // differ between the objects and are not overwritten here.
      clone->put_Name(m_name);
      clone->put_Size(cy);
      clone->put_Bold(m_bold ? TRUE : FALSE);
      clone->put_Italic(m_italic ? TRUE : FALSE);
      void* disp = nullptr;
      if (SUCCEEDED(clone->QueryInterface(IID_IDispatch, &disp)) && disp) {
        d.SetProperty(DISPID_FONT, VT_DISPATCH, static_cast<IDispatch*>(disp));
        static_cast<IDispatch*>(disp)->Release();
      }
      clone->Release();
    }
    return CPropertyPage::OnApply();
  }

 private:
  void readFont() {
    if (GetObjects().empty()) return;
    COleDispatchDriver d(GetObjects().front(), FALSE);
    LPDISPATCH font = nullptr;
    if (FAILED(d.GetProperty(DISPID_FONT, VT_DISPATCH, &font)) || !font) return;
    // Without FALSE this driver owns the reference that GetProperty returned and releases it at
    // the end of the function.
    COleDispatchDriver f(font);
    BSTR name = nullptr;
    // A property that cannot be read leaves its member as it was. The string is copied into m_name
    // before it is freed below.
    if (SUCCEEDED(f.GetProperty(0, VT_BSTR, &name)) && name) m_name = name;
    SysFreeString(name);
    double size = 0;
    if (SUCCEEDED(f.GetProperty(2, VT_R8, &size))) m_size.Format("%g", size);
    BOOL bold = FALSE, italic = FALSE;
    if (SUCCEEDED(f.GetProperty(3, VT_BOOL, &bold))) m_bold = bold ? 1 : 0;
    if (SUCCEEDED(f.GetProperty(4, VT_BOOL, &italic))) m_italic = italic ? 1 : 0;
  }

  CString m_name;
  CString m_size;
  int m_bold = 0;
  int m_italic = 0;
};

// m_props, m_values and m_original run in parallel, and the list's selection is the index into
// them, so the list must keep the order in which the names were added. take() stores the edits as
// the colour m_current points at, and show() fills them from another.
class CStockColorPage : public COlePropertyPage {
 public:
  CStockColorPage() : COlePropertyPage(kColorTemplate, kColorCaption) {}

  BOOL OnInitDialog() override {
    const BOOL r = COlePropertyPage::OnInitDialog();
    m_props.clear();
    m_values.clear();
    if (!GetObjects().empty()) {
      IDispatch* first = GetObjects().front();
      void* p = nullptr;
      if (SUCCEEDED(first->QueryInterface(IID_IPageProperties, &p)) && p) {
        static_cast<IPageProperties*>(p)->GetPageProperties(CLSID_StockColorPage, &m_props);
        static_cast<IPageProperties*>(p)->Release();
      }
      COleDispatchDriver d(first, FALSE);
      for (const PageProperty& prop : m_props) {
        uint32_t value = 0;
        d.GetProperty(prop.id, VT_UI4, &value);
        COLORREF rgb = 0;
        // The edits hold plain red, green and blue, so a system colour is resolved here; one that
        // cannot be resolved shows as black.
        if (FAILED(OleTranslateColor(value, nullptr, &rgb))) rgb = 0;
        m_values.push_back(rgb);
        ::SendMessage(::GetDlgItem(m_hWnd, kColorProperty), CB_ADDSTRING, 0,
                      reinterpret_cast<LPARAM>(prop.name.c_str()));
      }
    }
    m_original = m_values;
    m_current = -1;
    if (!m_props.empty()) {
      ::SendMessage(::GetDlgItem(m_hWnd, kColorProperty), CB_SETCURSEL, 0, 0);
      show(0);
    }
    return r;
  }

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kColorProperty && HIWORD(wParam) == CBN_SELCHANGE) {
      // take() must come first, since show() overwrites the edits and moves m_current.
      take();
      show(static_cast<int>(::SendMessage(::GetDlgItem(m_hWnd, kColorProperty), CB_GETCURSEL, 0, 0)));
    }
    return COlePropertyPage::OnCommand(wParam, lParam);
  }

  BOOL OnApply() override {
    if (!IsModified()) return CPropertyPage::OnApply();
    if (!take()) return FALSE;  // stays open
    for (size_t i = 0; i < m_props.size(); ++i) {
      // Unchanged colours are not put, so a property that held a system colour such as 0x80000005
      // keeps it instead of getting the resolved RGB value.
      if (m_values[i] == m_original[i]) continue;
      for (IDispatch* object : GetObjects()) {
        COleDispatchDriver d(object, FALSE);
        d.SetProperty(m_props[i].id, VT_UI4, static_cast<uint32_t>(m_values[i]));
      }
      m_original[i] = m_values[i];
    }
    return CPropertyPage::OnApply();
  }

 private:
  // The edits into the selected property's colour: false for a part that
  // is no number from 0 to 255.
  bool take() {
    // With nothing selected there is nothing to store, and OnApply() may go on.
    if (m_current < 0 || m_current >= static_cast<int>(m_values.size())) return true;
    int parts[3];
    const int ids[3] = {kColorRed, kColorGreen, kColorBlue};
    for (int k = 0; k < 3; ++k) {
      BOOL ok = FALSE;
      const UINT v = ::GetDlgItemInt(m_hWnd, ids[k], &ok, FALSE);
      if (!ok || v > 255) return false;
      parts[k] = static_cast<int>(v);
    }
    // Stored only once all three parts have passed, so a bad part leaves the old colour whole.
    m_values[static_cast<size_t>(m_current)] = RGB(parts[0], parts[1], parts[2]);
    return true;
  }
  void show(int index) {
    if (index < 0 || index >= static_cast<int>(m_values.size())) return;
    m_current = -1;  // filling the edits takes nothing back
    const COLORREF c = m_values[static_cast<size_t>(index)];
    ::SetDlgItemInt(m_hWnd, kColorRed, GetRValue(c), FALSE);
    ::SetDlgItemInt(m_hWnd, kColorGreen, GetGValue(c), FALSE);
    ::SetDlgItemInt(m_hWnd, kColorBlue, GetBValue(c), FALSE);
    m_current = index;
  }

  std::vector<PageProperty> m_props;
  std::vector<COLORREF> m_values;
  std::vector<COLORREF> m_original;
  // -1 while no property is selected or show() is filling the edits.
  int m_current = -1;
};

}  // namespace

COlePropertyPage* platform::ole::makeStockPage(REFCLSID clsid) {
  if (!(clsid == CLSID_StockFontPage) && !(clsid == CLSID_StockColorPage)) return nullptr;
  // The pages' templates and texts are this library's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  COlePropertyPage* page = nullptr;
  if (clsid == CLSID_StockFontPage) page = new CStockFontPage;
  else page = new CStockColorPage;
  // AFX_MANAGE_STATE ends with this function, so the page itself has to carry the module state for
  // its later work.
  page->SetModuleState(AfxGetStaticModuleState());
  return page;
}
