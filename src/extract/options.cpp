// logsift's command line. CLI11 parses it; this is the one place that knows
// the options, and it turns them into the choice the dialogue would make.
#include <CLI/CLI.hpp>

#include "extract/extract.hpp"

namespace vibmol::extract {

// CLI11 stores the values in the locals while parsing; they are carried into `result` only once
// the parse has succeeded.
CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out) {
  CommandLine result;
  CLI::App app("Takes an archive entry out of a quantum-chemistry log: <code>.log gives "
               "<code>.arch and, in the frame of the entry's Hessian, <code>.xyz.",
               "logsift");
  std::string code;
  bool list = false, last = false;
  long number = 0;
  app.add_option("code", code,
                 "identification code, the stem of every file name (asked on the console "
                 "when not given)");
  CLI::Option* listOption = app.add_flag(
      "--list", list,
      "list every archive entry (number, whether it holds a Hessian, atoms, first line) and "
      "write no file");
  CLI::Option* entryOption =
      app.add_option("--entry", number, "take entry N as --list numbers it, without asking")
          ->type_name("N");
  CLI::Option* lastOption =
      app.add_flag("--last", last, "take the last entry that holds a Hessian, without asking");
  // An exclusion holds in both directions, so these three calls cover all three pairs, and at most
  // one of the choices below can apply.
  listOption->excludes(entryOption)->excludes(lastOption);
  entryOption->excludes(lastOption);
  app.set_version_flag("--version", std::string("logsift ") + VIBMOL_VERSION,
                       "print the version and exit");
  // CLI11 reports help and version by throwing types derived from ParseError, so their handlers
  // must stand before the general one, or both would end as command line errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    result.done = true;
    return result;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n';
    result.done = true;
    return result;
  } catch (const CLI::ParseError& e) {
    throw textio::RunError(std::string("command line: ") + e.what() +
                           "\nusage: logsift [--list | --entry N | --last] [code]"
                           " (logsift --help says more)");
  }
  // The count, not the text, tells whether a code was given, so runLogsift asks for one only when
  // the argument is absent.
  if (app.count("code") > 0) {
    result.haveCode = true;
    result.code = code.substr(0, kLineWidth);
  }
  // With none of the three options the pick stays Ask, and the dialogue decides.
  if (list) result.choice.pick = Pick::List;
  if (last) result.choice.pick = Pick::LastHessian;
  // Tests whether the option was present, not its value: `--entry 0` is refused, while the default
  // 0 without the option is never looked at.
  if (*entryOption) {
    if (number < 1)
      throw textio::RunError("command line: --entry: expected an entry number of 1 or more, found " +
                             std::to_string(number) +
                             "\nusage: logsift [--list | --entry N | --last] [code]"
                             " (logsift --help says more)");
    result.choice.pick = Pick::Number;
    result.choice.number = number;
  }
  return result;
}

}  // namespace vibmol::extract
