// Element symbols and isotope masses (u).
#pragma once

#include <span>
#include <string_view>

#include "input/molecule.hpp"

namespace vibmol::input {

constexpr int kElementCount = 86;

// Two characters, "H ", "He", ... for Z = 1..86 (the transition metals have
// their symbols); "  " outside.
std::string_view elementSymbol(int z);
// Exact, case-sensitive match against the table ("CL" and "cl" are not
// found); a one-character text is taken blank-padded. -1 when not found.
int elementNumber(std::string_view twoCharacterSymbol);
// Masses in u for Z = 1..86 (37..54: the most abundant isotope only).
// massNumber 0: most abundant isotope (for Tc, Pm, Po, At, Rn, which have no
// stable one, the longest-lived). -1.0 for Z outside 1..86, -2.0 for a mass
// number the element has no slot for.
double isotopeMass(int z, int massNumber);
// The mass numbers held for Z, slot order (the one of massNumber 0 first);
// empty outside 1..86. The view is into static storage.
std::span<const int> availableMassNumbers(int z);
// Every atom gets the mass of its most abundant isotope (all three copies).
void assignStandardMasses(Molecule& molecule);

}  // namespace vibmol::input
