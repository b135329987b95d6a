#!/usr/bin/python3
"""The phases of stream_phase_dump's record sets against their RINEX export.

usage: stream_phase_check.py DUMP_FOLDER YYYY/MM/DD

For each record set: convbin (Debian's rtklib) turns the MSM7 stream into
RINEX 3.04, and each satellite's phases of it and of the native log read
back are compared with the RINEX export's: along each arc (no loss-of-lock
bit 0 in either file) the difference must stay the same whole cycles. Prints
the steps found and a summary line per comparison."""
import collections, glob, os, subprocess, sys


def read(path):
    types, data, header = {}, collections.defaultdict(dict), True
    cur = None
    with open(path) as f:
        for line in f:
            if header:
                if 'SYS / # / OBS TYPES' in line:
                    if line[0] != ' ':
                        sysc = line[0]; n = int(line[3:6]); types[sysc] = []
                    types[sysc] += line[7:60].split()
                if 'END OF HEADER' in line: header = False
                continue
            if line.startswith('>'):
                cur = tuple(float(x) for x in line[2:29].split()); continue
            sat = line[0:3].replace(' ', '0')
            t = types.get(sat[0], [])
            for i, code in enumerate(t):
                if code[0] != 'L': continue
                fld = line[3 + 16 * i: 3 + 16 * i + 16]
                v = fld[:14].strip()
                if not v: continue
                lli = fld[14:15].strip()
                key = (sat, code)
                data[key][cur] = (float(v), int(lli) if lli else 0)
    return data

def compare(first, second, tol=0.002):
    a, b = read(first), read(second)
    steps = collections.Counter(); frac = collections.Counter(); arcs = 0; compared = 0; worst = collections.defaultdict(float); offsets = collections.Counter()
    for key in sorted(set(a) & set(b)):
        times = sorted(set(a[key]) & set(b[key]))
        ref = None; prev_t = None
        for t in times:
            (va, la), (vb, lb) = a[key][t], b[key][t]
            d = vb - va
            compared += 1
            if ref is None or (la & 1) or (lb & 1):
                ref = d; arcs += 1; offsets[round(d) == 0] += 1; frac[abs(d - round(d)) <= tol] += 1
                continue
            if abs(d - ref) > tol:
                steps[key[0][0]] += 1
                worst[key[0][0]] = max(worst[key[0][0]], abs(d - ref))
                if steps[key[0][0]] <= 3: print('step', key, t, '%.4f cycles' % (d - ref))
                ref = d
    print('compared %d phases, %d arcs (%d with offset 0), steps without loss of lock: %s, largest %s' %
          (compared, arcs, offsets[True], dict(steps), {k: round(v, 3) for k, v in worst.items()}))
    only = len(set(a) - set(b)), len(set(b) - set(a))
    print('arcs whose difference is whole cycles: %d of %d' % (frac[True], arcs))
    print('bands only in first %d, only in second %d' % only)


def main():
    folder, date = sys.argv[1], sys.argv[2]
    for rec in sorted(glob.glob(os.path.join(folder, 'rec*'))):
        conv = os.path.join(rec, 'conv.obs')
        subprocess.run(['convbin', '-r', 'rtcm3', '-v', '3.04', '-tr', date, '00:00:00', '-od', '-os', '-o', conv,
                        os.path.join(rec, 'stream.rtcm3')], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        export = os.path.join(rec, 'rinex', 'EXPT001a.20o')
        print('==', rec, 'stream (convbin)')
        compare(export, conv)
        print('==', rec, 'native log (our reader)')
        compare(export, os.path.join(rec, 'qrl', 'EXPT001a.20o'))


if __name__ == '__main__':
    main()
