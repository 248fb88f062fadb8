#include "ui/sandbox/scope_keys.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <optional>

#include "board/board.h"
#include "board/scope.h"
#include "base/numtext.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/wrap_label.h"
#include "ui/sandbox/scope_kit.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::Scope;

namespace {

QString css(theme::Argb c) { return theme::cssColor(c); }
QString cssAlpha(theme::Argb c, double alpha) {
  QColor q = theme::qcolor(c);
  q.setAlphaF(float(alpha));
  return theme::cssColor(q.rgba());
}

// Restyling is dear and the views refresh after every frame: only on a change.
void setSheet(QWidget *w, const QString &sheet) {
  // The widget's own font goes in too: the application's sheet would replace it.
  const QString full = scopeFontCss(w->font()) + sheet;
  if (w->styleSheet() != full) w->setStyleSheet(full);
}

void styleKey(QPushButton *b, theme::Argb color, bool lit) {
  setSheet(b, QStringLiteral("QPushButton { background: %1; color: black; border: none; border-radius: 16px; "
                                  "padding: 5px 12px; font-size: %2px; font-weight: 800; }")
                       .arg(lit ? css(color) : cssAlpha(color, 0.25))
                       .arg(theme::scaled(12.5, theme::currentScale())));
}

QPushButton *makeKey(const QString &label, const QString &tip, QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setCursor(Qt::PointingHandCursor);
  if (!tip.isEmpty()) b->setToolTip(tip);
  return b;
}

}  // namespace

ScopeKeys::ScopeKeys(Scope &scope, sandbox::Board &board, Lang lang, std::function<void()> onChanged,
                     std::function<void()> onSettings, QWidget *parent)
    : QWidget(parent), scope_(scope), board_(board), onChanged_(std::move(onChanged)),
      onSettings_(std::move(onSettings)) {
  SandboxL10n t(lang);
  auto *flow = new kit::FlowLayout(this, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  auto done = [this] {
    refresh();
    if (onChanged_) onChanged_();
  };
  runStop_ = makeKey(QStringLiteral("RUN/STOP"), {}, this);
  connect(runStop_, &QPushButton::clicked, this, [this, done] {
    scope_.runStop(board_.time);
    done();
  });
  single_ = makeKey(QStringLiteral("SINGLE"), qstr(t.sbSingleTip()), this);
  connect(single_, &QPushButton::clicked, this, [this, done] {
    scope_.single(board_.time);
    done();
  });
  force_ = makeKey(QStringLiteral("FORCE"), qstr(t.sbForceTip()), this);
  connect(force_, &QPushButton::clicked, this, [this, done] {
    scope_.force(board_);
    done();
  });
  cursor_ = makeKey(QStringLiteral("CURSOR"), qstr(t.sbCursorTip()), this);
  connect(cursor_, &QPushButton::clicked, this, [this, done] {
    scope_.cursors = !scope_.cursors;
    done();
  });
  for (QPushButton *b : {runStop_, single_, force_, cursor_}) flow->addWidget(b);
  if (onSettings_) {
    settings_ = outlinedButton(qstr(t.sbScopeSettings()), "tune", this);
    connect(settings_, &QPushButton::clicked, this, [this] {
      if (auto f = onSettings_) f();
    });
    flow->addWidget(settings_);
  }
  refresh();
}

void ScopeKeys::refresh() {
  const std::array<std::pair<theme::Argb, bool>, 4> want = {{
      {scope_.running ? 0xFF2ECC71u : 0xFFE53935u, true},
      {0xFFFFB300u, scope_.mode == sandbox::TrigMode::single},
      {0xFFB0BEC5u, true},
      {kScopeCursor, scope_.cursors},
  }};
  QPushButton *const keys[4] = {runStop_, single_, force_, cursor_};
  for (size_t i = 0; i < want.size(); ++i) {
    const Look look{want[i].first, want[i].second, theme::currentScale(), keys[i]->font()};
    if (looks_[i] == look) continue;
    styleKey(keys[i], look.color, look.lit);
    // The sheet may give the key another font: asked again at the next refresh.
    looks_[i] = Look{look.color, look.lit, look.scale, keys[i]->font()};
  }
}

// ---------------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> scopeReadings(const Scope &scope, int ch, std::array<int, 8> *units) {
  const sandbox::ScopeMeas *m = nullptr;
  if (scope.trace && scope.trace->meas[static_cast<size_t>(ch)]) m = &*scope.trace->meas[static_cast<size_t>(ch)];
  auto opt = [m](std::optional<double> sandbox::ScopeMeas::*f) { return m ? m->*f : std::nullopt; };
  auto si = [units](size_t i, const std::optional<double> &v, const char *unit, int digits) {
    if (!v) return std::string("****");
    return units ? sandbox::formatSiKept(unit, *v, digits, (*units)[i]) : sandbox::formatSi(unit, *v, digits);
  };
  std::string duty = "****";
  if (m && m->duty) duty = base::fixedReadout(*m->duty, 1) + "%";
  return {
      {"Freq", si(0, opt(&sandbox::ScopeMeas::freq), "Hz", 4)},
      {"Period", si(1, opt(&sandbox::ScopeMeas::period), "s", 4)},
      {"+Width", si(2, opt(&sandbox::ScopeMeas::widthPos), "s", 4)},
      {"-Width", si(3, opt(&sandbox::ScopeMeas::widthNeg), "s", 4)},
      {"+Duty", duty},
      {"Vpp", m ? si(5, m->vpp, "V", 3) : std::string("****")},
      {"Vavg", m ? si(6, m->vavg, "V", 3) : std::string("****")},
      {"Rise", si(7, opt(&sandbox::ScopeMeas::rise), "s", 4)},
  };
}

std::string scopeI2cText(const Scope &scope) {
  if (!scope.trace || scope.trace->i2c.empty()) return "—";
  const auto &items = scope.trace->i2c;
  const size_t from = items.size() > 40 ? items.size() - 40 : 0;
  std::string out;
  for (size_t i = from; i < items.size(); ++i) {
    if (i > from) out += ' ';
    out += items[i].label;
  }
  return out.empty() ? "—" : out;
}

std::string scopeUartText(const Scope &scope) {
  if (!scope.trace || scope.trace->uart.empty()) return "—";
  const auto &frames = scope.trace->uart;
  const size_t from = frames.size() > 48 ? frames.size() - 48 : 0;
  std::string out;
  for (size_t i = from; i < frames.size(); ++i) {
    const auto &f = frames[i];
    if (scope.ascii) {
      // The readout shows a space as itself; the screen strip uses the open-box sign.
      if (!f.stopOk)
        out += '?';
      else if (f.value == 32)
        out += ' ';
      else
        out += sandbox::uartByteText(f.value, true);
    } else {
      if (i > from) out += ' ';
      out += f.stopOk ? sandbox::uartByteText(f.value, false) : std::string("??");
    }
  }
  return out.empty() ? "—" : out;
}

namespace {

// A reading: its name in the muted colour, then its value in bold. The label holds the
// plain "name value" (what it sizes by and what is read back) and paints the two runs
// itself: a rich-text label would parse and lay out a document for every new value,
// several times a frame.
class ReadingLabel : public QLabel {
 public:
  explicit ReadingLabel(QWidget *parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
  // The text is monospaced: a value that differs only in its digits asks for the same size,
  // which is measured once for that shape.
  QSize sizeHint() const override {
    check();
    if (!hint_) hint_ = QLabel::sizeHint();
    return *hint_;
  }
  QSize minimumSizeHint() const override {
    check();
    if (!minHint_) minHint_ = QLabel::minimumSizeHint();
    return *minHint_;
  }
  void set(const QString &name, const QColor &nameColour, const QString &value, const QColor &valueColour) {
    if (name == name_ && value == value_ && nameColour == nameColour_ && valueColour == valueColour_) return;
    name_ = name;
    value_ = value;
    nameColour_ = nameColour;
    valueColour_ = valueColour;
    const QString plain = name + QLatin1Char(' ') + value;
    if (text() != plain)
      setText(plain);
    else
      update();
  }

 protected:
  void changeEvent(QEvent *e) override {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) shapeFont_.reset();
    QLabel::changeEvent(e);
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRect r = contentsRect();
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF fm(font());
    const QString head = name_ + QLatin1Char(' ');
    const double baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    p.setFont(font());
    p.setPen(nameColour_);
    p.drawText(QPointF(r.left(), baseline), head);
    p.setFont(bold);
    p.setPen(valueColour_);
    p.drawText(QPointF(r.left() + fm.horizontalAdvance(head), baseline), value_);
  }

 private:
  void check() const {
    QString shape = text();
    for (QChar &c : shape)
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) c = QLatin1Char('0');
    if (shapeFont_ && *shapeFont_ == font() && shape == shape_ && shapeMost_ == maximumSize()) return;
    shape_ = shape;
    shapeFont_ = font();
    shapeMost_ = maximumSize();
    hint_.reset();
    minHint_.reset();
  }

  QString name_, value_;
  QColor nameColour_, valueColour_;
  mutable QString shape_;
  mutable std::optional<QFont> shapeFont_;
  mutable QSize shapeMost_;
  mutable std::optional<QSize> hint_, minHint_;
};

}  // namespace

ScopeMeasureView::ScopeMeasureView(Scope &scope, QWidget *parent) : QWidget(parent), scope_(scope) {
  const double sc = theme::currentScale();
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  QFont badgeFont = theme::monoFont(11, sc);
  badgeFont.setWeight(QFont::ExtraBold);
  for (int ch = 0; ch < 2; ++ch) {
    rows_[ch] = new QWidget(this);
    auto *flow = new kit::FlowLayout(rows_[ch], 12, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    badges_[ch] = new QLabel(QStringLiteral("CH%1").arg(ch + 1), rows_[ch]);
    setSheetFont(badges_[ch], badgeFont, QStringLiteral("background: %1; color: black; border-radius: 3px; padding: 1px 5px;")
                                   .arg(css(kScopeCh[ch])));
    flow->addWidget(badges_[ch]);
    for (int i = 0; i < 8; ++i) {
      values_[ch][i] = new ReadingLabel(rows_[ch]);
      setSheetFont(values_[ch][i], theme::monoFont(11.5, sc));
      flow->addWidget(values_[ch][i]);
    }
    v->addWidget(rows_[ch]);
  }
  auto decodeRow = [&](QWidget *&row, QLabel *&badge, QLabel *&text, const QString &name) {
    row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    badge = new QLabel(name, row);
    setSheetFont(badge, badgeFont);
    text = new kit::WrapLabel({}, row);
    QFont tf = theme::monoFont(11.5, sc);
    tf.setBold(true);
    setSheetFont(text, tf);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    h->addWidget(badge, 0, Qt::AlignTop);
    h->addWidget(text, 1, Qt::AlignTop);
    v->addWidget(row);
  };
  QLabel *i2cBadge = nullptr;
  decodeRow(i2cRow_, i2cBadge, i2cText_, QStringLiteral("I2C"));
  setSheet(i2cBadge, QStringLiteral("border: 1px solid %1; border-radius: 3px; padding: 1px 5px; color: %2;")
                              .arg(css(0xFFFFB74Du), css(theme::current().dark() ? 0xFFFFB74Du : 0xFFB45309u)));
  decodeRow(uartRow_, uartBadge_, uartText_, QStringLiteral("UART2"));
  refresh();
}

namespace {

// A reading keeps the size its text asks for as its fixed size: a value that changes
// while its width stays then lays out nothing, not every layout up to the window. The
// label sizes itself no narrower than its minimum, so it is let go before it is asked
// again, which is only when the text's width changes: in the mono font, when the
// number of characters does.
void fitReading(QLabel *l, QSize &fitFor, qsizetype nameChars, qsizetype valueChars) {
  const QSize key{int(nameChars), int(valueChars)};
  if (fitFor == key) return;
  fitFor = key;
  l->ensurePolished();
  l->setMinimumSize(0, 0);
  l->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // As wide as the name and `valueChars` characters, whatever the value holds now: the
  // label is measured with that many characters of the mono font.
  const QString text = l->text();
  l->setText(QString(nameChars + 1 + valueChars, QLatin1Char('0')));
  const QSize size = l->sizeHint().expandedTo(l->minimumSizeHint());
  l->setText(text);
  l->setFixedSize(size);
}

}  // namespace

int ScopeMeasureView::channelRows() const { return int(!rows_[0]->isHidden()) + int(!rows_[1]->isHidden()); }

void ScopeMeasureView::refresh() {
  const auto &t = theme::current();
  const bool dark = t.dark();
  const QColor muted = theme::qcolor(t.scheme.onSurfaceVariant);
  for (int ch = 0; ch < 2; ++ch) {
    const bool on = scope_.channels[static_cast<size_t>(ch)].on;
    rows_[ch]->setVisible(on);
    if (!on) continue;
    const auto readings = scopeReadings(scope_, ch, &units_[static_cast<size_t>(ch)]);
    const QColor color = theme::qcolor(chTextColor(ch, dark));
    for (int i = 0; i < 8; ++i) {
      const auto &[name, value] = readings[static_cast<size_t>(i)];
      const QString nameText = qstr(name), valueText = qstr(value);
      static_cast<ReadingLabel *>(values_[ch][i])->set(nameText, muted, valueText, color);
      // Room for the longest value of the reading ("1000.2kHz", "-12.34mV", "100.0%"), so
      // that a value of another length moves nothing after it.
      const qsizetype room = i == 0 ? 9 : i == 4 ? 6 : 8;
      fitReading(values_[ch][i], fitFor_[size_t(ch)][size_t(i)], nameText.size(), std::max(valueText.size(), room));
    }
  }
  i2cRow_->setVisible(scope_.i2cDecode);
  if (scope_.i2cDecode) {
    i2cText_->setText(qstr(scopeI2cText(scope_)));
    setSheet(i2cText_, QStringLiteral("color: %1;").arg(css(dark ? 0xFFFFB74Du : 0xFFB45309u)));
  }
  uartRow_->setVisible(scope_.uartDecode);
  if (scope_.uartDecode) {
    const int src = scope_.uartSource == 0 ? 0 : 1;
    uartBadge_->setText(QStringLiteral("UART%1").arg(src + 1));
    setSheet(uartBadge_, QStringLiteral("border: 1px solid %1; border-radius: 3px; padding: 1px 5px; color: %2;")
                                  .arg(css(kScopeCh[src]), css(chTextColor(src, dark))));
    uartText_->setText(qstr(scopeUartText(scope_)));
    setSheet(uartText_, QStringLiteral("color: %1;").arg(css(chTextColor(src, dark))));
  }
}

}  // namespace ui::sb
