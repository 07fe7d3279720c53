// Raman activities, depolarisation ratios and intensities: a diatomic with a
// bond-polarizability model (closed form), invariance under a rotation of
// molecule and tensors together, isotopomer passes against the trace of the
// activity over all vibrations (no eigenvectors needed), the divinylbenzene
// log's own printed values, and the CSV table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "input/archive_fixture.hpp"
#include "vib/raman.hpp"
#include "vib/real_log_support.hpp"
#include "vib/vib.hpp"
#include "vib/vib_model.hpp"

namespace {

using vibmol::vib::RamanConditions;
using vibmol::vib::RamanMode;
using vibtest::Model;

constexpr double kA0 = 0.529177249;
constexpr double kC2 = 1.438776877;  // hc/k, cm K

// The run's modes of a model, then the Raman values of every vibration.
std::vector<RamanMode> ramanOf(Model& m, const std::vector<double>& polar, bool project,
                               const RamanConditions& conditions = {}) {
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  vibmol::vib::AnalysisInput in = m.input();
  in.project = project;
  vibmol::vib::analyzeNormalModes(in, work, m.lambda, m.l);
  std::vector<RamanMode> modes(static_cast<std::size_t>(m.n() - m.e));
  vibmol::vib::computeRamanModes(
      m.n(), m.e, polar, m.l, work.frequency,
      std::span<const double>(m.molecule.massPerCoordinate.data(), m.n()), conditions, modes);
  return modes;
}

// Tensor (xx, xy, yy, xz, yz, zz) as a 3x3 matrix and back.
using Mat = std::array<std::array<double, 3>, 3>;
Mat unpack(const double* t) {
  return {{{t[0], t[1], t[3]}, {t[1], t[2], t[4]}, {t[3], t[4], t[5]}}};
}
void pack(const Mat& a, double* t) {
  t[0] = a[0][0];
  t[1] = a[1][0];
  t[2] = a[1][1];
  t[3] = a[2][0];
  t[4] = a[2][1];
  t[5] = a[2][2];
}

// ---------------------------------------------------------------------------
// A diatomic on the unit axis u, bond stretch constant k, with the bond
// polarizability alpha = a_perp 1 + (a_par - a_perp) u u^T whose derivatives
// by the bond length are d_par and d_perp. For the one vibration,
// alpha' = a0^2 / sqrt(mu) (d_perp 1 + (d_par - d_perp) u u^T), so
// a = a0^2 (d_par + 2 d_perp) / (3 sqrt(mu)), gamma^2 = a0^4 (d_par - d_perp)^2 / mu.

struct BondCase {
  double dPar, dPerp;  // bohr^2
};

TEST(Raman, DiatomicBondPolarizabilityInClosedForm) {
  const double m1 = 62.9296, m2 = 64.9278, r = 2.22;  // Cu-63 Cu-65, A
  const double k = 0.0812;                             // hartree/bohr^2
  const double deltaAlpha = 37.0;                      // a_par - a_perp, bohr^3 (orientation terms)
  // On z: the described analysis aligns the bends of a linear molecule with
  // x and y, which leaves the stretch alone only on that axis.
  const double u[3] = {0.0, 0.0, 1.0};
  const BondCase cases[] = {
      {12.5, 3.1},    // both parts
      {4.0, 4.0},     // isotropic: rho 0
      {-6.0, 3.0},    // traceless: rho_P 3/4, rho_U 6/7
      {0.0, 0.0},     // Raman inactive: ratios undefined
  };
  const double mu = m1 * m2 / (m1 + m2);
  const double rBohr = r / 0.529177;
  for (const BondCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.dPar) + " " + std::to_string(c.dPerp));
    Model m;
    m.e = 5;
    m.addAtom("Cu", m1, 0.1, 0.2, -0.3);
    m.addAtom("Cu", m2, 0.1 + r * u[0], 0.2 + r * u[1], -0.3 + r * u[2]);
    for (int s = 0; s < 3; ++s)
      for (int t = 0; t < 3; ++t) {
        const double v = k * u[s] * u[t];
        m.F(s, t) = m.F(3 + s, 3 + t) = v;
        m.F(s, 3 + t) = m.F(3 + s, t) = -v;
      }
    // dalpha/dx of atom 2 along t: the bond-length part along u, and the
    // turn of the axis, du/dx_t = (e_t - u u_t)/r; atom 1 the opposite.
    std::vector<double> polar(18 * 2, 0.0);
    for (int t = 0; t < 3; ++t) {
      Mat d{};
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
          const double dup = ((p == t) - u[p] * u[t]) / rBohr;
          const double duq = ((q == t) - u[q] * u[t]) / rBohr;
          d[p][q] = u[t] * (c.dPerp * (p == q) + (c.dPar - c.dPerp) * u[p] * u[q]) +
                    deltaAlpha * (dup * u[q] + u[p] * duq);
        }
      pack(d, &polar[6 * (3 + t)]);
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) d[p][q] = -d[p][q];
      pack(d, &polar[6 * t]);
    }
    const RamanConditions conditions{785.0, 77.0};
    for (bool project : {false, true}) {
      SCOPED_TRACE(project ? "projected" : "as described");
      const std::vector<RamanMode> modes = ramanOf(m, polar, project, conditions);
      ASSERT_EQ(modes.size(), 1u);
      const RamanMode& s = modes[0];
      const double a = kA0 * kA0 * (c.dPar + 2.0 * c.dPerp) / (3.0 * std::sqrt(mu));
      const double g2 = std::pow(kA0, 4) * (c.dPar - c.dPerp) * (c.dPar - c.dPerp) / mu;
      const double activity = 45.0 * a * a + 7.0 * g2;
      EXPECT_NEAR(std::fabs(s.mean), std::fabs(a), 1e-12);
      EXPECT_NEAR(s.anisotropy, g2, 1e-12);
      EXPECT_NEAR(s.activity, activity, 1e-11);
      // The frequency of the stretch, sqrt(k/mu).
      const double nu = std::sqrt(k / mu) / 0.00019453400542547;
      EXPECT_NEAR(s.frequency, nu, 1e-6);
      if (activity == 0.0) {
        EXPECT_FALSE(s.depolarizationPlane.has_value());
        EXPECT_FALSE(s.depolarizationUnpolarized.has_value());
      } else {
        ASSERT_TRUE(s.depolarizationPlane && s.depolarizationUnpolarized);
        EXPECT_NEAR(*s.depolarizationPlane, 3.0 * g2 / (45.0 * a * a + 4.0 * g2), 1e-12);
        EXPECT_NEAR(*s.depolarizationUnpolarized, 6.0 * g2 / activity, 1e-12);
      }
      if (c.dPar == -2.0 * c.dPerp && activity != 0.0) {
        EXPECT_NEAR(*s.depolarizationPlane, 0.75, 1e-12);
        EXPECT_NEAR(*s.depolarizationUnpolarized, 6.0 / 7.0, 1e-12);
      }
      if (c.dPar == c.dPerp && activity != 0.0) {
        EXPECT_NEAR(*s.depolarizationPlane, 0.0, 1e-12);
      }
      // The intensity at 785 nm and 77 K, evaluated by hand.
      const double nu0 = 1e7 / 785.0;
      ASSERT_TRUE(s.intensity.has_value());
      EXPECT_NEAR(*s.intensity,
                  std::pow(nu0 - nu, 4) / nu * activity / (1.0 - std::exp(-kC2 * nu / 77.0)),
                  1e-9 * (1.0 + *s.intensity));
    }
  }
}

// ---------------------------------------------------------------------------
// A bent triatomic with an arbitrary symmetric Hessian and arbitrary
// polarizability derivatives, once as given and once with molecule, Hessian
// and tensors rotated together.

Mat rotation(double ax, double ay, double az) {
  const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay),
               cz = std::cos(az), sz = std::sin(az);
  const Mat rx = {{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
  const Mat ry = {{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  const Mat rz = {{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
  auto mul = [](const Mat& a, const Mat& b) {
    Mat c{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
  };
  return mul(rz, mul(ry, rx));
}

void triatomic(Model& m, std::vector<double>& polar) {
  m.e = 6;
  m.addAtom("O", 15.995, 0.0, 0.0, 0.1173);
  m.addAtom("H", 1.008, 0.0, 0.7572, -0.4692);
  m.addAtom("H", 1.008, 0.0, -0.7572, -0.4692);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j <= i; ++j) m.F(i, j) = m.F(j, i) = 0.05 * std::sin(1.3 * i + 0.7 * j + 0.2) + (i == j ? 0.6 : 0.0);
  polar.assign(54, 0.0);
  for (int i = 0; i < 54; ++i) polar[i] = 2.0 * std::cos(0.77 * i + 0.1);
}

TEST(Raman, RotatingMoleculeAndTensorsTogetherChangesNoActivityOrRatio) {
  Model m;
  std::vector<double> polar;
  triatomic(m, polar);
  const std::vector<RamanMode> reference = ramanOf(m, polar, true);

  const Mat R = rotation(0.4, -1.1, 2.3);
  Model turned;
  std::vector<double> turnedPolar(54);
  triatomic(turned, turnedPolar);
  for (int a = 0; a < 3; ++a) {
    const double r[3] = {m.molecule.x[a], m.molecule.y[a], m.molecule.z[a]};
    double* out[3] = {&turned.molecule.x[a], &turned.molecule.y[a], &turned.molecule.z[a]};
    for (int s = 0; s < 3; ++s) *out[s] = R[s][0] * r[0] + R[s][1] * r[1] + R[s][2] * r[2];
  }
  // F' = (1 x R) F (1 x R)^T, block by block.
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int s = 0; s < 3; ++s)
        for (int t = 0; t < 3; ++t) {
          double v = 0.0;
          for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) v += R[s][p] * m.F(3 * a + p, 3 * b + q) * R[t][q];
          turned.F(3 * a + s, 3 * b + t) = v;
        }
  // dalpha'/dx'_s = sum_t R_st R (dalpha/dx_t) R^T.
  for (int a = 0; a < 3; ++a)
    for (int s = 0; s < 3; ++s) {
      Mat sum{};
      for (int t = 0; t < 3; ++t) {
        const Mat d = unpack(&polar[6 * (3 * a + t)]);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            for (int p = 0; p < 3; ++p)
              for (int q = 0; q < 3; ++q) sum[i][j] += R[s][t] * R[i][p] * d[p][q] * R[j][q];
      }
      pack(sum, &turnedPolar[6 * (3 * a + s)]);
    }
  const std::vector<RamanMode> rotated = ramanOf(turned, turnedPolar, true);
  ASSERT_EQ(rotated.size(), reference.size());
  for (std::size_t k = 0; k < reference.size(); ++k) {
    SCOPED_TRACE("mode " + std::to_string(k + 1));
    EXPECT_NEAR(rotated[k].frequency, reference[k].frequency, 1e-8);
    ASSERT_GT(reference[k].activity, 1e-3);
    ASSERT_TRUE(reference[k].depolarizationPlane && rotated[k].depolarizationPlane);
    ASSERT_TRUE(reference[k].depolarizationUnpolarized && rotated[k].depolarizationUnpolarized);
    EXPECT_NEAR(rotated[k].activity, reference[k].activity, 1e-10 * reference[k].activity);
    EXPECT_NEAR(*rotated[k].depolarizationPlane, *reference[k].depolarizationPlane, 1e-10);
    EXPECT_NEAR(*rotated[k].depolarizationUnpolarized, *reference[k].depolarizationUnpolarized,
                1e-10);
  }
}

// ---------------------------------------------------------------------------
// Isotopomers. Summed over all vibrations, sum_k alpha'_k alpha'_k^T needs no
// eigenvectors: with P = 1 - V V^T (V the external motions, mass-weighted),
// sum_k S_k = a0^4 sum_ij Q(D_i, D_j) (M^-1/2 P M^-1/2)_ij, Q the bilinear form
// of 45 a^2 + 7 gamma^2 and D_i the derivative by coordinate i.

double bilinear(const double* p, const double* q) {
  const double ap = (p[0] + p[2] + p[5]) / 3.0, aq = (q[0] + q[2] + q[5]) / 3.0;
  const double g = 0.5 * ((p[0] - p[2]) * (q[0] - q[2]) + (p[2] - p[5]) * (q[2] - q[5]) +
                          (p[5] - p[0]) * (q[5] - q[0]) +
                          6.0 * (p[1] * q[1] + p[3] * q[3] + p[4] * q[4]));
  return 45.0 * ap * aq + 7.0 * g;
}

double activityTrace(const Model& m, const std::vector<double>& polar) {
  const int n = m.n();
  const std::span<const double> masses(m.molecule.massPerCoordinate.data(), n);
  std::vector<double> v(6 * n);
  const int e = vibmol::vib::externalMotions(m.molecule, masses, v);
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double p = i == j ? 1.0 : 0.0;
      for (int k = 0; k < e; ++k) p -= v[k * n + i] * v[k * n + j];
      sum += bilinear(&polar[6 * i], &polar[6 * j]) * p / std::sqrt(masses[i] * masses[j]);
    }
  return std::pow(kA0, 4) * sum;
}

std::string numberList(const std::vector<double>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    char b[40];
    std::snprintf(b, sizeof b, "%s%.10f", i ? "," : "", v[i]);
    s += b;
  }
  return s;
}

TEST(Raman, IsotopomerPassesChangeActivitiesNotTheDerivativesRead) {
  // A water entry with PolarDeriv=, through the archive reader; then the
  // parent, HDO and D2O passes with the derivatives read once.
  std::vector<double> polarText(54), hessian(45);
  for (int i = 0; i < 54; ++i) polarText[i] = 3.0 * std::sin(0.61 * i + 0.4);
  for (int i = 0, next = 0; i < 9; ++i)
    for (int j = 0; j <= i; ++j, ++next)
      hessian[next] = 0.04 * std::cos(0.9 * i + 1.7 * j) + (i == j ? 0.5 : 0.0);
  const std::string flat =
      "1\\1\\HOST\\Freq\\RB3LYP\\6-31G(d)\\H2O1\\user\\01-Jan-2000\\0\\\\#P Freq\\\\water\\\\0,1\\"
      "O,0.,0.,0.1173\\H,0.,0.7572,-0.4692\\H,0.,-0.7572,-0.4692\\\\Version=Rev\\HF=-76.4\\"
      "Dipole=0.,0.,0.7\\Polar=1.,0.,1.,0.,0.,1.\\PolarDeriv=" + numberList(polarText) +
      "\\PG=C02V [C2(O1),SGV(H2)]\\NImag=0\\\\" + numberList(hessian) +
      "\\\\0.,0.,0.,0.,0.,0.,0.,0.,0.\\\\\\@";
  const vibmol::input::testing::EntryRun run =
      vibmol::input::testing::readAll(vibmol::input::testing::wrapEntry(flat));
  ASSERT_TRUE(run.properties.hasPolarDerivatives);
  const std::vector<double> polar(run.polar.begin(), run.polar.begin() + 54);
  for (int i = 0; i < 54; ++i) ASSERT_NEAR(polar[i], polarText[i], 1e-10);

  const double deuterium = 2.014101778;
  const std::vector<std::vector<double>> passes = {
      {15.99491462, 1.00782503, 1.00782503},
      {15.99491462, 1.00782503, deuterium},
      {15.99491462, deuterium, deuterium},
  };
  std::vector<std::vector<RamanMode>> results;
  for (const auto& masses : passes) {
    Model m;
    m.e = 6;
    m.molecule = run.molecule;
    for (int a = 0; a < 3; ++a) m.molecule.setMass(a, masses[a]);
    for (int i = 0, next = 0; i < 9; ++i)
      for (int j = 0; j <= i; ++j, ++next) m.F(i, j) = m.F(j, i) = run.hessian[next];
    results.push_back(ramanOf(m, polar, true));
    for (const RamanMode& r : results.back()) ASSERT_TRUE(r.intensity.has_value());
    double sum = 0.0;
    for (const RamanMode& r : results.back()) sum += r.activity;
    EXPECT_NEAR(sum, activityTrace(m, polar), 1e-10 * sum);
  }
  // The derivatives handed to every pass are still those of the entry.
  for (int i = 0; i < 54; ++i) EXPECT_EQ(polar[i], run.polar[i]);
  // Every pass has its own activities.
  for (std::size_t p = 1; p < results.size(); ++p)
    for (std::size_t k = 0; k < results[p].size(); ++k)
      EXPECT_GT(std::fabs(results[p][k].activity - results[0][k].activity),
                1e-4 * results[0][k].activity)
          << "pass " << p << " mode " << k + 1;

  // Normalised over the passes: the parent's strongest band is 100, and the
  // ratio between any two bands of any passes is kept.
  std::vector<std::vector<RamanMode>> normalised = results;
  vibmol::vib::normalizeRamanIntensities(normalised);
  double strongest = 0.0;
  for (const RamanMode& r : results[0]) strongest = std::max(strongest, *r.intensity);
  double top = 0.0;
  for (const RamanMode& r : normalised[0]) top = std::max(top, *r.intensity);
  EXPECT_NEAR(top, 100.0, 1e-12);
  for (std::size_t p = 0; p < results.size(); ++p)
    for (std::size_t k = 0; k < results[p].size(); ++k)
      EXPECT_NEAR(*normalised[p][k].intensity, *results[p][k].intensity * 100.0 / strongest,
                  1e-9);
}

// ---------------------------------------------------------------------------
// The divinylbenzene log with Raman: the Z-matrix entry, geometry from its
// Input orientation table, translations and rotations projected out.

TEST(Raman, DivinylbenzeneAsTheLogPrintsIt) {
  const vibtest::RealLog log{"dvb_raman_pipe_zmatrix", "dvbz", 1};
  if (!std::filesystem::exists(vibtest::realLogPath(log)))
    GTEST_SKIP() << "real logs absent: " << vibtest::realLogPath(log);
  vibtest::LoadedLog loaded;
  ASSERT_NO_FATAL_FAILURE(vibtest::loadRealLog(log, loaded));
  ASSERT_TRUE(loaded.properties.hasPolarDerivatives);
  std::vector<RamanMode> modes = ramanOf(loaded.model, loaded.polar, true);
  std::sort(modes.begin(), modes.end(),
            [](const RamanMode& a, const RamanMode& b) { return a.frequency < b.frequency; });

  const std::vector<double> activity = vibtest::loggedRow(log, " Raman Activ --");
  const std::vector<double> plane = vibtest::loggedRow(log, " Depolar (P) --");
  const std::vector<double> unpolarized = vibtest::loggedRow(log, " Depolar (U) --");
  const std::vector<double> frequency = vibtest::loggedRow(log, " Frequencies --");
  ASSERT_EQ(activity.size(), modes.size());
  ASSERT_EQ(plane.size(), modes.size());
  ASSERT_EQ(unpolarized.size(), modes.size());
  ASSERT_EQ(frequency.size(), modes.size());
  double worstActivity = 0.0, worstRatio = 0.0;
  int checkedRatios = 0;
  for (std::size_t k = 0; k < modes.size(); ++k) {
    SCOPED_TRACE("mode " + std::to_string(k + 1) + " at " + std::to_string(frequency[k]));
    const RamanMode& r = modes[k];
    EXPECT_NEAR(r.frequency, frequency[k], 0.01);
    EXPECT_LE(std::fabs(r.activity - activity[k]), std::max(1e-3, 1e-4 * activity[k]));
    worstActivity = std::max(worstActivity, std::fabs(r.activity - activity[k]));
    if (activity[k] < 0.01) continue;
    ASSERT_TRUE(r.depolarizationPlane && r.depolarizationUnpolarized);
    EXPECT_NEAR(*r.depolarizationPlane, plane[k], 1e-4);
    EXPECT_NEAR(*r.depolarizationUnpolarized, unpolarized[k], 1e-4);
    worstRatio = std::max({worstRatio, std::fabs(*r.depolarizationPlane - plane[k]),
                           std::fabs(*r.depolarizationUnpolarized - unpolarized[k])});
    ++checkedRatios;
  }
  EXPECT_GT(checkedRatios, 20);
  std::printf("[ raman ] dvb: max |dS| %.2e A^4/u, max |drho| %.2e over %d modes\n",
              worstActivity, worstRatio, checkedRatios);
}

}  // namespace
