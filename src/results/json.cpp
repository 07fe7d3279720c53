// <stem>.json: the results as numbers at full precision, with their units
// and the definitions that differ from the textbook ones.
#include <ostream>

#include <nlohmann/json.hpp>

#include "results/results.hpp"

namespace vibmol::results {

namespace {

using nlohmann::json;

// Per-atom triples read better than one flat list of 3N numbers.
json triples(const std::vector<double>& v) {
  json out = json::array();
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) out.push_back({v[i], v[i + 1], v[i + 2]});
  return out;
}

json unitsBlock() {
  return {
      {"position", "angstrom"},
      {"mass", "u (unified atomic mass unit)"},
      {"aptCharge", "e (elementary charge)"},
      {"rotationalConstant", "cm-1"},
      {"frequency", "cm-1"},
      {"reducedMass", "u"},
      {"forceConstant", "mdyne/angstrom"},
      {"intensity", "km/mol"},
      {"energy", "hartree"},
      {"shift", "angstrom"},
      {"internalForceConstant",
       "mdyne/angstrom (stretch-stretch), mdyne/rad (stretch-bend), mdyne angstrom/rad^2 "
       "(bend-bend), as the report prints them"},
      {"percent", "percent"},
      {"ramanActivity", "angstrom^4/u"},
      {"temperature", "K"},
      {"pressure", "atm"},
      {"entropy", "cal/(mol K)"},
  };
}

json definitionsBlock() {
  return {
      {"mode",
       "Modes are numbered 1..3N-e per pass in the order of the analysis (eigenvalues of the "
       "mass-weighted Hessian by increasing magnitude, so an imaginary mode stands among the "
       "others by its size); e is externalModeCount. The report's L-matrix lists mode k as "
       "k+e; its PED, IR and overlap tables use k; the parent's mode files <stem>.nomo.<n>.xyz "
       "count the other way: n = count + 1 - k, count being the number of internal "
       "coordinates when there are any, else 3N-e."},
      {"frequency",
       "Harmonic wavenumber from the eigenvalue lambda of the mass-weighted Hessian, "
       "sqrt(lambda) converted to cm-1; negative (-sqrt(-lambda)) for an imaginary mode. "
       "Not scaled."},
      {"scaledFrequency", "frequency multiplied by frequencyScale."},
      {"eigenvector",
       "L: the unit-length eigenvector of the mass-weighted Hessian (the report's "
       "(cartesian)-L matrix), per atom x, y, z."},
      {"displacement",
       "c: the Cartesian displacement L_i/sqrt(m_i), renormalised to unit length, per atom "
       "x, y, z."},
      {"reducedMass",
       "The report's reduced mass: sum over coordinates of m_i L_i^2. Not the textbook one."},
      {"conventionalReducedMass",
       "1 / sum of L_i^2/m_i, which equals sum of m_i c_i^2; the reduced mass most "
       "quantum-chemistry programs print."},
      {"forceConstant", "The report's force constant: lambda times reducedMass, in mdyne/A."},
      {"conventionalForceConstant", "lambda times conventionalReducedMass, in mdyne/A."},
      {"intensity",
       "IR intensity A from the dipole derivatives along the normal coordinate; null when "
       "the entry holds no dipole derivatives."},
      {"energyDistribution",
       "Potential energy distribution: the share of coordinate i is Lq(k,i)^2 Fq(i,i) over "
       "the sum of these for mode k (diagonal terms of Fq only; the shares add up to 100, "
       "and one is negative where Fq(i,i) is); phase is the sign of Lq(k,i), flipped for the whole mode when the "
       "largest share has a negative sign, as the report labels it."},
      {"overlaps",
       "Scalar product of the mode's eigenvector with an eigenvector of the parent pass "
       "(both mass-weighted, unit length), in percent and signed."},
      {"aptCharges", "One third of the trace of each atom's atomic polar tensor."},
      {"rotationalConstants",
       "From the principal moments of inertia of the pass' masses; 0 for a vanishing "
       "moment."},
      {"newtonRaphson",
       "One step with the generalized inverse of the Hessian over the vibrational modes, "
       "absolute eigenvalues (a negative mode is followed downhill)."},
  };
}

json modeJson(const Mode& mode, int number, double scale) {
  json m = {
      {"mode", number},
      {"frequency", mode.frequency},
      {"scaledFrequency", mode.frequency * scale},
      {"imaginary", mode.frequency < 0.0},
      {"reducedMass", mode.reducedMass},
      {"conventionalReducedMass", mode.conventionalReducedMass},
      {"forceConstant", mode.forceConstant},
      {"conventionalForceConstant", mode.conventionalForceConstant},
      {"intensity", mode.intensity ? json(*mode.intensity) : json(nullptr)},
      {"displacement", triples(mode.displacement)},
      {"eigenvector", triples(mode.eigenvector)},
  };
  json ped = json::array();
  for (const EnergyShare& s : mode.energyDistribution)
    ped.push_back({{"coordinate", s.coordinate}, {"percent", s.percent}, {"phase", s.phase}});
  m["energyDistribution"] = ped;
  json overlaps = json::array();
  for (const ParentOverlap& o : mode.overlaps)
    overlaps.push_back({{"parentMode", o.parentMode}, {"percent", o.percent}});
  m["overlaps"] = overlaps;
  if (mode.ramanActivity) m["ramanActivity"] = *mode.ramanActivity;
  if (mode.depolarisation) m["depolarisation"] = *mode.depolarisation;
  if (!mode.species.empty()) m["species"] = mode.species;
  return m;
}

json passJson(const Results& results, int index) {
  const Pass& pass = results.passes[index];
  json changes = json::array();
  for (const IsotopeChange& c : pass.changes)
    changes.push_back({{"atom", c.atom}, {"massNumber", c.massNumber}});
  json modes = json::array();
  for (std::size_t k = 0; k < pass.modes.size(); ++k)
    modes.push_back(modeJson(pass.modes[k], static_cast<int>(k) + 1, results.frequencyScale));
  json p = {
      {"pass", index},
      {"label", passLabel(results, index)},
      {"changes", changes},
      {"masses", pass.masses},
      {"rotationalConstants", pass.rotationalConstants},
      {"hasIntensities", hasIntensities(pass)},
      {"modes", modes},
  };
  // q x q rows; q follows from the size.
  const std::vector<double>& fq = pass.internalForceConstants;
  json rows = json::array();
  std::size_t q = 0;
  while (q * q < fq.size()) ++q;
  if (q * q == fq.size())
    for (std::size_t i = 0; i < q; ++i)
      rows.push_back(std::vector<double>(fq.begin() + static_cast<std::ptrdiff_t>(i * q),
                                         fq.begin() + static_cast<std::ptrdiff_t>((i + 1) * q)));
  p["internalForceConstants"] = rows;
  if (pass.thermochemistry) {
    const Thermochemistry& t = *pass.thermochemistry;
    json thermo = {{"temperature", t.temperature},       {"pressure", t.pressure},
                   {"zeroPointEnergy", t.zeroPointEnergy}, {"thermalEnergy", t.thermalEnergy},
                   {"enthalpy", t.enthalpy},             {"gibbsEnergy", t.gibbsEnergy},
                   {"entropy", t.entropy},               {"heatCapacity", t.heatCapacity}};
    if (t.quasiHarmonicEntropy) thermo["quasiHarmonicEntropy"] = *t.quasiHarmonicEntropy;
    p["thermochemistry"] = thermo;
  }
  return p;
}

}  // namespace

void writeJson(const Results& results, std::ostream& out) {
  json atoms = json::array();
  for (std::size_t a = 0; a < results.atoms.size(); ++a) {
    const Atom& atom = results.atoms[a];
    atoms.push_back({{"atom", static_cast<int>(a) + 1},
                     {"symbol", atom.symbol},
                     {"atomicNumber", atom.atomicNumber},
                     {"mass", atom.mass},
                     {"position", atom.position}});
  }
  json internals = json::array();
  for (std::size_t i = 0; i < results.internalCoordinates.size(); ++i)
    internals.push_back(
        {{"coordinate", static_cast<int>(i) + 1}, {"cards", results.internalCoordinates[i].cards}});
  json passes = json::array();
  for (std::size_t k = 0; k < results.passes.size(); ++k)
    passes.push_back(passJson(results, static_cast<int>(k)));

  json doc = {
      {"format", "vibmol-results"},
      {"formatVersion", 1},
      {"program", {{"name", "vibmol"}, {"version", VIBMOL_VERSION}}},
      {"units", unitsBlock()},
      {"definitions", definitionsBlock()},
      {"code", results.code},
      {"pointGroup", results.pointGroup.empty() ? json(nullptr) : json(results.pointGroup)},
      {"externalModeCount", results.externalModeCount},
      {"projected", results.projected},
      {"frequencyScale", results.frequencyScale},
      {"atoms", atoms},
      {"aptCharges", results.aptCharges.empty() ? json(nullptr) : json(results.aptCharges)},
      {"internalCoordinates", internals},
      {"passes", passes},
  };
  if (results.newtonRaphson) {
    const NewtonRaphsonStep& s = *results.newtonRaphson;
    doc["newtonRaphson"] = {{"linear", s.linear},
                            {"quadratic", s.quadratic},
                            {"total", s.total},
                            {"shift", triples(s.shift)}};
  } else {
    doc["newtonRaphson"] = nullptr;
  }
  out << doc.dump(1) << '\n';
}

}  // namespace vibmol::results
