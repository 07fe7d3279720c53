// The dialogue as a whole: header of the card file, explanation and menu,
// the answer log, count check, bond table, and the answers it asks again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coords/cards.hpp"
#include "coords/dialogue.hpp"
#include "coords_support.hpp"

namespace {

using vibmol::coords::BondPair;
using vibmol::textio::RunError;

// Plays scripted answers to the coordinate dialogue and compares what comes out: the card file,
// the log of answers, the console text and the listing. runDialogue feeds the whole script as one
// stream and returns the results as strings; tests that need the return value, the unread input or
// a file of their own call coordinateDialogue directly. The last tests call the bond table, the
// three-digit text and the upper-casing without a dialogue. Atom numbers typed in a script count
// from 1, those in a BondPair from 0. The two long texts below must match character for character,
// spelling and trailing blanks included.
const char* const kExplanation =
      "\n"
      " Construction of 3N-6 internal coordinates\n"
      "\n"
      " To construct the 3N-6 (N atoms, nonlinear molecules)\n"
      " or 3N-5 (linear molecules) set of internal\n"
      " coordinates, loop through the functional entities\n"
      " of your molecule by chosing appropriate identification\n"
      " codes from the list given below. When an ident-code\n"
      " is chosen the program will ask for the sequence numbers\n"
      " of the atoms of the functional entity; supply sequence\n"
      " numbers separated either by blancos's or comma's.\n"
      " MIND : + all streches are automaticaly included when\n"
      "          ident-code 1 is chosen\n"
      "        + ident-code -1 will tell you the number of \n"
      "          coordinates already constructed\n"
      "        + process is ended when ident-code 0 is chosen\n"
      "        + when the torsions ident-code 2 is chosen, only\n"
      "          the bond around which torsional motion occurs\n"
      "          need to be given. The program will construct\n"
      "          a linear combination of all torsions found.\n"
      "          ring torsions are included automaticaly when\n"
      "          a ring ident-code is chosen.\n";

// The first newline closes the open prompt line and the second leaves a blank one. Tests below
// look for "\n\ngroup ident-codes" right after a reply, so changing the top of the menu breaks
// them as well as the full comparison.
const char* const kMenu =
      "\n"
      "\n"
      "group ident-codes :   0:END       -1:check 3N-5 or 3N-6             \n"
      "\n"
      " 1:bond stretches                  2:torsions                       \n"
      " 3:methyl(sp3) X-CH3               4:methylene(sp3) X-CH2-Y         \n"
      " 5:methylene(sp2) H-C(=X)-H        6:methyne(sp2) Y-C(=X)-H         \n"
      " 7:methyne(sp3) H-C-XYZ            8:amino  X-NH2                   \n"
      " 9:imino  X-NH-Y                  10:4-ring                         \n"
      "11:5-ring                         12:6-ring                         \n"
      "13:OH-bend  X-O-H                 14:CH2 in ring  X-CH2-Y           \n"
      "15:X=C on ring  A-C(=X)-B         16:CH on 2 rings                  \n"
      "17:7-ring                         18:spiro-atom                     \n"
      "19:linear bend                    20:X-C on ring  A-C(-X)-B         \n"
      "21:complete the set automatically                                   \n";

TEST(Dialogue, EndedAtOnceWritesOnlyTheFrameOfTheCardFile) {
  const coordtest::DialogueRun run = coordtest::runDialogue(coordtest::water(), "0\n");
  EXPECT_EQ(run.cards, "nato         3.00000\nprin\nbmat\nSTOP\n");
  EXPECT_EQ(run.answers, "    0\n");
  // The listing file comes into being with the first thing listed, so a run that lists nothing
  // leaves no file behind.
  EXPECT_FALSE(run.listingWritten);
  // Explanation, one menu, the prompt left open on its line.
  EXPECT_EQ(run.console, std::string(kExplanation) + kMenu + "\n GROUP CODE = ");

  // The frame alone must be readable again. The end card is stored as an entry too, so a file
  // without coordinates gives a count of 1, not 0.
  std::istringstream in(run.cards);
  std::ostringstream console;
  vibmol::coords::InternalCoordinateSet set;
  vibmol::coords::readCoordinateCards(in, "chan.1", set, console);
  ASSERT_EQ(set.count, 1);
  EXPECT_EQ(set.cards[0].mark, 'S');
}

// The number is right-justified to end in column 20: four letters, then a field of 16. With 3
// atoms nine blanks come before "3.00000", with 100 atoms only seven before "100.00000".
TEST(Dialogue, AtomCountLineCarriesNAsAReal) {
  const coordtest::DialogueRun run = coordtest::runDialogue(coordtest::looseAtoms(100), "0\n");
  EXPECT_EQ(run.cards.substr(0, run.cards.find('\n')), "nato       100.00000");
}

// The required number is 3 * atoms - externalModes: 9 - 6 = 3 for water, 9 - 5 = 4 for three atoms
// in a line, 24 - 6 = 18 for ethane.
struct CountCase {
  const char* name;
  vibmol::Molecule molecule;
  int externalModes;
  const char* script;
  const char* expected;  // the three lines of the last count check
};

TEST(Dialogue, CountCheckReportsDefinedRequiredAndWhatIsMissing) {
  // The count adds up requests and does not look for duplicates: code 1 given twice on water makes
  // 2 + 2 = 4 against 3 required, and that gets the same "enough" reply as an exact 3. One linear
  // bend counts as two coordinates, so 4 - 2 = 2 are still missing in the linear case.
  const std::vector<CountCase> cases = {
      {"at_start_water", coordtest::water(), 6, "-1\n0\n",
       "            0 coordinates were already defined\n"
       "  for this molecule            3 are required\n"
       " Seems you'd better define           3 additional ones\n"},
      {"after_stretches_water", coordtest::water(), 6, "1\n-1\n0\n",
       "            2 coordinates were already defined\n"
       "  for this molecule            3 are required\n"
       " Seems you'd better define           1 additional ones\n"},
      {"complete_water", coordtest::water(), 6, "1\n13\n2 3 1\n-1\n0\n",
       "            3 coordinates were already defined\n"
       "  for this molecule            3 are required\n"
       " That should be enough\n"},
      {"stretches_twice_water", coordtest::water(), 6, "1\n1\n-1\n0\n",
       "            4 coordinates were already defined\n"
       "  for this molecule            3 are required\n"
       " That should be enough\n"},
      {"linear_three_atoms", coordtest::looseAtoms(3), 5, "19\n1 2 3 -2\n-1\n0\n",
       "            2 coordinates were already defined\n"
       "  for this molecule            4 are required\n"
       " Seems you'd better define           2 additional ones\n"},
      // A torsion request counts one even when it finds nothing.
      {"torsion_not_bonded", coordtest::ethane(), 6, "2\n3 6\n2\n0 1\n-1\n0\n",
       "            2 coordinates were already defined\n"
       "  for this molecule           18 are required\n"
       " Seems you'd better define          16 additional ones\n"},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const coordtest::DialogueRun run =
        coordtest::runDialogue(c.molecule, c.script, c.externalModes);
    // The answer is not echoed: the first line follows the open prompt.
    const std::string block = std::string(" GROUP CODE = ") + c.expected + "\n\ngroup ident-codes";
    // The searched block runs from the open prompt to the next menu, so it also fails if an extra
    // line slips in before, between or after the three expected ones. The full console text is
    // printed on failure.
    EXPECT_NE(run.console.find(block), std::string::npos) << run.console;
  }
}

// Code 1 takes no atom numbers: it finds the bonds itself, here 1-2 and 1-3, and the next answer
// read is already a group code. The H-H pair is too far apart to count as a bond.
TEST(Dialogue, StretchesOnWaterWriteTwoCoordinatesAndOnlyTheListingHeading) {
  const coordtest::DialogueRun run = coordtest::runDialogue(coordtest::water(), "1\n0\n");
  EXPECT_EQ(run.cards,
            "nato         3.00000\nprin\nbmat\n"
            "K         +1.       STRE        1.        2.\n"
            "K         +1.       STRE        1.        3.\n"
            "STOP\n");
  EXPECT_EQ(run.listing, "\n\n\n BOND LENGTHS (IN ANGSTROMS) \n\n");
  EXPECT_EQ(run.answers, "    1\n    0\n");
}

// The codes run from -1 to 21, so 22 is the first one too high. A rejected code leaves no trace in
// the answer log, which could therefore be replayed as a script without the slips.
TEST(Dialogue, GroupCodeOutOfRangeIsAskedAgainWithoutTheMenu) {
  const coordtest::DialogueRun run =
      coordtest::runDialogue(coordtest::water(), "31\n-7\n22\n13\n2 3 1\n0\n");
  EXPECT_EQ(run.answers, "   13\n    2    3    1\n    0\n");
  EXPECT_NE(run.console.find(" no group code 31, type it again\n"), std::string::npos);
  EXPECT_NE(run.console.find(" no group code -7, type it again\n"), std::string::npos);
  EXPECT_NE(run.console.find(" no group code 22, type it again\n"), std::string::npos);
  // One menu comes at the start and one after the finished bend. The prompt appears five times:
  // for 31, -7, 22 and 13 under the first menu, and for 0 under the second.
  EXPECT_EQ(coordtest::occurrences(run.console, "group ident-codes"), 2);
  EXPECT_EQ(coordtest::occurrences(run.console, " GROUP CODE = "), 5);
  // Nothing of the slips reached the cards: one bend only.
  EXPECT_EQ(coordtest::cardsOnly(run.cards), "K         +1.       BEND        2.        3.        1.\n");
}

// Calls the dialogue directly because the return value and the input left over both matter here,
// and runDialogue hands back neither.
TEST(Dialogue, CodeTwentyOneEndsItAndAsksForCompletionWithoutTheEndCard) {
  std::istringstream in("1\n21\n13\n");
  std::ostringstream out, cards, answers, listing;
  vibmol::textio::Console console(in, out);
  vibmol::coords::ListingFile file;
  // With redirect set, the listing goes to this stream and no path has to be given.
  file.redirect = &listing;
  const auto end = vibmol::coords::coordinateDialogue(console, cards, answers, file,
                                                      coordtest::water(), 6);
  EXPECT_EQ(end, vibmol::coords::DialogueEnd::completionAsked);
  // The stretches typed so far, no end card; 21 logged like any code; the
  // answer after it is not read.
  EXPECT_EQ(cards.str(), coordtest::joinLines({"nato_________3.00000", "prin", "bmat",
                                               "K_________+1._______STRE________1.________2.",
                                               "K_________+1._______STRE________1.________3."}));
  EXPECT_EQ(answers.str(), "    1\n   21\n");
  EXPECT_EQ(coordtest::occurrences(out.str(), " GROUP CODE = "), 2);
  // Getting exactly "13" shows that the dialogue took the line of the 21 with its newline and
  // nothing after it. Whoever reads the console next finds the following answer whole.
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "13");
}

// A number with a point is refused even when its value is whole, as with 3.0. The slip discards
// the whole answer: the 2 read before it and the 1 after it must not be kept, or the log would not
// show a plain 2 3 1.
TEST(Dialogue, UnreadableNumberIsAskedAgainAndNotLogged) {
  const coordtest::DialogueRun run = coordtest::runDialogue(coordtest::water(), "x1\n13\n2 3.0 1\n2 3 1\n0\n");
  EXPECT_EQ(run.answers, "   13\n    2    3    1\n    0\n");
  EXPECT_NE(run.console.find(" not a whole number: 'x1', type it again\n"), std::string::npos);
  EXPECT_NE(run.console.find(" not a whole number: '3.0', type it again\n"), std::string::npos);
}

// One wrong answer followed by a right one in the same script. The log in `answers` must hold the
// right one only.
struct AtomSlipCase {
  const char* name;
  vibmol::Molecule molecule;
  const char* script;
  const char* complaint;
  const char* prompt;  // shown twice: once, then again after the complaint
  const char* answers;
};

TEST(Dialogue, AtomOutsideTheMoleculeIsAskedAgain) {
  // What counts as an atom depends on the question. Most recipes want 1 to N; a linear bend also
  // takes -1, -2 and -3 as its fourth number, so -4 and 0 are refused there; a torsion accepts 0,
  // tested further down. The cases put the slip at the first, second, third and fourth place of an
  // answer.
  const std::vector<AtomSlipCase> cases = {
      {"above_n", coordtest::water(), "13\n2 4 1\n2 3 1\n0\n", " no atom 4 in this molecule, type it again\n",
       " OH BEND : X H O = ", "   13\n    2    3    1\n    0\n"},
      {"zero_in_a_recipe", coordtest::water(), "13\n0 3 1\n2 3 1\n0\n",
       " no atom 0 in this molecule, type it again\n", " OH BEND : X H O = ",
       "   13\n    2    3    1\n    0\n"},
      {"negative_in_a_ring", coordtest::looseAtoms(4), "10\n1 2 -3 4\n1 2 3 4\n0\n",
       " no atom -3 in this molecule, type it again\n", " 4 - RING : C1234 = ",
       "   10\n    1    2    3    4\n    0\n"},
      {"torsion_above_n", coordtest::ethane(), "2\n1 9\n2 1\n0\n",
       " no atom 9 in this molecule, type it again\n", " TORSION : A,B = ",
       "    2\n    1    2\n    0\n"},
      {"linear_bend_reference_minus_four", coordtest::looseAtoms(3), "19\n1 2 3 -4\n1 2 3 -3\n0\n",
       " no atom -4 in this molecule, type it again\n", "(0,0,1)  : ABCD  = ",
       "   19\n    1    2    3   -3\n    0\n"},
      {"linear_bend_reference_zero", coordtest::looseAtoms(3), "19\n1 2 3 0\n1 2 3 -3\n0\n",
       " no atom 0 in this molecule, type it again\n", "(0,0,1)  : ABCD  = ",
       "   19\n    1    2    3   -3\n    0\n"},
  };
  for (const AtomSlipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const coordtest::DialogueRun run = coordtest::runDialogue(c.molecule, c.script);
    EXPECT_EQ(run.answers, c.answers);
    const auto at = run.console.find(c.complaint);
    // The position is needed below to show that the second prompt comes after the complaint.
    // Without a complaint there is nothing to search from, so the test stops here.
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(coordtest::occurrences(run.console, c.prompt), 2);
    EXPECT_NE(run.console.find(c.prompt, at), std::string::npos);
  }
}

// The pair is put in order before it is logged: 4 0 becomes 0 4 and 2 1 becomes 1 2. The nine TORS
// cards are the 3 x 3 pairs of hydrogens across the bond C1-C2, so the request with 0 adds none.
TEST(Dialogue, TorsionAcceptsZeroAndLogsTheSmallerNumberFirst) {
  const coordtest::DialogueRun run = coordtest::runDialogue(coordtest::ethane(), "2\n4 0\n2\n2 1\n0\n");
  EXPECT_EQ(run.answers, "    2\n    0    4\n    2\n    1    2\n    0\n");
  EXPECT_EQ(coordtest::occurrences(run.cards, "TORS"), 9);
}

TEST(Dialogue, EndOfInputIsAnErrorNamingTheConsole) {
  // The input runs out at three different places: before the first group code, in the middle of a
  // five-atom answer, and after a finished group where the closing 0 is absent.
  for (const char* script : {"", "3\n1 2", "1\n"}) {
    SCOPED_TRACE(script);
    try {
      coordtest::runDialogue(coordtest::looseAtoms(5), script);
      FAIL() << "no error";
    } catch (const RunError& e) {
      // Not yet reported means that the text travels in the exception and has not been shown;
      // compare the three-digit text below, which prints first and then throws.
      EXPECT_FALSE(e.alreadyReported);
      EXPECT_NE(std::string(e.what()).find("console"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("end of input"), std::string::npos) << e.what();
    }
  }
}

// Each number takes five columns, so seven atoms give one line of 35 characters. Splitting it
// would change the records that a later replay reads.
TEST(Dialogue, SevenAtomAnswerIsOneRecordOfTheAnswerLog) {
  const coordtest::DialogueRun run =
      coordtest::runDialogue(coordtest::looseAtoms(7), "17\n1 2 3 4 5 6 7\n0\n");
  EXPECT_EQ(run.answers, "   17\n    1    2    3    4    5    6    7\n    0\n");
}

// Reading goes by numbers, not by lines. The code read takes 3 and drops ", 12"; the atom read
// collects 4 from one line and 5 6 7 1 from the next, then drops "and more" without complaining
// that it is no number; the last read takes the first 0.
TEST(Dialogue, AnswersPipedInOneStreamMaySpreadOverLines) {
  // Commas or blanks separate; an answer may continue on the next line; what
  // follows the last number a read needs is ignored.
  const coordtest::DialogueRun piped =
      coordtest::runDialogue(coordtest::looseAtoms(7), "3, 12\n4,\n5 6, 7 1 and more\n0 0\n");
  const coordtest::DialogueRun typed =
      coordtest::runDialogue(coordtest::looseAtoms(7), "3\n4 5 6 7 1\n0\n");
  EXPECT_EQ(piped.cards, typed.cards);
  EXPECT_EQ(piped.answers, "    3\n    4    5    6    7    1\n    0\n");
}

// Works in a folder of its own, because runDialogue always starts from an empty one and could not
// show what happens to an existing listing.
TEST(Dialogue, ListingFileIsReplacedOnlyWhenSomethingIsListed) {
  const std::filesystem::path dir = coordtest::freshFolder();
  const std::string path = (dir / "chan.3").string();
  auto runWith = [&](const char* script) {
    // The temporary stream is destroyed at the end of this statement, so the old text is on disk
    // before the dialogue starts. Each run begins from the same old file.
    std::ofstream(path) << "older listing\n";
    std::istringstream in(script);
    std::ostringstream out, cards, answers;
    vibmol::textio::Console console(in, out);
    vibmol::coords::ListingFile listing;
    listing.path = path;
    vibmol::coords::coordinateDialogue(console, cards, answers, listing, coordtest::water(), 6);
  };
  // A bend and a count check list nothing, so the old file must survive. The stretches in the
  // second run do list something, and then the old text is replaced, not appended to.
  runWith("13\n2 3 1\n-1\n0\n");
  EXPECT_EQ(coordtest::slurp(path), "older listing\n");
  runWith("1\n0\n");
  EXPECT_EQ(coordtest::slurp(path), "\n\n\n BOND LENGTHS (IN ANGSTROMS) \n\n");
  std::filesystem::remove_all(dir);
}

// Codes 2 to 20 each ask for atoms and appear here once. Seven atoms are enough for the largest
// request, the 7-ring, and since they are not bonded the torsion request finds nothing, which does
// not matter for the prompt.
TEST(Dialogue, EachRecipeShowsItsPromptAndLeavesTheCursorOnIt) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"2\n1 2\n", " TORSION : A,B = "},
      {"3\n1 2 3 4 5\n", " METHYL : C,H,H,H,X = "},
      {"4\n1 2 3 4 5\n", " METHYLENE (SP3) : C,X,Y,H,H = "},
      {"5\n1 2 3 4\n", " METHYLENE (SP2) : C,=X,H,H = "},
      {"6\n1 2 3 4\n", " METHINE (SP2) : C,=X,Y,H = "},
      {"7\n1 2 3 4 5\n", " METHINE (SP3) : C,X,Y,Z,H = "},
      {"8\n1 2 3 4\n", " AMINO : N,X,H,H = "},
      {"9\n1 2 3 4\n", " IMINO (SP3) : N,X,Y,H = "},
      {"10\n1 2 3 4\n", " 4 - RING : C1234 = "},
      {"11\n1 2 3 4 5\n", " 5 - RING : C12345 = "},
      {"12\n1 2 3 4 5 6\n", " 6 - RING : C123456 = "},
      {"13\n1 2 3\n", " OH BEND : X H O = "},
      {"14\n1 2 3 4 5\n", " CH2 IN A RING C (SP3) : C,X,Y,H,H = "},
      {"15\n1 2 3 4\n", " X=CAB ON A RING ATOM : C,=X,A,B = "},
      {"16\n1 2 3 4 5\n", " CH ON TWO RINGS : C,X,Y,Z,H = "},
      {"17\n1 2 3 4 5 6 7\n", " 7 - RING : C1234567 = "},
      {"18\n1 2 3 4 5\n", " spiro-atom : X ABCD  = "},
      {"19\n1 2 3 -1\n",
       " linear bend A-B-C (D) : \n"
       "     bends in and perpendicular to A-C-D plane\n"
       "     if no atom D is present in the molecule, \n"
       "     chose one of the following : \n"
       "     D = -1 = point with coordinates (1,0,0)\n"
       "     D = -2 = point with coordinates (0,1,0)\n"
       "     D = -3 = point with coordinates (0,0,1)  : ABCD  = "},
      {"20\n1 2 3 4\n", " A-C(-X)-B ON A RING ATOM : C,X,A,B = "},
  };
  for (const auto& [script, prompt] : cases) {
    SCOPED_TRACE(script);
    const coordtest::DialogueRun run =
        coordtest::runDialogue(coordtest::looseAtoms(7), std::string(script) + "0\n");
    // The first group-code prompt, the recipe's prompt, then the next menu.
    const std::string expected = std::string(" GROUP CODE = ") + prompt + "\n\ngroup ident-codes";
    EXPECT_NE(run.console.find(expected), std::string::npos) << run.console;
  }
}

// The script needs code 1: with nothing to list the file would never be opened and the bad path
// would go unnoticed.
TEST(Dialogue, ListingThatCannotBeCreatedIsAnErrorNamingIt) {
  std::istringstream in("1\n0\n");
  std::ostringstream out, cards, answers;
  vibmol::textio::Console console(in, out);
  vibmol::coords::ListingFile listing;
  listing.path = "/nonexistent-folder-for-coords/chan.3";
  try {
    vibmol::coords::coordinateDialogue(console, cards, answers, listing, coordtest::water(), 6);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find(listing.path), std::string::npos) << e.what();
  }
}

TEST(Dialogue, CardFileWrittenAndReadBackThroughOneFileStream) {
  // As in a run: chan.1 is written by the dialogue, then read from its start.
  const std::filesystem::path dir = coordtest::freshFolder();
  // The trunc flag is needed to create the file: a stream opened with in and out alone fails when
  // the file does not exist yet.
  std::fstream chan1(dir / "chan.1", std::ios::in | std::ios::out | std::ios::trunc);
  ASSERT_TRUE(chan1.is_open());
  std::istringstream in("1\n13\n2 3 1\n0\n");
  std::ostringstream out, answers;
  vibmol::textio::Console console(in, out);
  vibmol::coords::ListingFile listing;
  listing.path = (dir / "chan.3").string();
  vibmol::coords::coordinateDialogue(console, chan1, answers, listing, coordtest::water(), 6);
  vibmol::coords::InternalCoordinateSet set;
  // The same stream now changes from writing to reading. A file stream requires a seek or flush in
  // between, which the reader's return to the start of the file provides.
  vibmol::coords::readCoordinateCards(chan1, "chan.1", set, out);
  // Two stretches, one bend and the end card. The bend is therefore entry 2, and its third atom is
  // the last number of the answer 2 3 1.
  ASSERT_EQ(set.count, 4);
  EXPECT_EQ(std::string(set.cards[2].type.data(), 4), "BEND");
  EXPECT_EQ(set.cards[2].atoms[2], 1.0);
  EXPECT_EQ(set.cards[3].mark, 'S');
  chan1.close();
  std::filesystem::remove_all(dir);
}

// Radii as single-precision numbers widened to double, so that two hydrogens
// exactly 1.25 * (0.4f + 0.4f) apart count as bonded and a hair further do not.
TEST(BondTable, LimitUsesWidenedSinglePrecisionRadiiAndIncludesEquality) {
  // As a float 0.40 is slightly more than 0.4 (0.4000000059...), so the limit comes out just above
  // 1. With radii written as doubles it would be 1.0, and a pair at this distance would wrongly
  // count as not bonded.
  const double hh = 1.25 * (static_cast<double>(0.40f) + static_cast<double>(0.40f));
  ASSERT_GT(hh, 1.0);  // 1.0000000149...
  struct PairCase {
    int za, zb;
    double limit;  // from the radii table, by hand
  };
  const std::vector<PairCase> cases = {
      {1, 1, hh},
      {6, 1, 1.25 * (static_cast<double>(0.75f) + static_cast<double>(0.40f))},  // C-H ~1.4375
      {6, 6, 1.25 * (2 * static_cast<double>(0.75f))},                         // C-C ~1.875
      {0, 1, 1.25 * (static_cast<double>(1.25f) + static_cast<double>(0.40f))},  // 0 counts as 3
      {34, 6, 1.25 * (static_cast<double>(1.20f) + static_cast<double>(0.75f))}, // Se
      {53, 53, 1.25 * (2 * static_cast<double>(1.39f))},                        // I
      {20, 1, 1.25 * (static_cast<double>(1.76f) + static_cast<double>(0.40f))}, // Ca
      {19, 1, 1.25 * (static_cast<double>(2.00f) + static_cast<double>(0.40f))}, // K
      // 55..86: covalent radii of Cordero et al. (2008), by hand from their table.
      {55, 1, 1.25 * (static_cast<double>(2.44f) + static_cast<double>(0.40f))}, // Cs
      {60, 1, 1.25 * (static_cast<double>(2.01f) + static_cast<double>(0.40f))}, // Nd
      {71, 6, 1.25 * (static_cast<double>(1.87f) + static_cast<double>(0.75f))}, // Lu
      {74, 6, 1.25 * (static_cast<double>(1.62f) + static_cast<double>(0.75f))}, // W
      {78, 17, 1.25 * (static_cast<double>(1.36f) + static_cast<double>(1.00f))}, // Pt-Cl
      {79, 16, 1.25 * (static_cast<double>(1.36f) + static_cast<double>(1.00f))}, // Au-S
      {80, 6, 1.25 * (static_cast<double>(1.32f) + static_cast<double>(0.75f))}, // Hg
      {82, 6, 1.25 * (static_cast<double>(1.46f) + static_cast<double>(0.75f))}, // Pb
      {86, 1, 1.25 * (static_cast<double>(1.50f) + static_cast<double>(0.40f))}, // Rn
      {87, 1, 1.25 * (static_cast<double>(2.00f) + static_cast<double>(0.40f))}, // beyond the table
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.za) + "-" + std::to_string(c.zb));
    // Three distances per pair: the limit itself, the very next double above it, and half of it.
    // Since one step in the last place decides, a change in how the radii are summed or scaled can
    // turn a case over.
    for (const auto& [distance, bonded] :
         std::vector<std::pair<double, bool>>{{c.limit, true},
                                              {std::nextafter(c.limit, 10.0), false},
                                              {c.limit * 0.5, true}}) {
      // Both atoms lie on the x axis with one at the origin, so the distance is a single
      // coordinate and brings in no rounding from the geometry.
      const vibmol::Molecule m = coordtest::makeMolecule({{c.za, 0, 0, 0}, {c.zb, distance, 0, 0}});
      std::vector<BondPair> bonds;
      vibmol::coords::buildBondTable(m, bonds);
      EXPECT_EQ(bonds.size(), bonded ? 1u : 0u) << "distance " << distance;
    }
  }
}

// Every element up to radon has a radius of its own: none of 20..86 falls
// back to the 2.00 of potassium, and all lie within the range of the table.
TEST(BondTable, EveryElementUpToRadonHasACovalentRadius) {
  // Potassium is 19 and really has 2.00, so the check against that value starts at 20. It must be
  // exact, not a tolerance: neodymium (60) has 2.01.
  for (int z = 1; z <= 86; ++z) {
    const float r = vibmol::coords::bondRadius(z);
    EXPECT_GE(r, 0.30f) << "Z " << z;
    EXPECT_LE(r, 3.00f) << "Z " << z;
    if (z >= 20) {
      EXPECT_NE(r, 2.00f) << "Z " << z;
    }
  }
}

TEST(BondTable, PairsInOrderOfFirstThenSecondAtom) {
  // If the table were appended to instead of cleared, this pair would stand first and the
  // comparison would fail.
  std::vector<BondPair> bonds{{7, 8}};  // cleared first
  vibmol::coords::buildBondTable(coordtest::cyclopropane(), bonds);
  // Atoms 0 to 2 are the ring carbons and 3 to 8 the hydrogens, two per carbon, so {0, 3} is
  // C1-H4. Two hydrogens on one carbon are about 1.83 A apart, well beyond the H-H limit of about
  // 1.0.
  const std::vector<BondPair> expected = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                          {1, 5}, {1, 6}, {2, 7}, {2, 8}};
  EXPECT_EQ(bonds, expected);
}

TEST(BondTable, HoldsMoreThanAHundredPairs) {
  vibmol::Molecule m;
  m.resize(100);
  // The last digit of the index gives the column and the tens digit the row: atom 47 sits at x =
  // 10.5, y = 6.0.
  for (int a = 0; a < 100; ++a) {
    m.atomicNumber[a] = 6;
    m.x[a] = 1.5 * (a % 10);
    m.y[a] = 1.5 * (a / 10);
  }
  // A 10 x 10 square grid at 1.5 A: 2 * 10 * 9 = 180 neighbour bonds
  // (diagonals at 2.12 A are beyond the C-C limit of 1.875 A).
  std::vector<BondPair> bonds;
  vibmol::coords::buildBondTable(m, bonds);
  EXPECT_EQ(bonds.size(), 180u);
}

TEST(ThreeDigitText, DigitsRightJustifiedAndNegativeAsI3) {
  const std::vector<std::pair<int, const char*>> cases = {
      {0, "  0"},  {7, "  7"},   {42, " 42"},  {100, "100"}, {105, "105"},
      {999, "999"}, {-5, " -5"}, {-99, "-99"}, {-100, "***"}};
  // Only numbers above 999 stop the program. One that is too long on the negative side, such as
  // -100, fills the field with stars, and the console stays empty for that too.
  for (const auto& [n, text] : cases) {
    std::ostringstream console;
    EXPECT_EQ(vibmol::coords::threeDigitText(n, console), text) << n;
    EXPECT_EQ(console.str(), "");
  }
}

TEST(ThreeDigitText, AboveNineHundredNinetyNineStopsWithTwoLines) {
  std::ostringstream console;
  try {
    vibmol::coords::threeDigitText(1000, console);
    FAIL() << "no stop";
  } catch (const RunError& e) {
    // The two lines are already on the console when the exception leaves, and the flag says so; a
    // caller that printed the error as well would show it twice.
    EXPECT_TRUE(e.alreadyReported);
  }
  EXPECT_EQ(console.str(),
            "  routine number ; nn too large\n"
            "  max allowd = 999 / nn =         1000\n");
}

TEST(ToUpperCards, LowersCodesFromNinetySevenAndLeavesTheRest) {
  // An array, not a pointer to a literal, because the text is changed in place. The count of 6
  // covers "bend k": b is 98 and becomes 66, while the blank, 32, is below 97 and stays.
  char text[] = "bend k!Z";
  vibmol::coords::toUpperCards(text, 6);
  EXPECT_STREQ(text, "BEND K!Z");
  vibmol::coords::toUpperCards(text, 0);
  vibmol::coords::toUpperCards(text, -3);
  EXPECT_STREQ(text, "BEND K!Z");
  char braces[] = "{a";
  vibmol::coords::toUpperCards(braces, 2);  // code 123 loses 32 as well
  EXPECT_STREQ(braces, "[A");
}

}  // namespace
