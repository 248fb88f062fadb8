/*
 * Checks the values, notes, colours and labels that the Lab 4 panel code derives from a session.
 * Most tests prepare a session without running a program, write bench fields, registers or
 * settings by hand, and then ask for the rows of that stand. Rows are built from the state at the
 * moment of the call, so a test that changes something has to request them again before looking.
 * The remaining tests call the small formatting and scaling helpers directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "board/board.h"
#include "board/periph_rs485.h"
#include "board/periph_tim.h"
#include "lab/enc_step.h"
#include "lab/pid_bench.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;
namespace l4 = sandbox_lab4;

namespace {

// Only prepares the session; no code is run, so bench readings are what the test writes into them.
std::unique_ptr<SandboxSession> stand(Stand s, std::optional<std::string> example = std::nullopt) {
  frame::Options o;
  o.stand = s;
  o.example = std::move(example);
  std::string err;
  auto session = frame::prepare(o, err);
  EXPECT_TRUE(session) << err;
  return session;
}

// Looks a row up by its label, which depends on the language the rows were built in, and returns
// null if there is none. The pointer refers into the vector passed in and must not outlive it.
const l4::Row *find(const std::vector<l4::Row> &rows, const std::string &label) {
  for (const l4::Row &r : rows)
    if (r.label == label) return &r;
  return nullptr;
}

}  // namespace

// 2.5 and 0.125 are exact in binary, so they are true ties: rounding to even would give 2 and
// 0.12, while 3 and 0.13 are wanted. Values that round to zero from below must also drop their
// sign, and Russian output uses a decimal comma.
TEST(Lab4Num, RoundsTiesAwayAndNeverWritesMinusZero) {
  struct Case {
    double v;
    int digits;
    bool ru;
    const char *want;
  } cases[] = {{2.5, 1, true, "2,5"}, {2.5, 0, true, "3"},     {-2.5, 0, false, "-3"}, {1.5, 2, false, "1.50"},
               {-0.004, 2, false, "0.00"}, {-0.4, 0, true, "0"}, {0.125, 2, false, "0.13"}};
  for (const Case &c : cases) EXPECT_EQ(l4::num(c.v, c.digits, c.ru), c.want) << c.v;
}

// The example's labels come first, followed by those of the stand; without an example only the
// stand's remain.
TEST(Lab4Sections, ExampleLabelsThenTheStandsOwn) {
  EXPECT_EQ(l4::sectionLabels(Stand::modbus, "mb_read"),
            (std::vector<std::string>{"198в.2", "16а.4", "16.8", "16а.6", "198в.5"}));
  EXPECT_EQ(l4::sectionLabels(Stand::pid, std::nullopt), (std::vector<std::string>{"47.2", "47.3", "47.6", "47.9"}));
  // An id in neither table adds nothing; a lab-6 id adds its own.
  EXPECT_EQ(l4::sectionLabels(Stand::encStep, "nope"), (std::vector<std::string>{"13.7", "57а.3", "57а.4"}));
  EXPECT_EQ(l4::sectionLabels(Stand::keypad, "kp_scan"), (std::vector<std::string>{"22.5", "8.5", "22.7", "50.7"}));
  EXPECT_TRUE(l4::standLabels(Stand::leds).empty());
  // Counts the stands that have labels of their own, so giving labels to another stand, or
  // removing them from one, means updating the 15.
  int stands = 0;
  for (int i = 0; i < kStandCount; ++i) stands += !l4::standLabels(static_cast<Stand>(i)).empty();
  EXPECT_EQ(stands, 15);
}

// Without a machine there is nothing to read, yet each watched name still gets an entry, in the
// order of the watch list.
TEST(Lab4Watch, DashWithoutAMachine) {
  Lab4Bench bench;
  bench.watch = {"setpoint", "speed"};
  const auto w = l4::watchEntries(bench);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].name, "setpoint");
  EXPECT_EQ(w[0].value, "—");
  EXPECT_EQ(w[1].value, "—");
}

TEST(Lab4Trend, ScaleFromDataOrGiven) {
  // Flat data would give a scale of zero height, so the range is widened by 1 on either side, from
  // 4 to 6.
  auto s = l4::trendScale({{5, 5, 5}}, std::nullopt, std::nullopt);
  ASSERT_TRUE(s);
  EXPECT_EQ(l4::scaleLabel(s->lo), "4.0");
  EXPECT_EQ(l4::scaleLabel(s->hi), "6.0");
  // NaN marks a gap and does not take part in the minimum or maximum. If a curve holds nothing
  // else, there is no scale at all.
  s = l4::trendScale({{150, 250, NAN, 350}}, std::nullopt, std::nullopt);
  EXPECT_EQ(l4::scaleLabel(s->lo), "150");
  EXPECT_EQ(l4::scaleLabel(s->hi), "350");
  EXPECT_FALSE(l4::trendScale({{NAN, NAN}}, std::nullopt, std::nullopt));
  // A curve above the fixed top stops 5 % over it.
  const l4::TrendScale fixed{0, 100};
  // On a 0 to 100 scale the limit is 105, so 200 is drawn at the same height as 105. The small
  // result on the next line shows that y shrinks towards the top of the plot.
  EXPECT_DOUBLE_EQ(l4::trendY(200, fixed, 108), l4::trendY(105, fixed, 108));
  EXPECT_LT(l4::trendY(105, fixed, 108), 4);
  // One sample in the first curve is no data, whatever the others hold.
  EXPECT_FALSE(l4::trendHasData({{1}, {1, 2, 3}}));
  EXPECT_TRUE(l4::trendHasData({{1, 2}}));
}

TEST(Lab4Trace, SampleCountsAndTicks) {
  EXPECT_EQ(l4::traceN(100) + 1, 201);
  EXPECT_EQ(l4::traceN(400) + 1, 785);
  // The third argument over the fourth is the fraction of the span: a third of 10 is 3.33, cut to
  // 3. When the two are equal the result is exactly the end tick.
  EXPECT_EQ(l4::traceTick(0, 10, 1, 3), 3);
  EXPECT_EQ(l4::traceTick(100, 200, 200, 200), 200);
}

TEST(Lab4EncStep, ReadingsOfTheSection) {
  auto s = stand(Stand::encStep);
  auto *b = dynamic_cast<EncStepBench *>(s->board->ext.get());
  ASSERT_TRUE(b);
  s->lab4.cfg->microIdx = 2;
  // Twelve eighths are 1.5 full steps, shown with two decimals.
  b->cmdSteps = 12.0 / 8;  // twelve STEP pulses at ×8
  // A full step is pi / 100 rad, 200 to a turn, so this puts the rotor exactly where it was
  // commanded.
  b->theta = b->cmdSteps * (M_PI / 100);
  auto *tim = dynamic_cast<TimPeriph *>(s->board->periph(Periph::tim2));
  ASSERT_TRUE(tim);
  // The low three bits of SMCR are the slave mode; 3 appears in the note as 011, and with 0 the
  // note has to be empty.
  tim->smcr = 3;
  for (bool ru : {true, false}) {
    const auto rows = l4::encStepRows({s->lab4, *s->board, ru});
    EXPECT_EQ(rows.size(), 21u);
    const l4::Row *cmd = find(rows, ru ? "Задано, шагов" : "Commanded, steps");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->value, ru ? "1,50" : "1.50");
    EXPECT_EQ(find(rows, "TIM2 CNT")->note, "SMS = 011");
  }
  tim->smcr = 0;
  // Commands eight steps backwards while the rotor stays at zero. The loss is shown as a plain 8
  // in the error colour, whereas the commanded row keeps its minus sign.
  b->cmdSteps = -8;
  b->theta = 0;
  s->lab4.cfg->microIdx = 0;
  const auto rows = l4::encStepRows({s->lab4, *s->board, false});
  EXPECT_EQ(find(rows, "TIM2 CNT")->note, "");
  const l4::Row *lost = find(rows, "Steps lost");
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->value, "8");
  EXPECT_EQ(lost->role, Role::error);
  EXPECT_EQ(find(rows, "Commanded, steps")->value, "-8");
  // A log of 6000 samples plots the last 1500.
  b->samples.assign(6000, MotionSample{});
  const auto plotted = l4::encStepRows({s->lab4, *s->board, false});
  for (const l4::Row &r : plotted)
    if (r.kind == PanelKind::plot) {
      EXPECT_EQ(r.series[0].size(), 1500u);
    }
}

TEST(Lab4Pid, ErrorColourFromMoreThanThirtyRpm) {
  auto s = stand(Stand::pid);
  auto *b = dynamic_cast<PidBench *>(s->board->ext.get());
  ASSERT_TRUE(b);
  // An error of exactly 30 rpm must keep the accent colour and 31 must turn to the error colour,
  // which pins the limit as strictly more than 30.
  for (double actual : {1030.0, 1031.0}) {
    b->samples.clear();
    // Samples are 1 ms apart, and the setpoint jumps from 0 to 1000 at the tenth. The leading
    // zeros are needed for a step to be found, which the Step row then names.
    for (int i = 0; i < 300; ++i) {
      MotionSample m;
      m.t = int64_t(i) * 72'000;
      m.set = i < 10 ? 0 : 1000;
      m.actual = i < 10 ? 0 : actual;
      b->samples.push_back(m);
    }
    const auto rows = l4::pidRows({s->lab4, *s->board, false});
    const l4::Row *err = find(rows, "Error");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->role, actual == 1030 ? Role::accent : Role::error) << err->value;
    EXPECT_EQ(find(rows, "Step")->value, "0 → 1000 rpm");
  }
  // No program: the setpoint is a dash with its note.
  const auto rows = l4::pidRows({s->lab4, *s->board, true});
  EXPECT_EQ(find(rows, "Уставка")->value, "—");
  EXPECT_EQ(find(rows, "Уставка")->note, "нет переменной setpoint в программе");
}

TEST(Lab4Modbus, LogRegistersAndRelays) {
  auto s = stand(Stand::modbus);
  auto *b = dynamic_cast<Rs485Bus *>(s->board->ext.get());
  ASSERT_TRUE(b);
  // 0x00F5 is 245 in tenths of a degree, that is 24.5 °C.
  b->slaves[0].holding[0] = 0x00F5;
  // Eleven entries, one more than the log shows. Even ones come from 0, shown as MCU, odd ones
  // from slave 2, and the last alone is an exception.
  for (int i = 0; i < 11; ++i) {
    MbEntry e;
    e.at = int64_t(i) * 72'000;
    e.from = i % 2 ? 2 : 0;
    e.bytes = {i};
    e.status = i == 10 ? MbStatus::exception : MbStatus::ok;
    e.ru = "кадр " + std::to_string(i);
    e.en = "frame " + std::to_string(i);
    b->entries.push_back(e);
  }
  const auto rows = l4::modbusRows({s->lab4, *s->board, false});
  std::vector<const l4::Row *> log;
  for (const l4::Row &r : rows)
    if (r.logEntry) log.push_back(&r);
  // The ten newest are listed with the latest first, so frame 10 leads, frame 1 closes the list
  // and frame 0 has dropped out.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[0]->value, "frame 10");
  EXPECT_EQ(log[0]->role, Role::orange);
  EXPECT_EQ(log[0]->sender, "MCU");
  EXPECT_EQ(log[1]->sender, "2");
  EXPECT_EQ(log[9]->value, "frame 1");
  EXPECT_EQ(find(rows, "Slave 1 — sensor")->value.substr(0, 4), "00F5");
  EXPECT_EQ(l4::slaveTemp(0x00F5, true), "24,5 °C");
  EXPECT_EQ(l4::slaveTemp(0x00F5, false), "24.5 °C");
  // Relays are read from single bits: 5 is binary 101, so relays 0 and 2 are on.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l4::relayOn(5, i), i == 0 || i == 2);
  s->lab4.cfg->mbBaudIdx = 1;
  // The rows are built anew to pick up the changed baud setting. They live until the end of this
  // statement, which keeps the pointer from find valid long enough.
  EXPECT_EQ(find(l4::modbusRows({s->lab4, *s->board, false}), "Character / 3.5 silence")->value.substr(0, 4), "0.57");
}

// Calls set with a change that itself presses a chip. The change must run once, the notification
// must follow it, and choosing the chip that is already chosen must neither start another round
// nor move the index.
TEST(Lab4Set, ChangeInOrderAndChipsCallAgain) {
  auto s = stand(Stand::encStep);
  std::vector<std::string> order;
  int called = 0;
  const auto rows = l4::encStepRows({s->lab4, *s->board, true});
  // The pointer is used inside the change below, so rows has to stay alive until set returns.
  const l4::Row *micro = find(rows, "Микрошаг");
  ASSERT_TRUE(micro);
  l4::set(
      s->lab4, *s->board, s->scope,
      [&] {
        order.push_back("change");
        micro->choose(micro->chosen);  // the chosen chip again
        ++called;
      },
      [&] { order.push_back("changed"); });
  EXPECT_EQ(order, (std::vector<std::string>{"change", "changed"}));
  EXPECT_EQ(called, 1);
  EXPECT_EQ(s->lab4.cfg->microIdx, 0);
}

TEST(Lab4Quad, LedsAQuarterApart) {
  // Neighbouring states differ in one LED, so the two lamps run a quarter period apart. Negative
  // positions wrap: -1 is taken as 3 and lights only the second.
  const std::pair<bool, bool> want[] = {{false, false}, {true, false}, {true, true}, {false, true}};
  for (int q = -4; q < 8; ++q) EXPECT_EQ(l4::quadLeds(q), want[((q % 4) + 4) % 4]) << q;
}
