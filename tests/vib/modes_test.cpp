#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "vib_model.hpp"

using vibtest::blanks;
using vibtest::fixed;
using vibtest::integer;
using vibtest::lines;
using vibtest::Model;

namespace {

constexpr double kDivisor = 0.00019453400542547;
constexpr double kMdyne = 15.568941;

double frequencyOf(double lambda) {
  return lambda >= 0 ? std::sqrt(lambda) / kDivisor : -std::sqrt(-lambda) / kDivisor;
}

// One record of an L matrix section: ten coefficients on the first line,
// then lines of ten after 26 blanks.
std::string modeRecord(int k, double nu, const double* column, int n) {
  std::string s = "\n" + blanks(5) + integer(3, k) + "." + blanks(2) + fixed(10, 4, nu) + blanks(5);
  for (int j = 0; j < n; ++j) {
    if (j > 0 && j % 10 == 0) s += "\n" + blanks(26);
    s += fixed(10, 6, column[j]);
  }
  return s + "\n";
}

std::string sixPerLine(const std::vector<double>& v) {
  std::string s = "\n";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0 && i % 6 == 0) s += "\n";
    s += fixed(12, 5, v[i]);
  }
  return s + "\n";
}

const std::string kLHeading =
    "\n\n\n      THE (cartesian)-L MATRIX & FREQUENCIES \n\n" + blanks(15) + "FREQ" + blanks(12) +
    "COEFFICIENTS\n";

// The report up to the IR section (whose heading opens with two empty lines).
std::string modeSections(const std::string& report) {
  const auto end = report.find("\n\n DMU/D");
  return report.substr(0, end);
}

TEST(NormalModes, EigenvaluesToFrequenciesAndTheReportLayout) {
  Model m;
  m.addAtom("X", 1.0, 0.0, 0.0, 0.0);
  m.F(0, 0) = 0.0001;
  m.F(1, 1) = 0.25;
  m.F(2, 2) = -0.0001;
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.run(work);
  // Increasing magnitude; of two equal magnitudes the first keeps its place.
  EXPECT_NEAR(m.lambda[0], 0.0001, 1e-16);
  EXPECT_NEAR(m.lambda[1], -0.0001, 1e-16);
  EXPECT_NEAR(m.lambda[2], 0.25, 1e-15);
  const double nu[3] = {51.4049, -51.4049, 2570.2447};  // by hand, to four decimals
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(work.frequency[k], nu[k], 5e-5);

  std::string expect = "\nREDUCED MASSES\n" + sixPerLine({1.0, 1.0, 1.0}) + "\nFORCE CONSTANTS\n" +
                       sixPerLine({0.0001, -0.0001, 0.25}) + kLHeading;
  for (int k = 0; k < 3; ++k) expect += modeRecord(k + 1, nu[k], &m.l[k * 3], 3);
  EXPECT_EQ(modeSections(m.report.str()), expect);
  EXPECT_EQ(m.console.str().find("IERR"), std::string::npos);
}

// A single atom with the non-linear count of external modes has no
// vibration at all: the sections are written empty.
TEST(NormalModes, MoreExternalModesThanCoordinates) {
  Model m;
  m.e = 6;
  m.modeFileSwitch = 0;  // and no mode file is due
  m.addAtom("Ne", 19.992440, 0.0, 0.0, 0.0);
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.run(work);
  EXPECT_EQ(modeSections(m.report.str()),
            "\nREDUCED MASSES\n\n\n\nFORCE CONSTANTS\n\n\n" + kLHeading);
  EXPECT_EQ(m.nomos.str(), "");
}

struct Diatomic {
  const char* name;
  double m1, m2;
};

// A stretch along z with force constant k: lambda = k (1/m1 + 1/m2), the unit
// eigenvector is (sqrt m2, -sqrt m1)/sqrt(m1 + m2) on the two z coordinates.
TEST(NormalModes, DiatomicClosedForm) {
  const Diatomic cases[] = {{"homonuclear", 14.003074, 14.003074},
                            {"heteronuclear", 1.007825, 34.968853}};
  const double k = 0.33;
  for (const auto& c : cases) {
    Model m;
    m.e = 5;
    m.addAtom("A", c.m1, 0.0, 0.0, 0.0);
    m.addAtom("B", c.m2, 0.0, 0.0, 1.27);
    m.F(2, 2) = m.F(5, 5) = k;
    m.F(2, 5) = m.F(5, 2) = -k;
    vibmol::vib::NormalModeWork work = vibtest::largeWork();
    m.run(work);
    const double lambda = k * (1.0 / c.m1 + 1.0 / c.m2);
    const double mu = 2.0 * c.m1 * c.m2 / (c.m1 + c.m2);
    EXPECT_NEAR(m.lambda[5], lambda, 1e-13) << c.name;
    EXPECT_NEAR(work.frequency[5], frequencyOf(lambda), 1e-8) << c.name;
    EXPECT_NEAR(work.reducedMass[0], mu, 1e-11) << c.name;
    if (c.m1 == c.m2) {
      EXPECT_NEAR(work.reducedMass[0], c.m1, 1e-11);
    }
    EXPECT_NEAR(work.forceConstant[0], 2.0 * k, 1e-12) << c.name;
    const double sign = m.L(2, 5) > 0 ? 1.0 : -1.0;
    const double expectL[6] = {0.0, 0.0, sign * std::sqrt(c.m2 / (c.m1 + c.m2)),
                               0.0, 0.0, -sign * std::sqrt(c.m1 / (c.m1 + c.m2))};
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(m.L(j, 5), expectL[j], 1e-12) << c.name << " " << j;

    const std::string expect = "\nREDUCED MASSES\n" + sixPerLine({mu}) + "\nFORCE CONSTANTS\n" +
                               sixPerLine({2.0 * k}) + kLHeading +
                               modeRecord(6, frequencyOf(lambda), expectL, 6);
    EXPECT_EQ(modeSections(m.report.str()), expect) << c.name;
  }
}

// Four atoms: n = 12, so each record takes a second line of two coefficients.
TEST(NormalModes, TwelveCoordinatesWrapAfterTen) {
  Model m;
  m.e = 6;
  for (int a = 0; a < 4; ++a) m.addAtom("H", 1.0 + a, a, 0.5 * a, 0.0);
  for (int j = 0; j < 12; ++j)
    for (int l = 0; l < 12; ++l) m.F(j, l) = (j == l ? 0.01 * (j + 1) : 0.001 / (1 + j + l));
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.run(work);
  const std::string report = modeSections(m.report.str());
  for (int k = 6; k < 12; ++k) {
    const std::string rec = modeRecord(k + 1, work.frequency[k], &m.l[k * 12], 12);
    EXPECT_NE(report.find(rec.substr(0, rec.size() - 1)), std::string::npos) << "mode " << k + 1;
  }
  const auto out = lines(report);
  EXPECT_EQ(std::count_if(out.begin(), out.end(),
                          [](const std::string& s) { return s.rfind(blanks(26), 0) == 0 && s.size() == 46; }),
            6);
}

TEST(NormalModes, ImaginaryModeKeepsItsPlaceByMagnitude) {
  Model m;
  m.addAtom("X", 4.0, 0.0, 0.0, 0.0);
  m.F(0, 0) = 0.5 * 4.0;
  m.F(1, 1) = -0.2 * 4.0;
  m.F(2, 2) = 0.1 * 4.0;
  const std::vector<double> before = m.f;
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.run(work);
  EXPECT_NEAR(work.frequency[0], frequencyOf(0.1), 1e-8);
  EXPECT_NEAR(work.frequency[1], -std::sqrt(0.2) / kDivisor, 1e-8);
  EXPECT_NEAR(work.frequency[2], frequencyOf(0.5), 1e-8);
  EXPECT_LT(work.forceConstant[1], 0.0);
  EXPECT_EQ(m.f, before);  // F is not changed
}

// Water with a diagonal valence force field F = B^T K B. The vibrational
// eigenvalues must be those of the GF problem in internal coordinates,
// solved here by Jacobi rotations on K^1/2 G K^1/2.
struct Water : ::testing::Test {
  Model m;
  const double kr = 8.4, kb = 0.76;  // mdyne/A, mdyne A/rad^2
  std::vector<double> gfLambda, gfVectors;

  void SetUp() override {
    m.e = 6;
    vibtest::addWater(m);
    m.setBRow(0, [](const std::vector<double>& x) { return vibtest::distance(x, 0, 1); });
    m.setBRow(1, [](const std::vector<double>& x) { return vibtest::distance(x, 0, 2); });
    m.setBRow(2, [](const std::vector<double>& x) { return vibtest::bendAngle(x, 1, 0, 2); });
    m.setForceField({kr / kMdyne, kr / kMdyne, kb / kMdyne});
    std::vector<double> s(9);
    const double root[3] = {std::sqrt(kr / kMdyne), std::sqrt(kr / kMdyne), std::sqrt(kb / kMdyne)};
    for (int i = 0; i < 3; ++i)
      for (int i2 = 0; i2 < 3; ++i2) {
        double g = 0.0;
        for (int j = 0; j < 9; ++j) g += m.B(i, j) * m.B(i2, j) / m.molecule.massPerCoordinate[j];
        s[i2 * 3 + i] = root[i] * g * root[i2];
      }
    vibtest::jacobi(s, 3, gfLambda, gfVectors);
  }

  // Turns B's rows into (r1 + r2)/sqrt 2, (r1 - r2)/sqrt 2, bend.
  void symmetrise() {
    for (int j = 0; j < 9; ++j) {
      const double r1 = m.B(0, j), r2 = m.B(1, j);
      m.B(0, j) = (r1 + r2) / std::sqrt(2.0);
      m.B(1, j) = (r1 - r2) / std::sqrt(2.0);
    }
  }
};

TEST_F(Water, FrequenciesAgreeWithTheInternalCoordinateProblem) {
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.run(work);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(m.lambda[6 + k], gfLambda[k], 1e-9 * gfLambda[k]) << k;
    EXPECT_NEAR(work.frequency[6 + k], frequencyOf(gfLambda[k]), 1e-4) << k;
  }
  for (int k = 0; k < 6; ++k) EXPECT_LT(std::fabs(m.lambda[k]), 1e-8);

  // The same eigenvectors as a second, independent solve of the 9 x 9 problem.
  std::vector<double> mw(81), values, vectors;
  for (int j = 0; j < 9; ++j)
    for (int l = 0; l < 9; ++l)
      mw[l * 9 + j] = m.F(j, l) / std::sqrt(m.molecule.massPerCoordinate[j] *
                                             m.molecule.massPerCoordinate[l]);
  vibtest::jacobi(mw, 9, values, vectors);
  for (int k = 0; k < 3; ++k) {
    const double* v = &vectors[(6 + k) * 9];
    double dot = 0.0, mu = 0.0;
    for (int j = 0; j < 9; ++j) {
      dot += v[j] * m.L(j, 6 + k);
      mu += m.molecule.massPerCoordinate[j] * v[j] * v[j];
    }
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9) << k;
    // Reduced mass: mass-weighted square norm of the unit eigenvector.
    EXPECT_NEAR(work.reducedMass[k], mu, 1e-9) << k;
    EXPECT_NEAR(work.forceConstant[k], values[6 + k] * mu, 1e-9) << k;
  }

  // Three modes numbered 7, 8, 9, each on a single line of nine coefficients.
  const auto out = lines(modeSections(m.report.str()));
  ASSERT_GE(out.size(), 6u);
  for (int k = 0; k < 3; ++k) {
    const std::string& line = out[out.size() - 5 + 2 * k];
    EXPECT_EQ(line.substr(0, 9), blanks(5) + "  " + std::to_string(7 + k) + ".");
    EXPECT_EQ(line.size(), 9u + 2 + 10 + 5 + 90);
  }
}

TEST_F(Water, InternalForceConstantsAndDistribution) {
  symmetrise();
  m.q = 3;
  m.setGeneralizedInverse(3);
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.run(work);

  // The force field comes back in the symmetrised coordinates.
  const double k[3] = {kr, kr, kb};
  for (int i = 0; i < 3; ++i)
    for (int i2 = 0; i2 < 3; ++i2)
      EXPECT_NEAR(m.fq[i2 * 300 + i], i == i2 ? k[i] : 0.0, 1e-6) << i << "," << i2;

  // Lq^T Fq Lq is the diagonal of the eigenvalues (in mdyne units), and the
  // modes summed over give back G = B M^-1 B^T.
  auto lq = [&](int mode, int i) { return work.internalL[i * 300 + mode]; };
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double s = 0.0, g = 0.0, gm = 0.0;
      for (int i = 0; i < 3; ++i)
        for (int i2 = 0; i2 < 3; ++i2) s += lq(a, i) * m.fq[i2 * 300 + i] * lq(b, i2);
      for (int mode = 0; mode < 3; ++mode) g += lq(mode, a) * lq(mode, b);
      for (int j = 0; j < 9; ++j) gm += m.B(a, j) * m.B(b, j) / m.molecule.massPerCoordinate[j];
      EXPECT_NEAR(s, a == b ? kMdyne * m.lambda[6 + a] : 0.0, 1e-6) << a << "," << b;
      EXPECT_NEAR(g, gm, 1e-9) << a << "," << b;
    }

  // Bend first, then the symmetric stretch, then the antisymmetric one (all
  // of its energy in coordinate 2).
  const std::string report = m.report.str();
  const auto ped = lines(report.substr(report.find("     POTENTIAL ENERGY")));
  ASSERT_GE(ped.size(), 7u);
  const std::regex first(R"(^ {5} {2}(\d)\. {2}.{20} {5}  (\d)\((...)\.\).*)");
  const int dominant[3] = {3, 1, 2};
  for (int mode = 0; mode < 3; ++mode) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(ped[4 + mode], match, first)) << ped[4 + mode];
    EXPECT_EQ(std::stoi(match[1]), mode + 1);
    EXPECT_EQ(std::stoi(match[2]), dominant[mode]) << ped[4 + mode];
    EXPECT_GT(std::stoi(match[3]), 50) << ped[4 + mode];
  }
  EXPECT_NE(ped[6].find("  2(100.)"), std::string::npos) << ped[6];
  EXPECT_EQ(ped[6].size(), 36u + 9);  // one contribution only
  // The console shows the same records.
  EXPECT_NE(m.console.str().find(ped[4] + "\n" + ped[5] + "\n" + ped[6] + "\n"), std::string::npos);
  // The heading of the internal force constants comes before their matrix.
  EXPECT_NE(report.find("\n\n     QUADRATIC FORCE-CONSTANTS (in internals)\n\n\n"), std::string::npos);
  EXPECT_NE(report.find("      THE ('internal')-L MATRIX & FREQUENCIES \n"), std::string::npos);
}

// With the plain bond stretches the antisymmetric mode shares its energy
// equally between them, with opposite phases; the first listed is positive.
TEST_F(Water, PlainStretchesShareTheAntisymmetricMode) {
  m.q = 3;
  m.setGeneralizedInverse(3);
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.run(work);
  const std::string report = m.report.str();
  const auto ped = lines(report.substr(report.find("     POTENTIAL ENERGY")));
  ASSERT_GE(ped.size(), 7u);
  const std::regex pair(R"(^.{36}  ([12])\( 50\.\)  -([12])\( 50\.\)$)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(ped[6], match, pair)) << ped[6];
  EXPECT_NE(match[1], match[2]);
}

}  // namespace

namespace {

// The first analysis writes one file per vibration without internal
// coordinates, and one per internal coordinate (modes e+1..e+q) with them.
TEST_F(Water, ModeFilesOfTheFirstAnalysis) {
  for (int q : {0, 2}) {
    vibtest::TempDir dir;
    Model run;
    run.molecule = m.molecule;
    run.f = m.f;
    run.b = m.b;
    run.e = 6;
    run.q = q;
    if (q) run.setGeneralizedInverse(q);
    run.stem = dir.file("h2o");
    run.modeFileSwitch = 0;
    vibmol::vib::NormalModeWork work = vibtest::largeWork();
    run.run(work);
    const int written = q ? q : 3;
    const auto blocks = lines(run.nomos.str());
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(5 * written)) << "q = " << q;
    for (int t = 1; t <= written; ++t) {
      const int mode = 6 + written - t;  // highest first
      EXPECT_EQ(blocks[5 * (t - 1) + 1], fixed(10, 2, work.frequency[mode])) << q << " " << t;
      const auto file = lines(vibtest::readFile(dir.file("h2o.nomo." + std::to_string(t) + ".xyz")));
      ASSERT_EQ(file.size(), 105u);
      EXPECT_EQ(file[1], fixed(10, 2, work.frequency[mode]));
      // The displacements are the columns of L as the analysis returns them.
      EXPECT_EQ(blocks[5 * (t - 1) + 3].substr(47),
                fixed(15, 6, run.L(3, mode)) + fixed(15, 6, run.L(4, mode)) +
                    fixed(15, 6, run.L(5, mode)));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("h2o.nomo." + std::to_string(written + 1) + ".xyz")));
  }
}

TEST_F(Water, LaterAnalysesWriteNoModeFiles) {
  vibtest::TempDir dir;
  m.stem = dir.file("h2o");
  m.modeFileSwitch = 3;
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.run(work);
  EXPECT_EQ(m.nomos.str(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
