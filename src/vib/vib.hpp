// Vibrational analysis: normal modes, internal L matrix and PED, IR
// intensities, rotational constants, mode files, ranking sort.
//
// Units: F in hartree/bohr^2 (full symmetric, column-major, ld 3N); masses
// per Cartesian coordinate in u; eigenvalues in hartree/(bohr^2 u); dipole
// derivatives in atomic units, value 3*j + p is d(mu_p)/d(x_j) (0-based).
// A: 3N x q, ld 3N; B: q x 3N (row i = internal coordinate i), ld ldB;
// Fq: q x q, ld ldB, mdyne/A units of the coordinates.
// L (Cartesian L matrix): column-major with ld = 3N, column k = mode k.
// Lq (internal L matrix): Lq(k, i) at i*ldL + k (NormalModeWork).
// Numbering is 0-based throughout: mode k of the formulas is index k-1,
// internal coordinate i is index i-1; printed numbers are 1-based again.
#pragma once

#include <array>
#include <future>
#include <memory>
#include <ostream>  // textio.hpp's inline Console members need the full type
#include <span>
#include <string_view>
#include <vector>

#include "eigen/eigen.hpp"
#include "input/molecule.hpp"
#include "textio/textio.hpp"

namespace vibmol::vib {

// Mode files of the first analysis being written on other threads (see
// startNormalModeFiles). Destroying it waits for them.
struct ModeFileSet;  // the copies they write from
struct ModeFileJob {
  std::shared_ptr<ModeFileSet> files;
  std::vector<std::future<void>> parts;
};

// Working storage of the analysis, sized once per run for 3N Cartesian
// coordinates and q internal ones, and overwritten by every call; later
// stages and tests read it. The driver uses its scratch lists too.
struct NormalModeWork {
  void size(int cartesianCount, int internalCount);
  std::vector<double> packed;         // n(n+1)/2
  std::vector<double> work1, work2;   // n
  std::vector<double> frequency;      // cm-1, one per eigenvalue (external ones included)
  std::vector<double> reducedMass;    // u, entry k' for mode e+k'
  std::vector<double> forceConstant;  // hartree/bohr^2
  int ldL = 1;                        // leading dimension of Lq (q when sized for the run)
  std::vector<double> internalL;      // Lq(k, i) at i*ldL + k
  std::vector<double> modesByComponent;  // first q modes, component j of mode k at j*q + k
  std::vector<double> dipoleInternal; // R(p, i) at 3*i + p
  std::vector<double> dipoleNormal;   // G(k, p) at 3*k + p (magnitudes after the angles)
  std::vector<double> dmuLength;      // |G(k)|
  std::vector<double> intensity;      // Acalc(k), km/mol
  std::vector<double> gamma;          // cm2/mol
  std::vector<double> angle;          // theta(k, p) at 3*k + p, degrees
  std::vector<double> ped;            // P, work list
  std::vector<int> pedIndex;          // I, work list
  // The distribution of every mode as printed, sorted: entry i of mode k at
  // k*ldL + i, signed coordinate numbers (the largest positive) and percent.
  std::vector<int> pedLabels;
  std::vector<double> pedPercents;
  std::vector<int> pedListed;         // h of mode k: the entries its record shows
  std::vector<double> row;            // one row of Lq gathered for printing
  std::vector<textio::Item> items;    // values of one record of pairs (PED, overlaps)
  std::vector<double> projection;     // 12n, for projectExternalMotions
  eigen::EigenStatus status;
  ModeFileJob modeFiles;              // the first analysis' animation files, when in the background
};

// The diagonalisation of a pass's mass-weighted F, started on a thread of
// its own as soon as F and the masses are known, so that it runs beside
// whatever comes before the analysis. It weighs with copies of the masses
// (and projects with a copy of the molecule) into storage of its own; F is
// read in place and must not change until the analysis. Not movable: the
// thread writes into it. Destroying it waits for the thread.
struct ModeSolve {
  ModeSolve() = default;
  ModeSolve(const ModeSolve&) = delete;
  ModeSolve& operator=(const ModeSolve&) = delete;

  const double* f = nullptr;
  bool project = false;
  Molecule molecule;                  // with the masses weighed with
  std::vector<double> packed, lambda, vectors, work1, work2, projection;
  eigen::EigenStatus status;
  std::future<void> done;             // last: it is the first to go
};

// Starts the solve of F (full, ld 3N) weighed with these masses (one per
// Cartesian coordinate), the external motions projected out when `project`.
void startModeSolve(ModeSolve& solve, const Molecule& molecule, std::span<const double> masses,
                    std::span<const double> f, bool project);

struct AnalysisInput {
  std::string_view stem;          // prefix of the mode file names
  int modeFileSwitch = 0;         // mode files only when 0
  const Molecule* molecule = nullptr;
  int externalCount = 0;          // e
  int internalCount = 0;          // q
  std::ostream* report = nullptr;
  std::ostream* console = nullptr;
  std::ostream* nomos = nullptr;  // <stem>.nomos.xyz, open for the run
  std::span<const double> a, b, f, fq;  // read only; layouts above
  int ldB = 1;
  std::span<const double> masses;
  std::span<const double> dipoleDerivatives;  // 9N values (zeros when the archive has none)
  bool hasDipoleDerivatives = true;  // false: no IR tables, no intensities in the PED
  // Translations and rotations projected out of the mass-weighted Hessian
  // (about this pass's centre of mass, with its masses) before the diagonalisation.
  bool project = false;
  // The mode files go to other threads (work.modeFiles); the caller
  // ends it with finishNormalModeFiles before the run ends.
  bool modeFilesInBackground = false;
  // A solve started ahead for this pass: its result is taken when it was
  // started with the same F, masses, molecule and projection (else the
  // analysis solves again).
  ModeSolve* solved = nullptr;
  // A and Fq of this pass being formed on another thread: waited for before
  // the stages that read them.
  std::future<void>* internalFormed = nullptr;
};

// lambda: n eigenvalues; cartesianL: n*n, ld n. F is left unchanged.
void analyzeNormalModes(const AnalysisInput& in, NormalModeWork& work,
                        std::span<double> lambda, std::span<double> cartesianL);

void alignLinearBends(int n, std::span<double> cartesianL);

// The external motions of the molecule with these masses (u, one per
// Cartesian coordinate): translations, then rotations about the centre of
// mass, in mass-weighted Cartesian coordinates, orthonormal, as columns of
// `vectors` (column k at k*n, n = 3N; room for 6 columns). Returns their
// count: 6, 5 for a linear molecule, 3 for a single atom.
int externalMotions(const Molecule& molecule, std::span<const double> masses,
                    std::span<double> vectors);

// H <- P H P with P = 1 - V V^T, V the external motions above; `packed` is
// the mass-weighted Hessian (hartree/(bohr^2 u)), lower triangle by rows,
// order n = 3N; `work` 12n values. Returns the number of motions projected.
int projectExternalMotions(const Molecule& molecule, std::span<const double> masses,
                           std::span<double> packed, std::span<double> work);

// The vibrational frequencies (cm-1, imaginary ones negative, ascending by
// value) of the Hessian triangle (hartree/bohr^2, lower triangle by rows, as
// the archive holds it) with the external motions projected out and set
// aside: 3N - 6 values (3N - 5 when linear). Masses in u, one per Cartesian
// coordinate; coordinates from the molecule. Throws RunError when the solver fails.
std::vector<double> projectedFrequencies(std::span<const double> hessian,
                                         std::span<const double> masses,
                                         const Molecule& molecule);

// The later stages of analyzeNormalModes, in the order it runs them; each
// reads what the earlier ones left in `work` (frequencies, Lq, Fq, Acalc).
// Exposed so that each can be checked on its own.
// Internal L matrix, and the internal force constants printed again (q > 0 only).
void internalModesStage(const AnalysisInput& in, NormalModeWork& work,
                        std::span<const double> cartesianL);
// Dipole derivatives by normal coordinate, intensities and axis angles.
void infraredStage(const AnalysisInput& in, NormalModeWork& work,
                   std::span<const double> cartesianL);
// Potential energy distribution over the internal coordinates (q > 0 only).
void energyDistributionStage(const AnalysisInput& in, NormalModeWork& work);

// Angle in degrees, folded into 0..90, between a dipole-derivative vector of
// length `length` and an axis on which its component is `component`.
double dipoleAxisAngle(double component, double length);

// Console first, then the report, as the two records say. Returns the three
// constants in cm-1 as printed (0 for a vanishing moment).
std::array<double, 3> computeRotationalConstants(int atomCount, const Molecule& molecule,
                                std::span<const double> masses, std::ostream& report,
                                std::ostream& console);

// Stable descending insertion sort of v carrying labels; byMagnitude != 0
// ranks by |v| and leaves magnitudes in v throughout.
void sortDescendingWithIndex(int count, std::span<int> labels, std::span<double> v,
                             int byMagnitude);

// Appends one block per mode to `nomos` and writes <stem>.nomo.<n>.xyz,
// highest mode first. frequencies from nu(e+1); modes: columns from e+1 of L (ld n).
void writeNormalModeFiles(std::string_view stem, int count, std::span<const double> frequencies,
                          std::span<const double> modes, int n, int modeFileSwitch,
                          const Molecule& molecule, std::ostream& nomos, std::ostream& console);

// The same, from copies, on other threads: only the file numbers are
// checked before it returns. Until finishNormalModeFiles (or the job's end)
// nothing else may write to `nomos`. Waits first for any earlier job.
void startNormalModeFiles(ModeFileJob& job, std::string_view stem, int count,
                          std::span<const double> frequencies, std::span<const double> modes,
                          int n, int modeFileSwitch, const Molecule& molecule,
                          std::ostream& nomos, std::ostream& console);

// Waits for the job's threads; what failed there (a file that cannot be
// written; the lowest file number's failure) is thrown here. Nothing to do
// when no job is running.
void finishNormalModeFiles(ModeFileJob& job);

}  // namespace vibmol::vib
