#include "ui/theme/style.h"

#include <QWidget>
#include <cmath>

#include "ui/kit/icons.h"

namespace theme {
namespace {

struct Current {
  Theme theme = buildTheme(Brightness::light);
  double scale = 1.0;
};

Current &state() {
  static Current c;
  return c;
}

}  // namespace

Argb elevatedBar(const Theme &t) {
  // The surface tint of elevation 1: 5 % of the primary colour over the bar.
  auto mix = [](Argb a, Argb b, int shift) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<Argb>(std::lround(ca + (cb - ca) * 0.05)) << shift;
  };
  const Argb bar = t.appBar, tint = t.scheme.primary;
  return 0xFF000000u | mix(bar, tint, 16) | mix(bar, tint, 8) | mix(bar, tint, 0);
}

QString cssColor(Argb c) {
  const QColor q = qcolor(c);
  if (q.alpha() == 255) return q.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alpha());
}

const Theme &current() { return state().theme; }
double currentScale() { return state().scale; }

void setCurrent(const Theme &t, double fontScale) {
  state().theme = t;
  state().scale = fontScale;
}

int scaled(double px, double fontScale) {
  double s = std::isfinite(fontScale) && fontScale > 0 ? fontScale : 1.0;
  return std::max(1, static_cast<int>(std::lround(px * s)));
}

QFont sansFont(double px, double fontScale, int weight) {
  QFont f(QString::fromLatin1(kSansFamily));
  f.setPixelSize(scaled(px, fontScale));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QFont monoFont(double px, double fontScale) {
  QFont f(QString::fromLatin1(kMonoFamily));
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(scaled(px, fontScale));
  return f;
}

QPalette paletteFor(const Theme &t) {
  const ColorScheme &s = t.scheme;
  QPalette p;
  auto set = [&](QPalette::ColorRole role, Argb c) { p.setColor(role, qcolor(c)); };
  set(QPalette::Window, t.scaffold);
  set(QPalette::WindowText, s.onSurface);
  set(QPalette::Base, s.surfaceContainerLowest);
  set(QPalette::AlternateBase, s.surfaceContainerLow);
  set(QPalette::ToolTipBase, s.inverseSurface);
  set(QPalette::ToolTipText, s.onInverseSurface);
  set(QPalette::PlaceholderText, s.onSurfaceVariant);
  set(QPalette::Text, s.onSurface);
  set(QPalette::Button, s.surfaceContainer);
  set(QPalette::ButtonText, s.onSurface);
  set(QPalette::BrightText, s.error);
  set(QPalette::Highlight, s.primary);
  set(QPalette::HighlightedText, s.onPrimary);
  set(QPalette::Link, s.primary);
  set(QPalette::LinkVisited, s.tertiary);
  set(QPalette::Light, s.surfaceBright);
  set(QPalette::Midlight, s.outlineVariant);
  set(QPalette::Mid, s.outline);
  set(QPalette::Dark, s.surfaceDim);
  set(QPalette::Shadow, s.shadow);
  QColor dis = qcolor(s.onSurface);
  dis.setAlphaF(0.38f);
  p.setColor(QPalette::Disabled, QPalette::Text, dis);
  p.setColor(QPalette::Disabled, QPalette::WindowText, dis);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, dis);
  return p;
}

QString styleSheetFor(const Theme &t, double k) {
  const ColorScheme &s = t.scheme;
  auto c = [](Argb a) { return cssColor(a); };
  auto px = [k](double v) { return QString::number(scaled(v, k)) + "px"; };
  const QString icons = kit::iconFamily();
  QString css;
  css += QStringLiteral("QWidget { font-family: \"%1\"; font-size: %2; color: %3; }\n")
             .arg(kSansFamily, px(kBodyPx), c(s.onSurface));
  css += QStringLiteral("QWidget#appRoot, QStackedWidget#navigator > QWidget { background: %1; }\n").arg(c(t.scaffold));
  css += QStringLiteral("QToolTip { background: %1; color: %2; border: none; padding: 4px 8px; font-size: %3; }\n")
             .arg(c(s.inverseSurface), c(s.onInverseSurface), px(12));
  // Text roles.
  css += QStringLiteral("QLabel[role=\"appBarTitle\"] { font-size: %1; }\n").arg(px(20));
  css += QStringLiteral("QLabel[role=\"headline\"] { font-size: %1; font-weight: 600; }\n").arg(px(24));
  css += QStringLiteral("QLabel[role=\"heading\"] { font-size: %1; font-weight: 600; color: %2; }\n")
             .arg(px(16), c(s.primary));
  css += QStringLiteral("QLabel[role=\"tileTitle\"] { font-size: %1; }\n").arg(px(15));
  css += QStringLiteral("QLabel[role=\"secondary\"] { font-size: %1; color: %2; }\n")
             .arg(px(13), c(s.onSurfaceVariant));
  css += QStringLiteral("QLabel[role=\"small\"] { font-size: %1; color: %2; }\n").arg(px(12), c(s.onSurfaceVariant));
  css += QStringLiteral("QLabel[role=\"value\"] { font-weight: 600; }\n");
  css += QStringLiteral("QLabel[role=\"icon\"] { font-family: \"%1\"; font-size: %2; color: %3; }\n")
             .arg(icons, px(24), c(s.onSurfaceVariant));
  css += QStringLiteral("QLabel[role=\"bigIcon\"] { font-family: \"%1\"; font-size: %2; color: %3; }\n")
             .arg(icons, px(64), c(s.primary));
  // App bar.
  css += QStringLiteral("QFrame[kit=\"appbar\"] { background: %1; border: none; border-bottom: 1px solid %2; }\n")
             .arg(c(t.appBar), c(t.divider));
  // Elevation 1 while content scrolls under the bar: the primary colour's 5 % tint and a
  // stronger edge.
  css += QStringLiteral("QFrame[kit=\"appbar\"][elevated=\"true\"] { background: %1; border-bottom: 1px solid %2; }\n")
             .arg(c(elevatedBar(t)), c(s.outlineVariant));
  css += QStringLiteral("QProgressBar#appBarProgress { background: transparent; border: none; }\n"
                        "QProgressBar#appBarProgress::chunk { background: %1; }\n")
             .arg(c(s.primary));
  // Icon buttons: the icon font is not scaled, like the toolkit's icons.
  css += QStringLiteral("QToolButton[kit=\"icon\"] { font-family: \"%1\"; font-size: 22px; color: %2; border: none; "
                        "border-radius: 20px; background: transparent; }\n"
                        "QToolButton[kit=\"icon\"]:hover { background: %3; }\n"
                        "QToolButton[kit=\"icon\"]:pressed { background: %4; }\n")
             .arg(icons, c(s.onSurfaceVariant), cssColor((s.onSurface & 0x00FFFFFFu) | 0x14000000u),
                  cssColor((s.onSurface & 0x00FFFFFFu) | 0x29000000u));
  // The keyboard's focus ring is drawn over the focused widget by the widget kit, the
  // same on every control, filled buttons too.
  // Cards.
  css += QStringLiteral("QFrame[kit=\"card\"] { background: %1; border: 1px solid %2; border-radius: %3px; }\n")
             .arg(c(t.card), c(t.cardBorder))
             .arg(Theme::cardRadius);
  // Chips.
  css += QStringLiteral("QPushButton[kit=\"chip\"] { background: %1; border: 1px solid %2; color: %3; font-size: %4; "
                        "padding: 0 6px; border-radius: 8px; min-height: %5; }\n"
                        "QPushButton[kit=\"chip\"]:checked { background: %6; color: %7; border-color: %6; }\n")
             .arg(c(t.chip), c(t.chipBorder), c(t.chipLabel), px(Theme::chipLabelSize), px(22),
                  c(s.secondaryContainer), c(s.onSecondaryContainer));
  // Segmented buttons.
  css += QStringLiteral("QPushButton[kit=\"segment\"] { background: transparent; border: 1px solid %1; color: %2; "
                        "padding: 6px 12px; min-height: %3; }\n"
                        "QPushButton[kit=\"segment\"][seg=\"first\"] { border-top-left-radius: 16px; "
                        "border-bottom-left-radius: 16px; }\n"
                        "QPushButton[kit=\"segment\"][seg=\"last\"] { border-top-right-radius: 16px; "
                        "border-bottom-right-radius: 16px; }\n"
                        "QPushButton[kit=\"segment\"][seg=\"only\"] { border-radius: 16px; }\n"
                        "QPushButton[kit=\"segment\"]:checked { background: %4; color: %5; }\n"
                        "QPushButton[kit=\"segment\"]:hover:!checked { background: %6; }\n")
             .arg(c(s.outline), c(s.onSurface), px(22), c(s.secondaryContainer), c(s.onSecondaryContainer),
                  cssColor((s.onSurface & 0x00FFFFFFu) | 0x14000000u));
  // Plain buttons.
  css += QStringLiteral("QPushButton[kit=\"text\"] { background: transparent; border: none; color: %1; "
                        "padding: 8px 12px; border-radius: 18px; font-weight: 600; }\n"
                        "QPushButton[kit=\"text\"]:hover { background: %2; }\n")
             .arg(c(s.primary), cssColor((s.primary & 0x00FFFFFFu) | 0x14000000u));
  css += QStringLiteral("QPushButton[kit=\"pill\"] { font-size: %1; font-weight: 600; }\n").arg(px(14));
  // Bottom sheets and snack bars.
  css += QStringLiteral("QFrame#sheetPanel { background: %1; border: none; border-top-left-radius: %2px; "
                        "border-top-right-radius: %2px; }\n")
             .arg(c(s.surfaceContainerLow))
             .arg(Theme::sheetRadius);
  css += QStringLiteral("QFrame#sheetPanel QScrollArea, QFrame#sheetPanel QScrollArea > QWidget > QWidget "
                        "{ background: transparent; border: none; }\n");
  css += QStringLiteral("QFrame#dragHandle { background: %1; border-radius: 2px; }\n").arg(c(s.onSurfaceVariant & 0x66FFFFFFu));
  css += QStringLiteral("QFrame[kit=\"snack\"] { background: %1; border-radius: 4px; }\n"
                        "QLabel#snackText { color: %2; }\n"
                        "QPushButton#snackAction { color: %3; background: transparent; border: none; "
                        "font-weight: 600; padding: 6px 10px; }\n")
             .arg(c(s.inverseSurface), c(s.onInverseSurface), c(s.inversePrimary));
  css += QStringLiteral("QFrame[kit=\"divider\"] { background: %1; border: none; min-height: 1px; max-height: 1px; }\n")
             .arg(c(t.divider));
  // Sliders.
  css += QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }\n"
                        "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }\n"
                        "QSlider::handle:horizontal { background: %2; width: 18px; height: 18px; margin: -7px 0; "
                        "border-radius: 9px; }\n")
             .arg(c(s.secondaryContainer), c(s.primary));
  // Menus and scroll bars.
  css += QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 6px 0; }\n"
                        "QMenu::item { padding: 8px 20px; }\n"
                        "QMenu::item:selected, QWidget#pdfMenuRow:hover, QWidget#pdfMenuRow:focus { background: %3; }\n")
             .arg(c(s.surfaceContainer), c(s.outlineVariant), cssColor((s.onSurface & 0x00FFFFFFu) | 0x14000000u));
  css += QStringLiteral("QScrollArea { background: transparent; border: none; }\n"
                        "QScrollBar:vertical { background: transparent; width: 10px; }\n"
                        "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }\n"
                        "QScrollBar:horizontal { background: transparent; height: 10px; }\n"
                        "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 24px; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n")
             .arg(c(s.outlineVariant));
  return css;
}

double sidePad(const QWidget *w, double contentWidth, double minPad) {
  return theme::sidePad(w && w->window() ? w->window()->width() : 0, contentWidth, minPad);
}

}  // namespace theme
