/*
 * Checks that sortDescendingWithIndex puts values in descending order in place, moves the labels
 * with them and keeps ties in input order. A table of small cases fixes the results by hand, two
 * tests cover short and partial counts, and random lists are compared with std::stable_sort.
 * Labels mostly start as 1, 2, 3 and so on, so afterwards they tell where each value came from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "vib/vib.hpp"

using vibmol::vib::sortDescendingWithIndex;

namespace {

struct SortCase {
  const char* name;
  std::vector<double> values;
  // Zero ranks by signed value, any other number by absolute value.
  int byMagnitude;
  // In the magnitude cases these are absolute values, because the sort overwrites the signed
  // entries.
  std::vector<double> expectValues;
  std::vector<int> expectLabels;
};

// In the "signed" case the two 4.0 entries come from places 1 and 4 and must leave in that order,
// hence labels 3, 1, 4, 2.
TEST(RankingSort, OrdersValuesAndCarriesLabels) {
  const std::vector<SortCase> cases = {
      {"signed", {4.0, -7.0, 9.0, 4.0}, 0, {9.0, 4.0, 4.0, -7.0}, {3, 1, 4, 2}},
      {"magnitude", {4.0, -7.0, 9.0, 4.0}, 1, {9.0, 7.0, 4.0, 4.0}, {3, 2, 1, 4}},
      // The first element is never inserted; it still comes out as a magnitude.
      {"magnitude, negative first", {-3.0, 1.0, 2.0}, 1, {3.0, 2.0, 1.0}, {1, 3, 2}},
      {"magnitude, any non-zero flag", {-0.5, 0.25, -8.0}, -2, {8.0, 0.5, 0.25}, {3, 1, 2}},
      {"already descending", {5.0, 3.0, 3.0, -1.0, -2.0}, 0, {5.0, 3.0, 3.0, -1.0, -2.0},
       {1, 2, 3, 4, 5}},
      {"ascending", {-2.0, -1.0, 0.0, 1.0}, 0, {1.0, 0.0, -1.0, -2.0}, {4, 3, 2, 1}},
      {"equal keys stay in order", {2.0, 5.0, 2.0, 5.0, 2.0}, 0, {5.0, 5.0, 2.0, 2.0, 2.0},
       {2, 4, 1, 3, 5}},
      {"equal magnitudes stay in order", {-2.0, 2.0, -5.0, 5.0}, 1, {5.0, 5.0, 2.0, 2.0},
       {3, 4, 1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<double> v = c.values;
    std::vector<int> labels(v.size());
    std::iota(labels.begin(), labels.end(), 1);
    sortDescendingWithIndex(static_cast<int>(v.size()), labels, v, c.byMagnitude);
    EXPECT_EQ(v, c.expectValues) << c.name;
    EXPECT_EQ(labels, c.expectLabels) << c.name;
  }
}

TEST(RankingSort, CountsZeroAndOneTouchNothing) {
  std::vector<double> v = {-5.0, 7.0, 9.0};
  std::vector<int> labels = {10, 20, 30};
  // With a count of one even the magnitude flag leaves -5.0 negative, unlike the longer lists,
  // where the first entry loses its sign.
  sortDescendingWithIndex(1, labels, v, 1);
  EXPECT_EQ(v, (std::vector<double>{-5.0, 7.0, 9.0}));
  EXPECT_EQ(labels, (std::vector<int>{10, 20, 30}));
  sortDescendingWithIndex(0, labels, v, 0);
  EXPECT_EQ(v, (std::vector<double>{-5.0, 7.0, 9.0}));
  EXPECT_EQ(labels, (std::vector<int>{10, 20, 30}));
}

TEST(RankingSort, OnlyTheCountedEntriesMove) {
  std::vector<double> v = {1.0, 2.0, 3.0, 100.0};
  std::vector<int> labels = {1, 2, 3, 4};
  // The count is less than the length: 100.0 would rank first if it were included, but it must
  // stay last with label 4.
  sortDescendingWithIndex(3, labels, v, 0);
  EXPECT_EQ(v, (std::vector<double>{3.0, 2.0, 1.0, 100.0}));
  EXPECT_EQ(labels, (std::vector<int>{3, 2, 1, 4}));
}

// Against the library's stable sort on random lists with many ties.
TEST(RankingSort, AgreesWithAStableSort) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> pick(-6, 6);
  for (int trial = 0; trial < 200; ++trial) {
    // Counts run from 1 to 40. An odd count always meets flag 0 and an even one flag 1, so a
    // single entry is never ranked by magnitude; there key() would give an absolute value while
    // the sort leaves the sign alone.
    const int count = 1 + trial % 40;
    const int flag = trial % 2;
    std::vector<double> v(count);
    // Only 13 values are possible, from -3.0 to 3.0 in steps of 0.5, so longer lists are full of
    // ties.
    for (double& x : v) x = 0.5 * pick(rng);
    std::vector<int> labels(count);
    std::iota(labels.begin(), labels.end(), 1);

    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // This reads v by reference, so the expected lists must be complete before the sort overwrites
    // v.
    auto key = [&](int i) { return flag ? std::fabs(v[i]) : v[i]; };
    // Sorting 0-based positions instead of values keeps the origin of each entry; adding 1 below
    // turns a position into its label.
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return key(i) > key(j); });
    std::vector<double> expectValues;
    std::vector<int> expectLabels;
    for (int i : order) {
      expectValues.push_back(key(i));
      expectLabels.push_back(i + 1);
    }
    sortDescendingWithIndex(count, labels, v, flag);
    ASSERT_EQ(v, expectValues) << "trial " << trial;
    ASSERT_EQ(labels, expectLabels) << "trial " << trial;
  }
}

}  // namespace
