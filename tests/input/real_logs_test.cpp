// The archive reader on the entries of real logs. Each entry is cut from its
// log into a temporary folder (columns 2-80 of every line, as the extractor
// copies it); the expected values come from splitting the same text at its
// separators with plain string operations and converting with strtod.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/archive.hpp"
#include "input/archive_fixture.hpp"
#include "textio/textio.hpp"

namespace vibmol::input {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" at "," gives "a", "" and "b",
// and an empty text gives one empty piece. `sep` must not be empty, or `from` would stop
// advancing.
std::vector<std::string> splitAt(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    if (at == std::string::npos) {
      out.push_back(s.substr(from));
      return out;
    }
    out.push_back(s.substr(from, at - from));
    from = at + sep.size();
  }
}

std::vector<double> numbers(const std::string& commaList) {
  std::vector<double> v;
  // strtod skips leading blanks and stops at the first character that is no number, so the blanks
  // that pad `flat` do no harm. A piece without a number, such as an element symbol, becomes 0.0
  // and still takes up its place.
  for (const auto& t : splitAt(commaList, ",")) v.push_back(std::strtod(t.c_str(), nullptr));
  return v;
}

// The same entry in two forms: `arch` is fed to the reader, `flat` is what the test splits for its
// expected values.
struct CutEntry {
  std::string arch;  // what goes into <stem>.arch
  std::string flat;  // columns 2-71 of the entry's lines, joined
  char separator = '\\';
  // Counted from 0; xyzBefore takes it as the end of its search.
  std::size_t firstLine = 0;  // index in the log
};

std::vector<std::string> logLines(const fs::path& log) {
  // Binary mode keeps a '\r' at the end of the line on every platform, which cutEntry needs to
  // give the entry the line ends of its log.
  std::ifstream in(log, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The `which`-th entry (1-based) of the log: from the line whose columns
// 2-5 are 1\1\ or 1|1| through the line where '@' follows the separator.
CutEntry cutEntry(const std::vector<std::string>& lines, int which) {
  CutEntry e;
  int seen = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string head = lines[i].substr(0, std::min<std::size_t>(5, lines[i].size()));
    if (head != " 1\\1\\" && head != " 1|1|") continue;
    // Earlier entries are only counted: with `which` = 2 the first match makes `seen` 1 and is
    // passed over, the second is cut.
    if (++seen < which) continue;
    e.firstLine = i;
    // The head is blank, '1', separator, '1', separator, so index 2 is the first separator.
    e.separator = head[2];
    const std::string endMark = std::string(1, e.separator) + "@";
    // The last non-blank character of the lines so far. It is needed when the line break falls
    // between the closing separator and its '@'.
    char lastChar = ' ';
    for (std::size_t j = i; j < lines.size(); ++j) {
      std::string l = lines[j];
      const bool crlf = !l.empty() && l.back() == '\r';
      if (crlf) l.pop_back();
      const std::string cols = l.size() > 1 ? l.substr(1, 79) : std::string();
      e.arch += cols + (crlf ? "\r\n" : "\n");
      std::string stream = cols.substr(0, std::min<std::size_t>(70, cols.size()));
      // A short line is filled up to 70 columns, so blanks that the log lost at a line end are
      // back before the lines are joined. Numbers and names broken across two lines become whole
      // again in `flat`.
      stream.resize(70, ' ');
      e.flat += stream;
      const auto firstNonBlank = cols.find_first_not_of(' ');
      const bool atStart = firstNonBlank != std::string::npos && cols[firstNonBlank] == '@' &&
                           lastChar == e.separator;
      // The line is already appended when the end is tested, so the line with '@' belongs to the
      // entry.
      if (cols.find(endMark) != std::string::npos || atStart) return e;
      const auto lastNonBlank = cols.find_last_not_of(' ');
      // A blank line leaves `lastChar` as it was.
      if (lastNonBlank != std::string::npos) lastChar = cols[lastNonBlank];
    }
  }
  // Reached when the log has fewer entries than asked for, or when the entry has no end mark. What
  // was gathered is dropped, and the caller sees an empty `arch`.
  return CutEntry{};
}

// The last "Input orientation:" or "Z-Matrix orientation:" table before the
// entry, in the layout of <stem>.xyz, without dummy centres.
std::string xyzBefore(const std::vector<std::string>& lines, std::size_t end) {
  std::size_t table = std::string::npos;
  // The scan runs on to `end`, so a later table replaces an earlier one and the geometry nearest
  // to the entry wins.
  for (std::size_t i = 0; i < end; ++i) {
    if (lines[i].find("Input orientation:") != std::string::npos ||
        lines[i].find("Z-Matrix orientation:") != std::string::npos)
      table = i;
  }
  if (table == std::string::npos) return {};
  std::string rows;
  int count = 0;
  int dashes = 0;
  for (std::size_t i = table + 1; i < end; ++i) {
    // Three dashed lines frame the table: above the column heads, below them, and after the last
    // atom. Rows are therefore read only while `dashes` is 2.
    if (lines[i].find("-----") != std::string::npos) {
      if (++dashes == 3) break;
      continue;
    }
    if (dashes < 2) continue;
    std::istringstream row(lines[i]);
    std::vector<double> v;
    double x;
    while (row >> x) v.push_back(x);
    // The second column is the atomic number. The coordinates are taken from the end of the row,
    // so the columns between do not matter.
    const int z = static_cast<int>(v[1]);
    // Dummy centres have a number below 1. They are left out of `count` too, so the first line of
    // the result agrees with its rows.
    if (z < 1) continue;
    char b[128];
    std::snprintf(b, sizeof b, "%5d%20.10f%20.10f%20.10f\n", z, v[v.size() - 3], v[v.size() - 2],
                  v[v.size() - 1]);
    rows += b;
    ++count;
  }
  char head[16];
  std::snprintf(head, sizeof head, "%5d\n", count);
  return std::string(head) + " geometry\n" + rows;
}

// What is expected of one entry. `zMatrix` also decides whether a geometry file is written and
// whether the reader should print to the console.
struct LogCase {
  const char* file;
  int entry;
  int atoms;
  int externalModes;
  bool zMatrix;
  bool dipoleDerivatives;
};

TEST(RealLogs, AcceptedEntriesAreReadCompletely) {
  const fs::path data = fs::path(VIBMOL_DATA_DIR) / "logs";
  // The logs are optional: without their folder the test is skipped, not failed.
  if (!fs::exists(data)) GTEST_SKIP() << "no real logs at " << data;
  const LogCase cases[] = {
      {"h2o_g4_multiarchive.log", 2, 3, 6, false, true},
      {"h2o_g4_multiarchive.log", 9, 3, 6, false, false},  // atoms as O,0,x,y,z
      {"methanol_optfreq_pipe_crlf.log", 2, 6, 6, false, true},
      {"hcn_optfreq_linear_cinfv.log", 2, 3, 5, false, true},
      {"dvb_freq_hpmodes_c2h.log", 1, 20, 6, false, true},
      {"dvb_raman_pipe_zmatrix.log", 1, 20, 6, true, true},
      {"aminox_optfreq_at_in_user.log", 2, 24, 6, false, true},
      {"claisen_ts_optfreq.log", 2, 14, 6, false, true},
      {"pm6_ts53_two_hessian_archives.log", 2, 53, 6, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " entry " + std::to_string(c.entry));
    const auto lines = logLines(data / c.file);
    const CutEntry cut = cutEntry(lines, c.entry);
    // A failed ASSERT leaves the whole test, so the cases after it are not run.
    ASSERT_FALSE(cut.arch.empty());
    TempDir dir;
    // The file must be in place before readAll is given the same stem.
    if (c.zMatrix) dir.write("t.xyz", xyzBefore(lines, cut.firstLine));
    const testing::EntryRun run = testing::readAll(cut.arch, dir.file("t"), "t.arch");
    const Molecule& m = run.molecule;
    const ArchiveProperties& p = run.properties;
    const std::vector<double>&dipole = run.dipole, &hessian = run.hessian, &gradient = run.gradient;
    EXPECT_EQ(run.separator, cut.separator);

    ASSERT_EQ(m.atomCount, c.atoms);
    EXPECT_EQ(p.externalModeCount, c.externalModes);
    EXPECT_EQ(p.hasDipoleDerivatives, c.dipoleDerivatives);
    // Works in both directions: a Z-matrix entry must produce console output, and the others must
    // produce none.
    EXPECT_EQ(run.console.empty(), !c.zMatrix);
    for (int a = 0; a < m.atomCount; ++a) EXPECT_GE(m.atomicNumber[a], 1) << "atom " << a + 1;

    // The same entry split by plain string operations.
    const std::string sep(1, cut.separator);
    const std::vector<std::string> sections = splitAt(cut.flat, sep + sep);
    // Section 3 is read from the front, the Hessian and the gradient from the back, so the number
    // of sections between them may vary.
    ASSERT_GE(sections.size(), 4u);
    const std::vector<double> h = numbers(sections[sections.size() - 3]);
    const std::vector<double> g = numbers(sections[sections.size() - 2]);
    const int n3 = 3 * c.atoms;
    // The Hessian is stored as one triangle with its diagonal: 3 atoms give n3 = 9 and 9 * 10 / 2
    // = 45 values.
    ASSERT_EQ(static_cast<int>(h.size()), n3 * (n3 + 1) / 2);
    ASSERT_EQ(static_cast<int>(g.size()), n3);
    for (std::size_t i = 0; i < h.size(); ++i) ASSERT_NEAR(hessian[i], h[i], 1e-12) << "Hessian " << i;
    for (std::size_t i = 0; i < g.size(); ++i) ASSERT_NEAR(gradient[i], g[i], 1e-12) << "gradient " << i;

    const std::vector<std::string> fields = splitAt(cut.flat, sep);
    bool polarSeen = false, energySeen = false;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const std::string& field = fields[f];
      // rfind with position 0 matches only at the start of the field; 12 is the length of the
      // prefix. The empty fields that double separators leave here match no branch.
      if (field.rfind("DipoleDeriv=", 0) == 0) {
        const std::vector<double> d = numbers(field.substr(12));
        ASSERT_EQ(p.dipoleCount, static_cast<int>(d.size()));
        for (std::size_t i = 0; i < d.size(); ++i) ASSERT_NEAR(dipole[i], d[i], 1e-12) << "dipole " << i;
      } else if (field.rfind("PolarDeriv=", 0) == 0) {
        polarSeen = true;
        const std::vector<double> d = numbers(field.substr(11));
        // Six distinct polarizability components times three directions of displacement make 18
        // values per atom.
        ASSERT_EQ(static_cast<int>(d.size()), 18 * c.atoms);
        ASSERT_EQ(p.polarCount, static_cast<int>(d.size()));
        for (std::size_t i = 0; i < d.size(); ++i) ASSERT_NEAR(run.polar[i], d[i], 1e-12) << "polar " << i;
      } else if (field.rfind("HF=", 0) == 0) {
        energySeen = true;
        ASSERT_TRUE(p.electronicEnergy.has_value());
        EXPECT_DOUBLE_EQ(*p.electronicEnergy, std::strtod(field.c_str() + 3, nullptr));
      } else if (field.rfind("PG=", 0) == 0) {
        // For "PG=C02V [C2(O1)]" the bracket is at 8, so 5 characters are taken and the blank
        // trimmed, leaving "C02V". Without a bracket the length is huge and substr takes the rest
        // of the field.
        std::string text = field.substr(3, field.find('[') - 3);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(p.pointGroup, text);
      }
    }
    // The flags must agree both ways: the reader may neither miss a field nor report one the text
    // does not have.
    EXPECT_EQ(p.hasPolarDerivatives, polarSeen);
    EXPECT_EQ(p.electronicEnergy.has_value(), energySeen);
    // Every entry here is a closed-shell singlet: its header says "0,1".
    EXPECT_EQ(splitAt(sections[3], sep)[0], "0,1");
    EXPECT_EQ(run.header.charge, 0);
    EXPECT_EQ(run.header.multiplicity, 1);

    if (!c.zMatrix) {
      // Charge and multiplicity, then the atom fields: x, y, z the last three values.
      const std::vector<std::string> atoms = splitAt(sections[3], sep);
      ASSERT_EQ(static_cast<int>(atoms.size()), c.atoms + 1);
      for (int a = 0; a < c.atoms; ++a) {
        // An atom written as O,0,x,y,z gives five values starting 0, 0, while one written as
        // O,x,y,z gives four. Counting from the end serves both.
        const std::vector<double> v = numbers(atoms[a + 1]);
        EXPECT_NEAR(m.x[a], v[v.size() - 3], 1e-12) << "atom " << a + 1;
        EXPECT_NEAR(m.y[a], v[v.size() - 2], 1e-12) << "atom " << a + 1;
        EXPECT_NEAR(m.z[a], v[v.size() - 1], 1e-12) << "atom " << a + 1;
      }
    }
  }
}

TEST(RealLogs, WaterEntryValuesAsPrinted) {
  const fs::path log = fs::path(VIBMOL_DATA_DIR) / "logs" / "h2o_g4_multiarchive.log";
  if (!fs::exists(log)) GTEST_SKIP() << "no real logs at " << log.parent_path();
  const auto lines = logLines(log);
  const testing::EntryRun run = testing::readAll(cutEntry(lines, 2).arch, "w", "w.arch");
  const Molecule& m = run.molecule;
  const std::vector<double>&dipole = run.dipole, &hessian = run.hessian, &gradient = run.gradient;
  // Values as they stand in the log's entry.
  EXPECT_EQ(m.symbolOf(0), "O ");
  EXPECT_DOUBLE_EQ(m.y[0], -0.1186594123);
  EXPECT_DOUBLE_EQ(m.x[1], -0.7562033882);
  // The first and last of 27 values, 3 dipole components by 9 coordinates. Both ends are checked
  // here and in the Hessian, whose last index is 44, so that a shift by one place would show.
  EXPECT_DOUBLE_EQ(dipole[0], -0.410009);
  EXPECT_DOUBLE_EQ(dipole[26], 0.3241332);
  EXPECT_DOUBLE_EQ(hessian[0], 0.66688162);
  EXPECT_DOUBLE_EQ(hessian[44], 0.00008522);
  EXPECT_DOUBLE_EQ(gradient[1], -0.00037482);
  EXPECT_DOUBLE_EQ(gradient[8], 0.0);
  // The report rounds to seven decimals: -0.1186594123 is printed as -0.1186594.
  EXPECT_NE(run.report.find("              1   O    0.0000000  -0.1186594   0.0000000\n"),
            std::string::npos)
      << run.report;
}

}  // namespace
}  // namespace vibmol::input
