#pragma once
// The small card of a code term, opened next to where the reader tapped it.
#include <QFont>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

#include "content/hints.h"
#include "ui/kit/overlay.h"

namespace content {
struct Manifest;
struct Section;
}  // namespace content

namespace reading {

// Where the card goes: constraints from the window size, position from the anchor.
struct PopoverLayout {
  QPoint anchor;
  // The largest card: width up to W − 24 but at most 360, height up to H − 32.
  static QSize maxSize(QSize window);
  QPoint position(QSize window, QSize card) const;
};

// A C operator in prose stays whole on a line: a word joiner goes between its characters,
// so that "ODR |=" never wraps between "|" and "=".
QString keepOperators(QString text);

// The card's code line never wraps (a break inside "1u << 21;" misreads it): the largest pixel
// size up to px at which the text fits width, not below kCodeFloorPx; beyond that it scrolls.
inline constexpr int kCodeFloorPx = 10;
int codeLineSize(const QString &text, QFont font, int px, int width);

class HintPopover : public kit::Overlay {
  Q_OBJECT
 public:
  // Covers window; openSection is run with a related section after the card closed.
  HintPopover(QWidget *window, const content::Hint &hint, const content::Manifest &manifest,
              const std::string &openId, QPoint anchor, std::function<void(const content::Section &)> openSection);
  QFrame *card() const { return card_; }
  // The related sections shown, in order.
  const std::vector<const content::Section *> &related() const { return related_; }
  void chooseRelated(int i);
  void dismiss() override;
  bool isClosing() const override { return closing_; }
  kit::Navigator *navigator() const override { return nullptr; }

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void place();
  QFrame *card_;
  PopoverLayout layout_;
  std::vector<const content::Section *> related_;
  std::string openId_;
  std::function<void(const content::Section &)> open_;
  bool closing_ = false;
};

}  // namespace reading
