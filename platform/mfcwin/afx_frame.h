#pragma once
// Frames: CFrameWnd (menu, accelerators, control bars docked to its edges,
// the view that fills the rest, command routing), CMDIFrameWnd with its MDI
// client, CMDIChildWnd.
//
// Commands go to the active view (and its document and template) first,
// then the frame itself; a top-level frame then asks the application. An
// MDI frame asks its active child frame (view, document, child) before
// itself, so a child's handler wins over the frame's. Update handlers
// (CCmdUI) are asked the same way: for the items of a menu pop-up when it
// opens, for the bars' buttons and panes during idle time.
#include <vector>

#include "platform/mfcwin/afx_wnd.h"
#include "platform/mfcwin/win32_mdi.h"

class CDocument;
class CView;
class CDocTemplate;
class CControlBar;
class CMDIChildWnd;

// What the framework passes while it makes a frame and its view.
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

// Frame styles (low bits of the frame's style, not the window's).
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00040000;
constexpr DWORD FWS_SNAPTOBARS = 0x00020000;

// Child window ids of a frame.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
constexpr UINT AFX_IDW_DOCKBAR_FLOAT = 0xE81F;
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
constexpr DWORD AFX_WS_DEFAULT_VIEW = WS_CHILD | WS_VISIBLE | WS_BORDER;

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  static const CRect rectDefault;
  CFrameWnd();
  ~CFrameWnd() override;

  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCTSTR menuName = nullptr,
              DWORD exStyle = 0, CCreateContext* context = nullptr);
  // Title (first part of string nIDResource), menu, accelerators and icon
  // of the resource id; sends WM_INITIALUPDATE when there is no context.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD defaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, CCreateContext* context = nullptr);
  BOOL IsFrameWnd() const { return TRUE; }

  virtual CDocument* GetActiveDocument();
  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  // The frame whose view is current: the active MDI child, else this.
  virtual CFrameWnd* GetActiveFrame() { return this; }
  virtual void ActivateFrame(int cmdShow = -1);
  void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);

  virtual void RecalcLayout(BOOL notify = TRUE);
  void DelayRecalcLayout(BOOL notify = TRUE);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  void UpdateFrameTitleForDocument(LPCTSTR docName);
  void SetTitle(LPCTSTR title) { m_strTitle = title; }
  CString GetTitle() const { return m_strTitle; }
  // The prompt of a command: the first line of its string resource.
  virtual void GetMessageString(UINT id, CString& message) const;
  void SetMessageText(LPCTSTR text);
  void SetMessageText(UINT id);
  virtual CWnd* GetMessageBar();

  // ----- Control bars
  void EnableDocking(DWORD dockStyle);
  // nDockBarID: AFX_IDW_DOCKBAR_TOP ... or 0 for the side the bar's
  // alignment names; rect (screen): where in the side's rows the bar goes.
  void DockControlBar(CControlBar* bar, UINT dockBarId = 0, LPCRECT rect = nullptr);
  void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
  CControlBar* GetControlBar(UINT id);
  // Bar visibility and places, under "<profile>-Summary" and "<profile>-Bar<n>".
  void SaveBarState(LPCTSTR profileName) const;
  void LoadBarState(LPCTSTR profileName);
  void AddControlBar(CControlBar* bar);
  void RemoveControlBar(CControlBar* bar);
  DWORD CanDock(CControlBar* bar) const;

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  virtual HACCEL GetDefaultAccelerator() { return m_hAccelTable; }
  virtual void OnSetPreviewMode(BOOL, void*) {}

  BOOL m_bAutoMenuEnable = TRUE;
  CString m_strTitle;
  HMENU m_hMenuDefault = nullptr;
  HACCEL m_hAccelTable = nullptr;
  UINT m_nIDHelp = 0;
  DWORD m_dwStyleFrame = 0;  // FWS_* bits
  int m_nWindow = -1;        // this frame's number among its document's (0: only one)
  CPtrList m_listControlBars;

  enum IdleFlags { idleMenu = 1, idleTitle = 2, idleNotify = 4, idleLayout = 8 };
  UINT m_nIdleFlags = 0;

  // Docked bars by side (0 top, 1 bottom, 2 left, 3 right), row by row.
  struct DockSlot {
    CControlBar* bar;
    int pos;  // along the side, in the frame's client coordinates
  };
  std::vector<std::vector<DockSlot>> m_dockRows[4];
  CRect m_dockArea[4];  // where each side's rows went in the last layout

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
  int OnCreateHelper(LPCREATESTRUCT cs, CCreateContext* context);
  virtual void OnUpdateFrameMenu(HMENU alternate);
  void DockAt(CControlBar* bar, int side, const CPoint* where);
  void Undock(CControlBar* bar);
  void LayoutSide(int side, CRect& rest, bool commit);
  BOOL m_bInRecalcLayout = FALSE;
  CView* m_pViewActive = nullptr;
  DWORD m_dwDockStyle = 0;

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu);
  afx_msg void OnMenuSelect(UINT id, UINT flags, HMENU sysMenu);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  afx_msg void OnUpdateControlBarMenu(CCmdUI* ui);
  afx_msg BOOL OnBarCheck(UINT id);
  afx_msg void OnUpdateKeyIndicator(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()
};

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  CMDIFrameWnd() = default;

  HWND m_hWndMDIClient = nullptr;

  BOOL LoadFrame(UINT nIDResource, DWORD defaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  virtual BOOL CreateClient(LPCREATESTRUCT cs, CMenu* windowMenu);
  // The pop-up of the menu that lists the MDI children ("&Window"): the
  // last pop-up whose first item is a window command, else the one before
  // the last pop-up.
  virtual HMENU GetWindowMenuPopup(HMENU menuBar);

  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  void MDIActivate(CWnd* child);
  void MDIIconArrange();
  void MDIMaximize(CWnd* child);
  void MDINext();
  void MDIPrev();
  void MDIRestore(CWnd* child);
  CMenu* MDISetMenu(CMenu* frameMenu, CMenu* windowMenu);
  void MDITile();
  void MDITile(int how);
  void MDICascade();
  void MDICascade(int how);

  CFrameWnd* GetActiveFrame() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  void RecalcLayout(BOOL notify = TRUE) override;
  void OnUpdateFrameMenu(HMENU alternate) override;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnMDIWindowCmd(UINT id);
  afx_msg void OnUpdateMDIWindowCmd(CCmdUI* ui);
  afx_msg void OnWindowNew();
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  CMDIChildWnd() = default;
  ~CMDIChildWnd() override;

  virtual BOOL Create(LPCTSTR className, LPCTSTR windowName,
                      DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                      CMDIFrameWnd* parent = nullptr, CCreateContext* context = nullptr);
  BOOL LoadFrame(UINT nIDResource, DWORD defaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  CMDIFrameWnd* GetMDIFrame() const;
  void MDIDestroy();
  void MDIActivate();
  void MDIMaximize();
  void MDIRestore();

  BOOL DestroyWindow() override;
  void ActivateFrame(int cmdShow = -1) override;
  // The child's table (its template's), else the frame's. An override that
  // answers none while the child is active keeps every table, the frame's
  // too, from translating keys: they reach the focused control.
  HACCEL GetDefaultAccelerator() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  void OnUpdateFrameMenu(BOOL active, CWnd* activateWnd, HMENU alternate);

  HMENU m_hMenuShared = nullptr;  // the frame's menu while this child is active

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
  afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};
