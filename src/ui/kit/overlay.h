#pragma once
// A layer over a navigator's pages that a back step closes before any page goes (the bottom
// sheet is one). The navigator knows its layers only through this.
#include <QPointer>
#include <QWidget>

namespace kit {

class Navigator;

class Overlay : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

  // Starts closing; the layer leaves the navigator when it has closed.
  virtual void dismiss() = 0;
  virtual bool isClosing() const = 0;
  // The navigator it lies over; null over a bare window.
  virtual Navigator *navigator() const = 0;

 protected:
  // Tab and Shift+Tab go round the layer's own widgets.
  bool focusNextPrevChild(bool next) override;
  // Notes the widget that has the focus as the layer opens; call before taking it.
  void keepOpener();
  // Gives the focus back to that widget when it is still shown (the button that opened
  // the layer, the link of a pop-over), so the keyboard goes on from where it was.
  void returnFocus();

 private:
  QPointer<QWidget> opener_;
};

}  // namespace kit
