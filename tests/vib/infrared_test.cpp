/*
 * Checks how infraredStage turns dipole derivatives into infrared intensities, mostly by comparing
 * its printed tables character for character. The fixture supplies masses, L columns, dipole
 * derivatives and frequencies; the stage reads them and fills the derivative, intensity, gamma and
 * angle arrays of the same work object, while the row helpers rebuild the expected text. With q
 * left unset the derivatives per mode come from the Cartesian L matrix, with q = 2 from A and the
 * internal L matrix. Frequencies must be in the work object before the stage runs, since gamma is
 * the intensity divided by them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "vib_model.hpp"

using vibtest::blanks;
using vibtest::fixed;
using vibtest::integer;
using vibtest::Model;

namespace {

// An atomic-unit sum of s gives s / 0.3934274 * 4.22547 in the tables.
constexpr double kToTable = 4.22547 / 0.3934274;

const std::string kIntensityHeading =
    "\n\n IR-INTENSITIES : A(CALC) IN KM*(MOL-1), GAMMA(CALC) IN 10**3 CM**2*(MOL-1)\n" +
    blanks(58) +
    "ANGLE WITH\n FREQUENCY (CM-1)    DMU/DQ    A(CALC) GAMMA(CALC)        TXX     TYY     TZZ\n\n";
const std::string kNormalHeading =
    "\n\n DMU/DQ IN PRINCIPAL AXES COORDINATE SYSTEM     (DEBYE*(A-1)*(AMU-0.5))\n\n"
    "    Q        DMUX/DQ     DMUY/DQ     DMUZ/DQ\n\n";
// Expected only when internal coordinates are in use, ahead of the DMU/DQ table.
const std::string kInternalHeading =
    "\n\n DMU/DR IN PRINCIPAL AXES COORDINATE SYSTEM     (DEBYE*(A-1) OR DEBYE*(RAD-1))\n\n"
    "    R           X           Y           Z\n\n";

// Serves both derivative tables, so k numbers either a mode or an internal coordinate. Indent and
// number take the first five characters, which the test for modes beyond 99 cuts off to put
// asterisks there.
std::string derivativeRow(int k, double x, double y, double z) {
  return "   " + integer(2, k) + "   " + "  " + fixed(10, 6, x) + "  " + fixed(10, 6, y) + "  " +
         fixed(10, 6, z) + "\n";
}

// gammaK is the stored gamma divided by 1000, to match the 10**3 in the heading: an intensity of
// 2.112735 at 1500 cm-1 is stored as 140.849 and passed here as 0.140849.
std::string intensityRow(double nu, double length, double a, double gammaK, double t1, double t2,
                         double t3) {
  return blanks(5) + fixed(7, 2, nu) + blanks(7) + fixed(8, 5, length) + blanks(3) +
         fixed(8, 2, a) + blanks(3) + fixed(8, 3, gammaK) + blanks(4) + blanks(3) +
         fixed(5, 2, t1) + blanks(3) + fixed(5, 2, t2) + blanks(3) + fixed(5, 2, t3) + "\n";
}

TEST(DipoleAxisAngle, FoldedAnglesWithTheAxes) {
  struct Case {
    double component, length, degrees;
  };
  // Angles are folded into 0 to 90 degrees, so the sign of the component drops out: -0.4 of 0.5
  // gives acos(0.8) = 36.87, not 143.13.
  const Case cases[] = {
      {0.0, 0.5, 90.0},
      {0.5, 0.5, 0.0},
      {-0.5, 0.5, 0.0},
      {0.3, 0.5, 53.13010235415598},   // atan(4/3)
      {-0.4, 0.5, 36.86989764584402},  // atan(3/4)
      {9.9e-9, 0.0, 90.0},             // tiny: no division by the zero length
      {-9.9e-9, 1.0, 90.0},
      {0.5 * (1.0 + 2.3e-16), 0.5, 0.0},  // ratio a rounding above 1
  };
  for (const auto& c : cases) {
    const double got = vibmol::vib::dipoleAxisAngle(c.component, c.length);
    EXPECT_NEAR(got, c.degrees, 1e-9) << c.component << " / " << c.length;
  }
  // A ratio one rounding step above 1 lies outside the domain of acos, which would return NaN.
  EXPECT_FALSE(std::isnan(vibmol::vib::dipoleAxisAngle(std::nextafter(0.5, 1.0), 0.5)));
}

// Two atoms of masses 4 and 9 (square roots 2 and 3), e = 2, so four modes
// whose L columns are single unit components; D is chosen so that the
// derivative vectors are the hand values below.
struct CartesianPath : ::testing::Test {
  Model m;
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  // Vibrations start at column e = 2, and their frequencies sit at the same offset. The stage
  // divides by the root mass, which the factors 2.0 and 3.0 cancel: D(1, 0) = 0.5 * 2 / kToTable,
  // divided by 2 and multiplied by kToTable, gives 0.5 back.
  void SetUp() override {
    m.addAtom("He", 4.0, 0.0, 0.0, 0.0);
    m.addAtom("Be", 9.0, 0.0, 0.0, 1.0);
    m.e = 2;
    const int n = 6;
    const int unit[4] = {0, 1, 3, 4};  // coordinate carried by modes 3, 4, 5, 6
    for (int k = 0; k < 4; ++k) m.l[(2 + k) * n + unit[k]] = 1.0;
    const double c = 1.0 / kToTable;
    m.D(1, 0) = 0.5 * 2.0 * c;                           // G1 = (0, 0.5, 0)
    m.D(0, 1) = 0.3 * 2.0 * c;                           // G2 = (0.3, -0.4, 0)
    m.D(1, 1) = -0.4 * 2.0 * c;
    m.D(0, 3) = 5e-9 * 3.0 * c;                          // G3 tiny
    m.D(1, 3) = 3e-9 * 3.0 * c;
    m.D(2, 4) = 0.2 * 3.0 * c;                           // G4 = (0, 0, 0.2)
    m.D(2, 2) = 7.0;                                     // no mode moves coordinate 3
    const double nu[4] = {1500.0, -1200.0, -1000.0, 0.0};
    for (int k = 0; k < 4; ++k) work.frequency[2 + k] = nu[k];
  }
};

// The third row pins the limits of the format: -1000.00 needs eight characters in a field of
// seven, and a gamma of about -3e-17 keeps its minus sign. In the last row a zero frequency gives
// a gamma of 0 instead of a division by zero.
TEST_F(CartesianPath, TablesAndIntensities) {
  vibmol::vib::infraredStage(m.input(), work, m.l);
  const double a = 0.25 * 8.45094;  // 2.112735 km/mol
  const std::string rows =
      intensityRow(1500.0, 0.5, a, a / 1500.0 * 100.0, 90.0, 0.0, 90.0) +
      intensityRow(-1200.0, 0.5, a, -a / 1200.0 * 100.0, 53.13, 36.87, 90.0) +
      blanks(5) + "*******" + blanks(7) + " 0.00000" + blanks(3) + "    0.00" + blanks(3) +
      "  -0.000" + blanks(4) + "   90.00   90.00   90.00\n" +
      intensityRow(0.0, 0.2, 0.04 * 8.45094, 0.0, 90.0, 90.0, 0.0);
  EXPECT_EQ(m.console.str(), kIntensityHeading + rows);
  EXPECT_EQ(m.report.str(), kNormalHeading + derivativeRow(1, 0.0, 0.5, 0.0) +
                                derivativeRow(2, 0.3, -0.4, 0.0) +
                                derivativeRow(3, 5e-9, 3e-9, 0.0) +
                                derivativeRow(4, 0.0, 0.0, 0.2) + kIntensityHeading + rows);
  // These arrays count from the first vibration, whereas frequency is indexed over all n columns:
  // intensity[0] belongs to frequency[2].
  EXPECT_NEAR(work.intensity[0], 2.112735, 1e-12);
  EXPECT_NEAR(work.intensity[1], 2.112735, 1e-12);
  EXPECT_NEAR(work.gamma[1], -2.112735 / 1200.0 * 100000.0, 1e-9);
  EXPECT_EQ(work.gamma[3], 0.0);
  EXPECT_NEAR(work.angle[3 * 1 + 0], 53.13010235415598, 1e-9);
  // After the angles the derivatives are kept as magnitudes.
  EXPECT_NEAR(work.dipoleNormal[3 * 1 + 1], 0.4, 1e-15);
}

// With n = 120 and e = 6 there are 114 vibrations. Their derivatives are zero, so rows 100 to 114
// become identical once the number turns into asterisks, and the count must be 15.
TEST_F(CartesianPath, ModeNumbersBeyond99PrintAsterisks) {
  Model big;
  for (int a = 0; a < 40; ++a) big.addAtom("H", 1.0, a, 0.0, 0.0);  // n = 120
  big.e = 6;
  vibmol::vib::NormalModeWork w = vibtest::largeWork();
  vibmol::vib::infraredStage(big.input(), w, big.l);
  const auto out = vibtest::lines(big.report.str());
  std::string row99 = derivativeRow(99, 0, 0, 0);
  row99.pop_back();
  const std::string row100 = "   **" + row99.substr(5);
  EXPECT_NE(std::find(out.begin(), out.end(), row99), out.end());
  EXPECT_EQ(std::count(out.begin(), out.end(), row100), 114 - 99);
}

// q = 2: R = A^T D scaled, then G(k) = sum_i R(., i) Lq(k, i).
TEST_F(CartesianPath, InternalPath) {
  m.q = 2;
  m.e = 4;
  // Values left from SetUp would leak into R: the old D(1, 0) with A(0, 0) = 1 would add a y
  // component of 1.
  std::fill(m.dipole.begin(), m.dipole.end(), 0.0);
  const double c = 1.0 / kToTable;
  m.A(0, 0) = 1.0;
  m.A(3, 1) = 0.5;
  m.D(2, 0) = 0.7 * c;  // R(., 1) = (0, 0, 0.7)
  // No root mass enters R: 0.4 times A(3, 1) = 0.5 gives 0.2, although this coordinate belongs to
  // the atom of mass 9.
  m.D(0, 3) = 0.4 * c;  // R(., 2) = (0.2, 0, 0)
  m.D(1, 2) = 9.0;      // coordinate 3 enters no internal coordinate
  // The stride is 300 per internal coordinate, whatever q is; k counts vibrations from zero,
  // without the offset e that frequency needs.
  auto lq = [&](int k, int i) -> double& { return work.internalL[i * 300 + k]; };
  lq(0, 0) = 0.5;
  lq(0, 1) = -1.0;  // G1 = (-0.2, 0, 0.35)
  lq(1, 0) = 0.0;
  lq(1, 1) = 2.0;   // G2 = (0.4, 0, 0)
  work.frequency[4] = 800.0;
  work.frequency[5] = 1600.0;
  vibmol::vib::infraredStage(m.input(), work, m.l);

  // G1 has x = -0.2, but folding makes the expected angle acos(0.2 / 0.4031), about 60.3 degrees.
  const double len1 = std::sqrt(0.04 + 0.35 * 0.35);
  const double deg = 180.0 / M_PI;
  const std::string rows =
      intensityRow(800.0, len1, len1 * len1 * 8.45094, len1 * len1 * 8.45094 / 800.0 * 100.0,
                   std::acos(0.2 / len1) * deg, 90.0, std::acos(0.35 / len1) * deg) +
      intensityRow(1600.0, 0.4, 0.16 * 8.45094, 0.16 * 8.45094 / 1600.0 * 100.0, 0.0, 90.0, 90.0);
  EXPECT_EQ(m.report.str(), kInternalHeading + derivativeRow(1, 0.0, 0.0, 0.7) +
                                derivativeRow(2, 0.2, 0.0, 0.0) + kNormalHeading +
                                derivativeRow(1, -0.2, 0.0, 0.35) +
                                derivativeRow(2, 0.4, 0.0, 0.0) + kIntensityHeading + rows);
  EXPECT_EQ(m.console.str(), kIntensityHeading + rows);
}

}  // namespace
