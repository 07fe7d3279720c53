// A missing input of each kind: the message names the file, the status is 1,
// and nothing is written that the missing file should have fed.
#include "robust/robust_support.hpp"

namespace {

using namespace robust;

TEST(MissingFiles, LogOfLogsift) {
  TempDir dir;
  const Outcome r = logsift(dir, "nothere", "y\n");
  expectRunError(r, "logsift: ", {"nothere.log"});
  EXPECT_FALSE(fs::exists(dir / "nothere.arch"));
  EXPECT_FALSE(fs::exists(dir / "nothere.xyz"));
}

TEST(MissingFiles, LogNamedAtThePrompt) {
  TempDir dir;
  const Outcome r = logsift(dir, "", "gone away\n");
  expectRunError(r, "logsift: ", {"gone.log"});
  EXPECT_EQ(r.out.rfind("identification code of the system ? ", 0), 0u) << r.out;
  EXPECT_FALSE(fs::exists(dir / "gone.xyz"));
}

TEST(MissingFiles, ArchiveOfVibmol) {
  TempDir dir;
  // The geometry alone does not make a run.
  siftExample(dir, "water", "w");
  fs::remove(dir / "w.arch");
  const Outcome r = vibmol(dir, "w", "y\nn\n");
  expectRunError(r, "vibmol: w.arch", {"w.arch"});
  // Nothing is made, the report included.
  for (const char* name : {"w.out", "w.apt.xyz", "w.xyznew", "w.nomos.xyz", "chan.1", "chan.4"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_FALSE(contains(r.out, "skip internal part"));
}

TEST(MissingFiles, GeometryOnTheZMatrixPath) {
  TempDir dir;
  siftExample(dir, "zmat", "z");
  fs::remove(dir / "z.xyz");
  const Outcome r = vibmol(dir, "z", "y\nn\n");
  expectRunError(r, "vibmol: z.xyz", {"z.xyz"});
  // The switch to the .xyz file is announced before it is opened.
  EXPECT_TRUE(contains(r.out,
                       " archive record contains Z-matrix rather than\n"
                       " Cartesian coordinates --- reading from .xyz file\n"))
      << r.out;
  EXPECT_FALSE(fs::exists(dir / "z.out"));
  EXPECT_FALSE(fs::exists(dir / "z.apt.xyz"));
}

TEST(MissingFiles, TheSameZMatrixEntryRunsWithItsGeometry) {
  // The counterpart of the case above: with z.xyz in place the run completes.
  TempDir dir;
  siftExample(dir, "zmat", "z");
  const Outcome r = vibmol(dir, "z", "y\nn\n");
  expectSuccess(r);
  EXPECT_TRUE(contains(readFile(dir / "z.out"), "CALCULATED EIGENVALUES"));
}

}  // namespace
