// Internet research: address templates and their expansion, the service
// filters, the last service, opening pages (only http and https, only once
// the host answered, through the URL call), the messages of the home-page
// and service look-ups, and the three research dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "research_env.h"
#include "rt/inetresearch.h"
#include "rt/privateprofile.h"

namespace {

using research_test::DialogSession;
using research_test::LoopbackHttp;
using research_test::ResearchTest;

// Returns the service names a filter lets through, in the order the object lists them, and checks
// on the way that the returned count agrees with the list.
std::vector<std::string> names(const CInetResearch& r, int filter) {
  CStringArray list;
  const int n = r.EnumInetServiceNames(list, filter);
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) out.emplace_back(list[i].GetString());
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

// Reads one column of a report list, top to bottom, through the control itself, so the tests see
// what the user would see and not the dialog's own data. Column 0 is the item's text, column 1 its
// first subitem.
std::vector<std::string> listItems(DialogSession& s, int id, int column) {
  std::vector<std::string> rows;
  HWND list = s.item(id);
  const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Cleared for each row, so an empty cell gives an empty string and not the text of the row
    // before. Texts of 512 characters or more would be cut.
    char buf[512] = {};
    LVITEM item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    rows.emplace_back(buf);
  }
  return rows;
}

// The search starts after index -1, which takes in row 0. The result is -1 when no row is
// selected.
int selectedRow(DialogSession& s, int id) {
  return static_cast<int>(SendMessage(s.item(id), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Selects a row by message. The list control notifies its dialog of the change as it would for a
// click, and that is what makes the dialogs fill their edits.
void selectRow(DialogSession& s, int id, int row) {
  LVITEM item{};
  // The mask names the bits to change; without it the state below would be ignored.
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessage(s.item(id), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The low word of the answer holds the button's id; the high word only says that there is one.
UINT defaultButton(DialogSession& s) { return LOWORD(SendMessage(s.hwnd(), DM_GETDEFID, 0, 0)); }

class Research : public ResearchTest {};

TEST_F(Research, TemplatesTakeTheFirstPlaceholdersAndEncodedTexts) {
  // A template with the symbol and extra text put into it. Only the first of each placeholder is
  // replaced, and the symbol stands in for empty extra text, so "<EXTRA>+<EXTRA>" becomes
  // "IBM+<EXTRA>". Inserted text is percent-encoded byte by byte: the two UTF-8 bytes of an
  // accented e become %C3%A9, while letters and the dot stay. The template's own characters, such
  // as "#top", are left as they are.
  struct Case {
    const char* symbol;
    const char* extra;
    const char* templ;
    const char* url;
  } cases[] = {
      {"ibm", "", "https://s.example/q?a=<SYMBOL>&b=<SYMBOL>", "https://s.example/q?a=IBM&b=<SYMBOL>"},
      {"IBM", "", "https://s.example/q?<EXTRA>+<EXTRA>", "https://s.example/q?IBM+<EXTRA>"},
      {"IBM", "Big Blue & co/?", "https://s.example/<SYMBOL>?q=<EXTRA>",
       "https://s.example/IBM?q=Big%20Blue%20%26%20co%2F%3F"},
      {"BRK.A", "Caf\xc3\xa9", "http://s.example/<SYMBOL>/<EXTRA>", "http://s.example/BRK.A/Caf%C3%A9"},
      // A symbol cannot smuggle in a placeholder or a new address.
      {"<EXTRA>", "x", "http://s.example/<SYMBOL>-<EXTRA>", "http://s.example/%3CEXTRA%3E-x"},
      {"$INDU", "", "http://s.example/?s=<SYMBOL>#top", "http://s.example/?s=%24INDU#top"},
      {"IBM", "", "http://s.example/fixed", "http://s.example/fixed"},
  };
  for (const Case& c : cases) {
    CInetResearch r(c.symbol, c.extra);
    EXPECT_STREQ(r.ExpandTemplate(c.templ), c.url) << c.templ;
  }
}

TEST_F(Research, FiltersListServicesByThePlaceholdersTheyUse) {
  writeServices({{"Both", "http://b.example/<SYMBOL>/<EXTRA>"},
                 {"Extra", "http://e.example/<EXTRA>"},
                 {"Fixed", "http://f.example/"},
                 {"Symbol", "http://s.example/<SYMBOL>"}});
  CInetResearch r("IBM", nullptr);
  using V = std::vector<std::string>;
  // The results show how the filter bits combine. With 2 set, a template must use exactly the
  // placeholders named by 4 (symbol) and 8 (extra): 6 lists Symbol, 14 lists Both and 2 alone
  // lists Fixed. With 1 set, any one named placeholder is enough: 5 lists Both and Symbol. With
  // neither, 4 or 8 lists nothing, but 0 lists everything.
  struct Case {
    int filter;
    V listed;
  } cases[] = {
      {0, V{"Both", "Extra", "Fixed", "Symbol"}},
      {4, V{}},
      {6, V{"Symbol"}},
      {10, V{"Extra"}},
      {13, V{"Both", "Extra", "Symbol"}},
      {14, V{"Both"}},
      {5, V{"Both", "Symbol"}},
      {2, V{"Fixed"}},
      {1, V{}},
      {8, V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(r, c.filter), c.listed) << c.filter;
  EXPECT_TRUE(r.IsServiceAvailable("Extra"));
  // Service names are compared with their case, unlike the keys of home pages.
  EXPECT_FALSE(r.IsServiceAvailable("extra"));
  EXPECT_FALSE(r.IsServiceAvailable(nullptr));
  CString url;
  // The look-up returns the stored template with its placeholders still in it; expanding it is a
  // separate step.
  EXPECT_TRUE(r.GetInetSearchURL("Symbol", url, FALSE, nullptr));
  EXPECT_STREQ(url, "http://s.example/<SYMBOL>");
  // A failed look-up also empties the output, so the address of the previous call cannot be
  // mistaken for an answer.
  EXPECT_FALSE(r.GetInetSearchURL("Missing", url, FALSE, nullptr));
  EXPECT_TRUE(url.IsEmpty());
}

TEST_F(Research, TheObjectReloadsAndANewSymbolDropsTheExtraText) {
  writeServices({{"One", "http://one.example/<SYMBOL>"}}, "One");
  // The symbol is trimmed and put in upper case by the constructor; the extra text is taken as
  // given.
  CInetResearch r(" msft ", "Microsoft");
  EXPECT_STREQ(r.GetSymbol(), "MSFT");
  EXPECT_STREQ(r.GetExtraSearchText(), "Microsoft");
  EXPECT_STREQ(r.GetLastService(), "One");
  // Reloading reads the file again.
  writeServices({{"One", "http://one.example/<SYMBOL>"}, {"Two", "http://two.example/<EXTRA>"}}, "Two");
  // Updating the extra text also reloads the services and the last service from the file, and
  // keeps the symbol.
  r.UpdateExtraSearchText("Redmond");
  EXPECT_STREQ(r.GetSymbol(), "MSFT");
  EXPECT_STREQ(r.GetExtraSearchText(), "Redmond");
  EXPECT_STREQ(r.GetLastService(), "Two");
  EXPECT_EQ(names(r, 0).size(), 2u);
  // The extra text belonged to the old symbol, so it goes with it, and <EXTRA> falls back to the
  // new symbol.
  r.UpdateSymbolName("ibm");
  EXPECT_STREQ(r.GetSymbol(), "IBM");
  EXPECT_TRUE(r.GetExtraSearchText().IsEmpty());
  EXPECT_STREQ(r.ExpandTemplate("http://x.example/<EXTRA>"), "http://x.example/IBM");
  CInetResearch none;
  EXPECT_TRUE(none.GetSymbol().IsEmpty());
  // Creatable by its class name.
  std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CInetResearch"));
  // CreateObject hands over ownership, hence the unique_ptr. The cast gives null both for a failed
  // creation and for an object of another class, so one check covers the two.
  EXPECT_NE(dynamic_cast<CInetResearch*>(made.get()), nullptr);
}

TEST_F(Research, TheLastServiceIsWrittenAtOnceBesideTheServices) {
  writeServices({{"One", "http://one.example/<SYMBOL>"}});
  CInetResearch r("IBM", nullptr);
  EXPECT_TRUE(r.GetLastService().IsEmpty());
  r.SetLastService("One");
  EXPECT_STREQ(r.GetLastService(), "One");
  // A separate profile object reads the file on disk. The getter above would pass even if nothing
  // had been written.
  CPrivateProfile file(programFile("inetres.txt").c_str());
  CString value;
  file.GetValue("Last Internet Search Service", "Name", "", value);
  EXPECT_STREQ(value, "One");
  file.GetValue("Internet Background Page", "One", "", value);
  EXPECT_STREQ(value, "http://one.example/<SYMBOL>");
  // A null name removes the stored entry. The default "gone" comes back below, and the service
  // entries in the same file must survive both writes.
  r.SetLastService(nullptr);
  EXPECT_TRUE(r.GetLastService().IsEmpty());
  // Opened anew, so the check rests on the file after the removal and not on what the first
  // profile object had read.
  CPrivateProfile again(programFile("inetres.txt").c_str());
  again.GetValue("Last Internet Search Service", "Name", "gone", value);
  EXPECT_STREQ(value, "gone");
  again.GetValue("Internet Background Page", "One", "", value);
  EXPECT_STREQ(value, "http://one.example/<SYMBOL>");
}

TEST_F(Research, OnlyWebAddressesWhoseHostAnswersAreOpened) {
  LoopbackHttp server;
  LoopbackHttp missing("404 Not Found");
  const std::string page = server.base() + "/quote?s=IBM";
  // OpenURL first asks the host for the very page, path and query included, and passes the address
  // on only after a reply.
  EXPECT_TRUE(CInetResearch::OpenURL(page.c_str()));
  EXPECT_EQ(opened, std::vector<std::string>{page});
  EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /quote?s=IBM HTTP/1.1"});
  // Any answer shows the host is there; the browser shows what it says.
  EXPECT_TRUE(CInetResearch::OpenURL((missing.base() + "/gone").c_str()));
  EXPECT_EQ(opened.size(), 2u);

  opened.clear();
  const std::string port = std::to_string(server.port());
  // Several of these point at the listening server's port, so they cannot fail for want of an
  // answer: the form of the address alone must turn them down. The last line of the test confirms
  // it, as the server has still seen just the one request from the start.
  const std::string refused[] = {
      "file:///etc/passwd",
      "javascript:alert(1)",
      "ftp://127.0.0.1:" + port + "/",
      "127.0.0.1:" + port + "/",
      "http://127.0.0.1:" + port + "/a b",
      "http://127.0.0.1:" + port + "/\n",
      "\"http://127.0.0.1:" + port + "/\" & rm -rf ~",
      "",
  };
  for (const std::string& address : refused) EXPECT_FALSE(CInetResearch::OpenURL(address.c_str())) << address;
  EXPECT_FALSE(CInetResearch::OpenURL(nullptr));
  // Nobody listening.
  EXPECT_FALSE(CInetResearch::OpenURL(("http://127.0.0.1:" + std::to_string(research_test::closedPort()) + "/").c_str()));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Research, ASearchPageOpensTheServiceTemplateForTheSymbol) {
  LoopbackHttp server;
  writeServices({{"Quotes", server.base() + "/q?s=<SYMBOL>&n=<EXTRA>"}});
  CInetResearch r("ibm", "Big Blue");
  // The ask flag is TRUE, yet no message appears, because questions are asked only when something
  // is missing.
  EXPECT_TRUE(r.GotoInetSearchPage("Quotes", TRUE, nullptr));
  EXPECT_EQ(opened, std::vector<std::string>{server.base() + "/q?s=IBM&n=Big%20Blue"});
  EXPECT_TRUE(messages.empty());
}

TEST_F(Research, MissingServicesAreReportedAndOfferTheEditor) {
  writeServices({{"Quotes", "http://q.example/<SYMBOL>"}});
  // Counts how often the service editor opens. Its handler cancels each time, so the editor itself
  // changes no services.
  int editors = 0;
  dialogs["Internet Symbol Search"] = [&](DialogSession& s) {
    ++editors;
    s.click(IDCANCEL);
    return s.answer();
  };
  CInetResearch r("IBM", nullptr);

  // An unknown service: a question; No leaves it there, Yes opens the editor.
  EXPECT_FALSE(r.GotoInetSearchPage("Other", TRUE, nullptr));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "No URL information available for Other. Would you like to edit the Internet research page at this time?");
  EXPECT_EQ(messages[0].caption, "Brevant Solvane");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(editors, 0);
  // Answers queued here are used by the next message boxes; with none queued, as in the call
  // before, the question counts as answered No.
  answers = {IDYES};
  // Yes opens the editor once, and cancelling it does not open it a second time.
  r.GotoInetSearchPage("Other", TRUE, nullptr);
  EXPECT_EQ(editors, 1);

  // No name at all: an information box with Yes and No, nothing else.
  messages.clear();
  // Yes is queued although this box only informs: the editor count must stay at 1 whatever the
  // button.
  answers = {IDYES};
  EXPECT_FALSE(r.GotoInetSearchPage("", TRUE, nullptr));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No Internet research information specified. Cannot perform Internet research.");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
  EXPECT_EQ(editors, 1);

  // No services: told so, then the editor.
  std::filesystem::remove(programFile("inetres.txt"));
  // The object still holds the services it loaded earlier. Setting the same symbol again makes it
  // reload, and only then does it notice that the file is gone.
  r.UpdateSymbolName("IBM");
  messages.clear();
  EXPECT_FALSE(r.GotoInetSearchPage("Quotes", TRUE, nullptr));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "There is no Internet research information available. Cannot perform Internet research.");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  // With no services at all the box has just an OK button and the editor opens without a question,
  // so the count rises from 1 to 2.
  EXPECT_EQ(editors, 2);

  // Without the ask flag nothing is said.
  messages.clear();
  EXPECT_FALSE(r.GotoInetSearchPage("Quotes", FALSE, nullptr));
  EXPECT_FALSE(r.GotoInetSearchPage("", FALSE, nullptr));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(editors, 2);
  EXPECT_TRUE(opened.empty());
}

TEST_F(Research, AKnownHomePageOpensWhateverTheCaseOfItsKey) {
  LoopbackHttp server;
  // The key is in lower case while the object's symbol is in upper case, so the look-up has to
  // ignore case. The blanks around the equals sign are not part of the address.
  writeProgramFile("HomePages.txt", "[HomePages]\r\nibm = " + server.base() + "/ibm\r\n");
  CInetResearch r("IBM", nullptr);
  CString page;
  EXPECT_TRUE(r.GetHomePage(page, FALSE, nullptr));
  EXPECT_EQ(std::string(page), server.base() + "/ibm");
  EXPECT_TRUE(r.GotoHomePage(TRUE, nullptr));
  EXPECT_EQ(opened, std::vector<std::string>{server.base() + "/ibm"});
  EXPECT_TRUE(messages.empty());
  // Without a symbol there is nothing to ask about: even with the ask flag the call fails
  // silently, empties the page and opens no editor.
  CInetResearch nobody;
  EXPECT_FALSE(nobody.GetHomePage(page, TRUE, nullptr));
  EXPECT_TRUE(page.IsEmpty());
  EXPECT_FALSE(nobody.GotoHomePage(TRUE, nullptr));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(Research, AnUnknownHomePageIsAskedForUntilTheUserGivesUp) {
  LoopbackHttp server;
  CInetResearch r("IBM", nullptr);
  const std::string question =
      "There is no home page specified for this symbol. Would you like to enter one now?";

  // No: the page is reported missing.
  EXPECT_FALSE(r.GotoHomePage(TRUE, nullptr));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, question);
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(messages[1].text, "No home page specified for IBM");
  EXPECT_EQ(messages[1].style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(messages[1].caption, "Brevant Solvane");

  // Yes, then Cancel in the editor: nothing more is said.
  messages.clear();
  answers = {IDYES};
  dialogs["Symbol Home Pages"] = [&](DialogSession& s) {
    s.click(IDCANCEL);
    return s.answer();
  };
  // One message means the question alone: Cancel in the editor ends the loop and also drops the
  // "No home page" report.
  EXPECT_FALSE(r.GotoHomePage(TRUE, nullptr));
  EXPECT_EQ(messages.size(), 1u);

  // Yes, the editor closed without a page (asked again), then a page.
  messages.clear();
  // One Yes for each pass: the first editor is closed with OK but without a page, so the question
  // comes a second time.
  answers = {IDYES, IDYES};
  int round = 0;
  dialogs["Symbol Home Pages"] = [&](DialogSession& s) {
    if (++round == 2) {
      // The editor opens with the symbol filled in although no entry for it exists yet.
      EXPECT_EQ(s.text(CSymbolHomePagesDlg::IDC_SYMBOL), "IBM");
      s.setText(CSymbolHomePagesDlg::IDC_PAGE, server.base() + "/ibm-home");
      s.click(CSymbolHomePagesDlg::IDC_ADD);
    }
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_TRUE(r.GotoHomePage(TRUE, nullptr));
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(round, 2);
  EXPECT_EQ(opened, std::vector<std::string>{server.base() + "/ibm-home"});
  // The page typed in the editor is stored under the symbol, besides being opened.
  EXPECT_NE(readProgramFile("HomePages.txt").find("IBM = " + server.base() + "/ibm-home"), std::string::npos);

  // Without the ask flag only the report.
  CInetResearch other("MSFT", nullptr);
  messages.clear();
  // With FALSE only the question is skipped and the report still appears. This differs from
  // GotoInetSearchPage, which says nothing at all with FALSE.
  EXPECT_FALSE(other.GotoHomePage(FALSE, nullptr));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No home page specified for MSFT");
}

TEST_F(Research, TheServiceEditorKeepsTheListAndTheFileInStep) {
  writeServices({{"Quotes", "http://q.example/<SYMBOL>"}, {"News", "http://n.example/<EXTRA>"}}, "News");
  CInetResearch r("IBM", nullptr);
  dialogs["Internet Symbol Search"] = [&](DialogSession& s) {
    using D = CInetSymbolSearchDlg;
    picture(s, "research_services");
    // The list starts sorted by name, not in the order in which the services were written.
    EXPECT_EQ(listItems(s, D::IDC_LIST, 0), (std::vector<std::string>{"News", "Quotes"}));
    EXPECT_EQ(listItems(s, D::IDC_LIST, 1),
              (std::vector<std::string>{"http://n.example/<EXTRA>", "http://q.example/<SYMBOL>"}));
    // With empty edits and no row selected there is nothing to add or remove, so OK is the default
    // button. Add takes that role once the edits are filled.
    EXPECT_FALSE(s.enabled(D::IDC_ADD));
    EXPECT_FALSE(s.enabled(D::IDC_REMOVE));
    EXPECT_EQ(defaultButton(s), static_cast<UINT>(IDOK));

    // A row chosen fills the edits; a listed name typed selects its row.
    selectRow(s, D::IDC_LIST, 1);
    EXPECT_EQ(s.text(D::IDC_NAME), "Quotes");
    EXPECT_EQ(s.text(D::IDC_ADDRESS), "http://q.example/<SYMBOL>");
    EXPECT_TRUE(s.enabled(D::IDC_REMOVE));
    EXPECT_EQ(defaultButton(s), static_cast<UINT>(D::IDC_ADD));
    // Row 1 was selected before, so a result of 0 shows that typing alone moved the selection to
    // the row of that name.
    s.setText(D::IDC_NAME, "News");
    EXPECT_EQ(selectedRow(s, D::IDC_LIST), 0);

    // Addresses that are not web addresses and names the file cannot hold
    // are refused with a word.
    struct Bad {
      const char* name;
      const char* url;
      const char* message;
    } bad[] = {
        {"Files", "file:///<SYMBOL>", "The search URL must be a web address that begins with http:// or https://."},
        {"Shell", "cmd <SYMBOL>", "The search URL must be a web address that begins with http:// or https://."},
        {"a=b", "http://x.example/<SYMBOL>", "A name may not contain an equals sign or \"// \", and may not begin with \"[\"."},
        {"[Sec]", "http://x.example/<SYMBOL>", "A name may not contain an equals sign or \"// \", and may not begin with \"[\"."},
    };
    for (const Bad& b : bad) {
      messages.clear();
      s.setText(D::IDC_NAME, b.name);
      s.setText(D::IDC_ADDRESS, b.url);
      s.click(D::IDC_ADD);
      // The row count stays at 2, so a refused entry is neither added nor put in place of a listed
      // one.
      EXPECT_EQ(listItems(s, D::IDC_LIST, 0).size(), 2u) << b.name;
      EXPECT_EQ(messages.size(), 1u) << b.name;
      // EXPECT does not stop the test, so the empty case is handled here to keep back() from being
      // called on an empty list.
      EXPECT_EQ(messages.empty() ? "" : messages.back().text, b.message);
    }

    // Added, updated, removed.
    messages.clear();
    s.setText(D::IDC_NAME, "Charts");
    s.setText(D::IDC_ADDRESS, "https://c.example/chart?s=<SYMBOL>");
    s.click(D::IDC_ADD);
    // Both edits are cleared after Add, ready for the next service, so each entry below sets the
    // name and the address again.
    EXPECT_EQ(s.text(D::IDC_NAME), "");
    EXPECT_EQ(s.text(D::IDC_ADDRESS), "");
    // News is already listed, so Add replaces the address in its row and makes no second one.
    // Charts was new and went to the end, which leaves the order News, Quotes, Charts unsorted.
    s.setText(D::IDC_NAME, "News");
    s.setText(D::IDC_ADDRESS, "https://n.example/find?<EXTRA>");
    s.click(D::IDC_ADD);
    EXPECT_EQ(listItems(s, D::IDC_LIST, 0), (std::vector<std::string>{"News", "Quotes", "Charts"}));
    EXPECT_EQ(listItems(s, D::IDC_LIST, 1)[0], "https://n.example/find?<EXTRA>");
    selectRow(s, D::IDC_LIST, 1);
    s.click(D::IDC_REMOVE);
    EXPECT_EQ(listItems(s, D::IDC_LIST, 0), (std::vector<std::string>{"News", "Charts"}));
    // Removing the selected row leaves none selected, and Remove is disabled until another is
    // chosen.
    EXPECT_FALSE(s.enabled(D::IDC_REMOVE));
    EXPECT_TRUE(messages.empty());
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(r.EditInetSearchURLs(nullptr), IDOK);
  // The object took the new services.
  EXPECT_EQ(names(r, 0), (std::vector<std::string>{"Charts", "News"}));
  EXPECT_STREQ(r.GetLastService(), "News");

  // Cancel leaves the file as it was.
  const std::string before = readProgramFile("inetres.txt");
  dialogs["Internet Symbol Search"] = [&](DialogSession& s) {
    selectRow(s, CInetSymbolSearchDlg::IDC_LIST, 0);
    s.click(CInetSymbolSearchDlg::IDC_REMOVE);
    s.click(IDCANCEL);
    return s.answer();
  };
  EXPECT_EQ(r.EditInetSearchURLs(nullptr), IDCANCEL);
  EXPECT_EQ(readProgramFile("inetres.txt"), before);
}

TEST_F(Research, TheHomePageEditorStartsATemplateAndRewritesItsSection) {
  // The second section has nothing to do with home pages. It is there to show that rewriting
  // [HomePages] leaves the rest of the file in place.
  writeProgramFile("HomePages.txt",
                   "[HomePages]\r\nMSFT = https://www.microsoft.example/\r\nAAPL = https://www.apple.example/\r\n"
                   "\r\n[Other]\r\nkeep = me\r\n");
  const std::string templ = std::string(CSymbolHomePagesDlg::kPagePrefix) + CSymbolHomePagesDlg::kPageSuffix;
  dialogs["Symbol Home Pages"] = [&](DialogSession& s) {
    using D = CSymbolHomePagesDlg;
    picture(s, "research_homepages");
    EXPECT_EQ(listItems(s, D::IDC_LIST, 0), (std::vector<std::string>{"AAPL", "MSFT"}));
    // The row of the object's symbol is selected on opening: MSFT is row 1 in the sorted list.
    EXPECT_EQ(selectedRow(s, D::IDC_LIST), 1);
    EXPECT_EQ(s.text(D::IDC_SYMBOL), "MSFT");
    // The page edit opens with the template and not with the address listed for MSFT; an address
    // appears there when a row is chosen later.
    EXPECT_EQ(s.text(D::IDC_PAGE), templ);
    // The caret waits for the company's name.
    SetFocus(s.item(D::IDC_PAGE));
    DWORD from = 0, to = 0;
    SendMessage(s.item(D::IDC_PAGE), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // Equal start and end mean a caret with no selection. It sits right behind the prefix, so
    // typing puts the company's name between the two halves of the template.
    EXPECT_EQ(from, std::strlen(D::kPagePrefix));
    EXPECT_EQ(to, from);

    // The untouched template is no page; a new symbol typed gets the template.
    messages.clear();
    s.click(D::IDC_UPDATE);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.empty() ? "" : messages.back().text,
              "The home page must be a web address that begins with http:// or https://.");
    // The page is emptied first, so the template found after typing the symbol must have been put
    // there by the dialog.
    s.setText(D::IDC_PAGE, "");
    s.setText(D::IDC_SYMBOL, "ibm");
    EXPECT_EQ(s.text(D::IDC_PAGE), templ);
    s.setText(D::IDC_PAGE, "https://www.ibm.example/");
    s.click(D::IDC_ADD);
    // The symbol was typed in lower case but is listed in upper case, and the new row goes to the
    // end.
    EXPECT_EQ(listItems(s, D::IDC_LIST, 0), (std::vector<std::string>{"AAPL", "MSFT", "IBM"}));
    // Adding a listed symbol again replaces its page.
    s.setText(D::IDC_PAGE, "https://ibm.example/");
    // Add leaves the symbol in its edit here, unlike the service editor, so only the page is set
    // again. Row 2 takes the new address and no fourth row appears.
    s.click(D::IDC_ADD);
    EXPECT_EQ(listItems(s, D::IDC_LIST, 1)[2], "https://ibm.example/");

    // A chosen row fills the edits, Update replaces it, Remove takes it out.
    selectRow(s, D::IDC_LIST, 0);
    EXPECT_EQ(s.text(D::IDC_SYMBOL), "AAPL");
    EXPECT_EQ(s.text(D::IDC_PAGE), "https://www.apple.example/");
    s.setText(D::IDC_PAGE, "https://apple.example/");
    s.click(D::IDC_UPDATE);
    EXPECT_EQ(listItems(s, D::IDC_LIST, 1)[0], "https://apple.example/");
    selectRow(s, D::IDC_LIST, 1);
    s.click(D::IDC_REMOVE);
    EXPECT_EQ(listItems(s, D::IDC_LIST, 0), (std::vector<std::string>{"AAPL", "IBM"}));

    messages.clear();
    // Add stays clickable without a symbol and answers with a message, where the service editor
    // disables the button instead.
    s.setText(D::IDC_SYMBOL, "");
    s.click(D::IDC_ADD);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.empty() ? "" : messages.back().text,
              "You must enter a symbol name and home page address before  a new item can be added.");
    s.click(IDOK);
    return s.answer();
  };
  CInetResearch r("msft", nullptr);
  EXPECT_EQ(r.EditHomePage(nullptr), IDOK);
  CPrivateProfile file(programFile("HomePages.txt").c_str());
  CStringArray lines;
  // Exactly two lines remain, so the removed symbol is gone from the section as well as from the
  // list.
  EXPECT_EQ(file.EnumSection("HomePages", lines), 2);
  CString value;
  file.GetValue("HomePages", "AAPL", "", value);
  EXPECT_STREQ(value, "https://apple.example/");
  file.GetValue("HomePages", "IBM", "", value);
  EXPECT_STREQ(value, "https://ibm.example/");
  file.GetValue("Other", "keep", "", value);
  EXPECT_STREQ(value, "me");
  // MSFT was removed, so its page is no longer known.
  CString page;
  // The same object is asked, which shows that it took over the editor's result without a call to
  // reload it.
  EXPECT_FALSE(r.GetHomePage(page, FALSE, nullptr));
}

TEST_F(Research, TheWizardListsServicesForWhatIsSearchedAndOpensTheChosenOne) {
  LoopbackHttp server;
  // One service for each kind of template. Symbol is stored as the last one, which decides the
  // selection whenever the list contains it.
  writeServices({{"Both", server.base() + "/b/<SYMBOL>/<EXTRA>"},
                 {"Extra", server.base() + "/e?<EXTRA>"},
                 {"Symbol", server.base() + "/s?<SYMBOL>"}},
                "Symbol");
  using D = CInetSearchInfoDlg;
  CInetResearch r("ibm", nullptr);
  dialogs["Internet Research"] = [&](DialogSession& s) {
    picture(s, "research_wizard");
    // A pre-filled symbol is checked; the other box is not.
    EXPECT_EQ(s.checked(D::IDC_USE_SYMBOL), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(s.checked(D::IDC_USE_OTHER), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(s.text(D::IDC_SYMBOL), "IBM");
    EXPECT_FALSE(s.enabled(D::IDC_OTHER));
    EXPECT_FALSE(s.enabled(D::IDC_BOTH_ONLY));
    EXPECT_TRUE(s.enabled(D::IDC_HOMEPAGE));
    // Symbol only.
    EXPECT_EQ(s.items(D::IDC_SERVICES), std::vector<std::string>{"Symbol"});
    EXPECT_EQ(s.selection(D::IDC_SERVICES), 0);
    EXPECT_TRUE(s.enabled(D::IDC_BEGIN));

    // Both boxes: either kind, the last one chosen; then both only.
    s.check(D::IDC_USE_OTHER);
    EXPECT_TRUE(s.enabled(D::IDC_OTHER));
    EXPECT_TRUE(s.enabled(D::IDC_BOTH_ONLY));
    // With both boxes checked, a service that uses either text will do. The selection follows the
    // last service, Symbol, now at row 2 of three.
    EXPECT_EQ(s.items(D::IDC_SERVICES), (std::vector<std::string>{"Both", "Extra", "Symbol"}));
    EXPECT_EQ(s.selection(D::IDC_SERVICES), 2);
    s.check(D::IDC_BOTH_ONLY);
    EXPECT_EQ(s.items(D::IDC_SERVICES), std::vector<std::string>{"Both"});

    // Other text only: unchecking the symbol empties it.
    s.check(D::IDC_USE_SYMBOL, BST_UNCHECKED);
    EXPECT_EQ(s.text(D::IDC_SYMBOL), "");
    EXPECT_FALSE(s.enabled(D::IDC_SYMBOL));
    EXPECT_FALSE(s.enabled(D::IDC_HOMEPAGE));
    EXPECT_FALSE(s.enabled(D::IDC_BOTH_ONLY));
    EXPECT_EQ(s.items(D::IDC_SERVICES), std::vector<std::string>{"Extra"});
    // No text yet: nothing to search for.
    EXPECT_FALSE(s.enabled(D::IDC_BEGIN));
    s.setText(D::IDC_OTHER, "International Business Machines");
    EXPECT_TRUE(s.enabled(D::IDC_BEGIN));
    // Begin opens the page and leaves the wizard open, so the lines below can go on using it.
    s.click(D::IDC_BEGIN);
    EXPECT_EQ(opened, std::vector<std::string>{server.base() + "/e?International%20Business%20Machines"});

    // Neither box: step 2 and 3 close.
    s.check(D::IDC_USE_OTHER, BST_UNCHECKED);
    EXPECT_FALSE(s.enabled(D::IDC_SERVICES));
    EXPECT_FALSE(s.enabled(D::IDC_EDIT_SERVICES));
    EXPECT_FALSE(s.enabled(D::IDC_BEGIN));
    s.click(IDCANCEL);
    return s.answer();
  };
  // The 2 is IDCANCEL, the button that closed the wizard. The service was remembered when Begin
  // was clicked, so leaving by Cancel does not undo it.
  EXPECT_EQ(r.DoInetSearch(nullptr), 2);
  EXPECT_STREQ(r.GetLastService(), "Extra");
  // A new object finds the name too, so it was written to the file and not only set in the object
  // that ran the wizard.
  CInetResearch again;
  EXPECT_STREQ(again.GetLastService(), "Extra");
}

TEST_F(Research, TheWizardWithoutServicesSaysSoAndOffersTheEditor) {
  using D = CInetSearchInfoDlg;
  // No services file is written in this test, so the wizard starts with an empty list.
  CInetResearch r("IBM", "");
  dialogs["Internet Symbol Search"] = [&](DialogSession& s) {
    s.setText(CInetSymbolSearchDlg::IDC_NAME, "Quotes");
    s.setText(CInetSymbolSearchDlg::IDC_ADDRESS, "https://q.example/<SYMBOL>");
    // Both edits are filled by now, which makes Add the default button. Enter therefore adds the
    // service and leaves the editor open for the OK that follows.
    s.key(VK_RETURN);  // the default button adds
    s.click(IDOK);
    return s.answer();
  };
  dialogs["Internet Research"] = [&](DialogSession& s) {
    EXPECT_EQ(s.items(D::IDC_SERVICES), std::vector<std::string>{"<No services available>"});
    EXPECT_FALSE(s.enabled(D::IDC_SERVICES));
    EXPECT_FALSE(s.enabled(D::IDC_BEGIN));
    s.click(D::IDC_EDIT_SERVICES);
    // The wizard reloads its list when the editor closes: the notice is replaced by the new
    // service, and the list and Begin are enabled without reopening the wizard.
    EXPECT_EQ(s.items(D::IDC_SERVICES), std::vector<std::string>{"Quotes"});
    EXPECT_TRUE(s.enabled(D::IDC_SERVICES));
    EXPECT_TRUE(s.enabled(D::IDC_BEGIN));
    s.click(IDCANCEL);
    return s.answer();
  };
  EXPECT_EQ(r.DoInetSearch(nullptr), 2);
  // Dialogs are recorded in the order they opened. The wizard comes first, so the editor was
  // reached through its button and not opened ahead of it.
  EXPECT_EQ(shown, (std::vector<std::string>{"Internet Research", "Internet Symbol Search"}));
}

}  // namespace
