// The log as lines, read in bounded pieces.
//
// A line is seen as its first 80 columns (a CR before the LF dropped); the
// rest of a longer line is passed over without being kept, so a line of any
// length costs one buffer. No string is made per line: the columns are a view
// into the buffer, valid until the next call of next().
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace vibmol::extract {

class LogReader {
 public:
  // `marker` is a text that columnsHoldMarker() looks for in every line's
  // columns; the reader finds it once per buffer rather than once per line.
  LogReader(std::istream& in, std::string name, std::string_view marker,
            std::size_t bufferSize = kDefaultBuffer);

  static constexpr std::size_t kDefaultBuffer = std::size_t{1} << 18;
  static constexpr std::size_t kColumns = 80;

  // The next line; false at the end of the log (and after a read error).
  bool next();

  // Columns of the current line: up to 80 characters, not padded.
  std::string_view columns() const { return cols_; }
  // The same, blank-padded to 80 columns.
  std::string_view line80();
  // True when the marker lies wholly inside the current line's columns.
  bool columnsHoldMarker();

  const std::string& name() const { return name_; }
  long lineNumber() const { return line_; }      // of the current line
  long long lineOffset() const { return start_; }  // byte offset of its first character

  // Reads on from the start of a line seen earlier (its offset and number).
  // False when the log cannot be read from there.
  bool rewind(long long offset, long lineNumber);

  long long bytesRead() const { return consumedBase_ + static_cast<long long>(end_); }
  bool sawLineFeed() const { return sawLf_; }
  bool sawCarriageReturn() const { return sawCr_; }
  bool readFailed() const { return failed_; }

 private:
  bool fill();  // appends to the buffer; false when nothing more came
  void setLine(const char* begin, std::size_t length, bool complete);

  std::istream* in_;
  std::string name_;
  std::string marker_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0;   // unread data is buf_[pos_, end_)
  long long consumedBase_ = 0;      // log offset of buf_[0]
  bool eof_ = false, failed_ = false, sawLf_ = false, sawCr_ = false;
  // Head of an over-long line, kept when its end is not yet in the buffer.
  char head_[kColumns + 1] = {};
  char padded_[kColumns] = {};
  std::string_view cols_;
  bool colsInBuffer_ = false;
  const char* hit_ = nullptr;       // next marker in the buffer at or after hitFrom_
  const char* hitFrom_ = nullptr;
  long line_ = 0;
  long long start_ = 0;
};

}  // namespace vibmol::extract
