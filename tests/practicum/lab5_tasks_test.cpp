// The lab-5 tasks: the cut pieces and composed programs, the setup, the run memo and the
// verdicts of the strip, LCD, servo and sonar checks at their edges.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"
#include "lab/lcd1602.h"
#include "practicum/host.h"
#include "practicum/lab5_tasks.h"
#include "practicum/task.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"

namespace practicum {
namespace {

using sandbox::Stand;

std::string fixture(const std::string &id) {
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/" + id + ".c", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string start(const char *id) { return findTask(id)->example().code(false); }

// The first occurrence of `from` replaced; the test fails when it is missing.
std::string edit(std::string text, const std::string &from, const std::string &to) {
  const size_t p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

PrVerdict verdict(const char *id, const std::string &code) {
  PrCtx c;
  c.code = code;
  return runCheck(*findTask(id), c, {});
}

std::string check(const char *id, const std::string &code) {
  const PrVerdict v = verdict(id, code);
  return (v.ok ? "ok: " : "fail: ") + v.en;
}

const char *kIds[] = {"pr_ws_div",   "pr_ws_grb",   "pr_ws_gap",   "pr_ws_rgbw",   "pr_ws_current",
                      "pr_lcd_init", "pr_lcd_pos",  "pr_lcd_cgram", "pr_lcd_clear", "pr_sv_45",
                      "pr_sv_period", "pr_sv_range", "pr_sr_dist",  "pr_sr_timeout", "pr_sr_temp"};

TEST(Lab5Frame, EveryPieceIsCutAndAMissingMarkerIsNamed) {
  for (const std::string *p : {&srUartT(), &srMeasureT(), &svHeadT(), &lcdHeadT(), &lcdCmdT(), &lcdGotoT(),
                               &lcdPutsT(), &lcdInitT(), &wsHeadLed(), &wsHeadOnly()})
    EXPECT_FALSE(p->empty());
  EXPECT_EQ(srUartT().rfind("#include", 0), 0u);
  EXPECT_EQ(lcdCmdT().rfind("\nvoid lcd_cmd", 0), 0u);
  EXPECT_NE(lcdInitT().find("delay_ms(40);"), std::string::npos);
  EXPECT_EQ(lcdInitNoWait().find("delay_ms(40)"), std::string::npos);
  // The divider is not given away by the strip pieces.
  for (const std::string *p : {&wsHeadLed(), &wsHeadOnly()}) {
    EXPECT_NE(p->find("// [[Бит ленты «1» — 110, «0» — 100"), std::string::npos);
    EXPECT_EQ(p->find("/32"), std::string::npos);
  }
  EXPECT_EQ(wsHeadOnly().find("void led("), std::string::npos);
  EXPECT_NE(wsHeadLed().find("void led("), std::string::npos);
  try {
    cut("sr_poll", "#include", "\nint nothing_here");
    ADD_FAILURE() << "no throw";
  } catch (const std::logic_error &e) {
    EXPECT_EQ(std::string(e.what()), "sr_poll: нет «\nint nothing_here»");
  }
  EXPECT_THROW(cut("no_such_example", "#include", "\n"), std::logic_error);
}

TEST(Lab5Frame, EveryStartingProgramBuildsInBothLanguages) {
  for (const char *id : kIds) {
    const PracticumTask *t = findTask(id);
    ASSERT_NE(t, nullptr) << id;
    for (bool ru : {true, false}) {
      const std::string code = t->example().code(ru);
      EXPECT_EQ(code.find("[["), std::string::npos) << id;
      try {
        sandbox::compileC(code);
      } catch (const sandbox::SandboxError &e) {
        ADD_FAILURE() << id << (ru ? " ru" : " en") << " line " << e.line << ": " << e.en;
      }
    }
  }
}

TEST(Lab5Frame, CfgKeyCoversTheSettingsTheBenchesUse) {
  sandbox::Lab5Cfg c;
  EXPECT_EQ(cfgKey(c), "0 false false false 50 20 false false false");
  srHang(c);
  c.airC = -10;
  c.lcdContrast = 0.1;  // the picture only
  EXPECT_EQ(cfgKey(c), "0 false false false 450 -10 false true false");
  srUnplugged(c);
  EXPECT_EQ(cfgKey(c), "0 false false false 450 -10 false true true");
}

TEST(Lab5Frame, OpeningATaskResetsEveryLabSettingFirst) {
  sandbox::frame::Options opt;
  opt.stand = Stand::sonar;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  ASSERT_TRUE(s) << error;
  auto &cfg = *s->lab4.cfg;
  cfg.knobRpm = 30;
  cfg.lab5.noEcho = true;
  cfg.lab5.servoWide = true;
  cfg.lab7.cascade = true;
  openTask(*s, *findTask("pr_sr_temp"));
  EXPECT_EQ(cfg.knobRpm, 0);
  EXPECT_FALSE(cfg.lab5.noEcho);
  EXPECT_FALSE(cfg.lab5.servoWide);
  EXPECT_FALSE(cfg.lab7.cascade);
  EXPECT_EQ(cfg.lab5.sonarCm, 85);
  EXPECT_EQ(cfg.lab5.airC, -10);
  openTask(*s, *findTask("pr_sr_dist"));
  EXPECT_EQ(cfg.lab5.sonarCm, 137);
  EXPECT_EQ(cfg.lab5.airC, 20);
}

TEST(Lab5Frame, ARepeatedCheckRunsNothingAndAnyChangeRunsAgain) {
  const std::string code = fixture("pr_ws_grb");
  const auto a = l5Run(Stand::ledStrip, code, 200);
  const std::string first = check("pr_ws_grb", code);
  const size_t runs = practicum_lab5::memo<L5Run>().computed();
  EXPECT_EQ(l5Run(Stand::ledStrip, code, 200), a);
  EXPECT_EQ(check("pr_ws_grb", code), first);
  EXPECT_EQ(practicum_lab5::memo<L5Run>().computed(), runs);
  EXPECT_NE(l5Run(Stand::ledStrip, code + " ", 200), a);
  EXPECT_NE(l5Run(Stand::ledStrip, code, 200, [](sandbox::Lab5Cfg &c) { c.strip5v = true; }), a);
  EXPECT_EQ(practicum_lab5::memo<L5Run>().computed(), runs + 2);
  EXPECT_NE(a->m, nullptr);
  EXPECT_EQ(l5Run(Stand::ledStrip, "int main(void) { return x; }", 200)->m, nullptr);
}

TEST(Lab5Frame, LiveKnobsDoNotReachCodeChecks) {
  sandbox::frame::Options opt;
  opt.stand = Stand::ledStrip;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  ASSERT_TRUE(s) << error;
  openTask(*s, *findTask("pr_ws_div"));
  s->lab4.cfg->lab5.stripType = sandbox::StripType::sk6812rgbw;
  s->edit(fixture("pr_ws_div"));
  EXPECT_TRUE(runCheck(*findTask("pr_ws_div"), prCtx(*s), {}).ok);
}

TEST(Lab5Strip, Verdicts) {
  const std::string gap = start("pr_ws_gap");
  const PrVerdict g = verdict("pr_ws_gap", gap);
  EXPECT_EQ(g.ru, "Последний кадр — 24 бита из 192, не тот цвет у 8 из 8 (№0 — 0/0/60).");
  EXPECT_EQ(g.en, "The last frame is 24 bits of 192, 8 of 8 have the wrong colour (#0 is 0/0/60).");
  EXPECT_EQ(verdict("pr_ws_grb", start("pr_ws_grb")).ru, "Не тот цвет: №3 — 80/0/0, №6 — 0/80/0.");
  const std::string bgr = edit(start("pr_ws_grb"), "    put_byte(r);\n    put_byte(g);\n    put_byte(b);",
                               "    put_byte(b);\n    put_byte(g);\n    put_byte(r);");
  EXPECT_EQ(check("pr_ws_grb", bgr), "fail: Wrong colour: #0 is 0/20/0, #1 is 0/20/0, #2 is 0/20/0…");
  EXPECT_EQ(verdict("pr_ws_grb", bgr).ru, "Не тот цвет: №0 — 0/20/0, №1 — 0/20/0, №2 — 0/20/0…");
  // No "1" pulse at all: the widths are dashes, never a number.
  const PrVerdict d = verdict("pr_ws_div", start("pr_ws_div"));
  EXPECT_NE(d.en.find("(#0 is 0/0/0): pulses “0” 0.22…0.44, “1” —…— µs against a 0.60 µs threshold."),
            std::string::npos)
      << d.en;
  EXPECT_NE(d.ru.find("«1» —…— мкс при пороге 0,60 мкс"), std::string::npos) << d.ru;
  EXPECT_EQ(verdict("pr_ws_rgbw", start("pr_ws_rgbw")).ru,
            "Каналы R/G/B/W не те у 8 из 8 (№0 — 100/100/100/0), ток 0,19 А.");
  EXPECT_EQ(verdict("pr_ws_rgbw", fixture("pr_ws_rgbw")).ru, "Все восемь — 0/0/0/100, ток ленты 0,06 А.");
  // The strip is watched on once it is right: a gap that creeps in from the eleventh frame, or a
  // frame torn by a slow interrupt, fails; the first frame after 2.9 s and one every 2 s passes.
  const std::string gapFixed = fixture("pr_ws_gap");
  const std::string perLed = "        for (int i = 0; i < N; i++) {\n";
  const std::string creeps = edit(edit(gapFixed, "    while (1) {\n", "    int fr = 0;\n    while (1) {\n        fr++;\n"), perLed,
                                  perLed + "            if (fr > 10 && i == 4) delay_us(60);\n");
  EXPECT_EQ(check("pr_ws_gap", creeps),
            "fail: The LEDs were right at 200 ms, but at 520 ms the last frame is 96 bits of 192, 4 of 8 have the wrong "
            "colour (#0 is 0/0/60).");
  EXPECT_EQ(verdict("pr_ws_gap", creeps).ru,
            "На 200-й мс светодиоды были верны, но на 520-й мс последний кадр — 96 бит из 192, не тот цвет у 4 из 8 "
            "(№0 — 0/0/60).");
  const std::string torn = edit(edit(gapFixed, "int main(void) {",
                                     "void TIM2_IRQHandler(void) { TIM2->SR = 0; for (volatile int i = 0; i < 2000; i++) {} }\n"
                                     "int main(void) {"),
                                "    spi_init(SPI_CR1_BR_2);\n",
                                "    spi_init(SPI_CR1_BR_2);\n    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n"
                                "    TIM2->PSC = 71; TIM2->ARR = 699; TIM2->DIER = TIM_DIER_UIE;\n"
                                "    NVIC_EnableIRQ(TIM2_IRQn); TIM2->CR1 = TIM_CR1_CEN;\n");
  EXPECT_FALSE(verdict("pr_ws_gap", torn).ok);
  for (const char *id : {"pr_ws_div", "pr_ws_grb", "pr_ws_gap", "pr_ws_rgbw"}) {
    std::string slow = edit(fixture(id), "delay_ms(50);", "delay_ms(2000);");
    slow = edit(slow, "    while (1) {\n", "    delay_ms(2900);\n    while (1) {\n");
    EXPECT_TRUE(verdict(id, slow).ok) << id << ": " << verdict(id, slow).en;
  }
}

TEST(Lab5Strip, CurrentBudgetEdges) {
  struct Case {
    const char *bright, *want;
  } cases[] = {{"256", "fail: 0.480 A — more than 0.3 A: the supply will trip."},
               {"161", "fail: 0.301 A — more than 0.3 A: the supply will trip."},
               {"160", "ok: Channels at 159, 0.299 A — within the budget."},
               {"134", "ok: Channels at 133, 0.250 A — within the budget."},
               {"133", "fail: 0.248 A — dimmer than allowed: at least 0.25 A is wanted."}};
  for (const Case &c : cases)
    EXPECT_EQ(check("pr_ws_current", edit(start("pr_ws_current"), "#define BRIGHT 256",
                                          std::string("#define BRIGHT ") + c.bright)),
              c.want)
        << c.bright;
  const std::string tinted =
      edit(start("pr_ws_current"), "led_dim(255, 255, 255)", "led_dim(255, 200, 255)");
  EXPECT_EQ(check("pr_ws_current", tinted), "fail: White is no longer white: #0 is 255/200/255.");
  // Every LED is judged, not only the first; and all eight stay lit alike.
  const std::string loop = "        for (int i = 0; i < N; i++) led_dim(255, 255, 255);";
  EXPECT_EQ(check("pr_ws_current", edit(fixture("pr_ws_current"), loop,
                                        "        for (int i = 0; i < N; i++) led_dim(255, i == 3 ? 200 : 255, 255);")),
            "fail: White is no longer white: #3 is 159/125/159.");
  const std::string fiveOfEight =
      edit(start("pr_ws_current"), loop,
           "        for (int i = 0; i < N; i++) {\n            if (i < 5) led_dim(255, 255, 255);\n            else led(0, 0, 0);\n        }");
  EXPECT_EQ(check("pr_ws_current", fiveOfEight), "fail: The eight are not lit alike: #0 is 255/255/255, #5 is 0/0/0.");
  EXPECT_EQ(verdict("pr_ws_current", fiveOfEight).ru, "Не все восемь горят одинаково: №0 — 255/255/255, №5 — 0/0/0.");
  // Right at the end, after a first frame at full white: the limit holds for the whole run.
  const std::string flash = edit(fixture("pr_ws_current"), "    while (1) {\n        for",
                                 "    for (int i = 0; i < N; i++) led(255, 255, 255);\n    show();\n    delay_ms(60);\n"
                                 "    while (1) {\n        for");
  EXPECT_EQ(check("pr_ws_current", flash),
            "fail: 0.299 A at the end, but at 2 ms the strip drew 0.480 A — more than 0.3 A: the supply would have "
            "tripped before.");
  EXPECT_EQ(verdict("pr_ws_current", flash).ru,
            "В конце ток 0,299 А, но на 2-й мс лента брала 0,480 А — больше 0,3 А: блок питания ушёл бы в защиту "
            "раньше.");
  // A fade-in is judged over the whole fade and after it: one that climbs on to full scale
  // passes at 200 ms and trips the supply later, one that stops at BRIGHT passes, and one that
  // goes dark later is too dim.
  const std::string fadeLoop = "    int level = 0;\n    while (1) {\n        if (level < STOP) level += 8;\n"
                               "        for (int i = 0; i < N; i++) led(255 * level / 256, 255 * level / 256, 255 * level / 256);\n"
                               "        show();\n        delay_ms(10);\n";
  const struct {
    const char *stop, *want;
  } fades[] = {{"256", "A at 200 ms, but the brightness keeps rising: at "},
               {"256", " the strip draws 0.480 A — more than 0.3 A, the supply will trip."},
               {"BRIGHT", "ok: Channels at 151, 0.284 A — within the budget."},
               {"BRIGHT && ms < 600", "A at 200 ms, but by 6640 ms it falls to 0.000 A — dimmer than allowed"}};
  // Every fourth frame almost dark: right at 200 ms and at the end, too dim in between.
  const std::string dips = edit(fixture("pr_ws_current"), "    while (1) {\n        for (int i = 0; i < N; i++) led_dim(255, 255, 255);\n        show();\n        delay_ms(50);\n",
                                "    int k = 0;\n    while (1) {\n        for (int i = 0; i < N; i++) {\n"
                                "            if (k % 4 == 3) led(1, 1, 1);\n            else led_dim(255, 255, 255);\n        }\n"
                                "        show();\n        delay_ms(10);\n        k++;\n");
  const std::string dipped = check("pr_ws_current", dips);
  EXPECT_NE(dipped.find(" the strip drew 0.002 A — dimmer than allowed: the current has to stay within 0.25–0.30 A all "
                        "the time."),
            std::string::npos)
      << dipped;
  // A slow fade from within the budget to full white, one step every 100 ms: within it for the
  // first 2 s, judged until the current settles, at full white after 11.5 s.
  const std::string slow = edit(fixture("pr_ws_current"), "    while (1) {\n        for (int i = 0; i < N; i++) led_dim(255, 255, 255);\n        show();\n        delay_ms(50);\n",
                                "    int level = 140;\n    while (1) {\n        if (level < 255) level++;\n"
                                "        for (int i = 0; i < N; i++) led(level, level, level);\n        show();\n        delay_ms(100);\n");
  EXPECT_EQ(check("pr_ws_current", slow),
            "fail: 0.267 A at 200 ms, but the brightness keeps rising: at 11476 ms the strip draws 0.480 A — more than 0.3 A, "
            "the supply will trip.");
  // Right for over 5 s, then full white; or right from a late first frame, then full white.
  const std::string laterFull = edit(fixture("pr_ws_current"), "    while (1) {\n        for (int i = 0; i < N; i++) led_dim(255, 255, 255);\n",
                                     "    int k = 0;\n    while (1) {\n        k++;\n"
                                     "        for (int i = 0; i < N; i++) { if (k > 100) led(255, 255, 255); else led_dim(255, 255, 255); }\n");
  EXPECT_EQ(check("pr_ws_current", laterFull),
            "fail: 0.299 A at 200 ms, but the brightness keeps rising: at 5068 ms the strip draws 0.480 A — more than 0.3 A, "
            "the supply will trip.");
  EXPECT_EQ(check("pr_ws_current", edit(edit(laterFull, "k > 100", "k > 40"), "    int k = 0;\n", "    int k = 0;\n    delay_ms(2900);\n")),
            "fail: 0.299 A at 2920 ms, but the brightness keeps rising: at 4928 ms the strip draws 0.480 A — more than 0.3 A, "
            "the supply will trip.");
  // White for two seconds, then green trimmed; or LED 5 dimmed: judged over the whole run.
  EXPECT_EQ(check("pr_ws_current", edit(laterFull, "led(255, 255, 255); else", "led_dim(255, 230, 255); else")),
            "fail: White at first, but at 5068 ms #0 is 159/143/159: white is no longer white.");
  EXPECT_EQ(verdict("pr_ws_current", edit(laterFull, "led(255, 255, 255); else", "led_dim(i == 5 ? 240 : 255, i == 5 ? 240 : 255, i == 5 ? 240 : 255); else")).ru,
            "Вначале все восемь горят одинаково, но на 5068-й мс №0 — 159/159/159, №5 — 150/150/150.");
  for (const auto &f : fades) {
    std::string code = edit(fixture("pr_ws_current"), "    while (1) {\n        for (int i = 0; i < N; i++) led_dim(255, 255, 255);\n        show();\n        delay_ms(50);\n",
                            fadeLoop);
    code = edit(code, "STOP", f.stop);
    if (std::string(f.stop).find("ms") != std::string::npos)
      code = edit(edit(code, "    int level = 0;\n", "    int level = 0, ms = 0;\n"), "        delay_ms(10);\n",
                  "        delay_ms(10);\n        ms += 10;\n        if (ms >= 600) level = 0;\n");
    const std::string v = check("pr_ws_current", code);
    EXPECT_NE(v.find(f.want), std::string::npos) << f.stop << ": " << v;
  }
}

TEST(Lab5Strip, NoFrameFailsEveryStripCheck) {
  for (const char *id : {"pr_ws_div", "pr_ws_grb", "pr_ws_gap", "pr_ws_rgbw", "pr_ws_current"}) {
    const std::string dead = edit(fixture(id), " | SPI_CR1_SPE;", ";");
    const PrVerdict v = verdict(id, dead);
    EXPECT_FALSE(v.ok) << id;
    EXPECT_EQ(v.en, "In the 3.3 s of the run the strip got no frame at all.") << id;
    EXPECT_EQ(v.ru, "За 3,3 с прогона лента не получила ни одного кадра.") << id;
  }
  // The first frame after a wait of the program's own: judged once it has come.
  EXPECT_TRUE(verdict("pr_ws_grb", edit(fixture("pr_ws_grb"), "int main(void) {\n", "int main(void) {\n    delay_ms(2500);\n")).ok);
}

TEST(Lab5Lcd, Verdicts) {
  const PrVerdict cg = verdict("pr_lcd_cgram", start("pr_lcd_cgram"));
  EXPECT_EQ(cg.ru, "Символ 0 в CGRAM: 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 — не градус.");
  {
    // The glyph bytes went to DDRAM, and the text left code 0 and "C" at 6 and 7.
    const auto r = l5Run(Stand::lcd1602, start("pr_lcd_cgram"), 200);
    EXPECT_EQ(prLcd(r->run).ddram[6], 0);
    EXPECT_EQ(prLcd(r->run).ddram[7], 'C');
  }
  // The pass reads the DDRAM cell, though the line shows code 0 as "·".
  EXPECT_EQ(check("pr_lcd_cgram", fixture("pr_lcd_cgram")),
            "ok: Character 0 is a degree sign, the screen reads “T = 23°C”.");
  EXPECT_EQ(prLcd(l5Run(Stand::lcd1602, fixture("pr_lcd_cgram"), 200)->run).line(0), std::string("T = 23·C") + std::string(8, ' '));
  // Codes 8–15 show CGRAM characters 0–7: the degree as "\x08" inside the string is right; a
  // code that shows another character fails with what the display shows.
  const std::string cgBytes = "    lcd_puts(\"T = 23\");\n    lcd_byte(1, 0);";
  struct CgCase {
    std::string to;
    const char *want;
  } cgCases[] = {
      {"    lcd_puts(\"T = 23\\x08\");", "ok: Character 0 is a degree sign, the screen reads “T = 23°C”."},
      {"    lcd_puts(\"T = 23\");\n    lcd_byte(1, 8);", "ok: Character 0 is a degree sign, the screen reads “T = 23°C”."},
      {"    lcd_puts(\"T = 23\");\n    lcd_byte(1, 1);",
       "fail: The degree is in CGRAM, but the screen shows “T = 23 C” — no code 0 at position 6."},
      {"    lcd_puts(\"T = 23\");\n    lcd_byte(1, 0xDF);",
       "fail: The degree is in CGRAM, but the screen shows “T = 23·C” — no code 0 at position 6."},
      {"    lcd_puts(\"T = 23 \");\n    lcd_byte(1, 0);",
       "fail: The degree is in CGRAM, but the screen shows “T = 23 °C” — no code 0 at position 6."},
  };
  for (const CgCase &c : cgCases) EXPECT_EQ(check("pr_lcd_cgram", edit(fixture("pr_lcd_cgram"), cgBytes, c.to)), c.want) << c.to;
  EXPECT_EQ(verdict("pr_lcd_cgram", edit(fixture("pr_lcd_cgram"), cgBytes, cgCases[4].to)).ru,
            "Градус в CGRAM есть, но на экране «T = 23 °C» — знака 0 нет в позиции 6.");

  const std::string pos = fixture("pr_lcd_pos");
  EXPECT_EQ(verdict("pr_lcd_pos", edit(pos, "lcd_cmd(0xC3);", "lcd_cmd(0xC0);")).ru,
            "«OK 42» во второй строке с позиции 0, а нужна 3.");
  EXPECT_EQ(check("pr_lcd_pos", edit(pos, "lcd_cmd(0xC3);", "lcd_cmd(0x43);")),
            "fail: Line 2 reads “” — the text is not there.");
  EXPECT_EQ(check("pr_lcd_pos", edit(pos, "lcd_cmd(0xC3);", "lcd_cmd(0xC3);\n    lcd_cmd(0x80);")),
            "fail: Line 1 is spoiled: “OK 42, STM32!”.");
  // Right first, spoiled a second later: the screen is watched past the moment it is right.
  EXPECT_EQ(check("pr_lcd_pos", edit(pos, "lcd_cmd(0xC3);", "lcd_cmd(0xC3);\n    lcd_puts(\"OK 42\");\n    delay_ms(1000);\n    lcd_cmd(0x80);\n    lcd_puts(\"Bye\");\n    lcd_cmd(0xC3);")),
            "fail: Line 1 is spoiled: “Byelo, STM32!”.");
  EXPECT_FALSE(verdict("pr_lcd_clear", edit(fixture("pr_lcd_clear"), "        count++;", "        count++;\n        if (count > 6) { lcd_byte(0, 0x01); lcd_puts(\"Count:\"); }")).ok);
  // Without the pause E stays high two instructions: no strobe is taken, and the verdict says why.
  const std::string noPause = edit(pos, "GPIOA->BSRR = GPIO_BSRR_BS1;\n    delay_us(1);", "GPIOA->BSRR = GPIO_BSRR_BS1;");
  const PrVerdict np = verdict("pr_lcd_pos", noPause);
  EXPECT_FALSE(np.ok);
  EXPECT_NE(np.en.find("E strobes shorter than 450 ns (the shortest "), std::string::npos) << np.en;
  EXPECT_NE(np.ru.find("Стробов E короче 450 нс"), std::string::npos) << np.ru;

  const std::string early = edit(fixture("pr_lcd_init"), "delay_ms(40);", "delay_ms(5);");
  EXPECT_FALSE(verdict("pr_lcd_init", early).ok);
  // A long power-up wait, as some modules want: the screen comes later, and right.
  for (const char *wait : {"delay_ms(250);", "delay_ms(2500);"}) {
    EXPECT_EQ(check("pr_lcd_init", edit(fixture("pr_lcd_init"), "delay_ms(40);", wait)),
              "ok: Both lines are on screen, nothing lost.") << wait;
    EXPECT_TRUE(verdict("pr_lcd_pos", edit(pos, "delay_ms(40);", wait)).ok) << wait;
    EXPECT_TRUE(verdict("pr_lcd_cgram", edit(fixture("pr_lcd_cgram"), "delay_ms(40);", wait)).ok) << wait;
    EXPECT_TRUE(verdict("pr_lcd_clear", edit(fixture("pr_lcd_clear"), "delay_ms(40);", wait)).ok) << wait;
  }
  // Never initialised: what the run waited is said.
  EXPECT_EQ(check("pr_lcd_init", edit(fixture("pr_lcd_init"), "delay_ms(40);", "while (1) {}")),
            "fail: In the 5.2 s of the run the display never came on, 0 nibbles lost.");
  // Both lines right, then a redraw every second whose clear gets no pause: the losses after the
  // screen first came right fail; with the pause they do not.
  const std::string redraw = "    while (1) {\n        delay_ms(1000);\n        CLEAR\n        lcd_goto(0, 0);\n"
                             "        lcd_puts(\"Hello, STM32!\");\n        lcd_goto(1, 0);\n        lcd_puts(\"HD44780 4-bit\");\n    }";
  const std::string initLoop = "    while (1) {\n        delay_ms(100);\n    }";
  EXPECT_EQ(check("pr_lcd_init", edit(fixture("pr_lcd_init"), initLoop, edit(redraw, "CLEAR", "lcd_cmd(0x01);"))),
            "ok: Both lines are on screen, nothing lost.");
  EXPECT_EQ(check("pr_lcd_init", edit(fixture("pr_lcd_init"), initLoop, edit(redraw, "CLEAR", "lcd_byte(0, 0x01);")))
                .rfind("fail: Both lines came up at ", 0),
            0u);

  // Nothing lost, but no digit in the first visible column of line 2.
  const std::string noDigit = edit(fixture("pr_lcd_clear"), "lcd_byte(1, '0' + count % 10);", "lcd_puts(\"-\");");
  EXPECT_EQ(check("pr_lcd_clear", noDigit), "fail: 0 nibbles lost, line 1 reads “Count:”.");
  EXPECT_EQ(verdict("pr_lcd_clear", start("pr_lcd_clear")).ok, false);
  // A display shifted one cell left is read through the shift.
  const std::string shifted =
      edit(edit(fixture("pr_lcd_clear"), "        lcd_puts(\"Count:\");",
                     "        lcd_cmd(0x18);\n        lcd_goto(0, 1);\n        lcd_puts(\"Count:\");"),
                "lcd_goto(1, 0);", "lcd_goto(1, 1);");
  EXPECT_EQ(check("pr_lcd_clear", shifted).rfind("ok: Nothing lost, the screen shows “Count:” and ", 0), 0u)
      << check("pr_lcd_clear", shifted);
  EXPECT_EQ(prLcd(l5Run(Stand::lcd1602, shifted, 1000)->run).shift, 1);
  const std::string unshifted = edit(shifted, "lcd_goto(1, 1);", "lcd_goto(1, 0);");
  EXPECT_FALSE(verdict("pr_lcd_clear", unshifted).ok);
}

// The pulse a servo sees is the pin's high time: PWM mode 2 or an inverted output turns a
// 1250 µs compare into an 18.75 ms pulse.
TEST(Lab5Servo, InvertedPulsesAreNoServoPulse) {
  const std::string mode1 = "TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE;";
  const std::string programs[] = {
      edit(fixture("pr_sv_45"), mode1, "TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1M_0 | TIM_CCMR1_OC1PE;"),
      edit(fixture("pr_sv_45"), "TIM1->CCER = TIM_CCER_CC1E;", "TIM1->CCER = TIM_CCER_CC1E | TIM_CCER_CC1P;"),
  };
  for (const std::string &p : programs) {
    EXPECT_FALSE(verdict("pr_sv_45", p).ok) << verdict("pr_sv_45", p).en;
    EXPECT_FALSE(verdict("pr_sv_period", p).ok) << verdict("pr_sv_period", p).en;
  }
}

TEST(Lab5Servo, Verdicts) {
  EXPECT_EQ(verdict("pr_sv_45", fixture("pr_sv_45")).ru, "Вал на 45,6° при импульсе 1250 мкс.");
  EXPECT_EQ(check("pr_sv_45", start("pr_sv_45")), "fail: The shaft is at 90.0° (a 1500 µs pulse), 45 ± 2° is wanted.");
  struct Case {
    const char *arr, *want;
  } cases[] = {{"2000 - 1", "A PWM period of 2.0 ms — the servo needs 10…30 ms (20 is best)."},
               {"35000 - 1", "A PWM period of 35.0 ms — the servo needs 10…30 ms (20 is best)."},
               {"50000 - 1", "A PWM period of 50.0 ms — the servo needs 10…30 ms (20 is best)."}};
  for (const Case &c : cases) {
    const PrVerdict v =
        verdict("pr_sv_period", edit(start("pr_sv_period"), "servo_init(2000 - 1);",
                                     std::string("servo_init(") + c.arr + ");"));
    EXPECT_FALSE(v.ok) << c.arr;
    EXPECT_EQ(v.en, c.want) << c.arr;
  }
  EXPECT_EQ(verdict("pr_sv_period", fixture("pr_sv_period")).ru, "Период 20,0 мс, вал держит 90,0°.");
  EXPECT_EQ(verdict("pr_sv_range", fixture("pr_sv_range")).ru, "Ход 0,6…179,4° без упора.");
  EXPECT_EQ(verdict("pr_sv_range", start("pr_sv_range")).ru, "Вал побывал в упоре на 40-й мс (ток 0,65 А): ход до этого 78,0…90,0°.");
  // A program that never drives PA8.
  const std::string silent = svHeadT() + "\nint main(void) {\n    while (1) delay_ms(100);\n}\n";
  EXPECT_EQ(check("pr_sv_45", silent), "fail: There is no PWM signal on PA8.");
  EXPECT_EQ(check("pr_sv_period", silent), "fail: There is no PWM signal on PA8.");
  EXPECT_EQ(check("pr_sv_range", silent), "fail: There is no PWM signal on PA8.");
  // The PWM started after a wait of the program's own: the shaft gets there later.
  EXPECT_TRUE(verdict("pr_sv_45", edit(fixture("pr_sv_45"), "    servo_init(20000 - 1);", "    delay_ms(2500);\n    servo_init(20000 - 1);")).ok);
  EXPECT_TRUE(verdict("pr_sv_period", edit(fixture("pr_sv_period"), "    servo_init(20000 - 1);", "    delay_ms(2500);\n    servo_init(20000 - 1);")).ok);
  // Each position held 2 s, or the sweep after a wait: the far end comes after 4 s.
  std::string slow = fixture("pr_sv_range");
  for (size_t p = slow.find("delay_ms(1000);"); p != std::string::npos; p = slow.find("delay_ms(1000);", p))
    slow.replace(p, 15, "delay_ms(2000);");
  EXPECT_EQ(verdict("pr_sv_range", slow).en, "Travel 0.6…179.4° without the stop.");
  EXPECT_EQ(verdict("pr_sv_range", edit(fixture("pr_sv_range"), "    while (1) {", "    delay_ms(2500);\n    while (1) {")).en,
            "Travel 0.6…179.4° without the stop.");
  // One end short by a few degrees, however long the run waits.
  EXPECT_EQ(verdict("pr_sv_range", edit(slow, "TIM1->CCR1 = 2000;", "TIM1->CCR1 = 1960;")).en,
            "No stop, but in the 17.7 s of the run the travel is 0.6…172.2° — the ends are not reached.");
  // The slowest cycle after a wait of 3 s: the far end comes after 7 s and a travel of 150 ms;
  // or 180° first; or a sweep of 8 s.
  const std::string late = edit(slow, "    while (1) {", "    delay_ms(3000);\n    while (1) {");
  EXPECT_EQ(verdict("pr_sv_range", late).en, "Travel 0.6…179.4° without the stop.");
  std::string reversed = edit(edit(late, "TIM1->CCR1 = 1000;", "TIM1->CCR1 = 1;"), "TIM1->CCR1 = 2000;", "TIM1->CCR1 = 1000;");
  EXPECT_EQ(verdict("pr_sv_range", edit(reversed, "TIM1->CCR1 = 1;", "TIM1->CCR1 = 2000;")).en, "Travel 0.6…179.4° without the stop.");
  const std::string sweep = svHeadT() +
                            "\nint main(void) {\n    SystemClock_Config();\n    servo_init(20000 - 1);\n    while (1) {\n"
                            "        for (int p = 1000; p <= 2000; p += 10) { TIM1->CCR1 = p; delay_ms(40); }\n"
                            "        for (int p = 2000; p >= 1000; p -= 10) { TIM1->CCR1 = p; delay_ms(40); }\n    }\n}\n";
  EXPECT_EQ(verdict("pr_sv_range", sweep).en, "Travel 0.6…179.4° without the stop.");
  // Both ends reached, then a stop later in the cycle, at the fast pace or the slow one.
  EXPECT_EQ(verdict("pr_sv_range", edit(fixture("pr_sv_range"), "        TIM1->CCR1 = 2000;", "        TIM1->CCR1 = 2000;\n        delay_ms(1000);\n        TIM1->CCR1 = 2030;")).en,
            "The shaft hit the stop at 3040 ms (0.65 A): travel until then 0.6…179.4°.");
  EXPECT_EQ(verdict("pr_sv_range", edit(late, "        TIM1->CCR1 = 2000;", "        TIM1->CCR1 = 2000;\n        delay_ms(2000);\n        TIM1->CCR1 = 2030;")).en,
            "The shaft hit the stop at 9040 ms (0.65 A): travel until then 0.6…179.4°.");
  // 45° reached and then left after the quoted 0.8 s: the angle is judged over a longer run.
  const std::string loop = "    while (1) {\n        TIM1->CCR1 = pulse;\n        delay_ms(20);\n    }";
  const std::string back =
      edit(fixture("pr_sv_45"), loop,
           "    TIM1->CCR1 = pulse;\n    delay_ms(1000);\n    TIM1->CCR1 = 1500;\n    while (1) delay_ms(20);");
  EXPECT_EQ(check("pr_sv_45", back),
            "fail: The shaft reached 45° at 80 ms, but at 1040 ms it is at 57.6° (a 1500 µs pulse): the angle has to be "
            "held, not passed through.");
  EXPECT_EQ(verdict("pr_sv_45", back).ru,
            "Вал дошёл до 45° на 80-й мс, но на 1040-й мс он уже на 57,6° (импульс 1500 мкс): угол нужно держать, а не "
            "проходить.");
  const std::string off =
      edit(fixture("pr_sv_45"), loop, "    TIM1->CCR1 = pulse;\n    delay_ms(1000);\n    TIM1->CCR1 = 0;\n    while (1) delay_ms(20);");
  EXPECT_EQ(check("pr_sv_45", off),
            "fail: The shaft reached 45° at 80 ms, but at 1040 ms the servo has no steady signal any more: the angle has "
            "to be held, not passed through.");
  // Set after a wait of the program's own and left after 1.6 s: judged past the time it was found there.
  const std::string lateBack =
      edit(edit(fixture("pr_sv_45"), "    pulse = 1250;", "    pulse = 1500;"), loop,
           "    delay_ms(2900);\n    TIM1->CCR1 = 1250;\n    delay_ms(1600);\n    TIM1->CCR1 = 1500;\n    while (1) delay_ms(20);");
  EXPECT_EQ(check("pr_sv_45", lateBack),
            "fail: The shaft reached 45° at 3000 ms, but at 4540 ms it is at 57.6° (a 1500 µs pulse): the angle has to be "
            "held, not passed through.");
  // Set once and left to the timer: right.
  EXPECT_TRUE(verdict("pr_sv_45", edit(fixture("pr_sv_45"), loop, "    TIM1->CCR1 = pulse;\n    while (1) delay_ms(500);")).ok);
  // 90° held by the fixed period, then the timer stopped after a second.
  const std::string stopped = edit(fixture("pr_sv_period"), "    while (1) {\n        delay_ms(100);\n    }",
                                   "    delay_ms(1000);\n    TIM1->CR1 = 0;\n    while (1) delay_ms(100);");
  EXPECT_EQ(verdict("pr_sv_period", stopped).ok, false);
  EXPECT_EQ(verdict("pr_sv_period", stopped).en.rfind("The shaft reached 90° at ", 0), 0u) << verdict("pr_sv_period", stopped).en;
}

struct Live {
  std::unique_ptr<sandbox::SandboxSession> s;
  const PracticumTask *t;
  explicit Live(const char *id) : t(findTask(id)) {
    sandbox::frame::Options opt;
    opt.stand = Stand::sonar;
    std::string error;
    s = sandbox::frame::prepare(opt, error);
    openTask(*s, *t);
  }
  std::string answer(const std::string &v) {
    const PrVerdict r = runCheck(*t, prCtx(*s), {v});
    return (r.ok ? "ok: " : "fail: ") + r.ru;
  }
};

TEST(Lab5Sonar, DistanceAnswers) {
  Live l("pr_sr_dist");
  struct Case {
    const char *v, *want;
  } cases[] = {{"137", "ok: Верно: 137 см."},
               {"136", "ok: Верно: 137 см."},
               {"138", "ok: Верно: 137 см."},
               {"139", "fail: Нет: на 1,5 % больше."},
               {"274", "fail: Вдвое больше: эхо — путь туда и обратно."},
               {"276", "fail: Вдвое больше: эхо — путь туда и обратно."},
               {"277", "fail: Нет: на 102,2 % больше."},
               {"", "fail: Введите числа во все поля."}};
  for (const Case &c : cases) EXPECT_EQ(l.answer(c.v), c.want) << c.v;
  l.s->lab4.cfg->lab5.noEcho = true;
  EXPECT_EQ(l.answer("137"), "fail: Эха нет — верните цель ближе 4 м.");
  l.s->lab4.cfg->lab5.noEcho = false;
  l.s->lab4.cfg->lab5.sonarCm = 420;
  EXPECT_EQ(l.answer("420"), "fail: Эха нет — верните цель ближе 4 м.");
  // The statement fixes the knobs: a target moved to 100 cm is named, and so is the air.
  l.s->lab4.cfg->lab5.sonarCm = 100;
  EXPECT_EQ(l.answer("100"),
            "fail: Ручки стенда сдвинуты: цель на 100 см, а задача ставит 137 см. Верните их — откройте задачу заново.");
  EXPECT_EQ(runCheck(*l.t, prCtx(*l.s), {"137"}).en,
            "The bench knobs were moved: the target is at 100 cm, the task sets 137 cm. Put them back — reopen the task.");
  l.s->lab4.cfg->lab5.sonarCm = 137;
  l.s->lab4.cfg->lab5.airC = -10;
  EXPECT_EQ(runCheck(*l.t, prCtx(*l.s), {"137"}).en,
            "The bench knobs were moved: the air is at -10 °C, the task sets 20 °C. Put them back — reopen the task.");
}

TEST(Lab5Sonar, TemperatureAnswers) {
  Live l("pr_sr_temp");
  struct Case {
    const char *v, *want;
  } cases[] = {{"845", "ok: Верно: 850 мм, а программа показывает ≈ 897."},
               {"855", "ok: Верно: 850 мм, а программа показывает ≈ 897."},
               {"856", "fail: Нет: на 0,7 % больше."},
               {"893", "fail: Это показание без поправки — будто на улице 20 °C."},
               {"897", "fail: Это показание без поправки — будто на улице 20 °C."},
               {"892", "fail: Нет: на 4,9 % больше."},
               {"800", "fail: Нет: на 5,9 % меньше."}};
  for (const Case &c : cases) EXPECT_EQ(l.answer(c.v), c.want) << c.v;
  // The air the statement fixes: at 20 °C the program's own reading would be right.
  l.s->lab4.cfg->lab5.airC = 20;
  EXPECT_EQ(l.answer("850"),
            "fail: Ручки стенда сдвинуты: воздух 20 °C, а задача ставит -10 °C. Верните их — откройте задачу заново.");
  l.s->lab4.cfg->lab5.sonarCm = 120.5;
  EXPECT_EQ(runCheck(*l.t, prCtx(*l.s), {"1205"}).en,
            "The bench knobs were moved: the target is at 120.5 cm, the task sets 85 cm; the air is at 20 °C, the task "
            "sets -10 °C. Put them back — reopen the task.");
}

TEST(Lab5Sonar, AMeasureCheckOnAnotherStandCannotBeComputed) {
  sandbox::frame::Options opt;
  opt.stand = Stand::servo;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(runCheck(*findTask("pr_sr_dist"), prCtx(*s), {"137"}).en,
            "The model could not be computed — reopen the task.");
  EXPECT_EQ(runCheck(*findTask("pr_sr_dist"), PrCtx{}, {"137"}).en,
            "The model could not be computed — reopen the task.");
}

TEST(Lab5Sonar, TimeoutLines) {
  EXPECT_EQ(verdict("pr_sr_timeout", start("pr_sr_timeout")).ru,
            "Без эха за 1,5 с — строк после «start»: 0. Программа висит.");
  // A program that survives but no longer prints the distance.
  const std::string deaf = edit(fixture("pr_sr_timeout"), "uart_putnum(cm);", "uart_putnum(cm + 1);");
  EXPECT_EQ(check("pr_sr_timeout", deaf),
            "fail: The program survives without an echo, but a 50 cm target is no longer measured — no “50 cm” in "
            "the terminal.");
  // A timeout on the fall only: the stuck clone is survived, an unplugged module is not.
  const std::string fallOnly = edit(fixture("pr_sr_timeout"),
                                    "        while (!(GPIOA->IDR & GPIO_IDR_IDR1)) {\n"
                                    "            if (DWT->CYCCNT - t0 > 2 * 72000) { ok = 0; break; }\n        }",
                                    "        while (!(GPIOA->IDR & GPIO_IDR_IDR1)) {}");
  EXPECT_EQ(check("pr_sr_timeout", fallOnly),
            "fail: With the module unplugged ECHO never rises: 0 lines after “start” in 1.5 s. The wait for ECHO to "
            "rise needs a timeout too.");
  EXPECT_EQ(verdict("pr_sr_timeout", fallOnly).ru,
            "Модуль отключён, ECHO так и не поднимается: за 1,5 с после «start» — 0 строк. Ожидание подъёма ECHO "
            "тоже нужно ограничить таймаутом.");
  // Measuring stops after the first timeout: the program does not hang, and the verdict says
  // what it did instead.
  const std::string afterTimeout = "            uart_puts(\"timeout\\r\\n\");\n        }";
  const std::string spins = edit(fixture("pr_sr_timeout"), afterTimeout,
                                 "            uart_puts(\"timeout\\r\\n\");\n            while (1) { }\n        }");
  EXPECT_EQ(check("pr_sr_timeout", spins),
            "fail: Without an echo, 1 line after “start” in 1.5 s. The program does not hang in a wait for ECHO, but "
            "after the TRIG at 5 ms it measures no more — it stays at line 72 (“while (1) { }”): after a timeout the "
            "measuring has to go on.");
  EXPECT_EQ(verdict("pr_sr_timeout", spins).ru,
            "Без эха за 1,5 с — строк после «start»: 1. Программа не висит в ожидании ECHO, но после TRIG на 5-й мс "
            "больше не меряет — она стоит в строке 72 («while (1) { }»): после таймаута измерения должны идти дальше.");
  const std::string ends = edit(fixture("pr_sr_timeout"), afterTimeout,
                                "            uart_puts(\"timeout\\r\\n\");\n            break;\n        }");
  EXPECT_EQ(check("pr_sr_timeout", ends),
            "fail: Without an echo, 1 line after “start” in 1.5 s. The program does not hang — it ended after the TRIG "
            "at 5 ms (main returned), and there are no more readings: after a timeout the measuring has to go on.");
  // The timeout flag is never set back: every reading after the first timeout times out too.
  const std::string sticky = edit(edit(fixture("pr_sr_timeout"), "        int ok = 1;\n", ""), "int main(void) {",
                                  "int ok = 1;\n\nint main(void) {");
  EXPECT_EQ(verdict("pr_sr_timeout", sticky).ru,
            "Без эха программа живёт и цель на 50 см меряет, но если цель подходит на 50 см после таймаутов (на 600-й "
            "мс), «50 cm» так и не появляется: после таймаута следующий замер должен начинаться заново.");
  EXPECT_EQ(check("pr_sr_timeout", sticky),
            "fail: The program survives without an echo and measures a 50 cm target, but when the target comes to 50 cm "
            "after timeouts (at 600 ms), “50 cm” never shows up: after a timeout the next reading has to start afresh.");
  EXPECT_TRUE(verdict("pr_sr_timeout", fixture("pr_sr_timeout")).ok);
  // What every line says: after a timeout no line may read as a distance, and a target near
  // the end of the range has to be read.
  const std::string riseWait = "            if (DWT->CYCCNT - t0 > 2 * 72000) { ok = 0; break; }";
  struct Case {
    const char *name;
    std::string code;
    const char *want;
  } cases[] = {
      {"the time waited printed as a distance",
       edit(fixture("pr_sr_timeout"), "            uart_puts(\"timeout\\r\\n\");",
            "            uart_putnum((DWT->CYCCNT - t1) / 72 / 58);\n            uart_puts(\" cm\\r\\n\");"),
       "fail: Without an echo, 12 lines in 1.5 s, among them “431 cm”, though there is no echo: after a timeout print no "
       "distance but, say, “timeout”."},
      {"the fall wait cut at 10 ms", edit(fixture("pr_sr_timeout"), "25 * 72000", "10 * 72000"),
       "fail: A 50 cm target is measured, but a target at 380 cm, within the module's 4 m, is not: the terminal shows "
       "“timeout”. An echo from 4 m lasts ≈ 23.3 ms: the timeout on the fall must not cut it short."},
      {"a rise timeout printed as 0 cm",
       edit(edit(fixture("pr_sr_timeout"), riseWait, "            if (DWT->CYCCNT - t0 > 2 * 72000) { ok = 2; break; }"),
            "while (ok && (GPIOA", "while (ok == 1 && (GPIOA"),
       "fail: With the module unplugged ECHO never rises: 15 lines in 1.5 s, among them “0 cm”, though there is no echo: "
       "after a timeout print no distance but, say, “timeout”."},
      {"the range clamped at 3 m",
       edit(fixture("pr_sr_timeout"), "            cm = (DWT->CYCCNT - t1) / 72 / 58;",
            "            cm = (DWT->CYCCNT - t1) / 72 / 58;\n            if (cm > 300) cm = 300;"),
       "fail: A 50 cm target is measured, but a target at 380 cm, within the module's 4 m, is not: the terminal shows "
       "“300 cm” instead of about 380 cm."},
      {"a bound printed after a timeout", edit(fixture("pr_sr_timeout"), "\"timeout\\r\\n\"", "\"> 400 cm\\r\\n\""),
       "ok: Without an echo — 12 lines in 1.5 s, a 50 cm target reads “50 cm”."},
      // The first reading 300 ms after start: the far target's run waits for it as the near one's does.
      {"a late first reading", edit(fixture("pr_sr_timeout"), "uart_puts(\"start\\r\\n\");", "uart_puts(\"start\\r\\n\");\n    delay_ms(300);"),
       "ok: Without an echo — 9 lines in 1.5 s, a 50 cm target reads “50 cm”."},
      // The statement sets no pace: a reading every 400 ms gets the time for six lines.
      {"a reading every 400 ms", edit(fixture("pr_sr_timeout"), "delay_ms(100);", "delay_ms(400);"),
       "ok: Without an echo — 7 lines in 3 s, a 50 cm target reads “50 cm”."},
      // Two lines in 1.5 s may be 1.4 s apart: the run is as long as five more such gaps allow.
      {"a reading every 1.2 s", edit(fixture("pr_sr_timeout"), "delay_ms(100);", "delay_ms(1200);"),
       "ok: Without an echo — 8 lines in 9 s, a 50 cm target reads “50 cm”."},
      // Readings from 900 ms after start, 500 ms apart: the near, far and recovery runs wait as long
      // as the no-echo run.
      {"a late start and a slow pace",
       edit(edit(fixture("pr_sr_timeout"), "uart_puts(\"start\\r\\n\");", "uart_puts(\"start\\r\\n\");\n    delay_ms(900);"),
            "delay_ms(100);", "delay_ms(500);"),
       "ok: Without an echo — 16 lines in 9 s, a 50 cm target reads “50 cm”."},
      // A line that names the module's limit is no distance; a distance with a decimal is one.
      {"the limit named after a timeout", edit(fixture("pr_sr_timeout"), "\"timeout\\r\\n\"", "\"no echo within 400 cm\\r\\n\""),
       "ok: Without an echo — 10 lines in 1.5 s, a 50 cm target reads “50 cm”."},
      {"a decimal on the distance", edit(fixture("pr_sr_timeout"), "uart_puts(\" cm\\r\\n\");", "uart_puts(\".0 cm\\r\\n\");"),
       "ok: Without an echo — 12 lines in 1.5 s, a 50 cm target reads “50 cm”."},
      // The first reading after 2.5 s, then one every 2 s: five lines come within what the run waits for.
      {"a wait and the slowest pace",
       edit(edit(fixture("pr_sr_timeout"), "uart_puts(\"start\\r\\n\");", "uart_puts(\"start\\r\\n\");\n    delay_ms(2500);"),
            "delay_ms(100);", "delay_ms(2000);"),
       "ok: Without an echo — 5 lines in 11.1 s, a 50 cm target reads “50 cm”."},
      // Every reading made, every other one printed: the lines are what is short.
      {"every other reading printed",
       edit(edit(edit(fixture("pr_sr_timeout"), "int main(void) {", "int skipped;\n\nint main(void) {"), "delay_ms(100);",
                 "delay_ms(1500);"),
            "            uart_puts(\"timeout\\r\\n\");",
            "            if (++skipped % 2) uart_puts(\"timeout\\r\\n\");"),
       "fail: Without an echo, 4 lines after “start” in 11.1 s. The program does not hang, but that is too few: print a "
       "line for every reading — the run waits for five lines, the first within 3 s, then one at least every 2 s."},
      {"a 24 ms fall wait and another word", edit(edit(fixture("pr_sr_timeout"), "25 * 72000", "24 * 72000"), "\"timeout\\r\\n\"", "\"no echo\\r\\n\""),
       "ok: Without an echo — 12 lines in 1.5 s, a 50 cm target reads “50 cm”."},
  };
  for (const Case &c : cases) EXPECT_EQ(check("pr_sr_timeout", c.code), c.want) << c.name;
  // Once the target is within reach it moves 3 cm closer, then 9 cm away: a reading kept from
  // the first one, the farthest or the nearest ever, or one kept until it differs by more than
  // 3 cm, is off; a mean of the last four readings, or one kept within 1 cm, follows.
  const std::string measured = "            cm = (DWT->CYCCNT - t1) / 72 / 58;";
  const auto kept = [&](const char *globals, const char *rule) {
    return edit(edit(fixture("pr_sr_timeout"), "int main(void) {", std::string(globals) + "\n\nint main(void) {"), measured,
                measured + "\n" + rule);
  };
  struct Follow {
    const char *name;
    std::string code;
    const char *want;
  } follows[] = {
      {"the first reading kept", kept("int first = -1;", "            if (first < 0) first = cm;\n            cm = first;"),
       "fail: A target at 50 cm is measured, but when it moves to 47 cm at 2200 ms, the lines from a second after that "
       "show 50, 50, 50 cm — the readings do not follow the target: every line has to be a fresh reading (±1 cm)."},
      {"the farthest ever", kept("int far = 0;", "            if (cm > far) far = cm;\n            cm = far;"),
       "fail: A target at 50 cm is measured, but when it moves to 47 cm at 2200 ms, the lines from a second after that "
       "show 50, 50, 50 cm — the readings do not follow the target: every line has to be a fresh reading (±1 cm)."},
      {"the nearest ever", kept("int near = 1000;", "            if (cm < near) near = cm;\n            cm = near;"),
       "fail: A target at 47 cm is measured, but when it moves to 56 cm at 3800 ms, the lines from a second after that "
       "show 47, 47, 47 cm — the readings do not follow the target: every line has to be a fresh reading (±1 cm)."},
      {"kept within 3 cm", kept("int shown = -100;", "            if (cm > shown + 3 || cm + 3 < shown) shown = cm;\n            cm = shown;"),
       "fail: A target at 50 cm is measured, but when it moves to 47 cm at 2200 ms, the lines from a second after that "
       "show 50, 50, 50 cm — the readings do not follow the target: every line has to be a fresh reading (±1 cm)."},
      {"kept within 1 cm", kept("int shown = -100;", "            if (cm > shown + 1 || cm + 1 < shown) shown = cm;\n            cm = shown;"),
       "ok: Without an echo — 12 lines in 1.5 s, a 50 cm target reads “50 cm”."},
      {"a mean of four", kept("int h[4], hn = 0;", "            h[hn % 4] = cm; hn++;\n            int k = hn < 4 ? hn : 4, s = 0;\n"
                                                   "            for (int i = 0; i < k; i++) s += h[i];\n            cm = (s + k / 2) / k;"),
       "ok: Without an echo — 12 lines in 1.5 s, a 50 cm target reads “50 cm”."},
  };
  for (const Follow &c : follows) EXPECT_EQ(check("pr_sr_timeout", c.code), c.want) << c.name;
  // The time of the run named is the one judged, at the slow pace too.
  EXPECT_EQ(check("pr_sr_timeout", edit(cases[0].code, "delay_ms(100);", "delay_ms(2000);")).rfind(
                "fail: Without an echo, 6 lines in 11.1 s, among them “431 cm”", 0),
            0u) << check("pr_sr_timeout", edit(cases[0].code, "delay_ms(100);", "delay_ms(2000);"));
  EXPECT_EQ(verdict("pr_sr_timeout", follows[0].code).ru,
            "Цель на 50 см меряется, но когда она на 2200-й мс переходит на 47 см, строки через секунду после этого "
            "показывают 50, 50, 50 см — показания не следуют за целью: каждая строка должна быть свежим замером (допуск ±1 см).");
  EXPECT_EQ(verdict("pr_sr_timeout", cases[0].code).ru,
            "Без эха за 1,5 с — 12 строк, и среди них «431 cm», хотя эха нет: после таймаута печатайте не расстояние, а, "
            "например, «timeout».");
  EXPECT_EQ(verdict("pr_sr_timeout", cases[1].code).ru,
            "Цель на 50 см меряется, но цель на 380 см — в пределах 4 м модуля — нет: в терминале «timeout». Эхо от 4 м "
            "длится ≈ 23,3 мс: таймаут спада не должен обрывать его раньше.");
}

}  // namespace
}  // namespace practicum
