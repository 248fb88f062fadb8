#pragma once
// Settings of the lab 4..7 stands that the board's own benches read. The board keeps
// one in Board::lab4Cfg; panels and example set-ups change it at any time, so readers
// look at it on every use instead of copying it.
#include "board/bench.h"
#include "board/lab_enums.h"
#include "board/lab5_cfg.h"
#include "board/lab6_cfg.h"
#include "board/lab7_cfg.h"

namespace sandbox {

struct Lab4Cfg : BenchCfg {
  double knobRpm = 0;      // the encoder knob turning by itself, turns per minute (negative: backwards)
  bool knobBounce = false;  // the knob's contacts bounce
  EncSrc encSrc = EncSrc::knob;
  int microIdx = 0;        // micro-step factor 1, 2, 8
  int stepLoadIdx = 0;     // stepper friction 0.03, 0.12, 0.25 N·m
  int pidLoadIdx = 0;      // motor load 0, 0.02, 0.05, 0.08 N·m
  double pidStepAt = -1;   // board seconds at which the step load comes; negative: never
  int pidStepIdx = 0;      // the step load, from the same four torques
  bool mbTerm = true;     // RS-485 line terminators (120 Ω at both ends) fitted
  int mbCableIdx = 0;     // cable length 10, 100, 1200 m
  int mbBaudIdx = 0;      // Modbus slaves' baud rate 9600, 19200, 115200
  double mbTemp = 24.5;   // temperature in °C reported by the sensor slave
  Lab5Cfg lab5;
  Lab6Cfg lab6;
  Lab7Cfg lab7;

  // Every lab 4..7 setting back to its default: the branches first, then the own fields.
  void defaults() {
    lab5.defaults();
    lab6.defaults();
    lab7.defaults();
    knobRpm = 0;
    knobBounce = false;
    encSrc = EncSrc::knob;
    microIdx = 0;
    stepLoadIdx = 0;
    pidLoadIdx = 0;
    pidStepAt = -1;
    pidStepIdx = 0;
    mbTerm = true;
    mbCableIdx = 0;
    mbBaudIdx = 0;
    mbTemp = 24.5;
  }
};

}  // namespace sandbox
