#pragma once
// The benches' registrations with the headless frame, called once in this order by the
// frame itself. Each bench adds its own line here and its own frame_<bench>.cpp.

namespace sandbox::frame {

void registerGenFrame();  // gen1, gen2: the generator's channels
void registerLab4Frame();  // lab: the lab-4 settings; the encStep, pid and modbus stands
void registerLab5Frame();  // lab.lab5.*: the LED strip, LCD1602, servo and sonar stands

}  // namespace sandbox::frame
