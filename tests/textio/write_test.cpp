// Edit-list parsing and the writer: malformed lists, values of the wrong
// kind, and number fields checked against the value they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "textio/textio.hpp"

namespace tx = vibmol::textio;

namespace {

// Checks output from the edit list down to single fields. EditList parses the text into a flat
// list of items, GroupWalk hands these out with groups repeated and goes back to the reversion
// point at the end, and write pairs them with the values given. The number formatters fill a field
// of exactly w characters, which the tests compare with results worked out by hand or read back
// with strtod. Test fields start out as question marks, so a column that was not written shows.
std::string field(void (*fmt)(char*, int, int, double), int w, int d, double v) {
  std::string s(static_cast<std::size_t>(w), '?');
  fmt(s.data(), w, d, v);
  return s;
}

TEST(EditList, RefusesMalformedLists) {
  for (const char* bad : {"", "2X,I3", "(I3", "(I3))", "(F10)", "(F10.)", "(E10.0)", "(Q5)",
                          "(I3 I4)", "('open)", "(0I3)", "(2X,I)", "(I3) x", "((I3)"}) {
    EXPECT_THROW(tx::EditList{bad}, std::invalid_argument) << bad;
  }
}

TEST(EditList, ReversionPointIsTheLastTopLevelGroup) {
  const tx::EditList a("(5X,I3,'.',2X,F10.4,5X,10F10.6,:,/,(26X,10F10.6))");
  ASSERT_LT(a.reversionPoint(), static_cast<int>(a.items().size()));
  EXPECT_EQ(a.items()[a.reversionPoint()].kind, tx::DescKind::GroupOpen);
  // The group's opening bracket is itself an item, followed by 26X and then 10F10.6, hence the
  // offset of 2. A repeated number field stays one item that carries its count.
  const tx::Desc& inner = a.items()[a.reversionPoint() + 2];
  EXPECT_EQ(inner.kind, tx::DescKind::Fixed);
  EXPECT_EQ(inner.repeat, 10);
  // nested groups do not count, only the outer one that holds them
  const tx::EditList b("(I2,2(I2,3(I1)),I4)");
  // Item 0 is I2 and item 1 opens the outer group; the inner 3(I1) is not at the top level.
  EXPECT_EQ(b.reversionPoint(), 1);
  EXPECT_EQ(tx::EditList("(2X,I3,9F12.8)").reversionPoint(), 0);
}

// The items a walk hands out, written back as edit-list text ("|" marks the
// end of the list, where the walk reverts), for `steps` items or ends.
std::string walked(const tx::EditList& list, int steps) {
  tx::GroupWalk walk(list);
  std::string out;
  // The walk starts over after each revert and has no end of its own, so the number of steps must
  // bound it.
  for (int k = 0; k < steps; ++k) {
    const tx::Desc* d = walk.next();
    if (d == nullptr) {
      out += "|";
      walk.revert();
      continue;
    }
    if (!out.empty() && out.back() != '|') out += ' ';
    switch (d->kind) {
      case tx::DescKind::Skip: out += std::to_string(d->width) + "X"; break;
      case tx::DescKind::Int: out += "I" + std::to_string(d->width); break;
      case tx::DescKind::Fixed:
        out += "F" + std::to_string(d->width) + "." + std::to_string(d->decimals);
        break;
      case tx::DescKind::Exp: out += "E" + std::to_string(d->width); break;
      case tx::DescKind::Text: out += "A" + std::to_string(d->width); break;
      case tx::DescKind::Literal: out += "'" + std::string(list.literal(*d)) + "'"; break;
      case tx::DescKind::Slash: out += "/"; break;
      case tx::DescKind::Dollar: out += "$"; break;
      case tx::DescKind::Colon: out += ":"; break;
      // A walk should keep brackets to itself; this word matches no expected text, so a bracket
      // handed out fails the test.
      case tx::DescKind::GroupOpen:
      case tx::DescKind::GroupClose: out += "bracket"; break;
    }
  }
  return out;
}

// Counts on groups, literals and slashes are expanded, while 9F12.8 comes out once with its count
// inside. Steps include the ends: the second case takes 7 for the first pass and 6 for the pass
// that starts at the group, 13 in all.
TEST(GroupWalk, RepeatsGroupsAndRevertsToTheLastTopLevelOne) {
  struct Case {
    const char* list;
    int steps;
    const char* expected;  // expanded by hand
  } cases[] = {
      // no group: the whole list again
      {"(2X,I3,9F12.8)", 8, "2X I3 F12.8|2X I3 F12.8|"},
      {"(1X,2(I2,'a'),F5.1)", 13, "1X I2 'a' I2 'a' F5.1|I2 'a' I2 'a' F5.1|"},
      {"(2(A1,3(I1)),/)", 10, "A1 I1 I1 I1 A1 I1 I1 I1 /|"},
      // the reversion point is the outer group, its count taken again
      {"(I1,2(I2),2(I3,2(I4)))", 17, "I1 I2 I2 I3 I4 I4 I3 I4 I4|I3 I4 I4 I3 I4 I4|"},
      // a repeated literal is a group of one
      {"(I1,3'-',:,$)", 7, "I1 '-' '-' '-' : $|"},
      {"(2/,I1)", 4, "/ / I1|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(walked(tx::EditList(c.list), c.steps), c.expected) << c.list;
  }
}

TEST(GroupWalk, NestingIsBoundedWhenTheListIsParsed) {
  // Puts depth groups inside the list's own brackets: a depth of 2 gives "(1(1(I1)))".
  auto nested = [](int depth) {
    std::string s = "(";
    for (int k = 0; k < depth; ++k) s += "1(";
    s += "I1";
    for (int k = 0; k < depth; ++k) s += ")";
    return s + ")";
  };
  const tx::EditList deepest(nested(tx::GroupWalk::kMaxDepth));
  EXPECT_EQ(walked(deepest, 3), "I1|I1");
  EXPECT_THROW(tx::EditList{nested(tx::GroupWalk::kMaxDepth + 1)}, std::invalid_argument);
  // a repeated literal opens a group too
  std::string literal = nested(tx::GroupWalk::kMaxDepth);
  // Placed beside I1 in the innermost group, so the group this literal opens is one level too
  // deep.
  literal.insert(literal.find("I1"), "2'x',");
  EXPECT_THROW(tx::EditList{literal}, std::invalid_argument);
}

TEST(EditList, LiteralsUndoDoubledQuotes) {
  const tx::EditList f("(' THE (''internal'')-L ',\"a\"\"b\")");
  ASSERT_EQ(f.items().size(), 2u);
  EXPECT_EQ(f.literal(f.items()[0]), " THE ('internal')-L ");
  EXPECT_EQ(f.literal(f.items()[1]), "a\"b");
}

TEST(Write, ValueOfTheWrongKindIsAProgrammingError) {
  std::ostringstream out;
  EXPECT_THROW(tx::write(out, tx::EditList("(I3)"), 1.5), std::invalid_argument);
  EXPECT_THROW(tx::write(out, tx::EditList("(F8.3)"), 2), std::invalid_argument);
  EXPECT_THROW(tx::write(out, tx::EditList("(A3)"), 2), std::invalid_argument);
  // a list without data descriptors cannot take values: no endless records
  EXPECT_THROW(tx::write(out, tx::EditList("('x')"), 2), std::invalid_argument);
}

TEST(Write, SizesAreIntegers) {
  std::ostringstream out;
  const std::vector<double> v(12);
  tx::write(out, tx::EditList("(I5,I3)"), v.size(), 3u);
  EXPECT_EQ(out.str(), "   12  3\n");
}

TEST(Write, EmptyArraysHoldNoValues) {
  std::ostringstream out;
  const std::vector<double> none;
  const std::vector<double> two = {1.0, 2.0};
  // The empty span takes no field, so the values 1.0 and 2.0 use the first two of the three F5.1.
  // Output stops where the values run out, with nothing written for the third.
  tx::write(out, tx::EditList("(I3,'|',3F5.1)"), 7, std::span<const double>(none),
            std::span<const double>(two));
  EXPECT_EQ(out.str(), "  7|  1.0  2.0\n");
}

TEST(Write, LongRecordsPassThroughWhole) {
  // longer than the writer's record buffer, and many records in one statement
  std::vector<double> v(3000);
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>(k) * 0.5;
  std::ostringstream out;
  tx::write(out, tx::EditList("(1000F6.1)"), std::span<const double>(v));
  std::string expected;
  char buf[16];
  for (std::size_t k = 0; k < v.size(); ++k) {
    std::snprintf(buf, sizeof buf, "%6.1f", v[k]);
    expected += buf;
    // Reversion starts a new record after each 1000 values. The last value falls on such a
    // boundary, and no empty record may follow it.
    if (k % 1000 == 999) expected += '\n';
  }
  EXPECT_EQ(out.str(), expected);
  std::ostringstream blanks;
  // Blanks from X appear only when something is written after them: 5 * 900 = 4500 precede the
  // letter, and the closing 900X leaves no trace.
  tx::write(blanks, tx::EditList("(5(900X),'a',900X)"));
  EXPECT_EQ(blanks.str(), std::string(4500, ' ') + "a\n");
}

TEST(Format, HandCases) {
  EXPECT_EQ(field(tx::formatFixed, 8, 3, 2.0 / 3.0), "   0.667");
  // An exact tie goes to the even digit, so -2.5 becomes -2 and not -3.
  EXPECT_EQ(field(tx::formatFixed, 5, 0, -2.5), "  -2.");
  // The zero before the point is given up when the field is too narrow; one column less leaves
  // only stars.
  EXPECT_EQ(field(tx::formatFixed, 4, 2, -0.5), "-.50");
  EXPECT_EQ(field(tx::formatFixed, 3, 2, -0.5), "***");
  EXPECT_EQ(field(tx::formatFixed, 8, 2, 1e300), "********");
  EXPECT_EQ(field(tx::formatFixed, 8, 2, INFINITY), "Infinity");
  EXPECT_EQ(field(tx::formatFixed, 6, 2, -INFINITY), "  -Inf");
  EXPECT_EQ(field(tx::formatFixed, 6, 2, NAN), "   NaN");
  EXPECT_EQ(field(tx::formatExp, 12, 4, 0.00012346), "  0.1235E-03");
  // As 0.99999E+100 the value rounds up to 1.0000, so the digits become 0.1000 and the exponent
  // 101. An exponent of three digits takes the column of the letter E.
  EXPECT_EQ(field(tx::formatExp, 12, 4, -9.9999e99), " -0.1000+101");
  EXPECT_EQ(field(tx::formatExp, 12, 4, 1e-300), "  0.1000-299");
  EXPECT_EQ(field(tx::formatExp, 11, 4, 1e-300), " 0.1000-299");
  EXPECT_EQ(field(tx::formatExp, 9, 4, 1e-300), ".1000-299");
  EXPECT_EQ(field(tx::formatExp, 8, 4, 1e-300), "********");
  std::string i(4, '?');
  tx::formatInt(i.data(), 4, -999);
  EXPECT_EQ(i, "-999");
  tx::formatInt(i.data(), 4, -1000);
  EXPECT_EQ(i, "****");
  tx::formatInt(i.data(), 4, 0);
  EXPECT_EQ(i, "   0");
  std::string big(20, '?');
  // The smallest 64-bit value has no positive counterpart in its type, so it cannot be formatted
  // by plain negation.
  tx::formatInt(big.data(), 20, -9223372036854775807LL - 1);
  EXPECT_EQ(big, "-9223372036854775808");
}

// Every fixed or exponent field, read back, lies within half a unit of its
// last digit of the value written (a check that does not share the
// formatting code).
TEST(Format, FieldsStandForTheirValue) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-12, 12);
  std::uniform_int_distribution<int> decs(1, 10);
  for (int n = 0; n < 20000; ++n) {
    const double v = mant(rng) * std::pow(10.0, expo(rng));
    const int d = decs(rng);
    const std::string f = field(tx::formatFixed, 40, d, v);
    const double back = std::strtod(f.c_str(), nullptr);
    const double unit = std::pow(10.0, -d);
    // Half a unit is the rounding allowed. The factor 1 + 1e-9 covers the inexact powers of ten,
    // and the last term covers the spacing of doubles near large values, where half a unit of d
    // decimals is finer.
    EXPECT_LE(std::fabs(back - v), 0.5 * unit * (1 + 1e-9) + std::fabs(v) * 1e-15) << f << " " << v;
    EXPECT_EQ(f.find('.'), 40u - 1 - static_cast<std::size_t>(d)) << f;

    const std::string e = field(tx::formatExp, 30, d, v);
    const std::size_t at = e.find('E');
    ASSERT_NE(at, std::string::npos) << e;
    EXPECT_NE(e.find("0."), std::string::npos) << e;
    const double eback = std::strtod(e.c_str(), nullptr);
    if (v != 0.0) {
      const int ex = std::atoi(e.c_str() + at + 1);
      // The digits have the form 0.ddd, so the last of d digits is worth 10^(ex - d): for
      // 0.1235E-03 with d = 4 that is 1e-7.
      EXPECT_LE(std::fabs(eback - v), 0.5 * std::pow(10.0, ex - d) * (1 + 1e-9)) << e << " " << v;
      // normalised: the first digit after the point is not 0
      EXPECT_NE(e[e.find('.') + 1], '0') << e;
    }
  }
}

TEST(FreeWrite, LeadingBlankTextAsItStandsIntegersInTwelve) {
  std::ostringstream out;
  tx::freeWrite(out, "Seems you'd better define", 5, " additional ones");
  tx::freeWrite(out);
  tx::freeWrite(out, 100);
  // The number needs 15 columns, so the usual twelve are widened instead of being filled with
  // stars, and the text follows with no blank between.
  tx::freeWrite(out, -12345678901234LL, "x");
  const std::vector<int> two = {1, -2};
  tx::freeWrite(out, std::span<const int>(two));
  EXPECT_EQ(out.str(),
            " Seems you'd better define           5 additional ones\n"
            "\n"
            "          100\n"
            " -12345678901234x\n"
            "            1          -2\n");
}

TEST(FreeWrite, RealsGiveBackTheirValue) {
  for (double v : {1.0, -0.5, 123456.789, 1e-5, 1e20, 0.0, 0.1, -2.0 / 3.0}) {
    std::ostringstream out;
    tx::freeWrite(out, v);
    const std::string s = out.str();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0], ' ');
    EXPECT_EQ(s.back(), '\n');
    // Exact equality is meant: enough digits must be written for the same double to come back.
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
  }
}

}  // namespace
