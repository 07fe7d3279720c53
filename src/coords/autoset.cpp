// The group recipes an automatic set uses, chosen from the bond table, the
// rings and the geometry, and run through the dialogue's own recipe code so
// that the cards are those a user would get by typing the same answers.
#include "coords/autoset.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>

#include "coords/recipes.hpp"
#include "textio/textio.hpp"

namespace vibmol::coords {
namespace {

using Neighbours = std::vector<std::vector<int>>;

// Builds a symmetric table of zero-based neighbours. Bond indices must lie in 0..atomCount-1.
// Other code reads the length of a list as the atom's valence, so a bond listed twice would count
// twice.
Neighbours neighboursOf(int atomCount, const std::vector<BondPair>& bonds) {
  Neighbours nb(static_cast<std::size_t>(atomCount));
  for (const BondPair& b : bonds) {
    nb[static_cast<std::size_t>(b.i)].push_back(b.j);
    nb[static_cast<std::size_t>(b.j)].push_back(b.i);
  }
  // Ascending order makes every later "first neighbour" choice independent of the order of the
  // bonds, and centreRecipe relies on it when it compares neighbour pairs.
  for (auto& list : nb) std::sort(list.begin(), list.end());
  return nb;
}

double distance(const Molecule& m, int a, int b) {
  const double dx = m.x[a] - m.x[b], dy = m.y[a] - m.y[b], dz = m.z[a] - m.z[b];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool contains(const std::vector<int>& list, int a) {
  return std::find(list.begin(), list.end(), a) != list.end();
}

// Zero means that no ring recipe exists for this size, as for rings of 3 or 8 atoms, and callers
// test for it.
int ringCode(std::size_t size) {
  switch (size) {
    case 4: return 10;
    case 5: return 11;
    case 6: return 12;
    case 7: return 17;
    default: return 0;
  }
}

// The centre is the middle argument, as in angleDegrees.
bool isLinear(const Molecule& m, int a, int c, int b) {
  return angleDegrees(m, a, c, b) > 180.0 - kLinearToleranceDegrees;
}

// The reference of a linear bend A-B-C: the nearest atom well off the line
// (at least 30 degrees from it, seen from B), else the fixed point -1..-3
// farthest from the line.
int linearReference(const Molecule& m, int a, int b, int c) {
  const double ax = m.x[c] - m.x[a], ay = m.y[c] - m.y[a], az = m.z[c] - m.z[a];
  const double an = std::sqrt(ax * ax + ay * ay + az * az);
  // Sine of the angle between a vector from b and the A-C direction, from the cross product. A
  // zero length gives 0.0, which counts as lying on the line and avoids dividing by zero.
  auto sineFromLine = [&](double vx, double vy, double vz) {
    const double vn = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (vn == 0.0 || an == 0.0) return 0.0;
    const double cx = vy * az - vz * ay, cy = vz * ax - vx * az, cz = vx * ay - vy * ax;
    return std::sqrt(cx * cx + cy * cy + cz * cz) / (vn * an);
  };
  // Holds a one-based atom number, so 0 can mean that none was found.
  int best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (int d = 0; d < m.atomCount; ++d) {
    if (d == a || d == b || d == c) continue;
    const double s = sineFromLine(m.x[d] - m.x[b], m.y[d] - m.y[b], m.z[d] - m.z[b]);
    const double r = distance(m, d, b);
    // A sine of 0.5 admits angles from 30 to 150 degrees. The strict distance test keeps the
    // lower-numbered atom on a tie.
    if (s >= 0.5 && r < bestDistance) {
      best = d + 1;
      bestDistance = r;
    }
  }
  if (best != 0) return best;
  // The three points lie one unit along x, y and z. With b at the origin and the molecule along x,
  // the sines are 0, 1 and 1, and the strict comparison returns -2. Starting bestSine at -1 means
  // that a point is chosen even when every sine is 0.
  int point = -1;
  double bestSine = -1.0;
  for (int k = 0; k < 3; ++k) {
    const double s = sineFromLine((k == 0 ? 1.0 : 0.0) - m.x[b], (k == 1 ? 1.0 : 0.0) - m.y[b],
                                  (k == 2 ? 1.0 : 0.0) - m.z[b]);
    if (s > bestSine) {
      bestSine = s;
      point = -(k + 1);
    }
  }
  return point;
}

// Atoms and rings are zero-based here. The molecule is held by reference and must outlive the
// graph, and each ring must list its atoms in order around the cycle, since ringNeighbours takes
// adjacent entries as bonded.
struct Graph {
  const Molecule& m;
  Neighbours nb;
  std::vector<std::vector<int>> rings;
  // A hydrogen with two or more neighbours, such as a bridging one, is not counted here and so
  // lands among the heavy atoms in centreRecipe.
  bool hydrogen(int a) const { return m.atomicNumber[a] == 1 && nb[static_cast<std::size_t>(a)].size() == 1; }
  bool terminal(int a) const { return nb[static_cast<std::size_t>(a)].size() == 1; }
  std::vector<int> ringsWith(int a) const {
    std::vector<int> list;
    for (std::size_t r = 0; r < rings.size(); ++r)
      if (contains(rings[r], a)) list.push_back(static_cast<int>(r));
    return list;
  }
  // The first ring of 4 to 7 atoms through a (-1 when none).
  int recipeRingWith(int a) const {
    for (std::size_t r = 0; r < rings.size(); ++r)
      if (ringCode(rings[r].size()) != 0 && contains(rings[r], a)) return static_cast<int>(r);
    return -1;
  }
  // a's two neighbours in ring r.
  std::pair<int, int> ringNeighbours(int r, int a) const {
    const std::vector<int>& ring = rings[static_cast<std::size_t>(r)];
    // Atom a must belong to ring r, because a failed search is not detected.
    const auto k = static_cast<std::size_t>(std::find(ring.begin(), ring.end(), a) - ring.begin());
    // The size is added before subtracting 1 because the index is unsigned. In ring {4, 7, 9, 2},
    // atom 4 has k = 0, so p is 2, q is 7 and the result is {2, 7}.
    const int p = ring[(k + ring.size() - 1) % ring.size()], q = ring[(k + 1) % ring.size()];
    return {std::min(p, q), std::max(p, q)};
  }
};

// The answer for centre c, or code 0 when no recipe fits.
GroupAnswer centreRecipe(const Graph& g, int c) {
  const Molecule& m = g.m;
  const std::vector<int>& nb = g.nb[static_cast<std::size_t>(c)];
  std::vector<int> hs, heavy;
  // Both lists keep the ascending order of nb.
  for (int a : nb) (g.hydrogen(a) ? hs : heavy).push_back(a);
  // Recipes take one-based atom numbers, so the shift is made here once for all the zero-based
  // atoms.
  auto typed = [](int code, std::initializer_list<int> zeroBased) {
    GroupAnswer answer{code, {}};
    for (int a : zeroBased) answer.atoms.push_back(a + 1);
    return answer;
  };
  const int ring = g.recipeRingWith(c);

  if (nb.size() == 2) {
    const int a = nb[0], b = nb[1];
    // This test precedes the ring check, so a linear ring atom still gets its linear bend.
    if (isLinear(m, a, c, b)) {
      GroupAnswer answer = typed(19, {a, c, b});
      // The reference is already one-based or negative, so it is appended directly instead of
      // going through typed, which would add 1.
      answer.atoms.push_back(linearReference(m, a, c, b));
      return answer;
    }
    // The ring recipe holds the angle of a ring atom with two neighbours.
    if (ring >= 0) return {};
    if (hs.size() == 1) return typed(13, {heavy.empty() ? nb[0] : heavy[0], hs[0], c});
    return typed(13, {a, b, c});
  }

  if (nb.size() == 3) {
    if (ring >= 0) {
      const auto [a, b] = g.ringNeighbours(ring, c);
      // x ends as the one neighbour that is not next to c in the ring.
      int x = nb[0];
      for (int n : nb)
        if (n != a && n != b) x = n;
      // Only a terminal oxygen or sulphur outside the ring selects code 15; any other substituent
      // gets 20.
      const bool carbonyl = g.terminal(x) && (m.atomicNumber[x] == 8 || m.atomicNumber[x] == 16);
      return typed(carbonyl ? 15 : 20, {c, x, a, b});
    }
    const double sum = angleDegrees(m, nb[0], c, nb[1]) + angleDegrees(m, nb[0], c, nb[2]) +
                       angleDegrees(m, nb[1], c, nb[2]);
    // The three angles around a flat centre add up to 360 degrees, while a pyramidal one falls
    // short: three angles of 109.5 give 328.5.
    const bool planar = std::fabs(sum - 360.0) <= kPlanarToleranceDegrees;
    if (hs.size() == 2 && heavy.size() == 1) return typed(planar ? 5 : 8, {c, heavy[0], hs[0], hs[1]});
    // "H" is a hydrogen when there is one, else the longest bond; =X the
    // shortest of the other two.
    std::vector<int> rest = nb;
    int h = -1;
    if (!hs.empty()) {
      h = hs[0];
    } else {
      // On equal lengths the later neighbour wins. With bonds of 1.20, 1.34 and 1.34 in list
      // order, the third atom becomes h and the first becomes x.
      h = rest[0];
      for (int n : rest)
        if (distance(m, c, n) >= distance(m, c, h)) h = n;
    }
    rest.erase(std::find(rest.begin(), rest.end(), h));
    int x = rest[0], y = rest[1];
    if (distance(m, c, y) < distance(m, c, x)) std::swap(x, y);
    return typed(planar ? 6 : 9, {c, x, y, h});
  }

  if (nb.size() == 4) {
    // Counts rings of every size, unlike recipeRingWith, so a three-membered ring also matters
    // below.
    const std::vector<int> rings = g.ringsWith(c);
    if (rings.size() >= 2 && heavy.size() == 4) {
      // A spiro atom: two rings that meet only here, two neighbours in each.
      for (std::size_t p = 0; p < rings.size(); ++p)
        for (std::size_t q = p + 1; q < rings.size(); ++q) {
          const auto& r1 = g.rings[static_cast<std::size_t>(rings[p])];
          const auto& r2 = g.rings[static_cast<std::size_t>(rings[q])];
          int shared = 0;
          for (int a : r1) shared += contains(r2, a) ? 1 : 0;
          // Both rings contain c, so a count of 1 means they share nothing else. Fused rings share
          // at least two atoms and are passed over.
          if (shared != 1) continue;
          const auto [a, b] = g.ringNeighbours(rings[p], c);
          const auto [d, e] = g.ringNeighbours(rings[q], c);
          return typed(18, {c, a, b, d, e});
        }
    }
    if (rings.size() >= 2 && hs.size() == 1) return typed(16, {c, heavy[0], heavy[1], heavy[2], hs[0]});
    if (rings.empty()) {
      // Methyl and its kin (CF3, CCl3, CH4): three terminal atoms of one element.
      for (int k = 0; k < 4; ++k) {
        // With c = 1 and neighbours 2, 5, 6, 7, the last three being hydrogens, same becomes {5,
        // 6, 7} and x is 2, so the answer is code 3 with atoms 2, 6, 7, 8, 3. In CH4 all four
        // match, and the fourth serves as x.
        std::vector<int> same;
        for (int a : nb)
          if (g.terminal(a) && m.atomicNumber[a] == m.atomicNumber[nb[static_cast<std::size_t>(k)]]) same.push_back(a);
        if (same.size() >= 3 && g.terminal(nb[static_cast<std::size_t>(k)])) {
          int x = -1;
          for (int a : nb)
            if (a != same[0] && a != same[1] && a != same[2]) x = a;
          return typed(3, {c, same[0], same[1], same[2], x});
        }
      }
    }
    if (hs.size() == 2 && heavy.size() == 2) {
      // The pairs can be compared directly because heavy is ascending and ringNeighbours returns
      // the smaller index first.
      const bool inRing = ring >= 0 && g.ringNeighbours(ring, c) == std::pair(heavy[0], heavy[1]);
      return typed(inRing ? 14 : 4, {c, heavy[0], heavy[1], hs[0], hs[1]});
    }
    // Any other tetrahedral centre: the ring neighbours first, a hydrogen last.
    std::vector<int> order;
    if (ring >= 0) {
      const auto [a, b] = g.ringNeighbours(ring, c);
      order = {a, b};
    }
    for (int a : heavy)
      if (!contains(order, a)) order.push_back(a);
    for (int a : hs)
      if (!contains(order, a)) order.push_back(a);
    if (!hs.empty()) {
      order.erase(std::find(order.begin(), order.end(), hs[0]));
      order.push_back(hs[0]);
    }
    return typed(7, {c, order[0], order[1], order[2], order[3]});
  }
  // Centres with no neighbour, one, or more than four get no recipe.
  return {};
}

}  // namespace

// Adds pairs to the bond table until all atoms are connected, using a union-find forest in part:
// first every short contact between separate fragments, then the shortest remaining links. A table
// that is already connected comes back in its given order; otherwise the result is sorted.
std::vector<BondPair> joinedBondTable(const Molecule& m, const std::vector<BondPair>& bonds) {
  const int n = m.atomCount;
  std::vector<int> part(static_cast<std::size_t>(n));
  for (int a = 0; a < n; ++a) part[static_cast<std::size_t>(a)] = a;
  auto root = [&part](int a) {
    while (part[static_cast<std::size_t>(a)] != a) a = part[static_cast<std::size_t>(a)];
    return a;
  };
  // Joining two atoms of the same part changes nothing, since the root is then pointed at itself.
  auto join = [&](int a, int b) { part[static_cast<std::size_t>(root(a))] = root(b); };
  for (const BondPair& b : bonds) join(b.i, b.j);
  // Records the fragments before any contact is added. Testing root() in the contact loop instead
  // would stop at the first contact between two fragments and lose the others.
  std::vector<int> fragment(static_cast<std::size_t>(n));
  int fragments = 0;
  for (int a = 0; a < n; ++a) {
    fragment[static_cast<std::size_t>(a)] = root(a);
    fragments += root(a) == a ? 1 : 0;
  }
  std::vector<BondPair> joined = bonds;
  if (fragments <= 1) return joined;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (fragment[static_cast<std::size_t>(i)] == fragment[static_cast<std::size_t>(j)]) continue;
      // Radii that add up to 1.4 give a limit of 1.75, which kContactFactor then scales.
      const double limit = 1.25 * (static_cast<double>(bondRadius(m.atomicNumber[i])) +
                                   static_cast<double>(bondRadius(m.atomicNumber[j])));
      if (distance(m, i, j) <= kContactFactor * limit) {
        joined.push_back({i, j});
        join(i, j);
      }
    }
  // Each pass links the closest two atoms of different parts, so the number of parts drops by one
  // until no such pair is left and bi stays -1.
  for (;;) {
    int bi = -1, bj = -1;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (root(i) != root(j) && distance(m, i, j) < best) {
          best = distance(m, i, j);
          bi = i;
          bj = j;
        }
    if (bi < 0) break;
    joined.push_back({bi, bj});
    join(bi, bj);
  }
  std::sort(joined.begin(), joined.end(), [](const BondPair& p, const BondPair& q) {
    return p.i != q.i ? p.i < q.i : p.j < q.j;
  });
  return joined;
}

// Angle a-c-b with its apex at c, from 0 to 180 degrees. If an end atom coincides with c, both
// atan2 arguments are zero and the result is 0.
double angleDegrees(const Molecule& m, int a, int c, int b) {
  const double ux = m.x[a] - m.x[c], uy = m.y[a] - m.y[c], uz = m.z[a] - m.z[c];
  const double vx = m.x[b] - m.x[c], vy = m.y[b] - m.y[c], vz = m.z[b] - m.z[c];
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  // atan2 of |u x v| and u.v stays accurate near 0 and 180 degrees.
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ux * vx + uy * vy + uz * vz) *
         (180.0 / std::numbers::pi);
}

// Answers come out in a fixed order: bond stretches, rings, centres by atom index, then torsions.
// Neighbours and rings come from the joined table, so contacts between fragments also shape the
// centres.
std::vector<GroupAnswer> chooseGroupRecipes(const Molecule& molecule,
                                            const std::vector<BondPair>& bonds) {
  const std::vector<BondPair> joined = joinedBondTable(molecule, bonds);
  Graph g{molecule, neighboursOf(molecule.atomCount, joined),
          smallestSetOfSmallestRings(molecule.atomCount, joined)};
  std::vector<GroupAnswer> answers;
  if (!bonds.empty()) answers.push_back({1, {}});
  for (const auto& ring : g.rings) {
    const int code = ringCode(ring.size());
    if (code == 0) continue;
    GroupAnswer answer{code, {}};
    for (int a : ring) answer.atoms.push_back(a + 1);
    answers.push_back(answer);
  }
  for (int c = 0; c < molecule.atomCount; ++c) {
    GroupAnswer answer = centreRecipe(g, c);
    if (answer.code != 0) answers.push_back(answer);
  }
  // Torsions about bonds outside rings, when no angle at either end is linear.
  auto inRing = [&g](const BondPair& b) {
    // Only atoms next to each other in the ring count, in either direction and with the last
    // wrapping to the first. A bond between two atoms of different rings is therefore not a ring
    // bond.
    for (const auto& ring : g.rings)
      for (std::size_t k = 0; k < ring.size(); ++k) {
        const int p = ring[k], q = ring[(k + 1) % ring.size()];
        if ((p == b.i && q == b.j) || (p == b.j && q == b.i)) return true;
      }
    return false;
  };
  // Walks the original bonds, so no torsion is made about an added contact, although the neighbour
  // counts do include such contacts.
  for (const BondPair& b : bonds) {
    const auto& ni = g.nb[static_cast<std::size_t>(b.i)];
    const auto& nj = g.nb[static_cast<std::size_t>(b.j)];
    // A torsion needs a further atom at each end.
    if (ni.size() < 2 || nj.size() < 2 || inRing(b)) continue;
    bool linear = false;
    // A torsion is undefined when three of its atoms are in line, so one linear angle at either
    // end drops the bond; H-C-C-H in acetylene gives none.
    for (int x : ni) linear = linear || (x != b.j && isLinear(molecule, x, b.i, b.j));
    for (int y : nj) linear = linear || (y != b.i && isLinear(molecule, b.i, b.j, y));
    if (!linear) answers.push_back({2, {b.i + 1, b.j + 1}});
  }
  return answers;
}

// Replays one answer as if it had been typed and returns the number of coordinates it opened.
// Atoms 5, 2, 7 become the line "5 2 7 " read by the scripted console, while the recipe's code is
// passed directly.
int applyGroupAnswer(const GroupAnswer& answer, std::ostream& cards, std::ostream& answers,
                     ListingFile& listing, const Molecule& molecule,
                     const std::vector<BondPair>& bonds, std::ostream& prompts) {
  std::string typedLine;
  for (int a : answer.atoms) typedLine += std::to_string(a) + " ";
  typedLine += "\n";
  std::istringstream in(typedLine);
  textio::Console scripted(in, prompts);
  // Cards are collected here first so that they can be counted before being passed on.
  std::ostringstream written;
  int definedCount = 0;
  detail::DialogueContext context{scripted, written, answers, listing, molecule, bonds,
                                  definedCount};
  detail::logAnswer(answers, std::span<const int>(&answer.code, 1));
  if (answer.code == 1)
    detail::allBondStretches(context);
  else
    detail::runGroupRecipe(answer.code, context);
  const std::string text = written.str();
  int opened = 0;
  bool lineStart = true;
  for (char ch : text) {
    // Only a K in the first column opens a coordinate, so continuation lines and a K further along
    // are not counted.
    if (lineStart && ch == 'K') ++opened;
    lineStart = ch == '\n';
  }
  cards << text;
  return opened;
}

// Lists single primitives in the order stretches, bends, out-of-plane bends, torsions, with
// one-based atoms. Unlike chooseGroupRecipes, it also takes torsions about ring bonds and added
// contacts.
std::vector<Primitive> candidatePrimitives(const Molecule& molecule,
                                           const std::vector<BondPair>& bonds) {
  const std::vector<BondPair> joined = joinedBondTable(molecule, bonds);
  const Neighbours nb = neighboursOf(molecule.atomCount, joined);
  std::vector<Primitive> list;
  auto make = [](const char* type, std::initializer_list<int> zeroBased) {
    Primitive p;
    // Exactly four characters are copied, which is why "OUT " carries a trailing space.
    std::copy(type, type + 4, p.type.begin());
    std::size_t k = 0;
    for (int a : zeroBased) p.atoms[k++] = a + 1;
    return p;
  };
  // Excludes angles near 0 as well as near 180 degrees, since both leave the three atoms without a
  // well-defined plane.
  auto bent = [&molecule](int a, int c, int b) {
    const double angle = angleDegrees(molecule, a, c, b);
    return angle > kLinearToleranceDegrees && angle < 180.0 - kLinearToleranceDegrees;
  };
  // Only pairs added by joinedBondTable give a stretch here; those already in bonds are skipped.
  for (const BondPair& b : joined)
    if (std::find(bonds.begin(), bonds.end(), b) == bonds.end()) list.push_back(make("STRE", {b.i, b.j}));
  for (int c = 0; c < molecule.atomCount; ++c) {
    const auto& n = nb[static_cast<std::size_t>(c)];
    for (std::size_t i = 0; i < n.size(); ++i)
      for (std::size_t j = i + 1; j < n.size(); ++j)
        if (bent(n[i], c, n[j])) list.push_back(make("BEND", {n[i], n[j], c}));
  }
  for (int c = 0; c < molecule.atomCount; ++c) {
    const auto& n = nb[static_cast<std::size_t>(c)];
    if (n.size() != 3) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      // Each neighbour in turn is the atom that leaves the plane, and the other two define that
      // plane with c, so they must not be in line with it. For k = 1, p is n[2] and q is n[0],
      // hence the min and max.
      const int p = n[(k + 1) % 3], q = n[(k + 2) % 3];
      if (bent(p, c, q)) list.push_back(make("OUT ", {n[k], std::min(p, q), std::max(p, q), c}));
    }
  }
  // The test x != y rejects three-membered rings, where both ends would be the same atom.
  for (const BondPair& b : joined)
    for (int x : nb[static_cast<std::size_t>(b.i)])
      for (int y : nb[static_cast<std::size_t>(b.j)])
        if (x != b.j && y != b.i && x != y && bent(x, b.i, b.j) && bent(b.i, b.j, y))
          list.push_back(make("TORS", {x, b.i, b.j, y}));
  return list;
}

// The weight is the same +1. for every primitive, so only the type and the atoms differ between
// cards.
void writePrimitiveCard(std::ostream& cards, const Primitive& primitive, std::ostream& console) {
  detail::writeCard(cards, true, detail::Weight{"+1.", 0.0}, primitive.typeName(),
                    primitive.atoms, console);
}

}  // namespace vibmol::coords
