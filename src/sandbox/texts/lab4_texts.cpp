/*
 * Defines the wording of three more stands, an encoder with a stepper, a PID speed loop and an
 * RS-485 bus, plus shared unit names. The whole file is one list of macro lines, each of which
 * becomes a method that hands a Russian and an English text to the chooser t_ and returns its
 * pick. The methods hold no state of their own and can be called in any order. Numbers in the
 * hints and model notes are plain text, so they have to be kept in step with the simulation by
 * hand.
 */
#include "sandbox/texts/lab4_texts.h"

// Writes a complete const method from a name and two texts: L4(rpm, "об/мин", "rpm") becomes rpm()
// returning t_.s("об/мин", "rpm"). The class has to declare each name, so a mistyped one stops the
// build, and a name used twice is a redefinition. Russian must come first, because a swapped pair
// compiles and only shows the wrong language. No semicolon follows a use, since the expansion ends
// with the closing brace of a body. The short macro name is dropped by the #undef at the end, once
// the list is done.
#define L4(name, ru, en) \
  std::string SandboxLab4L10n::name() const { return t_.s(ru, en); }

// Several figures in this list depend on each other and should change together. The knob has 20
// detents of 4 transitions, hence 80 per turn. The 500-line encoder counted on 4 edges gives 2000
// per turn, so one count in 5 ms is 200 / 2000 = 0.1 turn per second, or 6 rpm. The unloaded speed
// is Kt·U / (Kt·Ke + b·R) = 0.36 / 0.00092 ≈ 391 rad/s, about 3740 rpm. For the stepper, two steps
// of 1.8° make 50 · 3.6° = 180°, where the sine torque changes sign and the rotor slips.
L4(l4Sections, "В справочнике", "In the handbook")
L4(l4Watch, "Переменные программы", "Program variables")
L4(l4WatchHint, "как монитор переменных по SWD", "like a variable monitor over SWD")
L4(l4NoData, "Запустите программу — здесь появится график", "Run the program — the plot shows up here")

L4(esName, "Энкодер и шаговик", "Encoder and stepper")
L4(esHint,
   "Энкодер-ручка (20 щелчков на оборот) на PA0/PA1 — TIM2 в режиме энкодера. Шаговый двигатель 1,8° через "
   "драйвер: STEP — PA8 (ногодрыг или TIM1 CH1), DIR — PB0, EN — PB1 (активный низкий). Щупы — на A, B, STEP, DIR",
   "An encoder knob (20 detents per turn) on PA0/PA1 — TIM2 in encoder mode. A 1.8° stepper through a driver: "
   "STEP — PA8 (bit-bang or TIM1 CH1), DIR — PB0, EN — PB1 (active low). The probes go on A, B, STEP, DIR")
L4(esKnob, "Ручка", "Knob")
L4(esClickBack, "щелчок назад", "one detent back")
L4(esClickFwd, "щелчок вперёд", "one detent forward")
L4(esBounce, "Дребезг", "Bounce")
L4(esOff, "нет", "off")
L4(esOn, "есть", "on")
L4(esSource, "На TIM2", "On TIM2")
L4(esSrcKnob, "ручка", "knob")
L4(esSrcShaft, "энкодер вала", "shaft encoder")
L4(esMicro, "Микрошаг", "Microstep")
L4(esLoad, "Нагрузка", "Load")
L4(esCnt, "TIM2 CNT", "TIM2 CNT")
L4(esDir, "Направление (DIR)", "Direction (DIR)")
L4(esUp, "вверх", "up")
L4(esDown, "вниз", "down")
L4(esKnobPos, "Ручка, переходов", "Knob, transitions")
L4(esStepper, "Шаговый", "Stepper")
L4(esDriver, "Драйвер", "Driver")
L4(esEnabled, "включён", "enabled")
L4(esDisabled, "выключен (EN = 1)", "disabled (EN = 1)")
L4(esCmd, "Задано, шагов", "Commanded, steps")
L4(esShaft, "Вал, шагов", "Shaft, steps")
L4(esLost, "Потеряно шагов", "Steps lost")
L4(esLag, "Отставание", "Lag")
L4(esSpeed, "Скорость", "Speed")
L4(esPlotPos, "Положение: задано и вал", "Position: commanded and shaft")
L4(esPlotSpeed, "Скорость вала, об/мин", "Shaft speed, rpm")
L4(esModel,
   "Модель: момент поля −Tmax·sin(50·Δθ), Tmax = 0,45 Н·м / √(1 + (f / 1500)²) — падает с частотой; ротор и "
   "нагрузка J = 2,5·10⁻⁵ кг·м². Отстал больше чем на 2 шага — поле проскакивает, шаги потеряны. Метка на валу — "
   "ротор, стрелка — куда велит драйвер",
   "Model: field torque −Tmax·sin(50·Δθ), Tmax = 0.45 N·m / √(1 + (f / 1500)²) — falls with the rate; rotor and "
   "load J = 2.5·10⁻⁵ kg·m². Lag over 2 steps — the field slips past, steps are lost. The mark on the shaft is the "
   "rotor, the arrow is where the driver points")
L4(esKnobModel,
   "Ручка: 80 переходов A/B на оборот, щелчок — 4 перехода за 12 мс; дребезг — 2–4 иголки 0,5–3 мкс после фронта",
   "Knob: 80 A/B transitions per turn, a detent is 4 transitions in 12 ms; bounce is 2–4 spikes of 0.5–3 µs after "
   "an edge")
L4(esCurveCmd, "задано", "commanded")
L4(esCurveShaft, "вал", "shaft")
L4(esCurveStep, "по STEP", "from STEP")

L4(pdName, "ПИД скорости", "PID speed control")
L4(pdHint,
   "Коллекторный двигатель 12 В через мост: ШИМ TIM1 CH1 на PA8 (20 кГц), энкодер на валу 500 штрихов — TIM2 на "
   "PA0/PA1. Регулятор — в прерывании TIM4 раз в 5 мс; панель читает переменные программы setpoint, speed, duty",
   "A 12 V brushed motor through a bridge: PWM from TIM1 CH1 on PA8 (20 kHz), a 500-line shaft encoder on TIM2 "
   "(PA0/PA1). The controller runs in the TIM4 interrupt every 5 ms; the panel reads the program variables "
   "setpoint, speed, duty")
L4(pdSetpoint, "Уставка", "Setpoint")
L4(pdNoWatch, "нет переменной setpoint в программе", "no setpoint variable in the program")
L4(pdDuty, "Скважность", "Duty")
L4(pdCurrent, "Ток", "Current")
L4(pdStep, "Последняя ступень", "Last step")
L4(pdWaitStep, "ждём ступень уставки (≥ 0,15 с после неё)", "waiting for a setpoint step (≥ 0.15 s after it)")
L4(pdStepWord, "Ступень", "Step")
L4(pdOvershoot, "Перерегулирование", "Overshoot")
L4(pdSettle, "Установление ±5 %", "Settling ±5 %")
L4(pdNotSettled, "не установилось", "not settled")
L4(pdError, "Ошибка", "Error")
L4(pdRise, "Нарастание 10–90 %", "Rise 10–90 %")
L4(pdPlot, "Скорость (об/мин), уставка и скважность", "Speed (rpm), setpoint and duty")
L4(pdFormula, "Только П: ошибка = r / (1 + K·Kp), K", "P only: error = r / (1 + K·Kp), K")
L4(pdModel,
   "Модель: U = 12 В × скважность, R = 2 Ом, L = 1 мГн, Kt = Ke = 0,03 Н·м/А, J = 2·10⁻⁵ кг·м², b = 10⁻⁵; без "
   "нагрузки 3740 об/мин при 100 %. Энкодер 2000 отсчётов/об: за 5 мс 1 отсчёт = 6 об/мин",
   "Model: U = 12 V × duty, R = 2 Ω, L = 1 mH, Kt = Ke = 0.03 N·m/A, J = 2·10⁻⁵ kg·m², b = 10⁻⁵; 3740 rpm "
   "unloaded at 100 %. Encoder 2000 counts/turn: per 5 ms 1 count = 6 rpm")
L4(pdBridge, "Мост", "Bridge")

L4(mbName, "RS-485 / Modbus RTU", "RS-485 / Modbus RTU")
L4(mbHint,
   "USART2 (PA2 — TX, PA3 — RX) через приёмопередатчик RS-485, DE и /RE — на PA1. На шине два ведомых: 1 — датчик "
   "(температура, влажность), 2 — блок реле. Журнал кадров — на панели, щупы — на A−B, TX, DE, RO",
   "USART2 (PA2 — TX, PA3 — RX) through an RS-485 transceiver, DE and /RE on PA1. The bus has two slaves: 1 — a "
   "sensor (temperature, humidity), 2 — a relay block. The frame log is in the panel, the probes go on A−B, TX, DE, "
   "RO")
L4(mbTerm, "Терминаторы", "Terminators")
L4(mbTermOff, "нет", "none")
L4(mbTermOn, "120 Ом на концах", "120 Ω at the ends")
L4(mbCable, "Кабель", "Cable")
L4(mbBaud, "Скорость ведомых", "Slave baud")
L4(mbTemp, "Температура", "Temperature")
L4(mbStats, "Запросов / ответов", "Requests / answers")
L4(mbErrors, "CRC / исключений / коллизий", "CRC / exceptions / collisions")
L4(mbTiming, "Символ / тишина 3,5", "Character / 3.5 silence")
L4(mbSlave1, "Ведомый 1 — датчик", "Slave 1 — sensor")
L4(mbSlave2, "Ведомый 2 — реле", "Slave 2 — relays")
L4(mbJournal, "Журнал шины", "Bus log")
L4(mbEmpty, "Запустите программу — здесь появятся кадры", "Run the program — the frames show up here")
L4(mbModel,
   "Модель: приёмники решают по логике драйверов (один — его уровень, ни одного — смещение «1», два — коллизия); "
   "фронт и звон отражений — только на узле A−B. Ответ ведомого — через 3,5 символа тишины + 1 мс",
   "Model: the receivers decide by the driver logic (one — its level, none — the bias \"1\", two — a collision); "
   "the edge and the reflection ringing exist only on the A−B node. A slave answers after 3.5 characters of "
   "silence + 1 ms")
L4(mbMcu, "МК", "MCU")
L4(mbSlaveWord, "Ведомый", "Slave")
L4(mbCollision, "коллизия", "collision")

L4(rpm, "об/мин", "rpm")
L4(nm, "Н·м", "N·m")
L4(amp, "А", "A")
L4(ms, "мс", "ms")
L4(metre, "м", "m")
L4(baud, "бод", "baud")

#undef L4
