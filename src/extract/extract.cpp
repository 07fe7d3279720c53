/*
 * Scans a log forward line by line and writes one archive entry with the geometry that belongs to
 * it. siftLog drives the pass: each orientation table replaces the earlier one of its kind in
 * ScanState, so at an entry the state holds the last tables read before it. readEntry feeds the
 * entry to the parser and copies the accepted one to the arch stream, after which writeGeometry
 * picks and prints the atoms. The LogReader has one current line that all helpers share, so each
 * must leave it where its caller expects. runLogsift adds the console, file names and output pair,
 * committed only on success.
 */
#include "extract/extract.hpp"

#include "extract/outputs.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace vibmol::extract {

namespace {

using textio::RunError;

// Each heading must contain the "orienta" marker that siftLog gives the LogReader, because
// headings are compared only on lines where the marker was found.
constexpr std::string_view kStandardHeading = "Standard orienta";
constexpr std::string_view kInputHeading = "Input orientation:";
constexpr std::string_view kZMatrixHeading = "Z-Matrix orientation:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Gives an index from 0, or -1 for a blank line, so that adding 1 yields the length without
// trailing blanks, 0 included.
int lastNonBlank(std::string_view line) {
  for (int k = static_cast<int>(line.size()) - 1; k >= 0; --k)
    if (!isBlank(line[static_cast<std::size_t>(k)])) return k;
  return -1;
}

// Reads one orientation table; its heading line is the current line, and
// the line of dashes that ends it is the current line on return.
void readTable(LogReader& log, OrientationTable& table) {
  // A table counts as seen even if all its rows are dropped as dummy centres; chosenAtoms tests
  // this flag and not the number of atoms.
  table.seen = true;
  table.atoms.clear();
  // Skips the four lines under the heading, so the first row is the fifth line after it. A line of
  // dashes among these four is not taken for the end of the table.
  for (int k = 0; k < 4; ++k)
    if (!log.next())
      throw RunError(textio::located(log.name(), log.lineNumber(),
                                     "end of file inside the heading of an orientation table"));
  for (;;) {
    if (!log.next())
      throw RunError(textio::located(log.name(), log.lineNumber(),
                                     "end of file inside an orientation table"));
    const std::string_view line = log.line80();
    // Dashes in columns 5-8 end the table. This has to be tested before the row is parsed, which
    // would reject the line.
    if (line.compare(4, 4, "----") == 0) return;
    TableAtom atom;
    if (!parseTableRow(line, atom)) {
      std::string shown(line.substr(0, static_cast<std::size_t>(lastNonBlank(line) + 1)));
      throw RunError(textio::located(log.name(), log.lineNumber(),
                                     "expected a table row of 5 or 6 numbers, found '" +
                                         shown + "'"));
    }
    // Dummy centres (atomic number -1, ghosts 0) are not in the archive's Hessian.
    if (atom.atomicNumber >= 1) table.atoms.push_back(atom);
  }
}

// Reads an entry from its first line (the current line) through the line
// that ends it, telling the parser what it holds and, when `arch` is given,
// copying columns 2-80 of each line to it.
void readEntry(LogReader& log, char separator, EntryParser& parser, std::ostream* arch) {
  // Starting resets the parser's summary, so one parser serves every entry, but what finish()
  // returns must be used or moved out before the next readEntry.
  parser.start(separator, log.name());
  bool previousEnds = false;
  for (;;) {
    const std::string_view line = log.line80();
    if (arch != nullptr) {
      // The record "(A)" of columns 2-80: 79 characters, trailing blanks kept.
      arch->write(line.data() + 1, kLineWidth - 1);
      arch->put('\n');
    }
    parser.feedLine(line, log.lineNumber());
    // The line has been copied and fed by now, so the one with the end mark is part of the output
    // too, and it stays the current line on return.
    if (endsEntry(line, separator, previousEnds)) return;
    // Worked out before the reader moves on: if this line ends with the separator, a field starts
    // in column 2 of the next one, and an '@' there ends the entry. Trailing blanks are passed
    // over because lines are padded.
    const int last = lastNonBlank(line);
    previousEnds = last >= 0 && line[static_cast<std::size_t>(last)] == separator;
    if (!log.next())
      throw RunError(textio::located(log.name(), 0,
                                     "end of file inside the archive entry (no end mark '@')"));
  }
}

// The line --list shows for entry `number`.
std::string listLine(long number, const EntrySummary& entry, std::string_view line80) {
  // Column 1 is left out, so the index of the last non-blank is also the length: index 30 gives
  // the 30 characters at 1 to 30. An entry start has its separator at index 4, so -1 cannot occur.
  const std::string_view first = line80.substr(1, static_cast<std::size_t>(lastNonBlank(line80)));
  char head[64];
  // The widest values still fit: 20 characters for a 64-bit number and 11 for a 32-bit count make
  // 54 with the fixed text, below the 64 of the buffer.
  std::snprintf(head, sizeof head, "%5ld  hessian=%-3s  atoms=%-5d  ", number,
                entry.hessian ? "yes" : "no", entry.atoms);
  return head + std::string(first) + "\n";
}

// Why a log that gave no entry cannot have held one, when that is so.
void refuseWithoutLineEnds(const LogReader& log) {
  // An empty log, or one with at least one LF, returns here and is left to the caller's own
  // message.
  if (log.bytesRead() == 0 || log.sawLineFeed()) return;
  std::string what = "no line end in its " + std::to_string(log.bytesRead()) + " bytes";
  if (log.sawCarriageReturn()) what += " (its lines end in a lone CR, which ends no line here)";
  throw RunError(log.name() + ": " + what + "; no entry was taken, nothing was written");
}

}  // namespace

std::string asColumns(std::string_view raw) {
  // The cut comes first and the padding second, so the result has exactly 80 characters: 3 gain 77
  // blanks, 100 lose their last 20.
  std::string line(raw.substr(0, kLineWidth));
  line.resize(kLineWidth, ' ');
  return line;
}

// Both separators must be the same character: " 1\1\" gives '\\', " 1|1|" gives '|', but " 1\1|"
// gives 0.
char entryStart(std::string_view line80) {
  if (line80.size() < 5) return 0;
  const char sep = line80[2];
  if (sep != '\\' && sep != '|') return 0;
  if (line80[1] == '1' && line80[3] == '1' && line80[4] == sep) return sep;
  return 0;
}

bool endsEntry(std::string_view line80, char separator, bool previousEndsWithSeparator) {
  // Entry lines seldom hold an '@': look for one at a time.
  for (std::size_t k = 1; k < line80.size(); ++k) {
    const void* at = std::memchr(line80.data() + k, '@', line80.size() - k);
    if (at == nullptr) return false;
    // Jumps to the '@' just found; the loop's own increment then steps past it if it does not
    // start a field.
    k = static_cast<std::size_t>(static_cast<const char*>(at) - line80.data());
    // From index 2 on, the character before the '@' decides. At index 1 that character would be
    // column 1, which is not part of the entry, so the previous line's end decides instead.
    if (k >= 2 && line80[k - 1] == separator) return true;
    if (k == 1 && previousEndsWithSeparator) return true;
  }
  return false;
}

// Splits at blanks and tabs, then checks the count before any number is read. The atom is assigned
// only after every value has parsed, so a rejected row leaves it unchanged.
bool parseTableRow(std::string_view line80, TableAtom& atom) {
  std::string_view tokens[7];
  int count = 0;
  std::size_t k = 0;
  while (k < line80.size()) {
    while (k < line80.size() && isBlank(line80[k])) ++k;
    if (k >= line80.size()) break;
    std::size_t start = k;
    while (k < line80.size() && !isBlank(line80[k])) ++k;
    // There is room for seven tokens though six are the most allowed: a seventh fails the count
    // test below, and an eighth stops here before it would overrun the array.
    if (count == 7) return false;
    tokens[count++] = line80.substr(start, k - start);
  }
  if (count != 5 && count != 6) return false;
  int sequence = 0, atomicNumber = 0;
  if (!textio::parseWholeNumber(tokens[0], sequence) ||
      !textio::parseWholeNumber(tokens[1], atomicNumber))
    return false;
  if (count == 6) {
    float type = 0.0F;  // the atomic type: a number, not kept
    if (!parseLogReal(tokens[2], type)) return false;
  }
  float xyz[3];
  // Counting from the end covers both layouts: five tokens put x, y, z at 2, 3, 4 and six put them
  // at 3, 4, 5.
  for (int t = 0; t < 3; ++t)
    if (!parseLogReal(tokens[count - 3 + t], xyz[t])) return false;
  atom.atomicNumber = atomicNumber;
  atom.x = xyz[0];
  atom.y = xyz[1];
  atom.z = xyz[2];
  return true;
}

// The result points into `state`, so it is valid only while `state` lives and its tables are not
// changed.
const std::vector<TableAtom>* chosenAtoms(const ScanState& state) {
  if (state.input.seen) return &state.input.atoms;
  if (state.entry.cartesian) {
    // The problem matters only here: with an input table at hand, an entry with unreadable atoms
    // is still accepted.
    if (!state.entry.problem.empty()) throw RunError(state.entry.problem);
    return &state.entry.coordinates;
  }
  if (state.standard.seen) return &state.standard.atoms;
  return nullptr;
}

void writeGeometry(std::ostream& xyz, std::string_view stem, const ScanState& state) {
  static const textio::EditList countFormat("(I5)");
  static const textio::EditList titleFormat("(' Output of logsift on ',A,'.log')");
  static const textio::EditList atomFormat("(I5,3F20.10)");
  // Chosen before the first write, so a throw leaves the stream untouched. With no atoms to give,
  // the file still gets a count of 0 and the title.
  const std::vector<TableAtom>* atoms = chosenAtoms(state);
  const long count = atoms ? static_cast<long>(atoms->size()) : 0L;
  textio::write(xyz, countFormat, count);
  textio::write(xyz, titleFormat, stem);
  if (!atoms) return;
  for (const TableAtom& a : *atoms) textio::write(xyz, atomFormat, a.atomicNumber, a.x, a.y, a.z);
}

bool siftLog(std::istream& in, const std::string& logName, std::string_view stem,
             textio::Console& console, const Outputs& outputs, const Choice& choice) {
  static const textio::EditList lineFormat("(A)");
  static const textio::EditList question("($,' Is this the archive entry you want? ')");
  static const textio::EditList noEntry("(' no entry was taken; nothing was written')");
  // The one text all three table headings hold.
  LogReader log(in, logName, "orienta");
  ScanState state;
  EntryParser parser;
  long entries = 0;
  bool taken = false;
  // The last entry with a Hessian so far (Pick::LastHessian): where it starts
  // and the tables read before it.
  struct Candidate {
    long long offset = -1;
    long line = 0;
    char separator = 0;
    OrientationTable input, standard;
  } candidate;
  // `taken` is tested first, so no line is read after the accepted entry.
  while (!taken && log.next()) {
    if (log.columnsHoldMarker()) {
      const std::string_view cols = log.columns();
      if (cols.find(kStandardHeading) != std::string_view::npos)
        readTable(log, state.standard);
      else if (cols.find(kInputHeading) != std::string_view::npos ||
               cols.find(kZMatrixHeading) != std::string_view::npos)
        readTable(log, state.input);
    }
    // The line that ends a table goes on to the entry test like any other.
    const char sep = entryStart(log.columns());
    if (sep == 0) continue;
    ++entries;
    state.separator = sep;
    switch (choice.pick) {
      case Pick::Ask: {
        const std::string_view line = log.line80();
        textio::write(console.out(), lineFormat, line);
        console.prompt(question);
        // Only an answer starting with n or N declines; an empty one accepts. The `continue`
        // leaves the switch for the next turn of the while loop.
        const std::string answer = console.readLine();
        // A declined entry's lines are scanned on like any other text.
        if (!answer.empty() && (answer[0] == 'n' || answer[0] == 'N')) continue;
        // Saved before readEntry, which moves the reader to the entry's last line.
        state.entryLine = line;
        readEntry(log, sep, parser, &outputs.arch());
        taken = true;
        break;
      }
      case Pick::Number:
        if (entries == choice.number) {
          state.entryLine = log.line80();
          readEntry(log, sep, parser, &outputs.arch());
          taken = true;
        } else {
          // Entries passed over are read to their end, so their lines are not tested for tables or
          // entry starts, unlike those declined in the dialogue.
          readEntry(log, sep, parser, nullptr);
        }
        break;
      case Pick::List: {
        const std::string first(log.line80());
        readEntry(log, sep, parser, nullptr);
        console.out() << listLine(entries, parser.finish(), first);
        break;
      }
      case Pick::LastHessian: {
        // Position and line number are taken while the entry's first line is current; after
        // readEntry they would be those of its last.
        const long long offset = log.lineOffset();
        const long line = log.lineNumber();
        readEntry(log, sep, parser, nullptr);
        if (parser.finish().hessian) {
          candidate.offset = offset;
          candidate.line = line;
          candidate.separator = sep;
          // Copies, because the scan goes on and later tables overwrite the ones in `state`.
          candidate.input = state.input;
          candidate.standard = state.standard;
        }
        break;
      }
    }
  }
  // After a read failure the end of the log was not reached, so the candidate may not be the last
  // one; the error is thrown further down.
  if (choice.pick == Pick::LastHessian && candidate.offset >= 0 && !log.readFailed()) {
    // The log is read on to its end first: only then is the last one known.
    if (!log.rewind(candidate.offset, candidate.line) || !log.next())
      throw RunError(logName + ": cannot read the log again from line " +
                     std::to_string(candidate.line) + " (not a regular file?)");
    // Puts back the tables that preceded the candidate, in place of any read after it.
    state.input = std::move(candidate.input);
    state.standard = std::move(candidate.standard);
    state.separator = candidate.separator;
    state.entryLine = log.line80();
    // The second reading copies the lines and also refills the parser, whose summary was that of
    // the last entry scanned.
    readEntry(log, candidate.separator, parser, &outputs.arch());
    taken = true;
  }
  // Comes before every outcome below, so that a scan cut short is not reported as a log lacking
  // the wanted entry.
  if (log.readFailed()) throw RunError(logName + ": read error");
  if (taken) {
    state.entry = std::move(parser.finish());
    std::ostream& xyz = outputs.xyz();
    // This can still throw on the entry's atoms after its lines went to `arch`; under runLogsift
    // the pair is then not committed and its temporary files are removed.
    writeGeometry(xyz, stem, state);
    return true;
  }
  if (choice.pick == Pick::List) return false;
  refuseWithoutLineEnds(log);
  if (choice.pick == Pick::Number)
    throw RunError(logName + ": no entry " + std::to_string(choice.number) + " (the log holds " +
                   std::to_string(entries) + "); no entry was taken, nothing was written");
  if (choice.pick == Pick::LastHessian)
    throw RunError(logName + ": no entry holds a Hessian (the log holds " +
                   std::to_string(entries) + "); no entry was taken, nothing was written");
  textio::write(console.out(), noEntry);
  return false;
}

bool sift(std::istream& log, const std::string& logName, std::string_view stem,
          textio::Console& console, std::ostream& arch, std::ostream& xyz, const Choice& choice) {
  return siftLog(log, logName, stem, console,
                 Outputs{[&]() -> std::ostream& { return arch; },
                         [&]() -> std::ostream& { return xyz; }},
                 choice);
}

std::string stemOf(std::string_view code) {
  // "h2o opt" gives "h2o"; a leading blank gives an empty stem, which runLogsift refuses.
  const std::size_t blank = code.find(' ');
  return std::string(blank == std::string_view::npos ? code : code.substr(0, blank));
}

int runLogsift(int argc, const char* const* argv, std::istream& in, std::ostream& out) {
  const CommandLine command = parseCommandLine(argc, argv, out);
  if (command.done) return 0;
  textio::Console console(in, out);
  std::string code = command.code;
  if (!command.haveCode) {
    static const textio::EditList codePrompt("($,'identification code of the system ? ')");
    console.prompt(codePrompt);
    code = console.readText(kLineWidth);
  }
  const std::string stem = stemOf(code);
  // A code that starts with a blank would name the file ".log".
  if (stem.empty()) throw RunError("console: no identification code given");

  const std::string logName = stem + ".log";
  std::error_code ec;
  // Opening a folder can succeed on some platforms and fail only on reading, hence the test
  // beforehand. A missing log gives false here and is reported by the open below.
  if (std::filesystem::is_directory(logName, ec))
    throw RunError(logName + ": is a folder, not a log");
  std::ifstream logFile(logName, std::ios::binary);
  if (!logFile) throw RunError(logName + ": cannot open the log");

  if (command.choice.pick == Pick::List) {
    // siftLog asks for no stream under Pick::List, so a call to this one is a programming error
    // and not a RunError.
    const auto none = []() -> std::ostream& {
      throw std::logic_error("--list writes no file");
    };
    siftLog(logFile, logName, stem, console, Outputs{none, none}, command.choice);
    return 0;
  }
  OutputPair pair(stem + ".arch", stem + ".xyz");
  const bool taken =
      siftLog(logFile, logName, stem, console,
              Outputs{[&]() -> std::ostream& { return pair.arch(); },
                      [&]() -> std::ostream& { return pair.xyz(); }},
              command.choice);
  // The console has said so: a script must not read an old pair as the result.
  if (!taken) throw RunError("no entry was taken", true);
  // Reached only with both outputs written. Any throw before it leaves existing files of these
  // names as they were.
  pair.commit();
  return 0;
}

}  // namespace vibmol::extract
