// The libFuzzer entry point around one case of harness.hpp: a contract
// failure or an exception other than RunError is a finding, reported and
// turned into an abort so that libFuzzer saves the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "harness.hpp"

namespace vibmol::fuzzing {

template <class Case>
int runCase(Case&& body) {
  try {
    (void)body();
  } catch (const ContractFailure& failure) {
    std::fprintf(stderr, "contract broken: %s\n", failure.what.c_str());
    std::abort();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "unexpected exception: %s\n", error.what());
    std::abort();
  }
  return 0;
}

}  // namespace vibmol::fuzzing
