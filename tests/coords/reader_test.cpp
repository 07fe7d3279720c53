// Reading the card file back: fixed columns, marks, comments, the end entry,
// the card limit and the errors that name the file.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "coords/cards.hpp"
#include "coords_support.hpp"

namespace {

using coordtest::blanks;
using vibmol::coords::CoordinateCard;
using vibmol::coords::InternalCoordinateSet;
using vibmol::textio::RunError;

const std::string kHead = "nato         3.00000\nprin\nbmat\n";

struct Expected {
  char mark;
  double scale, coefficient;
  const char* type;
  std::array<double, 4> atoms;
};

// The type is taken as exactly four characters, so a short one must be expected with its blanks,
// as in "OUT ". The numbers may differ by a few units in the last place.
void expectCard(const CoordinateCard& card, const Expected& e) {
  EXPECT_EQ(card.mark, e.mark);
  EXPECT_DOUBLE_EQ(card.scale, e.scale);
  EXPECT_DOUBLE_EQ(card.coefficient, e.coefficient);
  EXPECT_EQ(std::string(card.type.data(), 4), e.type);
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(card.atoms[k], e.atoms[k]) << "atom field " << k;
}

struct ReaderCase {
  const char* name;
  std::vector<std::string> cards;  // after "bmat", '_' for a blank
  std::vector<Expected> entries;   // the last one: the end entry (mark only)
};

TEST(CardReader, ReadsTheFixedColumns) {
  // Column 1 holds the mark, 2-10 the scale, 11-20 the coefficient, 21-24 the type, and from 31 on
  // come four atom fields of ten columns. Without a point the last digits are decimals: 150000 in
  // the scale is 1.5, 25 in the coefficient 0.0025, 2 in an atom field 0.0002. Blanks inside a
  // number do not count, so "-  1." reads as -1.
  const std::vector<ReaderCase> cases = {
      {"k_and_lower_case_type",
       {"k_________+1._______bend________1.________2.________3.", "STOP"},
       {{'K', 0, 1, "BEND", {1, 2, 3, 0}}, {'S', 0, 0, "", {}}}},
      {"comment_is_skipped_and_blank_fields_are_zero",
       {"K_________+2._______STRE________1.________2.", "!_any_text_at_all_1x2",
        "____________________STRE________1.________3.", "STOP"},
       {{'K', 0, 2, "STRE", {1, 2, 0, 0}}, {' ', 0, 0, "STRE", {1, 3, 0, 0}}, {'S', 0, 0, "", {}}}},
      {"blank_type_is_kept_for_the_b_builder",
       {"K_________+1._______TORS________4.________1.________2.________3.",
        "__________-1.___________________5.________1.________2.________3.", "STOP"},
       {{'K', 0, 1, "TORS", {4, 1, 2, 3}}, {' ', 0, -1, "    ", {5, 1, 2, 3}}, {'S', 0, 0, "", {}}}},
      {"real_weight_round_trip",
       {"K_________-0.8090170BEND________1.________3.________2.",
        "___________0.3090170BEND________2.________4.________3.", "STOP"},
       {{'K', 0, -0.809017, "BEND", {1, 3, 2, 0}}, {' ', 0, 0.309017, "BEND", {2, 4, 3, 0}},
        {'S', 0, 0, "", {}}}},
      {"point_reference_reads_back_negative",
       {"K_________+1._______LIN1________1.________3.________2.______-__1.",
        "K_________+1._______LIN2________1.________3.________2.______-__3.", "STOP"},
       {{'K', 0, 1, "LIN1", {1, 3, 2, -1}}, {'K', 0, 1, "LIN2", {1, 3, 2, -3}}, {'S', 0, 0, "", {}}}},
      // Fields without a point carry implied decimals: 5 in the scale, 4 elsewhere.
      {"implied_decimals_and_scale",
       {"K" "___150000" "________25" "OUT_" "______" "________3." "_________2" "________1." "______1.E1", "end"},
       {{'K', 1.5, 0.0025, "OUT ", {3, 0.0002, 1, 10}}, {'e', 0, 0, "", {}}}},
      {"columns_beyond_80_are_ignored",
       {"K_________+1._______STRE________1.________2._____________________________xyz!", "X"},
       {{'K', 0, 1, "STRE", {1, 2, 0, 0}}, {'X', 0, 0, "", {}}}},
      {"end_mark_is_kept_as_read",
       {"K_________+1._______STRE________1.________2.", "stop"},
       {{'K', 0, 1, "STRE", {1, 2, 0, 0}}, {'s', 0, 0, "", {}}}},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The line in front would be a bad number if it were read as a card, so it shows that reading
    // starts after "bmat".
    std::string text = "lines before bmat are not read: 1x2\n" + kHead;
    // Cards end in a carriage return and newline here, so the return must not end up in a field or
    // disturb the mark.
    for (const std::string& card : c.cards) text += blanks(card) + "\r\n";
    std::istringstream in(text);
    std::ostringstream console;
    InternalCoordinateSet set;
    vibmol::coords::readCoordinateCards(in, "chan.1", set, console);
    ASSERT_EQ(set.count, static_cast<int>(c.entries.size()));
    // Stops before the end entry. Of that one only the mark is defined by the table, and it is
    // compared after the loop.
    for (std::size_t k = 0; k + 1 < c.entries.size(); ++k) {
      SCOPED_TRACE(k);
      expectCard(set.cards[k], c.entries[k]);
    }
    EXPECT_EQ(set.cards[c.entries.size() - 1].mark, c.entries.back().mark);
    EXPECT_EQ(console.str(), "");
  }
}

// Comments follow the first terms, one each, so no more than `terms` of them are written. The
// result should read as terms + 1 entries whatever their number.
std::string manyCards(int terms, int comments) {
  std::string text = kHead;
  for (int k = 0; k < terms; ++k) {
    text += "K         +1.       STRE        1.        2.\n";
    if (k < comments) text += "! not counted\n";
  }
  return text + "STOP\n";
}

TEST(CardReader, NineHundredNinetyEightTermsAndTheEndCardAreAccepted) {
  std::istringstream in(manyCards(998, 20));
  std::ostringstream console;
  auto set = std::make_unique<InternalCoordinateSet>();
  vibmol::coords::readCoordinateCards(in, "chan.1", *set, console);
  EXPECT_EQ(set->count, 999);
  EXPECT_EQ(set->cards[997].mark, 'K');
  EXPECT_EQ(set->cards[998].mark, 'S');
  EXPECT_EQ(console.str(), "");
}

// A natural set of a large molecule runs to thousands of cards: the set is
// as long as the file.
TEST(CardReader, ThreeThousandTermsAreRead) {
  std::istringstream in(manyCards(3000, 5));
  std::ostringstream console;
  InternalCoordinateSet set;
  vibmol::coords::readCoordinateCards(in, "chan.1", set, console);
  EXPECT_EQ(set.count, 3001);
  // The count and the length of the vector must agree; checking it here also keeps the access to
  // entry 3000 in range.
  ASSERT_EQ(set.cards.size(), 3001u);
  EXPECT_EQ(set.cards[2999].mark, 'K');
  EXPECT_EQ(set.cards[3000].mark, 'S');
  EXPECT_EQ(console.str(), "");
}

TEST(CardReader, FailuresNameTheFileAndLine) {
  struct ErrorCase {
    const char* name;
    std::string text;
    std::vector<std::string> mustContain;
  };
  const std::vector<ErrorCase> cases = {
      {"no_bmat_line", "nato         3.00000\nprin\nBMAT\n bmat\nK\n", {"chan.1", "bmat"}},
      {"no_end_card", kHead + "K         +1.       STRE        1.        2.\n", {"chan.1", "end"}},
      {"only_comments_after_bmat", kHead + "! one\n! two\n", {"chan.1"}},
      {"letter_in_an_atom_field",
       kHead + "K         +1.       STRE        1.        2.\n"
               "K         +1.       STRE        1.       x2.\n",
       {"chan.1:5:", "x2."}},
      {"letter_in_the_coefficient", kHead + "K         +1a       STRE        1.        2.\n",
       {"chan.1:4:", "+1a"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    std::ostringstream console;
    InternalCoordinateSet set;
    try {
      vibmol::coords::readCoordinateCards(in, "chan.1", set, console);
      FAIL() << "no error";
    } catch (const RunError& e) {
      EXPECT_FALSE(e.alreadyReported);
      for (const std::string& part : c.mustContain)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

TEST(CardReader, ReadsFromTheStartOfAStreamAlreadyRead) {
  std::istringstream in(kHead + "K         +1.       STRE        1.        2.\nSTOP\n");
  std::string skipped;
  // Reading to the end leaves the stream in a failed state, in which a seek does nothing. The
  // reader has to clear that state before going back to the start, or it would find no line at
  // all.
  while (std::getline(in, skipped)) {
  }
  std::ostringstream console;
  InternalCoordinateSet set;
  vibmol::coords::readCoordinateCards(in, "chan.1", set, console);
  EXPECT_EQ(set.count, 2);
}

}  // namespace
