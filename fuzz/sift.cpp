// Fuzz target: logsift's scan of a log, with scripted answers.
#include "main.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vibmol::fuzzing::runCase(
      [&] { vibmol::fuzzing::siftCase(vibmol::fuzzing::asText(data, size)); });
}
