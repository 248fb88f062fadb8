#!/usr/bin/env python3
"""The two-transistor bench's measured figures against ngspice: the astable's frequency and
the differential pair's gains from the signal, the circuits written out with the bench's own
element equations (Ebers–Moll with the Early factor as behavioural sources, backward-Euler
capacitors stepped finely by ngspice), run to their settled state and read as the panel
reads them. A figure further from ngspice's than one unit of its last shown digit is reported.

  tools/analog-spice/pair.py [--cli build/out/voltaria-cli] [-v] [--diff-only] [--random N [--seed S] [--random-only] [--waves]]

--random N adds N differential-pair settings drawn at random (every drive and tail, the three
attenuators, 20 Hz to 200 kHz, 0.05 to 20 Vpp, run lengths of 300 to 1500 ms); with --waves
each draws a sine, square, ramp or pulse and its duty, symmetry or width, their ends among them.
"""
import argparse
import math
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check import Wave, read_wrdata  # noqa: E402

AST_R = [22e3, 47e3, 100e3]
AST_C = [22e-9, 47e-9, 100e-9, 220e-9]
FUNCS = (".func lexp(u) {u > 40 ? (u + 1 - 40) * 2.3538526683702e17 : exp(u)}\n"
         ".func kf(x) {x < 0.2 ? 0.2 : x}\n"
         ".func jn(v) {1e-14 * (lexp(v / 0.02585) - 1)}\n")


def n(x):
    return "0" if x == "gnd" else x


class Net:
    def __init__(self):
        self.lines, self.k = [], 0

    def add(self, s):
        self.k += 1
        self.lines.append(s.format(k=self.k))

    def res(self, a, b, r):
        self.add(f"R{{k}} {n(a)} {n(b)} {r}")

    def cap(self, a, b, c):
        self.add(f"C{{k}} {n(a)} {n(b)} {c}")

    def fix(self, a, v):
        self.add(f"V{{k}} {n(a)} 0 {v}")

    def bjt(self, c, b, e, pnp=False):
        p = "-1" if pnp else "1"
        vbe = f"{p} * (v({n(b)}) - v({n(e)}))"
        vbc = f"{p} * (v({n(b)}) - v({n(c)}))"
        iF, iR = f"jn({vbe})", f"jn({vbc})"
        self.add(f"B{{k}} {n(c)} {n(e)} I = {p} * (({iF} - {iR}) * kf(1 + ({vbe} - ({vbc})) / 100) - {iR} / 2)")
        self.add(f"B{{k}} {n(b)} {n(e)} I = {p} * ({iF} / 200 + {iR} / 2)")


def run(net, tstop, tfrom, tmax, probes):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "w.dat")
        cir = ("* pair\n" + FUNCS + "\n".join(net.lines) + "\n"
               ".options reltol=1e-7 abstol=1e-15 vntol=1e-10 chgtol=1e-18\n"
               f".control\ntran {tmax:.6g} {tstop:.9g} {tfrom:.9g} {tmax:.6g}\n"
               f"wrdata {out} " + " ".join(f"v({p})" for p in probes) + "\n.endc\n.end\n")
        with open(os.path.join(d, "c.cir"), "w") as f:
            f.write(cir)
        subprocess.run(["ngspice", "-b", os.path.join(d, "c.cir")], capture_output=True, timeout=1800)
        # ngspice that gives up (a timestep too small) writes nothing: no reference, reported by the caller.
        return read_wrdata(out, probes) if os.path.exists(out) else (None, None)


def panel(cli, example, sets, ms):
    cmd = [cli, "panel", "--lang", "en", "--stand", "twoTr", "--example", example, "--ms", str(ms)]
    for s in sets:
        cmd += ["--set", s]
    r = subprocess.run(cmd, capture_output=True, text=True, check=True)
    return [ln.split("\t") for ln in r.stdout.splitlines() if ln.startswith("line\t")]


def units(text):
    m = re.fullmatch(r"-?\d+(?:\.(\d+))?", text)
    return 10.0 ** -(len(m.group(1)) if m.group(1) else 0)


def astable(cli, r_i, c_i, vcc, ms, verbose):
    lines = panel(cli, "tt_astable", [f"two.astR={r_i}", f"two.astC={c_i}", f"two.astVcc={vcc}"], ms)
    shown = None
    for f in lines:
        if f[1] == "Frequency":
            shown = re.match(r"(-?[\d.]+) (k?)Hz", f[2])
    r, c = AST_R[r_i], AST_C[c_i]
    P = 1.38 * r * c
    net = Net()
    net.fix("vcc", vcc)
    net.add(f"V{{k}} kick 0 PWL(0 -1 1e-6 {vcc + 10})")
    net.add("B{k} b2 kick I = jn(v(b2) - v(kick))")
    for a, b, x in (("vcc", "c1", 1e3), ("vcc", "b1", r), ("vcc", "c2", 1e3), ("vcc", "b2", r)):
        net.res(a, b, x)
    for a in ("c1", "b1", "c2", "b2"):
        net.cap(a, "gnd", 0.01 * c)
    net.bjt("c1", "b1", "gnd")
    net.bjt("c2", "b2", "gnd")
    net.cap("c1", "b2", c)
    net.cap("c2", "b1", c)
    tstop = 20 * P
    ts, cols = run(net, tstop, tstop - 12 * P, P / 4000, ["c1"])
    if ts is None:
        print(f"--  astable R{r_i} C{c_i} {vcc} V: ngspice gave no result")
        return None
    v, th = cols["c1"], vcc / 2
    xs = [ts[i - 1] + (th - v[i - 1]) / (v[i] - v[i - 1]) * (ts[i] - ts[i - 1])
          for i in range(1, len(v)) if v[i - 1] < th <= v[i]]
    f = (len(xs) - 2) / (xs[-1] - xs[1])
    if not shown:
        print(f"ERROR astable R{r_i} C{c_i} {vcc} V: no frequency shown")
        return False
    scale = 1e3 if shown.group(2) == "k" else 1
    val, u = float(shown.group(1)) * scale, units(shown.group(1)) * scale
    off = abs(val - f) / u
    ok = off <= 1
    if verbose or not ok:
        print(f"{'ok ' if ok else 'OFF'} astable R {r:g} C {c:g} Vcc {vcc}: shown {shown.group(0)} ngspice {f:.5g} "
              f"({off:.2f} units)")
    return ok


def source(wave, A, freq, shape):
    """ngspice's source for channel 1's wave: `shape` is the square's duty (%), the ramp's
    symmetry (%) or the pulse's width (s); edges as the generator's, 1 % of the period or 8 ns."""
    T = 1 / freq
    if wave == "sine":
        return f"SIN(0 {A} {freq} 0 0 0)"
    if wave == "ramp":
        # ngspice takes a zero width for none given (the whole run): the top lasts 1 ps.
        s = min(max(shape / 100, 0), 1)
        edge = 1e-12
        rise = min(max(s * T - edge / 2, edge), T - 3 * edge)
        fall = T - edge - rise
        if s <= 0:
            return f"PULSE({A} {-A} 0 {T - 2 * edge:.15g} {edge:.12g} {edge:.12g} {T:.15g})"
        return f"PULSE({-A} {A} 0 {rise:.15g} {fall:.15g} {edge:.12g} {T:.15g})"
    d = shape / 100 if wave == "square" else shape * freq
    d = min(max(d, 0.0001), 0.9999)
    g = min(0.01 * T, 0.576 / 72e6)
    return f"PULSE({-A} {A} 0 {g:.12g} {g:.12g} {d * T - g:.12g} {T:.12g})"


def diff_pair(cli, drive, tail, att, wave, freq, amp, ms, verbose, shape=None):
    sets = [f"two.drive={drive}", f"two.tailSource={str(tail).lower()}", f"two.att={att}", f"gen1.wave={wave}",
            f"gen1.freq={freq}", f"gen1.amp={amp}", "gen1.offset=0", "gen1.on=true"]
    if shape is not None:
        sets.append({"square": "gen1.duty", "ramp": "gen1.symmetry", "pulse": "gen1.width"}[wave] + f"={shape:g}")
    lines = panel(cli, "tt_diff", sets, ms)
    shown = None
    for f in lines:
        if f[1] == "From the signal":
            shown = re.fullmatch(r"C1 ×([\d.]+)  C2 ×([\d.]+)", f[2])
    k1, k2 = {"diff": (0.5, -0.5), "common": (1, 1), "single": (1, 0)}[drive]
    T = 1 / freq
    A = amp / 2 * att
    net = Net()
    net.add(f"V{{k}} s 0 {source(wave, A, freq, shape)}")
    net.add(f"E{{k}} b1 0 s 0 {k1}")
    net.add(f"E{{k}} b2 0 s 0 {k2}")
    net.fix("vcc", 9)
    net.fix("vee", -9)
    net.res("vcc", "c1", 10e3)
    net.res("vcc", "c2", 10e3)
    net.bjt("c1", "b1", "e")
    net.bjt("c2", "b2", "e")
    if tail:
        net.fix("b3", -7.35)
        net.bjt("e", "b3", "e3")
        net.res("e3", "vee", 1e3)
    else:
        net.res("e", "vee", 8.2e3)
    tstop = 10 * T
    ts, cols = run(net, tstop, tstop - 4 * T, T / 2000, ["s", "c1", "c2"])
    name = f"diff {drive} tail {tail} att {att} {wave}{'' if shape is None else f' {shape:g}'} {freq} Hz {amp} Vpp"
    if ts is None:
        print(f"--  {name}: ngspice gave no result")
        return None
    wv = Wave(ts, cols, T, ts[0])
    S = wv.fundamental("s", 4)
    g1, g2 = abs(wv.fundamental("c1", 4)) / abs(S), abs(wv.fundamental("c2", 4)) / abs(S)
    if not shown:
        if verbose:
            print(f"--  {name}: no gain shown; ngspice C1 ×{g1:.5g} C2 ×{g2:.5g}")
        return True
    offs = [abs(float(shown.group(i)) - g) / units(shown.group(i)) for i, g in ((1, g1), (2, g2))]
    ok = max(offs) <= 1
    if verbose or not ok:
        print(f"{'ok ' if ok else 'OFF'} {name}: shown C1 ×{shown.group(1)} C2 ×{shown.group(2)}; ngspice C1 ×{g1:.5g} "
              f"C2 ×{g2:.5g} ({offs[0]:.2f}, {offs[1]:.2f} units)")
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default="build/out/voltaria-cli")
    ap.add_argument("-v", action="store_true")
    ap.add_argument("--diff-only", action="store_true")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--random-only", action="store_true", help="the random settings alone")
    ap.add_argument("--waves", action="store_true",
                    help="the random settings draw every repeating wave (square, ramp, pulse) and its shape too")
    a = ap.parse_args()
    results = []
    fixed = not a.random_only
    for r_i in (range(3) if fixed and not a.diff_only else []):
        for c_i in range(4):
            for vcc in (5, 9, 12):
                results.append(astable(a.cli, r_i, c_i, vcc, 1500, a.v))
    for drive in ("diff", "common", "single") if fixed else ():
        for tail in (False, True):
            for att, amp in ((0.01, 2), (0.01, 6), (1, 0.2)):
                for freq in (100, 1000, 5000, 20000):
                    results.append(diff_pair(a.cli, drive, tail, att, "sine", freq, amp, 400, a.v))
    rng = random.Random(a.seed)
    for _ in range(a.random):
        drive = rng.choice(("diff", "common", "single"))
        tail = rng.random() < 0.5
        att = rng.choice((1, 0.1, 0.01))
        freq = round(10 ** rng.uniform(1.3, 5.3), 1)
        amp = round(10 ** rng.uniform(math.log10(0.05), math.log10(20)), 2)
        ms = rng.randint(300, 1500)
        wave, shape = "sine", None
        if a.waves:
            wave = rng.choice(("sine", "square", "ramp", "pulse"))
            if wave == "square":
                shape = rng.choice((50, 50, 0, 100, round(rng.uniform(1, 99))))
            elif wave == "ramp":
                shape = rng.choice((50, 0, 100, round(rng.uniform(0, 100))))
            elif wave == "pulse":
                shape = float(f"{rng.uniform(0.05, 0.95) / freq:.3g}")
        results.append(diff_pair(a.cli, drive, tail, att, wave, freq, amp, ms, a.v, shape))
    compared = [r for r in results if r is not None]
    print(f"{sum(compared)} of {len(compared)} within one unit of the last digit"
          + (f"; {len(results) - len(compared)} without an ngspice result" if len(compared) < len(results) else ""))
    return 0 if all(compared) else 1


if __name__ == "__main__":
    sys.exit(main())
