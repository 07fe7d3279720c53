// Rigid-rotor harmonic-oscillator thermochemistry of a pass, quasi-harmonic
// values beside it, and isotope effects between passes.
#include "thermo/thermo.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "eigen/eigen.hpp"
#include "textio/textio.hpp"

namespace vibmol::thermo {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kJoulePerCal = kCalorie;
// hc/k in cm K: x = hc nu / kT with nu in cm-1.
constexpr double kSecondRadiation = kPlanck * kSpeedOfLight * 100.0 / kBoltzmann;
// J/mol per hartree per particle.
constexpr double kJoulePerMolPerHartree = kHartree * kAvogadro;

// The formulas below work in SI units per mole; these helpers convert only when a result is
// stored, so no formula mixes joules and calories.
double toKcal(double joulePerMol) { return joulePerMol / (1000.0 * kJoulePerCal); }
double toCal(double joulePerMolK) { return joulePerMolK / kJoulePerCal; }
double toHartree(double joulePerMol) { return joulePerMol / kJoulePerMolPerHartree; }

}  // namespace

// Finds the centre of mass first, then the inertia tensor about it, whose eigenvalues are the
// moments. The total mass must not be zero and the coordinate spans must be at least as long as
// masses; computeThermo checks both before it calls.
std::array<double, 3> principalMoments(std::span<const double> masses, std::span<const double> x,
                                       std::span<const double> y, std::span<const double> z) {
  const std::size_t n = masses.size();
  double total = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
  for (std::size_t a = 0; a < n; ++a) {
    total += masses[a];
    cx += masses[a] * x[a];
    cy += masses[a] * y[a];
    cz += masses[a] * z[a];
  }
  cx /= total;
  cy /= total;
  cz /= total;
  // Inertia tensor, packed lower triangle: xx, yx, yy, zx, zy, zz.
  std::array<double, 6> tensor{};
  for (std::size_t a = 0; a < n; ++a) {
    const double m = masses[a], dx = x[a] - cx, dy = y[a] - cy, dz = z[a] - cz;
    // Diagonal elements take the squared distance from the axis, off-diagonal ones the negative
    // product. Two atoms of 1 u at x = -1 and x = 1 give xx = 0 and yy = zz = 2, so the moments
    // are 0, 2 and 2.
    tensor[0] += m * (dy * dy + dz * dz);
    tensor[1] -= m * dx * dy;
    tensor[2] += m * (dx * dx + dz * dz);
    tensor[3] -= m * dx * dz;
    tensor[4] -= m * dy * dz;
    tensor[5] += m * (dx * dx + dy * dy);
  }
  std::array<double, 3> w{}, work1{}, work2{};
  std::array<double, 9> vectors{};
  eigen::EigenStatus status;
  eigen::solveSymmetricEigen(3, 3, 6, tensor, w, vectors, work1, work2, status);
  if (status.code != 0)
    throw textio::RunError("thermochemistry: the moments of inertia could not be found (IERR = " +
                           std::to_string(status.code) + ")");
  // Callers rely on ascending order: the linear case of computeThermo takes the last element as
  // the moment of the rotation.
  std::sort(w.begin(), w.end());
  for (double& moment : w) moment = std::max(moment, 0.0);  // rounding below an exact zero
  return w;
}

// Computes the harmonic terms and the free rotor terms of one mode, then mixes them by a weight
// that depends on the frequency. Frequency and temperature must be above zero, since both are
// divisors; computeThermo passes only its realFrequencies.
ModeThermo modeThermo(double frequency, double temperature, double qhCutoff) {
  const double R = kGasConstant;
  const double x = kSecondRadiation * frequency / temperature;
  // For a soft mode x is small and exp(x) - 1 would lose its digits by cancellation; expm1 keeps
  // them.
  const double em1 = std::expm1(x);
  ModeThermo mode;
  // The 0.5 is the zero-point part and 1/em1 the mean number of quanta, so the energy does not
  // vanish as the temperature falls.
  const double energy = R * temperature * x * (0.5 + 1.0 / em1);  // J/mol
  const double cv = R * x * x * std::exp(x) / (em1 * em1);
  const double entropy = R * (x / em1 - std::log1p(-std::exp(-x)));
  // Free rotor of the same frequency, its moment of inertia capped.
  const double mu = kPlanck / (8.0 * kPi * kPi * kSpeedOfLight * 100.0 * frequency);
  // The result stays below both values. At 100 cm-1 mu is about 2.8e-48 kg m^2 and the cap of
  // 1e-44 hardly alters it; as the frequency nears zero mu grows without limit, and the cap keeps
  // the rotor entropy finite.
  const double muEff = mu * kFreeRotorInertiaCap / (mu + kFreeRotorInertiaCap);
  const double rotor = R * (0.5 + std::log(std::sqrt(8.0 * kPi * kPi * kPi * muEff * kBoltzmann *
                                                     temperature / (kPlanck * kPlanck))));
  // With a cutoff of 100 a mode at 200 cm-1 gets 16/17 = 0.94, one at 100 gets 0.5 and one at 50
  // gets 1/17 = 0.06. A cutoff of 0 gives weight 1, which makes the quasi-harmonic values equal
  // the harmonic ones.
  const double weight = qhCutoff > 0.0 ? 1.0 / (1.0 + std::pow(qhCutoff / frequency, 4)) : 1.0;
  mode.energy = toKcal(energy);
  mode.cv = toCal(cv);
  mode.entropy = toCal(entropy);
  mode.freeRotorEntropy = toCal(rotor);
  mode.weight = weight;
  // The free rotor contributes RT/2 and no zero-point energy, so a low mode loses part of its
  // zero-point energy here as well.
  mode.qhEnergy = toKcal(weight * energy + (1.0 - weight) * 0.5 * R * temperature);
  mode.qhEntropy = toCal(weight * entropy + (1.0 - weight) * rotor);
  return mode;
}

// Sorts the frequencies by sign, fills one Component per kind of motion, sums them, and only then
// turns the totals into hartree corrections. The quasi-harmonic results reuse those totals with
// the vibrational part exchanged.
PassThermo computeThermo(const PassInput& pass, const Conditions& conditions) {
  const std::size_t n = pass.masses.size();
  // principalMoments indexes all three coordinate spans by the number of masses, so the lengths
  // must agree before it runs.
  if (pass.x.size() != n || pass.y.size() != n || pass.z.size() != n)
    throw textio::RunError("thermochemistry: " + std::to_string(n) + " masses but " +
                           std::to_string(pass.x.size()) + " coordinates");
  if (pass.multiplicity < 1 || pass.symmetryNumber < 1)
    throw textio::RunError("thermochemistry: multiplicity " + std::to_string(pass.multiplicity) +
                           " and symmetry number " + std::to_string(pass.symmetryNumber) +
                           " must both be at least 1");
  PassThermo out;
  out.conditions = conditions;
  out.symmetryNumber = pass.symmetryNumber;
  out.multiplicity = pass.multiplicity;
  out.linear = pass.linear;
  out.fixedAtomCount = pass.fixedAtomCount;
  for (double m : pass.masses) out.molecularMass += m;
  // Written as a negated comparison so that a NaN mass is refused too. An empty molecule also ends
  // here, before principalMoments divides by the total.
  if (!(out.molecularMass > 0.0)) throw textio::RunError("thermochemistry: the molecule has no mass");

  const double T = conditions.temperature;
  const double R = kGasConstant;
  const double RT = R * T;

  out.realFrequencies.reserve(pass.frequencies.size());
  for (double nu : pass.frequencies) {
    const double scaled = nu * conditions.frequencyScale;
    if (scaled > 0.0)
      out.realFrequencies.push_back(scaled);
    else if (scaled < 0.0)
      out.imaginaryFrequencies.push_back(scaled);
    else
      ++out.leftOutZeroModes;
  }
  // isotopeEffect pairs modes of two passes by their position, so this order is part of the result
  // and not only for display.
  std::sort(out.realFrequencies.begin(), out.realFrequencies.end());
  std::sort(out.imaginaryFrequencies.begin(), out.imaginaryFrequencies.end());

  // Electronic: the ground state only.
  out.electronic.entropy = toCal(R * std::log(static_cast<double>(pass.multiplicity)));

  // Translation: ideal gas at P, or the volume per particle of the solution.
  const double massKg = out.molecularMass * kAtomicMassUnit;
  const double pressure = conditions.pressureAtm * kAtmosphere;
  // This is the inverse cube of the thermal wavelength; multiplied by kT/P, the volume per
  // particle, it gives the partition function.
  const double thermal = std::pow(2.0 * kPi * massKg * kBoltzmann * T / (kPlanck * kPlanck), 1.5);
  const double qTrans = thermal * kBoltzmann * T / pressure;
  double entropyTrans = R * (std::log(qTrans) + 2.5);
  if (conditions.concentration) {
    const double nGas = pressure / RT;                    // mol/m^3
    const double nSolution = *conditions.concentration * 1000.0;
    // At 298.15 K and 1 atm the gas holds 40.87 mol/m^3; against 1 mol/L the shift is R
    // ln(0.04087), about -6.35 cal/(mol K). The pressure cancels against the one in qTrans, so the
    // solution entropy does not depend on it.
    const double shift = R * std::log(nGas / nSolution);
    entropyTrans += shift;
    out.concentrationEntropyShift = toCal(shift);
  }
  out.translational = {toKcal(1.5 * RT), toCal(1.5 * R), toCal(entropyTrans)};

  // Rotation, rigid rotor.
  out.principalMoments = principalMoments(pass.masses, pass.x, pass.y, pass.z);
  const double momentToSi = kAtomicMassUnit * 1e-20;  // u A^2 -> kg m^2
  auto rotationalTemperature = [&](double moment) {
    return kPlanck * kPlanck / (8.0 * kPi * kPi * moment * momentToSi * kBoltzmann);
  };
  const double sigma = static_cast<double>(pass.symmetryNumber);
  if (pass.linear) {
    // The smallest moment of a linear molecule is zero and the other two are equal, so the largest
    // is the one to use.
    const double theta = rotationalTemperature(out.principalMoments[2]);
    out.rotationalTemperatures = {theta, 0.0, 0.0};
    const double q = T / (sigma * theta);
    // Two rotational degrees of freedom give RT and R, against 1.5 RT and 1.5 R for the three of a
    // nonlinear molecule.
    out.rotational = {toKcal(RT), toCal(R), toCal(R * (std::log(q) + 1.0))};
  } else {
    double product = 1.0;
    for (int k = 0; k < 3; ++k) {
      // Each moment is a divisor here, so a linear molecule must come with pass.linear set: its
      // zero moment has no rotational temperature.
      out.rotationalTemperatures[k] = rotationalTemperature(out.principalMoments[k]);
      product *= out.rotationalTemperatures[k];
    }
    const double q = std::sqrt(kPi) / sigma * std::pow(T, 1.5) / std::sqrt(product);
    out.rotational = {toKcal(1.5 * RT), toCal(1.5 * R), toCal(R * (std::log(q) + 1.5))};
  }

  // Vibration, harmonic over every real mode; quasi-harmonic beside it.
  double zpe = 0.0;  // J/mol
  for (double nu : out.realFrequencies) {
    const ModeThermo mode = modeThermo(nu, T, conditions.qhCutoff);
    // Kept apart for the report only. mode.energy already includes this part, so zpe must not be
    // added to the total again.
    zpe += 0.5 * kPlanck * kSpeedOfLight * 100.0 * nu * kAvogadro;
    out.vibrational.energy += mode.energy;
    out.vibrational.cv += mode.cv;
    out.vibrational.entropy += mode.entropy;
    out.qhVibrationalEnergy += mode.qhEnergy;
    out.qhVibrationalEntropy += mode.qhEntropy;
  }

  const Component* parts[] = {&out.electronic, &out.translational, &out.rotational,
                              &out.vibrational};
  for (const Component* part : parts) {
    out.total.energy += part->energy;
    out.total.cv += part->cv;
    out.total.entropy += part->entropy;
  }

  const double kcalToHartree = 1.0 / kHartreeToKcalPerMol;
  const double rtHartree = toHartree(RT);
  const double tsHartree = T * out.total.entropy * kJoulePerCal / kJoulePerMolPerHartree;
  out.zpe = toHartree(zpe);
  out.thermalEnergy = out.total.energy * kcalToHartree;
  // For an ideal gas PV is RT per mole, which is all that separates enthalpy from energy.
  out.thermalEnthalpy = out.thermalEnergy + rtHartree;
  out.thermalGibbs = out.thermalEnthalpy - tsHartree;

  // Only the vibrational share is replaced; the electronic, translational and rotational parts are
  // common to both treatments.
  out.qhEntropy = out.total.entropy - out.vibrational.entropy + out.qhVibrationalEntropy;
  const double qhEnergy = out.total.energy - out.vibrational.energy + out.qhVibrationalEnergy;
  out.qhEnthalpy = qhEnergy * kcalToHartree + rtHartree;
  out.qhGibbs = out.qhEnthalpy - T * out.qhEntropy * kJoulePerCal / kJoulePerMolPerHartree;

  // Without an electronic energy the sums stay empty, so a reader must test them before use.
  if (pass.electronicEnergy) {
    const double e = *pass.electronicEnergy;
    out.electronicEnergy = e;
    out.sumZpe = e + out.zpe;
    out.sumEnergy = e + out.thermalEnergy;
    out.sumEnthalpy = e + out.thermalEnthalpy;
    out.sumGibbs = e + out.thermalGibbs;
    out.qhSumEnthalpy = e + out.qhEnthalpy;
    out.qhSumGibbs = e + out.qhGibbs;
  }
  return out;
}

// Works only from two finished PassThermo results. The differences in H and G carry the conditions
// of each pass, so both should have been computed under the same ones for the constants to
// describe isotopic substitution alone.
IsotopeEffect isotopeEffect(const PassThermo& parent, const PassThermo& pass, int isotopomer) {
  const std::size_t modes = parent.realFrequencies.size();
  if (pass.realFrequencies.size() != modes)
    throw textio::RunError("isotope effect: the parent has " + std::to_string(modes) +
                           " real modes, isotopomer " + std::to_string(isotopomer) + " has " +
                           std::to_string(pass.realFrequencies.size()));
  const double T = pass.conditions.temperature;
  IsotopeEffect effect;
  effect.isotopomer = isotopomer;
  effect.deltaZpe = (pass.zpe - parent.zpe) * kHartreeToKcalPerMol;
  effect.deltaH = (pass.thermalEnthalpy - parent.thermalEnthalpy) * kHartreeToKcalPerMol;
  effect.deltaG = (pass.thermalGibbs - parent.thermalGibbs) * kHartreeToKcalPerMol;
  const double rtKcal = toKcal(kGasConstant * T);
  // At 298.15 K RT is about 0.592 kcal/mol, so a deltaG of -0.1 gives a constant of about 1.18.
  effect.equilibriumConstant = std::exp(-effect.deltaG / rtKcal);

  // Summed as a logarithm: a product over hundreds of modes leaves the range.
  double logRatio = 0.0;
  for (std::size_t i = 0; i < modes; ++i) {
    const double u = kSecondRadiation * parent.realFrequencies[i] / T;
    const double v = kSecondRadiation * pass.realFrequencies[i] / T;
    // The three parts are the frequency ratio, the zero-point difference and the excitation
    // factors. For u = 10 and v = 7.4 they add up to -0.301 + 1.3 + 0.001 = 1.0, a factor of about
    // 2.7.
    logRatio += std::log(v / u) - 0.5 * (v - u) + std::log(-std::expm1(-u)) -
                std::log(-std::expm1(-v));
  }
  effect.reducedPartitionRatio = std::exp(logRatio);

  // One imaginary mode in each pass marks a transition state; with any other count transitionState
  // stays empty.
  if (parent.imaginaryFrequencies.size() == 1 && pass.imaginaryFrequencies.size() == 1) {
    auto kappa = [T](double nu) {
      const double u = kSecondRadiation * std::fabs(nu) / T;
      // Wigner's tunnelling correction: 1000 cm-1 at 298.15 K gives u = 4.83 and a kappa of about
      // 1.97.
      return 1.0 + u * u / 24.0;
    };
    TransitionState ts;
    ts.parentImaginary = parent.imaginaryFrequencies[0];
    ts.passImaginary = pass.imaginaryFrequencies[0];
    ts.parentKappa = kappa(ts.parentImaginary);
    ts.passKappa = kappa(ts.passImaginary);
    ts.kappaRatio = ts.parentKappa / ts.passKappa;
    effect.transitionState = ts;
  }
  return effect;
}

}  // namespace vibmol::thermo
