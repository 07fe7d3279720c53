// The Teller-Redlich product rule on a generated Hessian that is exactly
// invariant to translations and rotations: springs between every pair of a
// non-planar four-atom framework at rest length. The frequency ratio of each
// isotopomer to the parent must equal the ratio the masses and moments of
// inertia predict, which checks the moving-atom frequencies and the
// principal moments against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "thermo/thermo.hpp"

namespace vibmol::thermo {
namespace {

const std::vector<double> kX = {0.0, 1.09, -0.35, -0.30};
const std::vector<double> kY = {0.0, 0.0, 1.03, -0.52};
const std::vector<double> kZ = {0.0, 0.0, 0.0, 0.95};

// hartree/bohr^2 per atom pair: k (e e^T) on the difference of the two atoms'
// displacements, e the unit vector between them.
std::vector<double> springHessian() {
  const int atoms = 4, n = 12;
  std::vector<double> full(n * n, 0.0);
  double k = 0.31;
  for (int a = 0; a < atoms; ++a)
    for (int b = a + 1; b < atoms; ++b, k += 0.07) {
      double e[3] = {kX[b] - kX[a], kY[b] - kY[a], kZ[b] - kZ[a]};
      const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      for (double& c : e) c /= len;
      for (int s = 0; s < 3; ++s)
        for (int t = 0; t < 3; ++t) {
          const double p = k * e[s] * e[t];
          full[(3 * a + s) * n + 3 * a + t] += p;
          full[(3 * b + s) * n + 3 * b + t] += p;
          full[(3 * a + s) * n + 3 * b + t] -= p;
          full[(3 * b + s) * n + 3 * a + t] -= p;
        }
    }
  std::vector<double> packed;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) packed.push_back(full[i * n + j]);
  return packed;
}

// The 3N - 6 vibrations: the largest magnitudes of all 3N eigenvalues.
std::vector<double> vibrations(const std::vector<double>& hessian, const std::vector<double>& m) {
  std::vector<double> nu = movingAtomFrequencies(4, hessian, m, std::vector<int>{});
  std::sort(nu.begin(), nu.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_LT(std::fabs(nu[5]), 1e-4 * std::fabs(nu[6]));
  return {nu.begin() + 6, nu.end()};
}

double product(const std::array<double, 3>& v) { return v[0] * v[1] * v[2]; }

TEST(ProductRule, HoldsForEachIsotopomer) {
  const std::vector<double> hessian = springHessian();
  const std::vector<double> parent = {14.00307, 1.007825, 1.007825, 1.007825};
  const std::vector<std::vector<double>> passes = {{14.00307, 2.014, 1.007825, 1.007825},
                                                   {14.00307, 2.014, 2.014, 2.014},
                                                   {15.00011, 1.007825, 3.01605, 1.007825}};
  const std::vector<double> nu = vibrations(hessian, parent);
  const auto moments = principalMoments(parent, kX, kY, kZ);
  double mass = 0.0;
  for (double m : parent) mass += m;
  for (const auto& masses : passes) {
    const std::vector<double> nu2 = vibrations(hessian, masses);
    double lhs = 1.0;
    for (int i = 0; i < 6; ++i) lhs *= nu2[i] / nu[i];
    double rhs = 1.0, mass2 = 0.0;
    for (int a = 0; a < 4; ++a) {
      rhs *= std::pow(parent[a] / masses[a], 1.5);
      mass2 += masses[a];
    }
    rhs *= std::pow(mass2 / mass, 1.5) *
           std::sqrt(product(principalMoments(masses, kX, kY, kZ)) / product(moments));
    EXPECT_LT(lhs, 0.95);  // every isotopomer here is heavier
    EXPECT_NEAR(lhs / rhs, 1.0, 1e-10);
  }
}

}  // namespace
}  // namespace vibmol::thermo
