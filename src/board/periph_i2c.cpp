// I2C1: registers, configuration checks, the electrical drive of the two lines and
// the bit engine that carries START, bytes and STOP out in simulated time.
#include "board/periph_i2c.h"

#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {
// These masks are for CR1 and the next line's are for SR1. Values repeat between the two sets (kPe
// and kSb are both 1), so a mask only makes sense against its own register.
constexpr int kPe = 1, kStart = 1 << 8, kStop = 1 << 9, kAck = 1 << 10, kSwrst = 1 << 15;
constexpr int kSb = 1, kAddr = 2, kBtf = 4, kRxne = 1 << 6, kTxe = 1 << 7, kAf = 1 << 10;
// Simulated time runs at 72 ticks per microsecond whatever the core clock is. Register timings are
// converted to ticks and electrical values in seconds are multiplied by this.
constexpr double kTicksPerS = 72e6;
// In ticks: 0.3 µs from an SCL fall until a slave's new SDA level goes onto the line.
constexpr double kSlaveDelay = 21.6;

std::string hex2(int v) {
  static const char d[] = "0123456789ABCDEF";
  return std::string("0x") + d[(v >> 4) & 15] + d[v & 15];
}
std::string num(double v) { return base::itos(static_cast<int64_t>(std::llround(v))); }
}  // namespace

// The bus keeps pointers to this object's own members, so a copied or moved I2cPeriph would still
// point at the devices of the old one.
I2cPeriph::I2cPeriph(Board &b) : board(b) { slaves.devices = {&sensor, &eeprom}; }

// ---- Timing and electrical values ----

double I2cPeriph::pclk1() const { return board.clockMhz == 72 ? 36 : board.clockMhz; }

static bool fastMode(int ccr) { return (ccr & 0x8000) != 0; }
static bool duty(int ccr) { return (ccr & 0x4000) != 0; }

// The bit engine asks at every step: worked out once per CCR and clock.
[[gnu::always_inline]] inline void I2cPeriph::timesFor() const {
  // CCR and the clock are the whole cache key. A new input to timesWorkOut must be compared here
  // too, or stale phases stay in use.
  if (timesCcr_ != ccr || timesMhz_ != board.clockMhz) [[unlikely]]
    timesWorkOut();
}

void I2cPeriph::timesWorkOut() const {
  timesCcr_ = ccr;
  timesMhz_ = board.clockMhz;
  // Ticks per PCLK1 cycle. At 72 MHz this is 2, so CCR = 180 in Standard mode gives 360 + 360
  // ticks, which is 100 kHz. CCR = 0x8000 | 30 gives 60 high and 120 low, which is 400 kHz.
  const double tp = 72.0 / pclk1();
  int v = ccr & 0xFFF;
  // The floor keeps both phases longer than zero even with CCR = 0; zero phases would pile the
  // engine's steps onto one instant.
  v = std::max(v, fastMode(ccr) ? 1 : 4);
  tHigh_ = v * tp * (fastMode(ccr) && duty(ccr) ? 9 : 1);
  tLow_ = v * tp * (fastMode(ccr) ? (duty(ccr) ? 16 : 2) : 1);
  // At most a quarter of the low phase, so in a STOP the SDA fall at tHd comes before SCL is let
  // go at tLow / 2.
  tHd_ = std::min(tLow_ / 4, 21.6);
}

double I2cPeriph::tHigh() const {
  timesFor();
  return tHigh_;
}

double I2cPeriph::tLow() const {
  timesFor();
  return tLow_;
}

double I2cPeriph::tHd() const {
  timesFor();
  return tHd_;
}
double I2cPeriph::nominalHz() const { return kTicksPerS / (tHigh() + tLow()); }

std::optional<double> I2cPeriph::expectedHz() const {
  auto r = toVihS();
  if (!r) return std::nullopt;
  return kTicksPerS / (tHigh() + tLow() + *r * kTicksPerS);
}

// The clamp keeps a configuration index from reading past the table, here and for the pull-up
// below.
double I2cPeriph::c() const { return kI2cCapF[static_cast<size_t>(std::clamp(i2cCfg->capIdx, 0, 2))]; }
double I2cPeriph::pullOhms() const { return kI2cPullOhms[static_cast<size_t>(std::clamp(i2cCfg->pullIdx, 0, 3))]; }

std::optional<double> I2cPeriph::riseS() const {
  if (pullOhms() <= 0) return std::nullopt;
  // 0.8473 is ln(0.7 / 0.3), the time an RC edge takes from 30 % to 70 % in units of R·C.
  return 0.8473 * pullOhms() * c();
}

std::optional<double> I2cPeriph::toVihS() const {
  if (pullOhms() <= 0) return std::nullopt;
  // 1.204 is -ln(0.3), the time from 0 V up to 70 % of the supply in units of R·C.
  return 1.204 * pullOhms() * c();
}

// Port and pin, where port 1 is B. MAPR bit 1 moves both lines together, from PB6/PB7 to PB8/PB9.
std::pair<int, int> I2cPeriph::sclPin() const { return {1, (board.mapr & 2) ? 8 : 6}; }
std::pair<int, int> I2cPeriph::sdaPin() const { return {1, (board.mapr & 2) ? 9 : 7}; }

// The line levels count as well as the engine, so a bus without pull-ups, or one held by a slave,
// reads busy with no transfer under way.
bool I2cPeriph::busy() const {
  auto t = static_cast<double>(board.time);
  return msl || step != Step::none || scl.vAt(t) < kI2cMid || sda.vAt(t) < kI2cMid;
}

// A line's target and time constant (ticks): pulled low against the pull-up r, or let go to
// a pull of that many ohms (none: it sinks slowly to 0).
static std::pair<double, double> pulledLow(double r, double cap) { return {r > 0 ? 198 / (r + 60) : 0.0, 60 * cap}; }
// cap is the capacitance times ticks per second, so ohms times cap is a time constant in ticks:
// 4700 Ω with 100 pF gives 33.8. In pulledLow 198 is 3.3 V × 60 Ω, the divider of the switch
// against the pull-up.
static std::pair<double, double> letGo(double pull, double cap) {
  return pull <= 0 ? std::pair{0.0, 7200.0} : std::pair{3.3, pull * cap};
}

std::pair<double, double> I2cPeriph::drive(int line) {
  // The shortcut skips the pin lookup and holds only while advance has set fixedDrive_, having
  // checked that the pins are open-drain and a pull-up is fitted.
  if (fixedDrive_) return (line == 0 ? sclLow : sdaLow || slaves.pullsSda) ? lowDrive_ : relDrive_;
  int pin = line == 0 ? sclPin().second : sdaPin().second;
  bool pullLow = false, high = false, internal = false;
  // With port B unclocked the pins contribute nothing, but the external pull-up and the slaves
  // still act on the lines.
  if (board.clocked(1)) {
    const GpioPort &g = board.ports[1];
    uint32_t mode = g.mode(pin), cnf = g.cnf(pin);
    // An output with CNF 2 or 3 belongs to the peripheral, so the engine's flags decide, and only
    // while PE is set. CNF 2 is push-pull and drives high whenever it is not pulling low.
    if (mode != 0 && cnf >= 2) {
      pullLow = (line == 0 ? sclLow : sdaLow) && (cr1 & kPe);
      high = cnf == 2 && !pullLow;
    } else if (mode != 0) {
      // As plain GPIO, ODR = 0 pulls low in either output type, but only push-pull (CNF 0) also
      // drives the high level. This path is what lets a program clock the bus by hand.
      pullLow = !g.odrBit(pin);
      high = cnf == 0 && g.odrBit(pin);
    } else {
      internal = cnf == 2 && g.odrBit(pin);
    }
  }
  // Slaves act on SDA alone; none of them stretches SCL here.
  if (line == 1 && slaves.pullsSda) pullLow = true;
  double r = pullOhms(), cap = c() * kTicksPerS;
  // The pin branches above do not set both flags together, so this is a slave pulling SDA low
  // against a push-pull output.
  if (pullLow && high) {
    fightHint(line);
    return {2.3294117647058825, 30 * cap};
  }
  if (pullLow) return pulledLow(r, cap);
  if (high) return {3.3, 30 * cap};
  double pull = 0;
  // The external and internal pull-ups work in parallel: 4700 Ω with 40 kΩ gives about 4206 Ω.
  if (r > 0 && internal) pull = r * 40000 / (r + 40000);
  else if (r > 0) pull = r;
  else if (internal) pull = 40000;
  return letGo(pull, cap);
}

// Apart from drive, which the bit engine calls at every step: the hint's texts are rare.
void I2cPeriph::fightHint(int line) {
  const char *name = line == 0 ? "SCL" : "SDA";
  if (board.wantsHint("i2c-fight"))
    hint("i2c-fight",
         std::string("На ") + name +
             " выход push-pull тянет вверх, а ведомый — вниз: короткое замыкание через ключи, уровень посередине. "
             "Линии I²C — только открытый сток: полубайт 0xF (AF open-drain 50 МГц) или 0x7 для GPIO",
         std::string("A push-pull output drives ") + name +
             " high while a slave pulls it low: a short through the switches, the level sits in the middle. "
             "I²C lines must be open-drain: nibble 0xF (AF open-drain 50 MHz) or 0x7 for GPIO");
}

// Returns the voltage the line is heading for, not the one it has at t. Callers compare it with
// kI2cMid to learn the coming level before the RC edge has run.
double I2cPeriph::upd(int line, double t) {
  auto [v, tau] = drive(line);
  (line == 0 ? scl : sda).set(v, tau, t);
  return v;
}

void I2cPeriph::updAll(double t) {
  upd(0, t);
  upd(1, t);
}

void I2cPeriph::hint(std::string_view key, std::string_view ru, std::string_view en) {
  // A program stuck on START reads SR1 in a loop and asks for the same hint on each read.
  if (key == lastHint_ && board.shown.size() == lastHintShown_) return;
  board.hint(key, ru, en);
  // The key is remembered only once the board lists it as shown, so a hint that was not accepted
  // is asked for again. The size of the list is stored with it, and a change in that size ends the
  // shortcut.
  if (board.shown.find(key) != board.shown.end()) {
    lastHint_ = key;
    lastHintShown_ = board.shown.size();
  }
}

// ---- Registers ----

uint32_t I2cPeriph::read(uint32_t offset) {
  auto now = static_cast<double>(board.time);
  switch (offset) {
    case 0: return static_cast<uint32_t>(cr1);
    case 4: return static_cast<uint32_t>(cr2);
    case 8: return static_cast<uint32_t>(oar1);
    case 12: return static_cast<uint32_t>(oar2);
    // The value is taken before the flags move. If a second byte waits in rxHeld it goes into DR
    // and RXNE is set again: with A in DR and B held, this read returns A and the next one B.
    case 16: {
      int v = dr;
      if (sr1 & kRxne) {
        sr1 &= ~kRxne;
        if (rxHeld) {
          dr = *rxHeld;
          rxHeld.reset();
          sr1 &= ~kBtf;
          sr1 |= kRxne;
          // The engine stopped because both receive places were full, so this read has to restart
          // it: with STOP or a repeated START after a byte that was not acknowledged, otherwise
          // with the next byte.
          if (msl && ready && step == Step::none) {
            if (!ackSent || (cr1 & kStop)) afterIdle(now);
            else startReceive(now);
          }
        }
      }
      return static_cast<uint32_t>(v);
    }
    // Half of the ADDR clearing sequence: ADDR goes only when SR2 is read after SR1.
    case 20:
      sr1Read = true;
      // A START whose attempt is already scheduled (the STOP before it still ends) is not stuck.
      if (startReq && !msl && step == Step::none) busyDiagnosis();
      return static_cast<uint32_t>(sr1);
    case 24: {
      // The status is built before ADDR is cleared, because endAddressPhase may start the next
      // step at once.
      int v = (msl ? 1 : 0) | (busy() ? 2 : 0) | (tra ? 4 : 0);
      if (sr1Read && (sr1 & kAddr)) {
        sr1 &= ~kAddr;
        sr1Read = false;
        endAddressPhase(now);
      }
      return static_cast<uint32_t>(v);
    }
    case 28: return static_cast<uint32_t>(ccr);
    case 32: return static_cast<uint32_t>(trise);
    default: return 0;
  }
}

void I2cPeriph::write(uint32_t offset, uint32_t value) {
  auto now = static_cast<double>(board.time);
  int v = static_cast<int>(value & 0xFFFF);
  switch (offset) {
    case 0: {
      // The registers are cleared and the value is then stored as written, SWRST bit included. The
      // slaves are not reset, so one that holds SDA keeps holding it; updSeen lets them see the
      // master's lines go.
      if (v & kSwrst) {
        softReset();
        cr1 = v;
        updSeen(now);
        return;
      }
      int old = cr1;
      // START is not kept in cr1. The request lives in startReq until startCond takes it.
      cr1 = v & ~kStart;
      // Clearing PE drops the transfer on the spot. Both lines are let go and the scheduled step
      // is cancelled, so no STOP sequence is played, and the slaves see only the edges this
      // causes.
      if ((old & kPe) && !(v & kPe)) {
        tra = msl = sclLow = sdaLow = false;
        step = Step::none;
        stepAt = kInf;
        ready = false;
        sr1 = 0;
        updSeen(now);
      }
      if (v & kPe) {
        // Enabling the block can change what AF pins drive, so the lines are brought up to date
        // before a START is looked at.
        if (!(old & kPe)) updSeen(now);
        if (v & kStart) {
          startReq = true;
          // While a byte is moving, afterIdle returns without effect and the request waits;
          // byteDone calls it again at the ninth fall.
          if (msl) afterIdle(now);
          else if (step == Step::none) startWhenFree(now);
        }
        if (v & kStop) {
          // Outside master mode there is nothing to stop, and a bit left set would end the next
          // transfer early.
          if (msl) afterIdle(now);
          else cr1 &= ~kStop;
        }
      } else {
        cr1 &= ~(kStart | kStop);
        if (v & kStart) busyDiagnosis();
      }
      return;
    }
    case 4: cr2 = v & 0x1F3F; return;
    case 8: oar1 = v; return;
    case 12: oar2 = v; return;
    case 16: {
      int b = v & 0xFF;
      // With SB set the byte is the address. Writing it also clears SB, and the SR1 read flag is
      // dropped so that ADDR will need a fresh one.
      if (sr1 & kSb) {
        sr1 &= ~kSb;
        sr1Read = false;
        beginByte(b, false, now, true);
        return;
      }
      sr1 &= ~kBtf;
      // The transmitter is idle, so the byte goes straight to the shifter and TXE stays set for
      // the next one. While ADDR is set this is barred, and the byte is parked in txNext instead.
      if (msl && tra && ready && step == Step::none && !(sr1 & kAddr)) {
        sr1 |= kTxe;
        beginByte(b, false, now, false);
        return;
      }
      if (txNext)
        hint("i2c-txe", "Запись в DR, пока TXE = 0: прежний байт ещё ждёт отправки и будет потерян. Ждите TXE перед каждой записью",
             "Writing DR while TXE = 0: the previous byte is still waiting and is lost. Wait for TXE before every write");
      // A parked byte leaves through endAddressPhase or byteDone, which set TXE again.
      txNext = b;
      sr1 &= ~kTxe;
      dr = b;
      return;
    }
    // Flags within 0xDF00 clear when written as 0 and no write can set one; the other bits ignore
    // the write. Writing 0xFBFF clears only AF (0x400).
    case 20: sr1 &= (v | ~0xDF00); return;
    case 28: ccr = v & 0xCFFF; return;
    case 32: trise = v & 0x3F; return;
    default: return;
  }
}

// Covers the block only, not the slaves, the counters or the recorded waveforms. It changes the
// drive flags without touching the lines, so the caller must refresh them, as write does with
// updSeen and reset does with clear.
void I2cPeriph::softReset() {
  cr1 = cr2 = oar1 = oar2 = ccr = 0;
  trise = 2;
  sr1 = dr = 0;
  tra = msl = sclLow = sdaLow = sr1Read = ready = startReq = false;
  txNext.reset();
  rxHeld.reset();
  step = Step::none;
  stepAt = kInf;
}

void I2cPeriph::reset() {
  softReset();
  lastHint_.clear();
  slaveSdaAt = kInf;
  period = 0;
  bytes = nacks = 0;
  // The configuration pointer is handed over before the devices reset, so that it is in place when
  // they start.
  sensor.cfg = i2cCfg;
  eeprom.cfg = i2cCfg;
  sensor.reset();
  eeprom.reset();
  slaves.reset();
  // Must come after slaves.reset and before drive(1) below, so that SDA starts out at the level
  // the stuck slave gives it.
  if (i2cCfg->stuck) slaves.stick();
  scl.clear(drive(0).first);
  sda.clear(drive(1).first);
  // The last seen levels start from the idle ones; otherwise the first observe would report an
  // edge that did not happen.
  sclSeen = scl.idleV > kI2cMid;
  sdaSeen = sda.idleV > kI2cMid;
}

void I2cPeriph::benchChanged() {
  // A pull-up put on an unpulled bus lifts both lines: the slaves must see them rise, or
  // they take the next START for a clock edge. A line that only rises faster is left to the
  // engine, which reports its own edges.
  auto now = static_cast<double>(board.time);
  // Both levels must be taken before updAll replaces the drive they are compared against.
  const bool sclWas = sclTargetHigh(now), sdaWas = sdaTargetHigh(now);
  updAll(now);
  if (sclTargetHigh(now) != sclWas || sdaTargetHigh(now) != sdaWas)
    observe(sclTargetHigh(now), sdaTargetHigh(now), now);
}

// Bit-banged SCL and SDA reach the slaves through here, since the engine does not step for them.
void I2cPeriph::gpioChanged() { updSeen(static_cast<double>(board.time)); }

// The slaves get the level each line is heading for, so a GPIO write counts as an edge at once,
// not after the RC rise.
void I2cPeriph::updSeen(double t) {
  updAll(t);
  observe(sclTargetHigh(t), sdaTargetHigh(t), t);
}

std::optional<bool> I2cPeriph::inputLevel(int port, int pin, int64_t t) {
  if (port != 1) return std::nullopt;
  const int first = (board.mapr & 2) ? 8 : 6;  // sclPin, sdaPin
  if (pin != first && pin != first + 1) return std::nullopt;
  // Read before a catch-up while the bits of a byte go unseen: they are stepped first.
  if (t <= board.time && nextEvent() <= t) advance(t);
  if (pin == first) return scl.highAt(t);
  if (pin == first + 1) return sda.highAt(t);
  return std::nullopt;
}

void I2cPeriph::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 1 || to <= from) return;
  const int first = (board.mapr & 2) ? 8 : 6;  // sclPin, sdaPin: asked at every catch-up
  const BusLine *line = pin == first ? &scl : pin == first + 1 ? &sda : nullptr;
  if (line) line->edges(from, to, out);
}

std::optional<PullRise> I2cPeriph::pullRise(int port, int pin) const {
  const int first = (board.mapr & 2) ? 8 : 6;
  if (port != 1 || (pin != first && pin != first + 1) || pullOhms() <= 0) return std::nullopt;
  // The time constant in ticks, and the input threshold as a fraction of the supply.
  return PullRise{pullOhms() * c() * kTicksPerS, kI2cMid / 3.3};
}

// ---- Diagnosis and checks ----

const char *I2cPeriph::busyKey() const {
  // The order is the order of causes: a disabled block cannot start whatever the lines do, and
  // without pull-ups the low lines say nothing about a slave. nullptr means none of these explains
  // the wait.
  if (!(cr1 & kPe)) return "i2c-pe";
  if (i2cCfg->pullIdx == 0) return "i2c-nopull";
  if (scl.highAt(board.time) && !sda.highAt(board.time)) return "i2c-stuck";
  return nullptr;
}

// True when the present cause is the hint last shown and the board's list has not changed since,
// so asking again would add nothing.
bool I2cPeriph::busyExplained() const {
  const char *k = busyKey();
  return k && lastHint_ == k && board.shown.size() == lastHintShown_;
}

void I2cPeriph::busyDiagnosis() {
  const char *key = busyKey();
  // A string_view must not be built from a null pointer, hence the empty text when there is no
  // key.
  const std::string_view k = key ? key : "";
  if (k == "i2c-pe") {
    hint("i2c-pe", "START не выдаётся: I2C1 выключен (PE = 0). Сначала CR1 |= I2C_CR1_PE",
         "No START: I2C1 is disabled (PE = 0). Set CR1 |= I2C_CR1_PE first");
  } else if (k == "i2c-nopull") {
    hint("i2c-nopull",
         "Шина занята (BUSY): SCL и SDA на нуле — подтяжек нет. Открытый сток сам вверх не тянет: на панели выберите R "
         "(обычно 4,7 кОм)",
         "The bus is busy (BUSY): SCL and SDA sit at zero — no pull-ups. An open drain cannot drive high: pick R on the "
         "panel (4.7 kΩ is typical)");
  } else if (k == "i2c-stuck") {
    stuckHint();
  }
}

void I2cPeriph::stuckHint() {
  hint("i2c-stuck",
       "Шина зависла: SCL высокий, а SDA держит ведомый (BUSY = 1) — он ещё передаёт: обмен прервали посреди байта или "
       "ведущий подтвердил (ACK) последний прочитанный байт, и ведомый выдвигает следующий. Лечение: PB6 "
       "и PB7 как GPIO open-drain, до 9 тактов SCL, пока SDA не станет 1, затем, не опуская SCL, START и STOP (SDA "
       "вниз и вверх) и заново I2C1 (SWRST). STOP со спада SCL выдвинет следующий бит ведомого — ноль снова прижмёт SDA",
       "The bus is stuck: SCL is high but a slave holds SDA (BUSY = 1) — it is still sending: the transfer was cut off "
       "mid-byte, or the master acknowledged (ACK) the last byte it read and the slave drives out the next. Cure: PB6 and "
       "PB7 as GPIO open-drain, up to 9 SCL clocks until SDA reads 1, then a START and a STOP with SCL left high (SDA "
       "low, then high) and restart I2C1 (SWRST). A STOP begun by an SCL fall clocks out the slave's next bit, and a 0 "
       "holds SDA again");
}

void I2cPeriph::configChecks() {
  const std::string pins = (board.mapr & 2) ? "PB8/PB9" : "PB6/PB7";
  const GpioPort &g = board.ports[1];
  int sp = sclPin().second, dp = sdaPin().second;
  // Accepts either AF output type, so that push-pull gets its own hint in the branch below.
  auto af = [&](int p) { return g.mode(p) != 0 && g.cnf(p) >= 2; };
  if (!board.clocked(1) || !af(sp) || !af(dp)) {
    if (!board.clocked(1)) {
      // Names the first pin that is not set to AF, SCL before SDA. If this hint was taken, the
      // general one with the same key is no longer wanted.
      auto [ru, en] = board.unclockedPinText(1, af(sp) ? dp : sp);
      hint("i2c-pins", "I2C1 запущен, но " + ru, "I2C1 is running but " + en);
    }
    if (board.wantsHint("i2c-pins"))
      hint("i2c-pins",
           "I2C1 запущен, но " + pins +
               " не отданы ему: нужен режим AF open-drain — полубайт 0xF в GPIOB->CRL (и тактирование порта B). Иначе "
               "блок «машет» SCL внутри себя, а на линиях ничего нет — адрес не подтвердится",
           "I2C1 is running but " + pins +
               " are not given to it: use AF open-drain — nibble 0xF in GPIOB->CRL (and clock port B). Otherwise the "
               "block wiggles SCL internally, the lines stay idle and the address is never acknowledged");
  } else if (g.cnf(sp) == 2 || g.cnf(dp) == 2) {
    if (board.wantsHint("i2c-pp"))
      hint("i2c-pp",
           pins + " в режиме AF push-pull (0xB): вывод сам тянет линию вверх и спорит с ведомым, ACK не виден. Для I²C — "
                  "AF open-drain, полубайт 0xF",
           pins + " are AF push-pull (0xB): the pin drives the line high itself and fights the slave, the ACK is lost. "
                  "I²C needs AF open-drain, nibble 0xF");
  }
  int p = static_cast<int>(pclk1());
  int freq = cr2 & 0x3F;
  if (freq != p && board.wantsHint("i2c-freq"))
    hint("i2c-freq",
         "CR2.FREQ = " + num(freq) + ", а PCLK1 = " + num(p) + " МГц: блок считает тайминги от FREQ. Запишите I2C1->CR2 = " +
             num(p),
         "CR2.FREQ = " + num(freq) + " but PCLK1 = " + num(p) + " MHz: the block derives timings from FREQ. Write I2C1->CR2 = " +
             num(p));
  // The suggested value is PCLK1 in MHz times 5: 36 gives 180, and 36 MHz / (2 · 180) is 100 kHz.
  if ((ccr & 0xFFF) == 0 && board.wantsHint("i2c-ccr"))
    hint("i2c-ccr",
         "CCR = 0: частота SCL не задана. Для 100 кГц при PCLK1 " + num(p) + " МГц: CCR = " + num(p * 5) +
             " (Thigh = Tlow = CCR·Tpclk1)",
         "CCR = 0: the SCL rate is not set. For 100 kHz at PCLK1 " + num(p) + " MHz: CCR = " + num(p * 5) +
             " (Thigh = Tlow = CCR·Tpclk1)");
  bool fast = fastMode(ccr);
  if (auto rise = riseS()) {
    // 10 kΩ with 100 pF rises in about 847 ns, which passes in Standard mode but not in Fast mode.
    if (*rise * 1e9 > (fast ? 300 : 1000) && board.wantsHint("i2c-rise")) {
      std::string ns = num(*rise * 1e9), kohm = base::fixed(pullOhms() / 1000, 1), pf = num(c() * 1e12);
      hint("i2c-rise",
           "Фронт линии 30–70 % ≈ " + ns + " нс при R·C = " + kohm + " кОм · " + pf + " пФ — больше допустимых " +
               (fast ? "300 нс (Fast mode)" : "1000 нс (Standard mode)") +
               ". Такт растянут: реальная частота ниже заданной. Уменьшите R подтяжки или ёмкость шины",
           "The 30–70 % edge is ≈ " + ns + " ns with R·C = " + kohm + " kΩ · " + pf + " pF — above the allowed " +
               (fast ? "300 ns (Fast mode)" : "1000 ns (Standard mode)") +
               ". The clock stretches: the real rate is below the set one. Lower the pull-up R or the bus capacitance");
    }
    if (pullOhms() < 1500)
      hint("i2c-strong",
           "Подтяжка 1 кОм: ключ тянет 3,3 мА — больше 3 мА по стандарту, низкий уровень поднимается. Для 3,3 В хватит "
           "2,2–4,7 кОм",
           "A 1 kΩ pull-up: the switch sinks 3.3 mA — over the 3 mA of the standard, the low level rises. 2.2–4.7 kΩ is "
           "enough at 3.3 V");
  }
  // The longest allowed rise in whole PCLK1 cycles plus one. At 36 MHz this is 37 in Standard
  // mode, and in Fast mode 10.8 is cut to 10, giving 11.
  int expected = fast ? p * 300 / 1000 + 1 : p + 1;
  if (trise != expected && board.wantsHint("i2c-trise")) {
    const char *mode = fast ? "Fast" : "Standard";
    hint("i2c-trise",
         "TRISE = " + num(trise) + ", а для " + mode + " mode при " + num(p) + " МГц нужно " + num(expected) +
             " (максимальный фронт в тактах PCLK1 + 1)",
         "TRISE = " + num(trise) + " but " + mode + " mode at " + num(p) + " MHz needs " + num(expected) +
             " (the maximum rise in PCLK1 cycles + 1)");
  }
}

// ---- Bit engine ----

void I2cPeriph::at(Step s, double t) {
  // One step is pending at a time, so scheduling a new one replaces the old.
  step = s;
  stepAt = t;
}

int64_t I2cPeriph::nextEvent() const {
  // The master's step and the slaves' delayed SDA change are separate timers. The earlier one is
  // rounded up, so advancing to the returned tick is sure to include it: 21.6 becomes 22.
  double e = std::min(stepAt, slaveSdaAt);
  if (!std::isfinite(e)) return kNever;
  return static_cast<int64_t>(std::ceil(e));
}

// Tells whether the coming steps can run late in one go, because until unseenTo they neither
// change a flag the program reads nor raise a hint. Every condition here rules out one way of
// being noticed.
bool I2cPeriph::stepsUnseen() const {
  if (board.exactSteps || !(cr1 & kPe) || !board.clocked(1) || pullOhms() <= 0) return false;
  switch (step) {
    case Step::bitSetSda: case Step::bitRelease: case Step::bitSample: case Step::bitFall: break;
    case Step::rsRelease: case Step::startFall: case Step::startSclLow: return sclSdaOpenDrain();
    // A slave still driving SDA would make the STOP's last step hint that the bus is stuck.
    case Step::stopSdaLow: case Step::stopRelease: case Step::stopSdaHigh: return !slaves.pullsSda && sclSdaOpenDrain();
    default: return false;
  }
  if (!msl || !sclSdaOpenDrain()) return false;
  // SDA moves at most max(tHd, kSlaveDelay) after SCL falls and is sampled tLow after it at
  // the soonest: rising through VIH within that leaves no level in between to hint at (a
  // fall through VIL is quicker still).
  const int timing[4] = {ccr, board.clockMhz, i2cCfg->pullIdx, i2cCfg->capIdx};
  if (!std::equal(timing, timing + 4, settleKey_)) {
    std::copy(timing, timing + 4, settleKey_);
    // Compares the time SDA has with the time it needs, plus 4 ticks of margin. With CCR = 180 at
    // 72 MHz there are 338 ticks against about 45 for 4.7 kΩ and 100 pF. toVihS has a value
    // because a missing pull-up returned above.
    sdaSettles_ = tLow() - std::max(tHd(), kSlaveDelay) > *toVihS() * kTicksPerS + 4;
    // A later bit's SCL is let go at least max(tLow, tHd) after it fell, from 3.3 V at most,
    // towards the level a low line keeps; it takes the rise and tHigh more to fall again.
    const double r = pullOhms(), cap = c() * kTicksPerS, low = 198 / (r + 60);
    bitAtLeast_ = std::max(tLow(), tHd()) + riseOf(low + (3.3 - low) * std::exp(-tLow() / (60 * cap))) + tHigh();
  }
  // A slow SDA matters only while its hint can still appear.
  if (!sdaSettles_ && board.wantsHint("i2c-mid")) return false;
  // A device is read at the last fall of an address byte that asks to read or of a byte
  // received.
  if (rx || (isAddr && (shift & 1)))
    for (const I2cDevice *d : slaves.devices)
      if (d->mayHint()) return false;
  return true;
}

// Solves the RC curve towards 3.3 V for the moment it crosses VIH. A line already above gives a
// negative logarithm, which is cut to 0. It needs a pull-up to mean anything.
double I2cPeriph::riseOf(double v) const {
  // SCL let go at v passes VIH this long after (drive and BusLine::reach).
  return std::max(0.0, pullOhms() * (c() * kTicksPerS) * std::log((v - 3.3) / (kI2cVih - 3.3)));
}

bool I2cPeriph::sclSdaOpenDrain() const {
  // Open drain on both lines: no output fights a slave.
  const GpioPort &g = board.ports[1];
  // Both pins' nibbles side by side (PB6/PB7 in CRL, PB8/PB9 in CRH): CNF 3 and a mode set.
  const uint32_t two = (board.mapr & 2) ? g.crh & 0xFF : g.crl >> 24;
  // CNF is the upper half of the nibble and MODE the lower: 0xF passes, 0xB is push-pull and
  // fails, 0xC is an input and fails.
  const auto od = [](uint32_t n) { return (n >> 2) == 3 && (n & 3) != 0; };
  return od(two & 0xF) && od(two >> 4);
}

int64_t I2cPeriph::seenFrom() const { return stepsUnseen() ? unseenTo() : nextEvent(); }

// A lower bound for the tick at which the running START, STOP or byte changes something visible.
// It may be early, which costs an extra catch-up, but must not be late, or a flag would appear
// after its time.
int64_t I2cPeriph::unseenTo() const {
  const int64_t e = nextEvent();
  // Asked at every catch-up and horizon; the bound follows from the step under way, SCL's
  // segments and the timing settings.
  const SeenKey key{stepAt, scl.version, static_cast<int>(step), bit, ccr, i2cCfg->pullIdx, i2cCfg->capIdx,
                    board.clockMhz};
  if (seenValid_ && key == seenKey_) return std::max(e, seenAt_);
  const double hi = tHigh(), lo = tLow();
  // A START ends when SB is set, a STOP when CR1's STOP bit clears and the block leaves
  // master mode, each after a rise of SCL and a high phase or two; a byte at its ninth fall.
  double f = stepAt;
  switch (step) {
    // Two high phases: one before SDA falls and one from that fall until SCL goes low and SB is
    // set.
    case Step::rsRelease: f = stepAt + riseOf(scl.vAt(stepAt)) + 2 * hi; break;
    case Step::startFall: f = stepAt + hi; break;
    case Step::stopSdaLow: f = stopT0_ + lo / 2 + riseOf(scl.vAt(stopT0_ + lo / 2)) + hi; break;
    case Step::stopRelease: f = stepAt + riseOf(scl.vAt(stepAt)) + hi; break;
    case Step::startSclLow: case Step::stopSdaHigh: break;
    default: {
      // The fall that ends the current bit, and each later bit's at least bitAtLeast_ on.
      if (step == Step::bitSample) {
        // SCL is already high at the sample, so only the high phase is left before the fall.
        f = stepAt + hi;
      } else if (step != Step::bitFall) {
        const double let = step == Step::bitRelease ? stepAt : std::max(stepAt, lastFall + lo);
        f = let + riseOf(scl.vAt(let)) + hi;
      }
      // bit counts from 0 and the ninth has index 8, so at bit 0 eight more whole bits follow and
      // at bit 8 none.
      f += (8 - bit) * bitAtLeast_;
    }
  }
  // A step's tick is the ceiling of its time; a hair below keeps the bound one.
  seenValid_ = true;
  seenKey_ = key;
  seenAt_ = static_cast<int64_t>(std::ceil(f - 0.01));
  return std::max(e, seenAt_);
}

void I2cPeriph::advance(int64_t t) {
  auto tt = static_cast<double>(t);
  if (!startReq && stepAt > tt && slaveSdaAt > tt) return;  // the usual case while a program polls
  // The steps move only the lines, the slaves and the block: on AF open-drain pins of a
  // clocked port B with PE set and a pull-up, each line is the pull-up's or the switch's
  // throughout (drive's answers, worked out once; stepped exactly, each step asks drive).
  if (!board.exactSteps && board.clocked(1) && (cr1 & kPe) && sclSdaOpenDrain() && pullOhms() > 0) {
    const double r = pullOhms(), cap = c() * kTicksPerS;
    lowDrive_ = pulledLow(r, cap);
    relDrive_ = letGo(r, cap);
    fixedDrive_ = true;
  }
  // The limit bounds the work of one call if steps kept falling within the same span.
  for (int i = 0; i < 100'000; ++i) {
    double e = std::min(stepAt, slaveSdaAt);
    if (e > tt) break;
    // At equal times the slave's change goes first, so a step at that instant sees the new SDA.
    if (stepAt < slaveSdaAt) {
      Step s = step;
      double when = stepAt;
      // Cleared before the call, because runStep schedules the next step itself and afterIdle acts
      // only when no step is pending.
      step = Step::none;
      stepAt = kInf;
      runStep(s, when);
    } else {
      double when = slaveSdaAt;
      // The new level is noted without observe, so a slave's own SDA move is not reported back to
      // the slaves as a START or STOP.
      slaveSdaAt = kInf;
      // The line's target from when on is the one just set.
      sdaSeen = upd(1, when) > kI2cMid;
    }
  }
  // The shortcut must end here, since the program may change the pins before the next call.
  fixedDrive_ = false;
  // A START that found no free bus stays pending in startReq and is tried again on each catch-up.
  if (startReq && !msl && step == Step::none && (cr1 & kPe) && busFree(tt)) startCond(tt);
}

bool I2cPeriph::busHeldAt(int64_t t) const {
  if (board.exactSteps) return false;
  // The remembered span is good as long as neither line has got a new segment, which the versions
  // show.
  if (heldValid_ && heldVer_[0] == scl.version && heldVer_[1] == sda.version && t >= heldFrom_ && t <= heldThrough_)
    return true;
  // busFree needs both lines above VIH: it stays false while either is not.
  heldValid_ = true;
  heldVer_[0] = scl.version;
  heldVer_[1] = sda.version;
  heldFrom_ = t;
  // One line below VIH is enough to block a START, so the later of the two ends counts.
  heldThrough_ = std::max(scl.belowThrough(t, kI2cVih), sda.belowThrough(t, kI2cVih));
  return t <= heldThrough_;
}

// Asks for VIH on both lines, whereas busy uses the middle level.
bool I2cPeriph::busFree(double t) const { return !msl && scl.vAt(t) > kI2cVih && sda.vAt(t) > kI2cVih; }

// Turns line levels into what the slaves understand: an SCL rise samples a bit, an SCL fall lets
// them prepare the next, and an SDA change with SCL high is a START (falling) or STOP (rising). If
// both lines change at once SCL wins and SDA is only noted.
void I2cPeriph::observe(bool sclHigh, bool sdaHigh, double t) {
  if (sclHigh && !sclSeen) {
    slaves.bitIn(sdaHigh);
  } else if (!sclHigh && sclSeen) {
    slaves.sclFall(t);
    slaveSdaAt = t + kSlaveDelay;
  } else if (sclHigh && sclSeen && sdaHigh != sdaSeen) {
    if (sdaHigh) slaves.stop(t);
    else slaves.start();
    // A START or STOP cancels a bit the slave was about to put out, and SDA is redone at once in
    // case the slave let go.
    slaveSdaAt = kInf;
    upd(1, t);
  }
  sclSeen = sclHigh;
  sdaSeen = sdaHigh;
}

void I2cPeriph::startWhenFree(double t) {
  if (busFree(t)) return startCond(t);
  const auto a = scl.reach(t, kI2cVih), b = sda.reach(t, kI2cVih);
  // A line that will not reach VIH as driven now gives no time to schedule, so startReq stays set
  // for advance to retry.
  if (!a || !b) return;
  // Rising, each line is above VIH from the tick after it reaches it.
  at(Step::startAttempt, std::max(std::floor(std::max(*a, *b)) + 1, std::floor(t) + 1));
}

void I2cPeriph::startCond(double t) {
  startReq = false;
  configChecks();
  if (msl) {
    // For a repeated START SDA is let go while SCL is low, so the rise is not a STOP; SCL follows
    // half a low phase later.
    sdaLow = false;
    upd(1, t);
    observe(false, sdaTargetHigh(t), t);
    at(Step::rsRelease, t + tLow() / 2);
  } else {
    startFall(t);
  }
}

void I2cPeriph::startFall(double t) {
  sdaLow = true;
  upd(1, t);
  // The slaves see the START when SDA crosses the middle, not when the pull begins. If it does not
  // cross after t, t itself is used.
  double tf = sda.reach(t, kI2cMid).value_or(t);
  observe(sclTargetHigh(tf), false, tf);
  at(Step::startSclLow, t + tHigh());
}

void I2cPeriph::stopCond(double t) {
  ready = false;
  // Kept because the release of SCL is timed from here and not from the SDA fall in between.
  stopT0_ = t;
  at(Step::stopSdaLow, t + tHd());
}

void I2cPeriph::beginByte(int byte, bool receive, double t, bool addr) {
  ready = false;
  shift = byte & 0xFF;
  rx = receive;
  isAddr = addr;
  bit = 0;
  // The first bit's low phase is counted from now, so a byte written late still gets a full tLow
  // before SCL rises.
  lastFall = t;
  at(Step::bitSetSda, t + tHd());
}

void I2cPeriph::startReceive(double t) { beginByte(0, true, t, false); }

void I2cPeriph::endAddressPhase(double t) {
  // Reading SR2 at another time has no effect on the engine; only a master waiting after its
  // address goes on.
  if (!msl || !ready || step != Step::none) return;
  if (tra) {
    sr1 |= kTxe;
    // A byte written while ADDR was still set has waited in txNext; it moves to the shifter and DR
    // is empty again.
    if (txNext) {
      int b = *txNext;
      txNext.reset();
      beginByte(b, false, t, false);
    } else {
      afterIdle(t);
    }
  } else {
    startReceive(t);
  }
}

void I2cPeriph::afterIdle(double t) {
  if (!ready || step != Step::none) return;
  // STOP goes before START. When both are asked for, startReq survives and the last step of the
  // STOP schedules the attempt.
  if ((cr1 & kStop) && msl) stopCond(t);
  else if (startReq && msl) startCond(t);
}

void I2cPeriph::runStep(Step s, double t) {
  switch (s) {
    case Step::none: return;
    case Step::rsRelease: {
      sclLow = false;
      upd(0, t);
      auto tr = scl.reach(t, kI2cVih);
      if (!tr) return hang(t);
      observe(true, sdaTargetHigh(*tr), *tr);
      at(Step::startFall, *tr + tHigh());
      return;
    }
    case Step::startFall: return startFall(t);
    case Step::startSclLow:
      sclLow = true;
      upd(0, t);
      observe(false, false, t);
      // Master mode and SB begin only once SCL is low, which completes the START. The engine then
      // rests with SCL held low until the address is written.
      msl = true;
      sr1 |= kSb;
      ready = true;
      return afterIdle(t);
    case Step::stopSdaLow:
      // SDA has to be low before SCL is let go, so that its later rise happens with SCL high and
      // forms the STOP.
      sdaLow = true;
      upd(1, t);
      observe(false, false, t);
      at(Step::stopRelease, stopT0_ + tLow() / 2);
      return;
    case Step::stopRelease: {
      sclLow = false;
      upd(0, t);
      auto tr = scl.reach(t, kI2cVih);
      if (!tr) return hang(t);
      observe(true, false, *tr);
      at(Step::stopSdaHigh, *tr + tHigh());
      return;
    }
    case Step::stopSdaHigh: {
      sdaLow = false;
      upd(1, t);
      // The line decides: a slave still driving SDA (its last byte acknowledged) keeps it low,
      // no STOP forms and the bus stays busy until the slave is clocked out.
      const auto ts = sda.reach(t, kI2cMid);
      observe(true, ts.has_value(), ts.value_or(t));
      if (!ts && slaves.pullsSda) stuckHint();
      // The block leaves master mode whether or not the STOP formed on the line.
      cr1 &= ~kStop;
      msl = tra = ready = false;
      if (startReq) at(Step::startAttempt, ts.value_or(t));
      return;
    }
    case Step::startAttempt:
      // Checked again, because the program may have cleared PE since this was scheduled.
      // startWhenFree reschedules if the lines are still low.
      if (startReq && !msl && (cr1 & kPe)) startWhenFree(t);
      return;
    case Step::bitSetSda:
      if (bit < 8) {
        // Bits go out highest first and a 1 only lets the line go: 0x90 releases SDA for bit 0 and
        // pulls it low for bits 1 and 2. When receiving, SDA is left to the slave.
        sdaLow = rx ? false : ((shift >> (7 - bit)) & 1) == 0;
      } else if (rx) {
        // ACK is read from CR1 at the ninth bit, so the program can clear it while the last byte
        // is still coming in.
        ackSent = (cr1 & kAck) != 0;
        sdaLow = ackSent;
      } else {
        sdaLow = false;
      }
      observe(false, upd(1, t) > kI2cMid, t);
      // The low phase is measured from the last SCL fall, so the hold time before the data change
      // is part of it.
      at(Step::bitRelease, std::max(t, lastFall + tLow()));
      return;
    case Step::bitRelease: {
      sclLow = false;
      upd(0, t);
      auto tr = scl.reach(t, kI2cVih);
      if (!tr) return hang(t);
      // Sampling waits until SCL really reaches VIH and the high phase starts there, so a slow
      // edge stretches the clock.
      at(Step::bitSample, *tr);
      return;
    }
    case Step::bitSample: {
      double v = sda.vAt(t);
      bool level;
      if (v > kI2cVih) level = true;
      else if (v < kI2cVil) level = false;
      else {
        // Between the two thresholds the simulation still has to choose, and takes the side of the
        // middle level.
        level = v > kI2cMid;
        if (board.wantsHint("i2c-mid")) {
          std::string vs = base::fixed(v, 2);
          hint("i2c-mid",
               "SDA на фронте SCL — " + vs +
                   " В, между VIL и VIH: уровень не определён. Фронт SDA не успел — уменьшите R·C или частоту",
               "SDA at the SCL edge is " + vs +
                   " V, between VIL and VIH: undefined. The SDA edge was too slow — lower R·C or the rate");
        }
      }
      observe(true, level, t);
      // The ninth bit is not shifted in: a low SDA is an acknowledge, whoever gave it.
      if (bit == 8) acked = !level;
      else if (rx) shift = ((shift * 2) + (level ? 1 : 0)) & 0xFF;
      at(Step::bitFall, t + tHigh());
      return;
    }
    case Step::bitFall:
      sclLow = true;
      upd(0, t);
      observe(false, sdaTargetHigh(t), t);
      // Fall to fall, so the measured period includes the stretch from the slow rise.
      period = t - lastFall;
      lastFall = t;
      ++bit;
      if (bit > 8) return byteDone(t);
      at(Step::bitSetSda, t + tHd());
      return;
    case Step::hangCheck:
      if (!scl.reach(t, kI2cVih)) at(Step::hangCheck, t + 7200);
      return;
  }
}

void I2cPeriph::byteDone(double t) {
  ready = true;
  ++bytes;
  bool next = false;
  if (isAddr) {
    if (acked) {
      sr1 |= kAddr;
      sr1Read = false;  // the clearing sequence counts SR1 reads from here on
      // The R/W bit picks the direction: 0x90 makes the block a transmitter, 0x91 a receiver. Data
      // then waits until the program clears ADDR.
      tra = (shift & 1) == 0;
    } else {
      nack(t);
    }
  } else if (rx) {
    // The previous byte is still unread, so this one is held beside it and BTF is set. Reception
    // pauses until DR is read, and nothing is overwritten.
    if (sr1 & kRxne) {
      rxHeld = shift;
      sr1 |= kBtf;
    } else {
      dr = shift;
      sr1 |= kRxne;
    }
    // The next byte starts by itself only if this one was acknowledged, there is room for it, and
    // no STOP or START is waiting.
    if (ackSent && !(cr1 & kStop) && !rxHeld && !startReq) {
      startReceive(t);
      next = true;
    }
  } else if (acked) {
    if (txNext) {
      int b = *txNext;
      txNext.reset();
      sr1 |= kTxe;
      beginByte(b, false, t, false);
      next = true;
    } else {
      // DR and the shifter are both empty: SCL stays low until the program writes a byte or asks
      // for STOP or START.
      sr1 |= kTxe | kBtf;
    }
  } else {
    nack(t);
  }
  // With no new byte begun, a STOP or START requested during this one goes out now.
  if (!next) afterIdle(t);
}

void I2cPeriph::nack(double t) {
  sr1 |= kAf;
  ++nacks;
  // A refused data byte sets AF and is counted, but the hints below are about addresses only.
  if (!isAddr) return;
  int a7 = shift >> 1;
  // Checked first, since here the address is right and only the moment is wrong.
  if (a7 == 0x50 && t < eeprom.busyUntil) {
    hint("i2c-ee-busy",
         "EEPROM 0x50 не подтвердила адрес: идёт цикл записи (до 5 мс после STOP). Ждите ACK — повторяйте START и адрес "
         "(опрос ACK)",
         "EEPROM 0x50 did not acknowledge: a write cycle is running (up to 5 ms after STOP). Wait for the ACK — repeat "
         "START and the address (ACK polling)");
    return;
  }
  if (!board.wantsHint("i2c-nack")) return;
  bool mpu = board.stand == Stand::mpu6050;
  std::string addr = hex2(shift & 0xFE);
  // Catches a 7-bit address written without the shift: 0x48 in DR reads as 0x24 here, 0x50 as 0x28
  // and 0x68 as 0x34.
  bool unshifted = a7 == 0x24 || a7 == 0x28 || (mpu && a7 == 0x34);
  std::string busRu = mpu ? "MPU6050 0x68" : "датчик 0x48 и EEPROM 0x50";
  std::string busEn = mpu ? "the MPU6050 at 0x68" : "the sensor at 0x48 and the EEPROM at 0x50";
  std::string ex = mpu ? "0x68" : "0x48";
  hint("i2c-nack",
       "Адрес " + addr + " никто не подтвердил (NACK, флаг AF). На шине: " + busRu +
           ". В DR пишут семибитный адрес, сдвинутый влево, с битом R/W: (" + ex + " << 1) | 0" +
           (unshifted ? " — похоже, адрес не сдвинули" : "") + ". После NACK — STOP (CR1 |= I2C_CR1_STOP) и сброс AF",
       "Nobody acknowledged address " + addr + " (NACK, the AF flag). The bus has " + busEn +
           ". DR takes the 7-bit address shifted left with the R/W bit: (" + ex + " << 1) | 0" +
           (unshifted ? " — looks like the address was not shifted" : "") +
           ". After a NACK — STOP (CR1 |= I2C_CR1_STOP) and clear AF");
}

void I2cPeriph::hang(double t) {
  hint("i2c-scl-stuck",
       "Мастер отпустил SCL, а линия не поднимается: подтяжки нет. Установите R на панели стенда",
       "The master released SCL but the line does not rise: there is no pull-up. Set R on the bench panel");
  // Looks again after 7200 ticks, which is 100 µs. The pending step also keeps busy() true.
  at(Step::hangCheck, t + 7200);
}

// ---- Scope nodes ----

std::string I2cPeriph::nodeName(int id) {
  if (id == 200) return "SCL";
  if (id == 201) return "SDA";
  return "—";
}

std::function<double(double)> I2cPeriph::nodeSignal(Board &b, int id) {
  if (id != 200 && id != 201) return {};
  // The waveform is brought up to the present before it is plotted. The returned function keeps a
  // pointer to this object's line, so it must not outlive the object.
  advance(b.time);
  const BusLine *line = id == 200 ? &scl : &sda;
  return [line](double t) { return line->vAt(t); };
}

double I2cPeriph::stepT() {
  // A value of 1000 Ω is used when no pull-up is fitted, so the step stays finite and above zero.
  // With 4.7 kΩ and 100 pF it is about 3.7 ticks, fine enough to draw the RC edge.
  double r = pullOhms() > 0 ? pullOhms() : 1000;
  return std::max(1.0, 0.05 * r * c() * kTicksPerS + 2);
}

}  // namespace sandbox
