// The keypad, buzzer, DHT22 and MPU6050 tasks: their texts, setups and checks.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <regex>

#include "base/numtext.h"
#include "board/board.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/lab4_models.h"
#include "lab/mpu6050.h"
#include "board/periph_terminal.h"
#include "practicum/lab6_tasks.h"
#include "practicum/parse.h"
#include "practicum/toolkit.h"
#include "practicum/tables.h"

namespace practicum_lab6 {

namespace {

using practicum::PracticumTask;
using practicum::PrValues;

std::string itos(int64_t v) { return base::itos(v); }

bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The separator goes only between elements: an empty list gives an empty string and a single
// element stands alone. Several checks compare whole answer lists by their joined text, so a
// missing or extra answer counts as a difference just like a wrong one.
std::string joined(const std::vector<std::string> &v, const std::string &sep) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
  return s;
}

// ---- Keypad checks ----

PrVerdict checkDebounce(PrCtx &ctx, const PrValues &) {
  // The three key sets run in a fixed order, and the first failing verdict ends the check, so a
  // program that still bounces on the stand's own presses is told about those before it hears of a
  // set it has not seen. The second and third runs are made only for programs that passed the
  // earlier ones.
  const PrVerdict first = kpTypedVerdict(prKpRun(ctx.code, "kp_nodebounce"), "дребезг всё ещё даёт лишние нажатия",
                                         "the bounce still gives extra presses");
  if (!first.ok) return first;
  const PrVerdict second = kpTypedVerdict(prKpRun2(ctx.code), "на втором наборе нажатий дребезг даёт лишние символы",
                                          "on the second set of presses the bounce gives extra characters");
  if (!second.ok) return second;
  const PrVerdict third = kpTypedVerdict(prKpRun3(ctx.code), "кнопка, которую держали дольше, напечатана не один раз: "
                                         "нажатие печатают однажды — когда кнопка нажимается, сколько бы её ни держали",
                                         "a key held longer printed more than once: a press prints once, when the key "
                                         "goes down, however long it is held");
  // The third set has no counterpart in the task's statement, so its verdict begins with how long
  // the keys were held. Only the last of the three lengths comes from a constant: 450 and 330 are
  // written out, and they must be edited together with the key script behind prKpRun3.
  if (!third.ok)
    return {false, "Третий набор держит кнопки 450, 330 и " + itos(kKpLongHoldMs) + " мс. " + third.ru,
            "The third set holds its keys 450, 330 and " + itos(kKpLongHoldMs) + " ms. " + third.en};
  const std::string W2 = prKpTaps2Want();
  return {true, first.ru + " Второй набор — «" + W2 + "» — тоже без лишних.",
          first.en + " The second set — “" + W2 + "” — has no extras either."};
}

// Two runs decide. The first types the stand's single presses and catches the ghost itself. The
// second holds keys in pairs and catches a program that hides the ghost by dropping keys, which
// single presses can't reveal. The passing verdict is the first run's, since the learner knows
// those presses.
PrVerdict checkPause(PrCtx &ctx, const PrValues &) {
  const PrVerdict first = kpTypedVerdict(prKpRun(ctx.code, "kp_nodelay"), "кнопка прошлой строки ещё видна в следующей",
                                         "the key of the previous row still shows up in the next");
  if (!first.ok) return first;
  // Keys held together in one column: a filter that drops the key below a pressed one, or
  // that keeps one key per scan, hides a real press where a settled row shows it.
  const KpTyped held = prKpChordRun(ctx.code, "kp_nodelay");
  // A program that stopped with an error has its own verdict. It goes before the comparison of
  // characters, because what such a run printed says nothing about the rows.
  if (held.rec->run.failed()) return held.rec->run.verdict();
  // Keys pressed at the same moment may come out in either order.
  std::string p = held.printed, w = held.wanted;
  // Sorting throws away the order and nothing else: "41" and "14" both become "14" and match,
  // while "144" keeps its extra character and still differs. So a ghost or a lost press shows as
  // before.
  std::sort(p.begin(), p.end());
  std::sort(w.begin(), w.end());
  if (p == w) return first;
  // The verdict text is built from the run itself, not from the sorted copies p and w, so the
  // learner sees the characters in the order in which they were printed.
  const PrVerdict chord = kpTypedVerdict(held, "кнопка прошлой строки ещё видна в следующей",
                                         "the key of the previous row still shows up in the next");
  // The repeated key lost is no filter of a ghost: its own reason says it all.
  const bool twice = !prKpTwiceDropped(held).empty();
  // The pairs are not in the statement, so the verdict first tells which keys were held. The
  // closing advice about rise time belongs to a key lost in a neighbouring row; when the second
  // press of "0" is what went missing, chord's own text is enough and the advice is left out.
  return {false, "Кнопки нажаты парами в одном столбце — 1 с 4, потом 8 с 0, потом 0 ещё раз. " + chord.ru +
                     (twice ? "" : " Настоящее нажатие в соседней строке пропадать не должно: строке нужно время "
                                   "подняться, а не фильтр."),
          "Keys held in pairs in one column — 1 with 4, then 8 with 0, then 0 again. " + chord.en +
              (twice ? "" : " A real press in the next row must not vanish: the row needs time to rise, not a filter.")};
}

// The open-drain runs last past the last press long enough for a program that prints the set
// at its own pace (a line every 2 s) rather than on each change; once the held set shows, the
// terminal must keep showing it.
constexpr int kOdPaceMs = practicum::kSlowestPaceMs + 100;

// The trimmed "keys:" lines of a run that complete within [fromMs, toMs).
std::vector<std::string> keysLinesIn(const L6Rec &rec, int64_t fromMs, int64_t toMs = INT64_MAX) {
  std::vector<std::string> out;
  const auto &lines = rec.keyLines.lines();
  const auto &ms = rec.keyLines.linesMs();
  // lines() and linesMs() run in parallel: index i gives a line and the moment it was completed.
  // The window is half-open, so a line completed exactly at toMs belongs to the next window and
  // two adjacent windows never count the same line twice.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (ms[i] < fromMs || ms[i] >= toMs) continue;
    const std::string &l = lines[i];
    // A blank line gives npos for a and is dropped by the test below before compare is reached,
    // which would throw for a position past the end. With the blanks cut on both sides, a caller
    // can compare the line for equality with "keys: 1 4", and a line for no keys reads as plain
    // "keys:".
    const size_t a = l.find_first_not_of(" \t\r"), e = l.find_last_not_of(" \t\r");
    if (a != std::string::npos && l.compare(a, 5, "keys:") == 0) out.push_back(l.substr(a, e - a + 1));
  }
  return out;
}

// One run of the open-drain task with two keys of one column held: nothing when there is no
// short and the terminal lists them, else the verdict. A key pressed, released and pressed
// again (`againAt`, the re-press, and the next press kOdAgainMs later) must show anew: a
// "keys:" line with it alone while it is held the second time.
constexpr int kOdAgainMs = 2500;
std::optional<PrVerdict> openDrainOn(const std::string &code, const std::vector<sandbox::Lab6Key> &held,
                                     const std::string &what, const std::string &whatEn) {
  // The latest press sets the length of the run: the program gets kOdPaceMs after it to print the
  // final set. The same moment, shifted like the presses, starts the window in which a stray set
  // is looked for.
  int64_t last = 0;
  for (const sandbox::Lab6Key &k : held) last = std::max(last, k.ms);
  // The keys still held at the end; the key tapped first and pressed again later.
  std::string E = "keys:", again;
  // -1 means that the script presses no key a second time; the test for the re-press is then taken
  // as passed.
  int64_t againAt = -1;
  // The loop depends on the script's order. A press with a hold time is remembered in `again`, and
  // a later press of the same key without one gives `againAt`. For {300, 9, 200}, {700, 9, 0},
  // {3200, 13, 0} the first entry gives "keys: 8", the second sets againAt to 700, and the third
  // names another key and changes nothing.
  for (const sandbox::Lab6Key &k : held) {
    if (k.holdMs != 0) again = std::string("keys: ") + kKpLabels[k.key];
    else if (!again.empty() && againAt < 0 && again == std::string("keys: ") + kKpLabels[k.key]) againAt = k.ms;
  }
  // A hold time of 0 marks a key that stays down to the end. The labels are added in script order
  // and the result is compared as text, so a script has to list its held keys in the order in
  // which the terminal is expected to show them.
  for (const sandbox::Lab6Key &k : held)
    if (k.holdMs == 0) E += std::string(" ") + kKpLabels[k.key];
  // The example's own settings are applied with just the key script replaced, so both calls of
  // this function run on the same bench and differ in the keys alone. The script is captured by
  // value and doesn't depend on the caller's vector.
  const auto rec = l6Run(Stand::keypad, code, int(last) + kOdPaceMs,
                         cfgOf("kp_pushpull", [held](sandbox::Lab6Cfg &c) { c.keyScript = held; }));
  if (rec->run.failed()) return rec->run.verdict();
  auto *kp = dynamic_cast<sandbox::KeypadBench *>(rec->run.board().ext.get());
  // A bench of another type here would be a mistake in the check, not in the learner's program, so
  // it is thrown as a logic error instead of being turned into a verdict.
  if (!kp) throw std::logic_error("no keypad on the board");
  const int64_t S = kp->shorts;
  const std::string text = term(rec->run), L = prKpLastKeys(text);
  // Where the re-pressed key was held alone, and the keys' last change, as the presses were placed.
  const int64_t sh = rec->keysShiftMs;
  bool againShown = againAt < 0;
  // The window runs from the second press to kOdAgainMs later, when the next key joins it. In the
  // second script that is 700 to 3200 ms, moved by `sh`. A line "keys: 8" from the first short tap
  // comes earlier and so can't stand in for the line that the second press must bring.
  for (const std::string &l : keysLinesIn(*rec, againAt + sh, againAt + kOdAgainMs + sh)) againShown = againShown || l == again;
  // After the held set first shows, any other set the terminal shows while the keys stay put.
  std::string strayed;
  bool settled = false;
  // Sets printed before E first appears are accepted: a program may well show the previous set
  // once more after the last press. From the first E on, a different "keys:" line is a stray,
  // while repeating E is fine. Only the first stray is kept, for the verdict to quote.
  for (const std::string &l : keysLinesIn(*rec, last + sh)) {
    settled = settled || l == E;
    if (settled && l != E && strayed.empty()) strayed = l;
  }
  // Passing takes all four conditions: no short, the held set as the last one shown, the
  // re-pressed key seen on its own, and no change after the set had settled. The branches below
  // then name one cause each, with the short first, because while the rows fight each other the
  // key list proves little.
  if (S == 0 && L == E && againShown && strayed.empty()) return std::nullopt;
  if (S >= 1)
    return PrVerdict{false,
                     what + "Замыкание строк повторилось " + practicum::ruCount(S, "раз", "раза", "раз") +
                         ": неактивные строки всё ещё тянут вверх.",
                     whatEn + "The rows shorted " + practicum::enCount(S, "time", "times") + ": the idle rows still pull up."};
  const std::string shown = L.empty() ? "—" : practicum::capped(L);
  if (S == 0 && !strayed.empty())
    return PrVerdict{false,
                     what + "Замыкания нет, но после «" + E + "» терминал показал «" + practicum::capped(strayed) +
                         "», хотя кнопки не менялись.",
                     whatEn + "No short, but after “" + E + "” the terminal showed “" + practicum::capped(strayed) +
                         "” while the keys stayed as they were."};
  // With shorts and strays already answered above and the last set correct, the missing line for
  // the second press is the one reason left. So `again` is not empty here, and substr(6) cuts off
  // "keys: " to leave the key's label.
  if (L == E) {
    const std::string K = again.substr(6), W = practicum::waitedTxt(kOdAgainMs, true), We = practicum::waitedTxt(kOdAgainMs, false);
    return PrVerdict{false,
                     what + "Замыкания нет, но «" + K + "» отпустили и нажали снова, " + W + " она была нажата одна, а строки «" + again + "» за это время в терминале не было: набор нажатых кнопок сменился "
                         "ещё раз — напечатайте и его.",
                     whatEn + "No short, but “" + K + "” was released and pressed again and held alone for " + We +
                         ", and no “" + again + "” line came meanwhile: the set of pressed keys changed once more — "
                         "print it too."};
  }
  const int waited = kOdPaceMs;
  // What remains is a wrong final set. The text names the time the program was given after the
  // last press, so a learner who prints more slowly than that sees why the set never came; a dash
  // stands for no set at all.
  return PrVerdict{false,
                   what + "Замыкания нет, но через " + practicum::waitedTxt(waited, true) +
                       " после последнего нажатия терминал показывает «" + shown + "» вместо «" + E + "».",
                   whatEn + "No short, but " + practicum::waitedTxt(waited, false) + " after the last press the terminal "
                            "shows “" + shown + "” instead of “" + E + "”."};
}

// Both key pairs must pass. The first is the one quoted in the statement, the second lies in the
// other two rows, so setting only the rows that the statement's keys touch is not enough. The
// prefix passed with the second pair tells the learner which keys a failure is about.
PrVerdict checkOpenDrain(PrCtx &ctx, const PrValues &) {
  sandbox::Lab4Cfg quoted;
  // The example's settings are applied to a scratch configuration just to read out its key script.
  // That way the check and the example can't drift apart over which keys are held.
  cfgOf("kp_pushpull")(quoted);
  if (auto v = openDrainOn(ctx.code, quoted.lab6.keyScript, "", "")) return *v;
  // The lower two rows, which the quoted keys never drive against each other.
  // "8" is tapped first and then held alone long enough for a line at the slowest pace: a set
  // printed only when it differs from the last one printed, never the empty one, hides the
  // second press.
  const std::vector<sandbox::Lab6Key> low = {{300, 9, 200}, {700, 9, 0}, {700 + kOdAgainMs, 13, 0}};
  // With four keys to a row, index 9 is row 2, column 1 ("8") and index 13 is row 3, column 1
  // ("0"), so the two share a column. "8" is down for 200 ms from 300 ms, pressed for good at 700
  // ms and joined by "0" at 3200 ms. Before that it is held alone for kOdAgainMs.
  if (auto v = openDrainOn(ctx.code, low, "Зажаты «8» и «0» — строки 2 и 3 одного столбца. ",
                           "“8” and “0” held — rows 2 and 3 of one column. "))
    return *v;
  // By this point the run with the quoted keys has ended on exactly this set, so the passing text
  // can be put together from the script instead of being read from the terminal again.
  std::string E = "keys:";
  for (char ch : prKpScripted("kp_pushpull")) E += std::string(" ") + ch;
  return {true, "Замыканий нет, терминал: «" + E + "».", "No shorts, the terminal: “" + E + "”."};
}

// Cuts the typed keys after each "#" and keeps the "#" in the entry. "12#5*5807#" gives "12#" and
// "5*5807#", a "#" pressed with nothing before it gives "#", and keys after the last "#" are
// dropped, as they are never submitted to the lock.
std::vector<std::string> lockEntries(const std::string &typed) {
  std::vector<std::string> entries;
  for (size_t p = 0, e; (e = typed.find('#', p)) != std::string::npos; p = e + 1) entries.push_back(typed.substr(p, e - p + 1));
  return entries;
}

// Adjacent equal digits taken once: what a lock that drops a doubled key keeps of the digits.
std::string once(const std::string &digits) {
  // "55807" and "58077" both come out as "5807". Only neighbours are merged: "5858" stays as it
  // is.
  std::string s;
  for (char ch : digits)
    if (s.empty() || s.back() != ch) s += ch;
  return s;
}

// The answers A to the further entries of `typed`: nothing when they are right, else a
// verdict that names the first entry answered wrong.
std::optional<PrVerdict> lockOn(const std::vector<std::string> &A, const std::string &typed) {
  const std::vector<std::string> X = prKpLockWant(typed);
  // The lists are compared whole, so a lock that answers too few or too many times is reported
  // even when each answer it did give is right.
  if (joined(A, " ") == joined(X, " ")) return std::nullopt;
  const std::vector<std::string> entries = lockEntries(typed);
  // Answers are matched to entries by position, the i-th answer to the i-th entry. An entry that
  // was never typed, or that has no answer yet, counts as not opened, so a diagnosis below that
  // asks for two opened entries is not made on missing evidence.
  auto opened = [&](const std::string &e) {
    for (size_t i = 0; i < entries.size() && i < A.size(); ++i)
      if (entries[i] == e) return A[i] == "OPEN";
    return false;
  };
  // The explanations below are worked out from these four digits, while the expected answers come
  // from prKpLockWant. The two must describe the same code, or the reasons would contradict the
  // answers.
  const std::string code4 = "5807";
  // This general reason stays when none of the cases below applies, for example when the answers
  // agree as far as they go and the lock simply gave too few of them.
  std::string whyRu = "Ответы не следуют за набранными кнопками.", whyEn = "The answers do not follow the keys typed.";
  // Nothing opens after the statement's entries, not even the plain code that comes first:
  // the answers follow the statement's order, not the keys.
  if (!A.empty() && A[0] == "ERR" && X[0] == "OPEN" &&
      std::all_of(A.begin(), A.end(), [](const std::string &a) { return a == "ERR"; })) {
    whyRu = "Ответы повторяют первый набор, какие бы кнопки ни нажимались: замок должен проверять набранное.";
    whyEn = "The answers repeat the first set whatever keys are pressed: the lock must check what is typed.";
  } else {
    // Only the first wrong answer is explained. The order of the branches matters: the wrongly
    // refused entries come first, and after them each opened entry goes to the most specific
    // mistake before the more general ones that would also fit it.
    for (size_t i = 0; i < A.size() && i < X.size() && i < entries.size(); ++i) {
      if (A[i] == X[i]) continue;
      const std::string &e = entries[i];
      const std::string digits = e.substr(0, e.size() - 1);
      // `front` means that the entry ends in the code and has something before it: for "05807" the
      // last four digits are compared from position 1. `doubled` means that the entry becomes the
      // code once repeated neighbours are merged. One entry can be both: "55807" is.
      const bool front = digits.size() > code4.size() && digits.compare(digits.size() - 4, 4, code4) == 0;
      const bool doubled = once(digits) == code4 && digits != code4;
      if (A[i] == "ERR" && e.find('*') != std::string::npos) {
        // An entry with "*" that should open contains the code after the "*". A lock that refuses
        // it has not cleared the digits typed before, which is a different repair from that of a
        // refused plain code.
        whyRu = "Набор «" + e + "» не открыл замок: «*» стирает набранное, и после него 5807 — верный код.";
        whyEn = "The entry “" + e + "” did not open the lock: “*” clears what was typed, and 5807 after it is the right "
                "code.";
      } else if (A[i] == "ERR") {
        whyRu = "Верный код «" + e + "» не открыл замок.";
        whyEn = "The right code “" + e + "” did not open the lock.";
      } else if (digits.size() < code4.size() && code4.rfind(digits, 0) == 0 && opened("#")) {
        // Here the entry is a true beginning of the code, such as "58", and the empty entry "#"
        // opened too. Both follow from comparing only as many digits as were typed: with none
        // typed, nothing can differ. Without the empty entry as proof, a short entry falls through
        // to the next branch, digits left in the buffer.
        whyRu = "Набор «" + e + "» открыл замок: в нём меньше цифр, чем в коде, а замок сравнил только набранные — "
                "длина должна быть ровно 4.";
        whyEn = "The entry “" + e + "” opened the lock: it holds fewer digits than the code, and the lock compared only "
                "the digits typed — the length must be exactly 4.";
      } else if (digits.size() < code4.size()) {
        whyRu = "Набор «" + e + "» открыл замок: в буфере остались цифры прошлого набора — сравнивайте и длину.";
        whyEn = "The entry “" + e + "” opened the lock: the digits of the previous entry are still in the buffer — "
                "compare the length too.";
      } else if (doubled && opened("58077#") && opened("55807#")) {
        // Two entries are needed to tell this mistake from its neighbours. "58077" alone also
        // opens a lock that reads only the first four digits, and "55807" alone also opens one
        // that reads only the last four. A lock that drops the repeated key opens for both.
        whyRu = "Набор «" + e + "» открыл замок: кнопка, нажатая дважды подряд, засчитана один раз. Отпустили и нажали "
                "снова — это новое нажатие и новая цифра.";
        whyEn = "The entry “" + e + "” opened the lock: a key pressed twice in a row counted once. Released and pressed "
                "again is a new press and a new digit.";
      } else if (digits.size() > code4.size() && digits.rfind(code4, 0) == 0) {
        // The entry begins with the code and goes on, as "58077" does. A lock that merges repeated
        // keys has been dealt with above, so what is left is a lock that stops looking after four
        // digits.
        whyRu = "Набор «" + e + "» открыл замок: после кода лишние цифры, а замок смотрит только на первые четыре — "
                "длина должна быть ровно 4.";
        whyEn = "The entry “" + e + "” opened the lock: digits follow the code, yet the lock looks only at the first "
                "four — the length must be exactly 4.";
      } else if (front && opened("55807#") && opened("05807#")) {
        // "55807" and "05807" both end in the code. A lock that keeps the entry as a number opens
        // for the second but not for the first, since 55807 is a different number. When both have
        // opened, it is the last four digits that count.
        whyRu = "Набор «" + e + "» открыл замок: замок смотрит только на последние четыре цифры, а код — это весь "
                "набор от «*» или прошлого «#».";
        whyEn = "The entry “" + e + "” opened the lock: the lock looks only at the last four digits, while the code is "
                "the whole entry since “*” or the previous “#”.";
      } else if (front && digits[0] == '0') {
        // The leading zero vanishes when digits are gathered into an integer, so 05807 and 5807
        // become the same value. This branch comes after the last-four test, which would open for
        // this entry as well.
        whyRu = "Набор «" + e + "» открыл замок: набор хранится числом, а 05807 как число — 5807; считайте и цифры.";
        whyEn = "The entry “" + e + "” opened the lock: the entry is kept as a number, and 05807 as a number is 5807; "
                "count the digits too.";
      } else if (front) {
        // The code stands at the end, but neither of the two patterns above was confirmed, so the
        // text only says what is certain: there were digits in front and they were not taken into
        // account.
        whyRu = "Набор «" + e + "» открыл замок: перед кодом лишние цифры — сравнивать надо весь набор.";
        whyEn = "The entry “" + e + "” opened the lock: there are digits in front of the code — the whole entry must "
                "be compared.";
      } else {
        // The last resort, for an opened entry that neither starts nor ends with the code in one
        // of the ways above, such as four digits of which one is wrong.
        whyRu = "Набор «" + e + "» открыл замок: сравнивайте все четыре цифры.";
        whyEn = "The entry “" + e + "” opened the lock: compare all four digits.";
      }
      // Later answers may be wrong merely because of the first mistake, so one explanation is
      // given and the rest are left to the quoted lists.
      break;
    }
  }
  // Room for an answer to every entry the check types.
  const std::string a = A.empty() ? "—" : practicum::capped(joined(A, ", "), 80);
  return PrVerdict{false,
                   "На наборы " + joined(entries, " ") + " замок отвечает " + a + ", а нужно " + joined(X, ", ") + ". " +
                       whyRu,
                   "To the entries " + joined(entries, " ") + " the lock answers " + a + ", but it must be " +
                       joined(X, ", ") + ". " + whyEn};
}

PrVerdict checkLock(PrCtx &ctx, const PrValues &) {
  // One run: the statement's entries, then entries it does not quote.
  const auto rec = l6Run(Stand::keypad, ctx.code, kKpLockMs, [](sandbox::Lab4Cfg &c) {
    // The defaults are set first and then the key script is replaced, so the run doesn't inherit
    // settings from the learner's panel.
    c.defaults();
    c.lab6.keyScript = prKpLockCheckScript();
  });
  if (rec->run.failed()) return rec->run.verdict();
  const std::vector<std::string> said = prKpLockSaid(term(rec->run)), X = prKpLockWant();
  // The answers are split by count: the first X.size() belong to the statement's entries and the
  // rest to the further ones. With four expected and six given, A takes four and `more` two. The
  // minimum covers a lock that gave fewer than four answers: A is then short and `more` empty.
  const size_t k = std::min(said.size(), X.size());
  const std::vector<std::string> A(said.begin(), said.begin() + std::ptrdiff_t(k)),
      more(said.begin() + std::ptrdiff_t(k), said.end());
  // The statement's own entries are judged before the others. The further answers are looked at
  // only when these all match, which also guarantees that the split above fell in the right place.
  if (joined(A, " ") != joined(X, " ")) {
    const std::string a = A.empty() ? "—" : practicum::capped(joined(A, ", "));
    return {false, "Ответы замка: " + a + ", а нужно " + joined(X, ", ") + ".",
            "The lock answers: " + a + ", but it must be " + joined(X, ", ") + "."};
  }
  // These entries go beyond the statement, so lockOn quotes them in full in its verdict; the
  // learner could not otherwise tell what the answers refer to.
  if (auto v = lockOn(more, kKpLockMore)) return *v;
  return {true, "Ответы замка: " + joined(A, ", ") + " — как надо.",
          "The lock answers: " + joined(A, ", ") + " — as required."};
}

// ---- Buzzer checks ----

// The tone runs last kBzMs; the tune run at least kSeqMs, and until the tune has ended and
// kSeqWatchMs more have shown no second playing. A tune may start late and leave rests between
// its notes: the run waits for a first note within kLatestFirstMs and then one every 2 s.
constexpr int kBzMs = 300, kSeqMs = 5000, kSeqWatchMs = 3000;
// The note lengths the statement allows.
constexpr int64_t kNoteMinMs = 200, kNoteMaxMs = 300;
// Notes are spelled as prNoteName spells them, since checkSeq compares names. The task's title and
// statement are built from the same list, so a changed tune changes the texts with it.
const std::vector<std::string> kSeq = {"E4", "E4", "G4", "A4"};

// The tone runs: kBzMs, and longer until the buzzer sounds, at most as long as a program that
// waits first needs to start it.
constexpr int kBzCapMs = kBzMs + practicum::runCap(1);
// Both tone checks use this run. It stops as soon as kBzMs have passed and the buzzer is sounding,
// so a program that sets up the timer at once ends after 300 ms. One that never makes a sound goes
// on to the cap and is then reported as silent by the caller.
std::shared_ptr<const L6Rec> toneRun(const std::string &code) {
  return l6RunUntil(Stand::buzzer, code, kBzCapMs, {}, {"tone", [](sandbox::Board &b, const sandbox::Machine &) {
                                                           const auto *bz = dynamic_cast<const sandbox::BuzzerBench *>(b.ext.get());
                                                           return b.time >= kBzMs * sandbox::kTicksPerMs && bz && bz->soundHz > 0;
                                                         }});
}

PrVerdict checkA4(PrCtx &ctx, const PrValues &) {
  const auto rec = toneRun(ctx.code);
  if (rec->run.failed()) return rec->run.verdict();
  const sandbox::BuzzerBench &bz = bzOf(rec->run);
  const double F = bz.soundHz, D = bz.duty;
  // Silence is answered first, because a note name, cents and a duty make no sense without a
  // frequency. The text quotes the real length of the run, which for a silent program is longer
  // than kBzMs.
  if (F <= 0)
    return {false,
            "За " + practicum::waitedTxt(rec->run.endMs, true) +
                " прогона зуммер так и не зазвучал: ШИМ на PA8 нет или скважность 0/100 %.",
            "In the " + practicum::waitedTxt(rec->run.endMs, false) +
                " of the run the buzzer stayed silent: no PWM on PA8 or a 0/100 % duty."};
  // 2.2 Hz is the 0.5 % of 440 Hz that the statement allows, and the duty may lie between 48 and
  // 52 %. The whole-number setting ARR = 2272 gives 1,000,000 / 2273 = 439.95 Hz, which is 0.05 Hz
  // away and well inside.
  const bool freqOk = std::fabs(F - 440) <= 2.2, dutyOk = std::fabs(D - 0.5) <= 0.02;
  // noteOf may find no note for a frequency; the cents are then shown as "+0" so that the sentence
  // still reads.
  const auto note = sandbox::noteOf(F);
  const std::string NO = prNoteName(F), SC = note ? centsText(note->cents) : "+0";
  const std::string P = num(D * 100, 0, true), Pe = num(D * 100, 0, false);
  int cents = 0;
  // centsText puts a sign in front of the number. The parse starts after it, both because
  // from_chars doesn't accept a plus and because only the size matters here: the number does
  // nothing but choose the grammatical form of the word "cent".
  std::from_chars(SC.data() + 1, SC.data() + SC.size(), cents);
  const std::string Tr = num(F, 1, true) + " Гц — " + NO + " " + SC + " " +
                         std::string(practicum::ruForm(cents, "цент", "цента", "центов")) + ", скважность " + P + " %";
  const std::string Te = num(F, 1, false) + " Hz — " + NO + " " + SC + (cents == 1 ? " cent" : " cents") + ", duty " +
                         Pe + " %";
  // The frequency is judged before the duty. Both are quoted in this verdict, while the next one
  // can say outright that the frequency is right and leave just the duty to be corrected.
  if (!freqOk) return {false, "Звучит " + Tr + "; нужно 440 Гц ±0,5 %.", "It sounds at " + Te + "; 440 Hz ±0.5 % is required."};
  if (!dutyOk)
    return {false, "Частота верна, но скважность " + P + " % — нужен меандр 50 %.",
            "The frequency is right, but the duty is " + Pe + " % — a 50 % square is required."};
  return {true, "Звучит " + Tr + ".", "It sounds at " + Te + "."};
}

// The frequency is tested before the loudness, because the task forbids changing it: a tone moved
// to another pitch is refused even when it is as loud as possible. The allowed shift is 5 Hz, half
// a percent of 1000 Hz.
PrVerdict checkLoud(PrCtx &ctx, const PrValues &) {
  const auto rec = toneRun(ctx.code);
  if (rec->run.failed()) return rec->run.verdict();
  const sandbox::BuzzerBench &bz = bzOf(rec->run);
  const double F = bz.soundHz, D = bz.duty, L = bz.loudness;
  if (F <= 0)
    return {false, "За " + practicum::waitedTxt(rec->run.endMs, true) + " прогона зуммер так и не зазвучал.",
            "In the " + practicum::waitedTxt(rec->run.endMs, false) + " of the run the buzzer stayed silent."};
  if (std::fabs(F - 1000) > 5)
    return {false, "Частота ушла: " + num(F, 0, true) + " Гц вместо 1000 Гц.",
            "The frequency moved: " + num(F, 0, false) + " Hz instead of 1000 Hz."};
  const std::string V = num(L * 100, 0, false), P = num(D * 100, 0, false);
  // The limit is 99 % and not 100 % so that a period of an odd number of ticks, which has no exact
  // half, still passes. If loudness follows sin(π·D), as the task explains, 0.99 is reached for
  // duties from about 45.5 to 54.5 %; a duty of 25 % gives 0.71 and fails.
  if (L >= 0.99)
    return {true, "Громкость " + V + " % при скважности " + P + " %, тон 1 кГц.",
            "Loudness " + V + " % at a " + P + " % duty, a 1 kHz tone."};
  return {false, "Громкость " + V + " % при скважности " + P + " % — можно громче.",
          "Loudness " + V + " % at a " + P + " % duty — it can be louder."};
}

// The first eight names of a note log joined with blanks, an ellipsis when it goes on.
std::string noteLog(const std::vector<sandbox::BuzzNote> &notes) {
  std::vector<std::string> names;
  // The cut keeps a verdict readable when a program plays without end. Eight names are two full
  // rounds of the four-note tune, enough to recognise a repetition.
  for (size_t i = 0; i < notes.size() && i < 8; ++i) names.push_back(prNoteName(notes[i].hz));
  return joined(names, " ") + (notes.size() > 8 ? "…" : "");
}

PrVerdict checkSeq(PrCtx &ctx, const PrValues &) {
  // The cap is what a program playing four notes at the slowest accepted pace needs, plus the time
  // in which a second playing is watched for. Without the addition a late tune could end exactly
  // at the cap and a repetition would go unseen.
  const int cap = practicum::runCap(int(kSeq.size())) + kSeqWatchMs;
  // The condition that ends the run is evaluated while the program plays. It stops early in two
  // cases: a wrong note has settled the matter, or the whole tune has been logged and the time for
  // listening on has passed.
  const L6Until played{"tune", [](sandbox::Board &b, const sandbox::Machine &) {
                         const auto *bz = dynamic_cast<const sandbox::BuzzerBench *>(b.ext.get());
                         if (!bz) return false;
                         // A note other than the tune's decides, once the tone after it has stopped or
                         // has lasted longer than a note may.
                         for (size_t i = 0; i < bz->notes.size() && i < kSeq.size(); ++i)
                           if (prNoteName(bz->notes[i].hz) != kSeq[i])
                             return bz->soundHz <= 0 || (b.time - bz->toneStart) / sandbox::BuzzerBench::kStepT > 350;
                         // Up to here the notes are right but not all there, so the run goes on,
                         // at most to the cap.
                         if (bz->notes.size() < kSeq.size()) return false;
                         // The end of the fourth note is its start in ticks plus its length times
                         // the ticks of one step. The run then lasts to the later of two moments:
                         // a tune over at 1.5 s is watched until 5 s, as 1.5 + 3 falls short of
                         // it, and one over at 4 s until 7 s.
                         const sandbox::BuzzNote &n = bz->notes[kSeq.size() - 1];
                         const int64_t end = n.start + n.ms * sandbox::BuzzerBench::kStepT;
                         return b.time >= std::max<int64_t>(int64_t(kSeqMs) * sandbox::kTicksPerMs,
                                                            end + int64_t(kSeqWatchMs) * sandbox::kTicksPerMs);
                       }};
  const auto rec = l6RunUntil(Stand::buzzer, ctx.code, cap, {}, played);
  if (rec->run.failed()) return rec->run.verdict();
  const sandbox::BuzzerBench &bz = bzOf(rec->run);
  const std::string secs = practicum::waitedTxt(rec->run.endMs, true), secsEn = practicum::waitedTxt(rec->run.endMs, false);
  std::vector<std::string> names;
  for (const sandbox::BuzzNote &n : bz.notes) names.push_back(prNoteName(n.hz));
  const std::string want = joined(kSeq, " ");
  // The tune first, then nothing or the tune again from its start.
  bool tune = names.size() >= kSeq.size();
  // From the fifth note on, the comparison starts again at the beginning of the tune, so E4 E4 G4
  // A4 E4 passes this test. A repetition is refused further down with its own text; a note that
  // fits neither the tune nor its repetition is refused here.
  for (size_t i = 0; tune && i < names.size(); ++i) tune = names[i] == kSeq[i % kSeq.size()];
  if (!tune) {
    const std::string N = bz.notes.empty() ? "—" : noteLog(bz.notes);
    // A note is logged when it stops: one still sounding at the end is not missing. It "keeps
    // sounding" only when it has lasted longer than a note may; else the run ended inside it.
    const std::string X = bz.soundHz > 0 ? prNoteName(bz.soundHz) : "";
    // A note may last 300 ms, and 350 leaves some room before a tone is said to be held. The run's
    // own stop condition uses the same number, so a run that it ended on a held tone is described
    // as such here.
    const bool held = !X.empty() && (rec->run.board().time - bz.toneStart) / sandbox::BuzzerBench::kStepT > 350;
    // The log plus the tone still sounding, as one text. It is compared with the beginning of the
    // tune to find out whether the program was stopped in the middle of a correct performance.
    const std::string heard = joined(names, " ") + (names.empty() ? "" : " ") + X;
    // The run ended inside the tune: what was heard so far, the note sounding included, is its start.
    const bool inside = !X.empty() && names.size() < kSeq.size() && want.compare(0, heard.size(), heard) == 0 &&
                        (heard.size() == want.size() || want[heard.size()] == ' ');
    // Two cases get a text of their own: a tune cut off while a normal note was sounding, and a
    // tune whose last note was never switched off. A note held earlier, say the first E4 without
    // end, goes on to the general verdict, since there the rest of the tune is missing as well.
    if (inside && (!held || heard == want)) {
      if (held)
        return {false,
                "Журнал нот: " + N + ", а " + X + " звучит не переставая — до конца прогона. Нота попадает в журнал, "
                "когда смолкает: выключите её через 200–300 мс.",
                "The note log: " + N + ", and " + X + " keeps sounding to the end of the run. A note is logged when it "
                "stops: switch it off after 200–300 ms."};
      return {false,
              "Журнал нот: " + N + ", а " + X + " ещё звучит, когда прогон кончается через " + secs +
                  ": прогон ждёт первую ноту до " + practicum::waitedTxt(practicum::kLatestFirstMs, true) +
                  " и дальше по ноте хотя бы раз в " + practicum::waitedTxt(practicum::kSlowestPaceMs, true) + ".",
              "The note log: " + N + ", and " + X + " is still sounding when the run ends after " + secsEn +
                  ": the run waits up to " + practicum::waitedTxt(practicum::kLatestFirstMs, false) +
                  " for the first note and then for a note at least every " +
                  practicum::waitedTxt(practicum::kSlowestPaceMs, false) + "."};
    }
    const std::string soundsRu = held ? " звучит до конца прогона" : " ещё звучит, когда прогон кончается",
                      soundsEn = held ? " keeps sounding to the end of the run" : " is still sounding when the run ends";
    // A log that has the tune's start only: the run waited for the rest.
    bool prefix = names.size() < kSeq.size();
    // A log that is just the beginning of the tune, an empty one included, gets the run's length
    // added to the text: the learner sees how long the missing notes were waited for. With a wrong
    // note in the log, the time would explain nothing.
    for (size_t i = 0; prefix && i < names.size(); ++i) prefix = names[i] == kSeq[i];
    return {false,
            "Журнал нот" + (prefix ? " за " + secs : std::string()) + ": " + N + ", а нужно " + want + "." +
                (X.empty() ? "" : " " + X + soundsRu + ": нота попадает в журнал, когда смолкает."),
            "The note log" + (prefix ? " in " + secsEn : std::string()) + ": " + N + ", but " + want + " is required." +
                (X.empty() ? "" : " " + X + soundsEn + ": a note is logged when it stops.")};
  }
  std::vector<std::string> T;
  for (size_t i = 0; i < kSeq.size(); ++i) {
    const sandbox::BuzzNote &n = bz.notes[i];
    const std::string X = prNoteName(n.hz), ms = itos(n.ms);
    // The length is tested before the pitch, and both limits count as allowed: 200 and 300 ms
    // pass, 199 and 301 don't. Names are known to match at this point, so the text can start by
    // saying that the notes are right.
    if (n.ms < kNoteMinMs || n.ms > kNoteMaxMs)
      return {false, "Ноты верные, но " + X + " звучит " + ms + " мс — нужно 200–300 мс.",
              "The notes are right, but " + X + " lasts " + ms + " ms — 200–300 ms is required."};
    const auto nt = sandbox::noteOf(n.hz);
    // A matching name only says which note is nearest. This narrows it to 15 cents, a factor of
    // about 1.0087: for A4 that is roughly 436.2 to 443.8 Hz. The limit is wider than in the
    // single-note task, where the exact frequency is the point.
    if (!nt || std::fabs(nt->cents) > 15)
      return {false, "Нота " + X + " фальшивит: " + num(n.hz, 1, true) + " Гц.",
              "The note " + X + " is off pitch: " + num(n.hz, 1, false) + " Hz."};
    T.push_back(ms);
  }
  // Once: a tune played again later in the run shows in the same log.
  if (bz.notes.size() > kSeq.size()) {
    // A cut log ends its sentence with the ellipsis alone.
    const std::string N = noteLog(bz.notes) + (bz.notes.size() > 8 ? "" : ".");
    // The first four notes have passed name, length and pitch by now, so the repetition is the one
    // thing left to complain about. The quoted log shows where the tune starts over.
    return {false,
            "Ноты верные, но мелодия звучит снова: журнал нот за " + secs + " — " + N +
                " Сыграть нужно один раз, дальше тишина.",
            "The notes are right, but the tune plays again: the note log in " + secsEn + " is " + N +
                " Play it once, then silence."};
  }
  return {true, "Сыграно: " + joined(T, ", ") + " мс — " + want + ".", "Played: " + joined(T, ", ") + " ms — " + want + "."};
}

// ---- DHT22 checks ----

constexpr double kSignTemps[2] = {-5.3, 5.3};

// The bench temperature steps at 1.6 s. The datasheet asks at least 2 s between polls and sets
// no longest: the run lasts until a program that polls every 10 s has read the sensor twice
// after the step, and the last temperature on the terminal has to be the new one, so a reading
// taken once, or a line kept from before, fails.
constexpr double kDhtStepS = 1.6;
// The datasheet names no longest interval, so this is the check's own limit. It sets the length of
// the runs below and is quoted in the verdicts, where the learner reads how often the sensor must
// be polled.
constexpr int kDhtSlowestPollMs = 10000;
// 1600 + 20000 + 400 = 22000 ms. However the polls fall relative to the step, a program polling
// every 10 s gets two of them in the 20 s after it, and the last 400 ms leave time for the answer
// to be received and printed.
constexpr int kDhtStepRunMs = 1600 + 2 * kDhtSlowestPollMs + 400;
// There are two targets so that the step is always a real change: when the run starts at 17.6 °C,
// the temperature goes to -8.4 °C instead. The second one also lies below zero.
constexpr double kDhtStepTemps[2] = {17.6, -8.4};
// A second run steps back by a few tenths against the first move once that has been read
// twice at the slowest pace, and lasts as long again: the highest or lowest value kept, or
// one held until a reading differs by half a degree, stays behind.
constexpr int kDhtBackAtMs = kDhtStepRunMs;
// 22000 + 20000 + 400 = 42400 ms: the first run's whole length, then two more polls at the slowest
// pace after the second change.
constexpr int kDhtBackRunMs = kDhtBackAtMs + 2 * kDhtSlowestPollMs + 400;
constexpr double kDhtBackStep = 0.3;
// Where the lines show the humidity too, it moves with the temperature, far and then back by
// a few tenths, so a humidity read once, or held, stays behind as well.
constexpr double kDhtHumStep = 17.3, kDhtHumBack = 0.4;

// Where a line shows the temperature or the humidity, in any decimal format: under a label of its
// own wherever it stands ("T=23.4", "Temp: 23.4", "температура 23,4"), else as the number right
// before its unit ("23.4 C", "23.4°C", "55.0 %").
enum class DhtValue { temp, hum };
// Labels are tried before units, since a label says outright what the number is. A unit is the
// fallback for lines such as "23.4 C". The result is the number with its place in the line, so
// callers can quote it exactly as printed.
std::optional<practicum::OutNum> dhtValueIn(std::string_view line, DhtValue what) {
  // The lists hold the Latin and the Cyrillic "T" and "C" side by side: they look the same on the
  // screen but are different bytes, and a program may print either.
  static const std::initializer_list<std::string_view> tLabels = {
      "T", "Temp", "temp", "TEMP", "Temperature", "temperature", "Т", "Темп", "темп", "Температура", "температура", "t"};
  static const std::initializer_list<std::string_view> hLabels = {"H",  "RH", "Hum", "hum", "HUM", "Humidity", "humidity",
                                                                  "rh", "Вл", "вл", "Влажность", "влажность", "h"};
  static const std::initializer_list<std::string_view> tUnits = {"°C", "°", "degC", "deg", "C", "С"};
  static const std::initializer_list<std::string_view> hUnits = {"%"};
  for (std::string_view l : what == DhtValue::temp ? tLabels : hLabels)
    if (auto n = practicum::labelledNum(line, l)) return n;
  // Numbers are taken from left to right, and the first one followed by a fitting unit wins. In
  // "55.0 % 23.4 C" a search for the temperature passes over 55.0, because "%" is not among its
  // units, then skips the blank after 23.4 and finds "C".
  for (const practicum::OutNum &n : practicum::numbersIn(line)) {
    size_t p = n.at + n.len;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    for (std::string_view u : what == DhtValue::temp ? tUnits : hUnits)
      if (line.substr(p, u.size()) == u) return n;
  }
  return std::nullopt;
}

std::optional<double> dhtValue(std::string_view line, DhtValue what) {
  const auto n = dhtValueIn(line, what);
  return n ? std::optional<double>(n->v) : std::nullopt;
}

// The last value the text shows of `what`, as printed, and whether a line showing one starts at or
// after `mark`.
std::pair<std::optional<std::string>, bool> lastShown(const std::string &text, size_t mark, DhtValue what) {
  // The text is walked from the start and each line with a value overwrites the one before, so
  // what remains is the last value shown. Lines without such a value, like error messages, neither
  // erase it nor count as news.
  std::optional<std::string> last;
  bool after = false;
  for (size_t at = 0; at < text.size();) {
    // The minimum makes the end of the text stand in for a missing newline, so a last line that is
    // still unfinished is examined too.
    const size_t nl = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, nl - at);
    // The start of the line is saved before the position moves on, because the comparison with
    // `mark` below is made on where a line begins. A line begun before the mark and finished after
    // it is not counted as new.
    const size_t lineAt = at;
    at = nl + 1;
    const auto n = dhtValueIn(line, what);
    if (!n) continue;
    // The printed characters are kept, not the number, so that a verdict quotes "23.40" the way
    // the learner wrote it.
    last = line.substr(n->at, n->len);
    after = after || lineAt >= mark;
  }
  return {last, after};
}

// The temperature a shown T text reads as; none for no number.
std::optional<double> shownValue(const std::optional<std::string> &shown) {
  if (!shown) return std::nullopt;
  const auto n = practicum::numbersIn(*shown);
  if (n.empty()) return std::nullopt;
  return n.front().v;
}

// Half a tenth on either side: 23.44 still counts as 23.4, 23.5 does not. That absorbs the inexact
// binary form of decimal tenths and lets a program print more digits than one. No value at all
// never matches.
bool sameTenth(const std::optional<double> &v, double want) { return v && std::fabs(*v - want) < 0.05; }

// A line of the text shows temperature t (and humidity h when given) in any decimal format.
// The first such line, trimmed.
std::optional<std::string> readingLine(const std::string &text, std::optional<double> h, double t) {
  for (const std::string &line : practicum::textLines(text, true)) {
    // Temperature and humidity must stand on the same line. Two lines that are each half right
    // don't make a reading, as they could come from different answers of the sensor.
    if (!sameTenth(dhtValue(line, DhtValue::temp), t)) continue;
    if (!h || sameTenth(dhtValue(line, DhtValue::hum), *h)) {
      const size_t a = line.find_first_not_of(" \t\r"), e = line.find_last_not_of(" \t\r");
      return a == std::string::npos ? std::string() : line.substr(a, e - a + 1);
    }
  }
  return std::nullopt;
}
bool showsReading(const std::string &text, std::optional<double> h, double t) { return readingLine(text, h, t).has_value(); }

// The single-reading runs: until the terminal shows the reading the sensor sent, at most as long
// as a program that waits first needs for one poll.
const int kDhtOneReadingMs = practicum::runCap(1);

std::pair<std::optional<std::string>, bool> lastShownT(const std::string &text, size_t mark) {
  return lastShown(text, mark, DhtValue::temp);
}

// The humidity a moved run sets: away from the start, then a few tenths back.
double humMoved(double hum) { return hum > 60 ? hum - kDhtHumStep : hum + kDhtHumStep; }

// A humidity shown after a move other than the bench's: the verdict, none when it follows.
std::optional<PrVerdict> humUnfollowed(const std::string &text, size_t mark, double from, double to, const std::string &whenRu,
                                       const std::string &whenEn) {
  const auto [last, after] = lastShown(text, mark, DhtValue::hum);
  // Three things are required: a humidity was shown at all, some line with one began after the
  // change, and the last one equals the new value. Asking for the last value means that an old
  // figure printed again at the end is caught.
  if (last && after && sameTenth(shownValue(last), to)) return std::nullopt;
  const std::string g = "H=" + practicum::capped(last.value_or("—")) + "%";
  return practicum::unfollowed("Влажность датчика " + whenRu + " перешла с " + num(from, 1, true) + " на " + num(to, 1, true) + " %",
                               "The sensor's humidity moved from " + num(from, 1, false) + " to " + num(to, 1, false) + " % " + whenEn,
                               g + " до конца прогона", g + " to the end of the run");
}

// The step run passed: the same step, then a few tenths back at kDhtBackAtMs.
std::optional<PrVerdict> dhtFollowsBack(const std::string &code, const char *example, double from, double hum,
                                        double to, bool withHum) {
  // The second move goes against the first. From 23.4 down to 17.6 the temperature then rises to
  // 17.9. A program that keeps the lowest value stays at 17.6, and so does one that ignores
  // changes of less than half a degree.
  const bool rose = to < from;
  const double back = rose ? to + kDhtBackStep : to - kDhtBackStep;
  // humMoved goes up by 17.3 from 60 % or less and down otherwise, which keeps the target inside
  // the sensor's scale. From 55 % the humidity goes to 72.3 and then back to 71.9; from 70 % it
  // goes to 52.7 and then to 53.1.
  const double hum2 = humMoved(hum), hum3 = hum2 > hum ? hum2 - kDhtHumBack : hum2 + kDhtHumBack;
  // One run with two changes. The temperature step at 1.6 s is part of the starting settings; the
  // callback at kDhtBackAtMs makes the second change. The humidity has no step setting of its own
  // here, so its first move comes from a further callback at the same 1.6 s, and -1 is passed as
  // the time when it is not checked.
  const auto rec = prDhtMarkedRun(code, kDhtBackRunMs, cfgOf(example, [from, hum, to](sandbox::Lab6Cfg &c) {
                                    c.temp = from;
                                    c.humidity = hum;
                                    c.tempStepAt = kDhtStepS;
                                    c.tempStep = to;
                                  }),
                                  kDhtBackAtMs, [back, withHum, hum3](sandbox::Lab4Cfg &c) {
                                    // The step has long taken effect by then, so changing its
                                    // target moves the temperature the sensor measures from there
                                    // on.
                                    c.lab6.tempStep = back;
                                    if (withHum) c.lab6.humidity = hum3;
                                  },
                                  withHum ? int(kDhtStepS * 1000) : -1,
                                  [hum2](sandbox::Lab4Cfg &c) { c.lab6.humidity = hum2; });
  if (rec->run.failed()) return rec->run.verdict();
  const std::string text = term(rec->run);
  // The mark is a position in the terminal's text that belongs to the second change. Lines from
  // before it can't satisfy the test, even if they happen to show the right number.
  const auto [last, after] = lastShownT(text, rec->mark);
  const std::string at = itos(kDhtBackAtMs / 1000), secs = itos((kDhtBackRunMs - kDhtBackAtMs) / 1000);
  if (last && after && sameTenth(shownValue(last), back)) {
    // Humidity is judged only after the temperature has followed, from hum2 to hum3: by this time
    // the first humidity move is history and was tested in the shorter run.
    if (withHum) return humUnfollowed(text, rec->mark, hum2, hum3, "на " + at + "-й секунде", "at " + at + " s");
    return std::nullopt;
  }
  const std::string ru = "Температура датчика на " + num(kDhtStepS, 1, true) + "-й секунде перешла с " +
                         num(from, 1, true) + " на " + num(to, 1, true) + " °C, а на " + at + "-й " +
                         (rose ? "поднялась" : "опустилась") + " на " + num(kDhtBackStep, 1, true) + " °C, до " +
                         num(back, 1, true) + " °C",
                    en = "The sensor's temperature moved from " + num(from, 1, false) + " to " + num(to, 1, false) +
                         " °C at " + num(kDhtStepS, 1, false) + " s, then " + (rose ? "rose" : "fell") + " by " +
                         num(kDhtBackStep, 1, false) + " °C to " + num(back, 1, false) + " °C at " + at + " s";
  // No new line at all is a different fault from a wrong one: the program stopped polling or polls
  // too seldom. The advice therefore speaks of the interval, not of the value.
  if (!after)
    return PrVerdict{false,
                     ru + ", а за " + secs + " с после этого в терминале не появилось ни одной строки с температурой (T=… или … °C): "
                          "опрашивайте датчик не реже чем раз в " + itos(kDhtSlowestPollMs / 1000) + " с и печатайте "
                          "каждый ответ.",
                     en + ", and in the " + secs + " s after that no line with a temperature (T=… or … °C) came: poll the sensor at least every " +
                          itos(kDhtSlowestPollMs / 1000) + " s and print every answer."};
  // `after` is set only together with a value, so `last` can be read without a test here.
  const std::string g = "T=" + practicum::capped(*last) + "C";
  return practicum::unfollowed(ru, en, g + " до конца прогона", g + " to the end of the run");
}

std::optional<PrVerdict> dhtFollows(const std::string &code, const char *example, double from, double hum,
                                    bool withHum = false) {
  // The starting temperature may come from the learner's panel and so may equal the first target.
  // Comparing with half a tenth of tolerance picks the second target then, and the step can't turn
  // out to be no step.
  const double to = std::fabs(from - kDhtStepTemps[0]) < 0.05 ? kDhtStepTemps[1] : kDhtStepTemps[0];
  const double hum2 = humMoved(hum);
  const auto rec = prDhtMarkedRun(code, kDhtStepRunMs, cfgOf(example, [from, hum, to](sandbox::Lab6Cfg &c) {
                                    c.temp = from;
                                    c.humidity = hum;
                                    c.tempStepAt = kDhtStepS;
                                    c.tempStep = to;
                                  }),
                                  int(kDhtStepS * 1000),
                                  withHum ? CfgFn([hum2](sandbox::Lab4Cfg &c) { c.lab6.humidity = hum2; }) : CfgFn());
  if (rec->run.failed()) return rec->run.verdict();
  const std::string text = term(rec->run);
  const auto [last, after] = lastShownT(text, rec->mark);
  // The tests go from cheap to long: first the temperature after one step, then the humidity if
  // the task shows it, then the run of nearly twice the length with the small step back. The
  // result is the first fault found, or nothing when all of them pass.
  if (last && after && sameTenth(shownValue(last), to)) {
    if (withHum)
      if (auto v = humUnfollowed(text, rec->mark, hum, hum2, "на " + num(kDhtStepS, 1, true) + "-й секунде",
                                 "at " + num(kDhtStepS, 1, false) + " s"))
        return v;
    return dhtFollowsBack(code, example, from, hum, to, withHum);
  }
  // The time quoted is the length of the whole run, 22 s, counted from the start and not from the
  // step.
  const std::string secs = itos(kDhtStepRunMs / 1000);
  const std::string ru = "Температура датчика на " + num(kDhtStepS, 1, true) + "-й секунде перешла с " +
                         num(from, 1, true) + " на " + num(to, 1, true) + " °C",
                    en = "The sensor's temperature moved from " + num(from, 1, false) + " to " + num(to, 1, false) +
                         " °C at " + num(kDhtStepS, 1, false) + " s";
  if (!after)
    return PrVerdict{false,
                     ru + ", а за " + secs + " с прогона после этого в терминале не появилось ни одной строки с температурой (T=… или … °C): "
                          "опрашивайте датчик не реже чем раз в " + itos(kDhtSlowestPollMs / 1000) + " с и печатайте "
                          "каждый ответ.",
                     en + ", and in the " + secs + " s of the run no line with a temperature (T=… or … °C) came after that: poll the sensor at "
                          "least every " + itos(kDhtSlowestPollMs / 1000) + " s and print every answer."};
  const std::string g = "T=" + practicum::capped(*last) + "C";
  return practicum::unfollowed(ru, en, g + " до конца прогона", g + " to the end of the run");
}

// One run of the threshold task at a reading; the passing verdict names it "as in the panel".
PrVerdict threshAt(const std::string &code, double t, double h) {
  // The run ends as soon as the terminal shows what the sensor sent. Before the first frame there
  // is nothing sent to compare with, so the frame count is tested first; otherwise a terminal that
  // printed zeros could end the run on values the sensor never transmitted.
  const L6Until shown{"dht-reading", [](sandbox::Board &b, const sandbox::Machine &) {
                        const auto *d = dynamic_cast<const sandbox::Dht22Bench *>(b.ext.get());
                        if (!d || d->frames == 0) return false;
                        const sandbox::TerminalDevice *tm = sandbox::terminalOf(b);
                        return tm && showsReading(tm->text(), d->humX10 / 10.0, d->tempX10 / 10.0);
                      }};
  // Temperature and humidity are captured by value and put on top of the example's settings, so
  // the same function serves for the panel's reading and for the one of the check's own choosing.
  const auto rec = l6RunUntil(Stand::dht22, code, kDhtOneReadingMs, cfgOf("dht_thresh", [t, h](sandbox::Lab6Cfg &c) {
                                c.temp = t;
                                c.humidity = h;
                              }),
                              shown);
  if (rec->run.failed()) return rec->run.verdict();
  const sandbox::Dht22Bench &dht = dhtOf(rec->run);
  const std::string S = practicum::waitedTxt(rec->run.endMs, true), Se = practicum::waitedTxt(rec->run.endMs, false);
  // The datasheet's start-up second: a poll inside it goes unanswered, and the terminal's first
  // answer is a failure the program reports.
  if (rec->run.board().shown.count("dht-boot"))
    return {false,
            "Первый опрос пришёл в первую секунду после включения, когда датчик ещё запускается, и остался без "
            "ответа. Перед первым опросом выждите 1 с.",
            "The first poll came in the sensor's first second after power-up, while it was still starting, and got no "
            "answer. Wait 1 s before the first poll."};
  // Three counters together say that PA1 was never touched: no answer, no start pulse, and no
  // attempt at one that was too short or otherwise refused. If only the answer is missing, the
  // next verdict applies, which speaks of polls that went unanswered.
  if (dht.frames == 0 && dht.lastStartAt < 0 && dht.badStarts == 0)
    return {false, "За " + S + " прогона программа ни разу не опросила датчик: на PA1 не было стартового импульса.",
            "In the " + Se + " of the run the program never polled the sensor: PA1 saw no start pulse."};
  if (dht.frames == 0)
    return {false, "За " + S + " прогона датчик не ответил ни на один опрос.",
            "In the " + Se + " of the run the sensor answered none of the polls."};
  // The expected line is made from the tenths the sensor transmitted, for example 234 for 23.4,
  // and not from the settings. The comparison is thus with what was on the wire.
  const std::string E = prDhtLine(dht.humX10 / 10.0, dht.tempX10 / 10.0);
  const std::string text = term(rec->run);
  if (const auto line = readingLine(text, dht.humX10 / 10.0, dht.tempX10 / 10.0)) {
    // A line of another format is quoted as printed, the panel's reading beside it.
    if (*line == E) return {true, "Терминал: «" + E + "» — как на панели.", "The terminal: “" + E + "” — as in the panel."};
    const std::string Q = practicum::capped(*line, 60);
    return {true, "Терминал: «" + Q + "» — как на панели (" + E + ").", "The terminal: “" + Q + "” — as in the panel (" + E + ")."};
  }
  // From here on the program has failed, and the last line with something on it is searched for so
  // that it can be quoted. The dash doubles as the mark for "nothing found".
  std::string L = "—";
  size_t end = text.size();
  // The search goes backwards, with `end` as the exclusive end of the piece not yet examined. For
  // "abc" followed by two newlines the first two rounds see empty lines and move `end` to 4 and
  // then to 3; the third finds no further newline, takes the piece from 0 and stops at "abc".
  while (end > 0) {
    const size_t nl = text.rfind('\n', end - 1);
    const size_t from = nl == std::string::npos ? 0 : nl + 1;
    std::string line = text.substr(from, end - from);
    const size_t a = line.find_first_not_of(" \t\r\n");
    if (a != std::string::npos) {
      L = line.substr(a, line.find_last_not_of(" \t\r\n") - a + 1);
      break;
    }
    if (nl == std::string::npos) break;
    end = nl;
  }
  if (L == "—")
    return {false, "Датчик передал «" + E + "», а за " + S + " прогона в терминале не появилось ни одной строки.",
            "The sensor sent “" + E + "”, but in the " + Se + " of the run no line reached the terminal."};
  L = practicum::capped(L);
  return {false, "Терминал: «" + L + "», а датчик передал «" + E + "».",
          "The terminal: “" + L + "”, while the sensor sent “" + E + "”."};
}

// A reading the statement does not quote, for when the panel is set to one a wrong threshold
// happens to print (all zeros read as 0.0 % and 0.0 °C with a matching sum); the other one
// when the panel holds the first.
constexpr double kThreshOther[2][2] = {{-18.9, 87.6}, {31.7, 42.5}};

PrVerdict checkThresh(PrCtx &ctx, const PrValues &) {
  // The panel's values at the moment of the check; defaults without a live board.
  sandbox::Lab6Cfg panel;
  // Without a board, or with a configuration of another type, `panel` keeps its default values and
  // the check works just the same.
  if (ctx.board)
    if (const auto *c = dynamic_cast<const sandbox::Lab4Cfg *>(ctx.board->lab4Cfg.get())) panel = c->lab6;
  // The panel's reading comes first because the learner can see it next to the terminal. Its
  // passing verdict is also the one returned in the end, after the runs the learner has not asked
  // for.
  const PrVerdict first = threshAt(ctx.code, panel.temp, panel.humidity);
  if (!first.ok) return first;
  // Both values must agree for the panel to count as already holding the first pair. If only one
  // does, the pair is still a new reading and can be used.
  const bool same = std::fabs(panel.temp - kThreshOther[0][0]) < 0.05 && std::fabs(panel.humidity - kThreshOther[0][1]) < 0.05;
  const double *o = kThreshOther[same ? 1 : 0];
  const PrVerdict other = threshAt(ctx.code, o[0], o[1]);
  if (other.ok) {
    // The last argument asks for the humidity to be followed too, as this task's line shows both
    // values. A program that decodes properly once but then stops polling fails here.
    if (auto v = dhtFollows(ctx.code, "dht_thresh", panel.temp, panel.humidity, true)) return *v;
    return first;
  }
  // The text says first that the panel's reading was right. Without that, the learner would look
  // for a mistake in a case that already works.
  return {false, "На панели всё сошлось, но при другом показании датчика — не так. " + other.ru,
          "The panel's reading came out right, but another reading of the sensor does not. " + other.en};
}

PrVerdict checkSign(PrCtx &ctx, const PrValues &) {
  // Below -25.6 °C the magnitude reaches into the high byte: a decoding that keeps only the
  // low byte shows -30.0 as -4.4. Then the ends of the sensor's range, -40 … +80 °C: +80.0 is
  // 800 tenths, ten bits, so a magnitude cut to nine bits shows it as 28.8. Last, a frost
  // above -1 °C, whose whole degrees are 0: a minus printed only with them is lost there.
  const double temps[] = {kSignTemps[0], kSignTemps[1], -30.0, -40.0, 80.0, -0.5};
  // Each temperature gets a fresh run from power-up, so a value left from the previous one can't
  // help. The first two are named in the statement and come first; the others are tried only when
  // those are right.
  for (double t : temps) {
    // The condition has the temperature in its name as well as in its test, so runs that end on
    // different temperatures carry different names. Humidity is not asked for: the task prints
    // only the temperature.
    const L6Until seen{"dht-t " + num(t, 1, false), [t](sandbox::Board &b, const sandbox::Machine &) {
                         const sandbox::TerminalDevice *tm = sandbox::terminalOf(b);
                         return tm && showsReading(tm->text(), std::nullopt, t);
                       }};
    const auto rec = l6RunUntil(Stand::dht22, ctx.code, kDhtOneReadingMs,
                                cfgOf("dht_sign", [t](sandbox::Lab6Cfg &c) { c.temp = t; }), seen);
    if (rec->run.failed()) return rec->run.verdict();
    const std::string E = "T=" + num(t, 1, false) + "C";
    const std::string text = term(rec->run);
    if (showsReading(text, std::nullopt, t)) continue;
    const auto last = lastShownT(text, 0).first;
    // No temperature on the terminal and a wrong temperature are separate verdicts. The first
    // quotes the time the run took, the second the number shown.
    if (!last) {
      const std::string S = practicum::waitedTxt(rec->run.endMs, true), Se = practicum::waitedTxt(rec->run.endMs, false);
      return {false,
              "При " + num(t, 1, true) + " °C за " + S + " прогона в терминале не появилось ни одной строки с температурой (T=… или … °C) — "
                  "нужна " + E + ".",
              "At " + num(t, 1, false) + " °C no line with a temperature (T=… or … °C) reached the terminal in the " + Se + " of the run — " + E +
                  " is required."};
    }
    const std::string G = practicum::capped(*last);
    // 25.6 °C is 256 tenths, the first size that no longer fits into one byte; from there up or
    // down the high byte carries part of the value. The frost case is a temperature between -1 and
    // 0, such as -0.5. Each condition adds its own advice, and for -5.3 neither does.
    const bool high = std::fabs(t) >= 25.6, frost = t < 0 && t > -1;
    return {false,
            "При " + num(t, 1, true) + " °C терминал показывает T=" + G + "C — нужно " + E + "." +
                (high ? " Модуль — все 15 бит: (d[2] & 0x7F) << 8 | d[3], старший байт тоже в счёт." : "") +
                (frost ? " Целая часть " + num(t, 1, true) + " — ноль, а у нуля нет знака: минус печатают отдельно." : ""),
            "At " + num(t, 1, false) + " °C the terminal shows T=" + G + "C — " + E + " is required." +
                (high ? " The magnitude is all 15 bits: (d[2] & 0x7F) << 8 | d[3], the high byte counts too." : "") +
                (frost ? " The whole part of " + num(t, 1, false) + " is 0, and zero has no sign: print the minus on its own." : "")};
  }
  // The follow-up starts at -5.3 °C with the default humidity, which is not judged here. It moves
  // to 17.6 °C, so the sign has to go away in the middle of a run as well.
  if (auto v = dhtFollows(ctx.code, "dht_sign", kSignTemps[0], sandbox::Lab6Cfg{}.humidity)) return *v;
  // Both numbers are written out in this text, whereas the runs take them from kSignTemps; the two
  // have to be changed together.
  return {true, "Знак верный: T=-5.3C и T=5.3C.", "The sign is right: T=-5.3C and T=5.3C."};
}

// The poll task's run: the statement's 4 s, and on until the new temperature shows, for a program
// that polls as seldom as the datasheet allows; at most until a poll at the slowest pace the other
// DHT22 checks allow after the step has had time to show.
constexpr int kPollMs = 4000, kPollCapMs = 2200 + kDhtSlowestPollMs + 300;

PrVerdict checkPoll(PrCtx &ctx, const PrValues &) {
  // The run ends at the first temperature line after the sensor's first measurement past the
  // step (its answer), from 4 s on: that line is the one judged, so a value smoothed with an old
  // reading, or an old line, does not pass on a later line.
  struct Seen {
    // `before` is the length of the terminal's text at the previous call of the condition. `mark`
    // stays at npos until the sensor has measured after the temperature step and is set just once.
    size_t before = 0, mark = std::string::npos;
  };
  // The state must survive from one call of the condition to the next, and the function object may
  // be copied on its way into the run. With a shared pointer all copies work on the same two
  // numbers.
  auto seen = std::make_shared<Seen>();
  const L6Until shown{"dht-new", [seen](sandbox::Board &b, const sandbox::Machine &) {
                        const sandbox::TerminalDevice *tm = sandbox::terminalOf(b);
                        const auto *d = dynamic_cast<const sandbox::Dht22Bench *>(b.ext.get());
                        if (!tm || !d) return false;
                        const std::string text = tm->text();
                        // The mark is taken from the previous call, not from the current text. If
                        // the sensor's answer and the line that reports it both fall between two
                        // calls, the line lies after the mark and is still counted.
                        if (seen->mark == std::string::npos && d->frames > 0 &&
                            d->measuredAt >= int64_t(2200) * sandbox::kTicksPerMs)
                          seen->mark = seen->before;
                        seen->before = text.size();
                        // Two conditions hold the run open: the statement's 4 s, during which
                        // stale answers are counted, and a fresh measurement. A program that has
                        // the new temperature at 3 s thus still runs to 4 s.
                        if (b.time < int64_t(kPollMs) * sandbox::kTicksPerMs || seen->mark == std::string::npos) return false;
                        for (const std::string &l : practicum::textLines(text.substr(std::min(seen->mark, text.size()))))
                          if (dhtValue(l, DhtValue::temp)) return true;
                        return false;
                      }};
  // At the longest this run takes 2200 + 10000 + 300 = 12500 ms: the step, one interval at the
  // slowest accepted pace and a little time for printing.
  const auto rec = l6RunUntil(Stand::dht22, ctx.code, kPollCapMs, cfgOf("dht_fast"), shown);
  if (rec->run.failed()) return rec->run.verdict();
  const std::string W = practicum::waitedTxt(rec->run.endMs, true), We = practicum::waitedTxt(rec->run.endMs, false);
  const sandbox::Dht22Bench &dht = dhtOf(rec->run);
  const std::string E = "T=" + num(30.0, 1, false) + "C";
  const int64_t N = dht.frames, S = dht.fastPolls;
  // Stale answers decide before anything else. Even a program that ends on the right temperature
  // has polled too fast if one of its answers carried an old measurement, and that is the fault
  // the task is about.
  if (S >= 1)
    return {false, "Ответов старыми данными — " + itos(S) + " из " + itos(N) + ": опрос чаще раза в 2 с.",
            itos(S) + " of " + practicum::enCount(N, "answer", "answers") + (S == 1 ? " carries" : " carry") +
                " old data: polling faster than every 2 s."};
  // A first request inside the sensor's start-up second goes unanswered: not a slow poll.
  if (rec->run.board().shown.count("dht-boot"))
    return {false,
            "За " + W + " датчик " +
                (N == 0 ? std::string("не ответил ни разу") : "ответил " + practicum::ruCount(N, "раз", "раза", "раз")) +
                ": первый запрос пришёл в первую секунду после включения — слишком рано, датчик ещё запускается и "
                "не ответил. Перед первым опросом выждите 1 с.",
            "The sensor answered " + practicum::enCount(N, "time", "times") +
                " in " + We + ": the first request came in its first second after power-up — too early, the sensor was "
                "still starting and did not answer. Wait 1 s before the first poll."};
  // Any pace at or above 2 s will do, as long as a poll after 2.2 s brings the new temperature.
  const auto lastT = lastShownT(term(rec->run), 0).first;
  // The last temperature shown is enough here, since the run ended at the first line that followed
  // the fresh measurement. A correct value after a wrong one can't slip in.
  if (sameTenth(shownValue(lastT), 30.0))
    return {true, "Опросов " + itos(N) + ", старых ответов нет, новая температура в терминале: " + E + ".",
            practicum::enCount(N, "poll", "polls") + ", no stale answers, the new temperature is in the terminal: " +
                E + "."};
  if (N == 0)
    return {false, "За " + W + " датчик не ответил ни разу: опроса не было.",
            "The sensor never answered in " + We + ": there was no poll."};
  // The run ended at the line of the first answer after the step: it shows something else.
  if (rec->run.ended && lastT) {
    const std::string G = "T=" + practicum::capped(*lastT) + "C";
    return {false,
            "Старых данных нет, но первый ответ датчика после смены температуры на 2,2 с пришёл в терминал как " + G +
                ", а не " + E + ": печатайте каждый ответ датчика как есть.",
            "No stale data, but the sensor's first answer after the temperature changed at 2.2 s reached the terminal "
            "as " + G + ", not " + E + ": print every answer of the sensor as it is."};
  }
  return {false,
          "Старых данных нет, но " + E + " до терминала не дошла (за " + W + " датчик ответил " +
              practicum::ruCount(N, "раз", "раза", "раз") + "): новая температура приходит с 2,2 с — ответ опроса после "
              "неё должен попасть в терминал как " + E + ".",
          "No stale data, but " + E + " never reached the terminal (the sensor answered " +
              practicum::enCount(N, "time", "times") + " in " + We + "): the new temperature comes from 2.2 s on — the answer "
              "of a poll after that has to reach the terminal as " + E + "."};
}

// ---- MPU6050 checks ----

int countsPerG(const sandbox::Mpu6050 &dev) { return 16384 >> ((dev.regs[sandbox::Mpu6050::kAccelConfig] >> 3) & 3); }

// A program without a machine or without a variable of that name reads as 0. A check therefore
// reports zeros for a renamed variable instead of failing on it.
int64_t globalOr0(const L6Rec &rec, const char *name) {
  const sandbox::Machine *m = rec.machine();
  return m ? m->global(name).value_or(0) : 0;
}

std::string vec(const std::vector<int64_t> &v) {
  std::vector<std::string> s;
  for (int64_t x : v) s.push_back(itos(x));
  return joined(s, " ");
}

// A value the model gives below zero read as its magnitude or as an unsigned 16-bit word (`wrap`
// higher), named only when every other value is right within `tol`: a wrong number that happens
// to be positive is no lost sign.
std::string signNote(const std::vector<int64_t> &A, const std::vector<int64_t> &M, double tol, double wrap, bool ru) {
  // The loop tolerates two kinds of values, right ones and those that lost their sign; the first
  // value of another kind ends it with no note. When all values are right the note is empty as
  // well.
  bool lost = false;
  for (size_t i = 0; i < A.size() && i < M.size(); ++i) {
    const double a = double(A[i]), m = double(M[i]);
    if (std::fabs(a - m) <= tol) continue;
    // With a model value of -342, a reading of 342 is the magnitude and 65194 the same word taken
    // as unsigned, as 65194 + 342 = 65536. Raw counts use that number for `wrap`; in mg at ±4 g it
    // becomes 65536 × 1000 / 8192 = 8000.
    if (m < 0 && (std::fabs(a + m) <= tol || std::fabs(a - m - wrap) <= tol)) {
      lost = true;
      continue;
    }
    return "";
  }
  if (!lost) return "";
  return ru ? " Отрицательные ускорения потеряли знак: слово датчика — знаковое int16_t."
            : " The negative accelerations lost their sign: the sensor's word is a signed int16_t.";
}

// "Tilt (r°, p°): " in front of a verdict at a tilt other than the bench's.
std::string tiltNamed(bool other, double roll, double pitch, bool ru) {
  if (!other) return "";
  return std::string(ru ? "Наклон (" : "Tilt (") + num(roll, 0, ru) + "°, " + num(pitch, 0, ru) + "°): ";
}

// Where the tilt checks turn the knobs in the middle of a run: angles off round tens, some
// degrees from the first ones.
constexpr double kTiltMoved[2] = {13, -23};
// Then a step on, the same way, just past the ±1° tolerance on both angles: angles held until
// they change by more than the tolerance lag on the side the turn came from, and the step takes
// them further off.
constexpr double kTiltBack[2] = {11.8, -24.2};
// The ±4 g run starts its turned part here and comes back to the same pair at the end, as k4gAgain
// has the same two angles. The first and the last phase thus expect equal values, with a different
// tilt in between.
constexpr double k4gMoved[2] = {-17, 22};

// The verdict on readings that stayed behind a tilt turned from `from` to `to`.
PrVerdict tiltUnfollowed(const double (&from)[2], const double (&to)[2], const std::string &shownRu,
                         const std::string &shownEn, bool later = false) {
  // Whole angles are printed without decimals and others with one, so 13 stays "13" and 11.8
  // doesn't turn into "12", which would hide how small the step was.
  auto deg = [](double v, bool ru) { return num(v, v == std::round(v) ? 0 : 1, ru); };
  auto pair = [deg](const double (&a)[2], bool ru) { return "(" + deg(a[0], ru) + "°, " + deg(a[1], ru) + "°)"; };
  return practicum::unfollowed(std::string(later ? "Наклон позже в прогоне сменился с " : "Наклон в середине прогона сменился с ") +
                                   pair(from, true) + " на " + pair(to, true),
                               "The tilt moved from " + pair(from, false) + " to " + pair(to, false) +
                                   (later ? " later in the run" : " in the middle of the run"),
                               shownRu, shownEn);
}

// After the far turn, a few degrees on the same way: some axis moves by just over the
// tolerance (43 mg for the wake-up task's 3 % of g, 32 mg for the ±4 g task's 25 mg), none by
// 100 mg. On, not back: values held until a reading differs by more than the tolerance lag on
// the side the turn came from, and a step on takes them further off.
constexpr double kWakeBack[2] = {-10, 37};
// With ax = -sin(pitch), going from 22° to 24° takes ax from about -375 to -407 mg: 32 mg, more
// than the tolerance, yet little enough to be overlooked by a program that waits for a big change.
constexpr double k4gBack[2] = {-19, 24};
// Last a small turn the other way, again just past the tolerance on some axis (52 mg of ay for
// the wake-up task, 32 mg of ax for the ±4 g one): values that only ever go one way, the lowest
// or the highest kept, stay behind.
constexpr double kWakeAgain[2] = {-6, 34};
// The way back lifts ax from about -407 to -375 mg again. A program that keeps the smallest value
// seen stays at -407 and is 32 mg off.
constexpr double k4gAgain[2] = {-17, 22};

// The ±4 g check at one tilt: nothing when the mg match the model, else the verdict; a tilt
// other than the bench's is named in front of the texts.
// The wake-up check at the bench's tilt or, when `other`, at the mirrored one named in the texts.
PrVerdict wakeAt(const std::string &code, bool other, int *readMs = nullptr, int *countsOfG = nullptr) {
  // Both variants begin with the example's own settings. The other one flips the sign of the roll
  // found there instead of naming an angle, so it remains the mirror image if the example's tilt
  // is changed; the pitch is set outright.
  const CfgFn tilted = other ? cfgOf("mpu_sleep",
                                     [](sandbox::Lab6Cfg &c) {
                                       c.roll = -c.roll;
                                       c.pitch = kWakeOtherPitch;
                                     })
                             : cfgOf("mpu_sleep");
  // The run ends when ax, ay and az agree with the tilt, so a program that starts late gets its
  // time and a quick one doesn't wait. Tilt and sensitivity are read from the board at each call,
  // which lets one condition serve both variants.
  const auto rec = prMpuReadRun(code, tilted, "wake", {"ax", "ay", "az"}, [](const sandbox::Board &bd, const std::vector<int64_t> &A) {
    const auto *mb = dynamic_cast<const sandbox::Mpu6050Bench *>(bd.ext.get());
    const auto *c = dynamic_cast<const sandbox::Lab4Cfg *>(bd.lab4Cfg.get());
    if (!mb || !mb->dev || !c || mb->dev->asleep()) return false;
    // The sensitivity is 16384 shifted right by bits 4:3 of ACCEL_CONFIG: field 0 gives 16384
    // counts per g, field 1 gives 8192 and field 3 gives 2048. The task leaves the range free, so
    // a program that picks another one is judged on that scale.
    const int K = countsPerG(*mb->dev);
    const auto g = sandbox::Mpu6050Bench::gravity(c->lab6.roll, c->lab6.pitch);
    for (int i = 0; i < 3; ++i)
      if (std::fabs(double(A[size_t(i)]) - g[size_t(i)] * K) > 0.03 * K) return false;
    return true;
  });
  if (rec->run.failed()) return rec->run.verdict();
  // The two results are written before the sensor is judged but after the test for a failed run. A
  // caller that gets a failing verdict from a broken run therefore still has its own starting
  // values in them.
  if (readMs) *readMs = rec->run.endMs;
  const sandbox::Mpu6050Bench &b = mpuOf(rec->run);
  if (countsOfG) *countsOfG = countsPerG(*b.dev);
  // A sleeping sensor is reported before the numbers are looked at, since the zeros it delivers
  // follow from that and any advice about them would mislead.
  if (b.dev->asleep())
    return {false, "PWR_MGMT_1: бит SLEEP стоит — датчик спит, данные не обновляются.",
            "PWR_MGMT_1: the SLEEP bit is set — the sensor sleeps, the data never updates."};
  const int K = countsPerG(*b.dev);
  const auto *cfg = dynamic_cast<const sandbox::Lab4Cfg *>(rec->run.board().lab4Cfg.get());
  const double roll = cfg ? cfg->lab6.roll : 0, pitch = cfg ? cfg->lab6.pitch : 0;
  const auto g = sandbox::Mpu6050Bench::gravity(roll, pitch);
  std::vector<int64_t> M, A = {globalOr0(*rec, "ax"), globalOr0(*rec, "ay"), globalOr0(*rec, "az")};
  bool near = true;
  // The tolerance is 3 % of one g for each axis, not 3 % of the axis's own value: at 16384 counts
  // per g that is about 491 counts, even where the model gives nearly zero.
  for (int i = 0; i < 3; ++i) {
    M.push_back(std::llround(g[size_t(i)] * K));
    if (std::fabs(double(A[size_t(i)] - M[size_t(i)])) > 0.03 * K) near = false;
  }
  // Three zeros with an awake sensor mostly mean that the variables were never filled, so this
  // case has its own wording instead of being listed as a wrong measurement.
  if (!near && A == std::vector<int64_t>{0, 0, 0})
    return {false,
            tiltNamed(other, roll, pitch, true) + (other ? "д" : "Д") + "атчик проснулся, но за " +
                practicum::waitedTxt(rec->run.endMs, true) + " прогона ax ay az так и остались 0 0 0, а модель даёт ≈ " +
                vec(M) + ".",
            tiltNamed(other, roll, pitch, false) + (other ? "t" : "T") + "he sensor is awake, but in the " +
                practicum::waitedTxt(rec->run.endMs, false) + " of the run ax ay az stayed 0 0 0, while the model gives ≈ " +
                vec(M) + "."};
  if (!near)
    return {false,
            // After the tilt's colon the sentence goes on in lower case.
            tiltNamed(other, roll, pitch, true) + (other ? "д" : "Д") + "атчик проснулся, но ax ay az = " + vec(A) +
                ", а модель даёт ≈ " + vec(M) + "." + signNote(A, M, 0.03 * K, 65536, true),
            tiltNamed(other, roll, pitch, false) + (other ? "t" : "T") + "he sensor is awake, but ax ay az = " + vec(A) +
                " while the model gives ≈ " + vec(M) + "." + signNote(A, M, 0.03 * K, 65536, false)};
  return {true, "Датчик проснулся: ax ay az = " + vec(A) + " (≈ " + vec(M) + ").",
          "The sensor is awake: ax ay az = " + vec(A) + " (≈ " + vec(M) + ")."};
}

// Where the wake-up check turns the tilt after its run.
constexpr double kWakeMoved[2] = {-7, 34};

// Three stages follow one another: the bench's tilt, the mirrored tilt, and one run in which the
// tilt is turned three times. The first stage also supplies what the third needs, the moment of
// the first good reading and the counts per g the program chose.
PrVerdict checkWake(PrCtx &ctx, const PrValues &) {
  int readMs = 0, K = 16384;
  const PrVerdict first = wakeAt(ctx.code, false, &readMs, &K);
  if (!first.ok) return first;
  // A program that starts late is turned once it has read the sensor.
  const int64_t turn = prMpuTurnAfter(readMs);
  // The mirrored roll with a pitch puts ax and ay below zero.
  const PrVerdict other = wakeAt(ctx.code, true);
  if (!other.ok) return other;
  // The tilt turned after the run, then on a little, then back a little: the words the program
  // holds at the end of each are the new tilt's, so values read once after waking, held until
  // they move far, or kept lowest or highest fail.
  const std::vector<std::string> names = {"ax", "ay", "az"};
  // A scratch configuration with the example's settings, used just to name the starting tilt in
  // the verdict on the first turn.
  sandbox::Lab4Cfg start;
  start.defaults();
  cfgOf("mpu_sleep")(start);
  // The expected counts use K from the first run. The same program sets the same range each time,
  // so the scale found there holds for the turned run too.
  const auto model = [K](const double (&t)[2]) {
    std::vector<int64_t> M;
    for (double x : sandbox::Mpu6050Bench::gravity(t[0], t[1])) M.push_back(std::llround(x * K));
    return M;
  };
  const std::vector<int64_t> M = model(kWakeMoved), B = model(kWakeBack), G = model(kWakeAgain);
  // One run with three tilts in a row, each given with the values it should lead to. That it is a
  // single run matters: a fresh start at each tilt would hide values that the program read once
  // and kept.
  const auto mv = prMpuPhasesRun(ctx.code, cfgOf("mpu_sleep"), turn,
                                 {{kWakeMoved[0], kWakeMoved[1]}, {kWakeBack[0], kWakeBack[1]}, {kWakeAgain[0], kWakeAgain[1]}},
                                 names, {M, B, G}, 0.03 * K);
  if (mv->run.failed()) return mv->run.verdict();
  // The phases are examined in the order in which they happened, and the first one that is off is
  // reported with the tilt it came from. Phase 1 thus implies that the far turn was followed, and
  // phase 2 that the small step on was followed as well.
  if (const auto A = prMpuPhaseOff(*mv, 0, names, M, 0.03 * K)) {
    const double from[2] = {start.lab6.roll, start.lab6.pitch};
    return tiltUnfollowed(from, kWakeMoved, "ax ay az = " + vec(*A) + " (модель — ≈ " + vec(M) + ")",
                          "ax ay az = " + vec(*A) + " (the model: ≈ " + vec(M) + ")");
  }
  if (const auto A = prMpuPhaseOff(*mv, 1, names, B, 0.03 * K))
    return tiltUnfollowed(kWakeMoved, kWakeBack, "ax ay az = " + vec(*A) + " (модель — ≈ " + vec(B) + ")",
                          "ax ay az = " + vec(*A) + " (the model: ≈ " + vec(B) + ")", true);
  if (const auto A = prMpuPhaseOff(*mv, 2, names, G, 0.03 * K))
    return tiltUnfollowed(kWakeBack, kWakeAgain, "ax ay az = " + vec(*A) + " (модель — ≈ " + vec(G) + ")",
                          "ax ay az = " + vec(*A) + " (the model: ≈ " + vec(G) + ")", true);
  return first;
}

// An unsigned 16-bit word at ±4 g (8192 counts per g) reads this many mg too high.
constexpr double kMgWrap = 65536.0 * 1000 / 8192;

// The program's ax_mg, ay_mg, az_mg and the model's mg at that tilt.
void mgOf(const L6Rec &rec, double roll, double pitch, std::vector<int64_t> &A, std::vector<int64_t> &M) {
  // The program's values are taken as they are, already in mg, while the model's come from gravity
  // in g times 1000, rounded. A variable that doesn't exist counts as 0. Both vectors are
  // replaced, whatever they held.
  const auto g = sandbox::Mpu6050Bench::gravity(roll, pitch);
  A = {globalOr0(rec, "ax_mg"), globalOr0(rec, "ay_mg"), globalOr0(rec, "az_mg")};
  M.clear();
  for (int i = 0; i < 3; ++i) M.push_back(std::llround(g[size_t(i)] * 1000));
}

// Used for the judged run, for finding out when the program first has good values, and for the
// numbers in the passing verdict. The run stops once all three axes are within kMgTol of the
// model, the same limit that mgAt applies afterwards.
std::shared_ptr<const L6Rec> mgRun(const std::string &code, double roll, double pitch) {
  return prMpuReadRun(code, tilt(roll, pitch), "mg", {"ax_mg", "ay_mg", "az_mg"},
                      [roll, pitch](const sandbox::Board &, const std::vector<int64_t> &A) {
                        const auto g = sandbox::Mpu6050Bench::gravity(roll, pitch);
                        for (int i = 0; i < 3; ++i)
                          if (std::llabs(A[size_t(i)] - std::llround(g[size_t(i)] * 1000)) > kMgTol) return false;
                        return true;
                      });
}

// The causes are tried from the sensor outwards: a failed run, a sleeping sensor, a wrong range,
// and only then the numbers. An empty result means that they match. A learner who changed the
// range is told so even if the mg came out right.
std::optional<PrVerdict> mgAt(const std::string &code, double roll, double pitch, bool other) {
  const auto rec = mgRun(code, roll, pitch);
  if (rec->run.failed()) return rec->run.verdict();
  const sandbox::Mpu6050Bench &b = mpuOf(rec->run);
  if (b.dev->asleep())
    return PrVerdict{false, "Датчик спит — разбудите его записью 0x00 в 0x6B.",
                     "The sensor sleeps — wake it by writing 0x00 to 0x6B."};
  // The range is in bits 4:3 of ACCEL_CONFIG: 0x08 gives R = 1. The range in g is 2 shifted left
  // by R, so 0, 1, 2 and 3 stand for ±2, ±4, ±8 and ±16 g, which is how the text below names the
  // one it found.
  const int R = (b.dev->regs[sandbox::Mpu6050::kAccelConfig] >> 3) & 3;
  if (R != 1) {
    const std::string G = itos(2 << R);
    return PrVerdict{false, "Диапазон акселерометра — ±" + G + " g, а по условию нужен ±4 g (ACCEL_CONFIG = 0x08).",
                     "The accelerometer range is ±" + G + " g, but the task needs ±4 g (ACCEL_CONFIG = 0x08)."};
  }
  std::vector<int64_t> A, M;
  mgOf(*rec, roll, pitch, A, M);
  bool near = true;
  for (int i = 0; i < 3; ++i)
    if (std::llabs(A[size_t(i)] - M[size_t(i)]) > kMgTol) near = false;
  if (near) return std::nullopt;
  // All three at zero is described as values that never changed. Note that this can only be
  // reached when the model is not near zero itself, for the match was tested first.
  if (A == std::vector<int64_t>{0, 0, 0})
    return PrVerdict{false,
                     tiltNamed(other, roll, pitch, true) + "За " + practicum::waitedTxt(rec->run.endMs, true) +
                         " прогона ax ay az так и остались 0 0 0 mg, а модель даёт " + vec(M) + " mg.",
                     tiltNamed(other, roll, pitch, false) + "In the " + practicum::waitedTxt(rec->run.endMs, false) +
                         " of the run ax ay az stayed 0 0 0 mg, while the model gives " + vec(M) + " mg."};
  return PrVerdict{false,
                   tiltNamed(other, roll, pitch, true) + "ax ay az = " + vec(A) + " mg, а модель даёт " + vec(M) +
                       " mg." + signNote(A, M, kMgTol, kMgWrap, true),
                   tiltNamed(other, roll, pitch, false) + "ax ay az = " + vec(A) + " mg while the model gives " +
                       vec(M) + " mg." + signNote(A, M, kMgTol, kMgWrap, false)};
}

PrVerdict check4g(PrCtx &ctx, const PrValues &) {
  if (auto v = mgAt(ctx.code, k4gRoll, k4gPitch, false)) return *v;
  // The mirrored tilt, where ax and ay are below zero: a conversion that drops the sign fails there.
  if (auto v = mgAt(ctx.code, -k4gRoll, -k4gPitch, true)) return *v;
  // The tilt turned after the run, then on a little, then back a little: the values the program
  // holds at the end of each are the new tilt's.
  const std::vector<std::string> names = {"ax_mg", "ay_mg", "az_mg"};
  // A program that starts late is turned once it has read the sensor.
  const int64_t turn = prMpuTurnAfter(mgRun(ctx.code, k4gRoll, k4gPitch)->run.endMs);
  // Unlike the wake-up check's model this needs no counts per g: the program does the conversion
  // itself and is compared in mg.
  const auto modelMg = [](const double (&t)[2]) {
    std::vector<int64_t> M;
    for (double x : sandbox::Mpu6050Bench::gravity(t[0], t[1])) M.push_back(std::llround(x * 1000));
    return M;
  };
  const std::vector<int64_t> M1 = modelMg(k4gMoved), M2 = modelMg(k4gBack), M3 = modelMg(k4gAgain);
  // The three tilts are applied in one run, one after another, so that values read only at the
  // start, or kept from an earlier tilt, are still there to be caught when each phase ends.
  const auto mv = prMpuPhasesRun(ctx.code, tilt(k4gRoll, k4gPitch), turn,
                                 {{k4gMoved[0], k4gMoved[1]}, {k4gBack[0], k4gBack[1]}, {k4gAgain[0], k4gAgain[1]}}, names,
                                 {M1, M2, M3}, kMgTol);
  if (mv->run.failed()) return mv->run.verdict();
  // The first turn starts at the bench's own tilt, and its verdict names that one; the two after
  // it name the previous phase's tilt and add that the change came later in the run.
  if (const auto off = prMpuPhaseOff(*mv, 0, names, M1, kMgTol)) {
    const double from[2] = {k4gRoll, k4gPitch};
    return tiltUnfollowed(from, k4gMoved, "ax ay az = " + vec(*off) + " mg (модель — " + vec(M1) + " mg)",
                          "ax ay az = " + vec(*off) + " mg (the model: " + vec(M1) + " mg)");
  }
  if (const auto off = prMpuPhaseOff(*mv, 1, names, M2, kMgTol))
    return tiltUnfollowed(k4gMoved, k4gBack, "ax ay az = " + vec(*off) + " mg (модель — " + vec(M2) + " mg)",
                          "ax ay az = " + vec(*off) + " mg (the model: " + vec(M2) + " mg)", true);
  if (const auto off = prMpuPhaseOff(*mv, 2, names, M3, kMgTol))
    return tiltUnfollowed(k4gBack, k4gAgain, "ax ay az = " + vec(*off) + " mg (модель — " + vec(M3) + " mg)",
                          "ax ay az = " + vec(*off) + " mg (the model: " + vec(M3) + " mg)", true);
  std::vector<int64_t> A, M;
  // The passing text shows the values at the bench's tilt, the one on the learner's panel, and not
  // those of the last turn.
  mgOf(*mgRun(ctx.code, k4gRoll, k4gPitch), k4gRoll, k4gPitch, A, M);
  return {true, "ax ay az = " + vec(A) + " mg — как в модели (" + vec(M) + ").",
          "ax ay az = " + vec(A) + " mg — as in the model (" + vec(M) + ")."};
}

PrVerdict checkTilt(PrCtx &ctx, const PrValues &) {
  std::vector<std::string> ru, en;
  // After the quoted tilts, a steep one: small-angle shortcuts (the sine for the angle) pass
  // below about 25° and fall far short there.
  const double steep[2] = {50, -60};
  // The loop makes one pass more than kTilts has rows, and that last one uses the steep tilt. The
  // conditional below keeps the table from being indexed with i in that pass.
  for (size_t i = 0; i <= std::size(kTilts); ++i) {
    const bool large = i == std::size(kTilts);
    const double r = large ? steep[0] : kTilts[i][0], p = large ? steep[1] : kTilts[i][1];
    const Tilt t = prMpuTiltRun(ctx.code, r, p);
    if (t.rec->run.failed()) return t.rec->run.verdict();
    // An angle that the run could not deliver is taken as 0. It then fails against a tilt more
    // than 1° away from zero and appears as 0.0° in the text.
    const double X = t.roll.value_or(0), Y = t.pitch.value_or(0);
    // The advice only for a program whose angle is the small-angle one: the acceleration in g
    // taken for the angle in radians.
    const auto g = sandbox::Mpu6050Bench::gravity(r, p);
    constexpr double kDeg = 57.29578;
    // For the steep tilt, ax = -sin(-60°) = 0.866 and ay = sin 50° · cos 60° = 0.383. Taken as
    // radians they give a pitch of -49.6° and a roll of 21.9° instead of -60° and 50°. A result
    // within 1.5° of either reveals the shortcut and earns the advice.
    const bool shortcut = large && (std::fabs(Y + g[0] * kDeg) <= 1.5 || std::fabs(X - g[1] * kDeg) <= 1.5);
    if (std::fabs(X - r) > 1 || std::fabs(Y - p) > 1)
      return {false,
              "Наклон (" + num(r, 0, true) + "°, " + num(p, 0, true) + "°): программа даёт roll " + num(X, 1, true) +
                  "°, pitch " + num(Y, 1, true) + "°." +
                  (shortcut ? " При большом наклоне приближение малых углов не годится: углы — только через atan2." : ""),
              "Tilt (" + num(r, 0, false) + "°, " + num(p, 0, false) + "°): the program gives roll " + num(X, 1, false) +
                  "°, pitch " + num(Y, 1, false) + "°." +
                  (shortcut ? " At a steep tilt the small-angle shortcut fails: take the angles with atan2 only." : "")};
    // The steep tilt is not in the statement, so its angles are left out of the passing text,
    // which lists just the tilts the learner knows.
    if (large) break;
    ru.push_back(num(X, 1, true) + "° / " + num(Y, 1, true) + "°");
    en.push_back(num(X, 1, false) + "° / " + num(Y, 1, false) + "°");
  }
  // The knobs turned half-way through a longer run: angles taken once, or averaged since
  // power-up, stay behind.
  // Turned once the plain run at the first tilt has held the angles: a program that starts late
  // has read the sensor by then.
  const Tilt mv = prMpuTiltMoveRun(ctx.code, kTilts[0][0], kTilts[0][1], kTiltMoved[0], kTiltMoved[1],
                                   prMpuTiltRun(ctx.code, kTilts[0][0], kTilts[0][1]).rec->run.endMs,
                                   std::make_pair(kTiltBack[0], kTiltBack[1]), std::make_pair(kTiltMoved[0], kTiltMoved[1]));
  // This run goes from the first tilt to (13°, -23°), on to (11.8°, -24.2°) and back to (13°,
  // -23°). The small steps are 1.2° on both angles, just over the 1° allowed, so angles that stay
  // where they were are out of tolerance each time.
  if (mv.rec->run.failed()) return mv.rec->run.verdict();
  const double X = mv.roll.value_or(0), Y = mv.pitch.value_or(0);
  if (std::fabs(X - kTiltMoved[0]) > 1 || std::fabs(Y - kTiltMoved[1]) > 1) {
    // Angles that left the old tilt but had not reached the new one 2 s later: a filter wider
    // than the statement allows, not readings kept from before.
    const bool moving = std::fabs(X - kTilts[0][0]) > 1 || std::fabs(Y - kTilts[0][1]) > 1;
    // At least one angle has left the old tilt by more than 1° without both having arrived. That
    // is what heavy smoothing looks like, and the text names the time span over which the angles
    // were averaged. Angles that never moved get the general verdict below.
    if (moving)
      return {false,
              "Наклон в середине прогона сменился с (" + num(kTilts[0][0], 0, true) + "°, " + num(kTilts[0][1], 0, true) +
                  "°) на (" + num(kTiltMoved[0], 0, true) + "°, " + num(kTiltMoved[1], 0, true) +
                  "°), а через " + num(kTiltJudgedAfterMs / 1000.0, 1, true) + "–" +
                  num((kTiltJudgedAfterMs + 500) / 1000.0, 1, true) + " с после этого углы в среднем — roll " + num(X, 1, true) + "°, pitch " +
                  num(Y, 1, true) + "°: они идут за ручками, но отстают. Сглаживать можно не сильнее, чем среднее "
                  "за 0,8 с.",
              "The tilt moved from (" + num(kTilts[0][0], 0, false) + "°, " + num(kTilts[0][1], 0, false) + "°) to (" +
                  num(kTiltMoved[0], 0, false) + "°, " + num(kTiltMoved[1], 0, false) +
                  "°) in the middle of the run, and " + num(kTiltJudgedAfterMs / 1000.0, 1, false) + " to " +
                  num((kTiltJudgedAfterMs + 500) / 1000.0, 1, false) + " s later the angles average roll " + num(X, 1, false) +
                  "°, pitch " + num(Y, 1, false) + "°: they follow the knobs but lag behind. Smooth no more than a "
                  "0.8 s average does."};
    return tiltUnfollowed(kTilts[0], kTiltMoved, "roll " + num(X, 1, true) + "°, pitch " + num(Y, 1, true) + "°",
                          "roll " + num(X, 1, false) + "°, pitch " + num(Y, 1, false) + "°");
  }
  // The small step on is judged only after the far turn was followed, so the verdict can name
  // kTiltMoved as the tilt that the program did reach.
  const double Xb = mv.rollBack.value_or(0), Yb = mv.pitchBack.value_or(0);
  if (std::fabs(Xb - kTiltBack[0]) > 1 || std::fabs(Yb - kTiltBack[1]) > 1)
    return tiltUnfollowed(kTiltMoved, kTiltBack, "roll " + num(Xb, 1, true) + "°, pitch " + num(Yb, 1, true) + "°",
                          "roll " + num(Xb, 1, false) + "°, pitch " + num(Yb, 1, false) + "°", true);
  // Then back by as much: angles that only ever go one way (the lowest kept) stay behind.
  const double Xa = mv.rollAgain.value_or(0), Ya = mv.pitchAgain.value_or(0);
  if (std::fabs(Xa - kTiltMoved[0]) > 1 || std::fabs(Ya - kTiltMoved[1]) > 1)
    return tiltUnfollowed(kTiltBack, kTiltMoved, "roll " + num(Xa, 1, true) + "°, pitch " + num(Ya, 1, true) + "°",
                          "roll " + num(Xa, 1, false) + "°, pitch " + num(Ya, 1, false) + "°", true);
  return {true, "Углы совпали с ручками: " + joined(ru, "; ") + ".", "The angles match the knobs: " + joined(en, "; ") + "."};
}

// The statement's list of tilts is made from the same table that checkTilt runs through, so the
// two can't disagree. Numbers and the joining word follow the language asked for.
std::string tiltsText(bool ru) {
  std::vector<std::string> v;
  for (const auto &tl : kTilts) v.push_back("(" + num(tl[0], 0, ru) + "°, " + num(tl[1], 0, ru) + "°)");
  return joined(v, ru ? " и " : " and ");
}

// ---- The table ----

PracticumTask base(const char *id, Stand stand, const char *titleRu, const char *titleEn, const char *section) {
  // The common part of each task. Statement, hints, explanation and check are filled in by the
  // table below, and the setup by the two builders that follow.
  PracticumTask t;
  t.id = id;
  t.stand = stand;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

PracticumTask fromExample(const char *id, Stand stand, const char *exampleId, const char *titleRu, const char *titleEn,
                          const char *section, Tweak tweak = {}) {
  PracticumTask t = base(id, stand, titleRu, titleEn, section);
  t.exampleId = exampleId;
  // The setup is called long after this function has returned, so it holds its own copies of the
  // example's name and of the tweak.
  const std::string ex = exampleId;
  t.setup = [ex, tweak](PrCtx &ctx) { l6(ctx, ex, tweak); };
  return t;
}

PracticumTask own(const char *id, Stand stand, const char *exRu, const char *exEn, const std::string &(*code)(),
                  const char *titleRu, const char *titleEn, const char *section, Tweak tweak = {}) {
  PracticumTask t = base(id, stand, titleRu, titleEn, section);
  // The pointers themselves are captured, not the texts they point to, so they must stay valid as
  // long as the task does; the table passes string literals. The program's text is fetched through
  // `code` when the example is built, and the same text fills both of its last fields.
  t.ownExample = std::make_shared<practicum::OwnExample>([id, stand, exRu, exEn, code] {
    return sandbox::SandboxExample{id, stand, exRu, exEn, code(), code()};
  });
  // No example id is passed here: the program comes from the task's own example, and the tweak
  // alone sets the bench apart from its usual state.
  t.setup = [tweak](PrCtx &ctx) { l6(ctx, std::nullopt, tweak); };
  return t;
}

}  // namespace

// Builds the whole table anew on each call, in the order in which the tasks are listed. Each task
// lives in a block of its own and is moved into the vector at the end, so `t` is not to be used
// after its push_back.
std::vector<PracticumTask> tasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = fromExample("pr_kp_debounce", Stand::keypad, "kp_nodebounce", "Клавиатура: одно нажатие — один символ",
                                  "Keypad: one press — one character", "50.7");
    // The statement counts the presses of the first two sets, six and eight. If the scripts behind
    // those runs change, the numbers here have to follow; the third set is left unmentioned and
    // explains itself in its verdict.
    t.statementRu = "Стенд нажимает шесть кнопок по одному разу, а терминал удваивает и утраивает символы. Добавьте "
                    "антидребезг, чтобы каждое нажатие печаталось ровно один раз (переключатель дребезга на панели не "
                    "выключайте). Проверка прогоняет ещё и второй набор из восьми нажатий.";
    t.statementEn = "The bench presses six keys once each, yet the terminal doubles and triples the characters. Add "
                    "debouncing so that every press prints exactly once (leave the bounce switch in the panel on). The "
                    "check also runs a second set of eight presses.";
    t.hints = {{"2–5 мс после нажатия контакт замыкается и размыкается, и скан раз в 1 мс видит каждое замыкание как "
                "новое нажатие.",
                "For 2–5 ms after a press the contact keeps making and breaking, and a scan every 1 ms sees each make "
                "as a new press."},
               {"Либо сканируйте реже, чем длится дребезг (раз в 10–20 мс), либо принимайте новое состояние только "
                "после нескольких одинаковых чтений подряд.",
                "Either scan less often than the bounce lasts (every 10–20 ms) or accept a new state only after "
                "several equal reads in a row."}};
    t.explanationRu = "Дребезг в модели — 2–5 мс переключений через 0,1–0,8 мс после нажатия и после отпускания. Скан "
                      "раз в 1 мс попадает в него несколько раз и печатает лишние символы. Честных выхода два: "
                      "сканировать реже, чем длится дребезг (чтение может попасть в дребезг, но переход «нет кнопки → "
                      "кнопка» за нажатие будет один), или ждать N одинаковых чтений подряд (пример скана клавиатуры: "
                      "4 × 5 мс = 20 мс) — так надёжнее при долгом дребезге изношенных кнопок.";
    t.explanationEn = "The model's bounce is 2–5 ms of flips 0.1–0.8 ms apart after a press and after a release. A 1 ms "
                      "scan lands in it several times and prints extra characters. There are two honest ways out: scan "
                      "less often than the bounce lasts (a read may still fall into the bounce, but there is only one "
                      "change from no key to a key per press), or wait for N equal reads in a row (the keypad scan "
                      "example: 4 × 5 ms = 20 ms), which copes better with the long bounce of worn keys.";
    t.check = checkDebounce;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = fromExample("pr_kp_pause", Stand::keypad, "kp_nodelay", "Клавиатура: «призрак» из прошлой строки",
                                  "Keypad: a ghost from the previous row", "22.8");
    // The six presses are the first run of checkPause. The pairs held together are not announced
    // here, which is why the verdict on them begins by naming the keys.
    t.statementRu = "Нажатие «1» печатает «1 4», «5» — «5 8»: следующая строка видит кнопку предыдущей. Исправьте "
                    "kp_read(), чтобы каждое из шести нажатий стенда печаталось одним своим символом.";
    t.statementEn = "Pressing “1” prints “1 4”, “5” prints “5 8”: the next row sees the key of the previous one. Fix "
                    "kp_read() so that each of the six bench presses prints as one character of its own.";
    t.hints = {{"Строки — открытый сток, и отпущенную строку поднимает только подтяжка столбца через ёмкость проводов: "
                "сколько это длится?",
                "The rows are open-drain, and a released row is pulled up only by the column pull-up through the "
                "wiring capacitance: how long does that take?"},
               {"После выбора строки (BSRR) подождите несколько микросекунд и только потом читайте IDR: delay_us(5).",
                "After selecting a row (BSRR) wait a few microseconds and only then read IDR: delay_us(5)."}};
    t.explanationRu = "Подтяжка столбца ≈ 40 кОм заряжает ≈ 30 пФ строки и столбца, и строка поднимается до «1» за "
                      "≈ 1,2 мкс. Без паузы IDR читается через пару тактов после переключения: прошлая строка ещё в «0», "
                      "и её нажатая кнопка видна в новой. Пауза нужна между выбором строки и чтением столбцов; пауза "
                      "после чтения не помогает — следующая строка выбирается сразу после отпускания прошлой. У длинного "
                      "шлейфа ёмкость больше, поэтому 5 мкс — с запасом.";
    t.explanationEn = "The ≈ 40 kΩ column pull-up charges ≈ 30 pF of row and column, so the row rises to “1” after "
                      "≈ 1.2 µs. Without a pause IDR is read a couple of cycles after the switch: the previous row is "
                      "still low and its pressed key shows up in the new row. The pause belongs between selecting the "
                      "row and reading the columns; a pause after the read does not help because the next row is selected "
                      "right after the previous one is released. A long ribbon has more capacitance, so 5 µs is taken "
                      "with margin.";
    t.check = checkPause;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = fromExample("pr_kp_od", Stand::keypad, "kp_pushpull", "Клавиатура: две кнопки — замыкание",
                                  "Keypad: two keys — a short", "22.5");
    // The expected line must be spelled as openDrainOn builds it, "keys:" and then each label
    // after a blank, because the comparison there is exact except for blanks at the ends.
    t.statementRu = "Стенд держит «1» и «4» — один столбец, две строки, — и выходы строк при скане замыкаются. Настройте "
                    "строки так, чтобы замыкания не было, а терминал показал «keys: 1 4».";
    t.statementEn = "The bench holds “1” and “4” — one column, two rows — and the row outputs short while scanning. "
                    "Configure the rows so that there is no short and the terminal shows “keys: 1 4”.";
    t.hints = {{"Пока строка 0 в «0», строка 1 держит «1» выходом push-pull: через две нажатые кнопки один выход тянет "
                "вниз, другой — вверх.",
                "While row 0 is at “0”, row 1 holds “1” as a push-pull output, so through the two pressed keys one "
                "output pulls down and the other up."},
               {"Неактивная строка не должна тянуть вверх: открытый сток, тетрада 0x6 (2 МГц), где «1» — просто "
                "отпущенный вывод.",
                "An idle row must not pull up: open drain, nibble 0x6 (2 MHz), where “1” is just a released pin."}};
    t.explanationRu = "Тетрада 0x2 — выход push-pull, его «1» — открытый верхний ключ. Две нажатые кнопки в одном "
                      "столбце соединяют выход в «0» с выходом в «1», и ток ограничивают только сопротивления ключей — "
                      "десятки миллиампер. У открытого стока (0x6) верхнего ключа нет: «1» — отпущенная строка, которую "
                      "поднимает подтяжка столбца, и замыкать нечего. Другой путь — диоды последовательно с кнопками: они "
                      "заодно убирают «призраки» при трёх нажатых кнопках.";
    t.explanationEn = "Nibble 0x2 is a push-pull output whose “1” is an open upper switch. Two pressed keys in one column "
                      "tie an output at “0” to an output at “1”, and only the switch resistances limit the current, tens "
                      "of milliamps. Open drain (0x6) has no upper switch: “1” is a released row pulled up by the column "
                      "pull-up, so there is nothing to short. The other way is diodes in series with the keys, which also "
                      "remove ghost presses with three keys.";
    t.check = checkOpenDrain;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_kp_lock", Stand::keypad, "Практикум: кодовый замок", "Practicum: a code lock", kpLockCode,
                          "Кодовый замок: верный код открывает", "A code lock: the right code opens it", "22.7", lockCfg);
    // These four entries and their answers must agree with what prKpLockWant gives without an
    // argument. The further entries that checkLock types are not mentioned; they test the length
    // and the clearing by "*".
    t.statementRu = "Стенд набирает 1 2 3 #, потом дважды 5 8 0 7 #, потом 5 8 0 9 #. Код — 5807, но замок отвечает "
                    "ERR на всё. Исправьте программу так, чтобы ответы в терминале были ERR, OPEN, OPEN, ERR.";
    t.statementEn = "The bench types 1 2 3 #, then 5 8 0 7 # twice, then 5 8 0 9 #. The code is 5807, yet the lock "
                    "answers ERR to everything. Fix the program so that the terminal answers are ERR, OPEN, OPEN, ERR.";
    t.hints = {{"Следите за переменной len в мониторе: что с ней происходит после первого «#»?",
                "Watch the len variable in the monitor: what happens to it after the first “#”?"},
               {"После проверки (и OPEN, и ERR) набор должен начинаться заново: len = 0 в ветке «#».",
                "After a check (both OPEN and ERR) the entry must start over: len = 0 in the “#” branch."}};
    t.explanationRu = "Без сброса len после первого «#» в буфере остаются три цифры первого набора, верный код "
                      "дописывается к ним — семь цифр, и проверка длины его отвергает. Замок — конечный автомат: каждое "
                      "событие (цифра, «#», «*») ведёт в известное состояние, и после проверки — и OPEN, и ERR — состояние "
                      "пустое: поэтому верный код набирается дважды подряд. Последний набор нужен, чтобы замок не "
                      "открывался на что попало: сравнивать надо все четыре цифры и длину.";
    t.explanationEn = "Without resetting len after the first “#” the buffer keeps the three digits of the first entry, "
                      "the right code is appended to them, seven digits, and the length check rejects it. A lock is a "
                      "state machine in which every event (digit, “#”, “*”) leads to a known state, and after a check, OPEN "
                      "or ERR alike, the state is empty: that is why the right code is typed twice in a row. The last "
                      "entry is there so that the lock does not open for anything: all four digits and the length must be "
                      "compared.";
    t.check = checkLock;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_bz_a4", Stand::buzzer, "Практикум: нота A4", "Practicum: the note A4", bzA4Code,
                          "Зуммер: нота A4 = 440 Гц", "Buzzer: the note A4 = 440 Hz", "13.5");
    t.statementRu = "Таймер считает с частотой 1 МГц, и пьезо звучит на 1 кГц. Настройте TIM1 на ноту A4 — 440 Гц "
                    "±0,5 %, меандр 50 %.";
    t.statementEn = "The timer counts at 1 MHz and the piezo sounds at 1 kHz. Set TIM1 to the note A4 — 440 Hz within "
                    "±0.5 %, a 50 % square.";
    // The second hint leads to a period of 2273 ticks. The check is less strict: at 1 MHz a period
    // of 2262 to 2284 ticks stays within 2.2 Hz of 440 Hz, so a rounding the other way, 2272
    // ticks, passes too.
    t.hints = {{"Частота ШИМ — 1 МГц / (ARR + 1): сколько тиков 1 МГц в периоде 440 Гц?",
                "The PWM frequency is 1 MHz / (ARR + 1): how many 1 MHz ticks are in a 440 Hz period?"},
               {"1 000 000 / 440 ≈ 2273 тика: ARR = 2272, а CCR1 — половина периода.",
                "1,000,000 / 440 ≈ 2273 ticks: ARR = 2272, and CCR1 is half the period."}};
    t.explanationRu = "Период 440 Гц — 2272,7 мкс. Целый ARR = 2272 даёт 1 МГц / 2273 = 439,95 Гц — на 0,2 цента ниже, "
                      "ухо этого не различит. Ноту задаёт только период, громкость — скважность, поэтому CCR1 "
                      "выводится из того же ARR как (ARR + 1) / 2. Чем выше нота, тем меньше тиков в периоде и грубее "
                      "шаг: на 4 кГц соседние ARR отличаются уже на 7 центов, и там поднимают частоту счёта.";
    t.explanationEn = "The 440 Hz period is 2272.7 µs. The integer ARR = 2272 gives 1 MHz / 2273 = 439.95 Hz, 0.2 cents "
                      "off, which the ear cannot tell. Only the period sets the note and the duty sets the loudness, so "
                      "CCR1 is derived from the same ARR as (ARR + 1) / 2. The higher the note, the fewer ticks per period "
                      "and the coarser the step: at 4 kHz neighbouring ARR values are already 7 cents apart, so the count "
                      "rate is raised there.";
    t.check = checkA4;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = fromExample("pr_bz_loud", Stand::buzzer, "bz_quiet", "Зуммер: громче всего",
                                  "Buzzer: as loud as it gets", "82.2");
    // "Without changing the frequency" is tested first in checkLoud, with 5 Hz of room. The value
    // in the hint, 500 of 1000 ticks, gives sin(90°) = 1, the full loudness.
    t.statementRu = "Тон 1 кГц звучит тихо: скважность 5 %. Сделайте громкость наибольшей, не меняя частоту.";
    t.statementEn = "The 1 kHz tone is quiet: a 5 % duty. Make the loudness the largest without changing the frequency.";
    t.hints = {{"Громкость пассивного пьезо — первая гармоника меандра, ∝ sin(π·D): при каком D синус наибольший?",
                "A passive piezo's loudness is the first harmonic of the square, ∝ sin(π·D): at which D is the sine "
                "largest?"},
               {"D = 50 %: CCR1 = (ARR + 1) / 2 = 500.", "D = 50 %: CCR1 = (ARR + 1) / 2 = 500."}};
    t.explanationRu = "Первая гармоника меандра со скважностью D ∝ sin(π·D): при 5 % это 0,16 от наибольшей (−16 дБ), "
                      "при 25 % — 0,71, при 50 % — 1. Скважность выше 50 % снова тише: 95 % звучит как 5 %. Поэтому "
                      "скважностью регулируют громкость только в пределах 10…50 %, а частоту, заданную ARR, не трогают; "
                      "для заметной перемены громкости проще менять питание пьезо или включать тон пачками.";
    t.explanationEn = "The first harmonic of a square with duty D is ∝ sin(π·D): at 5 % it is 0.16 of the largest "
                      "(−16 dB), at 25 % 0.71, at 50 % 1. A duty above 50 % is quieter again: 95 % sounds like 5 %. So "
                      "the duty is used for volume only within 10…50 % and the frequency, set by ARR, is left alone; for "
                      "a noticeable volume change it is easier to vary the piezo supply or switch the tone in bursts.";
    t.check = checkLoud;
    v.push_back(std::move(t));
  }
  {
    const std::string seq = joined(kSeq, " ");
    // The titles are left empty in this call and set right below, because they contain the tune,
    // which is put together from kSeq at run time and is no literal.
    PracticumTask t = own("pr_bz_seq", Stand::buzzer, "Практикум: четыре ноты", "Practicum: four notes", bzSeqCode, "",
                          "", "13.5");
    t.titleRu = "Зуммер: сыграть " + seq;
    t.titleEn = "Buzzer: play " + seq;
    // The notes come from kSeq, but "four" and "200–300 ms" are written out. A change to the
    // tune's length or to kNoteMinMs and kNoteMaxMs needs an edit here and in the verdict texts of
    // checkSeq.
    t.statementRu = "Сыграйте один раз ноты " + seq +
                    " — по 200–300 мс каждая. Проверка смотрит журнал сыгранных нот на панели: там должно быть ровно "
                    "четыре ноты в этом порядке.";
    t.statementEn = "Play the notes " + seq +
                    " once — 200–300 ms each. The check reads the played-notes log in the panel: it must hold exactly "
                    "four notes in this order.";
    t.hints = {{"Впишите частоты в notes[], макросы E4, G4, A4 уже есть: сколько нот показывает журнал?",
                "Fill the frequencies into notes[], the macros E4, G4, A4 are already there: how many notes does the "
                "log show?"},
               {"Две одинаковые ноты подряд без паузы — один длинный тон: поставьте между нотами короткую тишину, "
                "tone(0) на 20 мс.",
                "Two equal notes in a row without a gap are one long tone: put a short silence between the notes, "
                "tone(0) for 20 ms."}};
    t.explanationRu = "Журнал записывает ноту, когда тон одной частоты (±0,3 %) кончается, продлившись не меньше 20 мс. "
                      "Без тишины два E4 подряд — один тон 500 мс, и нот выходит три вместо четырёх (E4 G4 A4). Настоящий "
                      "пьезо звучит так же — музыкант сказал бы, что ноты залигованы (легато). Пауза 20 мс внутри "
                      "длительности ноты (230 + 20 мс) сохраняет темп, но разделяет ноты; в табличных мелодиях она есть "
                      "всегда.";
    t.explanationEn = "The log records a note when a tone of one frequency (±0.3 %) ends after lasting at least 20 ms. "
                      "Without a silence two E4 in a row are one 500 ms tone, and three notes come out instead of four "
                      "(E4 G4 A4). A real piezo sounds the same — a musician would call the notes tied, legato. A 20 ms "
                      "gap inside the note length (230 + 20 ms) keeps the tempo but separates the notes, and table "
                      "melodies always have it.";
    t.check = checkSeq;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = fromExample("pr_dht_thresh", Stand::dht22, "dht_thresh", "DHT22: порог бита",
                                  "DHT22: the bit threshold", "97.2");
    // The statement asks for the panel's reading alone. checkThresh uses the panel as it stands
    // when the check starts, and then goes on to another reading and to values that change during
    // the run.
    t.statementRu = "Обмен с датчиком идёт, но каждый кадр — «checksum error». Исправьте порог, по которому длина «1» "
                    "превращается в бит, чтобы терминал показал влажность и температуру с панели.";
    t.statementEn = "The sensor exchange works, but every frame is a “checksum error”. Fix the threshold that turns the "
                    "length of the high into a bit so that the terminal shows the humidity and temperature from the "
                    "panel.";
    t.hints = {{"Бит DHT22 — это длина «1» после 50 мкс «0»: 26–28 мкс — ноль, 70 мкс — единица. Где порог сейчас?",
                "A DHT22 bit is the length of the high after 50 µs of low: 26–28 µs is a zero, 70 µs a one: where is "
                "the threshold now?"},
               {"Поставьте порог посередине, с запасом в обе стороны: около 48–50 мкс.",
                "Put the threshold in the middle with margin both ways: about 48–50 µs."}};
    t.explanationRu = "С порогом 20 мкс и ноль (27 мкс), и единица (70 мкс) длиннее его, все 40 бит читаются единицами, "
                      "кадр — FF FF FF FF FF, а сумма четырёх FF — FC, и кадр отвергается. Порог выше 70 мкс даёт "
                      "обратное — одни нули, и сумма 00 сходится, хотя данных нет: контрольная сумма ловит не всё. "
                      "Середина, ≈ 48 мкс, оставляет ±20 мкс на погрешность таймера и задержки опроса вывода.";
    t.explanationEn = "With a 20 µs threshold both the 27 µs zero and the 70 µs one are longer than it, all 40 bits read "
                      "as ones, the frame is FF FF FF FF FF and the sum of four FF is FC, so the frame is rejected. A "
                      "threshold above 70 µs does the opposite, all zeros, and the 00 sum matches though there is no "
                      "data: a checksum does not catch everything. The middle, ≈ 48 µs, leaves ±20 µs for timer error "
                      "and pin polling delays.";
    t.check = checkThresh;
    v.push_back(std::move(t));
  }
  {
    // The tweak puts the panel at the first temperature of the check, so the learner sees the
    // wrong output on the very case that is judged first.
    PracticumTask t = fromExample("pr_dht_sign", Stand::dht22, "dht_sign", "DHT22: минус по знаковому биту",
                                  "DHT22: the minus from the sign bit", "97.3",
                                  [](sandbox::Lab6Cfg &c) { c.temp = kSignTemps[0]; });
    t.statementRu = "На панели " + num(kSignTemps[0], 1, true) +
                    " °C, а терминал печатает тысячи градусов. Исправьте разбор температуры: проверка запускает "
                    "программу при " +
                    num(kSignTemps[0], 1, true) + " и при " + num(kSignTemps[1], 1, true) + " °C.";
    t.statementEn = "The panel says " + num(kSignTemps[0], 1, false) +
                    " °C, yet the terminal prints thousands of degrees. Fix the temperature decoding: the check runs the "
                    "program at " +
                    num(kSignTemps[0], 1, false) + " and at " + num(kSignTemps[1], 1, false) + " °C.";
    // These bytes belong to -5.3 °C: 53 tenths are 0x35, and the sign bit makes the high byte
    // 0x80. They are written out, as are the numbers in the explanation, while the statement takes
    // the temperature from kSignTemps; a new value there means working these out again.
    t.hints = {{"Посмотрите байты d[2] и d[3] в мониторе: −5,3 °C приходит как 0x80 0x35.",
                "Look at bytes d[2] and d[3] in the monitor: −5.3 °C arrives as 0x80 0x35."},
               {"У DHT22 старший бит — знак, остальные 15 — модуль, а не дополнительный код: temp = ((d[2] & 0x7F) << "
                "8) | d[3], а при d[2] & 0x80 — temp = −temp.",
                "In the DHT22 the top bit is the sign and the other 15 are the magnitude, not two's complement: temp = "
                "((d[2] & 0x7F) << 8) | d[3], and with d[2] & 0x80, temp = −temp."}};
    t.explanationRu = "−5,3 °C — это 53 десятых плюс знаковый бит, 0x8035. Как обычное 16-битное число это 32821, "
                      "«3282.1 C»; как int16_t в дополнительном коде — −32715, тоже неверно. DHT22 передаёт знак и "
                      "модуль, поэтому знак отделяют маской 0x80, а минус ставят отдельно. Прогон при +5,3 °C ловит "
                      "обратную ошибку — минус «на всякий случай».";
    t.explanationEn = "−5.3 °C is 53 tenths plus the sign bit, 0x8035. As a plain 16-bit number that is 32821, "
                      "“3282.1 C”; as a two's complement int16_t it is −32715, also wrong. The DHT22 sends sign and "
                      "magnitude, so the sign is split off with the 0x80 mask and the minus applied separately. The "
                      "+5.3 °C run catches the opposite fault, a minus applied just in case.";
    t.check = checkSign;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = fromExample("pr_dht_poll", Stand::dht22, "dht_fast", "DHT22: опрос не чаще раза в 2 с",
                                  "DHT22: poll no more often than every 2 s", "97.7");
    // 30.0 °C and 2.2 s describe the example's bench and are repeated as plain numbers in
    // checkPoll. All three places have to agree, or the check would wait for a temperature that
    // never comes.
    t.statementRu = "Программа опрашивает датчик дважды в секунду и получает старые данные. Исправьте период опроса: за "
                    "4 с ни одного ответа со старым измерением, а новая температура стенда (30,0 °C с 2,2 с) должна "
                    "дойти до терминала.";
    t.statementEn = "The program polls the sensor twice a second and gets stale data. Fix the poll period: not a single "
                    "answer with an old reading within 4 s, and the new bench temperature (30.0 °C from 2.2 s) must "
                    "reach the terminal.";
    t.hints = {{"DHT22 меряет не чаще раза в 2 с: что он ответит на запрос через 0,5 с после прошлого?",
                "The DHT22 measures at most once per 2 s: what does it answer to a request 0.5 s after the previous "
                "one?"},
               {"Пауза между опросами — не меньше 2 с с запасом: delay_ms(2500).",
                "The pause between polls must be at least 2 s with margin: delay_ms(2500)."}};
    t.explanationRu = "На запрос раньше чем через 2 с после прошлого измерения DHT22 отвечает честно, но старыми числами и "
                      "с верной суммой, так что программа не отличит старые данные от новых. Частый опрос не ускоряет "
                      "отклик, он только греет датчик и занимает линию. Период 2,5 с даёт опросы на 1,0 и 3,5 с, и на "
                      "втором датчик меряет заново и возвращает 30,0 °C.";
    t.explanationEn = "To a request earlier than 2 s after the last measurement the DHT22 answers honestly but with the "
                      "old numbers and a correct checksum, so the program cannot tell old data from new. Frequent polling "
                      "does not speed up the response, it only warms the sensor and busies the line. A 2.5 s period gives "
                      "polls at 1.0 and 3.5 s, and at the second the sensor measures again and returns 30.0 °C.";
    t.check = checkPoll;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = fromExample("pr_mpu_wake", Stand::mpu6050, "mpu_sleep", "MPU6050: разбудить датчик",
                                  "MPU6050: wake the sensor", "99.3");
    // The 20° is the roll in the example's settings, which wakeAt compares with the model through
    // the board. The check afterwards flips its sign, so a solution that only fits this tilt
    // doesn't pass.
    t.statementRu = "Датчик отвечает по I²C, но ax, ay, az — нули. Допишите инициализацию, чтобы ускорения совпали с "
                    "наклоном стенда (крен 20°).";
    t.statementEn = "The sensor answers on I²C, yet ax, ay, az are zeros. Complete the initialization so that the "
                    "accelerations match the bench tilt (roll 20°).";
    t.hints = {{"Прочитайте PWR_MGMT_1 (0x6B): после включения там 0x40. Что значит бит 6?",
                "Read PWR_MGMT_1 (0x6B): it holds 0x40 after power-up; what does bit 6 mean?"},
               {"Бит 6 — SLEEP: запишите 0x00 в 0x6B до чтения данных, mpu_set(0x6B, 0x00).",
                "Bit 6 is SLEEP: write 0x00 to 0x6B before reading data, mpu_set(0x6B, 0x00)."}};
    t.explanationRu = "После включения MPU6050 спит с PWR_MGMT_1 = 0x40: шина работает, адрес подтверждается, регистры "
                      "читаются, но отсчёты не берутся и данные стоят на нулях. Запись 0x00 будит датчик на внутреннем "
                      "генераторе 8 МГц, первый отсчёт — через 1 мс. Бит 7 того же регистра — сброс: запись 0x80 "
                      "возвращает 0x40, то есть снова сон, поэтому после сброса нужна вторая запись.";
    t.explanationEn = "After power-up the MPU6050 sleeps with PWR_MGMT_1 = 0x40: the bus works, the address is "
                      "acknowledged, the registers read, but no samples are taken and the data stays at zero. Writing "
                      "0x00 wakes it, clocked by the internal 8 MHz oscillator, and the first sample comes after 1 ms. "
                      "Bit 7 of the same register is a reset: writing 0x80 brings back 0x40, sleep again, so a reset is "
                      "followed by a second write.";
    t.check = checkWake;
    v.push_back(std::move(t));
  }
  {
    // The tweak sets the panel to the tilt of the check's first run, so the mg that the learner
    // sees while working are the ones that will be compared.
    PracticumTask t = own("pr_mpu_4g", Stand::mpu6050, "Практикум: масштаб ±4 g", "Practicum: the ±4 g scale", mpu4gCode,
                          "MPU6050: масштаб для ±4 g", "MPU6050: the scale for ±4 g", "99.2", [](sandbox::Lab6Cfg &c) {
                            c.roll = k4gRoll;
                            c.pitch = k4gPitch;
                          });
    // The tolerance is printed from kMgTol, the limit the comparison uses, so the statement stays
    // true when it is changed.
    t.statementRu = "Диапазон акселерометра — ±4 g, а ускорения в mg выходят вдвое меньше: на ровном столе az было бы "
                    "500 mg. Исправьте пересчёт, оставив диапазон ±4 g, чтобы ax_mg, ay_mg, az_mg совпали с моделью ±" +
                    itos(kMgTol) + " mg.";
    t.statementEn = "The accelerometer range is ±4 g, yet the accelerations in mg come out half as large: flat on a table "
                    "az would be 500 mg. Fix the conversion, keeping the ±4 g range, so that ax_mg, ay_mg, az_mg match "
                    "the model within ±" +
                    itos(kMgTol) + " mg.";
    t.hints = {{"Чувствительность зависит от ACCEL_CONFIG: ±2 g — это 16384 единицы на g, а при ±4 g?",
                "The sensitivity depends on ACCEL_CONFIG: ±2 g is 16384 counts per g, and at ±4 g?"},
               {"Весь размах int16 делится на весь диапазон: ±4 g — 8192 единицы на g, LSB_G = 8192.",
                "The full int16 span is spread over the whole range: ±4 g is 8192 counts per g, LSB_G = 8192."}};
    t.explanationRu = "Код акселерометра — int16, ±32768 на весь диапазон: ±2 g — 16384 на g, ±4 g — 8192, ±8 g — 4096, "
                      "±16 g — 2048. Биты 4:3 ACCEL_CONFIG меняют только чувствительность, а пересчёт в программе об "
                      "этом не знает, поэтому пересчёт держат рядом с настройкой одной константой. На углы через atan2 "
                      "масштаб не влияет (он сокращается), но портит длину вектора, пороги удара и всё, что считается "
                      "в g.";
    t.explanationEn = "The accelerometer code is an int16, ±32768 over the whole range: ±2 g is 16384 per g, ±4 g 8192, "
                      "±8 g 4096, ±16 g 2048. Bits 4:3 of ACCEL_CONFIG change only the sensitivity and the program's "
                      "conversion does not know it, so the conversion belongs next to the setting as one constant. The "
                      "scale does not affect angles through atan2 (it cancels) but spoils the vector length, impact "
                      "thresholds and everything counted in g.";
    t.check = check4g;
    v.push_back(std::move(t));
  }
  {
    // The panel starts at the first row of kTilts, which is also the first tilt checked and the
    // one from which the knobs are turned in the last run.
    PracticumTask t = own("pr_mpu_tilt", Stand::mpu6050, "Практикум: крен и тангаж", "Practicum: roll and pitch",
                          mpuTiltCode, "MPU6050: крен и тангаж по осям", "MPU6050: roll and pitch by the axes", "99.5",
                          [](sandbox::Lab6Cfg &c) {
                            c.roll = kTilts[0][0];
                            c.pitch = kTilts[0][1];
                          });
    t.statementRu = "Программа считает крен и тангаж по акселерометру, но формулы перепутаны. Исправьте их: проверка "
                    "ставит наклоны " +
                    tiltsText(true) + " и ждёт roll и pitch ±1° (среднее за 0,8 с).";
    t.statementEn = "The program computes roll and pitch from the accelerometer, but the formulas are mixed up. Fix them: "
                    "the check sets the tilts " +
                    tiltsText(false) + " and expects roll and pitch within ±1° (a 0.8 s average).";
    t.hints = {{"Крен — поворот вокруг X, он перекладывает тяжесть между осями Y и Z: какие две оси нужны для крена?",
                "Roll is a turn about X and moves gravity between the Y and Z axes: which two axes does roll need?"},
               {"roll = atan2(ay, az); pitch = atan2(−ax, √(ay² + az²)), в коде atan2_cd(-ax, isqrt(ay * ay + az * "
                "az)).",
                "roll = atan2(ay, az); pitch = atan2(−ax, √(ay² + az²)), in code atan2_cd(-ax, isqrt(ay * ay + az * "
                "az))."}};
    // The figure of 25° follows from the formulas: with roll -40° and pitch 20°, -ax / az = tan
    // 20° / cos 40° = 0.364 / 0.766 = 0.475, and the arctangent of that is 25.4°. At zero roll the
    // divisor is 1 and the shortcut gives the true pitch.
    t.explanationRu = "Тяжесть в осях датчика: ax = −sin θ, ay = sin φ·cos θ, az = cos φ·cos θ. Крен φ = atan2(ay, az), "
                      "потому что cos θ сокращается; тангаж θ = atan2(−ax, √(ay² + az²)) — снизу вся проекция на "
                      "плоскость YZ. Сокращение atan2(−ax, az) верно только при нулевом крене и на (−40°, 20°) даёт "
                      "≈ 25° вместо 20°. Оба угла не зависят от масштаба, но врут при вибрации и ускорениях стенда — для "
                      "этого и нужен комплементарный фильтр.";
    t.explanationEn = "Gravity in the sensor axes is ax = −sin θ, ay = sin φ·cos θ, az = cos φ·cos θ. Roll φ is "
                      "atan2(ay, az) since cos θ cancels; pitch θ is atan2(−ax, √(ay² + az²)) with the whole projection "
                      "onto the YZ plane below. The shortcut atan2(−ax, az) is right only at zero roll and at (−40°, 20°) "
                      "gives ≈ 25° instead of 20°. Both angles do not depend on the scale but lie under vibration and "
                      "acceleration of the bench, which is what the complementary filter is for.";
    t.check = checkTilt;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum_lab6

namespace practicum {

// The one function defined here outside the practicum_lab6 namespace: it hands the table to the
// practicum under the name its header is expected to offer, while the checks and builders stay
// private to this source.
std::vector<PracticumTask> practicumLab6Tasks() { return practicum_lab6::tasks(); }

}  // namespace practicum
