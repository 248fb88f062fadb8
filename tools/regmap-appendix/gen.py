#!/usr/bin/env python3
"""Writes the register-map appendix (Russian and English bodies) from assets/registers.json
and updates its manifest entry: the letter, the subsections and the character count.

usage: gen.py ASSETS_DIR
"""
import json
import re
import sys
from pathlib import Path

SECTION_ID = "904-registers"

# Russian names of the blocks, by block name.
BLOCK_RU = {
    "RCC": "Сброс и тактирование",
    "GPIOA": "Порт ввода-вывода A", "GPIOB": "Порт ввода-вывода B", "GPIOC": "Порт ввода-вывода C",
    "GPIOD": "Порт ввода-вывода D", "GPIOE": "Порт ввода-вывода E",
    "AFIO": "Альтернативные функции и выбор портов EXTI",
    "EXTI": "Контроллер внешних прерываний и событий",
    "SysTick": "Системный счётчик Cortex-M3 (STK)",
    "NVIC": "Контроллер вложенных прерываний",
    "SCB": "Блок управления системой",
    "TIM1": "Блок счёта с расширенным управлением",
    "TIM2": "Блок счёта общего назначения", "TIM3": "Блок счёта общего назначения",
    "TIM4": "Блок счёта общего назначения",
    "USART1": "Синхронно-асинхронный приёмопередатчик 1", "USART2": "Синхронно-асинхронный приёмопередатчик 2",
    "USART3": "Синхронно-асинхронный приёмопередатчик 3",
    "SPI1": "Последовательный периферийный интерфейс 1", "SPI2": "Последовательный периферийный интерфейс 2",
    "I2C1": "Интерфейс межсхемной шины 1", "I2C2": "Интерфейс межсхемной шины 2",
    "ADC1": "АЦП 1", "ADC2": "АЦП 2",
    "DMA1": "Контроллер DMA 1, каналы 1–7",
    "CAN": "Контроллер bxCAN",
    "IWDG": "Независимый сторож",
    "WWDG": "Оконный сторож",
    "RTC": "Часы реального времени (счётчик секунд)",
    "BKP": "Резервные регистры",
    "PWR": "Управление питанием",
    "FLASH": "Интерфейс флеш-памяти",
    "CRC": "Блок вычисления CRC (CRC-32/MPEG-2)",
    "DBGMCU": "Поддержка отладки",
}

# Whole descriptions, then patterns with numbers.
DESC_RU = {
    "AF remap and debug I/O configuration register": "Регистр переназначения альтернативных функций и выводов отладки",
    "AF remap and debug I/O configuration register 2 (XL-density)": "Регистр переназначения альтернативных функций 2 (XL-density)",
    "AHB peripheral clock enable register": "Регистр включения тактирования периферии AHB",
    "APB1 peripheral clock enable register": "Регистр включения тактирования периферии APB1",
    "APB1 peripheral reset register": "Регистр сброса периферии APB1",
    "APB2 peripheral clock enable register": "Регистр включения тактирования периферии APB2",
    "APB2 peripheral reset register": "Регистр сброса периферии APB2",
    "Alarm register high (write only)": "Регистр будильника, старшая часть (только запись)",
    "Alarm register low (write only)": "Регистр будильника, младшая часть (только запись)",
    "Application interrupt and reset control register": "Регистр прерываний приложения и сброса",
    "Auto-reload register": "Регистр автоперезагрузки",
    "Backup control register": "Регистр управления резервной областью",
    "Backup control/status register": "Регистр управления и состояния резервной области",
    "Backup domain control register (write-protected: set PWR_CR.DBP first)":
        "Регистр управления резервным доменом (защищён от записи: сначала установите PWR_CR.DBP)",
    "Baud rate register: USARTDIV = fPCLK / (16 × baud)": "Регистр скорости: USARTDIV = fPCLK / (16 × бод)",
    "Bit timing register (write in initialisation mode)": "Регистр битовых интервалов (запись в режиме инициализации)",
    "Break and dead-time register": "Регистр аварийного останова и мёртвого времени",
    "BusFault address register": "Регистр адреса отказа шины (BusFault)",
    "CPUID base register (read only)": "Регистр CPUID (только чтение)",
    "CRC polynomial register": "Регистр полинома CRC",
    "Calibration value register (read only)": "Регистр калибровочного значения (только чтение)",
    "Capture/compare enable register": "Регистр включения захвата/сравнения",
    "Capture/compare mode register 1 (output mode; input mode in brackets)":
        "Регистр режима захвата/сравнения 1 (режим выхода; режим входа в скобках)",
    "Capture/compare mode register 2 (output mode; input mode in brackets)":
        "Регистр режима захвата/сравнения 2 (режим выхода; режим входа в скобках)",
    "Clock configuration register": "Регистр конфигурации тактирования",
    "Clock control register": "Регистр управления тактированием",
    "Clock control register (write with PE = 0)": "Регистр управления тактированием (запись при PE = 0)",
    "Clock interrupt register": "Регистр прерываний тактирования",
    "Configurable fault status register (write 1 to clear)": "Регистр состояния настраиваемых отказов (сброс записью 1)",
    "Configuration and control register": "Регистр конфигурации и управления",
    "Configuration register": "Регистр конфигурации",
    "Control and status register": "Регистр управления и состояния",
    "Control register": "Регистр управления",
    "Control register high": "Регистр управления, старшая часть",
    "Control register low": "Регистр управления, младшая часть",
    "Control/status register": "Регистр управления и состояния",
    "Counter": "Счётчик",
    "Counter register high": "Регистр счётчика, старшая часть",
    "Counter register low": "Регистр счётчика, младшая часть",
    "Current value register": "Регистр текущего значения",
    "DMA address for full transfer": "Адрес для полной передачи по DMA",
    "DMA control register": "Регистр управления DMA",
    "DMA/interrupt enable register": "Регистр разрешения DMA и прерываний",
    "Data register": "Регистр данных",
    "Debug configuration register": "Регистр конфигурации отладки",
    "Error status register": "Регистр состояния ошибок",
    "Event control register": "Регистр управления событиями",
    "Event generation register (write only)": "Регистр генерации событий (только запись)",
    "Event mask register": "Регистр маски событий",
    "Falling trigger selection register": "Регистр выбора срабатывания по спаду",
    "Filter FIFO assignment register": "Регистр назначения фильтров FIFO",
    "Filter activation register": "Регистр активации фильтров",
    "Filter master register": "Главный регистр фильтров",
    "Filter mode register": "Регистр режима фильтров",
    "Filter scale register": "Регистр разрядности фильтров",
    "Flash access control register": "Регистр управления доступом к флеш-памяти",
    "Flash address register (write only)": "Регистр адреса флеш-памяти (только запись)",
    "Flash control register": "Регистр управления флеш-памятью",
    "Flash key register (write only)": "Регистр ключа флеш-памяти (только запись)",
    "Flash status register": "Регистр состояния флеш-памяти",
    "Guard time and prescaler register": "Регистр защитного времени и предделителя",
    "HardFault status register (write 1 to clear)": "Регистр состояния HardFault (сброс записью 1)",
    "I2S configuration register (SPI2/SPI3 of high-density devices)":
        "Регистр конфигурации I2S (SPI2/SPI3 у микроконтроллеров high-density)",
    "I2S prescaler register": "Регистр предделителя I2S",
    "Independent data register": "Независимый регистр данных",
    "Injected sequence register": "Регистр последовательности инжектированных каналов",
    "Interrupt control and state register": "Регистр управления и состояния прерываний",
    "Interrupt enable register": "Регистр разрешения прерываний",
    "Interrupt flag clear register (write 1 to clear)": "Регистр сброса флагов прерываний (сброс записью 1)",
    "Interrupt mask register": "Регистр маски прерываний",
    "Interrupt status register (read only)": "Регистр состояния прерываний (только чтение)",
    "Key register (write only)": "Регистр ключа (только запись)",
    "MCU device ID code (read only; the debugger reads it)": "Код идентификатора микроконтроллера (только чтение; его читает отладчик)",
    "Master control register": "Главный регистр управления",
    "Master status register": "Главный регистр состояния",
    "MemManage fault address register": "Регистр адреса отказа MemManage",
    "Option byte key register (write only)": "Регистр ключа байтов конфигурации (только запись)",
    "Option byte register (read only)": "Регистр байтов конфигурации (только чтение)",
    "Own address register 1 (keep bit 14 at 1)": "Регистр собственного адреса 1 (бит 14 держать в 1)",
    "Own address register 2": "Регистр собственного адреса 2",
    "Pending register (write 1 to clear)": "Регистр ожидающих запросов (сброс записью 1)",
    "Port bit reset register (write only)": "Регистр сброса битов порта (только запись)",
    "Port bit set/reset register (write only, atomic)": "Регистр установки и сброса битов порта (только запись, атомарно)",
    "Port configuration lock register": "Регистр блокировки конфигурации порта",
    "Port configuration register high (pins 8–15)": "Регистр конфигурации порта, старший (выводы 8–15)",
    "Port configuration register low (pins 0–7)": "Регистр конфигурации порта, младший (выводы 0–7)",
    "Port input data register (read only)": "Регистр входных данных порта (только чтение)",
    "Port output data register; with CNF 10 input it picks pull-up (1) or pull-down (0)":
        "Регистр выходных данных порта; у входа с CNF 10 выбирает подтяжку вверх (1) или вниз (0)",
    "Power control register": "Регистр управления питанием",
    "Power control/status register": "Регистр управления и состояния питания",
    "Prescaler": "Предделитель",
    "Prescaler divider register high (read only)": "Регистр делителя предделителя, старшая часть (только чтение)",
    "Prescaler divider register low (read only)": "Регистр делителя предделителя, младшая часть (только чтение)",
    "Prescaler load register high (write only)": "Регистр загрузки предделителя, старшая часть (только запись)",
    "Prescaler load register low (write only)": "Регистр загрузки предделителя, младшая часть (только запись)",
    "Prescaler register (write after 0x5555)": "Регистр предделителя (запись после 0x5555)",
    "RTC clock calibration register": "Регистр калибровки часов RTC",
    "Receive FIFO 0 register": "Регистр приёмного FIFO 0",
    "Receive FIFO 1 register": "Регистр приёмного FIFO 1",
    "Regular data register": "Регистр данных регулярных каналов",
    "Reload register (write after 0x5555)": "Регистр перезагрузки (запись после 0x5555)",
    "Reload value register": "Регистр значения перезагрузки",
    "Repetition counter register": "Регистр счётчика повторений",
    "Rise time register": "Регистр времени нарастания",
    "Rising trigger selection register": "Регистр выбора срабатывания по фронту",
    "Rx CRC register": "Регистр CRC приёма",
    "Sample time register 1 (channels 10–17)": "Регистр времени выборки 1 (каналы 10–17)",
    "Sample time register 2 (channels 0–9)": "Регистр времени выборки 2 (каналы 0–9)",
    "Slave mode control register": "Регистр управления ведомым режимом",
    "Software interrupt event register": "Регистр программных прерываний и событий",
    "Software trigger interrupt register": "Регистр программного запуска прерываний",
    "Status register": "Регистр состояния",
    "Status register (write 0 to clear)": "Регистр состояния (сброс записью 0)",
    "Status register 1": "Регистр состояния 1",
    "Status register 2 (read only)": "Регистр состояния 2 (только чтение)",
    "System control register": "Регистр управления системой",
    "System handler control and state register": "Регистр управления и состояния системных обработчиков",
    "Transmit status register": "Регистр состояния передачи",
    "Tx CRC register": "Регистр CRC передачи",
    "Vector table offset register": "Регистр смещения таблицы векторов",
    "Watchdog high threshold register": "Регистр верхнего порога аналогового сторожа",
    "Watchdog low threshold register": "Регистр нижнего порога аналогового сторожа",
    "Write protection register (read only)": "Регистр защиты от записи (только чтение)",
}

PATTERNS = [
    (r"Backup data register (\d+)", r"Резервный регистр данных \1"),
    (r"Capture/compare register (\d+)", r"Регистр захвата/сравнения \1"),
    (r"Channel (\d+) configuration register", r"Регистр конфигурации канала \1"),
    (r"Channel (\d+) memory address register", r"Регистр адреса памяти канала \1"),
    (r"Channel (\d+) number of data register", r"Регистр числа данных канала \1"),
    (r"Channel (\d+) peripheral address register", r"Регистр адреса периферии канала \1"),
    (r"Control register (\d+)", r"Регистр управления \1"),
    (r"External interrupt configuration register (\d+)", r"Регистр выбора порта внешнего прерывания \1"),
    (r"Filter bank (\d+) register (\d+)", r"Банк фильтров \1, регистр \2"),
    (r"Injected channel data offset register (\d+)", r"Регистр смещения данных инжектированного канала \1"),
    (r"Injected data register (\d+)", r"Регистр данных инжектированного канала \1"),
    (r"Interrupt active bit register (\d+) \(read only\)", r"Регистр активных прерываний \1 (только чтение)"),
    (r"Interrupt clear-enable register (\d+)", r"Регистр запрета прерываний \1"),
    (r"Interrupt clear-pending register (\d+)", r"Регистр снятия ожидания прерываний \1"),
    (r"Interrupt set-enable register (\d+)", r"Регистр разрешения прерываний \1"),
    (r"Interrupt set-pending register (\d+)", r"Регистр установки ожидания прерываний \1"),
    (r"Interrupt priority register (\d+) \(IRQ (\d+)–(\d+)\)", r"Регистр приоритетов прерываний \1 (IRQ \2–\3)"),
    (r"Regular sequence register (\d+)", r"Регистр последовательности регулярных каналов \1"),
    (r"Rx FIFO (\d+) data high register", r"Регистр данных FIFO \1, старшие байты"),
    (r"Rx FIFO (\d+) data low register", r"Регистр данных FIFO \1, младшие байты"),
    (r"Rx FIFO (\d+) data length and time stamp register", r"Регистр длины и метки времени FIFO \1"),
    (r"Rx FIFO (\d+) mailbox identifier register", r"Регистр идентификатора почтового ящика FIFO \1"),
    (r"System handler priority register (\d+)", r"Регистр приоритетов системных обработчиков \1"),
    (r"Tx mailbox (\d+) data high register", r"Регистр данных передающего ящика \1, старшие байты"),
    (r"Tx mailbox (\d+) data low register", r"Регистр данных передающего ящика \1, младшие байты"),
    (r"Tx mailbox (\d+) data length and time stamp register", r"Регистр длины и метки времени передающего ящика \1"),
    (r"Tx mailbox (\d+) identifier register", r"Регистр идентификатора передающего ящика \1"),
]


def desc_ru(d):
    if d in DESC_RU:
        return DESC_RU[d]
    for pat, rep in PATTERNS:
        m = re.fullmatch(pat, d)
        if m:
            return m.expand(rep)
    raise SystemExit(f"no Russian text for register description: {d!r}")


def cell(s):
    return s.replace("|", "\\|")


def body(series, letter, ru):
    out = []
    if ru:
        out.append(
            "Карта регистров STM32F103: для каждого блока — базовый адрес и его регистры со смещением "
            "от базы, полным адресом и назначением. Регистры названы так, как в справочном руководстве "
            "и в заголовке производителя; в таблице стоит имя регистра внутри блока, полное имя — это "
            "имя блока, подчёркивание и имя регистра (регистр APB2ENR блока RCC — это RCC_APB2ENR). "
            "В программе к регистру обращаются через структуру блока: `RCC->APB2ENR`, `GPIOC->ODR` (3.2). "
            "Поля каждого регистра показывает просмотрщик карты регистров в калькуляторе.")
    else:
        out.append(
            "The register map of the STM32F103: for each block, its base address and its registers with "
            "the offset from the base, the full address and what the register does. Registers are named "
            "as in the reference manual and the vendor header; the table gives the register's name within "
            "its block, and the full name is the block's name, an underscore and the register's name "
            "(register APB2ENR of block RCC is RCC_APB2ENR). A program reaches a register through the "
            "block's structure: `RCC->APB2ENR`, `GPIOC->ODR` (3.2). The calculator's register map viewer "
            "shows the fields of every register.")
    out.append("")
    subs = []
    for i, b in enumerate(series["blocks"], 1):
        name = b["name"]
        en_title, _, base = b["title"].rpartition(" · ")
        base_v = int(base, 16)
        title = BLOCK_RU[name] if ru else en_title
        num = f"{letter}.{i}"
        subs.append({"num": num, "title": f"{name}: {BLOCK_RU[name]}"})
        out.append(f"## {num} {name}: {title}")
        out.append("")
        out.append((f"Базовый адрес: `0x{base_v:08X}`." if ru else f"Base address: `0x{base_v:08X}`."))
        out.append("")
        out.append("| Смещение | Адрес | Регистр | Назначение |" if ru else "| Offset | Address | Register | Purpose |")
        out.append("|---|---|---|---|")
        for r in b["regs"]:
            d = desc_ru(r["d"]) if ru else r["d"]
            out.append(f"| 0x{r['o']:02X} | 0x{base_v + r['o']:08X} | {r['n']} | {cell(d)} |")
        out.append("")
    out.append("<sub>Источник: RM0008, раздел 3.3 «Memory map» и разделы периферии; PM0056, раздел 4.</sub>" if ru
               else "<sub>Source: RM0008, section 3.3 “Memory map” and the peripheral chapters; PM0056, chapter 4.</sub>")
    return "\n".join(out) + "\n", subs


def main():
    assets = Path(sys.argv[1])
    regs = json.loads((assets / "registers.json").read_text(encoding="utf-8"))
    series = next(s for s in regs["series"] if s["key"] == "STM32F1")
    manifest_path = assets / "manifest.json"
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    entry = next(s for s in manifest["sections"] if s["id"] == SECTION_ID)
    letter = entry["letter"]
    if series["letter"] != letter:
        raise SystemExit(f"registers.json names appendix {series['letter']}, the manifest gives {SECTION_ID} letter {letter}")
    ru, subs = body(series, letter, True)
    en, _ = body(series, letter, False)
    (assets / "content" / f"{SECTION_ID}.md").write_text(ru, encoding="utf-8")
    (assets / "content" / f"{SECTION_ID}.en.md").write_text(en, encoding="utf-8")
    entry["subsections"] = subs
    old = entry.get("chars", 0)
    entry["chars"] = len(ru)
    manifest["stats"]["chars"] += entry["chars"] - old
    manifest_path.write_text(json.dumps(manifest, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
