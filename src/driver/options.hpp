// vibmol's command line, and the answers it gives to the questions the
// dialogue would otherwise ask on the console.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "input/molecule.hpp"
#include "results/results.hpp"

namespace vibmol::driver {

using IsotopomerSpec = std::vector<results::IsotopeChange>;  // one pass, atoms 1-based

struct Options {
  std::optional<std::string> code;     // the identification code; asked for when absent
  bool skipInternal = false;           // --skip-internal
  std::optional<std::string> cardsFile;  // --cards FILE: coordinate cards instead of the dialogue
  bool autoInternal = false;           // --auto: internal coordinates chosen without asking
  std::vector<IsotopomerSpec> isotopomers;  // --isotopomer, one pass each, in order
  bool noIsotopomer = false;           // --no-isotopomer
  bool project = false;                // --project
  double fwhm = 10.0;                  // cm-1
  double frequencyScale = 1.0;
  double laser = 532.0;                // nm
  double temperature = 298.15;         // K
  double pressure = 1.0;               // atm
  std::optional<double> concentration; // mol/L
  double qhCutoff = 100.0;             // cm-1
};

// What the command line asks for: a run with these options, or a stop with
// `text` written to standard output (help, version: status 0) or to standard
// error (a bad command line: one line and the usage hint, status 1).
struct ParsedCommandLine {
  bool run = false;
  int exitStatus = 0;
  std::string text;
  Options options;
};

// argv[0] is the program's name. Touches no file.
ParsedCommandLine parseOptions(int argc, const char* const* argv);

// "2=2,3=2" as pairs; throws textio::RunError naming the text when it is not
// a list of atom=massnumber pairs of whole numbers.
IsotopomerSpec parseIsotopomerSpec(const std::string& text);

// Each --isotopomer pair against the molecule (atom exists, mass number held
// by the isotope table). Throws textio::RunError naming the pair; called once
// the atoms are read, before anything of the analysis is written.
void checkIsotopomers(const Options& options, const Molecule& molecule);

// The answers the options give. The driver asks the console only where an
// answer here is absent.
struct ScriptedAnswers {
  std::optional<bool> skipInternal;    // " skip internal part ": yes, no, or ask
  bool isotopomersScripted = false;    // the isotopomer loop asks the console nothing
  // The pairs to type for each pass, as the console would take them: the
  // pass' own pairs, then "atom 0" for each atom an earlier pass changed and
  // this one does not, so that every pass starts from the most abundant masses.
  std::vector<IsotopomerSpec> passes;
  std::size_t nextPass = 0;
};
ScriptedAnswers scriptedAnswers(const Options& options);

enum class IsotopomerAnswer { AskConsole, No, Pass };
// The answer to "another isotopomer?"; for Pass, `pairs` receives the pairs
// of that pass and the script moves on.
IsotopomerAnswer nextIsotopomer(ScriptedAnswers& script, IsotopomerSpec& pairs);

}  // namespace vibmol::driver
