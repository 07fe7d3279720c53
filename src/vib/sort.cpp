// Ranking sort shared by the PED lists and the isotopomer overlap report.
#include <cmath>

#include "vib/vib.hpp"

namespace vibmol::vib {

void sortDescendingWithIndex(int count, std::span<int> labels, std::span<double> v,
                             int byMagnitude) {
  if (count <= 1) return;
  // In magnitude mode every value is stored as its magnitude, not only the
  // ones that happen to be inserted, so the printed list is uniform.
  if (byMagnitude != 0) {
    for (int j = 0; j < count; ++j) v[j] = std::fabs(v[j]);
  }
  for (int j = 1; j < count; ++j) {
    const double u = v[j];
    const int label = labels[j];
    int i = j - 1;
    // Stop at the first entry that is not smaller, so equal keys keep their order.
    while (i >= 0 && v[i] < u) {
      v[i + 1] = v[i];
      labels[i + 1] = labels[i];
      --i;
    }
    v[i + 1] = u;
    labels[i + 1] = label;
  }
}

}  // namespace vibmol::vib
