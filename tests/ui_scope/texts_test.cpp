/*
 * Checks the sandbox's scope and generator texts word for word in Russian and English. A table
 * pairs each getter with its two expected strings, and a template turns getters of two classes
 * into plain functions of one type, so a single loop runs them for both languages. A second test
 * builds the same objects from an L10n, whose language they have to take over. A wording change in
 * the texts has to be repeated here.
 */
#include <gtest/gtest.h>

#include <string>

#include "sandbox/texts/scope_texts.h"

namespace {

// The member name serves only the failure message. The std::string returned by get is compared
// with ru and en by content, not by pointer.
struct TextRow {
  const char *member;
  std::string (*get)(Lang);
  const char *ru;
  const char *en;
};

// The getter is a template argument, so each instantiation is an ordinary function whose address
// fits TextRow::get, whichever class Ext is.
template <class Ext, std::string (Ext::*M)() const>
std::string call(Lang l) {
  // The parentheses are needed because a call binds tighter than .*; the temporary Ext lives until
  // the end of the expression.
  return (Ext(l).*M)();
}

// Adjacent literals are joined with nothing between them, so the space at the end of a piece is
// part of the text. A getter is compared only once it has a row here.
const TextRow kRows[] = {
    {"sbDecodeTip", call<SandboxScopeExtL10n, &SandboxScopeExtL10n::sbDecodeTip>,
     "Щуп на TX (PA9 — USART1, PA2 — USART2); 8 бит, без чётности, 1 стоп-бит",
     "Probe TX (PA9 — USART1, PA2 — USART2); 8 data bits, no parity, 1 stop bit"},
    {"sbPersistTip", call<SandboxScopeExtL10n, &SandboxScopeExtL10n::sbPersistTip>,
     "Послесвечение: прежние кадры гаснут за 1 с или остаются навсегда (Infinite) — так виден джиттер. Любая смена "
     "настроек очищает экран",
     "Persistence: earlier frames fade in 1 s or stay forever (Infinite) — this shows jitter. Any settings change "
     "clears the screen"},
    {"sbTrigTypeTip", call<SandboxScopeExtL10n, &SandboxScopeExtL10n::sbTrigTypeTip>,
     "Edge — по фронту; Pulse — по ширине импульса (запуск на его конце); Timeout — уровень не пересекался дольше "
     "заданного; Runt — импульс не дошёл до второго порога",
     "Edge — on an edge; Pulse — on the pulse width (triggers at its end); Timeout — the level was not crossed for "
     "longer than set; Runt — a pulse did not reach the second threshold"},
    {"sbRollTip", call<SandboxScopeExtL10n, &SandboxScopeExtL10n::sbRollTip>,
     "Самописец: от 50 мс/дел луч бежит справа налево без запуска, как Auto Roll у DHO900",
     "Roll: from 50 ms/div the trace scrolls right to left without a trigger, like Auto Roll on the DHO900"},
    {"sbGenSettings", call<SandboxScopeExtL10n, &SandboxScopeExtL10n::sbGenSettings>, "Настроить", "Set up"},
    {"sbScopeModelBus", call<SandboxGenBusL10n, &SandboxGenBusL10n::sbScopeModelBus>,
     "Модель: фронт вывода зависит от скорости MODE (2/10/50 МГц), полоса прибора 125 МГц, BW Limit — 20 МГц. "
     "Видны выводы GPIO, USART TX (PA9/PA2), SPI1 (SCK PA5, MOSI PA7, NSS PA4) и CAN TX (PA12)",
     "Model: the pin edge depends on the MODE speed (2/10/50 MHz), the scope bandwidth is 125 MHz, BW Limit is 20 "
     "MHz. GPIO pins, USART TX (PA9/PA2), SPI1 (SCK PA5, MOSI PA7, NSS PA4) and CAN TX (PA12) are shown"},
    {"sbGenAlignTip", call<SandboxGenBusL10n, &SandboxGenBusL10n::sbGenAlignTip>,
     "Align Phase: общая нулевая точка фазы для CH1 и CH2 — сдвиг между каналами снова равен разности их Phase (для "
     "равных или кратных частот)",
     "Align Phase: a common zero-phase point for CH1 and CH2 — the shift between the channels equals the difference "
     "of their Phase again (equal or multiple frequencies)"},
    {"sbGenGateTip", call<SandboxGenBusL10n, &SandboxGenBusL10n::sbGenGateTip>,
     "Gated Burst: строб открыт — сигнал идёт со Start Phase; закрыли — текущий период доигрывается, затем Idle "
     "Level",
     "Gated Burst: while the gate is open the signal runs from Start Phase; closing it finishes the current period, "
     "then Idle Level"},
    {"sbGenSweepTip", call<SandboxGenBusL10n, &SandboxGenBusL10n::sbGenSweepTip>,
     "Sweep: частота идёт от Start к Stop за время Sweep и начинается снова (Source Internal). Sync высокий до "
     "середины качания (Mark)",
     "Sweep: the frequency goes from Start to Stop in the Sweep time and starts over (Internal source). Sync is high "
     "until the middle of the sweep (Mark)"},
    {"sbGenModTip", call<SandboxGenBusL10n, &SandboxGenBusL10n::sbGenModTip>,
     "Mod, источник Internal. AM — Depth (0 % — половина амплитуды, 100 % — от нуля до полной), FM — Freq Dev, PWM "
     "— Duty Dev (только Pulse). Sync — меандр частоты модуляции",
     "Mod, Internal source. AM — Depth (0 % is half the amplitude, 100 % goes from zero to full), FM — Freq Dev, PWM "
     "— Duty Dev (Pulse only). Sync is a square wave at the modulation frequency"},
    {"sbGenPhaseTip", call<SandboxGenBusL10n, &SandboxGenBusL10n::sbGenPhaseTip>,
     "Начальная фаза, −360…360°. Ручка Freq меняет частоту без разрыва — фазы каналов расходятся; выровнять — Align "
     "Phase",
     "Starting phase, −360…360°. The Freq knob changes frequency without a break — the channels drift apart in "
     "phase; Align Phase lines them up"},
};

}  // namespace

TEST(ScopeGenTexts, EveryMemberInBothLanguages) {
  for (const TextRow &r : kRows) {
    // EXPECT rather than ASSERT lets the loop go on, so one run reports each mismatching text with
    // its member name.
    EXPECT_EQ(r.get(Lang::ru), r.ru) << r.member;
    EXPECT_EQ(r.get(Lang::en), r.en) << r.member;
  }
}

TEST(ScopeGenTexts, BuiltFromAnL10nFollowItsLanguage) {
  // This text differs between the languages, so an object that ignored the L10n would fail one of
  // these two lines.
  EXPECT_EQ(SandboxScopeExtL10n(L10n(Lang::en)).sbGenSettings(), "Set up");
  EXPECT_EQ(SandboxScopeExtL10n(L10n(Lang::ru)).sbGenSettings(), "Настроить");
  // Fifteen bytes end right after the comma; this part is plain ASCII, so no character is cut.
  EXPECT_EQ(SandboxGenBusL10n(L10n(Lang::en)).sbGenPhaseTip().substr(0, 15), "Starting phase,");
}
