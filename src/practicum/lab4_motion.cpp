// The lab-4 motion tasks: the PI speed controller of the DC motor, the encoder knob and
// the stepper's start rate, ramp and microstepping.
#include <cmath>
#include <regex>

#include "base/numtext.h"
#include "board/board.h"
#include "lab/enc_step.h"
#include "practicum/lab4_tasks.h"
#include "practicum/memo.h"
#include "practicum/toolkit.h"
#include "practicum/tpl.h"
#include "sandbox/examples/examples.h"

namespace practicum {

namespace {

std::string num(int64_t v) { return base::itos(v); }

struct StFmax {
  int rate = 0;
};

// What a phased run does after each step: may change the lab settings (the live ones the
// benches read) and says when the judgement has what it needs.
// notes: what the phases saw, for the judgement.
using PhaseFn =
    std::function<bool(sandbox::Board &, sandbox::Machine &, sandbox::Lab4Cfg &, std::vector<double> &notes)>;

struct PhasedRun {
  sandbox::Machine *m = nullptr;  // owned by run together with its board; null when the build failed
  PrRun run;
  std::vector<double> notes;
};

// A run on a fresh board of the stand, the lab settings at their defaults plus cfg, whose
// settings move as the program goes (a load after the program's own step, a knob that stops
// and turns back once the program has followed); `what` names the phases in the memo key,
// make gives each run its own.
std::shared_ptr<const PhasedRun> l4Phased(Stand stand, const std::string &code, int capMs, const std::string &what,
                                      const L4Cfg &cfg, const std::function<PhaseFn()> &make) {
  sandbox::Lab4Cfg want;
  want.defaults();
  if (cfg) cfg(want);
  const std::string key = runKey({"l4 phased", what, num(static_cast<int>(stand)), num(capMs), l4Key(want)}, code);
  return cached<PhasedRun>(key, [&] {
    PhasedRun r;
    PhaseFn phase = make();
    RunOpts o;
    l4Hooks(o, cfg, r.m);
    o.done = [&r, &phase](sandbox::Board &b) {
      auto *c = dynamic_cast<sandbox::Lab4Cfg *>(b.lab4Cfg.get());
      if (!r.m || !c) return false;
      const sandbox::Lab4Cfg before = *c;
      const bool done = phase(b, *r.m, *c, r.notes);
      // A changed setting may wake a loop the machine passes over.
      if (c->knobRpm != before.knobRpm || c->pidStepAt != before.pidStepAt || c->pidStepIdx != before.pidStepIdx)
        r.m->poke();
      return done;
    };
    r.run = prRun(stand, code, capMs, o);
    return r;
  });
}

int64_t msTicks(int64_t ms) { return ms * 72'000; }

}  // namespace

// ---------------------------------------------------------------------------
// The motor

const std::string &pidPCode() {
  static const std::string s =
      "// [[Только П, Kp = 10, уставка 2400 об/мин: измерьте статическую ошибку — уставку минус скорость.||P only, "
      "Kp = 10, a 2400 rpm setpoint: measure the steady-state error, the setpoint minus the speed.]]\n" +
      need(tplReplace(l4Part("pid_p", "\nint main(void)"), {{"#define KP 16", "#define KP 10"}})) +
      "\n"
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  motor_init();\n"
      "  setpoint = 2400;              // [[400 отсчётов за 5 мс||400 counts per 5 ms]]\n"
      "  while (1) {\n"
      "    delay_ms(100);\n"
      "  }\n"
      "}\n";
  return s;
}

std::vector<sandbox::StepMetrics> prPidSteps(const std::vector<sandbox::MotionSample> &s, int64_t endT) {
  std::vector<sandbox::StepMetrics> out;
  auto set = [&](size_t i) { return std::isfinite(s[i].set) ? s[i].set : 0.0; };
  size_t end = 0;
  while (end < s.size() && s[end].t < endT) ++end;
  // 1. The first change away from 0.
  size_t a = 0;
  while (a < end && set(a) == 0) ++a;
  while (a < end) {
    const double from = a == 0 ? 0.0 : set(a - 1);
    const double dirn = set(a) > from ? 1 : -1;
    // 2. Changes the same way belong to the step (a ramp); the first one back starts the next.
    size_t z = a, next = end;
    for (size_t i = a + 1; i < end; ++i)
      if (set(i) != set(i - 1)) {
        if ((set(i) - set(i - 1)) * dirn > 0) {
          z = i;
        } else {
          next = i;
          break;
        }
      }
    if (next - z < 150) break;
    sandbox::StepMetrics m;
    m.target = set(z);
    m.start = a == 0 ? 0 : s[a - 1].actual;
    const double step = m.target - m.start;
    if (std::fabs(step) < 1) break;
    const double dir = step > 0 ? 1 : -1;
    auto seconds = [&](size_t i) { return static_cast<double>(s[i].t - s[a].t) / 72'000'000.0; };
    double peak = m.start;
    for (size_t i = a; i < next; ++i)
      if ((s[i].actual - peak) * dir > 0) peak = s[i].actual;
    m.overshoot = std::max(0.0, (peak - m.target) / step * 100);
    // 3. Settling counts from the first change, whatever the ramp took.
    const double band = 0.05 * std::fabs(step);
    m.settle = 0.0;
    for (size_t i = next; i-- > a;)
      if (std::fabs(s[i].actual - m.target) > band) {
        if (i + 1 < next) m.settle = seconds(i + 1);
        else m.settle.reset();
        break;
      }
    const size_t k = std::min<size_t>(next - a, 100);
    double sum = 0;
    for (size_t i = next - k; i < next; ++i) sum += s[i].actual;
    m.error = m.target - sum / static_cast<double>(k);
    out.push_back(m);
    a = next;
  }
  return out;
}

namespace {

// The tuning run: the program's first step from rest, watched for kTuneMs from its first
// change, whenever the program makes it within the latest start a program has; then its own
// step down, when it makes one within the slowest pace, watched as long.
constexpr int kTuneMs = 900;
constexpr int kTuneDownWithinMs = kSlowestPaceMs + 100;
constexpr int kTuneCapMs = kLatestFirstMs + kTuneDownWithinMs + kTuneMs + 100;

const std::vector<sandbox::MotionSample> &pidSamples(const sandbox::Board &b) {
  static const std::vector<sandbox::MotionSample> none;
  const auto *pid = dynamic_cast<const sandbox::PidBench *>(b.ext.get());
  return pid ? pid->samples : none;
}

double setOf(const sandbox::MotionSample &x) { return std::isfinite(x.set) ? x.set : 0.0; }

// The tick of the first sample whose setpoint is away from 0.
std::optional<int64_t> firstStepT(const std::vector<sandbox::MotionSample> &s) {
  for (const sandbox::MotionSample &x : s)
    if (setOf(x) != 0) return x.t;
  return std::nullopt;
}

// The tick of the program's first step down after its first step away from 0.
std::optional<int64_t> firstStepDownT(const std::vector<sandbox::MotionSample> &s) {
  bool up = false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (setOf(s[i - 1]) != 0) up = true;
    if (up && setOf(s[i]) < setOf(s[i - 1])) return s[i].t;
  }
  return std::nullopt;
}

std::shared_ptr<const PhasedRun> tuneRun(const std::string &code) {
  return l4Phased(Stand::pid, code, kTuneCapMs, "tune", {}, [] {
    return [](sandbox::Board &b, sandbox::Machine &, sandbox::Lab4Cfg &, std::vector<double> &) {
      const auto &s = pidSamples(b);
      const auto a = firstStepT(s);
      if (!a) return b.time >= msTicks(kLatestFirstMs + 100);
      if (b.time < *a + msTicks(kTuneMs)) return false;
      if (const auto down = firstStepDownT(s)) return b.time >= *down + msTicks(kTuneMs);
      return b.time >= *a + msTicks(kTuneDownWithinMs);
    };
  });
}

}  // namespace

std::optional<sandbox::StepMetrics> prPidRun(const std::string &code) {
  const auto r = tuneRun(code);
  if (r->run.failed()) return std::nullopt;
  const auto &s = prPid(r->run).samples;
  const auto a = firstStepT(s);
  if (!a) return std::nullopt;
  const auto steps = prPidSteps(s, *a + msTicks(kTuneMs));
  if (steps.empty()) return std::nullopt;
  return steps.front();
}

double prPidErrRef() { return 879.1385798813891; }

std::string settleMs(std::optional<double> seconds, bool ru) {
  if (!seconds) return ru ? "не установилось" : "never settles";
  return n(0, ru, *seconds * 1000) + (ru ? " мс" : " ms");
}

namespace {

// "установление 36 мс", or the clause that says it never came into ±5 %.
std::string settleClause(std::optional<double> seconds, bool ru) {
  if (!seconds) return ru ? "скорость так и не вошла в ±5 %" : "the speed never settles within ±5 %";
  return (ru ? "установление " : "settling ") + settleMs(seconds, ru);
}

// What the overshoot below the limit is called: none when its figure reads zero.
std::pair<std::string, std::string> smallOvershoot(double overshoot) {
  if (n(1, false, overshoot) == "0.0") return {"без выброса", "no overshoot"};
  return {"выброс в пределах нормы", "the overshoot is within the limit"};
}

// The failed run's verdict, or the one that asks for the setpoint the task expects and says
// how long the run waited for it.
PrVerdict noStep(const PrRun &run, const char *setpoint) {
  if (run.failed()) return run.verdict();
  return {false,
          "За " + waitedTxt(run.endMs, true) + " нет ступени уставки: программа должна задавать setpoint = " +
              setpoint + ".",
          "No setpoint step in " + waitedTxt(run.endMs, false) + ": the program has to set setpoint = " + setpoint +
              "."};
}

PrVerdict checkTune(PrCtx &ctx, const PrValues &) {
  const auto m = prPidRun(ctx.code);
  if (!m) return noStep(tuneRun(ctx.code)->run, "1800");
  std::string ru = "Перерегулирование " + n(1, true, m->overshoot) + " %, " + settleClause(m->settle, true);
  std::string en = "Overshoot " + n(1, false, m->overshoot) + " %, " + settleClause(m->settle, false);
  if (std::fabs(m->target - 1800) > 1)
    return {false, ru + " — но уставка " + n(0, true, m->target) + ", а нужна 1800.",
            en + " — but the setpoint is " + n(0, false, m->target) + "; 1800 is needed."};
  if (m->overshoot >= 5) return {false, ru + ": выброс 5 % и больше.", en + ": the overshoot is 5 % or more."};
  if (!m->settle || *m->settle >= 0.05) {
    const auto [smallRu, smallEn] = smallOvershoot(m->overshoot);
    return {false, ru + ": " + smallRu + ", но медленнее 50 мс.", en + ": " + smallEn + ", but slower than 50 ms."};
  }
  // The program's own step down, when it makes one: a controller follows the setpoint both ways.
  const auto r = tuneRun(ctx.code);
  const auto &s = prPid(r->run).samples;
  if (const auto down = firstStepDownT(s)) {
    const auto steps = prPidSteps(s, *down + msTicks(kTuneMs));
    if (steps.size() > 1 && steps[1].target < m->target && !steps[1].settle) {
      const double err = steps[1].error;
      return {false,
              ru + ", но после спуска к " + n(0, true, steps[1].target) +
                  " об/мин скорость так и не вошла в ±5 % (ошибка " + n(0, true, err) +
                  " об/мин): регулятор должен следовать за уставкой в обе стороны.",
              en + ", but after the step down to " + n(0, false, steps[1].target) +
                  " rpm the speed never settles within ±5 % (error " + n(0, false, err) +
                  " rpm): the controller has to follow the setpoint both ways."};
    }
  }
  return {true, ru + " — оба условия выполнены.", en + " — both conditions are met."};
}

// The value a "#define NAME value" line of the program gives, when there is one.
std::optional<std::string> defined(const std::string &code, const char *name) {
  const std::regex re(std::string(R"((?:^|\n)\s*#\s*define\s+)") + name + R"(\s+([^\s/]+))");
  std::smatch m;
  if (!std::regex_search(code, m, re)) return std::nullopt;
  return m[1].str();
}

// The anti-windup run: the program's own steps up to 3120 rpm and down to 600, which pin the
// output at each limit in turn, whenever the program makes them within the latest start and
// the slowest pace a program has. Then at 600 rpm, about kAwLoadAfterMs after the step down
// (on the run's 20 ms grid, so that every program's load comes alike), a load step that pins
// neither limit, whose answer depends on the gains alone, for kAwLoadMs; and the load taken off
// again, watched for kAwOffMs, which ends before the program's next step at its 1 s pace.
constexpr int kAwStepMs = 20;
constexpr int kAwLoadAfterMs = 500;
constexpr int kAwLoadMs = 300;
constexpr int kAwOffMs = 160;
constexpr int kAwCapMs = kLatestFirstMs + kSlowestPaceMs + kAwLoadAfterMs + kAwStepMs + kAwLoadMs + kAwOffMs + 100;
constexpr int kAwLoadIdx = 2;

// When the load comes after a step down at that tick.
int64_t awLoadT(int64_t down) {
  const int64_t grid = msTicks(kAwStepMs);
  return (down + msTicks(kAwLoadAfterMs) + grid - 1) / grid * grid;
}

// Over a window: the setpoint, the farthest the speed went from it (the way the load pushes it)
// and the summed error (rpm).
struct AwAnswer {
  double set = 0, far = 0, sum = 0;
};

struct AwRun {
  PrRun run;
  std::vector<sandbox::StepMetrics> steps;
  double loadAt = 0;  // s; 0 when the program made no step down
  AwAnswer on, off;   // the load put on (the speed drops), taken off (the speed rises; far and sum as rises)
};

AwRun awRun(const std::string &code) {
  const auto r = l4Phased(Stand::pid, code, kAwCapMs, "windup", {}, [] {
    return [](sandbox::Board &b, sandbox::Machine &, sandbox::Lab4Cfg &c, std::vector<double> &notes) {
      if (c.pidStepAt < 0) {
        const auto down = firstStepDownT(pidSamples(b));
        if (!down) return false;
        const int64_t at = awLoadT(*down);
        c.pidStepAt = static_cast<double>(at) / 72'000'000.0;
        c.pidStepIdx = kAwLoadIdx;
        notes.push_back(static_cast<double>(at));
        return false;
      }
      const int64_t at = static_cast<int64_t>(notes.at(0));
      if (c.pidStepIdx != 0 && b.time >= at + msTicks(kAwLoadMs)) c.pidStepIdx = 0;
      return b.time >= at + msTicks(kAwLoadMs + kAwOffMs);
    };
  });
  AwRun out;
  out.run = r->run;
  if (r->run.failed()) return out;
  const auto &s = prPid(r->run).samples;
  if (r->notes.empty()) {
    out.steps = prPidSteps(s);
    return out;
  }
  const int64_t at = static_cast<int64_t>(r->notes[0]), off = at + msTicks(kAwLoadMs);
  out.loadAt = static_cast<double>(at) / 72'000'000.0;
  out.steps = prPidSteps(s, at);
  for (const sandbox::MotionSample &x : s) {
    if (x.t >= at && x.t < off) {
      out.on.set = setOf(x);
      out.on.far = std::max(out.on.far, x.set - x.actual);
      out.on.sum += x.set - x.actual;
    } else if (x.t >= off && x.t < off + msTicks(kAwOffMs)) {
      out.off.set = setOf(x);
      out.off.far = std::max(out.off.far, x.actual - x.set);
      out.off.sum += x.actual - x.set;
    }
  }
  return out;
}

// The hinted fix: KP 16, KI 32 and conditional integration on both sides.
const std::string &awRefCode() {
  static const std::string s = sandbox::localizeTemplate(
      need(tplReplace(l4Tpl("pid_windup"), {{"  integ += KI * e;",
                                             "  int u = KP * e + integ / 16;\n"
                                             "  if ((u < 3600 || e < 0) && (u > 0 || e > 0)) integ += KI * e;"}})),
      true);
  return s;
}

PrVerdict checkAw(PrCtx &ctx, const PrValues &) {
  const AwRun run = awRun(ctx.code);
  if (run.steps.empty()) return noStep(run.run, "3120");
  const sandbox::StepMetrics &m = run.steps.front();
  std::string ru = "Перерегулирование " + n(1, true, m.overshoot) + " %, ошибка " + n(0, true, m.error) + " об/мин, " +
                   settleClause(m.settle, true);
  std::string en = "Overshoot " + n(1, false, m.overshoot) + " %, error " + n(0, false, m.error) + " rpm, " +
                   settleClause(m.settle, false);
  if (std::fabs(m.target - 3120) > 1)
    return {false, ru + " — но уставка " + n(0, true, m.target) + ", а нужна 3120.",
            en + " — but the setpoint is " + n(0, false, m.target) + "; 3120 is needed."};
  if (m.overshoot >= 5)
    return {false, ru + ": интеграл всё ещё копится в насыщении.", en + ": the integral still winds up in saturation."};
  const auto [smallRu, smallEn] = smallOvershoot(m.overshoot);
  if (std::fabs(m.error) > 0.01 * std::fabs(m.target) || !m.settle)
    return {false, ru + ": " + smallRu + ", но скорость не дошла до уставки — интеграл не работает.",
            en + ": " + smallEn + ", but the speed misses the setpoint — the integral is not working."};
  // The lower limit: the program's own step down pins the output at 0.
  if (run.steps.size() < 2 || std::fabs(run.steps[1].target - 600) > 1)
    return {false,
            ru + " — но за " + waitedTxt(run.run.endMs, true) +
                " спуска с 3120 до 600 нет: оставьте в main смену уставки 3120 и 600 об/мин раз в секунду, "
                "чтобы проверка увидела и нижний упор.",
            en + " — but in " + waitedTxt(run.run.endMs, false) +
                " there is no step down from 3120 to 600: keep main alternating 3120 and 600 rpm every "
                "second, so that the check sees the lower limit too."};
  const sandbox::StepMetrics &d = run.steps[1];
  const std::string downRu = n(0, true, d.target), downEn = n(0, false, d.target);
  if (d.overshoot >= 5)
    return {false,
            ru + " — но на спуске к " + downRu + " об/мин скорость проваливается ниже уставки на " +
                n(1, true, d.overshoot) + " % шага: интеграл копится и в нижнем упоре, при нулевой скважности.",
            en + " — but on the step down to " + downEn + " rpm the speed falls " + n(1, false, d.overshoot) +
                " % of the step below the setpoint: the integral still winds up at the lower limit, at zero duty."};
  // Lower gains also tame the overshoot; the task keeps them and asks for the anti-windup.
  const auto kp = defined(ctx.code, "KP"), ki = defined(ctx.code, "KI");
  if ((kp && *kp != "16") || (ki && *ki != "32"))
    return {false,
            ru + " — но KP = " + kp.value_or("16") + ", KI = " + ki.value_or("32") +
                ": коэффициенты менять нельзя — оставьте KP = 16 и KI = 32 и остановите интеграл в насыщении.",
            en + " — but KP = " + kp.value_or("16") + ", KI = " + ki.value_or("32") +
                ": the gains must stay — keep KP = 16 and KI = 32 and stop the integral in saturation instead."};
  // A load step that pins neither limit: its answer is the gains' own, whatever the anti-windup. The
  // summed error is 16·Δu / KI once the speed is back; the drop follows KP, give or take the tick
  // an integral updated after the output lags by.
  const AwRun ref = awRun(awRefCode());
  const auto differs = [](const AwAnswer &x, const AwAnswer &r) {
    return r.set == x.set && r.far > 0 && r.sum > 0 &&
           (std::fabs(x.far / r.far - 1) > 0.1 || std::fabs(x.sum / r.sum - 1) > 0.05);
  };
  const std::string gainsRu = " Коэффициенты менять нельзя — оставьте u = KP·e + integ/16 и остановите интеграл в насыщении.";
  const std::string gainsEn = " The gains must stay — keep u = KP·e + integ/16 and stop the integral in saturation instead.";
  if (differs(run.on, ref.on)) {
    const std::string at = n(1, true, run.loadAt), atEn = n(1, false, run.loadAt);
    return {false,
            ru + " — но на ступень нагрузки в " + at + " с регулятор отвечает не как KP = 16 и KI = 32: скорость "
                 "проседает на " + n(0, true, run.on.far) + " об/мин (с ними — на " + n(0, true, ref.on.far) +
                 "), а сумма ошибки — " + n(0, true, run.on.sum / ref.on.sum * 100) + " % от их суммы." + gainsRu,
            en + " — but the controller answers a load step at " + atEn + " s not as KP = 16 and KI = 32 do: the "
                 "speed drops by " + n(0, false, run.on.far) + " rpm (" + n(0, false, ref.on.far) +
                 " with them) and the summed error is " + n(0, false, run.on.sum / ref.on.sum * 100) + " % of theirs." +
                 gainsEn};
  }
  // The load taken off: the error the other way, where a program may integrate otherwise.
  if (differs(run.off, ref.off)) {
    const double offAt = run.loadAt + kAwLoadMs * 0.001;
    return {false,
            ru + " — но когда в " + n(1, true, offAt) + " с нагрузку снимают, регулятор отвечает не как KP = 16 и "
                 "KI = 32: скорость поднимается на " + n(0, true, run.off.far) + " об/мин выше уставки (с ними — на " +
                 n(0, true, ref.off.far) + "), а сумма ошибки — " + n(0, true, run.off.sum / ref.off.sum * 100) +
                 " % от их суммы." + gainsRu,
            en + " — but when the load is taken off at " + n(1, false, offAt) + " s, the controller answers not as "
                 "KP = 16 and KI = 32 do: the speed rises " + n(0, false, run.off.far) + " rpm above the setpoint (" +
                 n(0, false, ref.off.far) + " with them) and the summed error is " +
                 n(0, false, run.off.sum / ref.off.sum * 100) + " % of theirs." + gainsEn};
  }
  if (std::fabs(d.error) > 0.01 * std::fabs(d.target) || !d.settle)
    return {false,
            ru + " — но после спуска к " + downRu + " об/мин ошибка " + n(0, true, d.error) +
                " об/мин: скорость не дошла до уставки — интеграл не работает.",
            en + " — but after the step down to " + downEn + " rpm the error is " + n(0, false, d.error) +
                " rpm: the speed misses the setpoint — the integral is not working."};
  return {true, ru + " — антивиндап работает.", en + " — the anti-windup works."};
}

// The error in another unit or scale than rpm, named; none when x is none of them.
std::optional<PrVerdict> perrUnit(double x, double ref) {
  const double speed = 2400 - ref;
  if (std::fabs(x - speed) <= 0.03 * speed)
    return PrVerdict{false, "Это скорость, а нужна ошибка: уставка минус скорость.",
                     "That is the speed; you need the error: the setpoint minus the speed."};
  // The same error as a share of the 2400 rpm setpoint.
  const double pct = ref / 2400 * 100;
  if (std::fabs(x - pct) <= 0.03 * pct)
    return PrVerdict{false, "Это ошибка в процентах от уставки, а ответ — в об/мин.",
                     "That is the error in per cent of the setpoint; the answer is in rpm."};
  if (std::fabs(x - pct / 100) <= 0.03 * pct / 100)
    return PrVerdict{false, "Это ошибка в долях уставки, а ответ — в об/мин.",
                     "That is the error as a fraction of the setpoint; the answer is in rpm."};
  if (std::fabs(x - ref / 1000) <= 0.03 * ref / 1000)
    return PrVerdict{false, "Это ошибка в тысячах об/мин, а ответ — в об/мин.",
                     "That is the error in thousands of rpm; the answer is in rpm."};
  // The controller's own unit: encoder counts per 5 ms tick, 6 rpm each.
  if (std::fabs(x - ref / 6) <= 0.03 * ref / 6)
    return PrVerdict{false, "Это ошибка в отсчётах за 5 мс, а ответ — в об/мин: отсчёт за 5 мс — это 6 об/мин.",
                     "That is the error in counts per 5 ms; the answer is in rpm: a count per 5 ms is 6 rpm."};
  return std::nullopt;
}

PrVerdict checkPerr(PrCtx &, const PrValues &v) {
  if (v.empty() || !v[0]) return fillAllVerdict();
  const double ref = prPidErrRef(), x = *v[0];
  if (x < 0) {
    // The speed stays below the setpoint, so setpoint minus speed is positive.
    PrVerdict sign{false,
                   "Знак не тот: ошибка — уставка минус скорость, а скорость ниже уставки, так что ошибка больше нуля.",
                   "Wrong sign: the error is the setpoint minus the speed, and the speed stays below the setpoint, so "
                   "the error is positive."};
    if (std::fabs(-x - ref) <= 0.03 * ref) return sign;
    if (auto unit = perrUnit(-x, ref)) {
      sign.ru += " " + unit->ru;
      sign.en += " " + unit->en;
      return sign;
    }
    const auto [ru, en] = off(-x, ref, 3);
    sign.ru += " И по модулю не совпало: " + ru + ", чем по модели. Допуск ±3 %.";
    sign.en += " Its size does not match either: " + en + ". Tolerance ±3 %.";
    return sign;
  }
  if (std::fabs(x - ref) > 0.03 * ref) {
    if (auto unit = perrUnit(x, ref)) return *unit;
    const auto [ru, en] = off(x, ref, 3);
    return {false, "Не совпало: " + ru + ", чем по модели. Допуск ±3 %.", "No match: " + en + ". Tolerance ±3 %."};
  }
  return {true, "Верно: r / (1 + K·Kp) даёт " + n(0, true, ref) + " об/мин.",
          "Correct: r / (1 + K·Kp) gives " + n(0, false, ref) + " rpm."};
}

}  // namespace

std::vector<PracticumTask> lab4PidTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t =
        l4Ex("pr_pid_tune", Stand::pid, "pid_pi", "ПИ: быстро и без выброса", "PI: fast and without overshoot", "47.8");
    t.statementRu = "ПИ-регулятор скорости разгоняет мотор 0 → 1800 об/мин с перерегулированием больше 5 %. Подберите "
                    "KP и KI так, чтобы выброс был меньше 5 %, а время установления в ±5 % — меньше 50 мс.";
    t.statementEn = "The PI speed controller takes the motor 0 → 1800 rpm with more than 5 % overshoot. Pick KP and KI "
                    "so that the overshoot is below 5 % and the settling time into ±5 % is under 50 ms.";
    t.hints = {{"Перерегулирование и время установления — на панели в «Последней ступени». Выброс даёт интеграл, "
                "набранный за разгон.",
                "The overshoot and settling time are in the panel under “Last step”; the overshoot comes from the "
                "integral built up while accelerating."},
               {"Слишком малый KI убирает выброс, но скорость медленно подползает к уставке: ищите между ними, KI от 16 "
                "до 32.",
                "Too small a KI removes the overshoot but creeps up to the setpoint slowly: look in between, KI from 16 "
                "to 32."}};
    t.explanationRu = "KP = 16 и KI = 24 дают выброс ≈ 0,1 % и установление ≈ 36 мс. При KI = 32 — ≈ 6 % и ≈ 65 мс: "
                      "интеграл проносит скорость мимо уставки, и она откатывается. KI = 16 обходится без выброса, но "
                      "тянется ≈ 104 мс: интеграл медленно добирает остаток ошибки. С KI = 24 годится любой KP от 12 до "
                      "32; KP = 40 возвращает ≈ 5,5 % — регулятор опаздывает на один такт 5 мс.";
    t.explanationEn = "KP = 16, KI = 24 give ≈ 0.1 % overshoot and ≈ 36 ms settling. KI = 32 gives ≈ 6 % and ≈ 65 ms, "
                      "the integral carrying the speed past the setpoint and rolling back. KI = 16 has no overshoot but "
                      "takes ≈ 104 ms, the integral picking up the remaining error slowly. With KI = 24 any KP from 12 to "
                      "32 works; KP = 40 brings ≈ 5.5 % back, the controller being one 5 ms tick late.";
    t.check = checkTune;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Ex("pr_pid_aw", Stand::pid, "pid_windup", "ПИ в насыщении: антивиндап",
                           "PI in saturation: anti-windup", "47.9");
    t.statementRu = "Разгон до 3120 об/мин идёт на 100 % скважности, а интеграл всё копится — выброс ≈ 17 %. Не трогая "
                    "KP и KI, добавьте антивиндап: выброс меньше 5 % и статическая ошибка в пределах 1 %.";
    t.statementEn = "Accelerating to 3120 rpm runs at 100 % duty while the integral keeps piling up — ≈ 17 % overshoot. "
                    "Without touching KP and KI, add anti-windup: overshoot below 5 % and a steady-state error within "
                    "1 %.";
    t.hints = {{"Пока выход упёрся в 3600, а ошибка толкает дальше в упор, интегрировать бессмысленно.",
                "While the output is pinned at 3600 and the error pushes further into the limit, integrating is "
                "pointless."},
               {"Посчитайте u = KP·e + integ/16 до pwm и интегрируйте, только если (u < 3600 || e < 0) && (u > 0 || e > "
                "0).",
                "Compute u = KP·e + integ/16 before pwm and integrate only if (u < 3600 || e < 0) && (u > 0 || e > "
                "0)."}};
    t.explanationRu = "Без антивиндапа интеграл набирает лишнее, пока скважность в упоре, и проносит скорость на ≈ 17 % "
                      "выше уставки; установление — ≈ 0,23 с. Условное интегрирование останавливается, пока выход в "
                      "упоре и ошибка толкает туда же: выброса практически нет, установление ≈ 0,11 с. Предел нужен с "
                      "обеих сторон — условие только по нижнему оставляет те же 17 %. Обнулять интеграл или уменьшать "
                      "KI хуже: возвращается ошибка.";
    t.explanationEn = "Without anti-windup the integral picks up too much while the duty is pinned and carries the speed "
                      "≈ 17 % above the setpoint, settling in ≈ 0.23 s. Conditional integration stops while the output "
                      "is pinned and the error pushes the same way: practically no overshoot, ≈ 0.11 s settling. Both "
                      "sides need the limit; a lower-only condition leaves the same 17 %. Zeroing the integral or "
                      "shrinking KI is worse: the error comes back.";
    t.check = checkAw;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Own("pr_pid_perr", Stand::pid, "П-регулятор: статическая ошибка",
                            "A P controller: the steady-state error", "47.2", "Практикум: ошибка П-регулятора",
                            "Practicum: the P controller error", pidPCode);
    t.statementRu = "Только П-регулятор, KP = 10, уставка 2400 об/мин. Запустите программу и измерьте статическую "
                    "ошибку — уставку минус скорость. Допуск ±3 %.";
    t.statementEn = "A P-only controller, KP = 10, a 2400 rpm setpoint. Run the program and measure the steady-state "
                    "error — the setpoint minus the speed. Tolerance ±3 %.";
    t.fields = {PrField{"Ошибка", "Error", "об/мин", "rpm", false}};
    t.hints = {{"Скорость после разгона — на панели и на графике; дождитесь, пока она перестанет меняться.",
                "The speed after the run-up is in the panel and on the plot; wait until it stops changing."},
               {"Проверьте себя: e = r / (1 + K·Kp), r = 400 отсчётов за 5 мс, K ≈ 0,173 — он есть на панели.",
                "Check yourself with e = r / (1 + K·Kp): r = 400 counts per 5 ms, K ≈ 0.173, shown in the panel."}};
    t.explanationRu = "e = 400 / (1 + 0,173 · 10) ≈ 146 отсчётов за 5 мс ≈ 879 об/мин, так что скорость ≈ 1521 вместо "
                      "2400. П-регулятору нужна ошибка, чтобы вообще дать скважность (u = Kp·e). Больший Kp оставляет "
                      "меньше (Kp = 16 на 1800 — ≈ 478 об/мин), но объект с запаздыванием начинает раскачиваться; "
                      "остаток убирает только интеграл.";
    t.explanationEn = "e = 400 / (1 + 0.173 · 10) ≈ 146 counts per 5 ms ≈ 879 rpm, so the speed is ≈ 1521 instead of "
                      "2400. A P controller needs an error to produce any duty at all (u = Kp·e). A larger Kp leaves "
                      "less (Kp = 16 at 1800 leaves ≈ 478 rpm), but a plant with a delay starts to swing; only the "
                      "integral removes the rest.";
    t.setup = [](PrCtx &c) { l4(c); };
    t.check = checkPerr;
    v.push_back(std::move(t));
  }
  return v;
}

// ---------------------------------------------------------------------------
// The encoder and the stepper

const std::string &stFmaxCode() {
  static const std::string s =
      "// [[400 шагов сразу на частоте RATE, без разгона: найдите наибольшую RATE без пропусков.||400 steps straight "
      "at RATE with no ramp: find the highest RATE without missed steps.]]\n"
      "// [[Меняйте RATE и запускайте снова — смотрите «Потеряно шагов» на панели.||Change RATE and rerun — watch "
      "“Steps lost” in the panel.]]\n" +
      stHeadTpl() +
      "\n"
      "#define RATE 300\n"
      "\n"
      "int steps = 0;                  // [[выданные импульсы STEP||STEP pulses given]]\n"
      "\n"
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  stepper_init();\n"
      "  GPIOB->BSRR = GPIO_BSRR_BS0;  // [[DIR = 1||DIR = 1]]\n"
      "  delay_ms(100);\n"
      "  for (int i = 0; i < 400; i++) {\n"
      "    step();\n"
      "    steps++;\n"
      "    delay_us(1000000 / RATE - 2);  // [[шаги/с, без разгона||steps/s, no ramp]]\n"
      "  }\n"
      "  while (1) {\n"
      "    delay_ms(100);\n"
      "  }\n"
      "}\n";
  return s;
}

const std::string &stRampCode() {
  static const std::string s =
      "// [[3200 шагов (16 оборотов) на 1600 шаг/с ногодрыгом: сразу с такой частоты вал не трогается.||3200 steps (16 "
      "turns) at 1600 steps/s by bit-banging: the shaft cannot start at that rate right away.]]\n"
      "// [[Пауза после каждого шага — period(i): добавьте разгон и торможение.||The pause after each step is "
      "period(i): add a ramp up and down.]]\n" +
      stHeadTpl() +
      "\n"
      "#define STEPS 3200\n"
      "#define FAST 623               // [[мкс между шагами: 1600 шаг/с||µs between steps: 1600 steps/s]]\n"
      "\n"
      "int steps = 0;                  // [[выданные импульсы STEP||STEP pulses given]]\n"
      "\n"
      "// [[Пауза после шага i, мкс||The pause after step i, µs]]\n"
      "int period(int i) {\n"
      "  return FAST;                  // [[без разгона||no ramp]]\n"
      "}\n"
      "\n"
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  stepper_init();\n"
      "  GPIOB->BSRR = GPIO_BSRR_BS0;  // [[DIR = 1||DIR = 1]]\n"
      "  delay_ms(50);\n"
      "  for (int i = 0; i < STEPS; i++) {\n"
      "    step();\n"
      "    steps++;\n"
      "    delay_us(period(i));\n"
      "  }\n"
      "  while (1) {\n"
      "    delay_ms(100);\n"
      "  }\n"
      "}\n";
  return s;
}

const std::string &encPollCode() {
  // The catalogue's polling loop takes the direction from B, so the spikes after a rising
  // and after a falling A count one way and the other and the count only wanders; counting
  // every rising A edge as a forward detent makes it run ahead as the bounce adds up.
  static const std::string s = need(tplReplace(
      l4Tpl("enc_poll"),
      {{"    if (a && !prev) {             // [[фронт A: направление — по B||a rising A edge: B gives the direction]]\n"
        "      if (GPIOA->IDR & 2) count--;\n"
        "      else count++;\n",
        "    if (a && !prev) {             // [[фронт A — щелчок: ручка крутится вперёд||a rising A edge is a detent: "
        "the knob turns forward]]\n"
        "      count++;\n"}}));
  return s;
}

bool prStStarts(int rate) {
  std::string tpl = stFmaxCode();
  const std::string line = "#define RATE 300";
  tpl.replace(tpl.find(line), line.size(), "#define RATE " + num(rate));
  const std::string code = sandbox::localizeTemplate(tpl, true);
  const int ms = 400000 / rate + 400;
  const auto r = l4Run(Stand::encStep, code, ms);
  return !r->run.failed() && prSteps(r->run).lostSteps() == 0;
}

int prStFmax() {
  return cached<StFmax>("st fmax", [] {
           int good = 200, bad = 2000;
           while (bad - good > 5) {
             const int mid = (good + bad) / 2;
             (prStStarts(mid) ? good : bad) = mid;
           }
           return StFmax{good};
         })
      ->rate;
}

namespace {

// The first and the last rise of STEP in the bench's log, in ticks.
std::optional<int64_t> firstRise(const sandbox::EncStepBench &b) {
  for (size_t i = 0; i < b.stepLog.times.size(); ++i)
    if (b.stepLog.levels[i]) return b.stepLog.times[i];
  return std::nullopt;
}
// The first STEP pulse's tick, kept in notes[0] once it comes (a log that overflows later drops it).
std::optional<int64_t> keptFirstRise(const sandbox::EncStepBench &b, std::vector<double> &notes) {
  if (notes.empty()) {
    const auto first = firstRise(b);
    if (!first) return std::nullopt;
    notes.push_back(static_cast<double>(*first));
  }
  return static_cast<int64_t>(notes[0]);
}
std::optional<int64_t> lastRise(const sandbox::EncStepBench &b) {
  for (size_t i = b.stepLog.times.size(); i-- > 0;)
    if (b.stepLog.levels[i]) return b.stepLog.times[i];
  return std::nullopt;
}

// The ramp's run: the first pulse within the latest start a program has, then the run's
// 3200 pulses within kRampMs of it and the shaft at rest kRampQuietMs after the last (extra
// pulses and a shaft that overruns show by then); a ramp still pulsing kRampMs + kRampOverMs
// after its first pulse is too slow, however it would end.
constexpr int kRampMs = 2600;
constexpr int kRampOverMs = 1000;
constexpr int kRampQuietMs = 500;
constexpr int kRampCapMs = kLatestFirstMs + kRampMs + kRampOverMs + 100;

}  // namespace

StRamp prStRampRun(const std::string &code) {
  const auto r = l4Phased(Stand::encStep, code, kRampCapMs, "ramp", {}, [] {
    return [](sandbox::Board &b, sandbox::Machine &, sandbox::Lab4Cfg &, std::vector<double> &notes) {
      const auto *st = dynamic_cast<const sandbox::EncStepBench *>(b.ext.get());
      if (!st) return true;
      const auto kept = keptFirstRise(*st, notes);
      if (!kept) return b.time >= msTicks(kLatestFirstMs);
      const int64_t first = *kept;
      const auto last = lastRise(*st);
      if (st->stepCount >= 3200 && last && b.time >= *last + msTicks(kRampQuietMs)) return true;
      return b.time >= first + msTicks(kRampMs + kRampOverMs);
    };
  });
  StRamp out;
  out.run = r->run;
  const sandbox::EncStepBench &b = prSteps(r->run);
  if (const auto last = lastRise(b)) out.lastRise = static_cast<double>(*last) / 72'000'000.0;
  if (!r->notes.empty()) {
    out.firstRise = r->notes[0] / 72'000'000.0;
    out.pulsed = true;
  }
  out.endMs = r->run.endMs;
  out.lost = b.lostSteps();
  out.pulses = b.stepCount;
  return out;
}

namespace {

// The microstepping run: from the first pulse, which comes within the latest start a program
// has, two seconds of commanded steps — the speed and that it holds.
constexpr int kMicroMs = 1000;
constexpr int kMicroCapMs = kLatestFirstMs + 2 * kMicroMs + 100;

// The commanded steps at tick t: the last sample at or before it.
double cmdAt(const std::vector<sandbox::MotionSample> &s, int64_t t) {
  double v = 0;
  for (const sandbox::MotionSample &x : s) {
    if (x.t > t) break;
    v = x.set;
  }
  return v;
}

}  // namespace

StMicro prStMicroRun(const std::string &code, int microIdx) {
  const auto r = l4Phased(
      Stand::encStep, code, kMicroCapMs, "micro", [microIdx](sandbox::Lab4Cfg &c) { c.microIdx = microIdx; }, [] {
        return [](sandbox::Board &b, sandbox::Machine &, sandbox::Lab4Cfg &, std::vector<double> &notes) {
          const auto *st = dynamic_cast<const sandbox::EncStepBench *>(b.ext.get());
          if (!st) return true;
          const auto first = keptFirstRise(*st, notes);
          if (!first) return b.time >= msTicks(kLatestFirstMs);
          return b.time >= *first + msTicks(2 * kMicroMs) + msTicks(1);
        };
      });
  StMicro out;
  out.run = r->run;
  out.endMs = r->run.endMs;
  const sandbox::EncStepBench &b = prSteps(r->run);
  out.lost = b.lostSteps();
  out.micro = b.micro();
  if (!r->notes.empty()) {
    // Just before the first pulse, and a second and two seconds on.
    const int64_t t0 = static_cast<int64_t>(r->notes[0]) - 1;
    out.pulsed = true;
    const double c0 = cmdAt(b.samples, t0), c1 = cmdAt(b.samples, t0 + msTicks(kMicroMs)),
                 c2 = cmdAt(b.samples, t0 + msTicks(2 * kMicroMs));
    out.steps = c1 - c0;
    out.steps2 = c2 - c1;
  }
  return out;
}

double prStMicroRef() { return prStMicroRun(exCode("st_micro"), 0).steps; }

namespace {

// The knob's runs: it rests while a program may still be starting, then turns at each speed
// for its time and stops; the run waits for count to follow (within ±1 detent), at most
// kKnobWaitMs (a program that refreshes count at the slowest pace, and a step's slack), before
// the next turn. A turn's notes: the detents the knob stands at, count
// then and how long the run waited for it.
struct KnobTurn {
  double rpm;
  int ms;
};
constexpr int kKnobRestMs = kLatestFirstMs;
constexpr int kKnobWaitMs = kSlowestPaceMs + 100;

// The detents from the start: the knob's state (the floor of its position, which starts half a
// transition in) over 4, as a program's (int16_t)TIM2->CNT / 4 counts them either way.
int64_t detents(const sandbox::Board &b) {
  const auto *st = dynamic_cast<const sandbox::EncStepBench *>(b.ext.get());
  return st ? static_cast<int64_t>(std::floor(st->knob.pos)) / 4 : 0;
}

struct KnobStop {
  int64_t d = 0, count = 0;
  int waitedMs = 0;
};

struct KnobRun {
  PrRun run;
  bool hasCount = false;
  std::vector<KnobStop> stops;  // one a turn, as far as the run got
};

KnobRun knobRun(const std::string &code, const std::vector<KnobTurn> &turns) {
  int cap = kKnobRestMs + 100;
  std::string what = "knob";
  for (const KnobTurn &k : turns) {
    cap += k.ms + kKnobWaitMs;
    what += " " + l4Real(k.rpm) + "/" + num(k.ms);
  }
  const auto r = l4Phased(
      Stand::encStep, code, cap, what, [](sandbox::Lab4Cfg &c) { c.knobBounce = true; }, [turns] {
        // The stage: -1 resting, 2i turning the i-th way, 2i + 1 waiting after it.
        auto stage = std::make_shared<int>(-1);
        auto from = std::make_shared<int64_t>(0);
        return [turns, stage, from](sandbox::Board &b, sandbox::Machine &m, sandbox::Lab4Cfg &c,
                                    std::vector<double> &notes) {
          const auto count = m.global("count");
          if (!count) return true;
          const int64_t now = b.time;
          if (*stage < 0) {
            if (now < msTicks(kKnobRestMs)) return false;
            c.knobRpm = turns[0].rpm;
            *stage = 0;
            *from = now;
            return false;
          }
          const KnobTurn &k = turns[static_cast<size_t>(*stage / 2)];
          if (*stage % 2 == 0) {
            if (now < *from + msTicks(k.ms)) return false;
            c.knobRpm = 0;
            ++*stage;
            *from = now;
            return false;
          }
          // The knob has stopped where it stands now.
          const int64_t d = detents(b);
          const int64_t waited = (now - *from) / 72'000;
          if (std::llabs(*count - d) > 1 && waited < kKnobWaitMs) return false;
          notes.insert(notes.end(), {static_cast<double>(d), static_cast<double>(*count), static_cast<double>(waited)});
          const size_t next = static_cast<size_t>(*stage / 2) + 1;
          if (next >= turns.size() || std::llabs(*count - d) > 1) return true;
          c.knobRpm = turns[next].rpm;
          ++*stage;
          *from = now;
          return false;
        };
      });
  KnobRun out;
  out.run = r->run;
  out.hasCount = r->m && r->m->global("count");
  for (size_t i = 0; i + 2 < r->notes.size(); i += 3)
    out.stops.push_back({static_cast<int64_t>(r->notes[i]), static_cast<int64_t>(r->notes[i + 1]),
                         static_cast<int>(r->notes[i + 2])});
  return out;
}

// ", still 2 s after it stopped" when the run waited that long for count.
std::string stillTxt(const KnobStop &s, bool ru) {
  if (s.waitedMs < kKnobWaitMs) return "";
  return ru ? " и через " + waitedTxt(s.waitedMs, true) + " после её остановки"
            : ", still " + waitedTxt(s.waitedMs, false) + " after it stopped";
}

PrVerdict checkEnc(PrCtx &ctx, const PrValues &) {
  // 30 rpm, 2 s: 80 transitions, 20 detents.
  const KnobRun fwd = knobRun(ctx.code, {{30, 2000}});
  if (fwd.run.failed()) return fwd.run.verdict();
  if (!fwd.hasCount)
    return {false, "В программе нет переменной count — откройте задание заново.",
            "The program has no count variable — reopen the task."};
  if (fwd.stops.empty()) return modelFailedVerdict();
  const int64_t d = fwd.stops[0].d, count = fwd.stops[0].count;
  const std::string ds = num(d), cs = num(count);
  if (std::llabs(count - d) > 1)
    return {false, "За 2 с ручка сделала " + ds + " " + std::string(ruForm(d, "щелчок", "щелчка", "щелчков")) +
                       ", а count = " + cs + stillTxt(fwd.stops[0], true) + ".",
            "In 2 s the knob made " + enCount(d, "detent", "detents") + ", yet count = " + cs +
                stillTxt(fwd.stops[0], false) + "."};
  // The knob turned back from zero for as long as the forward run: the count must go negative,
  // not wrap to 65535, also for a program that starts counting late. Then forward again, half
  // as fast for as long: count follows the knob whichever way and however fast it turns.
  const KnobRun back = knobRun(ctx.code, {{-30, 2000}, {15, 2000}});
  if (back.run.failed()) return back.run.verdict();
  if (back.stops.empty()) return modelFailedVerdict();
  const int64_t db = back.stops[0].d;
  const std::optional<int64_t> cb = back.stops[0].count;
  if (cb && std::llabs(*cb - db) > 1) {
    const int64_t a = std::llabs(db);
    const bool wrapped = *cb > 1000;
    // (int16_t)(TIM2->CNT / 4) casts a quotient that already fits in 16 bits: the sign is lost
    // before the cast sees it.
    static const std::regex castLate(R"(\(\s*(?:int16_t|short|short\s+int|signed\s+short)\s*\)\s*\([^;]*CNT\s*(?:/|>>))");
    if (wrapped && std::regex_search(ctx.code, castLate))
      return {false,
              "Назад за 2 с ручка сделала " + num(a) + " " + std::string(ruForm(a, "щелчок", "щелчка", "щелчков")) +
                  ", count должен стать " + num(db) + ", а он " + num(*cb) +
                  ": (int16_t) стоит после деления — частное 65535 / 4 уже положительно и в 16 бит влезает. Приводите "
                  "счётчик до деления: (int16_t)TIM2->CNT / 4.",
              "Turned back, the knob made " + enCount(a, "detent", "detents") + " in 2 s, so count should be " +
                  num(db) + ", yet it is " + num(*cb) +
                  ": the (int16_t) comes after the division — the quotient of 65535 / 4 is already positive and fits "
                  "in 16 bits. Cast the counter before dividing: (int16_t)TIM2->CNT / 4."};
    return {false,
            "Назад за 2 с ручка сделала " + num(a) + " " + std::string(ruForm(a, "щелчок", "щелчка", "щелчков")) +
                ", count должен стать " + num(db) + ", а он " + num(*cb) +
                (wrapped ? ": счётчик TIM2 при повороте назад переходит через ноль к 65535 — читайте его как (int16_t)."
                         : stillTxt(back.stops[0], true) + "."),
            "Turned back, the knob made " + enCount(a, "detent", "detents") + " in 2 s, so count should be " + num(db) +
                ", yet it is " + num(*cb) +
                (wrapped ? ": turning back, the TIM2 counter wraps from 0 to 65535 — read it as (int16_t)."
                         : stillTxt(back.stops[0], false) + ".")};
  }
  if (back.stops.size() > 1) {
    const KnobStop &f = back.stops[1];
    if (std::llabs(f.count - f.d) > 1) {
      const int64_t a = std::llabs(db), fw = std::llabs(f.d - db);
      return {false,
              "Ручка повернулась назад на " + num(a) + " " + std::string(ruForm(a, "щелчок", "щелчка", "щелчков")) +
                  ", затем вдвое медленнее вперёд на " + ruCount(fw, "щелчок", "щелчка", "щелчков") + " — она на " + num(f.d) + ", а count = " +
                  num(f.count) + stillTxt(f, true) + ": count должен следовать за ручкой в обе стороны.",
              "The knob turned back " + enCount(a, "detent", "detents") + ", then forward " + enCount(fw, "detent", "detents") +
                  " at half the speed, to " + num(f.d) + ", yet count = " + num(f.count) + stillTxt(f, false) +
                  ": count has to follow the knob both ways."};
    }
  }
  return {true,
          "За 2 с ручка сделала " + ds + " " + std::string(ruForm(d, "щелчок", "щелчка", "щелчков")) + ", count = " + cs +
              ": дребезг не мешает.",
          "In 2 s the knob made " + enCount(d, "detent", "detents") + ", count = " + cs + ": the bounce does no harm."};
}

PrVerdict checkFmax(PrCtx &, const PrValues &v) {
  if (v.empty() || !v[0]) return fillAllVerdict();
  const double ref = prStFmax(), x = *v[0];
  if (std::fabs(x - ref) > 0.1 * ref) {
    const auto [ru, en] = off(x, ref, 10);
    return {false, "Не совпало: " + ru + ", чем по модели. Допуск ±10 %.", "No match: " + en + ". Tolerance ±10 %."};
  }
  return {true, "Верно: по модели двигатель трогается до ≈ " + n(0, true, ref) + " шаг/с.",
          "Correct: the model starts up to ≈ " + n(0, false, ref) + " steps/s."};
}

PrVerdict checkRamp(PrCtx &ctx, const PrValues &) {
  const StRamp r = prStRampRun(ctx.code);
  if (r.run.failed()) return r.run.verdict();
  if (!r.pulsed)
    return {false, "За " + waitedTxt(r.endMs, true) + " ни одного импульса STEP — а нужно 3200 импульсов за 2,6 с.",
            "No STEP pulse in " + waitedTxt(r.endMs, false) + " — 3200 pulses within 2.6 s are needed."};
  // The time limit counts from the motor's start, the first pulse: a program may wait first.
  const double t = r.lastRise - r.firstRise;
  const std::string l = num(std::llabs(r.lost)), p = num(r.pulses);
  const std::string ru = "Импульсов " + p + ", последний — через " + n(2, true, t) + " с после первого, потеряно шагов " + l;
  const std::string en = enCount(r.pulses, "pulse", "pulses") + ", the last " + n(2, false, t) + " s after the first, " +
                         enCount(std::llabs(r.lost), "step", "steps") + " lost";
  // Still pulsing when the run stopped watching: however it ends, it is late.
  const bool going = r.pulses < 3200 && r.endMs * 0.001 - r.lastRise < kRampQuietMs * 0.001;
  if (going)
    return {false, ru + " — и импульсы ещё идут: разгон слишком медленный, а нужно 3200 импульсов за 2,6 с.",
            en + " — and the pulses are still coming: the ramp is too slow; 3200 pulses within 2.6 s are needed."};
  if (r.pulses != 3200)
    return {false, ru + " — а нужно 3200 импульсов за 2,6 с.", en + " — 3200 pulses within 2.6 s are needed."};
  if (r.lost != 0)
    return {false, ru + ": поле проскакивает — разгон слишком резкий или нет торможения.",
            en + ": the field slips — the ramp is too steep or there is no braking."};
  if (t <= 2.6) return {true, ru + " — чисто и вовремя.", en + " — clean and on time."};
  return {false, ru + ": без потерь, но дольше 2,6 с — разгон слишком медленный.",
          en + ": no loss, but longer than 2.6 s — the ramp is too slow."};
}

PrVerdict checkMicro(PrCtx &ctx, const PrValues &) {
  const int idx = ctx.board ? sandbox::labCfg(*ctx.board).microIdx : 0;
  const StMicro r = prStMicroRun(ctx.code, idx);
  if (r.run.failed()) return r.run.verdict();
  const double ref = prStMicroRef();
  // Without a reference there is nothing to compare with.
  if (!(ref > 0)) return modelFailedVerdict();
  if (!r.pulsed)
    return {false, "Драйвер ×" + num(r.micro) + ", за " + waitedTxt(r.endMs, true) + " ни одного импульса STEP — двигатель не вращается.",
            "Driver ×" + num(r.micro) + ", no STEP pulse in " + waitedTxt(r.endMs, false) + " — the motor does not move."};
  const std::string ru = "Драйвер ×" + num(r.micro) + ", за 1 с — " + n(1, true, r.steps) + " шага";
  const std::string en = "Driver ×" + num(r.micro) + ", " + n(1, false, r.steps) + " steps in 1 s";
  if (r.micro != 8)
    return {false, ru + ": на драйвере не ×8 — переключите на панели.",
            en + ": the driver is not at ×8 — switch it in the panel."};
  if (r.steps * ref < 0)
    return {false, ru + " — вал крутится в другую сторону: оставьте DIR = 1, как было.",
            en + " — the shaft turns the other way: keep DIR = 1 as it was."};
  if (std::fabs(r.steps - ref) > 2) {
    if (r.steps == 0) return {false, ru + " — двигатель не вращается.", en + " — the motor does not move."};
    const double q = r.steps / ref;
    const bool faster = q > 1;
    const double factor = faster ? q : 1 / q;
    // Below two the whole figure would read "1 time": a fraction of a time, with one decimal.
    const int d = factor < 1.95 ? 1 : 0;
    const std::string_view times = d ? "раза" : ruForm(std::llround(factor), "раз", "раза", "раз");
    return {false,
            ru + " — в " + n(d, true, factor) + " " + std::string(times) + " " + (faster ? "быстрее" : "медленнее") +
                ", чем 100 шаг/с.",
            en + " — " + n(d, false, factor) + " times " + (faster ? "faster" : "slower") + " than 100 steps/s."};
  }
  // The speed holds: the second after as well.
  if (std::fabs(r.steps2 - ref) > 2)
    return {false,
            "Драйвер ×8, за первую секунду — " + n(1, true, r.steps) + " шага, а за следующую — " +
                n(1, true, r.steps2) + ": скорость 100 шаг/с должна держаться.",
            "Driver ×8, " + n(1, false, r.steps) + " steps in the first second but " + n(1, false, r.steps2) +
                " in the next: the speed of 100 steps/s has to hold."};
  if (r.lost == 0) return {true, ru + " — скорость прежняя, ход ровный.", en + " — the same speed, smooth motion."};
  const int64_t l = std::llabs(r.lost);
  return {false, ru + ", но потеряно " + ruCount(l, "шаг", "шага", "шагов") + ".",
          en + ", but " + enCount(l, "step is", "steps are") + " lost."};
}

}  // namespace

std::vector<PracticumTask> lab4StepTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = l4Own("pr_enc_timer", Stand::encStep, "Энкодер: опрос против таймера",
                            "An encoder: polling versus the timer", "13.7", "Практикум: опрос энкодера",
                            "Practicum: polling the encoder", encPollCode);
    t.statementRu = "Ручка крутится со скоростью 30 об/мин, и её контакты дребезжат. Счётчик count, опрашивающий "
                    "фронты A, убегает от настоящего числа щелчков. Переведите count на TIM2 в режиме энкодера так, "
                    "чтобы он совпадал с числом щелчков ручки (±1).";
    t.statementEn = "The knob turns at 30 rpm and its contacts bounce. The count counter, polling the A edges, runs away "
                    "from the real number of detents. Move count to TIM2 in encoder mode so that it matches the number "
                    "of knob detents (±1).";
    t.hints = {{"TIM2 уже в режиме энкодера (SMS = 011) и считает те же A и B: 4 отсчёта на щелчок.",
                "TIM2 is already in encoder mode (SMS = 011) and counts the same A and B: 4 counts per detent."},
               {"count = (int16_t)TIM2->CNT / 4; знак даёт отрицательное число при повороте назад.",
                "count = (int16_t)TIM2->CNT / 4; the sign makes turning back give a negative number."}};
    t.explanationRu = "Каждый переход контактов сопровождают 2–4 иголки по 0,5–3 мкс, поэтому опрос видит лишние фронты "
                      "A и считает их щелчками. Таймер в режиме энкодера на иголке делает +1 и тут же −1: направление "
                      "каждого перехода он знает по последовательности A и B, и счёт возвращается. Входной фильтр "
                      "(IC1F) убирает иголки ещё до счётчика. 30 об/мин — это 40 переходов в секунду, 10 щелчков.";
    t.explanationEn = "Every contact transition comes with 2–4 spikes of 0.5–3 µs, so polling sees extra A edges and "
                      "counts them as detents. The timer in encoder mode does +1 and then −1 on a spike, knowing the "
                      "direction of every transition from the A and B sequence, so the count comes back. The input "
                      "filter (IC1F) removes the spikes before the counter. 30 rpm is 40 transitions a second, 10 "
                      "detents.";
    t.setup = [](PrCtx &c) {
      l4(c, [](sandbox::Lab4Cfg &g) {
        g.knobRpm = 30;
        g.knobBounce = true;
      });
    };
    t.check = checkEnc;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Own("pr_st_fmax", Stand::encStep, "Шаговый: частота пуска без разгона",
                            "A stepper: the start rate without a ramp", "57а.4", "Практикум: частота пуска без разгона",
                            "Practicum: the start rate without a ramp", stFmaxCode);
    t.statementRu = "Программа выдаёт 400 шагов сразу на частоте RATE. Найдите наибольшую частоту, на которой двигатель "
                    "трогается без пропусков (с нагрузкой по умолчанию на панели), и введите её. Допуск ±10 %.";
    t.statementEn = "The program issues 400 steps straight at RATE. Find the highest rate at which the motor starts "
                    "without missed steps (with the default load in the panel) and enter it. Tolerance ±10 %.";
    t.fields = {PrField{"RATE", "RATE", "шаг/с", "steps/s", false}};
    t.hints = {{"Повышайте RATE и запускайте снова: на панели видны «Потеряно шагов» и отставание ротора.",
                "Raise RATE and rerun: the panel shows “Steps lost” and the rotor lag."},
               {"Ищите делением пополам: 300 трогается, 1600 — нет (пример «резкий пуск»).",
                "Search by halving: 300 starts, 1600 does not (the “abrupt start” example)."}};
    t.explanationRu = "Около 1000 шаг/с. Выше ротор не успевает за полем за первый шаг, отстаёт больше чем на два шага, "
                      "и поле проскакивает — вал дрожит на месте. Частота пуска ниже рабочей: момент нужен ещё и на "
                      "разгон инерции ротора, а он падает с частотой (Tmax = T0 / √(1 + (f/1500)²)). Выше этой частоты — "
                      "только с разгоном.";
    t.explanationEn = "About 1000 steps/s; above it the rotor cannot catch up with the field during the first step, lags "
                      "by more than two steps and the field slips past, the shaft shaking in place. The start rate is "
                      "below the running rate because torque is needed to accelerate the rotor's inertia too, and it "
                      "falls with the rate (Tmax = T0 / √(1 + (f/1500)²)); above this rate only with a ramp.";
    t.setup = [](PrCtx &c) { l4(c); };
    t.check = checkFmax;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Own("pr_st_ramp", Stand::encStep, "Шаговый: 3200 шагов без потерь",
                            "A stepper: 3200 steps without a loss", "57а.4", "Практикум: разгон шагового",
                            "Practicum: a stepper ramp", stRampCode);
    t.statementRu = "Программа выдаёт 3200 шагов сразу на 1600 шаг/с — вал стоит. Перепишите period(i) так, чтобы "
                    "двигатель разгонялся и тормозил: все 3200 шагов без потерь, последний импульс — не позже 2,6 с от "
                    "старта.";
    t.statementEn = "The program issues 3200 steps straight at 1600 steps/s — the shaft does not move. Rewrite "
                    "period(i) so that the motor ramps up and down: all 3200 steps without a loss, the last pulse no "
                    "later than 2.6 s after the start.";
    t.hints = {{"Начните с частоты, на которой двигатель трогается (≈ 300 шаг/с), и прибавляйте по нескольку шаг/с на "
                "каждом шаге до FAST.",
                "Start at a rate the motor can start at (≈ 300 steps/s) and raise it by a few steps/s every step up "
                "to FAST."},
               {"k — число шагов до ближнего конца (i или STEPS − 1 − i); пауза = 1000000 / (300 + 6·k), но не меньше "
                "FAST.",
                "k is the number of steps to the nearer end of the run (i or STEPS − 1 − i); the pause = 1000000 / "
                "(300 + 6·k), but no less than FAST."}};
    t.explanationRu = "Частота 300 + 6·k доходит до 1600 примерно за 220 шагов, ускорение у вершины ≈ 1600 · 6 ≈ 9600 "
                      "шаг/с², как в примере на TIM1 (10 000). Прогон длится ≈ 2,3 с вместо 2,0 с без разгона, но ни "
                      "один шаг не теряется. Торможение тоже нужно: вал с инерцией проскакивает остановившееся поле. "
                      "Без делений в прерывании то же делает формула c −= 2c / (4n + 1) из раздела 57а.4.";
    t.explanationEn = "The rate 300 + 6·k reaches 1600 within ≈ 220 steps, the acceleration near the top being ≈ 1600 · "
                      "6 ≈ 9600 steps/s², as in the TIM1 example (10 000). The run takes ≈ 2.3 s instead of 2.0 s "
                      "without a ramp, but no step is lost. Braking is needed too, since a shaft with inertia overruns a "
                      "stopped field; without divisions in an interrupt, the formula c −= 2c / (4n + 1) of section "
                      "57a.4 does it.";
    t.setup = [](PrCtx &c) { l4(c); };
    t.check = checkRamp;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Ex("pr_st_micro", Stand::encStep, "st_micro", "Микрошаг ×8 на той же скорости",
                           "Microstep ×8 at the same speed", "57а.3");
    t.statementRu = "Двигатель делает 100 полных шагов в секунду и дёргается на ×1. Переведите его на микрошаг ×8 так, "
                    "чтобы скорость вала осталась прежней (100 шаг/с) и шаги не терялись.";
    t.statementEn = "The motor runs 100 full steps a second and jerks at ×1. Switch to ×8 microstepping so that the "
                    "shaft speed stays the same (100 steps/s) and no steps are lost.";
    t.hints = {{"Микрошаг задаётся на драйвере — «Микрошаг» на панели; драйвер делит каждый импульс STEP на 8.",
                "Microstepping is set on the driver, “Microstep” in the panel; the driver splits every STEP pulse by "
                "8."},
               {"На ×8 импульсов нужно в 8 раз больше: MICRO 8 в коде.",
                "At ×8 you need 8 times more pulses: MICRO 8 in the code."}};
    t.explanationRu = "Драйвер ×8 превращает импульс STEP в 1/8 шага, поэтому та же скорость требует 800 импульсов в "
                      "секунду — MICRO 8 в коде. Одна панель делает вал в 8 раз медленнее, один код — в 8 раз быстрее, "
                      "с риском срыва. На ×8 токи обмоток идут по синусу ступеньками в 1/8 шага, ротор перестаёт "
                      "прыгать от шага к шагу, и пила на графике скорости исчезает.";
    t.explanationEn = "A ×8 driver turns a STEP pulse into 1/8 of a step, so the same speed takes 800 pulses a second, "
                      "MICRO 8 in the code. The panel alone makes the shaft go 8 times slower, the code alone 8 times "
                      "faster with a risk of stalling. At ×8 the winding currents follow a sine in 1/8 steps and the "
                      "rotor stops jumping from step to step, so the saw on the speed plot is gone.";
    t.check = checkMicro;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
