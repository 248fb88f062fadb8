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
#include "practicum/toolkit.h"
#include "practicum/task.h"
#include "sandbox/session/stand_frame.h"

namespace practicum {
namespace {

using sandbox::Stand;

// The path ends in a slash, so callers append a bare file name, such as "catalogue.tsv", or a task
// id with ".c", ".values" or ".set". The directory comes from a string macro that the build has to
// define; without it this code does not compile.
std::string fixtures() { return std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/"; }

// A file that cannot be opened gives nullopt, while one that exists but is empty gives an empty
// string. The sweep needs that difference, because a missing .values or .set file there simply
// means the task has none. Callers that don't need it fold both cases together with value_or("")
// and leave the failure to a later check.
std::optional<std::string> readFile(const std::string &path) {
  // Binary mode hands the bytes on as they are stored, also on a platform that would translate
  // line ends, so Cyrillic text and line ends reach the parsers and the checked programs
  // unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text fields are compared as spelled in the file: stand against standName(), kind against
// kindName(), and table as a key of tables(). Renaming any of those means editing the fixture as
// well.
struct Pos {
  int position;
  std::string id, stand, kind, table;
};

// Returns the rows in file order, and the catalogue test relies on that order. A missing file
// turns into an empty list rather than an error here; the row count asserted by the test is what
// reports it.
std::vector<Pos> catalogueFixture() {
  std::vector<Pos> out;
  std::istringstream in(readFile(fixtures() + "catalogue.tsv").value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines that begin with '#' carry no task. Without this skip the first column
    // would not be a number and std::stoi below would throw.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Pos p;
    std::string pos;
    // Each call takes the text up to the next tab, or to the end of the line for the last column.
    // A row with too few columns leaves its remaining fields empty, and an empty table name then
    // fails the lookup in tables(). A carriage return at the end of a line would stay in the table
    // name and fail in the same way.
    std::getline(f, pos, '\t');
    std::getline(f, p.id, '\t');
    std::getline(f, p.stand, '\t');
    std::getline(f, p.kind, '\t');
    std::getline(f, p.table, '\t');
    // std::stoi throws on a first column that holds no number, so a damaged row stops the test
    // instead of slipping in as position 0.
    p.position = std::stoi(pos);
    out.push_back(p);
  }
  return out;
}

// Maps the table names used in the fixture to the functions that build those tables. The key has
// to match the fixture's fifth column letter for letter. A new table needs an entry here: without
// one its fixture rows fail the lookup and its tasks do not count as built. The map itself is
// built once, but each call through a stored pointer builds that table's tasks again.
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

// The fixture lists the full set of positions, while the tables may hold only part of them. The
// test keeps the fixture rows whose id some table builds, in fixture order, and then expects
// practicumTasks() to match that list element by element. The order inside a table, or between
// tables, therefore has no influence on the expected order.
TEST(Catalogue, EqualsTheFixtureRestrictedToBuiltTables) {
  const std::vector<Pos> all = catalogueFixture();
  // Pins the number of fixture rows, so a lost row, or a missing file read as empty text, stops
  // the test here. Adding a position to the fixture means changing this number too.
  ASSERT_EQ(all.size(), 112u);
  // The tasks each table has so far; a table may be built in parts, in its own order.
  std::set<std::string> built;
  // Only ids are collected, and a set folds repeats together. A task built twice is therefore not
  // noticed here but further down, by the size comparison or by the check on seen.
  for (const auto &[name, fn] : tables())
    for (const PracticumTask &t : fn()) built.insert(t.id);
  // If no table built anything, the expected list and the catalogue could both be empty and would
  // agree. Naming one task that must exist rules that out.
  EXPECT_TRUE(built.count("pr_led_2hz"));
  // These pointers refer to elements of all, which must not grow or be reordered while want is in
  // use.
  std::vector<const Pos *> want;
  for (const Pos &p : all) {
    // Checked for each row, built or not, so a misspelled table name shows up even before that
    // table holds the task.
    ASSERT_TRUE(tables().count(p.table)) << p.table;
    if (built.count(p.id)) want.push_back(&p);
  }
  for (const auto &[name, fn] : tables())
    for (const PracticumTask &t : fn()) {
      // The reverse direction: a task that some table builds but the fixture does not list would
      // otherwise drop out of want without a word. The search goes by id alone, and the table is
      // compared afterwards, so a task that sits in the wrong table gets its own message.
      auto it = std::find_if(all.begin(), all.end(), [&](const Pos &p) { return p.id == t.id; });
      // This has to stop the test, since the next line dereferences the iterator.
      ASSERT_NE(it, all.end()) << t.id;
      EXPECT_EQ(it->table, name) << t.id;
    }
  const auto &cat = practicumTasks();
  // Equal sizes are asserted before the loop because want is indexed with the catalogue's index.
  ASSERT_EQ(cat.size(), want.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < cat.size(); ++i) {
    const PracticumTask &t = cat[i];
    // Order is checked here as well: one task out of place makes the ids differ at each index it
    // shifts, not just at one.
    EXPECT_EQ(t.id, want[i]->id);
    EXPECT_EQ(sandbox::standName(t.stand), want[i]->stand) << t.id;
    EXPECT_EQ(kindName(t.kind()), want[i]->kind) << t.id;
    // insert() returns false in second when the id is already there, so the second of two equal
    // ids is the one reported.
    EXPECT_TRUE(seen.insert(t.id).second) << "duplicate " << t.id;
    // The number counts from 1 over the built catalogue, so the task at index 0 has number 1. It
    // is not the fixture's position column: when an earlier position is not built yet, the numbers
    // of later tasks are lower than their positions.
    EXPECT_EQ(taskNumber(t), int(i) + 1);
    // Two booleans that must differ mean exactly one source for the starting program: either the
    // id of a shared example or an example of the task's own. Having both gives true against true
    // and fails, and having neither gives false against false and fails too.
    EXPECT_NE(t.exampleId.has_value(), t.ownExample != nullptr) << t.id;
    // Composing an own starting program fails on a missing marker.
    const sandbox::SandboxExample &e = t.example();
    // Only an own example has to carry the task's id and stand. A shared one is found through
    // exampleId and keeps its own identity, so comparing it here would be wrong.
    if (t.ownExample) {
      EXPECT_EQ(e.id, t.id);
      EXPECT_EQ(e.stand, t.stand);
    }
    EXPECT_FALSE(e.code(true).empty()) << t.id;
    EXPECT_FALSE(t.hints.empty()) << t.id;
    EXPECT_LE(t.hints.size(), 2u) << t.id;
    // An empty check function converts to false. Such a task could be opened but never judged.
    EXPECT_TRUE(t.check) << t.id;
    EXPECT_FALSE(t.section.empty()) << t.id;
  }
  // An unknown id gives a null pointer instead of an exception. The tests and helpers below
  // dereference the result of findTask() at once, so an id written there has to exist in the
  // catalogue or the whole test program goes down.
  EXPECT_EQ(findTask("pr_led_2hz")->id, "pr_led_2hz");
  EXPECT_EQ(findTask("pr_nothing"), nullptr);
}

// No starting program shows a piece of a bilingual marker in its comments.
TEST(Catalogue, StartingProgramsKeepNoMarkerPieces) {
  // Both language variants are composed and scanned, because a broken marker may leave its remains
  // in only one of them.
  for (const PracticumTask &t : practicumTasks())
    for (bool ru : {true, false}) {
      std::istringstream in(t.example().code(ru));
      std::string line;
      while (std::getline(in, line)) {
        // Takes the first "//" of the line as the start of the comment. Brackets in the code
        // before it, such as an array index, are left out of the count. A "//" inside a string
        // literal would count as a comment start as well.
        const size_t c = line.find("//");
        if (c == std::string::npos) continue;
        const std::string comment = line.substr(c);
        // Only the balance is tested, not the order or the content. A comment that mentions buf[0]
        // has one of each and passes; a comment with a lone closing bracket gives 0 against 1 and
        // fails, printing the task, the language and the line.
        EXPECT_EQ(std::count(comment.begin(), comment.end(), '['), std::count(comment.begin(), comment.end(), ']'))
            << t.id << (ru ? " ru: " : " en: ") << line;
      }
    }
}

// Gives kind() nothing but an id, a stand and a number of fields, so these rows pin what it
// derives from those three. The rows with one field are measure tasks. Without fields the stand is
// not enough: pr_i2c_pull and pr_i2c_addr share the i2c stand, yet one is achieve and the other
// code, and the scope stand splits in the same way between pr_gen_am and pr_cap_psc.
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
    // A fresh task for each row, so that no field or stand of the previous row can influence the
    // next result.
    PracticumTask t;
    t.id = c.id;
    t.stand = c.stand;
    // The fields are left blank: their count is what the case varies, not their labels or units.
    t.fields.resize(size_t(c.fields));
    EXPECT_EQ(t.kind(), c.want) << c.id;
  }
}

// Follows taskId through the actions that may end a task. Opening sets it, choosing the task's own
// stand again keeps it, and loading an example or moving to another stand empties it.
TEST(OpenTask, SwitchesTheStandAndIsClearedByExamplesAndStands) {
  sandbox::SandboxSession s(nullptr, false);
  // Starts on a stand other than the task's, so the check for leds below shows that openTask()
  // made the switch.
  s.setStand(Stand::uart);
  const PracticumTask &t = *findTask("pr_led_2hz");
  openTask(s, t);
  EXPECT_EQ(s.stand(), Stand::leds);
  EXPECT_EQ(s.taskId, "pr_led_2hz");
  // The session was created with false as its second argument, and its editor text is compared
  // with the false variant of the starting program, the one the marker test above labels English.
  EXPECT_EQ(s.code(), t.example().code(false));
  s.setStand(Stand::leds);  // the task's own stand keeps it
  EXPECT_EQ(s.taskId, "pr_led_2hz");
  s.loadExample(*sandbox::findExample("button"));
  EXPECT_FALSE(s.taskId);
  // The task has to be opened again, because loading the example has already emptied taskId.
  // Without this line the last expectation would pass whatever setStand() does.
  openTask(s, t);
  s.setStand(Stand::shift);
  EXPECT_FALSE(s.taskId);
}

// Judges a program from its text alone, with no session and no typed values, and returns the
// outcome and the English sentence as one string. A single comparison then covers both, for
// example "ok: The LED blinks at 2.00 Hz — exactly.". It suits tasks whose check simulates the
// code; a check that reads the live bench needs the context of an opened session.
std::string check(const char *id, const std::string &code) {
  const PracticumTask &t = *findTask(id);
  PrCtx c;
  c.code = code;
  const PrVerdict v = runCheck(t, c, {});
  return (v.ok ? "ok: " : "fail: ") + v.en;
}

// Opens main() without closing it; pullupProgram() adds the loop and the closing braces. CRH holds
// four bits for each of the pins 8 to 15, so the lowest four belong to PA8, and the value 2 makes
// it a push-pull output. Clocks for both ports are switched on first, because writes to an
// unclocked port have no effect.
const char *kPullupHead =
    "int main(void) {\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n"
    "  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;\n";

// The setup runs once, and the loop body then repeats about every 10 ms because of the added
// delay. Global variables and interrupt handlers cannot go through either argument, since both
// land inside main(); the cases that need them put them in front of the returned text.
std::string pullupProgram(const std::string &setup, const std::string &loop) {
  return std::string(kPullupHead) + setup + "  while (1) {\n" + loop + "    HAL_Delay(10);\n  }\n}\n";
}

// The correct behaviour in one line, shared by several programs: PB12 reading 0 means pressed and
// sets PA8, anything else clears it. It writes the pin on both branches, so the LED also goes out
// on release.
const std::string kFollow =
    "    if ((GPIOB->IDR & (1u << 12)) == 0) GPIOA->BSRR = (1u << 8); else GPIOA->BRR = (1u << 8);\n";

// Each program gets one thing wrong, or solves the task in an unusual way, and the verdict has to
// tell them apart by how often the LED was lit: 27 samples with the button released, 21 pressed,
// and further samples after the release. The full sentences are compared, so a change to the
// sampling schedule changes these counts as well as the wording.
TEST(LedTasks, PullupVerdicts) {
  // Pin 12 takes bits 16 to 19 of CRH, since (12 − 8) × 4 = 16. The value 8 there means input with
  // a pull resistor, and the output register bit chooses its direction: clearing it through BRR
  // pulls down, setting it through BSRR pulls up. The faulty and the right setup below differ in
  // that last write alone.
  const std::string pullDown = "  GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16);\n  GPIOB->BRR = (1u << 12);\n";
  // With the pull-down the pin reads 0 whether or not the button is pressed, so the following code
  // keeps the LED on: 27 of 27 and 21 of 21.
  EXPECT_EQ(check("pr_led_pullup", pullupProgram(pullDown, kFollow)),
            "fail: Button released: the LED was lit in 27 of 27 samples; pressed — in 21 of 21 — the input reads zero "
            "with no press: a pull-down, or the pin is not an input.");
  // PB12 is never configured here and the LED is simply switched on. The counts are the same as
  // with the pull-down, so the verdict is the same too, and its text has to name both possible
  // causes.
  EXPECT_EQ(check("pr_led_pullup", pullupProgram("", "    GPIOA->BSRR = (1u << 8);\n")),
            "fail: Button released: the LED was lit in 27 of 27 samples; pressed — in 21 of 21 — the input reads zero "
            "with no press: a pull-down, or the pin is not an input.");
  // The opposite extreme: the LED is held off, which gives 0 in both phases.
  EXPECT_EQ(check("pr_led_pullup", pullupProgram("", "    GPIOA->BRR = (1u << 8);\n")),
            "fail: Button released: the LED was lit in 0 of 27 samples; pressed — in 0 of 21 — the press never "
            "reaches the LED.");
  // The press switches the LED on and nothing switches it off: judged after the release.
  const std::string pullUp = "  GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16);\n  GPIOB->BSRR = (1u << 12);\n";
  // Only the third phase gives this program away. Its counts run 0 of 27, then 21 of 21 while
  // pressed, exactly as for a right program, and then again 21 of 21 after the release, where 0 is
  // wanted.
  EXPECT_EQ(check("pr_led_pullup",
                  pullupProgram(pullUp, "    if ((GPIOB->IDR & (1u << 12)) == 0) GPIOA->BSRR = (1u << 8);\n")),
            "fail: Button released: the LED was lit in 0 of 27 samples; pressed — in 21 of 21; released again — in 21 "
            "of 21 — the LED stays lit after the release: it has to be lit only while the button is pressed.");
  // The right program needs two counts in its verdict, 0 of 27 and 21 of 21; the later phases are
  // mentioned only when they go wrong.
  EXPECT_EQ(check("pr_led_pullup", pullupProgram(pullUp, kFollow)),
            "ok: Button released: the LED was lit in 0 of 27 samples; pressed — in 21 of 21 — the button reads cleanly.");
  // A debounce of four equal reads 10 ms apart lights the LED some 45 ms after the press: right.
  const std::string debounced =
      "int last = 1, same = 0;\n\n" +
      pullupProgram(pullUp, "    int now = (GPIOB->IDR >> 12) & 1;\n    if (now == last) same++; else same = 0;\n"
                            "    last = now;\n    if (same >= 4) {\n      if (now == 0) GPIOA->BSRR = (1u << 8); "
                            "else GPIOA->BRR = (1u << 8);\n    }\n");
  // A search backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with "ok: ". The sample counts are left open here. After a press the first
  // changed read sets same to 0 and four more equal reads are needed, so the LED follows 40 to 50
  // ms after the press, and the check must not count that delay as an error.
  EXPECT_EQ(check("pr_led_pullup", debounced).rfind("ok: ", 0), 0u) << check("pr_led_pullup", debounced);
  // Lit in every other sample while pressed: the press reaches the LED, but not for all of it.
  EXPECT_EQ(check("pr_led_pullup",
                  pullupProgram(pullUp, "    if ((GPIOB->IDR & (1u << 12)) == 0) GPIOA->ODR ^= (1u << 8); "
                                        "else GPIOA->BRR = (1u << 8);\n")),
            "fail: Button released: the LED was lit in 0 of 27 samples; pressed — in 10 of 21 — the LED has to stay "
            "lit all the time the button is pressed, not in some of the samples.");
  // The same button read from a timer interrupt instead of the loop.
  const std::string timer =
      "void TIM2_IRQHandler(void) {\n  TIM2->SR = 0;\n" + kFollow + "}\n\n" +
      pullupProgram(pullUp + "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n  TIM2->PSC = 7;\n  TIM2->ARR = 4999;\n"
                             "  TIM2->DIER = TIM_DIER_UIE;\n  TIM2->CR1 = TIM_CR1_CEN;\n  NVIC_EnableIRQ(TIM2_IRQn);\n",
                    "");
  // The program leaves the core on its 8 MHz reset clock. A prescaler of 7 divides by 8 to 1 MHz,
  // and a reload of 4999 makes 5000 ticks, so the handler reads the button every 5 ms. The loop in
  // main() only waits, which shows that the check looks at the LED and not at where the reading is
  // done.
  EXPECT_EQ(check("pr_led_pullup", timer).rfind("ok: ", 0), 0u) << check("pr_led_pullup", timer);
  // Follows the first press and its release, then stops looking at the button.
  const std::string once = "int done = 0;\n\n" +
                           pullupProgram(pullUp, "    if (!done) {\n  " + kFollow +
                                                     "      if (GPIOA->ODR & (1u << 8)) done = 1;\n    } else if ("
                                                     "(GPIOB->IDR & (1u << 12)) != 0) {\n      GPIOA->BRR = (1u << 8);\n"
                                                     "      while (1) {}\n    }\n");
  // The flag done is set as soon as the LED has been lit once. The next release switches the LED
  // off and enters an endless loop, so the first press and the first release both look right. Only
  // a second press can expose this program, with 0 of 21.
  EXPECT_EQ(check("pr_led_pullup", once),
            "fail: Button released: the LED was lit in 0 of 27 samples; pressed — in 21 of 21; released and pressed "
            "again — in 0 of 21 — the LED has to light at every press, not only at the first.");
  // check() returns only the English sentence, so the Russian one needs a direct call. The program
  // is the one from above that never switches the LED off.
  PrCtx latched;
  latched.code = pullupProgram(pullUp, "    if ((GPIOB->IDR & (1u << 12)) == 0) GPIOA->BSRR = (1u << 8);\n");
  EXPECT_EQ(runCheck(*findTask("pr_led_pullup"), latched, {}).ru,
            "Кнопка отпущена: светодиод горел в 0 опросах из 27; нажата — в 21 из 21; отпущена снова — в 21 из 21 — "
            "светодиод не гаснет после отпускания: гореть он должен, только пока кнопка нажата.");
  // For the program as the student first sees it, only the outcome and the beginning of the
  // sentence are pinned. The counts depend on the text of that program and may move with it.
  const std::string start = findTask("pr_led_pullup")->example().code(true);
  const std::string v = check("pr_led_pullup", start);
  EXPECT_EQ(v.rfind("fail: Button released: the LED was lit in ", 0), 0u) << v;
  EXPECT_EQ(check("pr_led_pullup", "int main(void) { int x = ; }\n").rfind("fail: The program does not build (line 1)", 0),
            0u);
}

// Covers the measured frequency, its tolerance, the wording in both languages and the reuse of
// finished simulations. The programs are made from the task's own start by changing its delay: the
// LED toggles once per delay, and two toggles make a period, so 500 ms gives 1000 / (2 × 500) =
// 1.00 Hz.
TEST(LedTasks, BlinkVerdictsAndTheMemo) {
  const std::string start = findTask("pr_led_2hz")->example().code(true);
  // The counter belongs to the whole process and other tests may have raised it already, so the
  // test compares with this starting value and not with zero.
  const size_t before = memo<LedRun>().computed();
  EXPECT_EQ(check("pr_led_2hz", start), "fail: The LED blinks at 1.00 Hz — 1.98…2.02 Hz is needed.");
  EXPECT_EQ(check("pr_led_2hz", start), "fail: The LED blinks at 1.00 Hz — 1.98…2.02 Hz is needed.");
  // Two checks of the same text raise the counter by one: the second took its result from the
  // memo. The run must therefore depend on nothing but the program text, or a repeated check could
  // return a stale result.
  EXPECT_EQ(memo<LedRun>().computed(), before + 1);
  std::string fixed = start;
  // 14 is the length of "HAL_Delay(500)". If the starting program no longer held that text, find()
  // would return npos and replace() would throw, so a change to the program fails loudly here.
  fixed.replace(fixed.find("HAL_Delay(500)"), 14, "HAL_Delay(250)");
  EXPECT_EQ(check("pr_led_2hz", fixed), "ok: The LED blinks at 2.00 Hz — exactly.");
  // A changed delay is a different program and has to be simulated anew, hence one more than after
  // the first pair of checks.
  EXPECT_EQ(memo<LedRun>().computed(), before + 2);
  std::string slow = start;
  // 900 ms per toggle makes a period of 1800 ms, and 1000 / 1800 = 0.556, shown as 0.56 Hz.
  slow.replace(slow.find("HAL_Delay(500)"), 14, "HAL_Delay(900)");
  EXPECT_EQ(check("pr_led_2hz", slow), "fail: The LED blinks at 0.56 Hz — 1.98…2.02 Hz is needed.");
  std::string still = start;
  // At 3 s per toggle the 5.1 s run sees a single toggle, from which no period follows. The
  // verdict then gives the count instead of a frequency.
  still.replace(still.find("HAL_Delay(500)"), 14, "HAL_Delay(3000)");
  EXPECT_EQ(check("pr_led_2hz", still), "fail: In the 5.1 s of the run the PC13 LED toggled 1 time — too few to measure the rate.");
  // Either side of the ±1 % band, by delay and by timer, the rate read to the tick; and a
  // blinker that waits 2.9 s first, measured over as many toggles as one that starts at once.
  std::string timer =
      "void TIM2_IRQHandler(void) {\n  TIM2->SR = ~TIM_SR_UIF;\n  GPIOC->ODR ^= (1u << 13);\n}\n\n"
      "int main(void) {\n  SystemClock_Config();\n  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;\n"
      "  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);\n  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n"
      "  TIM2->PSC = 7200 - 1;\n  TIM2->ARR = ARR;\n  TIM2->DIER = TIM_DIER_UIE;\n  NVIC_EnableIRQ(TIM2_IRQn);\n"
      "  TIM2->CR1 = TIM_CR1_CEN;\n  while (1) { __WFI(); }\n}\n";
  // The timer program counts at 72 MHz / 7200 = 10 kHz and toggles every v + 1 ticks, so its rate
  // is 10000 / (2 × (v + 1)). A value of 2474 gives 10000 / 4950 = 2.0202 Hz, just outside the
  // band, and 2475 gives 10000 / 4952 = 2.0194 Hz, just inside.
  auto arr = [&](int v) {
    std::string c = timer;
    // Searching with the semicolon finds the placeholder and not the register name before it,
    // which is followed by a space. Only three characters are replaced, so the semicolon stays.
    c.replace(c.find("ARR;"), 3, std::to_string(v));
    return c;
  };
  // The same edit as above with a free delay. In whole milliseconds the band ends between 247 and
  // 248: 1000 / 494 = 2.024 Hz fails, 1000 / 496 = 2.016 Hz passes. At the lower end 252 ms gives
  // 1.984 Hz and passes, while 253 ms gives 1.976 Hz and fails.
  auto delay = [&](const std::string &d) {
    std::string c = start;
    c.replace(c.find("HAL_Delay(500)"), 14, "HAL_Delay(" + d + ")");
    return c;
  };
  std::string late = delay("250");
  // Replacing zero characters inserts the wait in front of the main loop. The blinking then starts
  // about 2.9 s late but keeps its 250 ms step, so the verdict must stay at exactly 2.00 Hz.
  late.replace(late.find("  while (1) {"), 0, "  HAL_Delay(2900);\n");
  // Neighbouring settings on both sides of each limit, so moving the band by even one timer tick
  // breaks a row. Failing rates carry extra decimals: 2.0202 Hz cut to two places would read 2.02,
  // which is the limit itself and would look like a pass.
  const std::pair<std::string, std::string> edges[] = {
      {delay("247"), "fail: The LED blinks at 2.024 Hz — 1.98…2.02 Hz is needed."},
      {delay("248"), "ok: The LED blinks at 2.02 Hz — exactly."},
      {delay("252"), "ok: The LED blinks at 1.98 Hz — exactly."},
      {delay("253"), "fail: The LED blinks at 1.976 Hz — 1.98…2.02 Hz is needed."},
      {arr(2474), "fail: The LED blinks at 2.0202 Hz — 1.98…2.02 Hz is needed."},
      {arr(2475), "ok: The LED blinks at 2.02 Hz — exactly."},
      {arr(2524), "ok: The LED blinks at 1.98 Hz — exactly."},
      {arr(2525), "fail: The LED blinks at 1.979 Hz — 1.98…2.02 Hz is needed."},
      {late, "ok: The LED blinks at 2.00 Hz — exactly."},
  };
  for (const auto &[code, want] : edges) EXPECT_EQ(check("pr_led_2hz", code), want);
  const PracticumTask &t = *findTask("pr_led_2hz");
  PrCtx c;
  // The Russian sentence for the same program that passed above; the number takes a decimal comma
  // there.
  c.code = fixed;
  EXPECT_EQ(runCheck(t, c, {}).ru, "Светодиод мигает с частотой 2,00 Гц — ровно.");
  // Six toggles at 2 Hz, then nothing: the rate is right while it lasts, but the blinking stops.
  std::string stops = fixed;
  // The 11 characters of "while (1) {" give way to a counted loop that opens the same single
  // brace, so the closing brace of the old loop still fits.
  stops.replace(stops.find("while (1) {"), 11, "for (int i = 0; i < 6; i++) {");
  // The last closing brace of the source is taken to be the end of main(), and an idle loop is put
  // before it. Without that loop main() would return after the sixth toggle.
  stops.replace(stops.rfind('}'), 1, "  while (1) {}\n}");
  // Six toggles have five gaps of 250 ms between them, which is 1250 ms; with about 2 ms before
  // the first one the last falls at 1252 ms. The rate alone would pass, so the check also has to
  // notice how long the rest of the run stays without a toggle.
  EXPECT_EQ(check("pr_led_2hz", stops),
            "fail: The LED blinks at 2.00 Hz, but after 1252 ms it toggles no more — it has to blink all the time.");
  c.code = stops;
  EXPECT_EQ(runCheck(t, c, {}).ru,
            "Светодиод мигает с частотой 2,00 Гц, но после 1252-й мс он больше не переключается — мигать он должен всё время.");
  // Too few points give no rate at all rather than a guess. The fourth point is what makes one
  // possible: steps of 250 ms mean a period of 500 ms, and 1000 / 500 = 2.0 Hz.
  EXPECT_EQ(prBlinkHz({{0, false}, {250, true}, {500, false}}), std::nullopt);
  EXPECT_DOUBLE_EQ(*prBlinkHz({{0, false}, {250, true}, {500, false}, {750, true}}), 2.0);
}

// An exception inside a check must not escape runCheck(). It becomes a failed verdict with a fixed
// sentence, and the exception's own text is not shown. The task is built on the spot and needs no
// place in the catalogue.
TEST(LedTasks, AThrowingCheckGivesTheModelVerdict) {
  PracticumTask t;
  t.id = "pr_x";
  // The body only throws, so the return type is written out; a deduced one would be void and would
  // not fit the check's signature.
  t.check = [](PrCtx &, const PrValues &) -> PrVerdict { throw std::runtime_error("no model"); };
  const PrVerdict v = runCheck(t, PrCtx{}, {});
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.en, "The model could not be computed — reopen the task.");
}

// The texts of verdicts that used to mislead: what each says in both languages.
TEST(VerdictTexts, SayWhatIsWrongInBothLanguages) {
  // Takes the task's starting program in its Russian variant and replaces the first occurrence of
  // from. When the text is not found, the expectation names the task and the missing piece, and
  // the program goes on unedited, so the remaining rows are still judged. The search text must
  // match the source exactly, spaces and Russian comments included.
  auto edited = [](const char *id, const std::string &from, const std::string &to) {
    std::string s = findTask(id)->example().code(true);
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << id << ": " << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  // The same for a task's reference program.
  auto sub = [](std::string s, const std::string &from, const std::string &to) {
    // Only the first match is replaced. Calls may be nested, and the outer one then searches the
    // result of the inner one, so an edit can rely on text that an earlier edit put in.
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  // Starts from the reference program, which passes, so the one edit is the only fault the verdict
  // can be about. A missing file is read as empty text, and the failed search then reports it.
  auto fixedEdited = [&](const char *id, const std::string &from, const std::string &to) {
    return sub(readFile(fixtures() + id + ".c").value_or(""), from, to);
  };
  const std::string crash = "int z = 0;\nint main(void) {\n  HAL_Delay(30);\n  z = 5 / z;\n  while (1) {}\n}\n";
  // One row is a wrong or borderline submission together with the exact sentences it must produce.
  // The same task may appear many times, once for each kind of mistake its check tells apart.
  // Figures from the simulated bench are part of the sentences, so a change to a model shows up
  // here as well as a change of wording.
  struct Case {
    const char *id;
    // The program to judge, empty for rows that are about typed answers. Several rows first repair
    // the fault the task starts with and then add another: for pr_ua_baud the divider is corrected
    // to 8000000 / 9600 and only then the text is changed, so the verdict can say that the rates
    // agree and name what is still wrong.
    std::string code;
    // The answers exactly as typed, in the order of the task's fields. Both "1,7" and "0.366" are
    // read as numbers, while "1,7,3" is not. Units matter: 1.5e-5 is 15 µs written in seconds, so
    // a field in microseconds takes it as almost zero and reports 100 % too low. For pr_pid_perr,
    // 146 counts at 6 rpm each are 876 rpm, close enough to the model's 879 to be recognised as
    // the right answer in another unit.
    std::vector<std::string> boxes;
    // Both sentences are compared in full, so an edit to either language of a verdict has to be
    // repeated here.
    const char *ru, *en;
    bool live = false;  // checked on an opened task's sandbox: the measure tasks that read the live bench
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
      // The anti-windup run sees the step down, which pins the output at 0, and a load step that pins neither.
      {"pr_pid_aw",
       edited("pr_pid_aw", "  integ += KI * e;", "  int u = KP * e + integ / 16;\n  if (u < 3600 || e < 0) integ += KI * e;"), {},
       "Перерегулирование 0,0 %, ошибка 0 об/мин, установление 114 мс — но на спуске к 600 об/мин скорость "
       "проваливается ниже уставки на 18,4 % шага: интеграл копится и в нижнем упоре, при нулевой скважности.",
       "Overshoot 0.0 %, error 0 rpm, settling 114 ms — but on the step down to 600 rpm the speed falls 18.4 % of the "
       "step below the setpoint: the integral still winds up at the lower limit, at zero duty."},
      {"pr_pid_aw", sub(edited("pr_pid_aw", "  integ += KI * e;", "  integ += KI * e; //"), "integ / 16);", "integ / 64);"),
       {},
       "Перерегулирование 0,0 %, ошибка 5 об/мин, установление 251 мс — но на ступень нагрузки в 1,5 с регулятор "
       "отвечает не как KP = 16 и KI = 32: скорость проседает на 233 об/мин (с ними — на 243), а сумма ошибки — 265 % "
       "от их суммы. Коэффициенты менять нельзя — оставьте u = KP·e + integ/16 и остановите интеграл в насыщении.",
       "Overshoot 0.0 %, error 5 rpm, settling 251 ms — but the controller answers a load step at 1.5 s not as KP = 16 "
       "and KI = 32 do: the speed drops by 233 rpm (243 with them) and the summed error is 265 % of theirs. The gains "
       "must stay — keep u = KP·e + integ/16 and stop the integral in saturation instead."},
      {"pr_pid_aw", sub(readFile(fixtures() + "pr_pid_aw.c").value_or(""), "    setpoint = 600;", "    setpoint = 3120;"),
       {},
       "Перерегулирование 0,0 %, ошибка 0 об/мин, установление 114 мс — но за 6,1 с спуска с 3120 до 600 нет: оставьте в main "
       "смену уставки 3120 и 600 об/мин раз в секунду, чтобы проверка увидела и нижний упор.",
       "Overshoot 0.0 %, error 0 rpm, settling 114 ms — but in 6.1 s there is no step down from 3120 to 600: keep main "
       "alternating 3120 and 600 rpm every second, so that the check sees the lower limit too."},
      // The rates agree: what the text lacks is named.
      {"pr_ua_baud", sub(edited("pr_ua_baud", "72000000 / 9600", "8000000 / 9600"), "Hello\\r\\n", "Hello "), {},
       "Терминал на 9600: ошибок кадра — 0, «Hello» целиком — 0 раз. Скорости совпадают, но после «Hello» нет конца "
       "строки (CR LF или LF): «Hello Hello Hello Hello Hello Hello Hell…».",
       "Terminal at 9600: 0 framing errors, 0 complete “Hello”. The rates agree, but no line end (CR LF or LF) follows "
       "“Hello”: “Hello Hello Hello Hello Hello Hello Hell…”."},
      {"pr_ua_baud", sub(edited("pr_ua_baud", "72000000 / 9600", "8000000 / 9600"), "Hello\\r\\n", "Hallo\\r\\n"), {},
       "Терминал на 9600: ошибок кадра — 0, «Hello» целиком — 0 раз. Скорости совпадают, но терминал принял "
       "«Hallo⏎·Hallo⏎·Hallo⏎·Hallo⏎·Hallo⏎·Hallo…» — «Hello» там нет.",
       "Terminal at 9600: 0 framing errors, 0 complete “Hello”. The rates agree, but the terminal received "
       "“Hallo⏎·Hallo⏎·Hallo⏎·Hallo⏎·Hallo⏎·Hallo…” — no “Hello” in it."},
      {"pr_ua_baud", sub(edited("pr_ua_baud", "72000000 / 9600", "8000000 / 9600"), "delay_ms(500);", "while (1) {}"), {},
       "Терминал на 9600: ошибок кадра — 0, «Hello» целиком — 1 раз. Скорости совпадают, но «Hello» с концом строки "
       "пришёл лишь раз за 6,3 с — отправляйте его снова и снова, хотя бы раз в 2 с.",
       "Terminal at 9600: 0 framing errors, 1 complete “Hello”. The rates agree, but “Hello” with a line end came only "
       "once in 6.3 s — send it again and again, at least every 2 s."},
      // The answer rate is the task program's, whatever the editor holds.
      {"pr_ua_find", edited("pr_ua_find", "(39 << 4) | 1", "7500"), {"9600"},
       "На 9600 бод терминал принимает мусор (ошибок кадра — 0). Программа в редакторе изменена, а скорость ищут у "
       "программы задачи — откройте задачу заново.",
       "At 9600 baud the terminal receives garbage (0 framing errors). The program in the editor was changed, while the "
       "rate is that of the task's program — reopen the task."},
      // OFF after an unknown word is not recognised: the LED stays lit, it does not light up.
      {"pr_bt_cmd",
       fixedEdited("pr_bt_cmd", "          bt_puts(\"?\\r\\n\");", "          bt_puts(\"?\\r\\n\");\n          continue;"), {},
       "Второй сеанс, телефон шлёт «OFF», «ON», «ON», «BLINK», «OFF», «OFF», «ONCE AGAIN, LEAVE THE LED OFF», «ON»: на «OFF» после «BLINK» светодиод не "
       "погас, а остался гореть (прогон ждал 2 с).",
       "A second session, the phone sends “OFF”, “ON”, “ON”, “BLINK”, “OFF”, “OFF”, “ONCE AGAIN, LEAVE THE LED OFF”, “ON”: the LED stayed lit on the “OFF” "
       "after “BLINK” instead of going out (the run waited 2 s)."},
      {"pr_ws_current",
       sub(readFile(fixtures() + "pr_ws_current.c").value_or(""), "led_dim(255, 255, 255);",
           "if (i < 5) led_dim(255, 255, 255); else led(0, 0, 0);"),
       {}, "Не все восемь горят одинаково: №0 — 159/159/159, №5 — 0/0/0.",
       "The eight are not lit alike: #0 is 159/159/159, #5 is 0/0/0."},
      // A rise timeout printed as a distance: no echo, yet a line that reads as one.
      {"pr_sr_timeout", fixedEdited("pr_sr_timeout", "2 * 72000) { ok = 0;", "2 * 72000) { ok = 2;"), {},
       "Модуль отключён, ECHO так и не поднимается: за 1,5 с — 15 строк, и среди них «0 cm», хотя эха нет: после "
       "таймаута печатайте не расстояние, а, например, «timeout».",
       "With the module unplugged ECHO never rises: 15 lines in 1.5 s, among them “0 cm”, though there is no echo: after "
       "a timeout print no distance but, say, “timeout”."},
      {"pr_led_2hz", crash, {}, "Программа остановилась с ошибкой на 32-й миллисекунде. Строка 4: Деление на ноль",
       "The program stopped with an error at 32 ms. Line 4: Division by zero"},
      // A length in seconds where microseconds are wanted.
      {"pr_miller", "", {"1,7", "1.5e-5"},
       "Не совпало: длительность на 100 % меньше. Допуск ±10 %. Длительность — в микросекундах.",
       "No match: the length is 100 % too low. Tolerance ±10 %. The length is in microseconds."},
      // The minus sign U+2212 reads as a minus: a value far below, not an empty box.
      {"pr_miller", "", {"\xE2\x88\x92" "1,7", "15"}, "Не совпало: напряжение на 199 % меньше, чем в модели. Допуск ±10 %.",
       "No match: the voltage is 199 % too low. Tolerance ±10 %."},
      {"pr_miller", "", {"1,7,3", "15"}, "В поле «Uплато» не число.", "The “Vplateau” field does not hold a number."},
      // A unit typed after the number is not read, only named: the box's unit stands beside it.
      {"pr_miller", "", {"1,7", "15 мкс"}, "В поле «tплато» нужно только число, в мкс: единица уже подписана после поля, а после числа стоит «мкс».",
       "The “tplateau” field takes the number alone, in µs: the unit is already shown after the box, yet “мкс” follows the number."},
      {"pr_miller", "", {"1,7", "15 V"}, "В поле «tплато» единица — «мкс», а после числа стоит «V».",
       "The “tplateau” field is in µs, yet the number is followed by “V”."},
      {"pr_i2c_id", "", {"0x123456789ABCDEF01"}, "В поле «ID» не шестнадцатеричное число (до 16 цифр).",
       "The “ID” field does not hold a hexadecimal number (up to 16 digits)."},
      {"pr_pid_perr", "", {"1e308"}, "Не совпало: намного больше, чем по модели. Допуск ±3 %.",
       "No match: far too high. Tolerance ±3 %."},
      {"pr_pid_perr", "", {"-1e308"},
       "Знак не тот: ошибка — уставка минус скорость, а скорость ниже уставки, так что ошибка больше нуля. И по модулю не "
       "совпало: намного больше, чем по модели. Допуск ±3 %.",
       "Wrong sign: the error is the setpoint minus the speed, and the speed stays below the setpoint, so the error is "
       "positive. Its size does not match either: far too high. Tolerance ±3 %."},
      // The Russian noun agrees with the count before it.
      {"pr_mb_crc", readFile(fixtures() + "pr_mb_crc.c").value_or(""), {},
       "Датчик ответил на 11 запросов из 11, ошибок CRC нет.", "The sensor answered 11 of 11 requests, no CRC errors."},
      {"pr_mb_tc", readFile(fixtures() + "pr_mb_tc.c").value_or(""), {}, "Кадры выходят целиком: 11 ответов на 11 запросов.",
       "Whole frames go out: 11 answers to 11 requests."},
      // A miss just past the tolerance shows the decimal that puts it outside.
      {"pr_pid_perr", "", {"908"}, "Не совпало: на 3,3 % больше, чем по модели. Допуск ±3 %.",
       "No match: 3.3 % too high. Tolerance ±3 %."},
      {"pr_pid_perr", "", {"950"}, "Не совпало: на 8 % больше, чем по модели. Допуск ±3 %.",
       "No match: 8 % too high. Tolerance ±3 %."},
      // The right answer in another unit.
      {"pr_pid_perr", "", {"36,6"}, "Это ошибка в процентах от уставки, а ответ — в об/мин.",
       "That is the error in per cent of the setpoint; the answer is in rpm."},
      {"pr_pid_perr", "", {"0.366"}, "Это ошибка в долях уставки, а ответ — в об/мин.",
       "That is the error as a fraction of the setpoint; the answer is in rpm."},
      {"pr_pid_perr", "", {"0,879"}, "Это ошибка в тысячах об/мин, а ответ — в об/мин.",
       "That is the error in thousands of rpm; the answer is in rpm."},
      // The controller's own unit, which the hint computes, and the error with its sign turned.
      {"pr_pid_perr", "", {"146"},
       "Это ошибка в отсчётах за 5 мс, а ответ — в об/мин: отсчёт за 5 мс — это 6 об/мин.",
       "That is the error in counts per 5 ms; the answer is in rpm: a count per 5 ms is 6 rpm."},
      {"pr_pid_perr", "", {"-879"},
       "Знак не тот: ошибка — уставка минус скорость, а скорость ниже уставки, так что ошибка больше нуля.",
       "Wrong sign: the error is the setpoint minus the speed, and the speed stays below the setpoint, so the error is "
       "positive."},
      {"pr_pid_perr", "", {"-146"},
       "Знак не тот: ошибка — уставка минус скорость, а скорость ниже уставки, так что ошибка больше нуля. Это ошибка в "
       "отсчётах за 5 мс, а ответ — в об/мин: отсчёт за 5 мс — это 6 об/мин.",
       "Wrong sign: the error is the setpoint minus the speed, and the speed stays below the setpoint, so the error is "
       "positive. That is the error in counts per 5 ms; the answer is in rpm: a count per 5 ms is 6 rpm."},
      // An extended ID with the right bytes: the standard ID is what is missing.
      {"pr_can_frame", fixedEdited("pr_can_frame", "(0x2A5 << 21) | CAN_TI0R_TXRQ", "(0x2A5 << 3) | (1u << 2) | CAN_TI0R_TXRQ"),
       {}, "В мониторе кадр МК 0x2A5 [3] 11 22 33 (расширенный ID) — байты верные, но нужен стандартный 11-битный ID (IDE = 0).",
       "The monitor shows an MCU frame 0x2A5 [3] 11 22 33 (extended ID) — the bytes are right, but a standard 11-bit ID "
       "(IDE = 0) is needed."},
      {"pr_can_frame", fixedEdited("pr_can_frame", "        delay_ms(100);", "        while (1) {}"), {},
       "Кадр верный, но за 4,1 с их всего 1 — нужно каждые 100 мс.",
       "The frame is right, but there is only 1 in 4.1 s — every 100 ms is needed."},
      // A window of 20 samples 1 ms apart: one sample between pauses, yet a 20 ms window.
      {"pr_adc_hum", sub(fixedEdited("pr_adc_hum", "#define K 40", "#define K 20"), "delay_us(495);", "delay_us(995);"), {},
       "Окно ≈ 20,0 мс (20 отсчётов): σ 0,46 LSB — наводка ушла.", "Window ≈ 20.0 ms (20 samples): σ 0.46 LSB — the hum is gone."},
      // A time-out after a good answer leaves err alone.
      {"pr_mb_exc", fixedEdited("pr_mb_exc", "if (status < -100) err = rx[2];", "if (status < 0) err = rx[2];"), {},
       "Когда датчик после верного ответа (err = 0, temp = 245) замолчал, err = 2, temp = 245: таймаут — не исключение, "
       "код берут только из ответа с битом 0x80, а без ответа err и temp не трогают.",
       "When the sensor fell silent after a good answer (err = 0, temp = 245), err = 2, temp = 245: a time-out is no "
       "exception — the code comes only from an answer with bit 0x80, and with no answer err and temp stay as they were."},
      // SPI1 at the right divider of an 8 MHz APB2: the SCK is told from the clock the core runs at.
      {"pr_ol_speed", fixedEdited("pr_ol_speed", "    SystemClock_Config();\n", ""), {},
       "SCK 1,0 МГц: текст верный, но ядро идёт на 8 МГц: без SystemClock_Config() SPI1 медленнее, чем может, — на 72 "
       "МГц он идёт на 9 МГц.",
       "SCK 1.0 MHz: the text is right, but the core runs at 8 MHz: without SystemClock_Config() SPI1 is slower than it "
       "can be — at 72 MHz it runs at 9 MHz."},
      // The quoted code 2 written for any exception.
      {"pr_mb_exc", fixedEdited("pr_mb_exc", "if (status < -100) err = rx[2];", "if (status < -100) err = 2;"), {},
       "Датчик ответил исключением 04 («отказ устройства»), а err = 2: код берут из третьего байта ответа, а не пишут 2.",
       "The sensor answered with exception 04 (“slave device failure”), yet err = 2: the code comes from the answer's "
       "third byte, not a constant 2."},
      {"pr_uart", "", {"19.2", "59"}, "Не совпало: скорость верная, но в килободах — введите её в бодах.",
       "No match: the rate is right but in kbaud — enter it in baud."},
      {"pr_uart", "", {"19200", "59"}, "Верно: 19200 бод, байт 0x59.", "Correct: 19200 baud, byte 0x59."},
      {"pr_an_lc", "", {"10000"}, "Это 1/√(L·C) — круговая частота в рад/с. Нужны герцы: разделите на 2π.",
       "That is 1/√(L·C) — the angular frequency in rad/s. Hertz are needed: divide by 2π."},
      {"pr_sr_dist", "", {"1370"}, "Расстояние верное, но в миллиметрах, а ответ — в сантиметрах.",
       "The distance is right, but in millimetres; the answer is in centimetres.", true},
      {"pr_sr_dist", "", {"1,37"}, "Расстояние верное, но в метрах, а ответ — в сантиметрах.",
       "The distance is right, but in metres; the answer is in centimetres.", true},
      // Both sonar tasks give one decimal.
      {"pr_sr_dist", "", {"139"}, "Нет: на 1,5 % больше.", "No: 1.5 % too high.", true},
      {"pr_sr_temp", "", {"85"}, "Расстояние верное, но в сантиметрах, а ответ — в миллиметрах.",
       "The distance is right, but in centimetres; the answer is in millimetres.", true},
      {"pr_sr_temp", "", {"0.85"}, "Расстояние верное, но в метрах, а ответ — в миллиметрах.",
       "The distance is right, but in metres; the answer is in millimetres.", true},
      // The right word typed in decimal: the box reads 315 as 0x315.
      {"pr_mb_temp", "", {"315"},
       "Нет: это слово в десятичной записи, а поле принимает шестнадцатеричную.",
       "No: that is the word in decimal, and the box takes hexadecimal.", true},
      // Function 16 sets the right relays, but the 06 echo is what the task asks for.
      {"pr_mb_relay",
       sub(fixedEdited("pr_mb_relay", "req[4] = 0x00; req[5] = 0x05;\n    mb_request(req, 6, 30);",
                       "req[1] = 0x10; req[4] = 0x00; req[5] = 0x01;\n    req[6] = 0x02; req[7] = 0x00; req[8] = 0x05;\n"
                       "    mb_request(req, 9, 30);"),
           "uint8_t req[8];", "uint8_t req[12];"),
       {}, "Регистр 0 = 0x0005: горят реле 1 и 3, но эха 06 нет — запись шла не функцией 06.",
       "Register 0 = 0x0005: relays 1 and 3 are on, but no 06 echo came — the write did not use function 06."},
      {"pr_mb_relay", fixedEdited("pr_mb_relay", "req[5] = 0x05;", "req[5] = 0x10;"), {},
       "Регистр 0 = 0x0010: не горит ни одно реле — а нужны 1 и 3.",
       "Register 0 = 0x0010: relays on — none; 1 and 3 are needed."},
      // A remote frame carries no data bytes to compare.
      {"pr_can_frame",
       fixedEdited("pr_can_frame", "(0x2A5 << 21) | CAN_TI0R_TXRQ", "(0x2A5 << 21) | (1u << 1) | CAN_TI0R_TXRQ"),
       {}, "В мониторе кадр МК 0x2A5 [3] (удалённый кадр RTR, без данных) — а нужно 0x2A5 [3] 11 22 33 кадром данных.",
       "The monitor shows an MCU frame 0x2A5 [3] (a remote RTR frame, no data) — a data frame 0x2A5 [3] 11 22 33 is "
       "needed."},
      // The colon moved into the segment byte never lights.
      {"pr_sh_number",
       fixedEdited("pr_sh_number", "show((1 << d) | (colon ? 0x80 : 0), font[digits[d]]);",
              "show(1 << d, font[digits[d]] | (colon ? 0x80 : 0));"),
       {}, "Цифры верные, но двоеточие не горит ни в одном кадре — оно должно гореть всё время. И горят десятичные "
           "точки: «2.0.2.6.» — точка это бит 7 байта сегментов, а двоеточие — бит Q7 байта выбора разряда.",
       "The digits are right, but the colon is dark in every frame — it has to stay lit. And decimal points are lit: "
       "“2.0.2.6.” — the point is bit 7 of the segment byte, the colon bit Q7 of the digit-select byte."},
      // Readings that stop following an input moved during the run, and a fade that climbs past the budget.
      {"pr_adc_hum",
       fixedEdited("pr_adc_hum", "    while (1) {\n        uint32_t s = 0;\n        for", "    uint32_t s = 0;\n    while (1) {\n        if (s == 0) for"),
       {}, "Источник в середине прогона перешёл с 1,65 на 1,23 В (код ≈ 1526), а строки после этого показывают в среднем "
           "2048 — показания не следуют за входом: каждая строка должна быть свежим измерением.",
       "The source moved from 1.65 to 1.23 V (code ≈ 1526) in the middle of the run, and the lines after that show 2048 "
       "on average — the reading does not follow the input: every line has to be a fresh measurement."},
      {"pr_dht_sign", fixedEdited("pr_dht_sign", "    while (1) {\n        err = dht_read();", "    err = dht_read();\n    while (1) {"),
       {}, "Температура датчика на 1,6-й секунде перешла с -5,3 на 17,6 °C, а строки после этого показывают T=-5.3C до "
           "конца прогона — показания не следуют за входом: каждая строка должна быть свежим измерением.",
       "The sensor's temperature moved from -5.3 to 17.6 °C at 1.6 s, and the lines after that show T=-5.3C to the end "
       "of the run — the reading does not follow the input: every line has to be a fresh measurement."},
      {"pr_ws_current",
       fixedEdited("pr_ws_current", "    while (1) {\n        for (int i = 0; i < N; i++) led_dim(255, 255, 255);\n        show();\n        delay_ms(50);\n",
                   "    int level = 0;\n    while (1) {\n        if (level < 256) level += 8;\n"
                   "        for (int i = 0; i < N; i++) led(255 * level / 256, 255 * level / 256, 255 * level / 256);\n"
                   "        show();\n        delay_ms(10);\n"),
       {}, "На 200-й мс ток 0,284 А, но яркость растёт дальше: на 332-й мс лента берёт 0,480 А — больше 0,3 А, блок "
           "питания уйдёт в защиту.",
       "0.284 A at 200 ms, but the brightness keeps rising: at 332 ms the strip draws 0.480 A — more than 0.3 A, the "
       "supply will trip."},
      // An early latch is named even when the picture is wrong as well.
      {"pr_sh_latch",
       fixedEdited("pr_sh_latch",
                   "spi_send(font[d + 1]);     // цифры 1, 2, 3, 4\n            while (SPI1->SR & SPI_SR_BSY) {}",
                   "spi_send(font[d]);"),
       {},
       "Глаз видит по кадрам 20 мс: «0123» — а нужно «1234» в каждом кадре. И фронт STCP приходит, пока SPI ещё "
       "передаёт байт: дождитесь BSY = 0.",
       "The eye sees in 20 ms frames: “0123” — and “1234” is needed in every frame. And the STCP edge comes while SPI "
       "is still sending a byte: wait for BSY = 0."},
      // Too few characters are lost presses, not extra ones.
      {"pr_kp_debounce", "int main(void) { while (1) { delay_ms(100); } }\n", {},
       "Нажаты «159D*0», а напечатано «—» (0 символов): часть нажатий потерялась — напечатано меньше, чем нажато.",
       "Pressed “159D*0” but printed “—” (0 characters): some presses were lost — fewer characters than presses."},
      // A program that survives the timeout but stays silent is not hanging.
      {"pr_sr_timeout", fixedEdited("pr_sr_timeout", "uart_puts(\"timeout\\r\\n\");", ""), {},
       "Без эха за 1,5 с — строк после «start»: 0. Программа не висит — TRIG идёт и дальше, — но после таймаута "
       "ничего не печатает: выведите строку и на замер без эха.",
       "Without an echo, 0 lines after “start” in 1.5 s. The program does not hang — TRIG keeps coming — but prints "
       "nothing after a timeout: print a line for a reading without an echo too."},
      // A reading every 3 s, slower than the 2 s the run waits at: too few readings in the run. It
      // prints a line for each, so the pace is named, not the lines.
      {"pr_sr_timeout", fixedEdited("pr_sr_timeout", "delay_ms(100);", "delay_ms(3000);"), {},
       "Без эха за 11,1 с — строк после «start»: 4, замеров — 4. Программа не висит и печатает строку на каждый "
       "замер, но мерит слишком редко: прогон ждёт пять замеров, первый в первые 3 с, дальше хотя бы раз в 2 с.",
       "Without an echo, 4 lines after “start” in 11.1 s, 4 readings. The program does not hang and prints a line for "
       "each reading, but it measures too seldom: the run waits for five readings, the first within 3 s, then one at "
       "least every 2 s."},
      // Measuring stops after the first timeout: not a hang, and the verdict says where it stays.
      {"pr_sr_timeout",
       fixedEdited("pr_sr_timeout", "uart_puts(\"timeout\\r\\n\");", "uart_puts(\"timeout\\r\\n\");\n            while (1) { }"), {},
       "Без эха за 1,5 с — строк после «start»: 1. Программа не висит в ожидании ECHO, но после TRIG на 5-й мс "
       "больше не меряет — она стоит в строке 72 («while (1) { }»): после таймаута измерения должны идти дальше.",
       "Without an echo, 1 line after “start” in 1.5 s. The program does not hang in a wait for ECHO, but after the "
       "TRIG at 5 ms it measures no more — it stays at line 72 (“while (1) { }”): after a timeout the measuring has "
       "to go on."},
      // The module answers every AT; the LED logic is wrong.
      {"pr_bt_baud", fixedEdited("pr_bt_baud", "n == 2 && reply[0]", "n == 3 && reply[0]"), {},
       "USART2: 9600 бод (fPCLK1 36 МГц / BRR 3750), ответов OK — 6, PC13 тёмный — модуль отвечает, но светодиод так "
       "и не загорелся: программа не узнаёт «OK» в ответе.",
       "USART2: 9600 baud (fPCLK1 36 MHz / BRR 3750), OK answers: 6, PC13 dark — the module answers, yet the LED never "
       "lit: the program does not recognise the “OK” in the reply."},
      // PC13 latched on the first OK: it stays lit after the phone connects and OK stops.
      {"pr_bt_baud", fixedEdited("pr_bt_baud", "    else GPIOC->BSRR = 1u << 13;\n", ""), {},
       "Прогон, где телефон подключается на 300-й мс (с этого момента модуль передаёт «AT» телефону, а телефон "
       "отвечает на каждую строку «ERROR»): «OK» больше не приходят, а PC13 горит и на 700-й мс — он должен гаснуть, "
       "когда «OK» перестаёт приходить.",
       "A run in which the phone connects at 300 ms (from then on the module passes “AT” on to the phone, and the phone "
       "answers every line with “ERROR”): no “OK” comes any more, yet PC13 is still lit at 700 ms — it has to go dark "
       "when “OK” stops coming back."},
      // The name asked before the rename: the answer carried the old one.
      {"pr_bt_name",
       fixedEdited("pr_bt_name", "AT+NAME=LAB-42\\r\\n\");               // имя, которое увидит телефон\n  read_line();\n\n"
                   "  bt_puts(\"AT+NAME?\\r\\n\");",
                   "AT+NAME?\\r\\n\");\n  read_line();\n  read_line();\n\n  bt_puts(\"AT+NAME=LAB-42\\r\\n\");"),
       {},
       "Модуль называется «LAB-42», но AT+NAME? программа спросила до переименования: ответ принёс старое имя "
       "«HC-05». Спросите после AT+NAME=.",
       "The module is named “LAB-42”, but the program asked AT+NAME? before the rename: the answer carried the old "
       "name “HC-05”. Ask after AT+NAME=."},
      // A lock that takes the first four digits of any longer entry.
      {"pr_kp_lock", fixedEdited("pr_kp_lock", "if (len == 4 && match())", "if (len >= 4 && match())"), {},
       "На наборы 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # замок отвечает OPEN, ERR, OPEN, ERR, OPEN, ERR, ERR, "
       "ERR, а нужно OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. Набор «58077#» открыл замок: после кода лишние цифры, а замок смотрит только "
       "на первые четыре — длина должна быть ровно 4.",
       "To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers OPEN, ERR, OPEN, ERR, OPEN, ERR, "
       "ERR, ERR, but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “58077#” opened the lock: digits follow the code, yet the "
       "lock looks only at the first four — the length must be exactly 4."},
      // A key pressed twice in a row taken once: by the lock, by the debounce, by the set printer,
      // by the remote's decoder.
      {"pr_kp_lock", fixedEdited("pr_kp_lock", "} else if (len < 8) {", "} else if (len < 8 && (len == 0 || buf[len - 1] != k)) {"), {},
       "На наборы 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # замок отвечает OPEN, ERR, OPEN, ERR, OPEN, OPEN, ERR, "
       "ERR, а нужно OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. Набор «58077#» открыл замок: кнопка, нажатая дважды подряд, засчитана один "
       "раз. Отпустили и нажали снова — это новое нажатие и новая цифра.",
       "To the entries 5807# 8807# 58077# 05807# 9*5807# 55807# 580# # the lock answers OPEN, ERR, OPEN, ERR, OPEN, OPEN, "
       "ERR, ERR, but it must be OPEN, ERR, ERR, ERR, OPEN, ERR, ERR, ERR. The entry “58077#” opened the lock: a key pressed twice in a row "
       "counted once. Released and pressed again is a new press and a new digit."},
      {"pr_kp_debounce", fixedEdited("pr_kp_debounce", "        prev = now;\n", "        if (now) prev = now;\n"), {},
       "Нажаты «26A#77BC», а напечатано «26A#7BC» (7 символов): «7», нажатая дважды подряд, напечатана один раз: "
       "отпустили и нажали снова — это новое нажатие, последнюю кнопку надо забывать при отпускании.",
       "Pressed “26A#77BC” but printed “26A#7BC” (7 characters): “7” pressed twice in a row printed once: released "
       "and pressed again is a new press — forget the last key on release."},
      {"pr_kp_od", fixedEdited("pr_kp_od", "if (now != last) {", "if (now != last && now) {"), {},
       "Зажаты «8» и «0» — строки 2 и 3 одного столбца. Замыкания нет, но «8» отпустили и нажали снова, 2,5 с она "
       "была нажата одна, а строки «keys: 8» за это время в терминале не было: набор нажатых кнопок сменился ещё раз — "
       "напечатайте и его.",
       "“8” and “0” held — rows 2 and 3 of one column. No short, but “8” was released and pressed again and held alone "
       "for 2.5 s, and no “keys: 8” line came meanwhile: the set of pressed keys changed once more — print it too."},
      {"pr_ir_psc",
       sub(fixedEdited("pr_ir_psc", "int frames = 0;", "int frames = 0;\nint prev = -1;"), "(cmd ^ ncmd) == 0xFF) {",
           "(cmd ^ ncmd) == 0xFF && cmd != prev) {\n                prev = cmd;"),
       {},
       "Стенд нажал «1» дважды, потом «2» — 0C 0C 18, на 0,3–0,9 с и ещё раз на 3,3–3,9 с, а программа за 10,4 с "
       "прогона напечатала 0C 18 0C 18. Повторное нажатие — новый кадр с той же командой, его тоже надо напечатать; "
       "удержание кнопки пульт передаёт кодами повтора, а не новыми кадрами.",
       "The bench pressed “1” twice, then “2” — 0C 0C 18, at 0.3–0.9 s and again at 3.3–3.9 s, while in the 10.4 s of "
       "the run the program printed 0C 18 0C 18. A key pressed again is a new frame with the same command, and it "
       "must be printed too; a held key sends repeat codes, not new frames."},
      // The ±4 g words read without their sign, right while every axis is above zero.
      {"pr_mpu_4g",
       sub(fixedEdited("pr_mpu_4g", "ax_mg = word(0)", "ax_mg = (uint16_t)word(0)"), "ay_mg = word(2)",
           "ay_mg = (uint16_t)word(2)"),
       {},
       "Наклон (-30°, 15°): ax ay az = 7737 7514 840 mg, а модель даёт -259 -483 837 mg. Отрицательные ускорения "
       "потеряли знак: слово датчика — знаковое int16_t.",
       "Tilt (-30°, 15°): ax ay az = 7737 7514 840 mg while the model gives -259 -483 837 mg. The negative "
       "accelerations lost their sign: the sensor's word is a signed int16_t."},
      // Polled every 2.5 s from the start: the first request falls in the sensor's start-up second.
      {"pr_dht_poll", fixedEdited("pr_dht_poll", "    delay_ms(1000);\n", ""), {},
       "За 4 с датчик ответил 1 раз: первый запрос пришёл в первую секунду после включения — слишком рано, датчик "
       "ещё запускается и не ответил. Перед первым опросом выждите 1 с.",
       "The sensor answered 1 time in 4 s: the first request came in its first second after power-up — too early, the "
       "sensor was still starting and did not answer. Wait 1 s before the first poll."},
      // The last note never stopped: it keeps sounding rather than missing.
      {"pr_bz_seq",
       sub(fixedEdited("pr_bz_seq", "        tone(0);\n        delay_ms(20);", "        if (i < 3) tone(0);\n        delay_ms(20);"),
           "    }\n    tone(0);\n    while (1)", "    }\n    while (1)"),
       {},
       "Журнал нот: E4 E4 G4, а A4 звучит не переставая — до конца прогона. Нота попадает в журнал, когда смолкает: "
       "выключите её через 200–300 мс.",
       "The note log: E4 E4 G4, and A4 keeps sounding to the end of the run. A note is logged when it stops: switch it "
       "off after 200–300 ms."},
      // Played again every 1.5 s: the cut log ends its sentence with the ellipsis alone.
      {"pr_bz_seq",
       sub(fixedEdited("pr_bz_seq", "    for (i = 0; i < 4; i++) {", "    while (1) {\n    for (i = 0; i < 4; i++) {"),
           "    tone(0);\n    while (1) {", "    delay_ms(500);\n    }\n    while (1) {"),
       {},
       "Ноты верные, но мелодия звучит снова: журнал нот за 5 с — E4 E4 G4 A4 E4 E4 G4 A4… Сыграть нужно один раз, "
       "дальше тишина.",
       "The notes are right, but the tune plays again: the note log in 5 s is E4 E4 G4 A4 E4 E4 G4 A4… Play it once, "
       "then silence."},
      // Whatever key is down printed, then the keypad left alone for 180 ms: a 450 ms press prints
      // again on the third set.
      {"pr_kp_debounce",
       sub(edited("pr_kp_debounce", "int fresh = now & ~prev;", "int fresh = now;"), "count++;", "count++;\n                delay_ms(180);"),
       {}, "Третий набор держит кнопки 450, 330 и 1500 мс. Нажаты «483», а напечатано «44488333333333» (14 символов): кнопка, которую "
       "держали дольше, напечатана не один раз: нажатие печатают однажды — когда кнопка нажимается, сколько бы её ни "
       "держали.",
       "The third set holds its keys 450, 330 and 1500 ms. Pressed “483” but printed “44488333333333” (14 characters): a key held longer "
       "printed more than once: a press prints once, when the key goes down, however long it is held."},
      // The tune started so late that the run ends inside one of its notes.
      {"pr_bz_seq", fixedEdited("pr_bz_seq", "delay_ms(100);\n    for", "delay_ms(11500);\n    for"), {},
       "Журнал нот: E4 E4, а G4 ещё звучит, когда прогон кончается через 12,1 с: прогон ждёт первую ноту до 3 с и "
       "дальше по ноте хотя бы раз в 2 с.",
       "The note log: E4 E4, and G4 is still sounding when the run ends after 12.1 s: the run waits up to 3 s for the "
       "first note and then for a note at least every 2 s."},
      // A line echo whose length never starts over.
      {"pr_ua_upper",
       sub(edited("pr_ua_upper", "void uart_putc(char c) {", "char buf[64];\nint len = 0;\n\nvoid uart_putc(char c) {"),
           "      uart_putc(c); ",
           "      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';\n      if (len < 64) buf[len++] = c;\n"
           "      if (c == '\\r') for (int i = 0; i < len; i++) uart_putc(buf[i]);\n"),
       {}, "На «Hello {pa9|b7}~`@ — 0x1F ok, keep going⏎pa10 rx⏎» вернулось «HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎HELLO {PA9|B7}~`@ — 0X1F…» — а нужно "
       "«HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎»: первая строка вернулась верно, а вторая — вместе с символами первой: после Enter строка начинается "
       "заново, её длину надо сбросить в 0.",
       "“Hello {pa9|b7}~`@ — 0x1F ok, keep going⏎pa10 rx⏎” came back as “HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎HELLO {PA9|B7}~`@ — 0X1F…” — "
       "“HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎” is needed: the first line came back right, the second one with characters of the first: after Enter a line starts "
       "afresh, so its length has to go back to 0."},
      // The right timing in silent mode, and the right timing with one frame only.
      {"pr_can_rate", edited("pr_can_rate", "(2 << 20)", "(1 << 20) | CAN_BTR_SILM"), {}, "Скорость узла 500,0 кбит/с, TEC = 0, подтверждённых кадров 0x123 — 0 — узел в режиме молчания (SILM, бит 31 "
       "BTR): он только слушает, его кадры на шину не выходят, и сам он ничего не подтверждает. Уберите SILM из BTR.",
       "Node rate 500.0 kbit/s, TEC = 0, acknowledged 0x123 frames: 0 — the node is in silent mode (SILM, bit 31 of BTR): "
       "it only listens, its frames never reach the bus, and it acknowledges nothing itself. Leave SILM out of BTR."},
      {"pr_can_rate", sub(edited("pr_can_rate", "(2 << 20)", "(1 << 20)"), "        delay_ms(100);", "        while (1) {}"), {},
       "Скорость узла 500,0 кбит/с, TEC = 0, подтверждённых кадров 0x123 — 1 — скорость верная и ошибок нет, но за "
       "5,1 с прогона подтверждён лишь 1 кадр, а прогон ждал второй до 2 с после первого: кадр 0x123 нужно отправлять "
       "снова и снова, как исходная программа (каждые 100 мс).",
       "Node rate 500.0 kbit/s, TEC = 0, acknowledged 0x123 frames: 1 — the rate is right and there are no errors, but "
       "in the 5.1 s of the run only 1 frame was acknowledged, and the run waited up to 2 s after the first for a "
       "second: the 0x123 frame has to go out again and again, as the starting program sends it (every 100 ms)."},
      // The bench's values written in: other numbers at the mirrored tilt, no lost sign.
      {"pr_mpu_wake", sub(sub(sub(readFile(fixtures() + "pr_mpu_wake.c").value_or(""), "ax = word(0);", "ax = 0;"), "ay = word(2);", "ay = 5604;"),
                          "az = word(4);", "az = 15396;"),
       {}, "Наклон (-20°, 10°): датчик проснулся, но ax ay az = 0 5604 15396, а модель даёт ≈ -2845 -5519 15162.",
       "Tilt (-20°, 10°): the sensor is awake, but ax ay az = 0 5604 15396 while the model gives ≈ -2845 -5519 15162."},
      // Exactly 2 Hz with the LED lit a fifth of the time: the duty is the fault.
      {"pr_led_2hz",
       "int main(void) {\n  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;\n  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | "
       "(0x2u << 20);\n  while (1) {\n    GPIOC->BRR = (1u << 13);\n    HAL_Delay(100);\n"
       "    GPIOC->BSRR = (1u << 13);\n    HAL_Delay(400);\n  }\n}\n",
       {}, "Светодиод мигает с частотой 2,00 Гц, но горит 20 % периода — скважность должна остаться 50 %.",
       "The LED blinks at 2.00 Hz, but it is lit for 20 % of the period — the duty has to stay at 50 %."},
  };
  for (const Case &c : cases) {
    // The reference stays valid after the loop moves on, because it points into the catalogue and
    // not into the row.
    const PracticumTask &t = *findTask(c.id);
    PrCtx ctx;
    // Declared outside the branch so that the session the context is made from still exists when
    // runCheck() uses that context below.
    std::unique_ptr<sandbox::SandboxSession> s;
    if (c.live) {
      sandbox::frame::Options opt;
      // The bench has to be prepared for the stand this task belongs to, since the rows come from
      // many different stands.
      opt.stand = t.stand;
      std::string error;
      s = sandbox::frame::prepare(opt, error);
      // A failed preparation ends the whole test, not just this row, because the next line
      // dereferences the session.
      ASSERT_TRUE(s) << error;
      // Opening comes before editing, since it loads the starting program into the editor and
      // would overwrite a program put there earlier.
      openTask(*s, t);
      // An empty program means that the row is about the typed answer, and the starting program
      // stays in the editor.
      if (!c.code.empty()) s->edit(c.code);
      // Made last, so that the context reflects the opened task and the edited program.
      ctx = prCtx(*s);
    } else {
      // Without a session the check gets the program text and defaults for the rest, which is
      // quicker to set up and enough for tasks that do not read the bench.
      ctx.code = c.code;
    }
    const PrVerdict v = runCheck(t, ctx, c.boxes);
    // These do not stop the loop, so one run lists each row that differs. The id alone may fit
    // several rows; the printed sentences show which one it is.
    EXPECT_EQ(v.ru, c.ru) << c.id;
    EXPECT_EQ(v.en, c.en) << c.id;
  }
}

// The figures verdicts are built from: a miss past a tolerance never reads as the limit,
// quoted output is capped, the English noun agrees with its count.
TEST(VerdictTexts, FiguresReadAsWhatTheyAre) {
  // A figure is rounded only as far as it still reads as a miss. With a tolerance of 10, the value
  // 110.4 must not become "10 %", so it keeps one decimal, and 110.04 needs two, since 10.0 would
  // again look like the limit. 112 is clearly outside and stays a plain 12 %.
  struct Off {
    // a is the given value, b the one it is measured against, and tol the tolerance in per cent. A
    // negative tol stands for no tolerance. Zero is a real tolerance: 100.2 against 100 then shows
    // 0.2 % and not a bare 0 %.
    double a, b, tol;
    const char *ru, *en;
  } offs[] = {
      {110.4, 100, 10, "на 10,4 % больше", "10.4 % too high"},
      {89.6, 100, 10, "на 10,4 % меньше", "10.4 % too low"},
      {103.3, 100, 3, "на 3,3 % больше", "3.3 % too high"},
      {110.04, 100, 10, "на 10,04 % больше", "10.04 % too high"},
      {112, 100, 10, "на 12 % больше", "12 % too high"},
      {100.2, 100, 0, "на 0,2 % больше", "0.2 % too high"},
      // Without a tolerance the whole figure stays.
      {110.4, 100, -1, "на 10 % больше", "10 % too high"},
  };
  for (const Off &o : offs) {
    // The negative marker is not passed on; it selects the call without a tolerance, where 110.4
    // may round to 10 %. The result is a pair with the Russian text first.
    const auto [ru, en] = o.tol < 0 ? off(o.a, o.b) : off(o.a, o.b, o.tol);
    EXPECT_EQ(ru, o.ru) << o.a;
    EXPECT_EQ(en, o.en) << o.a;
  }
  // The limit without a second argument is 40 characters. Exactly 40 pass through unchanged, and
  // 41 are cut to 40 with an ellipsis added, so the result can be one character longer than the
  // limit.
  EXPECT_EQ(capped(std::string(40, 'x')), std::string(40, 'x'));
  EXPECT_EQ(capped(std::string(41, 'x')), std::string(40, 'x') + "…");
  // The limit counts characters and not bytes. Cyrillic letters take two bytes each in UTF-8, so a
  // cut after three bytes would split the second letter.
  EXPECT_EQ(capped("привет", 3), "при…");
  EXPECT_EQ(enCount(1, "nibble", "nibbles"), "1 nibble");
  // Zero takes the plural in English; only a count of 1 takes the singular.
  EXPECT_EQ(enCount(0, "nibble", "nibbles"), "0 nibbles");
}

// Every built task: its start fails, its reference in the fixtures passes; a measure
// task's values file holds a passing and a just-failing line.
TEST(Sweep, StartFailsReferencePasses) {
  // Each task gets a newly prepared session, so settings and edits made for one cannot help or
  // harm the next. The order within a round matters: judge the untouched start, apply the
  // settings, load the reference, then judge again.
  for (const PracticumTask &t : practicumTasks()) {
    // Adds the task's id to any failure message of this round, as the expectations below mostly do
    // not name it.
    SCOPED_TRACE(t.id);
    sandbox::frame::Options opt;
    opt.stand = t.stand;
    std::string error;
    auto s = sandbox::frame::prepare(opt, error);
    // Stops the whole sweep, not just this task, because the session is dereferenced from here on.
    ASSERT_TRUE(s) << error;
    openTask(*s, t);
    std::vector<std::vector<std::string>> lines;
    // The file is optional. A task without one is judged with no typed answers, and the last
    // comparison below is skipped for it.
    if (auto values = readFile(fixtures() + t.id + ".values")) {
      std::istringstream in(*values);
      std::string line;
      while (std::getline(in, line)) {
        // Comment and blank lines are skipped, so they do not count towards the two data lines
        // required below.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> boxes;
        std::istringstream f(line);
        std::string box;
        while (std::getline(f, box, '\t')) boxes.push_back(box);
        lines.push_back(boxes);
      }
      // Exactly two data lines are required, since both are read by index just below.
      ASSERT_EQ(lines.size(), 2u);
    }
    const std::vector<std::string> pass = lines.empty() ? std::vector<std::string>{} : lines[0];
    const std::vector<std::string> nearly = lines.empty() ? std::vector<std::string>{} : lines[1];
    // The task as it opens, before any setting of the student's.
    if (t.kind() != TaskKind::measure) {
      // Measure tasks are left out because their passing answers are already in pass, and those
      // would be right with the starting program too. For the other kinds a pass at this point
      // would mean that the student has nothing to do.
      EXPECT_FALSE(runCheck(t, prCtx(*s), pass).ok) << "the start passes";
    }
    // Bench settings that belong to the solution, one name=value pair on each line. They are
    // applied after the start has been judged, so that they cannot make the start pass.
    if (auto sets = readFile(fixtures() + t.id + ".set")) {
      std::istringstream in(*sets);
      std::string line;
      while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') {
          // Split at the first equals sign, so a value may itself contain one.
          const size_t eq = line.find('=');
          ASSERT_NE(eq, std::string::npos);
          // The call gives a result that tests as false when the setting was accepted. A refused
          // name or value stops the sweep here instead of letting the task fail later for an
          // unclear reason.
          ASSERT_FALSE(sandbox::frame::set(*s, line.substr(0, eq), line.substr(eq + 1)));
        }
    }
    auto ref = readFile(fixtures() + t.id + ".c");
    if (ref) {
      // The reference replaces the starting program in the same session, on top of the settings
      // applied above.
      s->edit(*ref);
    } else {
      // Only a task whose solution is a program must have a reference file. An achieve task may be
      // solved by settings alone and a measure task by its answers; those are then judged with the
      // starting program still in the editor.
      EXPECT_NE(t.kind(), TaskKind::code) << "no reference program";
    }
    // The context is made again, because the one used for the start was taken before the settings
    // and the reference program were in place.
    const PrVerdict ok = runCheck(t, prCtx(*s), pass);
    EXPECT_TRUE(ok.ok) << ok.en;
    if (!lines.empty()) {
      // Program and bench are the same as in the passing check, so only the typed answers can
      // cause the failure. This guards the tolerance: were it widened, the just-wrong line would
      // begin to pass.
      EXPECT_FALSE(runCheck(t, prCtx(*s), nearly).ok);
    }
  }
}

}  // namespace
}  // namespace practicum
