// The internal part through the group-code dialogue: B*A = I from the
// printed matrices, and Wilson's GF route from the printed B and internal
// force constants against the Cartesian frequencies; and the common slips
// in building a set (dependent, incomplete, a bend about the wrong centre).
#include <set>

#include "run/run_support.hpp"

namespace {

using namespace runtest;

// Wilson's GF route: G = B M^-1 B^T from the printed B and masses, Fq as
// printed (mdyne/A); its eigenvalues against the Cartesian section.
void checkGfRoute(const std::string& report, int q) {
  const auto b = printedMatrix(report, "B-MATRIX .... { Q = B*(X - X0) }");
  const auto fq = printedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)");
  const auto masses = printedMasses(report, 0);
  const int n = static_cast<int>(masses.size());
  ASSERT_EQ(static_cast<int>(b.size()), q);
  ASSERT_EQ(static_cast<int>(fq.size()), q);
  std::vector<double> g(q * q, 0.0), f(q * q);
  for (int i = 0; i < q; ++i) {
    ASSERT_EQ(static_cast<int>(b[i].size()), n);
    ASSERT_EQ(static_cast<int>(fq[i].size()), q);
    for (int j = 0; j < q; ++j) {
      for (int k = 0; k < n; ++k) g[i * q + j] += b[i][k] * b[j][k] / masses[k];
      f[i * q + j] = fq[i][j];
    }
  }
  const auto values = gfEigenvalues(g, f, q);
  const auto modes = lMatrixModes(report);
  ASSERT_EQ(static_cast<int>(modes.size()), q);
  std::vector<double> printed;
  for (const auto& md : modes) printed.push_back(md.frequency);
  std::sort(printed.begin(), printed.end());
  for (int k = 0; k < q; ++k) {
    const double nu = frequencyOf(values[k] / 15.568941);
    if (std::fabs(nu) >= 200.0) {
      EXPECT_NEAR(printed[k], nu, 0.05) << k;
    }
  }
}

TEST(VibmolInternal, WaterStretchesAndBend) {
  TempDir dir;
  const Model m = water();
  writeFile(dir / "w.arch", wrap(entryText(m)));
  // Internal part; code 1 (both O-H stretches), code 13 (X H O = 3 2 1), end.
  const RunResult r = vibmol(dir, "w", answers("water_internal"));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string report = readFile(dir / "w.out");
  EXPECT_TRUE(fs::exists(dir / "chan.1"));
  EXPECT_TRUE(fs::exists(dir / "chan.4"));
  EXPECT_NE(report.find("DEFINITION OF INTERNAL DISPLACEMENT COORDINATES"), std::string::npos);

  const auto b = printedMatrix(report, "B-MATRIX .... { Q = B*(X - X0) }");
  const auto a = printedMatrix(report, " A-MATRIX ... { X = X0 + A*Q }");
  const auto fq = printedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)");
  const int q = 3, n = 9;
  ASSERT_EQ(b.size(), 3u);
  ASSERT_EQ(a.size(), 9u);
  ASSERT_EQ(fq.size(), 3u);
  for (const auto& row : b) ASSERT_EQ(row.size(), 9u);
  for (const auto& row : a) ASSERT_EQ(row.size(), 3u);

  // B*A is the unit matrix (eight printed decimals).
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += b[i][k] * a[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-6) << i << j;
    }
  // The stretch rows are unit vectors along the bonds.
  EXPECT_NEAR(b[0][3] * b[0][3] + b[0][4] * b[0][4] + b[0][5] * b[0][5], 1.0, 1e-7);

  checkGfRoute(report, q);
}

TEST(VibmolInternal, RealWaterThroughTheDialogue) {
  const fs::path source = fs::path(VIBMOL_DATA_DIR) / "logs" / "h2o_g4_multiarchive.log";
  if (!fs::exists(source)) GTEST_SKIP() << "real logs absent: " << source;
  TempDir dir;
  fs::copy_file(source, dir / "w.log");
  ASSERT_EQ(runIn(dir, LOGSIFT_BIN, "w", "n\ny\n").status, 0);
  const RunResult r = vibmol(dir, "w", answers("water_internal"));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  checkGfRoute(readFile(dir / "w.out"), 3);
}

TEST(VibmolInternal, RedundantSetIsLeftOut) {
  TempDir dir;
  const Model m = water();
  writeFile(dir / "w.arch", wrap(entryText(m)));
  const RunResult r = vibmol(dir, "w", answers("water_redundant"));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string line =
      " more internal coordinates (5) than vibrational modes (3): the set is redundant,"
      " the internal part is left out\n";
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  const std::string report = readFile(dir / "w.out");
  EXPECT_NE(report.find(line), std::string::npos);
  EXPECT_EQ(report.find("B-MATRIX"), std::string::npos);
  EXPECT_EQ(report.find("QUADRATIC FORCE-CONSTANTS"), std::string::npos);
  // The Cartesian analysis goes on unchanged.
  const auto modes = lMatrixModes(report);
  const auto nu = modelFrequencies(m, m.masses());
  ASSERT_EQ(modes.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(modes[k].frequency, nu[6 + k], 2e-3);
}

// The same bend twice and nothing else: rows 1 and 2 of B are equal, so
// S1 - S2 vanishes (weights 1/sqrt 2 each), and one bend covers one of the
// three vibrations. The set is named and left out; the analysis goes
// on in Cartesian coordinates, the isotopomer pass included.
TEST(VibmolInternal, DependentSetIsNamedAndLeftOut) {
  TempDir dir;
  writeFile(dir / "w.arch", wrap(entryText(water())));
  const RunResult r = vibmol(dir, "w", answers("water_dependent"));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string report = readFile(dir / "w.out");
  for (const std::string& line :
       {std::string(" coordinates 1 and 2 are dependent: 0.71 S1 - 0.71 S2 = 0\n"),
        std::string(" the set covers 1 of 3 vibrational motions: 2 not covered; atoms moving most: "),
        std::string(" the set is dependent, the internal part is left out\n")}) {
    EXPECT_EQ(countOf(r.out, line), 1u) << line;
    EXPECT_EQ(countOf(report, line), 1u) << line;
  }
  EXPECT_FALSE(contains(report, "B-MATRIX"));
  EXPECT_FALSE(contains(report, "POTENTIAL ENERGY DISTRIBUTION"));
  EXPECT_FALSE(contains(r.out, "G MATRIX SINGULAR"));
  EXPECT_EQ(countOf(report, "THE (cartesian)-L MATRIX & FREQUENCIES"), 2u);
}

// ---------------------------------------------------------------------------
// The common slips, each as a small fixture.

// The atoms that move most in the motions a set leaves uncovered, as the
// report lists them: the vibrational space (mass-weighted, orthogonal to
// translations and rotations) less the span of the mass-weighted B rows,
// each atom's share of it, those with a tenth of the largest share or more
// by decreasing share, at most five.
// Atoms of equal share (the two H of water) may come in either order, so
// the list is compared as a set.
std::set<int> atomSet(const std::string& list) {
  std::set<int> atoms;
  std::istringstream in(list);
  std::string token;
  while (std::getline(in, token, ',')) atoms.insert(std::stoi(token));
  return atoms;
}

// The atom list of the first " ... atoms moving most: " line of a text.
std::string movingMost(const std::string& text) {
  const std::string key = "atoms moving most: ";
  const std::size_t p = text.find(key);
  if (p == std::string::npos) return "";
  return text.substr(p + key.size(), text.find('\n', p) - p - key.size());
}

std::string uncoveredAtoms(const Model& m, const std::vector<std::vector<double>>& bRows) {
  const int n = m.n();
  const auto masses = m.masses();
  std::vector<std::vector<double>> basis;
  auto add = [&](std::vector<double> v) {
    for (const auto& u : basis) {
      double d = 0;
      for (int x = 0; x < n; ++x) d += u[x] * v[x];
      for (int x = 0; x < n; ++x) v[x] -= d * u[x];
    }
    double len = 0;
    for (double c : v) len += c * c;
    if (len < 1e-12) return false;
    for (double& c : v) c /= std::sqrt(len);
    basis.push_back(v);
    return true;
  };
  double centre[3] = {0, 0, 0}, total = 0;
  for (const ModelAtom& a : m.atoms) {
    centre[0] += a.mass * a.x, centre[1] += a.mass * a.y, centre[2] += a.mass * a.z;
    total += a.mass;
  }
  for (double& c : centre) c /= total;
  for (int t = 0; t < 3; ++t) {
    std::vector<double> translation(n), rotation(n);
    for (int i = 0; i < n / 3; ++i) {
      const ModelAtom& a = m.atoms[i];
      const double r[3] = {a.x - centre[0], a.y - centre[1], a.z - centre[2]};
      const double w = std::sqrt(a.mass);
      translation[3 * i + t] = w;
      // rotation about axis t: e_t x r
      const int u = (t + 1) % 3, v = (t + 2) % 3;
      rotation[3 * i + u] = -w * r[v];
      rotation[3 * i + v] = w * r[u];
    }
    add(translation);
    add(rotation);
  }
  for (const auto& row : bRows) {
    std::vector<double> w(n);
    for (int x = 0; x < n; ++x) w[x] = row[x] / std::sqrt(masses[x]);
    add(w);
  }
  const std::size_t covered = basis.size();
  for (int x = 0; x < n; ++x) {
    std::vector<double> e(n, 0.0);
    e[x] = 1.0;
    add(e);
  }
  std::vector<double> share(n / 3, 0.0);
  for (std::size_t k = covered; k < basis.size(); ++k)
    for (int x = 0; x < n; ++x) share[x / 3] += basis[k][x] * basis[k][x];
  std::vector<int> atoms(n / 3);
  for (int i = 0; i < n / 3; ++i) atoms[i] = i;
  std::stable_sort(atoms.begin(), atoms.end(), [&](int a, int b) { return share[a] > share[b]; });
  std::string list;
  for (std::size_t k = 0; k < atoms.size() && k < 5; ++k) {
    if (share[atoms[k]] < 0.1 * share[atoms[0]]) break;
    list += (k ? ", " : "") + std::to_string(atoms[k] + 1);
  }
  return list;
}

// The B row of the stretch a-b (0-based atoms) of the model.
std::vector<double> stretchRow(const Model& m, int a, int b) {
  std::vector<double> g(m.n(), 0.0);
  const double d[3] = {m.atoms[b].x - m.atoms[a].x, m.atoms[b].y - m.atoms[a].y,
                       m.atoms[b].z - m.atoms[a].z};
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int t = 0; t < 3; ++t) {
    g[3 * b + t] = d[t] / r;
    g[3 * a + t] = -d[t] / r;
  }
  return g;
}

// Water with its stretches only: two of three motions covered. The set
// says so, names the atoms of the bend it lacks, and is left out; the
// Cartesian analysis keeps all three modes and their intensities.
TEST(VibmolSlips, IncompleteWaterSaysWhatIsMissing) {
  TempDir dir;
  const Model m = water();
  writeFile(dir / "w.arch", wrap(entryText(m)));
  const RunResult r = vibmol(dir, "w", "n\n1\n0\nn\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string atoms = uncoveredAtoms(m, {stretchRow(m, 0, 1), stretchRow(m, 0, 2)});
  const std::string report = readFile(dir / "w.out");
  ASSERT_FALSE(atoms.empty());
  EXPECT_EQ(atomSet(movingMost(r.out)), atomSet(atoms)) << atoms;
  EXPECT_EQ(movingMost(report), movingMost(r.out));
  for (const std::string& line :
       {std::string(" the set covers 2 of 3 vibrational motions: 1 not covered; atoms moving most: "),
        std::string(" the set does not cover every vibration, the internal part is left out\n")}) {
    EXPECT_EQ(countOf(r.out, line), 1u) << line;
    EXPECT_EQ(countOf(report, line), 1u) << line;
  }
  for (const char* text : {"are dependent", "B-MATRIX", "POTENTIAL ENERGY DISTRIBUTION", "WARNING"})
    EXPECT_FALSE(contains(report, text)) << text;
  const auto masses = m.masses();
  std::vector<double> modes;
  const auto nu = modelFrequencies(m, masses, &modes);
  const auto printed = lMatrixModes(report);
  const auto ir = intensities(report);
  ASSERT_EQ(printed.size(), 3u);
  ASSERT_EQ(ir.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(printed[k].frequency, nu[6 + k], 2e-3);
    EXPECT_NEAR(ir[k], modelIntensity(m, masses, modes.data() + (6 + k) * m.n()), 0.011);
  }
}

// Three coordinates for three modes, but the third is the sum of the first
// two, normalised: S3 = (S1 + S2)/sqrt 2, so S1 + S2 - sqrt 2 S3 = 0, which
// as a unit vector is 0.50, 0.50, -0.71. The set names it, covers what the
// two stretches cover, and is left out.
TEST(VibmolSlips, DependentSetOfFullSizeNamesItsCoordinates) {
  TempDir dir;
  const Model m = water();
  writeFile(dir / "w.arch", wrap(entryText(m)));
  writeFile(dir / "dep.cards",
            "nato         3.00000\nprin\nbmat\n"
            "K         +1.       STRE        1.        2.\n"
            "K         +1.       STRE        1.        3.\n"
            "K         +1.       STRE        1.        2.\n"
            "          +1.       STRE        1.        3.\n"
            "STOP\n");
  const RunResult r = vibmol(dir, "--cards dep.cards --no-isotopomer w", "");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string atoms = uncoveredAtoms(m, {stretchRow(m, 0, 1), stretchRow(m, 0, 2)});
  const std::string report = readFile(dir / "w.out");
  ASSERT_FALSE(atoms.empty());
  EXPECT_EQ(atomSet(movingMost(r.out)), atomSet(atoms)) << atoms;
  EXPECT_EQ(movingMost(report), movingMost(r.out));
  for (const std::string& line :
       {std::string(" coordinates 1, 2 and 3 are dependent: 0.50 S1 + 0.50 S2 - 0.71 S3 = 0\n"),
        std::string(" the set covers 2 of 3 vibrational motions: 1 not covered; atoms moving most: "),
        std::string(" the set is dependent, the internal part is left out\n")}) {
    EXPECT_EQ(countOf(r.out, line), 1u) << line;
    EXPECT_EQ(countOf(report, line), 1u) << line;
  }
  EXPECT_FALSE(contains(report, "B-MATRIX"));
  EXPECT_FALSE(contains(report, "G MATRIX SINGULAR"));
  EXPECT_EQ(lMatrixModes(report).size(), 3u);
  EXPECT_EQ(intensities(report).size(), 3u);
}

// HCN's linear bend typed with its centre on H (atoms 2 1 3) instead of C
// (1 2 3): H is bonded to C only and the angle C-H-N is 0 degrees. Each of
// the two bend coordinates warns, and the run goes on with the set as
// typed. The right centre raises nothing and its GF route gives the modes;
// the wrong one's B rows carry rotation, which is why it is worth a warning.
TEST(VibmolSlips, WrongLinearBendCentreWarnsAndTheRunGoesOn) {
  struct Case {
    const char* what;
    const char* bend;
    std::vector<std::string> warnings;
  };
  const std::string wrong =
      "linear bend 2-1-3: atom 1 is not bonded to atom 3, the angle is 0.0 degrees, more than "
      "10 from 180\n";
  const Case cases[] = {
      {"centre on C", "1 2 3 -1", {}},
      {"centre on H", "2 1 3 -1",
       {" WARNING: coordinate 3, " + wrong, " WARNING: coordinate 4, " + wrong}},
  };
  const Model m = linearHcn();
  const auto nu = modelFrequencies(m, m.masses());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "h.arch", wrap(entryText(m)));
    const RunResult r = vibmol(dir, "h", std::string("n\n1\n19\n") + c.bend + "\n0\nn\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string report = readFile(dir / "h.out");
    EXPECT_EQ(countOf(r.out, " WARNING: coordinate "), c.warnings.size());
    EXPECT_EQ(countOf(report, " WARNING: coordinate "), c.warnings.size());
    for (const std::string& line : c.warnings) {
      EXPECT_EQ(countOf(r.out, line), 1u) << line;
      EXPECT_EQ(countOf(report, line), 1u) << line;
    }
    EXPECT_FALSE(contains(report, "left out"));
    EXPECT_TRUE(contains(report, "POTENTIAL ENERGY DISTRIBUTION"));
    EXPECT_TRUE(contains(report, "B-MATRIX"));
    if (c.warnings.empty()) checkGfRoute(report, 4);
    const auto printed = lMatrixModes(report);
    ASSERT_EQ(printed.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(printed[k].frequency, nu[5 + k], 2e-3);
  }
}

}  // namespace
