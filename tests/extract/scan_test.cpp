// The scan of logsift over in-memory logs: which entry, which table, and the
// exact records of <stem>.arch and <stem>.xyz.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "extract/extract.hpp"

namespace {

using vibmol::extract::sift;
using vibmol::textio::Console;
using vibmol::textio::RunError;

const char* const kDashes = " ---------------------------------------------------------------------";

// An orientation table as the logs print it; rows are given whole.
std::string table(const std::string& heading, const std::vector<std::string>& rows) {
  std::string t = "                         " + heading + "                         \n";
  t += std::string(kDashes) + "\n";
  t += " Center     Atomic      Atomic             Coordinates (Angstroms)\n";
  t += " Number     Number       Type             X           Y           Z\n";
  t += std::string(kDashes) + "\n";
  for (const std::string& r : rows) t += r + "\n";
  t += std::string(kDashes) + "\n";
  return t;
}

const std::vector<std::string> kWaterA = {
    "      1          8           0        0.000000   -0.119160    0.000000",
    "      2          1           0       -0.790650    0.476640    0.000000",
    "      3          1           0        0.790650    0.476640    0.000000"};
const std::vector<std::string> kWaterB = {
    "      1          8           0        0.000000    0.000000    0.662000",
    "      2          1           0        0.000000    1.500000   -.367179",
    "      3          1           0        0.000000   -1.500000   -.367179"};

// Geometry records of the tables above, worked out by hand: each decimal
// text rounded to the nearest single-precision value, then to 10 decimals.
const std::string kWaterAXyz =
    "    3\n Output of logsift on t.log\n"
    "    8        0.0000000000       -0.1191599965        0.0000000000\n"
    "    1       -0.7906500101        0.4766399860        0.0000000000\n"
    "    1        0.7906500101        0.4766399860        0.0000000000\n";
const std::string kWaterBXyz =
    "    3\n Output of logsift on t.log\n"
    "    8        0.0000000000        0.0000000000        0.6620000005\n"
    "    1        0.0000000000        1.5000000000       -0.3671790063\n"
    "    1        0.0000000000       -1.5000000000       -0.3671790063\n";

// Two short entries; the second line of the second ends with the separator
// and the end mark stands alone on the next line.
const std::string kEntry1 =
    " 1\\1\\HOST\\FOpt\\RB3LYP\\6-31G\\H2O1\\user\\01-Jan-2024\\0\\\\#P opt\\\\t\\\\0,1\n"
    " \\O,0.,0.,0.\\H,0.,0.79,0.48\\H,0.,-0.79,0.48\\\\Version=X\\PG=C02V\\\\@\n";
const std::string kEntry2 =
    " 1\\1\\HOST\\Freq\\RB3LYP\\6-31G\\H2O1\\user\\01-Jan-2024\\0\\\\#P freq\\\\t\\\\0,1\n"
    " \\O,0.,0.,0.\\H,0.,0.79,0.48\\H,0.,-0.79,0.48\\\\Version=X\\NImag=0\\\\\n"
    " @\n";

std::string pad79(std::string s) {
  s.resize(79, ' ');
  return s;
}

// Columns 2-80 of each line, as the arch file must hold them.
std::string archOf(const std::string& entry) {
  std::string out;
  std::istringstream in(entry);
  std::string line;
  while (std::getline(in, line)) out += pad79(line.substr(1)) + "\n";
  return out;
}

struct ScanRun {
  bool accepted = false;
  std::string console, arch, xyz, error;
};

ScanRun runScan(const std::string& log, const std::string& answers) {
  std::istringstream logIn(log), answerIn(answers);
  std::ostringstream consoleOut, arch, xyz;
  Console console(answerIn, consoleOut);
  ScanRun r;
  try {
    r.accepted = sift(logIn, "t.log", "t", console, arch, xyz);
  } catch (const RunError& e) {
    r.error = e.what();
  }
  r.console = consoleOut.str();
  r.arch = arch.str();
  r.xyz = xyz.str();
  return r;
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct ScanCase {
  const char* name;
  std::string log;
  std::string answers;
  bool accepted;
  std::string arch;  // expected arch text (empty when none)
  std::string xyz;   // expected geometry file
  int questions;     // how many entries were offered
};

// A case's label as a test name: letters, digits and underscores.
std::string caseName(const char* label) {
  std::string n = label;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// Test listings show the case by its name rather than its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << caseName(c.name); }

const std::string kNoEntry = " no entry was taken; nothing was written\n";

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, WritesTheExpectedFiles) {
  const ScanCase& c = GetParam();
  ScanRun r = runScan(c.log, c.answers);
  ASSERT_EQ(r.error, "") << c.name;
  EXPECT_EQ(r.accepted, c.accepted);
  EXPECT_EQ(r.arch, c.arch);
  EXPECT_EQ(r.xyz, c.xyz);
  EXPECT_EQ(countOf(r.console, " Is this the archive entry you want? "), c.questions);
  // Taken or not, the console says it only when nothing was written.
  EXPECT_EQ(countOf(r.console, kNoEntry), c.accepted ? 0 : 1) << r.console;
}

const std::string kNoTableXyz = "    0\n Output of logsift on t.log\n";
// The atoms of kEntry1 and kEntry2 (O,0.,0.,0. and H,0.,+-0.79,0.48) in
// single precision, to ten decimals (worked out by hand).
const std::string kEntryXyz =
    "    3\n Output of logsift on t.log\n"
    "    8        0.0000000000        0.0000000000        0.0000000000\n"
    "    1        0.0000000000        0.7900000215        0.4799999893\n"
    "    1        0.0000000000       -0.7900000215        0.4799999893\n";
const std::string kOriginH = "    1        0.0000000000        0.0000000000        0.0000000000\n";
// A Z-matrix entry: no Cartesian atoms of its own.
const std::string kZEntry =
    " 1\\1\\HOST\\Freq\\RB3LYP\\6-31G\\H2O1\\user\\d\\0\\\\#P freq\\\\t\\\\0,1\\O\\X,1,1.\n"
    " \\H,1,0.97,2,52.\\H,1,0.97,2,52.,3,180.,0\\\\Version=X\\NImag=0\\\\0.5\\\\0.\\\\\\@\n";

INSTANTIATE_TEST_SUITE_P(
    Logs, ScanTable,
    ::testing::Values(
        // Two optimisation steps and one entry: the second table.
        ScanCase{"two tables", " text\n" + table("Input orientation:", kWaterB) + " more\n" +
                                   table("Input orientation:", kWaterA) + kEntry1 + " tail\n",
                 "y\n", true, archOf(kEntry1), kWaterAXyz, 1},
        // First entry rejected: the second entry, and the last table before it.
        ScanCase{"first rejected",
                 table("Input orientation:", kWaterB) + kEntry1 +
                     table("Input orientation:", kWaterA) + kEntry2 +
                     table("Input orientation:", kWaterB),
                 "n\n\n", true, archOf(kEntry2), kWaterAXyz, 2},
        // Every entry rejected: no arch, the last table of the whole log.
        ScanCase{"all rejected",
                 table("Input orientation:", kWaterA) + kEntry1 + kEntry2 +
                     table("Input orientation:", kWaterB),
                 "n\nN\n", false, "", "", 2},
        // No table: the entry's own Cartesian atoms, the frame of its Hessian.
        ScanCase{"no table", " just text\n" + kEntry1, "yes\n", true, archOf(kEntry1),
                 kEntryXyz, 1},
        ScanCase{"one-line entry",
                 " 1\\1\\HOST\\SP\\RHF\\STO-3G\\H2\\user\\d\\0\\\\#P\\\\t\\\\0,1\\H,0.,0.,0.\\\\@\n"
                 " after\n",
                 "\n", true,
                 pad79("1\\1\\HOST\\SP\\RHF\\STO-3G\\H2\\user\\d\\0\\\\#P\\\\t\\\\0,1\\H,0.,0.,0.\\\\@") +
                     "\n",
                 "    1\n Output of logsift on t.log\n" + kOriginH, 1},
        // "1|1|" or "1\1\" elsewhere than columns 2-5 starts nothing.
        ScanCase{"start in the wrong columns",
                 "  1|1|HOST|Freq\n1\\1\\HOST\\Freq\n x1|1|\n 1|1\\HOST\n 1\\1|HOST\n", "", false, "",
                 "", 0},
        // Vertical bars: the entry ends at the first '@' after a bar. Its
        // Cartesian atoms win over a standard table, which is another frame.
        ScanCase{"vertical bars",
                 table("Standard orientation:", kWaterA) +
                     " 1|1|HOST|Freq|RB3LYP|6-31G|H2O1|user|d|0||#P||t a@b x||0,1|O,0.,0.,0.\n"
                     " |H,0.,0.,1.||Version=X||0.5||0.|||@\n tail\n",
                 "y\n", true,
                 pad79("1|1|HOST|Freq|RB3LYP|6-31G|H2O1|user|d|0||#P||t a@b x||0,1|O,0.,0.,0.") +
                     "\n" + pad79("|H,0.,0.,1.||Version=X||0.5||0.|||@") + "\n",
                 "    2\n Output of logsift on t.log\n"
                 "    8        0.0000000000        0.0000000000        0.0000000000\n"
                 "    1        0.0000000000        0.0000000000        1.0000000000\n",
                 1},
        // An '@' inside the user field is text; a backslash-ended line before a
        // lone '@' ends the entry there.
        ScanCase{"at sign in the user field",
                 " 1\\1\\HOST\\Freq\\RB3LYP\\6-31G\\H2O1\\me@example.org\\d\\0\\\\#P\\\\t\\\\0,1\n"
                 " \\O,0.,0.,0.\\\\Version=X\\\\0.5\\\\0.\\\\\n @\n The archive entry was punched.\n",
                 "y\n", true,
                 pad79("1\\1\\HOST\\Freq\\RB3LYP\\6-31G\\H2O1\\me@example.org\\d\\0\\\\#P\\\\t\\\\0,1") +
                     "\n" + pad79("\\O,0.,0.,0.\\\\Version=X\\\\0.5\\\\0.\\\\") + "\n" + pad79("@") +
                     "\n",
                 "    1\n Output of logsift on t.log\n"
                 "    8        0.0000000000        0.0000000000        0.0000000000\n",
                 1},
        // A lone '@' after a line that does not end with the separator is text.
        ScanCase{"at sign that starts no field",
                 " 1\\1\\HOST\\SP\\R\\B\\H2\\u\\d\\0\\\\#P\\\\t,\n"
                 " @x\\\\0,1\\H,0.,0.,0.\\\\@\n",
                 "y\n", true,
                 pad79("1\\1\\HOST\\SP\\R\\B\\H2\\u\\d\\0\\\\#P\\\\t,") + "\n" +
                     pad79("@x\\\\0,1\\H,0.,0.,0.\\\\@") + "\n",
                 "    1\n Output of logsift on t.log\n" + kOriginH, 1},
        // Input (or Z-matrix) tables win over standard ones, whatever the order.
        ScanCase{"input over standard",
                 table("Input orientation:", kWaterA) + table("Standard orientation:", kWaterB) +
                     kEntry1,
                 "y\n", true, archOf(kEntry1), kWaterAXyz, 1},
        // A standard table serves a Z-matrix entry only, when no input table was read.
        ScanCase{"standard only, Cartesian entry", table("Standard orientation:", kWaterB) + kEntry1,
                 "y\n", true, archOf(kEntry1), kEntryXyz, 1},
        ScanCase{"standard only, Z-matrix entry", table("Standard orientation:", kWaterB) + kZEntry,
                 "y\n", true, archOf(kZEntry), kWaterBXyz, 1},
        ScanCase{"input table, Z-matrix entry",
                 table("Input orientation:", kWaterA) + table("Standard orientation:", kWaterB) +
                     kZEntry,
                 "y\n", true, archOf(kZEntry), kWaterAXyz, 1},
        ScanCase{"no table, Z-matrix entry", kZEntry, "y\n", true, archOf(kZEntry), kNoTableXyz,
                 1},
        // A Z-matrix table lists dummy centres with atomic number -1 (and
        // ghosts 0): they are left out; rows without the type column are read.
        ScanCase{"dummy centres dropped",
                 table("Z-Matrix orientation:",
                       {"    1          8        0.000000   -0.119160    0.000000",
                        "    2         -1        0.000000    0.000000    1.000000",
                        "    3          1       -0.790650    0.476640    0.000000",
                        "    4          0        0.000000    5.000000    1.000000",
                        "    5          1        0.790650    0.476640    0.000000"}) +
                     table("Standard orientation:", kWaterB) + kEntry1,
                 "y\n", true, archOf(kEntry1), kWaterAXyz, 1},
        // Lines past column 80 are cut; the entry's lines are still 79 columns.
        ScanCase{"long lines", " 1\\1\\" + std::string(74, 'a') + "@tail-beyond\\@\n" + " \\\\@\n",
                 "y\n", true,
                 pad79("1\\1\\" + std::string(74, 'a') + "@") + "\n" + pad79("\\\\@") + "\n",
                 kNoTableXyz, 1}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return caseName(info.param.name); });

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(Scan, CrLfLinesReadAsLf) {
  const std::string log = table("Input orientation:", kWaterA) + kEntry2 + " tail\n";
  ScanRun plain = runScan(log, "y\n");
  ScanRun crlf = runScan(withCrLf(log), "y\n");
  ASSERT_EQ(crlf.error, "");
  EXPECT_EQ(crlf.arch, archOf(kEntry2));
  EXPECT_EQ(crlf.xyz, kWaterAXyz);
  EXPECT_EQ(crlf.console, plain.console);
  EXPECT_EQ(crlf.arch.find('\r'), std::string::npos);
}

TEST(Scan, OffersTheEntryLineAndAsks) {
  ScanRun r = runScan(kEntry1, "y\n");
  std::string first = kEntry1.substr(0, kEntry1.find('\n'));
  first.resize(80, ' ');
  EXPECT_EQ(r.console, first + "\n Is this the archive entry you want? ");
}

struct FailCase {
  const char* name;
  std::string log;
  std::string answers;
  std::string message;  // expected start of the error
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << caseName(c.name); }

class ScanFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(ScanFailures, StopsWithAMessageAndNoGeometry) {
  const FailCase& c = GetParam();
  ScanRun r = runScan(c.log, c.answers);
  EXPECT_EQ(r.error.substr(0, c.message.size()), c.message) << r.error;
  EXPECT_EQ(r.xyz, "");
}

INSTANTIATE_TEST_SUITE_P(
    Logs, ScanFailures,
    ::testing::Values(
        FailCase{"inside the heading",
                 " x\n                Standard orientation:\n ----\n Center\n", "",
                 "t.log:4: end of file"},
        FailCase{"inside the rows",
                 " x\n" + table("Input orientation:", kWaterA).substr(
                               0, table("Input orientation:", kWaterA).size() - 71),
                 "", "t.log:9: end of file inside an orientation table"},
        FailCase{"inside the entry", kEntry2.substr(0, kEntry2.size() - 3), "y\n",
                 "t.log: end of file inside the archive entry"},
        FailCase{"four numbers",
                 table("Input orientation:", {"      1          8        0.000000   -0.119160"}), "",
                 "t.log:6: expected a table row of 5 or 6 numbers, found '      1          8"},
        FailCase{"seven numbers",
                 table("Input orientation:", {"  1  8  0  0  1.0  2.0  3.0"}), "",
                 "t.log:6: expected a table row"},
        FailCase{"not a number",
                 table("Input orientation:", {"  1  8  0  1.0  2.0x  3.0"}), "",
                 "t.log:6: expected a table row"},
        FailCase{"atomic number not whole",
                 table("Input orientation:", {"  1  8.0  0  1.0  2.0  3.0"}), "",
                 "t.log:6: expected a table row"},
        FailCase{"end of input at the question", kEntry1, "", "console: end of input"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return caseName(info.param.name); });

TEST(Scan, TableOfManyAtomsKeptWhole) {
  std::vector<std::string> rows;
  std::string expected = "  250\n Output of logsift on t.log\n";
  for (int k = 1; k <= 250; ++k) {
    char row[96], line[96];
    // Quarter-Angstrom steps are exact in single precision.
    std::snprintf(row, sizeof row, "%7d%11d%12d%16.6f%12.6f%12.6f", k, 6, 0, 0.25 * k, -0.5, 0.0);
    std::snprintf(line, sizeof line, "%5d%20.10f%20.10f%20.10f\n", 6, 0.25 * k, -0.5, 0.0);
    rows.push_back(row);
    expected += line;
  }
  ScanRun r = runScan(table("Input orientation:", rows) + kEntry1, "y\n");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.xyz, expected);
}

TEST(Scan, RowParserTakesTheLastThreeNumbers) {
  vibmol::extract::TableAtom a;
  ASSERT_TRUE(vibmol::extract::parseTableRow(
      vibmol::extract::asColumns("   7   17   0   .5   -.25   1.0D+01"), a));
  EXPECT_EQ(a.atomicNumber, 17);
  EXPECT_EQ(a.x, 0.5F);
  EXPECT_EQ(a.y, -0.25F);
  EXPECT_EQ(a.z, 10.0F);
  ASSERT_TRUE(vibmol::extract::parseTableRow(
      vibmol::extract::asColumns("   7   17   .5   -.25   +2.5"), a));
  EXPECT_EQ(a.x, 0.5F);
  EXPECT_EQ(a.z, 2.5F);
  for (const char* bad : {"", "   1   2   3   4", "  1  8  0  nan  1.0  2.0", "  1  8  0  inf  1  2",
                          "  1  8  0  0x1p1  1  2", "  1  8  0  .  1  2"})
    EXPECT_FALSE(vibmol::extract::parseTableRow(vibmol::extract::asColumns(bad), a)) << bad;
}

TEST(Scan, StemIsTheCodeUpToTheFirstBlank) {
  EXPECT_EQ(vibmol::extract::stemOf("water"), "water");
  EXPECT_EQ(vibmol::extract::stemOf("water run two"), "water");
  EXPECT_EQ(vibmol::extract::stemOf(" water"), "");
}

}  // namespace

namespace {

// Damaged logs (bytes overwritten, lines cut, CRs and separators sprinkled
// in) must end in a result or a RunError, never in another exception or a
// crash (the sanitizer build runs this too).
TEST(Scan, DamagedLogsFailCleanly) {
  const std::string base = table("Z-Matrix orientation:", kWaterA) +
                           table("Standard orientation:", kWaterB) + kEntry1 + kEntry2;
  const char noise[] = {'\\', '|', '@', '-', '\r', '\n', ' ', '1', '.', 'E', '\0', '\x7f'};
  unsigned state = 12345U;
  auto next = [&state]() { return state = state * 1103515245U + 12345U, (state >> 8) & 0xFFFFU; };
  int stopped = 0, finished = 0;
  for (int round = 0; round < 400; ++round) {
    std::string log = base;
    const int edits = 1 + static_cast<int>(next() % 6);
    for (int k = 0; k < edits; ++k)
      log[next() % log.size()] = noise[next() % sizeof noise];
    if (next() % 3 == 0) log.resize(next() % log.size());
    std::istringstream logIn(log), answerIn("n\ny\nn\ny\n");
    std::ostringstream consoleOut, arch, xyz;
    Console console(answerIn, consoleOut);
    try {
      const bool taken = sift(logIn, "t.log", "t", console, arch, xyz);
      ++finished;
      if (taken)
        EXPECT_EQ(xyz.str().rfind("    ", 0), 0U);  // the count record came first
      else
        EXPECT_EQ(arch.str() + xyz.str(), "");  // nothing, or both
    } catch (const RunError&) {
      ++stopped;
    }
  }
  // Both outcomes occur, so the damage reached the table and entry code.
  EXPECT_GT(stopped, 0);
  EXPECT_GT(finished, 0);
}

}  // namespace
