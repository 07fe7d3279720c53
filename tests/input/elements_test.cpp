// Element symbols and isotope masses: expected values are the published
// isotope masses and natural abundances, copied by hand from the NIST
// isotopic-composition tables (masses of the 2020 atomic-mass evaluation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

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
      // Beyond xenon: the sixth row, the lanthanides among it.
      {"Cs", 55}, {"La", 57}, {"Gd", 64}, {"Lu", 71}, {"W ", 74}, {"W", 74},
      {"Ir", 77}, {"Pt", 78}, {"Au", 79}, {"Hg", 80}, {"Pb", 82}, {"Rn", 86},
      {"PT", -1}, {"Fr", -1},
      // Not blank-padded like the table: a longer text is no symbol, a
      // one-letter text is taken as its padded form.
      {"Cl ", -1}, {"C", 6}, {"", -1}, {"X ", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(elementNumber(c.symbol), c.z) << "symbol '" << c.symbol << "'";
  }
}

// Every element from hydrogen to radon: a symbol of its own, a mass, and a
// mass number list whose first entry is the default mass.
TEST(ElementTable, EveryElementUpToRadonHasASymbolAndAMass) {
  ASSERT_EQ(kElementCount, 86);
  std::set<std::string> seen;
  for (int z = 1; z <= 86; ++z) {
    SCOPED_TRACE("Z " + std::to_string(z));
    const std::string_view s = elementSymbol(z);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(s[0], ' ') << "blank symbol";
    EXPECT_TRUE(seen.insert(std::string(s)).second) << "duplicate symbol " << s;
    EXPECT_EQ(elementNumber(s), z) << "symbol '" << s << "'";
    const std::span<const int> numbers = availableMassNumbers(z);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(isotopeMass(z, 0), isotopeMass(z, numbers[0]));
    // Every slot: a mass within the binding-energy defect of its mass number
    // (at most about 0.1 u anywhere in the table), and no mass number twice.
    std::set<int> distinct;
    for (const int a : numbers) {
      EXPECT_GE(a, z) << "mass number " << a;
      EXPECT_TRUE(distinct.insert(a).second) << "mass number " << a << " twice";
      EXPECT_LT(std::abs(isotopeMass(z, a) - a), 0.11) << "mass number " << a;
    }
  }
  EXPECT_EQ(elementSymbol(26), "Fe");
  EXPECT_EQ(elementSymbol(6), "C ");
  EXPECT_EQ(elementSymbol(74), "W ");
  EXPECT_EQ(elementSymbol(0), "  ");
  EXPECT_EQ(elementSymbol(87), "  ");
}

struct MassCase {
  int z;
  int massNumber;
  double mass;
};

TEST(IsotopeMass, SlotsAndFailureValues) {
  const MassCase cases[] = {
      {1, 0, 1.007825},     {1, 2, 2.014},        {1, 3, 3.01605},
      {1, 4, -2.0},         // hydrogen has three slots
      {20, 48, 47.952532},  // the fourth slot is searched
      {36, 80, -2.0},       // four filled slots, none matches
      {0, 0, -1.0},         {-3, 0, -1.0},        {87, 0, -1.0},
      {6, 12, 12.0},        {6, 0, 12.0},         {6, 13, 13.00335},
      {8, 18, 17.99916},    {17, 37, 36.965903},  {18, 0, 39.962384},
      {26, 0, 55.9349393},  {28, 61, 60.9310586}, {34, 76, 75.9192066},
      // 37..54 hold their most abundant isotope only.
      {37, 0, 84.911790},   {37, 85, 84.911790},  {37, 87, -2.0},
      {42, 0, 97.905405},   {50, 120, 119.902202}, {53, 0, 126.904472},
      {53, 129, -2.0},      {54, 0, 131.904155},  {48, 0, 113.903365},
      {50, 118, -2.0},
      // 55..86 hold every isotope of natural occurrence.
      {78, 193, -2.0},      {82, 205, -2.0},      {86, 220, -2.0},
      {78, 0, 194.9647917},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(isotopeMass(c.z, c.massNumber), c.mass)
        << "Z " << c.z << ", mass number " << c.massNumber;
  }
}

// Masses of the published table (2020 evaluation), to the digits it gives.
TEST(IsotopeMass, HeavyElementsAgreeWithThePublishedTable) {
  const MassCase cases[] = {
      {55, 133, 132.905451961}, {56, 138, 137.90524700}, {57, 139, 138.9063563},
      {58, 136, 135.90712921},  {60, 142, 141.907729},   {63, 153, 152.921238},
      {64, 158, 157.9241123},   {66, 164, 163.9291819},  {70, 174, 173.9388664},
      {74, 184, 183.95093092},  {74, 186, 185.9543628},  {76, 192, 191.961477},
      {77, 193, 192.9629216},   {78, 195, 194.9647917},  {78, 194, 193.9626809},
      {78, 196, 195.96495209},  {79, 197, 196.96656879}, {80, 202, 201.9706434},
      {80, 199, 198.96828064},  {81, 205, 204.9744278},  {82, 208, 207.9766525},
      {82, 206, 205.9744657},   {83, 209, 208.9803991},  {84, 209, 208.9824308},
      {85, 210, 209.9871479},   {86, 222, 222.0175782},  {61, 145, 144.9127559},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(isotopeMass(c.z, c.massNumber), c.mass, 1e-9)
        << "Z " << c.z << ", mass number " << c.massNumber;
  }
  // Iodine keeps its row of six decimals; the table gives 126.9044719.
  EXPECT_NEAR(isotopeMass(53, 0), 126.9044719, 1e-6);
}

TEST(IsotopeMass, HeliumDefaultsToHeliumFour) {
  EXPECT_DOUBLE_EQ(isotopeMass(2, 0), 4.00260325413);
  EXPECT_DOUBLE_EQ(isotopeMass(2, 4), 4.00260325413);
  EXPECT_DOUBLE_EQ(isotopeMass(2, 3), 3.01603);
  EXPECT_DOUBLE_EQ(isotopeMass(2, 5), -2.0);
}

struct Abundance {
  int z;
  int massNumber;
  double percent;
};

// Natural abundances in atom percent of every isotope of natural occurrence,
// as the NIST isotopic-composition table lists them (representative values).
const Abundance kAbundances[] = {
    {1, 1, 99.9885}, {1, 2, 0.0115},                                                          // H
    {2, 3, 0.000137}, {2, 4, 99.999863},                                                      // He
    {3, 6, 7.59}, {3, 7, 92.41},                                                              // Li
    {4, 9, 100},                                                                              // Be
    {5, 10, 19.9}, {5, 11, 80.1},                                                             // B
    {6, 12, 98.93}, {6, 13, 1.07},                                                            // C
    {7, 14, 99.632}, {7, 15, 0.368},                                                          // N
    {8, 16, 99.757}, {8, 17, 0.038}, {8, 18, 0.205},                                          // O
    {9, 19, 100},                                                                             // F
    {10, 20, 90.48}, {10, 21, 0.27}, {10, 22, 9.25},                                          // Ne
    {11, 23, 100},                                                                            // Na
    {12, 24, 78.99}, {12, 25, 10.00}, {12, 26, 11.01},                                        // Mg
    {13, 27, 100},                                                                            // Al
    {14, 28, 92.2297}, {14, 29, 4.6832}, {14, 30, 3.0872},                                    // Si
    {15, 31, 100},                                                                            // P
    {16, 32, 94.93}, {16, 33, 0.76}, {16, 34, 4.29}, {16, 36, 0.02},                          // S
    {17, 35, 75.78}, {17, 37, 24.22},                                                         // Cl
    {18, 36, 0.3365}, {18, 38, 0.0632}, {18, 40, 99.6003},                                    // Ar
    {19, 39, 93.2581}, {19, 40, 0.0117}, {19, 41, 6.7302},                                    // K
    {20, 40, 96.941}, {20, 42, 0.647}, {20, 43, 0.135}, {20, 44, 2.086}, {20, 46, 0.004},     // Ca
    {20, 48, 0.187},
    {21, 45, 100},                                                                            // Sc
    {22, 46, 8.25}, {22, 47, 7.44}, {22, 48, 73.72}, {22, 49, 5.41}, {22, 50, 5.18},          // Ti
    {23, 50, 0.250}, {23, 51, 99.750},                                                        // V
    {24, 50, 4.345}, {24, 52, 83.789}, {24, 53, 9.501}, {24, 54, 2.365},                      // Cr
    {25, 55, 100},                                                                            // Mn
    {26, 54, 5.845}, {26, 56, 91.754}, {26, 57, 2.119}, {26, 58, 0.282},                      // Fe
    {27, 59, 100},                                                                            // Co
    {28, 58, 68.0769}, {28, 60, 26.2231}, {28, 61, 1.1399}, {28, 62, 3.6345},                 // Ni
    {28, 64, 0.9256},
    {29, 63, 69.17}, {29, 65, 30.83},                                                         // Cu
    {30, 64, 48.63}, {30, 66, 27.90}, {30, 67, 4.10}, {30, 68, 18.75}, {30, 70, 0.62},        // Zn
    {31, 69, 60.108}, {31, 71, 39.892},                                                       // Ga
    {32, 70, 20.84}, {32, 72, 27.54}, {32, 73, 7.73}, {32, 74, 36.28}, {32, 76, 7.61},        // Ge
    {33, 75, 100},                                                                            // As
    {34, 74, 0.89}, {34, 76, 9.37}, {34, 77, 7.63}, {34, 78, 23.77}, {34, 80, 49.61},         // Se
    {34, 82, 8.73},
    {35, 79, 50.69}, {35, 81, 49.31},                                                         // Br
    {36, 78, 0.35}, {36, 80, 2.28}, {36, 82, 11.58}, {36, 83, 11.49}, {36, 84, 57.00},        // Kr
    {36, 86, 17.30},
    {37, 85, 72.17}, {37, 87, 27.83},                                                         // Rb
    {38, 84, 0.56}, {38, 86, 9.86}, {38, 87, 7.00}, {38, 88, 82.58},                          // Sr
    {39, 89, 100},                                                                            // Y
    {40, 90, 51.45}, {40, 91, 11.22}, {40, 92, 17.15}, {40, 94, 17.38}, {40, 96, 2.80},       // Zr
    {41, 93, 100},                                                                            // Nb
    {42, 92, 14.84}, {42, 94, 9.25}, {42, 95, 15.92}, {42, 96, 16.68}, {42, 97, 9.55},        // Mo
    {42, 98, 24.13}, {42, 100, 9.63},
    {44, 96, 5.54}, {44, 98, 1.87}, {44, 99, 12.76}, {44, 100, 12.60}, {44, 101, 17.06},      // Ru
    {44, 102, 31.55}, {44, 104, 18.62},
    {45, 103, 100},                                                                           // Rh
    {46, 102, 1.02}, {46, 104, 11.14}, {46, 105, 22.33}, {46, 106, 27.33}, {46, 108, 26.46},  // Pd
    {46, 110, 11.72},
    {47, 107, 51.839}, {47, 109, 48.161},                                                     // Ag
    {48, 106, 1.25}, {48, 108, 0.89}, {48, 110, 12.49}, {48, 111, 12.80}, {48, 112, 24.13},   // Cd
    {48, 113, 12.22}, {48, 114, 28.73}, {48, 116, 7.49},
    {49, 113, 4.29}, {49, 115, 95.71},                                                        // In
    {50, 112, 0.97}, {50, 114, 0.66}, {50, 115, 0.34}, {50, 116, 14.54}, {50, 117, 7.68},     // Sn
    {50, 118, 24.22}, {50, 119, 8.59}, {50, 120, 32.58}, {50, 122, 4.63}, {50, 124, 5.79},
    {51, 121, 57.21}, {51, 123, 42.79},                                                       // Sb
    {52, 120, 0.09}, {52, 122, 2.55}, {52, 123, 0.89}, {52, 124, 4.74}, {52, 125, 7.07},      // Te
    {52, 126, 18.84}, {52, 128, 31.74}, {52, 130, 34.08},
    {53, 127, 100},                                                                           // I
    {54, 124, 0.09}, {54, 126, 0.09}, {54, 128, 1.92}, {54, 129, 26.44}, {54, 130, 4.08},     // Xe
    {54, 131, 21.18}, {54, 132, 26.89}, {54, 134, 10.44}, {54, 136, 8.87},
    {55, 133, 100},                                                                           // Cs
    {56, 130, 0.106}, {56, 132, 0.101}, {56, 134, 2.417}, {56, 135, 6.592}, {56, 136, 7.854}, // Ba
    {56, 137, 11.232}, {56, 138, 71.698},
    {57, 138, 0.090}, {57, 139, 99.910},                                                      // La
    {58, 136, 0.185}, {58, 138, 0.251}, {58, 140, 88.450}, {58, 142, 11.114},                 // Ce
    {59, 141, 100},                                                                           // Pr
    {60, 142, 27.2}, {60, 143, 12.2}, {60, 144, 23.8}, {60, 145, 8.3}, {60, 146, 17.2},       // Nd
    {60, 148, 5.7}, {60, 150, 5.6},
    {62, 144, 3.07}, {62, 147, 14.99}, {62, 148, 11.24}, {62, 149, 13.82}, {62, 150, 7.38},   // Sm
    {62, 152, 26.75}, {62, 154, 22.75},
    {63, 151, 47.81}, {63, 153, 52.19},                                                       // Eu
    {64, 152, 0.20}, {64, 154, 2.18}, {64, 155, 14.80}, {64, 156, 20.47}, {64, 157, 15.65},   // Gd
    {64, 158, 24.84}, {64, 160, 21.86},
    {65, 159, 100},                                                                           // Tb
    {66, 156, 0.06}, {66, 158, 0.10}, {66, 160, 2.34}, {66, 161, 18.91}, {66, 162, 25.51},    // Dy
    {66, 163, 24.90}, {66, 164, 28.18},
    {67, 165, 100},                                                                           // Ho
    {68, 162, 0.14}, {68, 164, 1.61}, {68, 166, 33.61}, {68, 167, 22.93}, {68, 168, 26.78},   // Er
    {68, 170, 14.93},
    {69, 169, 100},                                                                           // Tm
    {70, 168, 0.13}, {70, 170, 3.04}, {70, 171, 14.28}, {70, 172, 21.83}, {70, 173, 16.13},   // Yb
    {70, 174, 31.83}, {70, 176, 12.76},
    {71, 175, 97.41}, {71, 176, 2.59},                                                        // Lu
    {72, 174, 0.16}, {72, 176, 5.26}, {72, 177, 18.60}, {72, 178, 27.28}, {72, 179, 13.62},   // Hf
    {72, 180, 35.08},
    {73, 180, 0.012}, {73, 181, 99.988},                                                      // Ta
    {74, 180, 0.12}, {74, 182, 26.50}, {74, 183, 14.31}, {74, 184, 30.64}, {74, 186, 28.43},  // W
    {75, 185, 37.40}, {75, 187, 62.60},                                                       // Re
    {76, 184, 0.02}, {76, 186, 1.59}, {76, 187, 1.96}, {76, 188, 13.24}, {76, 189, 16.15},    // Os
    {76, 190, 26.26}, {76, 192, 40.78},
    {77, 191, 37.3}, {77, 193, 62.7},                                                         // Ir
    {78, 190, 0.014}, {78, 192, 0.782}, {78, 194, 32.967}, {78, 195, 33.832},                 // Pt
    {78, 196, 25.242}, {78, 198, 7.163},
    {79, 197, 100},                                                                           // Au
    {80, 196, 0.15}, {80, 198, 9.97}, {80, 199, 16.87}, {80, 200, 23.10}, {80, 201, 13.18},   // Hg
    {80, 202, 29.86}, {80, 204, 6.87},
    {81, 203, 29.524}, {81, 205, 70.476},                                                     // Tl
    {82, 204, 1.4}, {82, 206, 24.1}, {82, 207, 22.1}, {82, 208, 52.4},                        // Pb
    {83, 209, 100},                                                                           // Bi
};

// Elements without a stable isotope: the mass number the table gives in
// brackets, that of the longest-lived isotope (Tc-98 and Tc-97 have half-lives
// of 4.2 million years within each other's uncertainty; the table gives 98).
struct LongestLived {
  int z;
  int massNumber;
};
const LongestLived kLongestLived[] = {{43, 98}, {61, 145}, {84, 209}, {85, 210}, {86, 222}};

std::vector<Abundance> naturalIsotopes(int z) {
  std::vector<Abundance> found;
  for (const Abundance& a : kAbundances)
    if (a.z == z) found.push_back(a);
  return found;
}

TEST(ElementTable, EveryFirstSlotIsTheMostAbundantOrLongestLivedIsotope) {
  for (int z = 1; z <= 86; ++z) {
    SCOPED_TRACE("Z " + std::to_string(z) + " (" + std::string(elementSymbol(z)) + ")");
    const std::vector<Abundance> natural = naturalIsotopes(z);
    int expected = 0;
    if (natural.empty()) {
      for (const LongestLived& l : kLongestLived)
        if (l.z == z) expected = l.massNumber;
      ASSERT_NE(expected, 0) << "neither natural isotopes nor a longest-lived one";
    } else {
      expected = std::max_element(natural.begin(), natural.end(), [](const auto& a, const auto& b) {
                   return a.percent < b.percent;
                 })->massNumber;
    }
    ASSERT_FALSE(availableMassNumbers(z).empty());
    EXPECT_EQ(availableMassNumbers(z)[0], expected);
  }
}

// From caesium on every isotope of natural occurrence is held, and no other.
TEST(ElementTable, HeavyElementsHoldEveryNaturalIsotope) {
  for (int z = 55; z <= 86; ++z) {
    SCOPED_TRACE("Z " + std::to_string(z) + " (" + std::string(elementSymbol(z)) + ")");
    std::set<int> expected;
    for (const Abundance& a : naturalIsotopes(z)) expected.insert(a.massNumber);
    for (const LongestLived& l : kLongestLived)
      if (l.z == z) expected.insert(l.massNumber);
    const std::span<const int> held = availableMassNumbers(z);
    EXPECT_EQ(std::set<int>(held.begin(), held.end()), expected);
  }
}

TEST(AvailableMassNumbers, ListsTheSlotsInOrder) {
  const struct {
    int z;
    std::vector<int> numbers;
  } cases[] = {
      {8, {16, 17, 18}},
      {30, {64, 66, 68, 67}},
      {2, {4, 3}},
      {53, {127}},
      {50, {120}},
      {43, {98}},
      // Mercury has seven, more than any row up to xenon holds.
      {80, {202, 196, 198, 199, 200, 201, 204}},
      {0, {}},
      {87, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    const std::span<const int> held = availableMassNumbers(c.z);
    EXPECT_EQ(std::vector<int>(held.begin(), held.end()), c.numbers) << "Z " << c.z;
  }
}

TEST(AssignStandardMasses, SetsAllThreeCopiesAndLeavesFailuresVisible) {
  Molecule m;
  m.resize(5);
  m.atomCount = 4;  // the fifth atom's slots lie beyond the count
  m.atomicNumber = {8, 1, -1, 78, 6};
  std::fill(m.massPerCoordinate.begin(), m.massPerCoordinate.end(), 99.0);
  assignStandardMasses(m);
  const double expected[] = {15.99491, 1.007825, -1.0, 194.9647917};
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
