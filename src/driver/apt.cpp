// APT population analysis: the charge of an atom is one third of the trace
// of its atomic polar tensor.
#include <ostream>

#include "driver/driver.hpp"

namespace vibmol::driver {

void aptPopulation(const Molecule& molecule, std::span<const double> d,
                   std::string_view code, std::ostream& report, std::ostream& console,
                   std::ostream& aptFile, std::span<double> charges) {
  static const textio::EditList heading(
      "(/,' APT population analysis [J. Cioslowski, JACS 111,8333 (1989)]',/,"
      "'atom     x',14X,'y',14X,'z',10X,'Partial charge')");
  static const textio::EditList title("(A,1X,A)");
  static const textio::EditList atomLine("(A2,3F15.8,5X,F8.4)");

  const int n = molecule.atomCount;
  // Values 9a, 9a+4 and 9a+8 are d(mu_t)/d(x_t) of atom a for t = x, y, z.
  for (int a = 0; a < n; ++a)
    charges[a] = (d[9 * a] + d[9 * a + 4] + d[9 * a + 8]) / 3.0;

  textio::write(console, heading);
  textio::write(report, heading);
  textio::freeWrite(aptFile, n);
  textio::write(aptFile, title, code, "APT population analysis");
  for (int a = 0; a < n; ++a) {
    for (std::ostream* out : {&report, &aptFile, &console})
      textio::write(*out, atomLine, molecule.symbolOf(a), molecule.x[a], molecule.y[a],
                    molecule.z[a], charges[a]);
  }
  report << '\n';
  console << '\n';
}

}  // namespace vibmol::driver
