// Small molecules and a scripted run of the coordinate dialogue.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "coords/dialogue.hpp"
#include "input/molecule.hpp"
#include "textio/textio.hpp"

namespace coordtest {

struct Atom {
  int z;
  double x, y, z_;
};

inline vibmol::Molecule makeMolecule(std::initializer_list<Atom> atoms) {
  vibmol::Molecule m;
  m.resize(static_cast<int>(atoms.size()));
  int a = 0;
  for (const Atom& atom : atoms) {
    m.atomicNumber[a] = atom.z;
    m.x[a] = atom.x;
    m.y[a] = atom.y;
    m.z[a] = atom.z_;
    ++a;
  }
  m.atomCount = a;
  return m;
}

// n atoms far apart on a line: no bonds; only the count matters.
inline vibmol::Molecule looseAtoms(int n) {
  vibmol::Molecule m;
  m.resize(n);
  for (int a = 0; a < n; ++a) {
    m.atomicNumber[a] = 6;
    m.x[a] = 10.0 * a;
  }
  return m;
}

// O at the origin, two H at 0.96 A with an angle of 104.5 degrees.
inline vibmol::Molecule water() {
  const double half = 104.5 / 2 * M_PI / 180;
  return makeMolecule({{8, 0, 0, 0},
                       {1, 0.96 * std::sin(half), 0.96 * std::cos(half), 0},
                       {1, -0.96 * std::sin(half), 0.96 * std::cos(half), 0}});
}

// C1, C2 on the x axis (1.54 A), H3-H5 on C1, H6-H8 on C2 (about 1.09 A).
inline vibmol::Molecule ethane() {
  vibmol::Molecule m = makeMolecule({{6, 0, 0, 0}, {6, 1.54, 0, 0}});
  m.resize(8);
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 3; ++k) {
      const double t = 2 * M_PI * k / 3 + side * M_PI / 3;
      const int a = 2 + 3 * side + k;
      m.atomicNumber[a] = 1;
      m.x[a] = side == 0 ? -0.36 : 1.90;
      m.y[a] = 1.03 * std::cos(t);
      m.z[a] = 1.03 * std::sin(t);
    }
  m.atomCount = 8;
  return m;
}

// Ring C1-C3 (1.51 A) in the xy plane; H4,H5 on C1, H6,H7 on C2, H8,H9 on C3.
inline vibmol::Molecule cyclopropane() {
  vibmol::Molecule m;
  m.resize(9);
  const double r = 1.51 / std::sqrt(3.0);
  const double c = 1.08 * std::cos(58 * M_PI / 180), s = 1.08 * std::sin(58 * M_PI / 180);
  for (int k = 0; k < 3; ++k) {
    const double t = 2 * M_PI * k / 3;
    m.atomicNumber[k] = 6;
    m.x[k] = r * std::cos(t);
    m.y[k] = r * std::sin(t);
    for (int h = 0; h < 2; ++h) {
      const int a = 3 + 2 * k + h;
      m.atomicNumber[a] = 1;
      m.x[a] = (r + c) * std::cos(t);
      m.y[a] = (r + c) * std::sin(t);
      m.z[a] = h == 0 ? s : -s;
    }
  }
  m.atomCount = 9;
  return m;
}

// '_' stands for a blank, so that card columns can be counted in the source.
inline std::string blanks(std::string_view pattern) {
  std::string text(pattern);
  for (char& ch : text)
    if (ch == '_') ch = ' ';
  return text;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += blanks(line) + "\n";
  return text;
}

// A fresh folder for the listing file of one run.
inline std::filesystem::path freshFolder() {
  static int serial = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = "coords_" + std::to_string(::getpid()) + "_" + info->name() + "_" +
                     std::to_string(serial++);
  for (char& ch : leaf)
    if (ch == '/') ch = '_';
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / leaf;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

struct DialogueRun {
  std::string cards, answers, console, listing;
  bool listingWritten = false;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the dialogue on `molecule` with the whole answer script in one stream,
// as when answers are piped from a file.
inline DialogueRun runDialogue(const vibmol::Molecule& molecule, const std::string& script,
                               int externalModeCount = 6) {
  std::istringstream in(script);
  std::ostringstream out, cards, answers;
  vibmol::textio::Console console(in, out);
  const std::filesystem::path dir = freshFolder();
  DialogueRun run;
  {
    vibmol::coords::ListingFile listing;
    listing.path = (dir / "chan.3").string();
    vibmol::coords::coordinateDialogue(console, cards, answers, listing, molecule,
                                       externalModeCount);
  }
  run.cards = cards.str();
  run.answers = answers.str();
  run.console = out.str();
  run.listingWritten = std::filesystem::exists(dir / "chan.3");
  if (run.listingWritten) run.listing = slurp(dir / "chan.3");
  std::filesystem::remove_all(dir);
  return run;
}

// The cards between the "bmat" line and the end card.
inline std::string cardsOnly(const std::string& file) {
  const std::string head = "bmat\n";
  const auto start = file.find(head);
  const auto stop = file.rfind("STOP\n");
  if (start == std::string::npos || stop == std::string::npos || stop < start) return "<bad file>";
  return file.substr(start + head.size(), stop - start - head.size());
}

inline int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace coordtest
