// Harmonic analysis: mass weighting, diagonalisation, frequencies, reduced
// masses, the Cartesian L matrix, and the order of the later stages.
#include <algorithm>
#include <cmath>
#include <future>
#include <ostream>
#include <sstream>
#include <string>

#include "vib/vib.hpp"

namespace vibmol::vib {

// Diagonalises mass-weighted force constants, derives frequencies, reduced masses and the mode
// listing from the eigenpairs, then runs the stages that build on them. The buffers sized here
// hold the results, so sizing comes before an analysis. The solve can be started early on another
// thread; the analysis adopts it when its inputs match and otherwise runs the same routine in
// place. Report text is produced on two threads but joined in a fixed order.
void NormalModeWork::size(int cartesianCount, int internalCount) {
  const auto n = static_cast<std::size_t>(std::max(cartesianCount, 1));
  const auto q = static_cast<std::size_t>(std::max(internalCount, 1));
  // A packed lower triangle, 45 values for n = 9. Using assign also clears what an earlier pass
  // left behind.
  packed.assign(n * (n + 1) / 2, 0.0);
  work1.assign(n, 0.0);
  work2.assign(n, 0.0);
  frequency.assign(n, 0.0);
  reducedMass.assign(n, 0.0);
  forceConstant.assign(n, 0.0);
  ldL = static_cast<int>(q);
  internalL.assign(q * q, 0.0);
  modesByComponent.assign(n * q, 0.0);
  dipoleInternal.assign(3 * q, 0.0);
  dipoleNormal.assign(3 * n, 0.0);
  dmuLength.assign(n, 0.0);
  intensity.assign(n, 0.0);
  gamma.assign(n, 0.0);
  angle.assign(3 * n, 0.0);
  ped.assign(q, 0.0);
  pedIndex.assign(q, 0);
  pedLabels.assign(q * q, 0);
  pedPercents.assign(q * q, 0.0);
  pedListed.assign(q, 0);
  row.assign(q, 0.0);
  // Six external vectors and six columns of Y, each n long, as projectExternalMotions lays them
  // out.
  projection.assign(12 * n, 0.0);
  items.assign(3 + 2 * std::max(n, q), textio::Item(0));
}

void alignLinearBends(int n, std::span<double> cartesianL) {
  const int atoms = n / 3;
  for (int k = 5; k < n; ++k) {
    double* column = cartesianL.data() + static_cast<std::size_t>(k) * n;
    for (int a = 0; a < atoms; ++a) {
      double& x = column[3 * a];
      double& y = column[3 * a + 1];
      // Guards the division below; a pair with x this small already lies along y, or is zero.
      if (std::fabs(x) <= 1e-10) continue;
      const double r = std::sqrt(x * x + y * y);
      if (std::fabs(y / x) > 1.0) {
        x = 0.0;
        y = y >= 0.0 ? r : -r;
      } else {
        x = x >= 0.0 ? r : -r;
        y = 0.0;
      }
    }
  }
}

namespace {

// The mass-weighted force constants, lower triangle by rows (only F's lower
// triangle is read), projected when asked, and their eigenpairs. One routine
// for the solve ahead and the solve in place: the same bits either way.
void weighAndSolve(int n, const Molecule& molecule, std::span<const double> m,
                   std::span<const double> f, bool project, std::span<double> packed,
                   std::span<double> projection, std::span<double> lambda,
                   std::span<double> cartesianL, std::span<double> work1,
                   std::span<double> work2, eigen::EigenStatus& status) {
  std::size_t next = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      packed[next++] =
          f[static_cast<std::size_t>(j) * n + i] / (std::sqrt(m[j]) * std::sqrt(m[i]));
    }
  }
  // Projection needs the weighted matrix and must precede the solve. It rewrites packed in place
  // and expects entry (i, j) at i*(i+1)/2 + j, the order the loop above wrote; (2, 1) is element
  // 4.
  if (project) projectExternalMotions(molecule, m, packed, projection);
  eigen::solveSymmetricEigen(n, n, n * (n + 1) / 2, packed, lambda, cartesianL, work1, work2,
                             status);
}

// The comparison is exact, so even a tiny shift of one atom rejects the early solve.
bool sameCoordinates(const Molecule& a, const Molecule& b) {
  const auto atoms = static_cast<std::size_t>(a.atomCount);
  return a.atomCount == b.atomCount && std::equal(a.x.begin(), a.x.begin() + atoms, b.x.begin()) &&
         std::equal(a.y.begin(), a.y.begin() + atoms, b.y.begin()) &&
         std::equal(a.z.begin(), a.z.begin() + atoms, b.z.begin());
}

// Whether the solve ahead was made from this pass's input.
bool solvedFor(const ModeSolve& solve, const AnalysisInput& in, int n) {
  const auto un = static_cast<std::size_t>(n);
  // f is matched by address alone, so its values must not change between startModeSolve and this
  // check. Sizes are tested before std::equal reads n masses from both sides.
  if (solve.f != in.f.data() || solve.project != in.project || in.masses.size() < un ||
      solve.molecule.massPerCoordinate.size() < un ||
      !std::equal(in.masses.begin(), in.masses.begin() + n,
                  solve.molecule.massPerCoordinate.begin()))
    return false;
  // Coordinates enter the solve only through the projection; without it a different geometry gives
  // the same matrix.
  return !in.project || sameCoordinates(solve.molecule, *in.molecule);
}

void laterStages(const AnalysisInput& in, NormalModeWork& work, std::span<const double> cartesianL);

}  // namespace

// The task works on its own copy of the molecule and masses, but it only views f and refers to
// solve itself. Both must stay in place, with f unchanged, until the task has finished.
void startModeSolve(ModeSolve& solve, const Molecule& molecule, std::span<const double> masses,
                    std::span<const double> f, bool project) {
  // An earlier task may still be writing to the buffers reassigned below. Unlike get, wait does
  // not rethrow that task's exception.
  if (solve.done.valid()) solve.done.wait();
  const int n = 3 * molecule.atomCount;
  const auto un = static_cast<std::size_t>(std::max(n, 1));
  solve.f = f.data();
  solve.project = project;
  solve.molecule = molecule;
  // The masses of this pass replace those copied with the molecule; solvedFor later compares
  // against them.
  std::copy_n(masses.begin(), n, solve.molecule.massPerCoordinate.begin());
  solve.packed.assign(un * (un + 1) / 2, 0.0);
  solve.lambda.assign(un, 0.0);
  solve.vectors.assign(un * un, 0.0);
  solve.work1.assign(un, 0.0);
  solve.work2.assign(un, 0.0);
  solve.projection.assign(12 * un, 0.0);
  solve.status = {};
  solve.done = std::async(std::launch::async, [&solve, f, n] {
    weighAndSolve(n, solve.molecule,
                  std::span<const double>(solve.molecule.massPerCoordinate.data(),
                                          static_cast<std::size_t>(n)),
                  f, solve.project, solve.packed, solve.projection, solve.lambda, solve.vectors,
                  solve.work1, solve.work2, solve.status);
  });
}

void analyzeNormalModes(const AnalysisInput& in, NormalModeWork& work,
                        std::span<double> lambda, std::span<double> cartesianL) {
  const int n = 3 * in.molecule->atomCount;
  // More external modes than coordinates (a single atom) leaves no vibration.
  const int e = std::min(in.externalCount, n);
  // Three atoms with six external modes leave 9 - 6 = 3 vibrations, with five they leave 4. A
  // single atom has e cut to 3 and gets 0, so the loops from e to n do nothing.
  const int vibrations = n - e;
  if (in.internalCount > vibrations ||
      static_cast<std::size_t>(in.internalCount) > work.ped.size()) {
    // The internal stages transform the first q vibrations; the driver drops
    // such a set before it gets here, so this guards the storage only.
    throw textio::RunError("more internal coordinates (" +
                           std::to_string(in.internalCount) + ") than vibrational modes (" +
                           std::to_string(vibrations) + ")");
  }
  std::ostream& report = *in.report;
  const std::span<const double> m = in.masses;

  if (in.solved != nullptr && in.solved->done.valid() && solvedFor(*in.solved, in, n)) {
    // Taken over whole, the solver's leftovers too, as if solved here.
    ModeSolve& solve = *in.solved;
    // Waits for the task and rethrows its exception before anything is copied. It also makes done
    // invalid, so one early solve serves one analysis.
    solve.done.get();
    const auto un = static_cast<std::size_t>(n);
    std::copy_n(solve.lambda.begin(), un, lambda.begin());
    std::copy_n(solve.vectors.begin(), un * un, cartesianL.begin());
    std::copy_n(solve.packed.begin(), un * (un + 1) / 2, work.packed.begin());
    std::copy_n(solve.work1.begin(), un, work.work1.begin());
    std::copy_n(solve.work2.begin(), un, work.work2.begin());
    // Without projection a solve in place would leave work.projection alone, so the adopted one
    // does too.
    if (in.project) std::copy_n(solve.projection.begin(), 12 * un, work.projection.begin());
    work.status = solve.status;
  } else {
    weighAndSolve(n, *in.molecule, m, in.f, in.project, work.packed, work.projection, lambda,
                  cartesianL, work.work1, work.work2, work.status);
  }
  eigen::reportEigenStatus(*in.console, work.status);

  for (int i = 0; i < n; ++i) {
    // A negative eigenvalue means an imaginary frequency, which is stored as a negative number.
    work.frequency[i] = lambda[i] >= 0.0 ? std::sqrt(lambda[i]) / kFrequencyDivisor
                                         : -(std::sqrt(-lambda[i]) / kFrequencyDivisor);
  }

  // The first e modes are the external ones, whatever their values.
  for (int k = e; k < n; ++k) {
    const double* column = cartesianL.data() + static_cast<std::size_t>(k) * n;
    double mu = 0.0;
    for (int a = 0; a < n / 3; ++a) {
      const double lx = column[3 * a], ly = column[3 * a + 1], lz = column[3 * a + 2];
      // The mean of the atomic masses weighted by the squared eigenvector: 0.9 on mass 1 and 0.1
      // on mass 16 give 2.5.
      mu += m[3 * a] * (lx * lx + ly * ly + lz * lz);
    }
    // These two arrays start at the first vibration, while frequency keeps the column index: with
    // e = 6, column 6 goes to reducedMass[0] but stays frequency[6].
    work.reducedMass[k - e] = mu;
    work.forceConstant[k - e] = lambda[k] * mu;  // hartree/bohr^2
  }

  static const textio::EditList massHeading("(/,'REDUCED MASSES')");
  static const textio::EditList sixPerLine("(/,(6F12.5))");
  static const textio::EditList forceHeading("(/,'FORCE CONSTANTS')");
  const auto vib = static_cast<std::size_t>(vibrations);
  textio::write(report, massHeading);
  textio::write(report, sixPerLine, std::span<const double>(work.reducedMass.data(), vib));
  textio::write(report, forceHeading);
  textio::write(report, sixPerLine, std::span<const double>(work.forceConstant.data(), vib));

  // This must be done before the threads below start reading the columns. The reduced masses stay
  // valid, since x*x + y*y is preserved for each atom.
  if (e == 5) alignLinearBends(n, cartesianL);

  static const textio::EditList lHeading(
      "(/,/,/,5X,' THE (cartesian)-L MATRIX & FREQUENCIES ',I3)");
  static const textio::EditList columnHeading("(/,15X,'FREQ',12X,'COEFFICIENTS')");
  // Continuation lines are indented by 26, the width of 5X, I3, the point, 2X, F10.4 and 5X, so
  // coefficients line up under the first ten.
  static const textio::EditList modeRecord(
      "(/,5X,I3,'.',2X,F10.4,5X,10F10.6,:,/,(26X,10F10.6))");
  textio::write(report, lHeading);
  textio::write(report, columnHeading);
  // The mode records are formatted on a thread beside the later stages,
  // whose report text waits in `later`; both go to the report in their
  // order, also when a stage fails.
  std::future<std::string> modeText = std::async(std::launch::async, [&work, cartesianL, e, n] {
    std::ostringstream text;
    for (int k = e; k < n; ++k) {
      textio::write(text, modeRecord, k + 1, work.frequency[k],
                    std::span<const double>(cartesianL.data() + static_cast<std::size_t>(k) * n,
                                            static_cast<std::size_t>(n)));
    }
    return std::move(text).str();
  });
  std::ostringstream later;
  AnalysisInput stagesIn = in;
  stagesIn.report = &later;
  try {
    laterStages(stagesIn, work, cartesianL);
  } catch (...) {
    // Text of the stages completed before the failure still reaches the report, after the mode
    // records, and then the error goes on to the caller.
    report << modeText.get() << later.str();
    throw;
  }
  report << modeText.get() << later.str();
}

namespace {

// What follows the L matrix listing: the mode files, the internal L matrix,
// the IR tables and the distribution.
void laterStages(const AnalysisInput& in, NormalModeWork& work, std::span<const double> cartesianL) {
  const int n = 3 * in.molecule->atomCount;
  const int e = std::min(in.externalCount, n);
  const int vibrations = n - e;
  const auto vib = static_cast<std::size_t>(vibrations);
  const int q = in.internalCount;
  if (in.modeFileSwitch == 0) {
    // With internal coordinates only the first q modes are counted, though the spans below cover
    // all vibrations.
    const int count = q != 0 ? q : vibrations;
    const std::span<const double> nu(work.frequency.data() + e, vib);
    const std::span<const double> l(cartesianL.data() + static_cast<std::size_t>(e) * n,
                                    vib * static_cast<std::size_t>(n));
    if (in.modeFilesInBackground) {
      startNormalModeFiles(work.modeFiles, in.stem, count, nu, l, n, in.modeFileSwitch,
                           *in.molecule, *in.nomos, *in.console);
    } else {
      writeNormalModeFiles(in.stem, count, nu, l, n, in.modeFileSwitch, *in.molecule, *in.nomos,
                           *in.console);
    }
  }
  // Waits for work on the internal coordinates begun elsewhere, and lets its exception out here,
  // before internalModesStage runs.
  if (in.internalFormed != nullptr && in.internalFormed->valid()) in.internalFormed->get();
  if (q != 0) internalModesStage(in, work, cartesianL);
  // The infrared stage also runs without internal coordinates; its two neighbours are skipped when
  // q is 0.
  infraredStage(in, work, cartesianL);
  if (q != 0) energyDistributionStage(in, work);
}

}  // namespace

}  // namespace vibmol::vib
