/*
 * Builds the practicum's interface strings in both languages and lets t_ return one of them.
 * Counters are turned into decimal digits first and then joined into each wording, so word order
 * can differ between languages. Numbers are printed as given, which leaves their range to the
 * caller.
 */
#include "sandbox/texts/practicum_texts.h"


std::string PracticumL10n::prSolved(int64_t solved, int64_t all) const {
  const std::string k = std::to_string(solved), n = std::to_string(all);
  return t_.s("решено " + k + " из " + n, k + " of " + n + " solved");
}
std::string PracticumL10n::prNumber(int64_t number, int64_t all) const {
  const std::string k = std::to_string(number), n = std::to_string(all);
  return t_.s("задание " + k + " из " + n, "task " + k + " of " + n);
}
std::string PracticumL10n::prHintMore(int64_t next, int64_t count) const {
  const std::string k = std::to_string(next), n = std::to_string(count);
  return t_.s("Подсказка " + k + "/" + n, "Hint " + k + "/" + n);
}
std::string PracticumL10n::prSection(const std::string &ref) const {
  return t_.s("Раздел " + ref + " справочника", "Handbook section " + ref);
}
std::string PracticumL10n::prAbout() const {
  return t_.s("Короткие задания на стендах: проверка — по модели схемы, а не по угаданному числу.",
              "Short bench tasks: checked against the circuit model, not against a guessed number.");
}
std::string PracticumL10n::prAchieveNote() const {
  return t_.s("Настройте стенд ручками на панели и нажмите «Проверить» — схема будет посчитана заново.",
              "Set the bench up with the panel controls and press Check — the circuit is recomputed.");
}
std::string PracticumL10n::prCheck() const { return t_.s("Проверить", "Check"); }
std::string PracticumL10n::prChecking() const { return t_.s("Считаю модель…", "Computing…"); }
std::string PracticumL10n::prProgress(int64_t runs, int64_t boardMs) const {
  // Until a first run is counted there is nothing to report, so a zero or negative count gives the
  // bare waiting line and boardMs is ignored.
  if (runs <= 0) return t_.s("Идёт проверка…", "Checking…");
  // Integer division cuts the time to tenths without rounding: 2970 ms gives 2970 / 1000 = 2 and
  // 2970 % 1000 / 100 = 9, shown as 2.9. The % is applied before the / because they group left to
  // right. boardMs has to be non-negative for the two parts to join into one number.
  const std::string k = std::to_string(runs), sec = std::to_string(boardMs / 1000),
                    tenth = std::to_string(boardMs % 1000 / 100);
  // Seconds and tenths are joined separately because Russian writes a decimal comma and English a
  // point.
  return t_.s("Идёт проверка: прогон " + k + ", смоделировано " + sec + "," + tenth + " с работы платы",
              "Checking: run " + k + ", " + sec + "." + tenth + " s of board time simulated");
}
std::string PracticumL10n::prClose() const { return t_.s("Закрыть задание", "Close the task"); }
std::string PracticumL10n::prCodeNote() const {
  return t_.s("Исправьте программу в редакторе и нажмите «Проверить» — она будет запущена на свежей плате.",
              "Fix the program in the editor and press Check — it runs on a fresh board.");
}
std::string PracticumL10n::prDone() const { return t_.s("Решено", "Solved"); }
std::string PracticumL10n::prHint() const { return t_.s("Подсказка", "Hint"); }
std::string PracticumL10n::prMeasureNote() const {
  return t_.s("Измерьте на стенде и введите числа — их сравнят с моделью.",
              "Measure on the bench and enter the numbers — they are compared with the model.");
}
std::string PracticumL10n::prNotYet() const { return t_.s("Пока нет.", "Not yet."); }
std::string PracticumL10n::prOk() const { return t_.s("Решено.", "Solved."); }
std::string PracticumL10n::prReview() const { return t_.s("Разбор", "Review"); }
std::string PracticumL10n::prTitle() const { return t_.s("Практикум", "Practicum"); }
