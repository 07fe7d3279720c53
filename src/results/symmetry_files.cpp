/*
 * Turns the finished mode labels of each pass into a CSV table and a readable report on the
 * caller's stream. Both writers take the passes in the given order, follow the symmetry pointer,
 * and use one index k for the labels and for the mode number and frequency spans, so the pointer
 * must be set and both spans must be at least as long as the list of modes.
 */
#include "results/symmetry_files.hpp"

#include "results/results.hpp"

#include <cstdio>
#include <string>

namespace vibmol::results {

using namespace vibmol::symmetry;

namespace {

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// A labelled mode holds 1 or 0 in irActive and an unlabelled one -1, so the sign alone tells
// whether weight and activities mean anything.
bool known(const ModeSpecies& m) { return m.irActive >= 0; }

}  // namespace

void writeSymmetryCsv(std::ostream& out, std::span<const SymmetryPassRecord> passes,
                      double frequencyScale) {
  out << "isotopomer,point_group,mode," << frequencyColumn(frequencyScale)
      << ",species,weight,ir_active,raman_active\n";
  for (const SymmetryPassRecord& p : passes) {
    const PassSymmetry& s = *p.symmetry;
    for (std::size_t k = 0; k < s.modes.size(); ++k) {
      const ModeSpecies& m = s.modes[k];
      // a species holding '"' is quoted, the quote doubled
      std::string species = m.species;
      if (species.find_first_of("\",") != std::string::npos) {
        std::string quoted = "\"";
        // The name A" leaves as "A""": opening quote, A, the doubled quote, closing quote.
        for (char c : species) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        species = quoted + "\"";
      }
      out << p.isotopomer << ',' << s.pointGroup << ',' << p.modeNumber[k] << ','
          << fixed(p.frequency[k], 4) << ',' << species << ',';
      // The comma after the species is already out, so two more leave three empty fields and the
      // row keeps its eight columns.
      if (known(m))
        out << fixed(m.weight, 4) << ',' << m.irActive << ',' << m.ramanActive;
      else
        out << ",,";
      out << '\n';
    }
  }
}

void writeSymmetryText(std::ostream& out, std::span<const SymmetryPassRecord> passes) {
  for (const SymmetryPassRecord& p : passes) {
    const PassSymmetry& s = *p.symmetry;
    out << (p.isotopomer == 0 ? std::string("Parent") : "Isotopomer " + std::to_string(p.isotopomer))
        << ": point group " << (s.pointGroup.empty() ? std::string("unknown") : s.pointGroup) << '\n';
    // A failed search prints its reason in place of the reduction and activities; the table of
    // modes still follows, with the placeholder labels.
    if (!s.found) {
      out << "  operations not found: " << s.note << '\n';
    } else {
      if (s.tolerance > 0)
        out << "  operations found within " << fixed(s.tolerance, 4) << " A\n";
      else
        out << "  no operations to find\n";
      if (!s.hessianSymmetric) out << "  " << s.note << '\n';
      std::string reduction;
      for (const Species& sp : s.species) {
        // Species without a vibration stay in the list for the activity lines below but are left
        // out of the sum, which reads like "2 A1 + 1 B2".
        if (sp.vibrationalCount <= 0) continue;
        if (!reduction.empty()) reduction += " + ";
        reduction += std::to_string(sp.vibrationalCount) + " " + sp.name;
      }
      out << "  Gamma_vib = " << (reduction.empty() ? std::string("0") : reduction) << '\n';
      std::string ir, raman;
      for (const Species& sp : s.species) {
        if (sp.irActive) ir += (ir.empty() ? "" : " ") + sp.name;
        if (sp.ramanActive) raman += (raman.empty() ? "" : " ") + sp.name;
      }
      out << "  IR active: " << (ir.empty() ? std::string("none") : ir) << '\n';
      out << "  Raman active: " << (raman.empty() ? std::string("none") : raman) << '\n';
    }
    out << "   mode   frequency  species   weight  IR  Raman\n";
    for (std::size_t k = 0; k < s.modes.size(); ++k) {
      const ModeSpecies& m = s.modes[k];
      char line[128];
      if (known(m))
        std::snprintf(line, sizeof line, "  %5d  %10.4f  %-7s  %7.4f  %2s  %5s\n", p.modeNumber[k],
                      p.frequency[k], m.species.c_str(), m.weight, m.irActive ? "yes" : "no",
                      m.ramanActive ? "yes" : "no");
      else
        std::snprintf(line, sizeof line, "  %5d  %10.4f  %-7s\n", p.modeNumber[k], p.frequency[k],
                      m.species.c_str());
      out << line;
    }
    out << '\n';
  }
}

}  // namespace vibmol::results
