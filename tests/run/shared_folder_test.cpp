// Runs that share a folder, and runs stopped by a signal. Two runs on
// different molecules in one folder share chan.1, chan.3 and chan.4; each
// must still read back its own cards and give its solo report. A run that is
// interrupted leaves every file whole (or as it was), its report ending with
// the line that says so; a run killed outright leaves whole files or the
// files before it, and the next run clears its temporaries.
#include <signal.h>

#include <thread>

#include "robust/process_support.hpp"
#include "robust/robust_support.hpp"

namespace {

using robust::examplePath;
using robust::readFile;
using robust::siftExample;
using robust::TempDir;
namespace fs = std::filesystem;

const char* const kGroupPrompt = " GROUP CODE = ";
const char* const kIsotopomerPrompt = "  for another isotopomer ? ";
const char* const kSkipPrompt = " skip internal part ";

struct Molecule {
  const char* example;
  const char* stem;
  std::vector<std::string> answers;  // one line each
};

std::vector<std::string> answerLines(const char* example) {
  return robust::splitLines(readFile(examplePath(std::string(example) + ".answers")));
}

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t k = from; k < to && k < lines.size(); ++k) text += lines[k] + "\n";
  return text;
}

bool hasTemporaries(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

// A run driven a piece at a time.
struct Driven {
  proc::Child child;
  const Molecule* m;
  std::size_t sent = 0;
  Driven(const fs::path& dir, const Molecule& molecule)
      : child(proc::start(dir, VIBMOL_BIN, {molecule.stem})), m(&molecule) {}
  // Sends the answers up to line `to` (0-based, exclusive) and waits for the
  // `times`-th appearance of `prompt`.
  void upTo(std::size_t to, const char* prompt, int times = 1) {
    proc::send(child, joined(m->answers, sent, to));
    sent = to;
    ASSERT_TRUE(proc::waitFor(child, prompt, times)) << child.console;
  }
  proc::Ended rest() {
    proc::send(child, joined(m->answers, sent, m->answers.size()));
    sent = m->answers.size();
    return proc::finish(child);
  }
};

class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Water and HCN, each with its dialogue (two different card sets).
    a_ = {"water", "w", answerLines("water")};
    b_ = {"hcn", "h", answerLines("hcn")};
    for (const Molecule* m : {&a_, &b_}) {
      TempDir solo;
      siftExample(solo, m->example, m->stem);
      const proc::Ended r = proc::run(solo.path, VIBMOL_BIN, {m->stem}, joined(m->answers, 0, 99));
      ASSERT_EQ(r.status, 0) << r.err;
      report_[m->stem] = readFile(solo / (std::string(m->stem) + ".out"));
      cards_[m->stem] = readFile(solo / "chan.1");
      answersFile_[m->stem] = readFile(solo / "chan.4");
    }
    ASSERT_NE(cards_["w"], cards_["h"]);
    siftExample(dir_, "water", "w");
    siftExample(dir_, "hcn", "h");
  }

  void expectSoloReports(const proc::Ended& ra, const proc::Ended& rb) {
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    EXPECT_TRUE(readFile(dir_ / "w.out") == report_["w"]);
    EXPECT_TRUE(readFile(dir_ / "h.out") == report_["h"]);
    EXPECT_FALSE(hasTemporaries(dir_.path));
  }

  // chan.1 and chan.4 are whole: those of the run whose dialogue ended last.
  void expectCardsOf(const char* stem) {
    EXPECT_EQ(readFile(dir_ / "chan.1"), cards_[stem]);
    EXPECT_EQ(readFile(dir_ / "chan.4"), answersFile_[stem]);
  }

  Molecule a_, b_;
  TempDir dir_;
  std::map<std::string, std::string> report_, cards_, answersFile_;
};

TEST_F(SharedFolder, OneRunInItsDialogueWhileTheOtherRunsWhole) {
  Driven a(dir_.path, a_);
  a.upTo(1, kGroupPrompt);  // A's chan.1 and chan.4 are open
  const proc::Ended rb = proc::run(dir_.path, VIBMOL_BIN, {"h"}, joined(b_.answers, 0, 99));
  const proc::Ended ra = a.rest();
  expectSoloReports(ra, rb);
  expectCardsOf("w");
}

TEST_F(SharedFolder, OneRunAtItsLastQuestionWhileTheOtherRunsWhole) {
  Driven a(dir_.path, a_);
  a.upTo(6, kIsotopomerPrompt);  // A's cards are read; B's replace them on disk
  const proc::Ended rb = proc::run(dir_.path, VIBMOL_BIN, {"h"}, joined(b_.answers, 0, 99));
  const proc::Ended ra = a.rest();
  expectSoloReports(ra, rb);
  expectCardsOf("h");
}

TEST_F(SharedFolder, TheOtherOrderOfTheSame) {
  Driven b(dir_.path, b_);
  b.upTo(2, kGroupPrompt, 2);  // B halfway through its dialogue
  const proc::Ended ra = proc::run(dir_.path, VIBMOL_BIN, {"w"}, joined(a_.answers, 0, 99));
  const proc::Ended rb = b.rest();
  expectSoloReports(ra, rb);
  expectCardsOf("h");
}

TEST_F(SharedFolder, BothInTheirDialoguesAtOnce) {
  Driven a(dir_.path, a_);
  Driven b(dir_.path, b_);
  a.upTo(2, kGroupPrompt, 2);
  b.upTo(2, kGroupPrompt, 2);
  a.upTo(6, kIsotopomerPrompt);  // A's dialogue ends first, then B's
  b.upTo(6, kIsotopomerPrompt);
  const proc::Ended ra = a.rest();
  const proc::Ended rb = b.rest();
  expectSoloReports(ra, rb);
  expectCardsOf("h");
}

TEST_F(SharedFolder, BothPipedAtTheSameTime) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    proc::Child a = proc::start(dir_.path, VIBMOL_BIN, {"w"});
    proc::Child b = proc::start(dir_.path, VIBMOL_BIN, {"h"});
    proc::send(a, joined(a_.answers, 0, 99));
    proc::send(b, joined(b_.answers, 0, 99));
    const proc::Ended rb = proc::finish(b);
    const proc::Ended ra = proc::finish(a);
    expectSoloReports(ra, rb);
    // Whole, from one run or the other.
    const std::string cards = readFile(dir_ / "chan.1");
    EXPECT_TRUE(cards == cards_["w"] || cards == cards_["h"]) << cards;
  }
}

// ---------------------------------------------------------------------------

struct Moment {
  const char* what;
  std::size_t answers;  // answer lines sent before the signal
  const char* prompt;
  int times;
};

const Moment kMoments[] = {
    {"at the first question", 0, kSkipPrompt, 1},
    {"in the dialogue", 2, kGroupPrompt, 2},
    {"at the isotopomer question", 6, kIsotopomerPrompt, 1},
};

const char* signalName(int signo) {
  return signo == SIGINT ? "SIGINT" : signo == SIGTERM ? "SIGTERM" : signo == SIGHUP ? "SIGHUP" : "?";
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0 && part.size() <= whole.size();
}

TEST(KilledRuns, AtEachMomentEachSignalLeavesWholeFilesOrTheFilesBefore) {
  // The files of a whole run, to hold the others against.
  TempDir solo;
  siftExample(solo, "water", "w");
  const std::vector<std::string> answers = answerLines("water");
  ASSERT_EQ(proc::run(solo.path, VIBMOL_BIN, {"w"}, joined(answers, 0, 99)).status, 0);
  const auto whole = proc::snapshot(solo.path);

  for (const Moment& moment : kMoments) {
    for (const int signo : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
      SCOPED_TRACE(std::string(moment.what) + ", signal " + std::to_string(signo));
      TempDir dir;
      siftExample(dir, "water", "w");
      proc::Child c = proc::start(dir.path, VIBMOL_BIN, {"w"});
      proc::send(c, joined(answers, 0, moment.answers));
      ASSERT_TRUE(proc::waitFor(c, moment.prompt, moment.times)) << c.console;
      kill(c.pid, signo);
      const proc::Ended r = proc::finish(c);

      const auto left = proc::snapshot(dir.path);
      if (signo == SIGKILL) {
        EXPECT_EQ(r.signal, SIGKILL);
        // Whatever was committed is whole; nothing cut is in sight.
        for (const auto& [name, bytes] : left) {
          if (name[0] == '.' || name.ends_with(".txt") || name == "w.log" || name == "w.arch" ||
              name == "w.xyz")
            continue;
          SCOPED_TRACE(name);
          ASSERT_TRUE(whole.count(name));
          EXPECT_TRUE(bytes == whole.at(name));
        }
        EXPECT_FALSE(left.count("w.out"));  // the report commits at the end only
        // The next run of the stem clears the temporaries and runs whole.
        const proc::Ended next = proc::run(dir.path, VIBMOL_BIN, {"w"}, joined(answers, 0, 99));
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_FALSE(hasTemporaries(dir.path));
        EXPECT_TRUE(readFile(dir / "w.out") == whole.at("w.out"));
        continue;
      }

      EXPECT_EQ(r.status, 128 + signo);
      const std::string line = std::string(" vibmol: interrupted by ") + signalName(signo) +
                               " (signal " + std::to_string(signo) + "); the run stopped here\n";
      EXPECT_EQ(r.err, line.substr(1)) << r.err;
      EXPECT_FALSE(hasTemporaries(dir.path));
      // The report up to the moment, then the line on a line of its own.
      ASSERT_TRUE(left.count("w.out"));
      const std::string& report = left.at("w.out");
      ASSERT_TRUE(report.ends_with("\n" + line)) << report.substr(report.size() > 200 ? report.size() - 200 : 0);
      EXPECT_TRUE(isPrefix(report.substr(0, report.size() - line.size() - 1), whole.at("w.out")));
      for (const auto& [name, bytes] : left) {
        if (name == "w.out" || name.ends_with(".txt") || name == "w.log" || name == "w.arch" ||
            name == "w.xyz")
          continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(whole.count(name));
        if (name == "chan.1" || name == "chan.4" || name == "chan.3") {
          // The dialogue's files keep what it had written, as for any stop in it.
          EXPECT_TRUE(isPrefix(bytes, whole.at(name)));
        } else {
          EXPECT_TRUE(bytes == whole.at(name));
        }
      }
      if (moment.answers == 0) {
        EXPECT_EQ(left.count("chan.1"), 0u);
        EXPECT_EQ(left.count("w.xyznew"), 0u);
      }
    }
  }
}

TEST(KilledRuns, AtTimedMomentsOfALargeRunNoFileIsCut) {
  TempDir solo;
  siftExample(solo, "chain", "c");
  ASSERT_EQ(proc::run(solo.path, VIBMOL_BIN, {"c"}, "y\nn\n").status, 0);
  const auto whole = proc::snapshot(solo.path);
  const std::size_t atoms = 98;

  for (const int signo : {SIGTERM, SIGKILL}) {
    for (const int ms : {5, 30, 60, 100, 160}) {
      SCOPED_TRACE(std::to_string(ms) + " ms, signal " + std::to_string(signo));
      TempDir dir;
      siftExample(dir, "chain", "c");
      proc::Child c = proc::start(dir.path, VIBMOL_BIN, {"c"});
      proc::send(c, "y\nn\n");
      std::thread reader([&] { proc::waitFor(c, "no console line has this text"); });
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      kill(c.pid, signo);
      reader.join();
      const proc::Ended r = proc::finish(c);
      EXPECT_TRUE(r.status == 0 || r.status == 128 + signo || r.signal == signo) << r.err;
      for (const auto& [name, bytes] : proc::snapshot(dir.path)) {
        if (name[0] == '.' || name.ends_with(".txt") || name == "c.log" || name == "c.arch" ||
            name == "c.xyz")
          continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(whole.count(name));
        const std::string& full = whole.at(name);
        if (bytes == full) continue;
        if (name == "c.out") {
          // Cut short only with the reason at its end.
          EXPECT_TRUE(bytes.ends_with("; the run stopped here\n"));
          EXPECT_TRUE(isPrefix(bytes.substr(0, bytes.rfind("\n vibmol: interrupted")), full));
        } else {
          // The collection file holds whole blocks (count, frequency, atoms).
          EXPECT_EQ(name, "c.nomos.xyz");
          EXPECT_TRUE(isPrefix(bytes, full));
          EXPECT_EQ(robust::countOf(bytes, "\n") % (atoms + 2), 0u);
        }
      }
    }
  }
}

}  // namespace
