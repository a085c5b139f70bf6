// A native directory of 30,000 securities, as the pickers see it.
//
// PickerListing is the directory picker's listing of the folder in every
// format (secmaint::listDirectorySecurities, no window); ReadIndex reads the
// folder's index alone (SecurityList::setDirectory). Target: the listing
// within 1.5 times the index.
//
// DialogCheckListFill is the selection dialog's check-list fill into its
// tree list (a live dialog, offscreen), drawn once; CountingCheckListFill is
// secdb::fillCheckList into a CheckListControl that only counts, without a
// window. Target: the dialog within 2 times; the dialog's row texts are
// asked for the visible rows only (counter "texts").
//
// After the table the program prints both ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "secmaint/selection/pathchange.h"
#include "secmaint/selection/securityselect.h"
#include "shell/windows/treelist.h"

// After the suite's headers: Qt's keyword macros would meet their names.
#include <QApplication>
#include "bench/support/index_folder.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kSecurities = 30000;

const zevbench::IndexFolder& directory() {
  static const zevbench::IndexFolder d("pickers", kSecurities);
  return d;
}

void ReadIndex(benchmark::State& state) {
  const std::string& dir = directory().path;
  for (auto _ : state) {
    SecurityList list(dir.c_str(), FORMAT_OWN);
    list.setDirectory(dir.c_str(), nullptr);
    benchmark::DoNotOptimize(list.count());
  }
}
BENCHMARK(ReadIndex)->Unit(benchmark::kMillisecond);

void PickerListing(benchmark::State& state) {
  const std::string& dir = directory().path;
  std::vector<std::string> lines;
  for (auto _ : state) {
    std::unique_ptr<SecurityList> own;
    secmaint::listDirectorySecurities(dir, own, lines);
    benchmark::DoNotOptimize(lines.size());
  }
  state.counters["lines"] = double(lines.size());
}
BENCHMARK(PickerListing)->Unit(benchmark::kMillisecond);

// Counts what the fill asks of its control.
class CountingControl final : public CheckListControl {
 public:
  void removeAll() override { rows = 0; }
  void setRedraw(int16_t) override {}
  void setRowSettings(int32_t, int32_t) override {}
  void setItemCallback(std::function<int16_t(int32_t)>) override {}
  void setPictureSize(int32_t, int32_t, int32_t, int16_t) override {}
  void* loadBitmap(const char*) override { return this; }
  int32_t addPicture(int32_t kind, void*, void*) override { return kind; }
  void* allocItems(int32_t) override { return this; }
  void setBlockItemPicture(void*, int32_t, int32_t) override { ++pictures; }
  void addItems(int32_t count, void*) override { rows += count; }
  void freeItems(void*) override {}
  void setRowPicture(int32_t, int32_t) override {}
  void setItemText(int32_t, const char*) override {}
  void setItemFlag(int32_t, int16_t) override {}
  int16_t itemFlag(int32_t) override { return 0; }
  int32_t count() override { return rows; }
  int32_t selectedCount() override { return 0; }
  int32_t firstSelected() override { return -1; }
  int32_t nextSelected(int32_t) override { return -1; }
  int32_t rows = 0;
  int64_t pictures = 0;
};

SecurityList& loadedList() {
  static SecurityList list(directory().path.c_str(), FORMAT_OWN);
  if (!list.isLoaded()) list.setDirectory(directory().path.c_str(), nullptr);
  return list;
}

void CountingCheckListFill(benchmark::State& state) {
  SecurityList& list = loadedList();
  SecurityGroup group;
  for (int k = 1; k <= kSecurities; k += 3) group.add(k);
  CheckListSelection selection;
  selection.group = &group;
  selection.showSymbol = 1;
  selection.showBeginDate = 1;
  CountingControl control;
  for (auto _ : state) {
    secdb::fillCheckList(list, &control, &selection);
    benchmark::DoNotOptimize(control.rows);
  }
  state.counters["rows"] = control.rows;
}
BENCHMARK(CountingCheckListFill)->Unit(benchmark::kMillisecond);

void DialogCheckListFill(benchmark::State& state) {
  SecurityList& list = loadedList();
  SecurityGroup group;
  for (int k = 1; k <= kSecurities; k += 3) group.add(k);
  int32_t rows = 0, texts = 0;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    if (!platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<platform::DialogSession*>(r.object);
    auto* dlg = dynamic_cast<SecuritySelectDlg*>(static_cast<VDialog*>(s.client));
    if (dlg) {
      HWND tree = dlg->tree()->hwnd();
      for (auto _ : state) {
        dlg->fillList();
        UpdateWindow(tree);
      }
      rows = dlg->tree()->count();
      for (int32_t k = 0; k < rows; ++k)
        if (!dlg->tree()->itemText(dlg->tree()->itemAt(k)).empty()) ++texts;
    }
    s.end(IDCANCEL);
    return s.answer();
  });
  SecuritySelectDlg dlg(nullptr, &list, &group, 0, "Benchmark", nullptr, 1, nullptr, nullptr, 0, nullptr, 1, 0,
                        nullptr, 0, 0);
  state.counters["rows"] = rows;
  state.counters["texts"] = texts;
}
BENCHMARK(DialogCheckListFill)->Unit(benchmark::kMillisecond);

void ratio(const zevbench::TimeKeeper& k, const char* a, const char* b, double target) {
  if (const double r = k.realRatio(a, b))
    std::printf("%s %.3f ms, %s %.3f ms: %.2f (target: within %.1f)\n", a, k.real(a), b, k.real(b), r, target);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!TreeList::loadControl()) {
    std::fprintf(stderr, "the list control PCTREE32 cannot be loaded\n");
    return 2;
  }
  directory();
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  ratio(keeper, "PickerListing", "ReadIndex", 1.5);
  ratio(keeper, "DialogCheckListFill", "CountingCheckListFill", 2.0);
  benchmark::Shutdown();
  return 0;
}
