#pragma once
// The lab-3 tasks: the I2C bus, the OLED display and ADC1, with and without DMA. Each
// check runs the program on a board of its own with bench settings the check chooses.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/periph_adc_cfg.h"
#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "practicum/run.h"

namespace practicum {

// ---- I2C
// "pull cap stuck temp", e.g. "2 0 false 24.5".
std::string i2cKey(const sandbox::I2cCfg &c);
// The four settings of c on a new object with a blank EEPROM image.
std::shared_ptr<sandbox::I2cCfg> i2cOf(const sandbox::I2cCfg &c);
std::shared_ptr<const PrRun> i2cRun(const std::string &code, int ms, const sandbox::I2cCfg &cfg);
// The live bench back at its defaults (stuck as asked), the bus restarted.
void i2cDefaults(PrCtx &ctx, bool stuck = false);
// The frames on the run's bus from tick 0 on: "S", "Sr", "P", "0x48 W A", "5A N".
std::vector<std::string> i2cFrames(const sandbox::Board &board);
// The byte after the first "0x48 R A".
std::optional<int> i2cFirstRead(const std::vector<std::string> &frames);
// What print_temp() prints at t °C, without the line end.
std::string i2cTempText(double t);
// The SCL rate the bus actually ran at; 0 with fewer than 10 rises.
double i2cSclHz(const sandbox::Board &board);

// ---- OLED
std::shared_ptr<const PrRun> oledRun(const std::string &code, int ms);
// ms at least, then until the display `shows` what the check judges, at most as long as a program
// that waits first needs; key names the judgement in the memo's key.
std::shared_ptr<const PrRun> oledRunUntil(const std::string &code, int ms, const std::string &key,
                                          std::function<bool(const sandbox::OledDevice &)> shows);
const sandbox::OledDevice *oledOf(const sandbox::Board &board);
// The glass shows text from column 0 of the page, dot for dot.
bool oledGlassText(const sandbox::OledDevice &d, std::string_view text, int page);
// The frame memory holds "STM32 LAB" from that column of that page.
bool oledRamText(const sandbox::OledDevice &d, int col, int page);
int oledLitBytes(const sandbox::OledDevice &d);

// ---- ADC
std::string adcKey(const sandbox::AdcCfg &c);
std::shared_ptr<sandbox::AdcCfg> adcOf(const sandbox::AdcCfg &c);
std::shared_ptr<const PrRun> adcRun(const std::string &code, int ms, const sandbox::AdcCfg &cfg);
// A run with every line the terminal received, not only the last ones it keeps.
struct AdcLog {
  PrRun run;
  std::string text;
  size_t mark = 0;      // a moved run's: the text's length when the source moved
  size_t markBack = 0;  // and when it moved back up by a small step
};
std::shared_ptr<const AdcLog> adcLogRun(const std::string &code, int ms, const sandbox::AdcCfg &cfg);
// As adcLogRun, the source moving to vin half-way through the run and back up by backV as
// long after that again; with afterMs, each move lasts that long instead.
std::shared_ptr<const AdcLog> adcMoveRun(const std::string &code, int ms, const sandbox::AdcCfg &cfg, double vin,
                                         int afterMs, double backV);
// Column k of the later half of the lines a moved run printed after the source moved (a
// filter may take a few lines to settle), the last line at least; none when no line began
// after the move. back: after the step back up, else between the two moves.
std::optional<std::vector<double>> adcAfterMove(const AdcLog &log, int k, bool back = false);
// The source moved to vin half-way through a run as long as the check's own, then back up by
// a step just past tol (adcBackStepV): column k of the later half of the lines after each move has to average that
// level's code within tol, so a value measured once, a mean since power-up, a lowest value
// kept or a value held until a reading differs by a few percent fails. None when it does.
// With afterMs the run goes on that long after the move, for programs that smooth or print slowly.
std::optional<PrVerdict> adcFollows(const std::string &code, int ms, const sandbox::AdcCfg &cfg, double vin, int k,
                                    double tol, int afterMs = -1);
// Where the checks move the source: a level between round codes, far from the default 1.65 V.
inline constexpr double kAdcMovedV = 1.23;
// The step back up that a check with a tolerance of tol LSB makes: a quarter past it, so that a
// value held until a reading differs by more than the tolerance stays behind.
constexpr double adcBackStepV(double tol) { return 1.25 * tol * 3.3 / 4096; }
// The median task's run: its planted pairs come within the first 100 conversions.
inline constexpr int kAdcMedianMs = 500;
// Changes the live bench's ADC settings and resets the live ADC1.
void adcSet(PrCtx &ctx, const std::function<void(sandbox::AdcCfg &)> &change);
sandbox::AdcCfg &adcHumCfg(sandbox::AdcCfg &c);
sandbox::AdcCfg &adcSpikeCfg(sandbox::AdcCfg &c);
// The spikes of the bench, and pairs of one sign planted where a window of five meets one of
// each sign wherever the program's windows start.
sandbox::AdcCfg &adcMedianCfg(sandbox::AdcCfg &c);
sandbox::AdcCfg &adcSmpCfg(sandbox::AdcCfg &c);
// The terminal's text without its first line when older bytes were dropped (that line
// may be a cut one).
std::string prTermTail(const sandbox::Board &board);
// The numbers of one printed line in any format: a line of bare numbers (blanks, commas or
// semicolons between them, "2047,2048" two values) as those numbers, any other line as the
// decimal numbers it holds ("U=2048 LSB", "ch0: 3102"). form: what the line is without its
// numbers, so that lines of one kind can be told from a title or a count printed once.
std::vector<double> lineValues(std::string_view line, std::string *form = nullptr);
// The rows of a program's complete lines: those of the form most lines with at least minValues
// numbers have (a title, a count printed once or a line of another kind is no row).
std::vector<std::vector<double>> valueRows(std::string_view text, size_t minValues = 1);
// Value k of each printed row that has one.
std::vector<double> adcColumn(const sandbox::Board &board, int k);
struct AdcBurst {
  int count = 0;
  double duration = 0;  // s, first to last conversion
};
std::vector<AdcBurst> adcBursts(const sandbox::Board &board, double gapS = 0.0003);
int prAdcSmpMin();
// Two decimals below 10 in magnitude, none above; a comma in Russian.
std::string lsb(bool ru, double v);
// The most frequent value, the first one seen on a tie; 0 for none.
int mode(const std::vector<int> &v);

// ---- ADC with DMA
const std::string &dmaRingFull();
const std::string &dmaHalfFull();
std::vector<double> prDmaRef();
struct DmaRun {
  sandbox::Machine *m = nullptr;  // absent when the program did not build
  PrRun run;
};
// With markHalves, each half of buf is filled with 0xFFFF the moment DMA starts writing it
// (the other half is then complete), so that a handler reading the wrong half sums values
// no ADC gives.
// With untilRows, the run goes on after ms until the terminal holds that many right rows, at
// most as long as a program that prints them at the slowest pace needs.
// With untilRing, it goes on after ms until buf holds the triples and DMA has passed it twice,
// at most as long as a program that starts late needs.
std::shared_ptr<const DmaRun> dmaRun(const std::string &code, int ms, bool markHalves = false, int untilRows = 0,
                                     bool untilRing = false);
int dmaGoodRows(const sandbox::Board &board);

// A failing verdict of a run that went on past baseMs and to its cap, waiting for what the
// judgement needs: with a sentence saying how long the run waited, so that the state it
// describes is not taken for the program's first moments.
PrVerdict waitedFor(PrVerdict v, const PrRun &run, int baseMs);

// "pr_adc_ring", "pr_adc_half", "pr_ol_mode": the end of the timer and DMA table.
std::vector<PracticumTask> dmaModeTasks();

}  // namespace practicum
