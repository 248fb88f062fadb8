/*
 * Runs a program on a simulated board until its bus traffic or its globals have shown enough, and
 * turns the result into a verdict in Russian and English. The path is the same for the Modbus
 * checks: the code and the settings form a cache key, prRun does the run with hooks that set up
 * the board and decide when to stop, and the check reads the bus log and counters of the finished
 * run. The verdict comes from that run and not from the live board, which supplies just the
 * temperature setting. The task builders at the end join these checks with texts, starting
 * programs and a setup step for the live board. A reference obtained through prBus, prPid or
 * prSteps points into the run, so the run has to be held while it is used.
 */
#include "practicum/lab4_tasks.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_rs485.h"
#include "lab/enc_step.h"
#include "practicum/memo.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "practicum/tpl.h"
#include "sandbox/examples/examples.h"

namespace practicum {

namespace {

std::string num(int64_t v) { return base::itos(v); }

// Gives null when the context has no board or the board carries another kind of configuration, so
// callers test the pointer before use.
sandbox::Lab4Cfg *liveCfg(const PrCtx &ctx) {
  return ctx.board ? dynamic_cast<sandbox::Lab4Cfg *>(ctx.board->lab4Cfg.get()) : nullptr;
}

}  // namespace

// Keeps a whole number recognisable as a real one: "5" becomes "5.0", and "1e+21" becomes
// "1.0e+21" because the ".0" has to go in before the exponent. Text that already has a point is
// returned as it is, and so are infinities and NaN.
std::string l4Real(double v) {
  std::string s = base::shortest(v);
  if (!std::isfinite(v) || s.find('.') != std::string::npos) return s;
  const size_t e = s.find('e');
  if (e == std::string::npos) return s + ".0";
  return s.insert(e, ".0");
}

// Writes the settings out as text for the run cache. A setting that affects a run has to appear
// here, or two runs that differ just in that setting would share one result. The spaces keep
// neighbouring numbers apart: 1 and 12 must not read like 11 and 2.
std::string l4Key(const sandbox::Lab4Cfg &c) {
  const auto b = [](bool x) { return std::string(x ? "true" : "false"); };
  return l4Real(c.knobRpm) + " " + b(c.knobBounce) + " " + num(static_cast<int>(c.encSrc)) + " " + num(c.microIdx) +
         " " + num(c.stepLoadIdx) + " " + num(c.pidLoadIdx) + " " + l4Real(c.pidStepAt) + " " + num(c.pidStepIdx) +
         " " + b(c.mbTerm) + " " + num(c.mbCableIdx) + " " + num(c.mbBaudIdx) + " " + l4Real(c.mbTemp);
}

// Fills in the two hooks a lab 4 run needs. Both cfg and m are captured by reference, so they have
// to outlive the run; l4RunUntil meets this by calling prRun while both are still in scope.
void l4Hooks(RunOpts &o, const L4Cfg &cfg, sandbox::Machine *&m) {
  o.init = [&cfg](sandbox::Board &b) {
    if (auto *c = dynamic_cast<sandbox::Lab4Cfg *>(b.lab4Cfg.get())) {
      // Defaults go in first, so cfg has to name just what differs from them, and the result
      // matches the settings l4RunUntil put into the key.
      c->defaults();
      if (cfg) cfg(*c);
    }
    // The reset follows the settings, so a device that reads them while resetting finds the final
    // values.
    if (b.ext) b.ext->reset();
  };
  o.onStart = [&m](sandbox::Board &b, sandbox::Machine &machine) {
    // Hands the machine out to the caller, who can then look up the program's globals by name.
    m = &machine;
    if (auto *pid = dynamic_cast<sandbox::PidBench *>(b.ext.get())) {
      const sandbox::Machine *mp = &machine;
      // Lets the motor bench read the program's globals as doubles. A name the program does not
      // define gives nullopt rather than zero, so the bench can tell the two apart. The captured
      // pointer is raw, so the reader may be called only while the machine exists.
      pid->globalReader = [mp](std::string_view name) -> std::optional<double> {
        if (auto v = mp->global(name)) return static_cast<double>(*v);
        return std::nullopt;
      };
    }
  };
}

// A run with a fixed length: the empty stop function leaves the "until" part of the key empty as
// well, so it cannot be mixed up with a run that stops on a condition.
std::shared_ptr<const L4Run> l4Run(Stand stand, const std::string &code, int ms, const L4Cfg &cfg) {
  return l4RunUntil(stand, code, ms, cfg, "", {});
}

// Runs code on a stand for at most ms, or until done returns true, and shares the result through
// the cache. A std::function cannot be written into a key, so doneKey has to name the stop rule:
// two different rules under one name, with the other arguments equal, would get each other's runs.
std::shared_ptr<const L4Run> l4RunUntil(Stand stand, const std::string &code, int ms, const L4Cfg &cfg,
                                        const std::string &doneKey, std::function<bool(sandbox::Board &)> done) {
  // This copy serves the key alone; the board gets its settings from the init hook. As cfg is
  // applied in both places, it has to produce the same values each time it is called.
  sandbox::Lab4Cfg want;
  want.defaults();
  if (cfg) cfg(want);
  const std::string key =
      runKey({"l4", num(static_cast<int>(stand)), num(ms), l4Key(want), done ? "until " + doneKey : ""}, code);
  return cached<L4Run>(key, [&] {
    L4Run r;
    RunOpts o;
    o.stepMs = 50;
    // Passing r.m makes the hook store the machine pointer in the result itself, next to the run
    // it belongs to.
    l4Hooks(o, cfg, r.m);
    o.done = done;
    r.run = prRun(stand, code, ms, o);
    return r;
  });
}

// Puts the live board into a task's starting state, in the same order as the init hook of a run:
// defaults, then the task's changes, then the device reset. Without a lab 4 configuration it does
// nothing.
void l4(PrCtx &ctx, const L4Cfg &cfg) {
  sandbox::Lab4Cfg *c = liveCfg(ctx);
  if (!c) return;
  c->defaults();
  if (cfg) cfg(*c);
  if (ctx.board->ext) ctx.board->ext->reset();
}

// Fetches a catalogue example by id. An unknown id is a mistake in the task tables and not in a
// student's program, so it throws instead of returning an empty text.
std::string l4Tpl(std::string_view id) {
  auto t = exTpl(id);
  if (!t) throw std::logic_error("practicum template: no catalogue example " + std::string(id));
  return *t;
}

// The marker has to match the example's text exactly, line break included, so editing a catalogue
// example can break the templates cut from it.
std::string l4Part(std::string_view id, std::string_view marker) { return need(tplCut(l4Tpl(id), "#include", marker)); }

// The programs below call rs485_init, mb_request and delay_ms and read rx without defining them,
// so this head has to bring them in.
const std::string &mbHeadTpl() {
  // Cut on the first call and kept, so the catalogue is not needed during static initialisation
  // and the returned reference stays valid.
  static const std::string s = l4Part("mb_read", "\nint temp, hum;");
  return s;
}

const std::string &stHeadTpl() {
  // The same scheme for the stepper programs, with the cut placed before the example's own step
  // counter.
  static const std::string s = l4Part("st_fast", "\nint steps = 0;");
  return s;
}

// Gives the bus of a finished run. The cast fails when the run was made on a stand with another
// device, which is a programming error, hence the exception.
const sandbox::Rs485Bus &prBus(const PrRun &run) {
  const auto *b = dynamic_cast<const sandbox::Rs485Bus *>(run.board().ext.get());
  if (!b) throw std::logic_error("practicum: the run has no RS-485 bus");
  return *b;
}

// The same access for a run on the motor stand; a run from another stand throws.
const sandbox::PidBench &prPid(const PrRun &run) {
  const auto *b = dynamic_cast<const sandbox::PidBench *>(run.board().ext.get());
  if (!b) throw std::logic_error("practicum: the run has no motor bench");
  return *b;
}

// The same access for a run on the stepper stand; a run from another stand throws.
const sandbox::EncStepBench &prSteps(const PrRun &run) {
  const auto *b = dynamic_cast<const sandbox::EncStepBench *>(run.board().ext.get());
  if (!b) throw std::logic_error("practicum: the run has no stepper bench");
  return *b;
}

// Turns register bits into relay numbers, bit 0 being relay 1: the value 5 has bits 0 and 2 set
// and gives "1, 3". Bits above the fourth are ignored, so 0x10 reads as "none", just like 0.
std::string relayList(int64_t bits, bool ru) {
  std::string s;
  for (int i = 0; i < 4; ++i)
    if (bits & (int64_t(1) << i)) s += (s.empty() ? "" : ", ") + num(i + 1);
  if (s.empty()) return ru ? "ни одно" : "none";
  return s;
}

namespace {

// An answer of slave 1 to function 03 that carries data.
bool tempAnswer(const sandbox::MbEntry &e) {
  // Seven bytes are the shortest answer with one register: address, function, byte count, two data
  // bytes and two CRC bytes. The length test comes before bytes[1] is read, and it makes bytes[3]
  // and bytes[4] valid for callers. An exception answer fails on its function byte, 0x83 instead
  // of 3.
  return e.from == 1 && e.status == sandbox::MbStatus::ok && e.bytes.size() >= 7 && e.bytes[1] == 3;
}

}  // namespace

// 400 ms at least, and on until the sensor has answered, as long as a master that waits first
// needs for its first request.
std::shared_ptr<const L4Run> tempWordRun(const std::string &code, double tempC) {
  // The stop name does not mention the temperature, and need not: tempC goes into mbTemp, which is
  // part of the settings key, so runs at different temperatures stay apart.
  return l4RunUntil(Stand::modbus, code, runCap(1), [tempC](sandbox::Lab4Cfg &c) { c.mbTemp = tempC; }, "temp answer",
                    [](sandbox::Board &b) {
                      const auto *bus = dynamic_cast<const sandbox::Rs485Bus *>(b.ext.get());
                      // Checked first, so an early answer does not end the run before 400 ms have
                      // passed.
                      if (!bus || b.time < 400 * sandbox::kTicksPerMs) return false;
                      for (const sandbox::MbEntry &e : bus->entries)
                        if (tempAnswer(e)) return true;
                      return false;
                    });
}

// Gives the register word the sensor last sent to this program, or nothing when the program failed
// or got no data answer.
std::optional<int64_t> prMbTempWord(const std::string &code, double tempC) {
  const auto r = tempWordRun(code, tempC);
  if (r->run.failed()) return std::nullopt;
  const auto &log = prBus(r->run).entries;
  // Goes backwards to find the latest answer. The index is unsigned, so it is tested before it is
  // lowered; an empty log ends the loop at once.
  for (size_t i = log.size(); i-- > 0;) {
    const sandbox::MbEntry &e = log[i];
    // High byte first: 01 3B gives 1 * 256 + 59 = 315.
    if (tempAnswer(e)) return int64_t(e.bytes[3]) * 256 + e.bytes[4];
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The Modbus programs

namespace {

// The common opening of main for the Modbus programs. It leaves both main and the while loop open,
// so a text that follows it has to supply two closing braces. The [[…||…]] marks hold the Russian
// and the English wording side by side.
const char *kMbMainHead =
    "\n"
    "int main(void) {\n"
    "  uint8_t req[8];\n"
    "  SystemClock_Config();\n"
    "  rs485_init(3750);             // [[36 МГц / 3750 = 9600 бод||36 MHz / 3750 = 9600 baud]]\n"
    "  while (1) {\n";

}  // namespace

// The text still carries both languages, so it has to pass through localizeTemplate before it can
// be run. checkTemp does this to get a reference reading, which makes this program part of the
// check as well as the starting point: changing its request changes the accepted answer.
const std::string &mbTempCode() {
  static const std::string s =
      "// [[Датчик (адрес 1) хранит температуру в регистре 0 в десятых долях градуса.||The sensor (address 1) keeps "
      "the temperature in register 0 in tenths of a degree.]]\n"
      "// [[Программа читает его функцией 03, но ответ не разбирает: найдите слово в журнале шины.||The program "
      "reads it with function 03 but does not decode the answer: find the word in the bus log.]]\n" +
      mbHeadTpl() + kMbMainHead +
      "    // [[01 03 00 00 00 01: адрес 1, функция 03, регистр 0, один регистр||01 03 00 00 00 01: address 1, "
      "function 03, register 0, one register]]\n"
      "    req[0] = 0x01; req[1] = 0x03;\n"
      "    req[2] = 0x00; req[3] = 0x00;\n"
      "    req[4] = 0x00; req[5] = 0x01;\n"
      "    mb_request(req, 6, 30);\n"
      "    delay_ms(170);\n"
      "  }\n"
      "}\n";
  return s;
}

// Left as it is, this program sends no function 06 and so gets no 06 echo, which is enough for
// checkRelay to turn it down.
const std::string &mbRelayCode() {
  static const std::string s =
      "// [[Блок реле (адрес 2) держит четыре реле битами регистра 0: бит 0 — реле 1 … бит 3 — реле 4.||The relay "
      "block (address 2) keeps four relays as bits of register 0: bit 0 is relay 1 … bit 3 is relay 4.]]\n"
      "// [[Нужно включить реле 1 и 3, а программа только читает регистр.||Relays 1 and 3 have to be on, but the "
      "program only reads the register.]]\n" +
      mbHeadTpl() + kMbMainHead +
      "    // [[02 03 00 00 00 01: прочитать регистр 0 блока реле||02 03 00 00 00 01: read register 0 of the relay "
      "block]]\n"
      "    req[0] = 0x02; req[1] = 0x03;\n"
      "    req[2] = 0x00; req[3] = 0x00;\n"
      "    req[4] = 0x00; req[5] = 0x01;\n"
      "    mb_request(req, 6, 30);\n"
      "    delay_ms(170);\n"
      "  }\n"
      "}\n";
  return s;
}

// temp and err have to be globals with exactly these names, because excRun looks them up by name.
// They stand between the shared head and the opening of main for that reason, outside any
// function.
const std::string &mbExcCode() {
  static const std::string s =
      "// [[По чужой инструкции температура лежит в регистре 0x10, а у датчика регистры 0…7.||Someone else's manual "
      "puts the temperature in register 0x10, but the sensor has registers 0…7.]]\n"
      "// [[Датчик отвечает исключением, а программа берёт байты ответа как данные: смотрите temp и err.||The sensor "
      "answers with an exception and the program takes the answer bytes as data: look at temp and err.]]\n" +
      mbHeadTpl() +
      "\n"
      "int temp = 0;                   // [[температура × 10||temperature × 10]]\n"
      "int err = 0;                    // [[код исключения Modbus, 0 — нет||the Modbus exception code, 0 for none]]\n" +
      kMbMainHead +
      "    // [[01 03 00 10 00 01: регистр 0x10, один регистр||01 03 00 10 00 01: register 0x10, one register]]\n"
      "    req[0] = 0x01; req[1] = 0x03;\n"
      "    req[2] = 0x00; req[3] = 0x10;\n"
      "    req[4] = 0x00; req[5] = 0x01;\n"
      "    mb_request(req, 6, 30);\n"
      "    temp = (rx[3] << 8) | rx[4];  // [[ответ не проверен||the answer is not checked]]\n"
      "    delay_ms(170);\n"
      "  }\n"
      "}\n";
  return s;
}

// ---------------------------------------------------------------------------
// The Modbus checks

namespace {

// ms at least, then until a fault has shown on the bus, or the sensor has answered twice and the
// run has watched on from its first answer for as long as a master that polls every 2 s needs
// for one more request ("every request": a fault from the third on is seen too); at most as
// long as a master that waits first and then polls every 2 s needs for two answers and that.
std::shared_ptr<const L4Run> mbAnsweredRun(const std::string &code, int ms) {
  // The stop name leaves ms out although the rule uses it; ms also changes the length limit, which
  // is in the key, so two values of ms still give two runs.
  return l4RunUntil(Stand::modbus, code, ms + runCap(2) + kSlowestPaceMs, {}, "answered, watched",
                    [ms](sandbox::Board &b) {
                      const auto *bus = dynamic_cast<const sandbox::Rs485Bus *>(b.ext.get());
                      if (!bus || b.time < int64_t(ms) * sandbox::kTicksPerMs) return false;
                      // More watching would change nothing for checkTc, which fails on any of
                      // these three counts, so the run can end here.
                      if (bus->crcErrors > 0 || bus->cutFrames > 0 || bus->collisions > 0) return true;
                      if (bus->answers < 2) return false;
                      // The log is searched from its start and the return sits inside the loop, so
                      // the watching time counts from the first good answer and later answers do
                      // not extend it. Entries with from equal to 0 are the master's own frames.
                      for (const sandbox::MbEntry &e : bus->entries)
                        if (e.from != 0 && e.status == sandbox::MbStatus::ok)
                          return b.time >= e.at + int64_t(kSlowestPaceMs + 100) * sandbox::kTicksPerMs;
                      return false;
                    });
}

// Passes on two answers and no CRC error. The answers are not compared with the requests, since a
// run can stop while the last request is still waiting for its answer.
PrVerdict checkCrc(PrCtx &ctx, const PrValues &) {
  const auto r = mbAnsweredRun(ctx.code, 700);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::Rs485Bus &b = prBus(r->run);
  const std::string q = num(b.requests), a = num(b.answers), c = num(b.crcErrors);
  if (b.answers < 2 || b.crcErrors != 0) {
    // Too few answers without a CRC error means there was hardly any traffic, so the verdict gives
    // the counts and the time waited instead of blaming the CRC.
    if (b.crcErrors == 0)
      return {false,
              "За " + waitedTxt(r->run.endMs, true) + " прогона запросов на шине — " + q + ", ответов — " + a +
                  ": обмен не идёт.",
              "In the " + waitedTxt(r->run.endMs, false) + " of the run " + enCount(b.requests, "request", "requests") +
                  " on the bus, " + enCount(b.answers, "answer", "answers") + ": no exchange."};
    return {false, "Ошибок CRC — " + c + ", ответов — " + a + ": ведомый не сходится с CRC запроса и молчит.",
            enCount(b.crcErrors, "CRC error", "CRC errors") + ", " + enCount(b.answers, "answer", "answers") +
                ": the slave disagrees with the request CRC and stays silent."};
  }
  return {true, "Датчик ответил на " + ruCount(b.answers, "запрос", "запроса", "запросов") + " из " + q + ", ошибок CRC нет.",
          "The sensor answered " + a + " of " + enCount(b.requests, "request", "requests") + ", no CRC errors."};
}

// Asks for the same run as checkCrc, with the same length and stop rule, and reads other counters
// from it. Cut frames are reported ahead of collisions and missing answers, because a frame that
// lost its end can be the cause of a missing answer.
PrVerdict checkTc(PrCtx &ctx, const PrValues &) {
  const auto r = mbAnsweredRun(ctx.code, 700);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::Rs485Bus &b = prBus(r->run);
  const std::string q = num(b.requests), a = num(b.answers), c = num(b.crcErrors), k = num(b.collisions),
                    cut = num(b.cutFrames);
  // The pass needs all three fault counters at zero and at least two answers: silence alone has no
  // faults either, and must not count as success.
  if (b.cutFrames == 0 && b.answers > 1 && b.crcErrors == 0 && b.collisions == 0)
    return {true,
            "Кадры выходят целиком: " + ruCount(b.answers, "ответ", "ответа", "ответов") + " на " +
                ruCount(b.requests, "запрос", "запроса", "запросов") + ".",
            "Whole frames go out: " + enCount(b.answers, "answer", "answers") + " to " +
                enCount(b.requests, "request", "requests") + "."};
  // With no cut frame, a collision means the driver was held too long; without a collision too,
  // there was simply no working exchange.
  if (b.cutFrames == 0) {
    if (b.collisions == 0)
      return {false, "Ответов — " + a + ", ошибок CRC — " + c + ": обмен не идёт.",
              enCount(b.answers, "answer", "answers") + ", " + enCount(b.crcErrors, "CRC error", "CRC errors") +
                  ": no exchange."};
    return {false, "Коллизий — " + k + ": DE держится, когда ведомый уже отвечает.",
            enCount(b.collisions, "collision", "collisions") + ": DE is still up when the slave answers."};
  }
  return {false, "DE снят раньше стоп-бита — обрезанных кадров " + cut + ", ответов " + a + ".",
          "DE drops before the stop bit — " + enCount(b.cutFrames, "cut frame", "cut frames") + ", " +
              enCount(b.answers, "answer", "answers") + "."};
}

// The hexadecimal digits of v read as a decimal number (what a decimal entry was); -1 when a
// digit is A–F or the number is too long.
int64_t decimalRead(double v) {
  // Written as a negation so that NaN, for which any comparison is false, is rejected too. The
  // limit also keeps the conversion to int64_t in range. Negative numbers are not handled here, so
  // the caller checks the sign.
  if (!(v < 1e15)) return -1;
  int64_t x = int64_t(v), out = 0, scale = 1;
  // Takes the hexadecimal digits from the lowest up and weighs them by powers of ten. Typing 315
  // into a hexadecimal box gives 0x315 = 789, whose digits 5, 1 and 3 add up to 5 + 10 + 300 =
  // 315. The do loop makes 0 come out as 0.
  do {
    const int64_t d = x % 16;
    if (d > 9) return -1;
    out += d * scale;
    scale *= 10;
    x /= 16;
  } while (x > 0);
  return out;
}

// Works out the expected word by running the student's program instead of storing it, then
// compares the entry with it. The order matters: an empty field, a missing answer and an edited
// request are sorted out first, because none of them says anything about the entered number.
PrVerdict checkTemp(PrCtx &ctx, const PrValues &v) {
  if (v.empty() || !v[0]) return fillAllVerdict();
  const sandbox::Lab4Cfg *live = liveCfg(ctx);
  // The run has to use the temperature the student sees on the live board, or a correct reading
  // would be refused. Without a live board the value of a fresh configuration is used.
  const double tempC = live ? live->mbTemp : sandbox::Lab4Cfg().mbTemp;
  const auto word = prMbTempWord(ctx.code, tempC);
  if (!word) {
    // A program that ran and was never answered is told how long the run waited.
    const auto r = tempWordRun(ctx.code, tempC);
    // prMbTempWord gives nothing both for a failed program and for an unanswered one; the run is
    // looked at again to tell them apart, and a waiting time is quoted for the second case alone.
    if (r->run.failed())
      return {false, "Программа не получила ответа датчика — откройте задание заново.",
              "The program got no sensor answer — reopen the task."};
    return {false,
            "За " + waitedTxt(r->run.endMs, true) + " прогона программа не получила ответа датчика — откройте задание заново.",
            "In the " + waitedTxt(r->run.endMs, false) + " of the run the program got no sensor answer — reopen the task."};
  }
  // The word is register 0 as the task's own program reads it: an edited request does not move the answer.
  const auto own = prMbTempWord(sandbox::localizeTemplate(mbTempCode(), true), tempC);
  // If the reference program gave no word the comparison is skipped and the student's own reading
  // stands.
  if (own && *own != *word)
    return {false,
            "Программа в редакторе изменена и читает уже не регистр 0 датчика, как программа задачи, — откройте "
            "задание заново.",
            "The program in the editor was changed and no longer reads register 0 of the sensor as the task's "
            "program does — reopen the task."};
  // Rounding absorbs a fractional entry before the exact comparison. NaN and infinity pass through
  // round unchanged and are caught by the isfinite test.
  const double x = std::round(*v[0]);
  if (!std::isfinite(x) || x != static_cast<double>(*word)) {
    // The branches guess how the wrong number came about, from the most specific to the general.
    // Swapped bytes come first: 0x013B entered as 0x3B01 is 59 * 256 + 1 = 15105.
    const int64_t w = *word;
    std::string ru, en;
    if (std::isfinite(x) && x == static_cast<double>((w & 0xFF) * 256 + (w >> 8))) {
      ru = "байты слова переставлены: данные регистра идут старшим байтом вперёд";
      en = "the bytes of the word are swapped: register data go high byte first";
    } else if (std::isfinite(x) && x == std::round(static_cast<double>(w) / 10)) {
      // For the word 315 the degrees are 31.5, which round to 32, so an entry whose rounded value
      // is 32 ends up here.
      ru = "это градусы, а нужно слово регистра — в десятых долях";
      en = "that is degrees; you need the register word — in tenths";
    } else if (std::isfinite(x) && x >= 0 && decimalRead(x) == w) {
      // An entry of 315 reaches the check as 789, which decimalRead turns back into 315. The sign
      // test beside it is what decimalRead relies on.
      ru = "это слово в десятичной записи, а поле принимает шестнадцатеричную";
      en = "that is the word in decimal, and the box takes hexadecimal";
    } else {
      ru = "не то слово: ищите ответ ведомого 1 после запроса";
      en = "wrong word: look for the slave 1 answer after the request";
    }
    return {false, "Нет: " + ru + ".", "No: " + en + "."};
  }
  // The word is the sensor's signed temperature in tenths.
  const double t = static_cast<double>(*word >= 0x8000 ? *word - 0x10000 : *word) / 10;
  const std::string h = hex(*word, 4), d = num(*word);
  return {true, "Верно: регистр 0 = " + h + " = " + d + " — " + n(1, true, t) + " °C.",
          "Correct: register 0 = " + h + " = " + d + " — " + n(1, false, t) + " °C."};
}

// The relay block's first 06 echo, in ms; none before it.
std::optional<int64_t> firstRelayEcho(const sandbox::Rs485Bus &bus) {
  // Entry times are in ticks, and the division drops the part of a millisecond: an echo at
  // 7,236,000 ticks counts as 100 ms. A refused write does not match, because its function byte
  // has bit 0x80 set.
  for (const sandbox::MbEntry &e : bus.entries)
    if (e.from == 2 && e.status == sandbox::MbStatus::ok && e.bytes.size() > 1 && e.bytes[1] == 6) return e.at / 72'000;
  return std::nullopt;
}

// The relays have to stay as written: once the block has echoed a write the run watches on for
// as long as a program that writes again at the slowest pace needs to write once more. A master
// may wait first, up to a first write within a few seconds.
constexpr int kRelayMinMs = 500, kRelayHoldMs = kSlowestPaceMs + 100;
// Waiting for the first write and holding after it are added up, so a master that starts as late
// as allowed still gets the full hold before the run is cut off.
constexpr int kRelayCapMs = runCap(1) + kRelayHoldMs;
// Looks for an echo of function 06 alone. A program that sets the relays with function 16 gives no
// such echo, so its run goes on to the length limit and is judged there.
std::shared_ptr<const L4Run> relayRun(const std::string &code) {
  return l4RunUntil(Stand::modbus, code, kRelayCapMs, {}, "relay echo held", [](sandbox::Board &b) {
    const auto *bus = dynamic_cast<const sandbox::Rs485Bus *>(b.ext.get());
    const auto on = bus ? firstRelayEcho(*bus) : std::nullopt;
    // With an echo at 120 ms the run lasts until 120 + kRelayHoldMs or 500 ms, whichever is later.
    // While there is no echo the empty optional keeps the run going.
    return on && b.time >= std::max<int64_t>(kRelayMinMs, *on + kRelayHoldMs) * sandbox::kTicksPerMs;
  });
}

// Judges three things: the value left in register 0 at the end, the echo that shows function 06
// was used, and the writes in between. The final value alone would miss a program that switches
// the relays to and fro and happens to end on 5.
PrVerdict checkRelay(PrCtx &ctx, const PrValues &) {
  const auto r = relayRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::Rs485Bus &b = prBus(r->run);
  // slaves[1] is the relay block. A missing block or an empty register list counts as 0, which the
  // later branches treat as relays that are off.
  const int64_t reg = b.slaves.size() > 1 && !b.slaves[1].holding.empty() ? b.slaves[1].holding[0] : 0;
  bool echo = false;
  for (const sandbox::MbEntry &e : b.entries)
    if (e.from == 2 && e.status == sandbox::MbStatus::ok && e.bytes.size() > 1 && e.bytes[1] == 6) echo = true;
  // The relays have to stay so: no write after the first 0x0005 may put anything else there.
  int64_t firstOn = -1;
  for (const sandbox::MbEntry &e : b.entries) {
    const auto &x = e.bytes;
    // Keeps the master's intact frames to address 2 or to 0, the Modbus broadcast address that
    // reaches the relay block as well. Eight bytes is the length of a function 06 request, and the
    // test makes the indexes up to 7 valid.
    if (e.from != 0 || e.status != sandbox::MbStatus::ok || x.size() < 8 || (x[0] != 2 && x[0] != 0)) continue;
    std::optional<int64_t> v;
    // In a function 06 request bytes 2 and 3 are the register and bytes 4 and 5 the value: 02 06
    // 00 00 00 05 gives 5.
    if (x[1] == 6 && x[2] == 0 && x[3] == 0) v = int64_t(x[4]) * 256 + x[5];
    // Function 16 puts a register count and a byte count before the data, so the first value sits
    // in bytes 7 and 8. Eleven bytes are those seven, one value and the CRC.
    if (x[1] == 16 && x[2] == 0 && x[3] == 0 && x.size() >= 11) v = int64_t(x[7]) * 256 + x[8];
    if (!v) continue;
    // Writes before the first 5 are not held against the program, and repeating 5 is fine: 1, 5, 5
    // gets through, while 5, 0 fails at the 0.
    if (*v == 5 && firstOn < 0) firstOn = e.at;
    else if (firstOn >= 0 && *v != 5) {
      const std::string at = num(e.at / 72'000), w = hex(*v, 4);
      return {false,
              "Реле 1 и 3 включились, но на " + at + "-й мс в регистр 0 записано " + w +
                  ": реле должны оставаться в этом состоянии.",
              "Relays 1 and 3 came on, but at " + at + " ms register 0 was written " + w +
                  ": the relays have to stay that way."};
    }
  }
  // Reached when no write has undone the 5. Both conditions are needed, since the right value may
  // have been written by another function.
  if (reg == 5 && echo)
    return {true, "Регистр 0 блока реле = 0x0005: горят реле 1 и 3, эхо 06 получено.",
            "Relay block register 0 = 0x0005: relays 1 and 3 are on, the 06 echo arrived."};
  // Zero with an echo is a different case, a write of the wrong value, and falls through to the
  // message that lists the relays.
  if (reg == 0 && !echo)
    return {false,
            "За " + waitedTxt(r->run.endMs, true) + " прогона реле не изменились: запись в блок реле не дошла.",
            "In the " + waitedTxt(r->run.endMs, false) +
                " of the run the relays did not change: no write reached the relay block."};
  const std::string h = hex(reg, 4);
  // The right register written by another function: the relays are right, the echo is what is missing.
  if (reg == 5)
    return {false, "Регистр 0 = 0x0005: горят реле 1 и 3, но эха 06 нет — запись шла не функцией 06.",
            "Register 0 = 0x0005: relays 1 and 3 are on, but no 06 echo came — the write did not use function 06."};
  // The low four bits decide whether a relay is lit, so the Russian sentence can change its
  // wording when none is. The English one leaves that to relayList.
  const std::string onRu = (reg & 0xF) ? "горят реле " + relayList(reg, true) : "не горит ни одно реле";
  return {false, "Регистр 0 = " + h + ": " + onRu + " — а нужны 1 и 3.",
          "Register 0 = " + h + ": relays on — " + relayList(reg, false) + "; 1 and 3 are needed."};
}

// The exception run in five stretches: the sensor first has a register 0x10 and answers it
// (temp gets a reading), then stops answering, then answers 0x10 with exception 02 as usual,
// then stops answering again, and last answers everything with exception 04, a device failure.
// err and temp are read at the end of each stretch. A stretch lasts until the master has sent
// two requests in it and had kExcHandleMs to handle the last, kExcStretchMs at least: a master
// may poll at any pace up to one request every 2 s, its first within a few seconds; a stretch
// in which it sends fewer lasts as long as that pace needs for two, and one without any ends the
// run.
constexpr int kExcStretchMs = 450, kExcHandleMs = 250;
// The first stretch allows for a master that waits before its first request; the later ones start
// with the master already polling, so two slow periods, the handling time and 100 ms to spare are
// enough.
constexpr int kExcFirstCapMs = runCap(2) + kExcHandleMs, kExcCapMs = 2 * kSlowestPaceMs + kExcHandleMs + 100;
// The reading the sensor gives in the first stretch. As it is not zero, a program that clears temp
// on an exception can be told from one that leaves it alone.
constexpr int64_t kExcGoodWord = 245;

// What checkExc needs from one run: samples of the two globals and the counts that tell whether
// the planned situations really came about.
struct ExcRun {
  PrRun run;
  // False when the program lacks either global. No stretch is then measured and the samples stay
  // zero, so this has to be tested before they are read.
  bool vars = false;
  // The index is the stretch: 0 a good answer, 1 silence, 2 exception 02, 3 silence again, 4
  // exception 04.
  int64_t err[5] = {}, temp[5] = {};
  // Ends up as the number of exceptions in stretch 2 alone, those in stretch 4 not included.
  int64_t exceptions = 0;
  int stretches = 0;     // stretches that ended
  bool stopped = false;  // one ended without a request: the run ended there
  int64_t requests = 0;
};

// Changes the sensor while the program is running, which the settings of l4RunUntil cannot
// express, so it builds its hooks itself. The key carries the two timing constants, so changing
// either of them does not bring back an old result. The hooks refer to local variables and depend
// on prRun finishing before this function returns.
std::shared_ptr<const ExcRun> excRun(const std::string &code) {
  return cached<ExcRun>(runKey({"l4exc paced", num(kExcStretchMs), num(kExcHandleMs)}, code), [&] {
    ExcRun r;
    sandbox::Machine *m = nullptr;
    // from and reqFrom are the time and the request count at the start of the current stretch.
    // reqSeen and lastReqMs record when the count was last seen to grow, so that time is as coarse
    // as the step between two looks.
    int64_t from = 0, reqFrom = 0, reqSeen = 0, lastReqMs = -1;
    RunOpts o;
    o.stepMs = 50;
    o.init = [](sandbox::Board &b) {
      if (auto *c = dynamic_cast<sandbox::Lab4Cfg *>(b.lab4Cfg.get())) c->defaults();
      if (b.ext) b.ext->reset();
    };
    o.onStart = [&](sandbox::Board &b, sandbox::Machine &mm) {
      m = &mm;
      r.vars = mm.global("err").has_value() && mm.global("temp").has_value();
      if (auto *bus = dynamic_cast<sandbox::Rs485Bus *>(b.ext.get())) {
        // Index 0x10 needs 0x11 registers; the added ones below it are filled with 0.
        bus->slaves[0].holding.resize(0x11, 0);
        bus->slaves[0].holding[0x10] = kExcGoodWord;
      }
    };
    o.onStep = [&](sandbox::Board &b) {
      auto *bus = dynamic_cast<sandbox::Rs485Bus *>(b.ext.get());
      if (!bus || !m || !r.vars || r.stretches >= 5 || r.stopped) return;
      const int64_t ms = b.time / sandbox::kTicksPerMs;
      // A rising counter stands for a new request. It has to be looked at before the stretch is
      // judged, or a request that has just gone out would seem to have been handled already.
      if (bus->requests != reqSeen) {
        reqSeen = bus->requests;
        lastReqMs = ms;
      }
      const int k = r.stretches;
      const int64_t sent = bus->requests - reqFrom;
      // Example with looks every 50 ms: a stretch starts at 1000 and requests are first seen at
      // 1050 and 1250. The 450 ms are over at 1450, but the last request has had its 250 ms at
      // 1500, so the stretch ends there if no further request has been seen.
      const bool paced = sent >= 2 && ms - from >= kExcStretchMs && ms - lastReqMs >= kExcHandleMs;
      if (!paced && ms - from < (k == 0 ? kExcFirstCapMs : kExcCapMs)) return;
      // The samples have to be taken before the sensor is changed below, so that they show the
      // program's reaction to the stretch that is ending.
      r.err[k] = m->global("err").value_or(0);
      r.temp[k] = m->global("temp").value_or(0);
      r.stretches = k + 1;
      // Without a request the stretch can end only by its time limit, so this marks a master that
      // was silent for that whole time.
      r.stopped = sent == 0;
      from = ms;
      reqFrom = bus->requests;
      if (k == 0 || k == 2) {
        bus->slaves[0].address = 9;  // nobody on the bus has that address any more: time-outs
      } else if (k == 1) {
        // Back at its own address, but cut down to registers 0 to 7, so the request for 0x10 now
        // gets exception 02 where it got a reading before.
        bus->slaves[0].address = 1;
        bus->slaves[0].holding.resize(8);
        // Holds the count so far for the moment; the next stretch but one turns it into a
        // difference. With 2 here and 5 at the end of stretch 2 the result is 3.
        r.exceptions = bus->exceptions;
      }
      if (k == 2) r.exceptions = bus->exceptions - r.exceptions;
      if (k == 3) {
        // The address has to come back as well, since a sensor that nobody reaches could not
        // report its failure.
        bus->slaves[0].address = 1;
        bus->slaves[0].failure = 4;
      }
    };
    o.done = [&r](sandbox::Board &) { return r.stretches >= 5 || r.stopped; };
    // The limit is the sum of the limits of the five stretches, so the slowest permitted master
    // can still get through all of them.
    r.run = prRun(Stand::modbus, code, kExcFirstCapMs + 4 * kExcCapMs, o);
    // Read after the run and apart from the step hook, so the count is there also when the globals
    // are missing and no stretch was measured.
    if (const auto *bus = dynamic_cast<const sandbox::Rs485Bus *>(r.run.board().ext.get())) r.requests = bus->requests;
    return r;
  });
}

// Makes sure first that the run really posed the question: the globals exist, requests went out
// and an exception came in stretch 2. After that the samples are judged in the order of the
// stretches, so the message names the first situation the program handled wrongly.
PrVerdict checkExc(PrCtx &ctx, const PrValues &) {
  const auto r = excRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  if (!r->vars)
    return {false, "В программе нет переменных temp и err — откройте задание заново.",
            "The program has no temp and err variables — reopen the task."};
  // Tested before the stopped flag, because a master that sent nothing at all sets that flag too
  // and deserves the plainer message.
  if (r->requests == 0)
    return {false, "За " + waitedTxt(r->run.endMs, true) + " прогона ведущий не отправил на шину ни одного запроса.",
            "In the " + waitedTxt(r->run.endMs, false) + " of the run the master sent no request onto the bus."};
  // A master that stopped asking before the exception stretch came has not been judged on it.
  if (r->stopped)
    return {false,
            "Ведущий перестал слать запросы: к " + waitedTxt(r->run.endMs, true) + " прогона ни одного нового за " +
                waitedTxt(kExcCapMs, true) + ", а проверка ждёт запрос хотя бы раз в 2 с.",
            "The master stopped sending requests: by " + waitedTxt(r->run.endMs, false) + " of the run none new for " +
                waitedTxt(kExcCapMs, false) + ", while the check waits for one at least every 2 s."};
  // No exception in stretch 2 means the program asks for a register the sensor has, so its
  // handling of exceptions was not put to the test.
  if (r->exceptions == 0)
    return {false, "Датчик ни разу не ответил исключением: верните регистр 0x10 — задание о том, как его обработать.",
            "The sensor never answered with an exception: put register 0x10 back — the task is about handling it."};
  // A time-out after a real answer: rx still holds that answer, yet nothing came back.
  const auto silent = [&r](int k, const char *afterRu, const char *afterEn) -> std::optional<PrVerdict> {
    if (r->err[k] == r->err[k - 1] && r->temp[k] == r->temp[k - 1]) return std::nullopt;
    const std::string e0 = num(r->err[k - 1]), t0 = num(r->temp[k - 1]), e1 = num(r->err[k]), t1 = num(r->temp[k]);
    return PrVerdict{false,
                     std::string("Когда датчик после ") + afterRu + " (err = " + e0 + ", temp = " + t0 +
                         ") замолчал, err = " + e1 + ", temp = " + t1 +
                         ": таймаут — не исключение, код берут только из ответа с битом 0x80, а без ответа err и temp "
                         "не трогают.",
                     std::string("When the sensor fell silent after ") + afterEn + " (err = " + e0 + ", temp = " + t0 +
                         "), err = " + e1 + ", temp = " + t1 +
                         ": a time-out is no exception — the code comes only from an answer with bit 0x80, and with "
                         "no answer err and temp stay as they were."};
  };
  if (auto v = silent(1, "верного ответа", "a good answer")) return *v;
  // before is taken at the end of the silence, the last sample ahead of the exceptions, so any
  // difference from it is due to them.
  const int64_t err = r->err[2], temp = r->temp[2], before = r->temp[1];
  const std::string e = num(err), t = num(temp), b = num(before);
  if (err == 2 && temp == before) {
    if (auto v = silent(3, "ответа-исключения", "an exception answer")) return *v;
    // Another code than the one quoted: err takes the answer's code, not a constant.
    if (r->err[4] != 4 || r->temp[4] != r->temp[3]) {
      const std::string e4 = num(r->err[4]), t3 = num(r->temp[3]), t4 = num(r->temp[4]);
      // Decides whether the message mentions temp at all: when just the code is wrong, its two
      // values would distract.
      const bool kept = r->temp[4] == r->temp[3];
      return {false,
              "Датчик ответил исключением 04 («отказ устройства»), а err = " + e4 +
                  (kept ? "" : ", temp был " + t3 + ", а стал " + t4) +
                  (r->err[4] == 2 ? ": код берут из третьего байта ответа, а не пишут 2." : ": нужно err = 4 и нетронутый temp."),
              "The sensor answered with exception 04 (“slave device failure”), yet err = " + e4 +
                  (kept ? "" : ", and temp was " + t3 + " and became " + t4) +
                  (r->err[4] == 2 ? ": the code comes from the answer's third byte, not a constant 2."
                                  : ": err = 4 and an untouched temp are needed.")};
    }
    return {true, "err = 2 («неверный адрес данных»), temp не тронут.",
            "err = 2 (“illegal data address”), temp is untouched."};
  }
  // The unedited starting program lands here, with err still 0 and temp filled from the CRC bytes
  // of the exception answer. The two messages differ in whether temp was left alone.
  if (err != 2) {
    if (temp == before)
      return {false, "err = " + e + ", temp = " + t + " (не тронут) — а нужен код исключения 2.",
              "err = " + e + ", temp = " + t + " (untouched) — the exception code 2 is needed."};
    return {false, "err = " + e + ", temp = " + t + " — а нужен код исключения 2 и нетронутый temp.",
            "err = " + e + ", temp = " + t + " — the exception code 2 and an untouched temp are needed."};
  }
  // At this point err is 2 and temp has changed. A value other than zero is explained as exception
  // bytes decoded as data.
  if (temp != 0)
    return {false, "err = 2 верно, но temp = " + t + ": байты исключения всё равно попали в данные.",
            "err = 2 is right, but temp = " + t + ": the exception bytes still got into the data."};
  // What is left is a temp of zero after some other reading, which is a program that clears temp
  // on an exception instead of keeping it.
  return {false,
          "err = 2 верно, но temp был " + b + ", а после исключения стал " + t +
              ": в ответе-исключении нет данных, temp должен остаться прежним.",
          "err = 2 is right, but temp was " + b + " and became " + t +
              " after the exception: an exception answer carries no data, temp has to keep its value."};
}

PracticumTask base(const char *id, Stand stand, const char *titleRu, const char *titleEn, const char *section) {
  PracticumTask t;
  t.id = id;
  t.stand = stand;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

}  // namespace

// A task with a starting program of its own, carried in both language slots.
PracticumTask l4Own(const char *id, Stand stand, const char *titleRu, const char *titleEn, const char *section,
                    const char *exRu, const char *exEn, const std::string &(*code)()) {
  // Takes the program as a function, so its text is built when the example is asked for through
  // the lambda. The lambda keeps the bare char pointers, so the arguments have to be string
  // literals or live as long.
  PracticumTask t = base(id, stand, titleRu, titleEn, section);
  t.ownExample = std::make_shared<OwnExample>([id, stand, exRu, exEn, code] {
    // The same text fills both slots because it carries both languages in its [[…||…]] marks.
    return sandbox::SandboxExample{id, stand, exRu, exEn, code(), code()};
  });
  return t;
}

// For a task whose starting program is a catalogue example: it stores the id alone, so the id has
// to exist in the catalogue.
PracticumTask l4Ex(const char *id, Stand stand, const char *exampleId, const char *titleRu, const char *titleEn,
                   const char *section) {
  PracticumTask t = base(id, stand, titleRu, titleEn, section);
  t.exampleId = exampleId;
  return t;
}

// Builds the five Modbus tasks in the order they are listed. The scopes give each task its own t,
// so one that has been moved into the list is not touched again. The numbers quoted in the texts
// follow from the programs and the setup values, and have to be changed together with them.
std::vector<PracticumTask> lab4ModbusTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = l4Ex("pr_mb_crc", Stand::modbus, "mb_bad_crc", "Modbus: ведомый молчит — порядок CRC",
                           "Modbus: a silent slave — the CRC order", "198в.2");
    t.statementRu = "Ведущий шлёт датчику (адрес 1) функцию 03 и не получает ответа: в журнале шины — «CRC не "
                    "сошёлся». Исправьте код так, чтобы датчик отвечал на каждый запрос.";
    t.statementEn = "The master sends function 03 to the sensor (address 1) and never gets an answer: the bus log says "
                    "“CRC mismatch”. Fix the code so that the sensor answers every request.";
    t.hints = {{"Сравните два последних байта запроса в журнале с тем, что считает crc16, — 0x0BC4: какой байт идёт "
                "первым?",
                "Compare the last two request bytes in the log with what crc16 computes, 0x0BC4: which byte goes "
                "first?"},
               {"В Modbus RTU только CRC передаётся младшим байтом вперёд: req[6] = c & 0xFF, req[7] = c >> 8.",
                "In Modbus RTU the CRC is the only field sent low byte first: req[6] = c & 0xFF, req[7] = c >> 8."}};
    t.explanationRu = "Для 01 03 00 00 00 02 crc16 даёт 0x0BC4, значит кадр должен кончаться на C4 0B, а программа "
                      "слала 0B C4. Ведомый пересчитал CRC, он не сошёлся, и кадр выброшен без единого слова: на "
                      "плохой запрос Modbus RTU не отвечает никогда, и ведущий видит только тайм-аут. Адреса и данные "
                      "идут старшим байтом вперёд, а CRC — наоборот: это самая частая ошибка первого ведущего.";
    t.explanationEn = "For 01 03 00 00 00 02 crc16 gives 0x0BC4, so the frame must end in C4 0B; the program sent 0B "
                      "C4. The slave recomputed the CRC, it did not match and the frame was dropped without a word: "
                      "Modbus RTU never answers a bad request, so the master only sees a time-out. Addresses and data "
                      "go high byte first while the CRC goes the other way, the most common fault of a first master.";
    // The demand for an answer to every request is checked as two answers or more without a CRC
    // error, watched for long enough to see a later request go wrong.
    t.check = checkCrc;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Ex("pr_mb_tc", Stand::modbus, "mb_de_early", "RS-485: последний байт обрезан",
                           "RS-485: the last byte is cut", "16а.4");
    t.statementRu = "Запрос уходит, но последний байт CRC не доходит до линии, и датчик молчит. Исправьте снятие DE "
                    "так, чтобы кадр выходил на шину целиком и датчик отвечал на каждый запрос.";
    t.statementEn = "The request goes out, but the last CRC byte never reaches the line and the sensor stays silent. "
                    "Fix the DE release so that the whole frame reaches the bus and the sensor answers every request.";
    t.hints = {{"Поставьте щупы на TX и DE: где падает DE относительно стоп-бита последнего байта?",
                "Put the probes on TX and DE: where does DE fall relative to the stop bit of the last byte?"},
               {"TXE = 1 значит, что пуст регистр данных: байт только что ушёл в сдвиговый регистр. Конец стоп-бита "
                "отмечает TC.",
                "TXE = 1 means the data register is empty: the byte has just moved into the shift register. The end "
                "of the stop bit is flagged by TC."}};
    t.explanationRu = "На 9600 бод байт — это 10 бит, ≈ 1,04 мс. TXE поднимается, как только последний байт ушёл в "
                      "сдвиговый регистр, поэтому DE падал ≈ за 1 мс до конца кадра, и байт 0B обрезался в самом "
                      "начале. Ждите TC — он ставится после стоп-бита. Ошибка коварна: на короткой линии со смещением "
                      "в «1» обрезанный хвост иногда случайно читается верно.";
    t.explanationEn = "At 9600 baud a byte is 10 bits, ≈ 1.04 ms. TXE rises as soon as the last byte moves into the "
                      "shift register, so DE fell ≈ 1 ms before the end of the frame and the byte 0B was cut at its "
                      "very start. Wait for TC, which is set after the stop bit. The fault is treacherous: on a short "
                      "cable biased to “1” a cut tail is sometimes read correctly by chance.";
    // The fix has to avoid both ends: dropping DE too early is counted as cut frames, holding it
    // too long as collisions.
    t.check = checkTc;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Own("pr_mb_temp", Stand::modbus, "Modbus: прочитать регистр температуры",
                            "Modbus: read the temperature register", "198в.4", "Практикум: регистр температуры",
                            "Practicum: the temperature register", mbTempCode);
    t.statementRu = "Программа читает регистр 0 датчика (адрес 1) функцией 03, но ответ не разбирает. Запустите её и "
                    "введите значение регистра так, как оно пришло по шине, — шестнадцатеричным словом.";
    t.statementEn = "The program reads register 0 of the sensor (address 1) with function 03 but does not decode the "
                    "answer. Run it and enter the register value as it came over the bus — as a hex word.";
    // The check depends on this box being read as hexadecimal: its hint about a decimal entry
    // would make no sense otherwise.
    t.fields = {PrField{"Регистр 0", "Register 0", "", "", true}};
    t.hints = {{"Ответ датчика в журнале: адрес, функция, число байт данных, данные и два байта CRC.",
                "The sensor's answer in the log: address, function, data byte count, the data, two CRC bytes."},
               {"Данные регистра идут старшим байтом вперёд: 01 3B — это слово 0x013B; температура в нём — в десятых "
                "долях градуса.",
                "Register data go high byte first: 01 3B is the word 0x013B; the temperature in it is in tenths of a "
                "degree."}};
    t.explanationRu = "Ответ — 01 03 02 01 3B и CRC: два байта данных, слово 0x013B = 315, то есть 31,5 °C в десятых. "
                      "Регистр Modbus всегда 16-битный и идёт старшим байтом вперёд, а его смысл и масштаб (×10, со "
                      "знаком или без) берутся только из карты регистров устройства. Отрицательная температура "
                      "приходит в дополнительном коде: −12,5 °C — это 0xFF83.";
    t.explanationEn = "The answer is 01 03 02 01 3B and the CRC: two data bytes, the word 0x013B = 315, that is 31.5 °C "
                      "in tenths. A Modbus register is always 16 bits, high byte first, while its meaning and scale "
                      "(×10, signed or not) come only from the device's register map. A negative temperature comes in "
                      "two's complement: −12.5 °C is 0xFF83.";
    // 31.5 degrees is the source of the 0x013B = 315 in the hints and the explanation. The check
    // follows the live board and would accept another temperature, but those texts would then be
    // wrong.
    t.setup = [](PrCtx &c) { l4(c, [](sandbox::Lab4Cfg &g) { g.mbTemp = 31.5; }); };
    t.check = checkTemp;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Own("pr_mb_relay", Stand::modbus, "Modbus 06: включить реле 1 и 3",
                            "Modbus 06: switch relays 1 and 3 on", "198в.5", "Практикум: реле функцией 06",
                            "Practicum: relays with function 06", mbRelayCode);
    t.statementRu = "Блок реле (адрес 2) держит четыре реле битами регистра 0: бит 0 — реле 1 … бит 3 — реле 4. "
                    "Исправьте программу так, чтобы реле 1 и 3 были включены, а 2 и 4 — выключены.";
    t.statementEn = "The relay block (address 2) keeps four relays as bits of register 0: bit 0 — relay 1 … bit 3 — "
                    "relay 4. Fix the program so that relays 1 and 3 are on and 2 and 4 are off.";
    t.hints = {{"Функция 03 только читает; запись одного регистра — 06: адрес регистра и новое значение, по два "
                "байта.",
                "Function 03 only reads; writing a single register is 06: the register address and the new value, "
                "two bytes each."},
               {"Реле 1 и 3 — это биты 0 и 2: 0b0101 = 0x0005.", "Relays 1 and 3 are bits 0 and 2: 0b0101 = 0x0005."}};
    t.explanationRu = "Запрос — 02 06 00 00 00 05 и CRC. Ответ на 06 — эхо того же кадра: так ведущий узнаёт, что "
                      "запись прошла. Значение — всё слово целиком, поэтому, чтобы переключить одно реле и не тронуть "
                      "остальные, слово сначала читают (03), меняют бит и пишут обратно (06). Несколько регистров сразу "
                      "пишет функция 16 (0x10).";
    t.explanationEn = "The request is 02 06 00 00 00 05 and the CRC. The answer to 06 is an echo of the same frame, "
                      "which is how the master knows the write went through. The value is the whole word, so switching "
                      "one relay without touching the others means reading it first (03), changing the bit and writing "
                      "it back (06). Several registers at once are written by function 16 (0x10).";
    // Defaults alone are enough here, and relayRun uses the same ones, so the live board and the
    // check start from the same settings.
    t.setup = [](PrCtx &c) { l4(c); };
    t.check = checkRelay;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = l4Own("pr_mb_exc", Stand::modbus, "Modbus: обработать исключение 02",
                            "Modbus: handle exception 02", "198в.5", "Практикум: ответ-исключение",
                            "Practicum: an exception answer", mbExcCode);
    t.statementRu = "Программа читает «регистр температуры» 0x10, которого у датчика нет, и кладёт байты ответа в temp "
                    "как данные. Обработайте ответ-исключение: код исключения — в err, а temp не трогать. Регистр 0x10 "
                    "не меняйте.";
    t.statementEn = "The program reads the “temperature register” 0x10 the sensor does not have and stores the answer "
                    "bytes in temp as data. Handle the exception answer: the exception code goes into err, and temp "
                    "stays untouched. Do not change register 0x10.";
    t.hints = {{"Посмотрите на ответ в журнале: он короче обычного, и функция в нём не 03.",
                "Look at the answer in the log: it is shorter than usual, and its function is not 03."},
               {"Исключение — это функция с битом 0x80 (0x83) и код в следующем байте: if (rx[1] & 0x80) err = rx[2]; "
                "else temp = ….",
                "An exception is the function with bit 0x80 set (0x83) and the code in the next byte: if (rx[1] & "
                "0x80) err = rx[2]; else temp = …."}};
    t.explanationRu = "Датчик ответил 01 83 02 C0 F1: функция 03 с битом 0x80 и код 02, «неверный адрес данных», "
                      "потому что у него есть только регистры 0…7. Без проверки программа брала rx[3] и rx[4] — а это "
                      "байты CRC, и temp = 0xC0F1 = 49393. Коды исключений: 01 — нет такой функции, 02 — нет такого "
                      "регистра, 03 — недопустимое значение. Их разбирают до данных, а не по длине ответа.";
    t.explanationEn = "The sensor answered 01 83 02 C0 F1: function 03 with bit 0x80 and code 02, “illegal data "
                      "address”, because it only has registers 0…7. Without the check the program took rx[3] and rx[4], "
                      "which are the CRC bytes, so temp = 0xC0F1 = 49393. The exception codes are 01 (no such "
                      "function), 02 (no such register) and 03 (bad value); they are handled before the data are "
                      "decoded, not by the length of the answer.";
    // The live board gets plain defaults, without the extra register 0x10. That register exists in
    // the check's own run alone, so a student does not see the good reading with which the check
    // begins.
    t.setup = [](PrCtx &c) { l4(c); };
    t.check = checkExc;
    v.push_back(std::move(t));
  }
  return v;
}

std::vector<PracticumTask> lab4Tasks() {
  std::vector<PracticumTask> v = lab4ModbusTasks();
  // The list holds two functions of the same type, called one after the other, so the motor tasks
  // follow the Modbus ones and the stepper tasks come last. The vector part() returns lives until
  // its loop ends, so its tasks can be moved out instead of copied.
  for (auto part : {lab4PidTasks, lab4StepTasks})
    for (PracticumTask &t : part()) v.push_back(std::move(t));
  return v;
}

}  // namespace practicum
