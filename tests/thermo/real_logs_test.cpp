// The thermochemistry of every real log, recomputed from what the log itself
// prints (its last frequency section, temperature, pressure, symmetry number,
// multiplicity and geometry) and held against its printed block, each value
// within one unit of its last printed digit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "thermo/log_thermo.hpp"
#include "thermo/thermo.hpp"

namespace vibmol::thermo {
namespace {

using namespace logthermo;

// Accepts a full unit either way: for a printed 0.02345 anything from 0.02344 to 0.02346 passes.
// The 1e-9 margin keeps floating-point rounding from failing a difference of exactly one unit. A
// NaN fails, since the comparison is then false.
void expectPrinted(double computed, const Printed& printed, const std::string& what) {
  EXPECT_LE(std::fabs(computed - printed.value), printed.unit * (1.0 + 1e-9))
      << what << ": computed " << computed << ", printed " << printed.text;
}

// The parameter is a log's file name under the "logs" directory.
class RealLogThermo : public ::testing::TestWithParam<const char*> {};

TEST_P(RealLogThermo, PrintedBlockFromPrintedFrequencies) {
  const fs::path path = fs::path(VIBMOL_DATA_DIR) / "logs" / GetParam();
  // A missing log skips its case instead of failing it, so the suite can run without the data.
  if (!fs::exists(path)) GTEST_SKIP() << "no real logs at " << VIBMOL_DATA_DIR;
  const LogThermo log = readLog(path);
  // readLog reports gaps without stopping, so these fatal checks come before the values are used.
  ASSERT_FALSE(log.frequencies.empty());
  ASSERT_FALSE(log.masses.empty());
  ASSERT_TRUE(log.hf.has_value());

  const int atoms = static_cast<int>(log.masses.size());
  PassInput pass;
  pass.masses = log.masses;
  pass.x = log.x;
  pass.y = log.y;
  pass.z = log.z;
  pass.frequencies = log.frequencies;
  // Multiplicity and symmetry number stay 0 when the log lacks them, and computeThermo is expected
  // to throw on either, as thermo_test.cpp checks.
  pass.multiplicity = log.multiplicity;
  pass.electronicEnergy = log.hf;
  pass.symmetryNumber = log.sigma;
  // Linearity is inferred from the mode count: three atoms with 4 frequencies are linear, with 3
  // bent. Any other count stops the test below, which also catches an atom or frequency lost in
  // reading.
  pass.linear = static_cast<int>(log.frequencies.size()) == 3 * atoms - 5;
  ASSERT_TRUE(pass.linear || static_cast<int>(log.frequencies.size()) == 3 * atoms - 6)
      << log.frequencies.size() << " frequencies for " << atoms << " atoms";
  Conditions conditions;
  conditions.temperature = log.temperature;
  conditions.pressureAtm = log.pressure;
  const PassThermo t = computeThermo(pass, conditions);

  expectPrinted(t.zpe, log.zpe, "ZPE");
  expectPrinted(t.thermalEnergy, log.energy, "E correction");
  expectPrinted(t.thermalEnthalpy, log.enthalpy, "H correction");
  expectPrinted(t.thermalGibbs, log.gibbs, "G correction");
  // The sums are dereferenced, which relies on the electronic energy set above from the hf already
  // asserted to be present.
  expectPrinted(*t.sumZpe, log.sumZpe, "E_el + ZPE");
  expectPrinted(*t.sumEnergy, log.sumEnergy, "E_el + E");
  expectPrinted(*t.sumEnthalpy, log.sumEnthalpy, "E_el + H");
  expectPrinted(*t.sumGibbs, log.sumGibbs, "E_el + G");
  // Must stay in the order of kRows, because r indexes this array, the names and the printed table
  // alike.
  const Component* rows[5] = {&t.total, &t.electronic, &t.translational, &t.rotational,
                              &t.vibrational};
  for (int r = 0; r < 5; ++r) {
    expectPrinted(rows[r]->energy, log.table[r][0], std::string(kRows[r]) + " E");
    expectPrinted(rows[r]->cv, log.table[r][1], std::string(kRows[r]) + " CV");
    expectPrinted(rows[r]->entropy, log.table[r][2], std::string(kRows[r]) + " S");
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, RealLogThermo,
                         ::testing::Values("aminox_optfreq_at_in_user.log",
                                           "claisen_ts_optfreq.log",
                                           "dvb_freq_hpmodes_c2h.log",
                                           "dvb_raman_pipe_zmatrix.log",
                                           "h2o_g4_multiarchive.log",
                                           "hcn_optfreq_linear_cinfv.log",
                                           "methanol_optfreq_pipe_crlf.log",
                                           "pm6_ts53_two_hessian_archives.log"),
                         [](const auto& info) {
                           // Test names may not contain dots and should avoid underscores, so
                           // "h2o_g4_multiarchive.log" becomes "h2oXg4Xmultiarchive". A new file
                           // name needs a dot, since resize would throw on npos, and a part before
                           // its first dot that no other entry shares.
                           std::string name = info.param;
                           name.resize(name.find('.'));
                           for (char& c : name)
                             if (c == '_') c = 'X';
                           return name;
                         });

}  // namespace
}  // namespace vibmol::thermo
