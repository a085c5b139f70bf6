// Chart files in the real main frame: round trips of windows and their
// charts, the header's bytes and header reads, kinds and versions, a table
// of hostile files, templates, Save and Save As through the dialogs, and
// Open Chart for a security with its statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/plots/movavg.h"
#include "analysis/plots/pointfigure.h"
#include "app/mainframe_commands.h"
#include "app/open_chart.h"
#include "calendar/dataarray.h"
#include "chart/chart.h"
#include "chart/chart_choose.h"
#include "chart/chart_defaults.h"
#include "chart/chart_kit.h"
#include "chart/chartfile.h"
#include "chart/chartmdi.h"
#include "chart/datawindow.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "frame_env.h"
#include "platform/base/atomic_file.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vselect.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/dialog.h"
#include "realtime/workspace.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "shell/app_strings.h"
#include "studies/dialogs/chart_select_dlg.h"
#include "support/pictures.h"

namespace {

using charttest::Kind;
namespace fs = std::filesystem;

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

uint32_t u32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void putU32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

std::string cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Offsets in a chart file: the window's record starts after the magic, the
// format version and the object's tag, name and length.
constexpr size_t kRecordStart = 8 + 1 + 1 + 8 + 4;
constexpr size_t kRecordLength = kRecordStart - 4;
constexpr size_t kVersionAt = kRecordStart + 5 + 1;

// Where the 200 description bytes start, and the security count's tag.
size_t descriptionAt(const std::string& b) {
  size_t at = kRecordStart + 10;  // kind and version
  EXPECT_EQ(b[at], 'O');
  const size_t nameLength = uint8_t(b[at + 1]);
  const uint32_t record = u32At(b, at + 2 + nameLength);
  at += 2 + nameLength + 4 + record;
  EXPECT_EQ(b[at], 'B');
  EXPECT_EQ(u32At(b, at + 1), 200u);
  return at + 5;
}

class ChartFileTest : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    folder = tmp.file("data/charts");
    ASSERT_TRUE(charttest::writeAll(folder));
    ASSERT_NE(appSecurityLoader, nullptr);
    // References are relative to the data directory; the program directory
    // is elsewhere.
    savedData = appDataDirectory;
    appDataDirectory = folder.c_str();
    ASSERT_NE(app::chartWindows(), nullptr) << "start-up installs the chart windows";
  }
  void TearDown() override {
    appDataDirectory = savedData;
    for (ChartMdi* w : windows) w->free();
    windows.clear();
    pump();
    ChartMdi::resetPeriodTable();
    FrameTest::TearDown();
  }
  ChartMdi* open(std::vector<Kind> kinds, int32_t chartKind = 0) {
    auto* record = new DateRange;
    for (Kind k : kinds) record->securities.push_back(charttest::load(*appSecurityLoader, folder, k));
    record->chartKind = chartKind;
    Security* s = record->securities.front();
    record->start = s->recordDate(0);
    record->end = s->recordDate(s->recordCount - 1);
    auto* w = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
    pump();
    windows.push_back(w);
    return w;
  }
  void close(ChartMdi* w) {
    std::erase(windows, w);
    w->free();
    pump();
  }
  // A chart file opened through the shell's Open Chart path.
  ChartMdi* openFile(const std::string& path, int showState = 0) {
    ChartMdi* w = OpenChartFile(new VPathString(path.c_str()), showState, nullptr);
    pump();
    if (w) windows.push_back(w);
    return w;
  }
  // The chart window at one size and painted, so that two of them compare.
  void sizeAndPaint(ChartMdi* w) {
    ::MoveWindow(w->m_hWnd, 0, 0, 900, 640, TRUE);
    pump();
    ::RedrawWindow(w->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
  }
  std::string folder;
  VPathString savedData;
  std::vector<ChartMdi*> windows;
};

// ----- Round trip ------------------------------------------------------------------------------

TEST_F(ChartFileTest, ATwoPaneChartWithADataWindowComesBackAsItWasSaved) {
  ChartMdi* w = open({Kind::Daily}, 0);
  Chart* c = w->getChart();
  ASSERT_EQ(c->getGraphs().size(), 2u);
  c->createDataWindow(c);
  w->layoutChart();
  // The tool a window with a data window comes back with: the period
  // pointer, cross hairs kept.
  c->mode = 0x8 | 0x2;
  w->resetToolMode();
  const int32_t mode = c->mode;
  c->studyColor = 0x00123456;
  c->gridStyle = 2;
  w->setTitleText("Daily with volume");
  const std::string path = folder + "/ROUND.CHT";
  w->setModified(1);
  ASSERT_TRUE(w->writeChartFile(path.c_str()));
  EXPECT_EQ(w->isModified(), 0);
  EXPECT_EQ(w->fileKind, chart::kKindChart);

  // The reference is relative to the data directory.
  std::string bytes = readBytes(path);
  EXPECT_NE(bytes.find(std::string("0 ") + charttest::fileOf(Kind::Daily)), std::string::npos);
  EXPECT_EQ(bytes.find(folder), std::string::npos);
  // A colour stored with a top byte reads back without it.
  const uint32_t stored = 0x00123456;
  const size_t at = bytes.find(std::string("L") + std::string(reinterpret_cast<const char*>(&stored), 4));
  ASSERT_NE(at, std::string::npos);
  putU32(bytes, at + 1, 0xAB123456);
  writeBytes(path, bytes);

  const size_t before = appSecurityLoader->registeredCount();
  const std::string here = cwd();
  ChartMdi* r = openFile(path);
  ASSERT_NE(r, nullptr) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(cwd(), here);
  EXPECT_EQ(r->loadStatus, 0);
  EXPECT_STREQ(r->titleText(), "Daily with volume");
  Chart* back = r->getChart();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->getGraphs().size(), 2u);
  // Panes in file order with their indexes: price, then volume.
  EXPECT_NE(dynamic_cast<Price*>(back->getGraphs()[0]->getGraphWindow()->getPlots().front()), nullptr);
  EXPECT_NE(dynamic_cast<SecurityPlot*>(back->getGraphs()[1]->getGraphWindow()->getPlots().front()), nullptr);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(back->getGraphs()[i]->getIndex(), int32_t(i));
  // After the fixed children.
  const auto& kids = back->children();
  const size_t first = std::find(kids.begin(), kids.end(), back->getGraphs()[0]) - kids.begin();
  EXPECT_EQ(first, dynamic_cast<DataWindow*>(kids[2]) ? 3u : 2u);
  EXPECT_EQ(kids[first + 1], back->getGraphs()[1]);
  EXPECT_EQ(back->mode, mode);
  EXPECT_EQ(back->gridStyle, 2);
  EXPECT_EQ(back->studyColor, COLORREF(0x123456));
  EXPECT_NE(back->getDataWindow(), nullptr);
  EXPECT_EQ(back->movAvgDialogOpen, 0);
  EXPECT_EQ(back->pvDialogOpen, 0);
  EXPECT_EQ(back->childrenBuilt, 1);
  // The calendar of the security loaded, not of the file.
  Security* s = back->getSecurities().front();
  EXPECT_EQ(back->getCalendarStart().value, s->recordDate(0).value);
  EXPECT_EQ(back->getCursorDate().value, s->recordDate(s->recordCount - 1).value);
  // Loaded from the file's start date: a security of its own, given back
  // when the window closes.
  EXPECT_EQ(appSecurityLoader->registeredCount(), before + 1);
  EXPECT_EQ(r->isModified(), 0);
  close(r);
  EXPECT_EQ(appSecurityLoader->registeredCount(), before);
}

// ----- Header ----------------------------------------------------------------------------------

TEST_F(ChartFileTest, TheHeaderHasItsGoldenBytesAndReadsAloneWithoutLoadingASecurity) {
  ChartMdi* w = open({Kind::Daily, Kind::Weekly}, 0);
  w->setTitleText("Two securities");
  const std::string path = folder + "/HEAD.CHT";
  ASSERT_TRUE(w->writeChartFile(path.c_str()));
  const std::string b = readBytes(path);
  ASSERT_EQ(b.substr(0, 4), "ZVAR");
  EXPECT_EQ(b.substr(8, 10), std::string("O\x08" "ChartMdi", 10));
  EXPECT_EQ(b[kRecordStart], 'L');
  EXPECT_EQ(u32At(b, kRecordStart + 1), uint32_t(chart::kKindChart));
  EXPECT_EQ(b[kRecordStart + 5], 'L');
  EXPECT_EQ(u32At(b, kVersionAt), 13u);
  EXPECT_EQ(b.substr(kRecordStart + 10, 9), std::string("O\x07VString", 9));
  const size_t d = descriptionAt(b);
  EXPECT_EQ(std::string(b.data() + d), "Two securities");
  EXPECT_EQ(b[d + 199], '\0');
  EXPECT_EQ(b[d + 200], 'L');
  EXPECT_EQ(u32At(b, d + 201), 2u);

  const size_t loaded = appSecurityLoader->registeredCount();
  ChartMdi reader;
  int32_t count = -1;
  const char* text = reader.openChartFile(path.c_str(), count);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Two securities");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(reader.headerOnly, 0);
  EXPECT_EQ(reader.getChart(), nullptr);
  EXPECT_EQ(appSecurityLoader->registeredCount(), loaded);
}

TEST_F(ChartFileTest, AGroupFileIsListedButNotOpenedAndANewerVersionIsNamedSo) {
  ChartMdi* w = open({Kind::Daily}, 4);
  const std::string group = folder + "/LIST.GRP";
  ASSERT_TRUE(w->writeChartFile(group.c_str()));
  EXPECT_EQ(w->fileKind, chart::kKindGroup);
  {
    ChartMdi reader;
    int32_t count = 0;
    EXPECT_NE(reader.openChartFile(group.c_str(), count), nullptr);
    EXPECT_EQ(count, 1);
  }
  boxes.clear();
  EXPECT_EQ(openFile(group), nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.front().find(app::loadString(chart::kIdsNotAChart)), std::string::npos);

  const std::string newer = folder + "/NEWER.CHT";
  ASSERT_TRUE(w->writeChartFile(newer.c_str()));
  std::string b = readBytes(newer);
  putU32(b, kVersionAt, 14);
  writeBytes(newer, b);
  ChartMdi reader;
  int32_t count = 0;
  const char* text = reader.openChartFile(newer.c_str(), count);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), app::loadString(chart::kIdsNewerDescription));
  EXPECT_EQ(reader.loadStatus, 2);
  boxes.clear();
  const size_t loaded = appSecurityLoader->registeredCount();
  EXPECT_EQ(openFile(newer), nullptr);
  ASSERT_EQ(boxes.size(), 2u);  // the file's message, then the shell's
  EXPECT_NE(boxes.front().find(app::loadString(chart::kIdsTooNew)), std::string::npos);
  EXPECT_EQ(appSecurityLoader->registeredCount(), loaded);
}

TEST_F(ChartFileTest, TheKindIsTheThirdCharacterFromTheEnd) {
  struct Case {
    const char* path;
    int32_t kind;
  } cases[] = {{"a.CHT", chart::kKindChart}, {"a.cht", chart::kKindChart}, {"a.Tpl", chart::kKindTemplate},
               {"a.grp", chart::kKindGroup}, {"a.GRP", chart::kKindGroup}, {"a.xyz", chart::kKindOther},
               {"ab", chart::kKindOther},    {"", chart::kKindOther}};
  for (const Case& c : cases) EXPECT_EQ(chart::fileKindOfPath(c.path), c.kind) << c.path;
}

// ----- Hostile files ---------------------------------------------------------------------------

TEST_F(ChartFileTest, HostileFilesFailCleanlyAndGiveEverySecurityBack) {
  ChartMdi* w = open({Kind::Daily, Kind::Weekly}, 0);
  const std::string good = folder + "/GOOD.CHT";
  ASSERT_TRUE(w->writeChartFile(good.c_str()));
  const std::string b = readBytes(good);
  const size_t d = descriptionAt(b);
  const size_t countAt = d + 201;
  const size_t pane = b.find(std::string("O\x05Graph", 7));
  ASSERT_NE(pane, std::string::npos);
  ASSERT_EQ(b[pane - 5], 'L');

  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"cut after the header", b.substr(0, countAt + 4 + 15)});
  {
    std::string x = b;
    putU32(x, pane - 4, 0x80000000u);
    cases.push_back({"2^31 panes", x});
  }
  {
    std::string x = b;
    putU32(x, countAt, 100000);
    cases.push_back({"more securities than bytes left", x});
  }
  {
    std::string x = b;
    x[pane + 6] = 'x';  // "Grapx"
    cases.push_back({"an unknown class inside the tree", x});
  }
  {
    // The first reference cut to one character; the lengths around it
    // follow.
    std::string x = b;
    const size_t ref = x.find(std::string("O\x07VStream", 9));
    ASSERT_NE(ref, std::string::npos);
    const size_t lengthAt = ref + 9, itemAt = ref + 13;
    ASSERT_EQ(x[itemAt], 'S');
    const uint32_t n = u32At(x, itemAt + 1);
    ASSERT_GT(n, 1u);
    x.erase(itemAt + 5 + 1, n - 1);
    putU32(x, itemAt + 1, 1);
    putU32(x, lengthAt, u32At(x, lengthAt) - (n - 1));
    putU32(x, kRecordLength, u32At(x, kRecordLength) - (n - 1));
    cases.push_back({"a one-character reference", x});
  }
  const size_t loaded = appSecurityLoader->registeredCount();
  const int32_t charts = ChartMdi::chartCount();
  for (const Case& c : cases) {
    const std::string path = folder + "/BAD.CHT";
    writeBytes(path, c.bytes);
    boxes.clear();
    EXPECT_EQ(openFile(path), nullptr) << c.name;
    EXPECT_FALSE(boxes.empty()) << c.name;
    EXPECT_EQ(appSecurityLoader->registeredCount(), loaded) << c.name;
    EXPECT_EQ(ChartMdi::chartCount(), charts) << c.name;
    // The security the window shares with the test still has its clients
    // right: only the test's window.
    for (Security* s : w->getChart()->getSecurities())
      for (const SecurityClient& e : s->clientTable())
        if (e.object) {
          EXPECT_EQ(e.object, static_cast<VObject*>(w)) << c.name;
        }
  }
}

// ----- Templates -------------------------------------------------------------------------------

TEST_F(ChartFileTest, TemplatesTakeTheSuppliedSecurityOrFallBackToTheirOwn) {
  ChartMdi* one = open({Kind::Daily}, 0);
  one->setTitleText("Own description");
  const std::string tpl = folder + "/ONE.TPL", cht = folder + "/ONE.CHT";
  ASSERT_TRUE(one->writeChartFile(tpl.c_str()));
  ASSERT_TRUE(one->writeChartFile(cht.c_str()));
  ChartMdi* two = open({Kind::Daily, Kind::Weekly}, 0);
  const std::string pair = folder + "/TWO.TPL";
  ASSERT_TRUE(two->writeChartFile(pair.c_str()));

  const VString close("0 CLOSE.SEC");
  ChartMdi* applied = OpenChartForSecurity(tpl.c_str(), &close, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255);
  ASSERT_NE(applied, nullptr) << (boxes.empty() ? "" : boxes.back());
  windows.push_back(applied);
  EXPECT_EQ(ChartMdi::getLastOpenStatus(), 0);
  EXPECT_STREQ(applied->titleText(), charttest::fileOf(Kind::CloseOnly));
  EXPECT_EQ(applied->getChart()->getSecurities().front()->name, charttest::fileOf(Kind::CloseOnly));

  ChartMdi* keeps = OpenChartForSecurity(cht.c_str(), &close, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255);
  ASSERT_NE(keeps, nullptr);
  windows.push_back(keeps);
  EXPECT_STREQ(keeps->titleText(), "Own description");

  boxes.clear();
  ChartMdi* own = OpenChartForSecurity(pair.c_str(), &close, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255);
  ASSERT_NE(own, nullptr);
  windows.push_back(own);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), app::loadString(chart::kIdsTooFewSecurities));
  ASSERT_EQ(own->getChart()->getSecurities().size(), 2u);
  EXPECT_EQ(own->getChart()->getSecurities()[1]->name, charttest::fileOf(Kind::Weekly));
}

// ----- Open Chart for a security ---------------------------------------------------------------

TEST_F(ChartFileTest, OpenChartForASecurityTellsItsStatusAndLeavesTheCurrentDirectory) {
  ChartMdi* w = open({Kind::Daily}, 0);
  const std::string tpl = folder + "/FOR.TPL";
  ASSERT_TRUE(w->writeChartFile(tpl.c_str()));
  const std::string broken = folder + "/BROKEN.TPL";
  writeBytes(broken, readBytes(tpl).substr(0, 120));
  const VString daily("0 DAILY.SEC"), missing("99 NOSUCH.SEC"), empty("");
  const std::string here = cwd();
  const size_t loaded = appSecurityLoader->registeredCount();
  struct Case {
    const char* file;
    const VString* reference;
    int32_t status;
  } cases[] = {{tpl.c_str(), nullptr, 1},
               {tpl.c_str(), &empty, 1},
               {tpl.c_str(), &missing, 4},
               {broken.c_str(), &daily, 5},
               {"NOWHERE.TPL", &daily, 6}};
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_EQ(OpenChartForSecurity(c.file, c.reference, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255), nullptr);
    EXPECT_EQ(ChartMdi::getLastOpenStatus(), c.status) << c.file;
    EXPECT_EQ(boxes.size(), 1u) << c.file;
    EXPECT_EQ(cwd(), here) << c.file;
    EXPECT_EQ(appSecurityLoader->registeredCount(), loaded) << c.file;
  }
  // A file named without its folder is found in the data directory.
  struct Show {
    int32_t state;
    bool minimised, maximised;
  } shows[] = {{-1, true, false}, {1, false, true}, {0, false, false}};
  for (const Show& s : shows) {
    ChartMdi* opened = OpenChartForSecurity("FOR.TPL", &daily, 0, s.state, 0, 0, nullptr, nullptr, nullptr, 0, 255);
    ASSERT_NE(opened, nullptr);
    windows.push_back(opened);
    pump();
    EXPECT_EQ(ChartMdi::getLastOpenStatus(), 0);
    EXPECT_EQ(::IsIconic(opened->m_hWnd) != 0, s.minimised) << s.state;
    EXPECT_EQ(::IsZoomed(opened->m_hWnd) != 0, s.maximised) << s.state;
    EXPECT_EQ(cwd(), here);
    // Restored for the next one.
    if (s.maximised) ::ShowWindow(opened->m_hWnd, SW_RESTORE);
  }
}

// ----- Saving ----------------------------------------------------------------------------------

// Save As runs the chart selection dialog's save mode, which asks for the
// name, the kind and the description at once.
TEST_F(ChartFileTest, SaveAsTakesNameKindAndDescriptionFromTheSaveDialogAndMakesUpABareName) {
  ChartMdi* w = open({Kind::Daily}, 0);
  chart::setChartDirectory(folder);
  int inputs = 0, dialogs = 0;
  std::string typed, description = "Saved as a template", caption;
  int kind = chartselect::kTemplateRadio;
  platform::ScopedModalResponder answers([&](const platform::ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<platform::DialogSession*>(r.object);
    if (r.kind == platform::ModalKind::FileChooser) {
      ++dialogs;
      caption = d->caption();
      d->pump();
      d->check(kind);
      d->click(kind);
      d->pump();
      d->setText(chartselect::kDescriptionEdit, description.c_str());
      // Without a name the default-name button gives the kind's bare extension.
      if (typed.empty()) {
        d->click(chartselect::kDefaultNameButton);
      } else {
        d->setText(edt1, typed.c_str());
        d->click(IDOK);
      }
      d->pump();
      return d->answer();
    }
    if (r.kind == platform::ModalKind::Input) {
      // Save of a named window asks for its description alone.
      ++inputs;
      d->setText(VInput::kTextId, "Saved again");
      d->click(IDOK);
      return d->answer();
    }
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back(r.text);
      return (r.style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    }
    return IDOK;
  });
  ASSERT_EQ(w->saveChart(chart::kCmdSaveChartAs), 1) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(inputs, 0) << "the description comes with the dialog";
  EXPECT_EQ(caption, app::loadString(chart::kIdsSaveTitle));
  EXPECT_TRUE(fs::exists(folder + "/DLY0001.TPL"));
  EXPECT_EQ(w->fileKind, chart::kKindTemplate);
  EXPECT_STREQ(w->titleText(), "Saved as a template");
  EXPECT_EQ(w->fileName.str(), folder + "/DLY0001.TPL");
  // A typed name takes the chosen kind's extension; an empty description
  // saves nothing.
  kind = chartselect::kChartRadio;
  typed = "SET";
  description = "";
  boxes.clear();
  EXPECT_EQ(w->saveChart(chart::kCmdSaveChartAs), 0);
  EXPECT_FALSE(fs::exists(folder + "/SET.CHT"));
  EXPECT_EQ(boxes, (std::vector<std::string>{app::loadString(chartselect::kIdsNoDescription)}));
  description = "A set of charts";
  ASSERT_EQ(w->saveChart(chart::kCmdSaveChartAs), 1) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(w->fileKind, chart::kKindChart);
  EXPECT_EQ(w->fileName.str(), folder + "/SET.CHT");
  EXPECT_STREQ(w->titleText(), "A set of charts");
  // Saving over it asks first.
  boxes.clear();
  ASSERT_EQ(w->saveChart(chart::kCmdSaveChartAs), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes.front().find("A set of charts"), std::string::npos) << boxes.front();
  EXPECT_EQ(inputs, 0) << "Save As asks for the description in its dialog";

  // Save of a file that cannot be replaced: the old file stays byte for
  // byte and the window stays modified.
  const std::string before = readBytes(folder + "/SET.CHT");
  w->setModified(1);
  platform::ScopedAtomicFileHook full([](platform::AtomicStep, size_t, size_t&) { return ENOSPC; });
  boxes.clear();
  EXPECT_EQ(w->saveChart(chart::kCmdSaveChart), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), app::loadString(chart::kIdsCannotWrite));
  EXPECT_EQ(readBytes(folder + "/SET.CHT"), before);
  EXPECT_EQ(w->isModified(), 1);
}

// A chart holding a point-and-figure pane and studies on its price pane:
// every plot comes back in its pane with its settings, and the header says
// the chart holds studies.
TEST_F(ChartFileTest, PointAndFigureAndStudiesComeBackInTheirPanes) {
  ChartMdi* w = open({Kind::Daily}, 0);
  Chart* c = w->getChart();
  ASSERT_EQ(c->getGraphs().size(), 2u);
  Security* s = c->getSecurities().front();
  GraphWindow* pricePane = c->getGraphs()[0]->getGraphWindow();
  Plot* price = pricePane->getPlots().front();
  ASSERT_EQ(pricePane->addPlot(new MovAvg(price, 'C', 'S', 10, RGB(255, 0, 0), 0, 1, ~RGB(255, 0, 0), 0.0f, 0, 1), 1, 0), 1);
  ASSERT_EQ(pricePane->addPlot(new MovAvg(price, 'H', 'E', 4, RGB(0, 160, 0), 0, 1, ~RGB(0, 160, 0), 0.0f, 2, 1), 1, 0), 1);
  auto* pf = new PointFigure(s, RGB(0, 0, 255), 0, 1, RGB(255, 255, 255));
  pf->setReversal(2, 0);
  ASSERT_NE(c->addGraph(pf, 1, 0, -1, -1.0f), nullptr);
  pf->setBoxSize(0.5f);
  pf->setMonthMarks(0);
  pf->setStartDate(s->recordDate(3));
  w->layoutChart();
  ASSERT_EQ(c->getGraphs().size(), 3u);
  const std::string path = folder + "/STUDIES.CHT";
  ASSERT_TRUE(w->writeChartFile(path.c_str()));
  EXPECT_EQ(w->containsStudies, 1);
  EXPECT_EQ(w->containsSystemTest, 0);

  ChartMdi reader;
  int32_t count = 0;
  ASSERT_NE(reader.openChartFile(path.c_str(), count), nullptr);
  EXPECT_EQ(reader.containsStudies, 1);

  ChartMdi* r = openFile(path);
  ASSERT_NE(r, nullptr) << (boxes.empty() ? "" : boxes.back());
  Chart* back = r->getChart();
  ASSERT_EQ(back->getGraphs().size(), 3u);
  const auto& plots = back->getGraphs()[0]->getGraphWindow()->getPlots();
  ASSERT_EQ(plots.size(), 3u);
  EXPECT_NE(dynamic_cast<Price*>(plots[0]), nullptr);
  struct Average {
    char field;
    int32_t method, periods;
  } averages[] = {{'C', 'S', 10}, {'H', 'E', 4}};
  for (size_t i = 0; i < 2; ++i) {
    auto* m = dynamic_cast<MovAvg*>(plots[i + 1]);
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m->fieldLetter, averages[i].field) << i;
    EXPECT_EQ(m->method, averages[i].method) << i;
    EXPECT_EQ(m->periods, averages[i].periods) << i;
    // Computed again over the security loaded.
    ASSERT_NE(m->dataArray(), nullptr) << i;
    EXPECT_GT(m->dataArray()->count(), 0u) << i;
  }
  GraphWindow* pfPane = back->getGraphs()[2]->getGraphWindow();
  ASSERT_EQ(pfPane->getPlots().size(), 1u);
  auto* pfBack = dynamic_cast<PointFigure*>(pfPane->getPlots()[0]);
  ASSERT_NE(pfBack, nullptr);
  EXPECT_EQ(pfPane->getPointFigurePlot(), pfBack);
  EXPECT_EQ(pfBack->getSecurity(), back->getSecurities().front());
  EXPECT_FLOAT_EQ(pfBack->getBoxSize(), 0.5f);
  EXPECT_EQ(pfBack->reversalAmount(), 2);
  EXPECT_EQ(pfBack->monthMarksShown(), 0);
  EXPECT_EQ(pfBack->getViewStartDate().value, s->recordDate(3).value);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back->getGraphs()[i]->getIndex(), int32_t(i));
}

// What a point-and-figure pane shows: its plot's values and its pixels.
struct FigurePane {
  PointFigure* plot = nullptr;
  GraphWindow* pane = nullptr;
};

FigurePane figureOf(ChartMdi* w) {
  FigurePane f;
  if (!w || !w->getChart()) return f;
  for (GraphWindow* g : w->getChart()->getGraphWindows())
    if (auto* pf = dynamic_cast<PointFigure*>(g->getPointFigurePlot())) return {pf, g};
  return f;
}

int differingPixels(const zevtest::Picture& a, const zevtest::Picture& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

// A point-and-figure chart of its own box size and reversal, saved, comes
// back from the chart file and from the template with the same values and
// the same columns; batch printing's values change them and the plots' own
// box sizes come back.
TEST_F(ChartFileTest, APointAndFigureChartComesBackWithItsBoxSizeAndReversalAndDrawsTheSameColumns) {
  constexpr COLORREF kBoxes = RGB(0, 0, 255);
  ChartMdi* w = open({Kind::Daily}, 0);
  Chart* c = w->getChart();
  Security* s = c->getSecurities().front();
  auto* pf = new PointFigure(s, kBoxes, 0, 1, RGB(255, 255, 255));
  ASSERT_NE(c->addGraph(pf, 1, 0, -1, -1.0f), nullptr);
  pf->setReversal(2, 0);
  pf->setBoxSize(2.5f);
  pf->setMonthMarks(0);
  const Date start = s->recordDate(800);
  pf->setStartDate(start);
  sizeAndPaint(w);
  FigurePane made = figureOf(w);
  ASSERT_EQ(made.plot, pf);
  ASSERT_EQ(pf->tooSmall(), 0) << "boxes tall enough to draw";
  ASSERT_GT(pf->boxCount(), 20);
  const zevtest::Picture original = zevtest::saveWindowPicture(made.pane->hwnd(), "pointfigure-saved");
  ASSERT_FALSE(original.empty()) << original.error;
  ASSERT_GT(original.count(kBoxes), 200) << "the columns are drawn";
  const std::string cht = folder + "/FIGURE.CHT", tpl = folder + "/FIGURE.TPL";
  ASSERT_TRUE(w->writeChartFile(cht.c_str()));
  ASSERT_TRUE(w->writeChartFile(tpl.c_str()));

  const VString daily("0 DAILY.SEC");
  ChartMdi* fromFile = openFile(cht);
  ASSERT_NE(fromFile, nullptr) << (boxes.empty() ? "" : boxes.back());
  ChartMdi* fromTemplate = OpenChartForSecurity(tpl.c_str(), &daily, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255);
  ASSERT_NE(fromTemplate, nullptr) << (boxes.empty() ? "" : boxes.back());
  windows.push_back(fromTemplate);
  // A template starts its columns at the first date of the security it is
  // applied to; moved to the saved start it draws what was saved.
  struct Reopened {
    const char* how;
    ChartMdi* window;
    DateValue startsAt;
  } reopened[] = {{"file", fromFile, start.value}, {"template", fromTemplate, s->recordDate(0).value}};
  for (const Reopened& r : reopened) {
    sizeAndPaint(r.window);
    FigurePane back = figureOf(r.window);
    ASSERT_NE(back.plot, nullptr) << r.how;
    EXPECT_FLOAT_EQ(back.plot->getBoxSize(), 2.5f) << r.how;
    EXPECT_EQ(back.plot->reversalAmount(), 2) << r.how;
    EXPECT_EQ(back.plot->reversalMode(), 0) << r.how;
    EXPECT_EQ(back.plot->monthMarksShown(), 0) << r.how;
    EXPECT_EQ(back.plot->getViewStartDate().value, r.startsAt) << r.how;
    if (r.startsAt != start.value) {
      back.plot->setStartDate(start);
      sizeAndPaint(r.window);
    }
    ASSERT_EQ(back.plot->boxCount(), pf->boxCount()) << r.how;
    for (int32_t i = 0; i < pf->boxCount(); ++i) {
      EXPECT_EQ(back.plot->shapeAt(i).kind, pf->shapeAt(i).kind) << r.how << " box " << i;
      EXPECT_EQ(back.plot->shapeAt(i).date.value, pf->shapeAt(i).date.value) << r.how << " box " << i;
    }
    const zevtest::Picture picture =
        zevtest::saveWindowPicture(back.pane->hwnd(), std::string("pointfigure-from-") + r.how);
    EXPECT_EQ(differingPixels(picture, original), 0) << r.how << ": " << picture.path;
  }

  // A batch's values on every point-and-figure plot, then the template's
  // own box size back (the batch's reversal stays).
  FigurePane t = figureOf(fromTemplate);
  EXPECT_EQ(fromTemplate->setPointFigureParameters(3, 7, 4.0f, 1, start), 1);
  EXPECT_FLOAT_EQ(t.plot->getBoxSize(), 4.0f);
  EXPECT_EQ(t.plot->reversalAmount(), 3);
  EXPECT_EQ(t.plot->reversalMode(), 1) << "any mode but 0 is a per cent of the close";
  EXPECT_EQ(t.plot->monthMarksShown(), 1);
  fromTemplate->setPointFigureParameters(2, 0, 4.0f, 0, start);
  sizeAndPaint(fromTemplate);
  const zevtest::Picture coarse = zevtest::saveWindowPicture(t.pane->hwnd(), "pointfigure-batch-values");
  EXPECT_GT(differingPixels(coarse, original), 100) << "bigger boxes draw other columns";
  EXPECT_EQ(fromTemplate->restorePointFigureBoxSizes(), 1);
  EXPECT_FLOAT_EQ(t.plot->getBoxSize(), 2.5f);
  sizeAndPaint(fromTemplate);
  const zevtest::Picture restored = zevtest::saveWindowPicture(t.pane->hwnd(), "pointfigure-restored");
  EXPECT_EQ(differingPixels(restored, original), 0) << restored.path;

  // A box size changed on the screen goes when the security's records are
  // saved anew; a security put into the window keeps the plot's.
  FigurePane f = figureOf(fromFile);
  Security* shown = fromFile->getChart()->getSecurities().front();
  f.plot->setBoxSize(3.0f);
  ASSERT_EQ(fromFile->reloadSecurities(shown, shown), 1);
  EXPECT_FLOAT_EQ(f.plot->getBoxSize(), 2.5f);
  f.plot->setBoxSize(3.0f);
  Security* again = charttest::load(*appSecurityLoader, folder, Kind::Daily);
  ASSERT_EQ(fromFile->replaceSecurities(again), 1);
  EXPECT_FLOAT_EQ(f.plot->getBoxSize(), 3.0f);
  EXPECT_EQ(f.plot->getSecurity(), again);
  // Nothing to set on a chart without one.
  ChartMdi* plain = open({Kind::Daily}, 0);
  EXPECT_EQ(plain->setPointFigureParameters(2, 0, 4.0f, 0, start), 1);
  EXPECT_EQ(plain->restorePointFigureBoxSizes(), 1);
  EXPECT_EQ(figureOf(plain).plot, nullptr);
}

// ----- Open Chart ------------------------------------------------------------------------------

// File > Open Chart: the file dialog is answered as a user would, and the
// chosen file opens as a chart window.
TEST_F(ChartFileTest, OpenChartOpensTheFileTheDialogChose) {
  ChartMdi* w = open({Kind::Daily}, 0);
  w->setTitleText("Chosen chart");
  const std::string path = folder + "/CHOSEN.CHT";
  ASSERT_TRUE(w->writeChartFile(path.c_str()));
  const int32_t charts = ChartMdi::chartCount();
  int choosers = 0;
  platform::ScopedModalResponder answers([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::FileChooser) {
      ++choosers;
      auto* d = static_cast<platform::DialogSession*>(r.object);
      d->setText(edt1, path.c_str());
      d->click(IDOK);
      return d->answer();
    }
    if (r.kind == platform::ModalKind::MessageBox) boxes.push_back(r.text);
    return IDOK;
  });
  frame()->SendMessage(WM_COMMAND, ID_OPEN_CHART);
  pump();
  EXPECT_EQ(choosers, 1);
  ASSERT_EQ(ChartMdi::chartCount(), charts + 1) << (boxes.empty() ? "" : boxes.back());
  auto* opened = dynamic_cast<ChartMdi*>(frame()->MDIGetActive());
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(opened, w);
  windows.push_back(opened);
  EXPECT_STREQ(opened->titleText(), "Chosen chart");
  EXPECT_EQ(opened->fileName.str(), path);
  ASSERT_NE(opened->getChart(), nullptr);
  EXPECT_EQ(opened->getChart()->getGraphs().size(), 2u);
}

// ----- Workspaces ------------------------------------------------------------------------------

// A chart window saved in a workspace comes back from the workspace file
// with its securities, panes and title; a maximised pane stays so on the
// screen and is written with every pane at its own size.
TEST_F(ChartFileTest, AWorkspaceSavesItsChartWindowAndOpensItAgain) {
  auto* spaces = dynamic_cast<realtime::CWorkSpaceManager*>(app::workspaceManager());
  ASSERT_NE(spaces, nullptr);
  const std::string name = tmp.file("Trading");
  spaces->SetCurrentWorkSpace(spaces->AddWorkSpace(name), true);
  ASSERT_NE(spaces->GetCurrentWorkSpace(), nullptr);
  spaces->GetCurrentWorkSpace()->setHasFile(true);
  ChartMdi* w = open({Kind::Daily}, 0);
  w->setTitleText("Daily in a workspace");
  Chart* c = w->getChart();
  ASSERT_EQ(c->getGraphs().size(), 2u);
  c->gridStyle = 2;
  c->setSelection(c->getGraphs()[1]->getGraphWindow(), 0);
  c->toggleMaximizedPane();
  ASSERT_TRUE(c->isPaneMaximized());
  ASSERT_EQ(spaces->GetCurrentWorkSpace()->members().size(), 1u);

  ASSERT_TRUE(spaces->SaveCurrentWorkSpace(frame(), false)) << (boxes.empty() ? "" : boxes.back());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(c->isPaneMaximized());
  const std::string bytes = readBytes(name + ".ZWS");
  EXPECT_NE(bytes.find("ChartMdi"), std::string::npos);
  EXPECT_NE(bytes.find(std::string("0 ") + charttest::fileOf(Kind::Daily)), std::string::npos);

  const size_t before = appSecurityLoader->registeredCount();
  std::erase(windows, w);
  spaces->CloseAll();
  pump();
  EXPECT_LT(appSecurityLoader->registeredCount(), before) << "the closed chart gave its security back";
  ASSERT_EQ(spaces->OpenWorkSpace(frame(), (name + ".ZWS").c_str()), 0) << (boxes.empty() ? "" : boxes.back());
  pump();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  realtime::CWorkSpace* ws = spaces->GetCurrentWorkSpace();
  ASSERT_NE(ws, nullptr);
  ASSERT_EQ(ws->members().size(), 1u);
  ChartMdi* back = ws->members()[0].chart;
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->titleText(), "Daily in a workspace");
  ASSERT_NE(back->getChart(), nullptr);
  ASSERT_EQ(back->getChart()->getGraphs().size(), 2u);
  EXPECT_FALSE(back->getChart()->isPaneMaximized());
  EXPECT_EQ(back->getChart()->gridStyle, 2);
  EXPECT_NE(dynamic_cast<Price*>(back->getChart()->getGraphs()[0]->getGraphWindow()->getPlots().front()), nullptr);
  // A workspace's chart has no file of its own.
  EXPECT_FALSE(back->hasFileName());
  spaces->CloseAll();
  pump();
}

// The data service's limits that a workspace's charts meet are told after
// the load, each once in a run: the daily symbol limit, the intraday history
// limit and the live intraday limit (its own dialog).
TEST_F(ChartFileTest, AWorkspaceLoadTellsTheServiceLimitsItsChartsMetOncePerRun) {
  chart::resetOncePerRun();
  auto* spaces = dynamic_cast<realtime::CWorkSpaceManager*>(app::workspaceManager());
  ASSERT_NE(spaces, nullptr);
  const std::string name = tmp.file("Limits");
  spaces->SetCurrentWorkSpace(spaces->AddWorkSpace(name), true);
  spaces->GetCurrentWorkSpace()->setHasFile(true);
  open({Kind::Daily}, 0);
  ChartMdi* minutes = open({Kind::Minute1}, 0);
  ASSERT_NE(minutes->getChart(), nullptr);
  ASSERT_EQ(minutes->getChart()->period, 'I');
  ASSERT_TRUE(spaces->SaveCurrentWorkSpace(frame(), false)) << (boxes.empty() ? "" : boxes.back());
  windows.clear();
  spaces->CloseAll();
  pump();
  // What the limits mark on the securities as the charts ask for live data.
  spaces->setChartRestorer([](VArchiver& block, int show, const VRectangle* place) {
    ChartMdi* w = RestoreChartFromArchive(block, show, place);
    if (w && w->getChart())
      for (Security* s : w->getChart()->getSecurities()) s->historyLimitReached = s->intradayLimitReached = 1;
    return w;
  });
  const std::string path = name + ".ZWS";
  for (int round = 0; round < 2; ++round) {
    boxes.clear();
    dialogs.clear();
    ASSERT_EQ(spaces->OpenWorkSpace(frame(), path.c_str()), 0);
    pump();
    ASSERT_EQ(spaces->GetCurrentWorkSpace()->members().size(), 2u);
    if (round == 0) {
      EXPECT_EQ(boxes, (std::vector<std::string>{app::loadString(chart::kIdsSymbolsPerDayLimit),
                                                 app::loadString(chart::kIdsIntradayHistoryLimit)}));
      EXPECT_EQ(dialogs, std::vector<std::string>{"Intraday Charts"});
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_TRUE(dialogs.empty()) << dialogs.front();
    }
    spaces->CloseAll();
    pump();
  }
  spaces->setChartRestorer(&RestoreChartFromArchive);
  chart::resetOncePerRun();
}

// ----- Versions --------------------------------------------------------------------------------

// Older chart records: the same bytes read under an older version number
// take the defaults of that version; before 4 a maximised pane's two longs
// follow the panes and are passed over.
TEST_F(ChartFileTest, OlderChartRecordsTakeTheirVersionsDefaults) {
  ChartMdi* w = open({Kind::Daily}, 0);
  Chart* c = w->getChart();
  const chart::ChartDefaults d = chart::currentDefaults();
  c->showGrid = 0;
  c->gridStyle = 2;
  c->gridColor = 0x204060;
  c->showDemarcationGrid = d.showDemarcationGrid ? 0 : 1;
  const std::string path = folder + "/VERSION.CHT";
  ASSERT_TRUE(w->writeChartFile(path.c_str()));
  const std::string b = readBytes(path);
  const size_t tag = b.find(std::string("O\x05" "Chart", 7));
  ASSERT_NE(tag, std::string::npos);
  const size_t lengthAt = tag + 7, versionAt = tag + 12;
  ASSERT_EQ(b[versionAt - 1], 'L');
  ASSERT_EQ(u32At(b, versionAt), 5u);
  const size_t filler = b.find(std::string("O\x0b" "FillerBlock", 13));
  ASSERT_NE(filler, std::string::npos);

  struct Case {
    uint32_t version;
    int16_t showGrid;
    int32_t gridStyle;
    COLORREF gridColor;
    int16_t demarcation;
  } cases[] = {
      {5, 0, 2, 0x204060, int16_t(c->showDemarcationGrid)},
      {4, 0, 2, 0x204060, d.showDemarcationGrid},
      {2, 0, 2, 0x204060, d.showDemarcationGrid},
      {1, 1, 0, 0x7F7F7F, d.showDemarcationGrid},
  };
  for (const Case& k : cases) {
    std::string x = b;
    putU32(x, versionAt, k.version);
    if (k.version < 4) {
      // A maximised pane's index, then its saved height.
      std::string old("L\x01\0\0\0L\x07\0\0\0", 10);
      x.insert(filler, old);
      putU32(x, lengthAt, u32At(x, lengthAt) + 10);
      putU32(x, kRecordLength, u32At(x, kRecordLength) + 10);
    }
    const std::string file = folder + "/OLD" + std::to_string(k.version) + ".CHT";
    writeBytes(file, x);
    ChartMdi* r = openFile(file);
    ASSERT_NE(r, nullptr) << k.version << (boxes.empty() ? "" : boxes.back());
    Chart* back = r->getChart();
    EXPECT_EQ(back->recordVersion, int32_t(k.version));
    EXPECT_EQ(back->showGrid, k.showGrid) << k.version;
    EXPECT_EQ(back->gridStyle, k.gridStyle) << k.version;
    EXPECT_EQ(back->gridColor, k.gridColor) << k.version;
    EXPECT_EQ(back->showDemarcationGrid, k.demarcation) << k.version;
    EXPECT_EQ(back->basePeriod, 'D') << k.version;
    EXPECT_EQ(back->barInterval, 1) << k.version;
    EXPECT_FALSE(back->isPaneMaximized()) << k.version;
    EXPECT_EQ(back->getGraphs().size(), 2u) << k.version;
    close(r);
  }
}

}  // namespace

namespace {

// A chart saved with its volume pane maximised opens with both panes at
// their heights from before the maximising (the file names no maximised
// pane), and the pane maximises again; the saved window stays maximised.
TEST_F(ChartFileTest, AChartSavedWithAMaximisedPaneOpensWithEveryPaneInItsPlace) {
  ChartMdi* w = open({Kind::Daily}, 0);
  Chart* c = w->getChart();
  ASSERT_EQ(c->getGraphs().size(), 2u);
  auto heights = [](Chart* chart) {
    std::vector<float> h;
    for (Graph* g : chart->getGraphs()) {
      float x = 0, y = 0, width = 0, height = 0;
      g->getFrame(&x, &y, &width, &height);
      h.push_back(height);
    }
    return h;
  };
  const std::vector<float> normal = heights(c);
  c->setSelection(c->getGraphs()[1]->getGraphWindow(), 1);
  ASSERT_EQ(c->toggleMaximizedPane(), 1);
  ASSERT_TRUE(c->isPaneMaximized());
  const std::string path = folder + "/MAXED.CHT";
  ASSERT_TRUE(w->writeChartFile(path.c_str()));
  // Saving changes nothing on the screen.
  EXPECT_TRUE(c->isPaneMaximized());
  EXPECT_EQ(c->getGraphs()[0]->hiddenByMaximize, 1);

  ChartMdi* r = openFile(path);
  ASSERT_NE(r, nullptr) << (boxes.empty() ? "" : boxes.back());
  Chart* back = r->getChart();
  ASSERT_EQ(back->getGraphs().size(), 2u);
  EXPECT_FALSE(back->isPaneMaximized());
  const std::vector<float> restored = heights(back);
  ASSERT_EQ(restored.size(), normal.size());
  for (size_t i = 0; i < normal.size(); ++i) EXPECT_NEAR(restored[i], normal[i], 0.01f) << i;
  for (Graph* g : back->getGraphs()) {
    EXPECT_EQ(g->hiddenByMaximize, 0);
    EXPECT_TRUE(IsWindowVisible(g->hwnd()));
  }
  back->setSelection(back->getGraphs()[1]->getGraphWindow(), 1);
  ASSERT_EQ(back->toggleMaximizedPane(), 1);
  EXPECT_TRUE(back->isPaneMaximized());
  EXPECT_EQ(back->getGraphs()[0]->hiddenByMaximize, 1);
  ASSERT_EQ(back->toggleMaximizedPane(), 1);
  for (size_t i = 0; i < normal.size(); ++i) EXPECT_NEAR(heights(back)[i], normal[i], 0.01f) << i;
  // The window that was saved: still maximised, its volume pane restores.
  ASSERT_EQ(c->toggleMaximizedPane(), 1);
  for (size_t i = 0; i < normal.size(); ++i) EXPECT_NEAR(heights(c)[i], normal[i], 0.01f) << i;
  close(r);
}

}  // namespace

namespace {

// Without a main frame no chart window can be made: Open Chart for a
// security, with a template and without, gives null with its status and
// leaves nothing loaded (the window that could not be made was freed twice).
TEST_F(ChartFileTest, WithoutAMainFrameOpenChartForASecurityMakesNoWindowAndKeepsNothing) {
  ChartMdi* w = open({Kind::Daily}, 0);
  const std::string tpl = folder + "/FOR.TPL";
  ASSERT_TRUE(w->writeChartFile(tpl.c_str()));
  const VString daily("0 DAILY.SEC");
  const size_t loaded = appSecurityLoader->registeredCount();
  CWnd* main = AfxGetApp()->m_pMainWnd;
  AfxGetApp()->m_pMainWnd = nullptr;
  for (const char* file : {static_cast<const char*>(nullptr), tpl.c_str()}) {
    SCOPED_TRACE(file ? file : "no template");
    EXPECT_EQ(OpenChartForSecurity(file, &daily, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255), nullptr);
    EXPECT_EQ(ChartMdi::getLastOpenStatus(), 5);
    EXPECT_EQ(appSecurityLoader->registeredCount(), loaded);
  }
  AfxGetApp()->m_pMainWnd = main;
}

}  // namespace
