// Eigenvalues and eigenvectors of a packed real symmetric matrix
// (Householder reduction, implicit QL, back-transformation), ordered by
// increasing absolute value. No I/O: the caller writes the status record.
//
// Storage (0-based): the packed lower triangle holds element (i, k), k <= i,
// at i*(i+1)/2 + k (a11, a21, a22, a31, ...). z is column-major with leading
// dimension nm: component k of eigenvector j at j*nm + k.
#pragma once

#include <iosfwd>
#include <span>

namespace vibmol::eigen {

struct EigenStatus {
  int code = 0;  // 0 success; 10n, 20n guards; l = eigenvalue not isolated after 30 iterations
};

// a is destroyed (it holds the Householder data on return). work1/work2: n reals.
// Returns the status code (also kept in `status`).
int solveSymmetricEigen(int nm, int n, int nv, std::span<double> a, std::span<double> w,
                        std::span<double> z, std::span<double> work1, std::span<double> work2,
                        EigenStatus& status);

// The console record of a failed solve: (/,/,2X,' IERR = ',I5,/,/). Writes
// nothing when the code is 0.
void reportEigenStatus(std::ostream& console, const EigenStatus& status);

}  // namespace vibmol::eigen
