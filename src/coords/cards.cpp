// Coordinate definition cards: the number text of the atom fields, the card
// writer shared by every group recipe, and the reader.
#include "coords/cards.hpp"

#include <array>
#include <istream>
#include <ostream>
#include <string>

#include "coords/recipes.hpp"
#include "textio/textio.hpp"

namespace vibmol::coords {

std::string threeDigitText(int n, std::ostream& console) {
  if (n > 999) {
    textio::freeWrite(console, " routine number ; nn too large");
    textio::freeWrite(console, " max allowd = 999 / nn = ", n);
    console.flush();
    throw textio::RunError("a card number above 999: " + std::to_string(n), true);
  }
  std::string text(3, ' ');
  if (n < 0) {
    // Negative numbers are written as I3 would (asterisks when they do not fit).
    textio::formatInt(text.data(), 3, n);
    return text;
  }
  const int h = n / 100, t = (n % 100) / 10, u = n % 10;
  // Leading zeros stay blank but inner ones are written: 7 gives "  7", 42 gives " 42", and 105
  // gives "105", because the tens digit is also set when only the hundreds are nonzero. The units
  // digit is set without a test, so 0 gives "  0" and not three blanks.
  if (h != 0) text[0] = static_cast<char>('0' + h);
  if (h != 0 || t != 0) text[1] = static_cast<char>('0' + t);
  text[2] = static_cast<char>('0' + u);
  return text;
}

// Works in place on exactly length characters and needs no terminating zero, so it suits the fixed
// four-character type field. 'k' (107) becomes 'K' (75); blanks, digits and capitals lie below 97
// and stay.
void toUpperCards(char* text, int length) {
  for (int k = 0; k < length; ++k) {
    const auto code = static_cast<unsigned char>(text[k]);
    if (code >= 97) text[k] = static_cast<char>(code - 32);
  }
}

namespace detail {

// The type is compared at its full four characters. OUT, TORS and any type not named here fall
// through to four fields, so a new type with fewer atoms needs a line of its own.
int atomFieldsOf(std::string_view type) {
  if (type == "STRE" || type == "INVR") return 2;
  if (type == "BEND") return 3;
  return 4;
}

// Both formats fill the columns that readCoordinateCards expects: mark in 1, weight from 11, type
// in 21-24, atoms from 31 in steps of 10. The point after each atom number matters, because the
// reader's F10.4 would otherwise take the last four digits as decimals. The atoms span must hold
// at least as many numbers as atomFieldsOf gives for the type.
void writeCard(std::ostream& cards, bool opens, Weight weight, std::string_view type,
               std::span<const int> atoms, std::ostream& console) {
  static const textio::EditList integerWeight("(A1,9X,A3,7X,A4,6X,4(A3,'.',6X))");
  static const textio::EditList realWeight("(A1,9X,F10.7,A4,6X,4(A3,'.',6X))");
  const int fields = atomFieldsOf(type);
  std::array<std::string, 4> atomText;
  for (int k = 0; k < fields; ++k) atomText[k] = threeDigitText(atoms[k], console);
  const std::string_view mark = opens ? "K" : " ";
  const textio::Item items[] = {
      textio::Item(mark),
      weight.text != nullptr ? textio::Item(weight.text) : textio::Item(weight.value),
      textio::Item(type),
      textio::Item(atomText[0]), textio::Item(atomText[1]),
      textio::Item(atomText[2]), textio::Item(atomText[3])};
  // Only the fields the type uses: the record then ends after the last point.
  textio::writeItems(cards, weight.text != nullptr ? integerWeight : realWeight,
                     std::span<const textio::Item>(items, 3 + static_cast<std::size_t>(fields)));
}

// The atoms span needs four entries, the last being the reference. For a reference of -2, column
// 61 gets the minus sign, 62-64 get "  2" and 65 the point, which stays inside the reader's fourth
// atom field (61-70).
void writeLinearBendCard(std::ostream& cards, bool opens, std::string_view type,
                         std::span<const int> atoms, std::ostream& console) {
  // A negative reference names a fixed point: "-", its number, "." reads back as -1..-3.
  static const textio::EditList withPoint("(A1,9X,A3,7X,A4,6X,3(A3,'.',6X),'-',A3,'.')");
  if (atoms[3] >= 0) {
    writeCard(cards, opens, Weight{"+1.", 0.0}, type, atoms, console);
    return;
  }
  const std::string a = threeDigitText(atoms[0], console);
  const std::string c = threeDigitText(atoms[1], console);
  const std::string b = threeDigitText(atoms[2], console);
  const std::string d = threeDigitText(-atoms[3], console);
  textio::write(cards, withPoint, opens ? "K" : " ", "+1.", type, a, c, b, d);
}

}  // namespace detail

void readCoordinateCards(std::istream& cards, const std::string& fileName,
                         InternalCoordinateSet& set, std::ostream& /*console*/) {
  static const textio::EditList cardFormat("(A1,F9.5,F10.4,A4,6X,4F10.4)");
  // The stream may just have been written or read to its end. A leftover fail state would make the
  // seek fail, so it is cleared before going back to the start.
  cards.clear();
  cards.seekg(0);
  textio::LineSource source(cards, fileName);
  std::string line;
  for (;;) {
    if (!source.getLine(line))
      throw textio::RunError(
          textio::located(fileName, 0, "end of file before the \"bmat\" line"));
    if (line.compare(0, 4, "bmat") == 0) break;  // first four columns, exactly
  }
  // The old contents go only once the "bmat" line has been found; when that line is missing, the
  // set is left as it was.
  set.cards.clear();
  set.count = 0;
  for (;;) {
    if (!source.getLine(line))
      throw textio::RunError(textio::located(
          fileName, source.lineNumber(),
          "end of file before the end card (" + std::to_string(set.count) + " cards read)"));
    // This test has to come before the entry is added and its mark examined, since '!' is neither
    // blank nor K and would otherwise end the set.
    if (!line.empty() && line[0] == '!') continue;  // comments are not counted
    set.cards.emplace_back();
    set.count = static_cast<int>(set.cards.size());
    CoordinateCard& card = set.cards.back();
    card.line = source.lineNumber();
    // An empty line counts as a blank mark, so it is read on as a continuation card and does not
    // end the set.
    const char first = line.empty() ? ' ' : line[0];
    if (first != ' ' && first != 'k' && first != 'K') {
      card.mark = first;  // the end entry keeps the mark exactly as read
      return;
    }
    if (line.size() > 80) line.resize(80);  // columns beyond 80 carry nothing
    std::string mark, type;
    double scale = 0.0, coefficient = 0.0;
    std::array<double, 4> atoms{};
    const textio::InTarget targets[] = {
        textio::InTarget::text(mark),       textio::InTarget::real(scale),
        textio::InTarget::real(coefficient), textio::InTarget::text(type),
        textio::InTarget::real(atoms[0]),    textio::InTarget::real(atoms[1]),
        textio::InTarget::real(atoms[2]),    textio::InTarget::real(atoms[3])};
    const textio::ReadResult result = textio::readRecord(line, cardFormat, targets);
    if (!result.ok)
      throw textio::RunError(textio::located(
          fileName, source.lineNumber(),
          "columns " + std::to_string(result.firstColumn) + "-" + std::to_string(result.lastColumn) +
              ": expected a number, found '" + result.badField + "'"));
    // The strings are indexed by position below, so both are first brought to the exact width of
    // their fields.
    mark.resize(1, ' ');
    type.resize(4, ' ');
    card.mark = mark[0];
    card.scale = scale;
    card.coefficient = coefficient;
    for (int k = 0; k < 4; ++k) card.type[static_cast<std::size_t>(k)] = type[static_cast<std::size_t>(k)];
    card.atoms = atoms;
    // The mark test above lets a small k through, and types may be typed in small letters too.
    // After this step a stored card has only 'K' or blank as its mark, and its type can be
    // compared with "STRE" and the like.
    toUpperCards(&card.mark, 1);
    toUpperCards(card.type.data(), 4);
  }
}

}  // namespace vibmol::coords
