// Cards, geometries and an independent set of geometric quantities for the
// B-matrix tests. Nothing here uses the code under test.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "coords/cards.hpp"

namespace wtest {

using P3 = std::array<double, 3>;

inline P3 sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline P3 add(const P3& a, const P3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline P3 mul(const P3& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
inline double dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double norm(const P3& a) { return std::sqrt(dot(a, a)); }
inline P3 unit(const P3& a) { return mul(a, 1.0 / norm(a)); }
inline P3 cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Atom positions as the three arrays buildBMatrix reads (atom a at index a-1).
struct Geometry {
  std::vector<double> x, y, z;
  Geometry() = default;
  Geometry(std::initializer_list<P3> atoms) {
    for (const P3& p : atoms) {
      x.push_back(p[0]);
      y.push_back(p[1]);
      z.push_back(p[2]);
    }
  }
  int atoms() const { return static_cast<int>(x.size()); }
  P3 at(int a) const {  // a counted from 1
    const auto i = static_cast<std::size_t>(a - 1);
    return {x[i], y[i], z[i]};
  }
  double& coord(int c) {  // Cartesian coordinate c counted from 0, atom by atom
    std::vector<double>* v[3] = {&x, &y, &z};
    return (*v[c % 3])[static_cast<std::size_t>(c / 3)];
  }
};

inline vibmol::coords::CoordinateCard card(char mark, std::string_view type,
                                           std::array<double, 4> atoms, double coefficient = 0.0,
                                           double scale = 0.0) {
  vibmol::coords::CoordinateCard c;
  c.mark = mark;
  c.scale = scale;
  c.coefficient = coefficient;
  for (std::size_t i = 0; i < 4 && i < type.size(); ++i) c.type[i] = type[i];
  c.atoms = atoms;
  return c;
}

// The cards followed by the end entry.
inline vibmol::coords::InternalCoordinateSet cardSet(
    std::initializer_list<vibmol::coords::CoordinateCard> cards) {
  vibmol::coords::InternalCoordinateSet s;
  s.cards.assign(cards.begin(), cards.end());
  s.cards.emplace_back();
  s.cards.back().mark = '*';
  s.count = static_cast<int>(s.cards.size());
  return s;
}

// ---- geometric quantities, straight from their definitions ----

inline double distance(const P3& a, const P3& b) { return norm(sub(a, b)); }

// Valence angle at the apex.
inline double angle(const P3& a, const P3& apex, const P3& b) {
  const P3 u = sub(a, apex), v = sub(b, apex);
  return std::acos(dot(u, v) / (norm(u) * norm(v)));
}

// Angle of the bond centre->w against the plane of centre->p and centre->q,
// positive on the side into which (p - centre) x (q - centre) points.
inline double outOfPlane(const P3& w, const P3& p, const P3& q, const P3& centre) {
  const P3 n = unit(cross(sub(p, centre), sub(q, centre)));
  return std::asin(dot(unit(sub(w, centre)), n));
}

// Dihedral a-b-c-d, positive when, looking from b towards c, the bond b-a
// turns clockwise onto c-d.
inline double dihedral(const P3& a, const P3& b, const P3& c, const P3& d) {
  const P3 b1 = sub(b, a), b2 = sub(c, b), b3 = sub(d, c);
  const P3 n1 = cross(b1, b2), n2 = cross(b2, b3);
  return std::atan2(norm(b2) * dot(b1, n2), dot(n1, n2));
}

// Bend of the chain a-centre-b measured in the fixed plane spanned by the
// fixed chain axis (from a towards b) and the direction `side`: the angles
// by which the two bonds lean towards `side`, summed.
inline double leanTowards(const P3& a, const P3& b, const P3& centre, const P3& axis,
                          const P3& side) {
  const P3 d1 = sub(a, centre), d2 = sub(b, centre);
  return std::atan2(dot(d1, side), -dot(d1, axis)) + std::atan2(dot(d2, side), dot(d2, axis));
}

}  // namespace wtest
