// Reader of the archive entry <stem>.arch, field by field, in the phases the
// driver calls: atoms (or <stem>.xyz), the properties section, then the
// Hessian and the gradient. Errors are textio::RunError naming the file and line.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "input/molecule.hpp"

namespace vibmol::input {

constexpr int kFieldCapacity = 256;
constexpr int kMaxDipoleDerivatives = 9 * kMaxAtoms;             // 900
constexpr int kMaxHessian = kMaxCoords * (kMaxCoords + 1) / 2;    // 45150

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
};

using FieldBuffer = std::array<char, kFieldCapacity>;

// Returns +k (field of k characters ended at sep1), -k (ended at sep2), 0 for
// an empty field at sep1, -1 for an empty field at sep2. End of file throws,
// naming `what` ("the Hessian").
int readArchiveField(ArchiveReader& reader, FieldBuffer& buffer, char sep1, char sep2,
                     int width, bool restart, std::string_view what);

// (F20.10) of the text; throws RunError with the reader's file and line when
// it is not a number.
double archiveNumber(std::string_view text, const ArchiveReader& reader);

// Header, atoms (or <stem>.xyz on the Z-matrix path), and the report section
// "atoms & coordinates". Fills the molecule except the masses.
void readArchiveAtoms(ArchiveReader& reader, std::string_view stem, Molecule& molecule,
                      std::ostream& report, std::ostream& console);

struct ArchiveProperties {
  bool hasDipoleDerivatives = false;
  int dipoleCount = 0;
  int externalModeCount = 0;
};

// The properties section: dipole derivatives (into `dipole`, at most 900)
// and the point group. Checks the dipole count against 9N when present.
ArchiveProperties readArchiveProperties(ArchiveReader& reader, const Molecule& molecule,
                                        std::span<double> dipole);

// Hessian triangle (hartree/bohr^2, lower triangle by rows) and gradient
// (hartree/bohr); checks both counts against N.
void readArchiveForceField(ArchiveReader& reader, const Molecule& molecule,
                           std::span<double> hessian, std::span<double> gradient);

}  // namespace vibmol::input
