// vibmol on broken inputs: the message names the file and what was wrong,
// the exit status is 1; slips in the isotopomer dialogue are asked again.
#include "run/run_support.hpp"

namespace {

using namespace runtest;

// Exit status and error text of one failed run. The console output is dropped, so a test that
// checks the dialogue calls vibmol itself.
struct Failure {
  int status;
  std::string err;
};

// Runs vibmol in its own directory on one archive text. The default input skips the internal part
// and declines an isotopomer, so a good archive would run to its normal end and a failure comes
// from the files. t.xyz is written only when text is passed; without it the file is absent.
Failure failWith(const std::string& arch, const std::string& input = "y\nn\n",
                 const std::string& xyz = "") {
  TempDir dir;
  writeFile(dir / "t.arch", arch);
  if (!xyz.empty()) writeFile(dir / "t.xyz", xyz);
  const RunResult r = vibmol(dir, "t", input);
  return {r.status, r.err};
}

// Checks the shape shared by these errors: status exactly 1, one line only, and the program name
// in front. The parts may stand anywhere in that line and in any order.
void expectError(const Failure& f, const std::vector<std::string>& parts) {
  EXPECT_EQ(f.status, 1);
  // rfind with start 0 can match only at position 0, so this is a prefix test.
  EXPECT_EQ(f.err.rfind("vibmol: ", 0), 0u) << f.err;
  EXPECT_EQ(countOf(f.err, "\n"), 1u) << f.err;
  for (const std::string& p : parts) EXPECT_NE(f.err.find(p), std::string::npos) << p << " in " << f.err;
}

TEST(VibmolBadInput, MissingArchive) {
  TempDir dir;
  const RunResult r = vibmol(dir, "nothere", "y\nn\n");
  expectError({r.status, r.err}, {"nothere.arch"});
  // Seven characters fit the limit, so the note about cutting must not appear.
  EXPECT_EQ(r.err.find("cut to 20"), std::string::npos);
}

TEST(VibmolBadInput, MissingArchiveOfACutCode) {
  TempDir dir;
  // The file exists under the full 25-letter name, but the program looks for the first 20 letters,
  // a to t, and so does not find it.
  writeFile(dir / "abcdefghijklmnopqrstuvwxy.arch", wrap(entryText(water())));
  const RunResult r = vibmol(dir, "abcdefghijklmnopqrstuvwxy", "y\nn\n");
  expectError({r.status, r.err}, {"abcdefghijklmnopqrst.arch", "cut to 20 characters"});
}

TEST(VibmolBadInput, CodeWithoutStem) {
  TempDir dir;
  // The empty argument makes the program ask for the code. The answer begins with a blank, and the
  // code ends at the first blank, so it comes out empty.
  const RunResult r = vibmol(dir, "", " water\ny\nn\n");
  expectError({r.status, r.err}, {"console", "identification code"});
  // An empty code would turn the report name into the bare suffix; the run has to stop before it
  // creates that file.
  EXPECT_FALSE(fs::exists(dir / ".out"));
}

TEST(VibmolBadInput, ArchiveEndingInEachSection) {
  const std::string entry = entryText(water());
  const std::string s = "\\";
  // Cut points: inside the header, the atoms, the properties, the Hessian
  // and the gradient.
  const std::size_t cuts[] = {entry.find("#P"), entry.find("H,0.0") + 3,
                              entry.find("DipoleDeriv=") + 20,
                              entry.find("NImag=0") + 12, entry.rfind("\\\\@") - 4};
  for (std::size_t cut : cuts) {
    ASSERT_NE(cut, std::string::npos);
    SCOPED_TRACE(entry.substr(0, cut));
    expectError(failWith(wrap(entry.substr(0, cut))), {"t.arch", "end of file"});
  }
}

TEST(VibmolBadInput, MissingXyzOnTheZMatrixPath) {
  Model m = water();
  // No xyz text goes to failWith, so the archive is good and the message has to name the other
  // file.
  m.zMatrix = true;
  expectError(failWith(wrap(entryText(m))), {"t.xyz"});
}

TEST(VibmolBadInput, LetterInANumber) {
  std::string entry = entryText(water());
  // The mark has seven characters, so offset 10 lies three past its end, among the Hessian values.
  const std::size_t p = entry.find("NImag=0") + 10;
  entry.insert(p, "x");
  expectError(failWith(wrap(entry)), {"t.arch", "expected a number"});
}

TEST(VibmolBadInput, MoreThanThreeHundredThirtyThreeAtoms) {
  Model m;
  // One atom over the limit: 333 atoms have 999 coordinates, 334 have 1002, which no longer fit
  // three digits.
  for (int a = 0; a < 334; ++a) m.atoms.push_back({"H", 1, 1.007825, 0.0, 0.0, 0.8 * a, 0.0});
  // The zero Hessian is full size, so the atom count is what is wrong here and not a short
  // section. The cast comes before the product to keep it out of int.
  m.hessian.assign(static_cast<std::size_t>(m.n()) * m.n(), 0.0);
  expectError(failWith(wrap(entryText(m))), {"t.arch", "more than 333 atoms", "three-digit"});
}

TEST(VibmolBadInput, TooFewValues) {
  const Model m = water();
  struct Case {
    std::string entry;
    std::string found, expected;
  };
  // Water has 9 coordinates: 9*10/2 = 45 values in the Hessian triangle, 9 in the gradient and 3*9
  // = 27 dipole derivatives. Each case gives one section a value too few and leaves the others at
  // -1.
  const Case cases[] = {{entryText(m, 44), "44", "45"},
                        {entryText(m, -1, 8), "8", "9"},
                        {entryText(m, -1, -1, 26), "26", "27"}};
  for (const Case& c : cases) expectError(failWith(wrap(c.entry)), {"t.arch", c.found, c.expected});
}

TEST(VibmolBadInput, UnknownElement) {
  Model m = water();
  // Index 1 here is atom 2 in the message, which counts from 1.
  m.atoms[1].symbol = "Xx";
  expectError(failWith(wrap(entryText(m))), {"t.arch", "atom 2", "Xx"});
}

TEST(VibmolBadInput, EndOfInputBeforeTheSkipQuestionIsAnswered) {
  const Failure f = failWith(wrap(entryText(water())), "");
  expectError(f, {"console", "end of input", "skip internal part"});
}

TEST(VibmolBadInput, IsotopomerSlipsAreAskedAgain) {
  TempDir dir;
  const Model m = water();
  writeFile(dir / "t.arch", wrap(entryText(m)));
  // count -1, then 1; atom 7 (no such atom), H with mass number 5, a letter, then 2 2.
  const RunResult r = vibmol(dir, "t", "y\ny\n-1\n1\n7 2\n2 5\n2 x\n2 2\nn\n");
  // Slips in the dialogue are not errors: the run still ends with status 0.
  ASSERT_EQ(r.status, 0) << r.err;
  // The negative count's own complaint, then the question once more.
  const std::string negative = " the number of atoms cannot be negative (-1), type it again\n";
  const std::size_t n = r.out.find(negative);
  ASSERT_NE(n, std::string::npos) << r.out;
  const std::string again = " give number of atoms for which you want  different masses";
  EXPECT_EQ(r.out.compare(n + negative.size(), again.size(), again), 0) << r.out.substr(n);
  EXPECT_EQ(countOf(r.out, "cannot be negative"), 1u);
  EXPECT_NE(r.out.find(" no atom 7 in this molecule"), std::string::npos) << r.out;
  const std::size_t p = r.out.find(" no isotope data for mass number 5 of atom 2");
  ASSERT_NE(p, std::string::npos) << r.out;
  // The rest of that same line has to list the mass numbers that can be chosen.
  EXPECT_NE(r.out.substr(p, r.out.find('\n', p) - p).find(" 1 2 3"), std::string::npos);
  EXPECT_NE(r.out.find(" not a whole number: 'x', type it again"), std::string::npos);
  // The count is asked for twice (-1, then 1) and the atom four times (7 2, 2 5, 2 x, 2 2): a slip
  // repeats its own question and does not go back to the count.
  EXPECT_EQ(countOf(r.out, " give number of atoms for which you want"), 2u);
  EXPECT_EQ(countOf(r.out, " give sequence number and isotope "), 4u);
  // Only the accepted answer changed a mass.
  EXPECT_NE(r.out.find(" Isotopomer:\n 16.0  2.0  1.0\n"), std::string::npos) << r.out;
}

}  // namespace
