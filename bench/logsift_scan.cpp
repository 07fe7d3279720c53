// logsift on a large log against grep looking for the two entry markers in
// the same file, measured side by side in one run.
//
// The log (about 190 MB, 240 entries) is made once in a temporary folder:
// 240 copies of examples/chain.log, each behind some 600 KB of the lines a
// log holds between its tables. Every iteration runs, in turn,
//   logsift        answering n to every entry but the last (the whole log is read),
//   logsift --last (the whole log is read, each entry's sections followed),
//   LC_ALL=C grep -E -c '1\\1\\|1\|1\|' (output to a file: grep stops at the
// first match when it writes to /dev/null),
// and reports the medians and the ratio logsift / grep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 240;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines of the kind a log holds between its tables (SCF cycles), ~600 KB.
std::string filler() {
  std::string s;
  char line[128];
  for (int k = 0; k < 7500; ++k) {
    std::snprintf(line, sizeof line,
                  " E= -1234.%012d     Delta-E=       -0.%012d Rises=F Damp=F\n", 7919 * k,
                  104729 * k % 1000000007);
    s += line;
    if (k % 4 == 0) {
      std::snprintf(line, sizeof line, " Cycle %3d  Pass 1  IDiag  1:\n", k % 100);
      s += line;
    }
  }
  return s;
}

class BigLog {
 public:
  BigLog() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("logsift_bench_" + std::to_string(rd()));
    fs::create_directories(dir_);
    const std::string unit = filler() + readFile(fs::path(VIBMOL_EXAMPLES_DIR) / "chain.log");
    std::ofstream out(dir_ / "big.log", std::ios::binary);
    for (int k = 0; k < kEntries; ++k) out << unit;
    std::string answers;
    for (int k = 1; k < kEntries; ++k) answers += "n\n";
    answers += "y\n";
    std::ofstream(dir_ / "decline.answers", std::ios::binary) << answers;
    if (!out) error_ = "cannot write the big log in " + dir_.string();
    logsift_ = fs::path(VIBMOL_BIN).parent_path() / "logsift";
    if (!fs::exists(logsift_)) error_ = "logsift not built beside " + std::string(VIBMOL_BIN);
  }
  ~BigLog() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  BigLog(const BigLog&) = delete;
  BigLog& operator=(const BigLog&) = delete;

  const fs::path& path() const { return dir_; }
  const fs::path& logsift() const { return logsift_; }
  const std::string& error() const { return error_; }

 private:
  fs::path dir_, logsift_;
  std::string error_;
};

// Seconds a shell command takes; negative when it fails.
double timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return status == 0 ? took.count() : -1.0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_LogsiftAgainstGrep(benchmark::State& state) {
  static BigLog log;  // made once for the whole run
  if (!log.error().empty()) {
    state.SkipWithError(log.error().c_str());
    return;
  }
  const std::string cd = "cd '" + log.path().string() + "' && ";
  const std::string sift = cd + "'" + log.logsift().string() +
                           "' big < decline.answers > sift.console 2>&1";
  const std::string last = cd + "'" + log.logsift().string() + "' --last big > last.console 2>&1";
  const std::string grep = cd + "LC_ALL=C grep -E -c '1\\\\1\\\\|1\\|1\\|' big.log > grep.count";
  std::vector<double> siftTimes, lastTimes, grepTimes;
  for (auto _ : state) {
    const double g = timed(grep), s = timed(sift), l = timed(last);
    if (g < 0 || s < 0 || l < 0) {
      state.SkipWithError("a command failed; see the console files in the bench folder");
      return;
    }
    grepTimes.push_back(g);
    siftTimes.push_back(s);
    lastTimes.push_back(l);
    state.SetIterationTime(s);
  }
  if (std::atoi(readFile(log.path() / "grep.count").c_str()) != kEntries) {
    state.SkipWithError("grep did not count every entry");
    return;
  }
  const double g = median(grepTimes);
  state.counters["grep_ms"] = 1e3 * g;
  state.counters["logsift_ms"] = 1e3 * median(siftTimes);
  state.counters["last_ms"] = 1e3 * median(lastTimes);
  state.counters["ratio"] = median(siftTimes) / g;
  state.counters["ratio_last"] = median(lastTimes) / g;
  state.counters["MB"] = static_cast<double>(fs::file_size(log.path() / "big.log")) / 1e6;
}

BENCHMARK(BM_LogsiftAgainstGrep)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
