#include "extract/outputs.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "textio/textio.hpp"

namespace vibmol::extract {

namespace {

std::string reason() {
  return errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string();
}

}  // namespace

std::string temporaryName(const std::string& name) {
  const std::filesystem::path path(name);
  const std::string file = "." + path.filename().string() + ".tmp" + std::to_string(::getpid());
  return (path.parent_path() / file).string();
}

OutputPair::OutputPair(std::string archName, std::string xyzName)
    : name_{std::move(archName), std::move(xyzName)},
      temp_{temporaryName(name_[0]), temporaryName(name_[1])} {}

OutputPair::~OutputPair() {
  for (int k = 0; k < 2; ++k) {
    if (!created_[k]) continue;
    file_[k].close();
    std::remove(temp_[k].c_str());
  }
}

std::ofstream& OutputPair::open(int k) {
  if (!created_[k]) {
    errno = 0;
    // A plain create: the new file gets the permissions the umask gives.
    file_[k].open(temp_[k], std::ios::binary | std::ios::trunc);
    if (!file_[k]) throw textio::RunError(name_[k] + ": cannot create the file" + reason());
    created_[k] = true;
  }
  return file_[k];
}

void OutputPair::commit() {
  for (int k = 0; k < 2; ++k) {
    open(k);
    file_[k].close();
    if (file_[k].fail()) throw textio::RunError(name_[k] + ": cannot write the file" + reason());
  }
  // A folder in the way would fail the second rename after the first: refuse first.
  for (int k = 0; k < 2; ++k) {
    std::error_code ec;
    if (std::filesystem::is_directory(name_[k], ec))
      throw textio::RunError(name_[k] + ": is a folder, cannot replace it");
  }
  for (int k = 0; k < 2; ++k) {
    // The rename replaces a link of that name rather than writing through it.
    if (std::rename(temp_[k].c_str(), name_[k].c_str()) != 0)
      throw textio::RunError(name_[k] + ": cannot replace the file" + reason());
    created_[k] = false;
  }
}

}  // namespace vibmol::extract
