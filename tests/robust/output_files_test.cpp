// What the programs do to the files of the folder: an output that cannot be
// written is an error naming it and leaves the file before it; an output name
// that is a link is replaced, never written through; a refused input changes
// no file; stale mode files and temporaries of killed runs go; a console that
// cannot be written is an error.
#include <sys/stat.h>

#include "robust/process_support.hpp"
#include "robust/robust_support.hpp"

namespace {

using namespace robust;

// The dipole derivatives field of the water example, as its stream holds it.
const char* const kWaterDipoleDerivatives =
    "\\DipoleDeriv=-0.6,0.,0.,0.,-0.6,0.,0.,0.,-0.6,0.3,0.,0.,0.,0.3,0.,0.,0.,0.3,0.3,0.,0.,0.,"
    "0.3,0.,0.,0.,0.3";

// Selects the archive that prepare() lays down. The second form is the same water entry with its
// dipole derivatives field cut out, which changes the set of files vibmol makes: w.apt.xyz is then
// absent.
enum class Entry { Water, WaterWithoutDipoleDerivatives };

// w.arch (and w.xyz) of the water example in `dir`.
void prepare(const TempDir& dir, Entry entry) {
  // siftExample runs logsift in the folder, so w.log stays there beside w.arch and w.xyz.
  if (entry == Entry::Water) {
    siftExample(dir, "water", "w");
    return;
  }
  // editedExampleStream calls siftExample itself, so w.log and w.xyz exist on this path too and
  // only w.arch is overwritten. The cut is made in the unwrapped stream because the field runs
  // over line ends; wrapArchive then breaks the shortened stream into 70-character lines again.
  writeFile(dir / "w.arch",
            wrapArchive(editedExampleStream(dir, "water", "w", kWaterDipoleDerivatives, "")));
}

std::string waterAnswers() { return readFile(examplePath("water.answers")); }
// The "y" skips the internal part and the "n" declines the isotopomer question, so the run ends
// after a single pass.
const char* const kCartesianOnly = "y\nn\n";

// Goes through proc::run, not the vibmol() helper, for its size limit and its separate console and
// error texts. A limit of 0 sets none.
proc::Ended vibmolIn(const TempDir& dir, const std::string& input, long limit = 0) {
  return proc::run(dir.path, VIBMOL_BIN, {"w"}, input, limit);
}

// The newline is part of the result. Text without one gives an empty string, because npos + 1
// wraps to 0, so an unterminated message fails the comparison.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// The iterator also visits names that begin with a dot, which the temporaries do: ".w.out.tmp123"
// would be found.
bool hasTemporaries(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(dir.path))
    if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------------------

enum class Fault { SizeLimit, FolderInTheWay };

// One case: which program runs, which of its outputs is blocked, and how. The target must be a
// file that the chosen entry and answers really produce, since the test first measures it in an
// unhindered run.
struct Unwritable {
  const char* program;  // "vibmol" or "logsift"
  const char* target;
  Entry entry;
  const char* answers;  // nullptr: the water example's answers (the internal part)
  Fault fault;
};

// Each output, with an input whose files before it are all smaller (so that
// a size limit just below the output's own size meets it first), or a folder
// in its place where no input orders the files so.
const Unwritable kUnwritable[] = {
    {"vibmol", "w.apt.xyz", Entry::Water, kCartesianOnly, Fault::SizeLimit},
    {"vibmol", "w.xyznew", Entry::WaterWithoutDipoleDerivatives, kCartesianOnly, Fault::SizeLimit},
    {"vibmol", "w.nomo.1.xyz", Entry::WaterWithoutDipoleDerivatives, kCartesianOnly,
     Fault::SizeLimit},
    {"vibmol", "chan.3", Entry::WaterWithoutDipoleDerivatives, nullptr, Fault::SizeLimit},
    {"vibmol", "chan.4", Entry::WaterWithoutDipoleDerivatives, nullptr, Fault::SizeLimit},
    {"vibmol", "chan.1", Entry::WaterWithoutDipoleDerivatives, nullptr, Fault::SizeLimit},
    {"vibmol", "w.nomos.xyz", Entry::Water, nullptr, Fault::FolderInTheWay},
    {"vibmol", "w.out", Entry::Water, nullptr, Fault::FolderInTheWay},
    {"vibmol", "w.nomo.3.xyz", Entry::Water, nullptr, Fault::FolderInTheWay},
    {"logsift", "w.arch", Entry::Water, "y\n", Fault::SizeLimit},
    {"logsift", "w.xyz", Entry::Water, "y\n", Fault::FolderInTheWay},
};

// Each case runs twice. An unhindered run in one folder gives the target's size; a run in a
// second, identically prepared folder then meets the fault, and both its message and what it
// leaves behind are checked.
TEST(OutputFiles, AnOutputThatCannotBeWrittenIsAnErrorAndLeavesTheFileBefore) {
  for (const Unwritable& c : kUnwritable) {
    SCOPED_TRACE(std::string(c.program) + " " + c.target);
    const bool logsiftRun = std::string(c.program) == "logsift";
    const std::string input = c.answers != nullptr ? c.answers : waterAnswers();
    auto runOnce = [&](const TempDir& dir, long limit) {
      return logsiftRun ? proc::run(dir.path, LOGSIFT_BIN, {"w"}, input, limit)
                        : vibmolIn(dir, input, limit);
    };

    // The size the output has when it can be written.
    TempDir reference;
    prepare(reference, c.entry);
    const proc::Ended good = runOnce(reference, 0);
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_TRUE(fs::exists(reference / c.target));
    // The size is measured rather than written into the table, so a change in an output's format
    // moves the limit along with it.
    const long size = static_cast<long>(fs::file_size(reference / c.target));

    TempDir dir;
    prepare(dir, c.entry);
    // prepare() has already made logsift's own outputs. They must go first: create_directory would
    // fail on an existing w.xyz, and a leftover output would blur what this run wrote.
    if (logsiftRun) {
      fs::remove(dir / "w.arch");
      fs::remove(dir / "w.xyz");
    }
    long limit = 0;
    std::string reason;
    if (c.fault == Fault::SizeLimit) {
      writeFile(dir / c.target, "the file before\n");
      // One byte short of what the target needs: an output of 500 bytes gets a limit of 499.
      // Smaller files written earlier still pass, and the target is the first to fail with EFBIG,
      // whose text is "File too large".
      limit = size - 1;
      reason = "cannot write the file (File too large)";
    } else {
      // A folder cannot be replaced by renaming a file onto it. The file inside shows afterwards
      // that the folder was neither emptied nor removed.
      fs::create_directory(dir / c.target);
      writeFile(dir / c.target / "inside", "the file before\n");
      // The two programs word this failure differently, so the expected reason depends on which
      // one runs.
      reason = logsiftRun ? "is a folder, cannot replace it"
                          : "cannot replace the file (Is a directory)";
    }
    const proc::Ended r = runOnce(dir, limit);
    EXPECT_EQ(r.status, 1) << r.err;
    // The output is named first; a report too large for the limit follows it.
    EXPECT_EQ(firstLine(r.err), std::string(c.program) + ": " + c.target + ": " + reason + "\n")
        << r.err;
    if (c.fault == Fault::SizeLimit) {
      EXPECT_EQ(readFile(dir / c.target), "the file before\n");
    } else {
      EXPECT_EQ(readFile(dir / c.target / "inside"), "the file before\n");
    }
    // A failed write must also clear up the temporary it was working on.
    EXPECT_FALSE(hasTemporaries(dir));
    // The report may be missing, when it was itself over the limit, or be the folder put in its
    // place. Its ending can be checked only when it is a regular file.
    if (!logsiftRun && fs::exists(dir / "w.out") && fs::is_regular_file(dir / "w.out")) {
      // A report that could be kept ends with the reason the run stopped.
      const std::string report = readFile(dir / "w.out");
      EXPECT_TRUE(report.ends_with(" vibmol: " + std::string(c.target) + ": " + reason + "\n"))
          << report.substr(report.size() > 300 ? report.size() - 300 : 0);
    }
  }
}

// ---------------------------------------------------------------------------

TEST(OutputFiles, AnOutputNameThatIsALinkIsReplacedNotWrittenThrough) {
  // Every file a whole run of each program makes.
  TempDir reference;
  siftExample(reference, "water", "w");
  // Both inputs are kept in memory so that each vibmol folder below can be filled without running
  // logsift again.
  const std::string arch = readFile(reference / "w.arch");
  const std::string xyz = readFile(reference / "w.xyz");
  ASSERT_EQ(vibmolIn(reference, waterAnswers()).status, 0);
  std::vector<std::string> outputs;
  // The list comes from what a real run left behind, minus the inputs and text files, so a newly
  // added output is covered without editing this test.
  for (const auto& [name, bytes] : proc::snapshot(reference.path))
    if (name != "w.log" && name != "w.arch" && name != "w.xyz" && !name.ends_with(".txt"))
      outputs.push_back(name);
  // Guards against a list that came out nearly empty, with which the loops below would pass while
  // checking almost nothing.
  ASSERT_GE(outputs.size(), 8u);

  struct Program {
    const char* name;
    std::vector<std::string> outputs;
  };
  // w.arch and w.xyz are outputs of logsift but inputs of vibmol, so they are links in the first
  // case and plain files in the second.
  const Program programs[] = {{"logsift", {"w.arch", "w.xyz"}}, {"vibmol", outputs}};
  for (const Program& p : programs) {
    // The two kinds of link reveal a write-through differently: with a file behind the link its
    // text would change, while with a dangling link a new file would appear outside.
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(p.name) + (dangling ? ", dangling links" : ", links to files"));
      TempDir outside;
      TempDir dir;
      fs::copy_file(examplePath("water.log"), dir / "w.log");
      // Not done for logsift: these names must be free there, as create_symlink fails on a name
      // that exists.
      if (std::string(p.name) == "vibmol") {
        writeFile(dir / "w.arch", arch);
        writeFile(dir / "w.xyz", xyz);
      }
      for (const std::string& name : p.outputs) {
        if (!dangling) writeFile(outside / name, "outside " + name + "\n");
        fs::create_symlink(outside / name, dir / name);
      }
      const proc::Ended r = std::string(p.name) == "vibmol"
                                ? vibmolIn(dir, waterAnswers())
                                : proc::run(dir.path, LOGSIFT_BIN, {"w"}, "y\n");
      ASSERT_EQ(r.status, 0) << r.err;
      for (const std::string& name : p.outputs) {
        SCOPED_TRACE(name);
        // symlink_status looks at the name itself, while is_regular_file below follows links.
        // Without this check a link left in place and pointing to a file would pass.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / name)));
        EXPECT_TRUE(fs::is_regular_file(dir / name));
        if (dangling) {
          EXPECT_FALSE(fs::exists(outside / name));
        } else {
          EXPECT_EQ(readFile(outside / name), "outside " + name + "\n");
        }
      }
      if (std::string(p.name) == "vibmol") {
        // Replacing links must not alter the content: the report is byte for byte that of the run
        // without links.
        EXPECT_EQ(readFile(dir / "w.out"), readFile(reference / "w.out"));
        // A new file gets a plain create's permissions, not a private 0600.
        const mode_t mask = umask(022);
        // The mask can be read only by setting it, so the call above sets 022 to learn the old
        // value and this one puts it back. With a mask of 022 the expected permissions are 0644.
        umask(mask);
        EXPECT_EQ(fs::status(dir / "w.out").permissions(),
                  static_cast<fs::perms>(0666 & ~mask));
      }
    }
  }
}

// ---------------------------------------------------------------------------

struct Refusal {
  const char* what;
  std::vector<std::string> args;
  // Sent ahead of the usual "y\nn\n". It supplies the identification code in the case that passes
  // no argument.
  std::string input;
  // A plain function pointer suffices because the lambdas in the table capture nothing.
  void (*spoil)(const TempDir&);  // changes the folder's input, or nullptr
  const char* message;            // part of the one error line
};

// The cases cover a bad code, an archive that cannot be opened as a file, and an archive whose
// content is damaged part way, where the refusal comes after reading has begun.
const Refusal kRefusals[] = {
    {"misspelt code", {"wx"}, "", nullptr, "wx.arch: cannot open the file"},
    {"missing archive", {"w"}, "",
     [](const TempDir& d) { fs::rename(d / "w.arch", d / "w.arch.kept"); },
     "w.arch: cannot open the file"},
    {"a folder as the archive", {"w"}, "",
     [](const TempDir& d) {
       // The archive is moved aside first because a folder cannot be created under a name already
       // taken.
       fs::rename(d / "w.arch", d / "w.arch.kept");
       fs::create_directory(d / "w.arch");
     },
     "w.arch: is a directory, not a file"},
    {"a code that starts with a blank", {}, " w\n", nullptr, "starts with a blank"},
    {"a 21-character code", {"wwwwwwwwwwwwwwwwwwwwX"}, "", nullptr,
     "the identification code was cut to 20 characters"},
    {"an archive cut in the Hessian", {"w"}, "",
     [](const TempDir& d) {
       // Keeps the 7 characters of the marker and the 33 after it, so the text ends inside the
       // Hessian values that follow.
       const std::string arch = readFile(d / "w.arch");
       writeFile(d / "w.arch", arch.substr(0, arch.find("NImag=0") + 40));
     },
     "w.arch: end of file while reading the Hessian"},
    {"a letter in a Hessian value", {"w"}, "",
     [](const TempDir& d) {
       std::string arch = readFile(d / "w.arch");
       // Ten characters replace ten, so no later column shifts and the letter is the only damage.
       // If the value were absent, replace would throw and the test would fail.
       arch.replace(arch.find("0.61840597"), 10, "0.6184059x");
       writeFile(d / "w.arch", arch);
     },
     "expected a number, found '0.6184059x'"},
};

TEST(OutputFiles, ARefusedInputChangesNoFile) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    siftExample(dir, "water", "w");
    // A complete run comes first, so that the refused run has earlier outputs it could harm.
    ASSERT_EQ(vibmolIn(dir, waterAnswers()).status, 0);
    if (c.spoil != nullptr) c.spoil(dir);
    // Taken after the spoiling, so the deliberate damage counts as part of the state to be
    // preserved.
    const auto before = proc::snapshot(dir.path);
    ASSERT_TRUE(before.count("w.out") && before.count("chan.1") && before.count("w.nomo.1.xyz"));

    // vibmolIn cannot serve here, since it passes "w" every time and some cases need another code
    // or none.
    const proc::Ended r = proc::run(dir.path, VIBMOL_BIN, c.args, c.input + "y\nn\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(countOf(r.err, "\n"), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    const auto after = proc::snapshot(dir.path);
    // Equal counts, together with every earlier name being found again below, mean that no file
    // was added, removed or renamed.
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(after.count(name));
      // Compared as a boolean, so a mismatch reports the file name from the trace without printing
      // both contents.
      EXPECT_TRUE(after.at(name) == bytes);
    }
  }
}

// ---------------------------------------------------------------------------

TEST(OutputFiles, ModeFilesAboveThisRunsCountAndTemporariesOfKilledRunsAreRemoved) {
  TempDir dir;
  siftExample(dir, "water", "w");
  // Water has three modes, so this run rewrites files 1 to 3. Files 4 to 10 and 150 are stale: 7 +
  // 1 gives the 8 in the message expected below.
  for (int k = 1; k <= 10; ++k) writeFile(dir / ("w.nomo." + std::to_string(k) + ".xyz"), "old\n");
  writeFile(dir / "w.nomo.150.xyz", "old\n");
  // Not mode file names of this stem: they stay.
  for (const char* name : {"w.nomo.0004.xyz", "w.nomo.4.xyz.kept", "ww.nomo.7.xyz", "w.nomo.x.xyz"})
    writeFile(dir / name, "other\n");
  // Temporaries of killed runs go; one of a run still going (this test) stays.
  const std::string live = ".w.out.tmp" + std::to_string(getpid());
  // The digits after ".tmp" are a process id. The two large ones lie far above the ids Linux hands
  // out, so no such process runs, while the third belongs to this test and is alive.
  for (const std::string& name : {std::string(".w.out.tmp2147483646"),
                                  std::string(".chan.1.tmp2147483645"), live})
    writeFile(dir / name, "cut\n");

  const proc::Ended r = vibmolIn(dir, kCartesianOnly);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.console, " removed 8 mode files of an earlier run: w.nomo.4.xyz and above\n"),
            1u)
      << r.console;
  // Changed content shows that these files were written anew and not merely spared by the removal.
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(readFile(dir / ("w.nomo." + std::to_string(k) + ".xyz")), "old\n") << k;
  for (int k = 4; k <= 10; ++k) EXPECT_FALSE(fs::exists(dir / ("w.nomo." + std::to_string(k) + ".xyz")));
  EXPECT_FALSE(fs::exists(dir / "w.nomo.150.xyz"));
  for (const char* name : {"w.nomo.0004.xyz", "w.nomo.4.xyz.kept", "ww.nomo.7.xyz", "w.nomo.x.xyz"})
    EXPECT_EQ(readFile(dir / name), "other\n") << name;
  EXPECT_FALSE(fs::exists(dir / ".w.out.tmp2147483646"));
  EXPECT_FALSE(fs::exists(dir / ".chan.1.tmp2147483645"));
  EXPECT_TRUE(fs::exists(dir / live));

  // Without stale files, no such line.
  const proc::Ended again = vibmolIn(dir, kCartesianOnly);
  // The second run finds just the three mode files of the first, so there is nothing above its
  // count to remove.
  ASSERT_EQ(again.status, 0);
  EXPECT_FALSE(contains(again.console, "removed")) << again.console;
}

// Uses a shell because proc::run connects the console to a pipe, and here it must be /dev/full, a
// device on which each write fails with "No space left on device".
TEST(OutputFiles, AConsoleThatCannotBeWrittenIsAnError) {
  TempDir dir;
  siftExample(dir, "water", "w");
  // The second input ends at once. The console failure must still be the one reported, not the end
  // of input.
  for (const char* answers : {"y\nn\n", ""}) {
    SCOPED_TRACE(answers);
    writeFile(dir / "in.txt", answers);
    const std::string command = "cd '" + dir.path.string() + "' && '" VIBMOL_BIN
                                "' w < in.txt > /dev/full 2> err.txt";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, so the exit code is valid only after this check and must
    // be extracted with WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(readFile(dir / "err.txt"),
              "vibmol: console: cannot write to standard output (No space left on device)\n");
  }
}

// ---------------------------------------------------------------------------

TEST(OutputFiles, AnEntryWithoutDipoleDerivativesHasNoIrTables) {
  TempDir with, without;
  prepare(with, Entry::Water);
  prepare(without, Entry::WaterWithoutDipoleDerivatives);
  const proc::Ended a = vibmolIn(with, waterAnswers());
  const proc::Ended b = vibmolIn(without, waterAnswers());
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string reportWith = readFile(with / "w.out");
  const std::string report = readFile(without / "w.out");
  // Finding each heading in the full report first gives its absence from the other one meaning: a
  // misspelt heading would fail here rather than pass unnoticed.
  for (const char* table : {"IR-INTENSITIES : A(CALC)", "DMU/DQ", "DMU/DR", "APT population"}) {
    EXPECT_TRUE(contains(reportWith, table)) << table;
    EXPECT_FALSE(contains(report, table)) << table;
    EXPECT_FALSE(contains(b.console, table)) << table;
  }
  EXPECT_FALSE(fs::exists(without / "w.apt.xyz"));
  // One line per pass (the molecule and one isotopomer), where the tables were.
  const std::string line = "\n NO IR-INTENSITIES : THE ENTRY HOLDS NO DIPOLE DERIVATIVES\n";
  EXPECT_EQ(countOf(report, line), 2u);
  EXPECT_EQ(countOf(b.console, line), 2u);

  // The PED rows are those of the entry with derivatives, their intensity
  // column (columns 22-31) left blank.
  auto pedRows = [](const std::string& text) {
    // Collects rows from a heading up to the first empty line after at least one row; `seen` keeps
    // empty lines between heading and rows from ending the table early. A row has a point in
    // column 9 and at least 31 characters, so the column blanked below exists in it.
    std::vector<std::string> rows;
    bool in = false, seen = false;
    for (const std::string& l : splitLines(text)) {
      if (contains(l, "POTENTIAL ENERGY DISTRIBUTION")) in = true, seen = false;
      else if (in && l.size() > 30 && l[8] == '.') rows.push_back(l), seen = true;
      else if (in && seen && l.empty()) in = false;
    }
    return rows;
  };
  const auto rowsWith = pedRows(reportWith);
  const auto rows = pedRows(report);
  ASSERT_EQ(rowsWith.size(), 6u);  // three modes, two passes
  ASSERT_EQ(rows.size(), rowsWith.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::string blanked = rowsWith[k];
    // Index 21 with length 10 covers columns 22 to 31. The width is kept, so all other columns
    // must match exactly.
    blanked.replace(21, 10, 10, ' ');
    EXPECT_EQ(rows[k], blanked);
    // The full report must hold something in that column, or the comparison above would prove
    // nothing.
    EXPECT_NE(rowsWith[k].substr(21, 10), std::string(10, ' '));
  }
}

TEST(OutputFiles, IsotopomerAtomCountAboveTheAtomCountIsAskedAgain) {
  TempDir dir;
  siftExample(dir, "water", "w");
  // The answers in order: skip the internal part, ask for an isotopomer, give 4 and then
  // 1000000000 atoms (both refused, as water has 3), give 1, set atom 2 to isotope 2, and decline
  // another.
  const proc::Ended r = vibmolIn(dir, "y\ny\n4\n1000000000\n1\n2 2\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string question = " give number of atoms for which you want  different masses to be used ";
  // The typed answers come through a pipe and are not echoed, so each refusal directly follows its
  // question on the console.
  EXPECT_TRUE(contains(r.console, question + " the molecule has only 3 atoms (4 given), type it again\n" +
                                      question + " the molecule has only 3 atoms (1000000000 given), "
                                                 "type it again\n" +
                                      question + " give sequence number and isotope "))
      << r.console;
}

TEST(OutputFiles, ASecondEntryInTheArchiveIsMentioned) {
  TempDir one, two;
  siftExample(one, "water", "w");
  siftExample(two, "water", "w");
  // The same entry twice makes a second one that is valid in itself, so the notice cannot stem
  // from damaged text.
  writeFile(two / "w.arch", readFile(one / "w.arch") + readFile(one / "w.arch"));
  const proc::Ended a = vibmolIn(one, kCartesianOnly);
  const proc::Ended b = vibmolIn(two, kCartesianOnly);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string line = " w.arch holds more than one entry: only the first is read\n";
  EXPECT_FALSE(contains(a.console, line));
  EXPECT_EQ(countOf(b.console, line), 1u) << b.console;
  // Identical reports show that the second entry had no effect and that the notice goes to the
  // console alone.
  EXPECT_EQ(readFile(two / "w.out"), readFile(one / "w.out"));
}

TEST(OutputFiles, AFolderGivenAsTheZMatrixGeometryIsNamedAsSuch) {
  TempDir dir;
  siftExample(dir, "zmat", "z");
  // The archive stays in place and holds a Z-matrix, which is what sends vibmol to z.xyz for the
  // coordinates.
  fs::remove(dir / "z.xyz");
  fs::create_directory(dir / "z.xyz");
  const Outcome r = vibmol(dir, "z", kCartesianOnly);
  // The newline in the expected part pins the end of the message, so nothing may follow the
  // reason.
  expectRunError(r, "vibmol: z.xyz", {"z.xyz: is a directory, not a file\n"});
  EXPECT_FALSE(fs::exists(dir / "z.out"));
}

TEST(OutputFiles, ZMatrixGeometryOfAnotherAtomCountIsNamedAsSuch) {
  TempDir dir;
  siftExample(dir, "zmat", "z");
  std::vector<std::string> lines = splitLines(readFile(dir / "z.xyz"));
  // Makes sure the first digit on the count line is the atom count, since the replacement below
  // changes the first '3' it finds.
  ASSERT_EQ(lines[0].find_first_not_of(' '), lines[0].find('3'));
  lines[0].replace(lines[0].find('3'), 1, "4");
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  // The added atom makes the file agree with its new count of 4. The disagreement left is the one
  // with the three atoms of the archive.
  text += "    1        0.0000000000        0.0000000000        2.0000000000\n";
  writeFile(dir / "z.xyz", text);
  const Outcome r = vibmol(dir, "z", kCartesianOnly);
  expectRunError(r, "vibmol: z.xyz",
                 {"z.xyz: holds 4 atoms, the Z-matrix of z.arch 3 (the geometry belongs to "
                  "another molecule)\n"});
  EXPECT_FALSE(contains(r.err, "dipole"));
}

}  // namespace

namespace {

using namespace robust;

TEST(OutputFiles, ARunThatStopsLaterKeepsItsReportEndingWithTheReason) {
  struct Stop {
    const char* what;
    const char* answers;
    const char* last;  // the report's last line
  };
  // The inputs run out progressively later: before any answer, after entering the internal part,
  // and within a chosen recipe. Each expected line quotes the question that was left unanswered.
  const Stop stops[] = {
      {"end of input at the first question", "", " vibmol: console: end of input at \" skip internal part \"\n"},
      {"end of input in the dialogue", "n\n1\n", " vibmol: console: end of input at \" GROUP CODE = \"\n"},
      {"end of input in a recipe", "n\n13\n", " vibmol: console: end of input at \" OH BEND : X H O = \"\n"},
  };
  for (const Stop& c : stops) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    siftExample(dir, "water", "w");
    // proc::run closes the child's input after sending the answers, so the next read meets end of
    // file instead of waiting.
    const proc::Ended r = proc::run(dir.path, VIBMOL_BIN, {"w"}, c.answers);
    EXPECT_EQ(r.status, 1);
    // Standard error carries the same line as the report without its leading blank, which
    // substr(1) drops.
    EXPECT_EQ(r.err, std::string(c.last).substr(1));
    const std::string report = readFile(dir / "w.out");
    EXPECT_TRUE(report.ends_with(c.last)) << report;
    // The sections read from the input come first, as in a whole run.
    EXPECT_TRUE(report.starts_with("\n       atoms & coordinates\n")) << report.substr(0, 100);
    EXPECT_TRUE(contains(report, "APT population analysis"));
    // The report was completed under its final name, with no partial copy left beside it.
    EXPECT_FALSE(hasTemporaries(dir));
  }
}

}  // namespace
