// The ranking sort on lists as long as a PED or an overlap row, with many
// equal keys and zeros of both signs, against std::stable_sort; and a list
// holding NaN, against a plain insertion sort written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "vib/vib.hpp"

namespace {

using vibmol::vib::sortDescendingWithIndex;

// Plain == would take 0.0 and -0.0 as equal and a NaN as different from itself. Here zeros must
// agree in sign, and two NaNs match whatever their payload.
bool sameBits(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  return x == y && std::signbit(x) == std::signbit(y);
}

TEST(RankingSortLarge, MatchesAStableSortOfLongListsWithTies) {
  // The fixed seed repeats the same lists on every run.
  std::mt19937_64 gen(777);
  for (const int count : {2, 17, 150, 300}) {
    for (const int byMagnitude : {0, 1}) {
      std::vector<double> v(static_cast<std::size_t>(count));
      for (double& x : v) {
        // k runs from -4 to 4, so a list of 300 entries has to repeat its nine keys many times.
        const int k = static_cast<int>(gen() % 9) - 4;  // few distinct keys
        x = k == 0 ? ((gen() & 1) != 0 ? -0.0 : 0.0) : k * 0.25;
      }
      std::vector<int> labels(v.size());
      std::iota(labels.begin(), labels.end(), 1);
      std::vector<std::pair<double, int>> expected;
      // By magnitude, fabs turns -0.0 into 0.0, so every expected zero is positive; otherwise each
      // zero keeps its sign.
      for (std::size_t i = 0; i < v.size(); ++i)
        expected.emplace_back(byMagnitude != 0 ? std::fabs(v[i]) : v[i], labels[i]);
      // Only the keys are compared, never the labels, so ties, including 0.0 against -0.0, must
      // stay in input order.
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      sortDescendingWithIndex(count, labels, v, byMagnitude);
      for (std::size_t i = 0; i < v.size(); ++i) {
        ASSERT_TRUE(sameBits(v[i], expected[i].first)) << count << " entries, place " << i;
        ASSERT_EQ(labels[i], expected[i].second) << count << " entries, place " << i;
      }
    }
  }
}

// Comparisons with NaN are false, which breaks the ordering std::stable_sort requires, so the
// reference is an insertion sort.
TEST(RankingSortLarge, NaNEntriesSortAsAPlainInsertion) {
  std::vector<double> v = {1.0, std::nan(""), 3.0, -2.0, std::nan(""), 5.0, 0.5, 3.0};
  std::vector<double> expectValues = v;
  std::vector<int> labels(v.size()), expectLabels(v.size());
  std::iota(labels.begin(), labels.end(), 1);
  std::iota(expectLabels.begin(), expectLabels.end(), 1);
  for (std::size_t j = 1; j < expectValues.size(); ++j) {
    const double u = expectValues[j];
    const int label = expectLabels[j];
    std::size_t i = j;
    // The strict < stops at an equal key and at a NaN, so no entry moves past either. Here only
    // the last 3.0 moves, ahead of 0.5, giving labels 1, 2, 3, 4, 5, 6, 8, 7.
    while (i > 0 && expectValues[i - 1] < u) {
      expectValues[i] = expectValues[i - 1];
      expectLabels[i] = expectLabels[i - 1];
      --i;
    }
    expectValues[i] = u;
    expectLabels[i] = label;
  }
  sortDescendingWithIndex(static_cast<int>(v.size()), labels, v, 0);
  for (std::size_t i = 0; i < v.size(); ++i) {
    // EXPECT_EQ on the values would fail at each NaN, even one in the right place.
    EXPECT_TRUE(sameBits(v[i], expectValues[i])) << "place " << i;
    EXPECT_EQ(labels[i], expectLabels[i]) << "place " << i;
  }
}

}  // namespace
