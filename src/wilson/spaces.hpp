// Orthonormal bases in mass-weighted Cartesian space, shared by the
// diagnosis of a coordinate set and its completion (not used outside
// src/wilson). A B row b becomes b M^-1/2 there, a translation or rotation
// t becomes M^1/2 t: the two are orthogonal, and rows are independent
// exactly when G = B M^-1 B^T is regular.
#pragma once

#include <optional>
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

// Which of `rows` (mass-weighted B rows, in order) a set keeps: each whose
// norm, once `basis` and the rows kept before it are taken out, is more
// than minRatio of its own, until the basis holds `limit` vectors. The kept
// rows are added to `basis`.
std::vector<bool> keepIndependentRows(OrthoBasis& basis, const std::vector<std::vector<double>>& rows,
                                      int limit, double minRatio);
// The same decision from an empty basis without building one: a row is
// dropped on what the kept rows it overlaps leave of it, and each kept row
// is confirmed against all the other kept rows at once (a sparse Cholesky
// factor of their G). Both bound the ratio of the sequential rule from the
// side that matters, so they decide as keepIndependentRows does; empty when
// a ratio comes within a safety margin of minRatio or a factor fails, where
// only the basis decides.
std::optional<std::vector<bool>> keepIndependentRowsSparse(const std::vector<std::vector<double>>& rows,
                                                           int limit, double minRatio);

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

namespace vibmol::wilson::detail {

// G = B M^-1 B^T by rows, holding only the elements of coordinates that move
// a common Cartesian coordinate (the others are zero). Each element is summed
// over the Cartesian index in order, as formG sums it. Row i's elements are
// at [start[i], start[i+1]), columns increasing; 0-based coordinates.
struct SparseSymmetric {
  int n = 0;
  std::vector<std::size_t> start;
  std::vector<int> column;
  std::vector<double> value;
  double diagonalMax = 0.0;
};
// b and ld as for formG; reciprocalMass 1/m per Cartesian coordinate (3N).
// Expects a finite B.
void sparseG(int nq, int cartesianCount, std::span<const double> b, int ld,
             std::span<const double> reciprocalMass, SparseSymmetric& g);

// Cholesky factor of s (G - shift I), s = +1 or -1, rows and columns taken in
// a reverse Cuthill-McKee order of G's graph so that the envelope (row i
// from its first element left of the diagonal) stays narrow for a molecule
// whose coordinates each move a few atoms. order[k] is the coordinate in
// place k. l holds row k from first[k] to k at rowStart[k].
struct EnvelopeCholesky {
  std::vector<int> order, place, first;
  std::vector<std::size_t> rowStart;
  std::vector<double> a, l;  // the permuted G on the envelope, and the factor
  int width = 0;             // the widest row, diagonal included
};
void envelopeOf(const SparseSymmetric& g, EnvelopeCholesky& c);
// False when a pivot is not positive (s (G - shift I) not positive definite
// as far as rounding can tell).
bool factorShifted(EnvelopeCholesky& c, double shift, double sign);
// x := (G - shift I)^-1 x after factorShifted(c, shift, +1) succeeded.
void solveFactored(const EnvelopeCholesky& c, std::span<double> x);
// A bound on the norm of the backward error of factorShifted for |shift| <=
// shiftMagnitude: a success at shift proves every eigenvalue of s (G - shift
// I) above minus this bound.
double factorRoundingBound(const EnvelopeCholesky& c, double diagonalMax, double shiftMagnitude);

// The largest Ritz value of a symmetric operator of order n after Lanczos
// steps with full reorthogonalisation from a fixed pseudo-random start, run
// until it stops growing (at most maxSteps steps). It is a Rayleigh quotient,
// so never above the largest eigenvalue (up to rounding); it may be below it
// when the start misses or the steps stop short, which is why callers check
// it. apply(x, y): y = operator times x, n entries each.
double largestRitzValueOf(int n, int maxSteps,
                          void (*apply)(const void*, const double*, double*), const void* context);
template <class Apply>
double largestRitzValue(int n, int maxSteps, const Apply& apply) {
  return largestRitzValueOf(
      n, maxSteps,
      [](const void* f, const double* x, double* y) { (*static_cast<const Apply*>(f))(x, y); },
      &apply);
}

}  // namespace vibmol::wilson::detail

namespace vibmol::wilson::detail {

// What G's sparse elements prove without the dense O(q^3) work: the
// extreme eigenvalues from Lanczos on G and on G^-1 (an envelope Cholesky
// factor), bounded from both sides by Cholesky factorisations of G - lo I
// and hi I - G. b, ld, reciprocalMass as for formG; B finite.
struct RegularBounds {
  // Every pivot of invertMatrix on G (formG's) stays above kPivotTolerance:
  // the smallest eigenvalue is proven above twice the tolerance plus every
  // rounding of the inversion.
  bool regular = false;
  // The condition number printed with four significant digits is the one
  // the dense eigenvalues give, their rounding allowed for; `condition` lies
  // within the bounds. Not known when the bounds straddle a rounding boundary, as
  // they must for an ill-conditioned G whose last digits are rounding.
  bool conditionKnown = false;
  double condition = 0.0;
};
RegularBounds boundRegularG(int nq, int cartesianCount, std::span<const double> b, int ld,
                            std::span<const double> reciprocalMass);

}  // namespace vibmol::wilson::detail
