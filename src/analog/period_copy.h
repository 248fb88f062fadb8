#pragma once
// The periodic steady state of a circuit stepped at a fixed step under a source that
// repeats every whole number of steps: the circuit's whole state at each of the last
// periods · period + lead samples (lead: the samples a step starts from, none for a circuit without
// memory), each solved one compared with the one a period before. Once a whole period and
// those lead samples repeat, the next samples can be copied from a period before instead
// of solved, for as long as the source at each repeats too. Without lead, sample k's slot
// is the one a period before: a copied sample's state is already there.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sandbox {

// The step for a source that repeats every `repeat` ticks, at most h: h itself where the
// repeat is a whole number of steps or nothing repeats (0), else the repeat's next whole
// share below h (smaller by less than one part in the steps a repeat), so that the record
// repeats sample for sample and a period can be copied; h again past `most` steps a repeat.
inline double wholeStep(double repeat, double h, int64_t most) {
  const double k = repeat / h;
  if (!(repeat > 0) || std::fabs(k - std::round(k)) < 1e-9) return h;
  const double whole = std::ceil(k);
  return whole <= static_cast<double>(most) ? repeat / whole : h;
}

class PeriodCopy {
 public:
  // Two states this close, value by value, are the same state.
  static constexpr double kSame = 1e-9;

  // Off (per 0), or on for a source that repeats every per samples, states of width values,
  // kept over the given number of periods.
  // spare: more samples kept beyond those, for a caller that reads back that far.
  void reset(int64_t per, size_t width, int64_t lead = 3, int64_t periods = 1, int64_t spare = 0) {
    per_ = per > 0 ? per : 0;
    lead_ = lead;
    slots_ = periods * per_ + lead_ + spare;
    // With lead, any slots_ at least that many serve: a power of two spares the division
    // of every look-up. Without it, sample k must share its slot with k − per.
    mask_ = -1;
    if (lead_ > 0 && per_ > 0) {
      int64_t p2 = 1;
      while (p2 < slots_) p2 *= 2;
      slots_ = p2;
      mask_ = p2 - 1;
    }
    width_ = width;
    off_ = 0;
    lapsedAt_ = -1;
    calm_ = 0;
    copying_ = false;
    if (per_ > 0) hist_.assign(static_cast<size_t>(slots_) * width_, 0.0);
  }
  int64_t per() const { return per_; }
  bool copying() const { return copying_; }
  // How many more samples can be solved, each repeating the one a period before, before
  // copying could start: none starts sooner.
  int64_t calmLeft() const { return per_ + lead_ - calm_; }

  // Where sample k's state goes.
  double *at(int64_t k) { return hist_.data() + slot(k) * width_; }
  // How many samples from k on have their states one after another, width apart.
  int64_t contiguous(int64_t k) const { return slots_ - static_cast<int64_t>(slot(k)); }
  // Sample k − per's state: what sample k repeats.
  const double *before(int64_t k) const { return hist_.data() + slot(k - per_) * width_; }

  // Sample k was solved and its state written at at(k) (with lead only): compared with a
  // period before.
  void solved(int64_t k) {
    if (k >= per_ + 1) track(at(k), before(k));
  }
  // Sample k was solved to state: compared with a period before, then kept at at(k).
  void solved(int64_t k, const double *state) {
    const bool compare = k >= per_ + 1;
    const bool match = compare && same(state, before(k));
    std::copy(state, state + width_, at(k));
    if (match)
      calm();
    else if (compare)
      calm_ = 0;
  }

  // The run skips j samples, a whole number of periods, after those before k: the states a
  // step may look back to move to their places j on. Every slot moves with them (a period
  // of many samples is not copied over).
  void shift(int64_t /*k*/, int64_t j) { off_ += j; }

  // The source no longer repeats: solved again until a whole period repeats anew.
  void stop() {
    copying_ = false;
    calm_ = 0;
  }
  // The same at sample k, where the source's value at one sample differed from a period
  // before's (an edge that lies on a sample, read either side as its time rounds).
  void lapse(int64_t k) {
    if (copying_) lapsedAt_ = k;
    stop();
  }
  // A record that copied until a lapse and may copy again within the period and the samples
  // a step starts from after it, at sample k.
  bool resuming(int64_t k) const { return !copying_ && lapsedAt_ >= 0 && k - lapsedAt_ <= per_ + lead_; }
  // ... or has failed to, past that.
  bool lapsedLong(int64_t k) const { return !copying_ && lapsedAt_ >= 0 && k - lapsedAt_ > per_ + lead_; }

 private:
  size_t slot(int64_t k) const {
    k -= off_;
    if (mask_ >= 0) return static_cast<size_t>(k & mask_);
    k %= slots_;
    return static_cast<size_t>(k < 0 ? k + slots_ : k);
  }
  bool same(const double *cur, const double *old) {
    // While the circuit still drifts, the value that differed last time most likely differs
    // again: it is looked at first.
    if (miss_ < width_ && !(std::fabs(cur[miss_] - old[miss_]) <= kSame)) return false;
    for (size_t i = 0; i < width_; ++i)
      if (!(std::fabs(cur[i] - old[i]) <= kSame)) {
        miss_ = i;
        return false;
      }
    return true;
  }
  void calm() {
    // A whole period and the samples a step starts from repeat the one before.
    if (++calm_ >= per_ + lead_) copying_ = true;
  }
  void track(const double *cur, const double *old) {
    if (same(cur, old))
      calm();
    else
      calm_ = 0;
  }

  int64_t per_ = 0, calm_ = 0, lead_ = 3, slots_ = 0, mask_ = -1, off_ = 0, lapsedAt_ = -1;
  size_t width_ = 0, miss_ = 0;
  bool copying_ = false;
  std::vector<double> hist_;
};

}  // namespace sandbox
