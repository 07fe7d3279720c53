// The checks of a coordinate set: bonding pattern and undefined primitives
// from the cards and the geometry; dependence, condition and coverage from B.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "coords/autoset.hpp"
#include "eigen/eigen.hpp"
#include "wilson/diagnosis.hpp"
#include "wilson/spaces.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::wilson {
namespace {

// The 64-byte buffer bounds the result: snprintf cuts a longer number at 63 characters and still
// ends the string.
std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Joins as in a sentence: {3} gives "3", {3, 5} gives "3 and 5", {3, 5, 8} gives "3, 5 and 8"; an
// empty list gives an empty string.
std::string numberList(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (k > 0) text += k + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[k]);
  }
  return text;
}

double distanceOf(const Molecule& m, int a, int b) {
  const double dx = m.x[a] - m.x[b], dy = m.y[a] - m.y[b], dz = m.z[a] - m.z[b];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Below this an angle counts as 0 or 180 degrees, a distance as none: B
// would be infinite or undefined there.
constexpr double kDegenerateDegrees = 0.01;
constexpr double kDegenerateDistance = 1.0e-4;  // Angstrom

// Tests one primitive at a time and appends what it finds to the diagnosis. It holds references to
// the molecule and the diagnosis, so both must outlive it.
struct Checker {
  const Molecule& m;
  std::set<std::pair<int, int>> bonded;  // 0-based, i < j
  SetDiagnosis& d;

  // The pair is put in ascending order first, so the arguments may come in either order; this
  // works as long as the table itself holds pairs with i < j.
  bool bond(int a, int b) const { return bonded.count({std::min(a, b), std::max(a, b)}) > 0; }
  // The middle argument is the apex of the angle. Both ends of the range count, so an atom folded
  // back onto the other arm is caught as well as a straight chain.
  bool straight(int a, int c, int b) const {
    const double angle = coords::angleDegrees(m, a, c, b);
    return angle < kDegenerateDegrees || angle > 180.0 - kDegenerateDegrees;
  }
  bool coincide(int a, int b) const { return distanceOf(m, a, b) < kDegenerateDistance; }

  // a, b, c, d 0-based; 'point' the reference of a linear bend (-1..-3) or 0.
  void primitive(int k, std::string_view type, std::array<int, 4> at, int point) {
    const std::string head = " WARNING: coordinate " + std::to_string(k) + ", ";
    std::vector<std::string> unusual;
    auto notBonded = [&](int centre, int other) {
      if (!bond(centre, other))
        unusual.push_back("atom " + std::to_string(centre + 1) + " is not bonded to atom " +
                          std::to_string(other + 1));
    };
    auto chain = [](std::initializer_list<int> atoms) {
      std::string text;
      for (int a : atoms) text += (text.empty() ? "" : "-") + std::to_string(a + 1);
      return text;
    };
    auto undefined = [&](const std::string& name, const std::string& why) {
      d.undefinedLines.push_back(" coordinate " + std::to_string(k) + ", " + name +
                                 ": undefined, " + why);
    };
    std::string name;
    // The meaning of the four slots depends on the type. In a bend or linear bend c is the centre
    // between a and b, and e is the reference atom of a linear bend; in an out-of-plane e is the
    // centre, a the atom leaving the plane of b, e and c; a torsion runs a, b, c, e.
    const auto [a, b, c, e] = at;
    if (type == "STRE" || type == "INVR") {
      name = (type == "STRE" ? "stretch " : "inverse distance ") + chain({a, b});
      if (coincide(a, b)) undefined(name, "the two atoms are at the same point");
      notBonded(a, b);
    } else if (type == "BEND") {
      name = "bend " + chain({a, c, b});
      // Coincidence is tested before the angle, because an angle has no meaning when one of its
      // arms has no length. The other types keep the same order.
      if (coincide(a, c) || coincide(b, c))
        undefined(name, "two of its atoms are at the same point");
      else if (straight(a, c, b))
        undefined(name, "its atoms are on a line (" + fixed(coords::angleDegrees(m, a, c, b), 1) +
                            " degrees)");
      notBonded(c, a);
      notBonded(c, b);
    } else if (type == "OUT ") {
      name = "out-of-plane " + chain({a, b, c, e});
      // Three cases, first match reported: a missing arm, a plane that b, e and c cannot define,
      // and a standing upright on that plane. For the last, both a-e-b and a-e-c must lie within
      // 0.01 degrees of 90; one right angle alone is an ordinary geometry.
      if (coincide(a, e) || coincide(b, e) || coincide(c, e))
        undefined(name, "two of its atoms are at the same point");
      else if (straight(b, e, c))
        undefined(name, "the plane of atoms " + chain({b, e, c}) + " is undefined (on a line)");
      else if (std::fabs(coords::angleDegrees(m, a, e, b) - 90.0) < kDegenerateDegrees &&
               std::fabs(coords::angleDegrees(m, a, e, c) - 90.0) < kDegenerateDegrees)
        undefined(name, "atom " + std::to_string(a + 1) + " is perpendicular to the plane");
      notBonded(e, a);
      notBonded(e, b);
      notBonded(e, c);
    } else if (type == "TORS") {
      name = "torsion " + chain({a, b, c, e});
      // A torsion needs both of its planes, a-b-c and b-c-e, so either triple on a line leaves it
      // undefined.
      if (coincide(a, b) || coincide(b, c) || coincide(c, e))
        undefined(name, "two of its atoms are at the same point");
      else if (straight(a, b, c) || straight(b, c, e))
        undefined(name, "three of its atoms are on a line");
      notBonded(b, a);
      notBonded(b, c);
      notBonded(c, e);
    } else if (type == "LIN1" || type == "LIN2") {
      name = "linear bend " + chain({a, c, b});
      // The reference atom is tested only when point is 0. With a reference of -1 to -3 the caller
      // leaves e at 0, which would otherwise be read as atom 1.
      if (coincide(a, c) || coincide(b, c)) {
        undefined(name, "two of its atoms are at the same point");
      } else if (point == 0 && (coincide(e, c) || straight(a, c, e))) {
        undefined(name, "its reference atom " + std::to_string(e + 1) + " is on the line");
      }
      notBonded(c, a);
      notBonded(c, b);
      // Too large a deviation from 180 degrees is only a warning: the linear bend still has a
      // value, so it goes with the unusual bonding and not with the undefined lines.
      const double angle = coords::angleDegrees(m, a, c, b);
      if (angle < 180.0 - coords::kLinearToleranceDegrees)
        unusual.push_back("the angle is " + fixed(angle, 1) + " degrees, more than " +
                          fixed(coords::kLinearToleranceDegrees, 0) + " from 180");
    }
    // Undefined lines have been stored by now, so returning here drops nothing. A coordinate made
    // of several primitives can get several warning lines, one for each unusual primitive.
    if (unusual.empty()) return;
    std::string line = head + name + ": ";
    for (std::size_t u = 0; u < unusual.size(); ++u) line += (u > 0 ? ", " : "") + unusual[u];
    d.warnings.push_back(line);
  }
};

// Walks the cards as buildBMatrix does: K opens coordinate k, a blank mark
// continues it, a blank type repeats the previous type.
void checkPrimitives(const coords::InternalCoordinateSet& set, const Molecule& molecule,
                     SetDiagnosis& d) {
  std::vector<coords::BondPair> bonds;
  coords::buildBondTable(molecule, bonds);
  Checker checker{molecule, {}, d};
  for (const coords::BondPair& p : bonds) checker.bonded.insert({p.i, p.j});
  int k = 0;
  std::array<char, 4> previous{{' ', ' ', ' ', ' '}};
  for (int c = 0; c < set.count; ++c) {
    const coords::CoordinateCard& card = set.cards[static_cast<std::size_t>(c)];
    // The first card with another mark ends the set; cards after it are not looked at.
    if (card.mark != 'K' && card.mark != ' ') break;
    if (card.mark == 'K') ++k;
    const bool blank = card.type == std::array<char, 4>{{' ', ' ', ' ', ' '}};
    const std::array<char, 4> type = blank ? previous : card.type;
    // Stored before the skip below, so that a blank type on a later card repeats the type of the
    // card just before it, even if that card was skipped.
    previous = type;
    // A continuation card ahead of the first K belongs to no coordinate.
    if (k == 0) continue;
    const std::string_view name(type.data(), 4);
    // Number of atom fields that must hold valid atoms; what stands in the later fields of a
    // stretch or bend is ignored.
    const int fields = name == "STRE" || name == "INVR" ? 2 : name == "BEND" ? 3 : 4;
    std::array<int, 4> at{};
    bool inside = true;
    int point = 0;
    for (int f = 0; f < 4; ++f) {
      // The field is a floating-point number; the conversion adds 0.1 towards larger magnitude and
      // truncates, so 2.95 becomes 3. A NaN becomes 0 and fails the range test below.
      const int number = atomNumberFromField(card.atoms[static_cast<std::size_t>(f)]);
      // For a linear bend a fourth field of -1 to -3 is not an atom. It goes to point, and at[3]
      // keeps its initial 0.
      if ((name == "LIN1" || name == "LIN2") && f == 3 && number >= -3 && number <= -1) {
        point = number;
        continue;
      }
      if (f < fields || ((name == "LIN1" || name == "LIN2") && f == 3)) {
        if (number < 1 || number > molecule.atomCount) inside = false;
        at[static_cast<std::size_t>(f)] = number - 1;
      }
    }
    // The primitive tests index the coordinate arrays without checking, so a card with an atom
    // number out of range must not reach them.
    if (inside) checker.primitive(k, name, at, point);
  }
}

// Null vectors (rows of `null`, q entries each) brought to reduced echelon
// form, pivots chosen from the last coordinate back; then unit length.
void echelon(std::vector<std::vector<double>>& null) {
  const std::size_t rows = null.size();
  if (rows == 0) return;
  const std::size_t q = null[0].size();
  std::size_t top = 0;
  // The index is unsigned, so it is tested before it is decremented; the loop also ends once each
  // row has its pivot.
  for (std::size_t col = q; col-- > 0 && top < rows;) {
    std::size_t best = top;
    for (std::size_t r = top; r < rows; ++r)
      if (std::fabs(null[r][col]) > std::fabs(null[best][col])) best = r;
    // The rows come in as unit vectors, so an absolute limit is enough. A column with nothing
    // larger left gets no pivot, since dividing by rounding noise would swamp the row.
    if (std::fabs(null[best][col]) < 1.0e-6) continue;
    std::swap(null[top], null[best]);
    const double p = null[top][col];
    for (double& v : null[top]) v /= p;
    // Rows above the pivot are cleared too, which makes the form reduced. For example (1, 1, 0)
    // and (0, 1, 1) become (-1, 0, 1) and (1, 1, 0), in which no pivot column appears in the other
    // row.
    for (std::size_t r = 0; r < rows; ++r) {
      if (r == top) continue;
      const double f = null[r][col];
      if (f == 0.0) continue;
      for (std::size_t j = 0; j < q; ++j) null[r][j] -= f * null[top][j];
    }
    ++top;
  }
  // Elimination changes the lengths. Unit length is restored so that kShownWeight means the same
  // for each row.
  for (auto& row : null) {
    double s = 0.0;
    for (double v : row) s += v * v;
    s = std::sqrt(s);
    if (s > 0.0)
      for (double& v : row) v /= s;
  }
  // Lowest coordinate first, as they are read.
  std::sort(null.begin(), null.end(), [](const auto& p, const auto& r) {
    // Index of the first weight that will be printed; a row with none returns its size and sorts
    // last.
    auto first = [](const auto& v) {
      for (std::size_t j = 0; j < v.size(); ++j)
        if (std::fabs(v[j]) >= kShownWeight) return j;
      return v.size();
    };
    return first(p) < first(r);
  });
}

std::string combinationLine(const std::vector<double>& weights) {
  std::vector<int> named;
  double sign = 0.0;
  for (std::size_t j = 0; j < weights.size(); ++j)
    if (std::fabs(weights[j]) >= kShownWeight) {
      named.push_back(static_cast<int>(j) + 1);
      // The first printed weight fixes the sign of the whole line: (-0.71, 0, 0.71) is written as
      // "0.71 S1 - 0.71 S3 = 0".
      if (sign == 0.0) sign = weights[j] < 0.0 ? -1.0 : 1.0;
    }
  std::string line = named.size() == 1 ? " coordinate " : " coordinates ";
  line += numberList(named) + (named.size() == 1 ? " is dependent: " : " are dependent: ");
  bool first = true;
  for (int j : named) {
    const double w = sign * weights[static_cast<std::size_t>(j - 1)];
    if (first)
      line += (w < 0.0 ? "-" : "") + fixed(std::fabs(w), 2);
    else
      line += (w < 0.0 ? " - " : " + ") + fixed(std::fabs(w), 2);
    line += " S" + std::to_string(j);
    first = false;
  }
  return line + " = 0";
}

// The dependence test, the rank, the combinations and the condition number
// from G in full: G inverted as generalizedInverse inverts it (unless it is
// known to be regular), and all its eigenvalues. Returns the rank.
int denseRankAndCondition(int nq, int n3, std::span<const double> b, int ld,
                          std::span<const double> reciprocal, bool regular, SetDiagnosis& d) {
  const auto q = static_cast<std::size_t>(nq);
  // G row after row, summed as generalizedInverse sums it, so that the pivot
  // test below decides exactly as the inverse will.
  std::vector<double> g(q * q, 0.0);
  formG(nq, n3, b, ld, reciprocal, g);
  // A G already proven regular skips the inversion, and dependent keeps its default of false.
  if (q > 0 && !regular) {
    // The inversion works on a copy, because the rank and the eigenvalues below still need G
    // itself.
    std::vector<double> work = g;
    std::vector<int> rowPivots(q), colPivots(q);
    double det = 0.0;
    d.dependent = !invertMatrix(work, nq, det, kPivotTolerance, rowPivots, colPivots);
  }

  // Rank: complete pivoting on the positive semi-definite G picks diagonal
  // pivots, so the step at which the inversion stops is that of a pivoted
  // Cholesky factorisation with the same tolerance.
  int rank = nq;
  if (d.dependent) {
    std::vector<double> s = g;
    // Pivoting permutes this index list instead of moving rows and columns of s.
    std::vector<std::size_t> order(q);
    for (std::size_t i = 0; i < q; ++i) order[i] = i;
    rank = 0;
    for (std::size_t k = 0; k < q; ++k) {
      std::size_t p = k;
      for (std::size_t i = k; i < q; ++i)
        if (s[order[i] * q + order[i]] > s[order[p] * q + order[p]]) p = i;
      std::swap(order[k], order[p]);
      const std::size_t pk = order[k];
      const double pivot = s[pk * q + pk];
      // Written as a negated comparison so that a NaN pivot also stops the count.
      if (!(pivot >= kPivotTolerance)) break;
      ++rank;
      for (std::size_t i = k + 1; i < q; ++i)
        for (std::size_t j = k + 1; j < q; ++j) {
          const std::size_t oi = order[i], oj = order[j];
          // Removes from the remaining block what the pivot coordinate accounts for. With G = (2
          // 2; 2 2) the first pivot is 2, the remaining diagonal becomes 2 - 2*2/2 = 0, and the
          // rank is 1.
          s[oi * q + oj] -= s[oi * q + pk] * s[pk * q + oj] / pivot;
        }
    }
    // The inversion has already found G singular, so at least one combination must vanish, even if
    // rounding lets this loop accept all the pivots.
    rank = std::min(rank, nq - 1);
  }

  if (q > 0) {
    std::vector<double> packed(q * (q + 1) / 2), w(q), z(d.dependent ? q * q : 0), work1(q), work2(q);
    // The lower triangle is packed row by row, element (i, k) at i(i+1)/2 + k, so (2, 1) is at 4.
    // The two halves of G are averaged because they may differ in their last bits.
    for (std::size_t i = 0; i < q; ++i)
      for (std::size_t k = 0; k <= i; ++k) packed[i * (i + 1) / 2 + k] = 0.5 * (g[i * q + k] + g[k * q + i]);
    // The solver's stages, with vectors only for the null space of a
    // dependent set: the condition number needs the eigenvalues alone.
    eigen::reduceToTridiagonal(nq, packed, w, work1, work2);
    // z has no storage for an independent set, so the identity may be written only when the
    // vectors are wanted.
    if (d.dependent)
      for (std::size_t i = 0; i < q; ++i) z[i * q + i] = 1.0;
    const int code = eigen::diagonalizeTridiagonal(nq, nq, w, work1, z);
    if (code == 0 && d.dependent) eigen::backTransformVectors(nq, nq, packed, nq - rank, z);
    // If the eigenvalue solver fails, the condition number stays infinite and no combinations are
    // listed; the rank and the dependent flag do not rely on it.
    if (code == 0) {
      // The eigenvalues are taken in ascending order: 0.5 to 100 gives 200. A smallest value of
      // zero or below leaves the infinity set by the caller.
      if (!d.dependent && w[0] > 0.0) d.conditionNumber = std::fabs(w[q - 1]) / w[0];
      if (d.dependent) {
        std::vector<std::vector<double>> null;
        // The vectors lie in z one after another, q entries each, smallest eigenvalue first, so
        // the first nq - rank of them span the null space.
        for (std::size_t k = 0; k < static_cast<std::size_t>(nq - rank); ++k)
          null.emplace_back(z.begin() + static_cast<std::ptrdiff_t>(k * q),
                            z.begin() + static_cast<std::ptrdiff_t>((k + 1) * q));
        echelon(null);
        for (const auto& v : null) d.dependentLines.push_back(combinationLine(v));
      }
    }
  }

  return rank;
}

}  // namespace

std::vector<std::string> SetDiagnosis::lines() const {
  std::vector<std::string> all = warnings;
  all.insert(all.end(), undefinedLines.begin(), undefinedLines.end());
  all.insert(all.end(), dependentLines.begin(), dependentLines.end());
  if (!incompleteLine.empty()) all.push_back(incompleteLine);
  return all;
}

// Checks the sizes, then the primitives, then the rows of B for infinities and NaN. Only if all
// are defined does it find the rank and condition number and, when motions are missing, the atoms
// that carry them.
SetDiagnosis diagnoseCoordinateSet(int nq, std::span<const double> b, int ld,
                                   std::span<const double> masses,
                                   const coords::InternalCoordinateSet& set,
                                   const Molecule& molecule, int externalModeCount) {
  SetDiagnosis d;
  const int n3 = 3 * molecule.atomCount;
  const auto q = static_cast<std::size_t>(nq < 0 ? 0 : nq);
  const auto un = static_cast<std::size_t>(n3);
  const auto uld = static_cast<std::size_t>(ld);
  // The last element read is at (n3 - 1)*ld + nq - 1, so b need not fill its final stride: 9
  // Cartesians, ld 5 and 3 coordinates need 8*5 + 3 = 43 entries.
  if (nq < 0 || ld < nq || masses.size() < un || (q > 0 && b.size() < (un - 1) * uld + q))
    throw std::invalid_argument("diagnoseCoordinateSet: storage smaller than the problem");
  d.coordinateCount = nq;
  d.modeCount = detail::vibrationalMotionCount(molecule, masses, externalModeCount);
  // Set before any return, so an undefined or singular set reports infinity and not the default 0.
  d.conditionNumber = std::numeric_limits<double>::infinity();
  checkPrimitives(set, molecule, d);
  auto bAt = [&](std::size_t i, std::size_t x) { return b[x * uld + i]; };
  for (std::size_t i = 0; i < q; ++i) {
    bool finite = true;
    for (std::size_t x = 0; x < un; ++x) finite = finite && std::isfinite(bAt(i, x));
    // Adds a line only when the geometry checks gave none for this coordinate. The comma is part
    // of the prefix so that coordinate 1 does not match a line for coordinate 12.
    if (!finite && std::none_of(d.undefinedLines.begin(), d.undefinedLines.end(),
                                [&](const std::string& s) {
                                  return s.rfind(" coordinate " + std::to_string(i + 1) + ",", 0) == 0;
                                }))
      d.undefinedLines.push_back(" coordinate " + std::to_string(i + 1) +
                                 ": undefined, its B-matrix row is not finite");
  }
  // Rank and uncoveredCount are still 0 here and say nothing about the set; usable() is false
  // because of the undefined lines.
  if (d.undefined()) return d;

  std::vector<double> reciprocal(un);
  for (std::size_t x = 0; x < un; ++x) reciprocal[x] = 1.0 / masses[x];
  // A regular G, as most sets have, is proven so from its sparse elements,
  // and its condition number bounded; the dense route decides the rest.
  const detail::RegularBounds bounds = detail::boundRegularG(nq, n3, b, ld, reciprocal);
  // Holds when the bounds settle the condition number, since G is then proven regular; otherwise
  // the dense route replaces it.
  int rank = nq;
  if (bounds.conditionKnown)
    d.conditionNumber = bounds.condition;
  else
    rank = denseRankAndCondition(nq, n3, b, ld, reciprocal, bounds.regular, d);
  d.rank = rank;

  if (rank < d.modeCount) {
    d.uncoveredCount = d.modeCount - rank;
    detail::OrthoBasis basis(n3);
    // The external motions go in before the coordinates, so that they are not counted among the
    // motions the set fails to cover.
    detail::addExternalMotions(basis, molecule, masses);
    std::vector<double> row(un), column(un);
    for (std::size_t i = 0; i < q; ++i) {
      for (std::size_t x = 0; x < un; ++x) column[x] = bAt(i, x);
      detail::massWeighted(column, masses, row);
      basis.add(row, 1.0e-6);
    }
    // Taken after the rows of B and before the completion: the vectors from this index on are
    // those that neither the external motions nor the coordinates reach.
    const int first = basis.size();
    basis.complete();
    std::vector<double> share(static_cast<std::size_t>(molecule.atomCount), 0.0);
    // Sums the squared components of the uncovered vectors over the three Cartesians of each atom,
    // 3a to 3a + 2. For an orthonormal basis this sum does not depend on which vectors were chosen
    // to span the uncovered space.
    for (int k = first; k < basis.size(); ++k) {
      const auto v = basis.vector(k);
      for (std::size_t x = 0; x < un; ++x) share[x / 3] += v[x] * v[x];
    }
    std::vector<int> atoms(static_cast<std::size_t>(molecule.atomCount));
    for (std::size_t a = 0; a < atoms.size(); ++a) atoms[a] = static_cast<int>(a);
    // The sort is stable, so atoms with equal shares stay in order of their numbers.
    std::stable_sort(atoms.begin(), atoms.end(), [&](int p, int r) {
      return share[static_cast<std::size_t>(p)] > share[static_cast<std::size_t>(r)];
    });
    // The atoms that carry a tenth of the largest share or more, at most five.
    std::string list;
    const double largest = atoms.empty() ? 0.0 : share[static_cast<std::size_t>(atoms[0])];
    for (std::size_t k = 0; k < atoms.size() && k < 5; ++k) {
      // With shares 0.50, 0.30 and 0.04 the limit is 0.05 and two atoms are named. The test for
      // zero is needed because 0 < 0.1 * 0 is false and would let motionless atoms into the list.
      if (largest <= 0.0 || share[static_cast<std::size_t>(atoms[k])] < 0.1 * largest) break;
      list += (k > 0 ? ", " : "") + std::to_string(atoms[k] + 1);
    }
    d.incompleteLine = " the set covers " + std::to_string(rank) + " of " +
                       std::to_string(d.modeCount) + " vibrational motions: " +
                       std::to_string(d.uncoveredCount) + " not covered; atoms moving most: " +
                       list;
  }
  return d;
}

}  // namespace vibmol::wilson
