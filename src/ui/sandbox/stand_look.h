#pragma once
// Every stand's icon and accent colour: the one table the stand chips, the examples
// column, the lab panels and the home screen's example buttons take them from.
#include <QPixmap>
#include <QString>
#include <string_view>

#include "board/stand.h"
#include "ui/theme/theme.h"

namespace ui::sb {

struct StandLook {
  std::string_view icon;  // Material icon name, e.g. "lan_outlined"
  theme::Argb color;
};

// The stand's icon and its colour for the theme's brightness. Pure.
StandLook standLook(sandbox::Stand stand, theme::Brightness brightness);

// The icon font's glyph for a look's icon name (the outlined names fall back to the
// font's one style); empty when the font knows no such icon.
QString standIconGlyph(std::string_view icon);
// The stand's icon drawn in its colour, size × size logical pixels.
QPixmap standIconPixmap(sandbox::Stand stand, theme::Brightness brightness, int size, qreal dpr = 1.0);

}  // namespace ui::sb
