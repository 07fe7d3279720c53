// Normal modes in internal coordinates: the internal L matrix and the
// potential energy distribution (the internal force constants are the
// internal stage's, printed here again).
#include <algorithm>
#include <cmath>
#include <ostream>

#include "vib/vib.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::vib {

void internalModesStage(const AnalysisInput& in, NormalModeWork& work,
                        std::span<const double> cartesianL) {
  const int n = 3 * in.molecule->atomCount;
  const int e = std::min(in.externalCount, n);
  const int q = in.internalCount;
  std::ostream& report = *in.report;
  const std::span<const double> m = in.masses;

  const auto uq = static_cast<std::size_t>(q);
  const auto ldB = static_cast<std::size_t>(in.ldB);
  const auto ldL = static_cast<std::size_t>(work.ldL);
  auto lqAt = [&](int k, int i) -> double& {
    return work.internalL[static_cast<std::size_t>(i) * ldL + static_cast<std::size_t>(k)];
  };

  // Lq(k, i): change of coordinate i along the unit normal coordinate of mode e+k,
  // summed over j in order. The first q modes go transposed (row j holds
  // component j of every mode), so that the sums of one coordinate run over
  // contiguous storage.
  double* lt = work.modesByComponent.data();
  bool finite = true;
  for (int k = 0; k < q; ++k) {
    const double* column = cartesianL.data() + static_cast<std::size_t>(e + k) * n;
    for (int j = 0; j < n; ++j) {
      lt[static_cast<std::size_t>(j) * uq + k] = column[j];
      finite = finite && std::isfinite(column[j]);
    }
  }
  for (int j = 0; j < n; ++j) finite = finite && std::isfinite(m[j]) && m[j] > 0.0;
  // A coordinate moves few atoms, so most of B is zero. With finite modes and
  // positive masses a zero element adds a zero term, which leaves a sum that
  // starts at +0 unchanged: it can be passed over without changing a bit.
  for (int i = 0; i < q; ++i) {
    double* lq = &lqAt(0, i);
    std::fill(lq, lq + q, 0.0);
    for (int j = 0; j < n; ++j) {
      const double bij = in.b[static_cast<std::size_t>(j) * ldB + static_cast<std::size_t>(i)];
      if (bij == 0.0 && finite) continue;
      const double root = std::sqrt(m[j]);
      const double* l = lt + static_cast<std::size_t>(j) * uq;
      for (int k = 0; k < q; ++k) lq[k] += bij * l[k] / root;
    }
  }

  static const textio::EditList heading(
      "(/,/,/,5X,' THE (''internal'')-L MATRIX & FREQUENCIES ',I3)");
  static const textio::EditList columnHeading("(/,15X,'FREQ',12X,'COEFFICIENTS')");
  static const textio::EditList modeRecord(
      "(/,5X,I3,'.',2X,F10.4,5X,10F10.6,:,/,(26X,10F10.6))");
  textio::write(report, heading);
  textio::write(report, columnHeading);
  for (int k = 0; k < q; ++k) {
    for (int i = 0; i < q; ++i) work.row[i] = lqAt(k, i);
    textio::write(report, modeRecord, k + 1, work.frequency[e + k],
                  std::span<const double>(work.row.data(), static_cast<std::size_t>(q)));
  }

  static const textio::EditList forceHeading(
      "(/,/,5X,'QUADRATIC FORCE-CONSTANTS (in internals)',/,/)");
  textio::write(report, forceHeading);
  wilson::printMatrix(in.fq, in.ldB, q, q, report, 2);
}

void energyDistributionStage(const AnalysisInput& in, NormalModeWork& work) {
  const int n = 3 * in.molecule->atomCount;
  const int e = std::min(in.externalCount, n);
  const int q = in.internalCount;
  std::ostream& report = *in.report;
  std::ostream& console = *in.console;

  static const textio::EditList heading(
      "(/,/,5X,'POTENTIAL ENERGY DISTRIBUTION',/,/,15X,'FREQ',6X,'INTENS',10X,"
      "'CONTRIBUTIONS .. COORD(%;>5%)',/)");
  static const textio::EditList modeRecord(
      "(5X,I3,'.',2X,2F10.2,5X,8(I3,'(',F4.0,')',1X),:,/,(36X,8(I3,'(',F4.0,')',1X)))");
  // Without dipole derivatives the intensity column stays blank.
  static const textio::EditList headingWithout(
      "(/,/,5X,'POTENTIAL ENERGY DISTRIBUTION',/,/,15X,'FREQ',16X,"
      "'CONTRIBUTIONS .. COORD(%;>5%)',/)");
  static const textio::EditList modeRecordWithout(
      "(5X,I3,'.',2X,F10.2,10X,5X,8(I3,'(',F4.0,')',1X),:,/,(36X,8(I3,'(',F4.0,')',1X)))");
  const bool intensities = in.hasDipoleDerivatives;
  textio::write(report, intensities ? heading : headingWithout);
  textio::write(console, intensities ? heading : headingWithout);

  const std::span<double> p(work.ped.data(), static_cast<std::size_t>(q));
  const std::span<int> label(work.pedIndex.data(), static_cast<std::size_t>(q));
  for (int k = 0; k < q; ++k) {
    double s = 0.0;
    for (int i = 0; i < q; ++i) {
      const double lq = work.internalL[static_cast<std::size_t>(i) * work.ldL + k];
      p[i] = lq * lq * in.fq[static_cast<std::size_t>(i) * in.ldB + i];
      s += p[i];
      label[i] = lq > 0.0 ? i + 1 : -(i + 1);
    }
    // A mode without potential energy in these coordinates has no distribution.
    for (int i = 0; i < q; ++i) p[i] = s != 0.0 ? p[i] / s * 100.0 : 0.0;
    sortDescendingWithIndex(q, label, p, 0);
    if (label[0] < 0) {
      for (int i = 0; i < q; ++i) label[i] = -label[i];
    }
    int h = 0;
    for (int i = 0; i < q; ++i) {
      if (std::fabs(p[i]) > 5.0) ++h;
    }
    if (h == 0) h = q;
    const std::size_t row = static_cast<std::size_t>(k) * static_cast<std::size_t>(work.ldL);
    std::copy(label.begin(), label.end(), work.pedLabels.begin() + static_cast<std::ptrdiff_t>(row));
    std::copy(p.begin(), p.end(), work.pedPercents.begin() + static_cast<std::ptrdiff_t>(row));
    work.pedListed[static_cast<std::size_t>(k)] = h;

    std::size_t count = 0;
    work.items[count++] = textio::Item(k + 1);
    work.items[count++] = textio::Item(work.frequency[e + k]);
    if (intensities) work.items[count++] = textio::Item(work.intensity[k]);
    for (int i = 0; i < h; ++i) {
      work.items[count++] = textio::Item(label[i]);
      work.items[count++] = textio::Item(p[i]);
    }
    const std::span<const textio::Item> values(work.items.data(), count);
    textio::writeItems(report, intensities ? modeRecord : modeRecordWithout, values);
    textio::writeItems(console, intensities ? modeRecord : modeRecordWithout, values);
  }
}

}  // namespace vibmol::vib
