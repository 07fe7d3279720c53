// The thermochemistry of every real log, recomputed from what the log itself
// prints (its last frequency section, temperature, pressure, symmetry number,
// multiplicity and geometry) and held against its printed block, each value
// within one unit of its last printed digit.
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
#include "thermo/thermo.hpp"

namespace vibmol::thermo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<std::string> tokens(const std::string& s) {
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

Printed printedNumber(const std::string& text) {
  Printed p;
  p.text = text;
  p.value = std::stod(text);
  const auto dot = text.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
  p.unit = std::pow(10.0, -decimals);
  return p;
}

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

const char* const kRows[5] = {"Total", "Electronic", "Translational", "Rotational", "Vibrational"};

// The number after "label" on the first line at or after `from` that holds it.
Printed labelled(const std::vector<std::string>& lines, std::size_t from, const std::string& label) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    const auto at = lines[i].find(label);
    if (at != std::string::npos) return printedNumber(tokens(lines[i].substr(at + label.size()))[0]);
  }
  ADD_FAILURE() << "no line with '" << label << "'";
  return {};
}

// Atoms of an orientation table starting at its title line; dummy centres left out.
void readTable(const std::vector<std::string>& lines, std::size_t title, LogThermo& log) {
  for (std::size_t i = title + 5; i < lines.size(); ++i) {
    const auto t = tokens(lines[i]);
    if (t.size() < 5) break;
    const int z = std::stoi(t[1]);
    if (z < 1) continue;
    log.masses.push_back(input::isotopeMass(z, 0));
    log.x.push_back(std::stod(t[t.size() - 3]));
    log.y.push_back(std::stod(t[t.size() - 2]));
    log.z.push_back(std::stod(t[t.size() - 1]));
  }
}

std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto at = s.find(sep, start);
    out.push_back(s.substr(start, at - start));
    if (at == std::string::npos) return out;
    start = at + sep.size();
  }
}

LogThermo readLog(const fs::path& path) {
  const auto lines = readLines(path);
  LogThermo log;
  std::size_t block = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("Zero-point correction=") != std::string::npos) block = i;
  EXPECT_GT(block, 0u) << "no thermochemistry block";

  std::size_t header = 0, table = 0;
  for (std::size_t i = 0; i < block; ++i) {
    const std::string& l = lines[i];
    const std::string t = trim(l);
    if (l.find("Harmonic frequencies") != std::string::npos) header = i;
    if (t == "Input orientation:" || t == "Standard orientation:" || t == "Z-Matrix orientation:")
      table = i;
    if (l.find("Multiplicity =") != std::string::npos)
      log.multiplicity = std::stoi(tokens(l.substr(l.find("Multiplicity =") + 14))[0]);
    if (l.find(" Temperature ") == 0)
      std::sscanf(l.c_str(), " Temperature %lf Kelvin. Pressure %lf", &log.temperature,
                  &log.pressure);
    if (l.find("Rotational symmetry number") != std::string::npos)
      std::sscanf(l.c_str(), " Rotational symmetry number %d", &log.sigma);
  }
  EXPECT_GT(header, 0u) << "no frequency section";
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
    if (sep == 0 && (l.rfind(" 1\\1\\", 0) == 0 || l.rfind(" 1|1|", 0) == 0)) sep = l[2];
    if (sep == 0) continue;
    entry += l.substr(1);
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
    const auto sections = split(entry, s2);
    const auto atoms = split(sections.at(3), s1);
    for (std::size_t a = 1; a < atoms.size(); ++a) {
      const auto parts = split(atoms[a], ",");
      const int z = input::elementNumber(parts[0]);
      EXPECT_GT(z, 0) << atoms[a];
      log.masses.push_back(input::isotopeMass(z, 0));
      log.x.push_back(std::stod(parts[parts.size() - 3]));
      log.y.push_back(std::stod(parts[parts.size() - 2]));
      log.z.push_back(std::stod(parts[parts.size() - 1]));
    }
  }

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
      if (t.size() == 4 && t[0] == kRows[r]) {
        for (int c = 0; c < 3; ++c) log.table[r][c] = printedNumber(t[c + 1]);
        found = true;
      }
    }
    EXPECT_TRUE(found) << "no row " << kRows[r];
  }
  return log;
}

void expectPrinted(double computed, const Printed& printed, const std::string& what) {
  EXPECT_LE(std::fabs(computed - printed.value), printed.unit * (1.0 + 1e-9))
      << what << ": computed " << computed << ", printed " << printed.text;
}

class RealLogThermo : public ::testing::TestWithParam<const char*> {};

TEST_P(RealLogThermo, PrintedBlockFromPrintedFrequencies) {
  const fs::path path = fs::path(VIBMOL_DATA_DIR) / "logs" / GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << "no real logs at " << VIBMOL_DATA_DIR;
  const LogThermo log = readLog(path);
  ASSERT_FALSE(log.frequencies.empty());
  ASSERT_FALSE(log.masses.empty());
  ASSERT_TRUE(log.hf.has_value());

  const int atoms = static_cast<int>(log.masses.size());
  PassInput pass;
  pass.masses = log.masses;
  pass.x = log.x;
  pass.y = log.y;
  pass.z = log.z;
  pass.frequencies = log.frequencies;
  pass.multiplicity = log.multiplicity;
  pass.electronicEnergy = log.hf;
  pass.symmetryNumber = log.sigma;
  pass.linear = static_cast<int>(log.frequencies.size()) == 3 * atoms - 5;
  ASSERT_TRUE(pass.linear || static_cast<int>(log.frequencies.size()) == 3 * atoms - 6)
      << log.frequencies.size() << " frequencies for " << atoms << " atoms";
  Conditions conditions;
  conditions.temperature = log.temperature;
  conditions.pressureAtm = log.pressure;
  const PassThermo t = computeThermo(pass, conditions);

  expectPrinted(t.zpe, log.zpe, "ZPE");
  expectPrinted(t.thermalEnergy, log.energy, "E correction");
  expectPrinted(t.thermalEnthalpy, log.enthalpy, "H correction");
  expectPrinted(t.thermalGibbs, log.gibbs, "G correction");
  expectPrinted(*t.sumZpe, log.sumZpe, "E_el + ZPE");
  expectPrinted(*t.sumEnergy, log.sumEnergy, "E_el + E");
  expectPrinted(*t.sumEnthalpy, log.sumEnthalpy, "E_el + H");
  expectPrinted(*t.sumGibbs, log.sumGibbs, "E_el + G");
  const Component* rows[5] = {&t.total, &t.electronic, &t.translational, &t.rotational,
                              &t.vibrational};
  for (int r = 0; r < 5; ++r) {
    expectPrinted(rows[r]->energy, log.table[r][0], std::string(kRows[r]) + " E");
    expectPrinted(rows[r]->cv, log.table[r][1], std::string(kRows[r]) + " CV");
    expectPrinted(rows[r]->entropy, log.table[r][2], std::string(kRows[r]) + " S");
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, RealLogThermo,
                         ::testing::Values("aminox_optfreq_at_in_user.log",
                                           "claisen_ts_optfreq.log",
                                           "dvb_freq_hpmodes_c2h.log",
                                           "dvb_raman_pipe_zmatrix.log",
                                           "h2o_g4_multiarchive.log",
                                           "hcn_optfreq_linear_cinfv.log",
                                           "methanol_optfreq_pipe_crlf.log",
                                           "pm6_ts53_two_hessian_archives.log"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.resize(name.find('.'));
                           for (char& c : name)
                             if (c == '_') c = 'X';
                           return name;
                         });

}  // namespace
}  // namespace vibmol::thermo
