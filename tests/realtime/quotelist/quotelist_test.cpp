// "New Quote List" and "Add Quote Page" driven through the modal hook as a
// user works them, over a document logged on to a real stand-in data
// server: the pages they make, what the server is asked for, the page
// limits the server grants, and a quote-list file that cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "platform/wincore/dialog.h"
#include "realtime/watchdialogs.h"
#include "realtime/watchdoc.h"
#include "realtime/workspace.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"
#include "shell/program_settings.h"
#include "support/pictures.h"

namespace {

using clienttest::DataServer;
using platform::DialogSession;

constexpr int64_t kServerTime = 1700049600;  // 2023-11-15 12:00 UTC

// Hands each dialog to the next handler queued for its caption, answers the
// client's logon, and notes every message box.
struct Responder {
  // Handlers of one caption form a queue and are used up in the order they were added, which lets
  // a test script the same dialog several times with different answers.
  std::map<std::string, std::deque<std::function<INT_PTR(DialogSession&)>>> dialogs;
  std::vector<std::string> messages;
  // The lambda keeps a pointer to this Responder, so the object must stay where it was built. The
  // member comes after the map and the messages, so those exist before the hook is set and outlive
  // it.
  platform::ScopedModalResponder scope{[this](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) {
      messages.push_back(r.text);
      return IDOK;
    }
    // The object behind a request has no type of its own here, so isSession decides what it may be
    // cast to. A dialog that is no session is taken for the client's logon.
    if (r.kind == platform::ModalKind::Dialog && !DialogSession::isSession(r.object)) {
      auto* d = static_cast<DialogModel*>(r.object);  // the client's logon
      d->type(1004, "alice");
      d->type(1005, "secret1");
      d->press(1);
      d->runUntilEnded(5000);
      return d->endCode();
    }
    if (!DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<DialogSession*>(r.object);
    auto it = dialogs.find(s.caption());
    if (it == dialogs.end() || it->second.empty()) {
      // A dialog nobody planned for fails the test and is cancelled, so the code that opened it
      // goes on instead of waiting for an answer.
      ADD_FAILURE() << "unexpected dialog " << s.caption();
      return IDCANCEL;
    }
    auto work = std::move(it->second.front());
    // The handler leaves the queue before it runs. Its clicks can open another dialog and so enter
    // this lambda again, and that inner call must find the next handler, not the one already
    // running.
    it->second.pop_front();
    return work(s);
  }};
  void on(const std::string& caption, std::function<INT_PTR(DialogSession&)> work) {
    dialogs[caption].push_back(std::move(work));
  }
  // Zero means that each planned dialog did appear; a handler left over would otherwise go
  // unnoticed.
  size_t waiting() const {
    size_t n = 0;
    for (auto& [caption, queue] : dialogs) n += queue.size();
    return n;
  }
};

int indexOf(DialogSession& s, int list, const std::string& text) {
  const auto items = s.items(list);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  // The text must match exactly; -1 tells the caller that the list has no such entry.
  return -1;
}

// Ticks an entry of the page list as the user does: select it, press space.
void tick(DialogSession& s, const std::string& name) {
  const int at = indexOf(s, realtime::kIdcPageList, name);
  ASSERT_GE(at, 0) << name;
  s.select(realtime::kIdcPageList, at);
  // Space toggles the box, so ticking an entry that is already ticked clears it. The options test
  // uses this to turn "Custom Page" off.
  s.key(VK_SPACE);
}

// The dynamic cast gives null when the session belongs to another kind of dialog.
CNewWatchDlg* newWatch(DialogSession& s) { return dynamic_cast<CNewWatchDlg*>(static_cast<CDialog*>(s.client)); }

class QuoteList : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    const std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    // The client library is linked into a program directory of the test's own, where the server
    // list written below lies next to it.
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
    app::BuildOptionColumnDefaults(app::columnLists().options);
    app::BuildSymbolColumnDefaults(app::columnLists().custom);
    app::BuildRankColumnDefaults(app::columnLists().ranking);
    g_appDataServiceRights.Reset();
    const uint16_t port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    server = std::make_unique<DataServer>(std::vector<std::string>{
        "--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time", std::to_string(kServerTime)});
    // The server has to be listening before the client tries to connect, so its ready line is
    // waited for.
    ASSERT_NE(server->waitFor("READY"), "");
    ASSERT_TRUE(LoadRTServer(1, 0)) << platform::win32::lastLoadError();
    // This responder answers the logon dialog and ends with SetUp; each test then installs its
    // own.
    Responder logon;
    ASSERT_EQ(RTServer::Connect("alice", "secret1", 0x01000000, 0, 1), 0);
    ASSERT_TRUE(RTServer::IsConnected());
    ASSERT_NE(server->waitFor("LOGON"), "");
    // The trailing slash matters: new workspace names are appended directly to this text, as in
    // ".../WorkSpace1".
    spaces.setWorkspaceDirectory(tmp.path() + "/");
    CWatchDoc::SetWorkspaceManager(&spaces);
  }
  void TearDown() override {
    // The document is released by hand because it is declared before the workspaces, so normal
    // member destruction would remove it after them. It also has to go while the workspace manager
    // is still set.
    doc.reset();  // leaves its workspace
    CWatchDoc::SetWorkspaceManager(nullptr);
    spaces.CloseAll();
    // The client disconnects before the server object is destroyed, so it does not lose a live
    // connection.
    RTServer::CloseServer();
    server.reset();
    winsock::WSACleanup();
    g_appDataServiceRights.Reset();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }
  // New entitlements from the server, waited for.
  void rights(const std::string& list, ServiceLimit limit, uint32_t value) {
    ASSERT_TRUE(server->command("rights " + list));
    // The command only makes the server send the new rights. The client learns of them while
    // messages are pumped, so the limit is polled until it has the expected value.
    ASSERT_TRUE(nettest::pumpUntil([&] { return g_appDataServiceRights.GetEntitlementLimit(limit) == value; }));
  }
  // The document as the framework makes a new one: removed from the
  // workspaces before it goes.
  std::unique_ptr<CWatchDoc> doc = std::make_unique<CWatchDoc>();
  std::vector<std::string> pageNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < doc->GetPageCount(); ++i) names.push_back(doc->GetPage(i)->m_name.GetString());
    return names;
  }
  size_t requests(const std::string& what) {
    const std::string all = server->transcript();
    size_t n = 0;
    // Each search resumes one character after the last match, which counts all the places where
    // the text begins.
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
  }

  CWinApp app{"Quote Lists"};
  realtime::CWorkSpaceManager spaces;
  std::unique_ptr<DataServer> server;
};

TEST_F(QuoteList, TheCustomPageAloneIsTickedAndMakesOnePageWithoutARequestAndAWorkspace) {
  Responder r;
  // The handler does not run here but inside OnNewDocument below, when the dialog opens. The
  // locals it refers to must live until then.
  r.on("New Quote List", [&](DialogSession& s) -> INT_PTR {
    CNewWatchDlg* dlg = newWatch(s);
    EXPECT_NE(dlg, nullptr);
    if (!dlg) return IDCANCEL;
    const auto items = s.items(realtime::kIdcPageList);
    EXPECT_EQ(items.size(), static_cast<size_t>(CWatchPage::kPageTypeCount));
    EXPECT_EQ(items.at(0), "Custom Page");
    EXPECT_EQ(items.at(2), "Dow 30");
    for (int i = 0; i < static_cast<int>(items.size()); ++i) EXPECT_EQ(dlg->m_list.GetCheck(i), i == 0 ? 1 : 0) << i;
    EXPECT_EQ(s.selection(realtime::kIdcPageList), 0);
    EXPECT_EQ(s.text(realtime::kIdcPageDescription),
              std::string(static_cast<CWatchPage*>(doc->PageTemplates().GetHead())->m_description));
    EXPECT_TRUE(s.enabled(IDOK));
    // What the user sees: a tick in the first row's box only.
    RECT rows[2]{};
    // Row rectangles are in the list's own coordinates, while the picture shows the whole dialog.
    // Each rectangle is therefore mapped as two points, its top left and bottom right corners.
    for (int i = 0; i < 2; ++i) {
      dlg->m_list.GetItemRect(i, &rows[i]);
      ::MapWindowPoints(dlg->m_list.m_hWnd, s.hwnd(), reinterpret_cast<POINT*>(&rows[i]), 2);
    }
    const std::string png = zevtest::artifactDir() + "/quotelist_new.png";
    EXPECT_TRUE(s.savePng(png));
    const zevtest::Picture p = zevtest::loadPng(png);
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    for (int i = 0; i < 2; ++i) {
      // The box is centred in the height of its row and starts two pixels from the left edge.
      const int top = rows[i].top + (rows[i].bottom - rows[i].top - CCheckListBox::kBoxSize) / 2;
      const int left = rows[i].left + 2;
      // One pixel is cut off on each side so that the box's frame is not counted, only the tick
      // inside it.
      RECT box{left + 1, top + 1, left + CCheckListBox::kBoxSize - 1, top + CCheckListBox::kBoxSize - 1};
      const int ink = p.count(RGB(0, 0, 0), &box);
      if (i == 0) EXPECT_GE(ink, 12);
      else EXPECT_EQ(ink, 0);
    }
    // Untick it: nothing is ticked and OK goes grey; tick it again.
    s.select(realtime::kIdcPageList, 0);
    s.key(VK_SPACE);
    EXPECT_FALSE(s.enabled(IDOK));
    s.key(VK_SPACE);
    EXPECT_TRUE(s.enabled(IDOK));
    // The description follows the selection.
    s.select(realtime::kIdcPageList, 2);
    // Row 2 is selected but not ticked. Selection only changes the description; the ticks decide
    // which pages are made, so Dow 30 is missing from the result below.
    EXPECT_EQ(s.text(realtime::kIdcPageDescription), "Dow Jones Industrial Average");
    s.click(IDOK);
    // The value returned here is what the hook hands back as the dialog's result.
    return s.answer();
  });
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(r.waiting(), 0u);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(pageNames(), (std::vector<std::string>{"Custom Page"}));
  EXPECT_EQ(doc->GetCurrentPage(), doc->GetPage(0));
  // Tab numbers start at 1 while page indexes start at 0.
  EXPECT_EQ(doc->GetPage(0)->m_tabIndex, 1);
  EXPECT_EQ(doc->GetPage(0)->m_holdsPageUnit, 1);
  EXPECT_EQ(std::string(doc->GetTitle().GetString()), "Quote List");
  EXPECT_EQ(std::string(doc->m_fontFace.GetString()), "Arial");
  EXPECT_EQ(doc->m_fontSize, 8);
  EXPECT_EQ(doc->m_rankingLength, appSettingsArchive.rankingCount);
  ASSERT_EQ(spaces.GetCount(), 1);
  EXPECT_TRUE(spaces.GetCurrentWorkSpace()->ContainsDocument(doc.get()));
  EXPECT_EQ(spaces.GetCurrentWorkSpace()->GetName(), tmp.path() + "/WorkSpace1");
  // Messages still queued are handled first, so a request that was merely late would be counted.
  platform::pumpMessages();
  // The other tests see type 307 for the Dow 30's symbols and type 308 for an options listing. An
  // empty custom page needs neither.
  EXPECT_EQ(requests("REQUEST type=307"), 0u);
  EXPECT_EQ(requests("REQUEST type=308"), 0u);
}

TEST_F(QuoteList, TickingTheDow30AsksTheServerForItsThirtySymbolsInOneRequest) {
  Responder r;
  r.on("New Quote List", [&](DialogSession& s) -> INT_PTR {
    // "Custom Page" is ticked from the start and is left so, which is why two pages come out.
    tick(s, "Dow 30");
    s.click(IDOK);
    return s.answer();
  });
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(pageNames(), (std::vector<std::string>{"Custom Page", "Dow 30"}));
  EXPECT_EQ(doc->GetPage(1)->m_tabIndex, 2);
  EXPECT_EQ(doc->GetPage(1)->RowCount(), 30);
  const std::string request = server->waitFor("REQUEST type=307");
  EXPECT_NE(request.find("count=30 symbols=AA,"), std::string::npos) << request;
  // Together with count=30 above, this shows that the symbols go out as one batch and not one by
  // one.
  EXPECT_EQ(requests("REQUEST type=307"), 1u);
}

TEST_F(QuoteList, TheOptionsPageAsksForItsUnderlyingAndStaysOpenWhenThatIsCancelled) {
  Responder r;
  // Opened for an options page, the dialog is fixed to that kind: the other choices are disabled
  // and the focus is already in the underlying's field.
  auto optionMode = [](DialogSession& s) {
    EXPECT_FALSE(s.enabled(realtime::kIdcBlankList));
    EXPECT_FALSE(s.enabled(realtime::kIdcPageName));
    EXPECT_FALSE(s.enabled(realtime::kIdcDow30));
    EXPECT_FALSE(s.enabled(realtime::kIdcRankingList));
    EXPECT_FALSE(s.enabled(realtime::kIdcRankType));
    EXPECT_EQ(s.checked(realtime::kIdcOptionPage), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(s.enabled(realtime::kIdcUnderlying));
    EXPECT_EQ(s.focus(), s.item(realtime::kIdcUnderlying));
  };
  r.on("New Quote List", [&](DialogSession& s) -> INT_PTR {
    tick(s, "Custom Page");  // off
    tick(s, "Options Page");
    // This click returns only after the inner "Add Quote Page" dialog has been answered. The three
    // OK clicks thus use up the three handlers queued below, in that order.
    s.click(IDOK);  // the underlying is asked for, and cancelled
    EXPECT_FALSE(s.ended());
    // Nothing is added to the document while the outer dialog is still open, so a cancelled
    // underlying leaves nothing to undo.
    EXPECT_EQ(doc->GetPageCount(), 0);
    s.click(IDOK);  // an empty one is refused there
    EXPECT_FALSE(s.ended());
    s.click(IDOK);  // and now given
    EXPECT_TRUE(s.ended());
    return s.answer();
  });
  r.on("Add Quote Page", [&](DialogSession& s) -> INT_PTR {
    optionMode(s);
    s.click(IDCANCEL);
    return s.answer();
  });
  r.on("Add Quote Page", [&](DialogSession& s) -> INT_PTR {
    s.click(IDOK);
    // OK with an empty field shows a message and keeps the inner dialog open; the handler then
    // cancels it, which leads back to the outer one.
    EXPECT_FALSE(s.ended());
    s.click(IDCANCEL);
    return s.answer();
  });
  r.on("Add Quote Page", [&](DialogSession& s) -> INT_PTR {
    s.setText(realtime::kIdcUnderlying, " ibm ");
    s.click(IDOK);
    return s.answer();
  });
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(r.messages, (std::vector<std::string>{realtime::kUnderlyingRequired}));
  // The page's name keeps the text as typed, which gives two blanks before "ibm" and one after it.
  // The symbol itself is trimmed and put in capitals, and the request uses that form.
  EXPECT_EQ(pageNames(), (std::vector<std::string>{"Options -  ibm "}));
  EXPECT_EQ(std::string(doc->GetPage(0)->m_underlying.GetString()), "IBM");
  EXPECT_EQ(doc->GetPage(0)->m_pageType, CWatchPage::kOptions);
  EXPECT_EQ(std::string(doc->GetPage(0)->m_description.GetString()), "Options listing");
  const std::string request = server->waitFor("REQUEST type=308");
  EXPECT_NE(request.find("name=IBM filter=1"), std::string::npos) << request;
}

TEST_F(QuoteList, ARankLimitOfTwoMakesTwoRankedPagesAndSaysSoOnce) {
  // The limit has to be in place before the dialog opens, so the helper waits until the client
  // knows it.
  rights("2=2", SERVICE_RANKED_PAGES, 2);
  Responder r;
  r.on("New Quote List", [&](DialogSession& s) -> INT_PTR {
    for (const char* name : {"NYSE % Gainers", "NYSE $ Gainers", "NASDAQ % Gainers", "AMEX $ Gainers"}) tick(s, name);
    s.click(IDOK);
    return s.answer();
  });
  ASSERT_TRUE(doc->OnNewDocument());
  // Four ranked pages are ticked against a limit of 2, so the first two are kept. "Custom Page"
  // does not count towards the limit.
  EXPECT_EQ(pageNames(), (std::vector<std::string>{"Custom Page", "NYSE % Gainers", "NYSE $ Gainers"}));
  // Two pages are dropped, yet the user is told only once.
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], "Your data service allows 2 Rank pages at a time. Only the first 2 Rank pages will be opened.");
  // Making the pages leaves the usage count of the ranked service at 0, although two of them are
  // now in the document.
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_RANKED_PAGES), 0u);
}

TEST_F(QuoteList, CancelMakesNoDocumentAndNoWorkspace) {
  Responder r;
  r.on("New Quote List", [&](DialogSession& s) -> INT_PTR {
    // A page that would cause a request is ticked on purpose; otherwise the missing request at the
    // end would prove nothing.
    tick(s, "Dow 30");
    s.click(IDCANCEL);
    return s.answer();
  });
  EXPECT_FALSE(doc->OnNewDocument());
  EXPECT_EQ(doc->GetPageCount(), 0);
  EXPECT_EQ(spaces.GetCount(), 0);
  platform::pumpMessages();
  EXPECT_EQ(requests("REQUEST type=307"), 0u);
}

TEST_F(QuoteList, AddQuotePageStacksItsChoicesAndRefusesBadNames) {
  Responder fill;
  fill.on("New Quote List", [&](DialogSession& s) -> INT_PTR {
    tick(s, "Dow 30");
    tick(s, "NYSE % Gainers");
    s.click(IDOK);
    return s.answer();
  });
  ASSERT_TRUE(doc->OnNewDocument());
  ASSERT_EQ(doc->GetPageCount(), 3);

  // From here on a second responder handles the dialogs, and its message list starts empty.
  Responder r;
  r.on("Add Quote Page", [&](DialogSession& s) -> INT_PTR {
    auto top = [&](int id) {
      RECT rc;
      ::GetWindowRect(s.item(id), &rc);
      return rc.top;
    };
    // The distance between the first two choices is the measure for the others, so the check does
    // not depend on font or scaling.
    const int step = top(realtime::kIdcDow30) - top(realtime::kIdcBlankList);
    EXPECT_GT(step, 0);
    EXPECT_EQ(top(realtime::kIdcOptionPage) - top(realtime::kIdcDow30), step);
    EXPECT_EQ(top(realtime::kIdcRankingList) - top(realtime::kIdcOptionPage), step);
    EXPECT_EQ(s.checked(realtime::kIdcBlankList), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(s.focus(), s.item(realtime::kIdcPageName));
    EXPECT_FALSE(s.enabled(realtime::kIdcDow30)) << "the list has its Dow 30 page";
    EXPECT_FALSE(s.enabled(realtime::kIdcUnderlying));
    EXPECT_FALSE(s.enabled(realtime::kIdcRankType));
    const auto ranked = s.items(realtime::kIdcRankType);
    // The list already has "NYSE % Gainers", so that kind is not offered and the next one moves up
    // to the first row.
    EXPECT_EQ(ranked.size(), 17u);
    EXPECT_EQ(ranked.at(0), "NYSE % Losers") << "the kinds the list has no page of";
    EXPECT_TRUE(s.savePng(zevtest::artifactDir() + "/quotelist_add_page.png"));

    // The first OK is refused because the name is empty. The second is refused because "custom
    // page" differs from the existing "Custom Page" only in case.
    s.click(IDOK);
    s.setText(realtime::kIdcPageName, "custom page");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.click(realtime::kIdcRankingList);
    EXPECT_TRUE(s.enabled(realtime::kIdcRankType));
    EXPECT_FALSE(s.enabled(realtime::kIdcPageName));
    // Row 1 of the shortened list is "NYSE $ Gainers". The dialog turns the row into a page type,
    // so the result is 28 and not 1.
    s.select(realtime::kIdcRankType, 1);
    s.click(IDOK);
    return s.answer();
  });
  CAddQuotePageDlg add(doc.get(), FALSE);
  ASSERT_EQ(add.DoModal(), IDOK);
  EXPECT_EQ(r.messages, (std::vector<std::string>{realtime::kPageNameRequired, realtime::kPageNameExists}));
  EXPECT_EQ(add.m_pageType, 28);
  EXPECT_EQ(std::string(add.m_pageName.GetString()), "NYSE $ Gainers");
}

TEST_F(QuoteList, AFileThatCannotBeReadIsToldAndANewListIsAskedForWithTheFileUntouched) {
  // The length is given because the bytes contain zeros; without it the string would end at the
  // first of them.
  const std::string bad = tmp.write("bad.wtc", std::string("\x78\x56\x34\x12\x03\x00\x00\x00\x00\x00", 10));
  Responder r;
  r.on("New Quote List", [&](DialogSession& s) -> INT_PTR {
    s.click(IDCANCEL);
    return s.answer();
  });
  // Opening succeeds although the file could not be read and the new list was cancelled: the
  // result is an empty document, not a failure.
  EXPECT_TRUE(doc->OnOpenDocument(bad.c_str()));
  EXPECT_EQ(r.waiting(), 0u) << "New Quote List ran";
  // The framework's word on the archive, then the list's.
  ASSERT_EQ(r.messages.size(), 2u);
  // Only the second message is compared, as the wording of the first belongs to the framework.
  EXPECT_EQ(r.messages[1], "Unable to open file " + bad + ". Creating an empty document.");
  EXPECT_EQ(doc->GetPageCount(), 0);
  EXPECT_EQ(doc->GetCurrentPage(), nullptr);
  EXPECT_EQ(std::string(doc->GetTitle().GetString()), "");
  std::ifstream in(bad, std::ios::binary);
  // The file is read in binary and compared with the ten bytes written above, so that an
  // overwritten or shortened file would show.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x78\x56\x34\x12\x03\x00\x00\x00\x00\x00", 10));
}

// A workspace chosen in the open dialog while the server runs its nightly
// job is refused; a path the program gives is not.
TEST_F(QuoteList, NoWorkspaceIsChosenForOpeningDuringTheServersNightlyRun) {
  // Six 32-bit values fill the 24 bytes exactly, so the file is a header and nothing more.
  std::string file(24, '\0');
  const int32_t head[6] = {realtime::kWorkspaceMagic, 2, 1024, 768, 0, 0};
  std::memcpy(file.data(), head, sizeof head);
  const std::string path = tmp.write("Night.ZWS", file);
  int asked = 0;
  // Stands in for the open dialog: it gives the same path each time and counts how often it was
  // asked.
  spaces.setFileChooser([&](bool, const std::string&, const std::string&, const char*, const char*) {
    ++asked;
    return path;
  });
  ASSERT_TRUE(server->command("eod 1"));
  // The client hears of the nightly run through a message, so the test waits until it reports the
  // state itself.
  ASSERT_TRUE(nettest::pumpUntil([] { return RTServer::IsProcessingEOD() != 0; }));
  Responder r;
  // Without a path the chooser is asked first and the refusal comes after the choice, hence one
  // call of the chooser together with a result of -1.
  EXPECT_EQ(spaces.OpenWorkSpace(nullptr, nullptr), -1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(r.messages, (std::vector<std::string>{realtime::kEndOfDayText}));
  EXPECT_EQ(spaces.GetCount(), 0);
  EXPECT_EQ(spaces.OpenWorkSpace(nullptr, path.c_str()), 0) << "a given path opens";
  // The workspace is closed again so that the last open starts from none, as the refused one did.
  spaces.CloseAll();
  ASSERT_TRUE(server->command("eod 0"));
  ASSERT_TRUE(nettest::pumpUntil([] { return RTServer::IsProcessingEOD() == 0; }));
  EXPECT_EQ(spaces.OpenWorkSpace(nullptr, nullptr), 0);
  // Still the one message from the refusal: the same call now succeeds without another.
  EXPECT_EQ(r.messages.size(), 1u);
}

}  // namespace
