/*
 * A practice-task card: statement, answer boxes, hints, a verdict and a worked explanation,
 * rebuilt for each new task. build() lays out the widgets for the current task and ends in
 * refresh(), which brings visibility, texts and the lazily made boxes in line with a few state
 * fields (busy_, hintsShown_, verdict_, reviewOpen_). User actions change those fields and call
 * refresh() again, and so does the shared progress store through a listener held for the card's
 * lifetime. A check takes two steps: check() marks the card busy and starts a timer, then
 * finishCheck() collects the answers, runs the check and records a pass. The window can process
 * events during that run, so the task id and a guarded pointer decide whether the verdict still
 * belongs to this card.
 */
#include "ui/practicum/practicum_card.h"

#include "ui/kit/focus_keeper.h"

#include <QCoreApplication>
#include <QDoubleValidator>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

#include "base/utf.h"
#include "practicum/host.h"
#include "practicum/progress.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/practicum_texts.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/practicum/practicum_group.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace ui::practicum {

using ui::sb::setLabelStyle;

namespace {

// Each answer cell has this fixed width, so the flow layout wraps whole cells and the boxes line
// up in columns.
constexpr int kBoxWidth = 168;
// Window width in pixels from which the solved badge shows its word beside the tick: at 479 only
// the tick is left, at 480 the text appears.
constexpr int kBadgeTextFrom = 480;

// Passes the length explicitly, so the conversion doesn't stop at an embedded zero byte.
QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool dark() { return theme::current().dark(); }

// A background and the text colour meant to be read on it; the two are picked together for the
// light or the dark theme.
struct Tone {
  theme::Argb bg, fg;
};
Tone okTone() { return dark() ? Tone{0xFF1B3A1Fu, 0xFFA5D6A7u} : Tone{0xFFE8F5E9u, 0xFF1B5E20u}; }
Tone failTone() { return dark() ? Tone{0xFF3E1A1Au, 0xFFEF9A9Au} : Tone{0xFFFFEBEEu, 0xFFB71C1Cu}; }

// Makes a label that draws one icon-font character. A font set by an ancestor's style sheet would
// override setFont, so family and size are repeated in the label's own sheet.
QLabel *glyph(std::string_view name, int px, theme::Argb color) {
  auto *l = new QLabel(kit::iconGlyph(name));
  l->setFont(kit::iconFont(px));
  l->setStyleSheet(QStringLiteral("QLabel { font-family: \"%1\"; font-size: %2px; color: %3; }")
                       .arg(kit::iconFamily())
                       .arg(px)
                       .arg(theme::cssColor(color)));
  return l;
}

QLabel *wrapped(const QString &text, const QFont &font, theme::Argb color = 0) {
  auto *l = new QLabel(text);
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setLabelStyle(l, font, color);
  return l;
}

// Paints the icon character into a pixmap, because a button takes a QIcon. The colour is fixed at
// that moment: onPrimary for a filled button, primary for an outlined one, so a different look
// needs a new icon.
QIcon glyphIcon(std::string_view icon, bool filled) {
  QPixmap pm(18, 18);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setFont(kit::iconFont(18));
  p.setPen(theme::qcolor(filled ? theme::current().scheme.onPrimary : theme::current().scheme.primary));
  p.drawText(pm.rect(), Qt::AlignCenter, kit::iconGlyph(icon));
  return QIcon(pm);
}

// Builds a filled or an outlined button. The filled style alone has a disabled look, which fits
// its one use here: refresh() disables the Check button during a run, while the outlined ones are
// shown or hidden instead.
QPushButton *button(std::string_view icon, const QString &text, bool filled) {
  auto *b = new QPushButton(text);
  b->setCursor(Qt::PointingHandCursor);
  b->setIcon(glyphIcon(icon, filled));
  const auto &sc = theme::current().scheme;
  b->setStyleSheet(
      filled ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                              " padding: 6px 16px; } QPushButton:disabled { background: %3; color: %4; }")
                   .arg(theme::cssColor(sc.primary), theme::cssColor(sc.onPrimary), theme::cssColor(sc.outlineVariant),
                        theme::cssColor(sc.onSurfaceVariant))
             : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                              " border-radius: 18px; padding: 6px 14px; }")
                   .arg(theme::cssColor(sc.primary), theme::cssColor(sc.outline)));
  return b;
}

// A box holding its own colours: a tinted, rounded frame with an icon and a text.
QFrame *toneBox(const char *name, std::string_view icon, theme::Argb bg, theme::Argb fg, QLabel *text) {
  auto *f = new QFrame;
  f->setObjectName(name);
  // The selector names the object because QLabel derives from QFrame: a bare QFrame rule would
  // also paint this background and rounding behind the icon and the text inside.
  f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                       .arg(QString::fromLatin1(name), theme::cssColor(bg)));
  auto *h = new QHBoxLayout(f);
  h->setContentsMargins(10, 8, 10, 8);
  h->setSpacing(8);
  h->addWidget(glyph(icon, 18, fg), 0, Qt::AlignTop);
  h->addWidget(text, 1);
  return f;
}

}  // namespace

// Shows one verdict and keeps no reference to it: the tone, icon and text are taken here, so a
// changed verdict needs a new box, which PracticumCard::refresh() makes.
VerdictBox::VerdictBox(const ::practicum::PrVerdict &v, const L10n &l10n, QWidget *parent) : QFrame(parent) {
  setObjectName("prVerdict");
  const PracticumL10n t(l10n);
  const bool ru = l10n.lang == Lang::ru;
  const Tone tone = v.ok ? okTone() : failTone();
  setStyleSheet(QStringLiteral("QFrame#prVerdict { background: %1; border-radius: 10px; }").arg(theme::cssColor(tone.bg)));
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(10, 8, 10, 8);
  h->setSpacing(8);
  h->addWidget(glyph(v.ok ? "check_circle" : "cancel", 20, tone.fg), 0, Qt::AlignTop);
  const std::string head = v.ok ? t.prOk() : t.prNotYet();
  // The label is rich text for the bold heading, so both parts are escaped; otherwise a message
  // such as "x < 5" could be read as the start of a tag.
  text_ = new QLabel(QStringLiteral("<b>%1</b> %2").arg(q(head).toHtmlEscaped(), q(ru ? v.ru : v.en).toHtmlEscaped()));
  text_->setObjectName("prVerdictText");
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::RichText);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setLabelStyle(text_, theme::sansFont(13, theme::currentScale()), tone.fg);
  h->addWidget(text_, 1);
}

// Returns the message as the reader sees it. The label holds markup, so it goes through a text
// document that drops the tags and resolves the entities: "<b>Yes</b> 3 &lt; 5" gives "Yes 3 < 5".
QString VerdictBox::text() const {
  QTextDocument d;
  d.setHtml(text_->text());
  return d.toPlainText();
}

// The task is kept by address, not copied, so it must outlive the card or be replaced through
// setTask() first. The ctx function is stored and called anew for each check.
PracticumCard::PracticumCard(const ::practicum::PracticumTask &task, const L10n &l10n, CtxFn ctx,
                             std::function<void()> onClose, std::function<void()> onSection, QWidget *parent)
    : QFrame(parent),
      task_(&task),
      l10n_(l10n),
      ctx_(std::move(ctx)),
      onClose_(std::move(onClose)),
      onSection_(std::move(onSection)) {
  setObjectName("practicumCard");
  const auto &th = theme::current();
  setStyleSheet(QStringLiteral("QFrame#practicumCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                    .arg(theme::cssColor(th.card), theme::cssColor(th.cardBorder)));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(12, 10, 12, 12);
  layout_->setSpacing(0);
  // The listener captures this and calls refresh(), so it must be removed in the destructor; it
  // also lets the badge and review button follow a solve recorded elsewhere.
  listener_ = ::practicum::practicumProgress().listen([this] { refresh(); });
  build();
}

PracticumCard::~PracticumCard() { ::practicum::practicumProgress().unlisten(listener_); }

// Switches the card to another task, dropping answers, hints, verdict and busy state. The same id
// keeps all of that and just takes the new address and callback, so a caller may pass the current
// task again without wiping typed answers. A check still waiting for the old task is recognised by
// its id in finishCheck().
void PracticumCard::setTask(const ::practicum::PracticumTask &task, std::function<void()> onSection) {
  onSection_ = std::move(onSection);
  if (task.id == task_->id) {
    task_ = &task;
    return;
  }
  task_ = &task;
  hintsShown_ = 0;
  verdict_.reset();
  busy_ = false;
  reviewOpen_ = false;
  build();
}

// Replaces the whole content with fresh widgets for the current task. The old content is deleted
// later rather than at once, since the call may come from a signal of a widget inside it.
void PracticumCard::build() {
  if (content_) {
    layout_->removeWidget(content_);
    content_->deleteLater();
  }
  // These point into the content being discarded. refresh() tests verdictBox_ and reviewPanel_ for
  // null to decide what to remove or create, so they must be cleared before it runs.
  boxes_.clear();
  verdictBox_ = nullptr;
  reviewPanel_ = nullptr;
  content_ = new QWidget;
  layout_->addWidget(content_);
  const PracticumL10n t(l10n_);
  const SandboxL10n st(l10n_);
  const bool ru = l10n_.lang == Lang::ru;
  const ::practicum::PracticumTask &task = *task_;
  const auto &sc = theme::current().scheme;
  const theme::Argb acc = accent(dark());
  const double scale = theme::currentScale();
  auto *v = new QVBoxLayout(content_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  // Title line.
  auto *line = new QWidget;
  auto *lh = new QHBoxLayout(line);
  lh->setContentsMargins(0, 0, 0, 0);
  lh->setSpacing(6);
  lh->addWidget(glyph("school", 20, acc), 0, Qt::AlignTop);
  const auto look = ui::sb::standLook(task.stand, sc.brightness);
  const QString sep = QStringLiteral("  ·  ");
  // All the values go into one arg() call, which substitutes in a single pass: a percent sign
  // followed by a digit in a title or stand name isn't taken for another placeholder. The
  // separator is used twice through %3.
  number_ = new QLabel(QStringLiteral("<b style=\"color:%1\">%2</b>%3%4%3<span style=\"font-family:'%5';color:%6\">%7</span> %8")
                           .arg(theme::cssColor(acc), q(t.prTitle()).toHtmlEscaped(), sep,
                                q(t.prNumber(::practicum::taskNumber(task), int(::practicum::practicumTasks().size())))
                                    .toHtmlEscaped(),
                                kit::iconFamily(), theme::cssColor(look.color), ui::sb::standIconGlyph(look.icon),
                                q(st.standName(task.stand)).toHtmlEscaped()));
  number_->setObjectName("prNumber");
  number_->setTextFormat(Qt::RichText);
  number_->setWordWrap(true);
  // Caps the wrapping title at two lines plus 4 pixels; with a line spacing of 17 that is 38
  // pixels. The font must match the one set on the next line.
  number_->setMaximumHeight(QFontMetrics(theme::sansFont(13, scale)).lineSpacing() * 2 + 4);
  setLabelStyle(number_, theme::sansFont(13, scale), sc.onSurfaceVariant);
  lh->addWidget(number_, 1);
  const Tone ok = okTone();
  badge_ = new QFrame;
  badge_->setObjectName("prSolvedBadge");
  badge_->setToolTip(q(t.prDone()));
  badge_->setStyleSheet(QStringLiteral("QFrame#prSolvedBadge { background: %1; border-radius: 11px; }").arg(theme::cssColor(ok.bg)));
  auto *bh = new QHBoxLayout(badge_);
  bh->setContentsMargins(6, 2, 8, 2);
  bh->setSpacing(4);
  bh->addWidget(glyph("check", 16, ok.fg));
  badgeText_ = new QLabel(q(t.prDone()));
  setLabelStyle(badgeText_, theme::sansFont(12, scale, QFont::DemiBold), ok.fg);
  bh->addWidget(badgeText_);
  lh->addWidget(badge_, 0, Qt::AlignTop);
  auto *close = new kit::IconButton("close", q(t.prClose()));
  close->setObjectName("prClose");
  connect(close, &QToolButton::clicked, this, [this] {
    // Calls a copy of the function, so the callable stays alive even if the call destroys the card
    // or replaces the stored one.
    if (auto fn = onClose_) fn();
  });
  lh->addWidget(close, 0, Qt::AlignTop);
  v->addWidget(line);
  v->addSpacing(6);

  // Statement.
  v->addWidget(wrapped(q(task.title(ru)), theme::sansFont(15, scale, QFont::Bold), sc.onSurface));
  v->addSpacing(4);
  v->addWidget(wrapped(q(ru ? task.statementRu : task.statementEn), theme::sansFont(13, scale), sc.onSurface));
  v->addSpacing(4);
  // Answer fields take precedence: a task that has them gets the measuring note even if it is also
  // a code task.
  const std::string note = !task.fields.empty() ? t.prMeasureNote() : task.codeTask() ? t.prCodeNote() : t.prAchieveNote();
  note_ = wrapped(q(note), theme::sansFont(12, scale), sc.onSurfaceVariant);
  note_->setObjectName("prNote");
  v->addWidget(note_);

  // Answer boxes.
  if (!task.fields.empty()) {
    v->addSpacing(8);
    auto *boxes = new QWidget;
    auto *flow = new kit::FlowLayout(boxes, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Boxes are appended in field order, and finishCheck() reads them in that order, so texts[i]
    // answers fields[i]. A task without fields passes an empty list.
    for (size_t i = 0; i < task.fields.size(); ++i) {
      const ::practicum::PrField &f = task.fields[i];
      auto *cell = new QWidget;
      cell->setFixedWidth(kBoxWidth);
      auto *cv = new QVBoxLayout(cell);
      cv->setContentsMargins(0, 0, 0, 0);
      cv->setSpacing(2);
      auto *label = new QLabel(q(ru ? f.labelRu : f.labelEn));
      label->setWordWrap(true);
      setLabelStyle(label, theme::sansFont(12, scale), sc.onSurfaceVariant);
      cv->addWidget(label);
      auto *row = new QHBoxLayout;
      row->setSpacing(4);
      if (f.hex) {
        auto *pre = new QLabel(QStringLiteral("0x"));
        setLabelStyle(pre, theme::monoFont(13, scale), sc.onSurfaceVariant);
        row->addWidget(pre);
      }
      auto *edit = new QLineEdit;
      edit->setObjectName("prBox");
      edit->setFont(theme::monoFont(13, scale));
      // Decimal boxes accept spaces and no-break spaces, a typographic minus, a comma or a point,
      // and an exponent: "1 234,5" and "−3.2e-4" pass, "12a" is refused while typing. Every part
      // is optional, so an empty or half-typed number counts as acceptable too; QLineEdit holds
      // back returnPressed for text its validator doesn't accept. Hex boxes have no validator, as
      // this pattern would refuse the digits A to F.
      if (!f.hex)
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[\\s\\x{00A0}]*[-+\\x{2212}]?[0-9\\s\\x{00A0}]*([.,][0-9]*)?([eE][-+\\x{2212}]?[0-9]*)?[\\s\\x{00A0}]*")),
            edit));
      row->addWidget(edit, 1);
      auto *unit = new QLabel(q(ru ? f.unitRu : f.unitEn));
      setLabelStyle(unit, theme::sansFont(12, scale), sc.onSurfaceVariant);
      row->addWidget(unit);
      cv->addLayout(row);
      flow->addWidget(cell);
      boxes_.push_back(edit);
    }
    // Return moves to the next box, and in the last one starts the check. With three boxes,
    // indices 0 and 1 move on and index 2 checks.
    for (size_t i = 0; i < boxes_.size(); ++i)
      connect(boxes_[i], &QLineEdit::returnPressed, this, [this, i] {
        if (i + 1 < boxes_.size()) boxes_[i + 1]->setFocus();
        else check();
      });
    v->addWidget(boxes);
  }

  // Buttons.
  v->addSpacing(10);
  auto *buttons = new QWidget;
  auto *btn = new QHBoxLayout(buttons);
  btn->setContentsMargins(0, 0, 0, 0);
  btn->setSpacing(8);
  check_ = button("checklist", q(t.prCheck()), true);
  check_->setObjectName("prCheck");
  connect(check_, &QPushButton::clicked, this, [this] { check(); });
  hint_ = button("lightbulb", q(t.prHint()), false);
  hint_->setObjectName("prHint");
  connect(hint_, &QPushButton::clicked, this, [this] { showHint(); });
  review_ = button("menu_book", q(t.prReview()), false);
  review_->setObjectName("prReview");
  connect(review_, &QPushButton::clicked, this, [this] { openReview(); });
  btn->addWidget(check_);
  btn->addWidget(hint_);
  btn->addWidget(review_);
  btn->addStretch(1);
  v->addWidget(buttons);
  progress_ = wrapped(QString(), theme::sansFont(12, scale), sc.onSurfaceVariant);
  progress_->setObjectName("prProgress");
  progress_->setContentsMargins(0, 6, 0, 0);
  v->addWidget(progress_);

  // Hints and verdict get empty containers with zero margins, so they take no room until refresh()
  // fills them and sets a top margin of 8.
  auto *hints = new QWidget;
  hints_ = new QVBoxLayout(hints);
  hints_->setContentsMargins(0, 0, 0, 0);
  hints_->setSpacing(6);
  v->addWidget(hints);
  auto *verdict = new QWidget;
  verdictSlot_ = new QVBoxLayout(verdict);
  verdictSlot_->setContentsMargins(0, 0, 0, 0);
  verdictSlot_->setSpacing(0);
  v->addWidget(verdict);
  // Must come last: refresh() uses the badge, buttons, progress line and both containers without
  // testing them for null.
  refresh();
}

void PracticumCard::resizeEvent(QResizeEvent *e) {
  QFrame::resizeEvent(e);
  // Goes by the width of the window, not of the card. The tooltip on the badge still gives the
  // word when the text is hidden.
  if (badgeText_) badgeText_->setVisible(window()->width() >= kBadgeTextFrom);
}

// Brings the widgets in line with the state fields and the progress store. It can be called
// repeatedly: hints are appended as needed, the verdict box is replaced, and the review panel is
// made once per build().
void PracticumCard::refresh() {
  const PracticumL10n t(l10n_);
  const bool ru = l10n_.lang == Lang::ru;
  const ::practicum::PracticumTask &task = *task_;
  const bool solved = ::practicum::practicumProgress().isSolved(task.id);
  const auto &sc = theme::current().scheme;
  const double scale = theme::currentScale();
  badge_->setVisible(solved);
  badgeText_->setVisible(window()->width() >= kBadgeTextFrom);
  check_->setEnabled(!busy_);
  check_->setText(q(busy_ ? t.prChecking() : t.prCheck()));
  progress_->setVisible(busy_);
  // The counts are reset while idle, so the next run starts from zero. During a run they are left
  // alone, because a refresh from the progress listener would otherwise wipe what finishCheck()
  // has just written.
  if (!busy_) progress_->setText(q(t.prProgress(0, 0)));
  // The icon is a painted pixmap, so it is redrawn only when the busy state differs from the one
  // last drawn. After setTask() during a run the flag is still set, and this puts the plain icon
  // back.
  if (busy_ != checkBusyIcon_) {
    checkBusyIcon_ = busy_;
    check_->setIcon(glyphIcon(busy_ ? "hourglass_top" : "checklist", true));
  }
  const int nh = int(task.hints.size());
  // The button goes once every hint is out, and doesn't appear for a task with none. With three
  // hints and one shown, the label is made from 2 and 3, the next hint and the total.
  hint_->setVisible(hintsShown_ < nh);
  hint_->setText(q(hintsShown_ == 0 ? t.prHint() : t.prHintMore(hintsShown_ + 1, nh)));
  review_->setVisible(solved && !reviewOpen_);

  // Hints.
  while (hints_->count() < hintsShown_) {
    const auto &h = task.hints[size_t(hints_->count())];
    auto *text = wrapped(q(ru ? h.first : h.second), theme::sansFont(13, scale), sc.onSurface);
    auto *box = toneBox("prHintBox", "lightbulb", dark() ? 0xFF3A2A10u : 0xFFFFF3E0u, accent(dark()), text);
    if (hints_->count() == 0) hints_->setContentsMargins(0, 8, 0, 0);
    hints_->addWidget(box);
  }

  // Verdict.
  if (verdictBox_) {
    verdictSlot_->removeWidget(verdictBox_);
    verdictBox_->deleteLater();
    verdictBox_ = nullptr;
  }
  if (verdict_) {
    verdictBox_ = new VerdictBox(*verdict_, l10n_);
    verdictSlot_->setContentsMargins(0, 8, 0, 0);
    verdictSlot_->insertWidget(0, verdictBox_);
  }

  // Review.
  const bool showReview = reviewOpen_ && solved;
  // The explanation needs both an open request and a solved task, so setting reviewOpen_ alone
  // doesn't reveal it. The panel is appended below the verdict and stays until the next build().
  if (showReview && !reviewPanel_) {
    reviewPanel_ = new QFrame;
    reviewPanel_->setObjectName("prReviewPanel");
    reviewPanel_->setStyleSheet(QStringLiteral("QFrame#prReviewPanel { background: %1; border-radius: 10px; }")
                                    .arg(theme::cssColor(sc.surfaceContainerHigh)));
    auto *rv = new QVBoxLayout(reviewPanel_);
    rv->setContentsMargins(10, 8, 10, 10);
    rv->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(glyph("menu_book", 18, sc.primary));
    auto *title = new QLabel(q(t.prReview()));
    setLabelStyle(title, theme::sansFont(14, scale, QFont::Bold), sc.onSurface);
    head->addWidget(title, 1);
    rv->addLayout(head);
    rv->addWidget(wrapped(q(ru ? task.explanationRu : task.explanationEn), theme::sansFont(13, scale), sc.onSurface));
    // The English card writes the section's letter in Latin, as the Theory button does.
    const std::string shownSection = ru ? task.section : base::latinLabels(task.section);
    // With a section callback the reference is a link, otherwise plain text. The click reads
    // onSection_ at that moment, so a callback replaced by setTask() for the same task takes
    // effect without a rebuild.
    if (onSection_) {
      auto *link = new QPushButton(q(t.prSection(shownSection)) + QStringLiteral("  →"));
      link->setObjectName("prSectionLink");
      link->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                                         "padding: 4px 0; text-align: left; }")
                              .arg(theme::cssColor(sc.primary)));
      link->setCursor(Qt::PointingHandCursor);
      connect(link, &QPushButton::clicked, this, [this] {
        if (auto fn = onSection_) fn();
      });
      rv->addWidget(link, 0, Qt::AlignLeft);
    } else {
      auto *plain = new QLabel(q(t.prSection(shownSection)));
      plain->setObjectName("prSectionText");
      setLabelStyle(plain, theme::sansFont(13, scale), sc.onSurfaceVariant);
      rv->addWidget(plain);
    }
    static_cast<QVBoxLayout *>(content_->layout())->addSpacing(8);
    content_->layout()->addWidget(reviewPanel_);
  }
}

// Reveals one more hint; the count can't pass the number of hints, which refresh() relies on when
// it indexes the list.
void PracticumCard::showHint() {
  if (hintsShown_ >= int(task_->hints.size())) return;
  ++hintsShown_;
  refresh();
}

// Reopens the explanation of a task solved earlier; after a passed check finishCheck() opens it
// without this.
void PracticumCard::openReview() {
  reviewOpen_ = true;
  refresh();
}

// Starts a check unless one is running; besides the button, Return in the last box leads here, so
// the test of busy_ matters even with the button disabled. The id is copied now, to tell later
// whether the card still shows the task that was asked about.
void PracticumCard::check() {
  if (busy_) return;
  const std::string id = task_->id;
  if (QWidget *f = focusWidget()) {
    // Check is disabled while it runs; the keyboard comes back to it afterwards.
    if (f == check_) kit::refocusWhenEnabled(check_);
    f->clearFocus();
  }
  busy_ = true;
  refresh();
  // The busy state is painted before the check occupies the interface thread.
  QPointer<PracticumCard> self(this);
  // The delay gives the event loop a chance to paint. With the card as context object, the call is
  // dropped if the card is destroyed first.
  QTimer::singleShot(kCheckDelayMs, this, [self, id] {
    if (self) self->finishCheck(id);
  });
}

// Second half of a check. The id comes by value, so it remains usable for storing the result even
// when the card itself is gone.
void PracticumCard::finishCheck(std::string id) {
  // Gone from the screen, or showing another task: nothing is run or stored.
  if (!isVisible() || task_->id != id) {
    if (task_->id == id) {
      // Same task but hidden: the busy state is lifted so the check can be started again when the
      // card is shown. For another task nothing is touched, since setTask() has already reset the
      // state.
      busy_ = false;
      refresh();
    }
    return;
  }
  // The answers are copied out before the run, because a task switch while events are processed
  // would replace the boxes.
  std::vector<std::string> texts;
  for (QLineEdit *b : boxes_) texts.push_back(b->text().toStdString());
  // The check runs here, on the interface thread; between its steps the window paints
  // and the progress line moves, while input waits until it ends.
  QPointer<PracticumCard> self(this);
  QElapsedTimer sincePaint;
  sincePaint.start();
  const L10n l10n = l10n_;
  // Writes the counts and lets the window paint, at most once per kPaintEveryMs, so frequent
  // progress calls don't slow the run. The texts are copied into the callback and the card is
  // reached through the guarded pointer, as it may be destroyed by an event handled here. The
  // timer is captured by reference, so the callback must not be used after this method returns.
  auto onProgress = [self, &sincePaint, l10n](const ::practicum::CheckProgress &p) {
    if (sincePaint.elapsed() < kPaintEveryMs) return;
    if (self && self->progress_) self->progress_->setText(q(PracticumL10n(l10n).prProgress(p.runs, p.boardMs)));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sincePaint.restart();
  };
  ::practicum::PrVerdict v;
  // Any exception, from the context function as well as from the run, becomes a verdict; if it
  // escaped, busy_ would stay set and the button disabled.
  try {
    v = ::practicum::runCheck(*task_, ctx_(), texts, onProgress);
  } catch (...) {
    v = ::practicum::modelFailedVerdict();
  }
  // Stored by id before the card is looked at, so a pass counts even if the card has gone or
  // changed task meanwhile. It also has to precede the last refresh(), which shows the explanation
  // only for a task the store reports as solved.
  if (v.ok) ::practicum::practicumProgress().mark(id);
  // Gone, or given another task while the check ran: the verdict is not this card's.
  if (!self || task_->id != id) return;
  busy_ = false;
  verdict_ = v;
  // A pass opens the explanation by itself; a failed check leaves reviewOpen_ as it was, so an
  // explanation already open stays open.
  if (v.ok) reviewOpen_ = true;
  refresh();
}

}  // namespace ui::practicum
