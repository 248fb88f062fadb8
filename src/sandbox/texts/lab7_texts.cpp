/*
 * Holds the Russian and English texts of the TM1637, MAX7219, HX711 and NEC remote stands and
 * picks between them through t_.s. L7 lines generate the fixed texts; hxScripted is written out by
 * hand because it puts two run-time numbers into its sentence, formatted by sandbox_lab4::num from
 * the lab 4 panel header. standName and standHint map a sandbox::Stand to the generated members
 * and return an empty string for other stands, unlike the lab 5 and lab 6 classes, which return an
 * optional.
 */
#include "sandbox/texts/lab7_texts.h"

#include "sandbox/panels/lab4_panel.h"

// The argument order is member name, Russian, English, and the compiler cannot notice when the two
// texts are swapped. Since the expansion ends with the closing brace of the function, the lines
// below carry no semicolon. Texts that read the same in both languages, such as "CLK" or "DOUT",
// still need both arguments.
#define L7(name, ru, en) \
  std::string SandboxLab7L10n::name() const { return t_.s(ru, en); }

// The result is a plain string, so a caller has to test empty() to learn that the stand is not one
// of these four. Stand::hx711, for example, gives "Весы HX711" or "HX711 scales".
std::string SandboxLab7L10n::standName(sandbox::Stand stand) const {
  switch (stand) {
    case sandbox::Stand::tm1637: return tmName();
    case sandbox::Stand::max7219: return mxName();
    case sandbox::Stand::hx711: return hxName();
    case sandbox::Stand::irNec: return irName();
    // Builds an empty std::string. A stand newly added to the enum also ends here without a build
    // error, so extend both switches together.
    default: return {};
  }
}

// Covers the same stands as standName; a case missing from only one of them would leave a name
// with a blank description, or the reverse.
std::string SandboxLab7L10n::standHint(sandbox::Stand stand) const {
  switch (stand) {
    case sandbox::Stand::tm1637: return tmHint();
    case sandbox::Stand::max7219: return mxHint();
    case sandbox::Stand::hx711: return hxHint();
    case sandbox::Stand::irNec: return irHint();
    default: return {};
  }
}

// Derived figures to keep consistent when editing. In tmModel 10 kΩ · 100 pF is 1 µs, and reaching
// 0.7·VDD takes ln(1/0.3) ≈ 1.2 times that, hence 1.2 µs, which tmCapsOn repeats. In hxModel 1
// mV/V × 128 × 2^24 is about 2 147 484 counts for 5 kg, or 429.5 per gram, and halving the gain to
// 64 halves it. The bridge offset of −128 849 counts therefore equals about −300 g, the part that
// the tare has to remove.
L7(tmName, "Индикатор TM1637", "TM1637 display")
L7(tmHint,
   "Четыре разряда с двоеточием на TM1637: CLK — PB6, DIO — PB7, открытый сток, подтяжки 10 кОм и 100 пФ на модуле. "
   "Свой двухпроводный обмен (не I²C): старт/стоп, младший бит первым, ACK на девятом такте, команды 0x40, 0xC0 + "
   "адрес, 0x88 | яркость",
   "Four digits with a colon on a TM1637: CLK on PB6, DIO on PB7, open drain, 10 kΩ pull-ups and 100 pF on the "
   "module. Its own two-wire protocol (not I²C): start/stop, LSB first, an ACK on the ninth clock, commands 0x40, "
   "0xC0 + address, 0x88 | brightness")
L7(tmCaps, "Конденсаторы", "Capacitors")
L7(tmCapsOn, "100 пФ (≈ 1,2 мкс)", "100 pF (≈ 1.2 µs)")
L7(tmCapsOff, "нет (≈ 0,25 мкс)", "none (≈ 0.25 µs)")
L7(tmShown, "На индикаторе", "On the display")
L7(tmOff, "выключен", "off")
L7(tmBright, "Яркость", "Brightness")
L7(tmGrid, "Регистры 0…5", "Registers 0…5")
L7(tmStats, "Кадров / байтов с ACK", "Frames / bytes with ACK")
L7(tmLost, "Потеряно тактов / неизвестных команд", "Lost clocks / unknown commands")
L7(tmClkMin, "Самый короткий CLK = 1", "Shortest CLK = 1")
L7(tmTrace, "CLK и DIO в последнем кадре", "CLK and DIO in the last frame")
L7(tmNoFrame, "кадров ещё не было", "no frames yet")
L7(tmModel,
   "Модель: отпущенная линия поднимается до «1» через ≈ 1,2 мкс (10 кОм · 100 пФ, до 0,7·VDD), прижимается сразу. "
   "Бит — по подъёму CLK, младший первым; ACK — DIO в «0» со спада 8-го такта до спада 9-го. Неизвестный первый байт "
   "кадра пропускается",
   "Model: a released line reaches \"1\" after ≈ 1.2 µs (10 kΩ · 100 pF, up to 0.7·VDD) and is pulled down at once. "
   "A bit is read on the CLK rise, LSB first; the ACK holds DIO at \"0\" from the fall of clock 8 to the fall of "
   "clock 9. An unknown first byte of a frame is ignored")

L7(mxName, "Матрица MAX7219", "MAX7219 matrix")
L7(mxHint,
   "Матрица 8×8 на MAX7219, по желанию каскад из 4 модулей (32×8): SPI1 — DIN PA7, CLK PA5, LOAD PA4. Слово 16 бит "
   "(адрес + данные), защёлка по подъёму LOAD; decode, яркость, scan limit, shutdown, display test",
   "An 8×8 matrix on a MAX7219, optionally a chain of 4 modules (32×8): SPI1 — DIN PA7, CLK PA5, LOAD PA4. A 16-bit "
   "word (address + data), latched on the LOAD rise; decode, intensity, scan limit, shutdown, display test")
L7(mxCascade, "Модулей", "Modules")
L7(mxOne, "1 (8×8)", "1 (8×8)")
L7(mxFour, "4 (32×8)", "4 (32×8)")
L7(mxRegs, "Регистры модуля 0", "Module 0 registers")
L7(mxRows, "Строки 1…8", "Rows 1…8")
L7(mxStats, "Защёлок / слов / ранних LOAD", "Latches / words / early LOADs")
L7(mxClk, "CLK", "CLK")
L7(mxBitbang, "ногодрыг", "bit-bang")
L7(mxShifted, "Бит после защёлки", "Bits since the latch")
L7(mxModel,
   "Модель: бит — по подъёму CLK (режим 0), 16 бит на модуль, каскад — общий сдвиговый регистр, защёлка по подъёму "
   "LOAD. После включения: shutdown, scan limit 0, decode 0, яркость 0. CLK выше 10 МГц теряет бит. Строка — регистр "
   "1…8, бит 7 — левый столбец",
   "Model: a bit on the CLK rise (mode 0), 16 bits per module, a chain is one long shift register, latched on the "
   "LOAD rise. After power-up: shutdown, scan limit 0, decode 0, intensity 0. CLK above 10 MHz drops a bit. A row is "
   "register 1…8, bit 7 is the left column")

L7(hxName, "Весы HX711", "HX711 scales")
L7(hxHint,
   "Тензодатчик 5 кг и АЦП HX711: DOUT — PB0, PD_SCK — PB1. 24 бита в дополнительном коде, 25/26/27 импульсов "
   "выбирают канал и усиление, PD_SCK в «1» дольше 60 мкс — отключение. Ручки — масса и шум; тару делает программа, "
   "вывод — в терминал",
   "A 5 kg load cell and an HX711 ADC: DOUT on PB0, PD_SCK on PB1. 24 bits of two’s complement, 25/26/27 pulses pick "
   "the channel and gain, PD_SCK high for over 60 µs powers it down. Knobs for mass and noise; the program does the "
   "tare, output goes to the terminal")
L7(hxMass, "Масса", "Mass")
L7(hxNoise, "Шум", "Noise")
L7(hxNoiseLow, "тихо", "quiet")
L7(hxNoiseMid, "сквозняк", "draught")
L7(hxNoiseHigh, "вибрация", "vibration")
L7(hxRate, "Скорость", "Rate")
L7(hxRate10, "10 Гц", "10 Hz")
L7(hxRate80, "80 Гц", "80 Hz")
L7(hxState, "DOUT", "DOUT")
L7(hxReady, "готово", "ready")
L7(hxBusy, "преобразование", "converting")
L7(hxDown, "отключён", "powered down")
L7(hxLast, "Последнее чтение", "Last read")
L7(hxNext, "Следующее преобразование", "Next conversion")
L7(hxStats, "Чтений / до готовности / отключений / ошибок", "Reads / not ready / power-downs / errors")
L7(hxPulse, "Длиннейший импульс PD_SCK", "Longest PD_SCK pulse")
L7(hxPlot, "Отсчёты АЦП", "ADC readings")
L7(hxModel,
   "Модель: 1 мВ/В, 5 кг — 429,5 отсчёта на грамм при A ×128 (A ×64 — вдвое меньше), смещение моста −128 849. "
   "Канал B не подключён (≈ 350). 10 Гц: первое данное через 400 мс; 80 Гц: 50 мс и шум ×3. PD_SCK > 60 мкс — "
   "отключение",
   "Model: 1 mV/V, 5 kg — 429.5 counts per gram at A ×128 (half at A ×64), a bridge offset of −128 849. Channel B is "
   "not connected (≈ 350). 10 Hz: the first data after 400 ms; 80 Hz: 50 ms and ×3 noise. PD_SCK > 60 µs powers it "
   "down")
L7(hxPulses, "имп.", "pulses")
L7(hxCell, "5 кг · 1 мВ/В", "5 kg · 1 mV/V")

std::string SandboxLab7L10n::hxScripted(double grams, double stepS) const {
  // The mass is formatted once and shared by both sentences. The local g hides the member g(), the
  // gram unit, inside this function, so the unit is written out in each sentence.
  const std::string g = sandbox_lab4::num(grams, 0, true);
  // Both sentences are built before t_.s picks one. The time is formatted separately for each
  // because num takes true for Russian and false for English. The Russian ordinal ending "-й" is
  // fixed text added after whatever number num returns.
  return t_.s("Пример кладёт груз " + g + " г на " + sandbox_lab4::num(stepS, 1, true) + "-й секунде (ручка — до этого)",
              "The example puts a " + g + " g load on at " + sandbox_lab4::num(stepS, 1, false) +
                  " s (the knob applies before that)");
}

// The IR timings depend on each other. A zero bit lasts 562.5 + 562.5 = 1125 µs and a one 562.5 +
// 1687.5 = 2250 µs. The 50 µs stretch in irModel makes the burst 612.5 µs and the spaces 512.5 or
// 1637.5 µs, so those sums stay the same. A frame with sixteen ones and sixteen zeros takes 13.5 +
// 36 + 18 + 0.56 ≈ 68 ms, which fits the 74 ms named in irTraceLabel and leaves a gap before a
// repeat at 108 ms.
L7(irName, "ИК-пульт NEC", "NEC IR remote")
L7(irHint,
   "ИК-приёмник VS1838 на PA0 (TIM2 CH1, активный «0») и пульт на 21 кнопку. Кадр NEC: 9 мс + 4,5 мс, 32 бита младшим "
   "первым, бит — 562,5 мкс пачка и пауза 562,5 / 1687,5 мкс; удержание — повторы раз в 108 мс. Коды — в терминал",
   "A VS1838 IR receiver on PA0 (TIM2 CH1, active low) and a 21-key remote. A NEC frame: 9 ms + 4.5 ms, 32 bits LSB "
   "first, a bit is a 562.5 µs burst and a 562.5 / 1687.5 µs space; holding sends repeats every 108 ms. Codes go to "
   "the terminal")
L7(irRemote, "Пульт", "Remote")
L7(irTapHint, "нажатие — один кадр, долгое — держать 1 с (повторы)", "tap — one frame, long press — hold for 1 s (repeats)")
L7(irNoise, "Засветка", "Ambient light")
L7(irNoiseOff, "нет", "none")
L7(irNoiseOn, "лампа", "a lamp")
L7(irLast, "Последний кадр", "Last frame")
L7(irStats, "Кадров / повторов", "Frames / repeats")
L7(irTim, "TIM2: счёт / захватов", "TIM2: count / captures")
L7(irTrace, "Выход приёмника (PA0)", "Receiver output (PA0)")
L7(irTraceLabel, "74 мс: 9 + 4,5 мс, 32 бита", "74 ms: 9 + 4.5 ms, 32 bits")
L7(irModel,
   "Модель: пачка — «0» на выходе, удлинена на 50 мкс (пауза короче), период бита точный. Кадр: 9 + 4,5 мс, 32 бита "
   "младшим первым, стоп 562,5 мкс; повтор: 9 + 2,25 мс + 562,5 мкс раз в 108 мс. Засветка — иголки 80–200 мкс",
   "Model: a burst is \"0\" at the output, stretched by 50 µs (the space is shorter), the bit period is exact. A "
   "frame: 9 + 4.5 ms, 32 bits LSB first, a 562.5 µs stop; a repeat: 9 + 2.25 ms + 562.5 µs every 108 ms. Ambient "
   "light adds 80–200 µs spikes")

L7(us, "мкс", "µs")
L7(mhz, "МГц", "MHz")
L7(g, "г", "g")
