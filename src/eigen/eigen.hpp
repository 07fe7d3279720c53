// Eigenvalues and eigenvectors of a packed real symmetric matrix
// (Householder reduction, implicit QL, back-transformation), ordered by
// increasing absolute value. No I/O: the caller writes the status record.
//
// Storage (0-based): the packed lower triangle holds element (i, k), k <= i,
// at i*(i+1)/2 + k (a11, a21, a22, a31, ...). z is column-major with leading
// dimension nm: component k of eigenvector j at j*nm + k. Formula index i
// maps to i-1 everywhere; only the status code keeps the 1-based number of
// the eigenvalue that failed to converge.
#pragma once

#include <iosfwd>
#include <span>

namespace vibmol::eigen {

struct EigenStatus {
  int code = 0;  // 0 success; 10n, 20n guards; l = eigenvalue not isolated after 30 iterations
};

// a is destroyed (it holds the Householder data on return). work1/work2: n reals.
// Returns the status code (also kept in `status`). The spans must be at least
// as long as the storage the counts describe (a: n(n+1)/2, w/work: n,
// z: (n-1)*nm + n); shorter spans are a programming error (std::invalid_argument).
// A guard failure (n > nm, nv < n(n+1)/2) computes nothing and touches nothing
// but the status; n <= 0 is an empty problem with status 0.
int solveSymmetricEigen(int nm, int n, int nv, std::span<double> a, std::span<double> w,
                        std::span<double> z, std::span<double> work1, std::span<double> work2,
                        EigenStatus& status);

// The eigenvalues alone (a of order n, packed, destroyed; w: n values),
// the same bit for bit and in the same order as solveSymmetricEigen gives
// them, at a fraction of the cost. Returns the status code of the QL stage.
int symmetricEigenvalues(int n, std::span<double> a, std::span<double> w,
                         std::span<double> work1, std::span<double> work2);

// The console record of a failed solve: (/,/,2X,' IERR = ',I5,/,/). Writes
// nothing when the code is 0.
void reportEigenStatus(std::ostream& console, const EigenStatus& status);

// The three stages, in the order solveSymmetricEigen runs them; exposed so
// that each can be checked on its own.
//
// Householder reduction of the packed matrix a (order n) to tridiagonal form:
// diagonal d[0..n-1], subdiagonal e[1..n-1] with e[0] = 0, squares e2; a is
// overwritten with the reflection vectors, and the diagonal position of row i
// keeps scale*sqrt(h) of that row (0 when the row needed no reflection).
void reduceToTridiagonal(int n, std::span<double> a, std::span<double> d,
                         std::span<double> e, std::span<double> e2);

// Implicit-shift QL on (d, e) as left by the reduction, rotations accumulated
// into z (ld nm), then eigenpairs ordered by increasing |d|; with z empty,
// the eigenvalues alone. Returns 0, or the
// 1-based number of the eigenvalue still not isolated after 30 iterations
// (then nothing is ordered).
int diagonalizeTridiagonal(int nm, int n, std::span<double> d, std::span<double> e,
                           std::span<double> z);

// Applies the stored reflections of the reduction to the first m columns of z.
void backTransformVectors(int nm, int n, std::span<const double> a, int m,
                          std::span<double> z);

}  // namespace vibmol::eigen
