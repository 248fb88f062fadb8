#pragma once
// The pictures of the stepper, motor and RS-485 stands, drawn in a space 480 units wide.
#include <QPainter>
#include <QSizeF>

#include "l10n/l10n.h"
#include "ui/lab/lab4_draw.h"

namespace sandbox {
class Board;
}

namespace sandbox_lab4 {

class Lab4Picture : public Draw {
 public:
  Lab4Picture(sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme, bool dark);
  virtual ~Lab4Picture() = default;
  // Scales to width / 480 and draws.
  void paint(QPainter &p, QSizeF size);

  sandbox::Board &board;
  L10n l10n;
  bool dark;

 protected:
  virtual void draw(QPainter &p) = 0;
  QColor accent() const;
  bool ru() const { return l10n.lang == Lang::ru; }
  QString tr(std::string_view ru, std::string_view en) const;
};

class EncStepPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

class PidPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

class BusPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

}  // namespace sandbox_lab4
