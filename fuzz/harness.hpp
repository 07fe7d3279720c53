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
#include <cstdint>
#include <fstream>
#include <memory>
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

  // Storage sized once, as the driver sizes it.
  static std::vector<double> dipole(input::kMaxDipoleDerivatives);
  static std::vector<double> hessian(input::kMaxHessian);
  static std::vector<double> gradient(kMaxCoords);
  static std::vector<double> charges(kMaxAtoms);

  std::istringstream in{std::string(arch)};
  input::ArchiveReader reader;
  reader.in = &in;
  reader.fileName = "fuzz.arch";
  Molecule molecule;
  std::ostream& null = nullStream();
  try {
    input::readArchiveAtoms(reader, stem, molecule, null, null);
    if (molecule.atomCount < 1 || molecule.atomCount > kMaxAtoms)
      contractFailure("atom count " + std::to_string(molecule.atomCount) + " accepted");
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
  if (status != 0 && status != 1) contractFailure("exit status " + std::to_string(status));
  return status == 0;
}

// ---------------------------------------------------------------------------
// Card reader and B matrix.
//
// The input is the card file. It is read, then the B matrix is built from
// the set for a fixed non-planar four-atom molecule (HOOH), so that every
// coordinate type has a geometry it can be evaluated on.

inline bool cardsCase(std::string_view data) {
  static auto set = std::make_unique<coords::InternalCoordinateSet>();
  static std::vector<double> b(static_cast<std::size_t>(kMatrixLd) * kMaxInternals);
  static const std::array<double, 4> x{0.0, 0.0, 0.9, -0.4};
  static const std::array<double, 4> y{0.0, 1.45, 1.7, -0.6};
  static const std::array<double, 4> z{0.0, 0.0, 0.2, 0.6};
  *set = coords::InternalCoordinateSet{};
  std::istringstream in{std::string(data)};
  std::ostream& null = nullStream();
  try {
    coords::readCoordinateCards(in, "fuzz.cards", *set, null);
    if (set->count < 1 || set->count > coords::kMaxCards)
      contractFailure("card count " + std::to_string(set->count));
    const int q = wilson::buildBMatrix(3 * 4, b, kMatrixLd, x, y, z, *set, null, null, 0);
    if (q < 0 || q > kMaxInternals) contractFailure("coordinate count " + std::to_string(q));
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

inline bool freeReadCase(std::string_view data) {
  if (data.empty()) return false;
  const auto choice = static_cast<unsigned char>(data[0]);
  const std::string text(data.substr(1));

  const int count = 1 + (choice & 7);
  std::array<int, 8> ints{};
  std::array<double, 8> reals{};
  std::array<textio::FreeTarget, 8> targets{};
  for (int k = 0; k < count; ++k) {
    const int bit = 3 + std::min(k, 4);
    targets[k] = (choice >> bit) & 1 ? textio::FreeTarget::integer(ints[k])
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

inline bool siftCase(std::string_view data) {
  if (data.empty()) return false;
  const auto choice = static_cast<unsigned char>(data[0]);
  std::string answers;
  for (int k = 0; k < 8; ++k) answers += (choice >> k) & 1 ? "n\n" : "y\n";
  std::istringstream log{std::string(data.substr(1))};
  std::istringstream in(answers);
  std::ostringstream out, arch, xyz;
  textio::Console console(in, out);
  try {
    const bool accepted = extract::sift(log, "fuzz.log", "fuzz", console, arch, xyz);
    if (!accepted && !arch.str().empty()) contractFailure("entry written but none accepted");
    if (accepted) {
      // Every line of the entry is columns 2-80 of the log: 79 characters.
      std::istringstream lines(arch.str());
      std::string line;
      bool any = false;
      while (std::getline(lines, line)) {
        any = true;
        if (line.size() != 79) contractFailure("entry line of " + std::to_string(line.size()));
      }
      if (!any) contractFailure("accepted entry without lines");
    }
    // The geometry file: a count line, a title, then one line per atom.
    std::istringstream lines(xyz.str());
    std::string line;
    long n = 0;
    if (!std::getline(lines, line)) contractFailure("geometry file without a count");
    if (line.find('*') != std::string::npos) return accepted;  // more rows than I5 can count
    n = std::stol(line);
    long rows = -1;  // the title is not a row
    while (std::getline(lines, line)) ++rows;
    if (rows != n) contractFailure("geometry count " + std::to_string(n) + " for " +
                                   std::to_string(rows) + " rows");
    return accepted;
  } catch (const textio::RunError&) {
    return false;
  }
}

}  // namespace vibmol::fuzzing
