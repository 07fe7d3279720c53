// Writing a matrix listing through an edit list, against the same numbers
// through snprintf, into a string buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "textio/textio.hpp"

namespace {

// Times two ways of formatting the same table of numbers into a string stream, one through an
// EditList and one through snprintf. Both take identical values, made before the timed loop, and
// lay out a record alike, so their rates compare directly. kPerRecord must agree with the repeat
// count in the edit list.
constexpr int kRecords = 10000;
constexpr int kPerRecord = 9;

std::vector<double> values() {
  std::vector<double> v(static_cast<std::size_t>(kRecords) * kPerRecord);
  unsigned x = 12345;
  for (double& d : v) {
    x = x * 1103515245u + 12345u;
    // The top 24 bits of a 32-bit x scale to [0, 1), then to [-10, 10); even -10.00000000 just
    // fills the 12 columns.
    d = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 20.0;
  }
  return v;
}

void BM_EditList(benchmark::State& state) {
  const std::vector<double> v = values();
  // Constructed once, outside the timed loop.
  static const vibmol::textio::EditList f("(2X,I3,9F12.8)");
  std::ostringstream out;
  for (auto _ : state) {
    out.str(std::string());
    for (int r = 0; r < kRecords; ++r) {
      const std::span<const double> row(v.data() + static_cast<std::size_t>(r) * kPerRecord,
                                        kPerRecord);
      vibmol::textio::write(out, f, r % 1000, row);
    }
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetItemsProcessed(state.iterations() * kRecords * kPerRecord);
}

void BM_Snprintf(benchmark::State& state) {
  const std::vector<double> v = values();
  std::ostringstream out;
  for (auto _ : state) {
    out.str(std::string());
    char line[256];
    for (int r = 0; r < kRecords; ++r) {
      int n = std::snprintf(line, sizeof line, "  %3d", r % 1000);
      for (int k = 0; k < kPerRecord; ++k) {
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%12.8f",
                           v[static_cast<std::size_t>(r) * kPerRecord + static_cast<std::size_t>(k)]);
      }
      // The newline replaces snprintf's terminating null; a record is 5 + 9 * 12 + 1 = 114
      // characters, well within the buffer.
      line[n++] = '\n';
      out.write(line, n);
    }
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetItemsProcessed(state.iterations() * kRecords * kPerRecord);
}

BENCHMARK(BM_EditList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snprintf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
