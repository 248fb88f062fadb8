#pragma once
// The side panels of the amplifier and two-transistor stands, drawn from the Qt-free rows.
// The settings and the readouts are two blocks, each rebuilt only when its shape changes
// and otherwise refreshed in place, so a drag of the bias slider survives the frames of a
// run; every control goes through the bench's one set path.
#include <QFrame>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "board/stand.h"
#include "l10n/l10n.h"
#include "sandbox/panels/analog_panel.h"

class QLabel;
class QVBoxLayout;
class QSlider;

namespace sandbox {
class Board;
class Scope;
class TrAmp;
class TwoTr;
}  // namespace sandbox

namespace sandbox_analog_ui {

// The output harmonics as bars: 30 high, one equal cell per value, H2 first.
class HarmBars : public QWidget {
 public:
  HarmBars(std::vector<double> values, QColor color, std::string title, QWidget *parent = nullptr);
  void setValues(std::vector<double> values, const std::string &title);
  const std::vector<double> &values() const { return values_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  std::vector<double> values_;
  QColor color_;
};

// What both panels share: a card of rows in two blocks.
class RowsPanel : public QFrame {
 public:
  explicit RowsPanel(QWidget *parent = nullptr);
  const std::vector<sandbox_analog::Row> &rows() const { return rows_; }

 protected:
  void showRows(std::vector<sandbox_analog::Row> rows);
  virtual QColor accent() const = 0;
  virtual sandbox::Stand stand() const = 0;
  virtual QWidget *makeSlider(const sandbox_analog::Row &) { return nullptr; }
  virtual void updateSlider(const sandbox_analog::Row &) {}
  // The bars after a THD line, or null.
  virtual QWidget *makeBars() { return nullptr; }
  virtual void updateBars() {}

 private:
  struct Block {
    QVBoxLayout *box = nullptr;
    std::vector<std::string> keys;  // one a row
    std::vector<QWidget *> widgets;
    size_t first = 0;
    std::vector<std::function<void(const sandbox_analog::Row &)>> updaters;
    // Slots that show the row's texts alone: a row that reads as before is not set again.
    std::vector<char> textOnly;
  };
  void fill(Block &b, size_t from, size_t to);
  QWidget *make(Block &b, size_t i);
  QColor roleColour(sandbox::Role r) const;

  std::vector<sandbox_analog::Row> rows_, shown_;
  Block controls_, readouts_;
};

class TrAmpPanel : public RowsPanel {
 public:
  TrAmpPanel(sandbox::TrAmp &amp, sandbox::Scope &scope, sandbox::Board &board, L10n t, std::function<void()> onChanged,
             QWidget *parent = nullptr);
  void refresh();
  // Runs one change through the set path.
  void set(const std::function<void()> &change);
  QSlider *biasSlider() const { return slider_; }
  HarmBars *bars() const { return bars_; }

 protected:
  QColor accent() const override;
  sandbox::Stand stand() const override { return sandbox::Stand::trAmp; }
  QWidget *makeSlider(const sandbox_analog::Row &) override;
  void updateSlider(const sandbox_analog::Row &) override;
  QWidget *makeBars() override;
  void updateBars() override;

 private:
  sandbox::TrAmp &amp_;
  sandbox::Scope &scope_;
  sandbox::Board &board_;
  L10n t_;
  std::function<void()> onChanged_;
  QSlider *slider_ = nullptr;
  QLabel *biasValue_ = nullptr;
  HarmBars *bars_ = nullptr;
  double bias_ = 0;
  std::vector<double> harm_;
  std::string harmTitle_;
};

class TwoTrPanel : public RowsPanel {
 public:
  TwoTrPanel(sandbox::TwoTr &two, sandbox::Scope &scope, sandbox::Board &board, L10n t, std::function<void()> onChanged,
             QWidget *parent = nullptr);
  void refresh();
  void set(const std::function<void()> &change);

 protected:
  QColor accent() const override;
  sandbox::Stand stand() const override { return sandbox::Stand::twoTr; }

 private:
  sandbox::TwoTr &two_;
  sandbox::Scope &scope_;
  sandbox::Board &board_;
  L10n t_;
  std::function<void()> onChanged_;
};

}  // namespace sandbox_analog_ui
