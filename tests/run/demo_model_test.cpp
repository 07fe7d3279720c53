// The shipped demo, end to end: examples/water.log was made from a diagonal
// valence force field (f(OH) = 7.7 mdyne/A for each stretch, f(HOH) =
// 0.70 mdyne A/rad^2 for the bend, no coupling) and examples/water.answers
// builds exactly those three coordinates through the dialogue. So the
// internal force constants must come back as the model's own constants, and
// the energy of each mode lies where the model puts it: all of the bend in
// the bend, the stretch modes shared equally by the two equivalent O-H bonds.
#include <cmath>

#include "run/run_support.hpp"

namespace {

using namespace runtest;

// The first "n" PED records after the first PED heading: the text after the
// intensity column, blanks squeezed.
std::vector<std::string> pedContributions(const std::string& report, int n) {
  std::vector<std::string> out;
  const std::size_t p = report.find("POTENTIAL ENERGY DISTRIBUTION");
  if (p == std::string::npos) return out;
  const auto lines = splitLines(report.substr(p));
  for (std::size_t i = 4; i < lines.size() && static_cast<int>(out.size()) < n; ++i) {
    if (lines[i].size() <= 36) break;
    std::string squeezed;
    for (char c : lines[i].substr(36))
      if (c != ' ') squeezed += c;
    out.push_back(squeezed);
  }
  return out;
}

TEST(DemoModel, InternalForceConstantsAreTheModelsAndThePedFollowsIt) {
  TempDir dir;
  fs::copy_file(fs::path(VIBMOL_EXAMPLES_DIR) / "water.log", dir / "water.log");
  const RunResult sift = logsift(dir, "water", readFile(fs::path(VIBMOL_EXAMPLES_DIR) /
                                                        "water.logsift.answers"));
  ASSERT_EQ(sift.status, 0) << sift.err;
  const RunResult run =
      vibmol(dir, "water", readFile(fs::path(VIBMOL_EXAMPLES_DIR) / "water.answers"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  const std::string report = readFile(dir / "water.out");

  const auto fq = printedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)");
  ASSERT_EQ(fq.size(), 3u);
  const double model[3] = {7.7, 7.7, 0.70};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(fq[i].size(), 3u);
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(fq[i][j], i == j ? model[i] : 0.0, 2e-5) << i << "," << j;
  }

  // Modes in increasing frequency: the bend, then the two stretch modes.
  const auto ped = pedContributions(report, 3);
  ASSERT_EQ(ped.size(), 3u);
  EXPECT_EQ(ped[0], "3(100.)");
  for (int k = 1; k < 3; ++k) {
    // Equal shares of the two stretches (their phase tells the symmetric mode
    // from the antisymmetric one); the bend takes no part.
    const bool same = ped[k] == "1(50.)2(50.)" || ped[k] == "2(50.)1(50.)";
    const bool opposite = ped[k] == "1(50.)-2(50.)" || ped[k] == "2(50.)-1(50.)";
    EXPECT_TRUE(same || opposite) << ped[k];
  }
  EXPECT_NE(ped[1] == "1(50.)2(50.)" || ped[1] == "2(50.)1(50.)",
            ped[2] == "1(50.)2(50.)" || ped[2] == "2(50.)1(50.)")
      << "one stretch mode is in phase, the other out of phase: " << ped[1] << " " << ped[2];
}

}  // namespace
