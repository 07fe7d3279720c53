#include "extract/reader.hpp"

#include <algorithm>
#include <cstring>
#include <string.h>  // memmem

namespace vibmol::extract {

LogReader::LogReader(std::istream& in, std::string name, std::string_view marker,
                     std::size_t bufferSize)
    : in_(&in),
      name_(std::move(name)),
      marker_(marker),
      buf_(std::max(bufferSize, kColumns + 2)) {}

bool LogReader::fill() {
  hitFrom_ = nullptr;  // the data moved or grew: look for the marker again
  if (eof_ || end_ == buf_.size()) return false;
  in_->read(buf_.data() + end_, static_cast<std::streamsize>(buf_.size() - end_));
  const auto got = static_cast<std::size_t>(in_->gcount());
  if (in_->bad()) failed_ = true;
  if (!sawLf_ && got > 0 && std::memchr(buf_.data() + end_, '\r', got)) sawCr_ = true;
  end_ += got;
  if (got == 0) eof_ = true;
  return got > 0;
}

void LogReader::setLine(const char* begin, std::size_t length, bool inBuffer) {
  if (length > 0 && begin[length - 1] == '\r') --length;
  cols_ = std::string_view(begin, std::min(length, kColumns));
  colsInBuffer_ = inBuffer;
  ++line_;
}

bool LogReader::next() {
  for (;;) {
    const char* s = buf_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    const void* nl = avail > 0 ? std::memchr(s, '\n', avail) : nullptr;
    if (nl != nullptr) {
      sawLf_ = true;
      const char* e = static_cast<const char*>(nl);
      start_ = consumedBase_ + static_cast<long long>(pos_);
      pos_ = static_cast<std::size_t>(e - buf_.data()) + 1;
      setLine(s, static_cast<std::size_t>(e - s), true);
      return true;
    }
    if (eof_) {
      if (avail == 0) return false;
      // The last line, without a line end.
      start_ = consumedBase_ + static_cast<long long>(pos_);
      pos_ = end_;
      setLine(s, avail, true);
      return true;
    }
    if (pos_ > 0) {
      // Move the start of the unfinished line to the front and read on.
      std::memmove(buf_.data(), s, avail);
      consumedBase_ += static_cast<long long>(pos_);
      pos_ = 0;
      end_ = avail;
      fill();
      continue;
    }
    if (end_ < buf_.size()) {
      fill();
      continue;
    }
    // One line fills the whole buffer: keep its first columns and pass over
    // the rest, a buffer at a time, until its end.
    start_ = consumedBase_;
    const std::size_t kept = std::min(end_, sizeof head_);
    std::memcpy(head_, buf_.data(), kept);
    for (;;) {
      consumedBase_ += static_cast<long long>(end_);
      pos_ = end_ = 0;
      if (!fill()) break;
      if (const void* e = std::memchr(buf_.data(), '\n', end_)) {
        sawLf_ = true;
        pos_ = static_cast<std::size_t>(static_cast<const char*>(e) - buf_.data()) + 1;
        break;
      }
    }
    // Longer than the columns, so a CR before its end is no column.
    cols_ = std::string_view(head_, kColumns);
    colsInBuffer_ = false;
    ++line_;
    return true;
  }
}

std::string_view LogReader::line80() {
  std::memcpy(padded_, cols_.data(), cols_.size());
  std::memset(padded_ + cols_.size(), ' ', kColumns - cols_.size());
  return std::string_view(padded_, kColumns);
}

bool LogReader::columnsHoldMarker() {
  if (!colsInBuffer_) return cols_.find(marker_) != std::string_view::npos;
  const char* s = cols_.data();
  const char* dataEnd = buf_.data() + end_;
  if (hitFrom_ == nullptr || hit_ < s) {
    // One search finds the next marker for all the lines up to it.
    const void* found = ::memmem(s, static_cast<std::size_t>(dataEnd - s), marker_.data(),
                                 marker_.size());
    hit_ = found != nullptr ? static_cast<const char*>(found) : dataEnd;
    hitFrom_ = s;
  }
  return hit_ + marker_.size() <= s + cols_.size();
}

bool LogReader::rewind(long long offset, long lineNumber) {
  in_->clear();
  in_->seekg(static_cast<std::streamoff>(offset));
  if (in_->fail()) return false;
  consumedBase_ = offset;
  pos_ = end_ = 0;
  eof_ = false;
  hitFrom_ = nullptr;
  line_ = lineNumber - 1;
  return true;
}

}  // namespace vibmol::extract
