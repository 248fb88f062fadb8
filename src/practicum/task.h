#pragma once
// The practicum's tasks: what a task is, the three kinds, the verdict and the view of the
// live sandbox that setups and checks get; the catalogue and the lookups by id.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/stand.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"

namespace sandbox {
class Board;
class Scope;
class SignalGen;
// The analog benches; null in a context until their stands attach them.
class TrAmp;
class TwoTr;
class AnalogBench;
namespace mos_modes {
struct MosBench;
}  // namespace mos_modes
namespace tr_switch {
struct TrBench;
}  // namespace tr_switch
}  // namespace sandbox

namespace practicum {

using sandbox::Stand;

struct PrField {
  std::string labelRu, labelEn;
  std::string unitRu, unitEn;
  bool hex = false;
};

struct PrVerdict {
  bool ok = false;
  std::string ru, en;
};

// The shared verdict of a task whose answer boxes are not all filled.
PrVerdict fillAllVerdict();
// What the card answers when a check throws.
PrVerdict modelFailedVerdict();
// A box that holds text which reads as no number.
PrVerdict notNumberVerdict(const PrField &field);

// What a setup or a check sees of the live sandbox, made fresh at each use.
struct PrCtx {
  sandbox::Board *board = nullptr;
  sandbox::Scope *scope = nullptr;
  sandbox::SignalGen *gen = nullptr;
  sandbox::TrAmp *amp = nullptr;
  sandbox::TwoTr *two = nullptr;
  sandbox::mos_modes::MosBench *mos = nullptr;
  sandbox::AnalogBench *analog = nullptr;
  std::string code;
  sandbox::tr_switch::TrBench *trBench = nullptr;
};

using PrValues = std::vector<std::optional<double>>;

// A task's own starting program, composed from templates the first time it is asked for.
class OwnExample {
 public:
  explicit OwnExample(std::function<sandbox::SandboxExample()> make) : make_(std::move(make)) {}
  const sandbox::SandboxExample &get() const;

 private:
  std::function<sandbox::SandboxExample()> make_;
  mutable std::once_flag once_;
  mutable sandbox::SandboxExample ex_;
};

enum class TaskKind { measure, code, achieve };
std::string_view kindName(TaskKind k);

struct PracticumTask {
  std::string id;
  Stand stand = Stand::leds;
  std::optional<std::string> exampleId;
  std::shared_ptr<OwnExample> ownExample;
  std::optional<sandbox::ScopePreset> preset;
  std::string titleRu, titleEn;
  std::string statementRu, statementEn;
  std::vector<PrField> fields;
  std::vector<std::pair<std::string, std::string>> hints;
  std::string explanationRu, explanationEn;
  std::string section;  // "N.M"; empty: none
  std::function<void(PrCtx &)> setup;
  std::function<PrVerdict(PrCtx &, const PrValues &)> check;

  // The starting program's example: its own, else the catalogue's by exampleId.
  const sandbox::SandboxExample &example() const;
  bool codeTask() const;
  TaskKind kind() const;
  std::string title(bool ru) const { return ru ? titleRu : titleEn; }
};

// The catalogue in the order the student sees.
const std::vector<PracticumTask> &practicumTasks();
const PracticumTask *findTask(std::string_view id);
// Position counted from 1; 0 for a task not in the catalogue.
int taskNumber(const PracticumTask &task);
// The scope and generator setting of a task that carries one.
const sandbox::ScopePreset &taskPreset(std::string_view id);
// The Russian program of a catalogue example, markers resolved.
std::string exCode(std::string_view id);

}  // namespace practicum
