#pragma once
// The analog stand's side panel: the group buttons, the circuit chips, the part settings,
// the readouts, the explanation, the probe rows and the notes, drawn from the Qt-free
// rows. Widgets stay while the rows keep their shape and take the new values on every
// refresh, so a slider drag survives a frame; every control goes through the set path.
#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "l10n/l10n.h"
#include "sandbox/panels/analog_panel.h"

namespace sandbox {
class AnalogBench;
class Board;
class Scope;
}  // namespace sandbox

class QVBoxLayout;

namespace sandbox_analog {

class AnalogPanel : public QFrame {
 public:
  AnalogPanel(sandbox::AnalogBench &bench, sandbox::Scope &scope, sandbox::Board &board, const L10n &t,
              std::function<void()> onChanged, QWidget *parent = nullptr);
  // The session replaces its board on a reset: the panel asks for it at every refresh.
  using BoardFn = std::function<sandbox::Board &()>;
  AnalogPanel(sandbox::AnalogBench &bench, sandbox::Scope &scope, BoardFn board, const L10n &t,
              std::function<void()> onChanged, QWidget *parent = nullptr);

  void refresh();
  // The one path of every control.
  void set(const std::function<void()> &change);

  const std::vector<Row> &rows() const { return rows_; }
  QWidget *rowWidget(size_t i) const { return i < widgets_.size() ? widgets_[i] : nullptr; }
  QColor accent() const;

 private:
  void build();
  QWidget *make(size_t i);
  QColor roleColour(Role r) const;
  // Runs row i's choice through the set path on a copy: the refresh replaces the rows.
  void choose(size_t i, int k);

  sandbox::AnalogBench &bench_;
  sandbox::Scope &scope_;
  BoardFn board_;
  L10n t_;
  std::function<void()> onChanged_;
  std::vector<Row> rows_;
  std::vector<QWidget *> widgets_;
  std::vector<std::function<void(const Row &)>> updaters_;
  std::string shape_;
  QVBoxLayout *body_ = nullptr;
};

}  // namespace sandbox_analog
