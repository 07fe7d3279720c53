// Thermochemistry of one isotopomer pass: ideal gas, rigid rotor, harmonic
// oscillator, with quasi-harmonic entropy and energy beside the harmonic
// values; isotope effects between passes; the vibrations of a molecule with
// atoms held fixed.
//
// Units: masses u, coordinates Angstrom, frequencies cm-1 (imaginary ones
// negative), temperature K, pressure atm, concentration mol/L. Energies per
// mole are kcal/mol, heat capacities and entropies cal/(mol K), with
// 1 cal = 4.184 J; energies per particle are hartree. Constants are CODATA 2018.
// Atoms are numbered 0..n-1; Cartesian coordinate 3a + t is direction t of atom a.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vibmol::thermo {

// CODATA 2018 (exact where the SI fixes them).
constexpr double kPlanck = 6.62607015e-34;          // J s
constexpr double kBoltzmann = 1.380649e-23;         // J/K
constexpr double kSpeedOfLight = 299792458.0;       // m/s
constexpr double kAvogadro = 6.02214076e23;         // 1/mol
constexpr double kAtomicMassUnit = 1.66053906660e-27;  // kg
constexpr double kHartree = 4.3597447222071e-18;    // J
constexpr double kCalorie = 4.184;                  // J
constexpr double kAtmosphere = 101325.0;            // Pa
constexpr double kGasConstant = kAvogadro * kBoltzmann;          // J/(mol K)
constexpr double kHartreeToKcalPerMol = kHartree * kAvogadro / (1000.0 * kCalorie);
// Moment of inertia that caps the free rotor of a low mode (kg m^2).
constexpr double kFreeRotorInertiaCap = 1e-44;

struct Conditions {
  double temperature = 298.15;          // K
  double pressureAtm = 1.0;             // atm; the gas standard state
  std::optional<double> concentration;  // mol/L; the solution standard state instead
  double qhCutoff = 100.0;              // cm-1; 0 gives the harmonic values
  double frequencyScale = 1.0;          // multiplies every frequency before any term
};

// One pass as the caller holds it; the spans are read only during computeThermo.
struct PassInput {
  std::span<const double> masses;       // u, every atom of the molecule
  std::span<const double> x, y, z;      // Angstrom, any frame
  std::span<const double> frequencies;  // cm-1, unscaled; the modes this pass vibrates
  int multiplicity = 1;
  std::optional<double> electronicEnergy;  // hartree (the entry's HF=)
  int symmetryNumber = 1;               // rotational sigma
  bool linear = false;                  // 5 external motions
  int fixedAtomCount = 0;               // only reported: the frequencies already leave them out
};

// One row of the table by component.
struct Component {
  double energy = 0.0;   // kcal/mol (the vibrational one includes the zero-point energy)
  double cv = 0.0;       // cal/(mol K)
  double entropy = 0.0;  // cal/(mol K)
};

struct PassThermo {
  Conditions conditions;
  int symmetryNumber = 1;
  int multiplicity = 1;
  bool linear = false;
  int fixedAtomCount = 0;
  double molecularMass = 0.0;                    // u
  std::array<double, 3> principalMoments{};      // u Angstrom^2, ascending
  // K; a linear molecule has one (the other two are 0).
  std::array<double, 3> rotationalTemperatures{};
  std::vector<double> realFrequencies;           // cm-1, scaled, ascending: the modes used
  std::vector<double> imaginaryFrequencies;      // cm-1, scaled, negative, ascending
  int leftOutZeroModes = 0;                      // frequencies of exactly 0

  Component electronic, translational, rotational, vibrational, total;
  // Added to the translational entropy for the solution standard state
  // (0 for the gas), cal/(mol K); already in translational.entropy.
  double concentrationEntropyShift = 0.0;

  // Corrections, hartree per particle, E_el not included.
  double zpe = 0.0;
  double thermalEnergy = 0.0;
  double thermalEnthalpy = 0.0;
  double thermalGibbs = 0.0;
  // Sums with E_el, hartree; present when the entry has HF=.
  std::optional<double> electronicEnergy;
  std::optional<double> sumZpe, sumEnergy, sumEnthalpy, sumGibbs;

  // Quasi-harmonic: the vibrational terms interpolated towards the free rotor.
  double qhVibrationalEnergy = 0.0;    // kcal/mol (zero-point part included)
  double qhVibrationalEntropy = 0.0;   // cal/(mol K)
  double qhEntropy = 0.0;              // cal/(mol K), total
  double qhEnthalpy = 0.0;             // hartree per particle, correction
  double qhGibbs = 0.0;                // hartree per particle, correction
  std::optional<double> qhSumEnthalpy, qhSumGibbs;  // with E_el, hartree
};

// Every quantity of the pass. Frequencies <= 0 after scaling are left out of
// every term; the negative ones are kept as the imaginary frequencies.
// Throws textio::RunError when the masses and coordinates disagree in length
// or the molecule has no mass, or the multiplicity or sigma is below 1.
PassThermo computeThermo(const PassInput& pass, const Conditions& conditions);

// Principal moments of inertia about the centre of mass, u Angstrom^2, ascending.
std::array<double, 3> principalMoments(std::span<const double> masses, std::span<const double> x,
                                       std::span<const double> y, std::span<const double> z);

// Quasi-harmonic parts of one real mode (cm-1 > 0) at temperature T.
struct ModeThermo {
  double energy = 0.0;          // harmonic, kcal/mol, with its zero-point part
  double cv = 0.0;              // cal/(mol K)
  double entropy = 0.0;         // harmonic, cal/(mol K)
  double freeRotorEntropy = 0.0;  // cal/(mol K)
  double weight = 1.0;          // 1/(1 + (cutoff/nu)^4)
  double qhEnergy = 0.0;        // kcal/mol
  double qhEntropy = 0.0;       // cal/(mol K)
};
ModeThermo modeThermo(double frequency, double temperature, double qhCutoff);

struct TransitionState {
  double parentImaginary = 0.0;  // cm-1, negative
  double passImaginary = 0.0;    // cm-1, negative
  double parentKappa = 1.0;      // 1 + (hc|nu|/kT)^2 / 24
  double passKappa = 1.0;
  double kappaRatio = 1.0;       // parentKappa / passKappa
};

struct IsotopeEffect {
  int isotopomer = 0;                 // 1, 2, ... (0 is the parent)
  double deltaZpe = 0.0;              // kcal/mol, pass minus parent
  double deltaH = 0.0;                // kcal/mol
  double deltaG = 0.0;                // kcal/mol
  double equilibriumConstant = 1.0;   // K of parent <=> pass, exp(-dG/RT)
  double reducedPartitionRatio = 1.0; // (s/s')f over the real modes
  std::optional<TransitionState> transitionState;  // both passes with one imaginary mode
};

// The pass against the parent at the pass's temperature. The real modes are
// paired in ascending order; a different number of them is a RunError.
IsotopeEffect isotopeEffect(const PassThermo& parent, const PassThermo& pass, int isotopomer);

// Atoms held fixed in the calculation: every element of their three Hessian
// rows is exactly zero. hessian: packed lower triangle by rows, element (i, k),
// k <= i, at i(i+1)/2 + k, hartree/bohr^2, order 3*atomCount. Ascending atom indices.
std::vector<int> findFixedAtoms(int atomCount, std::span<const double> hessian);

// Frequencies (cm-1, negative for a negative eigenvalue) of the moving atoms
// only: the mass-weighted Hessian of the atoms not in fixedAtoms, not
// projected, all its 3n eigenvalues, in the solver's order (ascending
// magnitude). masses: u per atom. Throws textio::RunError when the solver fails.
std::vector<double> movingAtomFrequencies(int atomCount, std::span<const double> hessian,
                                          std::span<const double> masses,
                                          std::span<const int> fixedAtoms);

// --temperature, --pressure, --concentration, --qh-cutoff: a positive finite
// number (the cutoff may be 0). Returns the one-line message naming the
// option when the value is refused, nothing when it is accepted.
std::optional<std::string> checkConditionOption(std::string_view option, std::string_view text);

}  // namespace vibmol::thermo
