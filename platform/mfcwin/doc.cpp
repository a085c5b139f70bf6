// Documents, views, templates and the template list.
#include <memory>

#include "platform/mfcwin/afxwin.h"
#include "platform/wincore/printer.h"

// Framework texts (the framework's own string table has them).
constexpr UINT AFX_IDS_UNTITLED = 0xE007;
// These texts are loaded by id; the save question takes the document's name as its argument.
constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF002;
constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF004;
constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF005;
constexpr UINT AFX_IDP_FAILED_TO_CREATE_DOC = 0xF007;

// ----- CDocument ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::~CDocument() {
  // Views outliving the document forget it.
  POSITION pos = m_viewList.GetHeadPosition();
  while (pos) static_cast<CView*>(m_viewList.GetNext(pos))->m_pDocument = nullptr;
  // The list is emptied directly, not through RemoveView, which would call OnChangedViewList and
  // could close and delete the document a second time.
  m_viewList.RemoveAll();
  // The template must drop its pointer, or its document list would lead to a deleted object.
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR title) {
  m_strTitle = title ? title : "";
  UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR path, BOOL addToMRU) {
  m_strPathName = path ? path : "";
  CString name = m_strPathName;
  // Either kind of slash ends the folder part, and the last one counts. In "C:\docs\plan.txt" that
  // is position 7, so the title becomes "plan.txt". Without a slash both searches give -1 and the
  // whole name is used.
  const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
  if (slash >= 0) name = name.Mid(slash + 1);
  SetTitle(name);
  if (addToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view) {
  // A view already in the list is not added again, since a second entry would update it twice and
  // survive one RemoveView.
  if (!view || m_viewList.Find(view)) return;
  m_viewList.AddTail(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

// Removing the last view can delete this document through OnChangedViewList, so don't touch the
// document after this call unless m_bAutoDelete is off.
void CDocument::RemoveView(CView* view) {
  POSITION pos = m_viewList.Find(view);
  if (!pos) return;
  m_viewList.RemoveAt(pos);
  view->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  // The last view gone takes an automatic document with it.
  if (m_viewList.IsEmpty() && m_bAutoDelete) {
    // May delete this object, so the return must follow at once.
    OnCloseDocument();
    return;
  }
  UpdateFrameCounts();
}

// A null sender reaches all the views. The position moves on before each OnUpdate call, so a view
// may take itself off the list in it.
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  POSITION pos = m_viewList.GetHeadPosition();
  while (pos) {
    CView* v = static_cast<CView*>(m_viewList.GetNext(pos));
    if (v != sender) v->OnUpdate(sender, hint, hintObject);
  }
}

void CDocument::UpdateFrameCounts() {
  // Number the frames when the document shows in more than one.
  std::vector<CFrameWnd*> frames;
  POSITION pos = m_viewList.GetHeadPosition();
  while (pos) {
    CView* v = static_cast<CView*>(m_viewList.GetNext(pos));
    CFrameWnd* f = v->m_hWnd ? v->GetParentFrame() : nullptr;
    // A frame with several views of the document, as with a splitter, counts once.
    if (f && std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
  }
  // A single frame gets 0, meaning no number in the title; two frames get 1 and 2.
  int n = frames.size() > 1 ? 1 : 0;
  for (CFrameWnd* f : frames) {
    f->m_nWindow = n ? n++ : 0;
    f->OnUpdateFrameTitle(TRUE);
  }
}

BOOL CDocument::OnNewDocument() {
  // Clears the old content first, so an override should call this before it fills in its own
  // defaults.
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// A user exception stays silent, because the user was already told. Otherwise the exception's own
// text is shown, and only when there is none the general prompt with the path below it.
void CDocument::ReportSaveLoadException(LPCTSTR path, const std::exception* e, BOOL saving, UINT defaultPrompt) {
  if (e && dynamic_cast<const CUserException*>(e)) return;
  CString text;
  if (const auto* fe = e ? dynamic_cast<const CException*>(e) : nullptr) text = fe->GetErrorMessage();
  if (text.IsEmpty()) {
    AfxLoadString(defaultPrompt ? defaultPrompt : (saving ? AFX_IDP_FAILED_TO_SAVE_DOC : AFX_IDP_FAILED_TO_OPEN_DOC), text);
    if (path && *path) text += CString("\n") + path;
  }
  AfxMessageBox(text, MB_ICONEXCLAMATION);
}

BOOL CDocument::OnOpenDocument(LPCTSTR path) {
  CFile file;
  CFileException fe;
  // Opened before the old content is dropped, so a file that can't be opened leaves the document
  // as it was.
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
    ReportSaveLoadException(path, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(TRUE);  // until it is read whole
  try {
    // Without a flush on delete, an archive that goes away during an exception doesn't touch the
    // file again.
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    Serialize(ar);
    // Closed by hand, archive before file, so a failure in either throws inside the try and is
    // reported.
    ar.Close();
    file.Close();
  } catch (const std::exception& e) {
    file.Abort();
    // Drops what was read up to the failure, so no half document remains.
    DeleteContents();
    ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR path) {
  CFile file;
  CFileException fe;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::modeAtomicReplace, &fe)) {
    ReportSaveLoadException(path, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  try {
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    Serialize(ar);
    ar.Close();
    file.Close();  // the new content replaces the old file only here
  } catch (const std::exception& e) {
    // Gives up the new content, so a failed save leaves the earlier file in place.
    file.Abort();
    ReportSaveLoadException(path, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  // Only after both closes have succeeded does the document count as saved.
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // Frames first (their views leave the list); the document goes last.
  const BOOL autoDelete = m_bAutoDelete;
  // Off during the loop, or the last view leaving would call OnCloseDocument again through
  // OnChangedViewList and delete the document twice.
  m_bAutoDelete = FALSE;
  while (!m_viewList.IsEmpty()) {
    CView* v = static_cast<CView*>(m_viewList.GetHead());
    CFrameWnd* frame = v->m_hWnd ? v->GetParentFrame() : nullptr;
    if (frame && frame->m_hWnd) {
      PreCloseFrame(frame);
      frame->DestroyWindow();
      // The view may be deleted by now. Find only compares the pointer, and the view is used only
      // if it is still in the list.
      if (m_viewList.Find(v)) RemoveView(v);  // a frame that kept its view
    } else {
      RemoveView(v);
    }
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // Nothing may use the document after this, so callers make OnCloseDocument their last step or
  // keep no pointer.
  if (m_bAutoDelete) delete this;
}

// TRUE means the caller may go on and lose the content: nothing had changed, the user said No, or
// the save worked. Cancel, a failed save or a cancelled file chooser gives FALSE.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
  if (name.IsEmpty()) AfxLoadString(AFX_IDS_UNTITLED, name);
  CString prompt;
  AfxFormatString1(prompt, AFX_IDP_ASK_TO_SAVE, name);
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return DoFileSave();
    default:
      return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
  // Another frame still shows the document: nothing is lost.
  POSITION pos = m_viewList.GetHeadPosition();
  while (pos) {
    CView* v = static_cast<CView*>(m_viewList.GetNext(pos));
    CFrameWnd* f = v->m_hWnd ? v->GetParentFrame() : nullptr;
    if (f && f != frame) return TRUE;
  }
  // This is the last frame showing the document, so the user is asked now.
  return SaveModified();
}

BOOL CDocument::DoFileSave() {
  // A document never saved has no path; null makes DoSave ask for one.
  return DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strPathName), TRUE);
}

// With replace FALSE this writes a copy, and the document keeps its own path and title.
BOOL CDocument::DoSave(LPCTSTR path, BOOL replace) {
  CString target = path ? path : "";
  if (target.IsEmpty()) {
    // Ask for a name through the file chooser.
    platform::ModalRequest r;
    r.kind = platform::ModalKind::FileChooser;
    r.caption = "Save As";
    r.text = m_strTitle.str();
    if (CWnd* main = AfxGetMainWnd()) r.owner = main->m_hWnd;
    std::string chosen;
    // The chooser puts its answer into this string, so the string must live until runModal
    // returns.
    r.object = &chosen;
    if (platform::runModal(r) != IDOK || chosen.empty()) return FALSE;
    target = chosen;
  }
  // The path and title change only after a successful save, so a failure leaves the document tied
  // to its old file.
  if (!OnSaveDocument(target)) return FALSE;
  if (replace) SetPathName(target);
  return TRUE;
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  // Must stay the last step, since an automatic document deletes itself here.
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }

// Commands travel from view to document to template, and the first with a handler takes them. The
// template is asked only when the document's own map has none.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ----- CView ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_MOUSEACTIVATE()
  ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
END_MESSAGE_MAP()

CView::~CView() {
  // If this is the last view of an automatic document, the document goes with it. A document that
  // went first has already set the pointer to null.
  if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  // Fills in the framework's class only when the caller gave none.
  if (!cs.lpszClass) {
    AfxRegisterFrameworkClasses();
    cs.lpszClass = AfxFrameOrView;
  }
  return CWnd::PreCreateWindow(cs);
}

// The context travels through window creation as its create parameter, where OnCreate picks it up
// and joins the view to its document.
BOOL CView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                   CCreateContext* context) {
  return CWnd::Create(className, windowName, style, rect, parent, id, context);
}

// The view deletes itself when its window ends, so create views with new and never delete one that
// still has a window.
void CView::PostNcDestroy() { delete this; }

int CView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  auto* context = static_cast<CCreateContext*>(cs ? cs->lpCreateParams : nullptr);
  // A view created without a context gets no document here; somebody has to call AddView for it.
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  // The frame must not keep a dying view as its active one. FALSE leaves out the notification.
  if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

void CView::OnPaint() {
  CPaintDC dc(this);
  // OnDraw serves both screen and printer, so an override of OnPrepareDC can set up mapping for
  // both in one place.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  // Without print information, as when painting, nothing happens. When printing, this stops after
  // the last known page; an override that finds the end as it goes sets the flag itself.
  if (info && dc) info->m_bContinuePrinting = info->m_nCurPage <= info->GetMaxPage();
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

// An update without a sender or hint, which by default repaints the whole view. OpenDocumentFile
// leads here only after the document has its content.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL activate, CView* activateView, CView*) {
  // The active view of the active frame takes the keyboard.
  if (!activate || activateView != this) return;
  CFrameWnd* frame = GetParentFrame();
  CFrameWnd* top = GetTopLevelFrame();
  // The view may take the keyboard when it has no frame, when its frame is a top-level one or has
  // no parent frame, or when it is the active child of an MDI window. A view in a background child
  // must not pull the focus over.
  const bool frameActive = !frame || frame == top || frame->GetParentFrame() == nullptr ||
                           (dynamic_cast<CMDIFrameWnd*>(top) && static_cast<CMDIFrameWnd*>(top)->MDIGetActive() == frame);
  // Leaves the focus alone when it is already in the view or in one of its children, such as an
  // edit the user is typing in.
  if (frameActive && ::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus())) SetFocus();
}

int CView::OnMouseActivate(CWnd*, UINT, UINT) {
  // The default answer is fetched first and returned unchanged; making the view active is a side
  // effect.
  const int r = static_cast<int>(Default());
  if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() != this) frame->SetActiveView(this);
  return r;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  if (!info) return FALSE;
  // Direct printing shows no dialog and uses the settings already in info.
  if (info->m_bDirect) return TRUE;
  platform::ModalRequest r;
  r.kind = platform::ModalKind::PrintDialog;
  r.owner = m_hWnd;
  r.caption = "Print";
  // The dialog works on the caller's print information itself, so OnFilePrint sees the user's
  // choices there.
  r.object = info;
  return platform::runModal(r) == IDOK;
}

void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }

void CView::OnFilePrint() {
  CPrintInfo info;
  const MSG* m = GetCurrentMessage();
  // Both print commands share this handler, and only the command id in the current message tells
  // them apart. Called without a message, it shows the dialog.
  info.m_bDirect = m && LOWORD(m->wParam) == ID_FILE_PRINT_DIRECT;
  if (!OnPreparePrinting(&info)) return;
  CDC dc;
  const std::string device = info.m_strPrinterName.IsEmpty() ? platform::gdi::defaultPrinterName() : info.m_strPrinterName.str();
  if (!dc.CreateDC(nullptr, device.c_str(), nullptr, nullptr)) {
    AfxMessageBox("The printer could not be opened.", MB_ICONEXCLAMATION);
    return;
  }
  dc.m_bPrinting = TRUE;
  CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
  DOCINFO di{};
  di.cbSize = sizeof di;
  // The structure only points at the title, so the local string must outlive StartDoc.
  di.lpszDocName = title;
  di.lpszOutput = info.m_strOutputFile.IsEmpty() ? nullptr : static_cast<LPCTSTR>(info.m_strOutputFile);
  // Comes before StartDoc so an override can make fonts and set the page count. Every return after
  // this point must be preceded by OnEndPrinting, where such things are released.
  OnBeginPrinting(&dc, &info);
  if (dc.StartDoc(&di) <= 0) {
    OnEndPrinting(&dc, &info);
    AfxMessageBox("The document could not be printed.", MB_ICONEXCLAMATION);
    return;
  }
  bool failed = false;
  // The last page is read anew each round, so it may change while printing. From 2 to 4 prints
  // pages 2, 3 and 4.
  for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= info.GetToPage(); ++info.m_nCurPage) {
    OnPrepareDC(&dc, &info);
    // Checked before StartPage, so stopping here leaves no blank page behind.
    if (!info.m_bContinuePrinting) break;
    // Set again for every page, because OnPrint may shrink it for headers and footers.
    info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    if (dc.StartPage() <= 0) {
      failed = true;
      break;
    }
    OnPrint(&dc, &info);
    if (dc.EndPage() <= 0) {
      failed = true;
      break;
    }
  }
  // A failed page drops the job; stopping early through m_bContinuePrinting still ends it
  // normally.
  if (failed)
    dc.AbortDoc();
  else
    dc.EndDoc();
  OnEndPrinting(&dc, &info);
}

// ----- CDocTemplate ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(nIDResource), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {
  AfxLoadString(nIDResource, m_strDocStrings);
}

CDocTemplate::~CDocTemplate() = default;

// The string resource holds several parts separated by line breaks, and the index picks one. FALSE
// means there is no such part.
BOOL CDocTemplate::GetDocString(CString& string, DocStringIndex index) const {
  return AfxExtractSubString(string, m_strDocStrings, static_cast<int>(index));
}

void CDocTemplate::LoadTemplate() {
  if (m_strDocStrings.IsEmpty()) AfxLoadString(m_nIDResource, m_strDocStrings);
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_pDocClass) return nullptr;
  CObject* obj = m_pDocClass->CreateObject();
  auto* doc = dynamic_cast<CDocument*>(obj);
  // An object of the wrong class is deleted here, since nobody else has it yet.
  if (!doc) {
    delete obj;
    return nullptr;
  }
  // Sets the document's template pointer and, in CMultiDocTemplate, puts it in the list.
  AddDocument(doc);
  return doc;
}

// The context carries the document and view class through LoadFrame, so the view is created and
// joined to the document before this returns.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  if (!m_pFrameClass) return nullptr;
  CCreateContext context;
  context.m_pCurrentFrame = other;
  context.m_pCurrentDoc = doc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  CObject* obj = m_pFrameClass->CreateObject();
  auto* frame = dynamic_cast<CFrameWnd*>(obj);
  if (!frame) {
    delete obj;
    return nullptr;
  }
  // A frame that fails deletes itself (PostNcDestroy).
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  if (frame) frame->InitialUpdateFrame(doc, makeVisible);
}

// The base class sets only the back pointer; keeping a list is left to the derived template.
void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }
void CDocTemplate::RemoveDocument(CDocument* doc) {
  if (doc->m_pDocTemplate == this) doc->m_pDocTemplate = nullptr;
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR path, CDocument*& match) {
  match = nullptr;
  POSITION pos = GetFirstDocPosition();
  while (pos) {
    CDocument* d = GetNextDoc(pos);
    // Letter case is ignored, so the same path typed differently still finds the open document.
    if (path && d->GetPathName().CompareNoCase(path) == 0) {
      match = d;
      return yesAlreadyOpen;
    }
  }
  CString ext;
  if (GetDocString(ext, filterExt) && !ext.IsEmpty() && path) {
    CString p(path);
    // Compares the end of the path with the extension: with ".txt", "notes.TXT" is a native match,
    // while "notes.doc" falls through to foreign.
    if (p.GetLength() >= ext.GetLength() && p.Right(ext.GetLength()).CompareNoCase(ext) == 0) return yesAttemptNative;
  }
  return yesAttemptForeign;
}

// Stops at the first refusal; documents saved before it stay saved.
BOOL CDocTemplate::SaveAllModified() {
  POSITION pos = GetFirstDocPosition();
  while (pos)
    if (!GetNextDoc(pos)->SaveModified()) return FALSE;
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  POSITION pos = GetFirstDocPosition();
  while (pos) {
    CDocument* d = GetNextDoc(pos);
    d->OnCloseDocument();
    pos = GetFirstDocPosition();  // the list changed
  }
}

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                                     CRuntimeClass* viewClass)
    : CDocTemplate(nIDResource, docClass, frameClass, viewClass) {
  // Inside this constructor the call reaches CMultiDocTemplate's version, so menu and accelerators
  // are loaded at once.
  LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate() {
  // Documents still open lose their template.
  POSITION pos = m_docList.GetHeadPosition();
  while (pos) static_cast<CDocument*>(m_docList.GetNext(pos))->m_pDocTemplate = nullptr;
  // With their template pointers cleared, these documents won't call back into the deleted
  // template from their destructors.
  m_docList.RemoveAll();
  // The template owns the shared menu and accelerator table; frames only borrow them.
  if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::LoadTemplate() {
  CDocTemplate::LoadTemplate();
  const LPCTSTR res = MAKEINTRESOURCE(m_nIDResource);
  // Runs more than once, from the constructor and from AddDocTemplate, so handles already loaded
  // are kept. A template without a menu or accelerator resource simply keeps null.
  if (!m_hMenuShared) {
    HINSTANCE module = AfxFindResourceHandle(res, RT_MENU);
    if (platform::res::findResource(module, platform::res::ResName(static_cast<UINT>(platform::res::format::kTypeMenu)),
                                    platform::res::ResName(m_nIDResource)))
      m_hMenuShared = ::LoadMenu(module, res);
  }
  if (!m_hAccelTable) {
    HINSTANCE module = AfxFindResourceHandle(res, RT_ACCELERATOR);
    if (platform::res::findResource(module, platform::res::ResName(static_cast<UINT>(platform::res::format::kTypeAccelerator)),
                                    platform::res::ResName(m_nIDResource)))
      m_hAccelTable = ::LoadAccelerators(module, res);
  }
}

void CMultiDocTemplate::AddDocument(CDocument* doc) {
  CDocTemplate::AddDocument(doc);
  if (!m_docList.Find(doc)) m_docList.AddTail(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc) {
  CDocTemplate::RemoveDocument(doc);
  if (POSITION pos = m_docList.Find(doc)) m_docList.RemoveAt(pos);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc) {
  CString title;
  if (!GetDocString(title, docName) || title.IsEmpty()) AfxLoadString(AFX_IDS_UNTITLED, title);
  // The number is one more than the count so far: with the name "Sheet" and a count of 0 the title
  // is "Sheet1".
  title.AppendFormat("%u", m_nUntitledCount + 1);
  doc->SetTitle(title);
}

// A null path makes a new document, any other opens that file. Returns null on failure, with the
// document and frame already cleaned up.
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  const BOOL autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = FALSE;  // a failed frame must not take the document
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    // Safe to delete here because the flag above kept the failed frame's view from taking the
    // document along.
    delete doc;
    return nullptr;
  }
  if (!path) {
    SetDefaultTitle(doc);
    if (!makeVisible) doc->m_bEmbedded = TRUE;
    if (!doc->OnNewDocument()) {
      frame->DestroyWindow();  // the document goes with its last view
      return nullptr;
    }
    // Counted only when OnNewDocument succeeds, so a refused document uses up no number.
    ++m_nUntitledCount;
  } else {
    CWaitCursor wait;
    if (!doc->OnOpenDocument(path)) {
      frame->DestroyWindow();
      return nullptr;
    }
    // The path is set only after the file was read, so a failed open doesn't enter the recent file
    // list.
    doc->SetPathName(path);
  }
  // Comes after the document is filled, so the views' first update finds its content.
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

// ----- CDocManager -----------------------------------------------------------------------

CDocManager::~CDocManager() {
  // The manager owns its templates and deletes them, so a template that was added must not be
  // deleted elsewhere.
  POSITION pos = m_templateList.GetHeadPosition();
  while (pos) delete static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
  m_templateList.RemoveAll();
}

void CDocManager::AddDocTemplate(CDocTemplate* tmpl) {
  if (!tmpl || m_templateList.Find(tmpl)) return;
  tmpl->LoadTemplate();
  m_templateList.AddTail(tmpl);
}

CDocument* CDocManager::OpenDocumentFile(LPCTSTR path) {
  if (!path || !*path) return nullptr;
  CDocTemplate* best = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  CDocument* open = nullptr;
  POSITION pos = m_templateList.GetHeadPosition();
  while (pos) {
    auto* t = static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
    CDocument* match = nullptr;
    const auto c = t->MatchDocType(path, match);
    // Only a better match replaces the current one, so between equal templates the one added first
    // wins. The enumeration's values must therefore rise with confidence.
    if (c > bestMatch) {
      bestMatch = c;
      best = t;
      open = match;
    }
    if (c == CDocTemplate::yesAlreadyOpen) break;
  }
  if (open) {
    // Already open: its first frame comes to the front.
    POSITION vp = open->GetFirstViewPosition();
    if (CView* v = vp ? open->GetNextView(vp) : nullptr)
      if (CFrameWnd* f = v->GetParentFrame()) f->ActivateFrame();
    return open;
  }
  // The best template opens the file even on a foreign match; null means there are no templates or
  // the open failed.
  return best ? best->OpenDocumentFile(path) : nullptr;
}

// One refusal in one template stops the whole round.
BOOL CDocManager::SaveAllModified() {
  POSITION pos = m_templateList.GetHeadPosition();
  while (pos)
    if (!static_cast<CDocTemplate*>(m_templateList.GetNext(pos))->SaveAllModified()) return FALSE;
  return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL endSession) {
  POSITION pos = m_templateList.GetHeadPosition();
  while (pos) static_cast<CDocTemplate*>(m_templateList.GetNext(pos))->CloseAllDocuments(endSession);
}

int CDocManager::GetOpenDocumentCount() {
  int n = 0;
  POSITION pos = m_templateList.GetHeadPosition();
  while (pos) {
    auto* t = static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
    POSITION d = t->GetFirstDocPosition();
    while (d) {
      // Called only to move the position on; the document itself isn't needed.
      t->GetNextDoc(d);
      ++n;
    }
  }
  return n;
}
