// Matrix inversion and the mass-weighted generalized inverse of B.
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
    for (int j = k; j < n; ++j) {
      for (int i = k; i < n; ++i) {
        if (std::fabs(p) < std::fabs(at(i, j))) {
          p = at(i, j);
          rowPivots[static_cast<std::size_t>(k)] = i;
          colPivots[static_cast<std::size_t>(k)] = j;
        }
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
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double aik = at(i, k);
      for (int j = 0; j < n; ++j)
        if (j != k) at(i, j) = aik * at(k, j) + at(i, j);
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

  // G row after row, nq per row; invertMatrix reads it as column-major, that
  // is as the transpose, which is G itself up to rounding.
  for (std::size_t i = 0; i < uq; ++i) {
    for (std::size_t j = 0; j < uq; ++j) {
      double s = 0.0;
      for (std::size_t x = 0; x < un; ++x) s += (bAt(i, x) * masses[x]) * bAt(j, x);
      gWork[i * uq + j] = s;
    }
  }

  bool ok = true;
  if (nq > 0) {
    // Pivot work space of the largest set, on the stack: nothing allocated here.
    std::array<int, kMaxInternals> rowPivots{}, colPivots{};
    double det = 0.0;
    ok = invertMatrix(gWork, nq, det, kPivotTolerance, rowPivots, colPivots);
  }

  for (std::size_t x = 0; x < un; ++x) {
    for (std::size_t k = 0; k < uq; ++k) {
      double s = 0.0;
      for (std::size_t j = 0; j < uq; ++j) s += bAt(j, x) * gWork[k * uq + j];
      a[k * ld + x] = s * masses[x];
    }
  }

  for (std::size_t x = 0; x < un; ++x) masses[x] = 1.0 / masses[x];
  return ok;
}

}  // namespace vibmol::wilson
