// The species a real log prints above its frequencies, for the last section
// of each layout (" Frequencies --" and the high-precision " Frequencies ---").
// Shared by the symmetry tests and the whole-program runs.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vibmol::symmetry::testing {

// The species line above every "Frequencies --" (or "---") line, for the
// last section of each layout.
inline std::vector<std::vector<std::string>> logSpecies(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  std::vector<std::vector<std::string>> layouts(2);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::size_t at = lines[i].find("Frequencies --");
    if (at == std::string::npos) continue;
    const int layout = lines[i].compare(at, 15, "Frequencies ---") == 0 ? 1 : 0;
    std::istringstream numbers(lines[i - 2]), names(lines[i - 1]);
    std::vector<int> nums;
    for (int k; numbers >> k;) nums.push_back(k);
    std::vector<std::string> sp;
    for (std::string s; names >> s;) sp.push_back(s);
    if (nums.empty() || nums.size() != sp.size()) continue;
    auto& list = layouts[layout];
    if (nums.front() == 1) list.clear();  // a new section
    list.insert(list.end(), sp.begin(), sp.end());
  }
  std::vector<std::vector<std::string>> out;
  for (auto& l : layouts)
    if (!l.empty()) out.push_back(l);
  return out;
}

}  // namespace vibmol::symmetry::testing
