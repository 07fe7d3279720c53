// Small helpers for the archive reader tests: an entry written as one flat
// text and wrapped into lines the way the extractor copies them, and a
// temporary folder for the files of the Z-matrix path.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/archive.hpp"

namespace vibmol::input::testing {

struct WrapOptions {
  int width = 70;
  std::string lineEnd = "\n";
  // Written in columns 71..80 (and beyond) of every full line; the reader must never see it.
  std::string tail;
};

inline std::string wrapEntry(const std::string& flat, const WrapOptions& o = {}) {
  std::string out;
  for (std::size_t p = 0; p < flat.size(); p += static_cast<std::size_t>(o.width)) {
    const std::string piece = flat.substr(p, static_cast<std::size_t>(o.width));
    out += piece;
    if (piece.size() == static_cast<std::size_t>(o.width)) out += o.tail;
    out += o.lineEnd;
  }
  return out;
}

// 1-based line of the wrapped entry on which flat position p stands.
inline long lineOf(std::size_t p, int width = 70) {
  return static_cast<long>(p / static_cast<std::size_t>(width)) + 1;
}

inline std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vibmol-input-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

// What the reader makes of a whole entry, through its three phases as the
// driver calls them.
struct EntryRun {
  Molecule molecule;
  ArchiveProperties properties;
  ArchiveHeader header;
  std::vector<double> dipole, polar, hessian, gradient;  // sized from the atoms, as the driver does
  std::string report, console;
  char separator = ' ';
};

// Reads the whole entry; the stem (a path prefix) only matters on the Z-matrix
// path, the file name only in messages.
inline EntryRun readAll(const std::string& archText, const std::string& stem = "water",
                        const std::string& fileName = "water.arch") {
  EntryRun run;
  std::istringstream in(archText);
  std::ostringstream report, console;
  ArchiveReader reader;
  reader.in = &in;
  reader.fileName = fileName;
  run.header = readArchiveAtoms(reader, stem, run.molecule, report, console);
  run.separator = reader.separator;
  const auto n = static_cast<std::size_t>(3 * run.molecule.atomCount);
  run.dipole.assign(3 * n, 0.0);
  run.polar.assign(6 * n, 0.0);
  run.hessian.assign(n * (n + 1) / 2, 0.0);
  run.gradient.assign(n, 0.0);
  run.properties = readArchiveProperties(reader, run.molecule, run.dipole, run.polar);
  readArchiveForceField(reader, run.molecule, run.hessian, run.gradient);
  run.report = report.str();
  run.console = console.str();
  return run;
}

}  // namespace vibmol::input::testing
