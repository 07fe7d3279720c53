// <stem>.arch and <stem>.xyz are written as a pair: each to a hidden
// temporary file in its folder (".<name>.tmp<pid>"), both renamed over their
// names only once both are complete, so a failed or refused run leaves the
// old pair as it was and never a new entry beside an old geometry. This is
// logsift's one place that creates files.
#pragma once

#include <fstream>
#include <string>

namespace vibmol::extract {

class OutputPair {
 public:
  OutputPair(std::string archName, std::string xyzName);
  OutputPair(const OutputPair&) = delete;
  OutputPair& operator=(const OutputPair&) = delete;
  ~OutputPair();  // removes the temporaries of a pair that was not committed

  std::ofstream& arch() { return open(0); }
  std::ofstream& xyz() { return open(1); }
  // Closes both, checks them and renames both into place. Throws RunError
  // naming the file that could not be written or renamed.
  void commit();

 private:
  std::ofstream& open(int k);
  std::string name_[2], temp_[2];
  std::ofstream file_[2];
  bool created_[2] = {false, false};
};

// The hidden temporary beside `name`: same folder, ".<file>.tmp<pid>".
std::string temporaryName(const std::string& name);

}  // namespace vibmol::extract
