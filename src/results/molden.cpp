// <stem>.molden: the normal-mode sections that molecular viewers read.
// [INT] comes before the coordinates because some readers take it only there.
#include <charconv>
#include <ostream>
#include <string>

#include "results/results.hpp"

namespace vibmol::results {

namespace {

// printf's "%<width>.<precision>f": to_chars gives the same correctly rounded
// digits (and the same "-0.000000", "nan", "inf"), right-aligned here.
void fixed(std::string& out, double v, std::size_t width, int precision) {
  char buffer[400];  // the longest double with 10 decimals needs 320
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
  const std::size_t length = static_cast<std::size_t>(r.ptr - buffer);
  if (length < width) out.append(width - length, ' ');
  out.append(buffer, length);
}

}  // namespace

void writeMolden(const Results& results, int passIndex, std::ostream& out) {
  const Pass& pass = results.passes[passIndex];
  std::string text = "[Molden Format]\n[FREQ]\n";
  for (const Mode& mode : pass.modes) {
    fixed(text, mode.frequency, 16, 6);
    text += '\n';
  }
  if (hasIntensities(pass)) {
    text += "[INT]\n";
    for (const Mode& mode : pass.modes) {
      fixed(text, *mode.intensity, 16, 6);
      text += '\n';
    }
  }
  text += "[FR-COORD]\n";
  for (const Atom& atom : results.atoms) {
    text += atom.symbol;  // "%-2s"
    if (atom.symbol.size() < 2) text.append(2 - atom.symbol.size(), ' ');
    for (int t = 0; t < 3; ++t) {
      text += ' ';
      fixed(text, atom.position[t] / kMoldenAngstromPerBohr, 19, 10);
    }
    text += '\n';
  }
  text += "[FR-NORM-COORD]\n";
  for (std::size_t k = 0; k < pass.modes.size(); ++k) {
    text += "vibration ";
    text += std::to_string(k + 1);
    text += '\n';
    const std::vector<double>& c = pass.modes[k].displacement;
    for (std::size_t i = 0; i + 2 < c.size(); i += 3) {
      fixed(text, c[i], 14, 8);
      text += ' ';
      fixed(text, c[i + 1], 14, 8);
      text += ' ';
      fixed(text, c[i + 2], 14, 8);
      text += '\n';
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace vibmol::results
