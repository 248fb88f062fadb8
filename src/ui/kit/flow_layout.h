#pragma once
// Lays its items out left to right and wraps them onto new lines, like words.
#include <QLayout>
#include <QList>

namespace kit {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 8, int vSpacing = 8);
  ~FlowLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;
  // Each line's items centred across the width instead of starting at the left.
  void setCentered(bool on) { centered_ = on; }

 private:
  int doLayout(const QRect &rect, bool apply) const;
  QList<QLayoutItem *> items_;
  int hSpace_, vSpace_;
  bool centered_ = false;
};

}  // namespace kit
