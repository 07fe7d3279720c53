/*
 * Runs writeNormalModeFiles on a small molecule and reads back the xyz animations it leaves on
 * disk, one file of 21 frames per mode. The fixture holds geometry, frequencies and displacement
 * columns, write() passes them on with a stem and a switch, and atomLine() rebuilds the expected
 * text from the same data. Each mode also adds a block to the nomos stream, giving the rest
 * geometry and the displacements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "textio/textio.hpp"
#include "vib_model.hpp"

using vibtest::fixed;
using vibtest::lines;
using vibtest::Model;
using vibtest::readFile;
using vibtest::TempDir;

namespace {

// Three atoms, three modes. Coordinates and 0.3*L sit on the six-decimal
// grid, so the printed frames are exact whatever the last bit of the sine;
// no coordinate is zero, where sin(pi) ~ 1e-16 would print as -0.000000.
struct ModeFiles : ::testing::Test {
  TempDir dir;
  Model m;
  std::vector<double> nu = {1600.5, 3700.25, -3800.75};
  std::vector<double> modes = std::vector<double>(27);
  std::ostringstream nomos, console;

  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is written when the
    // path is empty.
    ASSERT_FALSE(dir.path.empty());
    m.addAtom("O", 15.994915, 0.0125, 0.0375, 0.117);
    m.addAtom("H", 1.007825, 0.757, 0.025, -0.468);
    m.addAtom("H", 1.007825, -0.757, -0.0125, -0.468);
    // Magnitudes differ throughout, 0.10 to 0.18 in the first mode and 0.30 to 0.38 in the third,
    // so a swapped mode or coordinate changes the text.
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 9; ++j) modes[k * 9 + j] = 0.01 * ((k + 1) * 10 + j) * (j % 2 ? -1 : 1);
  }
  void write(const std::string& stem, int count, int modeFileSwitch) {
    vibmol::vib::writeNormalModeFiles(stem, count, nu, modes, 9, modeFileSwitch, m.molecule,
                                      nomos, console);
  }
  // s scales only the shift of the position; the appended columns are plain L, so a nomos line
  // with s = 0 still shows the full displacement.
  std::string atomLine(int a, double s, int k, bool withDisplacement) const {
    const double* l = modes.data() + k * 9;
    std::string line = std::string(m.molecule.symbolOf(a)) +
                       fixed(15, 6, m.molecule.x[a] + s * l[3 * a]) +
                       fixed(15, 6, m.molecule.y[a] + s * l[3 * a + 1]) +
                       fixed(15, 6, m.molecule.z[a] + s * l[3 * a + 2]);
    if (withDisplacement)
      line += fixed(15, 6, l[3 * a]) + fixed(15, 6, l[3 * a + 1]) + fixed(15, 6, l[3 * a + 2]);
    return line;
  }
};

TEST_F(ModeFiles, HighestModeFirstWithTwentyOneFrames) {
  write(dir.file("water"), 3, 0);
  const std::string count = " " + vibtest::integer(12, 3);
  std::vector<std::string> collection;
  for (int t = 1; t <= 3; ++t) {
    const int k = 3 - t;  // file 1 holds the last mode handed over
    const auto out = lines(readFile(dir.file("water.nomo." + std::to_string(t) + ".xyz")));
    // A frame is five lines: atom count, frequency and three atoms. The assertion is fatal because
    // the checks below index into these lines.
    ASSERT_EQ(out.size(), 21u * 5u) << "file " << t;
    // Frames 1, 6, 11, 16, 21: rest, +0.3 L, rest, -0.3 L, rest.
    const double amplitude[5] = {0.0, 0.3, 0.0, -0.3, 0.0};
    // Frame p is shifted by 0.3 sin((p - 1) pi / 10) L, so every fifth frame lands on a zero or an
    // extreme. For f = 3, first is 75, the start of frame 16, where the sine is -1.
    for (int f = 0; f < 5; ++f) {
      const std::size_t first = static_cast<std::size_t>(f) * 5 * 5;
      EXPECT_EQ(out[first], count);
      EXPECT_EQ(out[first + 1], fixed(10, 2, nu[k]));
      for (int a = 0; a < 3; ++a)
        EXPECT_EQ(out[first + 2 + a], atomLine(a, amplitude[f], k, false))
            << "file " << t << " frame " << 5 * f + 1 << " atom " << a;
    }
    // Frame 2 is sin(pi/10) of the way out.
    EXPECT_EQ(out[5 + 2], atomLine(0, 0.3 * std::sin(M_PI / 10), k, false));
    collection.push_back(count);
    collection.push_back(fixed(10, 2, nu[k]));
    for (int a = 0; a < 3; ++a) collection.push_back(atomLine(a, 0.0, k, true));
  }
  EXPECT_EQ(lines(nomos.str()), collection);
  EXPECT_EQ(fixed(10, 2, nu[2]), "  -3800.75");  // the imaginary mode keeps its sign
  EXPECT_FALSE(std::filesystem::exists(dir.file("water.nomo.4.xyz")));
  EXPECT_EQ(console.str(), "");
}

// The switch is added to the position of the file in the run, without padding: 11 + 1 = 12 and 122
// + 1 = 123.
TEST_F(ModeFiles, FileNumbersFollowTheSwitch) {
  write(dir.file("w"), 1, 11);
  write(dir.file("w"), 1, 122);
  EXPECT_TRUE(std::filesystem::exists(dir.file("w.nomo.12.xyz")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("w.nomo.123.xyz")));
  EXPECT_EQ(lines(readFile(dir.file("w.nomo.123.xyz"))).size(), 105u);
}

TEST_F(ModeFiles, TwentyCharacterStemIsUsedWhole) {
  const std::string stem = dir.file("abcdefghijklmnopqrst");
  write(stem, 2, 0);
  EXPECT_TRUE(std::filesystem::exists(stem + ".nomo.1.xyz"));
  EXPECT_TRUE(std::filesystem::exists(stem + ".nomo.2.xyz"));
}

// The stem points into a directory that does not exist, so opening the first file fails. The error
// must carry the full file name, not just the stem.
TEST_F(ModeFiles, UncreatableFileIsARunErrorNamingIt) {
  const std::string stem = dir.file("missing/water");
  try {
    write(stem, 1, 0);
    FAIL() << "no error";
  } catch (const vibmol::textio::RunError& e) {
    EXPECT_NE(std::string(e.what()).find(stem + ".nomo.1.xyz"), std::string::npos) << e.what();
    EXPECT_FALSE(e.alreadyReported);
  }
}

}  // namespace
