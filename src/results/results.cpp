// The derived quantities of a mode, and the names of the passes.
#include <cmath>

#include "input/molecule.hpp"
#include "results/results.hpp"

namespace vibmol::results {

// Masses must be positive and at least as many as the eigenvector values. With L^2 of 0.5 on
// masses 1 and 4, weighted is 2.5 and inverse 0.625, so the two reduced masses come out as 2.5 and
// 1.6.
Mode makeMode(double lambda, double frequency, std::span<const double> eigenvector,
              std::span<const double> massPerCoordinate, std::optional<double> intensity) {
  Mode mode;
  mode.frequency = frequency;
  mode.intensity = intensity;
  mode.eigenvector.assign(eigenvector.begin(), eigenvector.end());
  const std::size_t n = eigenvector.size();
  double weighted = 0.0;  // sum m L^2
  double inverse = 0.0;   // sum L^2 / m
  mode.displacement.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double l = eigenvector[i];
    const double m = massPerCoordinate[i];
    weighted += m * l * l;
    inverse += l * l / m;
    mode.displacement[i] = l / std::sqrt(m);
  }
  // The squared norm of L / sqrt(m) is the same sum as inverse. A zero eigenvector gives length 0,
  // and the test then leaves its displacement at zero instead of dividing.
  const double length = std::sqrt(inverse);
  if (length > 0.0)
    for (double& c : mode.displacement) c /= length;
  mode.reducedMass = weighted;
  mode.conventionalReducedMass = inverse > 0.0 ? 1.0 / inverse : 0.0;
  mode.forceConstant = lambda * mode.reducedMass * kHartreeBohr2ToMdyneA;
  mode.conventionalForceConstant = lambda * mode.conventionalReducedMass * kHartreeBohr2ToMdyneA;
  return mode;
}

// One mode without a value makes the whole pass count as having none, so writeMolden can
// dereference each intensity after this test. A pass without modes gives false.
bool hasIntensities(const Pass& pass) {
  for (const Mode& mode : pass.modes)
    if (!mode.intensity) return false;
  return !pass.modes.empty();
}

std::string passLabel(const Results& results, int pass) {
  if (pass == 0) return "parent";
  std::string label = "isotopomer " + std::to_string(pass);
  const std::vector<IsotopeChange>& changes = results.passes[pass].changes;
  if (!changes.empty()) {
    label += " (";
    for (std::size_t i = 0; i < changes.size(); ++i) {
      if (i > 0) label += ", ";
      label += std::to_string(changes[i].atom) + "=" + std::to_string(changes[i].massNumber);
    }
    label += ")";
  }
  return label;
}

}  // namespace vibmol::results
