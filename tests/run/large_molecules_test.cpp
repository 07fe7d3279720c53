// Molecules beyond 100 atoms and elements beyond xenon, end to end: the
// generated all-anti chains of 131 and 302 atoms and iodomethane, each on the
// Cartesian path with an isotopomer pass and on the internal path with the
// complete set its answer file builds through the dialogue. Checked by
// routes of their own:
// - the eigenvalues behind the printed frequencies of each pass have the
//   trace and the sum of squares of the mass-weighted Hessian read from the
//   archive (invariants of the matrix, whatever its order);
// - Wilson's GF route from the printed B, Fq and masses gives the printed
//   Cartesian frequencies, mode for mode (eigenvalues by Cholesky, Householder
//   and bisection here, fast enough for 900 coordinates);
// and the limits: 334 atoms refused with the reason, a mode file that
// cannot be written is the run's error.
#include <cstring>
#include <string_view>

#include "run/run_support.hpp"

namespace {

using namespace runtest;

// ---------------------------------------------------------------------------
// Independent arithmetic.

// Eigenvalues, ascending, of the symmetric matrix a (row-major, order m):
// Householder reduction to a tridiagonal matrix, then bisection on Sturm
// counts of that matrix.
std::vector<double> symmetricEigenvalues(std::vector<double> a, int m) {
  std::vector<double> d(m), e(m, 0.0), v(m), p(m);
  auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) * m + j]; };
  for (int k = 0; k + 2 < m; ++k) {
    double norm = 0.0;
    for (int i = k + 1; i < m; ++i) norm += at(i, k) * at(i, k);
    norm = std::sqrt(norm);
    d[k] = at(k, k);
    if (norm == 0.0) {
      e[k] = 0.0;
      continue;
    }
    const double alpha = at(k + 1, k) > 0 ? -norm : norm;
    for (int i = k + 1; i < m; ++i) v[i] = at(i, k);
    v[k + 1] -= alpha;
    double vv = 0.0;
    for (int i = k + 1; i < m; ++i) vv += v[i] * v[i];
    const double sv = std::sqrt(vv);
    for (int i = k + 1; i < m; ++i) v[i] /= sv;
    // A <- (I - 2vv^T) A (I - 2vv^T) on the trailing block, with w = p - (v.p) v.
    for (int i = k + 1; i < m; ++i) {
      double s = 0.0;
      const double* row = &at(i, 0);
      for (int j = k + 1; j < m; ++j) s += row[j] * v[j];
      p[i] = s;
    }
    double vp = 0.0;
    for (int i = k + 1; i < m; ++i) vp += v[i] * p[i];
    for (int i = k + 1; i < m; ++i) p[i] -= vp * v[i];
    for (int i = k + 1; i < m; ++i) {
      double* row = &at(i, 0);
      const double vi = 2.0 * v[i], pi = 2.0 * p[i];
      for (int j = k + 1; j < m; ++j) row[j] -= vi * p[j] + pi * v[j];
    }
    e[k] = alpha;
  }
  if (m >= 2) {
    d[m - 2] = at(m - 2, m - 2);
    e[m - 2] = at(m - 1, m - 2);
  }
  d[m - 1] = at(m - 1, m - 1);
  // Sturm count: eigenvalues below x.
  auto below = [&](double x) {
    int count = 0;
    double q = 1.0;
    for (int i = 0; i < m; ++i) {
      const double off = i > 0 ? e[i - 1] * e[i - 1] : 0.0;
      q = d[i] - x - (i > 0 ? off / q : 0.0);
      if (q == 0.0) q = -1e-300;
      if (q < 0) ++count;
    }
    return count;
  };
  double lo = 0.0, hi = 0.0;
  for (int i = 0; i < m; ++i) {
    const double r = (i > 0 ? std::fabs(e[i - 1]) : 0.0) + (i + 1 < m ? std::fabs(e[i]) : 0.0);
    lo = std::min(lo, d[i] - r);
    hi = std::max(hi, d[i] + r);
  }
  std::vector<double> values(m);
  for (int k = 0; k < m; ++k) {
    double a0 = lo, b0 = hi;
    for (int it = 0; it < 200 && b0 - a0 > 1e-15 * std::max(1.0, std::fabs(b0)); ++it) {
      const double mid = 0.5 * (a0 + b0);
      if (below(mid) > k) b0 = mid; else a0 = mid;
    }
    values[k] = 0.5 * (a0 + b0);
  }
  return values;
}

// Eigenvalues of G F for symmetric positive definite G (row-major, order q):
// those of the symmetric L^T F L with G = L L^T.
std::vector<double> gfEigenvaluesByCholesky(std::vector<double> g, const std::vector<double>& f,
                                            int q) {
  const auto uq = static_cast<std::size_t>(q);
  for (int j = 0; j < q; ++j) {
    double s = g[j * uq + j];
    for (int k = 0; k < j; ++k) s -= g[j * uq + k] * g[j * uq + k];
    EXPECT_GT(s, 0.0) << "G is not positive definite";
    const double ljj = std::sqrt(std::max(s, 1e-300));
    g[j * uq + j] = ljj;
    for (int i = j + 1; i < q; ++i) {
      double t = g[i * uq + j];
      const double* gi = &g[i * uq];
      const double* gj = &g[j * uq];
      for (int k = 0; k < j; ++k) t -= gi[k] * gj[k];
      g[i * uq + j] = t / ljj;
    }
  }
  // L row-major lower: L(i, k) = g[i*q + k], k <= i. FL(i, j) = sum_{k>=j} F(i,k) L(k,j).
  std::vector<double> lt(uq * uq, 0.0);  // L^T row-major: lt[j*q + k] = L(k, j)
  for (int k = 0; k < q; ++k)
    for (int j = 0; j <= k; ++j) lt[j * uq + k] = g[k * uq + j];
  std::vector<double> fl(uq * uq, 0.0);
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j) {
      const double* fi = &f[i * uq];
      const double* lj = &lt[j * uq];
      double s = 0.0;
      for (int k = j; k < q; ++k) s += fi[k] * lj[k];
      fl[i * uq + j] = s;
    }
  // S = L^T (F L): S(i, j) = sum_{k>=i} L(k, i) FL(k, j).
  std::vector<double> s(uq * uq, 0.0);
  for (int i = 0; i < q; ++i) {
    double* si = &s[i * uq];
    for (int k = i; k < q; ++k) {
      const double lki = lt[i * uq + k];
      const double* flk = &fl[k * uq];
      for (int j = 0; j < q; ++j) si[j] += lki * flk[j];
    }
  }
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < i; ++j) s[i * uq + j] = s[j * uq + i] = 0.5 * (s[i * uq + j] + s[j * uq + i]);
  return symmetricEigenvalues(std::move(s), q);
}

// ---------------------------------------------------------------------------
// Readers that walk the report line by line from a heading, so that a report
// of 150 MB is not copied for each of them.

class Lines {
 public:
  Lines(const std::string& text, std::size_t from) : text_(text), at_(from) {}
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string::npos) end = text_.size();
    line = std::string_view(text_).substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }

 private:
  const std::string& text_;
  std::size_t at_;
};

std::size_t nth(const std::string& text, const std::string& what, int k) {
  std::size_t p = text.find(what);
  for (int i = 0; i < k && p != std::string::npos; ++i) p = text.find(what, p + 1);
  return p;
}

double number(std::string_view field) { return std::stod(std::string(field)); }

// Frequencies of the k-th Cartesian L matrix listing.
std::vector<double> listedFrequencies(const std::string& report, int k) {
  std::vector<double> nu;
  const std::size_t p = nth(report, " THE (cartesian)-L MATRIX & FREQUENCIES", k);
  if (p == std::string::npos) return nu;
  Lines lines(report, p);
  std::string_view l;
  lines.next(l);
  while (lines.next(l)) {
    if (l.empty() || l.find("COEFFICIENTS") != std::string_view::npos) continue;
    if (l.size() > 26 && l.substr(0, 26) == std::string(26, ' ')) continue;
    if (l.size() < 21 || l[8] != '.' || l.substr(0, 5) != "     ") break;
    nu.push_back(number(l.substr(11, 10)));
  }
  return nu;
}

// Masses per Cartesian coordinate of the k-th mass table.
std::vector<double> listedMasses(const std::string& report, int k) {
  std::vector<double> m;
  const std::size_t p = nth(report, "atoms, coordinates & mass", k);
  if (p == std::string::npos) return m;
  Lines lines(report, p);
  std::string_view l;
  lines.next(l);
  lines.next(l);
  while (lines.next(l) && l.size() == 68) m.insert(m.end(), 3, number(l.substr(56, 12)));
  return m;
}

// A matrix printed in blocks of nine columns (rows labelled in I3 after two
// blanks), row-major rows x columns.
std::vector<double> listedMatrix(const std::string& report, const std::string& heading, int rows,
                                 int columns) {
  std::vector<double> out(static_cast<std::size_t>(rows) * columns, std::nan(""));
  const std::size_t p = report.find(heading);
  if (p == std::string::npos) return {};
  Lines lines(report, p);
  std::string_view l;
  lines.next(l);
  int block = -1;
  while (lines.next(l)) {
    if (l.empty()) continue;
    if (l.size() > 7 && l.substr(0, 7) == "       " &&
        l.find_first_not_of(" 0123456789*") == std::string_view::npos) {
      ++block;
      continue;
    }
    if (block < 0 || l.size() < 17 || (l.size() - 5) % 12 != 0 || l.substr(0, 2) != "  ") break;
    const int r = std::stoi(std::string(l.substr(2, 3))) - 1;
    if (r < 0 || r >= rows) break;
    for (std::size_t k = 0; 5 + 12 * k < l.size(); ++k) {
      const std::size_t c = 9 * static_cast<std::size_t>(block) + k;
      if (c < static_cast<std::size_t>(columns))
        out[static_cast<std::size_t>(r) * columns + c] = number(l.substr(5 + 12 * k, 12));
    }
  }
  return out;
}

// The lower triangle of the Hessian in <stem>.arch (hartree/bohr^2), n x n.
std::vector<double> archiveHessian(const fs::path& arch, int n) {
  std::ifstream in(arch);
  std::string line, entry;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    entry += line;
  }
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t p; (p = entry.find('\\', start)) != std::string::npos; start = p + 1)
    fields.push_back(entry.substr(start, p - start));
  std::vector<double> h(static_cast<std::size_t>(n) * n, 0.0);
  for (std::size_t k = 0; k + 2 < fields.size(); ++k) {
    if (fields[k].rfind("NImag=", 0) != 0) continue;
    std::istringstream values(fields[k + 2]);
    std::string v;
    int i = 0, j = 0, count = 0;
    while (std::getline(values, v, ',')) {
      if (i >= n) break;
      h[i * n + j] = h[j * n + i] = std::stod(v);
      ++count;
      if (++j > i) {
        ++i;
        j = 0;
      }
    }
    EXPECT_EQ(count, n * (n + 1) / 2);
    break;
  }
  return h;
}

constexpr double kMdynePerAu = 15.568941;

double lambdaOf(double nu) {
  const double s = nu * kFreqDivisor;
  return nu >= 0 ? s * s : -s * s;
}

// ---------------------------------------------------------------------------

struct LargeCase {
  const char* stem;
  int atoms;
  const char* isotope;  // the Cartesian run's isotopomer: "atom mass-number"
  int changed;          // 0-based atom it changes
  double newMass;       // u
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.stem; }

// Under the sanitizers the 302-atom runs take minutes instead of seconds;
// the optimised build checks them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class LargeMolecule : public ::testing::TestWithParam<LargeCase> {
 protected:
  // One folder per molecule, with its archive made by logsift.
  void SetUp() override {
    const LargeCase& c = GetParam();
    if (kSanitized && c.atoms > 200) GTEST_SKIP() << "too slow under the sanitizers";
    fs::copy_file(fs::path(VIBMOL_EXAMPLES_DIR) / (std::string(c.stem) + ".log"),
                  dir / (std::string(c.stem) + ".log"));
    const RunResult sift = logsift(dir, c.stem, "y\n");
    ASSERT_EQ(sift.status, 0) << sift.err;
  }
  TempDir dir;
};

TEST_P(LargeMolecule, CartesianPathWithAnIsotopomerKeepsTheInvariantsOfTheHessian) {
  const LargeCase& c = GetParam();
  const int n = 3 * c.atoms;
  const RunResult r =
      runtest::vibmol(dir, c.stem, std::string("y\ny\n1\n") + c.isotope + "\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::string report = readFile(dir / (std::string(c.stem) + ".out"));
  const std::vector<double> h = archiveHessian(dir / (std::string(c.stem) + ".arch"), n);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    const std::vector<double> m = listedMasses(report, pass);
    ASSERT_EQ(static_cast<int>(m.size()), n);
    EXPECT_NEAR(m[3 * c.changed], pass == 0 ? 12.0 : c.newMass, 1e-7);
    const std::vector<double> nu = listedFrequencies(report, pass);
    ASSERT_EQ(static_cast<int>(nu.size()), n - 6);
    // trace(H') and trace(H'^2) of H' = M^-1/2 H M^-1/2; the six external
    // eigenvalues of a valence force field vanish.
    double trace = 0.0, squares = 0.0, sum = 0.0, sum2 = 0.0;
    for (int i = 0; i < n; ++i) {
      trace += h[i * n + i] / m[i];
      for (int j = 0; j < n; ++j) squares += h[i * n + j] * h[i * n + j] / (m[i] * m[j]);
    }
    for (double v : nu) {
      sum += lambdaOf(v);
      sum2 += lambdaOf(v) * lambdaOf(v);
    }
    EXPECT_NEAR(sum, trace, 1e-6 * trace);
    EXPECT_NEAR(sum2, squares, 1e-6 * squares);
    EXPECT_TRUE(std::all_of(nu.begin(), nu.end(), [](double v) { return v > 0.0; }));
  }
  // One animation file per vibration, numbered 1..3N-6.
  EXPECT_TRUE(fs::exists(dir / (std::string(c.stem) + ".nomo." + std::to_string(n - 6) + ".xyz")));
  EXPECT_FALSE(fs::exists(dir / (std::string(c.stem) + ".nomo." + std::to_string(n - 5) + ".xyz")));
}

TEST_P(LargeMolecule, InternalSetFromTheDialogueReproducesTheCartesianModes) {
  const LargeCase& c = GetParam();
  const int n = 3 * c.atoms, q = n - 6;
  const std::string script =
      readFile(fs::path(VIBMOL_EXAMPLES_DIR) / (std::string(c.stem) + ".answers"));
  ASSERT_FALSE(script.empty());
  const RunResult r = runtest::vibmol(dir, c.stem, script);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  char line[160];
  std::snprintf(line, sizeof line,
                "%12d coordinates were already defined\n  for this molecule %12d are required\n"
                " That should be enough\n",
                q, q);
  EXPECT_TRUE(contains(r.out, line)) << line;
  for (const char* text : {"more internal coordinates", "type it again", "not covered", "depend"})
    EXPECT_FALSE(contains(r.out, text)) << text;
  const std::string report = readFile(dir / (std::string(c.stem) + ".out"));
  const std::vector<double> b = listedMatrix(report, "B-MATRIX .... { Q = B*(X - X0) }", q, n);
  const std::vector<double> fq =
      listedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)", q, q);
  ASSERT_EQ(static_cast<int>(b.size()), q * n);
  ASSERT_EQ(static_cast<int>(fq.size()), q * q);
  for (double v : b) ASSERT_FALSE(std::isnan(v)) << "B incomplete";
  for (double v : fq) ASSERT_FALSE(std::isnan(v)) << "Fq incomplete";
  // The main pass and the 13C pass of the script.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    const std::vector<double> m = listedMasses(report, pass);
    ASSERT_EQ(static_cast<int>(m.size()), n);
    // G = B M^-1 B^T over the few atoms each coordinate moves.
    std::vector<std::vector<int>> used(static_cast<std::size_t>(q));
    for (int i = 0; i < q; ++i)
      for (int k = 0; k < n; ++k)
        if (b[i * n + k] != 0.0) used[i].push_back(k);
    std::vector<double> g(static_cast<std::size_t>(q) * q, 0.0);
    for (int i = 0; i < q; ++i)
      for (int j = 0; j <= i; ++j) {
        double s = 0.0;
        for (int k : used[i]) s += b[i * n + k] * b[j * n + k] / m[k];
        g[i * q + j] = g[j * q + i] = s;
      }
    const std::vector<double> values = gfEigenvaluesByCholesky(g, fq, q);
    std::vector<double> nu = listedFrequencies(report, pass);
    ASSERT_EQ(static_cast<int>(nu.size()), q);
    std::sort(nu.begin(), nu.end());
    // Fq is printed to five decimals: its rounding is a matrix of independent
    // errors of at most 0.5e-5 (standard deviation 0.5e-5/sqrt(3)), whose
    // norm is about 2 sqrt(q) times that; it moves an eigenvalue of G Fq by at
    // most |G| times that norm (|G| bounded by its largest absolute row sum).
    // Three times this estimate, and never less than the 0.05 cm-1 of the
    // smaller sets; below 200 cm-1, 2 cm-1 as there.
    double gNorm = 0.0;
    for (int i = 0; i < q; ++i) {
      double row = 0.0;
      for (int j = 0; j < q; ++j) row += std::fabs(g[i * q + j]);
      gNorm = std::max(gNorm, row);
    }
    const double shift = 3.0 * gNorm * 2.0 * std::sqrt(static_cast<double>(q)) * 0.5e-5 / std::sqrt(3.0);
    for (int k = 0; k < q; ++k) {
      const double expected = frequencyOf(values[k] / kMdynePerAu);
      // nu = sqrt(lambda) c: a shift of lambda moves nu by nu * shift / (2 lambda).
      const double tolerance =
          std::fabs(expected) >= 200.0
              ? std::max(0.05, std::fabs(expected) * shift / (2.0 * std::fabs(values[k])))
              : 2.0;
      EXPECT_NEAR(nu[k], expected, tolerance) << "mode " << k + 1;
    }
  }
}

const LargeCase kLarge[] = {
    {"ch3i", 5, "1 13", 0, 13.00335},
    {"chain131", 131, "22 13", 21, 13.00335},
    {"chain302", 302, "50 13", 49, 13.00335},
};

INSTANTIATE_TEST_SUITE_P(Generated, LargeMolecule, ::testing::ValuesIn(kLarge),
                         [](const ::testing::TestParamInfo<LargeCase>& info) {
                           return std::string(info.param.stem);
                         });

// 334 hydrogens in a row, each bonded to the next: one atom beyond the
// three-digit fields.
TEST(AtomLimit, ThreeHundredThirtyFourAtomsAreRefusedWithTheReason) {
  Model m;
  m.pointGroup = "";
  for (int a = 0; a < 334; ++a) m.atoms.push_back({"H", 1, 1.007825, 0.0, 0.0, 0.74 * a, 0.0});
  for (int a = 0; a + 1 < 334; ++a) m.addStretch(a, a + 1, 0.36);
  m.gradient.assign(static_cast<std::size_t>(m.n()), 0.0);
  TempDir dir;
  writeFile(dir / "h334.arch", wrap(entryText(m)));
  const RunResult r = runtest::vibmol(dir, "h334", "y\nn\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "h334.arch")) << r.err;
  EXPECT_TRUE(contains(r.err, "more than 333 atoms")) << r.err;
  EXPECT_TRUE(contains(r.err, "three-digit")) << r.err;
  EXPECT_FALSE(fs::exists(dir / "h334.nomos.xyz"));
}

// The mode files are written on other threads while the run goes on: a
// file there that cannot be written still ends the run with the error
// naming it, the lowest such file whichever thread met it first.
TEST(ModeFileThreads, AFileThatCannotBeWrittenIsTheRunsError) {
  for (const int blocked : {2, 3}) {
    SCOPED_TRACE("from file " + std::to_string(blocked));
    TempDir dir;
    fs::copy_file(fs::path(VIBMOL_EXAMPLES_DIR) / "water.log", dir / "water.log");
    ASSERT_EQ(logsift(dir, "water", "y\n").status, 0);
    // Folders in the way of the mode files from `blocked` on.
    for (int t = blocked; t <= 3; ++t)
      fs::create_directory(dir / ("water.nomo." + std::to_string(t) + ".xyz"));
    const RunResult r = runtest::vibmol(dir, "water", "y\nn\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vibmol: water.nomo." + std::to_string(blocked) +
                         ".xyz: cannot replace the file (Is a directory)\n");
    // The file before it was written whole, and so was the collection.
    EXPECT_EQ(countOf(readFile(dir / "water.nomo.1.xyz"), "\n"), 21u * 5u);
    EXPECT_EQ(countOf(readFile(dir / "water.nomos.xyz"), "\n"), 3u * 5u);
  }
}

}  // namespace
