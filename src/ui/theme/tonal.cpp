#include "ui/theme/tonal.h"

#include <algorithm>
#include <cmath>

namespace theme {
namespace {

constexpr double kPi = 3.14159265358979323846;
// D65 white point.
constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

double linearize(int c8) {
  double c = c8 / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double delinearize(double c) {
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double labF(double t) {
  constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInv(double f) {
  constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
  double f3 = f * f * f;
  return f3 > e ? f3 : (116.0 * f - 16.0) / k;
}

// Linear sRGB of a Lab colour; false when it lies outside the gamut.
bool labToLinear(double l, double a, double b, double rgb[3]) {
  double fy = (l + 16.0) / 116.0;
  double fx = fy + a / 500.0;
  double fz = fy - b / 200.0;
  double x = kXn * labFInv(fx), y = kYn * labFInv(fy), z = kZn * labFInv(fz);
  rgb[0] = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  rgb[1] = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
  rgb[2] = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  constexpr double eps = 1e-9;
  for (int i = 0; i < 3; ++i)
    if (rgb[i] < -eps || rgb[i] > 1.0 + eps) return false;
  return true;
}

Argb pack(const double rgb[3]) {
  Argb out = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    double v = std::clamp(delinearize(std::clamp(rgb[i], 0.0, 1.0)), 0.0, 1.0);
    out |= static_cast<Argb>(std::lround(v * 255.0)) << (16 - 8 * i);
  }
  return out;
}

}  // namespace

Lch toLch(Argb argb) {
  double r = linearize((argb >> 16) & 0xFF), g = linearize((argb >> 8) & 0xFF), b = linearize(argb & 0xFF);
  double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
  double l = 116.0 * fy - 16.0, a = 500.0 * (fx - fy), bb = 200.0 * (fy - fz);
  double h = std::atan2(bb, a) * 180.0 / kPi;
  if (h < 0) h += 360.0;
  return {l, std::hypot(a, bb), h};
}

Argb fromLch(double l, double c, double h) {
  if (l <= 0.0) return 0xFF000000u;
  if (l >= 100.0) return 0xFFFFFFFFu;
  double rad = h * kPi / 180.0;
  double rgb[3];
  if (labToLinear(l, c * std::cos(rad), c * std::sin(rad), rgb)) return pack(rgb);
  // Largest chroma of this lightness and hue that sRGB can show.
  double lo = 0.0, hi = c;
  for (int i = 0; i < 40; ++i) {
    double mid = (lo + hi) / 2;
    if (labToLinear(l, mid * std::cos(rad), mid * std::sin(rad), rgb))
      lo = mid;
    else
      hi = mid;
  }
  labToLinear(l, lo * std::cos(rad), lo * std::sin(rad), rgb);
  return pack(rgb);
}

double luminance(Argb argb) {
  return 0.2126 * linearize((argb >> 16) & 0xFF) + 0.7152 * linearize((argb >> 8) & 0xFF) +
         0.0722 * linearize(argb & 0xFF);
}

double contrast(Argb a, Argb b) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

}  // namespace theme
