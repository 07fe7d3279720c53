// IR intensities: dipole derivatives by normal coordinate, their length,
// A and Gamma, and the angles with the coordinate axes.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "vib/vib.hpp"

namespace vibmol::vib {

namespace {
// Atomic-unit sums are divided by the first and multiplied by the second.
constexpr double kAuPerDebye = 0.3934274;
constexpr double kDebyeFactor = 4.22547;
constexpr double kIntensityFactor = 8.45094;     // (debye/A)^2/u -> km/mol
constexpr double kDegreesPerRadian = 57.29577951308232;
// A component below this counts as perpendicular to its axis. The early return also avoids 0/0 for
// a mode whose dipole derivative is zero.
constexpr double kTinyComponent = 1e-8;
}  // namespace

// Works on the magnitude, so the angle lies between 0 and 90 degrees and does not tell which way
// along the axis the derivative points.
double dipoleAxisAngle(double component, double length) {
  const double g = std::fabs(component);
  if (g < kTinyComponent) return 90.0;
  // Rounding can put the ratio of a lone component marginally above 1.
  const double ratio = std::min(g / length, 1.0);
  double theta = std::fabs(std::acos(ratio) * kDegreesPerRadian);
  if (theta > 90.0) theta = 180.0 - theta;
  return theta;
}

// Fills dipoleNormal by one of two routes, from Cartesian modes or through internal coordinates,
// then derives lengths, angles, intensities and gamma the same way for both. With internal
// coordinates, work.internalL must already be filled, as internalModesStage does.
void infraredStage(const AnalysisInput& in, NormalModeWork& work,
                   std::span<const double> cartesianL) {
  const int atoms = in.molecule->atomCount;
  const int n = 3 * atoms;
  // The clamp keeps n - e from going negative when there are fewer coordinates than external
  // motions.
  const int e = std::min(in.externalCount, n);
  const int q = in.internalCount;
  std::ostream& report = *in.report;
  // Returning here leaves the intensity arrays untouched; energyDistributionStage tests the same
  // flag before it prints them.
  if (!in.hasDipoleDerivatives) {
    // Zeros here would read as computed intensities.
    static const textio::EditList none(
        "(/,/,1X,'NO IR-INTENSITIES : THE ENTRY HOLDS NO DIPOLE DERIVATIVES')");
    textio::write(report, none);
    textio::write(*in.console, none);
    return;
  }
  const std::span<const double> d = in.dipoleDerivatives;  // d(mu_p)/d(x_j) at 3j+p
  double* g = work.dipoleNormal.data();                     // G(k, p) at 3k+p

  static const textio::EditList internalHeading(
      "(/,/,1X,'DMU/DR IN PRINCIPAL AXES COORDINATE SYSTEM',5X,'(DEBYE*(A-1) OR DEBYE*(RAD-1))',"
      "/,/,4X,'R',11X,'X',11X,'Y',11X,'Z',/)");
  static const textio::EditList normalHeading(
      "(/,/,1X,'DMU/DQ IN PRINCIPAL AXES COORDINATE SYSTEM',5X,'(DEBYE*(A-1)*(AMU-0.5))',/,/,"
      "4X,'Q',8X,'DMUX/DQ',5X,'DMUY/DQ',5X,'DMUZ/DQ',/)");
  static const textio::EditList derivativeRow("(3X,I2,3X,3(2X,F10.6))");

  int rows = 0;  // m'
  if (q == 0) {
    // Without internal coordinates every mode after the e external ones is reported.
    rows = n - e;
    for (int p = 0; p < 3; ++p) {
      for (int k = 0; k < rows; ++k) {
        const double* column = cartesianL.data() + static_cast<std::size_t>(e + k) * n;
        double sum = 0.0;
        for (int a = 0; a < atoms; ++a) {
          // The modes are mass-weighted, so dividing by the root of the mass turns them into
          // Cartesian displacements. masses has one entry per coordinate, and the three of an atom
          // share the value at 3a.
          const double root = std::sqrt(in.masses[3 * a]);
          for (int t = 0; t < 3; ++t) sum += column[3 * a + t] * d[3 * (3 * a + t) + p] / root;
        }
        g[3 * k + p] = sum / kAuPerDebye * kDebyeFactor;
      }
    }
    textio::write(report, normalHeading);
    for (int k = 0; k < rows; ++k) {
      textio::write(report, derivativeRow, k + 1, g[3 * k], g[3 * k + 1], g[3 * k + 2]);
      work.dmuLength[k] =
          std::sqrt(g[3 * k] * g[3 * k] + g[3 * k + 1] * g[3 * k + 1] + g[3 * k + 2] * g[3 * k + 2]);
    }
  } else {
    rows = q;
    double* r = work.dipoleInternal.data();  // R(p, i) at 3i+p
    for (int p = 0; p < 3; ++p) {
      for (int i = 0; i < q; ++i) {
        double sum = 0.0;
        // First half of the chain rule: row i of a carries the Cartesian derivatives over to
        // internal coordinate i.
        for (int j = 0; j < n; ++j) sum += in.a[static_cast<std::size_t>(i) * n + j] * d[3 * j + p];
        r[3 * i + p] = sum / kAuPerDebye * kDebyeFactor;
      }
    }
    textio::write(report, internalHeading);
    for (int i = 0; i < q; ++i) {
      textio::write(report, derivativeRow, i + 1, r[3 * i], r[3 * i + 1], r[3 * i + 2]);
    }
    textio::write(report, normalHeading);
    for (int k = 0; k < q; ++k) {
      for (int p = 0; p < 3; ++p) {
        double sum = 0.0;
        // Second half of the chain rule, from internal to normal coordinates. r is already in
        // debye units, so no conversion may be applied here again.
        for (int i = 0; i < q; ++i) sum += r[3 * i + p] * work.internalL[static_cast<std::size_t>(i) * work.ldL + k];
        g[3 * k + p] = sum;
      }
      textio::write(report, derivativeRow, k + 1, g[3 * k], g[3 * k + 1], g[3 * k + 2]);
      work.dmuLength[k] =
          std::sqrt(g[3 * k] * g[3 * k] + g[3 * k + 1] * g[3 * k + 1] + g[3 * k + 2] * g[3 * k + 2]);
    }
  }

  for (int k = 0; k < rows; ++k) {
    for (int p = 0; p < 3; ++p) {
      work.angle[3 * k + p] = dipoleAxisAngle(g[3 * k + p], work.dmuLength[k]);
      // The signed values have been printed by now; from here on dipoleNormal holds magnitudes
      // only, and later users cannot recover the direction.
      g[3 * k + p] = std::fabs(g[3 * k + p]);
    }
    const double length = work.dmuLength[k];
    // frequency still counts the external modes, hence the offset e, while intensity, gamma and
    // dmuLength start at the first reported mode.
    const double nu = work.frequency[e + k];
    // A length of 1 gives 8.45 km/mol; at 1000 cm-1 gamma is then 845.1, which the table shows as
    // 0.845 because its column is in units of 10**3.
    work.intensity[k] = length * length * kIntensityFactor;
    // Gamma carries the sign of the frequency; a zero frequency gives no Gamma.
    work.gamma[k] = nu != 0.0 ? work.intensity[k] / nu * 100000.0 : 0.0;
  }

  static const textio::EditList tableHeading(
      "(/,/,1X,'IR-INTENSITIES : A(CALC) IN KM*(MOL-1),',' GAMMA(CALC) IN 10**3 CM**2*(MOL-1)',"
      "/,58X,'ANGLE WITH',/,1X,'FREQUENCY (CM-1)',4X,'DMU/DQ',4X,'A(CALC)',' GAMMA(CALC)',8X,"
      "'TXX',5X,'TYY',5X,'TZZ',/)");
  static const textio::EditList tableRow("(5X,F7.2,7X,F8.5,3X,F8.2,3X,F8.3,4X,3(3X,F5.2))");
  textio::write(report, tableHeading);
  textio::write(*in.console, tableHeading);
  for (int k = 0; k < rows; ++k) {
    for (std::ostream* out : {in.console, in.report}) {
      textio::write(*out, tableRow, work.frequency[e + k], work.dmuLength[k], work.intensity[k],
                    work.gamma[k] / 1000.0, work.angle[3 * k], work.angle[3 * k + 1],
                    work.angle[3 * k + 2]);
    }
  }
}

}  // namespace vibmol::vib
