#include "ui/widgets/lang_toggle.h"

#include <QPainter>

#include "ui/app/app_state.h"
#include "ui/theme/style.h"

namespace ui::widgets {

LangToggleButton::LangToggleButton(QWidget *parent) : QToolButton(parent) {
  setObjectName("langToggle");
  setProperty("kit", "icon");
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(40, 40);
  connect(this, &QToolButton::clicked, this, [this] {
    AppState &st = App::of(this);
    st.setLang(st.lang() == Lang::ru ? Lang::en : Lang::ru);
  });
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &LangToggleButton::refresh);
  refresh();
}

QString LangToggleButton::boxText() const {
  const AppState *st = App::instance();
  return st && st->lang() == Lang::en ? QStringLiteral("RU") : QStringLiteral("EN");
}

void LangToggleButton::refresh() {
  if (AppState *st = App::instance()) setToolTip(QString::fromStdString(st->t().switchToOtherLang()));
  update();
}

void LangToggleButton::showEvent(QShowEvent *e) {
  QToolButton::showEvent(e);
  refresh();
}

void LangToggleButton::paintEvent(QPaintEvent *) {
  const theme::Theme &t = theme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse()) {
    p.setPen(Qt::NoPen);
    QColor hover = theme::qcolor(t.scheme.onSurface);
    hover.setAlpha(0x14);
    p.setBrush(hover);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
  }
  const QColor fg = theme::qcolor(t.scheme.onSurfaceVariant);
  QRectF box(width() / 2.0 - 13, height() / 2.0 - 9, 26, 18);
  p.setPen(QPen(fg, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 4, 4);
  QFont f(QString::fromLatin1(theme::kSansFamily));
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  p.drawText(box, Qt::AlignCenter, boxText());
}

}  // namespace ui::widgets
