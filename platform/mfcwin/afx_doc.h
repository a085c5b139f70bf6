#pragma once
// Documents, views and document templates.
//
// A document holds the data, its views show it: UpdateAllViews tells every
// view but the sender. A template makes the document, a frame of its frame
// class and a view of its view class inside it (OpenDocumentFile), keeps
// the documents it made, and gives their frames the menu and accelerators
// of its resource id. Documents load and save through CArchive and
// Serialize; saving replaces the file through a temporary file, so a failed
// save leaves the old one.
#include "platform/mfcwin/afx_frame.h"

class CView;
class CDocTemplate;
class CPrintInfo;

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument() = default;
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCTSTR title);
  const CString& GetPathName() const { return m_strPathName; }
  // The title becomes the file's name.
  virtual void SetPathName(LPCTSTR path, BOOL addToMRU = TRUE);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  void AddView(CView* view);
  void RemoveView(CView* view);
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  CView* GetNextView(POSITION& pos) const { return static_cast<CView*>(m_viewList.GetNext(pos)); }
  // OnUpdate of every view but the sender.
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

  virtual void DeleteContents() {}
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCTSTR path);
  virtual BOOL OnSaveDocument(LPCTSTR path);
  // Closes every frame of the document; an auto-delete document goes too.
  virtual void OnCloseDocument();
  virtual void ReportSaveLoadException(LPCTSTR path, const std::exception* e, BOOL saving, UINT defaultPrompt);
  // Asks whether the changes are to be saved: FALSE when the user cancels
  // or the save fails.
  virtual BOOL SaveModified();
  // Whether the frame may close: another frame still shows the document,
  // or SaveModified agrees.
  virtual BOOL CanCloseFrame(CFrameWnd* frame);
  virtual void PreCloseFrame(CFrameWnd*) {}
  virtual BOOL DoSave(LPCTSTR path, BOOL replace = TRUE);
  virtual BOOL DoFileSave();
  virtual void UpdateFrameCounts();
  virtual void OnChangedViewList();
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  BOOL m_bAutoDelete = TRUE;
  BOOL m_bEmbedded = FALSE;
  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  CPtrList m_viewList;
  BOOL m_bModified = FALSE;

 protected:
  afx_msg void OnFileClose();
  afx_msg void OnFileSave();
  afx_msg void OnFileSaveAs();
  friend class CDocTemplate;
  DECLARE_MESSAGE_MAP()
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView() = default;
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;

  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
  virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
  virtual void OnActivateFrame(UINT, CFrameWnd*) {}
  virtual BOOL IsSelected(const CObject*) const { return FALSE; }
  // Printing: the print dialog through the modal hook, then a page loop.
  virtual BOOL OnPreparePrinting(CPrintInfo* info);
  BOOL DoPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC*, CPrintInfo*) {}
  virtual void OnPrint(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC*, CPrintInfo*) {}
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  CDocument* m_pDocument = nullptr;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);
  afx_msg void OnFilePrint();
  // The print preview window (afx_preview.h) over the OnPrint pages. Not in
  // CView's own map: a view that offers it maps ID_FILE_PRINT_PREVIEW here.
  afx_msg void OnFilePrintPreview();
  friend class CDocument;
  DECLARE_MESSAGE_MAP()
};

// The print job of a view: pages, the current page, the area to draw in.
class CPrintInfo {
 public:
  CPrintInfo() = default;
  void SetMinPage(UINT n) { m_nMinPage = n; }
  void SetMaxPage(UINT n) { m_nMaxPage = n; }
  UINT GetMinPage() const { return m_nMinPage; }
  UINT GetMaxPage() const { return m_nMaxPage; }
  UINT GetFromPage() const { return m_nFromPage ? m_nFromPage : m_nMinPage; }
  UINT GetToPage() const { return m_nToPage ? m_nToPage : m_nMaxPage; }

  BOOL m_bDirect = FALSE;    // no dialog
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  LPVOID m_lpUserData = nullptr;
  CRect m_rectDraw;
  CString m_strPageDesc;
  CString m_strPrinterName;  // empty: the default printer
  CString m_strOutputFile;   // a PDF printer's file; empty: the printer's own
  UINT m_nMinPage = 1;
  UINT m_nMaxPage = 0xFFFF;
  UINT m_nFromPage = 0;
  UINT m_nToPage = 0;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

  CDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
  ~CDocTemplate() override;

  // The parts of string nIDResource ("title\ndoc name\nnew name\nfilter\next\nid\nname").
  virtual BOOL GetDocString(CString& string, DocStringIndex index) const;
  virtual void LoadTemplate();
  virtual CDocument* CreateNewDocument();
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
  // Null path: a new untitled document. Null when the document or its
  // frame cannot be made or the file cannot be read.
  virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) = 0;
  virtual void SetDefaultTitle(CDocument* doc) = 0;
  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& pos) const = 0;
  virtual Confidence MatchDocType(LPCTSTR path, CDocument*& match);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL endSession);

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  CString m_strDocStrings;
  BOOL m_bAutoDelete = TRUE;
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  CMultiDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
  ~CMultiDocTemplate() override;

  void LoadTemplate() override;
  CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;
  void SetDefaultTitle(CDocument* doc) override;
  void AddDocument(CDocument* doc) override;
  void RemoveDocument(CDocument* doc) override;
  POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
  CDocument* GetNextDoc(POSITION& pos) const override { return static_cast<CDocument*>(m_docList.GetNext(pos)); }

  HMENU m_hMenuShared = nullptr;
  HACCEL m_hAccelTable = nullptr;
  CPtrList m_docList;
  UINT m_nUntitledCount = 0;
};

// The application's list of templates.
class CDocManager : public CObject {
 public:
  CDocManager() = default;
  ~CDocManager() override;
  void AddDocTemplate(CDocTemplate* tmpl);
  POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const {
    return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
  }
  CDocument* OpenDocumentFile(LPCTSTR path);
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL endSession);
  int GetOpenDocumentCount();
  CPtrList m_templateList;
};
