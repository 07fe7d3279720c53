// logsift's command line, the runs that take no entry, the pair of outputs
// and the memory a very long line costs: the built program in a fresh folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run/run_support.hpp"

namespace fs = std::filesystem;

namespace {

using runtest::readFile;
using runtest::RunResult;
using runtest::TempDir;
using runtest::writeFile;

const std::set<std::string> kRunFiles = {"stdin.txt", "stdout.txt", "stderr.txt"};

// Names in the folder, the run's own standard streams left out.
std::set<std::string> folder(const TempDir& dir) {
  // A set can be compared whole with the expected names, so a stray temporary file fails a test
  // just as a missing output does.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    const std::string n = e.path().filename().string();
    if (!kRunFiles.count(n)) names.insert(n);
  }
  return names;
}

// The name comes without its extension: example("water") reads water.log in the folder that the
// build passes in as VIBMOL_EXAMPLES_DIR.
std::string example(const std::string& name) {
  return readFile(fs::path(VIBMOL_EXAMPLES_DIR) / (name + ".log"));
}

std::vector<std::string> lines(const std::string& text) { return runtest::splitLines(text); }

// Lines [first, last) of a text, each with its LF.
std::string lineRange(const std::string& text, std::size_t first, std::size_t last) {
  // Counts from zero and leaves out line `last`, so (3, 12) gives nine lines, the fourth to the
  // twelfth. A range past the end is cut short, and a final line without LF gains one.
  std::string out;
  const auto all = lines(text);
  for (std::size_t k = first; k < last && k < all.size(); ++k) out += all[k] + "\n";
  return out;
}

// The entry of a log as <stem>.arch must hold it: columns 2-80 of the lines
// from the one starting "1\1\" in column 2 through the first with "\@" (the
// generated logs end their entries so).
std::string archOfLog(const std::string& log) {
  std::string out;
  bool in = false;
  for (const std::string& l : lines(log)) {
    // rfind with position 0 can match at the start of the line alone, so the same text further
    // along a line doesn't open an entry. The flag is set before it is tested, which keeps the
    // opening line in the result.
    if (l.rfind(" 1\\1\\", 0) == 0) in = true;
    if (!in) continue;
    // Dropping the first character leaves columns 2-80. The line needs at least one character, as
    // substr throws when it starts past the end. A line of 30 characters gives 29, and the resize
    // adds 50 blanks.
    std::string cols = l.substr(1, 79);
    cols.resize(79, ' ');
    out += cols + "\n";
    // Tested after the line was added, so the closing line belongs to the result. Stopping here
    // also means that a log of several entries yields its first one.
    if (l.find("\\@") != std::string::npos) break;
  }
  return out;
}

// The line keeps its blank in column 1. A log without an entry gives "", on which the substr(1) in
// the --list test would throw, so each part listed there must hold an entry.
std::string firstEntryLine(const std::string& log) {
  for (const std::string& l : lines(log))
    if (l.rfind(" 1\\1\\", 0) == 0) return l;
  return "";
}

// Atoms of the log's first orientation table: its rows of atomic number 1 or more.
int tableAtoms(const std::string& log) {
  const auto all = lines(log);
  std::size_t k = 0;
  while (k < all.size() && all[k].find("orientation:") == std::string::npos) ++k;
  int n = 0;
  // From the heading, five lines down is the first row: past the heading, a rule, two lines of
  // column titles and a second rule. The closing rule ends the count. Without a heading k is
  // already at the end, the loop doesn't run and the result is 0.
  for (k += 5; k < all.size() && all[k].find("----") == std::string::npos; ++k) {
    int seq = 0, z = 0;
    // The first number is the row's place and the second its atomic number. A dummy centre has no
    // positive atomic number and isn't counted.
    if (std::sscanf(all[k].c_str(), "%d %d", &seq, &z) == 2 && z >= 1) ++n;
  }
  return n;
}

// An entry of two hydrogen atoms without a Hessian (a single point).
const std::string kSinglePoint =
    " 1\\1\\HOST\\SP\\RHF\\STO-3G\\H2\\user\\d\\0\\\\#P\\\\sp\\\\0,1\\H,0.,0.,0.37\n"
    " \\H,0.,0.,-0.37\\\\Version=X\\HF=-1.1\\PG=D*H\\\\@\n";

// ---------------------------------------------------------------------------

struct InfoCase {
  const char* name;
  const char* args;
  std::vector<std::string> shown;  // texts the standard output holds
};

// GoogleTest finds this by argument type, so it must stay in the namespace of InfoCase. Without it
// a failing case would be listed as raw bytes.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class Information : public ::testing::TestWithParam<InfoCase> {};

TEST_P(Information, AnswersAndTouchesNoFile) {
  const InfoCase& c = GetParam();
  TempDir dir("logsift-opt");
  writeFile(dir / "water.log", example("water"));
  // The "y" is there as bait: a run that went on to the dialogue would accept the entry and write
  // its files, and the folder check below would show them.
  const RunResult r = runtest::logsift(dir, c.args, "y\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& s : c.shown) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  EXPECT_EQ(r.out.find("Is this the archive entry"), std::string::npos);
  EXPECT_EQ(folder(dir), std::set<std::string>{"water.log"});
}

// Shared by the three help cases, so -h, --help and --help after a code must all show these texts.
const std::vector<std::string> kHelp = {"Usage: logsift", "code", "--list", "--entry", "--last",
                                        "--version", "-h,--help"};

INSTANTIATE_TEST_SUITE_P(
    Options, Information,
    ::testing::Values(InfoCase{"help", "--help", kHelp}, InfoCase{"h", "-h", kHelp},
                      InfoCase{"help with a code", "water --help", kHelp},
                      InfoCase{"version", "--version", {"logsift " VIBMOL_VERSION "\n"}},
                      InfoCase{"version before a code", "--version water",
                               {"logsift " VIBMOL_VERSION "\n"}}),
    [](const ::testing::TestParamInfo<InfoCase>& info) {
      // GoogleTest allows letters, digits and underscores in a test name, so "help with a code"
      // becomes help_with_a_code. Two cases must not end up with the same name.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// The cases above look for the version text somewhere in the output; here the whole output must
// equal it, and the folder holds no log at all.
TEST(Options, VersionIsTheOnlyOutput) {
  TempDir dir("logsift-opt");
  const RunResult r = runtest::logsift(dir, "--version", "");
  EXPECT_EQ(r.out, "logsift " VIBMOL_VERSION "\n");
}

struct BadCase {
  const char* args;
  // Looked for in the first error line, after the fixed "command line" opening. A short part such
  // as "--entry" leaves the rest of the wording free.
  const char* says;  // part of the message
};

class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, OneLineAndTheUsageHint) {
  TempDir dir("logsift-opt");
  writeFile(dir / "water.log", example("water"));
  const RunResult r = runtest::logsift(dir, GetParam().args, "y\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const auto err = lines(r.err);
  // ASSERT rather than EXPECT, since the checks below index both lines and would read past the end
  // of a shorter vector.
  ASSERT_EQ(err.size(), 2U) << r.err;
  EXPECT_EQ(err[0].rfind("logsift: command line: ", 0), 0U) << err[0];
  EXPECT_NE(err[0].find(GetParam().says), std::string::npos) << err[0];
  EXPECT_EQ(err[1].rfind("usage: logsift [--list | --entry N | --last] [code]", 0), 0U) << err[1];
  EXPECT_EQ(folder(dir), std::set<std::string>{"water.log"});
}

// Covers unknown options on either side of the code, --entry with its number missing, zero,
// negative or not a number, pairs of options that exclude each other, and a second code.
INSTANTIATE_TEST_SUITE_P(Options, BadOptions,
                         ::testing::Values(BadCase{"--bogus water", "--bogus"},
                                           BadCase{"water -x", "-x"},
                                           BadCase{"--entry", "--entry"},
                                           BadCase{"water --entry", "--entry"},
                                           BadCase{"--entry 0 water", "found 0"},
                                           BadCase{"--entry -2 water", "--entry"},
                                           BadCase{"--entry two water", "two"},
                                           BadCase{"--list --last water", "excludes"},
                                           BadCase{"--entry 1 --last water", "excludes"},
                                           BadCase{"--entry 1 --list water", "excludes"},
                                           BadCase{"water other", "other"}));

// ---------------------------------------------------------------------------
// --list, --entry N and --last on a log of several entries: the generated
// water, Z-matrix and HCN logs one after the other, then a single point.

struct Part {
  std::string log;
  bool hessian;
  int atoms;
};

// The single point has no orientation table, so tableAtoms would give 0 for it; its two atoms are
// entered by hand.
std::vector<Part> parts() {
  return {{example("water"), true, tableAtoms(example("water"))},
          {example("zmat"), true, tableAtoms(example("zmat"))},
          {example("hcn"), true, tableAtoms(example("hcn"))},
          {kSinglePoint, false, 2}};
}

// Nothing is put between the logs, so each must end in a line end for the next one to start in
// column 1.
std::string joined(const std::vector<Part>& ps) {
  std::string s;
  for (const Part& p : ps) s += p.log;
  return s;
}

TEST(Options, ListShowsEveryEntryAndWritesNothing) {
  TempDir dir("logsift-opt");
  const std::vector<Part> ps = parts();
  writeFile(dir / "m.log", joined(ps));
  const RunResult r = runtest::logsift(dir, "--list m", "");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (std::size_t k = 0; k < ps.size(); ++k) {
    // The listing shows the entry's first line without the blank of column 1 and without trailing
    // blanks. If no other character were left, find_last_not_of would give npos, and npos + 1 is
    // 0, so everything would be erased.
    std::string first = firstEntryLine(ps[k].log).substr(1);
    first.erase(first.find_last_not_of(' ') + 1);
    char head[64];
    // Numbers count from 1, as --entry takes them. The single point, k = 3, gets "    4
    // hessian=no   atoms=2      " and then its first line. At these widths the head takes 33
    // characters, well inside the buffer.
    std::snprintf(head, sizeof head, "%5zu  hessian=%-3s  atoms=%-5d  ", k + 1,
                  ps[k].hessian ? "yes" : "no", ps[k].atoms);
    expected += head + first + "\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(folder(dir), std::set<std::string>{"m.log"});
  // The atom counts are those of the molecules: 3, 3 (a dummy centre left out), 3, 2.
  EXPECT_EQ(ps[0].atoms, 3);
  EXPECT_EQ(ps[1].atoms, 3);
  EXPECT_EQ(ps[2].atoms, 3);
}

TEST(Options, EntryNumberTakesThatEntryWithoutAsking) {
  const std::vector<Part> ps = parts();
  for (std::size_t k = 0; k < ps.size(); ++k) {
    // A new folder for each number, so that an m.arch from the round before can't pass for this
    // one's output.
    TempDir dir("logsift-opt");
    writeFile(dir / "m.log", joined(ps));
    // The standard input is empty, and a question that meets its end makes the run fail, so status
    // 0 shows that nothing was asked.
    const RunResult r = runtest::logsift(dir, "--entry " + std::to_string(k + 1) + " m", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir / "m.arch"), archOfLog(ps[k].log)) << "entry " << k + 1;
    // The geometry is the one the dialogue gives, declining the entries before.
    TempDir alone("logsift-opt");
    writeFile(alone / "m.log", joined(ps));
    std::string answers;
    // One refusal for each entry before the wanted one: for the third entry the answers are "n",
    // "n", "y".
    for (std::size_t j = 0; j < k; ++j) answers += "n\n";
    ASSERT_EQ(runtest::logsift(alone, "m", answers + "y\n").status, 0);
    EXPECT_EQ(readFile(dir / "m.xyz"), readFile(alone / "m.xyz")) << "entry " << k + 1;
  }
}

TEST(Options, LastTakesTheLastEntryWithAHessianAndTheTableBeforeIt) {
  TempDir dir("logsift-opt");
  // After the HCN entry: a single point, then a water table that must not
  // reach the geometry of the HCN entry.
  const std::string water = example("water");
  // The nine lines are the heading, the four lines under it, three atom rows and the closing rule.
  // The ASSERT below checks that the heading is really among them.
  const std::string laterTable = lineRange(water, 3, 12);
  ASSERT_NE(laterTable.find("Input orientation:"), std::string::npos);
  // The Z-matrix entry also has a Hessian, so taking the first such entry would fail here, and so
  // would taking the last entry of any kind.
  writeFile(dir / "m.log", example("zmat") + example("hcn") + kSinglePoint + laterTable);
  const RunResult r = runtest::logsift(dir, "--last m", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(dir / "m.arch"), archOfLog(example("hcn")));
  const auto xyz = lines(readFile(dir / "m.xyz"));
  const auto table = lines(example("hcn"));
  // The count, the title and three atoms.
  ASSERT_EQ(xyz.size(), 5U);
  EXPECT_EQ(xyz[0], "    3");
  // The atomic numbers of HCN's own table, in its order.
  for (int a = 0; a < 3; ++a) {
    int seq = 0, z = 0;
    // The heading of HCN's table is at index 3, as in the water log, so its rows start at 3 + 5 =
    // 8.
    ASSERT_EQ(std::sscanf(table[static_cast<std::size_t>(8 + a)].c_str(), "%d %d", &seq, &z), 2);
    // atoi stops at the blank after the first number, which is the atomic number in a geometry
    // row; the coordinates aren't compared here.
    EXPECT_EQ(std::atoi(xyz[static_cast<std::size_t>(2 + a)].c_str()), z);
  }
}

struct RefusalCase {
  const char* name;
  std::string log;
  const char* args;
  // The whole message, without the "logsift: " in front and the line end, which the test adds.
  const char* says;  // the standard error
};

class EntryNotThere : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EntryNotThere, SaysSoAndWritesNothing) {
  TempDir dir("logsift-opt");
  writeFile(dir / "m.log", GetParam().log);
  // With an old pair in place the test sees an output that was emptied or removed, not just one
  // newly made.
  writeFile(dir / "m.arch", "old arch\n");
  writeFile(dir / "m.xyz", "old xyz\n");
  const RunResult r = runtest::logsift(dir, GetParam().args, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("logsift: ") + GetParam().says + "\n");
  EXPECT_EQ(readFile(dir / "m.arch"), "old arch\n");
  EXPECT_EQ(readFile(dir / "m.xyz"), "old xyz\n");
  EXPECT_EQ(folder(dir), (std::set<std::string>{"m.log", "m.arch", "m.xyz"}));
}

INSTANTIATE_TEST_SUITE_P(
    Options, EntryNotThere,
    ::testing::Values(
        RefusalCase{"beyond", example("water") + kSinglePoint, "--entry 3 m",
                    "m.log: no entry 3 (the log holds 2); no entry was taken, nothing was written"},
        RefusalCase{"no hessian", kSinglePoint + kSinglePoint, "--last m",
                    "m.log: no entry holds a Hessian (the log holds 2); no entry was taken, "
                    "nothing was written"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

}  // namespace
