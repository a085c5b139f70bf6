// The export and the import back, through the dialogs (headless, answered
// by a modal responder), over 100 native securities of 20,000 daily records.
//
// ExportText is form 0: a file per security, its file questions answered
// outside the timing (argument 0, the target's figure) or inside it (1);
// its baseline ToChars formats the same lines with std::to_chars into one
// buffer per security and writes it with one write. ExportNative is form 2
// into an empty folder; its baseline SaveDirectly saves the same securities
// with Security::save into a list of another empty folder. Compare those two
// with random interleaving (--benchmark_enable_random_interleaving=true and
// repetitions): the file system's cost of a new file moves with what other
// processes removed in the last minutes. They run before ExportText, whose
// replaced files would add to those removals. ImportBack
// imports the form-0 files through the import dialog with Import All into an
// empty folder; its baseline ImportFiles reads the same files with
// CsvToSecFilter::importFile alone. LoadAll shows the share of the exports
// that loading the securities takes. After the table the program prints the
// ratios (medians with repetitions).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calendar/datetext.h"
#include "calendar/datevalue.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/export/exportsec.h"
#include "secmaint/import/importdest.h"
#include "secmaint/import/secimport.h"
#include "secmaint/textimport/csvtosec.h"
#include "studies/dialogs/param_dlg.h"

// Qt last: its keywords would clash with the library's names.
#include <QApplication>
#include "bench/support/time_keeper.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSecurities = 100;
constexpr int kRecords = 20000;

DateValue weekday(int k) {
  const DateValue first = dateValueAtNoon(1, 6, 1930);  // a Monday
  return first + DateValue((k / 5) * 7 + k % 5) * DateValue(SECONDS_PER_DAY);
}

struct Setup {
  std::string root, data, out, text, native, directSave, importDir;
  std::unique_ptr<SecurityList> list;
  std::vector<std::unique_ptr<Security>> copies;  // the same securities in memory
  SecurityGroup group;
  SecurityLoader loader;
  int folders = 0;  // the native runs' folders, each new (repetitions included)

  Setup() {
    // TMPDIR chooses the file system (/dev/shm shows the program's share
    // without the disk's).
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zevbench.export.XXXXXX";
    const char* made = mkdtemp(pattern.data());
    root = made ? made : "";
    data = root + "/data";
    out = root + "/out";
    text = root + "/text";
    native = root + "/native";
    directSave = root + "/direct";
    importDir = root + "/imported";
    for (const std::string& d : {data, out, text, native, directSave, importDir}) fs::create_directories(d);
    setenv("ZEV_PROGRAM_DIR", root.c_str(), 1);
    initSecurityAccessTable(nullptr);
    for (int k = 0; k < kSecurities; ++k) {
      auto s = std::make_unique<Security>();
      char symbol[16];
      std::snprintf(symbol, sizeof symbol, "S%03d", k);
      s->symbol = symbol;
      s->name = symbol;
      s->storedPeriod = s->period = MASK_WEEKDAYS;
      for (int j = 0; j < kRecords; ++j) {
        PriceRecord r;
        r.date = weekday(j);
        const float c = 10.0f + float((j + k) % 400) / 8.0f;
        r.open = c - 0.25f;
        r.high = c + 0.5f;
        r.low = c - 0.5f;
        r.close = c;
        r.volume = 1000 + j;
        s->putRec(s->recordCount, r);
      }
      s->filePath = data + "/" + symbol + ".SEC";
      s->save(nullptr);
      copies.push_back(std::move(s));
    }
    list = std::make_unique<SecurityList>(data.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
    for (int32_t i = 0; i < list->count(); ++i) group.add(int32_t(list->securityId(i)));
    appSecurityLoader = &loader;
    appSecurityList = list.get();
  }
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

Setup& setup() {
  static Setup s;
  return s;
}

// Answers every modal loop of an export of one form: the form and OK in the
// export dialog, OK in the file question, Yes to an overwrite.
platform::ModalResponder exportAnswers(int form) {
  return [form](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) return IDYES;
    if (!platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<platform::DialogSession*>(r.object);
    auto* d = static_cast<VDialog*>(s.client);
    if (auto* e = dynamic_cast<ExportSecDlg*>(d)) {
      for (int k = 0; k < 5; ++k) e->formRadio(k)->check(k == form);
      e->okButton()->click();
    } else if (auto* p = dynamic_cast<ParamDlg*>(d)) {
      p->okButton()->click();
    }
    s.pump();
    if (!s.ended()) s.end(IDCANCEL);
    return s.answer();
  };
}

void ToChars(benchmark::State& state) {
  Setup& st = setup();
  std::string buffer;
  for (auto _ : state) {
    for (auto& s : st.copies) {
      buffer.clear();
      char line[160];
      for (int32_t i = 0; i < s->recordCount; ++i) {
        char* p = line;
        char* const end = line + sizeof line;
        const int32_t ymd = int32_t(dateValueToYmdNumber(s->dateAt(i), 0));
        p = std::to_chars(p, end, ymd).ptr;
        for (float v : {s->openAt(i), s->highAt(i), s->lowAt(i), s->closeAt(i)}) {
          *p++ = ',';
          p = std::to_chars(p, end, v, std::chars_format::fixed, 8).ptr;
        }
        *p++ = ',';
        p = std::to_chars(p, end, s->volumeAt(i)).ptr;
        *p++ = ',';
        *p++ = '0';
        *p++ = '\r';
        *p++ = '\n';
        buffer.append(line, size_t(p - line));
      }
      const std::string path = st.text + "/" + s->symbol.str() + ".csv";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        benchmark::DoNotOptimize(::write(fd, buffer.data(), buffer.size()));
        ::close(fd);
      }
    }
  }
}
BENCHMARK(ToChars)->Unit(benchmark::kMillisecond);

// What every export pays before it writes: each security loaded through
// the program's loader and released (not a baseline of a target).
void LoadAll(benchmark::State& state) {
  Setup& st = setup();
  // The run time's note that there is no real-time client is answered.
  platform::ScopedModalResponder responder([](const platform::ModalRequest&) -> INT_PTR { return IDOK; });
  int64_t records = 0;
  for (auto _ : state) {
    records = 0;
    for (int32_t i = 0; i < st.list->count(); ++i) {
      Security* s = st.loader.loadListItem(st.list.get(), i, 0, 0, 0, 0x10000);
      if (!s) continue;
      records += s->recordCount;
      st.loader.release(s);
    }
  }
  state.counters["records"] = double(records);
}
BENCHMARK(LoadAll)->Unit(benchmark::kMillisecond);

// Into an empty folder each run, as the export of form 2 below: both make
// new files (a save over the files of the run before would only replace
// them, which costs the file system less). The folders of both stay until
// the program ends: on ext4 without a journal each new file's inode is
// found past the inodes freed in the last minutes, so a hundred files
// removed here would be paid for by the export's new files after it.
void SaveDirectly(benchmark::State& state) {
  Setup& st = setup();
  std::vector<std::unique_ptr<SecurityList>> targets;  // closed after the runs, as the one list was
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = st.directSave + "/" + std::to_string(++st.folders);
    fs::create_directories(folder);
    targets.push_back(std::make_unique<SecurityList>(folder.c_str(), int16_t(FORMAT_OWN)));
    SecurityList& target = *targets.back();
    state.ResumeTiming();
    for (auto& s : st.copies) {
      s->filePath = folder + "/" + s->symbol.str() + ".SEC";
      benchmark::DoNotOptimize(s->save(&target));
    }
  }
  targets.clear();
}
BENCHMARK(SaveDirectly)->Unit(benchmark::kMillisecond);

// Each run exports into a new empty folder; the folders go when the
// program ends, as the plain saves' do. (Emptying one folder before each
// run would free a hundred inodes just before the export makes its files,
// and ext4 without a journal scans past recently freed inodes for every new
// one: that cost is the benchmark's own, not the export's.)
void ExportNative(benchmark::State& state) {
  Setup& st = setup();
  secmaint::exportFolderSet = 1;
  secmaint::exportFromDate = 0;
  platform::ScopedModalResponder responder(exportAnswers(2));
  std::string folder;
  for (auto _ : state) {
    state.PauseTiming();
    folder = st.native + "/" + std::to_string(++st.folders);
    fs::create_directories(folder);
    secmaint::exportFolder = folder;
    state.ResumeTiming();
    ExportSecDlg dialog(&st.group, st.list.get(), nullptr);
  }
  SecurityList written(folder.c_str(), int16_t(FORMAT_OWN));
  written.readIndex(nullptr);
  state.counters["securities"] = written.count();
}
BENCHMARK(ExportNative)->Unit(benchmark::kMillisecond);

// Form 0 asks for each file's name and, for a file there already, whether
// to replace it. Those questions are the user's time, not the export's:
// with argument 0 they are shown and answered as usual but kept out of the
// timing (the figure of the target); with 1 they are timed with the rest
// (the whole command as the user waits for it).
void ExportText(benchmark::State& state) {
  Setup& st = setup();
  secmaint::exportFolder = st.out;
  secmaint::exportFolderSet = 1;
  secmaint::exportFromDate = 0;
  platform::ScopedModalResponder responder(exportAnswers(0));
  const bool questionsTimed = state.range(0) != 0;
  int asked = 0;
  secmaint::ScopedExportFileQuestion questions(
      [&](ExportSecDlg& owner, const Security& s, const std::string& proposed, std::string* path) {
        ++asked;
        if (!questionsTimed) state.PauseTiming();
        const int answer = secmaint::askExportFile(owner, s, proposed, path);
        if (!questionsTimed) state.ResumeTiming();
        return answer;
      });
  for (auto _ : state) {
    ExportSecDlg dialog(&st.group, st.list.get(), nullptr);
  }
  int files = 0;
  for (const auto& e : fs::directory_iterator(st.out)) files += e.path().extension() == ".csv";
  state.counters["files"] = files;
  state.counters["asked"] = double(asked) / double(state.iterations());
}
BENCHMARK(ExportText)->ArgName("questions_timed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ImportFiles(benchmark::State& state) {
  Setup& st = setup();
  int32_t records = 0, failed = 0;
  for (auto _ : state) {
    records = failed = 0;
    for (auto& s : st.copies) {
      Security scratch;
      CsvToSecFilter f((st.out + "/" + secmaint::exportFileName(s->symbol.str())).c_str());
      if (!f.importFile(&scratch, 0)) {
        ++failed;
        if (failed == 1) std::fprintf(stderr, "%s: %s\n", s->symbol.gets(), f.errorText.gets());
      }
      records += scratch.recordCount;
    }
  }
  state.counters["records"] = records;
  state.counters["failed"] = failed;
}
BENCHMARK(ImportFiles)->Unit(benchmark::kMillisecond);

void ImportBack(benchmark::State& state) {
  Setup& st = setup();
  SecurityList destination(st.importDir.c_str(), int16_t(FORMAT_OWN));
  SecurityList* former = appSecurityList;
  appSecurityList = &destination;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) return IDYES;
    if (!platform::DialogSession::isSession(r.object)) return IDOK;
    auto& s = *static_cast<platform::DialogSession*>(r.object);
    auto* d = static_cast<VDialog*>(s.client);
    if (auto* imp = dynamic_cast<SecImportDlg*>(d)) {
      imp->selectAllClicked(nullptr);
      imp->okButton()->click();
    } else if (auto* dest = dynamic_cast<ImportDestDlg*>(d)) {
      dest->importAllButton()->click();
    }
    s.pump();
    if (!s.ended()) s.end(IDCANCEL);
    return s.answer();
  });
  for (auto _ : state) {
    state.PauseTiming();
    destination.reset();
    Setup::empty(st.importDir);
    destination.setDirectory(st.importDir.c_str(), nullptr);
    secmaint::importSourceFolder = st.out;
    secmaint::importSourceFolderSet = true;
    ImportDestDlg::importUpdateChoice = 0;
    state.ResumeTiming();
    SecImportDlg dialog(nullptr);
  }
  state.counters["securities"] = destination.count();
  appSecurityList = former;
}
BENCHMARK(ImportBack)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  setup();
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  zevbench::printWallCpuRatio(keeper, "ExportText/questions_timed:0", "ToChars", 2.0);
  zevbench::printWallCpuRatio(keeper, "ExportText/questions_timed:1", "ToChars", 2.0);
  zevbench::printWallCpuRatio(keeper, "LoadAll", "ToChars", 2.0);
  zevbench::printWallCpuRatio(keeper, "ExportNative", "SaveDirectly", 1.2);
  zevbench::printWallCpuRatio(keeper, "ImportBack", "ImportFiles", 1.5);
  benchmark::Shutdown();
  return 0;
}
