// B matrix: every primitive against a central finite difference of its
// geometric quantity, the normalisation of natural coordinates, the card
// walk, the listing and the stops.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "textio/textio.hpp"
#include "wilson/wilson.hpp"
#include "wilson_support.hpp"

namespace {

using namespace wtest;
using vibmol::coords::InternalCoordinateSet;
using vibmol::wilson::buildBMatrix;

// A build's outcome with its two text streams. Storage runs column by column, one column of ld
// rows for each Cartesian, so with ld = 4 the call at(2, 5) reads b[5 * 4 + 1] = b[21].
struct Built {
  std::vector<double> b;  // row k-1 = coordinate k, ld rows
  int ld = 0;
  int count = 0;
  std::string report, console;
  double at(int k, int c) const {  // coordinate k from 1 is row k-1, Cartesian c from 0
    return b[static_cast<std::size_t>(c) * static_cast<std::size_t>(ld) +
             static_cast<std::size_t>(k - 1)];
  }
};

// Runs buildBMatrix with storage sized from the set itself. The default previous count of -7 can't
// be mistaken for a number of coordinates, so a test that gets it back knows the walk gave up on a
// type.
Built build(const Geometry& g, const InternalCoordinateSet& set, int previous = -7) {
  Built r;
  // One spare row, to show that rows beyond the set are left as they were.
  r.ld = vibmol::wilson::coordinateCapacity(set) + 1;
  // The fill of 99 tells an untouched entry from a computed zero; tests read it back to show which
  // rows were left alone.
  r.b.assign(static_cast<std::size_t>(r.ld) * static_cast<std::size_t>(3 * g.atoms()), 99.0);
  std::ostringstream report, console;
  r.count = buildBMatrix(3 * g.atoms(), r.b, r.ld, g.x, g.y, g.z, set, report, console, previous);
  r.report = report.str();
  r.console = console.str();
  return r;
}

using Quantity = std::function<double(const Geometry&)>;

// Central difference of q with respect to every Cartesian coordinate.
std::vector<double> numericRow(const Geometry& g, const Quantity& q) {
  // The step balances two errors: truncation goes as h squared, about 1e-10, and rounding as 1e-16
  // / h, about 1e-11. Both stay well under the 1e-6 the comparisons allow.
  constexpr double h = 1.0e-5;
  std::vector<double> row;
  for (int c = 0; c < 3 * g.atoms(); ++c) {
    // Fresh copies for each c, so that one coordinate is displaced at a time and no shift carries
    // over to the next.
    Geometry plus = g, minus = g;
    plus.coord(c) += h;
    minus.coord(c) -= h;
    row.push_back((q(plus) - q(minus)) / (2.0 * h));
  }
  return row;
}

// Compares the entries of coordinate k, one for each Cartesian in expected. A tol of 0 asks for
// exact equality.
void expectColumn(const Built& r, int k, const std::vector<double>& expected, double tol,
                  const std::string& what) {
  for (std::size_t c = 0; c < expected.size(); ++c)
    EXPECT_NEAR(r.at(k, static_cast<int>(c)), expected[c], tol) << what << ", coordinate " << c;
}

// No two of these atoms share an x, y or z, so no component of a bond vector is zero and a swapped
// axis or a lost sign can't hide behind one.
const Geometry kFive{{0.1, -0.2, 0.3}, {1.4, 0.1, -0.2}, {-0.5, 1.2, 0.4},
                     {0.3, 0.4, 1.5}, {1.1, 1.3, 0.9}};

// One card and the quantity its row must be the derivative of. Atoms count from 1 and are doubles
// because card fields are real numbers; a field the type doesn't need is 0.
struct PrimitiveCase {
  const char* type;
  std::array<double, 4> atoms;
  Quantity q;
};

TEST(BMatrixPrimitive, EveryTypeMatchesFiniteDifferenceOfItsQuantity) {
  // A BEND card names its two end atoms first and the apex third, while angle() takes the apex in
  // the middle: card 1 2 3 goes with angle(1, 3, 2). The second case of each type names its atoms
  // out of ascending order, so that code relying on the order of the numbers would fail.
  const std::vector<PrimitiveCase> cases = {
      {"STRE", {1, 2, 0, 0}, [](const Geometry& g) { return distance(g.at(1), g.at(2)); }},
      {"STRE", {5, 3, 0, 0}, [](const Geometry& g) { return distance(g.at(5), g.at(3)); }},
      {"INVR", {1, 2, 0, 0}, [](const Geometry& g) { return 1.0 / distance(g.at(1), g.at(2)); }},
      {"INVR", {4, 3, 0, 0}, [](const Geometry& g) { return 1.0 / distance(g.at(4), g.at(3)); }},
      {"BEND", {1, 2, 3, 0}, [](const Geometry& g) { return angle(g.at(1), g.at(3), g.at(2)); }},
      {"BEND", {5, 4, 1, 0}, [](const Geometry& g) { return angle(g.at(5), g.at(1), g.at(4)); }},
      {"OUT ", {1, 2, 3, 4},
       [](const Geometry& g) { return outOfPlane(g.at(1), g.at(2), g.at(3), g.at(4)); }},
      {"OUT ", {5, 3, 2, 1},
       [](const Geometry& g) { return outOfPlane(g.at(5), g.at(3), g.at(2), g.at(1)); }},
      {"TORS", {1, 2, 3, 4},
       [](const Geometry& g) { return dihedral(g.at(1), g.at(2), g.at(3), g.at(4)); }},
      {"TORS", {5, 1, 2, 3},
       [](const Geometry& g) { return dihedral(g.at(5), g.at(1), g.at(2), g.at(3)); }},
      // An atom named twice gets both contributions: this torsion of a
      // closed triangle is 0 whatever the geometry, so they cancel.
      {"TORS", {1, 2, 3, 1},
       [](const Geometry& g) { return dihedral(g.at(1), g.at(2), g.at(3), g.at(1)); }},
  };
  for (const PrimitiveCase& pc : cases) {
    const std::string what = std::string(pc.type) + " " + std::to_string(int(pc.atoms[0])) +
                             std::to_string(int(pc.atoms[1])) + std::to_string(int(pc.atoms[2])) +
                             std::to_string(int(pc.atoms[3]));
    // Each case is a set of its own with one K card, so its row is coordinate 1 and the count must
    // be 1.
    const Built r = build(kFive, cardSet({card('K', pc.type, pc.atoms)}));
    ASSERT_EQ(r.count, 1) << what;
    expectColumn(r, 1, numericRow(kFive, pc.q), 1e-6, what);
  }
}

TEST(BMatrixPrimitive, OutOfPlaneSignAndPlanarRow) {
  // Centre at the origin, plane atoms on x and y: e2 x e3 is +z.
  const Geometry above{{0.5, 0.5, 0.5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  // Checks the sign of the helper itself first, since the finite differences inherit whatever sign
  // it has.
  EXPECT_GT(outOfPlane(above.at(1), above.at(2), above.at(3), above.at(4)), 0.0);
  const Built r = build(above, cardSet({card('K', "OUT", {1, 2, 3, 4})}));
  EXPECT_GT(r.at(1, 2), 0.0);  // lifting atom 1 along +z raises the angle

  // Atom 1 in the plane at distance sqrt 2: its row is +z / sqrt 2.
  const Geometry planar{{1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  const Built p = build(planar, cardSet({card('K', "OUT", {1, 2, 3, 4})}));
  EXPECT_NEAR(p.at(1, 0), 0.0, 1e-12);
  EXPECT_NEAR(p.at(1, 1), 0.0, 1e-12);
  EXPECT_NEAR(p.at(1, 2), 1.0 / std::sqrt(2.0), 1e-12);
  // The three values above cover atom 1 alone; this comparison adds the plane atoms and the centre
  // at the angle of zero.
  expectColumn(p, 1,
               numericRow(planar, [](const Geometry& g) {
                 return outOfPlane(g.at(1), g.at(2), g.at(3), g.at(4));
               }),
               1e-6, "planar OUT");
}

TEST(BMatrixPrimitive, TorsionSignByHand) {
  // Looking from atom 2 (origin) towards atom 3 (+z), atom 1 on +x and atom 4
  // turned by +30 degrees towards +y: a clockwise turn for that viewer.
  const double phi = std::numbers::pi / 6.0;
  const Geometry g{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {std::cos(phi), std::sin(phi), 1}};
  // Ties the helper's sign to a geometry worked out by hand. Without this, helper and B matrix
  // could share a wrong sign and the finite differences would still agree.
  EXPECT_NEAR(dihedral(g.at(1), g.at(2), g.at(3), g.at(4)), phi, 1e-12);
  const Built r = build(g, cardSet({card('K', "TORS", {1, 2, 3, 4})}));
  // Atom 4 sits 1 from the axis; moving it along y turns it by cos(phi) rad/A.
  EXPECT_NEAR(r.at(1, 3 * 3 + 0), -std::sin(phi), 1e-12);
  // Atom 4 starts at Cartesian 3 * (4 - 1) = 9. Its row is the unit tangent of its circle about
  // the axis, (-sin 30, cos 30, 0) = (-0.5, 0.866, 0).
  EXPECT_NEAR(r.at(1, 3 * 3 + 1), std::cos(phi), 1e-12);
  EXPECT_NEAR(r.at(1, 3 * 3 + 2), 0.0, 1e-12);
  // Moving atom 1 towards +y turns the front bond towards the rear one: the
  // torsion falls by 1 rad/A.
  EXPECT_NEAR(r.at(1, 1), -1.0, 1e-12);
}

TEST(BMatrixPrimitive, StretchColumnByHand) {
  const Geometry g{{0, 0, 0}, {1.2, 0, 0}};
  // Moving atom 1 towards +x shortens the bond, hence -1 for it and +1 for atom 2. The bond lies
  // along x, so the unit vector is exact and the comparison can use a tolerance of 0.
  const Built r = build(g, cardSet({card('K', "STRE", {1, 2, 0, 0})}));
  const std::vector<double> expected = {-1, 0, 0, 1, 0, 0};
  expectColumn(r, 1, expected, 0.0, "STRE 1 2");
}

// A straight chain 1-3-2 in a general direction, with a reference atom 4 off
// its axis.
struct Chain {
  // These initialisers run before the constructor body, which needs centre, axis and refAtom to
  // place the atoms.
  P3 centre{0.2, -0.1, 0.3};
  P3 axis = unit(P3{1.0, 2.0, -0.5});
  P3 refAtom{1.0, 0.5, 1.2};
  Geometry g;
  Chain() {
    // The arms differ, 1.1 and 1.3, so that exchanging them in the 1 / length factors of the row
    // would show. The axis points from atom 1 to atom 2.
    const P3 a1 = sub(centre, mul(axis, 1.1)), a2 = add(centre, mul(axis, 1.3));
    g = Geometry{a1, a2, centre, refAtom};
  }
};

TEST(BMatrixPrimitive, LinearBendsMatchFiniteDifferenceWithFixedReference) {
  const Chain ch;
  struct RefCase {
    // Fourth field of the card: a positive number is a reference atom, while -1, -2 and -3 select
    // the fixed points listed below.
    double field;
    P3 point;  // the point the reference direction aims at
  };
  const std::vector<RefCase> refs = {
      {4, ch.refAtom}, {-1, {1, 0, 0}}, {-2, {0, 1, 0}}, {-3, {0, 0, 1}}};
  for (const RefCase& rc : refs) {
    // The reference is a direction from the centre to the point, so it depends on where the centre
    // lies, even for the fixed points.
    const P3 ref = unit(sub(rc.point, ch.centre));
    // Takes out the part of the reference along the chain, leaving the unit vector at right angles
    // to it. LIN1 leans along this vector, LIN2 along the cross product of axis and this vector.
    const P3 inPlane = unit(sub(ref, mul(ch.axis, dot(ref, ch.axis))));
    const P3 normal = cross(ch.axis, inPlane);
    const P3 axis = ch.axis;
    for (const char* type : {"LIN1", "LIN2"}) {
      const P3 side = std::string_view(type) == "LIN1" ? inPlane : normal;
      const Built r = build(ch.g, cardSet({card('K', type, {1, 2, 3, rc.field})}));
      ASSERT_EQ(r.count, 1);
      // Axis and side stay those of the undisplaced chain while the atoms move. The lean is thus
      // measured against a fixed frame, as the row assumes.
      const std::vector<double> fd = numericRow(ch.g, [&](const Geometry& g) {
        return leanTowards(g.at(1), g.at(2), g.at(3), axis, side);
      });
      const std::string what = std::string(type) + " reference " + std::to_string(int(rc.field));
      expectColumn(r, 1, fd, 1e-6, what);
      // Cartesians 9 to 11 belong to atom 4. They must be exactly zero even when atom 4 is the
      // reference, because it gives a direction and takes no part in the motion.
      for (int m = 0; m < 3; ++m) EXPECT_EQ(r.at(1, 9 + m), 0.0) << what;  // reference atom
    }
  }
}

TEST(BMatrixPrimitive, LinearBendDirectionsByHand) {
  // Chain along x, reference atom on +y: LIN1 leans towards +y, LIN2 along
  // x cross y = +z.
  const Geometry g{{-1, 0, 0}, {1.5, 0, 0}, {0, 0, 0}, {0, 2, 0}};
  const Built r1 = build(g, cardSet({card('K', "LIN1", {1, 2, 3, 4})}));
  // Each end gets 1 / its arm, 1 and 1 / 1.5 = 0.667, and the centre gets minus their sum, -1.667.
  // The entries add up to zero because shifting the whole chain doesn't bend it.
  const std::vector<double> lin1 = {0, 1, 0, 0, 1 / 1.5, 0, 0, -1 - 1 / 1.5, 0, 0, 0, 0};
  expectColumn(r1, 1, lin1, 1e-15, "LIN1 by hand");
  const Built r2 = build(g, cardSet({card('K', "LIN2", {1, 2, 3, 4})}));
  const std::vector<double> lin2 = {0, 0, 1, 0, 0, 1 / 1.5, 0, 0, -1 - 1 / 1.5, 0, 0, 0};
  expectColumn(r2, 1, lin2, 1e-15, "LIN2 by hand");

  // Reference -3 aims at the point (0, 0, 1): the +z axis from a centre at
  // the origin, but -z from a centre above that point.
  const Geometry low{{-1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  // With the centre at z = 2 the direction to (0, 0, 1) is (0, 0, -1), which turns the sign of the
  // row.
  const Geometry high{{-1, 0, 2}, {1, 0, 2}, {0, 0, 2}};
  const Built rl = build(low, cardSet({card('K', "LIN1", {1, 2, 3, -3})}));
  const Built rh = build(high, cardSet({card('K', "LIN1", {1, 2, 3, -3})}));
  EXPECT_NEAR(rl.at(1, 2), 1.0, 1e-15);
  EXPECT_NEAR(rh.at(1, 2), -1.0, 1e-15);
  // -1 and -2 along x and y for a chain along z.
  const Geometry zchain{{0, 0, -1}, {0, 0, 1}, {0, 0, 0}};
  EXPECT_NEAR(build(zchain, cardSet({card('K', "LIN1", {1, 2, 3, -1})})).at(1, 0), 1.0, 1e-15);
  EXPECT_NEAR(build(zchain, cardSet({card('K', "LIN1", {1, 2, 3, -2})})).at(1, 1), 1.0, 1e-15);
}

// ---- natural coordinates ----

const Geometry kWater{{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}};

// Row of a stretch by hand: the unit vector from b to a on atom a and its negative on atom b. It
// doesn't use buildBMatrix, so it can serve as the expected value.
std::vector<double> stretchRow(const Geometry& g, int a, int b) {
  std::vector<double> row(static_cast<std::size_t>(3 * g.atoms()), 0.0);
  const P3 e = unit(sub(g.at(a), g.at(b)));
  for (int m = 0; m < 3; ++m) {
    row[static_cast<std::size_t>(3 * (a - 1) + m)] += e[static_cast<std::size_t>(m)];
    row[static_cast<std::size_t>(3 * (b - 1) + m)] -= e[static_cast<std::size_t>(m)];
  }
  return row;
}

// f1 * r1 + f2 * r2, entry by entry; both rows must have the same length.
std::vector<double> combine(double f1, const std::vector<double>& r1, double f2,
                            const std::vector<double>& r2) {
  std::vector<double> r(r1.size());
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = f1 * r1[i] + f2 * r2[i];
  return r;
}

TEST(BMatrixNatural, CoefficientsAreNormalisedAndScaleComesFromTheKCard) {
  const auto s12 = stretchRow(kWater, 1, 2), s13 = stretchRow(kWater, 1, 3);
  const double r2 = 1.0 / std::sqrt(2.0), r5 = 1.0 / std::sqrt(5.0);
  struct Case {
    const char* what;
    InternalCoordinateSet set;
    std::vector<double> expected;
  };
  // The last two arguments of card() are weight and scale. Weights are divided by the root of
  // their sum of squares, with a weight of 0 counting as 1: 2 and 0 become 2 / sqrt 5 and 1 / sqrt
  // 5. The scale of the K card then multiplies the whole row, and the 5 on a continuation card has
  // no effect. A lone weight of 3 normalises to 1, so scale -0.5 gives -0.5 times the stretch.
  const std::vector<Case> cases = {
      {"1 and 1", cardSet({card('K', "STRE", {1, 2, 0, 0}, 1), card(' ', "STRE", {1, 3, 0, 0}, 1)}),
       combine(r2, s12, r2, s13)},
      {"2 and 0", cardSet({card('K', "STRE", {1, 2, 0, 0}, 2), card(' ', "STRE", {1, 3, 0, 0}, 0)}),
       combine(2 * r5, s12, r5, s13)},
      {"blank type repeats", cardSet({card('K', "STRE", {1, 2, 0, 0}, 1), card(' ', "", {1, 3, 0, 0}, -1)}),
       combine(r2, s12, -r2, s13)},
      {"scale 2 on K", cardSet({card('K', "STRE", {1, 2, 0, 0}, 1, 2), card(' ', "STRE", {1, 3, 0, 0}, 1)}),
       combine(2 * r2, s12, 2 * r2, s13)},
      {"scale on continuation", cardSet({card('K', "STRE", {1, 2, 0, 0}, 1), card(' ', "STRE", {1, 3, 0, 0}, 1, 5)}),
       combine(r2, s12, r2, s13)},
      {"single with scale -0.5", cardSet({card('K', "STRE", {1, 3, 0, 0}, 3, -0.5)}),
       combine(-0.5, s13, 0, s12)},
  };
  for (const Case& c : cases) {
    const Built r = build(kWater, c.set);
    // A K card and its continuation make one coordinate, so the count stays 1 with two primitives.
    ASSERT_EQ(r.count, 1) << c.what;
    expectColumn(r, 1, c.expected, 1e-14, c.what);
  }
}

TEST(BMatrixNatural, SeveralCoordinatesFillTheirOwnColumnsOnly) {
  const Built r = build(kWater, cardSet({card('K', "STRE", {1, 2, 0, 0}),
                                         card('K', "STRE", {1, 3, 0, 0}),
                                         card('K', "BEND", {2, 3, 1, 0})}));
  ASSERT_EQ(r.count, 3);
  expectColumn(r, 1, stretchRow(kWater, 1, 2), 1e-15, "first");
  expectColumn(r, 2, stretchRow(kWater, 1, 3), 1e-15, "second");
  expectColumn(r, 3,
               numericRow(kWater, [](const Geometry& g) { return angle(g.at(2), g.at(1), g.at(3)); }),
               1e-6, "third");
  // Rows beyond the set keep what the caller had there.
  EXPECT_EQ(r.at(4, 0), 99.0);
}

TEST(BMatrixNatural, AtomFieldsAreRoundedWithSinglePrecisionTenth) {
  using vibmol::wilson::atomNumberFromField;
  // A tenth is added away from zero and the fraction is then cut off: 2.85 gives 2.95 and so 2,
  // -2.95 gives -3.05 and so -3. Huge fields are held at plus or minus 1000000000, which avoids an
  // overflowing conversion to int.
  const std::vector<std::pair<double, int>> cases = {
      {2.9, 3}, {2.85, 2}, {-2.95, -3}, {3.0, 3}, {0.0, 0}, {-0.05, 0}, {-0.95, -1},
      // 2.899999999 + 0.1 stays below 3, but the single-precision tenth
      // (0.10000000149...) lifts it over.
      {2.899999999, 3}, {2.8999999984, 2}, {1e12, 1000000000}, {-1e12, -1000000000}};
  for (const auto& [v, n] : cases) EXPECT_EQ(atomNumberFromField(v), n) << v;
  // NaN has no integer value; 0 lies outside the atom numbers, which start at 1.
  EXPECT_EQ(atomNumberFromField(std::nan("")), 0);

  // Through a card: fields 2.9, 1.85, 2.0 make the bend of atoms 3 and 1 at 2;
  // the fourth field of a bend is listed but not used.
  const Geometry g{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const Built r = build(g, cardSet({card('K', "BEND", {2.9, 1.85, 2.0, -2.95})}));
  ASSERT_EQ(r.count, 1);
  // The listing shows the rounded numbers, not the fields as typed. The -3 is no atom of this
  // molecule, yet a bend doesn't stop on it.
  EXPECT_NE(r.report.find("   1.    BEND         3         1         2        -3     1.00000    1.000000\n"),
            std::string::npos)
      << r.report;
  expectColumn(r, 1,
               numericRow(g, [](const Geometry& q) { return angle(q.at(3), q.at(2), q.at(1)); }),
               1e-6, "rounded bend");
}

// ---- walk, listing and stops ----

const std::string kHeading = "\n\n\n DEFINITION OF INTERNAL DISPLACEMENT COORDINATES\n\n";
// Closing line of the error messages. It starts at the margin after an undefined type, but one
// blank in after the stops.
const std::string kStars = "****************************************";

TEST(BMatrixWalk, EmptySetWritesOnlyTheHeading) {
  InternalCoordinateSet set = cardSet({});
  const Built r = build(kWater, set);
  // An empty set counts as 0 coordinates; the -7 passed in as the previous count must not come
  // back.
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.report, kHeading);
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.at(1, 0), 99.0);
}

TEST(BMatrixWalk, ListingLinesAndTheLineBetweenCoordinates) {
  // The expected lines show values in use rather than as typed: the weight 0 is listed as 1, the
  // blank type as STRE, and the continuation's scale 5 as the 2 of its K card. An empty line comes
  // before the second and third K cards, but not before the continuation.
  const Built r = build(kWater, cardSet({card('K', "STRE", {1, 2, 0, 0}, 0, 2),
                                         card(' ', "", {1, 3, 0, 0}, 2, 5),
                                         card('K', "BEND", {2, 3, 1, 0}, -0.5),
                                         card('K', "INVR", {1, 2, 0, 0}, 1.25, 0.1)}));
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.report, kHeading +
                          "   1.    STRE         1         2         0         0     1.00000    2.000000\n"
                          "   1.    STRE         1         3         0         0     2.00000    2.000000\n"
                          "\n"
                          "   2.    BEND         2         3         1         0    -0.50000    1.000000\n"
                          "\n"
                          "   3.    INVR         1         2         0         0     1.25000    0.100000\n");
  EXPECT_EQ(r.console, "");
}

TEST(BMatrixWalk, WalkEndsAtAnyOtherMarkOrAtTheCount) {
  // The mark '*' ends the walk although another K card follows it.
  InternalCoordinateSet set = cardSet({card('K', "STRE", {1, 2, 0, 0}), card('*', "STRE", {1, 3, 0, 0}),
                                       card('K', "STRE", {1, 3, 0, 0})});
  EXPECT_EQ(build(kWater, set).count, 1);

  InternalCoordinateSet noEnd;
  noEnd.cards.resize(3);
  noEnd.cards[0] = card('K', "STRE", {1, 2, 0, 0});
  noEnd.cards[1] = card('K', "STRE", {1, 3, 0, 0});
  noEnd.cards[2] = card('K', "STRE", {2, 3, 0, 0});
  // All three cards are valid K cards and no end mark follows, so the count alone must keep the
  // walk from reading the third.
  noEnd.count = 2;
  const Built r = build(kWater, noEnd);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.at(3, 0), 99.0);
}

TEST(BMatrixWalk, UndefinedTypeReturnsThePreviousCount) {
  struct Case {
    const char* what;
    InternalCoordinateSet set;
    std::string reportTail;
  };
  const std::string message1 = "\n UNDEFINED INT.COORDINATE TYPE AT NO.  1\n" + kStars + "\n";
  // A blank type repeats the one before it, so on the first card there is nothing to repeat and it
  // counts as undefined. The message takes the place of the listing line for the faulty card,
  // while coordinates before it stay listed.
  const std::vector<Case> cases = {
      {"unknown name", cardSet({card('K', "STRX", {1, 2, 0, 0})}), kHeading + message1},
      {"blank type on the first card", cardSet({card('K', "", {1, 2, 0, 0})}), kHeading + message1},
      {"on the second coordinate",
       cardSet({card('K', "STRE", {1, 2, 0, 0}), card('K', "LIN3", {1, 2, 3, 0}),
                card('K', "STRE", {1, 3, 0, 0})}),
       kHeading + "   1.    STRE         1         2         0         0     1.00000    1.000000\n\n" +
           "\n UNDEFINED INT.COORDINATE TYPE AT NO.  2\n" + kStars + "\n"},
  };
  for (const Case& c : cases) {
    // An undefined type ends the call normally and hands back the previous count, here 7, unlike
    // the stops below, which throw.
    const Built r = build(kWater, c.set, 7);
    EXPECT_EQ(r.count, 7) << c.what;
    EXPECT_EQ(r.report, c.reportTail) << c.what;
    EXPECT_EQ(r.console, "") << c.what;
  }
}

struct StopCase {
  const char* what;
  InternalCoordinateSet set;
  std::string report;   // after the heading
  std::string console;
};

// Expects the build to throw and then compares everything written up to that point. The streams
// are declared outside the try block so that their text outlives the exception.
void expectStop(const Geometry& g, const StopCase& c) {
  const int ld = std::max(1, vibmol::wilson::coordinateCapacity(c.set));
  std::vector<double> b(static_cast<std::size_t>(ld) * 3 * g.atoms());
  std::ostringstream report, console;
  try {
    buildBMatrix(3 * g.atoms(), b, ld, g.x, g.y, g.z, c.set, report, console, 0);
    // Records the failure without leaving the function, so the text comparisons still run and show
    // what was written.
    ADD_FAILURE() << c.what << ": no stop";
  } catch (const vibmol::textio::RunError& e) {
    // The flag must be set because the message is already in both streams by the time the
    // exception arrives.
    EXPECT_TRUE(e.alreadyReported) << c.what;
  }
  EXPECT_EQ(report.str(), kHeading + c.report) << c.what;
  EXPECT_EQ(console.str(), c.console) << c.what;
}

TEST(BMatrixStops, AtomsOutOfRangeStopAfterTheListingLine) {
  // The console gets this line as it stands. In the report two numbers follow on the same line, so
  // the cases cut off the newline with substr before adding them.
  const std::string atoms1 = "\n ATOMS ERRONOUSLY DEFINED,COORDINATE NO.    1\n";
  // The faulty atom sits in a field its type uses, up to the fourth for TORS and OUT. The first
  // number after the message goes with the type: 1 for STRE, 3 for BEND, 4 for OUT, 5 for TORS and
  // 7 for LIN2.
  const std::vector<StopCase> cases = {
      {"bend apex beyond N", cardSet({card('K', "BEND", {1, 2, 4, 0})}),
       "   1.    BEND         1         2         4         0     1.00000    1.000000\n" + atoms1.substr(0, atoms1.size() - 1) + "  3  3\n " + kStars + "\n",
       atoms1},
      {"stretch atom 0", cardSet({card('K', "STRE", {0, 2, 0, 0})}),
       "   1.    STRE         0         2         0         0     1.00000    1.000000\n" + atoms1.substr(0, atoms1.size() - 1) + "  1  3\n " + kStars + "\n",
       atoms1},
      {"torsion fourth atom", cardSet({card('K', "STRE", {1, 2, 0, 0}), card('K', "TORS", {1, 2, 3, 9})}),
       "   1.    STRE         1         2         0         0     1.00000    1.000000\n\n"
       "   2.    TORS         1         2         3         9     1.00000    1.000000\n"
       "\n ATOMS ERRONOUSLY DEFINED,COORDINATE NO.    2  5  3\n " + kStars + "\n",
       "\n ATOMS ERRONOUSLY DEFINED,COORDINATE NO.    2\n"},
      {"out fourth atom negative", cardSet({card('K', "OUT", {1, 2, 3, -1})}),
       "   1.    OUT          1         2         3        -1     1.00000    1.000000\n" + atoms1.substr(0, atoms1.size() - 1) + "  4  3\n " + kStars + "\n",
       atoms1},
      {"linear bend centre", cardSet({card('K', "LIN2", {1, 2, 4, 1})}),
       "   1.    LIN2         1         2         4         1     1.00000    1.000000\n" + atoms1.substr(0, atoms1.size() - 1) + "  7  3\n " + kStars + "\n",
       atoms1},
  };
  for (const StopCase& c : cases) expectStop(kWater, c);
}

TEST(BMatrixStops, LinearBendReferenceOutsideAtomsAndFixedPoints) {
  // With three atoms the valid references are 1 to 3 and -1 to -3; these values are the gap
  // between the two ranges and the first number beyond each.
  for (double ref : {0.0, 4.0, -4.0}) {
    const std::string n = std::to_string(int(ref));
    // Right-aligned in ten places like the other atom fields: "-4" gets eight blanks, "0" gets
    // nine.
    const std::string field = std::string(10 - n.size(), ' ') + n;
    const std::string msg =
        "\n REFERENCE OF LINEAR BEND ERRONOUSLY DEFINED,COORDINATE NO.    1\n " + kStars + "\n";
    expectStop(kWater, {"reference", cardSet({card('K', "LIN1", {2, 3, 1, ref})}),
                        "   1.    LIN1         2         3         1" + field +
                            "     1.00000    1.000000\n" + msg,
                        msg});
  }
}

TEST(BMatrixStops, ContinuationBeforeTheFirstKCard) {
  const std::string msg = "\n CONTINUATION CARD BEFORE THE FIRST K CARD\n " + kStars + "\n";
  // The stop comes before a listing line is written, and the valid K card that follows doesn't
  // rescue the set.
  expectStop(kWater, {"continuation", cardSet({card(' ', "STRE", {1, 2, 0, 0}),
                                                card('K', "STRE", {1, 3, 0, 0})}),
                      msg, msg});
}

// B has a row for every K card of the set: a natural set of a large molecule
// needs far more than 300 coordinates.
TEST(BMatrix, RowsFollowTheCardSet) {
  // Two stretches repeated 200 times each: the rows are dependent, which building B doesn't mind.
  InternalCoordinateSet set;
  set.cards.resize(401);
  for (int i = 0; i < 400; ++i)
    set.cards[static_cast<std::size_t>(i)] = card('K', "STRE", {1, i % 2 == 0 ? 2.0 : 3.0, 0, 0});
  // The end card is included in count but takes no row, so 401 cards need a capacity of 400.
  set.cards[400].mark = '*';
  set.count = 401;
  EXPECT_EQ(vibmol::wilson::coordinateCapacity(set), 400);
  const Built r = build(kWater, set);
  EXPECT_EQ(r.count, 400);
  EXPECT_EQ(r.console, "");
  expectColumn(r, 1, stretchRow(kWater, 1, 2), 1e-15, "coordinate 1");
  // Coordinate k comes from i = k - 1, so odd k is stretch 1-2 and even k is stretch 1-3. Rows 301
  // and 400 show that the later ones are filled with their own values.
  expectColumn(r, 301, stretchRow(kWater, 1, 2), 1e-15, "coordinate 301");
  expectColumn(r, 400, stretchRow(kWater, 1, 3), 1e-15, "coordinate 400");

  // Storage smaller than the set is a programming error, not a wrong table.
  std::vector<double> b(static_cast<std::size_t>(300) * 9);
  std::ostringstream report, console;
  // The storage agrees with its ld of 300, 300 * 9 values for three atoms, but the set needs 400
  // rows. The call must refuse with std::invalid_argument, not with the RunError used for faulty
  // cards.
  EXPECT_THROW(buildBMatrix(9, b, 300, kWater.x, kWater.y, kWater.z, set, report, console, 0),
               std::invalid_argument);
}

}  // namespace
