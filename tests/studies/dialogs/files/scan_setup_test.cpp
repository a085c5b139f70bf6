// The scan set-up tab dialog over a price database and chart templates in
// the test's folder: what OK stores (thresholds, count, inverted option,
// start date, load masks), the refusals, the tabs' states, page switches
// and their pictures, Cancel, the group filter of the program's list, the
// blink on the injected clock, the filter lines, each page's help, and the
// Securities page (uncheck all, data folder, templates, foreign lists,
// search, the check pictures, the sort change with its board, the groups
// editor's refill).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/datevalue.h"
#include "chart/chartmdi.h"
#include "platform/controls/pctree.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "secdb/pricefile_util.h"
#include "shell/app_strings.h"
#include "shell/checked_format.h"
#include "shell/program_settings.h"
#include "shell/windows/billboard.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/chart_select_dlg.h"
#include "studies/dialogs/chart_select_scan.h"
#include "studies/dialogs/scan_settings.h"
#include "studies/dialogs/view_period_dlg.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

namespace {

// A filter object of the test's own, as the editor's library makes them.
class TestFilter : public VObject, public studies::ScanFilterFields {
 public:
  // The fields are copied in, so the filter does not depend on the object it was made from. The
  // VObject base lets it sit in a VOrdCollect, from which the tests get it back by dynamic_cast.
  explicit TestFilter(const studies::ScanFilterFields& f) : studies::ScanFilterFields(f) {}
};
// Hands out a bare new object. Whoever puts it into a collection frees it through freeContents, as
// TearDown does for `filters`.
VObject* makeTestFilter(const studies::ScanFilterFields& f) { return new TestFilter(f); }
// The match is exact and case matters. A key other than EPS gives an empty description, which is
// the case where the filter line falls back to the key.
std::string describeTestField(const std::string& key) { return key == "EPS" ? "Earnings per share" : ""; }

std::deque<studies::ScanFilterFields> g_edits;
// With an empty queue it returns 0 and leaves `f` untouched. Otherwise the front entry overwrites
// `f`, is used up, and 1 is returned. Two queued entries therefore serve two clicks with two
// different filters.
int16_t editTestFilter(VWindow*, studies::ScanFilterFields& f) {
  if (g_edits.empty()) return 0;
  f = g_edits.front();
  g_edits.pop_front();
  return 1;
}

// A chart or template file as the chart code writes it, with its security
// count and content flags put into the header.
void writeChart(const std::string& path, const std::string& description, int securities, int systemTest = 0,
                int markers = 0) {
  {
    // The window lives in its own block, so it is gone before the file it wrote is opened again
    // and patched below.
    ChartMdi w;
    std::strncpy(w.description, description.c_str(), sizeof w.description - 1);
    // A fatal assertion in a void helper leaves the helper but not the test that called it. The
    // calling test runs on, with the failure recorded.
    ASSERT_TRUE(w.writeChartFile(path.c_str())) << path;
  }
  // The count and the flags follow the 200 description bytes, each a
  // tagged 32-bit value.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // These iterators read the stream buffer directly. Reaching the end of the file therefore sets
  // no end flag on `f`, and the seekp calls below work without a clear().
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  // The first occurrence counts, so the description must not be empty, must not appear earlier in
  // the file, and must fit uncut into the window's description field.
  const size_t at = bytes.find(description);
  ASSERT_NE(at, std::string::npos);
  const size_t count = at + 200;
  // The three tags are checked before a byte is written. If the header layout changes, the helper
  // fails here and does not overwrite other data.
  ASSERT_EQ(bytes[count], 'L');
  ASSERT_EQ(bytes[count + 5], 'L');
  ASSERT_EQ(bytes[count + 10], 'L');
  const int32_t values[3] = {securities, systemTest, markers};
  for (int i = 0; i < 3; ++i) {
    // One tagged value takes five bytes, a tag and four of data. With i = 2 the write starts at
    // count + 11, just past the third tag at count + 10.
    f.seekp(std::streamoff(count + 1 + 5 * i));
    f.write(reinterpret_cast<const char*>(&values[i]), 4);
  }
}

using Handler = std::function<INT_PTR(DialogSession&)>;

// Answers the set-up with the test's handler and message boxes with OK,
// keeping what each box said.
class Responder {
 public:
  // The lambda keeps `this`, so a Responder has to stay where it was built for as long as requests
  // may come in.
  Responder()
      : scoped_([this](const ModalRequest& r) -> INT_PTR {
          // The text is kept before the box is answered, so `boxes` lists the messages in the
          // order they came up.
          if (r.kind == ModalKind::MessageBox) {
            boxes.push_back(r.text);
            return IDOK;
          }
          // The set-up itself arrives as a file chooser request. With no handler set, or for
          // another kind of request, the answer is IDCANCEL, so an unexpected dialog cannot leave
          // a test waiting.
          if (r.kind == ModalKind::FileChooser && DialogSession::isSession(r.object) && file)
            return file(*static_cast<DialogSession*>(r.object));
          return IDCANCEL;
        }) {}
  // Empty until run() moves the test's handler in.
  Handler file;
  std::vector<std::string> boxes;

 private:
  // Declared last on purpose of lifetime: members are destroyed in reverse order, so the responder
  // goes before the handler and the message list its lambda uses.
  platform::ScopedModalResponder scoped_;
};

// Expected texts come from the same string table the dialog uses, so a reworded resource does not
// break the comparisons.
std::string s(uint32_t id) { return app::loadString(id); }
// One format serves both for typing a date into the dialog and for comparing stored dates, so the
// two texts can be set side by side.
std::string dateText(const Date& d) { return d.formatDate(3, 3, 3, '/'); }

// A control's rectangle in the dialog's client area (the picture's pixels).
RECT rectOf(const DialogSession& d, int id) {
  // GetWindowRect answers in screen coordinates. Mapping from a null window means from the screen,
  // and the 2 makes the call treat the RECT as its two corner points.
  RECT r{};
  GetWindowRect(d.item(id), &r);
  MapWindowPoints(nullptr, d.hwnd(), reinterpret_cast<POINT*>(&r), 2);
  return r;
}
bool overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where tab i of six is in the tab control: the tabs share its width.
void clickTab(DialogSession& d, int i) {
  // The press goes to the middle of tab i. With a width of 600 and i = 1, x is 3 * 600 / 12 = 150,
  // the centre of 100 to 200. A grey tab ignores the click, so the caller must enable it first if
  // the page is to change. The pump handles what the click left in the message queue.
  HWND tabs = d.item(chartselect::kTabControl);
  RECT r;
  GetClientRect(tabs, &r);
  const int x = (2 * i + 1) * (r.right - r.left) / 12, y = 8;
  SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessage(tabs, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  d.pump();
}

// The controls of each page, as the dialog lists them.
const std::vector<int> kPages[6] = {
    {1048, 1049, 1050, 211, 136, 135, 213, 125, 214, 1055, 134, 122, 133},
    {1052, 211, 101, 114, 115, 116, 117, 146, 144, 124, 230, 102, 103, 48, 51, 39, 40, 41, 42, 231, 44, 232, 43, 218},
    {1047, 211, 1732, 155, 1121, 1088, 1091, 1137, 216, 217, 118},
    {211, 1053, 145, 204, 119, 208, 202, 120, 209, 203, 126, 206, 205, 121, 207, 152},
    {211, 1058, 1062, 1060, 1061, 1059, 1057, 233, 234, 1051, 235, 236, 237, 240, 241, 242},
    {200, 127, 104, 107, 105, 106, 225, 224, 220, 226, 219, 227, 221, 222, 228, 223, 229},
};
// A control can belong to several pages: 211 is listed for the first five. Tests that look for
// strangers on a page must ask this before they expect a control to be hidden.
bool onPage(int page, int id) {
  for (int c : kPages[page])
    if (c == id) return true;
  return false;
}

// Where the tree control draws a row's check picture, asked of the control.
RECT pictureOf(HWND tree, int32_t row) {
  // An empty rectangle is the answer for any failure: the library does not load, the function is
  // not found, or the control does not return 1 for the row.
  RECT r{0, 0, 0, 0};
  // Loaded on the first call and kept for the rest of the process, so the function pointer below
  // stays valid between calls.
  static HMODULE control = LoadLibrary(pctree::kLibraryName);
  // The export is looked up by its ordinal, which MAKEINTRESOURCE packs into the name argument.
  auto fn = control ? reinterpret_cast<pctree::RectFn>(GetProcAddress(control, MAKEINTRESOURCE(pctree::kPictureRect)))
                    : nullptr;
  if (!fn || fn(tree, row, &r) != 1) return RECT{0, 0, 0, 0};
  return r;
}

// The black of a row's check picture in a picture of the dialog.
int blackOfPicture(const zevtest::Picture& pic, const DialogSession& d, HWND tree, int32_t row) {
  // The control answers in the tree's own client coordinates, while the saved picture has the
  // dialog's, so the rectangle is mapped before the pixels are counted. The tree must be painted
  // and the page shown when the picture is taken.
  RECT m = pictureOf(tree, row);
  MapWindowPoints(tree, d.hwnd(), reinterpret_cast<POINT*>(&m), 2);
  return pic.count(RGB(0, 0, 0), &m);
}

// A press and release of the left button at a point of the tree.
void clickTree(HWND tree, POINT at) {
  // The point is in the tree's client coordinates, as pictureOf gives them. SendMessage returns
  // after the tree has handled the message, so the caller can read the result at once.
  const LPARAM where = MAKELPARAM(at.x, at.y);
  SendMessage(tree, WM_LBUTTONDOWN, MK_LBUTTON, where);
  SendMessage(tree, WM_LBUTTONUP, 0, where);
}

// The message boards on the screen that show this text.
std::vector<BillBoard*> boardsSaying(const std::string& text) {
  // EnumWindows takes a plain function, so the lambda below can capture nothing. The text and the
  // result list travel through the LPARAM in this struct.
  struct Search {
    std::string text;
    std::vector<BillBoard*> found;
  } search{text, {}};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        // The cast filters out windows of other classes. A hidden board does not count, and the
        // text must match as a whole.
        if (auto* b = dynamic_cast<BillBoard*>(VWindow::of(h)); b && IsWindowVisible(h) && s->text == b->text.gets())
          s->found.push_back(b);
        // TRUE keeps the enumeration going, so a second board with the same text would be found
        // and counted too.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A control whose text changes call `seen` first: the dialog shows its
// counts there while it works.
class TextWatch {
 public:
  // Puts its own window procedure in front of the control's. The callback and the old procedure
  // are kept in statics because a window procedure has no object to reach them through, so just
  // one watch may exist at a time.
  TextWatch(HWND control, std::function<void()> seen) : control_(control) {
    current() = std::move(seen);
    old_ = reinterpret_cast<WNDPROC>(GetWindowLongPtr(control, GWLP_WNDPROC));
    // Both are set before the new procedure goes in: `proc` needs oldProc() from its first message
    // on, and the destructor uses `old_`.
    oldProc() = old_;
    SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&proc));
  }
  // The control may be gone before the watch, so the old procedure is put back only into a window
  // that still exists. Clearing the callback drops its references to the test's locals.
  ~TextWatch() {
    if (IsWindow(control_)) SetWindowLongPtr(control_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
    current() = nullptr;
  }
  // A copy would put the old procedure back a second time and clear the callback while the other
  // object still counts on it.
  TextWatch(const TextWatch&) = delete;
  TextWatch& operator=(const TextWatch&) = delete;

 private:
  static std::function<void()>& current() {
    static std::function<void()> f;
    return f;
  }
  static WNDPROC& oldProc() {
    static WNDPROC p = nullptr;
    return p;
  }
  // The callback runs before the message is passed on, so at that moment the control still has its
  // old text and the dialog is in the middle of its work.
  static LRESULT proc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT && current()) current()();
    return CallWindowProc(oldProc(), h, message, wParam, lParam);
  }
  HWND control_;
  WNDPROC old_ = nullptr;
};

// The fixture owns the data the dialog works on: the list, the group, the filters and the settings
// that point to them. A test changes these, calls run() with a handler that plays the user, and
// then looks at what the dialog left in them.
class ScanSetUp : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    char buf[4096];
    // The working directory is process-wide. It is kept here so that TearDown can go back to it
    // whatever a test or the dialog did.
    saved_ = getcwd(buf, sizeof buf) ? buf : "/";
    dataDir = tmp.file("data");
    chartDir = tmp.file("charts");
    templateDir = tmp.file("templates");
    for (const auto& d : {dataDir, chartDir, templateDir}) fs::create_directories(d);
    saveSecurity(dataDir, "AAA", "Alpha Corp");
    saveSecurity(dataDir, "BBB", "Beta Corp");
    saveSecurity(dataDir, "CCC", "Gamma Corp");
    // The files must be saved before the scan, since the scan is what brings them into the list. A
    // security saved later is missing until a new list is scanned.
    list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
    list->scanSecurityFiles(nullptr);
    appSecurityList = list.get();
    writeChart(chartDir + "/ONE.CHT", "First chart", 1);
    writeChart(chartDir + "/TWO.CHT", "Second chart", 1);
    // The templates are looked up in this folder, while the chart files come from the folder that
    // run() passes in. Files for the template list therefore go into templateDir.
    appSettingsArchive.chartDirectory = VPathString(templateDir.c_str());
    // Descriptions remembered from an earlier test must not answer for the files written here.
    chartselect::clearDescriptionCache();
    studies::setEndOfDayCheck([] { return false; });
    // The hooks are global. The former ones are kept and put back in TearDown, so other tests in
    // the same process are not affected.
    oldEditor = studies::setScanFilterEditor(&editTestFilter);
    oldMaker = studies::setScanFilterMaker(&makeTestFilter);
    oldDescriber = studies::setScanFilterDescriber(&describeTestField);
    g_edits.clear();
    // The settings borrow the fixture's group and filters by address. What the dialog does to the
    // selection is therefore visible in `group` directly.
    settings.securityGroup = &group;
    settings.fundamentalFilters = &filters;
    settings.dataDirectory = VPathString(dataDir.c_str());
    settings.listFormat = FORMAT_OWN;
    settings.scanSecurityList = 1;
    Date start;
    // A default Date is today, which OK refuses as a start date. Thirty days back lets tests that
    // do not care about the date get through.
    start.addDays(-30);
    settings.startDate = start;
  }
  void TearDown() override {
    studies::setScanFilterEditor(oldEditor);
    studies::setScanFilterMaker(oldMaker);
    studies::setScanFilterDescriber(oldDescriber);
    studies::setEndOfDayCheck(nullptr);
    // The collection's objects were allocated with new, by the tests or by makeTestFilter, and
    // have to be freed before the collection itself goes.
    filters.freeContents();
    if (chosen) {
      chosen->freeContents();
      delete chosen;
    }
    // The global pointer is cleared first, so at no time does it point to a deleted list.
    appSecurityList = nullptr;
    list.reset();
    if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
    IsolatedTest::TearDown();
  }
  void saveSecurity(const std::string& folder, const std::string& symbol, const char* name) {
    Security sec;
    sectest::fillDaily(sec, 12, symbol.c_str(), name);
    // The file name is the symbol followed by 0001.SEC, so two securities in one folder need
    // different symbols or the later one replaces the earlier.
    sec.filePath = (folder + "/" + symbol + "0001.SEC").c_str();
    ASSERT_EQ(sec.save(nullptr), 0);
  }
  // Groups hold ids, not rows, because rows change with the sort order. The loop sees what the
  // list shows at the moment, so ids must be fetched before a group filter hides the security. A
  // symbol that is not shown gives -1.
  int32_t idOf(const std::string& symbol) {
    for (int32_t i = 0; i < list->count(); ++i)
      if (symbol == list->getSecSymbol(i)) return int32_t(list->securityId(i));
    return -1;
  }
  // The Securities page shown, and its tree (null, and a failure, without).
  TreeList* showTree(DialogSession& d) {
    // To be called from inside a handler: `dialogObject` is set only while run() is at work. The
    // failure is recorded here, and the caller still has to return when it gets null.
    clickTab(d, chartselect::kSecuritiesPage);
    TreeList* tree = dialogObject ? dialogObject->securityTree() : nullptr;
    if (!tree) ADD_FAILURE() << "no securities tree";
    return tree;
  }
  // Runs the set-up with the handler; the chosen files stay in `chosen`.
  bool run(Responder& r, Handler handler) {
    // The result tells whether the dialog came back with a collection; a cancelled one gives null.
    // The handler runs inside chooseSecurityFiles, so its captured locals are filled when run()
    // returns.
    r.file = std::move(handler);
    ChartSelectDlg dialog(nullptr, chartselect::kHelpScan);
    dialogObject = &dialog;
    const VString folder(chartDir.c_str()), filter(s(chartselect::kIdsScanFilter).c_str()), title("Scan");
    // A test may call run() several times. The former result is freed here, so a test that still
    // needs it must take it out of `chosen` first.
    if (chosen) {
      chosen->freeContents();
      delete chosen;
    }
    chosen = dialog.chooseSecurityFiles(&folder, nullptr, &filter, &title, chartselect::kScanTemplate, &settings,
                                        nullptr);
    // The dialog is a local and ends with this function, so the pointer to it must not stay
    // behind.
    dialogObject = nullptr;
    return chosen != nullptr;
  }
  std::string saved_;
  std::string dataDir, chartDir, templateDir;
  std::unique_ptr<SecurityList> list;
  SecurityGroup group;
  VOrdCollect filters;
  studies::ScanSettings settings;
  // Owned by the fixture along with its contents; freed by the next run() or by TearDown.
  VOrdCollect* chosen = nullptr;
  ChartSelectDlg* dialogObject = nullptr;
  studies::ScanFilterEditor oldEditor = nullptr;
  studies::ScanFilterMaker oldMaker = nullptr;
  studies::ScanFilterDescriber oldDescriber = nullptr;
};

}  // namespace

TEST(ScanLoadMask, NeitherTemplateNorFundamentalsNeedsOnlyTheDefaultAndFiltersAddTheirBits) {
  // The keys are in mixed case on purpose of the check: `eps` and `Dividend` must give the same
  // bits as the upper-case keys in the test of what OK stores.
  studies::ScanFilterFields eps{"eps", 4, 1.0f}, dividend{"Dividend", 4, 0.5f}, other{"PE", 2, 9.0f};
  EXPECT_EQ(chartselect::scanLoadMask(false, false, {}), 0x10000);
  EXPECT_EQ(chartselect::scanLoadMask(false, true, {}), 0x10000) << "checked without filters";
  EXPECT_EQ(chartselect::scanLoadMask(true, false, {}), 0x10010001);
  EXPECT_EQ(chartselect::scanLoadMask(true, true, {eps}), 0x10010001) << "the template's load covers the filters";
  // A filter of any field adds 0x10000011 to the default 0x10000. An EPS filter adds 0x100 more
  // and a dividend filter 0x1000, which makes 0x10011111 for the two together.
  EXPECT_EQ(chartselect::scanLoadMask(false, true, {other}), 0x10010011);
  EXPECT_EQ(chartselect::scanLoadMask(false, true, {eps}), 0x10010111);
  EXPECT_EQ(chartselect::scanLoadMask(false, true, {eps, dividend}), 0x10011111);
}

TEST(ScanFilterLine, FieldComparisonAndValueAreTabbedAndAFieldWithoutDescriptionShowsItsKey) {
  // This test has no fixture, so it sets the describer itself and puts the old one back at the
  // end.
  const auto old = studies::setScanFilterDescriber(&describeTestField);
  // The comparison codes seen in this file are 1 for equal to, 3 for less than and 4 for greater
  // than. The value is written with six decimals.
  EXPECT_EQ(chartselect::filterLine({"EPS", 4, 1.5f}), "Earnings per share\tgreater than\t1.500000");
  EXPECT_EQ(chartselect::filterLine({"PE_RATIO", 1, 12.0f}), "PE_RATIO\tequal to\t12.000000");
  studies::setScanFilterDescriber(old);
}

// Each case sets the pages as a user would and expects what OK stores.
TEST_F(ScanSetUp, OkStoresWhatThePagesShow) {
  writeChart(templateDir + "/SYSTEM.TPL", "With a system", 1, 1, 0);
  // OK refuses an empty selection when securities are scanned, so one member is needed for the
  // cases to get through.
  group.add(idOf("AAA"));
  struct Case {
    const char* name;
    std::function<void(DialogSession&)> act;
    std::function<void()> expect;
  };
  Date yesterday;
  yesterday.addDays(-1);
  const Case cases[] = {
      {"a threshold of 12.5 is stored as a fraction", [](DialogSession& d) {
         // The percent tab stays grey until 134 is checked, so this has to come before the click
         // on the tab.
         EXPECT_TRUE(d.check(134));
         clickTab(d, chartselect::kPercentPage);
         EXPECT_TRUE(d.setText(121, "12.5"));
         EXPECT_TRUE(d.setText(119, "3"));
       },
       [&] {
         // What is typed as percent is divided by 100: 12.5 becomes 0.125 and 3 becomes 0.03.
         EXPECT_FLOAT_EQ(settings.closeChange, 0.125f);
         EXPECT_FLOAT_EQ(settings.volumeChange, 0.03f);
         EXPECT_EQ(settings.scanPriceVolumeChanges, 1);
       }},
      {"a count of -1 is stored as 32767", [](DialogSession& d) { EXPECT_TRUE(d.setText(125, "-1")); },
       [&] { EXPECT_EQ(settings.lookbackBars, 32767); }},
      {"152 is stored inverted", [](DialogSession& d) {
         EXPECT_TRUE(d.check(134));
         clickTab(d, chartselect::kPercentPage);
         // A checked box stores 0 in anyChangeSuffices, and the field is 1 when it is unchecked,
         // so the expectation below reads the opposite of the action.
         EXPECT_TRUE(d.check(152));
       },
       [&] { EXPECT_EQ(settings.anyChangeSuffices, 0); }},
      {"yesterday passes as the start date", [&](DialogSession& d) {
         clickTab(d, chartselect::kSecuritiesPage);
         EXPECT_TRUE(d.setText(146, dateText(yesterday)));
       },
       [&] {
         EXPECT_EQ(dateText(settings.startDate), dateText(yesterday));
         // The refusal is for a start date that is not before today, so the stored value has to be
         // strictly smaller.
         EXPECT_LT(settings.startDate.value, Date().value);
       }},
      {"no signals that need data load 0x10000", [](DialogSession&) {},
       [&] { EXPECT_EQ(settings.loadPeriod, 0x10000); }},
      {"the template's trading systems load 0x10010001", [](DialogSession& d) {
         EXPECT_TRUE(d.check(122));
         clickTab(d, chartselect::kSecuritiesPage);
         // Entry 0 is the none entry, so the single template in the folder is entry 1.
         EXPECT_TRUE(d.select(114, 1));
       },
       [&] {
         EXPECT_EQ(settings.loadPeriod, 0x10010001);
         EXPECT_EQ(settings.useStartDate, 1) << "the template wanted flag";
         ASSERT_TRUE(settings.templateName);
         EXPECT_EQ(settings.templateName->str(), templateDir + "/SYSTEM.TPL");
         EXPECT_EQ(settings.templateIndex, 1);
       }},
      {"the none entry stores load option 4 and no template", [](DialogSession& d) {
         EXPECT_TRUE(d.check(122));
         clickTab(d, chartselect::kSecuritiesPage);
         // Box 122 is checked here too, but without a template there is nothing to load for it:
         // the mask stays at the default 0x10000.
         EXPECT_TRUE(d.select(114, 0));
       },
       [&] {
         EXPECT_FALSE(settings.templateName);
         EXPECT_EQ(settings.chartLoadOption, 4);
         EXPECT_EQ(settings.useStartDate, 0);
         EXPECT_EQ(settings.loadPeriod, 0x10000);
       }},
      {"fundamentals with EPS and DIVIDEND filters", [](DialogSession& d) {
         EXPECT_TRUE(d.check(1055));
         clickTab(d, chartselect::kFundamentalPage);
         // One queued answer is used up by each of the two clicks on 234, which gives two filters
         // in this order.
         g_edits = {{"EPS", 4, 1.0f}, {"DIVIDEND", 4, 0.1f}};
         EXPECT_TRUE(d.click(234));
         EXPECT_TRUE(d.click(234));
       },
       [&] {
         EXPECT_EQ(settings.loadPeriod, 0x10011111);
         ASSERT_EQ(filters.count(), 2u);
         EXPECT_EQ(dynamic_cast<TestFilter*>(filters.at(1))->key, "DIVIDEND");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record keeps one case from passing on what an earlier case stored. It also drops the
    // pointers and the folder, which is why they are set again below.
    settings = studies::ScanSettings{};
    settings.securityGroup = &group;
    settings.fundamentalFilters = &filters;
    settings.dataDirectory = VPathString(dataDir.c_str());
    settings.listFormat = FORMAT_OWN;
    settings.scanSecurityList = 1;
    settings.startDate = yesterday;
    // Six days ago in all. The case that types yesterday can thus tell a stored entry from the
    // date the record started with.
    settings.startDate.addDays(-5);
    filters.freeContents();
    Responder r;
    ASSERT_TRUE(run(r, [&](DialogSession& d) -> INT_PTR {
      c.act(d);
      EXPECT_TRUE(d.click(IDOK));
      d.pump();
      // The dialog's own answer is returned. If OK had been refused, run() would not give a
      // collection and the assertion around it would stop the test.
      return d.answer();
    }));
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(r.boxes.empty()) << r.boxes.front();
    c.expect();
  }
  // The stored threshold shows again times 100 in the format of 5173.
  settings.closeChange = 0.125f;
  Responder r;
  std::string shown;
  run(r, [&](DialogSession& d) -> INT_PTR {
    shown = d.text(121);
    return IDCANCEL;
  });
  // The first check ties the text to the format string, the second to the actual digits: 0.125 *
  // 100 shows as 12.5 without trailing zeros.
  EXPECT_EQ(shown, app::fmt::formatArgs(s(chartselect::kIdsThresholdFormat), 0, 12.5).text);
  EXPECT_EQ(shown, "12.5");
}

TEST_F(ScanSetUp, OkRefusesTodayAnUnreadableDateNothingChosenAndEndOfDayProcessingAndTheDialogStays) {
  const Date today;
  Date earlier;
  earlier.addDays(-3);
  struct Case {
    const char* name;
    std::string date;
    bool member;
    // An empty message stands for the unreadable date, whose box has a variable ending and is
    // checked by its beginning further down.
    std::string message;
    bool endOfDay = false;
  };
  const Case cases[] = {
      {"today", dateText(today), true, s(chartselect::kIdsStartNotBeforeToday)},
      {"unreadable", "31/31/xx", true, ""},
      {"nothing chosen", dateText(earlier), false, s(chartselect::kIdsNothingChosen)},
      {"the server's end-of-day processing", dateText(earlier), true, s(chartselect::kIdsEndOfDay), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A plain copy is captured, so the check set on the next line does not hold a reference to the
    // table entry.
    const bool endOfDay = c.endOfDay;
    studies::setEndOfDayCheck([endOfDay] { return endOfDay; });
    group.clearMembers();
    // Every case but the one about an empty selection has a member, so a refusal can be traced to
    // the one thing that is wrong in its case.
    if (c.member) group.add(idOf("BBB"));
    Responder r;
    bool stayed = false;
    EXPECT_FALSE(run(r, [&](DialogSession& d) -> INT_PTR {
      clickTab(d, chartselect::kSecuritiesPage);
      EXPECT_TRUE(d.setText(146, c.date));
      EXPECT_TRUE(d.click(IDOK));
      d.pump();
      // Read before the handler returns IDCANCEL, since that return closes the dialog in any
      // event.
      stayed = !d.ended();
      return IDCANCEL;
    }));
    EXPECT_TRUE(stayed);
    // Exactly one box: the first refusal ends the attempt, and no second message follows.
    ASSERT_EQ(r.boxes.size(), 1u);
    if (c.message.empty()) {
      // rfind with position 0 looks at the start alone, so a result of 0 means that the box begins
      // with this string.
      EXPECT_EQ(r.boxes[0].rfind(s(chartselect::kIdsBadStartDate), 0), 0u) << r.boxes[0];
      EXPECT_GT(r.boxes[0].size(), s(chartselect::kIdsBadStartDate).size()) << "the date error text follows";
    } else {
      EXPECT_EQ(r.boxes[0], c.message);
    }
  }
}

TEST_F(ScanSetUp, WithBothSourcesOffOkIsDisabledAndThePercentCheckGreysItsTabAndControls) {
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    // SetUp turned the securities source on, so 136 starts out checked and OK is available.
    EXPECT_TRUE(d.enabled(IDOK));
    EXPECT_TRUE(d.check(136, BST_UNCHECKED));
    EXPECT_FALSE(d.enabled(IDOK));
    // Grey tabs ignore the mouse: the Securities and Charts pages stay away.
    clickTab(d, chartselect::kSecuritiesPage);
    clickTab(d, chartselect::kChartsPage);
    // 136 still visible shows that the clicks on the grey tabs left the first page up.
    EXPECT_TRUE(d.visible(136));
    EXPECT_FALSE(d.visible(101));
    EXPECT_FALSE(d.visible(1732));
    // Either source is enough: with 135 checked OK comes back although 136 is still off.
    EXPECT_TRUE(d.check(135));
    EXPECT_TRUE(d.enabled(IDOK));
    clickTab(d, chartselect::kChartsPage);
    EXPECT_TRUE(d.visible(1732));
    // The % Change tab is grey until 134 is checked, and so are its edits.
    clickTab(d, chartselect::kPercentPage);
    EXPECT_FALSE(d.visible(121));
    clickTab(d, chartselect::kSignalsPage);
    EXPECT_TRUE(d.check(134));
    clickTab(d, chartselect::kPercentPage);
    EXPECT_TRUE(d.visible(121));
    EXPECT_TRUE(d.enabled(121));
    clickTab(d, chartselect::kSignalsPage);
    EXPECT_TRUE(d.check(134, BST_UNCHECKED));
    // The percent page is hidden at this point. The enabled state is a property of the control and
    // can be read all the same.
    for (int id : {145, 119, 120, 121, 126, 152}) EXPECT_FALSE(d.enabled(id)) << id;
    return IDCANCEL;
  });
}

TEST_F(ScanSetUp, EachPageShowsOnlyItsOwnControlsInItsPicture) {
  // These three options free the tabs that would otherwise be grey and ignore clickTab.
  settings.scanChartFiles = 1;
  settings.scanPriceVolumeChanges = 1;
  settings.scanFundamentals = 1;
  Responder r;
  int empty = 0;
  run(r, [&](DialogSession& d) -> INT_PTR {
    const char* names[6] = {"signals", "securities", "charts", "change", "fundamental", "results"};
    // The first page comes last, because the dialog opens on it: in this order it too is reached
    // by a switch that has to hide another page's controls.
    for (int page : {1, 2, 3, 4, 5, 0}) {
      SCOPED_TRACE(names[page]);
      clickTab(d, page);
      for (int other = 0; other < 6; ++other)
        for (int id : kPages[other]) {
          // The table may list an id the dialog did not create in this mode. Such ids are skipped
          // here and below.
          if (!d.item(id)) continue;
          if (onPage(page, id)) continue;
          EXPECT_FALSE(d.visible(id)) << id << " of page " << other;
        }
      for (int id : kPages[page])
        if (d.item(id)) {
          EXPECT_TRUE(d.visible(id)) << id;
        }
      const std::string path = zevtest::artifactDir() + "/scan_setup_" + names[page] + ".png";
      EXPECT_TRUE(d.savePng(path));
      const zevtest::Picture pic = zevtest::loadPng(path);
      EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
      // Text of this page where its controls lie, none where another page's
      // controls would be and nothing shown covers.
      std::vector<RECT> shown;
      // The frame surrounds the other controls. Counted as shown, it would cover the places that
      // are to be checked for leftovers.
      for (int id : kPages[page])
        if (d.item(id) && d.visible(id) && id != chartselect::kPageFrame) shown.push_back(rectOf(d, id));
      int written = 0;
      for (const RECT& rc : shown) written += zevtest::holds(pic, rc, RGB(0, 0, 0), 4) ? 1 : 0;
      // Controls such as lists or edits may be empty, so black text is asked of at least three
      // places and not of each control.
      EXPECT_GE(written, 3);
      for (int other = 0; other < 6; ++other) {
        if (other == page) continue;
        for (int id : kPages[other]) {
          if (!d.item(id) || onPage(page, id)) continue;
          const RECT rc = rectOf(d, id);
          // Rectangles less than 4 pixels wide or high give no useful area to look at.
          if (rc.right - rc.left < 4 || rc.bottom - rc.top < 4) continue;
          bool covered = false;
          for (const RECT& sh : shown) covered = covered || overlaps(rc, sh);
          // Where something of the current page lies over the place, black pixels there prove
          // nothing about the other page.
          if (covered) continue;
          EXPECT_FALSE(zevtest::holds(pic, rc, RGB(0, 0, 0), 1)) << "control " << id << " of page " << other;
          ++empty;
        }
      }
    }
    return IDCANCEL;
  });
  // Guards the loop above: if nearly every place were skipped as shared, missing, tiny or covered,
  // the test would pass without having looked.
  EXPECT_GT(empty, 20) << "places of other pages' controls checked empty";
}

TEST_F(ScanSetUp, CancelAfterChangesLeavesEveryFieldButTheSelectionAndTheListsGroupFilterAsBefore) {
  writeChart(templateDir + "/SYSTEM.TPL", "With a system", 1, 1, 0);
  group.add(idOf("AAA"));
  settings.closeChange = 0.05f;
  settings.lookbackBars = 7;
  settings.scanChartFiles = 1;
  // The bare pointer is kept to compare identity later: after Cancel the collection must hold this
  // very object, not an equal copy.
  auto* filter = new TestFilter({"EPS", 4, 1.0f});
  filters.add(filter);
  // The program's list has a group filter; the dialog works without it.
  SecurityGroup g;
  g.add(idOf("BBB"));
  g.name = "Bees";
  // The argument is a path with a file part, here x. The group file is looked up afterwards in
  // dataDir itself.
  g.setDirectory((dataDir + "/x").c_str());
  g.setFileName("BEES.SGP");
  ASSERT_TRUE(g.save(list.get()));
  // Set after the group is saved, since the list loads the filter from the file.
  list->setGroupFilter("BEES.SGP", dataDir.c_str());
  ASSERT_NE(list->groupFilter(), nullptr);
  const int32_t shownBefore = list->count();
  // The copy has the same group and filter pointers as the original. It can witness for the plain
  // values only, so the filters are checked through the collection below.
  const studies::ScanSettings before = settings;
  int32_t shownDuring = -1;
  Responder r;
  EXPECT_FALSE(run(r, [&](DialogSession& d) -> INT_PTR {
    // Read from inside the handler, as the filter is back on the list by the time run() returns.
    shownDuring = appSecurityList->count();
    EXPECT_TRUE(d.setText(125, "12"));
    EXPECT_TRUE(d.check(122));
    EXPECT_TRUE(d.check(134));
    clickTab(d, chartselect::kPercentPage);
    EXPECT_TRUE(d.setText(121, "40"));
    clickTab(d, chartselect::kResultsPage);
    EXPECT_TRUE(d.check(104));
    clickTab(d, chartselect::kSignalsPage);
    EXPECT_TRUE(d.check(1055));
    clickTab(d, chartselect::kFundamentalPage);
    EXPECT_TRUE(d.click(236));
    clickTab(d, chartselect::kSecuritiesPage);
    EXPECT_TRUE(d.select(114, 1));
    return IDCANCEL;
  }));
  EXPECT_EQ(shownDuring, 3) << "the group filter is off while the dialog runs";
  EXPECT_FLOAT_EQ(settings.closeChange, before.closeChange);
  EXPECT_EQ(settings.lookbackBars, 7);
  EXPECT_EQ(settings.scanSystemSignals, 0);
  EXPECT_EQ(settings.scanPriceVolumeChanges, 0);
  EXPECT_EQ(settings.openHitCharts, 0);
  EXPECT_FALSE(settings.templateName);
  EXPECT_EQ(settings.loadPeriod, before.loadPeriod);
  ASSERT_EQ(filters.count(), 1u);
  EXPECT_EQ(filters.at(0), filter);
  ASSERT_NE(list->groupFilter(), nullptr);
  EXPECT_EQ(list->groupFilter()->fileName.str(), "BEES.SGP");
  // The number of rows must match as well as the file name, which shows that the filter is applied
  // again and not just named.
  EXPECT_EQ(list->count(), shownBefore);
}

TEST_F(ScanSetUp, TheBlinkShowsTheClosedFrameForOneTickEveryFiveToEighteenTicks) {
  // Both the clock and the seed are set before the dialog opens, so its timer starts on the
  // injected time and the gaps are the same in every run.
  platform::ManualClock clock(1000);
  platform::ScopedClock scoped(clock);
  chartselect::setBlinkSeed(7);
  std::vector<int> frames;
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    EXPECT_EQ(chartselect::blinkFrame(), 1);
    for (int tick = 0; tick < 120; ++tick) {
      // One step of 1000 is one tick. The pump lets the timer message arrive before the frame is
      // read, so frames[i] is the frame after tick i + 1.
      clock.advance(1000);
      d.pump();
      frames.push_back(chartselect::blinkFrame());
    }
    return IDCANCEL;
  });
  std::vector<int> closed;
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i] == 0) closed.push_back(int(i));
  // With the first blink at index 3 and gaps of at most 18, blinks come no later than 21, 39, 57,
  // 75, 93 and 111. 120 ticks therefore hold at least six.
  ASSERT_GE(closed.size(), 6u);
  EXPECT_EQ(closed[0], 3) << "the first blink after four ticks of the five";
  for (size_t k = 1; k < closed.size(); ++k) {
    // The index is in range, because a later closed frame exists at closed[k].
    EXPECT_EQ(frames[size_t(closed[k - 1]) + 1], 1) << "one tick closed";
    const int gap = closed[k] - closed[k - 1];
    EXPECT_GE(gap, 5);
    EXPECT_LE(gap, 18);
  }
}

TEST_F(ScanSetUp, TheFilterListShowsOneLinePerFilterAndEditOrDeleteWantsAHighlightedLine) {
  filters.add(new TestFilter({"EPS", 4, 1.5f}));
  filters.add(new TestFilter({"PE", 3, 20.0f}));
  group.add(idOf("CCC"));
  settings.scanFundamentals = 1;
  std::vector<std::string> lines, afterEdit;
  Responder r;
  ASSERT_TRUE(run(r, [&](DialogSession& d) -> INT_PTR {
    clickTab(d, chartselect::kFundamentalPage);
    lines = d.items(233);
    // No line is highlighted yet, so 1051 (edit) and then 235 (delete) each give a message and the
    // two lines remain.
    EXPECT_TRUE(d.click(1051));
    EXPECT_TRUE(d.click(235));
    EXPECT_EQ(d.items(233).size(), 2u);
    EXPECT_TRUE(d.select(233, 1));
    g_edits = {{"PE", 3, 15.0f}};
    EXPECT_TRUE(d.click(1051));
    afterEdit = d.items(233);
    // Deleting the first line leaves the edited PE filter as the one the collection must hold
    // after OK.
    EXPECT_TRUE(d.select(233, 0));
    EXPECT_TRUE(d.click(235));
    EXPECT_TRUE(d.click(IDOK));
    d.pump();
    return d.answer();
  }));
  EXPECT_EQ(lines, (std::vector<std::string>{"Earnings per share\tgreater than\t1.500000",
                                             "PE\tless than\t20.000000"}));
  EXPECT_EQ(r.boxes, (std::vector<std::string>{s(chartselect::kIdsNoFilterHighlighted),
                                               s(chartselect::kIdsNoFilterHighlighted)}));
  EXPECT_EQ(afterEdit.at(1), "PE\tless than\t15.000000");
  ASSERT_EQ(filters.count(), 1u);
  EXPECT_FLOAT_EQ(dynamic_cast<TestFilter*>(filters.at(0))->value, 15.0f);
}

TEST_F(ScanSetUp, UncheckAllWithoutAGroupFilterEmptiesTheGroupAlsoOfMembersNotShown) {
  group.add(idOf("AAA"));
  group.add(987654);  // a member the list does not show
  std::string count;
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    clickTab(d, chartselect::kSecuritiesPage);
    EXPECT_TRUE(d.visible(101));
    EXPECT_TRUE(d.click(103));
    // Read while the page is up: the count comes from the tree's 3 securities, not from the group,
    // which also had the unknown member.
    count = d.text(124);
    return IDCANCEL;
  });
  // The handler cancels, and the group is empty nevertheless: changes to the selection are made at
  // once and are not undone.
  EXPECT_EQ(group.count(), 0u);
  EXPECT_EQ(count, app::fmt::formatArgs(s(chartselect::kIdsCheckedCount), 0, 0, 3).text);
}

TEST_F(ScanSetUp, ASearchWithBlanksFindsTheSameSecurityAndCheckAllFillsTheGroup) {
  std::vector<int32_t> plain, padded;
  Responder r;
  ASSERT_TRUE(run(r, [&](DialogSession& d) -> INT_PTR {
    clickTab(d, chartselect::kSecuritiesPage);
    TreeList* tree = dialogObject->securityTree();
    // The ASSERT macros need a function without a result, so in a handler the check is an
    // expectation followed by a return.
    EXPECT_NE(tree, nullptr);
    if (!tree) return IDCANCEL;
    EXPECT_TRUE(d.check(40));
    EXPECT_TRUE(d.setText(42, "BBB"));
    plain = {tree->firstSelected(), tree->selectedCount()};
    EXPECT_TRUE(d.setText(42, ""));
    // Clearing the text alone is not relied on. With the highlight removed as well, the second
    // search cannot pass on the result of the first.
    tree->deselectItem(-1);
    EXPECT_TRUE(d.setText(42, "  BBB  "));
    padded = {tree->firstSelected(), tree->selectedCount()};
    EXPECT_TRUE(d.click(102));
    EXPECT_TRUE(d.click(IDOK));
    d.pump();
    return d.answer();
  }));
  EXPECT_EQ(plain.at(1), 1);
  EXPECT_GE(plain.at(0), 0);
  // Both the row and the number of highlighted rows have to agree.
  EXPECT_EQ(padded, plain);
  EXPECT_EQ(group.count(), 3u);
}

TEST_F(ScanSetUp, ANewDataFolderEmptiesTheSelectionAndTheProgramsListKeepsItsGroupFilter) {
  const std::string other = tmp.file("other");
  fs::create_directories(other);
  saveSecurity(other, "XXX", "Ex Corp");
  saveSecurity(other, "YYY", "Why Corp");
  {
    SecurityList index(other.c_str(), FORMAT_OWN);
    index.scanSecurityFiles(nullptr);
    // The other folder gets an index file beforehand, so it is a complete data folder when the
    // dialog switches to it.
    index.writeIndex(0);
  }
  group.add(idOf("AAA"));
  // The program's list has a group filter, the record another one.
  for (const char* name : {"BEES.SGP", "CEES.SGP"}) {
    SecurityGroup g;
    g.add(idOf(name[0] == 'B' ? "BBB" : "CCC"));
    g.name = name;
    g.setDirectory((dataDir + "/x").c_str());
    g.setFileName(name);
    ASSERT_TRUE(g.save(list.get()));
  }
  // Follows the loop above because idOf must still see both BBB and CCC.
  list->setGroupFilter("BEES.SGP", dataDir.c_str());
  settings.groupFileName = VPathString("CEES.SGP");
  std::string next = other;
  // The picker takes `next` by reference and returns whatever it holds at the time of the click,
  // so the handler steers the folder by assigning to it.
  const auto old = chartselect::setFolderPicker([&](VWindow*, VPathString& folder, uint32_t, const char*) {
    folder = VPathString(next.c_str());
    return true;
  });
  std::string folderShown, count;
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    clickTab(d, chartselect::kSecuritiesPage);
    EXPECT_TRUE(d.click(116));
    folderShown = d.text(230);
    // Taken after the first switch, when the tree shows the two securities of the other folder:
    // none of 2 is checked.
    count = d.text(124);
    // Back to the program's list, then away again.
    next = dataDir;
    // On the way back the record's own group filter, CEES, could end up on the program's list. The
    // check for BEES after the run would show it.
    EXPECT_TRUE(d.click(116));
    next = other;
    EXPECT_TRUE(d.click(116));
    return IDCANCEL;
  });
  // Put back before the locals that the lambda refers to go out of scope.
  chartselect::setFolderPicker(old);
  ASSERT_NE(list->groupFilter(), nullptr);
  EXPECT_EQ(list->groupFilter()->fileName.str(), "BEES.SGP") << "the program's list keeps its own group filter";
  EXPECT_EQ(group.count(), 0u);
  EXPECT_EQ(settings.dataDirectory.str(), other) << "the folder changes at once, also when cancelled";
  EXPECT_EQ(folderShown, other);
  EXPECT_EQ(count, app::fmt::formatArgs(s(chartselect::kIdsCheckedCount), 0, 0, 2).text);
}

TEST_F(ScanSetUp, TheTemplateListShowsOneSecurityAndUnreadableTemplatesAndTheUnreadableGives873AtOk) {
  writeChart(templateDir + "/A_ONE.TPL", "Single", 1, 0, 1);
  // Two securities, so this template is left out of the list. The entries are then none, A_ONE and
  // C_BAD, which makes the unreadable one number 2.
  writeChart(templateDir + "/B_TWO.TPL", "Pair", 2);
  std::ofstream(templateDir + "/C_BAD.TPL") << "not a template";
  group.add(idOf("AAA"));
  settings.templateName = VPathString((templateDir + "/A_ONE.TPL").c_str());
  std::vector<std::string> entries;
  int chosenAtStart = -1;
  Responder r;
  ASSERT_TRUE(run(r, [&](DialogSession& d) -> INT_PTR {
    entries = d.items(114);
    chosenAtStart = d.selection(114);
    clickTab(d, chartselect::kSecuritiesPage);
    EXPECT_TRUE(d.select(114, 2));
    // The box does not keep the dialog open: run() still returns a collection, and the record
    // keeps the template it had.
    EXPECT_TRUE(d.click(IDOK));
    d.pump();
    return d.answer();
  }));
  const std::string sep = s(chartselect::kIdsFieldSeparator);
  EXPECT_EQ(entries, (std::vector<std::string>{s(chartselect::kIdsNoneEntry),
                                               "(" + s(chartselect::kIdsMarkAlerts) + ") Single" + sep + sep +
                                                   "->::A_ONE.TPL",
                                               s(chartselect::kIdsNotAChart)}));
  // The template named in the record is found again by its path and preselected at entry 1.
  EXPECT_EQ(chosenAtStart, 1);
  EXPECT_EQ(r.boxes, (std::vector<std::string>{s(chartselect::kIdsTemplateMissing)}));
  ASSERT_TRUE(settings.templateName) << "the record keeps its template";
  EXPECT_EQ(settings.templateName->str(), templateDir + "/A_ONE.TPL");
}

TEST_F(ScanSetUp, AForeignListHidesSortAndGroupAndDisablesTheResultGroup) {
  // An own-format folder read as another format gives a list of that kind.
  const std::string foreign = tmp.file("foreign");
  fs::create_directories(foreign);
  settings.dataDirectory = VPathString(foreign.c_str());
  // The folder is left empty; the format alone decides which controls are offered.
  settings.listFormat = 2;
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    clickTab(d, chartselect::kSecuritiesPage);
    for (int id : {43, 44, 231, 232}) EXPECT_FALSE(d.visible(id)) << id;
    EXPECT_TRUE(d.visible(101));
    clickTab(d, chartselect::kResultsPage);
    EXPECT_FALSE(d.enabled(221));
    return IDCANCEL;
  });
}

TEST_F(ScanSetUp, ChosenChartFilesComeBackAsPathsAndAreChosenAgainNextTime) {
  settings.scanChartFiles = 1;
  // With charts as the one source, the empty security group is no reason for OK to refuse.
  settings.scanSecurityList = 0;
  Responder r;
  ASSERT_TRUE(run(r, [&](DialogSession& d) -> INT_PTR {
    clickTab(d, chartselect::kChartsPage);
    EXPECT_EQ(d.items(1732), (std::vector<std::string>{"First chart", "Second chart"}));
    EXPECT_TRUE(d.click(216));
    EXPECT_TRUE(d.click(IDOK));
    d.pump();
    return d.answer();
  }));
  ASSERT_EQ(chosen->count(), 2u);
  // The list shows descriptions, while the result has full paths in the same order as the lines.
  EXPECT_EQ(dynamic_cast<VString*>(chosen->at(1))->str(), chartDir + "/TWO.CHT");
  VOrdCollect* previous = chosen;
  // Ownership moves to the test. If `chosen` kept the pointer, the next run() would free the
  // collection while settings.chartFiles still refers to it.
  chosen = nullptr;
  settings.chartFiles = previous;
  std::vector<int> selected;
  Responder again;
  run(again, [&](DialogSession& d) -> INT_PTR {
    selected = d.selections(1732);
    return IDCANCEL;
  });
  EXPECT_EQ(selected, (std::vector<int>{0, 1}));
  previous->freeContents();
  delete previous;
  // Cleared after the collection is deleted, so the record keeps no pointer to freed memory.
  settings.chartFiles = nullptr;
}

TEST_F(ScanSetUp, HelpOnEachPageOpensThatPagesTopicByButtonAndByF1) {
  // The help requests are read from this recorder, so without it nothing below can be checked.
  ASSERT_NE(notifier, nullptr);
  settings.scanChartFiles = 1;
  settings.scanPriceVolumeChanges = 1;
  settings.scanFundamentals = 1;
  struct Case {
    int page;
    uint32_t topic;
  };
  // The first page stands last, so that it is reached by a switch like the others.
  const Case cases[] = {{chartselect::kSecuritiesPage, 77829}, {chartselect::kChartsPage, 77830},
                        {chartselect::kPercentPage, 77834},    {chartselect::kFundamentalPage, 77835},
                        {chartselect::kResultsPage, 77833},    {chartselect::kSignalsPage, 77831}};
  std::vector<uint32_t> expected, byButton, byF1;
  for (const Case& c : cases) expected.push_back(c.topic);
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.page);
      clickTab(d, c.page);
      const size_t before = notifier->helpRequests().size();
      EXPECT_TRUE(d.click(pshHelp));
      // Comparing with the number before the click shows that one action makes exactly one
      // request, and that back() is the new one.
      EXPECT_EQ(notifier->helpRequests().size(), before + 1);
      byButton.push_back(notifier->helpRequests().back().context);
      HELPINFO info{};
      info.cbSize = sizeof info;
      // F1 reaches a dialog as WM_HELP, so the message is sent directly in place of a key press.
      SendMessage(d.hwnd(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      d.pump();
      EXPECT_EQ(notifier->helpRequests().size(), before + 2);
      byF1.push_back(notifier->helpRequests().back().context);
      // Help leaves the page as it was.
      EXPECT_TRUE(d.visible(kPages[c.page].front())) << kPages[c.page].front();
    }
    return IDCANCEL;
  });
  EXPECT_EQ(byButton, expected);
  EXPECT_EQ(byF1, expected);
}

TEST_F(ScanSetUp, AClickOnARowsCheckPictureTogglesItAndAClickOnItsTextDoesNot) {
  group.add(idOf("AAA"));
  // A row number, not an id: the tree and its pictures are addressed by row.
  const int32_t aaa = [&] {
    for (int32_t i = 0; i < list->count(); ++i)
      if (std::string("AAA") == list->getSecSymbol(i)) return i;
    return -1;
  }();
  // Rows 0, 1 and 2 add up to 3, so the last row is what remains. In name order Alpha, Beta and
  // Gamma this gives 0, 1 and 2.
  const int32_t bbb = aaa == 0 ? 1 : 0, ccc = 3 - aaa - bbb;
  ASSERT_GE(aaa, 0);
  std::vector<std::string> counts;
  zevtest::Picture pic;
  int black[3] = {};
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    TreeList* tree = showTree(d);
    if (!tree) return IDCANCEL;
    // Paints the tree now, so the picture positions are asked of a finished tree.
    UpdateWindow(tree->hwnd());
    counts.push_back(d.text(124));
    // On the picture: checked; on the text beside it: only highlighted.
    const RECT box = pictureOf(tree->hwnd(), bbb);
    EXPECT_GT(box.right, box.left) << "the row shows a check picture";
    clickTree(tree->hwnd(), POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    counts.push_back(d.text(124));
    const RECT text = pictureOf(tree->hwnd(), ccc);
    // 40 pixels to the right of the picture lies the row's text.
    clickTree(tree->hwnd(), POINT{text.right + 40, (text.top + text.bottom) / 2});
    counts.push_back(d.text(124));
    EXPECT_EQ(tree->isSelected(ccc), 1) << "the click on the text highlights the row";
    // A second click on the picture takes the check away again, and back.
    clickTree(tree->hwnd(), POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    counts.push_back(d.text(124));
    // The check is put back, so the picture below has two checked rows and one unchecked to
    // compare.
    clickTree(tree->hwnd(), POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    // Removes the highlight, whose colours would otherwise be part of the saved picture.
    tree->deselectItem(-1);
    const std::string path = zevtest::artifactDir() + "/scan_setup_check_pictures.png";
    EXPECT_TRUE(d.savePng(path));
    pic = zevtest::loadPng(path);
    for (int32_t row : {aaa, bbb, ccc}) black[row] = blackOfPicture(pic, d, tree->hwnd(), row);
    return IDCANCEL;
  });
  auto count = [](int checked) { return app::fmt::formatArgs(s(chartselect::kIdsCheckedCount), 0, checked, 3).text; };
  // The counts after opening, after the click on the picture, after the click on the text and
  // after the second click on the picture. The last click is not in the list; the group check
  // below covers it.
  EXPECT_EQ(counts, (std::vector<std::string>{count(1), count(2), count(2), count(1)}));
  EXPECT_EQ(group.contains(idOf("BBB")), 1);
  EXPECT_EQ(group.contains(idOf("CCC")), 0);
  ASSERT_TRUE(zevtest::notBlank(pic)) << pic.error;
  // The check mark's black in the pictures of the checked rows, not in the
  // unchecked one's.
  EXPECT_GT(black[aaa], black[ccc] + 5);
  EXPECT_GT(black[bbb], black[ccc] + 5);
}

TEST_F(ScanSetUp, ASortChangeShowsTheSortingBoardOverTheTreeAndTheChecksFollowTheirSecurities) {
  // A name that sorts first and a symbol that sorts last.
  saveSecurity(dataDir, "ZZZ", "Aardvark Inc");
  list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
  list->scanSecurityFiles(nullptr);
  // The assignment above deleted the list made in SetUp, so the global pointer has to follow
  // before anything uses it.
  appSecurityList = list.get();
  group.add(idOf("AAA"));
  // Looks the row up anew at each call, since the sort changes it.
  auto rowOf = [&](const char* symbol) {
    for (int32_t i = 0; i < list->count(); ++i)
      if (std::string(symbol) == list->getSecSymbol(i)) return i;
    return -1;
  };
  const std::string sorting = s(chartselect::kIdsSorting);
  struct Seen {
    int boards = 0;
    RECT board{}, tree{};
    zevtest::Picture picture;
  };
  std::vector<Seen> seen;
  std::vector<int32_t> aaaRow, zzzRow;
  std::vector<int> blackAtAaa, blackElsewhere;
  std::vector<std::string> entries;
  int boardsAfter = -1;
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    TreeList* tree = showTree(d);
    if (!tree) return IDCANCEL;
    entries = d.items(43);
    EXPECT_EQ(d.selection(43), 0) << "the list's own order, by name";
    // Set up after the tree was filled for the first time, so `seen` records just the refills
    // caused by a sort change. It is removed when the handler returns.
    TextWatch watch(d.item(124), [&] {
      Seen now;
      const std::vector<BillBoard*> boards = boardsSaying(sorting);
      now.boards = int(boards.size());
      if (!boards.empty()) {
        GetWindowRect(boards[0]->hwnd(), &now.board);
        // Taken inside the callback, because the board is gone once the refill ends.
        now.picture = zevtest::saveWindowPicture(boards[0]->hwnd(), "scan_setup_sorting_board");
      }
      GetWindowRect(tree->hwnd(), &now.tree);
      seen.push_back(now);
    });
    auto look = [&](const char* name) {
      UpdateWindow(tree->hwnd());
      aaaRow.push_back(rowOf("AAA"));
      zzzRow.push_back(rowOf("ZZZ"));
      const std::string path = zevtest::artifactDir() + "/scan_setup_sorted_by_" + name + ".png";
      EXPECT_TRUE(d.savePng(path));
      const zevtest::Picture pic = zevtest::loadPng(path);
      int others = 0;
      for (int32_t row = 0; row < list->count(); ++row) {
        const int black = blackOfPicture(pic, d, tree->hwnd(), row);
        if (row == rowOf("AAA")) blackAtAaa.push_back(black);
        else others = std::max(others, black);
      }
      blackElsewhere.push_back(others);
    };
    look("name");
    EXPECT_TRUE(d.select(43, 1));
    look("symbol");
    const size_t afterFirst = seen.size();
    // The order the list has already: no board, nothing filled again.
    EXPECT_TRUE(d.select(43, 1));
    EXPECT_EQ(seen.size(), afterFirst);
    EXPECT_TRUE(d.select(43, 0));
    look("name_again");
    boardsAfter = int(boardsSaying(sorting).size());
    return IDCANCEL;
  });
  EXPECT_EQ(entries, (std::vector<std::string>{s(5269), s(5270)}));
  ASSERT_EQ(seen.size(), 2u) << "the count is shown once per refill";
  for (const Seen& now : seen) {
    EXPECT_EQ(now.boards, 1) << "one board while the tree is filled again";
    const int boardX = (now.board.left + now.board.right) / 2, boardY = (now.board.top + now.board.bottom) / 2;
    const int treeX = (now.tree.left + now.tree.right) / 2, treeY = (now.tree.top + now.tree.bottom) / 2;
    // One pixel of tolerance covers the rounding of the integer halves.
    EXPECT_NEAR(boardX, treeX, 1) << "centred over the tree";
    EXPECT_NEAR(boardY, treeY, 1);
    ASSERT_TRUE(zevtest::notBlank(now.picture)) << now.picture.error;
    // Its text in the middle of the board.
    const RECT middle{now.picture.width / 4, 0, 3 * now.picture.width / 4, now.picture.height};
    EXPECT_TRUE(zevtest::holds(now.picture, middle, RGB(0, 0, 0), 10));
  }
  EXPECT_EQ(boardsAfter, 0) << "the board goes when the tree is filled";
  EXPECT_EQ(list->sortKey(), SORT_BY_NAME);
  // By name the order is Aardvark, Alpha, Beta, Gamma, so AAA is in row 1 and ZZZ in row 0. By
  // symbol AAA moves to row 0 and ZZZ to row 3.
  EXPECT_EQ(aaaRow, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(zzzRow, (std::vector<int32_t>{0, 3, 0}));
  ASSERT_EQ(blackAtAaa.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_GT(blackAtAaa[k], blackElsewhere[k] + 5) << "the check stays with AAA " << k;
  EXPECT_EQ(group.count(), 1u);
}

TEST_F(ScanSetUp, TheGroupsEditorsChangesFillTheGroupCombosAndTheTreeAgainKeepingTheChoices) {
  // The list of known groups is held outside the fixture. Clearing it makes the groups saved below
  // be read from the folder.
  clearGroupList();
  for (const char* name : {"BEES.SGP", "HITS.SGP"}) {
    SecurityGroup g;
    g.add(idOf("BBB"));
    g.name = name[0] == 'B' ? "Bees" : "Hits";
    g.setDirectory((dataDir + "/x").c_str());
    g.setFileName(name);
    ASSERT_TRUE(g.save(list.get()));
  }
  settings.groupFileName = VPathString("BEES.SGP");
  // The filter is named by its file alone, the group for the hits by its full path.
  settings.hitGroupPath = VPathString((dataDir + "/HITS.SGP").c_str());
  settings.saveHitsToGroup = 1;
  bool filterOffInEditor = false;
  // Stands in for the groups editor while the click on 229 is handled. It changes files on disk
  // and clears the group list, so the dialog must read everything again when it returns.
  const auto old = chartselect::setGroupsEditor([&](VWindow*, SecurityList* edited, VPathString& folder) {
    filterOffInEditor = edited == list.get() && !edited->groupFilter();
    EXPECT_EQ(folder.str(), dataDir);
    // The user adds CCC to Bees and makes a new group.
    SecurityGroup bees;
    bees.setDirectory((dataDir + "/x").c_str());
    ASSERT_TRUE(bees.load("BEES.SGP"));
    bees.add(idOf("CCC"));
    // Bees now has BBB and CCC on disk. The tree shows the second row only if the dialog loads the
    // filter again.
    ASSERT_TRUE(bees.save(edited));
    SecurityGroup fresh;
    fresh.add(idOf("AAA"));
    fresh.name = "Fresh";
    fresh.setDirectory((dataDir + "/x").c_str());
    fresh.setFileName("FRESH.SGP");
    ASSERT_TRUE(fresh.save(edited));
    clearGroupList();
  });
  std::vector<std::string> filterBefore, filterAfter, resultAfter;
  std::string filterChosen, resultChosen, listFilter;
  int32_t rowsBefore = -1, rowsAfter = -1;
  bool resultsShown = false, securitiesHidden = false;
  Responder r;
  run(r, [&](DialogSession& d) -> INT_PTR {
    rowsBefore = showTree(d) ? dialogObject->securityTree()->count() : -1;
    filterBefore = d.items(44);
    clickTab(d, chartselect::kResultsPage);
    EXPECT_TRUE(d.enabled(229));
    EXPECT_TRUE(d.click(229));
    filterAfter = d.items(44);
    resultAfter = d.items(223);
    // No selection is a negative number. max turns it into entry 0, so the comparison below fails
    // with a readable text and at() is not called with a huge index.
    filterChosen = d.items(44).at(size_t(std::max(0, d.selection(44))));
    resultChosen = d.items(223).at(size_t(std::max(0, d.selection(223))));
    rowsAfter = dialogObject->securityTree() ? dialogObject->securityTree()->count() : -1;
    listFilter = list->groupFilter() ? list->groupFilter()->fileName.str() : "";
    // Refilling the tree and the combos of a page that is not shown must not bring its controls to
    // the front.
    resultsShown = d.visible(200) && d.visible(229);
    securitiesHidden = !d.visible(101) && !d.visible(44);
    return IDCANCEL;
  });
  chartselect::setGroupsEditor(old);
  EXPECT_TRUE(filterOffInEditor) << "the editor works on the list without its group filter";
  // An ends-with test. The size is compared first, as the subtraction would wrap around for an
  // entry shorter than the file name.
  auto has = [](const std::vector<std::string>& entries, const char* file) {
    for (const std::string& e : entries)
      if (e.size() >= std::strlen(file) && e.compare(e.size() - std::strlen(file), std::string::npos, file) == 0)
        return true;
    return false;
  };
  EXPECT_FALSE(has(filterBefore, "->::FRESH.SGP"));
  EXPECT_TRUE(has(filterAfter, "->::FRESH.SGP"));
  EXPECT_TRUE(has(resultAfter, "->::FRESH.SGP"));
  EXPECT_EQ(filterAfter.at(0), s(chartselect::kIdsAllSecurities));
  EXPECT_EQ(resultAfter.at(0), s(chartselect::kIdsNoneEntry));
  EXPECT_TRUE(has({filterChosen}, "->::BEES.SGP")) << filterChosen;
  EXPECT_TRUE(has({resultChosen}, "->::HITS.SGP")) << resultChosen;
  EXPECT_EQ(listFilter, "BEES.SGP") << "the filter applies again";
  EXPECT_EQ(rowsBefore, 1) << "Bees had BBB";
  EXPECT_EQ(rowsAfter, 2) << "the tree shows Bees as the editor left it";
  EXPECT_TRUE(resultsShown);
  EXPECT_TRUE(securitiesHidden);
}
