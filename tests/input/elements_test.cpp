// Element symbols and isotope masses: expected values are the published
// isotope masses of the table, copied by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>

#include "input/elements.hpp"

namespace vibmol::input {
namespace {

struct SymbolCase {
  const char* symbol;
  int z;
};

TEST(ElementNumber, MatchesExactlyAndCaseSensitively) {
  const SymbolCase cases[] = {
      {"H ", 1},  {"Xe", 54}, {"He", 2},  {"h ", -1}, {"CL", -1}, {"cl", -1},
      {"Cl", 17}, {"C ", 6},  {"Ca", 20}, {"Br", 35}, {"I ", 53}, {"Sn", 50},
      // The transition metals have their own symbols, so a blank symbol is no element.
      {"  ", -1}, {"Sc", 21}, {"V ", 23}, {"Fe", 26}, {"Zn", 30}, {"Y ", 39},
      {"Tc", 43}, {"Cd", 48}, {"Ga", 31}, {"In", 49},
      // Not blank-padded like the table: a longer text is no symbol, a
      // one-letter text is taken as its padded form.
      {"Cl ", -1}, {"C", 6}, {"", -1}, {"X ", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(elementNumber(c.symbol), c.z) << "symbol '" << c.symbol << "'";
  }
}

TEST(ElementSymbol, EveryAtomicNumberHasADistinctTwoCharacterSymbol) {
  std::set<std::string> seen;
  for (int z = 1; z <= kElementCount; ++z) {
    const std::string_view s = elementSymbol(z);
    ASSERT_EQ(s.size(), 2u) << z;
    EXPECT_NE(s[0], ' ') << "atomic number " << z << " has a blank symbol";
    EXPECT_TRUE(seen.insert(std::string(s)).second) << "duplicate symbol for " << z;
    EXPECT_EQ(elementNumber(s), z) << "symbol '" << s << "'";
  }
  EXPECT_EQ(elementSymbol(26), "Fe");
  EXPECT_EQ(elementSymbol(6), "C ");
  EXPECT_EQ(elementSymbol(0), "  ");
  EXPECT_EQ(elementSymbol(55), "  ");
}

struct MassCase {
  int z;
  int massNumber;
  double mass;
};

TEST(IsotopeMass, SlotsAndFailureValues) {
  const MassCase cases[] = {
      {1, 0, 1.007825},     {1, 2, 2.014},        {1, 3, 3.01605},
      {1, 4, -2.0},         // slot 4 of hydrogen is empty
      {20, 48, 47.952532},  // the fourth slot is searched
      {36, 80, -2.0},       // four filled slots, none matches
      {0, 0, -1.0},         {-3, 0, -1.0},        {55, 0, -1.0},
      {6, 12, 12.0},        {6, 0, 12.0},         {6, 13, 13.00335},
      {8, 18, 17.99916},    {17, 37, 36.965903},  {18, 0, 39.962384},
      {26, 0, 55.9349393},  {28, 61, 60.9310586}, {34, 76, 75.9192066},
      // 37..54 hold their most abundant isotope only.
      {37, 0, 84.911790},   {37, 85, 84.911790},  {37, 87, -2.0},
      {42, 0, 97.905405},   {50, 120, 119.902202}, {53, 0, 126.904472},
      {53, 129, -2.0},      {54, 0, 131.904155},  {48, 0, 113.903365},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(isotopeMass(c.z, c.massNumber), c.mass)
        << "Z " << c.z << ", mass number " << c.massNumber;
  }
}

TEST(AvailableMassNumbers, ListsTheFilledSlotsInOrder) {
  int m[4] = {-9, -9, -9, -9};
  ASSERT_EQ(availableMassNumbers(8, m), 3);
  EXPECT_EQ(m[0], 16);
  EXPECT_EQ(m[1], 17);
  EXPECT_EQ(m[2], 18);
  ASSERT_EQ(availableMassNumbers(30, m), 4);
  EXPECT_EQ(m[0], 64);
  EXPECT_EQ(m[3], 67);
  ASSERT_EQ(availableMassNumbers(53, m), 1);
  EXPECT_EQ(m[0], 127);
  EXPECT_EQ(availableMassNumbers(0, m), 0);
  EXPECT_EQ(availableMassNumbers(55, m), 0);
}

TEST(AssignStandardMasses, SetsAllThreeCopiesAndLeavesFailuresVisible) {
  Molecule m;
  m.resize(5);
  m.atomCount = 4;  // the fifth atom's slots lie beyond the count
  m.atomicNumber = {8, 1, -1, 26, 6};
  std::fill(m.massPerCoordinate.begin(), m.massPerCoordinate.end(), 99.0);
  assignStandardMasses(m);
  const double expected[] = {15.99491, 1.007825, -1.0, 55.9349393};
  for (int a = 0; a < 4; ++a) {
    for (int t = 0; t < 3; ++t) {
      EXPECT_DOUBLE_EQ(m.massPerCoordinate[3 * a + t], expected[a]) << "atom " << a << " t " << t;
    }
  }
  // Atoms beyond the count are not touched.
  EXPECT_DOUBLE_EQ(m.massPerCoordinate[12], 99.0);
}

}  // namespace
}  // namespace vibmol::input
