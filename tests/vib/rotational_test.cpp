/*
 * Prints the rotational constants of small hand-built molecules and compares the text with
 * constants worked out here. Each test fills a Model, run() sends it through
 * computeRotationalConstants and returns the report, and expected() formats the reference records,
 * so a difference in the last printed digit fails. The overflow test compares line prefixes
 * instead. The streams of a Model accumulate, so each Model is run once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "vib_model.hpp"

using vibtest::fixed;
using vibtest::Model;

namespace {

// Divided by a moment of inertia in mass units times square angstroms, this gives cm-1.
constexpr double kFactor = 16.85763;
constexpr double kGHz = 29.9792458;

// The GHz values come from the unrounded constants, not from the printed cm-1 figures.
std::string expected(double b1, double b2, double b3) {
  return "\n Rotational constants (cm-1): " + fixed(14, 10, b1) + fixed(14, 10, b2) +
         fixed(14, 10, b3) + "\n                      (GHz) : " + fixed(14, 7, b1 * kGHz) +
         fixed(14, 7, b2 * kGHz) + fixed(14, 7, b3 * kGHz) + "\n\n";
}

std::string run(Model& m) {
  vibmol::vib::computeRotationalConstants(
      m.molecule.atomCount, m.molecule,
      std::span<const double>(m.molecule.massPerCoordinate.data(), m.n()), m.report, m.console);
  // The same two records go to the console and then to the report.
  EXPECT_EQ(m.console.str(), m.report.str());
  return m.report.str();
}

TEST(RotationalConstants, HomonuclearDiatomicOnAnAxis) {
  Model m;
  const double mass = 14.003074, r = 1.0977;
  m.addAtom("N", mass, 0.0, 0.0, 0.3);
  m.addAtom("N", mass, 0.0, 0.0, 0.3 + r);
  // Two equal masses have the reduced mass m/2, so the moment is 0.5 * 14.003074 * 1.0977^2 =
  // 8.436 and b is about 1.998 cm-1. The 0.3 offset along z must drop out.
  const double b = kFactor / (0.5 * mass * r * r);
  // The moment about the molecular axis is zero; its constant prints as zero, not as infinity.
  EXPECT_EQ(run(m), expected(0.0, b, b));
  EXPECT_NE(m.report.str().find("  0.0000000000"), std::string::npos);
}

TEST(RotationalConstants, SingleAtomGivesZeros) {
  Model m;
  m.addAtom("Ar", 39.962383, 1.5, -2.0, 0.25);
  EXPECT_EQ(run(m), expected(0.0, 0.0, 0.0));
}

// Water in the xz plane, symmetric about z: the principal axes are x, y, z
// and the moments about the centre of mass follow by hand.
TEST(RotationalConstants, PlanarMoleculeByHand) {
  Model m;
  vibtest::addWater(m);
  const double mo = 15.994915, mh = 1.007825, total = mo + 2 * mh;
  const double half = 104.52 * M_PI / 360.0;
  const double hx = 0.9572 * std::sin(half), hz = 0.9572 * std::cos(half);
  // Oxygen sits at z = 0, so only the hydrogens contribute to the centre of mass.
  const double zc = 2 * mh * hz / total;
  const double iz = 2 * mh * hx * hx;                                  // about z
  const double ix = mo * zc * zc + 2 * mh * (hz - zc) * (hz - zc);     // about x
  const double iy = ix + iz;                                           // perpendicular to the plane
  double moments[3] = {ix, iy, iz};
  // Ascending moments give the printed order, largest constant first.
  std::sort(moments, moments + 3);
  EXPECT_EQ(run(m), expected(kFactor / moments[0], kFactor / moments[1], kFactor / moments[2]));
}

TEST(RotationalConstants, TranslationLeavesTheConstantsUnchanged) {
  Model here, there;
  vibtest::addWater(here);
  vibtest::addWater(there);
  for (int a = 0; a < 3; ++a) {
    there.molecule.x[a] += 12.5;
    there.molecule.y[a] -= 3.25;
    there.molecule.z[a] += 0.75;
  }
  EXPECT_EQ(run(here), run(there));
}

// Oxygen lies 1e-4 off the line of the carbons, so the smallest moment is about 9.6e-8 and its
// constant about 1.76e8 cm-1. With ten decimals that needs 20 characters, and the 14-wide field
// fills with asterisks.
TEST(RotationalConstants, TinyMomentOverflowsTheField) {
  Model m;
  m.addAtom("C", 12.0, 0.0, 0.0, -1.16);
  m.addAtom("O", 15.994915, 1e-4, 0.0, 0.0);
  m.addAtom("C", 12.0, 0.0, 0.0, 1.16);
  const auto out = vibtest::lines(run(m));
  // The leading newline makes out[0] empty, and the blank line at the end is the fourth.
  ASSERT_EQ(out.size(), 4u);
  const std::string wave = " Rotational constants (cm-1): **************";
  const std::string giga = "                      (GHz) : **************";
  EXPECT_EQ(out[1].substr(0, wave.size()), wave);
  EXPECT_EQ(out[2].substr(0, giga.size()), giga);
}

}  // namespace
