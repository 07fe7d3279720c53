// <stem>.json: the results as numbers at full precision, with their units
// and the definitions that differ from the textbook ones.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <exception>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "results/results.hpp"

namespace vibmol::results {

namespace {

using nlohmann::json;

// Texts from the archive and the command line need not be UTF-8: a byte that
// is not is written as U+FFFD rather than refused.
constexpr json::error_handler_t kTextBytes = json::error_handler_t::replace;

// Per-atom triples read better than one flat list of 3N numbers.
json triples(const std::vector<double>& v) {
  // An explicit empty array, since a default json is null: an empty `v` has to read as [] in the
  // file.
  json out = json::array();
  json::array_t& rows = out.get_ref<json::array_t&>();
  rows.reserve(v.size() / 3);
  // Written as i + 2 < size because size - 2 would wrap around for an empty list. Six numbers give
  // two rows; one or two left over at the end are not written.
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    json::array_t t;
    t.reserve(3);
    t.emplace_back(v[i]);
    t.emplace_back(v[i + 1]);
    t.emplace_back(v[i + 2]);
    rows.emplace_back(std::move(t));
  }
  return out;
}

}  // namespace

// The large values of the document (each mode, each row of Fq) are built and
// turned into text apart, side by side on several threads, while the text
// is written out in order; the document itself holds a placeholder for each.
// A placeholder is a binary value, which the results never contain, its
// subtype the number of the piece.
class JsonPieces {
 public:
  // `make` runs later, on one of the threads, so what it points to must stay alive and unchanged
  // until the text is written or this object is gone. The number is the position in make_: the
  // third call returns a placeholder with subtype 2. No call may follow start, which sizes the
  // lists by the count reached then.
  json add(std::function<json()> make) {
    make_.push_back(std::move(make));
    return json::binary({}, static_cast<std::uint64_t>(make_.size() - 1));
  }

  // A std::thread destroyed while still joinable ends the program, so the threads are joined here
  // also when write was not called or was left by an exception.
  ~JsonPieces() { stop(); }

  // Starts the threads on the pieces of `doc`, which stays unchanged from here.
  void start(const json& doc) {
    // What the threads read without a lock (make_, indent_, order_) is complete before the first
    // of them is created. text_ and state_ get their full size here and are not resized while
    // threads run, so references into them stay good.
    const std::size_t count = make_.size();
    indent_.assign(count, 0);
    text_.assign(count, std::string());
    state_.assign(count, kPending);
    order_.clear();
    findIndents(doc, 0);
    // hardware_concurrency may return 0, which the lower bound turns into 2. The loop also stops
    // at the number of pieces: 16 cores and 5 pieces make 5 threads, and a document without pieces
    // none.
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 2, 8);
    for (unsigned id = 0; id < threads && id < count; ++id) pool_.emplace_back([this] { work(); });
  }

  // Writes `doc` as doc.dump(1) would, each piece's text in its place as it
  // is ready.
  void write(const json& doc, std::ostream& out) {
    // Works once for each start, as emit gives up the text of a piece after writing it. If a piece
    // failed, its exception leaves from emit; earlier text may then be in the stream already, and
    // the destructor does the joining.
    std::string buffer;
    emit(doc, 0, buffer, out);
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    stop();
  }

 private:
  // A piece leaves kPending once, for one of the other two, and does not return. Until then its
  // text belongs to the thread rendering it, afterwards to the writer.
  enum : int { kPending, kDone, kFailed };

  // Callers test is_binary first, since get_binary throws on any other kind of value. The bound
  // check protects the indexing by piece number; a binary value without a subtype reports the
  // largest 64-bit number and is refused too.
  std::size_t pieceOf(const json& v) const {
    const std::uint64_t k = v.get_binary().subtype();
    if (k >= make_.size()) throw std::logic_error("json: placeholder without a piece");
    return static_cast<std::size_t>(k);
  }

  // Walks the document in the same way as emit, so order_ is the order of writing and not that of
  // add. They differ: json objects hold their keys sorted, so in a pass the rows of
  // internalForceConstants come before the modes, though the modes were added first. Depth grows
  // by one per level: a mode stands at 4 (passes 1, pass 2, modes 3).
  void findIndents(const json& v, unsigned indent) {
    if (v.is_binary()) {
      indent_[pieceOf(v)] = indent;
      order_.push_back(pieceOf(v));
    } else if (v.is_structured()) {
      for (const json& member : v) findIndents(member, indent + 1);
    }
  }

  // A piece at depth d reads as its own dump(1) with d more blanks after
  // every line break (a line break never stands inside a JSON string).
  void renderOne(std::size_t k) {
    // The value lives only for this expression; after it just the text takes memory. The arguments
    // other than the indent have to match those in emit, or characters would be escaped
    // differently in the pieces and in the rest.
    const std::string own = make_[k]().dump(1, ' ', false, kTextBytes);
    const unsigned d = indent_[k];
    std::string& t = text_[k];
    // A guess of one line break for eight characters: 800 characters at depth 4 reserve 1200. Too
    // low a guess costs a reallocation, nothing else.
    t.reserve(own.size() + own.size() / 8 * d);
    std::size_t start = 0;
    // Each line is copied with its break, then come the blanks for the next one. The first line
    // gets none, as emit has already written what stands before it. For an array of numbers at
    // depth 4, the numbers end up behind 5 blanks and the closing bracket behind 4.
    for (std::size_t nl; (nl = own.find('\n', start)) != std::string::npos; start = nl + 1) {
      t.append(own, start, nl + 1 - start);
      t.append(d, ' ');
    }
    t.append(own, start, std::string::npos);
  }

  // Body of each thread. fetch_add hands a position to one thread only, so no piece is rendered
  // twice, and a thread ends when the positions run out or stop moves next_ to the end.
  void work() {
    // In the order the text needs them, so that the writer seldom waits.
    for (std::size_t i; (i = next_.fetch_add(1)) < order_.size();) {
      const std::size_t k = order_[i];
      int outcome = kDone;
      // An exception leaving a thread's function would end the program, so it is kept and passed
      // to the writer instead. The loop goes on with the next piece.
      try {
        renderOne(k);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first failure is kept; it is stored before the state becomes kFailed, so textOf
        // finds it set.
        if (!failure_) failure_ = std::current_exception();
        outcome = kFailed;
      }
      {
        // Rendering ran without the lock; setting the state under it is what makes the finished
        // text visible to the writer, which reads the state under the same mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        state_[k] = outcome;
      }
      ready_.notify_all();
    }
  }

  void stop() noexcept {
    // Threads finish the piece in hand and take no other. Pieces not yet taken stay pending, so
    // this must not run while text is still awaited. A second call, as from the destructor after
    // write, finds no threads to join.
    next_ = order_.size();
    for (std::thread& t : pool_) t.join();
    pool_.clear();
  }

  std::string& textOf(std::size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return state_[k] != kPending; });
    // Brings the failure into the writing thread. With several failed pieces it is the first one
    // recorded, not necessarily that of k.
    if (state_[k] == kFailed) std::rethrow_exception(failure_);
    return text_[k];
  }

  // The layout of nlohmann's dump with an indent of 1. Small text gathers in
  // `buffer`; each piece goes out as it stands.
  void emit(const json& v, unsigned indent, std::string& buffer, std::ostream& out) {
    if (v.is_binary()) {
      // Waits for the piece before anything is sent; then the gathered text has to go out first,
      // or the piece would overtake its own key and brackets.
      std::string& t = textOf(pieceOf(v));
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
      out.write(t.data(), static_cast<std::streamsize>(t.size()));
      // Swapping with an empty string frees the memory at once, which clear() need not do; the
      // texts together can be large.
      std::string().swap(t);
      return;
    }
    if (!v.is_structured() || v.empty()) {
      buffer += v.dump(-1, ' ', false, kTextBytes);
      return;
    }
    const bool object = v.is_object();
    buffer += object ? "{\n" : "[\n";
    std::size_t left = v.size();
    for (auto it = v.begin(); it != v.end(); ++it) {
      buffer.append(indent + 1, ' ');
      if (object) {
        buffer += json(it.key()).dump(-1, ' ', false, kTextBytes);
        buffer += ": ";
      }
      emit(*it, indent + 1, buffer, out);
      buffer += --left ? ",\n" : "\n";
    }
    buffer.append(indent, ' ');
    buffer += object ? '}' : ']';
  }

  // The index is the piece number, as in indent_, text_ and state_; order_ alone is indexed by
  // place in the written text.
  std::vector<std::function<json()>> make_;
  std::vector<unsigned> indent_;
  std::vector<std::size_t> order_;  // the pieces as the document holds them
  std::vector<std::string> text_;
  std::vector<int> state_;  // under mutex_
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::exception_ptr failure_;
  std::vector<std::thread> pool_;
};

namespace {

// nlohmann reads a braced list as an object only if each entry is a pair starting with a string;
// an entry of another shape would turn the whole block into an array.
json unitsBlock() {
  return {
      {"position", "angstrom"},
      {"mass", "u (unified atomic mass unit)"},
      {"aptCharge", "e (elementary charge)"},
      {"rotationalConstant", "cm-1"},
      {"frequency", "cm-1"},
      {"reducedMass", "u"},
      {"forceConstant", "mdyne/angstrom"},
      {"intensity", "km/mol"},
      {"energy", "hartree"},
      {"shift", "angstrom"},
      {"internalForceConstant",
       "mdyne/angstrom (stretch-stretch), mdyne/rad (stretch-bend), mdyne angstrom/rad^2 "
       "(bend-bend), as the report prints them"},
      {"percent", "percent"},
      {"ramanActivity", "angstrom^4/u"},
      {"polarizabilityDerivative", "angstrom^2 u^-1/2"},
      {"ramanIntensity", "relative: 100 for the strongest band of the parent"},
      {"laserWavelength", "nm"},
      {"depolarisation", "dimensionless ratio"},
      {"symmetryTolerance", "angstrom"},
      {"temperature", "K"},
      {"pressure", "atm"},
      {"concentration", "mol/L"},
      {"qhCutoff", "cm-1"},
      {"molecularMass", "u"},
      {"principalMoment", "u angstrom^2"},
      {"rotationalTemperature", "K"},
      {"thermalCorrection", "hartree per particle (zero-point energy, E, H, G without E(electronic))"},
      {"thermalSum", "hartree per particle (the correction plus E(electronic), the entry's HF=)"},
      {"componentEnergy", "kcal/mol (1 cal = 4.184 J)"},
      {"heatCapacity", "cal/(mol K), at constant volume"},
      {"entropy", "cal/(mol K)"},
      {"isotopeShift", "kcal/mol (deltaZpe, deltaH, deltaG: pass minus parent)"},
  };
}

// The same pair rule holds here. Neighbouring literals are joined as they stand, so each part
// needs its blank at the end. The texts state formulas and key names used elsewhere and have to
// follow when those change.
json definitionsBlock() {
  return {
      {"mode",
       "One numbering for every mode in this file and in <stem>.ir.csv, <stem>.raman.csv and "
       "<stem>.symmetry.csv: modes are numbered 1..3N-e per pass in the order of the analysis "
       "(eigenvalues of the mass-weighted Hessian by increasing magnitude, so an imaginary "
       "mode stands among the others by its size); e is externalModeCount. The report's "
       "L-matrix lists mode k as k+e; its PED, IR and overlap tables use k; the parent's mode "
       "files <stem>.nomo.<n>.xyz count the other way: n = count + 1 - k, count being the "
       "number of internal coordinates when there are any, else 3N-e. Lists that put the "
       "lowest frequency first (as the quantum-chemistry log does) need a sort by frequency."},
      {"frequency",
       "Harmonic wavenumber from the eigenvalue lambda of the mass-weighted Hessian, "
       "sqrt(lambda) converted to cm-1; negative (-sqrt(-lambda)) for an imaginary mode. "
       "Not scaled."},
      {"scaledFrequency", "frequency multiplied by frequencyScale."},
      {"eigenvector",
       "L: the unit-length eigenvector of the mass-weighted Hessian (the report's "
       "(cartesian)-L matrix), per atom x, y, z."},
      {"displacement",
       "c: the Cartesian displacement L_i/sqrt(m_i), renormalised to unit length, per atom "
       "x, y, z."},
      {"reducedMass",
       "The report's reduced mass: sum over coordinates of m_i L_i^2. Not the textbook one."},
      {"conventionalReducedMass",
       "1 / sum of L_i^2/m_i, which equals sum of m_i c_i^2; the reduced mass most "
       "quantum-chemistry programs print."},
      {"forceConstant", "The report's force constant: lambda times reducedMass, in mdyne/A."},
      {"conventionalForceConstant", "lambda times conventionalReducedMass, in mdyne/A."},
      {"intensity",
       "IR intensity A from the dipole derivatives along the normal coordinate; null when "
       "the entry holds no dipole derivatives."},
      {"energyDistribution",
       "Potential energy distribution: the share of coordinate i is Lq(k,i)^2 Fq(i,i) over "
       "the sum of these for mode k (diagonal terms of Fq only; the shares add up to 100, "
       "and one is negative where Fq(i,i) is); phase is the sign of Lq(k,i), flipped for the whole mode when the "
       "largest share has a negative sign, as the report labels it."},
      {"overlaps",
       "Magnitude of the scalar product of the mode's eigenvector with an eigenvector of the "
       "parent pass (both mass-weighted, unit length), in percent, largest first; those of at "
       "least 5 percent, as the report lists them."},
      {"raman",
       "From the entry's PolarDeriv= (null without it): alphaPrime = a0^2 sum_i "
       "dalpha/dx_i L_i/sqrt(m_i), a0 = 0.529177249 angstrom, the symmetric tensor as rows "
       "xx xy xz / xy yy yz / xz yz zz; mean a = tr/3; anisotropy gamma^2 = 1/2[(xx-yy)^2 + "
       "(yy-zz)^2 + (zz-xx)^2 + 6(xy^2 + xz^2 + yz^2)]; activity S = 45a^2 + 7gamma^2; "
       "depolarisationPlane = 3gamma^2/(45a^2 + 4gamma^2), depolarisationUnpolarized = "
       "6gamma^2/(45a^2 + 7gamma^2), null when S is 0 to four decimals; intensity (nu0 - "
       "nu)^4/nu S/(1 - exp(-hc nu/kT)) at the scaled frequency, exciting line and "
       "temperature of ramanConditions, scaled so that the strongest band of the parent is "
       "100, null for an imaginary mode."},
      {"symmetry",
       "Per pass: the group of the operations that carry every atom onto one of the same "
       "element and mass (the parent's named by PG=), the tolerance at which they were found "
       "(0: no search needed), and the species of the labelling group. Per mode: the species "
       "with the largest weight w = (d/h) sum_R chi(R) L^T G(R) L (the weights add up to 1), "
       "spelt as the log prints it; \"?\" when the operations were not found, \"?A\" when the "
       "Hessian lacks the symmetry (weight and activities then null); irActive and "
       "ramanActive from the species alone."},
      {"thermochemistry",
       "Ideal gas, rigid rotor, harmonic oscillator over every real mode, from the frequencies "
       "with translations and rotations projected out (whatever the run's own modes are), or "
       "with atoms held fixed those of the moving atoms only, multiplied by frequencyScale. "
       "Corrections exclude E(electronic); sums add the entry's HF= (null without it). The "
       "quasi-harmonic values interpolate each mode towards a free rotor below qhCutoff. "
       "With a concentration the translational entropy is that of the solution standard "
       "state."},
      {"isotopeEffects",
       "Each isotopomer pass against the parent: shifts of ZPE, H and G, K = exp(-deltaG/RT) "
       "of parent <=> pass, and the reduced partition-function ratio (s/s')f; for a "
       "transition state the imaginary frequencies and the tunnelling factors "
       "kappa = 1 + (hc|nu|/kT)^2/24."},
      {"aptCharges", "One third of the trace of each atom's atomic polar tensor."},
      {"rotationalConstants",
       "From the principal moments of inertia of the pass' masses; 0 for a vanishing "
       "moment."},
      {"newtonRaphson",
       "One step with the generalized inverse of the Hessian over the vibrational modes, "
       "absolute eigenvalues (a negative mode is followed downhill)."},
  };
}

json optionalNumber(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

json ramanJson(const vib::RamanMode& r) {
  // Six stored components become nine: t[1], t[3] and t[4] are written on both sides of the
  // diagonal. The rows begin with numbers, so the braces make an array and not an object.
  const std::array<double, 6>& t = r.tensor;  // xx, xy, yy, xz, yz, zz
  return {
      {"activity", r.activity},
      {"depolarisationPlane", optionalNumber(r.depolarizationPlane)},
      {"depolarisationUnpolarized", optionalNumber(r.depolarizationUnpolarized)},
      {"intensity", optionalNumber(r.intensity)},
      {"alphaPrime", {{t[0], t[1], t[3]}, {t[1], t[2], t[4]}, {t[3], t[4], t[5]}}},
      {"mean", r.mean},
      {"anisotropy", r.anisotropy},
  };
}

json speciesJson(const symmetry::ModeSpecies& m) {
  // irActive has three states: negative for undecided, else 0 or 1. Undecided makes the weight and
  // both activities null, as false would claim an inactive mode; the species text is written
  // either way.
  const bool known = m.irActive >= 0;
  return {
      {"species", m.species},
      {"weight", known ? json(m.weight) : json(nullptr)},
      {"irActive", known ? json(m.irActive == 1) : json(nullptr)},
      {"ramanActive", known ? json(m.ramanActive == 1) : json(nullptr)},
  };
}

// Runs on a rendering thread and only reads its arguments. `number` is 1-based; `species` may be
// null. The sign of the frequency decides `imaginary`, so a frequency of 0 counts as real.
json modeJson(const Mode& mode, int number, double scale, const symmetry::ModeSpecies* species) {
  json m = {
      {"mode", number},
      {"frequency", mode.frequency},
      {"scaledFrequency", mode.frequency * scale},
      {"imaginary", mode.frequency < 0.0},
      {"reducedMass", mode.reducedMass},
      {"conventionalReducedMass", mode.conventionalReducedMass},
      {"forceConstant", mode.forceConstant},
      {"conventionalForceConstant", mode.conventionalForceConstant},
      {"intensity", mode.intensity ? json(*mode.intensity) : json(nullptr)},
      {"displacement", triples(mode.displacement)},
      {"eigenvector", triples(mode.eigenvector)},
  };
  json ped = json::array();
  for (const EnergyShare& s : mode.energyDistribution)
    ped.push_back({{"coordinate", s.coordinate}, {"percent", s.percent}, {"phase", s.phase}});
  m["energyDistribution"] = ped;
  json overlaps = json::array();
  for (const ParentOverlap& o : mode.overlaps)
    overlaps.push_back({{"parentMode", o.parentMode}, {"percent", o.percent}});
  m["overlaps"] = overlaps;
  m["raman"] = mode.raman ? ramanJson(*mode.raman) : json(nullptr);
  m["symmetry"] = species ? speciesJson(*species) : json(nullptr);
  return m;
}

json symmetryJson(const symmetry::PassSymmetry& s) {
  json species = json::array();
  for (const symmetry::Species& sp : s.species)
    species.push_back({{"name", sp.name},
                       {"dimension", sp.dimension},
                       {"irActive", sp.irActive},
                       {"ramanActive", sp.ramanActive},
                       {"vibrationalCount", sp.vibrationalCount}});
  return {
      {"pointGroup", s.pointGroup.empty() ? json(nullptr) : json(s.pointGroup)},
      {"found", s.found},
      {"tolerance", s.tolerance},
      {"hessianSymmetric", s.hessianSymmetric},
      {"hessianAsymmetry", s.hessianAsymmetry},
      {"note", s.note},
      {"species", species},
  };
}

json componentJson(const thermo::Component& c) {
  return {{"energy", c.energy}, {"heatCapacity", c.cv}, {"entropy", c.entropy}};
}

json thermoJson(const thermo::PassThermo& t) {
  const thermo::Conditions& c = t.conditions;
  json sums = nullptr;
  // The four sums are written together or not at all, so a reader tests `sums` once. The
  // quasi-harmonic sums below are tested one by one.
  if (t.sumZpe && t.sumEnergy && t.sumEnthalpy && t.sumGibbs)
    sums = {{"zeroPointEnergy", *t.sumZpe},
            {"thermalEnergy", *t.sumEnergy},
            {"enthalpy", *t.sumEnthalpy},
            {"gibbsEnergy", *t.sumGibbs}};
  return {
      {"conditions",
       {{"temperature", c.temperature},
        {"pressure", c.pressureAtm},
        {"concentration", optionalNumber(c.concentration)},
        {"qhCutoff", c.qhCutoff},
        {"frequencyScale", c.frequencyScale}}},
      {"symmetryNumber", t.symmetryNumber},
      {"multiplicity", t.multiplicity},
      {"linear", t.linear},
      {"fixedAtoms", t.fixedAtomCount},
      {"molecularMass", t.molecularMass},
      {"principalMoments", t.principalMoments},
      {"rotationalTemperatures", t.rotationalTemperatures},
      {"vibrations", t.realFrequencies.size()},
      {"frequenciesUsed", t.realFrequencies},
      {"imaginaryFrequencies", t.imaginaryFrequencies},
      {"zeroFrequenciesLeftOut", t.leftOutZeroModes},
      {"components",
       {{"electronic", componentJson(t.electronic)},
        {"translational", componentJson(t.translational)},
        {"rotational", componentJson(t.rotational)},
        {"vibrational", componentJson(t.vibrational)},
        {"total", componentJson(t.total)}}},
      {"concentrationEntropyShift", t.concentrationEntropyShift},
      {"corrections",
       {{"zeroPointEnergy", t.zpe},
        {"thermalEnergy", t.thermalEnergy},
        {"enthalpy", t.thermalEnthalpy},
        {"gibbsEnergy", t.thermalGibbs}}},
      {"electronicEnergy", optionalNumber(t.electronicEnergy)},
      {"sums", sums},
      {"quasiHarmonic",
       {{"vibrationalEnergy", t.qhVibrationalEnergy},
        {"vibrationalEntropy", t.qhVibrationalEntropy},
        {"entropy", t.qhEntropy},
        {"enthalpy", t.qhEnthalpy},
        {"gibbsEnergy", t.qhGibbs},
        {"sumEnthalpy", optionalNumber(t.qhSumEnthalpy)},
        {"sumGibbsEnergy", optionalNumber(t.qhSumGibbs)}}},
  };
}

json isotopeEffectJson(const thermo::IsotopeEffect& e) {
  json ts = nullptr;
  if (e.transitionState) {
    const thermo::TransitionState& t = *e.transitionState;
    ts = {{"parentImaginary", t.parentImaginary},
          {"passImaginary", t.passImaginary},
          {"parentKappa", t.parentKappa},
          {"passKappa", t.passKappa},
          {"kappaRatio", t.kappaRatio}};
  }
  return {{"isotopomer", e.isotopomer},
          {"deltaZpe", e.deltaZpe},
          {"deltaH", e.deltaH},
          {"deltaG", e.deltaG},
          {"equilibriumConstant", e.equilibriumConstant},
          {"reducedPartitionRatio", e.reducedPartitionRatio},
          {"transitionState", ts}};
}

// The document gets placeholders; the closures keep pointers into `results`, which must therefore
// outlive the threads, with its pass and mode lists not resized meanwhile.
json passJson(const Results& results, int index, JsonPieces& pieces) {
  const Pass& pass = results.passes[index];
  json changes = json::array();
  for (const IsotopeChange& c : pass.changes)
    changes.push_back({{"atom", c.atom}, {"massNumber", c.massNumber}});
  json modes = json::array();
  for (std::size_t k = 0; k < pass.modes.size(); ++k) {
    const symmetry::ModeSpecies* species =
        pass.symmetry && k < pass.symmetry->modes.size() ? &pass.symmetry->modes[k] : nullptr;
    const Mode* mode = &pass.modes[k];
    const double scale = results.frequencyScale;
    // Captured by value: these locals are gone when the closure runs. k counts from 0, the mode
    // number from 1.
    modes.push_back(pieces.add([mode, k, scale, species] {
      return modeJson(*mode, static_cast<int>(k) + 1, scale, species);
    }));
  }
  json p = {
      {"pass", index},
      {"label", passLabel(results, index)},
      {"changes", changes},
      {"masses", pass.masses},
      {"rotationalConstants", pass.rotationalConstants},
      {"hasIntensities", hasIntensities(pass)},
      {"modes", modes},
  };
  // q x q rows; q follows from the size.
  const std::vector<double>& fq = pass.internalForceConstants;
  json rows = json::array();
  // Integer root by counting, free of rounding. A size of 9 gives q = 3 and three rows; 10 gives q
  // = 4, fails the test below and leaves the rows empty. An empty list gives q = 0 and no rows.
  std::size_t q = 0;
  while (q * q < fq.size()) ++q;
  if (q * q == fq.size())
    for (std::size_t i = 0; i < q; ++i) {
      // Row i starts at i * q: with q = 3, row 2 covers 6 to 8. Only the pointer is captured; the
      // numbers are copied on the rendering thread.
      const double* row = fq.data() + i * q;
      rows.push_back(pieces.add([row, q] { return json(std::vector<double>(row, row + q)); }));
    }
  p["internalForceConstants"] = rows;
  p["symmetry"] = pass.symmetry ? symmetryJson(*pass.symmetry) : json(nullptr);
  p["thermochemistry"] = pass.thermochemistry ? thermoJson(*pass.thermochemistry) : json(nullptr);
  return p;
}

}  // namespace

struct JsonWriter::Document {
  json doc;
  JsonPieces pieces;  // its threads stop before the document goes
};

// Builds the whole document, then starts the rendering, and returns without waiting for it. The
// modes and the rows of Fq are not copied from `results`, so it must stay alive and unchanged
// until write has returned or the writer is destroyed.
JsonWriter::JsonWriter(const Results& results) : document_(std::make_unique<Document>()) {
  JsonPieces& pieces = document_->pieces;
  json atoms = json::array();
  for (std::size_t a = 0; a < results.atoms.size(); ++a) {
    const Atom& atom = results.atoms[a];
    atoms.push_back({{"atom", static_cast<int>(a) + 1},
                     {"symbol", atom.symbol},
                     {"atomicNumber", atom.atomicNumber},
                     {"mass", atom.mass},
                     {"position", atom.position}});
  }
  json internals = json::array();
  for (std::size_t i = 0; i < results.internalCoordinates.size(); ++i)
    internals.push_back(
        {{"coordinate", static_cast<int>(i) + 1}, {"cards", results.internalCoordinates[i].cards}});
  json passes = json::array();
  for (std::size_t k = 0; k < results.passes.size(); ++k)
    passes.push_back(passJson(results, static_cast<int>(k), pieces));

  json& doc = document_->doc;
  // The order of the keys here has no effect on the file: json sorts them, so aptCharges comes
  // first and units last.
  doc = {
      {"format", "vibmol-results"},
      {"formatVersion", 2},
      {"program", {{"name", "vibmol"}, {"version", VIBMOL_VERSION}}},
      {"units", unitsBlock()},
      {"definitions", definitionsBlock()},
      {"code", results.code},
      {"pointGroup", results.pointGroup.empty() ? json(nullptr) : json(results.pointGroup)},
      {"externalModeCount", results.externalModeCount},
      {"projected", results.projected},
      {"frequencyScale", results.frequencyScale},
      {"atoms", atoms},
      {"aptCharges", results.aptCharges.empty() ? json(nullptr) : json(results.aptCharges)},
      {"internalCoordinates", internals},
      {"passes", passes},
  };
  json effects = json::array();
  for (const thermo::IsotopeEffect& e : results.isotopeEffects) effects.push_back(isotopeEffectJson(e));
  doc["isotopeEffects"] = effects;
  if (results.raman)
    doc["ramanConditions"] = {{"laserWavelength", results.raman->laserWavelength},
                              {"temperature", results.raman->temperature}};
  else
    doc["ramanConditions"] = nullptr;
  if (results.newtonRaphson) {
    const NewtonRaphsonStep& s = *results.newtonRaphson;
    doc["newtonRaphson"] = {{"linear", s.linear},
                            {"quadratic", s.quadratic},
                            {"total", s.total},
                            {"shift", triples(s.shift)}};
  } else {
    doc["newtonRaphson"] = nullptr;
  }
  // Must come last: the walk that fixes indents and order has to see each placeholder in its final
  // place.
  pieces.start(doc);
}

// Defined here, where Document is a complete type, as unique_ptr needs in order to delete it.
// Threads still running are joined on the way.
JsonWriter::~JsonWriter() = default;

void JsonWriter::write(std::ostream& out) {
  document_->pieces.write(document_->doc, out);
  out << '\n';
}

// The temporary writer lasts to the end of the statement, so its threads are joined before the
// caller gets control back, also when writing throws.
void writeJson(const Results& results, std::ostream& out) { JsonWriter(results).write(out); }

}  // namespace vibmol::results
