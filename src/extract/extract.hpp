// logsift: takes the archive entry the user confirms, and the geometry in the
// frame of the entry's Hessian, out of a quantum-chemistry log.
//
// The log is read once, line by line, in bounded pieces; each line is seen as
// 80 columns (shorter lines blank-padded, later columns ignored; a CR before
// the LF dropped). Columns are 1-based in the comments below, as users count
// them; code indexes the 80-character line from 0 (column c is line[c-1]).
// Only the last table of each kind is held, so memory does not grow with the
// log and a table may hold any number of atoms.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "extract/entry.hpp"
#include "extract/reader.hpp"
#include "textio/textio.hpp"

namespace vibmol::extract {

inline constexpr int kLineWidth = 80;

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
  EntrySummary entry;         // what the accepted entry holds
};

// Which entry to take: the one the user confirms (the described dialogue),
// entry N as listed, or the last one that holds a Hessian; or none, listing
// every entry instead.
enum class Pick : unsigned char { Ask, Number, LastHessian, List };

struct Choice {
  Pick pick = Pick::Ask;
  long number = 0;  // for Pick::Number, counting from 1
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

// The atoms the geometry file gets: the last input-frame table if one was
// read; else the entry's own Cartesian atoms (the frame of its Hessian); else,
// for a Z-matrix entry, the last standard table; else none (nullptr). Throws
// RunError when the entry's atoms are needed but cannot be read.
const std::vector<TableAtom>* chosenAtoms(const ScanState& state);

// The geometry file: atom count, title naming the log, one line per atom.
void writeGeometry(std::ostream& xyz, std::string_view stem, const ScanState& state);

// Where the two outputs go; each is asked for once, only when an entry is taken.
struct Outputs {
  std::function<std::ostream&()> arch, xyz;
};

// The whole scan (used by the program and by fuzzing). When an entry is
// taken, its lines go to `arch` and the geometry to `xyz`, and the result is
// true. When none is, nothing is written: the console gets " no entry was
// taken; nothing was written" and the result is false. Pick::List writes one
// line per entry to the console and nothing else (result false). Throws
// textio::RunError naming the log on a malformed or truncated log, one
// without line ends, or an entry number it does not hold.
bool siftLog(std::istream& log, const std::string& logName, std::string_view stem,
             textio::Console& console, const Outputs& outputs, const Choice& choice = {});

// The same over two streams.
bool sift(std::istream& log, const std::string& logName, std::string_view stem,
          textio::Console& console, std::ostream& arch, std::ostream& xyz,
          const Choice& choice = {});

// The command line: `logsift [options] [code]`.
struct CommandLine {
  bool done = false;    // --help or --version was answered: nothing more to do
  bool haveCode = false;
  std::string code;     // first 80 characters of the code argument
  Choice choice;
};

// Parses the arguments; help and version go to `out`. Throws RunError
// ("command line: ...", with a usage hint) on an unknown option, a missing
// or bad value, or options that exclude each other.
CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out);

// The program: code from the command line or the console, then <stem>.log ->
// <stem>.arch and <stem>.xyz in the current directory, both or neither.
// Returns the exit status.
int runLogsift(int argc, const char* const* argv, std::istream& in, std::ostream& out);

// The file stem of an identification code: up to its first blank.
std::string stemOf(std::string_view code);

}  // namespace vibmol::extract
