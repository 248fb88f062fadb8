/*
 * Runs the lab 6 example programs end to end and compares what they print, count and hint with
 * fixed results. ExRun carries most tests: it finds an example by id, prepares a session with that
 * example's bench setup, runs its code for a given simulated time and gathers hint keys; tests
 * then read program globals, terminal text or the bench model. Two tests inspect the catalogue and
 * template text without running anything. The capture tests build their own programs and compare
 * the timer's captured ticks with the edge log of the same pin, so capture has to be enabled
 * before the run.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "board/machine.h"
#include "board/periph_terminal.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/lab_chain.h"
#include "lab/mpu6050.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

// Order matters: the catalogue test compares this list with the examples of the keypad, buzzer,
// DHT22 and MPU6050 stands, taken in that order. A new example needs its id at the matching place
// here and an entry in lab6Setups.
const std::vector<std::string> kIds = {
    "kp_scan",   "kp_lock",   "kp_ghost",   "kp_nodebounce", "kp_nodelay", "kp_pushpull", "bz_tone",
    "bz_scale",  "bz_melody", "bz_siren",   "bz_active",     "bz_quiet",   "bz_ultra",    "dht_read",
    "dht_tim",   "dht_short", "dht_thresh", "dht_sign",      "dht_fast",   "mpu_whoami",  "mpu_accel",
    "mpu_gyro",  "mpu_comp",  "mpu_sleep",  "mpu_range",     "mpu_bytes"};

// An example under its bench setup on a fresh session, run as the sandbox runs it.
struct ExRun {
  // Stays null when the lookup or the preparation fails. The accessors below dereference it
  // unchecked, so a test that wants a clean stop asserts it first.
  std::unique_ptr<SandboxSession> s;
  std::set<std::string> keys;
  // Uses EXPECT with early returns because gtest's ASSERT macros cannot be used in a constructor.
  // An error message from the run fails the test here, so even the mistake examples must run
  // without one; their hints arrive as messages with a key.
  ExRun(const std::string &id, bool ru, int64_t ms) {
    const SandboxExample *e = findExample(id);
    EXPECT_NE(e, nullptr) << id;
    if (!e) return;
    std::string error;
    s = frame::prepare({e->stand, ru, id, {}}, error);
    EXPECT_TRUE(s) << error;
    if (!s) return;
    auto r = frame::run(*s, e->code(ru), ms);
    for (auto &m : r.messages) {
      if (m.key) keys.insert(*m.key);
      EXPECT_NE(m.kind, MsgKind::error) << id << ": " << m.en;
    }
  }
  // The fallback is far from the expected values, so a missing global cannot pass for a real 0, as
  // in the check that az is 0 while the sensor sleeps.
  int64_t global(const char *name) { return s->machine ? s->machine->global(name).value_or(-999999) : -999999; }
  std::string terminal() {
    auto *t = dynamic_cast<TerminalDevice *>(s->board->periph(Periph::terminal));
    return t ? t->text() : std::string();
  }
  // T has to be the bench class of the example's stand, since the cast result is dereferenced
  // unchecked. The reference points into the session and ends with this ExRun.
  template <class T>
  T &dev() {
    return *dynamic_cast<T *>(s->board->ext.get());
  }
};

TEST(Lab6Examples, CatalogueOrderAndSetups) {
  std::vector<std::string> ids;
  for (Stand st : {Stand::keypad, Stand::buzzer, Stand::dht22, Stand::mpu6050})
    for (auto &e : examplesFor(st)) {
      ids.push_back(e.id);
      EXPECT_EQ(e.codeRu, e.codeEn) << e.id;  // one bilingual template
      // rfind with position 0 is a "starts with" test. A title marked as a mistake in one language
      // must be marked in the other too.
      EXPECT_EQ(e.titleRu.rfind("Ошибка: ", 0) == 0, e.titleEn.rfind("Error: ", 0) == 0) << e.id;
      EXPECT_TRUE(lab6Setups().count(e.id)) << e.id;
    }
  EXPECT_EQ(ids, kIds);
  EXPECT_EQ(findExample("kp_scan")->titleEn, "A keypad scan and 20 ms debounce");
  EXPECT_EQ(findExample("dht_read")->titleRu, "Чтение DHT22 по DWT");
  EXPECT_EQ(findExample("mpu_whoami")->titleEn, "MPU6050: WHO_AM_I and sleep");
  EXPECT_EQ(findExample("bz_tone")->titleRu, "Тон 1 кГц на TIM1");
}

// What the practicum cuts out of the templates: each marker after the first "#include".
TEST(Lab6Examples, PracticumLinesArePresent) {
  // Searching from the include means that the same text in a leading comment does not count, and a
  // template without any include fails.
  auto after = [](const char *id, const std::string &marker) {
    const std::string &t = findExample(id)->codeRu;
    const size_t inc = t.find("#include");
    return inc != std::string::npos && t.find(marker, inc) != std::string::npos;
  };
  // The leading newline pins a marker to the start of a line, so an indented or commented copy
  // does not match. The kp_lock marker below also fixes the exact indentation, so reformatting
  // that template fails here.
  EXPECT_TRUE(after("bz_tone", "\nint main(void)"));
  EXPECT_TRUE(after("mpu_sleep", "\nint ax, ay, az;"));
  EXPECT_TRUE(after("mpu_accel", "\nint roll, pitch;"));
  EXPECT_TRUE(after("kp_lock", "        }\n        len = 0;\n    } else if"));
  EXPECT_TRUE(after("kp_lock", "const char *code = \"5807\";"));
  const std::string &tone = findExample("bz_tone")->codeRu;
  const size_t main = tone.find("\nint main(void)");
  // A missing function fails as well: find then gives npos, the largest size_t, which is not less
  // than the position of main.
  for (const char *f : {"void bz_init(void)", "void tone(int hz)"}) EXPECT_LT(tone.find(f), main) << f;
  for (const char *id : {"mpu_sleep", "mpu_accel"}) {
    const std::string &t = findExample(id)->codeRu;
    // The cut point differs per template. Were it missing, end would be npos and the comparisons
    // below would pass for helpers that exist; the marker checks above catch that case.
    const size_t end = t.find(std::string(id) == "mpu_sleep" ? "\nint ax, ay, az;" : "\nint roll, pitch;");
    for (const char *f : {"void term_init(void)", "void tx(char c)", "void say(const char *s)", "void say_int(int v)",
                          "void say_fix(int v, int k)", "#define MPU 0x68", "void bus_init(void)", "int bus_addr(",
                          "void bus_byte(", "void mpu_set(", "uint8_t buf[14];", "int mpu_get(", "int word(int i)"})
      EXPECT_LT(t.find(f), end) << id << ": " << f;
  }
  const std::string &accel = findExample("mpu_accel")->codeRu;
  EXPECT_LT(accel.find("int atan2_cd(int y, int x)"), accel.find("\nint roll, pitch;"));
  EXPECT_LT(accel.find("int isqrt(int v)"), accel.find("\nint roll, pitch;"));
}

// Every example runs a simulated second in both languages without a fault (the DHT22
// programs wait that second out, so theirs get a first poll too); the mistake examples
// raise their hints.
TEST(Lab6Examples, RunOneSecondAndRaiseTheirHints) {
  const std::map<std::string, std::string> must = {{"kp_pushpull", "kp-short"}, {"dht_short", "dht-short"},
                                                   {"mpu_sleep", "mpu-sleep"},  {"bz_quiet", "buz-quiet"},
                                                   {"bz_ultra", "buz-ultra"}};
  // The full set of hints watched for. An example may raise just the one paired with it above, so
  // a hint leaking into an unrelated example fails too.
  const std::set<std::string> lab6Keys = {"kp-short", "kp-float", "dht-short", "dht-fast", "dht-boot", "dht-pp",
                                          "mpu-sleep", "buz-active-pwm", "buz-ultra", "buz-quiet"};
  for (const auto &id : kIds)
    for (bool ru : {true, false}) {
      ExRun r(id, ru, id.rfind("dht_", 0) == 0 ? 1100 : 1000);
      ASSERT_TRUE(r.s);
      ASSERT_TRUE(r.s->machine) << id;
      EXPECT_NE(r.s->machine->state, VmState::error) << id;
      auto it = must.find(id);
      for (const std::string &k : lab6Keys) {
        if (it != must.end() && k == it->second) {
          EXPECT_TRUE(r.keys.count(k)) << id << " " << k;
        } else if (id != "dht_fast") {
          // dht_fast is exempt in this short run; its hint is checked over 1600 ms in
          // DhtMistakesPrintWrongResults.
          EXPECT_FALSE(r.keys.count(k)) << id << " " << k;
        }
      }
    }
}

TEST(Lab6Examples, KeypadMistakesAndGhost) {
  ExRun scan("kp_scan", false, 3000);
  EXPECT_EQ(scan.terminal(), "keypad\n1 5 9 D * 0 ");
  EXPECT_EQ(scan.global("count"), 6);

  ExRun bounce("kp_nodebounce", false, 3000);
  EXPECT_GT(bounce.global("count"), 6);  // the bounce prints extra characters
  EXPECT_NE(bounce.terminal(), "keypad\n159D*0");

  ExRun delay("kp_nodelay", false, 3000);
  const std::string t = delay.terminal();
  // One press shows up as two keys in the same column, the second a row lower: 1 then 4, 5 then 8.
  // In the model a released row stays low for 86 ticks, about 1.2 µs, so a column read sooner can
  // still see the previous row.
  EXPECT_NE(t.find("1 4 "), std::string::npos) << t;
  EXPECT_NE(t.find("5 8 "), std::string::npos) << t;

  ExRun ghost("kp_ghost", false, 1600);
  auto view = ghost.dev<KeypadBench>().scanView();
  // Keys are numbered 4 * row + column, so 5 is row 1, column 1. The scan shows it closed although
  // nobody presses it: without diodes, three pressed corners of a rectangle connect the fourth.
  EXPECT_TRUE(view[5]);
  EXPECT_FALSE(ghost.dev<KeypadBench>().down[5]);
  EXPECT_EQ(ghost.global("seen"), 4);

  ExRun push("kp_pushpull", false, 1500);
  EXPECT_GT(push.dev<KeypadBench>().shorts, 0);

  ExRun lock("kp_lock", false, 3300);
  // The setup's own key script gives two wrong entries, one of three digits and one of four, so
  // opened stays 0.
  EXPECT_EQ(lock.terminal(), "code?\n***\nERR\n****\nERR\n");
  EXPECT_EQ(lock.global("opened"), 0);
}

// The lock opens for 5807 only: 1 2 3 #, 5 8 0 7 #, 5 8 0 9 #, 300 ms apart.
TEST(Lab6Examples, LockOpensForItsCode) {
  std::string script;
  const int keys[] = {0, 1, 2, 14, 5, 9, 13, 8, 14, 5, 9, 13, 10, 14};
  // Each entry is press time in ms, key number and hold time in ms: the first is 400:0:120, the
  // second 700:1:120 and the last 4300:14:120. Key numbers are positions, not digits: 5, 9, 13, 8
  // are the keys 5, 8, 0, 7, and 14 is #.
  for (int i = 0; i < 14; ++i) script += (i ? "," : "") + std::to_string(400 + 300 * i) + ":" + std::to_string(keys[i]) + ":120";
  std::string error;
  auto s = frame::prepare({Stand::keypad, false, std::string("kp_lock"), {{"lab.lab6.keyScript", script}}}, error);
  ASSERT_TRUE(s) << error;
  // The last key goes down at 4300 ms and is released at 4420 ms, so 4900 ms leaves time for the
  // final verdict to be printed.
  frame::run(*s, findExample("kp_lock")->code(false), 4900);
  auto *t = dynamic_cast<TerminalDevice *>(s->board->periph(Periph::terminal));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text(), "code?\n***\nERR\n****\nOPEN\n****\nERR\n");
  EXPECT_EQ(s->machine->global("opened").value_or(-1), 1);
}

TEST(Lab6Examples, DhtMistakesPrintWrongResults) {
  ExRun read("dht_read", false, 1600);
  EXPECT_EQ(read.terminal(), "H=55.0% T=23.4C\n");
  ExRun thresh("dht_thresh", false, 1600);
  EXPECT_EQ(thresh.terminal(), "checksum error\n");
  ExRun sign("dht_sign", false, 1600);
  // The sensor sends the magnitude 123 (0x7B) with bit 15 as the sign. Taken as a plain number,
  // 0x807B is 32891, printed in tenths as 3289.1.
  EXPECT_EQ(sign.terminal(), "T=3289.1C\n");  // -12.3 °C read as 0x807B
  ExRun fast("dht_fast", false, 1600);
  EXPECT_TRUE(fast.keys.count("dht-fast"));
  EXPECT_GE(fast.dev<Dht22Bench>().fastPolls, 1);
}

TEST(Lab6Examples, MpuBytesTearsAndSleepReadsZeros) {
  ExRun bytes("mpu_bytes", false, 1000);
  // A read is torn when the two bytes of a word come from different samples, which can happen when
  // they are fetched in separate transfers.
  EXPECT_GT(bytes.dev<Mpu6050Bench>().dev->tornReads, 0);
  ExRun comp("mpu_comp", false, 1000);
  EXPECT_EQ(comp.dev<Mpu6050Bench>().dev->tornReads, 0);  // one burst of 14 bytes
  ExRun sleep("mpu_sleep", false, 1000);
  EXPECT_EQ(sleep.global("az"), 0);
  ExRun accel("mpu_accel", false, 1000);
  EXPECT_NEAR(accel.global("roll"), 2000, 100);
  EXPECT_NEAR(accel.global("pitch"), -1000, 100);
}

}  // namespace

namespace {

TEST(Lab6Examples, ActiveBuzzerBeepsOnlyWhileTheDriveIsHigh) {
  // bz_active: PA8 high 200 ms, low 300 ms, from just after the start.
  struct Case {
    int64_t ms;
    bool sounding;
  };
  // The period is 500 ms: 100 and 600 fall into the first two beeps, 250 and 450 into the first
  // gap, 2800 into the gap after the sixth beep (2500 to 2700) and 3050 into the seventh. Each
  // case needs a new run because the bench is read as it stands at the end.
  const Case cases[] = {{100, true}, {250, false}, {450, false}, {600, true}, {2800, false}, {3050, true}};
  for (const Case &c : cases) {
    ExRun r("bz_active", true, c.ms);
    auto &d = r.dev<BuzzerBench>();
    EXPECT_EQ(d.soundHz, c.sounding ? 2400 : 0) << c.ms;
    EXPECT_EQ(d.loudness, c.sounding ? 1 : 0) << c.ms;
  }
  // Six beeps end within three seconds: six notes of 200 ms, and the log shows the gaps.
  ExRun r("bz_active", true, 3000);
  auto &d = r.dev<BuzzerBench>();
  ASSERT_EQ(d.notes.size(), 6u);
  for (const BuzzNote &n : d.notes) {
    EXPECT_EQ(n.hz, 2400);
    EXPECT_NEAR(static_cast<double>(n.ms), 200, 2);
  }
  size_t silent = 0;
  for (const BuzzSample &x : d.samples) silent += x.hz == 0;
  // Samples are one per millisecond, so six gaps of 300 ms give 1800 silent ones.
  EXPECT_NEAR(static_cast<double>(silent), 1800, 20);
}

}  // namespace

namespace {

// TIM2 capturing the falls of a lab model's line in its interrupt (PSC 0: a capture is the
// tick of the fall, modulo 2^16), as the chip latches every edge.
const char *kCaptureHead = R"(#include "stm32f10x.h"
volatile uint16_t caps[48];
volatile int n;
void TIM2_IRQHandler(void) {
  if (TIM2->SR & (TIM_SR_CC1IF | TIM_SR_CC2IF)) {
    uint16_t c = (TIM2->CCER & TIM_CCER_CC1E) ? TIM2->CCR1 : TIM2->CCR2;
    if (n < 48) caps[n] = c;
    n++;
  }
}
)";

// The captures against the falls the pin's log shows from `from` on.
void expectCapturesAtFalls(SandboxSession &s, int pin, int64_t from) {
  s.board->syncCapture();
  const EdgeLog &log = s.board->capture->logs[static_cast<size_t>(pin)];
  std::vector<int64_t> falls;
  // A fall is an entry whose new level is low. The strict comparison with from leaves out edges
  // the program made itself before the part under test.
  for (size_t i = 0; i < log.size(); ++i)
    if (!log.levels[i] && log.times[i] > from) falls.push_back(log.times[i]);
  const int64_t n = s.machine->global("n").value_or(-1);
  // Guards against a run that captured next to nothing, where the loop below would compare little
  // or nothing and still pass.
  ASSERT_GT(n, 10);
  ASSERT_GE(static_cast<int64_t>(falls.size()), std::min<int64_t>(n, 48));
  // Relies on caps being the first array each of these programs declares. It keeps the first 48
  // captures while n goes on counting, hence the min with 48.
  const std::vector<int64_t> &caps = s.machine->arrays.at(0);
  for (size_t i = 1; i < static_cast<size_t>(std::min<int64_t>(n, 48)); ++i)
    EXPECT_EQ((caps[i] - caps[0]) & 0xFFFF, (falls[i] - falls[0]) & 0xFFFF) << i;
}

}  // namespace

// Every fall of the DHT22's answer and of a bouncing keypad column reaches TIM2's capture at
// its own tick, with main spinning or asleep, on PA1 let go as open drain or an input.
TEST(Lab6Examples, CapturesOnTheModelsLinesLatchEveryFall) {
  for (const char *wait : {"", "__WFI();"})
    for (const bool input : {false, true}) {
      SCOPED_TRACE(std::string(wait) + (input ? " input" : " open drain"));
      std::string error;
      auto s = frame::prepare({Stand::dht22, false, std::nullopt, {}}, error);
      ASSERT_TRUE(s) << error;
      s->board->enableCapture();
      // PA1 is TIM2 channel 2. The program waits out the sensor's first second, holds the line low
      // for 2 ms and releases it; clearing n after the release drops the capture of its own start
      // pulse, so the sensor's first fall lands in caps[0].
      const std::string code =
          std::string(kCaptureHead) +
          "int main(void) {\n  SystemClock_Config();\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n"
          "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n  TIM2->CCMR1 = TIM_CCMR1_CC2S_0;\n"
          "  TIM2->CCER = TIM_CCER_CC2E | TIM_CCER_CC2P;\n  TIM2->DIER = TIM_DIER_CC2IE;\n  TIM2->CR1 = TIM_CR1_CEN;\n"
          "  NVIC_EnableIRQ(TIM2_IRQn);\n  delay_ms(1000);\n  GPIOA->BSRR = GPIO_BSRR_BS1;\n"
          "  GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x70u;\n  GPIOA->BSRR = GPIO_BSRR_BR1;\n  delay_ms(2);\n"
          "  GPIOA->BSRR = GPIO_BSRR_BS1;\n" +
          (input ? "  GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x40u;\n" : "") + "  n = 0;\n  while (1) { " + wait +
          " }\n}\n";
      frame::run(*s, code, 1020);
      ASSERT_TRUE(s->machine);
      EXPECT_EQ(s->machine->global("n").value_or(-1), 42);  // the response, 40 bits and the end
      // The start pulse falls at about 1000 ms and is released just after 1002 ms, so counting
      // from 1002 ms keeps it out of the list, matching the cleared n.
      expectCapturesAtFalls(*s, 1, 1002 * 72'000);
    }
  for (const char *wait : {"", "__WFI();"}) {
    SCOPED_TRACE(wait);
    std::string error;
    // Key 0 goes down at 30 ms for 60 ms and at 150 ms for 40 ms. Two clean presses would give two
    // falls; contact bounce supplies the more than ten that the comparison asks for.
    auto s = frame::prepare({Stand::keypad, false, std::nullopt, {{"lab.lab6.keyScript", "30:0:60,150:0:40"}}}, error);
    ASSERT_TRUE(s) << error;
    s->board->enableCapture();
    // Row PB12 is held low and the other rows high, so key 0 connects its column PA0, which is
    // TIM2 channel 1, straight to a low level. Without scanning, the contact itself makes all the
    // edges.
    const std::string code =
        std::string(kCaptureHead) +
        "int main(void) {\n  SystemClock_Config();\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n"
        "  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;\n  GPIOA->ODR |= 0xFu;\n"
        "  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x22220000u;\n  GPIOB->BSRR = 0xE000u;\n  GPIOB->BRR = 0x1000u;\n"
        "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n  TIM2->CCMR1 = TIM_CCMR1_CC1S_0;\n"
        "  TIM2->CCER = TIM_CCER_CC1E | TIM_CCER_CC1P;\n  TIM2->DIER = TIM_DIER_CC1IE;\n  TIM2->CR1 = TIM_CR1_CEN;\n"
        "  NVIC_EnableIRQ(TIM2_IRQn);\n  while (1) { " +
        wait + " }\n}\n";
    frame::run(*s, code, 300);
    ASSERT_TRUE(s->machine);
    expectCapturesAtFalls(*s, 0, 0);
  }
  // The HX711's DOUT (PB0, TIM3 CH3): a conversion ready and every bit clocked out after it.
  for (const char *wait : {"", "__WFI();"}) {
    SCOPED_TRACE(wait);
    std::string error;
    auto s = frame::prepare({Stand::hx711, false, std::nullopt, {{"lab.lab7.fastRate", "true"}}}, error);
    ASSERT_TRUE(s) << error;
    s->board->enableCapture();
    // PB0 is the data input and PB1 the clock output. The fall of a ready conversion ends the
    // wait, then 25 pulses shift out 24 data bits and one more. Since seen is taken again after
    // the pulses, falls among the data bits do not start another readout.
    const std::string code =
        "#include \"stm32f10x.h\"\nvolatile uint16_t caps[48];\nvolatile int n;\n"
        "void TIM3_IRQHandler(void) {\n  if (TIM3->SR & TIM_SR_CC3IF) {\n    uint16_t c = TIM3->CCR3;\n"
        "    if (n < 48) caps[n] = c;\n    n++;\n  }\n}\n"
        "int main(void) {\n  SystemClock_Config();\n  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
        "  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;\n  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x24u;\n"
        "  TIM3->CCMR2 = TIM_CCMR2_CC3S_0;\n  TIM3->CCER = TIM_CCER_CC3E | TIM_CCER_CC3P;\n"
        "  TIM3->DIER = TIM_DIER_CC3IE;\n  TIM3->CR1 = TIM_CR1_CEN;\n  NVIC_EnableIRQ(TIM3_IRQn);\n"
        "  while (1) {\n    int seen = n;\n    while (n == seen) { " +
        std::string(wait) +
        " }\n    for (int i = 0; i < 25; i++) {\n      GPIOB->BSRR = GPIO_BSRR_BS1;\n      delay_us(2);\n"
        "      GPIOB->BSRR = GPIO_BSRR_BR1;\n      delay_us(2);\n    }\n  }\n}\n";
    frame::run(*s, code, 150);
    ASSERT_TRUE(s->machine);
    // Logs are indexed 16 pins to a port, port A first, so PB0 is 16.
    expectCapturesAtFalls(*s, 16, 0);
  }
}
