// The limits met from outside: 333 atoms in the archive (the three-digit
// fields of the records), card sets of any length through the dialogue, and
// more internal coordinates than vibrational modes.
#include <algorithm>

#include "robust/robust_support.hpp"

namespace {

using namespace robust;

// The chain example (98 atoms) with `extra` hydrogens appended to its atoms.
std::string chainWithExtraAtoms(const std::string& stream, int extra, std::size_t& lastFieldStart) {
  const std::size_t end = stream.find("\\\\Version");
  std::string atoms;
  lastFieldStart = std::string::npos;
  for (int k = 0; k < extra; ++k) {
    lastFieldStart = end + atoms.size() + 1;
    atoms += "\\H," + std::to_string(30 + 2 * k) + ".,0.,0.";
  }
  std::string s = stream;
  s.insert(end, atoms);
  return s;
}

TEST(Limits, ThreeHundredThirtyThreeAtomsAreReadAndTheNextIsRefused) {
  TempDir dir;
  siftExample(dir, "chain", "c");
  const std::string stream = archiveStream(readFile(dir / "c.arch"));
  // three commas per atom and the one of the charge and multiplicity
  ASSERT_EQ(countOf(stream.substr(0, stream.find("\\\\Version")), ","), 98u * 3 + 1);

  // 333 atoms pass the atom reader; the entry then lacks the derivatives of 235.
  std::size_t last = 0;
  writeFile(dir / "c.arch", wrapArchive(chainWithExtraAtoms(stream, 235, last)));
  Outcome r = vibmol(dir, "c", "y\nn\n");
  expectRunError(r, "vibmol: c.arch",
                 {"c.arch: the dipole derivatives section holds 882 values, 2997 expected for 333 atoms"});
  // Read as far as the properties: the report is not made for a refused input.
  EXPECT_FALSE(fs::exists(dir / "c.out"));

  writeFile(dir / "c.arch", wrapArchive(chainWithExtraAtoms(stream, 236, last)));
  r = vibmol(dir, "c", "y\nn\n");
  expectRunError(r, "vibmol: c.arch",
                 {"c.arch:" + std::to_string(last / 70 + 1) +
                  ": more than 333 atoms (the three-digit atom fields of the coordinate cards and "
                  "the three-digit mode file numbers allow at most 333 atoms, 999 Cartesian "
                  "coordinates)\n"});
  EXPECT_FALSE(fs::exists(dir / "c.out"));
}

// Code 1 typed this many times on water (two cards each): every set is read
// whole, however long, and is then too large for three vibrational modes.
const int kStretchRequests[] = {2, 150, 151, 500, 1500};

TEST(Limits, CardsAndCoordinatesThroughTheDialogue) {
  for (const int requests : kStretchRequests) {
    SCOPED_TRACE(std::to_string(requests) + " stretch requests");
    TempDir dir;
    siftExample(dir, "water", "w");
    std::string input = "n\n";
    for (int k = 0; k < requests; ++k) input += "1\n";
    input += "0\ny\n0\nn\n";
    const Outcome r = vibmol(dir, "w", input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string line = " more internal coordinates (" + std::to_string(2 * requests) +
                             ") than vibrational modes (3): the set is redundant, the internal "
                             "part is left out\n";
    EXPECT_EQ(countOf(r.out, line), 1u) << r.out.substr(r.out.size() - 600);

    const std::string cards = readFile(dir / "chan.1");
    EXPECT_EQ(countOf(cards, "STRE"), static_cast<std::size_t>(2 * requests));
    EXPECT_TRUE(cards.size() > 5 && cards.compare(cards.size() - 5, 5, "STOP\n") == 0);

    // The line follows the listing; the analysis goes on in Cartesian
    // coordinates, the isotopomer pass included, with no internal section.
    const std::string report = readFile(dir / "w.out");
    EXPECT_TRUE(contains(report, "APT population analysis"));
    EXPECT_TRUE(contains(report, "DEFINITION OF INTERNAL DISPLACEMENT COORDINATES"));
    EXPECT_FALSE(contains(report, "B-MATRIX"));
    const std::size_t at = report.find(line);
    ASSERT_NE(at, std::string::npos);
    // The listing's I3 field holds coordinate numbers up to 999.
    const int lastNumbered = std::min(2 * requests, 999);
    const std::size_t lastListed =
        report.rfind(" " + std::to_string(lastNumbered) + ".    STRE         1");
    ASSERT_NE(lastListed, std::string::npos);
    EXPECT_LT(lastListed, at);
    EXPECT_LT(at, report.find("CALCULATED EIGENVALUES"));
    EXPECT_EQ(countOf(report, "THE (cartesian)-L MATRIX & FREQUENCIES"), 2u);
    EXPECT_FALSE(contains(report, "THE ('internal')-L MATRIX"));
    EXPECT_FALSE(contains(report, "POTENTIAL ENERGY DISTRIBUTION"));
    EXPECT_FALSE(contains(r.out, "G MATRIX SINGULAR"));
    EXPECT_EQ(countOf(report, "OVERLAP WITH MODES FOR MOST ABUNDANT ISOTOPOMER (>5%)"), 1u);
  }
}

}  // namespace
