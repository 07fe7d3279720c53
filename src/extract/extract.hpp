// logsift: takes the archive entry the user confirms, and the geometry in the
// entry's own frame, out of a quantum-chemistry log.
//
// The log is read once, line by line; each line is seen as 80 columns
// (shorter lines blank-padded, later columns ignored; a CR before the LF is
// dropped by the line reader). Columns are 1-based in the comments below, as
// users count them; code indexes the 80-character line from 0 (column c is
// line[c-1]). Only the last table of each kind is held, so memory does not
// grow with the log and a table may hold any number of atoms.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "textio/textio.hpp"

namespace vibmol::extract {

inline constexpr int kLineWidth = 80;

// One row of an orientation table: atomic number and x, y, z in Angstrom,
// held in single precision as the geometry file has always carried them.
struct TableAtom {
  int atomicNumber = 0;
  float x = 0.0F, y = 0.0F, z = 0.0F;
};

struct OrientationTable {
  bool seen = false;              // a table of this kind was read
  std::vector<TableAtom> atoms;   // its rows, dummy centres already dropped
};

// What the scan keeps while it reads the log.
struct ScanState {
  OrientationTable input;     // last "Input orientation:" / "Z-Matrix orientation:" table
  OrientationTable standard;  // last "Standard orientation" table
  std::string entryLine;      // first line of the accepted entry (80 columns)
  char separator = '\\';      // field separator of the accepted entry
};

// The line as 80 columns: cut or blank-padded.
std::string asColumns(std::string_view raw);

// Separator of the archive entry the line starts ('\\' or '|'), or 0 when
// columns 2-5 are not "1\1\" or "1|1|".
char entryStart(std::string_view line80);

// True when a field of the entry starts with '@' on this line: an '@' right
// after the separator, or in column 2 when the line before ended (last
// non-blank column) with the separator. `previousEndsWithSeparator` is false
// for the first line of an entry.
bool endsEntry(std::string_view line80, char separator, bool previousEndsWithSeparator);

// Reads the numbers of a table row: sequence number, atomic number, an
// optional atomic type, then x, y, z as the last three. Returns false when
// the row does not hold five or six numbers.
bool parseTableRow(std::string_view line80, TableAtom& atom);

// The table the geometry file gets: the last input-frame table if one was
// read, else the last standard one, else none (nullptr).
const OrientationTable* chosenTable(const ScanState& state);

// Scans the log until the user accepts an entry (true; state.entryLine and
// state.separator describe it, and the log stands right after that line) or
// the log ends (false). Tables read on the way are kept in `state`.
bool scanForEntry(textio::LineSource& log, textio::Console& console, ScanState& state);

// Copies the accepted entry, from its first line through the line that ends
// it, to `arch` as columns 2-80 of each line (79 characters).
void copyEntry(textio::LineSource& log, const ScanState& state, std::ostream& arch);

// The geometry file: atom count, title naming the log, one line per atom.
void writeGeometry(std::ostream& xyz, std::string_view stem, const ScanState& state);

// The whole scan over streams (used by the program and by fuzzing): `arch`
// receives the entry only when one is accepted. Returns true when one was.
// Throws textio::RunError naming `logName` on a malformed or truncated log.
bool sift(std::istream& log, const std::string& logName, std::string_view stem,
          textio::Console& console, std::ostream& arch, std::ostream& xyz);

// The program: code from argv[1] or the console, then <stem>.log ->
// <stem>.arch and <stem>.xyz in the current directory. Returns the exit status.
int runLogsift(int argc, const char* const* argv, std::istream& in, std::ostream& out);

// The file stem of an identification code: up to its first blank.
std::string stemOf(std::string_view code);

}  // namespace vibmol::extract
