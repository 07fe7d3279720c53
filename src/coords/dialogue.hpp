// The group-code dialogue that writes coordinate definition cards, and the
// card reader.
#pragma once

#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "coords/cards.hpp"
#include "input/molecule.hpp"
#include "textio/outfile.hpp"
#include "textio/textio.hpp"

namespace vibmol::coords {

// A listing file that is created (from its start) by the first line written
// to it; a dialogue that writes nothing leaves an older file untouched. It
// replaces the older file by a rename once committed (at the latest when it
// goes out of scope, so that a dialogue that stops keeps what it listed).
struct ListingFile {
  ListingFile() = default;
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;
  ~ListingFile();
  std::string path = "chan.3";
  std::unique_ptr<textio::OutFile> file;
  // When set, lines go here and no file is opened (a trial run of recipes).
  std::ostream* redirect = nullptr;
  std::ostream& stream();  // opens on first use; throws RunError when it cannot
  void commit();           // throws RunError when the file cannot be written
};

// A bonded pair of atoms, 0-based atom indices (atom a of the formulas is
// a-1 here), i < j.
struct BondPair {
  int i = 0, j = 0;
  bool operator==(const BondPair&) const = default;
};

// Bond radius in Angstrom by atomic number, as single precision: 0 counts as
// 3; 20..86 have their covalent radii; above 86, 2.00.
float bondRadius(int atomicNumber);

// Every pair i < j (in the order i, then j) whose distance is at most
// 1.25 * (radius i + radius j), the radii widened to double. No limit on the
// number of pairs. `bonds` is cleared first.
void buildBondTable(const Molecule& molecule, std::vector<BondPair>& bonds);

// How the dialogue ended: code 0 (the card file ends with its end card), or
// code 21, which asks the caller to complete the set: the cards typed so far
// are written, the end card is not (the completion adds its cards and then
// the end card).
enum class DialogueEnd { finished, completionAsked };

// Runs the whole dialogue; returns after group code 0 or 21. cards: chan.1
// from its start; answers: chan.4, empty (the driver opens it from its
// start). Typed atom numbers are the user's sequence numbers 1..N and are
// checked against N.
DialogueEnd coordinateDialogue(textio::Console& console, std::ostream& cards, std::ostream& answers,
                        ListingFile& listing, const Molecule& molecule, int externalModeCount);

// The three header lines of a card file ("nato", "prin", "bmat"), as the
// dialogue writes them.
void writeCardHeader(std::ostream& cards, const Molecule& molecule);

// The end card of a card file.
void writeEndCard(std::ostream& cards);

// Reads the cards after the "bmat" line into `set`. fileName is used in
// error messages. The card limit writes its console message and throws
// RunError(alreadyReported).
void readCoordinateCards(std::istream& cards, const std::string& fileName,
                         InternalCoordinateSet& set, std::ostream& console);

// In place: codes 97 and above lose 32 ("a".."z" -> "A".."Z").
void toUpperCards(char* text, int length);

}  // namespace vibmol::coords
