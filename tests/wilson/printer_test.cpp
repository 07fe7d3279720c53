// The matrix printer: blocks of nine columns, headers, row labels, styles.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "wilson/wilson.hpp"

namespace {

using vibmol::wilson::printMatrix;

std::string print(const std::vector<double>& a, int ld, int rows, int cols, int style) {
  std::ostringstream out;
  printMatrix(a, ld, rows, cols, out, style);
  return out.str();
}

// Header line for the columns first..last, built by hand: seven blanks, then
// twelve characters per column with the number in the sixth and seventh.
std::string header(int first, int last) {
  std::string h(7, ' ');
  for (int c = first; c <= last; ++c) {
    const std::string n = c >= 100 ? "**" : (c < 10 ? " " : "") + std::to_string(c);
    h += std::string(5, ' ') + n + (c < last ? std::string(5, ' ') : "");
  }
  return h + "\n";
}

TEST(PrintMatrix, SmallMatrixExactly) {
  // ld 3 with two rows used: (1.25, -2.5) and (0.125, 3); the third row is not printed.
  const std::vector<double> a{1.25, 0.125, 77, -2.5, 3, 77};
  EXPECT_EQ(print(a, 3, 2, 2, 2),
            "             1           2\n"
            "    1     1.25000    -2.50000\n"
            "    2     0.12500     3.00000\n"
            "\n\n");
  EXPECT_EQ(print(a, 3, 2, 2, 1),
            "             1           2\n"
            "    1  1.25000000 -2.50000000\n"
            "    2  0.12500000  3.00000000\n"
            "\n\n");
}

TEST(PrintMatrix, NoColumnsOrNoRows) {
  const std::vector<double> a(9, 1.0);
  EXPECT_EQ(print(a, 3, 3, 0, 1), "");
  EXPECT_EQ(print(a, 3, 0, 3, 1), header(1, 3) + "\n\n");
}

TEST(PrintMatrix, BlocksOfNine) {
  for (int cols : {9, 10, 120}) {
    std::vector<double> a(static_cast<std::size_t>(2 * cols));
    for (int j = 0; j < cols; ++j) {
      a[static_cast<std::size_t>(2 * j)] = j + 1;          // row 1: the column number
      a[static_cast<std::size_t>(2 * j + 1)] = -0.5;       // row 2
    }
    std::string expected;
    for (int first = 1; first <= cols; first += 9) {
      const int last = std::min(first + 8, cols);
      std::string r1 = "    1", r2 = "    2";
      for (int c = first; c <= last; ++c) {
        const std::string v = std::to_string(c) + ".00000";
        r1 += std::string(12 - v.size(), ' ') + v;
        r2 += "    -0.50000";
      }
      expected += header(first, last) + r1 + "\n" + r2 + "\n\n\n";
    }
    EXPECT_EQ(print(a, 2, 2, cols, 2), expected) << cols << " columns";
  }
  // Spot checks of the hand-built header against the rules themselves.
  EXPECT_EQ(header(10, 10), "            10\n");
  EXPECT_EQ(header(100, 101), "            **          **\n");
}

TEST(PrintMatrix, RowLabelsAndOverflow) {
  std::vector<double> a(12, 0.0);
  a[6] = 1.0e5;    // row 7: "100000.00000" fills F12.5 exactly; too wide for F12.8
  a[7] = -1.0e6;   // row 8: too wide for both
  const std::string s8 = print(a, 12, 12, 1, 1);
  EXPECT_NE(s8.find("\n    7************\n"), std::string::npos) << s8;
  EXPECT_NE(s8.find("\n   12  0.00000000\n"), std::string::npos) << s8;
  const std::string s5 = print(a, 12, 12, 1, 2);
  EXPECT_NE(s5.find("\n    7100000.00000\n"), std::string::npos) << s5;
  EXPECT_NE(s5.find("\n    8************\n"), std::string::npos) << s5;
  // Any style other than 1 gives five decimals.
  EXPECT_EQ(print(a, 12, 12, 1, 0), s5);
  EXPECT_EQ(print(a, 12, 12, 1, 7), s5);
}

}  // namespace
