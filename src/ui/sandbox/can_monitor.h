#pragma once
// The CAN bus monitor of the can stand: the frames that crossed the bus, newest first,
// with time, sender, identifier, length and data; destroyed frames in red.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/sandbox/terminal_panel.h"
#include "ui/theme/theme.h"

class QListWidget;

namespace sandbox {
struct CanLogEntry;
}

class SandboxL10n;

namespace ui::sb {

// The column heading line: "   t, мс  от     ID     DLC  data" in Russian.
std::string canHeaderLine(Lang lang);
// One row of the log, as the monitor lists it.
std::string canRowText(const sandbox::CanLogEntry &entry, const SandboxL10n &t);

class CanMonitorPanel : public PanelFrame {
  Q_OBJECT
 public:
  static constexpr size_t kRows = 80;  // newest frames listed
  static constexpr theme::Argb kErrorColor = 0xFFE53935u;

  CanMonitorPanel(sandbox::Board &board, const L10n &l10n, std::function<void()> onClear, QWidget *parent = nullptr);

  // The screen's rebuild: the current board.
  void refresh(sandbox::Board &board);
  void refresh();

  QListWidget *rows() const { return rows_; }
  QLabel *emptyLabel() const { return empty_; }
  QLabel *headerLabel() const { return header_; }
  kit::IconButton *clearButton() const { return clear_; }

 private:
  sandbox::Board *board_;
  Lang lang_;
  std::function<void()> onClear_;
  kit::IconButton *clear_;
  QLabel *header_;
  QListWidget *rows_;
  QLabel *empty_;
  // What the rows show: the log's length and its first and last frame times.
  struct Seen {
    const sandbox::Board *board = nullptr;
    size_t size = size_t(-1);
    int64_t first = 0, last = 0;
    bool operator==(const Seen &) const = default;
  } seen_;
};

}  // namespace ui::sb
