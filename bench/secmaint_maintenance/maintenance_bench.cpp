// The maintenance dialog's copy of 1,000 native securities of 5,000 daily
// records into another native directory, headless through the dialog as a
// user drives it (all rows chosen, Copy, the target folder picked, OK),
// against its plain baseline LoadAndSave: each security loaded with
// SecurityLoader::loadListItem, saved with Security::save into a list of
// another folder and released. Each run starts with an empty target. After
// the table the program prints the ratio (medians of the repetitions).
//
// The wizard's list control sorting 10,000 option rows by a click on its
// Strike header, against std::sort of the same records by strike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calendar/datevalue.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/wincore/dialog.h"
#include "rt/rtsecurity.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/maintenance/securitymaint.h"
#include "secmaint/selection/securitylist_list.h"
#include "shell/windows/treelist.h"

// Qt last: its keywords would clash with the library's names.
#include <QApplication>
#include "bench/support/time_keeper.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSecurities = 1000;
constexpr int kRecords = 5000;

DateValue weekday(int k) {
  const DateValue first = dateValueAtNoon(1, 6, 1990);  // a Monday
  return first + DateValue((k / 5) * 7 + k % 5) * DateValue(SECONDS_PER_DAY);
}

// Everything lies under one temporary root, and target and direct are subfolders of data. The
// constructor writes the files first and scans them afterwards, while both subfolders are still
// empty.
struct Setup {
  std::string root, data, target, direct;
  std::unique_ptr<SecurityList> list;
  SecurityLoader loader;
  Setup() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zevbench.maint.XXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : "";
    data = root + "/data";
    target = data + "/target";
    direct = data + "/direct";
    for (const std::string& d : {data, target, direct}) fs::create_directories(d);
    setenv("ZEV_PROGRAM_DIR", root.c_str(), 1);
    initSecurityAccessTable(nullptr);
    for (int k = 0; k < kSecurities; ++k) {
      Security s;
      char symbol[16];
      std::snprintf(symbol, sizeof symbol, "S%04d", k);
      s.symbol = symbol;
      s.name = symbol;
      s.storedPeriod = s.period = MASK_WEEKDAYS;
      for (int j = 0; j < kRecords; ++j) {
        PriceRecord r;
        r.date = weekday(j);
        // Closes run from 10.0 to 59.875 in steps of 1/8, which a float holds exactly. Record 399
        // of security 2 gives 401 % 400 = 1, so 10.125. The offsets below keep low < open < close
        // < high.
        const float c = 10.0f + float((j + k) % 400) / 8.0f;
        r.open = c - 0.25f;
        r.high = c + 0.5f;
        r.low = c - 0.5f;
        r.close = c;
        r.volume = 1000 + j;
        s.putRec(s.recordCount, r);
      }
      s.filePath = data + "/" + symbol + ".SEC";
      s.save(nullptr);
    }
    list = std::make_unique<SecurityList>(data.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
    appSecurityLoader = &loader;
    appSecurityList = list.get();
  }
  // Each global pointer is cleared before its object dies: appSecurityList before the list is
  // freed, appSecurityLoader before the loader member goes. The error_code overload keeps a failed
  // removal from throwing out of a destructor.
  ~Setup() {
    appSecurityList = nullptr;
    list.reset();
    appSecurityLoader = nullptr;
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  static void empty(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
  }
};

// Built on the first call and shared by both copy benchmarks and their repetitions. They call it
// ahead of their timing loops, so writing the files is not measured.
Setup& setup() {
  static Setup s;
  return s;
}

int copiesIn(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.path().extension() == ".SEC";
  return n;
}

// Emptying the folder is kept out of the timing, while building the target list and reading its
// index count towards it. A security that fails to load is skipped, which shows as a "copies"
// counter below 1,000.
void LoadAndSave(benchmark::State& state) {
  Setup& st = setup();
  for (auto _ : state) {
    state.PauseTiming();
    Setup::empty(st.direct);
    state.ResumeTiming();
    SecurityList there(st.direct.c_str(), int16_t(FORMAT_OWN));
    there.readIndex(nullptr);
    for (int32_t i = 0; i < st.list->count(); ++i) {
      Security* s = st.loader.loadListItem(st.list.get(), i, 0, 0, 0, 1);
      if (!s) continue;
      // The security is pointed at the other folder only for the save. Its own path is put back
      // before release, so the loader gets it back as it handed it out.
      const VPathString path = s->filePath;
      s->filePath = there.makeFileName(s);
      benchmark::DoNotOptimize(s->save(&there));
      s->filePath = path;
      st.loader.release(s);
    }
  }
  state.counters["copies"] = copiesIn(st.direct);
}
// One iteration per repetition makes each of the three samples exactly one copy of the whole
// folder.
BENCHMARK(LoadAndSave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Plays the user for each modal request. Message boxes are answered before the session check,
// since they need no session. The chooser and the maintenance dialog are told apart by kind and by
// dynamic_cast, and any other dialog is cancelled.
platform::ModalResponder copyAnswers() {
  return [](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) return IDOK;
    if (!platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<platform::DialogSession*>(r.object);
    if (r.kind == platform::ModalKind::FileChooser) {
      const std::vector<std::string> folders = s.items(lst2);
      for (size_t k = 0; k < folders.size(); ++k)
        if (folders[k] == "[target]") s.select(lst2, int(k));
      // The choice takes two OK clicks, with messages pumped after each so that the second meets
      // the state the first one left.
      s.click(IDOK);
      s.pump();
      s.click(IDOK);
      s.pump();
      return s.answer();
    }
    if (auto* d = dynamic_cast<SecurityMaintDlg*>(static_cast<VDialog*>(s.client))) {
      d->tree()->selectItem(-1);
      d->listSelect(0);
      s.click(secmaint::kIdCopyButton);
    }
    // Copying leaves the maintenance dialog open, so it is cancelled here unless it has already
    // ended.
    if (!s.ended()) s.click(IDCANCEL);
    return s.answer();
  };
}

// Constructing the dialog is the whole measured step: its constructor runs the modal session,
// which the responder drives. The responder must therefore be installed before the loop.
void CopyThroughDialog(benchmark::State& state) {
  Setup& st = setup();
  platform::ScopedModalResponder responder(copyAnswers());
  for (auto _ : state) {
    state.PauseTiming();
    Setup::empty(st.target);
    state.ResumeTiming();
    SecurityMaintDlg dialog(nullptr);
  }
  state.counters["copies"] = copiesIn(st.target);
}
BENCHMARK(CopyThroughDialog)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

constexpr int kOptionRows = 10000;

// Option records in a shuffled order of strikes, made once.
const std::vector<RTSec_Base*>& optionRecords() {
  // Both sort benchmarks share these pointers, so neither may delete a record. The fixed seed
  // gives the same shuffle on every run.
  static const std::vector<RTSec_Base*> records = [] {
    std::vector<RTSec_Base*> out;
    std::mt19937 random(67);
    for (int k = 0; k < kOptionRows; ++k) {
      auto* r = new RTSec_Option;
      char symbol[16];
      std::snprintf(symbol, sizeof symbol, "O%05d", k);
      r->SetSymbol(symbol);
      // Strikes are eighths from 0 to 4999.875; a draw of 12345 gives 1543.125. Equal strikes can
      // occur.
      float strike = float(random() % 40000) / 8.0f;
      r->ReqSecCallback(0, 0, RTF_STRIKE, RTVALUE_FLOAT, &strike);
      out.push_back(r);
    }
    return out;
  }();
  return records;
}

class Host : public CWnd {
 public:
  Host() { CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 520, 300, nullptr, nullptr); }
};

void StdSortByStrike(benchmark::State& state) {
  std::vector<RTSec_Base*> rows;
  for (auto _ : state) {
    state.PauseTiming();
    // Copied afresh outside the timing, otherwise later iterations would sort rows already in
    // order.
    rows = optionRecords();
    state.ResumeTiming();
    std::sort(rows.begin(), rows.end(), [](const RTSec_Base* a, const RTSec_Base* b) {
      return static_cast<const RTSec_Option*>(a)->GetStrike() < static_cast<const RTSec_Option*>(b)->GetStrike();
    });
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(StdSortByStrike)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void StrikeColumnClick(benchmark::State& state) {
  Host host;
  ZEV_SecurityList_List list(secmaint::kColumnsOptions);
  HWND h = ::CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE, 0, 0, 500, 280, host.m_hWnd, nullptr, nullptr,
                             nullptr);
  list.SubclassWindow(h);
  for (RTSec_Base* r : optionRecords()) list.AddItem(r);
  CRect cell;
  list.GetSubItemRect(0, 4, LVIR_BOUNDS, cell);
  // The horizontal position comes from column 4 of the first row, 8 pixels inside its left edge.
  // The vertical one is 4 pixels below the top of the control, where the header is.
  const LPARAM at = MAKELPARAM(cell.left + 8, 4);
  std::vector<RTSec_Base*> shuffled(list.begin(), list.end());
  for (auto _ : state) {
    state.PauseTiming();
    // Restores the shuffled order in place before each click, as the baseline does with its copy.
    std::copy(shuffled.begin(), shuffled.end(), list.begin());
    state.ResumeTiming();
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    list.SendMessage(WM_LBUTTONUP, 0, at);
  }
  // Reads 1 when the last click left the strikes ascending, with equal neighbours allowed, and 0
  // otherwise.
  state.counters["sorted"] = std::is_sorted(list.begin(), list.end(), [](const RTSec_Base* a, const RTSec_Base* b) {
    return static_cast<const RTSec_Option*>(a)->GetStrike() < static_cast<const RTSec_Option*>(b)->GetStrike();
  });
  // The records stay with optionRecords().
  list.clear();
  list.DestroyWindow();
}
BENCHMARK(StrikeColumnClick)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin when constructed. The final 0 keeps
  // a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!TreeList::loadControl()) {
    std::fprintf(stderr, "the list control PCTREE32 cannot be loaded\n");
    return 2;
  }
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  // These strings must match the names registered with BENCHMARK, because the keeper looks the
  // times up by name.
  zevbench::printWallCpuRatio(keeper, "CopyThroughDialog", "LoadAndSave", 1.5);
  zevbench::printWallCpuRatio(keeper, "StrikeColumnClick", "StdSortByStrike", 2.0);
  benchmark::Shutdown();
  return 0;
}
