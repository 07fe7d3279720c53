// Whole runs of vibmol on the 98-atom chain example: in Cartesian
// coordinates only (internal part skipped) and through the full internal
// coordinate set of examples/chain.answers (B, A, every matrix printed, all
// mode files written), each followed by one isotopomer pass.
//
// Each benchmark works in a fresh temporary folder. The archive is made once
// by the logsift beside the vibmol binary. The in-process runs call the
// driver's entry point; the Binary runs start the program itself, process
// start and all (timed by the clock: the time is spent in the child).
//
// BM_BinaryInternalVsCopy times the internal run and `cp` copying the same
// outputs over themselves, in turns, in a folder that already holds them
// (how a user reruns), and reports the ratio of the medians: the program's
// cost against the cost of only writing what it writes. BM_Binary302 is the
// same internal run on the 302-atom chain (about 5 s, 900 coordinates).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "driver/driver.hpp"

namespace fs = std::filesystem;

namespace {

// Console answers of the Cartesian run: skip the internal part, then one
// isotopomer with a 13C in the middle of the chain.
constexpr const char* kSkipAnswers = "y\ny\n1\n16 13\nn\n";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A stream that drops everything: the console of an in-process run.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A temporary folder holding chain.arch, removed at the end.
class ChainFolder {
 public:
  explicit ChainFolder(const std::string& stem = "chain") : stem_(stem) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("vibmol_bench_" + std::to_string(rd()));
    fs::create_directories(dir_);
    fs::copy_file(fs::path(VIBMOL_EXAMPLES_DIR) / (stem + ".log"), dir_ / (stem + ".log"));
    const fs::path logsift = fs::path(VIBMOL_BIN).parent_path() / "logsift";
    if (!fs::exists(logsift)) {
      error_ = "logsift not built beside " + std::string(VIBMOL_BIN);
      return;
    }
    const std::string cmd = "cd '" + dir_.string() + "' && echo y | '" + logsift.string() +
                            "' " + stem + " > logsift.console 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(dir_ / (stem + ".arch")))
      error_ = "logsift could not make " + stem + ".arch in " + dir_.string();
  }
  ~ChainFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ChainFolder(const ChainFolder&) = delete;
  ChainFolder& operator=(const ChainFolder&) = delete;

  const fs::path& path() const { return dir_; }
  const std::string& error() const { return error_; }
  const std::string& stem() const { return stem_; }

 private:
  std::string stem_;
  fs::path dir_;
  std::string error_;
};

// Runs vibmol chain in the folder through the driver's entry point.
void inProcess(benchmark::State& state, const std::string& answers) {
  ChainFolder folder;
  if (!folder.error().empty()) {
    state.SkipWithError(folder.error().c_str());
    return;
  }
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  NullBuffer nothing;
  std::ostream console(&nothing);
  std::ostringstream err;
  const char* argv[] = {"vibmol", "chain"};
  for (auto _ : state) {
    std::istringstream in(answers);
    const int status = vibmol::driver::runVibmol(2, argv, in, console, err);
    if (status != 0) {
      state.SkipWithError(("vibmol failed: " + err.str()).c_str());
      break;
    }
  }
  fs::current_path(before);
}

// Starts the built program in the folder with the answers on its input.
void binary(benchmark::State& state, const std::string& answers) {
  ChainFolder folder;
  if (!folder.error().empty()) {
    state.SkipWithError(folder.error().c_str());
    return;
  }
  {
    std::ofstream a(folder.path() / "run.answers", std::ios::binary);
    a << answers;
  }
  const std::string cmd = "cd '" + folder.path().string() + "' && '" VIBMOL_BIN
                          "' chain < run.answers > run.console 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("vibmol exited with a failure, see run.console");
      break;
    }
  }
}

std::string internalAnswers(const std::string& stem = "chain") {
  return readFile(fs::path(VIBMOL_EXAMPLES_DIR) / (stem + ".answers"));
}

double secondsOf(const std::string& cmd, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = std::system(cmd.c_str()) == 0 && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// The internal run and cp of its outputs, in turns. The outputs are every
// file of the folder but the inputs (log, archive, geometry, answers): the
// report, the mode files, chan.1 and every result file (.json, .molden,
// .ir.*, .thermo.*, .symmetry.*, ...). Their count and size are reported
// beside the ratio.
void BM_BinaryInternalVsCopy(benchmark::State& state) {
  ChainFolder folder;
  if (!folder.error().empty()) {
    state.SkipWithError(folder.error().c_str());
    return;
  }
  const fs::path& dir = folder.path();
  {
    std::ofstream a(dir / "run.answers", std::ios::binary);
    a << internalAnswers();
  }
  const std::string run = "cd '" + dir.string() + "' && '" VIBMOL_BIN
                          "' chain < run.answers > /dev/null 2>&1";
  bool ok = true;
  secondsOf(run, ok);  // the outputs are there from here on
  const std::string list = (dir / "outputs.list").string();
  double files = 0.0, bytes = 0.0;
  {
    std::ofstream l(list);
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name == "chain.log" || name == "chain.arch" || name == "chain.xyz" ||
          name == "run.answers" || name == "logsift.console" || name == "outputs.list")
        continue;
      l << name << '\n';
      files += 1.0;
      bytes += static_cast<double>(entry.file_size());
    }
  }
  fs::create_directories(dir / "copy");
  const std::string copy = "cd '" + dir.string() + "' && xargs cp -f -t copy < outputs.list";
  secondsOf(copy, ok);
  std::vector<double> runs, copies;
  for (auto _ : state) {
    runs.push_back(secondsOf(run, ok));
    copies.push_back(secondsOf(copy, ok));
    state.SetIterationTime(runs.back());
  }
  if (!ok) {
    state.SkipWithError("vibmol or cp failed");
    return;
  }
  state.counters["run_ms"] = 1e3 * median(runs);
  state.counters["cp_ms"] = 1e3 * median(copies);
  state.counters["ratio"] = median(runs) / median(copies);
  state.counters["files"] = files;
  state.counters["MB"] = bytes / 1e6;
}

void BM_Binary302(benchmark::State& state) {
  ChainFolder folder("chain302");
  if (!folder.error().empty()) {
    state.SkipWithError(folder.error().c_str());
    return;
  }
  {
    std::ofstream a(folder.path() / "run.answers", std::ios::binary);
    a << internalAnswers("chain302");
  }
  const std::string cmd = "cd '" + folder.path().string() + "' && '" VIBMOL_BIN
                          "' chain302 < run.answers > run.console 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("vibmol exited with a failure, see run.console");
      break;
    }
  }
}

void BM_WholeRunSkip(benchmark::State& state) { inProcess(state, kSkipAnswers); }
void BM_WholeRunInternal(benchmark::State& state) { inProcess(state, internalAnswers()); }
void BM_BinarySkip(benchmark::State& state) { binary(state, kSkipAnswers); }
void BM_BinaryInternal(benchmark::State& state) { binary(state, internalAnswers()); }

BENCHMARK(BM_WholeRunSkip)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WholeRunInternal)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BinarySkip)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BinaryInternal)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BinaryInternalVsCopy)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();
BENCHMARK(BM_Binary302)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
