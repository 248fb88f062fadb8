#pragma once
// The symbols the transistor benches' schematics share, drawn on the 480-unit design grid:
// wires, dots, grounds, resistors, capacitors, diodes, bipolar transistors, terminals,
// supplies and aligned texts, in one palette.
#include <QColor>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "sandbox/panels/analog_common.h"
#include "ui/theme/theme.h"

class QPainter;

namespace sandbox_analog_ui {

inline constexpr int kLeft = 0, kCentre = 1, kRight = 2;

class CircuitInk {
 public:
  using Pt = sandbox_analog::Pt;
  CircuitInk(const theme::ColorScheme &scheme, bool dark, uint32_t accent);

  void w(std::initializer_list<Pt> pts);
  void dot(Pt p);
  void gnd(Pt p);
  void res(Pt a, Pt b, const std::string &label, double len = 26, bool labelLeft = false);
  void cap(Pt a, Pt b, const std::string &label, bool on = true);
  void diode(Pt a, Pt b, const std::string &name);
  // Base on the left (on the right when `mirror`), emitter below (above when `flip`).
  void bjt(Pt c, bool flip = false, const std::string &name = "VT1", bool pnp = false, bool mirror = false);
  void port(Pt p, const std::string &label, bool right = false);
  void supply(Pt p, const std::string &label, bool right = false);
  void text(const std::string &s, Pt p, double size, QColor c, int align, int weight = 400, bool mono = false);
  // While set, texts are written here with where they go instead of being laid out and
  // drawn (the pen and font are still set): for telling one frame's picture from another.
  void recordTextsInto(std::string *into) { texts_ = into; }
  bool recording() const { return texts_ != nullptr; }

 protected:
  QPainter *p_ = nullptr;
  std::string *texts_ = nullptr;
  QColor ink_, wire_, accent_, supply_, muted_, on_, surface_, error_;
};

}  // namespace sandbox_analog_ui
