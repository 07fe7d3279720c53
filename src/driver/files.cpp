// Opening the run's files and forming the identification code.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "driver/driver.hpp"

namespace vibmol::driver {

namespace {
std::string reason() {
  return errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string();
}
}  // namespace

std::ifstream openInputFile(const std::string& name, std::string_view why) {
  errno = 0;
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    std::string text = "cannot open the file" + reason();
    if (!why.empty()) text += "; " + std::string(why);
    throw textio::RunError(textio::located(name, 0, text));
  }
  return file;
}

std::ofstream openOutputFile(const std::string& name) {
  errno = 0;
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  if (!file) throw textio::RunError(textio::located(name, 0, "cannot create the file" + reason()));
  return file;
}

Identification makeIdentification(std::string_view text) {
  Identification id;
  id.wasCut = text.size() > static_cast<std::size_t>(kCodeWidth);
  id.code = std::string(text.substr(0, kCodeWidth));
  id.code.resize(kCodeWidth, ' ');
  const std::size_t blank = id.code.find(' ');
  id.stem = id.code.substr(0, blank);
  return id;
}

}  // namespace vibmol::driver
