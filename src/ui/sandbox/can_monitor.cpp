/*
 * Shows the log of the CAN controller as a list of monospaced text rows, newest on top, with a
 * heading and a placeholder for an empty log. canHeaderLine and canRowText build text of matching
 * column widths, and the panel puts it in its widgets. Each refresh reads the log from the board
 * last given, compares a small key with what the rows already show, and rebuilds the list only
 * when that key differs. The clear button calls the owner's callback and then refreshes.
 */
#include "ui/sandbox/can_monitor.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>

#include "base/numtext.h"
#include "base/utf.h"
#include "board/board.h"
#include "board/periph_can.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/kit/icons.h"
#include "ui/theme/style.h"

namespace ui::sb {

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Widths count characters as the screen shows them (UTF-16 units).
std::string padLeft(const std::string &s, size_t width) {
  const size_t n = base::utf16Length(s);
  // Text that already fills the width is returned whole, so a long value pushes the later columns
  // right and is not cut.
  return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string padRight(const std::string &s, size_t width) {
  const size_t n = base::utf16Length(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

// Milliseconds with one decimal, rounded as every number text of the sandbox is.
std::string msText(int64_t ticks) { return base::fixed(static_cast<double>(ticks) / sandbox::kTicksPerMs, 1); }

// The static_cast does not check the type, so whatever the board keeps under Periph::can must be a
// CanPeriph. Null stays null, and refresh treats it as an empty log.
const sandbox::CanPeriph *canOf(const sandbox::Board &board) {
  return static_cast<const sandbox::CanPeriph *>(board.periph(sandbox::Periph::can));
}

}  // namespace

std::string canHeaderLine(Lang lang) {
  const bool ru = lang == Lang::ru;
  // The widths mirror canRowText: 8 for the time and a gap of 2, 7 for the sender, 7 for the
  // identifier, 5 for the length. Change both together or the headings drift off their columns.
  return padLeft(ru ? "t, мс" : "t, ms", 8) + "  " + (ru ? "от   " : "from ") + "  ID     DLC  data";
}

std::string canRowText(const sandbox::CanLogEntry &entry, const SandboxL10n &t) {
  const sandbox::CanFrame &f = entry.frame;
  std::string hex = base::hexDigits(f.id, true);
  // Pads to the three digits of a standard identifier: 5 is shown as 0x005.
  if (hex.size() < 3) hex.insert(0, 3 - hex.size(), '0');
  std::string row = padLeft(msText(entry.time), 8) + "  ";
  row += padRight(entry.source == sandbox::CanSource::mcu ? t.sbMcu() : t.sbSensor(), 6) + " ";
  row += padRight("0x" + hex, 6) + " [" + base::itos(f.dlc) + "]  ";
  // A remote frame asks for data and carries none, so its length is shown but no bytes are.
  if (f.rtr) {
    row += "RTR";
  } else {
    // The row prints the length as the frame states it, but the clamp keeps the loop inside the
    // data array when that length is larger or negative.
    const int n = std::clamp(f.dlc, 0, static_cast<int>(f.data.size()));
    for (int i = 0; i < n; ++i) {
      std::string b = base::hexDigits(f.data[static_cast<size_t>(i)], true);
      if (b.size() < 2) b.insert(0, 1, '0');
      if (i) row += ' ';
      row += b;
    }
  }
  if (!entry.ok) row += "  ✗ " + t.sbStateError();
  return row;
}

CanMonitorPanel::CanMonitorPanel(sandbox::Board &board, const L10n &l10n, std::function<void()> onClear,
                                 QWidget *parent)
    : PanelFrame(QString(), "lan", parent), board_(&board), lang_(l10n.lang), onClear_(std::move(onClear)) {
  SandboxL10n t(lang_);
  setTitle(q(t.sbMonitor() + " · 500 kbit/s"));
  const double scale = theme::currentScale();
  const theme::ColorScheme &c = theme::current().scheme;
  const QString muted = QStringLiteral("color: %1;").arg(theme::cssColor(c.onSurfaceVariant));

  clear_ = new kit::IconButton("delete_sweep", q(t.sbClearShort()));
  addAction(clear_);

  header_ = new QLabel(q(canHeaderLine(lang_)));
  QFont mono = theme::monoFont(12, scale);
  QFont monoBold = mono;
  monoBold.setWeight(QFont::DemiBold);
  header_->setStyleSheet(fontCss(monoBold) + muted);
  body()->addWidget(header_);
  auto *line = new QFrame;
  line->setProperty("kit", "divider");
  body()->addWidget(line);

  rows_ = new QListWidget;
  rows_->setFont(mono);
  rows_->setStyleSheet(QStringLiteral("QListWidget { %1background: transparent; }").arg(fontCss(mono)));
  rows_->setFrameShape(QFrame::NoFrame);
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  rows_->setFocusPolicy(Qt::NoFocus);
  rows_->setUniformItemSizes(true);
  rows_->setMinimumHeight(120);
  body()->addWidget(rows_, 1);
  empty_ = new QLabel(q(t.sbCanEmpty()));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setStyleSheet(muted);
  empty_->setMinimumHeight(120);
  body()->addWidget(empty_, 1);

  auto *foot = new QLabel(q(t.sbCanModel()));
  foot->setWordWrap(true);
  foot->setStyleSheet(fontCss(theme::sansFont(11, scale)) + muted);
  body()->addWidget(foot);

  connect(clear_, &QToolButton::clicked, this, [this] {
    // The callback may rebuild the screen and this panel with it.
    QPointer<CanMonitorPanel> self(this);
    // Runs a copy, because deleting the panel during the call would also destroy onClear_ while it
    // is still executing.
    if (auto fn = onClear_) fn();
    if (self) refresh();
  });
  // The default key has a size no log can have, so this first call always fills the rows and picks
  // which of list and placeholder is visible.
  refresh();
}

void CanMonitorPanel::refresh(sandbox::Board &board) {
  // The panel keeps a plain pointer, so it must be handed the new board before the old one goes
  // away.
  board_ = &board;
  refresh();
}

void CanMonitorPanel::refresh() {
  const sandbox::CanPeriph *can = canOf(*board_);
  // Gives the reference below something lasting to bind to when there is no controller, without
  // copying a log.
  static const std::vector<sandbox::CanLogEntry> kNone;
  const std::vector<sandbox::CanLogEntry> &log = can ? can->log : kNone;
  // The length alone would miss a log that drops old frames as it gains new ones; the first and
  // last times reveal that.
  Seen now{board_, log.size(), log.empty() ? 0 : log.front().time, log.empty() ? 0 : log.back().time};
  if (now == seen_) return;
  seen_ = now;
  SandboxL10n t(lang_);
  const theme::ColorScheme &c = theme::current().scheme;
  // The reader keeps the place in the list; new frames come in at the top.
  const int keep = rows_->verticalScrollBar()->value();
  rows_->clear();
  const size_t n = std::min(log.size(), kRows);
  for (size_t i = 0; i < n; ++i) {
    // Counts back from the end: with 200 entries, row 0 shows entry 199 and row 79, the last,
    // shows entry 120.
    const sandbox::CanLogEntry &e = log[log.size() - 1 - i];
    auto *item = new QListWidgetItem(q(canRowText(e, t)), rows_);
    // A failed frame is red whoever sent it; the sender decides the colour only for good ones.
    const theme::Argb color = !e.ok ? kErrorColor : e.source == sandbox::CanSource::mcu ? c.primary : c.onSurface;
    item->setForeground(theme::qcolor(color));
  }
  rows_->verticalScrollBar()->setValue(keep);
  rows_->setVisible(n > 0);
  empty_->setVisible(n == 0);
}

}  // namespace ui::sb
