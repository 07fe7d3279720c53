// Packed symmetric eigen solver. The operations follow the classical
// Householder / implicit-QL sequence in a fixed order: the signs of the
// eigenvectors and the order of equal eigenvalues are part of the program's
// output, so loops are only ever reshaped in ways that keep every sum in the
// same order (independent accumulators side by side, never a reassociation).
#include "eigen/eigen.hpp"

#include <cmath>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>

#include "textio/textio.hpp"

// The three stages are compiled twice on x86-64, for the baseline and for
// AVX2, and the loader picks the one the processor runs. Wider vectors only
// process more rows or columns at once: with contraction to fused
// multiply-adds off (see CMakeLists.txt) every result is the same bit for bit.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VIBMOL_EIGEN_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define VIBMOL_EIGEN_KERNEL
#endif

namespace vibmol::eigen {

namespace {

// Relative precision of the convergence test: 2^-47.
constexpr double kEpsilon = 7.105427357601002e-15;
constexpr int kMaxIterations = 30;

inline std::size_t rowOffset(std::size_t i) { return i * (i + 1) / 2; }  // element (i, 0)

void requireLength(std::size_t have, std::size_t need, const char* what) {
  if (have < need) {
    throw std::invalid_argument(std::string("solveSymmetricEigen: ") + what + " holds " +
                                std::to_string(have) + " values, " + std::to_string(need) +
                                " needed");
  }
}

// g[j] = sum over k = 0..l-1 of A(j, k) d[k] for j in [j0, j0 + B), each sum
// taken in increasing k exactly as a single loop would; A(j, k) is read from
// row j up to the diagonal and from column j below it. Several accumulators
// run side by side so that the additions need not wait on one another.
template <int B>
inline void packedProductBlock(std::span<const double> a, std::span<const double> d, int l,
                               int j0, double* g) {
  double acc[B];
  for (int b = 0; b < B; ++b) acc[b] = 0.0;
  std::size_t rows[B];
  for (int b = 0; b < B; ++b) rows[b] = rowOffset(static_cast<std::size_t>(j0 + b));
  // k left of every diagonal in the block: each j walks its own row.
  for (int k = 0; k < j0; ++k) {
    const double dk = d[k];
    for (int b = 0; b < B; ++b) acc[b] += a[rows[b] + k] * dk;
  }
  // k inside the block: row part for k <= j, column part for k > j.
  for (int k = j0; k < j0 + B; ++k) {
    const double dk = d[k];
    const std::size_t rk = rowOffset(static_cast<std::size_t>(k));
    for (int b = 0; b < B; ++b) {
      const int j = j0 + b;
      acc[b] += (k <= j ? a[rows[b] + k] : a[rk + j]) * dk;
    }
  }
  // k below the block: row k holds the column entries of all j side by side.
  for (int k = j0 + B; k < l; ++k) {
    const double dk = d[k];
    const double* rk = a.data() + rowOffset(static_cast<std::size_t>(k)) + j0;
    for (int b = 0; b < B; ++b) acc[b] += rk[b] * dk;
  }
  for (int b = 0; b < B; ++b) g[b] = acc[b];
}

}  // namespace

VIBMOL_EIGEN_KERNEL
void reduceToTridiagonal(int n, std::span<double> a, std::span<double> d, std::span<double> e,
                         std::span<double> e2) {
  for (int i = n - 1; i >= 0; --i) {
    const int l = i;  // number of elements left of the diagonal in row i
    const std::size_t row = rowOffset(static_cast<std::size_t>(i));
    double h = 0.0;
    double scale = 0.0;
    for (int k = 0; k < l; ++k) {
      d[k] = a[row + k];
      scale += std::fabs(d[k]);
    }
    if (l < 1 || scale == 0.0) {
      e[i] = 0.0;
      e2[i] = 0.0;
    } else {
      for (int k = 0; k < l; ++k) {
        d[k] = d[k] / scale;
        h += d[k] * d[k];
      }
      e2[i] = scale * scale * h;
      double f = d[l - 1];
      double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
      e[i] = scale * g;
      h = h - f * g;
      d[l - 1] = f - g;
      a[row + l - 1] = scale * d[l - 1];
      if (l > 1) {
        // e[j] = (A d)[j] / h over the leading l x l block.
        constexpr int kBlock = 8;
        int j = 0;
        for (; j + kBlock <= l; j += kBlock) packedProductBlock<kBlock>(a, d, l, j, &e[j]);
        for (; j < l; ++j) packedProductBlock<1>(a, d, l, j, &e[j]);
        f = 0.0;
        for (j = 0; j < l; ++j) {
          e[j] = e[j] / h;
          f += e[j] * d[j];
        }
        const double hh = f / (h + h);
        std::size_t jk = 0;
        for (j = 0; j < l; ++j) {
          f = d[j];
          g = e[j] - hh * f;
          e[j] = g;
          double* aj = a.data() + jk;
          for (int k = 0; k <= j; ++k) aj[k] = aj[k] - f * e[k] - g * d[k];
          jk += static_cast<std::size_t>(j) + 1;
        }
      }
    }
    d[i] = a[row + l];
    a[row + l] = scale * std::sqrt(h);
  }
}

VIBMOL_EIGEN_KERNEL
int diagonalizeTridiagonal(int nm, int n, std::span<double> d, std::span<double> e,
                           std::span<double> z) {
  if (n == 1) return 0;
  const std::size_t ld = static_cast<std::size_t>(nm);
  // The vectors never feed back into d and e: without them the eigenvalues
  // are the same, bit for bit.
  const bool vectors = !z.empty();
  for (int i = 1; i < n; ++i) e[i - 1] = e[i];
  double f = 0.0;
  double b = 0.0;
  e[n - 1] = 0.0;

  for (int l = 0; l < n; ++l) {
    int iterations = 0;
    double h = kEpsilon * (std::fabs(d[l]) + std::fabs(e[l]));
    if (b < h) b = h;
    int m = l;
    while (std::fabs(e[m]) > b) ++m;  // stops at n-1 at the latest: e[n-1] is 0
    if (m != l) {
      do {
        if (iterations == kMaxIterations) return l + 1;
        ++iterations;
        // Shift from the leading 2 x 2 block.
        double g = d[l];
        double p = (d[l + 1] - g) / (2.0 * e[l]);
        double r = std::sqrt(p * p + 1.0);
        d[l] = p >= 0.0 ? e[l] / (p + r) : e[l] / (p - r);
        h = g - d[l];
        for (int i = l + 1; i < n; ++i) d[i] = d[i] - h;
        f = f + h;
        // Chase the bulge from m up to l.
        p = d[m];
        double cs = 1.0;
        double sn = 0.0;
        for (int i = m - 1; i >= l; --i) {
          g = cs * e[i];
          h = cs * p;
          if (std::fabs(p) >= std::fabs(e[i])) {
            cs = e[i] / p;
            r = std::sqrt(cs * cs + 1.0);
            e[i + 1] = sn * p * r;
            sn = cs / r;
            cs = 1.0 / r;
          } else {
            cs = p / e[i];
            r = std::sqrt(cs * cs + 1.0);
            e[i + 1] = sn * e[i] * r;
            sn = 1.0 / r;
            cs = cs * sn;
          }
          p = cs * d[i] - sn * g;
          d[i + 1] = h + sn * (cs * g + sn * d[i]);
          if (!vectors) continue;
          double* zi = z.data() + static_cast<std::size_t>(i) * ld;
          double* zi1 = zi + ld;
          for (int k = 0; k < n; ++k) {
            const double t = zi1[k];
            zi1[k] = sn * zi[k] + cs * t;
            zi[k] = cs * zi[k] - sn * t;
          }
        }
        e[l] = sn * p;
        d[l] = cs * p;
      } while (std::fabs(e[l]) > b);
    }
    d[l] = d[l] + f;
  }

  // Selection by increasing |d|; the strict test keeps the first of a tie in place.
  for (int i = 0; i < n - 1; ++i) {
    int k = i;
    double p = d[i];
    for (int j = i + 1; j < n; ++j) {
      if (std::fabs(d[j]) < std::fabs(p)) {
        k = j;
        p = d[j];
      }
    }
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      if (!vectors) continue;
      double* zi = z.data() + static_cast<std::size_t>(i) * ld;
      double* zk = z.data() + static_cast<std::size_t>(k) * ld;
      for (int r = 0; r < n; ++r) {
        const double t = zi[r];
        zi[r] = zk[r];
        zk[r] = t;
      }
    }
  }
  return 0;
}

VIBMOL_EIGEN_KERNEL
void backTransformVectors(int nm, int n, std::span<const double> a, int m,
                          std::span<double> z) {
  if (m == 0 || n == 1) return;
  const std::size_t ld = static_cast<std::size_t>(nm);
  for (int i = 1; i < n; ++i) {
    const int l = i;  // reflection vector: the l elements left of the diagonal of row i
    const double* v = a.data() + rowOffset(static_cast<std::size_t>(i));
    const double h = v[l];
    if (h == 0.0) continue;
    int j = 0;
    // Eight columns at a time: eight independent sums, each still in increasing k.
    constexpr int kCols = 8;
    for (; j + kCols <= m; j += kCols) {
      double* zc[kCols];
      double sum[kCols];
      for (int c = 0; c < kCols; ++c) {
        zc[c] = z.data() + static_cast<std::size_t>(j + c) * ld;
        sum[c] = 0.0;
      }
      for (int k = 0; k < l; ++k) {
        const double vk = v[k];
        for (int c = 0; c < kCols; ++c) sum[c] += vk * zc[c][k];
      }
      for (int c = 0; c < kCols; ++c) sum[c] = (sum[c] / h) / h;
      for (int c = 0; c < kCols; ++c) {
        double* col = zc[c];
        const double sc = sum[c];
        for (int k = 0; k < l; ++k) col[k] = col[k] - sc * v[k];
      }
    }
    for (; j < m; ++j) {
      double* zj = z.data() + static_cast<std::size_t>(j) * ld;
      double s = 0.0;
      for (int k = 0; k < l; ++k) s += v[k] * zj[k];
      s = (s / h) / h;
      for (int k = 0; k < l; ++k) zj[k] = zj[k] - s * v[k];
    }
  }
}

int solveSymmetricEigen(int nm, int n, int nv, std::span<double> a, std::span<double> w,
                        std::span<double> z, std::span<double> work1, std::span<double> work2,
                        EigenStatus& status) {
  if (n > nm) return status.code = 10 * n;
  if (nv < n * (n + 1) / 2) return status.code = 20 * n;
  status.code = 0;
  // An empty matrix has nothing to compute (the QL stage would touch e(n) otherwise).
  if (n <= 0) return 0;

  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t ld = static_cast<std::size_t>(nm);
  requireLength(a.size(), un * (un + 1) / 2, "the packed matrix");
  requireLength(w.size(), un, "the eigenvalue vector");
  requireLength(work1.size(), un, "the first work vector");
  requireLength(work2.size(), un, "the second work vector");
  requireLength(z.size(), (un - 1) * ld + un, "the eigenvector matrix");

  reduceToTridiagonal(n, a, w, work1, work2);
  for (std::size_t i = 0; i < un; ++i) {
    double* zi = z.data() + i * ld;
    for (std::size_t k = 0; k < un; ++k) zi[k] = 0.0;
    zi[i] = 1.0;
  }
  status.code = diagonalizeTridiagonal(nm, n, w, work1, z);
  if (status.code == 0) backTransformVectors(nm, n, a, n, z);
  return status.code;
}

int symmetricEigenvalues(int n, std::span<double> a, std::span<double> w,
                         std::span<double> work1, std::span<double> work2) {
  if (n <= 0) return 0;
  const std::size_t un = static_cast<std::size_t>(n);
  requireLength(a.size(), un * (un + 1) / 2, "the packed matrix");
  requireLength(w.size(), un, "the eigenvalue vector");
  requireLength(work1.size(), un, "the first work vector");
  requireLength(work2.size(), un, "the second work vector");
  reduceToTridiagonal(n, a, w, work1, work2);
  return diagonalizeTridiagonal(n, n, w, work1, {});
}

void reportEigenStatus(std::ostream& console, const EigenStatus& status) {
  if (status.code == 0) return;
  static const textio::EditList record("(/,/,2X,' IERR = ',I5,/,/)");
  textio::write(console, record, status.code);
}

}  // namespace vibmol::eigen
