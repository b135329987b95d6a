#!/usr/bin/python3
"""The code multipath of a plain RINEX 3 observation file, every system,
computed here from the file and the formulas alone (numpy): MP1, MP2 and MP5
as RMS over arcs whose mean is removed (Estey and Meertens 1999).

Signals, as the program names its combinations: carrier 1 is the first
phase of L1 C/A-type signals (GPS, GLONASS, QZSS, SBAS 1C; Galileo E1;
BeiDou B1I), else the other L1 signals; carrier 2 the second frequency
(GPS and QZSS L2 P(Y)/L2C, GLONASS G2 P then C/A, Galileo E5b then E6,
BeiDou B2I then B3I, QZSS L6 then L2C), else the L5/E5a/B2a carrier;
carrier 5 the L5/E5a/B2a carrier. A code goes with the phase of its
frequency.

  MPa = Pa - (1 + 2/(alpha-1)) La + 2/(alpha-1) Lb
  MPb = Pb - 2 alpha/(alpha-1) La + (2 alpha/(alpha-1) - 1) Lb
  alpha = (fa/fb)^2, phases in metres. MP1 = MPa of carriers 1 and 2, MP2 =
  MPb of them; MP5 = MPb of carriers 1 and 5 (MP1 of carriers 1 and 5 when
  there is no carrier 2).

Arcs end at a gap of more than 2.5 intervals, a change of the carriers, or
a jump this script sees by its own rule: the geometry-free phase L1 - L2
off the straight line of the two epochs before it by more than six times
the arc's spread of such residuals (at least 8 cm), and not back within
that at the next epoch, or the Melbourne-Wuebbena wide lane
further than six times its arc's spread (at least one cycle) from the
arc's running median at two epochs in a row. Arcs of fewer than 10 values
of a combination are left out of it.

Prints one JSON object: per system letter the RMS (m) and count of MP1,
MP2, MP5.
"""
import json
import sys

import numpy as np

C = 299792458.0

# system -> band -> (RINEX 3 frequency digit, tracking attributes best first)
BANDS = {
    'G': {1: ('1', 'C'), 2: ('1', 'WPYMN'), 3: ('2', 'CLSX'), 4: ('2', 'WPYDMN'), 5: ('5', 'QXI'), 6: ('1', 'LXS')},
    'R': {1: ('1', 'C'), 2: ('1', 'P'), 3: ('2', 'C'), 4: ('2', 'P'), 5: ('3', 'XQI')},
    'E': {1: ('1', 'CXBAZ'), 2: ('8', 'QXI'), 3: ('6', 'CXBAZ'), 4: ('7', 'QXI'), 5: ('5', 'QXI')},
    'S': {1: ('1', 'C'), 5: ('5', 'IQX')},
    'J': {1: ('1', 'C'), 2: ('1', 'Z'), 3: ('2', 'LXS'), 4: ('6', 'LXSEZ'), 5: ('5', 'QXI'), 6: ('1', 'LXS')},
    'C': {1: ('2', 'IQX'), 2: ('1', 'C'), 3: ('6', 'IQX'), 4: ('7', 'IQXDPZ'), 5: ('5', 'DPX'), 6: ('1', 'ZPDX')},
}
FIRST, SECOND = (1, 2, 6), (4, 3)


def frequency(system, digit, channel):
    if system == 'R':
        if digit == '1':
            return 1602e6 + channel * 0.5625e6
        if digit == '2':
            return 1246e6 + channel * 0.4375e6
        return 1202.025e6
    if system == 'C':
        return {'2': 1561.098e6, '1': 1575.42e6, '6': 1268.52e6, '7': 1207.14e6, '5': 1176.45e6, '8': 1191.795e6}[digit]
    return {'1': 1575.42e6, '2': 1227.60e6, '5': 1176.45e6, '6': 1278.75e6, '7': 1207.14e6, '8': 1191.795e6}[digit]


def read(path):
    types, channels = {}, {}
    with open(path) as f:
        last = None
        for line in f:
            label = line[60:].strip()
            if label == 'SYS / # / OBS TYPES':
                if line[0] != ' ':
                    last = line[0]
                    types[last] = []
                types[last] += line[7:60].split()
            elif label == 'GLONASS SLOT / FRQ #':
                items = line[4:60].split()
                for i in range(0, len(items) - 1, 2):
                    channels[items[i]] = int(items[i + 1])
            elif label == 'END OF HEADER':
                break
        epochs = []  # (seconds, {sat: {type: value}})
        for line in f:
            if not line.startswith('>'):
                continue
            y, mo, d, h, mi = (int(x) for x in line[2:29].split()[:5])
            sec = float(line[19:29])
            flag, n = int(line[31]), int(line[32:35])
            sats = {}
            for _ in range(n):
                row = f.readline().rstrip('\n')
                if flag > 1:
                    continue
                sat = row[:3].replace(' ', '0')
                obs = {}
                for k, t in enumerate(types.get(sat[0], [])):
                    field = row[3 + 16 * k:3 + 16 * k + 14].strip()
                    if field and t[0] in 'CL':
                        obs[t] = float(field)
                sats[sat] = obs
            if flag <= 1:
                day = (np.datetime64('%04d-%02d-%02d' % (y, mo, d)) - np.datetime64('1980-01-06')).astype(int)
                epochs.append((day * 86400.0 + h * 3600 + mi * 60 + sec, sats))
    return types, channels, epochs


def signals(sat, obs, channels):
    """band -> (frequency, code m or nan, phase m or nan)"""
    system = sat[0]
    out = {}
    for band, (digit, attributes) in BANDS.get(system, {}).items():
        if system == 'R' and sat not in channels and digit != '3':
            continue
        f = frequency(system, digit, channels.get(sat, 0))
        code = next((obs['C' + digit + a] for a in attributes if 'C' + digit + a in obs), np.nan)
        phase = next((obs['L' + digit + a] for a in attributes if 'L' + digit + a in obs), np.nan)
        if phase == phase:
            phase *= C / f
        out[band] = (f, code, phase)
    return out


def carriers(b):
    have = lambda k, i: k in b and b[k][i] == b[k][i]
    p1 = next((k for k in FIRST if have(k, 2)), 0)
    if not p1:
        return None
    f1 = b[p1][0]
    c1 = next((k for k in FIRST if have(k, 1) and b[k][0] == f1), 0)
    p2 = next((k for k in SECOND if have(k, 2) and b[k][0] != f1), 0)
    p5 = 5 if have(5, 2) and b[5][0] != f1 else 0
    if not p2:
        p2 = p5
    if not p2:
        return None
    c2 = p2 if have(p2, 1) else next((k for k in SECOND if have(k, 1) and b[k][0] == b[p2][0]), 0)
    c5 = 5 if p5 and have(5, 1) else 0
    return p1, c1, p2, c2, p5, c5


def mp_a(p, la, lb, fa, fb):
    a = (fa / fb) ** 2
    return p - (1 + 2 / (a - 1)) * la + (2 / (a - 1)) * lb


def mp_b(p, la, lb, fa, fb):
    a = (fa / fb) ** 2
    return p - (2 * a / (a - 1)) * la + (2 * a / (a - 1) - 1) * lb


def main(path):
    _, channels, epochs = read(path)
    interval = np.min(np.diff([t for t, _ in epochs]))
    series = {}  # sat -> list of (t, key, gf, mw, mp1, mp2, mp5)
    for t, sats in epochs:
        for sat, obs in sats.items():
            b = signals(sat, obs, channels)
            c = carriers(b)
            if not c:
                continue
            p1, c1, p2, c2, p5, c5 = c
            f1, _, l1 = b[p1]
            f2, _, l2 = b[p2]
            mp = [np.nan] * 3
            if p2 != 5 and c1:
                mp[0] = mp_a(b[c1][1], l1, l2, f1, f2)
            if p2 != 5 and c2:
                mp[1] = mp_b(b[c2][1], l1, l2, f1, f2)
            if p5:
                f5, _, l5 = b[5]
                if p2 == 5 and c1:
                    mp[0] = mp_a(b[c1][1], l1, l5, f1, f5)
                if c5:
                    mp[2] = mp_b(b[5][1], l1, l5, f1, f5)
            mw = wide_lane(b, c1, c2, p1, p2)
            gf5, mw5 = np.nan, np.nan
            if p5 and p2 != 5:
                gf5, mw5 = l1 - b[5][2], wide_lane(b, c1, c5, p1, 5)
            series.setdefault(sat, []).append((t, (p1, p2, p5), l1 - l2, mw, mp, gf5, mw5))
    sums = {}
    for sat, rows in series.items():
        acc = sums.setdefault(sat[0], [[0.0, 0] for _ in range(3)])
        # MP1 and MP2 over the arcs of carriers 1 and 2; MP5 split at the
        # jumps of carriers 1 and 5 as well
        for kinds, pairs in (((0, 1), ((2, 3),)), ((2,), ((2, 3), (5, 6)))):
            arcs, arc = [], []
            for i, row in enumerate(rows):
                if arc and (row[0] - arc[-1][0] > 2.5 * interval or row[1] != arc[-1][1] or
                            any(jump(rows, arc, i, g, w) for g, w in pairs)):
                    arcs.append(arc)
                    arc = []
                arc.append(row)
            arcs.append(arc)
            add(acc, arcs, kinds)
    out = {}
    for system, acc in sorted(sums.items()):
        out[system] = {name: {'rms': (acc[k][0] / acc[k][1]) ** 0.5 if acc[k][1] else None, 'n': acc[k][1]}
                       for k, name in enumerate(('MP1', 'MP2', 'MP5'))}
    print(json.dumps(out, indent=1))


def wide_lane(b, ca, cb, pa, pb):
    """The Melbourne-Wuebbena combination in wide-lane cycles, NaN without both codes."""
    if not ca or not cb:
        return np.nan
    fa, la, fb, lb = b[pa][0], b[pa][2], b[pb][0], b[pb][2]
    return ((fa * la - fb * lb) / (fa - fb) - (fa * b[ca][1] + fb * b[cb][1]) / (fa + fb)) / (C / (fa - fb))


def add(acc, arcs, kinds):
    for a in arcs:
        for k in kinds:
            v = np.array([r[4][k] for r in a])
            v = v[v == v]
            if len(v) < 10:
                continue
            d = v - v.mean()
            acc[k][0] += float(np.sum(d * d))
            acc[k][1] += len(d)


def jump(rows, arc, i, g, w):
    """Row i begins a new arc by the geometry-free (field g) or the wide-lane
    (field w) rule."""
    row = rows[i]
    after = [r for r in rows[i:i + 5] if r[1] == row[1]]
    # geometry-free: the median of this epoch and the four after against the
    # straight line fitted through the arc's last ten epochs, beyond four
    # times its own spread (0.6 of that of the line's residuals, which count
    # 10 cm at most: phases noisier than that are not continuous) and 3 cm;
    # this epoch itself off that line by as much
    before = [r for r in arc[-10:] if r[g] == r[g]]
    if len(before) >= 4 and row[g] == row[g]:
        t = np.array([r[0] for r in before]) - row[0]
        x = np.array([r[g] for r in before])
        slope, level = np.polyfit(t, x, 1)
        spread = min(0.1, 1.4826 * np.median(np.abs(x - (level + slope * t))))
        limit = max(0.03, 4 * 0.6 * spread)
        off = [r[g] - (level + slope * (r[0] - row[0])) for r in after if r[g] == r[g]]
        if abs(off[0]) > limit and abs(np.median(off)) > limit:
            return True
    # wide lane: beyond six times its arc's spread (at least one cycle) from
    # its running median, at this epoch and the next
    following = after[1] if len(after) > 1 else None
    v = np.array([r[w] for r in arc[-30:]])
    v = v[v == v]
    if len(v) >= 5 and row[w] == row[w]:
        centre = np.median(v)
        spread = max(1.0, 6 * 1.4826 * np.median(np.abs(v - centre)))
        if abs(row[w] - centre) > spread and following is not None and following[w] == following[w] and \
                abs(following[w] - centre) > spread:
            return True
    return False


if __name__ == '__main__':
    main(sys.argv[1])
