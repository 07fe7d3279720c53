// Frequencies and IR intensities again for isotopomers chosen on the
// console, with the overlap of every new mode with the reference modes.
#include <cmath>
#include <future>
#include <ostream>

#include "driver/driver.hpp"
#include "input/elements.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::driver {

namespace {
constexpr double kSmallestOverlap = 0.05;
}  // namespace

void writeAtomsAndMasses(const Molecule& molecule, std::ostream& report) {
  static const textio::EditList heading(
      "(/,/,/,7X,'atoms, coordinates & mass',/,28X,'x',11X,'y',11X,'z',7X,'mass')");
  static const textio::EditList atomLine("(10X,I5,3X,A2,4F12.7)");
  textio::write(report, heading);
  for (int a = 0; a < molecule.atomCount; ++a)
    textio::write(report, atomLine, a + 1, molecule.symbolOf(a), molecule.x[a], molecule.y[a],
                  molecule.z[a], molecule.massOf(a));
}

namespace {

std::string trimmedSymbol(const Molecule& molecule, int a) {
  std::string s(molecule.symbolOf(a));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The complaint for a sequence number and mass number, or "" when both are usable.
std::string checkIsotope(const Molecule& molecule, int atom, int massNumber) {
  if (atom < 1 || atom > molecule.atomCount)
    return " no atom " + std::to_string(atom) + " in this molecule (1.." +
           std::to_string(molecule.atomCount) + "), type it again";
  const int z = molecule.atomicNumber[atom - 1];
  if (input::isotopeMass(z, massNumber) > 0.0) return {};
  std::string text = " no isotope data for mass number " + std::to_string(massNumber) +
                     " of atom " + std::to_string(atom) + " (" + trimmedSymbol(molecule, atom - 1) +
                     "); mass numbers available: 0 (most abundant)";
  for (const int number : input::availableMassNumbers(z)) {
    text += ' ';
    text += std::to_string(number);
  }
  text += ", type it again";
  return text;
}

}  // namespace

void isotopomerLoop(RunState& state, const RunStreams& streams) {
  static const textio::EditList anotherQuestion(
      "(' Do you want to recalculate frequencies & ','IR-intensities ',/,"
      "'  for another isotopomer ? ',$)");
  static const textio::EditList countQuestion(
      "(' give number of atoms for which you want','  different masses to be used ',$)");
  static const textio::EditList isotopeQuestion("(' give sequence number and isotope ',$)");
  static const textio::EditList textRecord("(A)");
  static const textio::EditList massesRecord("(16F5.1)");
  static const textio::EditList overlapHeading("(/,A,/)");
  static const textio::EditList overlapLine(
      "(5X,I3,'.',4X,F8.2,2X,20(I3,'(',F5.0,')'))");

  textio::Console& console = *streams.console;
  std::ostream& out = console.out();
  std::ostream& report = *streams.report;
  Molecule& molecule = state.molecule;
  const int n = 3 * molecule.atomCount;
  const int e = std::min(state.externalModeCount, n);
  const int modes = n - e;

  for (int passNumber = 1;; ++passNumber) {
    std::vector<results::IsotopeChange> changes;  // as given, for the result files
    IsotopomerSpec scripted;
    const IsotopomerAnswer scriptAnswer = nextIsotopomer(state.script, scripted);
    if (scriptAnswer == IsotopomerAnswer::No) {
      console.recordAnswer("n");
      return;
    }
    if (scriptAnswer == IsotopomerAnswer::Pass) {
      // Given on the command line: nothing is asked, but a replay types it.
      console.recordAnswer("y");
      console.recordAnswer(std::to_string(scripted.size()));
      for (const results::IsotopeChange& c : scripted)
        console.recordAnswer(std::to_string(c.atom) + " " + std::to_string(c.massNumber));
      for (const results::IsotopeChange& c : scripted) {
        const int a = c.atom - 1;
        molecule.setMass(a, input::isotopeMass(molecule.atomicNumber[a], c.massNumber));
      }
      const std::size_t given = static_cast<std::size_t>(passNumber - 1);
      if (given < state.options.isotopomers.size()) changes = state.options.isotopomers[given];
    } else {
      textio::freeWrite(out);
      console.prompt(anotherQuestion);
      std::string answer;
      // All is written by now: the end of the input simply ends the run.
      if (!console.tryReadLine(answer)) return;
      if (answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) return;

      textio::freeWrite(out);
      console.prompt(countQuestion);
      int count = 0;
      console.readIntsChecked(std::span<int>(&count, 1), [&](std::span<int> v) {
        if (v[0] < 0)
          return " the number of atoms cannot be negative (" + std::to_string(v[0]) +
                 "), type it again";
        if (v[0] > molecule.atomCount)
          return " the molecule has only " + std::to_string(molecule.atomCount) + " atoms (" +
                 std::to_string(v[0]) + " given), type it again";
        return std::string();
      });
      for (int i = 0; i < count; ++i) {
        console.prompt(isotopeQuestion);
        int pair[2] = {0, 0};
        console.readIntsChecked(std::span<int>(pair, 2), [&](std::span<int> v) {
          return checkIsotope(molecule, v[0], v[1]);
        });
        const int a = pair[0] - 1;
        molecule.setMass(a, input::isotopeMass(molecule.atomicNumber[a], pair[1]));
        changes.push_back({pair[0], pair[1]});
      }
    }

    // The masses are set: the pass's diagonalisation runs from here, beside
    // the listing of the masses and the rotational constants.
    vib::ModeSolve solve;
    vib::startModeSolve(solve, molecule, molecule.massPerCoordinate, state.f,
                        state.options.project);
    std::future<void> internalFormed;
    if (state.internalCount > 0) {
      // A follows the masses, and with it the internal force constants,
      // formed beside the solve and the L matrix listing, which need neither.
      // G is regular for any positive masses once it is for one set of them.
      internalFormed = std::async(std::launch::async, [&state, &molecule] {
        wilson::formInverse(state.internal, molecule.massPerCoordinate);
        wilson::formForceConstants(state.internal, state.f);
      });
    }
    textio::write(out, textRecord, " Isotopomer:");
    std::vector<double>& masses = state.work.work1;  // free until the analysis
    for (int a = 0; a < molecule.atomCount; ++a) masses[a] = molecule.massOf(a);
    textio::write(out, massesRecord, std::span<const double>(masses.data(), molecule.atomCount));
    writeAtomsAndMasses(molecule, report);

    const std::array<double, 3> rotational = vib::computeRotationalConstants(
        molecule.atomCount, molecule, molecule.massPerCoordinate, report, out);
    vib::AnalysisInput in = analysisInput(state, streams);
    in.solved = &solve;
    in.internalFormed = &internalFormed;
    vib::analyzeNormalModes(in, state.work, state.eigenvalues, state.eigenvectors);
    state.modeFileSwitch += modes;
    recordPass(state, std::move(changes), rotational);
    std::vector<results::Mode>& recorded = state.results.passes.back().modes;

    const char* const heading = "OVERLAP WITH MODES FOR MOST ABUNDANT ISOTOPOMER (>5%)";
    textio::write(out, overlapHeading, heading);
    textio::write(report, overlapHeading, heading);
    for (int t = 0; t < modes; ++t) {
      const int w = e + t;
      const double* vw = state.eigenvectors.data() + static_cast<std::size_t>(w) * n;
      auto reference = [&](int j) {
        return state.referenceModes.data() + static_cast<std::size_t>(e + j) * n;
      };
      // Eight overlaps side by side: independent running sums, each over k
      // in order, sharing the loads of the new mode.
      int j = 0;
      for (; j + 8 <= modes; j += 8) {
        const double* r = reference(j);
        const auto un = static_cast<std::size_t>(n);
        double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < n; ++k) {
          const double v = vw[k];
          for (std::size_t u = 0; u < 8; ++u) s[u] += v * r[u * un + static_cast<std::size_t>(k)];
        }
        for (int u = 0; u < 8; ++u) state.overlap[j + u] = s[u];
      }
      for (; j < modes; ++j) {
        const double* r = reference(j);
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += vw[k] * r[k];
        state.overlap[j] = s;
      }
      // Only overlaps of 5 % and more are listed, and the ranking is stable:
      // ranking those alone, in their order, gives the same list.
      bool finite = true;
      for (int u = 0; u < modes; ++u) finite = finite && !std::isnan(state.overlap[u]);
      int ranked = modes;
      if (finite) {
        ranked = 0;
        for (int u = 0; u < modes; ++u) {
          const double size = std::fabs(state.overlap[u]);  // ranked by magnitude
          if (size < kSmallestOverlap) continue;
          state.overlap[ranked] = size;
          state.overlapIndex[ranked++] = u + 1;
        }
      } else {
        for (int u = 0; u < modes; ++u) state.overlapIndex[u] = u + 1;
      }
      vib::sortDescendingWithIndex(ranked, state.overlapIndex, state.overlap, 1);
      int listed = 0;
      while (listed < ranked && std::fabs(state.overlap[listed]) >= kSmallestOverlap) ++listed;

      const double lambda = state.eigenvalues[w];
      const double frequency = lambda >= 0.0 ? std::sqrt(lambda) / kFrequencyDivisor
                                             : -(std::sqrt(-lambda) / kFrequencyDivisor);
      std::size_t used = 0;
      std::vector<textio::Item>& items = state.work.items;
      items[used++] = textio::Item(t + 1);
      items[used++] = textio::Item(frequency);
      for (int j = 0; j < listed; ++j) {
        items[used++] = textio::Item(state.overlapIndex[j]);
        items[used++] = textio::Item(100.0 * state.overlap[j]);
        recorded[static_cast<std::size_t>(t)].overlaps.push_back(
            {state.overlapIndex[j], 100.0 * state.overlap[j]});
      }
      const std::span<const textio::Item> values(items.data(), used);
      textio::writeItems(out, overlapLine, values);
      textio::writeItems(report, overlapLine, values);
    }
  }
}

}  // namespace vibmol::driver
