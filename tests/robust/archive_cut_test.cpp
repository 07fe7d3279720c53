// Archives of the examples cut off inside every section: the message names
// the file and the section (with the values needed and read, counted here
// from the cut text), the status is 1, and no output is created or touched
// (the report waits in memory until the input has been read whole).
#include "robust/robust_support.hpp"

namespace {

using namespace robust;

enum class Kept { Nothing, Atoms, AtomsAndCharges };

struct Cut {
  const char* example;
  const char* section;    // the words of the message after "while reading "
  const char* marker;     // text of the stream the cut is placed after
  int offset;             // characters after the start of the marker
  const char* countFrom;  // start of the values counted in the message, or nullptr
  int needed;             // values the section needs (0: no count in the message)
  Kept kept;
};

const Cut kCuts[] = {
    {"water", "the header of the entry", "1\\1\\GEN", 2, nullptr, 0, Kept::Nothing},
    {"water", "the header of the entry", "#P B3LYP", 5, nullptr, 0, Kept::Nothing},
    {"water", "the header of the entry", "water valence", 3, nullptr, 0, Kept::Nothing},
    {"water", "the atoms", "O,0.,-0.12", 4, nullptr, 0, Kept::Nothing},
    {"water", "the atoms", "\\H,0.7590619908", 8, nullptr, 0, Kept::Nothing},
    {"water", "the properties section", "Version=", 3, nullptr, 0, Kept::Atoms},
    {"water", "the properties section", "Dipole=0.", 5, nullptr, 0, Kept::Atoms},
    {"water", "the dipole derivatives", "DipoleDeriv=", 40, "DipoleDeriv=", 27, Kept::Atoms},
    {"water", "the dipole derivatives", "0.,0.3\\Polar", 3, "DipoleDeriv=", 27, Kept::Atoms},
    // The charges follow a complete properties section only.
    {"water", "the properties section", "Polar=", 10, nullptr, 0, Kept::Atoms},
    {"water", "the properties section", "PG=C02V", 4, nullptr, 0, Kept::Atoms},
    {"water", "the Hessian", "NImag=0\\\\", 9, "NImag=0\\\\", 45, Kept::AtomsAndCharges},
    {"water", "the Hessian", "NImag=0\\\\", 300, "NImag=0\\\\", 45, Kept::AtomsAndCharges},
    {"water", "the Hessian", "0.,0.,0.,0.\\\\", 8, "NImag=0\\\\", 45, Kept::AtomsAndCharges},
    // Between the two separators that end the Hessian, and inside the gradient.
    {"water", "the gradient", "0.\\\\0.,-0.00002168", 3, nullptr, 9, Kept::AtomsAndCharges},
    {"water", "the gradient", "0.\\\\0.,-0.00002168", 4, nullptr, 9, Kept::AtomsAndCharges},
    {"water", "the gradient", "0.\\\\0.,-0.00002168", 12, nullptr, 9, Kept::AtomsAndCharges},
    // The atoms come from t.xyz, but the section is written after the Z-matrix.
    {"zmat", "the atoms (looking for the Version field)", "H,1,0.97,2,52.", 5, nullptr, 0,
     Kept::Nothing},
    {"zmat", "the Hessian", "NImag=0\\\\", 100, "NImag=0\\\\", 45, Kept::AtomsAndCharges},
    {"nopg", "the dipole derivatives", "DipoleDeriv=", 30, "DipoleDeriv=", 36, Kept::Atoms},
    {"nopg", "the Hessian", "NImag=0\\\\", 500, "NImag=0\\\\", 78, Kept::AtomsAndCharges},
    {"nopg", "the gradient", "0.07525672\\\\0.,0.,0.00000595", 30, nullptr, 12,
     Kept::AtomsAndCharges},
    {"hcn", "the Hessian", "NImag=0\\\\", 150, "NImag=0\\\\", 45, Kept::AtomsAndCharges},
    {"saddle", "the atoms", "\\H,-0.9552635204", 15, nullptr, 0, Kept::Nothing},
};

std::size_t findMarker(const std::string& stream, const Cut& c) {
  const std::size_t p = stream.find(c.marker);
  return p == std::string::npos ? p : p + static_cast<std::size_t>(c.offset);
}

TEST(ArchiveCut, EverySectionNamesTheFileAndKeepsWhatWasWritten) {
  for (const Cut& c : kCuts) {
    SCOPED_TRACE(std::string(c.example) + " cut after " + c.marker + " +" +
                 std::to_string(c.offset));
    TempDir dir;
    siftExample(dir, c.example, "t");
    const std::string arch = readFile(dir / "t.arch");
    const std::string stream = archiveStream(arch);
    const std::size_t cut = findMarker(stream, c);
    ASSERT_NE(cut, std::string::npos);
    ASSERT_LT(cut, stream.size());
    writeFile(dir / "t.arch", arch.substr(0, fileOffset(arch, cut)));
    writeFile(dir / "t.out", "earlier report\n");
    writeFile(dir / "t.apt.xyz", "earlier charges\n");
    const Outcome r = vibmol(dir, "t", "y\nn\n");

    // Values complete before the cut: each ends at a comma. The gradient's
    // values are counted from the empty field that ends the Hessian.
    std::string expected = std::string("t.arch: end of file while reading ") + c.section;
    if (c.needed > 0) {
      std::size_t from;
      if (c.countFrom != nullptr) {
        from = stream.find(c.countFrom);
      } else {
        const std::size_t end = stream.rfind("\\\\\\@");
        from = stream.rfind("\\\\", end - 1) + 2;
      }
      ASSERT_NE(from, std::string::npos);
      const std::size_t read = from >= cut ? 0 : countOf(stream.substr(from, cut - from), ",");
      expected += " (" + std::to_string(c.needed) + " values needed, " + std::to_string(read) +
                  " read)";
    }
    expectRunError(r, "vibmol: t.arch", {expected + "\n"});

    // A refused input changes nothing: the earlier outputs stay as they were
    // and no new file appears.
    EXPECT_EQ(readFile(dir / "t.out"), "earlier report\n");
    EXPECT_EQ(readFile(dir / "t.apt.xyz"), "earlier charges\n");
    EXPECT_FALSE(fs::exists(dir / "t.xyznew"));
    EXPECT_FALSE(fs::exists(dir / "t.nomos.xyz"));
    EXPECT_FALSE(fs::exists(dir / "t.nomo.1.xyz"));
    // The console still shows what was read before the cut.
    EXPECT_EQ(contains(r.out, "APT population analysis"), c.kept == Kept::AtomsAndCharges) << r.out;
    EXPECT_FALSE(contains(r.out, "skip internal part"));
  }
}

// Every line end and the middle of every line of each example's archive:
// the run fails cleanly unless the cut falls after the separator that ends
// the gradient, where the entry is complete for the reader.
TEST(ArchiveCut, AtEveryLineOfEachExample) {
  for (const char* example : {"water", "zmat", "hcn", "nopg", "saddle"}) {
    TempDir dir;
    siftExample(dir, example, "t");
    const std::string arch = readFile(dir / "t.arch");
    const std::string stream = archiveStream(arch);
    const std::size_t complete = stream.rfind("\\\\\\@") + 1;
    for (std::size_t p = 0; p < stream.size(); p += 35) {
      SCOPED_TRACE(std::string(example) + " cut at stream position " + std::to_string(p));
      writeFile(dir / "t.arch", arch.substr(0, fileOffset(arch, p)));
      const Outcome r = vibmol(dir, "t", "y\nn\n");
      if (p >= complete) {
        expectSuccess(r);
      } else {
        expectRunError(r, "vibmol: t.arch", {"t.arch: end of file while reading "});
      }
    }
  }
}

}  // namespace
