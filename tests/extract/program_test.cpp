// logsift as a program: run in a fresh folder with scripted answers, on small
// logs and on every real log beside the project.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/run_support.hpp"

namespace fs = std::filesystem;

namespace {

using runtest::readFile;
using runtest::RunResult;
using runtest::TempDir;
using runtest::writeFile;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

const std::string kLog =
    "                          Input orientation:\n"
    " ---------------------------------------------------------------------\n"
    " Center     Atomic      Atomic             Coordinates (Angstroms)\n"
    " Number     Number       Type             X           Y           Z\n"
    " ---------------------------------------------------------------------\n"
    "      1          1           0        0.000000    0.000000    0.370000\n"
    "      2          1           0        0.000000    0.000000   -0.370000\n"
    " ---------------------------------------------------------------------\n"
    " 1\\1\\HOST\\Freq\\RHF\\STO-3G\\H2\\user\\d\\0\\\\#P\\\\t\\\\0,1\\H,0.,0.,0.37\n"
    " \\H,0.,0.,-0.37\\\\Version=X\\\\0.1\\\\0.\\\\\\@\n";

// 0.37 and -0.37 in single precision, to ten decimals (worked out by hand).
const std::string kXyzBody =
    "    1        0.0000000000        0.0000000000        0.3700000048\n"
    "    1        0.0000000000        0.0000000000       -0.3700000048\n";

TEST(Program, CodeOnTheCommandLineSuppressesThePrompt) {
  TempDir f("logsift");
  writeFile(f.path / "hh.log", kLog);
  RunResult o = runtest::logsift(f, "hh", "y\n");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find("identification code"), std::string::npos);
  EXPECT_EQ(readFile(f.path / "hh.xyz"), "    2\n Output of logsift on hh.log\n" + kXyzBody);
  std::vector<std::string> arch = linesOf(readFile(f.path / "hh.arch"));
  ASSERT_EQ(arch.size(), 2U);
  EXPECT_EQ(arch[1].size(), 79U);
}

TEST(Program, CodeFromTheConsoleUpToTheFirstBlank) {
  TempDir f("logsift");
  writeFile(f.path / "hh.log", kLog);
  RunResult o = runtest::logsift(f, "", "hh and more words\n\n");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("identification code of the system ? ", 0), 0U) << o.out;
  EXPECT_EQ(readFile(f.path / "hh.xyz"), "    2\n Output of logsift on hh.log\n" + kXyzBody);
  EXPECT_TRUE(fs::exists(f.path / "hh.arch"));
}

TEST(Program, MissingLogNamesTheFile) {
  TempDir f("logsift");
  RunResult o = runtest::logsift(f, "nothere", "");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("logsift: nothere.log"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(f.path / "nothere.xyz"));
}

TEST(Program, LogEndingInsideTheEntryWritesNoGeometry) {
  TempDir f("logsift");
  writeFile(f.path / "hh.log", kLog.substr(0, kLog.size() - 40));
  writeFile(f.path / "hh.xyz", "old");
  RunResult o = runtest::logsift(f, "hh", "y\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("logsift: hh.log: end of file inside the archive entry"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(readFile(f.path / "hh.xyz"), "old");
}

TEST(Program, RejectingEveryEntryWritesNothing) {
  TempDir f("logsift");
  writeFile(f.path / "hh.log", kLog);
  RunResult o = runtest::logsift(f, "hh", "no\n");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.out.find(" no entry was taken; nothing was written\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(fs::exists(f.path / "hh.arch"));
  EXPECT_FALSE(fs::exists(f.path / "hh.xyz"));
}

TEST(Program, EndOfInputAtTheQuestionFails) {
  TempDir f("logsift");
  writeFile(f.path / "hh.log", kLog);
  RunResult o = runtest::logsift(f, "hh", "");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("logsift: console: end of input"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(f.path / "hh.arch"));
}

// ---------------------------------------------------------------------------
// The real logs. Line numbers were found by reading each log: the accepted
// entry's first and last line, and the heading of the table that holds the
// archive's frame (the last input-orientation table before the entry; the
// log that prints no input table takes the entry's own atoms: heading 0).

struct RealLog {
  const char* file;
  int rejectFirst;   // entries to answer n to before the wanted one
  int entryFirst, entryLast;
  int tableHeading;
  int atoms;
  bool cartesianInTableFrame;  // archive atoms in the frame of that table
};

const RealLog kRealLogs[] = {
    {"h2o_g4_multiarchive.log", 1, 1705, 1721, 1187, 3, true},
    {"methanol_optfreq_pipe_crlf.log", 1, 831, 878, 434, 6, true},
    {"hcn_optfreq_linear_cinfv.log", 1, 1672, 1685, 1194, 3, true},
    {"dvb_freq_hpmodes_c2h.log", 0, 2351, 2595, 188, 20, true},
    {"dvb_raman_pipe_zmatrix.log", 0, 3323, 3609, 218, 20, false},
    {"aminox_optfreq_at_in_user.log", 1, 8619, 9116, 6775, 24, true},
    {"claisen_ts_optfreq.log", 1, 2266, 2455, 1378, 14, true},
    {"pm6_ts53_two_hessian_archives.log", 1, 20621, 22835, 0, 53, true},
};

// A log's file name without its extension, as a test name.
std::string logName(const RealLog& log) {
  const std::string n = log.file;
  return n.substr(0, n.find('.'));
}

// Test listings show the log by its name rather than its bytes.
void PrintTo(const RealLog& log, std::ostream* os) { *os << logName(log); }

class RealLogs : public ::testing::TestWithParam<RealLog> {};

// Cartesian atoms of an archive entry (lines of the arch file): the fields
// of the section after the charge/multiplicity field.
std::vector<std::vector<double>> archiveAtoms(const std::vector<std::string>& arch) {
  std::string text;
  for (const std::string& l : arch) text += l.substr(0, 70);
  const char sep = text[1];
  std::vector<std::string> fields;
  std::string cur;
  for (char c : text) {
    if (c == sep) {
      fields.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Sections end at empty fields; atoms are the fields of the fourth section
  // after the charge field ("0,1").
  std::size_t k = 0, empties = 0;
  while (k < fields.size() && empties < 3) empties += fields[k++].empty() ? 1 : 0;
  ++k;  // charge and multiplicity
  std::vector<std::vector<double>> atoms;
  for (; k < fields.size() && !fields[k].empty(); ++k) {
    std::vector<double> v;
    std::stringstream s(fields[k]);
    std::string piece;
    while (std::getline(s, piece, ',')) v.push_back(std::atof(piece.c_str()));
    atoms.push_back({v[v.size() - 3], v[v.size() - 2], v[v.size() - 1]});
  }
  return atoms;
}

TEST_P(RealLogs, AcceptedEntryAndItsFrame) {
  const RealLog& r = GetParam();
  const fs::path source = fs::path(VIBMOL_DATA_DIR) / "logs" / r.file;
  if (!fs::exists(source)) GTEST_SKIP() << "no real logs at " << VIBMOL_DATA_DIR;
  TempDir f("logsift");
  fs::copy_file(source, f.path / "real.log");
  std::string answers;
  for (int k = 0; k < r.rejectFirst; ++k) answers += "n\n";
  answers += "y\n";
  RunResult o = runtest::logsift(f, "real", answers);
  ASSERT_EQ(o.status, 0) << o.err;

  const std::vector<std::string> log = linesOf(readFile(source));
  // The entry: columns 2-80 of its log lines, padded to 79.
  std::vector<std::string> expected;
  for (int n = r.entryFirst; n <= r.entryLast; ++n) {
    std::string cols = log[static_cast<std::size_t>(n - 1)].substr(1, 79);
    cols.resize(79, ' ');
    expected.push_back(cols);
  }
  const std::vector<std::string> arch = linesOf(readFile(f.path / "real.arch"));
  ASSERT_EQ(arch.size(), expected.size());
  for (std::size_t k = 0; k < arch.size(); ++k) EXPECT_EQ(arch[k], expected[k]) << "line " << k;

  // The geometry: the rows of the table at the known heading.
  const std::vector<std::string> xyz = linesOf(readFile(f.path / "real.xyz"));
  ASSERT_GE(xyz.size(), 2U);
  EXPECT_EQ(std::atoi(xyz[0].c_str()), r.atoms);
  EXPECT_EQ(xyz[1], " Output of logsift on real.log");
  ASSERT_EQ(xyz.size(), static_cast<std::size_t>(r.atoms) + 2);
  for (int a = 0; a < r.atoms && r.tableHeading > 0; ++a) {
    std::istringstream row(log[static_cast<std::size_t>(r.tableHeading + 4 + a)]);
    int seq = 0, z = 0, type = 0;
    double x = 0, y = 0, w = 0;
    row >> seq >> z >> type >> x >> y >> w;
    std::istringstream got(xyz[static_cast<std::size_t>(a) + 2]);
    int gz = 0;
    double gx = 0, gy = 0, gw = 0;
    got >> gz >> gx >> gy >> gw;
    EXPECT_EQ(gz, z) << "atom " << a + 1;
    // Single precision carries the six decimals of the table.
    EXPECT_NEAR(gx, x, 5e-7 + 1e-7 * std::fabs(x));
    EXPECT_NEAR(gy, y, 5e-7 + 1e-7 * std::fabs(y));
    EXPECT_NEAR(gw, w, 5e-7 + 1e-7 * std::fabs(w));
  }
  if (r.cartesianInTableFrame) {
    // Second route to the frame: the archive's own Cartesian atoms.
    auto atoms = archiveAtoms(arch);
    ASSERT_EQ(atoms.size(), static_cast<std::size_t>(r.atoms));
    for (int a = 0; a < r.atoms; ++a) {
      std::istringstream got(xyz[static_cast<std::size_t>(a) + 2]);
      int gz = 0;
      double g[3];
      got >> gz >> g[0] >> g[1] >> g[2];
      for (int t = 0; t < 3; ++t) EXPECT_NEAR(g[t], atoms[a][t], 2e-6) << "atom " << a + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, RealLogs, ::testing::ValuesIn(kRealLogs),
                         [](const ::testing::TestParamInfo<RealLog>& info) {
                           return logName(info.param);
                         });

}  // namespace
