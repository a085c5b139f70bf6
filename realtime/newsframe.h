#pragma once
// The news window (template 12288): CNewsMDI, a child frame split by two
// static splitters into the news items pane (CRealTimeNewsView, top left,
// 175 pixels wide), the headlines pane (CHeadlinesView, top right, 550) and
// the story pane (CBodyView, below an upper row of 150 pixels). The frame
// itself holds the hidden connection manager control. Each pane hosts one
// control of the news control module; every control's events reach the
// window's CRealTimeNewsDoc through the one table of realtime/newsdoc.h.
//
// Control creation: before the first connection manager of a run the frame
// registers "ZEV News Control.OCX" from the program directory when
// KASTELON.INI says ALWAYSREREG=y (section INHOUSEDEVELOPMENT); otherwise
// only when the connection manager could not be made, and then at most
// once per run (RegisterNewsControl).
//
// Closing: the document first cancels its pending story, empties both
// lists and forgets its conversation (PrepareForClose), then the views go,
// and only then the connection manager with its conversations.
//
// The three views share the printing of the selected headline's story
// (newsprint.h) and the print preview.
#include <functional>

#include "platform/mfcwin/afx_doc.h"
#include "platform/mfcwin/afx_frame.h"
#include "platform/mfcwin/afx_splitter.h"
#include "platform/ole/oledrag.h"
#include "realtime/newsdoc.h"

// What the three panes share: their document, the controls' events,
// printing and the untouched background.
class CNewsPaneView : public CView, public CNewsEvents {
 public:
  CRealTimeNewsDoc* GetNewsDocument() const;
  void OnDraw(CDC*) override {}
  const AFX_EVENTSINKMAP* GetEventSinkMap() const override { return NewsEventSinkMap<CNewsPaneView>(); }

  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  // Printing goes on while the story has text left.
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPrintPreview() { OnFilePrintPreview(); }
  // The control fills the pane.
  void PlaceControl(CWnd& control, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};

class CRealTimeNewsView : public CNewsPaneView {
  DECLARE_DYNCREATE(CRealTimeNewsView)
 public:
  void OnInitialUpdate() override;
  // Hint 2: the archive for the news items control; hint 3: empty it.
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  CNewsItems* GetNewsItemsCtrl() { return &m_items; }
  CSearchTopicLayout* GetSelectedTopic();

  CNewsItems m_items;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnEditItem();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // A dragged text is welcome when it is a symbol the server knows.
  class DropTarget : public COleDropTarget {
   public:
    explicit DropTarget(CRealTimeNewsView& view) : m_view(view) {}
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override;

   private:
    CRealTimeNewsView& m_view;
  };
  DropTarget m_dropTarget{*this};
};

class CHeadlinesView : public CNewsPaneView {
  DECLARE_DYNCREATE(CHeadlinesView)
 public:
  CNewsHeadlinesCtrl* GetHeadlinesCtrl() { return &m_headlines; }
  RTNewsHeadline* GetSelectedHeadline();

  CNewsHeadlinesCtrl m_headlines;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};

class CBodyView : public CNewsPaneView {
  DECLARE_DYNCREATE(CBodyView)
 public:
  CNewsBody* GetBodyCtrl() { return &m_body; }

  CNewsBody m_body;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};

class CNewsMDI : public CMDIChildWnd, public CNewsEvents, public CNewsLayout {
  DECLARE_DYNCREATE(CNewsMDI)
 public:
  static constexpr UINT kResourceId = CRealTimeNewsDoc::kTemplateId;
  static constexpr int kTopHeight = 150, kItemsWidth = 175, kHeadlinesWidth = 550;
  static constexpr const char* kModuleFile = "ZEV News Control.OCX";

  CNewsMDI();
  ~CNewsMDI() override;

  BOOL LoadFrame(UINT resourceId, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  void GetSplitterSizes(int& top, int& left, int& right) override;
  void SetSplitterSizes(int top, int left, int right) override;
  const AFX_EVENTSINKMAP* GetEventSinkMap() const override { return NewsEventSinkMap<CNewsMDI>(); }

  CRealTimeNewsView* GetNewsItemsView() const;
  CHeadlinesView* GetHeadlinesView() const;
  CBodyView* GetBodyView() const;
  CConnectionManager* GetConnectionManager() const { return m_manager; }
  bool SplittersReady() const { return m_ready; }

  // Registers the control module at most once per run. With checkSetting
  // the developers' setting ALWAYSREREG must say y; without it the module
  // is registered (after a failed creation). TRUE when it is registered
  // now or was earlier in the run.
  static BOOL RegisterNewsControl(BOOL checkSetting);
  // How often the module was registered in this run; tests start a run
  // afresh.
  static int RegistrationCount();
  static void ForgetRegistration();

  // The program shows the tool bar and kicks idle processing here.
  static void SetActivationHook(std::function<void(CNewsMDI*, bool)> hook) { s_activated = std::move(hook); }

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  afx_msg void OnDestroy();
  afx_msg void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  DECLARE_MESSAGE_MAP()

 private:
  void markWorkspace();

  CSplitterWnd m_outer;
  CSplitterWnd m_inner;
  bool m_ready = false;
  CConnectionManager* m_manager = nullptr;
  static inline std::function<void(CNewsMDI*, bool)> s_activated;
};
