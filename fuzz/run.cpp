// Fuzz target: a whole vibmol run on an archive (and its answers).
#include <cstdlib>
#include <unistd.h>

#include "main.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The run writes its files in the current folder: give it a private one.
  char folder[] = "/tmp/vibmol-fuzz-run-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vibmol::fuzzing::runCase(
      [&] { return vibmol::fuzzing::programCase(vibmol::fuzzing::asText(data, size)); });
}
