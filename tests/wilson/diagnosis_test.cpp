// The diagnosis of a coordinate set on the slips users make: a dependent
// set (its combination checked against B), an incomplete one, a linear bend
// about the wrong centre, undefined primitives; and code 21 after a partial
// dialogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "coords/dialogue.hpp"
#include "molecules.hpp"
#include "textio/textio.hpp"
#include "wilson/diagnosis.hpp"
#include "wilson/wilson.hpp"

namespace {

using namespace vibmol;

struct Diagnosed {
  int q = 0;
  std::vector<std::vector<double>> rows;  // B rows as built, per Angstrom or rad per Angstrom
  wilson::SetDiagnosis d;
};

// Cards from "bmat" to the end card: read, built, diagnosed.
Diagnosed diagnoseText(const Molecule& m, const std::string& text, int external) {
  auto set = std::make_unique<coords::InternalCoordinateSet>();
  std::istringstream in(text);
  std::ostringstream report, console;
  coords::readCoordinateCards(in, "cards", *set, console);
  const int n3 = 3 * m.atomCount;
  const auto n = static_cast<std::size_t>(m.atomCount);
  const int ld = std::max(1, wilson::coordinateCapacity(*set));
  std::vector<double> b(static_cast<std::size_t>(ld * n3));
  Diagnosed r;
  r.q = wilson::buildBMatrix(n3, b, ld, std::span<const double>(m.x.data(), n),
                             std::span<const double>(m.y.data(), n),
                             std::span<const double>(m.z.data(), n), *set, report, console, 0);
  std::vector<double> t(static_cast<std::size_t>(n3 * r.q));
  for (int i = 0; i < r.q; ++i) {
    std::vector<double> row(static_cast<std::size_t>(n3));
    for (int x = 0; x < n3; ++x) {
      row[static_cast<std::size_t>(x)] = b[static_cast<std::size_t>(x * ld + i)];
      t[static_cast<std::size_t>(x * r.q + i)] = row[static_cast<std::size_t>(x)];
    }
    r.rows.push_back(row);
  }
  r.d = wilson::diagnoseCoordinateSet(
      r.q, t, r.q, std::span<const double>(m.massPerCoordinate.data(), static_cast<std::size_t>(n3)),
      *set, m, external);
  return r;
}

// Cards in shorthand ("K STRE 1 2": mark, type, atoms; weight +1.).
Diagnosed diagnose(const Molecule& m, const std::vector<std::string>& cards, int external = 6) {
  std::string text = "bmat\n";
  for (const std::string& c : cards) {
    std::istringstream in(c);
    std::string mark, type;
    in >> mark >> type;
    char line[81];
    double a[4] = {0, 0, 0, 0};
    for (double& v : a) in >> v;
    std::snprintf(line, sizeof line, "%c         +1.       %-4s      %10.4f%10.4f%10.4f%10.4f",
                  mark[0], type.c_str(), a[0], a[1], a[2], a[3]);
    text += std::string(line) + "\n";
  }
  return diagnoseText(m, text + "STOP\n", external);
}

// The weights of a printed combination, by coordinate (1-based).
std::vector<std::pair<int, double>> weightsOf(const std::string& line) {
  std::vector<std::pair<int, double>> w;
  const std::regex term(R"(([-+]?) ?(\d+\.\d\d) S(\d+))");
  const std::string tail = line.substr(line.find(": ") + 2);
  for (auto it = std::sregex_iterator(tail.begin(), tail.end(), term); it != std::sregex_iterator(); ++it)
    w.emplace_back(std::stoi((*it)[3]), ((*it)[1] == "-" ? -1.0 : 1.0) * std::stod((*it)[2]));
  return w;
}

TEST(Diagnosis, WaterWithOnlyItsStretchesMissesTheBendOfTheHydrogens) {
  const Diagnosed r = diagnose(wtest::water(), {"K STRE 1 2", "K STRE 1 3"});
  EXPECT_FALSE(r.d.dependent);
  EXPECT_EQ(r.d.rank, 2);
  EXPECT_EQ(r.d.uncoveredCount, 1);
  EXPECT_FALSE(r.d.usable());
  // The bend at fixed bond lengths and centre of mass moves both hydrogens
  // alike (they come in atom order). A hydrogen moves (a, b) with
  // a = -b (1 + 2 mH/mO) cot 52.25 deg, the oxygen 2 (mH/mO) b, so the
  // oxygen's mass-weighted share is 4 (mH/mO) / (1 + (a/b)^2) = 0.14 of a
  // hydrogen's: above a tenth, it is named last.
  EXPECT_EQ(r.d.lines(), std::vector<std::string>{
                             " the set covers 2 of 3 vibrational motions: 1 not covered; atoms "
                             "moving most: 2, 3, 1"});
}

TEST(Diagnosis, AStretchTypedTwiceIsNamedWithItsTwinAndTheSetIsIncomplete) {
  const Diagnosed r = diagnose(wtest::water(), {"K STRE 1 2", "K BEND 2 3 1", "K STRE 1 2"});
  EXPECT_TRUE(r.d.dependent);
  EXPECT_EQ(r.d.rank, 2);
  ASSERT_EQ(r.d.dependentLines.size(), 1U);
  // S1 - S3 = 0 exactly, as a unit vector: weights 1/sqrt(2).
  EXPECT_EQ(r.d.dependentLines[0], " coordinates 1 and 3 are dependent: 0.71 S1 - 0.71 S3 = 0");
  // What is missing is the other O-H stretch at a fixed centre of mass:
  // hydrogen 3 moves, the oxygen (and the rigid O-H2 with it) about mH/mO as
  // far, a share of about mH/mO = 0.06 of hydrogen 3's: only 3 is named.
  EXPECT_EQ(r.d.incompleteLine,
            " the set covers 2 of 3 vibrational motions: 1 not covered; atoms moving most: 3");
  EXPECT_TRUE(std::isinf(r.d.conditionNumber));
}

TEST(Diagnosis, TheFusionBondTorsionOfNaphthaleneIsACombinationOfItsRingCoordinates) {
  // The automatic set less its last coordinate, plus the torsion about the
  // fusion bond as code 2 writes it: a set as the dialogue lets one build.
  const Molecule m = wtest::acene(2);
  std::ostringstream cards, answers, listing, console;
  coords::ListingFile file;
  file.redirect = &listing;
  const std::span<const double> masses(m.massPerCoordinate.data(), static_cast<std::size_t>(3 * m.atomCount));
  wilson::completeCoordinateSet(m, masses, 6, "", cards, answers, file, console);
  std::string text = cards.str();
  text.erase(text.rfind("\nK") + 1);  // the last coordinate and the end card
  // The fusion atoms are the two carbons with three carbon neighbours.
  std::vector<coords::BondPair> bonds;
  coords::buildBondTable(m, bonds);
  std::vector<std::vector<int>> carbons(static_cast<std::size_t>(m.atomCount));
  for (const auto& p : bonds)
    if (m.atomicNumber[p.i] == 6 && m.atomicNumber[p.j] == 6) {
      carbons[static_cast<std::size_t>(p.i)].push_back(p.j);
      carbons[static_cast<std::size_t>(p.j)].push_back(p.i);
    }
  std::vector<int> fusion;
  for (int a = 0; a < m.atomCount; ++a)
    if (carbons[static_cast<std::size_t>(a)].size() == 3) fusion.push_back(a);
  ASSERT_EQ(fusion.size(), 2U);
  const int f = fusion[0], g = fusion[1];
  char card[81];
  bool first = true;
  for (int x : carbons[static_cast<std::size_t>(f)])
    for (int y : carbons[static_cast<std::size_t>(g)]) {
      if (x == g || y == f) continue;
      std::snprintf(card, sizeof card, "%c         +1.       TORS      %10.4f%10.4f%10.4f%10.4f\n",
                    first ? 'K' : ' ', x + 1.0, f + 1.0, g + 1.0, y + 1.0);
      text += card;
      first = false;
    }
  text += "STOP\n";
  const Diagnosed r = diagnoseText(m, "bmat\n" + text, 6);
  ASSERT_EQ(r.q, 48);
  EXPECT_TRUE(r.d.dependent);
  ASSERT_FALSE(r.d.dependentLines.empty());
  EXPECT_EQ(wtest::rankOf(r.rows, 1e-7), r.d.rank);
  EXPECT_TRUE(r.d.warnings.empty()) << r.d.warnings.front();  // a bonded chain
  for (const std::string& line : r.d.dependentLines) {
    EXPECT_NE(line.find(" S48"), std::string::npos) << line;  // the torsion takes part
    // The printed combination of B rows vanishes to its two decimals.
    std::vector<double> sum(r.rows[0].size(), 0.0);
    double scale = 0.0;
    for (auto [k, w] : weightsOf(line)) {
      double norm = 0.0;
      for (std::size_t x = 0; x < sum.size(); ++x) {
        sum[x] += w * r.rows[static_cast<std::size_t>(k - 1)][x];
        norm += r.rows[static_cast<std::size_t>(k - 1)][x] * r.rows[static_cast<std::size_t>(k - 1)][x];
      }
      scale += std::fabs(w) * std::sqrt(norm);
    }
    double residual = 0.0;
    for (double v : sum) residual += v * v;
    EXPECT_LT(std::sqrt(residual), 0.02 * scale) << line;
  }
}

TEST(Diagnosis, ALinearBendAboutTheWrongCentreIsWarnedAboutAndTheRightOneIsNot) {
  // HCN: C1 bonded to N2 and H3. Typed 3 2 1 the centre is N2.
  const Molecule m = wtest::hcn();
  const Diagnosed wrong =
      diagnose(m, {"K STRE 1 2", "K STRE 1 3", "K LIN1 3 1 2 -1", "K LIN2 3 1 2 -1"}, 5);
  const std::string what = ", linear bend 3-2-1: atom 2 is not bonded to atom 3, the angle is "
                           "0.0 degrees, more than 10 from 180";
  EXPECT_EQ(wrong.d.warnings, (std::vector<std::string>{" WARNING: coordinate 3" + what,
                                                         " WARNING: coordinate 4" + what}));
  const Diagnosed right =
      diagnose(m, {"K STRE 1 2", "K STRE 1 3", "K LIN1 3 2 1 -1", "K LIN2 3 2 1 -1"}, 5);
  EXPECT_TRUE(right.d.lines().empty());
  EXPECT_TRUE(right.d.usable());
  EXPECT_GT(right.d.conditionNumber, 1.0);
}

TEST(Diagnosis, EachUnusualBondingPatternGetsOneLine) {
  // Water: O1-H2 and O1-H3 bonded, H2-H3 not.
  const Diagnosed r = diagnose(wtest::water(), {"K STRE 2 3", "K BEND 1 3 2", "K STRE 1 2"});
  EXPECT_EQ(r.d.warnings,
            (std::vector<std::string>{" WARNING: coordinate 1, stretch 2-3: atom 2 is not bonded to atom 3",
                                      " WARNING: coordinate 2, bend 1-2-3: atom 2 is not bonded to atom 3"}));
}

TEST(Diagnosis, UndefinedPrimitivesAreNamedAndMakeTheSetUnusable) {
  // CO2 on a line (not declared linear) with an ordinary bend; and a
  // molecule with two atoms at one point.
  const Molecule co2 = wtest::build({{6, 0, 0, 0}, {8, 0, 0, 1.16}, {8, 0, 0, -1.16}});
  const Diagnosed bend = diagnose(co2, {"K STRE 1 2", "K STRE 1 3", "K BEND 2 3 1"});
  EXPECT_EQ(bend.d.undefinedLines,
            std::vector<std::string>{" coordinate 3, bend 2-1-3: undefined, its atoms are on a line (180.0 degrees)"});
  EXPECT_FALSE(bend.d.usable());
  const Molecule twin = wtest::build({{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, 0.96, 0, 0}});
  const Diagnosed stretch = diagnose(twin, {"K STRE 1 2", "K STRE 2 3"});
  ASSERT_FALSE(stretch.d.undefinedLines.empty());
  EXPECT_EQ(stretch.d.undefinedLines[0],
            " coordinate 2, stretch 2-3: undefined, the two atoms are at the same point");
  EXPECT_FALSE(stretch.d.usable());
}

TEST(Completion, CodeTwentyOneAfterAPartialDialogueKeepsTheTypedCoordinatesFirst) {
  // Naphthalene: the user types the stretches and the first ring, then 21.
  const Molecule m = wtest::acene(2);
  std::vector<coords::BondPair> bonds;
  coords::buildBondTable(m, bonds);
  const auto rings = coords::smallestSetOfSmallestRings(m.atomCount, bonds);
  std::string script = "1\n12\n";
  for (int a : rings[0]) script += std::to_string(a + 1) + " ";
  script += "\n21\n";
  std::istringstream in(script);
  std::ostringstream out, typed, answers, listing, added;
  textio::Console console(in, out);
  coords::ListingFile file;
  file.redirect = &listing;
  ASSERT_EQ(coords::coordinateDialogue(console, typed, answers, file, m, 6),
            coords::DialogueEnd::completionAsked);
  const std::span<const double> masses(m.massPerCoordinate.data(), static_cast<std::size_t>(3 * m.atomCount));
  const wilson::CompletedSet set =
      wilson::completeCoordinateSet(m, masses, 6, typed.str(), added, answers, file, out);
  ASSERT_TRUE(set.complete());
  // 19 stretches and the ring's 6 coordinates stay first, as typed.
  for (int k = 0; k < 25; ++k)
    EXPECT_EQ(set.coordinates[static_cast<std::size_t>(k)].origin, wilson::CoordinateOrigin::typed);
  for (int k = 25; k < 48; ++k)
    EXPECT_NE(set.coordinates[static_cast<std::size_t>(k)].origin, wilson::CoordinateOrigin::typed);
  // The card file is the typed cards, then the added ones and the end card.
  const std::string file1 = typed.str() + added.str();
  EXPECT_EQ(file1.substr(file1.size() - 5), "STOP\n");
  // The recipes added are logged after the typed answers, as if typed.
  EXPECT_EQ(answers.str().substr(0, 12), "    1\n   12\n");
  // Neither ring is repeated: the typed ring's own recipe adds nothing.
  int rings12 = 0;
  for (const auto& a : set.answers) rings12 += a.code == 12 ? 1 : 0;
  EXPECT_EQ(rings12, 1);
}

TEST(Completion, WaterFromItsStretchesGetsTheBendOfCodeThirteen) {
  const Molecule m = wtest::water();
  std::ostringstream cards, answers, listing, console;
  coords::ListingFile file;
  file.redirect = &listing;
  const std::string typed = "nato         3.00000\nprin\nbmat\n"
                            "K         +1.       STRE        1.        2.\n"
                            "K         +1.       STRE        1.        3.\n";
  const std::span<const double> masses(m.massPerCoordinate.data(), 9);
  const wilson::CompletedSet set =
      wilson::completeCoordinateSet(m, masses, 6, typed, cards, answers, file, console);
  // The stretches of code 1 repeat the typed ones and are all dropped.
  EXPECT_EQ(cards.str(), "K         +1.       BEND        2.        3.        1.\nSTOP\n");
  EXPECT_EQ(answers.str(), "   13\n    2    3    1\n");
  ASSERT_EQ(set.coordinates.size(), 3U);
  EXPECT_EQ(set.coordinates[2].origin, wilson::CoordinateOrigin::natural);
  EXPECT_EQ(set.coordinates[2].groupCode, 13);
  EXPECT_EQ(set.answers, (std::vector<coords::GroupAnswer>{{13, {2, 3, 1}}}));
  EXPECT_EQ(wilson::completedSetLines(set, 2.25),
            (std::vector<std::string>{" coordinate 1: typed", " coordinate 2: typed",
                                      " coordinate 3: natural, group code 13",
                                      " 3 coordinates, 1 natural, 0 single primitives; "
                                      "condition number of G 2.25"}));
  // Four significant digits, whatever the size: the rest is rounding.
  EXPECT_EQ(wilson::completedSetLines(set, 32747986.7).back(),
            " 3 coordinates, 1 natural, 0 single primitives; condition number of G 3.275e+07");
  EXPECT_EQ(wilson::completedSetLines(set, 489.8249).back(),
            " 3 coordinates, 1 natural, 0 single primitives; condition number of G 489.8");
}

}  // namespace

namespace {

struct DialogueSet {
  const char* name;
  const char* log;      // "ex:" under the examples folder, else a real log
  const char* answers;  // "ex:" under the examples folder, else the run tests' answers
};

std::string located(const std::string& p, const char* examples, const char* other) {
  if (p.rfind("ex:", 0) == 0) return std::string(examples) + "/" + p.substr(3);
  return std::string(other) + "/" + p;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class DialogueSets : public ::testing::TestWithParam<DialogueSet> {};

// The sets the examples and the whole-run tests build through the dialogue
// pass every check without a word.
TEST_P(DialogueSets, RaiseNoWarningAndPassEveryCheck) {
  const DialogueSet& c = GetParam();
  const std::string log = located(c.log, VIBMOL_EXAMPLES_DIR, VIBMOL_DATA_DIR "/logs");
  const std::string answers = located(c.answers, VIBMOL_EXAMPLES_DIR, VIBMOL_TEST_DIR "/run/answers");
  Molecule m;
  if (!std::filesystem::exists(log)) GTEST_SKIP() << log << " is not here";
  ASSERT_TRUE(wtest::readLogGeometry(log, m));
  std::string script = slurp(answers);
  script.erase(0, script.find('\n') + 1);  // the answer to " skip internal part "
  std::istringstream in(script);
  std::ostringstream out, cards, log4, listing;
  textio::Console console(in, out);
  coords::ListingFile file;
  file.redirect = &listing;
  const int external = wtest::externalModes(m);
  ASSERT_EQ(coords::coordinateDialogue(console, cards, log4, file, m, external),
            coords::DialogueEnd::finished);
  const std::string text = cards.str();
  const Diagnosed r = diagnoseText(m, text.substr(text.find("bmat\n")), external);
  EXPECT_EQ(r.q, 3 * m.atomCount - external);
  EXPECT_TRUE(r.d.usable());
  EXPECT_TRUE(r.d.lines().empty()) << r.d.lines().front();
}

const DialogueSet kDialogueSets[] = {
    {"water", "ex:water.log", "ex:water.answers"},
    {"hcn", "ex:hcn.log", "ex:hcn.answers"},
    {"nopg", "ex:nopg.log", "ex:nopg.answers"},
    {"zmat", "ex:zmat.log", "ex:zmat.answers"},
    {"saddle", "ex:saddle.log", "ex:saddle.answers"},
    {"chain", "ex:chain.log", "ex:chain.answers"},
    {"h2o", "h2o_g4_multiarchive.log", "water_internal.answers"},
    {"methanol", "methanol_optfreq_pipe_crlf.log", "methanol.answers"},
    {"divinylbenzene", "dvb_freq_hpmodes_c2h.log", "divinylbenzene.answers"},
    {"hcn_real", "hcn_optfreq_linear_cinfv.log", "hcn.answers"},
};

INSTANTIATE_TEST_SUITE_P(Runs, DialogueSets, ::testing::ValuesIn(kDialogueSets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogueSets, TheSameBendTwiceIsNamedAsDependent) {
  const Molecule m = wtest::water();
  std::string script = slurp(VIBMOL_TEST_DIR "/run/answers/water_dependent.answers");
  script.erase(0, script.find('\n') + 1);
  std::istringstream in(script);
  std::ostringstream out, cards, log4, listing;
  textio::Console console(in, out);
  coords::ListingFile file;
  file.redirect = &listing;
  coords::coordinateDialogue(console, cards, log4, file, m, 6);
  const std::string text = cards.str();
  const Diagnosed r = diagnoseText(m, text.substr(text.find("bmat\n")), 6);
  EXPECT_TRUE(r.d.dependent);
  ASSERT_EQ(r.d.dependentLines.size(), 1U);
  EXPECT_NE(r.d.dependentLines[0].find("0.71 S"), std::string::npos) << r.d.dependentLines[0];
  EXPECT_NE(r.d.dependentLines[0].find("- 0.71 S"), std::string::npos) << r.d.dependentLines[0];
}

}  // namespace
