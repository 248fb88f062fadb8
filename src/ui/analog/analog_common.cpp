#include "ui/analog/analog_common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/wrap_label.h"
#include "ui/sandbox/code_editor.h"
#include "ui/theme/style.h"

namespace sandbox_analog {

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QString css(const QColor &c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

}  // namespace

QColor channelQColor(int channel) { return QColor::fromRgba(channelColour(channel)); }
QColor channelLabelQColor(int channel, bool dark) { return QColor::fromRgba(channelLabelColour(channel, dark)); }

namespace {
thread_local double paintScale = 0;
}  // namespace

PictureScale::PictureScale(double k) : prev_(paintScale) { paintScale = k; }
PictureScale::~PictureScale() { paintScale = prev_; }

QFont pictureFont(double size, int weight, bool mono) {
  QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
  if (mono) f.setStyleHint(QFont::Monospace);
  // Pixel sizes are whole; a half unit is lost, which the scaled picture never shows.
  int px = std::max(1, static_cast<int>(std::lround(size)));
  // A picture drawn small keeps its text readable.
  if (paintScale > 0) px = std::max(px, static_cast<int>(std::ceil(kMinPictureTextPx / paintScale - 1e-6)));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

void drawProbeMarks(QPainter &p, const std::map<int, Pt> &spots, const std::vector<int> &probes, const MarkStyle &s,
                    bool tagTexts) {
  // In a small picture the tag grows so that its text keeps 9 px on the screen.
  const QTransform tr = p.worldTransform();
  const double k = std::sqrt(std::abs(tr.m11() * tr.m22() - tr.m12() * tr.m21()));
  const double grow = k > 0 ? std::max(1.0, kMinPictureTextPx / (s.textSize * k)) : 1.0;
  for (const ProbeMark &m : probeMarks(spots, probes, s.tagDx, s.tagDy, s.sameShift)) {
    const QColor c = channelQColor(m.channel);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, s.ringWidth));
    p.drawEllipse(QPointF(m.at.x, m.at.y), s.ring, s.ring);
    p.setPen(QPen(c, s.leaderWidth));
    p.drawLine(QPointF(m.at.x, m.at.y - s.leaderFrom), QPointF(m.tag.x, m.tag.y + s.leaderTo));
    const QRectF tag(m.tag.x - s.tagW * grow / 2, m.tag.y - s.tagH * grow / 2, s.tagW * grow, s.tagH * grow);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(tag, s.tagRadius, s.tagRadius);
    p.setPen(Qt::black);
    QFont f = pictureFont(s.textSize, QFont::ExtraBold);
    f.setPixelSize(std::max(1, static_cast<int>(std::ceil(s.textSize * grow))));
    p.setFont(f);
    if (tagTexts) p.drawText(tag, Qt::AlignCenter, m.channel == 0 ? QStringLiteral("CH1") : QStringLiteral("CH2"));
    p.restore();
  }
}

QColor secondaryText() {
  const auto &s = theme::current().scheme;
  return QColor::fromRgba(s.onSurfaceVariant ? s.onSurfaceVariant : s.onSurface);
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color) {
  auto *l = new kit::WrapLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  ui::sb::setLabelStyle(l, font, color.rgba());
  return l;
}

QString readoutHtml(const std::string &label, const std::string &value, const std::string &note,
                    const QColor &valueColour) {
  QString h = QStringLiteral(
                  "<div style=\"line-height:135%\"><span style=\"color:%1\">%2: </span>"
                  "<span style=\"font-family:'DejaVu Sans Mono'; font-weight:700; color:%3\">%4</span>")
                  .arg(secondaryText().name(QColor::HexRgb), q(label).toHtmlEscaped(), valueColour.name(QColor::HexRgb),
                       q(value).toHtmlEscaped());
  if (!note.empty()) h += QStringLiteral("&nbsp;&nbsp;") + q(note).toHtmlEscaped();
  return h + QStringLiteral("</div>");
}

std::string digitsAsZeros(std::string s) {
  for (char &c : s)
    if (c >= '0' && c <= '9') c = '0';
  return s;
}

QWidget *labelledRow(QLabel *label, int labelWidth, QWidget *control) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 6, 0, 0);
  h->setSpacing(0);
  label->setFixedWidth(labelWidth);
  h->addWidget(label, 0, Qt::AlignVCenter);
  h->addWidget(control, 1);
  return w;
}

QWidget *choiceChips(const std::vector<std::string> &items, int current, const QColor &colour,
                     std::function<void(int)> onPick) {
  auto *w = new QWidget;
  auto *flow = new kit::FlowLayout(w, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  QColor fill = colour;
  fill.setAlphaF(0.25f);
  const QColor text = QColor::fromRgba(theme::current().scheme.onSurface);
  for (size_t i = 0; i < items.size(); ++i) {
    auto *c = new kit::Chip(q(items[i]), kit::Chip::Kind::choice, w);
    c->setObjectName(QStringLiteral("anChip"));
    c->setChecked(static_cast<int>(i) == current);
    c->setStyleSheet(
        QStringLiteral("QPushButton[kit=\"chip\"]:checked { background: %1; border-color: %2; color: %3; }")
            .arg(css(fill), css(colour), css(text)));
    QObject::connect(c, &QPushButton::clicked, w, [onPick, i, c, w] {
      // The look follows the model at the next refresh, not the tap.
      for (auto *o : w->findChildren<kit::Chip *>()) o->setChecked(o == c);
      if (onPick) onPick(static_cast<int>(i));
    });
    flow->addWidget(c);
  }
  return w;
}

void setChipChoice(QWidget *chips, int chosen) {
  const auto list = chips->findChildren<kit::Chip *>();
  for (int k = 0; k < list.size(); ++k) list[k]->setChecked(k == chosen);
}

namespace {

// Writes every command and state change a painter hands it, with their values, and
// draws nothing: two pictures whose records are equal draw the same pixels.
class RecordEngine : public QPaintEngine {
 public:
  RecordEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  std::string *out = nullptr;

  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState &s) override {
    const auto f = s.state();
    put('S', int(f));
    if (f & DirtyPen) {
      const QPen pen = s.pen();
      put(pen.color().rgba64(), pen.widthF(), int(pen.style()), int(pen.capStyle()), int(pen.joinStyle()),
          pen.miterLimit(), pen.isCosmetic(), pen.dashOffset());
      brush(pen.brush());
      if (pen.style() == Qt::CustomDashLine)
        for (const double d : pen.dashPattern()) put(d);
    }
    if (f & DirtyBrush) brush(s.brush());
    if (f & DirtyBrushOrigin) put(s.brushOrigin().x(), s.brushOrigin().y());
    if (f & DirtyBackground) brush(s.backgroundBrush());
    if (f & DirtyBackgroundMode) put(int(s.backgroundMode()));
    if (f & DirtyFont) text(s.font().key());
    if (f & DirtyTransform) {
      const QTransform t = s.transform();
      put(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33());
    }
    if (f & DirtyClipEnabled) put(s.isClipEnabled());
    if (f & DirtyClipRegion) {
      put(int(s.clipOperation()));
      for (const QRect &r : s.clipRegion()) put(r.x(), r.y(), r.width(), r.height());
    }
    if (f & DirtyClipPath) {
      put(int(s.clipOperation()));
      drawPath(s.clipPath());
    }
    if (f & DirtyHints) put(int(s.renderHints()));
    if (f & DirtyCompositionMode) put(int(s.compositionMode()));
    if (f & DirtyOpacity) put(s.opacity());
  }

  void drawPath(const QPainterPath &path) override {
    put('P', int(path.fillRule()), path.elementCount());
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      put(int(e.type), e.x, e.y);
    }
  }
  void drawPolygon(const QPointF *points, int n, PolygonDrawMode mode) override {
    put('G', int(mode), n);
    for (int i = 0; i < n; ++i) put(points[i].x(), points[i].y());
  }
  void drawRects(const QRectF *rects, int n) override {
    put('R', n);
    for (int i = 0; i < n; ++i) put(rects[i].x(), rects[i].y(), rects[i].width(), rects[i].height());
  }
  void drawLines(const QLineF *lines, int n) override {
    put('L', n);
    for (int i = 0; i < n; ++i) put(lines[i].x1(), lines[i].y1(), lines[i].x2(), lines[i].y2());
  }
  void drawEllipse(const QRectF &r) override { put('E', r.x(), r.y(), r.width(), r.height()); }
  void drawPoints(const QPointF *points, int n) override {
    put('O', n);
    for (int i = 0; i < n; ++i) put(points[i].x(), points[i].y());
  }
  void drawTextItem(const QPointF &at, const QTextItem &item) override {
    put('T', at.x(), at.y(), int(item.renderFlags()));
    text(item.font().key());
    text(item.text());
  }
  void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { put('X', r.x(), ++unlike); }
  void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override { put('Y', r.x(), ++unlike); }
  void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {
    put('I', r.x(), ++unlike);
  }

 private:
  // Counts what is kept by reference only (pixmaps, images, gradients): a record that
  // holds one never matches another.
  static inline uint64_t unlike = 0;
  template <class... T>
  void put(T... v) {
    (out->append(reinterpret_cast<const char *>(&v), sizeof v), ...);
  }
  void text(const QString &s) {
    put(s.size());
    out->append(reinterpret_cast<const char *>(s.constData()), size_t(s.size()) * sizeof(QChar));
  }
  void brush(const QBrush &b) {
    put(int(b.style()), b.color().rgba64());
    // Gradients and textures are not spelled out: a picture with one is always new.
    if (b.style() > Qt::DiagCrossPattern) put(++unlike);
    put(b.transform().m11(), b.transform().m22(), b.transform().dx(), b.transform().dy());
  }
};

class RecordDevice : public QPaintDevice {
 public:
  RecordDevice(QSize size, std::string *out) : size_(size) { engine_.out = out; }
  ~RecordDevice() override = default;
  QPaintEngine *paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
  mutable RecordEngine engine_;
};

}  // namespace

bool ShownPicture::changed(QSize size, const std::function<void(QPainter &, std::string &)> &paint) {
  std::string now, extra;
  {
    RecordDevice device(size, &now);
    QPainter p(&device);
    paint(p, extra);
  }
  now += extra;
  if (known_ && size == size_ && now == last_) return false;
  known_ = true;
  size_ = size;
  last_ = std::move(now);
  return true;
}

}  // namespace sandbox_analog
