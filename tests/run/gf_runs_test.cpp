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
// The checks (the listing reader and the GF route are in run_support.hpp).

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
