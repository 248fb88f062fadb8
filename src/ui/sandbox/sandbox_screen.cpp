#include "ui/sandbox/sandbox_screen.h"

#include <algorithm>
#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include "practicum/host.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/stand_frame.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/scope_texts.h"
#include "ui/app/app_state.h"
#include "ui/kit/focus_keeper.h"
#include "ui/kit/keyboard.h"
#include <QApplication>
#include "ui/kit/wheel_guard.h"
#include "ui/kit/app_bar.h"
#include "ui/analog/analog_panel.h"
#include "ui/analog/analog_view.h"
#include "ui/kit/wrap_label.h"
#include "ui/lab/lab4_panel.h"
#include "sandbox/panels/analog_scheme.h"
#include "ui/lab/lab4_view.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/icons.h"
#include "ui/kit/row_match.h"
#include "ui/kit/font_warm.h"
#include "ui/kit/settle.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/practicum/practicum_card.h"
#include "ui/practicum/practicum_group.h"
#include "ui/reading/lab_links.h"
#include "ui/analog/tr_amp_view.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/mos_modes_presets.h"
#include "ui/analog/sw_panels.h"
#include "ui/analog/sw_views.h"
#include "ui/analog/tr_panels.h"
#include "ui/analog/two_tr_view.h"
#include "ui/lab/lab3_panel.h"
#include "ui/lab/lab3_view.h"
#include "ui/sandbox/board_view.h"
#include "ui/sandbox/can_monitor.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/examples_column.h"
#include "ui/sandbox/gen_panel.h"
#include "ui/sandbox/phone_panel.h"
#include "ui/sandbox/sandbox_chips.h"
#include "ui/sandbox/sandbox_links.h"
#include "ui/sandbox/scope_controls.h"
#include "ui/sandbox/scope_keys.h"
#include "ui/sandbox/scope_screen.h"
#include "ui/sandbox/terminal_panel.h"
#include "ui/sandbox/zoom_pill.h"
#include "ui/screens/screens.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"

namespace ui::sb {

using ::sandbox::SandboxSession;
using ::sandbox::Stand;

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const QString kTimerMark = QStringLiteral("⏱ ");

QLabel *iconLabel(std::string_view icon, int size, uint32_t color) {
  auto *l = new QLabel(kit::iconGlyph(icon));
  l->setObjectName("sbIcon");
  setLabelStyle(l, kit::iconFont(size), color);
  return l;
}

QLabel *textLabel(const QString &text, const QFont &font, uint32_t color = 0) {
  auto *l = new QLabel(text);
  setLabelStyle(l, font, color);
  return l;
}

QFrame *card(const char *name) {
  auto *f = new QFrame;
  f->setObjectName(name);
  const auto &th = theme::current();
  f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                       .arg(QString::fromLatin1(name), theme::cssColor(th.card), theme::cssColor(th.cardBorder)));
  return f;
}

QWidget *gap(int h) {
  auto *w = new QWidget;
  w->setFixedHeight(h);
  return w;
}

// The round status dot.
class Dot : public QWidget {
 public:
  Dot() { setFixedSize(9, 9); }
  void setColor(QColor c) {
    if (c == c_) return;
    c_ = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c_);
    p.drawEllipse(rect());
  }

 private:
  QColor c_;
};

// The drag handle between the columns of a split layout.
class Splitter : public QWidget {
 public:
  Splitter(std::function<void(double)> onDrag, std::function<void()> onReset)
      : onDrag_(std::move(onDrag)), onReset_(std::move(onReset)) {
    setObjectName("sbSplitter");
    setFixedWidth(kSplitterWidth);
    setCursor(Qt::SplitHCursor);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::qcolor(theme::current().scheme.outlineVariant));
    p.drawRoundedRect(QRectF((width() - 3) / 2.0, (height() - 48) / 2.0, 3, 48), 2, 2);
  }
  void mousePressEvent(QMouseEvent *e) override { last_ = e->globalPosition().x(); }
  void mouseMoveEvent(QMouseEvent *e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const double x = e->globalPosition().x();
    const double d = x - last_;
    last_ = x;
    if (d != 0 && onDrag_) onDrag_(d);
  }
  void mouseDoubleClickEvent(QMouseEvent *) override {
    if (onReset_) onReset_();
  }

 private:
  std::function<void(double)> onDrag_;
  std::function<void()> onReset_;
  double last_ = 0;
};

// Keeps an overlay child at the bottom-left corner of its parent.
class CornerKeeper : public QObject {
 public:
  CornerKeeper(QWidget *host, QWidget *child) : QObject(host), child_(child) { host->installEventFilter(this); }
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Resize) place(static_cast<QWidget *>(o));
    return false;
  }
  void place(QWidget *host) {
    child_->adjustSize();
    child_->move(8, host->height() - child_->height() - 8);
    child_->raise();
  }

 private:
  QWidget *child_;
};

QToolButton *textIconButton(std::string_view icon, const QString &text, bool filled) {
  auto *b = new QToolButton;
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  const auto &sc = theme::current().scheme;
  const QString glyph = kit::iconGlyph(icon);
  // The icon is drawn from the icon font into a pixmap so that the label keeps its font.
  QPixmap pm(18 * 2, 18 * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    p.setFont(kit::iconFont(18));
    p.setPen(theme::qcolor(filled ? sc.onPrimary : sc.primary));
    p.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, glyph);
  }
  b->setIcon(QIcon(pm));
  b->setIconSize(QSize(18, 18));
  b->setCursor(Qt::PointingHandCursor);
  // The text size is the button's own: its width is fixed from a measure taken before it
  // joins the window, whose sheet would otherwise grow the text past that width.
  const int px = theme::scaled(theme::kBodyPx, theme::currentScale());
  b->setStyleSheet(
      filled ? QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 18px;"
                              " padding: 6px 16px; font-size: %4px; } QToolButton:disabled { background: %3; }")
                   .arg(theme::cssColor(sc.primary), theme::cssColor(sc.onPrimary), theme::cssColor(sc.outlineVariant))
                   .arg(px)
             : QStringLiteral("QToolButton { background: transparent; color: %1; border: 1px solid %2;"
                              " border-radius: 18px; padding: 6px 14px; font-size: %4px; } QToolButton:disabled { color: %3; }")
                   .arg(theme::cssColor(sc.primary), theme::cssColor(sc.outline), theme::cssColor(sc.outlineVariant))
                   .arg(px));
  return b;
}

}  // namespace

QString SandboxScreen::tr2(std::string_view ru, std::string_view en) const { return q(SandboxL10n(lang_).s(ru, en)); }

SandboxScreen::SandboxScreen(base::PrefStore *prefs, Lang lang, bool dark, const std::optional<std::string> &ex,
                             std::optional<std::string> from, QWidget *parent)
    : QWidget(parent), lang_(lang), from_(std::move(from)) {
  setObjectName("sandboxScreen");
  builtScale_ = theme::currentScale();
  kit::installWheelGuard();
  kit::installFocusKeeper();
  session_ = std::make_unique<SandboxSession>(prefs, lang == Lang::ru);
  warmFonts();
  // The session leaves the board's share of a frame room for what this screen spends between
  // frames, measured on this thread's CPU clock.
  session_->cpuClock = &SandboxSession::threadCpuUs;
  exampleBench_ = ::sandbox::frame::circuitCfg(*session_);
  session_->onPresetApplied = [this] { exampleBench_ = ::sandbox::frame::circuitCfg(*session_); };
  prefs_ = prefs;
  const SandboxL10n t(lang);

  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  // The wide layouts' fixed widths must not hold the window wide: below 900 the screen
  // turns narrow instead.
  root->setSizeConstraint(QLayout::SetNoConstraint);
  // Run, stop and step from the keyboard, as desktop IDEs do, wherever the focus is
  // inside the screen (the editor included).
  auto key = [this](const QKeySequence &seq, void (SandboxScreen::*f)()) {
    auto *sc = new QShortcut(seq, this);
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sc, &QShortcut::activated, this, f);
  };
  key(QKeySequence(Qt::Key_F5), &SandboxScreen::runClicked);
  key(QKeySequence(Qt::CTRL | Qt::Key_Return), &SandboxScreen::runClicked);
  key(QKeySequence(Qt::CTRL | Qt::Key_Enter), &SandboxScreen::runClicked);
  key(QKeySequence(Qt::SHIFT | Qt::Key_F5), &SandboxScreen::stopClicked);
  key(QKeySequence(Qt::Key_F10), &SandboxScreen::stepClicked);
  bar_ = new kit::AppBar(q(t.sandbox()), this);
  bar_->setBackButton(true);
  theory_ = new QWidget;  // the course-theory button goes here
  theory_->setObjectName("sbTheory");
  auto *th = new QHBoxLayout(theory_);
  th->setContentsMargins(0, 0, 0, 0);
  bar_->addAction(theory_);
  examplesBtn_ = new QToolButton;
  examplesBtn_->setObjectName("sbExamplesButton");
  examplesBtn_->setCursor(Qt::PointingHandCursor);
  examplesBtn_->setStyleSheet(QStringLiteral("QToolButton#sbExamplesButton { border-radius: 8px; border: none; }"));
  {
    const uint32_t fg = theme::current().scheme.primary;
    auto *eh = new QHBoxLayout(examplesBtn_);
    eh->setContentsMargins(8, 4, 4, 4);
    eh->setSpacing(6);
    auto *book = iconLabel("menu_book", 18, fg);
    examplesText_ = textLabel(q(t.sbExamples()), theme::sansFont(14, theme::currentScale(), QFont::DemiBold), fg);
    auto *arrow = iconLabel("arrow_drop_down", 18, fg);
    for (QLabel *l : {book, examplesText_, arrow}) {
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      eh->addWidget(l);
    }
    examplesBtn_->setMinimumSize(eh->sizeHint());
  }
  connect(examplesBtn_, &QToolButton::clicked, this, &SandboxScreen::openExamplesSheet);
  bar_->addAction(examplesBtn_);
  remarkBtn_ = new kit::IconButton("rate_review", q(L10n(lang).remarkSandboxAction()));
  remarkBtn_->setObjectName("sbRemark");
  connect(remarkBtn_, &QToolButton::clicked, this, &SandboxScreen::remark);
  bar_->addAction(remarkBtn_);
  auto *spacer = new QWidget;
  spacer->setFixedWidth(4);
  bar_->addAction(spacer);
  root->addWidget(bar_);
  body_ = new QWidget(this);
  body_->setObjectName("sbBody");
  auto *bl = new QVBoxLayout(body_);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(0);
  root->addWidget(body_, 1);

  speedDrag_ = new QLabel(this);
  speedDrag_->setObjectName("sbSpeedDrag");
  speedDrag_->setAlignment(Qt::AlignCenter);
  speedDrag_->setAttribute(Qt::WA_TransparentForMouseEvents);
  {
    const auto &sc = theme::current().scheme;
    speedDrag_->setStyleSheet(QStringLiteral("QLabel#sbSpeedDrag { %1 color: %2; background: %3; border-radius: 12px;"
                                             " padding: 3px 8px; }")
                                  .arg(fontSheet(theme::sansFont(12, theme::currentScale(), QFont::DemiBold)),
                                       theme::cssColor(sc.onPrimary), theme::cssColor(sc.primary)));
  }
  speedDrag_->hide();

  editor_ = new CodeEditor;
  editor_->setDark(dark);
  editor_->setAccessibleName(q(t.sbEditorLabel()));
  editorBox_ = new EditorBox(editor_, q(t.sbEditorLabel()));
  editorBox_->setObjectName("sbEditorBox");

  ticker_ = new QTimer(this);
  ticker_->setObjectName("sbTicker");
  ticker_->setInterval(16);
  ticker_->setTimerType(Qt::PreciseTimer);
  connect(ticker_, &QTimer::timeout, this, [this] { frame(clock_.nsecsElapsed() / 1000, true); });
  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(int(::sandbox::kSaveDelayMs));
  connect(saveTimer_, &QTimer::timeout, this, [this] { session_->flushSave(); });

  connect(editor_, &QTextEdit::textChanged, this, [this] {
    if (loading_) return;
    session_->edit(editor_->toPlainText().toStdString());
    if (session_->saveDue()) saveTimer_->start();
    refresh();
  });
  if (AppState *st = App::instance()) {
    connect(st, &AppState::rootChanged, this, &SandboxScreen::themeChanged);
    connect(st, &AppState::aboutToClose, this, [this] { session_->flushSave(); });
  }

  session_->restore(ex);
  loadEditor();
  resize(1280, 720);
  rebuild();
}

SandboxScreen::~SandboxScreen() {
  // Edits younger than the save delay are stored now rather than lost.
  session_->flushSave();
  // The editor may sit outside the page while a layout is rebuilt; it is ours either way.
  if (editorBox_ && !editorBox_->parent()) delete editorBox_;
}

void SandboxScreen::themeChanged() {
  const bool dark = theme::current().dark();
  bool changed = editor_->dark() != dark;
  if (changed) editor_->setDark(dark);
  // A new text scale: the editor, kept across layouts, takes it here, and the rebuild below
  // makes the run bar, the status line and the panels with it.
  if (const double scale = theme::currentScale(); scale != builtScale_) {
    builtScale_ = scale;
    editorBox_->applyScale();
    setLabelStyle(examplesText_, theme::sansFont(14, scale, QFont::DemiBold), theme::current().scheme.primary);
    changed = true;
  }
  // The interface language: texts follow; the editor keeps the text it holds, and the
  // next example or stand comes in the new language.
  if (AppState *st = App::instance(); st && st->lang() != lang_) {
    lang_ = st->lang();
    session_->ru = lang_ == Lang::ru;
    const SandboxL10n t(lang_);
    bar_->setTitle(q(t.sandbox()));
    examplesText_->setText(q(t.sbExamples()));
    remarkBtn_->setToolTip(q(L10n(lang_).remarkSandboxAction()));
    editorBox_->title()->setText(q(t.sbEditorLabel()));
    editor_->setAccessibleName(q(t.sbEditorLabel()));
    changed = true;
  }
  // An editor emptied by the user gets the stand's first example back.
  if (editor_->toPlainText().trimmed().isEmpty()) {
    const auto list = ::sandbox::examplesFor(session_->stand());
    if (!list.empty()) {
      session_->edit(list.front().code(lang_ == Lang::ru));
      session_->exampleId = list.front().id;
      loadEditor();
    }
  }
  // Cards, tiles and panels take their colours when made.
  if (changed) {
    shownMsgs_.clear();
    msgsShown_ = false;
    rebuild();
    return;
  }
  refresh();
}

void SandboxScreen::loadEditor() {
  loading_ = true;
  editor_->setPlainText(q(session_->code()));
  QTextCursor c = editor_->textCursor();
  c.setPosition(0);
  editor_->setTextCursor(c);
  loading_ = false;
}

// ---------------- structure ----------------

void SandboxScreen::rebuild() {
  const SbLayout kind = layoutFor(width(), session_->stand());
  kind_ = kind;
  columnShown_ = examplesColumnShown();
  builtStand_ = session_->stand();
  built_ = true;
  // The control the keyboard was on (a chip, an example, a task) has its like in the new
  // layout: the focus goes there, not back to the top of the screen.
  QWidget *had = QApplication::focusWidget();
  const QString focusKey = page_ && page_->isAncestorOf(had) ? kit::focusKey(had) : QString();
  // The editor outlives the layouts: its text, selection, undo and focus stay.
  editorBox_->setParent(nullptr);
  if (page_) {
    page_->hide();
    page_->deleteLater();
  }
  if (group_) groupOpen_ = group_->isOpen();
  if (examples_) examplesView_.emplace(examples_->openStands(), examples_->verticalScrollBar()->value());
  chips_ = nullptr;
  examples_ = nullptr;
  group_ = nullptr;
  card_ = nullptr;
  cardScroll_ = nullptr;
  boardCard_ = nullptr;
  board_ = nullptr;
  lab3View_ = nullptr;
  lab3Panel_ = nullptr;
  lab4View_ = nullptr;
  lab4Panel_ = nullptr;
  ampPanel_ = nullptr;
  twoPanel_ = nullptr;
  ampView_ = nullptr;
  twoView_ = nullptr;
  anPanel_ = nullptr;
  anView_ = nullptr;
  swPanel_ = nullptr;
  mosPanel_ = nullptr;
  mosView_ = nullptr;
  zoomPill_ = nullptr;
  bench_ = nullptr;
  terminal_ = nullptr;
  phone_ = nullptr;
  can_ = nullptr;
  scopeBench_ = nullptr;
  scopeScreen_ = nullptr;
  scopeKeys_ = nullptr;
  scopeMeas_ = nullptr;
  scopeControls_ = nullptr;
  scopeNoteBox_ = nullptr;
  scopeNoteText_ = nullptr;
  genPanel_ = nullptr;
  genSummary_ = nullptr;
  sidePanel_ = nullptr;
  topRow_ = leftCol_ = paneUnder_ = pane_ = nullptr;
  standHint_ = nullptr;
  narrowColumn_ = nullptr;
  run_ = step_ = stop_ = reset_ = nullptr;
  msgList_ = nullptr;
  msgTiles_ = nullptr;
  clear_ = nullptr;
  startHint_ = nullptr;
  msgsShown_ = false;
  speedDrag_->hide();

  examplesBtn_->setVisible(!columnShown_);
  rebuildTheory();
  QWidget *page = nullptr;
  switch (kind) {
    case SbLayout::narrow: page = buildNarrow(); break;
    case SbLayout::wide: page = buildWide(); break;
    default: page = buildSplit(); break;
  }
  page_ = page;
  body_->layout()->addWidget(page);
  page->show();
  applyGeometry();
  refresh();
  if (QWidget *again = kit::findByFocusKey(page, focusKey)) again->setFocus(Qt::OtherFocusReason);
  if (kind == SbLayout::narrow && scrolledStand_ != session_->stand()) {
    // The first narrow build, and every stand change, centres the current chip.
    scrolledStand_ = session_->stand();
    QPointer<StandChips> chips(chips_);
    QTimer::singleShot(0, this, [chips] {
      if (chips) chips->scrollIntoView();
    });
  }
}

void SandboxScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  if (!built_) return;
  if (layoutFor(width(), session_->stand()) != kind_ || examplesColumnShown() != columnShown_) {
    rebuild();
    return;
  }
  applyGeometry();
}

bool SandboxScreen::examplesColumnShown() const {
  switch (layoutFor(width(), session_->stand())) {
    case SbLayout::narrow: return false;
    case SbLayout::wide: return true;
    default: return splitExamplesWidth(width()) > 0;
  }
}

namespace {

// The board card's height: the board picture, or on the lab-3 stands their own picture.
double standCardHeight(Stand stand, double width) {
  if (stand == Stand::i2c || stand == Stand::oled || stand == Stand::adc)
    return sandbox_lab3::pictureHeight(stand, width - 16) + 16;
  return boardCardHeight(width);
}

}  // namespace

namespace {
// Under a split layout's card: the run bar, the status and the first lines of the editor.
constexpr double kRoomUnderCard = 280;
}  // namespace

void SandboxScreen::applyGeometry() {
  // The body spans the screen under the app bar; its own geometry may lag behind a resize.
  const double W = width();
  const double H = std::max(0, height() - bar_->sizeHint().height());
  bool compact = compact_;
  // A lab 4..7 picture is as high as its stand's factor makes it, not the board's 3:4.
  auto cardHeight = [this, H](double w) {
    // In the one scrolling column the analog card is as tall as its picture; beside the
    // editor it grows to its picture as far as the run bar, the status and a few lines of
    // the editor leave room, and only past that its picture scrolls inside it.
    if (anView_) {
      const double pic = sandbox_analog::pictureHeight(session_->analog, w - 16) + 16;
      if (kind_ == SbLayout::narrow) return pic;
      return std::max(standCardHeight(session_->stand(), w), std::min(pic, H - kRoomUnderCard));
    }
    return lab4View_ ? (w - 16) * lab4View_->factor() + 16 : standCardHeight(session_->stand(), w);
  };
  switch (kind_) {
    case SbLayout::narrow: {
      const double m = narrowMargin(W);
      if (narrowColumn_) {
        narrowColumn_->parentWidget()->layout()->setContentsMargins(int(m), 8, int(m), 32);
        const double cw = std::clamp<double>(W - 2 * m, 16, kNarrowMax);
        if (boardCard_) boardCard_->setFixedHeight(int(std::lround(cardHeight(cw))));
      }
      compact = W < kCompactBelow;
      break;
    }
    case SbLayout::wide: {
      const WideGeom g = wideGeom(W, H, session_->zoom, sidePanel_ != nullptr);
      if (topRow_) topRow_->setFixedHeight(int(std::lround(g.top)));
      if (leftCol_) leftCol_->setFixedWidth(int(std::lround(g.board)));
      if (boardCard_) boardCard_->setFixedHeight(int(std::lround(cardHeight(g.board))));
      if (paneUnder_) paneUnder_->setFixedHeight(int(std::lround(g.p - 8)));
      if (cardScroll_ && bench_) bench_->setFixedHeight(int(std::lround(std::max(g.top, 260.0))));
      if (zoomPill_) {
        std::function<void()> out, in;
        if (auto z = zoomOutStep(session_->zoom)) out = [this, v = *z] { setZoom(v); };
        if (auto z = zoomInStep(session_->zoom, g.canGrow)) in = [this, v = *z] { setZoom(v); };
        zoomPill_->setActions(std::move(out), std::move(in));
      }
      break;
    }
    default: {
      const double a = splitWorkWidth(int(W));
      if (examples_) examples_->setFixedWidth(splitExamplesWidth(int(W)));
      const double L = splitLeft(a, kind_, session_->split);
      if (leftCol_) leftCol_->setFixedWidth(int(std::lround(L)));
      if (boardCard_) boardCard_->setFixedHeight(int(std::lround(cardHeight(L))));
      compact = L < kCompactBelow;
      break;
    }
  }
  if (compact != compact_ && kind_ != SbLayout::wide) {
    compact_ = compact;
    // The controls change their form: built again after this resize settles.
    QTimer::singleShot(0, this, [this] { rebuild(); });
  }
}

QWidget *SandboxScreen::buildNarrow() {
  const double W = width();
  compact_ = W < kCompactBelow;
  auto *scroll = new QScrollArea;
  scroll->setObjectName("sbNarrow");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget;
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(16, 8, 16, 32);
  narrowColumn_ = new QWidget;
  narrowColumn_->setMaximumWidth(kNarrowMax);
  row->addWidget(narrowColumn_);
  auto *v = new QVBoxLayout(narrowColumn_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  chips_ = new StandChips(lang_, session_->stand(), [this](Stand s) {
    QTimer::singleShot(0, this, [this, s] { setStand(s); });
  });
  v->addWidget(chips_);
  v->addWidget(gap(8));
  if (buildPracticumCard()) {
    v->addWidget(card_);
    v->addWidget(gap(8));
  }
  v->addWidget(buildBoardCard(false));
  bench_ = new QWidget;
  bench_->setObjectName("sandboxBench");
  auto *bv = new QVBoxLayout(bench_);
  bv->setContentsMargins(0, 0, 0, 0);
  bv->setSpacing(0);
  for (BenchItem item : benchItems(session_->stand()))
    if (QWidget *w = buildBenchItem(item)) {
      bv->addWidget(gap(8));
      if (isSidePanel(item)) w->setFixedHeight(sidePanelHeight(session_->stand(), SbLayout::narrow));
      bv->addWidget(w);
    }
  v->addWidget(bench_);
  v->addWidget(gap(8));
  v->addWidget(buildControls(compact_, false));
  v->addWidget(gap(4));
  v->addWidget(buildStatus());
  v->addWidget(gap(8));
  v->addWidget(buildMessageList());
  v->addWidget(gap(8));
  editorBox_->setFill(false);
  v->addWidget(editorBox_);
  v->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

QWidget *SandboxScreen::buildWide() {
  auto *page = new QWidget;
  page->setObjectName("sbWide");
  auto *h = new QHBoxLayout(page);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  h->addWidget(buildExamplesColumn());
  auto *work = new QWidget;
  auto *v = new QVBoxLayout(work);
  v->setContentsMargins(16, 12, 16, 12);
  v->setSpacing(0);
  h->addWidget(work, 1);

  topRow_ = new QWidget;
  auto *top = new QHBoxLayout(topRow_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  leftCol_ = new QWidget;
  auto *lc = new QVBoxLayout(leftCol_);
  lc->setContentsMargins(0, 0, 0, 0);
  lc->setSpacing(0);
  lc->addWidget(buildBoardCard(true));
  bench_ = new QWidget;
  bench_->setObjectName("sandboxBench");
  auto *bv = new QVBoxLayout(bench_);
  bv->setContentsMargins(0, 0, 0, 0);
  for (BenchItem item : benchItems(session_->stand()))
    if (isSidePanel(item))
      if (QWidget *w = buildBenchItem(item)) {
        sidePanel_ = w;
        bv->addWidget(w);
      }
  if (sidePanel_) {
    lc->addWidget(gap(8));
    paneUnder_ = buildMessagePane(false);
    lc->addWidget(paneUnder_);
  }
  lc->addStretch(1);
  top->addWidget(leftCol_);
  top->addSpacing(12);
  if (sidePanel_ && buildPracticumCard()) {
    // The card scrolls together with the side panel under it.
    auto *scroll = new QScrollArea;
    scroll->setObjectName("sbCardScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    auto *iv = new QVBoxLayout(inner);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(0);
    iv->addWidget(card_);
    iv->addWidget(gap(8));
    iv->addWidget(bench_);
    iv->addStretch(1);
    scroll->setWidget(inner);
    cardScroll_ = scroll;
    top->addWidget(scroll, 1);
  } else if (sidePanel_) {
    top->addWidget(bench_, 1);
  } else {
    delete bench_;
    bench_ = nullptr;
    top->addWidget(buildMessagePane(true), 1);
  }
  v->addWidget(topRow_);
  v->addWidget(gap(8));
  compact_ = false;
  v->addWidget(buildControls(false, true));
  v->addWidget(gap(4));
  v->addWidget(buildStatus());
  v->addWidget(gap(8));
  editorBox_->setFill(true);
  v->addWidget(editorBox_, 1);
  return page;
}

QWidget *SandboxScreen::buildSplit() {
  const double a = splitWorkWidth(width());
  compact_ = splitLeft(a, kind_, session_->split) < kCompactBelow;
  auto *page = new QWidget;
  page->setObjectName(kind_ == SbLayout::scope ? "sbWideScope" : kind_ == SbLayout::mos ? "sbWideMos" : "sbWideLab3");
  auto *h = new QHBoxLayout(page);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  if (columnShown_) h->addWidget(buildExamplesColumn());
  auto *work = new QWidget;
  auto *wh = new QHBoxLayout(work);
  wh->setContentsMargins(16, 12, 16, 12);
  wh->setSpacing(0);
  h->addWidget(work, 1);

  leftCol_ = new QWidget;
  auto *lc = new QVBoxLayout(leftCol_);
  lc->setContentsMargins(0, 0, 0, 0);
  lc->setSpacing(0);
  lc->addWidget(buildBoardCard(false));
  lc->addWidget(gap(8));
  lc->addWidget(buildControls(compact_, false));
  lc->addWidget(gap(4));
  lc->addWidget(buildStatus());
  lc->addWidget(gap(8));
  editorBox_->setFill(true);
  lc->addWidget(editorBox_, 1);
  wh->addWidget(leftCol_);
  wh->addWidget(new Splitter(
      [this](double d) {
        const double an = splitWorkWidth(width());
        const double L = leftCol_ ? leftCol_->width() : splitLeft(an, kind_, session_->split);
        setSplit(splitAfterDrag(an, L, d));
      },
      [this] { setSplit(std::nullopt); }));

  auto *scroll = new QScrollArea;
  scroll->setObjectName("sbRightColumn");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  bench_ = new QWidget;
  bench_->setObjectName("sandboxBench");
  // It draws nothing of its own: grown or shrunk by a panel in it, only what moved is drawn.
  bench_->setAttribute(Qt::WA_StaticContents);
  auto *bv = new QVBoxLayout(bench_);
  bv->setContentsMargins(0, 0, 0, 0);
  bv->setSpacing(0);
  if (buildPracticumCard()) {
    bv->addWidget(card_);
    bv->addWidget(gap(8));
  }
  for (BenchItem item : benchItems(session_->stand()))
    if (QWidget *w = buildBenchItem(item)) {
      if (isSidePanel(item)) w->setFixedHeight(sidePanelHeight(session_->stand(), kind_));
      bv->addWidget(w);
      bv->addWidget(gap(8));
    }
  bv->addWidget(buildMessageList());
  bv->addStretch(1);
  scroll->setWidget(bench_);
  wh->addWidget(scroll, 1);
  return page;
}

QWidget *SandboxScreen::buildExamplesColumn() {
  auto *col = new QWidget;
  auto *h = new QHBoxLayout(col);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  const L10n l10n(lang_);
  examples_ = new ExamplesColumn(
      l10n, session_->stand(), session_->exampleId,
      [this](Stand s) {
        // Another stand opens; the current one stays as it is.
        if (s != session_->stand()) QTimer::singleShot(0, this, [this, s] { setStand(s); });
      },
      [this](const ::sandbox::SandboxExample &e) {
        QTimer::singleShot(0, this, [this, e] { loadExample(e); });
      },
      practicumTop());
  group_ = static_cast<ui::practicum::PracticumGroup *>(examples_->top());
  if (examplesView_) examples_->restoreView(examplesView_->first, examplesView_->second);
  examples_->setObjectName("sbExamplesColumn");
  examples_->setFixedWidth(kind_ == SbLayout::wide ? kExamplesWidth : splitExamplesWidth(width()));
  h->addWidget(examples_);
  auto *div = new QFrame;
  div->setFixedWidth(1);
  div->setStyleSheet(QStringLiteral("background: %1;").arg(theme::cssColor(theme::current().divider)));
  h->addWidget(div);
  return col;
}

void SandboxScreen::rebuildTheory() {
  delete theoryBtn_;
  theoryBtn_ = new reading::LabTheoryButton(session_->exampleId, session_->stand(), from_, kind_ != SbLayout::narrow);
  theoryBtn_->setObjectName("sbTheoryButton");
  theory_->layout()->addWidget(theoryBtn_);
}

QWidget *SandboxScreen::buildBoardCard(bool zoomable) {
  QFrame *c = card("sbBoardCard");
  auto *v = new QVBoxLayout(c);
  v->setContentsMargins(8, 8, 8, 8);
  boardCard_ = c;
  const Stand st = session_->stand();
  if (st == Stand::i2c || st == Stand::oled || st == Stand::adc) {
    // The lab-3 stands show their bench picture in place of the board.
    lab3View_ = new sandbox_lab3::Lab3View(*session_, lang_);
    v->addWidget(lab3View_);
    return c;
  }
  if (st == Stand::analog) {
    // The analog stand draws its circuit, and for a filter its Bode plot, in place of the board.
    anView_ = new sandbox_analog::AnalogView(session_->analog, L10n(lang_), sandbox_analog::probeList(session_->scope));
    if (kind_ == SbLayout::narrow) {
      v->addWidget(anView_, 0, Qt::AlignTop);
      v->addStretch(1);
    } else {
      auto *scroll = new QScrollArea;
      scroll->setObjectName("anViewScroll");
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
      scroll->setWidget(anView_);
      v->addWidget(scroll, 1);
    }
  } else if (st == Stand::trAmp) {
    // The transistor benches draw their live schematic in place of the board.
    ampView_ = new sandbox_analog_ui::TrAmpView(session_->amp, L10n(lang_), sandbox_analog::probeList(session_->scope));
    v->addWidget(ampView_, 0, Qt::AlignTop);
    v->addStretch(1);
  } else if (st == Stand::mosModes) {
    // The MOSFET stand draws its curves or its reverse-polarity loop in place of the board.
    mosView_ = new sandbox_mos_modes::MosModesView(session_->mosBench, L10n(lang_));
    v->addWidget(mosView_, 0, Qt::AlignTop);
    v->addStretch(1);
  } else if (st == Stand::twoTr) {
    twoView_ = new sandbox_analog_ui::TwoTrView(session_->two, L10n(lang_), sandbox_analog::probeList(session_->scope));
    v->addWidget(twoView_, 0, Qt::AlignTop);
    v->addStretch(1);
  } else if (::sandbox::Lab4Bench::owns(st)) {
    // The lab 4..7 stands show their own picture in place of the board.
    lab4View_ = new sandbox_lab4::Lab4View([this]() -> ::sandbox::Board & { return *session_->board; }, L10n(lang_));
    v->addWidget(lab4View_, 0, Qt::AlignTop);
    v->addStretch(1);
  } else {
    board_ = new BoardView(*session_);
    connect(board_, &BoardView::buttonChanged, this, [this] { refresh(); });
    v->addWidget(board_);
  }
  if (zoomable) {
    const SandboxL10n t(lang_);
    zoomPill_ = new ZoomPill({}, {}, q(t.sbZoomOut()), q(t.sbZoomIn()), c);
    zoomPill_->setObjectName("sbZoomPill");
    new CornerKeeper(c, zoomPill_);
  }
  return c;
}

void SandboxScreen::showSpeedDrag(int position) {
  if (!speed_) return;
  const int index = std::clamp(position, 0, int(::sandbox::kSpeedFactors.size()) - 1);
  speedDrag_->setText(q("×" + ::sandbox::fmtSpeed(::sandbox::kSpeedFactors[size_t(index)])));
  speedDrag_->adjustSize();
  // The handle is 18 wide (the application's slider style); its centre travels over the rest.
  constexpr int kHandle = 18;
  const int x = QStyle::sliderPositionFromValue(speed_->minimum(), speed_->maximum(), index,
                                                std::max(0, speed_->width() - kHandle)) +
                kHandle / 2;
  const QPoint at = speed_->mapTo(this, QPoint(x, 0));
  speedDrag_->move(at.x() - speedDrag_->width() / 2, at.y() - speedDrag_->height() - 6);
  speedDrag_->raise();
  speedDrag_->show();
}

void SandboxScreen::setZoom(double zoom) {
  session_->zoom = kBoardZoomSteps[size_t(zoomStepIndex(zoom))];
  applyGeometry();
}

void SandboxScreen::setSplit(std::optional<double> split) {
  session_->split = split;
  applyGeometry();
}

QWidget *SandboxScreen::buildControls(bool compact, bool oneLine) {
  const SandboxL10n t(lang_);
  auto *box = new QWidget;
  box->setObjectName("sbControls");
  auto *buttons = new QWidget;
  buttons->setObjectName("sbRunBar");
  // In a column the buttons wrap onto a second line rather than overlap when it is narrow.
  QLayout *bh = nullptr;
  if (oneLine) bh = new QHBoxLayout(buttons);
  else bh = new kit::FlowLayout(buttons, 8, 8);
  bh->setContentsMargins(0, 0, 0, 0);
  bh->setSpacing(8);
  auto *run = textIconButton("play_arrow", q(t.sbRun()), true);
  run->setObjectName("sbRun");
  auto *step = textIconButton("redo", q(t.sbStep()), false);
  step->setObjectName("sbStep");
  step->setToolTip(q(t.sbStepTip()));
  QToolButton *stop = nullptr, *reset = nullptr;
  if (compact) {
    stop = new kit::IconButton("stop", q(t.sbStop() + ": " + t.sbStopTip()));
    reset = new kit::IconButton("restart_alt", q(t.sbReset() + ": " + t.sbResetTip()));
  } else {
    stop = textIconButton("stop", q(t.sbStop()), false);
    stop->setToolTip(q(t.sbStopTip()));
    reset = textIconButton("restart_alt", q(t.sbReset()), false);
    reset->setToolTip(q(t.sbResetTip()));
  }
  stop->setObjectName("sbStop");
  reset->setObjectName("sbReset");
  // Run turns into Pause while running: each button takes the width of its widest label so
  // that the row does not shift under the pointer.
  for (QToolButton *b : {run, step, stop, reset}) {
    b->ensurePolished();
    int w = b->sizeHint().width();
    if (b == run) {
      const QString label = b->text();
      b->setText(q(t.sbPause()));
      w = std::max(w, b->sizeHint().width());
      b->setText(label);
    }
    b->setFixedWidth(w);
    bh->addWidget(b);
  }
  connect(run, &QToolButton::clicked, this, &SandboxScreen::runClicked);
  connect(step, &QToolButton::clicked, this, &SandboxScreen::stepClicked);
  connect(stop, &QToolButton::clicked, this, &SandboxScreen::stopClicked);
  connect(reset, &QToolButton::clicked, this, &SandboxScreen::resetClicked);
  run_ = run;
  step_ = step;
  stop_ = stop;
  reset_ = reset;

  auto *speedRow = new QWidget;
  speedRow->setObjectName("sbSpeedRow");
  auto *sh = new QHBoxLayout(speedRow);
  sh->setContentsMargins(0, 0, 0, 0);
  sh->setSpacing(6);
  const auto &sc = theme::current().scheme;
  sh->addWidget(iconLabel("speed", 18, sc.onSurfaceVariant));
  auto *word = textLabel(q(t.sbSpeed()), theme::sansFont(13, theme::currentScale()), sc.onSurfaceVariant);
  sh->addWidget(word);
  speed_ = new QSlider(Qt::Horizontal);
  speed_->setObjectName("sbSpeed");
  speed_->setRange(0, int(::sandbox::kSpeedFactors.size()) - 1);
  speed_->setPageStep(1);
  speed_->setTickPosition(QSlider::TicksBelow);
  speed_->setValue(session_->speed);
  connect(speed_, &QSlider::valueChanged, this, [this](int v) {
    session_->setSpeed(v);
    refresh();
  });
  // While the handle is held, a label above it reads the factor it stands on.
  connect(speed_, &QSlider::sliderPressed, this, [this] { showSpeedDrag(speed_->sliderPosition()); });
  connect(speed_, &QSlider::sliderMoved, this, &SandboxScreen::showSpeedDrag);
  connect(speed_, &QSlider::sliderReleased, speedDrag_, &QWidget::hide);
  sh->addWidget(speed_, 1);
  speedLabel_ = new QLabel;
  speedLabel_->setFixedWidth(theme::scaled(44, theme::currentScale()));
  speedLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setLabelStyle(speedLabel_, theme::sansFont(13, theme::currentScale(), QFont::DemiBold));
  sh->addWidget(speedLabel_);

  if (oneLine) {
    // The speed row goes under the buttons when the line has no room for both.
    auto *h = new kit::FlowLayout(box, 16, 4);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(buttons);
    speedRow->setFixedWidth(360);
    h->addWidget(speedRow);
  } else {
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(buttons);
    v->addWidget(speedRow);
  }
  return box;
}

QWidget *SandboxScreen::buildStatus() {
  auto *box = new QWidget;
  box->setObjectName("sbStatus");
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  const auto &sc = theme::current().scheme;
  auto *line = new QHBoxLayout;
  line->setSpacing(8);
  dot_ = new Dot;
  line->addWidget(dot_, 0, Qt::AlignVCenter);
  // The time's mark comes from the icon font: the monospace font has no stopwatch.
  auto *time = new QHBoxLayout;
  time->setSpacing(3);
  statusTimer_ = iconLabel("timer", 14, sc.onSurface);
  time->addWidget(statusTimer_, 0, Qt::AlignVCenter);
  // It changes every frame and may be selected: a line label draws it without a document.
  status_ = new kit::LineLabel;
  status_->setObjectName("sbStatusLine");
  setLabelStyle(status_, theme::monoFont(12.5, theme::currentScale()), sc.onSurface);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  time->addWidget(status_);
  time->addStretch(1);
  line->addLayout(time, 1);
  v->addLayout(line);
  auto note = [&](const char *name, uint32_t color) {
    auto *l = new kit::WrapLabel;
    l->setObjectName(name);
    setLabelStyle(l, theme::sansFont(12, theme::currentScale()), color);
    l->setContentsMargins(17, 4, 0, 0);
    l->setWordWrap(true);
    l->hide();
    v->addWidget(l);
    return l;
  };
  const SandboxL10n t(lang_);
  lagNote_ = note("sbLagging", sc.onSurfaceVariant);
  lagNote_->setText(q(t.sbLagging()));
  // The note comes and goes while a program runs: its line stays reserved so the editor
  // below does not jump.
  QSizePolicy lagPolicy = lagNote_->sizePolicy();
  lagPolicy.setRetainSizeWhenHidden(true);
  lagNote_->setSizePolicy(lagPolicy);
  editedNote_ = note("sbEdited", sc.tertiary);
  editedNote_->setText(q(t.sbEdited()));
  return box;
}

QWidget *SandboxScreen::buildMessageList() {
  const SandboxL10n t(lang_);
  msgList_ = new QWidget;
  msgList_->setObjectName("sbMessages");
  auto *v = new QVBoxLayout(msgList_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  auto *tiles = new QWidget;
  msgTiles_ = new QVBoxLayout(tiles);
  msgTiles_->setContentsMargins(0, 0, 0, 0);
  msgTiles_->setSpacing(6);
  v->addWidget(tiles);
  clear_ = new QPushButton(q(t.sbClear()));
  clear_->setObjectName("sbClearMessages");
  clear_->setFlat(true);
  {
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(kit::iconFont(18));
    p.setPen(theme::qcolor(theme::current().scheme.primary));
    p.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, kit::iconGlyph("clear_all"));
    p.end();
    clear_->setIcon(QIcon(pm));
    clear_->setIconSize(QSize(18, 18));
  }
  clear_->setCursor(Qt::PointingHandCursor);
  connect(clear_, &QPushButton::clicked, this, [this] {
    session_->clearMessages();
    refresh();
  });
  v->addWidget(clear_, 0, Qt::AlignRight);
  // The button sentence only where the picture draws the PB12 button.
  startHint_ = new kit::WrapLabel(q(session_->stand() == Stand::leds ? t.sbNoMessages()
                                                                      : t.s("Нажмите «Запустить».", "Press Run.")));
  startHint_->setObjectName("sbStartHint");
  startHint_->setWordWrap(true);
  setLabelStyle(startHint_, theme::sansFont(13, theme::currentScale()), theme::current().scheme.onSurfaceVariant);
  v->addWidget(startHint_);
  return msgList_;
}

QWidget *SandboxScreen::buildMessagePane(bool withCard) {
  QFrame *c = card("sbMessagePane");
  auto *cv = new QVBoxLayout(c);
  cv->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto *inner = new QWidget;
  auto *v = new QVBoxLayout(inner);
  v->setContentsMargins(10, 10, 10, 10);
  v->setSpacing(0);
  if (withCard && buildPracticumCard()) {
    v->addWidget(card_);
    v->addWidget(gap(8));
  }
  standHint_ = new kit::WrapLabel(q(SandboxL10n(lang_).standHint(session_->stand())));
  standHint_->setObjectName("sbStandHint");
  standHint_->setWordWrap(true);
  setLabelStyle(standHint_, theme::sansFont(13, theme::currentScale(), QFont::DemiBold));
  v->addWidget(standHint_);
  v->addWidget(gap(6));
  v->addWidget(buildMessageList());
  v->addStretch(1);
  scroll->setWidget(inner);
  cv->addWidget(scroll);
  pane_ = c;
  return c;
}

QWidget *SandboxScreen::buildBenchItem(BenchItem item) {
  switch (item) {
    case BenchItem::terminal:
      terminal_ = new TerminalPanel(*session_, lang_);
      return terminal_;
    case BenchItem::phone: {
      const bool live = session_->machine && session_->machine->state != ::sandbox::VmState::halted &&
                        session_->machine->state != ::sandbox::VmState::error;
      phone_ = new PhonePanel(
          *session_->board, L10n(lang_), live,
          [this](bool on) {
            phoneConnect(*session_->board, session_->machine.get(), on);
            refresh();
          },
          [this](const std::string &text) {
            phoneSend(*session_->board, session_->machine.get(), text);
            refresh();
          });
      return phone_;
    }
    case BenchItem::canMonitor:
      can_ = new CanMonitorPanel(*session_->board, L10n(lang_), [this] {
        canClear(*session_->board);
        refresh();
      });
      return can_;
    case BenchItem::scope: return buildScopeBench(kind_ == SbLayout::narrow);
    case BenchItem::generator: {
      if (kind_ == SbLayout::narrow) {
        genSummary_ = new GenSummary(session_->gen, lang_, [this] { openGenSheet(); });
        return genSummary_;
      }
      genPanel_ = new GeneratorPanel(session_->gen, *session_->board, lang_, [this] { benchChanged(); });
      return genPanel_;
    }
    case BenchItem::lab3Panel:
      lab3Panel_ = new sandbox_lab3::Lab3Panel(*session_, lang_, [this] { benchChanged(); },
                                               [this](const std::string &ref) { return sectionLink(ref); });
      return lab3Panel_;
    case BenchItem::lab4Panel:
      lab4Panel_ = new sandbox_lab4::Lab4Panel(
          [this] {
            return sandbox_lab4::Lab4Panel::Source{&session_->lab4, session_->board.get(), &session_->scope,
                                                   session_->exampleId};
          },
          L10n(lang_), [this] { benchChanged(); }, [this](const std::string &label) { return sectionLink(label); });
      return lab4Panel_;
    case BenchItem::ampPanel:
      ampPanel_ = new sandbox_analog_ui::TrAmpPanel(session_->amp, session_->scope, *session_->board, L10n(lang_),
                                                    [this] { benchChanged(); });
      return ampPanel_;
    case BenchItem::twoPanel:
      twoPanel_ = new sandbox_analog_ui::TwoTrPanel(session_->two, session_->scope, *session_->board, L10n(lang_),
                                                    [this] { benchChanged(); });
      return twoPanel_;
    case BenchItem::anPanel:
      anPanel_ = new sandbox_analog::AnalogPanel(
          session_->analog, session_->scope, [this]() -> ::sandbox::Board & { return *session_->board; }, L10n(lang_),
          [this] { benchChanged(); });
      return anPanel_;
    case BenchItem::switchPanel:
      swPanel_ = new sandbox_analog_ui::TrSwitchPanel(*session_->board, L10n(lang_), [this] { benchChanged(); });
      return swPanel_;
    case BenchItem::mosPanel: {
      mosPanel_ = new sandbox_analog_ui::MosModesPanel(
          session_->mosBench, L10n(lang_), [this] { mosChanged(); }, mosNote(), [this](const std::string &id) {
            if (const auto *e = ::sandbox::findExample(id)) {
              const ::sandbox::SandboxExample ex = *e;
              QTimer::singleShot(0, this, [this, ex] { loadExample(ex); });
            }
          });
      return mosPanel_;
    }
    // The bench panels of the analog and lab stands join as they land.
    default: return nullptr;
  }
}

QWidget *SandboxScreen::buildScopeBench(bool compact) {
  const SandboxL10n t(lang_);
  QFrame *c = card("sbScopeBench");
  auto *v = new QVBoxLayout(c);
  v->setContentsMargins(10, 10, 10, 10);
  v->setSpacing(0);
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  const auto &sc = theme::current().scheme;
  head->addWidget(iconLabel("monitor", 18, sc.onSurfaceVariant));
  auto *title = textLabel(q(t.sbScope()), theme::sansFont(13.5, theme::currentScale(), QFont::Bold));
  head->addWidget(title, 1);
  v->addLayout(head);
  // What to look at: the note of the loaded example's preset.
  scopeNoteBox_ = new QWidget;
  auto *nv = new QVBoxLayout(scopeNoteBox_);
  nv->setContentsMargins(0, 8, 0, 0);
  auto *box = new QFrame;
  box->setObjectName("sbScopeNote");
  QColor tint = theme::qcolor(sc.secondaryContainer);
  tint.setAlphaF(0.6f);
  box->setStyleSheet(QStringLiteral("QFrame#sbScopeNote { background: %1; border-radius: 8px; }")
                         .arg(tint.name(QColor::HexArgb)));
  auto *bl = new QVBoxLayout(box);
  bl->setContentsMargins(10, 7, 10, 7);
  scopeNoteText_ = new kit::WrapLabel;
  scopeNoteText_->setWordWrap(true);
  scopeNoteText_->setTextFormat(Qt::RichText);
  setLabelStyle(scopeNoteText_, theme::sansFont(12.5, theme::currentScale()));
  bl->addWidget(scopeNoteText_);
  nv->addWidget(box);
  v->addWidget(scopeNoteBox_);
  updateScopeNote();
  auto changed = [this] { benchChanged(); };
  v->addWidget(gap(8));
  scopeScreen_ = new ScopeScreen(session_->scope, lang_, changed, *session_->board);
  v->addWidget(scopeScreen_);
  v->addWidget(gap(8));
  scopeKeys_ = new ScopeKeys(session_->scope, *session_->board, lang_, changed,
                             compact ? std::function<void()>([this] { openScopeSheet(); }) : std::function<void()>());
  v->addWidget(scopeKeys_);
  v->addWidget(gap(8));
  scopeMeas_ = new ScopeMeasureView(session_->scope);
  v->addWidget(scopeMeas_);
  if (!compact) {
    auto *div = new QFrame;
    div->setFixedHeight(18);
    div->setFrameShape(QFrame::HLine);
    div->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(sc.outlineVariant)));
    v->addWidget(div);
    scopeControls_ = new ScopeControls(session_->scope, *session_->board, lang_, changed);
    v->addWidget(scopeControls_);
  }
  v->addWidget(gap(8));
  auto *model = new kit::WrapLabel(q(SandboxGenBusL10n(lang_).sbScopeModelBus()));
  model->setObjectName("sbScopeModel");
  model->setWordWrap(true);
  setLabelStyle(model, theme::sansFont(11, theme::currentScale()), sc.onSurfaceVariant);
  v->addWidget(model);
  scopeBench_ = c;
  return c;
}

void SandboxScreen::updateScopeNote() {
  if (!scopeNoteBox_) return;
  const auto &presets = ::sandbox::scopePresets();
  auto it = session_->exampleId ? presets.find(*session_->exampleId) : presets.end();
  // The note reads the example's bench: once the circuit differs (a practicum task's own
  // values, a chip the user picked) its figures would contradict the trace.
  if (::sandbox::frame::circuitCfg(*session_) != exampleBench_) it = presets.end();
  const bool shown = it != presets.end();
  // Hidden by a bench edit, the note keeps its room: the column does not move under the
  // pointer that pressed the chip.
  QSizePolicy sp = scopeNoteBox_->sizePolicy();
  if (shown || scopeNoteBox_->isVisible()) sp.setRetainSizeWhenHidden(!shown);
  scopeNoteBox_->setSizePolicy(sp);
  scopeNoteBox_->setVisible(shown);
  if (!shown) return;
  const SandboxL10n t(lang_);
  scopeNoteText_->setText(QStringLiteral("<b>%1: </b>%2")
                              .arg(q(t.sbLookAt()).toHtmlEscaped(),
                                   q(lang_ == Lang::ru ? it->second.ru : it->second.en).toHtmlEscaped()));
}

std::vector<int> SandboxScreen::boardProbes() const {
  const Stand s = session_->stand();
  if (s != Stand::scope && s != Stand::trSwitch) return {};
  std::vector<int> out;
  for (const auto &ch : session_->scope.channels) {
    int id = ch.on ? ch.probe : -1;
    // Only pins are marked on the board; circuit nodes belong to the switch stand's view.
    if (s == Stand::scope && id > 47) id = -1;
    out.push_back(id);
  }
  return out;
}

namespace {

// A scrolling sheet around one bench panel, side pixels in from the edges. A change in it
// shows the new setting in the sheet first, then in the screen behind it.
template <class Panel, class Make>
void showPanelSheet(QWidget *host, const char *name, int side, Make make, std::function<void()> benchChanged) {
  auto *scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *inner = new QWidget;
  auto *v = new QVBoxLayout(inner);
  v->setContentsMargins(side, 0, side, 24);
  auto holder = std::make_shared<QPointer<Panel>>();
  Panel *panel = make([holder, benchChanged = std::move(benchChanged)] {
    if (*holder) (*holder)->refresh();
    benchChanged();
  });
  *holder = panel;
  v->addWidget(panel);
  scroll->setWidget(inner);
  scroll->setObjectName(name);
  kit::SheetOptions opt;
  opt.maxHeightFactor = 0.75;
  opt.handle = true;
  kit::BottomSheet::showModal(host, scroll, {}, opt);
}

}  // namespace

void SandboxScreen::openScopeSheet() {
  showPanelSheet<ScopeControls>(
      this, "sbScopeSheet", 16,
      [this](std::function<void()> changed) {
        return new ScopeControls(session_->scope, *session_->board, lang_, std::move(changed));
      },
      [this] { benchChanged(); });
}

void SandboxScreen::openGenSheet() {
  showPanelSheet<GeneratorPanel>(
      this, "sbGenSheet", 8,
      [this](std::function<void()> changed) {
        return new GeneratorPanel(session_->gen, *session_->board, lang_, std::move(changed));
      },
      [this] { benchChanged(); });
}

// ---------------- commands ----------------

void SandboxScreen::startTicker() {
  if (session_->running) {
    clock_.start();
    if (!ticker_->isActive()) ticker_->start();
  } else {
    ticker_->stop();
  }
}

void SandboxScreen::frame(int64_t elapsedUs, bool timed) {
  // The ticker's frames keep the window answering: past their time the board waits. Frames
  // given by hand run whole.
  session_->frameClock = timed ? &SandboxSession::wallClockUs : nullptr;
  session_->onTick(elapsedUs);
  showFrame();
}

void SandboxScreen::showFrame() {
  if (!session_->running) ticker_->stop();
  refresh();
}

void SandboxScreen::runClicked() {
  session_->run();
  startTicker();
  refresh();
}

void SandboxScreen::stepClicked() {
  ticker_->stop();
  session_->step();
  refresh();
  // A step shows the line it stopped at.
  if (editor_) editor_->showLine(editor_->currentLine());
}

void SandboxScreen::resetClicked() {
  ticker_->stop();
  session_->reset();
  startTicker();
  refresh();
}

void SandboxScreen::stopClicked() {
  ticker_->stop();
  session_->stop();
  refresh();
}

void SandboxScreen::benchChanged() {
  session_->benchChanged();
  refreshBench();
  refresh();
}

void SandboxScreen::refreshBench() {
  // Settings that only change on a user action or a preset.
  if (scopeControls_) scopeControls_->refresh();
  if (genPanel_) genPanel_->refresh();
  if (genSummary_) genSummary_->refresh();
  updateScopeNote();
}

std::optional<std::string> SandboxScreen::mosNote() const {
  if (!session_->exampleId) return std::nullopt;
  const auto &presets = ::sandbox::mosModesSetups();
  const auto it = presets.find(*session_->exampleId);
  if (it == presets.end()) return std::nullopt;
  return lang_ == Lang::ru ? it->second.noteRu : it->second.noteEn;
}

void SandboxScreen::afterStandChange() {
  loadEditor();
  // An example sets its stand's bench up anew, also on the stand that stays: every panel,
  // picture and note is built again from that setup (the examples column keeps its view).
  rebuild();
  if (session_->saveDue()) saveTimer_->start();
}

void SandboxScreen::setStand(Stand s) {
  ticker_->stop();
  saveTimer_->stop();
  // The same stand chosen again opens it afresh on a new board.
  session_->setStand(s);
  afterStandChange();
}

void SandboxScreen::loadExample(const ::sandbox::SandboxExample &e) {
  ticker_->stop();
  const bool undo = session_->loadExample(e);
  // The open task's card goes with it.
  afterStandChange();
  if (group_) group_->setOpenId(session_->taskId);
  if (undo) showUndo();
}

QWidget *SandboxScreen::practicumTop(std::function<void()> close) {
  auto *g = new ui::practicum::PracticumGroup(
      L10n(lang_), session_->taskId,
      [this, close](const ::practicum::PracticumTask &task) {
        if (close) close();
        const ::practicum::PracticumTask *t = &task;
        QTimer::singleShot(0, this, [this, t] { loadTask(*t); });
      },
      prefs_);
  g->setObjectName("practicumGroup");
  // A layout rebuilt keeps the list as the user left it; a newly opened task expands it.
  const bool newTask = session_->taskId && session_->taskId != groupTask_;
  if (groupOpen_ && !newTask) g->keepOpen(*groupOpen_);
  groupTask_ = session_->taskId;
  return g;
}

ui::practicum::PracticumCard *SandboxScreen::buildPracticumCard() {
  card_ = nullptr;
  if (!session_->taskId || session_->taskStand != session_->stand()) return nullptr;
  const ::practicum::PracticumTask *task = ::practicum::findTask(*session_->taskId);
  if (!task) return nullptr;
  card_ = new ui::practicum::PracticumCard(
      *task, L10n(lang_), [this] { return ::practicum::prCtx(*session_); },
      [this] { QTimer::singleShot(0, this, [this] { closeTask(); }); }, sectionLink(task->section));
  return card_;
}

void SandboxScreen::loadTask(const ::practicum::PracticumTask &task) {
  ticker_->stop();
  const bool undo = ::practicum::openTask(*session_, task);
  loadEditor();
  rebuild();
  if (session_->saveDue()) saveTimer_->start();
  if (undo) showUndo();
}

void SandboxScreen::closeTask() {
  if (!session_->taskId) return;
  session_->closeTask();
  rebuild();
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
               if (self->examples_) self->examples_->refresh(self->session_->stand(), self->session_->exampleId);
               self->rebuildTheory();
               self->refresh();
               if (self->session_->saveDue()) self->saveTimer_->start();
             });
}

void SandboxScreen::openExamplesSheet() {
  const L10n l10n(lang_);
  auto sheet = std::make_shared<QPointer<kit::BottomSheet>>();
  auto close = [sheet] {
    if (*sheet) (*sheet)->dismiss();
  };
  auto *col = new ExamplesColumn(
      l10n, session_->stand(), session_->exampleId,
      [this, close](Stand s) {
        // Also the current stand: it opens afresh on a new board.
        close();
        QTimer::singleShot(0, this, [this, s] { setStand(s); });
      },
      [this, close](const ::sandbox::SandboxExample &e) {
        close();
        QTimer::singleShot(0, this, [this, e] { loadExample(e); });
      },
      practicumTop(close));
  col->setObjectName("sbExamplesSheet");
  col->setFixedHeight(int(std::lround(height() * 0.8)));
  kit::SheetOptions opt;
  opt.maxHeightFactor = 0.9;
  opt.handle = true;
  *sheet = kit::BottomSheet::showModal(this, col, {}, opt);
}

void SandboxScreen::remark() { ui::sb::remark(this, L10n(lang_), session_->stand(), session_->exampleId); }

std::function<void()> SandboxScreen::sectionLink(const std::string &ref) const {
  return ui::sb::sectionLink(const_cast<SandboxScreen *>(this), appRepository(), ref);
}

// ---------------- refresh ----------------

void SandboxScreen::warmFonts() {
  // The sizes and weights the screen's panels, readouts and pictures are set in.
  const double sc = theme::currentScale();
  std::vector<QFont> fonts;
  for (double px : {9.5, 11.0, 11.5, 12.0, 12.5, 13.0, 13.5, 14.0}) {
    for (int w : {QFont::Normal, QFont::DemiBold, QFont::Bold}) fonts.push_back(theme::sansFont(px, sc, w));
    QFont mono = theme::monoFont(px, sc);
    fonts.push_back(mono);
    mono.setBold(true);
    fonts.push_back(mono);
    // A readout's value span: the mono family over the label's font, without the hint.
    QFont span(QString::fromLatin1(theme::kMonoFamily));
    span.setPixelSize(theme::scaled(px, sc));
    span.setWeight(QFont::Bold);
    fonts.push_back(span);
  }
  // The pictures' and plots' small print (axes, tags, scales), drawn in whole pixels without
  // the screen's scale, and the editor gutter's marks: first drawn in the frames after Run.
  for (const char *family : {theme::kSansFamily, theme::kMonoFamily})
    for (int px : {9, 10, 11, 12})
      for (int w : {QFont::Normal, QFont::Bold, QFont::ExtraBold}) {
        QFont f(QString::fromLatin1(family));
        f.setPixelSize(px);
        f.setWeight(QFont::Weight(w));
        fonts.push_back(f);
      }
  fonts.push_back(kit::iconFont(12));
  kit::warmFonts(fonts);
  // A readout's digits, in the fonts its values are set in.
  std::vector<QFont> readouts;
  for (double px : {11.5, 12.0, 12.5, 13.0}) {
    QFont mono = theme::monoFont(px, sc);
    readouts.push_back(mono);
    QFont span(QString::fromLatin1(theme::kMonoFamily));
    span.setPixelSize(theme::scaled(px, sc));
    span.setWeight(QFont::Bold);
    readouts.push_back(span);
  }
  kit::warmGlyphs(readouts, QStringLiteral("0123456789.,:-+/%() "));
}

void SandboxScreen::refresh() {
  if (!built_) return;
  const SandboxL10n t(lang_);
  SandboxSession &s = *session_;
  const auto &sc = theme::current().scheme;
  if (run_) {
    run_->setText(q(s.running ? t.sbPause() : t.sbRun()));
    // A new icon lays out the whole run bar: it is drawn only when the look it shows changes.
    const QString iconKey = QStringLiteral("%1:%2").arg(int(s.running)).arg(sc.onPrimary);
    auto *tb = qobject_cast<QToolButton *>(run_);
    if (tb && tb->property("iconFor").toString() != iconKey) {
      tb->setProperty("iconFor", iconKey);
      QPixmap pm(36, 36);
      pm.setDevicePixelRatio(2);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setFont(kit::iconFont(18));
      p.setPen(theme::qcolor(sc.onPrimary));
      p.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, kit::iconGlyph(s.running ? "pause" : "play_arrow"));
      p.end();
      tb->setIcon(QIcon(pm));
    }
  }
  if (stop_) stop_->setEnabled(s.machine != nullptr);
  if (speed_ && speed_->value() != s.speed) {
    const QSignalBlocker block(speed_);
    speed_->setValue(s.speed);
  }
  if (speedLabel_) speedLabel_->setText(q("×" + ::sandbox::fmtSpeed(::sandbox::kSpeedFactors[size_t(s.speed)])));
  if (status_) {
    const ::sandbox::StatusLine st = s.status(t);
    QString text = q(st.text);
    // The stopwatch mark is the timer icon beside the line.
    if (text.startsWith(kTimerMark)) text.remove(0, kTimerMark.size());
    status_->setText(text);
    // The line keeps the size its text asks for as its fixed size: a time that keeps its
    // width then repaints the line alone, where a free label lays out the whole window
    // every frame. Digits are all as wide, so the size is asked again only when more
    // than digits change (a selectable label lays its text out as a document to answer).
    QString shape = text;
    for (QChar &c : shape)
      if (c.isDigit()) c = QLatin1Char('0');
    // A running program's line turns between a few shapes ("running", "in a delay"):
    // each one's size is asked once.
    if (statusFitFor_ != status_) {
      statusFitFor_ = status_;
      statusFits_.clear();
      statusShape_.clear();
    }
    if (statusShape_ != shape || status_->minimumSize() != status_->maximumSize()) {
      statusShape_ = shape;
      auto it = statusFits_.constFind(shape);
      if (it == statusFits_.cend()) {
        status_->setMinimumSize(0, 0);
        status_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (statusFits_.size() >= 16) statusFits_.clear();
        it = statusFits_.insert(shape, status_->sizeHint());
      }
      status_->setFixedSize(*it);
    }
    QColor c = theme::qcolor(sc.outline);
    if (st.dot == ::sandbox::StatusLine::Dot::green) c = QColor::fromRgba(0xFF2E7D32);
    if (st.dot == ::sandbox::StatusLine::Dot::error) c = theme::qcolor(sc.error);
    static_cast<Dot *>(dot_)->setColor(c);
    lagNote_->setVisible(st.lagging);
    editedNote_->setVisible(st.edited);
  }
  const ::sandbox::RunMarks marks = s.runMarks();
  editor_->setMarks(marks.current, marks.errors, marks.warnings);
  refreshMessages();
  if (terminal_) terminal_->refresh();
  if (phone_ || can_) {
    const bool live = s.machine && s.machine->state != ::sandbox::VmState::halted &&
                      s.machine->state != ::sandbox::VmState::error;
    if (phone_) phone_->refresh(*s.board, live);
    if (can_) can_->refresh(*s.board);
  }
  if (scopeScreen_) scopeScreen_->refresh();
  if (scopeKeys_) scopeKeys_->refresh();
  if (scopeMeas_) scopeMeas_->refresh();
  if (lab3View_) lab3View_->refresh();
  if (lab3Panel_) lab3Panel_->refresh();
  if (lab4View_) lab4View_->refresh();
  if (lab4Panel_) lab4Panel_->refresh();
  if (ampPanel_) ampPanel_->refresh();
  if (twoPanel_) twoPanel_->refresh();
  if (ampView_) ampView_->refresh(sandbox_analog::probeList(session_->scope));
  if (twoView_) twoView_->refresh(sandbox_analog::probeList(session_->scope));
  if (anPanel_) anPanel_->refresh();
  if (anView_) {
    anView_->refresh(sandbox_analog::probeList(session_->scope));
    // A circuit of another group changes the picture's height.
    if (kind_ == SbLayout::narrow && boardCard_ && boardCard_->height() !=
                          int(std::lround(sandbox_analog::pictureHeight(session_->analog, boardCard_->width() - 16) + 16)))
      applyGeometry();
  }
  if (board_) {
    std::vector<int> probes = boardProbes();
    if (probes != board_->probes()) board_->setProbes(std::move(probes));
    board_->update();
    // The switch view and panel bring the board's simulation up to its time.
    if (auto *sv = dynamic_cast<sandbox_tr_switch::TrSwitchBoardView *>(board_->trSwitchView()))
      sv->refresh(board_->probes());
  }
  if (swPanel_) swPanel_->refresh();
  // Rows that came or went are laid out before the frame is painted, which then paints once.
  if (isVisible()) kit::settleLayouts();
}

void SandboxScreen::mosChanged() {
  if (mosPanel_) mosPanel_->rebuildLater();
  if (mosView_) mosView_->refresh();
}

void SandboxScreen::refreshMessages() {
  if (!msgTiles_) return;
  const auto &list = session_->messages;
  const bool live = session_->machine != nullptr;
  auto same = [&] {
    if (list.size() != shownMsgs_.size()) return false;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].kind != shownMsgs_[i].kind || list[i].line != shownMsgs_[i].line || list[i].ru != shownMsgs_[i].ru ||
          list[i].en != shownMsgs_[i].en)
        return false;
    return true;
  };
  if (msgsShown_ && live == shownLive_ && same()) return;
  // A tile whose message stays keeps its widgets: a message that comes while the program
  // runs does not make every tile below it anew.
  std::vector<QWidget *> old;
  for (int i = 0; i < msgTiles_->count(); ++i) old.push_back(msgTiles_->itemAt(i)->widget());
  if (!msgsShown_ || old.size() != tileKeys_.size()) tileKeys_.assign(old.size(), std::string());
  msgsShown_ = true;
  shownMsgs_ = list;
  shownLive_ = live;
  // Newest first.
  std::vector<std::string> keys;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    keys.push_back(std::to_string(int(it->kind)) + ":" + std::to_string(it->line) + ":" + it->ru + "\x1f" + it->en);
  std::vector<int> was = kit::matchRows(tileKeys_, keys);
  // A tile kept only by an empty key (one of unknown message) is made anew.
  for (int &k : was)
    if (k >= 0 && tileKeys_[size_t(k)].empty()) k = -1;
  std::vector<QWidget *> tiles = kit::carried(was, old);
  while (QLayoutItem *it = msgTiles_->takeAt(0)) delete it;
  kit::dropUnkept(was, old);
  const L10n l10n(lang_);
  const bool dark = editor_->dark();
  // After a theme change the tiles start in the old colours and move to the new ones.
  const bool from = tilesDark_.value_or(dark);
  tilesDark_ = dark;
  for (size_t i = 0; i < keys.size(); ++i) {
    const ::sandbox::SbMessage &m = list[list.size() - 1 - i];
    auto *tile = static_cast<MessageTile *>(tiles[i]);
    if (!tile) {
      const int line = int(m.line);
      tile = new MessageTile(m, l10n, from, [this, line] { editor_->goToLine(line); });
    }
    msgTiles_->addWidget(tile);
    tile->setDark(dark);
  }
  tileKeys_ = std::move(keys);
  msgTiles_->parentWidget()->setVisible(!list.empty());
  clear_->setVisible(!list.empty());
  startHint_->setVisible(list.empty() && !live);
  if (standHint_) standHint_->setVisible(list.empty());
}

std::vector<MessageTile *> SandboxScreen::messageTiles() const {
  std::vector<MessageTile *> out;
  if (!msgTiles_) return out;
  for (int i = 0; i < msgTiles_->count(); ++i)
    if (auto *t = qobject_cast<MessageTile *>(msgTiles_->itemAt(i)->widget())) out.push_back(t);
  return out;
}

namespace {

const screens::Register reg(screens::ScreenId::sandbox, [](const screens::ScreenArgs &a) -> QWidget * {
  AppState *st = App::instance();
  base::PrefStore *prefs = st ? &st->repo().prefs() : nullptr;
  const Lang lang = st ? st->lang() : Lang::ru;
  return new SandboxScreen(prefs, lang, theme::current().dark(), a.ex, a.from);
});

}  // namespace

}  // namespace ui::sb
