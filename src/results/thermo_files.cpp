// Layout of the thermochemistry files; no numerics beyond unit conversion.
#include "results/thermo_files.hpp"

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>

namespace vibmol::results {

using namespace vibmol::thermo;

namespace {

// One line of the text file; the format is checked against its arguments.
__attribute__((format(printf, 2, 3))) void line(std::ostream& out, const char* format, ...) {
  // vsnprintf writes at most 255 characters and the terminator, so longer text is cut. The newline
  // is added outside the buffer and therefore survives the cut; formats passed in must not end
  // with one of their own.
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out << buffer << '\n';
}

// Seventeen significant digits are enough for a double to be read back to the same value. The
// longest result, with sign, point and a three-digit exponent, has 24 characters and fits the
// buffer.
std::string full(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// Takes hartree only and derives the second column itself, so both columns come from one number:
// 0.1 hartree prints as 0.100000 and about 62.75 kcal/mol.
void energyRow(std::ostream& out, const char* label, double hartree) {
  line(out, "  %-34s %16.6f %14.4f", label, hartree, hartree * kHartreeToKcalPerMol);
}

void writePass(std::ostream& out, const PassThermo& t, int isotopomer) {
  const Conditions& c = t.conditions;
  if (isotopomer == 0)
    line(out, " Thermochemistry of the parent (isotopomer 0)");
  else
    line(out, " Thermochemistry of isotopomer %d", isotopomer);
  line(out, "  %-34s %12.3f K", "Temperature", c.temperature);
  // A set concentration takes the place of the pressure as the printed standard state. The entropy
  // shift is shown only here, because it has no meaning for a gas at the given pressure.
  if (c.concentration)
    line(out, "  %-34s %12.5f mol/L (solution; S translational shifted by %.4f cal/(mol K))",
         "Standard state", *c.concentration, t.concentrationEntropyShift);
  else
    line(out, "  %-34s %12.5f atm", "Pressure", c.pressureAtm);
  line(out, "  %-34s %12d", "Rotational symmetry number", t.symmetryNumber);
  line(out, "  %-34s %12d", "Multiplicity", t.multiplicity);
  line(out, "  %-34s %12.5f u", "Molecular mass", t.molecularMass);
  // A linear molecule has a single rotational temperature, read from element 0; the other two
  // elements are neither read nor printed.
  if (t.linear)
    line(out, "  %-34s %12.5f K (linear)", "Rotational temperature", t.rotationalTemperatures[0]);
  else
    line(out, "  %-34s %12.5f %12.5f %12.5f K", "Rotational temperatures",
         t.rotationalTemperatures[0], t.rotationalTemperatures[1], t.rotationalTemperatures[2]);
  line(out, "  %-34s %12d", "Vibrations used", static_cast<int>(t.realFrequencies.size()));
  // With atoms held fixed the frequencies belong to the moving atoms alone, so the line says that
  // nothing was projected; otherwise it says that translations and rotations were.
  if (t.fixedAtomCount > 0)
    line(out, "  %-34s %12d (vibrations of the moving atoms only, not projected)",
         "Atoms held fixed", t.fixedAtomCount);
  else
    line(out, "  %-34s translations and rotations projected out", "Frequencies");
  line(out, "  %-34s %12.6f%s", "Frequency scale factor", c.frequencyScale,
       c.frequencyScale != 1.0 ? " (scaled frequencies enter every term)" : "");
  if (t.imaginaryFrequencies.empty()) {
    line(out, "  %-34s %12d", "Imaginary modes left out", 0);
  } else {
    // The frequencies are joined first, each with a leading space, so that count and list share
    // one line: two modes give "2 (cm-1: -500.00 -30.00)". The list passes through the fixed
    // buffer of line(), which bounds its length.
    std::string list;
    for (double nu : t.imaginaryFrequencies) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, " %.2f", nu);
      list += buffer;
    }
    line(out, "  %-34s %12d (cm-1:%s)", "Imaginary modes left out",
         static_cast<int>(t.imaginaryFrequencies.size()), list.c_str());
  }
  if (t.leftOutZeroModes > 0)
    line(out, "  %-34s %12d", "Modes of zero frequency left out", t.leftOutZeroModes);
  out << '\n';
  line(out, "  %-18s %14s %14s %14s", "", "E (thermal)", "Cv", "S");
  line(out, "  %-18s %14s %14s %14s", "", "kcal/mol", "cal/(mol K)", "cal/(mol K)");
  // The rows hold references into t, not copies, so the table must not outlive this call. Their
  // order here is the order printed.
  const struct {
    const char* label;
    const Component& part;
  } rows[] = {{"Total", t.total},
              {"Electronic", t.electronic},
              {"Translational", t.translational},
              {"Rotational", t.rotational},
              {"Vibrational", t.vibrational}};
  for (const auto& row : rows)
    line(out, "  %-18s %14.3f %14.3f %14.3f", row.label, row.part.energy, row.part.cv,
         row.part.entropy);
  out << '\n';
  line(out, "  %-34s %16s %14s", "", "hartree", "kcal/mol");
  energyRow(out, "Zero-point correction", t.zpe);
  energyRow(out, "Thermal correction to Energy", t.thermalEnergy);
  energyRow(out, "Thermal correction to Enthalpy", t.thermalEnthalpy);
  energyRow(out, "Thermal correction to Gibbs energy", t.thermalGibbs);
  // The four sums are dereferenced on the strength of this one test, so whoever fills PassThermo
  // must set them whenever the electronic energy is set.
  if (t.electronicEnergy) {
    line(out, "  %-34s %16.6f", "Electronic energy (HF=)", *t.electronicEnergy);
    line(out, "  %-34s %16.6f", "E_el + zero-point energy", *t.sumZpe);
    line(out, "  %-34s %16.6f", "E_el + thermal energy", *t.sumEnergy);
    line(out, "  %-34s %16.6f", "E_el + enthalpy", *t.sumEnthalpy);
    line(out, "  %-34s %16.6f", "E_el + Gibbs energy", *t.sumGibbs);
  } else {
    line(out, "  %-34s", "No electronic energy in the entry: corrections only");
  }
  out << '\n';
  line(out, "  Quasi-harmonic, cutoff %.1f cm-1 (free-rotor entropy and RT/2 below it)",
       c.qhCutoff);
  energyRow(out, "Enthalpy correction", t.qhEnthalpy);
  line(out, "  %-34s %16.3f cal/(mol K)", "Entropy", t.qhEntropy);
  energyRow(out, "Gibbs energy correction", t.qhGibbs);
  // One test covers both quasi-harmonic sums: they have to be set together or left unset together.
  if (t.qhSumEnthalpy) {
    line(out, "  %-34s %16.6f", "E_el + enthalpy", *t.qhSumEnthalpy);
    line(out, "  %-34s %16.6f", "E_el + Gibbs energy", *t.qhSumGibbs);
  }
  out << '\n';
}

}  // namespace

// The column order is repeated by hand in writeThermoCsv, which writes 21 fields to match these 21
// names; change both together. A const at namespace scope is local to its source file by default,
// and the extern declaration in the included header is what makes this one visible elsewhere.
const char* const kThermoCsvHeader =
    "isotopomer,temperature,pressure,concentration,sigma,multiplicity,vibrations,e_electronic,"
    "zpe,e_thermal,h,g,s,s_electronic,s_translational,s_rotational,s_vibrational,cv,h_qh,s_qh,"
    "g_qh";

void writeThermoText(std::ostream& out, std::span<const PassThermo> passes,
                     std::span<const IsotopeEffect> effects) {
  // The position in the span is the isotopomer number printed, so the passes must arrive in order
  // with the parent first.
  for (std::size_t i = 0; i < passes.size(); ++i) writePass(out, passes[i], static_cast<int>(i));
  // Without effects the text ends after the passes; the transition state table below is skipped
  // too, since its data hang on the effects.
  if (effects.empty()) return;
  line(out, " Isotope effects against the parent (pass minus parent; K of parent <=> isotopomer)");
  line(out, "  %-10s %14s %14s %14s %16s %16s", "isotopomer", "dZPE kcal/mol", "dH kcal/mol",
       "dG kcal/mol", "K", "(s/s')f");
  for (const IsotopeEffect& e : effects)
    line(out, "  %-10d %14.4f %14.4f %14.4f %16.6e %16.6e", e.isotopomer, e.deltaZpe, e.deltaH,
         e.deltaG, e.equilibriumConstant, e.reducedPartitionRatio);
  // The heading waits for the first effect that has transition state data, so a run of plain
  // minima shows no empty table.
  bool header = false;
  for (const IsotopeEffect& e : effects) {
    if (!e.transitionState) continue;
    if (!header) {
      out << '\n';
      line(out, " Transition state: tunnelling factor kappa = 1 + (hc|nu|/kT)^2/24");
      line(out, "  %-10s %14s %14s %12s %12s %14s", "isotopomer", "nu parent", "nu isotopomer",
           "kappa parent", "kappa isot.", "kappa ratio");
      header = true;
    }
    const TransitionState& ts = *e.transitionState;
    line(out, "  %-10d %14.2f %14.2f %12.6f %12.6f %14.6f", e.isotopomer, ts.parentImaginary,
         ts.passImaginary, ts.parentKappa, ts.passKappa, ts.kappaRatio);
  }
}

// Fields that may be absent, the concentration and the electronic energy, are written empty rather
// than as 0, which a script would take for a value. The pressure is written even when a
// concentration is set, and the vibration count covers real frequencies only.
void writeThermoCsv(std::ostream& out, std::span<const PassThermo> passes) {
  out << kThermoCsvHeader << '\n';
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const PassThermo& t = passes[i];
    const Conditions& c = t.conditions;
    out << i << ',' << full(c.temperature) << ',' << full(c.pressureAtm) << ','
        << (c.concentration ? full(*c.concentration) : std::string()) << ',' << t.symmetryNumber
        << ',' << t.multiplicity << ',' << t.realFrequencies.size() << ','
        << (t.electronicEnergy ? full(*t.electronicEnergy) : std::string()) << ','
        << full(t.zpe) << ',' << full(t.thermalEnergy) << ',' << full(t.thermalEnthalpy) << ','
        << full(t.thermalGibbs) << ',' << full(t.total.entropy) << ','
        << full(t.electronic.entropy) << ',' << full(t.translational.entropy) << ','
        << full(t.rotational.entropy) << ',' << full(t.vibrational.entropy) << ','
        << full(t.total.cv) << ',' << full(t.qhEnthalpy) << ',' << full(t.qhEntropy) << ','
        << full(t.qhGibbs) << '\n';
  }
}

}  // namespace vibmol::results
