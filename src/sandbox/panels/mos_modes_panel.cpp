/*
 * Computes what the MOSFET operating-modes panel and its pictures show, from a MosBench and the
 * model functions. One group of functions gives number texts, axis ranges, ticks and marker
 * positions; the other builds a Panel snapshot, which panelItems then flattens into generic rows.
 * Voltages and currents are kept in n-channel form throughout, and the model's sign is applied
 * only when a text is made, so a p-channel device shares all the calculations. The chips and
 * sliders carry callbacks that take the bench to change as an argument, so a Panel keeps no
 * reference to the bench it was built from.
 */
#include "sandbox/panels/mos_modes_panel.h"

#include <algorithm>
#include <cmath>

#include "sandbox/panels/analog_common.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/mos_modes_texts.h"

namespace sandbox_mos_modes {

using sandbox::mos_modes::mmGuard;
using sandbox::mos_modes::mmIdN;
using sandbox::mos_modes::mmRdsFormula;
using sandbox::mos_modes::mmRdsModel;
using sandbox::mos_modes::mmRegionN;
using sandbox::mos_modes::modelOf;
using sandbox_analog::num;

// Picks the prefix from the magnitude, then the decimals from the scaled number: none from 100 up
// or for a whole number, one from 10 up, two below. So 0.0472 A becomes "47.2 mA" and 1234 Ω
// becomes "1.23 kΩ". A non-finite value gives a dash with the unit.
std::string si(const std::string &ruUnit, const std::string &enUnit, bool ru, double value) {
  const std::string &unit = ru ? ruUnit : enUnit;
  if (!std::isfinite(value)) return "— " + unit;
  const double a = std::fabs(value);
  double k = 1;
  std::string pre;
  // Zero is caught first, with no prefix; it would otherwise fall through to the last branch and
  // be shown in pico-units.
  if (a == 0) {
  } else if (a >= 1000) {
    k = 0.001, pre = ru ? "к" : "k";
  } else if (a >= 1) {
  } else if (a >= 0.001) {
    k = 1000, pre = ru ? "м" : "m";
  } else if (a >= 1e-6) {
    k = 1e6, pre = ru ? "мк" : "µ";
  } else if (a >= 1e-9) {
    k = 1e9, pre = ru ? "н" : "n";
  } else {
    k = 1e12, pre = ru ? "п" : "p";
  }
  const double v = value * k;
  const int d = (std::fabs(v) >= 100 || std::fabs(v - std::round(v)) < 1e-9) ? 0 : std::fabs(v) >= 10 ? 1 : 2;
  return num(d, ru, v) + " " + pre + unit;
}

std::string amp(bool ru, double v) { return si("А", "A", ru, v); }
std::string volt(bool ru, double v) { return si("В", "V", ru, v); }
std::string watt(bool ru, double v) { return si("Вт", "W", ru, v); }
std::string ohm(bool ru, double v) { return si("Ом", "Ω", ru, v); }

uint32_t accent(bool dark) { return dark ? 0xFF80DEEA : 0xFF00838F; }
uint32_t otherCurve(bool dark) { return dark ? 0xFF90A4AE : 0xFF78909C; }
uint32_t mmRegionColor(MmRegion r, bool dark) {
  switch (r) {
    case MmRegion::cutoff: return dark ? 0xFF9E9E9E : 0xFF616161;
    case MmRegion::linear: return dark ? 0xFF81C784 : 0xFF2E7D32;
    case MmRegion::saturation: return dark ? 0xFFFFB74D : 0xFFE65100;
    case MmRegion::diode: return dark ? 0xFFCE93D8 : 0xFF7B1FA2;
    case MmRegion::reverse: return dark ? 0xFF4DD0E1 : 0xFF00838F;
  }
  return 0xFF9E9E9E;
}

// Rounds up to 1, 2, 2.5, 5 or 10 times a power of ten: 13 gives 20. The factor 0.999 lets a value
// a hair above a step stay there, so 5.004 gives 5 and the result can be up to 0.1 % below x.
// Zero, negative and non-finite input gives 1, which leaves an axis with a usable height.
double nice(double x) {
  if (!(x > 0) || !std::isfinite(x)) return 1;
  const double p = std::pow(10.0, std::floor(std::log10(x)));
  for (double m : {1.0, 2.0, 2.5, 5.0})
    if (m * p >= 0.999 * x) return m * p;
  return 10 * p;
}

int tickDecimals(double step) { return step >= 1 ? 0 : step >= 0.1 ? 1 : 2; }

std::string tickLabel(bool ru, double step, double v) {
  // num drops the minus of anything that rounds to zero, so −0 reads "0".
  return num(tickDecimals(step), ru, v);
}

// The sign changes the labels only, while positions stay in n-channel form: from −1 to 12 in steps
// of 3 with sign −1, the ticks stand at 0, 3, 6, 9, 12 and read 0, −3, −6, −9, −12.
std::vector<Tick> ticks(bool ru, double from, double to, double step, int sign) {
  std::vector<Tick> out;
  if (!(step > 0) || !std::isfinite(from) || !std::isfinite(to)) return out;
  const double first = std::ceil(from / step) * step;
  // Each tick is computed from the first one, so rounding errors do not add up; the small
  // tolerance keeps a tick that falls on the end. The limit of 1000 bounds the work when the step
  // is tiny against the range.
  for (int n = 0; n < 1000; ++n) {
    const double v = first + n * step;
    if (v > to + 1e-9) break;
    out.push_back({v, tickLabel(ru, step, sign * v)});
  }
  return out;
}

Area plotArea(double W, double H) {
  Area a;
  a.right = W - 14;
  a.bottom = H - 30;
  return a;
}

// The comparisons are negated so that a NaN size counts as too small to draw in.
bool drawsOnlyBackground(double W, double H) { return !(W >= 66) || !(H >= 54); }

// A width of 500 gives 330, or 280 for the guard view. The finite check is needed because clamp
// returns NaN unchanged.
double viewHeight(MmView view, double W) {
  const double f = view == MmView::guard ? 0.56 : 0.66;
  const double h = f * W;
  return std::isfinite(h) ? std::clamp(h, 230.0, 460.0) : 230.0;
}

// One scale for both directions keeps the 420 × 235 drawing undistorted, and the spare room is
// split evenly: at 840 × 500 the scale is 2, dx is 0 and dy is 15.
GuardFit guardFit(double W, double H) {
  GuardFit g;
  g.u = std::min(W / 420, H / 235);
  g.dx = (W - 420 * g.u) / 2;
  g.dy = (H - 235 * g.u) / 2;
  return g;
}

// The pattern starts afresh at each point of the polyline, and the last dash of a segment is cut
// at its end: a length of 10 with 4 on and 3 off gives 0–4 and 7–10.
std::vector<Seg> dashes(const std::vector<P2> &pts, double on, double off) {
  std::vector<Seg> out;
  // A positive dash length guarantees that the inner loop advances.
  if (!(on > 0) || !(off >= 0)) return out;
  for (size_t i = 1; i < pts.size(); ++i) {
    const P2 a = pts[i - 1], b = pts[i];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // Repeated points are skipped here, before the division by the length.
    if (!(len > 0) || !std::isfinite(len)) continue;
    const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    for (double s = 0; s < len; s += on + off) {
      const double e = std::min(s + on, len);
      out.push_back({a.x + ux * s, a.y + uy * s, a.x + ux * e, a.y + uy * e});
    }
  }
  return out;
}

OutputRange outputRange(const MosBench &b) {
  const MmModel m = b.model();
  OutputRange r;
  r.x0 = b.showRev ? -1 : 0;
  r.x1 = b.axis;
  double top = 0;
  const double id = std::fabs(b.idN());
  if (b.load && b.rLoad > 0) {
    // The load line is what the student reads: sized to its current, the family's upper
    // curves run off the top instead of flattening the line to the floor.
    top = 12 / b.rLoad;
  } else {
    // Without a load the height comes from the largest current of the family at the right-hand
    // edge of the axis.
    for (double vg : b.family()) top = std::max(top, mmIdN(m, vg, b.axis));
  }
  // The working point's own current is included, so that the marker fits under the top even when
  // the load line or the family is lower.
  if (std::isfinite(id)) top = std::max(top, id);
  r.top = top;
  // The 8 % is headroom before rounding up: a top of 1 A becomes 1.08 and the axis ends at 2.
  r.y1 = nice(1.08 * top);
  r.y0 = b.showRev ? -r.y1 / 2 : 0;
  return r;
}

Zones zones(const MosBench &b, double y1) {
  const MmModel m = b.model();
  // The border between the two regions is the parabola I = K/2 · V²; vb is where it reaches 60 %
  // of the height. With K = 2 and y1 = 15 that is √9 = 3 V, so on a 12 V axis the labels stand at
  // 1.5 and 7.5.
  const double vb = std::sqrt(0.6 * y1 / (m.k / 2));
  Zones z;
  // When the border lies this far right there is no room for a saturation label, so satAt is left
  // unset.
  if (vb >= 0.8 * b.axis) {
    z.linearAt = 0.25 * b.axis;
  } else {
    z.linearAt = vb / 2;
    z.satAt = (vb + b.axis) / 2;
  }
  return z;
}

// The transfer curve needs a forward Vds, so anything up to 0.01 V, and NaN, is replaced by 5 V.
// panel applies the same rule to its point text; the two must change together or the text would
// describe another curve.
double transferVd(const MosBench &b) {
  const double v = b.vdsN();
  return v > 0.01 ? v : 5.0;
}

double transferLinearTop(const MosBench &b) {
  const double i = std::fabs(mmIdN(b.model(), b.vgs, transferVd(b)));
  // Leaves 20 % above the present current and does not go below 5 A: 10 A gives 12 and then an
  // axis of 20.
  return nice(std::max(std::isfinite(i) ? 1.2 * i : 0.0, 5.0));
}

// Spreads the twelve decades from 1e−9 to 1e3 A evenly over the plot's height: 1 mA has a
// logarithm of −3 and lands at 6/12, the middle. Zero and negative currents have no logarithm and
// sit on the bottom line.
double logY(const Area &a, double i) {
  double L = -9;
  if (i > 0) L = std::clamp(std::log10(i), -9.0, 3.0);
  if (std::isnan(L)) L = -9;
  return a.bottom - (L + 9) / 12 * (a.bottom - a.top);
}

P2 outputPoint(const MosBench &b, const Area &a, const OutputRange &r) {
  // Keeps the marker at the plot's edge when the point lies outside the range; a non-finite
  // coordinate goes to the lower limit.
  auto clampF = [](double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; };
  return {a.x(clampF(b.vdsN(), r.x0, r.x1), r.x0, r.x1), a.y(clampF(b.idN(), r.y0, r.y1), r.y0, r.y1)};
}

// --- Panel ---

void set(MosBench &b, const std::function<void(MosBench &)> &change, const std::function<void()> &onChanged) {
  // The change is made before the notification, so the listener sees the new state. Either
  // function may be empty.
  if (change) change(b);
  if (onChanged) onChanged();
}

void moveVds(MosBench &b, double v) {
  b.vds = v;
  // The output plot starts at 0 without the reverse part, and the marker would stick to its left
  // edge. Going back to a positive voltage leaves the reverse part on.
  if (v < 0) b.showRev = true;
}

namespace {

// A chip counts as selected on exact equality, so a load that is none of the offered values leaves
// the whole group unselected.
template <class T, class F>
std::vector<Chip> chips(const std::vector<std::pair<T, std::string>> &pairs, T current, F write) {
  std::vector<Chip> out;
  for (const auto &[v, label] : pairs) {
    // The copy gives the lambda a plain variable to capture by value; the pairs are often a
    // temporary that is gone by the time the chip is used.
    const T value = v;
    out.push_back({label, value == current, [value, write](MosBench &b) { write(b, value); }});
  }
  return out;
}

std::string vText(bool ru, double v) { return num(2, ru, v) + (ru ? " В" : " V"); }

}  // namespace

Panel panel(const MosBench &b, bool ru, bool dark, const std::optional<std::string> &note) {
  (void)dark;
  const SandboxMosModesL10n t(ru ? Lang::ru : Lang::en);
  const SandboxL10n sb(ru ? Lang::ru : Lang::en);
  const MmModel m = b.model();
  // Multiplied into the displayed voltages and currents alone; the sliders and the model work with
  // the unsigned form.
  const int s = m.sign();
  Panel p;
  p.title = t.mmName();
  if (note) p.note = sb.sbLookAt() + ": " + *note;
  p.views = chips<MmView>({{MmView::output, t.mmViewShort(MmView::output)},
                           {MmView::transfer, t.mmViewShort(MmView::transfer)},
                           {MmView::guard, t.mmViewShort(MmView::guard)}},
                          b.view, [](MosBench &x, MmView v) { x.view = v; });
  p.guardView = b.view == MmView::guard;
  p.output = b.view == MmView::output;
  p.miller = t.mmMiller();
  p.millerOpen = t.mmMillerOpen();
  p.modelNote = t.mmModelNote();
  const std::vector<std::pair<double, std::string>> loadPairs = {
      {1.0, ru ? "1 Ом" : "1 Ω"}, {12.0, ru ? "12 Ом" : "12 Ω"}, {100.0, ru ? "100 Ом" : "100 Ω"}};
  if (p.guardView) {
    const std::vector<std::pair<MmGuard, std::string>> gp = {{MmGuard::none, ru ? "Без защиты" : "No protection"},
                                                              {MmGuard::diode, ru ? "Диод" : "Diode"},
                                                              {MmGuard::pmos, ru ? "P-МОП" : "P-MOSFET"}};
    p.guards = chips<MmGuard>(gp, b.guard, [](MosBench &x, MmGuard g) { x.guard = g; });
    p.reversed = b.reversed;
    const double battery = b.reversed ? -12.0 : 12.0;
    // All three guards are computed for the same battery and load, to be compared side by side;
    // only the chosen one gets the region and its colour.
    for (const auto &[g, name] : gp) {
      const auto r = mmGuard(g, battery, b.rLoad);
      Line l;
      l.chosen = g == b.guard;
      // panelItems cuts the last two characters off this label, so it has to end in a colon and a
      // space.
      l.label = name + ": ";
      l.value = std::string(ru ? "На нагрузке" : "At the load") + " " + volt(ru, r.vLoad) + " · I " + amp(ru, r.i);
      if (g != MmGuard::none) l.value += " · ΔU " + volt(ru, r.drop) + " · " + watt(ru, r.loss);
      // The margin of half a volt keeps a small negative voltage at the load from raising the
      // warning.
      if (r.vLoad < -0.5) l.warning = ru ? "нагрузка под обратным напряжением" : "the load sees a reverse voltage";
      if (l.chosen && r.region) {
        l.region = t.mmRegionName(*r.region);
        l.colour = mmRegionColor(*r.region, dark);
      }
      l.role = l.chosen ? Role::accent : Role::none;
      p.guardLines.push_back(std::move(l));
    }
    return p;
  }
  p.devices = chips<MmDev>({{MmDev::logic, t.mmDevShort(MmDev::logic)},
                            {MmDev::std, t.mmDevShort(MmDev::std)},
                            {MmDev::p, t.mmDevShort(MmDev::p)}},
                           b.dev, [](MosBench &x, MmDev d) { x.dev = d; });
  p.devTitle = t.mmDevTitle(b.dev);
  p.vgs = {b.vgs, 0, 10, 200, vText(ru, s * b.vgs), [](MosBench &x, double v) { x.vgs = v; }};
  // With a load connected the transfer view has no Vds row at all.
  p.showVdsRow = p.output || !b.load;
  if (p.showVdsRow) {
    // A load makes Vds a result and not an input, so it is shown as text. Without one it is a
    // slider that writes through moveVds.
    if (b.load)
      p.vdsText = volt(ru, s * b.vdsN()) + " (" + (ru ? "по линии нагрузки" : "from the load line") + ")";
    else
      p.vds = Slider{b.vds, -1, 12, 260, vText(ru, s * b.vds), [](MosBench &x, double v) { moveVds(x, v); }};
  }
  p.load = b.load;
  if (b.load) p.loads = chips<double>(loadPairs, b.rLoad, [](MosBench &x, double r) { x.rLoad = r; });
  if (p.output) {
    std::vector<std::pair<double, std::string>> ax;
    for (double v : {0.2, 1.0, 3.0, 12.0}) ax.push_back({v, num(v < 1 ? 1 : 0, ru, v) + (ru ? " В" : " V")});
    p.axes = chips<double>(ax, b.axis, [](MosBench &x, double v) { x.axis = v; });
    p.showRev = b.showRev;
  } else {
    p.scales = chips<bool>({{true, ru ? "лог." : "log"}, {false, ru ? "линейная" : "linear"}}, b.logScale,
                           [](MosBench &x, bool v) { x.logScale = v; });
  }
  double vd = b.vdsN();
  if (b.view == MmView::transfer && !(vd > 0.01)) vd = 5;
  const double id = mmIdN(m, b.vgs, vd);
  p.region = mmRegionN(m, b.vgs, vd);
  p.point = t.mmPoint() + ": Vgs " + volt(ru, s * b.vgs) + " · Vds " + volt(ru, s * vd) + " · Id " + amp(ru, s * id);
  p.regionName = t.mmRegionName(p.region);
  p.regionWhat = t.mmRegionWhat(p.region);
  // The quotient means a resistance only in the linear region, and a zero current would divide by
  // zero. The approximate formula is added when the model can give one.
  if (p.region == MmRegion::linear && id != 0) {
    std::string f = "Rds = Vds/Id = " + ohm(ru, vd / id);
    if (auto r = mmRdsFormula(m, b.vgs)) f += " · " + t.mmFormula() + " " + ohm(ru, *r);
    p.formulas.push_back(f);
  }
  if (p.region == MmRegion::saturation) {
    const double ov = b.vgs - m.vth;
    // Works on magnitudes, with λ fixed at 0.01 per volt: K = 2, an overdrive of 1 V and Vds = 5 V
    // give 1 · 1 · 1.05 = 1.05 A.
    p.formulas.push_back("K/2·(|Vgs| − |Vth|)²·(1 + λ|Vds|) = " + amp(ru, m.k / 2 * ov * ov * (1 + 0.01 * vd)));
  }
  // The sign is not needed here, as voltage and current would both flip for a p-channel device and
  // the product stays the same. Currents up to 1 µA get no power line.
  if (vd != 0 && std::fabs(id) > 1e-6) p.formulas.push_back("P = Vds·Id = " + watt(ru, vd * id) + " " + t.mmPower());
  p.tableTitle = t.mmTable();
  p.table.push_back({"|Vgs|", t.mmDevShort(MmDev::logic), t.mmDevShort(MmDev::std), t.mmDevShort(MmDev::p)});
  for (double v : {2.5, 3.3, 5.0, 10.0}) {
    std::vector<std::string> row{num(1, ru, v) + (ru ? " В" : " V")};
    for (MmDev d : {MmDev::logic, MmDev::std, MmDev::p}) {
      const auto r = mmRdsModel(modelOf(d), v);
      // No value, a non-finite one and anything from 1000 Ω up are all shown as a closed
      // transistor.
      row.push_back(r && std::isfinite(*r) && *r < 1000 ? ohm(ru, *r) : (ru ? "закрыт" : "off"));
    }
    p.table.push_back(std::move(row));
  }
  return p;
}

namespace {

// With no chip selected, chosen keeps the default of PanelItem. The callbacks are dropped here;
// the path tells which setting the row stands for.
sandbox::PanelItem chipRow(const std::string &label, const std::vector<Chip> &cs, const std::string &path) {
  sandbox::PanelItem r;
  r.label = label;
  r.path = path;
  for (size_t i = 0; i < cs.size(); ++i) {
    r.choices.push_back(cs[i].label);
    if (cs[i].selected) r.chosen = int(i);
  }
  return r;
}

sandbox::PanelItem item(sandbox::PanelKind k, std::string label, std::string value = {}, Role role = Role::none) {
  sandbox::PanelItem r;
  r.kind = k;
  r.label = std::move(label);
  r.value = std::move(value);
  r.role = role;
  return r;
}

}  // namespace

// The language must be the one the panel was built with, since the point text is cut by the length
// of a translated prefix.
std::vector<sandbox::PanelItem> panelItems(const Panel &p, bool ru) {
  using sandbox::PanelKind;
  std::vector<sandbox::PanelItem> out;
  out.push_back(item(PanelKind::header, p.title, {}, Role::accent));
  if (p.note) out.push_back(item(PanelKind::note, *p.note));
  out.push_back(chipRow("", p.views, "mos.view"));
  const std::string onOff[2] = {ru ? "выкл." : "off", ru ? "вкл." : "on"};
  auto sw = [&](const std::string &label, bool on, const std::string &path) {
    sandbox::PanelItem r = item(PanelKind::row, label, onOff[on ? 1 : 0]);
    r.path = path;
    return r;
  };
  const SandboxMosModesL10n t(ru ? Lang::ru : Lang::en);
  if (p.guardView) {
    out.push_back(chipRow(t.mmLoad(), p.guards, "mos.guard"));
    out.push_back(sw(t.mmBattery() + " (" + t.mmReversed() + ")", p.reversed, "mos.reversed"));
    out.push_back(item(PanelKind::divider, {}));
    for (const Line &l : p.guardLines) {
      // The warning goes before the region in the note, and it also overrides the accent of the
      // chosen line with the error role.
      std::string note = l.warning;
      if (!l.region.empty()) note += (note.empty() ? "" : " — ") + l.region;
      sandbox::PanelItem r = item(PanelKind::line, l.label.substr(0, l.label.size() - 2), l.value, l.role);
      r.note = note;
      if (!l.warning.empty()) r.role = Role::error;
      out.push_back(r);
    }
  } else {
    out.push_back(chipRow(ru ? "Прибор" : "Device", p.devices, "mos.dev"));
    out.push_back(item(PanelKind::muted, p.devTitle));
    sandbox::PanelItem vg = item(PanelKind::row, "Vgs", p.vgs.text, Role::accent);
    vg.path = "mos.vgs";
    out.push_back(vg);
    // At most one of the two is set by panel; with neither, the row is left out.
    if (p.vds) {
      sandbox::PanelItem vd = item(PanelKind::row, "Vds", p.vds->text, Role::accent);
      vd.path = "mos.vds";
      out.push_back(vd);
    } else if (p.vdsText) {
      out.push_back(item(PanelKind::line, "Vds", *p.vdsText, Role::accent));
    }
    out.push_back(sw(t.mmLoadSwitch(), p.load, "mos.load"));
    if (p.load) out.push_back(chipRow(t.mmLoadSwitch(), p.loads, "mos.rLoad"));
    if (p.output) {
      out.push_back(chipRow(t.mmAxis(), p.axes, "mos.axis"));
      out.push_back(sw(t.mmShowRev(), p.showRev, "mos.showRev"));
    } else {
      out.push_back(chipRow(ru ? "Шкала" : "Scale", p.scales, "mos.logScale"));
    }
    out.push_back(item(PanelKind::divider, {}));
    const std::string pre = t.mmPoint() + ": ";
    // Removes the prefix that panel put in front of the point text, because the row already
    // carries it as its label. A change to one of the two places needs the same change in the
    // other.
    out.push_back(item(PanelKind::line, t.mmPoint(), p.point.substr(pre.size())));
    sandbox::PanelItem rg = item(PanelKind::line, p.regionName, p.regionWhat);
    out.push_back(rg);
    for (const std::string &f : p.formulas) out.push_back(item(PanelKind::line, f));
    out.push_back(item(PanelKind::title, p.tableTitle));
    for (const auto &row : p.table) {
      std::string v;
      // The first cell is the row's label, and the rest are joined into one value, as "a | b | c".
      for (size_t i = 1; i < row.size(); ++i) v += (i > 1 ? " | " : "") + row[i];
      out.push_back(item(PanelKind::line, row[0], v));
    }
  }
  out.push_back(item(PanelKind::divider, {}));
  sandbox::PanelItem mi = item(PanelKind::note, p.miller, p.millerOpen);
  out.push_back(mi);
  out.push_back(item(PanelKind::muted, p.modelNote));
  return out;
}

}  // namespace sandbox_mos_modes
