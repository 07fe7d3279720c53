// The two thermochemistry files: the CSV header as agreed, every value read
// back exactly, empty fields where a value is absent; the text file says
// what the numbers were made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "thermo/thermo.hpp"
#include "results/thermo_files.hpp"

namespace vibmol::thermo {
namespace {

using results::writeThermoCsv;
using results::writeThermoText;
using results::kThermoCsvHeader;

// Computes thermochemistry for a small bent molecule and its deuterated form, then checks what the
// CSV and text writers make of it. Both tests build their inputs through pass, which combines
// these shared coordinates with the masses, frequencies and conditions given and calls
// computeThermo. The CSV is parsed back and compared with the computed structures, while the text
// is searched for key phrases and one formatted row.
const std::vector<double> kMasses = {15.99491, 1.007825, 1.007825};
const std::vector<double> kX = {0.0, 0.0, 0.0};
const std::vector<double> kY = {0.0, 0.757, -0.757};
const std::vector<double> kZ = {0.1173, -0.4692, -0.4692};
const std::vector<double> kDeuterated = {15.99491, 2.014, 2.014};

// Geometry and symmetry number 2 are the same for every caller; the multiplicity keeps the default
// of PassInput, which the CSV test expects to be 1.
PassThermo pass(const std::vector<double>& masses, const std::vector<double>& nu,
                std::optional<double> hf, const Conditions& conditions, int fixed = 0) {
  PassInput in;
  in.masses = masses;
  in.x = kX;
  in.y = kY;
  in.z = kZ;
  in.frequencies = nu;
  in.electronicEnergy = hf;
  in.symmetryNumber = 2;
  in.fixedAtomCount = fixed;
  return computeThermo(in, conditions);
}

std::vector<std::string> splitCsv(const std::string& row) {
  std::vector<std::string> fields;
  std::stringstream in(row);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  // getline yields no field after a final comma, so the empty last one is added here: "a,b," gives
  // three fields, and an empty row gives none.
  if (!row.empty() && row.back() == ',') fields.emplace_back();
  return fields;
}

TEST(ThermoCsv, HeaderAndRowsReadBackExactly) {
  Conditions solution;
  solution.concentration = 1.0;
  solution.temperature = 310.0;
  // The two passes cover both forms of each optional column: the first has an energy but no
  // concentration, the second a concentration but no energy.
  const std::vector<PassThermo> passes = {
      pass(kMasses, {1648.5, 3808.1, 3920.7}, -76.4260784, Conditions{}),
      pass(kDeuterated, {1206.9, 2752.4, 2870.3}, std::nullopt, solution)};
  std::ostringstream out;
  writeThermoCsv(out, passes);
  std::istringstream in(out.str());
  std::string header, row;
  std::getline(in, header);
  EXPECT_EQ(header,
            "isotopomer,temperature,pressure,concentration,sigma,multiplicity,vibrations,"
            "e_electronic,zpe,e_thermal,h,g,s,s_electronic,s_translational,s_rotational,"
            "s_vibrational,cv,h_qh,s_qh,g_qh");
  for (std::size_t i = 0; i < passes.size(); ++i) {
    ASSERT_TRUE(std::getline(in, row));
    const auto f = splitCsv(row);
    ASSERT_EQ(f.size(), 21u) << row;
    const PassThermo& t = passes[i];
    // strtod turns an empty field into 0, so absent values are compared as strings below instead.
    // Equality is exact, which requires the writer to print enough digits to restore the same
    // double.
    auto real = [&](int k) { return std::strtod(f[k].c_str(), nullptr); };
    EXPECT_EQ(f[0], std::to_string(i));
    EXPECT_EQ(real(1), t.conditions.temperature);
    EXPECT_EQ(real(2), t.conditions.pressureAtm);
    if (t.conditions.concentration)
      EXPECT_EQ(real(3), *t.conditions.concentration);
    else
      EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4], "2");
    EXPECT_EQ(f[5], "1");
    EXPECT_EQ(f[6], "3");
    if (t.electronicEnergy)
      EXPECT_EQ(real(7), *t.electronicEnergy);
    else
      EXPECT_EQ(f[7], "");
    // Same order as the header from zpe to g_qh: k = 0 is column 8 and k = 12 is column 20, the
    // last of the 21.
    const double expected[] = {t.zpe, t.thermalEnergy, t.thermalEnthalpy, t.thermalGibbs,
                               t.total.entropy, t.electronic.entropy, t.translational.entropy,
                               t.rotational.entropy, t.vibrational.entropy, t.total.cv,
                               t.qhEnthalpy, t.qhEntropy, t.qhGibbs};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(real(8 + k), expected[k]) << "column " << 8 + k;
  }
  // One row per pass and nothing after them.
  EXPECT_FALSE(std::getline(in, row));
}

TEST(ThermoText, SaysWhatTheNumbersAreMadeFrom) {
  Conditions scaled;
  scaled.frequencyScale = 0.97;
  // The scale reaches the imaginary mode too and keeps its sign: -512.0 * 0.97 = -496.64, the
  // value searched for below. Only the second pass has a fixed atom, so it accounts for the "Atoms
  // held fixed" line.
  const std::vector<PassThermo> passes = {
      pass(kMasses, {-512.0, 1648.5, 3808.1}, -76.4260784, scaled),
      pass(kDeuterated, {-380.0, 1206.9, 2752.4}, -76.4260784, scaled, 1)};
  const std::vector<IsotopeEffect> effects = {isotopeEffect(passes[0], passes[1], 1)};
  std::ostringstream out;
  writeThermoText(out, passes, effects);
  const std::string text = out.str();
  for (const char* piece :
       {"Thermochemistry of the parent (isotopomer 0)", "Thermochemistry of isotopomer 1",
        "translations and rotations projected out", "0.970000 (scaled frequencies enter every term)",
        "Atoms held fixed", "(cm-1: -496.64)", "Isotope effects against the parent",
        "Transition state", "E_el + Gibbs energy", "Quasi-harmonic, cutoff 100.0 cm-1"})
    EXPECT_NE(text.find(piece), std::string::npos) << "missing: " << piece << "\n" << text;
  // The parent's Gibbs correction as hartree and kcal/mol.
  char row[128];
  // Widths and decimals must match the writer's own row, since the search is for the exact
  // characters, padding included.
  std::snprintf(row, sizeof row, "%16.6f %14.4f", passes[0].thermalGibbs,
                passes[0].thermalGibbs * kHartreeToKcalPerMol);
  EXPECT_NE(text.find(row), std::string::npos) << text;
}

}  // namespace
}  // namespace vibmol::thermo
