// A results structure for a water-like molecule built by hand: three modes
// of the parent and of HDO, PED, overlaps and the rest, so that every writer
// has all it can print.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/molecule.hpp"
#include "results/results.hpp"

namespace results_test {

using vibmol::results::Mode;
using vibmol::results::Pass;
using vibmol::results::Results;

// Builds a complete set of results for water and HDO without running an analysis, and gives tests
// the means to capture what is made from it. water fills the structure and calls makePass once for
// each isotopomer; that joins the shared mode shapes with masses, frequencies and optional
// intensities through makeMode. text captures a writer's output in memory, while TempDir and run
// serve tests that need real files or a shell command.
constexpr double kO = 15.99491, kH = 1.007825, kD = 2.014;

// Repeats each mass for x, y and z, so {O, H, H} becomes nine values in the order of the shape
// vectors.
inline std::vector<double> perCoordinate(const std::vector<double>& atomMasses) {
  std::vector<double> m;
  for (double a : atomMasses) m.insert(m.end(), 3, a);
  return m;
}

// Unit vectors from rough mode shapes (in-plane y, z), made orthonormal.
inline std::vector<std::vector<double>> shapes() {
  // Each row holds x, y, z of O, then of the two H atoms.
  std::vector<std::vector<double>> v = {
      {0, 0, 0.27, 0, 0.41, -0.54, 0, -0.41, -0.54},   // bend
      {0, 0, 0.19, 0, 0.57, -0.39, 0, -0.57, -0.39},   // symmetric stretch
      {0, -0.27, 0, 0, 0.54, -0.42, 0, 0.54, 0.42}};   // antisymmetric stretch
  for (std::size_t k = 0; k < v.size(); ++k) {
    // Gram-Schmidt: the earlier vectors already have unit length, so dot times v[j] is exactly the
    // part to remove. Normalising must therefore finish for one vector before the next begins.
    for (std::size_t j = 0; j < k; ++j) {
      double dot = 0.0;
      for (std::size_t i = 0; i < 9; ++i) dot += v[k][i] * v[j][i];
      for (std::size_t i = 0; i < 9; ++i) v[k][i] -= dot * v[j][i];
    }
    double s = 0.0;
    for (double x : v[k]) s += x * x;
    for (double& x : v[k]) x /= std::sqrt(s);
  }
  return v;
}

// Squaring would lose the sign that marks an imaginary mode, so it is put back: a frequency of
// -512.25 gives a negative lambda.
inline double lambdaOf(double frequency) {
  const double root = std::fabs(frequency) * vibmol::kFrequencyDivisor;
  return frequency < 0.0 ? -root * root : root * root;
}

// Takes at most three frequencies, as shapes has three vectors. The intensities are read only when
// wanted; otherwise each mode gets an empty optional, not a zero.
inline Pass makePass(const std::vector<double>& atomMasses, const std::vector<double>& freq,
                     const std::vector<double>& intensity, bool withIntensities) {
  Pass p;
  p.masses = atomMasses;
  const std::vector<double> m = perCoordinate(atomMasses);
  const auto v = shapes();
  for (std::size_t k = 0; k < freq.size(); ++k) {
    std::optional<double> a;
    if (withIntensities) a = intensity[k];
    p.modes.push_back(vibmol::results::makeMode(lambdaOf(freq[k]), freq[k], v[k], m, a));
  }
  return p;
}

// saddle: the first mode of each pass becomes imaginary.
inline Results water(bool withIntensities = true, bool saddle = false) {
  Results r;
  r.code = "water";
  r.pointGroup = "C2V";
  r.externalModeCount = 6;
  r.atoms = {{"O", 8, kO, {0.0, 0.0, 0.1173}},
             {"H", 1, kH, {0.0, 0.7572, -0.4692}},
             {"H", 1, kH, {0.0, -0.7572, -0.4692}}};
  if (withIntensities) r.aptCharges = {-0.6512, 0.3256, 0.3256};
  r.newtonRaphson = vibmol::results::NewtonRaphsonStep{
      -1.2e-7, 6.1e-8, -5.9e-8, {0, 0, 1e-4, 0, 2e-4, -3e-4, 0, -2e-4, -3e-4}};
  // Entries of the energy distributions below count these from 1: two stretches, then the bend.
  r.internalCoordinates = {{{"K   1.00000   1.00000 STRE    1.      2."}},
                           {{"K   1.00000   1.00000 STRE    1.      3."}},
                           {{"K   1.00000   1.00000 BEND    2.      3.      1."}}};
  const double f0 = saddle ? -512.25 : 1648.31;
  const double f1 = saddle ? -431.5 : 1445.87;
  Pass parent = makePass({kO, kH, kH}, {f0, 3812.63, 3921.44}, {71.75, 2.67, 27.35},
                         withIntensities);
  parent.rotationalConstants = {27.26, 14.58, 9.50};
  // A symmetric 3 by 3 matrix in the order of the internal coordinates, with 0.71 for the bend.
  parent.internalForceConstants = {8.40, -0.10, 0.26, -0.10, 8.40, 0.26, 0.26, 0.26, 0.71};
  // The shares add up to 100: 98.7 + 0.65 + 0.65.
  parent.modes[0].energyDistribution = {{3, 98.7, 1}, {1, 0.65, -1}, {2, 0.65, -1}};
  parent.modes[1].energyDistribution = {{1, 50.0, 1}, {2, 50.0, 1}};
  // Same shares as the mode before; only the sign of the second stretch tells the two apart.
  parent.modes[2].energyDistribution = {{1, 50.0, 1}, {2, 50.0, -1}};
  Pass hdo = makePass({kO, kD, kH}, {f1, 2817.02, 3883.16}, {40.2, 10.5, 22.04},
                      withIntensities);
  // Agrees with the masses passed above, where the second atom is kD.
  hdo.changes = {{2, 2}};
  hdo.rotationalConstants = {23.4, 9.1, 6.5};
  // Force constants do not depend on the masses, so HDO takes the parent's; they must be set
  // before this copy.
  hdo.internalForceConstants = parent.internalForceConstants;
  // Magnitudes, largest first, as the report ranks them.
  hdo.modes[0].overlaps = {{1, 99.1}};
  hdo.modes[1].overlaps = {{2, 70.3}, {3, 69.8}};
  hdo.modes[2].overlaps = {{3, 70.1}, {2, 70.0}};
  // Copies both passes, parent first, so later changes to the locals would not reach the result.
  r.passes = {parent, hdo};
  return r;
}

inline std::string text(void (*writer)(const Results&, std::ostream&), const Results& r) {
  std::ostringstream out;
  writer(r, out);
  return out.str();
}

// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& tag) {
    // The process id keeps test programs running at once apart. Within one process the tag must
    // differ between live objects, because the next step deletes whatever the folder holds.
    path = std::filesystem::temp_directory_path() /
           ("vibmol-results-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, which in a destructor
    // would end the program.
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned. Binary mode keeps line ends as given.
    std::ofstream(path / name, std::ios::binary) << content;
    return path / name;
  }
};

// Output of a shell command and its exit status.
inline int run(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code itself. A command ended by a signal gives -1,
  // as does a pipe that could not be opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace results_test
