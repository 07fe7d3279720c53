// Fixed-column records, lines, and free-form reading.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "textio/textio.hpp"

namespace tx = vibmol::textio;

namespace {

// Feeds short texts to the readers and checks the values stored, the refusals and the wording of
// errors. readRecord cuts one record at the columns of an EditList, while freeRead takes separated
// items from a LineSource and moves on to further lines until its targets are filled. In both,
// targets are bound to the caller's variables and filled in order, so their sequence must match
// the data fields; a skip such as 6X takes no target. Many variables start at -1 or -777, so that
// a stored zero differs from a value that was not stored.
TEST(ReadRecord, CardFieldsByColumn) {
  static const tx::EditList card("(A1,F9.5,F10.4,A4,6X,4F10.4)");
  // columns: 1 mark | 2-10 | 11-20 | 21-24 | 25-30 skipped | 31-70 four fields
  const std::string record =
      "K" "  1.00000" "     12345" "STRE" "xxxxxx" "       1.0" "       2.5" "         3";
  std::string mark, kind;
  double a = -1, b = -1, f[4] = {-1, -1, -1, -1};
  const tx::InTarget t[] = {tx::InTarget::text(mark), tx::InTarget::real(a),
                            tx::InTarget::real(b),    tx::InTarget::text(kind),
                            tx::InTarget::real(f[0]), tx::InTarget::real(f[1]),
                            tx::InTarget::real(f[2]), tx::InTarget::real(f[3])};
  const tx::ReadResult r = tx::readRecord(record, card, t);
  ASSERT_TRUE(r.ok) << r.badField;
  EXPECT_EQ(mark, "K");
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, 1.2345);  // no point: the last four digits are decimals
  EXPECT_EQ(kind, "STRE");
  EXPECT_EQ(f[0], 1.0);
  EXPECT_EQ(f[1], 2.5);
  // Without a point the four decimals of F10.4 are implied: 3 / 10^4 = 0.0003.
  EXPECT_EQ(f[2], 0.0003);
  EXPECT_EQ(f[3], 0.0);  // beyond the end of the record: blank
}

TEST(ReadRecord, ShortRecordsArePaddedWithBlanks) {
  static const tx::EditList f("(A4,F10.4,A3)");
  std::string a, c;
  double x = -1;
  const tx::InTarget t[] = {tx::InTarget::text(a), tx::InTarget::real(x), tx::InTarget::text(c)};
  ASSERT_TRUE(tx::readRecord("ab", f, t).ok);
  EXPECT_EQ(a, "ab  ");
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(c, "   ");
  // The second field is columns 5 to 14, of which the record fills only five. Were the missing
  // columns read as zeros, the digits would be 1200000 and the value 120.
  ASSERT_TRUE(tx::readRecord("abcd   12", f, t).ok);
  EXPECT_EQ(x, 0.0012);  // "   12" then blanks: blanks are ignored
}

TEST(ReadRecord, WholeRecordAndIntegers) {
  std::string all;
  const tx::InTarget t1[] = {tx::InTarget::text(all)};
  // An A without a width takes the whole record, including the blanks at both ends.
  ASSERT_TRUE(tx::readRecord("  any text, 1 2 3  ", tx::EditList("(A)"), t1).ok);
  EXPECT_EQ(all, "  any text, 1 2 3  ");
  std::string four;
  const tx::InTarget t2[] = {tx::InTarget::text(four)};
  ASSERT_TRUE(tx::readRecord("STREtch", tx::EditList("(A4)"), t2).ok);
  EXPECT_EQ(four, "STRE");
  int i = -1, j = -1, k = -1;
  const tx::InTarget t3[] = {tx::InTarget::integer(i), tx::InTarget::integer(j),
                             tx::InTarget::integer(k)};
  // The record has ten columns, so the third field lies wholly beyond its end and reads as zero.
  ASSERT_TRUE(tx::readRecord("    6  -12", tx::EditList("(I5,I5,I5)"), t3).ok);
  EXPECT_EQ(i, 6);
  EXPECT_EQ(j, -12);
  EXPECT_EQ(k, 0);
  ASSERT_TRUE(tx::readRecord("    1    2    3", tx::EditList("(3I5)"), t3).ok);
  EXPECT_EQ(k, 3);
}

TEST(ReadRecord, BadFieldGivesItsText) {
  double x = 0, y = 0;
  const tx::InTarget t[] = {tx::InTarget::real(x), tx::InTarget::real(y)};
  // F6.2 takes the first six columns and F10.4 the next ten. The bad field is returned with its
  // blanks, and the value stored before it stays.
  const tx::ReadResult r = tx::readRecord("   1.0      x1y2", tx::EditList("(F6.2,F10.4)"), t);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.badField, "      x1y2");
  EXPECT_EQ(x, 1.0);
  int i = 0;
  const tx::InTarget ti[] = {tx::InTarget::integer(i)};
  const tx::ReadResult ri = tx::readRecord("99999999999", tx::EditList("(I11)"), ti);
  EXPECT_FALSE(ri.ok) << "out of the range of int";
}

// One optional sign and at least one digit are accepted, with no blanks around them. The range is
// judged by value and not by length, so a long run of leading zeros before 12 is fine, while
// 2147483648 is refused.
TEST(ParseWholeNumber, SignAndDigitsOnly) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},           {"7", true, 7},
      {"+17", true, 17},        {"-0042", true, -42},
      {"-0", true, 0},          {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"00000000000000000000012", true, 12},
      {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},           {"+", false, 0},
      {"-", false, 0},          {"+-5", false, 0},
      {"--5", false, 0},        {"3.0", false, 0},
      {"3x", false, 0},         {"1e1", false, 0},
      {" 3", false, 0},         {"3 ", false, 0},
      {"1 2", false, 0},        {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    int v = -777;
    EXPECT_EQ(tx::parseWholeNumber(c.text, v), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(v, c.ok ? c.value : -777) << "'" << c.text << "' (a refusal leaves the value)";
  }
}

// Blanks and tabs are dropped wherever they stand, so "- 1 2 " gives -12. What remains may be
// nothing or a lone sign, which reads as 0, although parseWholeNumber refuses both.
TEST(ReadRecord, IntegerFieldsDropTheirBlanks) {
  struct Case {
    const char* field;
    bool ok;
    int value;
  } cases[] = {
      {"      ", true, 0},  {"     -", true, 0}, {"  +   ", true, 0},
      {"   -12", true, -12}, {"- 1 2 ", true, -12}, {"1  2  ", true, 12},
      {"\t  42\t", true, 42}, {"  1-2 ", false, 0}, {"  12x ", false, 0},
      {"  1.0 ", false, 0},  {" +-3  ", false, 0},
  };
  static const tx::EditList i6("(I6)");
  for (const Case& c : cases) {
    int v = -777;
    const tx::InTarget t[] = {tx::InTarget::integer(v)};
    const tx::ReadResult r = tx::readRecord(c.field, i6, t);
    EXPECT_EQ(r.ok, c.ok) << "'" << c.field << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << "'" << c.field << "'";
    } else {
      EXPECT_EQ(r.badField, c.field);
    }
  }
}

// The argument d counts implied decimals and matters only when the text has no point: "15e2" with
// d = 1 is 1.5 * 100 = 150, while "1.5" stays 1.5 with d = 5. An exponent may be written with E, D
// or a bare sign, but it needs digits both before and after it.
TEST(ParseFixedReal, Table) {
  struct Case {
    const char* text;
    int d;
    bool ok;
    double value;
  } cases[] = {
      {"", 3, true, 0.0},          {"   ", 3, true, 0.0},     {"12345", 5, true, 0.12345},
      {"1.5", 5, true, 1.5},       {"-15", 1, true, -1.5},    {"1.5E2", 0, true, 150.0},
      {"1.5d-2", 0, true, 0.015},  {"15e2", 1, true, 150.0},  {" 1 . 5 ", 0, true, 1.5},
      {"1.5+2", 0, true, 150.0},   {"1e", 0, false, 0},       {"1.5x", 0, false, 0},
      {"--1", 0, false, 0},        {"1..5", 0, false, 0},     {"1e2.5", 0, false, 0},
      {"e5", 0, false, 0},         {"-e1", 0, false, 0},      {"-", 2, true, 0.0},
      {".", 2, true, 0.0},
  };
  for (const Case& c : cases) {
    double v = -777;
    EXPECT_EQ(tx::parseFixedReal(c.text, c.d, v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    }
  }
  // very long digit strings read; a value beyond the range of reals is refused
  double v = 0;
  // The digits alone reach about 1e600, beyond a double, yet with the exponent the value is about
  // 1e-100. The range must therefore be judged on the final value and not on a partial result.
  EXPECT_TRUE(tx::parseFixedReal(std::string(600, '9') + ".5e-700", 0, v));
  EXPECT_FALSE(tx::parseFixedReal("1e999999999999", 0, v));
  EXPECT_FALSE(tx::parseFixedReal("-9D99999", 0, v));
  EXPECT_FALSE(tx::parseFixedReal(std::string(400, '9'), 0, v));
  EXPECT_TRUE(tx::parseFixedReal("1.7D308", 0, v));
  EXPECT_TRUE(std::isfinite(v));
}

TEST(LineSource, DropsCarriageReturnsAndCountsLines) {
  // The last line has no newline at its end, yet it must be returned and counted like the others.
  std::istringstream in("first\r\nsecond\n\r\nlast");
  tx::LineSource src(in, "x.arch");
  std::string line;
  std::vector<std::string> got;
  while (src.getLine(line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "", "last"}));
  EXPECT_EQ(src.lineNumber(), 4);
  EXPECT_EQ(src.name(), "x.arch");
}

TEST(FreeRead, ValuesAcrossLinesRestOfLineIgnored) {
  // A comma or blanks separate the items, and the empty line is passed over. The third and fourth
  // targets take 5 and 6; the next call then starts on a fresh line, so it reads 8 and not 7.
  std::istringstream in("  3, 4\n\n 5 6 7 junk\n8\n");
  tx::LineSource src(in, "t");
  int a = 0, b = 0, c = 0;
  double x = 0;
  const tx::FreeTarget t[] = {tx::FreeTarget::integer(a), tx::FreeTarget::integer(b),
                              tx::FreeTarget::integer(c), tx::FreeTarget::real(x)};
  const tx::FreeResult r = tx::freeRead(src, t);
  ASSERT_EQ(r.status, tx::FreeResult::Ok);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(c, 5);
  EXPECT_EQ(x, 6.0);
  // "7 junk" was on the line of the last value: dropped
  const tx::FreeTarget one[] = {tx::FreeTarget::integer(a)};
  ASSERT_EQ(tx::freeRead(src, one).status, tx::FreeResult::Ok);
  EXPECT_EQ(a, 8);
  EXPECT_EQ(tx::freeRead(src, one).status, tx::FreeResult::EndOfInput);
}

// Differs from the fixed fields in two ways: "15" for a real is 15, with no implied decimals, and
// a lone "-" is refused instead of reading as zero. 4294967297 is 2^32 + 1, which would turn into
// 1 if it were cut to 32 bits.
TEST(FreeRead, WholeNumbersAndReals) {
  struct Case {
    const char* text;
    bool whole;
    tx::FreeResult::Status status;
    double value;
  } cases[] = {
      {"-12", true, tx::FreeResult::Ok, -12},     {"+7", true, tx::FreeResult::Ok, 7},
      {"3.0", true, tx::FreeResult::BadValue, 0}, {"3x", true, tx::FreeResult::BadValue, 0},
      {"1e1", true, tx::FreeResult::BadValue, 0}, {"-", true, tx::FreeResult::BadValue, 0},
      {"4294967297", true, tx::FreeResult::BadValue, 0},
      {"1.5", false, tx::FreeResult::Ok, 1.5},    {"15", false, tx::FreeResult::Ok, 15},
      {"-2.5d1", false, tx::FreeResult::Ok, -25}, {".5", false, tx::FreeResult::Ok, 0.5},
      {"-", false, tx::FreeResult::BadValue, 0},  {"x", false, tx::FreeResult::BadValue, 0},
  };
  for (const Case& c : cases) {
    std::istringstream in(std::string(c.text) + "\n");
    tx::LineSource src(in, "t");
    int i = -1;
    double d = -1;
    const tx::FreeTarget t[] = {c.whole ? tx::FreeTarget::integer(i) : tx::FreeTarget::real(d)};
    const tx::FreeResult r = tx::freeRead(src, t);
    EXPECT_EQ(r.status, c.status) << c.text;
    if (c.status == tx::FreeResult::Ok) {
      EXPECT_EQ(c.whole ? static_cast<double>(i) : d, c.value) << c.text;
    } else {
      EXPECT_EQ(r.bad, c.text);
    }
  }
}

TEST(FreeReadOrThrow, MessagesNameFileLineAndText) {
  {
    std::istringstream in("1 2\n3 x1y2\n");
    tx::LineSource src(in, "water.arch");
    double v[4];
    const tx::FreeTarget t[] = {tx::FreeTarget::real(v[0]), tx::FreeTarget::real(v[1]),
                                tx::FreeTarget::real(v[2]), tx::FreeTarget::real(v[3])};
    try {
      tx::freeReadOrThrow(src, t, "the gradient");
      FAIL() << "no error";
    } catch (const tx::RunError& e) {
      EXPECT_STREQ(e.what(), "water.arch:2: expected a number for the gradient, found 'x1y2'");
      EXPECT_FALSE(e.alreadyReported);
    }
  }
  {
    std::istringstream in("1 2\n3\n");
    tx::LineSource src(in, "water.arch");
    double v[5];
    std::vector<tx::FreeTarget> t;
    // The loop variable must be a reference, because a target is bound to the variable it is
    // given; a copy would be gone before the read.
    for (double& x : v) t.push_back(tx::FreeTarget::real(x));
    try {
      tx::freeReadOrThrow(src, t, "the Hessian");
      FAIL() << "no error";
    } catch (const tx::RunError& e) {
      // Three of the five values were there, so the message gives that count and no line number.
      EXPECT_STREQ(e.what(), "water.arch: end of file while reading the Hessian (5 values needed, 3 read)");
    }
  }
  {
    std::istringstream in("2.0\n");
    tx::LineSource src(in, "m.xyz");
    int n = 0;
    const tx::FreeTarget t[] = {tx::FreeTarget::integer(n)};
    EXPECT_THROW(tx::freeReadOrThrow(src, t, "the atom count"), tx::RunError);
  }
}

TEST(Located, FileLineText) {
  EXPECT_EQ(tx::located("a.arch", 12, "bad"), "a.arch:12: bad");
  EXPECT_EQ(tx::located("a.arch", 0, "bad"), "a.arch: bad");
}

}  // namespace
