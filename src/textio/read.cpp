// Input: fixed-column fields read through edit lists, lines, and the
// free-form reader.
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <stdexcept>
#include <string>

#include "textio/textio.hpp"

namespace vibmol::textio {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parseWholeNumber(std::string_view text, int& value) {
  std::size_t k = 0;
  bool negative = false;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
    negative = text[k] == '-';
    ++k;
  }
  if (k == text.size()) return false;
  long long v = 0;
  for (; k < text.size(); ++k) {
    if (!isDigit(text[k])) return false;
    v = v * 10 + (text[k] - '0');
    // one past INT_MAX still fits the most negative int
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

namespace {

// Builds "<digits>e<exponent>" for strtod, which rounds correctly.
// `digits` is the mantissa without point or sign; `scale` the power of ten.
bool decimalToDouble(bool negative, std::string_view digits, long scale, double& value) {
  // Leading zeros carry nothing; keep the text short for strtod.
  std::size_t k = 0;
  while (k + 1 < digits.size() && digits[k] == '0') ++k;
  digits.remove_prefix(k);
  char buf[512];
  std::string big;
  char* text = buf;
  const std::size_t need = digits.size() + 32;
  if (need > sizeof buf) {
    big.resize(need);
    text = big.data();
  }
  std::size_t n = 0;
  if (negative) text[n++] = '-';
  for (char c : digits) text[n++] = c;
  if (digits.empty()) text[n++] = '0';
  if (scale < -100000) scale = -100000;  // underflows to 0 either way
  if (scale > 100000) scale = 100000;    // overflows to infinity either way
  n += static_cast<std::size_t>(std::snprintf(text + n, 32, "e%ld", scale));
  text[n] = '\0';
  errno = 0;
  value = std::strtod(text, nullptr);
  // Beyond the range of reals is no number: one slipped letter ("0.759D619908")
  // would otherwise fill the report with infinities.
  return std::isfinite(value);
}

// The characters of a field other than blanks, in order: blanks are not
// part of a number read from a field. Short fields stay on the stack.
class Unblanked {
 public:
  explicit Unblanked(std::string_view field) {
    if (field.size() > sizeof small_) {
      large_.resize(field.size());
      text_ = large_.data();
    }
    for (char c : field)
      if (c != ' ' && c != '\t') text_[size_++] = c;
  }
  Unblanked(const Unblanked&) = delete;
  Unblanked& operator=(const Unblanked&) = delete;
  std::string_view view() const { return {text_, size_}; }

 private:
  char small_[256];
  std::string large_;
  char* text_ = small_;
  std::size_t size_ = 0;
};

// An Iw field: the whole number its other characters make; all blanks, or a
// sign alone, read as 0, as the run-time library does.
bool parseIntField(std::string_view field, int& value) {
  const Unblanked digits(field);
  const std::string_view t = digits.view();
  if (t.empty() || (t.size() == 1 && (t[0] == '+' || t[0] == '-'))) {
    value = 0;
    return true;
  }
  return parseWholeNumber(t, value);
}

}  // namespace

namespace {
bool parseReal(std::string_view field, int decimals, bool requireDigit, double& value);
}

bool parseFixedReal(std::string_view field, int decimals, double& value) {
  return parseReal(field, decimals, false, value);
}

namespace {

bool parseReal(std::string_view field, int decimals, bool requireDigit, double& value) {
  const Unblanked unblanked(field);
  const std::string_view t = unblanked.view();
  const std::size_t n = t.size();
  if (n == 0) {
    value = 0.0;
    return true;
  }
  std::size_t k = 0;
  bool neg = false;
  if (t[k] == '+' || t[k] == '-') {
    neg = t[k] == '-';
    ++k;
  }
  // mantissa digits, with the position of the point if there is one
  std::string mant;
  mant.reserve(n);
  long pointAt = -1;
  bool anyDigit = false;
  for (; k < n; ++k) {
    const char c = t[k];
    if (isDigit(c)) {
      mant += c;
      anyDigit = true;
    } else if (c == '.' && pointAt < 0) {
      pointAt = static_cast<long>(mant.size());
    } else {
      break;
    }
  }
  long exponent = 0;
  const bool exponentSeen = k < n;
  if (k < n) {
    const char c = t[k];
    // "1.5+3" is an exponent without its letter, as Fortran allows
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == '+' || c == '-') {
      if (c != '+' && c != '-') ++k;
      bool eneg = false;
      if (k < n && (t[k] == '+' || t[k] == '-')) {
        eneg = t[k] == '-';
        ++k;
      }
      if (k == n) return false;
      for (; k < n; ++k) {
        if (!isDigit(t[k])) return false;
        if (exponent < 100000) exponent = exponent * 10 + (t[k] - '0');
      }
      if (eneg) exponent = -exponent;
    } else {
      return false;
    }
  }
  // A field of only a sign or a point reads as 0, as the run-time library
  // does; a free-form value needs a digit.
  // An exponent needs a mantissa digit: "--1" or "e5" is refused (the
  // run-time library reads them as 0, which hides a slip in a card).
  if (!anyDigit && (requireDigit || exponentSeen)) return false;
  // Without a point the last `decimals` digits are the fraction.
  const long fraction = pointAt < 0 ? decimals : static_cast<long>(mant.size()) - pointAt;
  return decimalToDouble(neg, mant, exponent - fraction, value);
}

}  // namespace

ReadResult readRecord(std::string_view record, const EditList& format,
                      std::span<const InTarget> targets) {
  ReadResult result;
  GroupWalk walk(format);
  std::size_t pos = 0;  // column, 0-based
  std::size_t next = 0; // target
  // A field beyond the end of the record reads as blanks.
  auto field = [&](std::size_t w) -> std::string_view {
    if (pos >= record.size()) return {};
    return record.substr(pos, w);
  };
  // One record: the list is not taken again from its reversion point.
  while (next < targets.size()) {
    const Desc* item = walk.next();
    if (item == nullptr) break;
    const Desc& d = *item;
    switch (d.kind) {
      case DescKind::GroupOpen:
      case DescKind::GroupClose:
        break;  // the walk takes the brackets
      case DescKind::Skip:
        pos += static_cast<std::size_t>(d.width);
        break;
      case DescKind::Literal:
        // a literal on input stands for columns of its own width
        pos += d.textLength;
        break;
      case DescKind::Slash:
      case DescKind::Dollar:
      case DescKind::Colon:
        break;
      case DescKind::Int:
      case DescKind::Fixed:
      case DescKind::Exp:
      case DescKind::Text:
        for (int r = 0; r < d.repeat && next < targets.size(); ++r) {
          const InTarget& t = targets[next++];
          if (d.kind == DescKind::Text) {
            if (t.kind != InTarget::Text) {
              throw std::invalid_argument("edit list \"" + std::string(format.source()) +
                                          "\": A field for a number");
            }
            if (d.width == 0) {
              *t.s = std::string(pos < record.size() ? record.substr(pos) : std::string_view());
              pos = record.size();
            } else {
              const std::size_t w = static_cast<std::size_t>(d.width);
              std::string_view f = field(w);
              t.s->assign(f.data(), f.size());
              t.s->resize(w, ' ');
              pos += w;
            }
            continue;
          }
          const std::size_t w = static_cast<std::size_t>(d.width);
          const std::string_view f = field(w);
          pos += w;
          bool ok;
          if (d.kind == DescKind::Int) {
            if (t.kind != InTarget::Int) {
              throw std::invalid_argument("edit list \"" + std::string(format.source()) +
                                          "\": I field for a non-integer");
            }
            ok = parseIntField(f, *t.i);
          } else {
            if (t.kind != InTarget::Real) {
              throw std::invalid_argument("edit list \"" + std::string(format.source()) +
                                          "\": F or E field for a non-real");
            }
            ok = parseFixedReal(f, d.decimals, *t.d);
          }
          if (!ok && result.ok) {
            result.ok = false;
            result.badField = std::string(f);
            result.firstColumn = static_cast<int>(pos - w) + 1;
            result.lastColumn = static_cast<int>(pos);
          }
        }
        break;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------

bool LineSource::getLine(std::string& line) {
  if (!std::getline(*in_, line)) {
    line.clear();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  ++line_;
  if (tap != nullptr) tap->push_back(line);
  return true;
}

namespace {

bool isSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

}  // namespace

FreeResult freeRead(LineSource& source, std::span<const FreeTarget> targets) {
  FreeResult result;
  std::string line;
  std::size_t next = 0;
  while (next < targets.size()) {
    if (!source.getLine(line)) {
      result.status = FreeResult::EndOfInput;
      return result;
    }
    std::size_t k = 0;
    const std::string_view s(line);
    while (next < targets.size()) {
      while (k < s.size() && isSeparator(s[k])) ++k;
      if (k >= s.size()) break;
      std::size_t e = k;
      while (e < s.size() && !isSeparator(s[e])) ++e;
      const std::string_view token = s.substr(k, e - k);
      k = e;
      const FreeTarget& t = targets[next];
      bool ok;
      if (t.kind == FreeTarget::Int) {
        ok = parseWholeNumber(token, *t.i);
      } else {
        ok = parseReal(token, 0, true, *t.d);
      }
      if (!ok) {
        result.status = FreeResult::BadValue;
        result.bad = std::string(token);
        return result;
      }
      ++next;
      ++result.read;
    }
  }
  return result;
}

void freeReadOrThrow(LineSource& source, std::span<const FreeTarget> targets,
                     std::string_view what) {
  const FreeResult r = freeRead(source, targets);
  if (r.status == FreeResult::Ok) return;
  if (r.status == FreeResult::EndOfInput) {
    std::string msg = "end of file while reading ";
    msg += what;
    if (targets.size() > 1) {
      msg += " (" + std::to_string(targets.size()) + " values needed, " +
             std::to_string(r.read) + " read)";
    }
    throw RunError(located(source.name(), 0, msg));
  }
  const bool whole = targets[static_cast<std::size_t>(r.read)].kind == FreeTarget::Int;
  std::string msg = whole ? "expected a whole number" : "expected a number";
  msg += " for ";
  msg += what;
  msg += ", found '" + r.bad + "'";
  throw RunError(located(source.name(), source.lineNumber(), msg));
}

}  // namespace vibmol::textio
