// Ranking sort shared by the PED lists and the isotopomer overlap report.
#include <cmath>
#include <cstring>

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
  bool ordered = true;  // no NaN: < is then a strict weak order
  for (int j = 0; j < count; ++j) ordered = ordered && !std::isnan(v[j]);
  if (ordered) {
    // The same stable insertion, with the place found by bisection of the
    // sorted front (larger or equal values, then smaller ones) and the
    // entries behind it moved in one piece.
    for (int j = 1; j < count; ++j) {
      const double u = v[j];
      const int label = labels[j];
      int lo = 0, hi = j;
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (v[mid] < u) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      if (lo == j) continue;
      const auto moved = static_cast<std::size_t>(j - lo);
      std::memmove(&v[lo + 1], &v[lo], moved * sizeof(double));
      std::memmove(&labels[lo + 1], &labels[lo], moved * sizeof(int));
      v[lo] = u;
      labels[lo] = label;
    }
    return;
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
