/*
 * Checks the row lists that the lab 7 panel functions build, first their small helpers on plain
 * numbers, then the rows for each stand. A stand test prepares a session, wraps its lab state and
 * board in a Ctx whose last field picks Russian (true) or English (false), and looks rows up by
 * their visible label. State is changed either straight in the device model's fields or by moving
 * the board's time on. A row list is a snapshot, so the panel function must be called again after
 * each change, while the same Ctx can be reused.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "board/board.h"
#include "board/periph_tim.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"
#include "sandbox/panels/lab7_panel.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;
namespace l4 = sandbox_lab4;
namespace l7 = sandbox_lab7;

namespace {

// A failed prepare is recorded together with its error text, and the session is handed back either
// way.
std::unique_ptr<SandboxSession> stand(Stand s) {
  frame::Options o;
  o.stand = s;
  std::string err;
  auto session = frame::prepare(o, err);
  EXPECT_TRUE(session) << err;
  return session;
}

// Matches the row's own label or its trace's label, and the first match wins. The pointer leads
// into the given vector, so it is good only until that vector is rebuilt.
const l7::Item *find(const std::vector<l7::Item> &items, const std::string &label) {
  for (const l7::Item &i : items)
    if (i.row.label == label || (i.trace && i.trace->label == label)) return &i;
  return nullptr;
}

// Returns a copy, so it also works on a temporary list. A missing row gives a text naming the
// label, which makes the failed comparison explain itself.
std::string value(const std::vector<l7::Item> &items, const std::string &label) {
  const l7::Item *i = find(items, label);
  return i ? i->row.value : "<missing " + label + ">";
}

// A missing row reads as Role::none, so an expectation of error or accent fails on it.
Role role(const std::vector<l7::Item> &items, const std::string &label) {
  const l7::Item *i = find(items, label);
  return i ? i->row.role : Role::none;
}

bool hasMuted(const std::vector<l7::Item> &items, const std::string &text) {
  for (const l7::Item &i : items)
    if (i.row.kind == PanelKind::muted && i.row.label == text) return true;
  return false;
}

// Before the first frame the traces stand empty in their place, the first one saying so.
bool emptyTraces(const std::vector<l7::Item> &items, size_t count, const std::string &text) {
  size_t n = 0;
  bool said = false;
  for (const l7::Item &i : items)
    if (i.trace) {
      // One trace that already has a level is enough to fail, whatever the others hold.
      if (i.trace->level) return false;
      ++n;
      said = said || i.trace->label.find(text) != std::string::npos;
    }
  // The count must match exactly, but the text may stand in any one of the labels.
  return n == count && said;
}

// The cast is to a reference, so asking for another stand's model throws std::bad_cast. The result
// lives as long as the session.
template <class T>
T &device(SandboxSession &s) {
  return dynamic_cast<T &>(*s.board->ext);
}

}  // namespace

// Two digits are a minimum, not a limit: 0x1C3 keeps all three.
TEST(Lab7Helpers, Hex2PadsAndHasNoPrefix) {
  struct Case {
    int64_t v;
    const char *want;
  } cases[] = {{0, "00"}, {5, "05"}, {171, "AB"}, {255, "FF"}, {0x1C3, "1C3"}};
  for (const Case &c : cases) EXPECT_EQ(l7::hex2(c.v), c.want) << c.v;
  // Address, inverted address, command, inverted command: 0x45 ^ 0xFF = 0xBA.
  EXPECT_EQ(l7::necBytes(0x45), "00 FF 45 BA");
  EXPECT_EQ(l7::necBytes(0x15), "00 FF 15 EA");
}

// The expected values follow 72 / ((psc + 1) × ratio), where ratio is the whole part of 72 /
// clock. With psc 7 at 8 MHz the ratio is 9 and 72 / (8 × 9) = 1.
TEST(Lab7Helpers, CountRateDividesByThePrescalerAndTheClockRatio) {
  struct Case {
    int64_t psc;
    int clock;
    double want;
  } cases[] = {{71, 72, 1.0}, {7, 8, 1.0}, {0, 72, 72.0}, {0, 8, 8.0}, {35, 36, 1.0},
               // 72 / 128 drops to 0: no division by zero, the divider is 1.
               {71, 128, 1.0}};
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(l7::timRateMhz(c.psc, c.clock), c.want) << c.psc << " " << c.clock;
}

// Keys are numbered row by row, three to a row. At width 480 the centres are 25 apart across and
// 18 down, so key 20 is column 2 of row 6: 366 + 50, 44 + 108. Half the width halves the
// coordinates. A key owns its left and top edges (353.5, 35.5 hits key 0) but not its bottom one
// (52.5 misses), and width 0 hits nothing.
TEST(Lab7Helpers, RemoteKeyUnderAPoint) {
  struct Case {
    double x, y, w;
    std::optional<int> want;
  } cases[] = {{366, 44, 480, 0},          {378.5, 44, 480, 1},        {366, 52.5, 480, std::nullopt},
               {366 + 50, 44 + 18 * 6, 480, 20}, {183, 22, 240, 0},   {189.25, 22, 240, 1},
               {183, 26.25, 240, std::nullopt}, {340, 44, 480, std::nullopt}, {353.5, 35.5, 480, 0},
               {366, 44, 0, std::nullopt}};
  for (const Case &c : cases) EXPECT_EQ(l7::irKeyAt(c.x, c.y, c.w), c.want) << c.x << "," << c.y << " w " << c.w;
  // Key 4 is the middle one of the second row: 366 + 25 = 391 and 44 + 18 = 62, the same grid the
  // hit test uses.
  const l7::KeyRect r = l7::irKeyRect(4);
  EXPECT_DOUBLE_EQ(r.x + r.w / 2, 391);
  EXPECT_DOUBLE_EQ(r.y + r.h / 2, 62);
}

// Times are ticks, 72 to a microsecond. The margin is a twentieth of the frame, 28,800 / 20 =
// 1440, but at least 720. A stop earlier than the start means the frame is still open, so the
// window ends at now.
TEST(Lab7Helpers, TraceWindowMargins) {
  struct Case {
    int64_t start, stop, now, from, to;
  } cases[] = {{100'000, 128'800, 500'000, 100'000 - 1440, 128'800 + 1440},  // 400 µs: 20 µs
               {100'000, 107'200, 500'000, 100'000 - 720, 107'200 + 720},    // 100 µs: the 10 µs floor
               {100'000, 50'000, 128'800, 100'000 - 1440, 128'800 + 1440}};  // open: up to now
  for (const Case &c : cases) {
    const l7::Window w = l7::tmWindow(c.start, c.stop, c.now);
    EXPECT_EQ(w.from, c.from);
    EXPECT_EQ(w.to, c.to);
  }
  // A change counts from its own tick on; before the first one the initial level holds.
  Wave wave;
  wave.initial = true;
  wave.add(10, false);
  wave.add(20, true);
  EXPECT_TRUE(l7::waveAt(wave, 9));
  EXPECT_FALSE(l7::waveAt(wave, 10));
  EXPECT_FALSE(l7::waveAt(wave, 19));
  EXPECT_TRUE(l7::waveAt(wave, 20));
}

TEST(Lab7Helpers, WeightAndLitColour) {
  EXPECT_NEAR(*l7::hxWeight(300651, 1), 1000.0, 1e-9);
  // Selection 3 has half the gain of selection 1, so half the count means the same weight.
  EXPECT_NEAR(*l7::hxWeight(150325, 3), 999.998, 1e-2);
  // Selection 2 gives no weight at all.
  EXPECT_FALSE(l7::hxWeight(350, 2));
  EXPECT_EQ(l7::tmLitColor(true, 7), 0xFFFF3D2Eu);
  EXPECT_EQ(l7::tmLitColor(false, 7), 0xFF5A1010u);
  EXPECT_EQ(l7::hxGain(3), "A ×64");
}

TEST(Lab7Tm, AfterResetThenTwelveThirtyFour) {
  auto s = stand(Stand::tm1637);
  const l4::Ctx c{s->lab4, *s->board, true};
  auto rows = l7::tm(c);
  EXPECT_EQ(value(rows, "На индикаторе"), "выключен");
  EXPECT_EQ(role(rows, "На индикаторе"), Role::error);
  EXPECT_EQ(value(rows, "Регистры 0…5"), "00 00 00 00 00 00");
  EXPECT_EQ(value(rows, "Кадров / байтов с ACK"), "0 / 0");
  EXPECT_EQ(value(rows, "Потеряно тактов / неизвестных команд"), "0 / 0");
  EXPECT_EQ(role(rows, "Потеряно тактов / неизвестных команд"), Role::accent);
  EXPECT_EQ(value(rows, "Самый короткий CLK = 1"), "—");
  EXPECT_TRUE(emptyTraces(rows, 2, "кадров ещё не было"));

  auto &d = device<Tm1637Bench>(*s);
  // Seven-segment codes: 0xDB is the 2 (0x5B) with bit 7 set, which the row shows as the colon.
  // The two zero registers add nothing to the text.
  d.grid = {0x06, 0xDB, 0x4F, 0x66, 0, 0};
  d.displayOn = true;
  d.brightness = 7;
  // One unknown command turns the shared counter row to error, although no clock was lost.
  d.badCommands = 1;
  // 28,800 ticks are the 400 µs that the trace label names.
  d.frameStartAt = 100'000;
  d.frameStopAt = 128'800;
  rows = l7::tm(c);
  EXPECT_EQ(value(rows, "На индикаторе"), "«12:34»");
  EXPECT_EQ(find(rows, "На индикаторе")->row.note, "Яркость 7/7");
  EXPECT_EQ(value(rows, "Регистры 0…5"), "06 DB 4F 66 00 00");
  EXPECT_EQ(role(rows, "Потеряно тактов / неизвестных команд"), Role::error);
  const l7::Item *dio = find(rows, "DIO · 400 мкс");
  ASSERT_TRUE(dio && dio->trace);
  EXPECT_TRUE(dio->trace->blue);
  EXPECT_EQ(dio->trace->from, 100'000 - 1440);
  EXPECT_EQ(dio->trace->to, 128'800 + 1440);
}

TEST(Lab7Mx, AfterResetClockAndShiftedBits) {
  auto s = stand(Stand::max7219);
  const l4::Ctx c{s->lab4, *s->board, true};
  auto rows = l7::mx(c);
  EXPECT_EQ(value(rows, "Регистры модуля 0"), "DEC 00 · INT 0 · SCAN 0 · SHDN 0 · TEST 0");
  EXPECT_EQ(role(rows, "Регистры модуля 0"), Role::error);
  EXPECT_EQ(value(rows, "Строки 1…8"), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(value(rows, "CLK"), "—");
  EXPECT_EQ(value(rows, "Бит после защёлки"), "0");

  auto &d = device<Max7219Bench>(*s);
  // Above the 10 MHz the MAX7219 is rated for, hence the error role.
  d.clockMhz = 18;
  rows = l7::mx(c);
  EXPECT_EQ(value(rows, "CLK"), "18,0 МГц");
  EXPECT_EQ(role(rows, "CLK"), Role::error);
  // A zero clock has two readings: a dash while no register was written, and bit-banging once
  // there are writes.
  d.clockMhz = 0;
  d.regWrites = 1;
  EXPECT_EQ(value(l7::mx(c), "CLK"), "ногодрыг");
  // A module takes 16 bits, so 16, 32 and 64 are whole words for a chain, while 8 is half a word.
  for (int64_t bits : {8, 16, 32, 64}) {
    d.bitsSinceLatch = bits;
    EXPECT_EQ(role(l7::mx(c), "Бит после защёлки"), bits == 8 ? Role::error : Role::accent) << bits;
  }
}

TEST(Lab7Hx, AfterResetThroughTheFirstConversion) {
  auto s = stand(Stand::hx711);
  const l4::Ctx c{s->lab4, *s->board, true};
  auto rows = l7::hx(c);
  EXPECT_EQ(value(rows, "DOUT"), "1 · преобразование");
  EXPECT_EQ(value(rows, "Последнее чтение"), "—");
  EXPECT_EQ(value(rows, "Следующее преобразование"), "A ×128");
  EXPECT_EQ(find(rows, "Следующее преобразование")->row.note, "");
  EXPECT_EQ(value(rows, "Чтений / до готовности / отключений / ошибок"), "0 / 0 / 0 / 0");
  EXPECT_EQ(value(rows, "Длиннейший импульс PD_SCK"), "—");
  for (const l7::Item &i : rows)
    if (i.row.kind == PanelKind::plot) {
      EXPECT_FALSE(l4::trendHasData(i.row.series));
    }
  // Sets the clock to 400 ms without advancing the board: the DOUT row must work out readiness
  // from the time alone.
  s->board->time = 400 * 72'000;
  EXPECT_EQ(value(l7::hx(c), "DOUT"), "0 · готово");
}

TEST(Lab7Hx, ReadsPowerDownSliderAndScript) {
  auto s = stand(Stand::hx711);
  auto &d = device<Hx711Bench>(*s);
  const l4::Ctx c{s->lab4, *s->board, true};
  d.reads = 1;
  d.lastSel = 1;
  d.lastValue = 300651;
  // 24 pulses shift the data out and the extra ones choose the next conversion: 25 for A ×128, 27
  // for A ×64.
  d.lastPulses = 25;
  auto rows = l7::hx(c);
  EXPECT_EQ(value(rows, "Последнее чтение"), "300651");
  EXPECT_EQ(find(rows, "Последнее чтение")->row.note, "A ×128 ≈ 1000,0 г");
  EXPECT_EQ(find(rows, "Следующее преобразование")->row.note, "25 имп.");
  d.lastSel = 3;
  d.lastValue = 150326;
  d.lastPulses = 27;
  // lastSel labels the reading already taken and nextSel the conversion to come, so both have to
  // be set.
  d.nextSel = 3;
  rows = l7::hx(c);
  EXPECT_EQ(value(rows, "Следующее преобразование"), "A ×64");
  EXPECT_EQ(find(rows, "Последнее чтение")->row.note, "A ×64 ≈ 1000,0 г");
  d.poweredDown = true;
  EXPECT_EQ(role(l7::hx(c), "DOUT"), Role::error);
  EXPECT_EQ(value(l7::hx(c), "DOUT"), "отключён");

  Lab7Cfg &cfg = s->lab4.cfg->lab7;
  // Points into rows, which must not be rebuilt while the slider is in use.
  const l7::Item *mass = find(rows, "Масса");
  ASSERT_TRUE(mass && mass->row.slide);
  // The slider stores the nearest 10 g, with halves going up: 1235 becomes 1240 and 4.9 becomes 0.
  struct Step {
    double v, stored;
  } steps[] = {{1234, 1230}, {1235, 1240}, {4.9, 0}, {5000, 5000}};
  for (const Step &st : steps) {
    mass->row.slide(st.v);
    EXPECT_EQ(cfg.grams, st.stored) << st.v;
  }
  cfg.grams = 1230;
  EXPECT_EQ(value(l7::hx(c), "Масса"), "1230 г");

  EXPECT_FALSE(hasMuted(l7::hx(c), "Пример кладёт груз 500 г на 2,0-й секунде (ручка — до этого)"));
  cfg.gramsStepAt = 2;
  EXPECT_TRUE(hasMuted(l7::hx(c), "Пример кладёт груз 500 г на 2,0-й секунде (ручка — до этого)"));
  const l4::Ctx en{s->lab4, *s->board, false};
  EXPECT_TRUE(hasMuted(l7::hx(en), "The example puts a 500 g load on at 2.0 s (the knob applies before that)"));
  // The step applies from its very tick, and 500 g replaces the 1230 set above.
  EXPECT_EQ(d.gramsAt(2 * 72'000'000), 500);
}

TEST(Lab7Ir, BeforeAnyKeyTapHoldAndTheTimer) {
  auto s = stand(Stand::irNec);
  auto &d = device<IrNecBench>(*s);
  const l4::Ctx c{s->lab4, *s->board, true};
  auto rows = l7::ir(c);
  EXPECT_EQ(value(rows, "Последний кадр"), "—");
  EXPECT_EQ(value(rows, "Кадров / повторов"), "0 / 0");
  EXPECT_TRUE(emptyTraces(rows, 1, "кадров ещё не было"));
  EXPECT_EQ(value(rows, "TIM2: счёт / захватов"), "— / 0");
  int keyRows = 0;
  for (const l7::Item &i : rows)
    if (i.keyRow >= 0) {
      ++keyRows;
      EXPECT_EQ(i.row.chosen, -1);
    }
  EXPECT_EQ(keyRows, 7);

  d.tap(0);
  // The frame is sent 2 ms after the tap: until the board gets there, nothing shows.
  rows = l7::ir(c);
  EXPECT_EQ(value(rows, "Последний кадр"), "—");
  EXPECT_TRUE(emptyTraces(rows, 1, "кадров ещё не было"));
  // 144,000 ticks are exactly the 2 ms delay, so the frame counts from its first tick.
  s->board->advanceTo(s->board->time + 144'000);
  rows = l7::ir(c);
  EXPECT_EQ(value(rows, "Последний кадр"), "00 FF 45 BA");
  EXPECT_EQ(find(rows, "Последний кадр")->row.note, "CH-");
  EXPECT_EQ(value(rows, "Кадров / повторов"), "1 / 0");
  EXPECT_EQ(rows[1].keyRow, 0);
  EXPECT_EQ(rows[1].row.chosen, 0);
  const l7::Item *tr = find(rows, "74 мс: 9 + 4,5 мс, 32 бита");
  ASSERT_TRUE(tr && tr->trace);
  // 2 ms + 72 ms make the 74 ms in the label.
  EXPECT_EQ(tr->trace->to - tr->trace->from, 144'000 + 5'184'000);

  auto s2 = stand(Stand::irNec);
  device<IrNecBench>(*s2).hold(7);
  EXPECT_EQ(value(l7::ir({s2->lab4, *s2->board, true}), "Кадров / повторов"), "0 / 0");
  // Repeats come every 108 ms (7,776,000 ticks), so nine periods after the frame starts the ninth
  // has just begun.
  s2->board->advanceTo(s2->board->time + 144'000 + 9 * 7'776'000);
  EXPECT_EQ(value(l7::ir({s2->lab4, *s2->board, true}), "Кадров / повторов"), "1 / 9");

  auto *tim = dynamic_cast<TimPeriph *>(s->board->periph(Periph::tim2));
  ASSERT_TRUE(tim);
  // The timer's fields are set directly, with no register writes; until it runs, the row shows a
  // dash for the rate.
  tim->running = true;
  tim->pscActive = 71;
  s->board->clockMhz = 72;
  EXPECT_EQ(value(l7::ir(c), "TIM2: счёт / захватов"), "1,000 МГц / 0");
  tim->pscActive = 7;
  s->board->clockMhz = 8;
  EXPECT_EQ(value(l7::ir({s->lab4, *s->board, false}), "TIM2: count / captures"), "1.000 MHz / 0");
}

TEST(Lab7Texts, StandNamesComeFromTheLab7Texts) {
  EXPECT_EQ(SandboxL10n(Lang::ru).standName(Stand::tm1637), "Индикатор TM1637");
  EXPECT_EQ(SandboxL10n(Lang::en).standName(Stand::irNec), "NEC IR remote");
  EXPECT_EQ(SandboxL10n(Lang::en).standName(Stand::hx711), "HX711 scales");
  EXPECT_EQ(SandboxL10n(Lang::ru).standName(Stand::max7219), "Матрица MAX7219");
  // rfind from position 0 tests only how the hint begins.
  EXPECT_EQ(SandboxL10n(Lang::en).standHint(Stand::max7219).rfind("An 8×8 matrix on a MAX7219", 0), 0u);
}
