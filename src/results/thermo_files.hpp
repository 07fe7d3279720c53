// The two thermochemistry files of a run: <stem>.thermo.txt for the eye and
// <stem>.thermo.csv for scripts. The writers only lay out what computeThermo
// and isotopeEffect found. passes[0] is the parent, passes[i] isotopomer i;
// effects hold the isotopomers against the parent, in any order.
#pragma once

#include <iosfwd>
#include <span>

#include "thermo/thermo.hpp"

namespace vibmol::results {

// Per pass: conditions, the table by component, ZPE, corrections and sums in
// hartree and kcal/mol, quasi-harmonic values; then the isotope table.
void writeThermoText(std::ostream& out, std::span<const thermo::PassThermo> passes,
                     std::span<const thermo::IsotopeEffect> effects);

// The header line, then one row per pass, every real with 17 significant digits.
void writeThermoCsv(std::ostream& out, std::span<const thermo::PassThermo> passes);

// The CSV header, exactly as written.
extern const char* const kThermoCsvHeader;

}  // namespace vibmol::results
