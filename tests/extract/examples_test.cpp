// The generated example logs: logsift takes them apart, and what it writes
// must make a consistent molecule (the Hessian's null space holds the
// translations and rotations of the geometry file, so both are in one frame;
// the eigenvalues have the signs the model says).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/run_support.hpp"

namespace fs = std::filesystem;

namespace {

using runtest::readFile;

struct Extracted {
  int status = -1;
  std::vector<int> z;
  std::vector<double> x;  // 3N, Angstrom
  std::vector<std::string> fields;
  std::vector<std::string> archLines;
};

std::vector<double> numbers(const std::string& field) {
  std::vector<double> v;
  std::stringstream s(field);
  std::string piece;
  while (std::getline(s, piece, ',')) v.push_back(std::atof(piece.c_str()));
  return v;
}

Extracted extract(const std::string& name) {
  Extracted e;
  const runtest::TempDir dir("logsift-example");
  fs::copy_file(fs::path(VIBMOL_EXAMPLES_DIR) / (name + ".log"), dir / "ex.log");
  e.status = runtest::logsift(dir, "ex", "y\n").status;
  std::istringstream xyz(readFile(dir / "ex.xyz"));
  std::string title;
  int n = 0;
  xyz >> n;
  std::getline(xyz, title);
  std::getline(xyz, title);
  for (int a = 0; a < n; ++a) {
    int z = 0;
    double p[3];
    xyz >> z >> p[0] >> p[1] >> p[2];
    e.z.push_back(z);
    e.x.insert(e.x.end(), {p[0], p[1], p[2]});
  }
  std::istringstream arch(readFile(dir / "ex.arch"));
  std::string line, text;
  while (std::getline(arch, line)) {
    e.archLines.push_back(line);
    text += line.substr(0, 70);
  }
  std::string cur;
  for (char c : text) {
    if (c == '\\') {
      e.fields.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  e.fields.push_back(cur);
  return e;
}

std::string fieldStarting(const Extracted& e, const std::string& key) {
  for (const std::string& f : e.fields)
    if (f.rfind(key, 0) == 0) return f.substr(key.size());
  return "?";
}

std::size_t indexOf(const Extracted& e, const std::string& key) {
  for (std::size_t k = 0; k < e.fields.size(); ++k)
    if (e.fields[k].rfind(key, 0) == 0) return k;
  return e.fields.size();
}

// Cyclic Jacobi rotations: eigenvalues of a dense symmetric matrix.
std::vector<double> eigenvalues(std::vector<double> a, std::size_t n) {
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) off += a[p * n + q] * a[p * n + q];
    if (off < 1e-26) break;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (std::fabs(apq) < 1e-300) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (std::size_t k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (std::size_t k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> ev(n);
  for (std::size_t k = 0; k < n; ++k) ev[k] = a[k * n + k];
  std::sort(ev.begin(), ev.end());
  return ev;
}

double massOf(int z) {
  switch (z) {
    case 1: return 1.007825;
    case 6: return 12.0;
    case 7: return 14.003074;
    case 8: return 15.994915;
  }
  return -1.0;
}

struct Example {
  const char* name;
  int atoms;
  int external;      // translations and rotations
  int negative;      // eigenvalues below them
  double topLow, topHigh;  // range of the highest frequency (cm-1)
  const char* pointGroup;  // "" when the entry has none
};

// Test listings show the example by its name rather than its bytes.
void PrintTo(const Example& ex, std::ostream* os) { *os << ex.name; }

class Examples : public ::testing::TestWithParam<Example> {};

TEST_P(Examples, ExtractedMoleculeIsConsistent) {
  const Example& ex = GetParam();
  Extracted e = extract(ex.name);
  ASSERT_EQ(e.status, 0);
  const std::size_t n = static_cast<std::size_t>(ex.atoms), n3 = 3 * n;
  ASSERT_EQ(e.z.size(), n);
  for (const std::string& l : e.archLines) EXPECT_EQ(l.size(), 79U);

  const std::size_t imag = indexOf(e, "NImag=");
  ASSERT_LT(imag + 4, e.fields.size());
  EXPECT_EQ(std::atoi(e.fields[imag].substr(6).c_str()), ex.negative);
  const std::vector<double> tri = numbers(e.fields[imag + 2]);
  const std::vector<double> grad = numbers(e.fields[imag + 4]);
  ASSERT_EQ(tri.size(), n3 * (n3 + 1) / 2);
  ASSERT_EQ(grad.size(), n3);
  EXPECT_EQ(numbers(fieldStarting(e, "DipoleDeriv=")).size(), 9 * n);
  if (*ex.pointGroup) {
    EXPECT_EQ(fieldStarting(e, "PG=").substr(0, 3), ex.pointGroup);
  } else {
    EXPECT_EQ(indexOf(e, "PG="), e.fields.size());
  }

  std::vector<double> h(n3 * n3);
  double biggest = 0.0;
  for (std::size_t i = 0, k = 0; i < n3; ++i)
    for (std::size_t j = 0; j <= i; ++j, ++k) {
      h[i * n3 + j] = h[j * n3 + i] = tri[k];
      biggest = std::max(biggest, std::fabs(tri[k]));
    }

  // Translations and rotations about the centroid of the geometry file's
  // frame: H v must vanish (to the rounding of eight decimals).
  double c[3] = {0, 0, 0};
  for (std::size_t a = 0; a < n; ++a)
    for (int t = 0; t < 3; ++t) c[t] += e.x[3 * a + t] / static_cast<double>(n);
  for (int mode = 0; mode < 6; ++mode) {
    std::vector<double> v(n3, 0.0);
    for (std::size_t a = 0; a < n; ++a) {
      const double r[3] = {e.x[3 * a] - c[0], e.x[3 * a + 1] - c[1], e.x[3 * a + 2] - c[2]};
      if (mode < 3) {
        v[3 * a + mode] = 1.0;
      } else {
        const int axis = mode - 3;  // omega x r for omega along this axis
        const int p = (axis + 1) % 3, q = (axis + 2) % 3;
        v[3 * a + p] = -r[q];
        v[3 * a + q] = r[p];
      }
    }
    double vn = 0.0, worst = 0.0, gv = 0.0;
    for (double x : v) vn += x * x;
    vn = std::sqrt(vn);
    if (vn < 1e-9) continue;  // rotation about the axis of a linear molecule
    for (std::size_t i = 0; i < n3; ++i) {
      double s = 0.0;
      for (std::size_t j = 0; j < n3; ++j) s += h[i * n3 + j] * v[j];
      worst = std::max(worst, std::fabs(s) / vn);
      gv += grad[i] * v[i];
    }
    EXPECT_LT(worst, 1e-6 * std::sqrt(static_cast<double>(n3)) + 1e-5 * biggest) << "mode " << mode;
    EXPECT_LT(std::fabs(gv) / vn, 1e-7) << "gradient along mode " << mode;
  }

  // Mass-weighted eigenvalues: the external ones near zero, then the signs.
  std::vector<double> mw(n3 * n3);
  for (std::size_t i = 0; i < n3; ++i)
    for (std::size_t j = 0; j < n3; ++j)
      mw[i * n3 + j] = h[i * n3 + j] / std::sqrt(massOf(e.z[i / 3]) * massOf(e.z[j / 3]));
  std::vector<double> ev = eigenvalues(mw, n3);
  std::vector<double> byMagnitude = ev;
  std::sort(byMagnitude.begin(), byMagnitude.end(),
            [](double p, double q) { return std::fabs(p) < std::fabs(q); });
  // External eigenvalues are zero up to the rounding of the Hessian; the
  // softest vibration (the chain's flexing, about 3 cm-1) is far above that.
  for (int k = 0; k < ex.external; ++k) EXPECT_LT(std::fabs(byMagnitude[k]), 3e-8) << k;
  EXPECT_GT(std::fabs(byMagnitude[static_cast<std::size_t>(ex.external)]), 1e-7);
  const auto negatives = std::count_if(ev.begin(), ev.end(), [](double l) { return l < -1e-5; });
  EXPECT_EQ(negatives, ex.negative);
  const double top = std::sqrt(ev.back()) / 0.00019453400542547;
  EXPECT_GT(top, ex.topLow);
  EXPECT_LT(top, ex.topHigh);
}

INSTANTIATE_TEST_SUITE_P(
    Generated, Examples,
    ::testing::Values(Example{"water", 3, 6, 0, 3500, 4200, "C02"},
                      Example{"hcn", 3, 5, 0, 2000, 3600, "C*V"},
                      Example{"nopg", 4, 6, 0, 3200, 3800, ""},
                      Example{"zmat", 3, 6, 0, 3500, 4200, "C02"},
                      Example{"saddle", 4, 6, 1, 3500, 4200, "C02"},
                      Example{"chain", 98, 6, 0, 2900, 3300, "C02"}),
    [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

double distance(const Extracted& e, int a, int b) {
  double s = 0.0;
  for (int t = 0; t < 3; ++t) s += std::pow(e.x[3 * a + t] - e.x[3 * b + t], 2);
  return std::sqrt(s);
}

double angle(const Extracted& e, int a, int b, int c) {
  double dot = 0.0;
  for (int t = 0; t < 3; ++t) dot += (e.x[3 * a + t] - e.x[3 * b + t]) * (e.x[3 * c + t] - e.x[3 * b + t]);
  return std::acos(dot / (distance(e, a, b) * distance(e, c, b))) * 180.0 / M_PI;
}

// The geometries the examples are built on (see examples/README.md).
TEST(Examples, GeometriesAreTheDescribedOnes) {
  Extracted w = extract("water");
  ASSERT_EQ(w.z, (std::vector<int>{8, 1, 1}));
  EXPECT_NEAR(distance(w, 0, 1), 0.96, 2e-6);
  EXPECT_NEAR(angle(w, 1, 0, 2), 104.5, 1e-4);

  // The Z-matrix: O, a dummy (dropped), H,1,0.97,2,52. and its mirror image.
  Extracted z = extract("zmat");
  ASSERT_EQ(z.z, (std::vector<int>{8, 1, 1}));
  EXPECT_NEAR(distance(z, 0, 1), 0.97, 2e-6);
  EXPECT_NEAR(angle(z, 1, 0, 2), 104.0, 1e-4);
  EXPECT_NEAR(z.x[2], 0.0, 1e-9);  // oxygen at the origin of the Z-matrix frame

  Extracted l = extract("hcn");
  for (std::size_t a = 0; a < 3; ++a) {
    EXPECT_EQ(l.x[3 * a], 0.0);
    EXPECT_EQ(l.x[3 * a + 1], 0.0);
  }
  EXPECT_NEAR(distance(l, 1, 2), 1.153, 2e-6);

  Extracted c = extract("chain");
  int carbons = 0;
  for (int zz : c.z) carbons += zz == 6;
  EXPECT_EQ(carbons, 32);
  EXPECT_NEAR(distance(c, 0, 1), 1.53, 2e-6);
  EXPECT_NEAR(angle(c, 0, 1, 2), std::acos(-1.0 / 3.0) * 180.0 / M_PI, 1e-4);
}

}  // namespace
