// Over-long fields and lines: a text field of 5000 characters in the archive,
// lines of 10000 characters in the archive, the log and the answers. None is
// an error and none changes a result: each run is held against the same run
// of the unchanged input.
#include "robust/robust_support.hpp"

namespace {

using namespace robust;

std::string repeated(const std::string& piece, std::size_t length) {
  std::string s;
  while (s.size() < length) s += piece;
  s.resize(length);
  return s;
}

struct FieldCase {
  const char* what;
  const char* original;  // text of the water stream
  std::string replacement;
};

// Reference run of the water example with `arch` in place of its archive.
struct Pair {
  Outcome changed, reference;
  std::string changedReport, referenceReport, changedApt, referenceApt;
};

Pair runBoth(const std::string& arch, const std::string& input) {
  TempDir a, b;
  siftExample(a, "water", "w");
  siftExample(b, "water", "w");
  writeFile(a / "w.arch", arch);
  Pair p;
  p.changed = vibmol(a, "w", input);
  p.reference = vibmol(b, "w", input);
  p.changedReport = readFile(a / "w.out");
  p.referenceReport = readFile(b / "w.out");
  p.changedApt = readFile(a / "w.apt.xyz");
  p.referenceApt = readFile(b / "w.apt.xyz");
  return p;
}

TEST(LongInput, FiveThousandCharacterFieldsInTheArchive) {
  // Long text fields and fields whose values are not read change nothing
  // (a long value is refused: see the archive number tests).
  const FieldCase cases[] = {
      {"title", "water valence force field", repeated("a long title ", 5000)},
      {"unknown property field", "\\PG=", "\\HyperPolar=" + repeated("1.5,", 5000) + "\\PG="},
      {"point group field", "\\PG=C02V [C2(O1),SGV(H2)]",
       "\\PG=C02V [C2(O1),SGV(H2)]" + repeated(" x", 5000)},
      {"dipole field", "Dipole=0.,0.6663879,0.", "Dipole=0.,0.6663879,0." + repeated(",7.", 5000)},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string stream = editedExampleStream(dir, "water", "w", c.original, c.replacement);
    const Pair r = runBoth(wrapArchive(stream), "y\ny\n0\nn\n");
    expectSuccess(r.changed);
    expectSuccess(r.reference);
    EXPECT_TRUE(contains(r.referenceReport, "OVERLAP WITH MODES"));
    EXPECT_EQ(r.changedReport, r.referenceReport);
    EXPECT_EQ(r.changedApt, r.referenceApt);
  }
}

TEST(LongInput, TenThousandCharacterLinesInTheArchive) {
  // Columns 71 onwards never reach the reader, separators and end marks included.
  TempDir dir;
  siftExample(dir, "water", "w");
  const std::string stream = archiveStream(readFile(dir / "w.arch"));
  std::string arch;
  for (std::size_t p = 0; p < stream.size(); p += 70)
    arch += stream.substr(p, 70) + repeated("\\\\@,9x", 9930) + "\n";
  const Pair r = runBoth(arch, "n\n1\n13\n3 2 1\n0\nn\n");
  expectSuccess(r.changed);
  expectSuccess(r.reference);
  EXPECT_TRUE(contains(r.referenceReport, "POTENTIAL ENERGY DISTRIBUTION"));
  EXPECT_EQ(r.changedReport, r.referenceReport);
}

TEST(LongInput, TenThousandCharacterLinesInTheLog) {
  const auto log = splitLines(readFile(examplePath("water.log")));
  std::size_t entry = 0;
  while (entry < log.size() && log[entry].rfind(" 1\\1\\", 0) != 0) ++entry;
  ASSERT_LT(entry, log.size());
  // Headings that would count within 80 columns and must not beyond them.
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (i == 2) {
      changed.push_back(repeated("plain text ", 10000));
      changed.push_back(repeated("x", 9000) + " Standard orientation: " + repeated("y", 977));
      changed.push_back(std::string(200, ' ') + "Input orientation:" + repeated("-", 9782));
    }
    if (i == entry) {
      // An end mark beyond column 80 of an entry line ends nothing.
      changed.push_back(log[i] + repeated(" ", 80 - std::min<std::size_t>(80, log[i].size())) +
                        repeated("\\@", 9920));
      continue;
    }
    changed.push_back(log[i]);
  }
  std::string text;
  for (const std::string& l : changed) text += l + "\n";

  TempDir a, b;
  writeFile(a / "w.log", text);
  fs::copy_file(examplePath("water.log"), b / "w.log");
  const Outcome ra = logsift(a, "w", "y\n"), rb = logsift(b, "w", "y\n");
  EXPECT_EQ(ra.status, 0) << ra.err;
  EXPECT_EQ(rb.status, 0) << rb.err;
  EXPECT_EQ(countOf(ra.out, " Is this the archive entry you want? "), 1u) << ra.out;
  EXPECT_EQ(readFile(a / "w.arch"), readFile(b / "w.arch"));
  EXPECT_EQ(readFile(a / "w.xyz"), readFile(b / "w.xyz"));
  EXPECT_GT(readFile(a / "w.arch").size(), 79u * 10);
}

TEST(LongInput, TenThousandCharacterAnswerLines) {
  // Only the first character of a yes/no answer counts, a code is cut to 20
  // characters before its stem is taken, and a read ignores the rest of the
  // line after its last value.
  const std::string longScript = "w " + repeated("q", 9998) + "\n" +
                                 "n" + repeated("y", 9999) + "\n" +
                                 "1" + std::string(9000, ' ') + repeated("junk", 999) + "\n" +
                                 "13," + repeated(",", 9996) + "\n" +
                                 "3 2 1 " + repeated("9", 9994) + "\n" +
                                 "0" + repeated(" x", 4999) + "\n" +
                                 "y" + repeated("Y", 9999) + "\n" +
                                 "1" + repeated(" 2", 4999) + "\n" +
                                 "2 2 " + repeated("n", 9996) + "\n" +
                                 repeated("n", 10000) + "\n";
  const std::string shortScript = "w\nn\n1\n13\n3 2 1\n0\ny\n1\n2 2\nn\n";
  TempDir a, b;
  siftExample(a, "water", "w");
  siftExample(b, "water", "w");
  const Outcome ra = vibmol(a, "", longScript), rb = vibmol(b, "", shortScript);
  expectSuccess(ra);
  expectSuccess(rb);
  EXPECT_EQ(readFile(a / "chan.1"), readFile(b / "chan.1"));
  EXPECT_EQ(readFile(a / "chan.4"), "    1\n   13\n    3    2    1\n    0\n");
  EXPECT_EQ(readFile(a / "w.out"), readFile(b / "w.out"));
  EXPECT_EQ(countOf(readFile(a / "w.out"), "OVERLAP WITH MODES"), 1u);
  EXPECT_EQ(ra.out, rb.out);
}

}  // namespace
