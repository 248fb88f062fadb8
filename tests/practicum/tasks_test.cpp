// The catalogue against the fixture of all positions, the kinds, opening a task, the LED
// checks and the sweep of every built task's start and reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "practicum/host.h"
#include "practicum/led_tasks.h"
#include "practicum/memo.h"
#include "practicum/tables.h"
#include "practicum/task.h"
#include "sandbox/session/stand_frame.h"

namespace practicum {
namespace {

using sandbox::Stand;

std::string fixtures() { return std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/"; }

std::optional<std::string> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Pos {
  int position;
  std::string id, stand, kind, table;
};

std::vector<Pos> catalogueFixture() {
  std::vector<Pos> out;
  std::istringstream in(readFile(fixtures() + "catalogue.tsv").value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Pos p;
    std::string pos;
    std::getline(f, pos, '\t');
    std::getline(f, p.id, '\t');
    std::getline(f, p.stand, '\t');
    std::getline(f, p.kind, '\t');
    std::getline(f, p.table, '\t');
    p.position = std::stoi(pos);
    out.push_back(p);
  }
  return out;
}

const std::map<std::string, std::vector<PracticumTask> (*)()> &tables() {
  static const std::map<std::string, std::vector<PracticumTask> (*)()> t{
      {"ownSwitchTasks", ownSwitchTasks}, {"ampMore", ampMore},
      {"ownMosTasks", ownMosTasks},       {"mosMore", mosMore},
      {"ownScopeTasks", ownScopeTasks},   {"analogTasks", analogTasks},
      {"ledTasks", ledTasks},             {"oldStandTasks", oldStandTasks},
      {"btTasks", btTasks},               {"lab3Tasks", lab3Tasks},
      {"lab4Tasks", lab4Tasks},           {"timDmaTasks", timDmaTasks},
      {"practicumLab5Tasks", practicumLab5Tasks}, {"practicumLab6Tasks", practicumLab6Tasks},
      {"practicumLab7Tasks", practicumLab7Tasks}};
  return t;
}

TEST(Catalogue, EqualsTheFixtureRestrictedToBuiltTables) {
  const std::vector<Pos> all = catalogueFixture();
  ASSERT_EQ(all.size(), 112u);
  // The tasks each table has so far; a table may be built in parts, in its own order.
  std::set<std::string> built;
  for (const auto &[name, fn] : tables())
    for (const PracticumTask &t : fn()) built.insert(t.id);
  EXPECT_TRUE(built.count("pr_led_2hz"));
  std::vector<const Pos *> want;
  for (const Pos &p : all) {
    ASSERT_TRUE(tables().count(p.table)) << p.table;
    if (built.count(p.id)) want.push_back(&p);
  }
  for (const auto &[name, fn] : tables())
    for (const PracticumTask &t : fn()) {
      auto it = std::find_if(all.begin(), all.end(), [&](const Pos &p) { return p.id == t.id; });
      ASSERT_NE(it, all.end()) << t.id;
      EXPECT_EQ(it->table, name) << t.id;
    }
  const auto &cat = practicumTasks();
  ASSERT_EQ(cat.size(), want.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < cat.size(); ++i) {
    const PracticumTask &t = cat[i];
    EXPECT_EQ(t.id, want[i]->id);
    EXPECT_EQ(sandbox::standName(t.stand), want[i]->stand) << t.id;
    EXPECT_EQ(kindName(t.kind()), want[i]->kind) << t.id;
    EXPECT_TRUE(seen.insert(t.id).second) << "duplicate " << t.id;
    EXPECT_EQ(taskNumber(t), int(i) + 1);
    EXPECT_NE(t.exampleId.has_value(), t.ownExample != nullptr) << t.id;
    // Composing an own starting program fails on a missing marker.
    const sandbox::SandboxExample &e = t.example();
    if (t.ownExample) {
      EXPECT_EQ(e.id, t.id);
      EXPECT_EQ(e.stand, t.stand);
    }
    EXPECT_FALSE(e.code(true).empty()) << t.id;
    EXPECT_FALSE(t.hints.empty()) << t.id;
    EXPECT_LE(t.hints.size(), 2u) << t.id;
    EXPECT_TRUE(t.check) << t.id;
    EXPECT_FALSE(t.section.empty()) << t.id;
  }
  EXPECT_EQ(findTask("pr_led_2hz")->id, "pr_led_2hz");
  EXPECT_EQ(findTask("pr_nothing"), nullptr);
}

// No starting program shows a piece of a bilingual marker in its comments.
TEST(Catalogue, StartingProgramsKeepNoMarkerPieces) {
  for (const PracticumTask &t : practicumTasks())
    for (bool ru : {true, false}) {
      std::istringstream in(t.example().code(ru));
      std::string line;
      while (std::getline(in, line)) {
        const size_t c = line.find("//");
        if (c == std::string::npos) continue;
        const std::string comment = line.substr(c);
        EXPECT_EQ(std::count(comment.begin(), comment.end(), '['), std::count(comment.begin(), comment.end(), ']'))
            << t.id << (ru ? " ru: " : " en: ") << line;
      }
    }
}

TEST(Catalogue, KindRules) {
  struct Case {
    const char *id;
    Stand stand;
    int fields;
    TaskKind want;
  } cases[] = {{"pr_i2c_pull", Stand::i2c, 0, TaskKind::achieve},  {"pr_i2c_addr", Stand::i2c, 0, TaskKind::code},
               {"pr_ol_text", Stand::oled, 0, TaskKind::code},     {"pr_adc_n", Stand::adc, 0, TaskKind::code},
               {"pr_cap_psc", Stand::scope, 0, TaskKind::code},    {"pr_tim_down", Stand::scope, 0, TaskKind::code},
               {"pr_gen_am", Stand::scope, 0, TaskKind::achieve},  {"pr_ua_find", Stand::uart, 1, TaskKind::measure},
               {"pr_pid_perr", Stand::pid, 1, TaskKind::measure},  {"pr_sr_dist", Stand::sonar, 1, TaskKind::measure},
               {"pr_sr_timeout", Stand::sonar, 0, TaskKind::code}, {"pr_rds", Stand::mosModes, 0, TaskKind::achieve},
               {"pr_led_2hz", Stand::leds, 0, TaskKind::code},     {"pr_ir_edge", Stand::irNec, 0, TaskKind::code}};
  for (const Case &c : cases) {
    PracticumTask t;
    t.id = c.id;
    t.stand = c.stand;
    t.fields.resize(size_t(c.fields));
    EXPECT_EQ(t.kind(), c.want) << c.id;
  }
}

TEST(OpenTask, SwitchesTheStandAndIsClearedByExamplesAndStands) {
  sandbox::SandboxSession s(nullptr, false);
  s.setStand(Stand::uart);
  const PracticumTask &t = *findTask("pr_led_2hz");
  openTask(s, t);
  EXPECT_EQ(s.stand(), Stand::leds);
  EXPECT_EQ(s.taskId, "pr_led_2hz");
  EXPECT_EQ(s.code(), t.example().code(false));
  s.setStand(Stand::leds);  // the task's own stand keeps it
  EXPECT_EQ(s.taskId, "pr_led_2hz");
  s.loadExample(*sandbox::findExample("button"));
  EXPECT_FALSE(s.taskId);
  openTask(s, t);
  s.setStand(Stand::shift);
  EXPECT_FALSE(s.taskId);
}

std::string check(const char *id, const std::string &code) {
  const PracticumTask &t = *findTask(id);
  PrCtx c;
  c.code = code;
  const PrVerdict v = runCheck(t, c, {});
  return (v.ok ? "ok: " : "fail: ") + v.en;
}

const char *kPullupHead =
    "int main(void) {\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n"
    "  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;\n";

std::string pullupProgram(const std::string &setup, const std::string &loop) {
  return std::string(kPullupHead) + setup + "  while (1) {\n" + loop + "    HAL_Delay(10);\n  }\n}\n";
}

const std::string kFollow =
    "    if ((GPIOB->IDR & (1u << 12)) == 0) GPIOA->BSRR = (1u << 8); else GPIOA->BRR = (1u << 8);\n";

TEST(LedTasks, PullupVerdicts) {
  const std::string pullDown = "  GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16);\n  GPIOB->BRR = (1u << 12);\n";
  EXPECT_EQ(check("pr_led_pullup", pullupProgram(pullDown, kFollow)),
            "fail: Button released: the LED was lit in 27 of 27 samples; pressed — in 28 of 28 — the input reads zero "
            "with no press: a pull-down, or the pin is not an input.");
  EXPECT_EQ(check("pr_led_pullup", pullupProgram("", "    GPIOA->BSRR = (1u << 8);\n")),
            "fail: Button released: the LED was lit in 27 of 27 samples; pressed — in 28 of 28 — the input reads zero "
            "with no press: a pull-down, or the pin is not an input.");
  EXPECT_EQ(check("pr_led_pullup", pullupProgram("", "    GPIOA->BRR = (1u << 8);\n")),
            "fail: Button released: the LED was lit in 0 of 27 samples; pressed — in 0 of 28 — the press never "
            "reaches the LED.");
  // The press switches the LED on and nothing switches it off: judged after the release.
  const std::string pullUp = "  GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16);\n  GPIOB->BSRR = (1u << 12);\n";
  EXPECT_EQ(check("pr_led_pullup",
                  pullupProgram(pullUp, "    if ((GPIOB->IDR & (1u << 12)) == 0) GPIOA->BSRR = (1u << 8);\n")),
            "fail: Button released: the LED was lit in 0 of 27 samples; pressed — in 28 of 28; released again — in 28 "
            "of 28 — the LED stays lit after the release: it has to be lit only while the button is pressed.");
  EXPECT_EQ(check("pr_led_pullup", pullupProgram(pullUp, kFollow)),
            "ok: Button released: the LED was lit in 0 of 27 samples; pressed — in 28 of 28 — the button reads cleanly.");
  // The same button read from a timer interrupt instead of the loop.
  const std::string timer =
      "void TIM2_IRQHandler(void) {\n  TIM2->SR = 0;\n" + kFollow + "}\n\n" +
      pullupProgram(pullUp + "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n  TIM2->PSC = 7;\n  TIM2->ARR = 4999;\n"
                             "  TIM2->DIER = TIM_DIER_UIE;\n  TIM2->CR1 = TIM_CR1_CEN;\n  NVIC_EnableIRQ(TIM2_IRQn);\n",
                    "");
  EXPECT_EQ(check("pr_led_pullup", timer).rfind("ok: ", 0), 0u) << check("pr_led_pullup", timer);
  PrCtx latched;
  latched.code = pullupProgram(pullUp, "    if ((GPIOB->IDR & (1u << 12)) == 0) GPIOA->BSRR = (1u << 8);\n");
  EXPECT_EQ(runCheck(*findTask("pr_led_pullup"), latched, {}).ru,
            "Кнопка отпущена: светодиод горел в 0 опросах из 27; нажата — в 28 из 28; отпущена снова — в 28 из 28 — "
            "светодиод не гаснет после отпускания: гореть он должен, только пока кнопка нажата.");
  const std::string start = findTask("pr_led_pullup")->example().code(true);
  const std::string v = check("pr_led_pullup", start);
  EXPECT_EQ(v.rfind("fail: Button released: the LED was lit in ", 0), 0u) << v;
  EXPECT_EQ(check("pr_led_pullup", "int main(void) { int x = ; }\n").rfind("fail: The program does not build (line 1)", 0),
            0u);
}

TEST(LedTasks, BlinkVerdictsAndTheMemo) {
  const std::string start = findTask("pr_led_2hz")->example().code(true);
  const size_t before = memo<LedRun>().computed();
  EXPECT_EQ(check("pr_led_2hz", start), "fail: The LED blinks at 1.00 Hz — 1.98…2.02 Hz is needed.");
  EXPECT_EQ(check("pr_led_2hz", start), "fail: The LED blinks at 1.00 Hz — 1.98…2.02 Hz is needed.");
  EXPECT_EQ(memo<LedRun>().computed(), before + 1);
  std::string fixed = start;
  fixed.replace(fixed.find("HAL_Delay(500)"), 14, "HAL_Delay(250)");
  EXPECT_EQ(check("pr_led_2hz", fixed), "ok: The LED blinks at 2.00 Hz — exactly.");
  EXPECT_EQ(memo<LedRun>().computed(), before + 2);
  std::string slow = start;
  slow.replace(slow.find("HAL_Delay(500)"), 14, "HAL_Delay(900)");
  EXPECT_EQ(check("pr_led_2hz", slow), "fail: The PC13 LED barely toggles.");
  const PracticumTask &t = *findTask("pr_led_2hz");
  PrCtx c;
  c.code = fixed;
  EXPECT_EQ(runCheck(t, c, {}).ru, "Светодиод мигает с частотой 2,00 Гц — ровно.");
  EXPECT_EQ(prBlinkHz({{0, false}, {250, true}, {500, false}}), std::nullopt);
  EXPECT_DOUBLE_EQ(*prBlinkHz({{0, false}, {250, true}, {500, false}, {750, true}}), 2.0);
}

TEST(LedTasks, AThrowingCheckGivesTheModelVerdict) {
  PracticumTask t;
  t.id = "pr_x";
  t.check = [](PrCtx &, const PrValues &) -> PrVerdict { throw std::runtime_error("no model"); };
  const PrVerdict v = runCheck(t, PrCtx{}, {});
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.en, "The model could not be computed — reopen the task.");
}

// The texts of verdicts that used to mislead: what each says in both languages.
TEST(VerdictTexts, SayWhatIsWrongInBothLanguages) {
  auto edited = [](const char *id, const std::string &from, const std::string &to) {
    std::string s = findTask(id)->example().code(true);
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << id << ": " << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  const std::string crash = "int z = 0;\nint main(void) {\n  HAL_Delay(30);\n  z = 5 / z;\n  while (1) {}\n}\n";
  struct Case {
    const char *id;
    std::string code;
    std::vector<std::string> boxes;
    const char *ru, *en;
  } cases[] = {
      {"pr_i2c_addr", edited("pr_i2c_addr", "i2c_start(0x48)", "i2c_start((0x48 << 1) | 1)"), {},
       "Декодер показывает «0x48 R A» — это адрес чтения: бит R/W равен 1. Нужен адрес записи, (0x48 << 1) с нулевым "
       "младшим битом, — «0x48 W A».",
       "The decoder shows “0x48 R A” — that is the read address: the R/W bit is 1. The write address is needed, "
       "(0x48 << 1) with the lowest bit clear — “0x48 W A”."},
      {"pr_pid_tune", edited("pr_pid_tune", "#define KI 32", "#define KI 16"), {},
       "Перерегулирование 0,1 %, установление 104 мс: выброс в пределах нормы, но медленнее 50 мс.",
       "Overshoot 0.1 %, settling 104 ms: the overshoot is within the limit, but slower than 50 ms."},
      {"pr_pid_aw", edited("pr_pid_aw", "#define KI", "#define KI 0 //"), {},
       "Перерегулирование 0,0 %, ошибка 828 об/мин, скорость так и не вошла в ±5 %: без выброса, но скорость не "
       "дошла до уставки — интеграл не работает.",
       "Overshoot 0.0 %, error 828 rpm, the speed never settles within ±5 %: no overshoot, but the speed misses the "
       "setpoint — the integral is not working."},
      {"pr_led_2hz", crash, {}, "Программа остановилась с ошибкой на 32-й миллисекунде. Строка 4: Деление на ноль",
       "The program stopped with an error at 32 ms. Line 4: Division by zero"},
      // A length in seconds where microseconds are wanted.
      {"pr_miller", "", {"1,7", "1.5e-5"},
       "Не совпало: длительность на 100 % меньше. Допуск ±10 %. Длительность — в микросекундах.",
       "No match: the length is 100 % too low. Tolerance ±10 %. The length is in microseconds."},
      // The minus sign U+2212 reads as a minus: a value far below, not an empty box.
      {"pr_miller", "", {"\xE2\x88\x92" "1,7", "15"}, "Не совпало: напряжение на 199 % меньше, чем в модели. Допуск ±10 %.",
       "No match: the voltage is 199 % too low. Tolerance ±10 %."},
      {"pr_miller", "", {"1,7 В", "15"}, "В поле «Uплато» не число.", "The “Vplateau” field does not hold a number."},
      {"pr_i2c_id", "", {"0x123456789ABCDEF01"}, "В поле «ID» не шестнадцатеричное число (до 16 цифр).",
       "The “ID” field does not hold a hexadecimal number (up to 16 digits)."},
      {"pr_pid_perr", "", {"1e308"}, "Не совпало: намного больше, чем по модели. Допуск ±3 %.",
       "No match: far too high. Tolerance ±3 %."},
      {"pr_pid_perr", "", {"-1e308"}, "Не совпало: намного меньше, чем по модели. Допуск ±3 %.",
       "No match: far too low. Tolerance ±3 %."},
      // The Russian noun agrees with the count before it.
      {"pr_mb_crc", readFile(fixtures() + "pr_mb_crc.c").value_or(""), {},
       "Датчик ответил на 4 запроса из 4, ошибок CRC нет.", "The sensor answered 4 of 4 requests, no CRC errors."},
      {"pr_mb_tc", readFile(fixtures() + "pr_mb_tc.c").value_or(""), {}, "Кадры выходят целиком: 4 ответа на 4 запроса.",
       "Whole frames go out: 4 answers to 4 requests."},
  };
  for (const Case &c : cases) {
    PrCtx ctx;
    ctx.code = c.code;
    const PrVerdict v = runCheck(*findTask(c.id), ctx, c.boxes);
    EXPECT_EQ(v.ru, c.ru) << c.id;
    EXPECT_EQ(v.en, c.en) << c.id;
  }
}

// Every built task: its start fails, its reference in the fixtures passes; a measure
// task's values file holds a passing and a just-failing line.
TEST(Sweep, StartFailsReferencePasses) {
  for (const PracticumTask &t : practicumTasks()) {
    SCOPED_TRACE(t.id);
    sandbox::frame::Options opt;
    opt.stand = t.stand;
    std::string error;
    auto s = sandbox::frame::prepare(opt, error);
    ASSERT_TRUE(s) << error;
    openTask(*s, t);
    std::vector<std::vector<std::string>> lines;
    if (auto values = readFile(fixtures() + t.id + ".values")) {
      std::istringstream in(*values);
      std::string line;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> boxes;
        std::istringstream f(line);
        std::string box;
        while (std::getline(f, box, '\t')) boxes.push_back(box);
        lines.push_back(boxes);
      }
      ASSERT_EQ(lines.size(), 2u);
    }
    const std::vector<std::string> pass = lines.empty() ? std::vector<std::string>{} : lines[0];
    const std::vector<std::string> nearly = lines.empty() ? std::vector<std::string>{} : lines[1];
    // The task as it opens, before any setting of the student's.
    if (t.kind() != TaskKind::measure) {
      EXPECT_FALSE(runCheck(t, prCtx(*s), pass).ok) << "the start passes";
    }
    if (auto sets = readFile(fixtures() + t.id + ".set")) {
      std::istringstream in(*sets);
      std::string line;
      while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') {
          const size_t eq = line.find('=');
          ASSERT_NE(eq, std::string::npos);
          ASSERT_FALSE(sandbox::frame::set(*s, line.substr(0, eq), line.substr(eq + 1)));
        }
    }
    auto ref = readFile(fixtures() + t.id + ".c");
    if (ref) {
      s->edit(*ref);
    } else {
      EXPECT_NE(t.kind(), TaskKind::code) << "no reference program";
    }
    const PrVerdict ok = runCheck(t, prCtx(*s), pass);
    EXPECT_TRUE(ok.ok) << ok.en;
    if (!lines.empty()) {
      EXPECT_FALSE(runCheck(t, prCtx(*s), nearly).ok);
    }
  }
}

}  // namespace
}  // namespace practicum
