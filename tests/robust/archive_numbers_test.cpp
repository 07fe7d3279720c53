// Archive numbers: a value is the whole field between its separators. Junk
// after or around a number, a value too long to be read whole, a magnitude
// no real archive holds and a field given twice are refused with a message
// naming the file, the line and the field; a long spelling of a number
// reads as its short one, so the run is the same as with the short form.
#include "robust/robust_support.hpp"

namespace {

using namespace robust;

struct NumberCase {
  const char* what;
  const char* original;     // text of the water archive's stream
  std::string replacement;  // the same, changed
  // Empty: the run must fail with this text after "t.arch:<line>: ".
  // Otherwise the run must equal the run of the stream with `sameAs` in
  // place of `original` (empty `sameAs`: the unchanged stream).
  std::string message;
  const char* sameAs = nullptr;
  // For a failure: text at (or just before) the start of the offending
  // field, so that the test finds the line the message must name.
  const char* locate = nullptr;
};

const char* const kHessian = "NImag=0\\\\0.61840597";
const char* const kDipole = "DipoleDeriv=-0.6,";
const char* const kAtom = "O,0.,-0.12,0.";
const char* const kGradient = "\\\\0.,-0.00002168";

std::string secondDipolePair() {
  std::string values = "-0.6";
  for (int k = 1; k < 27; ++k) values += ",0.1";
  return "\\Dipole=0.,0.6663879,0.\\DipoleDeriv=" + values + "\\Polar=8.0488198";
}

const NumberCase kCases[] = {
    // junk
    {"junk after a Hessian value", kHessian, "NImag=0\\\\0.61840597          JUNK",
     "expected a number, found '0.61840597          JUNK'", nullptr, "0.61840597  "},
    {"junk after a dipole derivative", kDipole, "DipoleDeriv=-0.6   7,",
     "expected a number, found '-0.6   7'", nullptr, "-0.6   7"},
    {"letters glued to a coordinate", kAtom, "O,0.,-0.12JUNK,0.",
     "expected a number, found '-0.12JUNK'", nullptr, "-0.12JUNK"},
    // blank-led junk
    {"blank-led junk as a Hessian value", kHessian, "NImag=0\\\\      JUNK",
     "expected a number, found 'JUNK'", nullptr, "      JUNK"},
    {"blank-led junk as a coordinate", kAtom, "O,0.,                    JUNK,0.",
     "expected a number, found 'JUNK'", nullptr, "                    JUNK"},
    {"a lone sign as a gradient value", kGradient, "\\\\0.,-,0.", "expected a number, found '-'",
     nullptr, ",-,0."},
    // long numbers read whole
    {"a 25-character coordinate", "H,0.7590619908", "H,0.0000000000000000001E+20", "", "H,10."},
    {"a long coordinate", "H,0.7590619908", "H,0.0000000000000000007590619908E+18", ""},
    {"a long Hessian value", kHessian, "NImag=0\\\\0.0000000000000000061840597E+17", ""},
    {"a long dipole derivative", kDipole, "DipoleDeriv=-0.0000000000000000000006E+21,", ""},
    {"a long gradient value", kGradient, "\\\\0.,-0.00000000000000000000000002168E+21", ""},
    {"trailing zeros", kHessian, "NImag=0\\\\0.61840597" + std::string(200, '0'), ""},
    {"blanks around a value", kAtom, "O,  0.  ,  -0.12  ,0.   ", ""},
    // too long to be read whole
    {"a Hessian value of 5010 characters", kHessian,
     "NImag=0\\\\0.61840597" + std::string(5000, '0'),
     "a value of 5010 characters (at most 256 are read)", nullptr, "0.61840597000"},
    {"a first dipole derivative of 5016 characters", kDipole,
     "DipoleDeriv=-0.6" + std::string(5000, '0') + ",",
     "a value of 5016 characters (at most 256 are read)", nullptr, "DipoleDeriv=-0.6000"},
    // overflow
    {"a coordinate of 1e308", kAtom, "O,0.,1e308,0.",
     "coordinate '1e308' above the limit of 1e4 Angstrom in absolute value", nullptr, "1e308"},
    {"a coordinate just beyond the limit", "H,0.7590619908", "H,-10000.5",
     "coordinate '-10000.5' above the limit of 1e4 Angstrom in absolute value", nullptr,
     "-10000.5"},
    {"a Hessian element of 1d300", kHessian, "NImag=0\\\\1d300",
     "Hessian element '1d300' above the limit of 1e4 in absolute value", nullptr, "1d300"},
    {"a dipole derivative of 1e308", kDipole, "DipoleDeriv=-0.6,1e308,",
     "dipole derivative '1e308' above the limit of 1e4 in absolute value", nullptr, "1e308"},
    {"a gradient value of 1d300", kGradient, "\\\\0.,1d300",
     "gradient value '1d300' above the limit of 1e4 in absolute value", nullptr, "1d300"},
    // a field given twice
    {"two Dipole=/DipoleDeriv= pairs", "\\Polar=8.0488198", secondDipolePair(),
     "DipoleDeriv= given a second time (first on line 5)", nullptr, "DipoleDeriv=-0.6,0.1"},
};

TEST(ArchiveNumbers, AFieldIsOneWholeNumberWithinTheLimitsOfARealArchive) {
  for (const NumberCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string stream =
        editedExampleStream(dir, "water", "t", c.original, c.replacement);
    writeFile(dir / "t.arch", wrapArchive(stream));
    const Outcome r = vibmol(dir, "t", "y\nn\n");
    if (!c.message.empty()) {
      // The line on which the offending field starts.
      const std::size_t at = stream.find(c.locate);
      ASSERT_NE(at, std::string::npos);
      const std::size_t start = stream.find_last_of(",\\", at) + 1;
      expectRunError(r, "vibmol: t.arch",
                     {"t.arch:" + std::to_string(start / 70 + 1) + ": " + c.message + "\n"});
      const std::string report = readFile(dir / "t.out");
      EXPECT_FALSE(contains(report, "CALCULATED EIGENVALUES"));
      continue;
    }
    TempDir ref;
    const std::string refStream = c.sameAs == nullptr
                                      ? editedExampleStream(ref, "water", "t", c.original,
                                                            c.original)
                                      : editedExampleStream(ref, "water", "t", c.original,
                                                            c.sameAs);
    writeFile(ref / "t.arch", wrapArchive(refStream));
    const Outcome want = vibmol(ref, "t", "y\nn\n");
    expectSuccess(r);
    expectSuccess(want);
    const std::string report = readFile(dir / "t.out");
    EXPECT_TRUE(contains(report, "IR-INTENSITIES"));
    EXPECT_EQ(report, readFile(ref / "t.out"));
    EXPECT_EQ(readFile(dir / "t.apt.xyz"), readFile(ref / "t.apt.xyz"));
  }
}

}  // namespace
