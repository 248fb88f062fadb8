// The tools group: MCU finder, faults, tasks, battery, divider, RC, resistors, pull-ups,
// IWDG, LDO and crystal.
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QStyle>
#include <QVBoxLayout>
#include <set>

#include "calc/calc.h"
#include "ui/calc/tabs.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"

namespace ui::calc {
namespace cv = ::calc::view;
using ::calc::Family;

namespace {

// One variant of the finder's list: name, summary and the compare mark; a click toggles it.
class McuRowWidget : public QFrame {
 public:
  explicit McuRowWidget(QWidget *parent) : QFrame(parent) {
    setProperty("calc", "mcuRow");
    setObjectName("mcuRow");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName("mcuTitle");
    QFont f = title_->font();
    f.setWeight(QFont::DemiBold);
    title_->setFont(f);
    sub_ = new QLabel(this);
    sub_->setProperty("calc", "caption");
    sub_->setWordWrap(true);
    col->addWidget(title_);
    col->addWidget(sub_);
    row->addLayout(col, 1);
    icon_ = new QLabel(this);
    icon_->setProperty("calc", "icon");
    row->addWidget(icon_);
  }
  void set(const cv::McuRow &r) {
    title_->setText(qs(r.title));
    sub_->setText(qs(r.subtitle));
    icon_->setText(kit::iconGlyph(r.compared ? "check_box" : "compare_arrows"));
    if (property("compared").toBool() != r.compared) {
      setProperty("compared", r.compared);
      style()->unpolish(this);
      style()->polish(this);
    }
    mcu = r.mcu;
  }
  const ::calc::Mcu *mcu = nullptr;
  std::function<void(const ::calc::Mcu *)> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) onClick(mcu);
  }
  // Enter or Space adds the row to the comparison or takes it out, as a click does.
  void keyPressEvent(QKeyEvent *e) override {
    const bool act = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (act && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !e->isAutoRepeat()) {
      if (onClick) onClick(mcu);
      return;
    }
    QFrame::keyPressEvent(e);
  }

 private:
  QLabel *title_, *sub_, *icon_;
};

QStringList fromStd(const std::vector<std::string> &v) {
  QStringList out;
  for (const auto &s : v) out << qs(s);
  return out;
}

}  // namespace

TabPage *mcuTab(QWidget *parent) {
  struct St {
    std::optional<std::vector<::calc::Mcu>> db;
    std::string error;
    bool tried = false;
    std::vector<const ::calc::Mcu *> compare;
    std::set<std::string> cores, peripherals;
    bool fpu = false, tz = false;
  };
  auto st = std::make_shared<St>();
  auto *p = new TabPage(parent);
  auto *loading = new QLabel;
  loading->setObjectName("loading");
  loading->setAlignment(Qt::AlignCenter);
  loading->setContentsMargins(0, 24, 0, 24);
  p->add(loading, 0);
  auto *form = new QWidget;
  form->setObjectName("mcuForm");
  auto *fc = new QVBoxLayout(form);
  fc->setContentsMargins(0, 0, 0, 0);
  fc->setSpacing(12);
  cv::McuInputs d;
  Field *mhz = p->field("minMhz", [](const L10n &t) { return t.s("Частота не ниже, МГц", "Clock at least, MHz"); },
                        d.minMhz.c_str(), -1);
  Field *flash = p->field("minFlash", [](const L10n &t) { return t.s("Flash не меньше, КБ", "Flash at least, KB"); },
                          d.minFlash.c_str(), -1);
  Field *ram = p->field("minRam", [](const L10n &t) { return t.s("ОЗУ не меньше, КБ", "RAM at least, KB"); },
                        d.minRam.c_str(), -1);
  Field *pins = p->field(
      "maxPins", [](const L10n &t) { return t.s("Выводов не больше (0 — любые)", "Pins at most (0 — any)"); },
      d.maxPins.c_str(), -1);
  for (Field *f : {mhz, flash, ram, pins}) fc->addWidget(f);
  auto caption = [form](QVBoxLayout *c) {
    auto *l = new QLabel(form);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    c->addWidget(l);
    return l;
  };
  QLabel *coreCap = caption(fc);
  QStringList coreLabels = fromStd(::calc::kMcuCores);
  coreLabels << "FPU" << "TrustZone";
  auto *cores = new kit::ChipGroup(coreLabels, kit::Chip::Kind::filter, form);
  cores->setObjectName("mcuCores");
  fc->addWidget(cores);
  QLabel *perCap = caption(fc);
  auto *pers = new kit::ChipGroup(fromStd(::calc::kMcuPeripherals), kit::Chip::Kind::filter, form);
  pers->setObjectName("mcuPeripherals");
  fc->addWidget(pers);
  p->add(form, 0);
  CardStack *s = p->slot();
  auto *clear = new QPushButton;
  clear->setObjectName("mcuClear");
  clear->setProperty("kit", "text");
  clear->setCursor(Qt::PointingHandCursor);
  auto *list = new QWidget;
  list->setObjectName("mcuList");
  auto *lc = new QVBoxLayout(list);
  lc->setContentsMargins(0, 0, 0, 0);
  lc->setSpacing(8);
  p->add(list, 14);
  auto *more = new NoteBox;
  more->setObjectName("mcuMore");
  p->add(more, 14);
  auto rows = std::make_shared<std::vector<McuRowWidget *>>();
  QObject::connect(cores, &kit::ChipGroup::changed, p, [=] {
    st->cores.clear();
    auto sel = cores->selected();
    st->fpu = st->tz = false;
    for (int i : sel) {
      if (i < int(::calc::kMcuCores.size())) st->cores.insert(::calc::kMcuCores[size_t(i)]);
      else if (i == int(::calc::kMcuCores.size())) st->fpu = true;
      else st->tz = true;
    }
    p->refresh();
  });
  QObject::connect(pers, &kit::ChipGroup::changed, p, [=] {
    st->peripherals.clear();
    for (int i : pers->selected()) st->peripherals.insert(::calc::kMcuPeripherals[size_t(i)]);
    p->refresh();
  });
  QObject::connect(clear, &QPushButton::clicked, p, [=] {
    st->compare.clear();
    p->refresh();
  });
  p->onRefresh([=](const L10n &t) {
    bool ready = st->db.has_value();
    form->setVisible(ready);
    list->setVisible(ready);
    if (!ready) {
      loading->setVisible(!st->tried);
      loading->setText(qs(t.s("Загрузка…", "Loading…")));
      more->hide();
      clear->hide();
      showView(p, s, st->tried ? cv::assetError(t, st->error) : cv::View{});
      return;
    }
    loading->hide();
    coreCap->setText(qs(t.s("Ядро", "Core")));
    perCap->setText(qs(t.s("Периферия (где пакет её указывает)", "Peripherals (where the pack lists them)")));
    cv::McuInputs in;
    in.minMhz = mhz->text();
    in.minFlash = flash->text();
    in.minRam = ram->text();
    in.maxPins = pins->text();
    in.cores = st->cores;
    in.peripherals = st->peripherals;
    in.needFpu = st->fpu;
    in.needTz = st->tz;
    cv::McuView m = cv::mcu(t, *st->db, in, st->compare);
    showView(p, s, m.view);
    // The comparison card keeps its clear button.
    clear->setText(qs(t.s("Очистить сравнение", "Clear comparison")));
    if (CardView *c = s->card(1)) {
      if (clear->parentWidget() != c) c->setFooter(clear);
      clear->show();
    } else {
      clear->hide();
    }
    while (rows->size() < m.rows.size()) {
      auto *r = new McuRowWidget(list);
      r->onClick = [=](const ::calc::Mcu *x) {
        ::calc::mcuToggleCompare(st->compare, x);
        // Refresh after the click has finished with this row.
        QTimer::singleShot(0, p, [p] { p->refresh(); });
      };
      lc->addWidget(r);
      rows->push_back(r);
    }
    for (size_t i = 0; i < rows->size(); ++i) {
      (*rows)[i]->setVisible(i < m.rows.size());
      if (i < m.rows.size()) (*rows)[i]->set(m.rows[i]);
    }
    more->setText(m.moreNote);
  });
  p->finish();
  QTimer::singleShot(0, p, [=] {
    ::calc::McuDbLoad l = ::calc::loadMcuDb(assetsDir(p));
    st->tried = true;
    st->db = std::move(l.db);
    st->error = l.error;
    p->refresh();
  });
  return p;
}

TabPage *faultTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *cfsr = p->field("cfsr", [](const L10n &) { return std::string("SCB->CFSR"); }, "0x00080000", 0);
  Field *hfsr = p->field("hfsr", [](const L10n &) { return std::string("SCB->HFSR"); }, "0x40000000");
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::fault(t, cfsr->text(), hfsr->text())); });
  p->finish();
  return p;
}

TabPage *schedTab(QWidget *parent) {
  struct Row {
    QWidget *w;
    Field *name, *work, *period;
    QAbstractButton *remove;
  };
  auto rows = std::make_shared<std::vector<Row>>();
  auto *p = new TabPage(parent);
  auto *list = new QWidget;
  list->setObjectName("schedRows");
  auto *lc = new QVBoxLayout(list);
  lc->setContentsMargins(0, 0, 0, 0);
  lc->setSpacing(12);
  p->add(list, 0);
  auto *add = new QPushButton;
  add->setObjectName("schedAdd");
  add->setProperty("kit", "text");
  add->setCursor(Qt::PointingHandCursor);
  p->add(add);
  p->column()->setAlignment(add, Qt::AlignLeft);
  CardStack *s = p->slot();
  auto addRow = [=](const std::string &name, const std::string &work, const std::string &period) {
    Row r;
    r.w = new QWidget(list);
    auto *h = new QHBoxLayout(r.w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    r.name = new Field(qs(name), r.w);
    r.work = new Field(qs(work), r.w);
    r.period = new Field(qs(period), r.w);
    r.remove = new kit::IconButton("close", QString(), r.w);
    h->addWidget(r.name, 2);
    h->addWidget(r.work, 1);
    h->addWidget(r.period, 1);
    h->addWidget(r.remove);
    for (Field *f : {r.name, r.work, r.period}) QObject::connect(f, &Field::edited, p, &TabPage::refresh);
    QWidget *w = r.w;
    QObject::connect(r.remove, &QAbstractButton::clicked, p, [=] {
      if (rows->size() < 2) return;
      auto it = std::find_if(rows->begin(), rows->end(), [w](const Row &x) { return x.w == w; });
      if (it == rows->end()) return;
      rows->erase(it);
      w->hide();
      w->deleteLater();
      p->refresh();
    });
    lc->addWidget(r.w);
    rows->push_back(r);
  };
  QObject::connect(add, &QPushButton::clicked, p, [=] {
    if (rows->size() >= 8) return;
    addRow("", "1", "100");
    p->refresh();
  });
  p->onRefresh([=](const L10n &t) {
    // The seed rows take the language of the first build.
    if (rows->empty())
      for (const auto &r : cv::schedSeed(t)) addRow(r.name, r.work, r.period);
    std::vector<::calc::SchedRowText> texts;
    for (const Row &r : *rows) {
      r.name->setLabel(qs(t.s("Задача", "Task")));
      r.work->setLabel(qs(t.s("Работа, мс", "Work, ms")));
      r.period->setLabel(qs(t.s("Период, мс", "Period, ms")));
      r.remove->setToolTip(qs(t.s("Убрать", "Remove")));
      r.remove->setEnabled(rows->size() >= 2);
      texts.push_back({r.name->text(), r.work->text(), r.period->text()});
    }
    add->setText(QStringLiteral("+  ") + qs(t.schedAdd()));
    add->setEnabled(rows->size() < 8);
    showView(p, s, cv::sched(t, texts));
  });
  p->finish();
  return p;
}

TabPage *batteryTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  cv::BatteryInputs d;
  Field *ai = p->field("activeI", [](const L10n &t) { return t.batActiveI(); }, d.activeI.c_str(), -1);
  Field *at = p->field("activeT", [](const L10n &t) { return t.batActiveT(); }, d.activeT.c_str(), -1);
  p->fieldsRow({ai, at}, 0);
  Field *per = p->field("period", [](const L10n &t) { return t.batPeriod(); }, d.period.c_str(), -1);
  Field *si = p->field("sleepI", [](const L10n &t) { return t.batSleepI(); }, d.sleepI.c_str(), -1);
  p->fieldsRow({per, si});
  Field *cap = p->field("capacity", [](const L10n &t) { return t.batCapacity(); }, d.capacity.c_str());
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) {
    showView(p, s, cv::battery(t, {ai->text(), at->text(), per->text(), si->text(), cap->text()}));
  });
  p->finish();
  return p;
}

TabPage *dividerTab(QWidget *parent) {
  auto fam = std::make_shared<Family>(Family::f1);
  auto clk = std::make_shared<Field *>(nullptr);
  auto *p = new TabPage(parent);
  p->familySwitch([fam] { return *fam; },
                  [fam, clk](Family f) {
                    *fam = f;
                    (*clk)->setText(f == Family::f1 ? "12M" : "21M");
                  });
  cv::DividerInputs d;
  Field *vin = p->field("vin", [](const L10n &t) { return t.divVin(); }, d.vin.c_str());
  Field *r1 = p->field("r1", [](const L10n &t) { return t.divR1(); }, d.r1.c_str(), -1);
  Field *r2 = p->field("r2", [](const L10n &t) { return t.divR2(); }, d.r2.c_str(), -1);
  p->fieldsRow({r1, r2});
  Field *vref = p->field("vref", [](const L10n &t) { return t.divVref(); }, d.vref.c_str(), -1);
  Field *ac = *clk = p->field("adcClock", [](const L10n &t) { return "ADCCLK, " + t.s("Гц", "Hz"); },
                              d.adcClock.c_str(), -1);
  p->fieldsRow({vref, ac});
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) {
    cv::DividerInputs in{*fam, vin->text(), r1->text(), r2->text(), vref->text(), ac->text()};
    showView(p, s, cv::divider(t, in));
  });
  p->finish();
  return p;
}

TabPage *rcTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *r = p->field("r", [](const L10n &t) { return t.rcR(); }, "40k", -1);
  Field *c = p->field("c", [](const L10n &t) { return t.rcC(); }, "100n", -1);
  p->fieldsRow({r, c}, 0);
  Field *level = p->field("level", [](const L10n &t) { return t.rcLevel(); }, "70");
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::rc(t, r->text(), c->text(), level->text())); });
  p->finish();
  return p;
}

TabPage *resistorTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *supply = p->field("supply", [](const L10n &t) { return t.resSupply(); }, "3,3", 0);
  Field *fwd = p->field("forward", [](const L10n &t) { return t.resForward(); }, "2,0", -1);
  Field *cur = p->field("current", [](const L10n &t) { return t.resCurrent(); }, "10m", -1);
  p->fieldsRow({fwd, cur});
  CardStack *s0 = p->slot();
  Field *any = p->field("any", [](const L10n &t) { return t.resAny(); }, "3541", 14);
  CardStack *s1 = p->slot();
  p->onRefresh([=](const L10n &t) {
    cv::View v = cv::resistor(t, supply->text(), fwd->text(), cur->text(), any->text());
    std::vector<cv::Card> rest(v.cards.begin() + 1, v.cards.end());
    v.cards.resize(1);
    showView(p, s0, v);
    s1->setCards(rest);
  });
  p->finish();
  return p;
}

TabPage *pullupTab(QWidget *parent) {
  auto fast = std::make_shared<bool>(true);
  auto *p = new TabPage(parent);
  p->segments(
      "speed", [](const L10n &t) { return QStringList{qs(t.s("100 кГц", "100 kHz")), qs(t.s("400 кГц", "400 kHz"))}; },
      [fast] { return *fast ? 1 : 0; }, [fast](int i) { *fast = i == 1; }, 0);
  cv::PullupInputs d;
  Field *vdd = p->field("vdd", [](const L10n &t) { return t.pullVdd(); }, d.vdd.c_str(), -1);
  Field *cbus = p->field("cbus", [](const L10n &t) { return t.pullCbus(); }, d.cbus.c_str(), -1);
  p->fieldsRow({vdd, cbus});
  Field *r = p->field("r", [](const L10n &t) { return t.pullR(); }, d.r.c_str(), -1);
  Field *count = p->field("count", [](const L10n &t) { return t.pullCount(); }, d.count.c_str(), -1);
  p->fieldsRow({r, count});
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) {
    showView(p, s, cv::pullup(t, {*fast, vdd->text(), cbus->text(), r->text(), count->text()}));
  });
  p->finish();
  return p;
}

TabPage *iwdgTab(QWidget *parent) {
  auto fam = std::make_shared<Family>(Family::f1);
  auto *p = new TabPage(parent);
  p->familySwitch([fam] { return *fam; }, [fam](Family f) { *fam = f; });
  Field *to = p->field("timeout", [](const L10n &t) { return t.iwdgWant(); }, "2", -1);
  Field *drift = p->field("drift", [](const L10n &t) { return t.iwdgTol(); }, "25", -1);
  p->fieldsRow({to, drift});
  CardStack *s = p->slot();
  p->onRefresh([=](const L10n &t) { showView(p, s, cv::iwdg(t, *fam, to->text(), drift->text())); });
  p->finish();
  return p;
}

TabPage *ldoTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  cv::LdoInputs d;
  Field *vin = p->field("vin", [](const L10n &t) { return t.ldoVin(); }, d.vin.c_str(), -1);
  Field *vout = p->field("vout", [](const L10n &t) { return t.ldoVout(); }, d.vout.c_str(), -1);
  Field *iout = p->field("iout", [](const L10n &t) { return t.ldoIout(); }, d.iout.c_str(), -1);
  p->fieldsRow({vin, vout, iout}, 0);
  Field *tamb = p->field("tamb", [](const L10n &t) { return t.ldoTamb(); }, d.tamb.c_str(), -1);
  Field *rth = p->field("rth", [](const L10n &t) { return t.ldoRth(); }, d.rth.c_str(), -1);
  p->fieldsRow({tamb, rth});
  // Action chips: each writes its package's thermal resistance into the Rth field.
  auto *chips = new QWidget;
  chips->setObjectName("ldoChips");
  auto *flow = new QHBoxLayout(chips);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(6);
  std::vector<kit::Chip *> list;
  for (size_t i = 0; i < ::calc::ldoPackages().size(); ++i) {
    auto *c = new kit::Chip(QString(), kit::Chip::Kind::action, chips);
    flow->addWidget(c);
    list.push_back(c);
    QObject::connect(c, &QPushButton::clicked, p, [=] {
      rth->setText(cv::ldoChips(p->texts())[i].second);
      p->refresh();
    });
  }
  flow->addStretch(1);
  p->add(chips);
  CardStack *s0 = p->slot();
  Field *r1 = p->field("r1", [](const L10n &t) { return t.ldoR1(); }, d.r1.c_str(), -1);
  Field *r2 = p->field("r2", [](const L10n &t) { return t.ldoR2(); }, d.r2.c_str(), -1);
  p->fieldsRow({r1, r2}, 14);
  CardStack *s1 = p->slot();
  p->onRefresh([=](const L10n &t) {
    auto labels = cv::ldoChips(t);
    for (size_t i = 0; i < list.size() && i < labels.size(); ++i) list[i]->setText(qs(labels[i].first));
    cv::LdoInputs in{vin->text(), vout->text(), iout->text(), tamb->text(), rth->text(), r1->text(), r2->text()};
    cv::View v = cv::ldo(t, in);
    std::vector<cv::Card> rest(v.cards.begin() + 1, v.cards.end());
    v.cards.resize(1);
    showView(p, s0, v);
    s1->setCards(rest);
  });
  p->finish();
  return p;
}

TabPage *xtalTab(QWidget *parent) {
  auto *p = new TabPage(parent);
  Field *cl = p->field("cl", [](const L10n &t) { return t.xtalCl(); }, "18p", -1);
  Field *cpar = p->field("cpar", [](const L10n &t) { return t.xtalCpar(); }, "5p", -1);
  p->fieldsRow({cl, cpar}, 0);
  CardStack *s0 = p->slot();
  Field *c1 = p->field("c1", [](const L10n &t) { return t.xtalC1(); }, "22p", -1);
  Field *c2 = p->field("c2", [](const L10n &t) { return t.xtalC2(); }, "22p", -1);
  p->fieldsRow({c1, c2}, 14);
  CardStack *s1 = p->slot();
  p->onRefresh([=](const L10n &t) {
    cv::View v = cv::xtal(t, cl->text(), cpar->text(), c1->text(), c2->text());
    std::vector<cv::Card> rest(v.cards.begin() + 1, v.cards.end());
    v.cards.resize(1);
    showView(p, s0, v);
    s1->setCards(rest);
  });
  p->finish();
  return p;
}

}  // namespace ui::calc
