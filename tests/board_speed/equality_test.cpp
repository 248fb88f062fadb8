// Every catalogue example, and a few busy-polling programs, run on their stands and are
// reduced to one digest of all a user can observe: every pin log (times, levels, drive
// modes), terminal, phone and CAN traffic, the OLED picture, ADC conversions, I2C bus
// lines, the machine's state, cycles and messages after every frame, the next board
// event, pending interrupts and the peripheral registers at the end. The digests must
// match golden_digests.txt, which was made from the code before the board's hot paths
// were tuned: a faster board must not change any of it.
//
// To regenerate the file (only when a change of behaviour is intended):
//   VOLTARIA_SPEED_REGEN=1 build/tests/test_board_speed --gtest_filter='*Golden*'
// To see where two builds differ, VOLTARIA_SPEED_DUMP=DIR writes every run as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/lab4_cfg.h"
#include "board/machine.h"
#include "board/periph_adc.h"
#include "board/periph_can.h"
#include "board/periph_hc05.h"
#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "board/periph_terminal.h"
#include "board/periph_tim.h"
#include "board/periph_uart.h"
#include "board/scope.h"
#include "lab/enc_step.h"
#include "lab/ir_nec.h"
#include "lab/keypad.h"
#include "lab/lab_chain.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"
#include "lab_models.h"

using namespace sandbox;

namespace {

constexpr int64_t kMs = kTicksPerMs;

// FNV-1a over a text record; the record is kept only when a dump is asked for.
class Digest {
 public:
  explicit Digest(bool keep) : keep_(keep) {}
  Digest &operator<<(int64_t v) { return put(std::to_string(v)); }
  Digest &operator<<(int v) { return put(std::to_string(v)); }
  Digest &operator<<(const std::string &s) { return put(s); }
  Digest &operator<<(const char *s) { return put(s); }
  Digest &operator<<(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return put("d" + std::to_string(bits));
  }
  uint64_t value() const { return h_; }
  const std::string &text() const { return text_; }

 private:
  Digest &put(const std::string &s) {
    for (unsigned char c : s) mix(c);
    mix(' ');
    if (keep_) text_ += s + ' ';
    return *this;
  }
  void mix(unsigned char c) {
    h_ ^= c;
    h_ *= 1099511628211ull;
    if (keep_ && c == '\n') text_ += '\n';
  }
  uint64_t h_ = 14695981039346656037ull;
  bool keep_;
  std::string text_;
};

struct Case {
  std::string id;
  Stand stand;
  std::string code;
};

// Busy-polling programs beyond the catalogue: status flags of USART, SPI, a timer, the
// ADC and input pins, at 72 MHz.
const char *kPollUsart = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);
  USART1->BRR = 72000000 / 9600;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
  while (1) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = 'A';
    if (USART1->SR & USART_SR_RXNE) USART1->DR = USART1->DR + 1;
  }
}
)";

const char *kPollGpio = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_IOPCEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;
  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x44u;
  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);
  uint32_t last = 0;
  int n = 0;
  while (1) {
    uint32_t now = GPIOB->IDR & 1u;
    if (now != last) {
      last = now;
      n++;
      if (now) GPIOA->BSRR = 1u; else GPIOA->BRR = 1u;
      if ((n & 15) == 0) GPIOC->ODR ^= 1u << 13;
    }
  }
}
)";

const char *kPollTimers = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_SPI1EN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM3EN;
  GPIOA->CRL = 0xB4B4444Bu;
  TIM2->PSC = 71;
  TIM2->ARR = 999;
  TIM2->CCR1 = 250;
  TIM2->CCMR1 = 6u << 4;
  TIM2->CCER = 1;
  TIM2->CR1 = 1;
  TIM3->PSC = 7199;
  TIM3->ARR = 49;
  TIM3->CR1 = 1;
  SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | (3u << 3) | SPI_CR1_SPE;
  int k = 0;
  while (1) {
    while (!(TIM3->SR & 1u)) {
      while (!(SPI1->SR & SPI_SR_TXE)) {}
      SPI1->DR = k & 0xFF;
      while (!(SPI1->SR & SPI_SR_RXNE)) {}
      k += SPI1->DR & 1;
      k++;
    }
    TIM3->SR = 0;
    TIM2->CCR1 = (TIM2->CCR1 + 100) % 1000;
  }
}
)";

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const SandboxExample &ex : catalogue()) out.push_back({ex.id, ex.stand, ex.code(false)});
  out.push_back({"poll_usart", Stand::scope, kPollUsart});
  out.push_back({"poll_usart_uart", Stand::uart, kPollUsart});
  out.push_back({"poll_gpio", Stand::scope, kPollGpio});
  out.push_back({"poll_timers", Stand::scope, kPollTimers});
  return out;
}

void digestLog(Digest &d, const EdgeLog &l) {
  d << static_cast<int64_t>(l.initial) << l.dropped << static_cast<int64_t>(l.size());
  for (size_t i = 0; i < l.size(); ++i)
    d << l.times[i] << static_cast<int64_t>(l.levels[i]) << static_cast<int64_t>(l.drives[i]);
  d << "\n";
}

void digestMessages(Digest &d, Machine &m) {
  for (const SbMessage &msg : m.takeMessages())
    d << "msg" << static_cast<int64_t>(msg.kind) << msg.line << (msg.key ? *msg.key : std::string("-")) << msg.en
      << "\n";
}

void digestFrame(Digest &d, Machine &m, Board &b, int64_t ran) {
  d << "frame" << ran << m.cycles << b.time << static_cast<int64_t>(m.state) << m.pc << m.line << m.irqCount
    << b.nextEvent() << b.lowestPendingIrq();
  for (int n : b.pendingIrqs()) d << n;
  d << "\n";
  digestMessages(d, m);
}

// What the wired devices hold now. With segments false the bus lines go in as the
// voltages they give at ticks across the run, not as the segments that make them (a
// segment that keeps the line where it was changes nothing one can measure).
void digestDevices(Digest &d, Board &b, bool segments = true) {
  if (auto *t = terminalOf(b)) {
    d << "term" << t->text();
    for (const RxByte &r : t->received) d << int64_t{r.byte} << static_cast<int64_t>(r.frameErr);
    d << "\n";
  }
  if (auto *h = hc05Of(b)) {
    d << "hc05" << static_cast<int64_t>(h->connected) << h->name << h->atLine << h->incoming;
    for (const PhoneMsg &m : h->chat) d << static_cast<int64_t>(m.fromPhone) << m.text;
    for (const std::string &s : h->atLog) d << s;
    d << "\n";
  }
  if (auto *c = dynamic_cast<CanPeriph *>(b.periph(Periph::can))) {
    d << "can" << c->tec << c->rec << static_cast<int64_t>(c->busOff);
    for (const CanLogEntry &e : c->log) {
      d << e.time << static_cast<int64_t>(e.source) << static_cast<int64_t>(e.ok) << int64_t{e.frame.id}
        << static_cast<int64_t>(e.frame.ext) << static_cast<int64_t>(e.frame.rtr) << int64_t{e.frame.dlc};
      for (uint8_t x : e.frame.data) d << int64_t{x};
    }
    d << "\n";
  }
  if (auto *o = dynamic_cast<OledDevice *>(b.periph(Periph::oled))) {
    d << "oled" << o->dataBytes << o->cmdBytes << static_cast<int64_t>(o->visible()) << int64_t{o->contrast};
    for (uint8_t x : o->ram) d << int64_t{x};
    d << "\n";
  }
  if (auto *a = dynamic_cast<AdcPeriph *>(b.periph(Periph::adc))) {
    d << "adc" << a->conversions << a->held << static_cast<int64_t>(a->log.size());
    for (const AdcConv &c : a->log) d << c.tick << int64_t{c.channel} << int64_t{c.code} << c.volts;
    d << "\n";
  }
  if (auto *i = dynamic_cast<I2cPeriph *>(b.periph(Periph::i2c))) {
    d << "i2c" << int64_t{i->bytes} << int64_t{i->nacks};
    for (const BusLine *l : {&i->scl, &i->sda}) {
      if (!segments) {
        for (int64_t k = 0; k <= 256; ++k) d << l->vAt(static_cast<double>(b.time * k / 256));
        continue;
      }
      d << static_cast<int64_t>(l->starts.size());
      for (size_t k = 0; k < l->starts.size(); ++k) d << l->starts[k] << l->v0s[k] << l->targets[k] << l->taus[k];
    }
    d << "\n";
  }
  // The stepper as its readouts, plot and scope read it: brought up to the board's time.
  if (auto *e = dynamic_cast<EncStepBench *>(b.ext.get())) {
    e->advance(b.time);
    d << "step" << e->theta << e->omega << e->cmdSteps << e->stepCount << e->stepRate << e->simT << e->hist.count;
    for (int64_t k = 0; k < 64; ++k) d << e->hist.at(static_cast<double>(b.time * k / 64));
    for (const MotionSample &m : e->samples) d << m.t << m.set << m.actual << m.aux1 << m.aux2;
    for (const EdgeLog *l : {&e->stepLog, &e->dirLog}) digestLog(d, *l);
    d << "\n";
  }
}

// Register values, read straight from the peripherals after the run.
void digestRegisters(Digest &d, Board &b) {
  for (int p = 0; p < 3; ++p)
    d << "port" << int64_t{b.ports[p].crl} << int64_t{b.ports[p].crh} << int64_t{b.ports[p].odr}
      << int64_t{b.idr(p)};
  for (uint32_t w : b.rcc) d << int64_t{w};
  d << "\n";
  for (int s = 0; s < kPeriphCount; ++s) {
    Peripheral *p = b.periph(static_cast<Periph>(s));
    if (!p) continue;
    d << "regs" << int64_t{s};
    // Data registers clear flags when read: status first, data last.
    for (uint32_t off = 0; off < 0x50; off += 4) d << int64_t{p->read(off)};
    d << "\n";
  }
  for (int n = 1; n <= 4; ++n)
    if (TimPeriph *t = timOf(b, n)) d << "tim" << t->updates << t->captures << t->originT << t->originPos;
  d << "\n";
  for (bool l : b.lit) d << static_cast<int64_t>(l);
  for (int64_t t : b.litTime) d << t;
  d << b.toggles << b.toggleT;
  for (const std::string &k : b.shown) d << k;
  d << "\n";
}

struct Outcome {
  uint64_t digest = 0;
  std::string text;
};

// One program on a fresh board: `frames` runs as the sandbox does (16 ms frames of at
// most 150,000 instructions, catching up no further than the machine got); otherwise
// one long run as the headless tool does.
Outcome runCase(const Case &c, bool frames, int64_t ms, bool keep) {
  Digest d(keep);
  SignalGen gen;
  Scope scope;
  Board board(gen, c.stand);
  auto it = scopePresets().find(c.id);
  if (it != scopePresets().end()) {
    it->second.apply(scope, gen);
    gen.resetRun();
  }
  if (c.id == "poll_gpio") {
    gen1k(gen);
    gen.resetRun();
  }
  board.enableCapture();
  Program program = compileC(c.code);
  Machine m(program, board);
  TerminalDevice *term = terminalOf(board);
  Hc05Device *bt = hc05Of(board);
  const int64_t end = ms * kMs;
  int64_t target = 0;
  int sends = 0;
  for (int frame = 0; frame < 100'000 && board.time < end; ++frame) {
    if (m.state == VmState::halted || m.state == VmState::error) break;
    // Typed input at fixed ticks, so that echo, command and chat programs have work.
    if (sends == 0 && board.time >= 6 * kMs) {
      ++sends;
      if (term) term->send("on\r\nstatus\r\nA5\n");
      if (bt) bt->send("OK\r\n");
      m.poke();
    } else if (sends == 1 && board.time >= 24 * kMs) {
      ++sends;
      if (term) term->send("blink\r\n");
      if (bt) {
        bt->setConnected(true);
        bt->phoneSend("1");
      }
      m.poke();
    }
    int64_t stop = board.time < 6 * kMs ? 6 * kMs : board.time < 24 * kMs ? 24 * kMs : end;
    int64_t ran;
    if (frames) {
      target = std::min(std::min(target + 16 * kMs, stop), end);
      ran = m.runUntil(target, 150'000);
      if (m.state == VmState::ready && m.cycles < target) target = m.cycles;
      auto duty = board.sampleDuty();
      for (double x : duty) d << x;
    } else {
      ran = m.runUntil(std::min(stop, end), int64_t{1} << 40);
    }
    digestFrame(d, m, board, ran);
  }
  digestFrame(d, m, board, 0);
  d << "globals";
  for (int64_t g : m.globals) d << g;
  for (const auto &a : m.arrays) {
    d << "array";
    for (int64_t v : a) d << v;
  }
  d << "\n";
  for (const BoardHint &h : board.takeHints()) d << "hint" << h.key << h.en << "\n";
  for (const EdgeLog &l : board.capture->logs) digestLog(d, l);
  digestDevices(d, board);
  digestRegisters(d, board);
  return {d.value(), d.text()};
}

std::string hex(uint64_t v) {
  static const char *digits = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 15];
  return s;
}

std::map<std::string, std::string> readGolden() {
  std::map<std::string, std::string> out;
  std::ifstream in(VOLTARIA_SPEED_GOLDEN);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string key, value;
    if (s >> key >> value) out[key] = value;
  }
  return out;
}

}  // namespace

TEST(BoardSpeed, EveryRunMatchesTheGoldenDigests) {
  const char *regen = std::getenv("VOLTARIA_SPEED_REGEN");
  const char *dump = std::getenv("VOLTARIA_SPEED_DUMP");
  const bool write = regen && std::string(regen) == "1";
  auto golden = readGolden();
  if (!write) {
    ASSERT_FALSE(golden.empty()) << "no golden digests at " << VOLTARIA_SPEED_GOLDEN;
  }
  std::ostringstream file;
  file << "# Digests of every catalogue example and the polling programs of equality_test.cpp,\n"
          "# key: <id>/<frames|long>. Regenerate with VOLTARIA_SPEED_REGEN=1 (see the test).\n";
  int compared = 0;
  for (const Case &c : cases()) {
    for (bool frames : {true, false}) {
      std::string key = c.id + (frames ? "/frames" : "/long");
      // Serial stands at 9600 baud get long enough for answers to typed lines.
      bool serial = c.stand == Stand::uart || c.stand == Stand::bt;
      Outcome r = runCase(c, frames, frames ? 40 : serial ? 150 : 50, dump != nullptr);
      if (dump) {
        std::ofstream out(std::string(dump) + "/" + c.id + (frames ? ".frames" : ".long") + ".txt");
        out << r.text;
      }
      file << key << ' ' << hex(r.digest) << '\n';
      if (write) continue;
      auto g = golden.find(key);
      ASSERT_NE(g, golden.end()) << key << " has no golden digest";
      EXPECT_EQ(hex(r.digest), g->second) << key;
      ++compared;
    }
  }
  if (write) {
    std::ofstream out(VOLTARIA_SPEED_GOLDEN);
    out << file.str();
    GTEST_SKIP() << "golden digests written to " << VOLTARIA_SPEED_GOLDEN;
  }
  EXPECT_EQ(compared, static_cast<int>(golden.size()));
}

// The digest is repeatable and sees a one-byte difference on the wire.
TEST(BoardSpeed, DigestSeesOneByte) {
  std::string a = kPollUsart, b = a;
  b.replace(b.find("'A'"), 3, "'B'");
  Outcome ra = runCase({"x", Stand::uart, a}, false, 10, false);
  Outcome rb = runCase({"x", Stand::uart, b}, false, 10, false);
  Outcome rc = runCase({"x", Stand::uart, a}, false, 10, false);
  EXPECT_EQ(ra.digest, rc.digest);
  EXPECT_NE(ra.digest, rb.digest);
}

namespace {

// Polling programs whose reads the board answers with shortcuts: a timer capturing the
// generator stays quiet until the input's next edge, the encoder bench is not advanced
// before it is due. Each runs once with the shortcuts and once stepping every part on
// every access; a setting changes halfway, between two runs, as a panel would.
// TIMt channel ch capturing a wired device's line (polarity p: 0 rises, 1 falls; prescaler
// psc; filter f): every capture, its overcapture flag and the count kept in a ring. irq: in
// the channel's interrupt, main running `wait` (empty: polled in main).
std::string deviceCapture(int t, int ch, int p, int psc, int f, bool irq, const std::string &setup,
                          const std::string &wait) {
  const std::string T = "TIM" + std::to_string(t), C = std::to_string(ch), ccmr = ch <= 2 ? "CCMR1" : "CCMR2",
                    shift = ch % 2 ? "0" : "8", bit = std::to_string(ch);
  const std::string record = "  if (" + T + "->SR & (1u << (8 + " + bit + "))) ovf++;\n  " + T + "->SR = ~(1u << (8 + " +
                             bit + "));\n  caps[n % 48] = " + T + "->CCR" + C + ";\n  n++;\n";
  std::string code = "#include \"stm32f10x.h\"\nvolatile uint32_t caps[48];\nvolatile uint32_t n, ovf, sent;\n";
  code += "void put2(char c) {\n  while (!(USART2->SR & USART_SR_TXE)) {}\n  USART2->DR = c;\n}\n";
  if (irq)
    code += "void " + std::string(t == 1 ? "TIM1_CC" : T) + "_IRQHandler(void) {\n" + record + "}\n";
  code += "int main(void) {\n  SystemClock_Config();\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_AFIOEN;\n  RCC->" +
          std::string(t == 1 ? "APB2ENR |= RCC_APB2ENR_TIM1EN" : "APB1ENR |= RCC_APB1ENR_" + T + "EN") + ";\n" + setup +
          "  " + T + "->PSC = " + std::to_string(psc) + ";\n  " + T + "->ARR = 0xFFFF;\n  " + T + "->" + ccmr +
          " = (1u << " + shift + ") | (" + std::to_string(f) + "u << (" + shift + " + 4));\n  " + T +
          "->CCER = (1u << (4 * (" + C + " - 1))) | (" + std::to_string(2 * p) + "u << (4 * (" + C + " - 1)));\n";
  if (irq)
    code += "  " + T + "->DIER = 1u << " + bit + ";\n  NVIC_EnableIRQ(" + std::string(t == 1 ? "TIM1_CC" : T) +
            "_IRQn);\n";
  code += "  " + T + "->CR1 = TIM_CR1_CEN;\n  while (1) {\n";
  if (irq) code += wait;
  else code += "    while (!(" + T + "->SR & (1u << " + bit + "))) {}\n" + record;
  return code + "  }\n}\n";
}

// USART2 at 9600 Bd on PA2/PA3, "AT" sent every ms milliseconds (the HC-05 answers).
std::string atEvery(int ms) {
  return "    const char *s = \"AT\\r\\n\";\n    while (*s) put2(*s++);\n    sent++;\n    HAL_Delay(" +
         std::to_string(ms) + ");\n";
}
const char *const kUsart2 =
    "  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;\n  GPIOA->CRL = (GPIOA->CRL & ~0xFF00u) | 0x4B00u;\n"
    "  USART2->BRR = 3750;\n  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;\n";
// The Modbus master: a read of the sensor's two registers every 40 ms, DE on PA1.
const char *const kModbusPoll =
    "    GPIOA->BSRR = GPIO_BSRR_BS1;\n    put2(1);\n    put2(3);\n    put2(0);\n    put2(0);\n    put2(0);\n"
    "    put2(2);\n    put2(0xC4);\n    put2(0x0B);\n    while (!(USART2->SR & USART_SR_TC)) {}\n"
    "    GPIOA->BSRR = GPIO_BSRR_BR1;\n    sent++;\n    delay_ms(40);\n";
const char *const kRs485 =
    "  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;\n  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B20u;\n"
    "  GPIOA->BSRR = GPIO_BSRR_BR1;\n  USART2->BRR = 3750;\n  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;\n";
// PA10 an input: floating, or pulled up.
const char *const kPa10Float = "  GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 8)) | (0x4u << 8);\n";
const char *const kPa10Up = "  GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 8)) | (0x8u << 8);\n  GPIOA->BSRR = 1u << 10;\n";

// A lab model's line into a timer's capture interrupt: the DHT22's answer (PA1, TIM2 CH2,
// falls; PA1 let go as open drain, or made an input after the start), a keypad column's
// bounce (PA0, TIM2 CH1, one row held low); main waits as `wait` says.
std::string modelCapture(bool dht, bool input, const std::string &wait) {
  std::string code = "#include \"stm32f10x.h\"\nvolatile uint16_t caps[48];\nvolatile int n, rounds;\n"
                     "void TIM2_IRQHandler(void) {\n  if (TIM2->SR & TIM_SR_CC" +
                     std::string(dht ? "2" : "1") + "IF) {\n    uint16_t c = TIM2->CCR" + (dht ? "2" : "1") +
                     ";\n    if (n < 48) caps[n] = c;\n    n++;\n  }\n}\n"
                     "int main(void) {\n  SystemClock_Config();\n"
                     "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n";
  if (!dht)
    code += "  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;\n  GPIOA->ODR |= 0xFu;\n"
            "  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x22220000u;\n  GPIOB->BSRR = 0xE000u;\n"
            "  GPIOB->BRR = 0x1000u;\n";
  code += "  TIM2->PSC = 0;\n  TIM2->ARR = 0xFFFF;\n  TIM2->CCMR1 = " +
          std::string(dht ? "TIM_CCMR1_CC2S_0" : "TIM_CCMR1_CC1S_0") + ";\n  TIM2->CCER = " +
          (dht ? "TIM_CCER_CC2E | TIM_CCER_CC2P" : "TIM_CCER_CC1E | TIM_CCER_CC1P") + ";\n  TIM2->DIER = " +
          (dht ? "TIM_DIER_CC2IE" : "TIM_DIER_CC1IE") + ";\n  TIM2->CR1 = TIM_CR1_CEN;\n  NVIC_EnableIRQ(TIM2_IRQn);\n";
  if (!dht) return code + "  while (1) {\n" + wait + "  }\n}\n";
  return code + "  delay_ms(1000);\n  while (1) {\n    GPIOA->BSRR = GPIO_BSRR_BS1;\n"
                "    GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x70u;\n    GPIOA->BSRR = GPIO_BSRR_BR1;\n    delay_ms(2);\n"
                "    GPIOA->BSRR = GPIO_BSRR_BS1;\n" +
         (input ? "    GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x40u;\n" : "") +
         "    n = 0;\n    uint32_t t0 = HAL_GetTick();\n    while (n < 42 && HAL_GetTick() - t0 < 10) {\n" + wait +
         "    }\n    rounds++;\n    delay_ms(30);\n  }\n}\n";
}

// The HX711's DOUT (PB0) into TIM3 CH3's capture interrupt: each fall wakes main, which
// clocks the 24 bits out on PD_SCK (PB1) and reads them on DOUT.
std::string hxCapture(const std::string &wait) {
  return R"(#include "stm32f10x.h"
volatile int n, reads;
volatile uint16_t caps[16];
volatile int32_t value;
void TIM3_IRQHandler(void) {
  if (TIM3->SR & TIM_SR_CC3IF) {
    uint16_t c = TIM3->CCR3;
    if (n < 16) caps[n] = c;
    n++;
  }
}
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x24u;
  TIM3->PSC = 71;
  TIM3->ARR = 0xFFFF;
  TIM3->CCMR2 = TIM_CCMR2_CC3S_0;
  TIM3->CCER = TIM_CCER_CC3E | TIM_CCER_CC3P;
  TIM3->DIER = TIM_DIER_CC3IE;
  TIM3->CR1 = TIM_CR1_CEN;
  NVIC_EnableIRQ(TIM3_IRQn);
  while (1) {
    int seen = n;
    while (n == seen) { )" + wait + R"( }
    int32_t v = 0;
    for (int i = 0; i < 25; i++) {
      GPIOB->BSRR = GPIO_BSRR_BS1;
      delay_us(2);
      if (i < 24) v = (v << 1) | (GPIOB->IDR & 1);
      GPIOB->BSRR = GPIO_BSRR_BR1;
      delay_us(2);
    }
    value = v;
    reads++;
  }
}
)";
}

// TIM2 CH1's 12 µs pulses every 6 ms on the sonar's TRIG (PA0, alternate function); main
// measures each echo on PA1 by TIM2's count.
const char *kSonarTimerTrig = R"(#include "stm32f10x.h"
volatile int echoes;
volatile uint32_t width;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x4Bu;
  TIM2->PSC = 71;
  TIM2->ARR = 5999;
  TIM2->CCR1 = 12;
  TIM2->CCMR1 = 6u << 4;
  TIM2->CCER = TIM_CCER_CC1E;
  TIM2->EGR = TIM_EGR_UG;
  TIM2->CR1 = TIM_CR1_CEN;
  while (1) {
    while (!(GPIOA->IDR & 2)) {}
    uint32_t t0 = TIM2->CNT;
    while (GPIOA->IDR & 2) {}
    width = TIM2->CNT - t0;
    echoes++;
  }
}
)";

const char *kCapturePoll = R"(#include "stm32f10x.h"
uint32_t n3 = 0, n4 = 0, ovf = 0, sum = 0, last = 0, mix = 0, c4 = 0;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x44u;
  TIM3->PSC = 0;
  TIM3->ARR = 0xFFFF;
  TIM3->CCMR2 = 1u | (1u << 8) | (3u << 12);
  TIM3->CCER = 0x100u | 0x1000u | 0x2000u;
  TIM3->CR1 = 1u;
  while (1) {
    uint32_t sr = TIM3->SR;
    if (sr & 8u) {
      uint32_t r = TIM3->CCR3;
      sum += (uint16_t)(r - last);
      mix = mix * 31u + r;
      last = r;
      n3++;
    }
    if (sr & 0x10u) {
      c4 = c4 * 31u + TIM3->CCR4;
      n4++;
    }
    if (sr & 0x1800u) {
      TIM3->SR = ~0x1800u;
      ovf++;
    }
    int i = 0;
    while (i < (int)(n3 & 7)) i++;
  }
}
)";

const char *kKnobPoll = R"(#include "stm32f10x.h"
int edges = 0, cnt = 0, dirs = 0;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x88u;
  GPIOA->BSRR = 3u;
  TIM2->CCMR1 = 0x0101u;
  TIM2->SMCR = 3u;
  TIM2->ARR = 0xFFFF;
  TIM2->CR1 = 1u;
  int prev = GPIOA->IDR & 3;
  while (1) {
    int a = GPIOA->IDR & 3;
    if (a != prev) {
      edges++;
      prev = a;
    }
    cnt = (int16_t)TIM2->CNT;
    if (TIM2->CR1 & 0x10u) dirs++;
  }
}
)";

// The same knob read without the direction bit (a read that follows the count), its inputs
// filtered as hard as the timer can (fDTS/32 with tDTS = 4 clocks, N = 8: 1024 ticks).
std::string knobFiltered() {
  std::string code = kKnobPoll;
  const std::pair<const char *, const char *> edits[] = {{"TIM2->CCMR1 = 0x0101u;", "TIM2->CCMR1 = 0xF1F1u;"},
                                                         {"TIM2->CR1 = 1u;", "TIM2->CR1 = 0x200u | 1u;"},
                                                         {"    if (TIM2->CR1 & 0x10u) dirs++;\n", ""}};
  for (const auto &[from, to] : edits) {
    const size_t at = code.find(from);
    if (at == std::string::npos) return {};
    code.replace(at, std::string(from).size(), to);
  }
  return code;
}

// START after START on I2C1, each straight after the STOP before it: the block waits for
// both lines to pass VIH (never, without pull-ups), polling SR1 and SR2 all the while.
const char *kStartPoll = R"(#include "stm32f10x.h"
uint32_t ok = 0, nacks = 0, polls = 0, busy = 0;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_I2C1EN;
  GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0xFF000000u;
  I2C1->CR2 = 36;
  I2C1->CCR = 0x8000u | 30;
  I2C1->TRISE = 11;
  I2C1->CR1 = 1u;
  while (1) {
    I2C1->CR1 |= 0x100u;
    while (!(I2C1->SR1 & 1u)) {
      polls++;
      busy += (I2C1->SR2 >> 1) & 1u;
    }
    I2C1->DR = 0x90;
    while (!(I2C1->SR1 & 0x402u)) polls++;
    if (I2C1->SR1 & 0x400u) {
      I2C1->SR1 = ~0x400u;
      nacks++;
    } else {
      (void)I2C1->SR1;
      (void)I2C1->SR2;
      ok++;
    }
    I2C1->CR1 |= 0x200u;
  }
}
)";

// Timers counting with compare flags polled (edge-aligned and center-aligned) and an
// update interrupt taken between the polled reads.
const char *kTimerFlags = R"(#include "stm32f10x.h"
volatile uint32_t ups = 0;
uint32_t c1 = 0, c2 = 0, u2 = 0, c4 = 0, mix = 0, idle = 0;
void TIM3_IRQHandler(void) {
  TIM3->SR = ~1u;
  ups++;
}
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM3EN | RCC_APB1ENR_TIM4EN;
  TIM2->PSC = 71;
  TIM2->ARR = 999;
  TIM2->CCR1 = 250;
  TIM2->CCR2 = 700;
  TIM2->CR1 = 1u;
  TIM4->PSC = 35;
  TIM4->ARR = 500;
  TIM4->CCR1 = 120;
  TIM4->CR1 = 0x20u | 1u;
  TIM3->PSC = 719;
  TIM3->ARR = 49;
  TIM3->DIER = 1u;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = 1u;
  while (1) {
    uint32_t sr = TIM2->SR;
    if (sr & 2u) {
      c1++;
      TIM2->SR = ~2u;
      mix = mix * 31u + TIM2->CNT;
    }
    if (sr & 4u) {
      c2++;
      TIM2->SR = ~4u;
    }
    if (sr & 1u) {
      u2++;
      TIM2->SR = ~1u;
    }
    if (TIM4->SR & 2u) {
      c4++;
      TIM4->SR = 0;
      mix ^= TIM4->CNT;
    }
    if (GPIOB->IDR & 1u) idle++;
  }
}
)";

std::string exampleCode(const char *id) {
  const SandboxExample *ex = findExample(id);
  return ex ? ex->code(false) : std::string();
}

// A program of the board fixtures.
std::string fixture(const char *name) {
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/board/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ShortcutCase {
  std::string id;
  Stand stand;
  std::string code;
  std::function<void(Board &, SignalGen &)> setup, halfway;
  int runs = 40;  // of 10 ms, halfway after half of them
};

Lab4Cfg &labCfg(Board &b) { return *dynamic_cast<Lab4Cfg *>(b.lab4Cfg.get()); }

// The example's sleeps (delay_ms, __WFI) made calls of wait_ms, defined after its include
// line as `wait`; empty when the example has no such line.
std::string withWait(std::string code, const std::string &wait) {
  const std::string head = "#include \"stm32f10x.h\"\n";
  auto swap = [&code](const std::string &from, const std::string &to) {
    for (size_t p = code.find(from); p != std::string::npos; p = code.find(from, p + to.size()))
      code.replace(p, from.size(), to);
  };
  swap("delay_ms(", "wait_ms(");
  swap("__WFI();", "wait_ms(1);");
  const size_t at = code.find(head);
  if (at == std::string::npos) return {};
  code.insert(at + head.size(), wait);
  return code;
}

// A catalogue example whose waits poll the cycle counter and a port instead of sleeping.
std::string pollingCode(const char *id, const char *port) {
  const std::string wait = std::string("volatile uint32_t seen;\n"
                                       "void wait_ms(uint32_t ms) {\n"
                                       "  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;\n"
                                       "  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;\n"
                                       "  uint32_t start = DWT->CYCCNT;\n"
                                       "  while (DWT->CYCCNT - start < ms * 72000u) seen = ") +
                           port + "->IDR;\n}\n";
  return withWait(exampleCode(id), wait);
}

// A keypad read by waiting on its columns: all rows low, the program spins until a column
// drops, finds the key row by row, then spins until every column is up again.
const char *kKeyWait = R"(#include "stm32f10x.h"
volatile int keys, last = -1, sum;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;
  GPIOA->ODR |= 0xFu;
  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x66660000u;
  while (1) {
    GPIOB->BSRR = 0xF0000000u;
    while ((GPIOA->IDR & 0xFu) == 0xFu) {}
    uint32_t t0 = HAL_GetTick();
    while (HAL_GetTick() - t0 < 20) {}
    for (int r = 0; r < 4; r++) {
      GPIOB->BSRR = 0xF000u;
      GPIOB->BSRR = 0x10000000u << r;
      uint32_t s0 = HAL_GetTick();
      while (HAL_GetTick() == s0) {}
      int idr = GPIOA->IDR & 0xF;
      for (int c = 0; c < 4; c++)
        if (!(idr & (1 << c))) last = 4 * r + c;
    }
    keys++;
    sum += last;
    GPIOB->BSRR = 0xF0000000u;
    while ((GPIOA->IDR & 0xFu) != 0xFu) {}
  }
}
)";

// The keypad scan example with no pause at all: each row settles by the cycle counter for
// 5 µs before the columns are read, and the scan goes round again at once.
std::string scanNoPause() {
  std::string code = exampleCode("kp_scan");
  const std::pair<const char *, const char *> edits[] = {
      {"delay_us(5);", "{ uint32_t s0 = DWT->CYCCNT; while (DWT->CYCCNT - s0 < 360u) {} }"},
      {"        delay_ms(5);\n", ""},
      {"    kp_init();\n",
       "    kp_init();\n    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;\n    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;\n"}};
  for (const auto &[from, to] : edits) {
    const size_t at = code.find(from);
    if (at == std::string::npos) return {};
    code.replace(at, std::string(from).size(), to);
  }
  return code;
}

// A servo pulse bit-banged from the cycle counter with PA8 written at every turn.
const char *kServoEveryTurn = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;
  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
  uint32_t start = DWT->CYCCNT;
  while (1) {
    uint32_t el = DWT->CYCCNT - start;
    if (el >= 20000u * 72u) {
      start += 20000u * 72u;
      el -= 20000u * 72u;
    }
    if (el < 1250u * 72u) GPIOA->BSRR = 1u << 8; else GPIOA->BRR = 1u << 8;
  }
}
)";

// The same with every wait a loop on HAL_GetTick() that watches a port meanwhile: an idle
// loop while the port holds still, which the machine passes over up to the stand model's
// next change on the port (or the next millisecond).
std::string tickCode(const char *id, const char *port) {
  const std::string wait = std::string("volatile uint32_t changes;\n"
                                       "void wait_ms(uint32_t ms) {\n"
                                       "  uint32_t t0 = HAL_GetTick();\n"
                                       "  uint32_t was = ") +
                           port + "->IDR;\n  while (HAL_GetTick() - t0 < ms) {\n    uint32_t now = " + port +
                           "->IDR;\n    if (now != was) {\n      changes++;\n      was = now;\n    }\n  }\n}\n";
  return withWait(exampleCode(id), wait);
}

// One input pin waited on for each change, the time of each stamped: on a pin left
// floating or fed by a noisy source every wait ends at the noise's next change.
std::string changeWait(const char *port, int pin, const std::string &setup = "") {
  const std::string mask = "(1u << " + std::to_string(pin) + ")";
  return std::string("#include \"stm32f10x.h\"\nvolatile int changes, stamp;\nint main(void) {\n"
                     "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n") +
         setup + "  uint32_t last = " + port + "->IDR & " + mask + ";\n  while (1) {\n    while ((" + port +
         "->IDR & " + mask + ") == last) {}\n    last = " + port + "->IDR & " + mask +
         ";\n    changes++;\n    stamp = HAL_GetTick();\n  }\n}\n";
}

// The counter with its display-on command made a brightness-only one: the display stays dark.
std::string darkCode() {
  std::string code = pollingCode("tm_count", "GPIOB");
  const size_t at = code.find("tm_byte(0x88 | 4);");
  if (at == std::string::npos) return {};
  return code.replace(at, 18, "tm_byte(0x80 | 4);");
}

// Registers read back to back over I2C1 with SR1 polled and no pause between the
// transfers: dev's n registers from reg (n = 2 with dance: the second byte waited for by BTF
// after the first was NACKed), the bus at 400 kHz or 100 kHz, an MPU6050 woken first or not;
// sda: the wait for each byte also counts the reads of SDA high on GPIOB->IDR.
std::string backToBack(int dev, int reg, int n, bool fast, bool wake, bool dance = false, bool sda = false) {
  const std::string wait = sda ? "while (!(I2C1->SR1 & (f))) { if (GPIOB->IDR & 0x80u) high++; }"
                               : "while (!(I2C1->SR1 & (f))) {}";
  return std::string("#include \"stm32f10x.h\"\n#define WAIT(f) ") + wait +
         "\nuint8_t buf[16];\nvolatile uint32_t reads, fails, high, sr;\n"
         "void bus_init(void) {\n  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n  RCC->APB1ENR |= RCC_APB1ENR_I2C1EN;\n"
         "  GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0xFF000000u;\n  I2C1->CR1 = I2C_CR1_SWRST;\n  I2C1->CR1 = 0;\n"
         "  I2C1->CR2 = 36;\n" +
         (fast ? "  I2C1->CCR = I2C_CCR_FS | 30;\n  I2C1->TRISE = 11;\n" : "  I2C1->CCR = 180;\n  I2C1->TRISE = 37;\n") +
         "  I2C1->CR1 = I2C_CR1_PE;\n}\n"
         "int bus_addr(int a) {\n  I2C1->CR1 |= I2C_CR1_START;\n  WAIT(I2C_SR1_SB);\n  I2C1->DR = a;\n"
         "  WAIT(I2C_SR1_ADDR | I2C_SR1_AF);\n  if (I2C1->SR1 & I2C_SR1_AF) {\n    I2C1->SR1 &= ~I2C_SR1_AF;\n"
         "    I2C1->CR1 |= I2C_CR1_STOP;\n    return 0;\n  }\n  return 1;\n}\n"
         "void bus_byte(int b) {\n  WAIT(I2C_SR1_TXE);\n  I2C1->DR = b;\n  WAIT(I2C_SR1_BTF);\n}\n"
         "void put(int d, int r, int v) {\n  if (!bus_addr(d << 1)) return;\n  sr = I2C1->SR1;\n  sr = I2C1->SR2;\n"
         "  bus_byte(r);\n  bus_byte(v);\n  I2C1->CR1 |= I2C_CR1_STOP;\n}\n"
         "int get(int d, int r, int n) {\n  if (!bus_addr(d << 1)) return 0;\n  sr = I2C1->SR1;\n  sr = I2C1->SR2;\n"
         "  bus_byte(r);\n  I2C1->CR1 |= I2C_CR1_ACK;\n  if (!bus_addr((d << 1) | 1)) return 0;\n"
         "  if (n == 1) I2C1->CR1 &= ~I2C_CR1_ACK;\n  sr = I2C1->SR1;\n  sr = I2C1->SR2;\n"
         "  if (n == 1) I2C1->CR1 |= I2C_CR1_STOP;\n" +
         (dance ? "  if (n == 2) {\n    WAIT(I2C_SR1_RXNE);\n    I2C1->CR1 &= ~I2C_CR1_ACK;\n    WAIT(I2C_SR1_BTF);\n"
                  "    I2C1->CR1 |= I2C_CR1_STOP;\n    buf[0] = I2C1->DR;\n    buf[1] = I2C1->DR;\n    return 1;\n  }\n"
                : "") +
         "  for (int i = 0; i < n; i++) {\n    WAIT(I2C_SR1_RXNE);\n"
         "    if (n > 1 && i == n - 2) {\n      I2C1->CR1 &= ~I2C_CR1_ACK;\n      I2C1->CR1 |= I2C_CR1_STOP;\n    }\n"
         "    buf[i] = I2C1->DR;\n  }\n  return 1;\n}\n"
         "int main(void) {\n  SystemClock_Config();\n  bus_init();\n" +
         (wake ? "  put(0x68, 0x6B, 0x00);\n" : "") + "  while (1) {\n    if (get(" + std::to_string(dev) + ", " +
         std::to_string(reg) + ", " + std::to_string(n) + ")) reads++;\n    else fails++;\n  }\n}\n";
}

// backToBack with every wait given up after a count of polls (HAL's way with a timeout).
std::string withTimeout(std::string code) {
  const std::string plain = "#define WAIT(f) while (!(I2C1->SR1 & (f))) {}";
  const size_t at = code.find(plain);
  if (at == std::string::npos) return {};
  return code.replace(at, plain.size(),
                      "#define WAIT(f) { uint32_t left = 20000; while (!(I2C1->SR1 & (f))) if (--left == 0) "
                      "{ fails++; break; } }");
}

// backToBack with PB6/PB7 made AF push-pull from the 40th transfer to the 60th: the outputs
// fight the slaves' ACKs, then open drain again.
std::string withPushPullSpell(std::string code) {
  const std::string loop = "  while (1) {\n";
  const size_t at = code.find(loop);
  if (at == std::string::npos) return {};
  return code.insert(at + loop.size(),
                     "    if (reads + fails == 40) GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0xBB000000u;\n"
                     "    if (reads + fails == 60) GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0xFF000000u;\n");
}

// The example's bench settings on a board of its stand.
std::function<void(Board &, SignalGen &)> labSetup(const char *id) {
  return [id](Board &b, SignalGen &) {
    for (const Lab4SetupMap *m : {&lab5Setups(), &lab6Setups(), &lab7Setups()})
      if (auto it = m->find(id); it != m->end() && it->second.apply) it->second.apply(labCfg(b));
    b.ext->reset();
  };
}

// Steps now and then, EN toggled between them, the knob polled all along.
std::string enStepsPoll() {
  return R"(#include "stm32f10x.h"
int edges = 0, steps = 0;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x88u;
  GPIOA->BSRR = 3u;
  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x22u;
  GPIOB->BSRR = GPIO_BSRR_BR1 | GPIO_BSRR_BS0;
  int prev = GPIOA->IDR & 1;
  uint32_t last = HAL_GetTick();
  while (1) {
    int a = GPIOA->IDR & 1;
    if (a != prev) {
      edges++;
      prev = a;
    }
    uint32_t now = HAL_GetTick();
    if (now - last >= 37) {
      last = now;
      steps++;
      if (steps % 3 == 0) GPIOB->BSRR = (steps % 2) ? GPIO_BSRR_BS1 : GPIO_BSRR_BR1;
      for (int k = 0; k < 1 + steps % 4; k++) {
        GPIOA->BSRR = GPIO_BSRR_BS8;
        delay_us(2);
        GPIOA->BSRR = GPIO_BSRR_BR8;
        delay_us(1500);
      }
    }
  }
}
)";
}

// Bursts of steps at 1000 steps/s, each way in turn, the shaft's encoder polled through
// TIM2 and the pins while the rotor settles and rests between them.
std::string shaftStepsPoll() {
  return R"(#include "stm32f10x.h"
int seen = 0, pins = 0, bursts = 0;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x44u;
  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x22u;
  GPIOB->BSRR = GPIO_BSRR_BR1;
  TIM2->CCMR1 = TIM_CCMR1_CC1S_0 | TIM_CCMR1_CC2S_0;
  TIM2->SMCR = TIM_SMCR_SMS_1 | TIM_SMCR_SMS_0;
  TIM2->ARR = 0xFFFF;
  TIM2->CR1 = TIM_CR1_CEN;
  while (1) {
    GPIOB->BSRR = (bursts % 3 == 2) ? GPIO_BSRR_BR0 : GPIO_BSRR_BS0;
    for (int k = 0; k < 7; k++) {
      GPIOA->BSRR = GPIO_BSRR_BS8;
      delay_us(2);
      GPIOA->BSRR = GPIO_BSRR_BR8;
      delay_us(998);
    }
    bursts++;
    uint32_t t0 = HAL_GetTick();
    while (HAL_GetTick() - t0 < 40) {
      seen = (int16_t)TIM2->CNT;
      pins = GPIOA->IDR & 3;
    }
  }
}
)";
}

// CAN1 waited on through its registers: the sensor's frames polled in FIFO 0 (their data
// kept), each answered from mailbox 0 once TME0 is back, the transfer waited out on RQCP0.
std::string canWaits() {
  std::string code = exampleCode("can_send");
  const std::string from = code.substr(code.find("int main(void) {"));
  return code.replace(code.find(from), from.size(), R"(int main(void) {
    can_init();
    uint32_t got = 0, last = 0, sent = 0;
    while (1) {
        while (!(CAN1->RF0R & CAN_RF0R_FMP0)) {}
        last = CAN1->sFIFOMailBox[0].RDLR;
        CAN1->RF0R = CAN_RF0R_RFOM0;
        got++;
        while (!(CAN1->TSR & CAN_TSR_TME0)) {}
        CAN1->sTxMailBox[0].TDTR = 4;
        CAN1->sTxMailBox[0].TDLR = last + got;
        CAN1->sTxMailBox[0].TIR = (0x321 << 21) | CAN_TI0R_TXRQ;
        while (!(CAN1->TSR & CAN_TSR_RQCP0)) {}
        CAN1->TSR = CAN_TSR_RQCP0;
        sent++;
    }
}
)");
}

// A loop that copies an input to an output at every turn: most turns write the level the
// output already has. setup configures the pins; work is done after the copy.
std::string copyLoop(const std::string &setup, const std::string &in, const std::string &high,
                     const std::string &low, const std::string &work = "") {
  return "#include \"stm32f10x.h\"\nvolatile uint32_t work = 0, ones = 0;\nint main(void) {\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_IOPCEN;\n" +
         setup + "  while (1) {\n    if (" + in + ") " + high + "\n    else " + low + "\n" + work + "  }\n}\n";
}

const char *const kPb0InPa0Out = "  GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;\n  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;\n";

std::vector<ShortcutCase> shortcutCases() {
  auto pulse = [](GenChannel &c, double f, double w) {
    c.on = true;
    c.wave = GenWave::pulse;
    c.freq = f;
    c.width = w;
  };
  auto bus = [](int pull, int cap) {
    return [pull, cap](Board &b, SignalGen &) {
      auto &i2c = dynamic_cast<I2cPeriph &>(*b.periph(Periph::i2c));
      i2c.i2cCfg->pullIdx = pull;
      i2c.i2cCfg->capIdx = cap;
      i2c.benchChanged();
    };
  };
  return {
      {"no pull-ups, then slow 10 kΩ lines", Stand::i2c, kStartPoll, bus(0, 0), bus(3, 2)},
      {"slow lines, then the pull-ups removed", Stand::i2c, kStartPoll, bus(3, 2), bus(0, 2)},
      {"square and pulse, the square retuned", Stand::scope, kCapturePoll,
       [pulse](Board &, SignalGen &g) {
         g.channels[0].on = true;
         g.channels[0].freq = 1237.3;
         pulse(g.channels[1], 3000, 20e-6);
       },
       [](Board &, SignalGen &g) { g.channels[0].freq = 4700; }},
      {"linear sweep, then a log one", Stand::scope, kCapturePoll,
       [](Board &, SignalGen &g) {
         GenChannel &c = g.channels[0];
         c.on = true;
         c.mode = GenMode::sweep;
         c.sweepStart = 500;
         c.sweepStop = 20000;
         c.sweepTime = 0.1;
         g.channels[1].on = true;
         g.channels[1].freq = 700;
         g.channels[1].duty = 30;
       },
       [](Board &, SignalGen &g) { g.channels[0].sweepType = SweepType::log; }},
      {"down sweeps with a phase, a fixed-width pulse beside", Stand::scope, kCapturePoll,
       [pulse](Board &, SignalGen &g) {
         GenChannel &c = g.channels[0];
         c.on = true;
         c.mode = GenMode::sweep;
         c.sweepStart = 15000;
         c.sweepStop = 400;
         c.sweepTime = 0.03;
         c.duty = 35;
         c.phase = 140;
         pulse(g.channels[1], 1500, 40e-6);
       },
       [](Board &, SignalGen &g) { g.channels[0].sweepType = SweepType::log; }},
      {"bursts of five, then a burst every 3 ms with the idle level on top", Stand::scope, kCapturePoll,
       [](Board &, SignalGen &g) {
         genBurst(g);
         g.channels[0].burstPeriod = 0.02;
         g.channels[1].on = true;
         g.channels[1].mode = GenMode::burst;
         g.channels[1].burstSource = BurstSource::manual;
         g.channels[1].burstCycles = 3;
         g.channels[1].freq = 5000;
       },
       [](Board &b, SignalGen &g) {
         g.channels[0].burstPeriod = 0.003;
         g.channels[0].idleLevel = IdleLevel::top;
         g.channels[1].trigger(b.time + 360'000);
       }},
      {"a gated square, the gate opened and closed", Stand::scope, kCapturePoll,
       [](Board &, SignalGen &g) { genGated(g); },
       [](Board &b, SignalGen &g) {
         g.channels[0].setGate(b.time + 100'000, true);
         g.channels[0].setGate(b.time + 2'000'000, false);
       }},
      {"bouncing knob, then turned back and clicked", Stand::encStep, kKnobPoll,
       [](Board &b, SignalGen &) {
         labCfg(b).knobRpm = 30;
         labCfg(b).knobBounce = true;
         b.ext->reset();
       },
       [](Board &b, SignalGen &) {
         labCfg(b).knobRpm = -45;
         dynamic_cast<EncStepBench &>(*b.ext).knob.click(2);
       }},
      // The stepper rests between a detent's steps: the motion is not stepped while it rests,
      // whether the driver is on, switched off and on again, or held by less friction.
      {"the shaft following the knob, a detent clicked back", Stand::encStep, exampleCode("enc_follow"),
       [](Board &b, SignalGen &) {
         labCfg(b).knobRpm = 15;
         b.ext->reset();
       },
       [](Board &b, SignalGen &) { dynamic_cast<EncStepBench &>(*b.ext).knob.click(-1); }},
      {"the shaft following a fast knob at eighth steps, the load lightened", Stand::encStep,
       exampleCode("enc_follow"),
       [](Board &b, SignalGen &) {
         labCfg(b).knobRpm = 90;
         labCfg(b).microIdx = 2;
         labCfg(b).stepLoadIdx = 2;
         b.ext->reset();
       },
       [](Board &b, SignalGen &) {
         b.ext->advance(b.time);  // as a change from the panel does
         labCfg(b).stepLoadIdx = 0;
         labCfg(b).knobRpm = -60;
       }},
      {"CAN1 left in initialisation, TME0 waited for", Stand::can, exampleCode("can_init_stuck"),
       [](Board &, SignalGen &) {}, [](Board &, SignalGen &) {}},
      {"CAN1's FIFO and mailbox waited on, each sensor frame answered", Stand::can, canWaits(),
       [](Board &, SignalGen &) {}, [](Board &, SignalGen &) {}, 30},
      {"a few steps, then the driver switched off and on while the knob is polled", Stand::encStep,
       enStepsPoll(), [](Board &b, SignalGen &) { labCfg(b).knobRpm = 30; b.ext->reset(); },
       [](Board &b, SignalGen &) { labCfg(b).knobRpm = -30; }},
      {"bouncing knob counted through the input filter, turned back", Stand::encStep, knobFiltered(),
       [](Board &b, SignalGen &) {
         labCfg(b).knobRpm = 40;
         labCfg(b).knobBounce = true;
         b.ext->reset();
       },
       [](Board &b, SignalGen &) { labCfg(b).knobRpm = -25; }},
      {"timer flags polled, an update interrupt between", Stand::leds, kTimerFlags, [](Board &, SignalGen &) {},
       [](Board &, SignalGen &) {}},
      {"sonar echo timed by polling, the target moved", Stand::sonar, exampleCode("sr_poll"),
       [](Board &, SignalGen &) {}, [](Board &b, SignalGen &) { labCfg(b).lab5.sonarCm = 123; }},
      {"MPU6050 over I2C with the terminal, the board tilted", Stand::mpu6050, exampleCode("mpu_bytes"),
       [](Board &, SignalGen &) {}, [](Board &b, SignalGen &) { labCfg(b).lab6.roll = 25; }},
      // Transfers polled back to back: the bits of each byte are passed over to its end.
      {"MPU6050 burst of 14 read back to back at 400 kHz, the board tilted", Stand::mpu6050,
       backToBack(0x68, 0x3B, 14, true, true), [](Board &, SignalGen &) {},
       [](Board &b, SignalGen &) { labCfg(b).lab6.pitch = -30; }, 8},
      {"MPU6050 single registers back to back at 100 kHz, SDA watched meanwhile", Stand::mpu6050,
       backToBack(0x68, 0x3F, 1, false, true, false, true), [](Board &, SignalGen &) {},
       [](Board &b, SignalGen &) { labCfg(b).lab6.roll = 40; }, 8},
      {"MPU6050 2-byte reads, the second waited for by BTF, left asleep", Stand::mpu6050,
       backToBack(0x68, 0x3B, 2, true, false, true), [](Board &, SignalGen &) {},
       [](Board &b, SignalGen &) { labCfg(b).lab6.roll = -20; }, 8},
      {"EEPROM pages read back to back, the lines slowed to 10 kΩ and 400 pF", Stand::i2c,
       backToBack(0x50, 0x10, 16, true, false), [](Board &, SignalGen &) {}, bus(3, 2), 8},
      {"temperature sensor read back to back at 100 kHz, the pull-up made 1 kΩ", Stand::i2c,
       backToBack(0x48, 0, 2, false, false, true), bus(2, 1), bus(1, 1), 8},
      {"MPU6050 single registers back to back at 400 kHz, each wait with a timeout, the board tilted",
       Stand::mpu6050, withTimeout(backToBack(0x68, 0x3B, 1, true, true)), [](Board &, SignalGen &) {},
       [](Board &b, SignalGen &) { labCfg(b).lab6.roll = -35; }, 8},
      {"EEPROM read back to back at 400 kHz, its pins push-pull for twenty transfers, the lines slowed",
       Stand::i2c, withPushPullSpell(backToBack(0x50, 0x20, 4, true, false)), [](Board &, SignalGen &) {},
       bus(3, 1), 8},
      {"temperature sensor read back to back at 400 kHz, the pull-ups taken off and put back", Stand::i2c,
       withTimeout(backToBack(0x48, 0, 2, true, false)), bus(0, 0), bus(2, 0), 8},
      // Every lab stand's device model under a superloop that never sleeps.
      {"keypad scanned between polled waits, a key tapped", Stand::keypad, pollingCode("kp_scan", "GPIOA"),
       labSetup("kp_scan"), [](Board &b, SignalGen &) { dynamic_cast<KeypadBench &>(*b.ext).tap(5); }, 20},
      {"keypad scanned with no pause, a key tapped and three held to make a ghost", Stand::keypad, scanNoPause(),
       labSetup("kp_scan"),
       [](Board &b, SignalGen &) {
         auto &kp = dynamic_cast<KeypadBench &>(*b.ext);
         kp.tap(6);
         kp.toggle(1);
         kp.toggle(13);
         kp.toggle(14);
       },
       10},
      {"keypad scanned with no pause between delay_us settles, two keys held, one let go", Stand::keypad,
       [] {
         std::string code = exampleCode("kp_scan");
         const std::string pause = "        delay_ms(5);\n";
         const size_t at = code.find(pause);
         return at == std::string::npos ? std::string() : code.replace(at, pause.size(), "");
       }(),
       labSetup("kp_scan"),
       [](Board &b, SignalGen &) {
         auto &kp = dynamic_cast<KeypadBench &>(*b.ext);
         kp.toggle(2);
         kp.toggle(9);
         kp.tap(9);
       },
       10},
      {"keypad columns read forever over push-pull rows, two keys of a column held", Stand::keypad,
       std::string("#include \"stm32f10x.h\"\nint main(void) {\n"
                   "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n"
                   "  GPIOA->CRL = 0x8888u;\n  GPIOA->ODR = 0xFu;\n  GPIOB->CRH = 0x33330000u;\n"
                   "  GPIOB->ODR = 0xE000u;\n  while (1) (void)GPIOA->IDR;\n}\n"),
       labSetup("kp_scan"),
       [](Board &b, SignalGen &) {
         auto &kp = dynamic_cast<KeypadBench &>(*b.ext);
         kp.toggle(0);
         kp.toggle(4);
       },
       6},
      {"keypad scanned with no pause, diodes in, a key held", Stand::keypad, scanNoPause(),
       [](Board &b, SignalGen &) {
         labCfg(b).lab6.diodes = true;
         b.ext->reset();
       },
       [](Board &b, SignalGen &) { dynamic_cast<KeypadBench &>(*b.ext).toggle(9); }, 6},
      {"TM1637 counting between polled waits, the capacitors taken off", Stand::tm1637,
       pollingCode("tm_count", "GPIOB"), labSetup("tm_count"),
       [](Board &b, SignalGen &) { labCfg(b).lab7.caps = false; }, 20},
      {"TM1637 never switched on", Stand::tm1637, darkCode(), labSetup("tm_count"), [](Board &, SignalGen &) {}, 40},
      {"HX711 read by polling DOUT, the mass changed", Stand::hx711, exampleCode("hx_raw"), labSetup("hx_raw"),
       [](Board &b, SignalGen &) { labCfg(b).lab7.grams = 1250; }, 20},
      {"HX711 put to sleep mid-read", Stand::hx711, exampleCode("hx_sleep"), labSetup("hx_sleep"),
       [](Board &, SignalGen &) {}, 60},
      {"NEC frames captured while the loop polls, a key tapped", Stand::irNec, pollingCode("ir_decode", "GPIOA"),
       labSetup("ir_decode"), [](Board &b, SignalGen &) { dynamic_cast<IrNecBench &>(*b.ext).tap(7); }, 16},
      {"NEC capture on a wrapping timer, a key tapped", Stand::irNec, pollingCode("ir_psc", "GPIOA"),
       labSetup("ir_psc"), [](Board &b, SignalGen &) { dynamic_cast<IrNecBench &>(*b.ext).tap(2); }, 16},
      {"LCD1602 counting between polled waits", Stand::lcd1602, pollingCode("lcd_counter", "GPIOA"),
       labSetup("lcd_counter"), [](Board &, SignalGen &) {}, 20},
      {"LED strip chasing between polled waits, the strip type changed", Stand::ledStrip,
       pollingCode("ws_chase", "GPIOA"), labSetup("ws_chase"),
       [](Board &b, SignalGen &) { labCfg(b).lab5.stripType = StripType::sk6812rgbw; }, 20},
      {"LED strip bit-banged", Stand::ledStrip, pollingCode("ws_bitbang", "GPIOA"), labSetup("ws_bitbang"),
       [](Board &, SignalGen &) {}, 20},
      {"MAX7219 scrolling between polled waits, then a chain of four", Stand::max7219,
       pollingCode("mx_scroll", "GPIOA"), labSetup("mx_scroll"),
       [](Board &b, SignalGen &) { labCfg(b).lab7.cascade = true; }, 20},
      {"MAX7219 with the scan limit left at one row", Stand::max7219, pollingCode("mx_scanlimit", "GPIOA"),
       labSetup("mx_scanlimit"), [](Board &, SignalGen &) {}, 40},
      {"servo swept between polled waits", Stand::servo, pollingCode("sv_sweep", "GPIOA"), labSetup("sv_sweep"),
       [](Board &, SignalGen &) {}, 20},
      {"servo bit-banged", Stand::servo, pollingCode("sv_bitbang", "GPIOA"), labSetup("sv_bitbang"),
       [](Board &, SignalGen &) {}, 20},
      {"servo bit-banged with PA8 written at every turn", Stand::servo, kServoEveryTurn, labSetup("sv_bitbang"),
       [](Board &, SignalGen &) {}, 4},
      {"Modbus requests between polled waits, the temperature changed", Stand::modbus,
       pollingCode("mb_read", "GPIOA"), labSetup("mb_read"),
       [](Board &b, SignalGen &) { labCfg(b).mbTemp = -7.5; }, 20},
      {"Modbus with DE dropped early", Stand::modbus, pollingCode("mb_de_early", "GPIOA"), labSetup("mb_de_early"),
       [](Board &, SignalGen &) {}, 20},
      // Waits on HAL_GetTick() that watch a port: idle loops passed over up to the model's
      // next change on the port or the next millisecond.
      {"keypad scanned between tick waits, a key tapped", Stand::keypad, tickCode("kp_scan", "GPIOA"),
       labSetup("kp_scan"), [](Board &b, SignalGen &) { dynamic_cast<KeypadBench &>(*b.ext).tap(5); }, 20},
      {"code lock between tick waits, keys tapped", Stand::keypad, tickCode("kp_lock", "GPIOA"), labSetup("kp_lock"),
       [](Board &b, SignalGen &) {
         dynamic_cast<KeypadBench &>(*b.ext).tap(1);
         dynamic_cast<KeypadBench &>(*b.ext).tap(14);
       },
       30},
      {"TM1637 counting between tick waits, the capacitors taken off", Stand::tm1637, tickCode("tm_count", "GPIOB"),
       labSetup("tm_count"), [](Board &b, SignalGen &) { labCfg(b).lab7.caps = false; }, 20},
      {"HX711 between tick waits, the mass changed", Stand::hx711, tickCode("hx_scale", "GPIOB"), labSetup("hx_scale"),
       [](Board &b, SignalGen &) { labCfg(b).lab7.grams = 730; }, 30},
      {"NEC frames between tick waits, a key tapped", Stand::irNec, tickCode("ir_decode", "GPIOA"),
       labSetup("ir_decode"), [](Board &b, SignalGen &) { dynamic_cast<IrNecBench &>(*b.ext).tap(7); }, 16},
      {"sonar between tick waits, the target moved", Stand::sonar, tickCode("sr_poll", "GPIOA"), labSetup("sr_poll"),
       [](Board &b, SignalGen &) { labCfg(b).lab5.sonarCm = 77; }, 30},
      {"sonar captured between tick waits", Stand::sonar, tickCode("sr_capture", "GPIOA"), labSetup("sr_capture"),
       [](Board &b, SignalGen &) { labCfg(b).lab5.sonarCm = 150; }, 30},
      {"DHT22 read between tick waits", Stand::dht22, tickCode("dht_read", "GPIOA"), labSetup("dht_read"),
       [](Board &, SignalGen &) {}, 30},
      {"buzzer melody between tick waits", Stand::buzzer, tickCode("bz_melody", "GPIOA"), labSetup("bz_melody"),
       [](Board &, SignalGen &) {}, 20},
      {"servo swept between tick waits", Stand::servo, tickCode("sv_sweep", "GPIOA"), labSetup("sv_sweep"),
       [](Board &, SignalGen &) {}, 20},
      {"LCD1602 counting between tick waits", Stand::lcd1602, tickCode("lcd_counter", "GPIOA"),
       labSetup("lcd_counter"), [](Board &, SignalGen &) {}, 20},
      {"Modbus requests between tick waits, the temperature changed", Stand::modbus, tickCode("mb_read", "GPIOA"),
       labSetup("mb_read"), [](Board &b, SignalGen &) { labCfg(b).mbTemp = 31.5; }, 20},
      {"MPU6050 between tick waits, the board tilted", Stand::mpu6050, tickCode("mpu_accel", "GPIOB"),
       labSetup("mpu_accel"), [](Board &b, SignalGen &) { labCfg(b).lab6.roll = -15; }, 20},
      {"keypad keys waited for on the columns, more tapped", Stand::keypad, kKeyWait, labSetup("kp_scan"),
       [](Board &b, SignalGen &) {
         auto &kp = dynamic_cast<KeypadBench &>(*b.ext);
         kp.tap(6);
         kp.tap(9);
       },
       30},
      {"encoder knob between tick waits, turned back", Stand::encStep, tickCode("enc_poll", "GPIOA"),
       labSetup("enc_poll"), [](Board &b, SignalGen &) { labCfg(b).knobRpm = -45; }, 20},
      // A floating or noisy input waited on: each wait passed over up to the noise's next
      // change, however far ahead the rest of the board is quiet.
      {"keypad columns left floating, a change of PA0 waited for, a key latched", Stand::keypad,
       changeWait("GPIOA", 0), labSetup("kp_scan"),
       [](Board &b, SignalGen &) { dynamic_cast<KeypadBench &>(*b.ext).toggle(0); }, 30},
      {"keypad PA0 floating beside pulled columns, its key latched to a low row", Stand::keypad,
       changeWait("GPIOA", 0,
                  "  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8884u;\n  GPIOA->ODR |= 0xEu;\n"
                  "  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x66660000u;\n  GPIOB->BSRR = 0xE0000000u | 0x1000u;\n"),
       labSetup("kp_scan"), [](Board &b, SignalGen &) { dynamic_cast<KeypadBench &>(*b.ext).toggle(4); }, 30},
      {"IR receiver noise, a change of PA0 waited for, a key tapped", Stand::irNec, changeWait("GPIOA", 0),
       [](Board &b, SignalGen &) {
         labCfg(b).lab7.irNoise = true;
         b.ext->reset();
       },
       [](Board &b, SignalGen &) { dynamic_cast<IrNecBench &>(*b.ext).tap(3); }, 20},
      {"bouncing knob, a change of PA0 waited for, turned back", Stand::encStep, changeWait("GPIOA", 0),
       [](Board &b, SignalGen &) {
         labCfg(b).knobRpm = 20;
         labCfg(b).knobBounce = true;
         b.ext->reset();
       },
       [](Board &b, SignalGen &) { labCfg(b).knobRpm = -35; }, 20},
      // Captures on lines a wired device drives: the terminal's PA10, the HC-05's PA3 and
      // STATE, the transceiver's RO.
      {"terminal typing into TIM1 CH3 on PA10, polled, then 115200 Bd", Stand::uart,
       deviceCapture(1, 3, 1, 0, 0, false, kPa10Float, ""),
       [](Board &b, SignalGen &) { terminalOf(b)->send("Hello, board! 0123456789\r\n"); },
       [](Board &b, SignalGen &) {
         terminalOf(b)->baud = 115200;
         terminalOf(b)->send("U\x55\xAA 115200\r\n");
       },
       20},
      {"terminal typing into TIM1 CH3's interrupt on PA10, filtered, a delay in main", Stand::uart,
       deviceCapture(1, 3, 0, 71, 3, true, kPa10Up, "    HAL_Delay(3);\n    sent++;\n"),
       [](Board &b, SignalGen &) { terminalOf(b)->send("status\r\n"); },
       [](Board &b, SignalGen &) { terminalOf(b)->send("on\r\noff\r\n"); }, 20},
      {"scope stand's terminal into TIM1 CH3 on PA10, polled", Stand::scope,
       deviceCapture(1, 3, 1, 7, 0, false, kPa10Float, ""),
       [](Board &b, SignalGen &) { terminalOf(b)->send("abc\r\n"); },
       [](Board &b, SignalGen &) { terminalOf(b)->send("xyz"); }, 20},
      {"HC-05 answering AT into TIM2 CH4 on PA3, then connected and typed to", Stand::bt,
       deviceCapture(2, 4, 1, 71, 0, true, kUsart2, atEvery(9)), [](Board &, SignalGen &) {},
       [](Board &b, SignalGen &) {
         hc05Of(b)->setConnected(true);
         hc05Of(b)->phoneSend("hello");
       },
       20},
      {"HC-05's STATE into TIM2 CH2 on PA1, connected halfway", Stand::bt,
       deviceCapture(2, 2, 0, 71, 0, false, kUsart2, ""), [](Board &, SignalGen &) {},
       [](Board &b, SignalGen &) { hc05Of(b)->setConnected(true); }, 10},
      {"the sensor's answers on RO into TIM2 CH4 on PA3, the master polling", Stand::modbus,
       deviceCapture(2, 4, 1, 71, 0, true, kRs485, kModbusPoll), [](Board &, SignalGen &) {},
       [](Board &, SignalGen &) {}, 20},
      {"generator noise on PB0 waited on, then a slow square", Stand::scope, changeWait("GPIOB", 0),
       [](Board &, SignalGen &g) {
         g.channels[0].on = true;
         g.channels[0].wave = GenWave::noise;
       },
       [](Board &, SignalGen &g) {
         g.channels[0].wave = GenWave::square;
         g.channels[0].freq = 300;
       },
       4},
      // Copies that write the level the output has at most turns, on the polled reads' horizon.
      {"the square on PB0 copied to PA0 at every turn at 8 MHz, then retuned with another duty and phase",
       Stand::scope, copyLoop(kPb0InPa0Out, "GPIOB->IDR & 1u", "GPIOA->BSRR = 1u;", "GPIOA->BSRR = 1u << 16;"),
       [](Board &, SignalGen &g) {
         g.channels[0].on = true;
         g.channels[0].freq = 10000;
       },
       [](Board &, SignalGen &g) {
         g.channels[0].freq = 4700;
         g.channels[0].duty = 30;
         g.channels[0].phase = 40;
       },
       6},
      {"a pulse on PB0 copied with work between at 72 MHz, widened and loaded at 50 Ω halfway", Stand::scope,
       copyLoop(std::string("  SystemClock_Config();\n") + kPb0InPa0Out, "GPIOB->IDR & 1u", "GPIOA->BSRR = 1u;",
                "GPIOA->BRR = 1u;", "    work = work * 3 + 1;\n    work ^= work >> 7;\n"),
       [pulse](Board &, SignalGen &g) { pulse(g.channels[0], 20000, 5e-6); },
       [](Board &, SignalGen &g) {
         g.channels[0].width = 20e-6;
         g.channels[0].highZ = false;
       },
       6},
      {"the square copied to PA0 while the terminal types on PA10 and TIM1 drives PA8", Stand::scope,
       copyLoop(std::string(kPb0InPa0Out) +
                    "  RCC->APB2ENR |= RCC_APB2ENR_TIM1EN;\n"
                    "  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;\n  TIM1->PSC = 7;\n  TIM1->ARR = 999;\n"
                    "  TIM1->CCR1 = 300;\n  TIM1->CCMR1 = 0x60u;\n  TIM1->CCER = 1u;\n  TIM1->BDTR = 1u << 15;\n"
                    "  TIM1->CR1 = 1u;\n",
                "GPIOB->IDR & 1u", "GPIOA->ODR |= 1u;", "GPIOA->ODR &= ~1u;", "    if (GPIOA->IDR & (1u << 10)) ones++;\n"),
       [](Board &b, SignalGen &g) {
         g.channels[0].on = true;
         g.channels[0].freq = 3000;
         terminalOf(b)->send("abc\r\n");
       },
       [](Board &b, SignalGen &) { terminalOf(b)->send("the second line\r\n"); }, 6},
      {"the square copied from PB0 to PB5, the generator's own port", Stand::scope,
       copyLoop("  GPIOB->CRL = (GPIOB->CRL & ~0xF0000Fu) | 0x300004u;\n", "GPIOB->IDR & 1u",
                "GPIOB->BSRR = 1u << 5;", "GPIOB->BSRR = 1u << 21;"),
       [](Board &, SignalGen &g) {
         g.channels[0].on = true;
         g.channels[0].freq = 2500;
       },
       [](Board &, SignalGen &g) { g.channels[0].amp = 5; }, 6},
      {"PB12 floating copied to PB5 with PC13 set at every turn, the button pressed halfway", Stand::leds,
       copyLoop("  GPIOB->CRL = (GPIOB->CRL & ~0xF00000u) | 0x300000u;\n"
                "  GPIOC->CRH = (GPIOC->CRH & ~0xF00000u) | 0x300000u;\n",
                "GPIOB->IDR & (1u << 12)", "GPIOB->BSRR = 1u << 5;", "GPIOB->BSRR = 1u << 21;",
                "    GPIOC->BSRR = 1u << 13;\n"),
       [](Board &, SignalGen &) {}, [](Board &b, SignalGen &) { b.button = true; }, 30},
      // Only the writes' logs show PB12: its floating noise, then the button between two calls.
      {"PB5 set at every turn beside PB12 floating, PA0 polled, the button pressed halfway", Stand::leds,
       copyLoop("  GPIOB->CRL = (GPIOB->CRL & ~0xF00000u) | 0x300000u;\n", "GPIOA->IDR & 1u", "ones++;",
                "work = work * 3 + 1;", "    GPIOB->BSRR = 1u << 5;\n"),
       [](Board &, SignalGen &) {}, [](Board &b, SignalGen &) { b.button = true; }, 30},
      {"PB5 set at every turn beside PB12 pulled up, PA0 polled, the button pressed halfway", Stand::leds,
       copyLoop("  GPIOB->CRL = (GPIOB->CRL & ~0xF00000u) | 0x300000u;\n"
                "  GPIOB->CRH = (GPIOB->CRH & ~0xF0000u) | 0x80000u;\n  GPIOB->ODR = 1u << 12;\n",
                "GPIOA->IDR & 1u", "GPIOB->BSRR = 1u << 5;", "GPIOB->BSRR = 1u << 5;", "    work = (work << 1) ^ 3;\n"),
       [](Board &, SignalGen &) {}, [](Board &b, SignalGen &) { b.button = true; }, 6},
      // Writes after a delay's end, with no polled read since the catch-up.
      {"a software PWM on PA0 paced by delay_us while the terminal types on PA10", Stand::scope,
       "#include \"stm32f10x.h\"\nint main(void) {\n  SystemClock_Config();\n"
       "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;\n"
       "  while (1)\n    for (int i = 0; i < 100; i++) {\n"
       "      if (i < 25) GPIOA->BSRR = 1u;\n      else GPIOA->BSRR = 1u << 16;\n      delay_us(10);\n    }\n}\n",
       [](Board &b, SignalGen &) { terminalOf(b)->send("abc\r\n"); },
       [](Board &b, SignalGen &) { terminalOf(b)->send("xyz\r\n"); }, 6},
      {"PB5 set after every delay beside PB12 pulled up, the button pressed halfway", Stand::leds,
       "#include \"stm32f10x.h\"\nint main(void) {\n"
       "  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n  GPIOB->CRL = (GPIOB->CRL & ~0xF00000u) | 0x300000u;\n"
       "  GPIOB->CRH = (GPIOB->CRH & ~0xF0000u) | 0x80000u;\n  GPIOB->ODR = 1u << 12;\n"
       "  while (1) {\n    GPIOB->BSRR = 1u << 5;\n    delay_us(7);\n  }\n}\n",
       [](Board &, SignalGen &) {}, [](Board &b, SignalGen &) { b.button = true; }, 6},
  };
}

// exact: every part stepped on every access; pass: the machine's pass over idle loops on.
uint64_t runShortcutCase(const ShortcutCase &c, bool exact, bool pass = true) {
  LabModels lab;
  Digest d(false);
  SignalGen gen;
  Board board(gen, c.stand);
  board.exactSteps = exact;
  c.setup(board, gen);
  gen.resetRun();
  board.enableCapture();
  EXPECT_FALSE(c.code.empty()) << c.id;
  Program program = compileC(c.code);
  Machine m(program, board);
  m.passWaits = pass;
  for (int run = 1; run <= c.runs; ++run) {
    if (run == c.runs / 2 + 1) c.halfway(board, gen);
    m.runUntil(run * 10 * kMs, int64_t{1} << 40);
    digestFrame(d, m, board, 0);
  }
  for (int64_t g : m.globals) d << g;
  for (const BoardHint &h : board.takeHints()) d << h.key;
  for (const EdgeLog &l : board.capture->logs) digestLog(d, l);
  digestRegisters(d, board);
  digestDevices(d, board);
  if (auto *kp = dynamic_cast<KeypadBench *>(board.ext.get())) d << kp->presses << kp->bounceEdges << kp->shorts;
  if (auto *ir = dynamic_cast<IrNecBench *>(board.ext.get())) d << ir->frames << ir->repeats << ir->lastKey;
  if (auto *enc = dynamic_cast<EncStepBench *>(board.ext.get())) {
    for (int64_t t : enc->knob.times) d << t;
    for (int64_t s : enc->knob.states) d << s;
    d << static_cast<int64_t>(std::floor(enc->knob.position()));
  }
  return d.value();
}

}  // namespace

// The shortcuts for polled reads leave every run as stepping everything would.
TEST(BoardSpeed, PollingShortcutsChangeNothing) {
  for (const ShortcutCase &c : shortcutCases())
    EXPECT_EQ(hex(runShortcutCase(c, false)), hex(runShortcutCase(c, true))) << c.id;
}

namespace {

// Programs run as a session runs them (16 ms frames, the benches' frames between), once
// with the pass over idle loop turns and once with every turn run, reduced to all the
// user sees: the machine, its messages, every pin's log, the readouts and the side panel.
struct PassCase {
  std::string id;
  Stand stand;
  std::string code;
  int64_t ms = 300;
  std::vector<std::pair<std::string, std::string>> sets;
  std::optional<std::string> example;  // the bench setup of this example
  // The pass goes over some turns (the amplifier vouches for PA0 only up to its last
  // forward read, so a port A capture there stops every pass).
  bool passes = true;
  // Typed on the terminal from the first frame's end.
  std::string send;
  // Also as every part stepped on every access shows it.
  bool stepped = false;
};

struct PassRun {
  std::string text;
  int64_t spun = 0;
};

// timed: the window's frames (a frame clock that charges the instructions run, so slices
// fall where the machine's own cost puts them) with the benches' frame work after each;
// else the benches' 16 ms frames as the panel and the practicum run them.
PassRun runPassCase(const PassCase &c, bool pass, bool timed, bool exact = false) {
  LabModels lab;  // the stands' models, whichever test made the factory first
  frame::Options o;
  o.stand = c.stand;
  o.ru = false;
  o.example = c.example;
  o.sets = c.sets;
  std::string error;
  auto s = frame::prepare(o, error);
  if (!s) return {"prepare: " + error, 0};
  s->board->enableCapture();
  s->board->exactSteps = exact;
  std::vector<SbMessage> messages;
  std::ostringstream out;
  if (!timed) {
    bool sent = false;
    messages = frame::run(*s, c.code, c.ms, {}, [&](SandboxSession &x) {
      if (x.machine) x.machine->passWaits = pass;
      if (!sent && !c.send.empty() && x.machine && x.board->time > 0) {
        sent = true;
        terminalOf(*x.board)->send(c.send);
        x.machine->poke();
      }
    }).messages;
  } else {
    s->edit(c.code);
    if (!s->buildProgram()) return {"build", 0};
    s->run();
    s->machine->passWaits = pass;
    const Machine &m = *s->machine;
    s->frameClock = [&m] { return (m.instructions - m.spun) / 250; };
    for (int64_t clock = 16'700; s->running && s->board->time < c.ms * kMs; clock += 16'700) {
      s->onTick(clock);
      if (clock == 16'700 && !c.send.empty()) {
        terminalOf(*s->board)->send(c.send);
        s->machine->poke();
      }
      frame::benchFrame(*s);
      out << "frame " << s->board->time << ' ' << s->shownLine << ' ' << s->lagging;
      for (double d : s->duty) out << ' ' << d;
      out << '\n';
    }
    messages = s->messages;
  }
  if (!s->machine) return {"no machine", 0};
  const Machine &m = *s->machine;
  out << "state " << static_cast<int>(m.state) << " cycles " << m.cycles << " line " << m.line << " irqs "
      << m.irqCount << "\nglobals";
  for (int64_t g : m.globals) out << ' ' << g;
  for (const auto &a : m.arrays) {
    out << "\narray";
    for (int64_t v : a) out << ' ' << v;
  }
  out << '\n';
  for (const SbMessage &msg : messages) out << "msg " << msg.line << ' ' << msg.en << '\n';
  s->board->syncCapture();
  for (size_t n = 0; n < s->board->capture->logs.size(); ++n) {
    const EdgeLog &l = s->board->capture->logs[n];
    out << pinName(static_cast<int>(n)) << ' ' << l.dropped << ':';
    for (size_t i = 0; i < l.size(); ++i) out << ' ' << l.times[i] << '/' << int{l.levels[i]} << '/' << int{l.drives[i]};
    out << '\n';
  }
  for (const frame::Readout &ro : frame::readouts(*s)) {
    out << "readout " << ro.name;
    for (const std::string &v : ro.values) out << ' ' << v;
    out << '\n';
  }
  for (const PanelItem &p : frame::panel(*s, false))
    out << "panel " << p.label << '|' << p.value << '|' << p.chosen << '|' << p.note << '|' << static_cast<int>(p.role)
        << '\n';
  // The wired devices, the lab models' counts and the registers (read last: some clear flags).
  Digest d(true);
  digestDevices(d, *s->board, false);
  if (auto *kp = dynamic_cast<KeypadBench *>(s->board->ext.get())) d << kp->presses << kp->bounceEdges << kp->shorts;
  if (auto *ir = dynamic_cast<IrNecBench *>(s->board->ext.get())) d << ir->frames << ir->repeats << ir->lastKey;
  digestRegisters(d, *s->board);
  out << d.text();
  return {out.str(), m.spun};
}

// A wait whose turns write a GPIO port with the level it already has.
std::string writeWait(const std::string &setup, const std::string &write, const std::string &wait) {
  return "#include \"stm32f10x.h\"\nvolatile int n;\nint main(void) {\n  SystemClock_Config();\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_IOPCEN;\n" +
         setup + "  while (1) {\n" + wait + "    " + write + "\n    n++;\n  }\n}\n";
}

const char *const kTickWait = "    uint32_t t0 = HAL_GetTick();\n    while (HAL_GetTick() - t0 < 10) ";
const char *const kForever = "    while (1) ";

// Push-pull rows, PB12 low and the rest high, over pulled-up columns: two keys held in
// one column short a low row to a high one at every read of it.
const char *const kShortRows =
    "  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;\n  GPIOA->ODR |= 0xFu;\n"
    "  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x33330000u;\n  GPIOB->ODR = 0xE000u;\n";

// TIMt channel ch (CCMRx, its CCER bit and flag) capturing its pin with the flag polled;
// pin sets the pin up (empty: floating).
std::string capturePoll(const std::string &pin, int t = 2, int ch = 1) {
  const std::string T = "TIM" + std::to_string(t), C = std::to_string(ch);
  const std::string ccmr = ch <= 2 ? "CCMR1" : "CCMR2", shift = ch % 2 ? "0" : "8";
  return "#include \"stm32f10x.h\"\nvolatile uint32_t n, last;\nint main(void) {\n  SystemClock_Config();\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n  RCC->" +
         std::string(t == 1 ? "APB2ENR |= RCC_APB2ENR_TIM1EN" : "APB1ENR |= RCC_APB1ENR_" + T + "EN") + ";\n" + pin +
         "  " + T + "->PSC = 71;\n  " + T + "->ARR = 0xFFFF;\n  " + T + "->" + ccmr + " = (1u << " + shift +
         ") | (3u << (" + shift + " + 4));\n  " + T + "->CCER = (1u << (4 * (" + C + " - 1))) | (2u << (4 * (" + C +
         " - 1)));\n  " + T + "->CR1 = TIM_CR1_CEN;\n  while (1) {\n    while (!(" + T + "->SR & (1u << " + C +
         "))) {}\n    last = " + T + "->CCR" + C + ";\n    n++;\n  }\n}\n";
}

// A keypad scanner that never pauses: rows set up by `rows` (CRH's high half), each
// made active by `on` and let go by `off` (r the row), the columns read by `read` into idr
// after a 5 µs settle; a key state that stayed for `ms` ms by the count `now()` gives is
// printed on USART1 and counted.
std::string scanner(const std::string &rows, const std::string &on, const std::string &off, const std::string &read,
                    const std::string &order, const std::string &clock, int ms,
                    const std::string &settle = "delay_us(5)") {
  return "#include \"stm32f10x.h\"\nconst char *keys = \"123A456B789C*0#D\";\nint count;\n"
         "void tx(char c) {\n  while (!(USART1->SR & USART_SR_TXE)) {}\n  USART1->DR = c;\n}\n"
         "int scan(void) {\n  int mask = 0;\n  for (int k = 0; k < 4; k++) {\n    int r = " +
         order + ";\n    " + on + ";\n    " + settle + ";\n    int idr = " + read +
         ";\n    for (int c = 0; c < 4; c++)\n      if (!(idr & (1 << c))) mask |= 1 << (4 * r + c);\n    " + off +
         ";\n  }\n  return mask;\n}\n"
         "int main(void) {\n  SystemClock_Config();\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_USART1EN;\n"
         "  GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 4)) | (0xBu << 4);\n  USART1->BRR = 625;\n"
         "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;\n"
         "  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;\n  GPIOA->ODR |= 0xFu;\n"
         "  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | " + rows + ";\n  GPIOB->BSRR = 0xF000u;\n"
         "  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;\n  DWT->CYCCNT = 0;\n"
         "  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;\n  int stable = 0, last = 0;\n  uint32_t since = " + clock +
         ";\n  while (1) {\n    int now = scan();\n    if (now != last) {\n      last = now;\n      since = " + clock +
         ";\n    } else if (now != stable && " + clock + " - since > " + std::to_string(ms) + "u * " +
         (clock == "HAL_GetTick()" ? "1u" : "72000u") +
         ") {\n      int fresh = now & ~stable;\n      for (int k = 0; k < 16; k++)\n"
         "        if (fresh & (1 << k)) {\n          tx(keys[k]);\n          count++;\n        }\n"
         "      stable = now;\n    }\n  }\n}\n";
}

// Every kind of status bit waited on in turn: TIM3's and TIM4's update flag, TIM2's CEN
// cleared by a one-pulse, TIM1's flag, USART1's TC, SPI1's RXNE and BSY, RCC's HSIRDY; with
// ADC1 (adc: EOC, then DMA's TCIF) and I2C1 (a START's SB, an address's ADDR or AF, SR2's
// BUSY after the STOP) where the stand has them. Each count a global: a wait that ends late
// or early shows in them, in the cycles and in the pin logs.
std::string statusWaits(Stand st) {
  const bool adc = st == Stand::adc, i2c = st == Stand::i2c || st == Stand::mpu6050;
  std::string s =
      "#include \"stm32f10x.h\"\nvolatile uint32_t n1, n3, n4, nopm, ntx, nspi, nrcc, nadc, ndma, ni2c, rx;\n"
      "volatile uint16_t buf[4];\nint main(void) {\n  SystemClock_Config();\n"
      "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_USART1EN | RCC_APB2ENR_SPI1EN | "
      "RCC_APB2ENR_TIM1EN;\n"
      "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM3EN | RCC_APB1ENR_TIM4EN;\n"
      "  TIM3->PSC = 71;\n  TIM3->ARR = 999;\n  TIM3->CR1 = TIM_CR1_CEN;\n"
      "  TIM4->PSC = 7199;\n  TIM4->ARR = 6;\n  TIM4->CR1 = TIM_CR1_CEN;\n"
      "  TIM1->PSC = 35;\n  TIM1->ARR = 2999;\n  TIM1->CR1 = TIM_CR1_CEN;\n"
      "  USART1->BRR = 625;\n  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;\n"
      "  SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_BR_2 | SPI_CR1_SPE;\n";
  if (adc)
    s += "  RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6;\n  RCC->APB2ENR |= RCC_APB2ENR_ADC1EN;\n"
         "  RCC->AHBENR |= RCC_AHBENR_DMA1EN;\n  GPIOA->CRL &= ~0xFu;\n  ADC1->SMPR2 = 7;\n"
         "  ADC1->CR2 = ADC_CR2_ADON;\n  delay_us(10);\n";
  if (i2c)
    s += "  RCC->APB1ENR |= RCC_APB1ENR_I2C1EN;\n  GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0xFF000000u;\n"
         "  I2C1->CR1 = I2C_CR1_SWRST;\n  I2C1->CR1 = 0;\n  I2C1->CR2 = 36;\n  I2C1->CCR = 180;\n"
         "  I2C1->TRISE = 37;\n  I2C1->CR1 = I2C_CR1_PE;\n";
  s += "  while (1) {\n    while (!(TIM3->SR & TIM_SR_UIF)) {}\n    TIM3->SR = 0;\n    n3++;\n"
       "    TIM2->PSC = 0;\n    TIM2->ARR = 431;\n    TIM2->CR1 = TIM_CR1_OPM | TIM_CR1_CEN;\n"
       "    while (TIM2->CR1 & TIM_CR1_CEN) {}\n    nopm++;\n    if (n3 % 3 == 0) {\n"
       "      while (!(TIM4->SR & TIM_SR_UIF)) {}\n      TIM4->SR = 0;\n      n4++;\n"
       "      while (!(TIM1->SR & TIM_SR_UIF)) {}\n      TIM1->SR = ~TIM_SR_UIF;\n      n1++;\n    }\n"
       "    USART1->DR = 'a' + n3 % 26;\n    while (!(USART1->SR & USART_SR_TC)) {}\n    ntx++;\n"
       "    SPI1->DR = n3 & 0xFF;\n    while (!(SPI1->SR & SPI_SR_RXNE)) {}\n    rx = SPI1->DR;\n"
       "    while (SPI1->SR & SPI_SR_BSY) {}\n    nspi++;\n    while (!(RCC->CR & 2u)) {}\n    nrcc++;\n";
  if (adc)
    s += "    ADC1->CR2 |= ADC_CR2_ADON;\n    while (!(ADC1->SR & ADC_SR_EOC)) {}\n    rx = ADC1->DR;\n    nadc++;\n"
         "    DMA1_Channel1->CCR = 0;\n    DMA1_Channel1->CPAR = (uint32_t)&ADC1->DR;\n"
         "    DMA1_Channel1->CMAR = (uint32_t)buf;\n    DMA1_Channel1->CNDTR = 4;\n"
         "    DMA1_Channel1->CCR = DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0 | DMA_CCR1_MINC | DMA_CCR1_EN;\n"
         "    ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_CONT | ADC_CR2_DMA;\n    ADC1->CR2 |= ADC_CR2_ADON;\n"
         "    while (!(DMA1->ISR & DMA_ISR_TCIF1)) {}\n    DMA1->IFCR = DMA_IFCR_CTCIF1;\n"
         "    ADC1->CR2 = ADC_CR2_ADON;\n    ndma++;\n";
  if (i2c)
    s += "    I2C1->CR1 |= I2C_CR1_START;\n    while (!(I2C1->SR1 & I2C_SR1_SB)) {}\n    I2C1->DR = 0x90;\n"
         "    while (!(I2C1->SR1 & (I2C_SR1_ADDR | I2C_SR1_AF))) {}\n"
         "    if (I2C1->SR1 & I2C_SR1_AF) I2C1->SR1 &= ~I2C_SR1_AF;\n    else rx = I2C1->SR2;\n"
         "    I2C1->CR1 |= I2C_CR1_STOP;\n    while (I2C1->SR2 & I2C_SR2_BUSY) {}\n    ni2c++;\n";
  return s + "  }\n}\n";
}

// The keypad scanned at a pace set by TIM3's polled update flag, each key counted once it
// stayed for `steady` scans; settle: the row's settle (a one-pulse TIM2 by default).
std::string pacedScan(int steady, const std::string &settle = "TIM2->CR1 = TIM_CR1_OPM | TIM_CR1_CEN;\n"
                                                              "    while (TIM2->CR1 & TIM_CR1_CEN) {}") {
  return "#include \"stm32f10x.h\"\nvolatile int keys, scans, last = -1;\nint main(void) {\n"
         "  SystemClock_Config();\n  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;\n"
         "  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n"
         "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM3EN;\n"
         "  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;\n  GPIOA->ODR |= 0xFu;\n"
         "  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x66660000u;\n  GPIOB->BSRR = 0xF000u;\n"
         "  TIM2->PSC = 0;\n  TIM2->ARR = 431;\n  TIM3->PSC = 71;\n  TIM3->ARR = 4999;\n  TIM3->CR1 = TIM_CR1_CEN;\n"
         "  int stable = -1, same = 0, was = -1;\n  while (1) {\n"
         "    while (!(TIM3->SR & TIM_SR_UIF)) {}\n    TIM3->SR = 0;\n    scans++;\n    int key = -1;\n"
         "    for (int r = 0; r < 4; r++) {\n      GPIOB->BSRR = 0x10000000u << r;\n    " + settle + "\n"
         "      int idr = GPIOA->IDR & 0xF;\n      GPIOB->BSRR = 0x1000u << r;\n"
         "      for (int c = 0; c < 4; c++)\n        if (!(idr & (1 << c))) key = 4 * r + c;\n    }\n"
         "    if (key == was) {\n      if (same < " + std::to_string(steady) + ") same++;\n"
         "      else if (key != stable) {\n        stable = key;\n        if (key >= 0) {\n          keys++;\n"
         "          last = key;\n        }\n      }\n    } else {\n      was = key;\n      same = 0;\n    }\n"
         "  }\n}\n";
}

std::vector<PassCase> passCases() {
  const std::string held = "lab.lab6.keyScript";
  const std::string bsrrOn = "GPIOB->BSRR = 0x10000000u << r", bsrrOff = "GPIOB->BSRR = 0x1000u << r";
  const std::string idr = "GPIOA->IDR", dwt = "DWT->CYCCNT", up = "k", down = "3 - k";
  std::vector<PassCase> out = {
      // Inputs only a port's capture logs: a floating PB12, the generator, the amplifier.
      {"leds: PB13 set again and again, PB12 floating", Stand::leds,
       writeWait("", "GPIOB->BSRR = 1u << 13;", kForever), 150},
      {"leds: HAL_GPIO_WritePin in a tick wait, PB12 floating", Stand::leds,
       writeWait("  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);\n",
                 "HAL_GPIO_WritePin(GPIOC, GPIO_PIN_13, GPIO_PIN_SET);", kTickWait),
       150},
      {"trAmp: PA5 cleared in a tick wait beside the Schmitt trigger's PA0", Stand::trAmp,
       writeWait("  GPIOA->CRL = (GPIOA->CRL & ~(0xFu << 20)) | (0x3u << 20);\n", "GPIOA->BRR = 1u << 5;",
                 "    uint32_t t0 = HAL_GetTick();\n    while (HAL_GetTick() - t0 < 10) GPIOA->BRR = 1u << 5;\n"),
       100, {}, std::string("tr_schmitt"), false},
      {"scope: PB5 written in a tick wait, the generator on PB0 and PB1", Stand::scope,
       writeWait("  GPIOB->CRL = (GPIOB->CRL & ~(0xFu << 20)) | (0x3u << 20);\n", "GPIOB->BRR = 1u << 5;",
                 "    uint32_t t0 = HAL_GetTick();\n    while (HAL_GetTick() - t0 < 7) GPIOB->BRR = 1u << 5;\n"),
       120, {{"gen1.on", "true"}, {"gen1.freq", "1234.5"}, {"gen2.on", "true"}, {"gen2.freq", "310"}}},
      {"keypad: port A written again and again, the columns floating, a key latched", Stand::keypad,
       writeWait("  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;\n", "GPIOA->BSRR = 1u << 8;", kForever), 100,
       {{held, "30:5:0"}}},
      // Counts made at every read.
      {"keypad: IDR read forever across a short", Stand::keypad,
       writeWait(kShortRows, "(void)GPIOA->IDR;", kForever), 100, {{held, "30:0:0,30:4:0"}}},
      {"keypad: a column read by HAL_GPIO_ReadPin in tick waits across a short", Stand::keypad,
       writeWait(kShortRows, "n += GPIOA->IDR & 1u;",
                 "    uint32_t t0 = HAL_GetTick();\n"
                 "    while (HAL_GetTick() - t0 < 3) (void)HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_0);\n"),
       150, {{held, "20:0:60,20:4:100,70:9:0,70:13:0"}}},
      // Waits bounded by a count of their own turns.
      {"sonar: the echo timed by counting turns, each wait bounded", Stand::sonar,
       "#include \"stm32f10x.h\"\nvolatile uint32_t spins, cm, lost;\nint main(void) {\n  SystemClock_Config();\n"
       "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x42u;\n  while (1) {\n"
       "    GPIOA->BSRR = 1u;\n    for (volatile int i = 0; i < 60; i++) {}\n    GPIOA->BRR = 1u;\n"
       "    uint32_t k = 0;\n    while (!(GPIOA->IDR & 2u)) { if (++k > 20000u) break; }\n"
       "    spins = 0;\n    while (GPIOA->IDR & 2u) { if (++spins > 90000u) { lost++; break; } }\n"
       "    cm = spins * 22u / 72u / 58u;\n    uint32_t t0 = HAL_GetTick();\n    while (HAL_GetTick() - t0 < 30u) {}\n"
       "  }\n}\n",
       200, {{"lab.lab5.sonarCm", "73"}}},
      {"adc: DMA's flags and CNDTR polled while ADC1 converts into a ring", Stand::adc,
       "#include \"stm32f10x.h\"\nvolatile uint16_t buf[16];\nvolatile uint32_t halves, polls, low;\n"
       "int main(void) {\n  SystemClock_Config();\n  RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6;\n"
       "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;\n  RCC->AHBENR |= RCC_AHBENR_DMA1EN;\n"
       "  GPIOA->CRL &= ~0xFu;\n  DMA1_Channel1->CPAR = (uint32_t)&ADC1->DR;\n"
       "  DMA1_Channel1->CMAR = (uint32_t)buf;\n  DMA1_Channel1->CNDTR = 16;\n"
       "  DMA1_Channel1->CCR = DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0 | DMA_CCR1_MINC | DMA_CCR1_CIRC | DMA_CCR1_EN;\n"
       "  ADC1->SMPR2 = 5;\n  ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_CONT | ADC_CR2_DMA;\n  delay_us(10);\n"
       "  ADC1->CR2 |= ADC_CR2_ADON;\n  while (1) {\n    while (!(DMA1->ISR & DMA_ISR_HTIF1)) polls++;\n"
       "    DMA1->IFCR = DMA_IFCR_CHTIF1;\n    halves++;\n    while (DMA1_Channel1->CNDTR > 4) {}\n"
       "    low += buf[3];\n  }\n}\n",
       60, {{"adc.vin", "1.234"}}},
      {"leds: PC13 blinked with busy loops of a volatile count", Stand::leds,
       "#include \"stm32f10x.h\"\nint main(void) {\n  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;\n"
       "  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);\n  while (1) {\n    GPIOC->ODR ^= 1u << 13;\n"
       "    for (volatile uint32_t i = 0; i < 3000u; i++) {}\n  }\n}\n",
       120},
      // Scanners that never pause: the rows' edges, the keys' presses and shorts.
      {"keypad: open-drain rows by BSRR, a DWT debounce", Stand::keypad,
       scanner("0x66660000u", bsrrOn, bsrrOff, idr, up, dwt, 10), 260, {{held, "30:5:70,150:14:40"}}},
      {"keypad: push-pull rows by ODR from the last, two keys of a column held", Stand::keypad,
       scanner("0x33330000u", "GPIOB->ODR = (GPIOB->ODR | 0xF000u) & ~(0x1000u << r)", "GPIOB->ODR |= 0xF000u",
               idr, down, dwt, 20),
       260, {{held, "20:1:90,40:9:60,180:6:30"}}},
      {"keypad: open-drain rows by HAL, the columns by pin, a tick debounce", Stand::keypad,
       scanner("0x66660000u", "HAL_GPIO_WritePin(GPIOB, 0x1000 << r, GPIO_PIN_RESET)",
               "HAL_GPIO_WritePin(GPIOB, 0x1000 << r, GPIO_PIN_SET)",
               "HAL_GPIO_ReadPin(GPIOA, 1) | HAL_GPIO_ReadPin(GPIOA, 2) << 1 | HAL_GPIO_ReadPin(GPIOA, 4) << 2 | "
               "HAL_GPIO_ReadPin(GPIOA, 8) << 3",
               up, "HAL_GetTick()", 15),
       220, {{held, "30:10:80"}, {"lab.lab6.bounce", "true"}}},
      {"keypad: each row settled by the cycle counter, the count kept in every turn", Stand::keypad,
       [&] {
         std::string code = scanner("0x66660000u", bsrrOn, bsrrOff, idr, up, "t", 10,
                                    "uint32_t s0 = DWT->CYCCNT; while (DWT->CYCCNT - s0 < 360u) {}");
         const std::string turn = "    int now = scan();\n";
         code.insert(code.find(turn) + turn.size(), "    uint32_t t = DWT->CYCCNT;\n");
         const std::string first = "uint32_t since = t;";
         return code.replace(code.find(first), first.size(), "uint32_t since = DWT->CYCCNT;");
       }(),
       200, {{held, "30:7:60,120:11:50"}}},
      {"keypad: columns left floating, their noise read", Stand::keypad,
       [&] {
         std::string code = scanner("0x66660000u", bsrrOn, bsrrOff, idr, up, dwt, 10);
         const std::string pulled = "0x8888u;\n  GPIOA->ODR |= 0xFu;";
         return code.replace(code.find(pulled), pulled.size(), "0x4444u;");
       }(),
       200, {{held, "40:2:50"}}},
      {"keypad: rows let go as floating inputs, BRR to drive", Stand::keypad,
       scanner("0x44440000u",
               "GPIOB->CRH = (GPIOB->CRH & ~(0xFu << (16 + 4 * r))) | (0x6u << (16 + 4 * r)); GPIOB->BRR = 0x1000u << r",
               "GPIOB->CRH = (GPIOB->CRH & ~(0xFu << (16 + 4 * r))) | (0x4u << (16 + 4 * r))", idr, up, dwt, 10),
       200, {{held, "40:15:50"}}},
      // A capture on an input nothing drives.
      {"leds: TIM2 capturing PA0 floating", Stand::leds, capturePoll(""), 600},
      // I2C1 polled through back-to-back transfers: the pin logs of SCL and SDA, the chip's
      // read counts and the stand's readouts.
      {"mpu6050: 6 registers read back to back at 400 kHz, tilted", Stand::mpu6050,
       backToBack(0x68, 0x3B, 6, true, true), 120, {{"lab.lab6.roll", "35"}, {"lab.lab6.pitch", "-12"}}},
      {"i2c: the temperature read back to back at 100 kHz", Stand::i2c, backToBack(0x48, 0, 2, false, false), 60},
      {"scope: TIM2 capturing PA0 pulled up", Stand::scope,
       capturePoll("  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x8u;\n  GPIOA->BSRR = 1u;\n"), 300},
      {"leds: TIM2 capturing PA0 pulled down", Stand::leds,
       capturePoll("  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x8u;\n  GPIOA->BRR = 1u;\n"), 300},
      // Pins the stand wires but nothing drives: the terminal's stand's PA1, the bus stand's
      // PB8 unless remapped, PB0 while the generator is off; and the bus stand's receive pin,
      // which its transceiver holds high.
      {"uart: TIM2 capturing PA1 pulled up", Stand::uart,
       capturePoll("  GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x80u;\n  GPIOA->BSRR = 2u;\n", 2, 2), 300},
      {"can: TIM4 capturing PB8 floating", Stand::can, capturePoll("", 4, 3), 600},
      {"can: TIM1 capturing PA11, pulled down and held recessive by the transceiver", Stand::can,
       capturePoll("  GPIOA->CRH = (GPIOA->CRH & ~0xF000u) | 0x8000u;\n  GPIOA->BRR = 1u << 11;\n", 1, 4), 300},
      {"scope: TIM3 capturing PB0 pulled down, the generator off", Stand::scope,
       capturePoll("  GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x8u;\n  GPIOB->BRR = 1u;\n", 3, 3), 300},
  };
  // Lines a wired device drives, between its own edges: the terminal typing into PA10, the
  // HC-05 answering on PA3, the sensor answering on RO.
  PassCase typed{"uart: the terminal typing into TIM1 CH3 on PA10, polled", Stand::uart,
                 deviceCapture(1, 3, 1, 0, 0, false, kPa10Float, ""), 200};
  typed.send = "The quick brown fox 0123456789\r\n";
  typed.stepped = true;
  out.push_back(typed);
  PassCase typedIrq{"uart: the terminal typing into TIM1 CH3's interrupt on PA10, a delay in main", Stand::uart,
                    deviceCapture(1, 3, 0, 71, 3, true, kPa10Up, "    HAL_Delay(2);\n    sent++;\n"), 200};
  typedIrq.send = "status\r\n";
  typedIrq.stepped = true;
  typedIrq.passes = false;  // main only sleeps in HAL_Delay: no turn to pass over
  out.push_back(typedIrq);
  // The receiver's IDLE flag after a typed packet, waited on in SR and in the interrupt.
  const std::string idleHead =
      "#include \"stm32f10x.h\"\n\nvolatile int packets = 0, bytes = 0, last = 0;\n\n"
      "void USART1_IRQHandler(void) {\n  uint32_t sr = USART1->SR;\n  int c = USART1->DR;\n"
      "  if (sr & USART_SR_RXNE) { bytes++; last = c; }\n  if (sr & USART_SR_IDLE) packets++;\n}\n\n"
      "int main(void) {\n  SystemClock_Config();\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;\n"
      "  GPIOA->CRH = (GPIOA->CRH & ~0xFF0u) | 0x4B0u;\n  USART1->BRR = 7500;\n";
  PassCase idlePoll{"uart: IDLE after a typed packet, polled in SR", Stand::uart,
                    idleHead +
                        "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;\n  while (1) {\n"
                        "    while (!(USART1->SR & (USART_SR_RXNE | USART_SR_IDLE))) {}\n"
                        "    uint32_t sr = USART1->SR;\n    int c = USART1->DR;\n"
                        "    if (sr & USART_SR_RXNE) { bytes++; last = c; }\n"
                        "    if (sr & USART_SR_IDLE) { packets++; USART1->DR = '0' + packets; }\n  }\n}\n",
                    150};
  idlePoll.send = "The quick brown fox\r\n";
  idlePoll.stepped = true;
  out.push_back(idlePoll);
  PassCase idleIrq{"uart: IDLE after a typed packet, in the interrupt, a flag waited on in main", Stand::uart,
                   idleHead +
                       "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE | "
                       "USART_CR1_IDLEIE;\n  NVIC_EnableIRQ(USART1_IRQn);\n  while (1) {\n"
                       "    while (packets == 0) {}\n    USART1->DR = '!';\n    packets = 0;\n  }\n}\n",
                   150};
  idleIrq.send = "status\r\n";
  idleIrq.stepped = true;
  out.push_back(idleIrq);
  // The MPU6050's DATA_RDY and FIFO_COUNT polled over I2C1 at 100 samples/s.
  out.push_back({"mpu6050: DATA_RDY and FIFO_COUNT polled", Stand::mpu6050,
      "#include \"stm32f10x.h\"\n"
      "\n"
      "#define MPU 0x68\n"
      "volatile int ready = 0, polls = 0, fifo = 0;\n"
      "\n"
      "void i2c_init(void) {\n"
      "    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
      "    RCC->APB1ENR |= RCC_APB1ENR_I2C1EN;\n"
      "    GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0xFF000000u;   /* AF open drain */\n"
      "    I2C1->CR1 = I2C_CR1_SWRST;\n"
      "    I2C1->CR1 = 0;\n"
      "    I2C1->CR2 = 36;                                /* PCLK1 = 36 MHz */\n"
      "    I2C1->CCR = I2C_CCR_FS | 30;                   /* 400 kHz */\n"
      "    I2C1->TRISE = 11;\n"
      "    I2C1->CR1 = I2C_CR1_PE;\n"
      "}\n"
      "\n"
      "int i2c_addr(int a) {                              /* 1 — ACK, 0 — NACK */\n"
      "    I2C1->CR1 |= I2C_CR1_START;\n"
      "    while (!(I2C1->SR1 & I2C_SR1_SB)) {}\n"
      "    I2C1->DR = a;\n"
      "    while (!(I2C1->SR1 & (I2C_SR1_ADDR | I2C_SR1_AF))) {}\n"
      "    if (I2C1->SR1 & I2C_SR1_AF) {\n"
      "        I2C1->SR1 = ~I2C_SR1_AF;\n"
      "        I2C1->CR1 |= I2C_CR1_STOP;\n"
      "        return 0;\n"
      "    }\n"
      "    return 1;\n"
      "}\n"
      "\n"
      "void i2c_clear_addr(void) {\n"
      "    uint32_t s = I2C1->SR1;                        /* ADDR clears by reading */\n"
      "    s = I2C1->SR2;                                 /* SR1, then SR2 */\n"
      "}\n"
      "\n"
      "void i2c_put(int b) {\n"
      "    while (!(I2C1->SR1 & I2C_SR1_TXE)) {}\n"
      "    I2C1->DR = b;\n"
      "    while (!(I2C1->SR1 & I2C_SR1_BTF)) {}\n"
      "}\n"
      "\n"
      "void mpu_set(int reg, int v) {\n"
      "    if (!i2c_addr(MPU << 1)) return;\n"
      "    i2c_clear_addr();\n"
      "    i2c_put(reg);\n"
      "    i2c_put(v);\n"
      "    I2C1->CR1 |= I2C_CR1_STOP;\n"
      "}\n"
      "\n"
      "uint8_t buf[14];\n"
      "\n"
      "int mpu_get(int reg, int n) {\n"
      "    if (!i2c_addr(MPU << 1)) return 0;\n"
      "    i2c_clear_addr();\n"
      "    i2c_put(reg);                                  /* the register pointer */\n"
      "    I2C1->CR1 |= I2C_CR1_ACK;\n"
      "    if (!i2c_addr((MPU << 1) | 1)) return 0;       /* a repeated START */\n"
      "    if (n == 1) I2C1->CR1 &= ~I2C_CR1_ACK;\n"
      "    i2c_clear_addr();\n"
      "    if (n == 1) I2C1->CR1 |= I2C_CR1_STOP;\n"
      "    for (int i = 0; i < n; i++) {\n"
      "        while (!(I2C1->SR1 & I2C_SR1_RXNE)) {}\n"
      "        if (n > 1 && i == n - 2) {                 /* the last byte gets a NACK */\n"
      "            I2C1->CR1 &= ~I2C_CR1_ACK;\n"
      "            I2C1->CR1 |= I2C_CR1_STOP;\n"
      "        }\n"
      "        buf[i] = I2C1->DR;\n"
      "    }\n"
      "    return 1;\n"
      "}\n"
      "\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    i2c_init();\n"
      "    mpu_set(0x6B, 0x00);\n"
      "    delay_us(50);\n"
      "    delay_ms(10);\n"
      "    mpu_set(0x19, 9);\n"
      "    delay_us(50);\n"
      "    mpu_set(0x1A, 3);\n"
      "    delay_us(50);\n"
      "    mpu_set(0x38, 0x01);\n"
      "    delay_us(50);\n"
      "    mpu_set(0x23, 0x08);\n"
      "    delay_us(50);\n"
      "    mpu_set(0x6A, 0x40);\n"
      "    delay_us(50);\n"
      "    while (1) {\n"
      "        polls++;\n"
      "        if (mpu_get(0x3A, 1) && (buf[0] & 1)) ready++;\n"
      "        delay_us(20);\n"
      "        if (mpu_get(0x72, 2)) fifo = (buf[0] << 8) | buf[1];\n"
      "        delay_us(20);\n"
      "    }\n"
      "}\n"
      "", 200});
  // USART2's IDLE after the sensor's answer on RO, waited on beside RXNE.
  out.push_back({"modbus: IDLE after the sensor's answer, polled beside RXNE", Stand::modbus,
      "#include \"stm32f10x.h\"\n"
      "\n"
      "volatile int packets = 0, bytes = 0;\n"
      "\n"
      "void put2(int c) { while (!(USART2->SR & USART_SR_TXE)) {} USART2->DR = c; }\n"
      "\n"
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n"
      "  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;\n"
      "  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B20u;\n"
      "  GPIOA->BSRR = GPIO_BSRR_BR1;\n"
      "  USART2->BRR = 3750;\n"
      "  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;\n"
      "  while (1) {\n"
      "    GPIOA->BSRR = GPIO_BSRR_BS1;\n"
      "    put2(1); put2(3); put2(0); put2(0); put2(0); put2(2); put2(0xC4); put2(0x0B);\n"
      "    while (!(USART2->SR & USART_SR_TC)) {}\n"
      "    GPIOA->BSRR = GPIO_BSRR_BR1;\n"
      "    (void)USART2->DR;\n"
      "    while (!(USART2->SR & USART_SR_IDLE)) {\n"
      "      if (USART2->SR & USART_SR_RXNE) { (void)USART2->DR; bytes++; }\n"
      "    }\n"
      "    (void)USART2->DR;\n"
      "    packets++;\n"
      "    delay_ms(40);\n"
      "  }\n"
      "}\n"
      "", 200});
  PassCase at{"bt: the HC-05's answers into TIM2 CH4 on PA3, polled beside the AT loop", Stand::bt,
              deviceCapture(2, 4, 1, 71, 0, false, kUsart2, ""), 200};
  at.code.replace(at.code.find("  while (1) {\n"), 14, "  while (1) {\n    put2('A');\n    put2('T');\n    put2('\\r');\n    put2('\\n');\n");
  at.stepped = true;
  out.push_back(at);
  PassCase ro{"modbus: the sensor's answers on RO into TIM2 CH4's interrupt", Stand::modbus,
              deviceCapture(2, 4, 1, 71, 0, true, kRs485, kModbusPoll), 200};
  ro.stepped = true;
  out.push_back(ro);
  // A lab model's line into a capture interrupt, with main spinning, sleeping or polling.
  PassCase dht{"dht22: the answer's falls into TIM2 CH2's interrupt, PA1 let go as open drain, a spin",
               Stand::dht22, modelCapture(true, false, ""), 1150};
  dht.stepped = true;
  out.push_back(dht);
  PassCase dhtWfi{"dht22: the answer's falls into TIM2 CH2's interrupt, PA1 an input, __WFI", Stand::dht22,
                  modelCapture(true, true, "      __WFI();\n"), 1150};
  dhtWfi.stepped = true;
  dhtWfi.passes = false;
  out.push_back(dhtWfi);
  PassCase kp{"keypad: a column's bounce into TIM2 CH1's interrupt, a spin", Stand::keypad,
              modelCapture(false, false, "    if (n > 1000) n = 0;\n"), 300,
              {{"lab.lab6.keyScript", "30:0:60,150:0:40,220:4:30"}}};
  kp.stepped = true;
  out.push_back(kp);
  PassCase kpWfi{"keypad: a column's bounce into TIM2 CH1's interrupt, __WFI", Stand::keypad,
                 modelCapture(false, false, "    __WFI();\n"), 300, {{"lab.lab6.keyScript", "30:0:60,150:0:40"}}};
  kpWfi.stepped = true;
  kpWfi.passes = false;
  out.push_back(kpWfi);
  for (const char *wait : {"", "__WFI();"}) {
    PassCase hx{std::string("hx711: DOUT's falls into TIM3 CH3's interrupt, fast rate, ") + (*wait ? "__WFI" : "a spin"),
                Stand::hx711, hxCapture(wait), 120, {{"lab.lab7.fastRate", "true"}}};
    hx.stepped = true;
    hx.passes = !*wait;
    out.push_back(hx);
  }
  PassCase knob{"encStep: the knob's A into TIM2 CH1's interrupt, bouncing, a spin", Stand::encStep,
                capturePoll("", 2, 1), 300, {{"lab.knobRpm", "45"}, {"lab.knobBounce", "true"}}};
  knob.stepped = true;
  out.push_back(knob);
  PassCase sonar{"sonar: TRIG from TIM2 CH1, the echoes polled", Stand::sonar, kSonarTimerTrig, 100};
  sonar.stepped = true;
  out.push_back(sonar);
  // CAN1's registers waited on: stuck in initialisation, and the sensor's frames answered.
  out.push_back({"can: CAN1 left in initialisation, TME0 waited for", Stand::can, exampleCode("can_init_stuck"), 300});
  out.push_back({"can: CAN1's FIFO and mailbox waited on", Stand::can, canWaits(), 400});
  // The shaft's encoder polled through TIM2 and the pins while the rotor rests between bursts.
  out.push_back({"encStep: the shaft's encoder polled between bursts of steps", Stand::encStep, shaftStepsPoll(), 300,
                 {{"lab.encSrc", "shaft"}}});
  // Every stand: both input ports written with the levels they have in a tick wait, the
  // stand's own inputs (and a noisy or bouncing one where the bench has it) moving.
  const std::string code = writeWait("", "GPIOA->BRR = 1u << 15;\n    GPIOB->BRR = 1u << 15;",
                                     "    uint32_t t0 = HAL_GetTick();\n    while (HAL_GetTick() - t0 < 4) {\n"
                                     "      GPIOA->BRR = 1u << 15;\n      GPIOB->BRR = 1u << 15;\n    }\n");
  for (int k = 0; k < kStandCount; ++k) {
    const Stand st = static_cast<Stand>(k);
    PassCase c{std::string(standName(st)) + ": ports A and B written with their own levels", st, code, 40};
    if (st == Stand::encStep) c.sets = {{"lab.knobRpm", "30"}, {"lab.knobBounce", "true"}};
    if (st == Stand::irNec) c.sets = {{"lab.lab7.irNoise", "true"}};
    if (st == Stand::scope) c.sets = {{"gen1.on", "true"}, {"gen1.freq", "310"}};
    // The amplifier vouches for PA0 only up to its last forward read.
    c.passes = st != Stand::trAmp;
    out.push_back(std::move(c));
    // Every kind of status bit waited on, on every stand: the waits end at the flag's own
    // tick whatever the stand's models answer for their pins.
    out.push_back({std::string(standName(st)) + ": every kind of status bit waited on", st, statusWaits(st), 45,
                   c.sets});
  }
  // Scans paced by TIM3's polled flag, the rows settled by a one-pulse TIM2 or the cycle
  // counter, keys tapped and held: a wait passed over as a repeated turn ends at the flag.
  out.push_back({"keypad: a scan paced by TIM3's flag, a one-pulse TIM2 settle", Stand::keypad, pacedScan(3), 300,
                 {{held, "20:1:60,120:9:40,200:0:50"}}});
  out.push_back({"keypad: a scan paced by TIM3's flag, a cycle-counter settle", Stand::keypad,
                 pacedScan(4, "uint32_t s0 = DWT->CYCCNT;\n      while (DWT->CYCCNT - s0 < 360u) {}"), 300,
                 {{held, "30:5:80,170:14:60"}}});
  out.push_back({"keypad: no pause, each row settled by a one-pulse TIM2", Stand::keypad,
                 scanner("0x66660000u", bsrrOn, bsrrOff, idr, up, dwt, 10,
                         "RCC->APB1ENR |= RCC_APB1ENR_TIM2EN; TIM2->PSC = 0; TIM2->ARR = 431; "
                         "TIM2->CR1 = TIM_CR1_OPM | TIM_CR1_CEN; while (TIM2->CR1 & TIM_CR1_CEN) {}"),
                 220, {{held, "30:6:70,140:13:50"}}});
  return out;
}

}  // namespace

// The pass over idle loop turns leaves everything a user sees as running every turn does.
TEST(BoardSpeed, PassOverIdleTurnsShowsWhatEveryTurnShows) {
  for (const PassCase &c : passCases()) {
    SCOPED_TRACE(c.id);
    for (const bool timed : {false, true}) {
      SCOPED_TRACE(timed ? "window frames" : "bench frames");
      const PassRun on = runPassCase(c, true, timed), off = runPassCase(c, false, timed);
      if (c.passes) {
        EXPECT_GT(on.spun, 0);
      }
      EXPECT_EQ(off.spun, 0);
      EXPECT_EQ(on.text, off.text);
      if (c.stepped) EXPECT_EQ(on.text, runPassCase(c, false, timed, true).text);
    }
  }
}

// The stepper's motion, not stepped while the rotor rests, and the knob asked only at its
// crossings read in the session's frames, whole and timed, as every part stepped on every
// access does: the machine, every pin log, the readouts, the side panel and the devices.
TEST(BoardSpeed, StepperAndKnobReadAsSteppedThroughout) {
  const std::vector<PassCase> cases = {
      {"enc_poll", Stand::encStep, exampleCode("enc_poll"), 300, {}, "enc_poll"},
      {"enc_follow, the knob at 90 rpm and eighth steps", Stand::encStep, exampleCode("enc_follow"), 300,
       {{"lab.knobRpm", "90"}, {"lab.microIdx", "2"}}, "enc_follow"},
      {"steps now and then, EN toggled", Stand::encStep, enStepsPoll(), 300, {{"lab.knobRpm", "-30"}}},
      {"steps now and then, EN toggled, the shaft's encoder polled", Stand::encStep, enStepsPoll(), 300,
       {{"lab.encSrc", "shaft"}}},
      {"bursts of steps each way, the shaft's encoder polled through TIM2 and the pins", Stand::encStep,
       shaftStepsPoll(), 300, {{"lab.encSrc", "shaft"}, {"lab.microIdx", "1"}}},
      {"TIM1's steps, DIR and EN let go with port B's clock", Stand::encStep, fixture("step_clock_en.c"), 200,
       {{"lab.encSrc", "shaft"}}},
  };
  for (const PassCase &c : cases) {
    SCOPED_TRACE(c.id);
    for (const bool timed : {false, true}) {
      SCOPED_TRACE(timed ? "window frames" : "bench frames");
      EXPECT_EQ(runPassCase(c, false, timed, false).text, runPassCase(c, false, timed, true).text);
    }
  }
}

// The pass over idle loops leaves the runs of loops that wait on counts and store them, and
// of loops that poll I2C1 through its transfers, as every turn run does.
TEST(BoardSpeed, IdlePassOverCountsChangesNothing) {
  int compared = 0;
  for (const ShortcutCase &c : shortcutCases()) {
    const bool counts = c.id.find("knob") != std::string::npos || c.id.find("servo bit-banged") != std::string::npos;
    if (!counts && c.stand != Stand::i2c && c.stand != Stand::mpu6050) continue;
    EXPECT_EQ(hex(runShortcutCase(c, false, false)), hex(runShortcutCase(c, false))) << c.id;
    ++compared;
  }
  EXPECT_EQ(compared, 21);
}

namespace {

// A run cut into calls of runUntil anywhere: `budget` instructions each (with the pass over
// idle loops off when pass is false), to the same end; reduced to what it leaves: the
// machine, every pin log, the registers, the wired devices and their bus lines.
uint64_t runSliced(const ShortcutCase &c, int64_t budget, bool pass = true) {
  LabModels lab;
  Digest d(false);
  SignalGen gen;
  Board board(gen, c.stand);
  c.setup(board, gen);
  gen.resetRun();
  board.enableCapture();
  Program program = compileC(c.code);
  Machine m(program, board);
  m.passWaits = pass;
  const int64_t end = c.runs * 10 * kMs;
  for (int i = 0; i < 10'000'000 && m.state == VmState::ready && m.cycles < end; ++i)
    m.runUntil(end, budget);
  digestFrame(d, m, board, 0);
  for (int64_t g : m.globals) d << g;
  for (const BoardHint &h : board.takeHints()) d << h.key;
  for (const EdgeLog &l : board.capture->logs) digestLog(d, l);
  digestRegisters(d, board);
  digestDevices(d, board, false);
  return d.value();
}

}  // namespace

// I2C1 asked for a START while the lines still rise after a STOP (back-to-back transfers)
// begins it at the tick both pass VIH, whenever the program or a catch-up looks: runs cut
// anywhere end alike, with the pass over idle loops on and off.
TEST(BoardSpeed, I2cStartAfterStopWhateverTheFraming) {
  int compared = 0;
  for (const ShortcutCase &c : shortcutCases()) {
    if (c.stand != Stand::i2c && c.stand != Stand::mpu6050) continue;
    if (c.code.find("I2C1->CR1 |= I2C_CR1_STOP") == std::string::npos) continue;
    SCOPED_TRACE(c.id);
    ShortcutCase shortRun = c;
    shortRun.runs = 4;
    const uint64_t whole = runSliced(shortRun, int64_t{1} << 40);
    for (const int64_t budget : {int64_t{777}, int64_t{4'093}, int64_t{150'000}})
      EXPECT_EQ(hex(runSliced(shortRun, budget)), hex(whole)) << budget;
    EXPECT_EQ(hex(runSliced(shortRun, 1'009, false)), hex(whole));
    ++compared;
  }
  EXPECT_GE(compared, 5);
}
