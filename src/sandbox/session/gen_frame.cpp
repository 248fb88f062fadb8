// The generator's settings as frame paths: gen1.<field>, gen2.<field>.
#include <limits>
#include <string>

#include "sandbox/session/frame_owners.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox::frame {

namespace {

// The ranges of the channel's knobs: a frequency knob spans 1 Hz to 10 MHz (the
// modulation's own from 0.01 Hz). The knobs without an upper stop end where a run can
// still follow them: 100 Vpp and ±100 V, a day for the times.
const Range kFreq = Range::span(1, 1e7);
constexpr double kMaxVolts = 100;
constexpr double kMaxSeconds = kMaxRunMs / 1000;

std::vector<Field> genFields(GenChannel &c) {
  std::vector<Field> f;
  f.push_back(field("on", c.on));
  f.push_back(enumField<GenWave>("wave", c.wave,
                                 {{"sine", GenWave::sine}, {"square", GenWave::square}, {"ramp", GenWave::ramp},
                                  {"pulse", GenWave::pulse}, {"noise", GenWave::noise}}));
  f.push_back(field("freq", c.freq, kFreq));
  f.push_back(field("amp", c.amp, Range::span(0, kMaxVolts)));
  f.push_back(field("offset", c.offset, Range::span(-kMaxVolts, kMaxVolts)));
  f.push_back(field("duty", c.duty, Range::span(0, 100)));
  f.push_back(field("width", c.width, Range::span(1e-7, kMaxSeconds)));
  f.push_back(field("symmetry", c.symmetry, Range::span(0, 100)));
  f.push_back(field("phase", c.phase, Range::span(-360, 360)));
  f.push_back(field("highZ", c.highZ));
  f.push_back(field("sync", c.sync));
  f.push_back(enumField<GenMode>("mode", c.mode,
                                 {{"cont", GenMode::cont}, {"burst", GenMode::burst}, {"mod", GenMode::mod},
                                  {"sweep", GenMode::sweep}}));
  f.push_back(enumField<BurstType>("burstType", c.burstType, {{"nCycle", BurstType::nCycle}, {"gated", BurstType::gated}}));
  f.push_back(field("burstCycles", c.burstCycles, Range::span(1, std::numeric_limits<int>::max())));
  f.push_back(field("burstPeriod", c.burstPeriod, Range::span(1e-4, kMaxSeconds)));
  f.push_back(enumField<BurstSource>("burstSource", c.burstSource,
                                     {{"internal", BurstSource::internal}, {"manual", BurstSource::manual}}));
  f.push_back(enumField<IdleLevel>("idleLevel", c.idleLevel,
                                   {{"top", IdleLevel::top}, {"center", IdleLevel::center}, {"bottom", IdleLevel::bottom}}));
  f.push_back(enumField<ModType>("modType", c.modType, {{"am", ModType::am}, {"fm", ModType::fm}, {"pwm", ModType::pwm}}));
  f.push_back(enumField<ModShape>("modShape", c.modShape,
                                  {{"sine", ModShape::sine}, {"square", ModShape::square}, {"triangle", ModShape::triangle},
                                   {"upRamp", ModShape::upRamp}, {"dnRamp", ModShape::dnRamp}}));
  f.push_back(field("modFreq", c.modFreq, Range::span(0.01, 1e7)));
  f.push_back(field("amDepth", c.amDepth, Range::span(0, 120)));
  f.push_back(field("fmDev", c.fmDev, kFreq));
  f.push_back(field("pwmDev", c.pwmDev, Range::span(0, 49.99)));
  f.push_back(enumField<SweepType>("sweepType", c.sweepType, {{"linear", SweepType::linear}, {"log", SweepType::log}}));
  f.push_back(field("sweepStart", c.sweepStart, kFreq));
  f.push_back(field("sweepStop", c.sweepStop, kFreq));
  f.push_back(field("sweepTime", c.sweepTime, Range::span(0.001, 500)));
  return f;
}

}  // namespace

void registerGenFrame() {
  // Settable on every stand; not one of a bench's settings, so cfg leaves it out.
  for (int ch = 0; ch < 2; ++ch)
    registerOwner({"gen" + std::to_string(ch + 1),
                   [ch](SandboxSession &s) { return genFields(s.gen.channels[size_t(ch)]); }, false});
}

}  // namespace sandbox::frame
