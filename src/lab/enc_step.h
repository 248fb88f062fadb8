#pragma once
// The encStep stand: a hand-turned encoder knob on PA0/PA1 and a 1.8° stepper behind a
// STEP (PA8) / DIR (PB0) / EN (PB1, active low) driver, with a 400-count encoder on the
// shaft as the other possible source of TIM2's encoder inputs.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/periph_tim_input.h"
#include "board/pin_capture.h"
#include "lab/lab4_models.h"
#include "lab/rng.h"

namespace sandbox {

class Board;
class TimPeriph;

// The knob as a timeline of quadrature states (80 transitions a turn, 4 a detent).
class EncKnob : public QuadInput {
 public:
  explicit EncKnob(Board &board) : board(board) { reset(); }

  Board &board;
  std::vector<int64_t> times;
  std::vector<int64_t> states;
  int64_t baseState = 0;
  double pos = 0.5;
  double simT = 0;
  double pending = 0;
  Rng seed{1};
  int glitches = 0;
  uint64_t generation = 0;  // changes whenever the timeline may have

  void advance(int64_t t);
  // The user turns the knob by n detents (negative: back).
  void click(int n);
  int64_t quadAt(int64_t t, int64_t filterTicks) override;
  std::optional<Step> quadLastChange(int64_t from, int64_t t, int64_t filterTicks) override;
  void reset();
  // Position in transitions; the state index is its floor.
  double position() const { return pos; }
  // The first tick at which advance moves the knob; before it, advance(t) only notes t.
  int64_t due() const;
  void note(int64_t t) {
    if (static_cast<double>(t) > simT) lagT_ = static_cast<double>(t);
  }

 private:
  double speed(double rpm) const;
  void move(double dt, double rpm);
  void run(double target, double rpm);
  LabCfgRef cfg_;
  // Before this tick no crossing and no end of a click is due at the speed of knobRpm
  // lazyRpm_: an advance may leave the motion to a later one (only floor(pos) is read,
  // and it cannot change before then).
  double lazyUntil_ = 0;
  double lazyRpm_ = 0;
  double lagT_ = 0;  // the last tick an advance was asked for
  // quadAt without a filter: the state from spanLo_ up to spanHi_ while the timeline is
  // of generation spanGen_ (the timer reads it on every poll).
  uint64_t spanGen_ = ~uint64_t{0};
  int64_t spanLo_ = 0, spanHi_ = 0, spanState_ = 0;
  void log(int64_t t, int64_t state);
};

class EncStepBench : public BoardExt, public QuadInput, public ScopeNodes, public DeviceLine {
 public:
  static constexpr int64_t kSimStep = 720;        // 10 µs
  static constexpr size_t kHistLen = 131072;
  static constexpr size_t kSamplesMax = 6000;

  explicit EncStepBench(Board &board);

  Board &board;
  EncKnob knob;
  double theta = 0;
  double omega = 0;
  double cmdSteps = 0;
  int64_t stepCount = 0;
  int64_t simT = 0;
  std::vector<std::pair<int64_t, int>> queue;
  int64_t lastStepT = -1;
  double stepRate = 0;
  bool stepLevel = false;
  int64_t riseT = 0;
  EdgeLog stepLog, dirLog;
  lab4_models::Hist hist{static_cast<int>(kSimStep), kHistLen};
  std::vector<MotionSample> samples;

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  int64_t advanceDue(int64_t t) override {
    const int64_t due = std::min(knob.due(), motionDue());
    if (t < due) knob.note(t);  // what the skipped advance would have noted
    return due;
  }
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return 3u; }  // PA0, PA1
  uint64_t edgePins() const override { return 3u; }
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;
  // The knob crosses no state before it is next due (pinEdges would move it ahead) or
  // before the next change it has logged (a bounce's spikes); the shaft's angle moves
  // between the motion samples: an answer only while the rotor rests.
  int64_t pinQuietUntil(int port, int pin, int64_t from, int64_t end) override;
  // PA0/PA1 as a timer input sees them, the knob's or the shaft's encoder: known as the
  // board's time moves (the knob turns on only as it is asked).
  bool lineLevel(int port, int pin, int64_t t) const override;
  int64_t lineNextChange(int port, int pin, int64_t t) const override;
  uint64_t lineRev() const override {
    return knob.generation ^ (static_cast<uint64_t>(queue.size()) << 24) ^ (static_cast<uint64_t>(enLog_.size()) << 44);
  }
  bool lineAhead() const override { return false; }
  void onPwm(int64_t t);
  // OC1's changes on STEP over TIM1's period from position `from` (at tick t) to its end,
  // the line at `before` until then: each rise a step.
  void pwmPeriod(TimPeriph &t1, int64_t t, int64_t from, bool before);
  void replanPwm(TimPeriph &t1, int64_t t);
  int64_t quadAt(int64_t t, int64_t filterTicks) override;
  std::optional<Step> quadLastChange(int64_t from, int64_t t, int64_t filterTicks) override;
  // The knob's filtered state moves only once a change it has logged is filterTicks old,
  // and logs none before it is next due.
  int64_t quadQuietUntil(int64_t from, int64_t filterTicks) override;

  std::vector<int> probes() override { return {200, 201, 202, 203}; }
  std::string nodeName(int id) override;
  std::function<double(double)> nodeSignal(Board &board, int id) override;
  double stepT() override { return 18; }

  // Readouts.
  bool enabled() const;
  int micro() const;
  int64_t lostSteps() const;
  double rotorSteps() const;  // theta in full steps
  double rpm() const;         // omega in turns per minute
  double lag() const { return cmdSteps - rotorSteps(); }
  int64_t shaftState(int64_t t) const;
  // The shaft's angle at tick t: the history before simT; within the next motion step the
  // angle that step will give the history (its speed from the steps already queued and EN
  // at its start), so a read answers alike however far the model was brought.
  double shaftAngle(int64_t t) const;

  // The end of the first motion step that would change what the shaft does: the next one
  // unless the rotor rests (no speed, the field's pull within the friction, no step queued
  // before, no lost-step hint due). Steps at rest only repeat the angle into the history
  // and the samples, which a catch-up fills in alike however late it comes.
  int64_t motionDue() const;
  // pinQuietUntil for the shaft's encoder: the rotor at rest keeps its angle.
  int64_t shaftQuietUntil(int64_t from, int64_t end) const;

 private:
  void queueStep(int64_t t);
  // The torque on the rotor at the present angle and speed, with the driver on or off,
  // the field at cmd full steps.
  double torque(bool en, double cmd) const;
  // The speed after the motion step from simT with torque T and friction F.
  double nextOmega(double T, double friction) const;
  // EN as the program left it at tick t: a motion step takes the level at its start,
  // however late the model is brought to it.
  bool enabledAt(int64_t t) const;
  void noteEn(int64_t t);
  // The angle the next motion step ends at, for the step from peekT_ with these inputs
  // (a polling loop reads the shaft many times within one step).
  mutable int64_t peekT_ = -1;
  mutable int64_t peekCount_ = 0;
  mutable size_t peekQueued_ = 0;
  mutable int peekLoad_ = -1, peekMic_ = 0;
  mutable bool peekEn_ = false;
  mutable double peekNext_ = 0;
  std::vector<std::pair<int64_t, bool>> enLog_;  // (tick, enabled) changes, the first at or before simT
  // motionDue's verdict on the rotor resting, for the motion step at restT_ and the load then.
  mutable int64_t restT_ = -1;
  mutable int restLoad_ = 0;
  mutable bool rests_ = false;
  size_t head_ = 0;  // queue entries before this are applied
  bool pwmOn_ = false;  // TIM1's PWM drove STEP at the last write
  std::vector<std::pair<int64_t, bool>> edges_;
  LabCfgRef cfg_;
  // The knob state of the last pin read: IDR asks for both pins at one tick.
  int64_t pinT_ = -1;
  uint64_t pinGen_ = 0;
  int64_t pinState_ = 0;
};

}  // namespace sandbox
