// vibmol --cards FILE: the card file of a dialogue run gives that run's
// report and files again; an edited card changes only the sections that
// depend on it; a hand-edited file that cannot be read whole stops the run
// before any of it is used.
#include <sys/stat.h>

#include <map>
#include <set>

#include "run/run_support.hpp"

namespace {

using namespace runtest;

// ---------------------------------------------------------------------------
// The same cards through the dialogue and through --cards.

struct Replay {
  const char* name;  // test label and file stem
  const char* log;
  bool real;
  int entry;
  const char* script;  // the dialogue's answers
  bool scriptInExamples;
  const char* rest;  // the answers after the dialogue (the isotopomer loop)
};

void PrintTo(const Replay& r, std::ostream* os) { *os << r.name; }

class CardsReplay : public ::testing::TestWithParam<Replay> {};

ino_t inodeOf(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_P(CardsReplay, GivesTheDialogueRunAgain) {
  const Replay& run = GetParam();
  const fs::path source = logSource(run.log, run.real);
  if (run.real && !fs::exists(source)) GTEST_SKIP() << "real logs absent: " << source;
  const std::string stem = run.name;

  TempDir dialogue, cards;
  fs::copy_file(source, dialogue / (stem + ".log"));
  ASSERT_EQ(logsift(dialogue, "--entry " + std::to_string(run.entry) + " " + stem, "").status, 0);
  for (const char* ext : {".arch", ".xyz"})
    fs::copy_file(dialogue / (stem + ext), cards / (stem + ext));
  const RunResult d = vibmol(dialogue, stem, scriptText(run.script, run.scriptInExamples));
  ASSERT_EQ(d.status, 0) << d.err;
  const std::string given = readFile(dialogue / (stem + ".cards"));
  ASSERT_FALSE(given.empty());
  writeFile(cards / "given.cards", given);

  // In another folder, from a file of another name: no skip question, the
  // rest of the answers as in the dialogue run.
  const RunResult c = vibmol(cards, "--cards given.cards " + stem, run.rest);
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_TRUE(c.err.empty()) << c.err;
  EXPECT_EQ(splitLines(readFile(cards / (stem + ".answers"))), splitLines(run.rest));
  EXPECT_EQ(readFile(cards / "given.cards"), given);
  EXPECT_EQ(readFile(cards / (stem + ".cards")), given);
  EXPECT_EQ(readFile(cards / "chan.1"), given);

  // Every file of the dialogue run but its dialogue listing, answer log and
  // answers is the same, byte for byte.
  const std::set<std::string> apart = {"chan.3", "chan.4", stem + ".answers", stem + ".log",
                                       "stdin.txt", "stdout.txt", "stderr.txt"};
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(dialogue.path)) {
    const std::string name = entry.path().filename().string();
    if (apart.count(name)) continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(cards / name));
    EXPECT_TRUE(sameText(readFile(cards / name), readFile(entry.path())));
    ++compared;
  }
  EXPECT_GE(compared, 10);  // the report, chan.1, the cards, the mode files, the tables...

  // Its own answers replay it, with the same option.
  const RunResult replay =
      runFromFileIn(cards, VIBMOL_BIN, "--cards given.cards " + stem, stem + ".answers");
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_TRUE(sameText(readFile(cards / (stem + ".out")), readFile(dialogue / (stem + ".out"))));

  // Where the dialogue ran, from the kept file itself: the same report, and
  // the file is read, never written over.
  const std::string report = readFile(dialogue / (stem + ".out"));
  const ino_t before = inodeOf(dialogue / (stem + ".cards"));
  const RunResult again = vibmol(dialogue, "--cards " + stem + ".cards " + stem, run.rest);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(sameText(readFile(dialogue / (stem + ".out")), report));
  EXPECT_EQ(inodeOf(dialogue / (stem + ".cards")), before);
  EXPECT_EQ(readFile(dialogue / (stem + ".cards")), given);
}

const Replay kReplays[] = {
    {"water", "water.log", false, 1, "water.answers", true, "y\n1\n2 2\nn\n"},
    {"hcn", "hcn.log", false, 1, "hcn.answers", true, "y\n1\n1 2\nn\n"},
    {"zmat", "zmat.log", false, 1, "zmat.answers", true, "y\n1\n2 2\nn\n"},
    {"saddle", "saddle.log", false, 1, "saddle.answers", true, "y\n1\n3 2\nn\n"},
    {"meoh", "methanol_optfreq_pipe_crlf.log", true, 2, "methanol.answers", false,
     "y\n1\n6 2\nn\n"},
    {"dvb", "dvb_freq_hpmodes_c2h.log", true, 1, "divinylbenzene.answers", false, "n\n"},
};

INSTANTIATE_TEST_SUITE_P(Sets, CardsReplay, ::testing::ValuesIn(kReplays),
                         [](const ::testing::TestParamInfo<Replay>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Edited cards.

// The report cut at its section headings: "heading#k" (the k-th section of
// that heading, from 0) to its text; what stands before the first is "start".
std::map<std::string, std::string> sections(const std::string& report) {
  static const char* const headings[] = {
      "DEFINITION OF INTERNAL DISPLACEMENT COORDINATES",
      "B-MATRIX",
      "A-MATRIX",
      "CARTESIAN FORCE CONSTANT MATRIX (A.U.)",
      "CARTESIAN FORCE CONSTANT MATRIX (mdyne/ang)",
      "QUADRATIC FORCE-CONSTANTS",
      "CALCULATED EIGENVALUES",
      "Doing Newton-Raphson step",
      "atoms, coordinates & mass",
      "Rotational constants",
      "REDUCED MASSES",
      "FORCE CONSTANTS",
      "THE (cartesian)-L MATRIX",
      "THE ('internal')-L MATRIX",
      "DMU/DR IN PRINCIPAL",
      "DMU/DQ IN PRINCIPAL",
      "IR-INTENSITIES",
      "POTENTIAL ENERGY DISTRIBUTION",
      "OVERLAP WITH MODES",
  };
  std::map<std::string, std::string> out;
  std::map<std::string, int> seen;
  std::string key = "start";
  for (const std::string& line : splitLines(report)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) {
      for (const char* h : headings) {
        if (line.compare(first, std::string(h).size(), h) == 0) {
          key = std::string(h) + "#" + std::to_string(seen[h]++);
          break;
        }
      }
    }
    out[key] += line + "\n";
  }
  return out;
}

std::set<std::string> changedSections(const std::string& before, const std::string& after) {
  const auto a = sections(before), b = sections(after);
  std::set<std::string> changed;
  for (const auto& [key, text] : a) {
    const auto it = b.find(key);
    if (it == b.end() || it->second != text) changed.insert(key);
  }
  for (const auto& [key, text] : b)
    if (!a.count(key)) changed.insert(key);
  return changed;
}

// The numbers of each line of a section that holds any, in order.
std::vector<std::vector<double>> numberRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  const auto lines = splitLines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::vector<double> row;
    std::string token;
    bool numeric = true;
    while (in >> token) {
      char* end = nullptr;
      const double v = std::strtod(token.c_str(), &end);
      if (end == token.c_str() || (*end != '\0' && *end != '.')) numeric = false;
      row.push_back(v);
    }
    if (numeric && !row.empty()) rows.push_back(row);
  }
  return rows;
}

// The water example through the dialogue of examples/water.answers
// (stretches 1-2, 1-3, bend 3-2-1; one isotopomer pass), then through
// --cards with one card changed.
struct Edited {
  std::string before, after;         // the reports
  std::string afterConsole;
  int status = -1;
};

Edited waterWithCard(const std::string& from, const std::string& to) {
  Edited e;
  TempDir dir;
  writeFile(dir / "w.log", readFile(fs::path(VIBMOL_EXAMPLES_DIR) / "water.log"));
  if (logsift(dir, "w", "y\n").status != 0) return e;
  if (vibmol(dir, "w", scriptText("water.answers", true)).status != 0) return e;
  e.before = readFile(dir / "w.out");
  std::string cards = readFile(dir / "w.cards");
  const std::size_t p = cards.find(from);
  if (p == std::string::npos) return e;
  cards.replace(p, from.size(), to);
  writeFile(dir / "edited.cards", cards);
  const RunResult r = vibmol(dir, "--cards edited.cards w", "y\n1\n2 2\nn\n");
  e.status = r.status;
  e.after = readFile(dir / "w.out");
  e.afterConsole = r.out;
  return e;
}

const char* const kStretch13 = "K         +1.       STRE        1.        3.\n";
const char* const kBend = "K         +1.       BEND        3.        2.        1.\n";

// A scale factor s on the bend (coordinate 3) multiplies its row of B by s,
// so A's column 3 is divided by s, Fq = A^T F A has row and column 3 divided
// by s (element 3,3 by s^2), the internal L matrix's column 3 is multiplied
// and dmu/dR's row 3 divided by s. The Cartesian analysis, the modes'
// dipole derivatives, the intensities and the PED do not depend on the
// coordinates' units. s = 2 is exact in binary, so those stay the same to
// the last digit.
TEST(CardsEdited, AScaleFactorChangesOnlyTheScaledCoordinate) {
  const Edited e = waterWithCard(kBend, "K   2.0   +1.       BEND        3.        2.        1.\n");
  ASSERT_EQ(e.status, 0) << e.afterConsole;
  const std::set<std::string> expected = {
      "DEFINITION OF INTERNAL DISPLACEMENT COORDINATES#0",
      "B-MATRIX#0",
      "A-MATRIX#0",
      "QUADRATIC FORCE-CONSTANTS#0",
      "QUADRATIC FORCE-CONSTANTS#1",
      "QUADRATIC FORCE-CONSTANTS#2",
      "THE ('internal')-L MATRIX#0",
      "THE ('internal')-L MATRIX#1",
      "DMU/DR IN PRINCIPAL#0",
      "DMU/DR IN PRINCIPAL#1",
  };
  EXPECT_EQ(changedSections(e.before, e.after), expected);

  const auto listed = coordinateListing(e.after);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2].scale, 2.0);
  EXPECT_EQ(listed[1].scale, 1.0);

  const std::string bHeading = "B-MATRIX .... { Q = B*(X - X0) }";
  const std::string aHeading = " A-MATRIX ... { X = X0 + A*Q }";
  const std::string fHeading = "QUADRATIC FORCE-CONSTANTS (in internals)";
  const auto b0 = printedMatrix(e.before, bHeading), b1 = printedMatrix(e.after, bHeading);
  const auto a0 = printedMatrix(e.before, aHeading), a1 = printedMatrix(e.after, aHeading);
  const auto f0 = printedMatrix(e.before, fHeading), f1 = printedMatrix(e.after, fHeading);
  ASSERT_EQ(b0.size(), 3u);
  ASSERT_EQ(b1.size(), 3u);
  ASSERT_EQ(a0.size(), 9u);
  ASSERT_EQ(a1.size(), 9u);
  ASSERT_EQ(f0.size(), 3u);
  ASSERT_EQ(f1.size(), 3u);
  for (int x = 0; x < 9; ++x) {
    EXPECT_NEAR(b1[2][x], 2.0 * b0[2][x], 1.01e-8) << x;
    EXPECT_NEAR(a1[x][2], 0.5 * a0[x][2], 1.01e-8) << x;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(b1[i][x], b0[i][x]);
      EXPECT_EQ(a1[x][i], a0[x][i]);
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double factor = (i == 2 ? 0.5 : 1.0) * (j == 2 ? 0.5 : 1.0);
      EXPECT_NEAR(f1[i][j], factor * f0[i][j], 1.01e-5) << i << "," << j;
    }

  // Internal L: mode, frequency, then one column per coordinate.
  const auto l0 = numberRows(sections(e.before)["THE ('internal')-L MATRIX#0"]);
  const auto l1 = numberRows(sections(e.after)["THE ('internal')-L MATRIX#0"]);
  ASSERT_EQ(l0.size(), 3u);
  ASSERT_EQ(l1.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(l0[k].size(), 5u);
    ASSERT_EQ(l1[k].size(), 5u);
    EXPECT_NEAR(l1[k][4], 2.0 * l0[k][4], 1.01e-6) << k;
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(l1[k][c], l0[k][c]);
  }
  // dmu/dR: coordinate, x, y, z.
  const auto r0 = numberRows(sections(e.before)["DMU/DR IN PRINCIPAL#0"]);
  const auto r1 = numberRows(sections(e.after)["DMU/DR IN PRINCIPAL#0"]);
  ASSERT_EQ(r0.size(), 3u);
  ASSERT_EQ(r1.size(), 3u);
  for (std::size_t t = 1; t < 4; ++t) {
    EXPECT_NEAR(r1[2][t], 0.5 * r0[2][t], 1.01e-6) << t;
    EXPECT_EQ(r1[1][t], r0[1][t]);
  }
}

// The second stretch moved from O1-H3 to H2-H3: a stretch between atoms
// that are not bonded, so one warning, and the set still covers every
// vibration. Row 2 of B becomes the unit vector from H2 to H3 (on H3, its
// negative on H2); A, Fq, the internal L, dmu/dR and the PED follow the new
// set. The Cartesian analysis does not see the set. Both sets span every
// vibration, so the modes' dipole derivatives and intensities agree to
// their rounding; and the GF route through the new set gives the modes.
TEST(CardsEdited, AnAtomChangesItsCoordinateAndWhatDependsOnTheSet) {
  const Edited e =
      waterWithCard(kStretch13, "K         +1.       STRE        2.        3.\n");
  ASSERT_EQ(e.status, 0) << e.afterConsole;
  const std::string warning =
      " WARNING: coordinate 2, stretch 2-3: atom 2 is not bonded to atom 3\n";
  EXPECT_EQ(countOf(e.afterConsole, warning), 1u);
  EXPECT_EQ(countOf(e.after, warning), 1u);
  EXPECT_FALSE(contains(e.after, "left out"));

  std::set<std::string> changed = changedSections(e.before, e.after);
  for (const char* mayRound : {"DMU/DQ IN PRINCIPAL#0", "DMU/DQ IN PRINCIPAL#1",
                               "IR-INTENSITIES#0", "IR-INTENSITIES#1"})
    changed.erase(mayRound);
  const std::set<std::string> expected = {
      "DEFINITION OF INTERNAL DISPLACEMENT COORDINATES#0",
      "B-MATRIX#0",
      "A-MATRIX#0",
      "QUADRATIC FORCE-CONSTANTS#0",
      "QUADRATIC FORCE-CONSTANTS#1",
      "QUADRATIC FORCE-CONSTANTS#2",
      "THE ('internal')-L MATRIX#0",
      "THE ('internal')-L MATRIX#1",
      "DMU/DR IN PRINCIPAL#0",
      "DMU/DR IN PRINCIPAL#1",
      "POTENTIAL ENERGY DISTRIBUTION#0",
      "POTENTIAL ENERGY DISTRIBUTION#1",
  };
  EXPECT_EQ(changed, expected);
  for (int pass = 0; pass < 2; ++pass) {
    const auto i0 = intensities(e.before, pass), i1 = intensities(e.after, pass);
    ASSERT_EQ(i0.size(), 3u);
    ASSERT_EQ(i1.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(i1[k], i0[k], 0.011) << pass << " " << k;
  }

  const std::string bHeading = "B-MATRIX .... { Q = B*(X - X0) }";
  const auto b0 = printedMatrix(e.before, bHeading), b1 = printedMatrix(e.after, bHeading);
  const auto xyz = printedGeometry(e.after);
  ASSERT_EQ(b1.size(), 3u);
  ASSERT_EQ(xyz.size(), 3u);
  double d[3], r = 0.0;
  for (int t = 0; t < 3; ++t) {
    d[t] = xyz[2][t] - xyz[1][t];
    r += d[t] * d[t];
  }
  r = std::sqrt(r);
  for (int t = 0; t < 3; ++t) {
    EXPECT_NEAR(b1[1][t], 0.0, 1e-12);
    EXPECT_NEAR(b1[1][3 + t], -d[t] / r, 1e-7);
    EXPECT_NEAR(b1[1][6 + t], d[t] / r, 1e-7);
  }
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(b1[0][x], b0[0][x]);
    EXPECT_EQ(b1[2][x], b0[2][x]);
  }
  for (int pass = 0; pass < 2; ++pass) checkGfRoute(e.after, 3, pass, 0.05);
}

// ---------------------------------------------------------------------------
// A hand-written file: comment cards, lower case, a blank mark continuing a
// coordinate and a blank type repeating the one before, a blank weight, and
// any end card, read as the same set written out in full.
TEST(CardsHandWritten, TheRelaxedLayoutReadsAsTheFullOne) {
  const std::string relaxed =
      "nato         3.00000\n"
      "any header line\n"
      "bmat\n"
      "! symmetric and antisymmetric O-H stretch\n"
      "k         +1.       stre        1.        2.\n"
      "          +1.                   1.        3.\n"
      "k         +1.       stre        1.        2.\n"
      "          -1.                   1.        3.\n"
      "! the bend\n"
      "k                   bend        3.        2.        1.\n"
      "end\n";
  const std::string full =
      "nato         3.00000\n"
      "prin\n"
      "bmat\n"
      "K         +1.       STRE        1.        2.\n"
      "          +1.       STRE        1.        3.\n"
      "K         +1.       STRE        1.        2.\n"
      "          -1.       STRE        1.        3.\n"
      "K         +1.       BEND        3.        2.        1.\n"
      "STOP\n";
  std::string reports[2];
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    writeFile(dir / "w.log", readFile(fs::path(VIBMOL_EXAMPLES_DIR) / "water.log"));
    ASSERT_EQ(logsift(dir, "w", "y\n").status, 0);
    writeFile(dir / "set.cards", k == 0 ? relaxed : full);
    const RunResult r = vibmol(dir, "--cards set.cards --no-isotopomer w", "");
    ASSERT_EQ(r.status, 0) << r.err;
    reports[k] = readFile(dir / "w.out");
  }
  EXPECT_TRUE(sameText(reports[0], reports[1]));
  // The combinations are normalised: row 1 is (e12 + e13)/sqrt 2, e1j the
  // unit stretch rows.
  const auto b = printedMatrix(reports[0], "B-MATRIX .... { Q = B*(X - X0) }");
  const auto xyz = printedGeometry(reports[0]);
  ASSERT_EQ(b.size(), 3u);
  ASSERT_EQ(xyz.size(), 3u);
  for (int t = 0; t < 3; ++t) {
    double e12[3], e13[3], r12 = 0, r13 = 0;
    for (int u = 0; u < 3; ++u) {
      e12[u] = xyz[1][u] - xyz[0][u];
      e13[u] = xyz[2][u] - xyz[0][u];
      r12 += e12[u] * e12[u];
      r13 += e13[u] * e13[u];
    }
    EXPECT_NEAR(b[0][3 + t], e12[t] / std::sqrt(r12) / std::sqrt(2.0), 1e-7);
    EXPECT_NEAR(b[0][6 + t], e13[t] / std::sqrt(r13) / std::sqrt(2.0), 1e-7);
    EXPECT_NEAR(b[1][6 + t], -e13[t] / std::sqrt(r13) / std::sqrt(2.0), 1e-7);
  }
}

// ---------------------------------------------------------------------------
// Files that cannot be used: one line naming the file, the line and the
// columns, exit 1, and no part of the set used (no listing, no analysis, no
// kept cards or answers).
TEST(CardsErrors, AHandEditedFileThatCannotBeUsedStopsTheRun) {
  const std::string head = "nato         3.00000\nprin\nbmat\n! the O-H stretches\n";
  const std::string s12 = "K         +1.       STRE        1.        2.\n";
  const std::string s13 = "K         +1.       STRE        1.        3.\n";
  struct Case {
    const char* what;
    std::string file;  // nullopt-like: empty means no file at all
    std::string message;
  };
  const Case cases[] = {
      {"a weight that is not a number",
       head + s12 + s13 + "K         x.5       BEND        3.        2.        1.\nSTOP\n",
       "vibmol: water.cards:7: columns 11-20: expected a number, found 'x.5'\n"},
      {"an atom field that is not a number",
       head + s12 + s13 + "K         +1.       BEND        3.        2.        1,\nSTOP\n",
       "vibmol: water.cards:7: columns 51-60: expected a number, found '1,'\n"},
      {"an unknown type",
       head + s12 + s13 + "K         +1.       BEDN        3.        2.        1.\nSTOP\n",
       "vibmol: water.cards:7: columns 21-24: expected a coordinate type (STRE, INVR, BEND, "
       "OUT, TORS, LIN1, LIN2), found 'BEDN'\n"},
      {"an atom outside the molecule",
       head + s12 + s13 + "K         +1.       BEND        3.        2.        4.\nSTOP\n",
       "vibmol: water.cards:7: columns 51-60: expected an atom 1..3, found 4\n"},
      {"a continuation card first",
       head + "          +1.       STRE        1.        2.\n" + s13 + "STOP\n",
       "vibmol: water.cards:5: columns 1-1: a continuation card before the first K card\n"},
      {"no end card", head + s12 + s13,
       "vibmol: water.cards:6: end of file before the end card (2 cards read)\n"},
      {"no file", "", "vibmol: water.cards: cannot open the file (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "water.log", readFile(fs::path(VIBMOL_EXAMPLES_DIR) / "water.log"));
    ASSERT_EQ(logsift(dir, "water", "y\n").status, 0);
    if (!c.file.empty()) writeFile(dir / "water.cards", c.file);
    const RunResult r = vibmol(dir, "--cards water.cards --no-isotopomer water", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    const std::string report = readFile(dir / "water.out");
    for (const char* section : {"DEFINITION OF INTERNAL DISPLACEMENT COORDINATES", "B-MATRIX",
                                "CALCULATED EIGENVALUES", "FREQUENCIES"})
      EXPECT_FALSE(contains(report, section)) << section;
    for (const char* name : {"chan.1", "water.answers", "water.json", "water.nomos.xyz"})
      EXPECT_FALSE(fs::exists(dir / name)) << name;
    if (!c.file.empty()) {
      EXPECT_EQ(readFile(dir / "water.cards"), c.file);
    }
  }
}

}  // namespace
