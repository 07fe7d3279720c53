// Time of labelling every mode: a 300-atom molecule without symmetry (named
// C1, and without a name so that the operations are searched for), and a
// 100-atom molecule of D4h (operations searched, Hessian checked).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "eigen/eigen.hpp"
#include "symmetry/symmetry.hpp"

namespace {

// Builds two fixed molecules, each with a model Hessian and its modes, and times the search for
// symmetry operations and the labelling of the modes on them. The atoms go in first and the
// Hessian and modes are then derived from them, so an atom added later would leave the arrays out
// of step. Each molecule is built once, on first use and before the timed loop starts; the loop
// only reads it.
struct Case {
  std::vector<int> z;
  std::vector<double> mass, x, y, zc;
  std::vector<double> hessian, modes;
  int modeCount = 0;
  vibmol::symmetry::AtomView view() const { return {z, mass, x, y, zc}; }
};

// Pair-potential Hessian (only distances enter: it has every symmetry of the
// geometry) and its eigenvectors as the modes.
void finish(Case& c) {
  const int n = static_cast<int>(c.z.size()), n3 = 3 * n;
  c.hessian.assign(static_cast<std::size_t>(n3) * n3, 0.0);
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const double d[3] = {c.x[a] - c.x[b], c.y[a] - c.y[b], c.zc[a] - c.zc[b]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double w = std::exp(-std::sqrt(r2));
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          // The pair block depends on the separation alone, so it turns with the molecule. For d =
          // (1, 0, 0) it is w = exp(-1) times a diagonal of 3, 1, 1.
          const double k = w * ((i == j ? r2 : 0.0) + 2.0 * d[i] * d[j]);
          auto at = [&](int p, int q) -> double& { return c.hessian[static_cast<std::size_t>(q) * n3 + p]; };
          // What the two diagonal blocks gain the cross blocks lose, so every row sums to zero and
          // shifting the whole molecule costs nothing.
          at(3 * a + i, 3 * a + j) += k;
          at(3 * b + i, 3 * b + j) += k;
          at(3 * a + i, 3 * b + j) -= k;
          at(3 * b + i, 3 * a + j) -= k;
        }
    }
  // Lower triangle packed by rows: element (2, 1) lands at 2 * 3 / 2 + 1 = 4. Only this copy is
  // mass-weighted; c.hessian stays unweighted for labelModes.
  std::vector<double> packed(static_cast<std::size_t>(n3) * (n3 + 1) / 2);
  for (int i = 0; i < n3; ++i)
    for (int k = 0; k <= i; ++k)
      packed[static_cast<std::size_t>(i) * (i + 1) / 2 + k] =
          c.hessian[static_cast<std::size_t>(k) * n3 + i] / std::sqrt(c.mass[i / 3] * c.mass[k / 3]);
  std::vector<double> w(n3), w1(n3), w2(n3);
  c.modes.assign(static_cast<std::size_t>(n3) * n3, 0.0);
  vibmol::eigen::EigenStatus status;
  vibmol::eigen::solveSymmetricEigen(n3, n3, static_cast<int>(packed.size()), packed, w, c.modes, w1, w2, status);
  // All 3N eigenvectors count as modes, translations included: 900 for 300 atoms.
  c.modeCount = n3;
}

void add(Case& c, int z, double mass, double x, double y, double zc) {
  c.z.push_back(z);
  c.mass.push_back(mass);
  c.x.push_back(x);
  c.y.push_back(y);
  c.zc.push_back(zc);
}

const Case& chain300() {
  static Case c = [] {
    Case k;
    std::mt19937 gen(7);
    // Shifts of up to 0.3 on each coordinate break any symmetry of the curve, and the fixed seed
    // repeats the geometry.
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    for (int a = 0; a < 300; ++a) {
      const bool carbon = a % 3 != 2;
      add(k, carbon ? 6 : 1, carbon ? 12.0 : 1.007825, 1.2 * a * 0.3 + u(gen), 3.0 * std::sin(0.2 * a) + u(gen),
          3.0 * std::cos(0.13 * a) + u(gen));
    }
    finish(k);
    return k;
  }();
  return c;
}

// 6 general orbits of D4h (16 atoms each) and 4 atoms on the axis.
const Case& d4h100() {
  static Case c = [] {
    Case k;
    std::mt19937 gen(11);
    // The lower bound keeps px, py and pz away from zero, so no orbit point falls on the axis or a
    // coordinate plane, where images would coincide.
    std::uniform_real_distribution<double> u(0.4, 3.0);
    for (int s = 0; s < 6; ++s) {
      const double px = u(gen), py = u(gen) * 0.5, pz = u(gen) * 0.7;
      const int z = s % 2 == 0 ? 6 : 1;
      const double m = z == 6 ? 12.0 : 1.007825;
      // Four quarter turns, a half turn about x and the mirror in z give 4 * 2 * 2 = 16 images;
      // six orbits make 96 atoms.
      for (int q = 0; q < 4; ++q)
        for (int flip = 0; flip < 2; ++flip)
          for (int h = 0; h < 2; ++h) {
            double x = px, y = flip ? -py : py, zz = (flip ? -pz : pz) * (h ? -1 : 1);
            for (int r = 0; r < q; ++r) {
              const double t = x;
              x = -y;
              y = t;
            }
            add(k, z, m, x, y, zz);
          }
    }
    // Atoms on the axis come in pairs of one element at +z and -z, as the horizontal mirror
    // requires.
    for (double zz : {1.1, -1.1, 2.3, -2.3}) add(k, zz > 2 || zz < -2 ? 8 : 6, zz > 2 || zz < -2 ? 15.995 : 12.0, 0, 0, zz);
    finish(k);
    return k;
  }();
  return c;
}

// The name given and the name returned are spelled differently: D04H goes in, D4H is expected
// back.
void label(benchmark::State& state, const Case& c, const char* pg, const char* expected) {
  for (auto _ : state) {
    const auto ops = vibmol::symmetry::findGroupOperations(c.view(), pg);
    const auto pass = vibmol::symmetry::labelModes(ops, c.view(), c.modeCount, c.modes, c.hessian);
    benchmark::DoNotOptimize(pass.modes.data());
    if (pass.pointGroup != expected) state.SkipWithError(("group " + pass.pointGroup).c_str());
  }
}

void BM_Label300AtomsNamedC1(benchmark::State& state) { label(state, chain300(), "C01", "C1"); }
void BM_Label300AtomsUnnamed(benchmark::State& state) { label(state, chain300(), "", "C1"); }
void BM_Label100AtomsD4h(benchmark::State& state) { label(state, d4h100(), "D04H", "D4H"); }

BENCHMARK(BM_Label300AtomsNamedC1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label300AtomsUnnamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label100AtomsD4h)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
