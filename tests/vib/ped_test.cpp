/*
 * Checks the printed potential energy distribution character by character. Each test fills a Model
 * and work arrays by hand, runs energyDistributionStage, and compares its report with text rebuilt
 * from kHeading and record. The table cases go through runOneMode, which gives every mode the same
 * Lq row; the last test fills two different modes to pin down the indexing. Matrices are flat
 * arrays with a stride of 300, so element (row, column) is at row * 300 + column.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vib_model.hpp"

using vibtest::blanks;
using vibtest::fixed;
using vibtest::integer;
using vibtest::Model;

namespace {

// Splits into six lines, so the first record is at index 6 when the output is cut into lines.
const std::string kHeading = "\n\n     POTENTIAL ENERGY DISTRIBUTION\n\n" + blanks(15) + "FREQ" +
                             blanks(6) + "INTENS" + blanks(10) +
                             "CONTRIBUTIONS .. COORD(%;>5%)\n\n";

using Contributions = std::vector<std::pair<int, double>>;

// Eight contributions to a line, further lines after 36 blanks; the blank
// after the last contribution of a line is not written.
std::string record(int k, double nu, double intensity, const Contributions& c) {
  // The prefix is 5+3+1+2+10+10+5 = 36 characters wide, which is why continuation lines are
  // indented by 36.
  std::string s = blanks(5) + integer(3, k) + "." + blanks(2) + fixed(10, 2, nu) +
                  fixed(10, 2, intensity) + blanks(5);
  for (std::size_t i = 0; i < c.size(); ++i) {
    // The separator goes before a contribution, so no line ends in a blank; i = 8, the ninth
    // entry, starts the second line.
    if (i > 0) s += (i % 8 == 0) ? "\n" + blanks(36) : " ";
    s += integer(3, c[i].first) + "(" + fixed(4, 0, c[i].second) + ")";
  }
  return s + "\n";
}

struct PedCase {
  const char* name;
  // Must be as long as fq; its length also sets the number of modes run.
  std::vector<double> lq;  // one mode's row of Lq
  std::vector<double> fq;  // diagonal of Fq
  // In print order, largest share first; a negative coordinate number marks a sign opposite to the
  // leading one.
  Contributions expect;
};

std::vector<double> repeated(int count, double value) {
  return std::vector<double>(static_cast<std::size_t>(count), value);
}

Contributions labelled(int count, double percent, bool alternate) {
  Contributions c;
  for (int i = 1; i <= count; ++i) c.emplace_back(alternate && i % 2 == 0 ? -i : i, percent);
  return c;
}

// Reads only name, lq and fq; comparing with expect is left to the caller.
std::string runOneMode(const PedCase& c) {
  Model m;
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.molecule.resize(100);
  m.q = static_cast<int>(c.lq.size());
  // Every mode gets the same row, so each record must come out alike.
  for (int i = 0; i < m.q; ++i) {
    for (int k = 0; k < m.q; ++k) work.internalL[i * 300 + k] = c.lq[i];
    m.fq[i * 300 + i] = c.fq[i];
    // Off-diagonal force constants take no part in the distribution.
    if (i + 1 < m.q) m.fq[(i + 1) * 300 + i] = 1000.0;
  }
  for (int k = 0; k < m.q; ++k) {
    work.frequency[k] = 1234.56;
    work.intensity[k] = 12.34;
  }
  vibmol::vib::energyDistributionStage(m.input(), work);
  EXPECT_EQ(m.console.str(), m.report.str()) << c.name;
  return m.report.str();
}

TEST(EnergyDistribution, OneModeCases) {
  ASSERT_EQ(1.0 / 20.0 * 100.0, 5.0);  // the exact-5 cases below rely on it
  // Shares are Lq squared times the Fq diagonal, over their sum: 0.81/0.94 is 86.2% and 0.09/0.94
  // is 9.6%, while 0.04/0.94 is 4.3% and drops out.
  const double total = 0.09 + 0.81 + 0.04;
  const std::vector<PedCase> cases = {
      {"one coordinate carries all", {0.0, 0.7, 0.0}, {2.0, 3.0, 4.0}, {{2, 100.0}}},
      {"largest has a negative Lq: every sign flips",
       {0.3, -0.9, 0.2},
       {1.0, 1.0, 1.0},
       {{2, 0.81 / total * 100}, {-1, 0.09 / total * 100}}},
      {"exactly 5 is not counted", {1.0, 1.0, 1.0}, {1.0, 4.0, 15.0}, {{3, 75.0}, {2, 20.0}}},
      {"nothing above 5: all listed, equal ones in order", repeated(25, 0.2), repeated(25, 1.0),
       labelled(25, 4.0, false)},
      {"every share exactly 5: all listed", repeated(20, 1.0), repeated(20, 1.0),
       labelled(20, 5.0, false)},
      {"no potential energy: all zero", {0.0, 0.0, 0.0}, {1.0, 2.0, 3.0},
       {{1, 0.0}, {2, 0.0}, {3, 0.0}}},
      {"nine contributions wrap after eight",
       {0.5, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5},
       repeated(9, 2.0),
       labelled(9, 100.0 / 9.0, true)},
      {"negative diagonal sorts last but counts", {1.0, 1.0, 1.0}, {-1.0, 6.0, 5.0},
       {{2, 60.0}, {3, 50.0}, {1, -10.0}}},
  };
  for (const auto& c : cases) {
    std::string expect = kHeading;
    for (int k = 1; k <= static_cast<int>(c.lq.size()); ++k)
      expect += record(k, 1234.56, 12.34, c.expect);
    EXPECT_EQ(runOneMode(c), expect) << c.name;
  }
}

TEST(EnergyDistribution, ThreeDigitNegativeNumberPrintsAsterisks) {
  PedCase c{"100 coordinates", repeated(100, 0.0), repeated(100, 1.0), {}};
  // Shares are 1/1.81 = 55% and 0.81/1.81 = 45%; the second belongs to coordinate -100, four
  // characters in a three-character field.
  c.lq[0] = 1.0;
  c.lq[99] = -0.9;
  const auto out = vibtest::lines(runOneMode(c));
  ASSERT_EQ(out.size(), 6u + 100u);
  EXPECT_EQ(out[6], blanks(5) + "  1." + blanks(2) + "   1234.56     12.34" + blanks(5) +
                        "  1( 55.) ***( 45.)");
  EXPECT_EQ(out[105].substr(0, 9), blanks(5) + "100.");
}

// Modes are numbered 1..q; frequencies come from mode e+k, intensities from k.
TEST(EnergyDistribution, EachModeGetsItsOwnRecord) {
  Model m;
  vibmol::vib::NormalModeWork work = vibtest::largeWork();
  m.molecule.resize(3);
  m.e = 6;
  m.q = 2;
  // Takes mode first, then coordinate, the reverse of the storage order.
  auto lq = [&](int k, int i) -> double& { return work.internalL[i * 300 + k]; };
  lq(0, 0) = -0.5;
  lq(0, 1) = 0.25;  // P = (0.25*1, 0.0625*4) -> 50, 50: equal, coordinate order kept
  lq(1, 0) = 0.0;
  // The only nonzero share, so it is 100% and its negative sign flips to print as 2.
  lq(1, 1) = -1.0;
  m.fq[0] = 1.0;
  m.fq[300 + 1] = 4.0;
  work.frequency[6] = 1000.0;
  work.frequency[7] = -2000.0;
  work.intensity[0] = 1.5;
  work.intensity[1] = 2.5;
  work.frequency[0] = work.frequency[1] = 99999.0;  // external modes: never read
  vibmol::vib::energyDistributionStage(m.input(), work);
  EXPECT_EQ(m.report.str(), kHeading + record(1, 1000.0, 1.5, {{1, 50.0}, {-2, 50.0}}) +
                                record(2, -2000.0, 2.5, {{2, 100.0}}));
  EXPECT_EQ(m.console.str(), m.report.str());
}

}  // namespace
