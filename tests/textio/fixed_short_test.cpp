// The short route of Fw.d (one multiplication by 10^d and the nearest
// integer of the product) against the C library's "%.*f" on the exact binary
// value. The cases crowd where that route must hand over to the exact one:
// products whose fraction lies near one half (inside and just outside the
// margin of 2^-9), products near 2^43, and the many short values of a report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "textio/textio.hpp"

namespace {

namespace tx = vibmol::textio;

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

// Fraction offsets from one half, in units of the product, on both sides of
// the hand-over margin and down to a single unit of the last place.
constexpr double kOffsets[] = {0.0,       1.0 / 4096, 1.0 / 1024, 1.0 / 600, 1.0 / 512,
                               1.0 / 500, 1.0 / 256,  1.0 / 64,   0.1,       0.4999};

TEST(FixedShort, ProductsNearAHalfOnBothSidesOfTheMargin) {
  std::mt19937_64 rng(7);
  for (int d = 0; d <= 9; ++d) {
    const double scale = std::pow(10.0, d);
    for (int n = 0; n < 400; ++n) {
      // Integer parts of the product from 0 up to about 2^43.
      const double whole = std::floor(std::ldexp(static_cast<double>(rng() % 1000000),
                                                 static_cast<int>(rng() % 24)));
      for (const double offset : kOffsets)
        for (const double sign : {-1.0, 1.0}) {
          double v = (whole + 0.5 + sign * offset) / scale;
          // and the neighbours of that double, a few units of the last place away
          for (int step = 0; step < 3; ++step) {
            ASSERT_EQ(formatted(d, v), reference(d, v)) << std::hexfloat << v << " d=" << d;
            ASSERT_EQ(formatted(d, -v), reference(d, -v)) << std::hexfloat << -v << " d=" << d;
            v = std::nextafter(v, 1e300);
          }
        }
    }
  }
}

TEST(FixedShort, ProductsAroundTwoToTheFortyThree) {
  const double limit = std::ldexp(1.0, 43);
  for (int d = 0; d <= 9; ++d) {
    const double scale = std::pow(10.0, d);
    for (const double product : {limit, limit - 0.5, limit - 1.0, limit + 0.5, limit - 0.25,
                                 std::ldexp(1.0, 42) + 0.5, std::ldexp(1.0, 42) + 0.75}) {
      double v = product / scale;
      for (int step = 0; step < 8; ++step) {
        EXPECT_EQ(formatted(d, v), reference(d, v)) << std::hexfloat << v << " d=" << d;
        v = std::nextafter(v, 0.0);
      }
    }
  }
}

TEST(FixedShort, ValuesOfAReport) {
  // Coordinates, displacements, matrix elements and frequencies as written
  // with F10.2 ... F15.6 and F12.8: a few digits before the point.
  std::mt19937_64 rng(20241222);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int n = 0; n < 300000; ++n) {
    const int d = 2 + n % 8;
    const double v = unit(rng) * std::pow(10.0, static_cast<int>(rng() % 7) - 3);
    ASSERT_EQ(formatted(d, v), reference(d, v)) << std::hexfloat << v << " d=" << d;
  }
}

}  // namespace
