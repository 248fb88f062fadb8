#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>

#include "l10n/config.h"
#include "l10n/l10n.h"

namespace {

const L10n ru(Lang::ru);
const L10n en(Lang::en);

TEST(L10nProperties, TableHoldsEveryPropertyOnceWithTextInBothLanguages) {
  const auto props = l10nProperties();
  ASSERT_EQ(props.size(), 487u);
  std::set<std::string_view> names;
  for (const L10nProperty &p : props) {
    ASSERT_NE(p.get, nullptr) << p.name;
    EXPECT_TRUE(names.insert(p.name).second) << "duplicate " << p.name;
    EXPECT_FALSE((ru.*p.get)().empty()) << p.name;
    EXPECT_FALSE((en.*p.get)().empty()) << p.name;
    // A fresh value of the same language gives the same text.
    EXPECT_EQ((L10n(Lang::ru).*p.get)(), (ru.*p.get)()) << p.name;
  }
  EXPECT_EQ(props.front().name, "appearance");
  EXPECT_EQ(props.back().name, "i2cNote");
}

TEST(L10nProperties, OnlyTheNineOneTextPropertiesAgreeAcrossLanguages) {
  const std::set<std::string_view> oneText = {"appTitle",  "sciEqQuad", "sciEqCubic", "calcFloat", "canBad",
                                              "loraCr",    "loraSf",    "xtalCaps",   "rtcAlarmAt"};
  std::set<std::string_view> same;
  for (const L10nProperty &p : l10nProperties())
    if ((ru.*p.get)() == (en.*p.get)()) same.insert(p.name);
  EXPECT_EQ(same, oneText);
  EXPECT_EQ(en.appTitle(), "Voltaria");
  EXPECT_EQ(ru.sciEqQuad(), "ax²+bx+c=0");
  EXPECT_EQ(en.sciEqCubic(), "ax³+bx²+cx+d=0");
  EXPECT_EQ(ru.rtcAlarmAt(), "ALRH:ALRL");
}

TEST(L10nProperties, MembersSharingATextInOneLanguageKeepTheirOwnPairs) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {ru.studied(), "Изучено"},        {ru.studiedDone(), "Изучено"},
      {en.studied(), "Completed"},      {en.studiedDone(), "Read"},
      {en.navNext(), "Next"},           {en.nextMatch(), "Next"},
      {ru.navNext(), "Следующий"},      {ru.nextMatch(), "Следующее"},
      {ru.navPrev(), "Предыдущий"},     {ru.prevMatch(), "Предыдущее"},
      {en.calcReal(), "Actual rate"},   {en.stRealRate(), "Actual rate"},
      {ru.calcReal(), "Фактическая скорость"}, {ru.stRealRate(), "Частота на деле"},
      {ru.calcBaud(), "Скорость, бит/с"}, {ru.canBitrate(), "Скорость, бит/с"},
      {en.calcBaud(), "Baud rate, bit/s"}, {en.canBitrate(), "Bit rate, bit/s"},
      {en.sciModePad(), "Scientific"},  {en.calcSci(), "Scientific"},
      {ru.sciModePad(), "Научный"},     {ru.calcSci(), "Инженерный"},
      {en.trainerTermQuestion(), "What is it in Russian?"},
      // Cyrillic "к" in Russian, Latin "k" in English.
      {ru.engBad(), "Нужны числа: можно с приставками — 10m, 20u, 4k7, 100\u043a"},
      {en.engBad(), "Numbers expected; prefixes work — 10m, 20u, 4k7, 100k"},
      {ru.searchTip(), "Ищет и по тексту, и по именам из кода.\nПопробуйте: подтяжка, дребезг, BSRR, MODER, HAL_GPIO_Init"},
      {en.sciHistHint(), "Tap a row to insert its answer.\n? — help on the keys."},
      {ru.navPdfFailed(), "Не удалось открыть — адрес скопирован, вставьте его в браузер: "},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want);
  // Two blanks after the comma of the formula line, in both languages.
  EXPECT_EQ(en.pwmNote().rfind("frequency = f / ((PSC + 1) · (ARR + 1)),  duty = CCR / (ARR + 1)\n", 0), 0u);
  EXPECT_EQ(ru.pwmNote().rfind("частота = f / ((PSC + 1) · (ARR + 1)),  скважность = CCR / (ARR + 1)\n", 0), 0u);
}

TEST(L10nProperties, SiteHostAndMakerPageComeFromTheConfiguration) {
  const std::string host(app_config::siteHost);
  EXPECT_NE(ru.privacyShort().find("На сайте " + host + " работает счётчик"), std::string::npos);
  EXPECT_NE(en.privacyShort().find("on your device only. " + host + " has a visit counter"), std::string::npos);
  EXPECT_EQ(ru.privacyShort().find("{site}"), std::string::npos);
  EXPECT_EQ(ru.makerPage(), app_config::makerPageRu);
  EXPECT_EQ(en.makerPage(), app_config::makerPageEn);
}

// The conventions every property text keeps: em dash with blanks, never " - ";
// a blank before "%"; typographic quotes; no stray blanks.
TEST(L10nProperties, TypographyConventions) {
  const std::regex digitPercent(R"(\d%)");
  for (const L10nProperty &p : l10nProperties()) {
    for (const L10n *t : {&ru, &en}) {
      const std::string text = (t->*p.get)();
      SCOPED_TRACE(std::string(p.name) + (t->isRu() ? " ru" : " en"));
      EXPECT_EQ(text.find(" - "), std::string::npos);
      EXPECT_EQ(text.find('"'), std::string::npos);
      EXPECT_FALSE(std::regex_search(text, digitPercent));
      if (p.name != "navPdfFailed") {
        EXPECT_NE(text.back(), ' ');
      }
      EXPECT_NE(text.front(), ' ');
      if (p.name != "pwmNote") {
        EXPECT_EQ(text.find("  "), std::string::npos);
      }
      if (t->isRu()) {
        EXPECT_EQ(text.find("“"), std::string::npos);
      } else if (p.name != "sciPadHint") {  // the «=» key label
        EXPECT_EQ(text.find("«"), std::string::npos);
      }
    }
  }
}

TEST(L10nPlural, CountsFollowTheRussianRuleAndTheEnglishForms) {
  struct Case {
    int64_t n;
    const char *sections, *sectionsEn, *appendices, *appendicesEn, *pages, *steps;
  } cases[] = {
      {0, "0 разделов", "0 sections", "0 приложений", "0 appendices", "0 страниц", "0 шагов"},
      {1, "1 раздел", "1 section", "1 приложение", "1 appendix", "1 страница", "1 шаг"},
      {2, "2 раздела", "2 sections", "2 приложения", "2 appendices", "2 страницы", "2 шага"},
      {3, "3 раздела", "3 sections", "3 приложения", "3 appendices", "3 страницы", "3 шага"},
      {4, "4 раздела", "4 sections", "4 приложения", "4 appendices", "4 страницы", "4 шага"},
      {5, "5 разделов", "5 sections", "5 приложений", "5 appendices", "5 страниц", "5 шагов"},
      {11, "11 разделов", "11 sections", "11 приложений", "11 appendices", "11 страниц", "11 шагов"},
      {12, "12 разделов", "12 sections", "12 приложений", "12 appendices", "12 страниц", "12 шагов"},
      {14, "14 разделов", "14 sections", "14 приложений", "14 appendices", "14 страниц", "14 шагов"},
      {18, "18 разделов", "18 sections", "18 приложений", "18 appendices", "18 страниц", "18 шагов"},
      {21, "21 раздел", "21 sections", "21 приложение", "21 appendices", "21 страница", "21 шаг"},
      {22, "22 раздела", "22 sections", "22 приложения", "22 appendices", "22 страницы", "22 шага"},
      {101, "101 раздел", "101 sections", "101 приложение", "101 appendices", "101 страница", "101 шаг"},
      {111, "111 разделов", "111 sections", "111 приложений", "111 appendices", "111 страниц", "111 шагов"},
      {112, "112 разделов", "112 sections", "112 приложений", "112 appendices", "112 страниц", "112 шагов"},
      {1021, "1021 раздел", "1021 sections", "1021 приложение", "1021 appendices", "1021 страница", "1021 шаг"},
      {-1, "-1 разделов", "-1 sections", "-1 приложений", "-1 appendices", "-1 страниц", "-1 шагов"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ru.sectionsCount(c.n), c.sections);
    EXPECT_EQ(en.sectionsCount(c.n), c.sectionsEn);
    EXPECT_EQ(ru.appendicesCount(c.n), c.appendices);
    EXPECT_EQ(en.appendicesCount(c.n), c.appendicesEn);
    EXPECT_EQ(ru.pagesCount(c.n, true), c.pages);
    EXPECT_EQ(ru.routeSteps(c.n), c.steps);
    // English pages and steps have the plural for every n, 1 included.
    EXPECT_EQ(en.pagesCount(c.n, true), std::to_string(c.n) + " pages");
    EXPECT_EQ(en.routeSteps(c.n), std::to_string(c.n) + " steps");
    // An estimate keeps one fixed word whatever the number.
    EXPECT_EQ(ru.pagesCount(c.n, false), "≈" + std::to_string(c.n) + " страниц");
    EXPECT_EQ(en.pagesCount(c.n, false), "≈" + std::to_string(c.n) + " pages");
    EXPECT_EQ(ru.crcBytes(c.n), std::to_string(c.n) + " байт");
    EXPECT_EQ(en.crcBytes(c.n), std::to_string(c.n) + " bytes");
  }
}

TEST(L10nFormats, ArgumentsGoWhereTheTextsPutThem) {
  struct Case {
    std::function<std::string(const L10n &)> f;
    const char *ru, *en;
  } cases[] = {
      {[](const L10n &t) { return t.outOf(3, 12); }, "3 из 12", "3 of 12"},
      {[](const L10n &t) { return t.trackSections(7); }, "7 разд.", "7 sec."},
      {[](const L10n &t) { return t.subsections(5); }, "5 подразд.", "5 sub."},
      {[](const L10n &t) { return t.minutes(12); }, "12 мин", "12 min"},
      {[](const L10n &t) { return t.routeNext(4); }, "Дальше — шаг 4", "Next — step 4"},
      {[](const L10n &t) { return t.found(1234); }, "Найдено: 1234", "Found: 1234"},
      {[](const L10n &t) { return t.contentLangNote(120, 245); },
       "Язык меняет интерфейс и текст разделов. На английский переведено 120 из 245 разделов, остальные "
       "открываются на русском.",
       "This changes the interface and the section texts. 120 of 245 sections are translated into English; the "
       "rest open in Russian."},
      {[](const L10n &t) { return t.trainerLearned(8, 40); }, "Выучено 8 из 40", "Learned 8 of 40"},
      {[](const L10n &t) { return t.trainerDone(7, 10); }, "Верно 7 из 10", "7 of 10 correct"},
      {[](const L10n &t) { return t.trainerWrong("0x0040"); }, "Неверно, правильно — 0x0040",
       "Wrong, the answer is 0x0040"},
      {[](const L10n &t) { return t.sciCopied("3,14"); }, "Скопировано: 3,14", "Copied: 3,14"},
      {[](const L10n &t) { return t.sciStored("A", "2,5"); }, "A = 2,5", "A = 2,5"},
      {[](const L10n &t) { return t.sciPadClearNote(17); },
       "Строк будет удалено: 17. Ans, PreAns и память A–M останутся.",
       "Lines to delete: 17. Ans, PreAns and memory A–M are kept."},
      {[](const L10n &t) { return t.sciPadRecalc(3); }, "Пересчитано строк: 3", "Lines recalculated: 3"},
      {[](const L10n &t) { return t.calcUnreachable(4500000); },
       "Недостижимо: при передискретизации 16 предел — f/16 = 4500000 бит/с",
       "Not reachable: with 16× oversampling the limit is f/16 = 4500000 bit/s"},
      {[](const L10n &t) { return t.calcAdcOver(14); },
       "ADCCLK выше предела 14 МГц: числа будут неверными, а ошибки не будет",
       "ADCCLK above the 14 MHz limit: readings will be wrong with no error flagged"},
      {[](const L10n &t) { return t.calcRegNote("A"); },
       "Поля и описания — из приложения A, то есть из заголовка производителя.",
       "Fields and descriptions come from appendix A, i.e. from the vendor header."},
      {[](const L10n &t) { return t.faultUnknown("0x00F00000"); },
       "Взведены биты, которых в CFSR нет (0x00F00000), — проверьте, то ли число набрано",
       "Bits that do not exist in CFSR are set (0x00F00000) — check the number"},
      {[](const L10n &t) { return t.schedBound(3); }, "Граница Лю–Лейланда, задач: 3",
       "Liu–Layland bound for 3 tasks"},
      {[](const L10n &t) { return t.iwdgWorst("10"); }, "Если LSI быстрее на 10 %", "If LSI runs 10 % fast"},
      {[](const L10n &t) { return t.iwdgTooLong("26,2"); }, "Не помещается: предел при этом LSI — 26,2 с",
       "Does not fit: the limit with this LSI is 26,2 s"},
      {[](const L10n &t) { return t.pwmNoFit("71 999"); }, "ARR 71 999 не влезает в 16 бит — нужен предделитель",
       "ARR 71 999 does not fit in 16 bits — a prescaler is needed"},
      {[](const L10n &t) { return t.rtcHours("24"); }, "каждые 24 ч — читать трижды", "every 24 h — read three times"},
      {[](const L10n &t) { return t.rtcYears("136"); }, "136 лет", "136 years"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.f(ru), c.ru);
    EXPECT_EQ(c.f(en), c.en);
  }
}

TEST(L10nLookups, GpioKindByKeyWithSpeedForOutputs) {
  struct Case {
    const char *kind;
    int64_t mhz;
    const char *ru, *en;
  } cases[] = {
      {"analog", 50, "аналоговый вход", "analog input"},
      {"floating", 0, "плавающий вход", "floating input"},
      {"pull", 0, "вход с подтяжкой (направление — бит ODR)", "input with pull (direction by ODR bit)"},
      {"reserved", 0, "зарезервировано", "reserved"},
      {"pp", 50, "выход push-pull, 50 МГц", "push-pull output, 50 MHz"},
      {"od", 2, "выход open-drain, 2 МГц", "open-drain output, 2 MHz"},
      {"af_pp", 10, "альт. функция push-pull, 10 МГц", "alternate push-pull, 10 MHz"},
      {"af_od", 50, "альт. функция open-drain, 50 МГц", "alternate open-drain, 50 MHz"},
      {"", 2, "альт. функция open-drain, 2 МГц", "alternate open-drain, 2 MHz"},
      {"PP", 10, "альт. функция open-drain, 10 МГц", "alternate open-drain, 10 MHz"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ru.gpioKind(c.kind, c.mhz), c.ru) << c.kind;
    EXPECT_EQ(en.gpioKind(c.kind, c.mhz), c.en) << c.kind;
  }
}

TEST(L10nLookups, FaultTextKnowsEveryFaultBitAndEchoesOtherKeys) {
  const char *keys[] = {"iaccviol", "daccviol",  "munstkerr",  "mstkerr",  "lsperr", "mmarvalid", "ibuserr",
                        "preciserr", "impreciserr", "unstkerr", "stkerr", "bfarvalid", "undefinstr", "invstate",
                        "invpc",    "nocp",      "unaligned",  "divbyzero", "vecttbl", "forced",    "debugevt"};
  std::set<std::string> seen;
  for (const char *k : keys) {
    const std::string r = ru.faultText(k), e = en.faultText(k);
    EXPECT_NE(r, k);
    EXPECT_NE(e, k);
    EXPECT_NE(r, e) << k;
    EXPECT_TRUE(seen.insert(e).second) << k;
  }
  EXPECT_EQ(en.faultText("lsperr"), "Fault during lazy stacking of FPU registers.");
  EXPECT_EQ(ru.faultText("divbyzero"),
            "Деление на ноль при включённой ловушке DIV_0_TRP. Без ловушки отказа нет, а результат деления просто "
            "равен нулю.");
  EXPECT_EQ(en.faultText("invstate"),
            "A branch to an address without the Thumb bit. A hand-made function pointer without \"| 1\", or a "
            "corrupted return value.");
  EXPECT_NE(ru.faultText("invstate").find("без «| 1» или"), std::string::npos);
  EXPECT_EQ(en.faultText("nocp"),
            "Access to a coprocessor that is not enabled. Almost always an FPU instruction without CPACR set: "
            "\"SCB->CPACR |= 0xF << 20\" before the first float. Section 4v.10.");
  EXPECT_NE(ru.faultText("nocp").find("«SCB->CPACR |= 0xF << 20»"), std::string::npos);
  for (const char *k : {"", "IACCVIOL", "nosuchbit", "Взведён"}) {
    EXPECT_EQ(ru.faultText(k), k);
    EXPECT_EQ(en.faultText(k), k);
  }
}

TEST(L10nLang, CodesOfThePreference) {
  EXPECT_EQ(langCode(Lang::ru), "ru");
  EXPECT_EQ(langCode(Lang::en), "en");
  EXPECT_EQ(langFromCode("en"), Lang::en);
  for (const char *code : {"ru", "", "EN", "de"}) EXPECT_EQ(langFromCode(code), Lang::ru) << code;
  EXPECT_EQ(L10n().lang, Lang::ru);
}

}  // namespace
