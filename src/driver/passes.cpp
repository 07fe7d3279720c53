// What each pass leaves beyond the report, and the result files made from it
// once the passes are done. Every number here comes from the stages; the
// writers only read the results.
#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>
#include <ostream>

#include "driver/driver.hpp"
#include "results/symmetry_files.hpp"
#include "results/thermo_files.hpp"
#include "textio/outfile.hpp"

namespace vibmol::driver {

namespace {

std::string trimmedSymbol(const Molecule& molecule, int a) {
  std::string s(molecule.symbolOf(a));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<double> atomMasses(const Molecule& molecule) {
  std::vector<double> m(static_cast<std::size_t>(molecule.atomCount));
  for (int a = 0; a < molecule.atomCount; ++a) m[static_cast<std::size_t>(a)] = molecule.massOf(a);
  return m;
}

// The parts of the results that do not change between passes.
void recordMolecule(RunState& s) {
  results::Results& r = s.results;
  const Molecule& mol = s.molecule;
  std::string code = s.id.code;
  while (!code.empty() && code.back() == ' ') code.pop_back();
  r.code = code;
  r.pointGroup = s.properties.pointGroup;
  r.externalModeCount = std::min(s.externalModeCount, 3 * mol.atomCount);
  r.projected = s.options.project;
  r.frequencyScale = s.options.frequencyScale;
  r.atoms.clear();
  for (int a = 0; a < mol.atomCount; ++a) {
    results::Atom atom;
    atom.symbol = trimmedSymbol(mol, a);
    atom.atomicNumber = mol.atomicNumber[a];
    atom.mass = mol.massOf(a);
    atom.position = {mol.x[a], mol.y[a], mol.z[a]};
    r.atoms.push_back(atom);
  }
  if (s.properties.hasDipoleDerivatives) r.aptCharges = s.aptCharges;
  r.internalCoordinates.clear();
  if (s.internalCount > 0) {
    // One entry per K card with the continuation cards that follow it.
    std::size_t start = 0;
    bool inCards = false;
    while (start < s.cardText.size()) {
      const std::size_t end = s.cardText.find('\n', start);
      const std::string line = s.cardText.substr(start, end == std::string::npos ? end : end - start);
      start = end == std::string::npos ? s.cardText.size() : end + 1;
      if (!inCards) {
        inCards = line.compare(0, 4, "bmat") == 0;
        continue;
      }
      if (!line.empty() && line[0] == '!') continue;
      const char mark = line.empty() ? ' ' : line[0];
      if (mark == 'K' || mark == 'k') {
        r.internalCoordinates.emplace_back();
      } else if (mark != ' ') {
        break;
      }
      if (!r.internalCoordinates.empty()) r.internalCoordinates.back().cards.push_back(line);
    }
  }
}

symmetry::AtomView atomView(const Molecule& molecule, const std::vector<double>& masses) {
  return symmetry::AtomView{molecule.atomicNumber, masses, molecule.x, molecule.y, molecule.z};
}

}  // namespace

void recordPass(RunState& s, std::vector<results::IsotopeChange> changes,
                const std::array<double, 3>& rotational) {
  const Molecule& mol = s.molecule;
  const int n = 3 * mol.atomCount;
  const int e = std::min(s.externalModeCount, n);
  const int vibrations = n - e;
  const bool parent = s.results.passes.empty();
  if (parent) recordMolecule(s);
  const std::span<const double> masses(mol.massPerCoordinate.data(), static_cast<std::size_t>(n));
  const std::vector<double> perAtom = atomMasses(mol);

  // Modes, as the analysis left them (linear bends aligned).
  results::Pass pass;
  pass.changes = std::move(changes);
  pass.masses = perAtom;
  pass.rotationalConstants = rotational;
  const int q = s.internalCount;
  const int intensityRows = q > 0 ? q : vibrations;
  for (int k = e; k < n; ++k) {
    const std::span<const double> l(s.eigenvectors.data() + static_cast<std::size_t>(k) * n,
                                    static_cast<std::size_t>(n));
    std::optional<double> intensity;
    if (s.properties.hasDipoleDerivatives && k - e < intensityRows)
      intensity = s.work.intensity[static_cast<std::size_t>(k - e)];
    results::Mode mode = results::makeMode(s.eigenvalues[k], s.work.frequency[k], l, masses, intensity);
    if (q > 0 && k - e < q) {
      const std::size_t row = static_cast<std::size_t>(k - e) * static_cast<std::size_t>(s.work.ldL);
      const int listed = s.work.pedListed[static_cast<std::size_t>(k - e)];
      for (int i = 0; i < listed; ++i) {
        const int label = s.work.pedLabels[row + static_cast<std::size_t>(i)];
        mode.energyDistribution.push_back(
            {label < 0 ? -label : label, s.work.pedPercents[row + static_cast<std::size_t>(i)],
             label < 0 ? -1 : 1});
      }
    }
    pass.modes.push_back(std::move(mode));
  }
  if (q > 0) {
    const auto uq = static_cast<std::size_t>(q);
    const auto ld = static_cast<std::size_t>(s.internal.ldB());
    pass.internalForceConstants.resize(uq * uq);
    for (std::size_t i = 0; i < uq; ++i)
      for (std::size_t j = 0; j < uq; ++j)
        pass.internalForceConstants[i * uq + j] = s.internal.fq[j * ld + i];
  }

  // Raman activities follow the pass's modes; the derivatives do not change.
  // The intensities take the frequencies the tables and pictures show.
  if (s.properties.hasPolarDerivatives) {
    std::vector<vib::RamanMode> raman(static_cast<std::size_t>(vibrations));
    vib::RamanConditions conditions;
    conditions.laserWavelength = s.options.laser;
    conditions.temperature = s.options.temperature;
    std::vector<double> shown(s.work.frequency.begin(), s.work.frequency.begin() + n);
    for (double& f : shown) f *= s.options.frequencyScale;
    vib::computeRamanModes(n, e, s.polar, s.eigenvectors, shown, masses, conditions, raman);
    for (int k = 0; k < vibrations; ++k)
      pass.modes[static_cast<std::size_t>(k)].raman = raman[static_cast<std::size_t>(k)];
    s.results.raman = conditions;
  }

  // Symmetry species: the parent's group from the archive and the geometry,
  // each isotopomer the subgroup its masses keep.
  const symmetry::AtomView atoms = atomView(mol, perAtom);
  if (parent) s.parentOperations = symmetry::findGroupOperations(atoms, s.properties.pointGroup);
  symmetry::GroupOperations operations =
      parent ? s.parentOperations : symmetry::isotopomerOperations(s.parentOperations, atoms);

  // Thermochemistry from the projected frequencies (or, with atoms held
  // fixed, those of the moving atoms), whatever the run's own modes are.
  thermo::Conditions conditions;
  conditions.temperature = s.options.temperature;
  conditions.pressureAtm = s.options.pressure;
  conditions.concentration = s.options.concentration;
  conditions.qhCutoff = s.options.qhCutoff;
  conditions.frequencyScale = s.options.frequencyScale;
  int sigma = symmetry::rotationalSymmetryNumber(atoms);
  if (parent) {
    // The archive's point group decides where the geometry's count differs.
    const std::string group = symmetry::normalizePointGroup(s.properties.pointGroup);
    const int named = symmetry::symmetryNumberOfGroup(group);
    if (named > 0 && named != sigma)
      s.notes.push_back(" rotational symmetry number: " + std::to_string(named) +
                        " from the point group " + group + ", " + std::to_string(sigma) +
                        " from the geometry; the point group's is used");
    if (named > 0) sigma = named;
  }
  thermo::PassInput input;  // its spans are set to the task's own copies
  input.multiplicity = std::max(1, s.header.multiplicity);
  input.electronicEnergy = s.properties.electronicEnergy;
  input.symmetryNumber = std::max(1, sigma);
  input.linear = e == 5;

  // Both need only what the pass leaves, so they run beside the next pass on
  // copies: the next pass overwrites the modes and the masses.
  const std::size_t modeValues = static_cast<std::size_t>(vibrations) * static_cast<std::size_t>(n);
  std::vector<double> modes(s.eigenvectors.begin() + static_cast<std::ptrdiff_t>(e) * n,
                            s.eigenvectors.begin() + static_cast<std::ptrdiff_t>(e) * n +
                                static_cast<std::ptrdiff_t>(modeValues));
  s.passExtras.push_back(std::async(
      std::launch::async,
      [operations = std::move(operations), molecule = mol, perAtom, vibrations,
       modes = std::move(modes), hessian = s.f, triangle = s.triangle,
       coordinateMasses = std::vector<double>(masses.begin(), masses.end()), input, conditions]() mutable {
        const symmetry::AtomView view = atomView(molecule, perAtom);
        symmetry::PassSymmetry species =
            symmetry::labelModes(operations, view, vibrations, modes, hessian);
        const std::vector<int> fixed = thermo::findFixedAtoms(molecule.atomCount, triangle);
        const std::vector<double> frequencies =
            fixed.empty()
                ? vib::projectedFrequencies(triangle, coordinateMasses, molecule)
                : thermo::movingAtomFrequencies(molecule.atomCount, triangle, coordinateMasses, fixed);
        input.masses = perAtom;
        input.x = molecule.x;
        input.y = molecule.y;
        input.z = molecule.z;
        input.frequencies = frequencies;
        input.fixedAtomCount = static_cast<int>(fixed.size());
        return std::pair(std::move(species), thermo::computeThermo(input, conditions));
      }));

  s.results.passes.push_back(std::move(pass));
}

namespace {

// The result files are formatted side by side, each on a thread of its own,
// and written one after another in a fixed order as each is ready: the
// contents are the same as one by one, and a failure stops the writing at
// the same file.
class ResultFiles {
 public:
  // `write` formats the file onto the stream it is given.
  template <typename Write>
  void add(std::string name, Write write) {
    addText(std::move(name), [write] {
      std::ostringstream text;
      write(text);
      return std::move(text).str();
    });
  }
  // `make` returns the file's whole text.
  template <typename Make>
  void addText(std::string name, Make make) {
    files_.push_back({std::move(name), std::async(std::launch::async, std::move(make)), {}});
  }
  // `write` writes the file itself, when its turn comes.
  void addWriter(std::string name, std::function<void(std::ostream&)> write) {
    files_.push_back({std::move(name), {}, std::move(write)});
  }
  // A console line to show once the files before it are written.
  void addNote(std::string line) { files_.push_back({std::move(line), {}, {}}); }

  void writeAll(std::ostream& console) {
    for (File& f : files_) {
      if (!f.text.valid() && !f.write) {
        console << f.name;
        continue;
      }
      const std::string text = f.text.valid() ? f.text.get() : std::string();
      textio::OutFile file(f.name);
      if (f.write)
        f.write(file.stream());
      else
        file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
      file.commit();
    }
  }

 private:
  struct File {
    std::string name;  // or the console line of a note
    std::future<std::string> text;
    std::function<void(std::ostream&)> write;
  };
  std::vector<File> files_;
};

}  // namespace

void writeResultFiles(RunState& s, std::ostream& console) {
  const std::string& stem = s.id.stem;
  results::Results& r = s.results;
  for (std::size_t k = 0; k < s.passExtras.size() && k < r.passes.size(); ++k) {
    auto [species, thermochemistry] = s.passExtras[k].get();
    r.passes[k].symmetry = std::move(species);
    r.passes[k].thermochemistry = std::move(thermochemistry);
  }
  s.passExtras.clear();
  if (r.passes.empty()) return;
  for (const std::string& note : s.notes) console << note << '\n';

  // What needs every pass: the Raman scale and the isotope effects.
  if (r.raman) {
    std::vector<std::vector<vib::RamanMode>> raman(r.passes.size());
    for (std::size_t k = 0; k < r.passes.size(); ++k)
      for (const results::Mode& mode : r.passes[k].modes)
        if (mode.raman) raman[k].push_back(*mode.raman);
    vib::normalizeRamanIntensities(raman);
    for (std::size_t k = 0; k < r.passes.size(); ++k) {
      std::size_t i = 0;
      for (results::Mode& mode : r.passes[k].modes)
        if (mode.raman) mode.raman = raman[k][i++];
    }
  }
  std::vector<thermo::PassThermo> thermo;
  for (const results::Pass& pass : r.passes) thermo.push_back(*pass.thermochemistry);
  r.isotopeEffects.clear();
  for (std::size_t k = 1; k < thermo.size(); ++k)
    r.isotopeEffects.push_back(thermo::isotopeEffect(thermo[0], thermo[k], static_cast<int>(k)));

  // Mode numbers and frequencies as the IR table gives them.
  std::vector<std::vector<int>> numbers(r.passes.size());
  std::vector<std::vector<double>> frequencies(r.passes.size());
  std::vector<results::SymmetryPassRecord> records;
  for (std::size_t k = 0; k < r.passes.size(); ++k) {
    for (std::size_t m = 0; m < r.passes[k].modes.size(); ++m) {
      numbers[k].push_back(static_cast<int>(m) + 1);
      frequencies[k].push_back(r.passes[k].modes[m].frequency * r.frequencyScale);
    }
    records.push_back({static_cast<int>(k), &*r.passes[k].symmetry, numbers[k], frequencies[k]});
  }
  // Declared after everything the formatting threads read: they wait for
  // their threads when they go, on every path.
  results::JsonWriter json(r);
  ResultFiles files;
  files.addWriter(stem + ".json", [&json](std::ostream& out) { json.write(out); });
  for (std::size_t k = 0; k < r.passes.size(); ++k) {
    const std::string name =
        k == 0 ? stem + ".molden" : stem + ".iso" + std::to_string(k) + ".molden";
    files.add(name, [&r, k](std::ostream& out) { results::writeMolden(r, static_cast<int>(k), out); });
  }
  files.add(stem + ".ir.csv", [&](std::ostream& out) { results::writeIrCsv(r, out); });
  if (s.properties.hasDipoleDerivatives) {
    files.add(stem + ".ir.svg", [&](std::ostream& out) {
      results::writeSpectrumSvg(results::irSpectrum(r, s.options.fwhm), out);
    });
  } else {
    files.addNote(" no IR spectrum picture: the entry holds no dipole derivatives\n");
  }

  if (r.raman) {
    files.add(stem + ".raman.csv", [&](std::ostream& out) { results::writeRamanCsv(r, out); });
    files.add(stem + ".raman.svg", [&](std::ostream& out) {
      results::writeSpectrumSvg(results::ramanSpectrum(r, s.options.fwhm), out);
    });
  }

  files.add(stem + ".thermo.txt",
            [&](std::ostream& out) { results::writeThermoText(out, thermo, r.isotopeEffects); });
  files.add(stem + ".thermo.csv", [&](std::ostream& out) { results::writeThermoCsv(out, thermo); });

  files.add(stem + ".symmetry.csv", [&](std::ostream& out) {
    results::writeSymmetryCsv(out, records, r.frequencyScale);
  });
  files.add(stem + ".symmetry.txt",
            [&](std::ostream& out) { results::writeSymmetryText(out, records); });
  files.writeAll(console);
}

}  // namespace vibmol::driver
