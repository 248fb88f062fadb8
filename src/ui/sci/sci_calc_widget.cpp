/*
 * Draws the scientific calculator and turns clicks and keys into calls on SciCalcViewState, which
 * holds the mode, the typed text, the answers and the open sheet. Handlers pass act a small
 * function that changes the state. refresh then rebuilds the body if the state's revision differs
 * from the one built, carries out requests for clipboard, notice, focus and scrolling, and brings
 * the bottom sheet in line. A rebuild throws the old body away, so input_, keypad_ and coefEdits_
 * belong to the current body and handlers capture indexes or copies. Expressions in natural
 * notation are measured and painted by the same function, natLayout.
 */
#include "ui/sci/sci_calc_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include <QShortcut>

#include "ui/kit/bottom_sheet.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/snack_bar.h"
#include "ui/theme/style.h"

namespace ui::sci {

using sci_calc_view::Mode;

namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

// Sizes are in whole pixels, so 12.5 becomes 13, and at least 1 because a font cannot take zero.
// The weight is held within 100 to 900 before the cast.
QFont natFont(double size, int weight) {
  QFont f(theme::kSansFamily);
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  return f;
}

// The scheme of the calculator view a widget sits in, or the application's.
const theme::ColorScheme &schemeOf(const QWidget *w) {
  for (; w; w = w->parentWidget())
    if (auto *v = qobject_cast<const SciCalcView *>(w)) return v->scheme();
  return theme::current().scheme;
}

// Empties nested layouts before deleting them; for a nested layout the item is the layout itself,
// so the delete at the end frees it. Widgets go through deleteLater because the click that led
// here may have come from one of them.
void clearLayout(QLayout *l) {
  while (QLayoutItem *it = l->takeAt(0)) {
    if (QWidget *w = it->widget()) {
      w->hide();  // out of the Tab order even where the delete comes late
      w->deleteLater();
    }
    if (QLayout *c = it->layout()) clearLayout(c);
    delete it;
  }
}

// A flat clickable area around any content.
class Tap : public QAbstractButton {
 public:
  explicit Tap(QWidget *parent = nullptr) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus in the input line.
    setFocusPolicy(Qt::TabFocus);
  }
  // The content sets the size. The button draws no text or icon, so without a layout there is just
  // a small fixed hint to go by.
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(10, 10); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(0, 0); }

 protected:
  void paintEvent(QPaintEvent *) override {
    // Nothing is painted at rest, so the card shows through; hovering tints the area at 5 percent
    // and pressing at 10.
    if (!underMouse() && !isDown()) return;
    QPainter p(this);
    QColor c = theme::qcolor(schemeOf(this).onSurface);
    c.setAlphaF(isDown() ? 0.10 : 0.05);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(rect(), 8, 8);
  }
  // The tint depends on whether the mouse is over the area, so both entering and leaving have to
  // ask for a repaint.
  void enterEvent(QEnterEvent *) override { update(); }
  void leaveEvent(QEvent *) override { update(); }
};

QLabel *label(const std::string &text, double size, QColor color, int weight = 400, QWidget *parent = nullptr) {
  auto *l = new QLabel(q(text), parent);
  l->setFont(natFont(size, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  // The colour is repeated in the label's own sheet so that an application style sheet does not
  // override the palette. The form with alpha keeps translucent colours as they are.
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  return l;
}

// One keypad key, painted from its face and colours.
class KeyButton : public QAbstractButton {
 public:
  // The face and colours are copied at construction and not read again. A change in the state
  // reaches the key through a rebuild, which makes a new button.
  KeyButton(SciCalcView *view, K key, SciKeyFace face, SciKeyColors colors, QWidget *parent)
      : QAbstractButton(parent), view_(view), key_(std::move(key)), face_(std::move(face)), colors_(colors) {
    setFocusPolicy(Qt::TabFocus);
    setText(q(face_.text));
    setEnabled(face_.enabled);
    setObjectName(QStringLiteral("key:") + q(key_.key));
    if (auto tip = view_->state().keyTip(key_, face_.shifted)) setToolTip(q(*tip));
    connect(this, &QAbstractButton::clicked, this, [this] {
      // Copied out of the button first, because the action can lead to a rebuild that discards
      // this button and its key_.
      K k = key_;
      view_->act([k](SciCalcViewState &s) { s.tap(k); });
    });
  }
  const K &key() const { return key_; }
  QSize sizeHint() const override { return {40, 36}; }
  QSize minimumSizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!face_.enabled) p.setOpacity(0.35);
    double pad = face_.padding;
    QRectF r = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    // A third of the height on low keys, at most 10: a key 24 high gets 8, and from 30 up the
    // radius stays 10.
    double rad = std::min(10.0, r.height() / 3);
    p.setPen(Qt::NoPen);
    // The layers go from back to front: an optional base, the fill, then an optional tint over it.
    // With translucent colours the order decides the blend, so it must stay as it is.
    if (colors_.under) {
      p.setBrush(view_->color(*colors_.under));
      p.drawRoundedRect(r, rad, rad);
    }
    QColor fill = view_->color(colors_.fill);
    if (isDown()) fill = fill.darker(115);
    p.setBrush(fill);
    p.drawRoundedRect(r, rad, rad);
    if (colors_.memFill) {
      p.setBrush(view_->color(*colors_.memFill));
      p.drawRoundedRect(r, rad, rad);
    }
    if (colors_.outlineWidth > 0) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(view_->color(colors_.outline), colors_.outlineWidth));
      p.drawRoundedRect(r, rad, rad);
    }
    QColor ink = view_->color(colors_.label);
    // Caps the label at 55 percent of the key's height, so a key squeezed to 20 high draws at 11
    // at most whatever size the face asks for.
    double size = std::min(face_.size, r.height() * 0.55);
    QRectF textRect = r;
    // The small legend takes the top 36 percent and the label's area begins at 28 percent. The two
    // areas overlap a little, which leaves the label more room to centre in.
    if (face_.legend) {
      QFont lf = natFont(std::max(8.0, size * 0.55), 600);
      p.setFont(lf);
      p.setPen(QColor::fromRgba(sciShiftColor(theme::current().dark())));
      QRectF top(r.left(), r.top() + 1, r.width(), r.height() * 0.36);
      p.drawText(top, Qt::AlignCenter, q(*face_.legend));
      textRect.setTop(r.top() + r.height() * 0.28);
    }
    QFont f = natFont(size, face_.weight);
    QFontMetricsF fm(f);
    double w = fm.horizontalAdvance(text());
    // Shrinks a label that is too wide, leaving 2 pixels free on each side: size 20 with text 60
    // wide in a key 44 wide gives 20 * 40 / 60, cut to 13. It does not go below 7.
    if (w > textRect.width() - 4 && w > 0) f.setPixelSize(std::max(7, int(size * (textRect.width() - 4) / w)));
    p.setFont(f);
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignCenter, text());
  }

 private:
  SciCalcView *view_;
  K key_;
  SciKeyFace face_;
  SciKeyColors colors_;
};

}  // namespace

// ---- natural display ----

NatBox natLayout(QPainter *p, const std::vector<NatPiece> &pieces, double x, double baseline, double size, int weight) {
  // Sets the pieces from left to right with box.w as the running pen position, while ascent and
  // descent grow to the tallest piece. Without a painter it just measures, and the box does not
  // depend on x or baseline, so a caller can measure at 0, 0 and draw elsewhere. Starting from the
  // font's own ascent and descent gives an empty expression the height of a line.
  NatBox box;
  QFontMetricsF base(natFont(size, weight));
  box.asc = base.ascent();
  box.desc = base.descent();
  // Raised and lowered parts shrink by a fixed ratio but stop at kSmallestSize. The inner minimum
  // keeps them from coming out larger than the text they belong to when that text is itself
  // smaller than the limit.
  const double small = std::max(size * sci_nat::kSmallSize, std::min(size, sci_nat::kSmallestSize));
  for (const NatPiece &pc : pieces) {
    double px = x + box.w;
    switch (pc.kind) {
      case NatPiece::Kind::run: {
        QFont f = natFont(size, weight);
        QFontMetricsF fm(f);
        QString t = q(pc.text);
        if (p) {
          p->setFont(f);
          p->drawText(QPointF(px, baseline), t);
        }
        box.w += fm.horizontalAdvance(t);
        break;
      }
      case NatPiece::Kind::frac: {
        double fs = size * sci_nat::kFracSize;
        // Both halves are measured before either is drawn, since centring the narrower one needs
        // the width of the wider.
        NatBox a = natLayout(nullptr, pc.a, 0, 0, fs, weight);
        NatBox b = natLayout(nullptr, pc.b, 0, 0, fs, weight);
        double w = std::max(a.w, b.w) + 4;
        // The bar runs 0.3 of the size above the baseline, 6 pixels at size 20, about the middle
        // of a digit. The halves are placed from this axis, not from the baseline.
        double axis = baseline - size * 0.3;
        double gap = 2;
        if (p) {
          natLayout(p, pc.a, px + (w - a.w) / 2, axis - gap - a.desc, fs, weight);
          natLayout(p, pc.b, px + (w - b.w) / 2, axis + gap + b.asc + sci_nat::kBar, fs, weight);
          p->save();
          // The bar takes the text's colour with its own width. The save and restore around it
          // give the pieces that follow their old pen back.
          p->setPen(QPen(p->pen().color(), sci_nat::kBar));
          p->drawLine(QPointF(px + 1, axis), QPointF(px + w - 1, axis));
          p->restore();
        }
        box.asc = std::max(box.asc, size * 0.3 + gap + a.asc + a.desc);
        // The lower half hangs from the raised axis, so the axis height is taken off again: at
        // size 20, 6 of its pixels lie above the baseline and add nothing to the descent.
        box.desc = std::max(box.desc, gap + b.asc + b.desc + sci_nat::kBar - size * 0.3);
        box.w += w + 2;
        break;
      }
      case NatPiece::Kind::sup:
      case NatPiece::Kind::sub: {
        bool up = pc.kind == NatPiece::Kind::sup;
        // Y grows downwards, so a raise is a negative shift. This is why the ascent below
        // subtracts it: ascent 9 with a shift of -5 reaches 14 above the baseline.
        double shift = (up ? -sci_nat::kSupRaise : sci_nat::kSubDrop) * size;
        // Nothing has to be centred here, so one call both draws and measures.
        NatBox a = natLayout(p, pc.a, px, baseline + shift, small, sci_nat::kSmallWeight);
        if (up) box.asc = std::max(box.asc, a.asc - shift);
        else box.desc = std::max(box.desc, a.desc + shift);
        box.w += a.w + 1;
        break;
      }
      case NatPiece::Kind::root: {
        double w0 = 0;
        if (pc.hasIndex) {
          NatBox b = natLayout(p, pc.b, px, baseline - sci_nat::kRootIndexLift * size, small, sci_nat::kSmallWeight);
          // The index tucks in over the root sign by a quarter of the size: at size 20, an index 8
          // wide pushes the sign 3 to the right, and one up to 5 wide does not push it at all.
          w0 = std::max(0.0, b.w - size * 0.25);
          box.asc = std::max(box.asc, b.asc + sci_nat::kRootIndexLift * size);
        }
        QFont f = natFont(size, weight);
        QFontMetricsF fm(f);
        QString sign = q(pc.text.empty() ? "√" : pc.text);
        if (p) {
          p->setFont(f);
          p->drawText(QPointF(px + w0, baseline), sign);
        }
        double sw = fm.horizontalAdvance(sign);
        NatBox a = natLayout(p, pc.a, px + w0 + sw + 1, baseline, size, weight);
        // The line sits over whichever is higher, the content or the sign's font. A low content
        // thus still meets the top of the sign, and a fraction under the root lifts the line.
        double top = baseline - std::max(a.asc, fm.ascent()) + 1;
        if (p) {
          p->save();
          p->setPen(QPen(p->pen().color(), sci_nat::kBar));
          p->drawLine(QPointF(px + w0 + sw - 1, top), QPointF(px + w0 + sw + a.w + 2, top));
          p->restore();
        }
        // Counts the line's thickness and one pixel above it, so that a root inside a fraction
        // does not touch the bar.
        box.asc = std::max(box.asc, baseline - top + sci_nat::kBar + 1);
        box.desc = std::max(box.desc, a.desc);
        box.w += w0 + sw + a.w + 4;
        break;
      }
      case NatPiece::Kind::limits: {
        double bs = size * sci_nat::kLimitSymbol;
        QFont f = natFont(bs, weight);
        QFontMetricsF fm(f);
        QString sym = q(pc.text);
        double sw = fm.horizontalAdvance(sym);
        NatBox lo = natLayout(nullptr, pc.a, 0, 0, small, sci_nat::kSmallWeight);
        NatBox hi = natLayout(nullptr, pc.b, 0, 0, small, sci_nat::kSmallWeight);
        // The column is as wide as the widest of the symbol and its two limits, and each is
        // centred in it. The lower limit is pc.a and the upper one pc.b.
        double w = std::max({sw, lo.w, hi.w});
        double symBase = baseline + size * 0.1;
        // Takes 80 percent of the font's ascent as the symbol's top, so the upper limit sits
        // closer than the full ascent would put it.
        double symTop = symBase - fm.ascent() * 0.8;
        if (p) {
          p->setFont(f);
          p->drawText(QPointF(px + (w - sw) / 2, symBase), sym);
          natLayout(p, pc.b, px + (w - hi.w) / 2, symTop - hi.desc, small, sci_nat::kSmallWeight);
          natLayout(p, pc.a, px + (w - lo.w) / 2, symBase + fm.descent() + lo.asc, small, sci_nat::kSmallWeight);
        }
        box.asc = std::max(box.asc, baseline - symTop + hi.asc + hi.desc);
        box.desc = std::max(box.desc, size * 0.1 + fm.descent() + lo.asc + lo.desc);
        box.w += w + 2;
        break;
      }
    }
  }
  return box;
}

NatLabel::NatLabel(std::vector<NatPiece> pieces, double size, QColor color, Qt::Alignment align, QWidget *parent)
    : QWidget(parent), pieces_(std::move(pieces)), size_(size), color_(color), align_(align) {
  // Clicks fall through to the widget underneath, so a Tap row with an expression in it still
  // reacts where the expression is drawn.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumHeight(sizeHint().height());
}

QSize NatLabel::sizeHint() const {
  // Measured at weight 400, as in inkRect and paintEvent; the three must agree or the text would
  // not fit its place. The 2 extra pixels are the margin that inkRect leaves, one on each side.
  NatBox b = natLayout(nullptr, pieces_, 0, 0, size_, 400);
  return {static_cast<int>(std::ceil(b.w)) + 2, static_cast<int>(std::ceil(b.asc + b.desc)) + 2};
}

// No minimum width, so a long expression does not widen its row; it is scaled down when painted.
QSize NatLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

QRectF NatLabel::inkRect() const {
  const NatBox b = natLayout(nullptr, pieces_, 0, 0, size_, 400);
  // Scaled down to fit both ways: a row of fixed height (the line above the input) is
  // lower than a fraction of fractions or a sum with its limits.
  double k = 1.0;
  // The width sets the scale first, and the height lowers it further if need be. An expression 200
  // by 40 in a label 102 by 30 gets 0.5 from the width, and its height of 20 then fits into 28.
  if (b.w > 0 && b.w > width() - 2) k = (width() - 2) / b.w;
  if (b.asc + b.desc > 0 && (b.asc + b.desc) * k > height() - 2) k = (height() - 2) / (b.asc + b.desc);
  // In a label less than 2 pixels wide or high the scale would turn negative; zero makes
  // paintEvent leave early.
  k = std::max(k, 0.0);
  const double w = b.w * k, h = (b.asc + b.desc) * k;
  const double x = align_ & Qt::AlignRight ? width() - w - 1 : align_ & Qt::AlignHCenter ? (width() - w) / 2 : 1;
  return {x, (height() - h) / 2, w, h};
}

void NatLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(color_);
  const NatBox b = natLayout(nullptr, pieces_, 0, 0, size_, 400);
  const QRectF r = inkRect();
  // Leaves before the division below when there is nothing to draw or no room for it.
  if (b.w <= 0 || r.width() <= 0) return;
  const double k = r.width() / b.w;
  // Moves the origin to the corner of the scaled box. Drawing with b.asc as the baseline then puts
  // the box's top at 0, and the scale shrinks text, bars and gaps alike.
  p.translate(r.topLeft());
  p.scale(k, k);
  natLayout(&p, pieces_, 0, b.asc, size_, 400);
}

// ---- input line ----

SciInputLine::SciInputLine(SciCalcView *view, double size, QWidget *parent) : QWidget(parent), view_(view), size_(size) {
  setFocusPolicy(Qt::StrongFocus);
  setProperty(kit::kOwnFocusLook, true);  // its border shows the focus
  setAttribute(Qt::WA_InputMethodEnabled);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
  setCursor(Qt::IBeamCursor);
}

// The height is twice the text size, 48 for a size of 24, and the constructor fixes it, so the
// line stays as high whatever is typed.
QSize SciInputLine::sizeHint() const { return {200, static_cast<int>(size_ * 2.0)}; }

void SciInputLine::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto &sc = view_->scheme();
  QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hasFocus() ? view_->accent() : theme::qcolor(sc.outlineVariant), hasFocus() ? 1.5 : 1));
  p.setBrush(theme::qcolor(sc.surfaceContainerLow));
  p.drawRoundedRect(r, 10, 10);
  const SciInputController &c = view_->state().controller;
  if (c.text.empty() && !placeholder_.isEmpty()) {
    QColor hint = theme::qcolor(sc.onSurfaceVariant);
    hint.setAlphaF(0.6);
    p.setPen(hint);
    p.setFont(natFont(18, 400));
    p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, placeholder_);
  }
  // The text is drawn in two passes over these runs. The first finds the x of each character for
  // selection, caret and scrolling, the second draws. Both must measure a run with the same font,
  // or the caret drifts away from the text.
  auto runs = sci_nat::inputRuns(c.utf8());
  QFont big = natFont(size_, 500), small = natFont(size_ * sci_nat::kInputRaisedSize, 500);
  QFontMetricsF fb(big), fs(small);
  // Set below the middle by a part of the ascent, so the digits look centred: an ascent of 26 puts
  // the baseline 10 pixels under the middle.
  double baseline = height() / 2.0 + fb.ascent() / 2.6;
  std::vector<double> xs;  // x before each UTF-16 unit
  double total = 0;
  for (const auto &run : runs) {
    QString t = q(run.text);
    double w = run.style == sci_nat::InputRun::Style::raised ? fs.horizontalAdvance(t) : fb.horizontalAdvance(t);
    // A run's width is shared evenly among its units: 3 units 30 wide that start at 50 get 50, 60
    // and 70. The controller's positions index this list directly, so the runs together have to
    // keep the text's length.
    for (int i = 0; i < t.size(); ++i) xs.push_back(total + w * i / std::max<qsizetype>(1, t.size()));
    total += w;
  }
  // One more entry for the position after the last character; it also means the list is never
  // empty.
  xs.push_back(total);
  double avail = width() - 24;
  // With 300 of text in a field 200 wide, the start moves to 200 - 12 - 300 = -112, so the text
  // ends 12 pixels before the right edge.
  double x0 = total > avail ? width() - 12 - total : 12;  // the end stays in view
  QColor ink = theme::qcolor(sc.onSurface);
  double x = x0;
  int start = c.start(), end = c.end();
  // Drawn before the text so that the tint lies behind it. Positions beyond the list are skipped
  // instead of being read.
  if (end > start && start < static_cast<int>(xs.size()) && end < static_cast<int>(xs.size())) {
    QColor sel = view_->accent();
    sel.setAlphaF(0.25);
    p.fillRect(QRectF(x0 + xs[size_t(start)], 6, xs[size_t(end)] - xs[size_t(start)], height() - 12), sel);
  }
  for (const auto &run : runs) {
    QString t = q(run.text);
    QColor col = ink;
    if (run.style == sci_nat::InputRun::Style::raised) {
      p.setFont(small);
      p.setPen(col);
      p.drawText(QPointF(x, baseline - size_ * sci_nat::kInputRaise), t);
      x += fs.horizontalAdvance(t);
    } else {
      if (run.style == sci_nat::InputRun::Style::caret) col.setAlphaF(sci_nat::kInputCaretAlpha);
      p.setFont(big);
      p.setPen(col);
      p.drawText(QPointF(x, baseline), t);
      x += fb.horizontalAdvance(t);
    }
  }
  if (hasFocus()) {
    // An invalid selection shows the caret at the end of the text. The clamp keeps the index
    // inside xs even if the runs come out shorter than the text.
    int at = std::clamp(c.valid() ? c.extent : c.len(), 0, static_cast<int>(xs.size()) - 1);
    double cx = x0 + xs[size_t(at)];
    p.setPen(QPen(view_->accent(), 1.5));
    p.drawLine(QPointF(cx, height() * 0.2), QPointF(cx, height() * 0.8));
  }
}

// A click takes the focus but does not move the caret; the Left and Right keys do that.
void SciInputLine::mousePressEvent(QMouseEvent *) { setFocus(Qt::MouseFocusReason); }

// Editing and navigation keys come first, then copy and paste, then printable text. An event that
// is ignored or passed to QWidget can go on to the parents, which the window's own keys rely on.
void SciInputLine::keyPressEvent(QKeyEvent *e) {
  SciCalcViewState &s = view_->state();
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: view_->act([](SciCalcViewState &st) { st.enterKey(); }); return;
    case Qt::Key_Escape:
      // With nothing left to clear, Escape goes back as everywhere else in the window.
      if (s.controller.text.empty() && !s.resultShown && !s.selLine && !s.memOp) {
        // Ignoring the event lets it travel up to the parent widgets.
        e->ignore();
        return;
      }
      view_->act([](SciCalcViewState &st) { st.escapeKey(); });
      return;
    case Qt::Key_Backspace: view_->act([](SciCalcViewState &st) { st.backspace(); }); return;
    case Qt::Key_Left:
      // Alt+Left is the window's back key.
      if (e->modifiers() & Qt::AltModifier) {
        e->ignore();
        return;
      }
      view_->act([](SciCalcViewState &st) { st.move(-1); }); return;
    case Qt::Key_Right: view_->act([](SciCalcViewState &st) { st.move(1); }); return;
    case Qt::Key_Up: view_->act([](SciCalcViewState &st) { st.arrowKey(-1); }); return;
    case Qt::Key_Down: view_->act([](SciCalcViewState &st) { st.arrowKey(1); }); return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: QWidget::keyPressEvent(e); return;
    default: break;
  }
  // Copy takes the answer's text from the display, not the selected part of the input.
  if (e->matches(QKeySequence::Copy)) {
    auto d = s.display();
    view_->act([d](SciCalcViewState &st) { st.copyResult(d.copyText); });
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    // Line breaks and runs of blanks become single spaces, since the input holds one line. A
    // clipboard without text changes nothing.
    QString t = QApplication::clipboard()->text().simplified();
    if (!t.isEmpty()) view_->act([t](SciCalcViewState &st) { st.typeOverAnswer(t.toStdString()); });
    return;
  }
  QString t = e->text();
  // Keys without text and control characters, such as those from Ctrl with a letter, are left to
  // the base class and do not end up in the line.
  if (t.isEmpty() || !t.at(0).isPrint()) {
    QWidget::keyPressEvent(e);
    return;
  }
  // After an answer the keyboard acts as the keypad does: an operator continues the
  // answer, anything else starts a new line.
  if (s.resultShown) {
    std::string typed = t.toStdString();
    view_->act([typed](SciCalcViewState &st) { st.typeOverAnswer(typed); });
    return;
  }
  // The field's own edit: the typed text over the selection.
  std::u16string text = s.controller.text;
  int a = s.controller.start(), b = s.controller.end();
  std::u16string add(reinterpret_cast<const char16_t *>(t.utf16()), static_cast<size_t>(t.size()));
  // Positions and text are both in UTF-16 units here, so they can be used as they are. In 12+3
  // with the 2 selected, typing 9 replaces one unit at 1 and gives 19+3 with the caret at 2.
  // Without a selection the length is 0 and the text is inserted.
  text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), add);
  int caret = a + static_cast<int>(add.size());
  // The text is handed over as UTF-8, while the caret stays counted in UTF-16 units.
  std::string utf8 = QString::fromStdU16String(text).toStdString();
  view_->act([utf8, caret](SciCalcViewState &st) { st.typed(utf8, caret, caret); });
}

// ---- the view ----

SciCalcView::SciCalcView(bool ru, QColor accent, bool dark, std::optional<double> maxHeight, base::PrefStore *store,
                         QWidget *parent)
    : QWidget(parent), st_(std::make_unique<SciCalcViewState>(ru, store, maxHeight)), accent_(accent), dark_(dark) {
  setObjectName(QStringLiteral("sciCalcView"));
  st_->dark = dark;
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  // Comes before the first build, so the body starts from the restored state and does not have to
  // be built twice.
  st_->restore();
  rebuild();
  // Ctrl+1 to Ctrl+4 choose the modes in the bar's order, wherever the focus is in the
  // calculator.
  const Mode modes[] = {Mode::comp, Mode::pad, Mode::base, Mode::eqn};
  for (int i = 0; i < 4; ++i) {
    auto *sc = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sc, &QShortcut::activated, this, [this, m = modes[i]] {
      // Pressing the shortcut of the current mode does nothing, so the mode is not selected a
      // second time.
      if (st_->mode != m) act([m](SciCalcViewState &s) { s.selectMode(m); });
    });
  }
}

SciCalcView::~SciCalcView() {
  // The sheet's closing must not reach back into a view being torn down.
  st_->shown = false;
  // The closing function's guarded pointer to this view is still set here, as it clears only when
  // the QWidget part is destroyed. With both marks at none that function finds no match and calls
  // nothing.
  st_->sheet = SciSheet::none;
  sheetKind_ = SciSheet::none;
  if (sheet_) sheet_->dismiss();
}

const theme::ColorScheme &SciCalcView::scheme() const {
  return sciScheme_ ? *sciScheme_ : theme::current().scheme;
}

void SciCalcView::setSciTheme(bool on) {
  // Compares the wish with whether an own scheme is present, so repeating the same setting does
  // not rebuild.
  if (on == sciScheme_.has_value()) return;
  if (on) {
    // Starts from a full dark scheme and replaces just the roles the calculator's theme lists, so
    // the others still have a value.
    theme::ColorScheme sc = theme::buildTheme(theme::Brightness::dark).scheme;
    for (const SciThemeColor &c : sciCalcTheme()) theme::setSchemeColor(sc, c.role, c.argb);
    sciScheme_ = sc;
  } else {
    sciScheme_.reset();
  }
  // The state's revision has not moved, so the built one is made invalid to force the rebuild that
  // applies the new colours.
  builtRev_ = -1;
  refresh();
}

// The shift and alpha colours follow the application's brightness, while the normal, muted and
// error ones come from scheme(), which may be the calculator's own.
QColor SciCalcView::ink(SciInk i) const {
  const auto &sc = scheme();
  bool darkScheme = theme::current().dark();
  switch (i) {
    case SciInk::normal: return theme::qcolor(sc.onSurface);
    case SciInk::muted: return theme::qcolor(sc.onSurfaceVariant);
    case SciInk::accent: return accent_;
    case SciInk::error: return theme::qcolor(sc.error);
    case SciInk::shift: return QColor::fromRgba(sciShiftColor(darkScheme));
    case SciInk::alpha: return QColor::fromRgba(sciAlphaColor(darkScheme));
  }
  return theme::qcolor(sc.onSurface);
}

QColor SciCalcView::color(const SciColor &c) const {
  const auto &sc = scheme();
  QColor out;
  switch (c.role) {
    case SciColor::Role::fixed: out = QColor::fromRgba(c.argb); break;
    case SciColor::Role::accent: out = accent_; break;
    // White on an accent of lightness below 0.5, black on a lighter one, so a label on the accent
    // stays readable.
    case SciColor::Role::contrast: out = accent_.lightnessF() < 0.5 ? Qt::white : Qt::black; break;
    case SciColor::Role::surface: out = theme::qcolor(sc.surface); break;
    case SciColor::Role::surfaceContainerLow: out = theme::qcolor(sc.surfaceContainerLow); break;
    case SciColor::Role::surfaceContainerHigh: out = theme::qcolor(sc.surfaceContainerHigh); break;
    case SciColor::Role::onSurface: out = theme::qcolor(sc.onSurface); break;
    case SciColor::Role::outlineVariant: out = theme::qcolor(sc.outlineVariant); break;
  }
  // The two alphas multiply: a colour that is already at 0.8 and asked for at 0.5 ends at 0.4.
  out.setAlphaF(out.alphaF() * c.alpha);
  return out;
}

void SciCalcView::setMaxHeight(std::optional<double> h) {
  if (st_->maxHeight == h) return;
  st_->maxHeight = h;
  // The body is not rebuilt straight away. The measurement decides whether the new limit changes
  // the layout, and a rebuild follows only if it does.
  measureLater();
}

void SciCalcView::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  bool wide = st_->wideAt(width());
  // The narrow column's mode bar fits its labels to the width.
  // Back to the width before the last build: a scroll bar that a rebuild showed or hid
  // would toggle the width for ever, so the build stays.
  const bool flipBack = !wide && width() == prevWidth_ && st_->wideAt(builtWidth_) == wide;
  // Rebuilds the first time, on crossing between narrow and wide, and on a new narrow width. Other
  // changes within the wide layout are left to the widgets' own stretching.
  if (builtWidth_ < 0 || wide != st_->wideAt(builtWidth_) || (!wide && width() != builtWidth_ && !flipBack)) rebuild();
  else measureLater();
}

void SciCalcView::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  st_->shown = true;
  // The input line takes the keyboard as soon as the calculator is on screen.
  if (input_ && !focusWidget()) input_->setFocus(Qt::OtherFocusReason);
  measureLater();
}

// The order matters: the body is rebuilt first, so that requests for focus and scrolling reach the
// new input line and not one about to be deleted.
void SciCalcView::refresh() {
  if (st_->rev != builtRev_) rebuild();
  carryRequests();
  syncSheet();
}

// What was last carried out is remembered for each kind of request, so a refresh that brings
// nothing new leaves clipboard, notice, focus and scroll position alone.
void SciCalcView::carryRequests() {
  if (st_->clipboard != clipSeen_) {
    clipSeen_ = st_->clipboard;
    if (clipSeen_) QApplication::clipboard()->setText(q(*clipSeen_));
  }
  if (st_->notice != noticeSeen_) {
    noticeSeen_ = st_->notice;
    if (noticeSeen_)
      if (auto *host = kit::SnackBarHost::of(this)) host->show(q(*noticeSeen_), 1000);
  }
  if (st_->focusRequests != focusSeen_) {
    focusSeen_ = st_->focusRequests;
    if (input_) input_->setFocus(Qt::OtherFocusReason);
  }
  if (st_->scrollRequests != scrollSeen_) {
    scrollSeen_ = st_->scrollRequests;
    if (input_)
      for (QWidget *w = input_->parentWidget(); w; w = w->parentWidget())
        if (auto *sa = qobject_cast<QScrollArea *>(w)) {
          // Scrolls the nearest scroll area around the input and stops there; areas further out
          // are left as they are.
          sa->ensureWidgetVisible(input_);
          break;
        }
  }
}

void SciCalcView::measureLater() {
  // Measuring matters just for a narrow column with a height limit and a keypad. The pending flag
  // folds several requests made before the timer fires into one.
  if (measurePending_ || !st_->maxHeight || st_->mode == Mode::eqn || st_->wideAt(width())) return;
  measurePending_ = true;
  // Waits for the event loop, because right after a build the new widgets have not been laid out
  // and their sizes are not settled.
  QTimer::singleShot(0, this, [this] {
    measurePending_ = false;
    if (!column_ || !keypad_ || !isVisible()) return;
    int before = st_->rev;
    st_->measure(column_->sizeHint().height(), column_->width(), keypad_->sizeHint().height());
    // A changed revision means the measurement asked for another layout. The rebuild may measure
    // again, and the round ends as soon as a measurement leaves the revision alone.
    if (st_->rev != before) refresh();
  });
}

// Replaces the whole body with one made from the present state. It runs in a fixed order: note
// where the focus is, hide the old body, build the new one, then bring the focus back. The focus
// has to be noted first because hiding a widget takes the focus away from it.
void SciCalcView::rebuild() {
  bool inputHadFocus = input_ && input_->hasFocus();
  // Focus anywhere in the calculator (or nowhere) comes back to the new input line: hiding
  // the old body would otherwise hand it to the app bar, and typing would go nowhere.
  QWidget *fw = QApplication::focusWidget();
  // A click on a mode button hands focus to the scroll area around us first.
  const bool focusOurs = !fw || fw == this || fw->isAncestorOf(this) || (body_ && body_->isAncestorOf(fw));
  // A key, chip or button the keyboard was on stays the focused one in the new body.
  const QString keptKey =
      body_ && fw && body_->isAncestorOf(fw) && fw != input_ ? kit::focusKey(fw) : QString();
  // A coefficient field is remembered by its number and caret, since typing in it can cause the
  // rebuild that replaces the field itself.
  int coefFocus = -1, coefCursor = 0;
  for (size_t i = 0; i < coefEdits_.size(); ++i)
    if (coefEdits_[i]->hasFocus()) {
      coefFocus = static_cast<int>(i);
      coefCursor = coefEdits_[i]->cursorPosition();
    }
  // Cleared before building, as the display builders below set input_ and eqnPanel fills
  // coefEdits_. In the equations mode input_ stays null, and the code that uses it tests for that.
  input_ = nullptr;
  coefEdits_.clear();
  if (body_) {
    body_->hide();
    // Deleted later, not now, because the rebuild may be running inside a click or key handler of
    // a widget in this body.
    body_->deleteLater();
  }
  builtRev_ = st_->rev;
  // The last two build widths are kept for resizeEvent, which uses them to spot a scroll bar going
  // back and forth.
  prevWidth_ = builtWidth_;
  builtWidth_ = width();
  // A width of at least 1 is passed on, for a view that has not been given a size.
  int w = std::max(width(), 1);
  SciLayout lay = st_->layout(w);
  builtRev_ = st_->rev;  // the layout may decide scale and compactness

  body_ = new QWidget(this);
  auto *centre = new QHBoxLayout(body_);
  centre->setContentsMargins(0, 0, 0, 0);
  column_ = new QWidget(body_);
  column_->setMaximumWidth(static_cast<int>(lay.maxContentWidth));
  centre->addWidget(column_);
  auto *col = new QVBoxLayout(column_);
  col->setContentsMargins(8, 0, 8, 0);
  col->setSpacing(0);
  col->addWidget(modeBar());
  col->addSpacing(static_cast<int>(lay.gapBelowBar));
  // Stays null in layouts without keys, which tells measureLater that there is nothing to measure.
  keypad_ = nullptr;
  if (st_->mode == Mode::eqn) {
    col->addWidget(eqnPanel());
  } else {
    if (st_->mode == Mode::comp) col->addWidget(compDisplay());
    else if (st_->mode == Mode::pad) col->addWidget(padDisplay(lay.wide));
    else col->addWidget(baseDisplay());
    col->addSpacing(static_cast<int>(lay.gapBelowDisplay));
    col->addWidget(lay.chipsRow ? chipsRow(lay.wide) : baseControls());
    col->addSpacing(static_cast<int>(lay.gapAboveKeypad));
    if (lay.keypad) {
      keypad_ = keypad(lay);
      col->addWidget(keypad_);
    }
    if (lay.history) {
      col->addSpacing(static_cast<int>(lay.gapAboveHistory));
      col->addWidget(historyPanel());
    }
  }
  col->addSpacing(static_cast<int>(lay.closingGap));
  // Takes up the spare height at the bottom, so the rows above keep together at the top.
  col->addStretch(1);
  outer_->addWidget(body_);
  body_->show();
  // The input line gets the focus first. A coefficient field or a kept key below may then take it
  // over, so these steps cannot change places.
  if ((inputHadFocus || (focusOurs && isVisible())) && input_) input_->setFocus();
  else if (input_ && isVisible() && !QApplication::focusWidget()) input_->setFocus();
  // The equation type may have changed and left fewer fields, so the number is checked against the
  // new list.
  if (coefFocus >= 0 && coefFocus < static_cast<int>(coefEdits_.size())) {
    coefEdits_[size_t(coefFocus)]->setFocus();
    coefEdits_[size_t(coefFocus)]->setCursorPosition(coefCursor);
  } else if (QWidget *kept = kit::findByFocusKey(body_, keptKey)) {
    kept->setFocus(Qt::OtherFocusReason);
  }
  // A body without an input line (the equations) keeps the focus on its first field.
  QWidget *now = QApplication::focusWidget();
  if (focusOurs && isVisible() && !input_ && (!now || !body_->isAncestorOf(now)) && !coefEdits_.empty())
    coefEdits_.front()->setFocus(Qt::OtherFocusReason);
  if (lay.measure) measureLater();
}

QWidget *SciCalcView::modeBar() {
  QStringList labels;
  const Mode modes[] = {Mode::comp, Mode::pad, Mode::base, Mode::eqn};
  for (Mode m : modes) labels << q(st_->segLabel(m));
  auto *bar = new kit::SegmentedButton(labels);
  bar->setObjectName(QStringLiteral("sciModeBar"));
  for (int i = 0; i < 4; ++i)
    if (auto tip = st_->segTip(modes[i])) bar->button(i)->setToolTip(q(*tip));
  // The state's mode is used as a position here and a position as a mode in the handler below, so
  // Mode's values have to keep the order of this array.
  bar->setSelected(static_cast<int>(st_->mode));
  // Labels stay on one line and shrink to fit the column.
  const int avail = std::max(120, std::min(width(), static_cast<int>(st_->layout(std::max(width(), 1)).maxContentWidth)) - 16);
  QFontMetricsF fm(natFont(14, 500));
  double longest = 0;
  for (const QString &l : labels) longest = std::max(longest, fm.horizontalAdvance(l));
  const double room = avail / 4.0 - 16;
  // The longest label sets one size for all four. With 344 available, each key has 344 / 4 - 16 =
  // 70; a label 98 wide at 14 px gives 14 * 70 / 98 = 10 px. The size does not fall below 8.
  const double px = longest > room && longest > 0 ? std::max(8.0, 14 * room / longest) : 14;
  for (int i = 0; i < 4; ++i) {
    bar->button(i)->setStyleSheet(QStringLiteral("font-size: %1px; padding-left: 2px; padding-right: 2px;").arg(int(px)));
    bar->button(i)->setMinimumWidth(0);
    bar->button(i)->setFocusPolicy(Qt::TabFocus);
    // With their own widths ignored the buttons share the bar, and a long label cannot push the
    // column wider.
    bar->button(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  connect(bar, &kit::SegmentedButton::selected, this, [this](int i) {
    // Put off to the event loop, so the bar finishes handling its click before the rebuild hides
    // it and marks it for deletion.
    QTimer::singleShot(0, this, [this, i] { act([i](SciCalcViewState &s) { s.selectMode(Mode(i)); }); });
  });
  return bar;
}

QWidget *SciCalcView::statusRow(const std::vector<SciFlag> &flags, const std::optional<std::string> &copyText) {
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(4, 0, 0, 0);
  h->setSpacing(8);
  for (const SciFlag &f : flags) {
    QLabel *l = label(f.text, f.size, ink(f.ink), 700);
    if (!f.tip.empty()) l->setToolTip(q(f.tip));
    // A flag that carries a key becomes clickable and acts as if that key were pressed; the others
    // are plain labels.
    if (!f.tapKey.empty()) {
      auto *t = new Tap;
      auto *tl = new QHBoxLayout(t);
      tl->setContentsMargins(2, 0, 2, 0);
      tl->addWidget(l);
      t->setToolTip(q(f.tip));
      // Copied, because the flags belong to the caller's display data and are gone by the time of
      // a click.
      std::string k = f.tapKey;
      connect(t, &QAbstractButton::clicked, this, [this, k] { act([k](SciCalcViewState &s) { s.key(k); }); });
      h->addWidget(t);
    } else {
      if (f.shrink) l->setMinimumWidth(0);
      h->addWidget(l);
    }
  }
  h->addStretch(1);
  auto *help = new QToolButton;
  help->setObjectName(QStringLiteral("sciHelpButton"));
  help->setText(QStringLiteral("?"));
  help->setToolTip(q(st_->t().sciHelp()));
  help->setAutoRaise(true);
  help->setFocusPolicy(Qt::TabFocus);
  connect(help, &QToolButton::clicked, this, [this] { act([](SciCalcViewState &s) { s.openHelp(); }); });
  h->addWidget(help);
  auto *copy = new kit::IconButton("content_copy", q(st_->t().sciCopy()));
  copy->setObjectName(QStringLiteral("sciCopyButton"));
  copy->setFocusPolicy(Qt::TabFocus);
  // Without something to copy the button is shown disabled instead of being left out, so the row
  // looks the same with and without an answer.
  copy->setEnabled(copyText.has_value());
  connect(copy, &QAbstractButton::clicked, this, [this, copyText] {
    act([copyText](SciCalcViewState &s) { s.copyResult(copyText); });
  });
  h->addWidget(copy);
  return row;
}

QWidget *SciCalcView::resultLine(const SciResultLine &r) {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("sciResult"));
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(4, 0, 4, 0);
  h->setSpacing(0);
  h->addStretch(1);
  int weight = r.style == SciResultLine::Style::value || r.style == SciResultLine::Style::fraction ? 600 : 400;
  // A blank result is still a widget, so a caller such as compDisplay can give it the height of a
  // result and keep the rows below in place.
  if (r.style == SciResultLine::Style::blank) return w;
  QLabel *l = label(r.text, r.size, ink(r.ink), weight);
  l->setObjectName(QStringLiteral("sciResultText"));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (r.style == SciResultLine::Style::note || r.style == SciResultLine::Style::message) l->setWordWrap(true);
  // Before a fraction the text keeps its own width, so that the fraction drawn below follows it
  // directly, both pushed to the right. In the other styles the label takes the room and aligns
  // its text itself.
  h->addWidget(l, r.style == SciResultLine::Style::fraction ? 0 : 1);
  if (r.style == SciResultLine::Style::fraction) {
    auto *nat = new NatLabel(st_->natural(r.natural), r.size, ink(r.ink), Qt::AlignLeft | Qt::AlignVCenter);
    nat->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    h->addWidget(nat);
  }
  return w;
}

QWidget *SciCalcView::compDisplay() {
  SciCompDisplay d = st_->display();
  auto *card = new QFrame;
  card->setObjectName(QStringLiteral("sciDisplay"));
  // The rule names the card's id; a rule without it would also put the border and background on
  // the labels inside.
  card->setStyleSheet(QStringLiteral("#sciDisplay { background: %1; border: 1px solid %2; border-radius: 14px; }")
                          .arg(theme::cssColor(scheme().surfaceContainerLow), theme::cssColor(scheme().outlineVariant)));
  auto *v = new QVBoxLayout(card);
  v->setContentsMargins(8, 6, 8, 8);
  v->setSpacing(2);
  v->addWidget(statusRow(d.flags, d.copyText));
  auto *prev = new QWidget;
  // The height is fixed even when there is no previous expression, so the input line does not jump
  // when one appears.
  prev->setFixedHeight(static_cast<int>(d.prevHeight));
  auto *ph = new QHBoxLayout(prev);
  ph->setContentsMargins(4, 0, 4, 0);
  ph->setSpacing(0);
  ph->addStretch(1);
  if (!d.prevExpr.empty()) {
    auto *nat = new NatLabel(st_->natural(d.prevExpr), d.prevSize, ink(d.prevInk), Qt::AlignRight | Qt::AlignVCenter);
    nat->setObjectName(QStringLiteral("sciPrev"));
    // The row keeps its height: a taller expression is scaled down into it.
    nat->setMinimumHeight(0);
    nat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    ph->addWidget(nat, 1);
  }
  // The tail is a separate label after the expression, so it keeps its size when the expression is
  // scaled down.
  if (!d.prevTail.empty()) ph->addWidget(label(d.prevTail, d.prevSize, ink(d.prevInk)));
  v->addWidget(prev);
  // This becomes the view's input line: refresh, showEvent and rebuild reach it through input_
  // until the next build.
  input_ = new SciInputLine(this, 24);
  input_->setObjectName(QStringLiteral("sciInput"));
  // The example stands in the empty field itself.
  input_->setPlaceholder(q(d.hint));
  v->addWidget(input_);
  QWidget *res = resultLine(d.result);
  res->setMinimumHeight(static_cast<int>(d.resultHeight));
  v->addWidget(res);
  // The forms row keeps its height while empty, so that the keypad below does not move
  // when an answer brings its chips and the next key takes them away.
  auto *forms = new QWidget;
  forms->setObjectName(QStringLiteral("sciForms"));
  forms->setFixedHeight(static_cast<int>(d.formsHeight) + 4);
  auto *fh = new QHBoxLayout(forms);
  fh->setContentsMargins(0, 0, 0, 0);
  fh->setSpacing(6);
  fh->addStretch(1);
  for (size_t i = 0; i < d.forms.size(); ++i) {
    auto *chip = new kit::Chip(q(d.forms[i].label + " " + d.forms[i].value), kit::Chip::Kind::action);
    chip->setFocusPolicy(Qt::TabFocus);
    // The chip passes its position in the list, so the number has to mean the same form to the
    // state as it did when the chips were built.
    connect(chip, &QAbstractButton::clicked, this, [this, i] { act([i](SciCalcViewState &s) { s.tapForm(i); }); });
    fh->addWidget(chip);
  }
  v->addWidget(forms);
  return card;
}

// Lists the worksheet's lines with one more at the end for a new one. The selected line is drawn
// as the input field in place and the others as clickable expressions, so selecting another line
// moves the field through a rebuild.
QWidget *SciCalcView::padDisplay(bool wide) {
  SciPadDisplay d = st_->padDisplay(wide);
  auto *card = new QFrame;
  card->setObjectName(QStringLiteral("sciDisplay"));
  card->setStyleSheet(QStringLiteral("#sciDisplay { background: %1; border: 1px solid %2; border-radius: 14px; }")
                          .arg(theme::cssColor(scheme().surfaceContainerLow), theme::cssColor(scheme().outlineVariant)));
  auto *v = new QVBoxLayout(card);
  v->setContentsMargins(8, 6, 8, 8);
  v->setSpacing(2);
  v->addWidget(statusRow(d.flags, d.copyText));
  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("sciPadList"));
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The list scrolls inside a fixed height, so adding lines does not push the keypad down.
  scroll->setFixedHeight(static_cast<int>(d.listHeight));
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto *list = new QWidget;
  auto *lv = new QVBoxLayout(list);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->setSpacing(2);
  auto numberLabel = [this](const std::string &n) {
    QLabel *l = label(n, 12, ink(SciInk::muted), 600);
    l->setFixedWidth(26);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  for (const SciPadRowView &row : d.rows) {
    auto *line = new QWidget;
    auto *lh = new QHBoxLayout(line);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(8);
    lh->addWidget(numberLabel(row.number));
    if (row.selected) {
      input_ = new SciInputLine(this, 18);
      input_->setObjectName(QStringLiteral("sciInput"));
      lh->addWidget(input_, 1);
    } else {
      auto *t = new Tap;
      auto *th = new QHBoxLayout(t);
      th->setContentsMargins(2, 2, 2, 2);
      th->addWidget(new NatLabel(st_->natural(row.expr), 16, ink(SciInk::normal), Qt::AlignLeft | Qt::AlignVCenter));
      // The line's own index is copied from the row; the row belongs to a local value that is gone
      // when the click comes.
      size_t i = row.index;
      t->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(t, &QAbstractButton::clicked, this, [this, i] { act([i](SciCalcViewState &s) { s.tapPadLine(i); }); });
      connect(t, &QWidget::customContextMenuRequested, this,
              [this, i] { act([i](SciCalcViewState &s) { s.lineMenu(i); }); });
      lh->addWidget(t, 1);
    }
    lv->addWidget(line);
    // A line without an answer gets no row for it, and so no empty area to click.
    if (row.answer.style != SciResultLine::Style::blank) {
      auto *t = new Tap;
      auto *th = new QHBoxLayout(t);
      th->setContentsMargins(0, 0, 0, 0);
      th->addWidget(resultLine(row.answer));
      size_t i = row.index;
      connect(t, &QAbstractButton::clicked, this, [this, i] { act([i](SciCalcViewState &s) { s.tapPadAnswer(i); }); });
      lv->addWidget(t);
    }
  }
  // The new line.
  auto *line = new QWidget;
  auto *lh = new QHBoxLayout(line);
  lh->setContentsMargins(0, 0, 0, 0);
  lh->setSpacing(8);
  // The new line is numbered after the rows shown: with 3 rows it is 4.
  lh->addWidget(numberLabel(std::to_string(d.rows.size() + 1)));
  if (d.newSelected) {
    input_ = new SciInputLine(this, 18);
    input_->setObjectName(QStringLiteral("sciInput"));
    lh->addWidget(input_, 1);
  } else {
    auto *t = new Tap;
    auto *th = new QHBoxLayout(t);
    th->setContentsMargins(2, 2, 2, 2);
    QLabel *kept = label(d.newKept, 15, ink(SciInk::muted));
    if (d.newKeptItalic) {
      QFont f = kept->font();
      f.setItalic(true);
      kept->setFont(f);
    }
    th->addWidget(kept);
    connect(t, &QAbstractButton::clicked, this,
            [this] { act([](SciCalcViewState &s) { s.selectLine(std::nullopt); }); });
    // Given the stretch so that the click area reaches across the line and not just over the kept
    // text.
    lh->addWidget(t, 1);
  }
  lv->addWidget(line);
  lv->addWidget(resultLine(d.preview));
  if (d.showHint && !d.padHint.empty()) {
    QLabel *hint = label(d.padHint, 12, ink(SciInk::muted));
    hint->setWordWrap(true);
    lv->addWidget(hint);
  }
  lv->addStretch(1);
  scroll->setWidget(list);
  v->addWidget(scroll);
  if (!d.hint.empty()) {
    QLabel *hint = label(d.hint, 12, ink(SciInk::muted));
    hint->setWordWrap(true);
    v->addWidget(hint);
  }
  // Scrolling waits until the list has been laid out and the field has a position. The scroll area
  // as context and the guarded pointer cover a rebuild that removes either one first.
  if (input_) QTimer::singleShot(0, scroll, [scroll, in = QPointer<QWidget>(input_)] {
      if (in) scroll->ensureWidgetVisible(in);
    });
  return card;
}

QWidget *SciCalcView::baseDisplay() {
  SciBaseDisplay d = st_->baseDisplay();
  auto *card = new QFrame;
  card->setObjectName(QStringLiteral("sciDisplay"));
  card->setStyleSheet(QStringLiteral("#sciDisplay { background: %1; border: 1px solid %2; border-radius: 14px; }")
                          .arg(theme::cssColor(scheme().surfaceContainerLow), theme::cssColor(scheme().outlineVariant)));
  auto *v = new QVBoxLayout(card);
  v->setContentsMargins(8, 6, 8, 8);
  v->setSpacing(2);
  v->addWidget(statusRow(d.flags, d.copyText));
  input_ = new SciInputLine(this, 22);
  input_->setObjectName(QStringLiteral("sciInput"));
  v->addWidget(input_);
  if (!d.hint.empty()) {
    QLabel *hint = label(d.hint, 12, ink(SciInk::muted));
    hint->setWordWrap(true);
    v->addWidget(hint);
  }
  QLabel *msg = label(d.message, 13, ink(d.messageInk));
  msg->setObjectName(QStringLiteral("sciBaseMessage"));
  // Keeps room for the message while there is none, so the lines in the four bases do not move
  // when one appears.
  msg->setMinimumHeight(static_cast<int>(d.messageHeight));
  msg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  v->addWidget(msg);
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const SciBaseLineView &ln = d.lines[i];
    auto *t = new Tap;
    t->setObjectName(QStringLiteral("sciBaseLine%1").arg(i));
    auto *h = new QHBoxLayout(t);
    h->setContentsMargins(4, 1, 4, 1);
    QLabel *lab = label(ln.label, 12, ln.current ? accent_ : ink(SciInk::muted), 700);
    lab->setFixedWidth(40);
    h->addWidget(lab);
    QLabel *text = label(ln.text, ln.size, ink(ln.ink), ln.current ? 700 : 500);
    // label() has set the normal text font; this replaces it so that digits of equal width line up
    // across the rows.
    text->setFont(theme::monoFont(ln.size, 1.0));
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setWordWrap(true);
    h->addWidget(text, 1);
    // The click passes the line's position, so the state must list its lines in the order shown
    // here.
    connect(t, &QAbstractButton::clicked, this, [this, i] { act([i](SciCalcViewState &s) { s.tapBaseLine(i); }); });
    v->addWidget(t);
  }
  return card;
}

QWidget *SciCalcView::baseControls() {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("sciBaseControls"));
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto *bases = new kit::SegmentedButton({"DEC", "HEX", "BIN", "OCT"});
  // The base's value serves as the position and, in the handler, the position as the base, so
  // SciBase has to keep the order of these four labels.
  bases->setSelected(static_cast<int>(st_->baseCalc.base));
  connect(bases, &kit::SegmentedButton::selected, this, [this](int i) {
    QTimer::singleShot(0, this, [this, i] { act([i](SciCalcViewState &s) { s.setBase(SciBase(i)); }); });
  });
  h->addWidget(bases, 3);
  auto *bits = new kit::SegmentedButton({"8", "16", "32", "64"});
  const int widths[] = {8, 16, 32, 64};
  for (int i = 0; i < 4; ++i)
    if (widths[i] == st_->baseCalc.bits) bits->setSelected(i);
  // The table of widths is a local array, so the handler takes a copy of it: position 2 gives 32
  // bits.
  connect(bits, &kit::SegmentedButton::selected, this, [this, widths](int i) {
    int b = widths[i];
    QTimer::singleShot(0, this, [this, b] { act([b](SciCalcViewState &s) { s.setBits(b); }); });
  });
  h->addWidget(bits, 2);
  auto *sign = new kit::SegmentedButton({q(st_->t().sciSigned()), q(st_->t().sciUnsigned())});
  // The first segment is signed and the second unsigned; the handler's i == 0 is the reverse of
  // this.
  sign->setSelected(st_->baseCalc.signed_ ? 0 : 1);
  connect(sign, &kit::SegmentedButton::selected, this, [this](int i) {
    QTimer::singleShot(0, this, [this, i] { act([i](SciCalcViewState &s) { s.setSigned(i == 0); }); });
  });
  h->addWidget(sign, 2);
  return w;
}

QWidget *SciCalcView::eqnPanel() {
  SciEqnPanel d = st_->eqnPanel();
  auto *card = new QFrame;
  card->setObjectName(QStringLiteral("sciEqn"));
  card->setStyleSheet(QStringLiteral("#sciEqn { background: %1; border: 1px solid %2; border-radius: 14px; }")
                          .arg(theme::cssColor(scheme().surfaceContainerLow), theme::cssColor(scheme().outlineVariant)));
  auto *v = new QVBoxLayout(card);
  v->setContentsMargins(10, 8, 10, 10);
  v->setSpacing(8);
  auto *top = new QHBoxLayout;
  QStringList chips;
  for (const auto &c : d.chips) chips << q(c);
  auto *types = new kit::ChipGroup(chips, kit::Chip::Kind::choice);
  types->setObjectName(QStringLiteral("sciEqnTypes"));
  types->setSelected(d.type);
  connect(types, &kit::ChipGroup::changed, this, [this, types] {
    auto sel = types->selected();
    // The group can report a change with nothing chosen; the type then stays as it was.
    if (sel.empty()) return;
    int t = sel.front();
    QTimer::singleShot(0, this, [this, t] { act([t](SciCalcViewState &s) { s.setEqnType(t); }); });
  });
  top->addWidget(types, 1);
  auto *help = new QToolButton;
  help->setObjectName(QStringLiteral("sciHelpButton"));
  help->setText(QStringLiteral("?"));
  help->setToolTip(q(st_->t().sciHelp()));
  help->setAutoRaise(true);
  connect(help, &QToolButton::clicked, this, [this] { act([](SciCalcViewState &s) { s.openHelp(); }); });
  top->addWidget(help, 0, Qt::AlignTop);
  v->addLayout(top);
  for (const auto &t : d.templateLines) {
    // label() picks a proportional font, which is replaced so that several template lines stay
    // aligned with each other.
    QLabel *l = label(t, 16, accent_, 700);
    QFont mono = theme::monoFont(16, 1.0);
    mono.setBold(true);
    l->setFont(mono);
    v->addWidget(l);
  }
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // At least 1, as this number divides the field's position below.
  int per = std::max(1, d.perRow);
  for (size_t k = 0; k < d.fields.size(); ++k) {
    const SciEqnField &f = d.fields[k];
    auto *cell = new QWidget;
    auto *cv = new QVBoxLayout(cell);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(1);
    cv->addWidget(label(f.label, 12, ink(SciInk::muted), 600));
    auto *edit = new QLineEdit(q(f.text));
    edit->setObjectName(QStringLiteral("sciCoef%1").arg(k));
    // A field that cannot be read gets a full red border in place of the pale accent one, and a
    // question mark under it.
    QColor fill = accent_, border = f.bad ? theme::qcolor(scheme().error) : accent_;
    fill.setAlphaF(0.06);
    if (!f.bad) border.setAlphaF(0.35);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px 6px; }")
                            .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    edit->setFont(theme::monoFont(16, 1.0));
    edit->setAlignment(Qt::AlignRight);
    // This signal reports typing alone, so filling a field with its text while building does not
    // write it back to the state.
    connect(edit, &QLineEdit::textEdited, this, [this, k](const QString &t) {
      std::string s = t.toStdString();
      act([k, s](SciCalcViewState &st) { st.setCoef(k, s); });
    });
    // Added in the order of k, which lets rebuild find the field with the same number again and
    // put the caret back while the user is typing.
    coefEdits_.push_back(edit);
    cv->addWidget(edit);
    QLabel *bad = label(f.bad ? "?" : "", 11, ink(SciInk::error), 700);
    // The mark's row keeps its height when empty, so the grid does not shift as a coefficient
    // turns valid or invalid.
    bad->setFixedHeight(13);
    cv->addWidget(bad);
    // Fills the grid row by row: with 3 fields to a row, field 4 goes to row 1, column 1.
    grid->addWidget(cell, static_cast<int>(k) / per, static_cast<int>(k) % per);
  }
  v->addLayout(grid);
  if (!d.hint.empty()) {
    QLabel *hint = label(d.hint, 12, ink(SciInk::muted));
    hint->setWordWrap(true);
    v->addWidget(hint);
  }
  if (!d.header.empty()) v->addWidget(label(d.header, 13, ink(SciInk::muted), 700));
  for (size_t i = 0; i < d.results.size(); ++i) {
    auto *t = new Tap;
    t->setObjectName(QStringLiteral("sciEqnRow%1").arg(i));
    auto *h = new QHBoxLayout(t);
    h->setContentsMargins(4, 2, 4, 2);
    h->addWidget(label(d.results[i].first, 16, accent_, 700));
    h->addStretch(1);
    QLabel *val = label(d.results[i].second, 18, ink(SciInk::normal), 600);
    val->setObjectName(QStringLiteral("sciEqnValue"));
    h->addWidget(val);
    connect(t, &QAbstractButton::clicked, this, [this, i] { act([i](SciCalcViewState &s) { s.tapEqnRow(i); }); });
    v->addWidget(t);
  }
  if (d.message) {
    QLabel *m = label(*d.message, 13, ink(SciInk::muted));
    m->setObjectName(QStringLiteral("sciEqnMessage"));
    m->setWordWrap(true);
    v->addWidget(m);
  }
  return card;
}

QWidget *SciCalcView::chipsRow(bool wide) {
  SciChipsRow c = st_->chips(wide);
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("sciChips"));
  auto *flow = new kit::FlowLayout(w, 6, 4);
  auto add = [&](const SciChip &chip) {
    auto *b = new kit::Chip(q(chip.text), kit::Chip::Kind::action);
    b->setFocusPolicy(Qt::TabFocus);
    if (!chip.tip.empty()) b->setToolTip(q(chip.tip));
    if (chip.variable)
      b->setStyleSheet(QStringLiteral("color: %1;").arg(ink(SciInk::alpha).name()));
    // Text and kind are copied out of the chip, because the chips row is a local value that ends
    // with this function.
    std::string text = chip.text;
    bool variable = chip.variable;
    connect(b, &QAbstractButton::clicked, this, [this, text, variable] {
      act([text, variable](SciCalcViewState &s) {
        // Both kinds share one look and one builder but not one action: a variable goes through
        // var, and other text is inserted as it is.
        if (variable) s.var(text);
        else s.ins(text);
      });
    });
    flow->addWidget(b);
  };
  for (const auto &chip : c.prefixes) add(chip);
  for (const auto &chip : c.variables) add(chip);
  return w;
}

// Builds two blocks, functions and digits, from rows of keys. In the wide layout they stand side
// by side and divide the width by their shares; otherwise the functions go above the digits. Every
// key gets its face from the state at this moment, so a shift or memory change has to lead to a
// rebuild to be seen.
QWidget *SciCalcView::keypad(const SciLayout &lay) {
  auto *pad = new QWidget;
  pad->setObjectName(QStringLiteral("sciKeypad"));
  SciKeyState ks;
  auto block = [&](const KeyRows &rows, double rowHeight) {
    auto *b = new QWidget;
    auto *v = new QVBoxLayout(b);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (const KeyRow &row : rows) {
      auto *r = new QWidget;
      // Rows have a fixed height, so the keypad's size hint is the sum of its rows and gaps, which
      // is what measureLater hands to the state.
      r->setFixedHeight(static_cast<int>(std::lround(rowHeight)));
      auto *h = new QHBoxLayout(r);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(0);
      for (const K &k : row) {
        SciKeyFace face = st_->keyFace(k, lay.wide);
        SciKeyColors colors = sciKeyColors(face, dark_, theme::current().dark());
        // The key's flex is its stretch in the row: a key of 2 beside two of 1 takes half the
        // width. Values below 1 count as 1, since a stretch of 0 would leave the key out of the
        // sharing.
        h->addWidget(new KeyButton(this, k, face, colors, r), std::max(1, k.flex));
      }
      v->addWidget(r);
    }
    return b;
  };
  QWidget *fn = block(st_->fnRows(lay.wide), lay.fnRowHeight);
  QWidget *dg = block(st_->digitRows(lay.wide), lay.digitRowHeight);
  if (lay.wide) {
    auto *h = new QHBoxLayout(pad);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(static_cast<int>(lay.blockGap));
    h->addWidget(fn, lay.fnShare);
    h->addWidget(dg, lay.digitShare);
  } else {
    auto *v = new QVBoxLayout(pad);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(fn);
    v->addWidget(dg);
  }
  return pad;
}

QWidget *SciCalcView::historyPanel() {
  SciHistoryPanel hp = st_->history();
  auto *w = new QFrame;
  w->setObjectName(QStringLiteral("sciHistory"));
  w->setStyleSheet(QStringLiteral("#sciHistory { border: 1px solid %1; border-radius: 12px; }")
                       .arg(theme::cssColor(scheme().outlineVariant)));
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(10, static_cast<int>(hp.padTop), 10, static_cast<int>(hp.padBottom));
  v->setSpacing(2);
  auto *head = new Tap;
  head->setObjectName(QStringLiteral("sciHistoryHead"));
  auto *hh = new QHBoxLayout(head);
  hh->setContentsMargins(2, 2, 2, 2);
  // The arrow is part of the heading's text, so opening or closing shows through a rebuild.
  hh->addWidget(label((hp.open ? "▾ " : "▸ ") + hp.title, 14, ink(SciInk::normal), 600));
  hh->addStretch(1);
  if (hp.count) hh->addWidget(label(*hp.count, 12, ink(SciInk::muted)));
  connect(head, &QAbstractButton::clicked, this, [this] { act([](SciCalcViewState &s) { s.toggleHistory(); }); });
  v->addWidget(head);
  // Rows are made just while the panel is open; closed, it consists of its heading and costs no
  // layout of expressions.
  if (hp.open) {
    v->addSpacing(6);
    if (hp.rows.empty()) {
      QLabel *l = label(hp.emptyHint, 12, ink(SciInk::muted));
      l->setWordWrap(true);
      v->addWidget(l);
    }
    for (size_t i = 0; i < hp.rows.size(); ++i) {
      auto *t = new Tap;
      t->setObjectName(QStringLiteral("sciHistRow"));
      auto *h = new QHBoxLayout(t);
      h->setContentsMargins(2, 2, 2, 2);
      h->setSpacing(10);
      h->addWidget(new NatLabel(st_->natural(hp.rows[i].expr), 14, ink(SciInk::muted), Qt::AlignLeft | Qt::AlignVCenter), 1);
      QLabel *res = label(hp.rows[i].result, 14, ink(SciInk::normal), 600);
      res->setObjectName(QStringLiteral("sciHistResult"));
      // Limits a long result, so that the expression beside it, which takes the remaining width,
      // is not squeezed to nothing.
      res->setMaximumWidth(260);
      res->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      h->addWidget(res);
      connect(t, &QAbstractButton::clicked, this, [this, i] { act([i](SciCalcViewState &s) { s.tapHistory(i); }); });
      v->addWidget(t);
    }
  }
  return w;
}

// ---- sheets ----

void SciCalcView::syncSheet() {
  // Brings the shown sheet in line with the state in three cases: none wanted closes the open one,
  // the same kind gets new rows, and another kind replaces it. A sheet already on its way out
  // counts as closed throughout.
  if (st_->sheet == SciSheet::none) {
    if (sheet_ && !sheet_->isClosing()) {
      // Marked as gone before it is dismissed, so its closing function finds neither mark matching
      // and does not report the closing back to the state.
      sheetKind_ = SciSheet::none;
      sheet_->dismiss();
    }
    return;
  }
  if (sheet_ && !sheet_->isClosing() && sheetKind_ == st_->sheet) {
    // The same sheet: its rows follow the state (the help keeps its search).
    if (sheetKind_ != SciSheet::help && sheetBody_) {
      // The content is built anew and the old rows are deleted later, because the click that
      // changed the state may still be running in one of them.
      QWidget *content = sheetContent();
      clearLayout(sheetBody_);
      sheetBody_->addWidget(content);
    }
    return;
  }
  // The old sheet is closed before the new kind is noted. Its closing function compares with its
  // own kind, so it does not disturb the new one even if it runs late.
  if (sheet_ && !sheet_->isClosing()) sheet_->dismiss();
  sheetKind_ = st_->sheet;
  auto *holder = new QWidget;
  holder->setObjectName(QStringLiteral("sciSheet"));
  sheetBody_ = new QVBoxLayout(holder);
  sheetBody_->setContentsMargins(16, 8, 16, 16);
  sheetBody_->addWidget(sheetContent());
  // The sheet can finish closing after the view is gone, so its function holds a guarded pointer
  // and tests it first.
  QPointer<SciCalcView> self(this);
  SciSheet kind = sheetKind_;
  sheet_ = kit::BottomSheet::showModal(this, holder, [self, kind] {
    if (!self) return;
    if (self->sheetKind_ == kind) self->sheetKind_ = SciSheet::none;
    // This is the path for a sheet the user closes: the state still names it and has to be told.
    // If the state closed it, the kinds differ and nothing is sent.
    if (self->st_->sheet == kind) self->act([](SciCalcViewState &s) { s.closeSheet(); });
  });
}

QWidget *SciCalcView::sheetContent() {
  auto *w = new QWidget;
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  SciSheetHead head = st_->sheetHead();
  QLabel *title = label(head.title, 18, ink(SciInk::normal), 700);
  title->setWordWrap(true);
  v->addWidget(title);
  if (!head.note.empty()) {
    QLabel *note = label(head.note, 13, ink(SciInk::muted));
    note->setWordWrap(true);
    v->addWidget(note);
  }
  // The title and note above are shared; from here each kind adds its own controls. The three list
  // kinds differ in their rows alone and use one branch.
  switch (st_->sheet) {
    case SciSheet::constants:
    case SciSheet::conv:
    case SciSheet::drg: {
      auto *scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      auto *list = new QWidget;
      auto *lv = new QVBoxLayout(list);
      lv->setContentsMargins(0, 0, 0, 0);
      lv->setSpacing(0);
      auto rows = st_->sheetRows();
      for (size_t i = 0; i < rows.size(); ++i) {
        auto *t = new Tap;
        t->setObjectName(QStringLiteral("sciSheetRow"));
        // A row that cannot be picked stays in the list, greyed and without clicks, so the
        // positions passed to sheetPick still match the state's rows.
        t->setEnabled(rows[i].enabled);
        auto *h = new QHBoxLayout(t);
        h->setContentsMargins(6, 6, 6, 6);
        h->setSpacing(12);
        if (!rows[i].lead.empty()) {
          QLabel *lead = label(rows[i].lead, 16, accent_, 700);
          lead->setMinimumWidth(44);
          h->addWidget(lead);
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(label(rows[i].title, 14, ink(rows[i].enabled ? SciInk::normal : SciInk::muted), 600));
        texts->addWidget(label(rows[i].subtitle, 12, ink(SciInk::muted)));
        h->addLayout(texts, 1);
        connect(t, &QAbstractButton::clicked, this, [this, i] { act([i](SciCalcViewState &s) { s.sheetPick(i); }); });
        lv->addWidget(t);
      }
      lv->addStretch(1);
      scroll->setWidget(list);
      // Short lists set their own height and long ones scroll: a list 200 high asks for 204, one
      // of 900 for 420.
      scroll->setMinimumHeight(std::min(420, list->sizeHint().height() + 4));
      v->addWidget(scroll, 1);
      break;
    }
    case SciSheet::fse: {
      auto *modes = new kit::SegmentedButton({"Float", "Fix", "Sci", "Eng"});
      // As with the bases, the position doubles as the SciFse value, so the labels must keep that
      // order.
      modes->setSelected(static_cast<int>(st_->pad.fse));
      connect(modes, &kit::SegmentedButton::selected, this, [this](int i) {
        QTimer::singleShot(0, this, [this, i] { act([i](SciCalcViewState &s) { s.setFse(SciFse(i)); }); });
      });
      v->addWidget(modes);
      auto chips = st_->fseDigitChips();
      // A format that offers no digits has no chips, and then the heading is left out too.
      if (!chips.empty()) {
        v->addWidget(label(st_->t().sciFseDigits(), 13, ink(SciInk::muted), 600));
        auto *row = new QWidget;
        auto *flow = new kit::FlowLayout(row, 6, 4);
        // Fixed notation keeps its digit count in fd and the other formats use xd, so the chip
        // marked is the one for the format in use.
        int current = st_->pad.fse == SciFse::fix ? st_->pad.fd : st_->pad.xd;
        for (const auto &[lab, n] : chips) {
          auto *c = new kit::Chip(q(lab), kit::Chip::Kind::choice);
          c->setChecked(n == current);
          int value = n;
          connect(c, &QAbstractButton::clicked, this, [this, value] {
            // Put off like the other choices, since the change rebuilds this sheet's rows while
            // the chip is still handling its click.
            QTimer::singleShot(0, this, [this, value] { act([value](SciCalcViewState &s) { s.setDigits(value); }); });
          });
          flow->addWidget(c);
        }
        v->addWidget(row);
      }
      for (const auto &line : st_->fseSample()) {
        QLabel *l = label(line, 14, ink(SciInk::normal));
        l->setFont(theme::monoFont(14, 1.0));
        v->addWidget(l);
      }
      break;
    }
    case SciSheet::clearAsk: {
      auto *h = new QHBoxLayout;
      h->addStretch(1);
      auto *cancel = new QPushButton(q(st_->t().sciCancel()));
      // Both answers go to the same function, so the state hears about a refusal as well as a
      // consent.
      connect(cancel, &QPushButton::clicked, this, [this] { act([](SciCalcViewState &s) { s.padClearAnswer(false); }); });
      auto *yes = new QPushButton(q(st_->t().sciPadClear()));
      yes->setObjectName(QStringLiteral("sciClearYes"));
      yes->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(scheme().error)));
      connect(yes, &QPushButton::clicked, this, [this] { act([](SciCalcViewState &s) { s.padClearAnswer(true); }); });
      h->addWidget(cancel);
      h->addWidget(yes);
      v->addLayout(h);
      break;
    }
    case SciSheet::lineMenu: {
      for (const SciLineMenuEntry &e : st_->lineMenuEntries()) {
        auto *t = new Tap;
        auto *h = new QHBoxLayout(t);
        h->setContentsMargins(6, 8, 6, 8);
        h->addWidget(label(e.label, 14, e.danger ? ink(SciInk::error) : ink(SciInk::normal), 500));
        // The action itself is captured, not the position, as the entries are temporary and end
        // with the loop.
        SciLineAction a = e.action;
        connect(t, &QAbstractButton::clicked, this, [this, a] { act([a](SciCalcViewState &s) { s.lineMenuPick(a); }); });
        v->addWidget(t);
      }
      break;
    }
    case SciSheet::help: {
      auto *search = new QLineEdit;
      search->setObjectName(QStringLiteral("sciHelpSearch"));
      search->setPlaceholderText(q(st_->t().sciHelpSearch()));
      search->setClearButtonEnabled(true);
      v->addWidget(search);
      auto *scroll = new QScrollArea;
      scroll->setObjectName(QStringLiteral("sciHelpList"));
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      auto *list = new QWidget;
      auto *lv = new QVBoxLayout(list);
      lv->setContentsMargins(0, 0, 8, 0);
      lv->setSpacing(4);
      // Starts with an empty query; the handler below uses the same function for what is typed.
      fillHelp(lv, {});
      scroll->setWidget(list);
      scroll->setMinimumHeight(420);
      v->addWidget(scroll, 1);
      // Only the list is refilled, so the search field keeps its text, caret and focus. This is
      // also why syncSheet leaves an open help sheet alone.
      connect(search, &QLineEdit::textChanged, this, [this, lv](const QString &text) {
        clearLayout(lv);
        fillHelp(lv, text);
      });
      break;
    }
    case SciSheet::none: break;
  }
  return w;
}

// Adds the sections that the state returns for the query to the end of the layout, closing with a
// stretch. It removes nothing, so the caller has to empty the list first or the entries would
// appear twice.
void SciCalcView::fillHelp(QVBoxLayout *list, const QString &query) {
  const bool ru = st_->ru();
  for (const SciHelpSection &sec : st_->helpSections(query.toStdString())) {
    QLabel *h = label(ru ? sec.ru : sec.en, 15, accent_, 700);
    list->addSpacing(6);
    list->addWidget(h);
    for (const SciHelpItem &item : sec.items) {
      std::string keys;
      // Keys are joined with two blanks between them and none in front, which keeps them apart
      // when a key's own name contains a blank.
      for (const auto &k : item.keys) keys += (keys.empty() ? "" : "  ") + k;
      auto *head = new QHBoxLayout;
      QLabel *kl = label(keys, 14, ink(SciInk::normal), 700);
      kl->setWordWrap(true);
      head->addWidget(kl, 1);
      QLabel *hl = label(item.heading(ru), 13, ink(SciInk::muted), 600);
      hl->setWordWrap(true);
      head->addWidget(hl, 1);
      list->addLayout(head);
      QLabel *text = label(ru ? item.ru : item.en, 13, ink(SciInk::normal));
      text->setWordWrap(true);
      list->addWidget(text);
      for (const SciHelpEx &ex : item.examples) {
        auto *t = new Tap;
        t->setObjectName(QStringLiteral("sciHelpExample"));
        t->setToolTip(ru ? QStringLiteral("Подставить") : QStringLiteral("Use"));
        auto *eh = new QHBoxLayout(t);
        eh->setContentsMargins(12, 3, 6, 3);
        QLabel *press = label(ex.press(ru), 13, ink(SciInk::normal), 500);
        press->setFont(theme::monoFont(13, 1.0));
        press->setWordWrap(true);
        eh->addWidget(press, 1);
        QLabel *res = label("→ " + ex.shownResult(ru), 13, accent_, 600);
        res->setWordWrap(true);
        eh->addWidget(res);
        // Copied as a whole, because the sections are a temporary result that is gone when the
        // example is clicked.
        SciHelpEx copy = ex;
        connect(t, &QAbstractButton::clicked, this, [this, copy] {
          // Carried out from the event loop, after the row has finished with its click, because
          // using an example changes the state behind this sheet.
          QTimer::singleShot(0, this, [this, copy] { act([copy](SciCalcViewState &s) { s.useExample(copy); }); });
        });
        list->addWidget(t);
      }
    }
  }
  // Pushes the entries to the top when a search leaves few of them. clearLayout removes it with
  // the rest before the next filling.
  list->addStretch(1);
}

}  // namespace ui::sci
