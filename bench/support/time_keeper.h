#pragma once
// The console table as usual, and each benchmark's times kept for the ratio a
// program prints against its baseline: with repetitions the median, else the
// one run. A benchmark is named by its function, plus "/" and its arguments
// when it has any ("Redraw/in_view:500/panes:3").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zevbench {

class TimeKeeper : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      if (!median && medians_.count(name)) continue;
      if (median) medians_.insert(name);
      real_[name] = r.GetAdjustedRealTime();
      cpu_[name] = r.GetAdjustedCPUTime();
      for (const auto& [key, c] : r.counters) counters_[name + "." + key] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  bool has(const std::string& name) const { return cpu_.count(name) != 0; }
  // In the benchmark's own unit; 0 for one that did not run.
  double cpu(const std::string& name) const { return get(cpu_, name); }
  double real(const std::string& name) const { return get(real_, name); }
  // a / b, or 0 when either did not run or b took no time.
  double cpuRatio(const std::string& a, const std::string& b) const { return ratio(cpu_, a, b); }
  double realRatio(const std::string& a, const std::string& b) const { return ratio(real_, a, b); }
  std::map<std::string, double> cpuTimes() const { return cpu_; }
  // A counter of the benchmark (its median with repetitions); 0 when absent.
  double counter(const std::string& name, const std::string& key) const { return get(counters_, name + "." + key); }
  std::map<std::string, double> realTimes() const { return real_; }

 private:
  static double get(const std::map<std::string, double>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? 0.0 : it->second;
  }
  static double ratio(const std::map<std::string, double>& m, const std::string& a, const std::string& b) {
    const double d = get(m, b);
    return m.count(a) && d > 0 ? get(m, a) / d : 0.0;
  }

  std::map<std::string, double> cpu_, real_, counters_;
  std::set<std::string> medians_;
};

// "a / b: wall ... = r, cpu ... = r (target: within t)", when both ran.
inline void printWallCpuRatio(const TimeKeeper& k, const char* a, const char* b, double target) {
  if (!k.realRatio(a, b) || !k.cpuRatio(a, b)) return;
  std::printf("%s / %s: wall %.4g / %.4g = %.2f, cpu %.4g / %.4g = %.2f (target: within %.1f)\n", a, b, k.real(a),
              k.real(b), k.realRatio(a, b), k.cpu(a), k.cpu(b), k.cpuRatio(a, b), target);
}

}  // namespace zevbench
