// Helpers of the bad-input runs: the whole-program helpers (a fresh folder
// per case, the built programs run there with a scripted standard input),
// example archives made through logsift, and the archive's character stream
// (columns 1..70 of each line) for cutting and rebuilding entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/run_support.hpp"

namespace robust {

namespace fs = std::filesystem;

using runtest::contains;
using runtest::countOf;
using runtest::logsift;
using runtest::readFile;
using runtest::runIn;
using runtest::splitLines;
using runtest::vibmol;
using runtest::writeFile;

using Outcome = runtest::RunResult;

// Folders of these runs carry their own prefix, to tell leftovers apart.
struct TempDir : runtest::TempDir {
  TempDir() : runtest::TempDir("vibmol-robust") {}
};

inline fs::path examplePath(const std::string& name) {
  return fs::path(VIBMOL_EXAMPLES_DIR) / name;
}

// Copies examples/<example>.log into `dir` as <stem>.log and lets logsift
// take its first entry: <stem>.arch and <stem>.xyz are then in `dir`.
inline void siftExample(const TempDir& dir, const std::string& example, const std::string& stem) {
  fs::copy_file(examplePath(example + ".log"), dir / (stem + ".log"),
                fs::copy_options::overwrite_existing);
  const Outcome r = logsift(dir, stem, "y\n");
  if (r.status != 0 || !fs::exists(dir / (stem + ".arch")))
    throw std::runtime_error("logsift failed on " + example + ".log: " + r.err);
}

// The archive as the reader sees it: columns 1..70 of every line, blank-padded.
inline std::string archiveStream(const std::string& arch) {
  std::string stream;
  for (const std::string& line : splitLines(arch)) {
    std::string l = line.substr(0, 70);
    l.resize(70, ' ');
    stream += l;
  }
  return stream;
}

// A stream written back as lines of 70 characters.
inline std::string wrapArchive(const std::string& stream) {
  std::string out;
  for (std::size_t p = 0; p < stream.size(); p += 70) out += stream.substr(p, 70) + "\n";
  return out;
}

// The entry of examples/<example>.log, taken out by logsift into `dir` as
// <stem>.arch, as a stream with the one place that reads `original` replaced
// by `replacement` (the marker must stand exactly once).
inline std::string editedExampleStream(const TempDir& dir, const std::string& example,
                                       const std::string& stem, const std::string& original,
                                       const std::string& replacement) {
  siftExample(dir, example, stem);
  std::string stream = archiveStream(readFile(dir / (stem + ".arch")));
  const std::size_t p = stream.find(original);
  if (p == std::string::npos || stream.find(original, p + 1) != std::string::npos)
    throw std::runtime_error("'" + original + "' does not stand exactly once in " + example);
  stream.replace(p, original.size(), replacement);
  return stream;
}

// Byte offset in the file `arch` of stream position `p` (line p / 70, column p % 70).
inline std::size_t fileOffset(const std::string& arch, std::size_t p) {
  std::size_t offset = 0;
  std::size_t line = p / 70;
  for (std::size_t l = 0; l < line; ++l) {
    const std::size_t nl = arch.find('\n', offset);
    if (nl == std::string::npos) throw std::runtime_error("position beyond the archive");
    offset = nl + 1;
  }
  return offset + p % 70;
}

// vibmol (or logsift) stopped with status 1 and one line on standard error
// naming `who` first, holding every part.
inline void expectRunError(const Outcome& r, const std::string& who,
                           const std::vector<std::string>& parts) {
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.rfind(who, 0), 0u) << r.err;
  EXPECT_EQ(countOf(r.err, "\n"), 1u) << r.err;
  if (!r.err.empty()) {
    EXPECT_EQ(r.err.back(), '\n');
  }
  for (const std::string& p : parts) EXPECT_TRUE(contains(r.err, p)) << "'" << p << "' in " << r.err;
}

// A stop the program reports itself: status 1 and nothing on standard error.
inline void expectReportedStop(const Outcome& r) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

inline void expectSuccess(const Outcome& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// The lines of the "atoms & coordinates" section for the atoms of `stream`
// (symbol,x,y,z fields right after the charge and multiplicity), formatted
// apart from the program: (10X,I5,3X,A2,3F12.7).
inline std::string expectedAtomLines(const std::string& stream) {
  // header: 13 fields, the title section up to its empty field, one more field
  std::size_t p = 0;
  auto nextField = [&]() {
    const std::size_t e = stream.find('\\', p);
    std::string f = stream.substr(p, e - p);
    p = e + 1;
    return f;
  };
  for (int i = 0; i < 13; ++i) nextField();
  while (!nextField().empty()) {
  }
  nextField();
  std::string lines;
  int a = 0;
  for (std::string f = nextField(); !f.empty(); f = nextField()) {
    std::string cleaned;
    for (char c : f)
      if (c != ' ') cleaned += c;  // a field may run over a line end
    const std::size_t c1 = cleaned.find(',');
    std::string symbol = cleaned.substr(0, c1);
    double v[3];
    std::sscanf(cleaned.c_str() + c1 + 1, "%lf,%lf,%lf", &v[0], &v[1], &v[2]);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%10s%5d%3s%-2s%12.7f%12.7f%12.7f\n", "", ++a, "",
                  symbol.c_str(), v[0], v[1], v[2]);
    lines += buf;
  }
  return lines;
}

}  // namespace robust
