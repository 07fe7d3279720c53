// Gram-Schmidt in mass-weighted Cartesian space.
#include "wilson/spaces.hpp"
#include "wilson/wilson.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vibmol::wilson::detail {

void OrthoBasis::append(std::span<const double> r, double scale) {
  const auto n = static_cast<std::size_t>(n_);
  std::size_t first = n, last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = r[i] * scale;
    v_.push_back(x);
    if (x != 0.0) {
      first = std::min(first, i);
      last = i + 1;
    }
  }
  first_.push_back(first < last ? first : 0);
  last_.push_back(last);
}

double OrthoBasis::reduce(std::span<double> w, int passes) const {
  const int count = size();
  const auto n = static_cast<std::size_t>(n_);
  for (int pass = 0; pass < passes; ++pass)
    for (int k = 0; k < count; ++k) {
      const auto uk = static_cast<std::size_t>(k);
      const double* v = v_.data() + uk * n;
      double c = 0.0;
      for (std::size_t i = first_[uk]; i < last_[uk]; ++i) c += v[i] * w[i];
      if (c == 0.0) continue;
      for (std::size_t i = first_[uk]; i < last_[uk]; ++i) w[i] -= c * v[i];
    }
  double s = 0.0;
  for (double x : w) s += x * x;
  return std::sqrt(s);
}

bool OrthoBasis::add(std::span<const double> w, double minRatio) {
  const auto n = static_cast<std::size_t>(n_);
  // A B row moves a few atoms: its components along the basis come from its
  // non-zero entries, and they alone decide (|w - Pw|^2 = |w|^2 - |Vw|^2)
  // whether it is kept; the dense work is done only for a row that is.
  std::vector<std::size_t> nonzero;
  double before = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    if (w[i] != 0.0) {
      nonzero.push_back(i);
      before += w[i] * w[i];
    }
  if (!(before > 0.0) || !std::isfinite(before)) return false;
  const int count = size();
  std::vector<double> c(static_cast<std::size_t>(count), 0.0);
  double along = 0.0;
  for (int k = 0; k < count; ++k) {
    const double* v = v_.data() + static_cast<std::size_t>(k) * n;
    double s = 0.0;
    if (nonzero.back() >= first_[static_cast<std::size_t>(k)] && nonzero.front() < last_[static_cast<std::size_t>(k)])
      for (std::size_t i : nonzero) s += v[i] * w[i];
    c[static_cast<std::size_t>(k)] = s;
    along += s * s;
  }
  const double estimate = before - along;
  if (!(estimate > minRatio * minRatio * before * 0.25)) return false;
  std::vector<double> r(w.begin(), w.end());
  for (int k = 0; k < count; ++k) {
    const auto uk = static_cast<std::size_t>(k);
    const double ck = c[uk];
    if (ck == 0.0) continue;
    const double* v = v_.data() + uk * n;
    for (std::size_t i = first_[uk]; i < last_[uk]; ++i) r[i] -= ck * v[i];
  }
  double after = 0.0;
  for (double x : r) after += x * x;
  after = std::sqrt(after);
  // Twice is enough: a second pass only where the first cancelled much.
  if (after < 0.7 * std::sqrt(before)) after = reduce(r, 1);
  if (!(after > minRatio * std::sqrt(before)) || after == 0.0) return false;
  append(r, 1.0 / after);
  return true;
}

int OrthoBasis::complete() {
  const auto n = static_cast<std::size_t>(n_);
  // Squared distance of each unit vector from the span so far.
  std::vector<double> distance(n, 1.0);
  auto account = [&](int k) {
    const std::span<const double> v = vector(k);
    for (std::size_t i = 0; i < n; ++i) distance[i] -= v[i] * v[i];
  };
  for (int k = 0; k < size(); ++k) account(k);
  int added = 0;
  std::vector<double> e(n);
  for (std::size_t tries = 0; size() < n_ && tries < n; ++tries) {
    const auto best = static_cast<std::size_t>(
        std::max_element(distance.begin(), distance.end()) - distance.begin());
    std::fill(e.begin(), e.end(), 0.0);
    e[best] = 1.0;
    distance[best] = -1.0;  // never again
    if (!add(e, 1.0e-8)) continue;
    ++added;
    account(size() - 1);
  }
  return added;
}

std::vector<bool> keepIndependentRows(OrthoBasis& basis, const std::vector<std::vector<double>>& rows,
                                      int limit, double minRatio) {
  std::vector<bool> kept(rows.size(), false);
  for (std::size_t k = 0; k < rows.size() && basis.size() < limit; ++k) kept[k] = basis.add(rows[k], minRatio);
  return kept;
}

void addExternalMotions(OrthoBasis& basis, const Molecule& molecule,
                        std::span<const double> masses) {
  const int n = molecule.atomCount;
  double total = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
  for (int a = 0; a < n; ++a) {
    const double m = masses[static_cast<std::size_t>(3 * a)];
    total += m;
    cx += m * molecule.x[a];
    cy += m * molecule.y[a];
    cz += m * molecule.z[a];
  }
  if (total > 0.0) {
    cx /= total;
    cy /= total;
    cz /= total;
  }
  std::vector<double> v(static_cast<std::size_t>(3 * n));
  auto at = [&v](int a, int t) -> double& { return v[static_cast<std::size_t>(3 * a + t)]; };
  auto root = [&masses](int a, int t) { return std::sqrt(masses[static_cast<std::size_t>(3 * a + t)]); };
  for (int t = 0; t < 3; ++t) {
    std::fill(v.begin(), v.end(), 0.0);
    for (int a = 0; a < n; ++a) at(a, t) = root(a, t);
    basis.add(v, 1.0e-6);
  }
  for (int t = 0; t < 3; ++t) {
    std::fill(v.begin(), v.end(), 0.0);
    for (int a = 0; a < n; ++a) {
      const double r[3] = {molecule.x[a] - cx, molecule.y[a] - cy, molecule.z[a] - cz};
      // The displacement e_t x r of a rotation about axis t.
      const double d[3] = {t == 1 ? r[2] : t == 2 ? -r[1] : 0.0,
                           t == 2 ? r[0] : t == 0 ? -r[2] : 0.0,
                           t == 0 ? r[1] : t == 1 ? -r[0] : 0.0};
      for (int k = 0; k < 3; ++k) at(a, k) = root(a, k) * d[k];
    }
    basis.add(v, 1.0e-6);
  }
}

void massWeighted(std::span<const double> bColumn, std::span<const double> masses,
                  std::span<double> w) {
  // A B row moves a few atoms: its zeros (of either sign) stay as they are.
  for (std::size_t x = 0; x < w.size(); ++x)
    w[x] = bColumn[x] == 0.0 ? bColumn[x] : bColumn[x] / std::sqrt(masses[x]);
}

int vibrationalMotionCount(const Molecule& molecule, std::span<const double> masses,
                           int externalModeCount) {
  const int n3 = 3 * molecule.atomCount;
  if (externalModeCount > 0) return n3 - std::min(externalModeCount, n3);
  OrthoBasis external(n3);
  addExternalMotions(external, molecule, masses);
  return n3 - external.size();
}

}  // namespace vibmol::wilson::detail

namespace vibmol::wilson::detail {

void sparseG(int nq, int cartesianCount, std::span<const double> b, int ld,
             std::span<const double> reciprocalMass, SparseSymmetric& g) {
  const auto uq = static_cast<std::size_t>(nq < 0 ? 0 : nq);
  const auto un = static_cast<std::size_t>(cartesianCount < 0 ? 0 : cartesianCount);
  const auto lb = static_cast<std::size_t>(ld < 1 ? 1 : ld);
  // The coordinates that move each Cartesian, and the Cartesians each moves.
  std::vector<std::size_t> movesStart(un + 1, 0), movedStart(uq + 1, 0);
  std::vector<int> moves, moved;
  for (std::size_t x = 0; x < un; ++x) {
    for (std::size_t i = 0; i < uq; ++i)
      if (b[x * lb + i] != 0.0) {
        moves.push_back(static_cast<int>(i));
        ++movedStart[i + 1];
      }
    movesStart[x + 1] = moves.size();
  }
  for (std::size_t i = 0; i < uq; ++i) movedStart[i + 1] += movedStart[i];
  moved.resize(movedStart[uq]);
  {
    std::vector<std::size_t> at(movedStart.begin(), movedStart.end() - 1);
    for (std::size_t x = 0; x < un; ++x)
      for (std::size_t k = movesStart[x]; k < movesStart[x + 1]; ++k)
        moved[at[static_cast<std::size_t>(moves[k])]++] = static_cast<int>(x);
  }
  g.n = nq;
  g.start.assign(uq + 1, 0);
  g.column.clear();
  g.value.clear();
  g.diagonalMax = 0.0;
  std::vector<double> sum(uq, 0.0);
  std::vector<char> touched(uq, 0);
  std::vector<int> columns;
  for (std::size_t i = 0; i < uq; ++i) {
    columns.clear();
    // Over x in order, as formG: the same sum for each element.
    for (std::size_t k = movedStart[i]; k < movedStart[i + 1]; ++k) {
      const auto x = static_cast<std::size_t>(moved[k]);
      const double bim = b[x * lb + i] * reciprocalMass[x];
      for (std::size_t t = movesStart[x]; t < movesStart[x + 1]; ++t) {
        const auto j = static_cast<std::size_t>(moves[t]);
        if (!touched[j]) {
          touched[j] = 1;
          columns.push_back(moves[t]);
        }
        sum[j] += bim * b[x * lb + j];
      }
    }
    std::sort(columns.begin(), columns.end());
    for (int j : columns) {
      const auto uj = static_cast<std::size_t>(j);
      g.column.push_back(j);
      g.value.push_back(sum[uj]);
      if (uj == i) g.diagonalMax = std::max(g.diagonalMax, sum[uj]);
      sum[uj] = 0.0;
      touched[uj] = 0;
    }
    g.start[i + 1] = g.column.size();
  }
}

namespace {

// Breadth-first levels from root over the unvisited part (mark 0); returns
// the nodes in visiting order, neighbours by increasing degree, then index.
void breadthFirst(const SparseSymmetric& g, int root, std::vector<char>& mark,
                  std::vector<int>& visit, std::vector<int>& level,
                  const std::vector<int>& degree) {
  visit.clear();
  visit.push_back(root);
  mark[static_cast<std::size_t>(root)] = 1;
  level[static_cast<std::size_t>(root)] = 0;
  std::vector<int> next;
  for (std::size_t h = 0; h < visit.size(); ++h) {
    const auto v = static_cast<std::size_t>(visit[h]);
    next.clear();
    for (std::size_t k = g.start[v]; k < g.start[v + 1]; ++k) {
      const int u = g.column[k];
      if (mark[static_cast<std::size_t>(u)]) continue;
      mark[static_cast<std::size_t>(u)] = 1;
      level[static_cast<std::size_t>(u)] = level[v] + 1;
      next.push_back(u);
    }
    std::sort(next.begin(), next.end(), [&](int p, int r) {
      const int dp = degree[static_cast<std::size_t>(p)], dr = degree[static_cast<std::size_t>(r)];
      return dp != dr ? dp < dr : p < r;
    });
    visit.insert(visit.end(), next.begin(), next.end());
  }
}

}  // namespace

void envelopeOf(const SparseSymmetric& g, EnvelopeCholesky& c) {
  const auto n = static_cast<std::size_t>(g.n);
  std::vector<int> degree(n);
  for (std::size_t i = 0; i < n; ++i) degree[i] = static_cast<int>(g.start[i + 1] - g.start[i]);
  std::vector<char> mark(n, 0), scratch(n, 0);
  std::vector<int> visit, level(n, 0);
  c.order.clear();
  for (std::size_t s = 0; s < n; ++s) {
    if (mark[s]) continue;
    // A pseudo-peripheral root: from the first node of the part, go to the
    // least connected node of the last level while the depth grows.
    int root = static_cast<int>(s);
    int depth = -1;
    for (int sweep = 0; sweep < 8; ++sweep) {
      scratch = mark;
      breadthFirst(g, root, scratch, visit, level, degree);
      const int last = level[static_cast<std::size_t>(visit.back())];
      if (last <= depth) break;
      depth = last;
      int best = visit.back();
      for (int v : visit)
        if (level[static_cast<std::size_t>(v)] == last &&
            (degree[static_cast<std::size_t>(v)] < degree[static_cast<std::size_t>(best)] ||
             (degree[static_cast<std::size_t>(v)] == degree[static_cast<std::size_t>(best)] && v < best)))
          best = v;
      root = best;
    }
    breadthFirst(g, root, mark, visit, level, degree);
    c.order.insert(c.order.end(), visit.begin(), visit.end());
  }
  std::reverse(c.order.begin(), c.order.end());
  c.place.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) c.place[static_cast<std::size_t>(c.order[k])] = static_cast<int>(k);
  c.first.assign(n, 0);
  c.rowStart.assign(n + 1, 0);
  c.width = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(c.order[k]);
    int f = static_cast<int>(k);
    for (std::size_t t = g.start[i]; t < g.start[i + 1]; ++t)
      f = std::min(f, c.place[static_cast<std::size_t>(g.column[t])]);
    c.first[k] = f;
    c.rowStart[k + 1] = c.rowStart[k] + (k - static_cast<std::size_t>(f) + 1);
    c.width = std::max(c.width, static_cast<int>(k) - f + 1);
  }
  c.a.assign(c.rowStart[n], 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(c.order[k]);
    for (std::size_t t = g.start[i]; t < g.start[i + 1]; ++t) {
      const auto pj = static_cast<std::size_t>(c.place[static_cast<std::size_t>(g.column[t])]);
      if (pj <= k) c.a[c.rowStart[k] + pj - static_cast<std::size_t>(c.first[k])] = g.value[t];
    }
  }
  c.l.assign(c.a.size(), 0.0);
}

bool factorShifted(EnvelopeCholesky& c, double shift, double sign) {
  const std::size_t n = c.first.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t fi = static_cast<std::size_t>(c.first[i]);
    double* li = c.l.data() + c.rowStart[i] - fi;  // li[j] is element (i, j)
    const double* ai = c.a.data() + c.rowStart[i] - fi;
    for (std::size_t j = fi; j < i; ++j) {
      const std::size_t fj = static_cast<std::size_t>(c.first[j]);
      const double* lj = c.l.data() + c.rowStart[j] - fj;
      double s = sign * ai[j];
      for (std::size_t k = std::max(fi, fj); k < j; ++k) s -= li[k] * lj[k];
      li[j] = s / lj[j];
    }
    double s = sign * (ai[i] - shift);
    for (std::size_t k = fi; k < i; ++k) s -= li[k] * li[k];
    if (!(s > 0.0) || !std::isfinite(s)) return false;
    li[i] = std::sqrt(s);
  }
  return true;
}

void solveFactored(const EnvelopeCholesky& c, std::span<double> x) {
  const std::size_t n = c.first.size();
  std::vector<double> y(n);
  for (std::size_t k = 0; k < n; ++k) y[k] = x[static_cast<std::size_t>(c.order[k])];
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t fi = static_cast<std::size_t>(c.first[i]);
    const double* li = c.l.data() + c.rowStart[i] - fi;
    double s = y[i];
    for (std::size_t k = fi; k < i; ++k) s -= li[k] * y[k];
    y[i] = s / li[i];
  }
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t fi = static_cast<std::size_t>(c.first[i]);
    const double* li = c.l.data() + c.rowStart[i] - fi;
    y[i] /= li[i];
    for (std::size_t k = fi; k < i; ++k) y[k] -= li[k] * y[i];
  }
  for (std::size_t k = 0; k < n; ++k) x[static_cast<std::size_t>(c.order[k])] = y[k];
}

double factorRoundingBound(const EnvelopeCholesky& c, double diagonalMax, double shiftMagnitude) {
  // |E| <= gamma(w+1) |L||L^T| elementwise, and each element of |L||L^T| is
  // at most the largest diagonal element of the shifted matrix; the 2-norm
  // is at most the widest row sum, as |L||L^T| is banded: element (i, j) is
  // zero unless rows i and j of L overlap, |i - j| < width. Doubled for the
  // rounding of G itself.
  constexpr double u = 1.1102230246251565e-16;
  const double n = static_cast<double>(std::min<std::size_t>(c.first.size(), 2 * static_cast<std::size_t>(c.width) - 1));
  const double w1 = static_cast<double>(c.width + 1);
  return 2.0 * n * (w1 * u / (1.0 - w1 * u)) * (diagonalMax + shiftMagnitude);
}

namespace {

// The largest eigenvalue of the tridiagonal matrix (diagonal alpha, off
// diagonal beta), by bisection on the Sturm count, at or above `below`.
double largestOfTridiagonal(const std::vector<double>& alpha, const std::vector<double>& beta,
                            std::size_t m, double below) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (std::size_t i = 0; i < m; ++i) {
    const double r = (i > 0 ? std::fabs(beta[i - 1]) : 0.0) + (i + 1 < m ? std::fabs(beta[i]) : 0.0);
    hi = std::max(hi, alpha[i] + r);
    lo = std::min(lo, alpha[i] - r);
  }
  lo = std::max(lo, below);
  // How many eigenvalues lie above x.
  auto above = [&](double x) {
    int count = 0;
    double d = 1.0;
    for (std::size_t i = 0; i < m; ++i) {
      const double b2 = i > 0 ? beta[i - 1] * beta[i - 1] : 0.0;
      d = alpha[i] - x - (i > 0 ? b2 / d : 0.0);
      if (d == 0.0) d = -1.0e-300;
      if (d > 0.0) ++count;
    }
    return count;
  };
  for (int it = 0; it < 200 && hi - lo > 1.0e-15 * std::max(std::fabs(hi), std::fabs(lo)); ++it) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    (above(mid) > 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

double largestRitzValueOf(int n, int maxSteps, void (*apply)(const void*, const double*, double*),
                          const void* context) {
  const auto un = static_cast<std::size_t>(n < 0 ? 0 : n);
  if (un == 0) return 0.0;
  const auto steps = static_cast<std::size_t>(std::clamp(maxSteps, 1, n));
  std::vector<double> q(un * (steps + 1)), w(un), alpha(steps), beta(steps);
  // A fixed pseudo-random start: no symmetry of the molecule can make it
  // miss the extreme eigenvector.
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  double norm = 0.0;
  for (std::size_t i = 0; i < un; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    q[i] = 0.5 + static_cast<double>(state >> 11) * 0x1.0p-53;
    norm += q[i] * q[i];
  }
  norm = std::sqrt(norm);
  for (std::size_t i = 0; i < un; ++i) q[i] /= norm;
  double theta = -std::numeric_limits<double>::infinity();
  int still = 0;
  for (std::size_t j = 0; j < steps; ++j) {
    const double* qj = q.data() + j * un;
    apply(context, qj, w.data());
    double a = 0.0;
    for (std::size_t i = 0; i < un; ++i) a += qj[i] * w[i];
    alpha[j] = a;
    // Full reorthogonalisation, twice.
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t k = 0; k <= j; ++k) {
        const double* qk = q.data() + k * un;
        double c = 0.0;
        for (std::size_t i = 0; i < un; ++i) c += qk[i] * w[i];
        for (std::size_t i = 0; i < un; ++i) w[i] -= c * qk[i];
      }
    double b = 0.0;
    for (double v : w) b += v * v;
    b = std::sqrt(b);
    beta[j] = b;
    const double next = largestOfTridiagonal(alpha, beta, j + 1, theta);
    // Ritz values only grow with the steps; stop once the largest stays.
    still = next - theta <= 1.0e-14 * std::fabs(next) ? still + 1 : 0;
    theta = std::max(theta, next);
    if (still >= 3 || b <= 1.0e-14 * std::fabs(theta) || j + 1 == steps) break;
    double* qn = q.data() + (j + 1) * un;
    for (std::size_t i = 0; i < un; ++i) qn[i] = w[i] / b;
  }
  return theta;
}

}  // namespace vibmol::wilson::detail

namespace vibmol::wilson::detail {

namespace {

std::string fourDigits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

}  // namespace

RegularBounds boundRegularG(int nq, int cartesianCount, std::span<const double> b, int ld,
                            std::span<const double> reciprocalMass) {
  RegularBounds r;
  if (nq <= 0) return r;
  constexpr double u = 1.1102230246251565e-16;
  constexpr int kSteps = 300;
  SparseSymmetric g;
  sparseG(nq, cartesianCount, b, ld, reciprocalMass, g);
  EnvelopeCholesky c;
  envelopeOf(g, c);
  if (!factorShifted(c, 0.0, 1.0)) return r;
  const double inverseHighest = largestRitzValue(nq, kSteps, [&c, nq](const double* x, double* y) {
    std::copy(x, x + nq, y);
    solveFactored(c, std::span<double>(y, static_cast<std::size_t>(nq)));
  });
  if (!(inverseHighest > 0.0)) return r;
  const double lowest = 1.0 / inverseHighest;
  const double q = static_cast<double>(nq);
  // No eigenvalue beyond the largest row sum of magnitudes.
  double gershgorin = 0.0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(nq); ++i) {
    double s = 0.0;
    for (std::size_t t = g.start[i]; t < g.start[i + 1]; ++t) s += std::fabs(g.value[t]);
    gershgorin = std::max(gershgorin, s);
  }
  // Rounding of the factorisations and of Lanczos.
  const double e = factorRoundingBound(c, g.diagonalMax, gershgorin) + q * u * gershgorin;
  // Complete pivoting on a positive definite G takes each pivot from the
  // diagonal of a Schur complement, whose eigenvalues are no smaller than
  // G's; the inversion's own rounding moves a pivot by at most about
  // q^2 u max G_ii.
  const double inversionRounding = 4.0 * q * q * u * g.diagonalMax;
  {
    const double lo = lowest * (1.0 - 1.0e-3);
    if (!(lo - e - inversionRounding > 2.0 * kPivotTolerance) || !factorShifted(c, lo, 1.0))
      return r;
    r.regular = true;
  }
  // The figure with four significant digits, where the bounds fix it. The
  // dense eigenvalues it must agree with are each within a small multiple
  // of q u |G| (well under one q u |G| on a 900-coordinate chain); their
  // ratio's rounding counts too. The figure's last place is at least 1e-4
  // of it: give up early when the rounding of the lowest eigenvalue alone
  // is wider than that.
  const double ed = e + 4.0 * q * u * gershgorin;
  if (!(2.0 * ed / lowest < 5.0e-4)) return r;
  const double highest = largestRitzValue(nq, kSteps, [&g](const double* x, double* y) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(g.n); ++i) {
      double s = 0.0;
      for (std::size_t t = g.start[i]; t < g.start[i + 1]; ++t)
        s += g.value[t] * x[static_cast<std::size_t>(g.column[t])];
      y[i] = s;
    }
  });
  // lowest and highest are Rayleigh quotients: the condition number is at
  // least `below`. The shifts that bound it from above stay well inside the
  // room left up to the next rounding boundary of the figure.
  const double estimate = highest / lowest;
  const double below = (highest - ed) / (lowest + ed);
  if (!(below > 0.0) || !std::isfinite(estimate)) return r;
  const std::string figure = fourDigits(estimate);
  if (fourDigits(below) != figure) return r;
  const double shown = std::strtod(figure.c_str(), nullptr);
  const double place = std::pow(10.0, std::floor(std::log10(shown)) - 3.0);
  const double room = (shown + 0.5 * place) / (estimate * (1.0 + 1.0e-12)) - 1.0;
  if (!(room > 1.0e-10)) return r;
  const double delta = std::min(1.0e-3, 0.25 * room);
  const double lo = lowest * (1.0 - delta), hi = highest * (1.0 + delta);
  if (!(lo - ed > 0.0) || !factorShifted(c, lo, 1.0) || !factorShifted(c, hi, -1.0)) return r;
  if (fourDigits((hi + ed) / (lo - ed)) != figure) return r;
  r.conditionKnown = true;
  r.condition = estimate;
  return r;
}

}  // namespace vibmol::wilson::detail

namespace vibmol::wilson::detail {

std::optional<std::vector<bool>> keepIndependentRowsSparse(const std::vector<std::vector<double>>& rows,
                                                           int limit, double minRatio) {
  // Ratios closer to minRatio than this factor are left to the basis: its
  // rounding and that of the factor here are far smaller.
  constexpr double kMargin = 1.05;
  const std::size_t m = rows.size();
  std::vector<bool> kept(m, false);
  if (m == 0 || limit <= 0) return kept;
  const std::size_t n = rows[0].size();
  std::vector<std::size_t> start(m + 1, 0);
  std::vector<std::size_t> index;
  std::vector<double> value, norm2(m, 0.0);
  for (std::size_t k = 0; k < m; ++k) {
    if (rows[k].size() != n) return std::nullopt;
    for (std::size_t x = 0; x < n; ++x) {
      const double v = rows[k][x];
      if (v == 0.0) continue;
      index.push_back(x);
      value.push_back(v);
      norm2[k] += v * v;
    }
    start[k + 1] = index.size();
    if (!(norm2[k] > 0.0) || !std::isfinite(norm2[k])) return std::nullopt;
  }
  // The kept rows (by their place in the factor) that move each Cartesian.
  std::vector<std::vector<std::size_t>> moving(n);
  std::vector<std::size_t> keptRow;  // place -> row
  auto dot = [&](std::size_t a, std::size_t b) {
    double s = 0.0;
    std::size_t p = start[a], q = start[b];
    while (p < start[a + 1] && q < start[b + 1]) {
      if (index[p] < index[q]) {
        ++p;
      } else if (index[q] < index[p]) {
        ++q;
      } else {
        s += value[p++] * value[q++];
      }
    }
    return s;
  };

  // The Cholesky factor of the kept rows' G in their order, grown a row at
  // a time: the pivot of a new row is what the kept rows before it leave of
  // it, the very ratio the basis measures. Column p of L is held densely
  // from its diagonal (place p) to its last non-zero: the factor of a chain
  // fills in far enough that contiguous columns beat sparse ones, and a
  // solve only visits the places whose value is not zero.
  std::vector<std::vector<double>> column;
  std::vector<std::size_t> direct;
  std::vector<double> x;  // the row being solved, by place
  const double t2 = minRatio * minRatio;
  int count = 0;
  for (std::size_t j = 0; j < m && count < limit; ++j) {
    const std::size_t k = keptRow.size();
    direct.resize(k, m);
    x.assign(k, 0.0);
    std::size_t first = k;
    for (std::size_t t = start[j]; t < start[j + 1]; ++t)
      for (std::size_t p : moving[index[t]]) {
        if (direct[p] == j) continue;
        direct[p] = j;
        x[p] = dot(keptRow[p], j);
        first = std::min(first, p);
      }
    double left = norm2[j];
    for (std::size_t p = first; p < k; ++p) {
      if (x[p] == 0.0) continue;
      const std::vector<double>& col = column[p];
      const double lp = x[p] / col[0];
      x[p] = lp;
      double* below = x.data() + p;
      for (std::size_t e = 1; e < col.size(); ++e) below[e] -= col[e] * lp;
      left -= lp * lp;
    }
    const double ratio2 = left / norm2[j];
    const bool keep = ratio2 >= t2 * kMargin * kMargin;
    if (!keep && !(ratio2 <= t2 / (kMargin * kMargin))) return std::nullopt;
    if (!keep) continue;
    for (std::size_t p = first; p < k; ++p)
      if (x[p] != 0.0) {
        column[p].resize(k - p, 0.0);
        column[p].push_back(x[p]);
      }
    column.push_back({std::sqrt(left)});
    for (std::size_t t = start[j]; t < start[j + 1]; ++t) moving[index[t]].push_back(k);
    keptRow.push_back(j);
    kept[j] = true;
    ++count;
  }
  return kept;
}

}  // namespace vibmol::wilson::detail
