// Output files written to a hidden temporary and renamed over their name.
#include "textio/outfile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "textio/textio.hpp"

namespace vibmol::textio {
namespace {

std::string reason(int error) { return std::strerror(error); }

// The signals that commit the open outputs. While an output changes state
// they are held back, so that the handler never meets a half-written chunk
// or a half-linked registry.
sigset_t commitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void (*volatile beforeCommitHook)(int) = nullptr;

// Lock-free, and so usable in the signal handler.
std::atomic<int> backgroundWrites{0};
std::atomic<bool> commitBegun{false};

}  // namespace

BackgroundWrite::BackgroundWrite() {
  backgroundWrites.fetch_add(1);
  if (commitBegun.load()) {
    backgroundWrites.fetch_sub(1);
    return;
  }
  started_ = true;
}

BackgroundWrite::~BackgroundWrite() {
  if (started_) backgroundWrites.fetch_sub(1);
}

HeldSignals::HeldSignals() {
  const sigset_t set = commitSignals();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

HeldSignals::~HeldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

// ---------------------------------------------------------------------------
// The registry: an intrusive list, changed only with the signals held.

struct OutFileRegistry {
  static OutFile*& head() {
    static OutFile* first = nullptr;
    return first;
  }
  static void add(OutFile& f) {
    f.prev_ = nullptr;
    f.next_ = head();
    if (head() != nullptr) head()->prev_ = &f;
    head() = &f;
  }
  static void remove(OutFile& f) {
    if (f.prev_ != nullptr) f.prev_->next_ = f.next_;
    else if (head() == &f) head() = f.next_;
    if (f.next_ != nullptr) f.next_->prev_ = f.prev_;
    f.prev_ = f.next_ = nullptr;
  }
  static bool holds(std::string_view temporary) {
    for (OutFile* f = head(); f != nullptr; f = f->next_)
      if (f->temporaryPath() == temporary) return true;
    return false;
  }
  static void commitAllFromSignal() noexcept {
    for (OutFile* f = head(); f != nullptr; f = f->next_) f->commitFromSignal();
  }
};

namespace {

extern "C" void onCommitSignal(int signo) {
  const int saved = errno;
  // Background writes finish their file first; no new one starts.
  commitBegun.store(true);
  while (backgroundWrites.load() > 0) {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  if (void (*hook)(int) = beforeCommitHook) hook(signo);
  OutFileRegistry::commitAllFromSignal();
  errno = saved;
  _exit(128 + signo);
}

}  // namespace

// ---------------------------------------------------------------------------
// FdBuffer

FdBuffer::FdBuffer() : data_(new char[kCapacity]) { setp(data_.get(), data_.get() + kCapacity); }

void FdBuffer::attach(int fd) {
  fd_ = fd;
  error_ = 0;
  setp(data_.get(), data_.get() + kCapacity);
}

bool FdBuffer::writeAll(const char* s, std::size_t n) noexcept {
  if (error_ != 0) return false;
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  while (n > 0) {
    const ssize_t w = ::write(fd_, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (w == 0) {  // no progress and no reason: call it an I/O error
      error_ = EIO;
      return false;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool FdBuffer::drain() noexcept {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  const bool ok = n == 0 ? error_ == 0 : writeAll(pbase(), n);
  // Written or lost: either way the buffer starts over (after a failure
  // nothing more reaches the file).
  setp(data_.get(), data_.get() + kCapacity);
  return ok;
}

bool FdBuffer::close() noexcept {
  if (fd_ < 0) return error_ == 0;
  const int fd = fd_;
  fd_ = -1;
  // A close that fails (EINTR included: the descriptor is gone on Linux)
  // may have lost written data.
  if (::close(fd) != 0 && error_ == 0) error_ = errno;
  return error_ == 0;
}

FdBuffer::int_type FdBuffer::overflow(int_type c) {
  {
    HeldSignals held;
    if (!drain()) return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize FdBuffer::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  if (error_ != 0) return 0;
  const std::size_t count = static_cast<std::size_t>(n);
  if (count <= static_cast<std::size_t>(epptr() - pptr())) {
    // The copy comes before the pointer moves: a signal in between sees the
    // buffer without this piece, never with half of it.
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(n));
    return n;
  }
  HeldSignals held;
  if (!drain()) return 0;
  if (count >= kCapacity) return writeAll(s, count) ? n : 0;
  std::memcpy(pptr(), s, count);
  pbump(static_cast<int>(n));
  return n;
}

int FdBuffer::sync() {
  HeldSignals held;
  return drain() ? 0 : -1;
}

// ---------------------------------------------------------------------------
// OutFile

std::string temporaryNameOf(std::string_view path, long pid) {
  const std::size_t slash = path.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  const std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(folder) + "." + std::string(name) + ".tmp" + std::to_string(pid);
}

OutFile::OutFile(std::string path)
    : path_(std::move(path)), temporary_(temporaryNameOf(path_, getpid())), stream_(&buffer_) {
  // A plain create's permissions; a regular file at the target keeps its
  // own, as a truncating open would have kept them.
  mode_t mode = 0666;
  struct stat target;
  if (::lstat(path_.c_str(), &target) == 0 && S_ISREG(target.st_mode))
    mode = target.st_mode & 07777;

  HeldSignals held;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    // O_EXCL never follows a link planted at the temporary's name; a
    // leftover of an earlier process with this pid is removed and the
    // create tried once more.
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && attempt == 0) ::unlink(temporary_.c_str());
    else if (fd < 0) break;
  }
  if (fd < 0)
    throw RunError(located(path_, 0, "cannot create the file (" + reason(errno) + ")"));
  if (mode != 0666 && ::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary_.c_str());
    throw RunError(located(path_, 0, "cannot create the file (" + reason(error) + ")"));
  }
  buffer_.attach(fd);
  open_ = true;
  OutFileRegistry::add(*this);
}

OutFile::~OutFile() { abandon(); }

void OutFile::check() const {
  if (failed())
    throw RunError(located(path_, 0, "cannot write the file (" + reason(buffer_.error()) + ")"));
}

void OutFile::commit() {
  int error = 0;
  const char* what = "cannot write the file";
  {
    HeldSignals held;
    if (!open_) return;
    OutFileRegistry::remove(*this);
    open_ = false;
    const bool written = buffer_.drain();
    if (buffer_.close() && written) {
      if (::rename(temporary_.c_str(), path_.c_str()) == 0) return;
      error = errno;
      what = "cannot replace the file";
    } else {
      error = buffer_.error();
    }
    ::unlink(temporary_.c_str());
  }
  stream_.setstate(std::ios::badbit);
  throw RunError(located(path_, 0, std::string(what) + " (" + reason(error) + ")"));
}

void OutFile::abandon() noexcept {
  HeldSignals held;
  if (!open_) return;
  OutFileRegistry::remove(*this);
  open_ = false;
  buffer_.close();
  ::unlink(temporary_.c_str());
  stream_.setstate(std::ios::badbit);
}

void OutFile::commitFromSignal() noexcept {
  if (!open_) return;
  open_ = false;
  const bool written = buffer_.drain();
  if (!buffer_.close() || !written || ::rename(temporary_.c_str(), path_.c_str()) != 0)
    ::unlink(temporary_.c_str());
}

// ---------------------------------------------------------------------------

void commitOutputsOnSignals(void (*beforeCommit)(int signo)) {
  beforeCommitHook = beforeCommit;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onCommitSignal;
  action.sa_mask = commitSignals();  // one signal at a time
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &action, nullptr);
}

void checkConsoleOutput(std::ostream& console) {
  errno = 0;
  console.flush();
  int error = errno;
  bool failed = console.bad();
  if (&console == &std::cout) {
    // With the C and C++ streams in step, std::cout's text waits in stdout's
    // buffer, and only its flush meets a full device.
    errno = 0;
    if (std::fflush(stdout) != 0) {
      failed = true;
      error = errno;
    }
    if (std::ferror(stdout)) failed = true;
  }
  if (!failed) return;
  throw RunError(located("console", 0,
                         "cannot write to standard output (" +
                             (error != 0 ? reason(error) : std::string("write error")) + ")"));
}

int removeLeftoverOutputs(std::string_view stem) {
  const std::size_t slash = stem.rfind('/');
  const std::string folder =
      slash == std::string_view::npos ? std::string(".") : std::string(stem.substr(0, slash + 1));
  const std::string prefix =
      "." + std::string(slash == std::string_view::npos ? stem : stem.substr(slash + 1)) + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const long self = static_cast<long>(getpid());
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    const std::size_t tmp = name.rfind(".tmp");
    if (tmp == std::string_view::npos || tmp < prefix.size() || tmp + 4 == name.size()) continue;
    const std::string_view digits = name.substr(tmp + 4);
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const long pid = std::stol(std::string(digits));
    const std::string path = (slash == std::string_view::npos ? std::string() : folder) +
                             std::string(name);
    if (pid == self) {
      HeldSignals held;
      if (OutFileRegistry::holds(path)) continue;
    } else if (pid > 0 && pid <= 0x7fffffffL && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
      continue;  // that run is still going
    }
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace vibmol::textio
