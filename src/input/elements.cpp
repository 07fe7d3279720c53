// Element symbols and isotope masses. Atomic number Z is 1-based in every
// interface; the tables below are indexed by Z - 1.
#include "input/elements.hpp"

#include <array>

namespace vibmol::input {
namespace {

// Two characters per element; a one-letter symbol is followed by a blank.
// The transition metals carry their own symbols so that they are found and named.
constexpr std::array<std::string_view, kElementCount> kSymbols = {
    "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne",  //  1-10
    "Na", "Mg", "Al", "Si", "P ", "S ", "Cl", "Ar", "K ", "Ca",  // 11-20
    "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",  // 21-30
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr",  // 31-40
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",  // 41-50
    "Sb", "Te", "I ", "Xe",                                      // 51-54
};

struct Isotope {
  int massNumber;  // 0: empty slot (and every later slot is empty too)
  double mass;     // u
};
using Slots = std::array<Isotope, 4>;

// Slot 1 is the most abundant isotope; the other slots are in no particular order.
constexpr std::array<Slots, kElementCount> kIsotopes = {{
    {{{1, 1.007825}, {2, 2.014}, {3, 3.01605}, {0, 0.0}}},                         // H
    {{{3, 3.01603}, {4, 4.0026}, {0, 0.0}, {0, 0.0}}},                            // He
    {{{7, 7.016}, {5, 5.0125}, {6, 6.01512}, {0, 0.0}}},                          // Li
    {{{9, 9.01218}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                               // Be
    {{{11, 11.00931}, {10, 10.0129}, {0, 0.0}, {0, 0.0}}},                        // B
    {{{12, 12.0}, {13, 13.00335}, {0, 0.0}, {0, 0.0}}},                           // C
    {{{14, 14.00307}, {15, 15.00011}, {0, 0.0}, {0, 0.0}}},                       // N
    {{{16, 15.99491}, {17, 16.999131}, {18, 17.99916}, {0, 0.0}}},                // O
    {{{19, 18.9984}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                              // F
    {{{20, 19.992435}, {21, 20.993843}, {22, 21.991383}, {0, 0.0}}},              // Ne
    {{{23, 22.989767}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                            // Na
    {{{24, 23.985042}, {25, 24.985837}, {26, 25.982593}, {0, 0.0}}},              // Mg
    {{{27, 26.98153}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                             // Al
    {{{28, 27.976927}, {29, 28.976495}, {30, 29.97377}, {0, 0.0}}},               // Si
    {{{31, 30.973762}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                            // P
    {{{32, 31.97207}, {33, 32.971456}, {34, 33.967866}, {0, 0.0}}},               // S
    {{{35, 34.968852}, {37, 36.965903}, {0, 0.0}, {0, 0.0}}},                     // Cl
    {{{40, 39.962384}, {36, 35.967545}, {38, 37.962732}, {0, 0.0}}},              // Ar
    {{{39, 38.9637079}, {41, 40.9618254}, {40, 39.9639988}, {0, 0.0}}},           // K
    {{{40, 39.9625907}, {44, 43.9554848}, {42, 41.9586218}, {48, 47.952532}}},    // Ca
    {{{45, 44.9559136}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                           // Sc
    {{{48, 47.9479467}, {46, 45.9526327}, {47, 46.9517649}, {49, 48.9478705}}},   // Ti
    {{{51, 50.9439625}, {50, 49.9471613}, {0, 0.0}, {0, 0.0}}},                   // V
    {{{52, 51.9405097}, {53, 52.940651}, {50, 49.9460463}, {54, 53.9388822}}},    // Cr
    {{{55, 54.9380463}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                           // Mn
    {{{56, 55.9349393}, {54, 53.9396121}, {57, 56.9353957}, {58, 57.9332778}}},   // Fe
    {{{59, 58.9331978}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                           // Co
    {{{58, 57.9353471}, {60, 59.930789}, {62, 61.9283464}, {61, 60.9310586}}},    // Ni
    {{{63, 62.9295992}, {65, 64.9277924}, {0, 0.0}, {0, 0.0}}},                   // Cu
    {{{64, 63.9291454}, {66, 65.9260352}, {68, 67.9248458}, {67, 66.9271289}}},   // Zn
    {{{69, 68.9255809}, {71, 70.9247006}, {0, 0.0}, {0, 0.0}}},                   // Ga
    {{{74, 73.9211788}, {72, 71.92208}, {70, 69.9242498}, {73, 72.9234639}}},     // Ge
    {{{75, 74.9215955}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},                           // As
    {{{80, 79.9165205}, {78, 77.917304}, {82, 81.916709}, {76, 75.9192066}}},     // Se
    {{{79, 78.9183361}, {81, 80.91629}, {0, 0.0}, {0, 0.0}}},                     // Br
    {{{84, 83.9115064}, {86, 85.910614}, {82, 81.913483}, {83, 82.914134}}},      // Kr
    // 37-54: the most abundant isotope only, so that heavier atoms still get a mass.
    {{{85, 84.911790}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},    // Rb
    {{{88, 87.905612}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},    // Sr
    {{{89, 88.905840}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},    // Y
    {{{90, 89.904698}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},    // Zr
    {{{93, 92.906373}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},    // Nb
    {{{98, 97.905405}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},    // Mo
    {{{98, 97.907212}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},    // Tc
    {{{102, 101.904344}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Ru
    {{{103, 102.905498}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Rh
    {{{106, 105.903480}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Pd
    {{{107, 106.905092}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Ag
    {{{114, 113.903365}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Cd
    {{{115, 114.903879}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // In
    {{{120, 119.902202}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Sn
    {{{121, 120.903812}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Sb
    {{{130, 129.906223}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Te
    {{{127, 126.904472}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // I
    {{{132, 131.904155}, {0, 0.0}, {0, 0.0}, {0, 0.0}}},  // Xe
}};

}  // namespace

std::string_view elementSymbol(int z) {
  if (z < 1 || z > kElementCount) return "  ";
  return kSymbols[z - 1];
}

int elementNumber(std::string_view twoCharacterSymbol) {
  if (twoCharacterSymbol.size() > 2) return -1;
  // A shorter text is taken blank-padded, as the table holds it ("C" is "C ").
  char padded[2] = {' ', ' '};
  for (std::size_t i = 0; i < twoCharacterSymbol.size(); ++i) padded[i] = twoCharacterSymbol[i];
  const std::string_view symbol(padded, 2);
  for (int z = 1; z <= kElementCount; ++z) {
    if (kSymbols[z - 1] == symbol) return z;
  }
  return -1;
}

double isotopeMass(int z, int massNumber) {
  if (z < 1 || z > kElementCount) return -1.0;
  const Slots& slots = kIsotopes[z - 1];
  if (massNumber == 0) return slots[0].mass;
  for (const Isotope& slot : slots) {
    if (slot.massNumber == 0) return -2.0;
    if (slot.massNumber == massNumber) return slot.mass;
  }
  return -2.0;
}

int availableMassNumbers(int z, int (&massNumbers)[4]) {
  if (z < 1 || z > kElementCount) return 0;
  int count = 0;
  for (const Isotope& slot : kIsotopes[z - 1]) {
    if (slot.massNumber == 0) break;
    massNumbers[count++] = slot.massNumber;
  }
  return count;
}

void assignStandardMasses(Molecule& molecule) {
  for (int a = 0; a < molecule.atomCount; ++a) {
    molecule.setMass(a, isotopeMass(molecule.atomicNumber[a], 0));
  }
}

}  // namespace vibmol::input
