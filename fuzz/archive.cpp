// Fuzz target: the archive reader's phases, as vibmol reads <stem>.arch.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "main.hpp"

namespace {
std::string folder;
std::string stem;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The Z-matrix path reads <stem>.xyz: give it a private folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "vibmol-fuzz-archive-XXXXXX").string();
  char* name = mkdtemp(pattern.data());
  if (name == nullptr) std::abort();
  folder = name;
  stem = folder + "/f";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vibmol::fuzzing::runCase(
      [&] { return vibmol::fuzzing::archiveCase(vibmol::fuzzing::asText(data, size), stem); });
}
