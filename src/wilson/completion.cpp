// Completion of a coordinate set: the typed coordinates, then the natural
// coordinates of the chosen group recipes that are independent of those
// before them, then single primitives picked by how far they reach into the
// motions still uncovered.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "coords/autoset.hpp"
#include "textio/textio.hpp"
#include "wilson/diagnosis.hpp"
#include "wilson/spaces.hpp"
#include "wilson/wilson.hpp"

namespace vibmol::wilson {
namespace {

// The cards of a text split into coordinates: each block starts at a K card
// and holds its continuation cards. Comment cards are left out; a header up
// to "bmat" is skipped when present.
std::vector<std::string> coordinateBlocks(std::string_view text) {
  if (const auto head = text.find("bmat\n"); head != std::string_view::npos &&
                                           (head == 0 || text[head - 1] == '\n'))
    text.remove_prefix(head + 5);
  std::vector<std::string> blocks;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t end = text.find('\n', p);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(p, end - p);
    p = end + 1;
    if (!line.empty() && line[0] == '!') continue;
    const char mark = line.empty() ? ' ' : line[0];
    if (mark == 'K' || mark == 'k')
      blocks.emplace_back();
    else if (mark != ' ')
      break;  // an end card
    if (!blocks.empty()) blocks.back().append(line).append("\n");
  }
  return blocks;
}

// Mass-weighted B rows of the blocks, one per block (n3 entries each), as
// buildBMatrix builds them.
std::vector<std::vector<double>> massWeightedRows(const std::vector<std::string>& blocks,
                                                  const Molecule& molecule,
                                                  std::span<const double> masses,
                                                  std::ostream& console) {
  const auto n = static_cast<std::size_t>(molecule.atomCount);
  const auto un = 3 * n;
  std::vector<std::vector<double>> rows;
  if (blocks.empty()) return rows;
  std::string text = "bmat\n";
  for (const std::string& block : blocks) text += block;
  text += "STOP\n";
  coords::InternalCoordinateSet set;
  std::istringstream in(text);
  coords::readCoordinateCards(in, "generated cards", set, console);
  const int ld = std::max(1, coordinateCapacity(set));
  const auto uld = static_cast<std::size_t>(ld);
  std::vector<double> b(uld * un);
  std::ostringstream listing;
  const int built = buildBMatrix(static_cast<int>(un), b, ld,
                                 std::span<const double>(molecule.x.data(), n),
                                 std::span<const double>(molecule.y.data(), n),
                                 std::span<const double>(molecule.z.data(), n), set, listing,
                                 console, 0);
  std::vector<double> row(un);
  for (int k = 0; k < built; ++k) {
    for (std::size_t x = 0; x < un; ++x) row[x] = b[x * uld + static_cast<std::size_t>(k)];
    std::vector<double> w(un);
    detail::massWeighted(row, masses, w);
    rows.push_back(std::move(w));
  }
  return rows;
}

// Rows of the motions still uncovered: an orthonormal set d x n.
struct Uncovered {
  int n = 0;
  std::vector<std::vector<double>> u;

  // |U w| / |w| for a sparse w.
  double reach(const std::vector<double>& w, std::vector<double>& a) const {
    double ww = 0.0;
    a.assign(u.size(), 0.0);
    for (std::size_t x = 0; x < w.size(); ++x) {
      if (w[x] == 0.0) continue;
      ww += w[x] * w[x];
      for (std::size_t k = 0; k < u.size(); ++k) a[k] += u[k][x] * w[x];
    }
    if (ww == 0.0) return 0.0;
    double aa = 0.0;
    for (double v : a) aa += v * v;
    return std::sqrt(aa / ww);
  }

  // Takes out the direction U^T a: a reflection turns a into the first axis,
  // and the first rotated row is dropped.
  void remove(std::vector<double> a) {
    double norm = 0.0;
    for (double v : a) norm += v * v;
    norm = std::sqrt(norm);
    for (double& v : a) v /= norm;
    // v = a - sign e0 (the sign that avoids cancellation); H = I - 2 v v^T / v^T v.
    const double s = a[0] >= 0.0 ? 1.0 : -1.0;
    std::vector<double> v = a;
    v[0] += s;
    double vv = 0.0;
    for (double t : v) vv += t * t;
    const std::size_t d = u.size();
    std::vector<std::vector<double>> rotated(d - 1, std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (std::size_t i = 1; i < d; ++i)
      for (std::size_t j = 0; j < d; ++j) {
        const double h = (i == j ? 1.0 : 0.0) - 2.0 * v[i] * v[j] / vv;
        if (h == 0.0) continue;
        for (std::size_t x = 0; x < static_cast<std::size_t>(n); ++x) rotated[i - 1][x] += h * u[j][x];
      }
    u = std::move(rotated);
  }
};

}  // namespace

CompletedSet completeCoordinateSet(const Molecule& molecule, std::span<const double> masses,
                                   int externalModeCount, std::string_view typedCards,
                                   std::ostream& cards, std::ostream& answers,
                                   coords::ListingFile& listing, std::ostream& console) {
  const int n3 = 3 * molecule.atomCount;
  CompletedSet result;
  result.modeCount = detail::vibrationalMotionCount(molecule, masses, externalModeCount);
  std::vector<coords::BondPair> bonds;
  coords::buildBondTable(molecule, bonds);

  // Mass-weighted B rows are orthogonal to the translations and rotations,
  // so the basis of the rows leaves them out (and stays local) until the
  // uncovered motions are wanted.
  detail::OrthoBasis basis(n3);
  auto rank = [&] { return basis.size(); };

  // Typed coordinates stay, all of them, in front.
  const std::vector<std::string> typed = coordinateBlocks(typedCards);
  for (const auto& w : massWeightedRows(typed, molecule, masses, console)) {
    basis.add(w, 1.0e-6);
    result.coordinates.push_back({CoordinateOrigin::typed, 0});
  }

  // The recipes, tried first without touching the listing or the answer log.
  const std::vector<coords::GroupAnswer> plan = coords::chooseGroupRecipes(molecule, bonds);
  std::vector<std::string> blocks;
  std::vector<std::size_t> answerOf;
  {
    std::ostringstream trialListing, trialAnswers, prompts;
    coords::ListingFile scratch;
    scratch.redirect = &trialListing;
    for (std::size_t k = 0; k < plan.size(); ++k) {
      std::ostringstream text;
      coords::applyGroupAnswer(plan[k], text, trialAnswers, scratch, molecule, bonds, prompts);
      for (std::string& block : coordinateBlocks(text.str())) {
        blocks.push_back(std::move(block));
        answerOf.push_back(k);
      }
    }
  }
  const auto rows = massWeightedRows(blocks, molecule, masses, console);
  // Without typed coordinates the sparse route usually decides alone; the
  // basis is built only where it cannot, or where single primitives follow.
  std::vector<bool> kept;
  bool decided = false;
  if (typed.empty())
    if (auto sparse = detail::keepIndependentRowsSparse(rows, result.modeCount, kNaturalRatio);
        sparse && std::count(sparse->begin(), sparse->end(), true) == result.modeCount) {
      kept = std::move(*sparse);
      decided = true;
    }
  if (!decided) kept = detail::keepIndependentRows(basis, rows, result.modeCount, kNaturalRatio);
  kept.resize(blocks.size(), false);

  // Single primitives for what the recipes leave uncovered.
  std::vector<coords::Primitive> chosen;
  if (!decided && rank() < result.modeCount) {
    const std::vector<coords::Primitive> candidates = coords::candidatePrimitives(molecule, bonds);
    std::vector<std::string> candidateBlocks;
    for (const coords::Primitive& p : candidates) {
      std::ostringstream text;
      coords::writePrimitiveCard(text, p, console);
      candidateBlocks.push_back(text.str());
    }
    const auto candidateRows = massWeightedRows(candidateBlocks, molecule, masses, console);
    detail::OrthoBasis full = basis;
    detail::addExternalMotions(full, molecule, masses);
    const int first = full.size();
    full.complete();
    Uncovered open{n3, {}};
    for (int k = first; k < full.size(); ++k) {
      const auto v = full.vector(k);
      open.u.emplace_back(v.begin(), v.end());
    }
    std::vector<bool> used(candidates.size(), false);
    std::vector<double> a, bestA;
    while (rank() < result.modeCount && !open.u.empty()) {
      std::size_t best = candidates.size();
      double bestReach = 1.0e-3;  // below this a primitive adds nothing but rounding
      for (std::size_t c = 0; c < candidateRows.size(); ++c) {
        if (used[c]) continue;
        const double r = open.reach(candidateRows[c], a);
        if (r > bestReach) {
          bestReach = r;
          best = c;
          bestA = a;
        }
      }
      if (best == candidates.size()) break;
      used[best] = true;
      if (!basis.add(candidateRows[best], 1.0e-6)) break;
      chosen.push_back(candidates[best]);
      open.remove(bestA);
    }
  }

  // The cards: each recipe that keeps a coordinate, run again for real.
  std::ostringstream prompts;
  for (std::size_t k = 0; k < plan.size(); ++k) {
    bool any = false;
    for (std::size_t c = 0; c < blocks.size(); ++c) any = any || (answerOf[c] == k && kept[c]);
    if (!any) continue;
    std::ostringstream text;
    coords::applyGroupAnswer(plan[k], text, answers, listing, molecule, bonds, prompts);
    const std::vector<std::string> again = coordinateBlocks(text.str());
    std::size_t c = 0;
    while (answerOf[c] != k) ++c;
    for (std::size_t j = 0; j < again.size(); ++j, ++c)
      if (kept[c]) {
        cards << again[j];
        result.coordinates.push_back({CoordinateOrigin::natural, plan[k].code});
      }
    result.answers.push_back(plan[k]);
  }
  for (const coords::Primitive& p : chosen) {
    coords::writePrimitiveCard(cards, p, console);
    result.coordinates.push_back({CoordinateOrigin::primitive, 0});
  }
  coords::writeEndCard(cards);
  cards.flush();
  result.independentCount = decided ? result.modeCount : rank();
  return result;
}

std::vector<std::string> completedSetLines(const CompletedSet& set, double conditionNumber) {
  std::vector<std::string> lines;
  int natural = 0, primitive = 0;
  for (std::size_t k = 0; k < set.coordinates.size(); ++k) {
    const CompletedCoordinate& c = set.coordinates[k];
    std::string line = " coordinate " + std::to_string(k + 1) + ": ";
    switch (c.origin) {
      case CoordinateOrigin::typed: line += "typed"; break;
      case CoordinateOrigin::natural:
        line += "natural, group code " + std::to_string(c.groupCode);
        ++natural;
        break;
      case CoordinateOrigin::primitive:
        line += "single primitive";
        ++primitive;
        break;
    }
    lines.push_back(line);
  }
  char condition[32];
  // Four significant digits: beyond them the figure of a long chain is the
  // rounding of its smallest eigenvalue.
  std::snprintf(condition, sizeof condition, "%.4g", conditionNumber);
  lines.push_back(" " + std::to_string(set.coordinates.size()) + " coordinates, " +
                  std::to_string(natural) + " natural, " + std::to_string(primitive) +
                  " single primitives; condition number of G " + condition);
  return lines;
}

}  // namespace vibmol::wilson
