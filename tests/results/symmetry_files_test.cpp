// The two symmetry files of a run, laid out from the labelling of each pass.
#include <gtest/gtest.h>

#include <sstream>

#include "results/symmetry_files.hpp"

namespace vibmol::results {
namespace {

using symmetry::PassSymmetry;

// Feeds hand-made symmetry labellings to the CSV and text writers and compares what they put in a
// string stream. examplePass supplies a fully labelled parent for both tests; the CSV test adds
// one pass without labels and one whose species name needs quoting. Each record points at a pass
// and at arrays local to the test, so these must outlive the writer call.
PassSymmetry examplePass() {
  PassSymmetry p;
  p.pointGroup = "C2V";
  p.tolerance = 1e-4;
  p.found = true;
  p.species = {{"A1", 1, true, true, 2}, {"A2", 1, false, true, 0}, {"B1", 1, true, true, 0},
               {"B2", 1, true, true, 1}};
  // The weight 0.99994 exercises the four-decimal rounding: its CSV field is 0.9999, while 1.0
  // stays 1.0000.
  p.modes = {{"A1", 1.0, 1, 1}, {"A1", 0.99994, 1, 1}, {"B2", 1.0, 1, 1}};
  return p;
}

TEST(SymmetryFiles, CsvRows) {
  const PassSymmetry parent = examplePass();
  PassSymmetry hdo;
  hdo.pointGroup = "CS";
  hdo.found = false;
  hdo.note = "why";
  // With found false the row keeps its frequency and the "?" but leaves weight and both activity
  // fields empty.
  hdo.modes = {{"?", 0.0, -1, -1}};
  PassSymmetry prime = hdo;
  prime.found = true;
  // The quote in A" makes the CSV field quoted and the quote doubled.
  prime.modes = {{"A\"", 1.0, 1, 1}};
  const int numbers[] = {3, 2, 1};
  const double freq[] = {1672.8473, 3802.4547, 3905.478};
  const int one[] = {1};
  const double f1[] = {-12.5};
  const SymmetryPassRecord passes[] = {{0, &parent, numbers, freq}, {1, &hdo, one, f1}, {2, &prime, one, f1}};
  std::ostringstream out;
  writeSymmetryCsv(out, passes);
  EXPECT_EQ(out.str(),
            "isotopomer,point_group,mode,frequency,species,weight,ir_active,raman_active\n"
            "0,C2V,3,1672.8473,A1,1.0000,1,1\n"
            "0,C2V,2,3802.4547,A1,0.9999,1,1\n"
            "0,C2V,1,3905.4780,B2,1.0000,1,1\n"
            "1,CS,1,-12.5000,?,,,\n"
            "2,CS,1,-12.5000,\"A\"\"\",1.0000,1,1\n");
}

TEST(SymmetryFiles, TextShowsGroupToleranceReductionAndModes) {
  const PassSymmetry parent = examplePass();
  const int numbers[] = {3, 2, 1};
  const double freq[] = {1672.8473, 3802.4547, 3905.478};
  const SymmetryPassRecord passes[] = {{0, &parent, numbers, freq}};
  std::ostringstream out;
  writeSymmetryText(out, passes);
  const std::string text = out.str();
  EXPECT_NE(text.find("point group C2V"), std::string::npos) << text;
  EXPECT_NE(text.find("within 0.0001 A"), std::string::npos) << text;
  // A2 and B1 have a count of zero and drop out of the sum.
  EXPECT_NE(text.find("Gamma_vib = 2 A1 + 1 B2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      1   3905.4780  B2        1.0000  yes    yes"), std::string::npos) << text;
}

}  // namespace
}  // namespace vibmol::results
