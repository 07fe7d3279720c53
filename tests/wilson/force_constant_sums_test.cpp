// Fq = A^T F A: the blocked sums, shared by two threads for large orders,
// give every element bit for bit as one running sum over the Cartesian index
// in order (T = F A first, then A^T T, then the unit factor), at orders on
// both sides of the sharing and with odd counts that leave the blocks short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wilson/wilson.hpp"

namespace {

constexpr double kToMdyne = 15.568941;  // hartree/bohr^2 -> mdyne/A

TEST(ForceConstantSums, EveryElementIsTheSumInOrder) {
  struct Size {
    int n, q;
  };
  // 294 x 288 is the 98-atom chain, shared by two threads; the others run on one.
  for (const Size size : {Size{9, 3}, Size{12, 7}, Size{31, 25}, Size{294, 288}, Size{75, 70}}) {
    const int n = size.n, q = size.q;
    SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(q));
    const int ldF = n + 3, ldA = n + 1, ldFq = q + 2;  // leading dimensions beyond the order
    std::mt19937_64 rng(static_cast<unsigned>(n * 1000 + q));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> f(static_cast<std::size_t>(ldF) * n), a(static_cast<std::size_t>(ldA) * q);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) f[i * ldF + j] = f[j * ldF + i] = u(rng) * std::pow(10.0, i % 5 - 2);
    for (double& v : a) v = u(rng);
    std::vector<double> t(static_cast<std::size_t>(n) * q), fq(static_cast<std::size_t>(ldFq) * q);
    vibmol::wilson::internalForceConstants(n, q, f, ldF, a, ldA, t, fq, ldFq);

    std::vector<double> plainT(static_cast<std::size_t>(n) * q);
    for (int c = 0; c < q; ++c)
      for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int l = 0; l < n; ++l) s += f[l * ldF + j] * a[c * ldA + l];
        plainT[c * n + j] = s;
      }
    int differ = 0;
    for (int r = 0; r < q; ++r)
      for (int c = 0; c < q; ++c) {
        double s = 0.0;
        for (int l = 0; l < n; ++l) s += a[r * ldA + l] * plainT[c * n + l];
        const double want = s * kToMdyne;
        const double got = fq[c * ldFq + r];
        if (std::memcmp(&want, &got, sizeof want) != 0 && ++differ <= 5)
          ADD_FAILURE() << "Fq(" << r << "," << c << ") = " << got << ", in order " << want;
      }
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace
