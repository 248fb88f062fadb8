/*
 * Gives the sandbox its Russian and English wording, from one-word button labels to long tooltips.
 * An object carries only its language, set once by either constructor, and s() uses it to choose
 * between two texts. Fixed phrases are defined inline, while those that take an argument are only
 * declared here. The MOSFET and practicum text classes hold a SandboxL10n by value and pass their
 * own pairs through s(), so a change to its rule reaches them as well.
 */
#pragma once
// texts/: the sandbox's interface texts, the base table and one file per stand family.
// The sandbox's interface texts in Russian and English. Every member builds both
// forms and returns the chooser's pick; nothing is cached.
#include <cstdint>
#include <string>
#include <string_view>

#include "board/stand.h"
#include "l10n/l10n.h"

class SandboxL10n {
 public:
  // In lang(lang) the outer name is the member and the inner one the parameter, which hides the
  // member inside the parentheses.
  explicit SandboxL10n(Lang lang = Lang::ru) : lang(lang) {}
  explicit SandboxL10n(const L10n &l) : lang(l.lang) {}
  // Being const, it rules out assignment: an object can be copied but not given another language
  // later, and the same holds for a class that keeps one as a member.
  const Lang lang;

  // Russian for ru, English for anything else.
  std::string s(std::string_view ru, std::string_view en) const {
    // The chosen view is copied into an owning string before returning. Callers often pass
    // temporaries built with +, which die at the end of the calling expression, so returning a
    // view would leave it dangling.
    return std::string(lang == Lang::ru ? ru : en);
  }

  std::string sbIrqs(int64_t n) const;
  std::string sbMhz(int64_t mhz) const;
  std::string sbSeconds(std::string_view text) const;
  std::string sbErrAt(int64_t line) const;
  std::string sbConnectedTo(std::string_view name) const;
  // Asks the lab text classes first and falls back to a shared table; standHint follows the same
  // order, so a stand's name and hint should be added together.
  std::string standName(sandbox::Stand stand) const;
  std::string standHint(sandbox::Stand stand) const;

  // This member shares its name with the namespace. Lookup of a name before :: ignores functions,
  // so sandbox::Stand still means the namespace inside the class.
  std::string sandbox() const { return s("Лаборатория", "Lab"); }
  std::string sandboxNavHint() const {
    return s("Код на C для BluePill: светодиоды, кнопка, индикатор", "C code for a BluePill: LEDs, a button, a display");
  }
  std::string sbAdapter() const { return s("USB-UART адаптер", "USB-UART adapter"); }
  std::string sbAtLog() const { return s("AT-команды модулю", "AT commands to the module"); }
  std::string sbBaudHint() const { return s("скорость терминала", "terminal baud rate"); }
  std::string sbBoardSemantics() const {
    return s("Плата BluePill: светодиод PC13, светодиод PA8, кнопка PB12, семисегментный индикатор на PA0–PA7",
             "BluePill board: PC13 LED, PA8 LED, PB12 button, seven-segment display on PA0–PA7");
  }
  // Adjacent literals are joined with nothing between them, so the space before each closing quote
  // inside a sentence has to stay.
  std::string sbBtModel() const {
    return s("Упрощённая модель HC-05/HC-06: 9600 бод; пока телефон не подключён, модуль понимает AT, AT+NAME, "
             "AT+NAME?, AT+UART?, AT+VERSION?",
             "Simplified HC-05/HC-06 model: 9600 baud; while no phone is connected the module understands AT, "
             "AT+NAME, AT+NAME?, AT+UART?, AT+VERSION?");
  }
  std::string sbBusOff() const { return s("bus-off", "bus-off"); }
  std::string sbButton() const { return s("кнопка", "button"); }
  std::string sbCanEmpty() const { return s("Кадров пока нет", "No frames yet"); }
  std::string sbCanModeInit() const { return s("инициализация", "init"); }
  // By these numbers a node that only fails leaves the bus on its 32nd attempt: 31 · 8 = 248 is
  // still within the limit, 32 · 8 = 256 is above 255.
  std::string sbCanModel() const {
    return s("Ошибки шины — упрощённая модель: узел с неверной скоростью портит кадры, TEC +8 за попытку, bus-off при "
             "TEC > 255",
             "Bus errors are a simplified model: a node at the wrong speed corrupts frames, TEC +8 per attempt, "
             "bus-off at TEC > 255");
  }
  std::string sbCanModeNormal() const { return s("норма", "normal"); }
  std::string sbCanModeSleep() const { return s("сон", "sleep"); }
  std::string sbClear() const { return s("Очистить сообщения", "Clear messages"); }
  std::string sbClearShort() const { return s("Очистить", "Clear"); }
  std::string sbClock() const { return s("такт", "clock"); }
  std::string sbCollapse() const { return s("Свернуть", "Collapse"); }
  // The backslashes are doubled so that the user sees the characters \r\n instead of a real line
  // break in the label.
  std::string sbCrLf() const { return s("+ \\r\\n", "+ \\r\\n"); }
  std::string sbCursorTip() const {
    return s("Курсоры двигаются пальцем или мышью по экрану; без курсоров так сдвигается Position",
             "Drag on the screen to move a cursor; with cursors off this moves Position");
  }
  std::string sbDigitsOn1() const { return s("разряд горит при 1", "digit on at 1"); }
  std::string sbDisplay() const { return s("индикатор, общий катод", "display, common cathode"); }
  // The button is quoted by its label, so a new wording in sbReset has to be repeated here in both
  // languages.
  std::string sbEdited() const {
    return s("код изменён — нажмите «Сброс», чтобы залить заново", "code changed — press Reset to flash it again");
  }
  std::string sbEditorLabel() const { return s("Код программы (C)", "Program code (C)"); }
  std::string sbExamples() const { return s("Примеры", "Examples"); }
  std::string sbExpand() const { return s("Развернуть", "Expand"); }
  std::string sbFloating() const { return s("плавает!", "floating!"); }
  std::string sbForceTip() const {
    return s("Запустить развёртку сейчас, без условия", "Trigger right now, unconditionally");
  }
  std::string sbGenerator() const { return s("Генератор", "Generator"); }
  // Between 1.5 V and 1.7 V the input keeps its previous level. A signal rising to 1.6 V still
  // reads 0, while one falling to 1.6 V still reads 1.
  std::string sbGenPins() const {
    return s("Выходы: CH1 → PB0, CH2 → PB1. Вход МК — триггер Шмитта: 1 выше 1,7 В, 0 ниже 1,5 В",
             "Outputs: CH1 → PB0, CH2 → PB1. The MCU input is a Schmitt trigger: 1 above 1.7 V, 0 below 1.5 V");
  }
  // The doubling comes from the voltage divider. To put 1 V on a 50 Ω load through its own 50 Ω, a
  // generator must produce 2 V inside; a high-impedance input draws almost no current, so nothing
  // is dropped and the pin sees the full 2 V.
  std::string sbImpedTip() const {
    return s("HighZ — на выводе ровно то, что на экране генератора. Load (50 Ω) — генератор считает, что нагружен "
             "на 50 Ом, а вход МК высокоомный: на выводе вдвое больше",
             "HighZ — the pin gets exactly what the generator shows. Load (50 Ω) — the generator assumes a 50 Ω "
             "load, but the MCU input is high-impedance: the pin gets twice as much");
  }
  std::string sbLagging() const { return s("медленнее реального времени", "slower than real time"); }
  std::string sbLatches() const { return s("защёлок", "latches"); }
  std::string sbLedHigh() const { return s("горит при 1", "lit at 1"); }
  std::string sbLedLow() const { return s("горит при 0", "lit at 0"); }
  std::string sbLegendHigh() const { return s("выход 1", "out 1"); }
  std::string sbLegendIn() const { return s("вход", "input"); }
  std::string sbLegendLow() const { return s("выход 0", "out 0"); }
  std::string sbLine() const { return s("строка", "line"); }
  std::string sbLinked() const { return s("подключён", "connected"); }
  std::string sbLookAt() const { return s("На что смотреть", "What to look at"); }
  std::string sbManualTip() const { return s("Запустить пачку (Source = Manual)", "Start a burst (Source = Manual)"); }
  std::string sbMcu() const { return s("МК", "MCU"); }
  std::string sbMessage() const { return s("Сообщение", "Message"); }
  std::string sbMonitor() const { return s("Монитор шины CAN", "CAN bus monitor"); }
  // Quotes the label of sbRun, as sbNotRunning and sbScopeEmpty do, so renaming that button means
  // changing these texts as well.
  std::string sbNoMessages() const {
    return s("Нажмите «Запустить». Плату можно трогать: кнопка PB12 нажимается мышью или пальцем.",
             "Press Run. The board is live: press the PB12 button with the mouse or a finger.");
  }
  std::string sbNotConnected() const {
    return s("Не подключено — модуль ждёт (светодиод мигает часто)",
             "Not connected — the module is waiting (LED blinks fast)");
  }
  std::string sbNotRunning() const { return s("плата обесточена — нажмите «Запустить»", "the board is off — press Run"); }
  std::string sbPause() const { return s("Пауза", "Pause"); }
  std::string sbPhone() const { return s("Телефон", "Phone"); }
  std::string sbPhoneEmpty() const {
    return s("Подключите телефон — сообщения появятся здесь", "Connect the phone — messages appear here");
  }
  std::string sbPressHint() const { return s("нажмите", "press"); }
  std::string sbPullDown() const { return s("подтяжка ↓", "pull-down ↓"); }
  std::string sbPullUp() const { return s("подтяжка ↑", "pull-up ↑"); }
  std::string sbReset() const { return s("Сброс", "Reset"); }
  std::string sbResetTip() const {
    return s("Как кнопка RESET: программа заново с начала", "Like the RESET button: restart the program");
  }
  std::string sbRun() const { return s("Запустить", "Run"); }
  std::string sbScope() const { return s("Осциллограф", "Oscilloscope"); }
  std::string sbScopeEmpty() const {
    return s("Нажмите «Запустить» — сигнал появится на экране", "Press Run — the signal shows up on the screen");
  }
  std::string sbScopeSettings() const { return s("Все настройки", "All settings"); }
  std::string sbSend() const { return s("Отправить", "Send"); }
  std::string sbSensor() const { return s("датчик", "sensor"); }
  std::string sbSensorNode() const { return s("датчик t°", "t° sensor"); }
  std::string sbShifted() const { return s("сдвинуто", "shifted"); }
  // Unlike sbForceTip, which describes a sweep started at once, this one describes waiting for the
  // trigger condition and then stopping after one frame.
  std::string sbSingleTip() const {
    return s("Снять один кадр по следующему запуску и остановиться", "Capture one frame on the next trigger and stop");
  }
  std::string sbSpeed() const { return s("Скорость", "Speed"); }
  std::string sbStateError() const { return s("ошибка", "error"); }
  std::string sbStateHalted() const { return s("main() завершилась", "main() returned"); }
  std::string sbStateIdle() const { return s("стоит в пустом цикле", "in an empty loop"); }
  std::string sbStateOff() const { return s("плата обесточена", "board is off"); }
  // The wording is that of a paused program, whatever the member's name suggests; sbPause is the
  // command on the button, this is the state.
  std::string sbStateReady() const { return s("пауза", "paused"); }
  std::string sbStateRunning() const { return s("выполняется", "running"); }
  std::string sbStateSleep() const { return s("спит в __WFI", "sleeping in __WFI"); }
  // Describes a program held in a delay, and is not interchangeable with sbWaiting, which is the
  // plain word for waiting.
  std::string sbStateWaiting() const { return s("ждёт задержку", "in a delay"); }
  std::string sbStep() const { return s("Шаг", "Step"); }
  std::string sbStepTip() const { return s("Выполнить одну строку", "Run one line"); }
  std::string sbStop() const { return s("Стоп", "Stop"); }
  std::string sbStopTip() const {
    return s("Остановить программу и обесточить плату", "Stop the program and power the board off");
  }
  std::string sbSyncTip() const {
    return s("Sync — синхросигнал канала; его можно взять щупом (SYNC1/SYNC2) и запускать по нему развёртку",
             "Sync — the channel sync signal; probe it (SYNC1/SYNC2) and trigger on it");
  }
  std::string sbTermEmpty() const {
    return s("Здесь появится то, что МК передаст по USART1", "What the MCU sends over USART1 shows up here");
  }
  std::string sbTerminal() const { return s("Терминал (ПК)", "Terminal (PC)"); }
  std::string sbToTerminal() const { return s("→ терминал ниже", "→ terminal below"); }
  std::string sbTypeHere() const { return s("Текст для МК", "Text for the MCU"); }
  std::string sbWaiting() const { return s("ожидает", "waiting"); }
  std::string sbZoomIn() const { return s("Плату крупнее", "Enlarge the board"); }
  std::string sbZoomOut() const { return s("Плату мельче", "Shrink the board"); }
};
