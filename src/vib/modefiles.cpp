// Normal mode files: one block per mode in the collection file and one
// 21-frame animation file per mode, highest mode first.
#include <cmath>
#include <ostream>
#include <string>

#include "coords/cards.hpp"
#include "textio/outfile.hpp"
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
}  // namespace

void writeNormalModeFiles(std::string_view stem, int count, std::span<const double> frequencies,
                          std::span<const double> modes, int n, int modeFileSwitch,
                          const Molecule& molecule, std::ostream& nomos, std::ostream& console) {
  static const textio::EditList frequencyLine("(F10.2)");
  static const textio::EditList displacementLine("(A2,6F15.6)");
  static const textio::EditList atomLine("(A2,3F15.6)");
  const int atoms = molecule.atomCount;

  for (int t = 1; t <= count; ++t) {
    // An interrupt waits for the mode: its block and its file are whole.
    const textio::HeldSignals held;
    const int k = count - t;  // index into the modes handed over
    const double nu = frequencies[k];
    const double* l = modes.data() + static_cast<std::size_t>(k) * n;

    textio::freeWrite(nomos, atoms);
    textio::write(nomos, frequencyLine, nu);
    for (int a = 0; a < atoms; ++a) {
      textio::write(nomos, displacementLine, molecule.symbolOf(a), molecule.x[a], molecule.y[a],
                    molecule.z[a], l[3 * a], l[3 * a + 1], l[3 * a + 2]);
    }

    const std::string name = modeFileName(stem, modeFileSwitch + t, console);
    textio::OutFile file(name);
    std::ostream& out = file.stream();
    double phase = 0.0;
    for (int frame = 0; frame < kFrames; ++frame) {
      const double s = std::sin(phase) * kAmplitude;
      textio::freeWrite(out, atoms);
      textio::write(out, frequencyLine, nu);
      for (int a = 0; a < atoms; ++a) {
        textio::write(out, atomLine, molecule.symbolOf(a), molecule.x[a] + s * l[3 * a],
                      molecule.y[a] + s * l[3 * a + 1], molecule.z[a] + s * l[3 * a + 2]);
      }
      phase += kPhaseStep;
    }
    file.commit();
  }
}

}  // namespace vibmol::vib
