// The matrix printer used for every matrix of the report.
#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>

#include "textio/textio.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::wilson {

// Writes a column-major matrix as successive blocks of up to nine columns, each with a line of
// 1-based column numbers, then every row led by its own number.
void printMatrix(std::span<const double> a, int ld, int rows, int cols, std::ostream& report,
                 int style) {
  static const textio::EditList header("(7X,9(5X,I2,5X))");
  static const textio::EditList rowEight("(2X,I3,9F12.8)");
  static const textio::EditList rowFive("(2X,I3,9F12.5)");
  static const textio::EditList blockEnd("(/)");
  // Any style other than 1 falls back to five decimals.
  const textio::EditList& row = style == 1 ? rowEight : rowFive;

  // Rounds up, so 20 columns give 28 / 9 = 3 blocks, the last holding columns 19 and 20; with no
  // columns nothing is written.
  const int blocks = (cols + 8) / 9;
  // The nine here, in the block arithmetic and in the repeat counts of the formats must change
  // together.
  std::array<int, 9> columnNumbers{};
  std::array<double, 9> values{};
  for (int block = 1; block <= blocks; ++block) {
    const int first = 9 * (block - 1) + 1;
    const int last = std::min(first + 8, cols);
    const auto width = static_cast<std::size_t>(last - first + 1);
    for (std::size_t c = 0; c < width; ++c) columnNumbers[c] = first + static_cast<int>(c);
    textio::write(report, header, std::span<const int>(columnNumbers.data(), width));
    for (int i = 1; i <= rows; ++i) {
      for (std::size_t c = 0; c < width; ++c) {
        const std::size_t j = static_cast<std::size_t>(first - 1) + c;
        // Columns lie ld apart, which may exceed rows when the matrix fills only part of its
        // storage.
        values[c] = a[j * static_cast<std::size_t>(ld) + static_cast<std::size_t>(i - 1)];
      }
      textio::write(report, row, i, std::span<const double>(values.data(), width));
    }
    textio::write(report, blockEnd);
  }
}

}  // namespace vibmol::wilson
