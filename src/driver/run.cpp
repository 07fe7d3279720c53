// The run of vibmol from the identification code to the last isotopomer.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <sstream>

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
  in.hasDipoleDerivatives = state.hasDipoleDerivatives;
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


// An output that is committed when it goes out of scope, also when the run
// stops with an error: a run that stops keeps what it wrote. Its own write
// errors are then lost behind the error that stops the run.
struct CommittedOutput {
  explicit CommittedOutput(std::unique_ptr<textio::OutFile> f) : file(std::move(f)) {}
  ~CommittedOutput() {
    try {
      if (file) file->commit();
    } catch (const textio::RunError&) {
    }
  }
  CommittedOutput(const CommittedOutput&) = delete;
  CommittedOutput& operator=(const CommittedOutput&) = delete;
  std::unique_ptr<textio::OutFile> file;
};

// Writes through to a file and keeps a copy of the text.
class TeeBuffer : public std::streambuf {
 public:
  TeeBuffer(std::ostream& file, std::string& copy) : file_(file), copy_(copy) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    copy_.push_back(ch);
    file_.put(ch);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    copy_.append(text, static_cast<std::size_t>(n));
    file_.write(text, n);
    return n;
  }

 private:
  std::ostream& file_;
  std::string& copy_;
};

// A matrix listing formatted on a thread of its own into text that the
// report takes where the listing belongs.
std::future<std::string> listingLater(std::span<const double> a, int ld, int rows, int cols,
                                      int style) {
  return std::async(std::launch::async, [=] {
    std::ostringstream text;
    wilson::printMatrix(a, ld, rows, cols, text, style);
    return std::move(text).str();
  });
}

// Dialogue, cards, B, A and the force constants in internal coordinates.
void internalPart(RunState& s, textio::Console& console, std::ostream& report) {
  std::ostream& out = console.out();
  Molecule& mol = s.molecule;
  const int n = 3 * mol.atomCount;
  const int modes = n - std::min(s.externalModeCount, n);
  const std::span<const double> masses(mol.massPerCoordinate.data(), static_cast<std::size_t>(n));
  std::string cardFile = "chan.1";
  try {
    if (s.options.cardsFile) {
      // The set comes from the user's file: checked whole before anything is built.
      cardFile = *s.options.cardsFile;
      std::ifstream given = openInputFile(cardFile);
      s.cardText.assign(std::istreambuf_iterator<char>(given), std::istreambuf_iterator<char>());
      coords::readCoordinateCards(given, cardFile, *s.cards, out);
      wilson::checkCardFile(*s.cards, mol.atomCount, cardFile);
    } else {
      // The cards are read back from this run's own copy: another run in the
      // same folder may replace chan.1 in the meantime.
      s.cardText.clear();
      {
        CommittedOutput chan1(openOutputFile("chan.1"));
        CommittedOutput chan4(openOutputFile("chan.4"));
        TeeBuffer tee(chan1.file->stream(), s.cardText);
        std::ostream cards(&tee);
        std::ostream& answers = chan4.file->stream();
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
          const std::string typed = s.cardText;
          s.completion = wilson::completeCoordinateSet(mol, masses, s.externalModeCount, typed,
                                                       cards, answers, listing, out);
        }
        listing.commit();
        chan4.file->commit();
        chan1.file->commit();
      }
      std::istringstream cards(s.cardText);
      coords::readCoordinateCards(cards, "chan.1", *s.cards, out);
    }
  } catch (const textio::RunError& error) {
    // The card limit tells only the console; the report says why it ends too.
    if (error.alreadyReported) report << " vibmol: " << error.what() << '\n';
    throw;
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

  // The listings of F need F alone: they are formatted from here, beside
  // the stage, its diagnosis and the inverse (and are not used when the set
  // is left out).
  std::future<std::string> fAuText = listingLater(s.f, n, n, n, 2);
  std::vector<double> fMdyne(s.f.size());  // only printed
  for (std::size_t k = 0; k < fMdyne.size(); ++k) fMdyne[k] = s.f[k] * kHartreeBohr2ToMdyneA;
  std::future<std::string> fMdText = listingLater(fMdyne, n, n, n, 2);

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

  // B is listed, then A, F twice and Fq, in that order; each listing is
  // formatted on a thread while the next matrix is formed. Should forming
  // one fail, the report still ends with the listings that come before it.
  std::future<std::string> bText = listingLater(stage.b, stage.ldB(), q, n, 1);
  std::future<std::string> aText;
  const auto writeListings = [&](bool throughF) {
    textio::write(report, bHeading);
    report << bText.get();
    if (!throughF) return;
    textio::write(report, aHeading);
    report << aText.get();
    textio::write(report, fauHeading);
    report << fAuText.get();
    textio::write(report, fmdHeading);
    report << fMdText.get();
  };
  try {
    wilson::formInverse(stage, mol.massPerCoordinate);  // G is regular: the diagnosis said so
  } catch (...) {
    writeListings(false);
    throw;
  }
  aText = listingLater(stage.a, stage.ldA(), n, q, 1);
  try {
    wilson::formForceConstants(stage, s.f);
  } catch (...) {
    writeListings(true);
    throw;
  }
  std::future<std::string> fqText = listingLater(stage.fq, stage.ldB(), q, q, 2);
  writeListings(true);
  textio::write(report, fqHeading);
  report << fqText.get();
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
  std::unique_ptr<textio::OutFile> report;
  std::unique_ptr<textio::OutFile> nomos;
};

// The report that an interrupt ends with its line; set once the report
// exists, cleared (with the signals held) before it goes.
textio::OutFile* volatile interruptedReport = nullptr;

// Appends to `text` without allocating (it runs in the signal handler).
std::size_t appendText(char* text, std::size_t at, std::size_t size, const char* piece) {
  while (*piece != '\0' && at + 1 < size) text[at++] = *piece++;
  text[at] = '\0';
  return at;
}

// The interrupt's last line of the report (on a line of its own, even in
// the middle of a record) and on standard error; the outputs are then
// committed by the signal commit.
void onInterrupt(int signo) {
  const char* name = signo == SIGINT ? "SIGINT" : signo == SIGTERM ? "SIGTERM" : "SIGHUP";
  char number[8];
  std::size_t digits = 0;
  for (int v = signo; v > 0 && digits < sizeof number - 1; v /= 10) ++digits;
  number[digits] = '\0';
  for (int v = signo, k = static_cast<int>(digits) - 1; k >= 0; v /= 10, --k)
    number[k] = static_cast<char>('0' + v % 10);
  char line[96];
  std::size_t at = appendText(line, 0, sizeof line, " vibmol: interrupted by ");
  at = appendText(line, at, sizeof line, name);
  at = appendText(line, at, sizeof line, " (signal ");
  at = appendText(line, at, sizeof line, number);
  at = appendText(line, at, sizeof line, "); the run stopped here\n");
  if (textio::OutFile* report = interruptedReport; report != nullptr && report->isOpen()) {
    std::streambuf* buffer = report->stream().rdbuf();
    buffer->sputc('\n');
    buffer->sputn(line, static_cast<std::streamsize>(at));
  }
  const ssize_t ignored = ::write(2, line + 1, at - 1);
  (void)ignored;
}

void setInterruptedReport(textio::OutFile* report) {
  const textio::HeldSignals held;
  interruptedReport = report;
}

// Removes <stem>.nomo.<k>.xyz for k above `written`: mode files of an
// earlier run of the same stem with more modes, which a viewer would show
// beside this run's. Returns how many were removed.
int removeStaleModeFiles(const std::string& stem, int written) {
  const std::size_t slash = stem.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : stem.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? stem : stem.substr(slash + 1)) + ".nomo.";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name(entry->d_name);
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".xyz") != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    // Mode file numbers have at most three digits and no leading zero.
    if (digits.empty() || digits.size() > 3 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (std::stoi(digits) <= written) continue;
    const std::string path = slash == std::string::npos ? name : folder + name;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

// Whether a line of <stem>.arch starts another entry: "1\1\" or "1|1|" after
// any leading blanks (logsift writes it in column 1, a log in column 2).
bool startsEntry(const std::string& line) {
  const std::size_t p = line.find_first_not_of(' ');
  if (p == std::string::npos || line.size() < p + 4) return false;
  return line[p] == '1' && line[p + 2] == '1' && line[p + 1] == line[p + 3] &&
         (line[p + 1] == '\\' || line[p + 1] == '|');
}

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

  // Nothing is created before the input is read whole: a refused input
  // leaves every file as it was. The report sections written while reading
  // wait here until then.
  // Temporaries that a killed run of this stem left go first (those of a
  // run still going stay).
  textio::removeLeftoverOutputs(stem);
  textio::removeLeftoverOutputs("chan");
  std::ostringstream early;
  const std::string archName = stem + ".arch";
  std::ifstream arch = openInputFile(
      archName, s.id.wasCut && stem.size() == static_cast<std::size_t>(kCodeWidth)
                    ? "the identification code was cut to 20 characters"
                    : "");

  input::ArchiveReader reader;
  reader.in = &arch;
  reader.fileName = archName;
  Molecule& mol = s.molecule;
  s.header = input::readArchiveAtoms(reader, stem, mol, early, out);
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
  s.hasDipoleDerivatives = props.hasDipoleDerivatives;
  std::ostringstream aptText;
  if (props.hasDipoleDerivatives) {
    aptPopulation(mol, s.dipole, s.id.code, early, out, aptText, s.aptCharges);
  } else {
    std::fill(s.dipole.begin(), s.dipole.end(), 0.0);
  }
  input::readArchiveForceField(reader, mol, s.hessian, s.gradient);
  // Only the first entry is read; say so when another one follows (its first
  // line may be the one the reader holds).
  bool another = reader.lineNumber > 1 && startsEntry(reader.line);
  for (std::string line; !another && std::getline(arch, line);) another = startsEntry(line);
  if (another) out << ' ' << archName << " holds more than one entry: only the first is read\n";
  arch.close();

  files.report = openOutputFile(stem + ".out");
  std::ostream& report = files.report->stream();
  report << early.str();
  setInterruptedReport(files.report.get());
  if (props.hasDipoleDerivatives) {
    const textio::HeldSignals held;  // whole or not at all
    auto apt = openOutputFile(stem + ".apt.xyz");
    apt->stream() << aptText.str();
    apt->commit();
  }
  s.triangle = s.hessian;
  const int e = std::min(s.externalModeCount, n);

  // Both diagonalisations of the parent need only F and the masses: they
  // run on threads of their own from here, beside the internal part, and
  // are taken where their results are first needed. The Cartesian one
  // overwrites the triangle (F holds the force constants from here on).
  expandTriangle(s.hessian, n, s.f);
  std::vector<double> cartesianWork1(static_cast<std::size_t>(n)),
      cartesianWork2(static_cast<std::size_t>(n));
  eigen::EigenStatus cartesianStatus;
  std::future<void> cartesianSolve = std::async(std::launch::async, [&] {
    eigen::solveSymmetricEigen(n, n, n * (n + 1) / 2, s.hessian, s.eigenvalues, s.eigenvectors,
                               cartesianWork1, cartesianWork2, cartesianStatus);
  });
  // Projected as the analysis will be: not when atoms are held fixed.
  const bool projectParent =
      s.options.project && thermo::findFixedAtoms(mol.atomCount, s.triangle).empty();
  vib::ModeSolve parentSolve;
  vib::startModeSolve(parentSolve, mol, mol.massPerCoordinate, s.f, projectParent);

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
  s.internalCount = 0;
  if (!skip) internalPart(s, console, report);

  cartesianSolve.get();
  std::copy(cartesianWork1.begin(), cartesianWork1.end(), s.work.work1.begin());
  std::copy(cartesianWork2.begin(), cartesianWork2.end(), s.work.work2.begin());
  s.work.status = cartesianStatus;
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
    std::ostringstream xyznew;
    const EnergyChange step = newtonRaphsonStep(s.eigenvalues, s.eigenvectors, e, s.gradient, s.f,
                                                mol, name, report, out, xyznew, s.inverseHessian, s.shift);
    s.results.newtonRaphson = results::NewtonRaphsonStep{step.lin, step.quad, step.total, s.shift};
    const textio::HeldSignals held;  // whole or not at all
    auto file = openOutputFile(name);
    file->stream() << xyznew.str();
    file->commit();
  }
  files.report->check();

  textio::freeWrite(out);
  textio::freeWrite(out, " Frequencies & IR-intensities are calculated");
  textio::freeWrite(out, "   for masses of most abundant isotopes");
  writeAtomsAndMasses(mol, report);

  files.nomos = openOutputFile(stem + ".nomos.xyz");
  RunStreams streams{&console, &report, &files.nomos->stream()};

  s.modeFileSwitch = 0;
  const std::array<double, 3> rotational =
      vib::computeRotationalConstants(mol.atomCount, mol, mol.massPerCoordinate, report, out);
  if (s.options.project && !projectParent) {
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
  vib::AnalysisInput parentInput = analysisInput(s, streams);
  parentInput.solved = &parentSolve;
  vib::analyzeNormalModes(parentInput, s.work, s.eigenvalues, s.eigenvectors);
  s.modeFileSwitch += n - e;
  std::copy_n(s.eigenvectors.begin(), static_cast<std::size_t>(n) * n, s.referenceModes.begin());
  recordPass(s, {}, rotational);
  files.nomos->commit();
  files.report->check();
  const int written = s.internalCount != 0 ? s.internalCount : n - e;
  if (const int stale = removeStaleModeFiles(stem, written); stale > 0)
    out << " removed " << stale << " mode files of an earlier run: " << stem << ".nomo."
        << written + 1 << ".xyz and above\n";

  isotopomerLoop(s, streams);
  vib::finishNormalModeFiles(s.work.modeFiles);
  {
    // An interrupt waits for the result files: each is whole or not there.
    const textio::HeldSignals held;
    writeResultFiles(s, out);
    writeAnswers(s, console);
  }
  textio::checkConsoleOutput(out);
  files.report->commit();
}

// The line a stopped run's report ends with: the message of the exception
// being handled (none for a stop that wrote its own).
std::string stopMessage() {
  try {
    throw;
  } catch (const textio::RunError& error) {
    return error.alreadyReported ? std::string() : std::string(error.what());
  } catch (const std::exception& error) {
    return std::string("internal error: ") + error.what();
  } catch (...) {
    return "internal error";
  }
}

// A run that stops after its report exists keeps it, ending with the reason.
void keepStoppedRun(Files& files, const std::string& message, std::ostream& err) {
  setInterruptedReport(nullptr);
  for (std::unique_ptr<textio::OutFile>* file : {&files.nomos, &files.report}) {
    if (!*file || !(*file)->isOpen()) continue;
    try {
      if (file == &files.report && !message.empty())
        (*file)->stream() << " vibmol: " << message << '\n';
      (*file)->commit();
    } catch (const textio::RunError& error) {
      err << "vibmol: " << error.what() << '\n';
    }
  }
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
  // A size limit makes a write fail with its reason instead of killing the run.
  ::signal(SIGXFSZ, SIG_IGN);
  textio::commitOutputsOnSignals(onInterrupt);
  try {
    auto state = std::make_unique<RunState>();
    state->options = command.options;
    state->script = scriptedAnswers(command.options);
    run(*state, console, files);
    setInterruptedReport(nullptr);
    return 0;
  } catch (...) {
    // Whatever was written stays, committed, the report ending with the reason.
    out.flush();
    const std::string message = stopMessage();
    const int status = textio::failureStatus("vibmol", err);
    keepStoppedRun(files, message, err);
    return status;
  }
}

}  // namespace vibmol::driver
