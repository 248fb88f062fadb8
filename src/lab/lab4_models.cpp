/*
 * Shared helpers of the lab models: a frequency to note conversion, the checked lookup of the lab
 * settings, the edges of a PWM cycle and interpolated reading of a sample ring. The two settings
 * lookups fall back to static defaults, so the reference they return is valid even for a board
 * with other settings.
 */
#include "lab/lab4_models.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "board/board.h"
#include "board/periph_tim.h"

namespace sandbox {

std::optional<Note> noteOf(double hz) {
  if (!std::isfinite(hz) || hz < 16) return std::nullopt;
  static const std::array<const char *, 12> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // Semitones on the scale where A4, 440 Hz, is 69. For 440 Hz pc is 9, "A", and the octave is (69
  // - 9) / 12 - 1 = 4; 450 Hz gives about 69.39, the same note 39 cents sharp.
  const double x = 12 * std::log2(hz / 440) + 69;
  const int64_t n = std::llround(x);
  const int64_t pc = ((n % 12) + 12) % 12;
  const int64_t oct = (n - pc) / 12 - 1;  // floor division
  return Note{names[static_cast<size_t>(pc)], static_cast<int>(oct), (x - static_cast<double>(n)) * 100};
}

const Lab4Cfg &labCfg(const Board &board) {
  if (const auto *c = dynamic_cast<const Lab4Cfg *>(board.lab4Cfg.get())) return *c;
  static const Lab4Cfg defaults;
  return defaults;
}

void pwmCycleEdges(TimPeriph &tim, int ch, int64_t t, int64_t from, std::vector<std::pair<int64_t, bool>> &out) {
  out.clear();
  const int64_t ct = tim.countT(), cyc = tim.cycle(), A = tim.arrActive;
  const int64_t c = tim.ccrActive[static_cast<size_t>(ch & 3)];
  // Matches while counting up lie near c or A - c, and those on the way down near 2A - c; the
  // neighbours cover a change one count to either side. With A = 99 and c = 30 these are 29..31,
  // 68..70 and 167..169, and a cycle of 100 drops the last three.
  std::array<int64_t, 9> cand{c - 1, c, c + 1, A - c - 1, A - c, A - c + 1, 2 * A - c - 1, 2 * A - c, 2 * A - c + 1};
  std::sort(cand.begin(), cand.end());
  bool level = tim.levelAtPos(ch, from);
  out.emplace_back(t, level);
  int64_t last = from;
  for (int64_t q : cand) {
    // Sorting makes this one test skip duplicates as well as positions already passed.
    if (q <= last || q >= cyc) continue;
    last = q;
    const bool l = tim.levelAtPos(ch, q);
    if (l == level) continue;
    level = l;
    const int64_t at = tim.timeAtPos(q, t);
    out.emplace_back(at != kNever ? at : t + (q - from) * ct, l);
  }
}

const Lab4Cfg &LabCfgRef::fetch(const Board &board) const {
  // An empty pointer takes this branch on each call, which clears cfg_ and leads to the defaults.
  if (board.lab4Cfg != held_ || !held_) {
    held_ = board.lab4Cfg;
    cfg_ = dynamic_cast<const Lab4Cfg *>(held_.get());
  }
  if (cfg_) return *cfg_;
  static const Lab4Cfg defaults;
  return defaults;
}

namespace lab4_models {

double Hist::at(double t) const {
  if (count == 0 || !std::isfinite(t)) return 0;
  const double x = t / spacing;
  const int64_t len = static_cast<int64_t>(data.size());
  // The oldest sample not yet overwritten: with 10 samples taken and room for 4 it is sample 6.
  // Times outside the kept span get the nearest end instead of a slot that now holds another
  // sample.
  const int64_t lo = std::max<int64_t>(0, count - len);
  if (x <= static_cast<double>(lo)) return sample(lo);
  if (x >= static_cast<double>(count - 1)) return sample(count - 1);
  // With a spacing of 10, t = 75 gives x = 7.5, halfway between samples 7 and 8. The check above
  // keeps k + 1 within the samples taken.
  const int64_t k = static_cast<int64_t>(std::floor(x));
  const double f = x - static_cast<double>(k);
  return sample(k) * (1 - f) + sample(k + 1) * f;
}

}  // namespace lab4_models

}  // namespace sandbox
