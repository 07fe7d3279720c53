#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vib/vib.hpp"

using vibmol::vib::alignLinearBends;

namespace {

struct PairCase {
  double x, y, expectX, expectY;
};

// Three atoms (n = 9); columns 6..9 of the formulas (indices 5..8) are aligned.
TEST(AlignLinearBends, TurnsEachPairOntoTheNearerAxis) {
  const double r33 = std::sqrt(0.18);  // |(0.3, 0.3)|
  const std::vector<PairCase> cases = {
      {0.3, -0.4, 0.0, -0.5},
      {-0.4, 0.3, -0.5, 0.0},
      {0.3, 0.3, r33, 0.0},     // ratio exactly 1 goes onto x
      {-0.3, -0.3, -r33, 0.0},
      {-0.3, 0.3, -r33, 0.0},
      {0.0, 0.7, 0.0, 0.7},     // x = 0: untouched
      {1e-10, 0.7, 1e-10, 0.7}, // |x| = 1e-10 still untouched
      {-1e-11, -0.2, -1e-11, -0.2},
      {2e-10, -0.6, 0.0, -std::sqrt(4e-20 + 0.36)},
      {0.6, 0.0, 0.6, 0.0},
      {0.1, 0.2, 0.0, std::sqrt(0.05)},
      {0.2, -0.1, std::sqrt(0.05), 0.0},
  };
  const int n = 9;
  // Pack the cases three atoms per column, as many columns as needed.
  std::vector<double> l(static_cast<std::size_t>(n * n), 0.0);
  std::size_t c = 0;
  for (int k = 5; k < n && c < cases.size(); ++k) {
    for (int a = 0; a < 3 && c < cases.size(); ++a, ++c) {
      l[k * n + 3 * a] = cases[c].x;
      l[k * n + 3 * a + 1] = cases[c].y;
      l[k * n + 3 * a + 2] = 0.125 * (a + 1);  // z, never changed
    }
  }
  ASSERT_EQ(c, cases.size());
  // A column below 6 is left alone even with values that would be turned.
  l[4 * n + 0] = 0.3;
  l[4 * n + 1] = -0.4;
  std::vector<double> before = l;
  alignLinearBends(n, l);

  c = 0;
  for (int k = 5; k < n && c < cases.size(); ++k) {
    double normBefore = 0.0, normAfter = 0.0;
    for (int j = 0; j < n; ++j) {
      normBefore += before[k * n + j] * before[k * n + j];
      normAfter += l[k * n + j] * l[k * n + j];
    }
    EXPECT_NEAR(normAfter, normBefore, 1e-15) << "column " << k;
    for (int a = 0; a < 3 && c < cases.size(); ++a, ++c) {
      EXPECT_NEAR(l[k * n + 3 * a], cases[c].expectX, 1e-15) << "case " << c;
      EXPECT_NEAR(l[k * n + 3 * a + 1], cases[c].expectY, 1e-15) << "case " << c;
      EXPECT_EQ(l[k * n + 3 * a + 2], 0.125 * (a + 1)) << "case " << c;
    }
  }
  for (int j = 0; j < 5 * n; ++j) EXPECT_EQ(l[j], before[j]) << "element " << j;
}

TEST(AlignLinearBends, DiatomicAlignsItsOneVibration) {
  const int n = 6;
  std::vector<double> l(static_cast<std::size_t>(n * n), 0.0);
  const double col[6] = {0.6, 0.8, 0.0, -0.0, -0.0, 0.0};
  for (int j = 0; j < n; ++j) l[5 * n + j] = col[j];
  alignLinearBends(n, l);
  EXPECT_DOUBLE_EQ(l[5 * n + 0], 0.0);
  EXPECT_DOUBLE_EQ(l[5 * n + 1], 1.0);
  EXPECT_EQ(l[5 * n + 3], 0.0);
  EXPECT_EQ(l[5 * n + 4], 0.0);
}

}  // namespace
