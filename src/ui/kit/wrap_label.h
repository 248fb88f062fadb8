#pragma once
// A label that remembers its height for a width. A layout asks each wrapped label for it
// again whenever anything in the layout changes size, and a plain label lays its text out
// anew for every question: a panel whose readouts change every frame would lay out all
// its notes every frame.
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kit {

class WrapLabel : public QLabel {
 public:
  explicit WrapLabel(const QString &text = {}, QWidget *parent = nullptr) : QLabel(text, parent) {}
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Sets `text` with a text known to lay out to the same size (a readout's value with
  // its digits as zeros in a monospaced run): a new value of the same shape is then
  // measured by the answers kept for that shape, not laid out again.
  void setText(const QString &text, const QString &sameSizeAs);
  using QLabel::setText;

  // Labels made alike that share a table answer for each other: a new label of a shape one
  // of them has been measured at is not laid out again (a log's new lines).
  struct Table;
  static std::shared_ptr<Table> newTable();
  void shareSizes(std::shared_ptr<Table> table);

 protected:
  void changeEvent(QEvent *e) override;
  void paintEvent(QPaintEvent *e) override;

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
    QSize most;  // a wrapped text's preferred width is bounded by the maximum
    QSize least;  // and every answer by the minimum
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QString sheet;
    int frame = 0, dpi = 0;
    bool operator==(const Shape &) const = default;
  };
  struct Answers {
    std::optional<QSize> hint, minHint;
    std::array<std::pair<int, int>, 4> hfw{};
    size_t next = 0;
  };
  Shape shape() const;
  // Drops the answers when the shape has changed (takes those of the table for the new one).
  void check() const;
  // Keeps the answers in the table too.
  void keep() const;
  // A wrapped rich text is measured on a copy of the label's document: the label lays its
  // own out again after each measure to restore its width, and sizes its hint from three.
  bool measuredHere() const;
  QSize sizeFor(int w) const;
  // The copy, made anew for a new shape or text.
  QTextDocument &doc() const;
  mutable Shape shape_;
  QString keyFor_, key_;
  mutable Answers answers_;
  mutable bool known_ = false;
  std::shared_ptr<Table> table_;
  // The copy, made for the text and font of the current shape.
  mutable std::unique_ptr<QTextDocument> doc_;
  mutable bool docFresh_ = false;
  mutable QString docText_;
};

struct WrapLabel::Table {
  std::vector<std::pair<WrapLabel::Shape, WrapLabel::Answers>> shapes;  // the newest last
};

// A one-line label of plain text that changes often and may be selected. A selectable
// label builds and lays out a text document for each new text before it paints; while
// nothing is selected this one lays out its line alone and draws it where the document
// would. A selection, a wrap or markup leaves the painting to the label.
class LineLabel : public QLabel {
 public:
  explicit LineLabel(QWidget *parent = nullptr) : QLabel(parent) { setTextFormat(Qt::PlainText); }

 protected:
  void paintEvent(QPaintEvent *e) override;
};

}  // namespace kit
