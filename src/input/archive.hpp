// Reader of the archive entry <stem>.arch, field by field, in the phases the
// driver calls: atoms (or <stem>.xyz), the properties section, then the
// Hessian and the gradient. Errors are textio::RunError naming the file and
// line ("water.arch:12: expected a number, found 'x1y2'"); the driver adds
// the program name in front.
//
// The entry is the stream of columns 1..70 of successive lines, each line
// read as 80 characters (a CR before the LF dropped, short lines padded with
// blanks, columns 71..80 never used). Columns are 1-based here, as in the
// stream's own description; buffer position k of a field is buffer[k - 1].
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "input/molecule.hpp"

namespace vibmol::input {

constexpr int kFieldCapacity = 256;

// Reader state for the whole run: the line last read and the column of the
// next character (1-based, 0 before the first line). `separator` is the
// entry's field separator, taken from the second character of its first line.
struct ArchiveReader {
  std::istream* in = nullptr;
  std::string fileName;
  long lineNumber = 0;
  std::string line;   // always 80 characters
  int column = 0;
  char separator = '\\';
  long fieldLine = 0;  // line on which the last field began (for messages)
  // The file the atoms came from: the archive itself, or <stem>.xyz when the
  // entry gives a Z-matrix (set by readArchiveAtoms).
  std::string geometryFile;
};

using FieldBuffer = std::array<char, kFieldCapacity>;

// Returns +k (field of k characters ended at sep1), -k (ended at sep2), 0 for
// an empty field at sep1, -1 for an empty field at sep2. Only the first 256
// characters of a longer field are stored; k counts them all. An '@' as sep2
// ends a field only where it is the field's first character (elsewhere it is
// text, as in an e-mail address). End of file throws, naming `what` ("the Hessian").
int readArchiveField(ArchiveReader& reader, FieldBuffer& buffer, char sep1, char sep2,
                     int width, bool restart, std::string_view what);

// The value of one whole field (the text between its separators), read as
// Fw.10 (implied decimals, E/D exponents) however long it is. Blanks may pad
// it on either side; an empty or all-blank field is 0, as a blank Fortran
// field reads. Anything else that is not exactly one number (a blank inside
// it, trailing text, a lone sign or point, a value beyond the range of
// reals) throws RunError naming the reader's file, the field's line and the
// field.
double archiveNumber(std::string_view text, const ArchiveReader& reader);

// The charge/multiplicity field before the atoms ("0,1"). Both are 0 when the
// field does not hold two whole numbers, a multiplicity below 1 among them:
// nothing in the described analysis reads it, so an odd field is no error.
struct ArchiveHeader {
  int charge = 0;
  int multiplicity = 0;
};

// Largest magnitude a real archive holds, per kind of value: anything beyond
// it is a corrupted entry, not a molecule, and would only fill the report
// with asterisks and NaN.
struct ValueLimit {
  double bound;        // |value| above this is refused
  const char* what;    // "coordinate"
  const char* text;    // the bound as the message shows it, units included
};
inline constexpr ValueLimit kCoordinateLimit{1e4, "coordinate", "1e4 Angstrom"};
inline constexpr ValueLimit kHessianLimit{1e4, "Hessian element", "1e4"};
inline constexpr ValueLimit kGradientLimit{1e4, "gradient value", "1e4"};
inline constexpr ValueLimit kDipoleDerivativeLimit{1e4, "dipole derivative", "1e4"};
inline constexpr ValueLimit kPolarizabilityDerivativeLimit{1e10, "polarizability derivative",
                                                           "1e10"};

// archiveNumber, then refused when its magnitude is above the limit:
// "water.arch:12: Hessian element '1d300' above the limit of 1e4 in absolute value".
double archiveNumber(std::string_view text, const ArchiveReader& reader, const ValueLimit& limit);

// Header, atoms (or <stem>.xyz on the Z-matrix path), and the report section
// "atoms & coordinates". Fills the molecule except the masses. The first line
// of the entry is read here; its second character (a backslash or a vertical
// bar) becomes reader.separator. Coordinates in Angstrom. An unknown symbol
// gives atomic number -1 (the caller decides what to do with it).
ArchiveHeader readArchiveAtoms(ArchiveReader& reader, std::string_view stem, Molecule& molecule,
                      std::ostream& report, std::ostream& console);

struct ArchiveProperties {
  bool hasDipoleDerivatives = false;
  int dipoleCount = 0;
  int externalModeCount = 0;
  bool hasPolarDerivatives = false;
  int polarCount = 0;
  // HF= (hartree): the energy of the entry's own geometry; empty without the field.
  std::optional<double> electronicEnergy;
  // PG= as written, up to any '[' and without trailing blanks ("C02V", "C*V");
  // empty without the field.
  std::string pointGroup;
};

// The properties section: dipole derivatives (into `dipole`, archive order,
// never beyond its size), polarizability derivatives (into `polar`, likewise),
// the electronic energy and the point group (externalModeCount 5 for a linear
// group, 6 otherwise, 0 without a PG= field). Checks the dipole count against
// 9N and the polarizability count against 18N when the field is present.
//
// `polar` (bohr^2, atomic units): value 6*j + c is the derivative by
// Cartesian coordinate j (0-based, x1, y1, z1, x2, ...) of the polarizability
// component c in the order xx, xy, yy, xz, yz, zz (the lower triangle by rows).
ArchiveProperties readArchiveProperties(ArchiveReader& reader, const Molecule& molecule,
                                        std::span<double> dipole,
                                        std::span<double> polar = {});

// Hessian triangle (hartree/bohr^2, lower triangle by rows: (1,1), (2,1),
// (2,2), ...) and gradient (hartree/bohr, x, y, z atom by atom); checks both
// counts against N (3N(3N+1)/2 and 3N). Never writes beyond the spans.
void readArchiveForceField(ArchiveReader& reader, const Molecule& molecule,
                           std::span<double> hessian, std::span<double> gradient);

}  // namespace vibmol::input
