// The automatic set (--auto) on every molecule of examples/ and of the real
// logs: exactly M independent coordinates, natural ones for the most part,
// none dependent or left out, and Wilson's GF route from the printed B,
// masses and internal force constants reproduces the Cartesian frequencies.
// The answers such a run keeps (n, 21) build the same cards again, and code
// 21 after a partial dialogue keeps what was typed first.
//
// Each run prints one line of figures for comparison with the dialogue-built
// set of the same molecule, where the tests have one: M, the natural share,
// the condition number of G and the median over modes of the largest PED
// contribution.
#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "run/run_support.hpp"

namespace {

using namespace runtest;

struct AutoRun {
  const char* name;  // test label and file stem
  const char* log;
  bool real;
  int entry;  // logsift --entry
  int atoms;
  bool linear;
  const char* dialogue;  // the dialogue's answer script of the same molecule, or nullptr
  bool dialogueInExamples;
  // Atom pairs (1-based) the set may join although the bond table does not:
  // the partial bonds of a transition state, which tie its fragments.
  std::vector<std::pair<int, int>> contacts;
};

void PrintTo(const AutoRun& r, std::ostream* os) { *os << r.name; }

// The warning lines of a text: " WARNING: coordinate k, ...: atom a is not
// bonded to atom b[, ...]" gives (a, b); a line of another form gives (0, 0).
std::vector<std::pair<int, int>> unbondedPairs(const std::string& text) {
  std::vector<std::pair<int, int>> pairs;
  for (const std::string& l : splitLines(text)) {
    const std::size_t w = l.find(" WARNING: coordinate ");
    if (w == std::string::npos) continue;
    const std::size_t p = l.find(": atom ", w + 21);
    int a = 0, b = 0;
    if (p == std::string::npos ||
        std::sscanf(l.c_str() + p, ": atom %d is not bonded to atom %d", &a, &b) != 2)
      a = b = 0;
    pairs.emplace_back(std::min(a, b), std::max(a, b));
  }
  return pairs;
}

class AutoSet : public ::testing::TestWithParam<AutoRun> {};

TEST_P(AutoSet, GivesMIndependentCoordinatesThatReproduceTheModes) {
  const AutoRun& run = GetParam();
  const fs::path source = logSource(run.log, run.real);
  if (run.real && !fs::exists(source)) GTEST_SKIP() << "real logs absent: " << source;
  ASSERT_TRUE(fs::exists(source)) << source;
  const std::string stem = run.name;
  const int n = 3 * run.atoms;
  const int m = n - (run.linear ? 5 : 6);

  TempDir dir;
  fs::copy_file(source, dir / (stem + ".log"));
  const RunResult sift = logsift(dir, "--entry " + std::to_string(run.entry) + " " + stem, "");
  ASSERT_EQ(sift.status, 0) << sift.err;
  const RunResult r = vibmol(dir, "--auto --no-isotopomer " + stem, "");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::string report = readFile(dir / (stem + ".out"));

  // Exactly M coordinates, most of them natural, and nothing found wrong.
  const SetSummary summary = setSummary(r.out);
  ASSERT_EQ(summary.lines, 1) << r.out;
  EXPECT_EQ(setSummary(report).lines, 1);
  EXPECT_EQ(summary.coordinates, m);
  EXPECT_EQ(summary.natural + summary.primitives, m);
  EXPECT_GE(summary.natural, 0.9 * m);
  EXPECT_TRUE(std::isfinite(summary.condition) && summary.condition >= 1.0) << summary.condition;
  for (const char* text : {"are dependent", "the set covers", "left out", "more internal coordinates",
                           "G MATRIX SINGULAR", "UNDEFINED", "ERRONOUSLY"}) {
    EXPECT_FALSE(contains(r.out, text)) << text;
    EXPECT_FALSE(contains(report, text)) << text;
  }
  const auto warned = unbondedPairs(r.out);
  EXPECT_EQ(unbondedPairs(report), warned);
  const std::set<std::pair<int, int>> allowed(run.contacts.begin(), run.contacts.end());
  for (const auto& pair : warned)
    EXPECT_TRUE(allowed.count(pair)) << "warning about atoms " << pair.first << ", " << pair.second;

  // The origin of each coordinate, in order, agrees with the summary.
  int natural = 0, primitive = 0, next = 1;
  for (const std::string& l : splitLines(r.out)) {
    int k = 0, code = 0;
    if (std::sscanf(l.c_str(), " coordinate %d: natural, group code %d", &k, &code) == 2) {
      EXPECT_EQ(k, next++);
      EXPECT_TRUE(code >= 1 && code <= 20) << l;
      ++natural;
    } else if (l.find(": single primitive") != std::string::npos &&
               std::sscanf(l.c_str(), " coordinate %d:", &k) == 1) {
      EXPECT_EQ(k, next++);
      ++primitive;
    }
  }
  EXPECT_EQ(natural, summary.natural);
  EXPECT_EQ(primitive, summary.primitives);
  const auto listed = coordinateListing(report);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back().coordinate, m);

  checkGfRoute(report, m, 0, 0.05, 0.5);
  const auto ped = largestPedShares(report);
  EXPECT_EQ(static_cast<int>(ped.size()), m);

  // The kept answers replay the run: the same cards, the same report.
  EXPECT_EQ(splitLines(readFile(dir / (stem + ".answers"))),
            (std::vector<std::string>{"n", "21", "n"}));
  const std::string cards = readFile(dir / (stem + ".cards"));
  EXPECT_EQ(readFile(dir / "chan.1"), cards);
  const RunResult replay = runFromFileIn(dir, VIBMOL_BIN, stem, stem + ".answers");
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(readFile(dir / (stem + ".cards")), cards);
  EXPECT_EQ(readFile(dir / "chan.1"), cards);
  EXPECT_TRUE(sameText(readFile(dir / (stem + ".out")), report));

  // The dialogue-built set of the same molecule, for the figures only.
  std::string dialogueFigure = "-";
  if (run.dialogue != nullptr) {
    TempDir other;
    fs::copy_file(source, other / (stem + ".log"));
    ASSERT_EQ(logsift(other, "--entry " + std::to_string(run.entry) + " " + stem, "").status, 0);
    const RunResult d =
        vibmol(other, stem, scriptText(run.dialogue, run.dialogueInExamples));
    ASSERT_EQ(d.status, 0) << d.err;
    const auto dialoguePed = largestPedShares(readFile(other / (stem + ".out")));
    EXPECT_EQ(static_cast<int>(dialoguePed.size()), m);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", median(dialoguePed));
    dialogueFigure = buf;
  }
  std::printf("[ auto set ] %-8s M %3d  natural %3d (%5.1f %%)  cond(G) %10.1f  "
              "median largest PED %% auto %3.0f dialogue %s  warnings %zu\n",
              run.name, m, summary.natural, 100.0 * summary.natural / m, summary.condition,
              median(ped), dialogueFigure.c_str(), warned.size());
}

const std::vector<AutoRun> kRuns = {
    {"water", "water.log", false, 1, 3, false, "water.answers", true, {}},
    {"hcn", "hcn.log", false, 1, 3, true, "hcn.answers", true, {}},
    {"nopg", "nopg.log", false, 1, 4, false, "nopg.answers", true, {}},
    {"zmat", "zmat.log", false, 1, 3, false, "zmat.answers", true, {}},
    {"saddle", "saddle.log", false, 1, 4, false, "saddle.answers", true, {}},
    {"chain", "chain.log", false, 1, 98, false, "chain.answers", true, {}},
    {"h2o", "h2o_g4_multiarchive.log", true, 2, 3, false, "water_internal.answers", false, {}},
    {"meoh", "methanol_optfreq_pipe_crlf.log", true, 2, 6, false, "methanol.answers", false, {}},
    {"hcnreal", "hcn_optfreq_linear_cinfv.log", true, 2, 3, true, "hcn.answers", false, {}},
    {"dvb", "dvb_freq_hpmodes_c2h.log", true, 1, 20, false, "divinylbenzene.answers", false, {}},
    {"dvbz", "dvb_raman_pipe_zmatrix.log", true, 1, 20, false, nullptr, false, {}},
    {"aminox", "aminox_optfreq_at_in_user.log", true, 2, 24, false, nullptr, false, {}},
    {"claisen", "claisen_ts_optfreq.log", true, 2, 14, false, nullptr, false, {{1, 6}, {3, 4}}},
    {"ts53", "pm6_ts53_two_hessian_archives.log", true, 2, 53, false, nullptr, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Molecules, AutoSet, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<AutoRun>& info) {
                           return std::string(info.param.name);
                         });

// Code 21 after a partial dialogue: the cards typed so far stay first and in
// full (those of a run that typed the same and then 0), the set is completed
// to M independent coordinates, and the kept answers (the typed ones, then
// 21) build the same cards again.
struct PartialRun {
  const char* name;
  const char* log;
  bool real;
  int entry;
  int atoms;
  std::vector<std::string> typed;  // the answers before the code that ends the dialogue
};

void PrintTo(const PartialRun& r, std::ostream* os) { *os << r.name; }

class Completion : public ::testing::TestWithParam<PartialRun> {};

// The cards of a card file after its "bmat" line, without the end card.
std::vector<std::string> coordinateCards(const std::string& text) {
  std::vector<std::string> cards;
  bool open = false;
  for (const std::string& l : splitLines(text)) {
    if (!open) {
      open = l.compare(0, 4, "bmat") == 0;
      continue;
    }
    if (!l.empty() && l[0] != ' ' && l[0] != 'K' && l[0] != '!') break;  // the end card
    cards.push_back(l);
  }
  return cards;
}

TEST_P(Completion, KeepsTheTypedCoordinatesFirst) {
  const PartialRun& run = GetParam();
  const fs::path source = logSource(run.log, run.real);
  if (run.real && !fs::exists(source)) GTEST_SKIP() << "real logs absent: " << source;
  const std::string stem = run.name;
  const int m = 3 * run.atoms - 6;
  std::string typed;
  for (const std::string& a : run.typed) typed += a + "\n";

  auto sifted = [&](const TempDir& dir) {
    fs::copy_file(source, dir / (stem + ".log"));
    ASSERT_EQ(logsift(dir, "--entry " + std::to_string(run.entry) + " " + stem, "").status, 0);
  };
  TempDir partial, completed;
  sifted(partial);
  sifted(completed);
  ASSERT_EQ(vibmol(partial, stem, typed + "0\nn\n").status, 0);
  const RunResult r = vibmol(completed, stem, typed + "21\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;

  const auto typedCards = coordinateCards(readFile(partial / "chan.1"));
  const auto allCards = coordinateCards(readFile(completed / "chan.1"));
  ASSERT_FALSE(typedCards.empty());
  ASSERT_GT(allCards.size(), typedCards.size());
  EXPECT_EQ(std::vector<std::string>(allCards.begin(), allCards.begin() + typedCards.size()),
            typedCards);
  const auto typedCount = std::count_if(typedCards.begin(), typedCards.end(),
                                        [](const std::string& c) { return c[0] == 'K'; });
  EXPECT_EQ(std::count_if(allCards.begin(), allCards.end(),
                          [](const std::string& c) { return c[0] == 'K'; }),
            m);

  const std::string report = readFile(completed / (stem + ".out"));
  const SetSummary summary = setSummary(r.out);
  ASSERT_EQ(summary.lines, 1) << r.out;
  EXPECT_EQ(summary.coordinates, m);
  for (int k = 1; k <= m; ++k) {
    const std::string prefix = " coordinate " + std::to_string(k) + ": ";
    EXPECT_EQ(countOf(r.out, prefix + "typed\n"), k <= typedCount ? 1u : 0u) << k;
    EXPECT_EQ(countOf(report, prefix), 1u) << k;
  }
  EXPECT_FALSE(contains(r.out, "left out"));
  checkGfRoute(report, m, 0, 0.05, 0.5);

  std::vector<std::string> kept = run.typed;
  kept.insert(kept.end(), {"21", "n"});
  EXPECT_EQ(splitLines(readFile(completed / (stem + ".answers"))), kept);
  const std::string cards = readFile(completed / "chan.1");
  ASSERT_EQ(runFromFileIn(completed, VIBMOL_BIN, stem, stem + ".answers").status, 0);
  EXPECT_EQ(readFile(completed / "chan.1"), cards);
  EXPECT_EQ(readFile(completed / (stem + ".cards")), cards);
}

const std::vector<PartialRun> kPartialRuns = {
    {"water", "water.log", false, 1, 3, {"n", "1"}},
    {"saddle", "saddle.log", false, 1, 4, {"n", "1", "13", "2 3 1"}},
    {"meoh", "methanol_optfreq_pipe_crlf.log", true, 2, 6, {"n", "1", "3", "1 2 3 4 5"}},
    {"dvb", "dvb_freq_hpmodes_c2h.log", true, 1, 20, {"n", "1", "12", "1 2 3 4 5 19", "20", "2 6 1 3"}},
};

INSTANTIATE_TEST_SUITE_P(Partial, Completion, ::testing::ValuesIn(kPartialRuns),
                         [](const ::testing::TestParamInfo<PartialRun>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
