// Every real log, through logsift and vibmol, against the frequencies and
// IR intensities the calculation itself reported.
#include <cstdio>
#include <map>

#include "run/run_support.hpp"

namespace {

using namespace runtest;

// One log to test. The name finds the log and its table of reported values; the short stem names
// the working files and the test.
struct RealLog {
  const char* name;
  const char* stem;
  int entry;  // 1-based entry to accept
};

// Where the entry is 2, the first archive in the log is declined and the second accepted.
const RealLog kLogs[] = {
    {"h2o_g4_multiarchive", "h2o", 2},
    {"methanol_optfreq_pipe_crlf", "meoh", 2},
    {"hcn_optfreq_linear_cinfv", "hcn", 2},
    {"dvb_freq_hpmodes_c2h", "dvb", 1},
    {"dvb_raman_pipe_zmatrix", "dvbz", 1},
    {"aminox_optfreq_at_in_user", "amin", 2},
    {"claisen_ts_optfreq", "clai", 2},
    {"pm6_ts53_two_hessian_archives", "pm6", 2},
};

struct Reported {
  std::vector<double> frequency, intensity;
};

// Reads the table that belongs to a log. The reduced mass and force constant are read only to
// reach the intensity in the fifth column. A line that does not give all five numbers is skipped,
// so the two vectors stay equally long.
Reported readReported(const fs::path& p) {
  Reported r;
  std::istringstream in(readFile(p));
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::istringstream l(line);
    int mode;
    double f, mu, k, ir;
    if (l >> mode >> f >> mu >> k >> ir) {
      r.frequency.push_back(f);
      r.intensity.push_back(ir);
    }
  }
  return r;
}

// Test listings show the log by its short name rather than its bytes.
void PrintTo(const RealLog& log, std::ostream* os) { *os << log.stem; }

class RealLogs : public ::testing::TestWithParam<RealLog> {};

TEST_P(RealLogs, FrequenciesAndIntensitiesAsReported) {
  const RealLog& log = GetParam();
  const fs::path data = VIBMOL_DATA_DIR;
  const fs::path source = data / "logs" / (std::string(log.name) + ".log");
  // The logs may be absent; the test is then skipped and does not fail.
  if (!fs::exists(source)) GTEST_SKIP() << "real logs absent: " << source;
  TempDir dir;
  fs::copy_file(source, dir / (std::string(log.stem) + ".log"));
  std::string accept;
  // Answers for logsift: no to each entry before the wanted one, then yes. Entry 2 gives n, y;
  // entry 1 gives y alone.
  for (int i = 1; i < log.entry; ++i) accept += "n\n";
  accept += "y\n";
  const RunResult sift = runIn(dir, LOGSIFT_BIN, log.stem, accept);
  ASSERT_EQ(sift.status, 0) << sift.err;

  // Cartesian path, then one isotopomer pass with unchanged masses.
  const RunResult r = vibmol(dir, log.stem, answers("cartesian_one_pass"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = readFile(dir / (std::string(log.stem) + ".out"));
  const auto modes = lMatrixModes(report, 0);
  const auto ir = intensities(report, 0);
  const Reported expected = readReported(data / "reported" / (std::string(log.name) + ".txt"));
  // The counts must agree before sorting, because modes are then paired by position alone.
  ASSERT_EQ(modes.size(), expected.frequency.size());
  ASSERT_EQ(ir.size(), modes.size());

  // vibmol orders by |eigenvalue|: sort by value before pairing.
  std::vector<std::pair<double, double>> got;
  // The intensity travels with its frequency through the sort. An imaginary mode is negative and
  // moves to the front, wherever its size had placed it.
  for (std::size_t i = 0; i < modes.size(); ++i) got.push_back({modes[i].frequency, ir[i]});
  std::sort(got.begin(), got.end());
  std::vector<std::pair<double, double>> want;
  for (std::size_t i = 0; i < expected.frequency.size(); ++i)
    want.push_back({expected.frequency[i], expected.intensity[i]});
  std::sort(want.begin(), want.end());

  double worstHigh = 0, worstLow = 0, worstIr = 0;
  // The limit depends on the reported frequency: 0.05 cm-1 from 200 upwards and 2 cm-1 below,
  // where a small change in the force constants moves a frequency much more.
  for (std::size_t i = 0; i < got.size(); ++i) {
    const double d = std::fabs(got[i].first - want[i].first);
    const bool high = std::fabs(want[i].first) >= 200.0;
    EXPECT_LE(d, high ? 0.05 : 2.0) << "mode " << i << ": " << got[i].first << " vs " << want[i].first;
    (high ? worstHigh : worstLow) = std::max(high ? worstHigh : worstLow, d);
    // Intensities are compared only for the higher modes and for bands above 1, since a relative
    // error says little about a band near zero. A band of 100 may differ by 0.5 + 0.005 = 0.505.
    if (high && want[i].second > 1.0) {
      // 0.5 %, plus half a unit of the printed F8.2 field.
      const double rel = std::fabs(got[i].second - want[i].second) / want[i].second;
      EXPECT_LE(std::fabs(got[i].second - want[i].second), 0.005 * want[i].second + 0.005)
          << "mode " << i << " at " << want[i].first << ": " << got[i].second << " vs "
          << want[i].second;
      // Kept as a fraction; the summary multiplies it by 100 to give percent.
      worstIr = std::max(worstIr, rel);
    }
  }
  std::printf("[ real log ] %-32s modes %3zu  max |dnu| >=200: %.4f cm-1  <200: %.4f cm-1  "
              "max IR rel (>=200, >1 km/mol): %.4f %%\n",
              log.name, got.size(), worstHigh, worstLow, 100.0 * worstIr);
  // The properties go into the test framework's result file, so the worst deviations can be
  // followed even when the test passes.
  RecordProperty("max_dnu_high", std::to_string(worstHigh));
  RecordProperty("max_dnu_low", std::to_string(worstLow));
  RecordProperty("max_ir_rel_percent", std::to_string(100.0 * worstIr));

  // The unchanged isotopomer repeats the frequencies.
  const auto again = lMatrixModes(report, 1);
  // The second pass must have as many modes as the first before they are compared one by one, in
  // the program's own order.
  ASSERT_EQ(again.size(), modes.size());
  for (std::size_t i = 0; i < modes.size(); ++i)
    EXPECT_NEAR(again[i].frequency, modes[i].frequency, 1e-4);
}

// Test names must be unique and made of letters, digits and underscores, so a new stem has to keep
// to that.
INSTANTIATE_TEST_SUITE_P(Data, RealLogs, ::testing::ValuesIn(kLogs),
                         [](const auto& info) { return std::string(info.param.stem); });

}  // namespace
