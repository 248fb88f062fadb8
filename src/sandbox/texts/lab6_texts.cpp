/*
 * Supplies the wording for the keypad, DHT22, MPU6050 and buzzer stands in Russian and English.
 * The L6 lines generate the text members, and two switches map a sandbox::Stand to its name or
 * description by calling those members. Both routes end in t_.s, so a name reached through
 * standName is the same text as one asked for directly. The prefixes kp, dh, mu and bz keep the
 * stands apart, while the units ms and sec have none. The texts are fixed: measured values are not
 * inserted here, so whoever shows a label adds the numbers.
 */
#include "sandbox/texts/lab6_texts.h"

// The first argument becomes the member's name, so the class must already declare it: a text
// without a declaration does not compile, and a declaration without a text fails at link time once
// something calls it. Inside the macro ru is the parameter holding the Russian literal, not the
// method ru(). Both forms are required even when they are equal, as in muName, where "MPU6050" is
// given twice. Quotes within a text need a backslash, since a bare one would end the literal.
#define L6(name, ru, en) \
  std::string SandboxLab6L10n::name() const { return t_.s(ru, en); }

// A present value means the stand belongs to this class, so a caller can tell "not mine" from a
// text without comparing strings.
std::optional<std::string> SandboxLab6L10n::standName(sandbox::Stand stand) const {
  switch (stand) {
    // Traced for the keypad: kpName() passes "Клавиатура 4×4" and "4×4 keypad" to t_.s, and the
    // returned string converts to the optional without an explicit wrap.
    case sandbox::Stand::keypad: return kpName();
    case sandbox::Stand::dht22: return dhName();
    case sandbox::Stand::mpu6050: return muName();
    case sandbox::Stand::buzzer: return bzName();
    // This branch takes in the stands of other labs as well as values added to the enum later.
    // Forgetting a case is therefore not an error at build time; the stand simply comes back with
    // no name.
    default: return std::nullopt;
  }
}

// Lists the same four stands as standName. The two switches are independent, so a stand added to
// one must be added to the other for name and description to appear together.
std::optional<std::string> SandboxLab6L10n::standHint(sandbox::Stand stand) const {
  switch (stand) {
    // The hints are the long descriptions that name pins and timings. They differ from the
    // kpModel, dhModel, muModel and bzModel notes, which describe how the simulation behaves and
    // are not reachable through this switch.
    case sandbox::Stand::keypad: return kpHint();
    case sandbox::Stand::dht22: return dhHint();
    case sandbox::Stand::mpu6050: return muHint();
    case sandbox::Stand::buzzer: return bzHint();
    // Returning nullopt and not an empty string keeps the two lookups alike: has_value() answers
    // the same for a given stand in both.
    default: return std::nullopt;
  }
}

// Several figures below are derived, so they must change together and in both languages. In
// kpModel 40 kΩ × 30 pF gives the 1.2 µs rise. In dhModel a zero bit lasts about 50 + 27 = 77 µs
// and a one about 50 + 70 = 120 µs. In muModel SMPLRT_DIV = 9 would mean 1 kHz / 10 = 100 Hz, one
// new sample every 10 ms. In bzModel a 50 % duty gives sin(π·0.5) = 1, and 5 % gives sin(π·0.05) ≈
// 0.156, written as 16 %.
L6(kpName, "Клавиатура 4×4", "4×4 keypad")
L6(dhName, "Датчик DHT22", "DHT22 sensor")
L6(muName, "MPU6050", "MPU6050")
L6(bzName, "Зуммер", "Buzzer")
L6(kpHint,
   "Матрица 4×4: строки PB12–PB15 (выходы), столбцы PA0–PA3 (входы с подтяжкой). Скан по строкам, дребезг 2–5 мс, "
   "ложные нажатия трёх кнопок без диодов, замыкание строк push-pull; символы — в терминал",
   "A 4×4 matrix: rows PB12–PB15 (outputs), columns PA0–PA3 (pulled-up inputs). A row scan, 2–5 ms bounce, ghost "
   "presses with three keys and no diodes, a short between push-pull rows; characters go to the terminal")
L6(dhHint,
   "Влажность и температура по одному проводу PA1 (открытый сток с подтяжкой): старт ≥ 1 мс, ответ 80 + 80 мкс, 40 "
   "бит длительностью единицы, сумма. Ручки — температура и влажность, осциллограмма обмена",
   "Humidity and temperature over one wire on PA1 (open drain with a pull-up): a ≥ 1 ms start, an 80 + 80 µs answer, "
   "40 bits by the length of the high, a checksum. Knobs for temperature and humidity, a trace of the exchange")
L6(muHint,
   "Акселерометр и гироскоп MPU6050 на I2C1 (PB6/PB7, адрес 0x68): WHO_AM_I, сон после включения, диапазоны и "
   "масштаб, пакетное чтение. Ручки — наклон, вращение и вибрация",
   "The MPU6050 accelerometer and gyro on I2C1 (PB6/PB7, address 0x68): WHO_AM_I, sleep after power-up, ranges and "
   "scale, burst reads. Knobs for tilt, rotation and vibration")
L6(bzHint,
   "Пьезозуммер на PA8: пассивный звучит частотой ШИМ TIM1 CH1 (нота, громкость от скважности), активный — только "
   "включается уровнем. На панели — частота, нота, осциллограмма, сыгранные ноты",
   "A piezo buzzer on PA8: a passive one sounds at the TIM1 CH1 PWM frequency (a note, loudness from the duty), an "
   "active one is only switched by a level. The panel shows the frequency, the note, a trace, the played notes")

// Keypad.
L6(kpKeys, "Кнопки", "Keys")
L6(kpTapNote, "нажатие — коротко, долгое — держать (ещё раз — отпустить)",
   "tap — a short press, long press — hold (again — release)")
L6(kpBounce, "Дребезг", "Bounce")
L6(kpDiodes, "Диоды", "Diodes")
L6(kpNone, "нет", "none")
L6(kpOn, "есть", "on")
L6(kpRows, "Строки PB12–15", "Rows PB12–15")
L6(kpCols, "Столбцы PA0–3", "Columns PA0–3")
L6(kpStats, "Нажатий / дребезг / замыканий", "Presses / bounce / shorts")
L6(kpGhost, "Ложное нажатие (скан видит, а не нажата)", "Ghost press (the scan sees it, nobody pressed it)")
L6(kpModel,
   "Модель: сеть кнопок считается целиком — столбец в «0», если через замкнутые кнопки связан со строкой в «0». "
   "Отпущенная строка поднимается за ≈ 1,2 мкс (подтяжка ≈ 40 кОм и ≈ 30 пФ). Дребезг — 2–5 мс переключений по "
   "0,1–0,8 мс. Z — отпущена, 1/0 — выход",
   "Model: the key network is solved as a whole — a column is \"0\" if closed keys connect it to a row at \"0\". A "
   "released row rises within ≈ 1.2 µs (≈ 40 kΩ pull-up and ≈ 30 pF). Bounce — 2–5 ms of 0.1–0.8 ms flips. Z — "
   "released, 1/0 — driven")
L6(kpWithDiodes, "с диодами", "with diodes")
L6(kpNoDiodes, "без диодов", "no diodes")

// DHT22.
L6(dhTemp, "Температура", "Temperature")
L6(dhHumidity, "Влажность", "Humidity")
L6(dhStart, "Старт МК", "MCU start")
L6(dhSince, "С прошлого опроса", "Since the last poll")
L6(dhCounts, "Ответов / без ответа / старых", "Answers / no answer / stale")
L6(dhFrame, "Кадр", "Frame")
L6(dhSumOk, "сумма верна", "checksum ok")
L6(dhSumBad, "сумма не сходится", "bad checksum")
L6(dhHeld, "до МК не дошёл: PA1 — push-pull «1», датчик не смог прижать линию",
   "never reached the MCU: PA1 is push-pull \"1\", the sensor could not pull the line low")
L6(dhDecoded, "Расшифровка", "Decoded")
L6(dhStale, "старое измерение", "a stale reading")
L6(dhLine, "Линия PA1 в последнем обмене", "The PA1 line in the last exchange")
L6(dhNoExchange, "обмена ещё не было", "no exchange yet")
L6(dhTraceCaption, "старт · ответ 80+80 мкс · 40 бит", "start · answer 80+80 µs · 40 bits")
L6(dhModel,
   "Модель: старт ≥ 0,8 мс принимается (по даташиту ≥ 1 мс), ответ через 30 мкс: 80 + 80 мкс, бит — 50 мкс «0» и "
   "27 (±1) или 70 (±1) мкс «1». Первая секунда после включения — молчит; чаще раза в 2 с — прошлое измерение",
   "Model: a start of ≥ 0.8 ms is accepted (the datasheet says ≥ 1 ms), the answer after 30 µs: 80 + 80 µs, a bit "
   "is 50 µs of \"0\" and 27 (±1) or 70 (±1) µs of \"1\". Silent for the first second after power-up; more often "
   "than every 2 s — the previous reading")
L6(dhFramePic, "кадр", "frame")
L6(ms, "мс", "ms")
L6(sec, "с", "s")

// MPU6050.
L6(muRoll, "Крен (X)", "Roll (X)")
L6(muPitch, "Тангаж (Y)", "Pitch (Y)")
L6(muRate, "Вращение Z", "Rotation Z")
L6(muVib, "Вибрация", "Vibration")
L6(muVibNone, "нет", "none")
L6(muVibLight, "лёгкая", "light")
L6(muVibStrong, "сильная", "strong")
L6(muAsleep, "сон", "asleep")
L6(muRunning, "работает", "running")
L6(muRanges, "Диапазоны", "Ranges")
L6(muAccel, "Ускорение, g", "Acceleration, g")
L6(muGyro, "Скорость, °/с", "Rate, °/s")
L6(muTemp, "Температура", "Temperature")
L6(muReads, "Чтений данных / вразнобой", "Data reads / split")
L6(muPose, "Положение стенда", "Bench pose")
L6(muModel,
   "Модель: данные обновляются раз в период выборки (1 кГц / (1 + SMPLRT_DIV)), пакет чтения берёт одну выборку "
   "целиком. Смещение нуля гироскопа X +1,3, Y −0,9, Z +0,7 °/с; шум акселерометра 0,004 g, гироскопа 0,06 °/с; "
   "вибрация — только по ручке. Стенд догоняет ручки наклона за ≈ 0,25 с",
   "Model: the data updates once per sample period (1 kHz / (1 + SMPLRT_DIV)), a burst read takes one whole sample. "
   "Gyro zero offset X +1.3, Y −0.9, Z +0.7 °/s; accelerometer noise 0.004 g, gyro 0.06 °/s; vibration only from "
   "the knob. The bench follows the tilt knobs in ≈ 0.25 s")
L6(muRollPic, "крен", "roll")
L6(muPitchPic, "тангаж", "pitch")
L6(muYawPic, "поворот", "yaw")

// Buzzer.
L6(bzType, "Тип", "Type")
L6(bzPassive, "пассивный (пьезо)", "passive (piezo)")
L6(bzActive, "активный (свой генератор)", "active (own generator)")
L6(bzSignal, "Сигнал на PA8", "Signal on PA8")
L6(bzFreqDuty, "Частота и скважность", "Frequency and duty")
L6(bzLevel, "уровень", "level")
L6(bzSound, "Звук", "Sound")
L6(bzInaudible, "не слышно (> 20 кГц)", "inaudible (> 20 kHz)")
L6(bzSilence, "тишина", "silence")
L6(bzNote, "Нота", "Note")
L6(bzCents, "цент", "cents")
L6(bzLoudness, "Громкость", "Loudness")
L6(bzDb, "дБ", "dB")
L6(bzHz, "Гц", "Hz")
L6(bzPeriods, "PA8 — три периода", "PA8 — three periods")
L6(bzPlot, "Частота звука за 2 с, Гц", "Sound frequency over 2 s, Hz")
L6(bzPlayed, "Сыгранные ноты", "Played notes")
L6(bzNoNotes, "нот ещё не было", "no notes yet")
L6(bzModel,
   "Модель: громкость пассивного пьезо — первая гармоника меандра, sin(π·D): 100 % при 50 %, 16 % при 5 %. Слышно "
   "20 Гц…20 кГц. Нота — по A4 = 440 Гц, отклонение в центах (сотых полутона). Активный зуммер звучит своими 2,4 кГц, "
   "пока на входе «1»",
   "Model: a passive piezo loudness is the first harmonic of the square, sin(π·D): 100 % at 50 %, 16 % at 5 %. "
   "Audible 20 Hz…20 kHz. The note is from A4 = 440 Hz, the offset in cents (hundredths of a semitone). An active "
   "buzzer sounds its own 2.4 kHz while its input is \"1\"")
L6(bzActivePic, "активный", "active")
L6(bzPassivePic, "пассивный", "passive")
