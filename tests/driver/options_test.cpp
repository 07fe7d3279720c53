// vibmol's command line: what each command line asks for, the check of
// --isotopomer against a molecule, and the answers the options give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.hpp"
#include "textio/textio.hpp"

namespace {

using vibmol::driver::IsotopomerAnswer;
using vibmol::driver::IsotopomerSpec;
using vibmol::driver::Options;
using vibmol::driver::ParsedCommandLine;

// Calls the parser as main would, with the program name in argv[0]. The strings are owned by args,
// which lives until the call returns, so the pointers stay valid while they are read. The array
// has no closing null pointer; its end is given by the count alone.
ParsedCommandLine parse(std::vector<std::string> args) {
  std::vector<const char*> argv{"vibmol"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return vibmol::driver::parseOptions(static_cast<int>(argv.size()), argv.data());
}

// Joins the arguments with single blanks to label a failure; an empty command line gives an empty
// label.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Counts newline characters, so a last line without a newline is not counted.
int lineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Compares in order, pair by pair. The size check comes first because the loop indexes both lists
// with the length of a.
bool samePairs(const IsotopomerSpec& a, const IsotopomerSpec& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].atom != b[i].atom || a[i].massNumber != b[i].massNumber) return false;
  return true;
}

TEST(CommandLine, HelpAndVersionStopWithStatusZero) {
  // The third command line shows that --help takes effect even after a valid code has been given.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"water", "--help"}}) {
    const ParsedCommandLine p = parse(args);
    SCOPED_TRACE(joined(args));
    EXPECT_FALSE(p.run);
    EXPECT_EQ(p.exitStatus, 0);
    for (const char* option :
         {"--help", "--version", "--skip-internal", "--cards", "--auto", "--isotopomer",
          "--no-isotopomer", "--project", "--fwhm", "--frequency-scale", "--laser",
          "--temperature", "--pressure", "--concentration", "--qh-cutoff", "code"})
      EXPECT_NE(p.text.find(option), std::string::npos) << option;
    // The defaults are shown.
    EXPECT_NE(p.text.find("298.15"), std::string::npos);
    EXPECT_NE(p.text.find("532"), std::string::npos);
  }
  const ParsedCommandLine v = parse({"--version"});
  EXPECT_FALSE(v.run);
  EXPECT_EQ(v.exitStatus, 0);
  // The version is compared as the whole output, so no program name or other text may surround it.
  EXPECT_EQ(v.text, std::string(VIBMOL_VERSION) + "\n");
}

TEST(CommandLine, BadCommandLinesGiveOneLineAndTheHint) {
  // Covers unknown options, missing values, values out of range or not numeric, malformed pairs
  // such as the trailing comma in "2=2,", options that exclude each other, and a second code.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"water", "--fwhm"},
      {"--fwhm", "0"},
      {"--fwhm", "wide"},
      {"--frequency-scale", "-0.9"},
      {"--temperature", "0"},
      {"--qh-cutoff", "-1"},
      {"--isotopomer", "2:2"},
      {"--isotopomer", "2=2,"},
      {"--isotopomer", "x=2"},
      {"--isotopomer", "2=2", "--no-isotopomer"},
      {"--skip-internal", "--cards", "set.cards"},
      {"--skip-internal", "--auto"},
      {"--cards", "set.cards", "--auto"},
      {"water", "benzene"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(joined(args));
    const ParsedCommandLine p = parse(args);
    EXPECT_FALSE(p.run);
    EXPECT_EQ(p.exitStatus, 1);
    // One line for the complaint and one for the hint, both ended by a newline.
    EXPECT_EQ(lineCount(p.text), 2) << p.text;
    EXPECT_NE(p.text.find("--help"), std::string::npos) << p.text;
  }
}

// Each case pairs a command line with a function that inspects the resulting options; fields that
// the function does not mention are not checked.
TEST(CommandLine, OptionsAreTakenAsGiven) {
  struct Case {
    std::vector<std::string> args;
    // A plain function pointer is enough because the lambdas capture nothing. An ASSERT inside one
    // leaves just that lambda, and the loop goes on with the next case.
    void (*check)(const Options&);
  };
  const Case cases[] = {
      {{}, [](const Options& o) {
         EXPECT_FALSE(o.code);
         EXPECT_FALSE(o.skipInternal || o.autoInternal || o.noIsotopomer || o.project);
         EXPECT_FALSE(o.cardsFile);
         EXPECT_TRUE(o.isotopomers.empty());
         EXPECT_EQ(o.fwhm, 10.0);
         EXPECT_EQ(o.frequencyScale, 1.0);
         EXPECT_EQ(o.laser, 532.0);
         EXPECT_EQ(o.temperature, 298.15);
         EXPECT_EQ(o.pressure, 1.0);
         EXPECT_FALSE(o.concentration);
         EXPECT_EQ(o.qhCutoff, 100.0);
       }},
      {{"water"}, [](const Options& o) { EXPECT_EQ(o.code.value_or(""), "water"); }},
      // A value-taking option must not swallow the code after it.
      {{"--isotopomer", "2=2", "water"}, [](const Options& o) {
         EXPECT_EQ(o.code.value_or(""), "water");
         ASSERT_EQ(o.isotopomers.size(), 1u);
         EXPECT_TRUE(samePairs(o.isotopomers[0], {{2, 2}}));
       }},
      {{"water", "--isotopomer", "2=2,3=2", "--isotopomer", "1=18", "--isotopomer=3=0"},
       [](const Options& o) {
         // The last of the three is written --isotopomer=3=0: the first equals sign ends the
         // option name, and the rest, 3=0, is the value. Repeated options add up in the order
         // given instead of replacing one another.
         ASSERT_EQ(o.isotopomers.size(), 3u);
         EXPECT_TRUE(samePairs(o.isotopomers[0], {{2, 2}, {3, 2}}));
         EXPECT_TRUE(samePairs(o.isotopomers[1], {{1, 18}}));
         EXPECT_TRUE(samePairs(o.isotopomers[2], {{3, 0}}));
       }},
      {{"--skip-internal", "--no-isotopomer", "--project", "hcn"}, [](const Options& o) {
         EXPECT_TRUE(o.skipInternal);
         EXPECT_TRUE(o.noIsotopomer);
         EXPECT_TRUE(o.project);
         EXPECT_EQ(o.code.value_or(""), "hcn");
       }},
      {{"--cards", "my set.cards"}, [](const Options& o) {
         EXPECT_EQ(o.cardsFile.value_or(""), "my set.cards");
         EXPECT_FALSE(o.code);
       }},
      {{"--auto"}, [](const Options& o) { EXPECT_TRUE(o.autoInternal); }},
      {{"--fwhm", "4.5", "--frequency-scale=0.961", "--laser", "785", "--temperature", "350",
        "--pressure", "2.5", "--concentration", "1", "--qh-cutoff", "0"},
       [](const Options& o) {
         EXPECT_EQ(o.fwhm, 4.5);
         // Exact equality holds when the text is converted to the same double as the literal
         // 0.961, so a detour through lower precision would fail.
         EXPECT_EQ(o.frequencyScale, 0.961);
         EXPECT_EQ(o.laser, 785.0);
         EXPECT_EQ(o.temperature, 350.0);
         EXPECT_EQ(o.pressure, 2.5);
         EXPECT_EQ(o.concentration.value_or(0.0), 1.0);
         // Zero is allowed for this option, whereas --fwhm and --temperature refuse it in the test
         // of bad command lines.
         EXPECT_EQ(o.qhCutoff, 0.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const ParsedCommandLine p = parse(c.args);
    // Ends the test if the command line was refused, since the options would then say nothing; the
    // parser's message is printed.
    ASSERT_TRUE(p.run) << p.text;
    EXPECT_TRUE(p.text.empty());
    c.check(p.options);
  }
}

// Oxygen as atom 1 and hydrogens as atoms 2 and 3, the numbering that the isotopomer cases rely
// on. Just elements and symbols are filled in, no coordinates.
vibmol::Molecule water() {
  vibmol::Molecule m;
  m.resize(3);
  m.atomicNumber = {8, 1, 1};
  m.symbol[0] = {'O', ' '};
  m.symbol[1] = {'H', ' '};
  m.symbol[2] = {'H', ' '};
  return m;
}

// Checks atom numbers and mass numbers against water. Mass number 0 is accepted for a valid atom,
// as it selects the most abundant isotope. In "2=2,2=4" the first pair is good, and the message
// must name the second.
TEST(IsotopomerCheck, RefusesPairsTheMoleculeCannotTake) {
  struct Case {
    std::string spec;
    // A part of the message is enough; for "0=2" and "1=15" the rest of the wording is left open.
    const char* complaint;  // "" when accepted
  };
  const Case cases[] = {
      {"2=2,3=2", ""},  {"3=3", ""},          {"1=18", ""},
      {"2=0", ""},      {"4=2", "--isotopomer 4=2: no atom 4 in this molecule (1..3)"},
      {"0=2", "no atom 0"}, {"2=2,2=4", "--isotopomer 2=4: no isotope data for mass number 4 of atom 2 (H); mass numbers available: 0 (most abundant) 1 2 3"},
      {"1=15", "--isotopomer 1=15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    Options o;
    o.isotopomers.push_back({{2, 2}});  // a good pass before does not hide a bad one
    o.isotopomers.push_back(vibmol::driver::parseIsotopomerSpec(c.spec));
    if (std::string(c.complaint).empty()) {
      EXPECT_NO_THROW(vibmol::driver::checkIsotopomers(o, water()));
    } else {
      // Written with try and catch instead of EXPECT_THROW because the text of the exception is
      // examined too.
      try {
        vibmol::driver::checkIsotopomers(o, water());
        ADD_FAILURE() << "accepted";
      } catch (const vibmol::textio::RunError& e) {
        EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << e.what();
        // rfind with start position 0 can match just at the beginning, so this tests for a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("command line: ", 0), 0u) << e.what();
      }
    }
  }
}

TEST(ScriptedAnswers, SkipQuestion) {
  struct Case {
    std::vector<std::string> args;
    // Three states: true skips, false does not skip, and nullopt means the options leave the
    // question open. Giving --cards or --auto settles it as false, while --isotopomer alone leaves
    // it open.
    std::optional<bool> skip;
  };
  const Case cases[] = {{{}, std::nullopt},
                        {{"--skip-internal"}, true},
                        {{"--cards", "f"}, false},
                        {{"--auto"}, false},
                        {{"--isotopomer", "2=2"}, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const ParsedCommandLine p = parse(c.args);
    ASSERT_TRUE(p.run);
    EXPECT_EQ(vibmol::driver::scriptedAnswers(p.options).skipInternal, c.skip);
  }
}

// Plays the question loop for each command line, asking for one answer after another and comparing
// both the answer and the pairs handed out.
TEST(ScriptedAnswers, IsotopomerLoop) {
  struct Case {
    std::vector<std::string> args;
    // Goes beyond the number of passes where it matters: with a single --isotopomer, No is
    // expected twice, so the script must stay at its last answer.
    std::vector<IsotopomerAnswer> answers;  // in order, the last repeats
    std::vector<IsotopomerSpec> pairs;      // what each Pass types
  };
  using A = IsotopomerAnswer;
  // In the last case pass 2 names 1=18 and adds 2=0 and 3=0, since pass 1 had changed atoms 2 and
  // 3. Pass 3 adds nothing, because atom 1 is named again. Pass 4 names 3=0 itself and adds 1=0.
  // The named pairs come first, the resets after them.
  const Case cases[] = {
      {{"--skip-internal"}, {A::AskConsole, A::AskConsole}, {}},
      {{"--no-isotopomer"}, {A::No, A::No}, {}},
      {{"--isotopomer", "2=2"}, {A::Pass, A::No, A::No}, {{{2, 2}}}},
      // Every pass starts from the most abundant masses: what the last pass
      // changed and this one does not name goes back with mass number 0.
      {{"--isotopomer", "2=2,3=2", "--isotopomer", "1=18", "--isotopomer", "1=18,3=2",
        "--isotopomer", "3=0"},
       {A::Pass, A::Pass, A::Pass, A::Pass, A::No},
       {{{2, 2}, {3, 2}}, {{1, 18}, {2, 0}, {3, 0}}, {{1, 18}, {3, 2}}, {{3, 0}, {1, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const ParsedCommandLine p = parse(c.args);
    ASSERT_TRUE(p.run);
    // The script remembers its position and what the last pass changed, so one object has to serve
    // the whole loop; it is made anew for each case.
    vibmol::driver::ScriptedAnswers script = vibmol::driver::scriptedAnswers(p.options);
    std::size_t pass = 0;
    for (A expected : c.answers) {
      // Filled with a pair that no case expects, so a Pass that adds to the list or leaves it
      // untouched fails the comparison.
      IsotopomerSpec pairs{{99, 99}};
      const A got = vibmol::driver::nextIsotopomer(script, pairs);
      EXPECT_EQ(got, expected);
      if (got == A::Pass) {
        // Guards the index below if more passes come than the case lists.
        ASSERT_LT(pass, c.pairs.size());
        EXPECT_TRUE(samePairs(pairs, c.pairs[pass])) << "pass " << pass + 1;
        ++pass;
      }
    }
    // Catches the opposite, a script that hands out fewer passes than the case lists.
    EXPECT_EQ(pass, c.pairs.size());
  }
}

}  // namespace
