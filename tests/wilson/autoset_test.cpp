// The automatic set: exactly M independent coordinates on generated and
// real molecules, checked by building B from the written cards and taking
// its rank independently; mostly natural coordinates; deterministic; the
// typed coordinates kept first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coords/autoset.hpp"
#include "coords/dialogue.hpp"
#include "molecules.hpp"
#include "textio/textio.hpp"
#include "eigen/eigen.hpp"
#include "wilson/diagnosis.hpp"
#include "wilson/spaces.hpp"
#include "wilson/wilson.hpp"

namespace {

using namespace vibmol;

struct Built {
  std::string cards, answers, listing;
  wilson::CompletedSet set;
};

Built complete(const Molecule& m, int external, const std::string& typed = {}) {
  Built b;
  std::ostringstream header, cards, answers, listing, console;
  coords::writeCardHeader(header, m);
  coords::ListingFile file;
  file.redirect = &listing;
  const std::span<const double> masses(m.massPerCoordinate.data(), static_cast<std::size_t>(3 * m.atomCount));
  b.set = wilson::completeCoordinateSet(m, masses, external, header.str() + typed, cards, answers,
                                        file, console);
  b.cards = header.str() + typed + cards.str();
  b.answers = answers.str();
  b.listing = listing.str();
  return b;
}

// B from the card file, as the run builds it; rows = coordinates, mass-weighted.
struct Rows {
  int q = 0;
  std::vector<std::vector<double>> weighted;
  std::vector<double> transposed;  // element (i, x) at x*q + i
  std::unique_ptr<coords::InternalCoordinateSet> set = std::make_unique<coords::InternalCoordinateSet>();
};

Rows rowsOf(const Molecule& m, const std::string& cardFile) {
  Rows r;
  std::istringstream in(cardFile);
  std::ostringstream report, console;
  coords::readCoordinateCards(in, "cards", *r.set, console);
  const int n3 = 3 * m.atomCount;
  const int ld = std::max(1, wilson::coordinateCapacity(*r.set));
  std::vector<double> b(static_cast<std::size_t>(ld * n3));
  const auto n = static_cast<std::size_t>(m.atomCount);
  r.q = wilson::buildBMatrix(n3, b, ld, std::span<const double>(m.x.data(), n),
                             std::span<const double>(m.y.data(), n),
                             std::span<const double>(m.z.data(), n), *r.set, report, console, 0);
  r.transposed.assign(static_cast<std::size_t>(r.q * n3), 0.0);
  for (int i = 0; i < r.q; ++i) {
    std::vector<double> w(static_cast<std::size_t>(n3));
    for (int x = 0; x < n3; ++x) {
      const double v = b[static_cast<std::size_t>(x * ld + i)];
      w[static_cast<std::size_t>(x)] = v / std::sqrt(m.massPerCoordinate[static_cast<std::size_t>(x)]);
      r.transposed[static_cast<std::size_t>(x * r.q + i)] = v;
    }
    r.weighted.push_back(w);
  }
  return r;
}

// Whether invertMatrix accepts G formed from the rows (the run's own test).
bool gRegular(const Rows& r) {
  const auto q = static_cast<std::size_t>(r.q);
  std::vector<double> g(q * q);
  for (std::size_t i = 0; i < q; ++i)
    for (std::size_t j = 0; j < q; ++j) {
      double s = 0.0;
      for (std::size_t x = 0; x < r.weighted[i].size(); ++x) s += r.weighted[i][x] * r.weighted[j][x];
      g[i * q + j] = s;
    }
  std::vector<int> p1(q), p2(q);
  double det = 0.0;
  return wilson::invertMatrix(g, r.q, det, wilson::kPivotTolerance, p1, p2);
}

struct Case {
  const char* name;
  const char* path;  // under the examples folder ("ex:") or the data folder; null: built
  bool organic;      // held to 90 % natural coordinates
  Molecule (*build)() = nullptr;
};

Molecule naphthalene() { return wtest::acene(2); }
Molecule anthracene() { return wtest::acene(3); }

// The molecule of a case; false (with the reason) when its log is not here.
bool load(const Case& c, Molecule& m, std::string& why);

std::string pathOf(const Case& c) {
  const std::string p = c.path;
  if (p.rfind("ex:", 0) == 0) return std::string(VIBMOL_EXAMPLES_DIR) + "/" + p.substr(3);
  return std::string(VIBMOL_DATA_DIR) + "/logs/" + p;
}

bool load(const Case& c, Molecule& m, std::string& why) {
  if (c.build != nullptr) {
    m = c.build();
    return true;
  }
  if (!std::filesystem::exists(pathOf(c))) {
    why = pathOf(c) + " is not here";
    return false;
  }
  return wtest::readLogGeometry(pathOf(c), m);
}

class AutomaticSet : public ::testing::TestWithParam<Case> {};

TEST_P(AutomaticSet, GivesExactlyMIndependentMostlyNaturalCoordinates) {
  const Case& c = GetParam();
  Molecule m;
  std::string why;
  if (!load(c, m, why)) GTEST_SKIP() << why;
  ASSERT_GT(m.atomCount, 0);
  const int external = wtest::externalModes(m);
  const int modes = 3 * m.atomCount - external;
  const Built built = complete(m, external);
  const Rows rows = rowsOf(m, built.cards);

  EXPECT_EQ(rows.q, modes);
  EXPECT_EQ(static_cast<int>(built.set.coordinates.size()), modes);
  EXPECT_TRUE(built.set.complete());
  EXPECT_EQ(wtest::rankOf(rows.weighted), modes);
  EXPECT_TRUE(gRegular(rows));

  // The diagnosis finds the set usable; only a coordinate across a contact
  // that is not in the bond table (a partial bond) may be warned about.
  const std::span<const double> masses(m.massPerCoordinate.data(), static_cast<std::size_t>(3 * m.atomCount));
  const wilson::SetDiagnosis d =
      wilson::diagnoseCoordinateSet(rows.q, rows.transposed, rows.q, masses, *rows.set, m, external);
  EXPECT_TRUE(d.usable());
  std::vector<coords::BondPair> bonds;
  coords::buildBondTable(m, bonds);
  if (coords::joinedBondTable(m, bonds) == bonds) {
    EXPECT_TRUE(d.warnings.empty()) << d.warnings.front();
  }

  int natural = 0;
  for (const auto& k : built.set.coordinates) natural += k.origin == wilson::CoordinateOrigin::natural;
  const double share = modes > 0 ? static_cast<double>(natural) / modes : 1.0;
  if (c.organic) {
    EXPECT_GE(share, 0.90);
  }
  std::cout << "  " << c.name << ": M = " << modes << ", natural " << natural << " ("
            << static_cast<int>(std::lround(100 * share)) << " %), condition of G "
            << d.conditionNumber << ", warnings " << d.warnings.size() << "\n";
}

// The bounds that spare the diagnosis the dense work must decide as the
// dense route does: G proven regular only where invertMatrix accepts it,
// and a condition figure only where it is the dense eigenvalues' own; a set
// made dependent by repeating its first coordinate is never proven regular.
TEST_P(AutomaticSet, SparseBoundsAgreeWithTheDenseRoute) {
  const Case& c = GetParam();
  Molecule m;
  std::string why;
  if (!load(c, m, why)) GTEST_SKIP() << why;
  const int external = wtest::externalModes(m);
  const Built built = complete(m, external);
  std::string repeated = built.cards;
  const std::size_t head = repeated.find("bmat\n") + 5;
  const std::string firstCard = repeated.substr(head, repeated.find('\n', head) - head + 1);
  repeated.insert(head, firstCard);
  const int n3 = 3 * m.atomCount;
  std::vector<double> reciprocal(static_cast<std::size_t>(n3));
  for (int x = 0; x < n3; ++x)
    reciprocal[static_cast<std::size_t>(x)] = 1.0 / m.massPerCoordinate[static_cast<std::size_t>(x)];
  for (const std::string& cards : {built.cards, repeated}) {
    const Rows rows = rowsOf(m, cards);
    const auto q = static_cast<std::size_t>(rows.q);
    std::vector<double> g(q * q);
    wilson::formG(rows.q, n3, rows.transposed, rows.q, reciprocal, g);
    std::vector<double> work = g;
    std::vector<int> p1(q), p2(q);
    double det = 0.0;
    const bool inverted = wilson::invertMatrix(work, rows.q, det, wilson::kPivotTolerance, p1, p2);
    std::vector<double> packed(q * (q + 1) / 2), w(q), z(q * q), e1(q), e2(q);
    for (std::size_t i = 0; i < q; ++i)
      for (std::size_t k = 0; k <= i; ++k) packed[i * (i + 1) / 2 + k] = 0.5 * (g[i * q + k] + g[k * q + i]);
    eigen::reduceToTridiagonal(rows.q, packed, w, e1, e2);
    for (std::size_t i = 0; i < q; ++i) z[i * q + i] = 1.0;
    ASSERT_EQ(eigen::diagonalizeTridiagonal(rows.q, rows.q, w, e1, z), 0);
    const auto bounds = wilson::detail::boundRegularG(rows.q, n3, rows.transposed, rows.q, reciprocal);
    if (&cards == &repeated) {
      EXPECT_FALSE(inverted);
      EXPECT_FALSE(bounds.regular);
    }
    if (bounds.regular) {
      EXPECT_TRUE(inverted);
    }
    if (bounds.conditionKnown) {
      EXPECT_TRUE(bounds.regular);
      char dense[64], sparse[64];
      std::snprintf(dense, sizeof dense, "%.4g", std::fabs(w[q - 1]) / w[0]);
      std::snprintf(sparse, sizeof sparse, "%.4g", bounds.condition);
      EXPECT_STREQ(sparse, dense);
    }
  }
}

TEST_P(AutomaticSet, IsTheSameEveryTime) {
  const Case& c = GetParam();
  Molecule m;
  std::string why;
  if (!load(c, m, why)) GTEST_SKIP() << why;
  ASSERT_GT(m.atomCount, 0);
  const int external = wtest::externalModes(m);
  const Built first = complete(m, external), second = complete(m, external);
  EXPECT_EQ(first.cards, second.cards);
  EXPECT_EQ(first.answers, second.answers);
  EXPECT_EQ(first.listing, second.listing);
}

const Case kCases[] = {
    {"water", "ex:water.log", true},
    {"hcn", "ex:hcn.log", true},
    {"nopg", "ex:nopg.log", true},
    {"zmat", "ex:zmat.log", true},
    {"saddle", "ex:saddle.log", true},
    {"chain", "ex:chain.log", true},
    {"aminoxyl", "aminox_optfreq_at_in_user.log", true},
    {"claisen", "claisen_ts_optfreq.log", true},
    {"dvb_hpmodes", "dvb_freq_hpmodes_c2h.log", true},
    {"dvb_zmatrix", "dvb_raman_pipe_zmatrix.log", true},
    {"water_g4", "h2o_g4_multiarchive.log", true},
    {"hcn_real", "hcn_optfreq_linear_cinfv.log", true},
    {"methanol", "methanol_optfreq_pipe_crlf.log", true},
    {"ts53", "pm6_ts53_two_hessian_archives.log", true},
    // Fused rings, a three-ring and a cage, where the recipes overlap or fall short.
    {"naphthalene", nullptr, false, naphthalene},
    {"anthracene", nullptr, false, anthracene},
    {"cyclopropane", nullptr, false, wtest::cyclopropane},
    {"cubane", nullptr, false, wtest::cubane},
    {"sf6", nullptr, false, wtest::sulfurHexafluoride},
};

// The mass-weighted rows of every natural coordinate the chosen recipes
// offer, in their order.
std::vector<std::vector<double>> naturalCandidateRows(const Molecule& m) {
  std::vector<coords::BondPair> bonds;
  coords::buildBondTable(m, bonds);
  std::ostringstream text, answers, listing, prompts;
  coords::ListingFile scratch;
  scratch.redirect = &listing;
  text << "bmat\n";
  for (const coords::GroupAnswer& a : coords::chooseGroupRecipes(m, bonds))
    coords::applyGroupAnswer(a, text, answers, scratch, m, bonds, prompts);
  coords::writeEndCard(text);
  return rowsOf(m, text.str()).weighted;
}

// The natural coordinates a set keeps are decided by the sparse factor
// where it can and by the basis otherwise: on every molecule the two must
// keep the same rows, and the large chains must not need the basis.
class KeptNaturalRows : public ::testing::TestWithParam<Case> {};

TEST_P(KeptNaturalRows, AreTheSameByTheSparseFactorAsByTheBasis) {
  const Case& c = GetParam();
  Molecule m;
  std::string why;
  if (!load(c, m, why)) GTEST_SKIP() << why;
  const int modes = 3 * m.atomCount - wtest::externalModes(m);
  const auto rows = naturalCandidateRows(m);
  ASSERT_FALSE(rows.empty());
  wilson::detail::OrthoBasis basis(3 * m.atomCount);
  const std::vector<bool> byBasis =
      wilson::detail::keepIndependentRows(basis, rows, modes, wilson::kNaturalRatio);
  const auto bySparse = wilson::detail::keepIndependentRowsSparse(rows, modes, wilson::kNaturalRatio);
  const std::string name = c.name;
  if (name.rfind("chain", 0) == 0) {
    ASSERT_TRUE(bySparse.has_value());
  }
  if (bySparse) {
    EXPECT_EQ(*bySparse, byBasis);
  }
  std::cout << "  " << c.name << ": " << rows.size() << " natural rows, "
            << (bySparse ? "decided by the sparse factor" : "left to the basis") << "\n";
}

const Case kRouteCases[] = {
    {"water", "ex:water.log", true},
    {"hcn", "ex:hcn.log", true},
    {"ch3i", "ex:ch3i.log", true},
    {"nopg", "ex:nopg.log", true},
    {"zmat", "ex:zmat.log", true},
    {"saddle", "ex:saddle.log", true},
    {"chain", "ex:chain.log", true},
    {"chain131", "ex:chain131.log", true},
    {"chain302", "ex:chain302.log", true},
    {"aminoxyl", "aminox_optfreq_at_in_user.log", true},
    {"claisen", "claisen_ts_optfreq.log", true},
    {"dvb_hpmodes", "dvb_freq_hpmodes_c2h.log", true},
    {"dvb_zmatrix", "dvb_raman_pipe_zmatrix.log", true},
    {"water_g4", "h2o_g4_multiarchive.log", true},
    {"hcn_real", "hcn_optfreq_linear_cinfv.log", true},
    {"methanol", "methanol_optfreq_pipe_crlf.log", true},
    {"ts53", "pm6_ts53_two_hessian_archives.log", true},
    {"naphthalene", nullptr, false, naphthalene},
    {"anthracene", nullptr, false, anthracene},
    {"cyclopropane", nullptr, false, wtest::cyclopropane},
    {"cubane", nullptr, false, wtest::cubane},
    {"sf6", nullptr, false, wtest::sulfurHexafluoride},
};

INSTANTIATE_TEST_SUITE_P(Molecules, KeptNaturalRows, ::testing::ValuesIn(kRouteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A row whose ratio is within the safety margin of the threshold is left to
// the basis; clear cases are decided, and decided as the basis does.
TEST(KeptNaturalRows, ARatioNearTheThresholdIsLeftToTheBasis) {
  auto decide = [](const std::vector<std::vector<double>>& rows) {
    wilson::detail::OrthoBasis basis(4);
    return std::make_pair(wilson::detail::keepIndependentRows(basis, rows, 3, wilson::kNaturalRatio),
                          wilson::detail::keepIndependentRowsSparse(rows, 3, wilson::kNaturalRatio));
  };
  // Ratio 0.0200 of the second row: undecided.
  const auto near = decide({{1.0, 0.0, 0.0, 0.0}, {1.0, 0.02, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}});
  EXPECT_FALSE(near.second.has_value());
  // Ratios 0.03 and 0.013 and a repeated row: decided as the basis decides.
  const auto clear = decide({{1.0, 0.0, 0.0, 0.0}, {1.0, 0.03, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0},
                             {1.0, 0.03, 0.0, 0.013}, {0.0, 0.0, 0.0, 1.0}});
  ASSERT_TRUE(clear.second.has_value());
  EXPECT_EQ(*clear.second, clear.first);
  EXPECT_EQ(*clear.second, (std::vector<bool>{true, true, false, false, true}));
}

TEST(AutomaticSet, AHypervalentCentreGetsItsAnglesAsSinglePrimitivesAfterTheStretches) {
  // SF6: code 1 gives the six stretches; of the twelve cis bends (the trans
  // ones are linear) nine are independent, and they complete the set.
  const Molecule m = wtest::sulfurHexafluoride();
  const Built built = complete(m, 6);
  ASSERT_TRUE(built.set.complete());
  ASSERT_EQ(built.set.coordinates.size(), 15U);
  for (std::size_t k = 0; k < 15; ++k) {
    EXPECT_EQ(built.set.coordinates[k].origin,
              k < 6 ? wilson::CoordinateOrigin::natural : wilson::CoordinateOrigin::primitive);
    EXPECT_EQ(built.set.coordinates[k].groupCode, k < 6 ? 1 : 0);
  }
  EXPECT_EQ(built.set.answers, (std::vector<coords::GroupAnswer>{{1, {}}}));
  EXPECT_EQ(wtest::countOf(built.cards, "BEND"), 9);
  EXPECT_EQ(wtest::countOf(built.cards, "STRE"), 6);
}

INSTANTIATE_TEST_SUITE_P(Molecules, AutomaticSet, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
