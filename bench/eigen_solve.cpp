// Time of the packed symmetric eigen solver at the largest order the programs
// use (300: three coordinates of 100 atoms), and of LAPACK's dsyev on the same
// matrix when the library is at hand (for comparison only).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "eigen/eigen.hpp"

namespace {

constexpr int kOrder = 300;

std::size_t packedSize(int n) { return static_cast<std::size_t>(n) * (n + 1) / 2; }

std::vector<double> randomPacked(int n) {
  std::mt19937 gen(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> packed(packedSize(n));
  for (double& v : packed) v = u(gen);
  return packed;
}

void BM_SolveSymmetricEigen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> original = randomPacked(n);
  std::vector<double> a(original.size()), w(n), z(static_cast<std::size_t>(n) * n), work1(n),
      work2(n);
  vibmol::eigen::EigenStatus status;
  for (auto _ : state) {
    a = original;  // the solver destroys its input
    vibmol::eigen::solveSymmetricEigen(n, n, static_cast<int>(a.size()), a, w, z, work1, work2,
                                       status);
    benchmark::DoNotOptimize(z.data());
    benchmark::ClobberMemory();
  }
  if (status.code != 0) state.SkipWithError("the solver did not converge");
}
BENCHMARK(BM_SolveSymmetricEigen)->Arg(30)->Arg(kOrder)->Unit(benchmark::kMillisecond);

}  // namespace

#ifdef VIBMOL_HAVE_LAPACK
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info);

namespace {

void BM_LapackDsyev(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> packed = randomPacked(n);
  // The same matrix, full column-major; dsyev reads its lower triangle.
  std::vector<double> original(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) {
      const double v = packed[packedSize(i) + k];
      original[static_cast<std::size_t>(k) * n + i] = v;
      original[static_cast<std::size_t>(i) * n + k] = v;
    }
  std::vector<double> a(original.size()), w(n);
  const char jobz = 'V', uplo = 'L';
  int info = 0, lwork = -1;
  double query = 0.0;
  dsyev_(&jobz, &uplo, &n, a.data(), &n, w.data(), &query, &lwork, &info);
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  for (auto _ : state) {
    a = original;
    dsyev_(&jobz, &uplo, &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  if (info != 0) state.SkipWithError("dsyev failed");
}
BENCHMARK(BM_LapackDsyev)->Arg(30)->Arg(kOrder)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

BENCHMARK_MAIN();
