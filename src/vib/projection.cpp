// Translations and rotations projected out of the mass-weighted Hessian, so
// that the external motions come out as exact zeros and no longer mix into
// the lowest vibrations.
#include <algorithm>
#include <cmath>

#include "vib/vib.hpp"

namespace vibmol::vib {

namespace {

// A rotation whose mass-weighted length squared (a moment of inertia, u A^2)
// is below this fraction of the largest one is no motion of its own: the
// molecule is linear about that axis.
constexpr double kLinearRatio = 1e-10;

std::size_t packedIndex(int i, int j) {
  if (i < j) std::swap(i, j);
  return static_cast<std::size_t>(i) * (i + 1) / 2 + static_cast<std::size_t>(j);
}

}  // namespace

int externalMotions(const Molecule& molecule, std::span<const double> masses,
                    std::span<double> vectors) {
  const int atoms = molecule.atomCount;
  const int n = 3 * atoms;
  double total = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
  for (int a = 0; a < atoms; ++a) {
    const double m = masses[3 * a];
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

  // Candidates: translation along x, y, z, then rotation about x, y, z
  // through the centre of mass, in mass-weighted coordinates.
  auto candidate = [&](int c, double* v) {
    for (int a = 0; a < atoms; ++a) {
      const double s = std::sqrt(masses[3 * a]);
      const double r[3] = {molecule.x[a] - cx, molecule.y[a] - cy, molecule.z[a] - cz};
      double* va = v + 3 * a;
      va[0] = va[1] = va[2] = 0.0;
      if (c < 3) {
        va[c] = s;
      } else {
        // e_t x r for axis t.
        const int t = c - 3, u = (t + 1) % 3, w = (t + 2) % 3;
        va[w] = s * r[u];
        va[u] = -s * r[w];
      }
    }
  };
  auto dot = [n](const double* p, const double* q) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += p[i] * q[i];
    return sum;
  };

  double largestRotation = 0.0;
  for (int c = 3; c < 6; ++c) {
    candidate(c, vectors.data());
    largestRotation = std::max(largestRotation, dot(vectors.data(), vectors.data()));
  }

  int count = 0;
  for (int c = 0; c < 6; ++c) {
    double* v = vectors.data() + static_cast<std::size_t>(count) * n;
    candidate(c, v);
    const double before = dot(v, v);
    // Gram-Schmidt twice over the vectors kept so far.
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < count; ++k) {
        const double* q = vectors.data() + static_cast<std::size_t>(k) * n;
        const double overlap = dot(q, v);
        for (int i = 0; i < n; ++i) v[i] -= overlap * q[i];
      }
    }
    const double after = dot(v, v);
    const double scale = c < 3 ? before : largestRotation;
    if (after <= 0.0 || after <= kLinearRatio * scale) continue;
    const double norm = std::sqrt(after);
    for (int i = 0; i < n; ++i) v[i] /= norm;
    ++count;
  }
  return count;
}

int projectExternalMotions(const Molecule& molecule, std::span<const double> masses,
                           std::span<double> packed, std::span<double> work) {
  const int n = 3 * molecule.atomCount;
  const std::size_t sn = static_cast<std::size_t>(n);
  double* v = work.data();            // the external motions, column k at k*n
  double* y = work.data() + 6 * sn;   // Y below, column k at k*n
  const int count = externalMotions(molecule, masses, std::span<double>(v, 6 * sn));

  // With P = 1 - V V^T: P H P = H - V Y^T - Y V^T, Y = H V - V (V^T H V) / 2.
  for (int k = 0; k < count; ++k) {
    const double* vk = v + k * sn;
    double* yk = y + k * sn;
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j) sum += packed[packedIndex(i, j)] * vk[j];
      yk[i] = sum;
    }
  }
  double c[6][6] = {};
  for (int a = 0; a < count; ++a)
    for (int b = 0; b < count; ++b) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += v[a * sn + i] * y[b * sn + i];
      c[a][b] = sum;
    }
  for (int k = 0; k < count; ++k) {
    double* yk = y + k * sn;
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int b = 0; b < count; ++b) sum += v[b * sn + i] * 0.5 * (c[b][k] + c[k][b]);
      yk[i] -= 0.5 * sum;
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (int k = 0; k < count; ++k)
        sum += v[k * sn + i] * y[k * sn + j] + y[k * sn + i] * v[k * sn + j];
      packed[packedIndex(i, j)] -= sum;
    }
  }
  return count;
}

std::vector<double> projectedFrequencies(std::span<const double> hessian,
                                         std::span<const double> masses,
                                         const Molecule& molecule) {
  const int n = 3 * molecule.atomCount;
  const std::size_t sn = static_cast<std::size_t>(n);
  std::vector<double> packed(sn * (sn + 1) / 2);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      packed[packedIndex(i, j)] =
          hessian[packedIndex(i, j)] / (std::sqrt(masses[i]) * std::sqrt(masses[j]));
  std::vector<double> work(12 * sn);
  const int external = projectExternalMotions(molecule, masses, packed, work);

  std::vector<double> lambda(sn), work1(sn), work2(sn);
  const int code = eigen::symmetricEigenvalues(n, packed, lambda, work1, work2);
  if (code != 0)
    throw textio::RunError("the projected Hessian could not be diagonalised (status " +
                           std::to_string(code) + ")");
  // Ordered by |lambda|: the external motions, now zero, come first.
  std::vector<double> frequency;
  for (int k = std::min(external, n); k < n; ++k) {
    const double l = lambda[k];
    frequency.push_back(l >= 0.0 ? std::sqrt(l) / kFrequencyDivisor
                                 : -(std::sqrt(-l) / kFrequencyDivisor));
  }
  std::sort(frequency.begin(), frequency.end());
  return frequency;
}

}  // namespace vibmol::vib
