#include "extract/extract.hpp"

#include <charconv>
#include <fstream>
#include <functional>
#include <iostream>
#include <system_error>
#include <utility>

namespace vibmol::extract {

namespace {

using textio::RunError;

constexpr std::string_view kStandardHeading = "Standard orienta";
constexpr std::string_view kInputHeading = "Input orientation:";
constexpr std::string_view kZMatrixHeading = "Z-Matrix orientation:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A whole number: optional sign and digits.
bool parseWhole(std::string_view t, int& value) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

// A real as the log writes it, the leading zero optional (".000000",
// "-.367179"), a D or E exponent allowed. Converted straight to single
// precision, so the value is the float nearest the decimal text.
bool parseReal(std::string_view t, float& value) {
  char buf[64];
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.size() >= sizeof buf) return false;
  bool digit = false;
  for (std::size_t k = 0; k < t.size(); ++k) {
    char c = t[k];
    if (c == 'D' || c == 'd') c = 'E';
    if (c >= '0' && c <= '9') digit = true;
    // Only a plain decimal form: no "inf", "nan" or hexadecimal.
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == '-' || c == '+'))
      return false;
    buf[k] = c;
  }
  if (!digit) return false;
  auto [end, ec] = std::from_chars(buf, buf + t.size(), value, std::chars_format::general);
  return ec == std::errc() && end == buf + t.size();
}

int lastNonBlank(std::string_view line) {
  for (int k = static_cast<int>(line.size()) - 1; k >= 0; --k)
    if (!isBlank(line[static_cast<std::size_t>(k)])) return k;
  return -1;
}

bool nextLine(textio::LineSource& log, std::string& line) {
  std::string raw;
  if (!log.getLine(raw)) return false;
  line = asColumns(raw);
  return true;
}

// Reads one orientation table; the heading line has just been read.
void readTable(textio::LineSource& log, std::string& line, OrientationTable& table) {
  table.seen = true;
  table.atoms.clear();
  for (int k = 0; k < 4; ++k)
    if (!nextLine(log, line))
      throw RunError(textio::located(log.name(), log.lineNumber(),
                                     "end of file inside the heading of an orientation table"));
  for (;;) {
    if (!nextLine(log, line))
      throw RunError(textio::located(log.name(), log.lineNumber(),
                                     "end of file inside an orientation table"));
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

bool siftWith(textio::LineSource& log, std::string_view stem, textio::Console& console,
              const std::function<std::ostream&()>& openArch,
              const std::function<std::ostream&()>& openXyz) {
  ScanState state;
  bool accepted = scanForEntry(log, console, state);
  if (accepted) {
    std::ostream& arch = openArch();
    copyEntry(log, state, arch);
    arch.flush();
  }
  std::ostream& xyz = openXyz();
  writeGeometry(xyz, stem, state);
  xyz.flush();
  return accepted;
}

}  // namespace

std::string asColumns(std::string_view raw) {
  std::string line(raw.substr(0, kLineWidth));
  line.resize(kLineWidth, ' ');
  return line;
}

char entryStart(std::string_view line80) {
  if (line80.size() < 5) return 0;
  const char sep = line80[2];
  if (sep != '\\' && sep != '|') return 0;
  if (line80[1] == '1' && line80[3] == '1' && line80[4] == sep) return sep;
  return 0;
}

bool endsEntry(std::string_view line80, char separator, bool previousEndsWithSeparator) {
  for (std::size_t k = 1; k < line80.size(); ++k) {
    if (line80[k] != '@') continue;
    if (k >= 2 && line80[k - 1] == separator) return true;
    if (k == 1 && previousEndsWithSeparator) return true;
  }
  return false;
}

bool parseTableRow(std::string_view line80, TableAtom& atom) {
  std::string_view tokens[7];
  int count = 0;
  std::size_t k = 0;
  while (k < line80.size()) {
    while (k < line80.size() && isBlank(line80[k])) ++k;
    if (k >= line80.size()) break;
    std::size_t start = k;
    while (k < line80.size() && !isBlank(line80[k])) ++k;
    if (count == 7) return false;
    tokens[count++] = line80.substr(start, k - start);
  }
  if (count != 5 && count != 6) return false;
  int sequence = 0, atomicNumber = 0;
  if (!parseWhole(tokens[0], sequence) || !parseWhole(tokens[1], atomicNumber)) return false;
  if (count == 6) {
    float type = 0.0F;  // the atomic type: a number, not kept
    if (!parseReal(tokens[2], type)) return false;
  }
  float xyz[3];
  for (int t = 0; t < 3; ++t)
    if (!parseReal(tokens[count - 3 + t], xyz[t])) return false;
  atom.atomicNumber = atomicNumber;
  atom.x = xyz[0];
  atom.y = xyz[1];
  atom.z = xyz[2];
  return true;
}

const OrientationTable* chosenTable(const ScanState& state) {
  if (state.input.seen) return &state.input;
  if (state.standard.seen) return &state.standard;
  return nullptr;
}

bool scanForEntry(textio::LineSource& log, textio::Console& console, ScanState& state) {
  static const textio::EditList lineFormat("(A)");
  static const textio::EditList question("($,' Is this the archive entry you want? ')");
  std::string line;
  while (nextLine(log, line)) {
    if (line.find(kStandardHeading) != std::string::npos) {
      readTable(log, line, state.standard);
    } else if (line.find(kInputHeading) != std::string::npos ||
               line.find(kZMatrixHeading) != std::string::npos) {
      readTable(log, line, state.input);
    }
    // The line that ends a table goes on to the entry test like any other.
    const char sep = entryStart(line);
    if (sep == 0) continue;
    textio::write(console.out(), lineFormat, line);
    console.prompt(question);
    const std::string answer = console.readLine();
    if (!answer.empty() && (answer[0] == 'n' || answer[0] == 'N')) continue;
    state.entryLine = line;
    state.separator = sep;
    return true;
  }
  return false;
}

void copyEntry(textio::LineSource& log, const ScanState& state, std::ostream& arch) {
  static const textio::EditList lineFormat("(A)");
  std::string line = state.entryLine;
  bool previousEnds = false;
  for (;;) {
    textio::write(arch, lineFormat, std::string_view(line).substr(1));
    if (endsEntry(line, state.separator, previousEnds)) return;
    const int last = lastNonBlank(line);
    previousEnds = last >= 0 && line[static_cast<std::size_t>(last)] == state.separator;
    if (!nextLine(log, line)) {
      arch.flush();
      throw RunError(textio::located(log.name(), 0,
                                     "end of file inside the archive entry (no end mark '@')"));
    }
  }
}

void writeGeometry(std::ostream& xyz, std::string_view stem, const ScanState& state) {
  static const textio::EditList countFormat("(I5)");
  static const textio::EditList titleFormat("(' Output of logsift on ',A,'.log')");
  static const textio::EditList atomFormat("(I5,3F20.10)");
  const OrientationTable* table = chosenTable(state);
  const long count = table ? static_cast<long>(table->atoms.size()) : 0L;
  textio::write(xyz, countFormat, count);
  textio::write(xyz, titleFormat, stem);
  if (!table) return;
  for (const TableAtom& a : table->atoms)
    textio::write(xyz, atomFormat, a.atomicNumber, a.x, a.y, a.z);
}

bool sift(std::istream& log, const std::string& logName, std::string_view stem,
          textio::Console& console, std::ostream& arch, std::ostream& xyz) {
  textio::LineSource source(log, logName);
  return siftWith(
      source, stem, console, [&]() -> std::ostream& { return arch; },
      [&]() -> std::ostream& { return xyz; });
}

std::string stemOf(std::string_view code) {
  const std::size_t blank = code.find(' ');
  return std::string(blank == std::string_view::npos ? code : code.substr(0, blank));
}

int runLogsift(int argc, const char* const* argv, std::istream& in, std::ostream& out) {
  textio::Console console(in, out);
  std::string code;
  if (argc > 1) {
    code = std::string(std::string_view(argv[1]).substr(0, kLineWidth));
  } else {
    static const textio::EditList codePrompt("($,'identification code of the system ? ')");
    console.prompt(codePrompt);
    code = console.readText(kLineWidth);
  }
  const std::string stem = stemOf(code);
  // A code that starts with a blank would name the file ".log".
  if (stem.empty()) throw RunError("console: no identification code given");

  const std::string logName = stem + ".log";
  std::ifstream logFile(logName, std::ios::binary);
  if (!logFile) throw RunError(logName + ": cannot open the log");
  textio::LineSource log(logFile, logName);

  std::ofstream arch, xyz;
  const auto openOut = [](std::ofstream& file, const std::string& name) -> std::ostream& {
    file.open(name, std::ios::binary | std::ios::trunc);
    if (!file) throw RunError(name + ": cannot create the file");
    return file;
  };
  siftWith(
      log, stem, console, [&]() -> std::ostream& { return openOut(arch, stem + ".arch"); },
      [&]() -> std::ostream& { return openOut(xyz, stem + ".xyz"); });
  if (logFile.bad()) throw RunError(logName + ": read error");
  for (auto [file, name] : {std::pair{&arch, stem + ".arch"}, std::pair{&xyz, stem + ".xyz"}}) {
    if (!file->is_open()) continue;
    file->close();
    if (file->fail()) throw RunError(name + ": write error");
  }
  return 0;
}

}  // namespace vibmol::extract
