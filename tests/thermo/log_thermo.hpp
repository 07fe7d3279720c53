// A reader of the thermochemistry a real log prints: its last frequency
// section, conditions, symmetry number, multiplicity, geometry and the
// printed block (corrections, sums, E, CV and S by component), each printed
// number with the size of one unit of its last digit. Shared by the
// thermochemistry tests and the whole-program runs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "input/elements.hpp"

namespace logthermo {

namespace fs = std::filesystem;

inline std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // std::getline removes only the newline, so a CRLF log would keep a '\r' that breaks the exact
    // title comparisons in readLog and ends up inside the joined archive entry.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  // A line of nothing but spaces gives an empty string; tabs are not stripped.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Splits on runs of whitespace, so leading blanks give no empty token; split below does keep empty
// pieces.
inline std::vector<std::string> tokens(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// A printed number and the size of one unit of its last digit.
struct Printed {
  double value = 0.0;
  double unit = 0.0;
  std::string text;
};

inline Printed printedNumber(const std::string& text) {
  Printed p;
  p.text = text;
  p.value = std::stod(text);
  const auto dot = text.find('.');
  // Digits are counted from the dot to the end of the text: "-0.02345" has 5 decimals and a unit
  // of 1e-5, while "298" has no dot and a unit of 1. The text must therefore end with the number's
  // last digit.
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
  p.unit = std::pow(10.0, -decimals);
  return p;
}

// What readLog collects. The zero defaults also stand for "not found in the log", and masses, x, y
// and z run in parallel, one entry per atom.
struct LogThermo {
  std::vector<double> frequencies;
  double temperature = 0.0, pressure = 0.0;
  int sigma = 0, multiplicity = 0;
  std::vector<double> masses, x, y, z;
  std::optional<double> hf;
  // Printed block.
  Printed zpe, energy, enthalpy, gibbs, sumZpe, sumEnergy, sumEnthalpy, sumGibbs;
  // Total, Electronic, Translational, Rotational, Vibrational: E, CV, S.
  Printed table[5][3];
};

// The order is that of the first index of LogThermo::table, and each word must match the first
// token of its printed row.
inline const char* const kRows[5] = {"Total", "Electronic", "Translational", "Rotational", "Vibrational"};

// The number after "label" on the first line at or after `from` that holds it.
inline Printed labelled(const std::vector<std::string>& lines, std::size_t from, const std::string& label) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    const auto at = lines[i].find(label);
    if (at != std::string::npos) return printedNumber(tokens(lines[i].substr(at + label.size()))[0]);
  }
  // The failure is not fatal: the caller gets a zero value with empty text and reading goes on.
  ADD_FAILURE() << "no line with '" << label << "'";
  return {};
}

// Atoms of an orientation table starting at its title line; dummy centres left out.
inline void readTable(const std::vector<std::string>& lines, std::size_t title, LogThermo& log) {
  // The first atom row is the fifth line after the title; the lines between hold the rules and
  // column headings.
  for (std::size_t i = title + 5; i < lines.size(); ++i) {
    const auto t = tokens(lines[i]);
    // The rule that closes the table is a single token, so it ends the loop.
    if (t.size() < 5) break;
    const int z = std::stoi(t[1]);
    if (z < 1) continue;
    log.masses.push_back(vibmol::input::isotopeMass(z, 0));
    // Coordinates are counted from the end of the row, so rows with and without a column between
    // atomic number and x both read correctly.
    log.x.push_back(std::stod(t[t.size() - 3]));
    log.y.push_back(std::stod(t[t.size() - 2]));
    log.z.push_back(std::stod(t[t.size() - 1]));
  }
}

// Keeps empty pieces: "a,,b" on "," gives "a", "" and "b". sep must not be empty, or start would
// never advance.
inline std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto at = s.find(sep, start);
    // With no further separator, at is npos and substr clamps the length to the rest of the
    // string.
    out.push_back(s.substr(start, at - start));
    if (at == std::string::npos) return out;
    start = at + sep.size();
  }
}

// Finds the last printed block first, then takes conditions, geometry and frequencies from the
// lines before it and the archive entry and printed values from the lines after. Its checks are
// EXPECTs, so a log with gaps still returns and the caller must test what it needs.
inline LogThermo readLog(const fs::path& path) {
  const auto lines = readLines(path);
  LogThermo log;
  std::size_t block = 0;
  // No break here: a log with several blocks must end on its last one.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("Zero-point correction=") != std::string::npos) block = i;
  EXPECT_GT(block, 0u) << "no thermochemistry block";

  std::size_t header = 0, table = 0;
  // Each match overwrites the one before, so the values nearest above the block win. A header or
  // table left at 0 means none was seen.
  for (std::size_t i = 0; i < block; ++i) {
    const std::string& l = lines[i];
    const std::string t = trim(l);
    if (l.find("Harmonic frequencies") != std::string::npos) header = i;
    if (t == "Input orientation:" || t == "Standard orientation:" || t == "Z-Matrix orientation:")
      table = i;
    // 14 is the length of "Multiplicity =", so the first token after it is the number.
    if (l.find("Multiplicity =") != std::string::npos)
      log.multiplicity = std::stoi(tokens(l.substr(l.find("Multiplicity =") + 14))[0]);
    if (l.find(" Temperature ") == 0)
      std::sscanf(l.c_str(), " Temperature %lf Kelvin. Pressure %lf", &log.temperature,
                  &log.pressure);
    if (l.find("Rotational symmetry number") != std::string::npos)
      std::sscanf(l.c_str(), " Rotational symmetry number %d", &log.sigma);
  }
  EXPECT_GT(header, 0u) << "no frequency section";
  // Starting at the last header keeps the frequencies of earlier sections out of the list.
  for (std::size_t i = header; i < block; ++i) {
    const auto t = tokens(lines[i]);
    if (t.size() >= 3 && t[0] == "Frequencies" && (t[1] == "--" || t[1] == "---"))
      for (std::size_t k = 2; k < t.size(); ++k) log.frequencies.push_back(std::stod(t[k]));
  }

  // The archive entry written after the block: HF= and, with no table, the atoms.
  std::string entry;
  char sep = 0;
  for (std::size_t i = block; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // The third character of the opening line is the separator, a backslash or a pipe. Once it is
    // set, later openings are not looked at.
    if (sep == 0 && (l.rfind(" 1\\1\\", 0) == 0 || l.rfind(" 1|1|", 0) == 0)) sep = l[2];
    if (sep == 0) continue;
    // Dropping each line's leading blank rejoins fields and numbers that were wrapped across two
    // lines.
    entry += l.substr(1);
    // The end mark is searched in the joined text because it may itself be wrapped.
    const auto end = entry.find(std::string(1, sep) + "@");
    if (end != std::string::npos) {
      entry.resize(end);
      break;
    }
  }
  EXPECT_NE(sep, 0) << "no archive entry after the block";
  const std::string s1(1, sep), s2(2, sep);
  for (const std::string& field : split(entry, s1))
    if (field.rfind("HF=", 0) == 0) log.hf = std::stod(field.substr(3));
  if (table > 0) {
    readTable(lines, table, log);
  } else {
    // A doubled separator divides sections. The fourth holds the atoms, after one leading field
    // that the loop skips by starting at 1; at() throws if the entry has fewer sections.
    const auto sections = split(entry, s2);
    const auto atoms = split(sections.at(3), s1);
    for (std::size_t a = 1; a < atoms.size(); ++a) {
      const auto parts = split(atoms[a], ",");
      const int z = vibmol::input::elementNumber(parts[0]);
      EXPECT_GT(z, 0) << atoms[a];
      log.masses.push_back(vibmol::input::isotopeMass(z, 0));
      log.x.push_back(std::stod(parts[parts.size() - 3]));
      log.y.push_back(std::stod(parts[parts.size() - 2]));
      log.z.push_back(std::stod(parts[parts.size() - 1]));
    }
  }

  // Searches start at the last block's own line, so an earlier block's numbers cannot be picked
  // up.
  log.zpe = labelled(lines, block, "Zero-point correction=");
  log.energy = labelled(lines, block, "Thermal correction to Energy=");
  log.enthalpy = labelled(lines, block, "Thermal correction to Enthalpy=");
  log.gibbs = labelled(lines, block, "Thermal correction to Gibbs Free Energy=");
  log.sumZpe = labelled(lines, block, "Sum of electronic and zero-point Energies=");
  log.sumEnergy = labelled(lines, block, "Sum of electronic and thermal Energies=");
  log.sumEnthalpy = labelled(lines, block, "Sum of electronic and thermal Enthalpies=");
  log.sumGibbs = labelled(lines, block, "Sum of electronic and thermal Free Energies=");
  for (int r = 0; r < 5; ++r) {
    bool found = false;
    for (std::size_t i = block; i < lines.size() && !found; ++i) {
      const auto t = tokens(lines[i]);
      // The count of four, a name and three numbers, rejects other lines that start with the same
      // word, and stopping at the first match keeps later rows of the same shape out.
      if (t.size() == 4 && t[0] == kRows[r]) {
        for (int c = 0; c < 3; ++c) log.table[r][c] = printedNumber(t[c + 1]);
        found = true;
      }
    }
    EXPECT_TRUE(found) << "no row " << kRows[r];
  }
  return log;
}

}  // namespace logthermo
