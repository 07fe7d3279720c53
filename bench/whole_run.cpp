// Whole runs of vibmol on the 98-atom chain example: in Cartesian
// coordinates only (internal part skipped) and through the full internal
// coordinate set of examples/chain.answers (B, A, every matrix printed, all
// mode files written), each followed by one isotopomer pass.
//
// Each benchmark works in a fresh temporary folder. The archive is made once
// by the logsift beside the vibmol binary. The in-process runs call the
// driver's entry point; the Binary runs start the program itself, process
// start and all (timed by the clock: the time is spent in the child).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>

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
  ChainFolder() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("vibmol_bench_" + std::to_string(rd()));
    fs::create_directories(dir_);
    fs::copy_file(fs::path(VIBMOL_EXAMPLES_DIR) / "chain.log", dir_ / "chain.log");
    const fs::path logsift = fs::path(VIBMOL_BIN).parent_path() / "logsift";
    if (!fs::exists(logsift)) {
      error_ = "logsift not built beside " + std::string(VIBMOL_BIN);
      return;
    }
    const std::string cmd = "cd '" + dir_.string() + "' && echo y | '" + logsift.string() +
                            "' chain > logsift.console 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(dir_ / "chain.arch"))
      error_ = "logsift could not make chain.arch in " + dir_.string();
  }
  ~ChainFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ChainFolder(const ChainFolder&) = delete;
  ChainFolder& operator=(const ChainFolder&) = delete;

  const fs::path& path() const { return dir_; }
  const std::string& error() const { return error_; }

 private:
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

std::string internalAnswers() {
  return readFile(fs::path(VIBMOL_EXAMPLES_DIR) / "chain.answers");
}

void BM_WholeRunSkip(benchmark::State& state) { inProcess(state, kSkipAnswers); }
void BM_WholeRunInternal(benchmark::State& state) { inProcess(state, internalAnswers()); }
void BM_BinarySkip(benchmark::State& state) { binary(state, kSkipAnswers); }
void BM_BinaryInternal(benchmark::State& state) { binary(state, internalAnswers()); }

BENCHMARK(BM_WholeRunSkip)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WholeRunInternal)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BinarySkip)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BinaryInternal)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
