#pragma once
// A label that remembers its height for a width. A layout asks each wrapped label for it
// again whenever anything in the layout changes size, and a plain label lays its text out
// anew for every question: a panel whose readouts change every frame would lay out all
// its notes every frame.
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <array>

namespace kit {

class WrapLabel : public QLabel {
 public:
  explicit WrapLabel(const QString &text = {}, QWidget *parent = nullptr) : QLabel(text, parent) {}
  int heightForWidth(int w) const override;

 protected:
  void changeEvent(QEvent *e) override;

 private:
  // What the height depends on besides the width; the answers go when any of it changes.
  struct Shape {
    QString text;
    QFont font;
    QMargins margins;
    int margin = 0, indent = 0;
    Qt::Alignment align;
    Qt::TextFormat format = Qt::AutoText;
    bool wrap = false;
    bool operator==(const Shape &) const = default;
  };
  Shape shape() const;
  mutable Shape shape_;
  mutable std::array<std::pair<int, int>, 4> answers_{};
  mutable size_t next_ = 0;
  mutable bool known_ = false;
};

}  // namespace kit
