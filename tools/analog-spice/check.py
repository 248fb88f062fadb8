#!/usr/bin/env python3
"""The op-amp and filter bench's panel figures against ngspice.

Each case is an analog example with some of its settings changed. The panel comes from
`voltaria-cli panel`; the same circuit is written out for ngspice with the bench's own
element equations (the op-amp's tanh input stage, its pole, clamp, soft output limit and
output resistance; trapezoidal filter parts; the generator's 50 ohm), run to its settled
state, and every figure the panel shows is worked out from ngspice's waveform the way the
readout defines it. A figure further from ngspice's than one unit of its last shown digit
is reported.

  tools/analog-spice/check.py [--cli build/out/voltaria-cli] [--random N] [--seed S] [-j JOBS] [-v]

Not part of the test suite: it needs ngspice and takes minutes.
"""
import argparse
import bisect
import cmath
import math
import os
import random
import re
import subprocess
import sys
import tempfile

RF = [10e3, 22e3, 47e3, 100e3, 220e3]
R2 = [47e3, 100e3, 220e3]
CI = [1e-9, 10e-9, 100e-9]
NOISE = [0, 0.05, 0.2]
FR = [10, 22, 47, 100, 220, 470, 1e3, 2.2e3, 4.7e3, 10e3, 22e3, 47e3, 100e3]
FC = [1e-9, 10e-9, 100e-9, 1e-6]
FL = [1e-3, 10e-3, 100e-3]

# The examples' circuits (the bench's setups) and generators (the scope presets).
SETUPS = {
    "an_noninv": ({"mode": "nonInv", "rfi": 3}, ("sine", 1000, 1)),
    "an_inv": ({"mode": "inv", "rfi": 2}, ("sine", 1000, 2)),
    "an_slew": ({"mode": "follower"}, ("sine", 100000, 8)),
    "an_clip": ({"mode": "nonInv", "rfi": 3, "railToRail": False}, ("sine", 1000, 3)),
    "an_comp": ({"mode": "comparator", "noisei": 2}, ("ramp", 20, 4)),
    "an_schmitt": ({"mode": "schmitt", "noisei": 2}, ("ramp", 50, 6)),
    "an_integr": ({"mode": "integrator"}, ("square", 1000, 2)),
    "an_integr_drift": ({"mode": "integrator", "leak": False}, ("square", 1000, 2)),
    "an_diff": ({"mode": "differentiator"}, ("ramp", 1000, 2)),
    "an_rc_low": ({"mode": "rcLow"}, ("sine", 1592, 2)),
    "an_rc_high": ({"mode": "rcHigh"}, ("square", 200, 2)),
    "an_rc2": ({"mode": "rc2"}, ("sine", 1592, 2)),
    "an_lc_ring": ({"mode": "lcSeries", "fCi": 2}, ("square", 500, 2)),
    "an_tank": ({"mode": "lcParallel", "fCi": 2}, ("sine", 5033, 2)),
    "an_band": ({"mode": "bandPass", "fCi": 2}, ("sine", 5033, 2)),
}
DEFAULTS = {"rfi": 3, "supply": 12, "railToRail": True, "noisei": 0, "r2i": 1, "ci": 1, "leak": True,
            "fCi": 1, "fLi": 1}
FILTERS = ("rcLow", "rcHigh", "rc2", "lcSeries", "lcParallel", "bandPass")


def fri_default(mode):
    return 3 if mode in ("lcSeries", "bandPass") else 7 if mode == "lcParallel" else 9


def noise_knot(n):
    def frac(y):
        return y - math.floor(y)
    return frac(math.sin(12.9898 * n + 0.5) * 43758.5453) + frac(math.sin(78.233 * n + 1.5) * 43758.5453) - 1


# --------------------------------------------------------------------------------------
# The circuit

class Case:
    def __init__(self, example, bench=None, gen=None, ms=400):
        self.example = example
        b, (wave, freq, amp) = SETUPS[example]
        self.b = dict(DEFAULTS)
        self.b.update(b)
        self.b.update(bench or {})
        self.g = {"wave": wave, "freq": freq, "amp": amp, "offset": 0.0, "duty": 50.0, "symmetry": 50.0,
                  "width": 0.0002}
        self.g.update(gen or {})
        self.ms = ms
        if "fRi" not in self.b:
            self.b["fRi"] = fri_default(self.b["mode"])

    def name(self):
        ch = {k: v for k, v in self.b.items() if k not in DEFAULTS or DEFAULTS[k] != v}
        ch.pop("mode", None)
        g = self.g
        extra = {"square": f" duty {g['duty']}", "pulse": f" width {g['width']}",
                 "ramp": f" sym {g['symmetry']}"}.get(g["wave"], "")
        return f"{self.example} {self.b['mode']} {ch} {g['wave']}{extra} {g['freq']} Hz {g['amp']} Vpp" + (
            f" off {g['offset']}" if g["offset"] else "")

    def sets(self):
        out = []
        for k, v in self.b.items():
            if k in ("mode", "fRi"):
                continue
            out.append(f"analog.{k}={str(v).lower() if isinstance(v, bool) else v}")
        if self.b["mode"] in FILTERS:
            out.append(f"analog.fRi={self.b['fRi']}")
        for k, v in self.g.items():
            out.append(f"gen1.{k}={v}")
        return out

    def period(self):
        return 1 / self.g["freq"]

    def src(self):
        g = self.g
        A, off, T = g["amp"] / 2, g["offset"], self.period()
        if g["wave"] == "sine":
            return f"SIN({off} {A} {g['freq']} 0 0 0)"
        if g["wave"] in ("square", "pulse"):
            gr = min(0.01 * T, 0.576 / 72e6)
            d = g["duty"] / 100 if g["wave"] == "square" else g["width"] * g["freq"]
            d = min(max(d, 1e-4), 0.9999)
            return f"PULSE({off - A} {off + A} 0 {gr} {gr} {d * T - gr} {T})"
        s = min(max(g["symmetry"] / 100, 0), 1)
        # A saw jumps at once where the bench's does: ngspice's edge 10 ps long. (A leaky
        # integrator's level moves by some 4.6 mV for each nanosecond of it: a 1 ns edge put a
        # 98.9 kHz saw's 4.3 mV below the circuit's.)
        edge = min(1e-11, 1e-4 * T)
        if s >= 1:
            return f"PULSE({off - A} {off + A} 0 {T - edge} {edge} 0 {T})"
        if s <= 0:
            return f"PULSE({off + A} {off - A} 0 {T - edge} {edge} 0 {T})"
        # Starts at −1 at phase 0, up over s·T, down over the rest.
        return f"PULSE({off - A} {off + A} 0 {s * T} {(1 - s) * T} 1e-15 {T})"

    def dt(self):
        """The bench's step in seconds (stepFor)."""
        b, mode = self.b, self.b["mode"]
        x = 72e6 / self.g["freq"] / 400
        if mode in FILTERS:
            R, C, L = FR[b["fRi"]], FC[b["fCi"]], FL[b["fLi"]]
            tau = R * C if mode in ("rcLow", "rcHigh") else R * C / 2.6 if mode == "rc2" else min(
                math.sqrt(L * C), L / R, R * C)
            x = min(x, tau / 4 * 72e6)
        if mode in ("comparator", "schmitt"):
            x = min(x, 144)
        return min(max(x, 0.72), 3600) / 72e6

    def record(self):
        """How far back the bench's rings reach from the panel's tick, in seconds."""
        return min(self.ms / 1000, 32767 * self.dt())

    def settle(self):
        b = self.b
        mode = b["mode"]
        tau = 0
        R, C, L = FR[b["fRi"]] + 50, FC[b["fCi"]], FL[b["fLi"]]

        def slower(a, w0):
            return 1 / a if a * a < w0 * w0 else 1 / (a - math.sqrt(a * a - w0 * w0))
        if mode == "integrator":
            tau = (1e6 if b["leak"] else 1e5 * 10e3) * CI[b["ci"]]
        elif mode == "differentiator":
            tau = 1050 * CI[b["ci"]]
        elif mode in ("rcLow", "rcHigh"):
            tau = R * C
        elif mode == "rc2":
            tau = 2.62 * R * C
        elif mode in ("lcSeries", "bandPass"):
            tau = slower(R / (2 * L), 1 / math.sqrt(L * C))
        elif mode == "lcParallel":
            tau = slower(1 / (2 * R * C), 1 / math.sqrt(L * C))
        slew = 2 * b["supply"] / 5e5 if mode not in FILTERS else 0
        # An output that cannot finish its swing within half a period sits where the op-amp's
        # own pole (16 ms) takes it: the run goes on to the panel's tick. (Under a wave whose two
        # halves match as well: the op-amp's offset tips the balance of the slews, and a run of
        # a few periods from the DC point was still on its way, an inverting stage's V− 52 mV off
        # and a differentiator 0.7 V below where it settles.)
        if mode not in FILTERS and self.slews():
            return self.ms / 1000
        return 12 * tau + 2 * slew

    def slews(self):
        b, g, mode = self.b, self.g, self.b["mode"]
        # The integrator's output moves at most at the input's largest level over R·C, whatever
        # its swing: it never slews on the generator's levels (a 100 nF stage under an 11.3 kHz
        # pulse, taken as slewing, was read at 0.4 s, 150 mV short of its 0.1 s leak's level).
        if mode == "integrator":
            return abs(g["offset"]) + g["amp"] / 2 > 5e5 * 10e3 * CI[b["ci"]]
        vsat = b["supply"] - (0.05 if b["railToRail"] else 1.5)
        k = {"nonInv": 1 + RF[b["rfi"]] / 10e3, "inv": RF[b["rfi"]] / 10e3, "follower": 1}.get(mode)
        swing = 2 * vsat if k is None else min(2 * vsat, k * g["amp"])
        return self.period() / 2 < swing / 5e5

    def netlist(self, t_stop, t_from, step, tmax, out, reltol=1e-7):
        b = self.b
        mode = b["mode"]
        d = 0.05 if b["railToRail"] else 1.5
        hi, lo = b["supply"] - d, -b["supply"] + d
        L = ["* op-amp bench", ".func sp(z) {z > 30 ? z : (z < -30 ? 0 : ln(1 + exp(z)))}"]
        noisy = mode in ("comparator", "schmitt") and NOISE[b["noisei"]] > 0
        # The bench starts from the DC point with CH1 at its offset and no noise; the wave
        # and the noise come on after tick 0.
        L.append(f"Vg wv 0 {self.src()}")
        wave = "v(wv)"
        if noisy:
            a = NOISE[b["noisei"]]
            pts = " ".join(f"{k * 1e-4:.6g} {a * noise_knot(k):.17g}" for k in range(int(t_stop / 1e-4) + 2))
            L.append(f"Vn nz 0 PWL({pts})")
            wave += " + v(nz)"
        # The wave comes on at tick 0 at once: a PWL gate gives ngspice a breakpoint there.
        L.append("Vst st 0 PWL(0 0 1e-11 1)")
        L.append(f"Bg src 0 V = {self.g['offset']} + ({wave} - {self.g['offset']}) * v(st)")
        L.append("R0 src in 50")
        rf = RF[b["rfi"]]

        def opamp(p, n):
            vp = "0" if p == "gnd" else f"v({p})"
            vn = "0" if n == "gnd" else f"v({n})"
            L.append(f"Bi 0 mid I = 7.957747154594768e-5 * tanh(1e-3 * ({vp} - {vn} + 5e-4) / 7.957747154594768e-5)")
            L.append("Rint mid 0 1e8")
            L.append("C1 mid 0 1.5915494309189535e-10")
            L.append(f"Bc mid 0 I = v(mid) > {hi + 0.05} ? 0.01 * (v(mid) - {hi + 0.05}) : "
                     f"(v(mid) < {lo - 0.05} ? 0.01 * (v(mid) - {lo - 0.05}) : 0)")
            L.append(f"Bs vs 0 V = v(mid) - 0.03 * sp((v(mid) - {hi}) / 0.03) + 0.03 * sp(({lo} - v(mid)) / 0.03)")
            L.append("Ro vs out 50")
        if mode == "nonInv":
            L += ["R1 m 0 10k", f"R2 out m {rf}"]
            opamp("in", "m")
        elif mode == "inv":
            L += ["R1 in m 10k", f"R2 m out {rf}"]
            opamp("gnd", "m")
        elif mode == "follower":
            opamp("in", "out")
        elif mode == "comparator":
            opamp("in", "gnd")
        elif mode == "schmitt":
            L += ["R1 in p 10k", f"R2 out p {R2[b['r2i']]}"]
            opamp("p", "gnd")
        elif mode == "integrator":
            L += ["R1 in m 10k", f"C2 m out {CI[b['ci']]}"]
            if b["leak"]:
                L.append("R2 m out 1e6")
            opamp("gnd", "m")
        elif mode == "differentiator":
            L += [f"C2 in a {CI[b['ci']]}", "R1 a m 1k", "R2 m out 10k"]
            opamp("gnd", "m")
        else:
            R, C, Lh = FR[b["fRi"]], FC[b["fCi"]], FL[b["fLi"]]
            parts = {
                "rcLow": [("R", "in", "out", R), ("C", "out", "0", C)],
                "rcHigh": [("C", "in", "out", C), ("R", "out", "0", R)],
                "rc2": [("R", "in", "m", R), ("C", "m", "0", C), ("R", "m", "out", R), ("C", "out", "0", C)],
                "lcSeries": [("R", "in", "m", R), ("L", "m", "out", Lh), ("C", "out", "0", C)],
                "lcParallel": [("R", "in", "out", R), ("L", "out", "0", Lh), ("C", "out", "0", C)],
                "bandPass": [("C", "in", "m", C), ("L", "m", "out", Lh), ("R", "out", "0", R)],
            }[mode]
            for i, (k, a, bb, v) in enumerate(parts):
                L.append(f"{k}{i + 1} {a} {bb} {v}")
        probes = ["in", "out"] + (["m"] if mode in ("nonInv", "inv", "integrator", "differentiator") else [])
        L += [f".options reltol={reltol} abstol=1e-15 vntol=1e-10 chgtol=1e-18",
              ".control", f"tran {step:.6g} {t_stop:.9g} {t_from:.9g} {tmax:.6g}",
              f"wrdata {out} " + " ".join(f"v({p})" for p in probes), ".endc", ".end"]
        return "\n".join(L) + "\n", probes

    def spice(self, fine=1):
        T = self.period()
        mode = self.b["mode"]
        span = min(self.record(), 9 * T)
        # The settled state where the circuit reaches it before the panel's tick, else the
        # panel's tick itself.
        t_stop = max(self.settle(), 4 * T) + span + T
        # Noise is a function of the tick, never periodic.
        if t_stop > self.ms / 1000 or (mode in ("comparator", "schmitt") and NOISE[self.b["noisei"]] > 0):
            t_stop = self.ms / 1000
            # The leaky integrator starts from its settled wave at Run: its reference is the
            # settled wave too, at the panel's tick's phase, however long the leak takes.
            if mode == "integrator" and self.b["leak"] and self.settle() > t_stop:
                t_stop += math.ceil((self.settle() - t_stop) / T) * T
        t_from = max(0, t_stop - span)
        step = T / 2000 / fine
        tmax = T / 1000 / fine
        if mode in ("comparator", "schmitt"):
            step, tmax = T / 8000 / fine, T / 4000 / fine
        # At most some four million points: a long run of a fast wave is stepped coarser.
        tmax = max(tmax, (t_stop - 0) / 4e6 / fine)
        step = min(step, tmax)
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "w.dat")
            # A kink of the source can leave ngspice's step too small at the tightest
            # tolerance: it is run again at a looser one.
            for reltol in (1e-7, 1e-6):
                cir, probes = self.netlist(t_stop, t_from, step, tmax, out, reltol)
                with open(os.path.join(d, "c.cir"), "w") as f:
                    f.write(cir)
                subprocess.run(["ngspice", "-b", os.path.join(d, "c.cir")], capture_output=True, timeout=900)
                if os.path.exists(out):
                    break
            ts, cols = read_wrdata(out, probes)
        return Wave(ts, cols, T, ts[-1] - self.record() + self.lead())

    def lead(self):
        """Where the bench's record starts after the span record() reaches back, in seconds: at
        once (a leaky integrator whose record reaches back to Run starts it settled at Run)."""
        return 0


def read_wrdata(path, probes):
    """The times and each probe's column of an ngspice wrdata file (time, value pairs)."""
    ts, cols = [], {p: [] for p in probes}
    with open(path) as f:
        for line in f:
            x = line.split()
            ts.append(float(x[0]))
            for i, p in enumerate(probes):
                cols[p].append(float(x[2 * i + 1]))
    return ts, cols


def seg_fourier(t1, t2, v1, v2, w):
    """The integral of the line from (t1, v1) to (t2, v2) times e^(−jωt)."""
    h = t2 - t1
    th = w * h
    if abs(th) < 1e-3:
        # a = ∫(1 − s)·e^(−jθs), b = ∫s·e^(−jθs) over 0..1, to θ².
        a, b = 0.5 - 1j * th / 6 - th * th / 24, 0.5 - 1j * th / 3 - th * th / 8
    else:
        e = cmath.exp(-1j * th)
        b = (1j * e / th) + (e - 1) / (th * th)
        a = (1 - e) / (1j * th) - b
    return h * cmath.exp(-1j * w * t1) * (v1 * a + v2 * b)


class Wave:
    """ngspice's waveform at its own time points, read over the spans each readout reads of
    the bench's record (which starts at S)."""

    def __init__(self, ts, cols, T, S):
        self.t, self.v, self.T = ts, cols, T
        self.E = ts[-1]
        self.S = max(S, ts[0])

    def index(self, t):
        return max(0, bisect.bisect_right(self.t, t) - 1)

    def at(self, p, t):
        k = min(self.index(t), len(self.t) - 2)
        t1, t2 = self.t[k], self.t[k + 1]
        f = (t - t1) / (t2 - t1) if t2 > t1 else 0
        return self.v[p][k] * (1 - f) + self.v[p][k + 1] * f

    def fundamental(self, p, periods):
        w = 2 * math.pi / self.T
        a = self.E - periods * self.T
        k0 = self.index(a)
        vs, ts = self.v[p], self.t
        s = seg_fourier(a, ts[k0 + 1], self.at(p, a), vs[k0 + 1], w)
        for k in range(k0 + 1, len(ts) - 1):
            if ts[k + 1] > ts[k]:
                s += seg_fourier(ts[k], ts[k + 1], vs[k], vs[k + 1], w)
        return s

    def gain(self):
        P = min(4, math.floor((self.E - self.S) / self.T))
        if P < 1:
            return None, None
        o, i = self.fundamental("out", P), self.fundamental("in", P)
        r = o / i
        ph = math.degrees(cmath.phase(r))
        if ph <= -180:
            ph += 360
        return abs(r), ph

    def range(self, p, frm):
        i0 = self.index(max(frm, self.S))
        xs = self.v[p][i0:]
        return max(xs), min(xs)

    def thresholds(self):
        E, S, T = self.E, self.S, self.T
        frm, sum_from = S, S
        if E - S > 2 * T:
            frm = S + T
            sum_from = E - min(2, math.floor((E - S) / T) - 1) * T
        out, inn, ts = self.v["out"], self.v["in"], self.t
        hi, lo = self.range("out", frm)
        if hi - lo < 1:
            return None, None
        m = 0.02 * (hi - lo)
        upL, dnL = lo + m, hi - m
        ups, dns = [], []
        for i in range(self.index(sum_from) + 1, len(out)):
            a, b = out[i - 1], out[i]
            for lev, lst, rising in ((upL, ups, True), (dnL, dns, False)):
                if (rising and a < lev <= b) or (not rising and a > lev >= b):
                    x = (lev - a) / (b - a)
                    lst.append(inn[i - 1] + x * (inn[i] - inn[i - 1]))
        up = sum(ups) / len(ups) if ups else None
        dn = sum(dns) / len(dns) if dns else None
        return up, dn

    def flips(self):
        out = self.v["out"]
        i0 = self.index(max(self.S, self.E - self.T))
        return sum(1 for i in range(i0 + 1, len(out)) if out[i] > 0 and not out[i - 1] > 0)

    def slope(self, C):
        T = self.T
        d = T / 40
        P = min(6, math.floor((self.E - self.S - 2 * d) / T))
        if P < 1:
            return None, None
        frm = self.E - d - P * T
        out, ts = self.v["out"], self.t
        meas, exp, n = 0, 0, 0
        for i in range(self.index(frm) + 1, len(out)):
            if (out[i] < 0) != (out[i - 1] < 0) and ts[i] > ts[i - 1]:
                x = out[i - 1] / (out[i - 1] - out[i])
                tc = ts[i - 1] + x * (ts[i] - ts[i - 1])
                if tc <= frm or tc > self.E - d:
                    continue
                meas += abs(self.at("out", tc + d) - self.at("out", tc - d)) / (2 * d)
                exp += abs(self.at("in", tc)) / (10e3 * C)
                n += 1
        return (meas / n, exp / n) if n else (None, None)


# --------------------------------------------------------------------------------------
# The panel

PREFIX = {"": 1, "m": 1e-3, "µ": 1e-6, "n": 1e-9, "p": 1e-12, "k": 1e3, "M": 1e6}
NUM = r"(-?\d+(?:\.(\d+))?)"


class Shown:
    """A figure as shown: its value and the size of a unit of its last digit."""

    def __init__(self, text, prefix=""):
        self.text = text
        m = re.fullmatch(NUM, text)
        dec = len(m.group(2)) if m.group(2) else 0
        self.scale = PREFIX[prefix]
        self.value = float(text) * self.scale
        self.unit = 10.0 ** -dec * self.scale


def volts(s):
    m = re.fullmatch(NUM + r" ?(m|µ|n|p|k|M)?V", s.strip())
    return Shown(m.group(1), m.group(3) or "")


def panel(cli, case):
    cmd = [cli, "panel", "--lang", "en", "--stand", "analog", "--example", case.example, "--ms", str(case.ms)]
    for s in case.sets():
        cmd += ["--set", s]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: {r.stderr}")
    lines = []
    for ln in r.stdout.splitlines():
        f = ln.split("\t")
        if f[0] == "line":
            lines.append(f)
    return lines


def compare(case, lines, w, verbose):
    """(label, shown, spice, units off) for every measured figure."""
    rows = []

    def add(label, shown, ref):
        if shown is None or ref is None:
            return
        # A phase near ±180° is the same either side: 180.0 shown against -179.96.
        if "phase" in label:
            ref += 360 * round((shown.value - ref) / 360)
        rows.append((label, shown.text, ref, abs(shown.value - ref) / shown.unit))

    mode = case.b["mode"]
    for f in lines:
        label, value, note = f[1], f[2], f[3]
        if label == "Gain" and note.startswith("measured"):
            # A response that rounds to nothing shows no phase.
            m = re.fullmatch(r"measured " + NUM + r"(?: \(" + NUM + "°\))?", note)
            g, ph = w.gain()
            if g is None:
                continue
            sign = -1 if abs(ph) > 90 and m.group(3) else 1
            shown = Shown(m.group(1))
            # The panel signs the gain by its phase: a phase within its shown digit of ±90°
            # leaves the sign to that digit, and only the size is the circuit's.
            if m.group(3) and abs(abs(ph) - 90) <= Shown(m.group(3)).unit:
                shown.value, sign = abs(shown.value), 1
            add("gain", shown, sign * g)
            if m.group(3):
                add("phase", Shown(m.group(3)), ph)
        elif label == "OUT / IN" and value != "—":
            m = re.fullmatch("×" + NUM + "(?:  " + NUM + "°)?", value)
            g, ph = w.gain()
            if g is None:
                continue
            add("OUT/IN", Shown(m.group(1)), g)
            if m.group(3):
                add("OUT/IN phase", Shown(m.group(3)), ph)
        elif label.startswith("V−"):
            hi, lo = w.range("m", w.E - 8 * w.T)
            add("V−", volts(value.replace("± ", "")), max(abs(hi), abs(lo)))
        elif label == "Thresholds up / down" and note == "measured" and " / " in value:
            a, b = value.split(" / ")
            up, dn = w.thresholds()
            add("threshold up", volts(a), up)
            add("threshold down", volts(b), dn)
        elif label == "Upward flips per period" and value != "—":
            n = w.flips()
            rows.append(("flips", value, n, 0 if int(value) == n else 99))
        elif label == "Output slope" and value != "—":
            meas, _ = w.slope(CI[case.b["ci"]])
            m = re.fullmatch(NUM + " V/ms", value)
            add("slope", Shown(m.group(1), "k"), meas)
        elif label == "OUT" and value != "—":
            a, b = value.split(" … ")
            hi, lo = w.range("out", w.E - 8 * w.T)
            add("OUT low", volts(a), lo)
            add("OUT high", volts(b), hi)
    return rows


def random_case(rng):
    ex = rng.choice(sorted(SETUPS))
    mode = SETUPS[ex][0]["mode"]
    b, g = {}, {}
    if mode in ("nonInv", "inv"):
        b["rfi"] = rng.randrange(5)
    if mode in FILTERS:
        b["fRi"] = rng.randrange(13)
        b["fCi"] = rng.randrange(4)
        b["fLi"] = rng.randrange(3)
    if mode in ("integrator", "differentiator"):
        b["ci"] = rng.randrange(3)
    if mode == "schmitt":
        b["r2i"] = rng.randrange(3)
    if mode in ("comparator", "schmitt"):
        b["noisei"] = rng.randrange(3)
    if mode not in FILTERS:
        b["supply"] = rng.choice([5, 12, 15])
        b["railToRail"] = rng.random() < 0.7
    g["wave"] = rng.choice(["sine", "square", "ramp", "ramp", "pulse"])
    # The generator's whole span that a record can hold a few periods of, 1 Hz to 1 MHz.
    g["freq"] = float(f"{10 ** rng.uniform(0, 6):.3g}")
    g["amp"] = round(rng.uniform(0.2, 6), 2)
    if rng.random() < 0.3:
        g["offset"] = round(rng.uniform(-1.5, 1.5), 2)
    if g["wave"] == "ramp":
        g["symmetry"] = rng.choice([0, 100, 50, round(rng.uniform(1, 99), 1)])
    if g["wave"] == "square":
        g["duty"] = rng.choice([50, round(rng.uniform(5, 95), 1)])
    if g["wave"] == "pulse":
        # (The generator's pulse is 100 ns at the shortest.)
        g["width"] = max(1e-7, float(f"{rng.uniform(0.02, 0.6) / g['freq']:.3g}"))
    return Case(ex, b, g)


DECISIVE = [
    Case("an_inv", gen={"freq": 20000}),
    Case("an_noninv", gen={"freq": 30000}),
    Case("an_inv", bench={"rfi": 4}, gen={"freq": 5000}),
    Case("an_schmitt", bench={"noisei": 0}, gen={"freq": 500}),
    Case("an_rc_high"),
    Case("an_lc_ring"),
    # Edges shorter than a step: spikes, a saw's drop, the wave coming on at tick 0.
    Case("an_diff", bench={"ci": 0}, gen={"wave": "square", "freq": 20}),
    Case("an_diff", bench={"ci": 0, "supply": 15}, gen={"wave": "ramp", "symmetry": 100, "freq": 300, "amp": 3}),
    Case("an_inv", gen={"wave": "square", "freq": 1592}),
    Case("an_inv", bench={"rfi": 1}, gen={"wave": "ramp", "freq": 4.66, "amp": 1.8}),
    Case("an_clip", bench={"rfi": 0, "supply": 15},
         gen={"wave": "square", "duty": 8.1, "freq": 771000, "amp": 4.38, "offset": 0.04}),
    Case("an_tank", bench={"fLi": 2, "fRi": 12}, gen={"wave": "ramp", "symmetry": 0, "freq": 208, "amp": 3.09}),
    # A triangle too fast for the slew, where the step is at its floor; a saw's drop onto the rail and
    # the undershoot as the loop takes over; a pulse too fast for an integrator with a slow leak; a
    # response that rounds to nothing.
    Case("an_noninv", bench={"rfi": 0, "supply": 15, "railToRail": False},
         gen={"wave": "ramp", "freq": 673000, "amp": 2.83, "offset": -0.18}),
    Case("an_diff", bench={"supply": 15, "railToRail": False},
         gen={"wave": "ramp", "symmetry": 100, "freq": 85.3, "amp": 5.11}),
    Case("an_integr", bench={"ci": 2}, gen={"wave": "pulse", "width": 1.21e-6, "freq": 487000, "amp": 4.47}),
    Case("an_rc2", bench={"fRi": 11, "fLi": 0}, gen={"wave": "pulse", "width": 4.82e-7, "freq": 134000, "amp": 2.85,
                                                      "offset": 0.46}),
    Case("an_noninv", bench={"supply": 15}, gen={"wave": "pulse", "width": 1.4e-6, "freq": 284000, "amp": 5.19,
                                                  "offset": 0.73}),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default="build/out/voltaria-cli")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--examples", action="store_true", help="every example at its own settings")
    ap.add_argument("-v", action="store_true")
    ap.add_argument("-j", "--jobs", type=int, default=1)
    a = ap.parse_args()
    cases = list(DECISIVE)
    if a.examples:
        cases = [Case(ex) for ex in sorted(SETUPS)] + cases
    rng = random.Random(a.seed)
    cases += [random_case(rng) for _ in range(a.random)]
    bad = 0

    def one(c):
        try:
            lines = panel(a.cli, c)
            rows = compare(c, lines, c.spice(), a.v)
            # ngspice's own step leaves a millivolt on a spike's undershoot: a miss is asked
            # again of a run four times finer, which settles it.
            if max((r[3] for r in rows), default=0) > 1:
                rows = compare(c, lines, c.spice(fine=4), a.v)
            return c, rows, None
        except Exception as e:  # noqa: BLE001
            return c, None, e

    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(max_workers=a.jobs) as pool:
        results = list(pool.map(one, cases))
    for c, rows, err in results:
        if err is not None:
            print(f"ERROR {c.name()}: {err}")
            bad += 1
            continue
        worst = max((r[3] for r in rows), default=0)
        flag = "OFF" if worst > 1 else "ok "
        if worst > 1 or a.v:
            print(f"{flag} {c.name()}")
            for r in rows:
                print(f"      {r[0]:15s} shown {r[1]:>10s}  ngspice {r[2]:.6g}  ({r[3]:.2f} units)")
        bad += worst > 1
        sys.stdout.flush()
    print(f"{len(cases) - bad} of {len(cases)} within one unit of the last digit")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
