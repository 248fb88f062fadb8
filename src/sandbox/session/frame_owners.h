#pragma once
// The benches' registrations with the headless frame, called once in this order by the
// frame itself. Each bench adds its own line here and its own frame_<bench>.cpp.

namespace sandbox::frame {

void registerGenFrame();  // gen1, gen2: the generator's channels
void registerLab3Frame();  // i2c, adc: the lab-3 bench
void registerLab4Frame();  // lab: the lab-4 settings; the encStep, pid and modbus stands
// The lab 5..7 branches register owners of their own under the same prefix "lab", with
// field names "lab5.<field>" and so on, serving their own stands: set and cfg look
// through every owner of a prefix.
void registerLab5Frame();  // lab.lab5.*: the LED strip, LCD1602, servo and sonar stands
void registerLab6Frame();  // lab.lab6.*: the keypad, DHT22, MPU6050 and buzzer stands
void registerLab7Frame();  // lab.lab7.*: the TM1637, MAX7219, HX711 and NEC receiver stands
void registerTrAmpFrame();  // amp: the amplifier bench
void registerTwoTrFrame();  // two: the two-transistor bench
void registerAnalogFrame();  // analog: the op-amp, filter and PWM-DAC bench
void registerTrSwitchFrame();  // trBench: the transistor switch
void registerMosFrame();  // mos: the MOSFET stand

}  // namespace sandbox::frame
