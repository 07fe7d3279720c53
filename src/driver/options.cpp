// vibmol's command line (CLI11), the check of --isotopomer against the
// molecule, and the answers the options give to the dialogue's questions.
#include "driver/options.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>

#include <CLI/CLI.hpp>

#include "input/elements.hpp"
#include "textio/textio.hpp"

namespace vibmol::driver {

namespace {

// CLI11's own range checks print the whole range of a double.
const CLI::Validator kPositive(
    [](std::string& text) {
      // A validator answers with an empty string to accept and with the complaint to refuse. Text
      // that is no number fails at the cast, and a NaN fails the comparison, so both get the same
      // message.
      double v = 0.0;
      return CLI::detail::lexical_cast(text, v) && v > 0.0
                 ? std::string()
                 : "must be a number greater than 0, found '" + text + "'";
    },
    "", "");
const CLI::Validator kNonNegative(
    [](std::string& text) {
      // Same scheme as kPositive, except that 0 passes; --qh-cutoff uses it.
      double v = 0.0;
      return CLI::detail::lexical_cast(text, v) && v >= 0.0
                 ? std::string()
                 : "must be a number 0 or greater, found '" + text + "'";
    },
    "", "");

// True when the whole text is one decimal integer that fits an int. from_chars accepts a minus
// sign but no plus sign or leading blank, so "-1" passes here and the range of atoms is left to
// checkIsotopomers. On false, value may already be changed: "2x" stores 2 and then fails because
// the x is left over.
bool wholeNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

std::string pairText(const results::IsotopeChange& c) {
  return std::to_string(c.atom) + "=" + std::to_string(c.massNumber);
}

}  // namespace

// Cuts the text at its commas and keeps the pairs in the order given, repeated atoms included:
// "2=2,3=2" gives {2,2} and {3,2}. An empty text or a trailing comma produces an empty pair, which
// is refused. This checks the form alone; whether the atom and isotope exist needs the molecule.
IsotopomerSpec parseIsotopomerSpec(const std::string& text) {
  IsotopomerSpec spec;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string pair =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t equals = pair.find('=');
    results::IsotopeChange change;
    // The test for a missing '=' has to come first, because equals + 1 would wrap to 0 and the
    // second half would be the whole pair. A second '=' ends up in the mass number and is refused
    // there.
    if (equals == std::string::npos ||
        !wholeNumber(std::string_view(pair).substr(0, equals), change.atom) ||
        !wholeNumber(std::string_view(pair).substr(equals + 1), change.massNumber))
      throw textio::RunError("--isotopomer " + (pair == text ? "" : "'" + text + "': ") + "'" +
                             pair + "' is not atom=massnumber (for example 2=2,3=2)");
    spec.push_back(change);
    // Leaving before start is advanced is what ends the loop: npos + 1 is 0, and the text would be
    // read again from its beginning.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return spec;
}

// Nothing is printed here. Help, version and usage errors come back as text with an exit status,
// and run is set to true after a successful parse alone. Options bound directly to a field of o
// keep that field's default when absent.
ParsedCommandLine parseOptions(int argc, const char* const* argv) {
  ParsedCommandLine result;
  Options& o = result.options;
  CLI::App app{"Vibrational analysis of the archive entry <code>.arch (with <code>.xyz for a "
               "Z-matrix entry). Without options every question is asked on the console.",
               "vibmol"};
  app.set_version_flag("--version", std::string(VIBMOL_VERSION), "Print the version and exit");

  // These are locals because an absent option must stay distinguishable from a given one; they are
  // copied into o after the parse, according to the options' counts.
  std::string code;
  std::vector<std::string> specs;
  std::string cards;
  double concentration = 0.0;
  app.add_option("code", code,
                 "Identification code: the stem of every file name (first 20 characters); "
                 "asked for when absent");
  CLI::Option* skip = app.add_flag("--skip-internal", o.skipInternal,
                                   "Answer yes to 'skip internal part': Cartesian analysis only");
  CLI::Option* cardsOption = app.add_option(
      "--cards", cards, "Read the internal coordinates from this coordinate-card FILE");
  cardsOption->type_name("FILE");
  CLI::Option* autoOption =
      app.add_flag("--auto", o.autoInternal, "Choose the internal coordinates without asking");
  const CLI::Validator specCheck(
      [](std::string& text) {
        // Parsed for its exception alone, the result being dropped. A malformed SPEC thus becomes
        // a usage error of CLI11 rather than a RunError leaving parseOptions.
        try {
          parseIsotopomerSpec(text);
        } catch (const textio::RunError& e) {
          // CLI11 puts the option's name in front.
          const std::string what = e.what();
          // Drops the leading "--isotopomer " up to the first blank. Were there no blank, npos + 1
          // would be 0 and the text would stay whole.
          return what.substr(what.find(' ') + 1);
        }
        return std::string();
      },
      "", "");
  // A vector option would otherwise go on taking the words after it. With one value per
  // occurrence, "--isotopomer 2=2 water" still leaves water as the code, while TakeAll keeps the
  // value of every repetition.
  CLI::Option* iso =
      app.add_option("--isotopomer", specs,
                     "One more isotopomer pass, SPEC a list atom=massnumber,... (2=2,3=2; mass "
                     "number 0 is the most abundant isotope); repeatable, one pass each, each "
                     "from the most abundant masses. After the last pass no more are asked for")
          ->type_name("SPEC")
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->check(specCheck);
  CLI::Option* noIso = app.add_flag("--no-isotopomer", o.noIsotopomer,
                                    "Answer no to 'another isotopomer?' at once");
  app.add_flag("--project", o.project,
               "Project translations and rotations out of the Hessian before diagonalising");
  app.add_option("--fwhm", o.fwhm, "Full width at half height of the spectrum's bands, cm-1")
      ->type_name("CM")
      ->capture_default_str()
      ->check(kPositive);
  app.add_option("--frequency-scale", o.frequencyScale,
                 "Uniform factor on the frequencies of the JSON, CSV and pictures (not the report)")
      ->type_name("FACTOR")
      ->capture_default_str()
      ->check(kPositive);
  app.add_option("--laser", o.laser, "Wavelength of the exciting laser for Raman intensities, nm")
      ->type_name("NM")
      ->capture_default_str()
      ->check(kPositive);
  app.add_option("--temperature", o.temperature, "Temperature of the thermochemistry, K")
      ->type_name("K")
      ->capture_default_str()
      ->check(kPositive);
  app.add_option("--pressure", o.pressure, "Pressure of the thermochemistry, atm")
      ->type_name("ATM")
      ->capture_default_str()
      ->check(kPositive);
  CLI::Option* concentrationOption =
      app.add_option("--concentration", concentration,
                     "Standard state of the thermochemistry as a concentration, mol/L "
                     "(instead of the pressure)")
          ->type_name("MOL_PER_L")
          ->check(kPositive);
  app.add_option("--qh-cutoff", o.qhCutoff,
                 "Below this wavenumber the quasi-harmonic entropy treats modes as rotors, cm-1")
      ->type_name("CM")
      ->capture_default_str()
      ->check(kNonNegative);
  // CLI11 applies an exclusion in both directions, so these calls make the three choices for the
  // internal part mutually exclusive, whatever their order on the command line.
  skip->excludes(cardsOption)->excludes(autoOption);
  cardsOption->excludes(autoOption);
  iso->excludes(noIso);

  std::ostringstream out, err;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as ParseError, with exit code 0 and their text in out;
    // real errors put theirs in err.
    result.exitStatus = app.exit(e, out, err);
    result.text = result.exitStatus == 0 ? out.str() : err.str();
    // Usage errors are status 1 whatever CLI11's own code for the kind.
    if (result.exitStatus != 0) result.exitStatus = 1;
    return result;
  }
  if (app.count("code") > 0) o.code = code;
  if (cardsOption->count() > 0) o.cardsFile = cards;
  if (concentrationOption->count() > 0) o.concentration = concentration;
  // Each text has already passed specCheck, so the second parse does not throw. One entry per
  // --isotopomer, in command-line order, becomes one pass.
  for (const std::string& s : specs) o.isotopomers.push_back(parseIsotopomerSpec(s));
  result.run = true;
  return result;
}

// Stops at the first pair that does not fit the molecule. isotopomerLoop applies scripted pairs
// without testing them, using atom - 1 as an index, so the options must have passed here before
// the loop runs.
void checkIsotopomers(const Options& options, const Molecule& molecule) {
  for (const IsotopomerSpec& spec : options.isotopomers) {
    for (const results::IsotopeChange& c : spec) {
      if (c.atom < 1 || c.atom > molecule.atomCount)
        throw textio::RunError(textio::located(
            "command line", 0,
            "--isotopomer " + pairText(c) + ": no atom " + std::to_string(c.atom) +
                " in this molecule (1.." + std::to_string(molecule.atomCount) + ")"));
      const int z = molecule.atomicNumber[c.atom - 1];
      // A mass above 0 is the sign that the isotope is known.
      if (input::isotopeMass(z, c.massNumber) > 0.0) continue;
      std::string held = "0 (most abundant)";
      for (const int number : input::availableMassNumbers(z)) held += " " + std::to_string(number);
      std::string symbol(molecule.symbolOf(c.atom - 1));
      while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
      throw textio::RunError(textio::located(
          "command line", 0,
          "--isotopomer " + pairText(c) + ": no isotope data for mass number " +
              std::to_string(c.massNumber) + " of atom " + std::to_string(c.atom) + " (" +
              symbol + "); mass numbers available: " + held));
    }
  }
}

// Without an option for the internal part, skipInternal is not touched. The isotopomer passes are
// rewritten as changes from the pass before, because isotopomerLoop leaves the masses of one pass
// in the molecule for the next.
ScriptedAnswers scriptedAnswers(const Options& options) {
  ScriptedAnswers script;
  if (options.skipInternal) script.skipInternal = true;
  if (options.cardsFile || options.autoInternal) script.skipInternal = false;
  // True for --no-isotopomer as well, where the list of passes is empty and nextIsotopomer
  // therefore answers No at its first call.
  script.isotopomersScripted = options.noIsotopomer || !options.isotopomers.empty();
  std::vector<int> changed;  // atoms away from the most abundant isotope after the last pass
  for (const IsotopomerSpec& spec : options.isotopomers) {
    IsotopomerSpec pairs = spec;
    std::vector<int> now;
    for (const results::IsotopeChange& c : spec)
      if (c.massNumber != 0) now.push_back(c.atom);
    for (int atom : changed) {
      const bool named = std::any_of(spec.begin(), spec.end(),
                                     [&](const results::IsotopeChange& c) { return c.atom == atom; });
      // Puts an atom back to its most abundant isotope when this pass does not name it. After
      // "2=2,3=2" a pass "3=2" becomes {3,2}, {2,0}. The added pairs are applied and recorded as
      // console answers, but the results take their changes from the options and do not show them.
      if (!named) pairs.push_back({atom, 0});
    }
    changed = now;
    script.passes.push_back(std::move(pairs));
  }
  return script;
}

// Each call hands out one pass and moves on: two passes give Pass, Pass, then No. pairs is written
// for Pass and left alone otherwise.
IsotopomerAnswer nextIsotopomer(ScriptedAnswers& script, IsotopomerSpec& pairs) {
  if (!script.isotopomersScripted) return IsotopomerAnswer::AskConsole;
  if (script.nextPass >= script.passes.size()) return IsotopomerAnswer::No;
  pairs = script.passes[script.nextPass++];
  return IsotopomerAnswer::Pass;
}

}  // namespace vibmol::driver
