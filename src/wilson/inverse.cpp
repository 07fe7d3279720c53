// Matrix inversion and the mass-weighted generalized inverse of B.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <system_error>
#include <thread>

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

void InverseWork::size(int cartesianCount, int nq) {
  const auto un = static_cast<std::size_t>(std::max(cartesianCount, 0));
  const auto uq = static_cast<std::size_t>(std::max(nq, 0));
  g.assign(std::max<std::size_t>(uq * uq, 1), 0.0);
  reciprocalMass.assign(un, 0.0);
  rowPivots.assign(std::max<std::size_t>(uq, 1), 0);
  colPivots.assign(std::max<std::size_t>(uq, 1), 0);
  used.assign(std::max<std::size_t>(uq, 1), 0);
}

void formG(int nq, int cartesianCount, std::span<const double> b, int ldB,
           std::span<const double> reciprocalMass, std::span<double> g) {
  const auto uq = static_cast<std::size_t>(nq < 0 ? 0 : nq);
  const auto un = static_cast<std::size_t>(cartesianCount < 0 ? 0 : cartesianCount);
  const auto lb = static_cast<std::size_t>(ldB < 1 ? 1 : ldB);
  auto bAt = [&](std::size_t i, std::size_t x) { return b[x * lb + i]; };
  // A coordinate moves few atoms, so most of B is zero. A zero factor makes a
  // zero term, and adding a zero to a sum that starts at +0 changes no bit;
  // so, as long as the other factor is finite, zero elements are passed over.
  bool finiteB = true;
  for (std::size_t x = 0; x < un; ++x)
    for (std::size_t i = 0; i < uq; ++i) finiteB = finiteB && std::isfinite(bAt(i, x));
  // Each element is summed over x in order; x runs outside so that B is read
  // down its columns.
  for (std::size_t i = 0; i < uq; ++i) {
    double* row = g.data() + i * uq;
    std::fill(row, row + uq, 0.0);
    for (std::size_t x = 0; x < un; ++x) {
      const double bim = bAt(i, x) * reciprocalMass[x];
      if (bim == 0.0 && finiteB) continue;
      const double* bx = b.data() + x * lb;
      for (std::size_t j = 0; j < uq; ++j) row[j] += bim * bx[j];
    }
  }
}

bool generalizedInverse(int atomCount, int nq, std::span<const double> b, int ldB,
                        std::span<const double> masses, InverseWork& work, std::span<double> a,
                        int ldA) {
  const int n = 3 * atomCount;
  const auto un = static_cast<std::size_t>(n < 0 ? 0 : n);
  const auto uq = static_cast<std::size_t>(nq < 0 ? 0 : nq);
  const auto lb = static_cast<std::size_t>(ldB < 1 ? 1 : ldB);
  const auto la = static_cast<std::size_t>(ldA < 1 ? 1 : ldA);
  if (n < 0 || nq < 0 || lb < uq || la < un || masses.size() < un ||
      work.reciprocalMass.size() < un || work.g.size() < uq * uq ||
      work.rowPivots.size() < uq || work.colPivots.size() < uq || work.used.size() < uq ||
      (uq > 0 && un > 0 && (b.size() < (un - 1) * lb + uq || a.size() < (uq - 1) * la + un)))
    throw std::invalid_argument("generalizedInverse: storage smaller than the problem");
  // The caller's masses stay as they are: 1/(1/m) is not always m.
  double* const rm = work.reciprocalMass.data();
  for (std::size_t x = 0; x < un; ++x) rm[x] = 1.0 / masses[x];
  std::span<double> gWork(work.g.data(), uq * uq);

  formG(nq, n, b, ldB, work.reciprocalMass, gWork);

  bool ok = true;
  if (nq > 0) {
    double det = 0.0;
    ok = invertMatrix(gWork, nq, det, kPivotTolerance, std::span<int>(work.rowPivots.data(), uq),
                      std::span<int>(work.colPivots.data(), uq));
  }

  bool finiteG = true;
  for (std::size_t k = 0; k < uq * uq; ++k) finiteG = finiteG && std::isfinite(gWork[k]);
  // The coordinates that move Cartesian x, in order (all of them when a zero
  // of B could meet an infinite or undefined element of the inverse).
  std::size_t* const used = work.used.data();
  for (std::size_t x = 0; x < un; ++x) {
    const double* bx = b.data() + x * lb;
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
      a[k * la + x] = s0 * rm[x];
      a[(k + 1) * la + x] = s1 * rm[x];
      a[(k + 2) * la + x] = s2 * rm[x];
      a[(k + 3) * la + x] = s3 * rm[x];
    }
    for (; k < uq; ++k) {
      double s = 0.0;
      for (std::size_t u = 0; u < count; ++u) s += bx[used[u]] * gWork[k * uq + used[u]];
      a[k * la + x] = s * rm[x];
    }
  }
  return ok;
}

namespace {

// The two products of internalForceConstants over ranges of columns of T and
// rows of Fq, so that two threads can share them; each element is the same
// sum in the same order whoever computes it.
struct ForceConstantProducts {
  int n, nq;
  std::span<const double> f, a;
  std::span<double> t, fq;
  std::size_t lf, la, lq, un;

  const double* acolumn(int i) const { return a.data() + static_cast<std::size_t>(i) * la; }
  double* tcolumn(int i) const { return t.data() + static_cast<std::size_t>(i) * un; }
  double& fqAt(int r, int c) const {
    return fq[static_cast<std::size_t>(c) * lq + static_cast<std::size_t>(r)];
  }

  // T = F A for columns [first, last) of T, column by column, so that F is
  // read down its columns; every element is summed over l in order. Four
  // columns of T are summed side by side, so each column of F is read once
  // for the four.
  void formT(int first, int last) const {
    int i = first;
    for (; i + 4 <= last; i += 4) {
      double* t0 = tcolumn(i);
      double* t1 = tcolumn(i + 1);
      double* t2 = tcolumn(i + 2);
      double* t3 = tcolumn(i + 3);
      std::fill(t0, t0 + 4 * un, 0.0);
      const double *a0 = acolumn(i), *a1 = acolumn(i + 1), *a2 = acolumn(i + 2),
                   *a3 = acolumn(i + 3);
      for (int l = 0; l < n; ++l) {
        const double* fcol = f.data() + static_cast<std::size_t>(l) * lf;
        const double x0 = a0[l], x1 = a1[l], x2 = a2[l], x3 = a3[l];
        for (int j = 0; j < n; ++j) {
          const double fj = fcol[j];
          t0[j] += fj * x0;
          t1[j] += fj * x1;
          t2[j] += fj * x2;
          t3[j] += fj * x3;
        }
      }
    }
    for (; i < last; ++i) {
      double* tcol = tcolumn(i);
      std::fill(tcol, tcol + n, 0.0);
      const double* acol = acolumn(i);
      for (int l = 0; l < n; ++l) {
        const double ali = acol[l];
        const double* fcol = f.data() + static_cast<std::size_t>(l) * lf;
        for (int j = 0; j < n; ++j) tcol[j] += fcol[j] * ali;
      }
    }
  }

  void dotColumns(int r, int c) const {
    const double* ar = acolumn(r);
    const double* tc = tcolumn(c);
    double sum = 0.0;
    for (int l = 0; l < n; ++l) sum += ar[l] * tc[l];
    fqAt(r, c) = sum * kHartreeBohr2ToMdyneA;
  }

  // Fq = A^T T for rows [first, last), then from hartree/bohr^2 to mdyne/A.
  // Blocks of two rows by four columns: eight independent running sums, each
  // over l in order, and every value loaded serves two or four of them.
  void formFq(int first, int last) const {
    int r = first;
    for (; r + 2 <= last; r += 2) {
      const double* p = acolumn(r);
      const double* q = acolumn(r + 1);
      int c = 0;
      for (; c + 4 <= nq; c += 4) {
        const double* t0 = tcolumn(c);
        const double* t1 = t0 + un;
        const double* t2 = t1 + un;
        const double* t3 = t2 + un;
        double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
        double q0 = 0.0, q1 = 0.0, q2 = 0.0, q3 = 0.0;
        for (int l = 0; l < n; ++l) {
          const double pl = p[l], ql = q[l];
          const double u0 = t0[l], u1 = t1[l], u2 = t2[l], u3 = t3[l];
          p0 += pl * u0;
          p1 += pl * u1;
          p2 += pl * u2;
          p3 += pl * u3;
          q0 += ql * u0;
          q1 += ql * u1;
          q2 += ql * u2;
          q3 += ql * u3;
        }
        fqAt(r, c) = p0 * kHartreeBohr2ToMdyneA;
        fqAt(r, c + 1) = p1 * kHartreeBohr2ToMdyneA;
        fqAt(r, c + 2) = p2 * kHartreeBohr2ToMdyneA;
        fqAt(r, c + 3) = p3 * kHartreeBohr2ToMdyneA;
        fqAt(r + 1, c) = q0 * kHartreeBohr2ToMdyneA;
        fqAt(r + 1, c + 1) = q1 * kHartreeBohr2ToMdyneA;
        fqAt(r + 1, c + 2) = q2 * kHartreeBohr2ToMdyneA;
        fqAt(r + 1, c + 3) = q3 * kHartreeBohr2ToMdyneA;
      }
      for (; c < nq; ++c) {
        dotColumns(r, c);
        dotColumns(r + 1, c);
      }
    }
    for (; r < last; ++r)
      for (int c = 0; c < nq; ++c) dotColumns(r, c);
  }
};

// Runs part(first, split) here and part(split, count) on a second thread
// when the work is large enough to pay for it (on one thread otherwise, or
// when no thread can be started).
template <class Part>
void shared(int count, int split, std::size_t work, const Part& part) {
  constexpr std::size_t kWorthAThread = std::size_t{1} << 22;  // multiply-adds
  if (work >= kWorthAThread && split > 0 && split < count) {
    std::thread helper;
    try {
      helper = std::thread([&part, split, count] { part(split, count); });
    } catch (const std::system_error&) {
      part(0, count);
      return;
    }
    part(0, split);
    helper.join();
    return;
  }
  part(0, count);
}

}  // namespace

void internalForceConstants(int cartesianCount, int nq, std::span<const double> f, int ldF,
                            std::span<const double> a, int ldA, std::span<double> t,
                            std::span<double> fq, int ldFq) {
  const int n = cartesianCount;
  const ForceConstantProducts p{n,
                                nq,
                                f,
                                a,
                                t,
                                fq,
                                static_cast<std::size_t>(ldF),
                                static_cast<std::size_t>(ldA),
                                static_cast<std::size_t>(ldFq),
                                static_cast<std::size_t>(n)};
  const std::size_t work = static_cast<std::size_t>(n) * static_cast<std::size_t>(n) *
                           static_cast<std::size_t>(nq < 0 ? 0 : nq);
  // Halves on block boundaries: four columns of T, two rows of Fq.
  shared(nq, nq / 8 * 4, work, [&p](int first, int last) { p.formT(first, last); });
  shared(nq, nq / 4 * 2, work, [&p](int first, int last) { p.formFq(first, last); });
}

void InternalStage::size(int cartesian, int rows) {
  cartesianCount = std::max(cartesian, 0);
  capacity = std::max(rows, 0);
  count = 0;
  const auto un = static_cast<std::size_t>(cartesianCount);
  const auto uq = static_cast<std::size_t>(ldB());
  b.assign(uq * std::max<std::size_t>(un, 1), 0.0);
  a.assign(std::max<std::size_t>(un, 1) * uq, 0.0);
  fq.assign(uq * uq, 0.0);
  t.assign(std::max<std::size_t>(un, 1) * uq, 0.0);
  inverse.size(cartesianCount, capacity);
}

int buildInternalStage(InternalStage& stage, const Molecule& molecule,
                       const coords::InternalCoordinateSet& set, std::ostream& report,
                       std::ostream& console) {
  const int n = 3 * molecule.atomCount;
  stage.size(n, coordinateCapacity(set));
  stage.count = buildBMatrix(n, stage.b, stage.ldB(), molecule.x, molecule.y, molecule.z, set,
                             report, console, 0);
  return stage.count;
}

bool formInverse(InternalStage& stage, std::span<const double> masses) {
  return generalizedInverse(stage.cartesianCount / 3, stage.count, stage.b, stage.ldB(), masses,
                            stage.inverse, stage.a, stage.ldA());
}

void formForceConstants(InternalStage& stage, std::span<const double> f) {
  internalForceConstants(stage.cartesianCount, stage.count, f, stage.ldA(), stage.a, stage.ldA(),
                         stage.t, stage.fq, stage.ldB());
}

}  // namespace vibmol::wilson
