/*
 * Shows the board's picture for the session's stand and fixes how high that picture is for a given
 * width. The view picks one child widget in its constructor, so a different stand needs a new
 * view. A refresh merely schedules a repaint, and the paint handlers then read the session's board
 * and hand it to a painter built for that one event. The session is held by reference and must
 * outlive the widgets.
 */
#include "ui/lab/lab3_view.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "board/periph_oled.h"
#include "sandbox/texts/lab3_texts.h"
#include "sandbox/session/session.h"
#include "ui/lab/lab3_pictures.h"
#include "ui/theme/style.h"

namespace sandbox_lab3 {

using sandbox::Stand;

namespace {

constexpr double kCaptionH = 16;

}  // namespace

// At width 480 this gives 257 for the bus, 320 for the display and 298 otherwise.
double pictureHeight(Stand stand, double width) {
  switch (stand) {
    // Room under the bus for the model's note on three lines, as a small picture wraps it.
    case Stand::i2c: return std::round(width * 0.535);
    // Repeats the geometry of moduleRect() and the caption offset in OledGlass::paintEvent, so the
    // three must change together. Past 640 the height stops growing: 396.8 + 6 + 16 rounds to 419.
    case Stand::oled: return std::round(0.62 * std::min(width, 640.0) + 6 + kCaptionH);
    default: return std::round(width * 0.62);
  }
}

PictureBox::PictureBox(sandbox::SandboxSession &session, Lang lang, double factor, QWidget *parent)
    : QWidget(parent), s_(session), lang_(lang), factor_(factor) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag in the policy a layout would not ask heightForWidth().
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

int PictureBox::heightForWidth(int w) const { return int(std::lround(w * factor_)); }

std::vector<int> PictureBox::probes() const {
  std::vector<int> out;
  // A switched-off channel still takes a slot, as -1, so the index stays the channel number.
  for (const auto &ch : s_.scope.channels) out.push_back(ch.on ? ch.probe : -1);
  return out;
}

void PictureBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const auto &t = theme::current();
  const double w = width();
  if (s_.stand() == Stand::i2c) {
    I2cPainter(p, *s_.board, lang_, t.scheme, t.dark(), probes()).paint(w);
  } else {
    AdcPainter(p, *s_.board, lang_, t.scheme, t.dark()).paint(w);
  }
}

OledGlass::OledGlass(sandbox::SandboxSession &session, Lang lang, QWidget *parent)
    : QWidget(parent), s_(session), lang_(lang) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

int OledGlass::heightForWidth(int w) const { return int(pictureHeight(Stand::oled, w)); }

QRectF OledGlass::moduleRect() const {
  const double mw = std::min<double>(width(), 640);
  return QRectF((width() - mw) / 2, 0, mw, 0.62 * mw);
}

void OledGlass::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF m = moduleRect();
  const auto *oled = dynamic_cast<const sandbox::OledDevice *>(s_.board->periph(sandbox::Periph::oled));
  p.save();
  p.translate(m.topLeft());
  OledPainter(oled, lang_).paint(p, m.width(), m.height());
  // The caption is laid out in widget coordinates, so the shift to the module's corner has to be
  // undone first.
  p.restore();
  p.setFont(sandbox_lab3::font(11, true));
  p.setPen(theme::qcolor(theme::current().scheme.onSurfaceVariant));
  p.drawText(QRectF(0, m.bottom() + 6, width(), kCaptionH), Qt::AlignHCenter | Qt::AlignVCenter,
             "SCK PA5 · MOSI PA7 · " + QString::fromStdString(SandboxLab3L10n(lang_).olPins()));
}

Lab3View::Lab3View(sandbox::SandboxSession &session, Lang lang, QWidget *parent) : QWidget(parent) {
  setObjectName("lab3View");
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  const SandboxLab3L10n t(lang);
  switch (session.stand()) {
    case Stand::i2c:
      // Taking the height at 1000 turns the rounded result back into a factor, 535 / 1000 = 0.535,
      // so the ratio stays defined in pictureHeight().
      picture_ = new PictureBox(session, lang, pictureHeight(Stand::i2c, 1000) / 1000);
      picture_->setAccessibleName(QString::fromStdString(t.i2Hint()));
      break;
    case Stand::oled:
      picture_ = new OledGlass(session, lang);
      picture_->setAccessibleName(QString::fromStdString(t.olHint()));
      break;
    default:
      picture_ = new PictureBox(session, lang, 0.62);
      picture_->setAccessibleName(QString::fromStdString(t.adHint()));
      break;
  }
  v->addWidget(picture_);
  // The stretch takes spare height, keeping the picture at the top.
  v->addStretch(1);
}

void Lab3View::refresh() {
  if (picture_) picture_->update();
}

}  // namespace sandbox_lab3
