// Rotational constants from the principal moments of inertia.
#include <array>
#include <ostream>

#include "vib/vib.hpp"

namespace vibmol::vib {

namespace {
constexpr double kRotationalFactor = 16.85763;  // u A^2 cm-1
constexpr double kCmToGHz = 29.9792458;
constexpr double kVanishingMoment = 1e-10;       // u A^2
}  // namespace

std::array<double, 3> computeRotationalConstants(int atomCount, const Molecule& molecule,
                                                std::span<const double> masses,
                                                std::ostream& report, std::ostream& console) {
  double total = 0.0;
  std::array<double, 3> first{};
  std::array<std::array<double, 3>, 3> second{};
  for (int a = 0; a < atomCount; ++a) {
    const double m = masses[3 * a + 2];
    const std::array<double, 3> r{molecule.x[a], molecule.y[a], molecule.z[a]};
    total += m;
    for (int p = 0; p < 3; ++p) first[p] += m * r[p];
    for (int p = 0; p < 3; ++p)
      for (int pp = 0; pp < 3; ++pp) second[p][pp] += m * r[p] * r[pp];
  }
  // Shift to the centre of mass. Callers always pass a positive mass; a zero
  // total only happens without atoms, where there is nothing to shift.
  if (total != 0.0) {
    for (int p = 0; p < 3; ++p)
      for (int pp = 0; pp < 3; ++pp) second[p][pp] -= first[p] * first[pp] / total;
  }

  // Packed lower triangle: Ixx, Ixy, Iyy, Ixz, Iyz, Izz.
  std::array<double, 6> tensor{
      second[1][1] + second[2][2], -second[0][1], second[0][0] + second[2][2],
      -second[0][2],               -second[1][2], second[0][0] + second[1][1]};
  std::array<double, 3> moment{};
  std::array<double, 9> axes{};
  std::array<double, 3> work1{}, work2{};
  eigen::EigenStatus status;
  eigen::solveSymmetricEigen(3, 3, 6, tensor, moment, axes, work1, work2, status);
  eigen::reportEigenStatus(console, status);

  std::array<double, 3> cm{}, ghz{};
  for (int p = 0; p < 3; ++p) {
    cm[p] = moment[p] > kVanishingMoment ? kRotationalFactor / moment[p] : 0.0;
    ghz[p] = cm[p] * kCmToGHz;
  }

  static const textio::EditList wavenumbers("(/,' Rotational constants (cm-1): ',3F14.10)");
  static const textio::EditList gigahertz("('                      (GHz) : ',3F14.7,/)");
  for (std::ostream* out : {&console, &report}) {
    textio::write(*out, wavenumbers, cm[0], cm[1], cm[2]);
    textio::write(*out, gigahertz, ghz[0], ghz[1], ghz[2]);
  }
  return cm;
}

}  // namespace vibmol::vib
