// logsift: archive entry and geometry out of a quantum-chemistry log.
#include <iostream>

#include "extract/extract.hpp"

int main(int argc, char** argv) {
  try {
    return vibmol::extract::runLogsift(argc, argv, std::cin, std::cout);
  } catch (...) {
    std::cout.flush();
    return vibmol::textio::failureStatus("logsift", std::cerr);
  }
}
