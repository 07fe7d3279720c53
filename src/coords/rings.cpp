// The smallest set of smallest rings: candidate rings from the shortest-path
// trees of every atom (each ring closed by one bond), the shortest first,
// kept when independent of those kept before over GF(2) on their bonds.
// No ring-perception library: the molecules here are small, and this keeps
// the build to the compiler and the test framework.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "coords/autoset.hpp"

namespace vibmol::coords {
namespace {

struct Candidate {
  std::vector<int> atoms;   // ring order
  std::vector<int> sorted;  // the same atoms in increasing order (tie order)
  std::vector<int> bonds;   // bond indices, increasing
};

// From the lowest atom, towards the lower of its two ring neighbours.
std::vector<int> ringOrder(std::vector<int> ring) {
  const auto first = std::min_element(ring.begin(), ring.end());
  std::rotate(ring.begin(), first, ring.end());
  if (ring.size() > 2 && ring.back() < ring[1]) std::reverse(ring.begin() + 1, ring.end());
  return ring;
}

}  // namespace

std::vector<std::vector<int>> smallestSetOfSmallestRings(int atomCount,
                                                         std::span<const BondPair> bonds) {
  const int n = atomCount;
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(n));
  for (const BondPair& b : bonds) {
    adjacent[static_cast<std::size_t>(b.i)].push_back(b.j);
    adjacent[static_cast<std::size_t>(b.j)].push_back(b.i);
  }
  // Only the 2-core can hold rings: strip atoms with one neighbour, repeatedly.
  std::vector<int> degree(static_cast<std::size_t>(n));
  std::vector<bool> inCore(static_cast<std::size_t>(n), true);
  std::vector<int> stack;
  for (int a = 0; a < n; ++a) {
    degree[static_cast<std::size_t>(a)] = static_cast<int>(adjacent[static_cast<std::size_t>(a)].size());
    if (degree[static_cast<std::size_t>(a)] < 2) stack.push_back(a);
  }
  while (!stack.empty()) {
    const int a = stack.back();
    stack.pop_back();
    if (!inCore[static_cast<std::size_t>(a)]) continue;
    inCore[static_cast<std::size_t>(a)] = false;
    for (int b : adjacent[static_cast<std::size_t>(a)])
      if (inCore[static_cast<std::size_t>(b)] && --degree[static_cast<std::size_t>(b)] < 2)
        stack.push_back(b);
  }
  std::vector<std::vector<int>> core(static_cast<std::size_t>(n));
  std::vector<std::pair<int, int>> coreBonds;
  for (const BondPair& b : bonds) {
    if (!inCore[static_cast<std::size_t>(b.i)] || !inCore[static_cast<std::size_t>(b.j)]) continue;
    core[static_cast<std::size_t>(b.i)].push_back(b.j);
    core[static_cast<std::size_t>(b.j)].push_back(b.i);
    coreBonds.emplace_back(std::min(b.i, b.j), std::max(b.i, b.j));
  }
  for (auto& list : core) std::sort(list.begin(), list.end());
  std::sort(coreBonds.begin(), coreBonds.end());
  coreBonds.erase(std::unique(coreBonds.begin(), coreBonds.end()), coreBonds.end());
  auto bondIndex = [&](int a, int b) {
    const std::pair<int, int> key(std::min(a, b), std::max(a, b));
    return static_cast<int>(std::lower_bound(coreBonds.begin(), coreBonds.end(), key) -
                            coreBonds.begin());
  };

  // Ring count: bonds - atoms + connected parts, over the core.
  int coreAtoms = 0, parts = 0;
  std::vector<int> part(static_cast<std::size_t>(n), -1);
  for (int a = 0; a < n; ++a) {
    if (!inCore[static_cast<std::size_t>(a)]) continue;
    ++coreAtoms;
    if (part[static_cast<std::size_t>(a)] >= 0) continue;
    std::vector<int> todo{a};
    part[static_cast<std::size_t>(a)] = parts;
    while (!todo.empty()) {
      const int c = todo.back();
      todo.pop_back();
      for (int d : core[static_cast<std::size_t>(c)])
        if (part[static_cast<std::size_t>(d)] < 0) {
          part[static_cast<std::size_t>(d)] = parts;
          todo.push_back(d);
        }
    }
    ++parts;
  }
  const int ringCount = static_cast<int>(coreBonds.size()) - coreAtoms + parts;
  if (ringCount <= 0) return {};

  // Candidates: from every atom v, the ring made of the tree paths to the two
  // ends of a bond (x, y) whose distances from v differ by at most one.
  std::set<std::vector<int>> seen;
  std::vector<Candidate> candidates;
  std::vector<int> distance(static_cast<std::size_t>(n)), parent(static_cast<std::size_t>(n));
  for (int v = 0; v < n; ++v) {
    if (!inCore[static_cast<std::size_t>(v)]) continue;
    std::fill(distance.begin(), distance.end(), -1);
    std::fill(parent.begin(), parent.end(), -1);
    std::deque<int> queue{v};
    distance[static_cast<std::size_t>(v)] = 0;
    while (!queue.empty()) {
      const int c = queue.front();
      queue.pop_front();
      for (int d : core[static_cast<std::size_t>(c)])
        if (distance[static_cast<std::size_t>(d)] < 0) {
          distance[static_cast<std::size_t>(d)] = distance[static_cast<std::size_t>(c)] + 1;
          parent[static_cast<std::size_t>(d)] = c;
          queue.push_back(d);
        }
    }
    for (const auto& [x, y] : coreBonds) {
      const int dx = distance[static_cast<std::size_t>(x)], dy = distance[static_cast<std::size_t>(y)];
      if (dx < 0 || dy < 0 || dx - dy > 1 || dy - dx > 1) continue;
      if (parent[static_cast<std::size_t>(x)] == y || parent[static_cast<std::size_t>(y)] == x) continue;
      std::vector<int> toX, toY;
      for (int c = x; c != v; c = parent[static_cast<std::size_t>(c)]) toX.push_back(c);
      for (int c = y; c != v; c = parent[static_cast<std::size_t>(c)]) toY.push_back(c);
      // The two paths must meet only at v.
      std::vector<int> a = toX, b = toY;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      std::vector<int> common;
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
      if (!common.empty()) continue;
      std::vector<int> ring{v};
      ring.insert(ring.end(), toX.rbegin(), toX.rend());
      ring.insert(ring.end(), toY.begin(), toY.end());
      Candidate c;
      for (std::size_t k = 0; k < ring.size(); ++k)
        c.bonds.push_back(bondIndex(ring[k], ring[(k + 1) % ring.size()]));
      std::sort(c.bonds.begin(), c.bonds.end());
      if (!seen.insert(c.bonds).second) continue;
      c.atoms = ringOrder(ring);
      c.sorted = ring;
      std::sort(c.sorted.begin(), c.sorted.end());
      candidates.push_back(std::move(c));
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& p, const Candidate& q) {
    if (p.atoms.size() != q.atoms.size()) return p.atoms.size() < q.atoms.size();
    if (p.sorted != q.sorted) return p.sorted < q.sorted;
    return p.atoms < q.atoms;
  });

  // Independence over GF(2): each kept ring's bond set, reduced against the
  // ones before, with its lowest bond as pivot.
  const std::size_t words = (coreBonds.size() + 63) / 64;
  std::vector<std::vector<std::uint64_t>> basis;
  std::vector<int> pivots;
  std::vector<std::vector<int>> rings;
  for (const Candidate& c : candidates) {
    std::vector<std::uint64_t> bits(words, 0);
    for (int b : c.bonds) bits[static_cast<std::size_t>(b) / 64] |= std::uint64_t{1} << (b % 64);
    for (std::size_t k = 0; k < basis.size(); ++k) {
      const int p = pivots[k];
      if ((bits[static_cast<std::size_t>(p) / 64] >> (p % 64)) & 1U)
        for (std::size_t w = 0; w < words; ++w) bits[w] ^= basis[k][w];
    }
    int pivot = -1;
    for (std::size_t w = 0; w < words && pivot < 0; ++w)
      if (bits[w] != 0) pivot = static_cast<int>(w * 64) + __builtin_ctzll(bits[w]);
    if (pivot < 0) continue;
    basis.push_back(std::move(bits));
    pivots.push_back(pivot);
    rings.push_back(c.atoms);
    if (static_cast<int>(rings.size()) == ringCount) break;
  }
  return rings;
}

}  // namespace vibmol::coords
