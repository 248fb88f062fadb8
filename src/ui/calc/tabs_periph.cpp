// The peripherals group: UART, timer, PWM, ADC, clocks, I²C/SPI, GPIO, registers, RTC.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "calc/calc.h"
#include "ui/app/app_state.h"
#include "ui/calc/tabs.h"
#include "ui/kit/controls.h"

namespace ui::calc {
namespace cv = ::calc::view;
using ::calc::Family;

namespace {

QStringList toList(const std::vector<std::string> &v) {
  QStringList out;
  for (const auto &s : v) out << qs(s);
  return out;
}

}  // namespace

void showView(TabPage *page, CardStack *slot, const cv::View &v, LineStyle lines) {
  slot->setCards(v.cards, lines);
  page->closingNote()->setText(v.note);
}

TabPage *uartTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *clock = p->field("clock", [](const L10n &t) { return t.calcBus(); }, "72000000", 0);
  Field *baud = p->field("baud", [](const L10n &t) { return t.calcBaud(); }, "115200");
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::uart(t, clock->text(), baud->text())); });
  p->finish();
  return p;
}

TabPage *timerTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *clock = p->field("clock", [](const L10n &t) { return t.calcTimClock(); }, "72000000", 0);
  Field *target = p->field("target", [](const L10n &t) { return t.calcTarget(); }, "1000");
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::timer(t, clock->text(), target->text())); });
  p->finish();
  return p;
}

TabPage *pwmTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  cv::PwmInputs d;
  Field *fTim = p->field("fTim", [](const L10n &t) { return t.pwmFtim(); }, d.fTim.c_str(), 0);
  Field *psc = p->field("psc", [](const L10n &) { return std::string("PSC"); }, d.psc.c_str(), -1);
  Field *arr = p->field("arr", [](const L10n &) { return std::string("ARR"); }, d.arr.c_str(), -1);
  Field *ccr = p->field("ccr", [](const L10n &) { return std::string("CCR"); }, d.ccr.c_str(), -1);
  p->fieldsRow({psc, arr, ccr});
  CardStack *s0 = p->slot();
  Field *target = p->field("target", [](const L10n &t) { return t.calcTarget(); }, d.target.c_str(), -1);
  Field *duty = p->field("duty", [](const L10n &t) { return t.pwmWantDuty(); }, d.duty.c_str(), -1);
  p->fieldsRow({target, duty}, 14);
  CardStack *s1 = p->slot();
  p->onRefresh([=](const L10n &t) {
    cv::PwmInputs in{fTim->text(), psc->text(), arr->text(), ccr->text(), target->text(), duty->text()};
    cv::View v = cv::pwm(t, in);
    std::vector<cv::Card> rest(v.cards.begin() + 1, v.cards.end());
    v.cards.resize(1);
    showView(p, s0, v);
    s1->setCards(rest);
  });
  p->finish();
  return p;
}

TabPage *adcTab(QWidget *parent) {
  struct St {
    Family family = Family::f1;
    int div = 6;
    double sample = 1.5;
  };
  auto st = std::make_shared<St>();
  auto *p = new TabPage(parent);
  // The switch resets the clock text, so it needs the field made after it.
  auto pclk = std::make_shared<Field *>(nullptr);
  p->familySwitch([st] { return st->family; },
                  [st, pclk](Family f) {
                    st->family = f;
                    st->div = ::calc::adcFamily(f).defaultDiv;
                    st->sample = ::calc::adcFamily(f).samples.front();
                    (*pclk)->setText(::calc::adcFamily(f).defaultPclk2);
                  });
  Field *pf = *pclk = p->field("pclk2", [](const L10n &t) { return t.calcPclk2(); }, "72000000");
  p->chips(
      "div", [](const L10n &t) { return t.calcAdcDiv(); },
      [](const L10n &) {
        QStringList l;
        for (int d : ::calc::kAdcDividers) l << QStringLiteral("/%1").arg(d);
        return l;
      },
      [st] {
        for (int i = 0; i < 4; ++i)
          if (::calc::kAdcDividers[i] == st->div) return i;
        return -1;
      },
      [st](int i) { st->div = ::calc::kAdcDividers[i]; });
  p->chips(
      "sample", [](const L10n &t) { return t.calcSample(); },
      [st](const L10n &t) {
        QStringList l;
        for (double s : ::calc::adcFamily(st->family).samples) l << qs(::calc::cyc(s, t.isRu()));
        return l;
      },
      [st] {
        const auto &s = ::calc::adcFamily(st->family).samples;
        for (size_t i = 0; i < s.size(); ++i)
          if (s[i] == ::calc::view::adcSample(st->family, st->sample)) return int(i);
        return 0;
      },
      [st](int i) { st->sample = ::calc::adcFamily(st->family).samples[size_t(i)]; });
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) {
    st->sample = cv::adcSample(st->family, st->sample);
    showView(p, s, cv::adc(t, st->family, pf->text(), st->div, st->sample));
  });
  p->finish();
  return p;
}

TabPage *clockTab(QWidget *parent) {
  auto fam = std::make_shared<Family>(Family::f1);
  auto *p = new TabPage(parent);
  auto *sw = p->familySwitch([fam] { return *fam; }, [fam](Family f) { *fam = f; });
  Field *hse = p->field("hse", [](const L10n &t) { return t.calcHse(); }, "8000000");
  Field *sys = p->field("sysclk", [](const L10n &t) { return t.calcSysclk(); }, "72000000");
  // A family change also puts that family's highest SYSCLK in the field.
  QObject::connect(sw, &kit::SegmentedButton::selected, p, [=](int) {
    sys->setText(::calc::ClockCalc::defaultSysclk(*fam));
    p->refresh();
  });
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::clock(t, *fam, hse->text(), sys->text())); });
  p->finish();
  return p;
}

TabPage *busTab(QWidget *parent) {
  auto fast = std::make_shared<bool>(false);
  auto *p = new TabPage(parent);
  auto *h1 = new QLabel("I²C");
  h1->setProperty("calc", "heading");
  p->add(h1, 0);
  cv::BusInputs d;
  Field *pclk = p->field("i2cPclk", [](const L10n &t) { return t.calcApb1(); }, d.i2cPclk.c_str());
  Field *speed = p->field("i2cSpeed", [](const L10n &t) { return t.calcI2cSpeed(); }, d.i2cSpeed.c_str());
  p->segments(
      "i2cMode", [](const L10n &t) { return QStringList{qs(t.calcI2cStd()), qs(t.calcI2cFast())}; },
      [fast] { return *fast ? 1 : 0; },
      [fast, speed](int i) {
        *fast = i == 1;
        speed->setText(*fast ? "400000" : "100000");
      });
  CardStack *s0 = p->slot();
  s0->setShowHeadings(false);
  auto *h2 = new QLabel("SPI");
  h2->setProperty("calc", "heading");
  p->add(h2, 20);
  Field *spiPclk = p->field("spiPclk", [](const L10n &t) { return t.calcApb1(); }, d.spiPclk.c_str());
  Field *spiMax = p->field("spiMax", [](const L10n &t) { return t.calcSpiMax(); }, d.spiMax.c_str());
  Field *spiBits = p->field("spiBits", [](const L10n &t) { return t.calcSpiBits(); }, d.spiBits.c_str());
  CardStack *s1 = p->slot();
  s1->setShowHeadings(false);
  p->onRefresh([=](const L10n &t) {
    cv::BusInputs in{pclk->text(), speed->text(), *fast, spiPclk->text(), spiMax->text(), spiBits->text()};
    cv::View v = cv::bus(t, in);
    if (v.cards.size() == 2) {
      h1->setText(qs(v.cards[0].heading.value_or("I²C")));
      h2->setText(qs(v.cards[1].heading.value_or("SPI")));
      s0->setCards({v.cards[0]});
      s1->setCards({v.cards[1]});
    }
    p->closingNote()->setText(v.note);
  });
  p->finish();
  return p;
}

TabPage *gpioTab(QWidget *parent) {
  struct St {
    bool high = false;
    int pin = 0, choice = 1;
    cv::GpioView last;
  };
  auto st = std::make_shared<St>();
  auto *p = new TabPage(parent);
  p->segments(
      "crlh", [](const L10n &) { return QStringList{"CRL · 0–7", "CRH · 8–15"}; }, [st] { return st->high ? 1 : 0; },
      [st](int i) { st->high = i == 1; }, 0);
  Field *value = p->field("value", [](const L10n &t) { return t.calcGpioValue(); }, "0x44444444");
  CardStack *s = p->slot();
  // The setter: a card of its own with the two chip rows and the button.
  auto *holder = new QWidget;
  holder->setObjectName("gpioSetter");
  auto *hc = new QVBoxLayout(holder);
  hc->setContentsMargins(0, 14, 0, 0);
  auto *setter = new CardView(holder);
  hc->addWidget(setter);
  auto *inside = new QWidget;
  auto *ic = new QVBoxLayout(inside);
  ic->setContentsMargins(0, 0, 0, 8);
  auto *pins = new ChoiceChips(inside);
  pins->setObjectName("gpioPin");
  auto *kinds = new ChoiceChips(inside);
  kinds->setObjectName("gpioChoice");
  auto *apply = new QPushButton(inside);
  apply->setObjectName("gpioApply");
  apply->setProperty("calc", "tonal");
  apply->setCursor(Qt::PointingHandCursor);
  ic->addWidget(pins);
  ic->addWidget(kinds);
  ic->addSpacing(12);
  ic->addWidget(apply, 0, Qt::AlignLeft);
  setter->setFooter(inside);
  p->add(holder, 0);
  QObject::connect(pins, &ChoiceChips::chosen, p, [=](int i) {
    st->pin = i;
    p->refresh();
  });
  QObject::connect(kinds, &ChoiceChips::chosen, p, [=](int i) {
    st->choice = i;
    p->refresh();
  });
  QObject::connect(apply, &QPushButton::clicked, p, [=] {
    if (!st->last.valid) return;
    value->setText(st->last.composed);
    p->refresh();
  });
  p->onRefresh([=](const L10n &t) {
    st->last = cv::gpio(t, value->text(), st->high, st->pin, st->choice);
    showView(p, s, st->last.view);
    holder->setVisible(st->last.valid);
    if (!st->last.valid) return;
    cv::Card c;
    c.title = t.calcGpioSet();
    setter->setCard(c);
    pins->setCaption(qs(t.calcGpioPin()));
    pins->setOptions(toList(st->last.pinChips), st->last.selectedChip);
    kinds->setCaption("MODE / CNF");
    kinds->setOptions(toList(st->last.choiceChips), std::clamp(st->choice, 0, 7));
    apply->setText(qs(st->last.button));
  });
  p->finish();
  return p;
}

// The asset folder of the running application.
std::string assetsDir(const QWidget *w) {
  if (!App::instance()) return "assets";
  return App::of(w).repo().assets().root();
}

TabPage *regTab(QWidget *parent) {
  struct St {
    ::calc::RegChoice choice;
    std::optional<std::vector<::calc::RegSeries>> maps;
    std::string error;
    bool tried = false;
  };
  auto st = std::make_shared<St>();
  auto *p = new TabPage(parent);
  auto *loading = new QLabel;
  loading->setObjectName("loading");
  loading->setAlignment(Qt::AlignCenter);
  loading->setContentsMargins(0, 24, 0, 24);
  p->add(loading, 0);
  auto *series = new DropField;
  series->setObjectName("series");
  auto *block = new DropField;
  block->setObjectName("block");
  auto *reg = new DropField;
  reg->setObjectName("register");
  p->add(series, 0);
  p->add(block);
  p->add(reg);
  auto *desc = new QLabel;
  desc->setObjectName("regDesc");
  desc->setWordWrap(true);
  desc->setProperty("calc", "caption");
  p->add(desc);
  Field *value = p->field("value", [](const L10n &t) { return t.calcRegValue(); }, "0x00000000");
  CardStack *s = p->slot();
  QObject::connect(series, &DropField::chosen, p, [=](int i) {
    st->choice = {i, 0, 0};
    p->refresh();
  });
  QObject::connect(block, &DropField::chosen, p, [=](int i) {
    st->choice.block = i;
    st->choice.reg = 0;
    p->refresh();
  });
  QObject::connect(reg, &DropField::chosen, p, [=](int i) {
    st->choice.reg = i;
    p->refresh();
  });
  p->onRefresh([=](const L10n &t) {
    bool ready = st->maps.has_value();
    for (QWidget *w : std::initializer_list<QWidget *>{series, block, reg, value}) w->setVisible(ready);
    if (!ready) {
      desc->hide();
      loading->setVisible(!st->tried);
      loading->setText(qs(t.s("Загрузка…", "Loading…")));
      showView(p, s, st->tried ? cv::assetError(t, st->error) : cv::View{});
      return;
    }
    loading->hide();
    cv::RegView r = cv::reg(t, *st->maps, st->choice, value->text());
    st->choice = r.choice;
    series->setLabel(qs(t.calcRegSeries()));
    block->setLabel(qs(t.calcRegBlock()));
    reg->setLabel(qs(t.calcReg()));
    series->setItems(r.seriesItems, r.choice.series);
    block->setItems(r.blockItems, r.choice.block);
    reg->setItems(r.regItems, r.choice.reg);
    desc->setText(qs(r.desc));
    desc->setVisible(!r.desc.empty());
    showView(p, s, r.view, LineStyle::fields);
  });
  p->finish();
  // Read the maps after the first frame so the tab shows at once.
  QTimer::singleShot(0, p, [=] {
    ::calc::RegMapsLoad l = ::calc::loadRegMaps(assetsDir(p));
    st->tried = true;
    st->maps = std::move(l.maps);
    st->error = l.error;
    p->refresh();
  });
  return p;
}

TabPage *rtcTab(QWidget *parent) {
  struct St {
    Family family = Family::f4;
    int mode = 2;
  };
  auto st = std::make_shared<St>();
  auto *p = new TabPage(parent);
  p->familySwitch([st] { return st->family; }, [st](Family f) { st->family = f; });
  cv::RtcInputs d;
  auto *f1 = new QWidget;
  auto *f1c = new QVBoxLayout(f1);
  f1c->setContentsMargins(0, 0, 0, 0);
  auto *f4 = new QWidget;
  auto *f4c = new QVBoxLayout(f4);
  f4c->setContentsMargins(0, 0, 0, 0);
  Field *counter = p->field("counter", [](const L10n &t) { return t.rtcCounter(); }, d.counter.c_str(), -1);
  Field *alarm = p->field("alarmIn", [](const L10n &t) { return t.rtcIn(); }, d.alarmIn.c_str(), -1);
  auto *r1 = new QHBoxLayout;
  r1->setSpacing(10);
  r1->addWidget(counter, 1);
  r1->addWidget(alarm, 1);
  f1c->addLayout(r1);
  auto *mode = p->segments(
      "rtcMode", [](const L10n &t) { return QStringList{qs(t.rtcMinute()), qs(t.rtcHourly()), qs(t.rtcDaily())}; },
      [st] { return st->mode; }, [st](int i) { st->mode = i; }, 0);
  f4c->addWidget(mode);
  Field *h = p->field("hours", [](const L10n &t) { return t.rtcH(); }, d.hours.c_str(), -1);
  Field *m = p->field("minutes", [](const L10n &t) { return t.rtcM(); }, d.minutes.c_str(), -1);
  Field *sec = p->field("seconds", [](const L10n &t) { return t.rtcS(); }, d.seconds.c_str(), -1);
  auto *r2 = new QHBoxLayout;
  r2->setSpacing(10);
  r2->addWidget(h, 1);
  r2->addWidget(m, 1);
  r2->addWidget(sec, 1);
  f4c->addSpacing(12);
  f4c->addLayout(r2);
  p->add(f1);
  p->add(f4, 0);
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) {
    f1->setVisible(st->family == Family::f1);
    f4->setVisible(st->family == Family::f4);
    cv::RtcInputs in{st->family, st->mode, counter->text(), alarm->text(), h->text(), m->text(), sec->text()};
    showView(p, s, cv::rtc(t, in));
  });
  p->finish();
  return p;
}

}  // namespace ui::calc
