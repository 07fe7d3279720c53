// Atoms held fixed in the calculation and the vibrations of the others.
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "eigen/eigen.hpp"
#include "input/molecule.hpp"
#include "textio/textio.hpp"
#include "thermo/thermo.hpp"

namespace vibmol::thermo {
namespace {

// Lower triangle stored by rows, with the larger index taken as the row, so packed(2, 1) and
// packed(1, 2) both give 4. The cast comes first so that the product is formed in size_t rather
// than int.
std::size_t packed(int i, int k) {
  return i >= k ? static_cast<std::size_t>(i) * (i + 1) / 2 + k
                : static_cast<std::size_t>(k) * (k + 1) / 2 + i;
}

}  // namespace

// An atom counts as fixed when its three Hessian rows are exactly zero in every column; a NaN or a
// tiny residue makes it a moving one. The list comes out in ascending order, as
// movingAtomFrequencies needs it.
std::vector<int> findFixedAtoms(int atomCount, std::span<const double> hessian) {
  const int order = 3 * atomCount;
  if (hessian.size() < static_cast<std::size_t>(order) * (order + 1) / 2)
    throw std::invalid_argument("findFixedAtoms: Hessian shorter than its order");
  std::vector<int> fixed;
  for (int a = 0; a < atomCount; ++a) {
    bool zero = true;
    for (int i = 3 * a; i < 3 * a + 3 && zero; ++i)
      for (int k = 0; k < order && zero; ++k) zero = hessian[packed(i, k)] == 0.0;
    if (zero) fixed.push_back(a);
  }
  return fixed;
}

// Gives three values per moving atom, in the solver's order; no translations or rotations are
// taken out.
std::vector<double> movingAtomFrequencies(int atomCount, std::span<const double> hessian,
                                          std::span<const double> masses,
                                          std::span<const int> fixedAtoms) {
  const int order = 3 * atomCount;
  if (hessian.size() < static_cast<std::size_t>(order) * (order + 1) / 2 ||
      masses.size() < static_cast<std::size_t>(atomCount))
    throw std::invalid_argument("movingAtomFrequencies: storage shorter than the molecule");
  // Cartesian coordinates of the moving atoms, in the molecule's order.
  std::vector<int> coordinate;
  coordinate.reserve(order);
  std::size_t next = 0;
  for (int a = 0; a < atomCount; ++a) {
    // One forward pass matches the list, so fixedAtoms must be ascending without duplicates: with
    // {2, 0} atom 0 would be kept as moving.
    if (next < fixedAtoms.size() && fixedAtoms[next] == a) {
      ++next;
      continue;
    }
    for (int t = 0; t < 3; ++t) coordinate.push_back(3 * a + t);
  }
  const int n = static_cast<int>(coordinate.size());
  if (n == 0) return {};
  const std::size_t nv = static_cast<std::size_t>(n) * (n + 1) / 2;
  std::vector<double> a(nv), w(n), z(static_cast<std::size_t>(n) * n), work1(n), work2(n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) {
      const int ci = coordinate[i], ck = coordinate[k];
      // Masses keep the whole molecule's numbering: coordinate 7 belongs to atom 7 / 3 = 2.
      a[packed(i, k)] = hessian[packed(ci, ck)] / std::sqrt(masses[ci / 3] * masses[ck / 3]);
    }
  eigen::EigenStatus status;
  eigen::solveSymmetricEigen(n, n, static_cast<int>(nv), a, w, z, work1, work2, status);
  if (status.code != 0)
    throw textio::RunError(
        "thermochemistry: the eigenvalues of the moving atoms' Hessian did not converge (IERR = " +
        std::to_string(status.code) + ")");
  // A negative eigenvalue gives a negative frequency instead of NaN: -4 becomes -2 /
  // kFrequencyDivisor.
  for (double& lambda : w)
    lambda = std::copysign(std::sqrt(std::fabs(lambda)), lambda) / kFrequencyDivisor;
  return w;
}

}  // namespace vibmol::thermo
