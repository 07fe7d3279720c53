// The derived quantities of a mode, against the closed forms of a diatomic
// stretch, and the names of the passes.
#include <gtest/gtest.h>

#include <cmath>

#include "water_results.hpp"

namespace {

// Checks the masses, force constants and displacements that makeMode derives from a mass-weighted
// eigenvector, first on two-atom stretches with closed-form answers, then on the water fixture by
// a direct sum over coordinates. The last test takes the same fixture and checks how a pass's
// index and mass changes turn into its label.
TEST(MakeMode, DiatomicStretchHasItsClosedForms) {
  struct Case {
    const char* name;
    double m1, m2;
  };
  const Case cases[] = {{"HCl", 1.007825, 34.968853}, {"H2", 1.007825, 1.007825},
                        {"CO", 12.0, 15.99491}, {"HD", 1.007825, 2.014}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double M = c.m1 + c.m2;
    // The mass-weighted stretch along x: (sqrt(m2), -sqrt(m1)) / sqrt(M).
    const std::vector<double> l = {std::sqrt(c.m2 / M), 0, 0, -std::sqrt(c.m1 / M), 0, 0};
    const std::vector<double> m = {c.m1, c.m1, c.m1, c.m2, c.m2, c.m2};
    const double lambda = 0.5;
    const vibmol::results::Mode mode =
        vibmol::results::makeMode(lambda, 1234.5, l, m, std::optional<double>(7.25));
    EXPECT_EQ(mode.frequency, 1234.5);
    EXPECT_EQ(mode.intensity.value_or(-1), 7.25);
    // The eigenvector has unit length, so mass times squared component sums to m1 * m2/M + m2 *
    // m1/M. CO gives 13.712, H2 gives 1.007825.
    EXPECT_NEAR(mode.reducedMass, 2.0 * c.m1 * c.m2 / M, 1e-12);
    // The inverse of squared component over mass, summed: 1 / (m2/(M m1) + m1/(M m2)). CO gives
    // 13.439; with equal masses, as in H2, it coincides with the value above.
    const double conventional = M * c.m1 * c.m2 / (c.m1 * c.m1 + c.m2 * c.m2);
    EXPECT_NEAR(mode.conventionalReducedMass, conventional, 1e-12);
    EXPECT_NEAR(mode.forceConstant, lambda * 2.0 * c.m1 * c.m2 / M * 15.568941, 1e-11);
    EXPECT_NEAR(mode.conventionalForceConstant, lambda * conventional * 15.568941, 1e-11);
    // Displacements in the ratio of the other atom's mass, unit length.
    const double n = std::sqrt(c.m1 * c.m1 + c.m2 * c.m2);
    const std::vector<double> expected = {c.m2 / n, 0, 0, -c.m1 / n, 0, 0};
    ASSERT_EQ(mode.displacement.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(mode.displacement[i], expected[i], 1e-14) << i;
    EXPECT_EQ(mode.eigenvector, l);
  }
}

TEST(MakeMode, ConventionalReducedMassIsSumOfMassTimesDisplacementSquared) {
  const auto r = results_test::water();
  for (const auto& pass : r.passes) {
    const std::vector<double> m = results_test::perCoordinate(pass.masses);
    for (const auto& mode : pass.modes) {
      double mc2 = 0.0, c2 = 0.0;
      for (std::size_t i = 0; i < m.size(); ++i) {
        mc2 += m[i] * mode.displacement[i] * mode.displacement[i];
        c2 += mode.displacement[i] * mode.displacement[i];
      }
      // Unit length comes first: without it mc2 would have to be divided by c2 before the
      // comparison below.
      EXPECT_NEAR(c2, 1.0, 1e-14);
      EXPECT_NEAR(mode.conventionalReducedMass, mc2, 1e-12);
    }
  }
}

TEST(PassLabel, NamesTheParentAndTheChanges) {
  auto r = results_test::water();
  // A copy of pass 1 makes a third pass, whose two changes must appear in order, joined by a
  // comma.
  r.passes.push_back(r.passes[1]);
  r.passes[2].changes = {{2, 2}, {3, 2}};
  EXPECT_EQ(vibmol::results::passLabel(r, 0), "parent");
  EXPECT_EQ(vibmol::results::passLabel(r, 1), "isotopomer 1 (2=2)");
  EXPECT_EQ(vibmol::results::passLabel(r, 2), "isotopomer 2 (2=2, 3=2)");
  EXPECT_TRUE(vibmol::results::hasIntensities(r.passes[0]));
  EXPECT_FALSE(vibmol::results::hasIntensities(results_test::water(false).passes[0]));
}

}  // namespace
