#include <gtest/gtest.h>

#include "board/machine.h"
#include "board/periph_adc.h"
#include "board/periph_terminal.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

constexpr int64_t kMs = 72'000;

struct AdcRun {
  SignalGen gen;
  Board board;
  Program program;
  Machine machine;
  AdcRun(const std::string &code, const AdcCfg &cfg)
      : board(gen, Stand::adc), program(compileC(code)), machine(program, board) {
    *board.adcCfg = cfg;
  }
  void to(int64_t ms) {
    for (int i = 0; i < 100000 && machine.cycles < ms * kMs; ++i) {
      machine.runUntil(ms * kMs, 150'000);
      if (machine.state == VmState::halted || machine.state == VmState::error) break;
    }
  }
  std::vector<std::vector<double>> rows() { return parsePlot(terminalOf(board)->text(), 100'000); }
};

}  // namespace

TEST(AdcExamples, EveryOneRunsASecondInBothLanguages) {
  auto list = examplesFor(Stand::adc);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front().id, "adc_single");
  EXPECT_EQ(list.back().id, "adc_scan_dma");
  for (const auto &ex : list) {
    // The languages differ only in comments: one program runs for both.
    EXPECT_EQ(compileC(ex.code(true)).code, compileC(ex.code(false)).code) << ex.id;
    {
      AdcRun r(ex.code(false), AdcCfg{});
      r.to(1000);
      EXPECT_NE(r.machine.state, VmState::error) << ex.id;
      EXPECT_EQ(r.machine.cycles, 1000 * kMs) << ex.id;
      for (auto &m : r.machine.takeMessages()) {
        EXPECT_NE(m.kind, MsgKind::error) << ex.id << ": " << m.en;
        EXPECT_NE(m.kind, MsgKind::warning) << ex.id << ": " << m.en;
        if (m.key) {
          EXPECT_EQ(ex.id, "adc_cal") << *m.key;  // only the calibration demo posts a hint
        }
      }
      EXPECT_GT(r.rows().size(), 5u) << ex.id;
    }
  }
}

TEST(AdcExamples, ScanDmaPrintsTheThreeMeans) {
  AdcRun r(findExample("adc_scan_dma")->code(false), AdcCfg{});
  r.to(500);
  auto rows = r.rows();
  ASSERT_GE(rows.size(), 8u);
  for (auto &row : rows) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_NEAR(row[0], 2047.5, 3);
    EXPECT_NEAR(row[1], 620, 1);
    EXPECT_NEAR(row[2], 1489, 1);
  }
  EXPECT_GT(*r.machine.global("halves"), 900);
}

TEST(AdcExamples, CalibrationAndSampleTimeShowTheirEffect) {
  AdcCfg quiet;
  quiet.noise = 0;
  AdcRun cal(findExample("adc_cal")->code(true), quiet);
  cal.to(30);
  auto rows = cal.rows();
  ASSERT_GE(rows.size(), 12u);
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i], (i < 8 ? std::vector<double>{0, 626} : std::vector<double>{1, 620})) << i;

  AdcCfg smp = quiet;
  smp.vin = 2.5;
  smp.rs = 2;
  AdcRun s(findExample("adc_smp")->code(false), smp);
  s.to(20);
  rows = s.rows();
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[0][0], 0);
  EXPECT_NEAR(rows[0][1], 1310, 5);  // 1.5 cycles: most of the step is missing
  EXPECT_EQ(rows[7][0], 7);
  EXPECT_NEAR(rows[7][1], 3102, 1);
}
