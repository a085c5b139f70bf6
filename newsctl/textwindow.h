#pragma once
// The story window of the body control: a child window that owns the
// story's CKeywordText and adds scroll bars, mouse selection with automatic
// scrolling, Page Up and Page Down, the right-click menu with the host's
// commands, and the hover over a word that asks the parent whether it is a
// symbol. It tells its parent:
//   kMsgHostCommand  (command id, selected text)  a host command was chosen
//   kMsgIsSymbol     (0, word) -> non-zero for a symbol, after the hover delay
//   kMsgSymbolClick  (0, word)  released on an armed symbol
//   kMsgSymbolLeave  (0, 0)     the mouse left the armed symbol's word
// The texts travel as const char* and live for the call.
//
// Right-click commands are stored as "<kind><menu text>"; only kind 0 is
// shown, after a separator, when something is selected. Ids are taken as
// signed 16-bit numbers and only 1 to 32767 are kept.
#include "newsctl/text.h"
#include "platform/mfcwin/afx_tooltip.h"
#include "platform/mfcwin/afxwin.h"

namespace newsctl {

constexpr UINT kMsgHostCommand = 0x61E;
constexpr UINT kMsgIsSymbol = 0x61F;
constexpr UINT kMsgSymbolClick = 0x620;
constexpr UINT kMsgSymbolLeave = 0x621;

constexpr UINT kMenuStory = 220;
constexpr UINT kCursorSymbol = 223;
constexpr UINT kCmdCopy = 32776;
constexpr UINT kCmdSelectAll = 32777;
constexpr UINT_PTR kTimerScroll = 1;
constexpr UINT_PTR kTimerHover = 3;
constexpr UINT kScrollMs = 50;
constexpr UINT kHoverMs = 250;

constexpr const char* kTipRetrieving = "Retrieving current symbol information...";

// The menu text of a host command: %s the selection (trimmed on the left,
// its first 18 characters and "..." when longer than 20), %c "Symbol" or
// "Keyword", %% a percent sign; another character after % and a final % go.
CString FormatCommandText(const char* selection, const char* menuText, BOOL symbol);

// The symbol tip's text from the quote fields (any of them null or empty
// but the description: "There is no symbol information for: <symbol>").
CString ComposeSymbolTip(const char* symbol, const char* last, const char* description, const char* change,
                         const char* percentChange, const char* high, const char* low);

class CTextWindow : public CWnd {
 public:
  CTextWindow();
  ~CTextWindow() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void SetText(const char* text);
  // The story's font (face and points); the story is laid out again in it.
  void SetTextFont(const char* face, int points);
  const char* GetText() const { return m_text.GetText(); }
  void AddKeyword(const char* keyword, int caseSensitive) { m_text.AddKeyword(keyword, caseSensitive); }
  BOOL EnableHighlight(BOOL on) { return m_text.EnableHighlight(on); }
  void RemoveAllKeywords() { m_text.RemoveAllKeywords(); }
  BOOL RemoveKeyword(const char* keyword) { return m_text.RemoveKeyword(keyword); }
  void SetWholeWordsOnly(BOOL on) { m_text.SetWholeWordsOnly(on); }
  BOOL GetWholeWordsOnly() const { return m_text.GetWholeWordsOnly(); }
  void AddRightClickCommand(UINT id, const char* menuText, int kind);
  void UpdateCurrentSymbolData(const char* last, const char* description, const char* change,
                               const char* percentChange, const char* high, const char* low);

  CKeywordText& Text() { return m_text; }
  const CString& TipText() const { return m_tipText; }
  BOOL IsTipActive() const { return m_tipActive; }
  CToolTipCtrl& ToolTip() { return m_toolTip; }
  const CString& CurrentSymbol() const { return m_currentSymbol; }
  int MouseMode() const { return m_mouseMode; }
  // The right-click menu as it would be shown now (the caller destroys it).
  HMENU BuildContextMenu();

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnCopy();
  afx_msg void OnSelectAll();
  afx_msg void OnUpdateCopy(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateScrollBars();
  // Moves the content after a scroll member's change.
  void MoveContent(int lines, int pixels);
  void RedrawSelectionNow();
  void InvalidateSelection();
  void InvalidateRange(const char* from, const char* to);
  void StartHoverTimer();
  void CheckSymbolAt(CPoint point);
  void ExtendSelectionTo(CPoint point);
  // Mouse moves and left-button presses and releases reach the tip first.
  void RelayToTip(UINT message, UINT flags, CPoint point);
  void ShowCursorFor(CPoint point);

  CString m_tipText = kTipRetrieving;
  RECT m_wordRect{-1, -1, -1, -1};
  BOOL m_tipActive = FALSE;
  UINT_PTR m_hoverTimer = 0;
  CString m_currentSymbol;
  UINT_PTR m_scrollTimer = 0;
  int m_mouseMode = 0;
  CMap<UINT, UINT, CString, const char*> m_commands;
  CToolTipCtrl m_toolTip;
  const char* m_caret = nullptr;
  const char* m_anchor = nullptr;
  CKeywordText m_text;
};

}  // namespace newsctl
