#pragma once

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

// The random sweeps' report: every line a framing shows that framing 0 (named `ref`) does not.
// Returns whether all framings agree, given `same` for what was found before.
inline bool reportFramings(int i, const std::string &what, const std::vector<std::vector<std::string>> &seen,
                           const char *ref, bool same) {
  for (size_t f = 1; f < seen.size(); ++f)
    if (seen[f] != seen[0]) {
      if (same) std::cout << "case " << i << ": " << what << "\n";
      same = false;
      for (size_t k = 0; k < std::max(seen[f].size(), seen[0].size()); ++k) {
        const std::string a = k < seen[0].size() ? seen[0][k] : "", b = k < seen[f].size() ? seen[f][k] : "";
        if (a != b) std::cout << "  framing " << f << ": " << b << "  (" << ref << ": " << a << ")\n";
      }
    }
  return same;
}
