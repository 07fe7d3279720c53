// Fuzz target: the coordinate card reader, then the B matrix of the set.
#include "main.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vibmol::fuzzing::runCase(
      [&] { vibmol::fuzzing::cardsCase(vibmol::fuzzing::asText(data, size)); });
}
