// Saves that survive a kill or a full disk: the price file, the security
// index, the program settings, a profile file and chart-sized archives of
// both encodings. A child saves in a loop and is killed at a hundred points
// spread through one save; the file on disk is then the whole old content
// or the whole new one. A write that fails for lack of space leaves the old
// file and is reported through the caller's own status.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_except.h"
#include "platform/mfc/afx_file.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/profile.h"
#include "secdb/pricefile_util.h"
#include "shell/program_settings.h"

using namespace sectest;
namespace fs = std::filesystem;
using platform::AtomicStep;

namespace {

// One kind of file: save(v, why) writes version v (0 or 1) of its content
// the way the program does and returns the caller's own status; why gets
// the reason of a failure, a text where the caller gives one (saysWhy),
// else its status code. content gives what is compared of the file on
// disk; by default its bytes.
struct Kind {
  const char* name;
  std::string target;
  bool saysWhy;
  // A file beside the target that a failed save keeps on purpose.
  const char* keeps;
  std::function<bool(int v, std::string* why)> save;
  std::function<std::string(const std::string& path)> content = {};
};

std::string contentOf(const Kind& kind) {
  if (!fs::exists(kind.target)) return "missing";
  return kind.content ? kind.content(kind.target) : fileBytes(kind.target);
}

// A price file stamps the time of its save, so it is compared as the
// program reads it back: every record, or "unreadable".
std::string priceFileContent(const std::string& path) {
  Security s(path.c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  if (s.isLoaded != 1) return "unreadable";
  std::string out = s.symbol.str() + " " + std::to_string(s.recordCount);
  for (int32_t i = 0; i < s.recordCount; ++i)
    out += " " + std::to_string(s.recordDate(i).value) + ":" + std::to_string(s.closeAt(i));
  return out;
}

// Where in a save the child stops: before byte `share` x size of the save
// reaches the temporary file, or at one of the steps after the writing.
struct KillPoint {
  AtomicStep step;
  double share;
};

constexpr int kKillPoints = 100;
constexpr int kStepPoints = 3;  // before the flush, before and after the rename

std::vector<KillPoint> killPoints() {
  std::vector<KillPoint> points;
  const int bytePoints = kKillPoints - kStepPoints;
  for (int i = 0; i < bytePoints; ++i) points.push_back({AtomicStep::Write, double(i) / bytePoints});
  for (AtomicStep s : {AtomicStep::Flush, AtomicStep::Replace, AtomicStep::Replaced}) points.push_back({s, 1.0});
  return points;
}

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

SecurityListItem* listItem(int k, int v) {
  auto* e = new SecurityListItem;
  const std::string symbol = "S" + std::to_string(k);
  const std::string file = "s" + std::to_string(k) + "0001.SEC";
  e->setSymbol(symbol.c_str());
  e->setName(("Security number " + std::to_string(k)).c_str());
  e->lastClose = 10.0f + float(k) + float(v);
  e->netChange = float(v) - 0.5f;
  e->setFileName(file.c_str());
  e->securityId = securityIdFromFileName(file.c_str(), FORMAT_OWN);
  e->beginDate = jan(2);
  e->endDate = jan(31);
  return e;
}

// A line of chart-like text, some hundred bytes.
std::string chartLine(int k, int v) {
  return "plot " + std::to_string(k) + " of version " + std::to_string(v) +
         ": moving average 21, colour 0x00ff8000, style solid, width 2, scale right, "
         "label 'Close and its average'";
}
constexpr int kChartLines = 2500;  // about 300 KB

class KillSaves : public SecDbTest {
 protected:
  std::vector<Kind> kinds() {
    std::vector<Kind> out;
    out.push_back({"price file", data("IBM0001.SEC"), false, nullptr, [this](int v, std::string* why) {
                     Security s;
                     fillDaily(s, 1500 + 100 * v);
                     s.filePath = data("IBM0001.SEC").c_str();
                     const int16_t status = s.save(nullptr);
                     if (status != 0 && why) *why = "save returned " + std::to_string(status);
                     return status == 0;
                   },
                   priceFileContent});
    out.push_back({"security index", data("SECURITY.IDX"), false, "SECMOD.txn", [this](int v, std::string* why) {
                     SecurityList list(dataDir.c_str(), FORMAT_OWN);
                     for (int k = 0; k < 150; ++k) list.addItem(listItem(k, v), 0, 1, 1, 1, 1, 1);
                     const int16_t status = list.writeIndex(0);
                     if (status != 1 && why) *why = "writeIndex returned " + std::to_string(status);
                     return status == 1;
                   }});
    out.push_back({"program settings", programDir + "/Z32.CFG", true, nullptr, [this](int v, std::string* why) {
                     app::ProgramSettings s;
                     s.loadCount = 250 + 250 * v;
                     s.lastTemplateName = v ? "Bollinger" : "Plain";
                     s.chartDirectory = v ? "/data/charts/new" : "/data/charts";
                     return s.write(programDir + "/Z32.CFG", VPathString(programDir), why);
                   }});
    // A profile file of some size, of which one key changes.
    const std::string ini = tmp.file("CHARTS.INI");
    std::string lines;
    for (int k = 0; k < 60; ++k) lines += "Chart" + std::to_string(k) + "=/data/charts/chart" + std::to_string(k) + ".zch" + '\0';
    lines += '\0';
    EXPECT_TRUE(WritePrivateProfileSection("Recent", lines.c_str(), ini.c_str()));
    out.push_back({"profile file", ini, false, nullptr, [ini](int v, std::string* why) {
                     const std::string value = v ? "the new layout, three panes" : "old layout";
                     const bool done = WritePrivateProfileString("Layout", "Panes", value.c_str(), ini.c_str());
                     if (!done && why) *why = "error " + std::to_string(GetLastError());
                     return done;
                   }});
    const std::string vchart = tmp.file("charts/MSFT.ZCH");
    out.push_back({"chart archive (VArchiver)", vchart, true, nullptr, [vchart](int v, std::string* why) {
                     VOrdCollect plots;
                     std::vector<VString> lines;
                     lines.reserve(kChartLines);
                     for (int k = 0; k < kChartLines; ++k) lines.emplace_back(chartLine(k, v));
                     for (VString& l : lines) plots.add(&l);
                     VArchiver a;
                     bool done = a.openWrite(vchart) && a.putObject(&plots, 0) && a.close();
                     if (!done && why) *why = a.errorMessage();
                     plots.removeAll();
                     return done;
                   }});
    const std::string cchart = tmp.file("charts/MSFT.ZCF");
    out.push_back({"chart archive (CArchive)", cchart, true, nullptr, [cchart](int v, std::string* why) {
                     CStringArray plots;
                     for (int k = 0; k < kChartLines; ++k) plots.Add(CString(chartLine(k, v).c_str()));
                     CFile file;
                     CFileException opened;
                     if (!file.Open(cchart.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeAtomicReplace,
                                    &opened)) {
                       if (why) *why = opened.GetErrorMessage().GetString();
                       return false;
                     }
                     try {
                       CArchive ar(&file, CArchive::store);
                       ar.WriteObject(&plots);
                       ar.Close();
                       file.Close();
                     } catch (CFileException& e) {
                       if (why)
                         *why = std::string(e.m_cause == CFileException::diskFull ? "disk full: " : "failed: ") +
                                e.m_strDetail.GetString();
                       file.Abort();
                       return false;
                     }
                     return true;
                   }});
    fs::create_directories(tmp.file("charts"));
    return out;
  }

  // The contents of versions 0 and 1 and the size of their saves, leaving
  // version 0 on disk; how many rewrites one save makes.
  struct Versions {
    std::string content[2];
    size_t size[2] = {0, 0};
    int rewrites = 0;
  };
  static Versions versionsOf(const Kind& kind) {
    Versions out;
    for (int v : {1, 0}) {
      std::string why;
      out.rewrites = 0;
      platform::ScopedAtomicFileHook count([&](AtomicStep step, size_t, size_t& n) {
        if (step == AtomicStep::Replaced) {
          ++out.rewrites;
          out.size[v] = n;
        }
        return 0;
      });
      EXPECT_TRUE(kind.save(v, &why)) << kind.name << ": " << why;
      out.content[v] = contentOf(kind);
    }
    std::string why;
    EXPECT_TRUE(kind.save(0, &why)) << kind.name << ": " << why;
    EXPECT_EQ(contentOf(kind), out.content[0]) << kind.name << ": the same content saves the same";
    EXPECT_NE(out.content[0], out.content[1]) << kind.name;
    return out;
  }
};

// The child's loop: saves, from the version that is not on disk, the two
// versions in turn, and stops itself at the point in save number `stopIn`
// for the parent to kill it there.
[[noreturn]] void saveUntilStopped(const Kind& kind, int onDisk, int stopIn, KillPoint at, size_t size) {
  const size_t byte = size_t(at.share * double(size));
  int current = 0;
  platform::setAtomicFileHook([&](AtomicStep step, size_t written, size_t& n) {
    if (current != stopIn || step != at.step) return 0;
    if (step == AtomicStep::Write && written < byte) {
      n = std::min(n, byte - written);  // write up to the point, stop at the next call
      return 0;
    }
    ::raise(SIGSTOP);
    ::_exit(4);  // resumed instead of killed
  });
  for (current = 1; current <= stopIn + 1; ++current) kind.save(current % 2 ? 1 - onDisk : onDisk, nullptr);
  ::_exit(3);  // the point was never reached
}

TEST_F(KillSaves, AKilledSaveLeavesTheWholeOldOrTheWholeNewFile) {
  struct Row {
    std::string kind;
    int points = 0, old = 0, fresh = 0, torn = 0;
  };
  std::vector<Row> table;
  const std::vector<KillPoint> points = killPoints();
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const Versions v = versionsOf(kind);
    ASSERT_EQ(v.rewrites, 1) << "one save rewrites one file";
    ASSERT_GT(std::min(v.size[0], v.size[1]), size_t(kKillPoints));
    Row row{kind.name};
    int onDisk = 0;
    for (size_t p = 0; p < points.size(); ++p) {
      // The point falls in the child's first or second save, which replace
      // the version on disk by the other and then back.
      const int stopIn = 1 + int(p % 2);
      const int saving = stopIn == 1 ? 1 - onDisk : onDisk;
      const std::string& before = v.content[1 - saving];
      const std::string& after = v.content[saving];
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) saveUntilStopped(kind, onDisk, stopIn, points[p], v.size[saving]);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
      if (!WIFSTOPPED(status)) {
        ADD_FAILURE() << "point " << p << ": the child ended without reaching it (status " << status << ")";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        continue;
      }
      ::kill(pid, SIGKILL);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

      ++row.points;
      const std::string now = contentOf(kind);
      const bool renamed = points[p].step == AtomicStep::Replaced;
      if (now == before) {
        ++row.old;
        onDisk = 1 - saving;
        EXPECT_FALSE(renamed) << "point " << p << ": the file was replaced, yet the old content is there";
      } else if (now == after) {
        ++row.fresh;
        onDisk = saving;
        EXPECT_TRUE(renamed) << "point " << p << ": the new content is there before the rename";
      } else {
        ++row.torn;
        ADD_FAILURE() << "point " << p << " (share " << points[p].share << "): " << now.size()
                      << " bytes of content, neither the old " << before.size() << " nor the new " << after.size();
        std::string why;
        ASSERT_TRUE(kind.save(0, &why)) << why;
        onDisk = 0;
      }
    }
    table.push_back(row);
  }
  std::printf("\n| file kind | kill points | old | new | torn |\n|---|---|---|---|---|\n");
  for (const Row& r : table)
    std::printf("| %s | %d | %d | %d | %d |\n", r.kind.c_str(), r.points, r.old, r.fresh, r.torn);
  std::fflush(stdout);
  EXPECT_EQ(table.size(), 6u);
}

TEST_F(KillSaves, AFullDiskLeavesTheOldFileAndTheCallerSaysSo) {
  struct Fault {
    const char* where;
    AtomicStep step;
    double at;  // the share of the content written before the failure
  };
  const Fault faults[] = {
      {"the first write", AtomicStep::Write, 0.0},
      {"halfway through", AtomicStep::Write, 0.5},
      {"the flush", AtomicStep::Flush, 1.0},
  };
  for (const Kind& kind : kinds()) {
    const Versions v = versionsOf(kind);
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(kind.name) + ", " + f.where);
      std::set<std::string> before = namesIn(folderOf(kind.target));
      const size_t failAt = size_t(double(v.size[1]) * f.at);
      std::string why;
      bool saved = false;
      {
        platform::ScopedAtomicFileHook full([&](AtomicStep step, size_t written, size_t& n) {
          if (step != f.step) return 0;
          if (step == AtomicStep::Write && written < failAt) {
            n = std::min(n, failAt - written);
            return 0;
          }
          return ENOSPC;
        });
        saved = kind.save(1, &why);
      }
      EXPECT_FALSE(saved) << "the save reported success";
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(contentOf(kind), v.content[0]) << "the old file is gone or changed";
      std::set<std::string> after = namesIn(folderOf(kind.target));
      if (kind.keeps) {
        EXPECT_EQ(after.count(kind.keeps), 1u) << "the changes are not kept in " << kind.keeps;
        after.erase(kind.keeps);
        before.erase(kind.keeps);
      }
      EXPECT_EQ(after, before) << "the temporary file stayed";
      // Where the caller gives a reason, it is the full disk.
      if (kind.saysWhy) {
        EXPECT_TRUE(why.find(std::strerror(ENOSPC)) != std::string::npos || why.find("disk full") != std::string::npos)
            << why;
      }
    }
  }
}

}  // namespace
