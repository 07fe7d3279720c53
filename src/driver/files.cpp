// Opening the run's files and forming the identification code.
#include <sys/stat.h>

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
  // A folder opens as a stream that fails at its first read: name it instead.
  struct stat info;
  if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    throw textio::RunError(textio::located(name, 0, "is a directory, not a file"));
  errno = 0;
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    std::string text = "cannot open the file" + reason();
    if (!why.empty()) text += "; " + std::string(why);
    throw textio::RunError(textio::located(name, 0, text));
  }
  return file;
}

std::unique_ptr<textio::OutFile> openOutputFile(const std::string& name) {
  return std::make_unique<textio::OutFile>(name);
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
