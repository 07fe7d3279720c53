// <stem>.molden: the layout of its sections, and a reading by a real reader
// (Open Babel's Python bindings) of frequencies, intensities, atoms and vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include "water_results.hpp"

namespace {

using results_test::Results;

// Writes the water fixture as Molden text and checks it in three ways: the order of its section
// headings, the values Open Babel gets when it reads the file, and a character-by-character match
// with text built by snprintf. The read-back test runs a small Python script in a child process
// and parses the tagged lines it prints, and is skipped when the bindings are absent. All three
// start from an in-memory Results that a test may alter before writing.
std::string molden(const Results& r, int pass) {
  std::ostringstream out;
  vibmol::results::writeMolden(r, pass, out);
  return out.str();
}

// Keeps only the lines that open with a bracket, in file order, so comparing the whole vector
// catches a missing, extra or misplaced section at once.
std::vector<std::string> sections(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] == '[') found.push_back(line);
  return found;
}

TEST(MoldenLayout, SectionsInViewerOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(sections(molden(results_test::water(), 0)),
            (V{"[Molden Format]", "[FREQ]", "[INT]", "[FR-COORD]", "[FR-NORM-COORD]"}));
  // Without intensities the [INT] heading must vanish altogether, not stand over an empty block.
  EXPECT_EQ(sections(molden(results_test::water(false), 1)),
            (V{"[Molden Format]", "[FREQ]", "[FR-COORD]", "[FR-NORM-COORD]"}));
  const std::string text = molden(results_test::water(), 1);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("[Molden Format]\n[FREQ]\n", 0), 0u);
  // The second H: -0.7572 A is -1.4309006216 bohr with 0.529177210903 A per bohr.
  EXPECT_NE(text.find("H         0.0000000000       -1.4309006216       -0.8866594977\n"),
            std::string::npos);
  // Vibrations count from 1, and water has three, so number 4 must not occur.
  EXPECT_NE(text.find("vibration 3\n"), std::string::npos);
  EXPECT_EQ(text.find("vibration 4"), std::string::npos);
}

// The first Python that has Open Babel's bindings, or "" (Debian's package
// installs them for the system's python3, which need not be first on PATH).
std::string pythonWithOpenBabel() {
  // The import itself is the probe: exit status 0 means the bindings load in that interpreter. The
  // captured output is not used.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string output;
    if (results_test::run(std::string(python) + " -c 'from openbabel import openbabel'", output) == 0)
      return python;
  }
  return {};
}

// Prints one tagged line per atom, one for all frequencies, one for all intensities and one per
// mode, which the test below tells apart by the first word. repr keeps every digit of a double, so
// the printing adds no error to the comparison. sys.exit with a string ends with status 1, so an
// unread file or absent vibrations fail the test's status check.
const char* const kReader = R"PY(
import sys
from openbabel import openbabel as ob
ob.obErrorLog.SetOutputLevel(0)
conv = ob.OBConversion()
conv.SetInFormat("molden")
mol = ob.OBMol()
if not conv.ReadFile(mol, sys.argv[1]):
    sys.exit("not read")
for a in ob.OBMolAtomIter(mol):
    print("atom", a.GetAtomicNum(), repr(a.GetX()), repr(a.GetY()), repr(a.GetZ()))
data = mol.GetData(ob.VibrationData)
if data is None:
    sys.exit("no vibrations")
v = ob.toVibrationData(data)
print("freq", *[repr(f) for f in v.GetFrequencies()])
print("int", *[repr(i) for i in v.GetIntensities()])
for lx in v.GetLx():
    print("mode", *[repr(c) for d in lx for c in (d.GetX(), d.GetY(), d.GetZ())])
)PY";

// Stops at the first field that is not a number, so a malformed line yields too few values and
// fails the size checks of the caller.
std::vector<double> numbers(std::istringstream& line) {
  std::vector<double> v;
  double x = 0.0;
  while (line >> x) v.push_back(x);
  return v;
}

TEST(MoldenReadBack, OpenBabelReadsWhatTheStructureHolds) {
  const std::string python = pythonWithOpenBabel();
  if (python.empty()) GTEST_SKIP() << "Open Babel's Python bindings (python3-openbabel) absent";
  results_test::TempDir dir("molden");
  const auto script = dir.write("read.py", kReader);
  struct Case {
    const char* name;
    Results r;
    int pass;
  };
  const Case cases[] = {{"parent", results_test::water(), 0},
                        {"isotopomer 1", results_test::water(), 1},
                        {"saddle point", results_test::water(true, true), 0},
                        {"no intensities", results_test::water(false), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.write("w.molden", molden(c.r, c.pass));
    std::string output;
    ASSERT_EQ(results_test::run(python + " " + script.string() + " " + file.string(), output), 0)
        << output;
    const auto& pass = c.r.passes[c.pass];
    const bool withIntensities = vibmol::results::hasIntensities(pass);
    std::istringstream in(output);
    std::string line;
    std::size_t atom = 0, mode = 0;
    bool sawFrequencies = false;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string tag;
      fields >> tag;
      const std::vector<double> v = numbers(fields);
      if (tag == "atom") {
        // Checked before the index is used: a surplus atom must end the test, not read past the
        // end of the vector.
        ASSERT_LT(atom, c.r.atoms.size());
        // The atomic number, then x, y and z in angstrom. The file holds bohr, so the positions
        // have been converted twice by now.
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0], c.r.atoms[atom].atomicNumber);
        for (int t = 0; t < 3; ++t) EXPECT_NEAR(v[1 + t], c.r.atoms[atom].position[t], 1e-6);
        ++atom;
      } else if (tag == "freq") {
        sawFrequencies = true;
        ASSERT_EQ(v.size(), pass.modes.size());
        for (std::size_t k = 0; k < v.size(); ++k)
          EXPECT_NEAR(v[k], pass.modes[k].frequency, 1e-6);
      } else if (tag == "int") {
        if (withIntensities) {
          ASSERT_EQ(v.size(), pass.modes.size());
          for (std::size_t k = 0; k < v.size(); ++k)
            EXPECT_NEAR(v[k], *pass.modes[k].intensity, 1e-6);
        } else {
          // An intensity line is optional here. If the reader prints one, it may hold zeros only.
          for (double x : v) EXPECT_EQ(x, 0.0);
        }
      } else if (tag == "mode") {
        ASSERT_LT(mode, pass.modes.size());
        ASSERT_EQ(v.size(), pass.modes[mode].displacement.size());
        // The file has eight decimals, so rounding alone costs up to 5e-9, half the tolerance.
        for (std::size_t i = 0; i < v.size(); ++i)
          EXPECT_NEAR(v[i], pass.modes[mode].displacement[i], 1e-8) << "mode " << mode + 1;
        ++mode;
      }
    }
    // The loop checks only lines that arrive; these totals catch the ones that never did.
    EXPECT_EQ(atom, c.r.atoms.size());
    EXPECT_TRUE(sawFrequencies);
    EXPECT_EQ(mode, pass.modes.size());
  }
}

}  // namespace

namespace {

// The numbers are formatted without printf; every field must still read as
// printf's "%16.6f", "%19.10f" and "%14.8f" of the same double, halfway
// cases, negative zero, huge, tiny and non-finite values included.
TEST(MoldenLayout, NumbersAsPrintfWritesThem) {
  const double awkward[] = {0.0,       -0.0,     0.5e-8,  -0.5e-8,   0.125,     2.5e-7,
                            -4.5e-9,   1.0 / 3,  -2.0 / 3, 1e15,     -123456789.123456789,
                            1e300,     5e-324,   std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 0.123456785, 1.0000000005};
  auto r = results_test::water();
  auto& pass = r.passes[0];
  std::size_t next = 0;
  // Deals the values out in turn and starts again after the last. The three modes draw 11 each, 33
  // in all, so with 18 values the positions begin at index 15, the NaN.
  auto take = [&] { return awkward[next++ % std::size(awkward)]; };
  for (auto& mode : pass.modes) {
    mode.frequency = take();
    mode.intensity = take();
    for (double& c : mode.displacement) c = take();
  }
  // The writer divides positions by this constant, so multiplying first brings the awkward values
  // back, up to rounding, in the printed field.
  for (auto& atom : r.atoms)
    for (double& p : atom.position) p = take() * vibmol::results::kMoldenAngstromPerBohr;
  // A two-letter symbol fills the "%-2s" field, while a one-letter one is padded to the same
  // width.
  r.atoms[0].symbol = "Cl";

  std::string expected = "[Molden Format]\n[FREQ]\n";
  // Must hold the longest line, as snprintf would cut it short. 1e300 takes 310 characters with
  // eight decimals; beside 1e15 and -123456789.12345679 the line comes to 356.
  char buffer[512];
  auto line = [&](const char* format, auto... v) {
    std::snprintf(buffer, sizeof buffer, format, v...);
    expected += buffer;
    expected += '\n';
  };
  for (const auto& mode : pass.modes) line("%16.6f", mode.frequency);
  expected += "[INT]\n";
  for (const auto& mode : pass.modes) line("%16.6f", *mode.intensity);
  expected += "[FR-COORD]\n";
  for (const auto& atom : r.atoms)
    line("%-2s %19.10f %19.10f %19.10f", atom.symbol.c_str(),
         atom.position[0] / vibmol::results::kMoldenAngstromPerBohr,
         atom.position[1] / vibmol::results::kMoldenAngstromPerBohr,
         atom.position[2] / vibmol::results::kMoldenAngstromPerBohr);
  expected += "[FR-NORM-COORD]\n";
  for (std::size_t k = 0; k < pass.modes.size(); ++k) {
    expected += "vibration " + std::to_string(k + 1) + "\n";
    const auto& c = pass.modes[k].displacement;
    // Takes whole triples only: nine components give i = 0, 3 and 6.
    for (std::size_t i = 0; i + 2 < c.size(); i += 3) line("%14.8f %14.8f %14.8f", c[i], c[i + 1], c[i + 2]);
  }
  std::ostringstream out;
  vibmol::results::writeMolden(r, 0, out);
  EXPECT_EQ(out.str(), expected);
}

}  // namespace
