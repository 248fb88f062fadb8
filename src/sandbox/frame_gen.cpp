// The generator's settings as frame paths: gen1.<field>, gen2.<field>.
#include <string>

#include "sandbox/frame_owners.h"
#include "sandbox/stand_frame.h"

namespace sandbox::frame {

namespace {

std::vector<Field> genFields(GenChannel &c) {
  std::vector<Field> f;
  f.push_back(field("on", c.on));
  f.push_back(enumField<GenWave>("wave", c.wave,
                                 {{"sine", GenWave::sine}, {"square", GenWave::square}, {"ramp", GenWave::ramp},
                                  {"pulse", GenWave::pulse}, {"noise", GenWave::noise}}));
  f.push_back(field("freq", c.freq));
  f.push_back(field("amp", c.amp));
  f.push_back(field("offset", c.offset));
  f.push_back(field("duty", c.duty));
  f.push_back(field("width", c.width));
  f.push_back(field("symmetry", c.symmetry));
  f.push_back(field("phase", c.phase));
  f.push_back(field("highZ", c.highZ));
  f.push_back(field("sync", c.sync));
  f.push_back(enumField<GenMode>("mode", c.mode,
                                 {{"cont", GenMode::cont}, {"burst", GenMode::burst}, {"mod", GenMode::mod},
                                  {"sweep", GenMode::sweep}}));
  f.push_back(enumField<BurstType>("burstType", c.burstType, {{"nCycle", BurstType::nCycle}, {"gated", BurstType::gated}}));
  f.push_back(field("burstCycles", c.burstCycles));
  f.push_back(field("burstPeriod", c.burstPeriod));
  f.push_back(enumField<BurstSource>("burstSource", c.burstSource,
                                     {{"internal", BurstSource::internal}, {"manual", BurstSource::manual}}));
  f.push_back(enumField<IdleLevel>("idleLevel", c.idleLevel,
                                   {{"top", IdleLevel::top}, {"center", IdleLevel::center}, {"bottom", IdleLevel::bottom}}));
  f.push_back(enumField<ModType>("modType", c.modType, {{"am", ModType::am}, {"fm", ModType::fm}, {"pwm", ModType::pwm}}));
  f.push_back(enumField<ModShape>("modShape", c.modShape,
                                  {{"sine", ModShape::sine}, {"square", ModShape::square}, {"triangle", ModShape::triangle},
                                   {"upRamp", ModShape::upRamp}, {"dnRamp", ModShape::dnRamp}}));
  f.push_back(field("modFreq", c.modFreq));
  f.push_back(field("amDepth", c.amDepth));
  f.push_back(field("fmDev", c.fmDev));
  f.push_back(field("pwmDev", c.pwmDev));
  f.push_back(enumField<SweepType>("sweepType", c.sweepType, {{"linear", SweepType::linear}, {"log", SweepType::log}}));
  f.push_back(field("sweepStart", c.sweepStart));
  f.push_back(field("sweepStop", c.sweepStop));
  f.push_back(field("sweepTime", c.sweepTime));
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
