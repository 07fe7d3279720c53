// Answer scripts cut after every line: the end of the input is the console
// error naming the prompt that waits, except at the isotopomer question,
// where the run ends normally; whatever was written before stays.
#include "robust/robust_support.hpp"

namespace {

using namespace robust;

const char* const kSkip = " skip internal part ";
const char* const kGroup = " GROUP CODE = ";
const char* const kCount =
    " give number of atoms for which you want  different masses to be used ";
const char* const kIsotope = " give sequence number and isotope ";
const char* const kNormalEnd = "";  // the isotopomer question

std::string script(const std::vector<std::string>& lines, std::size_t k) {
  std::string text;
  for (std::size_t i = 0; i < k; ++i) text += lines[i] + "\n";
  return text;
}

// (10I5) record of one free-form answer.
std::string logRecord(const std::string& answer) {
  std::istringstream in(answer);
  std::string record;
  int v;
  while (in >> v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5d", v);
    record += buf;
  }
  return record + "\n";
}

void expectEndAt(const Outcome& r, const char* prompt) {
  if (*prompt == '\0') {
    expectSuccess(r);
    return;
  }
  expectRunError(r, "vibmol: console", {});
  EXPECT_EQ(r.err, "vibmol: console: end of input at \"" + std::string(prompt) + "\"\n");
}

TEST(AnswersCut, FullInternalRunEndsAtEveryPrompt) {
  const auto lines =
      splitLines(readFile(fs::path(VIBMOL_TEST_DIR) / "robust" / "fixtures" / "water_full.answers"));
  // The prompt that reads each line of the script, and after the last.
  const char* const prompts[] = {"identification code of the system ? ",
                                 kSkip,
                                 kGroup,
                                 kGroup,
                                 " OH BEND : X H O = ",
                                 kGroup,
                                 kGroup,
                                 kNormalEnd,
                                 kCount,
                                 kIsotope,
                                 kNormalEnd,
                                 kNormalEnd};
  ASSERT_EQ(lines.size() + 1, std::size(prompts));
  const std::size_t dialogueFrom = 2, dialogueTo = 7;  // lines answered in the dialogue

  for (std::size_t k = 0; k <= lines.size(); ++k) {
    SCOPED_TRACE("answers cut after line " + std::to_string(k));
    TempDir dir;
    siftExample(dir, "water", "w");
    const Outcome r = vibmol(dir, "", script(lines, k));
    expectEndAt(r, prompts[k]);

    const std::string report = readFile(dir / "w.out");
    if (k == 0) {
      EXPECT_FALSE(fs::exists(dir / "w.out"));
      continue;
    }
    // The archive is read before the first question.
    EXPECT_EQ(report.rfind("\n       atoms & coordinates\n", 0), 0u) << report;
    EXPECT_TRUE(contains(report, "APT population analysis"));
    if (k > dialogueFrom && k < dialogueTo) {
      // Cut inside the dialogue: every answer given is logged; no end card.
      std::string log;
      for (std::size_t i = dialogueFrom; i < k; ++i) log += logRecord(lines[i]);
      EXPECT_EQ(readFile(dir / "chan.4"), log);
      const std::string cards = readFile(dir / "chan.1");
      EXPECT_EQ(cards.rfind("nato         3.00000\nprin\nbmat\n", 0), 0u) << cards;
      EXPECT_FALSE(contains(cards, "STOP"));
      EXPECT_EQ(countOf(cards, "STRE"), 2u);  // code 1 is the first answer
      EXPECT_FALSE(contains(report, "CALCULATED EIGENVALUES"));
    }
    const bool analysed = k >= dialogueTo;
    EXPECT_EQ(contains(report, "THE (cartesian)-L MATRIX & FREQUENCIES"), analysed);
    EXPECT_EQ(contains(report, "POTENTIAL ENERGY DISTRIBUTION"), analysed);
    EXPECT_EQ(fs::exists(dir / "w.nomos.xyz"), analysed);
    EXPECT_EQ(countOf(report, "OVERLAP WITH MODES FOR MOST ABUNDANT ISOTOPOMER (>5%)"),
              k >= 10 ? 1u : 0u);
  }
}

// The prompts a script meets, one per line and one after the last, when each
// line holds one whole answer: the skip question, the group codes with the
// prompts of codes 2 and 13, and the isotopomer loop. Empty when the script
// uses something else.
std::vector<std::string> promptsOf(const std::vector<std::string>& lines, bool codeTyped) {
  std::vector<std::string> prompts;
  if (codeTyped) prompts.push_back("identification code of the system ? ");
  prompts.push_back(kSkip);
  std::size_t i = codeTyped ? 1 : 0;
  auto firstNumber = [](const std::string& l) { return std::atoi(l.c_str()); };
  if (i < lines.size() && lines[i][0] != 'y' && lines[i][0] != 'Y') {
    ++i;
    for (;;) {
      prompts.push_back(kGroup);
      if (i >= lines.size()) return prompts;
      const int code = firstNumber(lines[i++]);
      if (code == 0) break;
      if (code == 13 || code == 2) {
        prompts.push_back(code == 13 ? " OH BEND : X H O = " : " TORSION : A,B = ");
        ++i;
      } else if (code != 1 && code != -1) {
        return {};
      }
    }
  } else {
    ++i;
  }
  for (;;) {
    prompts.push_back(kNormalEnd);
    if (i >= lines.size() || (lines[i][0] != 'y' && lines[i][0] != 'Y')) return prompts;
    ++i;
    prompts.push_back(kCount);
    if (i >= lines.size()) return prompts;
    const int n = firstNumber(lines[i++]);
    for (int a = 0; a < n; ++a) {
      prompts.push_back(kIsotope);
      if (i >= lines.size()) return prompts;
      ++i;
    }
  }
}

TEST(AnswersCut, ExampleScriptEndsAtEveryPrompt) {
  const auto lines = splitLines(readFile(examplePath("water.answers")));
  if (lines.empty()) GTEST_SKIP() << "no examples/water.answers";
  auto prompts = promptsOf(lines, false);
  if (prompts.empty()) GTEST_SKIP() << "examples/water.answers uses other group codes";
  // After the last line: the run is over, at most the isotopomer question waits.
  prompts.resize(lines.size() + 1, kNormalEnd);
  for (std::size_t k = 0; k <= lines.size(); ++k) {
    SCOPED_TRACE("answers cut after line " + std::to_string(k));
    TempDir dir;
    siftExample(dir, "water", "water");
    const Outcome r = vibmol(dir, "water", script(lines, k));
    expectEndAt(r, prompts[k].c_str());
    EXPECT_TRUE(contains(readFile(dir / "water.out"), "APT population analysis"));
  }
}

TEST(AnswersCut, LogsiftEndsAtEveryPrompt) {
  auto lines = splitLines(readFile(examplePath("water.logsift.answers")));
  if (lines.empty()) GTEST_SKIP() << "no examples/water.logsift.answers";
  ASSERT_EQ(lines.size(), 1u) << "one entry in water.log, one question";
  lines.insert(lines.begin(), "w");
  const char* const prompts[] = {"identification code of the system ? ",
                                 " Is this the archive entry you want? ", kNormalEnd};
  for (std::size_t k = 0; k <= lines.size(); ++k) {
    SCOPED_TRACE("answers cut after line " + std::to_string(k));
    TempDir dir;
    fs::copy_file(examplePath("water.log"), dir / "w.log");
    const Outcome r = logsift(dir, "", script(lines, k));
    if (*prompts[k] == '\0') {
      expectSuccess(r);
      EXPECT_TRUE(fs::exists(dir / "w.arch"));
      continue;
    }
    expectRunError(r, "logsift: console", {});
    EXPECT_EQ(r.err, "logsift: console: end of input at \"" + std::string(prompts[k]) + "\"\n");
    EXPECT_FALSE(fs::exists(dir / "w.arch"));
  }
}

// The prompt named is the one shown last: a multi-line prompt by its last
// line, a prompt shown again after a slip like any other.
TEST(AnswersCut, NamesThePromptShownLast) {
  struct Case {
    const char* example;
    const char* input;
    const char* prompt;
  };
  const Case cases[] = {
      {"hcn", "n\n1\n19\n", "     D = -3 = point with coordinates (0,0,1)  : ABCD  = "},
      {"hcn", "n\n19\n1 2 3 -4\n", "     D = -3 = point with coordinates (0,0,1)  : ABCD  = "},
      {"hcn", "n\n19\n1 2\n", "     D = -3 = point with coordinates (0,0,1)  : ABCD  = "},
      {"water", "n\n13\n3 2 9\n", " OH BEND : X H O = "},
      {"water", "n\nx\n", kGroup},
      {"water", "n\n44\n", kGroup},
      {"water", "n\n2\n1\n", " TORSION : A,B = "},
      {"water", "y\ny\n1\n7 1\n", kIsotope},
      {"water", "y\ny\n", kCount},
      {"water", "y\ny\nq\n", kCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.example) + ": " + c.input);
    TempDir dir;
    siftExample(dir, c.example, "t");
    expectEndAt(vibmol(dir, "t", c.input), c.prompt);
  }
}

}  // namespace
