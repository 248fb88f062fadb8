#pragma once
// The pictures of the lab-5 stands: the LED strip, the LCD1602 glass, the servo's horn
// on its scale and the sonar with its target. They draw in proportions of their own
// canvas; the geometry lives in sandbox/lab5_panel_model.h.
#include <QPainter>
#include <QSizeF>

#include "l10n/l10n.h"
#include "ui/lab/lab4_draw.h"

namespace sandbox {
class Board;
struct Lab5Cfg;
}  // namespace sandbox

namespace sandbox_lab5 {

class Lab5Picture : public sandbox_lab4::Draw {
 public:
  Lab5Picture(sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme, bool dark);
  virtual ~Lab5Picture() = default;
  virtual void paint(QPainter &p, QSizeF size) = 0;

  sandbox::Board &board;
  L10n l10n;
  bool dark;

 protected:
  bool ru() const { return l10n.lang == Lang::ru; }
  QColor muted() const { return c(cs.onSurfaceVariant); }
  const sandbox::Lab5Cfg &cfg() const;
};

class StripPainter : public Lab5Picture {
 public:
  using Lab5Picture::Lab5Picture;
  void paint(QPainter &p, QSizeF size) override;
};

class LcdPainter : public Lab5Picture {
 public:
  using Lab5Picture::Lab5Picture;
  void paint(QPainter &p, QSizeF size) override;
};

class ServoPainter : public Lab5Picture {
 public:
  using Lab5Picture::Lab5Picture;
  void paint(QPainter &p, QSizeF size) override;
};

class SonarPainter : public Lab5Picture {
 public:
  using Lab5Picture::Lab5Picture;
  void paint(QPainter &p, QSizeF size) override;
};

// The lab-5 pictures and sections join the lab 4..7 view and panel (the app calls it at
// start-up through a static registration; tests may call it again).
void registerLab5Ui();

}  // namespace sandbox_lab5
