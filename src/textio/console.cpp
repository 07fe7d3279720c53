// The console: prompts, answers, and asking again for an unreadable number.
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "textio/outfile.hpp"
#include "textio/textio.hpp"

namespace vibmol::textio {

void Console::promptItems(const EditList& format, std::span<const Item> items) {
  // Kept as written, so that it can be shown again and named at end of input.
  std::ostringstream text;
  writeItems(text, format, items);
  lastPrompt_ = std::move(text).str();
  *out_ << lastPrompt_;
  // A prompt is a flush point: a console that cannot be written stops the
  // run here, while the reason is still known.
  checkConsoleOutput(*out_);
}

void Console::repeatPrompt() {
  *out_ << lastPrompt_;
  checkConsoleOutput(*out_);
}

void Console::complain(std::string_view line) {
  pending_.clear();
  *out_ << line << '\n';
  repeatPrompt();
}

// An answer counts as accepted once the next one is read (or the answers are
// asked for): a refusal always comes before that, and clears it.
void Console::acceptPending() {
  for (std::string& line : pending_) accepted_.push_back(std::move(line));
  pending_.clear();
}

const std::vector<std::string>& Console::acceptedAnswers() {
  acceptPending();
  return accepted_;
}

void Console::recordAnswer(std::string line) {
  acceptPending();
  accepted_.push_back(std::move(line));
}

std::string Console::lastPromptText() const {
  std::string_view s(lastPrompt_);
  // a prompt that ends its record: its last written line counts
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  const std::size_t nl = s.rfind('\n');
  if (nl != std::string_view::npos) s.remove_prefix(nl + 1);
  return std::string(s);
}

bool Console::tryReadLine(std::string& line) {
  acceptPending();
  return in_.getLine(line);
}

std::string Console::readLine() {
  acceptPending();
  std::string line;
  if (!in_.getLine(line)) {
    out_->flush();
    throw RunError("console: end of input at \"" + lastPromptText() + "\"");
  }
  return line;
}

bool Console::readYes() {
  const std::string line = readLine();
  // " y" typed with a stray blank or tab is still a yes.
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && (line[first] == 'y' || line[first] == 'Y');
}

std::string Console::readText(int width) {
  std::string line = readLine();
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  line.resize(w, ' ');
  return line;
}

void Console::readInts(std::span<int> values) {
  std::vector<FreeTarget> targets;
  targets.reserve(values.size());
  for (int& v : values) targets.push_back(FreeTarget::integer(v));
  acceptPending();
  for (;;) {
    const FreeResult r = freeRead(in_, targets);
    if (r.status == FreeResult::Ok) return;
    if (r.status == FreeResult::EndOfInput) {
      out_->flush();
      throw RunError("console: end of input at \"" + lastPromptText() + "\"");
    }
    complain(" not a whole number: '" + r.bad + "', type it again");
  }
}

}  // namespace vibmol::textio
