// What logsift leaves behind: nothing new when no entry is taken or the run
// fails, both files or neither, never a write through a link; and the memory
// a very long line costs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run/run_support.hpp"

namespace fs = std::filesystem;

namespace {

using runtest::readFile;
using runtest::TempDir;
using runtest::writeFile;

// The status stays -1 when the run can't be started or is ended by a signal, so it can't be taken
// for an exit code.
struct Child {
  int status = -1;
  long maxRssKb = 0;
  std::string out, err;
};

// Runs logsift with `args` in `dir`, `input` on its standard input, and an
// optional limit on the size of the files it writes (whose signal is then
// ignored, so that a write fails as on a full device).
Child runLogsift(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
                 rlim_t fileLimit = RLIM_INFINITY) {
  // Written before the fork, so the file is complete when the child opens it as its standard
  // input.
  writeFile(dir / "stdin.txt", input);
  const pid_t pid = fork();
  if (pid == 0) {
    // The codes 120 to 122 mark a failure in setting up the child, apart from the 0 and 1 the
    // tests expect of logsift. _exit skips the exit handlers and stream buffers copied from the
    // test process.
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    const int in = open("stdin.txt", O_RDONLY);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(121);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (fileLimit != RLIM_INFINITY) {
      // An ignored signal and a resource limit both survive execv, so they are set here for the
      // program to inherit. With SIGXFSZ ignored, a write past the limit fails with "File too
      // large" instead of killing the process.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{fileLimit, fileLimit};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<char*> argv;
    std::string program = LOGSIFT_BIN;
    argv.push_back(program.data());
    // argv needs pointers to writable characters, and args is const. The copy must not change once
    // its pointers are taken and must live until execv, which also needs the closing null pointer.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv doesn't search PATH, and the child has already changed folder, so a relative
    // LOGSIFT_BIN would be looked for inside the test folder.
    execv(program.c_str(), argv.data());
    _exit(122);
  }
  Child c;
  int raw = 0;
  rusage usage{};
  // A failed fork gives -1, which wait4 would read as "any child"; the test on pid keeps that call
  // from being made. The usage returned is that of this one child, which the memory test needs.
  if (pid > 0 && wait4(pid, &raw, 0, &usage) == pid) {
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Linux gives this peak in kilobytes.
    c.maxRssKb = usage.ru_maxrss;
  }
  // Read after the wait, when the child has ended and both files are complete.
  c.out = readFile(dir / "stdout.txt");
  c.err = readFile(dir / "stderr.txt");
  return c;
}

const std::set<std::string> kRunFiles = {"stdin.txt", "stdout.txt", "stderr.txt"};

// Folders and links are listed by name like plain files, so the cases where w.xyz or w.log is a
// folder can use the same comparison.
std::set<std::string> folder(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    const std::string n = e.path().filename().string();
    if (!kRunFiles.count(n)) names.insert(n);
  }
  return names;
}

std::string example(const std::string& name) {
  return readFile(fs::path(VIBMOL_EXAMPLES_DIR) / (name + ".log"));
}

// The text up to (not including) the line that holds `what`.
std::string before(const std::string& text, const std::string& what) {
  const std::size_t at = text.find(what);
  // Cuts after the last LF before the match: "ab\ncd" with "d" gives "ab\n". A match in the first
  // line gives "", because npos + 1 is 0. If `what` is absent, the text is kept up to its last LF.
  return text.substr(0, text.rfind('\n', at) + 1);
}

// Each LF is replaced by one character, so the size stays the same; the expected message below
// counts its bytes from the text before the change.
std::string withLoneCr(std::string text) {
  for (char& c : text)
    if (c == '\n') c = '\r';
  return text;
}

const std::string kOldArch = "old arch\n", kOldXyz = "old xyz\n";
// This goes to the standard output, with the standard error left empty, though the run still exits
// with 1.
const std::string kNoEntry = " no entry was taken; nothing was written\n";

struct NoEntryCase {
  const char* name;
  std::string log;
  std::string answers;
  std::string console;  // how the standard output ends ("" when it is not checked)
  std::string error;    // the standard error
};

void PrintTo(const NoEntryCase& c, std::ostream* os) { *os << c.name; }

class NoEntry : public ::testing::TestWithParam<NoEntryCase> {};

TEST_P(NoEntry, ExitsOneAndLeavesTheOldPair) {
  const NoEntryCase& c = GetParam();
  TempDir dir("logsift-out");
  writeFile(dir / "w.log", c.log);
  writeFile(dir / "w.arch", kOldArch);
  writeFile(dir / "w.xyz", kOldXyz);
  const Child r = runLogsift(dir, {"w"}, c.answers);
  EXPECT_EQ(r.status, 1) << r.err;
  // Sizes are unsigned, so with a shorter output the subtraction below would wrap round; the
  // ASSERT stops the test first.
  ASSERT_GE(r.out.size(), c.console.size());
  // Just the end is compared, as questions may come before it. An empty `console` compares two
  // empty strings and so checks nothing.
  EXPECT_EQ(r.out.substr(r.out.size() - c.console.size()), c.console) << r.out;
  EXPECT_EQ(r.err, c.error);
  EXPECT_EQ(readFile(dir / "w.arch"), kOldArch);
  EXPECT_EQ(readFile(dir / "w.xyz"), kOldXyz);
  // No temporary file is left behind either.
  EXPECT_EQ(folder(dir), (std::set<std::string>{"w.log", "w.arch", "w.xyz"}));
}

// Two kinds of case: a log that was read but gave no entry ends with kNoEntry on the console, and
// one that can't be used is named on the standard error. In the 10 MB case, 10 << 20 is the
// 10485760 of the message.
INSTANTIATE_TEST_SUITE_P(
    Logs, NoEntry,
    ::testing::Values(
        NoEntryCase{"empty log", "", "", kNoEntry, ""},
        NoEntryCase{"cut before its first entry", before(example("water"), " 1\\1\\"), "y\n",
                    kNoEntry, ""},
        NoEntryCase{"every entry declined", example("water"), "n\n", kNoEntry, ""},
        NoEntryCase{"text without entries", std::string(1000, '\n'), "", kNoEntry, ""},
        NoEntryCase{"lone CR line ends", withLoneCr(before(example("water"), " 1\\1\\")), "", "",
                    "logsift: w.log: no line end in its " +
                        std::to_string(before(example("water"), " 1\\1\\").size()) +
                        " bytes (its lines end in a lone CR, which ends no line here); no entry "
                        "was taken, nothing was written\n"},
        NoEntryCase{"10 MB without a line end", std::string(10 << 20, 'x'), "", "",
                    "logsift: w.log: no line end in its 10485760 bytes; no entry was taken, "
                    "nothing was written\n"},
        // A failure after the entry was accepted: the temporaries go too.
        NoEntryCase{"cut inside the entry",
                    example("water").substr(0, example("water").find("NImag")), "y\n",
                    " Is this the archive entry you want? ",
                    "logsift: w.log: end of file inside the archive entry (no end mark '@')\n"}),
    [](const ::testing::TestParamInfo<NoEntryCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(Pair, ATakenEntryReplacesBoth) {
  TempDir dir("logsift-out");
  writeFile(dir / "w.log", example("water"));
  writeFile(dir / "w.arch", kOldArch);
  writeFile(dir / "w.xyz", kOldXyz);
  const Child r = runLogsift(dir, {"w"}, "y\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile(dir / "w.arch"), kOldArch);
  // The old text doesn't start like this, so the check also shows that w.xyz was replaced.
  EXPECT_EQ(readFile(dir / "w.xyz").rfind("    3\n Output of logsift on w.log\n", 0), 0U);
  EXPECT_EQ(folder(dir), (std::set<std::string>{"w.log", "w.arch", "w.xyz"}));
  // A plain create: the permissions the umask gives, not a private file's.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so the old one is put back at once, before another
  // file is created.
  umask(mask);
  const auto perms = fs::status(dir / "w.xyz").permissions();
  // With a mask of 022 this expects 0666 & ~022 = 0644.
  EXPECT_EQ(static_cast<mode_t>(perms) & 0777, 0666 & ~mask);
}

TEST(Pair, LinksAreReplacedNotWrittenThrough) {
  TempDir dir("logsift-out"), outside("logsift-outside");
  writeFile(outside / "target", "outside\n");
  writeFile(dir / "w.log", example("water"));
  fs::create_symlink(outside / "target", dir / "w.arch");
  // Opening this name to create a file would follow the link and make "missing" in the other
  // folder, which is what the exists check below looks for.
  fs::create_symlink(outside / "missing", dir / "w.xyz");  // a dangling link
  const Child r = runLogsift(dir, {"w"}, "y\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(outside / "target"), "outside\n");
  EXPECT_FALSE(fs::exists(outside / "missing"));
  // Success isn't enough: the names themselves must now be files of their own, no longer links.
  EXPECT_FALSE(fs::is_symlink(dir / "w.arch"));
  EXPECT_FALSE(fs::is_symlink(dir / "w.xyz"));
  // Column 1 of the log is dropped, so the file starts with the "1" and not with a blank.
  EXPECT_EQ(readFile(dir / "w.arch").rfind("1\\1\\GEN-HOST\\Freq", 0), 0U);
}

struct FailureCase {
  const char* name;
  bool xyzIsFolder;
  // RLIM_INFINITY means that runLogsift sets no limit and leaves the signal as it is.
  rlim_t fileLimit;
  std::string says;  // the standard error
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PairFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PairFailure, LeavesBothAsTheyWere) {
  const FailureCase& c = GetParam();
  TempDir dir("logsift-out");
  // The entry must be larger than the 64 << 10 = 65536 bytes of the limit case, or the write would
  // succeed and nothing would fail.
  writeFile(dir / "w.log", example("chain"));  // an entry of some 190 KB
  writeFile(dir / "w.arch", kOldArch);
  if (c.xyzIsFolder)
    fs::create_directory(dir / "w.xyz");
  else
    writeFile(dir / "w.xyz", kOldXyz);
  const Child r = runLogsift(dir, {"w"}, "y\n", c.fileLimit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, c.says);
  // In the folder case the obstacle is the geometry's name alone, yet the old arch file must
  // survive too: the pair is replaced together or not at all.
  EXPECT_EQ(readFile(dir / "w.arch"), kOldArch);
  if (!c.xyzIsFolder) {
    EXPECT_EQ(readFile(dir / "w.xyz"), kOldXyz);
  }
  // Holds in both cases, as a folder named w.xyz is listed like a file, and it shows that no
  // temporary is left.
  EXPECT_EQ(folder(dir), (std::set<std::string>{"w.log", "w.arch", "w.xyz"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PairFailure,
    ::testing::Values(
        FailureCase{"file size limit", false, 64 << 10,
                    "logsift: w.arch: cannot write the file (File too large)\n"},
        FailureCase{"geometry name is a folder", true, RLIM_INFINITY,
                    "logsift: w.xyz: is a folder, cannot replace it\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// A 50 MB line before the entry costs no more memory than a short one: the
// log is read in bounded pieces.
TEST(Memory, AVeryLongLineIsPassedOverInBoundedPieces) {
  const std::string water = example("water");
  TempDir plain("logsift-out"), longLine("logsift-out");
  writeFile(plain / "w.log", water);
  const std::size_t entry = water.find(" 1\\1\\");
  // The long line goes in just before the entry, as a line of its own that starts with a blank.
  // The rest of the log is unchanged, so both runs must give the same two files.
  writeFile(longLine / "w.log", water.substr(0, entry) + " " + std::string(50 << 20, 'x') + "\n" +
                                    water.substr(entry));
  const Child a = runLogsift(plain, {"w"}, "y\n");
  const Child b = runLogsift(longLine, {"w"}, "y\n");
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(readFile(longLine / "w.arch"), readFile(plain / "w.arch"));
  EXPECT_EQ(readFile(longLine / "w.xyz"), readFile(plain / "w.xyz"));
  // A line held whole would add 50 MB at least.
  EXPECT_LT(b.maxRssKb - a.maxRssKb, 8L << 10) << a.maxRssKb << " KB, then " << b.maxRssKb << " KB";
}

}  // namespace

namespace {

TEST(Refused, AFolderGivenAsTheLogIsNamed) {
  TempDir dir("logsift-out");
  fs::create_directory(dir / "w.log");
  const Child r = runLogsift(dir, {"w"}, "y\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "logsift: w.log: is a folder, not a log\n");
  // Neither output was begun: the folder given as the log is still the sole name here.
  EXPECT_EQ(folder(dir), std::set<std::string>{"w.log"});
}

}  // namespace
