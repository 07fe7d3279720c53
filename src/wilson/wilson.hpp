// Wilson B matrix, its generalized inverse, and the matrix printer.
// Matrices are column-major with an explicit leading dimension (0-based):
// element (i, j) at j*ld + i. The large matrices of vibmol have ld = 300.
// Atom a of the formulas (counted from 1) is index a-1 of the coordinate
// arrays; Cartesian coordinate 3(a-1)+m of the formulas is index 3(a-1)+m-1.
#pragma once

#include <array>
#include <iosfwd>
#include <span>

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

// Writes rows x cols of `a` in column blocks of nine: style 1 with eight
// decimals, any other style with five. capacity2 (column capacity) is unused.
void printMatrix(std::span<const double> a, int ld, int capacity2, int rows, int cols,
                 std::ostream& report, int style);

// Fills column k (positions 0..3N-1) of B with the derivatives of internal
// coordinate k (the driver transposes afterwards), writes the definition
// listing to `report` (and the stops to `console` as well). Returns the
// number of coordinates, or `previousCount` when an undefined type stops the
// walk. Coordinates in Angstrom, B rows dimensionless / per Angstrom^2 (INVR) /
// rad per Angstrom. The set is walked until a mark that is neither 'K' nor
// blank, or `set.count` entries. b must hold at least kMaxInternals columns
// of ld entries (ld >= 3N).
// Throws textio::RunError(alreadyReported) where the run stops: an atom out
// of range, a linear bend reference neither 1..N nor -1..-3, a continuation
// card before the first K card, more than kMaxInternals coordinates.
int buildBMatrix(int cartesianCount, std::span<double> b, int ld, std::span<const double> x,
                 std::span<const double> y, std::span<const double> z,
                 const coords::InternalCoordinateSet& set, std::ostream& report,
                 std::ostream& console, int previousCount);

// A = M^-1 B^T G^-1, G = B M^-1 B^T. b: transposed B (row i = coordinate i),
// ld kMatrixLd; masses per Cartesian coordinate in u (3N entries, inverted and
// restored); gWork: at least nq*nq reals (G written row after row, nq per
// row; holds the inverse afterwards); a: ld kMatrixLd, rows 0..3N-1, columns
// 0..nq-1. No I/O. Returns false when G was singular (a pivot below 1e-8);
// A is still formed from the partly transformed work area.
bool generalizedInverse(int atomCount, int nq, std::span<const double> b,
                        std::span<double> masses, std::span<double> gWork, std::span<double> a);

// Gauss-Jordan with complete pivoting, in place, column-major ld = n.
// Returns false (det = 0, a partly transformed) when a pivot falls below tol
// in magnitude; otherwise true, with det the determinant. rowPivots and
// colPivots: n entries of work space (0-based pivot positions).
bool invertMatrix(std::span<double> a, int n, double& det, double tol,
                  std::span<int> rowPivots, std::span<int> colPivots);

}  // namespace vibmol::wilson
