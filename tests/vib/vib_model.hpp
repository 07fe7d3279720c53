// Small model molecules and independent numerical helpers for the
// vibrational analysis tests: a cyclic Jacobi eigen solver, a Gauss-Jordan
// inverse, finite-difference B rows, and text helpers built on printf.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "input/molecule.hpp"
#include "vib/vib.hpp"
#include "wilson/wilson.hpp"

namespace vibtest {

// The model's own storage has room for 100 atoms, ld 300; input() hands the
// analysis F and A with ld 3N, as the driver does, and B and Fq with ld 300.
constexpr int kMatrixLd = 300;

// printf rounds to nearest on the binary value, as the formatter must.
inline std::string fixed(int w, int d, double v) {
  char buf[64];
  // Fw.0 keeps its decimal point ("87.").
  if (d == 0)
    std::snprintf(buf, sizeof buf, "%#*.0f", w, v);
  else
    std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  std::string s(buf);
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return s;
}
inline std::string integer(int w, long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*ld", w, v);
  std::string s(buf);
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return s;
}
inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh folder under the system's temporary directory, removed afterwards.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vibXXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made) path = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// Cyclic Jacobi rotations on a dense symmetric matrix (column-major, order
// n); eigenvalues ascending, eigenvectors as columns.
inline void jacobi(std::vector<double> a, int n, std::vector<double>& values,
                   std::vector<double>& vectors) {
  vectors.assign(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i) vectors[i * n + i] = 1.0;
  auto A = [&](int i, int j) -> double& { return a[j * n + i]; };
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) off += A(i, j) * A(i, j);
    if (off < 1e-30) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        if (std::fabs(A(p, q)) < 1e-300) continue;
        const double theta = (A(q, q) - A(p, p)) / (2.0 * A(p, q));
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = A(k, p), akq = A(k, q);
          A(k, p) = c * akp - s * akq;
          A(k, q) = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = A(p, k), aqk = A(q, k);
          A(p, k) = c * apk - s * aqk;
          A(q, k) = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = vectors[p * n + k], vkq = vectors[q * n + k];
          vectors[p * n + k] = c * vkp - s * vkq;
          vectors[q * n + k] = s * vkp + c * vkq;
        }
      }
    }
  }
  values.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[i] = A(i, i);
  // Ascending order with the vectors carried along.
  for (int i = 0; i < n; ++i) {
    int best = i;
    for (int j = i + 1; j < n; ++j)
      if (values[j] < values[best]) best = j;
    if (best != i) {
      std::swap(values[i], values[best]);
      for (int k = 0; k < n; ++k) std::swap(vectors[i * n + k], vectors[best * n + k]);
    }
  }
}

// Gauss-Jordan inverse with partial pivoting, column-major, order n.
inline std::vector<double> inverse(std::vector<double> a, int n) {
  std::vector<double> inv(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i) inv[i * n + i] = 1.0;
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[c * n + r]) > std::fabs(a[c * n + piv])) piv = r;
    for (int k = 0; k < n; ++k) {
      std::swap(a[k * n + c], a[k * n + piv]);
      std::swap(inv[k * n + c], inv[k * n + piv]);
    }
    const double d = a[c * n + c];
    for (int k = 0; k < n; ++k) {
      a[k * n + c] /= d;
      inv[k * n + c] /= d;
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[c * n + r];
      for (int k = 0; k < n; ++k) {
        a[k * n + r] -= f * a[k * n + c];
        inv[k * n + r] -= f * inv[k * n + c];
      }
    }
  }
  return inv;
}

// Work sized for 300 Cartesian and 300 internal coordinates (Lq with ld 300).
inline vibmol::vib::NormalModeWork largeWork() {
  vibmol::vib::NormalModeWork work;
  work.size(kMatrixLd, kMatrixLd);
  return work;
}

// Everything analyzeNormalModes reads, in the storage shapes the driver uses.
struct Model {
  vibmol::Molecule molecule;
  std::vector<double> a = std::vector<double>(kMatrixLd * kMatrixLd, 0.0);  // A(j, i) at i*300+j
  std::vector<double> b = std::vector<double>(kMatrixLd * kMatrixLd, 0.0);  // B(i, j) at j*300+i
  std::vector<double> f = std::vector<double>(kMatrixLd * kMatrixLd, 0.0);  // F(j, l) at l*300+j
  std::vector<double> fq = std::vector<double>(kMatrixLd * kMatrixLd, 0.0); // Fq(i, i') at i'*300+i
  std::vector<double> fN, aN;  // F and A with ld 3N, made by input()
  std::vector<double> dipole = std::vector<double>(900, 0.0);               // 3j+p
  std::vector<double> lambda = std::vector<double>(300, 0.0);
  std::vector<double> l = std::vector<double>(300 * 300, 0.0);
  std::ostringstream report, console, nomos;
  std::string stem = "model";
  int e = 0, q = 0, modeFileSwitch = 1;

  int n() const { return 3 * molecule.atomCount; }
  double& F(int j, int k) { return f[static_cast<std::size_t>(k) * kMatrixLd + j]; }
  double& A(int j, int i) { return a[static_cast<std::size_t>(i) * kMatrixLd + j]; }
  double& B(int i, int j) { return b[static_cast<std::size_t>(j) * kMatrixLd + i]; }
  double& D(int p, int j) { return dipole[static_cast<std::size_t>(3 * j + p)]; }
  double L(int j, int k) const { return l[static_cast<std::size_t>(k) * n() + j]; }

  void addAtom(const char* symbol, double mass, double x, double y, double z) {
    const int i = molecule.atomCount;
    molecule.resize(i + 1);
    molecule.symbol[i] = {symbol[0], symbol[1] ? symbol[1] : ' '};
    molecule.x[i] = x;
    molecule.y[i] = y;
    molecule.z[i] = z;
    molecule.setMass(i, mass);
  }

  vibmol::vib::AnalysisInput input() {
    vibmol::vib::AnalysisInput in;
    in.stem = stem;
    in.modeFileSwitch = modeFileSwitch;
    in.molecule = &molecule;
    in.externalCount = e;
    in.internalCount = q;
    in.report = &report;
    in.console = &console;
    in.nomos = &nomos;
    const auto un = static_cast<std::size_t>(n());
    fN.assign(un * un, 0.0);
    aN.assign(un * static_cast<std::size_t>(std::max(q, 1)), 0.0);
    for (std::size_t c = 0; c < un; ++c)
      for (std::size_t r = 0; r < un; ++r) fN[c * un + r] = f[c * kMatrixLd + r];
    for (std::size_t c = 0; c < static_cast<std::size_t>(q); ++c)
      for (std::size_t r = 0; r < un; ++r) aN[c * un + r] = a[c * kMatrixLd + r];
    in.a = aN;
    in.b = b;
    in.f = fN;
    in.fq = fq;
    in.ldB = kMatrixLd;
    in.masses = std::span<const double>(molecule.massPerCoordinate.data(), n());
    in.dipoleDerivatives = dipole;
    return in;
  }

  // Fq = A^T F A in mdyne/A units, as the internal stage forms it.
  void formForceConstants() {
    input();  // F and A with ld 3N
    std::vector<double> t(static_cast<std::size_t>(n()) * static_cast<std::size_t>(std::max(q, 1)));
    vibmol::wilson::internalForceConstants(n(), q, fN, n(), aN, n(), t, fq, kMatrixLd);
  }

  // Forms Fq and runs the analysis (work sized as largeWork() gives it).
  void run(vibmol::vib::NormalModeWork& work) {
    if (work.frequency.empty()) work.size(kMatrixLd, kMatrixLd);
    if (q > 0) formForceConstants();
    vibmol::vib::analyzeNormalModes(input(), work, lambda, l);
  }

  // Row i of B by central differences of a geometric quantity of the Cartesian coordinates (A).
  void setBRow(int i, const std::function<double(const std::vector<double>&)>& value) {
    std::vector<double> x(static_cast<std::size_t>(n()));
    for (int a = 0; a < molecule.atomCount; ++a) {
      x[3 * a] = molecule.x[a];
      x[3 * a + 1] = molecule.y[a];
      x[3 * a + 2] = molecule.z[a];
    }
    const double h = 1e-5;
    for (int j = 0; j < n(); ++j) {
      std::vector<double> up = x, down = x;
      up[j] += h;
      down[j] -= h;
      B(i, j) = (value(up) - value(down)) / (2.0 * h);
    }
  }

  // F = B^T K B for a diagonal valence force field k (hartree/bohr^2 per unit coordinate).
  void setForceField(const std::vector<double>& k) {
    const int nq = static_cast<int>(k.size());
    for (int j = 0; j < n(); ++j)
      for (int l2 = 0; l2 < n(); ++l2) {
        double s = 0.0;
        for (int i = 0; i < nq; ++i) s += B(i, j) * k[i] * B(i, l2);
        F(j, l2) = s;
      }
  }

  // A = M^-1 B^T (B M^-1 B^T)^-1 for the first nq rows of B.
  void setGeneralizedInverse(int nq) {
    std::vector<double> g(static_cast<std::size_t>(nq * nq), 0.0);
    for (int i = 0; i < nq; ++i)
      for (int i2 = 0; i2 < nq; ++i2) {
        double s = 0.0;
        for (int j = 0; j < n(); ++j) s += B(i, j) * B(i2, j) / molecule.massPerCoordinate[j];
        g[i2 * nq + i] = s;
      }
    const std::vector<double> gi = inverse(g, nq);
    for (int j = 0; j < n(); ++j)
      for (int i = 0; i < nq; ++i) {
        double s = 0.0;
        for (int i2 = 0; i2 < nq; ++i2) s += B(i2, j) * gi[i * nq + i2];
        A(j, i) = s / molecule.massPerCoordinate[j];
      }
  }
};

// Geometric quantities of a Cartesian vector (A, rad), atoms 0-based.
inline double distance(const std::vector<double>& x, int a, int b) {
  const double dx = x[3 * a] - x[3 * b], dy = x[3 * a + 1] - x[3 * b + 1], dz = x[3 * a + 2] - x[3 * b + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
inline double bendAngle(const std::vector<double>& x, int a, int apex, int b) {
  double u[3], v[3];
  for (int t = 0; t < 3; ++t) {
    u[t] = x[3 * a + t] - x[3 * apex + t];
    v[t] = x[3 * b + t] - x[3 * apex + t];
  }
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  return std::acos(dot / (std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                          std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
}

// Water in the xz plane, O at the origin, symmetric about z.
inline void addWater(Model& m, double r = 0.9572, double degrees = 104.52) {
  const double half = degrees * M_PI / 360.0;
  m.addAtom("O", 15.994915, 0.0, 0.0, 0.0);
  m.addAtom("H", 1.007825, r * std::sin(half), 0.0, r * std::cos(half));
  m.addAtom("H", 1.007825, -r * std::sin(half), 0.0, r * std::cos(half));
}

}  // namespace vibtest
