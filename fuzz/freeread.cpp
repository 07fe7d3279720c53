// Fuzz target: free-form reading and the console's answers.
#include "main.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vibmol::fuzzing::runCase(
      [&] { vibmol::fuzzing::freeReadCase(vibmol::fuzzing::asText(data, size)); });
}
