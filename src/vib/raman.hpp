// Raman activities, depolarisation ratios and intensities of the normal modes
// from the archive's polarizability derivatives (the table is written in results).
//
// Units and storage:
//   polarizability derivatives (PolarDeriv=): atomic units (bohr^2); value
//     6*j + c is the derivative by Cartesian coordinate j (0-based: x1, y1,
//     z1, x2, ...) of component c in the order xx, xy, yy, xz, yz, zz;
//   eigenvectors: the unit mass-weighted eigenvectors of the run (cartesianL,
//     column k at k*n, n = 3N), not Cartesian displacements;
//   masses: u, one per Cartesian coordinate; frequencies cm-1 (imaginary negative);
//   alpha' in A^2 u^-1/2 (same component order), activity in A^4/u.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace vibmol::vib {

// Bohr in Angstrom as the program that writes the archives takes it for Raman
// activities (the CODATA 2018 value gives activities 2e-6 lower).
constexpr double kRamanBohr = 0.529177249;
// An activity below this is 0.0000 at the four printed decimals: its
// depolarisation ratios are not defined.
constexpr double kRamanZeroActivity = 0.5e-4;

struct RamanConditions {
  double laserWavelength = 532.0;  // nm, the exciting line
  double temperature = 298.15;     // K
};

struct RamanMode {
  int mode = 0;                    // 1-based among the vibrations, in the run's order
  double frequency = 0.0;          // cm-1
  std::array<double, 6> tensor{};  // alpha': xx, xy, yy, xz, yz, zz, A^2 u^-1/2
  double mean = 0.0;               // a = tr(alpha')/3
  double anisotropy = 0.0;         // gamma^2, A^4/u
  double activity = 0.0;           // S = 45 a^2 + 7 gamma^2, A^4/u
  std::optional<double> depolarizationPlane;        // rho_P; empty when S is 0
  std::optional<double> depolarizationUnpolarized;  // rho_U; empty when S is 0
  // (nu0 - nu)^4 / nu * S / (1 - exp(-hc nu / kT)); relative units, 100 for the
  // parent's strongest band once normalizeRamanIntensities has run. Empty for
  // a mode of zero or imaginary frequency (or one beyond the exciting line).
  std::optional<double> intensity;
};

// alpha'_k = a0^2 sum_j PolarDeriv(j) l_jk / sqrt(m_j) for one eigenvector l (n values).
std::array<double, 6> polarizabilityDerivativeOfMode(std::span<const double> polarDerivatives,
                                                     std::span<const double> eigenvector,
                                                     std::span<const double> masses);

// Mean, anisotropy, activity and both ratios of alpha', and the intensity at
// `frequency` under `conditions` (not yet normalised).
RamanMode ramanFromTensor(const std::array<double, 6>& tensor, double frequency,
                          const RamanConditions& conditions);

// The unnormalised Raman intensity of a band; empty when frequency <= 0 or at
// or beyond the exciting line.
std::optional<double> ramanIntensity(double frequency, double activity,
                                     const RamanConditions& conditions);

// Every vibration of a pass: modes e..n-1 of cartesianL (ld n) with
// frequencies[e..n-1] (cm-1, as the analysis leaves them in
// NormalModeWork::frequency); `modes` gets n - e entries, mode k - e + 1 for column k.
void computeRamanModes(int n, int externalCount, std::span<const double> polarDerivatives,
                       std::span<const double> cartesianL, std::span<const double> frequencies,
                       std::span<const double> masses, const RamanConditions& conditions,
                       std::span<RamanMode> modes);

// Scales every intensity of every pass by one factor so that the strongest
// band of the parent (passes[0]) is 100. Leaves them as they are when the
// parent has no band of positive intensity.
void normalizeRamanIntensities(std::span<std::vector<RamanMode>> passes);

}  // namespace vibmol::vib
