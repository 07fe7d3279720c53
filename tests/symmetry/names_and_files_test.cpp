// Group names and symmetry numbers.
#include <gtest/gtest.h>

#include <sstream>

#include "symmetry_support.hpp"

namespace vibmol::symmetry {
namespace {

// Checks a group name in three ways: a raw field is reduced to a plain name, a name is mapped to
// its symmetry number and order, and a symmetry number is counted from coordinates and masses
// alone. The first two tests run over tables and print the failing entry; the third edits masses
// between calls.
TEST(GroupNames, NormalisedAsTheArchiveSpellsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"C02V [C2(O1),SGV(H2)]", "C2V"}, {"D02H", "D2H"}, {"C01 [X(C8H13N1O2)]", "C1"},
      {"CS", "CS"}, {"C*V [C*(H1C1N1)]", "C*V"}, {"D*H", "D*H"}, {" c02h ", "C2H"},
      {"D06H", "D6H"}, {"TD", "TD"}, {"S04", "S4"}, {"KH", ""}, {"", ""}, {"C9", ""}};
  // Blanks, case, a leading zero and a bracketed suffix all drop out, so " c02h " gives C2H; KH,
  // C9 and an empty field give an empty name.
  for (const auto& [field, group] : cases) EXPECT_EQ(normalizePointGroup(field), group) << field;
}

TEST(GroupNames, SymmetryNumbersAndOrders) {
  const struct {
    const char* group;
    int sigma, order;
  } cases[] = {{"C1", 1, 1},   {"CS", 1, 2},   {"CI", 1, 2},    {"C3", 3, 3},   {"C2V", 2, 4},
               {"C6H", 6, 12}, {"D3", 6, 6},   {"D2D", 4, 8},   {"D6H", 12, 24}, {"S6", 3, 6},
               {"T", 12, 12},  {"TD", 12, 24}, {"OH", 24, 48},  {"I", 60, 60},  {"IH", 60, 120},
               {"C*V", 1, 4},  {"D*H", 2, 8}};
  // Sigma counts proper rotations only: 3 of 3 in C3, but 2 of 4 in C2V.
  for (const auto& c : cases) {
    EXPECT_EQ(symmetryNumberOfGroup(c.group), c.sigma) << c.group;
    EXPECT_EQ(groupOrder(c.group), c.order) << c.group;
  }
}

TEST(RotationalSymmetryNumber, CountsProperRotationsKeepingMasses) {
  testing::Molecule water;
  water.add(8, 0, 0, 0.117);
  water.add(1, 0, 0.757, -0.469);
  water.add(1, 0, -0.757, -0.469);
  EXPECT_EQ(rotationalSymmetryNumber(water.view()), 2);
  // One deuterium makes the hydrogens unequal in mass, so the half turn swapping them no longer
  // counts; the second deuterium restores it.
  water.mass[1] = input::isotopeMass(1, 2);
  EXPECT_EQ(rotationalSymmetryNumber(water.view()), 1);
  water.mass[2] = input::isotopeMass(1, 2);
  EXPECT_EQ(rotationalSymmetryNumber(water.view()), 2);

  testing::Molecule methane;
  const double a = 0.63;
  methane.add(6, 0, 0, 0);
  methane.add(1, a, a, a);
  methane.add(1, a, -a, -a);
  methane.add(1, -a, a, -a);
  methane.add(1, -a, -a, a);
  EXPECT_EQ(rotationalSymmetryNumber(methane.view()), 12);

  testing::Molecule co2, hcn;
  co2.add(6, 0, 0, 0);
  co2.add(8, 0, 0, 1.16);
  co2.add(8, 0, 0, -1.16);
  EXPECT_EQ(rotationalSymmetryNumber(co2.view()), 2);
  hcn.add(1, 0, 0, -1.07);
  hcn.add(6, 0, 0, 0);
  hcn.add(7, 0, 0, 1.16);
  EXPECT_EQ(rotationalSymmetryNumber(hcn.view()), 1);
}

}  // namespace
}  // namespace vibmol::symmetry
