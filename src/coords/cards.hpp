// Coordinate definition cards: each internal coordinate is a "K" card
// followed by continuation cards (blank mark), one card per primitive term.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace vibmol::coords {

struct CoordinateCard {
  char mark = ' ';            // 'K', ' ', or the end mark
  double scale = 0.0;         // columns 2-10; 0 means 1
  double coefficient = 0.0;   // columns 11-20; 0 means 1
  std::array<char, 4> type{{' ', ' ', ' ', ' '}};  // "STRE", "OUT ", ...
  std::array<double, 4> atoms{};  // columns 31-70 as read
  long line = 0;                  // line of the card file it came from (0: made in memory)
};

// Cards in file order, as many as the file holds; the last entry is the end
// entry (mark neither 'K' nor blank). `count` includes the end entry and is
// never more than cards.size().
struct InternalCoordinateSet {
  std::vector<CoordinateCard> cards;
  int count = 0;
};

// An integer 0..999 as three characters, right-justified with blanks
// (negative numbers are written as I3 would: asterisks when they do not fit).
// Above 999 the run stops: the two console lines, then RunError(alreadyReported).
std::string threeDigitText(int n, std::ostream& console);

}  // namespace vibmol::coords
