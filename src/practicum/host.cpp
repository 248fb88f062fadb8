/*
 * Connects a practicum task with a live sandbox session. Opening a task loads its example, lets
 * its setup adjust the bench and then records it as the open task; checking one turns the answer
 * box texts into numbers, passes them with a context to the task's check and turns exceptions into
 * verdicts. The context holds raw pointers into the session, so it must not outlive that session.
 */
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
    // The context is built after loadExample, so its board pointer and code text are those of the
    // example just loaded.
    PrCtx c = prCtx(s);
    task.setup(c);
  }
  s.taskId = task.id;
  s.taskStand = task.stand;
  s.benchChanged();
  return undo;
}

namespace {

PrVerdict unitVerdict(const PrField &f, const BoxValue &read) {
  const std::string &unit = read.unit;
  if (read.ownKind)
    return {false, "В поле «" + f.labelRu + "» нужно только число, в " + f.unitRu + ": единица уже подписана после поля, а после числа стоит «" + unit + "».",
            "The “" + f.labelEn + "” field takes the number alone, in " + f.unitEn + ": the unit is already shown after the box, yet “" + unit + "” follows the number."};
  if (f.unitRu.empty())
    return {false, "В поле «" + f.labelRu + "» нужно число без единицы, а после него «" + unit + "».",
            "The “" + f.labelEn + "” field takes a bare number, yet “" + unit + "” follows it."};
  return {false, "В поле «" + f.labelRu + "» единица — «" + f.unitRu + "», а после числа стоит «" + unit + "».",
          "The “" + f.labelEn + "” field is in " + f.unitEn + ", yet the number is followed by “" + unit + "”."};
}

}  // namespace

PrVerdict runCheck(const PracticumTask &task, PrCtx ctx, const std::vector<std::string> &boxes,
                   std::function<void(const CheckProgress &)> onProgress) {
  CheckScope scope(std::move(onProgress));
  try {
    PrValues values;
    for (size_t i = 0; i < task.fields.size(); ++i) {
      const PrField &f = task.fields[i];
      BoxValue read;
      // With fewer texts than fields, the remaining values stay empty and the check itself decides
      // what that means.
      if (i < boxes.size()) read = prParseBox(boxes[i], f.hex, f.unitRu, f.unitEn);
      values.push_back(read.value);
      // A unit the box cannot take is named, never converted silently.
      if (!read.value && !read.unit.empty()) return unitVerdict(f, read);
      // Text that reads as no number is not an empty box: say so rather than "fill in".
      if (!read.value && i < boxes.size() && !prBlank(boxes[i])) return notNumberVerdict(f);
    }
    // A verdict may quote what the program sent or said.
    PrVerdict v = task.check(ctx, values);
    v.ru = base::tidyMessage(v.ru);
    v.en = base::tidyMessage(v.en);
    return v;
  } catch (const CheckOverBudget &e) {
    // This handler stands before the general one, so a spent budget keeps its own reason instead
    // of the model-failed text.
    return {false, e.ru, e.en};
  } catch (const std::exception &) {
    return modelFailedVerdict();
  }
}

}  // namespace practicum
