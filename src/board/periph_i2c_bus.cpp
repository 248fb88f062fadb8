// The passive side of the I2C bus: RC line segments, the slaves and their devices,
// and the decoder that reads frames back from the two lines.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/periph_i2c.h"

namespace sandbox {

// ---- BusLine ----

void SegColumn::pack() {
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(off_));
  off_ = 0;
}

BusLine::BusLine() {
  // Reserved once so that appending in the run loop never allocates; room for two trims
  // before the columns are packed again.
  for (auto *v : {&starts, &v0s, &targets, &taus}) v->reserve(kMaxSegs + 2 * kTrim + 1);
  expMemo_.fill({0.0, 1.0});
  logMemo_.fill({1.0, 0.0});
}

void BusLine::clear(double v) {
  starts.clear();
  v0s.clear();
  targets.clear();
  taus.clear();
  idleV = v;
  ++version;
}







bool BusLine::highAt(int64_t t) const {
  if (highVer_ == version && t >= highFrom_ && t <= highTo_) return high_;
  const auto tt = static_cast<double>(t);
  const int i = seg(tt);
  const double v = i < 0 ? idleV : segV(*this, static_cast<size_t>(i), tt);
  const bool high = v > kI2cMid;
  // The segment in force moves monotonically towards its target until the next starts:
  // towards the side it is on, the level holds to that start; away from it, up to the
  // tick before the crossing, checked rather than trusted.
  int64_t to = t;
  const size_t n = starts.size();
  const double next = i + 1 < static_cast<int>(n) ? starts[static_cast<size_t>(i + 1)] : 9e15;
  const int64_t beforeNext = next < 9e15 ? static_cast<int64_t>(std::ceil(next)) - 1 : kNever;
  const double target = i < 0 ? idleV : targets[static_cast<size_t>(i)];
  if ((target > kI2cMid) == high) {
    to = beforeNext;
  } else if (i >= 0 && taus[static_cast<size_t>(i)] > 0) {
    const auto k = static_cast<size_t>(i);
    const double tc = starts[k] + taus[k] * std::log((v0s[k] - targets[k]) / (kI2cMid - targets[k]));
    if (tc < 9e15) {
      const int64_t b = std::min(beforeNext, static_cast<int64_t>(std::floor(tc)) - 1);
      if (b > t && (segV(*this, k, static_cast<double>(b)) > kI2cMid) == high) to = b;
    }
  }
  highVer_ = version;
  highFrom_ = t;
  highTo_ = std::max(to, t);
  high_ = high;
  return high;
}

void BusLine::edges(int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) const {
  if (to <= from || starts.empty()) return;
  // A line that holds its reading over the span (the usual case between polls) costs the
  // remembered answer of highAt, which covers from on.
  highAt(from);
  if (to <= highTo_) return;
  const auto at = [this](int64_t k) { return vAt(static_cast<double>(k)) > kI2cMid; };
  bool l = at(from);
  const size_t n = starts.size();
  // Each segment moves monotonically from its start value towards its target: it crosses
  // the middle level at most once, and the reading changes at one of the two ticks about it.
  for (size_t i = static_cast<size_t>(std::max(seg(static_cast<double>(from)), 0)); i < n; ++i) {
    if (starts[i] > static_cast<double>(to)) break;
    const double end = i + 1 < n ? starts[i + 1] : static_cast<double>(to);
    const double v0 = v0s[i], ve = segV(*this, i, end);
    if ((v0 - kI2cMid) * (ve - kI2cMid) >= 0) continue;
    const double tc =
        taus[i] <= 0 ? starts[i] : starts[i] + taus[i] * std::log((v0 - targets[i]) / (kI2cMid - targets[i]));
    const auto k0 = static_cast<int64_t>(std::floor(tc));
    for (int64_t k = std::max(k0, from + 1); k <= std::min(k0 + 1, to); ++k) {
      const bool v = at(k);
      if (v == l) continue;
      l = v;
      out.emplace_back(k, v);
    }
  }
}




int64_t BusLine::belowThrough(int64_t t, double v) const {
  const auto tt = static_cast<double>(t);
  if (vAt(tt) > v) return t - 1;
  if (starts.empty()) return kNever;
  const size_t i = starts.size() - 1;
  if (starts[i] > tt) return t - 1;
  const double T = targets[i], tau = taus[i];
  // Along the last segment the level moves monotonically from its value at t towards
  // the target: when the target is no higher, it never rises past v.
  if (tau <= 0 || T <= v) return kNever;
  // It rises through v at tc; the tick before floor(tc) is checked, not trusted.
  const double tc = starts[i] + tau * std::log((v0s[i] - T) / (v - T));
  if (!(tc < 4e15)) return t - 1;
  const auto b = static_cast<int64_t>(std::floor(tc)) - 1;
  if (b < t || segV(*this, i, static_cast<double>(b)) > v) return t - 1;
  return b;
}

std::vector<std::pair<double, bool>> BusLine::crossings(double a, double b) const {
  std::vector<std::pair<double, bool>> out;
  if (starts.empty()) return out;
  int i0 = std::max(seg(a), 0);
  size_t n = starts.size();
  for (size_t i = static_cast<size_t>(i0); i < n && starts[i] <= b; ++i) {
    double end = i + 1 < n ? starts[i + 1] : b;
    double v0 = v0s[i], ve = segV(*this, i, end);
    if ((v0 - kI2cMid) * (ve - kI2cMid) < 0) {
      double tc = taus[i] <= 0 ? starts[i] : starts[i] + taus[i] * std::log((v0 - targets[i]) / (kI2cMid - targets[i]));
      if (tc >= a && tc <= b) out.emplace_back(tc, ve > v0);
      if (out.size() > 40'000) break;
    }
  }
  return out;
}

// ---- Devices ----

int TempSensor::tempWord() const {
  auto raw = static_cast<int>(std::lround(cfg->tempC * 16));
  return (raw & 0xFFF) << 4;
}

int TempSensor::regByte(int r) const {
  switch (r & 0x0F) {
    case 0: return (static_cast<int>(std::lround(cfg->tempC * 16)) >> 4) & 0xFF;
    case 1: return tempWord() & 0xFF;
    case 2: return config;
    case 15: return 0x5A;
    default: return 0;
  }
}

int TempSensor::read() {
  int v = regByte(pointer);
  pointer = (pointer + 1) & 15;
  return v;
}

void TempSensor::write(int byte, bool first) {
  if (first) {
    pointer = byte & 0x0F;
    return;
  }
  if (pointer == 2) config = byte & 0xFF;
  pointer = (pointer + 1) & 15;
}

bool Eeprom::ackAddress(double t) {
  if (t >= busyUntil) return true;
  ++busyNacks;
  return false;
}

void Eeprom::start() {
  addrSet = false;
  pending.clear();
}

void Eeprom::stop(double t) {
  if (addrSet && !pending.empty()) {
    for (auto [a, v] : pending) cfg->eepromImage[static_cast<size_t>(a)] = v;
    busyUntil = t + 360'000;
  }
  pending.clear();
  addrSet = false;
}

int Eeprom::read() {
  int v = cfg->eepromImage[static_cast<size_t>(pointer)];
  pointer = (pointer + 1) & 0xFF;
  return v;
}

void Eeprom::write(int byte, bool first) {
  if (first) {
    pointer = byte & 0xFF;
    addrSet = true;
    return;
  }
  pending[pointer] = byte & 0xFF;
  pointer = (pointer & 0xF0) | ((pointer + 1) & 0x0F);
}

void Eeprom::reset() {
  pointer = 0;
  busyUntil = -1;
  pending.clear();
  addrSet = false;
  busyNacks = 0;
}

// ---- Slaves ----

void I2cSlaves::bitIn(bool s) {
  clocked = true;
  if (bitCnt < 8 && (phase == I2cPhase::addr || phase == I2cPhase::wdata)) inByte = ((inByte * 2) + (s ? 1 : 0)) & 0xFF;
  if (bitCnt == 8 && phase == I2cPhase::rdata) masterAck = !s;
}

bool I2cSlaves::sclFall(double t) {
  if (phase == I2cPhase::idle || phase == I2cPhase::ignore) return pullsSda = false;
  if (!clocked) return pullsSda;
  clocked = false;
  int k = bitCnt;
  bitCnt = k + 1;
  bool pull = false;
  if (k == 7) {
    if (phase == I2cPhase::addr) {
      reading = (inByte & 1) != 0;
      dev = nullptr;
      for (auto *d : devices)
        if (d->address() == (inByte >> 1)) dev = d;
      selected = dev && dev->ackAddress(t);
      pull = selected;
    } else if (phase == I2cPhase::wdata) {
      if (dev) dev->write(inByte, first);
      first = false;
      pull = true;
    }
  } else if (k == 8) {
    bitCnt = 0;
    inByte = 0;
    if (phase == I2cPhase::addr) {
      if (selected) {
        first = true;
        if (reading) {
          phase = I2cPhase::rdata;
          outByte = dev->read();
          pull = (outByte & 0x80) == 0;
        } else {
          phase = I2cPhase::wdata;
        }
      } else {
        phase = I2cPhase::ignore;
      }
    } else if (phase == I2cPhase::rdata) {
      if (masterAck && dev) {
        outByte = dev->read();
        pull = (outByte & 0x80) == 0;
      } else {
        phase = I2cPhase::ignore;
      }
    }
  } else if (k < 7 && phase == I2cPhase::rdata) {
    pull = ((outByte >> (6 - k)) & 1) == 0;
  }
  return pullsSda = pull;
}

void I2cSlaves::start() {
  phase = I2cPhase::addr;
  clocked = false;
  bitCnt = 0;
  inByte = 0;
  pullsSda = false;
  for (auto *d : devices) d->start();
}

void I2cSlaves::stop(double t) {
  for (auto *d : devices) d->stop(t);
  phase = I2cPhase::idle;
  bitCnt = 0;
  pullsSda = false;
  dev = nullptr;
}

void I2cSlaves::stick() {
  dev = devices.empty() ? nullptr : devices.front();
  phase = I2cPhase::rdata;
  bitCnt = 2;
  outByte = 0;
  pullsSda = true;
  clocked = true;
}

void I2cSlaves::reset() {
  phase = I2cPhase::idle;
  bitCnt = 0;
  inByte = 0;
  pullsSda = false;
  dev = nullptr;
}

// ---- Decoder ----

static const char kHex[] = "0123456789ABCDEF";

std::vector<I2cFrame> decodeI2c(const BusLine &scl, const BusLine &sda, double a, double b) {
  std::vector<I2cFrame> out;
  double c = a - 14'400;
  struct X { double t; bool isSda; bool rising; };
  std::vector<X> xs;
  for (auto [t, r] : scl.crossings(c, b)) xs.push_back({t, false, r});
  for (auto [t, r] : sda.crossings(c, b)) xs.push_back({t, true, r});
  std::stable_sort(xs.begin(), xs.end(), [](const X &p, const X &q) { return p.t < q.t; });
  bool sclHigh = scl.vAt(c) > kI2cMid;
  bool inFrame = false, addrNext = true;
  int bits = 0, value = 0;
  double firstT = 0;
  for (const X &x : xs) {
    if (out.size() > 3000) break;
    if (x.isSda) {
      if (!sclHigh) continue;
      if (!x.rising) {
        if (x.t > a) out.push_back({x.t - 28.8, x.t + 28.8, inFrame ? "Sr" : "S", 0});
        addrNext = true;
        bits = 0;
        value = 0;
        inFrame = true;
      } else {
        if (inFrame && x.t > a) out.push_back({x.t - 28.8, x.t + 28.8, "P", 0});
        inFrame = false;
      }
      continue;
    }
    sclHigh = x.rising;
    if (!x.rising || !inFrame) continue;
    int level = sda.vAt(x.t) > kI2cMid ? 1 : 0;
    if (bits == 0) firstT = x.t;
    if (bits < 8) {
      value = value * 2 + level;
      ++bits;
      continue;
    }
    bool ack = level == 0;
    std::string label;
    if (addrNext) {
      // The 7-bit address, as the course and the datasheets name the device.
      int v = value >> 1;
      label = std::string("0x") + kHex[(v >> 4) & 15] + kHex[v & 15] + ((value & 1) ? " R " : " W ") + (ack ? "A" : "N");
    } else {
      label = std::string() + kHex[(value >> 4) & 15] + kHex[value & 15] + " " + (ack ? "A" : "N");
    }
    double end = x.t + (x.t - firstT) / 8;
    if (end > a) out.push_back({firstT, end, std::move(label), ack ? (addrNext ? 1 : 2) : 3});
    addrNext = false;
    bits = 0;
    value = 0;
  }
  return out;
}

}  // namespace sandbox
