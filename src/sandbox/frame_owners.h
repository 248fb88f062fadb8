#pragma once
// The benches' registrations with the headless frame, called once in this order by the
// frame itself. Each bench adds its own line here and its own frame_<bench>.cpp.

namespace sandbox::frame {

void registerGenFrame();  // gen1, gen2: the generator's channels
void registerLab3Frame();  // i2c, adc: the lab-3 bench

}  // namespace sandbox::frame
