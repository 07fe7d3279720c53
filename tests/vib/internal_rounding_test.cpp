// The internal L matrix and the internal force constants equal, to the last
// bit, their formulas with every sum taken in index order: the report prints
// them to six and five decimals, and a run must print the same digits
// however the loops are arranged.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "vib_model.hpp"

namespace {

using vibmol::kHartreeBohr2ToMdyneA;
using vibtest::kMatrixLd;
using vibtest::Model;

TEST(InternalRounding, LqAndFqMatchTheFormulasBitForBit) {
  struct Size {
    int atoms, e, q;
  };
  for (const Size s : {Size{3, 6, 3}, Size{7, 6, 13}, Size{12, 5, 31}}) {
    Model m;
    std::mt19937_64 gen(static_cast<unsigned>(97 + s.q));
    std::uniform_real_distribution<double> u(-1.0, 1.0), mass(1.0, 40.0);
    for (int a = 0; a < s.atoms; ++a) m.addAtom("C", mass(gen), u(gen), u(gen), u(gen));
    m.e = s.e;
    m.q = s.q;
    const int n = m.n();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) m.F(j, i) = u(gen);
    // Like a real B, mostly zeros (some of them -0).
    for (int i = 0; i < s.q; ++i)
      for (int j = 0; j < n; ++j) {
        const double v = u(gen);
        m.B(i, j) = std::fabs(v) > 0.7 ? v : (v < 0 ? -0.0 : 0.0);
        m.A(j, i) = u(gen);
      }
    for (double& x : m.l) x = u(gen);
    vibmol::vib::NormalModeWork work = vibtest::largeWork();
    for (int k = 0; k < n; ++k) work.frequency[k] = 1000.0 + k;

    m.formForceConstants();
    vibmol::vib::internalModesStage(m.input(), work, m.l);

    const auto& mpc = m.molecule.massPerCoordinate;
    for (int i = 0; i < s.q; ++i)
      for (int k = 0; k < s.q; ++k) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += m.B(i, j) * m.L(j, s.e + k) / std::sqrt(mpc[j]);
        const double got = work.internalL[i * kMatrixLd + k];
        ASSERT_TRUE(got == sum && std::signbit(got) == std::signbit(sum))
            << s.atoms << " atoms, coordinate " << i << ", mode " << k;
      }
    std::vector<double> t(static_cast<std::size_t>(n) * s.q);
    for (int i = 0; i < s.q; ++i)
      for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int l = 0; l < n; ++l) sum += m.F(j, l) * m.A(l, i);
        t[static_cast<std::size_t>(i) * n + j] = sum;
      }
    for (int i = 0; i < s.q; ++i)
      for (int ii = 0; ii < s.q; ++ii) {
        double sum = 0.0;
        for (int l = 0; l < n; ++l) sum += m.A(l, i) * t[static_cast<std::size_t>(ii) * n + l];
        ASSERT_EQ(m.fq[ii * kMatrixLd + i], sum * kHartreeBohr2ToMdyneA)
            << s.atoms << " atoms, element " << i << ", " << ii;
      }
  }
}

}  // namespace
