// Test support: normal modes of a Hessian (mass-weighted, translations and
// rotations projected out), generated molecules, and the real logs read
// through logsift's scan.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eigen/eigen.hpp"
#include "extract/extract.hpp"
#include "input/elements.hpp"
#include "symmetry/log_species.hpp"
#include "symmetry/symmetry.hpp"
#include "textio/textio.hpp"

namespace vibmol::symmetry::testing {

struct Molecule {
  std::vector<int> z;
  std::vector<double> mass, x, y, z3;  // u, Angstrom (z3: the z coordinates)
  int count() const { return static_cast<int>(z.size()); }
  void add(int atomicNumber, double px, double py, double pz) {
    z.push_back(atomicNumber);
    mass.push_back(input::isotopeMass(atomicNumber, 0));
    x.push_back(px);
    y.push_back(py);
    z3.push_back(pz);
  }
  AtomView view() const { return {z, mass, x, y, z3}; }
};

// Vibrational modes of a full Hessian (3N x 3N column-major), lowest
// (signed) eigenvalue first, the `external` ones nearest zero set aside.
struct Modes {
  int count = 0;
  std::vector<double> lambda;  // mass-weighted eigenvalues
  std::vector<double> vectors; // 3N x count, ld 3N, mass-weighted unit vectors
};

inline Modes vibrationalModes(const Molecule& m, const std::vector<double>& hessian, int external) {
  const int n = m.count(), n3 = 3 * n;
  std::vector<double> h(static_cast<std::size_t>(n3) * n3);
  for (int j = 0; j < n3; ++j)
    for (int i = 0; i < n3; ++i)
      h[static_cast<std::size_t>(j) * n3 + i] =
          hessian[static_cast<std::size_t>(j) * n3 + i] / std::sqrt(m.mass[i / 3] * m.mass[j / 3]);
  // translations and rotations about the centre of mass, orthonormalised
  double mt = 0, cx = 0, cy = 0, cz = 0;
  for (int a = 0; a < n; ++a) {
    mt += m.mass[a];
    cx += m.mass[a] * m.x[a];
    cy += m.mass[a] * m.y[a];
    cz += m.mass[a] * m.z3[a];
  }
  cx /= mt, cy /= mt, cz /= mt;
  std::vector<std::vector<double>> basis;
  for (int t = 0; t < 6; ++t) {
    std::vector<double> v(n3);
    for (int a = 0; a < n; ++a) {
      const double s = std::sqrt(m.mass[a]);
      const double r[3] = {m.x[a] - cx, m.y[a] - cy, m.z3[a] - cz};
      if (t < 3) {
        v[3 * a + t] = s;
      } else {
        const int k = t - 3;  // e_k x r
        const double e[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
        v[3 * a + 0] = s * (e[1] * r[2] - e[2] * r[1]);
        v[3 * a + 1] = s * (e[2] * r[0] - e[0] * r[2]);
        v[3 * a + 2] = s * (e[0] * r[1] - e[1] * r[0]);
      }
    }
    for (const auto& b : basis) {
      double d = 0;
      for (int i = 0; i < n3; ++i) d += b[i] * v[i];
      for (int i = 0; i < n3; ++i) v[i] -= d * b[i];
    }
    double len = 0;
    for (double c : v) len += c * c;
    len = std::sqrt(len);
    if (len < 1e-6) continue;  // the rotation about a linear molecule's axis
    for (double& c : v) c /= len;
    basis.push_back(v);
  }
  // P H P with P = 1 - sum b b^T
  auto project = [&](std::vector<double>& a) {
    for (const auto& b : basis) {
      // a <- (1 - b b^T) a (1 - b b^T)
      std::vector<double> ab(n3, 0.0);
      for (int j = 0; j < n3; ++j)
        for (int i = 0; i < n3; ++i) ab[i] += a[static_cast<std::size_t>(j) * n3 + i] * b[j];
      double bab = 0;
      for (int i = 0; i < n3; ++i) bab += b[i] * ab[i];
      for (int j = 0; j < n3; ++j)
        for (int i = 0; i < n3; ++i)
          a[static_cast<std::size_t>(j) * n3 + i] += -ab[i] * b[j] - b[i] * ab[j] + bab * b[i] * b[j];
    }
  };
  project(h);
  std::vector<double> packed(static_cast<std::size_t>(n3) * (n3 + 1) / 2);
  for (int i = 0; i < n3; ++i)
    for (int k = 0; k <= i; ++k)
      packed[static_cast<std::size_t>(i) * (i + 1) / 2 + k] =
          0.5 * (h[static_cast<std::size_t>(k) * n3 + i] + h[static_cast<std::size_t>(i) * n3 + k]);
  std::vector<double> w(n3), zv(static_cast<std::size_t>(n3) * n3), w1(n3), w2(n3);
  eigen::EigenStatus status;
  eigen::solveSymmetricEigen(n3, n3, static_cast<int>(packed.size()), packed, w, zv, w1, w2, status);
  Modes out;
  std::vector<int> order;
  for (int k = external; k < n3; ++k) order.push_back(k);  // ordered by |lambda|: zeros first
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return w[a] < w[b]; });
  out.count = static_cast<int>(order.size());
  for (int k : order) {
    out.lambda.push_back(w[k]);
    out.vectors.insert(out.vectors.end(), zv.begin() + static_cast<std::ptrdiff_t>(k) * n3,
                       zv.begin() + static_cast<std::ptrdiff_t>(k + 1) * n3);
  }
  return out;
}

// Hessian of V = sum over all pairs of w(r0) r^4 / 4 (all pairs, weights
// decaying with the reference distance): only distances enter, so it has
// every symmetry of the geometry, and it is stiff out of a plane too.
inline std::vector<double> pairPotentialHessian(const Molecule& m) {
  const int n = m.count(), n3 = 3 * n;
  std::vector<double> f(static_cast<std::size_t>(n3) * n3, 0.0);
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const double d[3] = {m.x[a] - m.x[b], m.y[a] - m.y[b], m.z3[a] - m.z3[b]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double r = std::sqrt(r2);
      const double w = std::exp(-r) * (1.0 + 0.1 * (m.z[a] + m.z[b]));
      // d2V/dd_i dd_j of w r^4/4: w (r^2 delta_ij + 2 d_i d_j)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const double k = w * ((i == j ? r2 : 0.0) + 2.0 * d[i] * d[j]);
          auto at = [&](int p, int q) -> double& { return f[static_cast<std::size_t>(q) * n3 + p]; };
          at(3 * a + i, 3 * a + j) += k;
          at(3 * b + i, 3 * b + j) += k;
          at(3 * a + i, 3 * b + j) -= k;
          at(3 * b + i, 3 * a + j) -= k;
        }
    }
  return f;
}

// ---------------------------------------------------------------------------
// Real logs.

struct LogCase {
  Molecule molecule;
  std::string pg;                  // the PG= field as it stands
  int nimag = 0;
  std::vector<double> hessian;     // full, column-major, hartree/bohr^2
  std::vector<std::vector<std::string>> species;  // per layout: the log's species, lowest mode first
};

inline std::vector<std::string> splitOn(const std::string& s, char c) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : s) {
    if (ch == c) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  out.push_back(cur);
  return out;
}

// The last frequency entry of the log, taken through logsift's scan.
inline LogCase readLog(const std::string& path) {
  LogCase c;
  std::ifstream scan(path);
  int entries = 0, chosen = -1;
  for (std::string l; std::getline(scan, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const std::string cols = extract::asColumns(l);
    const char sep = extract::entryStart(cols);
    if (sep == 0) continue;
    const auto fields = splitOn(cols.substr(1), sep);
    if (fields.size() > 3 && fields[3] == "Freq") chosen = entries;
    ++entries;
  }
  std::string answers;
  for (int k = 0; k < chosen; ++k) answers += "n\n";
  answers += "y\n";
  std::ifstream log(path, std::ios::binary);
  std::istringstream in(answers);
  std::ostringstream console, arch, xyz;
  textio::Console con(in, console);
  extract::sift(log, path, "case", con, arch, xyz);
  // the entry's stream: columns 1..70 of each line
  std::istringstream archLines(arch.str());
  std::string entry;
  for (std::string l; std::getline(archLines, l);) entry += l.substr(0, std::min<std::size_t>(70, l.size()));
  const char sep = entry.size() > 1 ? entry[1] : '\\';
  const auto fields = splitOn(entry, sep);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].rfind("PG=", 0) == 0) c.pg = fields[k].substr(3);
    if (fields[k].rfind("NImag=", 0) == 0) {
      c.nimag = std::stoi(fields[k].substr(6));
      // the next field is empty (the section break), then the Hessian
      std::string hess = k + 2 < fields.size() ? fields[k + 2] : std::string();
      for (const std::string& v : splitOn(hess, ',')) c.hessian.push_back(std::stod(v));
    }
  }
  std::istringstream g(xyz.str());
  int n = 0;
  g >> n;
  std::string title;
  std::getline(g, title);
  std::getline(g, title);
  for (int a = 0; a < n; ++a) {
    int z = 0;
    double px = 0, py = 0, pz = 0;
    g >> z >> px >> py >> pz;
    c.molecule.add(z, px, py, pz);
  }
  // the packed lower triangle by rows to the full matrix
  const int n3 = 3 * n;
  std::vector<double> full(static_cast<std::size_t>(n3) * n3);
  std::size_t at = 0;
  for (int i = 0; i < n3 && at < c.hessian.size(); ++i)
    for (int k = 0; k <= i && at < c.hessian.size(); ++k, ++at) {
      full[static_cast<std::size_t>(k) * n3 + i] = c.hessian[at];
      full[static_cast<std::size_t>(i) * n3 + k] = c.hessian[at];
    }
  c.hessian = std::move(full);
  c.species = logSpecies(path);
  return c;
}

inline std::vector<std::string> realLogs() {
  std::vector<std::string> out;
  const std::filesystem::path dir = std::filesystem::path(VIBMOL_DATA_DIR) / "logs";
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".log") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vibmol::symmetry::testing
