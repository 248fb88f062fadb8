#include "board/board.h"

#include <algorithm>
#include <typeinfo>

#include "base/numtext.h"
#include "base/utf.h"
#include "board/lab4_cfg.h"
#include "board/periph_adc.h"
#include "board/periph_can.h"
#include "board/periph_i2c.h"
#include "board/periph_hc05.h"
#include "board/periph_rs485.h"
#include "board/periph_spi.h"
#include "board/periph_terminal.h"
#include "board/periph_tim.h"
#include "board/periph_uart.h"

namespace sandbox {

namespace {

std::string num(int64_t v) { return base::itos(v); }


char portLetter(int port) { return static_cast<char>('A' + port); }

bool keepsCapture(Stand s) {
  switch (s) {
    case Stand::scope: case Stand::trSwitch: case Stand::trAmp: case Stand::twoTr:
    case Stand::analog: case Stand::i2c: case Stand::oled:
      return true;
    default:
      return false;
  }
}

// GPIO's configuration words, ODR and LCKR change only by writes, BSRR and BRR read 0, and
// so do RCC's first words: true there, false for the rest of those pages, none elsewhere.
std::optional<bool> writtenOnly(uint32_t a) {
  const uint32_t page = a & ~0x3FFu;
  if (page == kGpioaBase || page == kGpiobBase || page == kGpiocBase) {
    const uint32_t off = a & 0x3FF;
    return off <= 24 && (off & 3) == 0;
  }
  if (a >= kRccBase && a < kRccBase + 40) return true;
  return std::nullopt;
}

// The GPIO port whose page holds the address, or −1.
int gpioPort(uint32_t a) {
  const uint32_t page = a & ~0x3FFu;
  return page == kGpioaBase ? 0 : page == kGpiobBase ? 1 : page == kGpiocBase ? 2 : -1;
}

}  // namespace

enum class BlockKind { periph, afio, nvic, dwt, coreDebug };

struct Board::Block {
  const char *name;
  uint32_t base;
  uint32_t size;
  int bus;  // 2 APB2ENR, 1 APB1ENR, 3 AHBENR, 0 always clocked
  int bit;
  BlockKind kind;
  Periph slot;
};

namespace {
using BK = BlockKind;
}  // namespace

// Searched in this order.
static const std::array<Board::Block, 15> kBlocks = {{
    {"SPI1", 0x40013000, 1024, 2, 12, BK::periph, Periph::spi},
    {"USART1", 0x40013800, 1024, 2, 14, BK::periph, Periph::usart1},
    {"USART2", 0x40004400, 1024, 1, 17, BK::periph, Periph::usart2},
    {"CAN1", 0x40006400, 1024, 1, 25, BK::periph, Periph::can},
    {"I2C1", 0x40005400, 1024, 1, 21, BK::periph, Periph::i2c},
    {"ADC1", 0x40012400, 1024, 2, 9, BK::periph, Periph::adc},
    {"TIM1", 0x40012C00, 1024, 2, 11, BK::periph, Periph::tim1},
    {"TIM2", 0x40000000, 1024, 1, 0, BK::periph, Periph::tim2},
    {"TIM3", 0x40000400, 1024, 1, 1, BK::periph, Periph::tim3},
    {"TIM4", 0x40000800, 1024, 1, 2, BK::periph, Periph::tim4},
    {"AFIO", 0x40010000, 1024, 2, 0, BK::afio, Periph::spi},
    {"DMA1", 0x40020000, 1024, 3, 0, BK::periph, Periph::dma},
    {"NVIC", 0xE000E100, 768, 0, 0, BK::nvic, Periph::spi},
    {"DWT", 0xE0001000, 16, 0, 0, BK::dwt, Periph::spi},
    {"CoreDebug", 0xE000EDF0, 16, 0, 0, BK::coreDebug, Periph::spi},
}};

// ---------------------------------------------------------------------------
// Construction and reset

Board::Board(SignalGen &g, Stand s) : stand(s), gen(g) {
  wiredInputs_ = stand == Stand::uart || stand == Stand::scope || stand == Stand::bt || stand == Stand::can;
  const auto &factory = benchFactory();
  lab4Cfg = factory.makeCfg ? factory.makeCfg() : std::make_shared<Lab4Cfg>();
  if (stand == Stand::shift || stand == Stand::can) chain = std::make_unique<Shift595Chain>();
  if (keepsCapture(stand)) capture = std::make_unique<PinCapture>();
  for (int i = 0; i < kPeriphCount; ++i) {
    auto p = static_cast<Periph>(i);
    if (standHas(stand, p)) setPeriph(p, makePeripheral(*this, p));
  }
  if (stand == Stand::i2c)
    if (auto *n = dynamic_cast<ScopeNodes *>(periph(Periph::i2c))) nodes = n;
  if (factory.makeNodes) benchNodes = factory.makeNodes(*this);
  reset();
}

Board::~Board() = default;

void Board::setPeriph(Periph p, std::unique_ptr<Peripheral> obj) {
  periphs_[static_cast<size_t>(p)] = std::move(obj);
  pollMemo_ = {};
  dropHorizon();
  stepOrder_.clear();
  bool canStepped = stand == Stand::can || stand == Stand::scope;
  for (Periph q : {Periph::spi, Periph::usart1, Periph::usart2, Periph::terminal, Periph::hc05, Periph::can,
                   Periph::i2c, Periph::adc, Periph::tim1, Periph::tim2, Periph::tim3, Periph::tim4}) {
    if (q == Periph::can && !canStepped) continue;
    if (auto *x = periph(q)) stepOrder_.push_back(x);
  }
  // Only an object of exactly the board's own type takes the inline step: a derived one
  // may step differently.
  auto kindOf = [](Peripheral *x) {
    const std::type_info &t = typeid(*x);
    if (t == typeid(TimPeriph)) return StepKind::tim;
    if (t == typeid(UsartPeriph)) return StepKind::usart;
    if (t == typeid(TerminalDevice)) return StepKind::terminal;
    if (t == typeid(Hc05Device)) return StepKind::hc05;
    if (t == typeid(SpiPeriph)) return StepKind::spi;
    if (t == typeid(CanPeriph)) return StepKind::can;
    if (t == typeid(AdcPeriph)) return StepKind::adc;
    if (t == typeid(I2cPeriph)) return StepKind::i2c;
    return StepKind::other;
  };
  steps_.clear();
  quiet_ = Quiet{};
  edgeSrcs_.clear();
  for (Peripheral *x : stepOrder_)
    if (x->edgePins()) edgeSrcs_.push_back(x);
  for (Peripheral *x : stepOrder_) {
    StepKind k = kindOf(x);
    steps_.push_back({x, k});
    switch (k) {
      case StepKind::tim: quiet_.tim.push_back(static_cast<TimPeriph *>(x)); break;
      case StepKind::usart: quiet_.usart.push_back(static_cast<UsartPeriph *>(x)); break;
      case StepKind::terminal: quiet_.terminal.push_back(static_cast<TerminalDevice *>(x)); break;
      case StepKind::hc05: quiet_.hc05.push_back(static_cast<Hc05Device *>(x)); break;
      case StepKind::spi: quiet_.spi.push_back(static_cast<SpiPeriph *>(x)); break;
      case StepKind::can: quiet_.can.push_back(static_cast<CanPeriph *>(x)); break;
      case StepKind::adc: quiet_.adc.push_back(static_cast<AdcPeriph *>(x)); break;
      case StepKind::i2c: quiet_.i2c.push_back(static_cast<I2cPeriph *>(x)); break;
      case StepKind::other: quiet_.other.push_back(x); break;
    }
  }
  {
    Peripheral *x = periph(Periph::i2c);
    i2cPoll_ = x && typeid(*x) == typeid(I2cPeriph) ? static_cast<I2cPeriph *>(x) : nullptr;
  }
  for (int i = 0; i < kPeriphCount; ++i) {
    Peripheral *x = periphs_[static_cast<size_t>(i)].get();
    const std::type_info *t = x ? &typeid(*x) : nullptr;
    pollSlot_[static_cast<size_t>(i)] = !t || *t == typeid(TimPeriph) || *t == typeid(UsartPeriph) ||
                                        *t == typeid(SpiPeriph) || *t == typeid(AdcPeriph) || *t == typeid(CanPeriph);
  }
  dropHorizon();
  for (int n = 0; n < 4; ++n) {
    Peripheral *x = periph(static_cast<Periph>(static_cast<int>(Periph::tim1) + n));
    pwmSlots_[static_cast<size_t>(n)] = x;
    pwmTims_[static_cast<size_t>(n)] = x && kindOf(x) == StepKind::tim ? static_cast<TimPeriph *>(x) : nullptr;
  }
  irqOrder_.clear();
  for (Periph q : {Periph::spi, Periph::usart1, Periph::usart2, Periph::can, Periph::tim1, Periph::tim2,
                   Periph::tim3, Periph::tim4, Periph::dma, Periph::adc})
    if (auto *x = periph(q)) irqOrder_.push_back(x);
}

void Board::reset() {
  for (auto &p : ports) p = GpioPort{};
  rcc.fill(0);
  rcc[rccCR] = 0x83;
  rcc[rccAHBENR] = 0x14;
  button = false;
  time = 0;
  clockMhz = 8;
  mapr = 0;
  afio.fill(0);
  iser.fill(0);
  if (!extMade_) {
    extMade_ = true;
    ext = lab4Ext(*this);
  }
  auto resetSlot = [this](Periph p) {
    if (auto *x = periph(p)) x->reset();
  };
  resetSlot(Periph::spi);
  resetSlot(Periph::dma);
  resetSlot(Periph::usart1);
  resetSlot(Periph::usart2);
  resetSlot(Periph::can);
  if (chain) chain->reset();
  resetSlot(Periph::terminal);
  resetSlot(Periph::hc05);
  resetSlot(Periph::i2c);
  resetSlot(Periph::adc);
  resetSlot(Periph::oled);
  resetSlot(Periph::tim1);
  resetSlot(Periph::tim2);
  resetSlot(Periph::tim3);
  resetSlot(Periph::tim4);
  if (ext) ext->reset();
  hints.clear();
  shown.clear();
  litTime.fill(0);
  litT = 0;
  litMask_ = litMaskNow();
  lit = litState();
  toggles = 0;
  toggleT = -(int64_t{1} << 40);
  dutyT = 0;
  stcp = shcp = false;
  demcr = dwtCtrl = 0;
  cycBase = cycBaseT = 0;
  cycMhz = clockMhz;
  gen.resetRun();
  if (capture) {
    capture->reset();
    captureMemo_ = {};
    for (int p = 0; p < 3; ++p) capturePort(p);
  }
  devLogT_ = time;
  dropHorizon();
  pollT_ = -1;
}

void Board::enableCapture() {
  if (capture) return;
  recordOnly_ = true;
  capture = std::make_unique<PinCapture>();
  capture->reset();
  for (int p = 0; p < 3; ++p) capturePort(p);
  devLogT_ = time;
  dropHorizon();
}

// ---------------------------------------------------------------------------
// Register bus

namespace {

// The on-chip peripheral blocks lie in 0x40000000..0x40023FFF: one entry per 1 KiB page,
// the block that covers the whole page, −1 for a page no block touches, −2 for a page
// that needs the search in order.
constexpr uint32_t kPageBase = 0x40000000, kPages = 0x24000 / 1024;
const std::array<int8_t, kPages> &pageBlocks() {
  static const std::array<int8_t, kPages> pages = [] {
    std::array<int8_t, kPages> out{};
    for (uint32_t k = 0; k < kPages; ++k) {
      uint32_t lo = kPageBase + k * 1024, hi = lo + 1023;
      int8_t v = -1;
      for (size_t i = 0; i < kBlocks.size(); ++i) {
        const auto &b = kBlocks[i];
        uint64_t first = b.base, last = uint64_t{b.base} + b.size - 1;
        if (first > hi || last < lo) continue;
        // The first block in search order that touches the page answers for all of it
        // only when it covers it.
        v = first <= lo && last >= hi ? static_cast<int8_t>(i) : int8_t{-2};
        break;
      }
      out[k] = v;
    }
    return out;
  }();
  return pages;
}

}  // namespace

const Board::Block *Board::block(uint32_t a) const {
  if (a - kPageBase < kPages * 1024) {
    int v = pageBlocks()[(a - kPageBase) / 1024];
    if (v >= 0) return &kBlocks[static_cast<size_t>(v)];
    if (v == -1) return nullptr;
  }
  // Past the peripheral pages the search skips the blocks that end below them (the cycle
  // counter is polled in timing loops).
  constexpr uint64_t kHigh = uint64_t{kPageBase} + kPages * 1024;
  static const size_t core = [] {
    size_t i = 0;
    while (i < kBlocks.size() && uint64_t{kBlocks[i].base} + kBlocks[i].size <= kHigh) ++i;
    return i;
  }();
  const bool high = a >= kHigh;
  for (size_t i = high ? core : 0; i < kBlocks.size(); ++i) {
    const auto &b = kBlocks[i];
    if (a >= b.base && a - b.base < b.size) return &b;
  }
  return nullptr;
}

bool Board::blockOn(const Block &b) const {
  if (b.bus == 0) return true;
  const int word = b.bus == 2 ? rccAPB2ENR : b.bus == 1 ? rccAPB1ENR : rccAHBENR;
  return (rcc[word] >> b.bit) & 1;
}

bool Board::blockClocked(const Block &b) {
  if (blockOn(b)) return true;
  clockHint(b);
  return false;
}

void Board::clockHint(const Block &b) {
  std::string key = std::string("clk:") + b.name;
  if (wantsHint(key)) {
    std::string reg = b.bus == 2 ? "APB2ENR" : b.bus == 1 ? "APB1ENR" : "AHBENR";
    std::string name = b.name;
    hint(key,
         name + " не тактирован — его регистры не пишутся и читаются нулём. Включите RCC->" + reg + " |= RCC_" +
             reg + "_" + name + "EN",
         name + " is not clocked — its registers ignore writes and read as zero. Enable RCC->" + reg + " |= RCC_" +
             reg + "_" + name + "EN");
  }
}

void Board::absent(std::string_view name) {
  std::string key = "absent:" + std::string(name);
  if (!wantsHint(key)) return;
  bool i2c = name == "I2C1";
  std::string n(name);
  hint(key,
       "На этом стенде к " + n + " ничего не подключено — его модель есть на стенде «" +
           (i2c ? "I²C на осциллографе" : "АЦП: шум и усреднение") + "»",
       "Nothing is connected to " + n + " on this bench — it is modelled on the “" +
           (i2c ? "I²C on the scope" : "ADC: noise and averaging") + "” bench");
}

void Board::portHint(int port) {
  std::string X(1, portLetter(port));
  std::string key = "clk:" + X;
  if (!wantsHint(key)) return;
  hint(key,
       "Порт " + X + " не тактирован — запись в регистры GPIO" + X +
           " не действует, чтение даёт 0. Включите RCC->APB2ENR |= RCC_APB2ENR_IOP" + X + "EN (или __HAL_RCC_GPIO" +
           X + "_CLK_ENABLE())",
       "Port " + X + " is not clocked — writes to GPIO" + X +
           " have no effect, reads return 0. Enable it: RCC->APB2ENR |= RCC_APB2ENR_IOP" + X + "EN (or __HAL_RCC_GPIO" +
           X + "_CLK_ENABLE())");
}

bool Board::write(int64_t address, int64_t value) {
  uint32_t a = static_cast<uint32_t>(address);
  uint32_t v = static_cast<uint32_t>(value);
  if (quietGpioWrite(a, v)) return true;
  advanceTo(time);
  // A write that changes nothing leaves what the catch-up found quiet as it was; the
  // devices still hear of it as of any write (a hint they give at the next GPIO write).
  if (!writeChangesNothing(a, v)) {
    // A serial port's write leaves what made the last horizon none (a timer's tracked
    // input, PWM being logged) as it was: no point in working one out again.
    const uint32_t page = a & ~0x3FFu;
    const bool serial = page == 0x40013800u || page == 0x40004400u || page == 0x40013000u || page == 0x40005400u;
    const bool none = noHorizon_ && serial;
    dropHorizon();
    noHorizon_ = none;
  }
  if ((a & ~0x3FFu) == kGpioaBase) return writeGpio(0, a & 0x3FF, v);
  if ((a & ~0x3FFu) == kGpiobBase) return writeGpio(1, a & 0x3FF, v);
  if ((a & ~0x3FFu) == kGpiocBase) return writeGpio(2, a & 0x3FF, v);
  if (a >= kRccBase && a < kRccBase + 40) {
    size_t w = (a - kRccBase) / 4;
    if (w == rccAPB2ENR) {
      if (setApb2(v & 0x0038FFFD)) return true;
    } else {
      rcc[w] = v;
    }
    if (capture)
      for (int p = 0; p < 3; ++p) capturePort(p);
    return true;
  }
  const Block *b = block(a);
  if (!b) return false;
  if (!blockClocked(*b)) return true;
  uint32_t off = a - b->base;
  switch (b->kind) {
    case BlockKind::periph: {
      Peripheral *p = periph(b->slot);
      if (b->slot == Periph::i2c || b->slot == Periph::adc) {
        if (p) p->write(off, v);
        else if (!standHas(stand, b->slot)) absent(b->name);
        break;
      }
      if (p) p->write(off, v);
      bool tim = b->slot == Periph::tim1 || b->slot == Periph::tim2 || b->slot == Periph::tim3 ||
                 b->slot == Periph::tim4;
      if (tim) {
        if (capture && p) p->logPwm(time);
        if (ext) ext->gpioChanged();
      }
      break;
    }
    case BlockKind::afio:
      if (off == 4) mapr = v & 0x071FFFFF;
      else afio[(off / 4) % 8] = v;
      break;
    case BlockKind::nvic:
      if (off < 128) iser[(off / 4) % 8] |= v;
      else if (off < 256) iser[(off / 4) % 8] &= ~v;
      break;
    case BlockKind::dwt: {
      int64_t c = cyccnt();
      if (off == 0) dwtCtrl = v;
      cycBase = off == 4 ? v : c;
      cycBaseT = time;
      cycMhz = clockMhz;
      break;
    }
    case BlockKind::coreDebug:
      if (off == 12) {
        int64_t c = cyccnt();
        demcr = v;
        cycBase = c;
        cycBaseT = time;
        cycMhz = clockMhz;
      }
      break;
  }
  bool afPins = b->kind == BlockKind::afio ||
                (b->kind == BlockKind::periph && (b->slot == Periph::spi || b->slot == Periph::can));
  if (capture && afPins) {
    capturePort(0);
    capturePort(1);
  }
  return true;
}

bool Board::quietGpioWrite(uint32_t a, uint32_t v) {
  // A polling loop that copies an input to an output writes the level it already has at
  // every turn: such a write before the horizon steps no part, so the catch-up, the PWM log
  // and the devices' edges wait for the next one, as after a polled read. The parts that
  // hear of every GPIO write at its own tick (I2C1, the display, the stand's model, the
  // shift chain) take the plain path.
  const int port = gpioPort(a);
  if (port < 0 || exactSteps || ext || chain || periph(Periph::i2c) || periph(Periph::oled)) return false;
  if (!writeChangesNothing(a, v)) return false;
  // No polled read since the last catch-up (a delay's end): the horizon that catch-up found
  // quiet, as a polled read would take it.
  if (time >= horizon_ && (horizon_ != kNoHorizon || time >= passHorizon())) return false;
  if (capture && !portLogStays(port)) return false;
  if (port == 0)
    if (auto *spi = periph(Periph::spi)) spi->gpioChanged();
  litChanged();
  return true;
}

bool Board::portLogStays(int p) {
  CaptureMemo &cm = captureMemo_[static_cast<size_t>(p)];
  const GpioPort &g = ports[static_cast<size_t>(p)];
  const EdgeLog *logs = &capture->logs[static_cast<size_t>(p) * 16];
  // capturePort looks again at its alternate-function pins and PA8 under a circuit every
  // time, and its read of the generator's pins may give a hint.
  if (cm.log != logs || time < cm.t || cm.af || (p == 0 && nodes) || (p == 1 && stand == Stand::scope) ||
      !clocked(p) || cm.crl != g.crl || cm.crh != g.crh || cm.odr != g.odr || cm.stirs != stirs_ || cm.calls != calls_)
    return false;
  uint64_t e = 0;
  for (size_t n = 0; n < 16; ++n) e += logs[n].edits;
  if (e != cm.edits) return false;
  // The pins that follow the configuration and ODR read as logged; the others until the
  // first tick one of them may read otherwise (the devices' own edges are logged at the
  // catch-up, not here).
  if (cm.quiet == INT64_MIN) cm.quiet = captureQuietUntil(p, kNever);
  if (time >= cm.quiet) return false;
  cm.t = time;
  return true;
}

bool Board::setApb2(uint32_t value) {
  const uint32_t moved = (rcc[rccAPB2ENR] ^ value) >> 2 & 7u;
  if (!moved) {
    rcc[rccAPB2ENR] = value;
    return false;
  }
  // An unclocked port drives nothing and reads 0: its pins change level with its clock, at
  // this tick, for every part that watches them as for the pin log (as after a GPIO write).
  const bool pc13Before = ledPc13(), pa8Before = ledPa8();
  rcc[rccAPB2ENR] = value;
  // I2C1's lines only where its pins drive or pull: a floating input does neither, as an
  // unclocked pin does.
  const int scl = (mapr & 2) ? 8 : 6;
  if ((moved & 2) && (ports[1].nibble(scl) != 0x4 || ports[1].nibble(scl + 1) != 0x4))
    if (auto *i2c = periph(Periph::i2c)) i2c->gpioChanged();
  if (auto *oled = periph(Periph::oled)) oled->gpioChanged();
  if (moved & 1)
    if (auto *spi = periph(Periph::spi)) spi->gpioChanged();
  if (ext) ext->gpioChanged();
  if (capture) {
    for (int p = 0; p < 3; ++p) capturePort(p);
    logPwm();
  }
  if ((moved & 1) && chain) bitBang();
  ledBookkeeping(pc13Before, pa8Before);
  return true;
}

bool Board::writeGpio(int port, uint32_t off, uint32_t v) {
  if (!clocked(port)) {
    portHint(port);
    return true;
  }
  GpioPort &g = ports[port];
  uint32_t old = g.odr;
  bool pc13Before = ledPc13(), pa8Before = ledPa8();
  switch (off) {
    case 0: g.crl = v; break;
    case 4: g.crh = v; break;
    case 8:
      hint("idr-write", "IDR — регистр только для чтения: запись в него ничего не меняет. Выход задают ODR, BSRR и BRR",
           "IDR is read-only: writing it changes nothing. Outputs are set by ODR, BSRR and BRR");
      break;
    case 12: g.odr = v & 0xFFFF; break;
    case 16: g.odr = (v | (g.odr & ~(v >> 16))) & 0xFFFF; break;
    case 20: g.odr = g.odr & ~v & 0xFFFF; break;
    case 24: g.lckr = v & 0x1FFFF; break;
    default: return false;
  }
  checkModes(port, old);
  if (port == 1)
    if (auto *i2c = periph(Periph::i2c)) i2c->gpioChanged();
  if (auto *oled = periph(Periph::oled)) oled->gpioChanged();
  if (port == 0)
    if (auto *spi = periph(Periph::spi)) spi->gpioChanged();
  if (ext) ext->gpioChanged();
  if (capture) {
    capturePort(port);
    logPwm();
  }
  if (port == 0 && chain) bitBang();
  ledBookkeeping(pc13Before, pa8Before);
  return true;
}

std::optional<uint32_t> Board::busRead(int64_t address) {
  uint32_t a = static_cast<uint32_t>(address);
  int port = -1;
  if ((a & ~0x3FFu) == kGpioaBase) port = 0;
  else if ((a & ~0x3FFu) == kGpiobBase) port = 1;
  else if ((a & ~0x3FFu) == kGpiocBase) port = 2;
  if (port >= 0) {
    uint32_t off = a & 0x3FF;
    if (!clocked(port)) {
      portHint(port);
      return 0u;
    }
    const GpioPort &g = ports[port];
    switch (off) {
      case 0: return g.crl;
      case 4: return g.crh;
      case 8:
        if (stand == Stand::leds && port == 1) checkButtonInput();
        return idr(port);
      case 12: return g.odr;
      case 16:
      case 20: return 0u;
      case 24: return g.lckr;
    }
    return std::nullopt;
  }
  if (a >= kRccBase && a < kRccBase + 40) return rcc[(a - kRccBase) / 4];
  const Block *b = block(a);
  if (!b) return std::nullopt;
  if (!blockClocked(*b)) return 0u;
  uint32_t off = a - b->base;
  switch (b->kind) {
    case BlockKind::periph: {
      Peripheral *p = periph(b->slot);
      if (!p && (b->slot == Periph::i2c || b->slot == Periph::adc) && !standHas(stand, b->slot)) {
        absent(b->name);
        return 0u;
      }
      return p ? p->read(off) : 0u;
    }
    case BlockKind::afio: return off == 4 ? mapr : afio[(off / 4) % 8];
    case BlockKind::nvic: return off <= 255 ? iser[(off / 4) % 8] : 0u;
    case BlockKind::dwt:
      if (off == 0) return dwtCtrl;
      if (off == 4) return cyccnt();
      return 0u;
    case BlockKind::coreDebug: return off == 12 ? demcr : 0u;
  }
  return 0u;
}

std::optional<uint32_t> Board::read(int64_t address) {
  advanceTo(time);
  return busRead(address);
}

bool Board::pollable(uint32_t a) const {
  if (const auto w = writtenOnly(a)) return *w;
  const Block *b = block(a);
  if (!b) return false;
  if (b->kind == BlockKind::periph && b->slot == Periph::i2c && i2cPoll_) return i2cPoll_->readChangesNothing(a - b->base);
  return b->kind != BlockKind::periph || pollSlot_[static_cast<size_t>(b->slot)];
}

[[gnu::always_inline]] inline bool Board::memoCovers(uint32_t a) const {
  const PollMemo &m = pollMemo_;
  return a == m.a && m.p && (m.word < 0 || ((rcc[m.word] >> m.bit) & 1));
}

[[gnu::always_inline]] inline int Board::memoPollable(uint32_t a) const {
  if (!memoCovers(a)) return -1;
  return pollMemo_.i2c ? i2cPoll_->readChangesNothing(pollMemo_.off) : 1;
}

[[gnu::always_inline]] inline uint32_t Board::memoRead() {
  const PollMemo &m = pollMemo_;
  return m.i2c ? i2cPoll_->I2cPeriph::read(m.off) : m.p->read(m.off);
}

[[gnu::always_inline]] inline bool Board::pollableM(uint32_t a) const {
  if (a == 0xE0001004u) return true;  // DWT->CYCCNT, always clocked
  const int m = memoPollable(a);
  return m >= 0 ? m != 0 : pollable(a);
}

[[gnu::always_inline]] inline std::optional<uint32_t> Board::readM(uint32_t a) {
  if (a == 0xE0001004u) return cyccnt();
  if (memoCovers(a)) return memoRead();
  return busRead(a);
}

std::optional<uint32_t> Board::pollRead(int64_t address) {
  const uint32_t a = static_cast<uint32_t>(address);
  if (time < horizon_ && pollableM(a)) {
    pollT_ = time;
    return readM(a);
  }
  // The last catch-up found everything quiet and nothing has moved since but the time
  // (a device's own event brought it, not a write): the horizon from that catch-up may
  // already cover this read, from the second read since anything was written.
  if (horizon_ == kNoHorizon && pollRun_ >= 1 && pollableM(a)) {
    const int64_t h = passHorizon();
    if (h != kNoHorizon && time < h) {
      horizon_ = h;
      pollT_ = time;
      return readM(a);
    }
  }
  advanceTo(time);
  // Worked out from the second read on since anything was written (a read between two
  // writes would only waste it), and only for a read that changes nothing it rests on:
  // after any other the catch-up is made again.
  if (settled_ && !noHorizon_ && pollableM(a) && ++pollRun_ >= 2) {
    horizon_ = passHorizon();
    noHorizon_ = horizon_ == kNoHorizon;
  }
  return readM(a);
}

void Board::rememberBlock(uint32_t a) {
  // busRead answers GPIO and RCC before any block: never those.
  const uint32_t page = a & ~0x3FFu;
  if (page == kGpioaBase || page == kGpiobBase || page == kGpiocBase || (a >= kRccBase && a < kRccBase + 40)) return;
  const Block *b = block(a);
  if (!b || b->kind != BlockKind::periph) return;
  Peripheral *p = periph(b->slot);
  if (!p) return;
  const bool i2c = b->slot == Periph::i2c && p == i2cPoll_;
  if (!i2c && !pollSlot_[static_cast<size_t>(b->slot)]) return;
  pollMemo_ = {a, p, a - b->base, b->bus == 0 ? -1 : b->bus == 2 ? rccAPB2ENR : b->bus == 1 ? rccAPB1ENR : rccAHBENR,
               b->bit, i2c};
}

bool Board::pollOther(int64_t address, int64_t t, uint32_t &out) {
  const uint32_t a = static_cast<uint32_t>(address);
  if (t >= horizon_) return false;
  // The same register as last time while its block is clocked: pollable and busRead
  // would find the same block and answer through the same slot.
  if (const int m = memoPollable(a); m >= 0) {
    if (!m) return false;
    if (t > time) time = t;
    pollT_ = time;
    out = memoRead();
    return true;
  }
  if (!pollable(a)) return false;
  if (t > time) time = t;
  pollT_ = time;
  out = busRead(a).value_or(0);  // every pollable address is mapped
  rememberBlock(a);
  return true;
}

uint32_t Board::cyccnt() {
  bool counting = ((demcr >> 24) & 1) && (dwtCtrl & 1);
  if (!counting) return static_cast<uint32_t>(cycBase);
  if (clockMhz != cycMhz) {
    cycBase += cycMhz * (time - cycBaseT) / 72;
    cycBaseT = time;
    cycMhz = clockMhz;
  }
  return static_cast<uint32_t>(cycBase + clockMhz * (time - cycBaseT) / 72);
}

// ---------------------------------------------------------------------------
// Time, events, interrupts, hints

namespace {

// advance(t) of a slot of a known type: its inline bookkeeping when nothing is due.
template <class T>
bool settled(Peripheral *p, int64_t t) {
  T *x = static_cast<T *>(p);
  if (!x->quietAt(t)) return false;
  x->settle(t);
  return true;
}

template <class T>
[[gnu::always_inline]] inline bool allQuiet(const std::vector<T *> &v, int64_t t) {
  for (T *x : v)
    if (!x->quietAt(t)) return false;
  return true;
}

template <class T>
void settleEach(const std::vector<T *> &v, int64_t t) {
  for (T *x : v) x->settle(t);
}

}  // namespace

void Board::advanceTo(int64_t t) {
  ++epoch_;
  if (t > time) time = t;
  // Before the polled reads' horizon every part is quiet (settleAll would find it so), but
  // I2C1 amid steps nobody sees, which are due at the catch-up.
  const bool quietTill = time < horizon_ && allQuiet(quiet_.i2c, time);
  horizon_ = kNoHorizon;
  settled_ = false;
  const bool asks = ext && ext->advances() && !exactSteps;
  // Polled reads that skipped asking the model: it hears of the last one first.
  if (pollT_ >= 0) {
    if (asks) ext->advanceDue(pollT_);
    pollT_ = -1;
  }
  if (stepOrder_.empty() && !ext && !chain && !capture) {
    settled_ = !exactSteps;
    settledT_ = time;
    settledEpoch_ = epoch_;
    extDue_ = kNever;
    return;
  }
  extDue_ = asks ? ext->advanceDue(time) : kNever;
  BoardExt *moving = ext && ext->advances() && (exactSteps || extDue_ <= time) ? ext.get() : nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    int64_t latches = chain ? chain->latches : 0;
    const bool quiet = pass == 0 && quietTill ? (settleQuiet(), true) : settleAll();
    if (!quiet || moving) ++stirs_;
    if (!quiet)
      for (const StepSlot &s : steps_) step(s);
    if (moving) moving->advance(time);
    if (chain && chain->latches != latches) litChanged();
    // Nothing was due and no device model moved: a second pass would settle the same.
    if (quiet && !moving) {
      // After steps the model's due tick may have moved (a device it serves was stepped).
      if (pass > 0 && asks) extDue_ = ext->advanceDue(time);
      settled_ = !exactSteps && extDue_ > time;
      settledT_ = time;
      settledEpoch_ = epoch_;
      break;
    }
  }
  if (capture) {
    logPwm();
    syncCapture();
  }
  if (chain && chain->latches == 0 && chain->bitsSinceLatch > 31 && wantsHint("no-latch")) {
    std::string n = num(chain->bitsSinceLatch);
    hint("no-latch",
         "В 74HC595 вдвинуто уже " + n +
             " бит, но фронта STCP (PA4) не было — выходы регистров не изменились, индикатор тёмный. После отправки "
             "байт: GPIOA->BSRR = GPIO_BSRR_BS4; затем GPIO_BSRR_BR4",
         n + " bits have been shifted into the 74HC595 but there was no STCP (PA4) edge — the outputs did not "
             "change, the display is dark. After sending the bytes: GPIOA->BSRR = GPIO_BSRR_BS4; then GPIO_BSRR_BR4");
  }
}


void Board::step(const StepSlot &s) {
  bool done = false;
  switch (s.kind) {
    case StepKind::tim: done = settled<TimPeriph>(s.p, time); break;
    case StepKind::usart: done = settled<UsartPeriph>(s.p, time); break;
    case StepKind::terminal: done = settled<TerminalDevice>(s.p, time); break;
    case StepKind::hc05: done = settled<Hc05Device>(s.p, time); break;
    case StepKind::spi: done = settled<SpiPeriph>(s.p, time); break;
    case StepKind::can: done = settled<CanPeriph>(s.p, time); break;
    case StepKind::adc: done = static_cast<AdcPeriph *>(s.p)->quietAt(time); break;
    case StepKind::i2c: done = static_cast<I2cPeriph *>(s.p)->quietAt(time); break;
    case StepKind::other: done = s.p->quietUntil(time) > time; break;
  }
  if (!done) s.p->advance(time);
}

bool Board::settleAll() {
  // Each check looks only at its own slot and changes nothing, so the whole pass is
  // settled only when every slot is quiet; otherwise the steps go in order.
  const int64_t t = time;
  // I2C1 first: in a transfer it is due at every bit's phase, and then nothing else is asked.
  if (!allQuiet(quiet_.i2c, t) || !allQuiet(quiet_.spi, t) || !allQuiet(quiet_.usart, t) ||
      !allQuiet(quiet_.terminal, t) || !allQuiet(quiet_.hc05, t) || !allQuiet(quiet_.can, t) ||
      !allQuiet(quiet_.tim, t) || !allQuiet(quiet_.adc, t))
    return false;
  for (const Peripheral *x : quiet_.other)
    if (x->quietUntil(t) <= t) return false;
  settleQuiet();
  return true;
}

void Board::settleQuiet() {
  settleEach(quiet_.usart, time);
  settleEach(quiet_.terminal, time);
  settleEach(quiet_.hc05, time);
  settleEach(quiet_.tim, time);
}

int64_t Board::quietHorizon(int64_t t) const {
  // Every part was found quiet at t (settleAll) and nothing has changed since. Each
  // part's quiet test holds up to some tick and fails from then on; the bound taken here
  // for each is checked against that test at the tick before the earliest of them.
  int64_t h = extDue_;
  for (const TimPeriph *x : quiet_.tim) {
    // Tracked inputs: the timer's own word for them (by default, due at every access).
    if (x->icActive()) h = std::min(h, x->quietUntil(t));
    if (h <= t) return kNoHorizon;
    if (!x->running) continue;
    // The next update or compare match (only an output channel of a counting timer).
    h = std::min(h, x->nextUpdateT);
    if (x->counting())
      for (int ch = 0; ch < 4; ++ch)
        if (x->ccOut(ch)) h = std::min(h, x->matchAfter(ch, t));
  }
  for (const SpiPeriph *x : quiet_.spi) h = std::min(h, x->frameEnd);
  // Their quiet tests hold until the next event they report.
  for (const UsartPeriph *x : quiet_.usart) h = std::min(h, x->nextEvent());
  for (const TerminalDevice *x : quiet_.terminal) h = std::min(h, x->nextEvent());
  for (const Hc05Device *x : quiet_.hc05) h = std::min(h, x->nextEvent());
  for (const CanPeriph *x : quiet_.can) h = std::min(h, x->nextStart);
  for (const I2cPeriph *x : quiet_.i2c) h = std::min(h, x->seenFrom());
  for (const AdcPeriph *x : quiet_.adc) h = std::min(h, x->calEndT ? std::min(*x->calEndT, x->convEndT) : x->convEndT);
  for (const Peripheral *x : quiet_.other) h = std::min(h, x->quietUntil(t));
  if (h <= t) return kNoHorizon;
  // The timers' PWM outputs are logged at every catch-up: only up to the next level
  // change the last log found.
  if (capture)
    for (size_t n = 0; n < 4; ++n)
      if (pwmSlots_[n] && !(pwmTims_[n] && pwmTims_[n]->pwmIdle())) {
        if (!pwmTims_[n]) return kNoHorizon;
        h = std::min(h, pwmTims_[n]->pwmQuietUntil());
        if (h <= t) return kNoHorizon;
      }
  const int64_t last = h - 1;
  if (!allQuiet(quiet_.spi, last) || !allQuiet(quiet_.usart, last) || !allQuiet(quiet_.terminal, last) ||
      !allQuiet(quiet_.hc05, last) || !allQuiet(quiet_.can, last) || !allQuiet(quiet_.tim, last) ||
      !allQuiet(quiet_.adc, last))
    return kNoHorizon;
  for (const I2cPeriph *x : quiet_.i2c)
    if (!x->unseenAt(last)) return kNoHorizon;
  return h;
}

int64_t Board::nextEvent() const {
  // Between two moves of the epoch only reads that change no schedule happen (a read that
  // may, I2C1's, comes after a catch-up that moved it): the answer stands.
  if (nextEpoch_ == epoch_) return nextMemo_;
  int64_t e = kNever, w = kNever;
  for (Peripheral *p : stepOrder_) {
    const int64_t x = p->nextEvent();
    e = std::min(e, x);
    w = std::min(w, p == i2cPoll_ && x < w ? i2cPoll_->seenFrom() : x);
  }
  if (ext) {
    e = std::min(e, ext->nextEvent());
    w = std::min(w, ext->nextEvent());
  }
  nextEpoch_ = epoch_;
  nextMemo_ = e;
  wakeMemo_ = w;
  return e;
}

std::vector<int> Board::pendingIrqs() const {
  std::vector<int> out;
  IrqList l;
  for (Peripheral *x : irqOrder_) x->irqs(l);
  for (int i = 0; i < l.n; ++i) {
    int n = l.v[i];
    if (n >= 0 && n < 256 && ((iser[n / 32] >> (n % 32)) & 1)) out.push_back(n);
  }
  return out;
}

int Board::lowestPendingIrq() const {
  // Nothing enabled in NVIC (the common case of polling programs): nothing to ask.
  uint32_t enabled = 0;
  for (uint32_t w : iser) enabled |= w;
  if (!enabled || irqOrder_.empty() || noIrqEpoch_ == epoch_) return -1;
  IrqList l;
  for (Peripheral *x : irqOrder_) x->irqs(l);
  int best = -1;
  for (int i = 0; i < l.n; ++i) {
    int n = l.v[i];
    if (n >= 0 && n < 256 && ((iser[n / 32] >> (n % 32)) & 1) && (best < 0 || n < best)) best = n;
  }
  if (best < 0) noIrqEpoch_ = epoch_;
  return best;
}

void Board::hint(std::string_view key, std::string_view ru, std::string_view en) {
  if (!wantsHint(key)) return;
  shown.emplace(key);
  // A hint may quote what the program sent.
  hints.push_back({std::string(key), base::tidyMessage(ru), base::tidyMessage(en)});
}

std::vector<BoardHint> Board::takeHints() {
  std::vector<BoardHint> out;
  out.swap(hints);
  return out;
}

// ---------------------------------------------------------------------------
// Pins

bool Board::pinAfOut(int port, int pin) const {
  const GpioPort &g = ports[port];
  return clocked(port) && g.mode(pin) != 0 && g.cnf(pin) >= 2;
}

std::pair<std::string, std::string> Board::unclockedPinText(int port, int pin) const {
  const std::string X(1, portLetter(port)), P = "P" + X + num(pin), R = pin < 8 ? "CRL" : "CRH";
  return {"порт " + X + " не тактируется (IOP" + X + "EN в RCC->APB2ENR сброшен) — " + P +
              " не работает, что бы ни стояло в GPIO" + X + "->" + R + ". Включите: RCC->APB2ENR |= RCC_APB2ENR_IOP" +
              X + "EN (через |=, чтобы не сбросить другие биты)",
          "port " + X + " has no clock (IOP" + X + "EN in RCC->APB2ENR is clear) — " + P +
              " does nothing, whatever GPIO" + X + "->" + R + " holds. Enable it: RCC->APB2ENR |= RCC_APB2ENR_IOP" + X +
              "EN (with |=, so the other bits stay)"};
}

uint32_t Board::idr(int port) {
  const GpioPort &g = ports[port];
  Peripheral *i2c = port == 1 ? periph(Periph::i2c) : nullptr;
  // What follows from the port's configuration alone is worked out once per configuration
  // (as masks that ODR is applied to at each read): IDR is read in polling loops, and a
  // scan writes ODR between its reads.
  IdrMemo &memo = idrMemo_[static_cast<size_t>(port)];
  const bool hook = static_cast<bool>(inputHook);
  if (!memo.valid || memo.crl != g.crl || memo.crh != g.crh || memo.hook != hook || memo.ext != ext.get()) {
    const bool outside = wiredInputs_ || hook || ext;
    // Without a hook only these pins are fed from outside (external): PA1, PA3, PA10,
    // PA11, PB0, PB1, PB8, and the pins the device model drives: skip the rest.
    const uint32_t extPins = ext ? static_cast<uint32_t>(ext->drivenPins() >> (16 * port)) & 0xFFFFu : 0u;
    const uint32_t wired =
        hook ? 0xFFFFu : (wiredInputs_ ? (port == 0 ? 0x0C0Au : port == 1 ? 0x0103u : 0u) : 0u) | extPins;
    // Per pin: an output (mode ≠ 0), and its CNF bits, as 16-bit masks.
    const auto [out, cnf0, cnf1] = g.masks();
    const uint32_t in = ~out & 0xFFFF;
    // Most pins follow from the configuration alone: a push-pull output and a pulled
    // input read their ODR bit, everything else reads 0.
    memo.base = ((out & ~cnf0 & ~cnf1) | (in & cnf1 & ~cnf0)) & 0xFFFF;
    // The pins that need a closer look, each as before; some only while their ODR bit is set.
    const uint32_t special = in & (cnf0 | cnf1) & (outside ? wired : 0u);
    uint32_t odrSpecial = out & cnf0 & ~cnf1 & extPins;
    // A push-pull high the device may be pulling against: the read still gives ODR.
    if (ext) odrSpecial |= out & ~cnf0 & ~cnf1 & static_cast<uint32_t>(ext->contendedPins() >> (16 * port));
    memo.odrSpecial = odrSpecial;
    // I2C1 answers for its lines (PB6/PB7, or PB8/PB9 remapped); the rest read as usual.
    memo.special = special | (i2c ? 0x3C0u : 0u) | (port == 2 ? 1u << 13 : 0u) |
                   (stand == Stand::leds && port == 1 ? 1u << 12 : 0u);
    memo.wired = wired;
    memo.crl = g.crl;
    memo.crh = g.crh;
    memo.hook = hook;
    memo.ext = ext.get();
    memo.valid = true;
  }
  const bool outside = wiredInputs_ || hook || ext;
  const uint32_t wired = memo.wired;
  uint32_t v = g.odr & memo.base;
  const uint32_t special = memo.special | (memo.odrSpecial & g.odr);
  for (uint32_t rest = special & 0xFFFF; rest; rest &= rest - 1) {
    const int n = __builtin_ctz(rest);
    bool bit = false;
    if (stand == Stand::leds && port == 1 && n == 12) {
      bit = pb12Level();
    } else if (auto line = i2c ? i2c->inputLevel(1, n, time) : std::nullopt) {
      bit = *line;
    } else {
      uint32_t mode = g.mode(n), cnf = g.cnf(n);
      bool pc13 = port == 2 && n == 13;
      if (mode != 0) {
        if (cnf == 0) {
          bit = g.odrBit(n);
          // The model sees the clash (and may hint); the push-pull output wins the line.
          if (bit && ext && ((ext->contendedPins() >> (16 * port + n)) & 1)) ext->pinLevel(port, n);
        } else if (cnf == 1) {
          if (g.odrBit(n)) {
            if (pc13) bit = true;
            else if (ext) bit = ext->pinLevel(port, n).value_or(false);
          }
        } else bit = pc13;
      } else if (cnf != 0) {
        if (auto e = outside && ((wired >> n) & 1) ? external(port, n) : std::nullopt) bit = *e;
        else if (cnf == 2) bit = g.odrBit(n);
        else bit = pc13 && cnf == 1;
      }
    }
    v = bit ? v | (1u << n) : v & ~(1u << n);
  }
  return v;
}

std::optional<bool> Board::external(int port, int n) {
  if (!wiredInputs_ && !inputHook && !ext) return std::nullopt;
  if (port == 0 && n == 10 && (stand == Stand::uart || stand == Stand::scope))
    if (auto *term = periph(Periph::terminal))
      if (auto l = term->inputLevel(port, n, time)) return l;
  if (inputHook)
    if (auto l = inputHook(port, n, time)) return l;
  if (stand == Stand::scope && port == 1 && n <= 1)
    if (auto l = genLevel(n)) return l;
  if (ext)
    if (auto l = ext->pinLevel(port, n)) return l;
  if (stand == Stand::bt && port == 0 && (n == 3 || n == 1))
    if (auto *bt = periph(Periph::hc05))
      if (auto l = bt->inputLevel(port, n, time)) return l;
  if (stand == Stand::can || stand == Stand::scope) {
    if (canRxPin(port, n)) {
      // The scope stand's bus carries the node's own frames; the can stand's is read recessive.
      if (auto *can = periph(Periph::can))
        if (auto l = can->inputLevel(port, n, time)) return l;
      return true;
    }
  }
  return std::nullopt;
}

std::optional<bool> Board::genLevel(int n) {
  const GenChannel &c = gen.channels[static_cast<size_t>(n)];
  GenMemo &m = genMemo_[static_cast<size_t>(n)];
  // Only a running square wave or pulse: its level is a function of these settings alone.
  const bool kept = !exactSteps && c.on && c.mode == GenMode::cont && (c.wave == GenWave::square || c.wave == GenWave::pulse);
  if (!kept) {
    checkGen(n, n);
    return c.logicAt(static_cast<double>(time));
  }
  if (!m.same(c)) {
    const auto [lo, hi] = c.range();
    m = GenMemo{true, c.on, c.highZ, false, !(hi > 3.6 || lo < -0.3), c.wave, c.mode, c.freq, c.amp, c.offset,
                c.duty, c.width, c.phase, c.phaseOffset};
  }
  // checkGen has nothing to say about a range within the pin's limits.
  if (!m.rangeOk) checkGen(n, n);
  if (time >= m.from && time <= m.until) return m.level;
  const std::optional<bool> l = c.logicAt(static_cast<double>(time));
  if (!l) return l;
  m.level = *l;
  m.from = time;
  m.until = c.levelHoldsThrough(time);
  return l;
}

bool Board::pb12Level() {
  const GpioPort &g = ports[1];
  uint32_t mode = g.mode(12), cnf = g.cnf(12);
  if (mode != 0) return (cnf & 2) == 0 && g.odrBit(12) && !button;
  if (button) return false;
  if (cnf == 2) return g.odrBit(12);
  if (cnf == 1) return floatingNoise(time);
  return false;
}

bool Board::floatingNoise(int64_t t) {
  int64_t k = base::floorMod(base::floorDiv(t, kNoiseSlotT), 1'000'003);
  int64_t x = (k * 1103515245 + 12345) & 0x7FFFFFFF;
  return (x >> 16) & 1;
}

bool Board::undrivenPin(int port, int pin) const {
  if (inputHook || (stand == Stand::leds && port == 1 && pin == 12)) return false;
  if (ext && ((ext->drivenPins() >> (16 * port + pin)) & 1)) return false;
  if (!wiredInputs_) return true;
  // The stand's own wires, as external() feeds them; the rest of its wired pins are left
  // open and read their pull or noise.
  if (port == 0 && pin == 10 && (stand == Stand::uart || stand == Stand::scope)) return false;  // the terminal
  if (stand == Stand::scope && port == 1 && pin <= 1) return !gen.channels[static_cast<size_t>(pin)].on;
  if (stand == Stand::bt && port == 0 && (pin == 3 || pin == 1)) return false;  // the module
  if ((stand == Stand::can || stand == Stand::scope) && canRxPin(port, pin)) return false;  // the bus
  return true;
}

const DeviceLine *Board::lineDevice(int port, int pin) const {
  if (port == 0 && pin == 10 && (stand == Stand::uart || stand == Stand::scope))
    return dynamic_cast<const DeviceLine *>(periph(Periph::terminal));
  if (inputHook) return nullptr;
  // A stand's model that knows its line ahead (the DHT22, the keypad's columns, the HX711).
  if (ext && ((ext->drivenPins() >> (16 * port + pin)) & 1))
    if (const auto *d = dynamic_cast<const DeviceLine *>(ext.get())) return d;
  if (port != 0) return nullptr;
  if (stand == Stand::modbus && pin == 3) return dynamic_cast<const DeviceLine *>(ext.get());
  if ((pin != 3 && pin != 1) || stand != Stand::bt || (ext && ((ext->drivenPins() >> pin) & 1))) return nullptr;
  return dynamic_cast<const DeviceLine *>(periph(Periph::hc05));
}

bool Board::canRxPin(int port, int pin) const {
  const bool remap = ((mapr >> 13) & 3) == 2;
  return (!remap && port == 0 && pin == 11) || (remap && port == 1 && pin == 8);
}

bool Board::heldRecessive(int port, int pin) const {
  if (stand != Stand::can || inputHook || (ext && ((ext->drivenPins() >> (16 * port + pin)) & 1))) return false;
  return canRxPin(port, pin);
}

void Board::checkButtonInput() {
  const GpioPort &g = ports[1];
  if (g.mode(12) != 0) {
    hint("pb12-out",
         "PB12 настроен на выход, а на нём кнопка к земле: нажатие закоротит выход. Кнопку читают входом с подтяжкой "
         "вверх",
         "PB12 is an output, but the button shorts it to ground. Read the button as an input with pull-up");
  } else if (g.cnf(12) == 1) {
    hint("float:B12",
         "PB12 — вход без подтяжки: пока кнопка отпущена, уровень «плавает» (читается то 0, то 1). Включите подтяжку "
         "вверх: CNF12 = 10 и ODR12 = 1 (в HAL — GPIO_PULLUP)",
         "PB12 is a floating input: while the button is released the level wanders (reads 0 or 1). Enable the "
         "pull-up: CNF12 = 10 and ODR12 = 1 (GPIO_PULLUP in HAL)");
  } else if (g.cnf(12) == 2 && !g.odrBit(12)) {
    hint("pulldown:B12",
         "PB12 подтянут вниз (ODR12 = 0), а кнопка тоже замыкает на землю — нажатие не отличить от отпускания. Нужна "
         "подтяжка вверх: ODR12 = 1",
         "PB12 is pulled down (ODR12 = 0) and the button also connects to ground — a press cannot be seen. Pull it "
         "up: ODR12 = 1");
  }
}

void Board::checkGen(int channel, int pin) {
  const GenChannel &c = gen.channels[channel];
  if (!c.on) return;
  auto [lo, hi] = c.range();
  if (!(hi > 3.6 || lo < -0.3)) return;
  std::string key = "gen-over:" + num(pin);
  if (!wantsHint(key)) return;
  std::string n = num(pin), l = base::fixed(lo, 2), h = base::fixed(hi, 2);
  std::string loadRu, loadEn;
  if (!c.highZ) {
    loadRu = " Imped = Load (50 Ω): генератор считает, что нагружен на 50 Ом, а вход МК высокоомный — на выводе "
             "вдвое больше, чем на его экране.";
    loadEn = " Imped = Load (50 Ω): the generator assumes a 50 Ω load, but the MCU input is high-impedance — the pin "
             "sees twice the displayed value.";
  }
  hint(key,
       "На PB" + n + " от генератора " + l + "…" + h + " В: выше 3,6 В (PB" + n +
           " не терпит 5 В) или ниже −0,3 В — ток идёт через защитные диоды." + loadRu + " Уменьшите Ampl или Offset.",
       "The generator puts " + l + "…" + h + " V on PB" + n + ": above 3.6 V (PB" + n +
           " is not 5 V tolerant) or below −0.3 V — current flows through the clamp diodes." + loadEn +
           " Lower Ampl or Offset.");
}

void Board::modeHint(int port, int n, std::string_view nameRu, std::string_view nameEn) {
  std::string X(1, portLetter(port)), N = num(n);
  std::string key = "mode:" + X + N;
  if (!wantsHint(key)) return;
  std::string R = n < 8 ? "CRL" : "CRH", s = num(4 * (n % 8));
  hint(key,
       "P" + X + N + " настроен как вход (MODE" + N + " = 00; после сброса все выводы — входы, " + R +
           " = 0x44444444). Запись в ODR " + std::string(nameRu) + " не включит. Сделайте вывод выходом: GPIO" + X +
           "->" + R + " = (GPIO" + X + "->" + R + " & ~(0xFu << " + s + ")) | (0x2u << " + s + ")",
       "P" + X + N + " is an input (MODE" + N + " = 00; after reset every pin is an input, " + R +
           " = 0x44444444). Writing ODR will not drive " + std::string(nameEn) + ". Make it an output: GPIO" + X +
           "->" + R + " = (GPIO" + X + "->" + R + " & ~(0xFu << " + s + ")) | (0x2u << " + s + ")");
}

void Board::checkModes(int port, uint32_t oldOdr) {
  const GpioPort &g = ports[port];
  uint32_t changed = g.odr ^ oldOdr;
  if (!changed) return;
  auto input = [&](int n) { return ((changed >> n) & 1) && g.mode(n) == 0; };
  if (port == 2 && input(13)) modeHint(2, 13, "светодиод", "the LED");
  if (port == 0 && stand == Stand::leds) {
    if (input(8)) modeHint(0, 8, "светодиод", "the LED");
    for (int n = 0; n < 8; ++n)
      if (input(n)) {
        modeHint(0, n, "сегмент индикатора", "the display segment");
        break;
      }
  }
  if (port == 0 && chain) {
    if (input(4)) modeHint(0, 4, "защёлку STCP", "the STCP latch");
    if (input(5) && !pinAfOut(0, 5)) modeHint(0, 5, "такт SHCP", "the SHCP clock");
  }
}

std::optional<std::pair<std::string, std::string>> Board::halInit(int port, const std::array<int64_t, 4> &init) {
  int64_t pin = init[0], mode = init[1], pull = init[2], speed = init[3];
  if ((pin & 0xFFFF) == 0)
    return std::make_pair(std::string("В GPIO_InitTypeDef не задано поле Pin"),
                          std::string("GPIO_InitTypeDef.Pin is not set"));
  uint32_t nib;
  uint32_t sp = static_cast<uint32_t>(speed & 3);
  switch (mode) {
    case 0: nib = pull != 0 ? 0b1000 : 0b0100; break;
    case 1: nib = sp; break;
    case 2: nib = 0b1000 | sp; break;
    case 3: nib = 0; break;
    case 0x11: nib = 0b0100 | sp; break;
    case 0x12: nib = 0b1100 | sp; break;
    default: {
      std::string h = base::hexDigits(static_cast<uint32_t>(mode), false);
      return std::make_pair("Режим Mode = 0x" + h + " лаборатория не знает (прерывания EXTI не моделируются)",
                            "Mode 0x" + h + " is not modelled (EXTI interrupts are not simulated)");
    }
  }
  if ((mode == 1 || mode == 2 || mode == 0x11 || mode == 0x12) && sp == 0)
    hint("hal-speed",
         "Поле Speed не задано: для выхода HAL пишет MODE = Speed = 00 — и вывод остаётся входом. Задайте Speed = "
         "GPIO_SPEED_FREQ_LOW",
         "Speed is not set: for an output HAL writes MODE = Speed = 00 — the pin stays an input. Set Speed = "
         "GPIO_SPEED_FREQ_LOW");
  uint32_t baseAddr = port == 0 ? kGpioaBase : port == 1 ? kGpiobBase : kGpiocBase;
  for (int n = 0; n < 16; ++n) {
    if (!((pin >> n) & 1)) continue;
    advanceTo(time);
    uint32_t regAddr = baseAddr + (n < 8 ? 0 : 4);
    uint32_t word = busRead(regAddr).value_or(0);
    int sh = 4 * (n % 8);
    word = (word & ~(0xFu << sh)) | (nib << sh);
    write(regAddr, word);
    if (mode == 0 && pull != 0) write(baseAddr + (pull == 1 ? 16 : 20), int64_t{1} << n);
  }
  return std::nullopt;
}

bool Board::ledPc13() const {
  const GpioPort &g = ports[2];
  return g.mode(13) != 0 && g.cnf(13) <= 1 && !g.odrBit(13);
}

// The lights lit at 1 go out with port A's clock, as their pins' logs fall.
bool Board::ledPa8() const {
  const GpioPort &g = ports[0];
  return stand == Stand::leds && clocked(0) && g.mode(8) != 0 && g.cnf(8) == 0 && g.odrBit(8);
}

uint32_t Board::segments() const {
  if (stand != Stand::leds || !clocked(0)) return 0;
  const GpioPort &g = ports[0];
  uint32_t s = 0;
  for (int n = 0; n < 8; ++n)
    if (g.mode(n) != 0 && g.cnf(n) == 0 && g.odrBit(n)) s |= 1u << n;
  return s;
}

uint64_t Board::litMaskNow() const {
  uint64_t m = (ledPc13() ? 1u : 0u) | (ledPa8() ? 2u : 0u) | (uint64_t{segments()} << 2);
  if (chain) {
    uint32_t out = chain->latched;
    for (int d = 0; d < 4; ++d)
      if ((out >> (8 + d)) & 1) m |= uint64_t{out & 0xFF} << (10 + 8 * d);
    if ((out >> 15) & 1) m |= uint64_t{1} << 42;
  }
  return m;
}

Lights Board::litState() const {
  Lights l{};
  uint64_t m = litMaskNow();
  for (int i = 0; i < kLightCount; ++i) l[i] = (m >> i) & 1;
  return l;
}

void Board::litUpTo(int64_t t) {
  if (t > litT)
    for (uint64_t m = litMask_; m; m &= m - 1) litTime[static_cast<size_t>(__builtin_ctzll(m))] += t - litT;
  litT = t;
}

void Board::litChanged() {
  litUpTo(time);
  uint64_t now = litMaskNow();
  if (now != litMask_) {
    litMask_ = now;
    ++litMoves_;
    for (int i = 0; i < kLightCount; ++i) lit[i] = (now >> i) & 1;
  }
}

std::array<double, kLightCount> Board::sampleDuty() {
  int64_t a = dutyT;
  litChanged();
  std::array<double, kLightCount> d{};
  for (int i = 0; i < kLightCount; ++i) {
    if (time > a) d[i] = std::clamp(static_cast<double>(litTime[i]) / static_cast<double>(time - a), 0.0, 1.0);
    else d[i] = lit[i] ? 1 : 0;
  }
  litTime.fill(0);
  dutyT = time;
  return d;
}

void Board::ledBookkeeping(bool pc13Before, bool pa8Before) {
  if (ledPc13() != pc13Before || ledPa8() != pa8Before) {
    toggles = time - toggleT > 143'999 ? 0 : toggles + 1;
    toggleT = time;
  }
  litChanged();
}

void Board::bitBang() {
  const GpioPort &g = ports[0];
  // With port A's clock off the lines are low, as the pin log shows them.
  const bool on = clocked(0);
  bool clock = on && (g.isOutput(5) && !((g.crl >> 23) & 1) ? g.drivesHigh(5) : shcp);
  bool latch = on && (g.isOutput(4) ? g.drivesHigh(4) : stcp);
  // Both clocks rising in one write: the storage register takes the shift register as it
  // was before this shift, so with SHCP and STCP tied the outputs lag one pulse behind.
  if (latch && !stcp) {
    // A frame still on the wire: its end is scheduled and not yet reached.
    if (const Peripheral *spi = periph(Periph::spi)) {
      const int64_t end = spi->nextEvent();
      if (end < kNever && end > time) ++chain->busyLatches;
    }
    chain->latch();
  }
  if (clock && !shcp) {
    bool data = on && g.isOutput(7) && !((g.crl >> 31) & 1) && g.drivesHigh(7);
    chain->shiftIn(data ? 1 : 0);
  }
  shcp = clock;
  stcp = latch;
}

// ---------------------------------------------------------------------------
// Pin capture

void Board::logPwm() {
  for (size_t n = 0; n < 4; ++n) {
    Peripheral *x = pwmSlots_[n];
    if (!x || (pwmTims_[n] && pwmTims_[n]->pwmIdle())) continue;
    x->logPwm(time);
  }
}

Board::WireMasks Board::wireMasks(int port) const {
  const GpioPort &g = ports[port];
  const auto [out, cnf0, cnf1] = g.masks();
  const uint32_t od = out & cnf0 & ~cnf1, af = out & cnf1;
  // An open-drain pin on I2C1's line reads the line, the program's own pull included
  // (its RC fall is logged as I2C1 reports it).
  const uint32_t i2cLines = port == 1 && periph(Periph::i2c) ? 0x3C0u : 0u;
  // A released open-drain pin on the device model's line: the line's pull-up and the
  // device decide, as IDR reads it.
  const uint32_t extLines = ext ? static_cast<uint32_t>(ext->drivenPins() >> (16 * port)) & 0xFFFFu : 0u;
  WireMasks m;
  m.af = af;
  m.read = (~out & 0xFFFFu) | (od & i2cLines) | (od & g.odr & extLines);
  // A push-pull high; PC13's LED pull-up holds its released line high.
  m.high = out & ~cnf0 & ~cnf1 & g.odr;
  if (port == 2) m.high |= ((od & g.odr & ~extLines) | af) & (1u << 13);
  return m;
}

bool Board::wireLevel(int port, int pin, uint32_t v) const {
  if (!clocked(port)) return false;
  const WireMasks m = wireMasks(port);
  return (((v & m.read) | m.high) >> pin) & 1;
}

void Board::syncCapture() {
  if (!capture || time <= devLogT_) return;
  // I2C1's steps nobody has seen yet are drawn on its lines first.
  if (i2cPoll_ && i2cPoll_->nextEvent() <= time) i2cPoll_->advance(time);
  if (!ext && edgeSrcs_.empty()) {
    devLogT_ = time;
    return;
  }
  // From the tick logged last, not after it: a device may have put a change at that very
  // tick after it was logged (the terminal's first start bit, sent at the present tick).
  // A change logged there already is logged again as the same level, which adds nothing.
  const int64_t from = devLogT_ > 0 ? devLogT_ - 1 : devLogT_;
  devLogT_ = time;
  // Only where the pin reads the line: an input with or without pull, a released
  // open-drain output or an open-drain alternate function (a bus's line). The program's
  // own drive is logged with its writes.
  // A bus peripheral's line already holds the program's own open-drain pull: such a pin
  // reads the line whatever its latch.
  auto reads = [this](int port, int pin, bool bus) {
    if (port > 2 || !clocked(port)) return false;
    const GpioPort &g = ports[static_cast<size_t>(port)];
    const uint32_t nib = g.nibble(pin);
    if (nib == 0x4 || nib == 0x8) return true;
    if ((nib & 3) == 0) return false;
    return (nib >> 2) == 3 || ((nib >> 2) == 1 && (bus || g.odrBit(pin)));
  };
  std::vector<std::pair<int64_t, bool>> edges;
  auto log = [&](uint64_t pins, bool bus, auto &&ask) {
    for (uint64_t rest = pins; rest; rest &= rest - 1) {
      const int id = __builtin_ctzll(rest);
      const int port = id / 16, pin = id % 16;
      if (!reads(port, pin, bus)) continue;
      edges.clear();
      ask(port, pin, edges);
      if (!edges.empty()) captureEdges(port, pin, edges);
    }
  };
  for (Peripheral *x : edgeSrcs_)
    if (const uint64_t pins = x->edgePins())
      log(pins, x == periph(Periph::i2c), [&](int port, int pin, auto &out) { x->pinEdges(port, pin, from, time, out); });
  if (ext)
    if (const uint64_t pins = ext->edgePins(); pins && ext->edgesQuietUntil(from) <= time)
      log(pins, false, [&](int port, int pin, auto &out) { ext->pinEdges(port, pin, from, time, out); });
}

std::optional<bool> Board::afIdle(int port, int pin) {
  if (auto *spi = periph(Periph::spi))
    if (auto l = spi->afLevel(port, pin, time)) return l;
  bool remap = ((mapr >> 13) & 3) == 2;
  if ((!remap && port == 0 && pin == 12) || (remap && port == 1 && pin == 9)) return true;
  return std::nullopt;
}

void Board::capturePort(int p) {
  int64_t t = time;
  bool on = clocked(p);
  recording_ = recordOnly_;
  uint32_t v = on ? idr(p) : 0;
  recording_ = false;
  const GpioPort &g = ports[p];
  // The wire levels of the whole port at once (wireLevel, pin by pin).
  uint32_t levels = 0, af = 0;
  if (on) {
    const WireMasks m = wireMasks(p);
    levels = (v & m.read) | m.high;
    af = m.af;
  }
  EdgeLog *const logs = &capture->logs[static_cast<size_t>(p) * 16];
  auto edits = [logs] {
    uint64_t e = 0;
    for (size_t n = 0; n < 16; ++n) e += logs[n].edits;
    return e;
  };
  // A pin at the level the last call logged, with none of the port's logs changed since,
  // logs nothing again: only the others are looked at (a write moves a pin or two).
  CaptureMemo &memo = captureMemo_[static_cast<size_t>(p)];
  uint32_t look = 0xFFFFu;
  if (!exactSteps && memo.log == logs && t >= memo.t && edits() == memo.edits) look = (levels ^ memo.levels) | af | memo.af;
  if (p == 0 && nodes) look |= 1u << 8;
  for (uint32_t rest = look; rest; rest &= rest - 1) {
    const int n = __builtin_ctz(rest);
    EdgeLog &L = logs[n];
    int drive = static_cast<int>(g.mode(n));
    if (p == 0 && n == 8 && nodes && L.size() >= EdgeLog::kCap) nodes->pa8Full(*this, L.lastTime());
    if ((af >> n) & 1) {
      if (p == 0 && (n == 9 || n == 2) && !(L.lastTime() > t)) {
        Peripheral *u = periph(n == 9 ? Periph::usart1 : Periph::usart2);
        bool level = true;  // an idle line is high
        if (u)
          if (auto l = u->afLevel(p, n, t)) level = *l;
        L.add(t, level, 3);
      }
      auto a = afIdle(p, n);
      if (a && !(L.lastTime() > t)) L.add(t, *a, drive);
      continue;
    }
    const bool level = (levels >> n) & 1;
    L.add(t, level, level && !L.last() ? riseDrive(p, n, drive) : drive);
  }
  memo = {logs, t, levels, af, edits(), g.crl, g.crh, g.odr, stirs_, calls_, INT64_MIN};
}

void Board::captureEdges(int port, int pin, const std::vector<std::pair<int64_t, bool>> &edges) {
  if (!capture) return;
  int drive = static_cast<int>(ports[port].mode(pin));
  const int rise = riseDrive(port, pin, drive);
  EdgeLog &L = capture->logs[port * 16 + pin];
  const bool pa8 = port == 0 && pin == 8 && nodes;
  for (auto &[t, level] : edges) {
    if (pa8 && L.size() >= EdgeLog::kCap) nodes->pa8Full(*this, L.lastTime());
    L.add(t, level, level ? rise : drive);
  }
}

int Board::riseDrive(int port, int pin, int drive) const {
  if (ports[port].drivesHigh(pin)) return drive;  // the program's own driver raises it
  std::optional<PullRise> r;
  if (const Peripheral *i2c = port == 1 ? periph(Periph::i2c) : nullptr) r = i2c->pullRise(port, pin);
  if (!r && ext) r = ext->pullRise(port, pin);
  return r ? pullDrive(*r) : drive;
}

void Board::captureUart(int log, int64_t t0, int64_t bitTicks, int byte) {
  captureUart(log, UartFrame{t0, bitTicks, byte & 0xFF});
}

void Board::captureUart(int log, const UartFrame &f) {
  if (!capture || log < 0 || log >= 48) return;
  EdgeLog &L = capture->logs[log];
  // Each bit's level from its start, through the first stop bit (or a break's closing one).
  for (int i = 0; i <= f.bits + 1 + (f.brk ? 1 : 0); ++i) {
    const int64_t at = f.start + i * f.bitTicks;
    L.add(at, f.level(at), 3);
  }
}

std::string pinName(int pin) {
  std::string s = "P";
  s += static_cast<char>('A' + pin / 16);
  s += base::itos(pin % 16);
  return s;
}

// ---------------------------------------------------------------------------
// Idle loops: how long a polled read answers as it did. The machine passes over the turns
// of a loop that only reads and waits up to the first tick at which anything it read may
// answer otherwise; these are the board's next-change answers for the registers and pins.

int64_t Board::passHorizon() {
  if (horizon_ != kNoHorizon) return horizon_;
  if (!settled_ || noHorizon_ || settledEpoch_ != epoch_) return kNoHorizon;
  if (passEpoch_ != epoch_) {
    passMemo_ = quietHorizon(settledT_);
    passEpoch_ = epoch_;
  }
  // The polled reads go by it too (the read that ends an idle pass, in the machine's fast loop).
  horizon_ = passMemo_;
  return passMemo_;
}

bool Board::readWaits(int64_t address) const {
  const uint32_t a = static_cast<uint32_t>(address);
  // An unclocked GPIO port reads 0; IDR follows its pins (readQuietUntil).
  if (const auto w = writtenOnly(a)) return *w;
  const Block *b = block(a);
  if (!b) return false;
  if (!blockOn(*b)) return true;  // reads 0
  const uint32_t off = a - b->base;
  switch (b->kind) {
    case BlockKind::periph: {
      const Peripheral *p = periph(b->slot);
      return !p || p->readSteady(off);
    }
    case BlockKind::dwt: return off != 4 || !(((demcr >> 24) & 1) && (dwtCtrl & 1));
    default: return true;
  }
}

bool Board::writeChangesNothing(int64_t address, uint32_t value) const {
  const uint32_t a = static_cast<uint32_t>(address);
  const int port = gpioPort(a);
  if (port >= 0) {
    if (!clocked(port)) return false;  // the write gives a hint
    const uint32_t odr = ports[static_cast<size_t>(port)].odr;
    switch (a & 0x3FF) {
      case 12: return (value & 0xFFFF) == odr;
      case 16: return ((value | (odr & ~(value >> 16))) & 0xFFFF) == odr;
      case 20: return (odr & ~value & 0xFFFF) == odr;
      default: return false;
    }
  }
  if (a >= kRccBase && a < kRccBase + 40) return false;
  const Block *b = block(a);
  if (!b || b->kind != BlockKind::periph || !blockOn(*b)) return false;
  const Peripheral *p = periph(b->slot);
  return p && p->writeChangesNothing(a - b->base, value);
}

int Board::readCount(int64_t address, ReadCount &out) const {
  const uint32_t a = static_cast<uint32_t>(address);
  if (writtenOnly(a)) return -1;
  const Block *b = block(a);
  if (!b) return -1;
  const uint32_t off = a - b->base;
  if (b->kind == BlockKind::dwt) {
    if (off != 4) return -1;
    const bool counting = ((demcr >> 24) & 1) && (dwtCtrl & 1);
    if (counting && clockMhz != cycMhz) return 0;
    out = {cycBase, cycBaseT, counting ? clockMhz : 0, 72, 1};
    return 1;
  }
  if (b->kind != BlockKind::periph || !blockOn(*b)) return -1;  // an unclocked block reads 0
  const Peripheral *p = periph(b->slot);
  return p && p->readCount(off, out) ? 1 : -1;
}

int64_t Board::readQuietUntil(int64_t address, int64_t from, uint32_t value, int64_t end) {
  if (!readWaits(address)) return from;
  // IDR follows the pins; every other register that waits answers the same until the
  // board next steps something or is written.
  const uint32_t a = static_cast<uint32_t>(address);
  const int port = gpioPort(a);
  if (port >= 0 && (a & 0x3FF) == 8 && clocked(port)) return idrQuietUntil(port, from, value, end);
  const Block *b = block(a);
  if (b && b->kind == BlockKind::periph && blockOn(*b))
    if (const Peripheral *p = periph(b->slot)) return std::max(from, p->readQuietUntil(a - b->base, from, end));
  return end;
}

int64_t Board::idrQuietUntil(int port, int64_t from, uint32_t value, int64_t end) {
  const GpioPort &g = ports[static_cast<size_t>(port)];
  const IdrMemo &memo = idrMemo_[static_cast<size_t>(port)];
  // The read just made worked the memo out for this very configuration: the pins outside
  // its special mask follow the configuration and ODR alone.
  if (!memo.valid || memo.crl != g.crl || memo.crh != g.crh || memo.hook != static_cast<bool>(inputHook) ||
      memo.ext != ext.get())
    return from;
  int64_t u = end;
  const uint32_t special = memo.special | (memo.odrSpecial & g.odr);
  for (uint32_t rest = special & 0xFFFF; rest && u > from; rest &= rest - 1) {
    const int n = __builtin_ctz(rest);
    u = std::min(u, pinQuietUntil(port, n, from, (value >> n) & 1, u));
  }
  return std::max(u, from);
}

int64_t Board::captureQuietUntil(int port, int64_t end) {
  if (!capture) return end;
  const CaptureMemo &cm = captureMemo_[static_cast<size_t>(port)];
  const GpioPort &g = ports[static_cast<size_t>(port)];
  const IdrMemo &memo = idrMemo_[static_cast<size_t>(port)];
  if (cm.log != &capture->logs[static_cast<size_t>(port) * 16]) return INT64_MIN;
  if (!clocked(port)) return end;  // logged as 0 until a write clocks it
  // The pins outside IDR's special mask follow the configuration and ODR alone; an
  // alternate-function pin is logged from its peripheral, whose next event bounds the
  // board's horizon.
  if (!memo.valid || memo.crl != g.crl || memo.crh != g.crh || memo.hook != static_cast<bool>(inputHook) ||
      memo.ext != ext.get())
    return cm.t;
  const uint32_t special = (memo.special | (memo.odrSpecial & g.odr)) & wireMasks(port).read & ~cm.af & 0xFFFFu;
  int64_t u = end;
  for (uint32_t rest = special; rest && u > cm.t; rest &= rest - 1) {
    const int n = __builtin_ctz(rest);
    u = std::min(u, pinQuietUntil(port, n, cm.t, (cm.levels >> n) & 1, u, true));
  }
  return std::max(u, cm.t);
}

namespace {

// The first level change a source lists for the pin in (from, end], or end. The span is
// asked in windows that grow fourfold from a short one and the walk stops at the first
// window that lists a change: the answer costs what lies before that change, not what
// lies before end (the idle pass asks with ends far ahead, and a floating pin's noise or
// a repeating signal would list every change up to there).
template <class Src>
int64_t firstEdge(Src &src, int port, int pin, int64_t from, int64_t end) {
  static thread_local std::vector<std::pair<int64_t, bool>> edges;
  constexpr int64_t kFirstSpan = 4096;
  int64_t lo = from;
  for (int64_t span = kFirstSpan; lo < end; span = std::min(span * 4, int64_t{1} << 60)) {
    const int64_t hi = end - lo > span ? lo + span : end;
    edges.clear();
    src.pinEdges(port, pin, lo, hi, edges);
    int64_t u = end;
    bool found = false;
    for (const auto &e : edges)
      if (e.first > from) {
        u = std::min(u, e.first);
        found = true;
      }
    if (found) return u;
    lo = hi;
  }
  return end;
}

}  // namespace

int64_t BoardExt::pinQuietUntil(int port, int pin, int64_t from, int64_t end) {
  return firstEdge(*this, port, pin, from, end);
}

int64_t Board::pinQuietUntil(int port, int pin, int64_t from, bool level, int64_t end, bool edgesLogged) {
  // Every source that may put a level on the pin is asked for its next change; a pin none
  // of them drives follows the configuration. A source that cannot tell stops the wait.
  const uint64_t id = uint64_t{1} << (16 * port + pin);
  int64_t u = end;
  if (stand == Stand::leds && port == 1 && pin == 12) {
    const GpioPort &g = ports[1];
    if (g.mode(12) == 0 && !button && g.cnf(12) == 1)
      u = std::min(u, (base::floorDiv(from, kNoiseSlotT) + 1) * kNoiseSlotT);  // floatingNoise
  }
  if (!edgesLogged)
    for (Peripheral *x : edgeSrcs_)
      if (x->edgePins() & id) {
        // I2C1's lines are drawn only up to the engine's next step (seenFrom may lie past it).
        if (x == i2cPoll_) u = std::min(u, std::max(from, x->nextEvent()));
        u = std::min(u, firstEdge(*x, port, pin, from, u));
      }
  if (ext) {
    if (ext->edgePins() & id) {
      if (!edgesLogged) u = std::min(u, ext->pinQuietUntil(port, pin, from, u));
    } else if (ext->drivenPins() & id) {
      auto *timed = dynamic_cast<TimedPins *>(ext.get());
      if (!timed) return from;
      u = std::min(u, timed->nextChange(port, pin, from));
    }
  }
  if (inputHook) {
    if (!inputQuiet) return from;
    u = std::min(u, inputQuiet(port, pin, from, level));
  }
  if (stand == Stand::scope && port == 1 && pin <= 1 && gen.channels[static_cast<size_t>(pin)].on)
    u = std::min(u, gen.channels[static_cast<size_t>(pin)].levelHoldsThrough(from) + 1);
  return u;
}

// ---------------------------------------------------------------------------
// Bench factory registration point

namespace {
BenchFactory &factoryStore() {
  static BenchFactory f;
  return f;
}
}  // namespace

void registerBenchFactory(BenchFactory factory) { factoryStore() = std::move(factory); }
const BenchFactory &benchFactory() { return factoryStore(); }
std::unique_ptr<BoardExt> lab4Ext(Board &board) {
  const auto &f = factoryStore();
  if (auto ext = f.makeExt ? f.makeExt(board) : nullptr) return ext;
  // The RS-485 bench lives with the board, so the modbus stand has it without the lab library.
  if (board.stand == Stand::modbus) return std::make_unique<Rs485Bus>(board);
  return nullptr;
}

}  // namespace sandbox

namespace sandbox {

// ---------------------------------------------------------------------------
// Loops whose turns repeat: a scanner that walks its rows without pause writes its pins,
// so no turn of it is idle, but with the keys quiet every turn writes and reads the same a
// period later. The machine finds two such turns; the board vouches for the turns after
// them as far as nothing it holds breaks the period, and gives the pin logs and the
// model's notes the turns passed over.

void Board::markTurn(TurnMark &m, int64_t t) const {
  m.t = t;
  m.time = time;
  if (capture) {
    for (size_t i = 0; i < 48; ++i) {
      const EdgeLog &L = capture->logs[i];
      m.size[i] = static_cast<int64_t>(L.size());
      m.dropped[i] = L.dropped;
      m.edits[i] = L.edits;
    }
  }
  m.toggles = toggles;
  m.toggleT = toggleT;
  m.dutyT = dutyT;
  m.litT = litT;
  m.lit = litMask_;
  m.litMoves = litMoves_;
  m.tally = accessTally();
  m.hints = hints.size();
}

int64_t Board::repeatsUntil(const TurnMark &a, const TurnMark &b, const TurnMark &c, int64_t end) {
  const int64_t period = c.t - b.t;
  // Parts whose reaction to a write is not the model's (the shift register, a bus, the
  // display, a circuit following PA8, an input hook) are not vouched for.
  if (exactSteps || !ext || chain || nodes || inputHook || periph(Periph::i2c) || periph(Periph::oled) ||
      period <= 0 || b.t - a.t != period || !hints.empty())
    return c.t;
  for (const TurnMark *m : {&b, &c})
    if (m->toggles != a.toggles || m->toggleT != a.toggleT || m->dutyT != a.dutyT || m->lit != a.lit ||
        m->litMoves != a.litMoves || m->hints != a.hints)
      return c.t;
  // The lights' bookkeeping moves a period a turn, or not at all.
  if ((b.litT != a.litT || c.litT != b.litT) && (b.litT - a.litT != period || c.litT - b.litT != period)) return c.t;
  if (capture) {
    for (size_t i = 0; i < 48; ++i) {
      const int64_t n = c.size[i] - b.size[i];
      // Only changes added at the end, the same in both turns, none cut off.
      if (b.dropped[i] != a.dropped[i] || c.dropped[i] != a.dropped[i] || b.size[i] - a.size[i] != n ||
          static_cast<int64_t>(b.edits[i] - a.edits[i]) != n || static_cast<int64_t>(c.edits[i] - b.edits[i]) != n ||
          static_cast<int64_t>(capture->logs[i].size()) != c.size[i] || capture->logs[i].dropped != c.dropped[i])
        return c.t;
      const EdgeLog &L = capture->logs[i];
      for (int64_t k = 0; k < n; ++k) {
        const auto x = static_cast<size_t>(a.size[i] + k), y = static_cast<size_t>(b.size[i] + k);
        if (L.times[y] - L.times[x] != period || L.levels[y] != L.levels[x] || L.drives[y] != L.drives[x])
          return c.t;
      }
    }
  }
  // The turns read the parts' registers too: a timer's flag or CEN, a conversion's or a
  // frame's end change on their own, interrupt or not.
  return std::max(c.t, std::min({end, partsQuietUntil(), nextEvent(), ext->repeatsUntil(a.t, end)}));
}

int64_t Board::partsQuietUntil() {
  if (const int64_t h = passHorizon(); h != kNoHorizon) return h;
  // A pin written since the catch-up drops its horizon but moves no part: the parts as
  // that catch-up settled them, each still quiet now, answer as there.
  const int64_t t = time;
  if (!allQuiet(quiet_.i2c, t) || !allQuiet(quiet_.spi, t) || !allQuiet(quiet_.usart, t) ||
      !allQuiet(quiet_.terminal, t) || !allQuiet(quiet_.hc05, t) || !allQuiet(quiet_.can, t) ||
      !allQuiet(quiet_.tim, t) || !allQuiet(quiet_.adc, t))
    return t;
  for (const Peripheral *x : quiet_.other)
    if (x->quietUntil(t) <= t) return t;
  const int64_t h = quietHorizon(t);
  return h == kNoHorizon ? t : h;
}

void Board::repeatTurns(const TurnMark &b, const TurnMark &c, int64_t turns) {
  const int64_t period = c.t - b.t, shift = period * turns;
  if (capture) {
    for (size_t i = 0; i < 48; ++i) {
      EdgeLog &L = capture->logs[i];
      const int64_t n = c.size[i] - b.size[i];
      if (n <= 0) continue;
      // The changes of the last turn, a period later each turn (the log drops its oldest
      // as it fills, as one by one).
      const auto from = static_cast<size_t>(b.size[i]);
      std::vector<std::pair<int64_t, bool>> turn;
      std::vector<int> drive;
      for (int64_t k = 0; k < n; ++k) {
        turn.emplace_back(L.times[from + static_cast<size_t>(k)], L.levels[from + static_cast<size_t>(k)]);
        drive.push_back(L.drives[from + static_cast<size_t>(k)]);
      }
      for (int64_t j = 1; j <= turns; ++j)
        for (size_t k = 0; k < turn.size(); ++k) L.add(turn[k].first + j * period, turn[k].second, drive[k]);
    }
  }
  // What was noted during the last turn moves on with the turns.
  if (devLogT_ >= b.t) devLogT_ += shift;
  if (pollT_ >= b.t) pollT_ += shift;
  if (c.litT >= b.t) litUpTo(c.litT + shift);
  ext->addAccessTally((c.tally - b.tally) * turns);
  ext->repeatTurns(b.t, shift);
  for (CaptureMemo &m : captureMemo_) m.log = nullptr;
  time = std::max(time, c.time + shift);
  dropHorizon();
}

int64_t Board::turnReadQuietUntil(int64_t address, int64_t from, uint32_t value, int64_t end) {
  const uint32_t a = static_cast<uint32_t>(address);
  const int port = gpioPort(a);
  if (port < 0 || (a & 0x3FF) != 8 || !clocked(port)) return readQuietUntil(address, from, value, end);
  const GpioPort &g = ports[static_cast<size_t>(port)];
  const IdrMemo &memo = idrMemo_[static_cast<size_t>(port)];
  if (!memo.valid || memo.crl != g.crl || memo.crh != g.crh || memo.hook != static_cast<bool>(inputHook) ||
      memo.ext != ext.get())
    return from;
  // Every pin that may follow something but the configuration, whatever the latch the turn
  // wrote; the model's own pins are vouched for by repeatsUntil.
  const uint32_t model = ext ? static_cast<uint32_t>(ext->drivenPins() >> (16 * port)) & 0xFFFFu : 0u;
  int64_t u = end;
  for (uint32_t rest = (memo.special | memo.odrSpecial) & ~model & 0xFFFFu; rest && u > from; rest &= rest - 1) {
    const int n = __builtin_ctz(rest);
    u = std::min(u, pinQuietUntil(port, n, from, (value >> n) & 1, u));
  }
  return std::max(u, from);
}

}  // namespace sandbox
