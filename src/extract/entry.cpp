#include "extract/entry.hpp"

#include <array>
#include <charconv>
#include <system_error>
#include <cstring>

#include "textio/textio.hpp"

namespace vibmol::extract {

namespace {

// Symbols of atomic numbers 1-86 as the archive writes them. logsift stands
// apart from vibmol's element table, so it keeps its own list of symbols.
constexpr std::array<std::string_view, 86> kSymbols = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",  //  1-10
    "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca",  // 11-20
    "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",  // 21-30
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr",  // 31-40
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",  // 41-50
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",  // 51-60
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",  // 61-70
    "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg",  // 71-80
    "Tl", "Pb", "Bi", "Po", "At", "Rn",                          // 81-86
};

// Longer fields are never atoms of a real entry; their start is enough to
// recognise "Version" and to name them in a problem.
constexpr std::size_t kFieldKept = 256;
// Columns 2-71 of a log line: the 70 columns of an archive line vibmol reads.
constexpr std::size_t kStreamFirst = 1, kStreamWidth = 70;

}  // namespace

bool parseLogReal(std::string_view t, float& value) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  char buf[64];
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

int elementNumber(std::string_view symbol) {
  for (std::size_t z = 0; z < kSymbols.size(); ++z)
    if (kSymbols[z] == symbol) return static_cast<int>(z) + 1;
  return -1;
}

void EntryParser::start(char separator, std::string_view logName) {
  sep_ = separator;
  logName_ = logName;
  done_ = false;
  atFieldStart_ = true;
  keep_ = true;
  section_ = 1;
  fieldIndex_ = 0;
  versionSection_ = 0;
  fieldLength_ = 0;
  field_.clear();
  field_.reserve(kFieldKept);
  line_ = fieldLine_ = 0;
  summary_.atoms = 0;
  summary_.zMatrix = false;
  summary_.cartesian = false;
  summary_.hessian = false;
  summary_.coordinates.clear();
  summary_.problem.clear();
}

void EntryParser::feedLine(std::string_view line80, long lineNumber) {
  line_ = lineNumber;
  if (done_ || line80.size() <= kStreamFirst) return;
  const std::string_view text = line80.substr(kStreamFirst, kStreamWidth);
  std::size_t k = 0;
  while (k < text.size()) {
    if (atFieldStart_) {
      if (text[k] == '@') {
        done_ = true;
        return;
      }
      fieldLine_ = lineNumber;
      // Only the atoms and the first field of a later section are looked at.
      keep_ = section_ == 4 || (section_ >= 5 && fieldIndex_ == 0);
    }
    const void* p = std::memchr(text.data() + k, sep_, text.size() - k);
    const std::size_t stop = p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data())
                               : text.size();
    if (stop > k) {
      atFieldStart_ = false;
      if (keep_ && field_.size() < kFieldKept)
        field_.append(text.substr(k, std::min(stop - k, kFieldKept - field_.size())));
      fieldLength_ += stop - k;
    }
    if (p == nullptr) return;
    endField();
    k = stop + 1;
  }
}

void EntryParser::endField() {
  if (fieldLength_ == 0) {
    ++section_;
    fieldIndex_ = 0;
  } else {
    if (section_ == 4 && fieldIndex_ >= 1) {
      atomField();
    } else if (section_ >= 5 && fieldIndex_ == 0) {
      if (versionSection_ == 0 && field_.starts_with("Version"))
        versionSection_ = section_;
      else if (versionSection_ != 0 && section_ == versionSection_ + 1)
        summary_.hessian = true;
    }
    ++fieldIndex_;
  }
  field_.clear();
  fieldLength_ = 0;
  atFieldStart_ = true;
}

void EntryParser::atomField() {
  const std::string_view f(field_);
  const std::size_t c1 = f.find(',');
  if (fieldIndex_ == 1) {
    summary_.zMatrix = c1 == std::string_view::npos;
    summary_.cartesian = !summary_.zMatrix;
  }
  const int z = elementNumber(f.substr(0, c1));
  if (z >= 1) ++summary_.atoms;
  if (summary_.zMatrix || !summary_.problem.empty()) return;
  const auto fail = [&](const std::string& what) {
    summary_.problem = textio::located(logName_, fieldLine_, what);
  };
  if (fieldLength_ > kFieldKept) return fail("atom field longer than 256 characters");
  if (z < 1) return fail("no element '" + std::string(f.substr(0, c1)) + "' (atom field '" +
                         field_ + "')");
  // x, y and z are the last three values: a field may hold one more ("O,0,x,y,z").
  std::size_t cut[3];
  std::size_t end = f.size();
  for (int t = 2; t >= 0; --t) {
    const std::size_t c = end == 0 ? std::string_view::npos : f.rfind(',', end - 1);
    if (c == std::string_view::npos) return fail("expected x, y and z in atom field '" + field_ + "'");
    cut[t] = c;
    end = c;
  }
  TableAtom atom;
  atom.atomicNumber = z;
  float* xyz[3] = {&atom.x, &atom.y, &atom.z};
  for (int t = 0; t < 3; ++t) {
    const std::size_t from = cut[t] + 1, to = t < 2 ? cut[t + 1] : f.size();
    // A short line is blank-padded to its 70 columns, as vibmol reads it.
    std::string_view value = f.substr(from, to - from);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (!parseLogReal(value, *xyz[t]))
      return fail("expected a number, found '" + std::string(f.substr(from, to - from)) +
                  "' in atom field '" + field_ + "'");
  }
  summary_.coordinates.push_back(atom);
}

EntrySummary& EntryParser::finish() { return summary_; }

}  // namespace vibmol::extract
