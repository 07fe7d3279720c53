// Typing slips in the coordinate dialogue: each is asked for again with its
// own line and the last prompt only; the slip reaches neither the answer log
// nor the cards, and the work typed before and after it is kept, so the run
// ends exactly as the same dialogue typed without slips.
#include "robust/robust_support.hpp"

namespace {

using namespace robust;

struct Line {
  const char* text;
  const char* complaint;  // nullptr for an answer that is taken
};

// The cards and answer log of the water dialogue 1, 13 (3 2 1), 2 (0 1), 0,
// written out by hand from the card layout.
const char* const kWaterCards =
    "nato         3.00000\n"
    "prin\n"
    "bmat\n"
    "K         +1.       STRE        1.        2.\n"
    "K         +1.       STRE        1.        3.\n"
    "K         +1.       BEND        3.        2.        1.\n"
    "STOP\n";
const char* const kWaterLog = "    1\n   13\n    3    2    1\n    2\n    0    1\n   -1\n    0\n";

const Line kWaterSlips[] = {
    {"n", nullptr},
    {"x", " not a whole number: 'x', type it again"},
    {"3.0", " not a whole number: '3.0', type it again"},
    {"3x", " not a whole number: '3x', type it again"},
    {"1e1", " not a whole number: '1e1', type it again"},
    {"22", " no group code 22, type it again"},
    {"-2", " no group code -2, type it again"},
    {"31", " no group code 31, type it again"},
    {"1 what follows the value is ignored", nullptr},
    {"13", nullptr},
    {"3 2 4", " no atom 4 in this molecule, type it again"},
    {"0 2 1", " no atom 0 in this molecule, type it again"},
    {"3 -1 1", " no atom -1 in this molecule, type it again"},
    {"3 2 z", " not a whole number: 'z', type it again"},
    // a slip on the second line of an answer drops the whole answer
    {"3 2", nullptr},
    {"+", " not a whole number: '+', type it again"},
    {"3,2", nullptr},
    {"1", nullptr},
    {"2", nullptr},
    {"1 4", " no atom 4 in this molecule, type it again"},
    {"-1 2", " no atom -1 in this molecule, type it again"},
    {"1 0", nullptr},  // 0 asks for no torsion, smaller number logged first
    {"-1", nullptr},
    {"0", nullptr},
    {"n", nullptr},
};

struct Script {
  std::string withSlips, clean;
};

Script scripts(const Line* lines, std::size_t count) {
  Script s;
  for (std::size_t i = 0; i < count; ++i) {
    s.withSlips += std::string(lines[i].text) + "\n";
    if (lines[i].complaint != nullptr) continue;
    // "3 2" followed by a slip is not part of the clean answer either
    if (i + 1 < count && lines[i + 1].complaint != nullptr && std::string(lines[i].text) == "3 2")
      continue;
    s.clean += std::string(lines[i].text) + "\n";
  }
  return s;
}

TEST(DialogueSlips, WaterSlipsAreAskedAgainAndLeaveNoTrace) {
  const Script s = scripts(kWaterSlips, std::size(kWaterSlips));
  TempDir slipped, clean;
  siftExample(slipped, "water", "w");
  siftExample(clean, "water", "w");
  const Outcome r = vibmol(slipped, "w", s.withSlips);
  const Outcome c = vibmol(clean, "w", s.clean);
  expectSuccess(r);
  expectSuccess(c);

  EXPECT_EQ(readFile(slipped / "chan.1"), kWaterCards);
  EXPECT_EQ(readFile(slipped / "chan.4"), kWaterLog);
  EXPECT_EQ(readFile(clean / "chan.1"), kWaterCards);
  EXPECT_EQ(readFile(slipped / "w.out"), readFile(clean / "w.out"));
  // Two stretches, the bend and the torsion request count.
  EXPECT_TRUE(contains(r.out, " GROUP CODE =             4 coordinates were already defined\n"
                              "  for this molecule            3 are required\n"
                              " That should be enough\n"));

  // Each complaint is followed by the prompt again, and the menu is not shown again.
  for (const Line& l : kWaterSlips) {
    if (l.complaint == nullptr) continue;
    EXPECT_TRUE(contains(r.out, std::string(l.complaint) + "\n")) << l.text;
  }
  EXPECT_EQ(countOf(r.out, " GROUP CODE = "), countOf(c.out, " GROUP CODE = ") + 7);
  EXPECT_EQ(countOf(r.out, "group ident-codes :"), countOf(c.out, "group ident-codes :"));
  EXPECT_EQ(countOf(r.out, " OH BEND : X H O = "), 6u);
  EXPECT_EQ(countOf(r.out, " TORSION : A,B = "), 3u);
  EXPECT_TRUE(contains(r.out, " no group code 31, type it again\n\n GROUP CODE = "));
  EXPECT_TRUE(contains(r.out, " no atom 4 in this molecule, type it again\n OH BEND : X H O = "));
}

TEST(DialogueSlips, LinearBendReferenceIsCheckedApartFromItsAtoms) {
  const Line lines[] = {
      {"n", nullptr},
      {"1", nullptr},
      {"19", nullptr},
      {"1 2 3 -4", " no atom -4 in this molecule, type it again"},
      {"1 2 3 0", " no atom 0 in this molecule, type it again"},
      {"4 2 3 -1", " no atom 4 in this molecule, type it again"},
      {"1 -2 3 1", " no atom -2 in this molecule, type it again"},
      {"1 2 3 -2", nullptr},
      {"0", nullptr},
      {"n", nullptr},
  };
  const Script s = scripts(lines, std::size(lines));
  TempDir dir;
  siftExample(dir, "hcn", "h");
  const Outcome r = vibmol(dir, "h", s.withSlips);
  expectSuccess(r);
  // Central atom third, the point -2 written as '-', its number and '.'.
  EXPECT_EQ(readFile(dir / "chan.1"),
            "nato         3.00000\n"
            "prin\n"
            "bmat\n"
            "K         +1.       STRE        1.        2.\n"
            "K         +1.       STRE        2.        3.\n"
            "K         +1.       LIN1        1.        3.        2.      -  2.\n"
            "K         +1.       LIN2        1.        3.        2.      -  2.\n"
            "STOP\n");
  EXPECT_EQ(readFile(dir / "chan.4"), "    1\n   19\n    1    2    3   -2\n    0\n");
  for (const Line& l : lines) {
    if (l.complaint == nullptr) continue;
    EXPECT_TRUE(contains(r.out, l.complaint)) << l.text;
  }
  // The whole prompt of the recipe is shown again after each slip.
  EXPECT_EQ(countOf(r.out, " linear bend A-B-C (D) : \n"), 5u);
  // Four coordinates for 3N - 5 = 4 modes: the internal part runs.
  EXPECT_TRUE(contains(readFile(dir / "h.out"), "B-MATRIX .... { Q = B*(X - X0) }"));
}

TEST(DialogueSlips, HugeNumbersAreSlipsToo) {
  // Digits beyond the range of a whole number, at a code and at an atom.
  const std::string many(40, '9');
  const std::string input = "n\n" + many + "\n1\n13\n3 2 -" + many + "\n3 2 1\n0\nn\n";
  TempDir dir;
  siftExample(dir, "water", "w");
  const Outcome r = vibmol(dir, "w", input);
  expectSuccess(r);
  EXPECT_EQ(countOf(r.out, " not a whole number: '" + many + "', type it again\n"), 1u) << r.out;
  EXPECT_EQ(countOf(r.out, " not a whole number: '-" + many + "', type it again\n"), 1u);
  EXPECT_EQ(readFile(dir / "chan.4"), "    1\n   13\n    3    2    1\n    0\n");
}

}  // namespace
