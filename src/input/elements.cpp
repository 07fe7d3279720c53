// Element symbols and isotope masses. Atomic number Z is 1-based in every
// interface; the tables below are indexed by Z - 1.
#include "input/elements.hpp"

#include <array>
#include <cstddef>

namespace vibmol::input {
namespace {

// Two characters per element; a one-letter symbol is followed by a blank.
// The transition metals carry their own symbols so that they are found and named.
constexpr std::array<std::string_view, kElementCount> kSymbols = {
    "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne", //  1-10
    "Na", "Mg", "Al", "Si", "P ", "S ", "Cl", "Ar", "K ", "Ca", // 11-20
    "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", // 21-30
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr", // 31-40
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", // 41-50
    "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", // 51-60
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", // 61-70
    "Lu", "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au", "Hg", // 71-80
    "Tl", "Pb", "Bi", "Po", "At", "Rn",                         // 81-86
};

// A plain aggregate, so the table can be written as braced rows and read at compile time, which
// the index and the assertions below depend on. `z` serves for building the index only; once a
// lookup has the row range of its element it compares mass numbers alone.
struct Isotope {
  int z;
  int massNumber;
  double mass;  // u
};

// Grouped by Z, in increasing Z. The first row of an element is its most abundant
// isotope (for Tc, Pm, Po, At and Rn, which have none stable, the longest-lived);
// the other rows are in no particular order. 1..36 hold at most four isotopes and
// 37..54 only the first. 55..86 hold every isotope of natural occurrence, masses
// from the 2020 atomic-mass evaluation as the NIST isotopic-composition tables give
// them. Helium's first row is He-4 (99.9998 % of natural helium).
constexpr Isotope kIsotopes[] = {
    {1, 1, 1.007825}, {1, 2, 2.014}, {1, 3, 3.01605},                                         // H
    {2, 4, 4.00260325413}, {2, 3, 3.01603},                                                   // He
    {3, 7, 7.016}, {3, 5, 5.0125}, {3, 6, 6.01512},                                           // Li
    {4, 9, 9.01218},                                                                          // Be
    {5, 11, 11.00931}, {5, 10, 10.0129},                                                      // B
    {6, 12, 12.0}, {6, 13, 13.00335},                                                         // C
    {7, 14, 14.00307}, {7, 15, 15.00011},                                                     // N
    {8, 16, 15.99491}, {8, 17, 16.999131}, {8, 18, 17.99916},                                 // O
    {9, 19, 18.9984},                                                                         // F
    {10, 20, 19.992435}, {10, 21, 20.993843}, {10, 22, 21.991383},                            // Ne
    {11, 23, 22.989767},                                                                      // Na
    {12, 24, 23.985042}, {12, 25, 24.985837}, {12, 26, 25.982593},                            // Mg
    {13, 27, 26.98153},                                                                       // Al
    {14, 28, 27.976927}, {14, 29, 28.976495}, {14, 30, 29.97377},                             // Si
    {15, 31, 30.973762},                                                                      // P
    {16, 32, 31.97207}, {16, 33, 32.971456}, {16, 34, 33.967866},                             // S
    {17, 35, 34.968852}, {17, 37, 36.965903},                                                 // Cl
    {18, 40, 39.962384}, {18, 36, 35.967545}, {18, 38, 37.962732},                            // Ar
    {19, 39, 38.9637079}, {19, 41, 40.9618254}, {19, 40, 39.9639988},                         // K
    {20, 40, 39.9625907}, {20, 44, 43.9554848}, {20, 42, 41.9586218}, {20, 48, 47.952532},    // Ca
    {21, 45, 44.9559136},                                                                     // Sc
    {22, 48, 47.9479467}, {22, 46, 45.9526327}, {22, 47, 46.9517649}, {22, 49, 48.9478705},   // Ti
    {23, 51, 50.9439625}, {23, 50, 49.9471613},                                               // V
    {24, 52, 51.9405097}, {24, 53, 52.940651}, {24, 50, 49.9460463}, {24, 54, 53.9388822},    // Cr
    {25, 55, 54.9380463},                                                                     // Mn
    {26, 56, 55.9349393}, {26, 54, 53.9396121}, {26, 57, 56.9353957}, {26, 58, 57.9332778},   // Fe
    {27, 59, 58.9331978},                                                                     // Co
    {28, 58, 57.9353471}, {28, 60, 59.930789}, {28, 62, 61.9283464}, {28, 61, 60.9310586},    // Ni
    {29, 63, 62.9295992}, {29, 65, 64.9277924},                                               // Cu
    {30, 64, 63.9291454}, {30, 66, 65.9260352}, {30, 68, 67.9248458}, {30, 67, 66.9271289},   // Zn
    {31, 69, 68.9255809}, {31, 71, 70.9247006},                                               // Ga
    {32, 74, 73.9211788}, {32, 72, 71.92208}, {32, 70, 69.9242498}, {32, 73, 72.9234639},     // Ge
    {33, 75, 74.9215955},                                                                     // As
    {34, 80, 79.9165205}, {34, 78, 77.917304}, {34, 82, 81.916709}, {34, 76, 75.9192066},     // Se
    {35, 79, 78.9183361}, {35, 81, 80.91629},                                                 // Br
    {36, 84, 83.9115064}, {36, 86, 85.910614}, {36, 82, 81.913483}, {36, 83, 82.914134},      // Kr
    {37, 85, 84.911790},                                                                      // Rb
    {38, 88, 87.905612},                                                                      // Sr
    {39, 89, 88.905840},                                                                      // Y
    {40, 90, 89.904698},                                                                      // Zr
    {41, 93, 92.906373},                                                                      // Nb
    {42, 98, 97.905405},                                                                      // Mo
    {43, 98, 97.907212},                                                                      // Tc
    {44, 102, 101.904344},                                                                    // Ru
    {45, 103, 102.905498},                                                                    // Rh
    {46, 106, 105.903480},                                                                    // Pd
    {47, 107, 106.905092},                                                                    // Ag
    {48, 114, 113.903365},                                                                    // Cd
    {49, 115, 114.903879},                                                                    // In
    {50, 120, 119.902202},                                                                    // Sn
    {51, 121, 120.903812},                                                                    // Sb
    {52, 130, 129.906223},                                                                    // Te
    {53, 127, 126.904472},                                                                    // I
    {54, 132, 131.904155},                                                                    // Xe
    {55, 133, 132.905451961},                                                                 // Cs
    {56, 138, 137.905247}, {56, 130, 129.9063207}, {56, 132, 131.9050611},                    // Ba
    {56, 134, 133.90450818}, {56, 135, 134.90568838}, {56, 136, 135.90457573},
    {56, 137, 136.90582714},
    {57, 139, 138.9063563}, {57, 138, 137.9071149},                                           // La
    {58, 140, 139.9054431}, {58, 136, 135.90712921}, {58, 138, 137.905991},                   // Ce
    {58, 142, 141.9092504},
    {59, 141, 140.9076576},                                                                   // Pr
    {60, 142, 141.907729}, {60, 143, 142.90982}, {60, 144, 143.910093},                       // Nd
    {60, 145, 144.9125793}, {60, 146, 145.9131226}, {60, 148, 147.9168993},
    {60, 150, 149.9209022},
    {61, 145, 144.9127559},                                                                   // Pm
    {62, 152, 151.9197397}, {62, 144, 143.9120065}, {62, 147, 146.9149044},                   // Sm
    {62, 148, 147.9148292}, {62, 149, 148.9171921}, {62, 150, 149.9172829},
    {62, 154, 153.9222169},
    {63, 153, 152.921238}, {63, 151, 150.9198578},                                            // Eu
    {64, 158, 157.9241123}, {64, 152, 151.9197995}, {64, 154, 153.9208741},                   // Gd
    {64, 155, 154.9226305}, {64, 156, 155.9221312}, {64, 157, 156.9239686},
    {64, 160, 159.9270624},
    {65, 159, 158.9253547},                                                                   // Tb
    {66, 164, 163.9291819}, {66, 156, 155.9242847}, {66, 158, 157.9244159},                   // Dy
    {66, 160, 159.9252046}, {66, 161, 160.9269405}, {66, 162, 161.9268056},
    {66, 163, 162.9287383},
    {67, 165, 164.9303288},                                                                   // Ho
    {68, 166, 165.9302995}, {68, 162, 161.9287884}, {68, 164, 163.9292088},                   // Er
    {68, 167, 166.9320546}, {68, 168, 167.9323767}, {68, 170, 169.9354702},
    {69, 169, 168.9342179},                                                                   // Tm
    {70, 174, 173.9388664}, {70, 168, 167.9338896}, {70, 170, 169.9347664},                   // Yb
    {70, 171, 170.9363302}, {70, 172, 171.9363859}, {70, 173, 172.9382151},
    {70, 176, 175.9425764},
    {71, 175, 174.9407752}, {71, 176, 175.9426897},                                           // Lu
    {72, 180, 179.946557}, {72, 174, 173.9400461}, {72, 176, 175.9414076},                    // Hf
    {72, 177, 176.9432277}, {72, 178, 177.9437058}, {72, 179, 178.9458232},
    {73, 181, 180.9479958}, {73, 180, 179.9474648},                                           // Ta
    {74, 184, 183.95093092}, {74, 180, 179.9467108}, {74, 182, 181.94820394},                 // W
    {74, 183, 182.95022275}, {74, 186, 185.9543628},
    {75, 187, 186.9557501}, {75, 185, 184.9529545},                                           // Re
    {76, 192, 191.961477}, {76, 184, 183.9524885}, {76, 186, 185.953835},                     // Os
    {76, 187, 186.9557474}, {76, 188, 187.9558352}, {76, 189, 188.9581442},
    {76, 190, 189.9584437},
    {77, 193, 192.9629216}, {77, 191, 190.9605893},                                           // Ir
    {78, 195, 194.9647917}, {78, 190, 189.9599297}, {78, 192, 191.9610387},                   // Pt
    {78, 194, 193.9626809}, {78, 196, 195.96495209}, {78, 198, 197.9678949},
    {79, 197, 196.96656879},                                                                  // Au
    {80, 202, 201.9706434}, {80, 196, 195.9658326}, {80, 198, 197.9667686},                   // Hg
    {80, 199, 198.96828064}, {80, 200, 199.96832659}, {80, 201, 200.97030284},
    {80, 204, 203.97349398},
    {81, 205, 204.9744278}, {81, 203, 202.9723446},                                           // Tl
    {82, 208, 207.9766525}, {82, 204, 203.973044}, {82, 206, 205.9744657},                    // Pb
    {82, 207, 206.9758973},
    {83, 209, 208.9803991},                                                                   // Bi
    {84, 209, 208.9824308},                                                                   // Po
    {85, 210, 209.9871479},                                                                   // At
    {86, 222, 222.0175782},                                                                   // Rn
};

constexpr std::size_t kIsotopeCount = std::size(kIsotopes);

// kFirst[z - 1] .. kFirst[z] - 1 are the rows of element z.
constexpr std::array<std::size_t, kElementCount + 1> kFirst = [] {
  // One entry more than there are elements: the end of element z is the start of element z + 1,
  // and the extra entry gives radon, the last one, an end as well. Lookups then need no special
  // case.
  std::array<std::size_t, kElementCount + 1> first{};
  std::size_t row = 0;
  // `row` runs through the table once and only forwards. Hydrogen's three rows give first[0] = 0
  // and first[1] = 3; helium's two give first[2] = 5, and lithium's three give first[3] = 8.
  for (int z = 1; z <= kElementCount; ++z) {
    // Stored before the rows of z are skipped, so it is the element's first row, the one that mass
    // number 0 selects. An element without rows would leave `row` where it is and get the same
    // start as its successor, an empty range.
    first[static_cast<std::size_t>(z - 1)] = row;
    while (row < kIsotopeCount && kIsotopes[row].z == z) ++row;
  }
  first[kElementCount] = row;
  return first;
}();
// A row out of order stops the scan for good: with a helium row between two lithium rows, `row`
// would halt on it at z = 3 and no later z could match, so the final entry would stay below the
// row count. A row with z outside 1..86 is caught in the same way.
static_assert(kFirst[kElementCount] == kIsotopeCount, "isotope rows not grouped by increasing Z");
// isotopeMass returns the first row of an element for mass number 0 without testing that there is
// one. This check makes that valid: an empty range would hand out the mass of the next element, or
// read past the table for the last. Two equal neighbours in kFirst are the sign of an empty range.
static_assert([] {
  for (int z = 0; z < kElementCount; ++z)
    if (kFirst[static_cast<std::size_t>(z) + 1] == kFirst[static_cast<std::size_t>(z)]) return false;
  return true;
}(), "an element without an isotope row");

// The mass numbers alone, so that a caller gets them as one contiguous view.
constexpr std::array<int, kIsotopeCount> kMassNumbers = [] {
  // Filled in the row order of kIsotopes, so kFirst indexes both arrays: entry 11 is carbon's
  // first isotope in each. Sorting this list by itself would break availableMassNumbers.
  std::array<int, kIsotopeCount> numbers{};
  for (std::size_t i = 0; i < kIsotopeCount; ++i) numbers[i] = kIsotopes[i].massNumber;
  return numbers;
}();

}  // namespace

// Views a string literal, so the result stays valid for the whole run. Z outside the table, -1 for
// an unknown symbol included, gives two blanks; callers can thus print two characters in either
// case, and elementNumber turns the blanks back into -1.
std::string_view elementSymbol(int z) {
  if (z < 1 || z > kElementCount) return "  ";
  return kSymbols[static_cast<std::size_t>(z - 1)];
}

// Searches the table in order of Z, at most 86 comparisons. The result for an unknown text, -1,
// can be passed on to the functions here that take a Z, which treat it as outside the table.
int elementNumber(std::string_view twoCharacterSymbol) {
  // Longer text is refused, not cut: "Cl1" would otherwise be taken for chlorine. The test also
  // keeps the copy below within the two characters of `padded`.
  if (twoCharacterSymbol.size() > 2) return -1;
  // A shorter text is taken blank-padded, as the table holds it ("C" is "C ").
  char padded[2] = {' ', ' '};
  // "C" becomes "C " and matches the sixth entry, so the result is 6. An empty text leaves two
  // blanks, which no entry equals, and ends in -1.
  for (std::size_t i = 0; i < twoCharacterSymbol.size(); ++i) padded[i] = twoCharacterSymbol[i];
  const std::string_view symbol(padded, 2);
  for (int z = 1; z <= kElementCount; ++z) {
    if (kSymbols[static_cast<std::size_t>(z - 1)] == symbol) return z;
  }
  return -1;
}

// Both failure values are negative and real masses positive, so a caller may test the sign alone,
// or tell the two apart: isotopeMass(87, 0) is -1.0, isotopeMass(43, 99) is -2.0, technetium
// having only mass number 98.
double isotopeMass(int z, int massNumber) {
  if (z < 1 || z > kElementCount) return -1.0;
  // Half-open row range of the element. For carbon, z = 6, it is 11 to 13, hence rows 11 and 12.
  // The range check above must come first, since z = 0 would index before the array.
  const std::size_t begin = kFirst[static_cast<std::size_t>(z - 1)];
  const std::size_t end = kFirst[static_cast<std::size_t>(z)];
  // No isotope has mass number 0, so it is free to mean the default. It is the first row that
  // counts, not the lightest isotope: for argon this gives argon-40, although 36 and 38 are in the
  // table too.
  if (massNumber == 0) return kIsotopes[begin].mass;
  // Only the element's own rows are searched because a mass number is not unique across elements:
  // 40 occurs for argon, potassium and calcium, each with its own mass.
  for (std::size_t i = begin; i < end; ++i)
    if (kIsotopes[i].massNumber == massNumber) return kIsotopes[i].mass;
  return -2.0;
}

std::span<const int> availableMassNumbers(int z) {
  if (z < 1 || z > kElementCount) return {};
  const std::size_t begin = kFirst[static_cast<std::size_t>(z - 1)];
  const std::size_t end = kFirst[static_cast<std::size_t>(z)];
  // For oxygen the range is 15 to 18, so the view shows three numbers: 16, 17, 18. It needs
  // kMassNumbers, since in kIsotopes the mass numbers lie between other members and a span takes
  // adjacent ints only.
  return std::span<const int>(kMassNumbers).subspan(begin, end - begin);
}

// Needs the lists already sized by Molecule::resize and the atomic numbers filled in. Masses set
// earlier are overwritten, so chosen isotopes have to be applied after this call, not before.
void assignStandardMasses(Molecule& molecule) {
  for (int a = 0; a < molecule.atomCount; ++a) {
    // An atomic number outside 1..86 stores -1.0 as the mass, so unknown elements have to be dealt
    // with by the caller. setMass writes three slots; for atom 2 these are 6, 7 and 8.
    molecule.setMass(a, isotopeMass(molecule.atomicNumber[a], 0));
  }
}

}  // namespace vibmol::input
