// The lab-4 tasks: the template markers they cut at, the memo key, and the edge cases of
// the Modbus, PID, encoder and stepper checks on their own boards.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "practicum/host.h"
#include "practicum/lab4_tasks.h"
#include "practicum/task.h"
#include "practicum/tpl.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

namespace practicum {
namespace {

using sandbox::Stand;

// A headless session with the task open, as the sandbox opens it.
std::unique_ptr<sandbox::SandboxSession> opened(const char *id) {
  // The stand comes from the task's own record, so the session is prepared on the board that the
  // task's check will measure. Both uses of findTask dereference its result at once, so id has to
  // name an existing task. openTask runs last because it needs the prepared session.
  sandbox::frame::Options opt;
  opt.stand = findTask(id)->stand;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  openTask(*s, *findTask(id));
  return s;
}

// Folds the pass flag and the message into one string, so a single comparison in a test covers
// both and a right text with the wrong outcome still fails. The boxes are the typed answers; tasks
// judged by the program alone leave them empty. The same session can be asked again in the other
// language or after an edit.
std::string verdict(sandbox::SandboxSession &s, const char *id, const std::vector<std::string> &boxes = {},
                    bool ru = false) {
  // The context is built from the session on each call, so a verdict reflects the program and the
  // panel values as they are at that moment.
  const PrVerdict v = runCheck(*findTask(id), prCtx(s), boxes);
  return (v.ok ? "ok: " : "fail: ") + (ru ? v.ru : v.en);
}

// The task's starting program in Russian with each (old, new) replaced.
std::string edited(const char *id, const std::vector<std::pair<std::string, std::string>> &edits) {
  // code(true) gives the Russian text of the program, so the old strings in the tests have to
  // match it to the letter, spaces and Russian comments included. A change in the wording or
  // indentation of a starting program therefore has to be carried over to the edits here.
  return need(tplReplace(findTask(id)->example().code(true), edits));
}

// Opens a new session per call, so nothing from an earlier program, bus exchange or motor run
// carries over to the next verdict. It fixes English and no answer boxes; tests that need Russian,
// typed answers or a panel setting hold a session of their own and call verdict directly.
std::string check(const char *id, const std::string &code) {
  auto s = opened(id);
  s->edit(code);
  return verdict(*s, id);
}

// The lab's programs are put together by cutting a template at a marker string and replacing parts
// of it. A marker that no longer matches would break that, so the test pins the markers and then
// shows that the composed programs really differ from their templates.
TEST(Lab4Templates, MarkersSitAfterTheIncludeAndComposedProgramsDiffer) {
  struct Case {
    const char *id, *marker;
  } cases[] = {{"mb_read", "\nint temp, hum;"}, {"st_fast", "\nint steps = 0;"}, {"pid_p", "\nint main(void)"}};
  for (const Case &c : cases) {
    // The marker is searched for from the include onwards, so a copy of it earlier in the text
    // would not count. The ASSERT comes first because npos is no usable start for the second
    // search.
    const std::string t = l4Tpl(c.id);
    const size_t inc = t.find("#include");
    ASSERT_NE(inc, std::string::npos) << c.id;
    EXPECT_NE(t.find(c.marker, inc), std::string::npos) << c.id;
  }
  // The value 16 is pinned here because the composed P program below has to replace it with 10.
  EXPECT_NE(l4Tpl("pid_p").find("#define KP 16"), std::string::npos);
  // rfind with position 0 can match only at index 0, so the result 0 means "starts with". The
  // verdict tests below use the same form wherever just the beginning of a message is fixed.
  EXPECT_EQ(mbHeadTpl().rfind("#include", 0), 0u);
  EXPECT_NE(mbHeadTpl().find("int mb_request"), std::string::npos);
  // The step counter is the marker at which st_fast is cut, so the shared head has to end before
  // it; a head that held the declaration too would bring a second one into a program composed from
  // both.
  EXPECT_EQ(stHeadTpl().find("int steps"), std::string::npos);
  // Pairs a composed program with the template it is made from. The table stores addresses, which
  // works because these functions return references to strings that outlive the call.
  const std::pair<const std::string *, const char *> composed[] = {
      {&mbTempCode(), "mb_read"}, {&mbRelayCode(), "mb_read"},    {&mbExcCode(), "mb_read"}, {&pidPCode(), "pid_p"},
      {&stFmaxCode(), "st_fast"}, {&stRampCode(), "st_fast"}, {&encPollCode(), "enc_poll"}};
  for (const auto &[code, id] : composed) {
    // A replacement that matched nothing would leave the template unchanged, and the comparison
    // catches that. The include check then shows that the result is still a whole program and not
    // only the part after the cut.
    EXPECT_NE(*code, l4Tpl(id)) << id;
    EXPECT_NE(code->find("#include"), std::string::npos) << id;
  }
  // Both halves are needed: the new gain is present and the old one is gone, so the define was
  // replaced and not added next to the old one.
  EXPECT_NE(pidPCode().find("#define KP 10"), std::string::npos);
  EXPECT_EQ(pidPCode().find("#define KP 16"), std::string::npos);
  // A marker that is not in the template has to throw, so that a stale marker stops the program
  // from being composed instead of giving a wrong piece of text.
  EXPECT_THROW(l4Part("mb_read", "\nno such marker"), std::logic_error);
}

// The memo key is text, so a real number needs one fixed spelling. Whole values get ".0" (30
// becomes 30.0, -1 becomes -1.0), and with an exponent the digit goes before it, so 1e20 becomes
// 1.0e+20 and not 1e+20.0.
TEST(Lab4Key, RealsKeepAFractionalDigit) {
  struct Case {
    double v;
    const char *want;
  } cases[] = {{24.5, "24.5"}, {-1, "-1.0"}, {0, "0.0"}, {30, "30.0"}, {0.1, "0.1"}, {1e20, "1.0e+20"}};
  for (const Case &c : cases) EXPECT_EQ(l4Real(c.v), c.want) << c.v;
  sandbox::Lab4Cfg c;
  c.defaults();
  // Pins the whole key, so a field that is added, dropped or moved shows up here. The order of the
  // fields is part of the key's meaning: several of them hold a plain 0 and could not be told
  // apart otherwise.
  EXPECT_EQ(l4Key(c), "0.0 false 0 0 0 0 -1.0 0 true 0 0 24.5");
  c.knobRpm = 30;
  c.knobBounce = true;
  c.microIdx = 2;
  c.mbTemp = 31.5;
  c.encSrc = sandbox::EncSrc::shaft;
  // The five changed settings land at positions 1, 2, 4, 12 and 3 in the order they are assigned
  // above: the position follows the key's layout, not the order of the assignments. The other
  // seven fields keep their default text, so a setting that leaked into a neighbour would be seen.
  EXPECT_EQ(l4Key(c), "30.0 true 1 2 0 0 -1.0 0 true 0 0 31.5");
}

// Bit n stands for relay n + 1, so 5 = 0b101 gives "1, 3". Only the four low bits have a relay:
// 0x30 sets bits 4 and 5 alone and reads as none, the same as 0. The number lists are equal in
// both languages; only the word for none differs.
TEST(Lab4Modbus, RelayList) {
  struct Case {
    int64_t bits;
    const char *ru, *en;
  } cases[] = {{5, "1, 3", "1, 3"}, {0, "ни одно", "none"}, {0xF, "1, 2, 3, 4", "1, 2, 3, 4"}, {0x30, "ни одно", "none"}};
  for (const Case &c : cases) {
    EXPECT_EQ(relayList(c.bits, true), c.ru);
    EXPECT_EQ(relayList(c.bits, false), c.en);
  }
}

// The answer is the raw register word in hex, in tenths of a degree: 31.5 °C is 315 = 0x013B. The
// wrong answers have hints of their own: 3B01 is the same word with its bytes swapped, 20 is 0x20
// = 32, the temperature in whole degrees, and 13C is one unit off, which shows that the word has
// no tolerance.
TEST(Lab4Modbus, TemperatureWord) {
  auto s = opened("pr_mb_temp");
  struct Case {
    std::vector<std::string> boxes;
    const char *want;
  } cases[] = {{{"13B"}, "ok: Correct: register 0 = 0x013B = 315 — 31.5 °C."},
               {{"3B01"}, "fail: No: the bytes of the word are swapped: register data go high byte first."},
               {{"20"}, "fail: No: that is degrees; you need the register word — in tenths."},
               {{"13C"}, "fail: No: wrong word: look for the slave 1 answer after the request."},
               {{""}, "fail: Fill in all the fields."}};
  // The cases share one session, so a wrong answer must not spoil the verdict on the next one.
  // Each row has at least one box, even the one for a blank answer, so boxes[0] can be read for
  // the failure message.
  for (const Case &c : cases) EXPECT_EQ(verdict(*s, "pr_mb_temp", c.boxes), c.want) << c.boxes[0];
  // The Russian text writes the temperature with a decimal comma, 31,5, while the hex word and the
  // number 315 stay the same.
  EXPECT_EQ(verdict(*s, "pr_mb_temp", {"13B"}, true), "ok: Верно: регистр 0 = 0x013B = 315 — 31,5 °C.");
  // The panel moves the expected word with the temperature; a negative one is two's complement.
  ASSERT_FALSE(sandbox::frame::set(*s, "lab.mbTemp", "-12.5"));
  // The answer that was right a moment ago is now wrong, so the expected word is taken from the
  // current panel value and not kept from the first verdict.
  EXPECT_EQ(verdict(*s, "pr_mb_temp", {"13B"}), "fail: No: wrong word: look for the slave 1 answer after the request.");
  // -12.5 °C is -125 tenths, and 65536 - 125 = 65411 = 0xFF83. The message shows the word unsigned
  // and the temperature signed.
  EXPECT_EQ(verdict(*s, "pr_mb_temp", {"FF83"}), "ok: Correct: register 0 = 0xFF83 = 65411 — -12.5 °C.");
  s->edit("int main(void) { while (1) { delay_ms(100); } }\n");
  // The typed word is right, but this program never talks to the sensor. Without an answer on the
  // bus there is nothing to compare the word with, so the verdict speaks of the run and not of the
  // answer.
  EXPECT_EQ(verdict(*s, "pr_mb_temp", {"FF83"}), "fail: In the 3.1 s of the run the program got no sensor answer — reopen the task.");
  // A master that waits first, then polls every 2 s, is answered within the run.
  s->edit(need(tplReplace(sandbox::localizeTemplate(mbTempCode(), true),
                          {{"  while (1) {", "  delay_ms(2900);\n  while (1) {"}, {"delay_ms(170);", "delay_ms(1970);"}})));
  // With a wait of 2900 ms the first request goes out shortly before the 3.1 s of the run are
  // over, so this case guards the length of the run: a shorter one would miss the only answer.
  EXPECT_EQ(verdict(*s, "pr_mb_temp", {"FF83"}), "ok: Correct: register 0 = 0xFF83 = 65411 — -12.5 °C.");
  // The word is register 0 as the task's program reads it: a request edited to register 1 is named.
  s->edit(need(tplReplace(sandbox::localizeTemplate(mbTempCode(), true), {{"req[3] = 0x00;", "req[3] = 0x01;"}})));
  // FF83 is still the word of register 0, but the edited program asks for register 1, so the right
  // answer is refused and the message points at the program.
  EXPECT_EQ(verdict(*s, "pr_mb_temp", {"FF83"}),
            "fail: The program in the editor was changed and no longer reads register 0 of the sensor as the task's "
            "program does — reopen the task.");
  EXPECT_EQ(verdict(*s, "pr_mb_temp", {"FF83"}, true),
            "fail: Программа в редакторе изменена и читает уже не регистр 0 датчика, как программа задачи, — откройте "
            "задание заново.");
  s->edit(sandbox::localizeTemplate(mbTempCode(), false));
  // The same program with its text localised to English passes as well, so the check goes by what
  // is read over the bus and not by the language of the comments.
  EXPECT_EQ(verdict(*s, "pr_mb_temp", {"FF83"}), "ok: Correct: register 0 = 0xFF83 = 65411 — -12.5 °C.");
}

// Two faults on the bus are told apart here: a request whose CRC the slave rejects, and a frame
// cut short because the driver enable DE drops too early. In both the slave stays silent, so the
// verdict has to name the cause from the frames themselves.
TEST(Lab4Modbus, CrcAndDeVerdicts) {
  const std::string crc = findTask("pr_mb_crc")->example().code(true);
  EXPECT_EQ(check("pr_mb_crc", crc).rfind("fail: 4 CRC errors, 0 answers", 0), 0u);
  // The fixed master polling every 2 s after a wait of its own: two answers come within what the run waits for.
  std::ifstream fixed(std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/pr_mb_crc.c", std::ios::binary);
  // The file is opened as binary and read whole, so its line ends reach the replacements
  // unchanged. The patterns below rely on the exact indentation of this program.
  std::string slow((std::istreambuf_iterator<char>(fixed)), std::istreambuf_iterator<char>());
  slow = need(tplReplace(slow, {{"    delay_ms(170);", "    delay_ms(1970);"}, {"  while (1) {", "  delay_ms(2500);\n  while (1) {"}}));
  // Requests go out at about 2.5 s and 4.5 s, so the run has to wait for the second one. The check
  // in the failure message runs again only when the comparison fails, because gtest evaluates the
  // streamed part only then.
  EXPECT_EQ(check("pr_mb_crc", slow).rfind("ok: ", 0), 0u) << check("pr_mb_crc", slow);
  const std::string tc = findTask("pr_mb_tc")->example().code(true);
  // TXE only says that the data register is empty; the last byte is still in the shift register at
  // that moment. Dropping DE then cuts the byte on the line, and a slave that gets no whole frame
  // does not answer: 4 requests, 4 cut frames, 0 answers.
  EXPECT_EQ(check("pr_mb_tc", tc), "fail: DE drops before the stop bit — 4 cut frames, 0 answers.");
  // DE never dropped: the slave answers into the master's driver.
  const std::string stuck = edited("pr_mb_tc", {{"  GPIOA->BSRR = GPIO_BSRR_BR1;  // DE = 0 — последний", "  // DE = 0 — последний"}});
  // The message starts with a count of collisions that is not pinned here, so the test takes it in
  // two parts: that the check failed, and that the reason given is DE still being up during the
  // answer.
  EXPECT_EQ(check("pr_mb_tc", stuck).rfind("fail: ", 0), 0u);
  EXPECT_NE(check("pr_mb_tc", stuck).find("collisions: DE is still up when the slave answers."), std::string::npos);
  // Whole frames to an address nobody has: no answer and no CRC error.
  const std::string nobody = edited("pr_mb_tc", {{"while (!(USART2->SR & USART_SR_TXE)) { }  //",
                                                  "while (!(USART2->SR & USART_SR_TC)) { }  //"},
                                                 {"req[0] = 0x01;", "req[0] = 0x05;"}});
  // The wait for TC makes the frames whole, and the CRC is computed over the request with address
  // 5 already in it, so it is right too. That leaves neither a cut frame nor a CRC error to blame,
  // and the verdict falls back to "no exchange".
  EXPECT_EQ(check("pr_mb_tc", nobody), "fail: 0 answers, 0 CRC errors: no exchange.");
  // DE held on past TXE for a time: a byte at 9600 baud is 1042 µs, so one bit short of it still
  // cuts the stop bit and just past it does not; TC waited for at the slowest pace after a wait.
  for (const auto &[us, ok] : {std::pair{"938", false}, std::pair{"1000", false}, std::pair{"1060", true}}) {
    // A bit at 9600 baud lasts 104.17 µs. Nine bits, the start bit and the data, end at 937.5 µs,
    // so 938 drops DE right at the start of the stop bit and 1000 within it; 1060 is past the full
    // 1042 µs. The pattern ends with the comment sign so that the comment behind it stays a
    // comment after the edit.
    const std::string held = edited("pr_mb_tc", {{"while (!(USART2->SR & USART_SR_TXE)) { }  //",
                                                  std::string("while (!(USART2->SR & USART_SR_TXE)) { } delay_us(") + us + ");  //"}});
    EXPECT_EQ(check("pr_mb_tc", held).rfind(ok ? "ok: " : "fail: DE drops before the stop bit", 0), 0u) << us;
  }
  const std::string tcSlow = edited("pr_mb_tc", {{"while (!(USART2->SR & USART_SR_TXE)) { }  //", "while (!(USART2->SR & USART_SR_TC)) { }  //"},
                                                 {"    delay_ms(170);", "    delay_ms(1970);"},
                                                 {"  while (1) {", "  delay_ms(2900);\n  while (1) {"}});
  // The requests leave at about 2.9 s and 4.9 s. Two exchanges are enough for a pass, but the run
  // has to be long enough to see them both.
  EXPECT_EQ(check("pr_mb_tc", tcSlow), "ok: Whole frames go out: 2 answers to 2 requests.");
  // Every request: right for the first two, then DE on TXE or a CRC left from another frame.
  const std::string tcThird = edited("pr_mb_tc", {{"void rs485_send(const uint8_t *p, int n) {", "int sent = 0;\nvoid rs485_send(const uint8_t *p, int n) {\n  sent++;"},
                                                  {"  while (!(USART2->SR & USART_SR_TXE)) { }  //", "  if (sent <= 2) while (!(USART2->SR & USART_SR_TC)) { }\n  while (!(USART2->SR & USART_SR_TXE)) { }  //"}});
  // sent counts the calls. The first two wait for TC and go out whole; from the third on only the
  // TXE wait is left and the frame is cut. Of four requests two are answered and two are cut, so a
  // pass on the first answers alone would be wrong.
  EXPECT_EQ(check("pr_mb_tc", tcThird), "fail: DE drops before the stop bit — 2 cut frames, 2 answers.");
  // Starts from the slow version, so the 2500 ms wait before the loop stays while the pace goes
  // back to 170 ms. req[5] is changed after crc16 has run, so from the third request on the CRC
  // belongs to another content of the frame.
  const std::string crcThird = need(tplReplace(slow, {{"  while (1) {", "  int k = 0;\n  while (1) {"},
                                                       {"    delay_ms(1970);", "    delay_ms(170);"},
                                                       {"    uint16_t c = crc16(req, 6);", "    uint16_t c = crc16(req, 6);\n    if (++k > 2) req[5] = 0x03;"}}));
  // Two answers and one CRC error make three requests: the first wrong one is enough to fail, and
  // the two good exchanges before it do not outweigh it.
  EXPECT_EQ(check("pr_mb_crc", crcThird), "fail: 1 CRC error, 2 answers: the slave disagrees with the request CRC and stays silent.");
}

TEST(Lab4Modbus, RelayAndExceptionVerdicts) {
  // The starting program only reads the relay block, so the relay register is never written and
  // the verdict says so instead of talking about a wrong relay state.
  EXPECT_EQ(check("pr_mb_relay", mbRelayCode()), "fail: In the 5.2 s of the run the relays did not change: no write reached the relay block.");
  // Function 16: one register from 0, two bytes, 0x0005 — set without a 06 echo.
  const std::string f16 = edited("pr_mb_relay", {{"    req[0] = 0x02; req[1] = 0x03;\n    req[2] = 0x00; req[3] = 0x00;\n"
                                                  "    req[4] = 0x00; req[5] = 0x01;\n    mb_request(req, 6, 30);",
                                                  "    uint8_t w[11];\n    w[0] = 0x02; w[1] = 0x10; w[2] = 0x00; w[3] = 0x00;\n"
                                                  "    w[4] = 0x00; w[5] = 0x01; w[6] = 0x02; w[7] = 0x00; w[8] = 0x05;\n"
                                                  "    mb_request(w, 9, 30);"}});
  // Function 16 leaves the right value in the register, so a check of the relay state alone would
  // pass it. The task asks for function 06, whose answer repeats the request, and the missing echo
  // gives the other function away. The array has 11 bytes for a 9-byte request, as req has 8 for
  // 6: two over, the size of a Modbus CRC.
  EXPECT_EQ(check("pr_mb_relay", f16),
            "fail: Register 0 = 0x0005: relays 1 and 3 are on, but no 06 echo came — the write did not use function 06.");
  // Relays 1 and 3 on, then relay 3 off again every other write: the state has to hold.
  const std::string blink = edited("pr_mb_relay", {{"  uint8_t req[8];", "  uint8_t req[8];\n  int k = 0;"},
                                                   {"    req[0] = 0x02; req[1] = 0x03;\n    req[2] = 0x00; req[3] = 0x00;\n"
                                                    "    req[4] = 0x00; req[5] = 0x01;",
                                                    "    req[0] = 0x02; req[1] = 0x06;\n    req[2] = 0x00; req[3] = 0x00;\n"
                                                    "    req[4] = 0x00; req[5] = (k++ & 1) ? 0x01 : 0x05;"}});
  // k++ & 1 gives 0x05 on the first write and 0x01 on the second, so relay 3 goes off one loop
  // period later, at 208 ms. The message names the time and the value of the write that broke the
  // state.
  EXPECT_EQ(check("pr_mb_relay", blink),
            "fail: Relays 1 and 3 came on, but at 208 ms register 0 was written 0x0001: the relays have to stay that way.");
  // The right write after a wait of its own, or once every 2 s, passes; one that writes 0x0005
  // four times and then all four relays on, past the first half-second, does not.
  const std::string write5 = "    req[0] = 0x02; req[1] = 0x06;\n    req[2] = 0x00; req[3] = 0x00;\n"
                             "    req[4] = 0x00; req[5] = 0x05;";
  const std::string read0 = "    req[0] = 0x02; req[1] = 0x03;\n    req[2] = 0x00; req[3] = 0x00;\n"
                            "    req[4] = 0x00; req[5] = 0x01;";
  // One variant writes for the first time after 2.9 s, the other repeats the write only every 2 s.
  // Both have to pass, so the run may neither end before a late write nor expect several writes in
  // a short time.
  for (const std::string &late : {edited("pr_mb_relay", {{read0, write5}, {"  while (1) {", "  delay_ms(2900);\n  while (1) {"}}),
                                  edited("pr_mb_relay", {{read0, write5}, {"    delay_ms(170);", "    delay_ms(1970);"}})})
    EXPECT_EQ(check("pr_mb_relay", late), "ok: Relay block register 0 = 0x0005: relays 1 and 3 are on, the 06 echo arrived.");
  const std::string allOnLater = edited("pr_mb_relay", {{"  uint8_t req[8];", "  uint8_t req[8];\n  int k = 0;"},
                                                        {read0, "    req[0] = 0x02; req[1] = 0x06;\n    req[2] = 0x00; req[3] = 0x00;\n"
                                                                "    req[4] = 0x00; req[5] = k++ < 4 ? 0x05 : 0x0F;"}});
  // k++ < 4 lets writes 0 to 3 send 0x05, and the fifth sends 0x0F. At a period of about 208 ms it
  // falls at 4 × 208 = 833 ms, so the check has to go on watching after a long right beginning.
  EXPECT_EQ(check("pr_mb_relay", allOnLater),
            "fail: Relays 1 and 3 came on, but at 833 ms register 0 was written 0x000F: the relays have to stay that way.");
  // Register 0 exists: no exception, even with the answer handled.
  const std::string reg0 = edited("pr_mb_exc", {{"req[3] = 0x10;", "req[3] = 0x00;"},
                                                {"    temp = (rx[3] << 8) | rx[4];",
                                                 "    if (rx[1] & 0x80) err = rx[2]; else temp = (rx[3] << 8) | rx[4];"}});
  // The exception handling in this edit is right, but register 0 exists, so the sensor has no
  // reason to refuse. The handling can't be judged without an exception, and the verdict has to
  // say that instead of passing it.
  EXPECT_EQ(check("pr_mb_exc", reg0).rfind("fail: The sensor never answered with an exception", 0), 0u);
  // The check reads temp and err from the running program by name. This program has temp but not
  // err, so it is stopped by the message about the variables before its silence on the bus
  // matters.
  EXPECT_EQ(check("pr_mb_exc", "int temp;\nint main(void) { while (1) { delay_ms(100); } }\n"),
            "fail: The program has no temp and err variables — reopen the task.");
  // The sensor first answers register 0x10, then falls silent, then answers with the exception,
  // then falls silent again, then fails with 04: err and temp are judged after each stretch.
  const std::string line = "    temp = (rx[3] << 8) | rx[4];";
  // Shared by two rows that reach the same end in different ways: one writes the constant 2, the
  // other takes rx[2]. In a good answer for one register rx[2] is the byte count, also 2, and it
  // is still in the buffer when the next request times out.
  const std::string silentGood =
      "When the sensor fell silent after a good answer (err = 0, temp = 245), err = 2, temp = 245: a time-out is no "
      "exception — the code comes only from an answer with bit 0x80, and with no answer err and temp stay as they were.";
  // handling replaces the line that stores temp; nullptr runs the starting program as it is. An
  // exception answer is 5 bytes, 01 83 02 and the CRC C0 F1, so taking rx[3] and rx[4] as data
  // gives 0xC0F1 = 49393, the number in several messages. The status for exception code 2 is -102,
  // hence the tests against -100. Rows 0, 2 and 4 are used again by index below, so a row put in
  // before them shifts those checks.
  struct Case {
    const char *name, *handling;
    std::string want;
  } cases[] = {
      {"by status", "    if (status < -100) err = rx[2];\n    else if (status > 0) temp = (rx[3] << 8) | rx[4];",
       "ok: err = 2 (“illegal data address”), temp is untouched."},
      {"by the function byte", "    if (rxn >= 5 && (rx[1] & 0x80)) err = -100 - status;\n    else if (rxn >= 7) temp = (rx[3] << 8) | rx[4];",
       "ok: err = 2 (“illegal data address”), temp is untouched."},
      {"code 2 on any failure", "    if (status > 0) temp = (rx[3] << 8) | rx[4];\n    else err = 2;", "fail: " + silentGood},
      {"rx[2] on any failure", "    if (status > 0) temp = (rx[3] << 8) | rx[4];\n    else err = rx[2];", "fail: " + silentGood},
      {"temp cleared", "    if (status < -100) { err = rx[2]; temp = 0; }\n    else if (status > 0) temp = (rx[3] << 8) | rx[4];",
       "fail: err = 2 is right, but temp was 245 and became 0 after the exception: an exception answer carries no "
       "data, temp has to keep its value."},
      {"by the length", "    if (rxn == 5) err = rx[2];\n    else temp = (rx[3] << 8) | rx[4];",
       "fail: When the sensor fell silent after an exception answer (err = 2, temp = 245), err = 2, temp = 49393: a "
       "time-out is no exception — the code comes only from an answer with bit 0x80, and with no answer err and temp "
       "stay as they were."},
      {"the code kept, the bytes taken anyway", "    if (status < -100) err = rx[2];\n    temp = (rx[3] << 8) | rx[4];",
       "fail: err = 2 is right, but temp = 49393: the exception bytes still got into the data."},
      // The code the title quotes written as a constant: the device failure's 04 tells it.
      {"code 2 written for an exception", "    if (status < -100) err = 2;\n    else if (status > 0) temp = (rx[3] << 8) | rx[4];",
       "fail: The sensor answered with exception 04 (“slave device failure”), yet err = 2: the code comes from the "
       "answer's third byte, not a constant 2."},
      {"the code from the status", "    if (status <= -101 && status >= -111) err = -(status + 100);\n    else if (status > 0) temp = (rx[3] << 8) | rx[4];",
       "ok: err = 2 (“illegal data address”), temp is untouched."},
      {"no code kept", "    if (status > 0) temp = (rx[3] << 8) | rx[4];",
       "fail: err = 0, temp = 245 (untouched) — the exception code 2 is needed."},
      {"the starting program", nullptr, "fail: err = 0, temp = 49393 — the exception code 2 and an untouched temp are needed."},
  };
  // The name of the row is printed on failure, since several rows expect the same text and the
  // verdict alone would not tell which one broke.
  for (const Case &c : cases)
    EXPECT_EQ(check("pr_mb_exc", c.handling ? edited("pr_mb_exc", {{line, c.handling}}) : findTask("pr_mb_exc")->example().code(true)), c.want) << c.name;
  // The stretches follow the master's pace: one request every 2 s after a wait of its own is
  // judged as the 200 ms one is, a wrong handling as well; a master that stops is told so.
  const std::string good = cases[0].handling, slowPace = "    delay_ms(1970);";
  // Here each stretch needs a new request before err and temp can be judged, so the stretches have
  // to last until the master has really asked, not for a fixed time.
  EXPECT_EQ(check("pr_mb_exc", edited("pr_mb_exc", {{line, good}, {"    delay_ms(170);", slowPace}, {"  while (1) {", "  delay_ms(2900);\n  while (1) {"}})),
            "ok: err = 2 (“illegal data address”), temp is untouched.");
  // The wrong handling at the slow pace still gets the message about silence, so waiting longer
  // for a request does not make the check more lenient.
  EXPECT_EQ(check("pr_mb_exc", edited("pr_mb_exc", {{line, cases[2].handling}, {"    delay_ms(170);", slowPace}})), "fail: " + silentGood);
  // Four passes of the loop send four requests and then nothing. The numbers fit together: 5.3 s
  // minus 4.4 s puts the last request at about 0.9 s. The handling is right, so only the missing
  // requests can make the check fail.
  EXPECT_EQ(check("pr_mb_exc", edited("pr_mb_exc", {{line, good}, {"  while (1) {", "  for (int k = 0; k < 4; k++) {"}})),
            "fail: The master stopped sending requests: by 5.3 s of the run none new for 4.4 s, while the check waits for "
            "one at least every 2 s.");
  // Both variables exist here, so the check gets past the test for their names and comes to the
  // bus. A master that never sent anything has its own message, apart from the one for a master
  // that stopped.
  EXPECT_EQ(check("pr_mb_exc", "int temp, err;\nint main(void) { while (1) { delay_ms(100); } }\n"),
            "fail: In the 5.4 s of the run the master sent no request onto the bus.");
  // One session serves two programs in turn: edit replaces the program, and the next verdict
  // judges the new one. The rows at index 2 and 4 are taken to cover the Russian text for silence
  // and for a cleared temp.
  auto s = opened("pr_mb_exc");
  s->edit(edited("pr_mb_exc", {{line, cases[2].handling}}));
  EXPECT_EQ(verdict(*s, "pr_mb_exc", {}, true),
            "fail: Когда датчик после верного ответа (err = 0, temp = 245) замолчал, err = 2, temp = 245: таймаут — не "
            "исключение, код берут только из ответа с битом 0x80, а без ответа err и temp не трогают.");
  s->edit(edited("pr_mb_exc", {{line, cases[4].handling}}));
  EXPECT_EQ(verdict(*s, "pr_mb_exc", {}, true),
            "fail: err = 2 верно, но temp был 245, а после исключения стал 0: в ответе-исключении нет данных, temp должен "
            "остаться прежним.");
}

// The task has two conditions at once, an overshoot under 5 % and settling within 50 ms. KI 32
// misses the first with 6.4 %, KI 16 the second with 104 ms, and KI 24 meets both.
TEST(Lab4Pid, TuneEndings) {
  // In the rows with a ramp, 60 changes of 30 rpm take 60 ms to reach 1800, and with two steps the
  // second comes 40 ms after the first. That time counts as settling, so KI 24, good for 36 ms on
  // a clean step, shows 83 and 74 ms there. In the row with the one-way integral the error of -240
  // rpm means a speed of 900 + 240 = 1140 rpm.
  struct Case {
    std::vector<std::pair<std::string, std::string>> edits;
    const char *want;
  } cases[] = {
      {{}, "fail: Overshoot 6.4 %, settling 65 ms: the overshoot is 5 % or more."},
      {{{"#define KI 32", "#define KI 24"}}, "ok: Overshoot 0.1 %, settling 36 ms — both conditions are met."},
      {{{"#define KI 32", "#define KI 16"}}, "fail: Overshoot 0.1 %, settling 104 ms: the overshoot is within the limit, but slower than 50 ms."},
      {{{"setpoint = 1800;", "setpoint = 0;"}, {"setpoint = 900;", "setpoint = 0;"}},
       "fail: No setpoint step in 3.1 s: the program has to set setpoint = 1800."},
      {{{"setpoint = 1800;", "setpoint = 1500;"}, {"setpoint = 900;", "setpoint = 1500;"}},
       "fail: Overshoot 2.8 %, settling 29 ms — but the setpoint is 1500; 1800 is needed."},
      // The step is the one from rest: a later step down to 900 does not replace it.
      {{{"delay_ms(1000);\n    setpoint = 900;", "delay_ms(400);\n    setpoint = 900;"}},
       "fail: Overshoot 6.4 %, settling 65 ms: the overshoot is 5 % or more."},
      {{{"#define KI 32", "#define KI 24"}, {"delay_ms(1000);\n    setpoint = 900;", "delay_ms(400);\n    setpoint = 900;"}},
       "ok: Overshoot 0.0 %, settling 36 ms — both conditions are met."},
      // A setpoint ramped over 60 ms: the settling counts from its first change away from 0.
      {{{"    setpoint = 1800;\n", "    for (int k = 1; k <= 60; k++) { setpoint = 30 * k; delay_ms(1); }\n"}},
       "fail: Overshoot 0.2 %, settling 71 ms: the overshoot is within the limit, but slower than 50 ms."},
      {{{"#define KI 32", "#define KI 24"}, {"    setpoint = 1800;\n", "    for (int k = 1; k <= 60; k++) { setpoint = 30 * k; delay_ms(1); }\n"}},
       "fail: Overshoot 0.1 %, settling 83 ms: the overshoot is within the limit, but slower than 50 ms."},
      // Two steps up, 900 and then 1800 at 40 ms: one step from rest to 1800.
      {{{"#define KI 32", "#define KI 24"}, {"    setpoint = 1800;\n", "    setpoint = 900;\n    delay_ms(40);\n    setpoint = 1800;\n"}},
       "fail: Overshoot 0.1 %, settling 74 ms: the overshoot is within the limit, but slower than 50 ms."},
      // A program that waits first: the step is judged whenever it comes, within the latest start.
      {{{"#define KI 32", "#define KI 24"}, {"  while (1) {\n    setpoint = 1800;", "  delay_ms(2500);\n  while (1) {\n    setpoint = 1800;"}},
       "ok: Overshoot 0.1 %, settling 36 ms — both conditions are met."},
      {{{"#define KI 32", "#define KI 24"}, {"  motor_init();", "  delay_ms(2900);\n  motor_init();"}},
       "ok: Overshoot 0.1 %, settling 36 ms — both conditions are met."},
      {{{"  while (1) {\n    setpoint = 1800;", "  delay_ms(2500);\n  while (1) {\n    setpoint = 1800;"}},
       "fail: Overshoot 6.4 %, settling 65 ms: the overshoot is 5 % or more."},
      // The integral only ever grows: right on the way up, stuck on the program's own step down.
      {{{"#define KI 32", "#define KI 24"}, {"  integ += KI * e;", "  if (e > 0) integ += KI * e;"}},
       "fail: Overshoot 0.1 %, settling 36 ms, but after the step down to 900 rpm the speed never settles within ±5 % "
       "(error -240 rpm): the controller has to follow the setpoint both ways."},
      {{{"#define KP 16", "#define KP 32"}, {"#define KI 32", "#define KI 24"}},
       "ok: Overshoot 3.4 %, settling 32 ms — both conditions are met."},
      // Held at 1800 for good, no step down.
      {{{"#define KI 32", "#define KI 24"}, {"    delay_ms(1000);\n    setpoint = 900;\n    delay_ms(1000);", "    delay_ms(1000);"}},
       "ok: Overshoot 0.1 %, settling 36 ms — both conditions are met."},
  };
  // The row without edits runs the starting program directly; the others go through edited. The
  // numbers come from the simulated motor, so a change in its model or in the way the response is
  // measured moves many of these texts together.
  for (const Case &c : cases)
    EXPECT_EQ(check("pr_pid_tune", c.edits.empty() ? findTask("pr_pid_tune")->example().code(true)
                                                   : edited("pr_pid_tune", c.edits)),
              c.want);
}

// The integral must stop while the output is at a limit, at full duty as well as at zero, and the
// gains have to stay as they are. The cases below separate a real anti-windup from programs that
// lower the overshoot by weakening the controller.
TEST(Lab4Pid, WindupEndings) {
  // Only the start of the message is fixed: the overshoot of the unedited program, which the other
  // cases are measured against.
  EXPECT_EQ(check("pr_pid_aw", findTask("pr_pid_aw")->example().code(true)).rfind("fail: Overshoot 17.2 %", 0), 0u);
  const std::string lowerOnly =
      edited("pr_pid_aw", {{"  integ += KI * e;", "  int u = KP * e + integ / 16;\n  if (u > 0 || e > 0) integ += KI * e;"}});
  // The added condition holds the integral only while u is at or below 0 and e is not positive. On
  // the way up u passes 3600 and the integral goes on growing, so the overshoot stays.
  const std::string v = check("pr_pid_aw", lowerOnly);
  EXPECT_NE(v.find(": the integral still winds up in saturation."), std::string::npos) << v;
  // A smaller KI tames the overshoot too, but the statement keeps the gains.
  EXPECT_EQ(check("pr_pid_aw", edited("pr_pid_aw", {{"#define KI 32", "#define KI 12"}})),
            "fail: Overshoot 0.0 %, error 0 rpm, settling 76 ms — but KP = 16, KI = 12: the gains must stay — keep KP = 16 "
            "and KI = 32 and stop the integral in saturation instead.");
  // The run goes on past the program's step down at 1 s, which pins the output at 0, and ends
  // with a load step at 600 rpm that pins neither limit: there the gains answer on their own.
  const std::string aw = "  int u = KP * e + integ / 16;\n  if ((u < 3600 || e < 0) && (u > 0 || e > 0)) integ += KI * e;";
  // The integral in aw, just above, moves if u is below 3600 or the error pulls it down, and if u
  // is above 0 or the error pushes it up; otherwise it stands still. So it can always leave a
  // limit but never go deeper into it. Back-calculation gets there by correction: at u = 3700 it
  // takes 100 × 16 = 1600 off integ, which brings u back to 3600. Replacements that end in a
  // comment sign turn the rest of the original line into a comment.
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> edits;
    const char *want;
  } cases[] = {
      {"both sides", {{"  integ += KI * e;", aw}}, "ok: Overshoot 0.0 %, error 0 rpm, settling 114 ms — the anti-windup works."},
      // The hint's u passed to pwm before the integral moves: the integral acts a tick later, the gains are the same.
      {"u before the integral", {{"  integ += KI * e;", aw}, {"  pwm(KP * e + integ / 16);", "  pwm(u);"}},
       "ok: Overshoot 0.0 %, error 0 rpm, settling 110 ms — the anti-windup works."},
      {"pwm's own clamp flag",
       {{"  integ += KI * e;", "  static int sat = 0;\n  if (!sat) integ += KI * e;"},
        {"  pwm(KP * e + integ / 16);", "  sat = pwm(KP * e + integ / 16);"}},
       "ok: Overshoot 0.0 %, error 0 rpm, settling 105 ms — the anti-windup works."},
      {"the upper side only",
       {{"  integ += KI * e;", "  int u = KP * e + integ / 16;\n  if (u < 3600 || e < 0) integ += KI * e;"}},
       "fail: Overshoot 0.0 %, error 0 rpm, settling 114 ms — but on the step down to 600 rpm the speed falls 18.4 % of "
       "the step below the setpoint: the integral still winds up at the lower limit, at zero duty."},
      {"the integral clamped to 0…57600",
       {{"  integ += KI * e;", "  integ += KI * e;\n  if (integ > 57600) integ = 57600;\n  if (integ < 0) integ = 0;\n //"}},
       "fail: Overshoot 4.7 %, error 0 rpm, settling 73 ms — but on the step down to 600 rpm the speed falls 5.7 % of the "
       "step below the setpoint: the integral still winds up at the lower limit, at zero duty."},
      {"back-calculation", {{"  integ += KI * e;", "  integ += KI * e;\n  int u = KP * e + integ / 16;\n  if (u > 3600) integ -= (u - 3600) * 16;\n  if (u < 0) integ -= u * 16;\n //"}},
       "ok: Overshoot 0.0 %, error 0 rpm, settling 127 ms — the anti-windup works."},
      {"the integral divided by 64, no anti-windup",
       {{"  integ += KI * e;", "  integ += KI * e; //"}, {"  pwm(KP * e + integ / 16);", "  pwm(KP * e + integ / 64);"}},
       "fail: Overshoot 0.0 %, error 5 rpm, settling 251 ms — but the controller answers a load step at 1.5 s not as "
       "KP = 16 and KI = 32 do: the speed drops by 233 rpm (243 with them) and the summed error is 265 % of theirs. The "
       "gains must stay — keep u = KP·e + integ/16 and stop the integral in saturation instead."},
      {"KP written as 12 in the formula",
       {{"  integ += KI * e;", aw}, {"  pwm(KP * e + integ / 16);", "  pwm(12 * e + integ / 16);"}},
       "fail: Overshoot 0.0 %, error 0 rpm, settling 102 ms — but the controller answers a load step at 1.5 s not as "
       "KP = 16 and KI = 32 do: the speed drops by 272 rpm (243 with them) and the summed error is 100 % of theirs. The "
       "gains must stay — keep u = KP·e + integ/16 and stop the integral in saturation instead."},
      {"no step down", {{"  integ += KI * e;", aw}, {"    setpoint = 600;", "    setpoint = 3120;"}},
       "fail: Overshoot 0.0 %, error 0 rpm, settling 114 ms — but in 6.1 s there is no step down from 3120 to 600: keep main "
       "alternating 3120 and 600 rpm every second, so that the check sees the lower limit too."},
      // A program that waits first, or alternates every 2 s: the load comes half a second after its own step down.
      {"a late start", {{"  integ += KI * e;", aw}, {"  while (1) {", "  delay_ms(2500);\n  while (1) {"}},
       "ok: Overshoot 0.0 %, error 0 rpm, settling 114 ms — the anti-windup works."},
      {"a 2 s alternation", {{"  integ += KI * e;", aw}, {"    delay_ms(1000);\n    setpoint = 600;\n    delay_ms(1000);", "    delay_ms(2000);\n    setpoint = 600;\n    delay_ms(2000);"}},
       "ok: Overshoot 0.0 %, error 0 rpm, settling 114 ms — the anti-windup works."},
      {"a late start, KP written as 12",
       {{"  integ += KI * e;", aw}, {"  pwm(KP * e + integ / 16);", "  pwm(12 * e + integ / 16);"}, {"  while (1) {", "  delay_ms(2500);\n  while (1) {"}},
       "fail: Overshoot 0.0 %, error 0 rpm, settling 102 ms — but the controller answers a load step at 4.0 s not as "
       "KP = 16 and KI = 32 do: the speed drops by 272 rpm (243 with them) and the summed error is 100 % of theirs. The "
       "gains must stay — keep u = KP·e + integ/16 and stop the integral in saturation instead."},
      // Half the gain for a negative error: the load put on does not show it, the load taken off does.
      {"KI halved below the setpoint", {{"  integ += KI * e;", "  int u = KP * e + integ / 16;\n  if ((u < 3600 || e < 0) && (u > 0 || e > 0)) integ += (e < 0 ? KI / 2 : KI) * e;"}},
       "fail: Overshoot 0.0 %, error 0 rpm, settling 114 ms — but when the load is taken off at 1.8 s, the controller "
       "answers not as KP = 16 and KI = 32 do: the speed rises 255 rpm above the setpoint (244 with them) and the summed "
       "error is 162 % of theirs. The gains must stay — keep u = KP·e + integ/16 and stop the integral in saturation instead."},
      {"a late start, no anti-windup", {{"  while (1) {", "  delay_ms(2500);\n  while (1) {"}},
       "fail: Overshoot 17.2 %, error 0 rpm, settling 232 ms: the integral still winds up in saturation."},
  };
  // The load step follows the program's own timing: 1.5 s in the plain case becomes 4.0 s after a
  // wait of 2.5 s. Changed gains are seen from the response even where the defines are untouched:
  // with 12 in the formula the speed drops by 272 rpm instead of 243.
  for (const Case &c : cases) EXPECT_EQ(check("pr_pid_aw", edited("pr_pid_aw", c.edits)), c.want) << c.name;
}

// The model gives an error of 879 rpm. 900 is 2.4 % above it and passes the ±3 % tolerance; 920 is
// 4.7 % above, shown as 5 %. 1521 is 2400 - 879, the speed itself, and gets a hint instead of a
// percentage.
TEST(Lab4Pid, ErrorAnswers) {
  auto s = opened("pr_pid_perr");
  struct Case {
    const char *box, *ru, *en;
  } cases[] = {{"879", "ok: Верно: r / (1 + K·Kp) даёт 879 об/мин.", "ok: Correct: r / (1 + K·Kp) gives 879 rpm."},
               {"900", nullptr, "ok: Correct: r / (1 + K·Kp) gives 879 rpm."},
               {"920", "fail: Не совпало: на 5 % больше, чем по модели. Допуск ±3 %.",
                "fail: No match: 5 % too high. Tolerance ±3 %."},
               {"1521", nullptr, "fail: That is the speed; you need the error: the setpoint minus the speed."}};
  for (const Case &c : cases) {
    EXPECT_EQ(verdict(*s, "pr_pid_perr", {c.box}), c.en);
    // A null ru means that the row checks only the English text.
    if (c.ru) {
      EXPECT_EQ(verdict(*s, "pr_pid_perr", {c.box}, true), c.ru);
    }
  }
}

// The formula behind the answer and the simulated motor are two separate sources of the same
// number. The test runs the P program and asks that they agree within 3 %, the tolerance given to
// the student; otherwise someone who measured the error on the stand could be told it is wrong.
TEST(Lab4Pid, TheFixedReferenceMatchesTheMotorModel) {
  const auto m = prPidRun(sandbox::localizeTemplate(pidPCode(), true));
  // Has to stop the test, because the result is dereferenced in the next lines.
  ASSERT_TRUE(m);
  EXPECT_DOUBLE_EQ(m->target, 2400);
  EXPECT_NEAR(m->error, prPidErrRef(), 0.03 * prPidErrRef());
}

// The limit is found from the model, so the test does not fix its value, only that it lies between
// a rate that starts, 300, and one that does not, 1600.
TEST(Lab4Steps, StartRate) {
  EXPECT_TRUE(prStStarts(300));
  EXPECT_FALSE(prStStarts(1600));
  const int ref = prStFmax();
  EXPECT_GT(ref, 300);
  EXPECT_LT(ref, 1600);
  // A second call has to give the same number, because the answers below are computed from ref
  // while the check gets its own.
  EXPECT_EQ(prStFmax(), ref);
  auto s = opened("pr_st_fmax");
  const std::string r = std::to_string(ref);
  // Integer division rounds down, so this answer is at most 10 % too high and stays within the
  // tolerance.
  EXPECT_EQ(verdict(*s, "pr_st_fmax", {std::to_string(ref * 11 / 10)}).rfind("ok: Correct: the model starts up to ≈ " + r, 0), 0u);
  // Here rounding down would go past the lower edge, and the + 1 brings the answer back. With a
  // ref of 1005, for example, 1005 * 9 / 10 is 904, which is 10.05 % low, while 905 is within 10
  // %.
  EXPECT_EQ(verdict(*s, "pr_st_fmax", {std::to_string(ref * 9 / 10 + 1)}).rfind("ok: ", 0), 0u);
  EXPECT_EQ(verdict(*s, "pr_st_fmax", {std::to_string(ref * 12 / 10)}), "fail: No match: 20 % too high. Tolerance ±10 %.");
  // No boxes at all gets the same message as an empty one, so the check must not index into the
  // list before it has looked at its size.
  EXPECT_EQ(verdict(*s, "pr_st_fmax", {}), "fail: Fill in all the fields.");
}

// The ramp has to keep all 3200 steps and still finish within 2.6 s, so it can fail from both
// sides: too steep and steps are lost, too gentle and the time runs out.
TEST(Lab4Steps, RampEndings) {
  EXPECT_NE(check("pr_st_ramp", stRampCode()).find(": the field slips — the ramp is too steep or there is no braking."),
            std::string::npos);
  // The hint's ramp 300 + a·k steps/s; the time counts from the first pulse, whenever the program starts.
  const auto ramp = [](int a, int waitMs) {
    // k is the distance to the nearer end of the move, so the speed rises and falls symmetrically
    // and the motor brakes as it started. With a = 6 the pause is 1000000 / 300 = 3333 µs at k = 0
    // and 1000000 / 900 = 1111 µs at k = 100. p is a period, so p < FAST would mean faster than
    // allowed and is held at FAST.
    std::vector<std::pair<std::string, std::string>> e = {
        {"  return FAST;", "  int k = i < STEPS - 1 - i ? i : STEPS - 1 - i;\n  int p = 1000000 / (300 + " +
                               std::to_string(a) + " * k);\n  return p < FAST ? FAST : p;\n  return FAST;"}};
    // The program already waits 50 ms, so that value needs no edit.
    if (waitMs != 50) e.push_back({"  delay_ms(50);", "  delay_ms(" + std::to_string(waitMs) + ");"});
    return edited("pr_st_ramp", e);
  };
  // a = 3 ends at 2.58 s, just inside the limit of 2.6 s, and a = 2 at 2.87 s, outside it. The
  // rows with a wait of 2500 ms have to give the same text as those with 50, to the hundredth of a
  // second.
  struct Case {
    int a, waitMs;
    const char *want;
  } cases[] = {
      {6, 50, "ok: 3200 pulses, the last 2.29 s after the first, 0 steps lost — clean and on time."},
      {6, 2500, "ok: 3200 pulses, the last 2.29 s after the first, 0 steps lost — clean and on time."},
      {3, 50, "ok: 3200 pulses, the last 2.58 s after the first, 0 steps lost — clean and on time."},
      {2, 50, "fail: 3200 pulses, the last 2.87 s after the first, 0 steps lost: no loss, but longer than 2.6 s — the ramp is too slow."},
      {2, 2500, "fail: 3200 pulses, the last 2.87 s after the first, 0 steps lost: no loss, but longer than 2.6 s — the ramp is too slow."},
  };
  for (const Case &c : cases) EXPECT_EQ(check("pr_st_ramp", ramp(c.a, c.waitMs)), c.want) << c.a << " " << c.waitMs;
  // Still pulsing 3.6 s after the first pulse: too slow, however it would end.
  const std::string v = check("pr_st_ramp", ramp(1, 50));
  // The number of pulses at the moment the check gives up is not fixed, so only the start and the
  // end of the message are compared.
  EXPECT_EQ(v.rfind("fail: ", 0), 0u) << v;
  EXPECT_NE(v.find(" — and the pulses are still coming: the ramp is too slow; 3200 pulses within 2.6 s are needed."), std::string::npos) << v;
  // Shorter moves are quicker and easier to do without loss, so the count is checked as well: 3000
  // pulses fail whatever their time.
  const std::string fewer = edited("pr_st_ramp", {{"#define STEPS 3200", "#define STEPS 3000"}});
  EXPECT_EQ(check("pr_st_ramp", fewer).rfind("fail: 3000 pulses, the last ", 0), 0u);
  EXPECT_NE(check("pr_st_ramp", fewer).find(" — 3200 pulses within 2.6 s are needed."), std::string::npos);
  auto s = opened("pr_st_ramp");
  // Without the call to step the rest of the program still runs, but there is no first pulse to
  // count the time from. The check has to stop waiting after 3 s and say so, without a time or a
  // loss figure.
  s->edit(edited("pr_st_ramp", {{"    step();\n", "\n"}}));
  EXPECT_EQ(verdict(*s, "pr_st_ramp"), "fail: No STEP pulse in 3 s — 3200 pulses within 2.6 s are needed.");
  EXPECT_EQ(verdict(*s, "pr_st_ramp", {}, true), "fail: За 3 с ни одного импульса STEP — а нужно 3200 импульсов за 2,6 с.");
}

// The speed is counted in full steps, pulses divided by the driver's factor. MICRO 1 sends 100
// pulses/s, which is 12.5 steps/s at ×8. MICRO 8 sends 800, which is 800 steps/s at ×1, 400 at ×2
// and 100 at ×8. Only the panel and the program changed together give the old speed.
TEST(Lab4Steps, MicroEndings) {
  struct Case {
    const char *idx;
    int micro;
    const char *want;
  } cases[] = {{"2", 1, "fail: Driver ×8, 12.5 steps in 1 s — 8 times slower than 100 steps/s."},
               {"0", 8, "fail: Driver ×1, 800.0 steps in 1 s: the driver is not at ×8 — switch it in the panel."},
               {"1", 8, "fail: Driver ×2, 400.0 steps in 1 s: the driver is not at ×8 — switch it in the panel."},
               {"2", 8, "ok: Driver ×8, 100.0 steps in 1 s — the same speed, smooth motion."}};
  for (const Case &c : cases) {
    auto s = opened("pr_st_micro");
    // The panel takes the index of the factor and not the factor: 0 is ×1, 1 is ×2 and 2 is ×8.
    // set gives back something true on an error, hence ASSERT_FALSE.
    ASSERT_FALSE(sandbox::frame::set(*s, "lab.microIdx", c.idx));
    // The program starts with MICRO 1, so that row runs it unedited.
    if (c.micro != 1) s->edit(edited("pr_st_micro", {{"#define MICRO 1", "#define MICRO " + std::to_string(c.micro)}}));
    EXPECT_EQ(verdict(*s, "pr_st_micro"), c.want) << c.idx << " " << c.micro;
  }
  // At ×8 with MICRO 8: a program that waits first is measured from its first pulse; the speed has to hold.
  struct Edit {
    const char *name, *from, *to, *want;
  } edits[] = {
      {"a late start", "  GPIOB->BSRR = GPIO_BSRR_BS0;\n", "  GPIOB->BSRR = GPIO_BSRR_BS0;\n  delay_ms(2500);\n",
       "ok: Driver ×8, 100.0 steps in 1 s — the same speed, smooth motion."},
      {"stops after 800 pulses", "  while (1) {\n    step();", "  while (steps < 800) {\n    step();",
       "fail: Driver ×8, 100.0 steps in the first second but 0.0 in the next: the speed of 100 steps/s has to hold."},
      {"halves its pace after 800 pulses", "    delay_us(10000 / MICRO - 2);", "    delay_us((steps > 800 ? 20000 : 10000) / MICRO - 2);",
       "fail: Driver ×8, 100.0 steps in the first second but 50.0 in the next: the speed of 100 steps/s has to hold."},
      {"DIR low", "  GPIOB->BSRR = GPIO_BSRR_BS0;\n", "  GPIOB->BSRR = GPIO_BSRR_BR0;\n",
       "fail: Driver ×8, -100.0 steps in 1 s — the shaft turns the other way: keep DIR = 1 as it was."},
  };
  for (const Edit &e : edits) {
    auto s = opened("pr_st_micro");
    ASSERT_FALSE(sandbox::frame::set(*s, "lab.microIdx", "2"));
    s->edit(edited("pr_st_micro", {{"#define MICRO 1", "#define MICRO 8"}, {e.from, e.to}}));
    EXPECT_EQ(verdict(*s, "pr_st_micro"), e.want) << e.name;
  }
  // A motor that makes no step gets no factor.
  auto s = opened("pr_st_micro");
  // The driver is at ×8 while MICRO stays 1. With no pulses the speed would be 0, and a message
  // saying how many times slower that is would divide by it, so the text speaks of a motor that
  // does not move.
  ASSERT_FALSE(sandbox::frame::set(*s, "lab.microIdx", "2"));
  s->edit(edited("pr_st_micro", {{"    step();\n", "\n"}}));
  EXPECT_EQ(verdict(*s, "pr_st_micro"), "fail: Driver ×8, no STEP pulse in 3 s — the motor does not move.");
  EXPECT_EQ(verdict(*s, "pr_st_micro", {}, true), "fail: Драйвер ×8, за 3 с ни одного импульса STEP — двигатель не вращается.");
  // The reference is measured from the model and should come out at the 100 steps/s that the
  // messages quote, within 2.
  EXPECT_NEAR(prStMicroRef(), 100, 2);
}

TEST(Lab4Steps, EncoderWithoutCount) {
  // The variable timer is there but count is not, so the check has to look for the name it judges
  // and not for just any variable.
  EXPECT_EQ(check("pr_enc_timer", "int timer;\nint main(void) { while (1) { delay_ms(100); } }\n"),
            "fail: The program has no count variable — reopen the task.");
}

// The knob also turns back past zero: the timer's count read without the sign wraps.
TEST(Lab4Steps, EncoderCountTurnedBack) {
  // This is the part of the starting program that counts edges of the contact, bounce included,
  // and then copies the timer. The cases cut it out as one piece and put their own way of setting
  // count in its place.
  const std::string fromTimer = "      count++;\n    }\n    prev = a;\n    timer = (int16_t)TIM2->CNT / 4;";
  // One detent is 4 timer counts, so 20 detents back leave the 16-bit counter at 65536 - 80 =
  // 65456. Read unsigned, 65456 / 4 = 16364, the number in the messages; read as int16_t it is
  // -80, and -80 / 4 = -20. A cast after the division comes too late, because 16364 fits in 16
  // bits and stays as it is. The last row keeps the value with the larger square: at -10 it
  // compares 100 with 400 and stays at -20.
  struct Case {
    const char *count, *want;
  } cases[] = {
      {"(int16_t)TIM2->CNT / 4", "ok: In 2 s the knob made 20 detents, count = 20: the bounce does no harm."},
      {"(int)(short)TIM2->CNT / 4", "ok: In 2 s the knob made 20 detents, count = 20: the bounce does no harm."},
      {"TIM2->CNT / 4",
       "fail: Turned back, the knob made 20 detents in 2 s, so count should be -20, yet it is 16364: turning back, the "
       "TIM2 counter wraps from 0 to 65535 — read it as (int16_t)."},
      {"(uint16_t)TIM2->CNT / 4",
       "fail: Turned back, the knob made 20 detents in 2 s, so count should be -20, yet it is 16364: turning back, the "
       "TIM2 counter wraps from 0 to 65535 — read it as (int16_t)."},
      // The cast after the division sees a quotient that is already positive.
      {"(int16_t)(TIM2->CNT / 4)",
       "fail: Turned back, the knob made 20 detents in 2 s, so count should be -20, yet it is 16364: the (int16_t) comes "
       "after the division — the quotient of 65535 / 4 is already positive and fits in 16 bits. Cast the counter before "
       "dividing: (int16_t)TIM2->CNT / 4."},
      {"(int16_t)TIM2->CNT >> 2", "ok: In 2 s the knob made 20 detents, count = 20: the bounce does no harm."},
      // The largest count either way kept: right while the knob turns one way only.
      {"((int16_t)TIM2->CNT / 4) * ((int16_t)TIM2->CNT / 4) > count * count ? (int16_t)TIM2->CNT / 4 : count",
       "fail: The knob turned back 20 detents, then forward 10 detents at half the speed, to -10, yet count = -20, still 2.1 s "
       "after it stopped: count has to follow the knob both ways."},
  };
  for (const Case &c : cases) {
    // timer keeps its correct signed reading in all rows, so only the expression for count differs
    // and the verdict can depend on nothing else.
    const std::string code = edited("pr_enc_timer", {{fromTimer, "    }\n    prev = a;\n    timer = (int16_t)TIM2->CNT / 4;\n"
                                                                 "    count = " + std::string(c.count) + ";"}});
    EXPECT_EQ(check("pr_enc_timer", code), c.want) << c.count;
  }
  // count read every 250 ms, every second or every 2 s: the knob stops and the run waits for count to follow.
  for (const char *pause : {"    delay_ms(250);\n", "    delay_ms(1000);\n", "    delay_ms(2000);\n"})
    EXPECT_EQ(check("pr_enc_timer", edited("pr_enc_timer", {{fromTimer, "    }\n    prev = a;\n    count = (int16_t)TIM2->CNT / 4;\n" + std::string(pause)}})),
              "ok: In 2 s the knob made 20 detents, count = 20: the bounce does no harm.")
        << pause;
  // The timer started a second late: the knob rests while a program may still be starting.
  EXPECT_EQ(check("pr_enc_timer", edited("pr_enc_timer", {{"  encoder_init();", "  delay_ms(1000);\n  encoder_init();"},
                                                          {fromTimer, "    }\n    prev = a;\n    count = (int16_t)TIM2->CNT / 4;"}})),
            "ok: In 2 s the knob made 20 detents, count = 20: the bounce does no harm.");
  // Counting from the timer only after 1.5 s: the run turned back lasts as long as the forward one.
  EXPECT_EQ(check("pr_enc_timer", edited("pr_enc_timer", {{"  int prev = GPIOA->IDR & 1;", "  delay_ms(1500);\n  int prev = GPIOA->IDR & 1;"},
                                                          {fromTimer, "    }\n    prev = a;\n    count = (int16_t)TIM2->CNT / 4;"}})),
            "ok: In 2 s the knob made 20 detents, count = 20: the bounce does no harm.");
  // Checks the Russian texts for the two mistakes with the sign: no cast at all, and a cast that
  // comes after the division.
  auto s = opened("pr_enc_timer");
  s->edit(edited("pr_enc_timer", {{fromTimer, "    }\n    prev = a;\n    count = TIM2->CNT / 4;"}}));
  EXPECT_EQ(verdict(*s, "pr_enc_timer", {}, true),
            "fail: Назад за 2 с ручка сделала 20 щелчков, count должен стать -20, а он 16364: счётчик TIM2 при "
            "повороте назад переходит через ноль к 65535 — читайте его как (int16_t).");
  // Written with short and a shift instead of int16_t and / 4, yet the advice is the same: the
  // check recognises the late cast by its effect or its place, not by one fixed spelling.
  s->edit(edited("pr_enc_timer", {{fromTimer, "    }\n    prev = a;\n    count = (short)(TIM2->CNT >> 2);"}}));
  EXPECT_EQ(verdict(*s, "pr_enc_timer", {}, true),
            "fail: Назад за 2 с ручка сделала 20 щелчков, count должен стать -20, а он 16364: (int16_t) стоит после "
            "деления — частное 65535 / 4 уже положительно и в 16 бит влезает. Приводите счётчик до деления: "
            "(int16_t)TIM2->CNT / 4.");
}

}  // namespace
}  // namespace practicum
