// Checks of the packed symmetric eigen solver: properties on random matrices,
// matrices with a spectrum known by construction, small cases worked by hand,
// the guards and the storage the solver may touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "eigen/eigen.hpp"

namespace {

using vibmol::eigen::EigenStatus;
using vibmol::eigen::solveSymmetricEigen;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::size_t packedSize(int n) { return static_cast<std::size_t>(n) * (n + 1) / 2; }

// Full column-major copy of a packed lower triangle (element (i,k) at i(i+1)/2+k).
std::vector<double> unpack(const std::vector<double>& packed, int n) {
  std::vector<double> full(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) {
      const double v = packed[packedSize(i) + k];
      full[static_cast<std::size_t>(k) * n + i] = v;
      full[static_cast<std::size_t>(i) * n + k] = v;
    }
  return full;
}

std::vector<double> pack(const std::vector<double>& full, int n) {
  std::vector<double> packed(packedSize(n));
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) packed[packedSize(i) + k] = full[static_cast<std::size_t>(k) * n + i];
  return packed;
}

struct Solution {
  std::vector<double> w, z;  // z column-major, ld n
  int code = 0;
};

Solution solve(std::vector<double> packed, int n) {
  Solution s;
  s.w.assign(n, kNaN);
  s.z.assign(static_cast<std::size_t>(n) * n, kNaN);
  std::vector<double> work1(n), work2(n);
  EigenStatus status;
  status.code = -7;  // a stale code must be replaced
  s.code = solveSymmetricEigen(n, n, static_cast<int>(packed.size()), packed, s.w, s.z, work1,
                               work2, status);
  EXPECT_EQ(s.code, status.code);
  return s;
}

std::vector<double> randomPacked(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> packed(packedSize(n));
  for (double& v : packed) v = u(gen);
  return packed;
}

// Largest |A z_j - w_j z_j| over the columns, relative to the Frobenius norm of A,
// and largest deviation of Z^T Z from the identity.
struct Quality {
  double residual = 0.0, orthogonality = 0.0;
};

Quality quality(const std::vector<double>& full, int n, const Solution& s) {
  double norm = 0.0;
  for (double v : full) norm += v * v;
  norm = std::sqrt(norm);
  Quality q;
  for (int j = 0; j < n; ++j) {
    const double* zj = &s.z[static_cast<std::size_t>(j) * n];
    double r2 = 0.0;
    for (int i = 0; i < n; ++i) {
      double av = 0.0;
      for (int k = 0; k < n; ++k) av += full[static_cast<std::size_t>(k) * n + i] * zj[k];
      const double r = av - s.w[j] * zj[i];
      r2 += r * r;
    }
    q.residual = std::max(q.residual, norm > 0.0 ? std::sqrt(r2) / norm : std::sqrt(r2));
    for (int k = 0; k <= j; ++k) {
      const double* zk = &s.z[static_cast<std::size_t>(k) * n];
      double dot = 0.0;
      for (int i = 0; i < n; ++i) dot += zj[i] * zk[i];
      q.orthogonality = std::max(q.orthogonality, std::fabs(dot - (j == k ? 1.0 : 0.0)));
    }
  }
  return q;
}

void expectOrderedByMagnitude(const std::vector<double>& w) {
  for (std::size_t i = 1; i < w.size(); ++i)
    EXPECT_LE(std::fabs(w[i - 1]), std::fabs(w[i])) << "at " << i;
}

TEST(EigenSolve, RandomMatricesAreDiagonalizedAndOrdered) {
  const struct {
    int n;
    std::uint32_t seed;
  } cases[] = {{2, 1}, {3, 2}, {4, 3}, {10, 4}, {47, 5}, {100, 6}, {181, 7}, {300, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const auto packed = randomPacked(c.n, c.seed);
    const auto full = unpack(packed, c.n);
    const Solution s = solve(packed, c.n);
    ASSERT_EQ(s.code, 0);
    const Quality q = quality(full, c.n, s);
    const double tol = 10.0 * c.n * std::numeric_limits<double>::epsilon();
    EXPECT_LT(q.residual, tol);
    EXPECT_LT(q.orthogonality, tol);
    expectOrderedByMagnitude(s.w);
    // The trace and the Frobenius norm are invariants: a second route to the spectrum's sums.
    double trace = 0.0, frob = 0.0, sum = 0.0, sumSq = 0.0;
    for (int i = 0; i < c.n; ++i) trace += full[static_cast<std::size_t>(i) * c.n + i];
    for (double v : full) frob += v * v;
    for (double v : s.w) {
      sum += v;
      sumSq += v * v;
    }
    EXPECT_NEAR(sum, trace, tol * c.n);
    EXPECT_NEAR(sumSq, frob, tol * frob);
  }
}

// A = H D H with the reflection H = I - 2 v v^T / v^T v: the eigenvalues are
// D and the eigenvectors the columns of H, known before the solver runs.
TEST(EigenSolve, SpectrumKnownByConstructionIsFoundInMagnitudeOrder) {
  const std::vector<double> spectrum = {5.0, 1.0e-7, -40.0, 12.0, -3.0e-6, 2.5, 60.0, -0.75, 33.0};
  const int n = static_cast<int>(spectrum.size());
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = 1.0 + 0.37 * i - 0.05 * i * i;
  double vv = 0.0;
  for (double x : v) vv += x * x;
  std::vector<double> h(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) h[static_cast<std::size_t>(j) * n + i] = (i == j ? 1.0 : 0.0) - 2.0 * v[i] * v[j] / vv;
  std::vector<double> full(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k)
        full[static_cast<std::size_t>(j) * n + i] +=
            h[static_cast<std::size_t>(k) * n + i] * spectrum[k] * h[static_cast<std::size_t>(k) * n + j];
  const Solution s = solve(pack(full, n), n);
  ASSERT_EQ(s.code, 0);

  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](int x, int y) { return std::fabs(spectrum[x]) < std::fabs(spectrum[y]); });
  for (int j = 0; j < n; ++j) {
    SCOPED_TRACE(j);
    const int k = order[j];
    EXPECT_NEAR(s.w[j], spectrum[k], 1e-12);
    double dot = 0.0;  // the eigenvector is column k of H up to its sign
    for (int i = 0; i < n; ++i) dot += s.z[static_cast<std::size_t>(j) * n + i] * h[static_cast<std::size_t>(k) * n + i];
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-10);
  }
  // The large negative value sits by its magnitude, between 33 and 60.
  EXPECT_NEAR(s.w[7], -40.0, 1e-12);
}

struct ExactCase {
  const char* name;
  int n;
  std::vector<double> packed;
  std::vector<double> w;
  std::vector<double> z;  // column-major, ld n
  double tol;             // 0: bit for bit
};

TEST(EigenSolve, SmallCasesWithKnownAnswers) {
  const double r = 1.0 / std::sqrt(2.0);
  const ExactCase cases[] = {
      {"one element", 1, {-4.5}, {-4.5}, {1.0}, 0.0},
      {"zero matrix", 4, std::vector<double>(10, 0.0), {0, 0, 0, 0},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0},
      // diag(3, -1, 2): columns e2, e3, e1, all positive.
      {"diag(3,-1,2)", 3, {3, 0, -1, 0, 0, 2}, {-1, 2, 3}, {0, 1, 0, 0, 0, 1, 1, 0, 0}, 0.0},
      // Equal magnitudes: the first keeps its place.
      {"diag(2,-2)", 2, {2, 0, -2}, {2, -2}, {1, 0, 0, 1}, 0.0},
      {"diag(-2,2)", 2, {-2, 0, 2}, {-2, 2}, {1, 0, 0, 1}, 0.0},
      // [[2,1],[1,2]] worked through the steps by hand: one reflection of row 2,
      // one QL sweep, the exchange of the two pairs, then the reflection flips row 1.
      {"[[2,1],[1,2]]", 2, {2, 1, 2}, {1, 3}, {-r, r, -r, -r}, 1e-15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Solution s = solve(c.packed, c.n);
    ASSERT_EQ(s.code, 0);
    for (int i = 0; i < c.n; ++i) {
      if (c.tol == 0.0) EXPECT_EQ(s.w[i], c.w[i]) << i;
      else EXPECT_NEAR(s.w[i], c.w[i], c.tol) << i;
    }
    for (std::size_t i = 0; i < c.z.size(); ++i) {
      if (c.tol == 0.0) EXPECT_EQ(s.z[i], c.z[i]) << i;
      else EXPECT_NEAR(s.z[i], c.z[i], c.tol) << i;
    }
  }
}

// Golden values from a separate 1-based transcription of the same steps,
// compiled with gfortran; both rotation branches of the QL sweep are taken in
// these two matrices, so the signs of the columns depend on every branch.
TEST(EigenSolve, MatchesIndependentTranscriptionIncludingSigns) {
  const ExactCase cases[] = {
      {"4x4", 4, {4, 1, 2, -2, 0, 3, 2, 1, -2, -1},
       {1.08436446377321816E+00, -2.19751697743942565E+00, 2.26853140643124318E+00,
        6.84462110723496409E+00},
       {6.42260006766033120E-01, -5.44187848194688795E-01, 5.20221850938614172E-01,
        -1.43982274576191172E-01, -1.76705170624476604E-01, -1.78100469906300740E-01,
        2.87668034319701005E-01, 9.24284916746113128E-01, -2.01711096620943248E-01,
        -7.89449912487439120E-01, -5.79634169316788239E-01, -1.02809986863302647E-02,
        -7.18045959450679616E-01, -2.21152988155180585E-01, 5.57351377137509818E-01,
        -3.53356474893993078E-01},
       1e-14},
      {"3x3", 3, {1, 0.5, 2, 0.25, -3, -1},
       {1.02769398425213643E+00, -2.91209327371030868E+00, 3.88439928945817181E+00},
       {-9.87335313515612878E-01, 2.37437474624517114E-02, -1.56860489421222271E-01,
        1.21052818086034367E-01, -5.26330306180273655E-01, -8.41619049231663308E-01,
        1.02543619589204646E-01, 8.49948612124650449E-01, -5.16790250323015954E-01},
       1e-14},
      // A rotation meets |p| = |e(i)| with p = -e(i): the >= branch decides the
      // signs of the last two columns.
      {"tie of the rotation test", 3, {1, 1, 1, 0, -2, -2},
       {5.17304045008305402E-01, 2.53407019672273126E+00, -3.05137424173103700E+00},
       {-8.51235125290687678E-01, 4.10887751724663186E-01, -3.26450634788780725E-01,
        -5.12229826816183453E-01, -7.85796511191153346E-01, 3.46618590845432728E-01,
        -1.14102436394710405E-01, 4.62271671728283817E-01, 8.79366553563602715E-01},
       1e-14},
      // +1 and -1 up to rounding: the computed -1 is a little smaller in magnitude.
      {"[[0,1],[1,0]]", 2, {0, 1, 0}, {-9.99999999999999778E-01, 1.0},
       {-7.07106781186547240E-01, 7.07106781186547462E-01, -7.07106781186547240E-01,
        -7.07106781186547462E-01},
       1e-15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Solution s = solve(c.packed, c.n);
    ASSERT_EQ(s.code, 0);
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(s.w[i], c.w[i], c.tol) << i;
    for (std::size_t i = 0; i < c.z.size(); ++i) EXPECT_NEAR(s.z[i], c.z[i], c.tol) << i;
  }
}

// The deflation tolerance keeps the largest eps*(|d|+|e|) met so far: after the
// element 1e10 a coupling of 1e-6 between two equal diagonal elements counts
// as zero, so they stay 1 and 1 (not 1 -+ 1e-6). Worked by hand: no rotation
// at all, the selection gives columns e2, e3, e1 and the reflection of row 3
// flips the second component of the first column.
TEST(EigenSolve, DeflationToleranceOnlyGrows) {
  const Solution s = solve({1e10, 0, 1, 0, 1e-6, 1}, 3);
  ASSERT_EQ(s.code, 0);
  EXPECT_EQ(s.w, (std::vector<double>{1.0, 1.0, 1e10}));
  const double z[] = {0, -1, 0, 0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(s.z[i], z[i], 1e-15) << i;
}

TEST(EigenSolve, GuardsComputeNothing) {
  const struct {
    const char* name;
    int nm, n, nv, code;
  } cases[] = {
      {"order above leading dimension", 2, 3, 6, 30},
      {"packed array one short", 3, 3, 5, 60},
      {"both: the first guard wins", 4, 5, 3, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> a(15, 1.5), w(5, -9.0), z(25, 4.25), work1(5), work2(5);
    EigenStatus status;
    EXPECT_EQ(solveSymmetricEigen(c.nm, c.n, c.nv, a, w, z, work1, work2, status), c.code);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(a, std::vector<double>(15, 1.5));
    EXPECT_EQ(w, std::vector<double>(5, -9.0));
    EXPECT_EQ(z, std::vector<double>(25, 4.25));
  }
}

TEST(EigenSolve, SuccessClearsAnEarlierFailure) {
  std::vector<double> a = {2, 1, 2}, w(2), z(4), work1(2), work2(2);
  EigenStatus status;
  ASSERT_EQ(solveSymmetricEigen(2, 2, 2, a, w, z, work1, work2, status), 40);
  EXPECT_EQ(solveSymmetricEigen(2, 2, 3, a, w, z, work1, work2, status), 0);
  EXPECT_EQ(status.code, 0);
}

// The solver reads and writes only the packed triangle, rows 0..n-1 of the
// first n columns of z and the first n entries of w: the rest of larger
// caller storage (NaN here) stays as it was, and the results do not change.
TEST(EigenSolve, TouchesOnlyTheStorageTheCountsDescribe) {
  const int n = 7, nm = 10, extra = 5;
  const auto packed = randomPacked(n, 42);
  const Solution tight = solve(packed, n);
  ASSERT_EQ(tight.code, 0);

  std::vector<double> a = packed;
  a.insert(a.end(), extra, kNaN);
  std::vector<double> w(n + extra, kNaN), z(static_cast<std::size_t>(nm) * (n + 1), kNaN);
  std::vector<double> work1(n + extra, kNaN), work2(n + extra, kNaN);
  EigenStatus status;
  ASSERT_EQ(solveSymmetricEigen(nm, n, static_cast<int>(a.size()), a, w, z, work1, work2, status), 0);
  for (int i = 0; i < n; ++i) EXPECT_EQ(w[i], tight.w[i]);
  for (int i = n; i < n + extra; ++i) {
    EXPECT_TRUE(std::isnan(w[i]));
    EXPECT_TRUE(std::isnan(work1[i]));
    EXPECT_TRUE(std::isnan(work2[i]));
  }
  for (std::size_t i = packed.size(); i < a.size(); ++i) EXPECT_TRUE(std::isnan(a[i]));
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k < nm; ++k) {
      const double v = z[static_cast<std::size_t>(j) * nm + k];
      if (j < n && k < n) EXPECT_EQ(v, tight.z[static_cast<std::size_t>(j) * n + k]);
      else EXPECT_TRUE(std::isnan(v)) << j << "," << k;
    }
}

TEST(EigenSolve, EmptyMatrixIsNoWork) {
  std::vector<double> a(1, 3.0), w(1, 3.0), z(1, 3.0), work1(1), work2(1);
  EigenStatus status;
  status.code = 60;
  EXPECT_EQ(solveSymmetricEigen(1, 0, 0, a, w, z, work1, work2, status), 0);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(a[0], 3.0);
  EXPECT_EQ(w[0], 3.0);
  EXPECT_EQ(z[0], 3.0);
}

TEST(EigenSolve, StorageShorterThanTheCountsIsRefused) {
  std::vector<double> a(6), w(3), z(9), work1(3), work2(3), shortZ(8), shortW(2);
  EigenStatus status;
  EXPECT_THROW(solveSymmetricEigen(3, 3, 6, std::span<double>(a).first(5), w, z, work1, work2, status),
               std::invalid_argument);
  EXPECT_THROW(solveSymmetricEigen(3, 3, 6, a, shortW, z, work1, work2, status), std::invalid_argument);
  EXPECT_THROW(solveSymmetricEigen(3, 3, 6, a, w, shortZ, work1, work2, status), std::invalid_argument);
  EXPECT_THROW(solveSymmetricEigen(3, 3, 6, a, w, z, shortW, work2, status), std::invalid_argument);
  EXPECT_THROW(solveSymmetricEigen(3, 3, 6, a, w, z, work1, shortW, status), std::invalid_argument);
}

}  // namespace

namespace {

// The eigenvalues-only entry must give exactly the full solve's values, in
// the same order: the thermochemistry and the diagnosis print them.
TEST(EigenValuesOnly, SameBitsAsTheFullSolve) {
  std::vector<std::vector<double>> matrices;
  for (const int n : {1, 2, 5, 60, 181}) matrices.push_back(randomPacked(n, 40u + n));
  // Equal eigenvalues (ties in the ordering) and exact zeros: the identity
  // scaled, with a zero row and column.
  std::vector<double> tied(packedSize(7), 0.0);
  for (int i = 1; i < 7; ++i) tied[packedSize(i + 1) - 1] = i % 2 ? 2.0 : -2.0;
  matrices.push_back(tied);
  for (const std::vector<double>& packed : matrices) {
    int n = 0;
    while (packedSize(n) < packed.size()) ++n;
    SCOPED_TRACE(n);
    const Solution full = solve(packed, n);
    std::vector<double> a = packed, w(n), work1(n), work2(n);
    const int code = vibmol::eigen::symmetricEigenvalues(n, a, w, work1, work2);
    ASSERT_EQ(code, full.code);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(w[i]), std::bit_cast<std::uint64_t>(full.w[i]))
          << "eigenvalue " << i << ": " << w[i] << " against " << full.w[i];
  }
}

}  // namespace
