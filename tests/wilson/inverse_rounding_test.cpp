// The inversion and the generalized inverse give, to the last bit, the
// numbers of the formulas written out row by row with each sum taken in
// index order: the report prints them with up to eight decimals, and a run
// must print the same digits however the loops are arranged.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "wilson/wilson.hpp"

namespace {

constexpr int kMatrixLd = 300;
using vibmol::wilson::generalizedInverse;
using vibmol::wilson::invertMatrix;

constexpr std::size_t kLd = static_cast<std::size_t>(kMatrixLd);

// Gauss-Jordan with complete pivoting, element by element along the rows.
bool rowOrderInverse(std::vector<double>& a, int n, std::vector<int>* pivots = nullptr) {
  auto at = [&](int i, int j) -> double& {
    return a[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
             static_cast<std::size_t>(i)];
  };
  std::vector<int> rp(static_cast<std::size_t>(n)), cp(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    double p = at(k, k);
    int pi = k, pj = k;
    for (int j = k; j < n; ++j)
      for (int i = k; i < n; ++i)
        if (std::fabs(p) < std::fabs(at(i, j))) {
          p = at(i, j);
          pi = i;
          pj = j;
        }
    rp[static_cast<std::size_t>(k)] = pi;
    cp[static_cast<std::size_t>(k)] = pj;
    if (pivots) {
      pivots->push_back(pi);
      pivots->push_back(pj);
    }
    if (pi > k)
      for (int j = 0; j < n; ++j) {
        const double t = at(k, j);
        at(k, j) = at(pi, j);
        at(pi, j) = -t;
      }
    if (pj > k)
      for (int i = 0; i < n; ++i) {
        const double t = at(i, k);
        at(i, k) = at(i, pj);
        at(i, pj) = -t;
      }
    if (std::fabs(p) < 1e-8) return false;
    for (int i = 0; i < n; ++i)
      if (i != k) at(i, k) = at(i, k) / (-p);
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double aik = at(i, k);
      for (int j = 0; j < n; ++j)
        if (j != k) at(i, j) = aik * at(k, j) + at(i, j);
    }
    for (int j = 0; j < n; ++j)
      if (j != k) at(k, j) = at(k, j) / p;
    at(k, k) = 1.0 / p;
  }
  for (int k = n - 2; k >= 0; --k) {
    const int i = rp[static_cast<std::size_t>(k)];
    if (i > k)
      for (int r = 0; r < n; ++r) {
        const double t = at(r, k);
        at(r, k) = -at(r, i);
        at(r, i) = t;
      }
    const int j = cp[static_cast<std::size_t>(k)];
    if (j > k)
      for (int c = 0; c < n; ++c) {
        const double t = at(k, c);
        at(k, c) = -at(j, c);
        at(j, c) = t;
      }
  }
  return true;
}

// Equal to the last bit, the sign of a zero included; NaN matches NaN.
bool sameBits(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  return x == y && std::signbit(x) == std::signbit(y);
}

std::vector<double> randomValues(std::size_t count, unsigned seed, double lo, double hi) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> v(count);
  for (double& x : v) x = u(gen);
  return v;
}

TEST(InverseRounding, InversionMatchesRowOrderBitForBit) {
  for (const int n : {1, 2, 7, 40, 61}) {
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> a = randomValues(un * un, 11u + un, -1.0, 1.0);
    for (std::size_t i = 0; i < un; ++i) a[i * un + i] += 0.5;  // keep it far from singular
    std::vector<double> expected = a;
    ASSERT_TRUE(rowOrderInverse(expected, n)) << n;
    std::vector<int> rp(un), cp(un);
    double det = 0.0;
    ASSERT_TRUE(invertMatrix(a, n, det, 1e-8, rp, cp)) << n;
    for (std::size_t k = 0; k < un * un; ++k)
      ASSERT_EQ(a[k], expected[k]) << "order " << n << ", element " << k;
  }
}

TEST(InverseRounding, TiedMagnitudesPickTheFirstInColumnOrder) {
  // Entries of a few magnitudes only, so that most pivot searches meet ties.
  std::mt19937_64 gen(4242);
  for (const int n : {3, 9, 30}) {
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> a(un * un);
    for (double& x : a) x = static_cast<double>(static_cast<int>(gen() % 5) - 2);
    std::vector<double> expected = a;
    std::vector<int> pivots;
    const bool invertible = rowOrderInverse(expected, n, &pivots);
    std::vector<int> rp(un), cp(un);
    double det = 0.0;
    ASSERT_EQ(invertMatrix(a, n, det, 1e-8, rp, cp), invertible) << n;
    for (std::size_t k = 0; k < pivots.size() / 2; ++k) {
      EXPECT_EQ(rp[k], pivots[2 * k]) << "order " << n << ", step " << k;
      EXPECT_EQ(cp[k], pivots[2 * k + 1]) << "order " << n << ", step " << k;
    }
    if (invertible) {
      for (std::size_t k = 0; k < un * un; ++k)
        ASSERT_EQ(a[k], expected[k]) << "order " << n << ", element " << k;
    }
  }
}

TEST(InverseRounding, GeneralizedInverseMatchesTheFormulaBitForBit) {
  // q coordinates over 3N Cartesians; B row i = coordinate i, ld 300. Like a
  // real B, most elements are zero (some of them -0); one case has an
  // undefined element, which must spread as the formula spreads it.
  struct Size {
    int atoms, q;
    bool undefined;
  };
  for (const Size s : {Size{3, 3, false}, Size{9, 21, false}, Size{20, 54, false},
                       Size{6, 10, true}}) {
    const int n = 3 * s.atoms;
    const auto un = static_cast<std::size_t>(n), uq = static_cast<std::size_t>(s.q);
    std::vector<double> b(kLd * kLd, 0.0);
    const std::vector<double> values = randomValues(un * uq, 5u + uq, -1.0, 1.0);
    for (std::size_t x = 0; x < un; ++x)
      for (std::size_t i = 0; i < uq; ++i) {
        const double v = values[x * uq + i];
        // about three elements in four are zero; every coordinate keeps its
        // own Cartesian so that G stays invertible
        const bool keep = x % uq == i || std::fabs(v) > 0.75;
        b[x * kLd + i] = keep ? v : (v < 0 ? -0.0 : 0.0);
      }
    if (s.undefined) b[2 * kLd + 1] = std::nan("");
    std::vector<double> masses(un);
    const std::vector<double> atomMasses =
        randomValues(static_cast<std::size_t>(s.atoms), 3u + uq, 1.0, 40.0);
    for (std::size_t x = 0; x < un; ++x) masses[x] = atomMasses[x / 3];

    // G = B M^-1 B^T row by row, inverted, then A = M^-1 B^T G^-1.
    std::vector<double> g(uq * uq);
    for (std::size_t i = 0; i < uq; ++i)
      for (std::size_t j = 0; j < uq; ++j) {
        double sum = 0.0;
        for (std::size_t x = 0; x < un; ++x)
          sum += (b[x * kLd + i] * (1.0 / masses[x])) * b[x * kLd + j];
        g[i * uq + j] = sum;
      }
    const bool invertible = rowOrderInverse(g, s.q);
    std::vector<double> expected(kLd * kLd, 0.0);
    for (std::size_t x = 0; x < un; ++x)
      for (std::size_t k = 0; k < uq; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j < uq; ++j) sum += b[x * kLd + j] * g[k * uq + j];
        expected[k * kLd + x] = sum * (1.0 / masses[x]);
      }

    std::vector<double> a(kLd * kLd, 0.0);
    vibmol::wilson::InverseWork w;
    w.size(3 * s.atoms, s.q);
    EXPECT_EQ(generalizedInverse(s.atoms, s.q, b, kMatrixLd, masses, w, a, kMatrixLd), invertible);
    for (std::size_t k = 0; k < uq; ++k)
      for (std::size_t x = 0; x < un; ++x)
        ASSERT_TRUE(sameBits(a[k * kLd + x], expected[k * kLd + x]))
            << s.atoms << " atoms, coordinate " << k << ", Cartesian " << x << ": "
            << a[k * kLd + x] << " against " << expected[k * kLd + x];
  }
}

}  // namespace
