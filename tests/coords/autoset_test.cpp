// Ring perception on fused, bridged and spiro graphs, and the group recipes
// chosen for small molecules whose natural coordinates are known by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "coords/autoset.hpp"
#include "coords/dialogue.hpp"
#include "coords_support.hpp"

namespace {

using vibmol::coords::BondPair;
using vibmol::coords::GroupAnswer;
using Rings = std::vector<std::vector<int>>;

std::vector<BondPair> bondsOf(std::initializer_list<std::pair<int, int>> pairs) {
  std::vector<BondPair> bonds;
  for (auto [i, j] : pairs) bonds.push_back({std::min(i, j), std::max(i, j)});
  return bonds;
}

struct RingCase {
  const char* name;
  int atoms;
  std::vector<BondPair> bonds;
  Rings expected;
};

class SmallestRings : public ::testing::TestWithParam<RingCase> {};

TEST_P(SmallestRings, AreTheSmallestIndependentRingsInRingOrder) {
  const RingCase& c = GetParam();
  EXPECT_EQ(vibmol::coords::smallestSetOfSmallestRings(c.atoms, c.bonds), c.expected);
}

const RingCase kRingCases[] = {
    // Butane: a tree has no ring.
    {"tree", 4, bondsOf({{0, 1}, {1, 2}, {2, 3}}), {}},
    // Naphthalene's carbons: two six-rings sharing the bond 4-9, not the ten-ring.
    {"fused", 10,
     bondsOf({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 9}, {9, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}),
     {{0, 1, 2, 3, 4, 9}, {4, 5, 6, 7, 8, 9}}},
    // Norbornane's carbons: bridgeheads 0 and 3, bridge 6; two five-rings,
    // the six-ring 0-1-2-3-4-5 is their sum.
    {"bridged", 7, bondsOf({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 3}}),
     {{0, 1, 2, 3, 6}, {0, 5, 4, 3, 6}}},
    // Spiro[4.4]nonane's carbons: two five-rings meeting at atom 0 only.
    {"spiro", 9,
     bondsOf({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 0}}),
     {{0, 1, 2, 3, 4}, {0, 5, 6, 7, 8}}},
    // A ring with a tail: the tail atoms are in no ring.
    {"tailed", 6, bondsOf({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}, {4, 5}}), {{0, 1, 2, 3}}},
};

INSTANTIATE_TEST_SUITE_P(Graphs, SmallestRings, ::testing::ValuesIn(kRingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmallestRings, CubaneHasFiveFourRingsOfItsSix) {
  // Vertices 0..7 as the binary digits of x, y, z; edges join neighbours.
  std::vector<BondPair> bonds;
  for (int a = 0; a < 8; ++a)
    for (int bit = 1; bit < 8; bit <<= 1)
      if ((a ^ bit) > a) bonds.push_back({a, a ^ bit});
  const Rings rings = vibmol::coords::smallestSetOfSmallestRings(8, bonds);
  ASSERT_EQ(rings.size(), 5U);
  for (const auto& ring : rings) {
    ASSERT_EQ(ring.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k) {  // consecutive atoms are bonded
      const int p = std::min(ring[k], ring[(k + 1) % 4]), q = std::max(ring[k], ring[(k + 1) % 4]);
      EXPECT_NE(std::find(bonds.begin(), bonds.end(), BondPair{p, q}), bonds.end());
    }
  }
}

TEST(SmallestRings, AnthraceneFromItsGeometryHasThreeSixRings) {
  // Carbons of three fused hexagons, side 1.40 A: six rings share one bond each.
  vibmol::Molecule m;
  m.resize(18);  // room for the corners counted twice; cut to the distinct ones below
  m.atomCount = 0;
  const double r = 1.40;
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 6; ++v) {
      const double t = (30.0 + 60.0 * v) * M_PI / 180;
      const double x = k * std::sqrt(3.0) * r + r * std::cos(t), y = r * std::sin(t);
      bool seen = false;
      for (int a = 0; a < m.atomCount; ++a) seen = seen || std::hypot(m.x[a] - x, m.y[a] - y) < 0.01;
      if (seen) continue;
      m.atomicNumber[m.atomCount] = 6;
      m.x[m.atomCount] = x;
      m.y[m.atomCount] = y;
      ++m.atomCount;
    }
  ASSERT_EQ(m.atomCount, 14);
  m.resize(14);
  std::vector<BondPair> bonds;
  vibmol::coords::buildBondTable(m, bonds);
  ASSERT_EQ(bonds.size(), 16U);
  const Rings rings = vibmol::coords::smallestSetOfSmallestRings(m.atomCount, bonds);
  ASSERT_EQ(rings.size(), 3U);
  int shared = 0;
  for (std::size_t p = 0; p < 3; ++p) {
    EXPECT_EQ(rings[p].size(), 6U);
    for (std::size_t q = p + 1; q < 3; ++q)
      for (int a : rings[p]) shared += std::count(rings[q].begin(), rings[q].end(), a);
  }
  EXPECT_EQ(shared, 4);  // two fusion bonds of two atoms each
}

struct RecipeCase {
  const char* name;
  vibmol::Molecule (*molecule)();
  std::vector<GroupAnswer> expected;
};

vibmol::Molecule hcn() {
  return coordtest::makeMolecule({{6, 0, 0, 0}, {7, 0, 0, 1.156}, {1, 0, 0, -1.064}});
}

class ChosenRecipes : public ::testing::TestWithParam<RecipeCase> {};

TEST_P(ChosenRecipes, AreThoseACarefulUserTypes) {
  const RecipeCase& c = GetParam();
  const vibmol::Molecule m = c.molecule();
  std::vector<BondPair> bonds;
  vibmol::coords::buildBondTable(m, bonds);
  EXPECT_EQ(vibmol::coords::chooseGroupRecipes(m, bonds), c.expected);
}

const RecipeCase kRecipeCases[] = {
    // Stretches and the bend H2-O1-H3.
    {"water", coordtest::water, {{1, {}}, {13, {2, 3, 1}}}},
    // Two methyl groups and the torsion about C1-C2.
    {"ethane", coordtest::ethane, {{1, {}}, {3, {1, 3, 4, 5, 2}}, {3, {2, 6, 7, 8, 1}}, {2, {1, 2}}}},
    // The linear bend N2-C1-H3 against the point (1,0,0): no atom is off the line.
    {"hcn", hcn, {{1, {}}, {19, {2, 1, 3, -1}}}},
    // A three-ring has no ring recipe: each CH2 is an open methylene, and no
    // ring bond gets a torsion.
    {"cyclopropane", coordtest::cyclopropane,
     {{1, {}}, {4, {1, 2, 3, 4, 5}}, {4, {2, 1, 3, 6, 7}}, {4, {3, 1, 2, 8, 9}}}},
};

INSTANTIATE_TEST_SUITE_P(Molecules, ChosenRecipes, ::testing::ValuesIn(kRecipeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChosenRecipes, GiveTheCardsTheDialogueWritesForTheSameAnswers) {
  const vibmol::Molecule m = coordtest::ethane();
  std::vector<BondPair> bonds;
  vibmol::coords::buildBondTable(m, bonds);
  const auto answers = vibmol::coords::chooseGroupRecipes(m, bonds);
  // The same answers typed into the dialogue, then code 0.
  std::string script;
  for (const auto& a : answers) {
    script += std::to_string(a.code) + "\n";
    if (!a.atoms.empty()) {
      for (int n : a.atoms) script += std::to_string(n) + " ";
      script += "\n";
    }
  }
  const coordtest::DialogueRun typed = coordtest::runDialogue(m, script + "0\n");

  std::ostringstream cards, log, listing, prompts;
  vibmol::coords::ListingFile file;
  file.redirect = &listing;
  vibmol::coords::writeCardHeader(cards, m);
  int opened = 0;
  for (const auto& a : answers)
    opened += vibmol::coords::applyGroupAnswer(a, cards, log, file, m, bonds, prompts);
  vibmol::coords::writeEndCard(cards);
  EXPECT_EQ(cards.str(), typed.cards);
  EXPECT_EQ(log.str(), typed.answers.substr(0, typed.answers.size() - 6));  // less the final 0
  EXPECT_EQ(listing.str(), typed.listing);
  EXPECT_EQ(opened, 7 + 5 + 5 + 1);
}

TEST(JoinedBondTable, JoinsFragmentsByTheirContacts) {
  // Two water molecules 2.9 A apart (O...O), a hydrogen bond O1-H2...O4.
  const vibmol::Molecule m = coordtest::makeMolecule({{8, 0, 0, 0},
                                                      {1, 0.96, 0, 0},
                                                      {1, -0.24, 0.93, 0},
                                                      {8, 2.9, 0, 0},
                                                      {1, 3.2, 0.9, 0},
                                                      {1, 3.2, -0.9, 0}});
  std::vector<BondPair> bonds;
  vibmol::coords::buildBondTable(m, bonds);
  ASSERT_EQ(bonds, (std::vector<BondPair>{{0, 1}, {0, 2}, {3, 4}, {3, 5}}));
  // H2...O4 is 1.94 A, beyond 1.3 x 1.35 A: only the closest pair joins.
  EXPECT_EQ(vibmol::coords::joinedBondTable(m, bonds),
            (std::vector<BondPair>{{0, 1}, {0, 2}, {1, 3}, {3, 4}, {3, 5}}));
  // A connected molecule keeps its table.
  const vibmol::Molecule w = coordtest::water();
  vibmol::coords::buildBondTable(w, bonds);
  EXPECT_EQ(vibmol::coords::joinedBondTable(w, bonds), bonds);
}

}  // namespace
