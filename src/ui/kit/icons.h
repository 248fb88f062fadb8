#pragma once
// Material Design icons, drawn from the icon font and looked up by name.
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QToolButton>
#include <string_view>

namespace kit {

// The glyph of a named icon ("close", "content_copy"); empty when the name is unknown.
QString iconGlyph(std::string_view name);
// The icon font family (loaded once from the system's font package).
QString iconFamily();
QFont iconFont(int pixelSize);
// Gives a label or button that shows a glyph the icon font at pixelSize. The font goes
// into the widget's own style sheet too, since the application's sheet names a text font
// for every widget and would otherwise draw the glyph as an empty box.
void setIconFont(QWidget *w, int pixelSize);

// Outlined icons. The system's icon font has filled glyphs only, so an outlined icon is
// the outline of the font's own filled glyph, stroked instead of filled (a glyph that is
// line art already is drawn as it is).
// The glyph's outline at pixelSize, centred in box as drawText with AlignCenter puts it.
QPainterPath iconPath(std::string_view name, int pixelSize, const QRectF &box);
void drawOutlinedIcon(QPainter &p, std::string_view name, int pixelSize, const QRectF &box, const QColor &color);
QPixmap outlinedIconPixmap(std::string_view name, int pixelSize, const QColor &color, qreal dpr = 1.0);

// A round, flat button showing one icon.
class IconButton : public QToolButton {
  Q_OBJECT
 public:
  explicit IconButton(std::string_view icon, const QString &tooltip = {}, QWidget *parent = nullptr);
  void setIconName(std::string_view icon);
  // Draws the icon as an outline in the button's text colour.
  void setOutlined(bool outlined);
  bool outlined() const { return outlined_; }

 protected:
  void paintEvent(QPaintEvent *e) override;

 private:
  QString name_;
  bool outlined_ = false;
};

}  // namespace kit
