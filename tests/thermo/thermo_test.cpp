// Quasi-harmonic values, the solution standard state, isotope effects, atoms
// held fixed and the option checks, each against a route of its own: numbers
// worked out by hand (30-digit arithmetic, formulas as in the comments), a
// partition function differentiated numerically, or matrices built from
// chosen eigenvalues.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "eigen/eigen.hpp"
#include "input/molecule.hpp"
#include "textio/textio.hpp"
#include "thermo/thermo.hpp"

namespace vibmol::thermo {
namespace {

constexpr double kR = 8.31446261815324;  // J/(mol K), N_A k of CODATA 2018
constexpr double kC2 = 1.438776877503934;  // cm K, second radiation constant hc/k

// A bent triatomic (u, Angstrom) for the cases that need some geometry.
const std::vector<double> kMasses = {15.99491, 1.007825, 1.007825};
const std::vector<double> kX = {0.0, 0.0, 0.0};
const std::vector<double> kY = {0.0, 0.757, -0.757};
const std::vector<double> kZ = {0.1173, -0.4692, -0.4692};

PassInput triatomic(const std::vector<double>& frequencies) {
  PassInput pass;
  pass.masses = kMasses;
  pass.x = kX;
  pass.y = kY;
  pass.z = kZ;
  pass.frequencies = frequencies;
  pass.symmetryNumber = 2;
  return pass;
}

// ln of the harmonic partition function (zero of energy at the minimum).
double lnQvib(const std::vector<double>& frequencies, double t) {
  double s = 0.0;
  for (double nu : frequencies) {
    const double x = kC2 * nu / t;
    s += -0.5 * x - std::log(1.0 - std::exp(-x));
  }
  return s;
}

TEST(QuasiHarmonic, OneModeAgainstHandValues) {
  // 50 cm-1 at 298.15 K, cutoff 100: x = 0.2412840646, w = 1/17,
  // mu = h/(8 pi^2 c nu), mu' = mu B/(mu + B), S_FR = R(1/2 + ln sqrt(8 pi^3 mu' k T)/h).
  const ModeThermo m = modeThermo(50.0, 298.15, 100.0);
  EXPECT_NEAR(m.weight, 1.0 / 17.0, 1e-15);
  EXPECT_NEAR(m.entropy, 4.8173856768286466, 1e-12);
  EXPECT_NEAR(m.energy, 0.59535660523067785, 1e-13);
  EXPECT_NEAR(m.freeRotorEntropy, 3.5431360452083785, 1e-12);
  EXPECT_NEAR(m.qhEntropy, 3.6180919058919237, 1e-12);
  EXPECT_NEAR(m.qhEnergy, 0.31383742370239939, 1e-13);
}

TEST(QuasiHarmonic, CutoffZeroIsHarmonicAndHighCutoffIsFreeRotor) {
  const std::vector<double> nu = {35.0, 120.0, 480.0, 1650.0, 3100.0};
  Conditions harmonic;
  harmonic.qhCutoff = 0.0;
  const PassThermo h = computeThermo(triatomic(nu), harmonic);
  EXPECT_DOUBLE_EQ(h.qhEntropy, h.total.entropy);
  EXPECT_DOUBLE_EQ(h.qhVibrationalEnergy, h.vibrational.energy);
  EXPECT_NEAR(h.qhEnthalpy, h.thermalEnthalpy, 1e-15);
  EXPECT_NEAR(h.qhGibbs, h.thermalGibbs, 1e-15);

  // Weights of (nu/nu0)^4 <= 1e-12: every mode a capped free rotor at RT/2.
  Conditions rotor;
  rotor.qhCutoff = 1e7;
  const PassThermo f = computeThermo(triatomic(nu), rotor);
  const double pi = std::numbers::pi, hP = 6.62607015e-34, k = 1.380649e-23, c = 299792458.0;
  double sumRotor = 0.0;
  for (double v : nu) {
    const double mu = hP / (8 * pi * pi * c * 100 * v);
    const double mup = mu * 1e-44 / (mu + 1e-44);
    sumRotor += kR * (0.5 + 0.5 * std::log(8 * pi * pi * pi * mup * k * 298.15 / (hP * hP)));
  }
  EXPECT_NEAR(f.qhVibrationalEntropy, sumRotor / 4.184, 1e-9);
  EXPECT_NEAR(f.qhVibrationalEnergy, nu.size() * 0.5 * kR * 298.15 / 4184.0, 1e-9);
  // Harmonic values stay as they are beside the quasi-harmonic ones.
  EXPECT_DOUBLE_EQ(f.total.entropy, h.total.entropy);
  EXPECT_DOUBLE_EQ(f.thermalGibbs, h.thermalGibbs);
}

TEST(Thermo, OneMolePerLitreRaisesGByRTlnOfTheVolumeRatio) {
  // RT ln(1000 RT / P) = 0.5924837 kcal/mol * ln(24.4654) = 1.89433 kcal/mol.
  const std::vector<double> nu = {1600.0, 3700.0, 3800.0};
  Conditions gas, solution;
  solution.concentration = 1.0;
  const PassThermo g = computeThermo(triatomic(nu), gas);
  const PassThermo s = computeThermo(triatomic(nu), solution);
  const double rt = kR * 298.15;
  const double expected = rt * std::log(1000.0 * rt / 101325.0) / 4184.0;
  EXPECT_NEAR(expected, 1.89433, 1e-5);
  EXPECT_NEAR((s.thermalGibbs - g.thermalGibbs) * kHartreeToKcalPerMol, expected, 1e-9);
  EXPECT_NEAR((s.qhGibbs - g.qhGibbs) * kHartreeToKcalPerMol, expected, 1e-9);
  EXPECT_NEAR(s.concentrationEntropyShift, -expected * 1000.0 / 298.15, 1e-9);
  EXPECT_DOUBLE_EQ(s.thermalEnthalpy, g.thermalEnthalpy);
}

TEST(Thermo, ScaleFactorAndImaginaryModes) {
  const std::vector<double> raw = {-400.0, 1000.0, 2000.0};
  const std::vector<double> scaled = {950.0, 1900.0};
  Conditions scaledConditions;
  scaledConditions.frequencyScale = 0.95;
  const PassThermo a = computeThermo(triatomic(raw), scaledConditions);
  const PassThermo b = computeThermo(triatomic(scaled), Conditions{});
  ASSERT_EQ(a.imaginaryFrequencies.size(), 1u);
  EXPECT_DOUBLE_EQ(a.imaginaryFrequencies[0], -380.0);
  EXPECT_EQ(a.realFrequencies.size(), 2u);
  EXPECT_NEAR(a.zpe, b.zpe, 1e-16);
  EXPECT_NEAR(a.vibrational.entropy, b.vibrational.entropy, 1e-12);
  // ZPE = (hc N_A/2) sum nu: 1 cm-1 is 11.96265657 J/mol.
  EXPECT_NEAR(a.zpe * kHartreeToKcalPerMol, 0.5 * 2850.0 * 11.96265656387 / 4184.0, 1e-8);
}

TEST(Thermo, RefusesAPassItCannotDescribe) {
  const std::vector<double> nu = {1600.0};
  PassInput noMultiplicity = triatomic(nu), noSigma = triatomic(nu), short_ = triatomic(nu);
  noMultiplicity.multiplicity = 0;
  noSigma.symmetryNumber = 0;
  short_.x = std::span<const double>(kX).first(2);
  for (const PassInput* bad : {&noMultiplicity, &noSigma, &short_})
    EXPECT_THROW(computeThermo(*bad, Conditions{}), textio::RunError);
}

TEST(IsotopeEffect, SameFrameworkDifferentModes) {
  // Same masses and geometry, so every difference is vibrational:
  // dG = -RT ln(q'/q), dH = RT^2 d ln(q'/q)/dT, both from the partition function.
  const std::vector<double> parentNu = {-1000.0, 1000.0, 2000.0};
  const std::vector<double> passNu = {-800.0, 900.0, 1500.0};
  const double t = 298.15;
  const PassThermo parent = computeThermo(triatomic(parentNu), Conditions{});
  const PassThermo pass = computeThermo(triatomic(passNu), Conditions{});
  const IsotopeEffect e = isotopeEffect(parent, pass, 1);
  EXPECT_EQ(e.isotopomer, 1);

  const std::vector<double> p = {1000.0, 2000.0}, q = {900.0, 1500.0};
  const double rtKcal = kR * t / 4184.0;
  const double lnRatio = lnQvib(q, t) - lnQvib(p, t);
  const double dT = 1e-3;
  const double dlnRatio = ((lnQvib(q, t + dT) - lnQvib(p, t + dT)) -
                           (lnQvib(q, t - dT) - lnQvib(p, t - dT))) / (2 * dT);
  EXPECT_NEAR(e.deltaG, -rtKcal * lnRatio, 1e-9);
  EXPECT_NEAR(e.equilibriumConstant, std::exp(lnRatio), 1e-9);
  EXPECT_NEAR(e.deltaH, rtKcal * t * dlnRatio, 1e-7);
  EXPECT_NEAR(e.deltaZpe, -300.0 * 11.96265656387 / 4184.0, 1e-9);
  // prod (u'/u) e^{-(u'-u)/2} (1 - e^-u)/(1 - e^-u'), worked by hand.
  EXPECT_NEAR(e.reducedPartitionRatio, 2.8873636528626667, 1e-12);
  // kappa = 1 + (c2 |nu| / T)^2 / 24.
  ASSERT_TRUE(e.transitionState.has_value());
  EXPECT_DOUBLE_EQ(e.transitionState->parentImaginary, -1000.0);
  EXPECT_DOUBLE_EQ(e.transitionState->passImaginary, -800.0);
  EXPECT_NEAR(e.transitionState->parentKappa, 1.9702999975616727, 1e-12);
  EXPECT_NEAR(e.transitionState->passKappa, 1.6209919984394705, 1e-12);
  EXPECT_NEAR(e.transitionState->kappaRatio, 1.9702999975616727 / 1.6209919984394705, 1e-12);

  // A minimum has no tunnelling factor; a different mode count is refused.
  const PassThermo minimum = computeThermo(triatomic(p), Conditions{});
  EXPECT_FALSE(isotopeEffect(minimum, minimum, 2).transitionState.has_value());
  EXPECT_DOUBLE_EQ(isotopeEffect(minimum, minimum, 2).reducedPartitionRatio, 1.0);
  const PassThermo fewer = computeThermo(triatomic({1000.0}), Conditions{});
  EXPECT_THROW(isotopeEffect(minimum, fewer, 3), textio::RunError);
}

// Packed lower triangle of a full symmetric matrix of order n (row-major).
std::vector<double> packLower(const std::vector<double>& full, int n) {
  std::vector<double> packed;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) packed.push_back(full[i * n + k]);
  return packed;
}

TEST(FixedAtoms, MovingAtomsVibrateAlone) {
  // Atoms 1 and 3 of five are held fixed. The moving atoms' mass-weighted
  // Hessian is Q diag(lambda) Q^T with Q a Householder reflection, so its
  // eigenvalues are the chosen lambda (hartree/(bohr^2 u)).
  const int atoms = 5, n = 3 * atoms;
  const std::vector<double> masses = {12.0, 1.007825, 15.99491, 2.014, 14.00307};
  const std::vector<int> moving = {0, 2, 4};
  const std::array<double, 9> lambda = {-2.0e-6, 1.0e-8, 3.0e-7, 4.0e-6, 9.0e-6,
                                        2.5e-5, 1.0e-4, 4.0e-4, 1.2e-3};
  std::array<double, 9> v = {1.0, -2.0, 0.5, 3.0, 1.5, -1.0, 2.0, 0.25, -0.75};
  double vv = 0.0;
  for (double c : v) vv += c * c;
  std::vector<double> full(n * n, 0.0);
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 9; ++k) {
      double s = 0.0;
      for (int j = 0; j < 9; ++j) {
        const double qij = (i == j) - 2.0 * v[i] * v[j] / vv;
        const double qkj = (k == j) - 2.0 * v[k] * v[j] / vv;
        s += qij * lambda[j] * qkj;
      }
      const int ci = 3 * moving[i / 3] + i % 3, ck = 3 * moving[k / 3] + k % 3;
      full[ci * n + ck] = s * std::sqrt(masses[ci / 3] * masses[ck / 3]);
    }
  const std::vector<double> hessian = packLower(full, n);

  const std::vector<int> fixed = findFixedAtoms(atoms, hessian);
  EXPECT_EQ(fixed, (std::vector<int>{1, 3}));
  std::vector<double> nu = movingAtomFrequencies(atoms, hessian, masses, fixed);
  ASSERT_EQ(nu.size(), 9u);
  std::sort(nu.begin(), nu.end());
  std::array<double, 9> expected{};
  for (int j = 0; j < 9; ++j)
    expected[j] = std::copysign(std::sqrt(std::fabs(lambda[j])), lambda[j]) / kFrequencyDivisor;
  std::sort(expected.begin(), expected.end());
  for (int j = 0; j < 9; ++j) EXPECT_NEAR(nu[j], expected[j], 1e-6 * std::fabs(expected[j]) + 1e-6);

  // One coupling of atom 3 to atom 4, stored in atom 4's row of the lower
  // triangle, makes atom 3 move.
  full[12 * n + 9] = full[9 * n + 12] = 1e-9;
  EXPECT_EQ(findFixedAtoms(atoms, packLower(full, n)), (std::vector<int>{1}));
  // No atom fixed: all 3N modes of the whole matrix.
  EXPECT_EQ(movingAtomFrequencies(atoms, packLower(full, n), masses, std::vector<int>{}).size(),
            15u);
}

TEST(ConditionOptions, ValuesRefusedAndAccepted) {
  struct Case {
    const char* option;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"--temperature", "298.15", true},  {"--temperature", "0", false},
      {"--temperature", "-10", false},    {"--temperature", "abc", false},
      {"--temperature", "1e400", false},  {"--pressure", "1", true},
      {"--pressure", "inf", false},       {"--pressure", "nan", false},
      {"--pressure", "", false},          {"--concentration", "0.5", true},
      {"--concentration", "1x", false},   {"--concentration", "0", false},
      {"--qh-cutoff", "0", true},         {"--qh-cutoff", "150", true},
      {"--qh-cutoff", "-1", false},       {"--qh-cutoff", "2 3", false},
  };
  for (const Case& c : cases) {
    const auto message = checkConditionOption(c.option, c.text);
    EXPECT_EQ(!message.has_value(), c.accepted) << c.option << " " << c.text;
    if (message) {
      EXPECT_EQ(message->rfind(c.option, 0), 0u) << *message;
      EXPECT_NE(message->find(std::string("'") + c.text + "'"), std::string::npos) << *message;
      EXPECT_EQ(message->find('\n'), std::string::npos) << *message;
    }
  }
}

}  // namespace
}  // namespace vibmol::thermo
