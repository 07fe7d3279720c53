// Output files: written to a hidden temporary, renamed over the target on
// commit, never through a link, every failure naming the file and leaving
// the previous target as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "textio/outfile.hpp"
#include "textio/textio.hpp"

namespace tx = vibmol::textio;
namespace fs = std::filesystem;

namespace {

// Exercises OutFile, the removal of leftovers, the commit on a signal and the console check on
// real files, judged by what a directory holds afterwards. A Folder gives a test its own
// directory, whose complete list of names, hidden ones included, is compared along with the
// contents read by slurp. Steps that change the process for good, such as a file-size limit, a
// signal or a redirected standard output, run through inChild. There the child sends its findings
// down a pipe and the parent asserts, because an expectation that fails in the child would not
// reach the parent's result.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vibmol-outfile-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole run.
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the test uses it.
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
    return out;
  }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a match with non-empty text also
// proves that the file exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text of a known size and content, built without the layer under test.
std::string pattern(std::size_t size, char salt) {
  std::string s(size, ' ');
  // Lines hold 60 letters and a newline. The step of 7 shares no factor with 26, so the text
  // repeats only after 26 * 61 = 1586 bytes and a dropped or shifted block shows up. With salt 3
  // the first two letters are 'd' (3) and 'k' (10).
  for (std::size_t i = 0; i < size; ++i)
    s[i] = (i % 61 == 60) ? '\n' : static_cast<char>('a' + (i * 7 + salt) % 26);
  return s;
}

// Runs `body` in a forked child and returns what it wrote to the pipe and its
// wait status; the child leaves with _exit so that nothing of the test
// runner runs twice.
struct ChildResult {
  std::string message;
  int status = 0;
};
ChildResult inChild(const std::function<void(int fd)>& body) {
  int pipefd[2];
  if (pipe(pipefd) != 0) std::abort();
  // Text still buffered at the fork would exist in both processes, and a flush of std::cout in the
  // child could write it again.
  std::cout.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    body(pipefd[1]);
    // Locals of body are gone by now, so an OutFile declared there has run its destructor; a body
    // that calls _exit itself skips that.
    _exit(0);
  }
  // read reports the end only when no write end is open, so the loop below would hang if the
  // parent kept its own.
  close(pipefd[1]);
  ChildResult r;
  char buf[512];
  // The pipe is drained before waitpid: a child blocked on a full pipe could not exit, and both
  // processes would wait for good.
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) r.message.append(buf, n);
  close(pipefd[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

// Writes straight to the descriptor, since _exit flushes no stream buffer. A file-size limit set
// in the child does not apply to a pipe, so the message still gets through.
void send(int fd, const std::string& text) {
  const ssize_t n = ::write(fd, text.data(), text.size());
  (void)n;
}

TEST(OutFile, WritesToAHiddenTemporaryAndRenamesOnCommit) {
  Folder dir;
  dir.write("water.out", "the previous report\n");
  const std::string target = dir.file("water.out");
  // Small pieces, one piece larger than the buffer, and single characters.
  const std::string big = pattern(tx::FdBuffer::kCapacity + 12345, 3);
  const std::string expected = "header line\n" + big + "x\n" + pattern(1000, 5);
  {
    tx::OutFile out(target);
    EXPECT_EQ(out.temporaryPath(), dir.file(".water.out.tmp" + std::to_string(getpid())));
    out.stream() << "header line\n";
    out.stream().write(big.data(), static_cast<std::streamsize>(big.size()));
    out.stream().put('x');
    out.stream() << '\n' << pattern(1000, 5);
    out.stream().flush();
    // Until the commit the old report stands and the new text is hidden.
    EXPECT_EQ(slurp(target), "the previous report\n");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"water.out", ".water.out.tmp" +
                                                                   std::to_string(getpid())}));
    out.commit();
    EXPECT_FALSE(out.isOpen());
  }
  EXPECT_EQ(slurp(target), expected);
  EXPECT_EQ(dir.names(), std::set<std::string>{"water.out"});
}

// Renaming over a link replaces the directory entry itself, whereas opening the target for writing
// would follow the link and alter or create the file it points to.
TEST(OutFile, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
  const struct {
    const char* name;
    bool outsideExists;
  } cases[] = {{"a link to a file", true}, {"a dangling link", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder dir, elsewhere;
    const std::string outside = elsewhere.file("precious.txt");
    if (c.outsideExists) elsewhere.write("precious.txt", "keep me\n");
    fs::create_symlink(outside, dir.file("chan.1"));
    {
      tx::OutFile out(dir.file("chan.1"));
      out.stream() << "K 1 2\n";
      out.commit();
    }
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir.file("chan.1"))));
    EXPECT_EQ(slurp(dir.file("chan.1")), "K 1 2\n");
    if (c.outsideExists) {
      EXPECT_EQ(slurp(outside), "keep me\n");
    } else {
      EXPECT_FALSE(fs::exists(outside));
    }
  }
}

TEST(OutFile, AFailedWriteLeavesThePreviousTargetAndNamesTheFile) {
  Folder dir;
  dir.write("water.out", "the previous report\n");
  const std::string target = dir.file("water.out");
  // A file-size limit in a child: writes beyond 64 KiB fail with EFBIG.
  const ChildResult r = inChild([&](int fd) {
    // By default SIGXFSZ kills the process at a write past the limit; when it is ignored, write
    // returns EFBIG and OutFile can report it.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      tx::OutFile out(target);
      const std::string text = pattern(677000, 1);
      out.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
      // A failed write marks the stream bad without throwing, so commit has to raise the error and
      // must not rename a temporary that holds at most 65536 of the 677000 bytes.
      out.commit();
      send(fd, "committed");
    } catch (const tx::RunError& e) {
      send(fd, e.what());
    }
  });
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  EXPECT_EQ(r.message, target + ": cannot write the file (" + std::strerror(EFBIG) + ")");
  EXPECT_EQ(slurp(target), "the previous report\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"water.out"});
}

TEST(OutFile, CheckReportsAFailedWriteBeforeTheCommit) {
  Folder dir;
  const std::string target = dir.file("m.nomos.xyz");
  const ChildResult r = inChild([&](int fd) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Declared outside the try block, so it outlives the catch and is destroyed when the body
    // returns, before inChild calls _exit; that destructor removes the temporary.
    tx::OutFile out(target);
    try {
      out.check();  // nothing failed yet
      const std::string text = pattern(tx::FdBuffer::kCapacity + 1, 2);
      out.stream() << text;
      send(fd, out.stream().bad() ? "bad;" : "good;");
      out.check();
      send(fd, "no error");
    } catch (const tx::RunError& e) {
      send(fd, e.what());
    }
  });
  EXPECT_EQ(r.message, "bad;" + target + ": cannot write the file (" + std::strerror(EFBIG) + ")");
  // The child's OutFile was abandoned when it went out of scope.
  EXPECT_TRUE(dir.names().empty());
}

TEST(OutFile, FailuresToCreateOrReplaceNameTheFileAndLeaveNoTemporary) {
  Folder dir;
  fs::create_directory(dir.file("water.out"));  // a folder where the report goes
  try {
    tx::OutFile out(dir.file("water.out"));
    out.stream() << "text\n";
    // The temporary is created beside the folder without trouble, so the clash appears only here:
    // a file cannot be renamed over a directory (EISDIR).
    out.commit();
    FAIL() << "no error";
  } catch (const tx::RunError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir.file("water.out") + ": cannot replace the file (" + std::strerror(EISDIR) + ")");
  }
  EXPECT_EQ(dir.names(), std::set<std::string>{"water.out"});
  try {
    // The temporary belongs in the target's own folder, so a missing folder already fails in the
    // constructor, and the message names the target.
    tx::OutFile out(dir.file("missing/water.out"));
    FAIL() << "no error";
  } catch (const tx::RunError& e) {
    EXPECT_EQ(std::string(e.what()), dir.file("missing/water.out") +
                                         ": cannot create the file (" + std::strerror(ENOENT) + ")");
  }
}

TEST(OutFile, AbandonAndDestructionRemoveTheTemporary) {
  Folder dir;
  dir.write("water.apt.xyz", "old\n");
  {
    tx::OutFile out(dir.file("water.apt.xyz"));
    out.stream() << pattern(100000, 4);
    out.stream().flush();
    out.abandon();
    EXPECT_FALSE(out.isOpen());
    out.commit();  // nothing left to commit
  }
  EXPECT_EQ(dir.names(), std::set<std::string>{"water.apt.xyz"});
  {
    tx::OutFile out(dir.file("water.apt.xyz"));
    out.stream() << "never committed\n";
  }
  EXPECT_EQ(dir.names(), std::set<std::string>{"water.apt.xyz"});
  EXPECT_EQ(slurp(dir.file("water.apt.xyz")), "old\n");
}

TEST(OutFile, PermissionsAreThoseOfAPlainCreate) {
  Folder dir;
  const struct {
    mode_t umask;
    mode_t expected;
  } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
  // umask can be read only by setting it and belongs to the whole process, so the old value is
  // kept for restoring.
  const mode_t saved = umask(022);
  int k = 0;
  for (const auto& c : cases) {
    // 0666 & ~027 gives 0640. A private mode of 0600 carried over from the temporary would fail in
    // three of the four cases.
    umask(c.umask);
    const std::string name = dir.file("f" + std::to_string(k++));
    // What a plain create makes under this umask, for comparison.
    const int fd = ::open((name + ".plain").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
    tx::OutFile out(name);
    out.commit();
    struct stat made, plain;
    ASSERT_EQ(stat(name.c_str(), &made), 0);
    ASSERT_EQ(stat((name + ".plain").c_str(), &plain), 0);
    EXPECT_EQ(made.st_mode & 07777, c.expected) << std::oct << c.umask;
    EXPECT_EQ(made.st_mode & 07777, plain.st_mode & 07777) << std::oct << c.umask;
  }
  umask(saved);
  // A regular file already there keeps its permission bits.
  dir.write("kept", "old\n");
  // Under the common umask 022 a new file would get 0644, so 0604 has to come from the file being
  // replaced.
  ASSERT_EQ(chmod(dir.file("kept").c_str(), 0604), 0);
  tx::OutFile out(dir.file("kept"));
  out.stream() << "new\n";
  out.commit();
  struct stat st;
  ASSERT_EQ(stat(dir.file("kept").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(OutFile, LeftoversOfAKilledRunOfTheSameStemAreRemoved) {
  Folder dir;
  const std::string dead = "2147483000";  // above any pid_max: no such process
  const std::string live = std::to_string(getppid());
  // The third name ends in 72147483000, more than a 32-bit integer holds; it must count as a dead
  // process and not wrap round to some other number. Our own number does not protect the last
  // name, since no OutFile is open on it.
  const std::set<std::string> gone = {
      ".water.out.tmp" + dead,
      ".water.nomo.12.xyz.tmp" + dead,
      ".water.apt.xyz.tmp7" + dead,
      ".water.xyznew.tmp" + std::to_string(getpid()),  // ours, but not open
  };
  const std::set<std::string> kept = {
      "water.out",                        // the outputs themselves
      ".water.out.tmp" + live,            // a run still going
      ".waterx.out.tmp" + dead,           // another stem
      ".water.out.tmp",                   // no pid
      ".water.out.tmp12a",                // not a pid
      ".water.tmp" + dead,                // no output name after the stem
      "water.out.tmp" + dead,             // not hidden
      ".chan.1.tmp" + dead,               // the fixed names have their own stem
  };
  for (const auto& n : gone) dir.write(n, "x");
  for (const auto& n : kept) dir.write(n, "x");
  // Stays open until the test ends, so the sweep meets a temporary with our own number that it has
  // to spare.
  tx::OutFile open(dir.file("water.nomos.xyz"));  // this run's own, open
  std::set<std::string> expected = kept;
  expected.insert(".water.nomos.xyz.tmp" + std::to_string(getpid()));

  EXPECT_EQ(tx::removeLeftoverOutputs(dir.file("water")), static_cast<int>(gone.size()));
  EXPECT_EQ(dir.names(), expected);
  EXPECT_EQ(tx::removeLeftoverOutputs(dir.file("chan")), 1);
  EXPECT_FALSE(fs::exists(dir.file(".chan.1.tmp" + dead)));
}

// The signal hook appends a line to the report, as the driver's does.
tx::OutFile* hookReport = nullptr;
void appendInterrupted(int signo) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, " interrupted by signal %d\n", signo);
  hookReport->stream().write(line, n);
}

TEST(OutFile, ASignalCommitsEveryOpenOutputAndExitsWith128PlusItsNumber) {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    Folder dir;
    dir.write("w.out", "previous\n");
    dir.write("w.nomos.xyz", "previous modes\n");
    const std::string big = pattern(tx::FdBuffer::kCapacity * 2 + 77, 9);
    const ChildResult r = inChild([&](int) {
      tx::commitOutputsOnSignals(appendInterrupted);
      tx::OutFile report(dir.file("w.out"));
      tx::OutFile modes(dir.file("w.nomos.xyz"));
      {
        tx::OutFile done(dir.file("w.apt.xyz"));
        done.stream() << "apt\n";
        done.commit();
      }
      // The hook receives only the signal number and finds the report through this global, so it
      // must be set before the signal is raised.
      hookReport = &report;
      // More than two full buffers leave a part of the text in memory when the signal comes, so
      // the commit must flush before it renames.
      report.stream() << "report so far\n" << big;
      modes.stream() << "modes so far\n";
      raise(signo);
      _exit(99);  // not reached
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    // SIGINT gives 130, SIGTERM 143 and SIGHUP 129.
    EXPECT_EQ(WEXITSTATUS(r.status), 128 + signo);
    EXPECT_EQ(slurp(dir.file("w.out")),
              "report so far\n" + big + " interrupted by signal " + std::to_string(signo) + "\n");
    EXPECT_EQ(slurp(dir.file("w.nomos.xyz")), "modes so far\n");
    EXPECT_EQ(slurp(dir.file("w.apt.xyz")), "apt\n");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"w.out", "w.nomos.xyz", "w.apt.xyz"}));
  }
}

TEST(ConsoleOutput, AFailedWriteToStandardOutputIsAnError) {
  // Where the failure is met: at a prompt's flush the reason is still known;
  // after a flush elsewhere has failed, only that it failed.
  const struct {
    const char* name;
    std::function<void()> run;
    std::string reason;
  } cases[] = {
      {"at a prompt",
       [] {
         std::istringstream in("y\n");
         tx::Console console(in, std::cout);
         static const tx::EditList skip("(' skip internal part ',$)");
         console.prompt(skip);
       },
       std::strerror(ENOSPC)},
      {"at the end",
       [] { tx::checkConsoleOutput(std::cout << " the last line\n"); },
       std::strerror(ENOSPC)},
      {"after a failed flush",
       [] {
         std::cout << " a line\n" << std::flush;
         tx::checkConsoleOutput(std::cout);
       },
       "write error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult r = inChild([&](int fd) {
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0) {
        send(fd, "no /dev/full");
        return;
      }
      // std::cout writes to descriptor 1, so its flushes now fail with ENOSPC; the parent's own
      // descriptor is not touched.
      dup2(full, 1);
      try {
        c.run();
        send(fd, "no error");
      } catch (const tx::RunError& e) {
        send(fd, e.what());
      }
    });
    // The skip is made in the parent, since one made in the child would be lost.
    if (r.message == "no /dev/full") GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(r.message, "console: cannot write to standard output (" + c.reason + ")");
  }

  std::ostringstream fine;
  fine << "text";
  EXPECT_NO_THROW(tx::checkConsoleOutput(fine));
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_THROW(tx::checkConsoleOutput(broken), tx::RunError);
}

}  // namespace
