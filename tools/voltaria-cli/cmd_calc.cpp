// `calc uart|can|lora|crc`: the engineering calculators' models, headless.
#include <charconv>
#include <iostream>
#include <sstream>

#include "base/numtext.h"
#include "calc/calc.h"
#include "calc/calc_tools.h"
#include "cli.h"

namespace {

using namespace calc;

// Options first, then positionals; "--" ends the options.
void split(const std::vector<std::string> &in, std::vector<std::string> &opts, std::vector<std::string> &pos) {
  bool more = true;
  for (const std::string &a : in) {
    if (more && a == "--") {
      more = false;
    } else if (more && a.size() > 1 && a[0] == '-' && pos.empty()) {
      opts.push_back(a);
    } else {
      pos.push_back(a);
    }
  }
}

// Whole hertz: plain integers, 0x…, or engineering forms such as 36M.
std::optional<int64_t> hz(const std::string &s) {
  if (auto n = parseNumber(s)) return static_cast<int64_t>(*n);
  if (auto e = parseEng(s)) return roundInt(*e);
  return std::nullopt;
}

// Plain decimal with a point, the shortest that reads back ("500000", "571428.5714285715").
std::string plain(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

int none() {
  std::cout << "none\n";
  return cli::rejected;
}

int uart(const std::vector<std::string> &a) {
  if (a.size() != 2) return cli::usageError("usage: calc uart CLOCK_HZ BAUD");
  auto clock = hz(a[0]);
  auto baud = parseNumber(a[1]);
  if (!clock || !baud) return cli::usageError("calc uart: numbers expected");
  auto u = UartCalc::of(*clock, *baud);
  if (!u) return none();
  std::cout << "brr " << u->brr << " mantissa " << u->mantissa() << " fraction " << u->fraction() << " actual "
            << u->actual << " error " << base::fixed(u->error, 3) << "\n";
  return cli::ok;
}

int can(const std::vector<std::string> &args) {
  std::vector<std::string> opts, a;
  split(args, opts, a);
  bool suggest = false;
  for (const std::string &o : opts) {
    if (o == "--suggest")
      suggest = true;
    else
      return cli::usageError("calc can: unknown option " + o);
  }
  if (suggest) {
    if (a.size() != 2) return cli::usageError("usage: calc can --suggest CLOCK_HZ BITRATE");
    auto clock = hz(a[0]), rate = hz(a[1]);
    if (!clock || !rate) return cli::usageError("calc can: numbers expected");
    auto t = CanTiming::forBitrate(*clock, *rate);
    if (!t) return none();
    std::cout << "brp " << t->brp << " ts1 " << t->ts1 << " ts2 " << t->ts2 << "\n";
    return cli::ok;
  }
  if (a.size() != 4) return cli::usageError("usage: calc can CLOCK_HZ BRP TS1 TS2");
  auto clock = hz(a[0]);
  auto brp = parseNumber(a[1]), ts1 = parseNumber(a[2]), ts2 = parseNumber(a[3]);
  if (!clock || !brp || !ts1 || !ts2) return cli::usageError("calc can: numbers expected");
  auto t = CanTiming::of(*clock, *brp, *ts1, *ts2);
  if (!t) return none();
  std::cout << "bitrate " << plain(t->bitrate()) << " sample " << base::fixed(100 * t->samplePoint(), 1) << "\n";
  return cli::ok;
}

int lora(const std::vector<std::string> &a) {
  if (a.size() != 4) return cli::usageError("usage: calc lora SF BW_HZ CR PAYLOAD");
  auto sf = parseNumber(a[0]), cr = parseNumber(a[2]), pl = parseNumber(a[3]);
  auto bw = hz(a[1]);
  if (!sf || !bw || !cr || !pl) return cli::usageError("calc lora: numbers expected");
  auto l = LoraAirtime::of(*sf, *bw, *cr, *pl);
  if (!l) return none();
  std::cout << "airtime " << base::fixed(static_cast<double>(l->airtimeUs()) / 1000, 3) << "\n";
  return cli::ok;
}

std::optional<uint32_t> hexWord(const std::string &s) {
  if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
  auto v = base::parseInt(std::string_view(s).substr(2), 16);
  if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

int crc(const std::vector<std::string> &args) {
  bool hex = false, pad = false;
  std::optional<std::string> spec;
  std::vector<std::string> a;
  bool more = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &s = args[i];
    if (more && a.empty() && s == "--") {
      more = false;
    } else if (more && a.empty() && s == "--hex") {
      hex = true;
    } else if (more && a.empty() && s == "--pad") {
      pad = true;
    } else if (more && a.empty() && s == "--spec") {
      if (i + 1 >= args.size()) return cli::usageError("calc crc: --spec needs WIDTH,POLY,INIT,REFIN,REFOUT,XOROUT");
      spec = args[++i];
    } else if (more && a.empty() && s.size() > 1 && s[0] == '-') {
      return cli::usageError("calc crc: unknown option " + s);
    } else {
      a.push_back(s);
    }
  }
  if (a.size() != 1) return cli::usageError("usage: calc crc [--hex] [--pad] DATA | calc crc --spec W,POLY,INIT,REFIN,REFOUT,XOROUT [--hex] DATA");
  std::vector<CrcSpec> specs;
  if (spec) {
    std::vector<std::string> parts;
    std::stringstream ss(*spec);
    for (std::string p; std::getline(ss, p, ',');) parts.push_back(p);
    if (parts.size() != 6) return cli::usageError("calc crc: --spec needs six parts");
    auto width = base::parseInt(parts[0]);
    auto poly = hexWord(parts[1]), init = hexWord(parts[2]), xorOut = hexWord(parts[5]);
    bool flagsOk = (parts[3] == "0" || parts[3] == "1") && (parts[4] == "0" || parts[4] == "1");
    if (!width || *width < 8 || *width > 32 || !poly || !init || !xorOut || !flagsOk)
      return cli::usageError("calc crc: bad --spec");
    CrcSpec c{"", static_cast<int>(*width), *poly, *init, *xorOut, parts[3] == "1", parts[4] == "1"};
    if ((c.poly & ~c.mask()) || (c.init & ~c.mask()) || (c.xorOut & ~c.mask()))
      return cli::usageError("calc crc: a --spec value is wider than the width");
    specs.push_back(c);
  }
  auto bytes = CrcSpec::parseBytes(a[0], hex);
  if (!bytes || bytes->empty()) return none();
  if (pad) *bytes = CrcSpec::padToWords(*bytes);
  if (spec) {
    std::cout << specs[0].format(specs[0].compute(*bytes)) << "\n";
    return cli::ok;
  }
  for (const CrcSpec &c : crcPresets()) std::cout << c.name << " " << c.format(c.compute(*bytes)) << "\n";
  return cli::ok;
}

int run(const std::vector<std::string> &args) {
  if (args.empty()) return cli::usageError("usage: calc uart|can|lora|crc ...");
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "uart") return uart(rest);
  if (args[0] == "can") return can(rest);
  if (args[0] == "lora") return lora(rest);
  if (args[0] == "crc") return crc(rest);
  return cli::usageError("calc: unknown calculator " + args[0]);
}

cli::Register reg("calc", "engineering calculators: uart, can, lora, crc", run);

}  // namespace
