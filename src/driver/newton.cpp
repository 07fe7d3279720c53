// One Newton-Raphson step on the geometry, reported and written to
// <stem>.xyznew; the molecule itself is not moved.
#include <cmath>
#include <ostream>

#include "driver/driver.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::driver {

namespace {
constexpr double kBohr = kBohrToAngstrom;
// A literal of its own, so a change to kBohrToAngstrom alters the shift and the linear energy term
// but leaves this divisor of the quadratic term as it is.
constexpr double kBohr2 = 0.280028297329;  // 0.529177^2 as the step has always used it
}  // namespace

// The steps build on each other: the inverse is summed from the eigenpairs, the shift is minus
// that inverse times the gradient, and both energy terms are worked out from the finished shift.
// The sum over pairs is a generalized inverse on condition that the eigenvectors are orthonormal
// and belong to the same unweighted f that is passed in. Old contents of inverseHessian and shift
// do not matter, since both are overwritten.
EnergyChange newtonRaphsonStep(std::span<const double> eigenvalues,
                               std::span<const double> eigenvectors, int externalCount,
                               std::span<const double> gradient, std::span<const double> f,
                               const Molecule& molecule, std::string_view xyznewName,
                               std::ostream& report, std::ostream& console,
                               std::ostream& xyznew, std::span<double> inverseHessian,
                               std::span<double> shift) {
  static const textio::EditList inverseHeading("(/,/,/,1X,'inverse hessian',/,/)");
  static const textio::EditList textLine("(/,A,/)");
  static const textio::EditList consoleEnergy("(3(A,E12.4))");
  static const textio::EditList reportEnergy("(3(A,E16.8))");
  static const textio::EditList reportOldHeading(
      "(/,' OLD-coordinates, gradients & shifts',/,6X,3(14X,'x',9X,'y',9X,'z'))");
  static const textio::EditList consoleOldHeading(
      "(/,' OLD-coordinates, gradients & shifts',/,3(7X,'x',7X,'y',7X,'z'))");
  static const textio::EditList reportAtom("(5X,I3,3X,A2,3(3F10.5,5X))");
  static const textio::EditList consoleAtom("(1X,A2,3(3F8.5,1X))");
  static const textio::EditList newHeading(
      "(/,/,' NEW-coordinates / written to file : ',A,/,20X,'x',9X,'y',9X,'z')");
  static const textio::EditList fileAtom("(A,3F20.10)");

  const int n = 3 * molecule.atomCount;
  const auto h = [&](int row, int col) -> double& {
    return inverseHessian[static_cast<std::size_t>(col) * n + row];
  };
  const auto v = [&](int component, int vector) {
    return eigenvectors[static_cast<std::size_t>(vector) * n + component];
  };

  // Translations and rotations (the first e pairs) are left out; the rest
  // enter with |lambda| so that a negative mode is still followed downhill.
  // An eigenvalue of exactly 0 has no inverse: that pair is left out too.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) h(j, i) = 0.0;
  // Starting at externalCount relies on the caller having placed the external pairs first. With
  // externalCount equal to n nothing is added, and the inverse, the shift and the energies come
  // out as zero.
  for (int k = externalCount; k < n; ++k) {
    const double magnitude = std::fabs(eigenvalues[k]);
    if (magnitude == 0.0) continue;
    for (int i = 0; i < n; ++i) {
      // Each pair adds v v^T / |lambda|. The division is done once per column: an eigenvalue of
      // -0.5 enters with the weight 2, just as +0.5 does.
      const double vi = v(i, k) / magnitude;
      for (int j = 0; j < n; ++j) h(j, i) += v(j, k) * vi;
    }
  }
  textio::write(report, inverseHeading);
  wilson::printMatrix(inverseHessian, n, n, n, report, 1);

  for (int r = 0; r < n; ++r) {
    double sum = 0.0;
    // The inverse is symmetric, so running down column r gives the same sum as running along row
    // r, and reads adjacent elements.
    for (int k = 0; k < n; ++k) sum += h(k, r) * gradient[k];
    // The product is in bohr; the factor turns it into Angstrom, the unit of the molecule's
    // coordinates, to which the shift is added below.
    shift[r] = -kBohr * sum;
  }

  EnergyChange e;
  // The gradient is per bohr, so the shift goes back to bohr here. For one mode with lambda 0.5
  // and gradient 0.1 the shift is -0.2 bohr, lin -0.02, quad +0.01 and total -0.01. With lambda
  // -0.5 the shift and lin are the same, but quad uses the true f and becomes -0.01, total -0.03.
  for (int r = 0; r < n; ++r) e.lin += gradient[r] * shift[r] / kBohr;
  double quad = 0.0;
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < n; ++k)
      quad += shift[r] * shift[k] * f[static_cast<std::size_t>(k) * n + r];
  // Two shifts in Angstrom were multiplied, hence the squared factor.
  e.quad = 0.5 * quad / kBohr2;
  e.total = e.lin + e.quad;

  const char* const stepText = "Doing Newton-Raphson step on geometry with F";
  textio::write(console, textLine, stepText);
  textio::write(console, consoleEnergy, "Predicted change in energy: ", e.total, " Lin: ", e.lin,
                " Quad: ", e.quad);
  textio::write(report, textLine, stepText);
  textio::write(report, reportEnergy, "Predicted change in energy: ", e.total, " Lin: ", e.lin,
                " Quad: ", e.quad);

  textio::write(report, reportOldHeading);
  textio::write(console, consoleOldHeading);
  for (int a = 0; a < molecule.atomCount; ++a) {
    const std::span<const double> g = gradient.subspan(3 * a, 3);
    const std::span<const double> s(shift.data() + 3 * a, 3);
    textio::write(report, reportAtom, a + 1, molecule.symbolOf(a), molecule.x[a],
                  molecule.y[a], molecule.z[a], g, s);
    textio::write(console, consoleAtom, molecule.symbolOf(a), molecule.x[a], molecule.y[a],
                  molecule.z[a], g, s);
  }

  // The file name stands left-justified in a field of 35 characters.
  std::string nameField(xyznewName);
  // The size test matters because resize would otherwise cut a name longer than 35 characters.
  if (nameField.size() < 35) nameField.resize(35, ' ');
  textio::write(report, newHeading, nameField);
  for (int a = 0; a < molecule.atomCount; ++a) {
    const double nx = molecule.x[a] + shift[3 * a];
    const double ny = molecule.y[a] + shift[3 * a + 1];
    const double nz = molecule.z[a] + shift[3 * a + 2];
    textio::write(xyznew, fileAtom, molecule.symbolOf(a), nx, ny, nz);
    textio::write(report, reportAtom, a + 1, molecule.symbolOf(a), nx, ny, nz);
  }
  return e;
}

}  // namespace vibmol::driver
