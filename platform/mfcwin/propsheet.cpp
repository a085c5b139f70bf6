// Property sheets: a dialog of our own making with a tab control, the
// pages as child dialogs inside it, and OK, Cancel, Apply (and Help). A
// wizard keeps the tab control hidden and has Back, Next (or Finish) and
// Cancel.
#include <algorithm>

#include "platform/mfcwin/afxwin.h"

// ----- CPropertyPage ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
  // With caption id 0 the caption stays empty, and GetTitle goes on to the one in the template.
  if (captionId) AfxLoadString(captionId, m_strCaption);
}

CPropertyPage::CPropertyPage(LPCTSTR templateName, UINT captionId) : CDialog(templateName) {
  if (captionId) AfxLoadString(captionId, m_strCaption);
}

CPropertyPage::~CPropertyPage() {
  // The sheet clears this pointer when it goes first, so there is nothing to leave then. Otherwise
  // the window is destroyed while the page is still in the sheet's list, and PageGone removes it
  // from there.
  if (!m_pSheet) return;
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_pSheet->PageGone(this);
  m_pSheet = nullptr;
}

// Loads the template as CDialog does, then makes a child of what may have been designed as a popup
// with a caption. Visibility is taken out because the sheet shows a page itself, after placing it.
BOOL CPropertyPage::LoadDialogTemplate(platform::res::DialogTemplate& out, HINSTANCE& module) const {
  if (!CDialog::LoadDialogTemplate(out, module)) return FALSE;
  // A page is a control of its sheet.
  out.style = (out.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE |
                             WS_DISABLED)) |
              WS_CHILD | DS_CONTROL;
  // Lets the Tab key move from the sheet's buttons into the page's controls and back.
  out.exStyle |= WS_EX_CONTROLPARENT;
  return TRUE;
}

// The title given in m_psp comes first, then the caption loaded by the constructor, then the
// template's caption. If the template cannot be loaded either, the title is empty.
CString CPropertyPage::GetTitle() const {
  if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle) return CString(m_psp.pszTitle);
  if (!m_strCaption.IsEmpty()) return m_strCaption;
  platform::res::DialogTemplate t;
  HINSTANCE module = nullptr;
  if (CDialog::LoadDialogTemplate(t, module)) return CString(t.caption);
  return CString();
}

BOOL CPropertyPage::OnSetActive() {
  // CreatePage sets this flag, as a new dialog has just had its controls filled. Later activations
  // copy the members into the controls again, with m_nLoading raised so that SetModified ignores
  // the change messages this causes.
  if (m_bFirstSetActive) {
    m_bFirstSetActive = FALSE;
  } else {
    if (m_pSheet) ++m_pSheet->m_nLoading;
    UpdateData(FALSE);
    if (m_pSheet) --m_pSheet->m_nLoading;
  }
  return TRUE;
}

// Copies the controls into the members. FALSE, when the data is not accepted, keeps the user on
// the page and stops Apply.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

// An override that returns FALSE stops the sheet's Apply and has this page brought to the front.
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

void CPropertyPage::SetModified(BOOL changed) {
  // The framework filling the page's controls is not a change of the user's.
  if (changed && m_pSheet && m_pSheet->m_nLoading > 0) return;
  // Clearing the mark gets through even during loading; just setting it is held back.
  m_bChanged = changed;
  if (m_pSheet) m_pSheet->UpdateApply();
}

void CPropertyPage::CancelToClose() {
  // Before the sheet has a window there are no buttons to change.
  if (!m_pSheet || !m_pSheet->m_hWnd) return;
  ::SetDlgItemText(m_pSheet->m_hWnd, IDOK, "Close");
  ::EnableWindow(::GetDlgItem(m_pSheet->m_hWnd, IDCANCEL), FALSE);
}

// ----- CPropertySheet --------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_COMMAND(ID_APPLY_NOW, OnApplyNow)
  ON_COMMAND(IDHELP, OnHelpButton)
  ON_WM_CLOSE()
  ON_NOTIFY(TCN_SELCHANGING, AFX_IDC_TAB_CONTROL, OnTabChanging)
  ON_NOTIFY(TCN_SELCHANGE, AFX_IDC_TAB_CONTROL, OnTabChange)
  ON_COMMAND(ID_WIZBACK, OnWizardBack)
  ON_COMMAND(ID_WIZNEXT, OnWizardNext)
  ON_COMMAND(ID_WIZFINISH, OnWizardFinish)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : m_pParentWnd(parent) {
  AfxLoadString(captionId, m_strCaption);
  // Kept as given; Build brings it into range once the pages are known.
  m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : m_pParentWnd(parent), m_strCaption(caption) {
  m_psh.nStartPage = selectPage;
}

CPropertySheet::~CPropertySheet() {
  // Pages destroyed before the sheet have left the list already: only live
  // pages remain here.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  // The sheet does not own its pages. Cutting the link makes the destructor of a page that
  // outlives the sheet return at once.
  for (CPropertyPage* p : m_pages) p->m_pSheet = nullptr;
  m_pages.clear();
}

// Called from the page's destructor, so it uses the page as a pointer to look up and nothing more.
// The active index follows the shift: with page 2 active, losing page 0 makes it 1.
void CPropertySheet::PageGone(CPropertyPage* page) {
  const int index = GetPageIndex(page);
  if (index < 0) return;
  m_pages.erase(m_pages.begin() + index);
  if (index < m_nActive)
    --m_nActive;
  else if (index == m_nActive && m_hWnd)
    m_nActive = -1;  // no page shows until another is chosen
  // Tab items and m_pages must keep the same order, as an index into one is used for the other.
  if (m_tab.m_hWnd && ::IsWindow(m_tab.m_hWnd)) m_tab.DeleteItem(index);
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  // Null and a page already in the list are ignored, so GetPageIndex has one answer for each page.
  if (!page || std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end()) return;
  page->m_pSheet = this;
  m_pages.push_back(page);
  if (m_hWnd) {
    const CString title = page->GetTitle();
    // Just the tab appears now; the page's window is made by CreatePage when the page is first
    // chosen.
    m_tab.InsertItem(static_cast<int>(m_pages.size()) - 1, title);
  }
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<size_t>(index)];
  // Moves to a neighbour while the page still exists: the page before it, or page 1 if page 0
  // goes.
  if (m_hWnd && index == m_nActive && GetPageCount() > 1) SetActivePage(index == 0 ? 1 : index - 1);
  if (page->m_hWnd) page->DestroyWindow();
  // The object stays with the caller; with the link cut, its destructor no longer turns to this
  // sheet.
  page->m_pSheet = nullptr;
  m_pages.erase(m_pages.begin() + index);
  if (m_hWnd) m_tab.DeleteItem(index);
  // Removing page 0 while it shows first activates page 1, which becomes 0 here after the shift.
  if (m_nActive > index) --m_nActive;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

void CPropertySheet::SetTitle(LPCTSTR title, UINT) {
  m_strCaption = title ? title : "";
  if (m_hWnd) SetWindowText(m_strCaption);
}

CTabCtrl* CPropertySheet::GetTabControl() const { return m_tab.m_hWnd ? const_cast<CTabCtrl*>(&m_tab) : nullptr; }

BOOL CPropertySheet::IsModified() const {
  return std::any_of(m_pages.begin(), m_pages.end(), [](const CPropertyPage* p) { return p->m_bChanged; });
}

void CPropertySheet::UpdateApply() {
  if (!m_hWnd) return;
  // A wizard or a sheet with PSH_NOAPPLYNOW has no such button, and then nothing happens.
  if (HWND apply = ::GetDlgItem(m_hWnd, static_cast<int>(ID_APPLY_NOW))) ::EnableWindow(apply, IsModified());
}

// The dialog procedure handles WM_INITDIALOG alone and leaves other messages to the sheet's
// message map. The sheet is found by its handle, to which the hook in Build has bound it. Standard
// exceptions are reported here and do not pass through the system's dialog code.
INT_PTR AfxSheetProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(hwnd));
  if (!sheet) return TRUE;
  try {
    return sheet->OnInitDialog();
  } catch (const std::exception& e) {
    AfxReportHandlerException(e);
    return TRUE;
  }
}

// Makes a dialog template in memory from the pages' own templates and creates the sheet from it.
// FALSE is returned for a sheet without pages or if one page's template cannot be loaded. The
// sizes here are in dialog units and provisional: OnInitDialog lays everything out again in
// pixels.
BOOL CPropertySheet::Build(HWND owner, bool modeless) {
  if (m_pages.empty()) return FALSE;
  // The sheet speaks the first page's font, so that dialog units agree.
  platform::res::DialogTemplate first;
  HINSTANCE module = nullptr;
  int maxW = 0, maxH = 0;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    platform::res::DialogTemplate t;
    HINSTANCE m = nullptr;
    if (!m_pages[i]->LoadDialogTemplate(t, m)) return FALSE;
    if (i == 0) {
      first = t;
      module = m;
    }
    maxW = std::max<int>(maxW, t.cx);
    maxH = std::max<int>(maxH, t.cy);
  }
  platform::res::DialogTemplate sheet;
  sheet.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | (modeless ? WS_VISIBLE : 0);
  sheet.exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  sheet.caption = m_strCaption.str();
  sheet.pointSize = first.pointSize;
  sheet.weight = first.weight;
  sheet.italic = first.italic;
  sheet.charset = first.charset;
  sheet.face = first.face;
  // Room for the tab's frame and the buttons: pages of at most 200 by 150 units give 216 by 194.
  sheet.cx = static_cast<int16_t>(maxW + 16);
  sheet.cy = static_cast<int16_t>(maxH + 44);
  auto add = [&](const char* cls, int id, const char* text, DWORD style) {
    platform::res::DialogControl c;
    c.className = cls;
    c.id = id;
    c.text = text;
    c.style = WS_CHILD | WS_VISIBLE | style;
    sheet.controls.push_back(c);
  };
  if (IsWizard()) {
    add(WC_TABCONTROL, static_cast<int>(AFX_IDC_TAB_CONTROL), "", WS_CLIPSIBLINGS);
    // A wizard's tab control is hidden but still needed: OnInitDialog measures the page area with
    // it.
    sheet.controls.back().style &= ~WS_VISIBLE;
    add("Button", static_cast<int>(ID_WIZBACK), "< &Back", BS_PUSHBUTTON | WS_TABSTOP);
    add("Button", static_cast<int>(ID_WIZNEXT), "&Next >", BS_DEFPUSHBUTTON | WS_TABSTOP);
    add("Button", static_cast<int>(ID_WIZFINISH), "&Finish", BS_PUSHBUTTON | WS_TABSTOP);
    // Finish begins hidden, and SetWizardButtons later shows it in place of Next.
    sheet.controls.back().style &= ~WS_VISIBLE;
    add("Button", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP);
  } else {
    add(WC_TABCONTROL, static_cast<int>(AFX_IDC_TAB_CONTROL), "", WS_TABSTOP | WS_CLIPSIBLINGS);
    add("Button", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP);
    add("Button", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP);
    if (!(m_psh.dwFlags & PSH_NOAPPLYNOW))
      add("Button", static_cast<int>(ID_APPLY_NOW), "&Apply", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED);
  }
  if (m_psh.dwFlags & PSH_HASHELP) add("Button", IDHELP, "Help", BS_PUSHBUTTON | WS_TABSTOP);
  m_bModeless = modeless;
  m_bEnded = FALSE;
  // A start page outside the list is brought into it: 5 with three pages becomes 2.
  m_nActive = std::clamp(static_cast<int>(m_psh.nStartPage), 0, GetPageCount() - 1);
  // Binds this object to the window while it is being created, so that WM_INITDIALOG, sent before
  // the call below returns, already finds the sheet. The hook is taken off straight afterwards so
  // as not to catch another window.
  AfxHookWindowCreate(this);
  HWND h = ::CreateDialogIndirectParam(module, &sheet, owner, &AfxSheetProc, reinterpret_cast<LPARAM>(this));
  AfxUnhookWindowCreate();
  // Creation failed after the window had been bound; drop the handle, since other methods take it
  // as the sign of a live sheet.
  if (!h && m_hWnd) Detach();
  return h != nullptr;
}

BOOL CPropertySheet::OnInitDialog() {
  // The tab control is taken over and given its items first, because AdjustRect below needs the
  // tabs to measure their height.
  m_tab.SubclassWindow(::GetDlgItem(m_hWnd, static_cast<int>(AFX_IDC_TAB_CONTROL)));
  for (size_t i = 0; i < m_pages.size(); ++i) m_tab.InsertItem(static_cast<int>(i), m_pages[i]->GetTitle());
  // Pixel layout: the largest page inside the tab's body, the buttons below.
  int maxW = 0, maxH = 0;
  for (CPropertyPage* p : m_pages) {
    platform::res::DialogTemplate t;
    HINSTANCE m = nullptr;
    if (!p->LoadDialogTemplate(t, m)) continue;
    // Dialog units become pixels by the sheet's font, which Build took from the first page.
    RECT r{0, 0, t.cx, t.cy};
    ::MapDialogRect(m_hWnd, &r);
    maxW = std::max<int>(maxW, r.right);
    maxH = std::max<int>(maxH, r.bottom);
  }
  constexpr int margin = 7, gap = 6, buttonW = 75, buttonH = 23;
  CRect body(margin, margin, margin + maxW, margin + maxH);
  CRect tab = body;
  // Grows the page area to the control's full size, tabs included, then moves that to the margin.
  // If the result began at (3, -17), it would shift by 4 and 24 to (7, 7). The second AdjustRect
  // goes the other way and finds the page area at its final place.
  m_tab.AdjustRect(TRUE, &tab);
  tab.OffsetRect(margin - tab.left, margin - tab.top);
  body = tab;
  m_tab.AdjustRect(FALSE, &body);
  m_tab.MoveWindow(&tab);
  // Pages are children of the sheet, placed over the tab's body.
  m_rectPage = body;
  // From left to right. OnInitDialog places just these, and Finish shares Next's place.
  std::vector<int> buttons = {IDOK, IDCANCEL};
  if (IsWizard()) buttons = {static_cast<int>(ID_WIZBACK), static_cast<int>(ID_WIZNEXT), IDCANCEL};
  if (::GetDlgItem(m_hWnd, static_cast<int>(ID_APPLY_NOW))) buttons.push_back(static_cast<int>(ID_APPLY_NOW));
  if (::GetDlgItem(m_hWnd, IDHELP)) buttons.push_back(IDHELP);
  // Wide enough for the tab control or the row of buttons, whichever is wider. Three buttons need
  // 3 * 81 + 7 = 250 pixels; the row then begins at x = 6 and ends at 243, a margin short of the
  // edge.
  const int clientW = std::max<int>(tab.right + margin, static_cast<int>(buttons.size()) * (buttonW + gap) + margin);
  const int y = tab.bottom + gap;
  int x = clientW - margin - static_cast<int>(buttons.size()) * buttonW - (static_cast<int>(buttons.size()) - 1) * gap;
  for (int id : buttons) {
    ::MoveWindow(::GetDlgItem(m_hWnd, id), x, y, buttonW, buttonH, TRUE);
    // Finish takes Next's place when it shows.
    if (id == static_cast<int>(ID_WIZNEXT))
      ::MoveWindow(::GetDlgItem(m_hWnd, static_cast<int>(ID_WIZFINISH)), x, y, buttonW, buttonH, TRUE);
    x += buttonW + gap;
  }
  // The layout is that of the client area; the caption and borders are added around it.
  CRect window(0, 0, clientW, y + buttonH + margin);
  ::AdjustWindowRectEx(&window, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, window.Width(), window.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  // The first page to show.
  const int start = m_nActive;
  // No page counts as active until the start page has a window. If it cannot be made, the sheet
  // opens with none showing.
  m_nActive = -1;
  if (!CreatePage(start)) return TRUE;
  m_nActive = start;
  CPropertyPage* page = m_pages[static_cast<size_t>(start)];
  page->OnSetActive();
  m_tab.SetCurSel(start);
  page->ShowWindow(SW_SHOWNA);
  UpdateApply();
  // Applies the flags stored by a call to SetWizardButtons made before the window existed.
  if (IsWizard()) SetWizardButtons(m_wizardButtons);
  return TRUE;
}

// Pages get their windows when first needed. One that has a window is left as it is, with what the
// user has entered.
BOOL CPropertySheet::CreatePage(int index) {
  CPropertyPage* page = GetPage(index);
  if (!page) return FALSE;
  if (page->m_hWnd) return TRUE;
  platform::res::DialogTemplate t;
  HINSTANCE module = nullptr;
  if (!page->LoadDialogTemplate(t, module)) return FALSE;
  page->m_pSheet = this;
  page->m_bModal = FALSE;
  page->m_bFirstSetActive = TRUE;
  page->m_bChanged = FALSE;
  // Filling the controls during creation sends change messages, and the count keeps SetModified
  // from taking them for the user's.
  ++m_nLoading;
  const HWND made = page->CreateDialogWindow(t, module, m_hWnd);
  --m_nLoading;
  if (!made) return FALSE;
  PlacePage(page);
  return TRUE;
}

void CPropertySheet::PlacePage(CPropertyPage* page) {
  // Above the tab control in z-order, so that it shows over its body.
  ::SetWindowPos(page->m_hWnd, HWND_TOP, m_rectPage.left, m_rectPage.top, m_rectPage.Width(), m_rectPage.Height(),
                 SWP_NOACTIVATE);
}

// Changes the page from code, and for the wizard's buttons. The old page must let go, then the new
// one must exist and agree; until then the old page stays visible and m_nActive is unchanged.
// Without a window, the index is just noted as the start page.
BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* next = GetPage(index);
  if (!next) return FALSE;
  if (!m_hWnd) {
    m_psh.nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  if (index == m_nActive) return TRUE;
  CPropertyPage* old = GetActivePage();
  if (old && old->m_hWnd && !old->OnKillActive()) return FALSE;
  if (!CreatePage(index)) return FALSE;
  if (!next->OnSetActive()) return FALSE;
  // Asked before the old page is hidden, because the focus must not stay in a hidden window. It
  // goes to the new page just if it was in the old one, not if it was on a button of the sheet.
  const bool focusInOld = old && old->m_hWnd && (::GetFocus() == old->m_hWnd || ::IsChild(old->m_hWnd, ::GetFocus()));
  if (old && old->m_hWnd) old->ShowWindow(SW_HIDE);
  m_nActive = index;
  // Setting the selection this way sends no TCN_SELCHANGE, so OnTabChange does not run as well.
  m_tab.SetCurSel(index);
  next->ShowWindow(SW_SHOWNA);
  if (focusInOld)
    if (HWND first = ::GetNextDlgTabItem(next->m_hWnd, nullptr, FALSE)) ::SetFocus(first);
  return TRUE;
}

// Sent before the tab control changes its selection; TRUE forbids the change.
void CPropertySheet::OnTabChanging(NMHDR*, LRESULT* result) {
  // The page being left checks its data first.
  CPropertyPage* old = GetActivePage();
  *result = old && old->m_hWnd && !old->OnKillActive() ? TRUE : FALSE;
}

// The user's way of changing pages. OnTabChanging has already asked the old page, so OnKillActive
// is not called a second time here.
void CPropertySheet::OnTabChange(NMHDR*, LRESULT* result) {
  *result = 0;
  const int index = m_tab.GetCurSel();
  CPropertyPage* old = GetActivePage();
  CPropertyPage* next = GetPage(index);
  if (!next || index == m_nActive) return;
  if (!CreatePage(index) || !next->OnSetActive()) {
    // The control has moved its selection by now, so it is set back to the page still showing.
    m_tab.SetCurSel(m_nActive);
    return;
  }
  if (old && old->m_hWnd) old->ShowWindow(SW_HIDE);
  m_nActive = index;
  next->ShowWindow(SW_SHOWNA);
}

// Stores the active page's controls, then calls OnApply on the pages in order. The first refusal
// stops it, with the pages before that one already applied.
BOOL CPropertySheet::Apply() {
  CPropertyPage* active = GetActivePage();
  if (active && active->m_hWnd && !active->OnKillActive()) return FALSE;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    CPropertyPage* p = m_pages[i];
    // A page without a window has not been shown, so the user has changed nothing on it.
    if (!p->m_hWnd) continue;
    if (!p->OnApply()) {
      SetActivePage(static_cast<int>(i));
      return FALSE;
    }
  }
  // The marks are cleared after the last page has agreed; a refusal on the way leaves them as they
  // were, and the Apply button enabled.
  for (CPropertyPage* p : m_pages)
    if (p->m_hWnd) p->m_bChanged = FALSE;
  // The active page is shown again: its data may have changed.
  if (active && active->m_hWnd) active->OnSetActive();
  UpdateApply();
  return TRUE;
}

void CPropertySheet::OnApplyNow() { Apply(); }

void CPropertySheet::OnOK() {
  // A page's refusal keeps the sheet open.
  if (!Apply()) return;
  EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
  CPropertyPage* active = GetActivePage();
  // The active page may refuse to cancel; otherwise each page with a window is reset before the
  // sheet ends.
  if (active && active->m_hWnd && !active->OnQueryCancel()) return;
  for (CPropertyPage* p : m_pages)
    if (p->m_hWnd) p->OnReset();
  EndDialog(IDCANCEL);
}

void CPropertySheet::OnClose() { OnCancel(); }

void CPropertySheet::OnHelpButton() {
  // Help is passed to the page being shown, as a command of its own.
  if (CPropertyPage* p = GetActivePage(); p && p->m_hWnd) p->SendMessage(WM_COMMAND, IDHELP);
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  // Stored even without a window, for OnInitDialog to apply.
  m_wizardButtons = flags;
  if (!m_hWnd || !IsWizard()) return;
  HWND back = ::GetDlgItem(m_hWnd, static_cast<int>(ID_WIZBACK));
  HWND next = ::GetDlgItem(m_hWnd, static_cast<int>(ID_WIZNEXT));
  HWND finish = ::GetDlgItem(m_hWnd, static_cast<int>(ID_WIZFINISH));
  // Either flag puts Finish where Next was. PSWIZB_DISABLEDFINISH alone shows it greyed, as just
  // PSWIZB_FINISH enables it.
  const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  ::EnableWindow(back, (flags & PSWIZB_BACK) != 0);
  ::EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
  ::EnableWindow(finish, (flags & PSWIZB_FINISH) != 0);
  ::ShowWindow(next, finishing ? SW_HIDE : SW_SHOWNA);
  ::ShowWindow(finish, finishing ? SW_SHOWNA : SW_HIDE);
}

// Turns a page's answer into a page index: -1 stays, 0 goes one step on, and another value is the
// template id of the page to go to. With page 2 active, 0 and a step of -1 give 1. The step may
// lead outside the list, so callers test the result with GetPage.
int CPropertySheet::WizardTarget(LRESULT answer, int step) const {
  if (answer == -1) return -1;
  if (answer == 0) return m_nActive + step;
  for (int i = 0; i < GetPageCount(); ++i) {
    LPCTSTR name = m_pages[static_cast<size_t>(i)]->m_lpszTemplateName;
    // A template given by name holds a pointer to text here and must not be compared as a number.
    if (IS_INTRESOURCE(name) && reinterpret_cast<uintptr_t>(name) == static_cast<uintptr_t>(answer)) return i;
  }
  return -1;
}

void CPropertySheet::OnWizardBack() {
  CPropertyPage* page = GetActivePage();
  // The command can arrive without a click on the button, so its state is checked here too.
  if (!page || !::IsWindowEnabled(::GetDlgItem(m_hWnd, static_cast<int>(ID_WIZBACK)))) return;
  const int to = WizardTarget(page->OnWizardBack(), -1);
  if (GetPage(to)) SetActivePage(to);
}

void CPropertySheet::OnWizardNext() {
  CPropertyPage* page = GetActivePage();
  if (!page || !::IsWindowEnabled(::GetDlgItem(m_hWnd, static_cast<int>(ID_WIZNEXT)))) return;
  // The page answers first; SetActivePage then has it check its data through OnKillActive, which
  // can still hold it back.
  const int to = WizardTarget(page->OnWizardNext(), 1);
  if (GetPage(to)) SetActivePage(to);
}

void CPropertySheet::OnWizardFinish() {
  CPropertyPage* page = GetActivePage();
  if (!page || !::IsWindowEnabled(::GetDlgItem(m_hWnd, static_cast<int>(ID_WIZFINISH)))) return;
  // No change of page follows to check the last page's data, so it is done here. OnApply is not
  // called for a wizard; the page does its work in OnWizardFinish.
  if (!page->OnKillActive() || !page->OnWizardFinish()) return;
  EndDialog(static_cast<int>(ID_WIZFINISH));
}

// Presses a button from code by sending the command a click would send, so the same checks apply.
// FALSE means an unknown button, one this sheet does not have, such as OK in a wizard, or a greyed
// one.
BOOL CPropertySheet::PressButton(int button) {
  int id = 0;
  switch (button) {
    case PSBTN_BACK: id = static_cast<int>(ID_WIZBACK); break;
    case PSBTN_NEXT: id = static_cast<int>(ID_WIZNEXT); break;
    case PSBTN_FINISH: id = static_cast<int>(ID_WIZFINISH); break;
    case PSBTN_OK: id = IDOK; break;
    case PSBTN_CANCEL: id = IDCANCEL; break;
    case PSBTN_APPLYNOW: id = static_cast<int>(ID_APPLY_NOW); break;
    case PSBTN_HELP: id = IDHELP; break;
    default: return FALSE;
  }
  HWND b = ::GetDlgItem(m_hWnd, id);
  if (!b || !::IsWindowEnabled(b)) return FALSE;
  SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
  return TRUE;
}

void CPropertySheet::EndDialog(int result) {
  // The result is recorded first, because for a modeless sheet the window is gone after the next
  // step.
  m_bEnded = TRUE;
  m_nModalResult = result;
  if (m_bModeless)
    DestroyWindow();
  else
    ::EndDialog(m_hWnd, result);
}

// Runs the sheet until EndDialog. -1 means that it could not be built.
INT_PTR CPropertySheet::DoModal() {
  CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  HWND owner = parent && parent->m_hWnd ? ::GetAncestor(parent->m_hWnd, GA_ROOT) : nullptr;
  if (!Build(owner, false)) return -1;
  // Shows the wait cursor again if a request for it is still held.
  AfxDoWaitCursor(0);
  const INT_PTR r = platform::runDialogModal(m_hWnd, owner, this, "CPropertySheet", true);
  // Handles still held are dropped from the sheet and its pages. Otherwise, at the next DoModal,
  // CreatePage would take a page's old handle for a live window and not make a new one.
  if (m_hWnd) Detach();
  for (CPropertyPage* p : m_pages)
    if (p->m_hWnd) p->Detach();
  return r;
}

// Opens the sheet modeless and returns at once; EndDialog later destroys the window instead of
// ending a modal loop. The two style arguments are not used.
BOOL CPropertySheet::Create(CWnd* parent, DWORD, DWORD) {
  if (parent) m_pParentWnd = parent;
  CWnd* p = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  return Build(p && p->m_hWnd ? ::GetAncestor(p->m_hWnd, GA_ROOT) : nullptr, true);
}
