// The scan set-up's securities tree over a list of 10,000 securities, in a
// live set-up dialog (offscreen). TreeFill is the dialog's own fill, as the
// group filter's "(All securities)" entry starts it; DirectRows adds the
// same 10,000 rows, their texts made before, to the same tree in blocks and
// draws it. Target: the fill within 1.5 times the direct rows. The program
// prints the ratio after the table, and the ratio against the same rows
// added without texts (DirectRowsTextsOnDemand), the way the fill adds them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/index_folder.h"
#include "bench/support/time_keeper.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/chart_select_dlg.h"
#include "studies/dialogs/chart_select_scan.h"
#include "studies/dialogs/scan_settings.h"

namespace {

constexpr int kSecurities = 10000;

const zevbench::IndexFolder& directory() {
  static const zevbench::IndexFolder d("scansetup", kSecurities);
  return d;
}

SecurityList& loadedList() {
  static SecurityList list(directory().path.c_str(), FORMAT_OWN);
  if (!list.isLoaded()) list.setDirectory(directory().path.c_str(), nullptr);
  return list;
}

// Runs the set-up on the Securities page and hands its tree to the pass.
void onSecuritiesPage(benchmark::State& state, const std::function<void(platform::DialogSession&, TreeList&)>& pass) {
  SecurityList& list = loadedList();
  appSecurityList = &list;
  SecurityGroup group;
  for (int k = 1; k <= kSecurities; k += 3) group.add(k);
  studies::ScanSettings settings;
  settings.securityGroup = &group;
  settings.dataDirectory = VPathString(directory().path.c_str());
  settings.listFormat = FORMAT_OWN;
  settings.scanSecurityList = 1;
  ChartSelectDlg dialog(nullptr, chartselect::kHelpScan);
  int32_t rows = 0;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    if (!platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto& d = *static_cast<platform::DialogSession*>(r.object);
    HWND tabs = d.item(chartselect::kTabControl);
    RECT rc;
    GetClientRect(tabs, &rc);
    const int x = 3 * (rc.right - rc.left) / 12;
    SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 8));
    SendMessage(tabs, WM_LBUTTONUP, 0, MAKELPARAM(x, 8));
    if (TreeList* tree = dialog.securityTree()) {
      for (auto _ : state) pass(d, *tree);
      rows = tree->count();
    }
    d.end(IDCANCEL);
    return d.answer();
  });
  const VString filter("Chart files (*.cht)|*.cht|");
  delete dialog.chooseSecurityFiles(nullptr, nullptr, &filter, nullptr, chartselect::kScanTemplate, &settings, nullptr);
  appSecurityList = nullptr;
  state.counters["rows"] = rows;
}

void TreeFill(benchmark::State& state) {
  onSecuritiesPage(state, [](platform::DialogSession& d, TreeList& tree) {
    d.select(44, 0);
    UpdateWindow(tree.hwnd());
  });
}
BENCHMARK(TreeFill)->Unit(benchmark::kMillisecond);

void DirectRows(benchmark::State& state) {
  SecurityList& list = loadedList();
  std::vector<std::string> texts;
  const secdb::CheckListColumns columns{1, 1, 1, 0, 0, 0};
  for (int32_t i = 0; i < list.count(); ++i) {
    secdb::CheckListRow row;
    row.name = list.getSecName(i);
    row.symbol = list.getSecSymbol(i);
    texts.push_back(secdb::formatCheckListRow(row, FORMAT_OWN, columns));
  }
  onSecuritiesPage(state, [&](platform::DialogSession&, TreeList& tree) {
    tree.setRedraw(false);
    tree.removeAll();
    const auto n = static_cast<int32_t>(texts.size());
    for (int32_t at = 0; at < n; at += TreeList::kBlockSize) {
      const int32_t count = std::min<int32_t>(TreeList::kBlockSize, n - at);
      TreeList::Block* block = tree.allocItems(count);
      for (int32_t k = 0; k < count; ++k) {
        tree.setBlockText(block, k, texts[size_t(at + k)].c_str());
        tree.setBlockPicture(block, k, 1);
      }
      tree.appendItems(count, block);
      tree.freeBlock(block);
    }
    tree.setRedraw(true);
    UpdateWindow(tree.hwnd());
  });
}
BENCHMARK(DirectRows)->Unit(benchmark::kMillisecond);

// The same rows without texts, as the fill adds them (the tree asks for
// the texts of the rows it draws): the fill's own share beyond the tree.
void DirectRowsTextsOnDemand(benchmark::State& state) {
  onSecuritiesPage(state, [&](platform::DialogSession&, TreeList& tree) {
    tree.setRedraw(false);
    tree.removeAll();
    tree.appendInBlocks(kSecurities, 1);
    tree.setRedraw(true);
    UpdateWindow(tree.hwnd());
  });
}
BENCHMARK(DirectRowsTextsOnDemand)->Unit(benchmark::kMillisecond);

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
  if (const double r = keeper.realRatio("TreeFill", "DirectRows"))
    std::printf("tree fill %.3f ms, direct rows %.3f ms: ratio %.2f (target: within 1.5)\n", keeper.real("TreeFill"),
                keeper.real("DirectRows"), r);
  if (const double r = keeper.realRatio("TreeFill", "DirectRowsTextsOnDemand"))
    std::printf("tree fill %.3f ms, rows without texts %.3f ms: ratio %.2f\n", keeper.real("TreeFill"),
                keeper.real("DirectRowsTextsOnDemand"), r);
  benchmark::Shutdown();
  return 0;
}
