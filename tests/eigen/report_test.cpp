// The console record of a failed solve, checked against the text gfortran's
// run-time library writes for the edit list (/,/,2X,' IERR = ',I5,/,/).
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "eigen/eigen.hpp"

namespace {

using vibmol::eigen::EigenStatus;

TEST(EigenReport, FailedSolveWritesTheStatusRecord) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {60, "\n\n   IERR =    60\n\n\n"},
      {7, "\n\n   IERR =     7\n\n\n"},
      {123456, "\n\n   IERR = *****\n\n\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    vibmol::eigen::reportEigenStatus(out, EigenStatus{c.code});
    EXPECT_EQ(out.str(), c.text) << c.code;
  }
}

TEST(EigenReport, SuccessWritesNothing) {
  std::ostringstream out;
  vibmol::eigen::reportEigenStatus(out, EigenStatus{0});
  EXPECT_EQ(out.str(), "");
}

// The guard of a packed array one short, end to end: code 20n on the console.
TEST(EigenReport, ShortPackedArrayReportsTwentyTimesTheOrder) {
  std::vector<double> a(6, 1.0), w(3, 8.0), z(9, 8.0), work1(3), work2(3);
  EigenStatus status;
  vibmol::eigen::solveSymmetricEigen(3, 3, 5, a, w, z, work1, work2, status);
  std::ostringstream out;
  vibmol::eigen::reportEigenStatus(out, status);
  EXPECT_EQ(out.str(), "\n\n   IERR =    60\n\n\n");
  EXPECT_EQ(w, std::vector<double>(3, 8.0));
  EXPECT_EQ(z, std::vector<double>(9, 8.0));
}

}  // namespace
