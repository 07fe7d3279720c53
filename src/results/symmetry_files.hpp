// Writers of <stem>.symmetry.csv and <stem>.symmetry.txt from the labelling
// of each pass. They only read what labelModes produced.
#pragma once

#include <ostream>
#include <span>

#include "symmetry/symmetry.hpp"

namespace vibmol::results {

// One pass as the files show it: the labels of its modes, and for each mode
// its number and frequency as the run prints them.
struct SymmetryPassRecord {
  int isotopomer = 0;                   // 0 the parent, then 1, 2, ... in the order of the run
  const symmetry::PassSymmetry* symmetry = nullptr;
  std::span<const int> modeNumber;      // 1-based, one per labelled mode
  std::span<const double> frequency;    // cm-1 (negative for an imaginary mode), same order
};

// Header isotopomer,point_group,mode,frequency,species,weight,ir_active,raman_active
// (the frequency column named as in the IR table: frequencyColumn(scale)),
// then one row per mode and pass: frequency with 4 decimals, weight with 4,
// activities 1 or 0 (weight and activities empty for "?" and "?A").
void writeSymmetryCsv(std::ostream& out, std::span<const SymmetryPassRecord> passes,
                      double frequencyScale = 1.0);

// Per pass: the group, the tolerance at which its operations were found (or
// why they were not), the reduction of the vibrational representation and
// the table of modes.
void writeSymmetryText(std::ostream& out, std::span<const SymmetryPassRecord> passes);

}  // namespace vibmol::results
