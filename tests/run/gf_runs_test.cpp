// Internal coordinates built through the group-code dialogue alone, on
// water, methanol, divinylbenzene, HCN and the generated examples, checked
// from the report by routes of their own:
// - Wilson's GF route: G = B M^-1 B^T from the printed B and masses, with the
//   printed internal force constants, gives the Cartesian frequencies;
// - the internal force constants are symmetric;
// - B*A = I from the printed B and A;
// - the cards of chan.1, read back, are the coordinates of the listing, and
//   there are 3N-6 (3N-5 linear) of them.
#include "coords/dialogue.hpp"

#include <cstdlib>

#include "run/run_support.hpp"

namespace {

using namespace runtest;

// ---------------------------------------------------------------------------
// Report readers.

// One line of the coordinate listing: (1X,I3,'.',A8,4I10,F12.5,F12.6).
struct ListedCard {
  int coordinate = 0;
  std::string type;
  int atoms[4] = {0, 0, 0, 0};
  double coefficient = 0.0, scale = 0.0;
};

std::vector<ListedCard> coordinateListing(const std::string& report) {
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

// ---------------------------------------------------------------------------
// Independent arithmetic.

// An atom field as the B matrix takes it: truncation of v + 0.1 (v - 0.1
// below zero), with the single-precision 0.1.
int atomNumberOf(double v) {
  const double tenth = static_cast<double>(0.1f);
  return static_cast<int>(v >= 0 ? v + tenth : v - tenth);
}

// ---------------------------------------------------------------------------
// The checks.

// Wilson's GF route for the analysis whose masses are in the k-th mass table
// and whose modes are in the k-th Cartesian L matrix section. Fq is printed
// in mdyne/A per unit of the internal coordinates, B per A (stretches) or
// rad/A (angles), masses in u: an eigenvalue of G*Fq is in mdyne/(A u) and
// becomes hartree/(bohr^2 u) on division by 15.568941, as the Cartesian
// force constants do.
void checkGfRoute(const std::string& report, int q, int analysis, double tolerance) {
  SCOPED_TRACE("analysis " + std::to_string(analysis));
  const auto b = printedMatrix(report, "B-MATRIX .... { Q = B*(X - X0) }");
  const auto fq = printedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)");
  const auto masses = printedMasses(report, analysis);
  const int n = static_cast<int>(masses.size());
  ASSERT_GT(n, 0);
  ASSERT_EQ(static_cast<int>(b.size()), q);
  ASSERT_EQ(static_cast<int>(fq.size()), q);
  std::vector<double> g(q * q, 0.0), f(q * q);
  for (int i = 0; i < q; ++i) {
    ASSERT_EQ(static_cast<int>(b[i].size()), n);
    ASSERT_EQ(static_cast<int>(fq[i].size()), q);
  }
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j) {
      for (int k = 0; k < n; ++k) g[i * q + j] += b[i][k] * b[j][k] / masses[k];
      f[i * q + j] = fq[i][j];
    }
  const auto values = gfEigenvalues(g, f, q);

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
    EXPECT_NEAR(printed[k], nu, std::fabs(nu) >= 200.0 ? tolerance : 2.0) << "mode " << k + 1;
  }
}

// Fq(i,j) = Fq(j,i): both are printed rounded to five decimals, so they agree
// to one unit of the last place.
void checkSymmetric(const std::string& report, int q) {
  const auto fq = printedMatrix(report, "QUADRATIC FORCE-CONSTANTS (in internals)");
  ASSERT_EQ(static_cast<int>(fq.size()), q);
  for (int i = 0; i < q; ++i) {
    ASSERT_EQ(static_cast<int>(fq[i].size()), q);
    for (int j = 0; j < i; ++j) EXPECT_NEAR(fq[i][j], fq[j][i], 1.01e-5) << i + 1 << "," << j + 1;
  }
}

// B*A = I to the precision of the printed factors: each is off by at most
// half a unit of the eighth decimal.
void checkInverse(const std::string& report, int q, int n) {
  const auto b = printedMatrix(report, "B-MATRIX .... { Q = B*(X - X0) }");
  const auto a = printedMatrix(report, " A-MATRIX ... { X = X0 + A*Q }");
  ASSERT_EQ(static_cast<int>(b.size()), q);
  ASSERT_EQ(static_cast<int>(a.size()), n);
  for (const auto& row : b) ASSERT_EQ(static_cast<int>(row.size()), n);
  for (const auto& row : a) ASSERT_EQ(static_cast<int>(row.size()), q);
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j) {
      double s = 0.0, bound = 0.0;
      for (int k = 0; k < n; ++k) {
        s += b[i][k] * a[k][j];
        bound += (std::fabs(b[i][k]) + std::fabs(a[k][j]) + 0.5e-8) * 0.5e-8;
      }
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, bound + 1e-12) << i + 1 << "," << j + 1;
    }
}

// chan.1 read back holds, card for card, the coordinates of the listing, and
// opens exactly `expected` of them.
void checkCards(const TempDir& dir, const std::string& report, int expected) {
  std::ifstream file(dir / "chan.1");
  ASSERT_TRUE(file) << "chan.1 missing";
  static vibmol::coords::InternalCoordinateSet set;
  set = vibmol::coords::InternalCoordinateSet{};
  std::ostringstream console;
  vibmol::coords::readCoordinateCards(file, "chan.1", set, console);
  ASSERT_GE(set.count, 1);
  const auto& end = set.cards[static_cast<std::size_t>(set.count - 1)];
  EXPECT_EQ(end.mark, 'S');  // the end card "STOP"

  const auto listed = coordinateListing(report);
  ASSERT_EQ(static_cast<int>(listed.size()), set.count - 1);
  int coordinate = 0;
  for (int c = 0; c + 1 < set.count; ++c) {
    SCOPED_TRACE("card " + std::to_string(c + 1));
    const auto& card = set.cards[static_cast<std::size_t>(c)];
    ASSERT_TRUE(card.mark == 'K' || card.mark == ' ');
    if (card.mark == 'K') ++coordinate;
    const ListedCard& l = listed[static_cast<std::size_t>(c)];
    EXPECT_EQ(l.coordinate, coordinate);
    EXPECT_EQ(l.type, std::string(card.type.data(), 4));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(l.atoms[k], atomNumberOf(card.atoms[k])) << "atom " << k + 1;
    EXPECT_NEAR(l.coefficient, card.coefficient == 0.0 ? 1.0 : card.coefficient, 0.51e-5);
    EXPECT_EQ(card.scale, 0.0);  // the dialogue leaves the scale blank
    EXPECT_EQ(l.scale, 1.0);
  }
  EXPECT_EQ(coordinate, expected);
}

// ---------------------------------------------------------------------------
// The runs.

struct GfRun {
  const char* name;        // test label and file stem
  const char* log;         // a real log's name, or an example's
  bool real;
  const char* logsift;     // answers to logsift
  const char* script;      // answer script, in examples/ or tests/run/answers/
  bool scriptInExamples;
  int atoms;
  bool linear;
  bool pointGroup;         // the entry has a PG= field
  bool countCheck;         // the script asks for code -1 after its last recipe
  int isotopomers;         // passes of the isotopomer loop in the script
};

// An integer as a free-form record writes it: twelve columns.
std::string freeInt(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%12d", v);
  return buf;
}

void PrintTo(const GfRun& r, std::ostream* os) { *os << r.name; }

class GfRoute : public ::testing::TestWithParam<GfRun> {};

TEST_P(GfRoute, DialogueSetReproducesTheCartesianModes) {
  const GfRun& run = GetParam();
  const fs::path source = run.real ? fs::path(VIBMOL_DATA_DIR) / "logs" / run.log
                                   : fs::path(VIBMOL_EXAMPLES_DIR) / run.log;
  if (run.real && !fs::exists(source)) GTEST_SKIP() << "real logs absent: " << source;
  ASSERT_TRUE(fs::exists(source)) << source;
  const fs::path scriptPath = run.scriptInExamples
                                  ? fs::path(VIBMOL_EXAMPLES_DIR) / run.script
                                  : fs::path(VIBMOL_TEST_DIR) / "run" / "answers" / run.script;
  const std::string script = readFile(scriptPath);
  ASSERT_FALSE(script.empty()) << scriptPath;

  TempDir dir;
  const std::string stem = run.name;
  fs::copy_file(source, dir / (stem + ".log"));
  const RunResult sift = runIn(dir, LOGSIFT_BIN, stem, run.logsift);
  ASSERT_EQ(sift.status, 0) << sift.err;
  const RunResult r = runtest::vibmol(dir, stem, script);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::string report = readFile(dir / (stem + ".out"));

  // A complete set: no stop, no dependence.
  for (const char* text : {"more internal coordinates", "G MATRIX SINGULAR", "ERRONOUSLY"}) {
    EXPECT_EQ(report.find(text), std::string::npos) << text;
    EXPECT_EQ(r.out.find(text), std::string::npos) << text;
  }
  // Every answer of the script was taken as typed.
  EXPECT_EQ(r.out.find("type it again"), std::string::npos);

  const int n = 3 * run.atoms;
  const int q = n - (run.linear ? 5 : 6);
  if (run.countCheck) {
    // Without a point group the program counts no external modes and asks
    // for 3N; the complete set is still 3N-6.
    const int required = run.pointGroup ? q : n;
    const std::string expected =
        freeInt(q) + " coordinates were already defined\n" + "  for this molecule " +
        freeInt(required) + " are required\n" +
        (q < required ? " Seems you'd better define" + freeInt(required - q) + " additional ones\n"
                      : std::string(" That should be enough\n"));
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
  }
  checkCards(dir, report, q);
  checkInverse(report, q, n);
  checkSymmetric(report, q);
  // The real Hessians are not projected: how much the rotations mix into
  // the low modes depends on the masses, and only for the most abundant
  // isotopes do the Cartesian frequencies keep within 0.05 cm-1 of the
  // projected ones (for CH3OD's torsion they differ by about 0.13 cm-1).
  for (int analysis = 0; analysis <= run.isotopomers; ++analysis)
    checkGfRoute(report, q, analysis, run.real && analysis > 0 ? 0.5 : 0.05);
}

const GfRun kRuns[] = {
    // Generated examples: the shared water script, and each example's own replay.
    {"water", "water.log", false, "y\n", "water_internal.answers", false, 3, false, true, false, 0},
    {"hcn", "hcn.log", false, "y\n", "hcn.answers", true, 3, true, true, true, 1},
    {"nopg", "nopg.log", false, "y\n", "nopg.answers", true, 4, false, false, true, 1},
    {"zmat", "zmat.log", false, "y\n", "zmat.answers", true, 3, false, true, true, 1},
    {"saddle", "saddle.log", false, "y\n", "saddle.answers", true, 4, false, true, true, 1},
    // Real logs (logsift accepts the frequency entry).
    {"h2o", "h2o_g4_multiarchive.log", true, "n\ny\n", "water_internal.answers", false, 3, false,
     true, false, 0},
    {"meoh", "methanol_optfreq_pipe_crlf.log", true, "n\ny\n", "methanol.answers", false, 6,
     false, true, true, 1},
    {"dvb", "dvb_freq_hpmodes_c2h.log", true, "y\n", "divinylbenzene.answers", false, 20, false,
     true, true, 0},
    {"hcnreal", "hcn_optfreq_linear_cinfv.log", true, "n\ny\n", "hcn.answers", false, 3, true,
     true, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Runs, GfRoute, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<GfRun>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
