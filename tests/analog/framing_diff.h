#pragma once

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>
#include "sandbox/session/stand_frame.h"

// Runs the session to `to` in frames ending on multiples of `cadence`, the program in calls of
// at most `slice` ticks, the benches following at each frame's end.
inline void runFramed(sandbox::SandboxSession &s, int64_t to, int64_t cadence, int64_t slice) {
  while (s.board->time < to) {
    const int64_t e = std::min(to, (s.board->time / cadence + 1) * cadence);
    while (s.machine && s.board->time < e)
      s.machine->runUntil(std::min(e, s.board->time + slice), std::numeric_limits<int64_t>::max());
    if (!s.machine) s.board->advanceTo(e);
    sandbox::frame::benchFrame(s);
  }
}

// The panel's own lines (no knobs, none muted), as the framing audits compare them.
inline std::vector<std::string> shownLines(sandbox::SandboxSession &s) {
  std::vector<std::string> out;
  for (const sandbox::PanelItem &p : sandbox::frame::panel(s, false))
    if (p.path.empty() && p.kind != sandbox::PanelKind::muted) out.push_back(p.label + "\t" + p.value + "\t" + p.note);
  return out;
}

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
