// Matrix inversion and the mass-weighted generalized inverse of B.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "wilson/wilson.hpp"

namespace vibmol::wilson {

bool invertMatrix(std::span<double> a, int n, double& det, double tol,
                  std::span<int> rowPivots, std::span<int> colPivots) {
  const auto un = static_cast<std::size_t>(n < 0 ? 0 : n);
  if (a.size() < un * un || rowPivots.size() < un || colPivots.size() < un)
    throw std::invalid_argument("invertMatrix: work space smaller than the matrix");
  auto at = [&](int i, int j) -> double& {
    return a[static_cast<std::size_t>(j) * un + static_cast<std::size_t>(i)];
  };

  det = 1.0;
  for (int k = 0; k < n; ++k) {
    // Complete pivoting: column by column, the first largest element wins.
    double p = at(k, k);
    rowPivots[static_cast<std::size_t>(k)] = k;
    colPivots[static_cast<std::size_t>(k)] = k;
    // Per column, the largest magnitude first (a NaN never wins, as in the
    // comparison), and only when it beats the pivot so far its first place.
    for (int j = k; j < n; ++j) {
      const double* col = &at(0, j);
      double m0 = -1.0, m1 = -1.0, m2 = -1.0, m3 = -1.0;
      int i = k;
      for (; i + 4 <= n; i += 4) {
        const double v0 = std::fabs(col[i]), v1 = std::fabs(col[i + 1]);
        const double v2 = std::fabs(col[i + 2]), v3 = std::fabs(col[i + 3]);
        m0 = v0 > m0 ? v0 : m0;
        m1 = v1 > m1 ? v1 : m1;
        m2 = v2 > m2 ? v2 : m2;
        m3 = v3 > m3 ? v3 : m3;
      }
      for (; i < n; ++i) {
        const double v = std::fabs(col[i]);
        m0 = v > m0 ? v : m0;
      }
      m0 = m1 > m0 ? m1 : m0;
      m0 = m2 > m0 ? m2 : m0;
      m0 = m3 > m0 ? m3 : m0;
      if (std::fabs(p) < m0) {
        i = k;
        while (std::fabs(col[i]) != m0) ++i;
        p = col[i];
        rowPivots[static_cast<std::size_t>(k)] = i;
        colPivots[static_cast<std::size_t>(k)] = j;
      }
    }
    const int pi = rowPivots[static_cast<std::size_t>(k)];
    if (pi > k) {
      for (int j = 0; j < n; ++j) {
        const double t = at(k, j);
        at(k, j) = at(pi, j);
        at(pi, j) = -t;
      }
    }
    const int pj = colPivots[static_cast<std::size_t>(k)];
    if (pj > k) {
      for (int i = 0; i < n; ++i) {
        const double t = at(i, k);
        at(i, k) = at(i, pj);
        at(i, pj) = -t;
      }
    }
    if (std::fabs(p) < tol) {
      det = 0.0;
      return false;
    }
    for (int i = 0; i < n; ++i)
      if (i != k) at(i, k) = at(i, k) / (-p);
    // Each element changes once per step, so going down the columns (the
    // order of the storage) gives the same numbers as going along the rows.
    double* colK = &at(0, k);
    for (int j = 0; j < n; ++j) {
      if (j == k) continue;
      double* col = &at(0, j);
      const double akj = col[k];
      for (int i = 0; i < k; ++i) col[i] = colK[i] * akj + col[i];
      for (int i = k + 1; i < n; ++i) col[i] = colK[i] * akj + col[i];
    }
    for (int j = 0; j < n; ++j)
      if (j != k) at(k, j) = at(k, j) / p;
    det = det * p;
    at(k, k) = 1.0 / p;
  }

  // Undo the exchanges: a row exchange becomes a column exchange of the
  // inverse and the other way round.
  for (int k = n - 2; k >= 0; --k) {
    const int i = rowPivots[static_cast<std::size_t>(k)];
    if (i > k) {
      for (int r = 0; r < n; ++r) {
        const double t = at(r, k);
        at(r, k) = -at(r, i);
        at(r, i) = t;
      }
    }
    const int j = colPivots[static_cast<std::size_t>(k)];
    if (j > k) {
      for (int c = 0; c < n; ++c) {
        const double t = at(k, c);
        at(k, c) = -at(j, c);
        at(j, c) = t;
      }
    }
  }
  return true;
}

bool generalizedInverse(int atomCount, int nq, std::span<const double> b,
                        std::span<double> masses, std::span<double> gWork, std::span<double> a) {
  const int n = 3 * atomCount;
  const auto ld = static_cast<std::size_t>(kMatrixLd);
  const auto un = static_cast<std::size_t>(n < 0 ? 0 : n);
  const auto uq = static_cast<std::size_t>(nq < 0 ? 0 : nq);
  if (n < 0 || nq < 0 || un > ld || uq > ld || masses.size() < un || gWork.size() < uq * uq ||
      (uq > 0 && un > 0 && (b.size() < (un - 1) * ld + uq || a.size() < (uq - 1) * ld + un)))
    throw std::invalid_argument("generalizedInverse: storage smaller than the problem");

  auto bAt = [&](std::size_t i, std::size_t x) { return b[x * ld + i]; };

  for (std::size_t x = 0; x < un; ++x) masses[x] = 1.0 / masses[x];

  // A coordinate moves few atoms, so most of B is zero. A zero factor makes a
  // zero term, and adding a zero to a sum that starts at +0 changes no bit;
  // so, as long as the other factor is finite, zero elements are passed over.
  bool finiteB = true;
  for (std::size_t x = 0; x < un; ++x)
    for (std::size_t i = 0; i < uq; ++i) finiteB = finiteB && std::isfinite(bAt(i, x));

  // G row after row, nq per row; invertMatrix reads it as column-major, that
  // is as the transpose, which is G itself up to rounding.
  // Each element is summed over x in order; x runs outside so that B is read
  // down its columns.
  for (std::size_t i = 0; i < uq; ++i) {
    double* g = gWork.data() + i * uq;
    std::fill(g, g + uq, 0.0);
    for (std::size_t x = 0; x < un; ++x) {
      const double bim = bAt(i, x) * masses[x];
      if (bim == 0.0 && finiteB) continue;
      const double* bx = b.data() + x * ld;
      for (std::size_t j = 0; j < uq; ++j) g[j] += bim * bx[j];
    }
  }

  bool ok = true;
  if (nq > 0) {
    // Pivot work space of the largest set, on the stack: nothing allocated here.
    std::array<int, kMaxInternals> rowPivots{}, colPivots{};
    double det = 0.0;
    ok = invertMatrix(gWork, nq, det, kPivotTolerance, rowPivots, colPivots);
  }

  bool finiteG = true;
  for (std::size_t k = 0; k < uq * uq; ++k) finiteG = finiteG && std::isfinite(gWork[k]);
  // The coordinates that move Cartesian x, in order (all of them when a zero
  // of B could meet an infinite or undefined element of the inverse).
  std::array<std::size_t, kMaxInternals> used{};
  for (std::size_t x = 0; x < un; ++x) {
    const double* bx = b.data() + x * ld;
    std::size_t count = 0;
    for (std::size_t j = 0; j < uq; ++j)
      if (bx[j] != 0.0 || !finiteG) used[count++] = j;
    std::size_t k = 0;
    // Four independent sums at a time keep the adder busy.
    for (; k + 4 <= uq; k += 4) {
      const double* g0 = gWork.data() + k * uq;
      const double* g1 = g0 + uq;
      const double* g2 = g1 + uq;
      const double* g3 = g2 + uq;
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      for (std::size_t u = 0; u < count; ++u) {
        const std::size_t j = used[u];
        s0 += bx[j] * g0[j];
        s1 += bx[j] * g1[j];
        s2 += bx[j] * g2[j];
        s3 += bx[j] * g3[j];
      }
      a[k * ld + x] = s0 * masses[x];
      a[(k + 1) * ld + x] = s1 * masses[x];
      a[(k + 2) * ld + x] = s2 * masses[x];
      a[(k + 3) * ld + x] = s3 * masses[x];
    }
    for (; k < uq; ++k) {
      double s = 0.0;
      for (std::size_t u = 0; u < count; ++u) s += bx[used[u]] * gWork[k * uq + used[u]];
      a[k * ld + x] = s * masses[x];
    }
  }

  for (std::size_t x = 0; x < un; ++x) masses[x] = 1.0 / masses[x];
  return ok;
}

}  // namespace vibmol::wilson
