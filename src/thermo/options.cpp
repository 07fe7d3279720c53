// Values of the options that set the conditions of the thermochemistry.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "thermo/thermo.hpp"

namespace vibmol::thermo {

std::optional<std::string> checkConditionOption(std::string_view option, std::string_view text) {
  const bool zeroAllowed = option == "--qh-cutoff";
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string value(text);
  const char* begin = value.c_str();
  char* end = nullptr;
  // strtod sets errno only on failure, so a stale ERANGE would refuse a good number.
  errno = 0;
  const double number = value.empty() ? 0.0 : std::strtod(begin, &end);
  // Text left over refuses "300K"; ERANGE refuses 1e999. "inf" and "nan" parse without error, so
  // isfinite must reject them.
  const bool whole = !value.empty() && end != begin && *end == '\0' && errno != ERANGE;
  const bool accepted =
      whole && std::isfinite(number) && (number > 0.0 || (zeroAllowed && number == 0.0));
  if (accepted) return std::nullopt;
  return std::string(option) + ": expected a positive finite number" +
         (zeroAllowed ? " or 0" : "") + ", found '" + value + "'";
}

}  // namespace vibmol::thermo
