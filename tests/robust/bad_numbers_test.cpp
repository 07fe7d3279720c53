// Letters in a number field of the archive and of the .xyz file, and .xyz
// values outside the program's limits: the message names the file, the line
// the field starts on and the text found; the status is 1.
#include "robust/robust_support.hpp"

namespace {

using namespace robust;

struct ArchiveSlip {
  const char* what;
  const char* original;     // text of the water archive's stream
  const char* replacement;  // the same with a slip
  const char* found;        // the number text the message shows
  bool chargesWritten;      // the APT section precedes the bad field
};

const ArchiveSlip kArchiveSlips[] = {
    {"x of an atom", "O,0.,-0.12,0.", "O,0.,-0.1x2,0.", "-0.1x2", false},
    {"z of the last atom", "0.4677285888,0.\\\\Version", "0.4677285888,0.o\\\\Version",
     "0.o", false},
    {"first dipole derivative", "DipoleDeriv=-0.6,", "DipoleDeriv=-0.6q,", "-0.6q", false},
    {"a later dipole derivative", "DipoleDeriv=-0.6,0.,", "DipoleDeriv=-0.6,0y.,", "0y.", false},
    {"first Hessian value", "NImag=0\\\\0.61840597", "NImag=0\\\\0.6184z0597",
     "0.6184z0597", true},
    {"a gradient value", "\\\\0.,-0.00002168", "\\\\0.,-0.0000Q2168", "-0.0000Q2168",
     true},
};

TEST(BadNumbers, LetterInAnArchiveField) {
  for (const ArchiveSlip& c : kArchiveSlips) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string stream = editedExampleStream(dir, "water", "t", c.original, c.replacement);
    // The field starts after the comma or separator before the bad text.
    const std::size_t bad = stream.find(c.found);
    const std::size_t start = stream.find_last_of(",\\", bad - 1) + 1;
    const std::string line = std::to_string(start / 70 + 1);
    writeFile(dir / "t.arch", wrapArchive(stream));

    const Outcome r = vibmol(dir, "t", "y\nn\n");
    expectRunError(r, "vibmol: t.arch",
                   {"t.arch:" + line + ": expected a number, found '" + std::string(c.found) +
                    "'\n"});
    // Refused on its input: no report; the console shows what was read.
    EXPECT_FALSE(fs::exists(dir / "t.out"));
    EXPECT_FALSE(fs::exists(dir / "t.apt.xyz"));
    EXPECT_EQ(contains(r.out, "APT population analysis"), c.chargesWritten) << r.out;
  }
}

struct XyzSlip {
  const char* what;
  int line;  // 1-based line of t.xyz that is changed
  const char* original;
  const char* replacement;
  const char* message;  // after "t.xyz:<line>: "
};

const XyzSlip kXyzSlips[] = {
    {"atom count", 1, "3", "3a", "expected a whole number for the atom count, found '3a'"},
    {"atomic number", 3, "8", "8b", "expected a whole number for atom 1, found '8b'"},
    {"atomic number as a real", 4, "1 ", "1.0 ", "expected a whole number for atom 2, found '1.0'"},
    {"coordinate", 4, "0.7643700242", "0.76437c00242",
     "expected a number for atom 2, found '0.76437c00242'"},
    {"more than 333 atoms", 1, "3", "334", "atom count 334 outside 1..333"
     " (the three-digit atom fields of the coordinate cards and the three-digit mode file numbers allow at most 333 atoms, 999 Cartesian coordinates)"},
    {"no atoms", 1, "3", "0", "atom count 0 outside 1..333"
     " (the three-digit atom fields of the coordinate cards and the three-digit mode file numbers allow at most 333 atoms, 999 Cartesian coordinates)"},
    {"a negative count", 1, "3", "-4", "atom count -4 outside 1..333"
     " (the three-digit atom fields of the coordinate cards and the three-digit mode file numbers allow at most 333 atoms, 999 Cartesian coordinates)"},
    {"atomic number above the table", 3, "8", "87", "atomic number 87 of atom 1 outside 1..86"},
    {"atomic number 0", 5, "1 ", "0 ", "atomic number 0 of atom 3 outside 1..86"},
    {"a dummy centre", 5, "1 ", "-1 ", "atomic number -1 of atom 3 outside 1..86"},
};

TEST(BadNumbers, BadValueInTheXyzFile) {
  for (const XyzSlip& c : kXyzSlips) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    siftExample(dir, "zmat", "t");
    auto lines = splitLines(readFile(dir / "t.xyz"));
    ASSERT_EQ(lines.size(), 5u);
    std::string& l = lines[static_cast<std::size_t>(c.line - 1)];
    const std::size_t p = l.find(c.original);
    ASSERT_NE(p, std::string::npos) << l;
    l.replace(p, std::string(c.original).size(), c.replacement);
    std::string xyz;
    for (const std::string& s : lines) xyz += s + "\n";
    writeFile(dir / "t.xyz", xyz);

    const Outcome r = vibmol(dir, "t", "y\nn\n");
    expectRunError(r, "vibmol: t.xyz",
                   {"t.xyz:" + std::to_string(c.line) + ": " + std::string(c.message) + "\n"});
    EXPECT_EQ(readFile(dir / "t.out"), "");
  }
}

// One slipped letter turns digits into an exponent: 0.759D619908 is beyond
// every real. Taken as infinite it would pass through the whole analysis and
// leave a report of Infinity and NaN with status 0; it is a field that cannot
// be read as a number.
TEST(BadNumbers, NumberBeyondTheRangeOfReals) {
  struct Case {
    const char* what;
    const char* original;
    const char* replacement;
    const char* found;
  };
  const Case archiveCases[] = {
      {"x of an atom", "H,0.7590619908", "H,0.759D619908", "0.759D619908"},
      {"a Hessian value", "NImag=0\\\\0.61840597", "NImag=0\\\\1.0E+400", "1.0E+400"},
      {"a dipole derivative", "DipoleDeriv=-0.6,0.,", "DipoleDeriv=-0.6,-9D99999,", "-9D99999"},
  };
  for (const Case& c : archiveCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string stream = editedExampleStream(dir, "water", "t", c.original, c.replacement);
    const std::size_t start = stream.find_last_of(",\\", stream.find(c.found) - 1) + 1;
    writeFile(dir / "t.arch", wrapArchive(stream));
    const Outcome r = vibmol(dir, "t", "y\nn\n");
    expectRunError(r, "vibmol: t.arch",
                   {"t.arch:" + std::to_string(start / 70 + 1) + ": ",
                    "'" + std::string(c.found) + "'"});
    EXPECT_FALSE(contains(readFile(dir / "t.out"), "Infinity"));
  }

  TempDir dir;
  siftExample(dir, "zmat", "t");
  std::string xyz = readFile(dir / "t.xyz");
  const std::size_t p = xyz.rfind("0.5971919894");
  ASSERT_NE(p, std::string::npos);
  xyz.replace(p, 12, "0.59d71919894");
  writeFile(dir / "t.xyz", xyz);
  const Outcome r = vibmol(dir, "t", "y\nn\n");
  expectRunError(r, "vibmol: t.xyz", {"t.xyz:5: ", "'0.59d71919894'"});
  EXPECT_FALSE(contains(readFile(dir / "t.out"), "Infinity"));
}

TEST(BadNumbers, XyzFileEndingEarly) {
  struct Case {
    std::size_t keep;  // lines kept
    const char* message;
  };
  const Case cases[] = {{0, "t.xyz: end of file while reading the atom count"},
                        {1, "t.xyz: end of file while reading the title line"},
                        {2, "t.xyz: end of file while reading atom 1 (4 values needed, 0 read)"},
                        {4, "t.xyz: end of file while reading atom 3 (4 values needed, 0 read)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    TempDir dir;
    siftExample(dir, "zmat", "t");
    const auto lines = splitLines(readFile(dir / "t.xyz"));
    std::string xyz;
    for (std::size_t k = 0; k < c.keep; ++k) xyz += lines[k] + "\n";
    writeFile(dir / "t.xyz", xyz);
    expectRunError(vibmol(dir, "t", "y\nn\n"), "vibmol: t.xyz", {std::string(c.message) + "\n"});
  }
}

}  // namespace
