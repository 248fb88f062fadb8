/*
 * Defines the Russian and English texts of four stands: the LED strip, the LCD1602, the servo and
 * the sonar. Each L5 line expands to one const member that hands both literals to t_.s and returns
 * the result, so the language depends on how the object was built and not on the call. standName
 * and standHint start from a sandbox::Stand, switch to the matching text member and give nullopt
 * for other stands. The members keep no state between calls, so their order does not matter.
 */
#include "sandbox/texts/lab5_texts.h"

// The expansion is a whole function definition, so a use takes no semicolon. Russian comes first;
// swapped arguments still compile and show the wrong language. A long text is several adjacent
// literals that join into one argument: a comma inside the quotes is harmless, but one between two
// pieces would count as an extra macro argument. The pieces join with nothing between them, so a
// space at a break has to sit inside the quotes.
#define L5(name, ru, en) \
  std::string SandboxLab5L10n::name() const { return t_.s(ru, en); }

// The text is built only for the stand that matches, then wrapped in the optional. Stand::servo,
// for example, goes to svName(), whose two forms are "Сервопривод" and "Servo".
std::optional<std::string> SandboxLab5L10n::standName(sandbox::Stand stand) const {
  switch (stand) {
    case sandbox::Stand::ledStrip: return lsName();
    case sandbox::Stand::lcd1602: return lcName();
    case sandbox::Stand::servo: return svName();
    case sandbox::Stand::sonar: return snName();
    // A stand added to the enum later also lands here, and having a default silences the usual
    // warning about an unhandled enumerator. A new stand of this class must therefore be added by
    // hand in both switches.
    default: return std::nullopt;
  }
}

// Keep the cases in step with standName, or a stand would get a name without a description.
std::optional<std::string> SandboxLab5L10n::standHint(sandbox::Stand stand) const {
  switch (stand) {
    case sandbox::Stand::ledStrip: return lsHint();
    case sandbox::Stand::lcd1602: return lcHint();
    case sandbox::Stand::servo: return svHint();
    case sandbox::Stand::sonar: return snHint();
    default: return std::nullopt;
  }
}

// Numbers in these texts are plain literals, so a changed timing or threshold has to be rewritten
// in both languages, with a decimal comma in Russian and a point in English. In the servo hint,
// read linearly, 1.5 ms is 90° for both kinds, while 1 ms is 0° on the standard one and 45° on the
// wide one. In the sonar hint 2·d/v gives about 5.8 ms for 1 m at 343 m/s.
L5(l5Model,
   "Модель стенда упрощена: тайминги и пороги — по типовым даташитам, без разброса партий. Числа подсказок "
   "проверены тестами модели",
   "The bench model is simplified: timings and thresholds follow typical datasheets, without batch spread. The hint "
   "numbers are checked by the model tests")

L5(lsName, "Адресные светодиоды", "Addressable LEDs")
L5(lsHint,
   "Восемь светодиодов WS2812B, SK6812 RGBW или SK6812WWA на одном проводе DIN (PA7). Бит — по ширине импульса, "
   "защёлка — пауза. Данные — SPI1 по схеме «100/110» или ногодрыгом; на панели — ширины импульсов, ток ленты, 5 В "
   "без сдвига уровня",
   "Eight WS2812B, SK6812 RGBW or SK6812WWA LEDs on a single DIN wire (PA7). A bit is the pulse width, the latch is "
   "a pause. Data via SPI1 with the \"100/110\" scheme or by bit-banging; the panel shows pulse widths, the strip "
   "current, 5 V without a level shifter")
L5(l5Type, "Тип", "Type")
L5(l5Supply, "Питание", "Supply")
L5(l5Shifted, "3,3 В / со сдвигом уровня", "3.3 V / with a level shifter")
L5(l5Raw5v, "5 В без сдвига уровня", "5 V without a level shifter")
L5(l5Frames, "Кадров принято", "Frames latched")
L5(l5Bits, "битов в последнем", "bits in the last")
L5(l5Widths, "Импульсы на DIN", "Pulses on DIN")
L5(l5Threshold, "порог", "threshold")
L5(l5Reset, "сброс", "reset")
L5(l5Current, "Ток ленты", "Strip current")
L5(l5Flips, "битов прочитано неверно", "bits misread")
L5(l5PerChannel, "(20 мА на канал при 255)", "(20 mA per channel at 255)")

L5(lcName, "LCD1602", "LCD1602")
L5(lcHint,
   "Символьный дисплей 16×2 на контроллере HD44780, 4 бита: RS PA0, E PA1, D4…D7 PA4…PA7. Инициализация «0x3, 0x3, "
   "0x3, 0x2», команды и их время, свои символы CGRAM, контраст",
   "A 16×2 character display on an HD44780 controller, 4-bit: RS PA0, E PA1, D4…D7 PA4…PA7. The \"0x3, 0x3, 0x3, "
   "0x2\" init, commands and their timing, custom CGRAM characters, contrast")
L5(l5Contrast, "Контраст", "Contrast")
L5(l5Backlight, "Подсветка", "Backlight")
L5(l5Green, "зелёная", "green")
L5(l5Blue, "синяя", "blue")
L5(l5Power, "Питание LCD", "LCD power")
L5(l5Cold, "включается с МК", "comes up with the MCU")
L5(l5Warm, "уже было: сброс только МК", "already on: MCU reset only")
L5(l5Mode, "Режим", "Mode")
L5(l5Done, "Принято команд и данных", "Commands and data accepted")
L5(l5Lost, "потеряно полубайтов", "nibbles lost")
L5(l5Bit, "бит", "bit")
L5(l5Line, "строка", "line")
L5(l5Lines, "строки", "lines")
L5(l5DisplayOn, "экран вкл.", "display on")
L5(l5DisplayOff, "экран выкл.", "display off")

L5(svName, "Сервопривод", "Servo")
L5(svHint,
   "Сервопривод на ШИМ 50 Гц: PA8, TIM1 CH1 или ногодрыг. Импульс 1…2 мс (или 0,5…2,5 мс у «широкого») — угол "
   "0…180°, скорость 0,1 с на 60°. Упор, дрожь при неверном периоде, ток",
   "A servo on 50 Hz PWM: PA8, TIM1 CH1 or bit-banging. A 1…2 ms pulse (0.5…2.5 ms for a \"wide\" one) is an angle "
   "of 0…180°, 0.1 s per 60°. The stop, jitter with a wrong period, the current")
L5(l5Kind, "Привод", "Servo")
L5(l5Std, "стандартный 1…2 мс", "standard 1…2 ms")
L5(l5Wide, "широкий 0,5…2,5 мс", "wide 0.5…2.5 ms")
L5(l5Pulse, "Импульс", "Pulse")
L5(l5Period, "Период", "Period")
L5(l5Angle, "Угол", "Angle")
L5(l5Target, "задано", "set")
L5(l5NoSignal, "нет сигнала — вал свободен", "no signal — the shaft is free")
L5(l5Stall, "упор", "at the stop")
L5(l5Jitter, "дрожит", "jitters")
L5(l5CurrentWord, "Ток", "Current")
L5(l5ServoWord, "сервопривод", "servo")

L5(snName, "Дальномер HC-SR04", "HC-SR04 range finder")
L5(snHint,
   "Ультразвуковой дальномер: TRIG PA0 (≥ 10 мкс), ECHO PA1 — длительность эха 2·d/v. Измерение опросом или "
   "захватом TIM2 CH2, поправка на температуру, нет эха — 38 мс",
   "An ultrasonic range finder: TRIG PA0 (≥ 10 µs), ECHO PA1 — the echo lasts 2·d/v. Measure by polling or with "
   "TIM2 CH2 capture, the temperature correction, no echo — 38 ms")
L5(l5Distance, "Расстояние", "Distance")
L5(l5Temp, "Температура", "Temperature")
L5(l5Target2, "Цель", "Target")
L5(l5Hard, "твёрдая, ровная", "hard, flat")
L5(l5Soft, "мягкая / наклонная", "soft / tilted")
L5(l5Module, "Модуль", "Module")
L5(l5Orig, "без эха — 38 мс", "no echo — 38 ms")
L5(l5Clone, "клон: без эха ECHO залипает", "clone: ECHO sticks without echo")
L5(l5Speed, "Скорость звука", "Speed of sound")
L5(l5Echo, "Эхо", "Echo")
L5(l5NoEcho, "нет эха — 38 мс", "no echo — 38 ms")
L5(l5Pings, "Посылок", "Pings")
L5(l5Trig, "последний TRIG", "last TRIG")
L5(l5Stuck, "ECHO залип в «1»", "ECHO stuck at \"1\"")
L5(l5Beyond, " — дальше 4 м", " — beyond 4 m")

L5(us, "мкс", "µs")
L5(ms, "мс", "ms")
L5(hz, "Гц", "Hz")
L5(amp, "А", "A")
L5(cm, "см", "cm")
L5(mps, "м/с", "m/s")
