// The result files of whole runs, held against routes apart from the files
// themselves: the report's printed numbers, and what the real logs print
// (frequencies, thermochemistry, species, Raman activities).
#include <nlohmann/json.hpp>

#include <map>
#include <regex>

#include "run/run_support.hpp"
#include "symmetry/log_species.hpp"
#include "thermo/log_thermo.hpp"

namespace {

using namespace runtest;
using nlohmann::json;

// The name is the base name of two data files, logs/<name>.log and reported/<name>.txt. The stem
// is what the log is called inside a test folder, and so also the base name of the result files.
struct RealLog {
  const char* name;
  // Also the suffix of the parameterised test's name, so it must be unique within kLogs and hold
  // just letters, digits or underscores.
  const char* stem;
  int entry;  // as logsift --list numbers it
};

// The single tests pick their log by index (0, 1, 3 and 4), so a new log belongs at the end; an
// insertion further up would hand them another molecule.
const RealLog kLogs[] = {
    {"h2o_g4_multiarchive", "h2o", 2},
    {"methanol_optfreq_pipe_crlf", "meoh", 2},
    {"hcn_optfreq_linear_cinfv", "hcn", 2},
    {"dvb_freq_hpmodes_c2h", "dvb", 1},
    {"dvb_raman_pipe_zmatrix", "dvbz", 1},
    {"aminox_optfreq_at_in_user", "amin", 2},
    {"claisen_ts_optfreq", "clai", 2},
    {"pm6_ts53_two_hessian_archives", "pm6", 2},
};

// gtest finds this overload by the argument's namespace. Without it a parameter would be shown as
// raw bytes, which here are mostly pointers.
void PrintTo(const RealLog& log, std::ostream* os) { *os << log.stem; }

fs::path logPath(const RealLog& log) {
  return fs::path(VIBMOL_DATA_DIR) / "logs" / (std::string(log.name) + ".log");
}

// The log in `dir` under its short stem, its entry taken by logsift.
void sift(const TempDir& dir, const RealLog& log) {
  // copy_file throws when the target exists, so a folder takes a given stem once.
  fs::copy_file(logPath(log), dir / (std::string(log.stem) + ".log"));
  const RunResult r = logsift(dir, "--entry " + std::to_string(log.entry) + " " + log.stem, "");
  // A failed assertion leaves this helper alone, not the test that called it; the caller goes on
  // to its own status check.
  ASSERT_EQ(r.status, 0) << r.err;
}

// vibmol by options alone, standard input closed.
RunResult vibmolClosed(const TempDir& dir, const std::string& args) {
  // The cd happens in the shell that system starts, so the test process keeps its own working
  // directory.
  const std::string command = "cd '" + dir.path.string() + "' && '" + VIBMOL_BIN + "' " + args +
                              " < /dev/null > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  RunResult r;
  // system returns a wait status, which has to be unpacked to get the exit code. An end other than
  // a normal exit becomes -1, which fails the checks for 0.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = readFile(dir / "stdout.txt");
  r.err = readFile(dir / "stderr.txt");
  return r;
}

// A CSV file as rows of named fields; a quoted field may hold commas and
// doubled quotes.
std::vector<std::map<std::string, std::string>> readCsv(const fs::path& p) {
  // A missing file reads as empty text, so it gives no rows here and shows up in the callers' size
  // checks.
  const auto lines = splitLines(readFile(p));
  // Splits one line with a single flag for being inside quotes. For example a,"b,""c""", gives
  // three fields: a, then b,"c" with its comma and inner quotes kept, then an empty one after the
  // last comma.
  const auto fields = [](const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // The doubled quote has to be tried before the plain one; otherwise its first half would
      // close the field and a comma after it would split the value.
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        out.emplace_back();
      } else {
        out.back() += c;
      }
    }
    return out;
  };
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const auto header = fields(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = fields(lines[i]);
    // The ASSERT macros need a function returning void, so a wrong field count is recorded and
    // reading goes on; the loop below stays within the shorter of the two lists.
    EXPECT_EQ(f.size(), header.size()) << p.filename() << ": " << lines[i];
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < header.size() && k < f.size(); ++k) row[header[k]] = f[k];
    rows.push_back(row);
  }
  return rows;
}

// Reads a cell as a number. An absent column or an empty cell is recorded as a failure and gives
// NaN, which then fails a later comparison as well instead of passing for zero.
double num(const std::map<std::string, std::string>& row, const std::string& key) {
  const auto at = row.find(key);
  if (at == row.end() || at->second.empty()) {
    ADD_FAILURE() << "no value for " << key;
    return std::nan("");
  }
  return std::stod(at->second);
}

// ---------------------------------------------------------------------------
// Report sections beyond run_support's.

// The k-th section that starts with `heading` (0-based), as lines.
std::vector<std::string> section(const std::string& report, const std::string& heading, int k) {
  std::size_t p = report.find(heading);
  // The test against npos must stay in the loop: npos + 1 wraps to 0, and the search would start
  // over at the first heading.
  for (int i = 0; i < k && p != std::string::npos; ++i) p = report.find(heading, p + 1);
  if (p == std::string::npos) return {};
  return splitLines(report.substr(p));
}

// The numbers of the first non-empty line after the heading of the k-th
// section `heading` (the reduced masses, eight a line, continue on the next lines).
std::vector<double> reducedMasses(const std::string& report, int k, std::size_t count) {
  const auto lines = section(report, "REDUCED MASSES", k);
  std::vector<double> v;
  // Whole lines are taken until `count` is reached: 12 modes need a line of eight and one of four.
  // A line with too many numbers makes the result longer than `count`, which the caller's size
  // check catches.
  for (std::size_t i = 1; i < lines.size() && v.size() < count; ++i) {
    std::istringstream in(lines[i]);
    for (double x; in >> x;) v.push_back(x);
  }
  return v;
}

std::vector<double> rotationalConstants(const std::string& report, int k) {
  const auto lines = section(report, " Rotational constants (cm-1):", k);
  std::vector<double> v;
  if (lines.empty()) return v;
  // The numbers stand on the heading's own line, after its colon; extraction stops at the first
  // thing that is not a number.
  std::istringstream in(lines[0].substr(lines[0].find(':') + 1));
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Partial charge column of the APT table.
std::vector<double> aptCharges(const std::string& report) {
  const auto lines = section(report, "atom     x              y              z          Partial charge", 0);
  std::vector<double> v;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string symbol;
    double x, y, z, q;
    // The table has no end mark to look for: the first line that is not a symbol and four numbers,
    // such as a blank one, ends it.
    if (!(in >> symbol >> x >> y >> z >> q)) break;
    v.push_back(q);
  }
  return v;
}

// PED lines of the k-th distribution: per mode the listed (signed coordinate, percent).
std::vector<std::vector<std::pair<int, double>>> energyDistribution(const std::string& report, int k) {
  const auto lines = section(report, "     POTENTIAL ENERGY DISTRIBUTION", k);
  std::vector<std::vector<std::pair<int, double>>> modes;
  // Captures the mode number, passes over two columns and keeps the rest of the line for the term
  // pattern.
  const std::regex mode(R"(^ +(\d+)\. +\S+ +\S+ +(.*)$)");
  // One contribution: "-2( 60.)" gives coordinate -2 and 60 percent. The sign belongs to the
  // coordinate, and blanks may pad the percentage.
  const std::regex term(R"((-?\d+)\( *(-?\d+)\.\))");
  // Until the first mode line has been seen, lines that do not match are taken as column headings
  // and passed over.
  bool started = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, mode)) {
      started = true;
      std::vector<std::pair<int, double>> terms;
      // A named string is needed here, because the regex iterator keeps pointing into the text it
      // walks through.
      const std::string rest = m[2];
      for (std::sregex_iterator t(rest.begin(), rest.end(), term), end; t != end; ++t)
        terms.push_back({std::stoi((*t)[1]), std::stod((*t)[2])});
      modes.push_back(terms);
    } else if (started && !lines[i].empty() && lines[i].find("COORD") == std::string::npos) {
      break;
    }
  }
  return modes;
}

// Each number of the JSON against the report at the report's printed precision.
void expectJsonMatchesReport(const json& d, const std::string& report) {
  // Tolerances below are half a unit of the last printed place, plus a little for binary rounding.
  // With four decimals, 0.41234 is printed as 0.4123 and differs by 0.00004, inside 0.00005.
  const auto apt = aptCharges(report);
  // A JSON null has size 0 and would agree with a report without the table, so the type is checked
  // before the size.
  ASSERT_TRUE(d["aptCharges"].is_array());
  ASSERT_EQ(apt.size(), d["aptCharges"].size());
  for (std::size_t a = 0; a < apt.size(); ++a)
    EXPECT_NEAR(d["aptCharges"][a].get<double>(), apt[a], 0.5e-4 + 1e-12) << "APT atom " << a + 1;
  // The report numbers the modes after the external ones, the JSON from 1. With e = 6, JSON mode 1
  // is the report's mode 7.
  const int e = d["externalModeCount"];
  // Without a pass the loop below would compare nothing and still succeed.
  ASSERT_GE(d["passes"].size(), 1u);
  for (std::size_t k = 0; k < d["passes"].size(); ++k) {
    SCOPED_TRACE("pass " + std::to_string(k));
    const json& pass = d["passes"][k];
    const json& modes = pass["modes"];
    const auto rot = rotationalConstants(report, static_cast<int>(k));
    // Size checks in this function are fatal because the loops after them index both sides.
    ASSERT_EQ(rot.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(pass["rotationalConstants"][i].get<double>(), rot[i], 0.5e-10 + 1e-12);
    const auto lines = lMatrixModes(report, static_cast<int>(k));
    ASSERT_EQ(lines.size(), modes.size());
    for (std::size_t m = 0; m < modes.size(); ++m) {
      EXPECT_EQ(lines[m].number, static_cast<int>(m) + 1 + e);
      EXPECT_EQ(modes[m]["mode"], static_cast<int>(m) + 1);
      EXPECT_NEAR(modes[m]["frequency"].get<double>(), lines[m].frequency, 0.5e-4 + 1e-9);
    }
    const auto mu = reducedMasses(report, static_cast<int>(k), modes.size());
    ASSERT_EQ(mu.size(), modes.size());
    for (std::size_t m = 0; m < modes.size(); ++m)
      EXPECT_NEAR(modes[m]["reducedMass"].get<double>(), mu[m], 0.5e-5 + 1e-12) << "mode " << m + 1;
    const auto ir = intensities(report, static_cast<int>(k));
    ASSERT_EQ(ir.size(), modes.size());
    for (std::size_t m = 0; m < modes.size(); ++m)
      EXPECT_NEAR(modes[m]["intensity"].get<double>(), ir[m], 0.5e-2 + 1e-9) << "mode " << m + 1;
    const auto ped = energyDistribution(report, static_cast<int>(k));
    // Without internal coordinates the report must have no distribution either, and this pass is
    // done.
    if (d["internalCoordinates"].empty()) {
      EXPECT_TRUE(ped.empty());
      continue;
    }
    ASSERT_EQ(ped.size(), modes.size());
    for (std::size_t m = 0; m < modes.size(); ++m) {
      const json& terms = modes[m]["energyDistribution"];
      ASSERT_EQ(terms.size(), ped[m].size()) << "mode " << m + 1;
      for (std::size_t t = 0; t < terms.size(); ++t) {
        // The JSON keeps number and sign apart, the report prints them as one: coordinate 3 with
        // phase -1 must stand there as -3.
        EXPECT_EQ(terms[t]["coordinate"].get<int>() * terms[t]["phase"].get<int>(), ped[m][t].first);
        // Percentages are printed as whole numbers, hence the half.
        EXPECT_NEAR(terms[t]["percent"].get<double>(), ped[m][t].second, 0.5 + 1e-9);
      }
    }
  }
}

TEST(ResultFiles, JsonOfTheWaterExampleAsTheReportPrintsIt) {
  TempDir dir;
  for (const char* f : {"water.log", "water.answers"})
    fs::copy_file(fs::path(VIBMOL_EXAMPLES_DIR) / f, dir / f);
  ASSERT_EQ(logsift(dir, "water", "y\n").status, 0);
  // The qualifier is needed: `vibmol` is also a namespace, and the bare name would be ambiguous
  // under the using directive.
  const RunResult r = runtest::vibmol(dir, "water", readFile(dir / "water.answers"));
  ASSERT_EQ(r.status, 0) << r.err;
  const json d = json::parse(readFile(dir / "water.json"));
  ASSERT_EQ(d["passes"].size(), 2u);  // the parent and HDO
  EXPECT_EQ(d["internalCoordinates"].size(), 3u);
  expectJsonMatchesReport(d, readFile(dir / "water.out"));
}

TEST(ResultFiles, JsonOfARealLogAsTheReportPrintsIt) {
  const RealLog log = kLogs[1];  // methanol, with its internal coordinates
  // Has to come before sift, whose copy would throw on a missing log; the same holds in the other
  // tests on real logs.
  if (!fs::exists(logPath(log))) GTEST_SKIP() << "real logs absent: " << logPath(log);
  TempDir dir;
  sift(dir, log);
  const RunResult r = runtest::vibmol(dir, log.stem, answers("methanol"));
  ASSERT_EQ(r.status, 0) << r.err;
  const json d = json::parse(readFile(dir / "meoh.json"));
  // Makes sure the energy distributions are really compared; with an empty list the helper would
  // just expect none.
  EXPECT_FALSE(d["internalCoordinates"].empty());
  expectJsonMatchesReport(d, readFile(dir / "meoh.out"));
}

TEST(ResultFiles, OptionsAloneGiveTheReportOfTheDialogue) {
  const RealLog log = kLogs[0];
  if (!fs::exists(logPath(log))) GTEST_SKIP() << "real logs absent: " << logPath(log);
  // Both runs write h2o.out, so each gets a folder of its own.
  TempDir scripted, options;
  sift(scripted, log);
  sift(options, log);
  // Skip the internal part; one pass with atom 2 made deuterium; then no more.
  const RunResult a = runtest::vibmol(scripted, "h2o", "y\ny\n1\n2 2\nn\n");
  ASSERT_EQ(a.status, 0) << a.err;
  const RunResult b = vibmolClosed(options, "--skip-internal --isotopomer 2=2 h2o");
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string report = readFile(scripted / "h2o.out");
  // Index 1 is the section of the extra pass. This shows that the deuterated run took place, so
  // that the equality below is not between two reports that both lack it.
  EXPECT_EQ(lMatrixModes(report, 1).size(), 3u);
  EXPECT_EQ(readFile(options / "h2o.out"), report);
}

TEST(ResultFiles, HelpAndVersionWriteNoFile) {
  const char* const cases[][2] = {{VIBMOL_BIN, "--help"}, {VIBMOL_BIN, "-h"}, {VIBMOL_BIN, "--version"},
                                  {LOGSIFT_BIN, "--help"}, {LOGSIFT_BIN, "--version"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c[0]) + " " + c[1]);
    // A new folder for each case, so that files of an earlier call cannot appear in the listing.
    TempDir dir;
    const RunResult r = runIn(dir, c[0], c[1], "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path))
      names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. The three names expected are the files that
    // runIn itself makes.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"stderr.txt", "stdin.txt", "stdout.txt"}));
  }
}

// ---------------------------------------------------------------------------
// One projected run of each real log, by options alone: frequencies against
// reported/, thermochemistry against the log's printed block, species
// against the log's labels.

class ResultFilesOfRealLogs : public ::testing::TestWithParam<RealLog> {};

// Frequencies in the file's order, after one heading line; lines that do not begin with a mode
// number and a value are passed over. They are later paired by position with sorted rows, so the
// file must list them in ascending order.
std::vector<double> reportedFrequencies(const RealLog& log) {
  std::istringstream in(readFile(fs::path(VIBMOL_DATA_DIR) / "reported" / (std::string(log.name) + ".txt")));
  std::string line;
  std::getline(in, line);
  std::vector<double> f;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    int mode;
    double nu;
    if (l >> mode >> nu) f.push_back(nu);
  }
  return f;
}

// Rows of a table sorted by frequency, lowest first as the logs list them.
std::vector<std::map<std::string, std::string>> parentRowsByFrequency(const fs::path& p) {
  std::vector<std::map<std::string, std::string>> rows;
  for (auto& row : readCsv(p))
    if (row["isotopomer"] == "0") rows.push_back(row);
  // Compares numbers, not text, where "1000" would come before "200". The stable sort leaves modes
  // of equal frequency in the order of the table.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return num(a, "frequency") < num(b, "frequency"); });
  return rows;
}

TEST_P(ResultFilesOfRealLogs, FrequenciesThermochemistryAndSpecies) {
  const RealLog& log = GetParam();
  if (!fs::exists(logPath(log))) GTEST_SKIP() << "real logs absent: " << logPath(log);
  const logthermo::LogThermo printed = logthermo::readLog(logPath(log));
  TempDir dir;
  sift(dir, log);
  char conditions[96];
  // The run takes its temperature and pressure from the log, since the thermochemistry compared
  // below holds for just those conditions.
  std::snprintf(conditions, sizeof conditions, "--temperature %.3f --pressure %.5f",
                printed.temperature, printed.pressure);
  const std::string stem = log.stem;
  const RunResult r =
      vibmolClosed(dir, "--project --skip-internal --no-isotopomer " + std::string(conditions) + " " + stem);
  ASSERT_EQ(r.status, 0) << r.err;

  // Every frequency within 0.01 cm-1 of what the calculation reported.
  const auto ir = parentRowsByFrequency(dir / (stem + ".ir.csv"));
  const auto reported = reportedFrequencies(log);
  // Rows and reported values are paired by position, so one mode too many or too few would shift
  // the pairs after it.
  ASSERT_EQ(ir.size(), reported.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < ir.size(); ++i) {
    const double d = std::fabs(num(ir[i], "frequency") - reported[i]);
    EXPECT_LE(d, 0.01) << "mode at " << reported[i];
    worst = std::max(worst, d);
  }
  // Keeps the largest deviation in gtest's result output even when the test passes.
  RecordProperty("max_dnu_projected", std::to_string(worst));

  // Thermochemistry: sigma as printed, hartree within 2e-6, the rest within 2e-3.
  const auto thermo = readCsv(dir / (stem + ".thermo.csv"));
  // The run has no isotopomers, so the parent's row is the whole table.
  ASSERT_EQ(thermo.size(), 1u);
  const auto& t = thermo[0];
  EXPECT_EQ(static_cast<int>(num(t, "sigma")), printed.sigma);
  EXPECT_EQ(static_cast<int>(num(t, "multiplicity")), printed.multiplicity);
  // The modes used: the real ones (a transition state's imaginary one is left out).
  EXPECT_EQ(static_cast<long>(num(t, "vibrations")),
            std::count_if(printed.frequencies.begin(), printed.frequencies.end(),
                          [](double f) { return f > 0.0; }));
  // Pairs a CSV column with a value of the log. In the printed table, column 1 is the heat
  // capacity and column 2 the entropy; row 0 goes with the totals, rows 1 to 4 with the
  // electronic, translational, rotational and vibrational parts.
  const struct {
    const char* column;
    const logthermo::Printed* value;
    double tolerance;
  } checks[] = {
      {"zpe", &printed.zpe, 2e-6},
      {"e_thermal", &printed.energy, 2e-6},
      {"h", &printed.enthalpy, 2e-6},
      {"g", &printed.gibbs, 2e-6},
      {"s", &printed.table[0][2], 2e-3},
      {"s_electronic", &printed.table[1][2], 2e-3},
      {"s_translational", &printed.table[2][2], 2e-3},
      {"s_rotational", &printed.table[3][2], 2e-3},
      {"s_vibrational", &printed.table[4][2], 2e-3},
      {"cv", &printed.table[0][1], 2e-3},
  };
  for (const auto& c : checks)
    EXPECT_NEAR(num(t, c.column), c.value->value, c.tolerance) << c.column << ", printed " << c.value->text;
  // Fatal, as the next line dereferences the optional.
  ASSERT_TRUE(printed.hf.has_value());
  // Allows a few units in the last binary place, so the CSV must carry the energy with all the
  // digits the log gives.
  EXPECT_DOUBLE_EQ(num(t, "e_electronic"), *printed.hf);
  // The sums the log prints, from the correction and E(electronic).
  EXPECT_NEAR(num(t, "e_electronic") + num(t, "g"), printed.sumGibbs.value, 2e-6);

  // Species: every mode as the log labels it, lowest first.
  const auto species = vibmol::symmetry::testing::logSpecies(logPath(log).string());
  const auto sym = parentRowsByFrequency(dir / (stem + ".symmetry.csv"));
  // The log may yield several lists of labels, and each must agree with the table. With none the
  // loop would check nothing.
  ASSERT_FALSE(species.empty());
  for (const auto& labels : species) {
    ASSERT_EQ(labels.size(), sym.size());
    for (std::size_t i = 0; i < sym.size(); ++i) {
      const auto row = sym[i];
      EXPECT_EQ(row.at("species"), labels[i]) << "mode at " << row.at("frequency");
    }
  }
  // Activity by symmetry against the intensities themselves.
  std::map<std::string, double> irIntensity, ramanActivity;
  for (const auto& row : readCsv(dir / (stem + ".ir.csv")))
    if (row.at("isotopomer") == "0") irIntensity[row.at("mode")] = num(row, "intensity");
  // The Raman table is optional; without it that half of the check is left out.
  const bool raman = fs::exists(dir / (stem + ".raman.csv"));
  if (raman)
    for (const auto& row : readCsv(dir / (stem + ".raman.csv")))
      if (row.at("isotopomer") == "0") ramanActivity[row.at("mode")] = num(row, "activity");
  // The check goes one way: a mode forbidden by symmetry must have next to no intensity, while an
  // allowed one may still be weak and is not tested.
  for (const auto& row : sym) {
    if (row.at("ir_active") == "0") {
      EXPECT_LT(irIntensity.at(row.at("mode")), 0.01) << row.at("mode");
    }
    if (raman && row.at("raman_active") == "0") {
      EXPECT_LT(ramanActivity.at(row.at("mode")), 0.01) << row.at("mode");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, ResultFilesOfRealLogs, ::testing::ValuesIn(kLogs),
                         [](const auto& info) { return std::string(info.param.stem); });

TEST(ResultFiles, RamanTableAgreesWithTheLog) {
  const RealLog log = kLogs[4];
  if (!fs::exists(logPath(log))) GTEST_SKIP() << "real logs absent: " << logPath(log);
  TempDir dir;
  sift(dir, log);
  const RunResult r = vibmolClosed(dir, "--project --skip-internal --no-isotopomer dvbz");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = parentRowsByFrequency(dir / "dvbz.raman.csv");
  // Gathers the numbers behind a label from each line that starts with it, in order of appearance,
  // which joins the log's blocks of columns into one list over the modes.
  const auto rowOf = [](const std::string& text, const std::string& label) {
    std::vector<double> v;
    for (const std::string& line : splitLines(text)) {
      std::string l = line;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      // rfind from position 0 can match nowhere but at the start of the line.
      if (l.rfind(label, 0) != 0) continue;
      std::istringstream in(l.substr(label.size()));
      for (double x; in >> x;) v.push_back(x);
    }
    return v;
  };
  const std::string text = readFile(logPath(log));
  const auto activity = rowOf(text, " Raman Activ --");
  const auto plane = rowOf(text, " Depolar (P) --");
  const auto unpolarized = rowOf(text, " Depolar (U) --");
  // The three lists must have one value per row; a label that occurred in further blocks would
  // make them longer and stop the test here.
  ASSERT_EQ(activity.size(), rows.size());
  ASSERT_EQ(plane.size(), rows.size());
  ASSERT_EQ(unpolarized.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("mode at " + rows[i].at("frequency"));
    const double s = num(rows[i], "activity");
    // The absolute limit rules up to an activity of 10, the relative one above it: at 200 a
    // difference of 0.02 is accepted.
    EXPECT_TRUE(std::fabs(s - activity[i]) <= 1e-3 || std::fabs(s - activity[i]) <= 1e-4 * activity[i])
        << s << " vs " << activity[i];
    // A depolarization ratio is a quotient of two parts of the activity, so for a nearly vanishing
    // band it says nothing.
    if (activity[i] >= 0.01) {
      EXPECT_NEAR(num(rows[i], "depol_plane"), plane[i], 1e-4);
      EXPECT_NEAR(num(rows[i], "depol_unpolarized"), unpolarized[i], 1e-4);
    }
  }
  // Normalised: the strongest band of the parent is 100.
  double strongest = 0.0;
  for (const auto& row : rows) strongest = std::max(strongest, num(row, "intensity"));
  EXPECT_DOUBLE_EQ(strongest, 100.0);
}

TEST(ResultFiles, SinglyDeuteratedDivinylbenzeneIsCs) {
  const RealLog log = kLogs[3];
  if (!fs::exists(logPath(log))) GTEST_SKIP() << "real logs absent: " << logPath(log);
  TempDir dir;
  sift(dir, log);
  // The first hydrogen of the entry.
  std::istringstream xyz(readFile(dir / "dvb.xyz"));
  int atoms = 0, hydrogen = 0;
  std::string title;
  xyz >> atoms;
  // The extraction of the count stops before the end of its line. This first getline takes that
  // remainder, the second the title.
  std::getline(xyz, title);
  std::getline(xyz, title);
  // The atom number doubles as the stop flag: it stays 0 until the first hydrogen is met.
  for (int a = 1; a <= atoms && hydrogen == 0; ++a) {
    int z;
    double x, y, w;
    xyz >> z >> x >> y >> w;
    if (z == 1) hydrogen = a;
  }
  ASSERT_GT(hydrogen, 0);
  const RunResult r = vibmolClosed(
      dir, "--project --skip-internal --isotopomer " + std::to_string(hydrogen) + "=2 dvb");
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, int> count;
  for (const auto& row : readCsv(dir / "dvb.symmetry.csv")) {
    // Row set 1 is the deuterated molecule; the parent's rows carry 0.
    if (row.at("isotopomer") != "1") continue;
    EXPECT_EQ(row.at("point_group"), "CS");
    EXPECT_GE(num(row, "weight"), 0.99);
    ++count[row.at("species")];
  }
  // 20 atoms, planar: 2N - 3 in-plane A' and N - 3 out-of-plane A".
  EXPECT_EQ(count["A'"], 37);
  EXPECT_EQ(count["A\""], 17);
  // Rules out a third label.
  EXPECT_EQ(count.size(), 2u);
}

}  // namespace
