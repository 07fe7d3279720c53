// <stem>.molden: the normal-mode sections that molecular viewers read.
// [INT] comes before the coordinates because some readers take it only there.
#include <cstdio>
#include <ostream>

#include "results/results.hpp"

namespace vibmol::results {

namespace {
void line(std::ostream& out, const char* format, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a);
  out << buffer << '\n';
}
void line(std::ostream& out, const char* format, double a, double b, double c) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  out << buffer << '\n';
}
}  // namespace

void writeMolden(const Results& results, int passIndex, std::ostream& out) {
  const Pass& pass = results.passes[passIndex];
  out << "[Molden Format]\n";
  out << "[FREQ]\n";
  for (const Mode& mode : pass.modes) line(out, "%16.6f", mode.frequency);
  if (hasIntensities(pass)) {
    out << "[INT]\n";
    for (const Mode& mode : pass.modes) line(out, "%16.6f", *mode.intensity);
  }
  out << "[FR-COORD]\n";
  for (const Atom& atom : results.atoms) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%-2s %19.10f %19.10f %19.10f", atom.symbol.c_str(),
                  atom.position[0] / kMoldenAngstromPerBohr,
                  atom.position[1] / kMoldenAngstromPerBohr,
                  atom.position[2] / kMoldenAngstromPerBohr);
    out << buffer << '\n';
  }
  out << "[FR-NORM-COORD]\n";
  for (std::size_t k = 0; k < pass.modes.size(); ++k) {
    out << "vibration " << k + 1 << '\n';
    const std::vector<double>& c = pass.modes[k].displacement;
    for (std::size_t i = 0; i + 2 < c.size(); i += 3)
      line(out, "%14.8f %14.8f %14.8f", c[i], c[i + 1], c[i + 2]);
  }
}

}  // namespace vibmol::results
