// The Wilson B matrix from the coordinate cards: one column per natural
// internal coordinate (the driver transposes the storage afterwards).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "textio/textio.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::wilson {
namespace {

// Numbering starts at 1 because typeNumber returns 0 for an unknown name. The order must match
// kTypeNames, and buildBMatrix relies on kBend and everything after it needing a third atom (t >=
// kBend).
enum Type { kStre = 1, kInvr, kBend, kOut, kTors, kLin1, kLin2 };

// Entry i names the type numbered i + 1. Names are compared over the full four characters, hence
// the trailing blank in "OUT ".
constexpr std::array<std::string_view, 7> kTypeNames = {"STRE", "INVR", "BEND", "OUT ",
                                                        "TORS", "LIN1", "LIN2"};

// 1..7, or 0 when the name is none of the seven.
int typeNumber(const std::array<char, 4>& t) {
  const std::string_view name(t.data(), t.size());
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (kTypeNames[i] == name) return static_cast<int>(i) + 1;
  return 0;
}

// A blank type field means "same type as the card before"; both card loops below test for it
// before they look up the name.
bool isBlank(const std::array<char, 4>& t) {
  return t[0] == ' ' && t[1] == ' ' && t[2] == ' ' && t[3] == ' ';
}

Vec3 scaled(const Vec3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }

// Derivative vectors of one primitive: s[i] belongs to atom index atom[i].
struct Primitive {
  std::array<int, 4> atom{};
  std::array<Vec3, 4> s{};
  // Number of filled slots in atom and s; the slots behind it hold no derivative and must not be
  // read.
  int used = 0;
  // Appends without a bounds check: there are four slots, and no case of derivatives adds more
  // than four.
  void add(int a, const Vec3& v) {
    atom[static_cast<std::size_t>(used)] = a;
    s[static_cast<std::size_t>(used)] = v;
    ++used;
  }
};

// Views of the caller's coordinate arrays, which must outlive this object.
struct Geometry {
  std::span<const double> x, y, z;
  // The formulas below take e as the unit vector pointing from atom b towards atom a, and r as
  // their distance.
  void u(Vec3& e, double& r, int a, int b) const { unitVectorBetweenAtoms(e, r, a, b, x, y, z); }
};

// Atom indices below are 0-based (a1 of the formulas is i1 = a1 - 1).
void derivatives(int type, int i1, int i2, int i3, int i4, int ref, const Geometry& g,
                 Primitive& p) {
  Vec3 e1, e2, e3;
  double r1 = 0, r2 = 0, r3 = 0;
  switch (type) {
    // Moving either atom outward along the bond lengthens it one for one, so the two vectors are
    // opposite unit vectors and cancel under a translation.
    case kStre: {
      g.u(e1, r1, i1, i2);
      p.add(i1, e1);
      p.add(i2, scaled(e1, -1.0));
      break;
    }
    // The coordinate is 1/r, whose derivative is -1/r^2 times that of the stretch. With r = 2, f
    // is 0.25 and atom i1 gets -0.25 e1.
    case kInvr: {
      g.u(e1, r1, i1, i2);
      const double f = 1.0 / (r1 * r1);
      p.add(i1, scaled(e1, -f));
      p.add(i2, scaled(e1, f));
      break;
    }
    // The apex is the third atom, not the middle one of the card. At a right angle co = 0 and si =
    // 1, so s1 = -e2/r1: moving an end atom towards the other closes the angle.
    case kBend: {
      g.u(e1, r1, i1, i3);
      g.u(e2, r2, i2, i3);
      const double co = dot3(e1, e2);
      const double si = sineFromCosine(co);
      Vec3 s1, s2, s3;
      for (int m = 0; m < 3; ++m) {
        s1[m] = (co * e1[m] - e2[m]) / (r1 * si);
        s2[m] = (co * e2[m] - e1[m]) / (r2 * si);
        // The apex takes minus the sum of the others, so that shifting the whole molecule leaves
        // the coordinate unchanged. The cases below close their last vector the same way.
        s3[m] = -s1[m] - s2[m];
      }
      p.add(i1, s1);
      p.add(i2, s2);
      p.add(i3, s3);
      break;
    }
    // Angle between the bond i4-i1 and the plane of i2, i4 and i3, with i4 as the centre. w is the
    // normal of that plane, so e1 . w is the sine of the angle, and its sign follows the order of
    // i2 and i3.
    case kOut: {
      g.u(e1, r1, i1, i4);
      g.u(e2, r2, i2, i4);
      g.u(e3, r3, i3, i4);
      Vec3 w;
      unitCross(e2, e3, w);
      const double stheta = dot3(e1, w);
      // The same helper serves in reverse here: given a sine, sqrt(1 - x^2) yields the cosine.
      const double ctheta = sineFromCosine(stheta);
      const double c1 = dot3(e2, e3);
      const double s1 = sineFromCosine(c1);
      const double c2 = dot3(e3, e1);
      const double c3 = dot3(e2, e1);
      const double d = s1 * s1 * ctheta;
      const Vec3 sa2 = scaled(w, (c1 * c2 - c3) / (r2 * d));
      const Vec3 sa3 = scaled(w, (c1 * c3 - c2) / (r3 * d));
      // h is e1 x (w x e1), the part of w perpendicular to the bond, normalised. Moving i1 along
      // it changes the angle fastest, by 1/r1 per unit length.
      Vec3 gv, h;
      unitCross(w, e1, gv);
      unitCross(e1, gv, h);
      const Vec3 sa1 = scaled(h, 1.0 / r1);
      Vec3 sa4;
      for (int m = 0; m < 3; ++m) sa4[m] = -sa1[m] - sa2[m] - sa3[m];
      p.add(i1, sa1);
      p.add(i2, sa2);
      p.add(i3, sa3);
      p.add(i4, sa4);
      break;
    }
    // Rotation about the bond i2-i3. e1 and e2 start at i2, while e3 points from i4 to i3, so c1
    // and c2 are the cosines of the bond angles at i2 and i3.
    case kTors: {
      g.u(e1, r1, i1, i2);
      g.u(e2, r2, i3, i2);
      g.u(e3, r3, i3, i4);
      Vec3 m1, m2;
      unitCross(e1, e2, m1);
      unitCross(e3, e2, m2);
      const double c1 = dot3(e1, e2);
      const double s1 = sineFromCosine(c1);
      const double c2 = dot3(e2, e3);
      const double s2 = sineFromCosine(c2);
      const Vec3 sa1 = scaled(m1, 1.0 / (r1 * s1));
      const Vec3 sa4 = scaled(m2, 1.0 / (r3 * s2));
      Vec3 sa2, sa3;
      // These factors share the end atoms' vectors out over the two central atoms. With both bond
      // angles at 90 degrees, c1 = c2 = 0, f1 = -1 and f4 = 0, so sa2 = -sa1 and sa3 = -sa4.
      const double f1 = c1 * r1 / r2 - 1.0;
      const double f4 = c2 * r3 / r2;
      for (int m = 0; m < 3; ++m) {
        sa2[m] = f1 * sa1[m] - f4 * sa4[m];
        sa3[m] = -sa1[m] - sa2[m] - sa4[m];
      }
      p.add(i1, sa1);
      p.add(i2, sa2);
      p.add(i3, sa3);
      p.add(i4, sa4);
      break;
    }
    case kLin1:
    case kLin2: {
      // The apex is i3 and the ends are i1 and i2. The reference only fixes a direction and gets
      // no derivative vector of its own; it must lie off the line of the bonds, or the cross
      // products below vanish.
      g.u(e1, r1, i1, i3);
      g.u(e3, r3, i2, i3);
      // ref keeps the card's numbering from 1, so that negative values can name the fixed points:
      // 5 is atom index 4, -2 is the point (0, 1, 0).
      if (ref >= 1) {
        g.u(e2, r2, ref - 1, i3);
      } else {
        // -1, -2, -3: the fixed points on the x, y and z axes, 1 Angstrom out.
        unitVectorToPoint(e2, r2, ref == -1 ? 1.0 : 0.0, ref == -2 ? 1.0 : 0.0,
                          ref == -3 ? 1.0 : 0.0, i3, g.x, g.y, g.z);
      }
      Vec3 sa1, sa2, sa3;
      if (type == kLin1) {
        // In-plane bend: t1 and t2 are the parts of e2 perpendicular to each bond, so both ends
        // move towards the reference.
        Vec3 w1, t1, w2, t2;
        unitCross(e2, e1, w1);
        unitCross(e1, w1, t1);
        unitCross(e3, e2, w2);
        unitCross(w2, e3, t2);
        sa1 = scaled(t1, 1.0 / r1);
        sa2 = scaled(t2, 1.0 / r3);
      } else {
        // Bend at right angles to the one above: both ends move along the normal of the plane
        // through the bonds and the reference. The swapped factors in the second product make the
        // two normals agree, as e3 is nearly -e1.
        Vec3 h, gv;
        unitCross(e2, e1, h);
        unitCross(e3, e2, gv);
        sa1 = scaled(h, 1.0 / r1);
        sa2 = scaled(gv, 1.0 / r3);
      }
      for (int m = 0; m < 3; ++m) sa3[m] = -sa1[m] - sa2[m];
      p.add(i1, sa1);
      p.add(i2, sa2);
      p.add(i3, sa3);
      break;
    }
    default:
      break;
  }
}

// Writes a stop message to the report and the console, then stops the run.
// Writes the stop's record (with the coordinate number, when it takes one) to
// the report and the console, then ends the run as already reported.
template <typename... Values>
[[noreturn]] void stop(std::ostream& report, std::ostream& console, const textio::EditList& f,
                       const std::string& what, const Values&... values) {
  textio::write(report, f, values...);
  textio::write(console, f, values...);
  report.flush();
  console.flush();
  throw textio::RunError(what, true);
}

}  // namespace

// Walks the cards by the same mark and type rules as buildBMatrix, but needs no coordinates and
// throws at the first bad field with its line and columns.
void checkCardFile(const coords::InternalCoordinateSet& set, int atomCount,
                   const std::string& fileName) {
  auto fail = [&](const coords::CoordinateCard& card, int first, int last,
                  const std::string& what) {
    throw textio::RunError(textio::located(fileName, card.line,
                                           "columns " + std::to_string(first) + "-" +
                                               std::to_string(last) + ": " + what));
  };
  std::array<char, 4> previousType{{' ', ' ', ' ', ' '}};
  bool seenK = false;
  for (int c = 0; c < set.count && c < static_cast<int>(set.cards.size()); ++c) {
    const coords::CoordinateCard& card = set.cards[static_cast<std::size_t>(c)];
    if (card.mark != 'K' && card.mark != ' ') return;  // the end card
    if (card.mark == ' ' && !seenK) fail(card, 1, 1, "a continuation card before the first K card");
    seenK = true;
    // A blank type on the very first card inherits four blanks, which is no known name, and so
    // fails below.
    const std::array<char, 4> type = isBlank(card.type) ? previousType : card.type;
    previousType = type;
    const int t = typeNumber(type);
    if (t == 0)
      fail(card, 21, 24,
           "expected a coordinate type (STRE, INVR, BEND, OUT, TORS, LIN1, LIN2), found '" +
               std::string(type.data(), 4) + "'");
    // Four fields count for OUT, TORS and both linear bends; fields beyond the count are not
    // examined.
    const int used = t == kStre || t == kInvr ? 2 : (t == kBend ? 3 : 4);
    for (int f = 0; f < used; ++f) {
      const int atom = atomNumberFromField(card.atoms[static_cast<std::size_t>(f)]);
      // The fourth field of a linear bend may name a fixed point (-1..-3).
      const bool point = (t == kLin1 || t == kLin2) && f == 3 && atom >= -3 && atom <= -1;
      // Atom fields are ten columns wide from column 31, so the third one (f = 2) is reported as
      // columns 51-60.
      if ((atom < 1 || atom > atomCount) && !point)
        fail(card, 31 + 10 * f, 40 + 10 * f,
             "expected an atom 1.." + std::to_string(atomCount) + ", found " +
                 std::to_string(atom));
    }
  }
}

// Rows that buildBMatrix can open for this set: one per K card before the end card. Continuation
// cards add to an open row, so the marks K, blank, K give 2.
int coordinateCapacity(const coords::InternalCoordinateSet& set) {
  int count = 0;
  for (int c = 0; c < set.count && c < static_cast<int>(set.cards.size()); ++c) {
    const char mark = set.cards[static_cast<std::size_t>(c)].mark;
    if (mark != 'K' && mark != ' ') break;
    if (mark == 'K') ++count;
  }
  return count;
}

// Each K card opens a row, its primitives are summed in, and the row is normalised once the next K
// card or the end shows that it is complete. Rows are zeroed as they open, so b need not be
// cleared beforehand. Returns the number of rows built.
int buildBMatrix(int cartesianCount, std::span<double> b, int ld, std::span<const double> x,
                 std::span<const double> y, std::span<const double> z,
                 const coords::InternalCoordinateSet& set, std::ostream& report,
                 std::ostream& console, int previousCount) {
  static const textio::EditList heading(
      "(/,/,/,1X,'DEFINITION OF INTERNAL DISPLACEMENT COORDINATES',/)");
  static const textio::EditList blankLine("(1X)");
  static const textio::EditList listing("(1X,I3,'.',A8,4I10,F12.5,F12.6)");
  static const textio::EditList undefinedType(
      "(/,1X,'UNDEFINED INT.COORDINATE TYPE AT NO.',I3,/,10('****'))");
  static const textio::EditList badAtoms(
      "(/,1X,'ATOMS ERRONOUSLY DEFINED,COORDINATE NO.  ',3I3,/,1X,10('****'))");
  static const textio::EditList badReference(
      "(/,1X,'REFERENCE OF LINEAR BEND ERRONOUSLY DEFINED,COORDINATE NO.  ',I3,/,1X,10('****'))");
  static const textio::EditList earlyContinuation(
      "(/,1X,'CONTINUATION CARD BEFORE THE FIRST K CARD',/,1X,10('****'))");

  const int n3 = cartesianCount;
  const int atomCount = n3 / 3;
  // The sign test on n3 comes first because the casts after it would turn a negative value into a
  // huge size. The capacity test keeps every k within ld.
  if (n3 < 0 || ld < std::max(1, coordinateCapacity(set)) ||
      b.size() < static_cast<std::size_t>(ld) * static_cast<std::size_t>(n3) ||
      x.size() < static_cast<std::size_t>(atomCount) || y.size() < static_cast<std::size_t>(atomCount) ||
      z.size() < static_cast<std::size_t>(atomCount) || set.count < 0 ||
      set.count > static_cast<int>(set.cards.size()))
    throw std::invalid_argument("buildBMatrix: storage smaller than the molecule");

  const Geometry geometry{x, y, z};
  // Coordinate k (from 1) is row k-1: element (k-1, x) at x*ld + k-1.
  auto element = [&](int k, int x) -> double& {
    return b[static_cast<std::size_t>(x) * static_cast<std::size_t>(ld) +
             static_cast<std::size_t>(k - 1)];
  };
  // Scales a finished row by s / sqrt(sum of cf^2). Coefficients 2, -1, -1 with scale 1 sum to 6
  // and give a factor of about 0.408.
  auto close = [&](int k, double s, double sumCf2) {
    const double f = std::sqrt(1.0 / sumCf2) * s;
    for (int x = 0; x < n3; ++x) element(k, x) *= f;
  };

  textio::write(report, heading);

  // Number of the open row, counted from 1; 0 until the first K card.
  int k = 0;
  double s = 1.0;
  double sumCf2 = 0.0;
  std::array<char, 4> previousType{{' ', ' ', ' ', ' '}};
  for (int c = 0; c < set.count; ++c) {
    const coords::CoordinateCard& card = set.cards[static_cast<std::size_t>(c)];
    if (card.mark != 'K' && card.mark != ' ') break;
    // Zero stands for 1 in both fields, which also keeps close from dividing by a zero sum.
    const double scale = card.scale == 0.0 ? 1.0 : card.scale;
    const double cf = card.coefficient == 0.0 ? 1.0 : card.coefficient;
    const std::array<char, 4> type = isBlank(card.type) ? previousType : card.type;
    previousType = type;

    if (card.mark == ' ') {
      // Nothing to add it to: the cards before it are missing or misordered.
      if (k == 0)
        stop(report, console, earlyContinuation, "continuation card before the first K card");
      sumCf2 += cf * cf;
    } else {
      // The previous row must be closed before k, s and sumCf2 are overwritten, since close still
      // needs its values.
      if (k > 0) {
        textio::write(report, blankLine);
        close(k, s, sumCf2);
      }
      ++k;
      // The scale is taken from the K card alone; one given on a continuation card has no effect.
      s = scale;
      sumCf2 = cf * cf;
      for (int x = 0; x < n3; ++x) element(k, x) = 0.0;
    }

    std::array<int, 4> a{};
    for (std::size_t f = 0; f < 4; ++f) a[f] = atomNumberFromField(card.atoms[f]);

    const int t = typeNumber(type);
    // An unknown type does not throw: the caller gets its own previousCount back, although b may
    // already hold rows from the earlier cards.
    if (t == 0) {
      textio::write(report, undefinedType, k);
      return previousCount;
    }

    // Printed before the atom checks, so a rejected card still appears in the listing.
    textio::write(report, listing, k, std::string_view(type.data(), type.size()), a[0], a[1],
                  a[2], a[3], cf, s);

    auto outside = [&](int atom) { return atom < 1 || atom > atomCount; };
    bool bad = outside(a[1]) || outside(a[0]);
    // Linear bends pass this test with any fourth field; it is judged separately below, as it may
    // be negative.
    if (t >= kBend) bad = bad || outside(a[2]);
    if (t == kOut || t == kTors) bad = bad || outside(a[3]);
    if (bad) {
      textio::write(report, badAtoms, k, t, atomCount);
      textio::write(console, badAtoms, k);
      report.flush();
      console.flush();
      throw textio::RunError("atoms erroneously defined in internal coordinate " +
                                 std::to_string(k),
                             true);
    }
    // A linear bend needs a reference atom or one of the three fixed points;
    // anything else leaves its plane undefined.
    if ((t == kLin1 || t == kLin2) && outside(a[3]) && !(a[3] >= -3 && a[3] <= -1))
      stop(report, console, badReference,
           "reference of linear bend erroneously defined in internal coordinate " +
               std::to_string(k),
           k);

    Primitive p;
    // The fourth field goes in twice, as an index and as typed for the linear bend's reference.
    // Unused fields may arrive as -1, which the case for that type does not read.
    derivatives(t, a[0] - 1, a[1] - 1, a[2] - 1, a[3] - 1, a[3], geometry, p);
    for (int i = 0; i < p.used; ++i) {
      const int base = 3 * p.atom[static_cast<std::size_t>(i)];
      const Vec3& v = p.s[static_cast<std::size_t>(i)];
      // Adds rather than assigns, because several primitives of one coordinate can share an atom.
      // Atom index 2 fills columns 6 to 8.
      for (int m = 0; m < 3; ++m) element(k, base + m) += cf * v[static_cast<std::size_t>(m)];
    }
  }
  // No K card follows the last coordinate, so its row is normalised here.
  if (k > 0) close(k, s, sumCf2);
  return k;
}

}  // namespace vibmol::wilson
