// The numbers and protocols group: bits, SysTick, CAN, LoRa, float / Q, CRC, I²C address.
#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "calc/calc.h"
#include "ui/calc/tabs.h"
#include "ui/kit/controls.h"
#include "ui/theme/style.h"

namespace ui::calc {
namespace cv = ::calc::view;
using ::calc::Radix;

namespace {

// One cell of the bit grid: the bit's digit over its number.
class BitCell : public QAbstractButton {
 public:
  BitCell(int bit, QWidget *parent) : QAbstractButton(parent), bit_(bit) {
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("bit%1").arg(bit));
  }
  void setOn(bool on) {
    const theme::Theme &t = theme::current();
    QColor target = theme::qcolor(on ? t.scheme.primary : t.scheme.surfaceContainerHighest);
    if (on_ == on && fill_.isValid()) {
      // Same bit, maybe a new theme: take its colour unless a change is under way.
      if (!anim_ && fill_ != target) {
        fill_ = target;
        update();
      }
      return;
    }
    on_ = on;
    if (anim_) anim_->stop();
    if (!fill_.isValid() || !isVisible()) {
      fill_ = target;
      update();
      return;
    }
    // The fill changes over 200 ms.
    auto *a = new QVariantAnimation(this);
    a->setDuration(200);
    a->setStartValue(fill_);
    a->setEndValue(target);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      fill_ = v.value<QColor>();
      update();
    });
    anim_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
  }
  bool on() const { return on_; }
  QSize sizeHint() const override { return {36, 44}; }

 protected:
  void paintEvent(QPaintEvent *) override {
    const theme::Theme &t = theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    p.fillPath(path, fill_.isValid() ? fill_ : theme::qcolor(on_ ? t.scheme.primary : t.scheme.surfaceContainerHighest));
    const QColor fg = theme::qcolor(on_ ? t.scheme.onPrimary : t.scheme.onSurfaceVariant);
    p.setPen(fg);
    const double k = theme::currentScale();
    QFont f = theme::monoFont(15, k);
    f.setBold(true);
    p.setFont(f);
    QRect top(0, 2, width(), height() * 3 / 5);
    p.drawText(top, Qt::AlignHCenter | Qt::AlignBottom, on_ ? "1" : "0");
    p.setFont(theme::sansFont(9.5, k));
    p.drawText(QRect(0, top.bottom(), width(), height() - top.bottom() - 2), Qt::AlignHCenter | Qt::AlignTop,
               QString::number(bit_));
  }

 private:
  int bit_;
  bool on_ = false;
  QColor fill_;
  QPointer<QVariantAnimation> anim_;
};

}  // namespace

TabPage *bitsTab(QWidget *parent) {
  auto st = std::make_shared<::calc::BitsState>();
  auto *p = new TabPage(parent);
  Field *decF = p->field("dec", [](const L10n &t) { return t.calcDec(); }, st->decText.c_str(), 0);
  Field *hexF = p->field("hex", [](const L10n &t) { return t.calcHex(); }, st->hexText.c_str());
  Field *binF = p->field("bin", [](const L10n &t) { return t.calcBin(); }, st->binText.c_str());
  CardStack *s = p->slot();
  auto *grid = new QWidget;
  grid->setObjectName("bitGrid");
  auto *g = new QGridLayout(grid);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(4);
  g->setVerticalSpacing(6);
  std::vector<BitCell *> cells(32);
  for (int bit = 31; bit >= 0; --bit) {
    auto *c = new BitCell(bit, grid);
    cells[size_t(bit)] = c;
    g->addWidget(c, (31 - bit) / 8, (31 - bit) % 8);
    QObject::connect(c, &QAbstractButton::clicked, p, [=] {
      st->toggle(bit);
      p->refresh();
    });
  }
  auto edit = [=](Field *f, Radix r) {
    QObject::disconnect(f, nullptr, p, nullptr);
    QObject::connect(f, &Field::edited, p, [=] {
      st->edit(r, f->text());
      p->refresh();
    });
  };
  edit(decF, Radix::dec);
  edit(hexF, Radix::hex);
  edit(binF, Radix::bin);
  p->onRefresh([=](const L10n &t) {
    decF->setText(st->decText);
    hexF->setText(st->hexText);
    binF->setText(st->binText);
    cv::View v = cv::bits(t, st->value);
    // The binary line and the list of set bits are monospace.
    if (st->value) {
      s->setCards(v.cards);
      if (CardView *c = s->card(0)) {
        if (QWidget *w = c->itemWidget(4)) w->setProperty("calcKeep", "monoText");
        if (QWidget *w = c->itemWidget(6)) w->setProperty("calcKeep", "monoBold");
      }
    }
    showView(p, s, v);
    grid->setVisible(st->value.has_value());
    for (int bit = 0; bit < 32; ++bit) cells[size_t(bit)]->setOn(st->value && (*st->value >> bit & 1u));
  });
  p->finish();
  // The grid follows the note.
  p->column()->insertWidget(p->column()->count() - 1, grid);
  p->column()->insertSpacing(p->column()->count() - 2, 12);
  return p;
}

TabPage *sysTickTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *clock = p->field("clock", [](const L10n &t) { return t.stClock(); }, "72M", -1);
  Field *rate = p->field("rate", [](const L10n &t) { return t.stRate(); }, "1000", -1);
  p->fieldsRow({clock, rate}, 0);
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::sysTick(t, clock->text(), rate->text())); });
  p->finish();
  return p;
}

TabPage *canTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  cv::CanInputs d;
  Field *clock = p->field("clock", [](const L10n &t) { return t.canClock(); }, d.clock.c_str(), -1);
  Field *rate = p->field("bitrate", [](const L10n &t) { return t.canBitrate(); }, d.bitrate.c_str(), -1);
  p->fieldsRow({clock, rate}, 0);
  CardStack *s0 = p->slot();
  Field *brp = p->field("brp", [](const L10n &) { return std::string("BRP"); }, d.brp.c_str(), -1);
  Field *ts1 = p->field("ts1", [](const L10n &) { return std::string("TS1"); }, d.ts1.c_str(), -1);
  Field *ts2 = p->field("ts2", [](const L10n &) { return std::string("TS2"); }, d.ts2.c_str(), -1);
  p->fieldsRow({brp, ts1, ts2}, 14);
  CardStack *s1 = p->slot();
  p->onRefresh([=](const L10n &t) {
    cv::View v = cv::can(t, {clock->text(), rate->text(), brp->text(), ts1->text(), ts2->text()});
    std::vector<cv::Card> rest(v.cards.begin() + 1, v.cards.end());
    v.cards.resize(1);
    showView(p, s0, v);
    s1->setCards(rest);
  });
  p->finish();
  return p;
}

TabPage *loraTab(QWidget *parent) {
  auto bw = std::make_shared<int64_t>(125000);
  auto *p = new TabPage(parent);
  static const int64_t kBw[] = {125000, 250000, 500000};
  p->segments(
      "bw",
      [](const L10n &t) {
        QStringList l;
        for (int64_t b : kBw) l << QString::number(b / 1000) + qs(t.s(" кГц", " kHz"));
        return l;
      },
      [bw] { return *bw == 125000 ? 0 : *bw == 250000 ? 1 : 2; }, [bw](int i) { *bw = kBw[i]; }, 0);
  Field *sf = p->field("sf", [](const L10n &t) { return t.loraSf(); }, "7", -1);
  Field *cr = p->field("cr", [](const L10n &t) { return t.loraCr(); }, "1", -1);
  p->fieldsRow({sf, cr});
  Field *pl = p->field("payload", [](const L10n &t) { return t.loraPayload(); }, "23");
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::lora(t, *bw, sf->text(), cr->text(), pl->text())); });
  p->finish();
  return p;
}

TabPage *floatTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *n = p->field("number", [](const L10n &t) { return t.fltValue(); }, "0,1", 0);
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::floatQ(t, n->text())); });
  p->finish();
  return p;
}

TabPage *crcTab(QWidget *parent) {
  auto hex = std::make_shared<bool>(false);
  auto *p = new TabPage(parent);
  p->segments(
      "crcMode", [](const L10n &t) { return QStringList{qs(t.crcText()), qs(t.crcHex())}; },
      [hex] { return *hex ? 1 : 0; }, [hex](int i) { *hex = i == 1; }, 0);
  Field *data = p->field("data", [](const L10n &t) { return t.crcInput(); }, "123456789");
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::crc(t, *hex, data->text())); });
  p->finish();
  return p;
}

TabPage *i2cAddrTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *seven = p->field("seven", [](const L10n &t) { return t.i2cSeven(); }, "0x68", 0);
  CardStack *s0 = p->slot();
  Field *eight = p->field("eight", [](const L10n &t) { return t.i2cEight(); }, "0xD0", 14);
  CardStack *s1 = p->slot();
  Field *ten = p->field("ten", [](const L10n &t) { return t.i2cTen(); }, "0x1A5", 14);
  CardStack *s2 = p->slot();
  p->onRefresh([=](const L10n &t) {
    cv::View v = cv::i2cAddr(t, seven->text(), eight->text(), ten->text());
    // The datasheet-byte card is left out when that field holds no byte.
    std::vector<cv::Card> c = v.cards;
    s0->setCards({c.front()});
    s1->setCards(c.size() == 3 ? std::vector<cv::Card>{c[1]} : std::vector<cv::Card>{});
    s2->setCards({c.back()});
    p->closingNote()->setText(v.note);
  });
  p->finish();
  return p;
}

}  // namespace ui::calc
