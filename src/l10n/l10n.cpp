#include "l10n/l10n.h"

#include <initializer_list>

#include "base/numtext.h"

std::string_view langCode(Lang lang) { return lang == Lang::en ? "en" : "ru"; }

Lang langFromCode(std::string_view code) { return code == "en" ? Lang::en : Lang::ru; }

namespace {

std::string num(int64_t n) { return base::itos(n); }

enum class Form { one, few, many };

// Russian noun form after a number. The remainders are taken non-negative so that
// a negative count still picks a form rather than falling through.
Form russianForm(int64_t n) {
  const int64_t n10 = base::floorMod(n, 10);
  const int64_t n100 = base::floorMod(n, 100);
  if (n100 >= 11 && n100 <= 14) return Form::many;
  if (n10 == 1) return Form::one;
  if (n10 >= 2 && n10 <= 4) return Form::few;
  return Form::many;
}

std::string counted(int64_t n, Form f, std::string_view one, std::string_view few, std::string_view many) {
  return num(n) + " " + std::string(f == Form::one ? one : f == Form::few ? few : many);
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

}  // namespace

std::string L10n::outOf(int64_t done, int64_t total) const {
  return num(done) + s(" из ", " of ") + num(total);
}

std::string L10n::sectionsCount(int64_t n) const {
  if (isRu()) return counted(n, russianForm(n), "раздел", "раздела", "разделов");
  return num(n) + (n == 1 ? " section" : " sections");
}

std::string L10n::appendicesCount(int64_t n) const {
  if (isRu()) return counted(n, russianForm(n), "приложение", "приложения", "приложений");
  return num(n) + (n == 1 ? " appendix" : " appendices");
}

std::string L10n::pagesCount(int64_t n, bool exact) const {
  if (!exact) return "≈" + num(n) + s(" страниц", " pages");
  if (isRu()) return counted(n, russianForm(n), "страница", "страницы", "страниц");
  return num(n) + " pages";
}

std::string L10n::routeSteps(int64_t n) const {
  if (isRu()) return counted(n, russianForm(n), "шаг", "шага", "шагов");
  return num(n) + " steps";
}

std::string L10n::trackSections(int64_t n) const { return num(n) + s(" разд.", " sec."); }
std::string L10n::subsections(int64_t n) const { return num(n) + s(" подразд.", " sub."); }
std::string L10n::minutes(int64_t n) const { return num(n) + s(" мин", " min"); }
std::string L10n::routeNext(int64_t n) const { return s("Дальше — шаг ", "Next — step ") + num(n); }
std::string L10n::found(int64_t n) const { return s("Найдено: ", "Found: ") + num(n); }

std::string L10n::contentLangNote(int64_t translated, int64_t total) const {
  if (isRu())
    return "Язык меняет интерфейс и текст разделов. На английский переведено " + num(translated) + " из " +
           num(total) + " разделов, остальные открываются на русском.";
  return "This changes the interface and the section texts. " + num(translated) + " of " + num(total) +
         " sections are translated into English; the rest open in Russian.";
}

std::string L10n::trainerLearned(int64_t learned, int64_t total) const {
  return s("Выучено ", "Learned ") + num(learned) + s(" из ", " of ") + num(total);
}

std::string L10n::trainerDone(int64_t right, int64_t total) const {
  if (isRu()) return "Верно " + num(right) + " из " + num(total);
  return num(right) + " of " + num(total) + " correct";
}

std::string L10n::trainerWrong(std::string_view answer) const {
  return cat({isRu() ? "Неверно, правильно — " : "Wrong, the answer is ", answer});
}

std::string L10n::sciCopied(std::string_view text) const {
  return cat({isRu() ? "Скопировано: " : "Copied: ", text});
}

std::string L10n::sciStored(std::string_view name, std::string_view value) const {
  return cat({name, " = ", value});
}

std::string L10n::sciPadClearNote(int64_t n) const {
  if (isRu()) return "Строк будет удалено: " + num(n) + ". Ans, PreAns и память A–M останутся.";
  return "Lines to delete: " + num(n) + ". Ans, PreAns and memory A–M are kept.";
}

std::string L10n::sciPadRecalc(int64_t n) const { return s("Пересчитано строк: ", "Lines recalculated: ") + num(n); }

std::string L10n::calcUnreachable(int64_t limit) const {
  if (isRu()) return "Недостижимо: при передискретизации 16 предел — f/16 = " + num(limit) + " бит/с";
  return "Not reachable: with 16× oversampling the limit is f/16 = " + num(limit) + " bit/s";
}

std::string L10n::calcAdcOver(int64_t mhz) const {
  if (isRu()) return "ADCCLK выше предела " + num(mhz) + " МГц: числа будут неверными, а ошибки не будет";
  return "ADCCLK above the " + num(mhz) + " MHz limit: readings will be wrong with no error flagged";
}

std::string L10n::calcRegNote(std::string_view appendix) const {
  if (isRu()) return cat({"Поля и описания — из приложения ", appendix, ", то есть из заголовка производителя."});
  return cat({"Fields and descriptions come from appendix ", appendix, ", i.e. from the vendor header."});
}

std::string L10n::faultUnknown(std::string_view bits) const {
  if (isRu()) return cat({"Взведены биты, которых в CFSR нет (", bits, "), — проверьте, то ли число набрано"});
  return cat({"Bits that do not exist in CFSR are set (", bits, ") — check the number"});
}

std::string L10n::schedBound(int64_t n) const {
  if (isRu()) return "Граница Лю–Лейланда, задач: " + num(n);
  return "Liu–Layland bound for " + num(n) + " tasks";
}

std::string L10n::iwdgWorst(std::string_view percent) const {
  if (isRu()) return cat({"Если LSI быстрее на ", percent, " %"});
  return cat({"If LSI runs ", percent, " % fast"});
}

std::string L10n::iwdgTooLong(std::string_view limit) const {
  if (isRu()) return cat({"Не помещается: предел при этом LSI — ", limit, " с"});
  return cat({"Does not fit: the limit with this LSI is ", limit, " s"});
}

std::string L10n::crcBytes(int64_t n) const { return num(n) + s(" байт", " bytes"); }

std::string L10n::pwmNoFit(std::string_view arr) const {
  if (isRu()) return cat({"ARR ", arr, " не влезает в 16 бит — нужен предделитель"});
  return cat({"ARR ", arr, " does not fit in 16 bits — a prescaler is needed"});
}

std::string L10n::rtcHours(std::string_view hours) const {
  if (isRu()) return cat({"каждые ", hours, " ч — читать трижды"});
  return cat({"every ", hours, " h — read three times"});
}

std::string L10n::rtcYears(std::string_view years) const { return cat({years, isRu() ? " лет" : " years"}); }

std::string L10n::gpioKind(std::string_view kind, int64_t mhz) const {
  if (kind == "analog") return s("аналоговый вход", "analog input");
  if (kind == "floating") return s("плавающий вход", "floating input");
  if (kind == "pull") return s("вход с подтяжкой (направление — бит ODR)", "input with pull (direction by ODR bit)");
  if (kind == "reserved") return s("зарезервировано", "reserved");
  const std::string speed = num(mhz) + s(" МГц", " MHz");
  if (kind == "pp") return s("выход push-pull, ", "push-pull output, ") + speed;
  if (kind == "od") return s("выход open-drain, ", "open-drain output, ") + speed;
  if (kind == "af_pp") return s("альт. функция push-pull, ", "alternate push-pull, ") + speed;
  return s("альт. функция open-drain, ", "alternate open-drain, ") + speed;
}

namespace {

struct FaultEntry {
  std::string_view key, ru, en;
};

// In the order the lookup tries them.
constexpr FaultEntry faultTexts[] = {
    {"iaccviol",
     "Команда выбрана из области, где исполнение запрещено. Ищите переход по испорченному указателю на функцию или затёртый адрес возврата.",
     "An instruction was fetched from a no-execute region. Look for a jump through a corrupted function pointer or a smashed return address."},
    {"daccviol",
     "Чтение или запись по адресу, закрытому MPU. Адрес — в MMFAR, если взведён MMARVALID.",
     "A data access hit an address the MPU forbids. The address is in MMFAR if MMARVALID is set."},
    {"munstkerr",
     "Отказ доступа при возврате из исключения: стек к этому моменту испорчен или указатель стека уехал.",
     "Access violation while unstacking on exception return: the stack was corrupted or SP moved."},
    {"mstkerr",
     "Отказ доступа при входе в исключение: стек вышел за разрешённую область — обычно переполнение.",
     "Access violation while stacking on exception entry: the stack left its allowed region — usually an overflow."},
    {"lsperr",
     "Отказ при отложенном сохранении регистров FPU.",
     "Fault during lazy stacking of FPU registers."},
    {"mmarvalid",
     "В MMFAR лежит адрес, на котором случился отказ памяти.",
     "MMFAR holds the address that caused the memory fault."},
    {"ibuserr",
     "Ошибка шины при выборке команды: переход туда, где памяти нет.",
     "Bus error on an instruction fetch: a jump into memory that does not exist."},
    {"preciserr",
     "Точная ошибка шины: адрес в BFAR, а счётчик команд в кадре стека указывает на виновную команду. Типично — обращение к блоку, которого у этого камня нет.",
     "Precise bus error: the address is in BFAR and the stacked PC points at the faulting instruction. Typically an access to a peripheral this chip does not have."},
    {"impreciserr",
     "Неточная ошибка шины: она пришла позже виновной команды, счётчик команд в кадре показывает НЕ её, BFAR не действует. На время поиска отключите буфер записи — DISDEFWBUF в ACTLR, и ошибка станет точной.",
     "Imprecise bus error: it arrived after the faulting instruction, the stacked PC points elsewhere and BFAR is not valid. While hunting, set DISDEFWBUF in ACTLR to make it precise."},
    {"unstkerr",
     "Ошибка шины при возврате из исключения: указатель стека смотрит мимо ОЗУ.",
     "Bus error while unstacking: SP points outside RAM."},
    {"stkerr",
     "Ошибка шины при входе в исключение: стек ушёл за пределы ОЗУ — переполнение.",
     "Bus error while stacking: the stack ran out of RAM — an overflow."},
    {"bfarvalid",
     "В BFAR лежит адрес, на котором случилась ошибка шины.",
     "BFAR holds the address that caused the bus fault."},
    {"undefinstr",
     "Неопределённая команда: исполняются данные или затёртый код.",
     "Undefined instruction: data or overwritten code is being executed."},
    {"invstate",
     "Переход по адресу без признака Thumb — с чётным младшим битом. Указатель на функцию собран вручную без «| 1» или испорчено значение возврата.",
     "A branch to an address without the Thumb bit. A hand-made function pointer without \"| 1\", or a corrupted return value."},
    {"invpc",
     "Неверное значение возврата из исключения: стек испорчен внутри обработчика.",
     "Invalid exception return value: the stack was corrupted inside a handler."},
    {"nocp",
     "Обращение к сопроцессору, который не разрешён. Почти всегда — команда FPU без записи в CPACR: «SCB->CPACR |= 0xF << 20» до первого float. Раздел 4в.10.",
     "Access to a coprocessor that is not enabled. Almost always an FPU instruction without CPACR set: \"SCB->CPACR |= 0xF << 20\" before the first float. Section 4v.10."},
    {"unaligned",
     "Невыровненный доступ при включённой ловушке UNALIGN_TRP — указатель на слово с нечётным адресом.",
     "Unaligned access with UNALIGN_TRP enabled — a word pointer with an odd address."},
    {"divbyzero",
     "Деление на ноль при включённой ловушке DIV_0_TRP. Без ловушки отказа нет, а результат деления просто равен нулю.",
     "Division by zero with DIV_0_TRP enabled. Without the trap there is no fault and the quotient is just zero."},
    {"vecttbl",
     "Ошибка шины при чтении таблицы векторов: VTOR указывает не туда.",
     "Bus error while reading the vector table: VTOR points to the wrong place."},
    {"forced",
     "Отказ другого вида, поднятый до HardFault: его собственный обработчик выключен или не прошёл по приоритету. Настоящая причина — в CFSR.",
     "A configurable fault escalated to HardFault: its own handler is disabled or could not preempt. The real cause is in CFSR."},
    {"debugevt",
     "Событие отладки без отладчика — например, BKPT, оставленный в коде.",
     "A debug event with no debugger attached — e.g. a BKPT left in the code."},
};

}  // namespace

std::string L10n::faultText(std::string_view key) const {
  for (const FaultEntry &f : faultTexts)
    if (f.key == key) return s(f.ru, f.en);
  return std::string(key);
}
