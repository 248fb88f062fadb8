// The window's timed frames right after an edit that starts a circuit again, as a user meets
// them: a chip or knob on the panel (or held away a while and turned back), the PWM's
// frequency in the code (Stop, edit, Run), Stop and Run, the speed turned from ×1 to ×10.
// Each run: Run at its speed, 40 frames, the edit, then FRAMES_N (default 90) frames, each
// split into the board's share and the screen's refresh in thread CPU time. worst_ms is the
// dearest frame after the edit, lagged_frames those after it that fell behind real time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/prefs.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "ui/sandbox/sandbox_screen.h"
#include "frame_timing.h"

namespace {

using namespace frame_timing;

struct Edit {
  const char *id;
  int speed;          // 3: ×1, 6: ×10
  const char *kind;   // set, stopRun, code, speed10
  const char *path;   // set: the setting; code: the text replaced
  const char *value;  // set: its value; code: the text put instead
};

const Edit kEdits[] = {
    {"tr_motor_10k", 3, "set", "trBench.rg", "100"},
    {"tr_motor_10k", 6, "set", "trBench.rg", "100"},
    {"tr_motor_10k", 3, "stopRun", "", ""},
    {"tr_motor_10k", 3, "speed10", "", ""},
    {"tr_motor_10k", 3, "code", "TIM1->ARR = 7200 - 1;", "TIM1->ARR = 3600 - 1;"},
    {"tr_motor_10k", 6, "code", "TIM1->ARR = 7200 - 1;", "TIM1->ARR = 240 - 1;"},
    {"tr_motor_1k", 3, "set", "trBench.rg", "100"},
    {"tr_motor_1k", 6, "set", "trBench.clamp", "none"},
    {"tr_motor_1k", 3, "speed10", "", ""},
    {"tr_motor_1k", 3, "stopRun", "", ""},
    {"tr_relay_bare", 3, "set", "trBench.clamp", "diode"},
    {"tr_relay_bare", 6, "set", "trBench.clamp", "zener"},
    {"tr_relay_diode", 6, "set", "trBench.clamp", "none"},
    {"tr_miller", 6, "set", "trBench.rg", "100"},
    {"tr_od_shift", 6, "set", "trBench.rPull", "100000"},
    {"tr_mos_std", 6, "set", "trBench.logicLevel", "true"},
    {"tr_npn_sat", 6, "set", "trBench.rb", "100000"},
    // A chip held away for 60 frames and turned back: the run kept aside catches up in the
    // frames that follow.
    {"tr_motor_10k", 3, "heldBack", "trBench.rg", "100"},
    {"tr_motor_10k", 6, "heldBack", "trBench.rg", "100"},
    {"tr_motor_1k", 3, "heldBack", "trBench.clamp", "none"},
    {"tr_relay_bare", 3, "heldBack", "trBench.clamp", "diode"},
    // The screens whose rows and pictures follow a knob: the ADC panel (a source with more
    // rows, the noise), the Modbus log and bus (the cable, the terminators).
    {"adc_smp", 6, "set", "adc.source", "sine"},
    {"adc_avg", 3, "set", "adc.noise", "4"},
    {"adc_scan_dma", 6, "set", "adc.rs", "3"},
    {"mb_term", 6, "set", "lab.mbTerm", "true"},
    {"mb_read", 3, "set", "lab.mbCableIdx", "2"},
    // The ADC's sample time and channel order in the code, a noisier source; the generator's
    // knobs under a modulation, a sweep, bursts and a plain wave; a Modbus request of another
    // function and another baud rate; the display inverted and dimmed in the code and the
    // SPI mode example started again; the DHT22's air.
    {"adc_scan_dma", 6, "code", "ADC1->SMPR2 = 7 | (7 << 3);", "ADC1->SMPR2 = 1 | (1 << 3);"},
    {"adc_scan_dma", 6, "code", "ADC1->SMPR2 = 7 | (7 << 3);", "ADC1->SMPR2 = 0;"},
    {"adc_scan_dma", 3, "code", "ADC1->SQR3 = 0 | 1 << 5 | 17 << 10;", "ADC1->SQR3 = 1 | 0 << 5 | 17 << 10;"},
    {"adc_median", 6, "set", "adc.noise", "5"},
    {"gen_am", 6, "set", "gen1.modFreq", "50"},
    {"gen_sweep", 3, "set", "gen1.sweepStop", "5000"},
    {"gen_burst", 6, "set", "gen1.burstCycles", "3"},
    {"sc_square", 6, "set", "gen1.freq", "20000"},
    {"mb_read", 6, "code", "req[0] = 0x01; req[1] = 0x03;", "req[0] = 0x01; req[1] = 0x04;"},
    {"mb_write16", 6, "set", "lab.mbBaudIdx", "1"},
    {"ol_text", 6, "code", "cmd(0xA6);", "cmd(0xA7);"},
    {"ol_text", 3, "code", "cmd(0x81); cmd(0xCF);", "cmd(0x81); cmd(0x10);"},
    {"ol_mode3", 6, "stopRun", "", ""},
    {"dht_read", 6, "set", "lab.lab6.temp", "-12.5"},
    {"dht_fast", 3, "set", "lab.lab6.humidity", "80"},
    // The amplifier under a source that repeats only slowly: a sweep (200,000 steps a period),
    // bursts (20,000), an AM of 100 Hz (2,000), its settling run up in the frames that follow.
    {"tr_ce", 3, "set", "gen1.mode", "sweep"},
    {"tr_ce_clip", 6, "set", "gen1.mode", "sweep"},
    {"tr_ce_q", 3, "set", "gen1.mode", "burst"},
    {"tr_ce_clip", 3, "set", "gen1.mode", "mod"},
    {"tr_follower", 6, "set", "gen1.mode", "burst"},
    // The I2C panel's chips, whose rows and readouts come back with the new bus.
    {"i2c_eeprom", 3, "set", "i2c.pullIdx", "3"},
    {"i2c_400k_rc", 6, "set", "i2c.capIdx", "0"},
    // The two-transistor stand: the astable's knobs (its cycle found again from Run), the
    // circuit chip, the generator's wave and frequency under the generator's circuits.
    {"tt_astable", 3, "set", "two.astC", "1"},
    {"tt_astable", 6, "set", "two.astC", "1"},
    {"tt_astable", 3, "set", "two.astC", "3"},
    {"tt_astable", 3, "set", "two.astR", "2"},
    {"tt_astable_base", 6, "set", "two.astVcc", "5"},
    {"tt_darl", 3, "set", "two.mode", "astable"},
    {"tt_darl", 3, "set", "gen1.wave", "noise"},
    {"tt_diff", 6, "set", "gen1.wave", "noise"},
    {"tt_diff", 3, "set", "gen1.freq", "1.4"},
    {"tt_diff_cm", 6, "set", "two.tailSource", "true"},
    {"tt_sziklai", 3, "set", "gen1.mode", "sweep"},
    {"tt_high", 6, "set", "two.npnDriver", "false"},
    {"tt_limit", 3, "set", "two.rsIdx", "0"},
    // Op-amp and filter restarts: filters whose settling outlasts any window of their fine
    // steps (the settle before the window runs up in the frames that follow), a trigger and a
    // noisy comparator under waves too fast for their output's swing.
    {"an_tank", 3, "set", "analog.fRi", "12"},
    {"an_band", 6, "set", "analog.fRi", "12"},
    {"an_lc_ring", 3, "set", "analog.fCi", "0"},
    {"an_schmitt", 3, "set", "gen1.freq", "229000"},
    {"an_comp", 3, "set", "gen1.freq", "120000"},
    // Slow filters after a knob at the speed the frames jump furthest at (their step a whole
    // share of the wave's period, the settled period copied), a tank ringing at 50 kHz whose
    // period is longer than the rings, the differentiator under squares, the integrator
    // drifting without Rf.
    {"an_band", 3, "set", "analog.fRi", "12"},
    {"an_tank", 6, "set", "analog.fRi", "12"},
    {"an_lc_ring", 6, "set", "analog.fCi", "0"},
    {"an_diff", 6, "set", "gen1.wave", "square"},
    {"an_integr_drift", 6, "set", "gen1.freq", "2000"},
    {"an_integr", 3, "set", "analog.leak", "false"},
    // At real time after an amplifier, op-amp or pair edit the board keeps pace: a knob, the
    // load, noise, Stop and Run, a frequency under the integrator, the pair's tail.
    {"tr_ce_clip", 3, "set", "amp.bias", "0.3"},
    {"tr_ce", 3, "set", "amp.heavyLoad", "true"},
    {"tr_follower", 3, "set", "gen1.wave", "noise"},
    {"tr_ce_q", 3, "stopRun", "", ""},
    {"an_integr", 3, "set", "gen1.freq", "20000"},
    {"tt_diff", 3, "set", "two.tailSource", "true"},
    // Noise turned on at real time, where a restart carries the record from its last known state.
    {"tr_schmitt", 3, "set", "gen1.wave", "noise"},
    {"tr_classb", 3, "set", "gen1.wave", "noise"},
};

void editFrames(benchmark::State &state, const Edit &e) {
  for (auto _ : state) {
    base::MemoryPrefStore prefs;
    benchTheme();
    ui::sb::SandboxScreen s(&prefs, Lang::en, false, e.id);
    showExposed(s);
    s.session().setSpeed(e.speed);
    s.runClicked();
    s.session().frameClock = &sandbox::SandboxSession::wallClockUs;
    paintPending();
    int64_t clock = 0;
    for (int f = 0; f < 40; ++f) timeFrame(s, clock);
    const std::string kind = e.kind;
    if (kind == "heldBack") {
      std::string was;
      for (const auto &[p, v] : sandbox::frame::cfg(s.session()))
        if (p == e.path) was = v;
      for (const char *v : {e.value, was.c_str()}) {
        if (auto err = sandbox::frame::set(s.session(), e.path, v)) {
          state.SkipWithError(err->c_str());
          return;
        }
        s.benchChanged();
        if (v == e.value)
          for (int f = 0; f < 60; ++f) timeFrame(s, clock);
      }
    } else if (kind == "set") {
      if (auto err = sandbox::frame::set(s.session(), e.path, e.value)) {
        state.SkipWithError(err->c_str());
        return;
      }
      s.benchChanged();
    } else if (kind == "stopRun" || kind == "code") {
      s.stopClicked();
      if (kind == "code") {
        std::string code = s.session().code();
        const size_t at = code.find(e.path);
        if (at == std::string::npos) {
          state.SkipWithError("the text to replace is not in the example");
          return;
        }
        code.replace(at, std::string(e.path).size(), e.value);
        s.session().edit(code);
      }
      s.runClicked();
      s.session().frameClock = &sandbox::SandboxSession::wallClockUs;
    } else if (kind == "speed10") {
      if (QSlider *slider = s.speedSlider()) slider->setValue(6);
      else s.session().setSpeed(6);
    }
    paintPending();
    timeFrames(state, s, clock, framesWanted());
  }
}

// edits/<id>/<speed>/<kind>[/<value>]
[[maybe_unused]] const bool editsRegistered = [] {
  for (const Edit &e : kEdits) {
    std::string name = std::string("edits/") + e.id + (e.speed == 6 ? "/x10/" : "/x1/") + e.kind;
    if (std::string(e.kind) == "set" || std::string(e.kind) == "heldBack") name += std::string("/") + e.path + "=" + e.value;
    if (std::string(e.kind) == "code") name += std::string("/") + e.value;
    benchmark::RegisterBenchmark(name.c_str(), [&e](benchmark::State &state) { editFrames(state, e); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
