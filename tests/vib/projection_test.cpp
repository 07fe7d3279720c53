// Translations and rotations projected out of the mass-weighted Hessian: the
// count of external motions, what the projector does to a Hessian, and the
// projected frequencies of every real log against those the calculation
// itself printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "vib/real_log_support.hpp"
#include "vib/vib.hpp"
#include "vib/vib_model.hpp"

namespace {

using vibtest::Model;

struct MotionCase {
  const char* name;
  std::vector<std::array<double, 4>> atoms;  // mass, x, y, z
  int expected;
};

TEST(Projection, ExternalMotionCountAndOrthonormality) {
  const double s = 1.0 / std::sqrt(3.0);
  const MotionCase cases[] = {
      {"water", {{16.0, 0, 0, 0.1173}, {1.0, 0, 0.7572, -0.4692}, {1.0, 0, -0.7572, -0.4692}}, 6},
      // Linear, on an axis that is none of x, y, z.
      {"HCN on a diagonal", {{1.0, -1.066 * s, -1.066 * s, -1.066 * s}, {12.0, 0, 0, 0},
                             {14.0, 1.156 * s, 1.156 * s, 1.156 * s}}, 5},
      {"diatomic on z", {{63.0, 0, 0, 0}, {65.0, 0, 0, 2.2}}, 5},
      {"one atom", {{12.0, 0.3, -0.2, 1.0}}, 3},
      {"planar square", {{1, 1, 0, 0}, {1, 0, 1, 0}, {1, -1, 0, 0}, {1, 0, -1, 0}}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model m;
    for (const auto& a : c.atoms) m.addAtom("X", a[0], a[1], a[2], a[3]);
    const int n = m.n();
    std::vector<double> v(6 * n, 0.0);
    const std::span<const double> masses(m.molecule.massPerCoordinate.data(), n);
    ASSERT_EQ(vibmol::vib::externalMotions(m.molecule, masses, v), c.expected);
    for (int p = 0; p < c.expected; ++p)
      for (int q = 0; q < c.expected; ++q) {
        double d = 0.0;
        for (int i = 0; i < n; ++i) d += v[p * n + i] * v[q * n + i];
        EXPECT_NEAR(d, p == q ? 1.0 : 0.0, 1e-12) << p << " " << q;
      }
    // Each is a rigid motion: displacements v/sqrt(m) keep every distance to first order.
    for (int p = 0; p < c.expected; ++p)
      for (int a = 0; a < m.molecule.atomCount; ++a)
        for (int b = 0; b < a; ++b) {
          const double ra[3] = {m.molecule.x[a], m.molecule.y[a], m.molecule.z[a]};
          const double rb[3] = {m.molecule.x[b], m.molecule.y[b], m.molecule.z[b]};
          double change = 0.0;
          for (int t = 0; t < 3; ++t)
            change += (ra[t] - rb[t]) * (v[p * n + 3 * a + t] / std::sqrt(masses[3 * a]) -
                                         v[p * n + 3 * b + t] / std::sqrt(masses[3 * b]));
          EXPECT_NEAR(change, 0.0, 1e-12);
        }
  }
}

TEST(Projection, ProjectorRemovesExternalMotionsAndKeepsTheRest) {
  // A bent triatomic with a Hessian of arbitrary numbers: after projection
  // every external motion is a null vector, and a vector orthogonal to them
  // sees P H P as it saw H projected, P H P x = P H x.
  Model m;
  m.addAtom("O", 15.995, 0.0, 0.0, 0.1173);
  m.addAtom("H", 1.008, 0.0, 0.7572, -0.4692);
  m.addAtom("H", 2.014, 0.1, -0.7572, -0.4692);
  const int n = m.n();
  std::vector<double> packed(n * (n + 1) / 2), original;
  for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = std::sin(1.7 * i + 0.3);
  original = packed;
  auto h = [](const std::vector<double>& p, int i, int j) {
    if (i < j) std::swap(i, j);
    return p[i * (i + 1) / 2 + j];
  };
  const std::span<const double> masses(m.molecule.massPerCoordinate.data(), n);
  std::vector<double> work(12 * n);
  ASSERT_EQ(vibmol::vib::projectExternalMotions(m.molecule, masses, packed, work), 6);
  std::vector<double> v(6 * n);
  vibmol::vib::externalMotions(m.molecule, masses, v);
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < n; ++i) {
      double r = 0.0;
      for (int j = 0; j < n; ++j) r += h(packed, i, j) * v[k * n + j];
      EXPECT_NEAR(r, 0.0, 1e-12) << "motion " << k << " row " << i;
    }
  // x: a unit vector made orthogonal to the external motions by hand.
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::cos(0.9 * i);
  for (int k = 0; k < 6; ++k) {
    double d = 0.0;
    for (int i = 0; i < n; ++i) d += x[i] * v[k * n + i];
    for (int i = 0; i < n; ++i) x[i] -= d * v[k * n + i];
  }
  std::vector<double> hx(n, 0.0), phx(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) hx[i] += h(original, i, j) * x[j];
  phx = hx;
  for (int k = 0; k < 6; ++k) {
    double d = 0.0;
    for (int i = 0; i < n; ++i) d += hx[i] * v[k * n + i];
    for (int i = 0; i < n; ++i) phx[i] -= d * v[k * n + i];
  }
  for (int i = 0; i < n; ++i) {
    double r = 0.0;
    for (int j = 0; j < n; ++j) r += h(packed, i, j) * x[j];
    EXPECT_NEAR(r, phx[i], 1e-12) << "row " << i;
  }
}

class ProjectedRealLogs : public ::testing::TestWithParam<vibtest::RealLog> {};

TEST_P(ProjectedRealLogs, EveryFrequencyAsReported) {
  const vibtest::RealLog& log = GetParam();
  if (!std::filesystem::exists(vibtest::realLogPath(log)))
    GTEST_SKIP() << "real logs absent: " << vibtest::realLogPath(log);
  vibtest::LoadedLog loaded;
  ASSERT_NO_FATAL_FAILURE(vibtest::loadRealLog(log, loaded));
  Model& m = loaded.model;
  const int n = m.n();
  const std::vector<double> expected = vibtest::reportedFrequencies(log);
  ASSERT_EQ(static_cast<int>(expected.size()), n - m.e);

  // The pure function, from the archive's triangle.
  const std::vector<double> pure = vibmol::vib::projectedFrequencies(
      loaded.hessian, std::span<const double>(m.molecule.massPerCoordinate.data(), n),
      m.molecule);
  ASSERT_EQ(pure.size(), expected.size());

  // The analysis itself, with the projection asked for.
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  vibmol::vib::AnalysisInput in = m.input();
  in.project = true;
  vibmol::vib::analyzeNormalModes(in, work, m.lambda, m.l);
  std::vector<double> analysed(work.frequency.begin() + m.e, work.frequency.begin() + n);
  std::sort(analysed.begin(), analysed.end());

  double worst = 0.0;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(pure[k], expected[k], 0.01) << "mode " << k + 1;
    EXPECT_NEAR(analysed[k], expected[k], 0.01) << "mode " << k + 1;
    worst = std::max(worst, std::fabs(analysed[k] - expected[k]));
  }
  // The external motions are gone: what is left of them is numerical noise.
  for (int k = 0; k < m.e; ++k) EXPECT_LT(std::fabs(work.frequency[k]), 0.01) << k;
  std::printf("[ projected ] %-32s modes %3zu  max |dnu| %.5f cm-1\n", log.name, expected.size(),
              worst);
}

INSTANTIATE_TEST_SUITE_P(Data, ProjectedRealLogs, ::testing::ValuesIn(vibtest::kRealLogs),
                         [](const auto& info) { return std::string(info.param.stem); });

}  // namespace
