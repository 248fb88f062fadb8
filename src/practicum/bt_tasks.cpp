/*
 * Runs a student's program on the simulated Bluetooth stand and turns what the LED, the module and
 * the phone did into a verdict in Russian and English. btTasks hands out three tasks, each with a
 * check function. A check asks one of the run functions for a BtRun, which is memoised by the
 * program text and the run's settings, so repeated checks share a result. Inside a run, prRun
 * steps the board and calls onStep, which samples PC13 and plays the phone's part, and done, which
 * may end the run early. The module's log and chat are copied out after prRun has returned, and a
 * check looks at a run's failure before it reads anything else from it.
 */
#include "practicum/bt_tasks.h"

#include <algorithm>

#include "base/numtext.h"
#include "board/periph_hc05.h"
#include "board/periph_uart.h"
#include "practicum/memo.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"

namespace practicum {

namespace {

// What the run left in the module: its AT log, its name and the lines the phone got.
void takeModule(BtRun &r) {
  // Needs r.run to be filled in already, since the module is looked up on the board which that run
  // kept. Without a module the fields stay as they were, so the checks see an empty log and an
  // empty chat.
  if (const sandbox::Hc05Device *m = sandbox::hc05Of(r.run.board())) {
    r.at = m->atLog;
    r.name = m->name;
    for (const sandbox::PhoneMsg &msg : m->chat)
      if (!msg.fromPhone) r.got.push_back(msg.text);
  }
}

// Whether USART2 listens: a program that waits first (the module's own start) is told the phone's
// lines once it does.
bool listens(const sandbox::Board &b) {
  // The lookup gives null for a USART2 the program has not brought to life, and that counts as not
  // listening. Both bits are required: with UE or RE missing the receiver is off and a line from
  // the phone would be lost.
  const sandbox::UsartPeriph *u = sandbox::usartOf(b, 2);
  return u && (u->cr1 & sandbox::UsartPeriph::kUE) && (u->cr1 & sandbox::UsartPeriph::kRE);
}

// Finds the origin after each step: the step before the one at which USART2 first listens, or
// the latest start a program has when it never does. False until it is found.
struct Origin {
  // -1 means not found yet. Once set, the value stays, so a program that later switches its
  // receiver off does not shift the time base.
  int ms = -1;
  bool find(const sandbox::Board &b, int64_t t) {
    // The 10 is the stepMs of both runs that use Origin, so the two have to change together. If
    // USART2 is first seen listening at t = 40, the origin is 30 and that step has relative time
    // 10. The max keeps the origin from going below zero on the earliest step.
    if (ms < 0 && (listens(b) || t >= kLatestFirstMs)) ms = int(std::max<int64_t>(t - 10, 0));
    return ms >= 0;
  }
};

// Counts the log entries that are exactly a plain AT answered with OK. Answers to other commands
// do not match, and a board without a module gives 0.
int okCount(const sandbox::Board &b) {
  int k = 0;
  if (const sandbox::Hc05Device *m = sandbox::hc05Of(b))
    for (const std::string &e : m->atLog) k += e == "AT → OK";
  return k;
}

}  // namespace

// Two kinds of run share this function. Without the phone, times count from the program's start
// and the run watches for OK answers; with it, times count from the origin and the phone sends ON
// and OFF on a fixed timetable. Both ms and phone are part of the memo key because they change the
// result.
std::shared_ptr<const BtRun> btRun(const std::string &code, int ms, bool phone) {
  return cached<BtRun>(runKey({"bt", base::itos(ms), phone ? "true" : "false"}, code), [&] {
    BtRun r;
    RunOpts o;
    o.stepMs = 10;
    Origin origin;
    // The time at which the third OK was first seen, -1 until then. It is needed by done alone and
    // so is kept out of BtRun.
    int thirdOk = -1;
    o.onStep = [&r, &origin, &thirdOk, phone](sandbox::Board &b) {
      const int64_t t = b.time / sandbox::kTicksPerMs;
      if (!phone) {
        const int k = okCount(b);
        // Recorded in this branch alone, to the nearest step at or after the answer. checkBaud
        // uses it to see how long a program waits before it starts talking.
        if (k >= 1 && r.firstOkMs < 0) r.firstOkMs = int(t);
        if (k >= 3 && thirdOk < 0) thirdOk = int(t);
        r.led.emplace_back(t, b.ledPc13());
        return;
      }
      // Nothing is recorded or sent before the origin, so a program that waits first does not miss
      // the phone's lines.
      if (!origin.find(b, t)) return;
      r.originMs = origin.ms;
      const int64_t rel = t - origin.ms;
      if (sandbox::Hc05Device *m = sandbox::hc05Of(b)) {
        // These equality tests rely on the 10 ms step: relative time passes exactly through 20,
        // 100 and 250. With a step of 15 ms, say, 20 would be skipped and the phone would never
        // connect.
        if (rel == 20) m->setConnected(true);
        if (rel == 100) m->phoneSend("ON");
        if (rel == 250) m->phoneSend("OFF");
      }
      r.led.emplace_back(rel, b.ledPc13());
    };
    // With the phone, the run lasts ms from the origin. Without it, the run needs at least ms and
    // also 200 ms after the third OK. For ms = 600, a third OK at 250 ends the run at 600, one at
    // 900 ends it at 1100, and if there is no third OK the cap ends it.
    o.done = [&, ms, phone](sandbox::Board &b) {
      const int64_t t = b.time / sandbox::kTicksPerMs;
      if (phone) return origin.ms >= 0 && t >= origin.ms + ms;
      return t >= ms && thirdOk >= 0 && t >= thirdOk + 200;
    };
    // The cap has to exceed whatever done may ask for. The origin lies before kLatestFirstMs at
    // the latest, so adding ms covers the phone run; the extra 200 covers the tail after the third
    // OK.
    r.run = prRun(Stand::bt, code, phone ? kLatestFirstMs + ms : std::max(ms, runCapAt(3, 100) + 200), o);
    takeModule(r);
    return r;
  });
}

// Plays a conversation in which the phone sends its next line once the program has dealt with the
// one before and the LED has been watched for a while. Pacing by reaction instead of a fixed
// timetable lets slow and fast programs be judged alike.
std::shared_ptr<const BtRun> btSession(const std::string &code, const std::vector<std::string> &lines) {
  std::string key;
  // The length prefix keeps different lists apart: ON and OFF give "2:ON3:OFF", while a single
  // line ONOFF gives "5:ONOFF". Plain joining would make both share one memo entry.
  for (const std::string &l : lines) key += base::itos(int64_t(l.size())) + ":" + l;
  return cached<BtRun>(runKey({"bt session", key}, code), [&] {
    BtRun r;
    RunOpts o;
    o.stepMs = 10;
    Origin origin;
    // The state between steps: want is the LED state the lines so far call for, sentAt is when the
    // line in progress went out and handledAt when it was dealt with, both -1 when not set. next
    // indexes the line to send, and gotAtSend is how many lines the phone had received before the
    // current one went out.
    bool want = false, finished = false;
    int64_t sentAt = -1, handledAt = -1;
    size_t next = 0, gotAtSend = 0;
    auto phoneLines = [](const sandbox::Hc05Device &m) {
      size_t k = 0;
      for (const sandbox::PhoneMsg &msg : m.chat) k += !msg.fromPhone;
      return k;
    };
    o.onStep = [&](sandbox::Board &b) {
      const int64_t t = b.time / sandbox::kTicksPerMs;
      if (finished || !origin.find(b, t)) return;
      r.originMs = origin.ms;
      const int64_t rel = t - origin.ms;
      const bool lit = b.ledPc13();
      // Sampled before any line is sent in this step, so the sample at 100 ms still shows the LED
      // as it was before the first command.
      r.led.emplace_back(rel, lit);
      sandbox::Hc05Device *m = sandbox::hc05Of(b);
      if (!m) return;
      if (rel == 20) m->setConnected(true);
      // A line is in progress, so cmds has at least one entry and back() is that line.
      if (sentAt >= 0) {
        BtCmd &c = r.cmds.back();
        if (handledAt < 0) {
          // Whether the line should change the LED, judged by the expected states and not by the
          // LED itself. The first line is compared with a dark LED. For ON followed by ON the
          // second gives false, for ON followed by OFF it gives true.
          const bool changes = r.cmds.size() == 1 ? c.want : c.want != r.cmds[r.cmds.size() - 2].want;
          const bool answered = phoneLines(*m) > gotAtSend;
          // A line that should change the LED counts as handled once the LED gets there. One that
          // should change nothing leaves no trace on the LED, so a new line to the phone is taken
          // as the sign that the program has read it. If neither happens, the line is closed after
          // kBtReactMs.
          if ((changes && lit == c.want) || (!changes && answered) || rel - sentAt >= kBtReactMs) {
            handledAt = rel;
            c.reached = lit == c.want;
            // held starts equal to reached and can only drop from there, so a true held implies a
            // true reached.
            c.held = c.reached;
          }
        } else if (lit != c.want) {
          // One wrong sample during the hold time is enough. The flag does not recover if the LED
          // comes back.
          c.held = false;
        }
        // Leaves the step while the line is still waiting for a reaction or is being watched,
        // which keeps the next line from going out too early.
        if (handledAt < 0 || rel - handledAt < kBtHoldMs) return;
        // Clears the line in progress and falls through, so the next line goes out in this same
        // step.
        sentAt = handledAt = -1;
      }
      if ((rel >= 100 || next > 0) && next < lines.size()) {
        const std::string &line = lines[next++];
        // Any other word leaves want as it was: after ON, an unknown word still expects a lit LED.
        if (line == "ON") want = true;
        else if (line == "OFF") want = false;
        // Both flags start false, so a line that the run's end cuts off before it is handled
        // counts as wrong in wrongCmd.
        r.cmds.push_back({line, want, false, false});
        // Counted before sending, so that an answer to this line is seen as new whenever it
        // arrives.
        gotAtSend = phoneLines(*m);
        m->phoneSend(line);
        sentAt = rel;
      } else if (next >= lines.size()) {
        // Reached after the last line's hold time, or at once for an empty list. From then on
        // onStep records nothing and done ends the run.
        finished = true;
      }
    };
    o.done = [&](sandbox::Board &) { return finished; };
    // The worst case: the latest origin, 100 ms before the first line, then the full reaction and
    // hold times for every line. The 20 ms per line make up for the two waits each being rounded
    // up to a 10 ms step.
    const int cap = kLatestFirstMs + 100 + int(lines.size()) * (kBtReactMs + kBtHoldMs + 20);
    r.run = prRun(Stand::bt, code, cap, o);
    takeModule(r);
    return r;
  });
}

// A run in which the program's lines reach a phone that answers with kBtNotOk instead of OK. With
// connectAtMs at 0 or below, the phone is connected from the start; otherwise it connects at
// connectAtMs + startMs, so 300 and 1130 mean 1430 ms. startMs also lengthens the run for a
// program that waits first.
std::shared_ptr<const BtRun> btRunSilent(const std::string &code, int connectAtMs, int startMs) {
  std::string key = connectAtMs > 0 ? "silent@" + base::itos(connectAtMs) : "silent";
  if (startMs > 0) key += " from " + base::itos(startMs);
  return cached<BtRun>(runKey({"bt", base::itos(kBtSilentMs), key}, code), [&] {
    BtRun r;
    RunOpts o;
    o.stepMs = 2;  // the phone answers within 2 ms
    o.onStart = [connectAtMs](sandbox::Board &b, sandbox::Machine &) {
      // Connected before the program runs its first instruction, so the module has no moment in
      // which it could answer an early AT itself.
      if (sandbox::Hc05Device *m = sandbox::hc05Of(b); m && connectAtMs <= 0) m->setConnected(true);
    };
    size_t seen = 0;
    const int connectAt = connectAtMs > 0 ? connectAtMs + startMs : 0;
    o.onStep = [&r, &seen, connectAt](sandbox::Board &b) {
      const int64_t t = b.time / sandbox::kTicksPerMs;
      if (sandbox::Hc05Device *m = sandbox::hc05Of(b)) {
        // An exact match on a 2 ms grid: connectAt has to be even, otherwise the phone would not
        // connect at all.
        if (connectAt > 0 && t == connectAt) m->setConnected(true);
        size_t lines = 0;
        for (const sandbox::PhoneMsg &msg : m->chat) lines += !msg.fromPhone;
        // Sends one reply for every program line not yet answered. The count skips the phone's own
        // messages, so a reply does not trigger another reply, and seen carries over between steps
        // so no line is answered twice.
        for (; seen < lines; ++seen) m->phoneSend(kBtNotOk);
      }
      r.led.emplace_back(t, b.ledPc13());
    };
    // There is no done here, so the program gets the whole of kBtSilentMs after the later of the
    // two moments.
    r.run = prRun(Stand::bt, code, std::max(connectAt, startMs) + kBtSilentMs, o);
    if (const sandbox::Hc05Device *m = sandbox::hc05Of(r.run.board())) {
      r.at = m->atLog;
      for (const sandbox::PhoneMsg &msg : m->chat)
        if (!msg.fromPhone) r.got.push_back(msg.text);
    }
    return r;
  });
}

// Joins the lines with commas, in the quotation marks of the chosen language. No lines give a
// dash; beyond eight lines the rest is replaced by an ellipsis, and a long single line is
// shortened by capped.
std::string gotTxt(const std::vector<std::string> &lines, bool ru) {
  if (lines.empty()) return "—";
  // A chatty program must not make the verdict a page long.
  constexpr size_t kMaxLines = 8;
  std::string s;
  for (size_t i = 0; i < lines.size() && i < kMaxLines; ++i) {
    const std::string line = capped(lines[i]);
    s += (i ? ", " : "") + (ru ? "«" + line + "»" : "“" + line + "”");
  }
  if (lines.size() > kMaxLines) s += "…";
  return s;
}

namespace {

// The starting program of pr_bt_cmd, with Russian and English side by side in [[…||…]] pairs. It
// is meant to fail: the \r is stored like any other character, so "ON\r\n" arrives as three
// characters and gets "?" as its answer. The statement, hints and explanation below quote this
// behaviour and these names, so they have to be changed together.
const char *kBtCmd =
    "// [[Телефон шлёт ON и OFF, модуль передаёт их в USART2, а светодиод PC13 не реагирует.||The phone sends ON "
    "and OFF, the module passes them to USART2, yet the PC13 LED does not react.]]\n"
    "// [[Найдите ошибку в разборе строки, подключите телефон в окне стенда и отправьте ON.||Find the error in the "
    "line parsing, connect the phone in the bench window and send ON.]]\n"
    "#include \"stm32f10x.h\"\n"
    "\n"
    "char line[16];   // [[принятая строка||the received line]]\n"
    "int len = 0;     // [[её длина||its length]]\n"
    "\n"
    "void bt_putc(char c) {\n"
    "  while (!(USART2->SR & USART_SR_TXE)) { }\n"
    "  USART2->DR = c;\n"
    "}\n"
    "\n"
    "void bt_puts(const char *s) {\n"
    "  while (*s) bt_putc(*s++);\n"
    "}\n"
    "\n"
    "int main(void) {\n"
    "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPCEN;\n"
    "  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;\n"
    "  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B40u;            // [[PA1 STATE, PA2 TX, PA3 RX||PA1 STATE, PA2 "
    "TX, PA3 RX]]\n"
    "  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);   // [[PC13 — выход||PC13: output]]\n"
    "  GPIOC->BSRR = 1u << 13;                                      // [[светодиод погашен||LED off]]\n"
    "\n"
    "  USART2->BRR = 8000000 / 9600;                // [[8 МГц после сброса, 9600 бод||8 MHz after reset, 9600 "
    "baud]]\n"
    "  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;\n"
    "\n"
    "  while (1) {\n"
    "    if (USART2->SR & USART_SR_RXNE) {\n"
    "      char c = USART2->DR;\n"
    "      if (c == '\\n') {                          // [[конец строки||end of the line]]\n"
    "        line[len] = 0;\n"
    "        if (len == 2 && line[0] == 'O' && line[1] == 'N') {\n"
    "          GPIOC->BRR = 1u << 13;                 // [[PC13 в 0 — горит||PC13 low: lit]]\n"
    "          bt_puts(\"LED on\\r\\n\");\n"
    "        } else if (len == 3 && line[0] == 'O' && line[1] == 'F' && line[2] == 'F') {\n"
    "          GPIOC->BSRR = 1u << 13;\n"
    "          bt_puts(\"LED off\\r\\n\");\n"
    "        } else {\n"
    "          bt_puts(\"?\\r\\n\");\n"
    "        }\n"
    "        len = 0;\n"
    "      } else if (len < 15) {                    // [[остальные символы — в строку||other characters go into "
    "the line]]\n"
    "        line[len++] = c;\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

// The starting program of pr_bt_baud, also meant to fail. Its BRR is 72000000 / 9600 = 7500, but
// USART2 is clocked at 36 MHz, which gives 4800 baud. The task's explanation quotes these figures.
const char *kBtBaud =
    "// [[МК шлёт модулю «AT» и ждёт «OK», чтобы зажечь PC13, — а ответа нет.||The MCU sends \"AT\" to the module "
    "and waits for \"OK\" to light PC13 — and no answer comes.]]\n"
    "// [[HC-05 в командном режиме говорит на 9600 бод. Выясните, почему он молчит.||In command mode the HC-05 "
    "talks at 9600 baud. Find out why it is silent.]]\n"
    "#include \"stm32f10x.h\"\n"
    "\n"
    "char reply[32];   // [[последняя строка ответа||the last reply line]]\n"
    "int n = 0;        // [[её длина||its length]]\n"
    "\n"
    "void bt_putc(char c) {\n"
    "  while (!(USART2->SR & USART_SR_TXE)) { }\n"
    "  USART2->DR = c;\n"
    "}\n"
    "\n"
    "void bt_puts(const char *s) {\n"
    "  while (*s) bt_putc(*s++);\n"
    "}\n"
    "\n"
    "// [[Строка до \\n или 200 мс; \\r пропускается, хранится не больше 31 символа.||A line up to \\n or 200 ms; \\r "
    "is skipped, at most 31 characters are kept.]]\n"
    "void read_line(void) {\n"
    "  uint32_t start = HAL_GetTick();\n"
    "  n = 0;\n"
    "  while (HAL_GetTick() - start < 200) {\n"
    "    if (USART2->SR & USART_SR_RXNE) {\n"
    "      char c = USART2->DR;\n"
    "      if (c == '\\n') break;\n"
    "      if (c != '\\r' && n < 31) reply[n++] = c;\n"
    "    }\n"
    "  }\n"
    "  reply[n] = 0;\n"
    "}\n"
    "\n"
    "int main(void) {\n"
    "  SystemClock_Config();                         // [[ядро 72 МГц||the core at 72 MHz]]\n"
    "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPCEN;\n"
    "  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;\n"
    "  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B40u;            // [[PA1 STATE, PA2 TX, PA3 RX||PA1 STATE, PA2 "
    "TX, PA3 RX]]\n"
    "  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);   // [[PC13 — выход||PC13: output]]\n"
    "  GPIOC->BSRR = 1u << 13;                                      // [[светодиод погашен||LED off]]\n"
    "\n"
    "  USART2->BRR = 72000000 / 9600;               // [[9600 бод при 72 МГц||9600 baud at 72 MHz]]\n"
    "  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;\n"
    "\n"
    "  while (1) {\n"
    "    bt_puts(\"AT\\r\\n\");\n"
    "    read_line();\n"
    "    if (n == 2 && reply[0] == 'O' && reply[1] == 'K') GPIOC->BRR = 1u << 13;   // [[«OK» — горит||\"OK\": "
    "lit]]\n"
    "    else GPIOC->BSRR = 1u << 13;\n"
    "    delay_ms(100);\n"
    "  }\n"
    "}\n";

// 1 s, then until the module holds the name and was asked it back, at most as long as a program
// that waits first (a module's own start) and sends its three commands (AT, the name, the
// question) 2 s apart needs.
std::shared_ptr<const BtRun> btNameRun(const std::string &code) {
  // The key has its own "bt name" tag, so this run does not mix with those of btRun, which stop on
  // another condition.
  return cached<BtRun>(runKey({"bt name", base::itos(1000)}, code), [&] {
    BtRun r;
    RunOpts o;
    o.stepMs = 10;
    o.onStep = [&r](sandbox::Board &b) { r.led.emplace_back(b.time / sandbox::kTicksPerMs, b.ledPc13()); };
    o.done = [](sandbox::Board &b) {
      const sandbox::Hc05Device *m = sandbox::hc05Of(b);
      // Asks for the final name as well as the answer in the log. A name with more text after
      // LAB-42 would pass the prefix test below, but not this comparison.
      if (b.time < 1000 * sandbox::kTicksPerMs || !m || m->name != "LAB-42") return false;
      // rfind with position 0 tests how the entry begins, so whatever the log adds after the name
      // does not matter.
      for (const std::string &e : m->atLog)
        if (e.rfind("AT+NAME? → +NAME:LAB-42", 0) == 0) return true;
      return false;
    };
    r.run = prRun(Stand::bt, code, std::max(1000, runCap(3)), o);
    takeModule(r);
    return r;
  });
}

// Judges by the module's final name first and then by whether that name was read back, so a
// program that did one half is told which half is left.
PrVerdict checkName(PrCtx &ctx, const PrValues &) {
  const auto r = btNameRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  const std::string want = "LAB-42";
  bool asked = false;
  // Tested again here because the run may also have ended at its cap, without the condition in
  // done being met.
  for (const std::string &e : r->at) asked |= e.rfind("AT+NAME? → +NAME:" + want, 0) == 0;
  const std::string name = capped(r->name);
  const std::string ru = "Модуль называется «" + name + "»", en = "The module is named “" + name + "”";
  if (r->name == want && asked)
    return {true, ru + ", на AT+NAME? он ответил «+NAME:" + want + "».",
            en + ", and it answered AT+NAME? with “+NAME:" + want + "”."};
  if (r->name == want) {
    // Asked, but before the rename: the answer carried the name the module had then.
    const std::string head = "AT+NAME? → +NAME:";
    for (const std::string &e : r->at)
      if (e.rfind(head, 0) == 0) {
        std::string old = e.substr(head.size());
        // Cuts off the closing OK that the log entry may carry: "OLD OK" becomes "OLD". The size
        // test comes first because the subtraction would wrap around for a shorter string. capped
        // follows afterwards, since shortening first could remove the suffix this looks for.
        if (old.size() >= 3 && old.compare(old.size() - 3, 3, " OK") == 0) old.resize(old.size() - 3);
        old = capped(old);
        return {false,
                ru + ", но AT+NAME? программа спросила до переименования: ответ принёс старое имя «" + old +
                    "». Спросите после AT+NAME=.",
                en + ", but the program asked AT+NAME? before the rename: the answer carried the old name “" + old +
                    "”. Ask after AT+NAME=."};
      }
    // Reached when the name is right and the log has no answer to AT+NAME? at all.
    return {false, ru + ", но программа не переспросила имя (AT+NAME?).",
            en + ", but the program did not ask the name back (AT+NAME?)."};
  }
  return {false, ru + " — а нужно «" + want + "».", en + " — “" + want + "” is needed."};
}

// The first line of a session that went wrong, or none.
const BtCmd *wrongCmd(const BtRun &r) {
  // held covers both ways to fail, not getting there and not staying there; the caller tells them
  // apart by reached. The pointer leads into r.cmds and is good only as long as the run is.
  for (const BtCmd &c : r.cmds)
    if (!c.held) return &c;
  return nullptr;
}

// Plays two sessions. The first is the one the statement describes, so its failures are reported
// in the statement's terms; the second catches programs that pass the first by toggling the LED or
// by choking on unusual input. It runs only when the first has succeeded.
PrVerdict checkCmd(PrCtx &ctx, const PrValues &) {
  const std::vector<std::string> quoted = {"ON", "OFF"};
  const auto r = btSession(ctx.code, quoted);
  if (r->run.failed()) return r->run.verdict();
  const std::string ru = "Телефон получил: " + gotTxt(r->got), en = "The phone got: " + gotTxt(r->got, false);
  // The phone sends its first line at 100 ms from the origin, after that step's sample, so every
  // sample in this window was taken before a command.
  for (const auto &[t, l] : r->led)
    if (t >= 10 && t <= 100 && l)
      return {false, ru + " — светодиод горит ещё до команды.", en + " — the LED is lit before any command."};
  const std::string waitRu = " (прогон ждал " + waitedTxt(kBtReactMs, true) + ")",
                    waitEn = " (the run waited " + waitedTxt(kBtReactMs, false) + ")";
  if (const BtCmd *c = wrongCmd(*r)) {
    if (c->cmd == "ON" && !c->reached)
      return {false, ru + " — на «ON» светодиод не загорелся" + waitRu + ".",
              en + " — the LED did not light up on “ON”" + waitEn + "."};
    if (c->cmd == "ON")
      return {false, ru + " — на «ON» светодиод загорелся, но погас сам, без команды.",
              en + " — the LED lit up on “ON”, but went out by itself, with no command."};
    if (!c->reached)
      return {false, ru + " — на «OFF» светодиод не погас" + waitRu + ".",
              en + " — the LED did not go out on “OFF”" + waitEn + "."};
    return {false, ru + " — на «OFF» светодиод погас, но загорелся сам, без команды.",
            en + " — the LED went out on “OFF”, but lit up by itself, with no command."};
  }
  // No line went wrong but not all were sent, as happens when the board has no module and the
  // session records no commands. Without this test such a run would pass on to the second session.
  if (r->cmds.size() < quoted.size())
    return {false, ru + " — на «ON» светодиод не загорелся" + waitRu + ".",
            en + " — the LED did not light up on “ON”" + waitEn + "."};
  // A second session the statement does not quote: OFF on a dark LED, an unknown word, OFF twice.
  const std::vector<std::string> said(std::begin(kBtSession2), std::end(kBtSession2));
  const auto r2 = btSession(ctx.code, said);
  if (r2->run.failed()) return r2->run.verdict();
  const BtCmd *c = wrongCmd(*r2);
  // Both conditions are needed: an empty or cut-off session has no wrong line to show, yet it
  // proves nothing.
  if (!c && r2->cmds.size() == said.size())
    return {true, ru + " — светодиод загорелся на ON и погас на OFF.", en + " — the LED lit up on ON and went out on OFF."};
  // The position of the wrong line, found by its distance from the start of cmds, or of the first
  // line that was not sent.
  const size_t i = c ? size_t(c - r2->cmds.data()) : r2->cmds.size();
  const std::string cmd = i < said.size() ? said[i] : "";
  // lit is the state the line called for and wasLit the state expected just before it, dark ahead
  // of the first line. The messages below are chosen by these two and not by LED samples.
  const bool lit = c ? c->want : false, wasLit = i > 0 && r2->cmds[i - 1].want;
  std::string all, allEn;
  for (size_t k = 0; k < said.size(); ++k) {
    all += (k ? ", " : "") + ("«" + said[k] + "»");
    allEn += (k ? ", " : "") + ("“" + said[k] + "”");
  }
  const std::string headRu = "Второй сеанс, телефон шлёт " + all + ": ", headEn = "A second session, the phone sends " + allEn + ": ";
  // A line that should change the LED and did not, or changed it back by itself.
  const bool changes = c && c->want != wasLit;
  // The waiting time is mentioned only where the LED failed to change in time. A change that came
  // and went, or one that should not have happened, has nothing to do with the wait.
  const std::string wRu = changes && !c->reached ? waitRu : "", wEn = changes && !c->reached ? waitEn : "";
  if (c && changes && c->reached)
    return {false, headRu + "на «" + cmd + "» светодиод " + (lit ? "загорелся, но погас" : "погас, но загорелся") +
                       " сам, без команды.",
            headEn + "the LED " + (lit ? "lit up" : "went out") + " on “" + cmd + "”, but " +
                (lit ? "went out" : "lit up") + " by itself, with no command."};
  // ON was expected to change nothing here, so a wrong result means that the LED went out.
  if (cmd == "ON" && wasLit)
    return {false, headRu + "на второй «ON» подряд светодиод погас — ON должен зажигать его, а не переключать.",
            headEn + "the LED went out on the second “ON” in a row — ON has to switch it on, not toggle it."};
  // Has to come before the plain ON case, which would otherwise hide the reason. 16 is the size of
  // line[] in the starting program.
  if (cmd == "ON" && i > 0 && said[i - 1].size() > 16)
    return {false, headRu + "на «ON» после длинной строки светодиод не загорелся" + wRu + " — строка длиннее буфера не должна "
                            "запирать приём следующих.",
            headEn + "the LED did not light up on the “ON” after the long line" + wEn + " — a line longer than the buffer "
                     "must not lock out the lines after it."};
  if (cmd == "ON")
    return {false, headRu + "на «ON» светодиод не загорелся" + wRu + ".", headEn + "the LED did not light up on “ON”" + wEn + "."};
  // wasLit can be true only with a line before this one, so prev has a value. Naming it helps when
  // the line in between was an unknown word.
  if (cmd == "OFF" && wasLit) {
    const std::string prev = i ? said[i - 1] : "";
    return {false, headRu + "на «OFF» после «" + prev + "» светодиод не погас, а остался гореть" + wRu + ".",
            headEn + "the LED stayed lit on the “OFF” after “" + prev + "” instead of going out" + wEn + "."};
  }
  if (cmd == "OFF")
    return {false, headRu + "на «OFF» светодиод загорелся — OFF должен гасить его, а не переключать.",
            headEn + "the LED lit up on “OFF” — OFF has to switch it off, not toggle it."};
  // What remains is a word that should leave the LED alone, so the wrong state is the opposite of
  // lit: an expected lit LED went out, an expected dark one came on.
  return {false,
          headRu + "на неизвестное слово «" + cmd + "» светодиод " + (lit ? "погас" : "загорелся") +
              " — строки, кроме ON и OFF, его не трогают.",
          headEn + "the LED " + (lit ? "went out" : "lit up") + " on the unknown word “" + cmd +
              "” — lines other than ON and OFF leave it alone."};
}

// Puts the program through up to three runs: one where the module can answer, one where no OK
// comes from the start, and one where OK stops part of the way. The later two show whether PC13
// really follows the answers, and they run only if the first one looks right.
PrVerdict checkBaud(PrCtx &ctx, const PrValues &) {
  const auto r = btRun(ctx.code, 600);
  if (r->run.failed()) return r->run.verdict();
  int64_t k = 0;
  for (const std::string &e : r->at) k += e == "AT → OK";
  // The state at the end of the run, not at any time during it. A run without samples counts as
  // dark.
  const bool lit = !r->led.empty() && r->led.back().second;
  int64_t baud = 0, mhz = 0, brr = 0;
  // A USART the run never created reads as after reset.
  if (const sandbox::UsartPeriph *u = sandbox::usartOf(r->run.board(), 2)) {
    baud = u->baud();
    mhz = u->pclkMhz();
    brr = u->brr;
  } else {
    mhz = 8;
  }
  const std::string ru = "USART2: " + base::itos(baud) + " бод (fPCLK1 " + base::itos(mhz) + " МГц / BRR " +
                         base::itos(brr) + "), ответов OK — " + base::itos(k) + ", PC13 " + (lit ? "горит" : "тёмный");
  const std::string en = "USART2: " + base::itos(baud) + " baud (fPCLK1 " + base::itos(mhz) + " MHz / BRR " +
                         base::itos(brr) + "), OK answers: " + base::itos(k) + ", PC13 " + (lit ? "lit" : "dark");
  // Three answers or more prove that the rate is right, so the fault lies in how the reply is
  // used. The first lit sample separates an LED that never came on from one that came on and went
  // out again.
  if (k > 2 && !lit) {
    int64_t litAt = -1;
    for (const auto &[t, l] : r->led)
      if (l && litAt < 0) litAt = t;
    if (litAt < 0)
      return {false, ru + " — модуль отвечает, но светодиод так и не загорелся: программа не узнаёт «OK» в ответе.",
              en + " — the module answers, yet the LED never lit: the program does not recognise the “OK” in the "
                   "reply."};
    const std::string ts = base::itos(litAt);
    return {false,
            ru + " — модуль отвечает, и PC13 загорелся на " + ts +
                "-й мс, но к концу погас, хотя «OK» приходят и дальше: он должен гореть, пока модуль отвечает.",
            en + " — the module answers, and PC13 lit at " + ts +
                " ms, yet it is dark at the end though “OK” keeps coming: it has to stay lit while the module answers."};
  }
  // Fewer than three answers mean the run did not meet its early end and went on to its cap, so
  // the time quoted here is the whole time the program was given.
  if (k >= 1 && k <= 2)
    return {false, ru + " — модуль понимает МК, но за " + waitedTxt(r->run.endMs, true) + " ответил лишь " +
                       ruCount(k, "раз", "раза", "раз") + ": «AT» нужно слать каждые 100 мс.",
            en + " — the module understands the MCU, but it answered only " + enCount(k, "time", "times") + " in " +
                waitedTxt(r->run.endMs, false) + ": “AT” has to go every 100 ms."};
  if (k == 0 && lit)
    return {false, ru + " — модуль не понимает МК, а PC13 горит без единого «OK».",
            en + " — the module does not understand the MCU, yet PC13 is lit without a single “OK”."};
  if (k == 0) return {false, ru + " — модуль не понимает МК.", en + " — the module does not understand the MCU."};
  // The module answers and PC13 is lit: now a run in which no OK comes back. A program that
  // waits first is given its wait there too.
  const int startMs = r->firstOkMs > 300 ? (r->firstOkMs - 100) / 10 * 10 : 0;
  // startMs gives back most of the wait measured in the first run: a first OK at 1230 ms gives
  // 1130, while one at 300 ms or earlier gives 0. Being a multiple of 10, it also keeps the later
  // connection time on the 2 ms grid of btRunSilent.
  const auto s = btRunSilent(ctx.code, 0, startMs);
  if (s->run.failed()) return s->run.verdict();
  // No OK can arrive in this run, so a single lit sample is enough to fail, and the earliest one
  // is reported.
  for (const auto &[t, l] : s->led)
    if (l) {
      const std::string ts = base::itos(t);
      return {false,
              "Прогон, где «OK» не приходит (телефон подключён с начала: модуль передаёт «AT» телефону, а телефон "
              "отвечает на каждую строку «" + std::string(kBtNotOk) + "»): PC13 загорелся на " + ts +
                  "-й мс — он должен гореть, только когда пришёл «OK».",
              "A run in which no “OK” comes back (the phone is connected from the start: the module passes “AT” on "
              "to the phone, and the phone answers every line with “" + std::string(kBtNotOk) + "”): PC13 lit at " +
                  ts + " ms — it may light only when “OK” has come back."};
    }
  // The module answers at first and stops when the phone connects: an LED that only ever lights
  // shows that OK came once, not that it still comes.
  constexpr int kDropAt = 300, kDarkBy = kDropAt + 400;
  // The phone connects 300 ms after startMs, and lit samples count from 400 ms later: with startMs
  // = 1130 that is 1430 and 1830. The gap leaves room for a full pass of the starting program,
  // which waits up to 200 ms for a reply and then delays 100 ms.
  const auto d = btRunSilent(ctx.code, kDropAt, startMs);
  if (d->run.failed()) return d->run.verdict();
  for (const auto &[t, l] : d->led)
    if (l && t >= kDarkBy + startMs) {
      const std::string at = base::itos(kDropAt + startMs), ts = base::itos(t);
      return {false,
              "Прогон, где телефон подключается на " + at + "-й мс (с этого момента модуль передаёт «AT» телефону, а "
              "телефон отвечает на каждую строку «" + std::string(kBtNotOk) + "»): «OK» больше не приходят, а PC13 "
              "горит и на " + ts + "-й мс — он должен гаснуть, когда «OK» перестаёт приходить.",
              "A run in which the phone connects at " + at + " ms (from then on the module passes “AT” on to the "
              "phone, and the phone answers every line with “" + std::string(kBtNotOk) + "”): no “OK” comes any more, "
              "yet PC13 is still lit at " + ts + " ms — it has to go dark when “OK” stops coming back."};
    }
  return {true, ru + " — модуль отвечает.", en + " — the module answers."};
}

// Fills in what the three tasks share. The caller still has to add the example, the texts and the
// check.
PracticumTask base(const char *id, const char *titleRu, const char *titleEn, const char *section) {
  PracticumTask t;
  t.id = id;
  t.stand = Stand::bt;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

}  // namespace

// Builds the list anew on each call, in the order name, command, baud rate.
std::vector<PracticumTask> btTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = base("pr_bt_name", "Bluetooth: имя модуля AT-командой", "Bluetooth: the module name by an AT command",
                           "37.1");
    // This task starts from an example that exists elsewhere under this id; the other two bring
    // their own through ownExample.
    t.exampleId = "bt_at";
    t.statementRu = "Программа шлёт модулю AT-команды. Измените её: модуль должен называться «LAB-42», а программа — "
                    "переспросить имя командой AT+NAME? и получить ответ. Проверка запускает программу и читает "
                    "состояние модуля.";
    t.statementEn = "The program sends AT commands to the module. Change it: the module has to be named “LAB-42”, and "
                    "the program has to ask the name back with AT+NAME? and get the answer. The check runs the program "
                    "and reads the module state.";
    t.hints = {{"Имя задаёт строка AT+NAME=…; AT-команды модуль понимает, только пока телефон не подключён.",
                "The name is set by the AT+NAME=… line; the module takes AT commands only while no phone is "
                "connected."},
               {"Каждая команда кончается \\r\\n — без них модуль приклеит её к следующей. Вопрос AT+UART? замените на "
                "AT+NAME?.",
                "Every command ends with \\r\\n — without it the module glues it to the next one. Replace the AT+UART? "
                "question with AT+NAME?."}};
    t.explanationRu = "bt_puts(\"AT+NAME=LAB-42\\r\\n\") получает OK, затем AT+NAME? отвечает «+NAME:LAB-42» и OK. Без "
                      "\\r\\n модуль ждёт конца строки и принимает следующую команду как продолжение имени — получится "
                      "«LAB-42AT+NAME?». Настоящий HC-05 входит в командный режим при KEY = 1 на включении и говорит в нём "
                      "на 38 400 бод против 9600 в режиме данных; модуль песочницы в обоих режимах работает на 9600.";
    t.explanationEn = "bt_puts(\"AT+NAME=LAB-42\\r\\n\") is answered OK, then AT+NAME? gives “+NAME:LAB-42” and OK. "
                      "Without the \\r\\n the module waits for the end of the line and takes the next command as the "
                      "rest of the name, becoming “LAB-42AT+NAME?”. A real HC-05 enters command mode with KEY = 1 at "
                      "power-up and talks 38,400 baud there against 9600 in data mode; the sandbox's module uses 9600 "
                      "for both.";
    t.check = checkName;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_bt_cmd", "Bluetooth: команда с телефона", "Bluetooth: a command from the phone", "16.5");
    // The program text is passed twice because both languages are already inside it. The example's
    // id is the same as the task's.
    t.ownExample = std::make_shared<OwnExample>([] {
      return sandbox::SandboxExample{"pr_bt_cmd", Stand::bt, "Практикум: ON и OFF с телефона",
                                     "Practicum: ON and OFF from a phone", kBtCmd, kBtCmd};
    });
    // Describes the first session alone. checkCmd plays a second one as well and introduces it in
    // its own messages.
    t.statementRu = "Телефон шлёт «ON» и «OFF», модуль передаёт их в USART2, а светодиод PC13 не реагирует — в ответ "
                    "приходит «?». Исправьте разбор строки. Проверка запускает программу, подключает телефон и шлёт ON, "
                    "потом OFF: светодиод должен загореться и погаснуть.";
    t.statementEn = "The phone sends “ON” and “OFF”, the module passes them to USART2, yet the PC13 LED does not react "
                    "— the answer is “?”. Fix the line parsing. The check runs the program, connects the phone and sends "
                    "ON, then OFF: the LED has to light up and go out.";
    t.hints = {{"Bluetooth-терминалы заканчивают строку парой \\r\\n. Что лежит в line[] и чему равен len, когда приходит "
                "\\n?",
                "Bluetooth terminals end a line with the pair \\r\\n. What is in line[] and what is len when \\n "
                "arrives?"},
               {"«ON\\r» — это три символа, проверка len == 2 не проходит; \\r в строке не нужен.",
                "“ON\\r” is three characters, the len == 2 test fails; \\r does not belong in the line."}};
    t.explanationRu = "С условием } else if (c != '\\r' && len < 15) «ON» доходит до сравнения двумя символами. Конец "
                      "строки — \\n, а \\r просто пропускается, так что разбор понимает и терминалы, шлющие \\r\\n, и те, "
                      "что шлют только \\n. Обратная ошибка — конец строки по \\r — оставляет \\n в начале следующей "
                      "строки и превращает «OFF» в четыре символа «\\nOFF».";
    t.explanationEn = "With the condition } else if (c != '\\r' && len < 15) “ON” reaches the comparison as two "
                      "characters. The end of line is \\n and \\r is simply skipped, so the parser understands terminals "
                      "that send \\r\\n and those that send only \\n. The opposite mistake, ending the line at \\r, "
                      "leaves \\n at the start of the next line and turns “OFF” into the four characters “\\nOFF”.";
    t.check = checkCmd;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_bt_baud", "Bluetooth: почему модуль молчит", "Bluetooth: why the module is silent", "16.2");
    t.ownExample = std::make_shared<OwnExample>([] {
      return sandbox::SandboxExample{"pr_bt_baud", Stand::bt, "Практикум: модуль молчит",
                                     "Practicum: the module is silent", kBtBaud, kBtBaud};
    });
    // The 100 ms named here is also what checkBaud quotes when too few answers came, and the
    // spacing passed to runCapAt in btRun.
    t.statementRu = "Каждые 100 мс программа шлёт модулю «AT» и зажигает PC13, когда приходит «OK», — но светодиод "
                    "тёмный, а модуль не отвечает. Найдите причину и исправьте код. Проверка запускает программу и читает "
                    "журнал AT-команд модуля и PC13.";
    t.statementEn = "Every 100 ms the program sends “AT” to the module and lights PC13 when “OK” comes back — but the "
                    "LED is dark and the module does not answer. Find the cause and fix the code. The check runs the "
                    "program and reads the module’s AT log and PC13.";
    t.hints = {{"Скорость USART — fPCLK / BRR. На какой шине сидит USART2 и какая у неё частота после "
                "SystemClock_Config()?",
                "The USART rate is fPCLK / BRR. Which bus is USART2 on, and what is its clock after "
                "SystemClock_Config()?"},
               {"USART1 — на APB2 (72 МГц), USART2 и USART3 — на APB1, а она работает не быстрее 36 МГц.",
                "USART1 is on APB2 (72 MHz), USART2 and USART3 on APB1, which runs at 36 MHz at most."}};
    t.explanationRu = "BRR = 72 000 000 / 9600 = 7500 при fPCLK1 = 36 МГц даёт 4800 бод — вдвое медленнее модуля, и он "
                      "видит мусор вместо «AT». Верно 36 000 000 / 9600 = 3750. Ловушка в том, что тот же код работает на "
                      "USART1, поэтому частоту берут всегда от шины своего USART. 8 000 000 / 9600 верно только без "
                      "SystemClock_Config(), когда все шины на 8 МГц.";
    t.explanationEn = "BRR = 72,000,000 / 9600 = 7500 at fPCLK1 = 36 MHz gives 4800 baud, half the module's rate, and "
                      "the module sees garbage instead of “AT”. The right value is 36,000,000 / 9600 = 3750. The trap is "
                      "that the same code works on USART1, so the clock is always that of the USART's own bus; "
                      "8,000,000 / 9600 is right only without SystemClock_Config(), while every bus runs at 8 MHz.";
    t.check = checkBaud;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
