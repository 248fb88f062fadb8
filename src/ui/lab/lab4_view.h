#pragma once
// The lab 4..7 stands' picture in the sandbox's board card: one picture per stand at
// the stand's height factor, the stand's description as the accessible text, and on the
// infrared stand taps and long presses on the drawn remote.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "board/stand.h"
#include "l10n/l10n.h"
#include "ui/theme/theme.h"

namespace sandbox {
class Board;
}

namespace sandbox_lab4 {

class Lab4View : public QWidget {
  Q_OBJECT
 public:
  using BoardFn = std::function<sandbox::Board &()>;
  static constexpr int kLongPressMs = 500;

  Lab4View(sandbox::Board &board, const L10n &l10n, QWidget *parent = nullptr);
  // Follows whatever board the function gives (the session's, across resets).
  Lab4View(BoardFn board, const L10n &l10n, QWidget *parent = nullptr);

  sandbox::Board &board() const { return board_(); }
  // The stand's description text.
  std::string description() const;
  double factor() const;
  // Repaints and renews the accessible text.
  void refresh();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override { return {480, heightForWidth(480)}; }

  // The pictures of the later lab stands: the painter and the description of a stand.
  struct Picture {
    std::function<void(QPainter &, QSizeF, sandbox::Board &, const L10n &, const theme::ColorScheme &, bool dark)> paint;
    std::function<std::string(const L10n &)> description;
  };
  static void registerPicture(sandbox::Stand stand, Picture picture);
  // The remote of the infrared stand: the key under a point of a picture w wide, and what
  // a tap and a long press on a key do to the model.
  struct IrHooks {
    std::function<std::optional<int>(QPointF at, double w)> keyAt;
    std::function<void(sandbox::Board &, int key)> tap;
    std::function<void(sandbox::Board &, int key)> hold;
  };
  static void setIrHooks(IrHooks hooks);

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

 private:
  bool onRemote() const;
  BoardFn board_;
  L10n l10n_;
  QTimer longPress_;
  std::optional<int> pressedKey_;
  bool held_ = false;
};

// Paints the stand's picture onto a painter of the given size (tests and benchmarks).
void paintLab4Picture(QPainter &p, QSizeF size, sandbox::Board &board, const L10n &l10n,
                      const theme::ColorScheme &scheme, bool dark);

}  // namespace sandbox_lab4
