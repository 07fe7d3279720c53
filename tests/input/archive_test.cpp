// The archive reader on small hand-made entries. Expected numbers are the
// texts written into the entry, converted by the C library (strtod), and
// expected records are laid out by hand from their edit lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "input/archive.hpp"
#include "input/archive_fixture.hpp"
#include "textio/textio.hpp"

namespace vibmol::input {
namespace {

using testing::EntryRun;
using testing::join;
using testing::lineOf;
using testing::readAll;
using testing::TempDir;
using testing::WrapOptions;
using testing::wrapEntry;

// ---------------------------------------------------------------------------
// readArchiveField

struct FieldRun {
  // The reader keeps the address of this stream, so a FieldRun has to stay where it was built: a
  // moved one would still read through the old object's stream.
  std::istringstream in;
  ArchiveReader reader;
  FieldBuffer buffer{};
  // True for the first call alone; next() clears it, so the later calls carry on from the column
  // where the one before stopped.
  bool first = true;
  explicit FieldRun(const std::string& text) : in(text) {
    reader.in = &in;
    reader.fileName = "t.arch";
  }
  // Passes the width of 70 on every call, so the stream is columns 1-70 of successive lines. The
  // result is the field's length, given as a negative number when the second separator ended the
  // field; the characters themselves land in buffer.
  int next(char sep1, char sep2) {
    const int r = readArchiveField(reader, buffer, sep1, sep2, 70, first, "the test fields");
    first = false;
    return r;
  }
  // The buffer has no terminator, so the caller supplies the length. Pass a count from 0 to 256: a
  // negative result of next() would turn into a huge size here.
  std::string text(int k) const { return std::string(buffer.data(), static_cast<std::size_t>(k)); }
};

// The two pieces, 6 characters up to column 70 and 10 from column 1 on, must join with nothing
// between them, neither a blank nor the line feed.
TEST(ReadArchiveField, FieldSplitOverTwoLinesIsReturnedWhole) {
  // Columns 65-70 of line 1 and 1-10 of line 2.
  FieldRun run(std::string(63, 'x') + "\\ABCDEF\nGHIJKLMNOP\\rest\\\n");
  EXPECT_EQ(run.next('\\', '@'), 63);
  ASSERT_EQ(run.next('\\', '@'), 16);
  EXPECT_EQ(run.text(16), "ABCDEFGHIJKLMNOP");
  ASSERT_EQ(run.next('\\', '@'), 4);
  EXPECT_EQ(run.text(4), "rest");
}

TEST(ReadArchiveField, SeparatorInColumn70ThenInColumn1IsAnEmptyField) {
  FieldRun run(std::string(69, 'a') + "\\\n\\bc\\\n");
  EXPECT_EQ(run.next('\\', '@'), 69);
  // Columns count from 1 and this one is the next to be read. With the separator in column 70
  // taken, 71 means the line is used up; the next field starts in column 1 of the following line,
  // where a separator stands at once, hence the length 0.
  EXPECT_EQ(run.reader.column, 71);
  EXPECT_EQ(run.next('\\', '@'), 0);
  ASSERT_EQ(run.next('\\', '@'), 2);
  EXPECT_EQ(run.text(2), "bc");
}

// One line of text, the two separators, and the results expected from successive calls, in order.
struct SignCase {
  const char* line;
  char sep1, sep2;
  std::vector<int> results;
};

// A positive result means the field ended at sep1, a negative one that it ended at sep2. In
// "1.5,2.5\" the comma ends the first value (3) and the backslash the second (-3). Since there is
// no negative zero, an empty field at sep2 gives -1, the same as a single character ended there; a
// caller can't tell the two apart by the result alone.
TEST(ReadArchiveField, ResultSigns) {
  const SignCase cases[] = {
      {"1.5,2.5\\", ',', '\\', {3, -3}},
      {",\\", ',', '\\', {0, -1}},           // empty at sep1, then empty at sep2
      {"7\\", ',', '\\', {-1}},              // one character ended at sep2
      {"\\\\x\\", '\\', '@', {0, 0, 1}},
      {"ab\\@", '\\', '@', {2, -1}},         // the end mark where a field starts
      {"ab@cd\\@", '\\', '@', {5, -1}},      // inside a field '@' is text
      {"a,b@c\\d", ',', '\\', {1, -3}},
  };
  for (const auto& c : cases) {
    // A new FieldRun for each case, so that neither the column nor the buffer of one case carries
    // over into the next.
    FieldRun run(std::string(c.line) + "\n");
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      EXPECT_EQ(run.next(c.sep1, c.sep2), c.results[i]) << "'" << c.line << "' call " << i;
    }
  }
}

// The return value is the true length, not the number of characters stored. A caller has to
// compare it with 256 before it uses the buffer, as the characters from 257 on are counted and
// dropped.
TEST(ReadArchiveField, LongFieldIsCountedButOnly256CharactersAreStored) {
  std::string field;
  for (int i = 0; i < 300; ++i) field += static_cast<char>('a' + i % 26);
  FieldRun run(wrapEntry(field + "\\end\\"));
  ASSERT_EQ(run.next('\\', '@'), 300);
  EXPECT_EQ(run.text(256), field.substr(0, 256));
  ASSERT_EQ(run.next('\\', '@'), 3);
  // The second field overwrites just the first three characters and clears nothing behind them.
  // What counts as the field is therefore the returned length, never what the buffer happens to
  // hold after it.
  EXPECT_EQ(run.text(3), "end");
  // What the long field left beyond the short one is still there.
  EXPECT_EQ(run.text(5).substr(3), field.substr(3, 2));
}

TEST(ReadArchiveField, ColumnsBeyond70AndLineEndsNeverEnterTheStream) {
  // Separators in columns 71-80 and text beyond 80 would make extra fields.
  const std::string line1 = "ab\\" + std::string(67, ' ') + std::string(10, '\\') + "EXTRA";
  FieldRun run(line1 + "\r\ncd\\ef\r\n\\gh\\\r\n");
  EXPECT_EQ(run.next('\\', '@'), 2);
  ASSERT_EQ(run.next('\\', '@'), 69);
  EXPECT_EQ(run.text(69), std::string(67, ' ') + "cd");
  // "ef" ends a short line: the rest of it is blanks, no CR.
  ASSERT_EQ(run.next('\\', '@'), 67);
  EXPECT_EQ(run.text(67), "ef" + std::string(65, ' '));
  ASSERT_EQ(run.next('\\', '@'), 2);
  EXPECT_EQ(run.text(2), "gh");
}

TEST(ReadArchiveField, EndOfFileNamesTheFileAndWhatWasRead) {
  // No separator follows "abc", so the search for one runs off the end of the file. The last words
  // of the message are the description that next() hands to readArchiveField.
  FieldRun run("abc\n");
  try {
    run.next('\\', '@');
    FAIL() << "no error at end of file";
  } catch (const textio::RunError& e) {
    EXPECT_EQ(std::string(e.what()), "t.arch: end of file while reading the test fields");
    EXPECT_FALSE(e.alreadyReported);
  }
}

// ---------------------------------------------------------------------------
// archiveNumber

TEST(ArchiveNumber, ReadsTheWholeFieldAsFw_10) {
  // No stream is attached: archiveNumber works from the text it is given and needs the reader just
  // for the file name and line of an error message.
  ArchiveReader reader;
  reader.fileName = "water.arch";
  const struct {
    // Without a decimal point the last ten digits are decimals, so "5" is 5 x 10^-10, while "0."
    // and "100." style texts are taken as they stand. The case with E+20 shows that nothing is cut
    // at 20 characters: its first 20 are all zeros and would read as 0 instead of 10.
    std::string text;
    double value;
  } cases[] = {
      {"5", 5.0e-10},  // no decimal point: ten implied decimals
      {"1.5D-03", 0.0015},
      {"1.0E+02", 100.0},
      {"", 0.0},      // an empty field reads as a blank one
      {"    ", 0.0},
      {"0.66", 0.66},
      {"  -0.1186594123 ", -0.1186594123},  // blanks on either side pad the value
      {"-.5", -0.5},
      {"0.", 0.0},
      {"0.123456789012345678999", 0.123456789012345678999},
      // 25 characters: the exponent beyond character 20 counts
      {"0.0000000000000000001E+20", 10.0},
      {"0.61840597" + std::string(200, '0'), 0.61840597},
  };
  for (const auto& c : cases) {
    // This comparison allows a difference of a few units in the last place, which leaves room for
    // the scaling by ten decimals.
    EXPECT_DOUBLE_EQ(archiveNumber(c.text, reader), c.value) << "'" << c.text << "'";
  }
}

TEST(ArchiveNumber, AFieldThatIsNotExactlyOneNumberIsRefused) {
  ArchiveReader reader;
  reader.fileName = "water.arch";
  // The line on which the field started; it becomes the number after the file name in the message.
  reader.fieldLine = 7;
  const struct {
    std::string text;
    // Blanks in front are padding and are left out of the quoted text, but blanks inside it stay.
    // A tab is not padding: "0.5" followed by a tab is refused and quoted with the tab. A value
    // too large for a double, such as 1e400, is refused like a text that is no number.
    std::string shown;  // as the message quotes it
  } cases[] = {
      {std::string(20, ' ') + "JUNK", "JUNK"},
      {"0.61840597          JUNK", "0.61840597          JUNK"},
      {"1.0" + std::string(17, ' ') + "7", "1.0" + std::string(17, ' ') + "7"},
      {"0.5 7", "0.5 7"},
      {"0.5\t", "0.5\t"},
      {"-", "-"},
      {".", "."},
      {"1e400", "1e400"},
      {"nan", "nan"},
  };
  for (const auto& c : cases) {
    try {
      archiveNumber(c.text, reader);
      // A non-fatal failure, so the remaining cases still run after one text was wrongly accepted.
      ADD_FAILURE() << "'" << c.text << "' read as a number";
    } catch (const textio::RunError& e) {
      EXPECT_EQ(std::string(e.what()), "water.arch:7: expected a number, found '" + c.shown + "'");
    }
  }
}

TEST(ArchiveNumber, ValuesBeyondTheirLimitAreRefusedWithTheLimit) {
  ArchiveReader reader;
  reader.fileName = "water.arch";
  reader.fieldLine = 3;
  const struct {
    // The limit is inclusive and applies to the absolute value: 10000.0 passes as a coordinate and
    // -10000.001 does not. Each kind of value has its own constant, which also supplies the name
    // and the wording of the limit in the message.
    const ValueLimit& limit;
    std::string text;
    bool accepted;
    // The message quotes the number as the entry spells it, so "1d300" stays "1d300" and is not
    // shown as a converted value.
    std::string message;  // after "water.arch:3: "
  } cases[] = {
      {kCoordinateLimit, "10000.0", true, ""},
      {kCoordinateLimit, "-10000.001", false,
       "coordinate '-10000.001' above the limit of 1e4 Angstrom in absolute value"},
      {kCoordinateLimit, "1e308", false,
       "coordinate '1e308' above the limit of 1e4 Angstrom in absolute value"},
      {kHessianLimit, "1d300", false,
       "Hessian element '1d300' above the limit of 1e4 in absolute value"},
      {kHessianLimit, "-9999.9", true, ""},
      {kDipoleDerivativeLimit, "2.5E+04", false,
       "dipole derivative '2.5E+04' above the limit of 1e4 in absolute value"},
      {kGradientLimit, "-1.0D+05", false,
       "gradient value '-1.0D+05' above the limit of 1e4 in absolute value"},
      {kPolarizabilityDerivativeLimit, "9.9E+09", true, ""},
      {kPolarizabilityDerivativeLimit, "1.1E+10", false,
       "polarizability derivative '1.1E+10' above the limit of 1e10 in absolute value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const double v = archiveNumber(c.text, reader, c.limit);
      EXPECT_TRUE(c.accepted) << "read as " << v;
      // strtod knows neither the D exponent nor the implied decimals, so an accepted case has to
      // be written with a decimal point and, if it has an exponent, with an E.
      EXPECT_EQ(v, std::strtod(c.text.c_str(), nullptr));
    } catch (const textio::RunError& e) {
      EXPECT_FALSE(c.accepted);
      EXPECT_EQ(std::string(e.what()), "water.arch:3: " + c.message);
    }
  }
}

TEST(ArchiveNumber, TextThatIsNoNumberNamesFileLineAndText) {
  ArchiveReader reader;
  reader.fileName = "water.arch";
  reader.fieldLine = 12;
  try {
    archiveNumber("x1y2", reader);
    FAIL() << "no error";
  } catch (const textio::RunError& e) {
    EXPECT_EQ(std::string(e.what()), "water.arch:12: expected a number, found 'x1y2'");
  }
}

// ---------------------------------------------------------------------------
// A whole entry: three atoms, 27 dipole derivatives, 45 force constants, 9
// gradient values, all distinct so that order and count show.

std::string fmt(const char* f, double v) {
  // snprintf cuts longer output to 63 characters; the numbers made here are far shorter. The
  // format must take exactly one double.
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Value i is offset + scale * (i + 1), with the scaled part negative for every third i from 0 on.
// With scale 0.0137 and offset 0 the list starts -0.01370000, 0.02740000, 0.04110000, -0.05480000.
// Signs and sizes both vary, so a swapped or shifted value shows. All texts have a decimal point,
// which keeps the implied decimals out of play.
std::vector<std::string> valueTexts(int n, double scale, double offset) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(fmt("%.8f", offset + scale * (i + 1) * ((i % 3) ? 1 : -1)));
  return v;
}

// The parts of an entry that the tests vary, with defaults that together form a valid one for
// water. A test changes a member and calls flat(), which checks nothing: the numbers of values
// have to be kept in step with the atoms by hand, or put out of step on purpose to provoke an
// error.
struct Entry {
  std::string user = "user";
  std::vector<std::string> atoms = {"O,0.,0.,0.1173", "H,0.,0.7572,-0.4692", "H,0.,-0.7572,-0.4692"};
  // For N = 3 atoms these are 9N = 27 values, the Hessian below holds one triangle of a 9 x 9
  // matrix, 9 * 10 / 2 = 45, and the gradient 3N = 9.
  std::vector<std::string> dipoleDeriv = valueTexts(27, 0.0137, 0.0);
  std::vector<std::string> hessian = valueTexts(45, 0.0071, 0.002);
  std::vector<std::string> gradient = valueTexts(9, 0.00013, 0.0);
  // The properties section; {DD} stands for the dipole derivatives.
  std::string properties =
      "Version=Rev\\State=1-A1\\HF=-76.4\\Dipole=0.,0.,0.7\\DipoleDeriv={DD}\\"
      "Polar=1.,0.,1.,0.,0.,1.\\PG=C02V [C2(O1),SGV(H2)]\\NImag=0";
  std::string title = "water test";

  // Joins the sections into one unwrapped text. Two separators in a row divide the sections and a
  // single one the fields within them; three and the '@' close the entry. wrapEntry has to be
  // applied before the reader gets it.
  std::string flat() const {
    std::string props = properties;
    const auto at = props.find("{DD}");
    // The test for npos is needed because replace() throws on it: some tests leave the placeholder
    // out, and then the dipole derivatives are not written at all.
    if (at != std::string::npos) props.replace(at, 4, join(dipoleDeriv, ","));
    return "1\\1\\HOST\\Freq\\RB3LYP\\6-31G(d)\\H2O1\\" + user +
           "\\01-Jan-2000\\0\\\\#P B3LYP/6-31G(d) Freq\\\\" + title + "\\\\0,1\\" +
           join(atoms, "\\") + "\\\\" + props + "\\\\" + join(hessian, ",") + "\\\\" +
           join(gradient, ",") + "\\\\\\@";
  }
};

// Turns every backslash into the given separator, so the text must not contain one that is meant
// as plain text. Call it before wrapEntry, while the text is still free of line ends and tails.
std::string withSeparator(std::string s, char sep) {
  for (char& c : s)
    if (c == '\\') c = sep;
  return s;
}

// Loops over the expected texts and does not check the size of got, which must hold at least as
// many values.
void expectValues(const std::vector<double>& got, const std::vector<std::string>& texts,
                  const char* what) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // strtod stops at the first character that is not part of the number, so a text to which a
    // test has added a comma, such as "0.32150000,", still gives its value.
    EXPECT_DOUBLE_EQ(got[i], std::strtod(texts[i].c_str(), nullptr)) << what << " " << i;
  }
}

// Compares a run with the three water atoms, written out here, and with the value lists of e. An
// entry passed in may have other properties, but its run must yield these same coordinates.
void expectWater(const EntryRun& run, const Entry& e, int externalModes = 6) {
  // Guards the indexing below. As this is a helper function, a failure here leaves only the
  // helper; the calling test goes on.
  ASSERT_EQ(run.molecule.atomCount, 3);
  // Symbols are kept two characters wide, with a blank behind a one-letter element.
  EXPECT_EQ(run.molecule.symbolOf(0), "O ");
  EXPECT_EQ(run.molecule.symbolOf(1), "H ");
  EXPECT_EQ(run.molecule.atomicNumber[0], 8);
  EXPECT_EQ(run.molecule.atomicNumber[2], 1);
  EXPECT_DOUBLE_EQ(run.molecule.z[0], 0.1173);
  EXPECT_DOUBLE_EQ(run.molecule.y[1], 0.7572);
  EXPECT_DOUBLE_EQ(run.molecule.y[2], -0.7572);
  EXPECT_DOUBLE_EQ(run.molecule.z[2], -0.4692);
  EXPECT_TRUE(run.properties.hasDipoleDerivatives);
  EXPECT_EQ(run.properties.dipoleCount, 27);
  EXPECT_EQ(run.properties.externalModeCount, externalModes);
  expectValues(run.dipole, e.dipoleDeriv, "dipole derivative");
  expectValues(run.hessian, e.hessian, "Hessian value");
  expectValues(run.gradient, e.gradient, "gradient value");
  // With Cartesian atoms the reader prints nothing on the console. A run that took the Z-matrix
  // path has to have its notice removed before it is passed here.
  EXPECT_EQ(run.console, "");
}

TEST(ReadArchive, WholeEntryAndTheAtomsSection) {
  const Entry e;
  const EntryRun run = readAll(wrapEntry(e.flat()));
  expectWater(run, e);
  // (/,7X,'atoms & coordinates',/,28X,'x',11X,'y',11X,'z') and
  // (10X,I5,3X,A2,3F12.7) per atom, laid out by hand.
  const std::string expected =
      "\n"
      "       atoms & coordinates\n" +
      std::string(28, ' ') + "x" + std::string(11, ' ') + "y" + std::string(11, ' ') + "z\n" +
      "              1   O    0.0000000   0.0000000   0.1173000\n"
      "              2   H    0.0000000   0.7572000  -0.4692000\n"
      "              3   H    0.0000000  -0.7572000  -0.4692000\n";
  EXPECT_EQ(run.report, expected);
}

TEST(ReadArchive, LayoutVariantsGiveTheSameResult) {
  Entry atUser;
  atUser.user = "someone@example.org";  // an '@' inside the header
  // The added field is about 1370 characters long and is the last of the properties section. It
  // must be skipped to its very end: stopping after 256 characters would leave the reader inside
  // it when the Hessian is due.
  Entry longField;
  // A field far beyond 256 characters in the properties section.
  longField.properties += "\\HyperPolar=" + join(valueTexts(120, 0.01, 0.0), ",");
  const struct {
    const char* name;
    Entry entry;
    char sep;
    // The tail is added behind column 70 after the separators were exchanged, so it keeps its own
    // backslashes, commas and end marks. If one of them got into the stream, fields would split or
    // the entry would end early, and the counts would no longer fit.
    WrapOptions wrap;
  } cases[] = {
      {"backslash", Entry{}, '\\', {}},
      {"vertical bar", Entry{}, '|', {}},
      {"CR LF", Entry{}, '\\', {70, "\r\n", ""}},
      {"vertical bar and CR LF", Entry{}, '|', {70, "\r\n", ""}},
      {"text in columns 71-80", Entry{}, '\\', {70, "\n", "\\\\@,,|@1.5\\\\more"}},
      {"@ in the user field", atUser, '\\', {}},
      {"@ in the user field, vertical bar", atUser, '|', {}},
      {"long field", longField, '\\', {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectWater(readAll(wrapEntry(withSeparator(c.entry.flat(), c.sep), c.wrap)), c.entry);
  }
}

TEST(ReadArchive, PointGroupRule) {
  const std::string base = "Version=Rev\\Dipole=0.,0.,0.7\\DipoleDeriv={DD}\\";
  const struct {
    std::string tail;
    // 5 for the linear groups C*V and D*H, which have one rotation fewer, and 6 for the others, an
    // empty "PG=" included. Without a field that starts with PG= the count stays 0, which is not
    // the same as an empty one. With several such fields the last decides.
    int expected;
  } cases[] = {
      {"PG=C*V [C*(H1C1N1)]\\NImag=0", 5},
      {"PG=D*H [O(C1),C*(O1.O1)]\\NImag=0", 5},
      {"PG=C02V [C2(O1),SGV(H2)]\\NImag=0", 6},
      {"PG=C01 [X(H2O1)]\\NImag=0", 6},
      {"PG=\\NImag=0", 6},
      {"NImag=0", 0},                              // no point-group field
      {"PG=C*V [C*(O1)]\\PG=C02V [C2(O1)]", 6},   // a later one overrides
      {"PG=C02V [C2(O1)]\\PG=D*H [C*(O1)]", 5},
      {"XPG=C*V", 0},                              // must start the field
  };
  for (const auto& c : cases) {
    Entry e;
    e.properties = base + c.tail;
    SCOPED_TRACE(c.tail);
    expectWater(readAll(wrapEntry(e.flat())), e, c.expected);
  }
}

// ---------------------------------------------------------------------------
// The fields beyond the dipole derivatives: polarizability derivatives, the
// electronic energy, the point group's text and the multiplicity.

TEST(ReadArchive, PolarizabilityDerivativesAreReadWhole) {
  // 54 values (18N) of 11 characters make a field of some 650 characters,
  // wrapped over many lines; after Polar= as in real entries, and right after
  // Dipole= when there are no dipole derivatives.
  const std::vector<std::string> polar = valueTexts(54, 0.0173, 0.0);
  const std::string pd = "PolarDeriv=" + join(polar, ",");
  const struct {
    const char* name;
    std::string properties;
    char sep;
    // In the last case the placeholder is missing, so flat() writes no dipole derivatives and
    // their values are not compared.
    bool dipoleDerivatives;
  } cases[] = {
      {"after Polar=",
       "Version=Rev\\HF=-76.4\\Dipole=0.,0.,0.7\\DipoleDeriv={DD}\\Polar=1.,0.,1.,0.,0.,1.\\" +
           pd + "\\HyperPolar=1.,2.\\PG=C02V [C2(O1),SGV(H2)]\\NImag=0",
       '\\', true},
      {"vertical bars",
       "Version=Rev\\Dipole=0.,0.,0.7\\DipoleDeriv={DD}\\Polar=1.,0.,1.,0.,0.,1.\\" + pd +
           "\\PG=C02V [C2(O1),SGV(H2)]\\NImag=0",
       '|', true},
      {"right after Dipole=", "Version=Rev\\Dipole=0.,0.,0.7\\" + pd + "\\PG=C02V [C2(O1)]", '\\',
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entry e;
    e.properties = c.properties;
    const EntryRun run = readAll(wrapEntry(withSeparator(e.flat(), c.sep)));
    EXPECT_TRUE(run.properties.hasPolarDerivatives);
    // 18 values per atom: 6 polarizability components for each of the 3N = 9 coordinates, 54 in
    // all.
    EXPECT_EQ(run.properties.polarCount, 54);
    expectValues(run.polar, polar, "polarizability derivative");
    EXPECT_EQ(run.polar.size(), 54u);  // sized from the atoms, as the driver sizes it
    EXPECT_EQ(run.properties.hasDipoleDerivatives, c.dipoleDerivatives);
    EXPECT_EQ(run.properties.externalModeCount, 6);
    expectValues(run.hessian, e.hessian, "Hessian value");
    expectValues(run.gradient, e.gradient, "gradient value");
  }

  // Without the field: nothing read, and no error.
  const EntryRun plain = readAll(wrapEntry(Entry{}.flat()));
  EXPECT_FALSE(plain.properties.hasPolarDerivatives);
  EXPECT_EQ(plain.properties.polarCount, 0);
  // The zero that readAll put into the storage beforehand; the reader has left it alone.
  EXPECT_DOUBLE_EQ(plain.polar[0], 0.0);
}

TEST(ReadArchive, PolarizabilityDerivativesNeverBeyondTheCallersStorage) {
  Entry e;
  const std::vector<std::string> polar = valueTexts(54, 0.0173, 0.0);
  e.properties = "Version=Rev\\Dipole=0.,0.,0.7\\DipoleDeriv={DD}\\PolarDeriv=" + join(polar, ",") +
                 "\\PG=C02V";
  std::istringstream in(wrapEntry(e.flat()));
  std::ostringstream report, console;
  ArchiveReader reader;
  reader.in = &in;
  reader.fileName = "water.arch";
  Molecule m;
  readArchiveAtoms(reader, "water", m, report, console);
  // Two elements more than the span passed below, filled with a value that lies outside the range
  // of the derivatives (below 1 in size). If the reader wrote past element 19, the -7 in element
  // 20 would be gone.
  std::vector<double> dipole(27), pd(22, -7.0);
  const ArchiveProperties p = readArchiveProperties(reader, m, dipole, std::span(pd).first(20));
  // The count is the number of values in the entry, not the number stored: 54 were read and 20
  // kept. A caller must not use it as the length of its own storage.
  EXPECT_EQ(p.polarCount, 54);
  EXPECT_DOUBLE_EQ(pd[19], std::strtod(polar[19].c_str(), nullptr));
  EXPECT_DOUBLE_EQ(pd[20], -7.0);
}

TEST(ReadArchive, ElectronicEnergyAndPointGroupText) {
  // Still contains the placeholder; flat() fills it in after the case has added the text around
  // it.
  const std::string dd = "Dipole=0.,0.,0.7\\DipoleDeriv={DD}\\";
  const struct {
    std::string properties;
    bool hasEnergy;
    double energy;
    // The group's label alone, up to the first blank, without the bracketed part. An empty label
    // has two sources, told apart by the count in the next member: "PG=" gives 6 and no field at
    // all gives 0.
    const char* pointGroup;
    int external;
  } cases[] = {
      {"Version=Rev\\State=1-A1\\HF=-76.4089234\\" + dd + "PG=C02V [C2(O1),SGV(H2)]", true,
       -76.4089234, "C02V", 6},
      {"Version=Rev\\HF=-92.8\\" + dd + "PG=C*V [C*(H1C1N1)]", true, -92.8, "C*V", 5},
      {"Version=Rev\\HF=-230.1,-230.2,-230.3\\" + dd + "PG=D*H", true, -230.1, "D*H", 5},
      {"Version=Rev\\" + dd + "PG=C01 [X(C5H8O1)]", false, 0.0, "C01", 6},
      {"Version=Rev\\HF=-1.5\\" + dd + "PG=", true, -1.5, "", 6},
      {"Version=Rev\\CCSD=-7.\\XHF=-3.\\" + dd + "NImag=0", false, 0.0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.properties);
    Entry e;
    e.properties = c.properties;
    const EntryRun run = readAll(wrapEntry(e.flat()));
    // Fatal on purpose: the value is dereferenced below, which must not happen on an empty
    // optional. When several energies are listed, the first is expected; "CCSD=" and "XHF=" do not
    // count as "HF=".
    ASSERT_EQ(run.properties.electronicEnergy.has_value(), c.hasEnergy);
    if (c.hasEnergy) {
      EXPECT_DOUBLE_EQ(*run.properties.electronicEnergy, c.energy);
    }
    EXPECT_EQ(run.properties.pointGroup, c.pointGroup);
    expectWater(run, e, c.external);
  }
}

TEST(ReadArchive, ChargeAndMultiplicityOfTheHeader) {
  const struct {
    const char* field;
    // Both stay 0 unless the field is a valid pair. For "1,0" the charge is dropped together with
    // the multiplicity, so it is 0 and not 1.
    int charge, multiplicity;
  } cases[] = {
      {"0,1", 0, 1}, {"0,3", 0, 3}, {"-1,2", -1, 2}, {"+2,1", 2, 1},
      {"1,0", 0, 0},   // no multiplicity below 1
      {"0", 0, 0},     // not a pair
      {"a,b", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string flat = Entry{}.flat();
    const auto at = flat.find("\\\\0,1\\");
    ASSERT_NE(at, std::string::npos);
    // The match begins with two separators; at + 2 steps over them and the 3 characters replaced
    // are "0,1". The separator that ends the field is kept.
    flat.replace(at + 2, 3, c.field);
    const EntryRun run = readAll(wrapEntry(flat));
    EXPECT_EQ(run.header.charge, c.charge);
    EXPECT_EQ(run.header.multiplicity, c.multiplicity);
    expectWater(run, Entry{});
  }
}

TEST(ReadArchive, DipoleDerivativesOnlyRightAfterDipole) {
  Entry e;
  e.properties =
      "Version=Rev\\Dipole=0.,0.,0.7\\Polar=1.,0.,1.\\DipoleDeriv={DD}\\PG=C02V [C2(O1)]";
  EntryRun run = readAll(wrapEntry(e.flat()));
  // Polar= stands between the two fields here, so the derivatives are passed over like an unknown
  // field. The run must still end in the correct Hessian, which shows that all 27 values were
  // skipped and none was left in the stream.
  EXPECT_FALSE(run.properties.hasDipoleDerivatives);
  EXPECT_EQ(run.properties.dipoleCount, 0);
  EXPECT_EQ(run.properties.externalModeCount, 6);
  EXPECT_DOUBLE_EQ(run.dipole[0], 0.0);
  expectValues(run.hessian, e.hessian, "Hessian value");

  // No DipoleDeriv at all.
  e.properties = "Version=Rev\\Dipole=0.,0.,0.7\\PG=C02V [C2(O1)]";
  run = readAll(wrapEntry(e.flat()));
  EXPECT_FALSE(run.properties.hasDipoleDerivatives);
  EXPECT_EQ(run.properties.externalModeCount, 6);
  expectValues(run.gradient, e.gradient, "gradient value");
}

TEST(ReadArchive, FieldAfterDipoleWithoutCommaIsNotSkippedPastItsEnd) {
  // The piece read after Dipole= is the whole next field: nothing more may
  // be passed over, and a point group standing there still counts.
  Entry e;
  e.properties = "Version=Rev\\Dipole=0.,0.,0.7\\PG=C*V [C*(H1C1N1)]\\NImag=0";
  EntryRun run = readAll(wrapEntry(e.flat()));
  // If the PG field were passed over as a part of the dipole, the count would be 0 here.
  EXPECT_EQ(run.properties.externalModeCount, 5);
  expectValues(run.hessian, e.hessian, "Hessian value");
  expectValues(run.gradient, e.gradient, "gradient value");
}

TEST(ReadArchive, CommaRightBeforeTheSeparatorAddsNoValue) {
  Entry e;
  // What follows the last comma is an empty piece. Counted as a value it would make 46 where 45
  // are expected, and the entry would be refused.
  e.hessian.back() += ",";
  e.gradient.back() += ",";
  expectWater(readAll(wrapEntry(e.flat())), e);
}

TEST(ReadArchive, NeverWritesBeyondTheCallersStorage) {
  const Entry e;
  std::istringstream in(wrapEntry(e.flat()));
  std::ostringstream report, console;
  ArchiveReader reader;
  reader.in = &in;
  reader.fileName = "water.arch";
  Molecule m;
  readArchiveAtoms(reader, "water", m, report, console);
  // Each vector is longer than the span handed over below, and the -7 in the elements behind the
  // span has to survive.
  std::vector<double> dipole(12, -7.0), hessian(12, -7.0), gradient(6, -7.0);
  const ArchiveProperties p = readArchiveProperties(reader, m, std::span(dipole).first(10));
  readArchiveForceField(reader, m, std::span(hessian).first(10), std::span(gradient).first(4));
  // All 27 values are consumed although 10 are stored. That is what keeps the stream in step, so
  // that the Hessian read afterwards starts at its own first value.
  EXPECT_EQ(p.dipoleCount, 27);
  EXPECT_DOUBLE_EQ(dipole[9], std::strtod(e.dipoleDeriv[9].c_str(), nullptr));
  EXPECT_DOUBLE_EQ(dipole[10], -7.0);
  EXPECT_DOUBLE_EQ(hessian[9], std::strtod(e.hessian[9].c_str(), nullptr));
  EXPECT_DOUBLE_EQ(hessian[10], -7.0);
  EXPECT_DOUBLE_EQ(gradient[3], std::strtod(e.gradient[3].c_str(), nullptr));
  EXPECT_DOUBLE_EQ(gradient[4], -7.0);
}

// ---------------------------------------------------------------------------
// Atom fields

TEST(ReadArchiveAtoms, AtomFieldCases) {
  const struct {
    // The last value is z. With two values the first is x and y is 0; with more than three the
    // leading ones are ignored. The implied decimals hold here too: in "H,5,1.5D-01,-2" the 5
    // becomes 5.0e-10 and the -2 becomes -2.0e-10.
    const char* field;
    const char* symbol;
    // -1 when the two characters kept match no element. The comparison minds the case, so "cl" is
    // unknown while "Cl" is 17.
    int z;
    double x, y, zc;
  } cases[] = {
      {"C,0.,0.,0.66", "C ", 6, 0.0, 0.0, 0.66},
      {"C,1.0,2.0", "C ", 6, 1.0, 0.0, 2.0},     // y's range is empty
      {"C,1.5", "C ", 6, 0.0, 0.0, 1.5},         // one comma: only z
      {"O,0,0.5,-0.25,1.5", "O ", 8, 0.5, -0.25, 1.5},  // extra value: the last three
      {"O,1,2,0.5,-0.25,1.5", "O ", 8, 0.5, -0.25, 1.5},
      {"Cl,1.,2.,3.", "Cl", 17, 1.0, 2.0, 3.0},
      {"Fe,1.,2.,3.", "Fe", 26, 1.0, 2.0, 3.0},
      {"Xyz,1.,2.,3.", "Xy", -1, 1.0, 2.0, 3.0},  // cut to two, unknown
      {"cl,1.,2.,3.", "cl", -1, 1.0, 2.0, 3.0},
      {",1.,2.,3.", "  ", -1, 1.0, 2.0, 3.0},
      {"H,5,1.5D-01,-2", "H ", 1, 5.0e-10, 0.15, -2.0e-10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Entry e;
    // One atom no longer fits the 27, 45 and 9 values of the default entry. That does no harm as
    // only the atoms section is read here; readAll would stop at the first count.
    e.atoms = {c.field};
    std::istringstream in(wrapEntry(e.flat()));
    std::ostringstream report, console;
    ArchiveReader reader;
    reader.in = &in;
    reader.fileName = "t.arch";
    Molecule m;
    readArchiveAtoms(reader, "t", m, report, console);
    ASSERT_EQ(m.atomCount, 1);
    EXPECT_EQ(m.symbolOf(0), c.symbol);
    EXPECT_EQ(m.atomicNumber[0], c.z);
    EXPECT_DOUBLE_EQ(m.x[0], c.x);
    EXPECT_DOUBLE_EQ(m.y[0], c.y);
    EXPECT_DOUBLE_EQ(m.z[0], c.zc);
    // Fields with fewer than three values are still taken as Cartesian atoms, without the notice
    // of the Z-matrix path.
    EXPECT_EQ(console.str(), "");
  }
}

// A Z-matrix entry: the atoms come from <stem>.xyz, the properties section
// follows the Version field.
Entry zMatrixEntry() {
  // The last element carries more than an atom: after two separators it brings the section of the
  // Z-matrix variables, which flat() then places between the atoms and the Version field.
  Entry e;
  e.atoms = {"O", "H,1,R", "H,1,R,2,A\\\\R=0.96\\A=104.5"};
  return e;
}

// The same coordinates as the default atoms of Entry, so that expectWater can check a run that
// took them from here. A count line and a title come first, then an atomic number with x, y and z
// per line.
const char* kWaterXyz =
    "    3\n"
    " water from the log\n"
    "    8        0.0000000000        0.0000000000        0.1173000000\n"
    "    1        0.0000000000        0.7572000000       -0.4692000000\n"
    "    1        0.0000000000       -0.7572000000       -0.4692000000\n";

TEST(ReadArchiveAtoms, ZMatrixPathReadsTheXyzFile) {
  TempDir dir;
  dir.write("w.xyz", kWaterXyz);
  const Entry e = zMatrixEntry();
  // The stem is passed without an extension; the reader itself adds ".xyz" to it.
  const EntryRun run = readAll(wrapEntry(e.flat()), dir.file("w"));
  EXPECT_EQ(run.console,
            " archive record contains Z-matrix rather than\n"
            " Cartesian coordinates --- reading from .xyz file\n");
  // A copy without the notice just checked, because expectWater requires an empty console.
  EntryRun cartesian = run;
  cartesian.console.clear();
  expectWater(cartesian, e);
  EXPECT_NE(run.report.find("              3   H    0.0000000  -0.7572000  -0.4692000\n"),
            std::string::npos);
}

TEST(ReadArchiveAtoms, XyzAtomicNumberGivesTheTableSymbol) {
  // Iron, and the first, a middle and the last of the sixth row.
  const struct {
    int z;
    const char* symbol;
  } cases[] = {{26, "Fe"}, {55, "Cs"}, {78, "Pt"}, {86, "Rn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    TempDir dir;
    // As many atoms as the entry's Z-matrix has rows.
    dir.write("fe.xyz", "    3\ntitle\n   " + std::to_string(c.z) +
                            "  0. 0. 0.\n 6, 0., 0., 1.8  rest ignored\n 1 0. 1. 0.\n");
    Entry e = zMatrixEntry();
    std::istringstream in(wrapEntry(e.flat()));
    std::ostringstream report, console;
    ArchiveReader reader;
    reader.in = &in;
    reader.fileName = "fe.arch";
    Molecule m;
    readArchiveAtoms(reader, dir.file("fe"), m, report, console);
    ASSERT_EQ(m.atomCount, 3);
    EXPECT_EQ(m.symbolOf(0), c.symbol);
    EXPECT_EQ(m.atomicNumber[0], c.z);
    EXPECT_EQ(m.symbolOf(1), "C ");
    EXPECT_DOUBLE_EQ(m.z[1], 1.8);
  }
}

// ---------------------------------------------------------------------------
// Errors: each names the file and what was wrong.

std::string errorOf(const std::function<void()>& f) {
  // Returns the message of the RunError that f throws. Any other exception is passed on and fails
  // the test. A call that succeeds gives "(no error)", which then shows up as a mismatch against
  // the expected message.
  try {
    f();
  } catch (const textio::RunError& e) {
    EXPECT_FALSE(e.alreadyReported);
    return e.what();
  }
  return "(no error)";
}

// Takes the entry as one flat text and wraps it here, at the default width of 70 that lineOf uses
// too, so line numbers worked out from flat positions agree with those in the messages.
std::string readError(const std::string& flat, const std::string& stem = "water") {
  return errorOf([&] { readAll(wrapEntry(flat), stem); });
}

TEST(ReadArchiveErrors, CountsAndLimits) {
  Entry many;
  many.atoms.clear();
  // One atom more than the 333 that are accepted.
  for (int a = 0; a < 334; ++a) many.atoms.push_back("H,0.,0.," + std::to_string(a) + ".");
  Entry none;
  none.atoms.clear();
  Entry shortHessian;
  shortHessian.hessian.pop_back();
  Entry longGradient;
  longGradient.gradient.push_back("0.5");
  Entry shortDipole;
  shortDipole.dipoleDeriv.pop_back();
  Entry oneDipole;  // the values of the next field must not be taken
  oneDipole.dipoleDeriv = {"0.5"};
  Entry noHessian;
  // Joining no values leaves an empty section between its separators. It must count as 0 values,
  // not as one empty field that reads as 0.0.
  noHessian.hessian.clear();
  Entry shortPolar;
  shortPolar.properties += "\\PolarDeriv=" + join(valueTexts(53, 0.01, 0.0), ",");
  // 36 = 18 * 2 would be right for two atoms. The count has to be checked against the atoms of
  // this entry, not just for being a multiple of 18.
  Entry twoAtomPolar;
  twoAtomPolar.properties += "\\PolarDeriv=" + join(valueTexts(36, 0.01, 0.0), ",");
  Entry badEnergy;
  badEnergy.properties = "Version=Rev\\HF=x\\Dipole=0.,0.,0.7\\DipoleDeriv={DD}\\PG=C02V";
  Entry longAtom;  // 300 characters: its coordinates would be cut off
  // 2 + 280 + 11 = 293 characters, the length the message gives. The first coordinate alone runs
  // to character 284, so the commas before y and z lie beyond the 256 that are stored.
  longAtom.atoms[0] = "O," + std::string(280, '0') + "0.,-0.12,0.";
  const struct {
    const char* name;
    Entry entry;
    std::vector<std::string> parts;  // all must appear in the message
  } cases[] = {
      {"334 atoms", many, {"water.arch", "more than 333 atoms", "three-digit"}},
      {"no atoms", none, {"water.arch", "no atoms", "1 to 333"}},
      {"Hessian", shortHessian, {"water.arch: the Hessian holds 44 values, 45 expected for 3 atoms"}},
      {"one dipole derivative", oneDipole,
       {"water.arch: the dipole derivatives section holds 1 values, 27 expected for 3 atoms"}},
      {"empty Hessian section", noHessian,
       {"water.arch: the Hessian holds 0 values, 45 expected for 3 atoms"}},
      {"gradient", longGradient, {"water.arch: the gradient holds 10 values, 9 expected for 3 atoms"}},
      {"atom field beyond 256 characters", longAtom,
       {"water.arch:", "an atom field of 293 characters (at most 256 are read)"}},
      {"dipole", shortDipole,
       {"water.arch: the dipole derivatives section holds 26 values, 27 expected for 3 atoms"}},
      {"polarizability derivatives", shortPolar,
       {"water.arch: the polarizability derivatives section holds 53 values, 54 expected for 3 "
        "atoms (18N)"}},
      {"polarizability derivatives for two atoms", twoAtomPolar,
       {"water.arch: the polarizability derivatives section holds 36 values, 54 expected for 3 "
        "atoms (18N)"}},
      {"electronic energy", badEnergy, {"water.arch:", "expected a number, found 'x'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = readError(c.entry.flat());
    for (const auto& p : c.parts) EXPECT_NE(message.find(p), std::string::npos) << message;
  }
}

TEST(ReadArchiveErrors, EndOfFileInEachSection) {
  const std::string flat = Entry{}.flat();
  // Keeps the text up to and including the first occurrence of the marker, which has to be present
  // in it.
  auto cutAfter = [&](const std::string& marker) {
    return flat.substr(0, flat.find(marker) + marker.size());
  };
  const Entry e;
  // After the 12th Hessian value and its comma.
  const std::string hessianStart = "NImag=0\\\\";
  const std::size_t h = flat.find(hessianStart) + hessianStart.size();
  // The comma at the end matters: it completes the 12th value. A field cut off before its
  // separator runs into the end of the file and is not returned.
  const std::string twelve = join(std::vector<std::string>(e.hessian.begin(), e.hessian.begin() + 12), ",") + ",";
  // Checks the computed position before it is used. After a change in the layout of Entry the test
  // stops here instead of failing later with a puzzling message.
  ASSERT_EQ(flat.substr(h, twelve.size()), twelve);
  // Just after the backslash that ends the Hessian, and after three gradient values.
  const std::size_t hessianEnd = h + join(e.hessian, ",").size() + 1;
  const std::size_t g = hessianEnd + 1;
  const std::string three = join(std::vector<std::string>(e.gradient.begin(), e.gradient.begin() + 3), ",") + ",";
  ASSERT_EQ(flat.substr(g, three.size()), three);
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"header", "1\\1\\HOST\\Freq", "water.arch: end of file while reading the header of the entry"},
      {"empty file", "", "water.arch: end of file while reading the header of the entry"},
      {"atoms", cutAfter("H,0.,0.7572"), "water.arch: end of file while reading the atoms"},
      {"properties", cutAfter("Polar="), "water.arch: end of file while reading the properties section"},
      {"dipole derivatives", cutAfter("DipoleDeriv=") + "0.5,0.25,",
       "water.arch: end of file while reading the dipole derivatives (27 values needed, 2 read)"},
      {"Hessian", flat.substr(0, h + twelve.size()),
       "water.arch: end of file while reading the Hessian (45 values needed, 12 read)"},
      {"before the gradient", flat.substr(0, hessianEnd),
       "water.arch: end of file while reading the gradient (9 values needed, 0 read)"},
      {"gradient", flat.substr(0, g + three.size()),
       "water.arch: end of file while reading the gradient (9 values needed, 3 read)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readError(c.text), c.message);
  }
}

TEST(ReadArchiveErrors, NumberThatCannotBeReadNamesItsLine) {
  Entry e;
  // This text occurs nowhere else in the entry, so searching for it finds the field and, through
  // lineOf, the expected line.
  e.hessian[30] = "x1y2";
  const std::string flat = e.flat();
  const long line = lineOf(flat.find("x1y2"));
  EXPECT_EQ(readError(flat), "water.arch:" + std::to_string(line) + ": expected a number, found 'x1y2'");

  Entry atom;
  atom.atoms[1] = "H,0.,0.7q72,-0.4692";
  const std::string flatAtom = atom.flat();
  // The line is the one on which the atom's field starts, found by searching for the whole field,
  // although the message quotes just the coordinate that could not be read.
  EXPECT_EQ(readError(flatAtom), "water.arch:" + std::to_string(lineOf(flatAtom.find("H,0.,0.7q72"))) +
                                     ": expected a number, found '0.7q72'");
}

TEST(ReadArchiveErrors, XyzFileProblems) {
  TempDir dir;
  const std::string zFlat = zMatrixEntry().flat();
  const std::string atoms =
      "    8  0. 0. 0.1173\n    1  0. 0.7572 -0.4692\n    1  0. -0.7572 -0.4692\n";
  const struct {
    const char* name;
    const char* xyz;  // nullptr: no file
    std::vector<std::string> parts;
  } cases[] = {
      {"missing", nullptr, {"x.xyz", "cannot open"}},
      {"count 0", "    0\nt\n", {"x.xyz:1: atom count 0 outside 1..333"}},
      {"count 334", "  334\nt\n", {"x.xyz:1: atom count 334 outside 1..333", "three-digit"}},
      {"atomic number 0", "    2\nt\n    0  0. 0. 0.\n    1  0. 0. 1.\n",
       {"x.xyz:3: atomic number 0 of atom 1 outside 1..86"}},
      {"atomic number 87", "    2\nt\n    1  0. 0. 0.\n   87  0. 0. 1.\n",
       {"x.xyz:4: atomic number 87 of atom 2 outside 1..86"}},
      {"end of file", "    3\nt\n    8  0. 0. 0.\n", {"x.xyz", "atom 2"}},
      {"no title", "    3\n", {"x.xyz", "title"}},
      {"coordinate beyond the limit", "    2\nt\n    1  0. 0. 0.\n    1  0. -1d300 1.\n",
       {"x.xyz:4: coordinate -1e+300 of atom 2 above the limit of 1e4 Angstrom in absolute value"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before must be gone, or a case without one would read it. Removing a
    // file that does not exist is no error.
    std::filesystem::remove(dir.file("x.xyz"));
    if (c.xyz) dir.write("x.xyz", c.xyz);
    const std::string message = readError(zFlat, dir.file("x"));
    for (const auto& p : c.parts) EXPECT_NE(message.find(p), std::string::npos) << message;
  }
  // A good file, but the entry has no Version field after the Z-matrix.
  dir.write("x.xyz", "    3\nt\n" + atoms);
  // The .xyz file is complete this time and the entry is cut before its Version field, which the
  // reader looks for after the Z-matrix. The message therefore has to name the entry's file and
  // not the .xyz file.
  const std::string noVersion = zFlat.substr(0, zFlat.find("Version"));
  const std::string message = readError(noVersion, dir.file("x"));
  EXPECT_NE(message.find("water.arch: end of file"), std::string::npos) << message;
  EXPECT_NE(message.find("Version"), std::string::npos) << message;
}

}  // namespace
}  // namespace vibmol::input
