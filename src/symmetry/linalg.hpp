// Small dense helpers of the symmetry code: 3-vectors, 3x3 matrices stored
// row-major, and a Jacobi eigen solver for the 3x3 and 4x4 problems.
#pragma once

#include <array>
#include <cmath>

namespace vibmol::symmetry::detail {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;

inline constexpr double kPi = 3.14159265358979323846;

inline Mat identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
inline Vec scaled(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline Vec apply(const Mat& m, const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
// The product applies b first and then a, so apply(multiply(a, b), v) equals apply(a, apply(b,
// v)). Permutations that go with such matrices must be composed in the same order.
inline Mat multiply(const Mat& a, const Mat& b) {
  Mat c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      c[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  return c;
}
// For the orthogonal matrices used here this is also the inverse.
inline Mat transpose(const Mat& a) { return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}; }
inline double determinant(const Mat& a) {
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
         a[2] * (a[3] * a[7] - a[4] * a[6]);
}
inline double trace(const Mat& a) { return a[0] + a[4] + a[8]; }
inline double maxDifference(const Mat& a, const Mat& b) {
  double d = 0.0;
  for (int i = 0; i < 9; ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
  return d;
}

// Rotation by `angle` about the unit axis u (right-handed).
inline Mat rotation(const Vec& u, double angle) {
  // Rodrigues formula. A quarter turn about z has c = 0, s = 1, t = 1 and takes x to y. A u that
  // is not of unit length gives a matrix that is no rotation.
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  return {t * u[0] * u[0] + c,        t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1],
          t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c,        t * u[1] * u[2] - s * u[0],
          t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c};
}
// Reflection through the plane with unit normal u.
inline Mat mirror(const Vec& u) {
  // Builds I - 2uu^T, so u = z gives diag(1, 1, -1).
  Mat m = identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] -= 2.0 * u[i] * u[j];
  return m;
}

// Eigenvalues (ascending) and eigenvectors (column k of v, row-major n x n)
// of a small symmetric matrix a (row-major, destroyed), by cyclic Jacobi.
template <int n>
void jacobiEigen(std::array<double, n * n>& a, std::array<double, n>& w,
                 std::array<double, n * n>& v) {
  // v starts as the identity and collects the plane rotations.
  v.fill(0.0);
  for (int i = 0; i < n; ++i) v[n * i + i] = 1.0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += a[n * p + q] * a[n * p + q];
    // The limit is absolute, not scaled by the size of a. If 60 sweeps do not reach it, the
    // current values are returned without any signal.
    if (off < 1e-30) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[n * p + q];
        // Skips a vanishing element, which would otherwise divide by zero in theta.
        if (std::fabs(apq) < 1e-300) continue;
        const double theta = (a[n * q + q] - a[n * p + p]) / (2.0 * apq);
        // The smaller root of t*t + 2*theta*t - 1 = 0 keeps the turn within 45 degrees. With both
        // diagonals 2 and apq = 1, theta is 0 and t is 1, and the diagonals become 1 and 3.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[n * k + p], akq = a[n * k + q];
          a[n * k + p] = c * akp - s * akq;
          a[n * k + q] = s * akp + c * akq;
        }
        // The rows must be turned after the columns, on their updated values, to complete J^T a J
        // and keep a symmetric.
        for (int k = 0; k < n; ++k) {
          const double apk = a[n * p + k], aqk = a[n * q + k];
          a[n * p + k] = c * apk - s * aqk;
          a[n * q + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = v[n * k + p], vkq = v[n * k + q];
          v[n * k + p] = c * vkp - s * vkq;
          v[n * k + q] = s * vkp + c * vkq;
        }
      }
  }
  for (int i = 0; i < n; ++i) w[i] = a[n * i + i];
  // ascending order
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (w[j] < w[i]) {
        std::swap(w[i], w[j]);
        // Columns move with their eigenvalues so that column k still belongs to w[k].
        for (int k = 0; k < n; ++k) std::swap(v[n * k + i], v[n * k + j]);
      }
}

}  // namespace vibmol::symmetry::detail
