// <stem>.json: it parses, it keeps to the committed schema, and every number
// reads back as the structure holds it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "water_results.hpp"

namespace {

using nlohmann::json;

json loadSchema() {
  std::ifstream in(std::string(VIBMOL_TEST_DIR) + "/../docs/vibmol.schema.json");
  // This only records the message and goes on; parsing a stream that could not be opened then
  // throws, which ends the test.
  EXPECT_TRUE(in.good()) << "docs/vibmol.schema.json not found";
  return json::parse(in);
}

// The keywords of JSON Schema that the schema may use: those checked below
// and the annotations.
const std::set<std::string> kChecked = {"type",     "required", "properties",
                                        "additionalProperties", "items", "minItems",
                                        "maxItems", "const",    "enum", "minimum", "$ref"};
// validate ignores these. The entries of $defs take effect only where a $ref points to them.
const std::set<std::string> kAnnotations = {"$schema", "$id", "title", "description", "$defs"};

// "integer" goes by how the number was parsed: 1 passes, 1.0 does not. "number" takes both. A type
// name not listed here matches nothing, so it shows up as a violation instead of passing
// unnoticed.
bool hasType(const json& v, const std::string& type) {
  if (type == "object") return v.is_object();
  if (type == "array") return v.is_array();
  if (type == "string") return v.is_string();
  if (type == "boolean") return v.is_boolean();
  if (type == "null") return v.is_null();
  if (type == "integer") return v.is_number_integer();
  if (type == "number") return v.is_number();
  return false;
}

// A check of `doc` against the subset of JSON Schema in kChecked; each
// violation as "path: what".
void validate(const json& schema, const json& doc, const json& root, const std::string& path,
              std::vector<std::string>& errors) {
  // After the reference has been followed, the keywords standing beside it are checked as well.
  // Only references into $defs are supported.
  if (schema.contains("$ref")) {
    const std::string ref = schema["$ref"];
    const std::string prefix = "#/$defs/";
    if (ref.rfind(prefix, 0) != 0) {
      errors.push_back(path + ": unsupported $ref " + ref);
      return;
    }
    // Definitions are looked up in `root`, which is why it is handed down through every call. It
    // is const, so operator[] cannot add a missing entry: the name must exist.
    validate(root["$defs"][ref.substr(prefix.size())], doc, root, path, errors);
  }
  if (schema.contains("type")) {
    const json& t = schema["type"];
    bool ok = false;
    // "type" may be one name or a list of names, of which one has to fit.
    if (t.is_string()) ok = hasType(doc, t);
    else
      for (const auto& one : t) ok = ok || hasType(doc, one);
    if (!ok) {
      errors.push_back(path + ": type is not " + t.dump());
      // The remaining keywords suppose the right type, so checking them would only add follow-up
      // errors.
      return;
    }
  }
  if (schema.contains("const") && doc != schema["const"])
    errors.push_back(path + ": not " + schema["const"].dump());
  if (schema.contains("enum")) {
    bool found = false;
    // nlohmann compares numbers by value, so 1 and 1.0 count as equal here and for "const".
    for (const auto& e : schema["enum"]) found = found || e == doc;
    if (!found) errors.push_back(path + ": not one of " + schema["enum"].dump());
  }
  // The bound itself is allowed, and a value that is not a number is passed over.
  if (schema.contains("minimum") && doc.is_number() && doc.get<double>() < schema["minimum"])
    errors.push_back(path + ": below the minimum");
  if (doc.is_object()) {
    for (const auto& key : schema.value("required", json::array()))
      if (!doc.contains(key.get<std::string>()))
        errors.push_back(path + ": no " + key.get<std::string>());
    // Without "properties" this is an empty object, and every key falls to the rule for additional
    // properties.
    const json properties = schema.value("properties", json::object());
    for (const auto& [key, value] : doc.items()) {
      if (properties.contains(key)) {
        validate(properties[key], value, root, path + "/" + key, errors);
      } else if (schema.contains("additionalProperties")) {
        // Either a boolean, where false forbids keys that are not listed, or a schema that the
        // value of each such key must meet. If the keyword is absent, unknown keys are accepted.
        const json& extra = schema["additionalProperties"];
        if (extra.is_boolean()) {
          if (!extra.get<bool>()) errors.push_back(path + ": unexpected " + key);
        } else {
          validate(extra, value, root, path + "/" + key, errors);
        }
      }
    }
  }
  if (doc.is_array()) {
    if (schema.contains("minItems") && doc.size() < schema["minItems"].get<std::size_t>())
      errors.push_back(path + ": fewer items than " + schema["minItems"].dump());
    if (schema.contains("maxItems") && doc.size() > schema["maxItems"].get<std::size_t>())
      errors.push_back(path + ": more items than " + schema["maxItems"].dump());
    // One schema serves all elements. The index goes into the path, as in "/passes/0/modes/1".
    if (schema.contains("items"))
      for (std::size_t i = 0; i < doc.size(); ++i)
        validate(schema["items"], doc[i], root, path + "/" + std::to_string(i), errors);
  }
}

// The schema goes in twice, as the part to check against and as the root for $ref. The path starts
// empty, so a violation at the top level reads ": no passes".
std::vector<std::string> violations(const json& doc) {
  const json schema = loadSchema();
  std::vector<std::string> errors;
  validate(schema, doc, schema, "", errors);
  return errors;
}

// Gathers the keywords at every depth of the schema into `used`. A boolean in place of a schema
// ends the descent.
void collectKeywords(const json& schema, std::set<std::string>& used) {
  if (!schema.is_object()) return;
  for (const auto& [key, value] : schema.items()) {
    used.insert(key);
    // The keys below these two are names chosen by the schema, not keywords, so only their values
    // are searched. Otherwise a property called "mass" would be taken for an unknown keyword.
    if (key == "properties" || key == "$defs") {
      for (const auto& [name, sub] : value.items()) collectKeywords(sub, used);
    } else if (key == "items" || key == "additionalProperties") {
      collectKeywords(value, used);
    }
  }
}

// Parsing throws on malformed text, so each test that goes through here also checks the syntax of
// the output.
json written(const vibmol::results::Results& r) {
  return json::parse(results_test::text(vibmol::results::writeJson, r));
}

// validate passes over a keyword it does not know without a word. This test fails as soon as the
// schema uses one, so that no rule goes unchecked.
TEST(JsonSchema, UsesOnlyKeywordsTheCheckKnows) {
  std::set<std::string> used;
  collectKeywords(loadSchema(), used);
  for (const std::string& k : used)
    EXPECT_TRUE(kChecked.count(k) || kAnnotations.count(k)) << "keyword " << k;
  // Shows that the search did find keywords; with an empty set the loop above would pass without
  // testing anything.
  EXPECT_TRUE(used.count("required") && used.count("additionalProperties"));
}

TEST(JsonSchema, EveryVariantOfTheResultsKeepsToIt) {
  struct Case {
    const char* name;
    vibmol::results::Results r;
  };
  // Starts from plain water and is given the optional results step by step in the block below.
  auto thermo = results_test::water();
  {
    // Every later stage's values, as the stages form them.
    const std::vector<double> masses = {results_test::kO, results_test::kH, results_test::kH};
    // The two hydrogens mirror each other at y = 0.7572 and -0.7572, so a half turn about z swaps
    // them. That is the symmetry number of 2 set below.
    const std::vector<double> x = {0, 0, 0}, y = {0, 0.7572, -0.7572}, z = {0.1173, -0.4692, -0.4692};
    const std::vector<double> nu = {1648.31, 3812.49, 3905.01};
    vibmol::thermo::PassInput in;
    in.masses = masses;
    in.x = x;
    in.y = y;
    in.z = z;
    in.frequencies = nu;
    in.symmetryNumber = 2;
    in.electronicEnergy = -76.4;
    vibmol::thermo::Conditions conditions;
    conditions.concentration = 1.0;
    // Both passes get the same input, since only the form of the output matters here. This must
    // come before the isotope effect, which dereferences the thermochemistry of both.
    for (auto& pass : thermo.passes) pass.thermochemistry = vibmol::thermo::computeThermo(in, conditions);
    thermo.isotopeEffects.push_back(vibmol::thermo::isotopeEffect(
        *thermo.passes[0].thermochemistry, *thermo.passes[1].thermochemistry, 1));
    // Set first, because both Raman calls below read the conditions from it.
    thermo.raman = vibmol::vib::RamanConditions{};
    thermo.passes[0].modes[0].raman =
        vibmol::vib::ramanFromTensor({0.5, 0, 0.2, 0, 0, 0.1}, 1648.31, *thermo.raman);
    // An all-zero tensor covers a mode without Raman activity. Modes after this one stay as
    // water() made them.
    thermo.passes[0].modes[1].raman =
        vibmol::vib::ramanFromTensor({0, 0, 0, 0, 0, 0}, 3812.49, *thermo.raman);
    vibmol::symmetry::PassSymmetry sym;
    sym.pointGroup = "C2V";
    sym.found = true;
    sym.tolerance = 1e-4;
    // The last number of each species is its count of modes: 2 of A1 and 1 of B2, matching the
    // three modes on the next line.
    sym.species = {{"A1", 1, true, true, 2}, {"B2", 1, true, true, 1}};
    sym.modes = {{"A1", 1.0, 1, 1}, {"A1", 0.9999, 1, 1}, {"B2", 1.0, 1, 1}};
    thermo.passes[0].symmetry = sym;
    // The form for modes that could not be assigned. Pass 0 already holds its own copy of `sym`,
    // so the document contains both the found and the unfound case.
    sym.modes = {{"?", 0.0, -1, -1}, {"?", 0.0, -1, -1}, {"?", 0.0, -1, -1}};
    sym.found = false;
    thermo.passes[1].symmetry = sym;
  }
  // The opposite extreme: everything that may be absent is reset or emptied, so the schema must
  // also accept missing parts.
  auto bare = results_test::water(false);
  bare.newtonRaphson.reset();
  bare.internalCoordinates.clear();
  bare.pointGroup.clear();
  for (auto& p : bare.passes) p.internalForceConstants.clear();
  const Case cases[] = {{"water", results_test::water()},
                        {"no dipole derivatives", results_test::water(false)},
                        {"saddle point", results_test::water(true, true)},
                        {"thermochemistry, Raman, species", thermo},
                        {"Cartesian only, no step", bare}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto errors = violations(written(c.r));
    // The message is evaluated only on failure, so front() is never called on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

// The modes and the rows of Fq are formatted apart on several threads and
// the document around them laid out by hand: the text must be exactly what
// nlohmann's own dump(1) makes of the same values, which a read back and a
// dump of the whole document shows.
TEST(JsonLayout, SameTextAsOneDumpOfTheWholeDocument) {
  auto escapes = results_test::water();
  // Covers quotes, a tab, a backslash and a control character, which all need escaping. The card
  // below adds DEL and a two-byte UTF-8 character.
  escapes.code = "a \"quoted\"\tcode\\ \x01";
  escapes.internalCoordinates.push_back({{"K  \\ \"odd\" card", "\x7f\xc3\xa9"}});
  // Empty lists are a layout case of their own, as dump writes them as [] without a line break
  // inside.
  auto empty = results_test::water(false);
  empty.passes[1].modes.clear();
  empty.passes[0].internalForceConstants.clear();
  empty.passes[1].changes.clear();
  auto many = results_test::water();
  // Enough pieces that every thread takes several, out of step with the writer.
  for (auto& pass : many.passes) {
    // A copy, because inserting a vector's own range into itself is not allowed: growth would
    // invalidate the iterators. With 150 copies added, the pass has 151 times its modes.
    const auto modes = pass.modes;
    for (int copy = 0; copy < 150; ++copy) pass.modes.insert(pass.modes.end(), modes.begin(), modes.end());
    const std::size_t q = 40;
    pass.internalForceConstants.resize(q * q);
    // Gives values of both signs, most with long decimals: 0.7 at i = 0, but about -0.05 at i = 3.
    for (std::size_t i = 0; i < q * q; ++i) pass.internalForceConstants[i] = 1.0 / (1.0 + i) - 0.3;
  }
  for (const auto* r : {&escapes, &empty, &many}) {
    const std::string text = results_test::text(vibmol::results::writeJson, *r);
    ASSERT_FALSE(text.empty());
    // The parsed object keeps its keys sorted, so the writer has to emit them in that order too.
    // The added newline is the one that ends the written file and that dump does not make.
    EXPECT_EQ(json::parse(text).dump(1) + "\n", text);
  }
}

TEST(JsonSchema, RefusesDocumentsThatDoNotKeepToIt) {
  struct Case {
    const char* name;
    void (*spoil)(json&);
  };
  // Each case breaks one thing in an otherwise valid document: a key missing, a key too many, a
  // wrong type, a wrong length or a value not allowed.
  const Case cases[] = {
      {"no passes", [](json& d) { d.erase("passes"); }},
      {"frequency as text", [](json& d) { d["passes"][0]["modes"][1]["frequency"] = "3812"; }},
      {"intensity missing", [](json& d) { d["passes"][1]["modes"][0].erase("intensity"); }},
      {"unknown key in a mode", [](json& d) { d["passes"][0]["modes"][0]["freq"] = 1.0; }},
      {"position of two values", [](json& d) { d["atoms"][2]["position"].erase(2); }},
      {"phase 0", [](json& d) { d["passes"][0]["modes"][0]["energyDistribution"][0]["phase"] = 0; }},
      {"atom 0", [](json& d) { d["passes"][1]["changes"][0]["atom"] = 0; }},
      {"other format", [](json& d) { d["format"] = "other"; }},
      {"unit not text", [](json& d) { d["units"]["mass"] = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for every case, because spoil changes it. That the unspoiled water document has
    // no violations is shown by the variants test above.
    json doc = written(results_test::water());
    c.spoil(doc);
    EXPECT_FALSE(violations(doc).empty());
  }
}

// Turns [[x, y, z], ...] into x, y, z, x, y, z, ..., the order in which the structure keeps its
// vectors, so the two can be compared whole.
std::vector<double> flat(const json& triples) {
  std::vector<double> v;
  for (const auto& t : triples)
    for (const auto& x : t) v.push_back(x.get<double>());
  return v;
}

TEST(JsonReadBack, EveryNumberAsTheStructureHoldsIt) {
  for (const bool withIntensities : {true, false}) {
    SCOPED_TRACE(withIntensities ? "with intensities" : "without intensities");
    // The second argument asks for the saddle point, which makes the first mode imaginary; the
    // check of "imaginary" below relies on it.
    auto r = results_test::water(withIntensities, true);
    r.frequencyScale = 0.961;
    const json d = written(r);
    EXPECT_EQ(d["code"], "water");
    // Compared without a tolerance, here and below: the text must carry enough digits to give back
    // the very same double.
    EXPECT_EQ(d["frequencyScale"].get<double>(), 0.961);
    EXPECT_EQ(d["externalModeCount"], 6);
    ASSERT_EQ(d["atoms"].size(), 3u);
    for (std::size_t a = 0; a < 3; ++a) {
      // Atoms and modes are numbered from 1 in the document, passes from 0.
      EXPECT_EQ(d["atoms"][a]["atom"], a + 1);
      EXPECT_EQ(d["atoms"][a]["symbol"], r.atoms[a].symbol);
      EXPECT_EQ(d["atoms"][a]["mass"].get<double>(), r.atoms[a].mass);
      for (int t = 0; t < 3; ++t)
        EXPECT_EQ(d["atoms"][a]["position"][t].get<double>(), r.atoms[a].position[t]);
    }
    // Without intensities the key is still there and holds null, so a reader need not test for its
    // presence.
    EXPECT_EQ(d["aptCharges"].is_null(), !withIntensities);
    EXPECT_EQ(flat(d["newtonRaphson"]["shift"]), r.newtonRaphson->shift);
    EXPECT_EQ(d["newtonRaphson"]["total"].get<double>(), r.newtonRaphson->total);
    EXPECT_EQ(d["internalCoordinates"][2]["cards"][0], r.internalCoordinates[2].cards[0]);
    ASSERT_EQ(d["passes"].size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
      const auto& pass = r.passes[p];
      const json& jp = d["passes"][p];
      EXPECT_EQ(jp["pass"], p);
      EXPECT_EQ(jp["masses"].get<std::vector<double>>(), pass.masses);
      EXPECT_EQ(jp["hasIntensities"], withIntensities);
      // The matrix is flat in the structure and an array of rows in the document. With three
      // coordinates, row 0 column 2 is index 2, and row 2 column 0 is 2 * 3 + 0 = 6.
      EXPECT_EQ(jp["internalForceConstants"][0][2].get<double>(), pass.internalForceConstants[2]);
      EXPECT_EQ(jp["internalForceConstants"][2][0].get<double>(), pass.internalForceConstants[6]);
      ASSERT_EQ(jp["modes"].size(), pass.modes.size());
      for (std::size_t k = 0; k < pass.modes.size(); ++k) {
        const auto& mode = pass.modes[k];
        const json& jm = jp["modes"][k];
        EXPECT_EQ(jm["mode"], k + 1);
        EXPECT_EQ(jm["frequency"].get<double>(), mode.frequency);
        // "frequency" stays unscaled and only this value carries the factor. The same product of
        // the same two doubles is formed here, so it can be compared exactly.
        EXPECT_EQ(jm["scaledFrequency"].get<double>(), mode.frequency * 0.961);
        EXPECT_EQ(jm["imaginary"], k == 0);
        EXPECT_EQ(jm["reducedMass"].get<double>(), mode.reducedMass);
        EXPECT_EQ(jm["conventionalReducedMass"].get<double>(), mode.conventionalReducedMass);
        EXPECT_EQ(jm["forceConstant"].get<double>(), mode.forceConstant);
        if (withIntensities)
          EXPECT_EQ(jm["intensity"].get<double>(), *mode.intensity);
        else
          EXPECT_TRUE(jm["intensity"].is_null());
        EXPECT_EQ(flat(jm["displacement"]), mode.displacement);
        EXPECT_EQ(flat(jm["eigenvector"]), mode.eigenvector);
        ASSERT_EQ(jm["energyDistribution"].size(), mode.energyDistribution.size());
        for (std::size_t i = 0; i < mode.energyDistribution.size(); ++i) {
          EXPECT_EQ(jm["energyDistribution"][i]["coordinate"], mode.energyDistribution[i].coordinate);
          EXPECT_EQ(jm["energyDistribution"][i]["percent"].get<double>(),
                    mode.energyDistribution[i].percent);
          EXPECT_EQ(jm["energyDistribution"][i]["phase"], mode.energyDistribution[i].phase);
        }
        ASSERT_EQ(jm["overlaps"].size(), mode.overlaps.size());
        for (std::size_t i = 0; i < mode.overlaps.size(); ++i) {
          EXPECT_EQ(jm["overlaps"][i]["parentMode"], mode.overlaps[i].parentMode);
          EXPECT_EQ(jm["overlaps"][i]["percent"].get<double>(), mode.overlaps[i].percent);
        }
      }
    }
    // Only the presence of a text is checked, not its wording, which may change freely.
    for (const char* unit : {"position", "frequency", "intensity", "forceConstant", "mass"})
      EXPECT_TRUE(d["units"][unit].is_string()) << unit;
    for (const char* term : {"mode", "reducedMass", "conventionalReducedMass", "displacement"})
      EXPECT_TRUE(d["definitions"][term].is_string()) << term;
  }
}

// The code comes from the command line and the point group from the archive:
// neither need be UTF-8. A stray byte becomes U+FFFD; the rest stays as it was.
TEST(JsonText, BytesThatAreNotUtf8AreReplaced) {
  auto r = results_test::water();
  // The literal is in two parts because a hex escape takes in all hex digits that follow, and the
  // C after \x81 is one. The expected text below is split for the same reason.
  r.pointGroup = "C*V \x81" "C*";
  r.code = "w\xff";
  json d;
  // nlohmann's dump throws by default on text that is not UTF-8, so the writer must deal with such
  // bytes for this to pass.
  ASSERT_NO_THROW(d = written(r));
  EXPECT_EQ(d["pointGroup"], "C*V \xEF\xBF\xBD" "C*");
  // U+FFFD is the three bytes EF BF BD, so one stray byte grows to three in the output.
  EXPECT_EQ(d["code"], "w\xEF\xBF\xBD");
}

}  // namespace
