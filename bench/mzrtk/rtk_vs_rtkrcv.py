#!/usr/bin/python3
"""mzrtk beside RTKLIB's rtkrcv on the same live streams, in the same run.

The real hour 0759 (base) - 3040 (rover) of 2005 day 92 as MSM7 streams
(mzprocess --new, then mzrtcm --msm 7, as tools/mzrtk/tests make them),
their 1019 weeks moved to the GPS week that puts their epochs nearest the
machine's clock, where both programs place a live stream's MSM epochs
(whole weeks leave every satellite position as it was),
sent over loopback TCP to each program's two TCP server inputs in time
order, paced at a chosen epoch rate. Each program answers with NMEA GGA on
a TCP port and a position file.

  * Fixed share and positions: the whole hour at 10 epochs a second, for
    L1+L2 at 10 degrees and L1 at 15 degrees, each epoch validated afresh
    and with fix and hold (mzrtk hold=10, rtkrcv fix-and-hold with
    pos2-arminfix=10): the fixed epochs of each, and the 3-D distance of
    their fixed epochs from the static vector of the hour (mzbaseline's) and
    from each other where both fix.
  * Latency at 30 and more satellites: an hour (120 epochs) of ESBC00DNK
    2020 day 177 from 12:00 (testdata/ppp-esbc-2020177: GPS, GLONASS,
    Galileo and BeiDou, 43 - 46 satellites in the stream), made into one
    MSM7 stream of the four systems the same way (its GPS, Galileo and
    BeiDou ephemerides moved to the current week) and sent as rover and,
    as a second receiver on the same antenna would send it, as base (a
    zero baseline; see as_other_receiver: on byte-identical streams RTKLIB
    never searches for integers), L1 at 5 degrees (35 satellites in the
    GGA of each), each epoch validated afresh: from an epoch's last byte sent
    (its base frames, which follow the rover's) to its GGA line read,
    median and 99 %, at 1 Hz and 10 Hz (the 30 s epochs sent at that rate).
  * Satellites used on two bands: the same ESBC hour on L1+L2 at 10 degrees
    at 10 Hz, the satellites in the GGA and the fixed epochs of each (the
    BeiDou-3 satellites send no B2I: both programs take them on B1I alone).

  * The low-cost pair of Galway (../shared/testdata/lowcost-m8p-galway-run2,
    two u-blox M8P, L1, GPS and GLONASS, a walking rover): the rover's UBX
    and the RTCM 3 MSM7 the base sent (picked out of the base's UBX log),
    each second's rover bytes then its base bytes at 10 s a second; rtkrcv
    run under faketime on the recording's day (it dates MSM by the clock),
    each epoch validated afresh and with fix and hold, GLONASS ambiguities
    float in both: the fixed share, the fixed epochs more than 20 cm from
    the post-processed track (rnx2rtkp, forward and backward, fix and hold,
    of convbin's RINEX of the same streams) and the latency.

  /usr/bin/python3 bench/mzrtk/rtk_vs_rtkrcv.py build/default [--quick] [--galway]

--quick: the latency at 10 Hz only (no 1 Hz runs, about four minutes less).
--galway: the Galway pair alone.
"""
import math
import os
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RINEX = os.path.join(ROOT, 'testdata', 'rinex')
ESBC = os.path.join(ROOT, 'testdata', 'ppp-esbc-2020177')
ESBC_EPOCHS = 120
NAVSYS = {'G': 1, 'R': 4, 'E': 8, 'C': 32}  # rtkrcv's pos1-navsys bits


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    p = s.getsockname()[1]
    s.close()
    return p


def bits(p, pos, n):
    v = 0
    for k in range(n):
        v = (v << 1) | ((p[(pos + k) // 8] >> (7 - (pos + k) % 8)) & 1)
    return v


def set_bits(p, pos, n, v):
    for k in range(n):
        b = (v >> (n - 1 - k)) & 1
        i, m = (pos + k) // 8, 1 << (7 - (pos + k) % 8)
        p[i] = (p[i] | m) if b else (p[i] & ~m)


def crc24q(b):
    crc = 0
    for x in b:
        crc ^= x << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


# The ephemerides' week fields: (message, bits, the system's week less the GPS week).
WEEKS = {1019: (10, 0), 1045: (12, -1024), 1046: (12, -1024), 1042: (13, -1356)}


def frames(data, week):
    """The stream's frames as (GPS time of week of their epoch or None, bytes), the GPS, Galileo
    and BeiDou ephemerides moved to the GPS week `week` (their data all of one week)."""
    out, i = [], 0
    while i + 6 <= len(data):
        if data[i] != 0xD3:
            i += 1
            continue
        n = ((data[i + 1] & 3) << 8) | data[i + 2]
        if i + 6 + n > len(data):
            break
        f = bytearray(data[i:i + 6 + n])
        p = f[3:3 + n]
        number = bits(p, 0, 12)
        t = None
        if 1071 <= number <= 1077:
            t = bits(p, 24, 30) / 1000.0
        if number in WEEKS:
            n_bits, offset = WEEKS[number]
            set_bits(p, 18, n_bits, (week + offset) % (1 << n_bits))
            f[3:3 + n] = p
            c = crc24q(bytes(f[:3 + n]))
            f[3 + n:] = bytes([c >> 16, (c >> 8) & 255, c & 255])
        out.append((t, bytes(f), number))
        i += 6 + n
    return out


def this_week(tow=None):
    """The GPS week now; with a time of week, the week that puts it nearest now (where a live
    stream's MSM epochs of that time of week are placed, by both programs)."""
    now = time.time() - 315964800 + 18
    week = int(now // 604800)
    if tow is None:
        return week
    return min((week - 1, week, week + 1), key=lambda w: abs(w * 604800 + tow - now))


def first_tow(data):
    """The time of week of a stream's first GPS MSM."""
    for t, _, _ in frames(data, this_week()):
        if t is not None:
            return t
    return None


def make_streams(build, work):
    streams = {}
    for name, obs, nav, sid in (('base', '07590920.05o', '07590920.05n', '759'),
                                ('rover', '30400920.05o', '30400920.05n', '3040')):
        wqa = os.path.join(work, name + '.wqa')
        out = os.path.join(work, name + '.rtcm3')
        subprocess.run([os.path.join(build, 'bin', 'mzprocess'), '--new', wqa, os.path.join(RINEX, obs),
                        os.path.join(RINEX, nav)], check=True, capture_output=True, cwd=work)
        subprocess.run([os.path.join(build, 'bin', 'mzrtcm'), wqa, out, '--msm', '7', '--station-id', sid],
                       check=True, capture_output=True, cwd=work)
        with open(out, 'rb') as f:
            data = f.read()
        streams[name] = frames(data, this_week(first_tow(data)))
    return streams


def esbc_stream(build, work, first, count):
    """`count` epochs of ESBC00DNK day 177 of 2020 (testdata/ppp-esbc-2020177, 30 s) from epoch
    `first` on as one MSM7 stream of G, R, E and C: the station and ephemeris messages before the
    stretch (the last of each message and satellite) ahead of it."""
    wqa, out = os.path.join(work, 'esbc.wqa'), os.path.join(work, 'esbc.rtcm3')
    subprocess.run([os.path.join(build, 'bin', 'mzprocess'), '--new', wqa,
                    os.path.join(ESBC, 'ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz'),
                    os.path.join(ESBC, 'ESBC00DNK_R_20201770000_01D_MN.rnx.gz')],
                   check=True, capture_output=True, cwd=work)
    subprocess.run([os.path.join(build, 'bin', 'mzrtcm'), wqa, out, '--msm', '7', '--systems', 'GREC',
                    '--station-id', '177'], check=True, capture_output=True, cwd=work)
    with open(out, 'rb') as f:
        data = f.read()
    all_ = frames(data, this_week(first_tow(data)))
    times = sorted({t for t, _, _ in all_ if t is not None})
    t0, t1 = times[first], times[min(first + count, len(times)) - 1]
    before, inside, last = {}, [], None
    for t, f, number in all_:
        if t is not None:
            last = t
        if last is not None and t0 <= last <= t1:
            inside.append((t, f, number))
        elif (last is None or last < t0) and not 1070 < number < 1140:
            before[(number, bits(f[3:], 12, 6))] = (None, f, number)
    return list(before.values()) + inside


# MHz of an MSM signal id's band: GPS, GLONASS (centre of its FDMA band;
# channel k adds k times the step), Galileo, BeiDou (RTCM 10403.3 tables).
BANDS = {
    1077: [((2, 3, 4), 1575.42, 0), ((8, 9, 10, 15, 16, 17), 1227.60, 0), ((22, 23, 24), 1176.45, 0)],
    1087: [((2, 3), 1602.0, 0.5625), ((8, 9), 1246.0, 0.4375)],
    1097: [((2, 3, 4, 5, 6), 1575.42, 0), ((8, 9, 10, 11, 12), 1278.75, 0), ((14, 15, 16), 1207.14, 0),
           ((18, 19, 20), 1191.795, 0), ((22, 23, 24), 1176.45, 0)],
    1127: [((2, 3, 4), 1561.098, 0), ((8, 9, 10), 1268.52, 0), ((14, 15, 16), 1207.14, 0), ((22, 23, 24), 1176.45, 0)],
}


def as_other_receiver(frame, code_m=0.5, cycles=10):
    """An MSM7 frame as a second receiver on the same antenna would send it: every
    pseudorange code_m later and every carrier phase `cycles` whole cycles more, the
    same for every satellite (a clock and an ambiguity offset that double differences
    cancel). RTKLIB takes an ambiguity as not yet set while the single difference of
    its phase or code is exactly 0, so on byte-identical rover and base streams it
    never searches for integers (rtkrcv and rnx2rtkp alike: "no valid double-difference"
    in their trace at every epoch)."""
    f = bytearray(frame)
    n = ((f[1] & 3) << 8) | f[2]
    p = f[3:3 + n]
    number = bits(p, 0, 12)
    if number not in BANDS:
        return frame
    sats = [k for k in range(64) if bits(p, 73 + k, 1)]
    sigs = [k + 1 for k in range(32) if bits(p, 137 + k, 1)]
    at = 169 + len(sats) * len(sigs)
    cells = [(i, sig) for i in range(len(sats)) for j, sig in enumerate(sigs)
             if bits(p, 169 + i * len(sigs) + j, 1)]
    extended = [bits(p, at + len(sats) * 8 + 4 * i, 4) for i in range(len(sats))]
    fine_code = at + len(sats) * (8 + 4 + 10 + 14)
    fine_phase = fine_code + 20 * len(cells)
    ms = 299792.458  # m in one ms of light
    for c, (i, sig) in enumerate(cells):
        mhz = next((base + step * (extended[i] - 7) for ids, base, step in BANDS[number] if sig in ids), None)
        v = bits(p, fine_code + 20 * c, 20)
        v = v - (1 << 20) if v >> 19 else v
        w = v + round(code_m / ms * 2 ** 29)
        if v != -(1 << 19) and abs(w) < (1 << 19):
            set_bits(p, fine_code + 20 * c, 20, w & ((1 << 20) - 1))
        v = bits(p, fine_phase + 24 * c, 24)
        v = v - (1 << 24) if v >> 23 else v
        if mhz is None or v == -(1 << 23):
            continue
        w = v + round(cycles * 299.792458 / mhz / ms * 2 ** 31)
        if abs(w) < (1 << 23):
            set_bits(p, fine_phase + 24 * c, 24, w & ((1 << 24) - 1))
    f[3:3 + n] = p
    crc = crc24q(bytes(f[:3 + n]))
    f[3 + n:] = bytes([crc >> 16, (crc >> 8) & 255, crc & 255])
    return bytes(f)


def epochs(streams):
    """Per epoch time in order: the rover's bytes, then the base's (frames after an epoch's
    MSM go with that epoch, those before the first with it)."""
    by = {}
    for k, name in enumerate(('rover', 'base')):
        last, held = None, []
        for t, f, number in streams[name]:
            if t is not None:
                last = t
            if last is None:
                held.append(f)
                continue
            e = by.setdefault(last, [b'', b''])
            if held:
                e[k] += b''.join(held)
                held = []
            e[k] += f
    return [(t, by[t][0], by[t][1]) for t in sorted(by)]


class Nmea(threading.Thread):
    """The GGA lines of a TCP port with the instant each was read."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.lines, self.stop = port, [], False

    def run(self):
        deadline = time.monotonic() + 60
        while True:
            try:
                s = socket.create_connection(('127.0.0.1', self.port), timeout=1)
                break
            except OSError:
                if time.monotonic() > deadline:
                    return
                time.sleep(0.1)
        s.settimeout(0.2)
        buf = b''
        while not self.stop:
            try:
                b = s.recv(65536)
            except socket.timeout:
                continue
            if not b:
                break
            now = time.monotonic()
            buf += b
            while b'\n' in buf:
                line, _, buf = buf.partition(b'\n')
                line = line.strip().decode('ascii', 'replace')
                if line.startswith('$GPGGA') or line.startswith('$GNGGA'):
                    self.lines.append((now, line))
        s.close()


def connect(port):
    deadline = time.monotonic() + 60
    while True:
        try:
            s = socket.create_connection(('127.0.0.1', port), timeout=1)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return s
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def start_mzrtk(build, work, tag, rin, bin_, nmea, freq, mask, hold, systems, rover_format='rtcm3'):
    pos = os.path.join(work, tag + '.pos')
    args = [os.path.join(build, 'bin', 'mzrtk'), 'rover=tcpsvr://127.0.0.1:%d' % rin,
            'base=tcpsvr://127.0.0.1:%d' % bin_, 'nmea-port=%d' % nmea, 'pos-file=' + pos,
            'elevation-mask=%g' % mask, 'frequencies=%d' % freq, 'hold=%s' % ('10' if hold else 'off'),
            'systems=' + systems, 'rover-format=' + rover_format]
    return subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=None if os.environ.get("RTK_BENCH_VERBOSE") else subprocess.DEVNULL), pos


def start_rtkrcv(work, tag, rin, bin_, nmea, freq, mask, hold, systems, rover_format='rtcm3', day=None):
    pos = os.path.join(work, tag + '.pos')
    conf = os.path.join(work, tag + '.conf')
    with open(conf, 'w') as f:
        f.write('\n'.join([
            'inpstr1-type=tcpsvr', 'inpstr1-path=:%d' % rin, 'inpstr1-format=' + rover_format,
            'inpstr2-type=tcpsvr', 'inpstr2-path=:%d' % bin_, 'inpstr2-format=rtcm3',
            'inpstr2-nmeareq=off', 'inpstr3-type=off',
            'outstr1-type=file', 'outstr1-path=' + pos, 'outstr1-format=xyz',
            'outstr2-type=tcpsvr', 'outstr2-path=:%d' % nmea, 'outstr2-format=nmea',
            'logstr1-type=off', 'logstr2-type=off', 'logstr3-type=off',
            'pos1-posmode=kinematic', 'pos1-frequency=%s' % ('l1+l2' if freq == 2 else 'l1'),
            'pos1-soltype=forward', 'pos1-elmask=%g' % mask, 'pos1-navsys=%d' % sum(NAVSYS[c] for c in systems), 'pos1-dynamics=off',
            'pos1-tropopt=saas', 'pos1-ionoopt=brdc', 'pos1-sateph=brdc',
            'pos2-armode=%s' % ('fix-and-hold' if hold else 'continuous'), 'pos2-arthres=3',
            'pos2-arminfix=10', 'pos2-gloarmode=off',
            'out-solformat=xyz', 'out-timesys=gpst', 'out-timeform=tow', 'out-outhead=off',
            'ant2-postype=rtcm', 'misc-timeinterp=off', 'misc-svrcycle=1', 'misc-buffsize=32768',
            'misc-navmsgsel=all', 'out-nmeaintv1=0', 'out-nmeaintv2=0', '']))
    # Started from its console: Debian's 2.4.3 b34 crashes with -s.
    console = free_port()
    args = ['/usr/bin/rtkrcv', '-p', str(console), '-w', '', '-o', conf]
    env = None
    if day:
        # rtkrcv dates MSM by the machine's clock: started on the recording's day, its clock
        # running (faketime's library itself, so that rtkrcv is the process stopped at the end)
        env = dict(os.environ, FAKETIME='@' + day, LD_PRELOAD=FAKETIME_LIB)
    proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, cwd=work, env=env)
    c = connect(console)
    c.settimeout(5)
    c.recv(4096)
    c.sendall(b'start\r\n')
    answer = b''
    while b'rtkrcv>' not in answer.split(b'start', 1)[-1]:
        answer += c.recv(4096)
    if b'error' in answer:
        raise RuntimeError('rtkrcv: ' + answer.decode('ascii', 'replace'))
    proc.console = c
    return proc, pos


def replay(program, work, eps, rate, freq, mask, hold, build, systems='G', rover_format='rtcm3', day=None):
    rin, bin_, nmea = free_port(), free_port(), free_port()
    tag = '%s_%gHz_f%d_m%g_%s_%s' % (program, rate, freq, mask, 'hold' if hold else 'each', systems)
    if program == 'mzrtk':
        proc, pos = start_mzrtk(build, work, tag, rin, bin_, nmea, freq, mask, hold, systems, rover_format)
    else:
        proc, pos = start_rtkrcv(work, tag, rin, bin_, nmea, freq, mask, hold, systems, rover_format, day)
    try:
        r, b = connect(rin), connect(bin_)
        reader = Nmea(nmea)
        reader.start()
        time.sleep(1.0)
        sent = []
        start = time.monotonic() + 0.2
        for k, (t, rb, bb) in enumerate(eps):
            due = start + k / rate
            while time.monotonic() < due:
                time.sleep(min(0.002, max(0.0, due - time.monotonic())))
            r.sendall(rb)
            b.sendall(bb)
            sent.append((t, time.monotonic()))
        time.sleep(2.0)
        reader.stop = True
        reader.join(3)
        r.close()
        b.close()
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
    return sent, reader.lines, read_pos(pos)


def read_pos(path):
    out = {}
    try:
        with open(path) as f:
            for line in f:
                if not line.strip() or line[0] == '%':
                    continue
                v = line.split()
                try:
                    out[round(float(v[1]), 1)] = (float(v[2]), float(v[3]), float(v[4]), int(v[5]))
                except (ValueError, IndexError):
                    continue
    except OSError:
        pass
    return out


def latencies(sent, lines, leaps=range(0, 40)):
    """Seconds from each epoch's last byte to its GGA, matched on the time of day (GGA in UTC)."""
    sod = {}
    for now, line in lines:
        f = line.split(',')
        if len(f) > 6 and f[1] and f[6] != '0':
            hh, mm, ss = int(f[1][:2]), int(f[1][2:4]), float(f[1][4:])
            sod.setdefault(round(hh * 3600 + mm * 60 + ss, 1), now)
    best = []
    for leap in leaps:
        lat = []
        for t, at in sent:
            g = sod.get(round((t - leap) % 86400, 1))
            if g is not None and g >= at:
                lat.append(g - at)
        if len(lat) > len(best):
            best = lat
    return best


def pct(v, q):
    if not v:
        return float('nan')
    v = sorted(v)
    return v[min(len(v) - 1, int(math.ceil(q * len(v))) - 1)]


def station(stream):
    """The ECEF position of the stream's first 1005 (its antenna reference point)."""
    for t, f, number in stream:
        if number == 1005:
            p = f[3:]

            def signed(pos):
                v = bits(p, pos, 38)
                return (v - (1 << 38) if v >> 37 else v) * 1e-4
            return signed(34), signed(74), signed(114)
    raise RuntimeError('no 1005 in the stream')


def static_vector(build, work, base):
    """The rover's antenna reference point from the static hour, from the base's 1005 as the streams give it."""
    out = os.path.join(work, 'static.pos')
    subprocess.run([os.path.join(build, 'bin', 'mzbaseline'), os.path.join(RINEX, '30400920.05o'),
                    os.path.join(RINEX, '07590920.05o'), os.path.join(RINEX, '07590920.05n'), '-o', out,
                    '-r', '%.4f' % base[0], '%.4f' % base[1], '%.4f' % base[2],
                    '--base-antenna', '0', '0', '0', '--rover-antenna', '0', '0', '0'],
                   check=True, capture_output=True)
    last = [l.split() for l in open(out) if l.strip() and l[0] != '%'][-1]
    return float(last[2]), float(last[3]), float(last[4])


GALWAY = os.path.join(ROOT, '..', 'shared', 'testdata', 'lowcost-m8p-galway-run2')
FAKETIME_LIB = '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1'  # Debian's faketime


def ubx_frames(data):
    """(GPS seconds of week of the RXM-RAWX epoch or None, bytes) of each UBX frame."""
    out, i = [], 0
    while i + 8 <= len(data):
        if data[i] != 0xB5 or data[i + 1] != 0x62:
            i += 1
            continue
        n = struct.unpack_from('<H', data, i + 4)[0]
        if i + 8 + n > len(data):
            break
        a = b = 0
        for x in data[i + 2:i + 6 + n]:
            a, b = (a + x) & 255, (b + ((a + x) & 255)) & 255
        if (a, b) != (data[i + 6 + n], data[i + 7 + n]):
            i += 1
            continue
        t = struct.unpack_from('<d', data, i + 6)[0] if data[i + 2:i + 4] == b'\x02\x15' else None
        out.append((t, data[i:i + 8 + n], 0))
        i += 8 + n
    return out


def rtcm_frames(data):
    """The RTCM 3 frames among other bytes (a u-blox log), timed by their GPS MSM."""
    out, i = [], 0
    while i + 6 <= len(data):
        if data[i] != 0xD3 or data[i + 1] & 0xFC:
            i += 1
            continue
        n = ((data[i + 1] & 3) << 8) | data[i + 2]
        if i + 6 + n > len(data) or crc24q(data[i:i + 3 + n]) != int.from_bytes(data[i + 3 + n:i + 6 + n], 'big'):
            i += 1
            continue
        p = data[i + 3:i + 3 + n]
        number = bits(p, 0, 12)
        out.append((bits(p, 24, 30) / 1000.0 if 1071 <= number <= 1077 else None, data[i:i + 6 + n], number))
        i += 6 + n
    return out


def galway(build, work):
    import gzip
    rover = gzip.open(os.path.join(GALWAY, 'rover-20181004-1532.ubx.gz')).read()
    base = gzip.open(os.path.join(GALWAY, 'base-20181004-1452.ubx.gz')).read()
    streams = {'rover': ubx_frames(rover), 'base': rtcm_frames(base)}
    # Each second's bytes: the rover's epoch (at .987 s), then the base's (at .000 of the next second).
    by = {}
    for k, name in enumerate(('rover', 'base')):
        last = None
        for t, f, number in streams[name]:
            if t is not None:
                last = round(t)
            if last is not None:
                by.setdefault(last, [b'', b''])[k] += f
    first = min(round(t) for t, _, _ in streams['rover'] if t is not None)
    eps = [(t, by[t][0], by[t][1]) for t in sorted(by) if t >= first - 60]
    # The post-processed track: rnx2rtkp forward and backward with fix and hold on convbin's RINEX.
    for name, data, fmt in (('rover', rover, 'ubx'), ('base', base, 'rtcm3')):
        path = os.path.join(work, 'galway_' + name)
        with open(path, 'wb') as f:
            f.write(data)
        subprocess.run(['convbin', '-r', fmt, '-tr', '2018/10/04', '15:00:00', '-o', path + '.obs', '-n', path + '.nav', path],
                       check=True, capture_output=True)
    arp = (3774085.6456, -601662.5769, 5089316.3970)  # the base's 1005
    ref = os.path.join(work, 'galway_ref.pos')
    subprocess.run(['rnx2rtkp', '-p', '2', '-f', '1', '-sys', 'G,R', '-m', '15', '-c', '-h', '-e', '-r'] +
                   ['%.4f' % v for v in arp] + ['-o', ref, os.path.join(work, 'galway_rover.obs'),
                                                os.path.join(work, 'galway_base.obs'), os.path.join(work, 'galway_rover.nav')],
                   check=True, capture_output=True)
    track = read_pos(ref)
    print('Galway, u-blox M8P pair, %d seconds of rover (1 Hz, walking), GPS+GLONASS L1, 15 deg, 10 s a second' %
          sum(1 for e in eps if e[1]))
    print('%-6s %-8s %10s %12s %10s %12s %10s %10s' % ('mode', 'program', 'fixed', '>20 cm off', 'med off',
                                                     'vs other med', 'lat med', 'lat 99%'))
    for hold in (False, True):
        runs = {}
        for program in ('mzrtk', 'rtkrcv'):
            sent, lines, pos = replay(program, work, eps, 10, 1, 15, hold, build, 'GR', 'ubx', '2018-10-04 15:32:00')
            # the rover's epochs (not the base's lead), GGA in UTC 18 s behind GPS time in 2018
            runs[program] = (pos, latencies([(t, at) for (t, at), e in zip(sent, eps) if e[1]], lines, (18,)))
        for program, other in (('mzrtk', 'rtkrcv'), ('rtkrcv', 'mzrtk')):
            pos, v = runs[program]
            fixed = {t: p for t, p in pos.items() if p[3] == 1}
            off = [math.dist(p[:3], track[t][:3]) for t, p in fixed.items() if t in track]
            theirs = runs[other][0]
            both = [math.dist(p[:3], theirs[t][:3]) for t, p in fixed.items() if t in theirs and theirs[t][3] == 1]
            print('%-6s %-8s %4d/%-5d %12d %8.3f m %8.3f m %3d %7.1f ms %7.1f ms' % (
                'hold' if hold else 'each', program, len(fixed), len(pos), sum(1 for d in off if d > 0.2),
                statistics.median(off) if off else float('nan'), statistics.median(both) if both else float('nan'),
                len(both), 1e3 * statistics.median(v) if v else float('nan'), 1e3 * pct(v, 0.99)))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    quick = '--quick' in sys.argv
    if not os.access('/usr/bin/rtkrcv', os.X_OK):
        print('rtkrcv (Debian rtklib, scripts/packages.txt) is not installed')
        return 1
    with tempfile.TemporaryDirectory(prefix='rtk-vs-rtkrcv-') as work:
        if '--galway' in sys.argv:
            if not os.path.isdir(GALWAY):
                print('%s is not there (the pair is kept in ../shared)' % GALWAY)
                return 1
            if not os.access(FAKETIME_LIB, os.R_OK):
                print('faketime (scripts/packages.txt) is not installed')
                return 1
            galway(build, work)
            return 0
        streams = make_streams(build, work)
        eps = epochs(streams)
        truth = static_vector(build, work, station(streams['base']))
        print('%d epochs, base 0759, rover 3040, static vector of the hour from mzbaseline' % len(eps))
        print()
        print('%-24s %-8s %7s %10s %10s %10s %12s' % ('options', 'program', 'fixed', 'med 3-D', '95% 3-D',
                                                       'max 3-D', 'vs other med'))
        for freq, mask in ((2, 10), (1, 15)):
            for hold in (False, True):
                runs = {}
                for program in ('mzrtk', 'rtkrcv'):
                    sent, lines, pos = replay(program, work, eps, 10, freq, mask, hold, build)
                    runs[program] = pos
                for program, other in (('mzrtk', 'rtkrcv'), ('rtkrcv', 'mzrtk')):
                    pos = runs[program]
                    fixed = {t: p for t, p in pos.items() if p[3] == 1}
                    d = [math.dist(p[:3], truth) for p in fixed.values()]
                    both = [math.dist(p[:3], runs[other][t][:3]) for t, p in fixed.items()
                            if t in runs[other] and runs[other][t][3] == 1]
                    print('%-24s %-8s %3d/%-3d %9.4f m %9.4f m %9.4f m %10.4f m' % (
                        'L1%s %d deg %s' % ('+L2' if freq == 2 else '', mask, 'hold' if hold else 'each'),
                        program, len(fixed), len(eps), statistics.median(d) if d else float('nan'),
                        pct(d, 0.95), max(d) if d else float('nan'),
                        statistics.median(both) if both else float('nan')))
        # The latency at 30 and more satellites: an hour of ESBC00DNK (GPS, GLONASS, Galileo,
        # BeiDou) from 12:00, the one stream as rover and base (a zero baseline).
        esbc = esbc_stream(build, work, 1440, ESBC_EPOCHS)
        zero = epochs({'rover': esbc, 'base': [(t, as_other_receiver(f), n) for t, f, n in esbc]})
        print()
        print('latency, last byte of an epoch to its GGA: %d epochs of ESBC00DNK 2020-06-25 from 12:00, '
              'GREC, L1, 5 deg, zero baseline' % len(zero))
        print('%-8s %-6s %7s %7s %6s %10s %10s' % ('rate', 'program', 'epochs', 'fixed', 'sats', 'median', '99 %'))
        for rate in ((10,) if quick else (1, 10)):
            for program in ('mzrtk', 'rtkrcv'):
                sent, lines, pos = replay(program, work, zero, rate, 1, 5, False, build, 'GREC')
                v = latencies(sent, lines)
                sats = [int(l.split(',')[7]) for _, l in lines if len(l.split(',')) > 7 and l.split(',')[7].isdigit()]
                print('%-8s %-6s %7d %7d %6s %8.2f ms %8.2f ms' % (
                    '%g Hz' % rate, program, len(v), sum(1 for p in pos.values() if p[3] == 1),
                    '%d' % statistics.median(sats) if sats else '-',
                    1e3 * statistics.median(v) if v else float('nan'), 1e3 * pct(v, 0.99)))
        print()
        print('satellites used: the same epochs, GREC, L1+L2, 10 deg, zero baseline, 10 Hz')
        print('%-6s %7s %7s %9s' % ('program', 'epochs', 'fixed', 'sats med'))
        for program in ('mzrtk', 'rtkrcv'):
            sent, lines, pos = replay(program, work, zero, 10, 2, 10, False, build, 'GREC')
            sats = [int(l.split(',')[7]) for _, l in lines if len(l.split(',')) > 7 and l.split(',')[7].isdigit()]
            print('%-6s %7d %7d %9s' % (program, len(pos), sum(1 for p in pos.values() if p[3] == 1),
                                         '%d' % statistics.median(sats) if sats else '-'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
