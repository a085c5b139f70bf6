// Workspaces with real MDI children of a small application, offscreen.
#include "realtime/workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/pictures.h"
#include "platform/mfc/afx_file.h"
#include "platform/win32/appbar.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/sysparams.h"
#include "support/test_env.h"
#include "chart/chartmdi.h"
#include "realtime/watchdoc.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"
#include "shell/program_settings.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/vregion.h"

namespace {

constexpr UINT kIdrMain = 700;
constexpr UINT kIdrNote = 710;

// The framework creates documents through their runtime class, so none of them can be handed the
// manager; they reach it here. SetUp fills it and TearDown clears it, and the document tests it
// for null because it can still be closed after that.
realtime::CWorkSpaceManager* g_manager = nullptr;

// A document small enough to be followed everywhere: its text identifies it after a reload, its
// colour identifies it in a picture, and m_failWrite makes a save fail from inside Serialize.
class CNoteDoc : public CDocument {
  DECLARE_DYNCREATE(CNoteDoc)
 public:
  CString m_text = "note";
  COLORREF m_colour = RGB(200, 40, 40);
  bool m_failWrite = false;
  // The text goes first, then the colour as a 32-bit value. ChartBlocks::file writes the same two
  // fields by hand, so a change of order or width here has to be made there too.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      if (m_failWrite) AfxThrowArchiveException(CArchiveException::genericException);
      ar << m_text << static_cast<DWORD>(m_colour);
    } else {
      DWORD c = 0;
      ar >> m_text >> c;
      m_colour = c;
    }
  }
  void OnCloseDocument() override {
    // The manager has to forget the document first: the base class closes the frames and may
    // delete this object, after which the pointer no longer identifies anything.
    if (g_manager) g_manager->RemoveDocumentWindow(this);
    CDocument::OnCloseDocument();
  }
};
IMPLEMENT_DYNCREATE(CNoteDoc, CDocument)

class CNoteView : public CView {
  DECLARE_DYNCREATE(CNoteView)
 public:
  void OnDraw(CDC* dc) override {
    CRect r;
    GetClientRect(&r);
    // One flat colour over the whole client area lets the picture tests count pixels and so tell
    // whose window is showing.
    dc->FillSolidRect(&r, static_cast<CNoteDoc*>(GetDocument())->m_colour);
  }
};
IMPLEMENT_DYNCREATE(CNoteView, CView)

class CNoteChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CNoteChild)
};
IMPLEMENT_DYNCREATE(CNoteChild, CMDIChildWnd)

class CWsFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CWsFrame)
};
IMPLEMENT_DYNCREATE(CWsFrame, CMDIFrameWnd)

struct Box {
  std::string text;
  UINT style;
};

// Runs the manager against a real application, frame and note template. Every question the manager
// would put to a user is answered from members: chosen stands for the file dialog, boxes collects
// the message boxes, and pane holds the last text sent to the status pane.
class WorkspaceTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // This work area goes into the header of every workspace saved before a test changes the
    // screen. The tests that reopen on 1280 by 960 therefore expect a factor of 1.25 both ways.
    platform::shell::setScreen(RECT{0, 0, 1024, 768});
    app = std::make_unique<CWinApp>("Workspace Test");
    app->InitApplication();
    note = new CMultiDocTemplate(kIdrNote, RUNTIME_CLASS(CNoteDoc), RUNTIME_CLASS(CNoteChild), RUNTIME_CLASS(CNoteView));
    app->AddDocTemplate(note);
    frame = new CWsFrame;
    ASSERT_TRUE(frame->LoadFrame(kIdrMain));
    app->m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 800, 600);
    frame->ShowWindow(SW_SHOW);
    dir = tmp.path() + "/";
    SetCurrentDirectory(tmp.path().c_str());
    manager = std::make_unique<realtime::CWorkSpaceManager>();
    manager->setMainFrame(frame);
    manager->setWorkspaceDirectory(dir);
    manager->setPaneSink([this](const std::string& t) { pane = t; });
    // The arguments are ignored and the current value of chosen is returned, so a test sets chosen
    // before the call that asks for a path.
    manager->setFileChooser([this](bool, const std::string&, const std::string&, const char*, const char*) {
      return chosen;
    });
    g_manager = manager.get();
    // Yes/No/Cancel questions get No, so an offer to save changes does not write a file behind the
    // test's back. Other requests get OK, and message boxes are recorded for the test to check.
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) boxes.push_back({r.text, r.style});
      return (r.style & 0x0F) == MB_YESNOCANCEL ? IDNO : IDOK;
    });
  }
  void TearDown() override {
    // The order matters. Workspaces close while g_manager is still set, so that closing documents
    // can unregister themselves. It is cleared before CloseAllDocuments, so later closings no
    // longer call the manager. The manager itself goes after the frame is destroyed and the
    // waiting messages are handled, since it was given that frame.
    manager->CloseAll();
    g_manager = nullptr;
    responder.reset();
    app->CloseAllDocuments(FALSE);
    if (::IsWindow(frame->m_hWnd)) {
      // Cleared before the window is destroyed, so that the application does not hold a pointer to
      // a frame that is gone.
      app->m_pMainWnd = nullptr;
      frame->DestroyWindow();
    }
    platform::pumpMessages();
    manager.reset();
    app.reset();
    IsolatedTest::TearDown();
  }

  // A new note that joins the current workspace, as the real documents do.
  CNoteDoc* newNote(const char* text, COLORREF colour) {
    // A null path makes an empty document with its frame and view. Text and colour are set before
    // the document joins, and joining creates a workspace if there is none yet.
    auto* doc = static_cast<CNoteDoc*>(note->OpenDocumentFile(nullptr));
    doc->m_text = text;
    doc->m_colour = colour;
    manager->AddDocumentWindow(doc);
    return doc;
  }
  static CFrameWnd* frameOf(CDocument* d) {
    // The frame is found through the first view, so the document must have one. GetNextView also
    // advances the position, which is not needed afterwards.
    POSITION p = d->GetFirstViewPosition();
    return d->GetNextView(p)->GetParentFrame();
  }
  // The workspace items after the exit command of the Window menu.
  std::vector<std::string> listed(std::vector<bool>* checked = nullptr) {
    HMENU sub = ::GetSubMenu(::GetMenu(frame->m_hWnd), 1);
    std::vector<std::string> items;
    const int n = ::GetMenuItemCount(sub);
    for (int i = 0; i < n; ++i) {
      const UINT id = ::GetMenuItemID(sub, i);
      // The range covers ten commands, first to first + 9. Other entries are passed over; a popup,
      // for example, reports -1, which as an unsigned number lies above the range.
      if (id < realtime::kCmdWorkspaceFirst || id > realtime::kCmdWorkspaceFirst + 9) continue;
      char buf[256] = {};
      ::GetMenuString(sub, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
      items.push_back(buf);
      // checked gets one entry for each returned text, so the two vectors can be compared index by
      // index.
      if (checked) checked->push_back((::GetMenuState(sub, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0);
    }
    return items;
  }
  // Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
  // string, the same as an empty file, so tests that must tell the two apart use CFile::GetStatus.
  std::string bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::unique_ptr<CWinApp> app;
  CMultiDocTemplate* note = nullptr;
  CWsFrame* frame = nullptr;
  std::unique_ptr<realtime::CWorkSpaceManager> manager;
  std::unique_ptr<platform::ScopedModalResponder> responder;
  std::string dir, pane, chosen;
  std::vector<Box> boxes;
};

TEST_F(WorkspaceTest, TheFirstDocumentMakesTheFirstFreeWorkspaceAndTheLastOneClosesIt) {
  // A file with this name in the folder is enough to take the number, whatever it contains, so the
  // automatic name moves on to WorkSpace2.
  tmp.write("WorkSpace1.ZWS", "taken");
  CNoteDoc* doc = newNote("a", RGB(200, 40, 40));
  ASSERT_EQ(manager->currentIndex(), 0);
  EXPECT_EQ(manager->GetCurrentWorkSpace()->GetName(), dir + "WorkSpace2");
  std::vector<bool> checked;
  EXPECT_EQ(listed(&checked), (std::vector<std::string>{"&1 WorkSpace2"}));
  EXPECT_EQ(checked, (std::vector<bool>{true}));
  // The star marks a workspace with unsaved changes; after a successful save the pane shows the
  // bare name.
  EXPECT_EQ(pane, "*WorkSpace2");
  // Closing runs through CNoteDoc::OnCloseDocument, which takes the member out. A workspace
  // without members does not stay, so the index falls back to -1 and the menu entries disappear.
  doc->OnCloseDocument();
  EXPECT_EQ(manager->currentIndex(), -1);
  EXPECT_EQ(manager->GetCount(), 0);
  EXPECT_EQ(pane, "No WorkSpace");
  EXPECT_TRUE(listed().empty());
}

TEST_F(WorkspaceTest, MenuTextsNumberOneToNineThenZeroAndDoubleAmpersands) {
  // The digit is (position + 1) modulo 10: position 8 gives 9, position 9 gives 0, and position 10
  // starts again at 1. An ampersand in the name is doubled because a single one would mark a
  // shortcut letter in the menu.
  struct Case {
    int position;
    const char* name;
    const char* text;
  } cases[] = {{0, "A", "&1 A"}, {8, "B", "&9 B"}, {9, "C", "&0 C"}, {10, "D", "&1 D"}, {2, "R&D", "&3 R&&D"}};
  for (const Case& c : cases) EXPECT_EQ(realtime::workspaceMenuText(c.position, c.name), c.text) << c.position;
  realtime::CWorkSpace untitled(*manager, "");
  EXPECT_EQ(untitled.displayName(dir), "UNTITLED");
  realtime::CWorkSpace here(*manager, dir + "Mine");
  EXPECT_EQ(here.displayName(dir), "Mine");
  // The shortened form is exactly 17 characters, so a limit of 17 still admits it. At 7 not even
  // "C:\...\Space" with its 12 characters fits, and just the last part is left.
  EXPECT_EQ(realtime::abbreviatePath("C:\\long\\folder\\name\\Space", 17), "C:\\...\\name\\Space");
  EXPECT_EQ(realtime::abbreviatePath("C:\\long\\folder\\name\\Space", 7), "Space");
}

TEST_F(WorkspaceTest, RectanglesScaleByTheWorkAreasAndZeroExtentsKeepThem) {
  // sw and sh are the saved work area, w and h the present one. In the first case 1280/1024 and
  // 960/768 are both 1.25, so 100 becomes 125 and 400 becomes 500. One extent of zero or below
  // leaves the rectangle alone on both axes. The last case halves, and negative coordinates scale
  // like the others: -40 becomes -20.
  struct Case {
    RECT saved;
    int sw, sh, w, h;
    RECT want;
  } cases[] = {
      {{100, 80, 500, 400}, 1024, 768, 1280, 960, {125, 100, 625, 500}},
      {{100, 80, 500, 400}, 0, 768, 1280, 960, {100, 80, 500, 400}},
      {{100, 80, 500, 400}, 1024, -1, 1280, 960, {100, 80, 500, 400}},
      {{-40, 10, 0, 20}, 800, 600, 400, 300, {-20, 5, 0, 10}},
  };
  for (const Case& c : cases) {
    const RECT r = realtime::scaleSavedRect(c.saved, c.sw, c.sh, c.w, c.h);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

TEST_F(WorkspaceTest, SavedOnOneWorkAreaAndOpenedOnALargerOneEveryWindowScales) {
  CNoteDoc* a = newNote("first", RGB(200, 40, 40));
  CNoteDoc* b = newNote("second", RGB(40, 40, 200));
  // MoveWindow takes a width and a height, so the saved rectangles are 100,80-500,400 and
  // 20,40-220,200.
  frameOf(a)->MoveWindow(100, 80, 400, 320);
  frameOf(b)->MoveWindow(20, 40, 200, 160);
  chosen = dir + "Trading";
  // The workspace has just its automatic name, so the save asks the chooser. The answer carries no
  // extension; the file on disk gets .ZWS while the workspace keeps the path without it.
  ASSERT_TRUE(manager->SaveCurrentWorkSpace(frame, false));
  EXPECT_TRUE(boxes.empty());
  const std::string file = bytes(dir + "Trading.ZWS");
  ASSERT_GE(file.size(), 24u);
  // The header is six 32-bit integers, 24 bytes. The first five are the magic number, the format
  // version, the width and height of the work area, and the number of records, here the two notes.
  const int32_t* head = reinterpret_cast<const int32_t*>(file.data());
  EXPECT_EQ(head[0], realtime::kWorkspaceMagic);
  EXPECT_EQ(head[1], 2);
  EXPECT_EQ(head[2], 1024);
  EXPECT_EQ(head[3], 768);
  EXPECT_EQ(head[4], 2);
  EXPECT_EQ(manager->GetCurrentWorkSpace()->GetName(), dir + "Trading");
  EXPECT_EQ(pane, "Trading");

  manager->CloseAll();
  // The names of saved workspaces outlast CloseAll, so that they can be opened again later.
  EXPECT_EQ(manager->reopenList(), (std::vector<std::string>{dir + "Trading"}));
  // The screen changes between closing and opening, so the difference between the header's work
  // area and the present one is what moves the windows.
  platform::shell::setScreen(RECT{0, 0, 1280, 960});
  const int index = manager->OpenWorkSpace(frame, (dir + "Trading.ZWS").c_str());
  ASSERT_EQ(index, 0);
  EXPECT_TRUE(boxes.empty());
  realtime::CWorkSpace* ws = manager->GetCurrentWorkSpace();
  ASSERT_EQ(ws->members().size(), 2u);
  // Rebuilding the members during the load must not count as a change by the user.
  EXPECT_FALSE(ws->IsModified());
  // Keyed by the note's text, so the check does not depend on the order in which the members come
  // back. Two keys also prove that both texts were read.
  std::map<std::string, RECT> rects;
  for (const auto& m : ws->members()) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    frameOf(m.document)->GetWindowPlacement(&wp);
    rects[static_cast<CNoteDoc*>(m.document)->m_text.GetString()] = wp.rcNormalPosition;
  }
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects["first"].left, 125);
  EXPECT_EQ(rects["first"].top, 100);
  EXPECT_EQ(rects["first"].right, 625);
  EXPECT_EQ(rects["first"].bottom, 500);
  EXPECT_EQ(rects["second"].left, 25);
  EXPECT_EQ(rects["second"].top, 50);
  EXPECT_EQ(rects["second"].right, 275);
  EXPECT_EQ(rects["second"].bottom, 250);

  // Opening it again only switches to it.
  newNote("other", RGB(0, 160, 0));  // joins the reopened workspace
  const int count = manager->GetCount();
  // Here -1 means that no new workspace was opened, not that something failed. The extension
  // differs from the saved one in case, and the unchanged count shows that the path was still
  // matched with the open workspace.
  EXPECT_EQ(manager->OpenWorkSpace(frame, (dir + "Trading.zws").c_str()), -1);
  EXPECT_EQ(manager->GetCount(), count);
}

// A program that installs no chooser of its own asks through the window
// core's file dialog, never answering as if the user had cancelled.
TEST_F(WorkspaceTest, WithoutAChooserOpenAsksThroughTheFileDialog) {
  CNoteDoc* a = newNote("first", RGB(200, 40, 40));
  frameOf(a)->MoveWindow(100, 80, 400, 320);
  chosen = dir + "Asked";
  ASSERT_TRUE(manager->SaveCurrentWorkSpace(frame, false));
  manager->CloseAll();

  // A second manager on the same frame and folder, without setFileChooser, so that a null path has
  // to go through the dialog.
  realtime::CWorkSpaceManager plain;
  plain.setMainFrame(frame);
  plain.setWorkspaceDirectory(dir);
  std::vector<std::string> captions;
  std::string answer;
  // This responder is installed over the fixture's one while the test runs. It reads answer by
  // reference at each request: empty means cancel, anything else is typed into the file name field
  // and confirmed.
  platform::ScopedModalResponder files([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::FileChooser) return IDOK;
    captions.push_back(r.caption);
    auto* d = static_cast<platform::DialogSession*>(r.object);
    if (answer.empty()) {
      d->click(IDCANCEL);
    } else {
      d->setText(edt1, answer.c_str());
      d->click(IDOK);
    }
    return d->answer();
  });
  // The cancelled dialog opens nothing and creates no workspace; the caption shows that the
  // question was really asked.
  EXPECT_EQ(plain.OpenWorkSpace(frame, nullptr), -1);
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0], realtime::kOpenTitle);
  EXPECT_EQ(plain.GetCount(), 0);
  answer = dir + "Asked.ZWS";
  EXPECT_EQ(plain.OpenWorkSpace(frame, nullptr), 0);
  EXPECT_EQ(captions.size(), 2u);
  EXPECT_EQ(plain.GetCount(), 1);
  plain.CloseAll();
}

TEST_F(WorkspaceTest, BadFilesAreRefusedTheOldWorkspaceStaysAndTheFileIsUntouched) {
  newNote("kept", RGB(200, 40, 40));
  chosen = dir + "Good";
  ASSERT_TRUE(manager->SaveCurrentWorkSpace(frame, false));
  const std::string good = bytes(dir + "Good.ZWS");
  // A complete 24-byte header announcing zero records, so that a refusal can come from nothing but
  // the magic number or the version.
  auto header = [](int32_t magic, int32_t version) {
    std::string s(24, '\0');
    int32_t v[6] = {magic, version, 1024, 768, 0, 0};
    std::memcpy(s.data(), v, sizeof v);
    return s;
  };
  // Each file fails at a different depth: a version above the current 2, a foreign magic number, a
  // record that ends three bytes early, and no header at all. The short one fails after reading
  // has begun, so what was already built has to be undone.
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"Later.zws", header(realtime::kWorkspaceMagic, 3)},
      {"Magic.zws", header(0x12345678, 2)},
      {"Short.zws", good.substr(0, good.size() - 3)},
      {"Empty.zws", ""},
  };
  for (const Case& c : cases) {
    boxes.clear();
    const std::string path = tmp.write(c.name, c.content);
    EXPECT_EQ(manager->OpenWorkSpace(frame, path.c_str()), -1) << c.name;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, realtime::kOpenFailedText);
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    // The refused file must leave neither a half-loaded workspace in the count nor a change of the
    // current one.
    EXPECT_EQ(manager->GetCount(), 1) << c.name;
    EXPECT_EQ(manager->GetCurrentWorkSpace()->GetName(), dir + "Good") << c.name;
    EXPECT_EQ(bytes(path), c.content) << c.name;
  }
}

TEST_F(WorkspaceTest, AFailedSaveKeepsThePreviousFile) {
  CNoteDoc* doc = newNote("v1", RGB(200, 40, 40));
  chosen = dir + "Keep";
  ASSERT_TRUE(manager->SaveCurrentWorkSpace(frame, false));
  const std::string before = bytes(dir + "Keep.ZWS");
  doc->m_text = "v2";
  // The exception comes out of Serialize when the save is already under way. The old bytes survive
  // only if the existing file is not touched until the new content is complete.
  doc->m_failWrite = true;
  EXPECT_FALSE(manager->SaveCurrentWorkSpace(frame, false));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, realtime::kSaveFailedText);
  EXPECT_EQ(bytes(dir + "Keep.ZWS"), before);
}

TEST_F(WorkspaceTest, AWorkspaceOfDataSheetsOnlyWritesNothing) {
  auto* sheet = reinterpret_cast<ChartMdi*>(0x1000);  // never dereferenced: a member key
  // With false as the second argument the window is a member that has no record in the file. With
  // no other member there is nothing to write, and the user is told so instead of getting an empty
  // workspace file.
  manager->AddChartWindow(sheet, false);
  chosen = dir + "Sheets";
  EXPECT_FALSE(manager->SaveCurrentWorkSpace(frame, false));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, realtime::kNothingToSaveText);
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
  CFileStatus st;
  EXPECT_FALSE(CFile::GetStatus((dir + "Sheets.ZWS").c_str(), st));
  // The made-up pointer has to leave before TearDown, because CloseAll would treat it as a real
  // window. Removing the last member also removes the workspace.
  manager->RemoveChartWindow(sheet);
  EXPECT_EQ(manager->GetCount(), 0);
}

TEST_F(WorkspaceTest, TwoWorkspacesShowOnlyTheCurrentOnesWindows) {
  CNoteDoc* red = newNote("red", RGB(200, 40, 40));
  frameOf(red)->MoveWindow(10, 10, 300, 250);
  const int second = manager->AddWorkSpace(dir + "Blue");
  // The second workspace is made current before the blue note is created, since a new note joins
  // whichever workspace is current.
  ASSERT_TRUE(manager->SetCurrentWorkSpace(second, false));
  CNoteDoc* blue = newNote("blue", RGB(40, 40, 200));
  // Both notes take the same place, so the two pictures differ by which workspace is showing and
  // not by position.
  frameOf(blue)->MoveWindow(10, 10, 300, 250);
  manager->UpdateWindowMenu();
  std::vector<bool> checked;
  EXPECT_EQ(listed(&checked), (std::vector<std::string>{"&1 WorkSpace1", "&2 Blue"}));
  EXPECT_EQ(checked, (std::vector<bool>{false, true}));
  EXPECT_EQ(pane, "*Blue");
  EXPECT_FALSE(::IsWindowVisible(frameOf(red)->m_hWnd));
  EXPECT_TRUE(::IsWindowVisible(frameOf(blue)->m_hWnd));
  // Waiting messages and the pending paint are handled before the picture is taken; otherwise it
  // could show the state before the switch.
  platform::pumpMessages();
  frame->UpdateWindow();
  zevtest::Picture p = zevtest::saveWindowPicture(frame->m_hWnd, "workspaces_two_blue");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // The window covers 300 by 250, or 75000 pixels. The limit of 10000 leaves ample room for
  // caption and borders, while the hidden note must not contribute a single pixel.
  EXPECT_GT(p.count(RGB(40, 40, 200)), 10000);
  EXPECT_EQ(p.count(RGB(200, 40, 40)), 0);

  // From index 1, the last of two, the step wraps round to index 0.
  ASSERT_TRUE(manager->ActivateNext(true, false));
  EXPECT_EQ(manager->currentIndex(), 0);
  EXPECT_TRUE(::IsWindowVisible(frameOf(red)->m_hWnd));
  EXPECT_FALSE(::IsWindowVisible(frameOf(blue)->m_hWnd));
  EXPECT_EQ(pane, "*WorkSpace1");
  platform::pumpMessages();
  frame->UpdateWindow();
  p = zevtest::saveWindowPicture(frame->m_hWnd, "workspaces_two_red");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_GT(p.count(RGB(200, 40, 40)), 10000);
  EXPECT_EQ(p.count(RGB(40, 40, 200)), 0);
}

TEST_F(WorkspaceTest, HideAndShowKeepTheOrderAndTheMaximisedWindow) {
  CNoteDoc* a = newNote("a", RGB(200, 40, 40));
  CNoteDoc* b = newNote("b", RGB(40, 40, 200));
  CNoteDoc* c = newNote("c", RGB(0, 160, 0));
  // The notes were created in the order a, b, c, so c was on top. Bringing b forward makes the
  // order from the top b, c, a, which is neither the order of creation nor its reverse.
  frame->MDIActivate(frameOf(b));
  frame->MDIMaximize(frameOf(b));
  const int second = manager->AddWorkSpace(dir + "Other");
  // Leaving the workspace hides its windows and arranges its members from the topmost down, which
  // is the order checked next.
  ASSERT_TRUE(manager->SetCurrentWorkSpace(second, false));
  realtime::CWorkSpace* first = manager->GetWorkSpace(0);
  std::vector<std::string> order;
  for (const auto& m : first->members()) order.push_back(static_cast<CNoteDoc*>(m.document)->m_text.GetString());
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
  for (CNoteDoc* d : {a, b, c}) EXPECT_FALSE(::IsWindowVisible(frameOf(d)->m_hWnd));
  // A window in the other workspace takes the activation, so that b has to be made active and
  // maximised again on the way back.
  newNote("d", RGB(0, 0, 0));
  ASSERT_TRUE(manager->SetCurrentWorkSpace(0, false));
  BOOL maximised = FALSE;
  CMDIChildWnd* active = frame->MDIGetActive(&maximised);
  EXPECT_EQ(active, frameOf(b));
  EXPECT_TRUE(maximised);
  for (CNoteDoc* d : {a, b, c}) EXPECT_TRUE(::IsWindowVisible(frameOf(d)->m_hWnd));
}

// The first window of a new workspace, chosen as the user does.
TEST_F(WorkspaceTest, TheNewWorkspaceDialogOffersTheFiveWindowKindsAndAnswersTheChosenOnesCode) {
  // The codes do not follow the order of the list. Entry 0, the chart, has code 2; entry 2, the
  // quote list, has code 0; entry 4, the portfolio, has code 3. A preset without an entry, such as
  // 9, starts on the first one, and OK with nothing selected answers -1.
  struct Case {
    int preset;
    const char* selectedAtStart;
    int pick;            // the entry chosen, -1 none
    bool doubleClick;
    bool cancel;
    INT_PTR result;
    int kind;
  } cases[] = {
      {2, "Chart Window", 2, false, false, IDOK, 0},                // "Quote List"
      {4, "Time and Sales Window", 4, true, false, IDOK, 3},        // a double click on "Portfolio Window"
      {9, "Chart Window", -1, false, false, IDOK, -1},              // nothing selected
      {1, "News Window", 0, false, true, IDCANCEL, 1},              // cancelled: the kind stays
  };
  for (const Case& c : cases) {
    std::vector<std::string> items;
    std::string atStart;
    platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
      if (!platform::DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<platform::DialogSession*>(r.object);
      EXPECT_EQ(s.caption(), "New WorkSpace");
      items = s.items(realtime::kIdcWindowKinds);
      const int sel = s.selection(realtime::kIdcWindowKinds);
      // With no selection the index is -1, so the text stays empty instead of reading outside the
      // list.
      atStart = sel >= 0 && sel < static_cast<int>(items.size()) ? items[sel] : "";
      if (c.cancel) {
        s.click(IDCANCEL);
      } else if (c.doubleClick) {
        // The double click alone must close the dialog as OK does, so no button is pressed here.
        s.doubleClick(realtime::kIdcWindowKinds, c.pick);
      } else {
        s.select(realtime::kIdcWindowKinds, c.pick);
        s.click(IDOK);
      }
      return s.answer();
    });
    // kind goes in as the preset and comes out as the answer; after a cancel it still holds the
    // preset.
    int kind = c.preset;
    EXPECT_EQ(manager->runNewWorkspaceDialog(frame, kind), c.result) << c.preset;
    EXPECT_EQ(kind, c.kind) << c.preset;
    EXPECT_EQ(items, (std::vector<std::string>{"Chart Window", "News Window", "Quote List", "Time and Sales Window",
                                                "Portfolio Window"}));
    EXPECT_EQ(atStart, c.selectedAtStart) << c.preset;
  }
}

// A workspace file with a note and a chart record, as another run wrote it:
// the chart block is a class-library archive handed to the chart restorer.
class ChartBlocks : public WorkspaceTest {
 protected:
  // The private copies go to the temporary folder: a folder of this test's
  // own, so that tests running beside it cannot add to the count.
  void SetUp() override {
    // The base class comes first, because the scratch folder is made inside its temporary folder.
    WorkspaceTest::SetUp();
    if (const char* t = std::getenv("TMPDIR")) savedTmpDir = t;
    std::filesystem::create_directories(tmp.file("scratch"));
    ::setenv("TMPDIR", tmp.file("scratch").c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset or empty before the test is unset again, so the setting does not
    // reach tests that run later in the same process.
    if (savedTmpDir.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", savedTmpDir.c_str(), 1);
    WorkspaceTest::TearDown();
  }
  std::string savedTmpDir;
  struct Restored {
    // 99 is a value the loader does not pass in these tests, so a field that was not filled in
    // stands out.
    int showState = 99;
    bool hasFrame = false;
    RECT frame{};
    std::string marker;
  };
  // A chart block of the version with its show command and rectangle
  // (top, bottom, left, right), then a marker where the window would be.
  std::string block(int32_t version, int32_t show, const RECT& r, const char* marker) {
    // The block is produced by a real VArchiver file and read back as bytes, because its format is
    // not the CArchive format of the surrounding workspace file. The name is reused, so each block
    // is read before the next one is written.
    const std::string path = tmp.file("block.tmp");
    VArchiver a;
    EXPECT_TRUE(a.openWrite(path));
    a << version << show << static_cast<int32_t>(r.top) << static_cast<int32_t>(r.bottom)
      << static_cast<int32_t>(r.left) << static_cast<int32_t>(r.right) << std::string(marker);
    EXPECT_TRUE(a.close());
    return bytes(path);
  }
  // The file: a note at 100,80-500,400, then the chart records.
  std::string file(const std::vector<std::string>& blocks, int cutAtEnd = 0) {
    CMemFile mem;
    {
      CArchive ar(&mem, CArchive::store);
      // The typed constants fix the width of each field; these six make up the 24-byte header. The
      // record count includes the note, hence 1 + blocks.size().
      ar << realtime::kWorkspaceMagic << int32_t{2} << int32_t{1024} << int32_t{768}
         << static_cast<int32_t>(1 + blocks.size()) << int32_t{0};
      // The note's rectangle is stored as left, top, right, bottom, unlike the order inside a
      // chart block.
      ar << int32_t{0} << CString("Note") << int16_t{1} << int32_t{100} << int32_t{80} << int32_t{500} << int32_t{400};
      ar << CString("from file") << static_cast<DWORD>(RGB(0, 160, 0));
      for (const std::string& b : blocks) {
        // A chart record is the kind 1, the length of the block in bytes, and then the block
        // unchanged. The length lets the loader cut the block out without understanding its
        // content.
        ar << int32_t{1} << static_cast<int32_t>(b.size());
        ar.Write(b.data(), static_cast<UINT>(b.size()));
      }
      // Closing flushes what the archive still buffers; the memory file is complete only after
      // this.
      ar.Close();
    }
    std::string out(static_cast<size_t>(mem.GetLength()), '\0');
    mem.SeekToBegin();
    mem.Read(out.data(), static_cast<UINT>(out.size()));
    // Cutting the end leaves the last block shorter than its recorded length.
    return out.substr(0, out.size() - static_cast<size_t>(cutAtEnd));
  }
  // temp_directory_path follows TMPDIR, so this looks in the scratch folder that SetUp created.
  // Tests compare the count before and after, to see that a load or a save cleans up after itself.
  static int leftoverBlocks() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
      if (e.path().filename().string().rfind("zws-chart-", 0) == 0) ++n;
    return n;
  }
  void restoreWith(bool make) {
    manager->setChartRestorer([this, make](VArchiver& a, int showState, const VRectangle* frame) -> ChartMdi* {
      Restored r;
      r.showState = showState;
      r.hasFrame = frame != nullptr;
      if (frame) r.frame = frame->toRect();
      // The loader has already consumed version, show command and rectangle, so the archive must
      // stand exactly at the marker. Reading the right text proves that.
      a >> r.marker;
      restored.push_back(r);
      // A null result tells the manager that the chart could not be rebuilt, which makes the whole
      // load fail.
      return make ? new ChartMdi() : nullptr;
    });
  }
  std::vector<Restored> restored;
};

TEST_F(ChartBlocks, ChartRecordsAreHandedToTheRestorerScaledAndJoinTheWorkspace) {
  restoreWith(true);
  // The file's header says 1024 by 768, so the chart at 40,20-440,320 must arrive as
  // 50,25-550,400.
  platform::shell::setScreen(RECT{0, 0, 1280, 960});
  const int before = leftoverBlocks();
  const std::string path = tmp.write(
      "Charts.zws", file({block(1, SW_SHOWNORMAL, RECT{40, 20, 440, 320}, "first"),
                          block(1, SW_MINIMIZE, RECT{0, 0, 200, 100}, "second"), block(2, 1, RECT{1, 2, 3, 4}, "none")}));
  ASSERT_EQ(manager->OpenWorkSpace(frame, path.c_str()), 0);
  EXPECT_TRUE(boxes.empty());
  // A version 2 block is passed over and the load goes on, whereas version 3 in the next test
  // aborts it.
  ASSERT_EQ(restored.size(), 2u) << "a block of version 2 makes no window";
  EXPECT_EQ(restored[0].marker, "first");
  // The restorer gets its own codes, not the SW_ values: 0 is a normal window with a rectangle, -1
  // a maximised one without.
  EXPECT_EQ(restored[0].showState, 0);
  ASSERT_TRUE(restored[0].hasFrame);
  EXPECT_EQ(restored[0].frame.left, 50);
  EXPECT_EQ(restored[0].frame.top, 25);
  EXPECT_EQ(restored[0].frame.right, 550);
  EXPECT_EQ(restored[0].frame.bottom, 400);
  EXPECT_EQ(restored[1].marker, "second");
  EXPECT_EQ(restored[1].showState, -1) << "minimised is restored maximised";
  EXPECT_FALSE(restored[1].hasFrame);
  realtime::CWorkSpace* ws = manager->GetCurrentWorkSpace();
  // The note and two charts; the block that was passed over leaves no empty member behind.
  ASSERT_EQ(ws->members().size(), 3u);
  EXPECT_NE(ws->members()[0].document, nullptr);
  EXPECT_TRUE(ws->members()[1].isChart);
  EXPECT_TRUE(ws->ContainsView(ws->members()[2].chart));
  EXPECT_FALSE(ws->IsModified());
  EXPECT_EQ(leftoverBlocks(), before) << "the private copies are removed";
}

TEST_F(ChartBlocks, AChartThatIsNotRestoredOrACutBlockAbortsTheLoadAndKeepsThePreviousWorkspace) {
  newNote("kept", RGB(200, 40, 40));
  chosen = dir + "Before";
  ASSERT_TRUE(manager->SaveCurrentWorkSpace(frame, false));
  const std::string good = block(1, SW_SHOWNORMAL, RECT{40, 20, 440, 320}, "first");
  // Three ways to fail after the note has already been read: the restorer refuses, the block is
  // five bytes short, or its version is unknown. In each case that note must go again too.
  struct Case {
    const char* name;
    bool make;
    std::string content;
  } cases[] = {
      {"Refused.zws", false, file({good})},
      {"Cut.zws", true, file({good}, 5)},
      {"Later.zws", true, file({block(3, 1, RECT{0, 0, 10, 10}, "x")})},
  };
  const int before = leftoverBlocks();
  for (const Case& c : cases) {
    boxes.clear();
    restoreWith(c.make);
    const std::string path = tmp.write(c.name, c.content);
    EXPECT_EQ(manager->OpenWorkSpace(frame, path.c_str()), -1) << c.name;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, realtime::kOpenFailedText) << c.name;
    EXPECT_EQ(manager->GetCount(), 1) << c.name;
    EXPECT_EQ(manager->GetCurrentWorkSpace()->GetName(), dir + "Before") << c.name;
    EXPECT_EQ(bytes(path), c.content) << c.name;
  }
  // The temporary copies are removed on the failing paths as well.
  EXPECT_EQ(leftoverBlocks(), before);
}

// An older group file chosen in the open dialog: its charts open from their
// files at their places and then belong to the workspace only.
TEST_F(ChartBlocks, AGroupFileOpensItsChartsInTheChartFolderAtTheirPlaces) {
  // The settings object is global and outlives the fixture, so the folder is cleared again at the
  // end of the test.
  appSettingsArchive.chartDirectory = (dir + "charts").c_str();
  bool readable = true;
  std::vector<std::string> asked;
  std::vector<RECT> places;
  manager->setGroupReader([&](const std::string& path, std::vector<std::string>& charts, std::vector<RECT>& rects) {
    asked.push_back(path);
    // Captured by reference, so the later part of the test can make the same reader fail.
    if (!readable) return false;
    charts = {"IBM.CHT", "D:\\other\\GE.CHT", "missing.CHT"};
    // Two places for three charts: the last chart has none, so the opener must receive a null
    // pointer for it.
    rects = {RECT{0, 0, 300, 200}, RECT{10, 20, 310, 220}};
    return true;
  });
  std::vector<std::string> opened;
  manager->setChartOpener([&](const std::string& path, const RECT* place) -> ChartMdi* {
    opened.push_back(path);
    places.push_back(place ? *place : RECT{-1, -1, -1, -1});
    if (path.find("missing") != std::string::npos) return nullptr;
    auto* w = new ChartMdi();
    // The opener gives the chart a name and a folder on purpose, so that the later check can show
    // the manager clearing both.
    w->fileName = path.c_str();
    w->fileDirectory = dir.c_str();
    return w;
  });
  chosen = dir + "Old.GRP";
  // The null path asks the chooser, and the .GRP extension of the answer selects the group reader
  // instead of the workspace loader.
  ASSERT_EQ(manager->OpenWorkSpace(frame, nullptr), 0);
  EXPECT_EQ(asked, (std::vector<std::string>{dir + "Old.GRP"}));
  // A bare name is joined to the chart folder, while a name with its own full path is left as it
  // is.
  EXPECT_EQ(opened, (std::vector<std::string>{dir + "charts\\IBM.CHT", "D:\\other\\GE.CHT", dir + "charts\\missing.CHT"}));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[1].left, 10);
  EXPECT_EQ(places[2].left, -1) << "a chart without a place";
  realtime::CWorkSpace* ws = manager->GetCurrentWorkSpace();
  // The chart that could not be opened is dropped without failing the group, unlike a chart record
  // in a workspace file.
  ASSERT_EQ(ws->members().size(), 2u);
  for (const auto& m : ws->members()) {
    EXPECT_TRUE(m.isChart);
    EXPECT_FALSE(m.chart->hasFileName());
    EXPECT_TRUE(m.chart->fileDirectory.isEmpty());
  }
  EXPECT_TRUE(ws->hasFile());
  EXPECT_EQ(ws->GetName(), dir + "Old");
  EXPECT_TRUE(boxes.empty());

  // A group file that cannot be read is told by the reader alone.
  readable = false;
  // The small letters show that the extension is recognised in either case.
  chosen = dir + "Bad.grp";
  EXPECT_EQ(manager->OpenWorkSpace(frame, nullptr), -1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(manager->GetCount(), 1);
  EXPECT_EQ(manager->GetCurrentWorkSpace()->GetName(), dir + "Old");
  // A path the program gives is always a workspace file.
  EXPECT_EQ(manager->OpenWorkSpace(frame, (dir + "Other.GRP").c_str()), -1);
  // Still the two paths that came from the chooser, Old and Bad: the explicit path did not reach
  // the reader.
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, realtime::kOpenFailedText);
  appSettingsArchive.chartDirectory = "";
}

// A chart window over a window of the frame's client area.
class PlacedChart : public ChartMdi {
 public:
  explicit PlacedChart(HWND client, const RECT& r) {
    // The plain static control gives the chart a real window handle, so the manager can ask for a
    // true position. Width and height are worked out because CreateWindowEx takes no right or
    // bottom edge.
    attach(::CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            client, nullptr, nullptr, nullptr));
  }
};

TEST_F(ChartBlocks, ANoteAndAChartSavedOnOneWorkAreaComeBackScaledWithTheirContents) {
  CNoteDoc* note = newNote("note", RGB(40, 40, 200));
  frameOf(note)->MoveWindow(100, 80, 400, 320);
  auto* chart = new PlacedChart(frame->m_hWndMDIClient, RECT{40, 20, 440, 320});
  manager->AddChartWindow(chart);
  chosen = dir + "Both";
  // Without the chart engine's writer nothing is written.
  EXPECT_FALSE(manager->SaveCurrentWorkSpace(frame, false));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, realtime::kSaveFailedText);
  CFileStatus st;
  EXPECT_FALSE(CFile::GetStatus((dir + "Both.ZWS").c_str(), st));

  boxes.clear();
  std::vector<ChartMdi*> written;
  // The writer adds just the content. Version, show command and rectangle are put in front by the
  // manager, which is why the restorer later finds this text right after them.
  manager->setChartWriter([&](VArchiver& block, ChartMdi* w) {
    written.push_back(w);
    block << std::string("the chart");
    return true;
  });
  // Saving uses private copies for the chart blocks too, so this count covers both the save and
  // the load that follows.
  const int before = leftoverBlocks();
  ASSERT_TRUE(manager->SaveCurrentWorkSpace(frame, false));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(written, (std::vector<ChartMdi*>{chart}));
  const std::string saved = bytes(dir + "Both.ZWS");
  ASSERT_GE(saved.size(), 24u);
  EXPECT_EQ(reinterpret_cast<const int32_t*>(saved.data())[4], 2) << "two records";

  manager->CloseAll();
  EXPECT_EQ(manager->GetCount(), 0);
  restoreWith(true);
  platform::shell::setScreen(RECT{0, 0, 1280, 960});
  ASSERT_EQ(manager->OpenWorkSpace(frame, (dir + "Both.ZWS").c_str()), 0);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].marker, "the chart");
  EXPECT_EQ(restored[0].showState, 0);
  ASSERT_TRUE(restored[0].hasFrame);
  EXPECT_EQ(restored[0].frame.left, 50);
  EXPECT_EQ(restored[0].frame.top, 25);
  EXPECT_EQ(restored[0].frame.right, 550);
  EXPECT_EQ(restored[0].frame.bottom, 400);
  realtime::CWorkSpace* ws = manager->GetCurrentWorkSpace();
  ASSERT_EQ(ws->members().size(), 2u);
  int notes = 0, charts = 0;
  for (const auto& m : ws->members()) {
    // A chart member has no document, so this test separates the two kinds before the cast.
    if (m.document) {
      ++notes;
      auto* back = static_cast<CNoteDoc*>(m.document);
      EXPECT_EQ(std::string(back->m_text.GetString()), "note");
      EXPECT_EQ(back->m_colour, RGB(40, 40, 200));
      WINDOWPLACEMENT wp{};
      wp.length = sizeof wp;
      frameOf(back)->GetWindowPlacement(&wp);
      // 100 and 400 of the saved rectangle, each times 1.25.
      EXPECT_EQ(wp.rcNormalPosition.left, 125);
      EXPECT_EQ(wp.rcNormalPosition.bottom, 500);
    }
    if (m.isChart) ++charts;
  }
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(charts, 1);
  EXPECT_EQ(leftoverBlocks(), before);
}

// A quote list's window in the test application.
class CListView : public CView {
  DECLARE_DYNCREATE(CListView)
 public:
  void OnDraw(CDC* dc) override {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(230, 230, 230));
  }
};
IMPLEMENT_DYNCREATE(CListView, CView)

TEST_F(ChartBlocks, AWorkspaceWithAQuoteListAndAChartGivesBackTheListsPagesRowsAndPlaces) {
  app::BuildOptionColumnDefaults(app::columnLists().options);
  app::BuildSymbolColumnDefaults(app::columnLists().custom);
  app::BuildRankColumnDefaults(app::columnLists().ranking);
  auto* lists = new CMultiDocTemplate(720, RUNTIME_CLASS(CWatchDoc), RUNTIME_CLASS(CNoteChild), RUNTIME_CLASS(CListView));
  app->AddDocTemplate(lists);
  // The pointer is shared by the whole class, so it has to be cleared before the fixture deletes
  // this manager.
  CWatchDoc::SetWorkspaceManager(manager.get());
  // A list as the framework makes one, filled as New Quote List would.
  auto* list = static_cast<CWatchDoc*>(lists->CreateNewDocument());
  CFrameWnd* listFrame = lists->CreateNewFrame(list, nullptr);
  ASSERT_NE(listFrame, nullptr);
  lists->InitialUpdateFrame(listFrame, list, TRUE);
  for (const char* name : {"Tech", "Banks"}) {
    auto* page = new CWatchPage;
    page->m_name = name;
    page->m_doc = list;
    // Tab numbers start at 1, and the count is taken before the page is added: 1 for Tech, 2 for
    // Banks.
    page->m_tabIndex = list->GetPageCount() + 1;
    page->UseSymbolColumns();
    // Rows are numbered from 1 here but from 0 in GetRow, so JPM set in row 1 is looked up later
    // as GetRow(0).
    page->SetRowSymbol(1, name[0] == 'T' ? "IBM" : "JPM", 0, 0);
    page->SetRowSymbol(2, name[0] == 'T' ? "MSFT" : "C", 0, 0);
    list->m_pages.AddTail(page);
  }
  // The second page is made current because the first could come back as current by default and
  // prove nothing.
  list->SetCurrentPage(list->GetPage(1));
  list->m_fontFace = "Arial";
  list->m_fontSize = 9;
  manager->AddDocumentWindow(list);
  // This gives 200,100-600,400, which returns as 250,125-750,500 on the larger screen.
  listFrame->MoveWindow(200, 100, 400, 300);
  auto* chart = new PlacedChart(frame->m_hWndMDIClient, RECT{0, 0, 512, 384});
  manager->AddChartWindow(chart);
  manager->setChartWriter([](VArchiver& block, ChartMdi*) {
    block << std::string("the chart");
    return true;
  });
  chosen = dir + "Market";
  ASSERT_TRUE(manager->SaveCurrentWorkSpace(frame, false));
  manager->CloseAll();
  // With no list document left, the one found after the reopening must have come from the file.
  EXPECT_EQ(lists->GetFirstDocPosition(), nullptr) << "the list closed with its workspace";

  restoreWith(true);
  platform::shell::setScreen(RECT{0, 0, 1280, 960});
  boxes.clear();
  ASSERT_EQ(manager->OpenWorkSpace(frame, (dir + "Market.ZWS").c_str()), 0);
  // Other messages are tolerated here; just the one for a failed open would be wrong.
  for (const Box& b : boxes) EXPECT_NE(b.text, realtime::kOpenFailedText);
  realtime::CWorkSpace* ws = manager->GetCurrentWorkSpace();
  ASSERT_EQ(ws->members().size(), 2u);
  CWatchDoc* back = nullptr;
  for (const auto& m : ws->members())
    if (m.document) back = dynamic_cast<CWatchDoc*>(m.document);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetPageCount(), 2);
  EXPECT_EQ(std::string(back->GetPage(0)->m_name.GetString()), "Tech");
  EXPECT_EQ(std::string(back->GetPage(1)->GetRow(0)->GetSymbol().GetString()), "JPM");
  EXPECT_EQ(back->GetPage(1)->RowCount(), 2);
  EXPECT_EQ(back->GetCurrentPage(), back->GetPage(1));
  EXPECT_EQ(back->m_fontSize, 9);
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  frameOf(back)->GetWindowPlacement(&wp);
  EXPECT_EQ(wp.rcNormalPosition.left, 250);
  EXPECT_EQ(wp.rcNormalPosition.top, 125);
  EXPECT_EQ(wp.rcNormalPosition.right, 750);
  EXPECT_EQ(wp.rcNormalPosition.bottom, 500);
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].marker, "the chart");
  EXPECT_EQ(restored[0].frame.right, 640);
  EXPECT_EQ(restored[0].frame.bottom, 480);
  // The list closes while its class still knows the manager, and the pointer is dropped only
  // afterwards.
  manager->CloseAll();
  CWatchDoc::SetWorkspaceManager(nullptr);
}

}  // namespace
