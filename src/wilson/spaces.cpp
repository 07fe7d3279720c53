// Gram-Schmidt in mass-weighted Cartesian space.
#include "wilson/spaces.hpp"

#include <algorithm>
#include <cmath>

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
  for (std::size_t x = 0; x < w.size(); ++x) w[x] = bColumn[x] / std::sqrt(masses[x]);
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
