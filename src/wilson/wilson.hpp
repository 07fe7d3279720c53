// Wilson B matrix, its generalized inverse, and the matrix printer.
// Matrices are column-major with an explicit leading dimension (0-based):
// element (i, j) at j*ld + i.
// Atom a of the formulas (counted from 1) is index a-1 of the coordinate
// arrays; Cartesian coordinate 3(a-1)+m of the formulas is index 3(a-1)+m-1.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "coords/cards.hpp"
#include "input/molecule.hpp"

namespace vibmol::wilson {

// Smallest pivot magnitude that generalizedInverse accepts.
constexpr double kPivotTolerance = 1.0e-8;

// ---------------------------------------------------------------------------
// Vector geometry. Positions in Angstrom; atom indices are 0-based.

using Vec3 = std::array<double, 3>;

// u.v, summed as uy*vy + ux*vx, then + uz*vz (the order fixes the rounding).
double dot3(const Vec3& u, const Vec3& v);
// v *= 1/sqrt(v.v); a zero vector gives non-finite components.
void normalize3(Vec3& v);
// w = u x v, normalised.
void unitCross(const Vec3& u, const Vec3& v, Vec3& w);
// sqrt(1 - x*x), not clamped.
double sineFromCosine(double x);
// e = unit vector from atom b to atom a, r = their distance.
void unitVectorBetweenAtoms(Vec3& e, double& r, int a, int b, std::span<const double> x,
                            std::span<const double> y, std::span<const double> z);
// e = unit vector from atom a to the point (px, py, pz), r = the distance.
void unitVectorToPoint(Vec3& e, double& r, double px, double py, double pz, int a,
                       std::span<const double> x, std::span<const double> y,
                       std::span<const double> z);

// Atom number from a card's atom field: truncation of v + 0.1 (v >= 0) or
// v - 0.1 (v < 0), with 0.1 in single precision. Values beyond +-1e9 (and
// NaN, as 0) are held to numbers that are out of range for any molecule.
int atomNumberFromField(double v);

// ---------------------------------------------------------------------------

// Writes rows x cols of `a` (column-major, leading dimension ld) in column
// blocks of nine: style 1 with eight decimals, any other style with five.
void printMatrix(std::span<const double> a, int ld, int rows, int cols, std::ostream& report,
                 int style);

// A card file given by the user, checked whole before anything is built:
// every type known, every atom field the type uses within the molecule
// (a linear bend's reference also -1..-3), no continuation card first.
// Throws RunError "<file>:<line>: columns a-b: expected ..., found ...".
void checkCardFile(const coords::InternalCoordinateSet& set, int atomCount,
                   const std::string& fileName);

// The number of coordinates a card set can define: its K cards up to the
// first mark that ends the walk. B needs at least this many rows.
int coordinateCapacity(const coords::InternalCoordinateSet& set);

// Fills row k (0-based; element (k, x) at x*ld + k, x = 0..3N-1) of B with the
// derivatives of internal coordinate k+1, writes the definition listing to
// `report` (and the stops to `console` as well). Returns the number of
// coordinates, or `previousCount` when an undefined type stops the walk.
// Coordinates in Angstrom, B rows dimensionless / per Angstrom^2 (INVR) /
// rad per Angstrom. The set is walked until a mark that is neither 'K' nor
// blank, or `set.count` entries. ld >= coordinateCapacity(set); b holds at
// least ld * 3N values.
// Throws textio::RunError(alreadyReported) where the run stops: an atom out
// of range, a linear bend reference neither 1..N nor -1..-3, a continuation
// card before the first K card.
int buildBMatrix(int cartesianCount, std::span<double> b, int ld, std::span<const double> x,
                 std::span<const double> y, std::span<const double> z,
                 const coords::InternalCoordinateSet& set, std::ostream& report,
                 std::ostream& console, int previousCount);

// Scratch of generalizedInverse for up to nq coordinates and 3N Cartesians.
struct InverseWork {
  std::vector<double> g;               // nq*nq: G row after row, then its inverse
  std::vector<double> reciprocalMass;  // 3N: 1/m per Cartesian coordinate
  std::vector<int> rowPivots, colPivots;
  std::vector<std::size_t> used;       // nq: coordinates that move one Cartesian
  void size(int cartesianCount, int nq);
};

// G = B M^-1 B^T, row after row (nq per row; symmetric up to rounding).
// b: row i = coordinate i, ld ldB; reciprocalMass: 1/m per Cartesian
// coordinate (3N). Every element is summed over the Cartesian index in order:
// the one definition of G for the inverse and for the diagnosis of a set.
void formG(int nq, int cartesianCount, std::span<const double> b, int ldB,
           std::span<const double> reciprocalMass, std::span<double> g);

// A = M^-1 B^T G^-1, G = B M^-1 B^T. b: row i = coordinate i, ld ldB >= nq;
// masses per Cartesian coordinate in u (3N entries, read only); a: rows
// 0..3N-1, columns 0..nq-1, ld ldA >= 3N. work sized for at least nq and 3N;
// work.g holds G^-1 afterwards. No I/O. Returns false when G was singular (a
// pivot below 1e-8); A is still formed from the partly transformed work area.
bool generalizedInverse(int atomCount, int nq, std::span<const double> b, int ldB,
                        std::span<const double> masses, InverseWork& work, std::span<double> a,
                        int ldA);

// Internal force constants Fq = (A^T F A) * 15.568941 (mdyne/A units of the
// coordinates). f: full symmetric 3N x 3N in hartree/bohr^2, ld ldF; a as
// generalizedInverse leaves it; t: 3N * nq scratch (F A, ld 3N); fq: nq x nq,
// ld ldFq. Every element is summed over the Cartesian index in order.
void internalForceConstants(int cartesianCount, int nq, std::span<const double> f, int ldF,
                            std::span<const double> a, int ldA, std::span<double> t,
                            std::span<double> fq, int ldFq);

// The internal coordinates of a run and what follows from them, one owner
// for each: B, A and Fq with the storage to form them, sized once from the
// molecule and the card set.
struct InternalStage {
  int cartesianCount = 0;  // 3N
  int capacity = 0;        // rows of B and Fq: the coordinates the cards can define
  int count = 0;           // q, the coordinates built
  std::vector<double> b;   // q x 3N, row i = coordinate i, ld capacity
  std::vector<double> a;   // 3N x q, ld 3N
  std::vector<double> fq;  // q x q, ld capacity
  std::vector<double> t;   // F A, ld 3N
  InverseWork inverse;
  void size(int cartesianCount, int capacity);
  int ldB() const { return capacity > 0 ? capacity : 1; }
  int ldA() const { return cartesianCount > 0 ? cartesianCount : 1; }
};

// B of the set for the molecule (sizes the stage first); returns q.
int buildInternalStage(InternalStage& stage, const Molecule& molecule,
                       const coords::InternalCoordinateSet& set, std::ostream& report,
                       std::ostream& console);
// A for the masses (read only); false when G was singular.
bool formInverse(InternalStage& stage, std::span<const double> masses);
// Fq from the Cartesian force constants (hartree/bohr^2, full, ld 3N).
void formForceConstants(InternalStage& stage, std::span<const double> f);

// Gauss-Jordan with complete pivoting, in place, column-major ld = n.
// Returns false (det = 0, a partly transformed) when a pivot falls below tol
// in magnitude; otherwise true, with det the determinant. rowPivots and
// colPivots: n entries of work space (0-based pivot positions).
bool invertMatrix(std::span<double> a, int n, double& det, double tol,
                  std::span<int> rowPivots, std::span<int> colPivots);

}  // namespace vibmol::wilson
