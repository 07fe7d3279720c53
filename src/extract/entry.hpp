// What an archive entry holds, read from its text as logsift copies it:
// its atoms (and their Cartesian coordinates when it has them) and whether it
// holds a Hessian.
//
// The entry is read as vibmol reads it: the characters of columns 2-71 of
// each log line (columns 1-70 of the archive file) form one stream, fields
// are separated by the entry's separator, an empty field closes a section and
// an '@' at the start of a field ends the entry. Sections, counted from 1:
// the header, the route, the title, then the charge and multiplicity field
// followed by the atoms; later, the section whose first field starts with
// "Version" (the properties), and after it the Hessian when there is one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vibmol::extract {

// One atom: atomic number and x, y, z in Angstrom, in single precision as the
// geometry file has always carried them.
struct TableAtom {
  int atomicNumber = 0;
  float x = 0.0F, y = 0.0F, z = 0.0F;
};

struct EntrySummary {
  int atoms = 0;           // atom fields that name an element (dummy centres left out)
  bool zMatrix = false;    // the first atom field has no comma: a Z-matrix
  bool cartesian = false;  // the first atom field has commas: x, y, z per atom
  bool hessian = false;    // a section follows the properties section
  std::vector<TableAtom> coordinates;  // the Cartesian atoms, in the entry's frame
  // Why the Cartesian atoms cannot be used (empty when they can): an unknown
  // symbol, a field without x, y and z, an unreadable value. Names the log line.
  std::string problem;
};

// A real as logs and archives write it: the leading zero optional (".000000",
// "-.367179"), a D or E exponent allowed, no blanks. Converted straight to
// single precision, so the value is the float nearest the decimal text.
bool parseLogReal(std::string_view text, float& value);

// Atomic number of an element symbol as the archive writes it ("C", "Cl"),
// 1..86, or -1 when there is none (dummy centres "X", ghosts "Bq").
int elementNumber(std::string_view symbol);

class EntryParser {
 public:
  // Starts a new entry; `logName` names the log in problems.
  void start(char separator, std::string_view logName);
  // Feeds one log line of the entry (80 columns) with its line number.
  void feedLine(std::string_view line80, long lineNumber);
  // The summary; the entry's last line has been fed.
  EntrySummary& finish();

 private:
  void endField();
  void atomField();

  char sep_ = '\\';
  std::string logName_;
  bool done_ = false, atFieldStart_ = true, keep_ = true;
  int section_ = 1, fieldIndex_ = 0, versionSection_ = 0;
  std::size_t fieldLength_ = 0;
  std::string field_;  // the first kFieldKept characters of a field that is read
  long line_ = 0, fieldLine_ = 0;
  EntrySummary summary_;
};

}  // namespace vibmol::extract
