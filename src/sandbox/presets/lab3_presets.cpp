// The scope presets of the I2C and display examples.
#include "sandbox/presets/scope_presets.h"

namespace sandbox {

// Turns decoding on and makes the trigger wait for a level that lasts longer than 0.01 s. With
// rising = true and SDA as the source, that level is the idle high between transfers, so its end
// is the START edge. ScopePreset::apply runs the hook after resetExt, so these values are the ones
// that stay.
void i2cScope(Scope &s) {
  s.i2cDecode = true;
  s.trigType = TrigType::pulse;
  s.pulseCond = PulseCond::greater;
  s.pulseWidth = 0.01;
}

namespace {

// The lab-4 table uses 200 and 201 for other signals, so what these probe numbers show depends on
// the stand.
constexpr int kScl = 200, kSda = 201;
// Port A pins count from 0 and port B follows at 16, hence PB0 = 16.
constexpr int kPa5 = 5, kPa7 = 7, kPb0 = 16;

// Both channels are switched on, while the cursors and genHook keep their ScopePreset defaults.
// The trig argument is a channel index: 0 triggers on p1, 1 on p2.
ScopePreset lab3Row(int p1, int p2, double tdivS, double position, int trig, bool rising, TrigMode mode,
                    std::function<void(Scope &)> hook, const char *ru, const char *en) {
  ScopePreset p;
  p.probe1 = p1;
  p.probe2 = p2;
  p.ch2On = true;
  // tdivOf returns -1 for a step that is not in the scope's time base table, so a new row has to
  // use a listed one.
  p.tdiv = tdivOf(tdivS);
  p.position = position;
  p.trigSource = trig;
  p.rising = rising;
  // Half of the 3.3 V logic swing, so slow and fast edges both cross it.
  p.level = 1.65;
  p.mode = mode;
  // A row that passes {} stores an empty function here, which apply tests for before calling.
  p.scopeHook = std::move(hook);
  p.ru = ru;
  p.en = en;
  return p;
}

// Decodes without touching the trigger, for rows where waiting for a long level makes no sense or
// where another trigger is set as well.
void decodeOn(Scope &s) { s.i2cDecode = true; }

}  // namespace

// The lambda runs once, on the first call, and the map then lives as long as the program, so
// callers may keep the reference. scopePresets copies these rows into the common table.
const ScopePresetMap &lab3Presets() {
  static const ScopePresetMap m = [] {
    ScopePresetMap t;
    const TrigMode normal = TrigMode::normal, autoM = TrigMode::auto_;
    // A position of 4e-4 at 1e-4 per division moves the trigger four divisions left of the centre,
    // so START sits one division in and the transfer fills the rest. Its five bytes take 45
    // clocks, about 450 µs or 4.5 divisions.
    t["i2c_temp"] = lab3Row(
        kScl, kSda, 1e-4, 4e-4, 1, true, normal, i2cScope,
        "Запуск — по START (SDA вниз после паузы > 10 мс). Декодер: S, 0x48 W A, 00 A, Sr, 0x48 R A, 18 A, 80 N, P — "
        "указатель 0x00 и два байта температуры 24,5 °C = 0x188 · 1/16. Бит — 10 мкс (100 кГц)",
        "Triggered by START (SDA falls after a pause > 10 ms). The decoder: S, 0x48 W A, 00 A, Sr, 0x48 R A, 18 A, "
        "80 N, P — the pointer 0x00 and two temperature bytes 24.5 °C = 0x188 · 1/16. A bit is 10 µs (100 kHz)");
    // The numbers in the note follow from τ = 10 kΩ · 400 pF = 4 µs and a rise to 0.7 of the
    // supply: 4 µs · ln(1/0.3) ≈ 4.8 µs. With 4.7 kΩ and 50 pF the same formula gives 0.28 µs, and
    // the period shrinks to about 2.8 µs.
    t["i2c_400k_rc"] = lab3Row(
        kScl, kSda, 2e-5, 8e-5, 1, true, normal, i2cScope,
        "CCR задаёт 400 кГц, а R = 10 кОм и C = 400 пФ дают τ = 4 мкс: фронт — «акулий плавник», до VIH 4,8 мкс. "
        "Период = 1,67 + 4,8 + 0,83 ≈ 7,3 мкс — на шине ≈ 137 кГц. На панели: 4,7 кОм и 50 пФ — уже ≈ 360 кГц (фронт "
        "до VIH 0,28 мкс)",
        "CCR sets 400 kHz, but R = 10 kΩ and C = 400 pF give τ = 4 µs: the edge is a \"shark fin\", 4.8 µs to VIH. "
        "The period = 1.67 + 4.8 + 0.83 ≈ 7.3 µs — the bus runs at ≈ 137 kHz. In the panel: 4.7 kΩ and 50 pF give ≈ "
        "360 kHz (0.28 µs to VIH)");
    // Both lines stay low, so no edge or long high would ever fire a trigger. Auto mode draws the
    // flat lines anyway, and decodeOn is used in place of i2cScope for the same reason.
    t["i2c_nopull"] = lab3Row(
        kScl, kSda, 1e-4, 0, 1, true, autoM, decodeOn,
        "Подтяжек нет: обе линии на нуле, BUSY = 1, START не выдаётся — программа висит в ожидании SB. Выберите на "
        "панели R = 4,7 кОм и нажмите «Сброс»",
        "No pull-ups: both lines sit at zero, BUSY = 1, no START is generated — the program hangs waiting for SB. "
        "Pick R = 4.7 kΩ in the panel and press Reset");
    // The low bit of the byte is the direction, so 0x48 sent as it is reads as address 0x48 >> 1 =
    // 0x24 with the bit 0, a write. The step is five times shorter than in i2c_temp because one
    // address byte is the whole story.
    t["i2c_nack"] = lab3Row(
        kScl, kSda, 2e-5, 8e-5, 1, true, normal, i2cScope,
        "В DR записан 0x48 без сдвига — на шине адрес 0x24 W, и девятый бит SDA остаётся в единице: N (NACK), флаг "
        "AF. Программа шлёт STOP и печатает «NACK». Исправьте на (0x48 << 1)",
        "DR got 0x48 unshifted — the bus carries address 0x24 W, and SDA stays high on the ninth bit: N (NACK), the "
        "AF flag. The program sends STOP and prints \"NACK\". Fix it to (0x48 << 1)");
    // Polling lasts about 5 ms, less than the 10 ms i2cScope asks for, so a pause between two
    // polls cannot fire the trigger and the sweep starts at the page write.
    t["i2c_eeprom"] = lab3Row(
        kScl, kSda, 1e-4, 4e-4, 1, true, normal, i2cScope,
        "Запись страницы: 0x50 W A, адрес 10, восемь байт, P. Затем опрос: 0x50 W N … — 5 мс EEPROM не отвечает, "
        "пока пишет. В терминале — сколько раз ответили NACK и прочитанные байты",
        "A page write: 0x50 W A, address 10, eight bytes, P. Then polling: 0x50 W N … — the EEPROM does not answer "
        "for 5 ms while it writes. The terminal shows how many NACKs came back and the bytes read");
    // The recovery happens once, at the start: the end of the long low on SDA is the moment
    // the slave lets go, with the clocks that freed it just before. An edge on SCL would soon
    // show only the ordinary reads after it.
    t["i2c_stuck"] = lab3Row(
        kScl, kSda, 5e-5, 0, 1, false, normal,
        [](Scope &s) {
          decodeOn(s);
          // afterIdle only builds a hook, so it is called at once on the same scope; a preset has
          // room for one hook. As rising is false here, the 2 ms apply to a low level.
          afterIdle(0.002)(s);
        },
        "Ведомый держит SDA: BUSY = 1. Программа машет SCL ногодрыгом — после 6 тактов ведомый дочитал байт и "
        "отпустил SDA, затем START и STOP при высоком SCL и SWRST. Дальше — обычные чтения датчика",
        "A slave holds SDA: BUSY = 1. The program bit-bangs SCL — after 6 clocks the slave finishes its byte and "
        "releases SDA, then a START and a STOP with SCL left high, and SWRST. After that come normal sensor reads");
    // The counter's update every 100 ms: the last address commands, D/C going high, the data.
    t["ol_text"] = lab3Row(
        kPa5, kPa7, 1e-6, 10e-6, 0, false, normal, afterIdle(0.001),
        "SCK (PA5) — 8 тактов по 111 нс (9 МГц), MOSI (PA7) — биты старшим вперёд. Переключите CH2 на PB0 — увидите "
        "D/C: 0 на командах, 1 на данных",
        "SCK (PA5) is 8 clocks of 111 ns (9 MHz), MOSI (PA7) carries the bits MSB first. Switch CH2 to PB0 to see "
        "D/C: 0 on commands, 1 on data");
    // The whole frame from its address commands on, one division after the left edge.
    t["ol_graph"] = lab3Row(
        kPa5, kPb0, 2e-4, 8e-4, 0, false, normal, afterIdle(0.001),
        "Кадр 1024 байта при 9 МГц — не меньше 0,91 мс, с паузами между байтами ≈ 1,3 мс. CH2 — D/C (PB0): "
        "короткий ноль на командах адреса, дальше единица на весь кадр",
        "A 1024-byte frame at 9 MHz takes at least 0.91 ms, ≈ 1.3 ms with the gaps between bytes. CH2 is D/C (PB0): "
        "a short zero for the address commands, then high for the whole frame");
    // CH2 watches D/C instead of the data line, since the point is that it stays low for these
    // bytes. Position 0 keeps the trigger in the centre, with half of the screen before the first
    // clock.
    t["ol_invert"] = lab3Row(
        kPa5, kPb0, 5e-6, 0, 0, true, normal, {},
        "Команды 0xA6/0xA7 и 0x81 n — по одному-два байта при D/C = 0. Память кадра не меняется: инверсию и "
        "яркость делает контроллер",
        "Commands 0xA6/0xA7 and 0x81 n are one or two bytes at D/C = 0. The frame memory does not change: the "
        "controller does inversion and brightness");
    // The trigger has to stay on SCK: D/C never moves in this example and could not start a sweep.
    t["ol_no_dc"] = lab3Row(
        kPa5, kPb0, 5e-6, 0, 0, true, normal, {},
        "CH2 — D/C (PB0) всё время в нуле: картинка уходит как команды. Контроллер ловит в ней «команды» — "
        "0x00…0x1F меняют столбец, 0xA5/0xA7 — весь экран",
        "CH2 — D/C (PB0) stays low all the time: the picture goes out as commands. The controller finds "
        "\"commands\" in it — 0x00…0x1F move the column, 0xA5/0xA7 hit the whole screen");
    // CH2 is back on MOSI, because the signals look normal here and the mistake shows only in the
    // order of the bytes.
    t["ol_order"] = lab3Row(
        kPa5, kPa7, 1e-6, 0, 0, true, normal, {},
        "Байты доходят, память заполнена, но 0xAF пришла раньше 0x8D 0x14 — накачка не запущена, стекло тёмное. "
        "Переставьте cmd(0xAF) в конец",
        "The bytes arrive, the memory is filled, but 0xAF came before 0x8D 0x14 — the pump never started, the glass "
        "is dark. Move cmd(0xAF) to the end");
    // SCK rests high in this mode, so a transfer begins with a fall and the trigger takes the
    // falling edge.
    t["ol_mode3"] = lab3Row(
        kPa5, kPa7, 1e-6, 0, 0, false, normal, {},
        "SCK (PA5) в покое — 1: режим 3. Инициализация и первая строка ушли в режиме 0, дальше каждый байт сдвинут "
        "на разряд — на экране мусор. Контроллер стенда — только режим 0",
        "SCK (PA5) idles high: mode 3. The init and the first line went out in mode 0, after that every byte shifts "
        "by one — garbage on screen. The bench controller takes mode 0 only");
    // Eight clocks of 28 ns make about 222 ns, so a byte is a little wider than one 0.2 µs
    // division.
    t["ol_fast"] = lab3Row(
        kPa5, kPa7, 2e-7, 0, 0, true, normal, {},
        "BR = 0: fPCLK2/2 = 36 МГц, такт 28 нс — вчетверо быстрее, чем выдерживает контроллер (10 МГц). Байты "
        "сдвинуты на разряд — на экране мусор",
        "BR = 0: fPCLK2/2 = 36 MHz, a 28 ns clock — four times faster than the controller takes (10 MHz). The bytes "
        "shift by a bit — garbage on screen");
    return t;
  }();
  return m;
}

}  // namespace sandbox
