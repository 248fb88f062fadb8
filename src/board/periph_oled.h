#pragma once
// The 128 × 64 OLED module of the oled stand: an SSD1306-style controller with 1 KiB of
// display RAM, fed whole bytes by SPI1 and controlled by CS (PA4), D/C (PB0) and RES
// (PB1). It also holds the 5x7 font.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/peripheral.h"

namespace sandbox {

class Board;

// The five column bytes of a printable character (bit 0 the top row); codes outside
// 32..126 give the space.
std::array<uint8_t, 5> glyph(int c);

class OledDevice : public Peripheral {
 public:
  explicit OledDevice(Board &board);

  Board &board;
  std::array<uint8_t, 1024> ram{};  // page × 128 + column; bit k is line page × 8 + k
  bool resetSeen = false;
  bool displayOn = false;
  bool pumpEnabled = false;
  bool pumpOn = false;
  int contrast = 127;
  bool inverse = false;
  bool entireOn = false;
  bool segRemap = false;
  bool comRemap = false;
  int startLine = 0;
  int addrMode = 2;
  int col = 0;
  int page = 0;
  int colStart = 0, colEnd = 127;
  int pageStart = 0, pageEnd = 7;
  std::optional<uint8_t> pendingCmd;
  std::vector<uint8_t> args;
  int64_t dataBytes = 0;
  int64_t cmdBytes = 0;
  bool resWasLow = false, csWasLow = false;
  int cmdRun = 0;
  int64_t resLowAt = 0;
  uint8_t fastCarry = 0, modeCarry = 0;

  // One finished SPI1 frame.
  void spiFrame(uint32_t frame, int bits, int64_t bitTicks, bool sckAf, bool mosiAf, bool lsbFirst, int mode);
  // One byte that reached the controller.
  void feed(uint8_t byte, bool isData);
  void gpioChanged() override;
  void reset() override;

  bool glassPixel(int x, int y) const;
  bool visible() const { return resetSeen && displayOn && pumpOn; }
  double brightness() const { return 0.35 + 0.65 * contrast / 255.0; }

  bool outLevel(int port, int pin) const;
  bool csLow() const { return !outLevel(0, 4); }
  bool resLow() const { return !outLevel(1, 1); }
  bool dcData() const { return outLevel(1, 0); }

  static int argsFor(uint8_t c);

 private:
  void defaults();
  void command(uint8_t b);
  void apply(uint8_t c);
  void data(uint8_t b);
};

}  // namespace sandbox
