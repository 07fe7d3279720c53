// Building and diagnosing the automatic coordinate set of the largest
// example: the group recipes chosen and written, the rank-revealing
// selection, B built from the resulting cards, and the diagnosis of the set
// (pivot test, eigenvalues of G, bonding checks). The geometry is the last
// input orientation of examples/chain.log (98 atoms, M = 288), and a
// generated 302-atom alkane.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coords/autoset.hpp"
#include "coords/dialogue.hpp"
#include "input/elements.hpp"
#include "wilson/diagnosis.hpp"
#include "wilson/wilson.hpp"

namespace {

vibmol::Molecule chainMolecule() {
  std::ifstream in(std::string(VIBMOL_EXAMPLES_DIR) + "/chain.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("Input orientation:") != std::string::npos) at = i;
  vibmol::Molecule m;
  for (std::size_t i = at + 5; i < lines.size() && lines[i].find("----") == std::string::npos; ++i) {
    std::istringstream row(lines[i]);
    std::vector<double> v;
    for (double d; row >> d;) v.push_back(d);
    const int a = m.atomCount;
    m.resize(a + 1);
    m.atomicNumber[a] = static_cast<int>(v[1]);
    m.x[a] = v[v.size() - 3];
    m.y[a] = v[v.size() - 2];
    m.z[a] = v[v.size() - 1];
  }
  vibmol::input::assignStandardMasses(m);
  return m;
}

// A zig-zag alkane C100H202 (302 atoms, M = 900): C-C 1.53 A, C-H 1.09 A,
// tetrahedral angles.
vibmol::Molecule alkane() {
  constexpr int carbons = 100;
  const double half = 54.75 * 3.14159265358979 / 180;  // half the C-C-C angle
  const double dx = 1.53 * std::sin(half), dy = 1.53 * std::cos(half);
  vibmol::Molecule m;
  m.resize(3 * carbons + 2);
  int a = 0;
  auto put = [&](int z, double x, double y, double zz) {
    m.atomicNumber[a] = z;
    m.x[a] = x;
    m.y[a] = y;
    m.z[a] = zz;
    ++a;
  };
  for (int k = 0; k < carbons; ++k) put(6, k * dx, k % 2 ? dy : 0.0, 0.0);
  for (int k = 0; k < carbons; ++k) {
    const double out = k % 2 ? 1.0 : -1.0;  // away from the two neighbours
    for (double side : {-1.0, 1.0})
      put(1, m.x[k], m.y[k] + out * 1.09 * std::cos(half), side * 1.09 * std::sin(half));
  }
  put(1, m.x[0] - 1.09, m.y[0], 0.0);
  put(1, m.x[carbons - 1] + 1.09, m.y[carbons - 1], 0.0);
  vibmol::input::assignStandardMasses(m);
  return m;
}

void buildAndDiagnose(benchmark::State& state, const vibmol::Molecule& m) {
  const int n3 = 3 * m.atomCount;
  const auto n = static_cast<std::size_t>(m.atomCount);
  const std::span<const double> masses(m.massPerCoordinate.data(), static_cast<std::size_t>(n3));
  auto set = std::make_unique<vibmol::coords::InternalCoordinateSet>();
  for (auto _ : state) {
    std::ostringstream cards, answers, listing, console, report;
    vibmol::coords::ListingFile file;
    file.redirect = &listing;
    vibmol::coords::writeCardHeader(cards, m);
    const auto completed =
        vibmol::wilson::completeCoordinateSet(m, masses, 6, "", cards, answers, file, console);
    std::istringstream in(cards.str());
    vibmol::coords::readCoordinateCards(in, "cards", *set, console);
    const int ld = vibmol::wilson::coordinateCapacity(*set);
    std::vector<double> b(static_cast<std::size_t>(ld * n3));
    const int q = vibmol::wilson::buildBMatrix(
        n3, b, ld, std::span<const double>(m.x.data(), n), std::span<const double>(m.y.data(), n),
        std::span<const double>(m.z.data(), n), *set, report, console, 0);
    const auto d = vibmol::wilson::diagnoseCoordinateSet(q, b, ld, masses, *set, m, 6);
    benchmark::DoNotOptimize(d.conditionNumber);
    if (!completed.complete() || !d.usable()) state.SkipWithError("the automatic set is not complete");
  }
}

void BuildAndDiagnoseAutomaticSet(benchmark::State& state) { buildAndDiagnose(state, chainMolecule()); }
void BuildAndDiagnoseAutomaticSetOfAlkane302(benchmark::State& state) {
  buildAndDiagnose(state, alkane());
}
BENCHMARK(BuildAndDiagnoseAutomaticSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildAndDiagnoseAutomaticSetOfAlkane302)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
