#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextDocument>

#include "qt_main.h"
#include "ui/app/app_root.h"
#include "ui/app/app_state.h"
#include "ui/app/startup.h"
#include "ui/app/single_instance.h"
#include "ui/app/store_bar.h"
#include "ui/app/close_guard.h"
#include "practicum/progress.h"
#include <QPushButton>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <functional>
#include <set>
#include <QLocalSocket>
#include <QProcess>
#include "base/prefs.h"
#include "../base/racing_store.h"
#include "content/assets.h"
#include "content/repository.h"
#include "ui/kit/first_frame.h"
#include "ui/screens/home_screen.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/screens/coming_page.h"
#include "ui/screens/screens.h"
#include "ui/services/links.h"
#include "ui/widgets/code_block.h"
#include "ui/widgets/lang_toggle.h"
#include "ui/widgets/pdf_menu.h"
#include <QMenu>
#include "ui/widgets/settings_sheet.h"
#include "ui/widgets/with_close_button.h"
#include "ui/theme/style.h"

extern "C" int voltariaAppStart(QMainWindow *window, const char *dataDir, int argc, char **argv);

namespace fs = std::filesystem;
using namespace ui;

namespace {

const char *kManifest = R"({
  "version": "2.3", "generated": "2025-11-02T10:30",
  "stats": {"chars": 2700, "pdf_pages": 120},
  "parts": [{"title": "I. Начало", "title_en": "I. Start", "sections": ["s1", "s2"], "track": "base"}],
  "tracks": [{"key": "base", "short": "База"}],
  "sections": [
    {"id": "s1", "file": "s1.md", "number": 1, "part": "I. Начало", "title": "GPIO", "title_en": "GPIO"},
    {"id": "s2", "file": "s2.md", "number": 2, "part": "I. Начало", "title": "Таймеры"},
    {"id": "a", "file": "a.md", "number": 900, "letter": "A", "title": "Регистры"}
  ]
})";

// A data folder ("assets" inside) and a preference file of its own, removed at the end.
struct Sandbox {
  fs::path dir;
  explicit Sandbox(const char *manifest) {
    dir = fs::temp_directory_path() / ("voltaria-ui-" + std::to_string(::getpid()) + "-" + std::to_string(++count()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data/assets");
    if (manifest) std::ofstream(dir / "data/assets/manifest.json") << manifest;
  }
  ~Sandbox() { fs::remove_all(dir); }
  std::string data() const { return (dir / "data").string(); }
  std::string prefs() const { return (dir / "config/prefs.json").string(); }
  static int &count() {
    static int n = 0;
    return n;
  }
};

struct FakeLauncher : links::UrlLauncher {
  std::vector<std::pair<std::string, links::LaunchMode>> calls;
  bool opens = false;
  bool throws = false;
  bool launch(const std::string &url, links::LaunchMode mode) override {
    calls.emplace_back(url, mode);
    if (throws) throw std::runtime_error("no handler\nsecond line");
    return opens;
  }
};

// Starts the program as a later copy with env and waits, running this copy's events, until
// it ends; false (after killing it) when it kept running.
bool laterStartEnds(QProcess &second, const QProcessEnvironment &env) {
  second.setProcessEnvironment(env);
  second.start(VOLTARIA_RUNNER_PATH, {});
  if (!second.waitForStarted(10000)) return false;
  QElapsedTimer t;
  t.start();
  while (second.state() != QProcess::NotRunning && t.elapsed() < 30000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  if (second.state() == QProcess::NotRunning) return true;
  second.kill();
  second.waitForFinished(5000);
  return false;
}

std::shared_ptr<Application> start(QMainWindow &w, const Sandbox &sb) {
  auto r = startApp(&w, sb.data(), sb.prefs());
  if (auto *e = std::get_if<StartError>(&r)) {
    ADD_FAILURE() << e->message.toStdString();
    return nullptr;
  }
  return std::get<std::shared_ptr<Application>>(r);
}

}  // namespace

TEST(StartUp, GoodMissingAndMalformedManifest) {
  testApp();
  {
    Sandbox sb(kManifest);
    QMainWindow w;
    auto app = start(w, sb);
    ASSERT_TRUE(app);
    ASSERT_NE(w.centralWidget(), nullptr);
    EXPECT_EQ(w.centralWidget()->objectName(), "appRoot");
    EXPECT_EQ(app->root->navigator()->depth(), 1);
    EXPECT_EQ(&App::of(app->root->navigator()->top()), app->state);
  }
  struct Case {
    const char *manifest;
    const char *says;
  } cases[] = {
      {nullptr, "the file is missing"},
      {"{\"sections\": [", "the file is malformed"},
      {"[1, 2]", "the file is malformed"},
      {"{\"sections\": [{\"file\": \"x.md\"}]}", "the file is malformed"},
  };
  for (const Case &c : cases) {
    Sandbox sb(c.manifest);
    QMainWindow w;
    auto r = startApp(&w, sb.data(), sb.prefs());
    ASSERT_TRUE(std::holds_alternative<StartError>(r)) << (c.manifest ? c.manifest : "none");
    const QString msg = std::get<StartError>(r).message;
    EXPECT_TRUE(msg.contains("manifest.json")) << msg.toStdString();
    EXPECT_TRUE(msg.contains(c.says)) << msg.toStdString();
    EXPECT_TRUE(msg.contains("Не удалось открыть курс")) << msg.toStdString();
    EXPECT_EQ(w.centralWidget(), nullptr);
  }
}

TEST(StartUp, StoreThatCannotBeOpenedAndTheEntry) {
  testApp();
  Sandbox sb(kManifest);
  // A file where the store's folder should be.
  std::ofstream(sb.dir / "config") << "not a folder";
  QMainWindow w;
  auto r = startApp(&w, sb.data(), sb.prefs());
  ASSERT_TRUE(std::holds_alternative<StartError>(r));
  EXPECT_TRUE(std::get<StartError>(r).message.contains(QString::fromStdString(sb.prefs())));
  // A folder where the file should be is named as what it is, and no lock file is made.
  fs::remove(sb.dir / "config");
  fs::create_directories(sb.prefs());
  QMainWindow w1;
  r = startApp(&w1, sb.data(), sb.prefs());
  ASSERT_TRUE(std::holds_alternative<StartError>(r));
  const QString said = std::get<StartError>(r).message;
  EXPECT_TRUE(said.contains("папка") && said.contains("a folder stands where the settings file")) << said.toStdString();
  EXPECT_FALSE(fs::exists(sb.prefs() + ".lock"));

  // The exported entry tells the user and returns 1.
  QString told;
  setStartErrorReporter([&](const QString &m) { told = m; });
  Sandbox empty(nullptr);
  QMainWindow w2;
  EXPECT_EQ(voltariaAppStart(&w2, empty.data().c_str(), 0, nullptr), 1);
  EXPECT_TRUE(told.contains("manifest.json"));
  EXPECT_EQ(voltariaAppStart(nullptr, "x", 0, nullptr), 1);
  setStartErrorReporter(nullptr);
}

TEST(StartUp, StartPlan) {
  using O = std::optional<std::string>;
  struct Case {
    O tile, s, p;
    O wantS;
    bool calc;
  } cases[] = {
      {{}, {}, {}, {}, false},
      {{}, "calc", "sci", {}, true},
      {{}, "home", "calc", {}, true},
      {{}, "sandbox", "calc", {}, true},
      {{}, "sandbox", "lab", {}, false},
      {{}, "s12", "calc", "s12", false},
      {"s3", "s12", {}, "s3", false},
  };
  for (const Case &c : cases) {
    StartPlan plan = planStart(c.tile, c.s, c.p);
    EXPECT_EQ(plan.s, c.wantS);
    EXPECT_EQ(plan.openCalc, c.calc);
  }
}

// Every asset read and the opening of the preference store, in order.
struct ReadLog {
  std::vector<std::string> events;
  ReadLog() {
    content::setAssetReadObserver([this](std::string_view name) { events.emplace_back(name); });
  }
  ~ReadLog() { content::setAssetReadObserver(nullptr); }
};

struct RecordingPrefs : base::MemoryPrefStore {
  std::vector<std::string> &log;
  explicit RecordingPrefs(std::vector<std::string> &l) : log(l) { setOpen(false); }
  bool open() override {
    log.push_back("prefs");
    setOpen(true);
    return true;
  }
};

TEST(StartUp, ManifestThenPreferencesThenNothingElseBeforeTheFirstFrame) {
  testApp();
  Sandbox sb(kManifest);
  for (const char *name : {"hints.json", "search_index.json", "trainer.json", "registers.json", "mcu.json"})
    std::ofstream(sb.dir / "data/assets" / name) << "{}";
  {
    // The repository reads the manifest, then opens the preference store.
    ReadLog log;
    RecordingPrefs prefs(log.events);
    content::Repository repo(sb.data() + "/assets", prefs);
    ASSERT_TRUE(repo.load());
    EXPECT_EQ(log.events, (std::vector<std::string>{"manifest.json", "prefs"}));
  }
  // The whole start: nothing but the manifest is read before the home screen is on
  // screen; the start target and the home widgets come after it.
  ReadLog log;
  QMainWindow w;
  w.resize(1280, 720);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  kit::afterFirstFrame(&w, [&] { log.events.push_back("first frame"); });
  w.show();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events, (std::vector<std::string>{"manifest.json", "first frame"}));
  EXPECT_TRUE(app->repo->prefs().isOpen());
}

TEST(StartUp, LongHomeListIsWholeAndInOrderAfterTheFirstFrame) {
  testApp();
  // Two parts of 24 sections: far more than the first screenful.
  std::string parts, sections;
  for (int p = 0; p < 2; ++p) {
    const std::string title = p == 0 ? "I. Начало" : "II. Таймеры";
    parts += std::string(p ? "," : "") + R"({"title": ")" + title + R"(", "sections": [)";
    for (int i = 0; i < 24; ++i) {
      const std::string id = "s" + std::to_string(p * 24 + i + 1);
      parts += std::string(i ? "," : "") + "\"" + id + "\"";
      sections += std::string(sections.empty() ? "" : ",") + R"({"id": ")" + id + R"(", "file": ")" + id +
                  R"(.md", "number": )" + std::to_string(p * 24 + i + 1) + R"(, "part": ")" + title +
                  R"(", "title": "Раздел )" + id + "\"}";
    }
    parts += "]}";
  }
  const std::string manifest = R"({"version": "1", "generated": "2025-01-01", "stats": {"chars": 1, "pdf_pages": 1},
    "parts": [)" + parts + R"(], "tracks": [], "sections": [)" + sections + "]}";
  Sandbox sb(manifest.c_str());
  QMainWindow w;
  w.resize(1280, 720);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  for (int i = 0; i < 30; ++i) QApplication::processEvents();
  auto *home = qobject_cast<screens::HomeScreen *>(app->root->navigator()->pageAt(0));
  ASSERT_NE(home, nullptr);
  // Every card is there once the event loop has run, below the one before it.
  QWidget *column = home->body()->widget();
  ASSERT_NE(column, nullptr);
  column->layout()->activate();
  EXPECT_EQ(column->findChildren<QWidget *>("sectionCard").size(), 48);
  int y = -1;
  for (int n = 1; n <= 48; ++n) {
    const std::string id = "s" + std::to_string(n);
    QWidget *card = home->cardOf(id);
    ASSERT_NE(card, nullptr) << id;
    EXPECT_GT(card->y(), y) << id;
    y = card->y();
    if (n == 25) {
      EXPECT_GT(card->y(), home->headerOf("II. Таймеры")->y());
    }
  }
}

TEST(StartUp, ScreenOpenedBeforeItsDataIsReadShowsItIsLoading) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  ReadLog log;
  screens::ScreenArgs a;
  a.repo = app->repo.get();
  app->root->navigator()->push(screens::make(screens::ScreenId::trainer, a));
  // Opened at once, with the loading indicator; the bank is read after that.
  QWidget *top = app->root->navigator()->top();
  ASSERT_NE(top, nullptr);
  auto *loading = top->findChild<QWidget *>("trainerLoading");
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(log.events.empty());
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  EXPECT_EQ(log.events, std::vector<std::string>{"trainer.json"});
  // No bank: the indicator stays, and input still reaches the window.
  EXPECT_NE(top->findChild<QWidget *>("trainerLoading"), nullptr);
  EXPECT_TRUE(app->root->goBack());
}

TEST(AppStateTest, SettingsPersistAcrossRestart) {
  testApp();
  Sandbox sb(kManifest);
  {
    QMainWindow w;
    auto app = start(w, sb);
    ASSERT_TRUE(app);
    AppState &st = *app->state;
    EXPECT_EQ(st.lang(), Lang::ru);
    EXPECT_EQ(st.themeMode(), 0);
    EXPECT_DOUBLE_EQ(st.fontScale(), 1.0);
    EXPECT_TRUE(st.mascot().enabled);
    int rebuilt = 0;
    QObject::connect(&st, &AppState::rootChanged, [&] { ++rebuilt; });
    EXPECT_TRUE(st.setLang(Lang::en));
    EXPECT_TRUE(content::englishUi);
    EXPECT_TRUE(st.setThemeMode(2));
    EXPECT_EQ(st.brightness(), theme::Brightness::dark);
    EXPECT_TRUE(st.setFontScale(1.25));
    EXPECT_TRUE(st.setParallel(true));
    EXPECT_EQ(rebuilt, 4);
    int mascotTold = 0;
    QObject::connect(&st, &AppState::mascotChanged, [&] { ++mascotTold; });
    EXPECT_TRUE(st.setMascotLeft(true));
    EXPECT_TRUE(st.setMascotSize(MascotSize::medium));
    EXPECT_EQ(mascotTold, 2);
    EXPECT_EQ(rebuilt, 4);  // the mascot does not rebuild the root
    // The theme in force follows.
    EXPECT_TRUE(theme::current().dark());
    EXPECT_DOUBLE_EQ(theme::currentScale(), 1.25);
  }
  QMainWindow w;
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  const AppState &st = *app->state;
  EXPECT_EQ(st.lang(), Lang::en);
  EXPECT_EQ(st.themeMode(), 2);
  EXPECT_DOUBLE_EQ(st.fontScale(), 1.25);
  EXPECT_TRUE(st.parallel());
  EXPECT_EQ(st.mascot(), (MascotPrefs{true, true, MascotSize::medium}));
  EXPECT_EQ(st.t().lang, Lang::en);
}

TEST(AppStateTest, StoredValuesOutOfRange) {
  testApp();
  Sandbox sb(kManifest);
  fs::create_directories(sb.dir / "config");
  std::ofstream(sb.prefs()) << R"({"ui.lang": "EN", "ui.themeMode": 3, "ui.mascotSize": 7})";
  QMainWindow w;
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->state->lang(), Lang::ru);
  app->state->setSystemDark(true);
  EXPECT_EQ(app->state->brightness(), theme::Brightness::dark);  // 3 follows the system
  app->state->setSystemDark(false);
  EXPECT_EQ(app->state->brightness(), theme::Brightness::light);
  EXPECT_EQ(app->state->mascot().size, MascotSize::small);
}

TEST(AppStateTest, SystemSettingReachesTheRootThroughTheWindow) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.setProperty(kSystemDarkProperty, true);
  EXPECT_TRUE(app->state->systemDark());
  EXPECT_TRUE(theme::current().dark());
  w.setProperty(kSystemDarkProperty, false);
  EXPECT_FALSE(theme::current().dark());
}

TEST(Links, ReasonsAndSiteNotice) {
  testApp();
  auto fake = std::make_shared<FakeLauncher>();
  links::setLauncher(fake);
  fake->opens = true;
  EXPECT_FALSE(links::openUrlWhy("https://voltaria.example/x").has_value());
  ASSERT_EQ(fake->calls.size(), 1u);  // nothing more is asked
  EXPECT_EQ(fake->calls[0].second, links::LaunchMode::externalApplication);

  fake->opens = false;
  EXPECT_EQ(links::openUrlWhy("https://voltaria.example/x").value_or(""),
            "externalApplication: false; platformDefault: false; inAppBrowserView: false; inAppWebView: false");
  fake->throws = true;
  EXPECT_EQ(links::openUrlWhy("https://voltaria.example/x").value_or(""),
            "externalApplication: no handler; platformDefault: no handler; inAppBrowserView: no handler; "
            "inAppWebView: no handler");
  fake->calls.clear();
  EXPECT_TRUE(links::openUrlWhy("").has_value());
  EXPECT_TRUE(fake->calls.empty());  // an address that does not parse tries no mode
  // What the user reads names the reason, not the launcher's modes.
  const L10n ru(Lang::ru), en(Lang::en);
  EXPECT_EQ(links::humanReason(*links::openUrlWhy(""), en), "The address is malformed and cannot be opened.");
  EXPECT_EQ(links::humanReason("externalApplication: false; platformDefault: false", en),
            "No browser found: the system did not open the address.");
  EXPECT_EQ(links::humanReason("externalApplication: no handler; platformDefault: no handler", ru),
            "Браузер не открылся: no handler");
  EXPECT_EQ(links::humanReason("externalApplication: false; platformDefault: denied", en), "The browser did not open: denied");

  fake->throws = false;
  QWidget w;
  w.resize(800, 600);
  auto *host = kit::SnackBarHost::of(&w);
  links::openSiteUrl(host, "https://voltaria.example/pdf/a.pdf", "Prefix: ");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://voltaria.example/pdf/a.pdf");
  EXPECT_EQ(host->currentText(),
            "Prefix: https://voltaria.example/pdf/a.pdf\nБраузер не найден: система не открыла адрес.");
  EXPECT_EQ(host->currentDuration(), 12000);
  host->clear();
  EXPECT_EQ(links::srcZipUrl("s12"), "https://voltaria.example/src/s12.zip");
  links::setLauncher(nullptr);
}

TEST(Links, FeedbackAddress) {
  links::RemarkRequest r{"home", "Главная страница", "", std::nullopt};
  EXPECT_EQ(links::remarkUrl(r), "https://voltaria.example/?s=home&remark=1&w=%D0%93%D0%BB%D0%B0%D0%B2%D0%BD%D0%B0%D1%8F+"
                                 "%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0");
  r = {"s12", "3.1 a&b=c", "x y", std::string("img/f 1.png")};
  EXPECT_EQ(links::remarkUrl(r), "https://voltaria.example/?s=s12&remark=1&w=3.1+a%26b%3Dc&q=x+y&f=img%2Ff+1.png");
  // A quote of 301 units goes with its first 300; a surrogate pair across the cut goes whole
  // or not at all.
  r = {"s1", "w", std::string(301, 'a'), std::nullopt};
  EXPECT_EQ(links::remarkUrl(r), "https://voltaria.example/?s=s1&remark=1&w=w&q=" + std::string(300, 'a'));
  r.quote = std::string(299, 'a') + "😀b";
  EXPECT_EQ(links::remarkUrl(r), "https://voltaria.example/?s=s1&remark=1&w=w&q=" + std::string(299, 'a'));
  r.quote = std::string(298, 'a') + "😀b";
  EXPECT_EQ(links::remarkUrl(r), "https://voltaria.example/?s=s1&remark=1&w=w&q=" + std::string(298, 'a') +
                                     "%F0%9F%98%80");
}

TEST(Links, RemarkWithoutBrowser) {
  testApp();
  auto fake = std::make_shared<FakeLauncher>();
  links::setLauncher(fake);
  QWidget w;
  w.resize(800, 600);
  links::openRemark(&w, L10n(Lang::en), {"home", "Home page", "", std::nullopt});
  EXPECT_EQ(kit::SnackBarHost::of(&w)->currentText(), "Could not open the browser");
  EXPECT_EQ(kit::SnackBarHost::of(&w)->currentDuration(), kit::SnackBarHost::kDefaultMs);
  kit::SnackBarHost::of(&w)->clear();
  links::setLauncher(nullptr);
}

TEST(Sheets, SettingsSheetChangesAndCloseButton) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  kit::Navigator *nav = app->root->navigator();
  kit::BottomSheet *sheet = widgets::showSettingsSheet(nav->top(), *app->repo);
  auto *s = sheet->findChild<widgets::SettingsSheet *>();
  ASSERT_NE(s, nullptr);
  EXPECT_LE(sheet->panelHeight(), static_cast<int>(nav->height() * 0.9));
  // About block.
  EXPECT_EQ(s->aboutRow(0)->valueText(), "v2.3");
  EXPECT_EQ(s->aboutRow(2)->labelText(), "2 раздела · 1 приложение");
  EXPECT_EQ(s->aboutRow(2)->valueText(), "120 страниц");
  EXPECT_TRUE(s->langNote()->text().contains("1 из 3"));
  // Russian writes the factor with a decimal comma.
  EXPECT_EQ(s->textSizeLabel(), "Размер текста  ×1,00");
  // The slider's ends and steps.
  s->scaleSlider()->slider()->setValue(0);
  EXPECT_DOUBLE_EQ(app->state->fontScale(), 0.7);
  EXPECT_EQ(s->textSizeLabel(), "Размер текста  ×0,70");
  s->scaleSlider()->slider()->setValue(16);
  EXPECT_EQ(s->textSizeLabel(), "Размер текста  ×1,50");
  s->scaleSlider()->slider()->setValue(6);
  EXPECT_EQ(s->textSizeLabel(), "Размер текста  ×1,00");
  // Theme and language.
  s->themeChoice()->button(2)->click();
  EXPECT_EQ(app->state->themeMode(), 2);
  s->langChoice()->button(1)->click();
  EXPECT_EQ(app->state->lang(), Lang::en);
  EXPECT_EQ(s->aboutRow(2)->labelText(), "2 sections · 1 appendix");
  EXPECT_EQ(s->aboutRow(2)->valueText(), "120 pages");
  EXPECT_EQ(s->textSizeLabel(), "Text size  ×1.00");
  // The mascot's corner and size show only while it is on.
  EXPECT_TRUE(s->cornerChoice()->isVisibleTo(s));
  s->mascotRow()->toggle()->click();
  EXPECT_FALSE(app->state->mascot().enabled);
  EXPECT_FALSE(s->cornerChoice()->isVisibleTo(s));
  s->mascotRow()->toggle()->click();
  EXPECT_TRUE(s->cornerChoice()->isVisibleTo(s));
  EXPECT_EQ(s->cornerChoice()->selectedIndex(), 1);  // right, as stored

  // The close button closes only the sheet.
  auto *close = sheet->findChild<kit::IconButton *>("sheetClose");
  ASSERT_NE(close, nullptr);
  QPointer<kit::BottomSheet> guard(sheet);
  close->click();
  EXPECT_TRUE(!guard || guard->isClosing());
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_FALSE(nav->pop());
}

// The settings sheet from the keyboard: Tab goes round the sheet's own controls (never the
// page below), each with a visible focus, and Space acts on the focused one: the sheet
// stays open until its close button or Esc.
TEST(Sheets, SettingsSheetFromTheKeyboard) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  kit::Navigator *nav = app->root->navigator();
  kit::BottomSheet *sheet = widgets::showSettingsSheet(nav->top(), *app->repo);
  QPointer<kit::BottomSheet> guard(sheet);
  auto *s = sheet->findChild<widgets::SettingsSheet *>();
  ASSERT_NE(s, nullptr);
  QApplication::processEvents();
  auto key = [](int k) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  key(Qt::Key_Tab);
  QWidget *first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->objectName(), "sheetClose") << "the first stop is an option";
  key(Qt::Key_Space);
  ASSERT_TRUE(guard && !guard->isClosing());
  std::set<QWidget *> stops;
  QWidget *mascot = s->mascotRow()->toggle();
  const bool wasOn = app->state->mascot().enabled;
  for (int i = 0; i < 80; ++i) {
    key(Qt::Key_Tab);
    QWidget *f = QApplication::focusWidget();
    ASSERT_TRUE(f && sheet->isAncestorOf(f)) << i << " " << (f ? f->metaObject()->className() : "none");
    stops.insert(f);
    if (f == mascot && app->state->mascot().enabled == wasOn) {
      EXPECT_TRUE(kit::showsFocusRing(f));
      key(Qt::Key_Space);
      EXPECT_NE(app->state->mascot().enabled, wasOn);
      ASSERT_TRUE(guard && !guard->isClosing());
    }
    // A segmented choice is one stop; the arrows choose inside it.
    if (f == s->langChoice()->button(0) && app->state->lang() == Lang::ru) {
      key(Qt::Key_Right);
      EXPECT_EQ(app->state->lang(), Lang::en);
      EXPECT_EQ(QApplication::focusWidget(), s->langChoice()->button(1));
    }
  }
  EXPECT_NE(app->state->mascot().enabled, wasOn);
  EXPECT_EQ(app->state->lang(), Lang::en);
  EXPECT_TRUE(stops.count(s->scaleSlider()->slider()));
  EXPECT_TRUE(stops.count(sheet->findChild<QWidget *>("sheetClose")));
  key(Qt::Key_Escape);
  EXPECT_TRUE(!guard || guard->isClosing());
}

// The two link pills show their labels whole: side by side while both fit their halves,
// else one above the other, in both languages and at any text size.
TEST(Sheets, SettingsLinkLabelsShowWhole) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  kit::Navigator *nav = app->root->navigator();
  kit::BottomSheet *sheet = widgets::showSettingsSheet(nav->top(), *app->repo);
  auto *s = sheet->findChild<widgets::SettingsSheet *>();
  ASSERT_NE(s, nullptr);
  for (Lang lang : {Lang::ru, Lang::en})
    for (double scale : {1.0, 1.5}) {
      SCOPED_TRACE(testing::Message() << int(lang) << " " << scale);
      app->state->setLang(lang);
      app->state->setFontScale(scale);
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      for (const char *name : {"licencesPill", "makerPill"}) {
        auto *pill = s->findChild<kit::Pill *>(name);
        ASSERT_NE(pill, nullptr);
        const int text = pill->fontMetrics().horizontalAdvance(pill->text());
        EXPECT_TRUE(pill->showsWholeLabel()) << name << " " << text << " in " << pill->width();
      }
    }
  app->state->setFontScale(1.0);
}

TEST(Sheets, TallContentIsClippedUnderTheStrip) {
  testApp();
  QMainWindow w;
  auto *nav = new kit::Navigator;
  w.setCentralWidget(nav);
  w.resize(600, 400);
  nav->push(new QLabel("home"));
  w.show();
  auto *tall = new QLabel("tall");
  tall->setMinimumHeight(3000);
  auto *root = new widgets::WithCloseButton(tall);
  kit::BottomSheet *sheet = kit::BottomSheet::showModal(nav, root);
  EXPECT_EQ(sheet->panelHeight(), static_cast<int>(nav->height() * 0.9));
  auto *strip = root->findChild<QWidget *>("sheetStrip");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->geometry().top(), 0);
  EXPECT_EQ(strip->height(), widgets::WithCloseButton::kStripHeight);
  sheet->dismiss();
}

TEST(Widgets, LangToggleSwitchesInOnePress) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  auto *toggle = w.findChild<widgets::LangToggleButton *>();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->boxText(), "EN");
  EXPECT_EQ(toggle->toolTip(), "Читать по-английски");
  toggle->click();
  EXPECT_EQ(app->state->lang(), Lang::en);
  EXPECT_EQ(toggle->boxText(), "RU");
  EXPECT_EQ(toggle->toolTip(), "Read in Russian");
}

TEST(Widgets, ComingPagesStandInForScreens) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  kit::Navigator *nav = app->root->navigator();
  for (auto id : {screens::ScreenId::calc, screens::ScreenId::sci, screens::ScreenId::bits, screens::ScreenId::sandbox}) {
    if (screens::isRegistered(id)) continue;
    app->state->openFromWidget({id == screens::ScreenId::calc ? "calc" : id == screens::ScreenId::sci ? "sci" : "bits", std::nullopt});
  }
  EXPECT_GE(nav->depth(), 1);
  // A tile request of an unknown kind or an unknown section opens nothing.
  const int depth = nav->depth();
  app->state->openFromWidget({"section", std::string("nope")});
  app->state->openFromWidget({"weather", std::nullopt});
  EXPECT_EQ(nav->depth(), depth);
  auto *page = new screens::ComingPage(screens::ScreenId::sandbox);
  nav->push(page);
  auto *back = page->findChild<kit::IconButton *>("appBarBack");
  ASSERT_NE(back, nullptr);
  back->click();
  EXPECT_EQ(nav->depth(), depth);
}

TEST(Widgets, CodeBlockHighlightsAndCopies) {
  testApp();
  QWidget w;
  w.resize(600, 400);
  widgets::CodeElementBuilder b(content::CodePalette::light, QFont("DejaVu Sans Mono"), QColor(0xF3, 0xF4, 0xF7));
  EXPECT_EQ(b.visitElementAfter("", "inline", &w), nullptr);
  widgets::CodeBlock *block = b.visitElementAfter("language-c", "int main(void) {\n}\n", &w);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->code(), "int main(void) {\n}");
  EXPECT_EQ(block->language(), "c");
  // "int" takes the type colour.
  QTextCursor cur(block->view()->document());
  cur.setPosition(1);
  EXPECT_EQ(cur.charFormat().foreground().color().rgba(), content::CodePalette::light.type);
  EXPECT_TRUE(block->copyButton()->outlined());
  block->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "int main(void) {\n}");
  auto *host = kit::SnackBarHost::of(&w);
  EXPECT_EQ(host->currentDuration(), 1000);
  host->clear();
  // Other languages are shown in the text colour only.
  widgets::CodeBlock *cpp = b.visitElementAfter("language-cpp", "int x;", &w);
  QTextCursor c2(cpp->view()->document());
  c2.setPosition(1);
  EXPECT_EQ(c2.charFormat().foreground().color().rgba(), content::CodePalette::light.text);
}

TEST(Widgets, PdfMenuOpensTheDocumentOrCopiesItsAddress) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  auto fake = std::make_shared<FakeLauncher>();
  links::setLauncher(fake);
  auto *pdf = w.findChild<widgets::PdfMenuButton *>();
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->toolTip(), "Справочник в PDF");
  EXPECT_TRUE(pdf->outlined());
  ASSERT_EQ(pdf->menu()->actions().size(), 2);
  pdf->menu()->actions().at(1)->trigger();
  ASSERT_FALSE(fake->calls.empty());
  EXPECT_EQ(fake->calls[0].first, "https://voltaria.example/pdf/voltaria-register-maps.pdf");
  auto *host = kit::SnackBarHost::of(&w);
  EXPECT_TRUE(host->currentText().startsWith(
      "Не удалось открыть — адрес скопирован, вставьте его в браузер: https://voltaria.example/pdf/"));
  EXPECT_EQ(host->currentDuration(), links::kLinkNoticeMs);
  host->clear();
  fake->opens = true;
  fake->calls.clear();
  pdf->choose(0);
  EXPECT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(host->current(), nullptr);

  // From the keyboard: Enter opens the menu on its first row, Down chooses the second
  // (shown as hovered), Enter opens that one.
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  fake->calls.clear();
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The app bar is made anew for the shown width.
  pdf = nullptr;
  for (auto *b : w.findChildren<widgets::PdfMenuButton *>())
    if (b->isVisible()) pdf = b;
  ASSERT_NE(pdf, nullptr);
  pdf->setFocus(Qt::TabFocusReason);
  QTest::keyClick(pdf, Qt::Key_Return);
  ASSERT_TRUE(pdf->isMenuOpen());
  const auto rows = pdf->menu()->findChildren<QWidget *>("pdfMenuRow");
  ASSERT_EQ(rows.size(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows[0]->hasFocus(); }, 2000));
  QTest::keyClick(rows[0], Qt::Key_Down);
  EXPECT_TRUE(rows[1]->hasFocus());
  EXPECT_NE(rows[0]->grab().toImage(), rows[1]->grab().toImage().copy(rows[0]->rect()));
  QTest::keyClick(rows[1], Qt::Key_Return);
  ASSERT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(fake->calls[0].first, "https://voltaria.example/pdf/voltaria-register-maps.pdf");
  EXPECT_FALSE(pdf->isMenuOpen());
  links::setLauncher(nullptr);
}

TEST(Sheets, DraggingDownClosesAndLicencesOpenOverTheSheet) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  kit::Navigator *nav = app->root->navigator();
  kit::BottomSheet *sheet = widgets::showSettingsSheet(nav->top(), *app->repo);
  auto *s = sheet->findChild<widgets::SettingsSheet *>();
  // The licence page goes over the sheet, which comes back when the page is closed.
  s->openLicences();
  EXPECT_EQ(nav->depth(), 2);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_TRUE(nav->pop());
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_TRUE(sheet->isVisible());
  // A drag from the strip down by more than a third of the panel closes the sheet.
  QPointer<kit::BottomSheet> guard(sheet);
  QWidget *panel = sheet->panel();
  const int h = panel->height();
  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(100, 10));
  QTest::mouseMove(panel, QPoint(100, 10 + h / 2));
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 10 + h / 2), panel->mapToGlobal(QPointF(100, 10 + h / 2)),
                   Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(panel, &move);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(100, 10 + h / 2));
  EXPECT_TRUE(!guard || guard->isClosing());
}

// A setting the disk refused is kept for the next save that works: the sheet shows it
// chosen, and the retry writes it.
TEST(Sheets, RefusedWriteIsKeptShownAndSavedLater) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  kit::BottomSheet *sheet = widgets::showSettingsSheet(app->root->navigator()->top(), *app->repo);
  auto *s = sheet->findChild<widgets::SettingsSheet *>();
  // The store writes through a temporary file; a folder in its place makes writes fail.
  fs::create_directories(app->prefs->tempPath());
  s->themeChoice()->button(2)->click();
  EXPECT_EQ(app->state->themeMode(), 2);
  EXPECT_EQ(s->themeChoice()->selectedIndex(), 2);
  EXPECT_FALSE(kit::SnackBarHost::of(&w)->currentText().startsWith("Не удалось сохранить настройку"));
  fs::remove_all(app->prefs->tempPath());
  EXPECT_TRUE(app->prefs->retryWrite());
  base::FilePrefStore check(sb.prefs());
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getInt("ui.themeMode"), 2);
  sheet->dismiss();
}

// The desktop's keys: Esc and Alt+Left go back (a sheet first), the mouse's back button
// too, Ctrl+F opens the search from home, Ctrl+= / Ctrl+- / Ctrl+0 step the text scale.
TEST(DesktopKeys, BackSearchAndTextScale) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.resize(1000, 700);
  w.show();
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  kit::Navigator *nav = app->root->navigator();
  ASSERT_EQ(nav->depth(), 1);
  // Esc on the home screen has nothing to close.
  EXPECT_FALSE(app->root->goBack());
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(nav->depth(), 2);
  // Ctrl+F elsewhere does not stack another search.
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(nav->depth(), 2);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(app->root, &esc);
  QApplication::processEvents();
  EXPECT_EQ(nav->depth(), 1);
  nav->push(screens::make(screens::ScreenId::search, [&] {
    screens::ScreenArgs a;
    a.repo = app->repo.get();
    return a;
  }()));
  QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
  QApplication::sendEvent(app->root, &altLeft);
  EXPECT_EQ(nav->depth(), 1);
  nav->push(new QLabel("page"));
  QMouseEvent back(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::BackButton,
                   Qt::NoModifier);
  QApplication::sendEvent(nav->top(), &back);
  EXPECT_EQ(nav->depth(), 1);

  AppState &st = *app->state;
  struct Case {
    Qt::Key key;
    double expect;
  };
  for (const Case c : {Case{Qt::Key_Equal, 1.05}, Case{Qt::Key_Equal, 1.10}, Case{Qt::Key_Minus, 1.05},
                       Case{Qt::Key_0, 1.0}, Case{Qt::Key_Minus, 0.95}}) {
    QTest::keyClick(&w, c.key, Qt::ControlModifier);
    EXPECT_NEAR(st.fontScale(), c.expect, 1e-9);
  }
  for (int i = 0; i < 30; ++i) app->root->stepTextScale(1);
  EXPECT_NEAR(st.fontScale(), 1.5, 1e-9);
  for (int i = 0; i < 30; ++i) app->root->stepTextScale(-1);
  EXPECT_NEAR(st.fontScale(), 0.7, 1e-9);
  app->root->stepTextScale(0);
}

// A store that could not be read is set aside, and the window says so once, in both
// languages (the language setting went with it), naming the file kept.
TEST(StartUp, SetAsideStoreIsToldOnce) {
  testApp();
  Sandbox sb(kManifest);
  fs::create_directories(sb.dir / "config");
  std::ofstream(sb.prefs()) << "{\"ui.lang\": \"en\",";
  for (int run = 0; run < 2; ++run) {
    QMainWindow w;
    w.resize(1000, 700);
    auto app = start(w, sb);
    ASSERT_TRUE(app);
    w.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const QString text = kit::SnackBarHost::of(&w)->currentText();
    if (run == 0) {
      EXPECT_TRUE(text.contains("Файл настроек не читался")) << text.toStdString();
      EXPECT_TRUE(text.contains("The settings file could not be read")) << text.toStdString();
      EXPECT_TRUE(text.contains(QString::fromStdString(sb.prefs() + ".bad"))) << text.toStdString();
      EXPECT_TRUE(fs::exists(sb.prefs() + ".bad"));
    } else {
      EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    }
  }
}

// When every name a damaged store could be kept under is taken, start-up says that, not
// that the folder cannot be made.
TEST(StartUp, StoreWhoseKeepingNamesAreTakenSaysSo) {
  testApp();
  Sandbox sb(kManifest);
  fs::create_directories(sb.dir / "config");
  std::ofstream(sb.prefs()) << "{broken";
  std::ofstream(sb.prefs() + ".bad") << "x";
  for (int n = 2; n <= base::FilePrefStore::kMaxBadFiles; ++n) std::ofstream(sb.prefs() + ".bad." + std::to_string(n)) << "x";
  QMainWindow w;
  auto r = startApp(&w, sb.data(), sb.prefs());
  ASSERT_TRUE(std::holds_alternative<StartError>(r));
  const QString msg = std::get<StartError>(r).message;
  EXPECT_TRUE(msg.contains(QString::fromStdString(sb.prefs() + ".bad.100"))) << msg.toStdString();
  EXPECT_TRUE(msg.contains("every name to keep it under")) << msg.toStdString();
  EXPECT_TRUE(msg.contains("все имена")) << msg.toStdString();
  EXPECT_FALSE(msg.contains("cannot be created")) << msg.toStdString();
}

// A save that fails is shown with its reason: once while saves keep failing, and again
// after one has worked.
TEST(StartUp, FailedSaveIsShownWithItsReason) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  kit::SnackBarHost *host = kit::SnackBarHost::of(&w);
  host->clear();
  fs::create_directories(app->prefs->tempPath());
  // The reading position is written without a word from its caller.
  EXPECT_FALSE(app->repo->setReadPos("s1", 4));
  const QString text = host->currentText();
  EXPECT_TRUE(text.startsWith("Изменения не сохранены: файл «")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString(sb.prefs()))) << text.toStdString();
  EXPECT_TRUE(text.contains("(")) << text.toStdString();  // the system's reason
  host->clear();
  EXPECT_FALSE(app->repo->setReadPos("s1", 5));
  EXPECT_TRUE(host->currentText().isEmpty());
  EXPECT_EQ(host->queued(), 0);
  fs::remove_all(app->prefs->tempPath());
  EXPECT_TRUE(app->repo->setReadPos("s1", 6));
  fs::create_directories(app->prefs->tempPath());
  // The refused setting is kept for the next save that works: it is shown as made, and the
  // notice says it is not saved yet.
  EXPECT_TRUE(app->state->setLang(Lang::en));
  EXPECT_EQ(app->state->lang(), Lang::en);
  EXPECT_TRUE(host->currentText().startsWith("Изменения не сохранены")) << host->currentText().toStdString();
  fs::remove_all(app->prefs->tempPath());
}

// A second start on the same store hands over: the first copy's window comes forward, and
// the second exits with 0 without a window of its own. The running copy acts on nothing
// but that one request.
TEST(SingleInstance, SecondStartBringsTheFirstForward) {
  testApp();
  Sandbox sb(kManifest);
  const fs::path xdg = sb.dir / "xdg";
  QMainWindow w;
  auto r = startApp(&w, sb.data(), (xdg / "voltaria/prefs.json").string());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  auto *server = w.findChild<single_instance::Server *>();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(server->listening());
  int shown = 0;
  QObject::connect(server, &single_instance::Server::shown, [&] { ++shown; });
  auto waitFor = [](const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  };

  const QString name = single_instance::serverName((xdg / "voltaria/prefs.json").string());
  struct Bad {
    const char *what;
    QByteArray request;
  } bad[] = {{"another word", "hide\n"},
             {"another case", "SHOW\n"},
             {"more after the word", "show;rm -rf ~\n"},
             {"a flood", QByteArray(1 << 16, 's')}};
  for (const Bad &b : bad) {
    QLocalSocket peer;
    peer.connectToServer(name);
    ASSERT_TRUE(peer.waitForConnected(2000)) << b.what;
    peer.write(b.request);
    waitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 3000);
    EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState) << b.what;
    EXPECT_TRUE(peer.readAll().isEmpty()) << b.what;
    EXPECT_EQ(shown, 0) << b.what;
    EXPECT_FALSE(w.isVisible()) << b.what;
  }

  // The second start reaches the same folder through a symbolic link, with a temporary
  // folder of its own: it still finds the first.
  const fs::path linked = sb.dir / "linked-xdg";
  fs::create_directory_symlink(xdg, linked);
  fs::create_directories(sb.dir / "other-tmp");
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(linked.string()));
  env.insert("TMPDIR", QString::fromStdString((sb.dir / "other-tmp").string()));
  ASSERT_TRUE(laterStartEnds(second, env)) << "the second start kept running";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(w.isVisible());
}

TEST(SingleInstance, ServerNameHoldsOnlyHexDigits) {
  const QString a = single_instance::serverName("/home/u/.config/voltaria/prefs.json");
  EXPECT_EQ(a, single_instance::serverName("/home/u/.config/voltaria/../voltaria/prefs.json"));
  EXPECT_NE(a, single_instance::serverName("/home/v/.config/voltaria/prefs.json"));
  for (const char *path : {"/tmp/a b/prefs.json", "/tmp/\"; rm -rf ~; \"/prefs.json", "/tmp/\\\\.\\pipe\\x/prefs.json",
                           "/tmp/путь/prefs.json"}) {
    const QString n = single_instance::serverName(path);
    const QString folder = single_instance::socketFolder();
    const QString own = folder.isEmpty() ? n : n.mid(folder.size() + 1);
    EXPECT_TRUE(folder.isEmpty() || n.startsWith(folder + "/")) << n.toStdString();
    EXPECT_TRUE(QRegularExpression("^voltaria-[0-9a-f]{32}$").match(own).hasMatch()) << n.toStdString();
  }
}

// A setting or a read mark refused while another copy's save held the folder is shown as
// made, and is written as the window closes.
TEST(StartUp, ChangeRefusedAsBusyIsShownAndWrittenAtClose) {
  testApp();
  Sandbox sb(kManifest);
  fs::create_directories(sb.dir / "config");
  TurnStore prefs(sb.prefs());
  prefs.waitMs = 0;
  content::Repository repo(sb.data() + "/assets", prefs);
  ASSERT_TRUE(repo.load());
  AppState state(repo);
  base::os::FolderLock other;
  ASSERT_EQ(other.take((sb.dir / "config").string(), 0), base::os::FolderLock::Result::held);
  EXPECT_TRUE(state.setFontScale(1.25));
  EXPECT_DOUBLE_EQ(state.fontScale(), 1.25);
  EXPECT_FALSE(repo.setRead("s1", true));
  EXPECT_TRUE(repo.isRead("s1"));
  other.release();
  EXPECT_TRUE(prefs.flush());
  base::FilePrefStore check(sb.prefs());
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getDouble("ui.fontScale"), 1.25);
  EXPECT_EQ(check.getBool("read.s1"), true);
}

// A window that opened on a store another copy holds says at once, and keeps saying, that
// it does not save; once that copy is gone it becomes the writer, its next change lands,
// the bar goes and it answers later starts.
TEST(SingleInstance, ReadOnlyWindowTakesOverWhenTheFirstIsGone) {
  testApp();
  Sandbox sb(kManifest);
  fs::create_directories(sb.dir / "config");
  auto holder = std::make_unique<base::FilePrefStore>(sb.prefs());  // the copy that hangs
  ASSERT_TRUE(holder->open());
  ASSERT_TRUE(holder->setString("ui.lang", "ru"));
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  auto *bar = w.findChild<StoreBar *>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->text().contains("Изменения не сохраняются")) << bar->text().toStdString();
  EXPECT_TRUE(bar->text().contains("другой запущенной копии")) << bar->text().toStdString();
  EXPECT_EQ(w.findChild<single_instance::Server *>(), nullptr);
  EXPECT_FALSE(app->state->setLang(Lang::en));
  kit::SnackBarHost *host = kit::SnackBarHost::of(&w);
  EXPECT_TRUE(host->currentText().startsWith("Изменения не сохранены")) << host->currentText().toStdString();
  bar->poll();
  EXPECT_TRUE(bar->isVisible());  // the first copy still holds the file

  // The first copy folds a part late, then goes.
  auto *home = w.findChild<screens::HomeScreen *>();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->collapsed().count("Late part"), 0u);
  ASSERT_TRUE(holder->setStringList("ui.collapsedParts", {"Late part"}));
  holder.reset();
  // The bar goes as soon as this window saves again, before any change lands, and the
  // window says so once, in place of the notice of the refused change. The home screen
  // shows the first copy's late fold.
  bar->poll();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible()) << bar->text().toStdString();
  EXPECT_EQ(host->currentText(), QStringLiteral("Изменения снова сохраняются."));
  EXPECT_EQ(host->queued(), 0);
  EXPECT_EQ(home->collapsed().count("Late part"), 1u);
  host->clear();
  bar->poll();
  EXPECT_TRUE(host->currentText().isEmpty());
  EXPECT_TRUE(app->state->setLang(Lang::en));
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible()) << bar->text().toStdString();
  base::FilePrefStore check(sb.prefs());
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getString("ui.lang"), "en");

  auto *server = w.findChild<single_instance::Server *>();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(server->listening());
  QLocalSocket peer;
  peer.connectToServer(single_instance::serverName(sb.prefs()));
  ASSERT_TRUE(peer.waitForConnected(2000));
  peer.write(single_instance::kShow);
  QByteArray answer;
  QElapsedTimer t;
  t.start();
  while (answer.size() < 3 && t.elapsed() < 3000) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    answer += peer.readAll();
  }
  EXPECT_EQ(answer, QByteArray(single_instance::kShown));
}

// A write the disk refused keeps the bar up only while the cause lasts: once there is room
// again, the bar's retry writes the kept change and the bar goes without waiting for the
// next change.
TEST(StartUp, BarGoesOnceARetriedWriteLands) {
  testApp();
  Sandbox sb(kManifest);
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  auto *bar = w.findChild<StoreBar *>();
  ASSERT_NE(bar, nullptr);
  fs::create_directories(app->prefs->tempPath());  // the temporary file cannot be made
  EXPECT_FALSE(app->repo->setReadPos("s1", 4));
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  EXPECT_TRUE(bar->isVisible());
  bar->poll();
  EXPECT_TRUE(bar->isVisible());
  fs::remove_all(app->prefs->tempPath());
  kit::SnackBarHost *host = kit::SnackBarHost::of(&w);
  EXPECT_TRUE(host->currentText().startsWith("Изменения не сохранены")) << host->currentText().toStdString();
  bar->poll();
  EXPECT_FALSE(bar->isVisible()) << bar->text().toStdString();
  // At once, in place of the notice that named the cause now gone.
  EXPECT_EQ(host->currentText(), QStringLiteral("Изменения снова сохраняются."));
  EXPECT_EQ(host->queued(), 0);
  // The refused change was kept, and the retry wrote it.
  EXPECT_EQ(app->repo->readPos("s1"), 4);
  base::FilePrefStore check(sb.prefs());
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getInt("pos.s1"), 4);
}

// The fixed socket folder is the user's own: one that another user made first, or that
// others may enter, gives way to a folder under the user's cache folder.
TEST(SingleInstance, FixedSocketFolderIsTheUsersOwn) {
  Sandbox sb(kManifest);
  const fs::path preferred = sb.dir / "tmp-voltaria", cache = sb.dir / "cache" / "voltaria" / "run";
  EXPECT_EQ(single_instance::fixedSocketFolder(preferred.string(), cache.string()), preferred.string());
  EXPECT_EQ(fs::status(preferred).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::permissions(preferred, fs::perms::owner_all | fs::perms::others_all);
  EXPECT_EQ(single_instance::fixedSocketFolder(preferred.string(), cache.string()), cache.string());
  EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
  if (::getuid() == 0) {
    // Made by another user, closed to everyone else.
    fs::permissions(preferred, fs::perms::owner_all);
    ASSERT_EQ(::chown(preferred.c_str(), 12345, 12345), 0);
    EXPECT_EQ(single_instance::fixedSocketFolder(preferred.string(), cache.string()), cache.string());
  }
  EXPECT_EQ(single_instance::fixedSocketFolder(preferred.string(), ""), "");
}

// A later start finds the running copy whether or not either has a runtime folder in its
// environment.
TEST(SingleInstance, HandOverWithAndWithoutRuntimeFolder) {
  testApp();
  const QByteArray had = qgetenv("XDG_RUNTIME_DIR");
  for (bool firstHasIt : {true, false}) {
    Sandbox sb(kManifest);
    const fs::path runtime = sb.dir / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    if (firstHasIt) qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    else qunsetenv("XDG_RUNTIME_DIR");
    const fs::path xdg = sb.dir / "xdg";
    QMainWindow w;
    auto r = startApp(&w, sb.data(), (xdg / "voltaria/prefs.json").string());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
    auto *server = w.findChild<single_instance::Server *>();
    ASSERT_NE(server, nullptr);
    int shown = 0;
    QObject::connect(server, &single_instance::Server::shown, [&] { ++shown; });
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(xdg.string()));
    if (firstHasIt) env.remove("XDG_RUNTIME_DIR");
    else env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    EXPECT_TRUE(laterStartEnds(second, env)) << "the second start kept running; first has the folder: " << firstHasIt;
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(shown, 1) << "first has the folder: " << firstHasIt;
  }
  if (had.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
  else qputenv("XDG_RUNTIME_DIR", had);
}

// A damaged store in a place where nothing can be written: the window says at start that the
// settings were not read and will not be saved, naming the file and the cause.
TEST(StartUp, UnreadStoreThatCannotBeSavedIsToldAtStart) {
  testApp();
  Sandbox sb(kManifest);
  fs::create_directories(sb.dir / "config");
  std::ofstream(sb.prefs()) << "{\"ui.lang\": \"en\",";
  fs::create_directories(sb.prefs() + ".lock");  // the lock cannot be made, even as root
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  auto *bar = w.findChild<StoreBar *>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  const QString text = bar->text();
  EXPECT_TRUE(text.startsWith("Настройки не прочитаны: файл «" + QString::fromStdString(sb.prefs()))) << text.toStdString();
  EXPECT_TRUE(text.contains("Изменения не сохраняются")) << text.toStdString();
  EXPECT_FALSE(text.contains(".lock")) << text.toStdString();
  const std::string en = storeBarText(L10n(Lang::en), *app->prefs);
  EXPECT_EQ(en.rfind("The settings could not be read: the file “" + sb.prefs() + "” is damaged", 0), 0u) << en;
  EXPECT_NE(en.find("Changes are not being saved: “" + sb.prefs() + "” cannot be written ("), std::string::npos) << en;
}

// The reasons a save is refused that the student can act on are told in both languages: the
// lock file by its own name, and another copy's save that held the folder.
TEST(StartUp, StoreReasonsNameTheCauseInBothLanguages) {
  using K = base::PrefProblem::Kind;
  struct Case {
    base::PrefProblem problem;
    std::string ru, en;
  } cases[] = {
      {{K::lockFile, "/home/s/.config/voltaria/prefs.json.lock", "Permission denied"},
       "файл блокировки «/home/s/.config/voltaria/prefs.json.lock» не открывается (Permission denied): он принадлежит "
       "другому пользователю или закрыт для записи. Удалите его — это окно само начнёт сохранять",
       "the lock file “/home/s/.config/voltaria/prefs.json.lock” cannot be opened (Permission denied): it belongs to "
       "another user or is closed to writing. Delete it, and this window starts saving by itself"},
      {{K::busy, "/home/s/.config/voltaria/prefs.json", {}},
       "другая запущенная копия Voltaria в это же время сохраняет файл настроек; это окно помнит изменения и запишет "
       "их, как только файл освободится",
       "another running copy of Voltaria is saving the settings file at the same time; this window keeps the changes "
       "and writes them as soon as the file is free"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(storeWriteFailure(L10n(Lang::ru), c.problem), c.ru);
    EXPECT_EQ(storeWriteFailure(L10n(Lang::en), c.problem), c.en);
  }
}

// A close while changes shown as made are not in the file keeps the window, with a line that
// says it is saving and what closing now would lose: it closes by itself once the changes are
// written (another copy's save let go of the folder), or at once when the student closes
// anyway (a full disk that stays full), and the line says so before the window goes.
TEST(StartUp, CloseWaitsForKeptChangesOrSaysWhatWouldBeLost) {
  testApp();
  for (const bool folderHeld : {true, false}) {
    SCOPED_TRACE(folderHeld ? "another copy's save holds the folder" : "a full disk");
    Sandbox sb(kManifest);
    QMainWindow w;
    w.resize(1000, 700);
    auto app = start(w, sb);
    ASSERT_TRUE(app);
    w.show();
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    auto *guard = w.findChild<CloseGuard *>();
    ASSERT_NE(guard, nullptr);
    EXPECT_FALSE(guard->isVisible());
    base::os::FolderLock other;
    const std::string blocked = app->prefs->tempPath() + "/blocked";
    if (folderHeld)
      ASSERT_EQ(other.take((sb.dir / "config").string(), 0), base::os::FolderLock::Result::held);
    else
      fs::create_directories(blocked);
    EXPECT_TRUE(app->state->setFontScale(1.10));  // refused, kept and shown
    EXPECT_GT(app->prefs->unsavedChanges(), 0u);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(guard->waiting());
    EXPECT_TRUE(guard->isVisible());
    EXPECT_TRUE(guard->text().startsWith("Сохранение…")) << guard->text().toStdString();
    EXPECT_TRUE(guard->text().contains("пропадут настройки")) << guard->text().toStdString();
    guard->poll();
    EXPECT_TRUE(w.isVisible());
    if (folderHeld) {
      other.release();
      guard->poll();
      EXPECT_FALSE(w.isVisible());
      base::FilePrefStore check(sb.prefs());
      ASSERT_TRUE(check.open());
      EXPECT_EQ(check.getDouble("ui.fontScale"), 1.10);
    } else {
      auto *anyway = guard->findChild<QPushButton *>("closeAnyway");
      ASSERT_NE(anyway, nullptr);
      EXPECT_EQ(anyway->text(), QStringLiteral("Закрыть без сохранения"));
      QTest::mouseClick(anyway, Qt::LeftButton);
      EXPECT_FALSE(w.isVisible());
      fs::remove_all(app->prefs->tempPath());
    }
  }
}

// A copy that only reads the store shows no fold it cannot keep, and tells why; a task it
// solved is written once it becomes the writer, and closing it before then says the solve
// would be lost.
TEST(SingleInstance, ReadingCopyShowsOnlyWhatItCanKeep) {
  testApp();
  Sandbox sb(kManifest);
  fs::create_directories(sb.dir / "config");
  auto holder = std::make_unique<base::FilePrefStore>(sb.prefs());
  ASSERT_TRUE(holder->open());
  ASSERT_TRUE(holder->setString("ui.lang", "en"));
  QMainWindow w;
  w.resize(1000, 700);
  auto app = start(w, sb);
  ASSERT_TRUE(app);
  w.show();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  ASSERT_TRUE(app->prefs->readOnly());
  auto *home = w.findChild<screens::HomeScreen *>();
  ASSERT_NE(home, nullptr);
  home->togglePart("I. Начало");
  EXPECT_EQ(home->collapsed().count("I. Начало"), 0u);
  EXPECT_TRUE(kit::SnackBarHost::of(&w)->currentText().startsWith("The change was not saved"))
      << kit::SnackBarHost::of(&w)->currentText().toStdString();
  EXPECT_EQ(app->prefs->unsavedChanges(), 0u);

  auto &progress = ::practicum::practicumProgress();
  progress.clear();
  progress.load(app->prefs.get());
  progress.mark("pr_gpio_blink");
  EXPECT_TRUE(progress.isSolved("pr_gpio_blink"));
  EXPECT_EQ(progress.unsaved(), 1);
  auto *guard = w.findChild<CloseGuard *>();
  ASSERT_NE(guard, nullptr);
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(guard->text().contains("Closing now loses solved tasks")) << guard->text().toStdString();
  holder.reset();  // the other copy goes
  guard->poll();
  EXPECT_FALSE(w.isVisible());
  base::FilePrefStore check(sb.prefs());
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getStringList("sandbox.practicum.solved"), std::vector<std::string>{"pr_gpio_blink"});
  progress.clear();
}
