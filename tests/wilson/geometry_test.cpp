// Vector geometry used by the B matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "wilson/wilson.hpp"

namespace {

using namespace vibmol::wilson;

void expectVec(const Vec3& v, const Vec3& expected, double tol) {
  for (int m = 0; m < 3; ++m) EXPECT_NEAR(v[m], expected[m], tol) << "component " << m;
}

TEST(VectorGeometry, DotAndSineFromCosine) {
  EXPECT_EQ(dot3({1, 2, 3}, {4, -5, 6}), 12.0);
  // z is added last: x and y first give 1e16 (the 1 is lost), then z cancels.
  EXPECT_EQ(dot3({1, 1e16, -1e16}, {1, 1, 1}), 0.0);
  EXPECT_NEAR(sineFromCosine(0.6), 0.8, 1e-15);
  EXPECT_EQ(sineFromCosine(1.0), 0.0);
  EXPECT_EQ(sineFromCosine(-1.0), 0.0);
  EXPECT_TRUE(std::isnan(sineFromCosine(1.5)));  // no clamping
}

TEST(VectorGeometry, NormalizeAndUnitCross) {
  Vec3 v{3, 0, -4};
  normalize3(v);
  expectVec(v, {0.6, 0, -0.8}, 1e-15);
  Vec3 w;
  unitCross({1, 0, 0}, {0, 1, 0}, w);
  expectVec(w, {0, 0, 1}, 0.0);
  unitCross({0, 1, 0}, {1, 0, 0}, w);
  expectVec(w, {0, 0, -1}, 0.0);
  // Not unit inputs: (2,0,0) x (1,3,0) = (0,0,6), normalised.
  unitCross({2, 0, 0}, {1, 3, 0}, w);
  expectVec(w, {0, 0, 1}, 1e-15);
  unitCross({0, 2, 1}, {1, 0, 3}, w);  // (6, 1, -2)/sqrt 41
  const double f = 1.0 / std::sqrt(41.0);
  expectVec(w, {6 * f, 1 * f, -2 * f}, 1e-15);
  Vec3 zero{0, 0, 0};
  normalize3(zero);
  EXPECT_FALSE(std::isfinite(zero[0]));
}

TEST(VectorGeometry, UnitVectorsBetweenAtomsAndToPoints) {
  const std::vector<double> x{1, 0, 3}, y{0, 0, 0}, z{0, 0, 0};
  Vec3 e;
  double r = 0;
  unitVectorBetweenAtoms(e, r, 0, 1, x, y, z);  // from atom 2 to atom 1
  expectVec(e, {1, 0, 0}, 0.0);
  EXPECT_EQ(r, 1.0);
  unitVectorBetweenAtoms(e, r, 1, 0, x, y, z);
  expectVec(e, {-1, 0, 0}, 0.0);
  EXPECT_EQ(r, 1.0);

  const std::vector<double> gx{0.5, -1}, gy{2, 1}, gz{1, 3};  // atom 1 - atom 2 = (1.5, 1, -2)
  unitVectorBetweenAtoms(e, r, 0, 1, gx, gy, gz);
  const double len = std::sqrt(1.5 * 1.5 + 1 + 4);
  EXPECT_NEAR(r, len, 1e-15);
  expectVec(e, {1.5 / len, 1 / len, -2 / len}, 1e-15);

  unitVectorToPoint(e, r, 1, 0, 0, 1, x, y, z);  // atom 2 at the origin
  expectVec(e, {1, 0, 0}, 0.0);
  EXPECT_EQ(r, 1.0);
  unitVectorToPoint(e, r, 1, 0, 0, 2, x, y, z);  // atom 3 at (3,0,0): towards the point
  expectVec(e, {-1, 0, 0}, 0.0);
  EXPECT_EQ(r, 2.0);
}

}  // namespace
