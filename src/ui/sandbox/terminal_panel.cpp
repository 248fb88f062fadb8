#include "ui/sandbox/terminal_panel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "board/periph_terminal.h"
#include "sandbox/sandbox_l10n.h"
#include "ui/theme/style.h"

namespace ui::sb {

namespace {
QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

TerminalPanel::TerminalPanel(::sandbox::SandboxSession &session, Lang lang, QWidget *parent)
    : QWidget(parent), s_(session), lang_(lang) {
  SandboxL10n t(lang);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  auto *head = new QHBoxLayout;
  head->addWidget(new QLabel(q(t.sbTerminal() + " · USART1")), 1);
  clear_ = new QPushButton(q(t.sbClearShort()));
  clear_->setToolTip(q(t.sbClearShort()));
  head->addWidget(clear_);
  v->addLayout(head);
  out_ = new QPlainTextEdit;
  out_->setReadOnly(true);
  out_->setFont(theme::monoFont(12, theme::currentScale()));
  out_->setPlaceholderText(q(t.sbTermEmpty()));
  out_->setMinimumHeight(80);
  out_->setMaximumHeight(160);
  v->addWidget(out_);
  auto *row = new QHBoxLayout;
  in_ = new QLineEdit;
  in_->setFont(theme::monoFont(12, theme::currentScale()));
  crlf_ = new QCheckBox(q(t.sbCrLf()));
  crlf_->setChecked(true);
  send_ = new QPushButton(q(t.sbSend()));
  send_->setToolTip(q(t.sbSend()));
  row->addWidget(in_, 1);
  row->addWidget(crlf_);
  row->addWidget(send_);
  v->addLayout(row);
  auto doSend = [this] {
    sendLine(in_->text());
    in_->clear();
  };
  connect(in_, &QLineEdit::returnPressed, this, doSend);
  connect(send_, &QPushButton::clicked, this, doSend);
  connect(clear_, &QPushButton::clicked, this, [this] {
    if (::sandbox::TerminalDevice *term = ::sandbox::terminalOf(*s_.board)) {
      term->received.clear();
      ++term->rev;
    }
    refresh();
  });
  refresh();
}

void TerminalPanel::sendLine(const QString &text) {
  ::sandbox::TerminalDevice *term = ::sandbox::terminalOf(*s_.board);
  if (!term || !s_.running) return;
  std::string bytes = text.toStdString();
  if (crlf_->isChecked()) bytes += "\r\n";
  if (bytes.empty()) return;
  term->send(bytes);
  s_.benchChanged();
}

void TerminalPanel::refresh() {
  SandboxL10n t(lang_);
  const bool live = s_.running;
  in_->setEnabled(live);
  send_->setEnabled(live);
  in_->setPlaceholderText(q(live ? t.sbTypeHere() : t.sbNotRunning()));
  ::sandbox::TerminalDevice *term = ::sandbox::terminalOf(*s_.board);
  if (!term) return;
  if (term->rev == seenRev_ && seenBoard_ == s_.board.get()) return;
  seenRev_ = term->rev;
  seenBoard_ = s_.board.get();
  out_->setPlainText(q(term->text()));
  out_->verticalScrollBar()->setValue(out_->verticalScrollBar()->maximum());
}

}  // namespace ui::sb
