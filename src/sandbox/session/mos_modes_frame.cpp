// The MOSFET stand in the headless frame: the session's bench as mos.<field> and the
// model's values at its settings.
#include <cmath>
#include <string>

#include "analog/mos_modes.h"
#include "base/numtext.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/panels/mos_modes_panel.h"
#include "sandbox/presets/mos_modes_presets.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox::frame {

namespace {

using namespace mos_modes;

const char *regionName(MmRegion r) {
  switch (r) {
    case MmRegion::cutoff: return "cutoff";
    case MmRegion::linear: return "linear";
    case MmRegion::saturation: return "saturation";
    case MmRegion::reverse: return "reverse";
    case MmRegion::diode: return "diode";
  }
  // Reached only by a value outside the enumerators handled above; it reads as cutoff, so the
  // function never returns null.
  return "cutoff";
}

std::vector<Field> mosFields(MosBench &b) {
  std::vector<Field> f;
  f.push_back(enumField<MmView>("view", b.view,
                                {{"output", MmView::output}, {"transfer", MmView::transfer}, {"guard", MmView::guard}}));
  f.push_back(enumField<MmDev>("dev", b.dev, {{"logic", MmDev::logic}, {"std", MmDev::std}, {"p", MmDev::p}}));
  // The sliders' ends and the chips' values.
  f.push_back(field("vgs", b.vgs, Range::span(0, 10)));
  // Unlike vgs, this span starts below zero, so a slightly negative drain voltage is a valid
  // setting.
  f.push_back(field("vds", b.vds, Range::span(-1, 12)));
  f.push_back(field("load", b.load));
  f.push_back(field("rLoad", b.rLoad, Range::oneOf({1, 12, 100})));
  f.push_back(field("axis", b.axis, Range::oneOf({0.2, 1, 3, 12})));
  f.push_back(field("showRev", b.showRev));
  f.push_back(field("logScale", b.logScale));
  f.push_back(enumField<MmGuard>("guard", b.guard,
                                 {{"none", MmGuard::none}, {"diode", MmGuard::diode}, {"pmos", MmGuard::pmos}}));
  f.push_back(field("reversed", b.reversed));
  return f;
}

// Pushes five rows: one point, one rds and one per guard. The bench is read through a const
// reference, so asking for readouts leaves it as it was.
void mosReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  const MosBench &b = s.mosBench;
  const MmModel m = b.model();
  // The voltage here comes from vdsN(), not straight from the vds field.
  out.push_back({"point", {num(b.vgs), num(b.vdsN()), num(b.idN()), regionName(b.region())}});
  out.push_back({"rds", {num(mmRdsModel(m, b.vgs)), num(mmRdsFormula(m, b.vgs))}});
  // The sign alone carries the reversal into mmGuard: -12 when reversed, 12 otherwise.
  const double battery = b.reversed ? -12.0 : 12.0;
  const std::pair<const char *, MmGuard> guards[] = {
      {"none", MmGuard::none}, {"diode", MmGuard::diode}, {"pmos", MmGuard::pmos}};
  // Each guard is evaluated whichever one the bench has selected, so the rows can be compared at
  // the same battery and load.
  for (const auto &[name, g] : guards) {
    const MmGuardResult r = mmGuard(g, battery, b.rLoad);
    // A result without a region prints "-", which keeps the row at six values with vLoad last.
    out.push_back({"guard",
                   {name, num(r.drop), num(r.i), num(r.loss), r.region ? regionName(*r.region) : "-", num(r.vLoad)}});
  }
}

}  // namespace

void registerMosFrame() {
  // On any other stand the list is empty, so the bench shows no mos fields there.
  registerOwner({"mos", [](SandboxSession &s) {
                   return s.stand() == Stand::mosModes ? mosFields(s.mosBench) : std::vector<Field>{};
                 }});
  StandHooks h;
  h.stands = {Stand::mosModes};
  h.readouts = mosReadouts;
  // The note follows exampleId, which SandboxSession::edit leaves set, so it stays while the user
  // edits the example's code. Without an id, or with one that has no setup here, the panel gets no
  // note.
  h.panel = [](SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
    std::optional<std::string> note;
    if (s.exampleId) {
      const auto &presets = mosModesSetups();
      if (auto it = presets.find(*s.exampleId); it != presets.end()) note = ru ? it->second.noteRu : it->second.noteEn;
    }
    const auto p = sandbox_mos_modes::panel(s.mosBench, ru, false, note);
    for (PanelItem &item : sandbox_mos_modes::panelItems(p, ru)) out.push_back(std::move(item));
  };
  registerStand(std::move(h));
}

}  // namespace sandbox::frame
