// The fuzz targets' case bodies (fuzz/harness.hpp) on known inputs, and the
// checks those bodies make, so that a fuzz run can only pass where the code
// keeps its contracts. Every seed of every target's corpus is replayed
// through its case body, in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/harness.hpp"
#include "robust/robust_support.hpp"

namespace {

namespace fs = std::filesystem;
using vibmol::fuzzing::ContractFailure;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const fs::path kCorpus = fs::path(VIBMOL_TEST_DIR) / ".." / "fuzz" / "corpus";

// The free-form case: a contract failure names what freeRead got wrong.
bool freeRead(const std::string& data) {
  try {
    return vibmol::fuzzing::freeReadCase(data);
  } catch (const ContractFailure& f) {
    ADD_FAILURE() << "contract broken: " << f.what;
    return false;
  }
}

// First byte of a free-form case: `count` values (1..8); bit k+3 makes value
// k (k < 5) a whole number.
std::string freeInput(int count, unsigned wholeMask, const std::string& text) {
  return std::string(1, static_cast<char>((count - 1) | (wholeMask << 3))) + text;
}

// ---------------------------------------------------------------------------
// Free-form reading against its independent reference reading.

struct FreeCase {
  const char* name;
  int count;
  unsigned wholeMask;
  const char* text;
  bool clean;  // every read of the case succeeds
};

// The console part reads, from the start of the text again: readInts of 1
// (2 when bit 0 of the first byte is set, one more with bit 7), readYes,
// readText, then readIntsChecked of 2 with the first in 1..4.
const FreeCase kFreeCases[] = {
    {"mixed kinds over two lines", 3, 0b001, "1 2.5,\n-3\nyes\nwater\n2 3\n", true},
    {"commas and tabs as separators", 2, 0b00, "\t1.5,,2e1\nyes\nname\n4,1\n", false},
    {"an integer item that is a real", 1, 0b1, "3.0\n", false},
    {"exponent letters D and E, lower case too", 4, 0b0000, "1d2 1E-2 .5e1 7.\n", false},
    {"a whole number beyond int", 1, 0b1, "2147483648\n", false},
    {"the most negative int", 1, 0b1, "-2147483648\n", false},
    {"end of input before the values", 4, 0b1111, "1 2\n", false},
    {"CR LF line ends", 2, 0b11, "5 6\r\n7\r\ny\r\nname\r\n1 1\r\n", true},
    {"an unreadable answer asked again", 1, 0b1, "7\nn\nz\nx1\n3 9\n", true},
    {"a value out of range asked again", 1, 0b1, "1\ny\nname\n5 1\n2 2\n", true},
};

TEST(FuzzFreeRead, CasesAgreeWithTheReferenceReading) {
  for (const FreeCase& c : kFreeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(freeRead(freeInput(c.count, c.wholeMask, c.text)), c.clean);
  }
}

// ---------------------------------------------------------------------------
// Every corpus, through the body of its target.

// Runs one case body as the fuzz target's entry point would: a broken
// contract or an exception other than a refused input is a failure. Gives
// the body's result (the input went all the way through), false on a failure.
bool replay(const std::function<bool()>& body) {
  try {
    return body();
  } catch (const ContractFailure& f) {
    ADD_FAILURE() << "contract broken: " << f.what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected exception: " << e.what();
  }
  return false;
}

// The run and archive bodies write their files in the current folder (the
// run) or beside a stem (the archive); each replay gets a folder of its own.
class FuzzCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path);
  }
  void TearDown() override { fs::current_path(previous_); }

  robust::TempDir dir_;

 private:
  fs::path previous_;
};

struct Target {
  const char* folder;
  // Whether the result of each seed is judged. The seeds are made from the
  // project's own examples (fuzz/README.md), so they go all the way through,
  // but for those in `refused`, made to be refused; the free-form seeds mix
  // in unreadable answers on purpose and are left to the reference reading.
  bool judged;
  std::vector<std::string> refused;
  std::function<bool(const std::string& data, const std::string& stem)> body;
};

TEST_F(FuzzCorpus, EverySeedOfEveryTargetKeepsItsContracts) {
  using namespace vibmol::fuzzing;
  const Target targets[] = {
      // a second Dipole=/DipoleDeriv= pair is refused by the reader and the reference alike
      {"archive", true, {"two-dipole-pairs.arch"},
       [](const std::string& d, const std::string& stem) { return archiveCase(d, stem); }},
      {"cards", true, {}, [](const std::string& d, const std::string&) { return cardsCase(d); }},
      {"sift", true, {}, [](const std::string& d, const std::string&) { return siftCase(d); }},
      {"run", true, {}, [](const std::string& d, const std::string&) { return programCase(d); }},
      {"freeread", false, {},
       [](const std::string& d, const std::string&) { return freeReadCase(d); }},
  };
  const std::string stem = (dir_.path / "f").string();
  for (const Target& t : targets) {
    const fs::path dir = kCorpus / t.folder;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(dir)) seeds.push_back(entry.path());
    EXPECT_FALSE(seeds.empty()) << dir;
    for (const std::string& name : t.refused) {
      EXPECT_TRUE(fs::exists(dir / name)) << "seed " << name << " is gone";
    }
    for (const fs::path& seed : seeds) {
      const std::string name = seed.filename().string();
      SCOPED_TRACE(std::string(t.folder) + "/" + name);
      const std::string data = readBytes(seed);
      const bool through = replay([&] { return t.body(data, stem); });
      if (t.judged) {
        const bool refused = std::find(t.refused.begin(), t.refused.end(), name) != t.refused.end();
        EXPECT_EQ(through, !refused);
      }
    }
  }
}

// The run's status is what tells a refused input from a fault of the code:
// a refused archive is no contract failure, an accepted one leaves its report.
TEST_F(FuzzCorpus, RunBodyTellsRefusedInputFromSuccess) {
  using vibmol::fuzzing::programCase;
  EXPECT_FALSE(replay([] { return programCase("not an archive\n"); }));
  EXPECT_FALSE(replay([] { return programCase(""); }));
  EXPECT_TRUE(replay([] { return programCase(readBytes(kCorpus / "run" / "water.arch")); }));
  EXPECT_TRUE(fs::exists(dir_.path / "f.out"));
}

// The reference rules themselves, by hand.
TEST(FuzzFreeRead, ReferenceWholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {{"0", true, 0},          {"+17", true, 17},
                        {"-0042", true, -42},     {"2147483647", true, 2147483647},
                        {"-2147483648", true, -2147483647 - 1},
                        {"2147483648", false, 0}, {"000000000000000000001", true, 1},
                        {"3.0", false, 0},        {"3x", false, 0},
                        {"1e1", false, 0},        {"-", false, 0},
                        {"", false, 0}};
  for (const Case& c : cases) {
    int v = 0;
    EXPECT_EQ(vibmol::fuzzing::referenceWhole(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(FuzzFreeRead, ReferenceReals) {
  struct Case {
    const char* text;
    int judged;
    double value;
  };
  const Case cases[] = {{"1.5", 1, 1.5},  {"-.25", 1, -0.25}, {"7.", 1, 7.0},
                        {"2e3", 1, 2000.0}, {"+1E-2", 1, 0.01}, {"12", 1, 12.0},
                        {"1d2", -1, 0.0},  {"1.5+3", -1, 0.0}, {"e5", -1, 0.0},
                        {"1e999", -1, 0.0}, {"abc", -1, 0.0}};
  for (const Case& c : cases) {
    double v = 0.0;
    EXPECT_EQ(vibmol::fuzzing::referenceReal(c.text, v), c.judged) << c.text;
    if (c.judged == 1) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

// ---------------------------------------------------------------------------
// The rigid-motion check of the B-matrix case.

using Row = std::array<double, 3 * vibmol::fuzzing::kCardAtoms>;

// The stretch of atoms 1 and 2 of the fixed molecule by hand: the unit
// vector e from 2 to 1 on atom 1, -e on atom 2.
Row stretchRow() {
  using namespace vibmol::fuzzing;
  const double d[3] = {kCardX[0] - kCardX[1], kCardY[0] - kCardY[1], kCardZ[0] - kCardZ[1]};
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  Row row{};
  for (int t = 0; t < 3; ++t) {
    row[t] = d[t] / r;
    row[3 + t] = -d[t] / r;
  }
  return row;
}

TEST(FuzzCardsCheck, RigidMotionResidualTellsCoordinatesFromOtherRows) {
  const Row stretch = stretchRow();
  Row oneAtom{};  // atom 1 alone: moves under a translation
  for (int t = 0; t < 3; ++t) oneAtom[t] = stretch[t];
  // Atoms 1 and 2 pushed apart across the bond (it lies along y): unchanged
  // by a translation, but a turn about z moves them along x.
  Row shear{};
  shear[0] = 1.0;
  shear[3] = -1.0;
  Row withNan = stretch;
  withNan[5] = std::nan("");

  using vibmol::fuzzing::rigidMotionResidual;
  EXPECT_LE(rigidMotionResidual(stretch, false), 1.0);
  EXPECT_GT(rigidMotionResidual(oneAtom, true), 1.0);
  EXPECT_LE(rigidMotionResidual(shear, true), 1.0);
  EXPECT_GT(rigidMotionResidual(shear, false), 1.0);
  EXPECT_EQ(rigidMotionResidual(withNan, false), -1.0);
}

}  // namespace
