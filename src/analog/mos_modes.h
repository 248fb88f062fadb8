#pragma once
// The MOSFET stand's closed-form model: a square-law MOSFET with a subthreshold term, a
// channel-length term and a body diode; the load line, the on-resistance and the
// reverse-polarity guards; and the stand's settings.
#include <optional>
#include <vector>

namespace sandbox::mos_modes {

enum class MmDev { logic, std, p };
enum class MmView { output, transfer, guard };
enum class MmRegion { cutoff, linear, saturation, reverse, diode };
enum class MmGuard { none, diode, pmos };

struct MmModel {
  bool p = false;
  double vth = 1.5;  // a magnitude
  double k = 20;
  double lambda = 0.01;
  int sign() const { return p ? -1 : 1; }
};

MmModel modelOf(MmDev dev);

struct MmGuardResult {
  double drop = 0, i = 0, loss = 0;
  std::optional<MmRegion> region;  // the P-MOSFET's only
  double vLoad = 0;
};

// e^x, continued by its tangent from x = 60 so that nothing overflows.
double exp(double x);

double chan(const MmModel &m, double vgs, double vds);
double mmDiode(double v);
double mmIdN(const MmModel &m, double vgs, double vds);
MmRegion mmRegionN(const MmModel &m, double vgs, double vds);
// The P-channel device with signed voltages.
double mmId(double vgs, double vds);
MmRegion mmRegion(double vgs, double vds);
double mmLoadVds(const MmModel &m, double vgs, double rLoad);
MmGuardResult mmGuard(MmGuard guard, double vBattery, double rLoad);
std::optional<double> mmRdsModel(const MmModel &m, double vgs);
std::optional<double> mmRdsFormula(const MmModel &m, double vgs);

// The stand's settings; every derived value is computed when read.
struct MosBench {
  MmView view = MmView::output;
  MmDev dev = MmDev::logic;
  double vgs = 2.5;
  double vds = 6;
  bool load = false;
  double rLoad = 12;
  double axis = 12;
  bool showRev = false;
  bool logScale = true;
  MmGuard guard = MmGuard::pmos;
  bool reversed = false;

  MmModel model() const { return modelOf(dev); }
  double vdsN() const;
  double idN() const;
  MmRegion region() const;
  std::vector<double> family() const;
  void defaults() { *this = MosBench{}; }
};

}  // namespace sandbox::mos_modes
