#pragma once
// The simulated STM32F103 of one stand: GPIO, RCC, AFIO, NVIC, DWT, the peripheral
// slots, the stand's device model, board time in 72 MHz ticks and the teaching hints.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/gpio.h"
#include "board/periph_adc_cfg.h"
#include "board/peripheral.h"
#include "board/pin_capture.h"
#include "board/shift595.h"
#include "board/signal_gen.h"
#include "board/periph_tim_input.h"
#include "board/stand.h"

namespace sandbox {

inline constexpr uint32_t kGpioaBase = 0x40010800;
inline constexpr uint32_t kGpiobBase = 0x40010C00;
inline constexpr uint32_t kGpiocBase = 0x40011000;
inline constexpr uint32_t kRccBase = 0x40021000;
inline constexpr int kLightCount = 43;

// RCC word indexes.
enum RccWord { rccCR, rccCFGR, rccCIR, rccAPB2RSTR, rccAPB1RSTR, rccAHBENR, rccAPB2ENR, rccAPB1ENR, rccBDCR, rccCSR };

class AdcPeriph;
class CanPeriph;
class I2cPeriph;
class Hc05Device;
struct UartFrame;
class SpiPeriph;
class TerminalDevice;
class TimPeriph;
class UsartPeriph;

using InputHook = std::function<std::optional<bool>(int port, int pin, int64_t t)>;
// A timer's search of a hooked input for its first level other than `level` in (from, to],
// made by the hook's owner with the very reads, in the very order, that the timer's own
// probe-and-bisect search would make (TimPeriph::firstDiff); false when it does not serve
// that pin, and the timer probes the hook itself.
using InputScan = std::function<bool(int port, int pin, int64_t from, int64_t to, bool level, int64_t step,
                                     std::optional<int64_t> &found)>;
// The first tick after `from` at which a read of a hooked input might not give `level`, or
// might change what later reads give (a comparator's memory): until then a timer may pass
// over the input without reading it. `from` itself when the owner cannot tell.
using InputQuiet = std::function<int64_t(int port, int pin, int64_t from, bool level)>;
// How far past `from` a timer may search a hooked input ahead of the board's time: a
// source that must be solved step by step to answer (a circuit under noise) bounds it,
// so that the search costs what the steps up to there cost, not the timer's whole reach.
using InputReach = std::function<int64_t(int port, int pin, int64_t from)>;
using MemWriteHook = std::function<bool(int64_t pointer, int64_t value)>;
using Lights = std::array<bool, kLightCount>;

class Board {
 public:
  explicit Board(SignalGen &gen, Stand stand = Stand::leds);
  ~Board();
  Board(const Board &) = delete;
  Board &operator=(const Board &) = delete;

  const Stand stand;
  std::array<GpioPort, 3> ports;
  std::array<uint32_t, 10> rcc{};
  bool button = false;  // the PB12 button of the leds stand is pressed
  int64_t time = 0;
  int clockMhz = 8;
  uint32_t mapr = 0;
  std::array<uint32_t, 8> afio{};
  std::array<uint32_t, 8> iser{};
  MemWriteHook memWrite;
  std::unique_ptr<Shift595Chain> chain;  // shift and can stands
  SignalGen &gen;
  std::unique_ptr<PinCapture> capture;   // stands that keep one; see enableCapture
  std::shared_ptr<BenchCfg> lab4Cfg;
  // The ADC stand's analog bench settings; the lab-3 bench lends its own object here.
  std::shared_ptr<AdcCfg> adcCfg = std::make_shared<AdcCfg>();
  std::unique_ptr<BoardExt> ext;
  InputHook inputHook;
  // Every access steps every part in full, without the shortcuts for polled reads (a
  // timer quiet until its input's next edge, a device model not yet due): tests compare.
  bool exactSteps = false;
  InputScan inputScan;  // only with inputHook, from the same owner
  InputQuiet inputQuiet;  // likewise
  InputReach inputReach;  // likewise; none: the timers' own reach
  ScopeNodes *nodes = nullptr;
  // The stand's own time simulation, made with the board by the bench factory; it lives
  // and dies with the board, so a new board never sees an old simulation.
  std::unique_ptr<ScopeNodes> benchNodes;
  uint32_t dwtCtrl = 0;
  uint32_t demcr = 0;
  int64_t cycBase = 0;
  int64_t cycBaseT = 0;
  int cycMhz = 8;
  std::vector<BoardHint> hints;
  std::set<std::string, std::less<>> shown;
  std::array<int64_t, kLightCount> litTime{};
  int64_t litT = 0;
  Lights lit{};
  int64_t toggles = 0;
  int64_t toggleT = -(int64_t{1} << 40);
  bool shcp = false, stcp = false;
  int64_t dutyT = 0;

  // The peripheral in a slot, or none (absent on this stand, or not modelled yet).
  Peripheral *periph(Periph p) const { return periphs_[static_cast<size_t>(p)].get(); }
  // Installs a peripheral object in a slot (used by the factory and by tests).
  void setPeriph(Periph p, std::unique_ptr<Peripheral> obj);

  void reset();

  // Register bus. Addresses are taken modulo 2^32.
  bool write(int64_t address, int64_t value);
  std::optional<uint32_t> busRead(int64_t address);
  std::optional<uint32_t> read(int64_t address);
  // The machine's register read at the board's time. While no part of the board or its
  // bench can have changed since the last catch-up (no peripheral step and no bench
  // step due, nothing written since), a read that changes none of that steps nothing.
  std::optional<uint32_t> pollRead(int64_t address);
  // pollRead at tick t (not before the board's time) for the machine's fast loop, only
  // when it steps nothing: false, with nothing changed, when a catch-up is needed.
  bool pollFast(int64_t address, int64_t t, uint32_t &out) {
    // DWT->CYCCNT, which timed superloops poll: always clocked, worked out here.
    if (static_cast<uint32_t>(address) != 0xE0001004u) return pollOther(address, t, out);
    if (t >= horizon_) return false;
    if (t > time) time = t;
    pollT_ = time;
    const bool counting = ((demcr >> 24) & 1) && (dwtCtrl & 1);
    if (!counting) out = static_cast<uint32_t>(cycBase);
    else if (clockMhz != cycMhz) out = cyccnt();
    else out = static_cast<uint32_t>(cycBase + clockMhz * (time - cycBaseT) / 72);
    return true;
  }
  // Before this tick pollFast may answer (never, while there is no horizon).
  int64_t pollHorizon() const { return horizon_; }
  // A new call of the machine: between two a panel may have changed what no catch-up sees
  // (a button, the generator), so what the port logs were found to keep is asked again.
  void beginCall() { ++calls_; }
  // Forgets what the last catch-up found quiet: the caller changed the board's state
  // around the register bus (the core clock, RCC or NVIC set by a built-in; a panel's
  // change before a single step).
  void dropHorizon() {
    ++epoch_;
    ++stirs_;
    horizon_ = kNoHorizon;
    settled_ = false;
    pollRun_ = 0;
    noHorizon_ = false;
  }
  uint32_t cyccnt();
  // pollFast for every address but the cycle counter.
  bool pollOther(int64_t address, int64_t t, uint32_t &out);
  // Whether reading this address may schedule a board event: I2C1 goes on with its
  // transfer when SR1, SR2 or DR is read. Every other read only reports and clears
  // flags, so the next event stays as it was.
  static bool readSchedules(int64_t address) {
    return (static_cast<uint32_t>(address) & ~0x3FFu) == 0x40005400u;
  }
  bool clocked(int port) const { return (rcc[rccAPB2ENR] >> (2 + port)) & 1; }
  // APB2ENR set to value (a write to RCC or a clock built-in): when a port's clock moves,
  // the parts watching pins, the pin log and the lights take the new levels now. False
  // when no port's clock moved.
  bool setApb2(uint32_t value);
  // The level a device that only listens to a pin takes from it: high only for a clocked
  // port's push-pull output at 1. A pin that is not an output counts as low for these
  // devices, even pulled up (their inputs need the pin driven).
  bool ownLevel(int port, int pin) const { return clocked(port) && ports[port].drivesHigh(pin); }

  // Idle loops (the machine passes over a loop turn that only reads and waits).
  // Moves whenever the board's state may have changed other than by time: a write, a
  // built-in or a panel that set state around the bus, a catch-up that stepped a part or
  // the bench model. While it stands, a read that changed nothing answers as it did until
  // its quiet tick (readQuietUntil).
  uint64_t stirs() const { return stirs_; }
  // The tick before which nothing is due anywhere, as the last catch-up that found every
  // part quiet worked it out (the polled reads' horizon): a read or a catch-up at any tick
  // before it steps nothing. INT64_MIN when there is none (a part is due, exact steps).
  int64_t passHorizon();
  // A read of address gave value at tick from, and the board has not stirred since: the
  // first tick after from at which a read there may answer otherwise or change anything,
  // at most end (a pin's next level change, as its sources list them); from itself when
  // the read is no wait's (it clears a flag, the value moves with time) or nobody can tell.
  int64_t readQuietUntil(int64_t address, int64_t from, uint32_t value, int64_t end);
  // Whether a read there can answer the same for a while at all (readQuietUntil may say
  // more than from): not for a running count, a read that clears a flag, an unmapped one.
  bool readWaits(int64_t address) const;
  // A read there of a running count worked out in closed form (the cycle counter, a
  // counting timer's CNT): 1 with the count in out, 0 where it is one that cannot be worked
  // out now (the core clock changed since the cycle counter's base), −1 for any other read.
  int readCount(int64_t address, ReadCount &out) const;
  // A write of value there would change nothing at all, on any register or pin: a GPIO
  // output word given the levels it has (ODR its own value, BSRR and BRR bits already at
  // theirs) on a clocked port, a peripheral register its block says so of. Such a write
  // keeps what the board found quiet and stirs nothing (the devices still hear of it), so
  // a loop that makes it may still be waiting.
  bool writeChangesNothing(int64_t address, uint32_t value) const;
  // The lights' on-times counted up to tick t, as a GPIO write at t that changes nothing
  // counts them: the pass over idle loops brings them to the last such write it passed.
  void litUpTo(int64_t t);
  // The device model's counts made at every pin read (BoardExt::accessTally).
  int64_t accessTally() const { return ext ? ext->accessTally() : 0; }
  void addAccessTally(int64_t n) {
    if (ext && n) ext->addAccessTally(n);
  }
  // A GPIO write logs its port's pin levels (capturePort): the first tick after the port's
  // last log at which a pin it logs may read otherwise, at most end. The device models'
  // own edges do not count (they are logged at every catch-up); the port's last log tick
  // itself when it cannot tell. end while no capture is kept.
  int64_t captureQuietUntil(int port, int64_t end);

  // Loops whose turns repeat (the machine's pass over a scanner's turns): marks taken at
  // the loop head, of what a turn may move on the board.
  struct TurnMark {
    int64_t t = 0;     // the machine's tick at the head
    int64_t time = 0;  // the board's time then
    std::array<int64_t, 48> size{}, dropped{};
    std::array<uint64_t, 48> edits{};
    int64_t toggles = 0, toggleT = 0, dutyT = 0, litT = 0, tally = 0;
    uint64_t lit = 0, litMoves = 0;
    size_t hints = 0;
  };
  void markTurn(TurnMark &m, int64_t t) const;
  // The turn from a to b and the one from b to c, a period apart, moved the board alike:
  // the pin logs grew by the same changes a period later and nothing else the marks hold
  // moved. Then the tick up to which later turns go on alike as far as the board, its
  // parts and its model can tell (no part due, the model's answers keeping the period), at
  // most end; c.t when they cannot.
  int64_t repeatsUntil(const TurnMark &a, const TurnMark &b, const TurnMark &c, int64_t end);
  // The board as after `turns` more turns like the one from b to c.
  void repeatTurns(const TurnMark &b, const TurnMark &c, int64_t turns);
  // readQuietUntil for a read such a turn made, where the pins of the model are vouched for
  // by repeatsUntil.
  int64_t turnReadQuietUntil(int64_t address, int64_t from, uint32_t value, int64_t end);

  // Time, events, interrupts and hints.
  void advanceTo(int64_t t);
  int64_t nextEvent() const;
  // nextEvent as the machine waits for it: I2C1 amid steps nobody sees counts from where
  // they end (I2cPeriph::seenFrom), the steps made at the next catch-up.
  int64_t nextWake() const {
    nextEvent();
    return wakeMemo_;
  }
  std::vector<int> pendingIrqs() const;
  // The lowest pending and enabled interrupt number, or −1: the machine's hot path.
  int lowestPendingIrq() const;
  // Some interrupt is enabled in NVIC: only then can lowestPendingIrq find one.
  bool irqsEnabled() const {
    uint32_t enabled = 0;
    for (uint32_t w : iser) enabled |= w;
    return enabled != 0;
  }
  void hint(std::string_view key, std::string_view ru, std::string_view en);
  // True when the key has not been shown since the last reset (build texts only then).
  // Never while the tool's capture reads the pins.
  bool wantsHint(std::string_view key) const { return !recording_ && shown.find(key) == shown.end(); }
  std::vector<BoardHint> takeHints();
  bool hasHints() const { return !hints.empty(); }

  // Pins.
  // An input with pull or floating on a clocked port (a timer's encoder pins, asked on every read).
  bool pinIn(int port, int pin) const {
    const uint32_t nib = ports[port].nibble(pin);
    return clocked(port) && (nib == 0x4 || nib == 0x8);
  }
  bool pinAfOut(int port, int pin) const;
  // The cause a pin hint names when the pin's port has no clock, whatever CRL/CRH hold
  // (a clock cleared by `RCC->APB2ENR = ...` after set-up): (ru, en), each to follow a
  // lead such as "SPI1 transmits but ".
  std::pair<std::string, std::string> unclockedPinText(int port, int pin) const;
  uint32_t idr(int port);
  bool pb12Level();
  static bool floatingNoise(int64_t tick);
  // The noise of a floating pin holds through each slot of this many ticks.
  static constexpr int64_t kNoiseSlotT = 2'664'000;
  // Nothing outside the board drives the pin: no input hook, no wire of the stand, no
  // device model, no button. Such an input reads its pull or a floating pin's noise.
  bool undrivenPin(int port, int pin) const;
  // The wired device whose line external() reads on that input pin (the terminal's PA10,
  // the HC-05's PA3 and STATE, the transceiver's RO), where nothing before it in external()
  // answers; else none.
  const DeviceLine *lineDevice(int port, int pin) const;
  // CAN1's receive pin as AFIO's remap places it (PA11, or PB8).
  bool canRxPin(int port, int pin) const;
  // The can stand's transceiver holds that pin recessive (high) for good, as external()
  // reads it: an input there never changes.
  bool heldRecessive(int port, int pin) const;
  // What drives a timer input pin over time (periph_tim_input.cpp); hints for inputs that cannot work.
  TimInput timInput(int port, int pin, std::string_view timer, int input);
  std::optional<std::pair<std::string, std::string>> halInit(int port, const std::array<int64_t, 4> &init);
  bool ledPc13() const;
  bool ledPa8() const;
  uint32_t segments() const;
  Lights litState() const;
  std::array<double, kLightCount> sampleDuty();

  // Pin capture.
  void captureEdges(int port, int pin, const std::vector<std::pair<int64_t, bool>> &edges);
  // The drive a rise on a pin is logged with: a pull-up's R·C where a model's line rises
  // through one (the program not driving it high), else `drive`.
  int riseDrive(int port, int pin, int drive) const;
  void captureUart(int log, int64_t t0, int64_t bitTicks, int byte);
  void captureUart(int log, const UartFrame &f);
  // Makes the board keep a pin capture from now on, whatever the stand (the headless
  // tool records pins on every stand); the present levels are logged at once.
  void enableCapture();
  // True while a capture that only the tool keeps reads the pins: such a reading must
  // change nothing the run shows (no hints, no counts), or asking for the pin table would
  // change the results.
  bool recording() const { return recording_; }
  // Logs the device model's own level changes on the input pins it drives up to the
  // board's time (done after every catch-up; the tool and the scope ask before reading).
  void syncCapture();

 public:
  struct Block;  // a row of the address map

 private:
  const Block *block(uint32_t address) const;
  bool blockClocked(const Block &b);
  bool blockOn(const Block &b) const;  // blockClocked without the hint
  void clockHint(const Block &b);
  void absent(std::string_view name);
  void portHint(int port);
  std::optional<bool> external(int port, int pin);
  void checkModes(int port, uint32_t oldOdr);
  void modeHint(int port, int pin, std::string_view nameRu, std::string_view nameEn);
  void checkButtonInput();
  void checkGen(int channel, int pin);
  void bitBang();
  void litChanged();
  void ledBookkeeping(bool pc13Before, bool pa8Before);
  void capturePort(int port);
  bool wireLevel(int port, int pin, uint32_t v) const;
  // A clocked port's pins as the capture logs them: the wire level is (IDR & read) | high;
  // alternate-function outputs are logged from their peripheral instead.
  struct WireMasks {
    uint32_t read = 0, high = 0, af = 0;
  };
  WireMasks wireMasks(int port) const;
  std::optional<bool> afIdle(int port, int pin);
  void logPwm();
  bool writeGpio(int port, uint32_t offset, uint32_t value);

  uint64_t litMaskNow() const;

  std::array<std::unique_ptr<Peripheral>, kPeriphCount> periphs_;
  // Peripherals that can raise interrupts, in the order pendingIrqs lists them.
  std::vector<Peripheral *> irqOrder_;
  uint64_t litMask_ = 0;    // lit as a bit mask, kept with `lit`
  uint64_t litMoves_ = 0;   // changes of it so far
  bool wiredInputs_ = false;  // the stand feeds some input pins from outside
  // Slots in the order advanceTo steps them, and the CAN slot only where it is stepped.
  std::vector<Peripheral *> stepOrder_;
  // The same with the concrete type where it is one of the board's own, so that a step
  // with nothing due is settled inline (every register access steps the whole board).
  enum class StepKind : uint8_t { other, tim, usart, terminal, hc05, spi, can, adc, i2c };
  struct StepSlot {
    Peripheral *p;
    StepKind kind;
  };
  std::vector<StepSlot> steps_;
  // Stepped slots that put levels on pins the program reads (syncCapture asks them).
  std::vector<Peripheral *> edgeSrcs_;
  void step(const StepSlot &s);
  // The stepped slots by type, for settling a whole pass at once when nothing is due
  // anywhere (then the order of the steps cannot matter).
  struct Quiet {
    std::vector<SpiPeriph *> spi;
    std::vector<UsartPeriph *> usart;
    std::vector<TerminalDevice *> terminal;
    std::vector<Hc05Device *> hc05;
    std::vector<CanPeriph *> can;
    std::vector<TimPeriph *> tim;
    std::vector<AdcPeriph *> adc;  // quiet ones change nothing: nothing to settle
    std::vector<I2cPeriph *> i2c;
    std::vector<Peripheral *> other;  // quiet only while its quietUntil lies ahead
  } quiet_;
  bool settleAll();
  // The inline bookkeeping of a pass that found every slot quiet.
  void settleQuiet();
  // Polled reads: before horizon_ no part steps and no bench model is due, so a read
  // that changes none of that needs no catch-up. Worked out on a polled read after a
  // catch-up that found everything quiet, and dropped by anything that may change it.
  static constexpr int64_t kNoHorizon = INT64_MIN;
  int64_t horizon_ = kNoHorizon;
  bool settled_ = false;     // the last catch-up ended with nothing due: a horizon can be had
  int64_t settledT_ = 0;     // its time
  uint64_t settledEpoch_ = 0;  // epoch_ after it
  int64_t extDue_ = kNever;  // the bench model's advanceDue then
  int pollRun_ = 0;          // polled reads since the last drop
  // The last horizon worked out was none: a part looks at every access (a timer's tracked
  // input, PWM being logged) until something is written.
  bool noHorizon_ = false;
  int64_t pollT_ = -1;       // the last read that skipped asking the bench model
  // Moves at every catch-up and every change around the bus: between two moves only
  // polled reads happen, and a read can only clear an interrupt flag, so an answer of
  // lowestPendingIrq that found none stays true.
  uint64_t epoch_ = 0;
  mutable uint64_t noIrqEpoch_ = ~uint64_t{0};
  // nextEvent's answer in the epoch it was worked out in.
  mutable uint64_t nextEpoch_ = ~uint64_t{0};
  mutable int64_t nextMemo_ = 0, wakeMemo_ = 0;
  // passHorizon's answer in the epoch it was worked out in (reads in it change nothing it rests on).
  uint64_t passEpoch_ = ~uint64_t{0};
  int64_t passMemo_ = 0;
  // Slots whose register reads change nothing a horizon rests on (the board's own
  // timers, USARTs, SPI and ADC; an empty slot).
  std::array<bool, kPeriphCount> pollSlot_{};
  // I2C1 of the board's own type: some of its reads change nothing (readChangesNothing).
  I2cPeriph *i2cPoll_ = nullptr;
  bool pollable(uint32_t address) const;
  // pollOther's last peripheral register: its block looked up once for the reads of a
  // wait on it (the slot's object and its clock bit stay as set up until setPeriph).
  struct PollMemo {
    uint32_t a = 0;
    Peripheral *p = nullptr;  // none: no memo
    uint32_t off = 0;
    int word = -1;            // the RCC enable word, −1 for a block always clocked
    int bit = 0;
    bool i2c = false;         // I2C1 of the board's own type: asks readChangesNothing
  };
  PollMemo pollMemo_;
  // pollable(a) from the memo while it covers a and the block is clocked, else −1.
  int memoPollable(uint32_t a) const;
  bool memoCovers(uint32_t a) const;
  bool pollableM(uint32_t a) const;
  // busRead, through the memo where it covers a.
  std::optional<uint32_t> readM(uint32_t a);
  // busRead of the memo's register (only after memoPollable answered).
  uint32_t memoRead();
  void rememberBlock(uint32_t a);
  int64_t quietHorizon(int64_t t) const;
  // The first tick after now at which a part may change on its own (quietHorizon), where
  // the last catch-up found every part quiet and only the pins were written since; now when
  // a part is due.
  int64_t partsQuietUntil();
  uint64_t stirs_ = 0;
  // readQuietUntil for IDR and for one pin of it.
  int64_t idrQuietUntil(int port, int64_t from, uint32_t value, int64_t end);
  // edgesLogged: the sources whose edges syncCapture logs are not asked.
  int64_t pinQuietUntil(int port, int pin, int64_t from, bool level, int64_t end, bool edgesLogged = false);
  // TIM1..TIM4 for logPwm, with the timer type where the slot holds exactly one.
  std::array<Peripheral *, 4> pwmSlots_{};
  std::array<TimPeriph *, 4> pwmTims_{};
  // Board::idr's masks for a port, worked out from its configuration and ODR.
  struct IdrMemo {
    bool valid = false;
    bool hook = false;
    const BoardExt *ext = nullptr;
    uint32_t crl = 0, crh = 0;
    uint32_t base = 0, special = 0, odrSpecial = 0, wired = 0;
  };
  std::array<IdrMemo, 3> idrMemo_{};
  // What capturePort last logged on each port, and its logs' edit count after it.
  struct CaptureMemo {
    const EdgeLog *log = nullptr;  // the port's first log, in the capture it was made for
    int64_t t = 0;
    uint32_t levels = 0, af = 0;
    uint64_t edits = 0;
    // The port as it was logged, the board's stirs() then, and captureQuietUntil from there
    // (INT64_MIN until asked): what quietGpioWrite rests on.
    uint32_t crl = 0, crh = 0, odr = 0;
    uint64_t stirs = 0, calls = 0;
    int64_t quiet = INT64_MIN;
  };
  std::array<CaptureMemo, 3> captureMemo_{};
  uint64_t calls_ = 0;  // beginCall's count
  // A GPIO write of value at address that changes nothing, made before the polled reads'
  // horizon on a board with none of the parts that act on such a write: done in full
  // without the catch-up (nothing is due) and the port's log (it would log nothing), or
  // false with nothing done.
  bool quietGpioWrite(uint32_t address, uint32_t value);
  // The generator's logic level on PB0 or PB1 (channel n) as external() reads it, with
  // checkGen first. A running square wave or pulse keeps its level through the stretch
  // levelHoldsThrough vouches for: a loop that polls it reads that stretch from a memo
  // made under the very settings it was worked out for.
  std::optional<bool> genLevel(int n);
  struct GenMemo {
    bool valid = false, on = false, highZ = false, level = false, rangeOk = false;
    GenWave wave = GenWave::square;
    GenMode mode = GenMode::cont;
    double freq = 0, amp = 0, offset = 0, duty = 0, width = 0, phase = 0, phaseOffset = 0;
    int64_t from = 0, until = -1;
    bool same(const GenChannel &c) const {
      return valid && c.on == on && c.highZ == highZ && c.wave == wave && c.mode == mode && c.freq == freq &&
             c.amp == amp && c.offset == offset && c.duty == duty && c.width == width && c.phase == phase &&
             c.phaseOffset == phaseOffset;
    }
  };
  std::array<GenMemo, 2> genMemo_{};
  // capturePort(port) now would log nothing and leave its memo but the tick as it is.
  bool portLogStays(int port);
  bool extMade_ = false;
  bool recordOnly_ = false;  // the capture is the tool's, not the stand's
  int64_t devLogT_ = 0;      // the model's pin edges are logged up to here
  bool recording_ = false;
};

// Pin names "PA0".."PC15" for a pin number 0..47.
std::string pinName(int pin);

}  // namespace sandbox
