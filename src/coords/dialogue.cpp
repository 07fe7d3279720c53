// The group-code dialogue: header of the card file, bonded pairs, the
// explanation and menu, the loop over group codes and the codes -1, 0 and 1.
// The recipes of the other codes are in recipes.cpp.
#include "coords/dialogue.hpp"

#include <cmath>
#include <ostream>
#include <string>

#include "coords/recipes.hpp"
#include "textio/textio.hpp"

namespace vibmol::coords {

// A redirect takes precedence and then no file is made. Otherwise the file is created at the first
// call and reused after that, so a run that lists nothing never creates one.
std::ostream& ListingFile::stream() {
  if (redirect != nullptr) return *redirect;
  if (!file) file = std::make_unique<textio::OutFile>(path);
  return file->stream();
}

// Does nothing when no listing file was opened. Calling it directly lets a RunError reach the
// caller, whereas the destructor swallows that error.
void ListingFile::commit() {
  if (file) file->commit();
}

ListingFile::~ListingFile() {
  // Destructors are noexcept by default, so a RunError leaving this one would end the program
  // through std::terminate and hide the error already under way.
  try {
    commit();
  } catch (const textio::RunError&) {
    // Only when the run already stops for another reason: that one is reported.
  }
}

float bondRadius(int atomicNumber) {
  // 1..19 as the dialogue always had them; 20..86 the covalent radii of
  // Cordero et al., Dalton Trans. 2008, 2832 (low-spin Mn, Fe, Co), so that a
  // heavy atom is not bonded to its neighbours' neighbours.
  static constexpr float kRadius[87] = {
      0.00f,                                                        // (0 counts as 3)
      0.40f, 0.30f, 1.25f, 0.97f, 0.82f, 0.75f, 0.69f, 0.68f, 0.64f, 0.40f,  // 1..10
      1.70f, 1.60f, 1.20f, 1.05f, 1.00f, 1.00f, 1.00f, 3.00f, 2.00f,         // 11..19
      1.76f, 1.70f, 1.60f, 1.53f, 1.39f, 1.39f, 1.32f, 1.26f, 1.24f, 1.32f,  // 20..29
      1.22f, 1.22f, 1.20f, 1.19f, 1.20f, 1.20f, 1.16f,                       // 30..36
      2.20f, 1.95f, 1.90f, 1.75f, 1.64f, 1.54f, 1.47f, 1.46f, 1.42f, 1.39f,  // 37..46
      1.45f, 1.44f, 1.42f, 1.39f, 1.39f, 1.38f, 1.39f, 1.40f,                // 47..54
      2.44f, 2.15f, 2.07f, 2.04f, 2.03f, 2.01f, 1.99f, 1.98f, 1.98f, 1.96f,  // 55..64
      1.94f, 1.92f, 1.92f, 1.89f, 1.90f, 1.87f, 1.87f, 1.75f, 1.70f, 1.62f,  // 65..74
      1.51f, 1.44f, 1.41f, 1.36f, 1.36f, 1.32f, 1.45f, 1.46f, 1.48f, 1.40f,  // 75..84
      1.50f, 1.50f};                                                         // 85..86
  // A negative atomic number never comes from a reader; treat it like 0.
  if (atomicNumber <= 0) return kRadius[3];
  // Nor one above the element table; 2.00 as for 19.
  if (atomicNumber > 86) return 2.00f;
  // Only 1 to 86 arrive here, which fits the 87 entries. The table is indexed by the atomic number
  // itself, so entry 0 is a filler that keeps the positions aligned.
  return kRadius[atomicNumber];
}

// Tests every pair once, with i < j, and replaces what the table held. The order, i then j, is
// also the order in which allBondStretches writes its cards. With fewer than two atoms the table
// stays empty. The coordinates must be in the same unit as the radii.
void buildBondTable(const Molecule& molecule, std::vector<BondPair>& bonds) {
  bonds.clear();
  const int n = molecule.atomCount;
  for (int i = 0; i < n - 1; ++i) {
    const double ri = static_cast<double>(bondRadius(molecule.atomicNumber[i]));
    for (int j = i + 1; j < n; ++j) {
      const double rj = static_cast<double>(bondRadius(molecule.atomicNumber[j]));
      // For carbon and hydrogen the limit is 1.25 * (0.75 + 0.40) = 1.4375, for two carbons 1.25 *
      // 1.50 = 1.875. A pair exactly at the limit counts as bonded.
      const double limit = 1.25 * (ri + rj);
      const double dx = molecule.x[i] - molecule.x[j];
      const double dy = molecule.y[i] - molecule.y[j];
      const double dz = molecule.z[i] - molecule.z[j];
      if (std::sqrt(dx * dx + dy * dy + dz * dz) <= limit) bonds.push_back({i, j});
    }
  }
}

namespace detail {

// The format holds ten numbers a record, so twelve values would take two lines. The flush puts
// each answer in the log before the next step runs, and the answers given so far survive if that
// step stops the run.
void logAnswer(std::ostream& answers, std::span<const int> values) {
  static const textio::EditList record("(10I5)");
  textio::write(answers, record, values);
  answers.flush();
}

void allBondStretches(DialogueContext& c) {
  static const textio::EditList heading("(/,/,/,1X,'BOND LENGTHS (IN ANGSTROMS) ',/)");
  textio::write(c.listing.stream(), heading);
  c.listing.stream().flush();
  // Each bond opens a coordinate of its own with weight +1. The table is 0-based and the cards are
  // 1-based, so the pair {0, 2} is written as atoms 1 and 3. Bonds are not checked against earlier
  // cards: a second call writes them all again.
  for (const BondPair& bond : c.bonds) {
    const int atoms[2] = {bond.i + 1, bond.j + 1};
    writeCard(c.cards, true, Weight{"+1.", 0.0}, "STRE", atoms, c.console.out());
  }
  // One per bond is right because every card written here is a K card; continuation cards would
  // not add to the count.
  c.definedCount += static_cast<int>(c.bonds.size());
}

}  // namespace detail

// The atom count goes out as a real number in columns 11-20, so 12 atoms give "  12.00000".
void writeCardHeader(std::ostream& cards, const Molecule& molecule) {
  static const textio::EditList natoLine("('nato',6X,F10.5)");
  static const textio::EditList prinLine("('prin')");
  static const textio::EditList bmatLine("('bmat')");
  textio::write(cards, natoLine, static_cast<float>(molecule.atomCount));
  textio::write(cards, prinLine);
  // This line has to be the last of the header, spelled in small letters from column 1:
  // readCoordinateCards skips everything up to it and takes what follows as coordinate cards.
  textio::write(cards, bmatLine);
}

// The reader stops at the first card whose mark is neither blank nor K, so here the S in column 1
// is what ends the set.
void writeEndCard(std::ostream& cards) {
  static const textio::EditList endCard("(A)");
  textio::write(cards, endCard, "STOP");
}

namespace {

void writeExplanation(std::ostream& out) {
  out << "\n"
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
}

// Two entries a line, each padded with blanks to 34 columns.
void writeMenuLine(std::ostream& out, std::string_view left, std::string_view right) {
  // Each replace puts in as many characters as it takes out, so the line keeps its 68 columns. A
  // left entry longer than 34 characters would have its tail overwritten by the right one.
  std::string line(68, ' ');
  line.replace(0, left.size(), left);
  line.replace(34, right.size(), right);
  out << line << '\n';
}

// The codes listed here, the range accepted in coordinateDialogue and the cases of its switch
// belong together; a new code has to be added to all of them.
void writeMenu(std::ostream& out) {
  out << "\n\n";
  writeMenuLine(out, "group ident-codes :   0:END", "-1:check 3N-5 or 3N-6");
  out << '\n';
  writeMenuLine(out, " 1:bond stretches", " 2:torsions");
  writeMenuLine(out, " 3:methyl(sp3) X-CH3", " 4:methylene(sp3) X-CH2-Y");
  writeMenuLine(out, " 5:methylene(sp2) H-C(=X)-H", " 6:methyne(sp2) Y-C(=X)-H");
  writeMenuLine(out, " 7:methyne(sp3) H-C-XYZ", " 8:amino  X-NH2");
  writeMenuLine(out, " 9:imino  X-NH-Y", "10:4-ring");
  writeMenuLine(out, "11:5-ring", "12:6-ring");
  writeMenuLine(out, "13:OH-bend  X-O-H", "14:CH2 in ring  X-CH2-Y");
  writeMenuLine(out, "15:X=C on ring  A-C(=X)-B", "16:CH on 2 rings");
  writeMenuLine(out, "17:7-ring", "18:spiro-atom");
  writeMenuLine(out, "19:linear bend", "20:X-C on ring  A-C(-X)-B");
  writeMenuLine(out, "21:complete the set automatically", "");
}

// Only the two numbers are compared; whether the coordinates are independent is not examined here.
// With 2 defined and 3 required it asks for 1 more, and any count from 3 up gets the closing line.
void countCheck(std::ostream& out, int definedCount, int required) {
  textio::freeWrite(out, definedCount, " coordinates were already defined");
  textio::freeWrite(out, " for this molecule ", required, " are required");
  if (definedCount < required)
    textio::freeWrite(out, "Seems you'd better define", required - definedCount,
                      " additional ones");
  else
    textio::freeWrite(out, "That should be enough");
}

}  // namespace

// Writes the card header, then takes group codes until 0 or 21 is typed. After 0 the card file is
// complete with its end card. After 21 it is still open at the end, and the caller must add the
// remaining cards and the end card. An exception from a read or a recipe also leaves the file
// without an end card.
DialogueEnd coordinateDialogue(textio::Console& console, std::ostream& cards,
                               std::ostream& answers, ListingFile& listing,
                               const Molecule& molecule, int externalModeCount) {
  static const textio::EditList groupPrompt("(/,' GROUP CODE = ',$)");

  writeCardHeader(cards, molecule);

  std::vector<BondPair> bonds;
  // The bond table is built once, before the first prompt, and the context hands the same table to
  // every recipe.
  buildBondTable(molecule, bonds);
  int definedCount = 0;
  detail::DialogueContext context{console, cards, answers, listing, molecule, bonds, definedCount};

  std::ostream& out = console.out();
  writeExplanation(out);
  for (;;) {
    writeMenu(out);
    console.prompt(groupPrompt);
    int groupCode = 0;
    // A code outside -1..21 is asked for again: taking it as code 1 would
    // add every stretch a second time.
    console.readIntsChecked(std::span<int>(&groupCode, 1), [](std::span<int> v) {
      if (v[0] >= -1 && v[0] <= 21) return std::string();
      return " no group code " + std::to_string(v[0]) + ", type it again";
    });
    // Logged only after the range check, so rejected codes do not enter the answer log, and before
    // the recipe runs, so the code precedes the atom numbers typed for it.
    detail::logAnswer(answers, std::span<const int>(&groupCode, 1));
    switch (groupCode) {
      case -1:
        // With 3 atoms and 6 external modes this gives 9 - 6 = 3 required coordinates; a linear
        // molecule has 5 external modes and needs 4.
        countCheck(out, definedCount, 3 * molecule.atomCount - externalModeCount);
        break;
      case 0:
        writeEndCard(cards);
        cards.flush();
        return DialogueEnd::finished;
      case 21:
        // The caller completes the set and writes the end card after it.
        cards.flush();
        return DialogueEnd::completionAsked;
      case 1:
        detail::allBondStretches(context);
        break;
      default:
        // The range check and the cases above leave exactly the codes 2 to 20 for this call.
        detail::runGroupRecipe(groupCode, context);
        break;
    }
    // After every code that continues the loop, the cards written so far are pushed out before the
    // next prompt waits for input. The two returns skip this line and therefore flush for
    // themselves.
    cards.flush();
  }
}

}  // namespace vibmol::coords
