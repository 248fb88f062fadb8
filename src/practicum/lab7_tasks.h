#pragma once
// The lab-7 tasks (TM1637, MAX7219, HX711, NEC remote): the run with the example's bench
// setup, the readings of the device models and the terminal, and the shared verdicts.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/lab7_cfg.h"
#include "practicum/memo.h"
#include "practicum/run.h"

namespace practicum {

namespace practicum_lab7 {
// Lab-7 runs only, by whole program text, bounded as every memo.
Memo<PrRun> &memo();
// The run board's terminal text; empty on a board without a terminal.
std::string term(const PrRun &run);
// One decimal, a comma in Russian.
std::string n(bool ru, double x);
}  // namespace practicum_lab7

// The options of a lab-7 run: the lab settings put back to their defaults, the example's bench
// setup applied, then `tweak` when there is one.
RunOpts l7Opts(const std::string &exampleId, std::function<void(sandbox::Lab7Cfg &)> tweak = {});
// The program run headless for ms of board time after the lab settings are put back to
// their defaults and the example's bench setup is applied on the run's own board.
PrRun l7Run(Stand stand, const std::string &code, int ms, const std::string &exampleId);
// The same with the lab-7 settings changed after the setup; tweakKey names the change in the
// memo key.
PrRun l7Run(Stand stand, const std::string &code, int ms, const std::string &exampleId, const std::string &tweakKey,
            const std::function<void(sandbox::Lab7Cfg &)> &tweak);
// The same, ending once `done` holds (the judgement has what it needs); doneKey names it in the
// memo key, ms is the cap.
PrRun l7RunUntil(Stand stand, const std::string &code, int ms, const std::string &exampleId, const std::string &tweakKey,
                 const std::function<void(sandbox::Lab7Cfg &)> &tweak, const std::string &doneKey,
                 std::function<bool(sandbox::Board &)> done);
// The sign task's second load, g.
inline constexpr double kHxHeavyG = 2000;

PrVerdict tmVerdict(const PrRun &run);
PrVerdict mxVerdict(const PrRun &run);
// The display tasks' checks: the picture has to come, and to stay a while, where a program that
// waits first shows it; runOut takes the run judged.
PrVerdict tmCheck(const std::string &code, const std::string &exampleId, PrRun *runOut = nullptr);
PrVerdict mxCheck(const std::string &code, const std::string &exampleId);
PrVerdict irVerdict(const PrRun &run);
// The remote tasks' check: the example's six keys, then "1" twice and "2".
PrVerdict checkIr(const std::string &code, const std::string &exampleId);

// The smiley the MAX7219 tasks draw, row 0 first, "#" lit.
const std::array<std::string, 8> &prMxSmile();
// Rows of the picture equal to the smiley's.
int prMxRowsOk(const std::array<std::string, 8> &picture);
// The mass a line gives: "m" and a number in any decimal format wherever it stands, a sign
// parted from its digits by blanks included ("m=- 0.5 g"); else a labelled mass ("Mass: …"), else
// the number before "g" or "г". None when the line gives none.
std::optional<double> prHxGrams(std::string_view line);
// The last mass the program printed ("m=" and a number in any decimal format), in grams.
std::optional<double> prHxLastGrams(const std::string &text);
// The last "raw=" number the program printed, in any decimal format.
std::optional<int64_t> prHxLastRaw(const std::string &text);
// The command codes of the six presses of the decoder tasks' bench script.
const std::vector<int> &prIrPressed();
// Every command code printed, in order: "cmd" as a word of its own, then blanks, "=" or ":", and
// one or two hexadecimal digits in either case, "0x" before them or not ("cmd=0C", "CMD: 0x0c").
std::vector<int> prIrPrinted(const std::string &text);
// "45 0C 18"; "—" for none.
std::string hexList(const std::vector<int> &codes);

}  // namespace practicum
