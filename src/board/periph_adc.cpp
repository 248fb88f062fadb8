/*
 * Simulates the ADC of an STM32F1 together with the analog bench that feeds it, and reads plotted
 * numbers back from text. A CR2 write starts a sequence; start picks the channel and sets
 * convEndT, and advance calls finish once that tick is reached. finish samples the input, stores
 * and logs the code, asks for DMA and chains the next conversion. Times are ticks of 72 MHz, and
 * convEndT equal to kNever means idle. Noise comes from one seeded generator, so changing the
 * number or order of draws changes every later result.
 */
#include "board/periph_adc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "board/board.h"
#include "board/periph_dma.h"
#include "base/numtext.h"

namespace sandbox {

namespace {

constexpr double kTicks = 72'000'000.0;
constexpr double kLsb = 0.0008056640625;  // 3.3 V / 4096
// Sampling times in ADC cycles, indexed by the three-bit code from SMPR1 or SMPR2.
constexpr double kSmpCycles[8] = {1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5};

// An index outside the table takes the nearest end, so a setting of 9 in a three-entry table gives
// the last entry.
template <typename T, size_t N>
T pick(const T (&table)[N], int i) {
  return table[std::clamp(i, 0, static_cast<int>(N) - 1)];
}

}  // namespace

// ---------------------------------------------------------------------------
// Bench

double AdcCfg::freqHz() const {
  static const double t[] = {1, 5, 20};
  return pick(t, freq);
}
double AdcCfg::noiseV() const {
  static const double t[] = {0, 0.0005, 0.002, 0.005, 0.01, 0.02};
  return pick(t, noise);
}
double AdcCfg::humV() const {
  static const double t[] = {0, 0.002, 0.005, 0.02};
  return pick(t, hum);
}
// The setting is an index, not a bit count: 0 means 12 bits and 3 means 9. The noise table in
// finish follows the same order.
int AdcCfg::enobBits() const {
  static const int t[] = {12, 11, 10, 9};
  return pick(t, enob);
}
double AdcCfg::rsOhm() const {
  static const double t[] = {100, 10'000, 47'000, 100'000};
  return pick(t, rs);
}

// Planted pairs override the random draw: both spikes of a pair have the same sign, and other
// conversions from four before to four after the pair get none. The first pair whose zone covers n
// decides, so overlapping zones depend on list order.
double AdcCfg::spikeAt(int64_t n, double drawn) const {
  for (const AdcSpikePair &p : planted) {
    if (n == p.at || n == p.at + kPairGap) return p.up ? kSpikeV : -kSpikeV;
    if (n >= p.at - 4 && n <= p.at + kPairGap + 4) return 0;
  }
  return drawn;
}

// The source voltage at tick x before hum, noise and spikes. amp is peak to peak, hence half of it
// on either side of vin.
double AdcCfg::clean(double x) const {
  double f = freqHz();
  switch (source) {
    case AdcSrc::dc: return vin;
    case AdcSrc::sine: return vin + amp / 2 * std::sin(f * 2 * std::numbers::pi * (x / kTicks));
    case AdcSrc::square: {
      // c counts periods and its fraction is the phase: at 5 Hz, tick 9,000,000 gives 0.625, which
      // is the low half.
      double c = x / kTicks * f;
      return c - std::floor(c) < 0.5 ? vin + amp / 2 : vin - amp / 2;
    }
  }
  return vin;
}

std::optional<AdcStats> AdcStats::of(const std::vector<double> &v) {
  // The minimum of four values also keeps the n - 1 divisor below away from zero.
  if (v.size() < 4) return std::nullopt;
  double sum = 0;
  for (double x : v) sum += x;
  double mean = sum / static_cast<double>(v.size());
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  // Sample deviation, dividing by n - 1: for 1, 2, 3, 4 the squares sum to 5 and the result is
  // √(5/3), about 1.29.
  return AdcStats{mean, std::sqrt(ss / static_cast<double>(v.size() - 1))};
}

namespace {

bool isSep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == ',' || c == ';'; }

// An integer or a decimal number: optional sign, digits, optional point and digits.
std::optional<double> number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "-" fail.
  size_t digits = 0, j = i;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
  }
  if (digits == 0 || j != s.size()) return std::nullopt;
  // from_chars rejects a leading plus, so it is cut off here. s[0] exists because at least one
  // digit was found.
  std::string_view body = s.substr(s[0] == '+' ? 1 : 0);
  double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::nullopt;
  return v;
}

}  // namespace

// One token that is not a number discards its whole line, so labelled output such as "t=5 3" adds
// no row. Rows may differ in length.
std::vector<std::vector<double>> parsePlot(std::string_view text, int maxRows) {
  std::vector<std::vector<double>> rows;
  size_t pos = 0;
  while (true) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) break;  // an unfinished line
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    std::vector<double> row;
    bool ok = true;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && isSep(line[i])) ++i;
      if (i >= line.size()) break;
      size_t j = i;
      while (j < line.size() && !isSep(line[j])) ++j;
      auto v = number(line.substr(i, j - i));
      if (!v) {
        ok = false;
        break;
      }
      row.push_back(*v);
      i = j;
    }
    if (ok && !row.empty()) rows.push_back(std::move(row));
  }
  // Keeps the newest rows; a negative maxRows means no limit.
  if (maxRows >= 0 && rows.size() > static_cast<size_t>(maxRows))
    rows.erase(rows.begin(), rows.end() - maxRows);
  return rows;
}

// ---------------------------------------------------------------------------
// ADC1

AdcPeriph::AdcPeriph(Board &board)
    : board_(board), reader_([this](uint32_t a) { return board_.busRead(a).value_or(0); }) {
  // finish trims the log at 40,000 entries before appending, so this storage never has to grow.
  log.reserve(40'001);
  reset();
}

// The spare normal must go too, or the first draw after a reset would depend on the previous run.
void AdcPeriph::seed() {
  rng_ = 1;
  spare_.reset();
}

// splitmix64: small, fast and repeatable from its seed.
double AdcPeriph::uniform() {
  uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits fill a double's mantissa exactly, giving a value from 0 up to but not
  // including 1.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

bool AdcPeriph::coin() { return uniform() < 0.5; }

// Box–Muller: √(−2 ln u1) × cos(2π u2), and its twin with sin kept for the next draw
// (two independent normals from one pair of uniforms).
double AdcPeriph::gauss() {
  if (spare_) {
    double z = *spare_;
    spare_.reset();
    return z;
  }
  // uniform can return 0, whose logarithm is infinite; the floor limits the radius to about 7.4.
  double u1 = std::max(uniform(), 1e-12);
  double u2 = uniform();
  double r = std::sqrt(-2 * std::log(u1)), a = 2 * std::numbers::pi * u2;
  spare_ = r * std::sin(a);
  return r * std::cos(a);
}

// The decay cache is left alone on purpose of its key: finish compares decayTs_ and decayTau_
// before using it.
void AdcPeriph::reset() {
  sr = cr1 = cr2 = smpr1 = smpr2 = sqr1 = sqr2 = sqr3 = 0;
  htr = 0xFFF;
  ltr = dr = 0;
  powered = calibrated = false;
  calEndT.reset();
  convEndT = kNever;
  channel = 0;
  convStartT = powerUpT = 0;
  seqIndex = 0;
  held = 0;
  log.clear();
  conversions = 0;
  conv0_ = 0;
  seed();
}

uint32_t AdcPeriph::read(uint32_t off) {
  switch (off) {
    case 0x00: return sr;
    case 0x04: return cr1;
    case 0x08: return cr2;
    case 0x0C: return smpr1;
    case 0x10: return smpr2;
    case 0x24: return htr;
    case 0x28: return ltr;
    case 0x2C: return sqr1;
    case 0x30: return sqr2;
    case 0x34: return sqr3;
    // Reading DR clears EOC, which also withdraws the interrupt reported by irq.
    case 0x4C: sr &= ~2u; return dr;
    default: return 0;
  }
}

void AdcPeriph::write(uint32_t off, uint32_t v) {
  switch (off) {
    // Writing 0 clears a flag and writing 1 leaves it: 0xFFFFFFFD clears EOC alone. Bits above the
    // five flags are unaffected.
    case 0x00: sr &= v | ~0x1Fu; break;
    case 0x04:
      cr1 = v;
      if (v & 0x00C00C00u)
        board_.hint("adc-disc",
                    "Прерывистый режим (DISCEN) и аналоговый сторож (AWDEN) лаборатория не моделирует — очередь идёт "
                    "целиком",
                    "Discontinuous mode (DISCEN) and the analog watchdog (AWDEN) are not modelled — the sequence runs "
                    "whole");
      break;
    case 0x08: writeCr2(v); break;
    case 0x0C: smpr1 = v & 0xFFFFFF; break;
    case 0x10: smpr2 = v & 0x3FFFFFFF; break;
    case 0x24: htr = v & 0xFFF; break;
    case 0x28: ltr = v & 0xFFF; break;
    case 0x2C: sqr1 = v & 0xFFFFFF; break;
    case 0x30: sqr2 = v & 0x3FFFFFFF; break;
    case 0x34: sqr3 = v & 0x3FFFFFFF; break;
    default: break;
  }
}

void AdcPeriph::writeCr2(uint32_t v) {
  int64_t now = board_.time;
  uint32_t old = cr2;
  cr2 = v;
  bool adonOld = old & 1, adonNew = v & 1;
  // The first write of ADON only powers the converter. A conversion starts when ADON is written
  // again with the whole register unchanged; a write that alters another bit just stores it.
  if (adonNew && !adonOld) {
    powered = true;
    powerUpT = now;
  } else if (adonNew && adonOld && v == old) {
    // 72 ticks are 1 µs. Starting too early only brings the hint; the conversion still runs.
    if (now - powerUpT < 72)
      board_.hint("adc-stab", "Преобразование запущено раньше 1 мкс после включения (tSTAB): результат ненадёжен",
                  "A conversion started less than 1 µs after power-up (tSTAB): the result is unreliable");
    startSeq(now);
  }
  if (!adonNew) {
    powered = false;
    // Power-down abandons the conversion in progress; the next startSeq sees the idle state and
    // begins at the first position.
    convEndT = kNever;
  }
  // Uses powered as updated above, so ADON and CAL set in one write do calibrate. At a 12 MHz ADC
  // clock the 83 cycles last 498 ticks, and CAL reads as 1 until advance clears it.
  if ((v & 4) && !(old & 4)) {
    if (powered) {
      calEndT = now + static_cast<int64_t>(std::ceil(tickPerCyc() * 83));
    } else {
      board_.hint("adc-cal-off", "Калибровка без ADON не идёт: сначала включите АЦП",
                  "Calibration does not run without ADON: power the ADC first");
      cr2 &= ~4u;
    }
  }
  // Cleared within the same write, so a program polling this bit sees it finished at once.
  if (v & 8) cr2 &= ~8u;
  if (v & (1u << 22)) {
    cr2 &= ~(1u << 22);
    if (((v >> 20) & 1) && ((v >> 17) & 7) == 7) startSeq(now);
    else
      board_.hint("adc-swstart",
                  "SWSTART без внешнего запуска не работает: нужны EXTTRIG и EXTSEL = 111 (ADC_CR2_EXTSEL | "
                  "ADC_CR2_EXTTRIG). Или запускайте повторной записью ADON",
                  "SWSTART does nothing without the external trigger: set EXTTRIG and EXTSEL = 111 (ADC_CR2_EXTSEL | "
                  "ADC_CR2_EXTTRIG). Or start by writing ADON again");
  }
}

// Positions count from 1, with five bits each and six to a register: position 8 lies in bits 5 to
// 9 of SQR2.
int AdcPeriph::sq(int pos) const {
  int i = pos - 1;
  if (i < 6) return static_cast<int>((sqr3 >> (5 * i)) & 31);
  if (i < 12) return static_cast<int>((sqr2 >> (5 * (i - 6))) & 31);
  return static_cast<int>((sqr1 >> (5 * (i - 12))) & 31);
}

// Without SCAN only the first position is converted, whatever length SQR1 holds. The field stores
// length minus one, so 0 to 15 mean 1 to 16.
int AdcPeriph::seqLen() const { return ((cr1 >> 8) & 1) ? static_cast<int>((sqr1 >> 20) & 15) + 1 : 1; }

std::vector<int> AdcPeriph::sequence() const {
  std::vector<int> s;
  for (int i = 1; i <= seqLen(); ++i) s.push_back(sq(i));
  return s;
}

double AdcPeriph::fAdcHz() const {
  // The prescaler field 0 to 3 means division by 2, 4, 6 or 8; field 2 turns 72 MHz into 12 MHz.
  int d = 2 * (static_cast<int>((board_.rcc[rccCFGR] >> 14) & 3) + 1);
  return board_.clockMhz * 1'000'000.0 / d;
}
double AdcPeriph::tickPerCyc() const { return kTicks / fAdcHz(); }
int AdcPeriph::smpCode(int ch) const {
  // A five-bit sequence entry can name channels up to 31, which have no sampling field, so they
  // get the shortest time.
  if (ch < 0 || ch > 17) return 0;
  if (ch <= 9) return static_cast<int>((smpr2 >> (3 * ch)) & 7);
  return static_cast<int>((smpr1 >> (3 * (ch - 10))) & 7);
}
double AdcPeriph::sampleS(int ch) const { return kSmpCycles[smpCode(ch)] / fAdcHz(); }
// Conversion adds 12.5 cycles to sampling: code 7 takes 252 cycles, or 21 µs at 12 MHz.
double AdcPeriph::convS(int ch) const { return (kSmpCycles[smpCode(ch)] + 12.5) / fAdcHz(); }
double AdcPeriph::sourceR(int ch) const { return ch == 0 ? board_.adcCfg->rsOhm() : 100.0; }
double AdcPeriph::settleError(double v) const {
  return (0.5 - v) * std::exp(-sampleS(0) / ((sourceR(0) + 1000) * 8e-12));
}

void AdcPeriph::startSeq(int64_t now) {
  // A trigger during a running sequence restarts the current position rather than going back to
  // the first.
  if (convEndT == kNever) seqIndex = 0;
  start(now);
}

void AdcPeriph::start(int64_t s) {
  if (!powered) return;
  // The program may shorten the sequence between conversions, leaving the index past its end.
  if (seqIndex >= seqLen()) seqIndex = 0;
  int ch = sq(seqIndex + 1);
  // wantsHint is asked before the text is built, which spares string work on each conversion.
  if (ch >= 2 && ch <= 15 && board_.wantsHint("adc-ch")) {
    std::string n = std::to_string(ch);
    board_.hint("adc-ch",
                "К каналу " + n +
                    " на стенде ничего не подключено: источник — канал 0 (PA0), делитель 0,5 В — канал 1 (PA1)",
                "Nothing is connected to channel " + n +
                    " on this bench: the source is channel 0 (PA0), the 0.5 V divider is channel 1 (PA1)");
  }
  bool tsv = (cr2 >> 23) & 1;
  if ((ch == 16 || ch == 17) && !tsv && board_.wantsHint("adc-tsvref")) {
    std::string n = std::to_string(ch);
    board_.hint("adc-tsvref",
                "Канал " + n + " (" + (ch == 17 ? "VREFINT" : "датчик температуры") +
                    ") без TSVREFE: он не подключён — читается ноль. ADC1->CR2 |= ADC_CR2_TSVREFE",
                "Channel " + n + " (" + (ch == 17 ? "VREFINT" : "the temperature sensor") +
                    ") without TSVREFE is not connected — reads zero. ADC1->CR2 |= ADC_CR2_TSVREFE");
  }
  if ((ch == 0 || ch == 1) && (!board_.clocked(0) || board_.ports[0].nibble(ch) != 0) &&
      board_.wantsHint("adc-pin")) {
    std::string n = std::to_string(ch);
    board_.hint("adc-pin",
                "PA" + n +
                    " не в аналоговом режиме (полубайт 0x0 в GPIOA->CRL): цифровой входной каскад остаётся включённым. "
                    "На стенде преобразование идёт, но так делать не надо",
                "PA" + n +
                    " is not in analog mode (nibble 0x0 in GPIOA->CRL): the digital input stage stays on. The bench "
                    "still converts, but do not do this");
  }
  double f = fAdcHz();
  if (f > 14'000'001 && board_.wantsHint("adc-clk")) {
    std::string mhz = base::fixed(f / 1e6, 0);
    board_.hint("adc-clk",
                "АЦП тактируется " + mhz +
                    " МГц — больше 14 МГц по даташиту. При PCLK2 72 МГц: RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6 (12 МГц)",
                "The ADC clock is " + mhz +
                    " MHz — above the 14 MHz of the datasheet. At PCLK2 72 MHz: RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6 (12 "
                    "MHz)");
  }
  if (!calibrated)
    board_.hint("adc-cal",
                "Преобразование без калибровки: у F1 после включения смещение до нескольких LSB. После ADON подождите "
                "≥ 2 такта АЦП и выполните CR2 |= ADC_CR2_CAL; while (CR2 & ADC_CR2_CAL);",
                "A conversion without calibration: an F1 has an offset of several LSB after power-up. After ADON wait "
                "≥ 2 ADC cycles and run CR2 |= ADC_CR2_CAL; while (CR2 & ADC_CR2_CAL);");
  channel = ch;
  convStartT = s;
  // Fixed at the start, so rewriting the sampling time or prescaler during a conversion does not
  // alter the one under way.
  convSampleS_ = kSmpCycles[smpCode(ch)] / f;
  convEndT = s + static_cast<int64_t>(std::ceil((kSmpCycles[smpCode(ch)] + 12.5) / f * kTicks));
  sr |= 1u << 4;
}

double AdcPeriph::input(int ch, double x) {
  const AdcCfg &cfg = *board_.adcCfg;
  bool tsv = (cr2 >> 23) & 1;
  switch (ch) {
    case 0: {
      double v = cfg.clean(x);
      double hum = cfg.humV();
      // 314.159… is 2π × 50, so the hum is a 50 Hz sine.
      if (hum != 0) v += hum * std::sin(x * 314.1592653589793 / kTicks);
      // The normal is drawn even at zero noise, so this setting does not shift the random
      // sequence.
      v += cfg.noiseV() * gauss();
      double spike = cfg.spikes && uniform() < 0.02 ? (coin() ? AdcCfg::kSpikeV : -AdcCfg::kSpikeV) : 0;
      // conv0_ counts channel 0 conversions only, so planted positions do not move when other
      // channels are scanned.
      if (!cfg.planted.empty()) spike = cfg.spikeAt(conv0_, spike);
      ++conv0_;
      if (spike != 0) v += spike;
      return v;
    }
    case 1: return 0.5;
    case 16: return tsv ? 1.43 : 0;
    case 17: return tsv ? 1.2 : 0;
    default: return 0;
  }
}

void AdcPeriph::finish(int64_t e) {
  int ch = channel;
  double ts = convSampleS_;
  // The input is taken at the end of sampling, not at the end of the conversion.
  double x = static_cast<double>(convStartT) + ts * kTicks;
  double v = input(ch, x);
  double tau = (sourceR(ch) + 1000) * 8e-12;
  // The exponential is recomputed only when sampling time or resistance changes.
  if (ts != decayTs_ || tau != decayTau_) {
    decayTs_ = ts;
    decayTau_ = tau;
    decay_ = std::exp(-ts / tau);
  }
  // held carries the voltage left by the previous conversion, whichever channel it was, so short
  // sampling lets channels bleed into each other. From 0.5 V towards 2.5 V with a decay of 0.72,
  // it reaches only about 1.06 V.
  held = (held - v) * decay_ + v;
  // √((4^(12 − b) − 1) ÷ 12) LSB for 12, 11, 10, 9 bits
  static const double kSigma[4] = {0.0, 0.5, std::sqrt(15.0 / 12), std::sqrt(63.0 / 12)};
  double sigma = kSigma[std::clamp(board_.adcCfg->enob, 0, 3)];
  // Subtracting half a step makes the later rounding act like truncation: 0.5 V is 620.6 steps,
  // and the noiseless calibrated code is 620.
  double r = held / kLsb - 0.5 + sigma * gauss();
  if (!calibrated) r += 6;
  int code = static_cast<int>(std::clamp(std::round(r), 0.0, 4095.0));
  // With left alignment the 12-bit code moves up four bits: 0xABC is stored as 0xABC0.
  dr = ((cr2 >> 11) & 1) ? ((static_cast<uint32_t>(code) << 4) & 0xFFF0) : static_cast<uint32_t>(code);
  sr |= 2;
  ++conversions;
  // Dropping a quarter of the log at once keeps the costly shift of the remainder rare.
  if (log.size() >= 40'000) log.erase(log.begin(), log.begin() + 10'000);
  // Channel 0 logs the undisturbed source value, so a code can be compared with what the source
  // really gave.
  log.push_back({e, ch, code, ch == 0 ? board_.adcCfg->clean(x) : v});
  // DR and EOC must be set before this, because reader_ fetches the result through the bus.
  if ((cr2 >> 8) & 1)
    if (auto *dma = static_cast<DmaPeriph *>(board_.periph(Periph::dma)))
      dma->request(reader_);
  if (seqIndex + 1 < seqLen()) {
    ++seqIndex;
    // The next conversion begins at this one's end, not at the board's current time, so catching
    // up late leaves no gaps.
    start(e);
    return;
  }
  if (seqLen() > 1 && !((cr2 >> 8) & 1))
    board_.hint("adc-scan-nodma",
                "SCAN без DMA: каналы очереди пишут в один и тот же DR, и к концу очереди там только последний. "
                "Включите ADC_CR2_DMA и DMA1 канал 1 — или читайте DR после каждого EOC",
                "SCAN without DMA: the sequence channels write the same DR, and by the end only the last one is "
                "there. Enable ADC_CR2_DMA and DMA1 channel 1 — or read DR after every EOC");
  seqIndex = 0;
  if ((cr2 & 2) && (cr2 & 1)) start(e);
  else convEndT = kNever;
}

void AdcPeriph::advance(int64_t t) {
  if (calEndT && t >= *calEndT) {
    calEndT.reset();
    cr2 &= ~4u;
    calibrated = true;
  }
  // Each finish either moves convEndT forward or makes it kNever; the cap bounds the work of a
  // single call.
  for (int i = 0; i < 100'000 && t >= convEndT; ++i) finish(convEndT);
}

// pos counts from 0 here, while sq counts from 1.
int64_t AdcPeriph::convTicks(int pos) const {
  return static_cast<int64_t>(std::ceil(convS(sq(pos + 1)) * kTicks));
}

// The board stops at a conversion when finishing it can raise an interrupt (EOC with
// EOCIE, a DMA flag whose interrupt is enabled) or writes the program's memory through
// DMA, so a program that watches its buffer sees each result at its own tick. Otherwise
// registers and the log catch up whenever the board advances, which it does before every
// program access and at least every millisecond of converting.
int64_t AdcPeriph::nextEvent() const {
  int64_t e = calEndT ? std::min(*calEndT, convEndT) : convEndT;
  if (convEndT == kNever || ((cr1 >> 5) & 1)) return e;
  auto *dma = static_cast<DmaPeriph *>(board_.periph(Periph::dma));
  if (((cr2 >> 8) & 1) && dma) {
    const DmaChannel &c = dma->channels[0];
    // The DMA channel can write memory only if it is enabled, has transfers left, has its clock on
    // and is set to read from the peripheral.
    const bool live = (c.ccr & 1) && c.cndtr > 0 && (board_.rcc[rccAHBENR] & 1) && !((c.ccr >> 4) & 1);
    if (live) return e;  // each result lands in the program's buffer
  }
  // The idle case returned earlier, so kNever is never added to here.
  const int64_t result = convEndT + 72'000;
  return calEndT ? std::min(*calEndT, result) : result;
}

std::optional<int> AdcPeriph::irq() const {
  // The request lasts as long as EOC is set, until the program reads DR or clears the flag.
  if (((cr1 >> 5) & 1) && ((sr >> 1) & 1)) return 18;
  return std::nullopt;
}

void AdcPeriph::irqs(IrqList &out) const {
  if (auto n = irq()) out.add(*n);
}

std::vector<AdcConv> AdcPeriph::last(int n, int ch) const {
  // Where the n newest start, found from the end; then copied once, in order (the panels ask
  // for a thousand every frame).
  size_t from = log.size(), found = 0;
  // Stops at the n-th match from the end or at the start of the log; zero or a negative n finds
  // nothing.
  while (from > 0 && static_cast<int64_t>(found) < n)
    if (log[--from].channel == ch) ++found;
  std::vector<AdcConv> out;
  out.reserve(found);
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].channel == ch) out.push_back(log[i]);
  return out;
}

}  // namespace sandbox
