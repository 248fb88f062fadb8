#include "ui/sandbox/sandbox_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>

#include "board/peripheral.h"
#include "content/repository.h"
#include "sandbox/sandbox_l10n.h"
#include "ui/app/app_state.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/sandbox/board_view.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/terminal_panel.h"
#include "ui/screens/screens.h"
#include "ui/theme/style.h"

namespace ui::sb {

using ::sandbox::SandboxSession;
using ::sandbox::Stand;

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

QString SandboxScreen::tr2(std::string_view ru, std::string_view en) const {
  return q(SandboxL10n(lang_).s(ru, en));
}

SandboxScreen::SandboxScreen(base::PrefStore *prefs, Lang lang, bool dark, const std::optional<std::string> &ex,
                             QWidget *parent)
    : QWidget(parent), lang_(lang) {
  session_ = std::make_unique<SandboxSession>(prefs, lang == Lang::ru);
  SandboxL10n t(lang);

  stands_ = new QComboBox;
  for (int i = 0; i < ::sandbox::kStandCount; ++i) {
    stands_->addItem(q(t.standName(Stand(i))));
    stands_->setItemData(i, q(t.standHint(Stand(i))), Qt::ToolTipRole);
  }
  examplesToggle_ = new QPushButton(q(t.sbExamples()));
  examplesToggle_->setCheckable(true);
  examples_ = new QTreeWidget;
  examples_->setHeaderHidden(true);
  examples_->setMinimumWidth(220);
  editor_ = new CodeEditor;
  editor_->setDark(dark);
  editor_->setAccessibleName(q(t.sbEditorLabel()));
  board_ = new BoardView(*session_);
  bench_ = new QWidget;  // scope, generator, lab, analog and practicum panels go here
  bench_->setObjectName("sandboxBench");
  auto *benchLayout = new QVBoxLayout(bench_);
  benchLayout->setContentsMargins(0, 0, 0, 0);

  run_ = new QPushButton(q(t.sbRun()));
  step_ = new QPushButton(q(t.sbStep()));
  step_->setToolTip(q(t.sbStepTip()));
  reset_ = new QPushButton(q(t.sbReset()));
  reset_->setToolTip(q(t.sbResetTip()));
  stop_ = new QPushButton(q(t.sbStop()));
  stop_->setToolTip(q(t.sbStopTip()));
  speed_ = new QSlider(Qt::Horizontal);
  speed_->setRange(0, int(::sandbox::kSpeedFactors.size()) - 1);
  speed_->setPageStep(1);
  speedLabel_ = new QLabel;
  speedLabel_->setFixedWidth(44);
  speedLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  status_ = new QLabel;
  status_->setWordWrap(true);
  messages_ = new QListWidget;
  messages_->setWordWrap(true);
  messages_->setMinimumHeight(90);

  // Left: the stand row, the examples column and the editor.
  left_ = new QWidget;
  auto *lv = new QVBoxLayout(left_);
  lv->setContentsMargins(8, 8, 8, 8);
  auto *top = new QHBoxLayout;
  // The screen has no app bar of its own, so the way back sits in the stand row.
  auto *back = new kit::IconButton("arrow_back", q(t.s("Назад", "Back")));
  back->setObjectName("sandboxBack");
  connect(back, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->pop();
  });
  top->addWidget(back);
  top->addWidget(stands_, 1);
  top->addWidget(examplesToggle_);
  lv->addLayout(top);
  auto *edRow = new QHBoxLayout;
  edRow->addWidget(examples_);
  edRow->addWidget(editor_, 1);
  lv->addLayout(edRow, 1);
  // Right: controls, status, board, bench panels and messages.
  right_ = new QWidget;
  auto *rv = new QVBoxLayout(right_);
  rv->setContentsMargins(8, 8, 8, 8);
  auto *ctl = new QHBoxLayout;
  for (QPushButton *b : {run_, step_, reset_, stop_}) ctl->addWidget(b);
  rv->addLayout(ctl);
  auto *sp = new QHBoxLayout;
  sp->addWidget(new QLabel(q(t.sbSpeed())));
  sp->addWidget(speed_, 1);
  sp->addWidget(speedLabel_);
  rv->addLayout(sp);
  rv->addWidget(status_);
  rv->addWidget(board_, 2);
  rv->addWidget(bench_);
  rv->addWidget(messages_, 1);

  main_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  main_->setContentsMargins(0, 0, 0, 0);
  main_->addWidget(left_, 3);
  main_->addWidget(right_, 2);

  ticker_ = new QTimer(this);
  ticker_->setInterval(16);
  ticker_->setTimerType(Qt::PreciseTimer);
  connect(ticker_, &QTimer::timeout, this, [this] { frame(clock_.nsecsElapsed() / 1000); });
  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(int(::sandbox::kSaveDelayMs));
  connect(saveTimer_, &QTimer::timeout, this, [this] { session_->flushSave(); });

  connect(run_, &QPushButton::clicked, this, &SandboxScreen::runClicked);
  connect(step_, &QPushButton::clicked, this, &SandboxScreen::stepClicked);
  connect(reset_, &QPushButton::clicked, this, &SandboxScreen::resetClicked);
  connect(stop_, &QPushButton::clicked, this, &SandboxScreen::stopClicked);
  connect(speed_, &QSlider::valueChanged, this, [this](int v) {
    session_->setSpeed(v);
    refresh();
  });
  connect(examplesToggle_, &QPushButton::toggled, this, [this](bool on) { examples_->setVisible(on); });
  connect(stands_, &QComboBox::activated, this, [this](int i) {
    if (Stand(i) == session_->stand()) return;
    ticker_->stop();
    saveTimer_->stop();
    session_->setStand(Stand(i));
    loadEditor();
    fillExamples();
    rebuildBench();
    if (session_->saveDue()) saveTimer_->start();
    refresh();
  });
  connect(examples_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
    const QString id = item->data(0, Qt::UserRole).toString();
    if (id.isEmpty()) return;
    const ::sandbox::SandboxExample *e = ::sandbox::findExample(id.toStdString());
    if (!e) return;
    ticker_->stop();
    const Stand before = session_->stand();
    const bool undo = session_->loadExample(*e);
    loadEditor();
    fillExamples();
    if (session_->stand() != before) rebuildBench();
    if (session_->saveDue()) saveTimer_->start();
    refresh();
    if (undo) showUndo();
  });
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    if (loading_) return;
    session_->edit(editor_->toPlainText().toStdString());
    if (session_->saveDue()) saveTimer_->start();
    refresh();
  });
  connect(messages_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    editor_->goToLine(item->data(Qt::UserRole).toInt());
  });
  connect(board_, &BoardView::buttonChanged, this, [this] { refresh(); });

  session_->restore(ex);
  speed_->setValue(session_->speed);
  loadEditor();
  fillExamples();
  rebuildBench();
  relayout();
  refresh();
}

void SandboxScreen::rebuildBench() {
  delete terminal_;
  terminal_ = nullptr;
  if (::sandbox::standHas(session_->stand(), ::sandbox::Periph::terminal)) {
    terminal_ = new TerminalPanel(*session_, lang_);
    bench_->layout()->addWidget(terminal_);
  }
}

SandboxScreen::~SandboxScreen() {
  // Edits younger than the save delay are stored now rather than lost.
  session_->flushSave();
}

void SandboxScreen::loadEditor() {
  loading_ = true;
  editor_->setPlainText(q(session_->code()));
  QTextCursor c = editor_->textCursor();
  c.setPosition(0);
  editor_->setTextCursor(c);
  loading_ = false;
  stands_->setCurrentIndex(int(session_->stand()));
}

void SandboxScreen::fillExamples() {
  examples_->clear();
  SandboxL10n t(lang_);
  // One group per stand in stand order, whatever order the catalogue lists them in.
  for (int i = 0; i < ::sandbox::kStandCount; ++i) {
    const auto list = ::sandbox::examplesFor(Stand(i));
    if (list.empty()) continue;
    auto *group = new QTreeWidgetItem(examples_, {q(t.standName(Stand(i)))});
    group->setExpanded(Stand(i) == session_->stand());
    for (const auto &e : list) {
      auto *it = new QTreeWidgetItem(group, {q(lang_ == Lang::ru ? e.titleRu : e.titleEn)});
      it->setData(0, Qt::UserRole, q(e.id));
      it->setToolTip(0, q(e.id));
      if (session_->exampleId && *session_->exampleId == e.id) {
        QFont f = it->font(0);
        f.setBold(true);
        it->setFont(0, f);
      }
    }
  }
}

void SandboxScreen::showUndo() {
  auto *host = kit::SnackBarHost::of(this);
  if (!host) return;
  QPointer<SandboxScreen> self(this);
  host->show(tr2("Пример заменил ваш код", "The example replaced your code"), kit::SnackBarHost::kDefaultMs,
             tr2("Вернуть", "Undo"), [self] {
               if (!self) return;
               self->session_->undoLoad();
               self->loadEditor();
               self->fillExamples();
               self->refresh();
               if (self->session_->saveDue()) self->saveTimer_->start();
             });
}

void SandboxScreen::frame(int64_t elapsedUs) {
  session_->onTick(elapsedUs);
  if (!session_->running) ticker_->stop();
  refresh();
}

void SandboxScreen::runClicked() {
  session_->run();
  if (session_->running) {
    clock_.start();
    ticker_->start();
  } else {
    ticker_->stop();
  }
  refresh();
}

void SandboxScreen::stepClicked() {
  ticker_->stop();
  session_->step();
  refresh();
}

void SandboxScreen::resetClicked() {
  ticker_->stop();
  session_->reset();
  if (session_->running) {
    clock_.start();
    ticker_->start();
  }
  refresh();
}

void SandboxScreen::stopClicked() {
  ticker_->stop();
  session_->stop();
  refresh();
}

void SandboxScreen::refresh() {
  SandboxL10n t(lang_);
  SandboxSession &s = *session_;
  run_->setText(q(s.running ? t.sbPause() : t.sbRun()));
  speedLabel_->setText(q("×" + ::sandbox::fmtSpeed(::sandbox::kSpeedFactors[size_t(s.speed)])));
  std::string word;
  switch (s.runWord()) {
    case ::sandbox::RunWord::off: word = t.sbStateOff(); break;
    case ::sandbox::RunWord::running: word = t.sbStateRunning(); break;
    case ::sandbox::RunWord::paused: word = t.sbStateReady(); break;
    case ::sandbox::RunWord::waiting: word = t.sbStateWaiting(); break;
    case ::sandbox::RunWord::idle: word = t.sbStateIdle(); break;
    case ::sandbox::RunWord::sleep: word = t.sbStateSleep(); break;
    case ::sandbox::RunWord::halted: word = t.sbStateHalted(); break;
    case ::sandbox::RunWord::error: word = t.sbStateError(); break;
  }
  std::string line = word + " · " + t.sbSeconds(s.secondsText());
  if (s.machine) {
    line += " · " + t.sbMhz(s.board->clockMhz);
    if (s.machine->line > 0) line += " · " + t.sbLine() + " " + std::to_string(s.machine->line);
    if (s.machine->irqCount > 0) line += " · " + t.sbIrqs(s.machine->irqCount);
  }
  if (s.lagging && s.running) line += " · " + t.sbLagging();
  if (s.machine && s.builtCode && *s.builtCode != s.code()) line += " · " + t.sbEdited();
  status_->setText(q(line));
  editor_->setCurrentLine(s.machine && !s.running ? int(s.machine->line) : 0);
  refreshMessages();
  if (terminal_) terminal_->refresh();
  board_->update();
}

void SandboxScreen::refreshMessages() {
  SandboxL10n t(lang_);
  const auto &list = session_->messages;
  messages_->clear();
  if (list.empty()) {
    auto *it = new QListWidgetItem(q(t.sbNoMessages()));
    it->setFlags(Qt::NoItemFlags);
    messages_->addItem(it);
    return;
  }
  const auto &th = theme::current();
  for (const auto &m : list) {
    std::string text = lang_ == Lang::ru ? m.ru : m.en;
    if (m.line > 0) text = t.sbErrAt(m.line) + ": " + text;
    auto *it = new QListWidgetItem(q(text));
    it->setData(Qt::UserRole, int(m.line));
    if (m.kind == ::sandbox::MsgKind::error) it->setForeground(theme::qcolor(th.scheme.error));
    messages_->addItem(it);
  }
  messages_->scrollToBottom();
}

void SandboxScreen::relayout() {
  wide_ = width() >= kWideFrom;
  main_->setDirection(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  examples_->setVisible(wide_ || examplesToggle_->isChecked());
  examplesToggle_->setVisible(!wide_);
  // One column: the editor keeps room and the board gives way.
  board_->setMaximumHeight(wide_ ? QWIDGETSIZE_MAX : 240);
  editor_->setMinimumHeight(wide_ ? 0 : 220);
}

void SandboxScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  if ((width() >= kWideFrom) != wide_) relayout();
}

namespace {

const screens::Register reg(screens::ScreenId::sandbox, [](const screens::ScreenArgs &a) -> QWidget * {
  AppState *st = App::instance();
  base::PrefStore *prefs = st ? &st->repo().prefs() : nullptr;
  const Lang lang = st ? st->lang() : Lang::ru;
  return new SandboxScreen(prefs, lang, theme::current().dark(), a.ex);
});

}  // namespace

}  // namespace ui::sb
