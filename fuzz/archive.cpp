// Fuzz target: the archive reader's phases, as vibmol reads <stem>.arch.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "main.hpp"

namespace {
std::string stem;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The Z-matrix path reads <stem>.xyz: give it a private folder.
  char folder[] = "/tmp/vibmol-fuzz-archive-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  stem = std::string(folder) + "/f";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vibmol::fuzzing::runCase(
      [&] { vibmol::fuzzing::archiveCase(vibmol::fuzzing::asText(data, size), stem); });
}
