#pragma once
// The pane tests' own plots and fixture: a plot whose data and view ranges
// the test sets and which counts its drawings, signal and trend-line
// variants of it, and a chart in a host window whose message boxes are
// answered through the modal hook.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_kit.h"
#include "analysis/plots/custom_plot.h"
#include "chart/composite.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/modal.h"
#include "platform/wincore/printer.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/vport.h"
#include "secdb/pricefile_util.h"
#include "shell/msgbox.h"
#include "shell/windows/windows_test_util.h"
#include "support/test_env.h"

namespace charttest {

// Writes the object's record and reads it into `to`; false when either fails.
inline bool readBack(VObject& from, VObject& to) {
  VArchiver out;
  if (!out.openMemoryWrite() || !out.putObject(&from) || !out.close()) return false;
  VArchiver in;
  return in.openMemoryRead(out.takeBytes()) && in.getObject(&to) == &to;
}

// One page of a PDF file in a folder of its own, at dpi, as a port's
// display; finish ends the page and the document.
class PdfPage : public VDisplay {
 public:
  PdfPage(double widthMm, double heightMm, int dpi) : path_(folder_.file("page.pdf")) {
    platform::gdi::PrinterSetup setup;
    setup.paperWidthMm = widthMm;
    setup.paperHeightMm = heightMm;
    setup.dpi = dpi;
    dc_ = platform::gdi::createPrinterDC(platform::gdi::kPdfPrinter, setup);
    DOCINFO info{sizeof(DOCINFO), "chart", path_.c_str(), nullptr, 0};
    started_ = dc_ && StartDoc(dc_, &info) > 0 && StartPage(dc_) > 0;
  }
  ~PdfPage() override { finish(); }
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;
  bool ok() const { return started_; }
  const std::string& path() const { return path_; }
  HDC getHndl() override { return dc_; }
  void sizeOfImage(int32_t* w, int32_t* h) override {
    *w = GetDeviceCaps(dc_, HORZRES);
    *h = GetDeviceCaps(dc_, VERTRES);
  }
  bool finish() {
    if (!dc_) return false;
    const bool done = started_ && EndPage(dc_) > 0 && EndDoc(dc_) > 0;
    DeleteDC(dc_);
    dc_ = nullptr;
    return done;
  }

 private:
  zevtest::TempDir folder_;
  std::string path_;
  HDC dc_ = nullptr;
  bool started_ = false;
};

// What one drawing records in a w x h area of a recording port.
template <class F>
std::vector<platform::gdi::MetaStep> recordDrawing(F&& drawing, int w = 400, int h = 200) {
  HDC mdc = CreateMetaFile(nullptr);
  VRectangle area(0, 0, w, h);
  VPort port;
  EXPECT_TRUE(port.useMetaFile(mdc, &area));
  drawing(port, area);
  port.close();
  HMETAFILE mf = CloseMetaFile(mdc);
  std::vector<platform::gdi::MetaStep> steps = platform::gdi::metafileOps(mf);
  DeleteMetaFile(mf);
  return steps;
}

// The steps of one kind (with that many points, unless 0).
inline std::vector<platform::gdi::MetaStep> stepsOfKind(const std::vector<platform::gdi::MetaStep>& steps,
                                                        platform::gdi::MetaStep::Kind k, size_t points = 0) {
  std::vector<platform::gdi::MetaStep> out;
  for (const platform::gdi::MetaStep& s : steps)
    if (s.kind == k && (points == 0 || s.points.size() == points)) out.push_back(s);
  return out;
}

// One daily record as the tests write it (missing values as -32080).
struct Bar {
  float close, high, low, open;
};

// Ranges as the test sets them: hasValues false answers as the base does.
struct Ranges {
  bool hasValues = true;
  float dataLow = 0.0f, dataHigh = 0.0f, viewLow = 0.0f, viewHigh = 0.0f;
  int draws = 0, marks = 0;
  bool answer(float* low, float* high, bool view) const {
    if (!hasValues) {
      *low = *high = -1.0f;
      return false;
    }
    *low = view ? viewLow : dataLow;
    *high = view ? viewHigh : dataHigh;
    return true;
  }
};

template <class Base>
class Ranged : public Base {
 public:
  Ranged() = default;
  Ranged(float low, float high, int32_t mode = 1) {
    r.dataLow = r.viewLow = low;
    r.dataHigh = r.viewHigh = high;
    this->scaleMode = mode;
  }
  int16_t getDataRange(float* low, float* high) override { return r.answer(low, high, false); }
  int16_t getViewRange(float* low, float* high, const Date*, int32_t) override { return r.answer(low, high, true); }
  int16_t draw(VPort*, VRectangle*, const Date&, int32_t, float) override {
    ++r.draws;
    return 1;
  }
  int16_t drawSelectionMarks(VPort*, VRectangle*, const Date&, int32_t, float) override {
    ++r.marks;
    return 1;
  }
  Ranges r;
};

VCL_SLOT(TestPlot);

// Archivable, so that panes and graph windows round-trip with it.
class TestPlot : public Ranged<Plot> {
  VCL_CLASS(TestPlot)

 public:
  using Ranged<Plot>::Ranged;
};

using TestSignal = Ranged<CustomPlot>;
using TestTrend = Ranged<LineStudy>;

class PaneTest : public sectest::SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    answers = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      boxes.push_back(r.text);
      captions.push_back(r.caption);
      return answer;
    });
  }
  void TearDown() override {
    answers.reset();
    SecDbTest::TearDown();
  }
  // A chart over the securities (the test keeps them).
  std::unique_ptr<Chart> chartOf(std::vector<Security*> securities) {
    auto* record = new DateRange;
    record->securities = securities;
    record->chartKind = 19;
    return std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, record, 0, 0, 0, nullptr);
  }
  Security* keep(Security* s) {
    owned.emplace_back(s);
    return s;
  }
  Security* daily() { return keep(build(Kind::Daily)); }
  // A daily security of the records, named Acme.
  Security* securityOf(const std::vector<Bar>& bars) {
    auto* s = new Security;
    s->name = "Acme";
    s->storedPeriod = s->period = MASK_WEEKDAYS;
    Date d{firstDay()};
    for (const Bar& b : bars) {
      append(*s, record(d.value, b.close, b.high, b.low, b.open, 100));
      d.addPeriodUnits(1, MASK_WEEKDAYS);
    }
    return keep(s);
  }
  // A pane for the plot whose graph window is w x h pixels at (0, 0).
  static GraphWindow* paneOf(Chart& chart, Plot* plot, int w = 100, int h = 100) {
    GraphWindow* g = chart.addGraph(plot, 1, 0, -1, -1.0f);
    g->move(0, 0, w, h);
    return g;
  }

  windowstest::Host host{600, 400};
  std::vector<std::unique_ptr<Security>> owned;
  std::vector<std::string> captions;
  INT_PTR answer = IDYES;
  std::unique_ptr<platform::ScopedModalResponder> answers;
};

}  // namespace charttest
