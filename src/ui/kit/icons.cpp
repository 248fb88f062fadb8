/*
 * Turns an icon name into a glyph of the Material icon font and shows it as button text or as a
 * stroked outline. Names are looked up in a table read from disk on first use, with a small
 * built-in table behind it, and the font family is likewise settled once per process. Paths,
 * pixmaps and the outlined button all build on the same glyph and font lookups, so an unknown name
 * leads to an empty picture and not to an error.
 */
#include "ui/kit/icons.h"

#include <QFile>
#include <algorithm>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QRegularExpression>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace kit {
namespace {

// The package's codepoint map (a SCSS map of name to hexadecimal codepoint).
const char *const kCodepointFiles[] = {
    "/usr/share/fonts-material-design-icons-iconfont/codepoints",
    "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss",
};
const char *const kFontFiles[] = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
};

// The icons we use, for a system without the codepoint file.
const QHash<QString, char16_t> &fallbackTable() {
  static const QHash<QString, char16_t> t{
      {"close", 0xe5cd},        {"content_copy", 0xe14d}, {"picture_as_pdf", 0xe415}, {"menu_book", 0xea19},
      {"memory", 0xe322},       {"star", 0xe838},         {"gavel", 0xe90e},          {"arrow_back", 0xe5c4},
      {"settings", 0xe8b8},     {"construction", 0xea3c}, {"open_in_new", 0xe89e},    {"public", 0xe80b},
      {"search", 0xe8b6},       {"school", 0xe80c},       {"calculate", 0xea5f},      {"developer_board", 0xe30d},
      {"feedback", 0xe87f},     {"home", 0xe88a},         {"info", 0xe88e},           {"menu", 0xe5d2},
      {"check", 0xe5ca},        {"error", 0xe000},        {"science", 0xea4b},        {"route", 0xeacd},
      {"quiz", 0xf04c},         {"functions", 0xe24a},
  };
  return t;
}

const QHash<QString, char16_t> &codepoints() {
  // Filled by the first call and kept for the process, so a codepoint file that changes later is
  // not read again.
  static const QHash<QString, char16_t> table = [] {
    QHash<QString, char16_t> t;
    // Lines look like `"name": e5cd,` (SCSS) or `name e5cd` (plain codepoints file).
    static const QRegularExpression line(R"re(^\s*"?([a-z0-9_]+)"?\s*:?\s+([0-9a-fA-F]{4,5})\b)re");
    for (const char *path : kCodepointFiles) {
      QFile f(QString::fromUtf8(path));
      if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
      while (!f.atEnd()) {
        auto m = line.match(QString::fromUtf8(f.readLine()));
        if (!m.hasMatch()) continue;
        bool ok = false;
        // The SCSS line `"close": e5cd,` gives the captures close and e5cd, which is read as
        // 0xe5cd.
        uint cp = m.captured(2).toUInt(&ok, 16);
        // A value must fit one UTF-16 unit, so a five-digit one such as 1f600 is skipped. A name
        // that occurs twice keeps its last value.
        if (ok && cp <= 0xFFFF) t.insert(m.captured(1), static_cast<char16_t>(cp));
      }
      // The first file that gives any entry wins; the files are not merged.
      if (!t.isEmpty()) break;
    }
    return t;
  }();
  return table;
}

}  // namespace

QString iconGlyph(std::string_view name) {
  const QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  auto it = codepoints().find(key);
  if (it == codepoints().end()) {
    // Reached also when a codepoint file was read but does not hold this name.
    it = fallbackTable().find(key);
    if (it == fallbackTable().end()) return {};
  }
  return QString(QChar(*it));
}

QString iconFamily() {
  static const QString family = [] {
    for (const char *path : kFontFiles) {
      // A font that cannot be loaded gives -1, and the next path is tried. When none loads, the
      // family name below is left for Qt to match among the installed fonts.
      int id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
      if (id >= 0) {
        auto fams = QFontDatabase::applicationFontFamilies(id);
        if (!fams.isEmpty()) return fams.front();
      }
    }
    return QStringLiteral("Material Icons");
  }();
  return family;
}

QFont iconFont(int pixelSize) {
  QFont f(iconFamily());
  f.setPixelSize(pixelSize);
  // Without this Qt may take a glyph the icon font lacks from some other font.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

void setIconFont(QWidget *w, int pixelSize) {
  w->setFont(iconFont(pixelSize));
  QString sheet = w->styleSheet();
  // Closes an open declaration before more text follows: "color: red" becomes "color: red;
  // font-family: ...", while a sheet ending in a rule's brace needs no semicolon.
  if (!sheet.isEmpty() && !sheet.trimmed().endsWith(';') && !sheet.trimmed().endsWith('}')) sheet += ';';
  // Plain declarations when the sheet has no rules of its own, else one more rule.
  const QString decl = QStringLiteral("font-family: \"%1\"; font-size: %2px;").arg(iconFamily()).arg(pixelSize);
  if (sheet.contains('{'))
    sheet += QStringLiteral(" %1 { %2 }").arg(QString::fromLatin1(w->metaObject()->className()), decl);
  else
    sheet += QStringLiteral(" ") + decl;
  w->setStyleSheet(sheet.trimmed());
}

QPainterPath iconPath(std::string_view name, int pixelSize, const QRectF &box) {
  const QFont f = iconFont(pixelSize);
  const QFontMetricsF fm(f);
  const QString g = iconGlyph(name);
  QPainterPath path;
  if (g.isEmpty()) return path;
  const qreal x = box.center().x() - fm.horizontalAdvance(g) / 2;
  // Text is placed by its baseline, and y grows downwards. In a box 40 high with ascent 22 and
  // descent 2 the baseline is 20 + 10 = 30, so the line spans 8 to 32, centred on 20.
  const qreal baseline = box.center().y() + (fm.ascent() - fm.descent()) / 2;
  path.addText(QPointF(x, baseline), f, g);
  return path;
}

void drawOutlinedIcon(QPainter &p, std::string_view name, int pixelSize, const QRectF &box, const QColor &color) {
  // The copy glyph of the font is line art already; stroking it would double its lines.
  static const QSet<std::string_view> kLineArt{"content_copy"};
  // The painter belongs to the caller, who gets its pen, brush and hints back unchanged.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (kLineArt.contains(name)) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
  } else {
    // The stroke grows with the icon, 2 wide at 40 pixels, and stays at 1 from 20 pixels down.
    p.setPen(QPen(color, std::max(1.0, pixelSize / 20.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
  }
  p.drawPath(iconPath(name, pixelSize, box));
  p.restore();
}

QPixmap outlinedIconPixmap(std::string_view name, int pixelSize, const QColor &color, qreal dpr) {
  // Sized in device pixels: 24 at a ratio of 2 makes 48 by 48, while the drawing below still
  // counts in 24.
  QPixmap pm(QSize(pixelSize, pixelSize) * dpr);
  pm.setDevicePixelRatio(dpr);
  // A new pixmap's content is undefined until it is filled.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  drawOutlinedIcon(p, name, pixelSize, QRectF(0, 0, pixelSize, pixelSize), color);
  return pm;
}

IconButton::IconButton(std::string_view icon, const QString &tooltip, QWidget *parent) : QToolButton(parent) {
  // The focus ring reads this property too and turns round for such a button.
  setProperty("kit", "icon");
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setToolTip(tooltip);
  setFixedSize(40, 40);
  setIconName(icon);
}

void IconButton::setIconName(std::string_view icon) {
  // The name is kept beside the text because the outline is looked up by name at each paint.
  name_ = QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size()));
  setFont(iconFont(22));
  setText(iconGlyph(icon));
}

void IconButton::setOutlined(bool outlined) {
  outlined_ = outlined;
  update();
}

void IconButton::paintEvent(QPaintEvent *e) {
  if (!outlined_) {
    QToolButton::paintEvent(e);
    return;
  }
  // The button's panel as the style draws it, then the outline where the glyph would be.
  QStylePainter sp(this);
  QStyleOptionToolButton opt;
  initStyleOption(&opt);
  const QColor color = opt.palette.color(QPalette::ButtonText);
  // With the text emptied the style paints the panel alone; otherwise the filled glyph would lie
  // under the outline.
  opt.text.clear();
  sp.drawComplexControl(QStyle::CC_ToolButton, opt);
  // pixelSize() is -1 for a font set in points, hence the default.
  const int px = font().pixelSize() > 0 ? font().pixelSize() : 22;
  // Must stay a named variable, since the view passed on points into its bytes.
  const QByteArray name = name_.toUtf8();
  drawOutlinedIcon(sp, std::string_view(name.constData(), size_t(name.size())), px, QRectF(rect()), color);
}

}  // namespace kit
