// Every mode of every real log gets the species the log prints above its
// frequency, in both layouts of the frequency tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "symmetry_support.hpp"

namespace vibmol::symmetry {
namespace {

using testing::LogCase;

// Takes each log through the whole chain: its geometry and Hessian give the vibrational modes, its
// geometry and group field give the operations, and labelModes joins the two into a species per
// mode. Modes and printed species are compared by index, so both must run from the lowest signed
// eigenvalue up.
TEST(RealLogs, EveryModeHasTheSpeciesTheLogPrints) {
  const auto logs = testing::realLogs();
  if (logs.empty()) GTEST_SKIP() << "no real logs in " << VIBMOL_DATA_DIR;
  for (const std::string& path : logs) {
    SCOPED_TRACE(std::filesystem::path(path).filename().string());
    const LogCase c = testing::readLog(path);
    ASSERT_GT(c.molecule.count(), 0);
    ASSERT_EQ(c.hessian.size(), static_cast<std::size_t>(9) * c.molecule.count() * c.molecule.count());
    const std::string group = normalizePointGroup(c.pg);
    const bool linear = group == "C*V" || group == "D*H";
    // A linear molecule has two rotations, not three, so CO2 keeps 9 - 5 = 4 modes.
    const testing::Modes modes = testing::vibrationalModes(c.molecule, c.hessian, linear ? 5 : 6);
    const GroupOperations ops = findGroupOperations(c.molecule.view(), c.pg);
    ASSERT_TRUE(ops.found) << ops.reason;
    const PassSymmetry pass = labelModes(ops, c.molecule.view(), modes.count, modes.vectors, c.hessian);
    EXPECT_TRUE(pass.hessianSymmetric) << pass.note;
    ASSERT_FALSE(c.species.empty());
    int imaginary = 0;
    // The eigenvalues keep their sign, and a negative one means an imaginary frequency, the kind
    // NImag counts.
    for (double l : modes.lambda) imaginary += l < 0 ? 1 : 0;
    EXPECT_EQ(imaginary, c.nimag);
    for (const auto& printed : c.species) {
      ASSERT_EQ(printed.size(), static_cast<std::size_t>(modes.count));
      for (int k = 0; k < modes.count; ++k) {
        EXPECT_EQ(pass.modes[k].species, printed[k]) << "mode " << k + 1;
        EXPECT_GE(pass.modes[k].weight, 0.99) << "mode " << k + 1;
      }
    }
  }
}

}  // namespace
}  // namespace vibmol::symmetry
