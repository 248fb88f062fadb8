#pragma once
// The theme on Qt: palettes, the one style sheet every widget takes its look from, the
// fonts with the text scale applied, and the theme now in force for painters.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "ui/theme/theme.h"

class QWidget;

namespace theme {

inline QColor qcolor(Argb c) { return QColor::fromRgba(c); }
QString cssColor(Argb c);
// The app bar's colour at elevation 1, while content scrolls under it.
Argb elevatedBar(const Theme &t);

// The theme and text scale now in force; set by the root view whenever either changes.
const Theme &current();
double currentScale();
void setCurrent(const Theme &t, double fontScale);

inline constexpr const char *kSansFamily = "DejaVu Sans";
inline constexpr const char *kMonoFamily = "DejaVu Sans Mono";
inline constexpr int kBodyPx = 14;

// A pixel size scaled by the text scale.
int scaled(double px, double fontScale);
QFont sansFont(double px, double fontScale, int weight = QFont::Normal);
QFont monoFont(double px, double fontScale);

QPalette paletteFor(const Theme &t);
QString styleSheetFor(const Theme &t, double fontScale);

// Padding on each side that centres a column of contentWidth in w's window.
double sidePad(const QWidget *w, double contentWidth, double minPad = 16);

}  // namespace theme
