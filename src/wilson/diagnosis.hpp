// Checks of a set of internal coordinates before A is formed, and the
// automatic completion of a set to exactly M independent coordinates.
//
// B here is the transposed storage the driver keeps after buildBMatrix:
// element (coordinate i, Cartesian x) at x*ld + i, 0-based, rows per
// Angstrom or rad per Angstrom. Masses: u, one per Cartesian coordinate
// (3N entries, only read). Coordinates and atoms in the lines are numbered
// from 1, as in the listing.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "coords/autoset.hpp"
#include "coords/cards.hpp"
#include "coords/dialogue.hpp"
#include "input/molecule.hpp"

namespace vibmol::wilson {

// Weights below this are left out of a printed dependent combination.
constexpr double kShownWeight = 0.05;

struct SetDiagnosis {
  int coordinateCount = 0;  // q
  int modeCount = 0;        // M = 3N - externalModeCount
  int rank = 0;             // independent coordinates as the inverse's pivot test counts them
  bool dependent = false;   // the generalized inverse finds G singular (a pivot below 1e-8)
  int uncoveredCount = 0;   // vibrational motions no coordinate moves: M - rank when positive
  // Largest over smallest eigenvalue of G; +infinity when G is singular or undefined.
  double conditionNumber = 0.0;
  // Each line starts with a blank and has no line end.
  std::vector<std::string> warnings;        // unusual bonding, per primitive; the set stays usable
  std::vector<std::string> undefinedLines;  // a primitive without a value or derivative
  std::vector<std::string> dependentLines;  // one per vanishing combination
  std::string incompleteLine;               // empty when every motion is covered

  bool undefined() const { return !undefinedLines.empty(); }
  // Whether A, the internal force constants and the PED mean anything.
  bool usable() const { return !dependent && !undefined() && uncoveredCount == 0; }
  // What goes to the console and the report, in order: warnings, undefined
  // coordinates, dependent combinations, the incomplete set.
  std::vector<std::string> lines() const;
};

// Diagnoses the nq coordinates of `set` (as read; the B rows built from it).
// No I/O. The dependence test is the generalized inverse's own: G formed as
// it forms it, and inverted by invertMatrix with kPivotTolerance. Each
// vanishing combination is a unit vector of the null space of G (the
// eigenvectors of its nq - rank smallest eigenvalues, brought to reduced
// echelon form from the last coordinate back, so that each names as few
// coordinates as it can), signed so that its first printed weight is
// positive. When a coordinate is undefined the rank, the combinations and
// the coverage are not looked at (its row of B is meaningless).
SetDiagnosis diagnoseCoordinateSet(int nq, std::span<const double> b, int ld,
                                   std::span<const double> masses,
                                   const coords::InternalCoordinateSet& set,
                                   const Molecule& molecule, int externalModeCount);

// Where each coordinate of a completed set came from.
enum class CoordinateOrigin { typed, natural, primitive };

struct CompletedCoordinate {
  CoordinateOrigin origin = CoordinateOrigin::typed;
  int groupCode = 0;  // natural: the recipe's code 1..20; otherwise 0
};

struct CompletedSet {
  std::vector<CompletedCoordinate> coordinates;  // card order: typed, natural, primitive
  std::vector<coords::GroupAnswer> answers;      // the recipes written, in order
  int modeCount = 0;                             // M
  int independentCount = 0;                      // rank of the whole set
  bool complete() const {
    return independentCount == modeCount && static_cast<int>(coordinates.size()) == modeCount;
  }
};

// The listing of a completed set, one line per coordinate and a summary:
// " coordinate 7: natural, group code 12", " coordinate 47: single primitive",
// " coordinate 1: typed", then
// " 48 coordinates, 45 natural, 3 single primitives; condition number of G 223.1" (four significant digits: "3.275e+07" for a long chain).
std::vector<std::string> completedSetLines(const CompletedSet& set, double conditionNumber);

// Completes a set of coordinates to M independent ones and writes the new
// cards, then the end card, to `cards`. typedCards: what the card file holds
// so far (header lines up to "bmat" may be included; no end card), kept
// first and in full. Then the group recipes of chooseGroupRecipes, each
// coordinate kept when it is independent of those before it (its
// mass-weighted B row keeps at least kNaturalRatio of its length after the
// rows before are taken out); then single primitives of candidatePrimitives,
// each time the one reaching farthest into the motions still uncovered,
// until M. The recipes that keep a coordinate are written to the listing
// and the answer log as if typed; each kept coordinate's cards are those
// its recipe writes. masses: u per Cartesian coordinate. Deterministic.
constexpr double kNaturalRatio = 0.02;
CompletedSet completeCoordinateSet(const Molecule& molecule, std::span<const double> masses,
                                   int externalModeCount, std::string_view typedCards,
                                   std::ostream& cards, std::ostream& answers,
                                   coords::ListingFile& listing, std::ostream& console);

}  // namespace vibmol::wilson
