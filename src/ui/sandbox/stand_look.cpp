/*
 * Gives a stand its icon and colour, and draws the two as a pixmap. One switch holds the icon name
 * with a colour for each brightness; standLook picks from it, and standIconPixmap paints the
 * result as a single character of the icon font. Turning a name into that character goes through
 * standIconGlyph, which asks the kit first and falls back to a table kept here. The only shared
 * state is that table, which is built once and then only read.
 */
#include "ui/sandbox/stand_look.h"

#include <QHash>
#include <QPainter>

#include "ui/kit/icons.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::Stand;

namespace {

// One stand's look before the brightness is known; `dark` and `light` name the theme the colour is
// shown on, so `dark` holds the paler shade.
struct Row {
  // A view into a string literal in row(), so it stays valid after the Row is gone.
  std::string_view icon;
  theme::Argb dark, light;
};

// The icon names here are the ones standIconGlyph has to resolve, so a new name also needs an
// entry in lookGlyphs, under its normalised form, to show when the kit has no glyph for it.
Row row(Stand s) {
  switch (s) {
    case Stand::leds: return {"lightbulb_outline", 0xFFFFD54F, 0xFFA67C00};
    case Stand::shift: return {"filter_4", 0xFFFF8A65, 0xFFD84315};
    case Stand::uart: return {"terminal", 0xFF4DB6AC, 0xFF00695C};
    case Stand::bt: return {"bluetooth", 0xFF6BA8FF, 0xFF1565C0};
    case Stand::can: return {"lan_outlined", 0xFF81C784, 0xFF2E7D32};
    case Stand::scope: return {"monitor_heart_outlined", 0xFFF5D90A, 0xFF8A6D00};
    case Stand::trSwitch: return {"toggle_on_outlined", 0xFFCE93D8, 0xFF7B1FA2};
    case Stand::trAmp: return {"show_chart", 0xFFF48FB1, 0xFFAD1457};
    case Stand::twoTr: return {"device_hub", 0xFF80DEEA, 0xFF00838F};
    case Stand::mosModes: return {"stacked_line_chart", 0xFF9FA8DA, 0xFF3949AB};
    case Stand::analog: return {"waves", 0xFFDCE775, 0xFF827717};
    case Stand::i2c: return {"cable", 0xFFFFB74D, 0xFFB45309};
    case Stand::oled: return {"grid_on", 0xFF90CAF9, 0xFF0D47A1};
    case Stand::adc: return {"ssid_chart", 0xFFA5D6A7, 0xFF1B5E20};
    case Stand::encStep: return {"settings_backup_restore", 0xFFBCAAA4, 0xFF6D4C41};
    case Stand::pid: return {"speed", 0xFFEF9A9A, 0xFFC62828};
    case Stand::modbus: return {"settings_ethernet", 0xFFB0BEC5, 0xFF455A64};
    case Stand::ledStrip: return {"blur_on", 0xFFF48FB1, 0xFFAD1457};
    case Stand::lcd1602: return {"text_fields", 0xFFA5D6A7, 0xFF1B5E20};
    case Stand::servo: return {"rotate_90_degrees_ccw", 0xFFFFCC80, 0xFFBF360C};
    case Stand::sonar: return {"sensors", 0xFF80CBC4, 0xFF004D40};
    case Stand::keypad: return {"dialpad", 0xFFB39DDB, 0xFF5E35B1};
    case Stand::dht22: return {"water_drop_outlined", 0xFF81D4FA, 0xFF01579B};
    case Stand::mpu6050: return {"threed_rotation", 0xFFFFAB91, 0xFF9C2A00};
    case Stand::buzzer: return {"music_note", 0xFFE6EE9C, 0xFF5F6B00};
    case Stand::tm1637: return {"timer_outlined", 0xFFFF8A80, 0xFFB71C1C};
    case Stand::max7219: return {"apps", 0xFFFFAB40, 0xFFB34700};
    case Stand::hx711: return {"scale_outlined", 0xFF90A4AE, 0xFF37474F};
    case Stand::irNec: return {"settings_remote", 0xFFEA80FC, 0xFF8E24AA};
  }
  // Reached only by a value that no case handles. With no default label in the switch, a compiler
  // can still warn when an enumerator is left out.
  return {"developer_board", 0xFF90A4AE, 0xFF37474F};
}

// Codepoints of the font's icons behind the looks, for a system whose font package
// ships without its codepoint list.
const QHash<QString, char16_t> &lookGlyphs() {
  // Built on the first call and shared by later ones. Keys are names as standIconGlyph leaves
  // them: "lan" for "lan_outlined", "3d_rotation" for "threed_rotation". "lightbulb_outline" keeps
  // its ending, since only "_outlined" is cut. Values must fit one UTF-16 unit, as each becomes a
  // single QChar.
  static const QHash<QString, char16_t> t{
      {"lightbulb_outline", 0xe90f}, {"filter_4", 0xe3d4},          {"terminal", 0xeb8e},
      {"bluetooth", 0xe1a7},         {"lan", 0xeb2f},               {"monitor_heart", 0xeaa2},
      {"toggle_on", 0xe9f6},         {"show_chart", 0xe6e1},        {"device_hub", 0xe335},
      {"stacked_line_chart", 0xf22b}, {"waves", 0xe176},            {"cable", 0xefe6},
      {"grid_on", 0xe3ec},           {"ssid_chart", 0xeb66},        {"settings_backup_restore", 0xe8ba},
      {"speed", 0xe9e4},             {"settings_ethernet", 0xe8be}, {"blur_on", 0xe3a5},
      {"text_fields", 0xe262},       {"rotate_90_degrees_ccw", 0xe418}, {"sensors", 0xe51e},
      {"dialpad", 0xe0bc},           {"water_drop", 0xe798},        {"3d_rotation", 0xe84d},
      {"music_note", 0xe405},        {"timer", 0xe425},             {"apps", 0xe5c3},
      {"scale", 0xeb5f},             {"settings_remote", 0xe8c7},
  };
  return t;
}

}  // namespace

// Any brightness other than dark takes the light colour.
StandLook standLook(Stand stand, theme::Brightness brightness) {
  const Row r = row(stand);
  return {r.icon, brightness == theme::Brightness::dark ? r.dark : r.light};
}

// Tries the name as given, then its normalised form with the kit, then that form in lookGlyphs.
// Returns an empty string when all three miss.
QString standIconGlyph(std::string_view icon) {
  if (QString g = kit::iconGlyph(icon); !g.isEmpty()) return g;
  // The font has one style: "_outlined" names take the plain glyph, and a name that
  // cannot start with a digit in code ("threed_rotation") is the font's "3d_rotation".
  std::string name(icon);
  constexpr std::string_view kOutlined = "_outlined", kThreed = "threed_";
  // The size test is strict, so a name that is nothing but the suffix is not cut down to an empty
  // one.
  if (name.size() > kOutlined.size() && name.ends_with(kOutlined)) name.resize(name.size() - kOutlined.size());
  if (name.starts_with(kThreed)) name = "3d_" + name.substr(kThreed.size());
  if (QString g = kit::iconGlyph(name); !g.isEmpty()) return g;
  const auto it = lookGlyphs().find(QString::fromStdString(name));
  return it == lookGlyphs().end() ? QString() : QString(QChar(*it));
}

// `size` is in logical pixels: 24 at a dpr of 1.5 gives a pixmap 36 pixels wide that still draws
// and lays out as 24.
QPixmap standIconPixmap(Stand stand, theme::Brightness brightness, int size, qreal dpr) {
  const StandLook look = standLook(stand, brightness);
  QPixmap pm(QSize(size, size) * dpr);
  // Set before the painter opens, so the font size and the rectangle below are both in logical
  // units.
  pm.setDevicePixelRatio(dpr);
  // A new QPixmap's pixels are uninitialised, so without this the glyph would sit on arbitrary
  // content.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(theme::qcolor(look.color));
  p.setFont(kit::iconFont(size));
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, standIconGlyph(look.icon));
  return pm;
}

}  // namespace ui::sb
