// The pieces of an automatic set of natural coordinates that need only the
// bond graph and the geometry: the rings, the group recipes chosen for the
// molecule (as the answers a user would type), and the single primitives
// that may complete a set. Choosing which coordinates to keep needs the B
// matrix and is done in wilson (completeCoordinateSet).
//
// Atom numbering: ring lists and BondPair are 0-based; GroupAnswer and
// Primitive hold the user's sequence numbers 1..N, as typed and as carded.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <string_view>
#include <vector>

#include "coords/dialogue.hpp"
#include "input/molecule.hpp"

namespace vibmol::coords {

// The smallest set of smallest rings (a minimum cycle basis) of the bond
// graph: as many rings as bonds - atoms + connected parts. Each ring lists
// its 0-based atoms in ring order, from its lowest atom towards the lower of
// that atom's two ring neighbours. Rings come by size, then by their atom
// lists; among rings of one size the choice is the first in that order that
// is independent of the rings before it (so the result is deterministic).
std::vector<std::vector<int>> smallestSetOfSmallestRings(int atomCount,
                                                         std::span<const BondPair> bonds);

// The bond table, and when it falls into separate fragments (a transition
// state's partial bonds, a complex) the contacts that join them: first every
// pair of atoms of different fragments within kContactFactor times the bond
// table's own limit, then, while fragments remain, the closest pair between
// two of them. Pairs i < j, in the order i, then j.
constexpr double kContactFactor = 1.3;
std::vector<BondPair> joinedBondTable(const Molecule& molecule, const std::vector<BondPair>& bonds);

// One answer of the dialogue: a group code 1..20 and the numbers typed for
// it (none for code 1; for code 19 the last may be -1..-3, a fixed point).
struct GroupAnswer {
  int code = 0;
  std::vector<int> atoms;
  bool operator==(const GroupAnswer&) const = default;
};

// Angles in degrees that decide the recipes.
constexpr double kPlanarToleranceDegrees = 5.0;  // angles of a planar centre add up to 360 +- 5
constexpr double kLinearToleranceDegrees = 10.0;  // a linear centre is within 10 of 180

// The group recipes for the molecule, in the order a careful user would type
// them: code 1 (every stretch); the rings of 4 to 7 atoms (10, 11, 12, 17);
// the centres, atom by atom (3-9, 13-16, 18-20); the torsions about every
// bond outside rings between two non-terminal atoms (2). Centres with more
// than four neighbours, rings of 3 or more than 7 atoms and torsions through
// a linear centre get no recipe (single primitives complete them). Rings and
// centres are found on joinedBondTable; code 1 and code 2 work, as in the
// dialogue, on the bond table itself.
std::vector<GroupAnswer> chooseGroupRecipes(const Molecule& molecule,
                                            const std::vector<BondPair>& bonds);

// Runs one answer through the dialogue's own recipe, as if typed after the
// group prompt: its cards to `cards`, its lines to the listing, the code and
// the numbers to the answer log. The recipe's prompts go to `prompts`.
// Returns the number of coordinates (K cards) written.
int applyGroupAnswer(const GroupAnswer& answer, std::ostream& cards, std::ostream& answers,
                     ListingFile& listing, const Molecule& molecule,
                     const std::vector<BondPair>& bonds, std::ostream& prompts);

// One primitive as a coordinate of its own (weight +1.). Atoms 1-based in
// card order: BEND end, end, apex; OUT moving atom, plane atom, plane atom,
// centre; TORS the chain.
struct Primitive {
  std::array<char, 4> type{{' ', ' ', ' ', ' '}};
  std::array<int, 4> atoms{};
  std::string_view typeName() const { return std::string_view(type.data(), 4); }
};

// The single primitives a completion may draw on, over joinedBondTable, in
// this order: the stretch of every contact that is not in the bond table,
// every bend
// at a centre bonded to both ends (not within 10 degrees of 180), every
// out-of-plane wag at a centre with three neighbours, every torsion along a
// bonded chain whose two angles are not within 10 degrees of 180 (one per
// chain). Each list follows the atom numbers.
std::vector<Primitive> candidatePrimitives(const Molecule& molecule,
                                           const std::vector<BondPair>& bonds);

// The card of a primitive, mark "K", weight "+1.".
void writePrimitiveCard(std::ostream& cards, const Primitive& primitive, std::ostream& console);

// Angle a-c-b at apex c in degrees (0-based atoms), from the molecule's
// coordinates.
double angleDegrees(const Molecule& molecule, int a, int c, int b);

}  // namespace vibmol::coords
