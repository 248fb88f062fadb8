// The trainer screen on the shipped question bank and course manifest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <set>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../ui/qt_main.h"
#include "content/repository.h"
#include "ui/app/app_root.h"
#include "ui/app/startup.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/controls.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/reading/bits.h"
#include "ui/trainer/trainer_screen.h"

namespace fs = std::filesystem;
using content::TrainerItem;
using ui::trainer::TrainerScreen;

namespace {

// A store in memory whose writes of the boxes can be made to fail, or to be refused but
// kept (as a file store does while another copy saves: the change is shown and written later).
class FlakyStore : public base::MemoryPrefStore {
 public:
  bool failBoxes = false;
  bool keepBoxes = false;
  bool setString(std::string_view key, std::string_view value) override {
    if (failBoxes && key == "trainer.boxes") return false;
    return MemoryPrefStore::setString(key, value);
  }
  bool update(std::string_view key, const Change &change) override {
    kept_ = false;
    if (failBoxes && key == "trainer.boxes") return false;
    if (keepBoxes && key == "trainer.boxes") {
      MemoryPrefStore::update(key, change);
      kept_ = true;
      return false;
    }
    return MemoryPrefStore::update(key, change);
  }
  bool lastChangeKept() const override { return kept_; }

 private:
  bool kept_ = false;
};

void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The host's preference folder goes when the run ends.
struct TempDir {
  fs::path path;
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
} g_hostDir;

// The application on the shipped assets, made once for the whole run: the window, the
// theme and the navigator the screens live in.
struct Host {
  QMainWindow window;
  std::shared_ptr<ui::Application> app;
  fs::path dir;
  Host() {
    dir = fs::temp_directory_path() / ("voltaria-trainer-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    g_hostDir.path = dir;
    auto r = ui::startApp(&window, fs::path(VOLTARIA_ASSETS_DIR).parent_path().string(), (dir / "prefs.json").string());
    if (auto *e = std::get_if<ui::StartError>(&r)) ADD_FAILURE() << e->message.toStdString();
    else app = std::get<std::shared_ptr<ui::Application>>(r);
    window.resize(1280, 720);
    window.show();
    settle();
  }
};

Host &host() {
  testApp();
  static Host *h = new Host;  // never destroyed, like the application object
  return *h;
}

// A repository of the trainer's own over a store the test controls.
struct Bench {
  std::shared_ptr<ui::Application> app;
  QMainWindow &window;
  FlakyStore store;
  std::unique_ptr<content::Repository> repo;

  Bench() : app(host().app), window(host().window) {
    repo = std::make_unique<content::Repository>(VOLTARIA_ASSETS_DIR, store);
    EXPECT_TRUE(repo->load().ok());
  }
  ~Bench() {
    // The screens go before the repository they refer to.
    if (app) {
      while (nav()->pop()) {
      }
      kit::SnackBarHost::of(&window)->clear();
    }
    settle();
  }
  kit::Navigator *nav() const { return app->root->navigator(); }
  TrainerScreen *open(std::optional<std::string> section = std::nullopt) {
    auto *s = new TrainerScreen(*repo, std::move(section));
    nav()->push(s);
    settle();
    return s;
  }
  QString notice() { return kit::SnackBarHost::of(&window)->currentText(); }
  nlohmann::json boxes() const {
    auto v = store.getString("trainer.boxes");
    return v ? nlohmann::json::parse(*v) : nlohmann::json::object();
  }
};

std::vector<reading::ClickCard *> cards(QWidget *w, const char *name) {
  settle();
  auto list = w->findChildren<reading::ClickCard *>(name);
  return {list.begin(), list.end()};
}

reading::ClickCard *mode(TrainerScreen *s, const char *key) {
  for (auto *c : cards(s, "trainerMode"))
    if (c->property("mode").toString() == key) return c;
  return nullptr;
}

QString text(QWidget *w, const char *name) {
  settle();
  auto *l = w->findChild<QLabel *>(name);
  return l ? l->text() : QString();
}

std::string wrongOption(const TrainerItem &it) {
  for (const auto &o : it.opts)
    if (o != it.a) return o;
  return {};
}

const TrainerItem *findItem(const std::vector<TrainerItem> &list, const std::string &id) {
  for (const auto &it : list)
    if (it.id == id) return &it;
  return nullptr;
}

}  // namespace

TEST(TrainerScreenTest, MenuWithoutAndWithASection) {
  Bench b;
  TrainerScreen *s = b.open();
  ASSERT_TRUE(s->loaded());
  auto menu = cards(s, "trainerMode");
  ASSERT_EQ(menu.size(), 10u);
  EXPECT_EQ(mode(s, "mix"), nullptr);
  EXPECT_EQ(text(s, "trainerSectionName"), "Все разделы");
  // The terms card offers terms and rterms together.
  const auto &d = *s->data();
  EXPECT_TRUE(mode(s, "terms")->findChild<QLabel *>("modeSubtitle")->text().endsWith(
      QString::fromStdString("Выучено 0 из " + std::to_string(d.terms.size() + d.rterms.size()))));

  // From a section: the whole-section card first, every card counted over that section.
  TrainerScreen *t = b.open("13-timers");
  menu = cards(t, "trainerMode");
  ASSERT_EQ(menu.size(), 11u);
  EXPECT_EQ(menu.front()->property("mode").toString(), "mix");
  EXPECT_EQ(t->pool(d.all()).size(), 21u);
  EXPECT_TRUE(text(t, "trainerSectionName").startsWith("13. "));
  const auto ms = t->modes();
  for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i]->isEnabled(), !t->pool(ms[i].list).empty()) << ms[i].key;
  // A family without items in the section is disabled and shows 0 of 0.
  reading::ClickCard *facts = mode(t, "facts");
  EXPECT_FALSE(facts->isEnabled());
  EXPECT_TRUE(facts->findChild<QLabel *>("modeSubtitle")->text().endsWith("Выучено 0 из 0"));
  EXPECT_TRUE(mode(t, "terms")->findChild<QLabel *>("modeSubtitle")->text().endsWith("Выучено 0 из 6"));

  // Only sections marked read: nothing is read yet, so every card is disabled.
  t->findChild<kit::SwitchRow *>("trainerOnlyRead")->toggle()->click();
  settle();
  EXPECT_TRUE(t->onlyRead());
  for (auto *c : cards(t, "trainerMode")) EXPECT_FALSE(c->isEnabled());
  b.repo->setRead("13-timers", true);
  t->refresh();
  EXPECT_TRUE(mode(t, "mix")->isEnabled());
}

TEST(TrainerScreenTest, SectionSheetListsSectionsWithItemsAndChooses) {
  Bench b;
  TrainerScreen *s = b.open("13-timers");
  s->setOnlyRead(true);  // the sheet counts the whole bank all the same
  s->pickSection();
  settle();
  auto *sheet = qobject_cast<kit::BottomSheet *>(b.nav()->topOverlay());
  ASSERT_NE(sheet, nullptr);
  auto rows = sheet->findChildren<reading::ClickCard *>("trainerSheetRow");
  std::set<std::string> withItems;
  for (const TrainerItem *it : s->data()->all())
    if (b.repo->manifest().byId(it->sec)) withItems.insert(it->sec);
  ASSERT_EQ(static_cast<size_t>(rows.size()), withItems.size() + 1);
  EXPECT_EQ(rows[0]->property("sectionId").toString(), "");
  reading::ClickCard *timers = nullptr;
  for (auto *r : rows)
    if (r->property("sectionId").toString() == "13-timers") timers = r;
  ASSERT_NE(timers, nullptr);
  bool counted = false;
  for (auto *l : timers->findChildren<QLabel *>()) counted = counted || l->text() == "заданий: 21";
  EXPECT_TRUE(counted);
  // The all-sections row lifts the filter and removes the whole-section card.
  rows[0]->click();
  settle();
  EXPECT_FALSE(s->sec().has_value());
  EXPECT_EQ(mode(s, "mix"), nullptr);
  EXPECT_TRUE(s->onlyRead());
}

TEST(TrainerScreenTest, ScriptedSessionMovesBoxesAndPersistsThem) {
  Bench b;
  TrainerScreen *s = b.open();
  mode(s, "numbers")->click();
  settle();
  ASSERT_EQ(s->session().size(), 10u);
  std::map<std::string, int> expect;
  for (int i = 0; i < 10; ++i) {
    const TrainerItem &it = *s->session()[static_cast<size_t>(i)];
    EXPECT_EQ(s->index(), i);
    auto *progress = s->findChild<QProgressBar *>("trainerProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->value(), i);
    const bool right = i % 3 != 1;
    const std::string answer = right ? it.a : wrongOption(it);
    // Find the option card and tap it twice: the second tap changes nothing.
    reading::ClickCard *opt = nullptr;
    for (auto *c : cards(s, "trainerOption"))
      if (c->property("answer").toString().toStdString() == answer) opt = c;
    ASSERT_NE(opt, nullptr);
    opt->click();
    settle();
    s->pick(answer);
    s->pick(it.a);
    settle();
    expect[it.id] = right ? 2 : 1;
    EXPECT_EQ(s->findChild<QProgressBar *>("trainerProgress")->value(), i + 1);
    EXPECT_EQ(b.boxes().value(it.id, 0), expect[it.id]) << it.id;
    EXPECT_EQ(s->leitner()->box(it.id), expect[it.id]);
    // Tints: one green option when right; a red and a green one when wrong.
    int green = 0, red = 0;
    for (auto *c : cards(s, "trainerOption")) {
      green += c->property("tint").toString() == "right";
      red += c->property("tint").toString() == "wrong";
    }
    EXPECT_EQ(green, 1);
    EXPECT_EQ(red, right ? 0 : 1);
    EXPECT_EQ(text(s, "trainerVerdict"), QString::fromStdString(right ? "Верно" : "Неверно, правильно — " + it.a));
    s->findChild<QPushButton *>("trainerNext")->click();
    settle();
  }
  EXPECT_EQ(s->right(), 7);
  EXPECT_EQ(text(s, "trainerScore"), "Верно 7 из 10");
  EXPECT_EQ(b.boxes().size(), 10u);

  // A new opening reads the boxes afresh; a second right answer moves box 2 to 3.
  b.nav()->pop();
  settle();
  TrainerScreen *again = b.open();
  for (const auto &[id, box] : expect) EXPECT_EQ(again->leitner()->box(id), box) << id;
  const TrainerItem *first = nullptr;
  for (const auto &it : again->data()->questions)
    if (expect.count(it.id) && expect[it.id] == 2) first = &it;
  ASSERT_NE(first, nullptr);
  again->start({first});
  again->pick(first->a);
  EXPECT_EQ(b.boxes().value(first->id, 0), 3);
  // Stored compactly, in the order of first answers.
  EXPECT_EQ(b.store.getString("trainer.boxes")->find(' '), std::string::npos);
}

TEST(TrainerScreenTest, SessionOrderAndLearnedCount) {
  Bench b;
  std::shared_ptr<const content::TrainerData> data = *content::TrainerData::load(b.repo->assets());
  const auto &q = data->questions;
  ASSERT_GE(q.size(), 22u);
  // 2 in box 1, 5 new, 3 in box 2, 6 in box 4, the rest in box 5.
  nlohmann::ordered_json stored = nlohmann::ordered_json::object();
  for (size_t i = 0; i < q.size(); ++i) {
    if (i < 2) stored[q[i].id] = 1;
    else if (i >= 7 && i < 10) stored[q[i].id] = 2;
    else if (i >= 10 && i < 16) stored[q[i].id] = 4;
    else if (i >= 16) stored[q[i].id] = 5;
  }
  b.store.setString("trainer.boxes", stored.dump());
  TrainerScreen *s = b.open();
  const QString learned = QString("Выучено %1 из %2").arg(q.size() - 10).arg(q.size());
  EXPECT_TRUE(mode(s, "numbers")->findChild<QLabel *>("modeSubtitle")->text().endsWith(learned));
  for (int round = 0; round < 3; ++round) {
    s->start(s->modes()[0].list);
    ASSERT_EQ(s->session().size(), 10u);
    std::vector<int> boxes;
    for (const TrainerItem *it : s->session()) boxes.push_back(s->leitner()->box(it->id));
    EXPECT_EQ(boxes, (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 2, 2, 2}));
    s->again();
  }
  // A small pool gives all of itself; the menu keeps the section choice and the switch.
  s->setSec("06-rcc");
  const size_t pool = s->pool(s->modes()[1].list).size();
  ASSERT_GT(pool, 0u);
  ASSERT_LT(pool, 10u);
  s->start(s->modes()[1].list);
  EXPECT_EQ(s->session().size(), pool);
  for (const TrainerItem *it : s->session()) EXPECT_EQ(it->sec, "06-rcc");
  s->again();
  EXPECT_EQ(s->sec().value_or(""), "06-rcc");
}

TEST(TrainerScreenTest, UnreadableBoxesAreKeptAsideAndTheTrainerStartsEmpty) {
  for (const char *bad : {"not json", "[1, 2]", R"({"q01": "two"})", R"({"q01": 2.5})"}) {
    SCOPED_TRACE(bad);
    Bench b;
    b.store.setString("trainer.boxes", bad);
    TrainerScreen *s = b.open();
    ASSERT_TRUE(s->loaded());
    EXPECT_TRUE(s->leitner()->boxes().empty());
    EXPECT_EQ(b.store.getString("trainer.boxes.bad").value_or(""), bad);
    EXPECT_FALSE(b.store.getString("trainer.boxes").has_value());
    EXPECT_TRUE(b.notice().contains("trainer.boxes.bad")) << b.notice().toStdString();
    EXPECT_EQ(cards(s, "trainerMode").size(), 10u);
    // Training goes on and is stored.
    s->start(s->modes()[0].list);
    const TrainerItem &it = *s->session()[0];
    s->pick(it.a);
    EXPECT_EQ(b.boxes().value(it.id, 0), 2);
  }
}

TEST(TrainerScreenTest, AFailedWriteLeavesTheQuestionOpenAndMovesTheBoxOnce) {
  Bench b;
  TrainerScreen *s = b.open();
  s->start(s->modes()[0].list);
  const TrainerItem &it = *s->session()[0];
  b.store.failBoxes = true;
  s->pick(it.a);
  settle();
  EXPECT_FALSE(s->chosen().has_value());
  EXPECT_EQ(s->right(), 0);
  EXPECT_EQ(s->leitner()->box(it.id), 0);
  EXPECT_EQ(s->findChild<QLabel *>("trainerVerdict"), nullptr);
  EXPECT_FALSE(b.notice().isEmpty());
  b.store.failBoxes = false;
  s->pick(it.a);
  EXPECT_EQ(s->chosen().value_or(""), it.a);
  EXPECT_EQ(s->right(), 1);
  EXPECT_EQ(s->leitner()->box(it.id), 2);
  EXPECT_EQ(b.boxes().value(it.id, 0), 2);
}

// An answer the store refused but keeps is an answer: its feedback shows, the question
// closes, and the box moves once, as the screen's own account says.
TEST(TrainerScreenTest, AKeptAnswerClosesTheQuestionAndMovesTheBoxOnce) {
  struct Case {
    int startBox;
    bool right;
    int box;
  } cases[] = {{0, true, 2}, {4, false, 1}, {4, true, 5}, {1, true, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.startBox) + (c.right ? " right" : " wrong"));
    Bench b;
    TrainerScreen *s = b.open();
    if (c.startBox > 0) {
      // Every item of the mode starts in that box, so whichever comes first does.
      nlohmann::json boxes = nlohmann::json::object();
      const auto modes = s->modes();
      for (const TrainerItem *item : modes[0].list) boxes[item->id] = c.startBox;
      ASSERT_TRUE(b.store.setString("trainer.boxes", boxes.dump()));
      s = b.open();
    }
    s->start(s->modes()[0].list);
    const TrainerItem &it = *s->session()[0];
    ASSERT_EQ(s->leitner()->box(it.id), c.startBox);
    b.store.keepBoxes = true;
    s->pick(c.right ? it.a : wrongOption(it));
    settle();
    EXPECT_TRUE(s->chosen().has_value());
    EXPECT_EQ(s->right(), c.right ? 1 : 0);
    EXPECT_NE(s->findChild<QLabel *>("trainerVerdict"), nullptr);
    EXPECT_EQ(s->leitner()->box(it.id), c.box);
    EXPECT_EQ(b.boxes().value(it.id, 0), c.box);
    // A second answer to the closed question changes nothing.
    s->pick(it.a);
    EXPECT_EQ(s->leitner()->box(it.id), c.box);
    EXPECT_EQ(b.boxes().value(it.id, 0), c.box);
  }
}

TEST(TrainerScreenTest, OrderExercise) {
  Bench b;
  TrainerScreen *s = b.open();
  const TrainerItem *it = findItem(s->data()->order, "o02");
  ASSERT_NE(it, nullptr);
  ASSERT_EQ(it->opts.size(), 4u);
  std::vector<std::string> right;
  for (size_t from = 0;;) {
    size_t nl = it->a.find('\n', from);
    right.push_back(it->a.substr(from, nl == std::string::npos ? nl : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  ASSERT_EQ(right.size(), 4u);
  s->start({it, it});
  EXPECT_EQ(text(s, "trainerPrompt"), "Нажимайте шаги в верном порядке");
  // Three steps, then start over: all four are offered again.
  for (int i = 0; i < 3; ++i) cards(s, "trainerStep").front()->click();
  settle();
  EXPECT_EQ(s->steps().size(), 3u);
  EXPECT_EQ(cards(s, "trainerStep").size(), 1u);
  s->findChild<QPushButton *>("trainerOrderReset")->click();
  settle();
  EXPECT_TRUE(s->steps().empty());
  EXPECT_EQ(cards(s, "trainerStep").size(), 4u);
  EXPECT_EQ(s->findChild<QPushButton *>("trainerOrderReset"), nullptr);
  // A step already chosen is not taken twice.
  s->choose(right[0]);
  s->choose(right[0]);
  EXPECT_EQ(s->steps().size(), 1u);
  for (size_t i = 1; i < 4; ++i) s->choose(right[i]);
  settle();
  EXPECT_EQ(text(s, "trainerVerdict"), "Верно");
  EXPECT_EQ(s->leitner()->box(it->id), 2);
  EXPECT_TRUE(cards(s, "trainerStep").empty());
  s->next();
  // The same item in another order: the right order is listed, misplaced boxes are red.
  s->choose(right[1]);
  s->choose(right[0]);
  s->choose(right[2]);
  s->choose(right[3]);
  settle();
  EXPECT_EQ(text(s, "trainerVerdict"), "Верный порядок:");
  EXPECT_EQ(s->findChildren<QLabel *>("trainerRightStep").size(), 4);
  std::vector<QString> tints;
  for (auto *l : s->findChildren<QLabel *>("trainerStepBox")) tints.push_back(l->property("tint").toString());
  EXPECT_EQ(tints, (std::vector<QString>{"wrong", "wrong", "right", "right"}));
  EXPECT_EQ(s->leitner()->box(it->id), 1);
  EXPECT_EQ(s->findChild<QProgressBar *>("trainerProgress")->value(), 2);
  s->next();
  EXPECT_EQ(text(s, "trainerScore"), "Верно 1 из 2");
}

TEST(TrainerScreenTest, HowQuestionsArePresented) {
  Bench b;
  TrainerScreen *s = b.open();
  const auto &d = *s->data();
  // A frames item looks like a calculation: its prompt and monospaced options.
  const TrainerItem &frame = d.frames.front();
  s->start({&frame});
  EXPECT_EQ(text(s, "trainerPrompt"), "Посчитайте и выберите значение");
  for (auto *c : cards(s, "trainerOption")) EXPECT_TRUE(c->findChild<QLabel *>("answerText")->property("mono").toBool());
  // A code item with the Cortex-M note shows its program and no question text.
  const TrainerItem *code = findItem(d.code, "c01");
  ASSERT_TRUE(code && code->arm);
  s->start({code});
  settle();
  EXPECT_NE(s->findChild<QLabel *>("trainerArm"), nullptr);
  ASSERT_NE(s->findChild<QLabel *>("trainerCodeText"), nullptr);
  EXPECT_EQ(s->findChild<QLabel *>("trainerCodeText")->text().toStdString(), code->code);
  EXPECT_EQ(s->findChild<QLabel *>("trainerQuestionText"), nullptr);
  // The header names the item's section; the open-section button leaves "last.section" alone.
  s->pick(code->a);
  settle();
  EXPECT_TRUE(text(s, "trainerHeader").startsWith("1 / 1 · "));
  s->findChild<QPushButton *>("trainerOpenSection")->click();
  settle();
  EXPECT_EQ(b.nav()->depth(), 3);
  EXPECT_FALSE(b.repo->lastSectionId().has_value());
  b.nav()->pop();
  settle();
  EXPECT_EQ(s->chosen().value_or(""), code->a);

  // Monospaced facts options: identifiers, dotted names and pointer types only.
  TrainerItem fact;
  fact.kind = "fact";
  const std::pair<const char *, bool> names[] = {
      {"GPIO_InitTypeDef", true}, {"huart1.Instance", true}, {"TIM_HandleTypeDef *", true}, {"char **", true},
      {"_x", true},  {"two words", false}, {"9bits", false}, {"uint8_t  *", false}, {"x*", false}, {"", false}};
  for (const auto &[name, mono] : names) EXPECT_EQ(ui::trainer::optionMono(fact, name), mono) << name;
  TrainerItem number;
  EXPECT_FALSE(ui::trainer::optionMono(number, "GPIOA"));
  number.kind = "reg";
  EXPECT_TRUE(ui::trainer::optionMono(number, "two words"));
}

// The keyboard answers as the mouse does: 1–9 take the option of that place (in the order
// exercise, of the steps still offered), Enter goes to the next question and past the score.
TEST(TrainerScreenTest, KeysAnswerAndGoOn) {
  Bench b;
  TrainerScreen *s = b.open();
  const TrainerItem *q = findItem(s->data()->questions, "q01");
  const TrainerItem *o = findItem(s->data()->order, "o02");
  ASSERT_TRUE(q && o);
  // One item per session: a session orders its items by box, at random among equals.
  s->start({q});
  settle();
  QTest::keyClick(s, Qt::Key_9);  // no ninth option: nothing happens
  EXPECT_FALSE(s->chosen());
  QTest::keyClick(s, Qt::Key_2);
  ASSERT_TRUE(s->chosen());
  EXPECT_EQ(*s->chosen(), q->opts[1]);
  QTest::keyClick(s, Qt::Key_1);  // answered: a second key changes nothing
  EXPECT_EQ(*s->chosen(), q->opts[1]);
  QTest::keyClick(s, Qt::Key_Return);
  settle();
  EXPECT_FALSE(text(s, "trainerScore").isEmpty());
  QTest::keyClick(s, Qt::Key_Return);
  EXPECT_TRUE(s->session().empty());

  s->start({o});
  settle();
  // "4" takes the last offered step, then "1" the first of the three left.
  QTest::keyClick(s, Qt::Key_4);
  QTest::keyClick(s, Qt::Key_1);
  ASSERT_EQ(s->steps().size(), 2u);
  EXPECT_EQ(s->steps()[0], o->opts[3]);
  EXPECT_EQ(s->steps()[1], o->opts[0]);
  QTest::keyClick(s, Qt::Key_1);
  QTest::keyClick(s, Qt::Key_Enter, Qt::KeypadModifier);  // not answered yet: Enter waits
  EXPECT_EQ(s->index(), 0);
  QTest::keyClick(s, Qt::Key_1);
  EXPECT_TRUE(s->chosen());
  QTest::keyClick(s, Qt::Key_Enter, Qt::KeypadModifier);
  settle();
  EXPECT_FALSE(text(s, "trainerScore").isEmpty());
}

// The trainer from the keyboard: Tab reaches the modes and the options with a visible
// ring, Space starts a mode and picks an option, Enter on the focused "next" button goes on.
TEST(TrainerScreenTest, TabReachesEveryControlWithARing) {
  Bench b;
  b.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  TrainerScreen *s = b.open();
  auto tabTo = [&](const char *name) -> QWidget * {
    for (int i = 0; i < 60; ++i) {
      QWidget *f = QApplication::focusWidget();
      QTest::keyClick(f ? f : static_cast<QWidget *>(s), Qt::Key_Tab);
      settle();
      f = QApplication::focusWidget();
      if (f && f->objectName() == QLatin1String(name)) return f;
    }
    return nullptr;
  };
  QWidget *m = tabTo("trainerMode");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(kit::showsFocusRing(m));
  QTest::keyClick(m, Qt::Key_Space);
  settle();
  ASSERT_FALSE(s->session().empty());
  QWidget *opt = tabTo("trainerOption");
  ASSERT_NE(opt, nullptr) << "the first item has options";
  EXPECT_TRUE(kit::showsFocusRing(opt));
  QTest::keyClick(opt, Qt::Key_Space);
  settle();
  ASSERT_TRUE(s->chosen());
  QWidget *next = tabTo("trainerNext");
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(kit::showsFocusRing(next));
  QTest::keyClick(next, Qt::Key_Return);
  settle();
  EXPECT_TRUE(s->index() == 1 || s->session().empty());
}
