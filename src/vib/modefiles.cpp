// Normal mode files: one block per mode in the collection file and one
// 21-frame animation file per mode, highest mode first.
//
// Each record is formatted straight into a buffer with the field writers of
// the edit lists "(F10.2)", "(A2,6F15.6)" and "(A2,3F15.6)" and a free-form
// integer, so the text is the same as through those lists; an animation file
// is written in one call. The title lines of a mode are formatted once.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "coords/cards.hpp"
#include "textio/outfile.hpp"
#include "vib/vib.hpp"

namespace vibmol::vib {

namespace {
constexpr int kFrames = 21;
constexpr double kPhaseStep = 0.3141592653589793;  // pi/10: frames 1 and 21 at rest
constexpr double kAmplitude = 0.3;                 // A

std::string modeFileName(std::string_view stem, int number, std::ostream& console) {
  const std::string digits = coords::threeDigitText(number, console);
  std::size_t start = 0;
  while (start < 2 && digits[start] == ' ') ++start;
  std::string name(stem);
  name += ".nomo.";
  name.append(digits, start);
  name += ".xyz";
  return name;
}

// Appends w characters and returns where they start.
char* grow(std::string& buf, int w) {
  const std::size_t at = buf.size();
  buf.resize(at + static_cast<std::size_t>(w));
  return buf.data() + at;
}

// The two title lines of a mode: the atom count as a free-form integer,
// then the frequency as (F10.2).
std::string titleLines(int atoms, double nu) {
  std::string t = " ";
  textio::formatInt(grow(t, 12), 12, atoms);
  t += '\n';
  textio::formatFixed(grow(t, 10), 10, 2, nu);
  t += '\n';
  return t;
}

// A2 as the edit-list writer gives it: right-justified, cut to two.
void appendSymbol(std::string& buf, std::string_view symbol) {
  char* f = grow(buf, 2);
  if (symbol.size() >= 2) {
    std::memcpy(f, symbol.data(), 2);
  } else {
    f[0] = ' ';
    f[1] = symbol.empty() ? ' ' : symbol[0];
  }
}

// One (A2,kF15.6) record.
void appendAtom(std::string& buf, std::string_view symbol, const double* values, int k) {
  appendSymbol(buf, symbol);
  char* f = grow(buf, 15 * k);
  for (int i = 0; i < k; ++i) textio::formatFixed(f + 15 * i, 15, 6, values[i]);
  buf += '\n';
}

// The block of one mode in the collection file.
void appendCollectionBlock(std::string& buf, const std::string& title, const Molecule& molecule,
                           const double* l) {
  buf += title;
  for (int a = 0; a < molecule.atomCount; ++a) {
    const double v[6] = {molecule.x[a], molecule.y[a], molecule.z[a],
                         l[3 * a],      l[3 * a + 1],  l[3 * a + 2]};
    appendAtom(buf, molecule.symbolOf(a), v, 6);
  }
}

// The animation of one mode: 21 frames along sin(phase) * A * L.
void formatAnimation(std::string& buf, const std::string& title, const Molecule& molecule,
                     const double* l) {
  buf.clear();
  double phase = 0.0;
  for (int frame = 0; frame < kFrames; ++frame) {
    const double s = std::sin(phase) * kAmplitude;
    buf += title;
    for (int a = 0; a < molecule.atomCount; ++a) {
      const double v[3] = {molecule.x[a] + s * l[3 * a], molecule.y[a] + s * l[3 * a + 1],
                           molecule.z[a] + s * l[3 * a + 2]};
      appendAtom(buf, molecule.symbolOf(a), v, 3);
    }
    phase += kPhaseStep;
  }
}

[[noreturn]] void fail(const std::string& name, const char* what, int error) {
  throw textio::RunError(
      textio::located(name, 0, std::string(what) + " (" + std::strerror(error) + ")"));
}

// Written whole to a hidden temporary and renamed over the name, as every
// output is, but outside the signal commit (possibly by another thread): an
// interrupt waits for the file being written (BackgroundWrite); a run killed
// outright leaves a temporary, never a cut file, which the next run removes.
void writeWhole(const std::string& name, const std::string& text) {
  const std::string temporary = textio::temporaryNameOf(name, static_cast<long>(getpid()));
  ::unlink(temporary.c_str());  // a leftover of an earlier process with this pid
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(name, "cannot create the file", errno);
  std::size_t done = 0;
  int error = 0;
  while (done < text.size() && error == 0) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w > 0) done += static_cast<std::size_t>(w);
    else if (w == 0) error = EIO;
    else if (errno != EINTR) error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail(name, "cannot write the file", error);
  }
  if (::rename(temporary.c_str(), name.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    fail(name, "cannot replace the file", error);
  }
}

// The commit signals go to the run's own thread, never to a writer of these
// files, so that the signal commit never runs beside a write.
void holdCommitSignalsInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

// Everything the mode files need, owned, so that they can be written while
// the caller's storage changes; and what went wrong in each part.
struct ModeFileSet {
  Molecule molecule;
  std::vector<std::string> names;   // file t-1 = mode k = count - t
  std::vector<std::string> titles;  // the two title lines of file t-1
  std::vector<double> modes;        // the modes handed over, ld n
  int n = 0;
  std::vector<std::exception_ptr> failure;  // per part
  std::vector<int> failedAt;                // the file number it failed at

  int count() const { return static_cast<int>(names.size()); }
  const double* mode(int k) const {
    return modes.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
  }

  void writeCollection(std::ostream& nomos) const {
    std::string buf;
    for (int t = 1; t <= count(); ++t) {
      buf.clear();
      appendCollectionBlock(buf, titles[static_cast<std::size_t>(t - 1)], molecule,
                            mode(count() - t));
      nomos.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
  }

  // Files part+1, part+1+parts, ...; `current` is the one being written.
  void writeFiles(int part, int parts, int& current) const {
    std::string buf;
    for (int t = part + 1; t <= count(); t += parts) {
      current = t;
      const auto at = static_cast<std::size_t>(t - 1);
      formatAnimation(buf, titles[at], molecule, mode(count() - t));
      const textio::BackgroundWrite write;
      if (!write.started()) return;  // the run is being interrupted
      writeWhole(names[at], buf);
    }
  }
};

namespace {

// The file names are made first, in order, so that a number above 999 stops
// the run (with its message on the console) before anything is written.
std::shared_ptr<ModeFileSet> prepare(std::string_view stem, int count,
                                     std::span<const double> frequencies,
                                     std::span<const double> modes, int n, int modeFileSwitch,
                                     const Molecule& molecule, std::ostream& console) {
  auto set = std::make_shared<ModeFileSet>();
  set->names.reserve(static_cast<std::size_t>(count));
  set->titles.reserve(static_cast<std::size_t>(count));
  for (int t = 1; t <= count; ++t) {
    set->names.push_back(modeFileName(stem, modeFileSwitch + t, console));
    set->titles.push_back(titleLines(molecule.atomCount, frequencies[static_cast<std::size_t>(count - t)]));
  }
  set->molecule = molecule;
  set->modes.assign(modes.begin(), modes.begin() + static_cast<std::ptrdiff_t>(count) * n);
  set->n = n;
  return set;
}

// Animation files are written by this many threads, file by file in turn:
// creating and writing some three hundred files costs the kernel about as
// much as formatting them.
constexpr int kParts = 3;

}  // namespace

void writeNormalModeFiles(std::string_view stem, int count, std::span<const double> frequencies,
                          std::span<const double> modes, int n, int modeFileSwitch,
                          const Molecule& molecule, std::ostream& nomos, std::ostream& console) {
  const auto set = prepare(stem, count, frequencies, modes, n, modeFileSwitch, molecule, console);
  set->writeCollection(nomos);
  int current = 0;
  set->writeFiles(0, 1, current);
}

void startNormalModeFiles(ModeFileJob& job, std::string_view stem, int count,
                          std::span<const double> frequencies, std::span<const double> modes,
                          int n, int modeFileSwitch, const Molecule& molecule,
                          std::ostream& nomos, std::ostream& console) {
  finishNormalModeFiles(job);
  const auto set = prepare(stem, count, frequencies, modes, n, modeFileSwitch, molecule, console);
  // The collection goes out from this thread, through the run's own file
  // (committed with the others); only the animation files are left to others.
  set->writeCollection(nomos);
  set->failure.assign(kParts, nullptr);
  set->failedAt.assign(kParts, 0);
  job.files = set;
  for (int part = 0; part < kParts; ++part) {
    auto work = [set, part] {
      int current = 0;
      try {
        set->writeFiles(part, kParts, current);
      } catch (...) {
        set->failure[static_cast<std::size_t>(part)] = std::current_exception();
        set->failedAt[static_cast<std::size_t>(part)] = current;
      }
    };
    try {
      job.parts.push_back(std::async(std::launch::async, [work] {
        holdCommitSignalsInThisThread();
        work();
      }));
    } catch (const std::system_error&) {
      work();  // no thread to be had: this part here and now
    }
  }
}

void finishNormalModeFiles(ModeFileJob& job) {
  for (std::future<void>& part : job.parts) part.get();
  job.parts.clear();
  const std::shared_ptr<ModeFileSet> set = std::move(job.files);
  if (!set) return;
  // The failure at the lowest file number is the run's error, as when the
  // files are written one after the other.
  std::exception_ptr first;
  int at = 0;
  for (std::size_t k = 0; k < set->failure.size(); ++k) {
    if (set->failure[k] && (!first || set->failedAt[k] < at)) {
      first = set->failure[k];
      at = set->failedAt[k];
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace vibmol::vib
