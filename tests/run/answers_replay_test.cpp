// <stem>.answers and <stem>.cards: a run's accepted answers replay it, and
// the card set is kept under the molecule's name.
#include "run/run_support.hpp"

namespace {

using namespace runtest;

void siftWater(const TempDir& dir) {
  writeFile(dir / "w.log", readFile(fs::path(VIBMOL_EXAMPLES_DIR) / "water.log"));
  ASSERT_EQ(logsift(dir, "w", "y\n").status, 0);
}

struct ReplayCase {
  const char* what;
  std::string args;   // options of the first run
  std::string input;  // its console
  std::vector<std::string> expectedAnswers;
};

TEST(AnswersReplay, TheAcceptedAnswersReplayTheRun) {
  const std::vector<ReplayCase> cases = {
      // Slips are asked again and left out: a refused group code, an atom the
      // molecule does not have, a count that is not a whole number.
      {"dialogue with slips", "w",
       "n\n1\n31\n13\n3 2 9\n3 2 1\n0\ny\nx\n1\n2 2\nn\n",
       {"n", "1", "13", "3 2 1", "0", "y", "1", "2 2", "n"}},
      {"options", "--skip-internal --isotopomer 2=2 --isotopomer 3=2 w", "",
       {"y", "y", "1", "2 2", "y", "2", "3 2", "2 0", "n"}},
      {"no isotopomer", "--skip-internal --no-isotopomer w", "", {"y", "n"}},
  };
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    siftWater(dir);
    const RunResult first = vibmol(dir, c.args, c.input);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string report = readFile(dir / "w.out");
    const std::string answersText = readFile(dir / "w.answers");
    EXPECT_EQ(splitLines(answersText), c.expectedAnswers);

    // The replay reads the file it rewrites, and gives the same report.
    const RunResult replay = runIn(dir, VIBMOL_BIN, "w", answersText);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(readFile(dir / "w.out"), report);
    EXPECT_EQ(readFile(dir / "w.answers"), answersText);
  }
}

TEST(AnswersReplay, TheCardsAreKeptUnderTheStem) {
  TempDir dir;
  siftWater(dir);
  ASSERT_EQ(vibmol(dir, "w", "n\n1\n13\n3 2 1\n0\nn\n").status, 0);
  const std::string cards = readFile(dir / "w.cards");
  EXPECT_EQ(cards, readFile(dir / "chan.1"));
  EXPECT_EQ(countOf(cards, "STRE"), 2u);
  EXPECT_EQ(countOf(cards, "BEND"), 1u);
}

}  // namespace
