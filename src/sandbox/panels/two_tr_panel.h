#pragma once
// The Qt-free half of the two-transistor panel and schematic: the number texts, the DC
// points under their single memo keys (panel and picture share each solve), the panel as
// rows and the one set path every control takes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analog/two_tr.h"
#include "sandbox/panels/analog_panel.h"

namespace sandbox {
class Scope;
}

namespace sandbox_two_tr {

using sandbox_analog::num;
using sandbox_analog::Row;
using sandbox_analog::SetFn;
using sandbox_analog::Style;

// Resistance without a unit sign: "47", "6.8", "4.7k", "3.3M"; Russian "4,7к", "3,3М".
std::string ohm(bool ru, double r);
// Current in milliamperes: "95.6 mA" (Russian "мА"); i in amperes.
std::string ma(bool ru, double i, int decimals = 1);
// Voltage: "1.63 V" (Russian "В").
std::string v(bool ru, double u, int decimals = 2);
// Capacitance in whole nanofarads: "22n" (Russian "22н").
std::string farad(bool ru, double c);
uint32_t accentOf(bool dark);

// The DC points the panel and the picture show, each solved once per settings under its key.
std::optional<sandbox::TwoTrComposite> compTop(sandbox::TwoTr &two);
std::optional<sandbox::TwoTrMirror> mirTop(sandbox::TwoTr &two);
std::optional<sandbox::TwoTrLimiter> limTop(sandbox::TwoTr &two);
std::optional<sandbox::TwoTrHighSide> highSide(sandbox::TwoTr &two, bool pinHigh);
std::optional<sandbox::TwoTrGains> gains(sandbox::TwoTr &two);

// CMRR and its decibels; an infinite one prints "∞" and "∞ dB".
std::string cmrrText(bool ru, double cmrr);
std::string cmrrDb(bool ru, double cmrr);
// Iout/Iref with 3 decimals, "—" over a zero reference.
std::string ratioText(bool ru, double iout, double iref);

// The common-mode gain's magnitude: 3 decimals from 0.1, else 4.
std::string kcmText(bool ru, double acm);
// The multivibrator's note: "1/(1.38·R·C) = 154.2 Hz", with a measured f " (+0.0 %)".
std::string astableNote(bool ru, std::optional<double> f, double f0);

void set(sandbox::TwoTr &two, sandbox::Scope &scope, const std::function<void()> &change,
         const std::function<void()> &onChanged);

// The whole panel, top to bottom; the bench is first brought up to `boardTime`.
std::vector<Row> panelRows(sandbox::TwoTr &two, sandbox::Scope &scope, int64_t boardTime, bool ru, const SetFn &setFn);

}  // namespace sandbox_two_tr
