// Walks through the stands the way a student does: examples loaded one after another, the
// wheel over a column of settings, the icons of every stand under the application's sheet.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "../ui/qt_main.h"
#include "analog/tr_switch_sim.h"
#include "lab/ir_nec.h"
#include "calc/screen_model.h"
#include "sandbox/examples/examples.h"
#include "sandbox/panels/lab3_panel.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/presets/mos_modes_presets.h"
#include "ui/analog/analog_panel.h"
#include "ui/analog/sw_panels.h"
#include "ui/analog/tr_panels.h"
#include "ui/lab/lab3_panel.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/navigator.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/wheel_guard.h"
#include "ui/lab/lab4_panel.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"

using sandbox::Stand;
using ui::sb::SandboxScreen;

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// What a panel shows, in reading order: texts, chosen chips and switches, drop-downs and
// slider positions of every widget shown under root.
std::vector<std::string> shown(QWidget *root) {
  struct Item {
    int y, x;
    std::string what;
  };
  std::vector<Item> items;
  if (!root) return {};
  for (QWidget *w : root->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(root)) continue;
    std::string what;
    if (auto *l = qobject_cast<QLabel *>(w)) what = "label " + l->text().toStdString();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
      what = "button " + b->text().toStdString() + (b->isChecked() ? " [on]" : "");
    else if (auto *c = qobject_cast<QComboBox *>(w)) what = "combo " + c->currentText().toStdString();
    else if (auto *s = qobject_cast<QAbstractSlider *>(w); s && !qobject_cast<QScrollBar *>(w))
      what = "slider " + std::to_string(s->value());
    else continue;
    const QPoint at = w->mapTo(root, QPoint(0, 0));
    items.push_back({at.y(), at.x(), what});
  }
  std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
    return std::tie(a.y, a.x, a.what) < std::tie(b.y, b.x, b.what);
  });
  std::vector<std::string> out;
  for (const Item &i : items) out.push_back(i.what);
  return out;
}

// The first place where two readings of a panel differ, or empty when they agree.
std::string firstDifference(const std::vector<std::string> &a, const std::vector<std::string> &b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
    if (x != y) return "#" + std::to_string(i) + ": " + x + " | " + y;
  }
  return {};
}

std::vector<const sandbox::SandboxExample *> examplesOf(Stand st) {
  std::vector<const sandbox::SandboxExample *> out;
  for (const auto &e : sandbox::catalogue())
    if (e.stand == st) out.push_back(&e);
  return out;
}

}  // namespace

// An example loaded on the stand that is open shows its setup and its note at once: the
// panel and the picture read as on a screen opened with that example.
TEST(StandWalk, EveryStandFollowsALoadedExampleAtOnce) {
  testApp();
  base::MemoryPrefStore walked;
  SandboxScreen a(&walked, Lang::en, false);
  a.resize(1280, 800);
  a.show();
  settle();
  int compared = 0;
  for (int i = 0; i < sandbox::kStandCount; ++i) {
    const Stand st = static_cast<Stand>(i);
    const auto list = examplesOf(st);
    if (list.size() < 2) continue;
    // The MOSFET stand's examples each set the bench their own way: all of them; elsewhere
    // the last example after the first.
    std::vector<const sandbox::SandboxExample *> loads{list.back()};
    if (st == Stand::mosModes) loads.assign(list.begin() + 1, list.end());
    a.loadExample(*list.front());
    settle();
    for (const sandbox::SandboxExample *e : loads) {
      a.loadExample(*e);
      settle();
      ASSERT_EQ(a.session().stand(), st);
      base::MemoryPrefStore fresh;
      SandboxScreen b(&fresh, Lang::en, false, e->id);
      b.resize(1280, 800);
      b.show();
      settle();
      ASSERT_EQ(b.session().stand(), st);
      EXPECT_EQ(firstDifference(shown(a.benchArea()), shown(b.benchArea())), "") << e->id;
      EXPECT_EQ(firstDifference(shown(a.boardCard()), shown(b.boardCard())), "") << e->id;
      ASSERT_EQ(a.boardCard()->size(), b.boardCard()->size()) << e->id;
      EXPECT_TRUE(a.boardCard()->grab().toImage() == b.boardCard()->grab().toImage()) << e->id;
      ++compared;
    }
  }
  EXPECT_GT(compared, 25);
}

// The English panels' handbook chips write a section's letter in Latin ("22d.5" for
// "22д.5"), as the Theory button does, and still open the section; the Russian ones keep
// the label as it is.
TEST(StandWalk, HandbookChipsWriteTheSectionLetterOfTheLanguage) {
  testApp();
  auto cyrillic = [](const QString &t) {
    for (QChar c : t)
      if (c.unicode() >= 0x400 && c.unicode() < 0x530) return true;
    return false;
  };
  for (Lang lang : {Lang::en, Lang::ru}) {
    base::MemoryPrefStore prefs;
    SandboxScreen a(&prefs, lang, false);
    a.resize(1280, 800);
    a.show();
    settle();
    int chips = 0, cyr = 0;
    std::map<Stand, int> perStand;
    for (const auto &e : sandbox::catalogue()) {
      // The examples whose handbook labels hold a Cyrillic letter, on the stands that show them.
      const std::vector<std::string> labels = e.stand == Stand::i2c || e.stand == Stand::oled || e.stand == Stand::adc
                                                  ? sandbox_lab3::sectionLabels(e.id, e.stand)
                                                  : sandbox_lab4::sectionLabels(e.stand, e.id);
      if (std::none_of(labels.begin(), labels.end(), [&](const std::string &l) { return cyrillic(QString::fromStdString(l)); }))
        continue;
      // Two examples a stand keep the walk short.
      if (++perStand[e.stand] > 2) continue;
      a.loadExample(e);
      settle();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      std::vector<kit::Chip *> found;
      for (kit::Chip *c : a.findChildren<kit::Chip *>())
        if (!c->isVisibleTo(&a)) continue;
        else if (c->objectName() == "lab3Link" || (c->parentWidget() && c->parentWidget()->objectName() == "lab4Links"))
          found.push_back(c);
      for (kit::Chip *c : found) {
        ++chips;
        cyr += cyrillic(c->text());
        if (lang == Lang::en) EXPECT_FALSE(cyrillic(c->text())) << e.id << ": " << c->text().toStdString();
      }
    }
    EXPECT_GT(perStand.size(), 10u);
    EXPECT_GT(chips, 40);
    if (lang == Lang::ru) EXPECT_GT(cyr, 20);
  }
}

namespace {

// The stand's own panel on the screen (none on stands without one).
QWidget *standPanel(const SandboxScreen &s) {
  for (QWidget *w : {static_cast<QWidget *>(s.ampPanel()), static_cast<QWidget *>(s.twoPanel()),
                     static_cast<QWidget *>(s.analogPanel()), static_cast<QWidget *>(s.switchPanel()),
                     static_cast<QWidget *>(s.mosPanel()), static_cast<QWidget *>(s.lab3Panel()),
                     static_cast<QWidget *>(s.lab4Panel())})
    if (w && w->isVisible()) return w;
  return nullptr;
}

// The height the panel takes at its width.
int panelHeight(QWidget *w) {
  if (!w) return -1;
  w->updateGeometry();
  if (w->layout()) w->layout()->activate();
  return w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
}

}  // namespace

// Run does not make a panel grow: the rows a measurement fills stand before it, so that the
// controls and probe chips under them stay where the pointer is.
TEST(StandWalk, PanelsKeepTheirHeightOnRun) {
  testApp();
  struct Case {
    const char *example;
    int tapKey;  // a key of the remote to press while running, or -1
  };
  for (Lang lang : {Lang::en, Lang::ru}) {
    base::MemoryPrefStore prefs;
    SandboxScreen a(&prefs, lang, false);
    a.resize(1280, 800);
    a.show();
    settle();
    for (const Case &c : {Case{"tr_ce", -1}, Case{"tr_classab", -1}, Case{"tr_schmitt", -1}, Case{"an_pwm", -1},
                          Case{"an_rc_low", -1}, Case{"tt_astable", -1}, Case{"tm_count", -1}, Case{"ir_decode", 4},
                          Case{"pid_pi", -1}}) {
      SCOPED_TRACE(c.example);
      const sandbox::SandboxExample *e = sandbox::findExample(c.example);
      ASSERT_NE(e, nullptr);
      a.loadExample(*e);
      settle();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QWidget *panel = standPanel(a);
      ASSERT_NE(panel, nullptr);
      const int before = panelHeight(panel);
      a.runClicked();
      int64_t clock = 0;
      for (int f = 0; f < 60; ++f) {
        clock += 16'700;
        a.frame(clock);
        if (f == 10 && c.tapKey >= 0)
          if (auto *d = dynamic_cast<sandbox::IrNecBench *>(a.session().board->ext.get())) d->tap(c.tapKey);
      }
      settle();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_EQ(standPanel(a), panel);
      EXPECT_EQ(panelHeight(panel), before);
      a.runClicked();
      settle();
    }
  }
}

// The MOSFET panel's note is the loaded example's, in the panel at once.
TEST(StandWalk, MosfetNoteFollowsTheExample) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false, std::string("mm_output"));
  s.resize(1280, 800);
  s.show();
  settle();
  auto noteShown = [&s](const std::string &id) {
    const auto &setups = sandbox::mosModesSetups();
    const auto it = setups.find(id);
    if (it == setups.end()) return false;
    for (QLabel *l : s.mosPanel()->findChildren<QLabel *>())
      if (l->isVisibleTo(s.mosPanel()) && l->text().endsWith(QString::fromStdString(it->second.noteEn))) return true;
    return false;
  };
  for (const char *id : {"mm_load", "mm_threshold", "mm_output"}) {
    const auto *e = sandbox::findExample(id);
    ASSERT_NE(e, nullptr) << id;
    s.loadExample(*e);
    settle();
    EXPECT_TRUE(noteShown(id)) << id;
  }
}

// The wheel over a drop-down in the switch stand's scrolling column scrolls the column;
// the circuit changes only once the drop-down has the focus.
TEST(StandWalk, WheelOverTheCircuitDropDownScrollsTheColumn) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.setStand(Stand::trSwitch);
  s.resize(1280, 560);
  s.show();
  settle();
  auto *column = s.findChild<QScrollArea *>("sbRightColumn");
  ASSERT_NE(column, nullptr);
  auto *combo = s.switchPanel()->findChild<QComboBox *>("trCircuit");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);
  QScrollBar *bar = column->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);
  const int mode = combo->currentIndex();
  auto &sim = sandbox::tr_switch::TrSwitchSim::of(*s.session().board);
  const int revision = sim.bench.revision;
  auto wheel = [&](QWidget *w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
    settle();
  };
  wheel(combo);
  EXPECT_EQ(combo->currentIndex(), mode);
  EXPECT_EQ(sim.bench.revision, revision);
  EXPECT_GT(bar->value(), 0);
  combo->setFocus();
  ASSERT_TRUE(combo->hasFocus());
  wheel(combo);  // the new circuit brings its own controls: the drop-down is made anew
  auto *now = s.switchPanel()->findChild<QComboBox *>("trCircuit");
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now->currentIndex(), mode);
  EXPECT_GT(sim.bench.revision, revision);
}

// The guard's reach: value controls in a scrolling panel, never the panel's own scroll bar,
// nothing outside a scrolling panel, nothing that has the focus.
TEST(StandWalk, WheelGuardCoversDropDownsSlidersAndSpinBoxesInScrollingPanels) {
  testApp();
  kit::installWheelGuard();
  QWidget window;
  auto *outside = new QSlider(Qt::Horizontal, &window);
  auto *area = new QScrollArea(&window);
  auto *inner = new QWidget;
  auto *combo = new QComboBox(inner);
  combo->addItems({"a", "b", "c"});
  auto *slider = new QSlider(Qt::Horizontal, inner);
  auto *spin = new QSpinBox(inner);
  area->setWidget(inner);
  window.show();
  settle();
  EXPECT_TRUE(kit::wheelGuarded(combo));
  EXPECT_TRUE(kit::wheelGuarded(slider));
  EXPECT_TRUE(kit::wheelGuarded(spin));
  EXPECT_FALSE(kit::wheelGuarded(area->verticalScrollBar()));
  EXPECT_FALSE(kit::wheelGuarded(outside));
  EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);
  spin->setFocus();
  EXPECT_FALSE(kit::wheelGuarded(spin));
}

// Rendered under the application's style sheet on every stand, wide and narrow, each label
// and button that shows an icon glyph draws it in the icon font, which has the glyph.
TEST(StandWalk, EveryStandsIconsAreDrawnInTheIconFont) {
  testApp();
  qApp->setStyleSheet(theme::styleSheetFor(theme::current(), 1.0));
  const QString family = kit::iconFamily();
  const QRawFont raw = QRawFont::fromFont(kit::iconFont(24));
  ASSERT_TRUE(raw.isValid());
  for (int width : {1280, 480}) {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, Lang::en, false);
    s.resize(width, 800);
    s.show();
    for (int i = 0; i < sandbox::kStandCount; ++i) {
      const Stand st = static_cast<Stand>(i);
      s.setStand(st);
      settle();
      (void)s.grab();
      std::vector<QWidget *> widgets;
      for (QLabel *l : s.findChildren<QLabel *>()) widgets.push_back(l);
      for (QAbstractButton *b : s.findChildren<QAbstractButton *>()) widgets.push_back(b);
      for (QWidget *w : widgets) {
        const QString text = qobject_cast<QLabel *>(w) ? static_cast<QLabel *>(w)->text()
                                                       : static_cast<QAbstractButton *>(w)->text();
        if (text.size() != 1 || text[0].unicode() < 0xE000 || text[0].unicode() > 0xF8FF || !w->isVisibleTo(&s))
          continue;
        w->ensurePolished();
        EXPECT_EQ(QFontInfo(w->font()).family().toStdString(), family.toStdString())
            << width << " " << sandbox::standName(st) << " " << w->objectName().toStdString() << " "
            << w->metaObject()->className();
        EXPECT_TRUE(raw.supportsCharacter(text[0])) << sandbox::standName(st);
      }
    }
  }
  qApp->setStyleSheet(QString());
}

// Every icon name the interface asks for exists in the icon font: the names written in the
// interface's code, the stand looks and the calculators' tables.
TEST(StandWalk, EveryIconNameUsedIsInTheIconFont) {
  testApp();
  const QRawFont raw = QRawFont::fromFont(kit::iconFont(24));
  ASSERT_TRUE(raw.isValid());
  std::map<std::string, std::string> names;  // name -> where
  // A literal first or second argument of a call that takes an icon name.
  static const QRegularExpression call(
      R"re(\b(iconGlyph|IconButton|iconLabel|iconBtn|textIconButton|filledIconButton|knobButton|key|filledButton|Pill|glyph|glyphIcon|icon|ActionTile|action|chip|button|setIconName|outlinedIconPixmap|drawOutlinedIcon|iconPath|standIconGlyph|IconBadge|PanelFrame|outlinedButton|setIconFont)\s*\(\s*(?:[^(),;"]+,\s*)?"([a-z0-9_]+)")re");
  // A look or style table's row: an icon name beside colours.
  static const QRegularExpression table(R"re(\{\s*"([a-z0-9_]+)"\s*,\s*0x|,\s*"([a-z0-9_]+)"\s*\}|icon\s*=\s*"([a-z0-9_]+)")re");
  QDirIterator it(QStringLiteral(VOLTARIA_SOURCE_DIR "/src/ui"), {"*.cpp", "*.h"}, QDir::Files,
                  QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    ++files;
    const QString where = path.mid(path.indexOf(QStringLiteral("/src/ui/")) + 1);
    for (auto m = call.globalMatch(text); m.hasNext();) {
      const auto hit = m.next();
      names.emplace(hit.captured(2).toStdString(), where.toStdString());
    }
    // The icon tables: the stand looks and the message tiles.
    if (!path.endsWith(QStringLiteral("stand_look.cpp")) && !path.endsWith(QStringLiteral("code_editor.cpp"))) continue;
    for (auto m = table.globalMatch(text); m.hasNext();) {
      const auto hit = m.next();
      for (int k = 1; k <= 3; ++k)
        if (!hit.captured(k).isEmpty()) names.emplace(hit.captured(k).toStdString(), where.toStdString());
    }
  }
  ASSERT_GT(files, 100);
  for (const auto &g : ::calc::calcGroups()) {
    names.emplace(g.icon, "calc group");
    for (const auto &t : g.tabs) names.emplace(t.icon, "calc tab");
  }
  // The stand looks go through their own lookup ("_outlined" names, "threed_rotation").
  std::set<std::string> looks;
  for (int i = 0; i < sandbox::kStandCount; ++i) {
    const auto look = ui::sb::standLook(static_cast<Stand>(i), theme::Brightness::light);
    looks.insert(std::string(look.icon));
    const QString g = ui::sb::standIconGlyph(look.icon);
    ASSERT_EQ(g.size(), 1) << look.icon;
    EXPECT_TRUE(raw.supportsCharacter(g[0])) << look.icon;
  }
  ASSERT_GT(names.size(), 60u);
  for (const auto &[name, where] : names) {
    if (looks.count(name)) continue;
    const QString g = kit::iconGlyph(name);
    ASSERT_EQ(g.size(), 1) << name << " in " << where;
    EXPECT_TRUE(raw.supportsCharacter(g[0])) << name << " in " << where;
  }
}

// While a melody plays, the buzzer's note line comes and goes; the rows under it stay put.
TEST(StandWalk, BuzzerRowsKeepTheirPlaceBetweenNotes) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false, std::string("bz_melody"));
  s.resize(1280, 900);
  s.show();
  settle();
  ASSERT_NE(s.lab4Panel(), nullptr);
  s.session().run();  // frames come from the test's clock alone
  int64_t clock = 0;
  std::set<int> loudnessY;
  bool withNote = false, withoutNote = false;
  for (int i = 0; i < 240; ++i) {
    clock += 16'700;
    s.frame(clock);
    settle();
    bool note = false;
    for (QLabel *l : s.lab4Panel()->findChildren<QLabel *>()) {
      if (!l->isVisibleTo(s.lab4Panel())) continue;
      const QString t = l->text();
      if (t.contains(QStringLiteral("Loudness"))) loudnessY.insert(l->mapTo(s.lab4Panel(), QPoint(0, 0)).y());
      if (t.contains(QStringLiteral("Note"))) note = true;
    }
    (note ? withNote : withoutNote) = true;
  }
  EXPECT_TRUE(withNote);
  EXPECT_TRUE(withoutNote);
  EXPECT_EQ(loudnessY.size(), 1u) << *loudnessY.begin() << " " << *loudnessY.rbegin();
}

// A chip press on the switch stand updates its controls in place: the scrolled column
// stays where it was and the pressed chip is still the one under the pointer.
TEST(StandWalk, SwitchColumnStaysPutAfterAChipPress) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.setStand(Stand::trSwitch);
  s.resize(1280, 560);
  s.show();
  settle();
  auto *column = s.findChild<QScrollArea *>("sbRightColumn");
  ASSERT_NE(column, nullptr);
  QScrollBar *bar = column->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 60);
  bar->setValue(bar->maximum());
  const int before = bar->value();
  auto chips = s.switchPanel()->findChildren<kit::Chip *>("anChip");
  ASSERT_GT(chips.size(), 3);
  kit::Chip *pressed = nullptr;
  for (kit::Chip *c : chips)
    if (!c->isChecked()) {
      pressed = c;
      break;
    }
  ASSERT_NE(pressed, nullptr);
  QPointer<kit::Chip> alive(pressed);
  const QPoint at = pressed->mapTo(column->viewport(), QPoint(0, 0));
  pressed->click();
  settle();
  settle();
  ASSERT_TRUE(alive);
  EXPECT_TRUE(pressed->isChecked());
  EXPECT_EQ(bar->value(), before);
  EXPECT_EQ(pressed->mapTo(column->viewport(), QPoint(0, 0)), at);
}

// At 480 pixels the examples sheet rises to 0.8 of the screen's height, with its drag
// handle on top and the dimmed ground over the whole screen.
TEST(StandWalk, NarrowExamplesSheetIsFourFifthsHighWithAHandle) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(480, 900);
  s.show();
  settle();
  s.openExamplesSheet();
  settle();
  auto *sheet = s.findChild<kit::BottomSheet *>();
  ASSERT_NE(sheet, nullptr);
  auto *col = sheet->findChild<QWidget *>("sbExamplesSheet");
  ASSERT_NE(col, nullptr);
  EXPECT_NEAR(col->height(), 0.8 * s.height(), 1.0);
  EXPECT_GE(sheet->panelHeight(), col->height());
  auto *handle = sheet->panel()->findChild<QFrame *>("dragHandle");
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->isVisibleTo(sheet));
  EXPECT_LT(handle->mapTo(sheet->panel(), QPoint(0, 0)).y(), col->mapTo(sheet->panel(), QPoint(0, 0)).y());
  EXPECT_EQ(sheet->geometry(), s.rect());
  sheet->dismiss();
}

namespace {

// A paint device that draws nothing and keeps the smallest text size it was asked to draw,
// in device pixels: the font's pixel size times the painter's scale.
class TextSizeProbe : public QPaintDevice {
 public:
  explicit TextSizeProbe(QSize size) : size_(size), engine_(this) {}
  QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&engine_); }
  double smallest = 1e9;
  std::string smallestText;
  std::vector<std::pair<QRectF, std::string>> boxes;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    explicit Engine(TextSizeProbe *d) : QPaintEngine(AllFeatures), dev(d) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &ti) override {
      if (ti.text().trimmed().isEmpty()) return;
      const QTransform t = painter()->combinedTransform();
      const double k = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
      const QFont f = ti.font();
      const double px = (f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96 / 72) * k;
      // The text's box on the device, for the overlap check.
      const QFontMetricsF fm(ti.font());
      dev->boxes.push_back({t.mapRect(QRectF(p.x(), p.y() - fm.ascent(), ti.width(), fm.ascent() + fm.descent()))
                                .adjusted(0.5, 0.5, -0.5, -0.5),
                            ti.text().toStdString()});
      if (px < dev->smallest) {
        dev->smallest = px;
        dev->smallestText = ti.text().toStdString();
      }
    }
    Type type() const override { return User; }
    TextSizeProbe *dev;
  };
  QSize size_;
  Engine engine_;
};

// The screen under the application's sheet and font at a text size, as the window has it.
void dress(QWidget &w, double scale) {
  const theme::Theme t = theme::buildTheme(theme::Brightness::light);
  theme::setCurrent(t, scale);
  w.setStyleSheet(theme::styleSheetFor(t, scale));
  w.setFont(theme::sansFont(theme::kBodyPx, scale));
}

}  // namespace

// The run bar at every width from 480 px up, in both languages and at both text sizes: no
// button overlaps another or leaves the bar, and each is as wide as its label needs.
TEST(StandWalk, RunBarButtonsNeverOverlapAndKeepTheirLabels) {
  testApp();
  for (const auto &[lang, scale] : std::vector<std::pair<Lang, double>>{{Lang::en, 1.0}, {Lang::ru, 1.2}})
      for (Stand st : {Stand::leds, Stand::analog, Stand::mosModes})
        for (int width : {480, 900, 1000, 1111, 1600}) {
          base::MemoryPrefStore prefs;
          SandboxScreen s(&prefs, lang, false);
          dress(s, scale);
          s.setStand(st);
          s.resize(width, 900);
          s.show();
          settle();
          const std::string at = std::to_string(width) + " px, stand " + std::to_string(int(st)) + ", ×" +
                                 std::to_string(scale) + (lang == Lang::ru ? " ru" : " en");
          QWidget *bar = nullptr;
          for (auto *w : s.findChildren<QWidget *>("sbRunBar"))
            if (w->isVisibleTo(&s)) bar = w;
          ASSERT_NE(bar, nullptr) << at;
          std::vector<QToolButton *> buttons;
          for (auto *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            if (b->isVisibleTo(bar)) buttons.push_back(b);
          ASSERT_EQ(buttons.size(), 4u) << at;
          for (size_t i = 0; i < buttons.size(); ++i) {
            const QRect r = buttons[i]->geometry();
            EXPECT_TRUE(bar->rect().contains(r)) << buttons[i]->objectName().toStdString() << " leaves the bar at " << at;
            if (!buttons[i]->text().isEmpty() && buttons[i]->toolButtonStyle() != Qt::ToolButtonIconOnly) {
              EXPECT_GE(r.width(), buttons[i]->sizeHint().width()) << buttons[i]->objectName().toStdString() << " at " << at;
            }
            for (size_t j = i + 1; j < buttons.size(); ++j)
              EXPECT_FALSE(r.intersects(buttons[j]->geometry()))
                  << buttons[i]->objectName().toStdString() << " overlaps " << buttons[j]->objectName().toStdString()
                  << " at " << at;
          }
        }
  theme::setCurrent(theme::buildTheme(theme::Brightness::light), 1.0);
}

// The text in every stand's picture stays 9 px or larger at the widths a window takes from
// 480 px up.
TEST(StandWalk, PictureTextIsNeverBelowNinePixels) {
  testApp();
  for (int width : {480, 700, 1000, 1111, 1280, 1600})
    for (Stand st : {Stand::trSwitch, Stand::trAmp, Stand::twoTr, Stand::mosModes, Stand::analog}) {
      const int i = int(st);
      base::MemoryPrefStore prefs;
      SandboxScreen s(&prefs, Lang::en, false);
      s.setStand(st);
      s.resize(width, 1000);
      s.show();
      settle();
      QWidget *card = s.boardCard();
      ASSERT_NE(card, nullptr);
      TextSizeProbe probe(card->size());
      card->render(&probe);
      EXPECT_GE(probe.smallest, 8.95) << probe.smallest << " stand " << i << " at " << width << " px: \"" << probe.smallestText << "\"";
    }
}

namespace {

// The text of a stand's picture after a short run, on a screen of a size in a language:
// every line at 9 px or more, and no line over another.
void expectReadablePicture(Stand st, QSize size, Lang lang) {
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, lang, false);
  s.setStand(st);
  s.resize(size);
  s.show();
  settle();
  // A run fills the readouts (the shift counts, the CAN mode lines, the lab values).
  s.runClicked();
  for (int f = 0; f < 5; ++f) s.frame(16000);
  settle();
  QWidget *card = s.boardCard();
  ASSERT_NE(card, nullptr);
  const std::string at = "stand " + std::to_string(int(st)) + " at " + std::to_string(size.width()) + "×" +
                         std::to_string(size.height()) + (lang == Lang::ru ? " ru" : " en");
  // The I2C picture's warning that a slave holds SDA shows only mid-byte: drawn here always.
  if (auto *i2c = dynamic_cast<sandbox::I2cPeriph *>(s.session().board->periph(sandbox::Periph::i2c)))
    if (st == Stand::i2c) i2c->slaves.pullsSda = true;
  TextSizeProbe probe(card->size());
  card->render(&probe);
  // The card's zoom buttons are icon glyphs, not the picture's text.
  std::erase_if(probe.boxes, [](const auto &b) {
    const QString t = QString::fromStdString(b.second);
    return !t.isEmpty() && t.front().unicode() >= 0xE000 && t.front().unicode() <= 0xF8FF;
  });
  EXPECT_GE(probe.smallest, 8.95) << probe.smallest << " " << at << ": \"" << probe.smallestText << "\"";
  for (size_t i = 0; i < probe.boxes.size(); ++i)
    for (size_t j = i + 1; j < probe.boxes.size(); ++j)
      EXPECT_FALSE(probe.boxes[i].first.intersects(probe.boxes[j].first))
          << at << ": \"" << probe.boxes[i].second << "\" and \"" << probe.boxes[j].second << "\"";
}

}  // namespace

// The board picture keeps its text at 9 px or more, and no text covers another, at the
// widths and heights a window takes from 480 px up, in both languages: where a small
// picture has no room, a label is left out or cut short instead.
TEST(StandWalk, BoardPictureTextIsReadableAtEveryWidth) {
  testApp();
  for (Lang lang : {Lang::ru, Lang::en})
    for (QSize size : {QSize(480, 800), QSize(900, 720), QSize(1280, 720), QSize(1600, 1000)})
      for (Stand st : {Stand::leds, Stand::shift, Stand::uart, Stand::bt, Stand::can, Stand::scope})
        expectReadablePicture(st, size, lang);
}

// The same for the lab stands' pictures (I2C to the NEC remote): their text grows in a small
// picture, the ADC's noise box round its two lines, the remote's keys closer set.
TEST(StandWalk, LabPictureTextIsReadableAtEveryWidth) {
  testApp();
  for (const auto &[size, lang] : std::vector<std::pair<QSize, Lang>>{
           {{480, 800}, Lang::ru}, {{480, 800}, Lang::en}, {{1280, 720}, Lang::ru}, {{1600, 1000}, Lang::en}})
    for (int i = int(Stand::i2c); i < sandbox::kStandCount; ++i) expectReadablePicture(Stand(i), size, lang);
}

// The labels of a picture never cover one another: the pictures where a value met another
// label (load current and resistor, motor speed, operating point and cutoff zone).
TEST(StandWalk, PictureLabelsDoNotOverlap) {
  testApp();
  for (const char *id : {"tr_npn_sat", "tr_motor_1k", "tr_mos", "mm_load", "tr_ce", "tt_diff"})
    for (Lang lang : {Lang::en, Lang::ru}) {
      base::MemoryPrefStore prefs;
      SandboxScreen s(&prefs, lang, false, std::string(id));
      s.resize(1600, 1000);
      s.show();
      settle();
      QWidget *card = s.boardCard();
      ASSERT_NE(card, nullptr);
      TextSizeProbe probe(card->size());
      card->render(&probe);
      ASSERT_FALSE(probe.boxes.empty()) << id;
      for (size_t i = 0; i < probe.boxes.size(); ++i)
        for (size_t j = i + 1; j < probe.boxes.size(); ++j)
          EXPECT_FALSE(probe.boxes[i].first.intersects(probe.boxes[j].first))
              << id << (lang == Lang::ru ? " ru: \"" : " en: \"") << probe.boxes[i].second << "\" and \""
              << probe.boxes[j].second << "\"";
    }
}

// An English lab picture writes its decimals with a point (the DHT22's pull-up read
// "3,3 V"), a Russian one keeps its comma.
TEST(StandWalk, EnglishPicturesWriteDecimalPoints) {
  testApp();
  static const QRegularExpression comma(QStringLiteral("\\d,\\d"));
  for (int i = int(Stand::i2c); i < sandbox::kStandCount; ++i) {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, Lang::en, false);
    s.setStand(Stand(i));
    s.resize(1280, 720);
    s.show();
    settle();
    TextSizeProbe probe(s.boardCard()->size());
    s.boardCard()->render(&probe);
    for (const auto &b : probe.boxes)
      EXPECT_FALSE(QString::fromStdString(b.second).contains(comma)) << "stand " << i << ": \"" << b.second << "\"";
  }
  for (const auto &[lang, supply] : {std::pair{Lang::en, "3.3 V"}, std::pair{Lang::ru, "3,3 V"}}) {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, lang, false);
    s.setStand(Stand::dht22);
    s.resize(1280, 720);
    s.show();
    settle();
    TextSizeProbe probe(s.boardCard()->size());
    s.boardCard()->render(&probe);
    EXPECT_TRUE(std::any_of(probe.boxes.begin(), probe.boxes.end(), [&](const auto &b) { return b.second == supply; }))
        << supply;
  }
}
