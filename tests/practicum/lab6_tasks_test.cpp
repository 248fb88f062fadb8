// The lab-6 tasks: the run memo and its sampled globals, the composed starting programs,
// and the keypad, buzzer, DHT22 and MPU6050 verdicts for the starts, fixes and near misses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lab/keypad.h"
#include "lab/mpu6050.h"
#include "practicum/host.h"
#include "practicum/lab6_tasks.h"
#include "practicum/task.h"
#include "sandbox/session/stand_frame.h"

namespace practicum_lab6 {
namespace {

using practicum::findTask;

std::string startOf(const char *id) { return findTask(id)->example().code(false); }

std::string reference(const char *id) {
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/" + id + ".c", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string edit(std::string s, const std::vector<std::pair<std::string, std::string>> &edits) {
  for (const auto &[from, to] : edits) {
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
  }
  return s;
}

std::string check(const char *id, const std::string &code) {
  PrCtx c;
  c.code = code;
  const PrVerdict v = practicum::runCheck(*findTask(id), c, {});
  return (v.ok ? "ok: " : "fail: ") + v.en;
}

bool startsWith(const std::string &s, const std::string &p) { return s.rfind(p, 0) == 0; }

const char *kIdle = "int main(void) { while (1) { delay_ms(100); } }\n";
// The debounce reference's loop, to be replaced whole.
const char *kKpLoop = R"(    while (1) {
        int now = kp_read();
        if (now != last) {
            last = now;
            same = 0;
            delay_ms(5);
            continue;
        }
        if (++same < 4) {
            delay_ms(5);
            continue;
        }
        int fresh = now & ~prev;            // down now and not in the last read
        for (int k = 0; k < 16; k++) {
            if (fresh & (1 << k)) {
                tx(keys[k]);
                count++;
            }
        }
        prev = now;
        delay_ms(5);                        // a change counts after 4 equal reads, 20 ms
    }
}
)";

// ---- The frame ----

TEST(Lab6Frame, TheMemoRunsOnceAndAgainOnAnyChange) {
  const std::string code = startOf("pr_mpu_wake");
  const size_t before = memo().computed();
  l6Run(Stand::mpu6050, code, 300, tilt(10, 0));
  l6Run(Stand::mpu6050, code, 300, tilt(10, 0));
  EXPECT_EQ(memo().computed(), before + 1);
  l6Run(Stand::mpu6050, code + " ", 300, tilt(10, 0));
  EXPECT_EQ(memo().computed(), before + 2);
  l6Run(Stand::mpu6050, code, 300, tilt(10, 1));
  EXPECT_EQ(memo().computed(), before + 3);
  l6Run(Stand::mpu6050, code, 300, tilt(10, 0), {"ax"});
  EXPECT_EQ(memo().computed(), before + 4);
}

TEST(Lab6Frame, KeyTextOfTheTwelveSettings) {
  sandbox::Lab6Cfg c;
  EXPECT_EQ(l6Key(c), "true false [] 23.4 55 -1 30 0 0 0 0 0");
  c.bounce = false;
  c.keyScript = {{400, 0, 150}, {900, 4, 0}};
  c.temp = -5.3;
  c.vibIdx = 2;
  c.buzzType = sandbox::BuzzType::active;
  EXPECT_EQ(l6Key(c), "false false [(400, 0, 150), (900, 4, 0)] -5.3 55 -1 30 0 0 0 2 1");
}

TEST(Lab6Frame, WatchedGlobalsAreSampledFrom200Ms) {
  const auto rec = l6Run(Stand::mpu6050, reference("pr_mpu_tilt"), 1000, tilt(25, -10), {"roll", "pitch", "nothing"});
  ASSERT_FALSE(rec->run.failed());
  EXPECT_EQ(rec->of("roll").size(), 41u);
  EXPECT_EQ(rec->of("pitch").size(), 41u);
  EXPECT_TRUE(rec->of("nothing").empty());
  EXPECT_EQ(mean(&rec->of("nothing")), std::nullopt);
  EXPECT_EQ(mean(nullptr), std::nullopt);
  const std::vector<int64_t> v = {1, 2, 4};
  EXPECT_DOUBLE_EQ(*mean(&v), 7.0 / 3);
  // The run without the watched global: no samples.
  const Tilt t = prMpuTiltRun(startOf("pr_mpu_wake"), 25, -10);
  EXPECT_EQ(t.roll, std::nullopt);
}

TEST(Lab6Frame, HeadsAreCutAtTheirMarkers) {
  struct Case {
    const std::string &head;
    std::vector<const char *> holds;
    const char *marker;
  } cases[] = {{bzHead(), {"void bz_init(void)", "void tone(int hz)"}, "int main(void)"},
               {mpuHead(), {"void term_init(void)", "void say_fix(", "#define MPU 0x68", "int mpu_get(", "int word("}, "int ax, ay, az;"},
               {mpuMathHead(), {"int mpu_get(", "int atan2_cd(int y, int x)", "int isqrt(int v)"}, "int roll, pitch;"}};
  for (const Case &c : cases) {
    EXPECT_TRUE(startsWith(c.head, "#include")) << c.marker;
    EXPECT_EQ(c.head.substr(c.head.size() - 2), "}\n") << c.marker;
    EXPECT_EQ(c.head.find(c.marker), std::string::npos);
    for (const char *h : c.holds) EXPECT_NE(c.head.find(h), std::string::npos) << h;
  }
  // The head of the tone example ends just before the line feed in front of main.
  const std::string whole = tpl("bz_tone");
  EXPECT_EQ(whole.substr(whole.find("#include"), bzHead().size() + 15), bzHead() + "\nint main(void)");
}

TEST(Lab6Frame, EveryCutAndThePatchMustHit) {
  EXPECT_THROW(tpl("blink_regs"), std::logic_error);  // not a lab-6 example
  EXPECT_THROW(tpl("kp_nothing"), std::logic_error);
  EXPECT_THROW(part("bz_tone", "\nint nothing(void)"), std::logic_error);
  EXPECT_THROW(patch("kp_lock", "len = 100;", "len = 0;"), std::logic_error);
  // The lock's patch takes out the reset of len after a check and nothing else.
  const std::string lock = tpl("kp_lock");
  EXPECT_NE(lock.find("const char *code = \"5807\";"), std::string::npos);
  const std::string fault = kpLockCode();
  EXPECT_EQ(fault.find("        }\n        len = 0;\n    } else if"), std::string::npos);
  EXPECT_EQ(fault.size(), fault.find("#include") + lock.size() - lock.find("#include") - 17);
  // Every own program: its header lines, then the head.
  for (const std::string *p : {&kpLockCode(), &bzA4Code(), &bzSeqCode(), &mpu4gCode(), &mpuTiltCode()}) {
    EXPECT_TRUE(startsWith(*p, "// [[")) << *p;
    EXPECT_NE(p->find("]]\n#include"), std::string::npos);
  }
  EXPECT_NE(mpu4gCode().find("(roll 30°, pitch -15°)"), std::string::npos);
}

TEST(Lab6Frame, ASetupWithoutAnExampleRestoresEveryDefault) {
  sandbox::frame::Options opt;
  opt.stand = Stand::mpu6050;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  ASSERT_TRUE(s) << error;
  ASSERT_FALSE(sandbox::frame::set(*s, "lab.lab6.temp", "-12.3"));
  ASSERT_FALSE(sandbox::frame::set(*s, "lab.lab6.vibIdx", "2"));
  PrCtx ctx = practicum::prCtx(*s);
  auto &cfg = dynamic_cast<sandbox::Lab4Cfg &>(*ctx.board->lab4Cfg);
  cfg.knobRpm = 30;
  l6(ctx, std::nullopt, [](sandbox::Lab6Cfg &c) { c.roll = 25; });
  EXPECT_EQ(cfg.lab6.temp, 23.4);
  EXPECT_EQ(cfg.lab6.vibIdx, 0);
  EXPECT_EQ(cfg.knobRpm, 0);
  EXPECT_EQ(cfg.lab6.roll, 25);
  // The device restarted with the new tilt at once.
  EXPECT_DOUBLE_EQ(dynamic_cast<sandbox::Mpu6050Bench &>(*ctx.board->ext).roll, 25);
  l6(ctx, std::string("dht_fast"));
  EXPECT_EQ(cfg.lab6.roll, 0);
  EXPECT_EQ(cfg.lab6.tempStepAt, 2.2);
}

// ---- Keypad ----

TEST(Lab6Keypad, TypedCharactersAndLines) {
  struct Case {
    const char *text, *typed;
  } cases[] = {{"keypad\r\n1155", "1155"}, {"code?\n****\nclear\nERR", "****"}, {"keys: 1 4\n", "14"},
               {"abcd ABCD #*xyz0", "ABCD#*0"}, {"", ""}};
  for (const Case &c : cases) EXPECT_EQ(prKpTyped(c.text), c.typed) << c.text;
  EXPECT_EQ(prKpLastKeys("keys:\r\nkeys: 1\r\n  keys: 1 4  \r\nother\n"), "keys: 1 4");
  EXPECT_EQ(prKpLastKeys("no keys here\n"), "");
  EXPECT_EQ(prKpScripted("kp_nodebounce"), "159D*0");
  EXPECT_EQ(prKpScripted("kp_pushpull"), "14");
  EXPECT_EQ(prKpTaps2Want(), "26A#77BC");
  EXPECT_EQ(prKpLockWant(), (std::vector<std::string>{"ERR", "OPEN", "OPEN", "ERR"}));
  EXPECT_EQ(prKpLockSaid("code?\r\n***\r\nERR\r\n****\r\nOPEN\r\nclear"), (std::vector<std::string>{"ERR", "OPEN"}));
  const auto script = prKpLockScript();
  ASSERT_EQ(script.size(), 19u);
  EXPECT_EQ(script.back().ms, 5800);
  EXPECT_EQ(script.back().key, 14);
  // The further entries: the plain code and the one cleared by "*" open, and the one run lasts
  // past the last answer.
  EXPECT_EQ(prKpLockWant(kKpLockMore), (std::vector<std::string>{"OPEN", "ERR", "ERR", "ERR", "OPEN", "ERR", "ERR", "ERR"}));
  const auto all = prKpLockCheckScript();
  ASSERT_EQ(all.size(), 19u + 40u);
  // At the statement's pace throughout, and the run ends as long after the last press as its own does.
  EXPECT_EQ(all[19].ms, 400 + 19 * 300);
  EXPECT_EQ(all[19].key, script[4].key);
  for (const sandbox::Lab6Key &k : all) EXPECT_EQ(k.holdMs, 120);
  EXPECT_EQ(all.back().ms + 600, kKpLockMs);
}

// The scan of the lock and of the settling-pause fix made slower: a read every `ms`, a new state
// after `reads` equal reads.
std::string slowScan(const std::string &code, int reads, int ms) {
  return edit(code, {{"if (same < 4) same++;", "if (same < " + std::to_string(reads) + ") same++;"},
                     {"if (same == 3 && now != stable)", "if (same == " + std::to_string(reads - 1) + " && now != stable)"},
                     {"        delay_ms(5);\n    }\n}", "        delay_ms(" + std::to_string(ms) + ");\n    }\n}"}});
}

// Every key that is down printed, then the keypad left alone for `ms`.
std::string lookAway(const char *ms) {
  return edit(startOf("pr_kp_debounce"),
              {{"int fresh = now & ~prev;", "int fresh = now;"}, {"count++;", std::string("count++;\n                delay_ms(") + ms + ");"}});
}

// A delay-based debounce: a key read again after ms, then its release waited for and ms more.
std::string delayDebounce(int ms) {
  const std::string d = std::to_string(ms);
  return edit(reference("pr_kp_debounce"), {{"    int prev = 0, last = 0, same = 0;\n", ""}, {std::string(kKpLoop), R"(    while (1) {
        int now = kp_read();
        if (now) {
            delay_ms()" + d + R"();
            int again = kp_read();
            if (again && again == now) {
                for (int k = 0; k < 16; k++) {
                    if (again & (1 << k)) {
                        tx(keys[k]);
                        break;
                    }
                }
                while (kp_read()) delay_ms(1);
                delay_ms()" + d + R"();
            }
        }
        delay_ms(1);
    }
}
)"}});
}

TEST(Lab6Keypad, Verdicts) {
  const std::string debounced = reference("pr_kp_debounce"), lock = reference("pr_kp_lock");
  const std::string printsFixed =
      edit(startOf("pr_kp_debounce"), {{"    say(\"keypad\\r\\n\");\n", "    say(\"159D*0\");\n    while (1) {}\n"}});
  struct Case {
    const char *id;
    std::string code;
    const char *want;
  } cases[] = {
      {"pr_kp_debounce", kIdle,
       "fail: Pressed “159D*0” but printed “—” (0 characters): some presses were lost — fewer characters than presses."},
      {"pr_kp_debounce", printsFixed,
       "fail: Pressed “26A#77BC” but printed “159D*0” (6 characters): some presses were lost — fewer characters than "
       "presses."},
      {"pr_kp_debounce", debounced,
       "ok: 6 keys pressed — exactly “159D*0” printed, one character per press. The second set — “26A#77BC” — has no "
       "extras either."},
      // The last key printed is never forgotten on release: the same key pressed again is lost.
      {"pr_kp_debounce", edit(debounced, {{"        prev = now;\n", "        if (now) prev = now;\n"}}),
       "fail: Pressed “26A#77BC” but printed “26A#7BC” (7 characters): “7” pressed twice in a row printed once: released "
       "and pressed again is a new press — forget the last key on release."},
      // Whatever is down printed, then the keypad left alone: right while every key is held 150 ms,
      // but a longer press prints again, after 180 ms as after 250.
      {"pr_kp_debounce", lookAway("180"),
       "fail: The third set holds its keys 450, 330 and 1500 ms. Pressed “483” but printed “44488333333333” (14 "
       "characters): a key held longer printed more than once: a press prints once, when the key goes down, however "
       "long it is held."},
      {"pr_kp_debounce", lookAway("250"),
       "fail: The third set holds its keys 450, 330 and 1500 ms. Pressed “483” but printed “4488333333” (10 characters): "
       "a key held longer printed more than once: a press prints once, when the key goes down, however long it is "
       "held."},
      // Auto-repeat: a key held past 500 ms prints again every 100 ms, past the 450 ms hold.
      {"pr_kp_debounce",
       edit(debounced, {{"int prev = 0, last = 0, same = 0;", "int prev = 0, last = 0, same = 0, held = 0;"},
                        {"        prev = now;\n", "        if (now && now == prev && ++held >= 100 && held % 20 == 0) tx('0' + 3);\n"
                                                    "        if (now != prev) held = 0;\n        prev = now;\n"}}),
       "fail: The third set holds its keys 450, 330 and 1500 ms. Pressed “483” but printed “4833333333333” (13 "
       "characters): a key held longer printed more than once: a press prints once, when the key goes down, however "
       "long it is held."},
      // A debounced scan that prints the key as it comes up too: no bounce to blame.
      {"pr_kp_debounce", edit(debounced, {{"int fresh = now & ~prev;", "int fresh = (now & ~prev) | (prev & ~now);"}}),
       "fail: Pressed “159D*0” but printed “115599DD**00”: every key printed twice, as it goes down and as it comes up. "
       "Print only when a key goes down."},
      // A slower debounce, six equal reads 10 ms apart, is right on every set.
      {"pr_kp_debounce",
       edit(debounced, {{"if (++same < 4)", "if (++same < 6)"}, {"delay_ms(5);", "delay_ms(10);"}, {"delay_ms(5);", "delay_ms(10);"},
                        {"delay_ms(5);", "delay_ms(10);"}}),
       "ok: 6 keys pressed — exactly “159D*0” printed, one character per press. The second set — “26A#77BC” — has no "
       "extras either."},
      {"pr_kp_pause", startOf("pr_kp_pause"),
       "fail: Pressed “159D*0” but printed “14589#D*0” (9 characters): the key of the previous row still shows up in "
       "the next."},
      // Keys held together in one column: a filter in place of the settling pause hides the
      // real press below, and so does printing one key per scan.
      {"pr_kp_pause",
       edit(reference("pr_kp_pause"), {{"        delay_us(5);                        // the row settles before the read\n", ""},
                                       {"    return mask;", "    return mask & ~((mask & 0x0FFF) << 4);"}}),
       "fail: Keys held in pairs in one column — 1 with 4, then 8 with 0, then 0 again. Pressed “14800” but printed "
       "“180” (3 characters): some presses were lost — fewer characters than presses. A real press in the next row "
       "must not vanish: the row needs time to rise, not a filter."},
      {"pr_kp_pause", edit(reference("pr_kp_pause"), {{"int fresh = now & ~stable;", "int fresh = now & ~stable;\n            fresh = fresh & -fresh;"}}),
       "fail: Keys held in pairs in one column — 1 with 4, then 8 with 0, then 0 again. Pressed “14800” but printed "
       "“180” (3 characters): some presses were lost — fewer characters than presses. A real press in the next row "
       "must not vanish: the row needs time to rise, not a filter."},
      {"pr_kp_pause", reference("pr_kp_pause"), "ok: 6 keys pressed — exactly “159D*0” printed, one character per press."},
      // A debounce of ten reads 10 ms apart: "0" released and pressed again at the statement's pace shows.
      {"pr_kp_pause", slowScan(reference("pr_kp_pause"), 10, 10),
       "ok: 6 keys pressed — exactly “159D*0” printed, one character per press."},
      // The last keys seen are never forgotten on release: "0" alone after "8" with "0" is lost.
      {"pr_kp_pause", edit(reference("pr_kp_pause"), {{"            stable = now;", "            if (now) stable = now;"}}),
       "fail: Keys held in pairs in one column — 1 with 4, then 8 with 0, then 0 again. Pressed “14800” but printed "
       "“1480” (4 characters): “0” pressed twice in a row printed once: released and pressed again is a new press — "
       "forget the last key on release."},
      // Keys of one scan printed from the last index down: held pairs come out in either order.
      {"pr_kp_pause", edit(reference("pr_kp_pause"), {{"for (int k = 0; k < 16; k++) {", "for (int k = 15; k >= 0; k--) {"}}),
       "ok: 6 keys pressed — exactly “159D*0” printed, one character per press."},
      // The pause after releasing a row instead of after selecting one: right as well.
      {"pr_kp_pause",
       edit(reference("pr_kp_pause"), {{"        delay_us(5);                        // the row settles before the read\n", ""},
                                       {"        GPIOB->BSRR = 0x1000u << r;\n", "        GPIOB->BSRR = 0x1000u << r;\n        delay_us(5);\n"}}),
       "ok: 6 keys pressed — exactly “159D*0” printed, one character per press."},
      {"pr_kp_od", startOf("pr_kp_od"), "fail: The rows shorted 208 times: the idle rows still pull up."},
      {"pr_kp_od", reference("pr_kp_od"), "ok: No shorts, the terminal: “keys: 1 4”."},
      // Only the rows the quoted keys use made open-drain: the lower two still short.
      {"pr_kp_od",
       edit(reference("pr_kp_od"), {{"    GPIOB->CRH = (GPIOB->CRH & 0x0000FFFF) | 0x66660000;",
                                     "    GPIOB->CRH = (GPIOB->CRH & 0x0000FFFF) | 0x22660000;"}}),
       "fail: “8” and “0” held — rows 2 and 3 of one column. The rows shorted 210 times: the idle rows still pull up."},
      // A set printed only when it differs from the last one printed: "8" pressed again shows nothing.
      {"pr_kp_od", edit(reference("pr_kp_od"), {{"if (now != last) {", "if (now != last && now) {"}}),
       "fail: “8” and “0” held — rows 2 and 3 of one column. No short, but “8” was released and pressed again and held "
       "alone for 2.5 s, and no “keys: 8” line came meanwhile: the set of pressed keys changed once more — print it too."},
      {"pr_kp_od", edit(reference("pr_kp_od"), {{"say(\"keys:\");", "say(\"pressed:\");"}}),
       "fail: No short, but 2.1 s after the last press the terminal shows “—” instead of “keys: 1 4”."},
      // The held set shown at the program's own pace, a line every 2 s, rather than on each change.
      {"pr_kp_od",
       edit(reference("pr_kp_od"),
            {{"        if (now != last) {\n            last = now;\n            show(now);\n        }\n        delay_ms(20);",
              "        show(now);\n        delay_ms(2000);"}}),
       "ok: No shorts, the terminal: “keys: 1 4”."},
      // A set shown once, 600 ms after the first key of a press went down: the keys pressed later are lost.
      {"pr_kp_od",
       edit(reference("pr_kp_od"),
            {{"        if (now != last) {\n            last = now;\n            show(now);\n        }",
              "        if (now != last && !last) {\n            last = now;\n            delay_ms(600);\n"
              "            show(kp_read());\n        }"}}),
       "fail: “8” and “0” held — rows 2 and 3 of one column. No short, but 2.1 s after the last press the terminal shows "
       "“keys: 8” instead of “keys: 8 0”."},
      // A delay-based debounce: a key read again after D ms, then its release waited for and D ms
      // more. The model's bounce lasts 2 to 5 ms: 1 ms lets a bounce through, 6 ms does not.
      {"pr_kp_debounce", delayDebounce(1),
       "fail: Pressed “26A#77BC” but printed “26AA#77BC” (9 characters): on the second set of presses the bounce gives "
       "extra characters."},
      {"pr_kp_debounce", delayDebounce(6),
       "ok: 6 keys pressed — exactly “159D*0” printed, one character per press. The second set — “26A#77BC” — has no "
       "extras either."},
      // Programs that wait 1.5 s before they scan (a banner, a power-up pause): the bench's presses
      // wait for the scan, at their own pace.
      {"pr_kp_debounce", edit(reference("pr_kp_debounce"), {{"    kp_init();\n", "    kp_init();\n    delay_ms(1500);\n"}}),
       "ok: 6 keys pressed — exactly “159D*0” printed, one character per press. The second set — “26A#77BC” — has no "
       "extras either."},
      {"pr_kp_pause", edit(reference("pr_kp_pause"), {{"    kp_init();\n", "    kp_init();\n    delay_ms(1500);\n"}}),
       "ok: 6 keys pressed — exactly “159D*0” printed, one character per press."},
      {"pr_kp_lock", edit(reference("pr_kp_lock"), {{"    kp_init();\n", "    kp_init();\n    delay_ms(1500);\n"}}),
       "ok: The lock answers: ERR, OPEN, OPEN, ERR — as required."},
      // Floating columns (no pull-up): the held set shows once and then the noise of the open
      // columns prints other sets while the keys stay put.
      {"pr_kp_od",
       edit(reference("pr_kp_od"), {{"    int last = 0;", "    GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x00004444u;\n    int last = 0;"}}),
       "fail: No short, but after “keys: 1 4” the terminal showed “keys: 1 2 3 A 4 5 6 B 7 8 9 C * 0 # D” while the keys "
       "stayed as they were."},
      // Scanned high: the columns pulled down, one row at a time a push-pull output at "1", the
      // others floating inputs. No row ever goes low, so the presses come after the scan's wait.
      {"pr_kp_od",
       edit(reference("pr_kp_od"),
            {{"        GPIOB->BSRR = 0x10000000u << r;\n        delay_us(5);",
              "        GPIOB->BSRR = 0x1000u << r;\n        GPIOB->CRH = (GPIOB->CRH & ~(0xFu << (16 + 4 * r))) | (0x2u << (16 + 4 * r));\n"
              "        delay_us(5);"},
             {"            if (!(idr & (1 << c))) mask", "            if (idr & (1 << c)) mask"},
             {"        GPIOB->BSRR = 0x1000u << r;\n    }", "        GPIOB->CRH = (GPIOB->CRH & ~(0xFu << (16 + 4 * r))) | (0x4u << (16 + 4 * r));\n    }"},
             {"    GPIOB->CRH = (GPIOB->CRH & 0x0000FFFF) | 0x66660000;", "    GPIOB->CRH = (GPIOB->CRH & 0x0000FFFF) | 0x44440000;\n    GPIOA->ODR &= ~0x000Fu;"}}),
       "ok: No shorts, the terminal: “keys: 1 4”."},
      // A program that waits 700 ms before it scans: the bench presses once it does.
      {"pr_kp_od", edit(reference("pr_kp_od"), {{"    int last = 0;", "    delay_ms(700);\n    int last = 0;"}}),
       "ok: No shorts, the terminal: “keys: 1 4”."},
      {"pr_kp_lock", startOf("pr_kp_lock"),
       "fail: The lock answers: ERR, ERR, ERR, ERR, but it must be ERR, OPEN, OPEN, ERR."},
      {"pr_kp_lock", lock, "ok: The lock answers: ERR, OPEN, OPEN, ERR — as required."},
      // Slower scans answer at the bench's pace, the further entries too: a read every 50 ms with
      // two equal reads, every 10 ms with ten.
      {"pr_kp_lock", slowScan(lock, 2, 50), "ok: The lock answers: ERR, OPEN, OPEN, ERR — as required."},
      {"pr_kp_lock", slowScan(lock, 10, 10), "ok: The lock answers: ERR, OPEN, OPEN, ERR — as required."},
      {"pr_kp_lock", edit(lock, {{"i < 4; i++) {\n        if (buf[i]", "i < 3; i++) {\n        if (buf[i]"}}),
       "fail: The lock answers: ERR, OPEN, OPEN, OPEN, but it must be ERR, OPEN, OPEN, ERR."},
      // The entry starts over after ERR only: after one OPEN the right code is refused.
      {"pr_kp_lock",
       edit(lock, {{"            say(\"\\r\\nERR\\r\\n\");\n        }\n        len = 0;\n",
                    "            say(\"\\r\\nERR\\r\\n\");\n            len = 0;\n        }\n"}}),
       "fail: The lock answers: ERR, OPEN, ERR, ERR, but it must be ERR, OPEN, OPEN, ERR."},
      {"pr_kp_lock", kIdle, "fail: The lock answers: —, but it must be ERR, OPEN, OPEN, ERR."},
      // Only the digits typed compared: entries shorter than the code open.
      {"pr_kp_lock",
       edit(lock, {{"if (len == 4 && match())", "if (len <= 4 && typedMatch())"},
                   {"int match(void) {", "int typedMatch(void) {\n    for (int i = 0; i < len; i++)\n        if (buf[i] != code[i]) return 0;\n"
                                         "    return 1;\n}\n\nint match(void) {"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, ERR, ERR, ERR, OPEN, ERR, OPEN, OPEN, but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry "
       "“580#” opened the lock: it holds fewer digits than the code, and the lock compared only the digits typed — the "
       "length must be exactly 4."},
      // The length is never compared: the digits of the last right code are still in the buffer.
      {"pr_kp_lock", edit(lock, {{"if (len == 4 && match())", "if (match())"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, ERR, OPEN, ERR, OPEN, ERR, ERR, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “58077#” opened the lock: digits follow the code, yet "
       "the lock looks only at the first four — the length must be exactly 4."},
      // The answers in the order the statement gives them, whatever is typed.
      {"pr_kp_lock",
       edit(lock, {{"        if (len == 4 && match()) {\n            say(\"\\r\\nOPEN\\r\\n\");\n            opened++;\n"
                    "        } else {\n            say(\"\\r\\nERR\\r\\n\");\n        }\n",
                    "        if (opened == 1 || opened == 2) say(\"\\r\\nOPEN\\r\\n\");\n"
                    "        else say(\"\\r\\nERR\\r\\n\");\n        opened++;\n"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "ERR, ERR, ERR, ERR, ERR, ERR, ERR, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The answers repeat the first set whatever keys are pressed: the "
       "lock must check what is typed."},
      // The first digit is never compared.
      {"pr_kp_lock", edit(lock, {{"int i = 0; i < 4; i++) {\n        if (buf[i]", "int i = 1; i < 4; i++) {\n        if (buf[i]"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, OPEN, ERR, ERR, OPEN, ERR, ERR, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “8807#” opened the lock: compare all four digits."},
      // Entries longer than the code: a length compared with >=, the entry kept as a number, a
      // window of the last four digits.
      {"pr_kp_lock", edit(lock, {{"if (len == 4 && match())", "if (len >= 4 && match())"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, ERR, OPEN, ERR, OPEN, ERR, ERR, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “58077#” opened the lock: digits follow the code, yet "
       "the lock looks only at the first four — the length must be exactly 4."},
      {"pr_kp_lock",
       edit(lock, {{"char buf[8];", "char buf[8];\nint value = 0;"},
                   {"if (len == 4 && match())", "if (value == 5807)"},
                   {"        len = 0;\n    } else if", "        len = 0;\n        value = 0;\n    } else if"},
                   {"buf[len++] = k;", "buf[len++] = k;\n        value = value * 10 + (k - '0');"},
                   {"        len = 0;\n        say(\"\\r\\nclear\\r\\n\");",
                    "        len = 0;\n        value = 0;\n        say(\"\\r\\nclear\\r\\n\");"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, ERR, ERR, OPEN, OPEN, ERR, ERR, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “05807#” opened the lock: the entry is kept as a "
       "number, and 05807 as a number is 5807; count the digits too."},
      {"pr_kp_lock",
       edit(lock, {{"    } else if (len < 8) {\n        buf[len++] = k;",
                    "    } else {\n        if (len == 4) { buf[0] = buf[1]; buf[1] = buf[2]; buf[2] = buf[3]; len = 3; }\n"
                    "        buf[len++] = k;"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, ERR, ERR, OPEN, OPEN, OPEN, ERR, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “05807#” opened the lock: the lock looks only at the "
       "last four digits, while the code is the whole entry since “*” or the previous “#”."},
      // Right another way: a flag per digit and a count of every digit typed, no buffer.
      {"pr_kp_lock",
       edit(lock, {{"char buf[8];", "char buf[8];\nint good = 1;\nint count = 0;"},
                   {"if (len == 4 && match())", "if (good && count == 4)"},
                   {"        len = 0;\n    } else if", "        len = 0;\n        good = 1;\n        count = 0;\n    } else if"},
                   {"    } else if (len < 8) {\n        buf[len++] = k;",
                    "    } else {\n        if (count >= 4 || k != code[count]) good = 0;\n        count++;"},
                   {"        len = 0;\n        say(\"\\r\\nclear\\r\\n\");",
                    "        len = 0;\n        good = 1;\n        count = 0;\n        say(\"\\r\\nclear\\r\\n\");"}}),
       "ok: The lock answers: ERR, OPEN, OPEN, ERR — as required."},
      // "*" stored as a digit instead of clearing the entry.
      {"pr_kp_lock", edit(lock, {{"    if (k == '*') {\n        len = 0;\n        say(\"\\r\\nclear\\r\\n\");\n    } else if (k == '#') {",
                                  "    if (k == '#') {"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, ERR, ERR, ERR, ERR, ERR, ERR, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “9*5807#” did not open the lock: “*” clears what was "
       "typed, and 5807 after it is the right code."},
      // A doubled digit taken once, in the lock or in the scan that never forgets the last keys
      // on release: 5 8 0 7 7 # and 5 5 8 0 7 # open.
      {"pr_kp_lock", edit(lock, {{"} else if (len < 8) {", "} else if (len < 8 && (len == 0 || buf[len - 1] != k)) {"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, ERR, OPEN, ERR, OPEN, OPEN, ERR, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “58077#” opened the lock: a key pressed twice in a row "
       "counted once. Released and pressed again is a new press and a new digit."},
      {"pr_kp_lock", edit(lock, {{"            stable = now;", "            if (now) stable = now;"}}),
       "fail: To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers "
       "OPEN, ERR, OPEN, ERR, OPEN, OPEN, ERR, "
       "but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “58077#” opened the lock: a key pressed twice in a row "
       "counted once. Released and pressed again is a new press and a new digit."},
  };
  for (const Case &c : cases) EXPECT_EQ(check(c.id, c.code), c.want) << c.id;
  EXPECT_TRUE(startsWith(check("pr_kp_pause", "int main(void) { int x = ; }\n"), "fail: The program does not build (line 1)"));
}

TEST(Lab6Keypad, TheCheckKeepsItsOwnBounceWhateverThePanel) {
  sandbox::frame::Options opt;
  opt.stand = Stand::keypad;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  ASSERT_TRUE(s) << error;
  practicum::openTask(*s, *findTask("pr_kp_debounce"));
  ASSERT_FALSE(sandbox::frame::set(*s, "lab.lab6.bounce", "false"));
  const PrVerdict v = practicum::runCheck(*findTask("pr_kp_debounce"), practicum::prCtx(*s), {});
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.en, "Pressed “159D*0” but printed “155599D**0” (10 characters): the bounce still gives extra presses.");
  EXPECT_EQ(v.ru, "Нажаты «159D*0», а напечатано «155599D**0» (10 символов): дребезг всё ещё даёт лишние нажатия.");
}

// ---- Buzzer ----

std::string a4(const char *arr, const char *ccr) {
  return edit(startOf("pr_bz_a4"), {{"TIM1->ARR = ARR_A4;", std::string("TIM1->ARR = ") + arr + ";"},
                                    {"TIM1->CCR1 = (ARR_A4 + 1) / 2;", std::string("TIM1->CCR1 = ") + ccr + ";"}});
}

TEST(Lab6Buzzer, CentsAndNames) {
  struct Case {
    double cents;
    const char *text;
  } cases[] = {{0, "+0"}, {-0.0, "+0"}, {-0.21, "+0"}, {-0.49, "+0"}, {-0.5, "-1"}, {21.3, "+21"}, {-14.6, "-15"}, {49.5, "+50"}};
  for (const Case &c : cases) EXPECT_EQ(centsText(c.cents), c.text) << c.cents;
  EXPECT_EQ(prNoteName(440), "A4");
  EXPECT_EQ(prNoteName(1000), "B5");
  EXPECT_EQ(prNoteName(1e6 / 3030), "E4");  // tone(330) sounds 2 cents sharp of E4
  EXPECT_EQ(prNoteName(15.9), "?");
}

TEST(Lab6Buzzer, Verdicts) {
  const std::string seq = reference("pr_bz_seq");
  struct Case {
    const char *id;
    std::string code;
    const char *want;
  } cases[] = {
      {"pr_bz_a4", startOf("pr_bz_a4"),
       "fail: It sounds at 1000.0 Hz — B5 +21 cents, duty 50 %; 440 Hz ±0.5 % is required."},
      {"pr_bz_a4", a4("2272", "1136"), "ok: It sounds at 439.9 Hz — A4 +0 cents, duty 50 %."},
      {"pr_bz_a4", a4("2272", "2272"), "fail: The frequency is right, but the duty is 100 % — a 50 % square is required."},
      {"pr_bz_a4", a4("2272", "0"), "fail: In the 3.4 s of the run the buzzer stayed silent: no PWM on PA8 or a 0/100 % duty."},
      {"pr_bz_a4", a4("2299", "1150"), "fail: It sounds at 434.8 Hz — A4 -21 cents, duty 50 %; 440 Hz ±0.5 % is required."},
      {"pr_bz_loud", reference("pr_bz_loud"), "ok: Loudness 100 % at a 50 % duty, a 1 kHz tone."},
      {"pr_bz_loud", edit(startOf("pr_bz_loud"), {{"TIM1->CCR1 = 50;", "TIM1->CCR1 = 950;"}}),
       "fail: Loudness 16 % at a 95 % duty — it can be louder."},
      {"pr_bz_loud", startOf("pr_bz_loud"), "fail: Loudness 16 % at a 5 % duty — it can be louder."},
      {"pr_bz_loud", edit(reference("pr_bz_loud"), {{"TIM1->CCR1 = 500;", "TIM1->ARR = 1999;\n    TIM1->CCR1 = 1000;"}}),
       "fail: The frequency moved: 500 Hz instead of 1000 Hz."},
      {"pr_bz_loud", kIdle, "fail: In the 3.4 s of the run the buzzer stayed silent."},
      {"pr_bz_seq", startOf("pr_bz_seq"), "fail: The note log in 12.1 s: —, but E4 E4 G4 A4 is required."},
      {"pr_bz_seq", edit(startOf("pr_bz_seq"), {{"{0, 0, 0, 0};", "{E4, E4, G4, A4};"}}),
       "fail: The note log: E4 G4 A4, but E4 E4 G4 A4 is required."},
      // No gaps, and the last note never stopped: it is not logged either.
      {"pr_bz_seq", edit(startOf("pr_bz_seq"), {{"{0, 0, 0, 0};", "{E4, E4, G4, A4};"}, {"    tone(0);\n    while (1)", "    while (1)"}}),
       "fail: The note log: E4 G4, but E4 E4 G4 A4 is required. A4 keeps sounding to the end of the run: a note is "
       "logged when it stops."},
      // Gaps between the notes, but the last one never stopped: it is not missing, it never ends.
      {"pr_bz_seq", edit(seq, {{"        tone(0);\n        delay_ms(20);", "        if (i < 3) tone(0);\n        delay_ms(20);"},
                               {"    }\n    tone(0);\n    while (1)", "    }\n    while (1)"}}),
       "fail: The note log: E4 E4 G4, and A4 keeps sounding to the end of the run. A note is logged when it stops: "
       "switch it off after 200–300 ms."},
      {"pr_bz_seq", edit(seq, {{"delay_ms(230);", "delay_ms(120);"}}),
       "fail: The notes are right, but E4 lasts 120 ms — 200–300 ms is required."},
      // Just outside the statement's 200–300 ms either way, and its ends.
      {"pr_bz_seq", edit(seq, {{"delay_ms(230);", "delay_ms(313);"}}),
       "fail: The notes are right, but E4 lasts 313 ms — 200–300 ms is required."},
      {"pr_bz_seq", edit(seq, {{"delay_ms(230);", "delay_ms(190);"}}),
       "fail: The notes are right, but E4 lasts 190 ms — 200–300 ms is required."},
      {"pr_bz_seq", edit(seq, {{"delay_ms(230);", "delay_ms(200);"}}), "ok: Played: 200, 200, 200, 200 ms — E4 E4 G4 A4."},
      {"pr_bz_seq", edit(seq, {{"#define G4 392", "#define G4 400"}}), "fail: The note G4 is off pitch: 400.0 Hz."},
      {"pr_bz_seq", seq, "ok: Played: 230, 230, 230, 230 ms — E4 E4 G4 A4."},
      // Longer notes, gaps and starts within the statement: the run waits for the tune to end.
      {"pr_bz_seq", edit(seq, {{"delay_ms(100);\n    for", "delay_ms(200);\n    for"}, {"delay_ms(230);", "delay_ms(300);"},
                               {"delay_ms(20);", "delay_ms(80);"}}),
       "ok: Played: 300, 300, 300, 300 ms — E4 E4 G4 A4."},
      {"pr_bz_seq", edit(seq, {{"delay_ms(100);\n    for", "delay_ms(2000);\n    for"}, {"delay_ms(230);", "delay_ms(280);"},
                               {"delay_ms(20);", "delay_ms(200);"}}),
       "ok: Played: 280, 280, 280, 280 ms — E4 E4 G4 A4."},
      // Another note after the tune is no tune played again.
      {"pr_bz_seq", edit(seq, {{"    }\n    tone(0);\n    while (1) {", "    }\n    tone(523);\n    delay_ms(250);\n    tone(0);\n    while (1) {"}}),
       "fail: The note log: E4 E4 G4 A4 C5, but E4 E4 G4 A4 is required."},
      // A tune that starts late (past 3 s) and rests 500 ms between its notes: the run waits for it.
      {"pr_bz_seq", edit(seq, {{"delay_ms(100);\n    for", "delay_ms(4100);\n    for"}, {"delay_ms(20);", "delay_ms(500);"}}),
       "ok: Played: 230, 230, 230, 230 ms — E4 E4 G4 A4."},
      // So late that the run ends inside a note: it is not said to keep sounding, and the text says
      // what the run waited for.
      {"pr_bz_seq", edit(seq, {{"delay_ms(100);\n    for", "delay_ms(11500);\n    for"}}),
       "fail: The note log: E4 E4, and G4 is still sounding when the run ends after 12.1 s: the run waits up to 3 s for "
       "the first note and then for a note at least every 2 s."},
      // Once through inside 1.6 s, then again every 3 s.
      {"pr_bz_seq", edit(seq, {{"    for (i = 0; i < 4; i++) {", "    while (1) {\n    for (i = 0; i < 4; i++) {"},
                               {"    tone(0);\n    while (1) {", "    delay_ms(2000);\n    }\n    while (1) {"}}),
       "fail: The notes are right, but the tune plays again: the note log in 5 s is E4 E4 G4 A4 E4 E4 G4 A4. Play it "
       "once, then silence."},
      // Again every 1.5 s: the log is cut after eight notes, and its ellipsis ends the sentence.
      {"pr_bz_seq", edit(seq, {{"    for (i = 0; i < 4; i++) {", "    while (1) {\n    for (i = 0; i < 4; i++) {"},
                               {"    tone(0);\n    while (1) {", "    delay_ms(500);\n    }\n    while (1) {"}}),
       "fail: The notes are right, but the tune plays again: the note log in 5 s is E4 E4 G4 A4 E4 E4 G4 A4… Play it "
       "once, then silence."},
  };
  for (const Case &c : cases) EXPECT_EQ(check(c.id, c.code), c.want) << c.id << "\n" << c.code.substr(c.code.size() > 300 ? c.code.size() - 300 : 0);
  // The tone started after a wait of the program's own: judged once it sounds.
  EXPECT_EQ(check("pr_bz_a4", edit(a4("2272", "1136"), {{"int main(void) {\n", "int main(void) {\n    delay_ms(2500);\n"}})).rfind("ok: ", 0), 0u);
  PrCtx c;
  c.code = a4("2272", "1136");
  EXPECT_EQ(practicum::runCheck(*findTask("pr_bz_a4"), c, {}).ru, "Звучит 439,9 Гц — A4 +0 центов, скважность 50 %.");
}

// ---- DHT22 ----

PrVerdict threshOnPanel(const std::string &code, const char *temp, const char *humidity = nullptr) {
  sandbox::frame::Options opt;
  opt.stand = Stand::dht22;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  EXPECT_TRUE(s) << error;
  practicum::openTask(*s, *findTask("pr_dht_thresh"));
  if (temp) {
    EXPECT_FALSE(sandbox::frame::set(*s, "lab.lab6.temp", temp));
  }
  if (humidity) {
    EXPECT_FALSE(sandbox::frame::set(*s, "lab.lab6.humidity", humidity));
  }
  PrCtx ctx = practicum::prCtx(*s);
  ctx.code = code;
  return practicum::runCheck(*findTask("pr_dht_thresh"), ctx, {});
}

// The program's loop as "wait ms, read, print": its first wait and the pause at the loop's end
// become one wait at the loop's start.
std::string dhtWaitFirst(std::string code, int ms) {
  const auto cutLine = [&code](size_t at) {
    const size_t from = code.rfind('\n', at) + 1, to = code.find('\n', at);
    code.erase(from, to - from + 1);
    return from;
  };
  const size_t first = code.find("delay_ms(1000);");
  const size_t last = code.rfind("delay_ms(2500);");
  EXPECT_TRUE(first != std::string::npos && last != std::string::npos);
  if (first == std::string::npos || last == std::string::npos) return code;
  cutLine(last);
  const size_t loop = cutLine(first);
  const size_t body = code.find('\n', loop) + 1;
  code.insert(body, "        delay_ms(" + std::to_string(ms) + ");\n");
  return code;
}

TEST(Lab6Dht, Verdicts) {
  EXPECT_EQ(prDhtLine(55, -12.3), "H=55.0% T=-12.3C");
  EXPECT_EQ(prDhtLine(0, -0.5), "H=0.0% T=-0.5C");
  const std::string sign = reference("pr_dht_sign");
  struct Case {
    const char *id;
    std::string code;
    const char *want;
  } cases[] = {
      {"pr_dht_thresh", reference("pr_dht_thresh"), "ok: The terminal: “H=55.0% T=23.4C” — as in the panel."},
      {"pr_dht_thresh", edit(startOf("pr_dht_thresh"), {{"#define THRESHOLD 20", "#define THRESHOLD 80"}}),
       "fail: The terminal: “H=0.0% T=0.0C”, while the sensor sent “H=55.0% T=23.4C”."},
      {"pr_dht_thresh", startOf("pr_dht_thresh"),
       "fail: The terminal: “checksum error”, while the sensor sent “H=55.0% T=23.4C”."},
      {"pr_dht_thresh", kIdle, "fail: In the 3.1 s of the run the program never polled the sensor: PA1 saw no start pulse."},
      // The usual loop: wait 2 s, read, print. The first reading comes at 2 s.
      {"pr_dht_thresh", dhtWaitFirst(reference("pr_dht_thresh"), 2000), "ok: The terminal: “H=55.0% T=23.4C” — as in the panel."},
      {"pr_dht_thresh", dhtWaitFirst(reference("pr_dht_thresh"), 2900), "ok: The terminal: “H=55.0% T=23.4C” — as in the panel."},
      // Two decimals, blanks around "=", the values in another order: the same reading.
      {"pr_dht_thresh",
       edit(reference("pr_dht_thresh"), {{"            say(\"H=\");\n            say_fix(hum, 1);\n            say(\"% T=\");\n            say_fix(temp, 1);",
                                          "            say(\"T = \");\n            say_fix(temp * 10, 2);\n            say(\" C, H: \");\n            say_fix(hum, 1);"}}),
       "ok: The terminal: “T = 23.40 C, H: 55.0C” — as in the panel (H=55.0% T=23.4C)."},
      // Words for labels, or no labels at all: the values by their units.
      {"pr_dht_thresh",
       edit(reference("pr_dht_thresh"), {{"say(\"H=\");", "say(\"Humidity: \");"}, {"say(\"% T=\");", "say(\" %, Temperature: \");"},
                                         {"say(\"C\\r\\n\");", "say(\" C\\r\\n\");"}}),
       "ok: The terminal: “Humidity: 55.0 %, Temperature: 23.4 C” — as in the panel (H=55.0% T=23.4C)."},
      {"pr_dht_thresh", edit(reference("pr_dht_thresh"), {{"say(\"H=\");", "say(\"\");"}, {"say(\"% T=\");", "say(\"% \");"}}),
       "ok: The terminal: “55.0% 23.4C” — as in the panel (H=55.0% T=23.4C)."},
      {"pr_dht_thresh",
       edit(reference("pr_dht_thresh"), {{"            say(\"% T=\");\n            say_fix(temp, 1);", "            say(\"% T=\");\n            say_fix(temp + 1, 1);"}}),
       "fail: The terminal: “H=55.0% T=23.5C”, while the sensor sent “H=55.0% T=23.4C”."},
      {"pr_dht_sign", startOf("pr_dht_sign"), "fail: At -5.3 °C the terminal shows T=3282.1C — T=-5.3C is required."},
      {"pr_dht_sign", edit(sign, {{"if (d[2] & 0x80) temp = -temp;", "temp = -temp;"}}),
       "fail: At 5.3 °C the terminal shows T=-5.3C — T=5.3C is required."},
      {"pr_dht_sign", kIdle, "fail: At -5.3 °C no line with a temperature (T=… or … °C) reached the terminal in the 3.1 s of the run — "
       "T=-5.3C is required."},
      {"pr_dht_sign", dhtWaitFirst(sign, 2000), "ok: The sign is right: T=-5.3C and T=5.3C."},
      {"pr_dht_sign", sign, "ok: The sign is right: T=-5.3C and T=5.3C."},
      // The magnitude from the low byte only: right down to -25.5 °C.
      {"pr_dht_sign", edit(sign, {{"temp = ((d[2] & 0x7F) << 8) | d[3];", "temp = d[3];"}}),
       "fail: At -30.0 °C the terminal shows T=-4.4C — T=-30.0C is required. The magnitude is all 15 bits: (d[2] & "
       "0x7F) << 8 | d[3], the high byte counts too."},
      {"pr_dht_sign",
       edit(sign, {{"temp = ((d[2] & 0x7F) << 8) | d[3];\n            if (d[2] & 0x80) temp = -temp;",
                    "temp = (d[2] & 0x80) ? -(((d[2] << 8) | d[3]) & 0x7FFF) : ((d[2] << 8) | d[3]);"}}),
       "ok: The sign is right: T=-5.3C and T=5.3C."},
      // Nine bits of magnitude: right down to -51.1 °C, wrong at the top of the range.
      {"pr_dht_sign", edit(sign, {{"temp = ((d[2] & 0x7F) << 8) | d[3];", "temp = ((d[2] & 0x01) << 8) | d[3];"}}),
       "fail: At 80.0 °C the terminal shows T=28.8C — T=80.0C is required. The magnitude is all 15 bits: (d[2] & "
       "0x7F) << 8 | d[3], the high byte counts too."},
      // The minus printed with the whole degrees only: lost where they are 0.
      {"pr_dht_sign",
       edit(sign, {{"            say_fix(temp, 1);",
                    "            say_int(temp / 10);\n            tx('.');\n            say_int(temp < 0 ? -temp % 10 : temp % 10);"}}),
       "fail: At -0.5 °C the terminal shows T=0.5C — T=-0.5C is required. The whole part of -0.5 is 0, and zero has "
       "no sign: print the minus on its own."},
      // Read once and printed for ever: right until the bench temperature moves; a slower poll follows it.
      {"pr_dht_sign", edit(sign, {{"    while (1) {\n        err = dht_read();", "    err = dht_read();\n    while (1) {"}}),
       "fail: The sensor's temperature moved from -5.3 to 17.6 °C at 1.6 s, and the lines after that show T=-5.3C to "
       "the end of the run — the reading does not follow the input: every line has to be a fresh measurement."},
      {"pr_dht_sign", edit(sign, {{"delay_ms(2500);", "delay_ms(5000);"}}), "ok: The sign is right: T=-5.3C and T=5.3C."},
      // Slower polls still follow: the datasheet sets only the shortest pause, 2 s.
      {"pr_dht_sign", edit(sign, {{"delay_ms(2500);", "delay_ms(10000);"}}), "ok: The sign is right: T=-5.3C and T=5.3C."},
      {"pr_dht_thresh", edit(reference("pr_dht_thresh"), {{"delay_ms(2500);", "delay_ms(8000);"}}),
       "ok: The terminal: “H=55.0% T=23.4C” — as in the panel."},
      // Read once, late: no line at all after the move, which is said as it is.
      {"pr_dht_sign", edit(sign, {{"    while (1) {\n        err = dht_read();", "    err = dht_read();\n    while (1) {"},
                                  {"        delay_ms(2500);\n    }", "        while (1) {}\n    }"}}),
       "fail: The sensor's temperature moved from -5.3 to 17.6 °C at 1.6 s, and in the 22 s of the run no line with a temperature (T=… or … °C) "
       "came after that: poll the sensor at least every 10 s and print every answer."},
      {"pr_dht_thresh", edit(reference("pr_dht_thresh"), {{"    while (1) {\n        err = dht_read();", "    err = dht_read();\n    while (1) {"}}),
       "fail: The sensor's temperature moved from 23.4 to 17.6 °C at 1.6 s, and the lines after that show T=23.4C to "
       "the end of the run — the reading does not follow the input: every line has to be a fresh measurement."},
      // The lowest value kept, or one held until a reading differs by half a degree: the step of a
      // few tenths back up, once the first has been read, stays behind; a 10 s poll still follows.
      {"pr_dht_thresh", edit(reference("pr_dht_thresh"), {{"int main(void) {", "int lo = 10000;\nint main(void) {"},
                                                          {"            say_fix(temp, 1);", "            if (temp < lo) lo = temp;\n            say_fix(lo, 1);"}}),
       "fail: The sensor's temperature moved from 23.4 to 17.6 °C at 1.6 s, then rose by 0.3 °C to 17.9 °C at 22 s, and "
       "the lines after that show T=17.6C to the end of the run — the reading does not follow the input: every line has to "
       "be a fresh measurement."},
      {"pr_dht_sign", edit(sign, {{"int main(void) {", "int shown = -10000;\nint main(void) {"},
                                  {"            say_fix(temp, 1);", "            if (temp - shown > 5 || shown - temp > 5) shown = temp;\n            say_fix(shown, 1);"}}),
       "fail: The sensor's temperature moved from -5.3 to 17.6 °C at 1.6 s, then fell by 0.3 °C to 17.3 °C at 22 s, and "
       "the lines after that show T=17.6C to the end of the run — the reading does not follow the input: every line has to "
       "be a fresh measurement."},
      // The highest value ever read: right while the temperature only rises; the step back, against
      // the first move, comes down.
      {"pr_dht_sign", edit(sign, {{"int main(void) {", "int hi = -10000;\nint main(void) {"},
                                  {"            say_fix(temp, 1);", "            if (temp > hi) hi = temp;\n            say_fix(hi, 1);"}}),
       "fail: The sensor's temperature moved from -5.3 to 17.6 °C at 1.6 s, then fell by 0.3 °C to 17.3 °C at 22 s, and "
       "the lines after that show T=17.6C to the end of the run — the reading does not follow the input: every line has to "
       "be a fresh measurement."},
      // The humidity read once, or held until it differs by a whole percent: the humidity moves with
      // the temperature, far and then back by a few tenths.
      {"pr_dht_thresh", edit(reference("pr_dht_thresh"), {{"            hum = d[0] * 256 + d[1];", "            if (hum == 0) hum = d[0] * 256 + d[1];"}}),
       "fail: The sensor's humidity moved from 55.0 to 72.3 % at 1.6 s, and the lines after that show H=55.0% to the end "
       "of the run — the reading does not follow the input: every line has to be a fresh measurement."},
      {"pr_dht_thresh", edit(reference("pr_dht_thresh"), {{"            hum = d[0] * 256 + d[1];",
                                                           "            int h = d[0] * 256 + d[1];\n            if (h - hum > 10 || hum - h > 10) hum = h;"}}),
       "fail: The sensor's humidity moved from 72.3 to 71.9 % at 22 s, and the lines after that show H=72.3% to the end "
       "of the run — the reading does not follow the input: every line has to be a fresh measurement."},
      {"pr_dht_thresh", edit(reference("pr_dht_thresh"), {{"delay_ms(2500);", "delay_ms(10000);"}}),
       "ok: The terminal: “H=55.0% T=23.4C” — as in the panel."},
      {"pr_dht_poll", startOf("pr_dht_poll"), "fail: 4 of 6 answers carry old data: polling faster than every 2 s."},
      // A poll every 5 s, and every 10 s after a first one at 1.5 s: the run waits for the poll after
      // the step, in any format of the line.
      {"pr_dht_poll", edit(startOf("pr_dht_poll"), {{"delay_ms(495);", "delay_ms(5000);"}}),
       "ok: 2 polls, no stale answers, the new temperature is in the terminal: T=30.0C."},
      {"pr_dht_poll", edit(reference("pr_dht_poll"), {{"    delay_ms(1000);\n", "    delay_ms(1500);\n"}, {"delay_ms(2500);", "delay_ms(10000);"},
                                                     {"say(\" ms: T=\");", "say(\" ms: \");"}, {"say(\"C\\r\\n\");", "say(\" °C\\r\\n\");"}}),
       "ok: 2 polls, no stale answers, the new temperature is in the terminal: T=30.0C."},
      // Each value the mean of this reading and the last: the first answer after the step shows
      // 26.7, and a later line does not make up for it.
      {"pr_dht_poll", edit(reference("pr_dht_poll"), {{"int main(void) {", "int prev = -9999;\n\nint main(void) {"},
                                                     {"            say_fix(temp, 1);",
                                                      "            say_fix(prev == -9999 ? temp : (prev + temp) / 2, 1);\n            prev = temp;"}}),
       "fail: No stale data, but the sensor's first answer after the temperature changed at 2.2 s reached the terminal "
       "as T=26.7C, not T=30.0C: print every answer of the sensor as it is."},
      // A lower-case label: the temperature is read under "t" as well.
      {"pr_dht_poll", edit(startOf("pr_dht_poll"), {{"delay_ms(495);", "delay_ms(2100);"}, {"ms: T=", "ms: t="}}),
       "ok: 2 polls, no stale answers, the new temperature is in the terminal: T=30.0C."},
      {"pr_dht_poll", reference("pr_dht_poll"), "ok: 2 polls, no stale answers, the new temperature is in the terminal: T=30.0C."},
      // The first request at 2.5 s and every 2.5 s: one poll in 4 s, and it brings the new temperature.
      {"pr_dht_poll", edit(reference("pr_dht_poll"), {{"    delay_ms(1000);\n", "    delay_ms(2500);\n"}}),
       "ok: 1 poll, no stale answers, the new temperature is in the terminal: T=30.0C."},
      // Every 2.5 s, but the first request falls in the sensor's start-up second.
      {"pr_dht_poll", edit(reference("pr_dht_poll"), {{"    delay_ms(1000);\n", ""}}),
       "fail: The sensor answered 1 time in 4 s: the first request came in its first second after power-up — too early, "
       "the sensor was still starting and did not answer. Wait 1 s before the first poll."},
  };
  for (const Case &c : cases) EXPECT_EQ(check(c.id, c.code), c.want) << c.id;
  // The threshold check takes the panel's values at the moment of the check.
  const PrVerdict v = threshOnPanel(reference("pr_dht_thresh"), "-12.3");
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.en, "The terminal: “H=55.0% T=-12.3C” — as in the panel.");
  EXPECT_EQ(threshOnPanel(startOf("pr_dht_thresh"), nullptr).ru,
            "Терминал: «checksum error», а датчик передал «H=55.0% T=23.4C».");
  // A threshold above the one's length reads all zeros with a matching sum: with the panel at
  // 0 % and 0 °C that looks right, so the check reads another value too.
  const std::string high = edit(startOf("pr_dht_thresh"), {{"#define THRESHOLD 20", "#define THRESHOLD 80"}});
  const PrVerdict zero = threshOnPanel(high, "0", "0");
  EXPECT_FALSE(zero.ok);
  EXPECT_EQ(zero.en,
            "The panel's reading came out right, but another reading of the sensor does not. The terminal: "
            "“H=0.0% T=0.0C”, while the sensor sent “H=87.6% T=-18.9C”.");
  EXPECT_EQ(zero.ru,
            "На панели всё сошлось, но при другом показании датчика — не так. Терминал: «H=0.0% T=0.0C», а датчик "
            "передал «H=87.6% T=-18.9C».");
  EXPECT_TRUE(threshOnPanel(reference("pr_dht_thresh"), "-18.9", "87.6").ok);
}

// ---- MPU6050 ----

TEST(Lab6Mpu, Verdicts) {
  const std::string tilt = reference("pr_mpu_tilt");
  struct Case {
    const char *id;
    std::string code;
    const char *prefix;
  } cases[] = {
      {"pr_mpu_wake", startOf("pr_mpu_wake"),
       "fail: PWR_MGMT_1: the SLEEP bit is set — the sensor sleeps, the data never updates."},
      {"pr_mpu_wake", reference("pr_mpu_wake"), "ok: The sensor is awake: ax ay az = "},
      // Once a second: the last reading may fall inside the bench's own move, the judged ones do not.
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"delay_ms(200);", "delay_ms(1000);"}}), "ok: The sensor is awake: ax ay az = "},
      // Read five times after waking, then printed for ever: behind once the tilt moves.
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"int ax, ay, az;", "int ax, ay, az, reads;"},
                                                    {"        mpu_get(0x3B, 6);", "        if (reads < 5) {\n            mpu_get(0x3B, 6);\n            reads++;\n        }"}}),
       "fail: The tilt moved from (20°, 0°) to (-7°, 34°) in the middle of the run, and the lines after that show ax ay az = "},
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"ay = word(2);", "ay = (uint16_t)word(2);"}}),
       "fail: Tilt (-20°, 10°): the sensor is awake, but ax ay az = "},
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"az = word(4);", "az = 0;"}}), "fail: The sensor is awake, but ax ay az = "},
      // Twice a second, and after a 2.5 s wait: the first reading comes late, and is right.
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"delay_ms(200);", "delay_ms(500);"}}), "ok: The sensor is awake: ax ay az = "},
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"    while (1) {\n", "    delay_ms(2500);\n    while (1) {\n"}}),
       "ok: The sensor is awake: ax ay az = "},
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"    while (1) {\n", "    delay_ms(4000);\n    while (1) {\n"}}),
       "fail: The sensor is awake, but in the 3.1 s of the run ax ay az stayed 0 0 0, while the model gives ≈ "},
      {"pr_mpu_4g", startOf("pr_mpu_4g"), "fail: ax ay az = 1"},
      {"pr_mpu_4g", edit(startOf("pr_mpu_4g"), {{"mpu_set(0x1C, 0x08);", "mpu_set(0x1C, 0x00);"}}),
       "fail: The accelerometer range is ±2 g, but the task needs ±4 g (ACCEL_CONFIG = 0x08)."},
      {"pr_mpu_4g", edit(startOf("pr_mpu_4g"), {{"mpu_set(0x6B, 0x00);", ""}}),
       "fail: The sensor sleeps — wake it by writing 0x00 to 0x6B."},
      {"pr_mpu_4g", reference("pr_mpu_4g"), "ok: ax ay az = "},
      {"pr_mpu_4g", edit(reference("pr_mpu_4g"), {{"delay_ms(100);", "delay_ms(500);"}, {"    while (1) {\n", "    delay_ms(2000);\n    while (1) {\n"}}),
       "ok: ax ay az = "},
      // Once a second, or every 0.8 s, the first reading after the sensor's first sample.
      {"pr_mpu_4g", edit(reference("pr_mpu_4g"), {{"delay_ms(100);", "delay_ms(1000);"}, {"// ±4 g\n", "// ±4 g\n    delay_ms(10);\n"}}),
       "ok: ax ay az = "},
      {"pr_mpu_4g", edit(reference("pr_mpu_4g"), {{"delay_ms(100);", "delay_ms(800);"}, {"// ±4 g\n", "// ±4 g\n    delay_ms(10);\n"}}),
       "ok: ax ay az = "},
      // Read five times after power-up, then printed for ever: behind once the tilt moves.
      {"pr_mpu_4g", edit(reference("pr_mpu_4g"), {{"int ax_mg, ay_mg, az_mg;", "int ax_mg, ay_mg, az_mg, reads;"},
                                                  {"        mpu_get(0x3B, 6);", "        if (reads < 5) {\n            mpu_get(0x3B, 6);\n            reads++;\n        }"}}),
       "fail: The tilt moved from (30°, -15°) to (-17°, 22°) in the middle of the run, and the lines after that show ax ay az = "},
      // Shown values renewed only when a reading moves by 100 mg: behind after the far turn's
      // last approach, or after the few degrees on; renewed at any move beyond 10 mg, they follow.
      {"pr_mpu_4g", edit(reference("pr_mpu_4g"), {{"        ax_mg = word(0) * 1000 / LSB_G;\n        ay_mg = word(2) * 1000 / LSB_G;\n        az_mg = word(4) * 1000 / LSB_G;",
                                                    "        int nx = word(0) * 1000 / LSB_G, ny = word(2) * 1000 / LSB_G, nz = word(4) * 1000 / LSB_G;\n"
                                                    "        if (nx - ax_mg > 100 || ax_mg - nx > 100 || ny - ay_mg > 100 || ay_mg - ny > 100 || nz - az_mg > 100 || az_mg - nz > 100) {\n"
                                                    "            ax_mg = nx;\n            ay_mg = ny;\n            az_mg = nz;\n        }"}}),
       "fail: The tilt moved from "},
      {"pr_mpu_4g", edit(reference("pr_mpu_4g"), {{"        ax_mg = word(0) * 1000 / LSB_G;\n        ay_mg = word(2) * 1000 / LSB_G;\n        az_mg = word(4) * 1000 / LSB_G;",
                                                    "        int nx = word(0) * 1000 / LSB_G, ny = word(2) * 1000 / LSB_G, nz = word(4) * 1000 / LSB_G;\n"
                                                    "        if (nx - ax_mg > 10 || ax_mg - nx > 10 || ny - ay_mg > 10 || ay_mg - ny > 10 || nz - az_mg > 10 || az_mg - nz > 10) {\n"
                                                    "            ax_mg = nx;\n            ay_mg = ny;\n            az_mg = nz;\n        }"}}),
       "ok: ax ay az = "},
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"int ax, ay, az;", "int ax, ay, az, big;"},
                                                    {"        mpu_get(0x3B, 6);", "        mpu_get(0x3B, 6);\n        big = word(0) - ax > 1638 || ax - word(0) > 1638 || word(4) - az > 1638 || az - word(4) > 1638;"},
                                                    {"        ax = word(0);", "        if (big || ax == 0) ax = word(0);"},
                                                    {"        ay = word(2);", "        if (big || ay == 0) ay = word(2);"},
                                                    {"        az = word(4);", "        if (big || az == 0) az = word(4);"}}),
       "fail: The tilt moved from (-7°, 34°) to (-10°, 37°) later in the run, and the lines after that show ax ay az = "},
      // The words read without their sign: right while every axis is above zero.
      {"pr_mpu_4g", edit(reference("pr_mpu_4g"), {{"ax_mg = word(0)", "ax_mg = (uint16_t)word(0)"}, {"ay_mg = word(2)", "ay_mg = (uint16_t)word(2)"}}),
       "fail: Tilt (-30°, 15°): ax ay az = 7"},
      {"pr_mpu_tilt", startOf("pr_mpu_tilt"), "fail: Tilt (25°, -10°): the program gives roll 10.9°, pitch 24.9°."},
      {"pr_mpu_tilt", edit(tilt, {{"atan2_cd(-ax, isqrt(ay * ay + az * az))", "atan2_cd(-ax, az)"}}), "fail: Tilt ("},
      {"pr_mpu_tilt", edit(tilt, {{"roll = atan2_cd(ay, az);", "roll = atan2_cd(ay, az) / 100;"}}),
       "fail: Tilt (25°, -10°): the program gives roll 0.2°, pitch -10."},
      {"pr_mpu_tilt", tilt, "ok: The angles match the knobs: "},
      // The statement's own 0.8 s block average: the first angles come at 0.8 s, after a 2 s wait later still.
      {"pr_mpu_tilt", edit(tilt, {{"    int ax, ay, az;\n", "    int ax, ay, az, sr = 0, sp = 0, k = 0;\n"},
                                  {"        roll = atan2_cd(ay, az);            // roll is about X\n"
                                   "        pitch = atan2_cd(-ax, isqrt(ay * ay + az * az));           // pitch is about Y\n",
                                   "        sr += atan2_cd(ay, az);\n        sp += atan2_cd(-ax, isqrt(ay * ay + az * az));\n"
                                   "        k++;\n        if (k < 8) {\n            delay_ms(100);\n            continue;\n        }\n"
                                   "        roll = sr / 8;\n        pitch = sp / 8;\n        sr = 0;\n        sp = 0;\n        k = 0;\n"},
                                  {"    while (1) {\n        mpu_get", "    delay_ms(2000);\n    while (1) {\n        mpu_get"}}),
       "ok: The angles match the knobs: "},
      // The sensor read once: the angles stay where the knobs were when the tilt moves.
      {"pr_mpu_tilt", edit(tilt, {{"int roll, pitch;", "int roll, pitch, reads;"}, {"        mpu_get(0x3B, 6);", "        if (reads < 5) {\n            mpu_get(0x3B, 6);\n            reads++;\n        }"}}),
       "fail: The tilt moved from (25°, -10°) to (13°, -23°) in the middle of the run, and the lines after that show roll "
       "24.9°, pitch -10.2° — the reading does not follow the input"},
      {"pr_mpu_tilt", edit(tilt, {{"delay_ms(100);", "delay_ms(150);"}}), "ok: The angles match the knobs: "},
      // A first-order filter y += (x - y) / 4 every 100 ms smooths less than the statement's 0.8 s
      // average and follows; one of y += (x - y) / 16, a time constant of 1.5 s, stays behind.
      {"pr_mpu_tilt",
       edit(tilt, {{"int roll, pitch;", "int roll, pitch, fr, fp, started;"}, {"// ±2 g\n", "// ±2 g\n    delay_ms(10);\n"},
                   {"        say(\"roll=\");", "        if (!started) { fr = roll; fp = pitch; started = 1; }\n"
                                               "        fr += (roll - fr) / 4;\n        fp += (pitch - fp) / 4;\n"
                                               "        roll = fr;\n        pitch = fp;\n        say(\"roll=\");"}}),
       "ok: The angles match the knobs: "},
      {"pr_mpu_tilt",
       edit(tilt, {{"int roll, pitch;", "int roll, pitch, fr, fp, started;"}, {"// ±2 g\n", "// ±2 g\n    delay_ms(10);\n"},
                   {"        say(\"roll=\");", "        if (!started) { fr = roll; fp = pitch; started = 1; }\n"
                                               "        fr += (roll - fr) / 16;\n        fp += (pitch - fp) / 16;\n"
                                               "        roll = fr;\n        pitch = fp;\n        say(\"roll=\");"}}),
       "fail: The tilt moved from (25°, -10°) to (13°, -23°) in the middle of the run, and 3.4 to 3.9 s later the angles "
       "average roll 14.5°, pitch -21.3°: they follow the knobs but lag behind. Smooth no more than a 0.8 s average "
       "does."},
      // Angles computed every 2 s, and a program that waits 2.9 s before it wakes the sensor: the
      // turns wait for the first reading, and the angles are looked at once a reading at that pace
      // has come.
      {"pr_mpu_tilt", edit(tilt, {{"delay_ms(100);", "delay_ms(2000);"}}), "ok: The angles match the knobs: "},
      {"pr_mpu_tilt", edit(tilt, {{"    mpu_set(0x6B, 0x00);", "    delay_ms(2900);\n    mpu_set(0x6B, 0x00);"}}),
       "ok: The angles match the knobs: "},
      // Angles updated only when they move by more than 2°: the far turn shows, the step on after it
      // (1.2° each way) does not.
      {"pr_mpu_tilt",
       edit(tilt, {{"        roll = atan2_cd(ay, az);            // roll is about X\n"
                    "        pitch = atan2_cd(-ax, isqrt(ay * ay + az * az));           // pitch is about Y\n",
                    "        int r = atan2_cd(ay, az), p = atan2_cd(-ax, isqrt(ay * ay + az * az));\n"
                    "        if (r - roll > 200 || roll - r > 200 || p - pitch > 200 || pitch - p > 200) {\n"
                    "            roll = r;\n            pitch = p;\n        }\n"}}),
       "fail: The tilt moved from (13°, -23°) to (11.8°, -24.2°) later in the run, and the lines after that show roll "
       "13.1°, pitch -23.0° — the reading does not follow the input"},
      // The lowest value kept, on each axis and angle: right while the knobs turn one way only.
      {"pr_mpu_tilt",
       edit(tilt, {{"int roll, pitch;", "int roll, pitch, first = 1;"},
                   {"        roll = atan2_cd(ay, az);            // roll is about X\n"
                    "        pitch = atan2_cd(-ax, isqrt(ay * ay + az * az));           // pitch is about Y\n",
                    "        int r = atan2_cd(ay, az), p = atan2_cd(-ax, isqrt(ay * ay + az * az));\n"
                    "        if (first || r < roll) roll = r;\n        if (first || p < pitch) pitch = p;\n"
                    "        if (az) first = 0;\n"}}),
       "fail: The tilt moved from (11.8°, -24.2°) to (13°, -23°) later in the run, and the lines after that show roll "},
      {"pr_mpu_wake",
       edit(reference("pr_mpu_wake"), {{"int ax, ay, az;", "int ax, ay, az, first = 1;"},
                                       {"        ax = word(0);\n        ay = word(2);\n        az = word(4);\n",
                                        "        if (first || word(0) < ax) ax = word(0);\n        if (first || word(2) < ay) ay = word(2);\n"
                                        "        if (first || word(4) < az) az = word(4);\n        if (word(4)) first = 0;\n"}}),
       "fail: The tilt moved from (-10°, 37°) to (-6°, 34°) later in the run, and the lines after that show ax ay az = "},
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"    mpu_set(0x6B, 0x00);", "    delay_ms(2900);\n    mpu_set(0x6B, 0x00);"}}),
       "ok: The sensor is awake: "},
      // Every 2 s, in the phase that reads 10 ms after the small turn: the next reading comes in time.
      {"pr_mpu_wake", edit(reference("pr_mpu_wake"), {{"    delay_ms(10);", "    delay_ms(1760);"}, {"delay_ms(200);", "delay_ms(2000);"}}),
       "ok: The sensor is awake: "},
      // The small-angle shortcut for pitch: within 1° up to about 20°.
      {"pr_mpu_tilt", edit(tilt, {{"atan2_cd(-ax, isqrt(ay * ay + az * az))", "-ax * 5730 / 16384"}}),
       "fail: Tilt (50°, -60°): the program gives roll "},
  };
  for (const Case &c : cases) {
    const std::string got = check(c.id, c.code);
    EXPECT_TRUE(startsWith(got, c.prefix)) << c.id << ": " << got;
  }
  // Angles from atan2, cut at ±45°: wrong at the steep tilt, and the advice to use atan2 is not
  // given to a program that does.
  const std::string cut = check("pr_mpu_tilt", edit(tilt, {{"        pitch = atan2_cd(-ax, isqrt(ay * ay + az * az));",
                                                            "        pitch = atan2_cd(-ax, isqrt(ay * ay + az * az));\n"
                                                            "        if (pitch < -4500) pitch = -4500;"}}));
  EXPECT_TRUE(startsWith(cut, "fail: Tilt (50°, -60°): the program gives roll ")) << cut;
  EXPECT_EQ(cut.find("atan2"), std::string::npos) << cut;
  // A lost sign is named where the magnitudes match, and only there: the bench's values written
  // in are other numbers at the mirrored tilt.
  const struct {
    std::string code;
    bool lost;
  } signs[] = {
      {edit(reference("pr_mpu_wake"), {{"ax = word(0);", "ax = 0;"}, {"ay = word(2);", "ay = 5604;"}, {"az = word(4);", "az = 15396;"}}),
       false},
      {edit(reference("pr_mpu_wake"), {{"ay = word(2);", "ay = word(2) < 0 ? -word(2) : word(2);"}}), true},
      {edit(reference("pr_mpu_wake"), {{"ay = word(2);", "ay = (uint16_t)word(2);"}}), true},
      {edit(reference("pr_mpu_wake"), {{"ay = word(2);", "ay = (uint16_t)word(2) + 1000;"}}), false},
  };
  for (const auto &c : signs) {
    const std::string got = check("pr_mpu_wake", c.code);
    EXPECT_NE(got.find("ensor is awake, but ax ay az = "), std::string::npos) << got;
    EXPECT_EQ(got.find(" The negative accelerations lost their sign") != std::string::npos, c.lost) << got;
  }
  EXPECT_EQ(check("pr_mpu_wake", signs[0].code),
            "fail: Tilt (-20°, 10°): the sensor is awake, but ax ay az = 0 5604 15396 while the model gives ≈ -2845 "
            "-5519 15162.");
  // The mg of the ±4 g start are half the model's 259 483 837.
  const std::string start = check("pr_mpu_4g", startOf("pr_mpu_4g"));
  EXPECT_NE(start.find(" mg while the model gives 259 483 837 mg."), std::string::npos) << start;
  // The shortcut pitch is about 5° off at the second tilt.
  const Tilt t = prMpuTiltRun(edit(tilt, {{"atan2_cd(-ax, isqrt(ay * ay + az * az))", "atan2_cd(-ax, az)"}}), -40, 20);
  EXPECT_NEAR(*t.pitch, 25.4, 0.6);
  EXPECT_NEAR(*t.roll, -40, 0.6);
}

}  // namespace
}  // namespace practicum_lab6
