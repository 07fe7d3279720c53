// The molecule of a vibmol run and the limits of its records.
// Units: coordinates in Angstrom, masses in u.
// Numbering: atoms 0..atomCount-1 in code (atom a of the formulas is a-1);
// Cartesian coordinate 3*a + t is direction t (0 = x, 1 = y, 2 = z) of atom a.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace vibmol {

// The atom fields of the coordinate cards and the mode-file numbers have
// three digits: 3N <= 999 Cartesian coordinates, so at most 333 atoms.
constexpr int kMaxAtoms = 333;
constexpr int kMaxCoords = 3 * kMaxAtoms;
constexpr double kHartreeBohr2ToMdyneA = 15.568941;
constexpr double kBohrToAngstrom = 0.529177;
constexpr double kFrequencyDivisor = 0.00019453400542547;  // sqrt(hartree/(bohr^2 u)) -> cm-1

struct Molecule {
  int atomCount = 0;
  std::vector<int> atomicNumber;
  // Two characters: a one-letter symbol is followed by a blank ("C ").
  std::vector<std::array<char, 2>> symbol;
  std::vector<double> x, y, z;
  // The mass of atom a three times, at 3a, 3a+1, 3a+2 (always set together).
  std::vector<double> massPerCoordinate;

  // Sizes every per-atom list for `atoms` atoms (new entries zero) and sets atomCount.
  void resize(int atoms) {
    const auto n = static_cast<std::size_t>(atoms < 0 ? 0 : atoms);
    atomicNumber.resize(n);
    symbol.resize(n, std::array<char, 2>{' ', ' '});
    x.resize(n);
    y.resize(n);
    z.resize(n);
    massPerCoordinate.resize(3 * n);
    atomCount = static_cast<int>(n);
  }
  std::string_view symbolOf(int a) const { return std::string_view(symbol[a].data(), 2); }
  double massOf(int a) const { return massPerCoordinate[3 * a]; }
  void setMass(int a, double m) {
    massPerCoordinate[3 * a] = massPerCoordinate[3 * a + 1] = massPerCoordinate[3 * a + 2] = m;
  }
};

}  // namespace vibmol
