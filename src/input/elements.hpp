// Element symbols and isotope masses (u).
#pragma once

#include <string_view>

#include "input/molecule.hpp"

namespace vibmol::input {

constexpr int kElementCount = 54;

// Two characters, "H ", "He", ... for Z = 1..54; "  " outside.
std::string_view elementSymbol(int z);
// Exact, case-sensitive match against the table; -1 when not found.
int elementNumber(std::string_view twoCharacterSymbol);
// massNumber 0: most abundant isotope. -1.0 for no data for Z, -2.0 for an unknown mass number.
double isotopeMass(int z, int massNumber);
// The mass numbers held for Z, slot order; returns how many (0..4).
int availableMassNumbers(int z, int (&massNumbers)[4]);
// Every atom gets the mass of its most abundant isotope (all three copies).
void assignStandardMasses(Molecule& molecule);

}  // namespace vibmol::input
