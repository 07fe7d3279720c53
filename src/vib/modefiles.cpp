// Normal mode files: one block per mode in the collection file and one
// 21-frame animation file per mode, highest mode first.
//
// Each record is formatted straight into a buffer with the field writers of
// the edit lists "(F10.2)", "(A2,6F15.6)" and "(A2,3F15.6)" and a free-form
// integer, so the text is the same as through those lists; an animation file
// is written in one call. The title lines of a mode are formatted once.
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "coords/cards.hpp"
#include "vib/vib.hpp"

namespace vibmol::vib {

namespace {
constexpr int kFrames = 21;
constexpr double kPhaseStep = 0.3141592653589793;  // pi/10: frames 1 and 21 at rest
constexpr double kAmplitude = 0.3;                 // A

std::string modeFileName(std::string_view stem, int number, std::ostream& console) {
  const std::string digits = coords::threeDigitText(number, console);
  std::size_t start = 0;
  while (start < 2 && digits[start] == ' ') ++start;
  std::string name(stem);
  name += ".nomo.";
  name.append(digits, start);
  name += ".xyz";
  return name;
}

// Appends w characters and returns where they start.
char* grow(std::string& buf, int w) {
  const std::size_t at = buf.size();
  buf.resize(at + static_cast<std::size_t>(w));
  return buf.data() + at;
}

// The two title lines of a mode: the atom count as a free-form integer,
// then the frequency as (F10.2).
std::string titleLines(int atoms, double nu) {
  std::string t = " ";
  textio::formatInt(grow(t, 12), 12, atoms);
  t += '\n';
  textio::formatFixed(grow(t, 10), 10, 2, nu);
  t += '\n';
  return t;
}

// A2 as the edit-list writer gives it: right-justified, cut to two.
void appendSymbol(std::string& buf, std::string_view symbol) {
  char* f = grow(buf, 2);
  if (symbol.size() >= 2) {
    std::memcpy(f, symbol.data(), 2);
  } else {
    f[0] = ' ';
    f[1] = symbol.empty() ? ' ' : symbol[0];
  }
}

// One (A2,kF15.6) record.
void appendAtom(std::string& buf, std::string_view symbol, const double* values, int k) {
  appendSymbol(buf, symbol);
  char* f = grow(buf, 15 * k);
  for (int i = 0; i < k; ++i) textio::formatFixed(f + 15 * i, 15, 6, values[i]);
  buf += '\n';
}

// The block of one mode in the collection file.
void appendCollectionBlock(std::string& buf, const std::string& title, const Molecule& molecule,
                           const double* l) {
  buf += title;
  for (int a = 0; a < molecule.atomCount; ++a) {
    const double v[6] = {molecule.x[a], molecule.y[a], molecule.z[a],
                         l[3 * a],      l[3 * a + 1],  l[3 * a + 2]};
    appendAtom(buf, molecule.symbolOf(a), v, 6);
  }
}

// The animation of one mode: 21 frames along sin(phase) * A * L.
void formatAnimation(std::string& buf, const std::string& title, const Molecule& molecule,
                     const double* l) {
  buf.clear();
  double phase = 0.0;
  for (int frame = 0; frame < kFrames; ++frame) {
    const double s = std::sin(phase) * kAmplitude;
    buf += title;
    for (int a = 0; a < molecule.atomCount; ++a) {
      const double v[3] = {molecule.x[a] + s * l[3 * a], molecule.y[a] + s * l[3 * a + 1],
                           molecule.z[a] + s * l[3 * a + 2]};
      appendAtom(buf, molecule.symbolOf(a), v, 3);
    }
    phase += kPhaseStep;
  }
}

void writeWhole(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) throw textio::RunError(name + ": cannot create the file");
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw textio::RunError(name + ": cannot write the file");
}

// Everything the mode files need, owned, so that they can be written while
// the caller's storage changes.
struct ModeFiles {
  Molecule molecule;
  std::vector<std::string> names;   // file t-1 = mode k = count - t
  std::vector<double> frequencies;  // the frequencies handed over
  std::vector<double> modes;        // the modes handed over, ld n
  int n = 0;

  const double* mode(int k) const {
    return modes.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
  }

  // The collection blocks to `nomos`, then the animation files.
  void writeAll(std::ostream& nomos) const {
    const int count = static_cast<int>(names.size());
    std::vector<std::string> titles;
    titles.reserve(names.size());
    std::string buf;
    for (int t = 1; t <= count; ++t) {
      const int k = count - t;
      titles.push_back(titleLines(molecule.atomCount, frequencies[static_cast<std::size_t>(k)]));
      buf.clear();
      appendCollectionBlock(buf, titles.back(), molecule, mode(k));
      nomos.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
    for (int t = 1; t <= count; ++t) {
      const auto at = static_cast<std::size_t>(t - 1);
      formatAnimation(buf, titles[at], molecule, mode(count - t));
      writeWhole(names[at], buf);
    }
  }
};

// The file names are made first, in order, so that a number above 999 stops
// the run (with its message on the console) before anything is written.
ModeFiles prepare(std::string_view stem, int count, std::span<const double> frequencies,
                  std::span<const double> modes, int n, int modeFileSwitch,
                  const Molecule& molecule, std::ostream& console) {
  ModeFiles job;
  job.names.reserve(static_cast<std::size_t>(count));
  for (int t = 1; t <= count; ++t) job.names.push_back(modeFileName(stem, modeFileSwitch + t, console));
  job.molecule = molecule;
  job.frequencies.assign(frequencies.begin(), frequencies.begin() + count);
  job.modes.assign(modes.begin(), modes.begin() + static_cast<std::ptrdiff_t>(count) * n);
  job.n = n;
  return job;
}
}  // namespace

void writeNormalModeFiles(std::string_view stem, int count, std::span<const double> frequencies,
                          std::span<const double> modes, int n, int modeFileSwitch,
                          const Molecule& molecule, std::ostream& nomos, std::ostream& console) {
  prepare(stem, count, frequencies, modes, n, modeFileSwitch, molecule, console).writeAll(nomos);
}

void startNormalModeFiles(ModeFileJob& job, std::string_view stem, int count,
                          std::span<const double> frequencies, std::span<const double> modes,
                          int n, int modeFileSwitch, const Molecule& molecule,
                          std::ostream& nomos, std::ostream& console) {
  finishNormalModeFiles(job);
  auto files = std::make_shared<ModeFiles>(
      prepare(stem, count, frequencies, modes, n, modeFileSwitch, molecule, console));
  std::ostream* out = &nomos;
  job.pending = std::async(std::launch::async, [files, out] { files->writeAll(*out); });
}

void finishNormalModeFiles(ModeFileJob& job) {
  if (job.pending.valid()) job.pending.get();  // a failure there is the run's error
}

}  // namespace vibmol::vib
