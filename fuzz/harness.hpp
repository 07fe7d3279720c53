// The bodies of the fuzz targets, shared with the regression tests so that a
// saved input is replayed through exactly the code that found it.
//
// Each case takes arbitrary bytes and must end normally or with
// textio::RunError (a refused input is an ordinary outcome). Anything else
// -- another exception, a crash, a sanitizer report, a broken contract
// checked below -- is a fault. Broken contracts call contractFailure(),
// which the fuzz targets turn into an abort and the tests into a failure.
// Each case returns true when the input went all the way through without a
// RunError (for the scan: and an entry was accepted), false when refused.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coords/cards.hpp"
#include "coords/dialogue.hpp"
#include "driver/driver.hpp"
#include "extract/extract.hpp"
#include "input/archive.hpp"
#include "input/elements.hpp"
#include "input/molecule.hpp"
#include "textio/textio.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::fuzzing {

// Raised when an entry point ends "successfully" with results that break
// its own documented contract.
struct ContractFailure {
  std::string what;
};

[[noreturn]] inline void contractFailure(std::string what) { throw ContractFailure{std::move(what)}; }

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A stream that drops everything (report and console of the readers).
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline std::ostream& nullStream() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  stream.clear();
  return stream;
}

// ---------------------------------------------------------------------------
// Archive reader.
//
// The input is the text of <stem>.arch. A line that is exactly "%xyz"
// splits it: what follows is <stem>.xyz (read on the Z-matrix path).
// Without it the Z-matrix path finds a small valid water molecule.

inline constexpr std::string_view kXyzMarker = "\n%xyz\n";
inline constexpr std::string_view kDefaultXyz =
    "    3\n"
    " water\n"
    "    8        0.0000000000        0.0000000000        0.1173000000\n"
    "    1        0.0000000000        0.7572000000       -0.4692000000\n"
    "    1        0.0000000000       -0.7572000000       -0.4692000000\n";

// An independent reading of the same entry, on the stream of columns 1..70
// of its lines taken as one string (the reader walks lines and columns
// instead), for the Cartesian path: what the reader hands back must be what
// this reading finds. Numbers go through the reader's own archiveNumber, so
// only the walk over fields and values is compared.
struct ReferenceArchive {
  int atomCount = 0;
  std::vector<std::array<double, 3>> xyz;  // NaN where the field's form is not judged
  bool hasDipole = false;
  int dipoleCount = 0;
  int externalModeCount = 0;
  std::vector<double> dipole, hessian, gradient;
};

class ReferenceStream {
 public:
  explicit ReferenceStream(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(start, end - start));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line.resize(80, ' ');
      stream_ += line.substr(0, 70);
      start = end + 1;
    }
  }
  char separator() const { return stream_.size() > 1 && stream_[1] == '|' ? '|' : '\\'; }
  // One field: code +k / -k / 0 / -1 as the reader's, false at the end.
  bool field(char sep1, char sep2, std::string& text, int& code) {
    if (pos_ >= stream_.size()) return false;
    const char first = stream_[pos_];
    if (first == sep1 || first == sep2) {
      ++pos_;
      text.clear();
      code = first == sep1 ? 0 : -1;
      return true;
    }
    const std::size_t start = pos_;
    for (;;) {
      if (++pos_ >= stream_.size()) return false;
      const char c = stream_[pos_];
      if (c == sep1 || (sep2 != '@' && c == sep2)) {
        text = stream_.substr(start, pos_ - start);
        code = c == sep1 ? static_cast<int>(text.size()) : -static_cast<int>(text.size());
        ++pos_;
        return true;
      }
    }
  }

 private:
  std::string stream_;
  std::size_t pos_ = 0;
};

// Empty when the entry is not one this reading judges (a Z-matrix) or when
// it cannot be read; the caller compares only after the reader succeeded.
inline std::optional<ReferenceArchive> referenceArchive(std::string_view arch) {
  ReferenceStream in(arch);
  const char sep = in.separator();
  input::ArchiveReader numbers;  // only names the file in archiveNumber's errors
  numbers.fileName = "reference";
  std::string text;
  int code = 0;
  auto field = [&](char a, char b) {
    if (!in.field(a, b, text, code)) throw textio::RunError("reference: end of entry");
  };
  auto number = [&](std::string_view t) { return input::archiveNumber(t, numbers); };
  auto values = [&](std::vector<double>& out) {
    for (;;) {
      field(',', sep);
      if (code >= 0 || !text.empty()) out.push_back(number(text));
      if (code < 0) return;
    }
  };
  ReferenceArchive r;
  try {
    for (int i = 0; i < 13; ++i) field(sep, '@');
    do field(sep, '@');
    while (code > 0);
    field(sep, '@');
    field(sep, '@');
    while (code > 0) {
      if (text.size() > static_cast<std::size_t>(input::kFieldCapacity)) return std::nullopt;
      std::vector<std::size_t> commas;
      for (std::size_t k = 0; k < text.size(); ++k)
        if (text[k] == ',') commas.push_back(k);
      if (commas.empty()) return std::nullopt;  // a Z-matrix
      std::array<double, 3> xyz{std::nan(""), std::nan(""), std::nan("")};
      if (commas.size() == 3 || commas.size() == 4) {
        // symbol,x,y,z or symbol,extra,x,y,z: the last three pieces.
        const std::size_t c = commas.size() - 3;
        for (int t = 0; t < 3; ++t) {
          const std::size_t from = commas[c + t] + 1;
          const std::size_t to = t < 2 ? commas[c + t + 1] : text.size();
          xyz[t] = number(std::string_view(text).substr(from, to - from));
        }
      }
      r.xyz.push_back(xyz);
      ++r.atomCount;
      field(sep, '@');
    }
    auto pointGroup = [&] {
      if (text.rfind("PG=", 0) == 0) r.externalModeCount = text.size() >= 5 && text[4] == '*' ? 5 : 6;
    };
    field(sep, '@');
    while (code > 0) {
      if (text.rfind("Dipole=", 0) == 0) {
        field(',', sep);
        if (text.rfind("DipoleDeriv=", 0) == 0) {
          // A second Dipole=/DipoleDeriv= pair is a refused entry.
          if (r.hasDipole) return std::nullopt;
          r.hasDipole = true;
          r.dipole.push_back(number(std::string_view(text).substr(12)));
          if (code >= 0) values(r.dipole);
          r.dipoleCount = static_cast<int>(r.dipole.size());
        } else {
          pointGroup();
          if (code >= 0) field(sep, '@');
        }
      } else {
        pointGroup();
      }
      field(sep, '@');
    }
    values(r.hessian);
    field(sep, '@');
    values(r.gradient);
  } catch (const textio::RunError&) {
    return std::nullopt;
  }
  return r;
}

// The reader's results against the reference reading of the same entry.
inline void compareWithReference(std::string_view arch, const Molecule& molecule,
                                 const input::ArchiveProperties& props,
                                 std::span<const double> dipole, std::span<const double> hessian,
                                 std::span<const double> gradient) {
  const std::optional<ReferenceArchive> ref = referenceArchive(arch);
  if (!ref) contractFailure("the reader took an entry that the reference reading cannot");
  const int n = molecule.atomCount;
  if (ref->atomCount != n)
    contractFailure("atoms: reader " + std::to_string(n) + ", reference " +
                    std::to_string(ref->atomCount));
  for (int a = 0; a < n; ++a) {
    const std::array<double, 3> mine{molecule.x[a], molecule.y[a], molecule.z[a]};
    for (int t = 0; t < 3; ++t)
      if (!std::isnan(ref->xyz[a][t]) && ref->xyz[a][t] != mine[t])
        contractFailure("coordinate " + std::to_string(t) + " of atom " + std::to_string(a + 1));
  }
  if (ref->hasDipole != props.hasDipoleDerivatives || ref->externalModeCount != props.externalModeCount)
    contractFailure("properties section read differently");
  auto same = [](std::span<const double> got, const std::vector<double>& want, std::size_t count,
                 const char* what) {
    if (want.size() != count)
      contractFailure(std::string(what) + ": reference finds " + std::to_string(want.size()) +
                      " values where the reader found " + std::to_string(count));
    for (std::size_t k = 0; k < count; ++k)
      if (got[k] != want[k]) contractFailure(std::string(what) + " value " + std::to_string(k + 1));
  };
  if (props.hasDipoleDerivatives) same(dipole, ref->dipole, static_cast<std::size_t>(9 * n), "dipole");
  same(hessian, ref->hessian, static_cast<std::size_t>(3 * n * (3 * n + 1) / 2), "Hessian");
  same(gradient, ref->gradient, static_cast<std::size_t>(3 * n), "gradient");
}

// `stem` is a path without extension in a folder the caller owns; its .xyz
// file is (re)written here only when its text changes.
inline bool archiveCase(std::string_view data, const std::string& stem) {
  std::string_view arch = data;
  std::string_view xyz = kDefaultXyz;
  if (const auto split = data.find(kXyzMarker); split != std::string_view::npos) {
    arch = data.substr(0, split + 1);
    xyz = data.substr(split + kXyzMarker.size());
  }
  static std::string written;
  static std::string writtenFor;
  if (writtenFor != stem || written != xyz) {
    std::ofstream file(stem + ".xyz", std::ios::binary | std::ios::trunc);
    file.write(xyz.data(), static_cast<std::streamsize>(xyz.size()));
    file.close();
    written.assign(xyz);
    writtenFor = stem;
  }

  // Storage sized from the atoms, as the driver sizes it.
  std::vector<double> dipole, hessian, gradient, charges;

  std::istringstream in{std::string(arch)};
  input::ArchiveReader reader;
  reader.in = &in;
  reader.fileName = "fuzz.arch";
  Molecule molecule;
  std::ostream& null = nullStream();
  try {
    // The reader speaks on the console only when it takes the atoms from <stem>.xyz.
    std::ostringstream notice;
    input::readArchiveAtoms(reader, stem, molecule, null, notice);
    const bool readFromXyz = !notice.str().empty();
    if (molecule.atomCount < 1 || molecule.atomCount > kMaxAtoms)
      contractFailure("atom count " + std::to_string(molecule.atomCount) + " accepted");
    const auto n = static_cast<std::size_t>(3 * molecule.atomCount);
    dipole.assign(3 * n, 0.0);
    hessian.assign(n * (n + 1) / 2, 0.0);
    gradient.assign(n, 0.0);
    charges.assign(n / 3, 0.0);
    input::assignStandardMasses(molecule);
    // The driver stops here on an unknown element or mass.
    for (int a = 0; a < molecule.atomCount; ++a) {
      const double mass = molecule.massOf(a);
      if (molecule.atomicNumber[a] < 1 || mass == -1.0 || mass == -2.0) return false;
    }
    const input::ArchiveProperties props =
        input::readArchiveProperties(reader, molecule, dipole);
    if (props.externalModeCount != 0 && props.externalModeCount != 5 &&
        props.externalModeCount != 6)
      contractFailure("externalModeCount " + std::to_string(props.externalModeCount));
    if (props.hasDipoleDerivatives) {
      if (props.dipoleCount != 9 * molecule.atomCount)
        contractFailure("dipole count " + std::to_string(props.dipoleCount) + " accepted");
      driver::aptPopulation(molecule, dipole, "fuzz                ", null, null, null,
                            charges);
    }
    input::readArchiveForceField(reader, molecule, hessian, gradient);
    if (!readFromXyz) compareWithReference(arch, molecule, props, dipole, hessian, gradient);
  } catch (const textio::RunError&) {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The whole vibmol run.
//
// The input is <stem>.arch as for archiveCase (with an optional "%xyz"
// part); a line "%answers" splits off the console input, which is otherwise
// "y" (skip the internal part; the end of input at the isotopomer question
// ends the run normally). Runs in the current folder, which the caller owns:
// every file of the run is written there under the stem "f".

inline constexpr std::string_view kAnswersMarker = "\n%answers\n";

inline bool programCase(std::string_view data) {
  std::string answers = "y\n";
  if (const auto split = data.find(kAnswersMarker); split != std::string_view::npos) {
    answers.assign(data.substr(split + kAnswersMarker.size()));
    data = data.substr(0, split + 1);
  }
  std::string_view arch = data;
  std::string_view xyz = kDefaultXyz;
  if (const auto split = data.find(kXyzMarker); split != std::string_view::npos) {
    arch = data.substr(0, split + 1);
    xyz = data.substr(split + kXyzMarker.size());
  }
  for (const auto& [name, text] : {std::pair{"f.arch", arch}, std::pair{"f.xyz", xyz}}) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const char* const argv[] = {"vibmol", "f", nullptr};
  std::istringstream in(answers);
  std::ostringstream out, err;
  const int status = driver::runVibmol(2, argv, in, out, err);
  // 1 is a refused input; 2 is the run's own verdict that the code is at fault.
  if (status == 2) contractFailure("a fault of the code: " + err.str());
  if (status != 0 && status != 1) contractFailure("exit status " + std::to_string(status));
  if (status == 0 && !err.str().empty()) contractFailure("success with a message: " + err.str());
  return status == 0;
}

// ---------------------------------------------------------------------------
// Card reader and B matrix.
//
// The input is the card file. It is read, then the B matrix is built from
// the set for a fixed non-planar four-atom molecule (HOOH), so that every
// coordinate type has a geometry it can be evaluated on. Every internal
// coordinate is unchanged by a translation of the whole molecule, so each
// finite row of B must be orthogonal to the three translations; rows without
// a linear bend must be orthogonal to the three rotations as well (a linear
// bend takes its plane from a reference direction that B does not follow,
// a fixed point or an atom whose own derivative is not part of the row, so it
// turns with the molecule only where A-C-B is straight).

inline constexpr int kCardAtoms = 4;
inline constexpr std::array<double, kCardAtoms> kCardX{0.0, 0.0, 0.9, -0.4};
inline constexpr std::array<double, kCardAtoms> kCardY{0.0, 1.45, 1.7, -0.6};
inline constexpr std::array<double, kCardAtoms> kCardZ{0.0, 0.0, 0.2, 0.6};

// Whether coordinate k (0-based) of the set is exempt from the rotation
// test: it holds a linear bend, or a term that names one atom twice (such a
// term sits on its own singularity, an angle of 0 or a torsion about a
// zero-length bond, and its derivatives are rounding noise). No three atoms
// of the fixed molecule are on a line, so every other term is regular there.
inline std::vector<bool> rotationExemptCoordinates(const coords::InternalCoordinateSet& set) {
  std::vector<bool> exempt;
  std::array<char, 4> previous{{' ', ' ', ' ', ' '}};
  for (int c = 0; c < set.count; ++c) {
    const coords::CoordinateCard& card = set.cards[static_cast<std::size_t>(c)];
    if (card.mark != 'K' && card.mark != ' ') break;
    const bool blank = std::all_of(card.type.begin(), card.type.end(),
                                   [](char ch) { return ch == ' '; });
    const std::array<char, 4> type = blank ? previous : card.type;
    previous = type;
    if (card.mark == 'K') exempt.push_back(false);
    if (exempt.empty()) continue;
    const std::string_view t(type.data(), 4);
    const bool linear = t == "LIN1" || t == "LIN2";
    const std::size_t fields = (t == "STRE" || t == "INVR") ? 2 : (t == "BEND") ? 3 : 4;
    bool repeated = false;
    for (std::size_t i = 0; i < fields; ++i)
      for (std::size_t j = i + 1; j < fields; ++j)
        repeated = repeated || wilson::atomNumberFromField(card.atoms[i]) ==
                                   wilson::atomNumberFromField(card.atoms[j]);
    if (linear || repeated) exempt.back() = true;
  }
  return exempt;
}

// Largest |sum| over the six rigid motions of the row, each measured against
// the rounding its terms allow (1e-9 of their magnitudes, at least 1e-12: a
// degenerate coordinate that is zero everywhere leaves noise of 1e-16), or -1
// when the row is not finite (a geometry the coordinate is not defined on).
inline double rigidMotionResidual(std::span<const double> row, bool translationsOnly) {
  double worst = 0.0;
  for (double v : row)
    if (!std::isfinite(v)) return -1.0;
  for (int motion = 0; motion < (translationsOnly ? 3 : 6); ++motion) {
    double sum = 0.0, size = 0.0;
    for (int a = 0; a < kCardAtoms; ++a) {
      const std::array<double, 3> r{kCardX[a], kCardY[a], kCardZ[a]};
      std::array<double, 3> d{0.0, 0.0, 0.0};
      if (motion < 3) {
        d[motion] = 1.0;
      } else {
        // e x r for the axis e = motion - 3
        const int e = motion - 3, p = (e + 1) % 3, q = (e + 2) % 3;
        d[q] = r[p];
        d[p] = -r[q];
      }
      for (int t = 0; t < 3; ++t) {
        const double term = row[3 * a + t] * d[t];
        sum += term;
        size += std::fabs(term);
      }
    }
    worst = std::max(worst, std::fabs(sum) / (1e-9 * size + 1e-12));
  }
  return worst;
}

inline bool cardsCase(std::string_view data) {
  static auto set = std::make_unique<coords::InternalCoordinateSet>();
  static std::vector<double> b;
  *set = coords::InternalCoordinateSet{};
  std::istringstream in{std::string(data)};
  std::ostream& null = nullStream();
  try {
    coords::readCoordinateCards(in, "fuzz.cards", *set, null);
    if (set->count < 1 || set->count > static_cast<int>(set->cards.size()))
      contractFailure("card count " + std::to_string(set->count));
    const int ld = std::max(1, wilson::coordinateCapacity(*set));
    b.assign(static_cast<std::size_t>(ld) * 3 * kCardAtoms, 0.0);
    const int q = wilson::buildBMatrix(3 * kCardAtoms, b, ld, kCardX, kCardY, kCardZ, *set, null,
                                       null, 0);
    if (q < 0 || q > ld) contractFailure("coordinate count " + std::to_string(q));
    const std::vector<bool> fixed = rotationExemptCoordinates(*set);
    if (q > 0 && static_cast<int>(fixed.size()) != q)
      contractFailure(std::to_string(q) + " coordinates built from " +
                      std::to_string(fixed.size()) + " K cards");
    std::vector<double> row(3 * kCardAtoms);
    for (int k = 0; k < q; ++k) {
      for (int x = 0; x < 3 * kCardAtoms; ++x)
        row[static_cast<std::size_t>(x)] = b[static_cast<std::size_t>(x) * ld + k];
      const double residual = rigidMotionResidual(row, fixed[static_cast<std::size_t>(k)]);
      if (residual > 1.0)
        contractFailure("coordinate " + std::to_string(k + 1) +
                         " moves under a rigid motion (residual " +
                        std::to_string(residual) + ")");
    }
  } catch (const textio::RunError&) {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Free-form reader and console.
//
// The first byte chooses the targets of the free-form read: bits 0-2 give
// 1..8 values, bits 3-7 (and for the sixth and later values, bit 7 again)
// make value k an integer or a real. The rest is the text read, first by
// freeRead, then, from its start again, as the console's standard input
// for readInts, readYes and readText.

// An independent reading of the free-form rules, to hold freeRead against:
// lines split at LF (a CR before it dropped), items separated by blanks,
// commas or tabs. A whole number is a sign and digits within int. For reals
// only the plain forms are judged here ([sign]digits[.digits][E[sign]digits]
// and the like, read with strtod); other items are taken as freeRead took them.
inline std::vector<std::string> referenceLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

inline bool referenceWhole(std::string_view t, int& value) {
  const bool negative = !t.empty() && t[0] == '-';
  std::size_t k = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (k == t.size()) return false;
  for (std::size_t i = k; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  while (k + 1 < t.size() && t[k] == '0') ++k;  // leading zeros carry nothing
  if (t.size() - k > 10) return false;
  const long long magnitude = std::stoll(std::string(t.substr(k)));
  const long long v = negative ? -magnitude : magnitude;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  value = static_cast<int>(v);
  return true;
}

// 1: a plain real (value set), 0: plainly not a number, -1: not judged.
inline int referenceReal(std::string_view t, double& value) {
  std::size_t k = 0;
  auto digits = [&] {
    const std::size_t from = k;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
    return k - from;
  };
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
  std::size_t mantissa = digits();
  if (k < t.size() && t[k] == '.') {
    ++k;
    mantissa += digits();
  }
  if (mantissa == 0) return -1;
  if (k < t.size() && (t[k] == 'E' || t[k] == 'e')) {
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    if (digits() == 0) return -1;
  }
  if (k != t.size()) return -1;
  value = std::strtod(std::string(t).c_str(), nullptr);
  return std::isfinite(value) ? 1 : -1;
}

inline bool freeReadCase(std::string_view data) {
  if (data.empty()) return false;
  const auto choice = static_cast<unsigned char>(data[0]);
  const std::string text(data.substr(1));

  const int count = 1 + (choice & 7);
  std::array<int, 8> ints{};
  std::array<double, 8> reals{};
  std::array<textio::FreeTarget, 8> targets{};
  std::array<bool, 8> whole{};
  for (int k = 0; k < count; ++k) {
    const int bit = 3 + std::min(k, 4);
    whole[k] = ((choice >> bit) & 1) != 0;
    targets[k] = whole[k] ? textio::FreeTarget::integer(ints[k])
                          : textio::FreeTarget::real(reals[k]);
  }
  bool clean = true;
  {
    std::istringstream in(text);
    textio::LineSource source(in, "fuzz.txt");
    const textio::FreeResult r =
        textio::freeRead(source, std::span<const textio::FreeTarget>(targets.data(), count));
    if (r.read < 0 || r.read > count) contractFailure("read " + std::to_string(r.read));
    if (r.status == textio::FreeResult::Ok && r.read != count)
      contractFailure("Ok after " + std::to_string(r.read) + " of " + std::to_string(count));
    if (r.status == textio::FreeResult::BadValue && r.bad.empty())
      contractFailure("BadValue without the bad item");
    clean = r.status == textio::FreeResult::Ok;

    // The same read by the reference rules.
    int next = 0;
    bool stopped = false;
    for (const std::string& line : referenceLines(text)) {
      if (next == count || stopped) break;
      std::size_t k = 0;
      auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
      while (next < count) {
        while (k < line.size() && separator(line[k])) ++k;
        if (k >= line.size()) break;
        std::size_t e = k;
        while (e < line.size() && !separator(line[e])) ++e;
        const std::string_view item = std::string_view(line).substr(k, e - k);
        k = e;
        bool ok = false;
        if (whole[next]) {
          int v = 0;
          ok = referenceWhole(item, v);
          if (ok && next < r.read && ints[next] != v)
            contractFailure("whole number '" + std::string(item) + "' read as " +
                            std::to_string(ints[next]));
        } else {
          double v = 0.0;
          const int judged = referenceReal(item, v);
          ok = judged == 1 || (judged == -1 && next < r.read);
          if (judged == 1 && next < r.read &&
              std::fabs(reals[next] - v) > 1e-14 * std::max(1.0, std::fabs(v)))
            contractFailure("real '" + std::string(item) + "' read as " +
                            std::to_string(reals[next]));
        }
        if (!ok) {
          if (r.status != textio::FreeResult::BadValue || r.read != next || r.bad != item)
            contractFailure("item '" + std::string(item) + "' (value " + std::to_string(next + 1) +
                            ") is not a value, but freeRead did not stop there");
          stopped = true;
          break;
        }
        if (r.read <= next)
          contractFailure("item '" + std::string(item) + "' (value " + std::to_string(next + 1) +
                          ") is a value, but freeRead stopped before it");
        ++next;
      }
    }
    if (!stopped && next < count && r.status != textio::FreeResult::EndOfInput)
      contractFailure("the text ends after " + std::to_string(next) +
                      " values, but freeRead did not report the end");
  }
  {
    static const textio::EditList prompt("(' numbers ? ',$)");
    std::istringstream in(text);
    std::ostringstream out;
    textio::Console console(in, out);
    try {
      console.prompt(prompt);
      std::array<int, 3> values{};
      console.readInts(std::span<int>(values.data(), 1 + (choice & 1) + (choice >> 7)));
      console.prompt(prompt);
      (void)console.readYes();
      console.prompt(prompt);
      const std::string answer = console.readText(20);
      if (answer.size() != 20) contractFailure("text answer of " + std::to_string(answer.size()));
      console.prompt(prompt);
      values = {};
      console.readIntsChecked(std::span<int>(values.data(), 2), [](std::span<const int> v) {
        return v[0] >= 1 && v[0] <= 4 ? std::string() : std::string(" no atom, type it again");
      });
      if (values[0] < 1 || values[0] > 4) contractFailure("checked value out of range");
    } catch (const textio::RunError&) {
      clean = false;
    }
  }
  return clean;
}

// ---------------------------------------------------------------------------
// logsift's scan.
//
// The first byte holds the answers to the first eight questions "Is this the
// archive entry you want?" (bit k set: "n" to question k+1); further
// questions meet the end of the console input. The rest is the log.

// Inside a catch block: what the program's main makes of the exception being
// handled. Only a refused input (status 1) ends a case normally; status 2 is
// the program's own verdict that the code is at fault.
inline void refusedOnly(std::string_view program) {
  std::ostringstream err;
  if (textio::failureStatus(program, err) != 1) contractFailure("a fault of the code: " + err.str());
}

inline bool siftCase(std::string_view data) {
  if (data.empty()) return false;
  const auto choice = static_cast<unsigned char>(data[0]);
  std::string answers;
  for (int k = 0; k < 8; ++k) answers += (choice >> k) & 1 ? "n\n" : "y\n";
  {
    // The listing asks nothing and writes no file.
    std::istringstream log{std::string(data.substr(1))}, none;
    std::ostringstream out, arch, xyz;
    textio::Console console(none, out);
    try {
      if (extract::sift(log, "fuzz.log", "fuzz", console, arch, xyz, {extract::Pick::List}))
        contractFailure("the listing took an entry");
      if (!arch.str().empty() || !xyz.str().empty()) contractFailure("the listing wrote a file");
    } catch (const ContractFailure&) {
      throw;
    } catch (...) {
      refusedOnly("logsift");
    }
  }
  std::istringstream log{std::string(data.substr(1))};
  std::istringstream in(answers);
  std::ostringstream out, arch, xyz;
  textio::Console console(in, out);
  try {
    const bool accepted = extract::sift(log, "fuzz.log", "fuzz", console, arch, xyz);
    // Both files or neither: nothing at all when no entry was taken.
    if (!accepted && !(arch.str().empty() && xyz.str().empty()))
      contractFailure("a file written but no entry accepted");
    if (!accepted) return false;
    {
      // Every line of the entry is columns 2-80 of the log: 79 characters.
      // The first starts the entry ("1\1\" or "1|1|" in columns 2-5), the
      // last ends it (a field that starts with '@').
      std::istringstream lines(arch.str());
      std::vector<std::string> entry;
      for (std::string line; std::getline(lines, line);) {
        if (line.size() != 79) contractFailure("entry line of " + std::to_string(line.size()));
        entry.push_back(line);
      }
      if (entry.empty()) contractFailure("accepted entry without lines");
      const char sep = entry.front()[1];
      if ((sep != '\\' && sep != '|') || entry.front()[0] != '1' || entry.front()[2] != '1' ||
          entry.front()[3] != sep)
        contractFailure("entry copied from a line that does not start one: " + entry.front());
      const std::string& last = entry.back();
      const bool endsHere = last.find(std::string{sep, '@'}) != std::string::npos;
      bool endsAtStart = false;
      if (entry.size() >= 2 && last[0] == '@') {
        const std::string& before = entry[entry.size() - 2];
        const auto end = before.find_last_not_of(" \t");
        endsAtStart = end != std::string::npos && before[end] == sep;
      }
      if (!endsHere && !endsAtStart) contractFailure("entry copied past its end: " + last);
      for (std::size_t k = 0; k + 1 < entry.size(); ++k) {
        if (entry[k].find(std::string{sep, '@'}) != std::string::npos)
          contractFailure("entry copied on after the end mark of line " + std::to_string(k + 1));
      }
    }
    // The geometry file: a count line, a title, then one line per atom.
    std::istringstream lines(xyz.str());
    std::string line;
    long n = 0;
    if (!std::getline(lines, line)) contractFailure("geometry file without a count");
    if (line.find('*') != std::string::npos) return accepted;  // more rows than I5 can count
    n = std::stol(line);
    long rows = -1;  // the title is not a row
    while (std::getline(lines, line)) {
      // Rows hold real atoms only: dummy centres (atomic number below 1) are dropped.
      if (rows >= 0 && line.substr(0, 5).find('*') == std::string::npos &&
          std::stol(line.substr(0, 5)) < 1)
        contractFailure("geometry row of a dummy centre: " + line);
      ++rows;
    }
    if (rows != n) contractFailure("geometry count " + std::to_string(n) + " for " +
                                   std::to_string(rows) + " rows");
    return accepted;
  } catch (const ContractFailure&) {
    throw;
  } catch (...) {
    refusedOnly("logsift");
    return false;
  }
}

}  // namespace vibmol::fuzzing
