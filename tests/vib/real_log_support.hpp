// The real logs beside the project, each taken through logsift's library
// (entry and geometry, as the program writes <stem>.arch and <stem>.xyz) and
// the archive reader into the storage the analysis reads, with the values
// the calculation itself printed for comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "extract/extract.hpp"
#include "input/archive.hpp"
#include "input/elements.hpp"
#include "vib/vib_model.hpp"

namespace vibtest {

struct RealLog {
  const char* name;
  const char* stem;
  int entry;  // 1-based entry to accept
};

inline const RealLog kRealLogs[] = {
    {"h2o_g4_multiarchive", "h2o", 2},
    {"methanol_optfreq_pipe_crlf", "meoh", 2},
    {"hcn_optfreq_linear_cinfv", "hcn", 2},
    {"dvb_freq_hpmodes_c2h", "dvb", 1},
    {"dvb_raman_pipe_zmatrix", "dvbz", 1},
    {"aminox_optfreq_at_in_user", "amin", 2},
    {"claisen_ts_optfreq", "clai", 2},
    {"pm6_ts53_two_hessian_archives", "pm6", 2},
};

inline std::filesystem::path realLogPath(const RealLog& log) {
  return std::filesystem::path(VIBMOL_DATA_DIR) / "logs" / (std::string(log.name) + ".log");
}

// A real log read into a Model: standard masses, F from the Hessian triangle,
// the dipole and polarizability derivatives and what else the entry holds.
struct LoadedLog {
  Model model;
  std::vector<double> hessian, polar;  // sized from the atoms
  vibmol::input::ArchiveProperties properties;
};

inline void loadRealLog(const RealLog& log, LoadedLog& out) {
  namespace input = vibmol::input;
  std::ifstream file(realLogPath(log), std::ios::binary);
  std::string answers;
  for (int i = 1; i < log.entry; ++i) answers += "n\n";
  answers += "y\n";
  std::istringstream answerStream(answers);
  std::ostringstream shown, arch, xyz;
  vibmol::textio::Console console(answerStream, shown);
  ASSERT_TRUE(vibmol::extract::sift(file, log.name, log.stem, console, arch, xyz));

  TempDir dir;
  {
    std::ofstream x(dir.file(std::string(log.stem) + ".xyz"), std::ios::binary);
    x << xyz.str();
  }
  std::istringstream archIn(arch.str());
  input::ArchiveReader reader;
  reader.in = &archIn;
  reader.fileName = std::string(log.stem) + ".arch";
  std::ostringstream report, notices;
  Model& m = out.model;
  input::readArchiveAtoms(reader, dir.file(log.stem), m.molecule, report, notices);
  input::assignStandardMasses(m.molecule);
  const auto un = static_cast<std::size_t>(m.n());
  out.hessian.assign(un * (un + 1) / 2, 0.0);
  out.polar.assign(6 * un, 0.0);
  out.properties = input::readArchiveProperties(reader, m.molecule, m.dipole, out.polar);
  std::vector<double> gradient(un);
  input::readArchiveForceField(reader, m.molecule, out.hessian, gradient);
  const int n = m.n();
  for (int i = 0, next = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j, ++next) m.F(i, j) = m.F(j, i) = out.hessian[next];
  m.e = out.properties.externalModeCount;
}

// The frequencies (cm-1) of reported/<name>.txt, lowest first.
inline std::vector<double> reportedFrequencies(const RealLog& log) {
  std::ifstream in(std::filesystem::path(VIBMOL_DATA_DIR) / "reported" /
                   (std::string(log.name) + ".txt"));
  std::vector<double> f;
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::istringstream l(line);
    int mode;
    double v;
    if (l >> mode >> v) f.push_back(v);
  }
  std::sort(f.begin(), f.end());
  return f;
}

// The values of every line of the log that starts with `label` (" Raman Activ --"),
// in the order they stand: one per mode, lowest mode first.
inline std::vector<double> loggedRow(const RealLog& log, const std::string& label) {
  std::ifstream in(realLogPath(log), std::ios::binary);
  std::vector<double> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(label, 0) != 0) continue;
    std::istringstream l(line.substr(label.size()));
    double v;
    while (l >> v) values.push_back(v);
  }
  return values;
}

}  // namespace vibtest
