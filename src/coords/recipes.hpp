// Pieces of the coordinate dialogue shared between its source files (not
// used outside src/coords). Atom numbers here are the user's sequence
// numbers 1..N, exactly as they go on the cards.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>
#include <vector>

#include "coords/dialogue.hpp"

namespace vibmol::coords::detail {

// A term's weight: a text such as "+1." (columns 11-13), or, when text is
// null, a real written with seven decimals in columns 11-20.
struct Weight {
  const char* text;
  double value;
};

// How many atom fields a card of this type carries (2, 3 or 4).
int atomFieldsOf(std::string_view type);

// One card; `atoms` holds at least as many numbers as the type uses.
void writeCard(std::ostream& cards, bool opens, Weight weight, std::string_view type,
               std::span<const int> atoms, std::ostream& console);

// A linear-bend card (weight "+1."); atoms A, C, B, D with D < 0 naming a point.
void writeLinearBendCard(std::ostream& cards, bool opens, std::string_view type,
                         std::span<const int> atoms, std::ostream& console);

// What a recipe works on; definedCount grows by the recipe's count.
struct DialogueContext {
  textio::Console& console;
  std::ostream& cards;
  std::ostream& answers;
  ListingFile& listing;
  const Molecule& molecule;
  const std::vector<BondPair>& bonds;
  int& definedCount;
};

// Code 1: a stretch card for every bonded pair, after the listing's heading.
void allBondStretches(DialogueContext& context);

// Runs the recipe of group code 2..20 (prompt, answer, log, cards, count).
void runGroupRecipe(int groupCode, DialogueContext& context);

// The answer log record of one answer: (10I5).
void logAnswer(std::ostream& answers, std::span<const int> values);

}  // namespace vibmol::coords::detail
