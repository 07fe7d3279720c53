// Raman activities and depolarisation ratios from the polarizability
// derivatives and the normal modes; intensities for a given exciting line and
// temperature.
#include "vib/raman.hpp"

#include <cmath>

namespace vibmol::vib {

namespace {

// Second radiation constant hc/k, cm K (CODATA 2018).
constexpr double kSecondRadiationConstant = 1.438776877;

}  // namespace

std::array<double, 6> polarizabilityDerivativeOfMode(std::span<const double> polarDerivatives,
                                                     std::span<const double> eigenvector,
                                                     std::span<const double> masses) {
  std::array<double, 6> t{};
  const std::size_t n = eigenvector.size();
  for (std::size_t j = 0; j < n; ++j) {
    // Dividing by the root of the mass turns the mass-weighted component into a Cartesian
    // displacement, which is what the derivatives refer to.
    const double w = eigenvector[j] / std::sqrt(masses[j]);
    for (std::size_t c = 0; c < 6; ++c) t[c] += polarDerivatives[6 * j + c] * w;
  }
  // Converts bohr^2 to A^2, a factor of about 0.28003.
  for (double& v : t) v *= kRamanBohr * kRamanBohr;
  return t;
}

std::optional<double> ramanIntensity(double frequency, double activity,
                                     const RamanConditions& conditions) {
  // There are 1e7 nm in a cm, so 532 nm becomes about 18797 cm-1.
  const double laser = 1e7 / conditions.laserWavelength;  // cm-1
  // Written as negations so that a NaN also yields an empty result. A positive frequency keeps
  // both divisors below from being zero.
  if (!(frequency > 0.0) || !(laser > frequency)) return std::nullopt;
  const double x = kSecondRadiationConstant * frequency / conditions.temperature;
  // -expm1(-x) is 1 - exp(-x) without the loss of digits at small x. At 298.15 K a 100 cm-1 band
  // has x = 0.483 and is raised about 2.6 times.
  return std::pow(laser - frequency, 4) / frequency * activity / -std::expm1(-x);
}

RamanMode ramanFromTensor(const std::array<double, 6>& tensor, double frequency,
                          const RamanConditions& conditions) {
  const double xx = tensor[0], xy = tensor[1], yy = tensor[2], xz = tensor[3], yz = tensor[4],
               zz = tensor[5];
  RamanMode r;
  r.frequency = frequency;
  r.tensor = tensor;
  r.mean = (xx + yy + zz) / 3.0;
  // This is already the squared anisotropy, so it enters the activity linearly. A tensor with only
  // xx = 1 gives mean 1/3, anisotropy 1, activity 5 + 7 = 12, and ratios 3/9 and 6/12.
  r.anisotropy = 0.5 * ((xx - yy) * (xx - yy) + (yy - zz) * (yy - zz) + (zz - xx) * (zz - xx) +
                        6.0 * (xy * xy + xz * xz + yz * yz));
  const double isotropic = 45.0 * r.mean * r.mean;
  r.activity = isotropic + 7.0 * r.anisotropy;
  // Below the threshold both ratios stay empty, which also avoids 0/0 for a zero tensor.
  if (r.activity >= kRamanZeroActivity) {
    r.depolarizationPlane = 3.0 * r.anisotropy / (isotropic + 4.0 * r.anisotropy);
    r.depolarizationUnpolarized = 6.0 * r.anisotropy / (isotropic + 7.0 * r.anisotropy);
  }
  r.intensity = ramanIntensity(frequency, r.activity, conditions);
  return r;
}

void computeRamanModes(int n, int externalCount, std::span<const double> polarDerivatives,
                       std::span<const double> cartesianL, std::span<const double> frequencies,
                       std::span<const double> masses, const RamanConditions& conditions,
                       std::span<RamanMode> modes) {
  const std::size_t sn = static_cast<std::size_t>(n);
  for (int k = externalCount; k < n; ++k) {
    const auto column = cartesianL.subspan(static_cast<std::size_t>(k) * sn, sn);
    RamanMode& r = modes[static_cast<std::size_t>(k - externalCount)];
    r = ramanFromTensor(polarizabilityDerivativeOfMode(polarDerivatives, column, masses.first(sn)),
                        frequencies[static_cast<std::size_t>(k)], conditions);
    // Numbering restarts at the first vibration: with externalCount 6, column 6 is mode 1.
    r.mode = k - externalCount + 1;
  }
}

// Only the parent sets the scale, so bands of other passes stay comparable with it and may exceed
// 100: a parent maximum of 0.02 gives a factor of 5000, and 0.03 elsewhere becomes 150.
void normalizeRamanIntensities(std::span<std::vector<RamanMode>> passes) {
  if (passes.empty()) return;
  double strongest = 0.0;
  for (const RamanMode& r : passes[0])
    if (r.intensity && *r.intensity > strongest) strongest = *r.intensity;
  if (!(strongest > 0.0)) return;
  const double scale = 100.0 / strongest;
  for (auto& pass : passes)
    for (RamanMode& r : pass)
      if (r.intensity) *r.intensity *= scale;
}

}  // namespace vibmol::vib
