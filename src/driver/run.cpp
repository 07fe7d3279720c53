// The run of vibmol from the identification code to the last isotopomer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <ostream>

#include "coords/dialogue.hpp"
#include "driver/driver.hpp"
#include "eigen/eigen.hpp"
#include "input/archive.hpp"
#include "input/elements.hpp"
#include "textio/outfile.hpp"
#include "wilson/diagnosis.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::driver {

void RunState::size(int atomCount) {
  const auto n = static_cast<std::size_t>(3 * atomCount);
  dipole.assign(3 * n, 0.0);
  hessian.assign(n * (n + 1) / 2, 0.0);
  gradient.assign(n, 0.0);
  aptCharges.assign(static_cast<std::size_t>(atomCount), 0.0);
  f.assign(n * n, 0.0);
  eigenvalues.assign(n, 0.0);
  eigenvectors.assign(n * n, 0.0);
  referenceModes.assign(n * n, 0.0);
  inverseHessian.assign(n * n, 0.0);
  shift.assign(n, 0.0);
  overlap.assign(n, 0.0);
  overlapIndex.assign(n, 0);
  cards = std::make_unique<coords::InternalCoordinateSet>();
  work.size(static_cast<int>(n), 0);
}

vib::AnalysisInput analysisInput(const RunState& state, const RunStreams& streams) {
  vib::AnalysisInput in;
  const int n = 3 * state.molecule.atomCount;
  in.stem = state.id.stem;
  in.modeFileSwitch = state.modeFileSwitch;
  in.molecule = &state.molecule;
  in.externalCount = state.externalModeCount;
  in.internalCount = state.internalCount;
  in.report = streams.report;
  in.console = &streams.console->out();
  in.nomos = streams.nomos;
  in.a = state.internal.a;
  in.b = state.internal.b;
  in.fq = state.internal.fq;
  in.ldB = state.internal.ldB();
  in.f = state.f;
  in.masses = std::span<const double>(state.molecule.massPerCoordinate.data(), n);
  in.dipoleDerivatives = std::span<const double>(state.dipole.data(), 3 * n);
  in.project = state.options.project;
  in.modeFilesInBackground = true;
  return in;
}

namespace {


// After the standard masses: every atom needs a known element and a mass.
void checkElements(const Molecule& molecule, const std::string& file) {
  for (int a = 0; a < molecule.atomCount; ++a) {
    const std::string symbol(molecule.symbolOf(a));
    const std::string atom = "atom " + std::to_string(a + 1);
    if (molecule.atomicNumber[a] < 1)
      throw textio::RunError(
          textio::located(file, 0, atom + ": unknown element symbol '" + symbol + "'"));
    const double mass = molecule.massOf(a);
    if (mass == -1.0 || mass == -2.0)
      throw textio::RunError(textio::located(
          file, 0,
          atom + " ('" + symbol + "', atomic number " +
              std::to_string(molecule.atomicNumber[a]) + "): no isotope mass for this element"));
  }
}

// Full symmetric matrix (ld n) from the lower triangle by rows.
void expandTriangle(const std::vector<double>& triangle, int n, std::vector<double>& f) {
  const auto un = static_cast<std::size_t>(n);
  std::size_t k = 0;
  for (std::size_t i = 0; i < un; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      f[j * un + i] = triangle[k];
      f[i * un + j] = triangle[k];
      ++k;
    }
}


// Dialogue, cards, B, A and the force constants in internal coordinates.
void internalPart(RunState& s, textio::Console& console, std::ostream& report) {
  std::ostream& out = console.out();
  Molecule& mol = s.molecule;
  const int n = 3 * mol.atomCount;
  const int modes = n - std::min(s.externalModeCount, n);
  const std::span<const double> masses(mol.massPerCoordinate.data(), static_cast<std::size_t>(n));
  std::string cardFile = "chan.1";
  if (s.options.cardsFile) {
    // The set comes from the user's file: checked whole before anything is built.
    cardFile = *s.options.cardsFile;
    std::ifstream given = openInputFile(cardFile);
    s.cardText.assign(std::istreambuf_iterator<char>(given), std::istreambuf_iterator<char>());
    coords::readCoordinateCards(given, cardFile, *s.cards, out);
    wilson::checkCardFile(*s.cards, mol.atomCount, cardFile);
  } else {
    {
      std::ofstream cards = openOutputFile("chan.1");
      std::ofstream answers = openOutputFile("chan.4");
      coords::ListingFile listing;
      coords::DialogueEnd end = coords::DialogueEnd::completionAsked;
      if (s.options.autoInternal) {
        // As if code 21 had been typed first: a replay builds the same set.
        console.recordAnswer("21");
        coords::writeCardHeader(cards, mol);
      } else {
        end = coords::coordinateDialogue(console, cards, answers, listing, mol,
                                         s.externalModeCount);
      }
      if (end == coords::DialogueEnd::completionAsked) {
        // The completion keeps what was typed first and adds what is missing.
        cards.flush();
        std::ifstream soFar = openInputFile("chan.1");
        const std::string typed((std::istreambuf_iterator<char>(soFar)),
                                std::istreambuf_iterator<char>());
        s.completion = wilson::completeCoordinateSet(mol, masses, s.externalModeCount, typed,
                                                     cards, answers, listing, out);
      }
      cards.flush();
      answers.flush();
    }
    std::ifstream cards = openInputFile("chan.1");
    s.cardText.assign(std::istreambuf_iterator<char>(cards), std::istreambuf_iterator<char>());
    coords::readCoordinateCards(cards, "chan.1", *s.cards, out);
  }
  {
    // The set kept under the molecule's own name, for editing and --cards,
    // and in chan.1 as every run that builds a set leaves it (never over the
    // file a --cards run reads).
    for (const std::string& keptName : {s.id.stem + ".cards", std::string("chan.1")}) {
      if (!s.options.cardsFile && keptName == "chan.1") continue;  // written above
      std::error_code same;
      if (!s.options.cardsFile || !std::filesystem::equivalent(cardFile, keptName, same)) {
        textio::OutFile kept(keptName);
        kept.stream() << s.cardText;
        kept.commit();
      }
    }
  }

  wilson::InternalStage& stage = s.internal;
  const int q = wilson::buildInternalStage(stage, mol, *s.cards, report, out);
  if (q > modes) {
    // A redundant set cannot be carried through the analysis; the cards stay
    // in chan.1 for editing and the run goes on in Cartesian coordinates.
    const std::string text = " more internal coordinates (" + std::to_string(q) +
                             ") than vibrational modes (" + std::to_string(modes) +
                             "): the set is redundant, the internal part is left out";
    out << text << '\n';
    report << text << '\n';
    s.internalCount = 0;
    return;
  }

  // Every set is diagnosed before A is formed; a set that passes every check
  // prints nothing here.
  const wilson::SetDiagnosis diagnosis = wilson::diagnoseCoordinateSet(
      q, stage.b, stage.ldB(), masses, *s.cards, mol, s.externalModeCount);
  std::vector<std::string> lines = diagnosis.lines();
  if (s.completion) {
    for (std::string& line : wilson::completedSetLines(*s.completion, diagnosis.conditionNumber))
      lines.push_back(std::move(line));
  }
  if (!diagnosis.usable()) {
    const char* why = diagnosis.undefined()  ? "a coordinate is undefined"
                      : diagnosis.dependent ? "the set is dependent"
                                            : "the set does not cover every vibration";
    lines.push_back(std::string(" ") + why + ", the internal part is left out");
  }
  for (const std::string& line : lines) {
    out << line << '\n';
    report << line << '\n';
  }
  if (!diagnosis.usable()) {
    s.internalCount = 0;
    return;
  }
  s.internalCount = q;
  s.work.size(n, q);

  static const textio::EditList bHeading("(/,/,/,1X,'B-MATRIX .... { Q = B*(X - X0) }',/,/)");
  static const textio::EditList aHeading("(/,/,/,1X,' A-MATRIX ... { X = X0 + A*Q }',/,/)");
  static const textio::EditList fauHeading(
      "(/,/,/,1X,'CARTESIAN FORCE CONSTANT MATRIX (A.U.)',/,/)");
  static const textio::EditList fmdHeading(
      "(/,/,/,1X,'CARTESIAN FORCE CONSTANT MATRIX (mdyne/ang)',/,/)");
  static const textio::EditList fqHeading(
      "(/,/,5X,'QUADRATIC FORCE-CONSTANTS (in internals)',/,/)");

  textio::write(report, bHeading);
  wilson::printMatrix(stage.b, stage.ldB(), q, n, report, 1);
  wilson::formInverse(stage, mol.massPerCoordinate);  // G is regular: the diagnosis said so
  textio::write(report, aHeading);
  wilson::printMatrix(stage.a, stage.ldA(), n, q, report, 1);

  textio::write(report, fauHeading);
  wilson::printMatrix(s.f, n, n, n, report, 2);
  {
    // The mdyne/A copy is only printed: it lives as long as its listing.
    std::vector<double> fMdyne(s.f.size());
    for (std::size_t k = 0; k < fMdyne.size(); ++k) fMdyne[k] = s.f[k] * kHartreeBohr2ToMdyneA;
    textio::write(report, fmdHeading);
    wilson::printMatrix(fMdyne, n, n, n, report, 2);
  }

  wilson::formForceConstants(stage, s.f);
  textio::write(report, fqHeading);
  wilson::printMatrix(stage.fq, stage.ldB(), q, q, report, 2);
}

// Every answer the run accepted, one per line, so that `vibmol <code> <
// <stem>.answers` replays it (the file is renamed into place at the end, so a
// replay may read the file it rewrites).
void writeAnswers(RunState& s, textio::Console& console) {
  textio::OutFile file(s.id.stem + ".answers");
  for (const std::string& line : console.acceptedAnswers()) file.stream() << line << '\n';
  file.commit();
}

struct Files {
  std::ofstream report;
  std::ofstream nomos;
  void flush() {
    if (report.is_open()) report.flush();
    if (nomos.is_open()) nomos.flush();
  }
};

void run(RunState& s, textio::Console& console, Files& files) {
  static const textio::EditList codeQuestion("($,'identification code of the system ? ')");
  static const textio::EditList skipQuestion("(' skip internal part ',$)");
  static const textio::EditList eigenHeading("(/,/,'CALCULATED EIGENVALUES',/)");
  static const textio::EditList externalValues("(6E15.6)");
  static const textio::EditList vibrationValues("(/,(6E15.6))");

  std::ostream& out = console.out();
  const bool codeGiven = s.options.code.has_value();
  if (codeGiven) {
    s.id = makeIdentification(*s.options.code);
  } else {
    console.prompt(codeQuestion);
    s.id = makeIdentification(console.readLine());
    console.forgetPending();  // a replay gives the code on the command line
  }
  const std::string& stem = s.id.stem;
  // A code that starts with a blank has no stem: every file would be a bare
  // extension such as ".out".
  if (stem.empty())
    throw textio::RunError(textio::located(
        codeGiven ? "command line" : "console", 0,
        "the identification code is empty or starts with a blank"));

  files.report = openOutputFile(stem + ".out");
  std::ostream& report = files.report;
  const std::string archName = stem + ".arch";
  std::ifstream arch = openInputFile(
      archName, s.id.wasCut && stem.size() == static_cast<std::size_t>(kCodeWidth)
                    ? "the identification code was cut to 20 characters"
                    : "");

  input::ArchiveReader reader;
  reader.in = &arch;
  reader.fileName = archName;
  Molecule& mol = s.molecule;
  s.header = input::readArchiveAtoms(reader, stem, mol, report, out);
  const std::string& atomFile = reader.geometryFile;

  input::assignStandardMasses(mol);
  checkElements(mol, atomFile);

  // Isotopes given on the command line are checked before any analysis.
  checkIsotopomers(s.options, mol);

  const int n = 3 * mol.atomCount;
  s.size(mol.atomCount);
  s.polar.assign(static_cast<std::size_t>(6 * n), 0.0);
  s.properties = input::readArchiveProperties(reader, mol, s.dipole, s.polar);
  const input::ArchiveProperties& props = s.properties;
  s.externalModeCount = props.externalModeCount;
  if (props.hasDipoleDerivatives) {
    std::ofstream apt = openOutputFile(stem + ".apt.xyz");
    aptPopulation(mol, s.dipole, s.id.code, report, out, apt, s.aptCharges);
  } else {
    std::fill(s.dipole.begin(), s.dipole.end(), 0.0);
  }
  input::readArchiveForceField(reader, mol, s.hessian, s.gradient);
  arch.close();
  s.triangle = s.hessian;
  const int e = std::min(s.externalModeCount, n);

  bool skip = false;
  if (s.script.skipInternal) {
    skip = *s.script.skipInternal;  // answered on the command line: not asked
    // A --cards run is replayed with --cards again, which asks nothing here
    // (--auto records its "n" and then 21, which the dialogue replays).
    if (!s.options.cardsFile) console.recordAnswer(skip ? "y" : "n");
  } else {
    console.prompt(skipQuestion);
    skip = console.readYes();
  }
  expandTriangle(s.hessian, n, s.f);
  s.internalCount = 0;
  if (!skip) internalPart(s, console, report);

  // The triangle as read is the packed form the solver takes (it is
  // overwritten; F holds the force constants from here on).
  eigen::solveSymmetricEigen(n, n, n * (n + 1) / 2, s.hessian, s.eigenvalues, s.eigenvectors,
                             s.work.work1, s.work.work2, s.work.status);
  eigen::reportEigenStatus(out, s.work.status);

  textio::write(report, eigenHeading);
  if (e == 0) {
    report << '\n';  // an empty list of external eigenvalues is one empty line
  } else {
    textio::write(report, externalValues, std::span<const double>(s.eigenvalues.data(), e));
  }
  textio::write(report, vibrationValues,
                std::span<const double>(s.eigenvalues.data() + e, n - e));

  {
    const std::string name = stem + ".xyznew";
    std::ofstream xyznew = openOutputFile(name);
    const EnergyChange step = newtonRaphsonStep(s.eigenvalues, s.eigenvectors, e, s.gradient, s.f,
                                                mol, name, report, out, xyznew, s.inverseHessian, s.shift);
    s.results.newtonRaphson = results::NewtonRaphsonStep{step.lin, step.quad, step.total, s.shift};
  }

  textio::freeWrite(out);
  textio::freeWrite(out, " Frequencies & IR-intensities are calculated");
  textio::freeWrite(out, "   for masses of most abundant isotopes");
  writeAtomsAndMasses(mol, report);

  files.nomos = openOutputFile(stem + ".nomos.xyz");
  RunStreams streams{&console, &files.report, &files.nomos};

  s.modeFileSwitch = 0;
  const std::array<double, 3> rotational =
      vib::computeRotationalConstants(mol.atomCount, mol, mol.massPerCoordinate, report, out);
  if (s.options.project && !thermo::findFixedAtoms(mol.atomCount, s.triangle).empty()) {
    // Atoms held fixed in the calculation have no motion to project: the
    // projection would only add spurious near-zero modes.
    const char* const text =
        " atoms held fixed in the entry: translations and rotations are not projected out";
    out << text << '\n';
    report << text << '\n';
    s.options.project = false;
  }
  if (s.options.project) {
    static const textio::EditList projectedLine(
        "(/,' translations and rotations projected out of the mass-weighted force constants')");
    textio::write(report, projectedLine);
  }
  vib::analyzeNormalModes(analysisInput(s, streams), s.work, s.eigenvalues, s.eigenvectors);
  s.modeFileSwitch += n - e;
  std::copy_n(s.eigenvectors.begin(), static_cast<std::size_t>(n) * n, s.referenceModes.begin());
  recordPass(s, {}, rotational);

  isotopomerLoop(s, streams);
  vib::finishNormalModeFiles(s.work.modeFiles);
  files.nomos.close();
  writeResultFiles(s, out);
  writeAnswers(s, console);
}

}  // namespace

int runVibmol(int argc, const char* const* argv, std::istream& in, std::ostream& out,
              std::ostream& err) {
  const ParsedCommandLine command = parseOptions(argc, argv);
  if (!command.run) {
    (command.exitStatus == 0 ? out : err) << command.text;
    return command.exitStatus;
  }
  textio::Console console(in, out);
  Files files;
  try {
    auto state = std::make_unique<RunState>();
    state->options = command.options;
    state->script = scriptedAnswers(command.options);
    run(*state, console, files);
    out.flush();
    files.flush();
    return 0;
  } catch (...) {
    // Whatever was written stays: flush before the message.
    out.flush();
    files.flush();
    return textio::failureStatus("vibmol", err);
  }
}

}  // namespace vibmol::driver
