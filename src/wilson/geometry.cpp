// Vector geometry of the B matrix. The summation order of dot3 and the
// component order of the cross product are kept fixed: they decide the last
// bits of every B element.
#include <cmath>
#include <cstddef>

#include "wilson/wilson.hpp"

namespace vibmol::wilson {

double dot3(const Vec3& u, const Vec3& v) {
  double s = u[1] * v[1] + u[0] * v[0];
  return s + u[2] * v[2];
}

void normalize3(Vec3& v) {
  const double f = 1.0 / std::sqrt(dot3(v, v));
  v[0] *= f;
  v[1] *= f;
  v[2] *= f;
}

void unitCross(const Vec3& u, const Vec3& v, Vec3& w) {
  w[0] = u[1] * v[2] - u[2] * v[1];
  w[1] = u[2] * v[0] - u[0] * v[2];
  w[2] = u[0] * v[1] - u[1] * v[0];
  normalize3(w);
}

double sineFromCosine(double x) { return std::sqrt(1.0 - x * x); }

void unitVectorBetweenAtoms(Vec3& e, double& r, int a, int b, std::span<const double> x,
                            std::span<const double> y, std::span<const double> z) {
  const auto ia = static_cast<std::size_t>(a);
  const auto ib = static_cast<std::size_t>(b);
  e = {x[ia] - x[ib], y[ia] - y[ib], z[ia] - z[ib]};
  r = std::sqrt(dot3(e, e));
  normalize3(e);
}

void unitVectorToPoint(Vec3& e, double& r, double px, double py, double pz, int a,
                       std::span<const double> x, std::span<const double> y,
                       std::span<const double> z) {
  const auto ia = static_cast<std::size_t>(a);
  e = {px - x[ia], py - y[ia], pz - z[ia]};
  r = std::sqrt(dot3(e, e));
  normalize3(e);
}

int atomNumberFromField(double v) {
  constexpr double kRound = static_cast<double>(0.1f);  // 0.10000000149011612
  constexpr double kLimit = 1.0e9;
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return static_cast<int>(kLimit);
  if (v <= -kLimit) return -static_cast<int>(kLimit);
  return static_cast<int>(v >= 0.0 ? v + kRound : v - kRound);
}

}  // namespace vibmol::wilson
