// Molecules for the diagnosis and completion tests: geometries read from the
// orientation tables of a log (by a reader of the tests' own), a few built
// by hand, and an independent rank of a set of B rows.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/elements.hpp"
#include "input/molecule.hpp"

namespace wtest {

// The last "Input orientation:" or "Z-Matrix orientation:" table of the log,
// else its last "Standard orientation:" table; false when there is none.
inline bool readLogGeometry(const std::string& path, vibmol::Molecule& m) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  auto lastTable = [&](std::initializer_list<const char*> heads) {
    long found = -1;
    for (std::size_t i = 0; i < lines.size(); ++i)
      for (const char* h : heads)
        if (lines[i].find(h) != std::string::npos) found = static_cast<long>(i);
    return found;
  };
  long at = lastTable({"Input orientation:", "Z-Matrix orientation:"});
  if (at < 0) at = lastTable({"Standard orientation:"});
  if (at < 0) return false;
  m = vibmol::Molecule{};
  for (std::size_t i = static_cast<std::size_t>(at) + 5; i < lines.size(); ++i) {
    if (lines[i].find("----") != std::string::npos) break;
    std::istringstream row(lines[i]);
    std::vector<double> v;
    for (double d; row >> d;) v.push_back(d);
    if (v.size() < 5) return false;
    const int z = static_cast<int>(v[1]);
    if (z < 1) continue;  // dummy centres
    const int a = m.atomCount;
    m.resize(a + 1);
    m.atomicNumber[a] = z;
    const auto s = vibmol::input::elementSymbol(z);
    m.symbol[a] = {s[0], s[1]};
    m.x[a] = v[v.size() - 3];
    m.y[a] = v[v.size() - 2];
    m.z[a] = v[v.size() - 1];
  }
  vibmol::input::assignStandardMasses(m);
  return m.atomCount > 0;
}

inline vibmol::Molecule build(std::initializer_list<std::array<double, 4>> atoms) {
  vibmol::Molecule m;
  m.resize(static_cast<int>(atoms.size()));
  int k = 0;
  for (const auto& a : atoms) {
    m.atomicNumber[k] = static_cast<int>(a[0]);
    const auto s = vibmol::input::elementSymbol(m.atomicNumber[k]);
    m.symbol[k] = {s[0], s[1]};
    m.x[k] = a[1];
    m.y[k] = a[2];
    m.z[k] = a[3];
    ++k;
  }
  vibmol::input::assignStandardMasses(m);
  return m;
}

// Water: O1 at the origin, H2 and H3 at 0.96 A, 104.5 degrees.
inline vibmol::Molecule water() {
  const double h = 104.5 / 2 * M_PI / 180;
  return build({{8, 0, 0, 0}, {1, 0.96 * std::sin(h), 0.96 * std::cos(h), 0},
                {1, -0.96 * std::sin(h), 0.96 * std::cos(h), 0}});
}

// HCN on the z axis: C1, N2, H3.
inline vibmol::Molecule hcn() { return build({{6, 0, 0, 0}, {7, 0, 0, 1.156}, {1, 0, 0, -1.064}}); }

// A row of `rings` fused benzene rings in the xy plane (naphthalene for 2,
// anthracene for 3): C-C 1.40 A, C-H 1.08 A, carbons first.
inline vibmol::Molecule acene(int rings) {
  std::vector<std::array<double, 2>> carbons;
  const double r = 1.40;
  for (int k = 0; k < rings; ++k) {
    const double cx = k * std::sqrt(3.0) * r;
    for (int v = 0; v < 6; ++v) {
      const double t = (30.0 + 60.0 * v) * M_PI / 180;
      const std::array<double, 2> p{cx + r * std::cos(t), r * std::sin(t)};
      bool seen = false;
      for (const auto& q : carbons) seen = seen || std::hypot(p[0] - q[0], p[1] - q[1]) < 0.01;
      if (!seen) carbons.push_back(p);
    }
  }
  vibmol::Molecule m;
  int hydrogens = 0;
  for (std::size_t c = 0; c < carbons.size(); ++c) {
    int near = 0;
    for (const auto& q : carbons)
      near += std::hypot(carbons[c][0] - q[0], carbons[c][1] - q[1]) < 1.5 ? 1 : 0;
    hydrogens += near == 3 ? 1 : 0;  // itself and two neighbours
  }
  m.resize(static_cast<int>(carbons.size()) + hydrogens);
  m.atomCount = 0;
  for (const auto& p : carbons) {
    const int k = m.atomCount++;
    m.atomicNumber[k] = 6;
    m.symbol[k] = {'C', ' '};
    m.x[k] = p[0];
    m.y[k] = p[1];
  }
  const int nc = m.atomCount;
  m.atomCount = nc + hydrogens;
  int next = nc;
  for (int c = 0; c < nc; ++c) {
    std::vector<int> nb;
    for (int d = 0; d < nc; ++d)
      if (d != c && std::hypot(m.x[c] - m.x[d], m.y[c] - m.y[d]) < 1.5) nb.push_back(d);
    if (nb.size() != 2) continue;
    double dx = 2 * m.x[c] - m.x[nb[0]] - m.x[nb[1]], dy = 2 * m.y[c] - m.y[nb[0]] - m.y[nb[1]];
    const double n = std::hypot(dx, dy);
    const int h = next++;
    m.atomicNumber[h] = 1;
    m.symbol[h] = {'H', ' '};
    m.x[h] = m.x[c] + 1.08 * dx / n;
    m.y[h] = m.y[c] + 1.08 * dy / n;
  }
  vibmol::input::assignStandardMasses(m);
  return m;
}

// Cyclopropane: C1-C3 a ring of 1.51 A in the xy plane, two H on each
// carbon above and below, 1.08 A out along the bisector.
inline vibmol::Molecule cyclopropane() {
  vibmol::Molecule m;
  m.resize(9);
  const double r = 1.51 / std::sqrt(3.0);
  const double c = 1.08 * std::cos(58 * M_PI / 180), s = 1.08 * std::sin(58 * M_PI / 180);
  for (int k = 0; k < 3; ++k) {
    const double t = 2 * M_PI * k / 3;
    m.atomicNumber[k] = 6;
    m.x[k] = r * std::cos(t);
    m.y[k] = r * std::sin(t);
    for (int h = 0; h < 2; ++h) {
      const int a = 3 + 2 * k + h;
      m.atomicNumber[a] = 1;
      m.x[a] = (r + c) * std::cos(t);
      m.y[a] = (r + c) * std::sin(t);
      m.z[a] = h == 0 ? s : -s;
    }
  }
  m.atomCount = 9;
  for (int a = 0; a < 9; ++a) {
    const auto sym = vibmol::input::elementSymbol(m.atomicNumber[a]);
    m.symbol[a] = {sym[0], sym[1]};
  }
  vibmol::input::assignStandardMasses(m);
  return m;
}

// Cubane: carbons on the corners of a cube of edge 1.56 A, each hydrogen
// 1.09 A further out along the body diagonal.
inline vibmol::Molecule cubane() {
  vibmol::Molecule m;
  m.resize(16);
  m.atomCount = 0;
  const double a = 0.78, b = 0.78 + 1.09 / std::sqrt(3.0);
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 8; ++k) {
      const double f = pass == 0 ? a : b;
      const int i = m.atomCount++;
      m.atomicNumber[i] = pass == 0 ? 6 : 1;
      m.symbol[i] = {pass == 0 ? 'C' : 'H', ' '};
      m.x[i] = (k & 1 ? f : -f);
      m.y[i] = (k & 2 ? f : -f);
      m.z[i] = (k & 4 ? f : -f);
    }
  vibmol::input::assignStandardMasses(m);
  return m;
}

// SF6: fluorines at 1.56 A on the axes; six neighbours, which no recipe takes.
inline vibmol::Molecule sulfurHexafluoride() {
  const double r = 1.56;
  return build({{16, 0, 0, 0}, {9, r, 0, 0}, {9, -r, 0, 0}, {9, 0, r, 0},
                {9, 0, -r, 0}, {9, 0, 0, r}, {9, 0, 0, -r}});
}

// 5 for a molecule on a line, else 6.
inline int externalModes(const vibmol::Molecule& m) {
  if (m.atomCount < 3) return 5;
  const double ax = m.x[1] - m.x[0], ay = m.y[1] - m.y[0], az = m.z[1] - m.z[0];
  for (int a = 2; a < m.atomCount; ++a) {
    const double bx = m.x[a] - m.x[0], by = m.y[a] - m.y[0], bz = m.z[a] - m.z[0];
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    if (std::sqrt(cx * cx + cy * cy + cz * cz) > 1e-3) return 6;
  }
  return 5;
}

inline int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Rank of the rows (each n long) by Gaussian elimination with complete
// pivoting; an element below tol times the largest counts as zero.
inline int rankOf(std::vector<std::vector<double>> rows, double tol = 1e-9) {
  double largest = 0.0;
  for (const auto& r : rows)
    for (double v : r) largest = std::max(largest, std::fabs(v));
  int rank = 0;
  const std::size_t n = rows.empty() ? 0 : rows[0].size();
  std::vector<bool> rowUsed(rows.size(), false);
  for (;;) {
    double best = 0.0;
    std::size_t bi = 0, bj = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rowUsed[i])
        for (std::size_t j = 0; j < n; ++j)
          if (std::fabs(rows[i][j]) > best) {
            best = std::fabs(rows[i][j]);
            bi = i;
            bj = j;
          }
    if (best <= tol * largest) return rank;
    rowUsed[bi] = true;
    ++rank;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rowUsed[i]) continue;
      const double f = rows[i][bj] / rows[bi][bj];
      if (f != 0.0)
        for (std::size_t j = 0; j < n; ++j) rows[i][j] -= f * rows[bi][j];
    }
  }
}

}  // namespace wtest
