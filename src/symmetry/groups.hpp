// Parsed group names, shared by the search and the character tables.
#pragma once

#include <string_view>

namespace vibmol::symmetry::detail {

enum class Family { Unknown, Cn, Cnv, Cnh, Dn, Dnh, Dnd, S2n, Cs, Ci, T, Td, Th, O, Oh, I, Ih,
                    LinearCv, LinearDh };

// n is the order of the main proper axis (S2n: n; cubic groups 2, 4, 5 for
// T, O, I by their highest axis; Cs, Ci and the linear groups 1).
struct ParsedGroup {
  Family family = Family::Unknown;
  int n = 0;
};

ParsedGroup parseGroup(std::string_view name);
int order(const ParsedGroup& g);
bool hasInversion(const ParsedGroup& g);

}  // namespace vibmol::symmetry::detail
