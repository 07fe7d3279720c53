// Character tables of the groups, the species weights of each mode, the
// check of the Hessian against the group, and the activities.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "symmetry/groups.hpp"
#include "symmetry/linalg.hpp"
#include "symmetry/symmetry.hpp"

namespace vibmol::symmetry {

using detail::Family;
using detail::kPi;
using detail::Mat;

namespace {

// The three lists run in parallel by species. The characters have one column per operation, in the
// order of the operations given, not one per class, so later sums over the group need no class
// sizes.
struct Table {
  std::vector<std::string> names;
  std::vector<int> dims;
  std::vector<std::vector<double>> chi;  // [species][operation]
  std::string problem;                   // non-empty when no table could be built
};

// ---------------------------------------------------------------------------
// Axial groups. In the standard frame every operation is a rotation about z
// by theta, that times the horizontal mirror, a half-turn about an axis in
// the xy plane at angle alpha, or the mirror holding that axis and z. The
// real species are spanned by cos(j phi) g(z), sin(j phi) g(z) (one
// dimension) or the pair of them (two), g even or odd in z.

struct Desc {
  bool proper = true;
  bool axial = true;
  double angle = 0.0;  // theta, or 2 alpha for the perpendicular elements
};

// A trial function on the circle: j is its number of waves in phi and qz its sign under z to -z.
struct Candidate {
  int j = 0;
  int type = 0;  // 0 cos, 1 sin, 2 the pair
  int qz = 1;
};

// Turning cos(j phi) by the angle mixes in sin(j phi) with the factor sin(j angle), and a
// reflection does the same with 2 alpha. One function alone is therefore a species only where that
// factor vanishes. For a third turn j = 1 gives 0.87 and fails, j = 3 gives 0 and passes.
bool valid(const Candidate& c, const Desc& d) {
  if (c.type == 2) return true;
  return std::fabs(std::sin(c.j * d.angle)) < 1e-9;
}

// The pair has trace 2 cos(j theta) under a turn and 0 under any perpendicular element, which
// reflects phi. The factor qz enters where z changes sign: the improper axial elements and the
// proper half-turns, but not the mirrors that hold z.
double character(const Candidate& c, const Desc& d) {
  const double cj = std::cos(c.j * d.angle);
  if (d.axial) {
    const double base = c.type == 2 ? 2.0 * cj : cj;
    return d.proper ? base : base * c.qz;
  }
  if (c.type == 2) return 0.0;
  const double base = c.type == 0 ? cj : -cj;
  return d.proper ? base * c.qz : base;
}

// Brings the operation into the standard frame, whose axes are the rows of the matrix. The
// determinant of the xy block is +1 for elements about z and -1 for perpendicular ones, whose
// block is (cos 2 alpha, sin 2 alpha; sin 2 alpha, -cos 2 alpha); hence the two ways to read the
// angle.
Desc descOf(const Mat& r, const Mat& axes, int n) {
  const Mat s = detail::multiply(axes, detail::multiply(r, detail::transpose(axes)));
  Desc d;
  d.proper = detail::determinant(s) > 0;
  d.axial = s[0] * s[4] - s[1] * s[3] > 0;
  const double raw = d.axial ? std::atan2(s[3], s[0]) : std::atan2(s[1], s[0]);
  // every angle of the group is a multiple of pi/n
  const double step = kPi / n;
  // Rounding removes the noise of an imperfect geometry. Without it the 1e-9 limit in valid()
  // would turn away true species.
  d.angle = std::round(raw / step) * step;
  return d;
}

// Builds the name by asking for the character under chosen elements of the standard frame, so the
// x axis of that frame decides between the subscripts 1 and 2.
std::string axialName(const detail::ParsedGroup& g, const Candidate& c, int dim) {
  const int n = g.n;
  const bool inv = detail::hasInversion(g);
  const bool sigmaH = g.family == Family::Cs || g.family == Family::Cnh || g.family == Family::Dnh;
  const bool perpC2 = g.family == Family::Dn || g.family == Family::Dnh || g.family == Family::Dnd;
  std::string name;
  if (perpC2 && n == 2 && g.family != Family::Dnd) {
    // D2 and D2h: B1, B2, B3 are symmetric under the half-turn about z, y, x
    const double z = character(c, {true, true, kPi});
    const double y = character(c, {true, false, kPi});
    const double x = character(c, {true, false, 0.0});
    if (z > 0 && y > 0 && x > 0) name = "A";
    else if (z > 0) name = "B1";
    else if (y > 0) name = "B2";
    else name = "B3";
  } else if (n >= 2) {
    Desc p{true, true, 2.0 * kPi / n};
    int mP = n;
    // Without an inversion the main element is the improper axis of order 2n, not the proper one;
    // in D2d it is S4 that tells A from B.
    if (!inv && (g.family == Family::S2n || g.family == Family::Dnd)) {
      p = {false, true, kPi / n};
      mP = 2 * n;
    }
    const double chiP = character(c, p);
    if (dim == 1) {
      name = chiP > 0 ? "A" : "B";
      if (perpC2) name += character(c, {true, false, 0.0}) > 0 ? "1" : "2";
      else if (g.family == Family::Cnv) name += character(c, {false, false, 0.0}) > 0 ? "1" : "2";
    } else {
      name = "E";
      if (mP >= 5) {
        // Recovers the index of E from 2 cos(2 pi m / mP). In D6h a character of -1 gives 120
        // degrees, and 120 * 6 / 360 = 2, so E2. Below order 5 there is one such index only and no
        // number is written.
        const double a = std::acos(std::clamp(chiP / 2.0, -1.0, 1.0));
        name += std::to_string(static_cast<int>(std::lround(a * mP / (2.0 * kPi))));
      }
    }
  } else {
    name = dim == 1 ? "A" : "E";
  }
  // The inversion is the half-turn about z times the horizontal mirror, hence axial with angle pi.
  // It takes precedence, so groups with both inversion and horizontal mirror get G or U and no
  // primes.
  if (inv) name += character(c, {false, true, kPi}) > 0 ? "G" : "U";
  else if (sigmaH) name += character(c, {false, true, 0.0}) > 0 ? "'" : "\"";
  return name;
}

// Finds the species by trial: each candidate function is kept if it closes under the group, is not
// yet in the table and passes the norm test. The sizes kept must then add up to the group order,
// as in C3v, where 1 + 1 + 4 = 6.
Table axialTable(const detail::ParsedGroup& g, std::span<const Operation> ops, const Mat& axes) {
  Table t;
  const int n = std::max(1, g.n);
  const std::size_t h = ops.size();
  std::vector<Desc> desc(h);
  for (std::size_t k = 0; k < h; ++k) desc[k] = descOf(ops[k].r, axes, n);
  std::vector<Candidate> kept;
  std::vector<int> keptDim;
  double covered = 0.0;
  // Different j often give the same characters; a second copy would be counted twice in covered.
  auto present = [&](const std::vector<double>& chi) {
    for (const auto& other : t.chi) {
      double d = 0.0;
      for (std::size_t k = 0; k < h; ++k) d = std::max(d, std::fabs(other[k] - chi[k]));
      if (d < 1e-6) return true;
    }
    return false;
  };
  // The one-dimensional species must all be found before the pairs, because a pair is tested
  // against them. Every angle is a multiple of pi/n, so the characters repeat after j = 2n and no
  // larger j is needed.
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 0; j <= 2 * n; ++j)
      for (int type = 0; type < 3; ++type)
        for (int qz : {1, -1}) {
          const Candidate c{j, type, qz};
          // For j = 0 the sine is zero everywhere and there is no second function to make a pair.
          if ((type == 2) != (pass == 1) || (type == 1 && j == 0) || (type == 2 && j == 0)) continue;
          bool ok = true;
          std::vector<double> chi(h);
          for (std::size_t k = 0; k < h && ok; ++k) {
            ok = valid(c, desc[k]);
            chi[k] = character(c, desc[k]);
          }
          if (!ok || present(chi)) continue;
          double sq = 0.0;
          for (double x : chi) sq += x * x;
          const double norm2 = sq / static_cast<double>(h);
          if (type == 2) {
            // a real pair: irreducible, or a complex-conjugate pair taken as
            // one real E (then orthogonal to every one-dimensional species)
            if (std::fabs(norm2 - 2.0) < 1e-6) {
              // A norm of 2 also arises when the pair falls apart into two real species already in
              // the table; only the overlap with those tells the cases apart.
              bool orthogonal = true;
              for (std::size_t s = 0; s < t.chi.size(); ++s) {
                if (t.dims[s] != 1) continue;
                double ip = 0.0;
                for (std::size_t k = 0; k < h; ++k) ip += chi[k] * t.chi[s][k];
                if (std::fabs(ip) > 1e-6) orthogonal = false;
              }
              if (!orthogonal) continue;
              // A complex-conjugate pair stands for two species of dimension one and adds 1 + 1,
              // an irreducible pair adds 2 squared. C3 thus gives 1 + 2 = 3.
              covered += 2.0;
            } else if (std::fabs(norm2 - 1.0) < 1e-6) {
              covered += 4.0;
            } else {
              continue;
            }
          } else {
            covered += 1.0;
          }
          const int dim = type == 2 ? 2 : 1;
          t.chi.push_back(chi);
          t.dims.push_back(dim);
          t.names.push_back(axialName(g, c, dim));
        }
  if (std::fabs(covered - static_cast<double>(h)) > 1e-6)
    t.problem = "the species found do not make up the group";
  return t;
}

// ---------------------------------------------------------------------------
// Cubic and icosahedral groups: classes by the rotation angle of det(R) R;
// a half-turn of O is C2 when it is the square of a quarter turn of the
// group, else C2'.

double properAngle(const Mat& r) {
  const double sign = detail::determinant(r) > 0 ? 1.0 : -1.0;
  return std::acos(std::clamp((sign * detail::trace(r) - 1.0) / 2.0, -1.0, 1.0));
}

Mat properPart(const Mat& r) {
  Mat q = r;
  if (detail::determinant(r) < 0)
    for (double& x : q) x = -x;
  return q;
}

// Fixed characters per class are spread over the operations, so no axes are needed. Td uses the
// table of O: negating its S4 gives a quarter turn and negating its mirrors gives the half-turns
// C2'.
Table cubicTable(const detail::ParsedGroup& g, std::span<const Operation> ops) {
  Table t;
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  struct Row {
    const char* name;
    int dim;
    std::vector<double> chi;
  };
  std::vector<Row> rows;
  const bool icosahedral = g.family == Family::I || g.family == Family::Ih;
  const bool octahedral = g.family == Family::O || g.family == Family::Oh || g.family == Family::Td;
  if (icosahedral)  // E, C5, C5^2, C3, C2
    rows = {{"A", 1, {1, 1, 1, 1, 1}},         {"T1", 3, {3, phi, 1 - phi, 0, -1}},
            {"T2", 3, {3, 1 - phi, phi, 0, -1}}, {"G", 4, {4, -1, -1, 1, 0}},
            {"H", 5, {5, 0, 0, -1, 1}}};
  else if (octahedral)  // E, C3, C2 (= C4^2), C4, C2'
    rows = {{"A1", 1, {1, 1, 1, 1, 1}},  {"A2", 1, {1, 1, 1, -1, -1}}, {"E", 2, {2, -1, 2, 0, 0}},
            {"T1", 3, {3, 0, -1, 1, -1}}, {"T2", 3, {3, 0, -1, -1, 1}}};
  else  // T: E, C3 (both senses: the complex pair of E taken as one real E), C2
    rows = {{"A", 1, {1, 1, 1}}, {"E", 2, {2, -1, 2}}, {"T", 3, {3, 0, -1}}};
  const bool centric = g.family == Family::Th || g.family == Family::Oh || g.family == Family::Ih;
  std::vector<int> cls(ops.size());
  std::vector<int> parity(ops.size());
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const Mat q = properPart(ops[k].r);
    const double a = properAngle(ops[k].r) * 180.0 / kPi;
    const bool proper = detail::determinant(ops[k].r) > 0;
    parity[k] = proper ? 1 : -1;
    int c = -1;
    // The 10 degree windows cannot overlap, since the closest class angles, 120 and 144, lie 24
    // apart. What is left after the tests is a half-turn.
    if (a < 10) c = 0;
    else if (icosahedral) c = std::fabs(a - 72) < 10 ? 1 : std::fabs(a - 144) < 10 ? 2 : std::fabs(a - 120) < 10 ? 3 : 4;
    else if (std::fabs(a - 120) < 10) c = 1;
    else if (!octahedral) c = 2;
    else if (std::fabs(a - 90) < 10) c = 3;
    else {
      bool square = false;
      if (g.family == Family::Td) {
        square = proper;  // the proper half-turns of Td are the squares of its S4
      } else {
        // The half-turn is compared with the square of each quarter turn in the group. The mirrors
        // of Oh go the same way through their proper part q.
        for (const Operation& p : ops)
          if (detail::determinant(p.r) > 0 && std::fabs(properAngle(p.r) - kPi / 2) < 0.2 &&
              detail::maxDifference(detail::multiply(p.r, p.r), q) < 0.05)
            square = true;
      }
      c = square ? 2 : 4;
    }
    cls[k] = c;
  }
  // A group with inversion is its rotations times the inversion, so the table is written twice:
  // the second half flips the sign of the characters of improper operations.
  for (int half = 0; half < (centric ? 2 : 1); ++half)
    for (const Row& row : rows) {
      std::vector<double> chi(ops.size());
      for (std::size_t k = 0; k < ops.size(); ++k)
        chi[k] = row.chi[cls[k]] * (half == 1 && parity[k] < 0 ? -1.0 : 1.0);
      std::string name = row.name;
      if (centric) name += half == 0 ? "G" : "U";
      t.names.push_back(name);
      t.dims.push_back(row.dim);
      t.chi.push_back(chi);
    }
  return t;
}

Table tableOf(const GroupOperations& group) {
  const detail::ParsedGroup g = detail::parseGroup(group.tableGroup);
  const std::size_t h = group.operations.size();
  Table t;
  // An incomplete or oversized set of operations would spoil every sum over the group, so the
  // count must equal the order of the table group.
  if (g.family == Family::Unknown || static_cast<int>(h) != detail::order(g)) {
    t.problem = "no character table for " + group.tableGroup + " with " + std::to_string(h) +
                " operations";
    return t;
  }
  switch (g.family) {
    case Family::T: case Family::Td: case Family::Th: case Family::O: case Family::Oh:
    case Family::I: case Family::Ih:
      return cubicTable(g, group.operations);
    case Family::Cn:
      if (g.n == 1) {
        t.names = {"A"};
        t.dims = {1};
        t.chi = {std::vector<double>(h, 1.0)};
        return t;
      }
      break;
    default:
      break;
  }
  return axialTable(g, group.operations, group.axes);
}

// Linear molecules are labelled through C2v or D2h, z along the molecule.
std::string linearName(const std::string& tableGroup, const std::string& name) {
  static const std::map<std::string, std::string> c2v{{"A1", "SG"}, {"B1", "PI"}, {"B2", "PI"}};
  static const std::map<std::string, std::string> d2h{{"AG", "SGG"}, {"B1U", "SGU"},
                                                      {"B2G", "PIG"}, {"B3G", "PIG"},
                                                      {"B2U", "PIU"}, {"B3U", "PIU"}};
  const auto& m = tableGroup == "C2V" ? c2v : d2h;
  const auto it = m.find(name);
  return it == m.end() ? name : it->second;
}

}  // namespace

// Runs in stages: build the table, check the Hessian, count species and activities, then project
// each mode. Failure in the first two ends early with placeholder labels. The modes must lie one
// after another with 3n components each, and perm[a] must name the atom that a is carried to.
PassSymmetry labelModes(const GroupOperations& group, const AtomView& atoms, int modeCount,
                        std::span<const double> modes, std::span<const double> hessian) {
  PassSymmetry pass;
  pass.pointGroup = group.group;
  pass.tolerance = group.tolerance;
  pass.found = group.found;
  const int n = atoms.count();
  const int n3 = 3 * n;
  // Fills every mode with the label, weight 0 and activities -1, so the writers still have one
  // entry per mode.
  auto unknown = [&](const char* label, const std::string& why) {
    pass.note = why;
    pass.modes.assign(modeCount, ModeSpecies{label, 0.0, -1, -1});
    return pass;
  };
  if (!group.found) return unknown("?", group.reason);
  const Table table = tableOf(group);
  if (!table.problem.empty()) {
    pass.found = false;
    return unknown("?", table.problem);
  }
  const std::span<const Operation> ops = group.operations;
  const std::size_t h = ops.size();

  // The Hessian against every operation: |G F G^T - F| / |F|.
  if (h > 1 && hessian.size() >= static_cast<std::size_t>(n3) * n3) {
    double f2 = 0.0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(n3) * n3; ++k) f2 += hessian[k] * hessian[k];
    double worst = 0.0;
    for (const Operation& op : ops) {
      const Mat& r = op.r;
      double d2 = 0.0;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          std::array<double, 9> b{};  // F block (i, j), b[3a+c] = F(3i+a, 3j+c)
          for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) b[3 * a + c] = hessian[static_cast<std::size_t>(3 * j + c) * n3 + 3 * i + a];
          const Mat rb = detail::multiply(r, b);
          const Mat rbr = detail::multiply(rb, detail::transpose(r));
          // The block between atoms i and j, turned by R, must equal the block between their
          // images. The squared differences of all blocks add up to the squared norm of the
          // change.
          const int pi = op.perm[i], pj = op.perm[j];
          for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) {
              const double d = rbr[3 * a + c] - hessian[static_cast<std::size_t>(3 * pj + c) * n3 + 3 * pi + a];
              d2 += d * d;
            }
        }
      // The worst operation counts, not the average. A Hessian of zeros is left with deviation 0
      // instead of dividing by zero.
      if (f2 > 0) worst = std::max(worst, std::sqrt(d2 / f2));
    }
    pass.hessianAsymmetry = worst;
    if (worst > kHessianTolerance) {
      // The geometry keeps its group, so found stays true; only the modes lose their labels, since
      // their species would not be well defined.
      pass.hessianSymmetric = false;
      char text[96];
      std::snprintf(text, sizeof text, "the Hessian does not have the symmetry of the geometry (%.3g)", worst);
      return unknown("?A", text);
    }
  }

  // Species as the labels show them (linear molecules merge those of C2v/D2h).
  const bool linear = group.group == "C*V" || group.group == "D*H";
  // Maps each table species to its entry in pass.species. Outside linear molecules the two lists
  // agree; there B1 and B2 both point to PI.
  std::vector<int> target(table.names.size());
  for (std::size_t s = 0; s < table.names.size(); ++s) {
    const std::string name = linear ? linearName(group.tableGroup, table.names[s]) : table.names[s];
    int at = -1;
    for (std::size_t q = 0; q < pass.species.size(); ++q)
      if (pass.species[q].name == name) at = static_cast<int>(q);
    if (at < 0) {
      Species sp;
      sp.name = name;
      // Zero marks an entry not yet met by the activity loop, which then tells a first from a
      // merged species.
      sp.dimension = 0;
      pass.species.push_back(sp);
      at = static_cast<int>(pass.species.size()) - 1;
    }
    target[s] = at;
  }

  // Activities and the reduction of the vibrational representation.
  std::vector<double> trR(h), trR2(h), chiVib(h);
  for (std::size_t k = 0; k < h; ++k) {
    const Mat& r = ops[k].r;
    trR[k] = detail::trace(r);
    trR2[k] = detail::trace(detail::multiply(r, r));
    int fixed = 0;
    for (int a = 0; a < n; ++a)
      if (ops[k].perm[a] == a) ++fixed;
    const double det = detail::determinant(r) > 0 ? 1.0 : -1.0;
    double rot = det * trR[k];
    if (linear) {
      const Mat s = detail::multiply(group.axes, detail::multiply(r, detail::transpose(group.axes)));
      rot = det * (trR[k] - s[8]);
    }
    // Only atoms that stay in place contribute to the trace of all displacements; translations and
    // rotations are then taken off. For water the identity gives 9 - 3 - 3 = 3, C2 gives -1 + 1 +
    // 1 = 1, and the two mirrors 3 and 1, which reduces to two A1 and one B species. A linear
    // molecule loses only two rotations, so the one about its own axis is left out of rot.
    chiVib[k] = fixed * trR[k] - trR[k] - rot;
  }
  std::vector<double> factor(table.names.size());
  for (std::size_t s = 0; s < table.names.size(); ++s) {
    double sq = 0.0, ir = 0.0, raman = 0.0, vib = 0.0;
    for (std::size_t k = 0; k < h; ++k) {
      const double c = table.chi[s][k];
      sq += c * c;
      ir += c * trR[k];
      // Character of the symmetric products of x, y and z, which is how the polarizability
      // transforms; the plain trace is that of the dipole.
      raman += c * (trR[k] * trR[k] + trR2[k]) / 2.0;
      vib += c * chiVib[k];
    }
    // For an irreducible species the sum of squares is h, and this is the usual d/h. A complex
    // pair taken as one E has 2h, so the factor becomes 1/h, as the projector needs: C3 gives 2/6
    // = 1/3.
    factor[s] = table.chi[s][0] / sq;
    Species& sp = pass.species[target[s]];
    // The sum is zero or a multiple of h up to rounding, so 0.5 separates absent from present. The
    // or keeps a merged species active if either half is.
    sp.irActive = sp.irActive || ir > 0.5;
    sp.ramanActive = sp.ramanActive || raman > 0.5;
    const int count = static_cast<int>(std::lround(vib / sq));
    // Both halves of PI report the same count for the same degenerate modes; adding them would
    // double it, so the larger is kept.
    sp.vibrationalCount = std::max(sp.vibrationalCount, count);
    // the two halves of a merged PI each carry one of its two components
    sp.dimension = sp.dimension == 0 ? table.dims[s] : 2;
  }

  // Weights of every mode: w(k) = (d/h) sum_R chi(R) L_k^T G(R) L_k.
  std::vector<double> overlap(h);
  std::vector<double> w(pass.species.size());
  pass.modes.resize(modeCount);
  for (int m = 0; m < modeCount; ++m) {
    const double* l = modes.data() + static_cast<std::size_t>(m) * n3;
    for (std::size_t k = 0; k < h; ++k) {
      const Mat& r = ops[k].r;
      const std::vector<int>& perm = ops[k].perm;
      double s = 0.0;
      for (int a = 0; a < n; ++a) {
        const double* u = l + 3 * a;
        const double* v = l + 3 * perm[a];
        // The displacement u of atom a is turned by R and lands on atom perm[a], where it is
        // multiplied with the mode's own displacement v. An unchanged mode of unit length sums to
        // 1, a reversed one to -1.
        s += v[0] * (r[0] * u[0] + r[1] * u[1] + r[2] * u[2]) +
             v[1] * (r[3] * u[0] + r[4] * u[1] + r[5] * u[2]) +
             v[2] * (r[6] * u[0] + r[7] * u[1] + r[8] * u[2]);
      }
      overlap[k] = s;
    }
    std::fill(w.begin(), w.end(), 0.0);
    for (std::size_t s = 0; s < table.names.size(); ++s) {
      double sum = 0.0;
      for (std::size_t k = 0; k < h; ++k) sum += table.chi[s][k] * overlap[k];
      // Adds rather than assigns, so a PI mode gets full weight however its direction is split
      // between the two halves. In Cs, overlaps 1 and -0.96 give 0.02 for A' and 0.98 for A".
      w[target[s]] += factor[s] * sum;
    }
    // On equal weights the first species in the list wins. For a mode of unit length the weights
    // sum to 1, so a value well below 1 shows a mixed mode.
    const std::size_t best = static_cast<std::size_t>(std::max_element(w.begin(), w.end()) - w.begin());
    ModeSpecies& out = pass.modes[m];
    out.species = pass.species[best].name;
    out.weight = w[best];
    out.irActive = pass.species[best].irActive ? 1 : 0;
    out.ramanActive = pass.species[best].ramanActive ? 1 : 0;
  }
  return pass;
}

}  // namespace vibmol::symmetry
