// APT charges, the Newton-Raphson step and the identification code, on
// small cases worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"

namespace {

using vibmol::Molecule;
using vibmol::driver::aptPopulation;
using vibmol::driver::EnergyChange;
using vibmol::driver::makeIdentification;
using vibmol::driver::newtonRaphsonStep;

// A molecule with a single oxygen at the given position, the smallest input for the charge and
// step tests. The arrays must be sized before an element is set.
Molecule oneAtom(double x, double y, double z) {
  Molecule m;
  m.resize(1);
  m.atomicNumber[0] = 8;
  // Symbols are two characters wide; the blank fills the second column of the A2 field in the
  // printed lines.
  m.symbol[0] = {'O', ' '};
  m.x[0] = x;
  m.y[0] = y;
  m.z[0] = z;
  m.setMass(0, 15.99491);
  return m;
}

// Splits captured output into lines without their newlines. Blank lines are kept as empty strings,
// so line counts and positions in the tests include them; empty text gives no lines at all.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// ---------------------------------------------------------------------------
// APT charges

TEST(AptPopulation, ChargeIsOneThirdOfTheTrace) {
  // d(1), d(5), d(9) are the diagonal of the polar tensor; the others must not count.
  const std::vector<double> d = {0.3, 7.0, -3.0, 11.0, 0.3, 5.5, -9.0, 2.0, 0.6};
  // The coordinates have different values and signs, so swapped columns or a lost sign would show
  // in the atom line.
  Molecule m = oneAtom(0.0, -1.5, 0.25);
  std::ostringstream report, console, file;
  std::vector<double> charges(1);
  aptPopulation(m, d, "abc                 ", report, console, file, charges);
  // The trace is 0.3 + 0.3 + 0.6 = 1.2, a third of which is 0.4. The large off-diagonal values
  // would shift the result visibly if one of them were picked up.
  EXPECT_NEAR(charges[0], 0.4, 1e-15);
  // (A2,3F15.8,5X,F8.4) by hand.
  const std::string atomLine =
      "O      0.00000000    -1.50000000     0.25000000       0.4000";
  const auto fileLines = lines(file.str());
  // Atom count, code line and one atom line. ASSERT stops here on a different count, so the
  // indexing below stays in range.
  ASSERT_EQ(fileLines.size(), 3u);
  EXPECT_EQ(fileLines[0], "            1");
  EXPECT_EQ(fileLines[2], atomLine);
  const auto reportLines = lines(report.str());
  // Here the table is framed by blank lines: blank, title, column heading, atom, blank.
  ASSERT_EQ(reportLines.size(), 5u);
  EXPECT_EQ(reportLines[0], "");
  EXPECT_EQ(reportLines[1], " APT population analysis [J. Cioslowski, JACS 111,8333 (1989)]");
  EXPECT_EQ(reportLines[2], "atom     x" + std::string(14, ' ') + "y" + std::string(14, ' ') +
                                "z" + std::string(10, ' ') + "Partial charge");
  EXPECT_EQ(reportLines[3], atomLine);
  EXPECT_EQ(reportLines[4], "");
  // The console must receive the same text as the report, character for character.
  EXPECT_EQ(console.str(), report.str());
}

// Uses three atoms to check that the tensor of atom a is taken from d[9a] to d[9a + 8] and that
// its charge lands in the right row.
TEST(AptPopulation, TracelessTensorsGiveZeroCharges) {
  Molecule m = oneAtom(0.0, 0.0, 0.0);
  m.resize(3);
  for (int a = 1; a < 3; ++a) {
    m.symbol[a] = {'H', ' '};
    m.x[a] = 0.5 * a;
  }
  std::vector<double> d(27);
  for (int a = 0; a < 3; ++a) {
    // For atom 0 this gives 0.37 and 1.85 in the first two diagonal places; the third is then set
    // to -2.22, so the trace vanishes although no element used is zero.
    for (int k = 0; k < 9; ++k) d[9 * a + k] = 0.37 * (k + 1) - 0.11 * a;
    // Make each trace vanish while the off-diagonal values stay.
    d[9 * a + 8] = -(d[9 * a] + d[9 * a + 4]);
  }
  std::ostringstream report, console, file;
  // Starting from 99 shows that the zeros are written by the call and are not left over from the
  // initial values.
  std::vector<double> charges(3, 99.0);
  aptPopulation(m, d, "water               ", report, console, file, charges);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(charges[a], 0.0, 1e-15) << a;
    // The atom rows start at index 2, after the count line and the code line.
    const std::string line = lines(file.str())[2 + a];
    // Symbol, three coordinates of 15 columns, a gap of 5 and the charge of 8 columns: 60 in all,
    // with the charge starting at offset 52.
    ASSERT_EQ(line.size(), 2u + 45u + 5u + 8u);
    // The exact text also rules out a rounding remainder printed as -0.0000.
    EXPECT_EQ(line.substr(52), "  0.0000");
  }
}

TEST(AptPopulation, SecondLineHoldsTheWholeCodeField) {
  const std::vector<double> d(9, 0.0);
  Molecule m = oneAtom(0.0, 0.0, 0.0);
  std::ostringstream report, console, file;
  std::vector<double> charges(1);
  aptPopulation(m, d, makeIdentification("abc").code, report, console, file, charges);
  const std::string second = lines(file.str())[1];
  // The code stays padded to 20 columns, followed by one blank and the 23 characters of the title.
  EXPECT_EQ(second.size(), 20u + 1u + 23u);
  EXPECT_EQ(second, "abc" + std::string(17, ' ') + " APT population analysis");
}

// ---------------------------------------------------------------------------
// Identification code

TEST(Identification, CutPadAndStem) {
  // An input text with the expected stem and cut flag. The code field is always 20 characters; the
  // stem is the part before the first blank in it. In "abcdefghijklmnopqrs tuvw" the blank is the
  // 20th character, so the stem has 19, and the text still counts as cut because 24 characters do
  // not fit.
  struct Case {
    const char* text;
    const char* stem;
    bool cut;
  };
  const Case cases[] = {
      {"water", "water", false},
      {"abc def", "abc", false},
      {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst", false},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst", true},
      {"abcdefghijklmnopqrs tuvw", "abcdefghijklmnopqrs", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const auto id = makeIdentification(c.text);
    EXPECT_EQ(id.code.size(), 20u) << c.text;
    EXPECT_EQ(id.stem, c.stem) << c.text;
    EXPECT_EQ(id.wasCut, c.cut) << c.text;
    // The stem must be the unpadded beginning of the code, which also holds for the empty text.
    EXPECT_EQ(id.code.substr(0, id.stem.size()), id.stem);
  }
}

// ---------------------------------------------------------------------------
// Newton-Raphson step on one atom (three coordinates) with a chosen
// eigen decomposition: F = sum_k lambda_k v_k v_k^T.

constexpr double kBohr = 0.529177;

// Input of one step. The eigenvalues belong to the fixed vectors in kV by position, so reordering
// lambda also changes which direction each value acts on.
struct StepCase {
  std::vector<double> lambda;  // increasing |lambda|
  // Number of pairs at the front of the list that are left out as external; this is why the order
  // of lambda matters.
  int external;
  std::vector<double> gradient;
};

// Everything one step produces. The inverse and the shift are sized here because the step writes
// into storage that the caller provides.
struct StepRun {
  EnergyChange change;
  std::vector<double> inverse = std::vector<double>(9);  // ld 3N = 3
  std::vector<double> shift = std::vector<double>(3);
  std::string report, console, xyznew;
};

// Orthonormal columns (1,2,2)/3, (2,1,-2)/3, (2,-2,1)/3: every coordinate mixes.
const double kV[3][3] = {{1 / 3.0, 2 / 3.0, 2 / 3.0},
                         {2 / 3.0, 1 / 3.0, -2 / 3.0},
                         {2 / 3.0, -2 / 3.0, 1 / 3.0}};

// Builds a consistent input for newtonRaphsonStep from a StepCase: the eigenvectors as columns of
// a 3 by 3 array, and F summed from the same pairs, so the linear and quadratic energy terms can
// be predicted by hand. Output goes to string streams and is returned as text.
StepRun step(const StepCase& c, const Molecule& m, const std::string& name = "abcde.xyznew") {
  std::vector<double> vectors(9);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) vectors[3 * k + i] = kV[k][i];
  std::vector<double> f(9, 0.0);  // ld 3N = 3
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) f[j * 3 + i] += c.lambda[k] * kV[k][i] * kV[k][j];
  StepRun r;
  std::ostringstream report, console, file;
  r.change = newtonRaphsonStep(c.lambda, vectors, c.external, c.gradient, f, m, name, report,
                               console, file, r.inverse, r.shift);
  r.report = report.str();
  r.console = console.str();
  r.xyznew = file.str();
  return r;
}

TEST(NewtonRaphson, ZeroGradientLeavesTheGeometry) {
  const Molecule m = oneAtom(1.25, -0.5, 0.0);
  const StepRun r = step({{-0.1, 0.2, 0.5}, 0, {0.0, 0.0, 0.0}}, m);
  // Exact comparison is possible because each term contains a gradient component as a factor, and
  // all of them are zero.
  EXPECT_EQ(r.change.lin, 0.0);
  EXPECT_EQ(r.change.quad, 0.0);
  EXPECT_EQ(r.change.total, 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.shift[i], 0.0);
  EXPECT_EQ(r.xyznew, "O         1.2500000000       -0.5000000000        0.0000000000\n");
}

// Checks the sign rule with each mode in turn. For lambda = -0.1 and c = 0.01, lin is -1e-3 and
// quad -5e-4, total -1.5e-3; for lambda = 0.2, lin is -5e-4 and quad +2.5e-4, total -2.5e-4.
TEST(NewtonRaphson, GradientAlongOneModeGivesHalfTheLinearTerm) {
  // With g = c v_k: s = -b c v_k / |l_k|, lin = -c^2/|l_k|, and
  // quad = c^2 l_k / (2 l_k^2) = -lin/2 for l_k > 0, +lin/2 for l_k < 0.
  const Molecule m = oneAtom(0.0, 0.0, 0.0);
  const std::vector<double> lambda = {-0.1, 0.2, 0.5};
  const double c = 0.01;
  for (int k = 0; k < 3; ++k) {
    std::vector<double> g(3);
    for (int i = 0; i < 3; ++i) g[i] = c * kV[k][i];
    const StepRun r = step({lambda, 0, g}, m);
    const double lin = -c * c / std::fabs(lambda[k]);
    EXPECT_NEAR(r.change.lin, lin, 1e-15) << k;
    // The step divides by the magnitude of the eigenvalue, so it runs downhill to first order even
    // along a mode of negative curvature.
    EXPECT_LE(r.change.lin, 0.0);
    const double quad = lambda[k] > 0 ? -lin / 2 : lin / 2;
    EXPECT_NEAR(r.change.quad, quad, 1e-12 * std::fabs(lin)) << k;
    EXPECT_NEAR(r.change.total, lin + quad, 1e-12 * std::fabs(lin)) << k;
    // The shift carries the length factor kBohr, while the energies above are computed without it.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(r.shift[i], -kBohr * c * kV[k][i] / std::fabs(lambda[k]), 1e-15) << k << i;
  }
}

TEST(NewtonRaphson, EnergyRecordsOnConsoleAndReport) {
  // g along the mode of 0.5 with c = 0.01: lin = -2e-4, quad = 1e-4, total = -1e-4.
  const Molecule m = oneAtom(0.0, 0.0, 0.0);
  std::vector<double> g(3);
  for (int i = 0; i < 3; ++i) g[i] = 0.01 * kV[2][i];
  const StepRun r = step({{-0.1, 0.2, 0.5}, 0, g}, m);
  // The console shows four digits after the point and the report below eight, each with a mantissa
  // that starts with 0.
  EXPECT_NE(r.console.find("\nDoing Newton-Raphson step on geometry with F\n\n"
                           "Predicted change in energy:  -0.1000E-03 Lin:  -0.2000E-03"
                           " Quad:   0.1000E-03\n"),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.report.find("Predicted change in energy:  -0.10000000E-03 Lin:  -0.20000000E-03"
                          " Quad:   0.10000000E-03\n"),
            std::string::npos)
      << r.report;
}

TEST(NewtonRaphson, ExternalAndZeroEigenpairsAreLeftOut) {
  struct Case {
    std::vector<double> lambda;
    int external;
  };
  const Case cases[] = {
      {{0.0, 0.2, 0.5}, 0},    // exactly zero: no inverse, left out
      {{0.01, 0.2, 0.5}, 1},   // the first pair counts as external
      {{0.0, -0.2, 0.5}, 0},   // negative enters with its magnitude
  };
  const Molecule m = oneAtom(0.0, 0.0, 0.0);
  for (const Case& c : cases) {
    const StepRun r = step({c.lambda, c.external, {0.003, -0.002, 0.001}}, m);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double expected = 0.0;
        // Starts at 1 because the first pair is left out in all three cases, twice for being zero
        // and once for being external. The other two enter with 1/|lambda|, so -0.2 contributes a
        // factor of +5.
        for (int k = 1; k < 3; ++k) expected += kV[k][i] * kV[k][j] / std::fabs(c.lambda[k]);
        EXPECT_NEAR(r.inverse[j * 3 + i], expected, 1e-14) << i << j;
      }
    // Dividing by the zero eigenvalue would show up here as an infinity or NaN.
    EXPECT_TRUE(std::isfinite(r.change.total));
  }
}

TEST(NewtonRaphson, NewHeadingNamesTheFileInThirtyFiveColumns) {
  const Molecule m = oneAtom(0.0, 0.0, 0.0);
  const StepRun r = step({{-0.1, 0.2, 0.5}, 0, {0.0, 0.0, 0.0}}, m, "abcde.xyznew");
  // The name has 12 characters, and 23 blanks fill it to 35 columns.
  const std::string heading =
      " NEW-coordinates / written to file : abcde.xyznew" + std::string(23, ' ') + "\n" +
      std::string(20, ' ') + "x" + std::string(9, ' ') + "y" + std::string(9, ' ') + "z\n";
  // The two newlines in front demand a blank line before the heading.
  EXPECT_NE(r.report.find("\n\n" + heading), std::string::npos) << r.report;
  // The table of the new geometry follows: (5X,I3,3X,A2,3(3F10.5,5X)).
  EXPECT_NE(r.report.find(heading + "       1   O    0.00000   0.00000   0.00000\n"),
            std::string::npos);
}

}  // namespace
