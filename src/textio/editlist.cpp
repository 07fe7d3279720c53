// Parsing of edit lists such as "(2X,I3,9F12.8)" into a flat list of
// descriptors with matched group brackets; the run's error messages and
// exit status.
#include <cctype>
#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>

#include "textio/textio.hpp"

namespace vibmol::textio {

namespace {

// Takes a 0-based offset and reports it as a 1-based column. It throws std::invalid_argument
// rather than RunError, so a bad edit list that reaches failureStatus uncaught gives exit status
// 2.
[[noreturn]] void malformed(std::string_view source, std::size_t pos, const char* why) {
  throw std::invalid_argument("edit list \"" + std::string(source) + "\" at column " +
                              std::to_string(pos + 1) + ": " + why);
}

// Widths and counts this large are never meant; refusing them keeps every
// field inside the fixed record buffers of the writer.
constexpr int kMaxNumber = 1000;

}  // namespace

// Builds the common prefix of messages: ("a.txt", 12, "bad") gives "a.txt:12: bad". A line of 0 or
// less means no line applies, and gives "a.txt: bad".
std::string located(std::string_view file, long line, std::string_view text) {
  std::string s(file);
  if (line > 0) {
    s += ':';
    s += std::to_string(line);
  }
  s += ": ";
  s += text;
  return s;
}

// Must be called from inside a catch handler: the bare rethrow below sorts the current exception
// by type, and with none in flight it would end the process through std::terminate.
int failureStatus(std::string_view program, std::ostream& err) {
  try {
    throw;
  } catch (const RunError& e) {
    // An error already reported is not printed twice, but still ends with status 1.
    if (!e.alreadyReported) err << program << ": " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    err << program << ": internal error: " << e.what() << '\n';
    return 2;
  } catch (...) {
    err << program << ": internal error: an exception of unknown type\n";
    return 2;
  }
}

// Parses in one pass from left to right. Group brackets refer to each other by index into items_,
// and literals to text_ by offset, so both stay valid while the containers grow. Any malformed
// input throws, so no half-parsed list comes into being.
EditList::EditList(std::string_view source) : source_(source) {
  const std::string_view src = source_;
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < src.size() && (src[pos] == ' ' || src[pos] == '\t')) ++pos;
  };
  // Returns -1 when no digit stands at pos, which callers tell apart from a written 0. The limit
  // is tested after each digit, so v cannot overflow however long the number is.
  auto number = [&]() -> int {
    int v = 0;
    bool any = false;
    while (pos < src.size() && std::isdigit(static_cast<unsigned char>(src[pos]))) {
      v = v * 10 + (src[pos] - '0');
      if (v > kMaxNumber) malformed(src, pos, "number too large");
      ++pos;
      any = true;
    }
    return any ? v : -1;
  };
  // A quoted literal starting at the quote `q`; a doubled quote stands for one.
  auto literal = [&](char q) {
    ++pos;
    std::string lit;
    while (true) {
      if (pos >= src.size()) malformed(src, pos, "unterminated literal");
      if (src[pos] == q) {
        // 'it''s' is stored as it's; a single quote character ends the literal.
        if (pos + 1 < src.size() && src[pos + 1] == q) {
          lit += q;
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      lit += src[pos++];
    }
    Desc d{DescKind::Literal};
    d.textBegin = static_cast<std::uint32_t>(text_.size());
    d.textLength = static_cast<std::uint32_t>(lit.size());
    text_ += lit;
    items_.push_back(d);
  };

  skipBlanks();
  if (pos >= src.size() || src[pos] != '(') malformed(src, pos, "expected '('");
  ++pos;
  std::vector<int> open;  // indices of GroupOpen items not yet closed
  int lastTopGroup = -1;
  bool needSeparator = false;  // a comma is optional after '/', ':', '$' and literals
  bool closed = false;
  while (true) {
    skipBlanks();
    if (pos >= src.size()) malformed(src, pos, "missing ')'");
    char c = src[pos];
    // A comma only clears the need for a separator, so leading or doubled commas are accepted.
    if (c == ',') {
      ++pos;
      needSeparator = false;
      continue;
    }
    if (c == ')') {
      ++pos;
      if (open.empty()) {
        closed = true;
        break;
      }
      const int o = open.back();
      open.pop_back();
      Desc d{DescKind::GroupClose};
      d.partner = o;
      d.repeat = items_[o].repeat;
      items_[o].partner = static_cast<int>(items_.size());
      items_.push_back(d);
      // Only a group directly inside the outer brackets counts here; closing a nested one leaves
      // others open.
      if (open.empty()) lastTopGroup = o;
      needSeparator = true;
      continue;
    }
    if (c == '/' || c == ':' || c == '$') {
      ++pos;
      Desc d{c == '/' ? DescKind::Slash : c == ':' ? DescKind::Colon : DescKind::Dollar};
      items_.push_back(d);
      needSeparator = false;
      continue;
    }
    if (c == '\'' || c == '"') {
      literal(c);
      needSeparator = false;
      continue;
    }
    // Blanks do not separate: "I3 F8.2" is refused, while "I3,F8.2" and "I3/F8.2" pass.
    if (needSeparator) malformed(src, pos, "expected ','");
    const std::size_t start = pos;
    int count = number();
    skipBlanks();
    if (pos >= src.size()) malformed(src, pos, "unexpected end");
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(src[pos])));
    if (count == 0) malformed(src, start, "zero repeat count");
    // A counted literal is stored as a group, so it needs a free nesting level just as a bracket
    // does. A plain literal was handled above and needs none.
    if ((c == '(' || c == '\'' || c == '"') &&
        static_cast<int>(open.size()) == GroupWalk::kMaxDepth) {
      malformed(src, pos, "groups nested too deeply");
    }
    if (c == '(') {
      ++pos;
      Desc d{DescKind::GroupOpen};
      d.repeat = count < 0 ? 1 : count;
      open.push_back(static_cast<int>(items_.size()));
      items_.push_back(d);
      needSeparator = false;
      continue;
    }
    if (c == '/') {  // n/ : n record ends
      ++pos;
      for (int k = 0; k < (count < 0 ? 1 : count); ++k) items_.push_back(Desc{DescKind::Slash});
      needSeparator = false;
      continue;
    }
    if (c == '\'' || c == '"') {
      // n'text': the literal repeated, as a group of one
      Desc g{DescKind::GroupOpen};
      g.repeat = count < 0 ? 1 : count;
      const int o = static_cast<int>(items_.size());
      items_.push_back(g);
      literal(c);
      Desc cl{DescKind::GroupClose};
      cl.partner = o;
      cl.repeat = g.repeat;
      // Indexed afresh, since literal() has appended to items_ and may have moved it. The size is
      // the index the closing item is about to take.
      items_[o].partner = static_cast<int>(items_.size());
      items_.push_back(cl);
      needSeparator = false;
      continue;
    }
    ++pos;
    Desc d{DescKind::Skip};
    switch (c) {
      case 'X':
        d.kind = DescKind::Skip;
        // The count becomes the width, not a repeat: 3X is one skip of 3 columns, whereas 3I4 is a
        // field of width 4 repeated 3 times.
        d.width = count < 0 ? 1 : count;
        break;
      case 'I':
      case 'F':
      case 'E':
      case 'A': {
        d.kind = c == 'I' ? DescKind::Int
                 : c == 'F' ? DescKind::Fixed
                 : c == 'E' ? DescKind::Exp
                            : DescKind::Text;
        d.repeat = count < 0 ? 1 : count;
        skipBlanks();
        const int w = number();
        if (c == 'A') {
          // A without a number is kept as width 0, which is why a written A0 is refused.
          d.width = w < 0 ? 0 : w;
          if (w == 0) malformed(src, pos, "zero width");
        } else {
          if (w <= 0) malformed(src, pos, "missing width");
          d.width = w;
          if (c == 'F' || c == 'E') {
            skipBlanks();
            if (pos >= src.size() || src[pos] != '.') malformed(src, pos, "expected '.d'");
            ++pos;
            const int dd = number();
            if (dd < 0) malformed(src, pos, "missing decimals");
            if (c == 'E' && dd == 0) malformed(src, pos, "E needs at least one digit");
            d.decimals = dd;
          }
        }
        break;
      }
      default:
        malformed(src, start, "unknown descriptor");
    }
    items_.push_back(d);
    needSeparator = true;
  }
  if (!closed || !open.empty()) malformed(src, pos, "unbalanced brackets");
  skipBlanks();
  if (pos != src.size()) malformed(src, pos, "text after the closing ')'");
  // Index of the last top-level group's opening item, or 0 without one. "(I3,2(F8.3,1X),A5)" gives
  // items Int, GroupOpen, Fixed, Skip, GroupClose, Text, so the value is 1. Counted literals do
  // not set it, although they are stored as groups.
  reversion_ = lastTopGroup < 0 ? 0 : lastTopGroup;
}

}  // namespace vibmol::textio
