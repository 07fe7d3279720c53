// Orthonormal bases in mass-weighted Cartesian space, shared by the
// diagnosis of a coordinate set and its completion (not used outside
// src/wilson). A B row b becomes b M^-1/2 there, a translation or rotation
// t becomes M^1/2 t: the two are orthogonal, and rows are independent
// exactly when G = B M^-1 B^T is regular.
#pragma once

#include <span>
#include <vector>

#include "input/molecule.hpp"

namespace vibmol::wilson::detail {

class OrthoBasis {
 public:
  explicit OrthoBasis(int n) : n_(n) {}
  int size() const { return n_ > 0 ? static_cast<int>(v_.size() / static_cast<std::size_t>(n_)) : 0; }
  int dimension() const { return n_; }
  std::span<const double> vector(int k) const {
    return std::span<const double>(v_).subspan(static_cast<std::size_t>(k) * static_cast<std::size_t>(n_),
                                               static_cast<std::size_t>(n_));
  }
  // Removes the basis components from w; returns |w| after. Two passes are
  // enough: the second removes what rounding left of the first.
  double reduce(std::span<double> w, int passes = 2) const;
  // Appends w's normalised remainder when |remainder| > minRatio * |w|.
  bool add(std::span<const double> w, double minRatio);
  // Adds unit vectors (the one farthest from the basis first) until the
  // basis spans the space; returns how many were added (the last ones).
  int complete();

 private:
  int n_;
  std::vector<double> v_;
  // Entries outside [first_[k], last_[k]) of vector k are zero: a set built
  // from local rows stays local, and the work follows the overlap.
  std::vector<std::size_t> first_, last_;
  void append(std::span<const double> r, double scale);
};

// The mass-weighted translations and rotations of the molecule (about its
// centre of mass), those that do not vanish.
void addExternalMotions(OrthoBasis& basis, const Molecule& molecule,
                        std::span<const double> masses);

// The vibrational motions a set of internal coordinates can describe: 3N
// less the external ones. Without a point group in the archive
// (externalModeCount 0) the translations and rotations of the geometry are
// still no vibrations.
int vibrationalMotionCount(const Molecule& molecule, std::span<const double> masses,
                           int externalModeCount);

// Row k of B (column k of buildBMatrix's storage) times M^-1/2.
void massWeighted(std::span<const double> bColumn, std::span<const double> masses,
                  std::span<double> w);

}  // namespace vibmol::wilson::detail
