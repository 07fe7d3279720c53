// Group names: normalisation of the archive's PG= text, orders and
// rotational symmetry numbers.
#include <cctype>
#include <string>

#include "symmetry/groups.hpp"
#include "symmetry/symmetry.hpp"

namespace vibmol::symmetry {

namespace detail {

// Expects the form that normalizePointGroup produces: capitals, no spaces. Names without a number
// are matched whole first; the rest is read as letter, number and at most one suffix letter.
// Whatever fits neither way returns the default Unknown with n = 0, which callers test instead of
// catching an error.
ParsedGroup parseGroup(std::string_view name) {
  ParsedGroup g;
  if (name.empty()) return g;
  if (name == "C*V" || name == "D*H") {
    g.family = name[0] == 'C' ? Family::LinearCv : Family::LinearDh;
    g.n = 1;
    return g;
  }
  if (name == "CS") return {Family::Cs, 1};
  if (name == "CI") return {Family::Ci, 1};
  if (name == "T") return {Family::T, 2};
  if (name == "TD") return {Family::Td, 2};
  if (name == "TH") return {Family::Th, 2};
  if (name == "O") return {Family::O, 4};
  if (name == "OH") return {Family::Oh, 4};
  if (name == "I") return {Family::I, 5};
  if (name == "IH") return {Family::Ih, 5};
  const char letter = name[0];
  std::size_t pos = 1;
  int n = 0;
  while (pos < name.size() && std::isdigit(static_cast<unsigned char>(name[pos])) != 0) {
    n = 10 * n + (name[pos] - '0');
    // Stopping above 99 keeps a long run of digits from overflowing n; the family limits below are
    // tighter anyway.
    if (n > 99) return g;
    ++pos;
  }
  const std::string_view suffix = name.substr(pos);
  if (n < 1 || suffix.size() > 1) return g;
  const char s = suffix.empty() ? '\0' : suffix[0];
  if (letter == 'C') {
    if (n > 8) return g;
    if (s == '\0') return {Family::Cn, n};
    // C1 has already returned, so this turns away C1V and C1H, which are no names of their own
    // here.
    if (n < 2) return g;
    if (s == 'V') return {Family::Cnv, n};
    if (s == 'H') return {Family::Cnh, n};
  } else if (letter == 'D') {
    if (n < 2 || n > 8) return g;
    if (s == '\0') return {Family::Dn, n};
    if (s == 'H') return {Family::Dnh, n};
    if (s == 'D') return {Family::Dnd, n};
  } else if (letter == 'S') {
    // S2n for n <= 8; S2 is Ci and S(odd) is not a group of its own.
    if (s == '\0' && n % 2 == 0 && n >= 4 && n <= 16) return {Family::S2n, n / 2};
  }
  return g;
}

// Number of operations the search has to deliver for the table to apply. The linear groups are
// infinite; they count as 4 and 8, the orders of C2v and D2h through which they are labelled.
int order(const ParsedGroup& g) {
  switch (g.family) {
    case Family::Unknown: return 0;
    case Family::Cn: return g.n;
    case Family::Cnv: case Family::Cnh: case Family::Dn: case Family::S2n: return 2 * g.n;
    case Family::Dnh: case Family::Dnd: return 4 * g.n;
    case Family::Cs: case Family::Ci: return 2;
    case Family::T: return 12;
    case Family::Td: case Family::Th: case Family::O: return 24;
    case Family::Oh: return 48;
    case Family::I: return 60;
    case Family::Ih: return 120;
    case Family::LinearCv: return 4;
    case Family::LinearDh: return 8;
  }
  return 0;
}

// An even axis with a horizontal mirror gives the inversion, as C2 times the mirror in C2h. For
// Dnd and S2n the improper axis reaches it after n steps only when n is odd: three steps of S6
// give it, two steps of S4 give C2.
bool hasInversion(const ParsedGroup& g) {
  switch (g.family) {
    case Family::Ci: case Family::Th: case Family::Oh: case Family::Ih: case Family::LinearDh:
      return true;
    case Family::Cnh: case Family::Dnh: return g.n % 2 == 0;
    case Family::Dnd: case Family::S2n: return g.n % 2 == 1;
    default: return false;
  }
}

}  // namespace detail

// Cuts the text at the first bracket, drops white space and raises the letters, so "c02v [x]"
// gives "C2V". An empty result means that parseGroup does not know the name.
std::string normalizePointGroup(std::string_view field) {
  const std::size_t bracket = field.find('[');
  if (bracket != std::string_view::npos) field = field.substr(0, bracket);
  std::string text;
  for (char c : field)
    if (std::isspace(static_cast<unsigned char>(c)) == 0)
      text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  // Leading zeros of the number: "C02V" -> "C2V", "C01" -> "C1".
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A zero goes only when a non-digit stands before it and a digit follows, so the zero of C10
    // stays.
    const bool leadingZero = text[i] == '0' && i > 0 &&
                             std::isdigit(static_cast<unsigned char>(text[i - 1])) == 0 &&
                             i + 1 < text.size() &&
                             std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0;
    if (!leadingZero) out.push_back(text[i]);
  }
  if (detail::parseGroup(out).family == detail::Family::Unknown) return {};
  return out;
}

int groupOrder(std::string_view group) { return detail::order(detail::parseGroup(group)); }

// Counts the proper rotations only, so mirrors and improper axes add nothing: C3V gives 3 and D3D
// gives 6. Unlike groupOrder it treats the linear groups as what they are, 1 without and 2 with
// exchangeable ends. Zero means an unknown name.
int symmetryNumberOfGroup(std::string_view group) {
  using detail::Family;
  const detail::ParsedGroup g = detail::parseGroup(group);
  switch (g.family) {
    case Family::Unknown: return 0;
    case Family::Cn: case Family::Cnv: case Family::Cnh: case Family::S2n: return g.n;
    case Family::Dn: case Family::Dnh: case Family::Dnd: return 2 * g.n;
    case Family::Cs: case Family::Ci: case Family::LinearCv: return 1;
    case Family::LinearDh: return 2;
    case Family::T: case Family::Td: case Family::Th: return 12;
    case Family::O: case Family::Oh: return 24;
    case Family::I: case Family::Ih: return 60;
  }
  return 0;
}

}  // namespace vibmol::symmetry
