// Fw.d fields digit for digit against the C library's "%.*f", which rounds
// the exact binary value to nearest with ties to even, as the run-time
// library does. The cases lean on the hard spots of a formatter that works
// without printf: exact ties (dyadic fractions), carries into the integer
// part, values just beside a tie, tiny and subnormal fractions, and values
// near 2^53 where the integer part alone fills the mantissa.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "textio/textio.hpp"

namespace {

namespace tx = vibmol::textio;

// The C library's text in a field wide enough that no rule of Fw.d other than
// the digits comes into play (the point of F40.0 is always written).
std::string reference(int d, double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%#40.*f", d, v);
  return buf;
}

std::string formatted(int d, double v) {
  std::string f(40, '?');
  tx::formatFixed(f.data(), 40, d, v);
  return f;
}

double fromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(FixedExact, HandPickedTiesCarriesAndEdges) {
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           1.5,
                           2.5,
                           -2.5,
                           0.125,
                           0.375,
                           -0.625,
                           0.05,  // just above its tie in binary
                           0.15,  // just below
                           0.45,
                           9.5,
                           99.995,
                           0.9999999995,
                           9.99999999995,
                           123456789.1234567895,
                           4503599627370495.5,   // 2^52 - 0.5
                           9007199254740991.0,   // 2^53 - 1
                           9007199254740992.0,   // 2^53: beyond the fast range
                           1e17,
                           std::ldexp(1.0, -60),
                           std::ldexp(1.0, -127),
                           std::ldexp(1.0, -200),
                           std::nextafter(0.5, 0.0),
                           std::nextafter(0.5, 1.0),
                           std::nextafter(1.0, 0.0),
                           5e-324,
                           -1e-310,
                           0.000123456789,
                           7.0 / 3.0};
  for (const double v : values)
    for (int d = 0; d <= 12; ++d) EXPECT_EQ(formatted(d, v), reference(d, v)) << v << " d=" << d;
}

TEST(FixedExact, RandomValuesOfEveryKind) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int mismatches = 0;
  for (int n = 0; n < 400000 && mismatches < 10; ++n) {
    const int d = n % 11;
    double v = 0.0;
    switch (n % 5) {
      case 0:  // the magnitudes a report holds
        v = (unit(rng) - 0.5) * std::pow(10.0, static_cast<int>(rng() % 16) - 8);
        break;
      case 1:  // dyadic fractions: many exact ties
        v = std::ldexp(static_cast<double>(rng() % 200001) - 100000.0,
                       -static_cast<int>(rng() % 24));
        break;
      case 2:  // any finite double
        do v = fromBits(rng()); while (!std::isfinite(v));
        break;
      case 3: {  // one step beside a tie
        const double tie = (static_cast<double>(rng() % 1000000) + 0.5) * std::pow(10.0, -d);
        v = std::nextafter(tie, (rng() & 1) != 0 ? 0.0 : 1e300);
        break;
      }
      default:  // near powers of two up to 2^60
        v = std::ldexp(1.0 + unit(rng) * 1e-3, static_cast<int>(rng() % 120) - 60);
        break;
    }
    const std::string want = reference(d, v);
    const std::string got = formatted(d, v);
    if (want.size() > 40) continue;  // does not fit: asterisks, not digits
    if (got != want) ++mismatches;
    EXPECT_EQ(got, want) << std::hexfloat << v << " d=" << d;
  }
}

// Narrow fields: the C library's digits, then the rules of Fw.d for a field
// too small (the leading zero of a value below 1 goes first, then the whole
// field turns to asterisks).
std::string narrowReference(int w, int d, double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(v));
  std::string s = buf;
  if (d == 0) s += '.';
  const bool neg = std::signbit(v);
  if (static_cast<int>(s.size()) + (neg ? 1 : 0) > w && d > 0 && s[0] == '0') s.erase(0, 1);
  if (neg) s.insert(0, "-");
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

TEST(FixedExact, NarrowFieldsDropTheZeroThenOverflow) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int n = 0; n < 60000; ++n) {
    const int w = 1 + n % 12;
    const int d = static_cast<int>(rng() % static_cast<unsigned>(w + 1));
    const double v = unit(rng) * std::pow(10.0, static_cast<int>(rng() % 6) - 2);
    std::string f(static_cast<std::size_t>(w), '?');
    tx::formatFixed(f.data(), w, d, v);
    ASSERT_EQ(f, narrowReference(w, d, v)) << std::hexfloat << v << " F" << w << "." << d;
  }
}

}  // namespace
