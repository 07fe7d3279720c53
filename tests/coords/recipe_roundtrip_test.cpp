// Every recipe: the cards it writes, read back by the card reader, give the
// terms of the recipe's table (atoms named as typed, weights as written on
// the card), and the count check reports the recipe's number of coordinates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coords/cards.hpp"
#include "coords_support.hpp"

namespace {

using coordtest::ethane;
using coordtest::looseAtoms;

// One recipe test: the typed input in answers goes through the dialogue, and the cards that come
// out are compared with terms. The strings are literals, so the pointers stay valid when a case is
// copied into or out of the vector.
struct RecipeCase {
  const char* name;
  vibmol::Molecule molecule;
  // Must end in a newline, because the test appends further answers directly behind it. Without it
  // the last atom 7 and the following -1 would run together as 7-1.
  const char* answers;  // group code and atoms, as typed
  // One atom may have several names. In code_5 atom 2 is both X and L3, so the table can use the
  // names of a shared M, L1, L2, L3 pattern while the typed order decides which atom plays which
  // part.
  const char* atomNumbers;  // name=number for every name the terms use
  // Equals the number of K lines in terms, since K opens a coordinate and the dot lines after it
  // add further terms to the same one.
  int coordinates;
  // Fields are separated by blanks and the weight is kept as the text on the card, so a rounded
  // weight such as -0.8090170 is compared at the card's precision and not with a more exact value.
  const char* terms;  // "K|. weight type atoms...", one term a line
};

std::vector<RecipeCase> recipeCases() {
  // The last case is the one that needs a real molecule: its answers type just atoms 2 and 1, yet
  // the nine torsions also name atoms 3 to 8, three on one end times three on the other. The two
  // code_19 cases differ in the sign of the fourth number, and -2 has to come back from the cards
  // as -2.
  return {
      {"code_3", looseAtoms(9), "3\n6 2 9 4 7\n", "C=6 H1=2 H2=9 H3=4 X=7", 5,
       "K +1. BEND H1 H2 C\n"
       ". +1. BEND H1 H3 C\n"
       ". +1. BEND H2 H3 C\n"
       ". -1. BEND H1 X C\n"
       ". -1. BEND H2 X C\n"
       ". -1. BEND H3 X C\n"
       "K +2. BEND H1 H2 C\n"
       ". -1. BEND H1 H3 C\n"
       ". -1. BEND H2 H3 C\n"
       "K +1. BEND H1 H3 C\n"
       ". -1. BEND H2 H3 C\n"
       "K +2. BEND H1 X C\n"
       ". -1. BEND H2 X C\n"
       ". -1. BEND H3 X C\n"
       "K +1. BEND H2 X C\n"
       ". -1. BEND H3 X C\n"},
      {"code_4", looseAtoms(9), "4\n6 2 9 4 7\n", "C=6 X=2 Y=9 H1=4 H2=7", 5,
       "K +5. BEND H1 H2 C\n"
       ". +1. BEND X Y C\n"
       "K +1. BEND H1 H2 C\n"
       ". +5. BEND X Y C\n"
       "K +1. BEND X H1 C\n"
       ". -1. BEND X H2 C\n"
       ". +1. BEND Y H1 C\n"
       ". -1. BEND Y H2 C\n"
       "K +1. BEND X H1 C\n"
       ". +1. BEND X H2 C\n"
       ". -1. BEND Y H1 C\n"
       ". -1. BEND Y H2 C\n"
       "K +1. BEND X H1 C\n"
       ". -1. BEND X H2 C\n"
       ". -1. BEND Y H1 C\n"
       ". +1. BEND Y H2 C\n"},
      {"code_5", looseAtoms(9), "5\n6 2 9 4\n", "C=6 X=2 H1=9 H2=4 M=6 L1=9 L2=4 L3=2", 3,
       "K +2. BEND L1 L2 M\n"
       ". -1. BEND L1 L3 M\n"
       ". -1. BEND L2 L3 M\n"
       "K +1. BEND L1 L3 M\n"
       ". -1. BEND L2 L3 M\n"
       "K +1. OUT L3 L1 L2 M\n"},
      {"code_6", looseAtoms(9), "6\n6 2 9 4\n", "C=6 X=2 Y=9 H=4 M=6 L1=2 L2=9 L3=4", 3,
       "K +2. BEND L1 L2 M\n"
       ". -1. BEND L1 L3 M\n"
       ". -1. BEND L2 L3 M\n"
       "K +1. BEND L1 L3 M\n"
       ". -1. BEND L2 L3 M\n"
       "K +1. OUT L3 L1 L2 M\n"},
      {"code_7", looseAtoms(9), "7\n6 2 9 4 7\n", "C=6 X=2 Y=9 Z=4 H=7", 5,
       "K +2. BEND H X C\n"
       ". -1. BEND H Y C\n"
       ". -1. BEND H Z C\n"
       "K +1. BEND H Y C\n"
       ". -1. BEND H Z C\n"
       "K +4. BEND X Y C\n"
       ". +1. BEND X Z C\n"
       ". +1. BEND Y Z C\n"
       "K +4. BEND X Z C\n"
       ". +1. BEND X Y C\n"
       ". +1. BEND Y Z C\n"
       "K +4. BEND Y Z C\n"
       ". +1. BEND X Y C\n"
       ". +1. BEND X Z C\n"},
      {"code_8", looseAtoms(9), "8\n6 2 9 4\n", "N=6 X=2 H1=9 H2=4 M=6 L1=9 L2=4 L3=2", 3,
       "K +2. BEND L1 L2 M\n"
       ". -1. BEND L1 L3 M\n"
       ". -1. BEND L2 L3 M\n"
       "K +1. BEND L1 L3 M\n"
       ". -1. BEND L2 L3 M\n"
       "K +1. OUT L3 L1 L2 M\n"},
      {"code_9", looseAtoms(9), "9\n6 2 9 4\n", "N=6 X=2 Y=9 H=4 M=6 L1=2 L2=9 L3=4", 3,
       "K +2. BEND L1 L2 M\n"
       ". -1. BEND L1 L3 M\n"
       ". -1. BEND L2 L3 M\n"
       "K +1. BEND L1 L3 M\n"
       ". -1. BEND L2 L3 M\n"
       "K +1. OUT L3 L1 L2 M\n"},
      {"code_10", looseAtoms(9), "10\n6 2 9 4\n", "C1=6 C2=2 C3=9 C4=4", 2,
       "K +1. BEND C4 C2 C1\n"
       ". -1. BEND C1 C3 C2\n"
       ". +1. BEND C2 C4 C3\n"
       ". -1. BEND C3 C1 C4\n"
       "K +1. TORS C4 C1 C2 C3\n"
       ". -1. TORS C1 C2 C3 C4\n"
       ". +1. TORS C2 C3 C4 C1\n"
       ". -1. TORS C3 C4 C1 C2\n"},
      {"code_11", looseAtoms(9), "11\n6 2 9 4 7\n", "C1=6 C2=2 C3=9 C4=4 C5=7", 4,
       "K +1. BEND C5 C2 C1\n"
       ". -0.8090170 BEND C1 C3 C2\n"
       ". -0.8090170 BEND C4 C1 C5\n"
       ". 0.3090170 BEND C2 C4 C3\n"
       ". 0.3090170 BEND C3 C5 C4\n"
       "K -1.1180340 BEND C1 C3 C2\n"
       ". 1.1180340 BEND C4 C1 C5\n"
       ". 1.8090170 BEND C2 C4 C3\n"
       ". -1.8090170 BEND C3 C5 C4\n"
       "K 0.3090170 TORS C5 C1 C2 C3\n"
       ". 0.3090170 TORS C4 C5 C1 C2\n"
       ". -0.8090170 TORS C1 C2 C3 C4\n"
       ". -0.8090170 TORS C3 C4 C5 C1\n"
       ". +1. TORS C2 C3 C4 C5\n"
       "K -1.1180340 TORS C3 C4 C5 C1\n"
       ". 1.1180340 TORS C1 C2 C3 C4\n"
       ". 1.8090170 TORS C4 C5 C1 C2\n"
       ". -1.8090170 TORS C5 C1 C2 C3\n"},
      {"code_12", looseAtoms(9), "12\n6 2 9 4 7 1\n", "C1=6 C2=2 C3=9 C4=4 C5=7 C6=1", 6,
       "K +1. BEND C6 C2 C1\n"
       ". -1. BEND C1 C3 C2\n"
       ". +1. BEND C2 C4 C3\n"
       ". -1. BEND C3 C5 C4\n"
       ". +1. BEND C4 C6 C5\n"
       ". -1. BEND C5 C1 C6\n"
       "K +2. BEND C6 C2 C1\n"
       ". -1. BEND C1 C3 C2\n"
       ". -1. BEND C2 C4 C3\n"
       ". +2. BEND C3 C5 C4\n"
       ". -1. BEND C4 C6 C5\n"
       ". -1. BEND C5 C1 C6\n"
       "K +1. BEND C1 C3 C2\n"
       ". -1. BEND C2 C4 C3\n"
       ". +1. BEND C4 C6 C5\n"
       ". -1. BEND C5 C1 C6\n"
       "K +1. TORS C6 C1 C2 C3\n"
       ". -1. TORS C1 C2 C3 C4\n"
       ". +1. TORS C2 C3 C4 C5\n"
       ". -1. TORS C3 C4 C5 C6\n"
       ". +1. TORS C4 C5 C6 C1\n"
       ". -1. TORS C5 C6 C1 C2\n"
       "K +1. TORS C6 C1 C2 C3\n"
       ". -1. TORS C2 C3 C4 C5\n"
       ". +1. TORS C3 C4 C5 C6\n"
       ". -1. TORS C5 C6 C1 C2\n"
       "K -1. TORS C6 C1 C2 C3\n"
       ". +2. TORS C1 C2 C3 C4\n"
       ". -1. TORS C2 C3 C4 C5\n"
       ". -1. TORS C3 C4 C5 C6\n"
       ". +2. TORS C4 C5 C6 C1\n"
       ". -1. TORS C5 C6 C1 C2\n"},
      {"code_13", looseAtoms(9), "13\n6 2 9\n", "X=6 H=2 O=9", 1,
       "K +1. BEND X H O\n"},
      {"code_14", looseAtoms(9), "14\n6 2 9 4 7\n", "C=6 X=2 Y=9 H1=4 H2=7", 4,
       "K +1. BEND H1 H2 C\n"
       "K +1. BEND X H1 C\n"
       ". -1. BEND X H2 C\n"
       ". +1. BEND Y H1 C\n"
       ". -1. BEND Y H2 C\n"
       "K +1. BEND X H1 C\n"
       ". +1. BEND X H2 C\n"
       ". -1. BEND Y H1 C\n"
       ". -1. BEND Y H2 C\n"
       "K +1. BEND X H1 C\n"
       ". -1. BEND X H2 C\n"
       ". -1. BEND Y H1 C\n"
       ". +1. BEND Y H2 C\n"},
      {"code_15", looseAtoms(9), "15\n6 2 9 4\n", "C=6 X=2 A=9 B=4", 2,
       "K +1. BEND A X C\n"
       ". -1. BEND B X C\n"
       "K +1. OUT X A B C\n"},
      {"code_16", looseAtoms(9), "16\n6 2 9 4 7\n", "C=6 X=2 Y=9 Z=4 H=7", 2,
       "K +2. BEND H X C\n"
       ". -1. BEND H Y C\n"
       ". -1. BEND H Z C\n"
       "K +1. BEND H Y C\n"
       ". -1. BEND H Z C\n"},
      {"code_17", looseAtoms(9), "17\n6 2 9 4 7 1 3\n", "C1=6 C2=2 C3=9 C4=4 C5=7 C6=1 C7=3", 8,
       "K +1. BEND C7 C2 C1\n"
       ". -0.2225209 BEND C1 C3 C2\n"
       ". -0.2225209 BEND C6 C1 C7\n"
       ". -0.9009689 BEND C2 C4 C3\n"
       ". -0.9009689 BEND C5 C7 C6\n"
       ". 0.6234898 BEND C3 C5 C4\n"
       ". 0.6234898 BEND C4 C6 C5\n"
       "K +1. BEND C7 C2 C1\n"
       ". -0.9009689 BEND C1 C3 C2\n"
       ". -0.9009689 BEND C6 C1 C7\n"
       ". 0.6234898 BEND C2 C4 C3\n"
       ". 0.6234898 BEND C5 C7 C6\n"
       ". -0.2225209 BEND C3 C5 C4\n"
       ". -0.2225209 BEND C4 C6 C5\n"
       "K 0.9749279 BEND C1 C3 C2\n"
       ". -0.9749279 BEND C6 C1 C7\n"
       ". -0.4338837 BEND C2 C4 C3\n"
       ". 0.4338837 BEND C5 C7 C6\n"
       ". -0.7818315 BEND C3 C5 C4\n"
       ". 0.7818315 BEND C4 C6 C5\n"
       "K 0.4338837 BEND C1 C3 C2\n"
       ". -0.4338837 BEND C6 C1 C7\n"
       ". -0.7818315 BEND C2 C4 C3\n"
       ". 0.7818315 BEND C5 C7 C6\n"
       ". 0.9749279 BEND C3 C5 C4\n"
       ". -0.9749279 BEND C4 C6 C5\n"
       "K +1. TORS C3 C4 C5 C6\n"
       ". -0.2225209 TORS C4 C5 C6 C7\n"
       ". -0.2225209 TORS C2 C3 C4 C5\n"
       ". 0.6234898 TORS C6 C7 C1 C2\n"
       ". 0.6234898 TORS C7 C1 C2 C3\n"
       ". -0.9009689 TORS C5 C6 C7 C1\n"
       ". -0.9009689 TORS C1 C2 C3 C4\n"
       "K +1. TORS C3 C4 C5 C6\n"
       ". -0.9009689 TORS C4 C5 C6 C7\n"
       ". -0.9009689 TORS C2 C3 C4 C5\n"
       ". -0.2225209 TORS C6 C7 C1 C2\n"
       ". -0.2225209 TORS C7 C1 C2 C3\n"
       ". 0.6234898 TORS C5 C6 C7 C1\n"
       ". 0.6234898 TORS C1 C2 C3 C4\n"
       "K 0.9749279 TORS C4 C5 C6 C7\n"
       ". -0.9749279 TORS C2 C3 C4 C5\n"
       ". -0.7818315 TORS C6 C7 C1 C2\n"
       ". 0.7818315 TORS C7 C1 C2 C3\n"
       ". -0.4338837 TORS C5 C6 C7 C1\n"
       ". 0.4338837 TORS C1 C2 C3 C4\n"
       "K 0.4338837 TORS C4 C5 C6 C7\n"
       ". -0.4338837 TORS C2 C3 C4 C5\n"
       ". 0.9749279 TORS C6 C7 C1 C2\n"
       ". -0.9749279 TORS C7 C1 C2 C3\n"
       ". -0.7818315 TORS C5 C6 C7 C1\n"
       ". 0.7818315 TORS C1 C2 C3 C4\n"},
      {"code_18", looseAtoms(9), "18\n6 2 9 4 7\n", "X=6 A=2 B=9 C=4 D=7", 3,
       "K +1. BEND A C X\n"
       ". -1. BEND A D X\n"
       ". +1. BEND B C X\n"
       ". -1. BEND B D X\n"
       "K +1. BEND A C X\n"
       ". +1. BEND A D X\n"
       ". -1. BEND B C X\n"
       ". -1. BEND B D X\n"
       "K +1. BEND A C X\n"
       ". -1. BEND A D X\n"
       ". -1. BEND B C X\n"
       ". +1. BEND B D X\n"},
      {"code_20", looseAtoms(9), "20\n6 2 9 4\n", "C=6 X=2 A=9 B=4", 2,
       "K +1. BEND A X C\n"
       ". -1. BEND B X C\n"
       "K +1. OUT X A B C\n"},
      {"code_19_point", looseAtoms(9), "19\n6 2 9 -2\n", "A=6 B=2 C=9 D=-2", 2,
       "K +1. LIN1 A C B D\n"
       "K +1. LIN2 A C B D\n"},
      {"code_19_atom", looseAtoms(9), "19\n6 2 9 4\n", "A=6 B=2 C=9 D=4", 2,
       "K +1. LIN1 A C B D\n"
       "K +1. LIN2 A C B D\n"},
      {"code_2_ethane", ethane(), "2\n2 1\n", "C1=1 C2=2 H3=3 H4=4 H5=5 H6=6 H7=7 H8=8", 1,
       "K +1. TORS H3 C1 C2 H6\n"
       ". +1. TORS H4 C1 C2 H6\n"
       ". +1. TORS H5 C1 C2 H6\n"
       ". +1. TORS H3 C1 C2 H7\n"
       ". +1. TORS H4 C1 C2 H7\n"
       ". +1. TORS H5 C1 C2 H7\n"
       ". +1. TORS H3 C1 C2 H8\n"
       ". +1. TORS H4 C1 C2 H8\n"
       ". +1. TORS H5 C1 C2 H8\n"},
  };
}

// An expected card in the form in which the reader stores it, so the test can compare field by
// field without further conversion.
struct Term {
  // 'K' for the first term of a coordinate, a blank for each following one; the table's dot stands
  // for that blank, which could not be read as a word.
  char mark;
  double coefficient;
  std::string type;
  // Held as double to match the card fields. Positions a type does not use stay 0, so a BEND has
  // three atoms and a zero in the fourth place.
  double atoms[4];
};

// Translates a case in two passes: first the name=number pairs into a map, then each line of terms
// into a Term with the names replaced by numbers. For code_13 the line "K +1. BEND X H O" becomes
// mark K, coefficient 1, type BEND and atoms 6, 2, 9, 0.
std::vector<Term> expectedTerms(const RecipeCase& c) {
  std::map<std::string, int> number;
  std::istringstream map(c.atomNumbers);
  for (std::string pair; map >> pair;) {
    const auto eq = pair.find('=');
    // stoi accepts the sign, so D=-2 gives -2.
    number[pair.substr(0, eq)] = std::stoi(pair.substr(eq + 1));
  }
  std::vector<Term> terms;
  std::istringstream lines(c.terms);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mark, weight, type, atom;
    words >> mark >> weight >> type;
    // The card type is compared as four characters, so the three-letter OUT needs a trailing
    // blank; the other types in the table are already four long.
    Term t{mark == "K" ? 'K' : ' ', std::strtod(weight.c_str(), nullptr),
           type == "OUT" ? "OUT " : type, {0, 0, 0, 0}};
    // Reads names until the line is used up. A line may hold at most four, the size of the atoms
    // array.
    for (int k = 0; words >> atom; ++k) {
      // Has to come before the lookup below: operator[] inserts a missing name with the value 0,
      // after which a mistyped name could no longer be told from a known one.
      EXPECT_TRUE(number.count(atom)) << atom;
      t.atoms[k] = number[atom];
    }
    terms.push_back(t);
  }
  return terms;
}

// Runs each recipe through the whole chain: dialogue, card text, card reader, comparison. The
// scoped traces put the case name and the term number into a failure message, since all cases
// share these lines.
TEST(RecipeRoundTrip, CardsReadBackToTheTermsOfEachRecipe) {
  for (const RecipeCase& c : recipeCases()) {
    SCOPED_TRACE(c.name);
    // One run supplies both things under test, the card text and the console output with the count
    // check.
    const coordtest::DialogueRun run =
        coordtest::runDialogue(c.molecule, std::string(c.answers) + "-1\n0\n");
    std::istringstream in(run.cards);
    std::ostringstream console;
    // A new set for each recipe, so no card of an earlier case can be left in it and pass for one
    // of this case.
    auto set = std::make_unique<vibmol::coords::InternalCoordinateSet>();
    vibmol::coords::readCoordinateCards(in, "chan.1", *set, console);
    const std::vector<Term> expected = expectedTerms(c);
    // The extra card is the closing S card: code_13 has 1 term and needs 2 cards, code_3 has 16
    // and needs 17. This is an ASSERT because the loop below indexes the cards by the expected
    // count; a mismatch ends the whole test, including the recipes still to come.
    ASSERT_EQ(set->count, static_cast<int>(expected.size()) + 1);
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE("term " + std::to_string(k + 1));
      const auto& card = set->cards[k];
      EXPECT_EQ(card.mark, expected[k].mark);
      // The table has no column for a scale, so the field must read back as exactly zero.
      EXPECT_EQ(card.scale, 0.0);
      EXPECT_DOUBLE_EQ(card.coefficient, expected[k].coefficient);
      // The explicit length takes exactly four characters, so the comparison does not depend on a
      // terminating null in the card field.
      EXPECT_EQ(std::string(card.type.data(), 4), expected[k].type);
      // All four fields are compared, also the unused ones, which must be zero.
      for (int f = 0; f < 4; ++f) EXPECT_EQ(card.atoms[f], expected[k].atoms[f]) << "field " << f;
    }
    // Index expected.size() is the card just past the terms; the count check above guarantees that
    // it was read.
    EXPECT_EQ(set->cards[expected.size()].mark, 'S');
    char count[16];
    // Right-justified in twelve columns, so 5 becomes eleven blanks and the digit. The padding
    // also keeps a count of 2 from matching the end of 12 in the search below.
    std::snprintf(count, sizeof count, "%12d", c.coordinates);
    EXPECT_NE(run.console.find(std::string(" ") + count + " coordinates were already defined"),
              std::string::npos);
  }
}

}  // namespace
