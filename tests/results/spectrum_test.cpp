// The IR table and the spectrum picture: the CSV's rows, the SVG's structure
// (axes, ticks as text, colours, legend, caption, the direction of the
// wavenumber axis) and a rendering in headless Chromium.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "water_results.hpp"

namespace {

using results_test::Results;

// Checks the IR and Raman tables and the spectrum pictures made from the water fixture. The CSV
// tests split the text into rows and cells and compare them with fixed strings or with values
// recomputed from the tensors. The SVG tests search the markup with regular expressions and relate
// ticks, curves, sticks and legend entries to each other by their order in the text. The last test
// has Chromium, if installed, render one picture and inspects the PNG it writes.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

TEST(IrCsv, OneRowPerModeOfEveryPass) {
  struct Case {
    const char* name;
    bool intensities;
    double scale;
    std::string header;
    std::string firstRow, lastRow;
  };
  // Scaling changes the frequency column and its heading but not the intensity: 1648.31 * 0.5 =
  // 824.155 while 71.75 stays. Without intensities the last cell is empty and its comma remains.
  const Case cases[] = {
      {"water", true, 1.0, "isotopomer,mode,frequency,intensity", "0,1,1648.31,71.75",
       "1,3,3883.16,22.04"},
      {"scaled", true, 0.5, "isotopomer,mode,frequency_scaled_by_0.5,intensity",
       "0,1,824.155,71.75", "1,3,1941.58,22.04"},
      {"no dipole derivatives", false, 1.0, "isotopomer,mode,frequency,intensity",
       "0,1,1648.31,", "1,3,3883.16,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Results r = results_test::water(c.intensities);
    r.frequencyScale = c.scale;
    const auto rows = lines(results_test::text(vibmol::results::writeIrCsv, r));
    // One header and three modes for each of two passes; row 6 is therefore mode 3 of pass 1.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], c.header);
    EXPECT_EQ(rows[1], c.firstRow);
    EXPECT_EQ(rows[6], c.lastRow);
  }
}

// Raman values of the water model: a bond-polarizability-like tensor per mode,
// the antisymmetric stretch with none at all (its ratios are not defined).
Results ramanWater(double scale) {
  Results r = results_test::water();
  r.frequencyScale = scale;
  r.raman = vibmol::vib::RamanConditions{};
  // Six components of a symmetric tensor. Elements 0, 2 and 5 are the diagonal, which the CSV test
  // repeats as xx, yy and zz.
  const std::array<double, 6> tensors[] = {
      {0.3, 0, 0.1, 0, 0, 0.2}, {1.2, 0, 0.9, 0, 0, 0.6}, {0, 0, 0, 0, 0, 0}};
  // Both passes share the tensors, but each mode brings its own frequency, already scaled, so the
  // intensities follow the scaled spectrum.
  for (auto& pass : r.passes)
    for (std::size_t k = 0; k < pass.modes.size(); ++k)
      pass.modes[k].raman = vibmol::vib::ramanFromTensor(tensors[k], pass.modes[k].frequency * scale,
                                                         *r.raman);
  return r;
}

std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row);
  for (std::string c; std::getline(in, c, ',');) out.push_back(c);
  // getline reports no field after a final comma, so "a,b," would give two cells. This adds the
  // empty third one.
  if (!row.empty() && row.back() == ',') out.emplace_back();
  return out;
}

TEST(RamanCsv, HeaderRowsFullPrecisionAndEmptyUndefinedValues) {
  struct Case {
    double scale;
    std::string header;
  };
  const Case cases[] = {
      {1.0, "isotopomer,mode,frequency,activity,depol_plane,depol_unpolarized,intensity"},
      {0.96, "isotopomer,mode,frequency_scaled_by_0.96,activity,depol_plane,depol_unpolarized,"
             "intensity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const Results r = ramanWater(c.scale);
    const auto rows = lines(results_test::text(vibmol::results::writeRamanCsv, r));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], c.header);
    for (std::size_t p = 0; p < 2; ++p)
      for (std::size_t k = 0; k < 3; ++k) {
        // Skips the header, then three rows per pass: p = 1, k = 2 is row 6.
        const auto f = cells(rows[1 + 3 * p + k]);
        ASSERT_EQ(f.size(), 7u) << rows[1 + 3 * p + k];
        const vibmol::results::Mode& mode = r.passes[p].modes[k];
        EXPECT_EQ(f[0], std::to_string(p));
        EXPECT_EQ(f[1], std::to_string(k + 1));
        // Exact equality: the table must carry enough digits for the text to read back as the same
        // double.
        EXPECT_EQ(std::strtod(f[2].c_str(), nullptr), mode.frequency * c.scale);
        // S = 45 a^2 + 7 gamma^2 of the diagonal tensor, by hand.
        const double xx = k == 0 ? 0.3 : k == 1 ? 1.2 : 0, yy = k == 0 ? 0.1 : k == 1 ? 0.9 : 0,
                     zz = k == 0 ? 0.2 : k == 1 ? 0.6 : 0;
        // For k = 0 the mean is 0.2 and g2 is 0.5 * (0.04 + 0.01 + 0.01) = 0.03, so the activity
        // is 1.8 + 0.21 = 2.01 and the plane ratio 0.09 / 1.92 = 0.046875.
        const double a = (xx + yy + zz) / 3,
                     g2 = 0.5 * ((xx - yy) * (xx - yy) + (yy - zz) * (yy - zz) + (zz - xx) * (zz - xx));
        EXPECT_NEAR(std::strtod(f[3].c_str(), nullptr), 45 * a * a + 7 * g2, 1e-12);
        // With a zero tensor both ratios are 0/0, and the cells must be empty, not hold nan or 0.
        if (k == 2) {
          EXPECT_EQ(f[4], "");
          EXPECT_EQ(f[5], "");
        } else {
          EXPECT_NEAR(std::strtod(f[4].c_str(), nullptr), 3 * g2 / (45 * a * a + 4 * g2), 1e-12);
          EXPECT_NEAR(std::strtod(f[5].c_str(), nullptr), 6 * g2 / (45 * a * a + 7 * g2), 1e-12);
        }
        // strtod returns 0 for an empty cell, which matches the fallback for an absent intensity.
        EXPECT_EQ(std::strtod(f[6].c_str(), nullptr), mode.raman->intensity.value_or(0.0));
      }
  }
}

TEST(RamanSvg, LaserLineTemperatureAndEveryPassInTheLegend) {
  Results r = ramanWater(1.0);
  // Set after ramanWater has filled the modes, with values the caption must repeat. 1e7 / 785 nm
  // gives 12738.85 cm-1, printed as 12738.9.
  r.raman->laserWavelength = 785.0;
  r.raman->temperature = 77.0;
  std::ostringstream out;
  vibmol::results::writeSpectrumSvg(vibmol::results::ramanSpectrum(r, 10.0), out);
  const std::string svg = out.str();
  EXPECT_NE(svg.find(">Raman spectrum of water</text>"), std::string::npos);
  EXPECT_NE(svg.find("Exciting line 785.0 nm (12738.9 cm-1), temperature 77.00 K."),
            std::string::npos);
  EXPECT_NE(svg.find("strongest band is 100"), std::string::npos);
  EXPECT_NE(svg.find(">parent</text>"), std::string::npos);
  EXPECT_NE(svg.find(">isotopomer 1 (2=2)</text>"), std::string::npos);
  // Three sticks per pass.
  std::size_t sticks = 0;
  for (std::size_t at = svg.find("class=\"stick\""); at != std::string::npos;
       at = svg.find("class=\"stick\"", at + 1))
    ++sticks;
  // The third mode has zero activity and still counts, so it must keep its stick.
  EXPECT_EQ(sticks, 6u);
}

std::string svgOf(const Results& r, double fwhm = 10.0) {
  std::ostringstream out;
  vibmol::results::writeSpectrumSvg(vibmol::results::irSpectrum(r, fwhm), out);
  return out.str();
}

// The matches hold iterators into text, not copies. The caller's string must outlive them and stay
// unchanged, so pass a named string, never a temporary.
std::vector<std::smatch> all(const std::string& text, const std::string& pattern) {
  std::vector<std::smatch> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    found.push_back(*it);
  return found;
}

TEST(SpectrumSvg, AxesTicksLegendAndCaption) {
  const std::string svg = svgOf(results_test::water());
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  // The closing tag and its newline are seven characters, so nothing may follow them.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // Tick labels are text; wavenumbers fall from left to right.
  const auto xticks = all(svg, "<text class=\"xtick\" x=\"([0-9.]+)\"[^>]*>([0-9.]+)</text>");
  ASSERT_GE(xticks.size(), 4u);
  for (std::size_t i = 1; i < xticks.size(); ++i) {
    // Group 2 is the label and group 1 the x position. In text order the labels rise while x
    // falls, which puts high wavenumbers on the left.
    EXPECT_GT(std::stod(xticks[i][2]), std::stod(xticks[i - 1][2]));
    EXPECT_LT(std::stod(xticks[i][1]), std::stod(xticks[i - 1][1]));
  }
  // The last tick carries the largest label and must reach past the highest band, or that band
  // would lie beyond the labelled axis.
  EXPECT_GE(std::stod(xticks.back()[2]), 3921.44);
  const auto yticks = all(svg, "<text class=\"ytick\"[^>]*>([0-9.]+)</text>");
  ASSERT_GE(yticks.size(), 3u);
  EXPECT_GE(std::stod(yticks.back()[1]), 71.75);
  EXPECT_NE(svg.find(">wavenumber (cm-1)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">IR intensity (km/mol)</text>"), std::string::npos);
  EXPECT_NE(svg.find("frequency scale factor 1"), std::string::npos);
  // One colour per series, the same on its curve, sticks and legend.
  const auto series = all(svg, "<g class=\"series\" data-label=\"([^\"]+)\">");
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0][1], "parent");
  EXPECT_EQ(series[1][1], "isotopomer 1 (2=2)");
  const auto curves = all(svg, "<polyline class=\"curve\" fill=\"none\" stroke=\"(#[0-9a-f]{6})\"");
  const auto legend = all(svg, "<rect class=\"legend\"[^>]* fill=\"(#[0-9a-f]{6})\"");
  ASSERT_EQ(curves.size(), 2u);
  ASSERT_EQ(legend.size(), 2u);
  // Two passes drawn in one colour could not be told apart, even with a correct legend.
  EXPECT_NE(curves[0][1], curves[1][1]);
  for (int s = 0; s < 2; ++s) EXPECT_EQ(curves[s][1], legend[s][1]);
  EXPECT_EQ(all(svg, "<text class=\"legend\"[^>]*>parent</text>").size(), 1u);
  EXPECT_EQ(all(svg, "<text class=\"legend\"[^>]*>isotopomer 1 \\(2=2\\)</text>").size(), 1u);
  const auto sticks = all(svg, "<line class=\"stick\"[^>]* stroke=\"(#[0-9a-f]{6})\"");
  ASSERT_EQ(sticks.size(), 6u);
  // Sticks come grouped by pass: 0 to 2 belong to the first curve, 3 to 5 to the second.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sticks[i][1], curves[i / 3][1]);
  // With no imaginary modes the caption must not mention them.
  EXPECT_EQ(svg.find("Imaginary"), std::string::npos);
}

TEST(SpectrumSvg, PeaksStandAtTheirSticksAndPositionsFollowTheAxis) {
  // The strongest band is isolated: the curve's highest point is its stick's top.
  const std::string svg = svgOf(results_test::water(), 10.0);
  // Groups 1 to 3 are x1, y1 and y2; y2 is the end compared with the curve's peak below.
  const auto sticks = all(svg, "<line class=\"stick\" x1=\"([0-9.]+)\" y1=\"([0-9.]+)\" x2=\"[0-9.]+\" y2=\"([0-9.]+)\"");
  ASSERT_EQ(sticks.size(), 6u);
  const auto xticks = all(svg, "<text class=\"xtick\" x=\"([0-9.]+)\"[^>]*>([0-9.]+)</text>");
  // The tick positions map wavenumber to x linearly; the stick of 1648.31 cm-1 must sit there.
  const double x0 = std::stod(xticks.front()[1]), v0 = std::stod(xticks.front()[2]);
  const double x1 = std::stod(xticks.back()[1]), v1 = std::stod(xticks.back()[2]);
  // A straight line through the first and last ticks gives the x that belongs to 1648.31 cm-1,
  // without relying on the plot's margins or width.
  const double expected = x0 + (1648.31 - v0) / (v1 - v0) * (x1 - x0);
  EXPECT_NEAR(std::stod(sticks[0][1]), expected, 0.6);
  // The point list is long: found by hand, as std::regex recurses per character.
  const std::size_t from = svg.find("points=\"", svg.find("<polyline class=\"curve\"")) + 8;
  std::istringstream points(svg.substr(from, svg.find('"', from) - from));
  std::string point;
  // SVG's y grows downwards, so the highest point has the smallest y. The start value lies below
  // any point of the picture, so the first one replaces it.
  double top = 1e9, topX = 0.0;
  while (points >> point) {
    const double x = std::stod(point.substr(0, point.find(',')));
    const double y = std::stod(point.substr(point.find(',') + 1));
    if (y < top) top = y, topX = x;
  }
  EXPECT_NEAR(top, std::stod(sticks[0][3]), 0.02);
  EXPECT_NEAR(topX, std::stod(sticks[0][1]), 0.02);
}

TEST(SpectrumSvg, ImaginaryModesLeftOutAndNamed) {
  Results r = results_test::water(true, true);
  r.frequencyScale = 0.96;
  const std::string svg = svgOf(r);
  // Each of the two passes loses one of its three sticks.
  EXPECT_EQ(all(svg, "<line class=\"stick\"").size(), 4u);
  // The caption names every mode left out by pass label and mode number, so a missing band can be
  // traced.
  EXPECT_NE(svg.find("Imaginary modes left out: parent mode 1 (491.76i cm-1); isotopomer 1 "
                     "(2=2) mode 1 (414.24i cm-1)."),
            std::string::npos);
  EXPECT_NE(svg.find(">wavenumber (cm-1), scaled by 0.96</text>"), std::string::npos);
  EXPECT_NE(svg.find("scale factor 0.96"), std::string::npos);
}

// Chromium from Debian, or "" when absent.
std::string chromium() {
  // command -v succeeds only if the shell finds the name, so the browser is not started just to
  // look for it.
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::string output;
    if (results_test::run(std::string("command -v ") + name, output) == 0) return name;
  }
  return {};
}

// Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
// otherwise be sign-extended and set the higher bits. The bytes 00 00 03 84 give 3 * 256 + 132 =
// 900.
std::uint32_t bigEndian(const std::string& s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

TEST(SpectrumRendering, HeadlessChromiumDrawsThePicture) {
  const std::string browser = chromium();
  if (browser.empty()) GTEST_SKIP() << "chromium absent: the picture is not rendered";
  results_test::TempDir dir("svg");
  const auto svg = dir.write("water.ir.svg", svgOf(results_test::water()));
  const auto png = dir.path / "water.ir.png";
  // timeout ends a browser that hangs, and the resulting non-zero status fails the test. The
  // profile goes into the temporary directory, apart from the user's own. The window size must
  // agree with the PNG dimensions checked below.
  std::string command = "timeout 120 " + browser +
                        " --headless --disable-gpu --disable-quic --no-first-run"
                        " --disable-background-networking --disable-component-update"
                        " --disable-sync --hide-scrollbars --user-data-dir=" +
                        (dir.path / "profile").string() + " --window-size=900,566" +
                        " --screenshot=" + png.string();
  // Chromium refuses to start as root with its sandbox on, which is the usual case in a container.
  if (::geteuid() == 0) command += " --no-sandbox";
  command += " file://" + svg.string();
  std::string output;
  const int status = results_test::run(command, output);
  ASSERT_EQ(status, 0) << output;
  std::ifstream in(png, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no PNG written: " << output;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The signature takes 8 bytes and the IHDR chunk 25. Beyond 33 bytes, the fixed offsets below
  // are within the string.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Offset 12 skips the signature and the chunk's four-byte length. Width and height follow the
  // type, at 16 and 20.
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(bigEndian(bytes, 16), 900u);
  EXPECT_EQ(bigEndian(bytes, 20), 566u);
  // A blank page compresses to almost nothing; a drawn spectrum does not.
  EXPECT_GT(bytes.size(), 10000u);
  // Setting the variable to a path keeps a copy of the picture for viewing, replacing a file
  // already there.
  if (const char* keep = std::getenv("VIBMOL_KEEP_PNG")) std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
