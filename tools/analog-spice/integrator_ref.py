"""The integrator circuit solved finely, with the bench's own element equations: fourth-order
steps graded towards each of the source's kinks, and the settled period by Newton on the period
map (shooting), so no leak needs to be run out. A reference where ngspice's own settings move a
leaky integrator's level (saws: some 0.1–0.6 mV).

  tools/analog-spice/integrator_ref.py EXAMPLE 'BENCH JSON' 'GEN JSON' N[,N…]

prints, for each number of steps a piece, OUT's highest and lowest and the slope readout
(measured, by formula) worked out as the panel defines them."""
import json
import math
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check

IMAX = 7.957747154594768e-5; GM = 1e-3; RINT = 1e8; C1 = 1.5915494309189535e-10; VOS = 5e-4; RO = 50

def sp(z):
    return z if z > 30 else (0.0 if z < -30 else math.log1p(math.exp(z)))

class Circ:
    def __init__(self, case):
        b = case.b; g = case.g
        self.C = check.CI[b['ci']]; self.leak = b['leak']
        d = 0.05 if b['railToRail'] else 1.5
        self.hi, self.lo = b['supply'] - d, -b['supply'] + d
        self.T = 1 / g['freq']; self.A = g['amp'] / 2; self.off = g['offset']
        self.wave = g['wave']
        T = self.T
        self.kinks = [0.0]
        if self.wave in ('square', 'pulse'):
            gr = min(0.01 * T, 0.576 / 72e6)
            dd = g['duty'] / 100 if self.wave == 'square' else g['width'] * g['freq']
            dd = min(max(dd, 1e-4), 0.9999)
            self.gr, self.dd = gr, dd
            self.kinks = [0.0, gr, dd * T, dd * T + gr, T]
        elif self.wave == 'ramp':
            s = min(max(g['symmetry'] / 100, 0), 1)
            self.s = s
            self.kinks = [0.0, s * T, T] if 0 < s < 1 else [0.0, T]
        else:
            self.kinks = [0.0, T / 4, T / 2, 3 * T / 4, T]
    def src(self, t):
        # t within [0, T] (piece-aware: caller passes the phase time)
        A, off, T = self.A, self.off, self.T
        w = self.wave
        if w == 'sine':
            return off + A * math.sin(2 * math.pi * t / T)
        if w in ('square', 'pulse'):
            gr, dd = self.gr, self.dd
            if t < gr: return off - A + 2 * A * t / gr
            if t < dd * T: return off + A
            if t < dd * T + gr: return off + A - 2 * A * (t - dd * T) / gr
            return off - A
        s = self.s
        if s >= 1: return off - A + 2 * A * t / T
        if s <= 0: return off + A - 2 * A * t / T
        if t < s * T: return off - A + 2 * A * t / (s * T)
        return off + A - 2 * A * (t - s * T) / ((1 - s) * T)
    def alg(self, x, u):
        vc, mid = x
        vs = mid - 0.03 * sp((mid - self.hi) / 0.03) + 0.03 * sp((self.lo - mid) / 0.03)
        # in = (u*10k + m*50)/10050 ; (in - m)/10k + (vs - out)/Ro = 0, out = m - vc
        # (u - m)/10050 + (vs - m + vc)/Ro = 0
        m = (u / 10050 + (vs + vc) / RO) / (1 / 10050 + 1 / RO)
        out = m - vc
        return m, out, vs
    def f(self, x, u):
        vc, mid = x
        m, out, vs = self.alg(x, u)
        iC = (vs - out) / RO + ((m - out) / 1e6 if self.leak else 0.0)
        dvc = -iC / self.C   # vc = m - out; current iC flows out->m through the cap: d(out-m)/dt = iC/C
        I = IMAX * math.tanh(GM * (0 - m + VOS) / IMAX)
        cl = 0.01 * (mid - self.hi - 0.05) if mid > self.hi + 0.05 else (0.01 * (mid - self.lo - 0.05) if mid < self.lo - 0.05 else 0.0)
        dmid = (I - mid / RINT - cl) / C1
        return (dvc, dmid)
    def period(self, x, n, rec=None):
        T = self.T
        ks = self.kinks
        for i in range(len(ks) - 1):
            a, b = ks[i], ks[i + 1]
            N = n
            t = a
            for j in range(N):
                # graded: fine just after the kink (the loop's answer to it)
                t1 = a + (b - a) * ((j + 1) / N) ** 3
                h = t1 - t
                k1 = self.f(x, self.src(t))
                x2 = (x[0] + h / 2 * k1[0], x[1] + h / 2 * k1[1]); k2 = self.f(x2, self.src(t + h / 2))
                x3 = (x[0] + h / 2 * k2[0], x[1] + h / 2 * k2[1]); k3 = self.f(x3, self.src(t + h / 2))
                x4 = (x[0] + h * k3[0], x[1] + h * k3[1]); k4 = self.f(x4, self.src(min(t + h, b - 1e-18 * T)))
                x = (x[0] + h / 6 * (k1[0] + 2 * k2[0] + 2 * k3[0] + k4[0]), x[1] + h / 6 * (k1[1] + 2 * k2[1] + 2 * k3[1] + k4[1]))
                t = t1
                if rec is not None:
                    u = self.src(min(t, b - 1e-18 * T) if j == N - 1 else t)
                    m, out, vs = self.alg(x, u)
                    rec.append((t, (u * 10e3 + m * 50) / 10050, m, out))
        return x

def solve(case, n):
    c = Circ(case)
    # start: DC-ish guess
    x = [0.0, 0.0]
    for _ in range(3):  # a few periods of plain running first
        x = list(c.period(tuple(x), n))
    for it in range(30):
        y = c.period(tuple(x), n)
        r = [y[0] - x[0], y[1] - x[1]]
        if abs(r[0]) < 1e-13 and abs(r[1]) < 1e-11: break
        J = [[0, 0], [0, 0]]
        for k in range(2):
            e = [1e-6, 1e-3][k]
            xp = list(x); xp[k] += e
            yp = c.period(tuple(xp), n)
            J[0][k] = (yp[0] - xp[0] - r[0]) / e
            J[1][k] = (yp[1] - xp[1] - r[1]) / e
        det = J[0][0] * J[1][1] - J[0][1] * J[1][0]
        dx0 = (-r[0] * J[1][1] + r[1] * J[0][1]) / det
        dx1 = (-J[0][0] * r[1] + J[1][0] * r[0]) / det
        x = [x[0] + dx0, x[1] + dx1]
    rec = []
    c.period(tuple(x), n, rec)
    return c, x, rec

def readouts(c, rec):
    """OUT's range and the slope readout over the periodic wave rec (t from 0 to T)."""
    import bisect
    T = c.T
    ts = [0.0] + [r[0] for r in rec]
    outs = [rec[-1][3]] + [r[3] for r in rec]
    ins = [rec[-1][1]] + [r[1] for r in rec]
    def at(arr, t):
        t = t % T
        k = max(0, min(bisect.bisect_right(ts, t) - 1, len(ts) - 2))
        f = (t - ts[k]) / (ts[k + 1] - ts[k]) if ts[k + 1] > ts[k] else 0
        return arr[k] * (1 - f) + arr[k + 1] * f
    d = T / 40
    ms, es = [], []
    for k in range(1, len(ts)):
        a, b = outs[k - 1], outs[k]
        if (a < 0) != (b < 0) and ts[k] > ts[k - 1]:
            tc = ts[k - 1] + (ts[k] - ts[k - 1]) * a / (a - b)
            ms.append(abs(at(outs, tc + d) - at(outs, tc - d)) / (2 * d))
            es.append(abs(at(ins, tc)) / (10e3 * c.C))
    sl = (sum(ms) / len(ms), sum(es) / len(es)) if ms else (None, None)
    return max(outs), min(outs), sl


if __name__ == '__main__':
    case = check.Case(sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3]))
    for n in [int(v) for v in sys.argv[4].split(',')]:
        c, x, rec = solve(case, n)
        hi, lo, (meas, expect) = readouts(c, rec)
        print(n, f"OUT {lo:.7g} … {hi:.7g} V", f"slope {meas} V/s by formula {expect} V/s" if meas else "no crossing")
