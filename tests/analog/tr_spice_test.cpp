// The amplifier circuits' DC points against ngspice, the element models written out as
// behavioural sources with the same equations. Skips when ngspice is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analog/resolve.h"
#include "analog/tr_amp.h"

using namespace sandbox;

namespace {

// Each test sets up a TrAmp bench, writes the same circuit as a netlist, runs it through ngspice
// in a temporary directory and compares the two sets of figures. The DC test matches node voltages
// by name, so a netlist must use the bench's own node names. The slow-sine test matches gain,
// phase and distortion computed from a transient record. Resistor and bias values that depend on
// settings are read back from the bench after its setup, so both sides solve the same circuit.
bool haveSpice() { return std::system("command -v ngspice >/dev/null 2>&1") == 0; }

// SPICE calls its reference node 0, so only that name is translated; other names pass through and
// come back as keys in the results.
std::string n(const std::string &node) { return node == "gnd" ? "0" : node; }

// The junction exponential, the Early factor's floor and the MOSFET's square law.
const char *kFuncs =
    ".func lexp(u) {u > 40 ? (u + 1 - 40) * 2.3538526683702e17 : exp(u)}\n"
    ".func kf(x) {x < 0.2 ? 0.2 : x}\n"
    ".func jn(v) {1e-14 * (lexp(v / 0.02585) - 1)}\n"
    ".func idm(vov, vds) {vov <= 0 ? 0 : (vds >= vov ? 0.02 * vov * vov * (1 + 0.01 * vds) : "
    "0.04 * (vov * vds - vds * vds / 2) * (1 + 0.01 * vds))}\n";

// Collects element lines as text. One counter numbers all the element kinds, so names stay unique
// within a netlist (R1, V2, B3); elements written straight into the stream need names that it
// cannot produce, such as Vs or C1.
struct Netlist {
  std::ostringstream s;
  int k = 0;
  void res(const std::string &a, const std::string &b, double ohms) {
    // Values go out at the stream's default six significant digits: 1.5e6 is written as 1.5e+06.
    s << "R" << ++k << " " << n(a) << " " << n(b) << " " << ohms << "\n";
  }
  void fix(const std::string &a, double volts) { s << "V" << ++k << " " << n(a) << " 0 " << volts << "\n"; }
  // The current flows from a to c. Above 40 * 0.02585 = 1.034 V the exponential inside jn goes on
  // along its tangent, which keeps the solver's trial voltages from overflowing it.
  void diode(const std::string &a, const std::string &c) {
    s << "B" << ++k << " " << n(a) << " " << n(c) << " I = jn(v(" << n(a) << ") - v(" << n(c) << "))\n";
  }
  // Two current sources, collector to emitter and base to emitter, so the emitter carries their
  // sum. For a PNP the factor p = -1 flips both junction voltages and both currents, leaving the
  // equations themselves the same.
  void bjt(const std::string &c, const std::string &b, const std::string &e, bool pnp = false) {
    const std::string p = pnp ? "-1" : "1";
    const std::string vbe = p + " * (v(" + n(b) + ") - v(" + n(e) + "))";
    const std::string vbc = p + " * (v(" + n(b) + ") - v(" + n(c) + "))";
    const std::string iF = "jn(" + vbe + ")", iR = "jn(" + vbc + ")";
    // vbe - vbc is the collector-emitter voltage, so 5 V scales the transport current by 1.05,
    // while -90 V would give 0.1 and is held at 0.2.
    s << "B" << ++k << " " << n(c) << " " << n(e) << " I = " << p << " * ((" << iF << " - " << iR << ") * kf(1 + ("
      << vbe << " - (" << vbc << ")) / 100) - " << iR << " / 2)\n";
    // With the reverse junction off, the base takes 1/200 of the forward current; in saturation iR
    // / 2 adds to it and is taken from the collector.
    s << "B" << ++k << " " << n(b) << " " << n(e) << " I = " << p << " * (" << iF << " / 200 + " << iR << " / 2)\n";
  }
  // The 2 V threshold is subtracted here, so idm receives the overdrive. With 3 V gate to source
  // and 5 V drain to source: 0.02 * 1 * 1.05 = 21 mA. The gate has no element of its own and draws
  // no current.
  void nmos(const std::string &d, const std::string &g, const std::string &src) {
    s << "B" << ++k << " " << n(d) << " " << n(src) << " I = idm(v(" << n(g) << ") - v(" << n(src) << ") - 2, v("
      << n(d) << ") - v(" << n(src) << "))\n";
  }
};

// Node voltages of the operating point, by node name.
std::map<std::string, double> runSpice(const std::string &body) {
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("voltaria_spice_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto cir = dir / "c.cir", out = dir / "c.out";
  // The temporary stream closes at the end of this statement, so the deck is on disk before
  // ngspice starts. SPICE takes the first line as a title, which is why a comment stands there.
  // The tight tolerances and twelve printed digits are needed for a comparison at the 1e-6 level.
  std::ofstream(cir) << "* amplifier DC point\n"
                     << kFuncs << body
                     << ".options reltol=1e-9 abstol=1e-15 vntol=1e-12\n.control\nset numdgt=12\nop\nprint all\n"
                        ".endc\n.end\n";
  const std::string cmd = "ngspice -b " + cir.string() + " > " + out.string() + " 2>&1";
  // ngspice may end with a non-zero code after a finished batch run: the output decides.
  (void)std::system(cmd.c_str());
  std::map<std::string, double> v;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find(" = ");
    // Only "name = value" lines are wanted; a # marks a source's branch current, such as
    // v1#branch.
    if (eq == std::string::npos || line.find('#') != std::string::npos) continue;
    std::string name = line.substr(0, eq);
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    // Other output may also contain " = " before something that is not a number; stod throws on it
    // and the line is dropped.
    try {
      v[name] = std::stod(line.substr(eq + 3));
    } catch (...) {
    }
  }
  // With KEEP_SPICE set, the files stay and both the deck and ngspice's output are printed.
  if (!std::getenv("KEEP_SPICE")) std::filesystem::remove_all(dir);
  else std::system(("cat " + cir.string() + " " + out.string()).c_str());
  return v;
}

// setup brings the bench into a state, and circuit writes the matching netlist from that bench. A
// src of 0 leaves the generator channel off.
struct Case {
  const char *name;
  std::function<void(TrAmp &)> setup;
  std::function<void(Netlist &, const TrAmp &)> circuit;
  double src = 0;
};

}  // namespace

TEST(TrAmpSpice, DcPointsMatch) {
  if (!haveSpice()) GTEST_SKIP() << "ngspice is not installed";
  // The part shared by all the cases: the source behind 50 Ω and the supply.
  auto common = [](Netlist &l, const TrAmp &a, double src) {
    l.fix("src", src);
    l.fix("vcc", a.vcc);
    l.res("src", "in", 50);
  };
  // Capacitors are left out of these netlists because they are open at DC. That is why "out" in
  // the capacitor-coupled stages has only its load to ground.
  const Case cases[] = {
      {"ce", [](TrAmp &) {},
       [](Netlist &l, const TrAmp &a) {
         l.res("vcc", "b", 33e3);
         l.res("b", "gnd", *a.r2());
         l.res("vcc", "c", 2.2e3);
         l.bjt("c", "b", "e");
         l.res("e", "e2", 47);
         l.res("e2", "gnd", 430);
         l.res("out", "gnd", a.rLoad());
       }},
      {"ce bias 0.73", [](TrAmp &a) { a.setBias(0.73); },
       [](Netlist &l, const TrAmp &a) {
         l.res("vcc", "b", 33e3);
         l.res("b", "gnd", *a.r2());
         l.res("vcc", "c", 2.2e3);
         l.bjt("c", "b", "e");
         l.res("e", "e2", 47);
         l.res("e2", "gnd", 430);
         l.res("out", "gnd", a.rLoad());
       }},
      {"follower", [](TrAmp &a) { a.setMode(TrAmpMode::follower); },
       [](Netlist &l, const TrAmp &a) {
         l.res("vcc", "b", 10e3);
         l.res("b", "gnd", *a.r2());
         l.bjt("vcc", "b", "e");
         l.res("e", "gnd", 1e3);
         l.res("out", "gnd", a.rLoad());
       }},
      {"classAB",
       [](TrAmp &a) {
         a.setMode(TrAmpMode::classAB);
         a.setAtt(1);
       },
       [](Netlist &l, const TrAmp &a) {
         // This stage runs from a symmetrical supply, so the negative rail follows the bench's
         // vcc.
         l.fix("vee", -a.vcc);
         l.res("vcc", "bn", 4.7e3);
         l.diode("bn", "in");
         l.diode("in", "bp");
         l.res("bp", "vee", 4.7e3);
         l.bjt("vcc", "bn", "en");
         l.bjt("vee", "bp", "ep", true);
         l.res("en", "out", 10);
         l.res("ep", "out", 10);
         l.res("out", "gnd", a.rLoad());
       }},
      {"mosfet", [](TrAmp &a) { a.setMode(TrAmpMode::mosfet); },
       [](Netlist &l, const TrAmp &a) {
         l.res("vcc", "g", 1.5e6);
         l.res("g", "gnd", *a.r2());
         l.res("vcc", "d", 1e3);
         l.nmos("d", "g", "s");
         l.res("s", "gnd", 270);
         l.res("out", "gnd", a.rLoad());
       }},
      {"schmitt",
       [](TrAmp &a) {
         a.setMode(TrAmpMode::schmitt);
         a.setVcc(5);
         a.setAtt(1);
       },
       [](Netlist &l, const TrAmp &) {
         // Both transistors share the 330 Ω emitter resistor, and the second base is fed from the
         // first collector through the 10 kΩ divider.
         l.res("in", "b1", 1e3);
         l.res("vcc", "c1", 4.7e3);
         l.bjt("c1", "b1", "e");
         l.res("c1", "b2", 10e3);
         l.res("b2", "gnd", 10e3);
         l.res("vcc", "out", 4.7e3);
         l.bjt("out", "b2", "e");
         l.res("e", "gnd", 330);
       },
       0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SignalGen g;
    g.channels[0].on = c.src != 0;
    g.channels[0].offset = c.src;
    TrAmp a(g);
    c.setup(a);
    a.advance(0);  // the restart's DC point, no step after it
    ASSERT_EQ(a.dcFailed, 0);
    Netlist l;
    // The source level comes from the bench after its setup, not from c.src, so ngspice is driven
    // by the value the bench itself used.
    common(l, a, a.mean);
    c.circuit(l, a);
    // The solver's 1e-12 S leak on every unknown node.
    const tr_amp::TrNet &net = *a.net;
    for (int k : net.unk) l.res(net.names[size_t(k)], "gnd", 1e12);
    const auto spice = runSpice(l.s.str());
    ASSERT_FALSE(spice.empty());
    int compared = 0;
    for (int k : net.unk) {
      const std::string &name = net.names[size_t(k)];
      auto it = spice.find(name);
      if (it == spice.end()) continue;  // nodes behind open capacitors only
      // The margin is 1 µV plus one part per million: about 10 µV on a 9 V node.
      EXPECT_NEAR(net.v[size_t(k)], it->second, 1e-6 + 1e-6 * std::fabs(it->second)) << name;
      ++compared;
    }
    // Names absent from ngspice's output are skipped above, so this floor stops a case from
    // passing with next to nothing compared.
    EXPECT_GE(compared, 3);
  }
}

namespace {

// The node voltages of a transient run, every `step` seconds up to `stop`, by node name.
std::map<std::string, std::vector<double>> runSpiceTran(const std::string &body, const std::vector<std::string> &nodes,
                                                        double step, double stop) {
  const auto dir = std::filesystem::temp_directory_path() / ("voltaria_spice_tran_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto cir = dir / "c.cir", out = dir / "c.out", data = dir / "c.data";
  std::string vecs;
  for (const std::string &nd : nodes) vecs += " v(" + nd + ")";
  // The fourth tran argument caps the solver's internal step at the sampling step. linearize then
  // puts the vectors on an even time grid, which the sums over whole periods rely on.
  std::ofstream(cir) << "* amplifier transient\n"
                     << kFuncs << body << ".options reltol=1e-7 abstol=1e-14 vntol=1e-10 interp\n.control\n"
                     << "tran " << step << " " << stop << " 0 " << step << "\nlinearize" << vecs << "\nwrdata "
                     << data.string() << vecs << "\n.endc\n.end\n";
  const std::string cmd = "ngspice -b " + cir.string() + " > " + out.string() + " 2>&1";
  (void)std::system(cmd.c_str());
  std::map<std::string, std::vector<double>> v;
  std::ifstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    // wrdata writes a time column before each vector, so a row for two nodes reads t, v(in), t,
    // v(out). Values are taken in the order the nodes were asked for.
    for (const std::string &nd : nodes) {
      double t = 0, x = 0;
      if (!(ls >> t >> x)) break;
      v[nd].push_back(x);
    }
  }
  if (!std::getenv("KEEP_SPICE")) std::filesystem::remove_all(dir);
  return v;
}

}  // namespace

// Sines of 1–2 Hz, asked in one call long after Run: the bench starts its record at the
// stage's settled state, whose gain, phase and THD are the circuit's to their shown digits
// against a transient run in ngspice long enough for every capacitor to settle.
TEST(TrAmpSpice, SlowSineGainAndPhaseMatch) {
  if (!haveSpice()) GTEST_SKIP() << "ngspice is not installed";
  struct Slow {
    const char *name;
    TrAmpMode mode;
    double freq, amp, att, bias;  // bias < 0: the default
    bool heavy;
  } cases[] = {
      {"ce 2 Hz", TrAmpMode::ce, 2, 0.6, 0.1, -1, false},
      {"ce 1 Hz bias 0.3", TrAmpMode::ce, 1, 1.0, 0.1, 0.3, false},
      {"follower 1.25 Hz", TrAmpMode::follower, 1.25, 4, 1, -1, false},
  };
  for (const Slow &k : cases) {
    SCOPED_TRACE(k.name);
    SignalGen g;
    GenChannel &c = g.channels[0];
    c.on = true;
    c.wave = GenWave::sine;
    c.freq = k.freq;
    c.amp = k.amp;
    c.offset = 0;
    TrAmp a(g);
    a.setMode(k.mode);
    a.setAtt(k.att);
    a.setHeavyLoad(k.heavy);
    if (k.bias >= 0) a.setBias(k.bias);
    // Six seconds at 72e6 ticks a second, the same moment as the transient's stop below.
    const auto end = static_cast<int64_t>(72e6 * 6);
    a.advance(end);
    ASSERT_EQ(a.settled, 1);
    const TrReadout r = a.analyze(static_cast<double>(end));
    ASSERT_TRUE(r.gain && r.phase);

    Netlist l;
    // amp is peak to peak and SPICE wants the peak: 0.6 V at an attenuation of 0.1 gives 0.6 / 2 *
    // 0.1 = 0.03 V.
    l.s << "Vs src 0 sin(0 " << k.amp / 2 * k.att << " " << k.freq << ")\n";
    l.fix("vcc", a.vcc);
    l.res("src", "in", 50);
    const double rl = a.rLoad();
    // Any mode other than ce is written as the follower, so a new mode in the table needs its own
    // branch.
    if (k.mode == TrAmpMode::ce) {
      l.s << "C1 in b 10u\n";
      l.res("vcc", "b", 33e3);
      l.res("b", "gnd", *a.r2());
      l.res("vcc", "c", 2.2e3);
      l.bjt("c", "b", "e");
      l.res("e", "e2", 47);
      l.res("e2", "gnd", 430);
      l.s << "C2 e2 0 100u\nC3 c out 10u\n";
    } else {
      l.s << "C1 in b 10u\n";
      l.res("vcc", "b", 10e3);
      l.res("b", "gnd", *a.r2());
      l.bjt("vcc", "b", "e");
      l.res("e", "gnd", 1e3);
      l.s << "C3 e out 10u\n";
    }
    l.res("out", "gnd", rl);
    for (int u : a.net->unk) l.res(a.net->names[size_t(u)], "gnd", 1e12);
    // From ngspice's operating point at 0, as the run from Run starts from its DC point, and
    // read at the bench's own time: the output capacitor into 100 kΩ is still settling there.
    const double step = 200e-6, stop = 6;
    const auto v = runSpiceTran(l.s.str(), {"in", "out"}, step, stop);
    ASSERT_EQ(v.count("in"), 1u);
    const auto &vi = v.at("in"), &vo = v.at("out");
    // The fundamental over the last two periods.
    const auto per = static_cast<size_t>(std::llround(1 / k.freq / step));
    ASSERT_NEAR(static_cast<double>(per) * step * k.freq, 1, 1e-9);  // whole samples a period
    ASSERT_GT(vi.size(), 2 * per + 1);
    double ci = 0, si = 0, co = 0, so = 0;
    // Two periods need 2 * per + 1 points, as each step uses both of its ends; the last one read
    // is the final sample.
    const size_t from = vi.size() - 1 - 2 * per;
    for (size_t i = 0; i < 2 * per; ++i) {
      const double ph = 2 * M_PI * static_cast<double>(i) / static_cast<double>(per);
      // Trapezoid over each step: the mean of its two ends.
      const double xi = (vi[from + i] + vi[from + i + 1]) / 2, xo = (vo[from + i] + vo[from + i + 1]) / 2;
      // The mean of two ends belongs to the middle of the step, hence the added half step.
      // Averaging shrinks the fundamental by cos(π / per) in input and output alike, so it cancels
      // in the gain.
      const double ang = ph + M_PI / static_cast<double>(per);
      ci += xi * std::cos(ang);
      // The minus sign makes (c, s) the real and imaginary parts of the phasor, so atan2(s, c) is
      // its phase. The arbitrary starting point of the window drops out when the input's phase is
      // subtracted.
      si -= xi * std::sin(ang);
      co += xo * std::cos(ang);
      so -= xo * std::sin(ang);
    }
    // The output's harmonics 2–8 against its fundamental, as THD takes them.
    double harm = 0;
    for (int h = 2; h <= 8; ++h) {
      double c2 = 0, s2 = 0;
      for (size_t i = 0; i < 2 * per; ++i) {
        const double ang = h * 2 * M_PI * (static_cast<double>(i) + 0.5) / static_cast<double>(per);
        const double xo = (vo[from + i] + vo[from + i + 1]) / 2;
        c2 += xo * std::cos(ang);
        s2 -= xo * std::sin(ang);
      }
      harm += c2 * c2 + s2 * s2;
    }
    // The root of the summed harmonic powers over the fundamental, in percent; both sums run over
    // the same samples, so no scaling is needed.
    const double thd = 100 * std::sqrt(harm) / std::hypot(co, so);
    const double gain = std::hypot(co, so) / std::hypot(ci, si);
    double phase = (std::atan2(so, co) - std::atan2(si, ci)) * 180 / M_PI;
    while (phase > 180) phase -= 360;
    while (phase <= -180) phase += 360;
    // Within a unit of the last digit the panel shows: the gain's, and the phase's whole degree.
    const double unit = std::pow(10.0, -ampGainDecimals(gain));
    // Half a unit of the last shown digit: a gain shown to two decimals may differ by 0.005.
    EXPECT_NEAR(*r.gain, gain, unit / 2) << "spice " << gain;
    EXPECT_NEAR(*r.phase, phase, 0.5) << "spice " << phase;
    ASSERT_TRUE(r.thd);
    EXPECT_NEAR(*r.thd, thd, std::pow(10.0, -thdDecimals(thd)) / 2) << "spice " << thd;
    // SHOW_SPICE prints both sets of figures, which helps when a tolerance is missed.
    if (std::getenv("SHOW_SPICE"))
      std::printf("%s bench %.5f %.3f %.4f spice %.5f %.3f %.4f\n", k.name, *r.gain, *r.phase, r.thd.value_or(-1), gain, phase, thd);
  }
}
