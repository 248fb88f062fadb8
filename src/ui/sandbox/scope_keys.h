#pragma once
// The front-panel keys under the scope screen (RUN/STOP, SINGLE, FORCE, CURSOR and, on the
// compact bench, All settings) and the automatic measurements with the decoded traffic.
#include <QFont>
#include <QSize>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "l10n/l10n.h"
#include "ui/theme/theme.h"

class QLabel;
class QPushButton;

namespace sandbox {
class Board;
class Scope;
}  // namespace sandbox

namespace ui::sb {

class ScopeKeys : public QWidget {
 public:
  // onSettings: the compact bench's opening of its settings sheet; empty on the full bench.
  ScopeKeys(sandbox::Scope &scope, sandbox::Board &board, Lang lang, std::function<void()> onChanged,
            std::function<void()> onSettings = {}, QWidget *parent = nullptr);
  void refresh();
  QPushButton *runStop() const { return runStop_; }
  QPushButton *single() const { return single_; }
  QPushButton *force() const { return force_; }
  QPushButton *cursor() const { return cursor_; }
  QPushButton *settings() const { return settings_; }  // null without onSettings

 private:
  sandbox::Scope &scope_;
  sandbox::Board &board_;
  std::function<void()> onChanged_, onSettings_;
  QPushButton *runStop_, *single_, *force_, *cursor_, *settings_ = nullptr;
  // What each key was last styled from: a frame that leaves it builds no style sheet.
  struct Look {
    theme::Argb color = 0;
    bool lit = false;
    double scale = 0;
    QFont font;
    bool operator==(const Look &) const = default;
  };
  std::array<std::optional<Look>, 4> looks_;
};

// The eight readings of a channel as (name, value) pairs; "****" where there is no sweep,
// no measurement or the quantity is none.
// With `units`, each reading keeps the prefix it had while its value stays in its range.
std::vector<std::pair<std::string, std::string>> scopeReadings(const sandbox::Scope &scope, int ch,
                                                               std::array<int, 8> *units = nullptr);
// The decoded I2C items of the last sweep (the last 40), or "—".
std::string scopeI2cText(const sandbox::Scope &scope);
// The decoded UART bytes of the last sweep (the last 48) as text or hex, or "—".
std::string scopeUartText(const sandbox::Scope &scope);

class ScopeMeasureView : public QWidget {
 public:
  explicit ScopeMeasureView(sandbox::Scope &scope, QWidget *parent = nullptr);
  void refresh();
  // The channel rows shown now (0, 1 or 2) and the decode rows.
  int channelRows() const;
  QLabel *i2cText() const { return i2cText_; }
  QLabel *uartText() const { return uartText_; }
  QWidget *channelRow(int ch) const { return rows_[ch]; }
  QLabel *reading(int ch, int i) const { return values_[ch][i]; }

 private:
  sandbox::Scope &scope_;
  QWidget *rows_[2];
  QLabel *badges_[2];
  QLabel *values_[2][8];
  // The name and value lengths each reading's fixed size was asked for.
  std::array<std::array<QSize, 8>, 2> fitFor_{};
  std::array<std::array<int, 8>, 2> units_{{{-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}}};
  QWidget *i2cRow_, *uartRow_;
  QLabel *uartBadge_;
  QLabel *i2cText_, *uartText_;
};

}  // namespace ui::sb
