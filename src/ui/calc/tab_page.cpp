#include "ui/calc/tab_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "ui/app/app_state.h"
#include "ui/kit/controls.h"

namespace ui::calc {

TabPage::TabPage(QWidget *parent) : Page(parent) {}

L10n TabPage::texts() const {
  if (App::instance()) return App::of(this).t();
  return L10n();
}

void TabPage::refresh() {
  // A refresh that rewrites a field must not start another one.
  if (refreshing_) return;
  refreshing_ = true;
  const L10n t = texts();
  for (auto &f : relabel_) f(t);
  if (update_) update_(t);
  refreshing_ = false;
}

Field *TabPage::field(const char *name, LabelFn label, const char *text, int above) {
  auto *f = new Field(QString::fromUtf8(text), body());
  f->setObjectName(name);
  // A decimal starting value ("3,3") takes the interface language's mark until it is edited.
  if (std::string comma(text); comma.find(',') != std::string::npos) {
    std::string point = comma;
    std::replace(point.begin(), point.end(), ',', '.');
    auto touched = std::make_shared<bool>(false);
    connect(f, &Field::edited, this, [touched] { *touched = true; });
    onRelabel([f, comma, point, touched](const L10n &t) {
      if (!*touched) f->setText(t.isRu() ? comma : point);
    });
  }
  connect(f, &Field::edited, this, &TabPage::refresh);
  onRelabel([f, label](const L10n &t) { f->setLabel(qs(label(t))); });
  if (above >= 0) add(f, above);
  return f;
}

void TabPage::fieldsRow(const std::vector<Field *> &fields, int above) {
  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  for (Field *f : fields) row->addWidget(f, 1);
  if (above) column()->addSpacing(above);
  column()->addLayout(row);
}

kit::SegmentedButton *TabPage::segments(const char *name, std::function<QStringList(const L10n &)> labels,
                                        std::function<int()> selected, std::function<void(int)> choose, int above) {
  auto *s = new kit::SegmentedButton(labels(texts()), body());
  s->setObjectName(name);
  connect(s, &kit::SegmentedButton::selected, this, [this, choose](int i) {
    choose(i);
    refresh();
  });
  onRelabel([s, labels, selected](const L10n &t) {
    s->setLabels(labels(t));
    s->setSelected(selected());
  });
  add(s, above);
  return s;
}

kit::SegmentedButton *TabPage::familySwitch(std::function<::calc::Family()> get, std::function<void(::calc::Family)> set,
                                            int above) {
  return segments(
      "family", [](const L10n &) { return QStringList{"F1", "F4"}; },
      [get] { return get() == ::calc::Family::f1 ? 0 : 1; },
      [set](int i) { set(i == 0 ? ::calc::Family::f1 : ::calc::Family::f4); }, above);
}

ChoiceChips *TabPage::chips(const char *name, LabelFn caption, std::function<QStringList(const L10n &)> labels,
                            std::function<int()> selected, std::function<void(int)> choose) {
  auto *c = new ChoiceChips(body());
  c->setObjectName(name);
  connect(c, &ChoiceChips::chosen, this, [this, choose](int i) {
    choose(i);
    refresh();
  });
  onRelabel([c, caption, labels, selected](const L10n &t) {
    c->setCaption(qs(caption(t)));
    c->setOptions(labels(t), selected());
  });
  add(c, 0);
  return c;
}

CardStack *TabPage::slot() {
  auto *s = new CardStack(body());
  add(s, 0);
  return s;
}

void TabPage::add(QWidget *w, int above) {
  if (w->parent() != body()) w->setParent(body());
  if (above) column()->addSpacing(above);
  column()->addWidget(w);
}

void TabPage::gap(int h) { column()->addSpacing(h); }

void TabPage::finish() {
  note_ = new NoteBox(body());
  note_->setObjectName("closingNote");
  add(note_, 14);
  column()->addStretch(1);
  refresh();
}

}  // namespace ui::calc
