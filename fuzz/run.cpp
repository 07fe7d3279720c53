// Fuzz target: a whole vibmol run on an archive (and its answers).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "main.hpp"

namespace {
std::string folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The run writes its files in the current folder: give it a private one.
  std::string pattern = (std::filesystem::temp_directory_path() / "vibmol-fuzz-run-XXXXXX").string();
  char* name = mkdtemp(pattern.data());
  if (name == nullptr || chdir(name) != 0) std::abort();
  folder = name;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vibmol::fuzzing::runCase(
      [&] { return vibmol::fuzzing::programCase(vibmol::fuzzing::asText(data, size)); });
}
