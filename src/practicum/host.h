#pragma once
// The sandbox's side of a task: opening it on a session, the context its setup and check
// see, and one check with the answer boxes' texts. The screen and the headless tool both
// go through here.
#include <functional>
#include <string>
#include <vector>

#include "practicum/run.h"
#include "practicum/task.h"
#include "sandbox/session/session.h"

namespace practicum {

// A context of the session's live objects and its editor text.
PrCtx prCtx(sandbox::SandboxSession &s);
// Loads the task's starting example (switching the stand when needed), runs its setup,
// makes it the open task and announces a bench change. True when the example replaced
// the user's own text, which undoLoad brings back.
bool openTask(sandbox::SandboxSession &s, const PracticumTask &task);
// Reads the boxes and runs the check; a box whose text reads as no number gives its own
// verdict first, and a check that throws gives the model-failed verdict. Every run of the
// check draws on one budget of work (a program that spends it fails with the reason);
// onProgress hears of each step.
PrVerdict runCheck(const PracticumTask &task, PrCtx ctx, const std::vector<std::string> &boxes,
                   std::function<void(const CheckProgress &)> onProgress = {});

}  // namespace practicum
