// The texts of every L10n property, in declaration order.
#include <array>

#include "l10n/config.h"
#include "l10n/l10n.h"

// Settings sheet
std::string L10n::appearance() const { return s("Оформление", "Appearance"); }
// In the calls to s the Russian text comes first and the English second; swapping them compiles
// without a warning and shows each reader the wrong language. Both literals hold UTF-8 in a
// std::string, so size() counts bytes: the Russian for "Language" is four letters but eight bytes.
// Cutting or padding these texts by size() would split letters.
std::string L10n::language() const { return s("Язык", "Language"); }
// The two texts mirror each other and are not translations: the language being read comes first,
// so Russian shows RU + EN and English shows EN + RU. Copying one order into the other would
// describe the wrong main text.
std::string L10n::parallelText() const { return s("Параллельный текст: RU + EN", "Parallel text: EN + RU"); }
std::string L10n::theme() const { return s("Тема", "Theme"); }
std::string L10n::themeSystem() const { return s("Система", "System"); }
std::string L10n::themeLight() const { return s("Светлая", "Light"); }
std::string L10n::themeDark() const { return s("Тёмная", "Dark"); }
std::string L10n::textSize() const { return s("Размер текста", "Text size"); }
std::string L10n::mascotSetting() const { return s("Помощник в углу экрана", "Corner helper"); }
std::string L10n::mascotSettingNote() const { return s("Микросхема в углу открывает быструю навигацию: соседние разделы, закладки, части.", "The chip in the corner opens quick navigation: neighbours, bookmarks, parts."); }
std::string L10n::mascotCornerLeft() const { return s("Слева", "Left"); }
std::string L10n::mascotCornerRight() const { return s("Справа", "Right"); }
std::string L10n::mascotSize() const { return s("Размер значка", "Icon size"); }
std::string L10n::mascotSizeSmall() const { return s("Мелкий", "Small"); }
std::string L10n::mascotSizeMedium() const { return s("Средний", "Medium"); }
std::string L10n::mascotSizeBig() const { return s("Крупный", "Large"); }
std::string L10n::about() const { return s("О программе", "About"); }
std::string L10n::version() const { return s("Версия", "Version"); }
std::string L10n::lastUpdate() const { return s("Последнее обновление", "Last update"); }
std::string L10n::privacy() const { return s("Конфиденциальность", "Privacy"); }
std::string L10n::rateApp() const { return s("Оценить в Google Play", "Rate on Google Play"); }
std::string L10n::licenses() const { return s("Лицензии", "Licenses"); }
// Ends in a colon and a space because the caller is expected to append something, such as the
// address; trimming the string would glue the two together. The wording also says the address is
// already copied, so it is true only if the copy to the clipboard happens before this message
// appears.
std::string L10n::navPdfFailed() const { return s("Не удалось открыть — адрес скопирован, вставьте его в браузер: ", "Could not open — the address is copied, paste it into a browser: "); }
// One spelling serves both languages, so s is not involved and the literal converts straight to
// std::string. The same form is used below for formulas and register names that read alike in
// Russian and English.
std::string L10n::appTitle() const { return "Voltaria"; }
// Each language names the other one as the second text: the Russian note promises an English
// paragraph, the English note a Russian one. A literal translation of either would tell the reader
// that the same language appears twice. The note describes two layouts, paragraphs below each
// other and side by side on a wide screen.
std::string L10n::parallelNote() const { return s("Под каждым абзацем — тот же абзац на английском, на широком экране — рядом. Только в переведённых разделах.", "Each paragraph is followed by the same paragraph in Russian; on a wide screen they stand side by side. Translated sections only."); }
// Builds its text at run time, since the host name sits in the middle of each sentence. It
// branches on isRu() itself, so only the chosen language is concatenated; passing both to s would
// mean building two long strings and dropping one. The 90 days for visit records appear in both
// texts and have to be changed together.
std::string L10n::privacyShort() const {
  // The named std::string is what makes the + chain below work: a literal plus std::string gives a
  // std::string, and the next literal is appended to that. Two plain literals cannot be added in
  // C++, so at least one operand beside the first + has to be a string object.
  const std::string site(app_config::siteHost);
  // Both branches yield a std::string, so the conditional has one type and the result is returned
  // without another conversion. The + operators bind tighter than ?:, so each whole sentence
  // belongs to its own branch and no brackets are needed. The Russian text has the host in
  // mid-sentence and the English one starts a sentence with it, hence the different spaces around
  // it.
  return isRu() ? "Приложение работает без интернета: не собирает, не передаёт и не хранит никаких данных о вас. Закладки и прогресс остаются только на устройстве. На сайте " + site + " работает счётчик посещений (записи хранятся 90 дней), а замечание автору уходит только по вашему нажатию."
              : "The app works offline: it collects, transmits and stores no personal data. Bookmarks and progress stay on your device only. " + site + " has a visit counter (records are kept for 90 days), and a remark reaches the author only when you press Send.";
}
// The pair comes from the configuration instead of being written here, but it follows the same
// order as the literals: Russian first, English second. What comes back depends on the interface
// language, so a value kept from before a language switch may belong to the other language.
std::string L10n::makerPage() const { return s(app_config::makerPageRu, app_config::makerPageEn); }

// PDF menu
std::string L10n::navPdf() const { return s("Справочник в PDF", "Handbook as PDF"); }
std::string L10n::navPdfMain() const { return s("PDF: основной текст", "PDF: main text"); }
// The letters split the handbook between two PDFs: appendices B–G go with the main text, and A–A18
// are in the register maps described by navPdfRegsHint. If an appendix moves between the files,
// both hints change, and trainerFactsHint, which also names B–G, needs a look too.
std::string L10n::navPdfMainHint() const { return s("Все разделы и приложения B–G", "All sections and appendices B–G"); }
std::string L10n::navPdfRegs() const { return s("PDF: карты регистров", "PDF: register maps"); }
std::string L10n::navPdfRegsHint() const { return s("Приложения A–A18, больше тысячи страниц", "Appendices A–A18, over a thousand pages"); }

// Language toggle and code block
std::string L10n::switchToOtherLang() const { return s("Читать по-английски", "Read in Russian"); }
std::string L10n::codeCopied() const { return s("Код скопирован", "Code copied"); }

// Report actions and the feedback page
std::string L10n::remarkHomeAction() const { return s("Замечание к главной странице", "Report on the home page"); }
std::string L10n::homeWhere() const { return s("Главная страница", "Home page"); }
std::string L10n::remarkSectionAction() const { return s("Замечание к разделу", "Report on section"); }
std::string L10n::remarkOnSelection() const { return s("Замечание к выделенному", "Report the selection"); }
std::string L10n::remarkAction() const { return s("Замечание", "Report"); }
std::string L10n::remarkCalcAction() const { return s("Замечание к калькулятору", "Report on calculator"); }
std::string L10n::remarkSandboxAction() const { return s("Замечание к лаборатории", "Report on the lab"); }
std::string L10n::linkNoBrowser() const { return s("Браузер не найден: система не открыла адрес.", "No browser found: the system did not open the address."); }
std::string L10n::linkBadAddress() const { return s("Адрес записан с ошибкой и не открывается.", "The address is malformed and cannot be opened."); }
// Like navPdfFailed, this ends in a colon and a space, leaving room for details after it.
// linkNoBrowser and linkBadAddress are complete sentences with a full stop and take nothing after
// them, so the three are not interchangeable at a call site.
std::string L10n::linkBrowserFailed() const { return s("Браузер не открылся: ", "The browser did not open: "); }
std::string L10n::remarkNoBrowser() const { return s("Не удалось открыть браузер", "Could not open the browser"); }

// Home screen
std::string L10n::versionWord() const { return s("версия", "version"); }
// Lower case on purpose of grammar: this and versionWord fit inside a line, while version() and
// lastUpdate() are capitalised labels that stand alone. Reusing one for the other would put a
// capital in mid-sentence or a small letter at the start of a row.
std::string L10n::updatedWord() const { return s("обновлено", "updated"); }
std::string L10n::continueReading() const { return s("Продолжить чтение", "Continue reading"); }
// The Russian word is the same as in studiedDone, but the English differs: "Completed" here and
// "Read" there. Merging the two methods because the Russian matches would change the English
// interface.
std::string L10n::studied() const { return s("Изучено", "Completed"); }
std::string L10n::trackAll() const { return s("Все", "All"); }
std::string L10n::routes() const { return s("Курсы", "Courses"); }
std::string L10n::navRoutesHint() const { return s("С чего начать и куда идти дальше", "Where to start and where to go next"); }
std::string L10n::viewList() const { return s("Списком", "As list"); }
std::string L10n::viewTiles() const { return s("Плитками", "As tiles"); }
std::string L10n::expandAll() const { return s("Развернуть все", "Expand all"); }
std::string L10n::collapseAll() const { return s("Свернуть все", "Collapse all"); }
std::string L10n::search() const { return s("Поиск", "Search"); }
std::string L10n::calcSciTip() const { return s("Инженерный калькулятор", "Scientific calculator"); }
std::string L10n::calc() const { return s("Калькуляторы", "Calculators"); }
std::string L10n::settings() const { return s("Настройки", "Settings"); }

// Navigator sheet and mascot button
std::string L10n::navTitle() const { return s("Куда дальше?", "Where next?"); }
std::string L10n::navSearchHint() const { return s("По тексту и по именам из кода", "Text and code identifiers"); }
std::string L10n::navRandomShort() const { return s("Наугад", "Random"); }
std::string L10n::navRandomHint() const { return s("Откроет случайный раздел", "Opens a random section"); }
// The number ten is prose and is not computed. It agrees with the ten mode titles further down,
// from trainerNumbers to trainerBugs, with trainerMix left out of the count. Adding or removing a
// mode means editing this sentence in both languages.
std::string L10n::navTrainerHint() const { return s("Десять режимов по каждому разделу", "Ten modes for every section"); }
std::string L10n::navCalcHint() const { return s("Периферия, регистры, отказы, задачи, батарейка", "Peripherals, registers, faults, tasks, battery"); }
std::string L10n::navSettingsHint() const { return s("Тема, шрифт, язык, талисман", "Theme, font, language, mascot"); }
std::string L10n::bookmarks() const { return s("Закладки", "Bookmarks"); }
std::string L10n::noBookmarks() const { return s("Закладок пока нет — значок в шапке раздела.", "No bookmarks yet — use the icon in a section header."); }
std::string L10n::navParts() const { return s("Части и приложения", "Parts and appendices"); }
std::string L10n::navMove() const { return s("Сменить угол", "Switch corner"); }
std::string L10n::navMoveLeft() const { return s("Талисман переедет влево", "Mascot moves to the left"); }
std::string L10n::navMoveRight() const { return s("Талисман переедет вправо", "Mascot moves to the right"); }
std::string L10n::mascotHint() const { return s("Навигация", "Navigate"); }

// Edge-scrolling arrows
std::string L10n::scrollLeft() const { return s("Прокрутить влево", "Scroll left"); }
std::string L10n::scrollRight() const { return s("Прокрутить вправо", "Scroll right"); }

// Section screen
std::string L10n::resumedHere() const { return s("Продолжаем с места, где вы остановились", "Resuming where you left off"); }
std::string L10n::toTop() const { return s("В начало", "To top"); }
std::string L10n::markStudied() const { return s("Отметить изученным", "Mark as read"); }
// Shares its Russian text with studied() while the English is "Read", which pairs with
// markStudied, "Mark as read". The English words of that pair need to stay in step, or the button
// and the state it leads to would seem to be different things.
std::string L10n::studiedDone() const { return s("Изучено", "Read"); }
std::string L10n::addBookmark() const { return s("В закладки", "Add bookmark"); }
std::string L10n::removeBookmark() const { return s("Убрать закладку", "Remove bookmark"); }
std::string L10n::sectionToc() const { return s("Оглавление раздела", "Section contents"); }
std::string L10n::findInSection() const { return s("Найти в разделе", "Find in section"); }
std::string L10n::navPrev() const { return s("Предыдущий", "Previous"); }
std::string L10n::navNext() const { return s("Следующий", "Next"); }
std::string L10n::searchEverywhere() const { return s("Искать во всём справочнике", "Search the whole handbook"); }
// English has one word for this and navPrev, but Russian does not: navPrev is masculine, agreeing
// with the word for a section, and this one is neuter, agreeing with the word for a match.
// nextMatch and navNext differ in the same way, so neither pair can be folded into one method.
std::string L10n::prevMatch() const { return s("Предыдущее", "Previous"); }
std::string L10n::nextMatch() const { return s("Следующее", "Next"); }
std::string L10n::noMatches() const { return s("нет", "none"); }
std::string L10n::closeFind() const { return s("Закрыть поиск", "Close search"); }
std::string L10n::inThisSection() const { return s("В этом разделе", "In this section"); }
std::string L10n::noSubsections() const { return s("Подразделов нет", "No subsections"); }
std::string L10n::trainerBySection() const { return s("Тренер по разделу", "Train on this section"); }
std::string L10n::srcDownload() const { return s("Скачать исходники раздела (zip)", "Download section sources (zip)"); }
std::string L10n::fullSources() const { return s("Полные исходники", "Full sources"); }
std::string L10n::verifiedTitle() const { return s("Код и числа раздела проверены", "Code and numbers verified"); }

// Part screen and section tiles
std::string L10n::appendices() const { return s("Приложения", "Appendices"); }

// Courses list and course screen
std::string L10n::routeLevel() const { return s("Уровень", "Level"); }
std::string L10n::routeTake() const { return s("Вынести", "Take away"); }
std::string L10n::routeSkip() const { return s("Пока пропустить", "Skip for now"); }
std::string L10n::routeDone() const { return s("Курс пройден", "Course complete"); }
std::string L10n::routesIntro() const { return s("Курсы по справочнику: шаг за шагом, у каждого шага — что вынести и что пока пропустить. Прочитанные разделы отмечаются сами.", "Courses through the handbook: step by step, each with what to take away and what to skip for now. Read sections are ticked automatically."); }

// Search screen and its filters
std::string L10n::searchHint() const { return s("Раздел, тема или BSRR, HAL_GPIO_Init…", "Section, topic or BSRR, HAL_GPIO_Init…"); }
std::string L10n::nothingFound() const { return s("Ничего не нашлось", "Nothing found"); }
std::string L10n::inCode() const { return s("в коде", "in code"); }
std::string L10n::filterReset() const { return s("Сбросить фильтры", "Clear filters"); }
// The lower-case counterpart of trackAll, which has the same word with a capital. The difference
// matters where the word follows a label such as filterPart or filterMcu on the same line.
std::string L10n::filterAll() const { return s("все", "all"); }
std::string L10n::filterPart() const { return s("Часть", "Part"); }
std::string L10n::trackWord() const { return s("Направление", "Track"); }
std::string L10n::filterMcu() const { return s("МК", "MCU"); }
// The \n is part of the text: what is searched goes on the first line and sample queries on the
// second, so a view that shows a single line would lose the examples. The samples differ by
// language in their plain words, while identifiers such as BSRR stay the same because code is not
// translated.
std::string L10n::searchTip() const { return s("Ищет и по тексту, и по именам из кода.\nПопробуйте: подтяжка, дребезг, BSRR, MODER, HAL_GPIO_Init", "Searches both prose and code identifiers.\nTry: pull-up, debounce, BSRR, MODER, HAL_GPIO_Init"); }

// Trainer: menu
std::string L10n::trainerPickSection() const { return s("Задания по разделу", "Tasks by section"); }
std::string L10n::trainerAllSections() const { return s("Все разделы", "All sections"); }
std::string L10n::trainerMix() const { return s("Всё по разделу", "Whole section"); }
std::string L10n::trainerMixHint() const { return s("Числа, термины и программы только этого раздела", "Numbers, terms and programs from this section only"); }
std::string L10n::trainerNumbers() const { return s("Числа из итогов", "Numbers from summaries"); }
std::string L10n::trainerNumbersHint() const { return s("Какое число пропущено в выводе раздела", "Which number is missing from a section summary"); }
std::string L10n::trainerTerms() const { return s("Термины документации", "Datasheet terms"); }
std::string L10n::trainerTermsHint() const { return s("Как переводится термин из документации", "How a datasheet term translates"); }
std::string L10n::trainerPitfalls() const { return s("Грабли", "Pitfalls"); }
std::string L10n::trainerPitfallsHint() const { return s("Симптом из раздела — найдите причину", "A symptom from the section — find the cause"); }
std::string L10n::trainerRegs() const { return s("Собери регистр", "Build a register value"); }
// An example of what the task asks: if bits 0, 3 and 13 have to be set, the value is 1 + 8 + 8192
// = 8201, which is 0x2009.
std::string L10n::trainerRegsHint() const { return s("Какие биты поставить — посчитайте значение для записи", "Set the bits — compute the value to write"); }
std::string L10n::trainerCalc() const { return s("Посчитай делитель", "Compute the divider"); }
// Lists the quantities a learner computes, so it has to follow the set of tasks. A typical one is
// UART BRR: with a 72 MHz clock and 115200 bit/s it is 72 000 000 / 115 200 = 625, or 0x271.
std::string L10n::trainerCalcHint() const { return s("BRR для UART, PSC и ARR таймера, CCR для I²C, делитель SPI, время АЦП — посчитайте число", "UART BRR, timer PSC and ARR, I²C CCR, SPI divider, ADC time — compute the number"); }
std::string L10n::trainerCode() const { return s("Си: что напечатает?", "C: what does it print?"); }
std::string L10n::trainerCodeHint() const { return s("Короткие программы — ответ снят настоящим запуском на gcc, clang и ARM", "Short programs — answers come from real runs on gcc, clang and ARM"); }
std::string L10n::trainerFacts() const { return s("Справочные таблицы", "Reference tables"); }
std::string L10n::trainerFactsHint() const { return s("Приложения B–G: макросы CMSIS, заголовки HAL, типы FreeRTOS, выводы плат, сокращения, указатель", "Appendices B–G: CMSIS macros, HAL headers, FreeRTOS types, board pins, abbreviations, index"); }
std::string L10n::trainerOrder() const { return s("Разложи по порядку", "Put in order"); }
std::string L10n::trainerOrderHint() const { return s("Запуск SD-карты, путь до main, перенос платы — нажимайте шаги по очереди", "SD card start-up, the road to main, board transfer — tap the steps in turn"); }
std::string L10n::trainerFrames() const { return s("Разбери кадр", "Decode the frame"); }
// The three formats differ in order, which is what makes decoding worth practising. UART sends the
// lowest bit first, so 0x41 appears on the line as 1 0 0 0 0 0 1 0 between the start and stop
// bits, and Modbus RTU puts the low byte of its CRC before the high one. An I²C address byte, by
// contrast, goes out highest bit first.
std::string L10n::trainerFramesHint() const { return s("Адресный байт I²C, биты UART на линии, запрос Modbus RTU с CRC", "I²C address byte, UART bits on the wire, Modbus RTU request with CRC"); }
std::string L10n::trainerBugs() const { return s("Найди ошибку", "Find the bug"); }
std::string L10n::trainerBugsHint() const { return s("Короткая программа на Си с одной ошибкой — ошибку доказал запуск", "A short C program with one bug — proven by a real run"); }
std::string L10n::trainerOnlyRead() const { return s("Только из изученных разделов", "Only from sections marked as read"); }
std::string L10n::trainerIntro() const { return s("Задания собраны из проверенного текста разделов и работают без сети. Ошибки вернутся раньше, выученное — реже.", "Tasks are built from the verified text of the sections and work offline. Mistakes come back sooner, learned items less often."); }

// Trainer: question card
std::string L10n::trainerNumberQuestion() const { return s("Какое число пропущено?", "Which number is missing?"); }
// Asks for the Russian term in both interface languages, because the exercise pairs documentation
// terms with Russian ones. The English text therefore says "in Russian" and must not be turned
// into a question about English. trainerRTermQuestion asks in the opposite direction.
std::string L10n::trainerTermQuestion() const { return s("Как это по-русски?", "What is it in Russian?"); }
std::string L10n::trainerRTermQuestion() const { return s("Как это в документации?", "How is it called in the docs?"); }
std::string L10n::trainerPitQuestion() const { return s("Отчего так бывает?", "What causes this?"); }
std::string L10n::trainerRegQuestion() const { return s("Какое значение записать в регистр?", "What value goes into the register?"); }
std::string L10n::trainerCalcQuestion() const { return s("Посчитайте и выберите значение", "Compute and pick the value"); }
std::string L10n::trainerCodeQuestion() const { return s("Что напечатает программа?", "What does the program print?"); }
std::string L10n::trainerOrderQuestion() const { return s("Нажимайте шаги в верном порядке", "Tap the steps in the right order"); }
std::string L10n::trainerBugQuestion() const { return s("В какой строке ошибка?", "Which line has the bug?"); }
// Explains answers that depend on the target. With the ARM convention plain char is unsigned, so
// char c = 200 printed with %d gives 200, while on a typical PC, where char is signed, it gives
// −56. Pointer size matters as well: sizeof of a pointer is 4 here and 8 on a 64-bit PC.
std::string L10n::trainerCodeArm() const { return s("На Cortex-M: int и указатель по 4 байта, char без знака", "On Cortex-M: int and pointers are 4 bytes, char is unsigned"); }
std::string L10n::trainerCorrect() const { return s("Верно", "Correct"); }
std::string L10n::trainerOrderRight() const { return s("Верный порядок:", "Right order:"); }
std::string L10n::trainerOrderReset() const { return s("Сначала", "Start over"); }
std::string L10n::trainerOpenSection() const { return s("Открыть раздел", "Open section"); }
std::string L10n::trainerNext() const { return s("Дальше", "Next"); }

// Trainer: result and title
std::string L10n::trainerAgain() const { return s("Ещё раз", "Again"); }
std::string L10n::trainer() const { return s("Тренер", "Trainer"); }

// Scientific calculator: mode bar
std::string L10n::sciModeComp() const { return s("Выражения", "Expressions"); }
std::string L10n::sciModePad() const { return s("Научный", "Scientific"); }
std::string L10n::sciModePadTip() const { return s("Блокнот: все выражения и ответы видны строками, любую можно исправить и пересчитать", "Notepad: every expression and answer stays visible; edit any line and recalculate"); }
std::string L10n::sciModeBase() const { return s("Системы", "Base-N"); }
std::string L10n::sciModeBaseTip() const { return s("Целые в DEC, HEX, BIN, OCT, битовые операции", "Integers in DEC, HEX, BIN, OCT, bitwise operations"); }
std::string L10n::sciModeEqn() const { return s("Уравнения", "Equations"); }

// Scientific calculator: display, status line and base-N
std::string L10n::sciCannotParse() const { return s("не разобрать", "cannot parse"); }
std::string L10n::sciCopy() const { return s("Копировать ответ", "Copy result"); }
std::string L10n::sciRclPick() const { return s("RCL: какую ячейку?", "RCL: which variable?"); }
// Russian separates the two prompts by case: here the value goes into a cell, and in sciRclPick a
// cell is chosen to read from. English says "which variable" in both, so only the STO or RCL
// prefix tells them apart and it has to stay.
std::string L10n::sciStoPick() const { return s("STO: в какую ячейку?", "STO: which variable?"); }
// The range is written into the text, with both ends included. The numbers 0 and 1 are outside it,
// as are fractions and negative values. If the accepted range changes in the calculator, this
// message does not follow by itself.
std::string L10n::sciFactRange() const { return s("FACT — для целого от 2 до 10¹²", "FACT needs an integer 2…10¹²"); }
// Tells the user that no fraction was found within a limit, not that none exists. The number
// 0.0000001 is exactly 1/10⁷, for example, yet its denominator is above 10⁶. The limit is plain
// text and has to match the one used in the search.
std::string L10n::sciNoFraction() const { return s("дроби со знаменателем до 10⁶ нет", "no fraction with denominator up to 10⁶"); }
std::string L10n::sciSigned() const { return s("со знаком", "signed"); }
std::string L10n::sciUnsigned() const { return s("без знака", "unsigned"); }
std::string L10n::sciOverflow() const { return s("переполнение", "overflow"); }

// Scientific calculator: equation panel
std::string L10n::sciEqQuad() const { return "ax²+bx+c=0"; }
// The letters fix which coefficient belongs to which power: a goes with x³ and d is the constant
// term. In sciEqQuad the constant is c, so the same letter means a different power in the two
// equations and input fields have to be labelled to suit the chosen one.
std::string L10n::sciEqCubic() const { return "ax³+bx²+cx+d=0"; }
std::string L10n::sciEqLin2() const { return s("Система 2×2", "System 2×2"); }
std::string L10n::sciEqLin3() const { return s("Система 3×3", "System 3×3"); }
// The samples are promises about what the fields accept: a fraction, a number with the prefix in
// place of the decimal point (4k7 is 4700), a root sign and a minus before π. The minus shown is
// the typographic one, U+2212, not the keyboard hyphen, so copying the sample gives that
// character.
std::string L10n::sciEqHint() const { return s("В полях можно писать выражения: 1/3, 4k7, √2, −π.", "Fields accept expressions: 1/3, 4k7, √2, −π."); }
std::string L10n::sciEqBad() const { return s("Заполните все коэффициенты", "Fill in all coefficients"); }
// One message covers two cases, since a zero determinant alone does not separate them. For x + y =
// 1 and 2x + 2y = 2 the determinant is 1·2 − 1·2 = 0 and there are infinitely many solutions; with
// 3 in place of the last 2 the determinant is still 0 and there are none.
std::string L10n::sciEqNone() const { return s("Решений нет или их бесконечно много (определитель 0)", "No solution or infinitely many (determinant is 0)"); }
std::string L10n::sciEqRoots() const { return s("Корни", "Roots"); }
std::string L10n::sciEqSolution() const { return s("Решение", "Solution"); }

// Scientific calculator: notepad
std::string L10n::sciPadNewLine() const { return s("Новая строка", "New line"); }
std::string L10n::sciPadInsertAnswer() const { return s("Вставить ответ", "Insert answer"); }
std::string L10n::sciPadInsertExpr() const { return s("Вставить выражение", "Insert expression"); }
std::string L10n::sciPadEdit() const { return s("Исправить и пересчитать", "Edit and recalculate"); }
std::string L10n::sciPadDelete() const { return s("Удалить строку", "Delete line"); }
// Shortened far more than sciPadDelete, which names the same action in full, so it fits where
// space is tight, such as on a key. Replacing it with the longer text would need a check of the
// layout in both languages.
std::string L10n::sciPadDelLine() const { return s("DEL стр", "DEL ln"); }
// The arrows give the order in which the angle unit changes. A right angle is 90 in DEG, about
// 1.5708 in RAD and 100 in GRAD, which is why the text warns that lines with trigonometry get new
// answers: sin(90) is 1 in DEG but about 0.894 in RAD.
std::string L10n::sciDrgTip() const { return s("DEG → RAD → GRAD; строки с тригонометрией пересчитываются", "DEG → RAD → GRAD; lines with trigonometry are recalculated"); }
std::string L10n::sciPadClearAsk() const { return s("Очистить блокнот?", "Clear the notepad?"); }
std::string L10n::sciPadClear() const { return s("Очистить", "Clear"); }
std::string L10n::sciCancel() const { return s("Отмена", "Cancel"); }
// Documents several behaviours at once, so a change to any of them makes this text stale: editing
// a past line replaces its answer, a tap inserts, a long press opens a menu, and 200 lines are
// kept. The 200 is typed in both languages and is not taken from a constant.
std::string L10n::sciPadHint() const { return s("Выражения и ответы остаются строками. ▲▼ — выбрать прошлую строку, исправить её и пересчитать «=» (ответ строки заменится). Нажмите ответ — он встанет в выражение; долгое нажатие — меню строки. Блокнот хранит последние 200 строк.", "Expressions and answers stay as lines. ▲▼ select a past line: edit it and press «=» to recalculate (its answer is replaced). Tap an answer to insert it; long-press a line for its menu. The notepad keeps the last 200 lines."); }

// Scientific calculator: solver
std::string L10n::sciSolveNeedX() const { return s("SOLVE: в выражении нужна X (начало поиска — текущее X)", "SOLVE: the expression needs X (search starts at the current X)"); }

// Scientific calculator: answer format sheet
std::string L10n::sciFseTitle() const { return s("Формат ответа", "Answer format"); }
std::string L10n::sciFseDigits() const { return s("Знаков", "Digits"); }
// Describes display only: with Fix at 2 the value 3.14159 is shown as 3.14, but the stored number
// keeps its digits and later results are unaffected. Eng keeps the exponent a multiple of three,
// so 47000 is shown as 47·10³ and not 4.7·10⁴. For Sci the setting 0 stands for ten digits, not
// for none.
std::string L10n::sciFseNote() const { return s("Float — до N значащих цифр, Fix — N знаков после запятой, Sci — N значащих с порядком (0 — десять), Eng — порядок, кратный трём. Меняет вид всех строк блокнота, числа не округляет.", "Float — up to N significant digits, Fix — N decimals, Sci — N significant digits with exponent (0 means ten), Eng — exponent in steps of three. Changes how every line looks; the numbers are not rounded."); }

// Scientific calculator: angle, unit and constant sheets
std::string L10n::sciDrgTitle() const { return s("Перевод угла", "Angle conversion"); }
std::string L10n::sciDrgNote() const { return s("Переводится выделенное число, число перед курсором или Ans; результат встаёт на его место.", "Converts the selected number, the number before the cursor, or Ans; the result takes its place."); }
std::string L10n::sciConv() const { return s("Пересчёт единиц", "Unit conversion"); }
std::string L10n::sciConvNote() const { return s("Пересчитывается текущий ответ (или выражение в строке).", "Converts the current result (or the expression in the line)."); }
std::string L10n::sciConvNeedValue() const { return s("Сначала число или выражение", "Enter a number or expression first"); }
std::string L10n::sciConst() const { return s("Константы", "Constants"); }
// In the SI the five named constants have fixed values, so they carry no uncertainty; others, such
// as the gravitational constant, are measured and depend on the edition. Moving to a later CODATA
// set means updating both the edition named here and the values, while the five exact ones stay as
// they are.
std::string L10n::sciConstNote() const { return s("Значения CODATA 2018; c, e, h, k, N_A — точные по определению СИ.", "CODATA 2018 values; c, e, h, k, N_A are exact by the SI definition."); }

// Scientific calculator: history and key help
std::string L10n::sciHistory() const { return s("История", "History"); }
std::string L10n::sciHelp() const { return s("Справка по кнопкам", "Help on the keys"); }
std::string L10n::sciHelpSearch() const { return s("Найти кнопку: sin, nCr, STO…", "Find a key: sin, nCr, STO…"); }
// Explains two gestures: a tap puts a whole example into the input line, and a long press on a key
// gives a short hint. It has to agree with sciHistHint, where a tap on a history row inserts the
// answer, not the expression.
std::string L10n::sciHelpNote() const { return s("Нажмите пример — он встанет в строку ввода. Долгое нажатие на клавишу — краткая подсказка.", "Tap an example to put it into the input line. Long-press a key for a short hint."); }
std::string L10n::sciHistHint() const { return s("Нажмите строку — ответ встанет в выражение.\n? — справка по кнопкам.", "Tap a row to insert its answer.\n? — help on the keys."); }

// Engineering calculators: input errors shared by several tabs
std::string L10n::calcBad() const { return s("Не число или больше 32 бит", "Not a number or wider than 32 bits"); }
// The samples show the prefix notation: 10m is 0.01, 20u is 0.00002, 4k7 is 4700 and 100k is 100
// 000. The last sample in the Russian text ends in the Cyrillic letter that looks like k, so it
// tells users that this letter is accepted as well; the two letters have different codes even
// though they look alike.
std::string L10n::engBad() const { return s("Нужны числа: можно с приставками — 10m, 20u, 4k7, 100к", "Numbers expected; prefixes work — 10m, 20u, 4k7, 100k"); }

// Engineering calculators: groups, tab names, single-calculator titles
std::string L10n::calcGroupPeriph() const { return s("Периферия", "Peripherals"); }
std::string L10n::calcGroupTools() const { return s("Схема и анализ", "Circuit & analysis"); }
std::string L10n::calcGroupProto() const { return s("Числа и протоколы", "Numbers & protocols"); }
std::string L10n::calcTimer() const { return s("Таймер", "Timer"); }
std::string L10n::calcPwm() const { return s("ШИМ", "PWM"); }
std::string L10n::calcAdc() const { return s("АЦП", "ADC"); }
std::string L10n::calcClock() const { return s("Такты", "Clocks"); }
std::string L10n::calcReg() const { return s("Регистр", "Register"); }
std::string L10n::calcFault() const { return s("Отказ", "Fault"); }
std::string L10n::calcSched() const { return s("Задачи", "Tasks"); }
std::string L10n::calcBattery() const { return s("Батарейка", "Battery"); }
std::string L10n::calcDivider() const { return s("Делитель", "Divider"); }
std::string L10n::calcResistor() const { return s("Резистор", "Resistor"); }
std::string L10n::calcPullup() const { return s("Подтяжки I²C", "I²C pull-ups"); }
std::string L10n::calcXtal() const { return s("Кварц", "Crystal"); }
// Returned without s, since type and format names are the same in both languages. The other tab
// names around it pass through s even when the two texts differ by a single word.
std::string L10n::calcFloat() const { return "float / Q"; }
std::string L10n::calcI2cAddr() const { return s("Адрес I²C", "I²C address"); }
std::string L10n::calcSci() const { return s("Инженерный", "Scientific"); }
std::string L10n::bitsCalc() const { return s("Биты: Dec · Hex · Bin", "Bits: Dec · Hex · Bin"); }

// UART tab
std::string L10n::calcBus() const { return s("Частота шины, Гц", "Bus clock, Hz"); }
std::string L10n::calcBaud() const { return s("Скорость, бит/с", "Baud rate, bit/s"); }
// BRR packs a divider with a four-bit fraction: the low four bits are sixteenths and the rest is
// the whole part. For 625 = 0x271 the whole part is 0x27 = 39 and the fraction is 1, so the
// divider is 39 + 1/16 = 39.0625.
std::string L10n::calcFields() const { return s("Поля BRR", "BRR fields"); }
std::string L10n::calcReal() const { return s("Фактическая скорость", "Actual rate"); }
// The percentage compares the actual rate with the wanted one. At 36 MHz and 115200 bit/s the
// divider would be 312.5; rounding to 313 gives about 115 016 bit/s, an error of 0.16 %, well
// inside the 2 %. The warning is worded as a risk because the error of the other side adds to this
// one.
std::string L10n::calcRisky() const { return s("больше 2 % — приёмник на той стороне может ошибаться", "over 2 % — the receiver may misread"); }
// Names the bus because the same rate needs a different divider on each: for 9600 bit/s BRR is 72
// 000 000 / 9600 = 7500 on APB2 and 3750 on APB1. Using the wrong clock makes the port run at
// twice or half the wanted rate.
std::string L10n::calcUartNote() const { return s("У F1 USART1 на APB2 (72 МГц), USART2/3 — на APB1 (36 МГц). Раздел 16.2.", "On F1 USART1 is on APB2 (72 MHz), USART2/3 on APB1 (36 MHz). Section 16.2."); }

// Timer tab
std::string L10n::calcTimClock() const { return s("Частота таймера, Гц", "Timer clock, Hz"); }
std::string L10n::calcTarget() const { return s("Нужная частота, Гц", "Target frequency, Hz"); }
// One microsecond per count is convenient to read but coarse. At 72 MHz it needs PSC = 71, and a 1
// kHz period is then 1000 counts, ARR = 999. calcFinest is the label for the opposite choice, with
// the most counts per period.
std::string L10n::calcTick() const { return s("Тик 1 мкс", "1 µs tick"); }
// Favours the smallest prescaler that still lets the period fit in 16 bits. For 1 kHz from 72 MHz
// a period is 72 000 clocks, more than 65 536, so the clock is divided by 2: PSC = 1 and ARR = 35
// 999, giving 36 000 steps against 1000 with a 1 µs tick.
std::string L10n::calcFinest() const { return s("Наибольшее разрешение", "Finest resolution"); }
std::string L10n::calcError() const { return s("Погрешность", "Error"); }
std::string L10n::calcSteps() const { return s("шагов ШИМ", "PWM steps"); }
// PSC and ARR are 16-bit, so one period can last at most 65 536 · 65 536 = 4 294 967 296 timer
// clocks. At 72 MHz that is about 59.7 s, and a lower frequency cannot be made with these two
// registers alone. A target above the timer clock has no answer either.
std::string L10n::calcNoSolution() const { return s("Нет решения в 16 битах", "No 16-bit solution"); }
// The doubling is easy to miss: on F103 APB1 runs at 36 MHz because the 72 MHz clock is divided by
// 2, and since that divider is above 1 its timers get 2 · 36 = 72 MHz. Entering 36 MHz in the
// timer clock field would put the computed frequency off by a factor of two.
std::string L10n::calcTimerNote() const { return s("Таймеры на APB1 при делителе шины больше 1 тактируются удвоенной частотой: у F103 — 72 МГц. Раздел 13.", "APB1 timers run at twice the bus clock when its prescaler is above 1: 72 MHz on F103. Section 13."); }

// PWM tab
std::string L10n::pwmFtim() const { return s("Такт таймера, Гц", "Timer clock, Hz"); }
std::string L10n::pwmWantDuty() const { return s("Нужная скважность, %", "Target duty, %"); }
std::string L10n::pwmPick() const { return s("Без предделителя", "Without prescaler"); }
std::string L10n::pwmFreq() const { return s("Частота ШИМ", "PWM frequency"); }
std::string L10n::pwmDuty() const { return s("Скважность", "Duty cycle"); }
std::string L10n::pwmTick() const { return s("Тик счётчика", "Counter tick"); }
std::string L10n::pwmSteps() const { return s("Градаций", "Steps"); }
// CCR depends on ARR, so the value holds for the ARR shown and not in general. For 25 % at ARR =
// 3599 it is 0.25 · 3600 = 900; with ARR = 719 the same duty needs 180.
std::string L10n::pwmCcr() const { return s("CCR под скважность при этом ARR", "CCR for that duty at this ARR"); }
// The limit for CCR is one above ARR, not ARR itself: duty is CCR / (ARR + 1), so CCR = ARR + 1
// gives exactly 100 %. With ARR = 3599 a CCR of 3599 still leaves one low tick in each period and
// 3600 leaves none.
std::string L10n::pwmBad() const { return s("PSC и ARR — до 65 535, CCR — не больше ARR + 1", "PSC and ARR up to 65 535, CCR not above ARR + 1"); }
// The numbers follow from the first line: 72 MHz / 20 kHz = 3600 counts, hence ARR 3599; 720
// counts give 719 and 72 give 71. At 1 kHz it is 72 000 counts, so ARR would be 71 999, above the
// 16-bit limit of 65 535. Each register holds the count minus one, and dropping that one shifts
// every example. The \n separates the formulas from the explanation.
std::string L10n::pwmNote() const { return s("частота = f / ((PSC + 1) · (ARR + 1)),  скважность = CCR / (ARR + 1)\nПроизведение частоты на число градаций ограничено тактовой: при 72 МГц без деления 20 кГц — ARR 3599, 100 кГц — 719, 1 МГц — 71, а 1 кГц требует 71 999 — только с предделителем. Двигателю — 20 кГц, подсветке хватит 500 Гц. У TIM1/TIM8 выходы включает бит MOE. Раздел 13.5.", "frequency = f / ((PSC + 1) · (ARR + 1)),  duty = CCR / (ARR + 1)\nFrequency times resolution is bounded by the clock: at 72 MHz with no division 20 kHz needs ARR 3599, 100 kHz — 719, 1 MHz — 71, while 1 kHz needs 71 999 — prescaler only. Motors get 20 kHz, backlight is fine at 500 Hz. TIM1/TIM8 outputs need the MOE bit. Section 13.5."); }

// ADC tab
std::string L10n::calcPclk2() const { return s("PCLK2, Гц", "PCLK2, Hz"); }
std::string L10n::calcAdcDiv() const { return s("Делитель ADCPRE", "ADCPRE divider"); }
std::string L10n::calcSample() const { return s("Время выборки, тактов", "Sampling time, cycles"); }
std::string L10n::calcAdcTotal() const { return s("Всего тактов", "Total cycles"); }
std::string L10n::calcAdcTime() const { return s("Время преобразования", "Conversion time"); }
std::string L10n::calcAdcRate() const { return s("Предел частоты выборок", "Max sample rate"); }
std::string L10n::calcAdcNote() const { return s("Для высокоомного источника берут выборку подлиннее. Раздел 14.2.", "Use a longer sampling time for high-impedance sources. Section 14.2."); }

// Clocks tab
std::string L10n::calcHse() const { return s("Кварц HSE, Гц", "HSE crystal, Hz"); }
std::string L10n::calcSysclk() const { return s("Нужная SYSCLK, Гц", "Target SYSCLK, Hz"); }
std::string L10n::calcNoPlan() const { return s("Такую частоту от этого кварца точно не получить", "This frequency is not reachable exactly from this crystal"); }
std::string L10n::calcBuses() const { return s("Шины", "Buses"); }
std::string L10n::calcTimers() const { return s("Таймеры APB1 / APB2", "Timers APB1 / APB2"); }
// Flash is slower than the core, so the number of wait states rises with the clock. On F103 it is
// 0 up to 24 MHz, 1 up to 48 MHz and 2 up to 72 MHz. The setting has to be raised before the clock
// is, or the core may fetch wrong instructions.
std::string L10n::calcLatency() const { return s("Такты ожидания Flash", "Flash wait states"); }
// USB needs exactly 48 MHz, so a close value counts as a no. On F103 72 MHz / 1.5 gives 48, but 56
// MHz cannot, as 56 / 1.5 is about 37.3 and 56 / 1 is 56.
std::string L10n::calcUsbNo() const { return s("нет: частота не 48 МГц", "no: not 48 MHz"); }
std::string L10n::calcScale1() const { return s("нужен режим регулятора Scale 1", "regulator Scale 1 required"); }
// The two F4 plans lead to the same VCO output. From 8 MHz, M = 4 gives a 2 MHz input and N = 168
// gives 336 MHz; M = 8 gives 1 MHz and N = 336 gives 336 MHz again. The text says both are valid
// so that a reader comparing the calculator with section 6.6 does not take the difference for an
// error.
std::string L10n::calcClockNote() const { return s("Разделы 6 и 6.6. У F4 вход VCO 1…2 МГц, выход 100…432 МГц; калькулятор предпочитает 2 МГц — меньше дрожание. В разделе 6.6 — M = 8, N = 336 (вход 1 МГц): тоже верно.", "Sections 6 and 6.6. On F4 the VCO input is 1…2 MHz, output 100…432 MHz; the calculator prefers 2 MHz for lower jitter. Section 6.6 uses M = 8, N = 336 (1 MHz input): also valid."); }

// I²C / SPI tab
std::string L10n::calcApb1() const { return s("Частота шины APB, Гц", "APB clock, Hz"); }
std::string L10n::calcI2cSpeed() const { return s("Скорость I²C, Гц", "I²C speed, Hz"); }
std::string L10n::calcI2cStd() const { return s("Стандарт, 100 кГц", "Standard, 100 kHz"); }
std::string L10n::calcI2cFast() const { return s("Быстрый, 400 кГц", "Fast, 400 kHz"); }
// FREQ holds the APB clock as a whole number of megahertz, so 36 MHz is written as 36 and 4.5 MHz
// cannot be expressed. Two separate causes share this message, the bus clock and the speed, so it
// names both limits.
std::string L10n::calcI2cBad() const { return s("Недопустимо: FREQ — целые МГц от 2, скорость в пределе режима", "Not allowed: FREQ is whole MHz from 2, speed within the mode limit"); }
std::string L10n::calcSpiMax() const { return s("Не быстрее, Гц", "At most, Hz"); }
std::string L10n::calcSpiBits() const { return s("Передать бит", "Bits to send"); }
std::string L10n::calcSpiTime() const { return s("Время передачи", "Transfer time"); }
// SPI divides its bus clock by powers of two from 2 to 256, so there is a slowest speed as well as
// a fastest. From 72 MHz it is 72 000 000 / 256 = 281 250 Hz, and a request for at most 100 kHz
// cannot be met without lowering the bus clock.
std::string L10n::calcSpiBad() const { return s("Медленнее делителя 256 не бывает", "Nothing slower than divider 256"); }
// The frame is a ready figure for the bit count: 240 · 320 · 16 = 1 228 800. At 18 MHz it takes
// about 68 ms, which limits a display to roughly 14 full frames per second.
std::string L10n::calcBusNote() const { return s("I²C — раздел 17.3, SPI — раздел 18. Кадр 240 × 320 × 16 — 1 228 800 бит.", "I²C — section 17.3, SPI — section 18. A 240 × 320 × 16 frame is 1 228 800 bits."); }

// GPIO F1 tab
std::string L10n::calcGpioValue() const { return s("Значение регистра", "Register value"); }
std::string L10n::calcGpioPin() const { return s("Вывод", "Pin"); }
std::string L10n::calcGpioSet() const { return s("Задать вывод", "Set a pin"); }
// Each register covers eight pins, four bits apiece. The reset digit 4 is binary 0100: MODE = 00
// means input and CNF = 01 means floating. For pin 13 the register is the high one and the bits
// are (13 − 8) · 4 = 20 to 23, so the mask is 0xF << 20.
std::string L10n::calcGpioNote() const { return s("По 4 бита на вывод: MODE — младшие два, CNF — старшие. После сброса 0x44444444. Раздел 8.2.", "4 bits per pin: MODE is the low two, CNF the high two. Reset value 0x44444444. Section 8.2."); }

// Register tab
std::string L10n::calcRegSeries() const { return s("Серия", "Series"); }
std::string L10n::calcRegBlock() const { return s("Блок", "Block"); }
std::string L10n::calcRegValue() const { return s("Значение: 0x…, 0b… или десятичное", "Value: 0x…, 0b… or decimal"); }
std::string L10n::calcRegNoFields() const { return s("Полей в карте нет — регистр целиком", "No fields in the map — whole register"); }

// RTC tab
std::string L10n::rtcCounter() const { return s("Счётчик секунд (CNT)", "Seconds counter (CNT)"); }
std::string L10n::rtcIn() const { return s("Будильник через, с", "Alarm in, s"); }
std::string L10n::rtcAlarmAt() const { return "ALRH:ALRL"; }
std::string L10n::rtcDate() const { return s("Момент по UTC, если ноль — 1970", "UTC moment, if zero is 1970"); }
// The counter has 32 bits and counts seconds, so it wraps after 4 294 967 296 s, about 136 years.
// With zero taken as 1970, as in rtcDate, that falls in 2106.
std::string L10n::rtcWrap() const { return s("Оборот счётчика", "Counter wrap"); }
std::string L10n::rtcLow() const { return s("Младшая половина переходит через 0xFFFF", "Low half wraps past 0xFFFF"); }
// Reassures the user that a sum smaller than the counter is correct. With CNT = 0xFFFFFFF0 and an
// alarm in 32 s the sum is 0x00000010 modulo 2³², and the counter reaches that same value 32 s
// later after its own wrap.
std::string L10n::rtcWrapped() const { return s("сумма перешла через 2³² — так и надо", "the sum wrapped past 2³² — as intended"); }
std::string L10n::rtcSchedule() const { return s("Расписание", "Schedule"); }
std::string L10n::rtcMinute() const { return s("каждую минуту", "every minute"); }
std::string L10n::rtcHourly() const { return s("каждый час", "every hour"); }
std::string L10n::rtcDaily() const { return s("каждый день", "every day"); }
std::string L10n::rtcH() const { return s("Часы", "Hours"); }
std::string L10n::rtcM() const { return s("Минуты", "Minutes"); }
std::string L10n::rtcS() const { return s("Секунды", "Seconds"); }
// The Russian word is in the accusative case and in lower case, so that it can follow the verb in
// rtcMasks, "do not compare". As a heading of its own it would look wrong, unlike rtcH, rtcM and
// rtcS, which are capitalised labels.
std::string L10n::rtcDateField() const { return s("дату", "date"); }
std::string L10n::rtcBcd() const { return s("Поля в BCD (часы · минуты · секунды)", "Fields in BCD (hours · minutes · seconds)"); }
std::string L10n::rtcMasks() const { return s("Не сравнивать", "Masked out"); }
std::string L10n::rtcBadTime() const { return s("Часы 0…23, минуты и секунды 0…59", "Hours 0…23, minutes and seconds 0…59"); }
// A mask bit of 1 leaves its field out of the comparison. For every minute at :30 the date, hours
// and minutes are masked: 0x80000000 | 0x00800000 | 0x00008000 | 0x30 = 0x80808030. For every day
// at 07:15:00 only the date is: 0x80000000 | 0x07 << 16 | 0x15 << 8 = 0x80071500. The digits are
// BCD, so 15 minutes is 0x15 and not 0x0F.
std::string L10n::rtcNote() const { return s("ALRMAR = маски | BCD(ч) << 16 | BCD(м) << 8 | BCD(с)\nУ F4 будильник сравнивают с календарём, а поля исключают масками MSK1…MSK4 (биты 7, 15, 23, 31): каждую минуту в :30 — 0x80808030, каждый день в 07:15:00 — 0x80071500. Поля в BCD: 15 — это 0x15. У F1 будильник — такое же число секунд, как счётчик; переход через 2³² сумма делает сама. Раздел 12.6.", "ALRMAR = masks | BCD(h) << 16 | BCD(m) << 8 | BCD(s)\nOn F4 the alarm is compared with the calendar and fields are masked out with MSK1…MSK4 (bits 7, 15, 23, 31): every minute at :30 is 0x80808030, every day at 07:15:00 is 0x80071500. Fields are BCD: 15 is 0x15. On F1 the alarm is a seconds count like the counter itself; the sum wraps past 2³² by itself. Section 12.6."); }

// Fault tab
std::string L10n::faultBytes() const { return s("Три байта CFSR", "Three parts of CFSR"); }
std::string L10n::faultUsage() const { return s("Применение — UFSR, биты 31:16", "Usage — UFSR, bits 31:16"); }
// The bit range lets a reader cut the register by hand. For CFSR = 0x00008200 this part is 0x82:
// its bit 1 reports a precise bus error and its bit 7 says the address register is valid, while
// the usage and memory parts are both zero.
std::string L10n::faultBus() const { return s("Шина — BFSR, биты 15:8", "Bus — BFSR, bits 15:8"); }
std::string L10n::faultMem() const { return s("Память — MMFSR, биты 7:0", "Memory — MMFSR, bits 7:0"); }
std::string L10n::faultNone() const { return s("Ни один бит отказа не взведён", "No fault bit is set"); }
std::string L10n::faultAddr() const { return s("Адреса отказа", "Fault addresses"); }
std::string L10n::faultAddrOk() const { return s("верен — читайте регистр", "valid — read the register"); }
// The address registers keep a meaning only while their valid bit is set: bit 7 of CFSR for the
// memory address and bit 15 for the bus address. Without it the register may hold an old or
// unrelated value, so the text tells the reader to ignore it instead of showing a number to chase.
std::string L10n::faultAddrBad() const { return s("не верен — не смотрите", "not valid — ignore it"); }
// Order matters in the handler: flags stay set until cleared, and a further fault can add bits or
// change the address, so the registers are read before anything else runs. Clearing is done by
// writing 1 to a flag; writing 0 leaves it set, so writing back the value just read clears exactly
// the flags that were seen.
std::string L10n::faultNote() const { return s("Читайте оба регистра в самом начале обработчика HardFault: флаги копятся и сбрасываются записью единицы. Раздел 35.", "Read both registers first thing in the HardFault handler: flags are sticky and cleared by writing one. Section 35."); }

// Tasks tab
std::string L10n::schedSensor() const { return s("датчик", "sensor"); }
std::string L10n::schedControl() const { return s("регулятор", "control"); }
std::string L10n::schedDisplay() const { return s("экран", "display"); }
std::string L10n::schedAdd() const { return s("Добавить задачу", "Add a task"); }
// Both limits protect the analysis in schedNote. A task with more work than its period misses its
// deadline even with the processor to itself, since its load C / T is above 1. Work equal to the
// period is allowed: such a task takes the whole processor.
std::string L10n::schedBad() const { return s("У каждой задачи — работа больше нуля и не дольше периода", "Each task needs work above zero and not longer than its period"); }
std::string L10n::schedLoad() const { return s("Загрузка процессора", "CPU load"); }
std::string L10n::schedVerdict() const { return s("Итог", "Verdict"); }
std::string L10n::schedSure() const { return s("сроки держатся наверняка", "deadlines hold for sure"); }
// Differs from schedSure in how the result was reached. That text fits a load under the bound,
// where no more work is needed; this one fits a load above the bound where each response time
// still turned out to be within its period. Merging the two would hide that the second case has
// less room to spare.
std::string L10n::schedExact() const { return s("держатся — по точному расчёту", "hold — by exact analysis"); }
std::string L10n::schedMiss() const { return s("срок срывается", "a deadline is missed"); }
std::string L10n::schedResponse() const { return s("Время отклика в худшем случае", "Worst-case response time"); }
// R stands on both sides, so it is found by repetition. Take C / T of 1/4, 2/6 and 3/12. The load
// is 0.833, above the three-task bound of about 0.780. For the third task R runs 3, 6, 7, 9, 10
// and stays at 10, since 3 + ⌈10/4⌉·1 + ⌈10/6⌉·2 = 10. That is below 12, so the deadline holds
// although the bound is exceeded.
std::string L10n::schedNote() const { return s("R = C + Σ ⌈R / Tj⌉ · Cj\nПриоритет тем выше, чем короче период; срок равен периоду. Граница — достаточное условие: загрузка выше неё ещё не приговор, решает время отклика. Раздел 26.2.", "R = C + Σ ⌈R / Tj⌉ · Cj\nShorter period means higher priority; the deadline equals the period. The bound is sufficient, not necessary: above it the response time decides. Section 26.2."); }

// Battery tab
std::string L10n::batActiveI() const { return s("Ток в работе, А", "Active current, A"); }
std::string L10n::batActiveT() const { return s("Длительность работы, с", "Active time, s"); }
std::string L10n::batPeriod() const { return s("Период пробуждений, с", "Wake-up period, s"); }
std::string L10n::batSleepI() const { return s("Ток сна, А", "Sleep current, A"); }
// The one battery input in milliamp-hours; the currents are entered in amperes, so a factor of
// 1000 stands between them. A 1000 mAh cell at an average of 0.000105 A lasts 1 / 0.000105 ≈ 9524
// hours, a little over a year.
std::string L10n::batCapacity() const { return s("Ёмкость батареи, мА·ч", "Battery capacity, mAh"); }
std::string L10n::batAverage() const { return s("Средний ток", "Average current"); }
std::string L10n::batDuty() const { return s("Доля времени в работе", "Time spent active"); }
std::string L10n::batShare() const { return s("Доля заряда на пробуждения", "Charge spent on wake-ups"); }
std::string L10n::batLife() const { return s("Срок службы", "Battery life"); }
// Shows why a meter misleads: it averages a short window, not the whole period. With 20 mA for 50
// ms and 5 µA of sleep, a 100 ms window that catches the burst reads about 10 mA and one that
// misses it reads 5 µA, while with a 10 s period the true average is about 105 µA.
std::string L10n::batMeter() const { return s("Мультиметр 100 мс: попал / мимо", "Multimeter 100 ms: hit / miss"); }
// Worked through for 20 mA during 0.05 s every 10 s and 5 µA of sleep: t / T = 0.005, so the
// active part is 100 µA and the sleep part 4.975 µA, together about 105 µA. Some 95 % of the
// charge goes on wake-ups, so here shortening the active time helps far more than a lower sleep
// current.
std::string L10n::batNote() const { return s("Iср = Iраб · t / T + Iсна · (1 − t / T)\nСаморазряд и просадка ёмкости на морозе не учтены. Мультиметр настоящего среднего не покажет — мерить интегрированием или шунтом с осциллографом. Раздел 10.8.", "Iavg = Iact · t / T + Isleep · (1 − t / T)\nSelf-discharge and cold-weather capacity loss are not included. A multimeter never shows the true average — integrate, or use a shunt and a scope. Section 10.8."); }

// Divider tab
std::string L10n::divVin() const { return s("Входное напряжение, В", "Input voltage, V"); }
std::string L10n::divR1() const { return s("R1 — сверху, Ом", "R1 — top, Ω"); }
std::string L10n::divR2() const { return s("R2 — снизу, Ом", "R2 — bottom, Ω"); }
std::string L10n::divVref() const { return s("Опора АЦП, В", "ADC reference, V"); }
std::string L10n::divVout() const { return s("На входе АЦП", "At the ADC pin"); }
std::string L10n::divOver() const { return s("выше опоры: код упрётся в максимум, а выше питания — вход под угрозой", "above the reference: the code saturates; above the supply the pin is at risk"); }
std::string L10n::divCode() const { return s("Код, 12 бит", "Code, 12 bit"); }
std::string L10n::divCurrent() const { return s("Ток делителя, постоянно", "Divider current, always on"); }
std::string L10n::divSampling() const { return s("Успеет ли конденсатор выборки", "Will the sampling capacitor settle"); }
std::string L10n::divSource() const { return s("Сопротивление источника, R1 ∥ R2", "Source impedance, R1 ∥ R2"); }
std::string L10n::divNeed() const { return s("Нужное время выборки", "Sampling time needed"); }
std::string L10n::divMin() const { return s("Наименьшая годная выборка", "Smallest adequate setting"); }
std::string L10n::divNone() const { return s("не хватает и наибольшей", "even the longest is too short"); }
// The Russian form is the genitive singular, which goes with fractional numbers such as 1.5 and
// 7.5, the way F1 sampling times are given. It would be wrong after whole numbers like 15 or 28,
// so it is not a general word for cycles.
std::string L10n::divCycles() const { return s("такта", "cycles"); }
std::string L10n::divTooHigh() const { return s("уменьшите резисторы, поставьте конденсатор на вход или повторитель на операционном усилителе", "lower the resistors, add a capacitor at the pin, or buffer with an op-amp"); }
// The 2¹³ comes from settling to half a step of a 12-bit code, one part in 2¹³, and ln 2¹³ is
// about 9.01. For two 10 kΩ resistors the source is 5 kΩ: (5000 + 1000) · 8 pF · 9.01 ≈ 433 ns. At
// a 12 MHz ADC clock that is 5.2 cycles, so 1.5 is too short and 7.5 is enough.
std::string L10n::divNote() const { return s("tмин = (R1 ∥ R2 + 1 кОм) · 8 пФ · ln 2¹³\nМодель входа — та же, что на рисунке раздела 14.2. Признак нехватки времени: показания занижены и зависят от соседнего канала.", "tmin = (R1 ∥ R2 + 1 kΩ) · 8 pF · ln 2¹³\nThe input model matches the figure in section 14.2. The symptom of too short a time: readings come out low and depend on the previous channel."); }

// RC tab
std::string L10n::rcR() const { return s("R, Ом", "R, Ω"); }
std::string L10n::rcC() const { return s("C, Ф", "C, F"); }
std::string L10n::rcLevel() const { return s("Порог, % от установившегося", "Threshold, % of final value"); }
std::string L10n::rcCutoff() const { return s("Частота среза", "Cut-off frequency"); }
std::string L10n::rcTimeTo() const { return s("Время до порога", "Time to threshold"); }
// Both ends are excluded. At 100 % the formula takes the logarithm of zero, as the capacitor
// approaches the final value without reaching it, and at 0 % the time is simply zero.
std::string L10n::rcLevelBad() const { return s("порог — между 0 и 100 %", "threshold must be between 0 and 100 %"); }
// After five time constants 1 − e⁻⁵ ≈ 99.3 % of the final value is reached, which is the usual
// meaning of settled. With τ = 4 ms that is 20 ms. For 12-bit accuracy it is not enough: the
// divider note uses about nine.
std::string L10n::rcFive() const { return s("Пять τ — установилось", "Five τ — settled"); }
// The example checks out by hand: 40 kΩ · 100 nF = 4 ms, and −ln(1 − 0.7) ≈ 1.204, so the
// threshold is reached after about 4.8 ms. Doubling the capacitor doubles both times. The minus
// sign is needed because the logarithm of a number below one is negative.
std::string L10n::rcNote() const { return s("t = −τ · ln(1 − порог)\nЦепь сброса из раздела 61: подтяжка 40 кОм и 100 нФ дают τ = 4 мс и 4,8 мс до 0,7 питания — длительность сброса задаёт конденсатор. Та же формула — для антидребезга и фильтра на входе.", "t = −τ · ln(1 − threshold)\nThe reset network from section 61: a 40 kΩ pull-up and 100 nF give τ = 4 ms and 4.8 ms to 0.7 of the supply — the capacitor sets the reset length. The same formula covers debouncing and input filters."); }

// Resistor tab
std::string L10n::resSupply() const { return s("Питание, В", "Supply, V"); }
std::string L10n::resForward() const { return s("Падение на светодиоде, В", "LED forward voltage, V"); }
std::string L10n::resCurrent() const { return s("Нужный ток, А", "Target current, A"); }
std::string L10n::resBad() const { return s("Нужны числа, и падение должно быть меньше питания", "Numbers expected, and the forward voltage must be below the supply"); }
std::string L10n::resLed() const { return s("Резистор светодиода", "LED resistor"); }
std::string L10n::resExact() const { return s("Расчётное сопротивление", "Calculated resistance"); }
std::string L10n::resPick() const { return s("Номинал E24, не меньше", "E24 value, not below"); }
std::string L10n::resReal() const { return s("Ток с этим номиналом", "Current with that value"); }
std::string L10n::resPower() const { return s("Мощность на резисторе", "Power in the resistor"); }
std::string L10n::resAny() const { return s("Любое сопротивление, Ом", "Any resistance, Ω"); }
std::string L10n::resNearest() const { return s("Ближайший номинал", "Nearest value"); }
// Can differ from resNearest, which may lie on either side. For 250 Ω the nearest E24 value is
// 240, only 10 away, while the next one up is 270. Where a limit on current matters this is the
// one to take.
std::string L10n::resNearestUp() const { return s("Ближайший сверху", "Next value up"); }
std::string L10n::resNote() const { return s("R = (Uпит − Uсв) / I\nНоминал берётся не меньше расчётного: ток выйдет чуть ниже заданного, но не выше. Сколько тока вывод отдаёт без просадки уровня — в datasheet камня, в таблице характеристик выводов (раздел 39).", "R = (Vsupply − Vf) / I\nThe value is never below the calculated one, so the current ends up slightly lower, never higher. How much a pin can drive without losing its level is in the chip datasheet, I/O characteristics (section 39)."); }

// I²C pull-up tab
std::string L10n::pullVdd() const { return s("Питание шины, В", "Bus supply, V"); }
std::string L10n::pullCbus() const { return s("Ёмкость шины, Ф", "Bus capacitance, F"); }
std::string L10n::pullR() const { return s("Резистор на модуле, Ом", "Resistor per module, Ω"); }
std::string L10n::pullCount() const { return s("Модулей на шине", "Modules on the bus"); }
std::string L10n::pullRange() const { return s("Допустимая подтяжка", "Allowed pull-up"); }
std::string L10n::pullMin() const { return s("Не меньше — ток вывода 3 мА", "Not below — 3 mA sink current"); }
std::string L10n::pullMax() const { return s("Не больше — время фронта", "Not above — rise time"); }
// The two limits cross when the bus is heavy. At 3.3 V the lower one is (3.3 − 0.4) / 3 mA ≈ 967
// Ω. In fast mode the rise time is limited to 300 ns, so with 400 pF the upper one is 300 ns /
// (0.85 · 400 pF) ≈ 882 Ω, and no resistor satisfies both.
std::string L10n::pullImpossible() const { return s("границы разошлись: при такой ёмкости нужна меньшая скорость или буфер шины", "the limits do not meet: lower the speed or add a bus buffer"); }
std::string L10n::pullYours() const { return s("Что получилось на шине", "What the bus actually has"); }
std::string L10n::pullTotal() const { return s("Общая подтяжка", "Total pull-up"); }
std::string L10n::pullRise() const { return s("Фронт / предел", "Rise time / limit"); }
// A total that is too low comes from too many resistors in parallel, so the advice is to remove
// some and not to add. pullTooHigh is the opposite case, where the edge rises too slowly for the
// chosen speed.
std::string L10n::pullTooLow() const { return s("слишком мало — снимите лишние", "too low — remove some"); }
std::string L10n::pullTooHigh() const { return s("слишком много — фронт завален", "too high — the edge is too slow"); }
std::string L10n::pullOk() const { return s("годится", "fits"); }
// Equal resistors in parallel divide by their number: 4.7 kΩ / 3 ≈ 1.57 kΩ and 4.7 kΩ / 5 = 940 Ω,
// under the roughly 967 Ω needed at 3.3 V for a 3 mA output. The factor 0.85 is ln(0.7 / 0.3), the
// time an RC edge takes from 30 % to 70 % of the supply.
std::string L10n::pullNote() const { return s("tфр = 0,85 · R · C\nУ каждого готового модуля свои 4,7 кОм, на общей шине они включаются параллельно: три модуля — 1,57 кОм, пять — 940 Ом, уже меньше допустимого. Разделы 17.1 и 83.", "trise = 0.85 · R · C\nEvery breakout board carries its own 4.7 kΩ and they end up in parallel: three boards give 1.57 kΩ, five give 940 Ω — already below the limit. Sections 17.1 and 83."); }

// IWDG tab
std::string L10n::iwdgWant() const { return s("Нужный таймаут, с", "Target timeout, s"); }
// The drift works in both directions, and the dangerous one is a faster oscillator, which shortens
// the timeout. With a nominal 1 s and 10 % drift the watchdog may fire after 1 / 1.1 ≈ 0.91 s.
std::string L10n::iwdgTol() const { return s("Уход LSI, %", "LSI drift, %"); }
std::string L10n::iwdgReal() const { return s("Таймаут по номиналу", "Nominal timeout"); }
// For 1 s at 40 kHz with a prescaler of 32, RLR + 1 = 40 000 / 32 = 1250, so RLR is 1249. The same
// registers on F4 at 32 kHz give 1250 · 32 / 32 000 = 1.25 s, so settings cannot be carried from
// one family to the other unchanged.
std::string L10n::iwdgNote() const { return s("таймаут = (RLR + 1) · предделитель / LSI\nLSI — 40 кГц у F1 и 32 кГц у F4, и это номинал: генератор плывёт с температурой и от экземпляра к экземпляру. Кормить сторожа надо исходя из самого короткого таймаута. Раздел 12.", "timeout = (RLR + 1) · prescaler / LSI\nLSI is 40 kHz on F1 and 32 kHz on F4 — nominally: it drifts with temperature and from part to part. Feed the watchdog based on the shortest timeout. Section 12."); }

// LDO tab
std::string L10n::ldoVin() const { return s("Вход, В", "Input, V"); }
std::string L10n::ldoVout() const { return s("Выход, В", "Output, V"); }
std::string L10n::ldoIout() const { return s("Ток, А", "Current, A"); }
std::string L10n::ldoTamb() const { return s("Среда, °C", "Ambient, °C"); }
std::string L10n::ldoRth() const { return s("Rth, °C/Вт", "Rth, °C/W"); }
std::string L10n::ldoBad() const { return s("Вход должен быть выше выхода, ток — больше нуля", "Input must exceed output, current must be positive"); }
std::string L10n::ldoHeat() const { return s("Тепло", "Heat"); }
std::string L10n::ldoPower() const { return s("Рассеивается", "Dissipated"); }
// In a linear regulator the output current also flows through the input, so the efficiency is
// close to Vout / Vin whatever the load: 3.3 / 5 = 66 %, and 5 / 12 ≈ 42 %. The rest becomes the
// heat shown under ldoHeat.
std::string L10n::ldoEff() const { return s("КПД", "Efficiency"); }
std::string L10n::ldoTj() const { return s("Кристалл", "Junction"); }
std::string L10n::ldoOver() const { return s("выше предела 125 °C", "above the 125 °C limit"); }
std::string L10n::ldoMaxP() const { return s("Можно рассеять при этой среде", "Allowed at this ambient"); }
std::string L10n::ldoRthNeed() const { return s("Нужен тепловой путь не хуже", "Thermal path needed"); }
// With ambient above 125 °C the allowed power (125 − Tamb) / Rth is negative, so no thermal path
// helps and a resistance would make no sense. This text takes the place of a number in that case.
std::string L10n::ldoRthNone() const { return s("среда горячее предела кристалла", "ambient is hotter than the die limit"); }
// The numbering runs opposite to the divider tab: here R1 is the lower resistor and R2 the upper,
// while divR1 is the top and divR2 the bottom. Sharing labels or copying values between the two
// tabs by number would swap the resistors.
std::string L10n::ldoR1() const { return s("R1 (нижнее), Ом", "R1 (lower), Ω"); }
std::string L10n::ldoR2() const { return s("R2 (верхнее), Ом", "R2 (upper), Ω"); }
std::string L10n::ldoAdj() const { return s("Регулируемый: Uоп 1,25 В", "Adjustable: Vref 1.25 V"); }
std::string L10n::ldoAdjOut() const { return s("Выход", "Output"); }
std::string L10n::ldoSpread() const { return s("При ±2 % опоры", "With ±2 % reference"); }
std::string L10n::ldoDivI() const { return s("Ток делителя — минимальная нагрузка", "Divider current — minimum load"); }
std::string L10n::ldoDivP() const { return s("Постоянно греется", "Burned all the time"); }
// The figures follow the formula: (5 − 3.3) · 0.15 = 0.255 W, times 250 is about 64 °C above
// ambient, so 40 gives 104 °C. At 85 °C there are 40 °C left to the limit of 125, and 40 / 250 =
// 0.16 W. For 3.5 W the path is (125 − 40) / 3.5 ≈ 24.3 °C/W. Changing the limit or the ambient
// means redoing all of them.
std::string L10n::ldoNote() const { return s("Tj = Tокр + (Uвх − Uвых) · I · Rth\n5 → 3,3 В при 150 мА — 0,255 Вт: SOT-23 (250 °C/Вт) при 40 °C даёт 104 °C, а при 85 °C тянет лишь 0,16 Вт. 12 → 5 В при 500 мА — 3,5 Вт: без радиатора 257 °C, нужен путь не хуже 24,3 °C/Вт. Считать для самой жаркой среды. Разделы 55.2, 55.4.", "Tj = Tamb + (Vin − Vout) · I · Rth\n5 → 3.3 V at 150 mA is 0.255 W: SOT-23 (250 °C/W) at 40 °C gives 104 °C, and at 85 °C it can only take 0.16 W. 12 → 5 V at 500 mA is 3.5 W: 257 °C without a heatsink, a path of 24.3 °C/W or better is needed. Calculate for the hottest ambient. Sections 55.2, 55.4."); }

// Crystal tab
std::string L10n::xtalCl() const { return s("CL кварца, Ф", "Crystal CL, F"); }
std::string L10n::xtalCpar() const { return s("Cпар монтажа, Ф", "Stray Cpar, F"); }
// The capacitors follow from C = 2 · (CL − Cpar). With stray capacitance equal to CL that is zero,
// and above it negative, so there is no value to show. An example is CL = 4 pF with 5 pF of
// layout.
std::string L10n::xtalBad() const { return s("Паразитная ёмкость не меньше CL — конденсаторы не нужны вовсе", "Stray capacitance is not below CL — no capacitors at all"); }
std::string L10n::xtalCaps() const { return "C1 = C2"; }
std::string L10n::xtalC1() const { return s("C1, Ф", "C1, F"); }
std::string L10n::xtalC2() const { return s("C2, Ф", "C2, F"); }
std::string L10n::xtalYours() const { return s("Свои конденсаторы", "Your capacitors"); }
std::string L10n::xtalSeen() const { return s("CL, которую видит кварц", "CL the crystal sees"); }
// Applies when the load the crystal sees differs from its rating. Two 22 pF capacitors in series
// make 11 pF, and 5 pF of layout brings it to 16 pF; for a 12 pF crystal that is too much and the
// frequency falls below nominal.
std::string L10n::xtalMismatch() const { return s("не совпадает с паспортной — частота уйдёт", "differs from the datasheet value — the frequency will drift"); }
// Two equal capacitors in series count as half of one, hence C = 2 · (CL − Cpar). For 18 pF with 3
// to 5 pF of layout this gives 30 down to 26 pF, and for 12.5 pF with 5 pF it gives 15 pF. The
// quotation marks inside the texts are typographic, so they need no escaping in the literals.
std::string L10n::xtalNote() const { return s("CL = C1 · C2 / (C1 + C2) + Cпар\nДва конденсатора для кварца включены последовательно, к ним добавляется монтаж — 3…5 пФ. 18 пФ → 26–30 пФ; 12,5 пФ при 5 пФ монтажа → 15 пФ. Поставить 22 пФ на кварц с CL 12 пФ «как на всех схемах» — генератор уйдёт по частоте или не запустится на холодную. Разделы 130.4 и 174.", "CL = C1 · C2 / (C1 + C2) + Cpar\nThe two capacitors are in series as the crystal sees them, plus 3…5 pF of layout. 18 pF → 26–30 pF; 12.5 pF with 5 pF stray → 15 pF. Putting 22 pF on a 12 pF crystal “like every schematic” pulls the frequency or stops the oscillator from starting cold. Sections 130.4 and 174."); }

// Bit calculator tab
std::string L10n::calcDec() const { return s("Десятичное (можно со знаком: −1)", "Decimal (signed allowed: −1)"); }
// Shows the same word as calcDec in another base. A signed −1 entered there is 0xFFFFFFFF here
// when held in 32 bits, so every bit counts as set; the sign exists in the decimal reading and not
// in the bits.
std::string L10n::calcHex() const { return s("Шестнадцатеричное", "Hexadecimal"); }
std::string L10n::calcBin() const { return s("Двоичное", "Binary"); }
std::string L10n::calcSetBits() const { return s("Установлены биты", "Bits set"); }
std::string L10n::calcTapBits() const { return s("Нажмите на бит, чтобы переключить его", "Tap a bit to toggle it"); }

// SysTick tab
std::string L10n::stClock() const { return s("Такт ядра, Гц", "Core clock, Hz"); }
std::string L10n::stRate() const { return s("Прерываний в секунду", "Interrupts per second"); }
// Quotes what the CMSIS function does: if the reload value does not fit in 24 bits it returns 1
// before touching the timer, so no interrupt ever comes. At 72 MHz a rate of 4 Hz needs 18 000 000
// ticks, above 16 777 216, while 5 Hz needs 14 400 000 and fits.
std::string L10n::stTooLong() const { return s("Не помещается в 24 бита: SysTick_Config вернёт 1 и ничего не включит", "Does not fit in 24 bits: SysTick_Config returns 1 and enables nothing"); }
std::string L10n::stTicks() const { return s("Тактов в периоде", "Ticks per period"); }
std::string L10n::stPeriod() const { return s("Период", "Period"); }
std::string L10n::stRealRate() const { return s("Частота на деле", "Actual rate"); }
std::string L10n::stMax() const { return s("Самый долгий период при этом такте", "Longest period at this clock"); }
// LOAD is one less than the number of ticks because zero is counted too: 72 MHz / 1000 Hz = 72 000
// ticks, so LOAD is 71 999. The longest period is 2²⁴ = 16 777 216 ticks, which gives 233 ms at 72
// MHz and 99.9 ms at 168 MHz. CTRL = 7 is the sum of bits 0, 1 and 2 in the order named.
std::string L10n::stNote() const { return s("LOAD = такт / частота − 1\nСчётчик 24-разрядный: период не длиннее 16 777 216 тактов — 233 мс при 72 МГц, 99,9 мс при 168 МГц. Секундный тик так не получить; SysTick_Config об этом не кричит — просто возвращает 1. CTRL = 7 — ENABLE, TICKINT, CLKSOURCE. Раздел 7.4.", "LOAD = clock / rate − 1\nThe counter is 24-bit: a period is at most 16 777 216 ticks — 233 ms at 72 MHz, 99.9 ms at 168 MHz. A one-second tick is out of reach; SysTick_Config does not complain, it just returns 1. CTRL = 7 — ENABLE, TICKINT, CLKSOURCE. Section 7.4."); }

// CAN tab
std::string L10n::canClock() const { return s("Такт шины CAN, Гц", "CAN bus clock, Hz"); }
std::string L10n::canBitrate() const { return s("Скорость, бит/с", "Bit rate, bit/s"); }
std::string L10n::canPick() const { return s("Подбор", "Suggested timing"); }
// The clock divided by the bit rate has to split into a whole BRP and a whole number of quanta. 36
// MHz / 500 kbit/s = 72 = 9 · 8 works; 36 MHz / 700 kbit/s ≈ 51.43 does not, and rounding would
// leave an error in the rate.
std::string L10n::canNoFit() const { return s("Целого BRP нет: возьмите другой такт или скорость", "No integer BRP: change the clock or the bit rate"); }
std::string L10n::canQuanta() const { return s("Квантов в бите", "Quanta per bit"); }
std::string L10n::canReal() const { return s("Скорость на деле", "Actual bit rate"); }
std::string L10n::canSample() const { return s("Точка выборки", "Sample point"); }
std::string L10n::canManual() const { return s("Свои поля", "Your own fields"); }
// These are the real values, from 1 up, not register contents. The fields have 10, 4 and 3 bits
// and store the value minus one, so the upper ends are 1024, 16 and 8. Together with the fixed
// first quantum a bit can have from 3 to 25 quanta.
std::string L10n::canBad() const { return "BRP 1…1024, TS1 1…16, TS2 1…8"; }
// In the example 1 + 6 + 1 = 8 quanta, 36 MHz / (9 · 8) = 500 kbit/s, and the sample point is 7 /
// 8 = 87.5 %. In BTR the three fields hold 8, 5 and 0. The leading 1 is the synchronisation
// quantum, which has no field of its own and is easily left out of the sum.
std::string L10n::canNote() const { return s("скорость = такт / (BRP · (1 + TS1 + TS2))\nТочка выборки (1 + TS1) / кванты — около 87,5 %. В BTR все поля пишутся «значение минус один»: TS1 = 6 квантов — это 5 в регистре. 36 МГц и 500 кбит/с: BRP 9, TS1 6, TS2 1. Раздел 19.4.", "bit rate = clock / (BRP · (1 + TS1 + TS2))\nSample point (1 + TS1) / quanta — about 87.5 %. Every BTR field is written as “value minus one”: TS1 = 6 quanta is 5 in the register. 36 MHz and 500 kbit/s: BRP 9, TS1 6, TS2 1. Section 19.4."); }

// LoRa tab
std::string L10n::loraSf() const { return "SF, 7…12"; }
// The number is the count of check bits added to four data bits, so CR = 1 means 4/5 and CR = 4
// means 4/8. A larger value gives more protection and a longer packet. The text is the same in
// both languages and skips s.
std::string L10n::loraCr() const { return "CR, 1…4 (4/5…4/8)"; }
// The count includes the 13 bytes that LoRaWAN adds, so for 10 bytes of own data the value to
// enter is 23. Entering 10 would make the time on air too short, and the packets per hour too
// many.
std::string L10n::loraPayload() const { return s("Байт в пакете (с 13 служебными LoRaWAN)", "Bytes per packet (incl. 13 LoRaWAN overhead)"); }
std::string L10n::loraBad() const { return s("SF 7…12, CR 1…4, до 255 байт", "SF 7…12, CR 1…4, up to 255 bytes"); }
std::string L10n::loraTsym() const { return s("Символ", "Symbol time"); }
std::string L10n::loraSymbols() const { return s("Символов на данные", "Payload symbols"); }
std::string L10n::loraAir() const { return s("Время в эфире", "Time on air"); }
std::string L10n::loraPerHour() const { return s("Пакетов в час при 1 % эфира", "Packets per hour at 1 % duty"); }
std::string L10n::loraBitrate() const { return s("Скорость по данным", "Payload bit rate"); }
std::string L10n::loraLdro() const { return s("Оптимизация низкой скорости", "Low data rate optimisation"); }
// Symbol length is 2^SF / BW, so at 125 kHz SF10 lasts 8.19 ms and the option stays off, while
// SF11 lasts 16.38 ms and SF12 32.77 ms, which turn it on. With the option on each symbol carries
// two bits fewer, so both ends have to agree on it.
std::string L10n::loraOn() const { return s("включена — символ дольше 16 мс", "on — symbol longer than 16 ms"); }
std::string L10n::loraOff() const { return s("выключена", "off"); }
// For SF7 the symbol is 128 / 125 000 = 1.024 ms. The 23 bytes take 48 symbols and the preamble
// 12.25, so 60.25 · 1.024 ≈ 61.7 ms. One per cent of an hour is 36 s, and 36 / 0.0617 gives 583
// whole packets. For SF12 it is 33 + 12.25 symbols of 32.768 ms, 1.48 s, and 24 packets.
std::string L10n::loraNote() const { return s("символ = 2^SF / BW\nТа же формула, что в разделе 89: преамбула 8 + 4,25 символа, явный заголовок, CRC. 10 байт данных плюс 13 служебных на 125 кГц — 61,7 мс на SF7 и 1,48 с на SF12: 583 и 24 пакета в час при 1 % эфира.", "symbol = 2^SF / BW\nThe same formula as in section 89: 8 + 4.25 preamble symbols, explicit header, CRC. 10 data bytes plus 13 of LoRaWAN overhead at 125 kHz — 61.7 ms on SF7 and 1.48 s on SF12: 583 and 24 packets per hour at 1 % duty."); }

// Float and fixed-point tab
std::string L10n::fltRange() const { return s("вне диапазона", "out of range"); }
std::string L10n::fltValue() const { return s("Число или слово 0x…", "Number or 0x… word"); }
std::string L10n::fltWord() const { return s("Слово в памяти", "Word in memory"); }
std::string L10n::fltSign() const { return s("Знак", "Sign"); }
// The stored field is 127 above the true exponent, so small and large numbers both fit without a
// sign bit. For 1.0 the word is 0x3F800000 and the field is 127, exponent 0; for 0.1 the field is
// 123, exponent −4. Fields 0 and 255 are special and have their own texts below.
std::string L10n::fltExp() const { return s("Порядок (поле − 127)", "Exponent (field − 127)"); }
std::string L10n::fltMant() const { return s("Мантисса, 23 бита", "Mantissa, 23 bits"); }
std::string L10n::fltStored() const { return s("Хранится на деле", "Actually stored"); }
// The mantissa tells the two apart: zero means infinity, as in 0x7F800000, and anything else means
// NaN, as in 0x7FC00000. The exponent formula does not apply to this field, so 255 − 127 = 128 is
// not a usable exponent.
std::string L10n::fltSpecial() const { return s("порядок 255 — бесконечность или NaN", "exponent 255 — infinity or NaN"); }
// Applies when the exponent field is 0 and the mantissa is not. The leading 1 is dropped and the
// exponent is fixed at −126, so numbers go on shrinking towards zero but lose precision: the
// smallest, word 0x00000001, is 2⁻¹⁴⁹ and has one significant bit.
std::string L10n::fltDenormal() const { return s("денормализованное: без скрытой единицы", "denormal: no hidden one"); }
// The step depends on the size of the number, as the 23 mantissa bits scale with the exponent. At
// 1.0 it is 2⁻²³ ≈ 0.00000012, and at 16 777 216 = 2²⁴ it is 2, so adding 1 there changes nothing.
std::string L10n::fltUlp() const { return s("Шаг до соседнего float", "Step to the next float"); }
std::string L10n::fltFixed() const { return s("Фиксированная точка", "Fixed point"); }
// The fixed-point example drops the fraction: 3.3 · 65 536 = 216 268.8 becomes 216 268, and
// dividing back gives 3.29999. Rounding to nearest would give 216 269, so the text matches a plain
// cast in C. Q15 reaches from −1 to 32 767 / 32 768, so 1.0 itself does not fit, which is a case
// for fltRange.
std::string L10n::fltNote() const { return s("значение = (−1)^знак · 1,мантисса · 2^(порядок − 127)\nСкрытая единица не хранится: 24 значащих бита при 23 записанных. 0,1 в двоичном виде бесконечна и округлена вверх — хранится 0,100000001. Q15 — int16, число / 32768; Q16.16 — int32, число / 65536, шаг 0,0000153: 3,3 записывается как 216 268 и хранится 3,29999. Разделы 69.1 и 69.9.", "value = (−1)^sign · 1.mantissa · 2^(exponent − 127)\nThe hidden one is not stored: 24 significant bits with 23 written. 0.1 is infinite in binary and rounded up — 0.100000001 is stored. Q15 is int16, number / 32768; Q16.16 is int32, number / 65536, step 0.0000153: 3.3 becomes 216 268 and is stored as 3.29999. Sections 69.1 and 69.9."); }

// CRC tab
std::string L10n::crcText() const { return s("текст", "text"); }
std::string L10n::crcHex() const { return s("hex-байты", "hex bytes"); }
std::string L10n::crcInput() const { return s("Данные", "Data"); }
std::string L10n::crcBad() const { return s("Нужны пары шестнадцатеричных цифр: 31 32 33", "Expected pairs of hex digits: 31 32 33"); }
// The F1 and F4 CRC block takes whole 32-bit words, so a length that is not a multiple of four has
// to be filled up: 31 32 33 gets one zero byte and five bytes get three. The padding takes part in
// the result, so it differs from a CRC over the bare bytes, which is why the user is told.
std::string L10n::crcPadded() const { return s("дополнено нулями до слова — как в аппаратном блоке", "zero-padded to a word — as the hardware block sees it"); }
// Lists the parameters to compare when two results disagree. CRC-32/MPEG-2 and the CRC-32 of zip
// files share the polynomial 0x04C11DB7 and the initial value, yet differ in reflection and in the
// final XOR, so the same data gives different results. Word-wise input adds byte order as one more
// cause on a little-endian core.
std::string L10n::crcNote() const { return s("CRC = остаток от деления на полином\nПолином — лишь один из шести параметров: ширина, начальное значение, отражения входа и выхода, завершающее XOR. Аппаратный блок F1/F4 — CRC-32/MPEG-2: 0x04C11DB7, начальное 0xFFFFFFFF, без отражений, данные словами. «CRC не сошёлся» почти всегда означает другие параметры, а не ошибку в данных. Разделы 43.1 и 12.5.", "CRC = remainder of division by the polynomial\nThe polynomial is only one of six parameters: width, initial value, input and output reflection, final XOR. The F1/F4 hardware block is CRC-32/MPEG-2: 0x04C11DB7, initial 0xFFFFFFFF, no reflection, word-wise input. “CRC mismatch” almost always means different parameters, not corrupted data. Sections 43.1 and 12.5."); }

// I²C address tab
std::string L10n::i2cSeven() const { return s("Семибитный адрес", "Seven-bit address"); }
// The pattern 11110xx covers 0x78 to 0x7B, where the last two bits carry the top of a ten-bit
// address. A seven-bit device placed there would be confused with the first byte of ten-bit
// addressing.
std::string L10n::i2cHeader() const { return s("это заголовок десятибитного адреса (11110xx), устройству не годится", "this is the ten-bit header (11110xx), not usable for a device"); }
// Input for documentation that prints the address already shifted, with the direction bit in
// place. i2cBack labels the way back: 0xD0 >> 1 = 0x68, and 0xD1 gives 0x68 too, as the lowest bit
// only tells reading from writing.
std::string L10n::i2cEight() const { return s("Байт из документации (сдвинутый)", "Byte from a datasheet (shifted)"); }
std::string L10n::i2cBack() const { return s("Семибитный", "Seven-bit"); }
std::string L10n::i2cWrite() const { return s("Байт записи", "Write byte"); }
std::string L10n::i2cRead() const { return s("Байт чтения", "Read byte"); }
std::string L10n::i2cTen() const { return s("Десятибитный адрес", "Ten-bit address"); }
std::string L10n::i2cBad() const { return s("Семибитный — до 0x7F, десятибитный — до 0x3FF", "Seven-bit up to 0x7F, ten-bit up to 0x3FF"); }
std::string L10n::i2cHead() const { return s("Старт: заголовок + запись", "Start: header + write"); }
std::string L10n::i2cSecond() const { return s("Второй байт", "Second byte"); }
// Reading from a ten-bit device takes a second start: the full address goes out first with the
// write bit, and then the header alone is repeated with the read bit. The second address byte is
// not sent again. For 0x1A5 the sequence is F2, A5, a repeated start and F3.
std::string L10n::i2cRestart() const { return s("Повторный старт: заголовок + чтение", "Repeated start: header + read"); }
// Both examples follow the first line. 0x68 << 1 = 0xD0 for writing, and | 1 gives 0xD1 for
// reading. For 0x1A5 the top two bits are 01, so the header is 11110 01 0 = 0xF2, the low byte is
// 0xA5 and the read header is 0xF3. Drivers differ in which form they expect, so the address form
// has to be checked against the driver in use.
std::string L10n::i2cNote() const { return s("байт = адрес << 1 | направление\nПоловина проблем «датчик не отвечает» — путаница между семибитным адресом и уже сдвинутым: 0x68 и 0xD0 — одно устройство. Десятибитный — два байта, признак — старшие биты 11110: для 0x1A5 в линии F2, A5, потом F3 на чтение. Раздел 17.2.", "byte = address << 1 | direction\nHalf of all “sensor does not answer” cases are a mix-up between the seven-bit address and the shifted one: 0x68 and 0xD0 are the same device. Ten-bit is two bytes marked by the 11110 prefix: 0x1A5 goes out as F2, A5, then F3 for reading. Section 17.2."); }

namespace {

// Pairs each listed name with a pointer to the method of that name, so texts can be reached by
// name or in a loop. to_array takes the length from the rows, and naming L10nProperty lets each
// row be a plain braced pair. Nothing links a row to its definition but the compiler check that
// the method exists: a misspelt string compiles, and a new method gets no row by itself. A row
// holds no text, so the language is chosen when the method is called on an L10n object.
constexpr auto properties = std::to_array<L10nProperty>({
    {"appearance", &L10n::appearance},
    {"language", &L10n::language},
    {"parallelText", &L10n::parallelText},
    {"theme", &L10n::theme},
    {"themeSystem", &L10n::themeSystem},
    {"themeLight", &L10n::themeLight},
    {"themeDark", &L10n::themeDark},
    {"textSize", &L10n::textSize},
    {"mascotSetting", &L10n::mascotSetting},
    {"mascotSettingNote", &L10n::mascotSettingNote},
    {"mascotCornerLeft", &L10n::mascotCornerLeft},
    {"mascotCornerRight", &L10n::mascotCornerRight},
    {"mascotSize", &L10n::mascotSize},
    {"mascotSizeSmall", &L10n::mascotSizeSmall},
    {"mascotSizeMedium", &L10n::mascotSizeMedium},
    {"mascotSizeBig", &L10n::mascotSizeBig},
    {"about", &L10n::about},
    {"version", &L10n::version},
    {"lastUpdate", &L10n::lastUpdate},
    {"privacy", &L10n::privacy},
    {"rateApp", &L10n::rateApp},
    {"licenses", &L10n::licenses},
    {"navPdfFailed", &L10n::navPdfFailed},
    {"appTitle", &L10n::appTitle},
    {"parallelNote", &L10n::parallelNote},
    {"privacyShort", &L10n::privacyShort},
    {"makerPage", &L10n::makerPage},
    {"navPdf", &L10n::navPdf},
    {"navPdfMain", &L10n::navPdfMain},
    {"navPdfMainHint", &L10n::navPdfMainHint},
    {"navPdfRegs", &L10n::navPdfRegs},
    {"navPdfRegsHint", &L10n::navPdfRegsHint},
    {"switchToOtherLang", &L10n::switchToOtherLang},
    {"codeCopied", &L10n::codeCopied},
    {"remarkHomeAction", &L10n::remarkHomeAction},
    {"homeWhere", &L10n::homeWhere},
    {"remarkSectionAction", &L10n::remarkSectionAction},
    {"remarkOnSelection", &L10n::remarkOnSelection},
    {"remarkAction", &L10n::remarkAction},
    {"remarkCalcAction", &L10n::remarkCalcAction},
    {"remarkSandboxAction", &L10n::remarkSandboxAction},
    {"remarkNoBrowser", &L10n::remarkNoBrowser},
    {"versionWord", &L10n::versionWord},
    {"updatedWord", &L10n::updatedWord},
    {"continueReading", &L10n::continueReading},
    {"studied", &L10n::studied},
    {"trackAll", &L10n::trackAll},
    {"routes", &L10n::routes},
    {"navRoutesHint", &L10n::navRoutesHint},
    {"viewList", &L10n::viewList},
    {"viewTiles", &L10n::viewTiles},
    {"expandAll", &L10n::expandAll},
    {"collapseAll", &L10n::collapseAll},
    {"search", &L10n::search},
    {"calcSciTip", &L10n::calcSciTip},
    {"calc", &L10n::calc},
    {"settings", &L10n::settings},
    {"navTitle", &L10n::navTitle},
    {"navSearchHint", &L10n::navSearchHint},
    {"navRandomShort", &L10n::navRandomShort},
    {"navRandomHint", &L10n::navRandomHint},
    {"navTrainerHint", &L10n::navTrainerHint},
    {"navCalcHint", &L10n::navCalcHint},
    {"navSettingsHint", &L10n::navSettingsHint},
    {"bookmarks", &L10n::bookmarks},
    {"noBookmarks", &L10n::noBookmarks},
    {"navParts", &L10n::navParts},
    {"navMove", &L10n::navMove},
    {"navMoveLeft", &L10n::navMoveLeft},
    {"navMoveRight", &L10n::navMoveRight},
    {"mascotHint", &L10n::mascotHint},
    {"scrollLeft", &L10n::scrollLeft},
    {"scrollRight", &L10n::scrollRight},
    {"resumedHere", &L10n::resumedHere},
    {"toTop", &L10n::toTop},
    {"markStudied", &L10n::markStudied},
    {"studiedDone", &L10n::studiedDone},
    {"addBookmark", &L10n::addBookmark},
    {"removeBookmark", &L10n::removeBookmark},
    {"sectionToc", &L10n::sectionToc},
    {"findInSection", &L10n::findInSection},
    {"navPrev", &L10n::navPrev},
    {"navNext", &L10n::navNext},
    {"searchEverywhere", &L10n::searchEverywhere},
    {"prevMatch", &L10n::prevMatch},
    {"nextMatch", &L10n::nextMatch},
    {"noMatches", &L10n::noMatches},
    {"closeFind", &L10n::closeFind},
    {"inThisSection", &L10n::inThisSection},
    {"noSubsections", &L10n::noSubsections},
    {"trainerBySection", &L10n::trainerBySection},
    {"srcDownload", &L10n::srcDownload},
    {"fullSources", &L10n::fullSources},
    {"verifiedTitle", &L10n::verifiedTitle},
    {"appendices", &L10n::appendices},
    {"routeLevel", &L10n::routeLevel},
    {"routeTake", &L10n::routeTake},
    {"routeSkip", &L10n::routeSkip},
    {"routeDone", &L10n::routeDone},
    {"routesIntro", &L10n::routesIntro},
    {"searchHint", &L10n::searchHint},
    {"nothingFound", &L10n::nothingFound},
    {"inCode", &L10n::inCode},
    {"filterReset", &L10n::filterReset},
    {"filterAll", &L10n::filterAll},
    {"filterPart", &L10n::filterPart},
    {"trackWord", &L10n::trackWord},
    {"filterMcu", &L10n::filterMcu},
    {"searchTip", &L10n::searchTip},
    {"trainerPickSection", &L10n::trainerPickSection},
    {"trainerAllSections", &L10n::trainerAllSections},
    {"trainerMix", &L10n::trainerMix},
    {"trainerMixHint", &L10n::trainerMixHint},
    {"trainerNumbers", &L10n::trainerNumbers},
    {"trainerNumbersHint", &L10n::trainerNumbersHint},
    {"trainerTerms", &L10n::trainerTerms},
    {"trainerTermsHint", &L10n::trainerTermsHint},
    {"trainerPitfalls", &L10n::trainerPitfalls},
    {"trainerPitfallsHint", &L10n::trainerPitfallsHint},
    {"trainerRegs", &L10n::trainerRegs},
    {"trainerRegsHint", &L10n::trainerRegsHint},
    {"trainerCalc", &L10n::trainerCalc},
    {"trainerCalcHint", &L10n::trainerCalcHint},
    {"trainerCode", &L10n::trainerCode},
    {"trainerCodeHint", &L10n::trainerCodeHint},
    {"trainerFacts", &L10n::trainerFacts},
    {"trainerFactsHint", &L10n::trainerFactsHint},
    {"trainerOrder", &L10n::trainerOrder},
    {"trainerOrderHint", &L10n::trainerOrderHint},
    {"trainerFrames", &L10n::trainerFrames},
    {"trainerFramesHint", &L10n::trainerFramesHint},
    {"trainerBugs", &L10n::trainerBugs},
    {"trainerBugsHint", &L10n::trainerBugsHint},
    {"trainerOnlyRead", &L10n::trainerOnlyRead},
    {"trainerIntro", &L10n::trainerIntro},
    {"trainerNumberQuestion", &L10n::trainerNumberQuestion},
    {"trainerTermQuestion", &L10n::trainerTermQuestion},
    {"trainerRTermQuestion", &L10n::trainerRTermQuestion},
    {"trainerPitQuestion", &L10n::trainerPitQuestion},
    {"trainerRegQuestion", &L10n::trainerRegQuestion},
    {"trainerCalcQuestion", &L10n::trainerCalcQuestion},
    {"trainerCodeQuestion", &L10n::trainerCodeQuestion},
    {"trainerOrderQuestion", &L10n::trainerOrderQuestion},
    {"trainerBugQuestion", &L10n::trainerBugQuestion},
    {"trainerCodeArm", &L10n::trainerCodeArm},
    {"trainerCorrect", &L10n::trainerCorrect},
    {"trainerOrderRight", &L10n::trainerOrderRight},
    {"trainerOrderReset", &L10n::trainerOrderReset},
    {"trainerOpenSection", &L10n::trainerOpenSection},
    {"trainerNext", &L10n::trainerNext},
    {"trainerAgain", &L10n::trainerAgain},
    {"trainer", &L10n::trainer},
    {"sciModeComp", &L10n::sciModeComp},
    {"sciModePad", &L10n::sciModePad},
    {"sciModePadTip", &L10n::sciModePadTip},
    {"sciModeBase", &L10n::sciModeBase},
    {"sciModeBaseTip", &L10n::sciModeBaseTip},
    {"sciModeEqn", &L10n::sciModeEqn},
    {"sciCannotParse", &L10n::sciCannotParse},
    {"sciCopy", &L10n::sciCopy},
    {"sciRclPick", &L10n::sciRclPick},
    {"sciStoPick", &L10n::sciStoPick},
    {"sciFactRange", &L10n::sciFactRange},
    {"sciNoFraction", &L10n::sciNoFraction},
    {"sciSigned", &L10n::sciSigned},
    {"sciUnsigned", &L10n::sciUnsigned},
    {"sciOverflow", &L10n::sciOverflow},
    {"sciEqQuad", &L10n::sciEqQuad},
    {"sciEqCubic", &L10n::sciEqCubic},
    {"sciEqLin2", &L10n::sciEqLin2},
    {"sciEqLin3", &L10n::sciEqLin3},
    {"sciEqHint", &L10n::sciEqHint},
    {"sciEqBad", &L10n::sciEqBad},
    {"sciEqNone", &L10n::sciEqNone},
    {"sciEqRoots", &L10n::sciEqRoots},
    {"sciEqSolution", &L10n::sciEqSolution},
    {"sciPadNewLine", &L10n::sciPadNewLine},
    {"sciPadInsertAnswer", &L10n::sciPadInsertAnswer},
    {"sciPadInsertExpr", &L10n::sciPadInsertExpr},
    {"sciPadEdit", &L10n::sciPadEdit},
    {"sciPadDelete", &L10n::sciPadDelete},
    {"sciPadDelLine", &L10n::sciPadDelLine},
    {"sciDrgTip", &L10n::sciDrgTip},
    {"sciPadClearAsk", &L10n::sciPadClearAsk},
    {"sciPadClear", &L10n::sciPadClear},
    {"sciCancel", &L10n::sciCancel},
    {"sciPadHint", &L10n::sciPadHint},
    {"sciSolveNeedX", &L10n::sciSolveNeedX},
    {"sciFseTitle", &L10n::sciFseTitle},
    {"sciFseDigits", &L10n::sciFseDigits},
    {"sciFseNote", &L10n::sciFseNote},
    {"sciDrgTitle", &L10n::sciDrgTitle},
    {"sciDrgNote", &L10n::sciDrgNote},
    {"sciConv", &L10n::sciConv},
    {"sciConvNote", &L10n::sciConvNote},
    {"sciConvNeedValue", &L10n::sciConvNeedValue},
    {"sciConst", &L10n::sciConst},
    {"sciConstNote", &L10n::sciConstNote},
    {"sciHistory", &L10n::sciHistory},
    {"sciHelp", &L10n::sciHelp},
    {"sciHelpSearch", &L10n::sciHelpSearch},
    {"sciHelpNote", &L10n::sciHelpNote},
    {"sciHistHint", &L10n::sciHistHint},
    {"calcBad", &L10n::calcBad},
    {"engBad", &L10n::engBad},
    {"calcGroupPeriph", &L10n::calcGroupPeriph},
    {"calcGroupTools", &L10n::calcGroupTools},
    {"calcGroupProto", &L10n::calcGroupProto},
    {"calcTimer", &L10n::calcTimer},
    {"calcPwm", &L10n::calcPwm},
    {"calcAdc", &L10n::calcAdc},
    {"calcClock", &L10n::calcClock},
    {"calcReg", &L10n::calcReg},
    {"calcFault", &L10n::calcFault},
    {"calcSched", &L10n::calcSched},
    {"calcBattery", &L10n::calcBattery},
    {"calcDivider", &L10n::calcDivider},
    {"calcResistor", &L10n::calcResistor},
    {"calcPullup", &L10n::calcPullup},
    {"calcXtal", &L10n::calcXtal},
    {"calcFloat", &L10n::calcFloat},
    {"calcI2cAddr", &L10n::calcI2cAddr},
    {"calcSci", &L10n::calcSci},
    {"bitsCalc", &L10n::bitsCalc},
    {"calcBus", &L10n::calcBus},
    {"calcBaud", &L10n::calcBaud},
    {"calcFields", &L10n::calcFields},
    {"calcReal", &L10n::calcReal},
    {"calcRisky", &L10n::calcRisky},
    {"calcUartNote", &L10n::calcUartNote},
    {"calcTimClock", &L10n::calcTimClock},
    {"calcTarget", &L10n::calcTarget},
    {"calcTick", &L10n::calcTick},
    {"calcFinest", &L10n::calcFinest},
    {"calcError", &L10n::calcError},
    {"calcSteps", &L10n::calcSteps},
    {"calcNoSolution", &L10n::calcNoSolution},
    {"calcTimerNote", &L10n::calcTimerNote},
    {"pwmFtim", &L10n::pwmFtim},
    {"pwmWantDuty", &L10n::pwmWantDuty},
    {"pwmPick", &L10n::pwmPick},
    {"pwmFreq", &L10n::pwmFreq},
    {"pwmDuty", &L10n::pwmDuty},
    {"pwmTick", &L10n::pwmTick},
    {"pwmSteps", &L10n::pwmSteps},
    {"pwmCcr", &L10n::pwmCcr},
    {"pwmBad", &L10n::pwmBad},
    {"pwmNote", &L10n::pwmNote},
    {"calcPclk2", &L10n::calcPclk2},
    {"calcAdcDiv", &L10n::calcAdcDiv},
    {"calcSample", &L10n::calcSample},
    {"calcAdcTotal", &L10n::calcAdcTotal},
    {"calcAdcTime", &L10n::calcAdcTime},
    {"calcAdcRate", &L10n::calcAdcRate},
    {"calcAdcNote", &L10n::calcAdcNote},
    {"calcHse", &L10n::calcHse},
    {"calcSysclk", &L10n::calcSysclk},
    {"calcNoPlan", &L10n::calcNoPlan},
    {"calcBuses", &L10n::calcBuses},
    {"calcTimers", &L10n::calcTimers},
    {"calcLatency", &L10n::calcLatency},
    {"calcUsbNo", &L10n::calcUsbNo},
    {"calcScale1", &L10n::calcScale1},
    {"calcClockNote", &L10n::calcClockNote},
    {"calcApb1", &L10n::calcApb1},
    {"calcI2cSpeed", &L10n::calcI2cSpeed},
    {"calcI2cStd", &L10n::calcI2cStd},
    {"calcI2cFast", &L10n::calcI2cFast},
    {"calcI2cBad", &L10n::calcI2cBad},
    {"calcSpiMax", &L10n::calcSpiMax},
    {"calcSpiBits", &L10n::calcSpiBits},
    {"calcSpiTime", &L10n::calcSpiTime},
    {"calcSpiBad", &L10n::calcSpiBad},
    {"calcBusNote", &L10n::calcBusNote},
    {"calcGpioValue", &L10n::calcGpioValue},
    {"calcGpioPin", &L10n::calcGpioPin},
    {"calcGpioSet", &L10n::calcGpioSet},
    {"calcGpioNote", &L10n::calcGpioNote},
    {"calcRegSeries", &L10n::calcRegSeries},
    {"calcRegBlock", &L10n::calcRegBlock},
    {"calcRegValue", &L10n::calcRegValue},
    {"calcRegNoFields", &L10n::calcRegNoFields},
    {"rtcCounter", &L10n::rtcCounter},
    {"rtcIn", &L10n::rtcIn},
    {"rtcAlarmAt", &L10n::rtcAlarmAt},
    {"rtcDate", &L10n::rtcDate},
    {"rtcWrap", &L10n::rtcWrap},
    {"rtcLow", &L10n::rtcLow},
    {"rtcWrapped", &L10n::rtcWrapped},
    {"rtcSchedule", &L10n::rtcSchedule},
    {"rtcMinute", &L10n::rtcMinute},
    {"rtcHourly", &L10n::rtcHourly},
    {"rtcDaily", &L10n::rtcDaily},
    {"rtcH", &L10n::rtcH},
    {"rtcM", &L10n::rtcM},
    {"rtcS", &L10n::rtcS},
    {"rtcDateField", &L10n::rtcDateField},
    {"rtcBcd", &L10n::rtcBcd},
    {"rtcMasks", &L10n::rtcMasks},
    {"rtcBadTime", &L10n::rtcBadTime},
    {"rtcNote", &L10n::rtcNote},
    {"faultBytes", &L10n::faultBytes},
    {"faultUsage", &L10n::faultUsage},
    {"faultBus", &L10n::faultBus},
    {"faultMem", &L10n::faultMem},
    {"faultNone", &L10n::faultNone},
    {"faultAddr", &L10n::faultAddr},
    {"faultAddrOk", &L10n::faultAddrOk},
    {"faultAddrBad", &L10n::faultAddrBad},
    {"faultNote", &L10n::faultNote},
    {"schedSensor", &L10n::schedSensor},
    {"schedControl", &L10n::schedControl},
    {"schedDisplay", &L10n::schedDisplay},
    {"schedAdd", &L10n::schedAdd},
    {"schedBad", &L10n::schedBad},
    {"schedLoad", &L10n::schedLoad},
    {"schedVerdict", &L10n::schedVerdict},
    {"schedSure", &L10n::schedSure},
    {"schedExact", &L10n::schedExact},
    {"schedMiss", &L10n::schedMiss},
    {"schedResponse", &L10n::schedResponse},
    {"schedNote", &L10n::schedNote},
    {"batActiveI", &L10n::batActiveI},
    {"batActiveT", &L10n::batActiveT},
    {"batPeriod", &L10n::batPeriod},
    {"batSleepI", &L10n::batSleepI},
    {"batCapacity", &L10n::batCapacity},
    {"batAverage", &L10n::batAverage},
    {"batDuty", &L10n::batDuty},
    {"batShare", &L10n::batShare},
    {"batLife", &L10n::batLife},
    {"batMeter", &L10n::batMeter},
    {"batNote", &L10n::batNote},
    {"divVin", &L10n::divVin},
    {"divR1", &L10n::divR1},
    {"divR2", &L10n::divR2},
    {"divVref", &L10n::divVref},
    {"divVout", &L10n::divVout},
    {"divOver", &L10n::divOver},
    {"divCode", &L10n::divCode},
    {"divCurrent", &L10n::divCurrent},
    {"divSampling", &L10n::divSampling},
    {"divSource", &L10n::divSource},
    {"divNeed", &L10n::divNeed},
    {"divMin", &L10n::divMin},
    {"divNone", &L10n::divNone},
    {"divCycles", &L10n::divCycles},
    {"divTooHigh", &L10n::divTooHigh},
    {"divNote", &L10n::divNote},
    {"rcR", &L10n::rcR},
    {"rcC", &L10n::rcC},
    {"rcLevel", &L10n::rcLevel},
    {"rcCutoff", &L10n::rcCutoff},
    {"rcTimeTo", &L10n::rcTimeTo},
    {"rcLevelBad", &L10n::rcLevelBad},
    {"rcFive", &L10n::rcFive},
    {"rcNote", &L10n::rcNote},
    {"resSupply", &L10n::resSupply},
    {"resForward", &L10n::resForward},
    {"resCurrent", &L10n::resCurrent},
    {"resBad", &L10n::resBad},
    {"resLed", &L10n::resLed},
    {"resExact", &L10n::resExact},
    {"resPick", &L10n::resPick},
    {"resReal", &L10n::resReal},
    {"resPower", &L10n::resPower},
    {"resAny", &L10n::resAny},
    {"resNearest", &L10n::resNearest},
    {"resNearestUp", &L10n::resNearestUp},
    {"resNote", &L10n::resNote},
    {"pullVdd", &L10n::pullVdd},
    {"pullCbus", &L10n::pullCbus},
    {"pullR", &L10n::pullR},
    {"pullCount", &L10n::pullCount},
    {"pullRange", &L10n::pullRange},
    {"pullMin", &L10n::pullMin},
    {"pullMax", &L10n::pullMax},
    {"pullImpossible", &L10n::pullImpossible},
    {"pullYours", &L10n::pullYours},
    {"pullTotal", &L10n::pullTotal},
    {"pullRise", &L10n::pullRise},
    {"pullTooLow", &L10n::pullTooLow},
    {"pullTooHigh", &L10n::pullTooHigh},
    {"pullOk", &L10n::pullOk},
    {"pullNote", &L10n::pullNote},
    {"iwdgWant", &L10n::iwdgWant},
    {"iwdgTol", &L10n::iwdgTol},
    {"iwdgReal", &L10n::iwdgReal},
    {"iwdgNote", &L10n::iwdgNote},
    {"ldoVin", &L10n::ldoVin},
    {"ldoVout", &L10n::ldoVout},
    {"ldoIout", &L10n::ldoIout},
    {"ldoTamb", &L10n::ldoTamb},
    {"ldoRth", &L10n::ldoRth},
    {"ldoBad", &L10n::ldoBad},
    {"ldoHeat", &L10n::ldoHeat},
    {"ldoPower", &L10n::ldoPower},
    {"ldoEff", &L10n::ldoEff},
    {"ldoTj", &L10n::ldoTj},
    {"ldoOver", &L10n::ldoOver},
    {"ldoMaxP", &L10n::ldoMaxP},
    {"ldoRthNeed", &L10n::ldoRthNeed},
    {"ldoRthNone", &L10n::ldoRthNone},
    {"ldoR1", &L10n::ldoR1},
    {"ldoR2", &L10n::ldoR2},
    {"ldoAdj", &L10n::ldoAdj},
    {"ldoAdjOut", &L10n::ldoAdjOut},
    {"ldoSpread", &L10n::ldoSpread},
    {"ldoDivI", &L10n::ldoDivI},
    {"ldoDivP", &L10n::ldoDivP},
    {"ldoNote", &L10n::ldoNote},
    {"xtalCl", &L10n::xtalCl},
    {"xtalCpar", &L10n::xtalCpar},
    {"xtalBad", &L10n::xtalBad},
    {"xtalCaps", &L10n::xtalCaps},
    {"xtalC1", &L10n::xtalC1},
    {"xtalC2", &L10n::xtalC2},
    {"xtalYours", &L10n::xtalYours},
    {"xtalSeen", &L10n::xtalSeen},
    {"xtalMismatch", &L10n::xtalMismatch},
    {"xtalNote", &L10n::xtalNote},
    {"calcDec", &L10n::calcDec},
    {"calcHex", &L10n::calcHex},
    {"calcBin", &L10n::calcBin},
    {"calcSetBits", &L10n::calcSetBits},
    {"calcTapBits", &L10n::calcTapBits},
    {"stClock", &L10n::stClock},
    {"stRate", &L10n::stRate},
    {"stTooLong", &L10n::stTooLong},
    {"stTicks", &L10n::stTicks},
    {"stPeriod", &L10n::stPeriod},
    {"stRealRate", &L10n::stRealRate},
    {"stMax", &L10n::stMax},
    {"stNote", &L10n::stNote},
    {"canClock", &L10n::canClock},
    {"canBitrate", &L10n::canBitrate},
    {"canPick", &L10n::canPick},
    {"canNoFit", &L10n::canNoFit},
    {"canQuanta", &L10n::canQuanta},
    {"canReal", &L10n::canReal},
    {"canSample", &L10n::canSample},
    {"canManual", &L10n::canManual},
    {"canBad", &L10n::canBad},
    {"canNote", &L10n::canNote},
    {"loraSf", &L10n::loraSf},
    {"loraCr", &L10n::loraCr},
    {"loraPayload", &L10n::loraPayload},
    {"loraBad", &L10n::loraBad},
    {"loraTsym", &L10n::loraTsym},
    {"loraSymbols", &L10n::loraSymbols},
    {"loraAir", &L10n::loraAir},
    {"loraPerHour", &L10n::loraPerHour},
    {"loraBitrate", &L10n::loraBitrate},
    {"loraLdro", &L10n::loraLdro},
    {"loraOn", &L10n::loraOn},
    {"loraOff", &L10n::loraOff},
    {"loraNote", &L10n::loraNote},
    {"fltRange", &L10n::fltRange},
    {"fltValue", &L10n::fltValue},
    {"fltWord", &L10n::fltWord},
    {"fltSign", &L10n::fltSign},
    {"fltExp", &L10n::fltExp},
    {"fltMant", &L10n::fltMant},
    {"fltStored", &L10n::fltStored},
    {"fltSpecial", &L10n::fltSpecial},
    {"fltDenormal", &L10n::fltDenormal},
    {"fltUlp", &L10n::fltUlp},
    {"fltFixed", &L10n::fltFixed},
    {"fltNote", &L10n::fltNote},
    {"crcText", &L10n::crcText},
    {"crcHex", &L10n::crcHex},
    {"crcInput", &L10n::crcInput},
    {"crcBad", &L10n::crcBad},
    {"crcPadded", &L10n::crcPadded},
    {"crcNote", &L10n::crcNote},
    {"i2cSeven", &L10n::i2cSeven},
    {"i2cHeader", &L10n::i2cHeader},
    {"i2cEight", &L10n::i2cEight},
    {"i2cBack", &L10n::i2cBack},
    {"i2cWrite", &L10n::i2cWrite},
    {"i2cRead", &L10n::i2cRead},
    {"i2cTen", &L10n::i2cTen},
    {"i2cBad", &L10n::i2cBad},
    {"i2cHead", &L10n::i2cHead},
    {"i2cSecond", &L10n::i2cSecond},
    {"i2cRestart", &L10n::i2cRestart},
    {"i2cNote", &L10n::i2cNote},
});
// Stops the build when the number of rows changes, so a row lost in a merge or added without
// thought is noticed. Adding one row means raising the number to 488 in the same edit. It compares
// the count alone: a row listed twice in place of another, or a name paired with the wrong method,
// passes.
static_assert(properties.size() == 487);

}  // namespace

// The span is a view and copies nothing. It stays valid for the whole run because the array is a
// constant with static storage, and the const element type keeps callers from changing rows. The
// array has internal linkage through the unnamed namespace, so this function is how other source
// files get to it; they also need an L10n object to turn a row into text.
std::span<const L10nProperty> l10nProperties() { return properties; }
