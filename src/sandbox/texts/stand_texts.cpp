// The stands' names and hints: the lab stands take theirs from their own texts.
#include <array>
#include <string>

#include "board/stand.h"
#include "sandbox/texts/lab3_texts.h"
#include "sandbox/texts/lab4_texts.h"
#include "sandbox/texts/lab5_texts.h"
#include "sandbox/texts/lab6_texts.h"
#include "sandbox/texts/lab7_texts.h"
#include "sandbox/texts/sandbox_texts.h"

namespace {

// One row of the table below. The pointers refer to string literals, which live as long as the
// program, so a row owns nothing and the whole table can be constexpr.
struct StandText {
  // Rows are filled by position, Russian before English and name before hint. All four fields have
  // the same type, so swapped strings would compile without complaint and show up only on screen.
  const char *nameRu, *nameEn, *hintRu, *hintEn;
};

// In Stand order.
constexpr std::array<StandText, sandbox::kStandCount> kStands{{
    {"Светодиоды", "LEDs", "PC13, PA8, кнопка PB12, индикатор на PA0–PA7", "PC13, PA8, PB12 button, display on PA0–PA7"},
    {"595 + 4 разряда", "595 + 4 digits",
     "Два 74HC595 цепочкой на SPI1 (PA5, PA7, защёлка PA4) и четыре разряда с динамической индикацией",
     "Two chained 74HC595 on SPI1 (PA5, PA7, latch PA4) and a multiplexed 4-digit display"},
    {"UART", "UART", "USART1 (PA9 — TX, PA10 — RX) и терминал на ПК через USB-UART",
     "USART1 (PA9 — TX, PA10 — RX) and a PC terminal over USB-UART"},
    {"Bluetooth", "Bluetooth", "HC-05 на USART2 (PA2, PA3), STATE — PA1, и телефон с чатом",
     "HC-05 on USART2 (PA2, PA3), STATE — PA1, and a phone chat"},
    {"CAN", "CAN", "bxCAN на PA11/PA12, шина 500 кбит/с с датчиком температуры, индикатор 595 на SPI1",
     "bxCAN on PA11/PA12, a 500 kbit/s bus with a temperature sensor, a 595 display on SPI1"},
    {"Осциллограф", "Oscilloscope",
     "Двухканальный осциллограф (по мотивам RIGOL DHO900): щупы на любые выводы. Генератор (по мотивам DG900 Pro) на "
     "PB0/PB1, терминал на USART1",
     "A two-channel oscilloscope (modelled on the RIGOL DHO900): probes on any pins. A generator (modelled on the "
     "DG900 Pro) on PB0/PB1, a terminal on USART1"},
    {"Транзистор-ключ", "Transistor switch",
     "PA8 через резистор ведёт ключ: NPN, N-МОП, реле, мотор, P-МОП на «плюс», открытый сток. Щупы осциллографа — на "
     "узлы схемы",
     "PA8 drives a switch through a resistor: NPN, N-MOSFET, relay, motor, high-side P-MOSFET, open drain. The scope "
     "probes go on the circuit nodes"},
    {"Транзисторный усилитель", "Transistor amplifier",
     "Генератор CH1 → вход IN схемы, узлы схемы — на щупы осциллографа. ОЭ, повторитель, классы B и AB, МОП, триггер "
     "Шмитта. Выход OUT через 10 кОм на PA0, терминал на USART1",
     "Generator CH1 → the circuit input IN, circuit nodes go to the scope probes. CE, follower, classes B and AB, "
     "MOSFET, Schmitt trigger. OUT goes to PA0 through 10 kΩ, a terminal on USART1"},
    {"Два транзистора", "Two transistors",
     "Схемы на паре транзисторов: Дарлингтон, Шиклаи, токовое зеркало, дифкаскад, мультивибратор, ключ на «плюс», "
     "ограничитель тока. Вход — генератор CH1 или ШИМ на PA8, узлы схемы — на щупы осциллографа",
     "Two-transistor circuits: Darlington, Sziklai, current mirror, differential pair, multivibrator, high-side "
     "switch, current limiter. The input is generator CH1 or PWM on PA8, circuit nodes go to the scope probes"},
    {"Полевой транзистор: принцип и режимы", "MOSFET: principle and modes",
     "Характериограф: выходные Id(Vds) и передаточная Id(Vgs), рабочая точка ручками Vgs и Vds (или от 12 В через "
     "нагрузку), отсечка / линейный / насыщение, таблица Rds, паразитный диод, P-канал, защита от переполюсовки. "
     "Теория — раздел 171",
     "A curve tracer: output Id(Vds) and transfer Id(Vgs) curves, the operating point set by the Vgs and Vds knobs "
     "(or from 12 V through a load), cutoff / linear / saturation, an Rds table, the body diode, P-channel, "
     "reverse-polarity protection. Theory is in section 171"},
    {"Аналоговые схемы", "Analog circuits",
     "Операционный усилитель (усилители, компаратор, интегратор), RC- и LC-фильтры с АЧХ, ШИМ → RC → ЦАП. Вход — "
     "генератор CH1 или ШИМ на PA8, узлы схемы — на щупы осциллографа",
     "An op-amp (amplifiers, comparator, integrator), RC and LC filters with a frequency response, PWM → RC → DAC. "
     "The input is generator CH1 or PWM on PA8, circuit nodes go to the scope probes"},
    {"I²C на осциллографе", "I²C on the scope",
     "I2C1 на PB6 (SCL) и PB7 (SDA) с подтяжками, датчик температуры и EEPROM на шине; SCL и SDA — на щупах "
     "осциллографа, терминал на USART1",
     "I2C1 on PB6 (SCL) and PB7 (SDA) with pull-ups, a temperature sensor and an EEPROM on the bus; SCL and SDA on the "
     "scope probes, a terminal on USART1"},
    {"SPI-дисплей", "SPI display",
     "OLED 128×64 на SSD1306 по SPI1: SCK — PA5, MOSI — PA7, CS, D/C и RES — на выводах GPIO",
     "A 128×64 SSD1306 OLED on SPI1: SCK on PA5, MOSI on PA7, CS, D/C and RES on GPIO pins"},
    {"АЦП: шум и усреднение", "ADC: noise and averaging",
     "ADC1 на PA0 с источником сигнала и шумом, DMA1 канал 1, усреднение выборок; терминал на USART1",
     "ADC1 on PA0 with a signal source and noise, DMA1 channel 1, averaging of samples; a terminal on USART1"},
    {"Энкодер и шаговик", "Encoder and stepper",
     "Шаговый двигатель через драйвер STEP/DIR и ручка-энкодер на TIM2 в режиме энкодера (PA0, PA1) с кнопкой",
     "A stepper motor through a STEP/DIR driver and an encoder knob on TIM2 in encoder mode (PA0, PA1) with a push "
     "button"},
    {"ПИД скорости", "PID speed control",
     "Мотор с ШИМ от таймера и энкодером на валу: программа держит скорость ПИД-регулятором, график уставки и "
     "скорости",
     "A motor driven by timer PWM with an encoder on its shaft: the program holds the speed with a PID loop, with a "
     "plot of set point and speed"},
    {"RS-485 / Modbus RTU", "RS-485 / Modbus RTU",
     "USART2 через приёмопередатчик RS-485 (DE на выводе GPIO) и датчик Modbus RTU на кабеле с терминатором",
     "USART2 through an RS-485 transceiver (DE on a GPIO pin) and a Modbus RTU sensor on a terminated cable"},
    {"Адресные светодиоды", "Addressable LEDs",
     "Лента WS2812B: данные на PA7 (MOSI SPI1), биты кодируются длиной импульса",
     "A WS2812B strip: data on PA7 (SPI1 MOSI), bits encoded by pulse length"},
    {"LCD1602", "LCD1602", "Символьный дисплей 16×2 на HD44780 в 4-битном режиме: RS, E и D4–D7 на выводах GPIO",
     "A 16×2 HD44780 character display in 4-bit mode: RS, E and D4–D7 on GPIO pins"},
    {"Сервопривод", "Servo",
     "Сервопривод на ШИМ таймера: период 20 мс, импульс 1–2 мс задаёт угол; терминал на USART1",
     "A servo on timer PWM: a 20 ms period, a 1–2 ms pulse sets the angle; a terminal on USART1"},
    {"Дальномер HC-SR04", "HC-SR04 range finder",
     "TRIG — выход, ECHO — вход захвата таймера: длина эха в микросекундах, делённая на 58, даёт сантиметры",
     "TRIG is an output, ECHO a timer capture input: the echo length in microseconds divided by 58 gives centimetres"},
    {"Клавиатура 4×4", "4×4 keypad",
     "Матрица 4×4: строки — выходы, столбцы — входы с подтяжкой, опрос с подавлением дребезга; терминал на USART1",
     "A 4×4 matrix: rows are outputs, columns pulled-up inputs, scanned with debouncing; a terminal on USART1"},
    {"Датчик DHT22", "DHT22 sensor",
     "Влажность и температура по одному проводу: запрос низким уровнем, ответ 40 бит длиной импульсов; опрос не чаще "
     "раза в 2 с",
     "Humidity and temperature over one wire: a low start pulse, a 40-bit answer in pulse lengths; poll at most every "
     "2 s"},
    {"MPU6050", "MPU6050", "Акселерометр и гироскоп на I2C1 (PB6, PB7), адрес 0x68; терминал на USART1",
     "An accelerometer and gyroscope on I2C1 (PB6, PB7), address 0x68; a terminal on USART1"},
    {"Зуммер", "Buzzer", "Пассивный зуммер на ШИМ таймера: частота задаёт тон, скважность — громкость",
     "A passive buzzer on timer PWM: the frequency sets the tone, the duty the loudness"},
    {"Индикатор TM1637", "TM1637 display",
     "Четыре разряда с двоеточием на TM1637: двухпроводный интерфейс CLK и DIO, похожий на I²C, младший бит первым",
     "Four digits with a colon on a TM1637: a two-wire CLK and DIO interface like I²C, least significant bit first"},
    {"Матрица MAX7219", "MAX7219 matrix",
     "Светодиодная матрица 8×8 на MAX7219 по SPI1 (PA5, PA7, CS на PA4), 16-битные команды, можно цепочкой",
     "An 8×8 LED matrix on a MAX7219 over SPI1 (PA5, PA7, CS on PA4), 16-bit commands, can be chained"},
    {"Весы HX711", "HX711 scales",
     "Тензодатчик через АЦП HX711: DOUT — вход, PD_SCK — выход, 24 бита и импульсы выбора усиления",
     "A load cell through an HX711 ADC: DOUT an input, PD_SCK an output, 24 bits and gain-select pulses"},
    {"ИК-пульт NEC", "NEC IR remote",
     "ИК-приёмник на входе захвата TIM2: кадр NEC — заголовок 9 мс + 4,5 мс, 32 бита, повтор; терминал на USART1",
     "An IR receiver on a TIM2 capture input: an NEC frame is a 9 ms + 4.5 ms header, 32 bits, repeats; a terminal on "
     "USART1"},
}};

// Finds a stand's row by its numeric value, which is why the rows must follow the enum. A stand
// inserted in the middle of the enum needs its row at the same place, or later stands take their
// neighbours' texts. Extra rows fail to compile, but a shortage leaves null pointers at the end of
// the array, so the row count has to equal kStandCount.
const StandText &textOf(sandbox::Stand st) {
  // Converting to an unsigned type lets one comparison cover both ends of the range: a negative
  // value would turn into a huge index and fail the < test below.
  auto i = static_cast<size_t>(st);
  // An index outside the table falls back to row 0, the LEDs row, so the returned reference always
  // points at a real element. With 3 rows, index 2 would be used as it is and index 3 would become
  // 0.
  return kStands[i < kStands.size() ? i : 0];
}

}  // namespace

// Works as a chain in which the first source with an answer wins: lab 3, lab 4, lab 5, lab 6, lab
// 7, then the table. For Stand::i2c the switch returns lab3.i2Name() and nothing further is asked,
// so wording for such a stand is changed in its lab class. The order matters wherever two sources
// know the same stand.
std::string SandboxL10n::standName(sandbox::Stand stand) const {
  // The helper is built from this object's lang, as are the other lab classes below, so every
  // source in the chain answers in the same language.
  const SandboxLab3L10n lab3(lang);
  switch (stand) {
    case sandbox::Stand::i2c: return lab3.i2Name();
    case sandbox::Stand::oled: return lab3.olName();
    case sandbox::Stand::adc: return lab3.adName();
    // Stands that lab 3 does not name leave the switch here and carry on down the chain; returning
    // at this point would cut off all the later sources.
    default: break;
  }
  const SandboxLab4L10n l4(lang);
  if (stand == sandbox::Stand::encStep) return l4.esName();
  if (stand == sandbox::Stand::pid) return l4.pdName();
  if (stand == sandbox::Stand::modbus) return l4.mbName();
  // A result that tests false means this class has no name for the stand, and the search moves on.
  // The dereference is reached only after that test succeeds. Lab 6 is asked in the same way.
  if (auto n = SandboxLab5L10n(lang).standName(stand)) return *n;
  if (auto n = SandboxLab6L10n(lang).standName(stand)) return *n;
  // Lab 7 reports a miss with an empty string, so the test is on empty() after the initializer;
  // std::string has no conversion to bool that could be tested directly. An empty name from lab 7
  // therefore counts as no answer, and the table is used.
  if (std::string n = SandboxLab7L10n(lang).standName(stand); !n.empty()) return n;
  const StandText &t = textOf(stand);
  // Both pointers become string_views, whose length is found by scanning for the terminating zero.
  // That happens for both languages before the choice is made, so neither pointer may be null.
  return s(t.nameRu, t.nameEn);
}
// Mirrors standName step by step with the hint members in place of the names. The two chains are
// separate code: a stand added to only one of them would take its name from a lab class and its
// hint from the table, or the other way round.
std::string SandboxL10n::standHint(sandbox::Stand stand) const {
  const SandboxLab3L10n lab3(lang);
  switch (stand) {
    case sandbox::Stand::i2c: return lab3.i2Hint();
    case sandbox::Stand::oled: return lab3.olHint();
    case sandbox::Stand::adc: return lab3.adHint();
    default: break;
  }
  // One lab 4 object serves the three comparisons that follow. They are plain tests for particular
  // stands, so a stand handled by lab 4 needs its own line here and in standName.
  const SandboxLab4L10n l4(lang);
  if (stand == sandbox::Stand::encStep) return l4.esHint();
  if (stand == sandbox::Stand::pid) return l4.pdHint();
  if (stand == sandbox::Stand::modbus) return l4.mbHint();
  if (auto h = SandboxLab5L10n(lang).standHint(stand)) return *h;
  if (auto h = SandboxLab6L10n(lang).standHint(stand)) return *h;
  // The emptiness test again stands for "not mine", as in standName, although the variable holds a
  // hint here. A blank hint from lab 7 therefore leads to the table's hint instead of an empty
  // line.
  if (std::string n = SandboxLab7L10n(lang).standHint(stand); !n.empty()) return n;
  const StandText &t = textOf(stand);
  // Last resort of the chain. Since textOf maps an unknown value to the first row, a stand outside
  // the table gets the LEDs hint, matching the name standName falls back to.
  return s(t.hintRu, t.hintEn);
}
