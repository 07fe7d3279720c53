// logsift: archive entry and geometry out of a quantum-chemistry log.
#include <exception>
#include <iostream>

#include "extract/extract.hpp"

int main(int argc, char** argv) {
  try {
    return vibmol::extract::runLogsift(argc, argv, std::cin, std::cout);
  } catch (const vibmol::textio::RunError& e) {
    std::cout.flush();
    if (!e.alreadyReported) std::cerr << "logsift: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    // Not the user's fault: a broken invariant or a library failure.
    std::cout.flush();
    std::cerr << "logsift: internal error: " << e.what() << '\n';
    return 2;
  }
}
