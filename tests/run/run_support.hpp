// Helpers of the whole-program tests: a fresh folder per test, running a
// built program there with a scripted standard input, small model molecules
// written as archive entries, a Jacobi eigen solver and Wilson's GF route of
// its own, and readers of the report sections the tests check (modes,
// intensities, printed matrices, masses and geometry, the coordinate listing,
// the potential energy distribution and the summary of a completed set).
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace runtest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file the test cannot write would leave the program reading something
// else, so it stops the test instead.
inline void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

inline std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

inline bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& prefix = "vibmol-run") {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = buf.data();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const std::string& name) const { return path / name; }
};

struct RunResult {
  int status = -1;  // -1 when the program did not exit by itself (a signal)
  std::string out, err;
};

// Runs `program args` in `dir` with `input` on standard input. A sanitizer
// report exits with its own status, so that it never passes for the
// program's error status 1.
inline RunResult runIn(const TempDir& dir, const std::string& program, const std::string& args,
                       const std::string& input) {
  writeFile(dir / "stdin.txt", input);
  const std::string command = "cd '" + dir.path.string() +
                              "' && ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=exitcode=87 '" +
                              program + "' " + args + " < stdin.txt > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = readFile(dir / "stdout.txt");
  r.err = readFile(dir / "stderr.txt");
  return r;
}

// An answer script of tests/run/answers/.
inline std::string answers(const std::string& name) {
  const std::string text = readFile(fs::path(VIBMOL_TEST_DIR) / "run" / "answers" / (name + ".answers"));
  if (text.empty()) throw std::runtime_error("answer script " + name + " missing");
  return text;
}

inline RunResult vibmol(const TempDir& dir, const std::string& args, const std::string& input) {
  return runIn(dir, VIBMOL_BIN, args, input);
}

inline RunResult logsift(const TempDir& dir, const std::string& args, const std::string& input) {
  return runIn(dir, LOGSIFT_BIN, args, input);
}

// ---------------------------------------------------------------------------
// Jacobi eigenvalues of a symmetric matrix (row-major n x n), for expected
// frequencies computed apart from the program's own solver.
inline void jacobi(std::vector<double> a, int n, std::vector<double>& values,
                   std::vector<double>& vectors) {
  vectors.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) vectors[i * n + i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) off += a[i * n + j] * a[i * n + j];
    if (off < 1e-30) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (std::fabs(apq) < 1e-300) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) /
                         (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = vectors[k * n + p], vkq = vectors[k * n + q];
          vectors[k * n + p] = c * vkp - s * vkq;
          vectors[k * n + q] = s * vkp + c * vkq;
        }
      }
  }
  values.resize(n);
  for (int i = 0; i < n; ++i) values[i] = a[i * n + i];
}

constexpr double kFreqDivisor = 0.00019453400542547;

inline double frequencyOf(double lambda) {
  return lambda >= 0 ? std::sqrt(lambda) / kFreqDivisor : -std::sqrt(-lambda) / kFreqDivisor;
}

// Eigenvalues, ascending, of G*F for symmetric positive definite G: those of
// the symmetric G^1/2 F G^1/2, with G^1/2 from a Jacobi decomposition of G.
// With `spread`, also (sum_i |u_i|)^2 per eigenvalue, u = G^1/2 y for its unit
// eigenvector y of G^1/2 F G^1/2: a change of at most d in every element of
// F moves that eigenvalue by at most d times it (to first order).
inline std::vector<double> gfEigenvalues(const std::vector<double>& g,
                                         const std::vector<double>& f, int q,
                                         std::vector<double>* spread = nullptr) {
  std::vector<double> gv, gvec;
  jacobi(g, q, gv, gvec);
  for (double v : gv) EXPECT_GT(v, 1e-6) << "G is not positive definite";
  std::vector<double> half(q * q, 0.0);
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j)
      for (int k = 0; k < q; ++k)
        half[i * q + j] += gvec[i * q + k] * std::sqrt(std::max(gv[k], 0.0)) * gvec[j * q + k];
  std::vector<double> t(q * q, 0.0), s(q * q, 0.0);
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j)
      for (int k = 0; k < q; ++k) t[i * q + j] += f[i * q + k] * half[k * q + j];
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j)
      for (int k = 0; k < q; ++k) s[i * q + j] += half[i * q + k] * t[k * q + j];
  std::vector<double> values, vectors;
  jacobi(s, q, values, vectors);
  std::vector<int> order(q);
  for (int i = 0; i < q; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
  std::vector<double> sorted;
  if (spread) spread->clear();
  for (int k : order) {
    sorted.push_back(values[k]);
    if (!spread) continue;
    double sum = 0.0;
    for (int i = 0; i < q; ++i) {
      double u = 0.0;
      for (int j = 0; j < q; ++j) u += half[i * q + j] * vectors[j * q + k];
      sum += std::fabs(u);
    }
    spread->push_back(sum * sum);
  }
  return sorted;
}

// ---------------------------------------------------------------------------
// Model molecules: F = sum_c k_c g_c g_c^T over coordinate gradients g_c
// (bond stretches, linear tilts), which neither translation nor rotation
// excites; polar tensors q_a times the unit matrix (APT charge q_a).
struct ModelAtom {
  const char* symbol;
  int atomicNumber;
  double mass;  // most abundant isotope, u
  double x, y, z;
  double charge;
};

struct Model {
  std::vector<ModelAtom> atoms;
  std::vector<double> hessian;   // n x n row-major, hartree/bohr^2
  std::vector<double> gradient;  // n, hartree/bohr
  bool dipole = true;
  std::string pointGroup = "C02V";  // "" leaves the PG= field out
  char separator = '\\';
  bool zMatrix = false;

  int n() const { return 3 * static_cast<int>(atoms.size()); }
  void addTerm(const std::vector<double>& g, double k) {
    const int m = n();
    if (hessian.empty()) hessian.assign(static_cast<std::size_t>(m) * m, 0.0);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) hessian[i * m + j] += k * g[i] * g[j];
  }
  void addStretch(int a, int b, double k) {
    std::vector<double> g(n(), 0.0);
    const ModelAtom &p = atoms[a], &q = atoms[b];
    const double d[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int t = 0; t < 3; ++t) {
      g[3 * b + t] = d[t] / r;
      g[3 * a + t] = -d[t] / r;
    }
    addTerm(g, k);
  }
  // Tilt of a chain a-b-c on the z axis in direction t (0 = x, 1 = y).
  void addLinearTilt(int a, int b, int c, int t, double k) {
    std::vector<double> g(n(), 0.0);
    const double r1 = std::fabs(atoms[b].z - atoms[a].z), r2 = std::fabs(atoms[c].z - atoms[b].z);
    g[3 * a + t] = 1.0 / r1;
    g[3 * c + t] = 1.0 / r2;
    g[3 * b + t] = -1.0 / r1 - 1.0 / r2;
    addTerm(g, k);
  }
  std::vector<double> masses() const {
    std::vector<double> m;
    for (const ModelAtom& a : atoms) m.insert(m.end(), 3, a.mass);
    return m;
  }
};

inline std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10f", v);
  return buf;
}

// The fields of the entry, without wrapping.
inline std::string entryText(const Model& m, int hessianValues = -1, int gradientValues = -1,
                             int dipoleValues = -1) {
  const std::string s(1, m.separator);
  const int n = m.n();
  std::string t = "1" + s + "1" + s + "HOST" + s + "Freq" + s + "RB3LYP" + s + "6-31G(d)" + s +
                  "X1" + s + "user" + s + "01-Jan-2024" + s + "0" + s + s + "#P freq" + s + s +
                  "model molecule" + s + s + "0,1";
  for (const ModelAtom& a : m.atoms) {
    t += s + a.symbol;
    if (m.zMatrix) continue;  // an atom field without commas
    t += "," + number(a.x) + "," + number(a.y) + "," + number(a.z);
  }
  if (m.zMatrix) t += s + "R1=1.0" + s + "A1=104.5";
  t += s + s + "Version=Model-1" + s + "State=1-A1" + s + "HF=-76.0";
  if (m.dipole) {
    t += s + "Dipole=0.1,0.2,0.3" + s + "DipoleDeriv=";
    const int count = dipoleValues < 0 ? 9 * static_cast<int>(m.atoms.size()) : dipoleValues;
    for (int v = 0; v < count; ++v) {
      const int a = v / 9, k = v % 9;
      const double value = (k % 4 == 0 && a < static_cast<int>(m.atoms.size())) ? m.atoms[a].charge : 0.0;
      t += (v ? "," : "") + number(value);
    }
  }
  if (!m.pointGroup.empty()) t += s + "PG=" + m.pointGroup;
  t += s + "NImag=0" + s + s;
  const int hv = hessianValues < 0 ? n * (n + 1) / 2 : hessianValues;
  int written = 0;
  for (int i = 0; i < n && written < hv; ++i)
    for (int j = 0; j <= i && written < hv; ++j, ++written)
      t += (written ? "," : "") + number(m.hessian[i * n + j]);
  t += s + s;
  const int gv = gradientValues < 0 ? n : gradientValues;
  for (int i = 0; i < gv; ++i) t += (i ? "," : "") + number(m.gradient.empty() ? 0.0 : m.gradient[i]);
  t += s + s + "@";
  return t;
}

// The entry as <stem>.arch holds it: 70 characters a line.
inline std::string wrap(const std::string& entry) {
  std::string out;
  for (std::size_t p = 0; p < entry.size(); p += 70) out += entry.substr(p, 70) + "\n";
  return out;
}

inline std::string xyzText(const Model& m) {
  std::string t = "    " + std::to_string(m.atoms.size()) + "\n model geometry\n";
  for (const ModelAtom& a : m.atoms)
    t += "    " + std::to_string(a.atomicNumber) + " " + number(a.x) + " " + number(a.y) + " " +
         number(a.z) + "\n";
  return t;
}

inline Model water() {
  Model m;
  m.atoms = {{"O", 8, 15.99491, 0.0, 0.0, 0.1173, -0.82},
             {"H", 1, 1.007825, 0.0, 0.7572, -0.4692, 0.41},
             {"H", 1, 1.007825, 0.0, -0.7572, -0.4692, 0.41}};
  m.addStretch(0, 1, 0.52);
  m.addStretch(0, 2, 0.52);
  m.addStretch(1, 2, 0.07);
  m.gradient = std::vector<double>(9, 0.0);
  return m;
}

// A pyramidal AB3 molecule with every pair joined: twelve coordinates, six modes.
inline Model ammonia() {
  Model m;
  m.pointGroup = "C03V";
  m.atoms = {{"N", 7, 14.00307, 0.0, 0.0, 0.1163, -0.9},
             {"H", 1, 1.007825, 0.0, 0.9377, -0.2714, 0.3},
             {"H", 1, 1.007825, 0.8121, -0.4689, -0.2714, 0.3},
             {"H", 1, 1.007825, -0.8121, -0.4689, -0.2714, 0.3}};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) m.addStretch(i, j, i == 0 ? 0.45 : 0.03 + 0.01 * j);
  m.gradient = std::vector<double>(12, 0.0);
  return m;
}

// H-C-N on the z axis.
inline Model linearHcn() {
  Model m;
  m.pointGroup = "C*V";
  m.atoms = {{"H", 1, 1.007825, 0.0, 0.0, -1.0640, 0.2},
             {"C", 6, 12.0, 0.0, 0.0, 0.0, 0.1},
             {"N", 7, 14.00307, 0.0, 0.0, 1.1560, -0.3}};
  m.addStretch(0, 1, 0.38);
  m.addStretch(1, 2, 1.1);
  m.addStretch(0, 2, 0.02);
  m.addLinearTilt(0, 1, 2, 0, 0.06);
  m.addLinearTilt(0, 1, 2, 1, 0.06);
  m.gradient = std::vector<double>(9, 0.0);
  return m;
}

// Vibrational frequencies (cm-1) of the model, all 3N, in increasing |lambda|.
inline std::vector<double> modelFrequencies(const Model& m, const std::vector<double>& masses,
                                            std::vector<double>* modes = nullptr) {
  const int n = m.n();
  std::vector<double> mw(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      mw[i * n + j] = m.hessian[i * n + j] / std::sqrt(masses[i] * masses[j]);
  std::vector<double> values, vectors;
  jacobi(mw, n, values, vectors);
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return std::fabs(values[a]) < std::fabs(values[b]); });
  std::vector<double> nu;
  if (modes) modes->clear();
  for (int i : order) {
    nu.push_back(frequencyOf(values[i]));
    if (modes)
      for (int k = 0; k < n; ++k) modes->push_back(vectors[k * n + i]);
  }
  return nu;
}

// IR intensity (km/mol) of a mode (unit mass-weighted vector of n
// components) for polar tensors q_a times the unit matrix.
inline double modelIntensity(const Model& m, const std::vector<double>& masses,
                             const double* mode) {
  double g[3] = {0, 0, 0};
  for (int j = 0; j < m.n(); ++j) g[j % 3] += mode[j] * m.atoms[j / 3].charge / std::sqrt(masses[j]);
  double len2 = 0;
  for (double v : g) {
    const double scaled = v / 0.3934274 * 4.22547;
    len2 += scaled * scaled;
  }
  return len2 * 8.45094;
}

// ---------------------------------------------------------------------------
// Report sections.

struct ModeLine {
  int number = 0;
  double frequency = 0.0;
};

// Modes of the k-th "(cartesian)-L MATRIX" section (0-based k).
inline std::vector<ModeLine> lMatrixModes(const std::string& report, int k = 0) {
  const std::string heading = " THE (cartesian)-L MATRIX & FREQUENCIES";
  std::size_t p = report.find(heading);
  for (int i = 0; i < k && p != std::string::npos; ++i) p = report.find(heading, p + 1);
  std::vector<ModeLine> modes;
  if (p == std::string::npos) return modes;
  const auto lines = splitLines(report.substr(p));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty() || l.find("COEFFICIENTS") != std::string::npos) continue;
    if (l.size() > 26 && l.compare(0, 26, std::string(26, ' ')) == 0) continue;
    if (l.size() < 21 || l[8] != '.' || l.compare(0, 5, "     ") != 0) break;
    modes.push_back({std::stoi(l.substr(5, 3)), std::stod(l.substr(11, 10))});
  }
  return modes;
}

// A(CALC) column of the k-th intensity table.
inline std::vector<double> intensities(const std::string& report, int k = 0) {
  const std::string heading = "IR-INTENSITIES : A(CALC)";
  std::size_t p = report.find(heading);
  for (int i = 0; i < k && p != std::string::npos; ++i) p = report.find(heading, p + 1);
  std::vector<double> values;
  if (p == std::string::npos) return values;
  const auto lines = splitLines(report.substr(p));
  std::size_t i = 1;
  while (i < lines.size() && lines[i].find("TXX") == std::string::npos) ++i;
  for (++i; i < lines.size(); ++i) {
    if (lines[i].empty()) {
      if (values.empty()) continue;
      break;
    }
    if (lines[i].size() < 38) break;
    values.push_back(std::stod(lines[i].substr(30, 8)));
  }
  return values;
}

// A matrix printed in blocks of nine columns after `heading`: one row per
// printed row label, columns in block order (a header of a column above 99
// is asterisks, so the block count says which columns a block holds).
inline std::vector<std::vector<double>> printedMatrix(const std::string& report,
                                                      const std::string& heading) {
  std::vector<std::vector<double>> rows;
  const std::size_t p = report.find(heading);
  if (p == std::string::npos) return rows;
  const auto lines = splitLines(report.substr(p));
  int block = -1;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty()) continue;
    const bool header = l.size() > 7 && l.compare(0, 7, "       ") == 0 &&
                        l.find_first_not_of(" 0123456789*") == std::string::npos;
    if (header) {
      ++block;
      continue;
    }
    const bool row = block >= 0 && l.size() >= 17 && (l.size() - 5) % 12 == 0 &&
                     l.compare(0, 2, "  ") == 0 &&
                     l.substr(2, 3).find_first_not_of(" 0123456789") == std::string::npos;
    if (!row) break;
    const std::size_t r = static_cast<std::size_t>(std::stoi(l.substr(2, 3)) - 1);
    if (rows.size() <= r) rows.resize(r + 1);
    for (std::size_t k = 0; 5 + 12 * k < l.size(); ++k) {
      const std::size_t column = 9 * static_cast<std::size_t>(block) + k;
      if (rows[r].size() <= column) rows[r].resize(column + 1, std::nan(""));
      const std::string field = l.substr(5 + 12 * k, 12);
      char* end = nullptr;
      const double v = std::strtod(field.c_str(), &end);
      rows[r][column] = (end == field.c_str()) ? std::nan("") : v;
    }
  }
  return rows;
}

// Masses (u) per Cartesian coordinate of the k-th "atoms, coordinates & mass"
// table (0-based k).
inline std::vector<double> printedMasses(const std::string& report, int k = 0) {
  const std::string heading = "atoms, coordinates & mass";
  std::size_t p = report.find(heading);
  for (int i = 0; i < k && p != std::string::npos; ++i) p = report.find(heading, p + 1);
  std::vector<double> m;
  if (p == std::string::npos) return m;
  const auto lines = splitLines(report.substr(p));
  for (std::size_t i = 2; i < lines.size() && lines[i].size() == 68; ++i)
    m.insert(m.end(), 3, std::stod(lines[i].substr(56, 12)));
  return m;
}

// ---------------------------------------------------------------------------
// Runs and logs.

// Runs `program args` in `dir` reading standard input from the file `stdinName`
// of that folder itself (as a user types `vibmol w < w.answers`).
inline RunResult runFromFileIn(const TempDir& dir, const std::string& program,
                               const std::string& args, const std::string& stdinName) {
  const std::string command = "cd '" + dir.path.string() +
                              "' && ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=exitcode=87 '" +
                              program + "' " + args + " < '" + stdinName +
                              "' > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = readFile(dir / "stdout.txt");
  r.err = readFile(dir / "stderr.txt");
  return r;
}

// Whether two texts are equal, naming the first line where they differ (a
// report may be megabytes long: gtest's own diff of two strings is not for them).
inline ::testing::AssertionResult sameText(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  const auto la = splitLines(a), lb = splitLines(b);
  std::size_t i = 0;
  while (i < la.size() && i < lb.size() && la[i] == lb[i]) ++i;
  return ::testing::AssertionFailure()
         << "texts differ at line " << i + 1 << ":\n  " << (i < la.size() ? la[i] : "(end)")
         << "\n  " << (i < lb.size() ? lb[i] : "(end)");
}

// A log of examples/ (real = false) or of the shared real logs.
inline fs::path logSource(const std::string& log, bool real) {
  return real ? fs::path(VIBMOL_DATA_DIR) / "logs" / log : fs::path(VIBMOL_EXAMPLES_DIR) / log;
}

// An answer script of examples/ or of tests/run/answers/, by file name.
inline std::string scriptText(const std::string& file, bool inExamples) {
  const fs::path p = inExamples ? fs::path(VIBMOL_EXAMPLES_DIR) / file
                                : fs::path(VIBMOL_TEST_DIR) / "run" / "answers" / file;
  const std::string text = readFile(p);
  if (text.empty()) throw std::runtime_error("answer script " + p.string() + " missing");
  return text;
}

// The median of the values (the mean of the two middle ones for an even count).
inline double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// ---------------------------------------------------------------------------
// The internal part of a report.

// One line of the coordinate listing: (1X,I3,'.',A8,4I10,F12.5,F12.6).
struct ListedCard {
  int coordinate = 0;
  std::string type;
  int atoms[4] = {0, 0, 0, 0};
  double coefficient = 0.0, scale = 0.0;
};

inline std::vector<ListedCard> coordinateListing(const std::string& report) {
  std::vector<ListedCard> cards;
  const std::size_t p = report.find("DEFINITION OF INTERNAL DISPLACEMENT COORDINATES");
  if (p == std::string::npos) return cards;
  const auto lines = splitLines(report.substr(p));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.find_first_not_of(' ') == std::string::npos) continue;  // between coordinates
    if (l.size() != 77 || l[4] != '.') break;
    ListedCard c;
    c.coordinate = std::stoi(l.substr(1, 3));
    c.type = l.substr(9, 4);
    for (int k = 0; k < 4; ++k) c.atoms[k] = std::stoi(l.substr(13 + 10 * k, 10));
    c.coefficient = std::stod(l.substr(53, 12));
    c.scale = std::stod(l.substr(65, 12));
    cards.push_back(c);
  }
  return cards;
}

// An atom field as the B matrix takes it: truncation of v + 0.1 (v - 0.1
// below zero), with the single-precision 0.1.
inline int atomNumberOf(double v) {
  const double tenth = static_cast<double>(0.1f);
  return static_cast<int>(v >= 0 ? v + tenth : v - tenth);
}

// Wilson's GF route for the analysis whose masses are in the k-th mass table
// and whose modes are in the k-th Cartesian L matrix section. Fq is printed
// in mdyne/A per unit of the internal coordinates, B per A (stretches) or
// rad/A (angles), masses in u: an eigenvalue of G*Fq is in mdyne/(A u) and
// becomes hartree/(bohr^2 u) on division by 15.568941, as the Cartesian
// force constants do. `tolerance` holds at or above 200 cm-1, `lowTolerance`
// below.
inline void checkGfRoute(const std::string& report, int q, int analysis, double tolerance,
                         double lowTolerance = 2.0) {
  SCOPED_TRACE("analysis " + std::to_string(analysis));
  const auto b = printedMatrix(report, "B-MATRIX .... { Q = B*(X - X0) }");
  const auto fq = printedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)");
  const auto masses = printedMasses(report, analysis);
  const int n = static_cast<int>(masses.size());
  ASSERT_GT(n, 0);
  ASSERT_EQ(static_cast<int>(b.size()), q);
  ASSERT_EQ(static_cast<int>(fq.size()), q);
  std::vector<double> g(static_cast<std::size_t>(q) * q, 0.0), f(static_cast<std::size_t>(q) * q);
  for (int i = 0; i < q; ++i) {
    ASSERT_EQ(static_cast<int>(b[i].size()), n);
    ASSERT_EQ(static_cast<int>(fq[i].size()), q);
  }
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j) {
      for (int k = 0; k < n; ++k) g[i * q + j] += b[i][k] * b[j][k] / masses[k];
      f[i * q + j] = fq[i][j];
    }
  std::vector<double> spread;
  const auto values = gfEigenvalues(g, f, q, &spread);

  // The printed modes; without a point group the translations and
  // rotations stand among them, so take the q largest in magnitude.
  const auto modes = lMatrixModes(report, analysis);
  ASSERT_GE(static_cast<int>(modes.size()), q);
  std::vector<double> printed;
  for (const auto& md : modes) printed.push_back(md.frequency);
  std::sort(printed.begin(), printed.end(),
            [](double x, double y) { return std::fabs(x) > std::fabs(y); });
  printed.resize(q);
  std::sort(printed.begin(), printed.end());
  for (int k = 0; k < q; ++k) {
    const double nu = frequencyOf(values[k] / 15.568941);
    // What the five printed decimals of Fq leave open (half a unit of the
    // last place in every element), to first order: nu moves by nu/2 times
    // the relative change of its eigenvalue.
    const double rounding =
        values[k] != 0.0 ? std::fabs(nu) * 0.5e-5 * spread[k] / (2.0 * std::fabs(values[k])) : 0.0;
    const double limit = std::max(std::fabs(nu) >= 200.0 ? tolerance : lowTolerance, rounding);
    if (std::fabs(printed[k]-nu) > 0.01) std::printf("DIFF %d nu %.3f diff %.3f bound %.3f\n", k+1, nu, printed[k]-nu, rounding);
    EXPECT_NEAR(printed[k], nu, limit) << "mode " << k + 1 << " (printed Fq leaves " << rounding
                                       << " cm-1 open)";
  }
}

// The largest contribution (%) of each mode of the k-th potential energy
// distribution: (5X,I3,'.',2X,2F10.2,5X,8(I3,'(',F4.0,')',1X)) with the
// contributions in decreasing order, so the first is the largest. A field
// too wide for F4.0 (asterisks) reads as NaN.
inline std::vector<double> largestPedShares(const std::string& report, int k = 0) {
  const std::string heading = "POTENTIAL ENERGY DISTRIBUTION";
  std::size_t p = report.find(heading);
  for (int i = 0; i < k && p != std::string::npos; ++i) p = report.find(heading, p + 1);
  std::vector<double> shares;
  if (p == std::string::npos) return shares;
  const auto lines = splitLines(report.substr(p));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.find_first_not_of(' ') == std::string::npos) {
      if (shares.empty()) continue;
      break;
    }
    if (l.compare(0, 36, std::string(36, ' ')) == 0) continue;  // more contributions of a mode
    if (l.find("CONTRIBUTIONS") != std::string::npos) continue;
    if (l.size() < 45 || l[8] != '.' || l[39] != '(') break;
    const std::string field = l.substr(40, 4);
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    shares.push_back(end == field.c_str() ? std::nan("") : v);
  }
  return shares;
}

// The summary line of a completed set:
// " 48 coordinates, 45 natural, 3 single primitives; condition number of G 223.1" (four significant digits: "3.275e+07" for a long chain).
struct SetSummary {
  int coordinates = -1, natural = -1, primitives = -1;
  double condition = std::nan("");
  int lines = 0;  // how many such lines the text holds
};

inline SetSummary setSummary(const std::string& text) {
  SetSummary s;
  for (const std::string& l : splitLines(text)) {
    int c = 0, k = 0, pr = 0, used = 0;
    double g = 0.0;
    if (std::sscanf(l.c_str(),
                    " %d coordinates, %d natural, %d single primitives; condition number of G "
                    "%lf%n",
                    &c, &k, &pr, &g, &used) == 4 &&
        used == static_cast<int>(l.size())) {
      s = {c, k, pr, g, s.lines + 1};
    }
  }
  return s;
}

// x, y, z (A) of each atom of the k-th "atoms, coordinates & mass" table.
inline std::vector<std::array<double, 3>> printedGeometry(const std::string& report, int k = 0) {
  const std::string heading = "atoms, coordinates & mass";
  std::size_t p = report.find(heading);
  for (int i = 0; i < k && p != std::string::npos; ++i) p = report.find(heading, p + 1);
  std::vector<std::array<double, 3>> xyz;
  if (p == std::string::npos) return xyz;
  const auto lines = splitLines(report.substr(p));
  for (std::size_t i = 2; i < lines.size() && lines[i].size() == 68; ++i)
    xyz.push_back({std::stod(lines[i].substr(20, 12)), std::stod(lines[i].substr(32, 12)),
                   std::stod(lines[i].substr(44, 12))});
  return xyz;
}

}  // namespace runtest
