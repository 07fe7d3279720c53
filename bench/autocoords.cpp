// Building and diagnosing the automatic coordinate set of the largest
// example: the group recipes chosen and written, the natural coordinates
// kept (a sparse factor of their G, the basis where that cannot decide),
// the rank-revealing selection where primitives are needed, B built from
// the resulting cards, and the diagnosis of the set (regularity and the
// four-digit condition number from sparse bounds, the dense eigenvalues
// where those cannot fix it, bonding checks). The geometry is the last
// input orientation of examples/chain.log (98 atoms, M = 288) and of
// examples/chain302.log (302 atoms, M = 900).
#include <benchmark/benchmark.h>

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

vibmol::Molecule chainMolecule(const std::string& log) {
  std::ifstream in(std::string(VIBMOL_EXAMPLES_DIR) + "/" + log);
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

void BuildAndDiagnoseAutomaticSet(benchmark::State& state) {
  buildAndDiagnose(state, chainMolecule("chain.log"));
}
void BuildAndDiagnoseAutomaticSetOfChain302(benchmark::State& state) {
  buildAndDiagnose(state, chainMolecule("chain302.log"));
}
BENCHMARK(BuildAndDiagnoseAutomaticSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildAndDiagnoseAutomaticSetOfChain302)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
