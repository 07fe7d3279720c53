// vibmol from archive to report on model molecules whose frequencies and
// intensities the test computes itself (Jacobi on the mass-weighted Hessian).
#include <cstring>

#include "run/run_support.hpp"

namespace {

using namespace runtest;

// The two vectors run in parallel: entry i of both belongs to the same vibration.
struct Expected {
  std::vector<double> frequency;  // vibrational modes, in increasing |lambda|
  std::vector<double> intensity;
};

// Computes the reference values for one set of masses. The model frequencies come in increasing
// size of the eigenvalue, so the first external ones are translations and rotations and are left
// out. Ammonia has 12 coordinates and 6 external modes, which leaves k = 6 to 11.
Expected expectedFor(const Model& m, const std::vector<double>& masses, int external) {
  std::vector<double> modes;
  const std::vector<double> nu = modelFrequencies(m, masses, &modes);
  Expected e;
  for (int k = external; k < m.n(); ++k) {
    e.frequency.push_back(nu[k]);
    // Mode k is a row of m.n() values in the flat array, so it starts at k * m.n().
    e.intensity.push_back(modelIntensity(m, masses, modes.data() + static_cast<std::size_t>(k) * m.n()));
  }
  return e;
}

// The k-th analysis of the report against the expected modes.
void checkAnalysis(const std::string& report, int k, const Expected& e, int firstMode) {
  // k counts the passes from 0: the first is the most abundant isotopes, the later ones are
  // isotopomers in the order of the dialogue.
  const auto modes = lMatrixModes(report, k);
  // The sizes are asserted first because the loop below indexes all the lists with the same i.
  ASSERT_EQ(modes.size(), e.frequency.size()) << "analysis " << k;
  const auto ir = intensities(report, k);
  ASSERT_EQ(ir.size(), e.frequency.size()) << "analysis " << k;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    // Mode numbers count the external modes too, so the first vibration is 7 for a bent molecule
    // and 6 for a linear one.
    EXPECT_EQ(modes[i].number, firstMode + static_cast<int>(i));
    EXPECT_NEAR(modes[i].frequency, e.frequency[i], 2e-3) << "mode " << modes[i].number;
    // The fixed part covers the rounding of two printed decimals, the relative part grows with the
    // band: an intensity of 50 may differ by 0.006 + 0.005 = 0.011.
    EXPECT_NEAR(ir[i], e.intensity[i], 0.006 + 1e-4 * e.intensity[i]) << "mode " << modes[i].number;
  }
}

// Writes the model as an archive and runs vibmol on it. The caller owns the directory, so it can
// read the result files afterwards.
RunResult runModel(const TempDir& dir, const Model& m, const std::string& input,
                   const std::string& stem = "mol") {
  writeFile(dir / (stem + ".arch"), wrap(entryText(m)));
  // The coordinate file is written only for a Z-matrix model, so the other tests show that the
  // archive alone is enough.
  if (m.zMatrix) writeFile(dir / (stem + ".xyz"), xyzText(m));
  return vibmol(dir, stem, input);
}

TEST(VibmolRun, NonLinearMolecule) {
  TempDir dir;
  const Model m = ammonia();
  const RunResult r = runModel(dir, m, "y\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string report = readFile(dir / "mol.out");
  checkAnalysis(report, 0, expectedFor(m, m.masses(), 6), 7);
  // Twelve coordinates: every mode record continues on a second line.
  EXPECT_NE(report.find("\n" + std::string(26, ' ')), std::string::npos);

  // APT charges are the model's point charges.
  const auto apt = splitLines(readFile(dir / "mol.apt.xyz"));
  // The atom count, a title and one line for each of the four atoms.
  ASSERT_EQ(apt.size(), 6u);
  EXPECT_EQ(apt[0], "            4");
  EXPECT_EQ(apt[1], "mol                  APT population analysis");
  // The charge starts at column 52. One -0.9 and three 0.3 add up to zero, as they must for a
  // neutral molecule.
  EXPECT_EQ(apt[2].substr(52), " -0.9000");
  for (int a = 3; a < 6; ++a) EXPECT_EQ(apt[a].substr(52), "  0.3000");

  // A zero gradient: the new coordinates are the old ones.
  const auto xyznew = splitLines(readFile(dir / "mol.xyznew"));
  ASSERT_EQ(xyznew.size(), 4u);
  EXPECT_EQ(xyznew[1], "H         0.0000000000        0.9377000000       -0.2714000000");

  // Six eigenvalues on the first line, then an empty line and the rest.
  const auto lines = splitLines(report);
  const auto at = std::find(lines.begin(), lines.end(), "CALCULATED EIGENVALUES");
  ASSERT_NE(at, lines.end());
  // Makes sure that at[1] to at[5] exist before they are read.
  ASSERT_GT(lines.end() - at, 5);
  EXPECT_EQ(at[1], "");
  // Each eigenvalue takes 15 characters, so a full line of six has 90. The second group is the 12
  // - 6 = 6 vibrations and fills a line as well.
  EXPECT_EQ(at[2].size(), 90u);
  EXPECT_EQ(at[3], "");
  EXPECT_EQ(at[4].size(), 90u);

  // Mode files of the first analysis: the collection and one file per mode.
  EXPECT_TRUE(fs::exists(dir / "mol.nomos.xyz"));
  // The files are numbered by vibration from 1, unlike the report, where the same modes are 7 to
  // 12.
  for (int k = 1; k <= 6; ++k)
    EXPECT_TRUE(fs::exists(dir / ("mol.nomo." + std::to_string(k) + ".xyz"))) << k;
  EXPECT_FALSE(fs::exists(dir / "mol.nomo.7.xyz"));
  EXPECT_NE(r.out.find("\n  Frequencies & IR-intensities are calculated\n"
                       "    for masses of most abundant isotopes\n"),
            std::string::npos);
  // Skipped internal part: none of its sections.
  EXPECT_EQ(report.find("B-MATRIX"), std::string::npos);
  EXPECT_EQ(report.find("CARTESIAN FORCE CONSTANT MATRIX"), std::string::npos);
}

TEST(VibmolRun, LinearMolecule) {
  TempDir dir;
  const Model m = linearHcn();
  const RunResult r = runModel(dir, m, "y\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = readFile(dir / "mol.out");
  // Three atoms on a line have 9 coordinates and 5 external modes, so four vibrations remain,
  // numbered from 6.
  checkAnalysis(report, 0, expectedFor(m, m.masses(), 5), 6);
  const auto lines = splitLines(report);
  const auto at = std::find(lines.begin(), lines.end(), "CALCULATED EIGENVALUES");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[2].size(), 75u);  // five external eigenvalues
}

TEST(VibmolRun, NoPointGroupSetsNothingAside) {
  TempDir dir;
  Model m = water();
  // Without a point group the program cannot tell how many modes are external, so all nine
  // eigenvalues count as vibrations and numbering starts at 1.
  m.pointGroup = "";
  const RunResult r = runModel(dir, m, "y\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = readFile(dir / "mol.out");
  const auto lines = splitLines(report);
  const auto at = std::find(lines.begin(), lines.end(), "CALCULATED EIGENVALUES");
  ASSERT_NE(at, lines.end());
  ASSERT_GT(lines.end() - at, 5);
  EXPECT_EQ(at[1], "");
  EXPECT_EQ(at[2], "");  // the empty list of external eigenvalues
  EXPECT_EQ(at[3], "");
  // Nine values of 15 characters: six on the first line (90) and three on the next (45).
  EXPECT_EQ(at[4].size(), 90u);
  EXPECT_EQ(at[5].size(), 45u);
  const auto modes = lMatrixModes(report);
  const auto nu = modelFrequencies(m, m.masses());
  ASSERT_EQ(modes.size(), 9u);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(modes[k].number, k + 1);
    // The six zero eigenvalues give frequencies of a few tenths of cm-1 at most.
    EXPECT_NEAR(modes[k].frequency, nu[k], k < 6 ? 1.0 : 2e-3) << k;
  }
}

TEST(VibmolRun, ZMatrixArchiveTakesTheAtomsFromXyz) {
  TempDir dir;
  Model m = water();
  // The flag changes both the archive and runModel, which now writes the xyz file too. The results
  // must equal those of the Cartesian path.
  m.zMatrix = true;
  const RunResult r = runModel(dir, m, "y\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" archive record contains Z-matrix rather than\n"
                       " Cartesian coordinates --- reading from .xyz file\n"),
            std::string::npos);
  checkAnalysis(readFile(dir / "mol.out"), 0, expectedFor(m, m.masses(), 6), 7);
}

TEST(VibmolRun, SaddlePointShowsTheImaginaryModeNegative) {
  TempDir dir;
  Model m;
  // Only the atoms are taken from water, so the Hessian consists of just the three stretches added
  // below. The negative H-H constant makes the molecule unstable along one motion.
  m.atoms = water().atoms;
  m.addStretch(0, 1, 0.52);
  m.addStretch(0, 2, 0.52);
  m.addStretch(1, 2, -0.09);
  // The gradient is not zero, but each of its x, y and z components sums to zero over the atoms,
  // so there is no net force.
  m.gradient = {0.0, 0.0, 0.002, 0.0, 0.001, -0.001, 0.0, -0.001, -0.001};
  const RunResult r = runModel(dir, m, "y\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = readFile(dir / "mol.out");
  const Expected e = expectedFor(m, m.masses(), 6);
  int negative = 0;
  for (double f : e.frequency) negative += f < 0;
  // Checks the model before the program: without exactly one negative frequency the comparison
  // would not test the imaginary mode.
  ASSERT_EQ(negative, 1);
  checkAnalysis(report, 0, e, 7);
}

TEST(VibmolRun, TwoIsotopomersInARow) {
  TempDir dir;
  const Model m = ammonia();
  // Skip the internal part; then an isotopomer with one changed atom, atom 2 to mass number 2;
  // then another with atom 3 to mass number 2, typed with a comma; then stop.
  const RunResult r = runModel(dir, m, "y\ny\n1\n2 2\ny\n1\n3,2\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = readFile(dir / "mol.out");
  std::vector<double> masses = m.masses();
  checkAnalysis(report, 0, expectedFor(m, masses, 6), 7);
  // Masses are stored once per coordinate, so atom 2 owns entries 3 to 5 and atom 3 entries 6 to
  // 8.
  for (int t = 3; t < 6; ++t) masses[t] = 2.014;
  checkAnalysis(report, 1, expectedFor(m, masses, 6), 7);
  for (int t = 6; t < 9; ++t) masses[t] = 2.014;  // the first change stays
  checkAnalysis(report, 2, expectedFor(m, masses, 6), 7);
  EXPECT_NE(r.out.find(" Isotopomer:\n 14.0  2.0  1.0  1.0\n"), std::string::npos);
  EXPECT_NE(r.out.find(" Isotopomer:\n 14.0  2.0  2.0  1.0\n"), std::string::npos);
  // The first pass has nothing to compare with, so three passes give two overlap tables but three
  // atom lists.
  EXPECT_EQ(countOf(report, "OVERLAP WITH MODES FOR MOST ABUNDANT ISOTOPOMER (>5%)"), 2u);
  EXPECT_EQ(countOf(report, "atoms, coordinates & mass"), 3u);
  // (10X,I5,3X,A2,4F12.7) of atom 2 with its new mass.
  EXPECT_NE(report.find("\n              2   H    0.0000000   0.9377000  -0.2714000   2.0140000\n"),
            std::string::npos);
}

TEST(VibmolRun, UnchangedIsotopomerOverlapsItsOwnModes) {
  TempDir dir;
  const Model m = ammonia();
  // Zero changed atoms is a valid answer: the pass runs with the old masses.
  const RunResult r = runModel(dir, m, "y\ny\n0\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = readFile(dir / "mol.out");
  const auto p = report.find("OVERLAP WITH MODES FOR MOST ABUNDANT ISOTOPOMER (>5%)");
  ASSERT_NE(p, std::string::npos);
  const auto lines = splitLines(report.substr(p));
  const auto modes = lMatrixModes(report, 1);
  ASSERT_EQ(modes.size(), 6u);
  for (int t = 1; t <= 6; ++t) {
    // (5X,I3,'.',4X,F8.2,2X,...): the mode, its frequency, then itself at 100 %.
    char head[40];
    // The longest text has 33 characters, so it fits the buffer with its end mark. Mode t stands
    // on line t + 1, after the heading and one more line.
    std::snprintf(head, sizeof head, "     %3d.    %8.2f  %3d( 100.)", t, modes[t - 1].frequency, t);
    ASSERT_GT(lines.size(), static_cast<std::size_t>(t + 1));
    EXPECT_EQ(lines[t + 1].substr(0, std::strlen(head)), head) << lines[t + 1];
  }
}

TEST(VibmolRun, CodeFromTheConsoleAndReplacedReport) {
  TempDir dir;
  const Model m = water();
  writeFile(dir / "w.arch", wrap(entryText(m)));
  // Fills the old report with text that can be recognised, so any remainder of it after the run
  // would show.
  writeFile(dir / "w.out", std::string(5000, 'x'));
  // Only the first word of the answer is the code; the rest of the line is ignored and does not
  // answer the next question.
  const RunResult r = vibmol(dir, "", "w extra words\ny\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("identification code of the system ? ", 0), 0u);
  const std::string report = readFile(dir / "w.out");
  EXPECT_EQ(report.find("xxxxx"), std::string::npos);
  EXPECT_EQ(report.rfind("\n       atoms & coordinates\n", 0), 0u);
}

TEST(VibmolRun, EndOfInputAtTheIsotopomerQuestionEndsNormally) {
  TempDir dir;
  // The input ends after the skip question is answered. Here that counts as no further isotopomer,
  // while the end of input at the skip question itself is an error.
  const RunResult r = runModel(dir, water(), "y\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("  for another isotopomer ? "), std::string::npos);
}

}  // namespace
