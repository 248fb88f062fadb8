#pragma once
// The two-channel function generator. Every output is a pure function of the board
// tick (a double), computed from the settings and two small run records.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sandbox {

enum class GenWave { sine, square, ramp, pulse, noise };
enum class GenMode { cont, burst, mod, sweep };
enum class BurstType { nCycle, gated };
enum class BurstSource { internal, manual };
enum class IdleLevel { top, center, bottom };
enum class ModType { am, fm, pwm };
enum class ModShape { sine, square, triangle, upRamp, dnRamp };
enum class SweepType { linear, log };

class GenChannel {
 public:
  // Settings.
  bool on = false;
  GenWave wave = GenWave::square;
  double freq = 1000;        // Hz
  double amp = 3.3;          // V peak-to-peak
  double offset = 1.65;      // V
  double duty = 50;          // %, square
  double width = 0.0002;     // s, pulse
  double symmetry = 50;      // %, ramp: share of the period spent rising
  double phase = 0;          // degrees
  double phaseOffset = 0;    // cycles, set by retune
  bool highZ = true;         // false: 50 Ω load, open voltage twice the set one
  bool sync = false;
  GenMode mode = GenMode::cont;
  BurstType burstType = BurstType::nCycle;
  int burstCycles = 5;
  double burstPeriod = 0.1;  // s
  BurstSource burstSource = BurstSource::internal;
  IdleLevel idleLevel = IdleLevel::bottom;
  ModType modType = ModType::am;
  ModShape modShape = ModShape::sine;
  double modFreq = 100;      // Hz
  double amDepth = 100;      // %
  double fmDev = 100;        // Hz
  double pwmDev = 20;        // % of the period
  SweepType sweepType = SweepType::linear;
  double sweepStart = 100;   // Hz
  double sweepStop = 1000;   // Hz
  double sweepTime = 1;      // s

  // Run state.
  std::optional<int64_t> trigAt;
  std::vector<int64_t> gateTimes;
  std::vector<bool> gateLevels;
  bool gateOpen = false;

  bool operator==(const GenChannel &) const = default;
  void copyFrom(const GenChannel &other);
  void setGate(int64_t t, bool open);
  void trigger(int64_t t);
  void retune(double f);

  double openVolts(double t) const;
  double pinVolts(double t) const;
  std::optional<bool> logicAt(double t) const;
  // The last tick through which logicAt keeps its level at tick t, worked out from the
  // phase in closed form (a square wave, or a pulse of fixed width, running on or swept,
  // with plateaus clear of the input's thresholds); t itself where that cannot be promised.
  int64_t levelHoldsThrough(int64_t t) const;
  // The same between bursts: the idle level lasts until the next burst can start.
  int64_t idleHoldsThrough(int64_t t) const;
  double syncVolts(double t) const;

  double shapeAt(double t) const;
  // The shape at phase p (0–1) of the period in progress at t.
  double shapeOf(double p, double t) const;
  std::optional<double> phaseAt(double t) const;
  double freqAt(double t) const;
  double modAt(double t) const;
  double envAt(double t) const;
  double cycles(double t) const;
  std::optional<double> gatedPhase(double t, double periodTicks) const;

  double periodT() const;
  std::pair<double, double> range() const;

 private:
  double loadFactor() const { return highZ ? 1.0 : 2.0; }
};

// Shared, repeatable noise in −1..1, a new value every 0.5 µs.
double noise(double t);

class SignalGen {
 public:
  std::array<GenChannel, 2> channels;
  SignalGen() { defaults(); }
  void defaults();
  void resetRun();
  void alignPhase();
};

}  // namespace sandbox
