// The results of a vibmol run, one pass per isotopomer, at full precision,
// and the writers of the files made from them (JSON, Molden, the IR and Raman
// tables and pictures; the thermochemistry and symmetry files have their own
// headers beside this one). The writers only read these structures: every
// number they print was computed by the run.
//
// Units: Angstrom, u, cm-1, km/mol, mdyne/A, A^4/u; hartree for energies
// (the thermochemistry keeps the units of thermo.hpp).
//
// One numbering of modes: Pass::modes[k] is mode k + 1 of its pass, the
// vibrations in the analysis' order (eigenvalues by increasing magnitude). The
// Raman values, the symmetry labels and every table use the same numbers.
// Vectors over Cartesian coordinates have 3N values, atom-major: value 3*a + t
// is direction t (0 = x, 1 = y, 2 = z) of atom a (0-based). Numbers that a
// user sees (mode, atom, coordinate, pass) are 1-based in the files.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "symmetry/symmetry.hpp"
#include "thermo/thermo.hpp"
#include "vib/raman.hpp"

namespace vibmol::results {

// One atom given another isotope: atom 1-based, mass number as typed (0 is
// the most abundant isotope).
struct IsotopeChange {
  int atom = 0;
  int massNumber = 0;
};

struct Atom {
  std::string symbol;    // trimmed ("O", "Cl")
  int atomicNumber = 0;
  double mass = 0.0;     // u, most abundant isotope (the parent's)
  std::array<double, 3> position{};  // Angstrom, in the archive's frame
};

// One term of the potential energy distribution.
struct EnergyShare {
  int coordinate = 0;    // internal coordinate, 1-based
  double percent = 0.0;  // share of the mode's potential energy
  int phase = 1;         // +1 or -1: sign of the coordinate in the mode, as the report labels it
};

// Overlap of a mode of an isotopomer with a mode of the parent.
struct ParentOverlap {
  int parentMode = 0;    // mode number of the parent pass, 1-based
  // 100 * |eigenvector . parent eigenvector|: the report ranks the overlaps
  // with the ranking sort, which keeps magnitudes.
  double percent = 0.0;
};

struct Mode {
  double frequency = 0.0;                // cm-1, unscaled; negative for an imaginary mode
  double reducedMass = 0.0;              // u, the report's: sum m_i L_i^2 (L mass-weighted, unit length)
  double conventionalReducedMass = 0.0;  // u, 1 / sum L_i^2 / m_i (= sum m_i c_i^2, c below)
  double forceConstant = 0.0;            // mdyne/A, the report's: lambda * reducedMass
  double conventionalForceConstant = 0.0;  // mdyne/A, lambda * conventionalReducedMass
  std::optional<double> intensity;       // km/mol; absent without dipole derivatives
  std::vector<double> displacement;      // 3N, Cartesian, L_i / sqrt(m_i) renormalised to unit length
  std::vector<double> eigenvector;       // 3N, the mass-weighted eigenvector L (unit length)
  std::vector<EnergyShare> energyDistribution;  // empty without internal coordinates
  std::vector<ParentOverlap> overlaps;   // isotopomer passes only
  // With PolarDeriv= only: alpha', activity, both ratios and the intensity,
  // normalised once every pass is done (100 for the parent's strongest band).
  std::optional<vib::RamanMode> raman;
};

struct Pass {
  std::vector<IsotopeChange> changes;  // as given for this pass; empty for the parent
  std::vector<double> masses;          // u, one per atom
  std::array<double, 3> rotationalConstants{};  // cm-1, as the report prints them (0 for a vanishing moment)
  std::vector<Mode> modes;             // the analysis' order: eigenvalues by increasing magnitude
  // Internal force constants, q x q, element (i, j) at i*q + j; mdyne/A for
  // stretches, mdyne/rad and mdyne A/rad^2 for the others (as the report).
  std::vector<double> internalForceConstants;
  // The pass's group and the species of each mode (modes[k] labels modes[k]).
  std::optional<symmetry::PassSymmetry> symmetry;
  // From the projected frequencies (or those of the moving atoms), scaled.
  std::optional<thermo::PassThermo> thermochemistry;
};

struct InternalCoordinate {
  std::vector<std::string> cards;  // the coordinate's cards as written to chan.1, first the K card
};

struct NewtonRaphsonStep {
  double linear = 0.0, quadratic = 0.0, total = 0.0;  // hartree, predicted change of energy
  std::vector<double> shift;                          // 3N, Angstrom
};

struct Results {
  std::string code;                 // identification code, trimmed
  std::string pointGroup;           // "" when not known
  std::vector<Atom> atoms;
  int externalModeCount = 0;        // e: 6, or 5 for a linear molecule
  std::vector<double> aptCharges;   // e, one per atom; empty without dipole derivatives
  std::optional<NewtonRaphsonStep> newtonRaphson;
  std::vector<InternalCoordinate> internalCoordinates;  // empty: the Cartesian analysis only
  bool projected = false;           // translations and rotations projected out before diagonalising
  double frequencyScale = 1.0;      // applied to the JSON's scaled frequencies, the tables and the pictures
  std::optional<vib::RamanConditions> raman;  // exciting line and temperature, with PolarDeriv= only
  std::vector<Pass> passes;         // passes[0] is the parent (most abundant isotopes)
  std::vector<thermo::IsotopeEffect> isotopeEffects;  // each isotopomer pass against the parent
};

// One mode from the analysis of a pass: the derived quantities of the files.
// lambda: eigenvalue, hartree/(bohr^2 u); frequency cm-1 (negative when
// imaginary); eigenvector: 3N values of L; massPerCoordinate: 3N values, u.
// Both reduced masses and force constants, and the Cartesian displacement, are
// formed here so that the writers need no arithmetic of the analysis.
Mode makeMode(double lambda, double frequency, std::span<const double> eigenvector,
              std::span<const double> massPerCoordinate, std::optional<double> intensity);

bool hasIntensities(const Pass& pass);

// A one-line name of a pass for legends and tables: "parent" or
// "isotopomer k (2=2, 3=2)".
std::string passLabel(const Results& results, int pass);

// <stem>.json. Everything above, with a units block and the definitions that
// differ from textbook ones; frequencies also multiplied by frequencyScale.
void writeJson(const Results& results, std::ostream& out);

// The same text, formatted on several threads from construction on and
// written by write() in order as its pieces come ready. `results` must stay
// unchanged until write() returns or the writer is gone.
class JsonWriter {
 public:
  explicit JsonWriter(const Results& results);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  void write(std::ostream& out);

 private:
  struct Document;
  std::unique_ptr<Document> document_;
};

// <stem>.molden (pass 0) and <stem>.iso<k>.molden (pass k): [Molden Format],
// [FREQ], [INT] (only with intensities), [FR-COORD] in bohr, [FR-NORM-COORD].
constexpr double kMoldenAngstromPerBohr = 0.529177210903;  // what viewers use
void writeMolden(const Results& results, int pass, std::ostream& out);

// The frequency column of every table: "frequency", or with a scale factor
// other than 1 "frequency_scaled_by_<s>".
std::string frequencyColumn(double scale);

// <stem>.ir.csv: isotopomer,mode,frequency,intensity, one row per mode of
// every pass; the intensity column is empty without dipole derivatives.
// Frequencies in cm-1, scaled by frequencyScale; intensities km/mol.
void writeIrCsv(const Results& results, std::ostream& out);

// <stem>.raman.csv: isotopomer,mode,frequency,activity,depol_plane,
// depol_unpolarized,intensity, one row per mode of every pass that has
// Raman values; frequency as in the IR table, activity A^4/u, intensity
// relative (100 for the parent's strongest band); empty where undefined.
void writeRamanCsv(const Results& results, std::ostream& out);

// A spectrum picture: each series a list of (wavenumber cm-1, height) sticks,
// drawn with a Lorentzian-broadened curve of full width `fwhm` at half height
// (each stick's Lorentzian peaks at the stick's own height).
struct SpectrumSeries {
  std::string label;
  std::vector<std::pair<double, double>> sticks;
};
struct Spectrum {
  std::string title;
  std::string yLabel;               // e.g. "IR intensity (km/mol)"
  std::string xLabel;               // e.g. "wavenumber (cm-1)"
  double fwhm = 10.0;               // cm-1
  std::vector<SpectrumSeries> series;
  std::vector<std::string> caption; // lines under the plot
};
void writeSpectrumSvg(const Spectrum& spectrum, std::ostream& out);

// The IR spectrum of every pass (scaled frequencies, imaginary modes left
// out and named in the caption). Only meaningful when the passes have intensities.
Spectrum irSpectrum(const Results& results, double fwhm);

// The Raman spectrum of every pass: normalised intensities at the scaled
// frequencies, the exciting line and temperature in the caption.
Spectrum ramanSpectrum(const Results& results, double fwhm);

}  // namespace vibmol::results
