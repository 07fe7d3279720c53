// The limits of the data model met from outside: 100 atoms in the archive,
// 999 cards and 300 internal coordinates through the dialogue, and more
// internal coordinates than vibrational modes.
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

TEST(Limits, AHundredAtomsAreReadAndTheHundredAndFirstIsRefused) {
  TempDir dir;
  siftExample(dir, "chain", "c");
  const std::string stream = archiveStream(readFile(dir / "c.arch"));
  // three commas per atom and the one of the charge and multiplicity
  ASSERT_EQ(countOf(stream.substr(0, stream.find("\\\\Version")), ","), 98u * 3 + 1);

  // 100 atoms pass the atom reader; the entry then lacks the derivatives of two.
  std::size_t last = 0;
  writeFile(dir / "c.arch", wrapArchive(chainWithExtraAtoms(stream, 2, last)));
  Outcome r = vibmol(dir, "c", "y\nn\n");
  expectRunError(r, "vibmol: c.arch",
                 {"c.arch: the dipole derivatives section holds 882 values, 900 expected for 100 atoms"});
  const std::string report = readFile(dir / "c.out");
  EXPECT_TRUE(contains(report, "\n            100   H   32.0000000   0.0000000   0.0000000\n"))
      << report.substr(0, 300);

  writeFile(dir / "c.arch", wrapArchive(chainWithExtraAtoms(stream, 3, last)));
  r = vibmol(dir, "c", "y\nn\n");
  expectRunError(r, "vibmol: c.arch",
                 {"c.arch:" + std::to_string(last / 70 + 1) +
                  ": more than 100 atoms (the limit of this program)\n"});
  EXPECT_EQ(readFile(dir / "c.out"), "");
}

struct CardCase {
  int stretchRequests;  // code 1 typed this many times on water (two cards each)
  int status;
  const char* console;  // the line that tells what happened
  bool listing;         // the coordinate listing reaches the report
};

const CardCase kCardCases[] = {
    {2, 0,
     " more internal coordinates (4) than vibrational modes (3): the set is redundant, the "
     "internal part is left out\n",
     true},
    {150, 0,
     " more internal coordinates (300) than vibrational modes (3): the set is redundant, the "
     "internal part is left out\n",
     true},
    {151, 1, "\n MORE THAN 300 INTERNAL COORDINATES\n ****************************************\n",
     true},
    // 998 cards and the end card are read; the coordinates are too many
    {499, 1, "\n MORE THAN 300 INTERNAL COORDINATES\n ****************************************\n",
     true},
    // the 1000th card stops the reader
    {500, 1, "  INCREASE COMMON /BMATT/ ...\n", false},
};

TEST(Limits, CardsAndCoordinatesThroughTheDialogue) {
  for (const CardCase& c : kCardCases) {
    SCOPED_TRACE(std::to_string(c.stretchRequests) + " stretch requests");
    TempDir dir;
    siftExample(dir, "water", "w");
    std::string input = "n\n";
    for (int k = 0; k < c.stretchRequests; ++k) input += "1\n";
    input += "0\ny\n0\nn\n";
    const Outcome r = vibmol(dir, "w", input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");  // a stop the program reports itself
    EXPECT_EQ(countOf(r.out, c.console), 1u) << r.out.substr(r.out.size() - 600);

    const std::string cards = readFile(dir / "chan.1");
    EXPECT_EQ(countOf(cards, "STRE"), static_cast<std::size_t>(2 * c.stretchRequests));
    EXPECT_TRUE(cards.size() > 5 && cards.compare(cards.size() - 5, 5, "STOP\n") == 0);

    const std::string report = readFile(dir / "w.out");
    EXPECT_TRUE(contains(report, "APT population analysis"));
    EXPECT_EQ(contains(report, "DEFINITION OF INTERNAL DISPLACEMENT COORDINATES"), c.listing);
    EXPECT_FALSE(contains(report, "B-MATRIX"));
    if (c.status == 0) {
      // The line follows the listing; the analysis goes on in Cartesian
      // coordinates, the isotopomer pass included, with no internal section.
      const std::size_t line = report.find(c.console);
      ASSERT_NE(line, std::string::npos);
      const std::size_t lastListed = report.rfind(
          std::to_string(c.stretchRequests * 2) + ".    STRE         1         3");
      EXPECT_LT(lastListed, line);
      EXPECT_LT(line, report.find("CALCULATED EIGENVALUES"));
      EXPECT_EQ(countOf(report, "THE (cartesian)-L MATRIX & FREQUENCIES"), 2u);
      EXPECT_FALSE(contains(report, "THE ('internal')-L MATRIX"));
      EXPECT_FALSE(contains(report, "POTENTIAL ENERGY DISTRIBUTION"));
      EXPECT_FALSE(contains(r.out, "G MATRIX SINGULAR"));
      EXPECT_EQ(countOf(report, "OVERLAP WITH MODES FOR MOST ABUNDANT ISOTOPOMER (>5%)"), 1u);
    } else if (c.listing) {
      // The stop is reported in the report too, after the 300th coordinate.
      EXPECT_EQ(countOf(report, c.console), 1u);
      EXPECT_TRUE(contains(report, "\n 300.    STRE"));
      EXPECT_FALSE(contains(report, "\n 301.    STRE"));
      EXPECT_FALSE(contains(report, "CALCULATED EIGENVALUES"));
    }
  }
}

}  // namespace
