// Output files written whole or not at all, for both programs.
//
// An OutFile writes to a hidden temporary ".<name>.tmp<pid>" in the target's
// folder and renames it over the target on commit(): a killed or failed run
// never leaves a cut file that looks complete, the previous file stays until
// the new one is whole, and a target that is a symbolic link is replaced
// itself, never written through. Every write and the close are checked; a
// failure is a RunError naming the target and the reason, and the temporary
// is removed on every error path. No fsync: the guarantee is against killed
// and failed runs, not against power loss.
//
// Every open OutFile is listed in one process-wide registry, so that a
// signal handler (commitOutputsOnSignals) can commit them all before the
// process exits.
#pragma once

#include <signal.h>

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace vibmol::textio {

// The streambuf under an OutFile: a large buffer over a file descriptor,
// written out in big chunks. A failed write keeps its errno and turns every
// later write into a failure (the ostream sees badbit).
class FdBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 18;  // 256 KiB

  FdBuffer();
  void attach(int fd);
  int fd() const { return fd_; }
  int error() const { return error_; }  // errno of the first failed write, 0 if none
  // Writes the buffered characters out; false (error() set) on a failure.
  // Only async-signal-safe calls: the signal commit uses it too.
  bool drain() noexcept;
  // Closes the descriptor (after drain); false (error() set) on a failure.
  bool close() noexcept;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool writeAll(const char* s, std::size_t n) noexcept;
  std::unique_ptr<char[]> data_;
  int fd_ = -1;
  int error_ = 0;
};

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that the
// signal commit meets a piece of output whole or not at all (a mode file, a
// block of the collection file). Nests.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t saved_;  // the mask before
};

// A file written outside the signal commit, on a thread of its own: the
// commit waits for every such write in progress and lets no new one start,
// so that a file written so is whole or not there. Holds the signals in its
// thread while it lasts. A write that is not started() must not be made.
class BackgroundWrite {
 public:
  BackgroundWrite();
  ~BackgroundWrite();
  BackgroundWrite(const BackgroundWrite&) = delete;
  BackgroundWrite& operator=(const BackgroundWrite&) = delete;
  bool started() const { return started_; }

 private:
  HeldSignals held_;
  bool started_ = false;
};

class OutFile {
 public:
  // Creates the temporary beside `path` (the name used in messages, as the
  // caller gave it). Permissions are those of a plain create (0666 less the
  // umask); a regular file already at the target keeps its permission bits.
  // Throws RunError "<path>: cannot create the file (<reason>)".
  explicit OutFile(std::string path);
  // Abandons the file unless it was committed: the target stays as it was.
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  std::ostream& stream() { return stream_; }
  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return temporary_; }
  bool isOpen() const { return open_; }
  // Whether a write has failed so far.
  bool failed() const { return buffer_.error() != 0; }
  // Throws RunError "<path>: cannot write the file (<reason>)" when a write
  // has failed (the file stays open: commit or abandon it afterwards).
  void check() const;
  // Writes out, closes and renames the temporary over the target. On any
  // failure the temporary is removed, the target is unchanged and RunError
  // names the file and the reason. Does nothing when no longer open.
  void commit();
  // Closes and removes the temporary; the target stays as it was.
  void abandon() noexcept;

 private:
  friend struct OutFileRegistry;
  // The signal handler's commit: async-signal-safe calls only.
  void commitFromSignal() noexcept;

  std::string path_;
  std::string temporary_;
  FdBuffer buffer_;
  std::ostream stream_;
  bool open_ = false;
  OutFile* prev_ = nullptr;  // registry links
  OutFile* next_ = nullptr;
};

// The hidden temporary name of `path`: ".<name>.tmp<pid>" in its folder.
std::string temporaryNameOf(std::string_view path, long pid);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that call `beforeCommit`
// (may be null) with the signal number, then commit every open OutFile (one
// whose write failed is removed instead) and exit with status 128 + signo.
// The hook runs inside the signal handler: it may append plain text to an
// open OutFile's stream (as "interrupted" at the end of a report) and must
// neither throw nor allocate. While an OutFile writes out, opens, commits or
// abandons, the three signals wait, so the handler always sees whole chunks.
void commitOutputsOnSignals(void (*beforeCommit)(int signo));

// Flushes the console stream (and, for std::cout, the C stdout under it) and
// throws RunError "console: cannot write to standard output (<reason>)" when
// a write to it has failed, e.g. with standard output on a full device.
void checkConsoleOutput(std::ostream& console);

// Removes the temporaries ".<stem>.<anything>.tmp<digits>" that a killed run
// of the same stem left in the stem's folder (the stem may carry a folder:
// "runs/water"). Temporaries of this process that are still open, and those
// of another process that is still running, are kept. Returns how many were
// removed.
int removeLeftoverOutputs(std::string_view stem);

}  // namespace vibmol::textio
