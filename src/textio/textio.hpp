// Text input and output shared by vibmol and logsift: edit-list records,
// fixed-column and free-form reading, the console, and the run's error type.
//
// Conventions of this layer:
// - an EditList is parsed once (keep it in a function-local `static const`)
//   and then interpreted for every record written or read with it;
// - writing a record allocates nothing: values go through a small array of
//   Item on the caller's stack;
// - every reader reports where it failed (file, line, offending text).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vibmol::textio {

// ---------------------------------------------------------------------------
// The one error type of a failed run. main() prefixes the program name,
// writes what() to standard error and exits with status 1. When the stop was
// already reported on the console/report (card limit, atom check, ...),
// alreadyReported is set and main writes nothing more.
struct RunError : std::runtime_error {
  explicit RunError(const std::string& message, bool alreadyReported = false)
      : std::runtime_error(message), alreadyReported(alreadyReported) {}
  bool alreadyReported;
};

// Called inside a catch block, for the exception being handled: writes what
// the program's main writes to `err` and returns its exit status. A RunError
// (bad input) gives 1 and "<program>: <what>", or nothing when already
// reported; anything else is a fault of the code, not of the input: 2 and
// "<program>: internal error: <what>", so that scripts and the fuzz targets
// can tell the two apart.
int failureStatus(std::string_view program, std::ostream& err);

// "file:line: text" or "file: text" when line <= 0.
std::string located(std::string_view file, long line, std::string_view text);

// ---------------------------------------------------------------------------
// Edit lists.

enum class DescKind : std::uint8_t {
  Skip,      // nX
  Int,       // Iw
  Fixed,     // Fw.d
  Exp,       // Ew.d
  Text,      // Aw (width > 0) or A (width 0)
  Literal,   // 'text' (doubled quotes already undone)
  Slash,     // /
  Dollar,    // $
  Colon,     // :
  GroupOpen, // n( ... the matching GroupClose index in `partner`
  GroupClose // ) ... the matching GroupOpen index in `partner`
};

struct Desc {
  DescKind kind;
  int width = 0;    // w, or n for nX
  int decimals = 0; // d
  int repeat = 1;   // repeat count of a data descriptor or a group
  int partner = -1; // for groups: index of the matching bracket
  std::uint32_t textBegin = 0, textLength = 0;  // Literal: slice of EditList::text
};

// A parsed edit list such as "(2X,I3,9F12.8)". Throws std::invalid_argument
// on a malformed list (a programming error, never a user's), groups nested
// deeper than GroupWalk::kMaxDepth included.
class EditList {
 public:
  explicit EditList(std::string_view source);
  const std::vector<Desc>& items() const { return items_; }
  std::string_view literal(const Desc& d) const {
    return std::string_view(text_).substr(d.textBegin, d.textLength);
  }
  std::string_view source() const { return source_; }
  // Index of the first item of the last top-level group (where output
  // reverts when values outlast the list), or 0 when there is none.
  int reversionPoint() const { return reversion_; }

 private:
  std::string source_;
  std::string text_;
  std::vector<Desc> items_;
  int reversion_ = 0;
};

// The order in which a record's writer or reader meets the items of an edit
// list: each repeat group taken its count of times, the brackets themselves
// never handed out. When values outlast the list, revert() goes on from the
// reversion point (the last top-level group, its count included). Holds its
// counters inline: a record written or read allocates nothing.
class GroupWalk {
 public:
  static constexpr int kMaxDepth = 64;  // EditList refuses deeper nesting

  explicit GroupWalk(const EditList& list)
      : items_(list.items().data()),
        count_(static_cast<int>(list.items().size())),
        reversion_(list.reversionPoint()) {}

  // The next item that is not a bracket, or nullptr at the end of the list.
  const Desc* next() {
    while (pc_ < count_) {
      const Desc& d = items_[pc_];
      if (d.kind == DescKind::GroupOpen) {
        left_[depth_++] = d.repeat;
        ++pc_;
      } else if (d.kind == DescKind::GroupClose) {
        if (--left_[depth_ - 1] > 0) {
          pc_ = d.partner + 1;
        } else {
          --depth_;
          ++pc_;
        }
      } else {
        ++pc_;
        return &d;
      }
    }
    return nullptr;
  }

  // After the end of the list: on from the reversion point.
  void revert() {
    pc_ = reversion_;
    depth_ = 0;
  }

 private:
  const Desc* items_;
  int count_;
  int reversion_;
  int pc_ = 0;
  int depth_ = 0;
  int left_[kMaxDepth];  // repeats left of each open group, by nesting depth
};

// One value handed to a record. Arrays are expanded element by element.
struct Item {
  enum Kind : std::uint8_t { Int, Real, Text, Reals, Ints } kind;
  long long i = 0;
  double d = 0.0;
  std::string_view s;
  std::span<const double> reals;
  std::span<const int> ints;

  Item(int v) : kind(Int), i(v) {}
  Item(long v) : kind(Int), i(v) {}
  Item(long long v) : kind(Int), i(v) {}
  // counts and sizes (std::size_t) without a cast at every call
  Item(unsigned v) : kind(Int), i(static_cast<long long>(v)) {}
  Item(unsigned long v) : kind(Int), i(static_cast<long long>(v)) {}
  Item(unsigned long long v) : kind(Int), i(static_cast<long long>(v)) {}
  Item(double v) : kind(Real), d(v) {}
  Item(float v) : kind(Real), d(static_cast<double>(v)) {}
  Item(std::string_view v) : kind(Text), s(v) {}
  Item(const char* v) : kind(Text), s(v) {}
  Item(const std::string& v) : kind(Text), s(v) {}
  Item(std::span<const double> v) : kind(Reals), reals(v) {}
  Item(std::span<double> v) : kind(Reals), reals(v) {}
  Item(std::span<const int> v) : kind(Ints), ints(v) {}
  Item(std::span<int> v) : kind(Ints), ints(v) {}
};

// Writes the records of one output statement: the edit list interpreted
// against the values, as gfortran's run-time library does (see the golden
// vectors in tests/textio). Every record is ended with '\n' except one left
// open by '$'. Trailing blanks produced by nX are not written.
void writeItems(std::ostream& out, const EditList& format, std::span<const Item> items);

template <class... Args>
void write(std::ostream& out, const EditList& format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    writeItems(out, format, {});
  } else {
    const Item items[] = {Item(args)...};
    writeItems(out, format, std::span<const Item>(items, sizeof...(Args)));
  }
}

// Formats one numeric field into `field` (exactly w characters, asterisks on
// overflow). Exposed for callers and tests; writeItems uses the same code.
void formatFixed(char* field, int w, int d, double value);
void formatExp(char* field, int w, int d, double value);
void formatInt(char* field, int w, long long value);

// Free-form (list-directed) output: one leading blank, text items as they
// stand, an integer right-justified in 12 columns; a record without items is
// an empty line. Ends the record with '\n'.
void freeWriteItems(std::ostream& out, std::span<const Item> items);

template <class... Args>
void freeWrite(std::ostream& out, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    freeWriteItems(out, {});
  } else {
    const Item items[] = {Item(args)...};
    freeWriteItems(out, std::span<const Item>(items, sizeof...(Args)));
  }
}

// ---------------------------------------------------------------------------
// Fixed-column input.

// A whole number: an optional sign and digits, within the range of int
// ("3.0", "3x", "1e1", "+", "" and " 3" are not). The rule of every reader
// that takes one: I fields (after their blanks are dropped), free-form
// values, console answers, the log's tables.
bool parseWholeNumber(std::string_view text, int& value);

// Reads a Fw.d input field (the text is the whole field, already cut to w):
// blanks ignored, implied decimals when there is no point, E/D exponents,
// all-blank gives 0. Returns false when the field is not a number.
bool parseFixedReal(std::string_view field, int decimals, double& value);

// Target of one input field of a record read with an edit list.
struct InTarget {
  enum Kind : std::uint8_t { Real, Int, Text } kind;
  double* d = nullptr;
  int* i = nullptr;
  std::string* s = nullptr;  // Aw: exactly w characters; A: the rest of the record
  static InTarget real(double& v) { InTarget t{Real}; t.d = &v; return t; }
  static InTarget integer(int& v) { InTarget t{Int}; t.i = &v; return t; }
  static InTarget text(std::string& v) { InTarget t{Text}; t.s = &v; return t; }
};

struct ReadResult {
  bool ok = true;
  std::string badField;  // the field text that is not a number
  int firstColumn = 0, lastColumn = 0;  // its columns, 1-based
};

// Reads one record (short records are blank-padded) with an input edit list
// such as "(A1,F9.5,F10.4,A4,6X,4F10.4)" into the targets, in order.
ReadResult readRecord(std::string_view record, const EditList& format,
                      std::span<const InTarget> targets);

// ---------------------------------------------------------------------------
// Lines and free-form input.

// Reads lines from a stream, counting them; a CR before the LF is dropped.
class LineSource {
 public:
  LineSource(std::istream& in, std::string name) : in_(&in), name_(std::move(name)) {}
  bool getLine(std::string& line);  // false at end of input
  const std::string& name() const { return name_; }
  long lineNumber() const { return line_; }  // of the line last read
  // When set, every line read is also appended here.
  std::vector<std::string>* tap = nullptr;

 private:
  std::istream* in_;
  std::string name_;
  long line_ = 0;
};

// Target of one free-form value.
struct FreeTarget {
  enum Kind : std::uint8_t { Real, Int } kind;
  double* d = nullptr;
  int* i = nullptr;
  static FreeTarget real(double& v) { FreeTarget t{Real}; t.d = &v; return t; }
  static FreeTarget integer(int& v) { FreeTarget t{Int}; t.i = &v; return t; }
};

struct FreeResult {
  enum Status : std::uint8_t { Ok, EndOfInput, BadValue } status = Ok;
  std::string bad;  // the first item that is not a value of the wanted kind
  int read = 0;     // values read before the end or the bad item
};

// One free-form read: values separated by blanks or commas, taken from as
// many lines as needed; the rest of the line holding the last value is
// ignored. An integer is an optional sign and digits only ("3.0", "3x" and
// "1e1" are not integers). Reals follow the Fw.0 input rules with a point
// or exponent optional.
FreeResult freeRead(LineSource& source, std::span<const FreeTarget> targets);

// The same, turning a failure into a RunError naming the file and line;
// `what` says what was being read ("the atom count").
void freeReadOrThrow(LineSource& source, std::span<const FreeTarget> targets,
                     std::string_view what);

// ---------------------------------------------------------------------------
// The console: prompts and answers over an input and an output stream, so
// that every dialogue can be driven from a test.
class Console {
 public:
  Console(std::istream& in, std::ostream& out) : in_(in, "console"), out_(&out) {
    in_.tap = &pending_;
  }
  std::ostream& out() { return *out_; }

  // Writes a prompt record (usually ending in '$') and remembers it, so that
  // an unreadable answer can be asked for again and an end of input can name it.
  // The prompt is flushed; a failed console write throws RunError
  // (see checkConsoleOutput).
  template <class... Args>
  void prompt(const EditList& format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
      promptItems(format, {});
    } else {
      const Item items[] = {Item(args)...};
      promptItems(format, std::span<const Item>(items, sizeof...(Args)));
    }
  }
  void promptItems(const EditList& format, std::span<const Item> items);

  // One answer line; throws RunError("console: end of input at \"<prompt>\"").
  std::string readLine();
  // As readLine, but end of input gives false instead of an error.
  bool tryReadLine(std::string& line);
  // vibmol's yes: first non-blank character (blanks and tabs skipped) y or Y.
  bool readYes();
  // Text answer cut to `width` characters and blank-padded to it.
  std::string readText(int width);
  // Free-form whole numbers. An unreadable item drops the whole answer,
  // shows " not a whole number: '<text>', type it again" and the last prompt
  // once more, and reads again. End of input throws as readLine does.
  void readInts(std::span<int> values);
  // Like readInts with a range check done by `accept`, which returns an empty
  // string to accept or the complaint line to show (then the prompt again).
  template <class Accept>
  void readIntsChecked(std::span<int> values, Accept accept) {
    for (;;) {
      readInts(values);
      std::string complaint = accept(values);
      if (complaint.empty()) return;
      complain(complaint);
    }
  }
  // Text of the last prompt's last line, as used in the end-of-input message.
  std::string lastPromptText() const;
  // Writes the last prompt again, exactly as it was first written.
  void repeatPrompt();
  // Writes a complaint line and then the last prompt again; the refused
  // answer is not kept among the accepted ones.
  void complain(std::string_view line);

  // Every answer line accepted so far, in order (answers refused and asked
  // again are left out), so that a run can be replayed from them.
  const std::vector<std::string>& acceptedAnswers();
  // An answer given another way (an option) that a replay must type.
  void recordAnswer(std::string line);
  // Answers from here on are not kept (the identification code, which a
  // replay gives on the command line).
  void forgetPending() { pending_.clear(); }

 private:
  void acceptPending();

  LineSource in_;
  std::ostream* out_;
  std::string lastPrompt_;  // the last prompt as written, values included
  std::vector<std::string> pending_;   // lines of the answer being read
  std::vector<std::string> accepted_;
};

}  // namespace vibmol::textio
