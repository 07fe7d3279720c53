// The molecule of a vibmol run and the limits of its storage.
// Units: coordinates in Angstrom, masses in u.
// Numbering: atoms 0..atomCount-1 in code (atom a of the formulas is a-1);
// Cartesian coordinate 3*a + t is direction t (0 = x, 1 = y, 2 = z) of atom a.
#pragma once

#include <array>
#include <string_view>

namespace vibmol {

constexpr int kMaxAtoms = 100;
constexpr int kMaxCoords = 3 * kMaxAtoms;   // 300 Cartesian coordinates
constexpr int kMaxInternals = 300;          // internal coordinates
constexpr int kMatrixLd = 300;              // leading dimension of the large matrices
constexpr double kHartreeBohr2ToMdyneA = 15.568941;
constexpr double kBohrToAngstrom = 0.529177;
constexpr double kFrequencyDivisor = 0.00019453400542547;  // sqrt(hartree/(bohr^2 u)) -> cm-1

struct Molecule {
  int atomCount = 0;
  std::array<int, kMaxAtoms> atomicNumber{};
  // Two characters: a one-letter symbol is followed by a blank ("C ").
  std::array<std::array<char, 2>, kMaxAtoms> symbol{};
  std::array<double, kMaxAtoms> x{}, y{}, z{};
  // The mass of atom a three times, at 3a, 3a+1, 3a+2 (always set together).
  std::array<double, kMaxCoords> massPerCoordinate{};

  std::string_view symbolOf(int a) const { return std::string_view(symbol[a].data(), 2); }
  double massOf(int a) const { return massPerCoordinate[3 * a]; }
  void setMass(int a, double m) {
    massPerCoordinate[3 * a] = massPerCoordinate[3 * a + 1] = massPerCoordinate[3 * a + 2] = m;
  }
};

}  // namespace vibmol
