// Generated molecules of groups the real logs lack, with a Hessian that has
// the molecule's symmetry: species counts against the textbook reductions,
// degenerate sets, invariance under moves of the molecule, isotopomers and
// a broken Hessian.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "symmetry_support.hpp"

namespace vibmol::symmetry {
namespace {

using testing::Molecule;

constexpr double kPi = 3.14159265358979323846;

Molecule methane() {
  Molecule m;
  const double a = 1.09 / std::sqrt(3.0);
  m.add(6, 0, 0, 0);
  m.add(1, a, a, a);
  m.add(1, a, -a, -a);
  m.add(1, -a, a, -a);
  m.add(1, -a, -a, a);
  return m;
}
// The nitrogen lies on the z axis above a triangle of hydrogens 120 degrees apart. Atom 1 is a
// hydrogen on the x side, which the tests below stiffen or move.
Molecule ammonia() {
  Molecule m;
  m.add(7, 0, 0, 0.12);
  for (int k = 0; k < 3; ++k) m.add(1, 0.94 * std::cos(2 * kPi * k / 3), 0.94 * std::sin(2 * kPi * k / 3), -0.26);
  return m;
}
// As ammonia, but with all atoms at z = 0: the plane becomes a mirror and the group rises from C3V
// to D3H.
Molecule boronTrifluoride() {
  Molecule m;
  m.add(5, 0, 0, 0);
  for (int k = 0; k < 3; ++k) m.add(9, 1.31 * std::cos(2 * kPi * k / 3), 1.31 * std::sin(2 * kPi * k / 3), 0);
  return m;
}
// The two CH2 ends lie in the xz and the yz plane. This quarter turn between them makes the group
// D2D; in one plane it would be D2H.
Molecule allene() {
  Molecule m;
  m.add(6, 0, 0, 0);
  m.add(6, 0, 0, 1.31);
  m.add(6, 0, 0, -1.31);
  m.add(1, 0.93, 0, 1.86);
  m.add(1, -0.93, 0, 1.86);
  m.add(1, 0, 0.93, -1.86);
  m.add(1, 0, -0.93, -1.86);
  return m;
}
// The lower hydrogens are turned by 60 degrees. The upper one at 0 degrees then has its partner
// through the centre at 180, so there is an inversion; without the turn the group would be D3H.
Molecule ethaneStaggered() {
  Molecule m;
  m.add(6, 0, 0, 0.765);
  m.add(6, 0, 0, -0.765);
  for (int k = 0; k < 3; ++k) {
    const double up = 2 * kPi * k / 3, down = up + kPi / 3;
    m.add(1, 1.02 * std::cos(up), 1.02 * std::sin(up), 1.155);
    m.add(1, 1.02 * std::cos(down), 1.02 * std::sin(down), -1.155);
  }
  return m;
}
// The molecule lies in the yz plane with C=C along z. The labels B1, B2 and B3 depend on this
// choice of axes, so the expected counts belong to it.
Molecule ethylene() {
  Molecule m;
  m.add(6, 0, 0, 0.67);
  m.add(6, 0, 0, -0.67);
  m.add(1, 0, 0.92, 1.23);
  m.add(1, 0, -0.92, 1.23);
  m.add(1, 0, 0.92, -1.23);
  m.add(1, 0, -0.92, -1.23);
  return m;
}
// Carbon and hydrogen alternate: carbon k has index 2k and its hydrogen 2k + 1. Index 1 is
// therefore a hydrogen, which the deuterium test relies on.
Molecule benzene() {
  Molecule m;
  for (int k = 0; k < 6; ++k) {
    const double t = kPi * k / 3;
    m.add(6, 1.39 * std::cos(t), 1.39 * std::sin(t), 0);
    m.add(1, 2.48 * std::cos(t), 2.48 * std::sin(t), 0);
  }
  return m;
}
// One fluorine at each end of the three axes, in the order +x, -x, +y, -y, +z, -z.
Molecule sulfurHexafluoride() {
  Molecule m;
  m.add(16, 0, 0, 0);
  for (int t = 0; t < 3; ++t)
    for (double s : {1.56, -1.56}) m.add(9, t == 0 ? s : 0, t == 1 ? s : 0, t == 2 ? s : 0);
  return m;
}
// The molecule lies in the yz plane with the twofold axis along z; the hydrogens are atoms 1 and 2
// and differ only in the sign of y.
Molecule water() {
  Molecule m;
  m.add(8, 0, 0, 0.117);
  m.add(1, 0, 0.757, -0.469);
  m.add(1, 0, -0.757, -0.469);
  return m;
}

// One molecule with its expected result. The builder is a function pointer, so each test makes its
// own copy of the molecule.
struct GeneratedCase {
  const char* name;
  Molecule (*build)();
  const char* group;
  // Gamma_vib = Gamma_3N - Gamma_trans - Gamma_rot, reduced by the
  // textbook character tables: species -> number of modes (n_G * d_G)
  std::map<std::string, int> modes;
};

// The counts of a case add up to 3N - 6: methane 1 + 2 + 6 = 9, ethane 3 + 1 + 2 + 6 + 6 = 18,
// benzene 30. A species without vibrations is not listed.
const GeneratedCase kCases[] = {
    {"methane", methane, "TD", {{"A1", 1}, {"E", 2}, {"T2", 6}}},
    {"ammonia", ammonia, "C3V", {{"A1", 2}, {"E", 4}}},
    {"boron_trifluoride", boronTrifluoride, "D3H", {{"A1'", 1}, {"A2\"", 1}, {"E'", 4}}},
    {"allene", allene, "D2D", {{"A1", 3}, {"B1", 1}, {"B2", 3}, {"E", 8}}},
    {"ethane", ethaneStaggered, "D3D", {{"A1G", 3}, {"A1U", 1}, {"A2U", 2}, {"EG", 6}, {"EU", 6}}},
    // x normal to the plane, z along C=C
    {"ethylene", ethylene, "D2H",
     {{"AG", 3}, {"AU", 1}, {"B2G", 1}, {"B3G", 2}, {"B1U", 2}, {"B2U", 2}, {"B3U", 1}}},
    // C2' through the atoms
    {"benzene", benzene, "D6H",
     {{"A1G", 2}, {"A2G", 1}, {"B2G", 2}, {"E1G", 2}, {"E2G", 8}, {"A2U", 1}, {"B1U", 2},
      {"B2U", 2}, {"E1U", 6}, {"E2U", 4}}},
    {"sulfur_hexafluoride", sulfurHexafluoride, "OH",
     {{"A1G", 1}, {"EG", 2}, {"T2G", 3}, {"T1U", 6}, {"T2U", 3}}},
    {"water", water, "C2V", {{"A1", 2}, {"B2", 1}}},
};

class Generated : public ::testing::TestWithParam<GeneratedCase> {};

// The first letter gives the dimension: EG is 2, T1U is 3, and A or B species are 1.
int dimensionOf(const std::string& s) {
  switch (s[0]) {
    case 'E': return 2;
    case 'T': return 3;
    default: return 1;
  }
}

TEST_P(Generated, SpeciesCountsAndDegenerateSets) {
  const GeneratedCase& c = GetParam();
  const Molecule m = c.build();
  // The Hessian comes from the geometry, so it has the molecule's symmetry; labelModes needs that
  // to give real labels.
  const std::vector<double> f = testing::pairPotentialHessian(m);
  const testing::Modes modes = testing::vibrationalModes(m, f, 6);
  const GroupOperations ops = findGroupOperations(m.view(), c.group);
  // If the group is not found, the labels carry no information, so the test stops here with the
  // reason.
  ASSERT_TRUE(ops.found) << ops.reason;
  EXPECT_EQ(ops.group, c.group);
  const PassSymmetry pass = labelModes(ops, m.view(), modes.count, modes.vectors, f);
  ASSERT_TRUE(pass.hessianSymmetric) << pass.note;
  std::map<std::string, int> counts;
  for (const ModeSpecies& s : pass.modes) {
    ++counts[s.species];
    // A mode should lie almost wholly in one species. A lower weight would mean that its label is
    // only the largest part of a mixture.
    EXPECT_GE(s.weight, 0.99) << s.species;
  }
  // The maps must be equal, so a species too many fails as well as a wrong count. In the check
  // that follows, T2 of methane gives 2 sets * 3 = 6 modes, and a species without modes gives 0.
  EXPECT_EQ(counts, c.modes);
  // the library's own reduction agrees with the labels
  for (const Species& s : pass.species)
    EXPECT_EQ(s.vibrationalCount * s.dimension, counts.count(s.name) ? counts[s.name] : 0) << s.name;
  // every set of equal frequencies carries one label of its dimension
  for (int k = 0; k < modes.count;) {
    // Equal eigenvalues stand next to each other, so a set is the run from k to end. The tolerance
    // is relative, because the size of the eigenvalues differs between molecules.
    int end = k + 1;
    while (end < modes.count && std::fabs(modes.lambda[end] - modes.lambda[k]) < 1e-8 * std::fabs(modes.lambda[k]))
      ++end;
    for (int q = k; q < end; ++q) EXPECT_EQ(pass.modes[q].species, pass.modes[k].species);
    // The run must be exactly as long as the dimension: a T2 set has three members. Two different
    // species with the same frequency by chance would join into one run and fail, so a new
    // molecule must avoid that.
    EXPECT_EQ(end - k, dimensionOf(pass.modes[k].species)) << pass.modes[k].species;
    k = end;
  }
}

// Rotated, moved and reordered: the same labels in the order of frequency.
TEST_P(Generated, LabelsDoNotDependOnFrameOrAtomOrder) {
  const GeneratedCase& c = GetParam();
  const Molecule m = c.build();
  // Works out everything anew from the given coordinates, so nothing from the reference position
  // helps the moved molecule.
  auto labels = [&](const Molecule& mol) {
    const std::vector<double> f = testing::pairPotentialHessian(mol);
    const testing::Modes modes = testing::vibrationalModes(mol, f, 6);
    const PassSymmetry pass =
        labelModes(findGroupOperations(mol.view(), c.group), mol.view(), modes.count, modes.vectors, f);
    std::vector<std::string> out;
    for (const ModeSpecies& s : pass.modes) out.push_back(s.species);
    return out;
  };
  const std::vector<std::string> reference = labels(m);
  // The fixed seed repeats the same trials on each run with the same library.
  std::mt19937 rng(12345);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 3; ++trial) {
    // random rotation from a normalised quaternion
    double q[4] = {normal(rng), normal(rng), normal(rng), normal(rng)};
    // The matrix below is a pure rotation only for a quaternion of length 1; otherwise it would
    // also distort the molecule and destroy its symmetry.
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& v : q) v /= len;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                         2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                         2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
    const double shift[3] = {normal(rng) * 3, normal(rng) * 3, normal(rng) * 3};
    // A random permutation: atom i of the moved molecule is atom order[i] of the original. Each
    // atom takes its element along.
    std::vector<int> order(m.count());
    for (int a = 0; a < m.count(); ++a) order[a] = a;
    std::shuffle(order.begin(), order.end(), rng);
    Molecule moved;
    for (int a : order) {
      const double p[3] = {m.x[a], m.y[a], m.z3[a]};
      // The atom is rotated about the origin first and shifted afterwards.
      moved.add(m.z[a], r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + shift[0],
                r[3] * p[0] + r[4] * p[1] + r[5] * p[2] + shift[1],
                r[6] * p[0] + r[7] * p[1] + r[8] * p[2] + shift[2]);
    }
    // The labels are compared in order of frequency. Members of a degenerate set share one label,
    // so it does not matter how they are mixed or ordered within the set.
    EXPECT_EQ(labels(moved), reference) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, Generated, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Isotopomer, HdoIsCsWithThreeAPrime) {
  Molecule m = water();
  // The group name may carry padding and a bracketed list after it; the operations are still
  // found, and the whole group is reported as C2V below.
  const GroupOperations parent = findGroupOperations(m.view(), "C02V [C2(O1),SGV(H2)]");
  ASSERT_TRUE(parent.found);
  // Only the mass changes, while the geometry stays that of the parent. isotopomerOperations keeps
  // those parent operations that map each atom onto one of equal mass.
  m.mass[1] = input::isotopeMass(1, 2);
  const GroupOperations hdo = isotopomerOperations(parent, m.view());
  EXPECT_EQ(hdo.group, "CS");
  // The twofold axis and one mirror exchange H with D and drop out. The identity and the mirror in
  // the molecular plane remain.
  EXPECT_EQ(hdo.operations.size(), 2U);
  const std::vector<double> f = testing::pairPotentialHessian(m);
  const testing::Modes modes = testing::vibrationalModes(m, f, 6);
  const PassSymmetry pass = labelModes(hdo, m.view(), modes.count, modes.vectors, f);
  ASSERT_EQ(pass.modes.size(), 3U);
  // All three vibrations of a bent triatomic stay in its plane, so they are symmetric to the
  // mirror that is left.
  for (const ModeSpecies& s : pass.modes) {
    EXPECT_EQ(s.species, "A'");
    EXPECT_GE(s.weight, 0.99);
  }
  // D2O keeps the whole group
  m.mass[2] = input::isotopeMass(1, 2);
  // With both hydrogens changed the exchanged atoms are equal again. The start is the parent group
  // and not the CS result, so the lost operations can come back.
  EXPECT_EQ(isotopomerOperations(parent, m.view()).group, "C2V");
}

TEST(Isotopomer, MonodeuteratedBenzeneIsC2v) {
  Molecule m = benzene();
  const GroupOperations parent = findGroupOperations(m.view(), "D6H");
  ASSERT_TRUE(parent.found);
  // The deuterium sits on the x axis. The twofold axis through it and its carbon survives,
  // together with two mirrors, out of the 24 operations of D6H.
  m.mass[1] = input::isotopeMass(1, 2);
  const GroupOperations d1 = isotopomerOperations(parent, m.view());
  EXPECT_EQ(d1.group, "C2V");
  const std::vector<double> f = testing::pairPotentialHessian(m);
  const testing::Modes modes = testing::vibrationalModes(m, f, 6);
  const PassSymmetry pass = labelModes(d1, m.view(), modes.count, modes.vectors, f);
  // C6H5D, planar, in the yz plane: 11 A1 + 3 A2 + 10 B2 + 6 B1 (out of plane B1 and A2)
  std::map<std::string, int> counts;
  for (const ModeSpecies& s : pass.modes) {
    ++counts[s.species];
    EXPECT_GE(s.weight, 0.99);
  }
  // 11 + 3 + 6 + 10 = 30, all the vibrations of twelve atoms.
  EXPECT_EQ(counts, (std::map<std::string, int>{{"A1", 11}, {"A2", 3}, {"B1", 6}, {"B2", 10}}));
}

TEST(HessianCheck, BrokenHessianGivesQuestionA) {
  const Molecule m = ammonia();
  std::vector<double> f = testing::pairPotentialHessian(m);
  const int n3 = 3 * m.count();
  // stiffen one hydrogen only: no longer symmetric under the group
  double largest = 0;
  for (double v : f) largest = std::max(largest, std::fabs(v));
  // Atom 1 owns coordinates 3 to 5, and this adds to their diagonal elements, for t = 0 at index 3
  // * 12 + 3 = 39. The other two hydrogens keep their values, so the threefold axis no longer
  // holds for the forces, though it still does for the geometry.
  for (int t = 0; t < 3; ++t) f[static_cast<std::size_t>(3 + t) * n3 + 3 + t] += 0.2 * largest;
  const testing::Modes modes = testing::vibrationalModes(m, f, 6);
  const PassSymmetry pass = labelModes(findGroupOperations(m.view(), "C3V"), m.view(), modes.count, modes.vectors, f);
  EXPECT_FALSE(pass.hessianSymmetric);
  EXPECT_GT(pass.hessianAsymmetry, kHessianTolerance);
  // The group is found but the Hessian contradicts it, so no mode gets a species, and the activity
  // is -1 for unknown and not 0 for inactive.
  for (const ModeSpecies& s : pass.modes) {
    EXPECT_EQ(s.species, "?A");
    EXPECT_EQ(s.irActive, -1);
  }
}

TEST(GroupSearch, GeometryWithoutTheNamedGroupGivesQuestionMark) {
  Molecule m = ammonia();
  // One hydrogen moves away from the axis, so the three are no longer equivalent and the threefold
  // rotation fails.
  m.x[1] += 0.2;  // far beyond every tolerance
  const GroupOperations ops = findGroupOperations(m.view(), "C3V");
  EXPECT_FALSE(ops.found);
  EXPECT_FALSE(ops.reason.empty());
  const std::vector<double> f = testing::pairPotentialHessian(m);
  const testing::Modes modes = testing::vibrationalModes(m, f, 6);
  // labelModes also accepts a search that found nothing. Its label is a plain question mark,
  // distinct from the one for a broken Hessian.
  const PassSymmetry pass = labelModes(ops, m.view(), modes.count, modes.vectors, f);
  for (const ModeSpecies& s : pass.modes) EXPECT_EQ(s.species, "?");
}

TEST(GroupSearch, WithoutANameTheGroupIsFoundFromTheGeometry) {
  const struct {
    Molecule (*build)();
    const char* group;
  } cases[] = {{methane, "TD"}, {ammonia, "C3V"}, {allene, "D2D"}, {ethaneStaggered, "D3D"},
               {benzene, "D6H"}, {sulfurHexafluoride, "OH"}, {water, "C2V"}};
  for (const auto& c : cases) {
    // The temporary molecule lives until the end of this statement, so its view is valid during
    // the search; the checks below read only the result.
    const GroupOperations ops = findGroupOperations(c.build().view(), "");
    EXPECT_TRUE(ops.found);
    EXPECT_EQ(ops.group, c.group);
    // The name alone is not enough: the number of operations must equal the order of the group,
    // for example 24 for TD and 6 for C3V.
    EXPECT_EQ(static_cast<int>(ops.operations.size()), groupOrder(c.group)) << c.group;
  }
}

TEST(Activity, FromTheOperations) {
  // Td: only T2 is IR-active; A1, E and T2 are Raman-active
  const Molecule m = methane();
  const std::vector<double> f = testing::pairPotentialHessian(m);
  const testing::Modes modes = testing::vibrationalModes(m, f, 6);
  const PassSymmetry pass = labelModes(findGroupOperations(m.view(), "TD"), m.view(), modes.count, modes.vectors, f);
  // Collects IR and Raman activity by species name, so the checks do not depend on the order of
  // the species.
  std::map<std::string, std::pair<bool, bool>> act;
  for (const Species& s : pass.species) act[s.name] = {s.irActive, s.ramanActive};
  EXPECT_EQ(act["A1"], std::make_pair(false, true));
  // A2 and T1 have no vibrations in methane and are inactive in both spectra.
  EXPECT_EQ(act["A2"], std::make_pair(false, false));
  EXPECT_EQ(act["E"], std::make_pair(false, true));
  EXPECT_EQ(act["T1"], std::make_pair(false, false));
  EXPECT_EQ(act["T2"], std::make_pair(true, true));
  // Oh (SF6): the rule of mutual exclusion
  const Molecule s = sulfurHexafluoride();
  const std::vector<double> fs = testing::pairPotentialHessian(s);
  const testing::Modes ms = testing::vibrationalModes(s, fs, 6);
  const PassSymmetry ps = labelModes(findGroupOperations(s.view(), "OH"), s.view(), ms.count, ms.vectors, fs);
  // With an inversion centre the dipole is odd and the polarisability even, so no species can be
  // active in both. T2U is active in neither, although SF6 has three modes of it.
  for (const Species& sp : ps.species) {
    EXPECT_FALSE(sp.irActive && sp.ramanActive) << sp.name;
    EXPECT_EQ(sp.irActive, sp.name == "T1U") << sp.name;
    EXPECT_EQ(sp.ramanActive, sp.name == "A1G" || sp.name == "EG" || sp.name == "T2G") << sp.name;
  }
}

}  // namespace
}  // namespace vibmol::symmetry
