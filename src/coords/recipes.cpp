// The group recipes of the dialogue: fixed linear combinations of primitive
// terms over the atoms the user names, the torsions about one bond found
// from the bonded pairs, and the linear bend with its reference.
#include <array>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coords/recipes.hpp"
#include "input/elements.hpp"
#include "textio/textio.hpp"

namespace vibmol::coords::detail {

namespace {

// Ring weights as stored; the card shows them rounded to seven decimals.
constexpr double kCos144 = -0.80901699;
// The five-ring weights are cosines at multiples of 72 degrees. A step of 288 degrees has the
// cosine of 72 and a step of 216 that of 144, so two values serve all four atoms beside the
// reference one.
constexpr double kCos72 = 0.30901699;
constexpr double kCos72MinusCos144 = 1.11803398;  // 0.30901699 + 0.80901699
constexpr double kOneMinusCos144 = 1.80901699;    // 1 + 0.80901699
// The three cosines sum to -0.5 within rounding. A seven-ring coordinate that takes 1 once and
// each cosine twice therefore has weights that sum to zero: 1 + 2 * (-0.5) = 0.
constexpr double kCos2Pi7 = 0.6234898;
constexpr double kCos4Pi7 = -0.2225209;
constexpr double kCos6Pi7 = -0.90096887;
// The sines are used in plus and minus pairs on mirror-related terms, so those coordinates sum to
// zero exactly, whatever the rounding of the constants.
constexpr double kSin2Pi7 = 0.78183148;
constexpr double kSin4Pi7 = 0.9749279;
constexpr double kSin6Pi7 = 0.43388374;

// Text keeps only the pointer, so it must be given a string that outlives the tables, such as a
// literal. A null text is what marks a weight as a real, so Real must leave it null.
constexpr Weight Text(const char* text) { return Weight{text, 0.0}; }
constexpr Weight Real(double value) { return Weight{nullptr, value}; }

// One primitive term: `opens` starts a new coordinate (mark "K"); atoms are
// named as in the recipe's list of typed atoms, in card order.
struct Term {
  // The first term of a table must have this set, or its terms would join the coordinate written
  // before it. runFixedRecipe also counts these marks to know how many coordinates it defined.
  bool opens;
  Weight weight;
  // Four characters, padded with a blank where the name is shorter ("OUT ").
  const char* type;
  // Blank-separated, at most four. BEND takes three with the vertex last, TORS four along the
  // chain, and OUT four with the central atom last. A name that is absent from the recipe's own
  // list makes runFixedRecipe throw.
  const char* atoms;
};

// Five coordinates from six angles. The angles about a four-bonded centre cannot all grow together
// to first order, so the sum of all six is left out. The first coordinate sets the three H-C-H
// angles against the three H-C-X angles; the others are 2,-1,-1 and 1,-1 pairs within each group.
constexpr Term kMethyl[] = {
    {true , Text("+1."), "BEND", "H1 H2 C"},
    {false, Text("+1."), "BEND", "H1 H3 C"},
    {false, Text("+1."), "BEND", "H2 H3 C"},
    {false, Text("-1."), "BEND", "H1 X C"},
    {false, Text("-1."), "BEND", "H2 X C"},
    {false, Text("-1."), "BEND", "H3 X C"},
    {true , Text("+2."), "BEND", "H1 H2 C"},
    {false, Text("-1."), "BEND", "H1 H3 C"},
    {false, Text("-1."), "BEND", "H2 H3 C"},
    {true , Text("+1."), "BEND", "H1 H3 C"},
    {false, Text("-1."), "BEND", "H2 H3 C"},
    {true , Text("+2."), "BEND", "H1 X C"},
    {false, Text("-1."), "BEND", "H2 X C"},
    {false, Text("-1."), "BEND", "H3 X C"},
    {true , Text("+1."), "BEND", "H2 X C"},
    {false, Text("-1."), "BEND", "H3 X C"},
};
// Five coordinates. The first two mix H-C-H and X-C-Y as 5:1 and 1:5, which keeps them independent
// (5*5 - 1*1 = 24). The last three are the sign patterns +-+-, ++-- and +--+ over X-H1, X-H2,
// Y-H1, Y-H2; the pattern with four equal signs is left out as redundant with the first two.
constexpr Term kMethyleneSp3[] = {
    {true , Text("+5."), "BEND", "H1 H2 C"},
    {false, Text("+1."), "BEND", "X Y C"},
    {true , Text("+1."), "BEND", "H1 H2 C"},
    {false, Text("+5."), "BEND", "X Y C"},
    {true , Text("+1."), "BEND", "X H1 C"},
    {false, Text("-1."), "BEND", "X H2 C"},
    {false, Text("+1."), "BEND", "Y H1 C"},
    {false, Text("-1."), "BEND", "Y H2 C"},
    {true , Text("+1."), "BEND", "X H1 C"},
    {false, Text("+1."), "BEND", "X H2 C"},
    {false, Text("-1."), "BEND", "Y H1 C"},
    {false, Text("-1."), "BEND", "Y H2 C"},
    {true , Text("+1."), "BEND", "X H1 C"},
    {false, Text("-1."), "BEND", "X H2 C"},
    {false, Text("-1."), "BEND", "Y H1 C"},
    {false, Text("+1."), "BEND", "Y H2 C"},
};
// The angle L1-M-L2 gets the double weight and L3 comes first in the out-of-plane term, so the
// name list of a recipe decides which ligand plays which part. Code 5 puts the two hydrogens in L1
// and L2; code 6 puts the hydrogen in L3.
constexpr Term kThreeLigandCentre[] = {
    {true , Text("+2."), "BEND", "L1 L2 M"},
    {false, Text("-1."), "BEND", "L1 L3 M"},
    {false, Text("-1."), "BEND", "L2 L3 M"},
    {true , Text("+1."), "BEND", "L1 L3 M"},
    {false, Text("-1."), "BEND", "L2 L3 M"},
    {true , Text("+1."), "OUT ", "L3 L1 L2 M"},
};
// Two coordinates for the H bends and three for the angles among X, Y and Z. Weights 4,1,1 rotated
// over three angles stay independent (determinant 54), while the plain sum of the three H bends is
// left out, giving five coordinates for six angles.
constexpr Term kMethineSp3[] = {
    {true , Text("+2."), "BEND", "H X C"},
    {false, Text("-1."), "BEND", "H Y C"},
    {false, Text("-1."), "BEND", "H Z C"},
    {true , Text("+1."), "BEND", "H Y C"},
    {false, Text("-1."), "BEND", "H Z C"},
    {true , Text("+4."), "BEND", "X Y C"},
    {false, Text("+1."), "BEND", "X Z C"},
    {false, Text("+1."), "BEND", "Y Z C"},
    {true , Text("+4."), "BEND", "X Z C"},
    {false, Text("+1."), "BEND", "X Y C"},
    {false, Text("+1."), "BEND", "Y Z C"},
    {true , Text("+4."), "BEND", "Y Z C"},
    {false, Text("+1."), "BEND", "X Y C"},
    {false, Text("+1."), "BEND", "X Z C"},
};
// The vertex O is last on the card and is also typed last, unlike the other recipes, which ask for
// the centre first.
constexpr Term kOhBend[] = {
    {true , Text("+1."), "BEND", "X H O"},
};
// The four coordinates have no X-C-Y term, because that angle lies in the ring and the ring
// recipes already use it. Adding it here would define the same motion twice.
constexpr Term kCh2InRing[] = {
    {true , Text("+1."), "BEND", "H1 H2 C"},
    {true , Text("+1."), "BEND", "X H1 C"},
    {false, Text("-1."), "BEND", "X H2 C"},
    {false, Text("+1."), "BEND", "Y H1 C"},
    {false, Text("-1."), "BEND", "Y H2 C"},
    {true , Text("+1."), "BEND", "X H1 C"},
    {false, Text("+1."), "BEND", "X H2 C"},
    {false, Text("-1."), "BEND", "Y H1 C"},
    {false, Text("-1."), "BEND", "Y H2 C"},
    {true , Text("+1."), "BEND", "X H1 C"},
    {false, Text("-1."), "BEND", "X H2 C"},
    {false, Text("-1."), "BEND", "Y H1 C"},
    {false, Text("+1."), "BEND", "Y H2 C"},
};
// Just the two H-bend coordinates of kMethineSp3; the angles among X, Y and Z are left to the ring
// recipes.
constexpr Term kChOnTwoRings[] = {
    {true , Text("+2."), "BEND", "H X C"},
    {false, Text("-1."), "BEND", "H Y C"},
    {false, Text("-1."), "BEND", "H Z C"},
    {true , Text("+1."), "BEND", "H Y C"},
    {false, Text("-1."), "BEND", "H Z C"},
};
// Codes 15 and 20 both use this table. The first coordinate moves X between A and B in the plane,
// the second moves it out of the plane.
constexpr Term kRingSubstituent[] = {
    {true , Text("+1."), "BEND", "A X C"},
    {false, Text("-1."), "BEND", "B X C"},
    {true , Text("+1."), "OUT ", "X A B C"},
};
// A ring of N atoms gets N-3 bend and N-3 torsion coordinates, here one of each. The same count
// holds for the larger rings below: 2+2 for five atoms, 3+3 for six and 4+4 for seven. The order
// of the typed atoms must follow the ring.
constexpr Term kFourRing[] = {
    {true , Text("+1."), "BEND", "C4 C2 C1"},
    {false, Text("-1."), "BEND", "C1 C3 C2"},
    {false, Text("+1."), "BEND", "C2 C4 C3"},
    {false, Text("-1."), "BEND", "C3 C1 C4"},
    {true , Text("+1."), "TORS", "C4 C1 C2 C3"},
    {false, Text("-1."), "TORS", "C1 C2 C3 C4"},
    {false, Text("+1."), "TORS", "C2 C3 C4 C1"},
    {false, Text("-1."), "TORS", "C3 C4 C1 C2"},
};
// C1 is the reference atom. The first bend follows cos(144k) for the atom k steps from C1: 1, then
// -0.809 at C2 and C5, then 0.309 at C3 and C4. The second is proportional to the matching sine,
// so C1 drops out and mirror atoms have opposite signs. The torsions follow the same scheme,
// centred on the bond C3-C4 opposite C1.
constexpr Term kFiveRing[] = {
    {true , Text("+1."), "BEND", "C5 C2 C1"},
    {false, Real(kCos144), "BEND", "C1 C3 C2"},
    {false, Real(kCos144), "BEND", "C4 C1 C5"},
    {false, Real(kCos72), "BEND", "C2 C4 C3"},
    {false, Real(kCos72), "BEND", "C3 C5 C4"},
    {true , Real(-kCos72MinusCos144), "BEND", "C1 C3 C2"},
    {false, Real(kCos72MinusCos144), "BEND", "C4 C1 C5"},
    {false, Real(kOneMinusCos144), "BEND", "C2 C4 C3"},
    {false, Real(-kOneMinusCos144), "BEND", "C3 C5 C4"},
    {true , Real(kCos72), "TORS", "C5 C1 C2 C3"},
    {false, Real(kCos72), "TORS", "C4 C5 C1 C2"},
    {false, Real(kCos144), "TORS", "C1 C2 C3 C4"},
    {false, Real(kCos144), "TORS", "C3 C4 C5 C1"},
    {false, Text("+1."), "TORS", "C2 C3 C4 C5"},
    {true , Real(-kCos72MinusCos144), "TORS", "C3 C4 C5 C1"},
    {false, Real(kCos72MinusCos144), "TORS", "C1 C2 C3 C4"},
    {false, Real(kOneMinusCos144), "TORS", "C4 C5 C1 C2"},
    {false, Real(-kOneMinusCos144), "TORS", "C5 C1 C2 C3"},
};
// The first bend and the first torsion alternate in sign round the ring. In the other coordinates
// opposite angles, or torsions about opposite bonds, have equal weights: the second bend gives C1
// and C4 +2 and the other four atoms -1. Every coordinate sums to zero.
constexpr Term kSixRing[] = {
    {true , Text("+1."), "BEND", "C6 C2 C1"},
    {false, Text("-1."), "BEND", "C1 C3 C2"},
    {false, Text("+1."), "BEND", "C2 C4 C3"},
    {false, Text("-1."), "BEND", "C3 C5 C4"},
    {false, Text("+1."), "BEND", "C4 C6 C5"},
    {false, Text("-1."), "BEND", "C5 C1 C6"},
    {true , Text("+2."), "BEND", "C6 C2 C1"},
    {false, Text("-1."), "BEND", "C1 C3 C2"},
    {false, Text("-1."), "BEND", "C2 C4 C3"},
    {false, Text("+2."), "BEND", "C3 C5 C4"},
    {false, Text("-1."), "BEND", "C4 C6 C5"},
    {false, Text("-1."), "BEND", "C5 C1 C6"},
    {true , Text("+1."), "BEND", "C1 C3 C2"},
    {false, Text("-1."), "BEND", "C2 C4 C3"},
    {false, Text("+1."), "BEND", "C4 C6 C5"},
    {false, Text("-1."), "BEND", "C5 C1 C6"},
    {true , Text("+1."), "TORS", "C6 C1 C2 C3"},
    {false, Text("-1."), "TORS", "C1 C2 C3 C4"},
    {false, Text("+1."), "TORS", "C2 C3 C4 C5"},
    {false, Text("-1."), "TORS", "C3 C4 C5 C6"},
    {false, Text("+1."), "TORS", "C4 C5 C6 C1"},
    {false, Text("-1."), "TORS", "C5 C6 C1 C2"},
    {true , Text("+1."), "TORS", "C6 C1 C2 C3"},
    {false, Text("-1."), "TORS", "C2 C3 C4 C5"},
    {false, Text("+1."), "TORS", "C3 C4 C5 C6"},
    {false, Text("-1."), "TORS", "C5 C6 C1 C2"},
    {true , Text("-1."), "TORS", "C6 C1 C2 C3"},
    {false, Text("+2."), "TORS", "C1 C2 C3 C4"},
    {false, Text("-1."), "TORS", "C2 C3 C4 C5"},
    {false, Text("-1."), "TORS", "C3 C4 C5 C6"},
    {false, Text("+2."), "TORS", "C4 C5 C6 C1"},
    {false, Text("-1."), "TORS", "C5 C6 C1 C2"},
};
// The bends are two cosine and two sine patterns about C1, with steps of 4pi/7 and 6pi/7 per atom.
// Angles past pi are folded back: in the third coordinate C3 needs sin(8pi/7), written as
// -kSin6Pi7, and C4 needs sin(12pi/7), written as -kSin2Pi7. The torsions repeat the four patterns
// about the bond C4-C5, opposite C1. The patterns with a step of 2pi/7 are left out.
constexpr Term kSevenRing[] = {
    {true , Text("+1."), "BEND", "C7 C2 C1"},
    {false, Real(kCos4Pi7), "BEND", "C1 C3 C2"},
    {false, Real(kCos4Pi7), "BEND", "C6 C1 C7"},
    {false, Real(kCos6Pi7), "BEND", "C2 C4 C3"},
    {false, Real(kCos6Pi7), "BEND", "C5 C7 C6"},
    {false, Real(kCos2Pi7), "BEND", "C3 C5 C4"},
    {false, Real(kCos2Pi7), "BEND", "C4 C6 C5"},
    {true , Text("+1."), "BEND", "C7 C2 C1"},
    {false, Real(kCos6Pi7), "BEND", "C1 C3 C2"},
    {false, Real(kCos6Pi7), "BEND", "C6 C1 C7"},
    {false, Real(kCos2Pi7), "BEND", "C2 C4 C3"},
    {false, Real(kCos2Pi7), "BEND", "C5 C7 C6"},
    {false, Real(kCos4Pi7), "BEND", "C3 C5 C4"},
    {false, Real(kCos4Pi7), "BEND", "C4 C6 C5"},
    {true , Real(kSin4Pi7), "BEND", "C1 C3 C2"},
    {false, Real(-kSin4Pi7), "BEND", "C6 C1 C7"},
    {false, Real(-kSin6Pi7), "BEND", "C2 C4 C3"},
    {false, Real(kSin6Pi7), "BEND", "C5 C7 C6"},
    {false, Real(-kSin2Pi7), "BEND", "C3 C5 C4"},
    {false, Real(kSin2Pi7), "BEND", "C4 C6 C5"},
    {true , Real(kSin6Pi7), "BEND", "C1 C3 C2"},
    {false, Real(-kSin6Pi7), "BEND", "C6 C1 C7"},
    {false, Real(-kSin2Pi7), "BEND", "C2 C4 C3"},
    {false, Real(kSin2Pi7), "BEND", "C5 C7 C6"},
    {false, Real(kSin4Pi7), "BEND", "C3 C5 C4"},
    {false, Real(-kSin4Pi7), "BEND", "C4 C6 C5"},
    {true , Text("+1."), "TORS", "C3 C4 C5 C6"},
    {false, Real(kCos4Pi7), "TORS", "C4 C5 C6 C7"},
    {false, Real(kCos4Pi7), "TORS", "C2 C3 C4 C5"},
    {false, Real(kCos2Pi7), "TORS", "C6 C7 C1 C2"},
    {false, Real(kCos2Pi7), "TORS", "C7 C1 C2 C3"},
    {false, Real(kCos6Pi7), "TORS", "C5 C6 C7 C1"},
    {false, Real(kCos6Pi7), "TORS", "C1 C2 C3 C4"},
    {true , Text("+1."), "TORS", "C3 C4 C5 C6"},
    {false, Real(kCos6Pi7), "TORS", "C4 C5 C6 C7"},
    {false, Real(kCos6Pi7), "TORS", "C2 C3 C4 C5"},
    {false, Real(kCos4Pi7), "TORS", "C6 C7 C1 C2"},
    {false, Real(kCos4Pi7), "TORS", "C7 C1 C2 C3"},
    {false, Real(kCos2Pi7), "TORS", "C5 C6 C7 C1"},
    {false, Real(kCos2Pi7), "TORS", "C1 C2 C3 C4"},
    {true , Real(kSin4Pi7), "TORS", "C4 C5 C6 C7"},
    {false, Real(-kSin4Pi7), "TORS", "C2 C3 C4 C5"},
    {false, Real(-kSin2Pi7), "TORS", "C6 C7 C1 C2"},
    {false, Real(kSin2Pi7), "TORS", "C7 C1 C2 C3"},
    {false, Real(-kSin6Pi7), "TORS", "C5 C6 C7 C1"},
    {false, Real(kSin6Pi7), "TORS", "C1 C2 C3 C4"},
    {true , Real(kSin6Pi7), "TORS", "C4 C5 C6 C7"},
    {false, Real(-kSin6Pi7), "TORS", "C2 C3 C4 C5"},
    {false, Real(kSin4Pi7), "TORS", "C6 C7 C1 C2"},
    {false, Real(-kSin4Pi7), "TORS", "C7 C1 C2 C3"},
    {false, Real(-kSin2Pi7), "TORS", "C5 C6 C7 C1"},
    {false, Real(kSin2Pi7), "TORS", "C1 C2 C3 C4"},
};
// Three mutually orthogonal sign patterns over the four angles between the pair A, B and the pair
// C, D. The angles A-X-B and C-X-D do not occur here, so the typed order must keep the two atoms
// of one ring together.
constexpr Term kSpiroAtom[] = {
    {true , Text("+1."), "BEND", "A C X"},
    {false, Text("-1."), "BEND", "A D X"},
    {false, Text("+1."), "BEND", "B C X"},
    {false, Text("-1."), "BEND", "B D X"},
    {true , Text("+1."), "BEND", "A C X"},
    {false, Text("+1."), "BEND", "A D X"},
    {false, Text("-1."), "BEND", "B C X"},
    {false, Text("-1."), "BEND", "B D X"},
    {true , Text("+1."), "BEND", "A C X"},
    {false, Text("-1."), "BEND", "A D X"},
    {false, Text("-1."), "BEND", "B C X"},
    {false, Text("+1."), "BEND", "B D X"},
};

// One row per group code. The number of names sets how many integers are read, and their order
// ties the typed numbers to the names used in the terms. The terms are only viewed, so they must
// be tables that live as long as the program.
struct Recipe {
  int code;
  const char* prompt;  // edit list
  const char* names;   // the name of each typed number, in the order typed
  std::span<const Term> terms;
};

// The three-ligand centres share one pattern over M, L1, L2, L3; their
// prompts ask for the atoms in another order, which the names map.
const Recipe kRecipes[] = {
    {3, "(' METHYL : C,H,H,H,X = ',$)", "C H1 H2 H3 X", kMethyl},
    {4, "(' METHYLENE (SP3) : C,X,Y,H,H = ',$)", "C X Y H1 H2", kMethyleneSp3},
    {5, "(' METHYLENE (SP2) : C,=X,H,H = ',$)", "M L3 L1 L2", kThreeLigandCentre},
    {6, "(' METHINE (SP2) : C,=X,Y,H = ',$)", "M L1 L2 L3", kThreeLigandCentre},
    {7, "(' METHINE (SP3) : C,X,Y,Z,H = ',$)", "C X Y Z H", kMethineSp3},
    {8, "(' AMINO : N,X,H,H = ',$)", "M L3 L1 L2", kThreeLigandCentre},
    {9, "(' IMINO (SP3) : N,X,Y,H = ',$)", "M L1 L2 L3", kThreeLigandCentre},
    {10, "(' 4 - RING : C1234 = ',$)", "C1 C2 C3 C4", kFourRing},
    {11, "(' 5 - RING : C12345 = ',$)", "C1 C2 C3 C4 C5", kFiveRing},
    {12, "(' 6 - RING : C123456 = ',$)", "C1 C2 C3 C4 C5 C6", kSixRing},
    {13, "(' OH BEND : X H O = ',$)", "X H O", kOhBend},
    {14, "(' CH2 IN A RING C (SP3) : C,X,Y,H,H = ',$)", "C X Y H1 H2", kCh2InRing},
    {15, "(' X=CAB ON A RING ATOM : C,=X,A,B = ',$)", "C X A B", kRingSubstituent},
    {16, "(' CH ON TWO RINGS : C,X,Y,Z,H = ',$)", "C X Y Z H", kChOnTwoRings},
    {17, "(' 7 - RING : C1234567 = ',$)", "C1 C2 C3 C4 C5 C6 C7", kSevenRing},
    {18, "(' spiro-atom : X ABCD  = ',$)", "X A B C D", kSpiroAtom},
    {20, "(' A-C(-X)-B ON A RING ATOM : C,X,A,B = ',$)", "C X A B", kRingSubstituent},
};

// The seven-ring has the longest list of names. A recipe with more atoms needs a larger value
// here, or splitNames throws.
constexpr int kMaxAnswer = 7;

// Splits a list of blank-separated names; returns how many.
int splitNames(std::string_view list, std::array<std::string_view, kMaxAnswer>& names) {
  // The names are views into `list`, not copies, so the text behind it must outlive them.
  int count = 0;
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && list[pos] == ' ') ++pos;
    // Trailing blanks would otherwise add an empty name.
    if (pos >= list.size()) break;
    std::size_t end = list.find(' ', pos);
    if (end == std::string_view::npos) end = list.size();
    if (count == kMaxAnswer) throw std::logic_error("recipe with too many atoms");
    names[static_cast<std::size_t>(count++)] = list.substr(pos, end - pos);
    pos = end;
  }
  return count;
}

// Every typed number must be an atom of the molecule (0 too, where allowed);
// a slip is asked for again rather than written to the cards.
std::string atomComplaint(int n) {
  return " no atom " + std::to_string(n) + " in this molecule, type it again";
}

// An empty result means the answer is accepted; otherwise the text reports the first bad number.
// Negative numbers are refused in either mode.
std::string checkAtoms(std::span<const int> values, int atomCount, bool zeroAllowed) {
  for (int v : values)
    if (!((v >= 1 && v <= atomCount) || (zeroAllowed && v == 0))) return atomComplaint(v);
  return {};
}

// The prompts of kRecipes, parsed once, in the same order.
const textio::EditList& promptOf(std::size_t recipeIndex) {
  // Built on the first call and kept, so the returned reference stays valid. The index must be a
  // position in kRecipes, not a group code.
  static const std::vector<textio::EditList> prompts = [] {
    std::vector<textio::EditList> parsed;
    for (const Recipe& recipe : kRecipes) parsed.emplace_back(recipe.prompt);
    return parsed;
  }();
  return prompts[recipeIndex];
}

void runFixedRecipe(std::size_t recipeIndex, DialogueContext& c) {
  const Recipe& recipe = kRecipes[recipeIndex];
  std::array<std::string_view, kMaxAnswer> names{};
  const int count = splitNames(recipe.names, names);
  const textio::EditList& prompt = promptOf(recipeIndex);
  std::array<int, kMaxAnswer> typed{};
  // The span is a view of `typed`, so the reader fills that array directly and only its first
  // `count` places.
  const std::span<int> answer(typed.data(), static_cast<std::size_t>(count));
  const int atomCount = c.molecule.atomCount;
  c.console.prompt(prompt);
  c.console.readIntsChecked(answer, [atomCount](std::span<int> v) {
    return checkAtoms(v, atomCount, false);
  });
  // Logged after the check, so the log holds the accepted numbers, in the order typed.
  logAnswer(c.answers, answer);

  int coordinates = 0;
  for (const Term& term : recipe.terms) {
    std::array<std::string_view, kMaxAnswer> atomNames{};
    const int used = splitNames(term.atoms, atomNames);
    // Unused places stay 0; a BEND fills only the first three.
    std::array<int, 4> atoms{};
    // Names become numbers by position. With code 5 and the answer 4 7 8 9, the list "M L3 L1 L2"
    // makes M=4, L3=7, L1=8 and L2=9, so the term "L1 L2 M" gives the atoms 8 9 4.
    for (int k = 0; k < used && k < 4; ++k) {
      int index = 0;
      while (index < count && names[static_cast<std::size_t>(index)] != atomNames[static_cast<std::size_t>(k)])
        ++index;
      // An unknown name is a mistake in the tables, not in the user's answer, hence a logic_error
      // instead of a new question.
      if (index == count) throw std::logic_error("recipe names an atom it does not ask for");
      atoms[static_cast<std::size_t>(k)] = typed[static_cast<std::size_t>(index)];
    }
    writeCard(c.cards, term.opens, term.weight, term.type, atoms, c.console.out());
    if (term.opens) ++coordinates;
  }
  // The counter belongs to the caller and is reached by reference. It grows by coordinates, not by
  // cards: the methyl recipe writes 16 cards and adds 5.
  c.definedCount += coordinates;
}

// Code 2: every torsion X-A-B-Y about the bond A-B, as one coordinate.
void torsionsAboutBond(DialogueContext& c) {
  static const textio::EditList prompt("(' TORSION : A,B = ',$)");
  static const textio::EditList line(
      "(2X,'TORSION',2X,3(A2,I2,' - '),A2,I2,5X,F10.3,5X,F14.7)");
  int ab[2] = {0, 0};
  const int atomCount = c.molecule.atomCount;
  c.console.prompt(prompt);
  // 0 stays allowed: it asks for nothing.
  c.console.readIntsChecked(std::span<int>(ab, 2), [atomCount](std::span<int> v) {
    return checkAtoms(v, atomCount, true);
  });
  // The bond table holds pairs with i < j, so the lookup below needs this order. It also brings a
  // 0 to the front, whichever place it was typed in, so one test is enough to catch it. The log
  // gets the sorted pair.
  if (ab[0] > ab[1]) std::swap(ab[0], ab[1]);
  logAnswer(c.answers, std::span<const int>(ab, 2));
  ++c.definedCount;  // counted whether or not a torsion is found
  if (ab[0] == 0) return;
  const int a = ab[0] - 1, b = ab[1] - 1;  // 0-based, as in the bond table
  const auto& bonds = c.bonds;
  std::size_t k = 0;
  while (k < bonds.size() && !(bonds[k].i == a && bonds[k].j == b)) ++k;
  // Atoms that are not bonded, or the same atom typed twice, have no entry in the table, so no
  // card is written.
  if (k == bonds.size()) return;

  auto contains = [](const BondPair& p, int atom) { return p.i == atom || p.j == atom; };
  // Valid only when the pair contains `atom`; otherwise it would return i.
  auto partner = [](const BondPair& p, int atom) { return p.i == atom ? p.j : p.i; };
  bool first = true;
  for (std::size_t i = 0; i < bonds.size(); ++i) {
    // With j below i, each pair of bonds is visited once, so no torsion is written twice.
    for (std::size_t j = 0; j < i; ++j) {
      if (i == k || j == k) continue;
      const BondPair& p = bonds[i];
      const BondPair& q = bonds[j];
      // Two bonds on the same end of A-B form no chain X-A-B-Y.
      if (contains(p, a) && contains(q, a)) continue;
      if (contains(p, b) && contains(q, b)) continue;
      // Either bond may be the one at A. For A=0, B=1 and the bonds (0,1), (0,2), (1,3), p is
      // (1,3) and q is (0,2), so x=2 and y=3, and the card names atoms 3 1 2 4.
      const BondPair* withA = contains(p, a) ? &p : contains(q, a) ? &q : nullptr;
      const BondPair* withB = contains(p, b) ? &p : contains(q, b) ? &q : nullptr;
      // At least one of the two bonds touches neither A nor B.
      if (withA == nullptr || withB == nullptr) continue;
      const int x = partner(*withA, a), y = partner(*withB, b);
      if (x == y) continue;  // a three-membered ring closes back onto one atom
      const int atoms[4] = {x + 1, a + 1, b + 1, y + 1};
      // Only the first torsion opens the coordinate; the later ones join it with equal weight. A
      // bond with three further neighbours at each end gives nine cards and one coordinate.
      writeCard(c.cards, first, Weight{"+1.", 0.0}, "TORS", atoms, c.console.out());
      first = false;
      const Molecule& m = c.molecule;
      auto symbol = [&m](int atom) { return input::elementSymbol(m.atomicNumber[atom]); };
      // Asked for only once a torsion is found, so a bond without torsions does not cause the
      // listing to be created.
      std::ostream& listing = c.listing.stream();
      textio::write(listing, line, symbol(x), x + 1, symbol(a), a + 1, symbol(b), b + 1,
                    symbol(y), y + 1);
      listing.flush();
    }
  }
}

// Code 19: the two components of the linear bend A-B-C against D, an atom
// or one of the points -1, -2, -3.
void linearBend(DialogueContext& c) {
  static const textio::EditList prompt(
      "(' linear bend A-B-C (D) : ',/,"
      "'     bends in and perpendicular to A-C-D plane',/,"
      "'     if no atom D is present in the molecule, ',/,"
      "'     chose one of the following : ',/,"
      "'     D = -1 = point with coordinates (1,0,0)',/,"
      "'     D = -2 = point with coordinates (0,1,0)',/,"
      "'     D = -3 = point with coordinates (0,0,1)  : ABCD  = ',$)");
  int abcd[4] = {0, 0, 0, 0};
  const int atomCount = c.molecule.atomCount;
  c.console.prompt(prompt);
  // A, B and C must be real atoms, while D may also be -1, -2 or -3. A 0 is refused in all four
  // places.
  c.console.readIntsChecked(std::span<int>(abcd, 4), [atomCount](std::span<int> v) {
    std::string complaint = checkAtoms(v.first(3), atomCount, false);
    if (!complaint.empty()) return complaint;
    if ((v[3] >= 1 && v[3] <= atomCount) || (v[3] >= -3 && v[3] <= -1)) return std::string();
    return atomComplaint(v[3]);
  });
  logAnswer(c.answers, std::span<const int>(abcd, 4));
  // An answer of 1 2 3 -1 goes on the card as 1 3 2 -1. The log above keeps the typed order.
  const int atoms[4] = {abcd[0], abcd[2], abcd[1], abcd[3]};  // the central atom third
  writeLinearBendCard(c.cards, true, "LIN1", atoms, c.console.out());
  // Both cards open a coordinate, since the two bending directions are separate coordinates; hence
  // the count of 2.
  writeLinearBendCard(c.cards, true, "LIN2", atoms, c.console.out());
  c.definedCount += 2;
}

}  // namespace

// Codes 2 and 19 have their own functions because their cards depend on the bond table or on a
// reference point. The other codes are looked up in kRecipes, and their position is passed on
// because the parsed prompts share that index.
void runGroupRecipe(int groupCode, DialogueContext& context) {
  if (groupCode == 2) return torsionsAboutBond(context);
  if (groupCode == 19) return linearBend(context);
  for (std::size_t k = 0; k < std::size(kRecipes); ++k)
    if (kRecipes[k].code == groupCode) return runFixedRecipe(k, context);
  // Reached for a code without a recipe, such as 1, whose stretches are written by
  // allBondStretches. The caller must sort out such codes first.
  throw std::logic_error("no recipe for group code " + std::to_string(groupCode));
}

}  // namespace vibmol::coords::detail
