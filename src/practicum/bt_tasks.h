#pragma once
// The Bluetooth tasks: a run with the HC-05 module and an optional phone scenario.
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "practicum/run.h"

namespace practicum {

struct BtRun {
  std::vector<std::string> at;   // the module's AT log: "command → answer"
  std::vector<std::string> got;  // lines the phone received
  std::vector<std::pair<int64_t, bool>> led;  // (ms, PC13 lit) after every step
  std::string name;
  PrRun run;
  // Where the phone's scenario counts from: 0, or for a program that waits first, a step before
  // USART2 listened (UE and RE set). The led times are counted from it too.
  int originMs = 0;
  int firstOkMs = -1;  // the step at which the module first answered "AT" with OK
};

// With phone: it connects at 20 ms, sends "ON" at 100 ms and "OFF" at 250 ms, each counted from
// the origin, and the run lasts ms from it. Without: ms, then until the module has answered three
// "AT" with OK and 200 ms more, at most as long as a program that waits first needs.
std::shared_ptr<const BtRun> btRun(const std::string &code, int ms, bool phone = false);
// The phone's second session: it connects at 20 ms and sends one line of kBtSession2 every
// 150 ms from 100 ms on; ON twice in a row tells a switch from a toggle.
// Then a line longer than a small buffer that starts as ON does, while the LED is dark, and ON
// after it: a receiver that overflows must still take the next line.
inline constexpr const char *kBtSession2[] = {"OFF", "ON",  "ON", "BLINK", "OFF", "OFF", "ONCE AGAIN, LEAVE THE LED OFF",
                                              "ON"};
inline constexpr int kBtSession2Ms = 100 + 150 * int(std::size(kBtSession2));
std::shared_ptr<const BtRun> btRun2(const std::string &code);
// A run in which no OK comes back: the phone is connected before the program starts, so the
// module passes every line on to it and answers nothing, and the phone answers each line it
// gets with kBtNotOk within a step, so that a program waiting for a reply sleeps as it would
// with the module answering.
inline constexpr const char *kBtNotOk = "ERROR";
inline constexpr int kBtSilentMs = 600;
// With connectAtMs > 0 the module answers OK until the phone connects then, and the run lasts
// kBtSilentMs more.
// With startMs, everything comes that much later: a program that waits first starts its AT then.
std::shared_ptr<const BtRun> btRunSilent(const std::string &code, int connectAtMs = 0, int startMs = 0);
// «line», «line»; "—" for none.
std::string gotTxt(const std::vector<std::string> &lines, bool ru = true);

}  // namespace practicum
