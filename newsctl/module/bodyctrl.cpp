// The story body control: a shell around the story window (textwindow.h)
// that forwards the host's calls, turns the window's notifications into
// events, and shows nothing while the data server is away or in its
// nightly processing. Its stock font is the story's: a host that changes
// it changes the face and size the story is drawn in.
#include <cmath>
#include <utility>

#include "newsctl/module/newsctl_ids.h"
#include "newsctl/textwindow.h"
#include "platform/ole/olectl.h"

namespace newsctl {
namespace {

// Exposes a story window to an automation host. Calls come in through the dispatch map at the end
// and mostly go straight to m_window; the window's own messages come back through WindowProc,
// which fires them as events and, for the symbol questions, returns the host's answer.
// m_unavailable gates setting, reading and copying the text, but not the keyword, menu, symbol
// data or redraw calls. The stock font travels one way, through ApplyFont, which does nothing
// until WM_CREATE has made the window.
constexpr UINT kTextWindowId = 100;
// The story window's own font, which the stock font starts as.
constexpr const char* kStoryFace = "Courier";
constexpr double kStoryPoints = 10;

class CNewsBodyCtrl : public COleControl {
  DECLARE_OLECREATE_EX(CNewsBodyCtrl)
  DECLARE_DISPATCH_MAP()

 public:
  CNewsBodyCtrl() {
    SetInterfaceIds(kNewsBodyIid, kNewsBodyEventsIid);
    SetPropPageIds({kNewsHeadlinesPage});
    StartWithStoryFont();
  }

  // ----- Dispatch ------------------------------------------------------------------
  void SetBodyText(LPCTSTR text) {
    // Text that arrives while unavailable is dropped, not kept for later: the host has to send it
    // again after EODProcessingFinished.
    if (m_unavailable) return;
    m_window.SetText(text ? text : "");
    SetModifiedFlag();
  }
  void SetArticleBody(LONG, LONG) {}
  BSTR GetBodyText() {
    // No text reads as an empty string, whether the control is unavailable or the window gives
    // null. The BSTR is newly allocated and the caller frees it.
    const char* text = m_unavailable ? nullptr : m_window.GetText();
    return SysAllocString(text ? text : "");
  }
  void CopySelection() {
    if (m_unavailable) return;
    CKeywordText& t = m_window.Text();
    if (t.HasSelection()) {
      t.CopySelection();
      return;
    }
    // With nothing selected the whole story is copied. Redraw stays off until the temporary
    // selection is cleared, so it never shows; turning redraw on paints nothing by itself, hence
    // the Invalidate.
    m_window.SetRedraw(FALSE);
    t.SelectAll();
    t.CopySelection();
    t.ClearSelection();
    m_window.SetRedraw(TRUE);
    m_window.Invalidate();
    m_window.UpdateWindow();
  }
  void EODProcessingStarted() {
    // The text is cleared before the flag is set: the other way round, SetBodyText would return
    // early and the old story would stay on screen.
    SetBodyText("");
    m_unavailable = TRUE;
  }
  void EODProcessingFinished() { m_unavailable = FALSE; }
  void SetKeyword(LPCTSTR keyword, BOOL caseSensitive) { m_window.AddKeyword(keyword, caseSensitive ? 1 : 0); }
  BOOL EnableKeywordHighlighting(BOOL on) { return m_window.EnableHighlight(on); }
  void ResetKeywordList() { m_window.RemoveAllKeywords(); }
  BOOL RemoveKeyword(LPCTSTR keyword) { return m_window.RemoveKeyword(keyword); }
  BOOL MakeKeywordsCaseSensitive(BOOL) { return FALSE; }
  void AddRightClickCommand(short id, LPCTSTR text, BOOL symbolsOnly) {
    // Going through uint16_t keeps a negative id from being sign-extended: -1 becomes 65535, not
    // 4294967295. WindowProc turns it back into -1 when the command is chosen.
    m_window.AddRightClickCommand(static_cast<UINT>(static_cast<uint16_t>(id)), text, symbolsOnly ? 1 : 0);
  }
  void SetFindWholeWordsOnly(BOOL on) { m_window.SetWholeWordsOnly(on); }
  BOOL GetFindWholeWordsOnly() { return m_window.GetWholeWordsOnly(); }
  void UpdateCurrentSymbolData(LPCTSTR last, LPCTSTR description, LPCTSTR change, LPCTSTR percent, LPCTSTR high,
                               LPCTSTR low) {
    m_window.UpdateCurrentSymbolData(last, description, change, percent, high, low);
  }
  void TurnRedrawOff() { m_window.SetRedraw(FALSE); }
  void TurnRedrawOn() {
    m_window.SetRedraw(TRUE);
    m_window.Invalidate(TRUE);
  }

  void AboutBox() override {
    CDialog about(kDlgAboutNewsBody);
    about.DoModal();
  }

  // A reset is tested first and takes the story font instead of whatever the exchange left. After
  // a load, ApplyFont passes the font on if the window exists; otherwise WM_CREATE does so later.
  // Saving changes neither.
  void DoPropExchange(CPropExchange* px) override {
    ExchangeVersion(px, 0x00010000);
    ExchangeStockProps(px);
    if (px->IsResetting())
      StartWithStoryFont();
    else if (px->IsLoading())
      ApplyFont();
  }
  void OnFontChanged() override {
    ApplyFont();
    COleControl::OnFontChanged();
  }

  void OnDraw(CDC* dc, const CRect& bounds, const CRect&) override {
    dc->FillSolidRect(&bounds, ::GetSysColor(COLOR_WINDOW));
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_CREATE: {
        const LRESULT r = COleControl::WindowProc(message, wParam, lParam);
        if (r == -1) return r;
        CRect client;
        GetClientRect(&client);
        // Returning -1 from WM_CREATE makes the creation of the control's own window fail too, so
        // a control window does not live on without its story window.
        if (!m_window.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, client, this, kTextWindowId)) return -1;
        // A font loaded or set before this point was skipped by ApplyFont, so it is applied now.
        ApplyFont();
        return r;
      }
      case WM_SIZE:
        // A size message can come before the story window exists, hence the handle test. The low
        // and high words are the new client width and height.
        if (m_window.m_hWnd) m_window.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
        break;
      case WM_SETFOCUS:
        if (m_window.m_hWnd) m_window.SetFocus();
        return 0;
      case kMsgHostCommand: {
        const auto id = static_cast<short>(wParam & 0xFFFF);
        // The VTS string tells FireEvent how to read the arguments after it, so the two must
        // change together.
        FireEvent(1, reinterpret_cast<const BYTE*>(VTS_I2 VTS_BSTR), id, reinterpret_cast<const char*>(lParam));
        return 0;
      }
      case kMsgIsSymbol: {
        // The answer stays FALSE unless a handler writes to it: with no host listening, the text
        // is no symbol.
        BOOL result = FALSE;
        FireEvent(2, reinterpret_cast<const BYTE*>(VTS_BSTR VTS_PBOOL), reinterpret_cast<const char*>(lParam),
                  &result);
        return result;
      }
      case kMsgSymbolClick: {
        // Here the default is TRUE, so a handler has to write FALSE to change the answer.
        BOOL result = TRUE;
        FireEvent(3, reinterpret_cast<const BYTE*>(VTS_BSTR VTS_PBOOL), reinterpret_cast<const char*>(lParam),
                  &result);
        return result;
      }
      case kMsgSymbolLeave:
        FireEvent(5, reinterpret_cast<const BYTE*>(VTS_NONE));
        return 0;
      default:
        break;
    }
    return COleControl::WindowProc(message, wParam, lParam);
  }

 private:
  // Quietly: the story window sets this font itself when it is made.
  void StartWithStoryFont() {
    // The callback is put back only after both setters have run, so neither announces a change;
    // left out, later changes would go unannounced.
    COleFontObject& font = InternalGetFont();
    auto notify = std::move(font.onChanged);
    font.SetName(kStoryFace);
    font.SetSize(kStoryPoints);
    font.onChanged = std::move(notify);
  }
  // The stock font's face and size become the story's.
  void ApplyFont() {
    if (!m_window.m_hWnd) return;
    const COleFontObject& font = InternalGetFont();
    // Sizes are rounded to whole numbers, halves away from zero: 8.25 becomes 8 and 9.75 becomes
    // 10.
    m_window.SetTextFont(font.m_name, static_cast<int>(std::lround(font.m_size)));
  }

  CTextWindow m_window;
  BOOL m_unavailable = FALSE;
};

// Each entry's VTS list must match its method's parameters. Ids 18 and 19 reuse the methods of 6
// and 5, so a lost connection and the nightly run share one flag, not a count: a single
// ConnectedToServer or EODProcessingFinished clears it.
BEGIN_DISPATCH_MAP(CNewsBodyCtrl, COleControl)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "SetBodyText", 1, SetBodyText, VT_EMPTY, VTS_BSTR)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "SetArticleBody", 2, SetArticleBody, VT_EMPTY, VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "GetBodyText", 3, GetBodyText, VT_BSTR, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "CopySelection", 4, CopySelection, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "EODProcessingStarted", 5, EODProcessingStarted, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "EODProcessingFinished", 6, EODProcessingFinished, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "SetKeyword", 7, SetKeyword, VT_EMPTY, VTS_BSTR VTS_BOOL)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "EnableKeywordHighlighting", 8, EnableKeywordHighlighting, VT_BOOL, VTS_BOOL)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "ResetKeywordList", 9, ResetKeywordList, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "RemoveKeyword", 10, RemoveKeyword, VT_BOOL, VTS_BSTR)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "MakeKeywordsCaseSensitive", 11, MakeKeywordsCaseSensitive, VT_BOOL, VTS_BOOL)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "AddRightClickCommand", 12, AddRightClickCommand, VT_EMPTY,
                   VTS_I2 VTS_BSTR VTS_BOOL)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "SetFindWholeWordsOnly", 13, SetFindWholeWordsOnly, VT_EMPTY, VTS_BOOL)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "GetFindWholeWordsOnly", 14, GetFindWholeWordsOnly, VT_BOOL, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "UpdateCurrentSymbolData", 15, UpdateCurrentSymbolData, VT_EMPTY,
                   VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "TurnRedrawOff", 16, TurnRedrawOff, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "TurnRedrawOn", 17, TurnRedrawOn, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "ConnectedToServer", 18, EODProcessingFinished, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsBodyCtrl, "DisconnectedFromServer", 19, EODProcessingStarted, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

IMPLEMENT_OLECREATE_EX(CNewsBodyCtrl, kNewsBodyProgId, 0x88335E74, 0x0EEF, 0x41A1, 0x8F, 0xA1, 0xBF, 0x94, 0xB7, 0xC3,
                       0xC3, 0xE3)

BOOL CNewsBodyCtrl::CNewsBodyCtrlFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(guid, kNewsBodyProgId);
  // Apartment threading means calls reach an object on the thread that created it; its fields are
  // used without a lock on that basis.
  return AfxOleRegisterControlClass(moduleHandle(), guid, kNewsBodyProgId, kIdsNewsBodyType, 2,
                                    afxRegInsertable | afxRegApartmentThreading, kControlMiscStatus, kTypeLib, 1, 0);
}

}  // namespace
}  // namespace newsctl
