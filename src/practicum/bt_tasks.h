#pragma once
// The Bluetooth tasks: a run with the HC-05 module and an optional phone scenario.
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "practicum/run.h"

namespace practicum {

// One line the phone sent in a session and what PC13 did: the state it should take (lit on ON,
// dark on OFF, as it was on anything else), whether it was in it once the program had handled
// the line (the LED changed, or for a line that changes nothing, an answer came or the wait ran
// out), and whether it stayed so until the next line.
struct BtCmd {
  std::string cmd;
  bool want = false;
  bool reached = false;
  bool held = false;
};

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
  std::vector<BtCmd> cmds;  // of a phone session, one per line sent
};

// With phone: it connects at 20 ms, sends "ON" at 100 ms and "OFF" at 250 ms, each counted from
// the origin, and the run lasts ms from it. Without: ms, then until the module has answered three
// "AT" with OK and 200 ms more, at most as long as a program that waits first needs.
std::shared_ptr<const BtRun> btRun(const std::string &code, int ms, bool phone = false);
// The phone's second session, played by btSession: ON twice in a row tells a switch from a
// toggle. Then a line longer than a small buffer that starts as ON does, while the LED is dark,
// and ON after it: a receiver that overflows must still take the next line.
inline constexpr const char *kBtSession2[] = {"OFF", "ON",  "ON", "BLINK", "OFF", "OFF", "ONCE AGAIN, LEAVE THE LED OFF",
                                              "ON"};
// A phone session paced by the program: the phone connects 20 ms after USART2 listens, sends its
// first line at 100 ms, and each next one once the program has handled the line before (within
// kBtReactMs) and PC13 has held its state kBtHoldMs. A program that reacts from a slow loop is
// given the time it takes.
inline constexpr int kBtReactMs = 2000, kBtHoldMs = 150;
std::shared_ptr<const BtRun> btSession(const std::string &code, const std::vector<std::string> &lines);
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
