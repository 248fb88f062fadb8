/*
 * Supplies the wording of three lab stands: an I²C bus, an SPI display and an ADC. Nearly all
 * methods pass a Russian and an English literal to s(), which returns the one for the current
 * language. Two do more: olModeName first chooses by a mode number, and adCol builds its text
 * around a number. olPins skips the choice, as its text is the same in both languages. The calls
 * keep no state between them, so they may come in any order.
 */
#include "sandbox/texts/lab3_texts.h"

std::string SandboxLab3L10n::i2Name() const { return s("I²C на осциллографе", "I²C on the scope"); }
std::string SandboxLab3L10n::olName() const { return s("SPI-дисплей", "SPI display"); }
std::string SandboxLab3L10n::adName() const { return s("АЦП: шум и усреднение", "ADC: noise and averaging"); }
// Addresses and pins are typed into the text, so they must follow the simulated wiring. Read as
// 7-bit addresses, 0x48 goes out on the wire as the byte 0x90 for a write and 0x91 for a read.
std::string SandboxLab3L10n::i2Hint() const {
  return s("I2C1 на PB6 (SCL) и PB7 (SDA), открытый сток с подтяжками R и ёмкостью шины C. На шине — датчик "
           "температуры 0x48 и EEPROM 0x50. Щупы — на SCL и SDA, декодер I²C — в настройках осциллографа, терминал "
           "на USART1",
           "I2C1 on PB6 (SCL) and PB7 (SDA), open drain with pull-ups R and bus capacitance C. The bus has a "
           "temperature sensor at 0x48 and an EEPROM at 0x50. The probes sit on SCL and SDA, the I²C decoder is in "
           "the scope settings, a terminal on USART1");
}
std::string SandboxLab3L10n::olHint() const {
  return s("Монохромный дисплей 128×64 на SPI1: SCK — PA5, MOSI — PA7, CS — PA4, D/C — PB0, RES — PB1. "
           "Контроллер — «SSD1306-подобный» (модельный набор команд). Щупы — на SCK, MOSI и D/C",
           "A 128×64 monochrome display on SPI1: SCK — PA5, MOSI — PA7, CS — PA4, D/C — PB0, RES — PB1. The "
           "controller is SSD1306-like (a modelled command set). The probes go on SCK, MOSI and D/C");
}
// Sets up what the panel texts further down rely on: column 1 and 2 are numbers printed by the
// program, and the 0.5 V divider on channel 1 is the voltage from which adSettle measures the
// charge error.
std::string SandboxLab3L10n::adHint() const {
  return s("ADC1, канал 0 (PA0) — источник через Rs с шумом и наводкой 50 Гц, канал 1 (PA1) — делитель 0,5 В. "
           "Программа печатает числа в терминал (USART1, 115200) — панель рисует их графиком и гистограммой",
           "ADC1, channel 0 (PA0) is a source through Rs with noise and 50 Hz hum, channel 1 (PA1) is a 0.5 V "
           "divider. The program prints numbers to the terminal (USART1, 115200) — the panel plots them and draws a "
           "histogram");
}
// The decoder works from the levels on screen, so the channel order matters: SCL has to be on CH1
// and SDA on CH2.
std::string SandboxLab3L10n::i2DecodeTip() const {
  return s("START, адрес с R/W, данные, ACK (A) и NACK (N), STOP — по уровням SCL (CH1) и SDA (CH2) на экране",
           "START, the address with R/W, data, ACK (A) and NACK (N), STOP — from the SCL (CH1) and SDA (CH2) levels "
           "on screen");
}
std::string SandboxLab3L10n::lab3Sections() const { return s("В справочнике", "In the handbook"); }

std::string SandboxLab3L10n::i2Pullup() const { return s("Подтяжка R", "Pull-up R"); }
std::string SandboxLab3L10n::i2None() const { return s("нет", "none"); }
std::string SandboxLab3L10n::i2Cap() const { return s("Ёмкость C", "Bus C"); }
std::string SandboxLab3L10n::i2Stuck() const { return s("Зависание", "Stuck bus"); }
// The Russian word is the same as in i2None and adOff, but the English differs: "no" here, "none"
// for a missing pull-up, "off" for ADC disturbances. Merging the three would spoil the English
// panel.
std::string SandboxLab3L10n::i2StuckOff() const { return s("нет", "no"); }
std::string SandboxLab3L10n::i2StuckOn() const { return s("ведомый держит SDA", "a slave holds SDA"); }
std::string SandboxLab3L10n::i2Temp() const { return s("Температура", "Temperature"); }
// For an RC edge, the time from 30 % to 70 % is R·C·ln(0.7/0.3) ≈ 0.85·R·C. With 4.7 kΩ and 100 pF
// that is about 0.4 µs.
std::string SandboxLab3L10n::i2Rise() const { return s("Фронт 30–70 %", "Edge 30–70 %"); }
std::string SandboxLab3L10n::i2Limit() const { return s("допуск", "limit"); }
std::string SandboxLab3L10n::i2Nominal() const { return s("Частота по CCR", "Rate from CCR"); }
std::string SandboxLab3L10n::i2Real() const { return s("На шине", "On the bus"); }
std::string SandboxLab3L10n::i2Expect() const { return s("расчёт с фронтом", "expected with the edge"); }
// Labels two counters at once, so the values beside it must come in the same order, bytes first.
// The same holds for olBytes, commands first.
std::string SandboxLab3L10n::i2Bytes() const { return s("Байт / NACK", "Bytes / NACKs"); }
// The scale of 1/16 °C means that 25 °C reads as 25 · 16 = 400, or 0x190, over the two registers.
// The EEPROM figures give 256 / 16 = 16 pages, so filling it page by page takes at least 16 · 5 =
// 80 ms.
std::string SandboxLab3L10n::i2Devices() const {
  return s("Ведомые: датчик 0x48 (0x00–0x01 температура ×1/16 °C, 0x02 настройка, 0x0F ID = 0x5A), EEPROM 0x50 "
           "(256 байт, страница 16, запись 5 мс)",
           "Slaves: sensor 0x48 (0x00–0x01 temperature ×1/16 °C, 0x02 config, 0x0F ID = 0x5A), EEPROM 0x50 (256 "
           "bytes, 16-byte page, 5 ms write)");
}
// Explains why i2Real can fall below i2Nominal. A rise from zero reaches 0.7·VDD after
// R·C·ln(1/0.3) ≈ 1.2·R·C, and the high time is counted only from there, so that delay is added to
// each clock period.
std::string SandboxLab3L10n::i2Model() const {
  return s("Модель: ключ 60 Ом, подъём через R (τ = R·C), мастер считает высокий уровень с момента VIH = 0,7·VDD — "
           "медленный фронт растягивает такт",
           "Model: a 60 Ω switch, the rise goes through R (τ = R·C), the master counts the high level from VIH = "
           "0.7·VDD — a slow edge stretches the clock");
}
std::string SandboxLab3L10n::i2Sensor() const { return s("Датчик t°", "Temp sensor"); }
std::string SandboxLab3L10n::i2SlaveHolds() const { return s("ведомый тянет SDA ↓", "a slave pulls SDA ↓"); }

std::string SandboxLab3L10n::olState() const { return s("Состояние", "State"); }
std::string SandboxLab3L10n::olNoReset() const { return s("ждёт импульса RES", "waiting for a RES pulse"); }
std::string SandboxLab3L10n::olOff() const { return s("выключен", "off"); }
std::string SandboxLab3L10n::olNoPump() const { return s("накачка выключена", "charge pump off"); }
std::string SandboxLab3L10n::olOn() const { return s("включён", "on"); }
std::string SandboxLab3L10n::olContrast() const { return s("Контраст", "Contrast"); }
std::string SandboxLab3L10n::olMode() const { return s("Адресация", "Addressing"); }
// Modes 0 and 1 are matched by value and everything else is named as page addressing, so 2 is not
// checked: 3 or -1 would read the same.
std::string SandboxLab3L10n::olModeName(int mode) const {
  if (mode == 0) return s("горизонтальная", "horizontal");
  if (mode == 1) return s("вертикальная", "vertical");
  return s("страничная", "page");
}
std::string SandboxLab3L10n::olPtr() const { return s("Указатель", "Pointer"); }
std::string SandboxLab3L10n::olPage() const { return s("стр.", "page"); }
std::string SandboxLab3L10n::olColumn() const { return s("столбец", "col"); }
std::string SandboxLab3L10n::olBytes() const { return s("Команд / данных", "Commands / data"); }
std::string SandboxLab3L10n::olPixels() const { return s("точек горит", "pixels lit"); }
// Built straight from one literal without s(), since pin and signal names are not translated.
std::string SandboxLab3L10n::olPins() const { return "CS PA4 · D/C PB0 · RES PB1"; }
// Gives the reasons behind the state labels above: no RES pulse matches olNoReset, and a missing
// 0x8D 0x14 matches olNoPump. The order counts, as the pump has to be enabled before 0xAF turns
// the display on.
std::string SandboxLab3L10n::olModel() const {
  return s("Модель: D/C читается на последнем бите байта; SCK выше 10 МГц теряет биты; SPI — только режим 0, "
           "старшим битом вперёд; без импульса RES и без накачки (0x8D 0x14 до 0xAF) стекло тёмное",
           "Model: D/C is sampled on the last bit of a byte; SCK above 10 MHz loses bits; SPI is mode 0 only, MSB "
           "first; without a RES pulse and without the pump (0x8D 0x14 before 0xAF) the glass stays dark");
}

std::string SandboxLab3L10n::adSource() const { return s("Источник", "Source"); }
std::string SandboxLab3L10n::adDc() const { return s("потенциометр", "potentiometer"); }
std::string SandboxLab3L10n::adSine() const { return s("синус", "sine"); }
std::string SandboxLab3L10n::adSquare() const { return s("меандр", "square"); }
std::string SandboxLab3L10n::adVin() const { return s("Uвх", "Vin"); }
std::string SandboxLab3L10n::adAmp() const { return s("Размах", "Swing"); }
std::string SandboxLab3L10n::adFreq() const { return s("Частота", "Frequency"); }
std::string SandboxLab3L10n::adNoise() const { return s("Шум σ", "Noise σ"); }
std::string SandboxLab3L10n::adHum() const { return s("Наводка 50 Гц", "50 Hz hum"); }
std::string SandboxLab3L10n::adSpikes() const { return s("Выбросы", "Spikes"); }
std::string SandboxLab3L10n::adOff() const { return s("нет", "off"); }
std::string SandboxLab3L10n::adSpikesOn() const { return s("2 % по ±250 мВ", "2 % at ±250 mV"); }
std::string SandboxLab3L10n::adEnob() const { return s("Разрядность АЦП", "ADC ENOB"); }
std::string SandboxLab3L10n::adRs() const { return s("Rs источника", "Source Rs"); }
std::string SandboxLab3L10n::adSeq() const { return s("Очередь SCAN", "SCAN sequence"); }
std::string SandboxLab3L10n::adDma() const { return s("DMA1 канал 1", "DMA1 channel 1"); }
std::string SandboxLab3L10n::adDmaN() const { return s("передач", "transfers"); }
std::string SandboxLab3L10n::adTruth() const { return s("Вход без шума", "Input without noise"); }
std::string SandboxLab3L10n::adRawLine() const { return s("Сырые", "Raw"); }
// Puts n into the label as given, with no shift, so the caller decides where counting starts;
// adGain speaks of "column 2". Both strings are built on each call. They are temporaries that last
// until the end of the full expression, so the views that s() takes stay valid while it runs.
std::string SandboxLab3L10n::adCol(int n) const {
  return s("столбец " + std::to_string(n), "column " + std::to_string(n));
}
std::string SandboxLab3L10n::adGain() const { return s("Шум: сырые / столбец 2", "Noise: raw / column 2"); }
// Averaging N independent samples of white noise lowers it by √N, so a raw to averaged ratio of 4
// corresponds to N ≈ 16. Hum is not independent from sample to sample and does not follow this
// rule.
std::string SandboxLab3L10n::adSqrtN() const { return s("как √N при N ≈", "like √N for N ≈"); }
std::string SandboxLab3L10n::adTiming() const { return s("Выборка канала 0", "Channel 0 sampling"); }
// The 0.5 V is the channel 1 divider: when the sampling capacitor was last on that channel, it
// starts channel 0 from there and may not reach the new voltage in time.
std::string SandboxLab3L10n::adSettle() const { return s("Ошибка заряда с 0,5 В", "Charge error from 0.5 V"); }
std::string SandboxLab3L10n::adPlot() const { return s("Терминал по столбцам", "Terminal by column"); }
std::string SandboxLab3L10n::adHist() const { return s("Гистограмма", "Histogram"); }
std::string SandboxLab3L10n::adHistRaw() const { return s("сырые", "raw"); }
std::string SandboxLab3L10n::adNoData() const {
  return s("Запустите программу — здесь появятся отсчёты", "Run the program — the samples show up here");
}
std::string SandboxLab3L10n::adRaw() const { return s("Сырые отсчёты канала 0", "Raw channel 0 samples"); }
std::string SandboxLab3L10n::adNoiseBox() const { return s("шум", "noise"); }
// The figures can be checked: 3.3 V / 4096 = 0.806 mV for one step of a 12-bit result. The
// capacitor charges through Rs plus RADC, so with Rs = 10 kΩ the time constant is 11 kΩ · 8 pF =
// 88 ns; a larger Rs needs a longer sampling time.
std::string SandboxLab3L10n::adModel() const {
  return s("Модель: CADC 8 пФ, RADC 1 кОм, выборка начинается с прошлого напряжения конденсатора; шум источника "
           "белый, собственный шум АЦП — по ENOB; VREF = 3,3 В, 1 LSB = 0,806 мВ. SCAN — очередь SQR1–SQR3, CONT, "
           "DMA1 канал 1 (кольцо, HT/TC)",
           "Model: CADC 8 pF, RADC 1 kΩ, sampling starts from the previous capacitor voltage; the source noise is "
           "white, the ADC own noise follows ENOB; VREF = 3.3 V, 1 LSB = 0.806 mV. SCAN — the SQR1–SQR3 sequence, "
           "CONT, DMA1 channel 1 (ring, HT/TC)");
}
