// Gauss-Jordan inversion and the mass-weighted generalized inverse of B.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "input/elements.hpp"
#include "wilson/wilson.hpp"
#include "wilson_support.hpp"

namespace {

using namespace wtest;
// Leading dimension of B and A, far beyond the largest problem here (12 Cartesians by 6
// coordinates). An index that used the order in place of the leading dimension would therefore
// read the wrong elements. The int goes into the calls, and kLd is the same number for vector
// indices.
constexpr int kMatrixLd = 300;
using vibmol::wilson::InverseWork;

// InverseWork::size takes the number of Cartesians, while generalizedInverse takes the number of
// atoms, so the factor 3 is applied here.
InverseWork work(int atoms, int nq) {
  InverseWork w;
  w.size(3 * atoms, nq);
  return w;
}
using vibmol::wilson::generalizedInverse;
using vibmol::wilson::invertMatrix;

constexpr std::size_t kLd = static_cast<std::size_t>(kMatrixLd);

TEST(InvertMatrix, TwoByTwoPivotsResultAndDeterminant) {
  // Rows (0, 2) and (1, 0), column-major.
  std::vector<double> a{0, 1, 2, 0};
  // Filled with -1, which is no valid index, so that a step that records no pivot shows up.
  std::vector<int> rp(2, -1), cp(2, -1);
  double det = 0;
  EXPECT_TRUE(invertMatrix(a, 2, det, 1e-8, rp, cp));
  // Exchanging the two columns also flips the sign of one of them, which turns the remaining 1
  // into -1. The product of the pivots is then the determinant, 0*0 - 2*1 = -2, with no count of
  // exchanges.
  EXPECT_EQ(det, -2.0);  // pivots 2, then -1
  // The stored indices count from 0, so row 1, column 2 is recorded as (0, 1).
  EXPECT_EQ(rp[0], 0);   // first pivot: row 1, column 2
  EXPECT_EQ(cp[0], 1);
  EXPECT_EQ(rp[1], 1);
  EXPECT_EQ(cp[1], 1);
  // Result rows (0, 1) and (0.5, 0).
  EXPECT_EQ(a[0], 0.0);
  // Element 1 is row 2, column 1 in column-major order. A transposed result would have 1 here and
  // 0.5 in the next element.
  EXPECT_EQ(a[1], 0.5);
  EXPECT_EQ(a[2], 1.0);
  EXPECT_EQ(a[3], 0.0);
}

TEST(InvertMatrix, TiesKeepTheFirstElementMet) {
  // All magnitudes equal: the diagonal element stays the pivot.
  std::vector<double> a{1, 1, 1, -1};
  std::vector<int> rp(2, -1), cp(2, -1);
  double det = 0;
  EXPECT_TRUE(invertMatrix(a, 2, det, 1e-8, rp, cp));
  EXPECT_EQ(rp[0], 0);
  EXPECT_EQ(cp[0], 0);
  // The first pivot is 1 and leaves -1 - 1*1 = -2 as the second, so the product is -2.
  EXPECT_EQ(det, -2.0);
  const std::vector<double> inverse{0.5, 0.5, 0.5, -0.5};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[static_cast<std::size_t>(i)], inverse[static_cast<std::size_t>(i)], 1e-15);
}

TEST(InvertMatrix, RandomWellConditionedMatricesAndTheirDeterminants) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {1, 3, 5, 8, 17}) {
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> m(un * un);
    for (double& v : m) v = u(gen);
    // Adding n or -n leaves each diagonal element at least n - 1 in magnitude, as much as the
    // other n - 1 elements of its column can reach together. The alternating sign makes the
    // determinant negative for n = 3, so a lost sign would be noticed.
    for (std::size_t i = 0; i < un; ++i) m[i * un + i] += (i % 2 ? -1.0 : 1.0) * n;
    std::vector<double> inv = m;
    std::vector<int> rp(un), cp(un);
    double det = 0;
    ASSERT_TRUE(invertMatrix(inv, n, det, 1e-8, rp, cp)) << n;
    for (std::size_t i = 0; i < un; ++i)
      for (std::size_t j = 0; j < un; ++j) {
        double s = 0;
        // Row i of m times column j of the inverse, both column-major.
        for (std::size_t l = 0; l < un; ++l) s += m[l * un + i] * inv[j * un + l];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << "n " << n << " (" << i << "," << j << ")";
      }
    // The determinant is compared only for orders 3 and 1, where it can be written out directly;
    // the other orders check the inverse alone.
    if (n == 3) {  // cofactor expansion
      auto e = [&](std::size_t i, std::size_t j) { return m[j * 3 + i]; };
      const double d = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
                       e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                       e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
      EXPECT_NEAR(det, d, 1e-12 * std::fabs(d));
    }
    if (n == 1) {
      EXPECT_DOUBLE_EQ(det, m[0]);
    }
  }
}

TEST(InvertMatrix, SingularMatrixStopsWithZeroDeterminant) {
  // The largest element, 4, is the first pivot and leaves 1 - 2*2/4 = 0, which is below the
  // tolerance, so the inversion stops at the second step.
  std::vector<double> a{1, 2, 2, 4};  // rows (1, 2), (2, 4)
  std::vector<int> rp(2), cp(2);
  // Starts away from zero so that the 0 expected below has to be written by the call.
  double det = 5;
  EXPECT_FALSE(invertMatrix(a, 2, det, 1e-8, rp, cp));
  EXPECT_EQ(det, 0.0);
  // A pivot just above the tolerance is accepted.
  std::vector<double> small{2e-8, 0, 0, 1};
  // The 1 is taken first, and 2e-8 is then compared with the tolerance 1e-8. Its reciprocal is
  // 5e7.
  EXPECT_TRUE(invertMatrix(small, 2, det, 1e-8, rp, cp));
  EXPECT_NEAR(small[0], 5e7, 1e-6);
}

// ---- generalized inverse ----

struct Problem {
  Geometry g;
  std::vector<double> masses;  // per Cartesian coordinate
  // Cartesian x of coordinate i is at b[x * kLd + i]. A is stored the other way round, with
  // coordinate k as a column: a[k * kLd + x].
  std::vector<double> b = std::vector<double>(kLd * kLd, 0.0);  // row i = coordinate i
  int nq = 0;
};

// B from the cards (row i = coordinate i, ld 300).
Problem makeProblem(const Geometry& g, std::initializer_list<double> atomMasses,
                    const vibmol::coords::InternalCoordinateSet& set) {
  Problem p;
  p.g = g;
  // Each atomic mass is repeated for x, y and z, so the list needs one mass per atom, in atom
  // order.
  for (double m : atomMasses) p.masses.insert(p.masses.end(), 3, m);
  std::ostringstream report, console;
  // The number of coordinates comes from the builder, not from the number of cards, because one
  // coordinate may take several cards. The report and console text is dropped.
  p.nq = vibmol::wilson::buildBMatrix(3 * g.atoms(), p.b, kMatrixLd, g.x, g.y, g.z, set, report,
                                      console, 0);
  return p;
}

// With A = M^-1 B^T G^-1 and G = B M^-1 B^T, the product B A is G G^-1. It is the unit matrix only
// if G could be inverted, so this check does not suit a redundant set.
void expectBAIsUnit(const Problem& p, const std::vector<double>& a, double tol) {
  const auto n = static_cast<std::size_t>(3 * p.g.atoms());
  const auto q = static_cast<std::size_t>(p.nq);
  for (std::size_t i = 0; i < q; ++i)
    for (std::size_t k = 0; k < q; ++k) {
      double s = 0;
      for (std::size_t x = 0; x < n; ++x) s += p.b[x * kLd + i] * a[k * kLd + x];
      EXPECT_NEAR(s, i == k ? 1.0 : 0.0, tol) << "(" << i << "," << k << ")";
    }
}

// A displacement along an internal coordinate moves neither the centre of
// mass nor turns the molecule (the mass weighting of A).
void expectNoTranslationOrRotation(const Problem& p, const std::vector<double>& a) {
  // Mass times A is B^T G^-1, so each column is a combination of rows of B. Stretches, bends and
  // torsions do not change when the molecule is moved or turned as a whole, hence both sums
  // vanish.
  for (std::size_t k = 0; k < static_cast<std::size_t>(p.nq); ++k) {
    P3 momentum{0, 0, 0}, angular{0, 0, 0};
    for (int at = 1; at <= p.g.atoms(); ++at) {
      // Atoms count from 1, Cartesians from 0: atom 2 starts at element 3.
      const std::size_t base = static_cast<std::size_t>(3 * (at - 1));
      const P3 d{a[k * kLd + base], a[k * kLd + base + 1], a[k * kLd + base + 2]};
      const double m = p.masses[base];
      momentum = add(momentum, mul(d, m));
      angular = add(angular, mul(cross(p.g.at(at), d), m));
    }
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(momentum[static_cast<std::size_t>(c)], 0.0, 1e-10) << "coordinate " << k;
      EXPECT_NEAR(angular[static_cast<std::size_t>(c)], 0.0, 1e-10) << "coordinate " << k;
    }
  }
}

TEST(GeneralizedInverse, OneStretchByHand) {
  const P3 e = unit(P3{1, 2, 2});  // (1, 2, 2)/3
  const Geometry g{{0, 0, 0}, mul(e, 1.1)};
  Problem p = makeProblem(g, {12.0, 15.9949}, cardSet({card('K', "STRE", {2, 1, 0, 0})}));
  ASSERT_EQ(p.nq, 1);
  const std::vector<double> saved = p.masses;
  std::vector<double> a(kLd * kLd, 0.0);
  InverseWork w = work(2, 1);
  EXPECT_TRUE(generalizedInverse(2, 1, p.b, kMatrixLd, p.masses, w, a, kMatrixLd));
  const double G = 1 / 12.0 + 1 / 15.9949;
  // After the call w.g holds the inverse of G, here 1/0.14585 = 6.856.
  EXPECT_NEAR(w.g[0], 1 / G, 1e-12);
  for (std::size_t m = 0; m < 3; ++m) {
    // The lighter atom takes the larger share of a unit stretch: (1/12)/G = 0.571 for atom 1
    // against 0.429 for atom 2, in opposite directions and adding up to 1.
    EXPECT_NEAR(a[m], -e[m] / 12.0 / G, 1e-14);
    EXPECT_NEAR(a[3 + m], e[m] / 15.9949 / G, 1e-14);
  }
  EXPECT_EQ(a[6], 0.0);  // rows beyond 3N untouched
  EXPECT_EQ(p.masses, saved);  // read only: not 1/(1/m)
  expectBAIsUnit(p, a, 1e-12);
}

TEST(GeneralizedInverse, CompleteIndependentSetsGiveUnitBA) {
  struct Case {
    const char* what;
    Problem p;
  };
  const Geometry water{{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}};
  // Hydrogen peroxide, skew: three stretches, two bends and the torsion.
  const Geometry peroxide{{0, 0.72, -0.05}, {0, -0.72, -0.05}, {0.92, 0.88, 0.2}, {-0.6, -0.9, 0.85}};
  // Ammonia, pyramidal: three stretches and three bends.
  const Geometry ammonia{{0, 0, 0.12}, {0.94, 0, -0.25}, {-0.47, 0.81, -0.25}, {-0.47, -0.81, -0.27}};
  std::vector<Case> cases;
  cases.push_back({"water", makeProblem(water, {15.9949, 1.00783, 2.0141},
                                        cardSet({card('K', "STRE", {1, 2, 0, 0}),
                                                 card('K', "STRE", {1, 3, 0, 0}),
                                                 card('K', "BEND", {2, 3, 1, 0})}))});
  // A blank first field continues the coordinate begun by the K card before it, so these eight
  // cards give six coordinates. The two O-H stretches enter as a sum and a difference; with equal
  // signs the two rows would coincide and G would be singular.
  cases.push_back({"peroxide", makeProblem(peroxide, {15.9949, 15.9949, 1.00783, 1.00783},
                                           cardSet({card('K', "STRE", {1, 2, 0, 0}),
                                                    card('K', "STRE", {1, 3, 0, 0}, 1),
                                                    card(' ', "STRE", {2, 4, 0, 0}, 1),
                                                    card('K', "STRE", {1, 3, 0, 0}, 1),
                                                    card(' ', "STRE", {2, 4, 0, 0}, -1),
                                                    card('K', "BEND", {2, 3, 1, 0}),
                                                    card('K', "BEND", {1, 4, 2, 0}),
                                                    card('K', "TORS", {3, 1, 2, 4})}))});
  // The pyramid matters: in a planar molecule the three bends around the centre always add up to
  // 360 degrees and would not be independent.
  cases.push_back({"ammonia", makeProblem(ammonia, {14.0031, 1.00783, 1.00783, 1.00783},
                                          cardSet({card('K', "STRE", {1, 2, 0, 0}),
                                                   card('K', "STRE", {1, 3, 0, 0}),
                                                   card('K', "STRE", {1, 4, 0, 0}),
                                                   card('K', "BEND", {2, 3, 1, 0}),
                                                   card('K', "BEND", {3, 4, 1, 0}),
                                                   card('K', "BEND", {2, 4, 1, 0})}))});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A complete set for a nonlinear molecule has 3N - 6 coordinates: 3 for three atoms, 6 for
    // four.
    ASSERT_EQ(c.p.nq, c.p.g.atoms() == 3 ? 3 : 6);
    const std::vector<double> saved = c.p.masses;
    std::vector<double> a(kLd * kLd, 0.0);
    InverseWork w = work(c.p.g.atoms(), c.p.nq);
    EXPECT_TRUE(
        generalizedInverse(c.p.g.atoms(), c.p.nq, c.p.b, kMatrixLd, c.p.masses, w, a, kMatrixLd));
    expectBAIsUnit(c.p, a, 1e-10);
    expectNoTranslationOrRotation(c.p, a);
    EXPECT_EQ(c.p.masses, saved);
  }
}

TEST(GeneralizedInverse, NoCoordinatesWritesNothing) {
  const Geometry water{{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}};
  Problem p = makeProblem(water, {15.9949, 1.00783, 1.00783}, cardSet({}));
  ASSERT_EQ(p.nq, 0);
  const std::vector<double> saved = p.masses;
  std::vector<double> a(kLd * kLd, 42.0);
  InverseWork w = work(3, 0);
  // Gives g one marked element, so that w.g[0] can be read back whatever size() left for zero
  // coordinates.
  w.g.assign(1, 42.0);
  EXPECT_TRUE(generalizedInverse(3, 0, p.b, kMatrixLd, p.masses, w, a, kMatrixLd));
  EXPECT_EQ(w.g[0], 42.0);
  for (double v : a) ASSERT_EQ(v, 42.0);
  EXPECT_EQ(p.masses, saved);  // read only: not 1/(1/m)
}

TEST(GeneralizedInverse, RedundantSetIsReportedAndAStillFormed) {
  const Geometry water{{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}};
  // Both cards describe the same bond, the second with the opposite sign, so the two rows of B are
  // proportional and G has no inverse.
  Problem p = makeProblem(water, {15.9949, 1.00783, 1.00783},
                          cardSet({card('K', "STRE", {1, 2, 0, 0}), card('K', "STRE", {2, 1, 0, 0}, -1)}));
  ASSERT_EQ(p.nq, 2);
  const std::vector<double> saved = p.masses;
  std::vector<double> a(kLd * kLd, 42.0);
  InverseWork w = work(3, 2);
  // False is the only sign of the redundancy. A is filled from the unfinished inversion, so a
  // caller has to look at the result before using it.
  EXPECT_FALSE(generalizedInverse(3, 2, p.b, kMatrixLd, p.masses, w, a, kMatrixLd));
  EXPECT_NE(a[0], 42.0);  // the columns were written all the same
  EXPECT_EQ(p.masses, saved);  // read only: not 1/(1/m)
}

// The masses are an input: the run's masses must come out bit for bit as
// they went in (1/(1/m) differs from m for several table masses).
TEST(GeneralizedInverse, MassesOfTheTableComeBackExactly) {
  const Geometry diatomic{{0, 0, 0}, {1.1, 0, 0}};
  int drifting = 0;
  for (int z = 1; z <= vibmol::input::kElementCount; ++z) {
    const double m = vibmol::input::isotopeMass(z, 0);
    // The volatile makes the reciprocal a stored double, so the round trip is really rounded twice
    // and cannot be simplified away.
    volatile double reciprocal = 1.0 / m;
    if (1.0 / reciprocal != m) ++drifting;
    Problem p = makeProblem(diatomic, {m, 1.00783}, cardSet({card('K', "STRE", {1, 2, 0, 0})}));
    const std::vector<double> saved = p.masses;
    std::vector<double> a(kLd * kLd, 0.0);
    InverseWork w = work(2, 1);
    EXPECT_TRUE(generalizedInverse(2, 1, p.b, kMatrixLd, p.masses, w, a, kMatrixLd));
    EXPECT_EQ(p.masses, saved) << "Z = " << z;
  }
  // Without at least one such mass, the comparisons above would pass even if the masses were
  // inverted in place and back.
  EXPECT_GT(drifting, 0);  // the table holds masses that a round trip would change
}

}  // namespace
