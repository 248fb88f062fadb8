/*
 * Computes drain current, operating region and on-resistance of a MOSFET from its gate and drain
 * voltages. The current and region functions work in N-channel terms with magnitudes, and mmId and
 * mmRegion negate signed P-channel voltages on the way in. Load line and guard have no closed
 * solution here, so both are found by bisection on those currents. MosBench feeds its settings
 * through the same functions.
 */
#include "analog/mos_modes.h"

#include <algorithm>
#include <cmath>

namespace sandbox::mos_modes {

namespace {
constexpr double kNvt = 0.038775;  // n·Vt of the subthreshold slope and the diodes
constexpr double kVt = 0.02585;
const double kE60 = std::exp(60.0);
}  // namespace

MmModel modelOf(MmDev dev) {
  switch (dev) {
    case MmDev::logic: return {false, 1.5, 20, 0.01};
    case MmDev::std: return {false, 3.0, 8, 0.01};
    case MmDev::p: return {true, 2.0, 10, 0.01};
  }
  return {};
}

double exp(double x) { return x < 60 ? std::exp(x) : kE60 * (x + 1 - 60); }

// Expects vds >= 0. The subthreshold term stops growing at vov = 0 but stays added above it, so
// the current has no jump at threshold. Logic at vgs 2.5, vds 6: vov 1, 20 / 2 · 1 · 1.06 = 10.6,
// plus 0.00025.
double chan(const MmModel &m, double vgs, double vds) {
  const double vov = vgs - m.vth;
  const double isub = mos_modes::exp(std::min(vov, 0.0) / kNvt) * 2.5e-4 * (1 - std::exp(-vds / kVt));
  if (vov <= 0) return isub;
  const double clm = 1 + m.lambda * vds;
  if (vds >= vov) return m.k / 2 * vov * vov * clm + isub;
  return m.k * (vov * vds - vds * vds / 2) * clm + isub;
}

double mmDiode(double v) { return v >= 0 ? 0.0 : 1e-8 * (mos_modes::exp(-v / kNvt) - 1); }

double mmIdN(const MmModel &m, double vgs, double vds) {
  if (vds >= 0) return chan(m, vgs, vds);
  // With vds negative, drain and source swap roles: the gate drive is counted from the drain, and
  // the body diode adds its current.
  return -chan(m, vgs - vds, -vds) - mmDiode(vds);
}

MmRegion mmRegionN(const MmModel &m, double vgs, double vds) {
  if (vds >= 0) {
    if (vgs > m.vth) return vds >= vgs - m.vth ? MmRegion::saturation : MmRegion::linear;
    return MmRegion::cutoff;
  }
  if (vgs - vds > m.vth) return MmRegion::reverse;
  if (mmDiode(vds) > 1e-3) return MmRegion::diode;
  return MmRegion::cutoff;
}

double mmId(double vgs, double vds) { return -mmIdN(modelOf(MmDev::p), -vgs, -vds); }
MmRegion mmRegion(double vgs, double vds) { return mmRegionN(modelOf(MmDev::p), -vgs, -vds); }

double mmLoadVds(const MmModel &m, double vgs, double r) {
  double lo = 0, hi = 12;
  for (int i = 0; i < 100; ++i) {
    // Device current rises with vds while the 12 V load line falls, so they cross once.
    const double mid = (lo + hi) / 2;
    if (mmIdN(m, vgs, mid) - (12 - mid) / r > 0) hi = mid;
    else lo = mid;
  }
  return (lo + hi) / 2;
}

MmGuardResult mmGuard(MmGuard guard, double v, double r) {
  MmGuardResult out;
  if (guard == MmGuard::none) {
    out.i = v / r;
    out.vLoad = v;
    return out;
  }
  double lo = std::min(v, 0.0) - 0.1, hi = std::max(v, 0.0) + 0.1;
  // The gate is grounded and the source sits at the load, hence vgs = -load.
  auto element = [guard](double load, double drop) {
    return guard == MmGuard::diode ? 1e-8 * (mos_modes::exp(drop / kNvt) - 1) : mmId(-load, drop);
  };
  for (int n = 0; n < 200; ++n) {
    const double l = (lo + hi) / 2;
    if (element(l, v - l) > l / r) lo = l;
    else hi = l;
  }
  const double l = (lo + hi) / 2, d = v - l, i = l / r;
  out.drop = d;
  out.i = i;
  out.loss = d * i;
  if (guard == MmGuard::pmos) out.region = mmRegion(-l, d);
  out.vLoad = l;
  return out;
}

std::optional<double> mmRdsModel(const MmModel &m, double vgs) {
  const double r = 0.01 / mmIdN(m, vgs, 0.01);
  if (!std::isfinite(r) || r >= 1000) return std::nullopt;
  return r;
}

std::optional<double> mmRdsFormula(const MmModel &m, double vgs) {
  // Written negated so that a NaN vgs is refused too.
  if (!(vgs > m.vth)) return std::nullopt;
  return 1 / (m.k * (vgs - m.vth));
}

double MosBench::vdsN() const { return load ? mmLoadVds(model(), vgs, rLoad) : vds; }
double MosBench::idN() const { return mmIdN(model(), vgs, vdsN()); }
MmRegion MosBench::region() const { return mmRegionN(model(), vgs, vdsN()); }

std::vector<double> MosBench::family() const {
  switch (dev) {
    case MmDev::logic: return {2, 2.5, 3, 3.5};
    case MmDev::std: return {4, 5, 6, 7};
    case MmDev::p: return {3, 4, 5, 6};
  }
  return {};
}

}  // namespace sandbox::mos_modes
