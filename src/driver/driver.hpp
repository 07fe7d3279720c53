// vibmol's run: the state it owns from start to exit, the APT charges, the
// Newton-Raphson step and the isotopomer loop.
//
// Storage is sized once from the molecule as soon as its atoms are read.
// Matrices are column-major with ld 3N (element (i, j) at j*3N + i), the
// internal stage's B and Fq with their own ld (wilson.hpp); eigenvector
// matrices have ld 3N (component k of vector j at j*3N + k). Numbering is
// 0-based: atom a of the formulas is a-1, coordinate r is r-1; printed
// numbers are 1-based again.
// Units: Angstrom, u, hartree/bohr^2 (F), hartree/bohr (gradient).
#pragma once

#include <fstream>
#include <iosfwd>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "coords/cards.hpp"
#include "driver/options.hpp"
#include "input/archive.hpp"
#include "input/molecule.hpp"
#include "results/results.hpp"
#include "symmetry/symmetry.hpp"
#include "textio/outfile.hpp"
#include "textio/textio.hpp"
#include "thermo/thermo.hpp"
#include "vib/raman.hpp"
#include "vib/vib.hpp"
#include "wilson/diagnosis.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::driver {

constexpr int kCodeWidth = 20;

// Files of the run open through here, so that a failure names the file.
// An output is written to a hidden temporary and renamed over its name by
// commit(); one that is dropped uncommitted leaves the old file as it was.
std::ifstream openInputFile(const std::string& name, std::string_view why = {});
std::unique_ptr<textio::OutFile> openOutputFile(const std::string& name);

// The identification code (cut to 20 characters, blank-padded) and its stem
// (the code up to its first blank).
struct Identification {
  std::string code;   // exactly 20 characters
  std::string stem;
  bool wasCut = false;  // the text given was longer than 20 characters
};
Identification makeIdentification(std::string_view text);

// Everything the run owns.
struct RunState {
  // Sizes every list for the molecule's atom count (before the analysis).
  void size(int atomCount);

  Identification id;
  Molecule molecule;
  int externalModeCount = 0;
  bool hasDipoleDerivatives = false;   // the entry gave DipoleDeriv=
  int internalCount = 0;               // q carried through the analysis (0: none)
  int modeFileSwitch = 0;

  std::vector<double> dipole;          // 9N, archive order (9a + 3t + u)
  // 3N(3N+1)/2, lower triangle by rows as read: the packed form the eigen
  // solver takes, and overwrites once F has been expanded from it.
  std::vector<double> hessian;
  std::vector<double> gradient;        // 3N
  std::vector<double> aptCharges;      // N
  std::vector<double> f;               // Cartesian force constants, a.u., full, ld 3N

  std::vector<double> eigenvalues;     // 3N
  std::vector<double> eigenvectors;    // ld 3N
  std::vector<double> referenceModes;  // ld 3N
  std::vector<double> inverseHessian;  // ld 3N
  std::vector<double> shift;           // 3N, Angstrom
  std::vector<double> overlap;         // 3N
  std::vector<int> overlapIndex;       // 3N

  std::unique_ptr<coords::InternalCoordinateSet> cards;
  wilson::InternalStage internal;      // B, A, Fq
  vib::NormalModeWork work;            // scratch of the analysis and of the driver

  // Beyond the report: what the options ask, and what every pass leaves for
  // the result files (JSON, Molden, the IR, Raman, thermochemistry and
  // symmetry tables), filled as the passes run.
  Options options;
  ScriptedAnswers script;
  input::ArchiveHeader header;
  input::ArchiveProperties properties;
  std::vector<double> polar;           // 18N polarizability derivatives, archive order
  std::vector<double> triangle;        // the Hessian triangle as read (the solver overwrites its own)
  std::string cardText;                // the cards of the internal coordinates, as written
  std::optional<wilson::CompletedSet> completion;  // when the set was completed automatically
  std::vector<std::string> notes;      // console lines about the result files, written with them
  results::Results results;
  symmetry::GroupOperations parentOperations;
  // The symmetry species and the thermochemistry of each recorded pass,
  // worked out on threads of their own from copies of their inputs while the
  // run goes on; taken into `results` before the result files are written.
  std::vector<std::future<std::pair<symmetry::PassSymmetry, thermo::PassThermo>>> passExtras;
};

// One third of the trace of each atom's polar tensor. d: archive order, at
// least 9N values (electrons). Console heading first, then the report; each
// atom line goes to the report, aptFile, then the console.
void aptPopulation(const Molecule& molecule, std::span<const double> d,
                   std::string_view code, std::ostream& report, std::ostream& console,
                   std::ostream& aptFile, std::span<double> charges);

struct EnergyChange {
  double lin = 0.0, quad = 0.0, total = 0.0;  // hartree
};

// One Newton-Raphson step with the generalized inverse of F over the modes
// e..3N-1 (|lambda|; an eigenvalue of exactly 0 is left out). eigenvalues in
// hartree/bohr^2; eigenvectors ld 3N; gradient hartree/bohr; f ld 3N.
// inverseHessian (ld 3N, bohr^2/hartree) and shift (Angstrom, 3N) are the
// caller's storage. xyznewName is the name shown in the report heading.
EnergyChange newtonRaphsonStep(std::span<const double> eigenvalues,
                               std::span<const double> eigenvectors, int externalCount,
                               std::span<const double> gradient, std::span<const double> f,
                               const Molecule& molecule, std::string_view xyznewName,
                               std::ostream& report, std::ostream& console,
                               std::ostream& xyznew, std::span<double> inverseHessian,
                               std::span<double> shift);

// The report section "atoms, coordinates & mass" (current masses).
void writeAtomsAndMasses(const Molecule& molecule, std::ostream& report);

// The files and streams of one run.
struct RunStreams {
  textio::Console* console = nullptr;
  std::ostream* report = nullptr;
  std::ostream* nomos = nullptr;
};

// Runs isotopomer passes until the user declines (or input ends there).
void isotopomerLoop(RunState& state, const RunStreams& streams);

// The analysis input shared by the first analysis and the isotopomers.
vib::AnalysisInput analysisInput(const RunState& state, const RunStreams& streams);

// After the analysis of a pass (the parent first): its results, Raman
// activities, symmetry species and thermochemistry. `changes`: the isotopes
// given for the pass; `rotational`: its rotational constants (cm-1).
void recordPass(RunState& state, std::vector<results::IsotopeChange> changes,
                const std::array<double, 3>& rotational);

// The result files of the run, written once every pass is done; the one-line
// notes about files left out go to the console.
void writeResultFiles(RunState& state, std::ostream& console);

// The whole run; returns the exit status. Errors are written to `err`.
int runVibmol(int argc, const char* const* argv, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace vibmol::driver
