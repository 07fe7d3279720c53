// The IR and Raman tables (<stem>.ir.csv, <stem>.raman.csv) and spectrum
// pictures as SVG: sticks and a Lorentzian-broadened curve per series,
// wavenumbers falling from left to right.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "results/results.hpp"

namespace vibmol::results {

namespace {

// Shortest text that reads back as the same double.
std::string number(double v) {
  // The shortest form of a double takes at most 24 characters, sign and exponent included, so the
  // result fits.
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// The text is cut at 63 characters if the value is longer, since snprintf is bounded by the
// buffer.
std::string fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// Makes text fit both for element content and for attributes in double quotes, such as data-label.
// Single quotes pass unchanged, so the result must not go into a single-quoted attribute.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Six significant digits without trailing zeros, so 0.9610 reads "0.961" in headings and captions;
// the scaled values themselves use the unrounded factor.
std::string scaleText(double scale) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", scale);
  return buffer;
}

// 1, 2, 2.5 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
  // Written as a negated comparison so that NaN takes this way out along with zero and negatives;
  // log10 below needs a positive value.
  if (!(raw > 0.0)) return 1.0;
  // For raw 467.5 the power is 100 and the first factor that reaches it is 5, giving 500; for 530
  // it is 10, giving 1000. The small tolerance keeps rounding noise just above a candidate from
  // forcing the next larger step.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (f * power >= raw * (1.0 - 1e-12)) return f * power;
  return 10.0 * power;
}

// The decimals come from the step, not from the value, so the labels of one axis share a format. A
// step of 2.5 becomes whole after one multiplication by ten, so 5 is printed as "5.0"; a step of
// 500 needs no decimals. Six is the cap.
std::string tickLabel(double v, double step) {
  int decimals = 0;
  while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) -
                                   std::round(step * std::pow(10.0, decimals))) > 1e-9)
    ++decimals;
  return fixed(v, decimals);
}

// Indexed by series number modulo the length of the table, so a ninth series takes the first
// colour again.
const char* const kColours[] = {"#1f5fbf", "#d62728", "#2ca02c", "#9467bd",
                                "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};

}  // namespace

std::string frequencyColumn(double scale) {
  return scale == 1.0 ? std::string("frequency") : "frequency_scaled_by_" + scaleText(scale);
}

// Imaginary modes stay in the table with their negative frequency, unlike in the pictures. The
// isotopomer column is the index of the pass, with 0 for the parent.
void writeIrCsv(const Results& results, std::ostream& out) {
  const double scale = results.frequencyScale;
  out << "isotopomer,mode," << frequencyColumn(scale) << ",intensity\n";
  for (std::size_t p = 0; p < results.passes.size(); ++p) {
    const Pass& pass = results.passes[p];
    for (std::size_t k = 0; k < pass.modes.size(); ++k) {
      const Mode& mode = pass.modes[k];
      out << p << ',' << k + 1 << ',' << number(mode.frequency * scale) << ','
          << (mode.intensity ? number(*mode.intensity) : std::string()) << '\n';
    }
  }
}

void writeRamanCsv(const Results& results, std::ostream& out) {
  const double scale = results.frequencyScale;
  // An undefined value becomes an empty field, so the row keeps its number of columns.
  const auto optional = [](const std::optional<double>& v) {
    return v ? number(*v) : std::string();
  };
  out << "isotopomer,mode," << frequencyColumn(scale)
      << ",activity,depol_plane,depol_unpolarized,intensity\n";
  for (std::size_t p = 0; p < results.passes.size(); ++p) {
    const Pass& pass = results.passes[p];
    for (std::size_t k = 0; k < pass.modes.size(); ++k) {
      const Mode& mode = pass.modes[k];
      // Skipping happens per mode, after the header is out; without Raman values the table is the
      // header alone. Mode numbers still count the skipped modes.
      if (!mode.raman) continue;
      const vib::RamanMode& r = *mode.raman;
      out << p << ',' << k + 1 << ',' << number(mode.frequency * scale) << ','
          << number(r.activity) << ',' << optional(r.depolarizationPlane) << ','
          << optional(r.depolarizationUnpolarized) << ',' << optional(r.intensity) << '\n';
    }
  }
}

namespace {

// The sticks of every pass from one height per mode; imaginary modes are
// left out and named in the caption.
template <typename Height>
void addSeries(const Results& results, Spectrum& s, Height&& height) {
  // Appends to a Spectrum whose caption may already hold lines: the scale sentence and the list of
  // imaginary modes follow what the caller pushed before.
  const double scale = results.frequencyScale;
  std::string imaginary;
  for (std::size_t p = 0; p < results.passes.size(); ++p) {
    const Pass& pass = results.passes[p];
    SpectrumSeries series;
    series.label = passLabel(results, static_cast<int>(p));
    for (std::size_t k = 0; k < pass.modes.size(); ++k) {
      const Mode& mode = pass.modes[k];
      // An imaginary mode is named by its number in the pass and its magnitude: -123.456 with
      // scale 1 reads "123.46i cm-1". A frequency of exactly zero is not caught here and becomes a
      // stick at 0.
      if (mode.frequency < 0.0) {
        if (!imaginary.empty()) imaginary += "; ";
        imaginary += series.label + " mode " + std::to_string(k + 1) + " (" +
                     fixed(-mode.frequency * scale, 2) + "i cm-1)";
        continue;
      }
      series.sticks.emplace_back(mode.frequency * scale, height(mode));
    }
    // A pass whose modes were all left out still adds its series, which keeps series numbers equal
    // to pass indices and gives the pass a legend entry.
    s.series.push_back(std::move(series));
  }
  s.caption.push_back(scale == 1.0 ? "Harmonic frequencies, frequency scale factor 1."
                                   : "Frequencies multiplied by the scale factor " +
                                         scaleText(scale) + ".");
  if (!imaginary.empty()) s.caption.push_back("Imaginary modes left out: " + imaginary + ".");
}

std::string axisLabel(double scale) {
  return scale == 1.0 ? "wavenumber (cm-1)" : "wavenumber (cm-1), scaled by " + scaleText(scale);
}

}  // namespace

Spectrum irSpectrum(const Results& results, double fwhm) {
  Spectrum s;
  s.title = "IR spectrum of " + results.code;
  s.yLabel = "IR intensity (km/mol)";
  s.xLabel = axisLabel(results.frequencyScale);
  s.fwhm = fwhm;
  s.caption.push_back("Sticks: IR intensities; curves: Lorentzians of FWHM " + fixed(fwhm, 1) +
                      " cm-1, each peaking at its stick's height.");
  // A mode without an intensity gives a stick of height zero, so a run without dipole derivatives
  // yields flat curves rather than an error.
  addSeries(results, s, [](const Mode& mode) { return mode.intensity.value_or(0.0); });
  return s;
}

Spectrum ramanSpectrum(const Results& results, double fwhm) {
  Spectrum s;
  s.title = "Raman spectrum of " + results.code;
  s.yLabel = "Raman intensity (strongest parent band 100)";
  s.xLabel = axisLabel(results.frequencyScale);
  s.fwhm = fwhm;
  // When the run holds no conditions, the caption shows the defaults of RamanConditions.
  const vib::RamanConditions conditions = results.raman.value_or(vib::RamanConditions{});
  // There are 1e7 nm in a centimetre, so dividing by the wavelength in nm gives cm-1: 500 nm is
  // 20000.0 cm-1.
  s.caption.push_back("Exciting line " + fixed(conditions.laserWavelength, 1) + " nm (" +
                      fixed(1e7 / conditions.laserWavelength, 1) + " cm-1), temperature " +
                      fixed(conditions.temperature, 2) + " K.");
  s.caption.push_back(
      "Sticks: I ~ (nu0 - nu)^4 / nu * S / (1 - exp(-hc nu/kT)), S the activity, scaled so "
      "that the parent's strongest band is 100.");
  s.caption.push_back("Curves: Lorentzians of FWHM " + fixed(fwhm, 1) +
                      " cm-1, each peaking at its stick's height.");
  // Both the Raman values and the intensity inside them can be absent; either case draws a stick
  // of height zero.
  addSeries(results, s, [](const Mode& mode) {
    return mode.raman && mode.raman->intensity ? *mode.raman->intensity : 0.0;
  });
  return s;
}

// Works in two stages. The sticks fix the x axis and the curves are computed in data units; their
// maximum then fixes the y axis. Only after that can px and py map values to the page, so nothing
// is written before both ranges are known.
void writeSpectrumSvg(const Spectrum& spectrum, std::ostream& out) {
  const double width = 900.0, plotLeft = 90.0, plotRight = 870.0, plotTop = 60.0,
               plotBottom = 440.0, lineHeight = 18.0;
  // The page grows with the caption: two lines give 440 + 70 + 36 = 546.
  const double height = plotBottom + 70.0 + lineHeight * static_cast<double>(spectrum.caption.size());
  // Half the full width, the distance from the centre at which a Lorentzian falls to half its
  // peak.
  const double gamma = 0.5 * spectrum.fwhm;

  // Starting from zero keeps both maxima defined when there are no series or no sticks.
  double highest = 0.0, tallest = 0.0;
  for (const SpectrumSeries& series : spectrum.series)
    for (const auto& [x, h] : series.sticks) {
      highest = std::max(highest, x);
      tallest = std::max(tallest, h);
    }
  // Wavenumbers from 0 to a round value past the highest band.
  const double xStep = niceStep((highest + 4.0 * spectrum.fwhm) / 8.0);
  // With a highest band of 3700 and a width of 10, 3740 / 8 gives a step of 500 and the axis ends
  // at 4000. The lower bound of one step keeps the range above zero, which px divides by.
  const double xHigh = std::max(xStep, std::ceil((highest + 4.0 * spectrum.fwhm) / xStep) * xStep);
  const double xLow = 0.0;

  // Curves: a grid fine enough for the peaks, plus every stick's own position
  // so that each peak is drawn at its full height.
  std::vector<std::vector<std::pair<double, double>>> curves;
  // A quarter of the width, but no coarser than 1/400 of the range. The outer bound of 1/20000
  // limits the number of points for narrow bands and, for a width of 0, keeps the spacing positive
  // so that the grid loop ends. A width of 10 over 4000 gives 2.5.
  const double spacing =
      std::max(std::min(spectrum.fwhm / 4.0, (xHigh - xLow) / 400.0), (xHigh - xLow) / 20000.0);
  for (const SpectrumSeries& series : spectrum.series) {
    std::vector<double> grid;
    for (double x = xLow; x <= xHigh; x += spacing) grid.push_back(x);
    // These are exact copies of the stick positions; the case without a width relies on that,
    // since it compares the distance with 0.0.
    for (const auto& stick : series.sticks) grid.push_back(stick.first);
    // The polyline joins its points in order, so the added positions must be merged into the grid
    // or the curve would jump back and forth.
    std::sort(grid.begin(), grid.end());
    std::vector<std::pair<double, double>> curve;
    for (double x : grid) {
      double y = 0.0;
      for (const auto& [centre, h] : series.sticks) {
        const double d = x - centre;
        // Without a width the curve is the sticks themselves.
        if (gamma > 0.0) y += h * gamma * gamma / (d * d + gamma * gamma);
        else if (d == 0.0) y += h;
      }
      // Overlapping bands add up, so a curve can rise above its tallest stick; the y axis has to
      // cover that sum.
      tallest = std::max(tallest, y);
      curve.emplace_back(x, y);
    }
    curves.push_back(std::move(curve));
  }
  // The factor 1.05 leaves headroom above the tallest point. A maximum of 87 gives 18.27, hence a
  // step of 20 and an axis up to 100. If every height is zero, 1 stands in and the axis is one
  // step of 0.25 high, so py never divides by zero.
  const double yStep = niceStep((tallest > 0.0 ? tallest : 1.0) * 1.05 / 5.0);
  const double yHigh = std::max(yStep, std::ceil(tallest * 1.05 / yStep) * yStep);

  // Subtracting from xHigh reverses the axis: on a range of 4000, wavenumber 4000 lies at 90, 1000
  // at 675 and 0 at 870.
  const auto px = [&](double x) {
    return plotLeft + (xHigh - x) / (xHigh - xLow) * (plotRight - plotLeft);
  };
  // SVG's y coordinate grows downwards, so heights are subtracted from the bottom edge: half of
  // yHigh lies at 250.
  const auto py = [&](double y) { return plotBottom - y / yHigh * (plotBottom - plotTop); };
  const auto f1 = [](double v) { return fixed(v, 1); };

  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << height << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  out << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height
      << "\" fill=\"#ffffff\"/>\n";
  out << "<text class=\"title\" x=\"" << f1(0.5 * (plotLeft + plotRight))
      << "\" y=\"30\" text-anchor=\"middle\" font-size=\"16\">" << escaped(spectrum.title)
      << "</text>\n";

  // Axes, ticks and labels.
  out << "<g class=\"axes\" stroke=\"#000000\" stroke-width=\"1\" fill=\"none\">\n";
  out << "<rect x=\"" << f1(plotLeft) << "\" y=\"" << f1(plotTop) << "\" width=\""
      << f1(plotRight - plotLeft) << "\" height=\"" << f1(plotBottom - plotTop) << "\"/>\n";
  // The axis end is a multiple of the step, so rounding only removes floating-point noise. A range
  // of 4000 in steps of 500 gives 8 intervals and 9 ticks.
  const int xTicks = static_cast<int>(std::lround((xHigh - xLow) / xStep));
  for (int i = 0; i <= xTicks; ++i) {
    const double x = px(xLow + i * xStep);
    out << "<line x1=\"" << f1(x) << "\" y1=\"" << f1(plotBottom) << "\" x2=\"" << f1(x)
        << "\" y2=\"" << f1(plotBottom + 6) << "\"/>\n";
  }
  const int yTicks = static_cast<int>(std::lround(yHigh / yStep));
  for (int i = 0; i <= yTicks; ++i) {
    const double y = py(i * yStep);
    out << "<line x1=\"" << f1(plotLeft - 6) << "\" y1=\"" << f1(y) << "\" x2=\"" << f1(plotLeft)
        << "\" y2=\"" << f1(y) << "\"/>\n";
  }
  out << "</g>\n";
  // The labels come after the axes group is closed, because text inside it would inherit its black
  // stroke and missing fill.
  for (int i = 0; i <= xTicks; ++i) {
    const double v = xLow + i * xStep;
    out << "<text class=\"xtick\" x=\"" << f1(px(v)) << "\" y=\"" << f1(plotBottom + 22)
        << "\" text-anchor=\"middle\">" << tickLabel(v, xStep) << "</text>\n";
  }
  for (int i = 0; i <= yTicks; ++i) {
    const double v = i * yStep;
    out << "<text class=\"ytick\" x=\"" << f1(plotLeft - 10) << "\" y=\"" << f1(py(v) + 4)
        << "\" text-anchor=\"end\">" << tickLabel(v, yStep) << "</text>\n";
  }
  out << "<text class=\"xlabel\" x=\"" << f1(0.5 * (plotLeft + plotRight)) << "\" y=\""
      << f1(plotBottom + 45) << "\" text-anchor=\"middle\">" << escaped(spectrum.xLabel)
      << "</text>\n";
  // The same point serves as text position and as centre of rotation, so the label turns in place
  // and reads upwards, centred on the plot's height.
  const double yMid = 0.5 * (plotTop + plotBottom);
  out << "<text class=\"ylabel\" x=\"25\" y=\"" << f1(yMid)
      << "\" text-anchor=\"middle\" transform=\"rotate(-90 25 " << f1(yMid) << ")\">"
      << escaped(spectrum.yLabel) << "</text>\n";

  // Each series in its own colour: curve, sticks, legend entry.
  for (std::size_t s = 0; s < spectrum.series.size(); ++s) {
    const SpectrumSeries& series = spectrum.series[s];
    // Series s is drawn from curves[s]; the two lists were filled in the same order and must stay
    // parallel.
    const char* colour = kColours[s % (sizeof kColours / sizeof kColours[0])];
    out << "<g class=\"series\" data-label=\"" << escaped(series.label) << "\">\n";
    out << "<polyline class=\"curve\" fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"1.5\" points=\"";
    // Points run by rising wavenumber, so the line is traced from right to left on the page.
    for (std::size_t i = 0; i < curves[s].size(); ++i) {
      if (i > 0) out << ' ';
      out << fixed(px(curves[s][i].first), 2) << ',' << fixed(py(curves[s][i].second), 2);
    }
    out << "\"/>\n";
    // Sticks follow the curve in the document, so they are painted over it.
    for (const auto& [x, h] : series.sticks)
      out << "<line class=\"stick\" x1=\"" << fixed(px(x), 2) << "\" y1=\"" << f1(plotBottom)
          << "\" x2=\"" << fixed(px(x), 2) << "\" y2=\"" << fixed(py(h), 2) << "\" stroke=\""
          << colour << "\" stroke-width=\"2\"/>\n";
    // Baseline of the legend row: 80 for the first series and 20 lower for each further one. The
    // colour box starts 10 above it, so its lower edge sits on the baseline.
    const double ly = plotTop + 20.0 + 20.0 * static_cast<double>(s);
    out << "<rect class=\"legend\" x=\"" << f1(plotRight - 240) << "\" y=\"" << f1(ly - 10)
        << "\" width=\"24\" height=\"10\" fill=\"" << colour << "\" stroke=\"" << colour
        << "\"/>\n";
    out << "<text class=\"legend\" x=\"" << f1(plotRight - 208) << "\" y=\"" << f1(ly)
        << "\">" << escaped(series.label) << "</text>\n";
    out << "</g>\n";
  }

  // The first line is at 510 and the others follow 18 apart, matching the page height above, which
  // leaves 18 below the last one.
  for (std::size_t i = 0; i < spectrum.caption.size(); ++i)
    out << "<text class=\"caption\" x=\"" << f1(plotLeft) << "\" y=\""
        << f1(plotBottom + 70 + lineHeight * static_cast<double>(i)) << "\">"
        << escaped(spectrum.caption[i]) << "</text>\n";
  out << "</svg>\n";
}

}  // namespace vibmol::results
