// Wilson B matrix, its generalized inverse, and the matrix printer.
// Matrices are column-major with an explicit leading dimension (0-based):
// element (i, j) at j*ld + i. The large matrices of vibmol have ld = 300.
#pragma once

#include <iosfwd>
#include <span>

#include "coords/cards.hpp"

namespace vibmol::wilson {

// Writes rows x cols of `a` in column blocks of nine: style 1 with eight
// decimals, any other style with five.
void printMatrix(std::span<const double> a, int ld, int capacity2, int rows, int cols,
                 std::ostream& report, int style);

// Fills column k (positions 0..3N-1) of B with the derivatives of internal
// coordinate k (the driver transposes afterwards), writes the definition
// listing to `report` (and the atom-check stop to `console`). Returns the
// number of coordinates, or `previousCount` when an undefined type stops the
// walk. Coordinates in Angstrom, B rows dimensionless / per Angstrom / rad per Angstrom.
// Throws textio::RunError(alreadyReported) where the run stops.
int buildBMatrix(int cartesianCount, std::span<double> b, int ld, std::span<const double> x,
                 std::span<const double> y, std::span<const double> z,
                 const coords::InternalCoordinateSet& set, std::ostream& report,
                 std::ostream& console, int previousCount);

// A = M^-1 B^T G^-1, G = B M^-1 B^T. b: transposed B (row i = coordinate i),
// ld 300; masses per coordinate in u (inverted and restored); gWork: at least
// nq*nq reals; a: ld 300, rows 0..3N-1, columns 0..nq-1. Returns false when
// G was singular (pivot below 1e-8); A is still formed.
bool generalizedInverse(int atomCount, int nq, std::span<const double> b,
                        std::span<double> masses, std::span<double> gWork, std::span<double> a);

// Gauss-Jordan with complete pivoting, in place, column-major ld = n.
// det = 0 when a pivot falls below tol.
void invertMatrix(std::span<double> a, int n, double& det, double tol,
                  std::span<int> rowPivots, std::span<int> colPivots);

}  // namespace vibmol::wilson
