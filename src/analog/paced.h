#pragma once
// A circuit bench's record that may be run up in pieces. A restart solves a whole window of
// samples before the time asked; the sandbox's timed frames spread that over several frames,
// the board held meanwhile, so that no frame pays all of it. Run in pieces or at once, the
// record is the same sample for sample: the run steps one sample after another either way.
#include <cmath>

namespace sandbox {

class PacedRecord {
 public:
  virtual ~PacedRecord() = default;
  // Advances and restarts run the record up to this tick at most; the rest waits for an
  // advance after it moves. Infinite: as far as asked, as headless runs go.
  double reach = INFINITY;
  bool paced() const { return reach != INFINITY; }
  // Whether an advance to t would start the record afresh.
  virtual bool restartDue(double t) const = 0;
  // The time of the first sample not yet run: the record is complete up to t while this
  // lies after t.
  virtual double nextSampleT() const = 0;
  // The time between two samples.
  virtual double sampleT() const = 0;
  virtual void advanceTo(double t) = 0;
};

}  // namespace sandbox
