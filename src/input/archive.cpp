// Reader of the archive entry: fields of columns 1..70 of each line, split at
// the entry's separator, with comma-separated values inside some fields.
// Columns and buffer positions are 1-based in this file, as the stream is
// described; buffer position k is buffer[k - 1].
#include "input/archive.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

#include "input/elements.hpp"
#include "textio/textio.hpp"

namespace vibmol::input {
namespace {

using textio::RunError;

constexpr int kLineLength = 80;
// Saturation point of the field length, so that a file without any
// separator cannot overflow the count.
constexpr int kMaxCountedLength = INT_MAX / 2;
// Why the atom count is bounded: the records, not the storage.
constexpr const char* kAtomLimitReason =
    " (the three-digit atom fields of the coordinate cards and the three-digit mode file "
    "numbers allow at most 333 atoms, 999 Cartesian coordinates)";

// Reads the next line as 80 characters; false at end of file.
bool nextLine(ArchiveReader& reader) {
  if (reader.in == nullptr || !std::getline(*reader.in, reader.line)) {
    reader.line.assign(kLineLength, ' ');
    return false;
  }
  if (!reader.line.empty() && reader.line.back() == '\r') reader.line.pop_back();
  reader.line.resize(kLineLength, ' ');
  ++reader.lineNumber;
  return true;
}

// One field as readArchiveField describes it. `length` is the number of
// characters of the field (so an empty field ended at sep2, code -1, has
// length 0). Returns false at end of file.
bool readField(ArchiveReader& reader, FieldBuffer& buffer, char sep1, char sep2, int width,
               bool restart, int& code, int& length) {
  width = std::clamp(width, 1, kLineLength);
  if (restart || reader.column <= 0 || reader.column > width) {
    if (!nextLine(reader)) return false;
    reader.column = 1;
  }
  reader.fieldLine = reader.lineNumber;
  char ch = reader.line[reader.column - 1];
  if (ch == sep1) {
    ++reader.column;
    code = length = 0;
    return true;
  }
  if (ch == sep2) {
    ++reader.column;
    code = -1;
    length = 0;
    return true;
  }
  // The end mark '@' counts only at the start of a field; inside one it is
  // text (an e-mail address in the user field).
  const bool sep2EndsInside = sep2 != '@';
  int k = 1;
  for (;;) {
    if (k <= kFieldCapacity) buffer[k - 1] = reader.line[reader.column - 1];
    if (reader.column == width) {
      if (!nextLine(reader)) return false;
      reader.column = 1;
    } else {
      ++reader.column;
    }
    ch = reader.line[reader.column - 1];
    if (ch == sep1) {
      ++reader.column;
      code = length = k;
      return true;
    }
    if (sep2EndsInside && ch == sep2) {
      ++reader.column;
      code = -k;
      length = k;
      return true;
    }
    if (k < kMaxCountedLength) ++k;
  }
}

[[noreturn]] void endOfFile(const ArchiveReader& reader, std::string_view what) {
  throw RunError(textio::located(reader.fileName, 0,
                                 "end of file while reading " + std::string(what)));
}

[[noreturn]] void endOfFileCounting(const ArchiveReader& reader, std::string_view what,
                                    int needed, int read) {
  throw RunError(textio::located(reader.fileName, 0,
                                 "end of file while reading " + std::string(what) + " (" +
                                     std::to_string(needed) + " values needed, " +
                                     std::to_string(read) + " read)"));
}

// Buffer positions from..to (1-based, inclusive) of a field of `length`
// characters, limited to what was stored; empty when the range is empty or reversed.
std::string_view slice(const FieldBuffer& buffer, int length, int from, int to) {
  to = std::min({to, length, kFieldCapacity});
  from = std::max(from, 1);
  if (to < from) return {};
  return std::string_view(buffer.data() + (from - 1), static_cast<std::size_t>(to - from + 1));
}

// Whether the field itself (not text left over from a longer one) starts with `prefix`.
bool fieldStartsWith(const FieldBuffer& buffer, int length, std::string_view prefix) {
  return length >= static_cast<int>(prefix.size()) &&
         slice(buffer, length, 1, static_cast<int>(prefix.size())) == prefix;
}

// A "PG=" field sets the number of external modes: 5 for a linear point
// group (C*V, D*H: '*' in position 5), 6 for any other.
void pointGroupTest(const FieldBuffer& buffer, int length, ArchiveProperties& properties) {
  if (!fieldStartsWith(buffer, length, "PG=")) return;
  properties.externalModeCount = (length >= 5 && buffer[4] == '*') ? 5 : 6;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The point group as written: the text after "PG=" up to any '[', without
// the blanks around it.
std::string pointGroupText(const FieldBuffer& buffer, int length) {
  std::string_view text = slice(buffer, length, 4, length);
  text = text.substr(0, text.find('['));
  return trimmed(text);
}

// A whole number, blanks around it allowed.
bool wholeNumber(std::string_view text, int& value) {
  return textio::parseWholeNumber(trimmed(text), value);
}

// The field "charge,multiplicity" of `code` characters (readArchiveField's code).
ArchiveHeader chargeAndMultiplicity(const FieldBuffer& buffer, int code) {
  const int length = code < 0 ? -code : code;
  const std::string_view text = slice(buffer, length, 1, length);
  const auto comma = text.find(',');
  ArchiveHeader h;
  int charge = 0, multiplicity = 0;
  if (comma == std::string_view::npos || !wholeNumber(text.substr(0, comma), charge) ||
      !wholeNumber(text.substr(comma + 1), multiplicity) || multiplicity < 1)
    return h;
  h.charge = charge;
  h.multiplicity = multiplicity;
  return h;
}

// Only kFieldCapacity characters of a field are kept: a longer value would
// be read cut short.
void valueFitsBuffer(const ArchiveReader& reader, int length) {
  if (length > kFieldCapacity)
    throw RunError(textio::located(reader.fileName, reader.fieldLine,
                                   "a value of " + std::to_string(length) +
                                       " characters (at most " + std::to_string(kFieldCapacity) +
                                       " are read)"));
}

// Reads comma-separated values up to the end of the current field into
// `values` (never beyond its size) and returns how many the field holds.
// `needed` only serves the end-of-file message. An empty last piece (a
// separator right after a comma) is no value.
int readValues(ArchiveReader& reader, FieldBuffer& buffer, std::span<double> values,
               int firstIndex, std::string_view what, int needed, const ValueLimit& limit) {
  const char sep = reader.separator;
  int count = firstIndex;
  int length = 0;
  auto store = [&](std::string_view text) {
    valueFitsBuffer(reader, length);
    const double v = archiveNumber(text, reader, limit);
    if (count < static_cast<int>(values.size())) values[count] = v;
    ++count;
  };
  int code = 0;
  for (;;) {
    if (!readField(reader, buffer, ',', sep, 70, false, code, length))
      endOfFileCounting(reader, what, needed, count);
    if (code >= 0) {
      store(slice(buffer, length, 1, length));
      continue;
    }
    if (length > 0) store(slice(buffer, length, 1, length));
    return count;
  }
}

[[noreturn]] void countMismatch(const ArchiveReader& reader, std::string_view what, int found,
                                int expected, int atoms, std::string_view rule) {
  throw RunError(textio::located(
      reader.fileName, 0,
      std::string(what) + " holds " + std::to_string(found) + " values, " +
          std::to_string(expected) + " expected for " + std::to_string(atoms) + " atoms (" +
          std::string(rule) + ")"));
}

// Atoms from <stem>.xyz: line 1 the count, line 2 a title, then atomic
// number, x, y, z (Angstrom) per atom, all read free-form.
void readXyzAtoms(std::string_view stem, Molecule& molecule) {
  const std::string name = std::string(stem) + ".xyz";
  // A folder opens as a stream that fails at its first read: name it instead.
  std::error_code error;
  if (std::filesystem::is_directory(name, error))
    throw RunError(textio::located(name, 0, "is a directory, not a file"));
  std::ifstream file(name);
  if (!file)
    throw RunError(textio::located(
        name, 0, "cannot open the file (the archive gives a Z-matrix, so the atoms are read from it)"));
  textio::LineSource source(file, name);

  int count = 0;
  const textio::FreeTarget countTarget[] = {textio::FreeTarget::integer(count)};
  textio::freeReadOrThrow(source, countTarget, "the atom count");
  if (count < 1 || count > kMaxAtoms)
    throw RunError(textio::located(name, source.lineNumber(),
                                   "atom count " + std::to_string(count) + " outside 1.." +
                                       std::to_string(kMaxAtoms) + kAtomLimitReason));
  molecule.resize(count);
  std::string title;
  if (!source.getLine(title))
    throw RunError(textio::located(name, 0, "end of file while reading the title line"));

  for (int a = 0; a < count; ++a) {
    int z = 0;
    double x = 0.0, y = 0.0, zc = 0.0;
    const textio::FreeTarget targets[] = {
        textio::FreeTarget::integer(z), textio::FreeTarget::real(x),
        textio::FreeTarget::real(y), textio::FreeTarget::real(zc)};
    textio::freeReadOrThrow(source, targets, "atom " + std::to_string(a + 1));
    // Refused here, before any symbol is looked up: the table ends at radon (86).
    if (z < 1 || z > kElementCount)
      throw RunError(textio::located(name, source.lineNumber(),
                                     "atomic number " + std::to_string(z) + " of atom " +
                                         std::to_string(a + 1) + " outside 1.." +
                                         std::to_string(kElementCount)));
    for (const double c : {x, y, zc}) {
      if (std::fabs(c) <= kCoordinateLimit.bound) continue;
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", c);
      throw RunError(textio::located(name, source.lineNumber(),
                                     std::string(kCoordinateLimit.what) + " " + shown +
                                         " of atom " + std::to_string(a + 1) +
                                         " above the limit of " + kCoordinateLimit.text +
                                         " in absolute value"));
    }
    const std::string_view symbol = elementSymbol(z);
    molecule.atomicNumber[a] = z;
    molecule.symbol[a] = {symbol[0], symbol[1]};
    molecule.x[a] = x;
    molecule.y[a] = y;
    molecule.z[a] = zc;
  }
}

// One atom field "symbol,x,y,z" (or "symbol,extra,x,y,z") of `length` characters.
void storeAtomField(const FieldBuffer& buffer, int length, const ArchiveReader& reader,
                    Molecule& molecule, int a) {
  const int stored = std::min(length, kFieldCapacity);
  int c1 = 0;                 // the first comma
  int lastThree[3] = {0, 0, 0};  // the last three commas, oldest first
  int commaCount = 0;
  for (int p = 1; p <= stored; ++p) {
    if (buffer[p - 1] != ',') continue;
    if (commaCount == 0) c1 = p;
    lastThree[0] = lastThree[1];
    lastThree[1] = lastThree[2];
    lastThree[2] = p;
    ++commaCount;
  }
  int cx = c1, cy = c1, cz = c1;  // the commas before x, y and z
  if (commaCount >= 3) {
    // x, y, z are the last three values ("O,0,x,y,z" carries an extra one).
    cx = lastThree[0];
    cy = lastThree[1];
    cz = lastThree[2];
  } else if (commaCount == 2) {
    // The third search finds nothing and repeats the second position, so
    // "C,1.0,2.0" is x = 1.0, y empty (0.0), z = 2.0.
    cy = cz = lastThree[2];
  }
  const char s0 = c1 - 1 >= 1 ? buffer[0] : ' ';
  const char s1 = c1 - 1 >= 2 ? buffer[1] : ' ';
  molecule.symbol[a] = {s0, s1};
  molecule.atomicNumber[a] = elementNumber(molecule.symbolOf(a));
  molecule.x[a] = archiveNumber(slice(buffer, length, cx + 1, cy - 1), reader, kCoordinateLimit);
  molecule.y[a] = archiveNumber(slice(buffer, length, cy + 1, cz - 1), reader, kCoordinateLimit);
  molecule.z[a] = archiveNumber(slice(buffer, length, cz + 1, length), reader, kCoordinateLimit);
}

}  // namespace

int readArchiveField(ArchiveReader& reader, FieldBuffer& buffer, char sep1, char sep2,
                     int width, bool restart, std::string_view what) {
  int code = 0, length = 0;
  if (!readField(reader, buffer, sep1, sep2, width, restart, code, length))
    endOfFile(reader, what);
  return code;
}

double archiveNumber(std::string_view text, const ArchiveReader& reader) {
  // The whole field is the value, blanks on either side aside: "0.618  JUNK"
  // or a 25-character number must not be cut to its first 20 characters.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0.0;  // empty or blank: 0, as a blank field reads
  const std::string_view number = text.substr(first, text.find_last_not_of(' ') - first + 1);
  double value = 0.0;
  // Fw.d input drops inner blanks, which would join "0.5  7" into 0.57; and
  // it reads a lone sign or point as 0. Neither is one number.
  const bool oneNumber = number.find_first_of(" \t") == std::string_view::npos &&
                         number.find_first_of("0123456789") != std::string_view::npos;
  if (!oneNumber || !textio::parseFixedReal(number, 10, value))
    throw RunError(textio::located(reader.fileName, reader.fieldLine,
                                   "expected a number, found '" + trimmed(text) + "'"));
  return value;
}

double archiveNumber(std::string_view text, const ArchiveReader& reader, const ValueLimit& limit) {
  const double value = archiveNumber(text, reader);
  if (std::fabs(value) > limit.bound)
    throw RunError(textio::located(reader.fileName, reader.fieldLine,
                                   std::string(limit.what) + " '" + trimmed(text) +
                                       "' above the limit of " + limit.text +
                                       " in absolute value"));
  return value;
}

ArchiveHeader readArchiveAtoms(ArchiveReader& reader, std::string_view stem, Molecule& molecule,
                               std::ostream& report, std::ostream& console) {
  FieldBuffer buffer;
  buffer.fill(' ');
  reader.lineNumber = 0;
  reader.column = 0;
  if (!nextLine(reader)) endOfFile(reader, "the header of the entry");
  reader.column = 1;
  // Entries of some program versions separate their fields by a vertical bar.
  reader.separator = reader.line[1] == '|' ? '|' : '\\';
  const char sep = reader.separator;

  auto field = [&](std::string_view what) {
    return readArchiveField(reader, buffer, sep, '@', 70, false, what);
  };

  // Header: thirteen fields, then everything up to the next empty field
  // (the title section), then the charge and multiplicity.
  for (int i = 0; i < 13; ++i) field("the header of the entry");
  while (field("the header of the entry") > 0) {
  }
  const ArchiveHeader header =
      chargeAndMultiplicity(buffer, field("the header of the entry"));

  molecule.resize(0);
  reader.geometryFile = reader.fileName;
  bool zMatrix = false;
  int r = field("the atoms");
  while (r > 0) {
    // Only 256 characters of a field are kept: a longer atom field would lose
    // its coordinates without a word.
    if (r > kFieldCapacity)
      throw RunError(textio::located(reader.fileName, reader.fieldLine,
                                     "an atom field of " + std::to_string(r) +
                                         " characters (at most " +
                                         std::to_string(kFieldCapacity) + " are read)"));
    if (std::find(buffer.begin(), buffer.begin() + std::min(r, kFieldCapacity), ',') ==
        buffer.begin() + std::min(r, kFieldCapacity)) {
      zMatrix = true;
      break;
    }
    if (molecule.atomCount == kMaxAtoms)
      throw RunError(textio::located(reader.fileName, reader.fieldLine,
                                     "more than " + std::to_string(kMaxAtoms) + " atoms" +
                                         kAtomLimitReason));
    molecule.resize(molecule.atomCount + 1);
    storeAtomField(buffer, r, reader, molecule, molecule.atomCount - 1);
    r = field("the atoms");
  }

  if (zMatrix) {
    textio::freeWrite(console, "archive record contains Z-matrix rather than");
    textio::freeWrite(console, "Cartesian coordinates --- reading from .xyz file");
    console.flush();
    reader.geometryFile = std::string(stem) + ".xyz";
    // The rows of the Z-matrix up to its first empty field, dummy centres
    // ("X", "X1", ...) left out as logsift leaves them out of <stem>.xyz.
    auto isDummy = [&](int length) {
      const int n = std::min(length, kFieldCapacity);
      return n > 0 && (buffer[0] == 'X' || buffer[0] == 'x') &&
             (n == 1 || !std::isalpha(static_cast<unsigned char>(buffer[1])));
    };
    int rows = isDummy(r) ? 0 : 1;
    readXyzAtoms(stem, molecule);
    // Pass over the Z-matrix and its variables up to the first field of the
    // properties section.
    bool inRows = true;
    for (;;) {
      const int v = field("the atoms (looking for the Version field)");
      if (fieldStartsWith(buffer, v, "Version")) break;
      // The rows end at the empty field, or at the first variable when an
      // entry runs the two sections together.
      const auto end = buffer.begin() + std::min(v, kFieldCapacity);
      if (v == 0 || std::find(buffer.begin(), end, '=') != end) inRows = false;
      else if (inRows && !isDummy(v)) ++rows;
    }
    // Otherwise the mismatch would show first as a count of dipole derivatives.
    if (rows != molecule.atomCount)
      throw RunError(textio::located(
          reader.geometryFile, 0,
          "holds " + std::to_string(molecule.atomCount) + " atoms, the Z-matrix of " +
              reader.fileName + " " + std::to_string(rows) +
              " (the geometry belongs to another molecule)"));
  } else if (molecule.atomCount == 0) {
    throw RunError(textio::located(reader.fileName, reader.fieldLine,
                                   "no atoms in the entry (1 to " + std::to_string(kMaxAtoms) +
                                       " needed)"));
  }

  static const textio::EditList heading("(/,7X,'atoms & coordinates',/,28X,'x',11X,'y',11X,'z')");
  static const textio::EditList atomLine("(10X,I5,3X,A2,3F12.7)");
  textio::write(report, heading);
  for (int a = 0; a < molecule.atomCount; ++a) {
    textio::write(report, atomLine, a + 1, molecule.symbolOf(a), molecule.x[a], molecule.y[a],
                  molecule.z[a]);
  }
  return header;
}

namespace {

// The character that starts the next field, with the next line loaded when
// the current one is used up, just as readField would load it.
char nextFieldStart(ArchiveReader& reader, std::string_view what) {
  if (reader.column <= 0 || reader.column > 70) {
    if (!nextLine(reader)) endOfFile(reader, what);
    reader.column = 1;
  }
  return reader.line[reader.column - 1];
}

}  // namespace

ArchiveProperties readArchiveProperties(ArchiveReader& reader, const Molecule& molecule,
                                        std::span<double> dipole, std::span<double> polar) {
  FieldBuffer buffer;
  buffer.fill(' ');
  ArchiveProperties properties;
  const char sep = reader.separator;
  const int needed = 9 * molecule.atomCount;
  const int neededPolar = 18 * molecule.atomCount;
  constexpr std::string_view kWhat = "the properties section";

  int code = 0, length = 0;
  long dipoleLine = 0;  // where DipoleDeriv= was first given
  long polarLine = 0;   // where PolarDeriv= was first given
  auto next = [&](char sep1, char sep2) {
    if (!readField(reader, buffer, sep1, sep2, 70, false, code, length)) endOfFile(reader, kWhat);
  };

  // The first piece of a field (up to its first comma, or all of it) has just
  // been read: takes what it names and reports whether the rest of the field
  // was read with it. `afterDipole`: the field right after Dipole=, the only
  // place where the dipole derivatives count.
  auto takePiece = [&](bool afterDipole) {
    if (afterDipole && fieldStartsWith(buffer, length, "DipoleDeriv=")) {
      // A second pair is refused: which of the two would be the molecule's?
      if (properties.hasDipoleDerivatives)
        throw RunError(textio::located(reader.fileName, reader.fieldLine,
                                       "DipoleDeriv= given a second time (first on line " +
                                           std::to_string(dipoleLine) + ")"));
      dipoleLine = reader.fieldLine;
      properties.hasDipoleDerivatives = true;
      // The first value shares its piece with the name; a piece that ended
      // at the separator was the whole field, with that one value.
      valueFitsBuffer(reader, length);
      const double first =
          archiveNumber(slice(buffer, length, 13, length), reader, kDipoleDerivativeLimit);
      if (!dipole.empty()) dipole[0] = first;
      properties.dipoleCount =
          code >= 0 ? readValues(reader, buffer, dipole, 1, "the dipole derivatives", needed,
                                 kDipoleDerivativeLimit)
                    : 1;
      return true;
    }
    if (fieldStartsWith(buffer, length, "PolarDeriv=")) {
      // Read whole, like the dipole derivatives: 2588 characters in a real entry.
      if (properties.hasPolarDerivatives)
        throw RunError(textio::located(reader.fileName, reader.fieldLine,
                                       "PolarDeriv= given a second time (first on line " +
                                           std::to_string(polarLine) + ")"));
      polarLine = reader.fieldLine;
      properties.hasPolarDerivatives = true;
      valueFitsBuffer(reader, length);
      const double first = archiveNumber(slice(buffer, length, 12, length), reader,
                                         kPolarizabilityDerivativeLimit);
      if (!polar.empty()) polar[0] = first;
      properties.polarCount =
          code >= 0 ? readValues(reader, buffer, polar, 1, "the polarizability derivatives",
                                 neededPolar, kPolarizabilityDerivativeLimit)
                    : 1;
      return true;
    }
    if (fieldStartsWith(buffer, length, "HF=")) {
      // A scan lists one energy per point; a frequency entry has one.
      properties.electronicEnergy = archiveNumber(slice(buffer, length, 4, length), reader);
    } else if (fieldStartsWith(buffer, length, "PG=")) {
      pointGroupTest(buffer, length, properties);
      properties.pointGroup = pointGroupText(buffer, length);
    }
    return code < 0;
  };

  // A field that starts with the separator or '@' ends the section, as the
  // whole-field read with those two separators would find.
  for (;;) {
    const char start = nextFieldStart(reader, kWhat);
    if (start == sep || start == '@') {
      next(sep, '@');
      break;
    }
    next(',', sep);
    if (fieldStartsWith(buffer, length, "Dipole=")) {
      // Dipole= itself holds three values; pass over them to the next field.
      if (code >= 0) next(sep, sep);
      next(',', sep);
      // Any other field: its first piece may still be the point group;
      // the rest of it is passed over (unless that piece was all of it).
      if (!takePiece(true) && code >= 0) next(sep, '@');
    } else if (!takePiece(false)) {
      next(sep, sep);
    }
  }

  if (properties.hasDipoleDerivatives && properties.dipoleCount != needed)
    countMismatch(reader, "the dipole derivatives section", properties.dipoleCount, needed,
                  molecule.atomCount, "9N");
  if (properties.hasPolarDerivatives && properties.polarCount != neededPolar)
    countMismatch(reader, "the polarizability derivatives section", properties.polarCount,
                  neededPolar, molecule.atomCount, "18N");
  return properties;
}

void readArchiveForceField(ArchiveReader& reader, const Molecule& molecule,
                           std::span<double> hessian, std::span<double> gradient) {
  FieldBuffer buffer;
  buffer.fill(' ');
  const int n = molecule.atomCount;
  const int neededHessian = 3 * n * (3 * n + 1) / 2;
  const int neededGradient = 3 * n;

  const int hessianCount = readValues(reader, buffer, hessian, 0, "the Hessian", neededHessian, kHessianLimit);
  if (hessianCount != neededHessian)
    countMismatch(reader, "the Hessian", hessianCount, neededHessian, n, "3N(3N+1)/2");

  // The empty field that ends the Hessian section.
  int code = 0, length = 0;
  if (!readField(reader, buffer, reader.separator, '@', 70, false, code, length))
    endOfFileCounting(reader, "the gradient", neededGradient, 0);

  const int gradientCount = readValues(reader, buffer, gradient, 0, "the gradient", neededGradient, kGradientLimit);
  if (gradientCount != neededGradient)
    countMismatch(reader, "the gradient", gradientCount, neededGradient, n, "3N");
}

}  // namespace vibmol::input
