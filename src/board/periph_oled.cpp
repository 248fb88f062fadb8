#include "board/periph_oled.h"

#include <string>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {

const std::array<std::array<uint8_t, 5>, 95> kFont = {{
    {{0x00, 0x00, 0x00, 0x00, 0x00}},  // space
    {{0x00, 0x00, 0x5F, 0x00, 0x00}},  // !
    {{0x00, 0x07, 0x00, 0x07, 0x00}},  // "
    {{0x14, 0x7F, 0x14, 0x7F, 0x14}},  // #
    {{0x24, 0x2A, 0x7F, 0x2A, 0x12}},  // $
    {{0x23, 0x13, 0x08, 0x64, 0x62}},  // %
    {{0x36, 0x49, 0x55, 0x22, 0x50}},  // &
    {{0x00, 0x05, 0x03, 0x00, 0x00}},  // '
    {{0x00, 0x1C, 0x22, 0x41, 0x00}},  // (
    {{0x00, 0x41, 0x22, 0x1C, 0x00}},  // )
    {{0x08, 0x2A, 0x1C, 0x2A, 0x08}},  // *
    {{0x08, 0x08, 0x3E, 0x08, 0x08}},  // +
    {{0x00, 0x50, 0x30, 0x00, 0x00}},  // ,
    {{0x08, 0x08, 0x08, 0x08, 0x08}},  // -
    {{0x00, 0x60, 0x60, 0x00, 0x00}},  // .
    {{0x20, 0x10, 0x08, 0x04, 0x02}},  // /
    {{0x3E, 0x51, 0x49, 0x45, 0x3E}},  // 0
    {{0x00, 0x42, 0x7F, 0x40, 0x00}},  // 1
    {{0x42, 0x61, 0x51, 0x49, 0x46}},  // 2
    {{0x21, 0x41, 0x45, 0x4B, 0x31}},  // 3
    {{0x18, 0x14, 0x12, 0x7F, 0x10}},  // 4
    {{0x27, 0x45, 0x45, 0x45, 0x39}},  // 5
    {{0x3C, 0x4A, 0x49, 0x49, 0x30}},  // 6
    {{0x01, 0x71, 0x09, 0x05, 0x03}},  // 7
    {{0x36, 0x49, 0x49, 0x49, 0x36}},  // 8
    {{0x06, 0x49, 0x49, 0x29, 0x1E}},  // 9
    {{0x00, 0x36, 0x36, 0x00, 0x00}},  // :
    {{0x00, 0x56, 0x36, 0x00, 0x00}},  // ;
    {{0x08, 0x14, 0x22, 0x41, 0x00}},  // <
    {{0x14, 0x14, 0x14, 0x14, 0x14}},  // =
    {{0x00, 0x41, 0x22, 0x14, 0x08}},  // >
    {{0x02, 0x01, 0x51, 0x09, 0x06}},  // ?
    {{0x32, 0x49, 0x79, 0x41, 0x3E}},  // @
    {{0x7E, 0x11, 0x11, 0x11, 0x7E}},  // A
    {{0x7F, 0x49, 0x49, 0x49, 0x36}},  // B
    {{0x3E, 0x41, 0x41, 0x41, 0x22}},  // C
    {{0x7F, 0x41, 0x41, 0x22, 0x1C}},  // D
    {{0x7F, 0x49, 0x49, 0x49, 0x41}},  // E
    {{0x7F, 0x09, 0x09, 0x01, 0x01}},  // F
    {{0x3E, 0x41, 0x41, 0x51, 0x32}},  // G
    {{0x7F, 0x08, 0x08, 0x08, 0x7F}},  // H
    {{0x00, 0x41, 0x7F, 0x41, 0x00}},  // I
    {{0x20, 0x40, 0x41, 0x3F, 0x01}},  // J
    {{0x7F, 0x08, 0x14, 0x22, 0x41}},  // K
    {{0x7F, 0x40, 0x40, 0x40, 0x40}},  // L
    {{0x7F, 0x02, 0x04, 0x02, 0x7F}},  // M
    {{0x7F, 0x04, 0x08, 0x10, 0x7F}},  // N
    {{0x3E, 0x41, 0x41, 0x41, 0x3E}},  // O
    {{0x7F, 0x09, 0x09, 0x09, 0x06}},  // P
    {{0x3E, 0x41, 0x51, 0x21, 0x5E}},  // Q
    {{0x7F, 0x09, 0x19, 0x29, 0x46}},  // R
    {{0x46, 0x49, 0x49, 0x49, 0x31}},  // S
    {{0x01, 0x01, 0x7F, 0x01, 0x01}},  // T
    {{0x3F, 0x40, 0x40, 0x40, 0x3F}},  // U
    {{0x1F, 0x20, 0x40, 0x20, 0x1F}},  // V
    {{0x7F, 0x20, 0x18, 0x20, 0x7F}},  // W
    {{0x63, 0x14, 0x08, 0x14, 0x63}},  // X
    {{0x03, 0x04, 0x78, 0x04, 0x03}},  // Y
    {{0x61, 0x51, 0x49, 0x45, 0x43}},  // Z
    {{0x00, 0x00, 0x7F, 0x41, 0x41}},  // [
    {{0x02, 0x04, 0x08, 0x10, 0x20}},  // backslash
    {{0x41, 0x41, 0x7F, 0x00, 0x00}},  // ]
    {{0x04, 0x02, 0x01, 0x02, 0x04}},  // ^
    {{0x40, 0x40, 0x40, 0x40, 0x40}},  // _
    {{0x00, 0x01, 0x02, 0x04, 0x00}},  // `
    {{0x20, 0x54, 0x54, 0x54, 0x78}},  // a
    {{0x7F, 0x48, 0x44, 0x44, 0x38}},  // b
    {{0x38, 0x44, 0x44, 0x44, 0x20}},  // c
    {{0x38, 0x44, 0x44, 0x48, 0x7F}},  // d
    {{0x38, 0x54, 0x54, 0x54, 0x18}},  // e
    {{0x08, 0x7E, 0x09, 0x01, 0x02}},  // f
    {{0x08, 0x14, 0x54, 0x54, 0x3C}},  // g
    {{0x7F, 0x08, 0x04, 0x04, 0x78}},  // h
    {{0x00, 0x44, 0x7D, 0x40, 0x00}},  // i
    {{0x20, 0x40, 0x44, 0x3D, 0x00}},  // j
    {{0x00, 0x7F, 0x10, 0x28, 0x44}},  // k
    {{0x00, 0x41, 0x7F, 0x40, 0x00}},  // l
    {{0x7C, 0x04, 0x18, 0x04, 0x78}},  // m
    {{0x7C, 0x08, 0x04, 0x04, 0x78}},  // n
    {{0x38, 0x44, 0x44, 0x44, 0x38}},  // o
    {{0x7C, 0x14, 0x14, 0x14, 0x08}},  // p
    {{0x08, 0x14, 0x14, 0x18, 0x7C}},  // q
    {{0x7C, 0x08, 0x04, 0x04, 0x08}},  // r
    {{0x48, 0x54, 0x54, 0x54, 0x20}},  // s
    {{0x04, 0x3F, 0x44, 0x40, 0x20}},  // t
    {{0x3C, 0x40, 0x40, 0x20, 0x7C}},  // u
    {{0x1C, 0x20, 0x40, 0x20, 0x1C}},  // v
    {{0x3C, 0x40, 0x30, 0x40, 0x3C}},  // w
    {{0x44, 0x28, 0x10, 0x28, 0x44}},  // x
    {{0x0C, 0x50, 0x50, 0x50, 0x3C}},  // y
    {{0x44, 0x64, 0x54, 0x4C, 0x44}},  // z
    {{0x00, 0x08, 0x36, 0x41, 0x00}},  // {
    {{0x00, 0x00, 0x7F, 0x00, 0x00}},  // |
    {{0x00, 0x41, 0x36, 0x08, 0x00}},  // }
    {{0x08, 0x04, 0x08, 0x10, 0x08}},  // ~
}};

constexpr int64_t kResMinTicks = 216;  // 3 µs

uint8_t reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((b >> i) & 1) r |= static_cast<uint8_t>(1u << (7 - i));
  return r;
}

}  // namespace

std::array<uint8_t, 5> glyph(int c) {
  if (c < 32 || c > 126) c = 32;
  return kFont[static_cast<size_t>(c - 32)];
}

OledDevice::OledDevice(Board &b) : board(b) { args.reserve(8); }

void OledDevice::defaults() {
  displayOn = false;
  pumpEnabled = false;
  pumpOn = false;
  contrast = 127;
  inverse = false;
  entireOn = false;
  segRemap = false;
  comRemap = false;
  startLine = 0;
  addrMode = 2;
  col = 0;
  page = 0;
  colStart = 0;
  colEnd = 127;
  pageStart = 0;
  pageEnd = 7;
  pendingCmd.reset();
  args.clear();
}

void OledDevice::reset() {
  resetSeen = false;
  defaults();
  ram.fill(0);
  dataBytes = cmdBytes = 0;
  resWasLow = false;
  csWasLow = false;
  cmdRun = 0;
  resLowAt = 0;
  fastCarry = modeCarry = 0;
}

bool OledDevice::outLevel(int port, int pin) const {
  if (!board.clocked(port)) return true;
  const GpioPort &g = board.ports[static_cast<size_t>(port)];
  if (!g.isOutput(pin)) return true;
  return g.odrBit(pin);
}

void OledDevice::gpioChanged() {
  bool cs = csLow();
  if (!cs && csWasLow) cmdRun = 0;
  csWasLow = cs;
  bool res = resLow();
  if (res && !resWasLow) {
    resLowAt = board.time;
  } else if (!res && resWasLow) {
    if (board.time - resLowAt < kResMinTicks) {
      board.hint("oled-res-short",
                 "Импульс RES короче 3 мкс — контроллер мог не сброситься. Держите PB1 в нуле хотя бы 10 мкс",
                 "The RES pulse is shorter than 3 µs — the controller may not reset. Hold PB1 low for at least 10 µs");
    } else {
      resetSeen = true;
      defaults();
    }
  }
  resWasLow = res;
}

void OledDevice::spiFrame(uint32_t frame, int bits, int64_t bitTicks, bool sckAf, bool mosiAf, bool lsbFirst,
                          int mode) {
  if (!sckAf || !mosiAf) {
    if (board.wantsHint("oled-pins")) {
      // Name the pins SPI1 actually uses: the remap moves SCK and MOSI to PB3 and PB5.
      bool rm = board.mapr & 1;
      std::string pin = !sckAf ? (rm ? "PB3 (SCK)" : "PA5 (SCK)") : (rm ? "PB5 (MOSI)" : "PA7 (MOSI)");
      const int port = rm ? 1 : 0;
      if (!board.clocked(port)) {
        auto [ru, en] = board.unclockedPinText(port, !sckAf ? (rm ? 3 : 5) : (rm ? 5 : 7));
        board.hint("oled-pins", "SPI1 передаёт, но " + ru, "SPI1 transmits but " + en);
      }
      board.hint("oled-pins",
                 "SPI1 передаёт, но " + pin +
                     " не в режиме альтернативной функции — до дисплея ничего не доходит. Полубайт 0xB (AF push-pull "
                     "50 МГц)",
                 "SPI1 transmits but " + pin +
                     " is not in alternate-function mode — nothing reaches the display. Use nibble 0xB (AF push-pull "
                     "50 MHz)");
    }
    return;
  }
  if (!csLow()) {
    board.hint("oled-cs",
               "Байт ушёл, а CS (PA4) в единице: дисплей не выбран и его не слышит. Перед обменом — CS в 0, после — в 1",
               "A byte went out while CS (PA4) is high: the display is not selected and ignores it. Pull CS low before "
               "the transfer, high after");
    return;
  }
  if (resLow()) return;
  uint8_t byte = static_cast<uint8_t>(frame & 0xFF);
  if (bits == 16)
    board.hint("oled-16", "SPI1 в 16-битном режиме (DFF = 1): контроллер ждёт байты. Очистите SPI_CR1_DFF",
               "SPI1 is in 16-bit mode (DFF = 1): the controller expects bytes. Clear SPI_CR1_DFF");
  if (lsbFirst) {
    board.hint("oled-lsb",
               "SPI1 шлёт младшим битом вперёд (LSBFIRST), а контроллер дисплея ждёт старший бит первым: каждый байт "
               "приходит задом наперёд — команды не те, на экране мусор. Уберите SPI_CR1_LSBFIRST",
               "SPI1 sends LSB first (LSBFIRST), but the display controller expects the MSB first: every byte arrives "
               "reversed — wrong commands, garbage on screen. Drop SPI_CR1_LSBFIRST");
    byte = reversed(byte);
  }
  if (mode != 0) {
    if (board.wantsHint("oled-mode")) {
      std::string m = base::itos(mode), cpol = base::itos(mode / 2), cpha = base::itos(mode & 1);
      std::string sRu = mode == 3 ? "В режиме 3 SCK в покое высокий. Настоящий SSD1306 прочёл бы и так — он берёт бит по "
                                    "каждому подъёму SCLK, — но контроллер этого стенда считает биты от низкого SCK при "
                                    "выборе CS"
                                  : "В этом режиме подъём SCK совпадает со сменой бита — контроллер видит прежний бит";
      std::string sEn = mode == 3
                            ? "In mode 3 SCK idles high. A real SSD1306 would still read it right, since it samples on "
                              "every rising SCLK edge, but this bench's controller counts bits from SCK low at CS"
                            : "In this mode the rising SCK edge coincides with the bit change — the controller sees "
                              "the previous bit";
      board.hint("oled-mode",
                 "SPI1 в режиме " + m + " (CPOL = " + cpol + ", CPHA = " + cpha +
                     "), а контроллер дисплея на стенде — только режим 0: бит берёт по подъёму SCK и ждёт SCK в нуле "
                     "при выборе CS. " +
                     sRu + ": байт уезжает на разряд, на экране мусор. SPI1->CR1 без SPI_CR1_CPOL и SPI_CR1_CPHA",
                 "SPI1 is in mode " + m + " (CPOL = " + cpol + ", CPHA = " + cpha +
                     "), but the display controller on this bench takes mode 0 only: it samples on the rising SCK "
                     "edge and expects SCK low when CS is asserted. " +
                     sEn + ": the byte shifts by one, garbage on screen. Clear SPI_CR1_CPOL and SPI_CR1_CPHA in SPI1->CR1");
    }
    uint8_t before = byte;
    byte = static_cast<uint8_t>(((modeCarry & 1) << 7) | (byte >> 1));
    modeCarry = before;
  }
  if (bitTicks > 0 && 72'000'000 / bitTicks > 10'000'000) {
    if (board.wantsHint("oled-fast")) {
      std::string mhz = base::fixed(72.0 / static_cast<double>(bitTicks), 0);
      board.hint("oled-fast",
                 "SCK " + mhz +
                     " МГц — быстрее 10 МГц, что выдерживает контроллер: биты теряются, на экране мусор. Увеличьте "
                     "делитель: SPI_CR1_BR_1 (fPCLK2/8 = 9 МГц при 72 МГц)",
                 "SCK at " + mhz +
                     " MHz is above the 10 MHz the controller handles: bits get lost, garbage on screen. Raise the "
                     "divider: SPI_CR1_BR_1 (fPCLK2/8 = 9 MHz at 72 MHz)");
    }
    uint8_t before = byte;
    byte = static_cast<uint8_t>(((fastCarry & 1) << 7) | (byte >> 1));
    fastCarry = before;
  }
  if (!resetSeen) {
    board.hint("oled-noreset",
               "Дисплей молчит: после включения не было импульса RES. Сначала PB1 в 0 на ≥ 10 мкс, потом в 1, и только "
               "затем команды",
               "The display is silent: there was no RES pulse after power-up. Drive PB1 low for ≥ 10 µs, then high, "
               "and only then send commands");
    return;
  }
  feed(byte, dcData());
}

void OledDevice::feed(uint8_t byte, bool isData) {
  if (isData) {
    cmdRun = 0;
    data(byte);
  } else {
    command(byte);
  }
}

int OledDevice::argsFor(uint8_t c) {
  switch (c) {
    case 0x81: case 0x20: case 0xA8: case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB: case 0x8D:
      return 1;
    case 0x21: case 0x22: case 0xA3:
      return 2;
    case 0x26: case 0x27:
      return 6;
    case 0x29: case 0x2A:
      return 5;
    default:
      return 0;
  }
}

void OledDevice::command(uint8_t b) {
  ++cmdBytes;
  ++cmdRun;
  if (cmdRun == 16)
    board.hint("oled-dc",
               "В одном окне CS пришло уже 16 команд подряд: похоже, D/C (PB0) остаётся в 0 и данные картинки идут как "
               "команды. Перед данными — PB0 в 1",
               "16 commands in a row within one CS window: it looks like D/C (PB0) stays low and the picture data goes "
               "as commands. Set PB0 high before data");
  if (!pendingCmd) {
    if (argsFor(b) == 0) {
      apply(b);
    } else {
      pendingCmd = b;
      args.clear();
    }
    return;
  }
  args.push_back(b);
  if (static_cast<int>(args.size()) >= argsFor(*pendingCmd)) {
    uint8_t c = *pendingCmd;
    pendingCmd.reset();
    apply(c);
  }
}

void OledDevice::apply(uint8_t c) {
  auto arg = [this](size_t i) -> int { return i < args.size() ? args[i] : 0; };
  if (c <= 0x0F) {
    col = (col & 0xF0) | (c & 0x0F);
    return;
  }
  if (c >= 0x10 && c <= 0x1F) {
    col = (((c & 0x0F) << 4) & 0x7F) | (col & 0x0F);
    return;
  }
  if (c >= 0x40 && c <= 0x7F) {
    startLine = c & 0x3F;
    return;
  }
  if (c >= 0xB0 && c <= 0xB7) {
    page = c & 7;
    return;
  }
  switch (c) {
    case 0xAE: displayOn = false; break;
    case 0xAF:
      displayOn = true;
      pumpOn = pumpEnabled;
      if (!pumpEnabled)
        board.hint("oled-pump",
                   "Дисплей включён (0xAF), но накачка не включена: стекло тёмное. Порядок: 0x8D 0x14, потом 0xAF",
                   "The display is on (0xAF) but the charge pump is off: the glass stays dark. The order: 0x8D 0x14, "
                   "then 0xAF");
      break;
    case 0x8D: {
      bool en = arg(0) & 0x04;
      if (en && displayOn && !pumpOn) {
        pumpEnabled = true;
        board.hint("oled-order",
                   "Накачку включили (0x8D 0x14) уже после 0xAF: она заработает только со следующей командой 0xAF. "
                   "Правильный порядок — накачка, затем включение",
                   "The charge pump was enabled (0x8D 0x14) after 0xAF: it only starts with the next 0xAF. The right "
                   "order is the pump first, then display on");
      } else {
        pumpEnabled = en;
        if (!en) pumpOn = false;
      }
      break;
    }
    case 0x81: contrast = arg(0); break;
    case 0x20: addrMode = (arg(0) & 3) == 3 ? 2 : (arg(0) & 3); break;
    case 0x21:
      colStart = arg(0) & 0x7F;
      colEnd = arg(1) & 0x7F;
      col = colStart;
      break;
    case 0x22:
      pageStart = arg(0) & 7;
      pageEnd = arg(1) & 7;
      page = pageStart;
      break;
    case 0xA0: segRemap = false; break;
    case 0xA1: segRemap = true; break;
    case 0xA4: entireOn = false; break;
    case 0xA5: entireOn = true; break;
    case 0xA6: inverse = false; break;
    case 0xA7: inverse = true; break;
    case 0xC0: comRemap = false; break;
    case 0xC8: comRemap = true; break;
    default: break;  // scrolling, multiplex, offset, clock, pre-charge, COM pins, VCOMH, NOP: no effect
  }
}

void OledDevice::data(uint8_t b) {
  ++dataBytes;
  ram[static_cast<size_t>(page * 128 + col)] = b;
  switch (addrMode) {
    case 0:
      if (col >= colEnd) {
        col = colStart;
        page = page >= pageEnd ? pageStart : page + 1;
      } else {
        ++col;
      }
      break;
    case 1:
      if (page < pageEnd) {
        ++page;
      } else {
        page = pageStart;
        col = col >= colEnd ? colStart : col + 1;
      }
      break;
    default:
      col = col >= 127 ? 0 : col + 1;
      break;
  }
}

bool OledDevice::glassPixel(int x, int y) const {
  if (!visible()) return false;
  if (x < 0 || x > 127 || y < 0 || y > 63) return false;
  if (entireOn) return true;
  int r = comRemap ? y : 63 - y;
  int line = (r + startLine) & 63;
  int column = segRemap ? x : 127 - x;
  bool lit = (ram[static_cast<size_t>((line >> 3) * 128 + column)] >> (line & 7)) & 1;
  return lit != inverse;
}

}  // namespace sandbox
