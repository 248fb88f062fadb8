// The starting programs of the lab-5 tasks: a first comment line, then the cut pieces and
// the task's own text joined as they are.
#include "practicum/lab5_tasks.h"

namespace practicum {

// Defines a function that hands out one program text. The text sits in a function-local static, so
// expr runs once, on the first call, and later calls return a reference to the same string, valid
// until the process exits. Nothing is composed during static initialisation, so the head pieces
// that expr calls need not be ready then. An argument may hold commas only inside quotes or
// parentheses: a bare one would split it into a third macro argument. The first + in an expr needs
// a std::string on one side, since adding a literal to a char pointer does not compile.
#define L5_PROG(name, expr)            \
  const std::string &name() {          \
    static const std::string s = expr; \
    return s;                          \
  }

// BR_1 | BR_0 is the field value 011, divider 16: at 72 MHz an SPI bit lasts 0.22 µs, so the
// pattern 110 stays high for 0.44 µs, under the 0.6 µs that the task's hint gives for a one. BR_2
// alone, as in the other strip programs here, is 100, divider 32. The colour in led(60, 0, 60) has
// to stay equal to lilac() in lab5_tasks.cpp. Programs that call led() without defining it start
// with wsHeadLed(); the two that write out led() or led4() start with wsHeadOnly(), so that no
// function is defined twice.
L5_PROG(wsDivCode,
        "// [[Практикум: лента тёмная — подберите делитель SPI1 в spi_init(), чтобы все восемь стали 60/0/60||"
        "Practicum: the strip is dark — pick the SPI1 divider in spi_init() so that all eight become 60/0/60]]\n" +
            wsHeadLed() +
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    spi_init(SPI_CR1_BR_1 | SPI_CR1_BR_0);  // [[делитель SPI1 — поле BR||the SPI1 divider, the BR "
            "field]]\n"
            "    while (1) {\n"
            "        for (int i = 0; i < N; i++) led(60, 0, 60);\n"
            "        show();\n"
            "        delay_ms(50);\n"
            "    }\n"
            "}\n")

L5_PROG(wsGrbCode,
        "// [[Практикум: №3 должен быть зелёным, №6 — красным, остальные — тускло-синими; исправьте led()||"
        "Practicum: #3 should be green, #6 red, the rest dim blue; fix led()]]\n" +
            wsHeadOnly() +
            "\nvoid led(uint8_t r, uint8_t g, uint8_t b) {\n"
            "    put_byte(r);\n"
            "    put_byte(g);\n"
            "    put_byte(b);\n"
            "}\n"
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    spi_init(SPI_CR1_BR_2);\n"
            "    while (1) {\n"
            "        for (int i = 0; i < N; i++) {\n"
            "            if (i == 3) led(0, 80, 0);          // [[зелёный||green]]\n"
            "            else if (i == 6) led(80, 0, 0);     // [[красный||red]]\n"
            "            else led(0, 0, 20);                 // [[тускло-синий||dim blue]]\n"
            "        }\n"
            "        show();\n"
            "        delay_ms(50);\n"
            "    }\n"
            "}\n")

L5_PROG(wsGapCode,
        "// [[Практикум: первые четыре — красные, остальные — синие, но горит только первый; исправьте программу||"
        "Practicum: the first four red, the rest blue, but only the first one is lit; fix the program]]\n" +
            wsHeadLed() +
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    spi_init(SPI_CR1_BR_2);\n"
            "    while (1) {\n"
            "        for (int i = 0; i < N; i++) {\n"
            "            if (i < 4) led(60, 0, 0);\n"
            "            else led(0, 0, 60);\n"
            "            for (int k = 0; k < bp; k++) {      // [[светодиод сразу в SPI||the LED goes out at "
            "once]]\n"
            "                while (!(SPI1->SR & SPI_SR_TXE)) {}\n"
            "                SPI1->DR = buf[k];\n"
            "            }\n"
            "            while (SPI1->SR & SPI_SR_BSY) {}\n"
            "            bp = 0;\n"
            "            delay_us(60);                       // [[чтобы посмотреть на осциллографе||to look at it on "
            "the scope]]\n"
            "        }\n"
            "        delay_ms(50);\n"
            "    }\n"
            "}\n")

L5_PROG(wsRgbwCode,
        "// [[Практикум: SK6812 RGBW — белый должен гореть каналом W (0/0/0/100), а не смесью R, G, B||"
        "Practicum: SK6812 RGBW — white should come from the W channel (0/0/0/100), not from an R, G, B mix]]\n" +
            wsHeadOnly() +
            "\nvoid led4(uint8_t r, uint8_t g, uint8_t b, uint8_t w) {   // [[на проводе: G, R, B, W||on the "
            "wire: G, R, B, W]]\n"
            "    put_byte(g);\n"
            "    put_byte(r);\n"
            "    put_byte(b);\n"
            "    put_byte(w);\n"
            "}\n"
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    spi_init(SPI_CR1_BR_2);\n"
            "    while (1) {\n"
            "        for (int i = 0; i < N; i++) led4(100, 100, 100, 0);   // [[белый смесью||white as a mix]]\n"
            "        show();\n"
            "        delay_ms(50);\n"
            "    }\n"
            "}\n")

L5_PROG(wsCurrentCode,
        "// [[Практикум: ток ленты не больше 0,3 А и не меньше 0,25 А, белый остаётся белым — подберите BRIGHT||"
        "Practicum: the strip current at most 0.3 A and at least 0.25 A, white stays white — pick BRIGHT]]\n"
        "#define BRIGHT 256                         // [[яркость в 1/256, 256 — полная||brightness in 1/256 steps, "
        "256 is full]]\n" +
            wsHeadLed() +
            "\nvoid led_dim(int r, int g, int b) {\n"
            "    led(r * BRIGHT / 256, g * BRIGHT / 256, b * BRIGHT / 256);\n"
            "}\n"
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    spi_init(SPI_CR1_BR_2);\n"
            "    while (1) {\n"
            "        for (int i = 0; i < N; i++) led_dim(255, 255, 255);\n"
            "        show();\n"
            "        delay_ms(50);\n"
            "    }\n"
            "}\n")

namespace {

// The shared end of three LCD programs: an idle loop plus the brace that closes main(), so it has
// to be the last piece, and the text before it has to leave main() open. It is a plain char
// pointer, which works because a std::string already stands to its left in the sum. lcdClearCode()
// does its work inside a loop of its own and closes main() itself.
const char *kLcdLoop =
    "    while (1) {\n"
    "        delay_ms(100);\n"
    "    }\n"
    "}\n";

}  // namespace

// Takes lcdInitNoWait() where the other LCD programs take lcdInitT(). Both texts are 13 characters
// long and the check compares whole padded lines, so a change of wording here needs the same
// change in lcdInitShown(). Which pieces are joined is part of a task: lcdPosCode() leaves out
// lcdGotoT(), so the address has to go through lcd_cmd(), and lcdClearCode() leaves out lcdCmdT()
// because it writes out lcd_cmd() itself. The pieces stand before main(), which calls what they
// define.
L5_PROG(lcdInitCode,
        "// [[Практикум: после включения экран пуст — исправьте инициализацию, чтобы появились обе строки без "
        "потерь||Practicum: the screen is empty after power-up — fix the init so that both lines show up with "
        "nothing lost]]\n" +
            lcdHeadT() + lcdCmdT() + lcdGotoT() + lcdPutsT() + lcdInitNoWait() +
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    lcd_init();\n"
            "    lcd_goto(0, 0);\n"
            "    lcd_puts(\"Hello, STM32!\");\n"
            "    lcd_goto(1, 0);\n"
            "    lcd_puts(\"HD44780 4-bit\");\n" +
            kLcdLoop)

L5_PROG(lcdPosCode,
        "// [[Практикум: выведите «OK 42» во второй строке с позиции 3 командой lcd_cmd()||Practicum: print \"OK "
        "42\" in line 2 from position 3 with lcd_cmd()]]\n" +
            lcdHeadT() + lcdCmdT() + lcdPutsT() + lcdInitT() +
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    lcd_init();\n"
            "    lcd_cmd(0x80);                          // [[адрес DDRAM 0x00: строка 1, позиция 0||DDRAM address "
            "0x00: line 1, position 0]]\n"
            "    lcd_puts(\"Hello, STM32!\");\n"
            "    // [[сюда — «OK 42» во второй строке с позиции 3||here: \"OK 42\" in line 2 from position 3]]\n" +
            kLcdLoop)

L5_PROG(lcdCgramCode,
        "// [[Практикум: знак градуса из deg[] — символ с кодом 0, на экране «T = 23°C»||Practicum: the degree "
        "glyph of deg[] as character 0, the screen reading \"T = 23°C\"]]\n" +
            lcdHeadT() + lcdCmdT() + lcdGotoT() + lcdPutsT() + lcdInitT() +
            "\nconst uint8_t deg[8] = {0x0C, 0x12, 0x12, 0x0C, 0x00, 0x00, 0x00, 0x00};\n"
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    lcd_init();\n"
            "    for (int i = 0; i < 8; i++) lcd_byte(1, deg[i]);   // [[рисунок символа с кодом 0||the glyph of "
            "code 0]]\n"
            "    lcd_goto(0, 0);\n"
            "    lcd_puts(\"T = 23\");\n"
            "    lcd_byte(1, 0);                         // [[свой символ, код 0||the custom glyph, code 0]]\n"
            "    lcd_puts(\"C\");\n" +
            kLcdLoop)

L5_PROG(lcdClearCode,
        "// [[Практикум: после clear теряются полубайты — исправьте, чтобы потерь не было и в первой строке было "
        "«Count:»||Practicum: nibbles get lost after clear — fix it so that nothing is lost and line 1 reads "
        "\"Count:\"]]\n" +
            lcdHeadT() +
            "\nvoid lcd_cmd(int c) {\n"
            "    lcd_byte(0, c);\n"
            "}\n" +
            lcdGotoT() + lcdPutsT() + lcdInitT() +
            "\nint count = 0;\n"
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    lcd_init();\n"
            "    while (1) {\n"
            "        lcd_cmd(0x01);                      // [[очистка перед каждым кадром||a clear before every "
            "frame]]\n"
            "        lcd_puts(\"Count:\");\n"
            "        lcd_goto(1, 0);\n"
            "        lcd_byte(1, '0' + count % 10);\n"
            "        count++;\n"
            "        delay_ms(200);\n"
            "    }\n"
            "}\n")

L5_PROG(sv45Code,
        "// [[Практикум: поставьте вал стандартного сервопривода на 45° (±2°)||Practicum: put the shaft of a "
        "standard servo at 45° (±2°)]]\n" +
            svHeadT() +
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    pulse = 1500;                           // [[ширина импульса, мкс||the pulse width in µs]]\n"
            "    servo_init(20000 - 1);\n"
            "    while (1) {\n"
            "        TIM1->CCR1 = pulse;\n"
            "        delay_ms(20);\n"
            "    }\n"
            "}\n")

L5_PROG(svPeriodCode,
        "// [[Практикум: импульс 1,5 мс, а вал дрожит — исправьте настройку таймера, чтобы привод держал 90°||"
        "Practicum: a 1.5 ms pulse, yet the shaft jitters — fix the timer setup so that the servo holds 90°]]\n" +
            svHeadT() +
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    pulse = 1500;\n"
            "    servo_init(2000 - 1);                   // [[ARR — период ШИМ||ARR, the PWM period]]\n"
            "    while (1) {\n"
            "        delay_ms(100);\n"
            "    }\n"
            "}\n")

L5_PROG(svRangeCode,
        "// [[Практикум: 0° → 90° → 180° на стандартном приводе без ударов в упор||Practicum: 0° → 90° → 180° on a "
        "standard servo without hitting the stop]]\n" +
            svHeadT() +
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    servo_init(20000 - 1);\n"
            "    while (1) {\n"
            "        TIM1->CCR1 = 500;                   // [[0°||0°]]\n"
            "        delay_ms(1000);\n"
            "        TIM1->CCR1 = 1500;                  // [[90°||90°]]\n"
            "        delay_ms(1000);\n"
            "        TIM1->CCR1 = 2500;                  // [[180°||180°]]\n"
            "        delay_ms(1000);\n"
            "    }\n"
            "}\n")

L5_PROG(srDistCode,
        "// [[Практикум: программа печатает длительность эха в мкс — переведите её в расстояние до цели при "
        "20 °C||Practicum: the program prints the echo length in µs — turn it into the distance to the target at "
        "20 °C]]\n"
        "#define TRIG_US 10\n" +
            srUartT() + srMeasureT() +
            "\nint us = 0;\n"
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    uart_init();\n"
            "    sonar_pins();\n"
            "    cyc_init();\n"
            "    while (1) {\n"
            "        us = measure_us();\n"
            "        uart_puts(\"echo = \");\n"
            "        uart_putnum(us);\n"
            "        uart_puts(\" us\\r\\n\");\n"
            "        delay_ms(250);\n"
            "    }\n"
            "}\n")

L5_PROG(srTimeoutCode,
        "// [[Практикум: цель дальше 4 м, модуль-клон держит ECHO — добавьте таймауты, чтобы программа не "
        "висла||Practicum: the target is beyond 4 m and a clone module holds ECHO — add timeouts so that the "
        "program does not hang]]\n" +
            srUartT() +
            "\nint n = 0, cm = 0;\n"
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    uart_init();\n"
            "    sonar_pins();\n"
            "    cyc_init();\n"
            "    uart_puts(\"start\\r\\n\");\n"
            "    while (1) {\n"
            "        GPIOA->BSRR = GPIO_BSRR_BS0;        // [[TRIG 10 мкс||a 10 µs TRIG]]\n"
            "        delay_us(10);\n"
            "        GPIOA->BSRR = GPIO_BSRR_BR0;\n"
            "        while (!(GPIOA->IDR & GPIO_IDR_IDR1));      // [[ждём фронт ECHO||wait for ECHO to "
            "rise]]\n"
            "        uint32_t t1 = DWT->CYCCNT;\n"
            "        while (GPIOA->IDR & GPIO_IDR_IDR1);         // [[ждём спад ECHO||wait for ECHO to fall]]\n"
            "        cm = (DWT->CYCCNT - t1) / 72 / 58;\n"
            "        n++;\n"
            "        uart_putnum(cm);\n"
            "        uart_puts(\" cm\\r\\n\");\n"
            "        delay_ms(100);\n"
            "    }\n"
            "}\n")

L5_PROG(srTempCode,
        "// [[Практикум: программа считает расстояние для 20 °C, а на улице −10 °C — найдите настоящее||"
        "Practicum: the program computes the distance for 20 °C while it is −10 °C outside — find the real "
        "one]]\n"
        "#define TRIG_US 10\n" +
            srUartT() + srMeasureT() +
            "\nint us = 0, mm = 0;\n"
            "\nint main(void) {\n"
            "    SystemClock_Config();\n"
            "    uart_init();\n"
            "    sonar_pins();\n"
            "    cyc_init();\n"
            "    while (1) {\n"
            "        us = measure_us();\n"
            "        if (us > 0) {\n"
            "            mm = (us * 3434 + 10000) / 20000;   // [[343,4 м/с — скорость звука при 20 °C||343.4 m/s, "
            "the speed of sound at 20 °C]]\n"
            "            uart_puts(\"d = \");\n"
            "            uart_putnum(mm);\n"
            "            uart_puts(\" mm\\r\\n\");\n"
            "        }\n"
            "        delay_ms(300);\n"
            "    }\n"
            "}\n")

#undef L5_PROG

}  // namespace practicum
