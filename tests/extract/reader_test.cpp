// The bounded line reader against a plain reading of the same text (getline,
// a CR before the LF dropped, the first 80 characters), for buffers far
// smaller than the lines; and the entry reader on small hand-made entries.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "extract/entry.hpp"
#include "extract/reader.hpp"

namespace {

using vibmol::extract::EntryParser;
using vibmol::extract::LogReader;

struct Seen {
  std::string cols;
  bool marker;
  long number;
};

// The reference: whole lines by getline, then the columns.
std::vector<Seen> plainReading(const std::string& text, const std::string& marker) {
  std::vector<Seen> out;
  std::istringstream in(text);
  std::string line;
  long n = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string cols = line.substr(0, 80);
    out.push_back({cols, cols.find(marker) != std::string::npos, ++n});
  }
  return out;
}

std::vector<Seen> boundedReading(const std::string& text, const std::string& marker,
                                 std::size_t buffer) {
  std::istringstream in(text);
  LogReader reader(in, "t.log", marker, buffer);
  std::vector<Seen> out;
  while (reader.next())
    out.push_back({std::string(reader.columns()), reader.columnsHoldMarker(), reader.lineNumber()});
  return out;
}

std::string repeated(const std::string& piece, int times) {
  std::string s;
  for (int k = 0; k < times; ++k) s += piece;
  return s;
}

struct TextCase {
  const char* name;
  std::string text;
};

// Lines around the buffer sizes below, markers at the edges of column 80,
// split by buffer ends, beyond column 80, CRs in and out of the columns.
const TextCase kTexts[] = {
    {"empty", ""},
    {"one line without end", " Input orientation: here"},
    {"short lines", " a\n\n bb\n orienta\n\n"},
    {"crlf", " one\r\n orientation\r\n\r\n last\r"},
    {"cr beyond the columns", std::string(80, 'x') + "\r\n" + std::string(79, 'y') + "\r\n"},
    {"marker at column 74", std::string(73, ' ') + "orienta\n" + std::string(74, ' ') + "orienta\n"},
    {"marker beyond 80 then inside", std::string(100, '.') + "orienta\n  orienta\n"},
    {"lines longer than the buffer",
     repeated("z", 1000) + " orienta\n orienta " + repeated("q", 700) + "\n" + repeated("w", 333) +
         "\r\n tail"},
    {"many mixed lines", repeated(" Standard orientation:\n" + std::string(95, '-') + "\n x\r\n", 40)},
    {"lone CRs", " a\r b\r c\r"},
    {"NUL bytes", std::string(" a\0b orienta\n\0\n", 16)},
};

class BoundedReader : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BoundedReader, SeesWhatAPlainReadingSees) {
  for (const TextCase& c : kTexts) {
    const std::vector<Seen> want = plainReading(c.text, "orienta");
    const std::vector<Seen> got = boundedReading(c.text, "orienta", GetParam());
    ASSERT_EQ(got.size(), want.size()) << c.name;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].cols, want[k].cols) << c.name << ", line " << k + 1;
      EXPECT_EQ(got[k].marker, want[k].marker) << c.name << ", line " << k + 1;
      EXPECT_EQ(got[k].number, want[k].number) << c.name;
    }
  }
}

// From the smallest buffer the reader allows to its default.
INSTANTIATE_TEST_SUITE_P(Buffers, BoundedReader,
                         ::testing::Values(1, 83, 97, 128, 301, LogReader::kDefaultBuffer));

TEST(BoundedReaderState, LineEndsOffsetsAndRewind) {
  const std::string text = " first\n second line\r\n third\n";
  std::istringstream in(text);
  LogReader r(in, "t.log", "x", 90);
  ASSERT_TRUE(r.next());
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.lineOffset(), 7);
  EXPECT_EQ(r.columns(), " second line");
  EXPECT_EQ(r.line80(), " second line" + std::string(68, ' '));
  ASSERT_TRUE(r.next());
  EXPECT_FALSE(r.next());
  EXPECT_TRUE(r.sawLineFeed());
  ASSERT_TRUE(r.rewind(7, 2));
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.lineNumber(), 2);
  EXPECT_EQ(r.columns(), " second line");

  // Without any LF the whole text is one line, and the reader says so.
  std::istringstream cr(" a\r b\r");
  LogReader c(cr, "t.log", "x", 90);
  ASSERT_TRUE(c.next());
  EXPECT_FALSE(c.next());
  EXPECT_FALSE(c.sawLineFeed());
  EXPECT_TRUE(c.sawCarriageReturn());
  EXPECT_EQ(c.bytesRead(), 6);
}

// ---------------------------------------------------------------------------
// The entry reader.

struct EntryCase {
  const char* name;
  std::string stream;  // the entry's characters, wrapped at 70 into log lines
  int atoms;
  bool zMatrix, hessian;
  std::vector<int> z;  // atomic numbers of the Cartesian atoms read
  std::string problem;  // expected start of the problem, empty for none
};

// Log lines as the program writes the entry: a blank, then 70 characters.
std::vector<std::string> wrapped(const std::string& stream) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < stream.size(); k += 70) lines.push_back(" " + stream.substr(k, 70));
  return lines;
}

const EntryCase kEntries[] = {
    {"cartesian with hessian",
     "1\\1\\H\\Freq\\M\\B\\H2O1\\u\\d\\0\\\\#P\\\\t\\\\0,1\\O,0.,0.,0.\\H,0.,0.79,0.48\\H,0.,-.79,.48"
     "\\\\Version=X\\NImag=0\\\\0.5,0.1\\\\0.\\\\\\@",
     3, false, true, {8, 1, 1}, ""},
    {"no hessian after the properties",
     "1\\1\\H\\SP\\M\\B\\H2O1\\u\\d\\0\\\\#P\\\\t\\\\0,1\\O,0,0.,0.,0.\\Cl,0,1.,2.,3.\\\\Version=X"
     "\\PG=C01\\\\@",
     2, false, false, {8, 17}, ""},
    // "Sn,0.,0.,0.5" starts in column 69 of the first line and ends on the second.
    {"field split over two lines",
     "1|1|H|Freq|M|B|X|u|d|0||#P||t||0,1|Sn,1.,2.,3.|Pt,-1.5,-2.5,1.0E+00|Sn,0.,0.,0.5||Version=X"
     "||1.||0.|||@",
     3, false, true, {50, 78, 50}, ""},
    {"z-matrix with a dummy centre",
     "1\\1\\H\\Freq\\M\\B\\H2O1\\u\\d\\0\\\\#P\\\\t\\\\0,1\\O\\X,1,1.\\H,1,0.97,2,52.\\H,1,0.97,2,52.,3,"
     "180.\\\\B1=1.\\\\Version=X\\NImag=0\\\\0.5\\\\0.\\\\\\@",
     3, true, true, {}, ""},
    {"unknown symbol",
     "1\\1\\H\\SP\\M\\B\\X\\u\\d\\0\\\\#P\\\\a long title that fills the first line up\\\\0,1\\O,0.,"
     "0.,0.\\Qq,1.,2.,3.\\\\Version=X\\\\@",
     1, false, false, {8}, "t.log:2: no element 'Qq'"},
    {"two values only", "1\\1\\H\\SP\\M\\B\\X\\u\\d\\0\\\\#P\\\\t\\\\0,1\\O,1.,2.\\\\Version=X\\\\@", 1,
     false, false, {}, "t.log:1: expected x, y and z"},
    {"unreadable value", "1\\1\\H\\SP\\M\\B\\X\\u\\d\\0\\\\#P\\\\t\\\\0,1\\O,1.,2.,nan\\\\Version=X\\\\@",
     1, false, false, {}, "t.log:1: expected a number, found 'nan'"},
    // An '@' that starts a field ends the entry wherever it stands.
    {"end mark inside the atoms",
     "1\\1\\H\\SP\\M\\B\\X\\u\\d\\0\\\\#P\\\\t\\\\0,1\\H,0.,0.,0.\\@\\H,1.,1.,1.\\\\Version=X\\\\1.\\\\@",
     1, false, false, {1}, ""},
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryReading : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryReading, AtomsHessianAndProblems) {
  const EntryCase& c = GetParam();
  EntryParser parser;
  parser.start(c.stream[1], "t.log");
  long n = 0;
  for (std::string line : wrapped(c.stream)) {
    line.resize(80, ' ');
    parser.feedLine(line, ++n);
  }
  const vibmol::extract::EntrySummary& s = parser.finish();
  EXPECT_EQ(s.atoms, c.atoms);
  EXPECT_EQ(s.zMatrix, c.zMatrix);
  EXPECT_EQ(s.cartesian, !c.zMatrix);
  EXPECT_EQ(s.hessian, c.hessian);
  std::vector<int> z;
  for (const auto& a : s.coordinates) z.push_back(a.atomicNumber);
  EXPECT_EQ(z, c.z);
  if (c.problem.empty())
    EXPECT_EQ(s.problem, "");
  else
    EXPECT_EQ(s.problem.substr(0, c.problem.size()), c.problem) << s.problem;
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryReading, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ' || ch == '-') ch = '_';
                           return n;
                         });

TEST(EntryReading, CoordinatesAreTheLastThreeValues) {
  EntryParser parser;
  parser.start('\\', "t.log");
  std::string line = " 1\\1\\H\\SP\\M\\B\\X\\u\\d\\0\\\\#P\\\\t\\\\0,1\\O,0,1.25,-.5,2.0D+00\\\\Version=X\\\\@";
  line.resize(80, ' ');
  parser.feedLine(line, 1);
  const auto& s = parser.finish();
  ASSERT_EQ(s.coordinates.size(), 1U);
  // Each is exact in single precision.
  EXPECT_EQ(s.coordinates[0].x, 1.25F);
  EXPECT_EQ(s.coordinates[0].y, -0.5F);
  EXPECT_EQ(s.coordinates[0].z, 2.0F);
}

TEST(EntryReading, SymbolsOfTheWholeTable) {
  struct Pair {
    const char* symbol;
    int z;
  };
  // A few rows of the periodic table, by hand; the archive's spelling only.
  for (const Pair& p : {Pair{"H", 1}, Pair{"C", 6}, Pair{"Cl", 17}, Pair{"Fe", 26}, Pair{"Xe", 54},
                        Pair{"Cs", 55}, Pair{"Gd", 64}, Pair{"W", 74}, Pair{"Pt", 78},
                        Pair{"Au", 79}, Pair{"Hg", 80}, Pair{"Rn", 86}, Pair{"X", -1},
                        Pair{"Bq", -1}, Pair{"CL", -1}, Pair{"c", -1}, Pair{"", -1},
                        Pair{"Fr", -1}})
    EXPECT_EQ(vibmol::extract::elementNumber(p.symbol), p.z) << p.symbol;
}

}  // namespace
