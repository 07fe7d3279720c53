// Operations of a point group found from the geometry about the centre of
// mass, the flowchart that names a set of them, and the standard axes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "coords/dialogue.hpp"
#include "symmetry/groups.hpp"
#include "symmetry/linalg.hpp"
#include "symmetry/symmetry.hpp"

namespace vibmol::symmetry {

using detail::cross;
using detail::dot;
using detail::kPi;
using detail::Mat;
using detail::norm;
using detail::Vec;

namespace {

// Largest group the search can meet (Ih); more means the tolerance joined
// operations that do not belong together.
constexpr std::size_t kMaxOperations = 120;
// Two refitted operations closer than this (largest element) are one.
constexpr double kSameOperation = 0.05;

// The atoms in the form the search works on. The three vectors are parallel, indexed by atom, with
// n entries. What counts as exchangeable is decided by whoever supplies kind: the element alone,
// or element and mass.
struct Frame {
  int n = 0;
  std::vector<Vec> r;      // positions about the centre, Angstrom
  std::vector<int> kind;   // atoms of one kind may be exchanged
  std::vector<double> mass;
};

// kind needs one entry per atom, in the order of atoms. Everything is copied into the frame.
Frame frameOf(const AtomView& atoms, const std::array<double, 3>& centre, std::span<const int> kind) {
  Frame f;
  f.n = atoms.count();
  f.r.resize(f.n);
  f.kind.assign(kind.begin(), kind.end());
  f.mass.assign(atoms.mass.begin(), atoms.mass.end());
  for (int a = 0; a < f.n; ++a)
    f.r[a] = {atoms.x[a] - centre[0], atoms.y[a] - centre[1], atoms.z[a] - centre[2]};
  return f;
}

// Operations are searched about this point, because a symmetry operation that exchanges equal
// masses leaves the centre of mass in place.
std::array<double, 3> centreOfMass(const AtomView& atoms) {
  double m = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
  for (int a = 0; a < atoms.count(); ++a) {
    m += atoms.mass[a];
    cx += atoms.mass[a] * atoms.x[a];
    cy += atoms.mass[a] * atoms.y[a];
    cz += atoms.mass[a] * atoms.z[a];
  }
  // No atoms, or no mass, would divide by zero; the origin is used instead.
  if (m <= 0.0) return {0.0, 0.0, 0.0};
  return {cx / m, cy / m, cz / m};
}

// Principal axes of inertia, smallest moment first (columns of v).
void principalAxes(const Frame& f, std::array<Vec, 3>& axes, std::array<double, 3>& moments) {
  // Inertia tensor, the sum of m * (r*r*I - p p^T). The solver overwrites it.
  std::array<double, 9> t{};
  for (int a = 0; a < f.n; ++a) {
    const Vec& p = f.r[a];
    const double m = f.mass[a], rr = dot(p, p);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[3 * i + j] += m * ((i == j ? rr : 0.0) - p[i] * p[j]);
  }
  std::array<double, 9> v{};
  detail::jacobiEigen<3>(t, moments, v);
  for (int k = 0; k < 3; ++k) axes[k] = {v[k], v[3 + k], v[6 + k]};
}

// The atom each atom goes to under m, one to one, within tol; false when
// some atom lands on none.
bool matchAtoms(const Frame& f, const Mat& m, double tol, std::vector<int>& perm,
                std::vector<char>& used) {
  // Distances are compared squared. perm and used must already hold f.n entries; used is cleared
  // here so that callers can reuse both buffers.
  const double tol2 = tol * tol;
  std::fill(used.begin(), used.end(), 0);
  for (int a = 0; a < f.n; ++a) {
    const Vec y = detail::apply(m, f.r[a]);
    int best = -1;
    double bestD = tol2;
    for (int b = 0; b < f.n; ++b) {
      // Greedy choice: atom a takes the nearest image of its own kind that no earlier atom has
      // claimed, which keeps the mapping one to one.
      if (used[b] != 0 || f.kind[b] != f.kind[a]) continue;
      const double dx = y[0] - f.r[b][0], dy = y[1] - f.r[b][1], dz = y[2] - f.r[b][2];
      const double d = dx * dx + dy * dy + dz * dz;
      if (d <= bestD) {
        bestD = d;
        best = b;
      }
    }
    // Leaves perm partly overwritten, so its contents mean something only after a true result.
    if (best < 0) return false;
    used[best] = 1;
    perm[a] = best;
  }
  return true;
}

// The orthogonal matrix of determinant `sign` that best carries every atom
// onto its image under perm (least squares; quaternion form of the
// orthogonal Procrustes problem).
Mat refit(const Frame& f, const std::vector<int>& perm, double sign) {
  // For an improper operation the positions are negated through sign, which turns the task into
  // finding the best proper rotation of -p onto q. The result is negated back at the end.
  std::array<double, 9> s{};  // s[3i+j] = sum a_i b_j
  for (int a = 0; a < f.n; ++a) {
    const Vec& p = f.r[a];
    const Vec& q = f.r[perm[a]];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[3 * i + j] += sign * p[i] * q[j];
  }
  const double sxx = s[0], sxy = s[1], sxz = s[2], syx = s[3], syy = s[4], syz = s[5],
               szx = s[6], szy = s[7], szz = s[8];
  std::array<double, 16> nq{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx,
                            syz - szy, sxx - syy - szz, sxy + syx, szx + sxz,
                            szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy,
                            sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz};
  std::array<double, 4> w{};
  std::array<double, 16> v{};
  detail::jacobiEigen<4>(nq, w, v);
  // Eigenvalues are ascending, so the last column belongs to the largest one, and that eigenvector
  // is the unit quaternion of the best fit.
  const double q0 = v[3], q1 = v[7], q2 = v[11], q3 = v[15];
  Mat r{1 - 2 * (q2 * q2 + q3 * q3), 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2),
        2 * (q1 * q2 + q0 * q3), 1 - 2 * (q1 * q1 + q3 * q3), 2 * (q2 * q3 - q0 * q1),
        2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), 1 - 2 * (q1 * q1 + q2 * q2)};
  if (sign < 0)
    for (double& x : r) x = -x;
  return r;
}

// Index of the first operation whose matrix agrees with m within kSameOperation in its largest
// element difference, or -1.
int findOperation(const std::vector<Operation>& ops, const Mat& m) {
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (detail::maxDifference(ops[i].r, m) < kSameOperation) return static_cast<int>(i);
  return -1;
}

// Adds op unless present; false when an operation of that matrix carries
// the atoms differently (the set is not a group at this tolerance).
bool addOperation(std::vector<Operation>& ops, Operation op) {
  const int at = findOperation(ops, op.r);
  // A duplicate with the same permutation counts as success and is not stored twice.
  if (at >= 0) return ops[at].perm == op.perm;
  ops.push_back(std::move(op));
  return true;
}

// Adds products until no new ones appear. Operations below done have been multiplied with one
// another already, so a pass forms just the pairs with a newer factor. From {E, C3} the first pass
// adds C3*C3; the second forms five products, finds them all present and ends with three. Inverses
// need no step of their own, since a finite set closed under products contains them.
bool closeUnderProducts(std::vector<Operation>& ops) {
  std::size_t done = 0;
  while (done < ops.size()) {
    const std::size_t size = ops.size();
    for (std::size_t i = 0; i < size; ++i)
      for (std::size_t j = (i < done ? done : 0); j < size; ++j) {
        Operation c;
        c.r = detail::multiply(ops[i].r, ops[j].r);
        c.perm.resize(ops[i].perm.size());
        // The matrix product applies operation j first, so the permutation sends a through j and
        // then through i.
        for (std::size_t a = 0; a < c.perm.size(); ++a) c.perm[a] = ops[i].perm[ops[j].perm[a]];
        if (!addOperation(ops, std::move(c))) return false;
        // Ends growth when products of slightly inconsistent operations keep giving new matrices.
        if (ops.size() > kMaxOperations) return false;
      }
    done = size;
  }
  return true;
}

// Collects candidate directions as unit vectors. u and -u count as one: they give the same mirror,
// and the rotations about them are inverses of each other, which closure supplies.
void addAxis(std::vector<Vec>& axes, Vec u) {
  const double len = norm(u);
  // A vanishing vector has no direction. It arises from an atom at the centre, from p + q of
  // opposite atoms, or from the cross product of parallel positions.
  if (len < 1e-6) return;
  u = detail::scaled(u, 1.0 / len);
  for (const Vec& v : axes)
    if (std::fabs(dot(u, v)) > 1.0 - 1e-8) return;
  axes.push_back(u);
}

Operation identityOperation(int n) {
  Operation e;
  e.r = detail::identity();
  e.perm.resize(n);
  for (int a = 0; a < n; ++a) e.perm[a] = a;
  return e;
}

// Every operation found at tol, closed under products; false when the set
// found is not a group.
bool searchOperations(const Frame& f, double tol, std::vector<Operation>& ops) {
  // The identity goes in first, so a trial matrix close to it is recognised as known. A frame
  // without atoms has just this operation.
  ops.clear();
  ops.push_back(identityOperation(f.n));
  if (f.n == 0) return true;
  std::vector<Vec> axes;
  // Principal axes supply directions that may pass through no atom, such as the normal of a planar
  // molecule.
  std::array<Vec, 3> principal{};
  std::array<double, 3> moments{};
  principalAxes(f, principal, moments);
  for (const Vec& u : principal) addAxis(axes, u);
  for (int a = 0; a < f.n; ++a) addAxis(axes, f.r[a]);
  for (int a = 0; a < f.n; ++a)
    for (int b = a + 1; b < f.n; ++b) {
      if (f.kind[a] != f.kind[b]) continue;
      // An operation about the centre preserves distance from it, so atoms whose radii differ by
      // more than tol cannot be images of each other within tol.
      if (std::fabs(norm(f.r[a]) - norm(f.r[b])) > tol) continue;
      const Vec& p = f.r[a];
      const Vec& q = f.r[b];
      // A half turn that exchanges p and q has its axis along p + q, unless they are opposite, and
      // a mirror that exchanges them has its normal along p - q. The cross product is the normal
      // of the plane through both atoms and the centre.
      addAxis(axes, {p[0] + q[0], p[1] + q[1], p[2] + q[2]});
      addAxis(axes, {p[0] - q[0], p[1] - q[1], p[2] - q[2]});
      addAxis(axes, cross(p, q));
    }
  std::vector<int> perm(f.n);
  std::vector<char> used(f.n);
  // Returns true also when m is no symmetry of the molecule. False means a conflict: the refitted
  // matrix equals a stored one, but the atoms are carried differently. It writes the shared perm
  // and used buffers.
  auto tryMatrix = [&](const Mat& m) {
    if (findOperation(ops, m) >= 0) return true;
    if (!matchAtoms(f, m, tol, perm, used)) return true;
    Operation op;
    // The trial matrix is built from one direction and may be slightly off; the fit to the whole
    // permutation replaces it. The sign of the determinant keeps proper and improper operations
    // apart.
    op.r = refit(f, perm, detail::determinant(m) > 0 ? 1.0 : -1.0);
    op.perm = perm;
    return addOperation(ops, std::move(op));
  };
  // The inversion needs no axis, so it is tried once, before the loop.
  if (!tryMatrix({-1, 0, 0, 0, -1, 0, 0, 0, -1})) return false;
  for (const Vec& u : axes) {
    const Mat sigma = detail::mirror(u);
    if (!tryMatrix(sigma)) return false;
    // Further powers and larger improper orders can still enter as products in the closure.
    for (int n = 2; n <= 8; ++n) {
      const Mat c = detail::rotation(u, 2.0 * kPi / n);
      if (!tryMatrix(c)) return false;
      // n = 2 is left out because a mirror times the half turn about its normal is the inversion,
      // tried above.
      if (n >= 3 && !tryMatrix(detail::multiply(sigma, c))) return false;
    }
    if (ops.size() > kMaxOperations) return false;
  }
  return closeUnderProducts(ops);
}

// All atoms within tol of the line through the centre along the axis of the
// smallest moment.
bool isLinear(const Frame& f, double tol, Vec& axis) {
  // For a unit axis the length of the cross product is the distance from the line. axis is set
  // even when the result is false, and a frame without atoms counts as linear, so callers test the
  // atom count themselves.
  std::array<Vec, 3> principal{};
  std::array<double, 3> moments{};
  principalAxes(f, principal, moments);
  axis = principal[0];
  for (int a = 0; a < f.n; ++a) {
    const Vec c = cross(f.r[a], axis);
    if (norm(c) > tol) return false;
  }
  return true;
}

// With the axes as rows, apply() gives the components of a vector in the new frame, and the
// transpose leads back.
Mat rowsOf(const Vec& x, const Vec& y, const Vec& z) {
  return {x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]};
}

// z must be a unit vector. Switching the helper vector at 0.9 keeps it from being nearly parallel
// to z, where the cross product would vanish. For z = (0, 0, 1) the result is (0, -1, 0).
Vec anyPerpendicular(const Vec& z) {
  const Vec t = std::fabs(z[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
  Vec x = cross(t, z);
  return detail::scaled(x, 1.0 / norm(x));
}

// C2v or D2h operations of a linear molecule in the frame axes (z along it);
// false when the D2h ones do not carry the atoms onto atoms at tol.
bool linearOperations(const Frame& f, const Mat& axes, bool centric, double tol,
                      std::vector<Operation>& ops) {
  ops.clear();
  // Identity, half turn about z and the two mirrors containing z. Negating them in the second half
  // adds the inversion, the horizontal mirror and two half turns across the axis, which exchange
  // the ends.
  const std::array<Mat, 4> finite{Mat{1, 0, 0, 0, 1, 0, 0, 0, 1}, Mat{-1, 0, 0, 0, -1, 0, 0, 0, 1},
                                  Mat{1, 0, 0, 0, -1, 0, 0, 0, 1}, Mat{-1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::vector<int> perm(f.n);
  std::vector<char> used(f.n);
  for (int half = 0; half < (centric ? 2 : 1); ++half)
    for (const Mat& s0 : finite) {
      Mat s = s0;
      if (half == 1)
        for (double& x : s) x = -x;
      Operation op;
      // The diagonal matrix acts in the molecule's own frame: go into that frame, apply it, and
      // come back.
      op.r = detail::multiply(detail::transpose(axes), detail::multiply(s, axes));
      if (!matchAtoms(f, op.r, tol, perm, used)) return false;
      op.perm = perm;
      ops.push_back(std::move(op));
    }
  return true;
}

// ---------------------------------------------------------------------------
// What each operation is.

struct OpInfo {
  bool proper = true;
  double angle = 0.0;  // rotation angle of det*R, [0, pi]
  Vec axis{0, 0, 1};   // its axis (the normal for a mirror)
};

// Splits r into a rotation and a possible sign. An improper matrix is described by its negative,
// so the inversion shows up as angle 0 and a mirror as a half turn about its normal.
OpInfo infoOf(const Mat& r) {
  OpInfo info;
  info.proper = detail::determinant(r) > 0;
  Mat q = r;
  if (!info.proper)
    for (double& x : q) x = -x;
  // The trace of a rotation is 1 + 2 cos(angle): a threefold turn has trace 0, cosine -0.5 and
  // angle 120 degrees. Clamping keeps rounding from pushing acos out of its domain.
  const double c = std::clamp((detail::trace(q) - 1.0) / 2.0, -1.0, 1.0);
  info.angle = std::acos(c);
  // Without a turn there is no direction to extract, and normalising would divide by almost zero;
  // axis keeps its default.
  if (info.angle < 1e-3) return info;
  if (info.angle > kPi - 0.3) {
    // near a half turn the symmetric part carries the axis
    int best = 0;
    // Column best of (q + I)/2 is the axis times its own largest component, so picking the largest
    // diagonal element avoids normalising a column near zero.
    for (int i = 1; i < 3; ++i)
      if (q[4 * i] > q[4 * best]) best = i;
    Vec u{};
    for (int i = 0; i < 3; ++i) u[i] = (q[3 * i + best] + (i == best ? 1.0 : 0.0)) / 2.0;
    info.axis = detail::scaled(u, 1.0 / norm(u));
  } else {
    // The antisymmetric part is 2 sin(angle) times the axis, which fixes its sense as right-handed
    // for a positive angle.
    Vec u{q[7] - q[5], q[2] - q[6], q[3] - q[1]};
    info.axis = detail::scaled(u, 1.0 / norm(u));
  }
  return info;
}

bool isIdentityPart(const OpInfo& i) { return i.angle < 0.1; }
bool isHalfTurn(const OpInfo& i) { return i.angle > kPi - 0.1; }

// n starts at 1 for the identity and grows by one per further rotation about the axis, so C3 and
// its square give 3.
struct AxisCount {
  Vec u;
  int n = 1;            // order of the proper axis
  int improperOrder = 0;  // largest m of an S_m about it (m >= 3)
};

// Summary of an operation list that naming and axis choice both work from. improperAxes and
// improperOrders are parallel lists.
struct GroupShape {
  std::vector<AxisCount> axes;  // proper axes
  bool inversion = false;
  std::vector<Vec> mirrors;     // normals
  std::vector<Vec> improperAxes;  // axes of S_m, m >= 3
  std::vector<int> improperOrders;
};

// Finds the entry for a direction, taking opposite directions as one and allowing about 8 degrees,
// or appends a new entry of order 1. The list may grow, so references into it do not survive a
// call.
int axisIndex(std::vector<AxisCount>& axes, const Vec& u) {
  for (std::size_t i = 0; i < axes.size(); ++i)
    if (std::fabs(dot(axes[i].u, u)) > 0.99) return static_cast<int>(i);
  axes.push_back({u, 1, 0});
  return static_cast<int>(axes.size()) - 1;
}

GroupShape shapeOf(std::span<const Operation> ops) {
  GroupShape s;
  for (const Operation& op : ops) {
    const OpInfo info = infoOf(op.r);
    if (info.proper) {
      if (!isIdentityPart(info)) ++s.axes[axisIndex(s.axes, info.axis)].n;
    } else if (isIdentityPart(info)) {
      s.inversion = true;
    } else if (isHalfTurn(info)) {
      s.mirrors.push_back(info.axis);
    } else {
      // S_m: the improper angle is pi minus that of -R
      const int m = static_cast<int>(std::lround(2.0 * kPi / (kPi - info.angle)));
      // An S4 has -R turning by 90 degrees, which gives 360 / (180 - 90) = 4.
      s.improperAxes.push_back(info.axis);
      s.improperOrders.push_back(m);
    }
  }
  for (std::size_t k = 0; k < s.improperAxes.size(); ++k) {
    const int i = axisIndex(s.axes, s.improperAxes[k]);
    // Powers of an S_m can round to a smaller order: the cube of S8 gives 360 / 135, rounded to 3.
    // Keeping the maximum leaves the 8 of S8 itself.
    s.axes[i].improperOrder = std::max(s.axes[i].improperOrder, s.improperOrders[k]);
  }
  // axes met only through S_m were added with n = 1; they stay order 1
  return s;
}

// Main axis: highest proper order, an S_2n about it preferred.
int mainAxis(const GroupShape& s) {
  // Returns an index into s.axes, or -1 without a proper axis of order 2 or more. In D2d three
  // axes have order 2, and the one that also carries S4, as 4 = 2 * 2, wins. Other ties go to the
  // axis listed first.
  int best = -1;
  for (std::size_t i = 0; i < s.axes.size(); ++i) {
    if (s.axes[i].n < 2) continue;
    if (best < 0 || s.axes[i].n > s.axes[best].n ||
        (s.axes[i].n == s.axes[best].n && s.axes[i].improperOrder == 2 * s.axes[i].n &&
         s.axes[best].improperOrder != 2 * s.axes[best].n))
      best = static_cast<int>(i);
  }
  return best;
}

// Axes of the half turns within about 3 degrees of perpendicular to z. A dihedral group of order-n
// main axis has n of them, which is what naming tests.
std::vector<Vec> perpendicularHalfTurns(std::span<const Operation> ops, const Vec& z) {
  std::vector<Vec> out;
  for (const Operation& op : ops) {
    const OpInfo info = infoOf(op.r);
    if (info.proper && isHalfTurn(info) && std::fabs(dot(info.axis, z)) < 0.05) out.push_back(info.axis);
  }
  return out;
}

// A mirror contains z when its normal is perpendicular to z, so the normals are what is compared
// and returned.
std::vector<Vec> verticalMirrors(const GroupShape& s, const Vec& z) {
  std::vector<Vec> out;
  for (const Vec& m : s.mirrors)
    if (std::fabs(dot(m, z)) < 0.05) out.push_back(m);
  return out;
}

bool hasHorizontalMirror(const GroupShape& s, const Vec& z) {
  for (const Vec& m : s.mirrors)
    if (std::fabs(dot(m, z)) > 0.95) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Standard axes.

int atomsOnLine(const Frame& f, const Vec& u, double tol) {
  // An atom at the centre lies on every such line and adds the same amount to each count, so
  // comparisons between directions are unaffected.
  int count = 0;
  for (const Vec& p : f.r)
    if (norm(cross(p, u)) < tol) ++count;
  return count;
}

// Counts atoms near the plane through the centre; their summed mass goes to mass when a pointer is
// given.
int atomsInPlane(const Frame& f, const Vec& normal, double tol, double* mass = nullptr) {
  int count = 0;
  double m = 0.0;
  for (int a = 0; a < f.n; ++a)
    if (std::fabs(dot(f.r[a], normal)) < tol) {
      ++count;
      m += f.mass[a];
    }
  if (mass != nullptr) *mass = m;
  return count;
}

// z holds atomic numbers here, not a direction. A pair counts as bonded up to 1.25 times the sum
// of its two bond radii.
int bondMidpointsOnLine(const Frame& f, const std::vector<int>& z, const Vec& u, double tol) {
  int count = 0;
  for (int a = 0; a < f.n; ++a)
    for (int b = a + 1; b < f.n; ++b) {
      const Vec d{f.r[a][0] - f.r[b][0], f.r[a][1] - f.r[b][1], f.r[a][2] - f.r[b][2]};
      const double limit = 1.25 * (static_cast<double>(coords::bondRadius(z[a])) +
                                   static_cast<double>(coords::bondRadius(z[b])));
      if (norm(d) > limit) continue;
      const Vec mid{(f.r[a][0] + f.r[b][0]) / 2, (f.r[a][1] + f.r[b][1]) / 2,
                    (f.r[a][2] + f.r[b][2]) / 2};
      if (norm(cross(mid, u)) < tol) ++count;
    }
  return count;
}

// x along the element (a perpendicular axis or a direction in a vertical
// plane) of the class whose elements pass through more atoms. `dirs` are the
// in-plane directions of the elements, n the order of the main axis.
Vec chooseClassDirection(const Frame& f, const Vec& z, const std::vector<Vec>& dirs, int n,
                         bool planes, double tol) {
  const Vec x0 = dirs.front();
  // For odd n the elements belong to a single class, so the first one serves. dirs must not be
  // empty.
  if (n % 2 == 1) return x0;
  const Vec y0 = cross(z, x0);
  std::array<int, 2> count{0, 0};
  for (const Vec& d : dirs) {
    double beta = std::atan2(dot(d, y0), dot(d, x0));
    // An element has no sign, so its angle is folded into half a turn.
    if (beta < 0) beta += kPi;
    // Neighbouring elements are pi/n apart and alternate between the classes. For n = 4 the angles
    // 0, 45, 90 and 135 degrees give k = 0 to 3 and classes 0, 1, 0, 1. An angle of pi gives k =
    // n, which is even and again class 0.
    const int k = static_cast<int>(std::lround(beta / (kPi / n)));
    const int cls = k % 2;
    count[cls] += planes ? atomsInPlane(f, cross(z, d), tol) : atomsOnLine(f, d, tol);
  }
  // A tie keeps the class of the first element; otherwise a turn by pi/n moves x into the other
  // class.
  if (count[1] <= count[0]) return x0;
  return detail::apply(detail::rotation(z, kPi / n), x0);
}

// Returns the axes as rows. Families without a rule here get the identity, as do operation lists
// that do not fit the family. z must hold atomic numbers, since bond radii are looked up with it.
Mat standardAxes(const detail::ParsedGroup& g, std::span<const Operation> ops, const Frame& f,
                 const std::vector<int>& z, double tol) {
  using detail::Family;
  // Looser than the search tolerance: at tol = 0.001 the limit is 0.01, at 0.01 it is 0.03.
  const double onTol = std::max(1e-2, 3.0 * tol);
  const GroupShape s = shapeOf(ops);
  switch (g.family) {
    case Family::Cn: case Family::Cnv: case Family::Cnh: case Family::Dn: case Family::Dnh:
    case Family::Dnd: case Family::S2n:
      break;
    case Family::Cs: {
      // The mirror normal becomes z, so the mirror is the xy plane.
      const Vec zz = s.mirrors.empty() ? Vec{0, 0, 1} : s.mirrors.front();
      const Vec x = anyPerpendicular(zz);
      return rowsOf(x, cross(zz, x), zz);
    }
    default:
      return detail::identity();
  }
  const int main = mainAxis(s);
  if (main < 0) return detail::identity();
  Vec zz = s.axes[main].u;
  if ((g.family == Family::Dn || g.family == Family::Dnh) && g.n == 2) {
    // Three equivalent half-turn axes: planar molecules have x normal to
    // the plane and z the in-plane axis through most atoms (then most bond
    // midpoints); otherwise z, then y, through most atoms.
    std::vector<Vec> c2;
    for (const AxisCount& a : s.axes)
      if (a.n == 2) c2.push_back(a.u);
    if (c2.size() != 3) return detail::identity();
    auto score = [&](const Vec& u) {
      // The factor 1000 puts atoms first, and midpoints decide between equal atom counts. In
      // ethene the C=C axis holds two atoms and scores at least 2000, so it becomes z.
      return 1000 * atomsOnLine(f, u, onTol) + bondMidpointsOnLine(f, z, u, onTol);
    };
    int planeNormal = -1;
    for (int i = 0; i < 3; ++i)
      if (atomsInPlane(f, c2[i], onTol) == f.n) planeNormal = i;
    std::array<int, 3> idx{0, 1, 2};
    if (planeNormal >= 0) {
      std::array<int, 2> rest{};
      int k = 0;
      for (int i = 0; i < 3; ++i)
        if (i != planeNormal) rest[k++] = i;
      const int zi = score(c2[rest[1]]) > score(c2[rest[0]]) ? rest[1] : rest[0];
      const int yi = zi == rest[0] ? rest[1] : rest[0];
      idx = {planeNormal, yi, zi};
    } else {
      std::sort(idx.begin(), idx.end(), [&](int a, int b) { return score(c2[a]) > score(c2[b]); });
      // Sorted by falling score, then reversed, so z gets the highest score and x the lowest.
      idx = {idx[2], idx[1], idx[0]};
    }
    const Vec zAxis = c2[idx[2]];
    const Vec yAxis = c2[idx[1]];
    // The found axes have arbitrary signs; taking x as y cross z makes the frame right-handed
    // whatever they are.
    return rowsOf(cross(yAxis, zAxis), yAxis, zAxis);
  }
  if (g.family == Family::Cnv && g.n == 2) {
    // yz is the mirror holding more atoms (then the larger mass): a planar
    // molecule lies in it.
    const std::vector<Vec> mv = verticalMirrors(s, zz);
    if (mv.size() != 2) return detail::identity();
    double m0 = 0.0, m1 = 0.0;
    const int c0 = atomsInPlane(f, mv[0], onTol, &m0);
    const int c1 = atomsInPlane(f, mv[1], onTol, &m1);
    // In water the molecular plane holds three atoms and the other mirror one, so x becomes the
    // normal of the molecular plane.
    const bool second = c1 > c0 || (c1 == c0 && m1 > m0 + 1e-6);
    const Vec x = second ? mv[1] : mv[0];
    return rowsOf(x, cross(zz, x), zz);
  }
  // Stays in use for Cn, Cnh and S2n, where no perpendicular half turn or vertical mirror singles
  // out a direction.
  Vec x = anyPerpendicular(zz);
  if (g.family == Family::Dn || g.family == Family::Dnh || g.family == Family::Dnd) {
    const std::vector<Vec> c2 = perpendicularHalfTurns(ops, zz);
    if (!c2.empty()) x = chooseClassDirection(f, zz, c2, g.n, false, onTol);
  } else if (g.family == Family::Cnv) {
    std::vector<Vec> dirs;
    // Turns the normal of a vertical mirror into the direction within the plane perpendicular to
    // z.
    for (const Vec& m : verticalMirrors(s, zz)) dirs.push_back(cross(zz, m));
    if (!dirs.empty()) x = chooseClassDirection(f, zz, dirs, g.n, true, onTol);
  }
  // make x exactly perpendicular to z
  const double along = dot(x, zz);
  x = Vec{x[0] - along * zz[0], x[1] - along * zz[1], x[2] - along * zz[2]};
  x = detail::scaled(x, 1.0 / norm(x));
  return rowsOf(x, cross(zz, x), zz);
}

std::vector<int> kindsByElement(const AtomView& atoms) {
  return {atoms.atomicNumber.begin(), atoms.atomicNumber.end()};
}

// An atom's kind is the index of the first atom with the same element and mass, so H, D, H become
// 0, 1, 0. Isotopes are thereby not exchangeable.
std::vector<int> kindsByElementAndMass(const AtomView& atoms) {
  std::vector<int> kind(atoms.count());
  for (int a = 0; a < atoms.count(); ++a) {
    kind[a] = a;
    for (int b = 0; b < a; ++b)
      if (atoms.atomicNumber[b] == atoms.atomicNumber[a] &&
          std::fabs(atoms.mass[b] - atoms.mass[a]) <= 1e-6 * std::max(1.0, atoms.mass[a])) {
        kind[a] = kind[b];
        break;
      }
  }
  return kind;
}

}  // namespace

// Names the group by counting axes and mirrors, without looking at the atoms. Two or more axes of
// order 3 or higher mean a cubic or icosahedral group; otherwise the main axis decides.
std::string nameOfOperations(std::span<const Operation> ops) {
  const GroupShape s = shapeOf(ops);
  int high = 0;
  bool five = false, four = false;
  for (const AxisCount& a : s.axes) {
    if (a.n >= 3) ++high;
    five = five || a.n == 5;
    four = four || a.n == 4;
  }
  if (high >= 2) {
    if (five) return s.inversion ? "IH" : "I";
    if (four) return s.inversion ? "OH" : "O";
    // Inversion is tested before mirrors because TH has mirrors too and would otherwise be taken
    // for TD.
    if (s.inversion) return "TH";
    return s.mirrors.empty() ? "T" : "TD";
  }
  const int main = mainAxis(s);
  if (main < 0) {
    if (!s.mirrors.empty()) return "CS";
    if (s.inversion) return "CI";
    return "C1";
  }
  const AxisCount& ax = s.axes[main];
  const std::string n = std::to_string(ax.n);
  const bool sigmaH = hasHorizontalMirror(s, ax.u);
  const std::size_t sigmaV = verticalMirrors(s, ax.u).size();
  if (perpendicularHalfTurns(ops, ax.u).size() == static_cast<std::size_t>(ax.n)) {
    // The horizontal mirror is tested first, since DnH also has n vertical mirrors.
    if (sigmaH) return "D" + n + "H";
    if (sigmaV == static_cast<std::size_t>(ax.n)) return "D" + n + "D";
    return "D" + n;
  }
  if (sigmaH) return "C" + n + "H";
  if (sigmaV > 0) return "C" + n + "V";
  // Reached when no mirror holds or crosses the axis. An axis of order 3 with S6 gives S6.
  if (ax.improperOrder == 2 * ax.n) return "S" + std::to_string(2 * ax.n);
  return "C" + n;
}

// Three routes: an empty group name takes whatever is found at one tolerance, C1 needs no search,
// and other names are accepted only if the geometry reproduces them at one of kTolerances. Atoms
// match by element, so isotopes do not lower the group here; isotopomerOperations does that.
GroupOperations findGroupOperations(const AtomView& atoms, std::string_view pgField) {
  GroupOperations out;
  out.centre = centreOfMass(atoms);
  const std::vector<int> kind = kindsByElement(atoms);
  const Frame f = frameOf(atoms, out.centre, kind);
  out.group = normalizePointGroup(pgField);
  const detail::ParsedGroup named = detail::parseGroup(out.group);
  std::vector<Operation> ops;

  // A linear group has infinitely many operations, so a finite subgroup with z on the molecular
  // axis is used: D2H with a centre, C2V without. group keeps the linear name while tableGroup
  // holds the finite one.
  auto finishLinear = [&](const Vec& axis, bool centric, double tol) {
    const Vec x = anyPerpendicular(axis);
    out.axes = rowsOf(x, cross(axis, x), axis);
    if (!linearOperations(f, out.axes, centric, tol, ops)) return false;
    out.operations = ops;
    out.tableGroup = centric ? "D2H" : "C2V";
    out.found = true;
    out.tolerance = tol;
    return true;
  };

  if (out.group.empty()) {
    // No readable group: the operations found at 1e-3 Angstrom, named by them.
    const double tol = 1e-3;
    Vec axis{};
    // A single atom also passes the line test, so at least two are required.
    if (f.n >= 2 && isLinear(f, tol, axis)) {
      std::vector<int> perm(f.n);
      std::vector<char> used(f.n);
      const bool centric = matchAtoms(f, {-1, 0, 0, 0, -1, 0, 0, 0, -1}, tol, perm, used);
      out.group = centric ? "D*H" : "C*V";
      finishLinear(axis, centric, tol);
      return out;
    }
    if (!searchOperations(f, tol, ops)) {
      // Falls back to the identity alone, still marked as found, with the cause kept in reason.
      out.reason = "the operations found at 1e-3 A do not form a group";
      out.group = "C1";
      out.tableGroup = "C1";
      out.operations = {identityOperation(f.n)};
      out.found = true;
      out.tolerance = tol;
      return out;
    }
    out.group = nameOfOperations(ops);
    out.tableGroup = out.group;
    out.operations = ops;
    out.found = true;
    out.tolerance = tol;
    out.axes = standardAxes(detail::parseGroup(out.group), out.operations, f, kind, tol);
    return out;
  }

  if (named.family == detail::Family::Cn && named.n == 1) {
    out.tableGroup = "C1";
    out.operations = {identityOperation(f.n)};
    out.found = true;
    return out;
  }
  const bool linearName =
      named.family == detail::Family::LinearCv || named.family == detail::Family::LinearDh;
  const int want = detail::order(named);
  std::string last;
  for (double tol : kTolerances) {
    if (linearName) {
      Vec axis{};
      if (f.n >= 2 && isLinear(f, tol, axis) &&
          finishLinear(axis, named.family == detail::Family::LinearDh, tol))
        return out;
      last = "the atoms are not on a line within " + std::to_string(tol) + " A";
      continue;
    }
    if (!searchOperations(f, tol, ops)) {
      last = "the operations found at " + std::to_string(tol) + " A do not form a group";
      break;
    }
    const std::string name = nameOfOperations(ops);
    // The count alone is not enough, since different groups share an order: C2V and C2H both have
    // four operations.
    if (static_cast<int>(ops.size()) == want && name == out.group) {
      out.tableGroup = out.group;
      out.operations = ops;
      out.found = true;
      out.tolerance = tol;
      out.axes = standardAxes(named, out.operations, f, kind, tol);
      return out;
    }
    last = std::to_string(ops.size()) + " operations (" + name + ") found at " +
           std::to_string(tol) + " A";
    if (static_cast<int>(ops.size()) > want) break;
  }
  // found is not set on this path. The requested name stays in tableGroup, but the identity is the
  // one operation returned.
  out.reason = "the operations of " + out.group + " were not found in the geometry: " + last;
  out.tableGroup = out.group;
  out.operations = {identityOperation(f.n)};
  return out;
}

// Keeps the parent operations that carry each atom onto one of equal mass; such a subset is again
// a group. atoms must be in the parent's order because the stored permutations are reused. The
// matrices stay about the parent's centre, which is why that centre is copied, not recomputed.
GroupOperations isotopomerOperations(const GroupOperations& parent, const AtomView& atoms) {
  GroupOperations out;
  out.centre = parent.centre;
  out.tolerance = parent.tolerance;
  if (!parent.found) {
    out = parent;
    return out;
  }
  for (const Operation& op : parent.operations) {
    bool keep = true;
    for (int a = 0; a < atoms.count() && keep; ++a) {
      const double m = atoms.mass[a], mb = atoms.mass[op.perm[a]];
      keep = std::fabs(m - mb) <= 1e-6 * std::max(1.0, m);
    }
    if (keep) out.operations.push_back(op);
  }
  out.found = true;
  if (parent.tableGroup == "C2V" || parent.tableGroup == "D2H") {
    // A bent C2V or D2H molecule has the same tableGroup, so the group name tells whether it is
    // linear.
    if (parent.group == "C*V" || parent.group == "D*H") {
      // With one oxygen of CO2 replaced by another isotope, the four operations that exchange the
      // ends drop out, and the remaining four make it C*V.
      const bool centric = out.operations.size() == 8;
      out.group = centric ? "D*H" : "C*V";
      out.tableGroup = centric ? "D2H" : "C2V";
      out.axes = parent.axes;
      return out;
    }
  }
  // In water with one H replaced by D, the identity and the mirror of the molecular plane remain,
  // which gives CS.
  out.group = nameOfOperations(out.operations);
  out.tableGroup = out.group;
  const std::vector<int> kind = kindsByElement(atoms);
  const Frame f = frameOf(atoms, out.centre, kind);
  out.axes = standardAxes(detail::parseGroup(out.group), out.operations, f, kind, out.tolerance);
  return out;
}

// Number of proper operations, with isotopes told apart: 2 for water, 3 for ammonia. Fewer than
// two atoms, or operations that do not form a group, give 1.
int rotationalSymmetryNumber(const AtomView& atoms) {
  const double tol = 1e-3;
  const std::vector<int> kind = kindsByElementAndMass(atoms);
  const Frame f = frameOf(atoms, centreOfMass(atoms), kind);
  if (f.n < 2) return 1;
  Vec axis{};
  std::vector<int> perm(f.n);
  std::vector<char> used(f.n);
  if (isLinear(f, tol, axis))
    return matchAtoms(f, {-1, 0, 0, 0, -1, 0, 0, 0, -1}, tol, perm, used) ? 2 : 1;
  std::vector<Operation> ops;
  if (!searchOperations(f, tol, ops)) return 1;
  int proper = 0;
  for (const Operation& op : ops)
    if (detail::determinant(op.r) > 0) ++proper;
  return proper;
}

}  // namespace vibmol::symmetry
