// Scope presets of the lab-4 examples: the modbus, pid and encStep stands.
#include <string>

#include "sandbox/presets/scope_presets.h"

namespace sandbox {

// Catches the start of a request. At 9600 baud a ten-bit character lasts 1.04 ms, so a high inside
// a frame stays under the 2 ms limit, while the silence of 3.5 characters exceeds it. The source
// is CH1, the master's TX, so an answer on the line does not start a sweep.
void mbScope(Scope &scope, int baud) {
  scope.trigType = TrigType::pulse;
  scope.pulseCond = PulseCond::greater;
  scope.pulseWidth = 0.002;
  scope.uartDecode = true;
  // Channel index 0, the same channel that base makes the trigger source.
  scope.uartSource = 0;
  // Must match the rate the example sets for its port, or the decoder cuts the bits in the wrong
  // places.
  scope.baud = baud;
  // Shows the bytes in hex, the form the notes quote them in.
  scope.ascii = false;
}

namespace {

// Common part of the rows below: CH1 rising at 1.65 V is the trigger, and both channels are on.
// Callers that need another slope or a hook change the returned copy.
ScopePreset base(int p1, int p2, double tdiv, double position, TrigMode mode, const char *ru, const char *en) {
  ScopePreset p;
  p.probe1 = p1;
  p.probe2 = p2;
  p.ch2On = true;
  p.tdiv = tdivOf(tdiv);
  p.position = position;
  p.trigSource = 0;
  p.rising = true;
  p.level = 1.65;
  p.mode = mode;
  p.cursors = false;
  // In divisions from the left edge, like the cursors of sc_two. They are off at first, and these
  // are the places where they appear once switched on.
  p.cursorA = 3;
  p.cursorB = 7;
  p.ru = ru;
  p.en = en;
  return p;
}

// At 50 µs per division one period of the 20 kHz PWM fills one division. Auto mode matters because
// the duty can reach 0 or 100 %, where the channel has no edges left to trigger on.
ScopePreset pid(const char *ru, const char *en) { return base(200, 201, 50e-6, 0, TrigMode::auto_, ru, en); }

// The probes go in the reverse order, 201 on CH1 and 200 on CH2, so that the master's TX is the
// decoded and triggering channel. The position follows the step: 4 · 2 ms = 8 ms puts the start of
// the request one division from the left edge.
ScopePreset mb(const char *ru, const char *en, int baud = 9600, double tdiv = 0.002) {
  ScopePreset p = base(201, 200, tdiv, 4 * tdiv, TrigMode::normal, ru, en);
  // baud is captured by value because the hook is kept in the table and runs long after this call
  // has returned.
  p.scopeHook = [baud](Scope &s) { mbScope(s, baud); };
  return p;
}

// The same as base, with nothing fixed. The caller picks the signals: 200 and 201 are the
// encoder's A and B, 202 and 203 are STEP and DIR.
ScopePreset enc(int p1, int p2, double tdiv, double position, TrigMode mode, const char *ru, const char *en) {
  return base(p1, p2, tdiv, position, mode, ru, en);
}

constexpr int kStepPin = 8;  // PA8, the driver's STEP input

// A 2 µs STEP pulse falls between the samples of a millisecond time base: the channel looks
// at the STEP pin itself and the scope keeps peaks, so every pulse shows and is measured.
ScopePreset stepPulses(ScopePreset p, int channel) {
  (channel == 0 ? p.probe1 : p.probe2) = kStepPin;
  // Replaces any hook the preset already had. apply sets normal acquisition before it runs the
  // hook, so peak mode holds.
  p.scopeHook = [](Scope &s) { s.acqMode = Acquire::peak; };
  return p;
}

}  // namespace

// Built once on the first call. The order inside matters: the STEP rows are first filled in with
// ordinary probes and then rewritten near the end.
const ScopePresetMap &lab4Presets() {
  static const ScopePresetMap m = [] {
    ScopePresetMap t;
    t["mb_read"] = mb(
        "CH1 — TX ведущего с декодером Hex: 01 03 00 00 00 02 C4 0B. CH2 — линия A−B: запрос, тишина 3,5 символа "
        "(4 мс) и 1 мс на ответ, потом ответ 01 03 04 00 F5 01 C8 … — 24,5 °C и 45,6 % (198в.2)",
        "CH1 is the master TX with a Hex decoder: 01 03 00 00 00 02 C4 0B. CH2 is the A−B line: the request, 3.5 "
        "characters of silence (4 ms) plus 1 ms, then the answer 01 03 04 00 F5 01 C8 … — 24.5 °C and 45.6 % "
        "(198v.2)");
    // Being a mask, the value can switch several relays at once: 05 is 01 + 04, so K1 and K3.
    t["mb_write06"] = mb(
        "Запрос 02 06 00 00 00 vv и эхо от ведомого. Значение vv — маска битов: 01 → K1, 02 → K2, 04 → K3, "
        "08 → K4. Функция 06 отвечает копией запроса (198в.5)",
        "The request 02 06 00 00 00 vv and the slave echo. The value vv is a bit mask: 01 → K1, 02 → K2, 04 → K3, "
        "08 → K4. Function 06 answers with a copy of the request (198v.5)");
    // The frames are longer, so the step is 5 ms and the position becomes 20 ms. The baud rate is
    // spelled out only because tdiv comes after it in the argument list.
    t["mb_write16"] = mb(
        "16 (0x10): адрес, число регистров, число байт и данные одним кадром; ответ — только адрес и число "
        "регистров. Потом 03 читает их обратно (198в.5)",
        "16 (0x10): the address, register count, byte count and data in one frame; the answer is just the address "
        "and the count. Then 03 reads them back (198v.5)",
        9600, 0.005);
    // 0x83 is function 0x03 with 0x80 added. The answer has five bytes, about 5.2 ms at 9600 baud,
    // against nine for a normal answer with two registers.
    t["mb_exception"] = mb(
        "Ответ короче: 01 83 02 C0 F1 — функция с битом 0x80 и код 02 «неверный адрес»: у датчика только 8 "
        "регистров (198в.5)",
        "A shorter answer: 01 83 02 C0 F1 — the function with bit 0x80 set and code 02 \"illegal data address\": the "
        "sensor has only 8 registers (198v.5)");
    // The trigger is on the request itself, so the sweep starts even though no answer follows.
    t["mb_bad_crc"] = mb(
        "Запрос уходит, а A−B после него молчит: CRC записан старшим байтом вперёд (… 0B C4 вместо C4 0B), ведомый "
        "кадр выбросил (198в.2)",
        "The request goes out but A−B stays quiet after it: the CRC is written high byte first (… 0B C4 instead of "
        "C4 0B), the slave dropped the frame (198v.2)");
    t["mb_no_de"] = mb(
        "DE = 1 всегда: драйвер ведущего держит линию в «1», ответ ведомого с ним спорит — в журнале «коллизия», а "
        "RO ведущего выключен (16а.4)",
        "DE = 1 all the time: the master driver holds the line at \"1\", the slave answer fights it — \"collision\" "
        "in the log, and the master RO is off (16a.4)");
    // TXE rises when the last byte moves into the shift register, a whole character (about 1 ms)
    // before its stop bit ends, so seven of the eight bytes get through.
    t["mb_de_early"] = mb(
        "Последний байт (0B) на A−B не доходит: DE снят по TXE, когда байт только начал сдвигаться. Ведомый видит 7 "
        "байт и неверный CRC (16а.4)",
        "The last byte (0B) never reaches A−B: DE dropped on TXE while the byte had just started shifting. The slave "
        "sees 7 bytes and a bad CRC (16a.4)");
    // The ringing period is four one-way trips along the cable: 1200 m at about 5 ns/m is 6 µs,
    // and 4 · 6 = 24 µs. That is nearly three bits of 8.7 µs, so the ringing spoils the bits after
    // the edge too.
    t["mb_term"] = mb(
        "115200 бод, 1200 м без терминаторов: на каждом фронте A−B звон отражений с периодом ≈ 24 мкс. На панели: "
        "«Терминаторы — 120 Ом» — фронт ровный (160.3)",
        "115200 baud, 1200 m without terminators: every A−B edge rings with reflections, a period of ≈ 24 µs. In the "
        "panel: \"Terminators — 120 Ω\" — a clean edge (160.3)",
        115200, 50e-6);
    t["pid_p"] = pid(
        "PWM TIM1 CH1 — 20 кГц, ширина импульса — выход регулятора; A — энкодер на валу. Скважность и частота A "
        "подстраиваются под уставку (47.2)",
        "PWM from TIM1 CH1 — 20 kHz, the pulse width is the controller output; A is the shaft encoder. The duty and "
        "the A frequency follow the setpoint (47.2)");
    t["pid_pi"] = pid("ШИМ и энкодер: после установления скважность держится такой, что ошибка — ноль (47.3)",
                      "PWM and the encoder: once settled, the duty stays where the error is zero (47.3)");
    t["pid_pid"] = pid("ШИМ меняется плавнее: Д-часть по измерению гасит рывок (47.4)",
                       "The PWM changes more smoothly: the D part on the measurement damps the jerk (47.4)");
    // At full duty CH1 is a flat high line, which Auto mode still draws.
    t["pid_windup"] = pid("Скважность упирается в 100 % на время разгона — интеграл копится (47.9)",
                          "The duty sits at 100 % while accelerating — the integral piles up (47.9)");
    t["pid_aw"] = pid("Насыщение то же, но интеграл не растёт, пока выход в упоре (47.9)",
                      "The same saturation, but the integral stops while the output is pinned (47.9)");
    t["pid_kp_big"] = pid("Скважность скачет от 0 до 100 %: регулятор стал «релейным» (47.8)",
                          "The duty jumps between 0 and 100 %: the controller turned bang-bang (47.8)");
    // The screen covers 500 µs, so the load step shows as pulses that widen from sweep to sweep,
    // not as one picture.
    t["pid_load"] = pid("На 0,6 с — наброс нагрузки: скважность растёт, пока скорость не вернётся (47.5)",
                        "At 0.6 s the load steps up: the duty grows until the speed is back (47.5)");
    // 40 transitions per second make a 100 ms period of A, four transitions long. That is five
    // divisions, so two periods fit and B is shifted by 1.25 divisions.
    t["enc_timer"] = enc(200, 201, 0.02, 0, TrigMode::normal,
                         "A и B — две прямоугольные волны со сдвигом на четверть периода; A опережает B — счёт вверх. "
                         "Ручка 30 об/мин = 40 переходов/с (13.7)",
                         "A and B are two square waves a quarter period apart; A leads B — counting up. The knob at "
                         "30 rpm = 40 transitions/s (13.7)");
    // An edge trigger would take the last bounce spike (or one after a fall); the end of a long
    // low is the A edge itself, and peaks keep the spikes shorter than a sample.
    ScopePreset poll = enc(200, 201, 100e-6, 0.4e-3, TrigMode::normal,
                           "После фронта A — короткие иголки дребезга (0,5–3 мкс) в первые 0,5 мс: опрос их видит, "
                           "таймер в режиме энкодера считает туда-обратно и не сбивается (13.7)",
                           "After an A edge there are short bounce spikes (0.5–3 µs) within 0.5 ms: polling sees them, "
                           "the timer in encoder mode counts back and forth and stays right (13.7)");
    // Makes the pulse condition below measure the low level.
    poll.rising = false;
    poll.scopeHook = [](Scope &s) {
      s.trigType = TrigType::pulse;
      s.pulseCond = PulseCond::greater;
      // Longer than the 0.5 ms in which the contact bounces, so a low between two spikes cannot
      // pass for the steady one.
      s.pulseWidth = 0.001;
      s.acqMode = Acquire::peak;
    };
    t["enc_poll"] = poll;
    // The loop at the end swaps probe 202 for the STEP pin, so here only the DIR probe lasts.
    t["enc_follow"] = enc(202, 203, 0.005, 0, TrigMode::auto_,
                          "STEP и DIR: импульсы идут, пока вал не догонит ручку (13.10)",
                          "STEP and DIR: pulses run until the shaft catches up with the knob (13.10)");
    // At 400 Hz the pulses are 2.5 ms apart, two per division.
    t["st_bitbang"] = enc(202, 203, 0.005, 0, TrigMode::auto_,
                          "STEP — 400 Гц, импульс 2 мкс; DIR меняется между проходами (57а.3)",
                          "STEP at 400 Hz, 2 µs pulses; DIR flips between the runs (57a.3)");
    // 400 steps, then the program stands: Normal keeps the pulses on screen afterwards.
    t["st_fast"] = enc(202, 203, 0.002, 0, TrigMode::normal,
                       "STEP сразу 1600 Гц: импульсы идут ровно, а вал на панели стоит и дрожит (57а.4)",
                       "STEP at 1600 Hz from the start: the pulses are regular but the shaft in the panel stands and "
                       "shakes (57a.4)");
    t["st_ramp"] = enc(202, 203, 0.01, 0, TrigMode::auto_,
                       "Импульсы STEP сгущаются при разгоне и редеют при торможении (57а.4)",
                       "The STEP pulses get denser while accelerating and sparser while braking (57a.4)");
    // At ×1 there are two pulses per 20 ms division, at ×8 there are sixteen.
    t["st_micro"] = enc(202, 203, 0.02, 0, TrigMode::auto_,
                        "100 полных шагов/с: на ×1 скорость на графике пилит, на ×8 — ровная (57а.3)",
                        "100 full steps/s: at ×1 the speed plot saws, at ×8 it is smooth (57a.3)");
    // STEP is on CH2 in this row, so it is handled apart from the loop.
    t["st_shaft"] = enc(200, 202, 0.002, 0, TrigMode::auto_,
                        "Энкодер на валу: импульсы A идут, только пока вал крутится (13.7)",
                        "The shaft encoder: A pulses run only while the shaft turns (13.7)");
    // An id listed here must already be in the map: operator[] would create an empty preset for a
    // misspelled one instead of reporting it.
    for (const char *id : {"enc_follow", "st_bitbang", "st_fast", "st_ramp", "st_micro"}) t[id] = stepPulses(t[id], 0);
    t["st_shaft"] = stepPulses(t["st_shaft"], 1);
    return t;
  }();
  return m;
}

}  // namespace sandbox
