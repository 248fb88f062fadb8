#pragma once
// Contracts between the board and what attaches to it: the stand's device model
// (BoardExt and its refinements), scope node providers and I2C bus devices. The
// models themselves live in other libraries; the board knows them only through
// these interfaces and through the bench factory registered below.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/pin_capture.h"
#include "board/stand.h"

namespace sandbox {

class Board;

// The device model of a lab stand, driven by the board in board ticks.
class BoardExt {
 public:
  virtual ~BoardExt() = default;
  // Back to the model's initial state (every board reset, after the peripherals).
  virtual void reset() {}
  // A GPIO or timer register was just written; the model may look at pins now.
  virtual void gpioChanged() {}
  // Bring the model to tick t (called with non-decreasing times, possibly repeated).
  virtual void advance(int64_t /*t*/) {}
  // False when advance does nothing (the model's state follows from the tick and the
  // board's writes alone): the board then never calls it.
  virtual bool advances() const { return true; }
  // The earliest tick at which advance would change anything: before it the board skips
  // the call. t is the board's time, for a model that keeps track of when it was asked.
  // Polled reads before the answer may skip asking: the board then asks with the last
  // such read's tick before it next steps anything, so a model that keeps track must
  // only need the latest tick.
  virtual int64_t advanceDue(int64_t t) { return t; }
  // The earliest tick at which the model changes a pin or its state by itself.
  virtual int64_t nextEvent() const { return kNever; }
  // The level the model drives on a pin at the board's current time (port 0 = A).
  virtual std::optional<bool> pinLevel(int /*port*/, int /*pin*/) { return std::nullopt; }
  // The pins the model may drive, bit port * 16 + pin: pinLevel answers none, and does
  // nothing, for every other pin, so an IDR read asks only about these.
  virtual uint64_t drivenPins() const { return ~uint64_t{0}; }
  // The pins whose level changes the model can list (pinEdges), bit port * 16 + pin.
  virtual uint64_t edgePins() const { return 0; }
  // The level changes the model puts on a pin in (from, to], in time order, each the
  // level from that tick on, as an input reading the pin sees them. The pin capture
  // asks, so nothing the run shows may change.
  virtual void pinEdges(int /*port*/, int /*pin*/, int64_t /*from*/, int64_t /*to*/,
                        std::vector<std::pair<int64_t, bool>> & /*out*/) {}
  // For a pin of edgePins: the first tick after from, at most end, at which the level the
  // model puts on it may change, as the model stands (end may lie past the board's time):
  // a loop that only polls the pin waits at least until then. from when it cannot tell.
  // By default the first of pinEdges (from, end], which must then change nothing.
  virtual int64_t pinQuietUntil(int port, int pin, int64_t from, int64_t end);
  // How a pull-up raises a line the model puts on a pin (the scope draws that R·C), or none.
  virtual std::optional<PullRise> pullRise(int /*port*/, int /*pin*/) const { return std::nullopt; }
  // A tick before which pinEdges lists nothing after `from` on any pin, so that the capture
  // need not ask pin by pin; `from` itself when the model cannot tell at once.
  virtual int64_t edgesQuietUntil(int64_t from) { return from; }
  // Pins where the program's push-pull high may meet the model pulling the line low:
  // an IDR read of such a pin still gives the output latch, but asks pinLevel too.
  virtual uint64_t contendedPins() const { return 0; }
  // What the model counts at every read of a pin (the keypad's shorts), as one running
  // total; the pass over idle loop turns adds the turns it goes over (addAccessTally).
  virtual int64_t accessTally() const { return 0; }
  virtual void addAccessTally(int64_t /*n*/) {}
  // A program loop whose turns write the pins the same way a period apart (a scanner
  // walking its rows) and found the model answering alike in two turns from `from` on:
  // the tick up to which the model's answers and its own changes keep that period, at most
  // end, as it stands; `from` when it cannot tell.
  virtual int64_t repeatsUntil(int64_t from, int64_t /*end*/) { return from; }
  // The model as after more such turns: what it noted of the writes since `from` moves
  // `shift` ticks on.
  virtual void repeatTurns(int64_t /*from*/, int64_t /*shift*/) {}
};

// A model that can answer its pin levels at any tick, past or future (input capture).
class TimedPins : public BoardExt {
 public:
  virtual std::optional<bool> levelAt(int port, int pin, int64_t t) = 0;
  // The first tick after t at which the pin's level may differ from its level at t, as the
  // model stands (it may add changes only when it next advances); t + 1 when it cannot tell.
  virtual int64_t nextChange(int /*port*/, int /*pin*/, int64_t t) { return t + 1; }
};

// A quadrature source for a timer in encoder mode: two low bits are the phase
// (A high in phases 1 and 2, B high in phases 2 and 3).
class QuadInput {
 public:
  struct Step {
    int64_t at;      // quadAt moves one way only (or holds) from at − 1 up to the tick asked
    int64_t before;  // quadAt(at − 1)
  };

  virtual ~QuadInput() = default;
  virtual int64_t quadAt(int64_t t, int64_t filterTicks) = 0;
  // quadAt(t, filterTicks) is the same for every t from `from` up to this tick (from: no promise).
  virtual int64_t quadQuietUntil(int64_t from, int64_t /*filterTicks*/) { return from; }
  // The last change of quadAt(·, filterTicks) after `from` and by t; none when it holds
  // there, or when the source keeps no past.
  virtual std::optional<Step> quadLastChange(int64_t /*from*/, int64_t /*t*/, int64_t /*filterTicks*/) {
    return std::nullopt;
  }

 protected:
  // quadLastChange of a source that moves linearly between ticks that are multiples of
  // `spacing`: segment by segment back from t.
  std::optional<Step> lastChangeLinear(int64_t from, int64_t t, int64_t spacing, int64_t filterTicks);
};

// A provider of extra oscilloscope probes (ids from 200).
class ScopeNodes {
 public:
  virtual ~ScopeNodes() = default;
  virtual std::vector<int> probes() = 0;
  virtual std::string nodeName(int id) = 0;
  // Volts as a pure function of the tick, or none when the id is not offered now.
  virtual std::function<double(double)> nodeSignal(Board &board, int id) = 0;
  // Right after nodeSignal, the same signal at n ticks at once (out[i] at ts[i], each as the
  // function reads it), or none where the source has no quicker way than one call a tick.
  using Samples = std::function<void(const double *ts, double *out, int n)>;
  virtual Samples nodeSamples(Board & /*board*/, int /*id*/) { return nullptr; }
  // Right after nodeSignal, the first tick the signal holds a sample for: a record's oldest.
  // The function reads something before it, but nothing was sampled there.
  virtual double sampledFrom(int /*id*/) { return -std::numeric_limits<double>::infinity(); }
  virtual double stepT() = 0;
  // PA8's log is full and its oldest entries go next: a source that follows PA8 reads it up
  // to tick t first, so it misses no edge however seldom the frames ask.
  virtual void pa8Full(Board & /*board*/, int64_t /*t*/) {}
  // Whether it follows PA8 now (pa8Full does something): a source that does not lets a long
  // stretch of a timer's PWM on PA8 be logged only as far as the log keeps it.
  virtual bool followsPa8() const { return true; }
};

// A slave on the I2C1 bus.
class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  virtual int address() = 0;
  virtual bool ackAddress(double t) = 0;
  virtual void start() = 0;
  virtual void stop(double t) = 0;
  virtual int read() = 0;
  virtual void write(int byte, bool first) = 0;
  virtual void reset() = 0;
  // Being read or written now may show a hint (a chip that answers while asleep).
  virtual bool mayHint() const { return false; }
};

// Settings object of the lab 4..7 stands. The board keeps one and reads none of
// its fields; the lab library derives its configuration from this.
class BenchCfg {
 public:
  virtual ~BenchCfg() = default;
};

// The bench factory: the lab library registers it at start-up. Until then (and for
// stands without a device model) the board has no extension and a bare settings object.
struct BenchFactory {
  // The stand's device model, or none.
  std::function<std::unique_ptr<BoardExt>(Board &)> makeExt;
  // A settings object with its defaults.
  std::function<std::shared_ptr<BenchCfg>()> makeCfg;
  // A time simulation the board owns for its life (the transistor switch), or none.
  // Whoever registers a factory keeps the members it does not fill from the one before.
  std::function<std::unique_ptr<ScopeNodes>(Board &)> makeNodes;
};
void registerBenchFactory(BenchFactory factory);
const BenchFactory &benchFactory();
// The stand's device model from the registered factory, or none.
std::unique_ptr<BoardExt> lab4Ext(Board &board);

}  // namespace sandbox
