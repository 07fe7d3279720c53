// The console dialogue driven through string streams.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "textio/textio.hpp"

namespace tx = vibmol::textio;

namespace {

// Drives the console through string streams, with all answers laid down before the first read, so
// tests can check both the values returned and the exact text written. Reads use up the answers in
// order, so the calls must follow the input. The console remembers the latest prompt, repeats it
// after a rejected answer and quotes it when input ends.
TEST(Console, ReadsIntsAndAsksAgainForAnUnreadableOne) {
  std::istringstream in("3 4x 5\n  7,8\n");
  std::ostringstream out;
  tx::Console con(in, out);
  static const tx::EditList menu("(' 1 stretch',/,' 2 bend')");
  static const tx::EditList ask("(/,' atoms of bond',I3,' : ',$)");
  tx::write(con.out(), menu);
  con.prompt(ask, 2);
  int v[2] = {0, 0};
  con.readInts(v);
  // The unreadable 4x discards its whole line: the 3 before it is not kept, and both values come
  // from "7,8".
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], 8);
  // the menu once, the prompt again after the complaint
  EXPECT_EQ(out.str(),
            " 1 stretch\n 2 bend\n"
            "\n atoms of bond  2 : "
            " not a whole number: '4x', type it again\n"
            "\n atoms of bond  2 : ");
}

TEST(Console, EndOfInputNamesTheLastPromptLine) {
  std::istringstream in("");
  std::ostringstream out;
  tx::Console con(in, out);
  static const tx::EditList skip("(' skip internal part ',$)");
  con.prompt(skip);
  try {
    (void)con.readYes();
    FAIL() << "no error";
  } catch (const tx::RunError& e) {
    EXPECT_STREQ(e.what(), "console: end of input at \" skip internal part \"");
  }
  static const tx::EditList two("(/,' GROUP CODE = ',$)");
  con.prompt(two);
  int v[1];
  try {
    con.readInts(v);
    FAIL() << "no error";
  } catch (const tx::RunError& e) {
    // The prompt opens with a line break, yet only the text after it is quoted.
    EXPECT_STREQ(e.what(), "console: end of input at \" GROUP CODE = \"");
  }
  static const tx::EditList ended("(' code?',/,' next line')");
  con.prompt(ended);
  EXPECT_EQ(con.lastPromptText(), " next line");
  std::string line;
  // Unlike the reads above, tryReadLine reports the end of input by its result instead of
  // throwing.
  EXPECT_FALSE(con.tryReadLine(line));
}

TEST(Console, YesTextAndCheckedInts) {
  std::istringstream in("Yes\nno\n\ny\nwater-and-a-very-long-name\nab\n0 5\n2 3\n");
  std::ostringstream out;
  tx::Console con(in, out);
  EXPECT_TRUE(con.readYes());
  EXPECT_FALSE(con.readYes());
  // This read takes the empty line, which counts as no.
  EXPECT_FALSE(con.readYes());
  EXPECT_TRUE(con.readYes());
  // The width is exact: longer text is cut to 20 characters, and "ab" below is padded to 5.
  EXPECT_EQ(con.readText(20), "water-and-a-very-lon");
  EXPECT_EQ(con.readText(5), "ab   ");
  static const tx::EditList ask("(' atoms: ',$)");
  con.prompt(ask);
  int v[2];
  // An empty string accepts the numbers; any other text is printed and the prompt repeated. For "0
  // 5" the check returns at the 0, so the 5 is never mentioned.
  con.readIntsChecked(v, [](std::span<int> a) -> std::string {
    for (int x : a) {
      if (x < 1 || x > 3) return " no atom " + std::to_string(x) + " in this molecule, type it again";
    }
    return {};
  });
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 3);
  EXPECT_EQ(out.str(), " atoms:  no atom 0 in this molecule, type it again\n atoms: ");
}

TEST(Console, YesCountsTheFirstNonBlankCharacter) {
  const struct {
    const char* answer;
    bool yes;
  } cases[] = {
      {" y", true},       {"\ty", true},     {" \t Yes", true}, {"   n", false},
      {" \t", false},     {"x y", false},    {"  ny", false},   {"y ", true},
      {"\t\tY\t", true},  {" -y", false},
  };
  for (const auto& c : cases) {
    std::istringstream in(std::string(c.answer) + "\n");
    std::ostringstream out;
    tx::Console con(in, out);
    EXPECT_EQ(con.readYes(), c.yes) << "answer '" << c.answer << "'";
  }
}

}  // namespace
