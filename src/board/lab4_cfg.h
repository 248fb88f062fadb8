#pragma once
// Settings of the lab 4..7 stands that the board's own benches read. The board keeps
// one in Board::lab4Cfg; panels and example set-ups change it at any time, so readers
// look at it on every use instead of copying it.
#include "board/bench.h"
#include "board/lab5_cfg.h"
#include "board/lab6_cfg.h"
#include "board/lab7_cfg.h"

namespace sandbox {

struct Lab4Cfg : BenchCfg {
  bool mbTerm = true;     // RS-485 line terminators (120 Ω at both ends) fitted
  int mbCableIdx = 0;     // cable length 10, 100, 1200 m
  int mbBaudIdx = 0;      // Modbus slaves' baud rate 9600, 19200, 115200
  double mbTemp = 24.5;   // temperature in °C reported by the sensor slave
  Lab5Cfg lab5;
  Lab6Cfg lab6;
  Lab7Cfg lab7;
};

}  // namespace sandbox
