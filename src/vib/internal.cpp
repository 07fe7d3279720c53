// Normal modes in internal coordinates: the internal L matrix, the internal
// force constants, and the potential energy distribution.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "vib/vib.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::vib {

namespace {
constexpr std::size_t at(int row, int column) {
  return static_cast<std::size_t>(column) * kMatrixLd + static_cast<std::size_t>(row);
}
}  // namespace

void internalModesStage(const AnalysisInput& in, NormalModeWork& work,
                        std::span<const double> cartesianL) {
  const int n = 3 * in.molecule->atomCount;
  const int e = std::min(in.externalCount, n);
  const int q = in.internalCount;
  std::ostream& report = *in.report;
  const std::span<const double> m = in.masses;

  // Lq(k, i): change of coordinate i along the unit normal coordinate of mode e+k,
  // summed over j in order. The first q modes go transposed (row j holds
  // component j of every mode) into t, free until T is formed below, so that
  // the sums of one coordinate run over contiguous storage.
  double* lt = work.t.data();
  bool finite = true;
  for (int k = 0; k < q; ++k) {
    const double* column = cartesianL.data() + static_cast<std::size_t>(e + k) * n;
    for (int j = 0; j < n; ++j) {
      lt[static_cast<std::size_t>(j) * q + k] = column[j];
      finite = finite && std::isfinite(column[j]);
    }
  }
  for (int j = 0; j < n; ++j) finite = finite && std::isfinite(m[j]) && m[j] > 0.0;
  // A coordinate moves few atoms, so most of B is zero. With finite modes and
  // positive masses a zero element adds a zero term, which leaves a sum that
  // starts at +0 unchanged: it can be passed over without changing a bit.
  for (int i = 0; i < q; ++i) {
    double* lq = work.internalL.data() + at(0, i);
    std::fill(lq, lq + q, 0.0);
    for (int j = 0; j < n; ++j) {
      const double bij = in.b[at(i, j)];
      if (bij == 0.0 && finite) continue;
      const double root = std::sqrt(m[j]);
      const double* l = lt + static_cast<std::size_t>(j) * q;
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
    for (int i = 0; i < q; ++i) work.row[i] = work.internalL[at(k, i)];
    textio::write(report, modeRecord, k + 1, work.frequency[e + k],
                  std::span<const double>(work.row.data(), static_cast<std::size_t>(q)));
  }

  // Fq = A^T F A, then from hartree/bohr^2 to mdyne/A. Every element is summed
  // over l in order; T column by column so that F is read down its columns.
  for (int i = 0; i < q; ++i) {
    double* tcol = work.t.data() + at(0, i);
    std::fill(tcol, tcol + n, 0.0);
    for (int l = 0; l < n; ++l) {
      const double ali = in.a[at(l, i)];
      const double* fcol = in.f.data() + at(0, l);
      for (int j = 0; j < n; ++j) tcol[j] += fcol[j] * ali;
    }
  }
  for (int i = 0; i < q; ++i) {
    const double* acol = in.a.data() + at(0, i);
    int ii = 0;
    // Four independent sums at a time keep the adder busy.
    for (; ii + 4 <= q; ii += 4) {
      const double* t0 = work.t.data() + at(0, ii);
      const double* t1 = t0 + kMatrixLd;
      const double* t2 = t1 + kMatrixLd;
      const double* t3 = t2 + kMatrixLd;
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      for (int l = 0; l < n; ++l) {
        s0 += acol[l] * t0[l];
        s1 += acol[l] * t1[l];
        s2 += acol[l] * t2[l];
        s3 += acol[l] * t3[l];
      }
      work.fq[at(i, ii)] = s0 * kHartreeBohr2ToMdyneA;
      work.fq[at(i, ii + 1)] = s1 * kHartreeBohr2ToMdyneA;
      work.fq[at(i, ii + 2)] = s2 * kHartreeBohr2ToMdyneA;
      work.fq[at(i, ii + 3)] = s3 * kHartreeBohr2ToMdyneA;
    }
    for (; ii < q; ++ii) {
      const double* tc = work.t.data() + at(0, ii);
      double sum = 0.0;
      for (int l = 0; l < n; ++l) sum += acol[l] * tc[l];
      work.fq[at(i, ii)] = sum * kHartreeBohr2ToMdyneA;
    }
  }

  static const textio::EditList forceHeading(
      "(/,/,5X,'QUADRATIC FORCE-CONSTANTS (in internals)',/,/)");
  textio::write(report, forceHeading);
  wilson::printMatrix(work.fq, kMatrixLd, kMatrixLd, q, q, report, 2);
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
  textio::write(report, heading);
  textio::write(console, heading);

  const std::span<double> p(work.ped.data(), static_cast<std::size_t>(q));
  const std::span<int> label(work.pedIndex.data(), static_cast<std::size_t>(q));
  for (int k = 0; k < q; ++k) {
    double s = 0.0;
    for (int i = 0; i < q; ++i) {
      const double lq = work.internalL[at(k, i)];
      p[i] = lq * lq * work.fq[at(i, i)];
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

    std::size_t count = 0;
    work.items[count++] = textio::Item(k + 1);
    work.items[count++] = textio::Item(work.frequency[e + k]);
    work.items[count++] = textio::Item(work.intensity[k]);
    for (int i = 0; i < h; ++i) {
      work.items[count++] = textio::Item(label[i]);
      work.items[count++] = textio::Item(p[i]);
    }
    const std::span<const textio::Item> values(work.items.data(), count);
    textio::writeItems(report, modeRecord, values);
    textio::writeItems(console, modeRecord, values);
  }
}

}  // namespace vibmol::vib
