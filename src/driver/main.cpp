// vibmol: vibrational analysis of the archive entry <stem>.arch.
#include <iostream>

#include "driver/driver.hpp"

int main(int argc, char** argv) {
  return vibmol::driver::runVibmol(argc, argv, std::cin, std::cout, std::cerr);
}
