#include "practicum/host.h"

#include <exception>

#include "base/utf.h"
#include "practicum/parse.h"

namespace practicum {

PrCtx prCtx(sandbox::SandboxSession &s) {
  PrCtx c;
  c.board = s.board.get();
  c.scope = &s.scope;
  c.gen = &s.gen;
  c.amp = &s.amp;
  c.two = &s.two;
  c.mos = &s.mosBench;
  c.analog = &s.analog;
  c.trBench = &s.trBench;
  c.code = s.code();
  return c;
}

bool openTask(sandbox::SandboxSession &s, const PracticumTask &task) {
  const bool undo = s.loadExample(task.example());
  if (task.setup) {
    PrCtx c = prCtx(s);
    task.setup(c);
  }
  s.taskId = task.id;
  s.taskStand = task.stand;
  s.benchChanged();
  return undo;
}

PrVerdict runCheck(const PracticumTask &task, PrCtx ctx, const std::vector<std::string> &boxes,
                   std::function<void(const CheckProgress &)> onProgress) {
  CheckScope scope(std::move(onProgress));
  try {
    PrValues values;
    for (size_t i = 0; i < task.fields.size(); ++i) {
      values.push_back(i < boxes.size() ? prParse(boxes[i], task.fields[i].hex) : std::nullopt);
      // Text that reads as no number is not an empty box: say so rather than "fill in".
      if (!values.back() && i < boxes.size() && !prBlank(boxes[i])) return notNumberVerdict(task.fields[i]);
    }
    // A verdict may quote what the program sent or said.
    PrVerdict v = task.check(ctx, values);
    v.ru = base::tidyMessage(v.ru);
    v.en = base::tidyMessage(v.en);
    return v;
  } catch (const CheckOverBudget &e) {
    return {false, e.ru, e.en};
  } catch (const std::exception &) {
    return modelFailedVerdict();
  }
}

}  // namespace practicum
