/*
 * Answers questions about practicum tasks: which kind one is, where its starting program comes
 * from, and where it stands in the catalogue. Lookups by id walk the list from practicumTasks in
 * order, and the kind is worked out from the fields, stand and id instead of being stored. A
 * missing example or preset throws, while an unknown id in findTask gives null.
 */
#include "practicum/task.h"

#include <stdexcept>

namespace practicum {

PrVerdict fillAllVerdict() { return {false, "Введите числа во все поля.", "Fill in all the fields."}; }

PrVerdict modelFailedVerdict() {
  return {false, "Не удалось посчитать модель — откройте задание заново.",
          "The model could not be computed — reopen the task."};
}

PrVerdict notNumberVerdict(const PrField &f) {
  if (f.hex)
    return {false, "В поле «" + f.labelRu + "» не шестнадцатеричное число (до 16 цифр).",
            "The “" + f.labelEn + "” field does not hold a hexadecimal number (up to 16 digits)."};
  return {false, "В поле «" + f.labelRu + "» не число.", "The “" + f.labelEn + "” field does not hold a number."};
}

const sandbox::SandboxExample &OwnExample::get() const {
  // Threads asking at once get one build between them; if make_ throws, the next call tries again.
  std::call_once(once_, [this] { ex_ = make_(); });
  return ex_;
}

std::string_view kindName(TaskKind k) {
  switch (k) {
    case TaskKind::measure: return "measure";
    case TaskKind::code: return "code";
    case TaskKind::achieve: return "achieve";
  }
  return "achieve";
}

const sandbox::SandboxExample &PracticumTask::example() const {
  if (ownExample) return ownExample->get();
  // An exampleId the catalogue does not know falls through to the throw, like a task with neither
  // source.
  if (exampleId)
    if (const sandbox::SandboxExample *e = sandbox::findExample(*exampleId)) return *e;
  throw std::logic_error("practicum task without a starting example: " + id);
}

bool PracticumTask::codeTask() const {
  // Answer fields rule out a code task before the stand is looked at, which keeps kind()
  // consistent.
  if (!fields.empty()) return false;
  switch (stand) {
    case Stand::leds: case Stand::shift: case Stand::uart: case Stand::bt: case Stand::can:
    case Stand::modbus: case Stand::pid: case Stand::encStep:
      return true;
    case Stand::i2c: case Stand::oled: case Stand::adc:
      return id != "pr_i2c_pull";
    default: break;
  }
  // These ids count as code tasks on stands that the first switch leaves undecided, whatever the
  // second one would say.
  for (std::string_view t : {"pr_cap_psc", "pr_cap_ovf", "pr_cap_duty", "pr_tim_center", "pr_tim_down"})
    if (id == t) return true;
  switch (stand) {
    case Stand::ledStrip: case Stand::lcd1602: case Stand::servo: case Stand::sonar:
    case Stand::keypad: case Stand::buzzer: case Stand::dht22: case Stand::mpu6050:
    case Stand::tm1637: case Stand::max7219: case Stand::hx711: case Stand::irNec:
      return true;
    default: return false;
  }
}

TaskKind PracticumTask::kind() const {
  if (!fields.empty()) return TaskKind::measure;
  return codeTask() ? TaskKind::code : TaskKind::achieve;
}

const PracticumTask *findTask(std::string_view id) {
  // The pointer leads into the static catalogue, so it stays valid after the call.
  for (const PracticumTask &t : practicumTasks())
    if (t.id == id) return &t;
  return nullptr;
}

int taskNumber(const PracticumTask &task) {
  const auto &all = practicumTasks();
  // Matching by id as well lets a copy of a task find its number; the first entry gives 1.
  for (size_t i = 0; i < all.size(); ++i)
    if (&all[i] == &task || all[i].id == task.id) return static_cast<int>(i) + 1;
  return 0;
}

const sandbox::ScopePreset &taskPreset(std::string_view id) {
  const PracticumTask *t = findTask(id);
  if (!t || !t->preset) throw std::logic_error("no scope preset for task " + std::string(id));
  return *t->preset;
}

std::string exCode(std::string_view id) {
  const sandbox::SandboxExample *e = sandbox::findExample(id);
  if (!e) throw std::logic_error("no catalogue example " + std::string(id));
  return e->code(true);
}

}  // namespace practicum
