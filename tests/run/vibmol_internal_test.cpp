// The internal part through the group-code dialogue: B*A = I from the
// printed matrices, and Wilson's GF route from the printed B and internal
// force constants against the Cartesian frequencies.
#include "run/run_support.hpp"

namespace {

using namespace runtest;

// Wilson's GF route: G = B M^-1 B^T from the printed B and masses, Fq as
// printed (mdyne/A); its eigenvalues against the Cartesian section.
void checkGfRoute(const std::string& report, int q) {
  const auto b = printedMatrix(report, "B-MATRIX .... { Q = B*(X - X0) }");
  const auto fq = printedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)");
  const auto masses = printedMasses(report, 0);
  const int n = static_cast<int>(masses.size());
  ASSERT_EQ(static_cast<int>(b.size()), q);
  ASSERT_EQ(static_cast<int>(fq.size()), q);
  std::vector<double> g(q * q, 0.0), f(q * q);
  for (int i = 0; i < q; ++i) {
    ASSERT_EQ(static_cast<int>(b[i].size()), n);
    ASSERT_EQ(static_cast<int>(fq[i].size()), q);
    for (int j = 0; j < q; ++j) {
      for (int k = 0; k < n; ++k) g[i * q + j] += b[i][k] * b[j][k] / masses[k];
      f[i * q + j] = fq[i][j];
    }
  }
  const auto values = gfEigenvalues(g, f, q);
  const auto modes = lMatrixModes(report);
  ASSERT_EQ(static_cast<int>(modes.size()), q);
  std::vector<double> printed;
  for (const auto& md : modes) printed.push_back(md.frequency);
  std::sort(printed.begin(), printed.end());
  for (int k = 0; k < q; ++k) {
    const double nu = frequencyOf(values[k] / 15.568941);
    if (std::fabs(nu) >= 200.0) {
      EXPECT_NEAR(printed[k], nu, 0.05) << k;
    }
  }
}

TEST(VibmolInternal, WaterStretchesAndBend) {
  TempDir dir;
  const Model m = water();
  writeFile(dir / "w.arch", wrap(entryText(m)));
  // Internal part; code 1 (both O-H stretches), code 13 (X H O = 3 2 1), end.
  const RunResult r = vibmol(dir, "w", answers("water_internal"));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string report = readFile(dir / "w.out");
  EXPECT_TRUE(fs::exists(dir / "chan.1"));
  EXPECT_TRUE(fs::exists(dir / "chan.4"));
  EXPECT_NE(report.find("DEFINITION OF INTERNAL DISPLACEMENT COORDINATES"), std::string::npos);

  const auto b = printedMatrix(report, "B-MATRIX .... { Q = B*(X - X0) }");
  const auto a = printedMatrix(report, " A-MATRIX ... { X = X0 + A*Q }");
  const auto fq = printedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)");
  const int q = 3, n = 9;
  ASSERT_EQ(b.size(), 3u);
  ASSERT_EQ(a.size(), 9u);
  ASSERT_EQ(fq.size(), 3u);
  for (const auto& row : b) ASSERT_EQ(row.size(), 9u);
  for (const auto& row : a) ASSERT_EQ(row.size(), 3u);

  // B*A is the unit matrix (eight printed decimals).
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += b[i][k] * a[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-6) << i << j;
    }
  // The stretch rows are unit vectors along the bonds.
  EXPECT_NEAR(b[0][3] * b[0][3] + b[0][4] * b[0][4] + b[0][5] * b[0][5], 1.0, 1e-7);

  checkGfRoute(report, q);
}

TEST(VibmolInternal, RealWaterThroughTheDialogue) {
  const fs::path source = fs::path(VIBMOL_DATA_DIR) / "logs" / "h2o_g4_multiarchive.log";
  if (!fs::exists(source)) GTEST_SKIP() << "real logs absent: " << source;
  TempDir dir;
  fs::copy_file(source, dir / "w.log");
  ASSERT_EQ(runIn(dir, LOGSIFT_BIN, "w", "n\ny\n").status, 0);
  const RunResult r = vibmol(dir, "w", answers("water_internal"));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  checkGfRoute(readFile(dir / "w.out"), 3);
}

TEST(VibmolInternal, RedundantSetIsLeftOut) {
  TempDir dir;
  const Model m = water();
  writeFile(dir / "w.arch", wrap(entryText(m)));
  const RunResult r = vibmol(dir, "w", answers("water_redundant"));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string line =
      " more internal coordinates (5) than vibrational modes (3): the set is redundant,"
      " the internal part is left out\n";
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  const std::string report = readFile(dir / "w.out");
  EXPECT_NE(report.find(line), std::string::npos);
  EXPECT_EQ(report.find("B-MATRIX"), std::string::npos);
  EXPECT_EQ(report.find("QUADRATIC FORCE-CONSTANTS"), std::string::npos);
  // The Cartesian analysis goes on unchanged.
  const auto modes = lMatrixModes(report);
  const auto nu = modelFrequencies(m, m.masses());
  ASSERT_EQ(modes.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(modes[k].frequency, nu[6 + k], 2e-3);
}

// The same bend twice and nothing else: rows 1 and 2 of B are equal, so
// S1 - S2 vanishes (weights 1/sqrt 2 each), and one bend covers one of the
// three vibrations. The set is named and left out; the analysis goes
// on in Cartesian coordinates, the isotopomer pass included.
TEST(VibmolInternal, DependentSetIsNamedAndLeftOut) {
  TempDir dir;
  writeFile(dir / "w.arch", wrap(entryText(water())));
  const RunResult r = vibmol(dir, "w", answers("water_dependent"));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string report = readFile(dir / "w.out");
  for (const std::string& line :
       {std::string(" coordinates 1 and 2 are dependent: 0.71 S1 - 0.71 S2 = 0\n"),
        std::string(" the set covers 1 of 3 vibrational motions: 2 not covered; atoms moving most: "),
        std::string(" the set is dependent, the internal part is left out\n")}) {
    EXPECT_EQ(countOf(r.out, line), 1u) << line;
    EXPECT_EQ(countOf(report, line), 1u) << line;
  }
  EXPECT_FALSE(contains(report, "B-MATRIX"));
  EXPECT_FALSE(contains(report, "POTENTIAL ENERGY DISTRIBUTION"));
  EXPECT_FALSE(contains(r.out, "G MATRIX SINGULAR"));
  EXPECT_EQ(countOf(report, "THE (cartesian)-L MATRIX & FREQUENCIES"), 2u);
}

}  // namespace
