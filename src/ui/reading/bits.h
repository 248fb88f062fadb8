#pragma once
// Small views shared by the reading screens: clickable cards, pills, a grid of equal
// tiles, icon labels and text helpers.
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <string_view>

namespace reading {

inline QString qs(const std::string &s) { return QString::fromStdString(s); }
// Scrolls and waits of the reading screens happen at once while set (tests).
bool &instantMotion();
QColor withAlpha(uint32_t argb, double alpha);
QString rgba(uint32_t argb, double alpha);

// A frame that reports a left click anywhere on it, or Enter or Space while it has the focus.
class ClickCard : public QFrame {
  Q_OBJECT
 public:
  explicit ClickCard(QWidget *parent = nullptr);
  void click() { emit clicked(); }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void enterEvent(QEnterEvent *e) override;
  void leaveEvent(QEvent *e) override;

 private:
  bool pressed_ = false;
};

// A small rounded surface with an optional icon and one line of text.
class PillButton : public QAbstractButton {
  Q_OBJECT
 public:
  PillButton(QWidget *parent = nullptr);
  void setLook(uint32_t background, uint32_t border, uint32_t foreground, int weight, std::string_view icon = {});
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  uint32_t bg_ = 0, border_ = 0, fg_ = 0xFF000000;
  int weight_ = 400;
  QString glyph_;
};

// An icon of the icon font as a label.
QLabel *iconLabel(std::string_view name, int px, uint32_t color, QWidget *parent = nullptr);
// A plain label in a colour, size (before the text scale) and weight.
QLabel *styledLabel(const QString &text, double px, uint32_t color, int weight = 400, QWidget *parent = nullptr);
// The same look given to a label made elsewhere (a subclass).
void styleLabel(QLabel *label, double px, uint32_t color, int weight = 400);
// The one filled action of a view: an icon and a text on the theme's primary colour.
QPushButton *filledButton(std::string_view icon, const QString &text, QWidget *parent);

// The smallest whole number of columns not below available ÷ (tile + gap), at least 1.
int gridColumns(double available, double maxTile, double gap);

// Tiles of equal width in as many columns as gridColumns gives, each `tileHeight` high.
class TileGrid : public QWidget {
  Q_OBJECT
 public:
  TileGrid(double maxTile, double gap, double tileHeight, QWidget *parent = nullptr);
  void addTile(QWidget *tile);
  int columns() const { return gridColumns(width(), maxTile_, gap_); }
  double tileWidth(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *) override;

 private:
  double maxTile_, gap_, tileHeight_;
  std::vector<QWidget *> tiles_;
};

// text cut into at most maxLines lines of width in font, the last cut with an ellipsis.
QString elideLines(const QString &text, const QFont &font, int width, int maxLines);

// A label that wraps its text into at most maxLines lines, eliding the rest.
class LinesLabel : public QLabel {
  Q_OBJECT
 public:
  LinesLabel(const QString &text, int maxLines, QWidget *parent = nullptr);
  void setFullText(const QString &text);
  QString fullText() const { return full_; }
  void setMaxLines(int n);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *e) override;
  void changeEvent(QEvent *e) override;

 private:
  void relayout();
  QString full_;
  int maxLines_;
};

}  // namespace reading
