// Output through edit lists, and free-form output.
//
// A record is built in a buffer on the stack and handed to the stream in
// large pieces; numbers are formatted straight into it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

#include "textio/textio.hpp"

namespace vibmol::textio {

namespace {

void fillStars(char* field, int w) { std::memset(field, '*', static_cast<std::size_t>(w)); }

// Copies `text` right-justified into the w characters at `field`, or fills
// it with asterisks when it does not fit.
void rightJustify(char* field, int w, const char* text, int n) {
  if (n > w) {
    fillStars(field, w);
    return;
  }
  std::memset(field, ' ', static_cast<std::size_t>(w - n));
  std::memcpy(field + (w - n), text, static_cast<std::size_t>(n));
}

// Infinity and NaN as the run-time library writes them.
bool formatSpecial(char* field, int w, double value) {
  if (std::isnan(value)) {
    rightJustify(field, w, "NaN", 3);
    return true;
  }
  if (std::isinf(value)) {
    const bool neg = value < 0;
    if (w >= 9 || (!neg && w >= 8)) {
      rightJustify(field, w, neg ? "-Infinity" : "Infinity", neg ? 9 : 8);
    } else {
      rightJustify(field, w, neg ? "-Inf" : "Inf", neg ? 4 : 3);
    }
    return true;
  }
  return false;
}

// printf("%.*f", d, a) for 0 <= a < 2^53 and d <= 9 as an integer part and
// d fraction digits, rounded to nearest on the exact binary value, ties to
// even, as printf does; false outside that range. The integer part and the
// fraction of a double are exact, and the fraction is a 53-bit integer over a
// power of two, so its d digits come from one 128-bit product and a shift.
constexpr std::uint64_t kPow10[10] = {1,       10,       100,       1000,      10000,
                                      100000,  1000000,  10000000,  100000000, 1000000000};
constexpr std::uint64_t kPow10Wide[19] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL};
constexpr double kPow10Double[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The common short case from one multiplication: below 2^43 the product
// a*10^d (10^d exact) is within 2^-11 of its exact value, so when its
// fraction is more than 2^-9 from one half, its nearest integer is that of
// the exact value: the digits of the field with the point left out. False
// when it cannot decide; then the exact route does.
bool shortRounded(double a, int d, std::uint64_t& rounded) {
  const double scaled = a * kPow10Double[d];
  if (!(scaled < 8796093022208.0)) return false;  // 2^43
  rounded = static_cast<std::uint64_t>(scaled);
  const double fraction = scaled - static_cast<double>(rounded);  // exact
  constexpr double kMargin = 1.0 / 512.0;
  if (fraction > 0.5 + kMargin) {
    ++rounded;
  } else if (!(fraction < 0.5 - kMargin)) {
    return false;
  }
  return true;
}

// "00" "01" ... "99"
constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// The field from the short route: the digits of `rounded`, the point before
// the last d of them, written from the right end of the field.
void fixedFromRounded(char* field, int w, int d, bool neg, std::uint64_t rounded) {
  int digits = 1;
  while (digits < 19 && rounded >= kPow10Wide[digits]) ++digits;
  const int intDigits = digits > d ? digits - d : 1;
  int n = (neg ? 1 : 0) + intDigits + 1 + d;  // the point is always written
  // The leading zero of a value below 1 is dropped when there is no room.
  const bool dropZero = n > w && d > 0 && digits <= d;
  if (dropZero) --n;
  if (n > w) {
    fillStars(field, w);
    return;
  }
  char* p = field + w;
  int k = 0;
  for (; k + 2 <= d; k += 2) {
    const std::uint64_t q = rounded / 100;
    const char* pair = kDigitPairs + 2 * (rounded - 100 * q);
    p -= 2;
    p[0] = pair[0];
    p[1] = pair[1];
    rounded = q;
  }
  if (k < d) {
    *--p = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
  }
  *--p = '.';
  if (!dropZero) {
    while (rounded >= 100) {
      const std::uint64_t q = rounded / 100;
      const char* pair = kDigitPairs + 2 * (rounded - 100 * q);
      p -= 2;
      p[0] = pair[0];
      p[1] = pair[1];
      rounded = q;
    }
    if (rounded >= 10) {
      p -= 2;
      p[0] = kDigitPairs[2 * rounded];
      p[1] = kDigitPairs[2 * rounded + 1];
    } else {
      *--p = static_cast<char>('0' + rounded);
    }
  }
  if (neg) *--p = '-';
  while (p > field) *--p = ' ';
}

bool fixedParts(double a, int d, std::uint64_t& whole, std::uint64_t& digits) {
  if (d < 0 || d > 9 || !(a >= 0.0 && a < 9007199254740992.0)) return false;
  whole = static_cast<std::uint64_t>(a);
  const double fraction = a - static_cast<double>(whole);
  digits = 0;
  if (fraction != 0.0) {
    std::uint64_t bits;
    std::memcpy(&bits, &fraction, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // fraction = mantissa / 2^shift, shift >= 53
    if (biased != 0) {
      mantissa |= std::uint64_t{1} << 52;
      shift = 1075 - biased;
    }
    // Below 2^-128 the scaled fraction is far under one half: all digits 0.
    if (shift < 128) {
      __extension__ typedef unsigned __int128 U128;
      const U128 p = static_cast<U128>(mantissa) * kPow10[d];
      U128 q = p >> shift;
      const U128 rest = p - (q << shift);
      const U128 half = static_cast<U128>(1) << (shift - 1);
      // A tie goes to the even last digit: of the fraction, or with no
      // decimals of the integer part.
      const bool odd = d > 0 ? (q & 1) != 0 : (whole & 1) != 0;
      if (rest > half || (rest == half && odd)) ++q;
      digits = static_cast<std::uint64_t>(q);
    }
    if (digits == kPow10[d]) {
      digits = 0;
      ++whole;
    }
  }
  return true;
}

}  // namespace

void formatFixed(char* field, int w, int d, double value) {
  if (w <= 0) return;
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  // Infinity and NaN never pass the short route's range test.
  std::uint64_t rounded;
  if (d >= 0 && d <= 9 && shortRounded(a, d, rounded)) {
    fixedFromRounded(field, w, d, neg, rounded);
    return;
  }
  if (formatSpecial(field, w, value)) return;
  std::uint64_t whole, digits;
  if (fixedParts(a, d, whole, digits)) {
    // The common case without printf, which is many times slower: the
    // characters go straight into the field, from its right end.
    int intDigits = 1;
    for (std::uint64_t t = whole; t >= 10; t /= 10) ++intDigits;
    int n = (neg ? 1 : 0) + intDigits + 1 + d;  // the point is always written
    // The leading zero of a value below 1 is dropped when there is no room.
    const bool dropZero = n > w && d > 0 && whole == 0;
    if (dropZero) --n;
    if (n > w) {
      fillStars(field, w);
      return;
    }
    char* p = field + w;
    for (int k = 0; k < d; ++k) {
      *--p = static_cast<char>('0' + digits % 10);
      digits /= 10;
    }
    *--p = '.';
    if (!dropZero) {
      do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
      } while (whole != 0);
    }
    if (neg) *--p = '-';
    std::memset(field, ' ', static_cast<std::size_t>(p - field));
    return;
  }
  // An integer part of w or more digits can never fit; this also bounds
  // the length of what snprintf writes below.
  if (a >= 1e30 && a >= std::pow(10.0, w)) {
    fillStars(field, w);
    return;
  }
  char buf[64 + 2 * 1000];
  int n = std::snprintf(buf + 1, sizeof buf - 2, "%.*f", d, a);
  if (n < 0 || n >= static_cast<int>(sizeof buf) - 2) {
    fillStars(field, w);
    return;
  }
  char* s = buf + 1;
  if (d == 0) s[n++] = '.';  // the point is always written
  // The leading zero of a value below 1 is dropped when there is no room.
  if (n + (neg ? 1 : 0) > w && d > 0 && s[0] == '0') {
    ++s;
    --n;
  }
  if (neg) {
    *--s = '-';
    ++n;
  }
  rightJustify(field, w, s, n);
}

void formatExp(char* field, int w, int d, double value) {
  if (w <= 0) return;
  if (formatSpecial(field, w, value)) return;
  if (d < 1) d = 1;
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  // d significant digits, rounded by printf on the exact binary value.
  char buf[64 + 1000];
  int exp10 = 0;
  int ndig = 0;
  char digits[1000 + 8];
  if (a == 0.0) {
    std::memset(digits, '0', static_cast<std::size_t>(d));
    ndig = d;
    exp10 = 0;
  } else {
    const int n = std::snprintf(buf, sizeof buf, "%.*e", d - 1, a);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) {
      fillStars(field, w);
      return;
    }
    // buf: D[.DDD]e[+-]XX
    int k = 0;
    digits[ndig++] = buf[k++];
    if (buf[k] == '.') {
      ++k;
      while (buf[k] >= '0' && buf[k] <= '9') digits[ndig++] = buf[k++];
    }
    ++k;  // 'e'
    exp10 = std::atoi(buf + k) + 1;  // 0.DDD form
  }
  char out[64 + 1000];
  int n = 0;
  if (neg) out[n++] = '-';
  out[n++] = '0';
  out[n++] = '.';
  std::memcpy(out + n, digits, static_cast<std::size_t>(ndig));
  n += ndig;
  const int ae = exp10 < 0 ? -exp10 : exp10;
  if (ae > 999) {
    fillStars(field, w);
    return;
  }
  if (ae <= 99) {
    out[n++] = 'E';
    out[n++] = exp10 < 0 ? '-' : '+';
    out[n++] = static_cast<char>('0' + ae / 10);
    out[n++] = static_cast<char>('0' + ae % 10);
  } else {
    // three exponent digits leave no room for the letter
    out[n++] = exp10 < 0 ? '-' : '+';
    out[n++] = static_cast<char>('0' + ae / 100);
    out[n++] = static_cast<char>('0' + ae / 10 % 10);
    out[n++] = static_cast<char>('0' + ae % 10);
  }
  const char* s = out;
  if (n > w) {
    // drop the optional leading zero
    const int zero = neg ? 1 : 0;
    std::memmove(out + zero, out + zero + 1, static_cast<std::size_t>(n - zero - 1));
    --n;
  }
  rightJustify(field, w, s, n);
}

void formatInt(char* field, int w, long long value) {
  if (w <= 0) return;
  char buf[32];
  char* e = buf + sizeof buf;
  char* p = e;
  unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                   : static_cast<unsigned long long>(value);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (value < 0) *--p = '-';
  rightJustify(field, w, p, static_cast<int>(e - p));
}

namespace {

// Record builder: characters go into a stack buffer that is written to the
// stream when full and at the end of the statement. Blanks from nX are held
// back until something follows them, so a record never ends in them.
class RecordWriter {
 public:
  explicit RecordWriter(std::ostream& out) : out_(out) {}
  ~RecordWriter() = default;

  void skip(int n) { pending_ += n; }

  // Room for w characters, after the held-back blanks.
  char* field(int w) {
    flushPending();
    reserve(w);
    char* p = buf_ + len_;
    len_ += w;
    return p;
  }

  void text(std::string_view s) {
    flushPending();
    while (!s.empty()) {
      if (len_ == kSize) drain();
      const std::size_t k = std::min(s.size(), static_cast<std::size_t>(kSize - len_));
      std::memcpy(buf_ + len_, s.data(), k);
      len_ += static_cast<int>(k);
      s.remove_prefix(k);
    }
  }

  void endRecord() {
    pending_ = 0;
    reserve(1);
    buf_[len_++] = '\n';
  }

  void finish() {
    drain();
  }

 private:
  static constexpr int kSize = 4096;

  void reserve(int w) {
    if (len_ + w > kSize) drain();
  }
  void drain() {
    if (len_ > 0) out_.write(buf_, len_);
    len_ = 0;
  }
  void flushPending() {
    while (pending_ > 0) {
      if (len_ == kSize) drain();
      const int k = std::min(pending_, kSize - len_);
      std::memset(buf_ + len_, ' ', static_cast<std::size_t>(k));
      len_ += k;
      pending_ -= k;
    }
  }

  std::ostream& out_;
  char buf_[kSize];
  int len_ = 0;
  int pending_ = 0;
};

// Walks the values of a statement, arrays element by element.
class ValueCursor {
 public:
  explicit ValueCursor(std::span<const Item> items) : items_(items) { settle(); }

  bool more() const { return index_ < items_.size(); }
  const Item& current() const { return items_[index_]; }

  // Kind of the current value (an array's element kind).
  Item::Kind kind() const {
    const Item& it = items_[index_];
    if (it.kind == Item::Reals) return Item::Real;
    if (it.kind == Item::Ints) return Item::Int;
    return it.kind;
  }
  double real() const {
    const Item& it = items_[index_];
    if (it.kind == Item::Reals) return it.reals[element_];
    if (it.kind == Item::Int) return static_cast<double>(it.i);
    if (it.kind == Item::Ints) return static_cast<double>(it.ints[element_]);
    return it.d;
  }
  long long integer() const {
    const Item& it = items_[index_];
    if (it.kind == Item::Ints) return it.ints[element_];
    return it.i;
  }
  std::string_view text() const { return items_[index_].s; }
  std::size_t position() const { return index_ + 1; }

  void next() {
    const Item& it = items_[index_];
    if (it.kind == Item::Reals || it.kind == Item::Ints) {
      ++element_;
      const std::size_t size = it.kind == Item::Reals ? it.reals.size() : it.ints.size();
      if (element_ < size) return;
    }
    ++index_;
    element_ = 0;
    settle();
  }

 private:
  // Empty arrays hold no value: step over them.
  void settle() {
    while (index_ < items_.size()) {
      const Item& it = items_[index_];
      if (it.kind == Item::Reals && it.reals.empty()) {
        ++index_;
      } else if (it.kind == Item::Ints && it.ints.empty()) {
        ++index_;
      } else {
        break;
      }
    }
  }

  std::span<const Item> items_;
  std::size_t index_ = 0;
  std::size_t element_ = 0;
};

[[noreturn]] void mismatch(const EditList& format, const ValueCursor& v, const char* wanted) {
  throw std::invalid_argument("edit list \"" + std::string(format.source()) + "\": value " +
                              std::to_string(v.position()) + " is not " + wanted);
}

}  // namespace

void writeItems(std::ostream& out, const EditList& format, std::span<const Item> items) {
  RecordWriter rec(out);
  ValueCursor values(items);
  GroupWalk walk(format);

  bool dollar = false;
  bool usedValue = false;  // a data descriptor took a value since the last reversion
  while (true) {
    const Desc* next = walk.next();
    if (next == nullptr) {
      // End of the list: the statement ends unless values remain, in which
      // case output goes on in a new record from the reversion point.
      if (!values.more()) break;
      if (!usedValue) {
        throw std::invalid_argument("edit list \"" + std::string(format.source()) +
                                    "\" takes no value, but values remain");
      }
      rec.endRecord();
      dollar = false;
      usedValue = false;
      walk.revert();
      continue;
    }
    const Desc& d = *next;
    switch (d.kind) {
      case DescKind::GroupOpen:
      case DescKind::GroupClose:
        break;  // the walk takes the brackets
      case DescKind::Skip:
        rec.skip(d.width);
        break;
      case DescKind::Literal:
        rec.text(format.literal(d));
        break;
      case DescKind::Slash:
        rec.endRecord();
        dollar = false;
        break;
      case DescKind::Dollar:
        dollar = true;
        break;
      case DescKind::Colon:
        if (!values.more()) goto done;
        break;
      case DescKind::Int:
      case DescKind::Fixed:
      case DescKind::Exp:
      case DescKind::Text:
        for (int r = 0; r < d.repeat; ++r) {
          if (!values.more()) goto done;
          usedValue = true;
          if (d.kind == DescKind::Text) {
            if (values.kind() != Item::Text) mismatch(format, values, "text");
            const std::string_view s = values.text();
            if (d.width == 0) {
              rec.text(s);
            } else {
              const int w = d.width;
              const int n = static_cast<int>(s.size());
              if (n >= w) {
                rec.text(s.substr(0, static_cast<std::size_t>(w)));
              } else {
                char* f = rec.field(w);
                std::memset(f, ' ', static_cast<std::size_t>(w - n));
                std::memcpy(f + (w - n), s.data(), static_cast<std::size_t>(n));
              }
            }
          } else if (d.kind == DescKind::Int) {
            if (values.kind() != Item::Int) mismatch(format, values, "an integer");
            formatInt(rec.field(d.width), d.width, values.integer());
          } else {
            if (values.kind() != Item::Real) mismatch(format, values, "a real");
            if (d.kind == DescKind::Fixed) {
              formatFixed(rec.field(d.width), d.width, d.decimals, values.real());
            } else {
              formatExp(rec.field(d.width), d.width, d.decimals, values.real());
            }
          }
          values.next();
        }
        break;
    }
  }
done:
  if (!dollar) rec.endRecord();
  rec.finish();
}

// ---------------------------------------------------------------------------

namespace {

// A real in free form: 17 significant digits, fixed-point while the
// exponent is small, otherwise with an exponent, after a blank.
void freeReal(RecordWriter& rec, double v) {
  char buf[64];
  int n;
  const double a = std::fabs(v);
  if (!std::isfinite(v)) {
    n = std::snprintf(buf, sizeof buf, "%s", std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"));
  } else if (a == 0.0 || (a >= 0.1 && a < 1e16)) {
    const int intDigits = a < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
    int dec = a == 0.0 ? 16 : a < 1.0 ? 17 : 17 - intDigits;
    if (dec < 1) dec = 1;
    n = std::snprintf(buf, sizeof buf, "%.*f", dec, v);
  } else {
    n = std::snprintf(buf, sizeof buf, "%.16E", v);
  }
  if (n < 0) n = 0;
  rec.text(std::string_view(buf, static_cast<std::size_t>(n)));
}

}  // namespace

void freeWriteItems(std::ostream& out, std::span<const Item> items) {
  RecordWriter rec(out);
  if (!items.empty()) rec.text(" ");
  char buf[32];
  for (const Item& it : items) {
    switch (it.kind) {
      case Item::Text:
        rec.text(it.s);
        break;
      case Item::Int: {
        formatInt(buf, 12, it.i);
        // a value wider than 12 columns is written whole
        if (buf[0] == '*') {
          const int n = std::snprintf(buf, sizeof buf, "%lld", it.i);
          rec.text(std::string_view(buf, static_cast<std::size_t>(n)));
        } else {
          rec.text(std::string_view(buf, 12));
        }
        break;
      }
      case Item::Ints:
        for (int v : it.ints) {
          formatInt(buf, 12, v);
          rec.text(std::string_view(buf, 12));
        }
        break;
      case Item::Real:
        freeReal(rec, it.d);
        break;
      case Item::Reals:
        for (std::size_t k = 0; k < it.reals.size(); ++k) {
          if (k > 0) rec.text(" ");
          freeReal(rec, it.reals[k]);
        }
        break;
    }
  }
  rec.endRecord();
  rec.finish();
}

}  // namespace vibmol::textio
