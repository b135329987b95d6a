#!/usr/bin/python3
"""A loopback NTRIP caster for tests whose mount points are live: each
serves a recorded stream's frames at their own pace on one clock for all
mount points (a client gets what is sent from when it asks, after the
newest station messages and ephemerides sent before), as a caster relays
receivers in the field.

    ntrip_live_caster.py PORT_FILE LOG_FILE [options] NAME=FILE[:gga] ...

NAME=FILE        a mount point serving FILE (RTCM 3 and UBX frames, timed by
                 their GPS MSM, legacy 1001-1004, RXM-RAWX or RXM-RAW times;
                 a frame without a time goes with the one before it).
NAME=FILE:gga    a network mount point: it sends nothing to a client until
                 the client has sent it a GGA sentence.
--speed F        the streams' pace times F (1).
--version V      2: NTRIP 2.0 requests are answered "HTTP/1.1 200 OK" with
                 the stream in chunked transfer encoding (NTRIP 1 ones "ICY
                 200 OK"); 1: every request is answered as NTRIP 1 ("ICY
                 200 OK"); 1only: an NTRIP 2.0 request is refused with "400
                 Bad Request", as a caster of NTRIP 1 alone does.
--login U:P      the login every mount point asks for (401 otherwise).
--gap NAME:A:B   the mount point sends nothing of its stream from A to B
                 seconds after the common start (a base's outage).
The common start is the later of the streams' first times. Each request's
head and each line a client sends (its GGA) go to LOG_FILE. The port it
listens on (127.0.0.1, chosen by the system) is written to PORT_FILE once it
accepts connections; it runs until killed.
"""
import base64
import os
import socket
import struct
import sys
import threading
import time

WEEK = 604800.0


def _crc_table():
    t = []
    for n in range(256):
        crc = n << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
        t.append(crc & 0xFFFFFF)
    return t


CRC_TABLE = _crc_table()


def crc24q(b):
    crc = 0
    for x in b:
        crc = ((crc << 8) & 0xFFFFFF) ^ CRC_TABLE[(crc >> 16) ^ x]
    return crc


def bits(p, pos, n):
    v = 0
    for k in range(n):
        v = (v << 1) | ((p[(pos + k) // 8] >> (7 - (pos + k) % 8)) & 1)
    return v


def frames_of(data):
    """(time of week or None, message key, bytes) of each frame, garbage
    bytes joined to the frame after them."""
    out, i, start = [], 0, 0
    while i < len(data):
        n, tow, key = 0, None, None
        if data[i] == 0xD3 and i + 6 <= len(data) and (data[i + 1] & 0xFC) == 0:
            ln = ((data[i + 1] & 3) << 8) | data[i + 2]
            if i + 6 + ln <= len(data) and crc24q(data[i:i + 3 + ln]) == int.from_bytes(data[i + 3 + ln:i + 6 + ln], 'big'):
                n = 6 + ln
                p = data[i + 3:i + 3 + ln]
                num = bits(p, 0, 12) if ln >= 2 else 0
                key = ('rtcm', num)
                if ln >= 8 and (1001 <= num <= 1004 or 1071 <= num <= 1077 or 1091 <= num <= 1097 or
                                1111 <= num <= 1117 or 1121 <= num <= 1127):
                    tow = bits(p, 24, 30) / 1000.0 + (14 if 1121 <= num <= 1127 else 0)
                if num in (1019, 1020, 1042, 1044, 1045, 1046) and ln >= 3:
                    key = ('rtcm', num, bits(p, 12, 6))
        elif data[i] == 0xB5 and i + 8 <= len(data) and data[i + 1] == 0x62:
            ln = struct.unpack_from('<H', data, i + 4)[0]
            if i + 8 + ln <= len(data):
                a = b = 0
                for x in data[i + 2:i + 6 + ln]:
                    a = (a + x) & 255
                    b = (b + a) & 255
                if a == data[i + 6 + ln] and b == data[i + 7 + ln]:
                    n = 8 + ln
                    cls, mid = data[i + 2], data[i + 3]
                    key = ('ubx', cls, mid)
                    if (cls, mid) == (2, 0x15) and ln >= 8:
                        tow = struct.unpack_from('<d', data, i + 6)[0]
                    elif (cls, mid) == (2, 0x10) and ln >= 4:
                        tow = struct.unpack_from('<i', data, i + 6)[0] / 1000.0
        if n == 0:
            i += 1
            continue
        out.append([tow, key, data[start:i + n]])
        i += n
        start = i
    if start < len(data) and out:
        out[-1][2] += data[start:]
    # times of week unwrapped; untimed frames take the time before them
    last, weeks, prev = None, 0.0, None
    for f in out:
        if f[0] is not None:
            if prev is not None and f[0] < prev - WEEK / 2:
                weeks += WEEK
            prev = f[0]
            f[0] += weeks
            last = f[0]
        else:
            f[0] = last
    first = next((f[0] for f in out if f[0] is not None), 0.0)
    for f in out:
        if f[0] is None:
            f[0] = first
    return out


OBSERVATIONS = set(range(1001, 1005)) | set(range(1009, 1013)) | set(range(1071, 1138))


class Mount:
    def __init__(self, name, path, gga):
        self.name, self.gga = name, gga
        with open(path, 'rb') as f:
            self.frames = frames_of(f.read())
        self.gaps = []


def main():
    port_file, log_file = sys.argv[1], sys.argv[2]
    speed, version, login, mounts, gaps = 1.0, '2', None, {}, []
    args = sys.argv[3:]
    k = 0
    while k < len(args):
        a = args[k]
        if a == '--speed':
            speed = float(args[k + 1]); k += 2
        elif a == '--version':
            version = args[k + 1]; k += 2
        elif a == '--login':
            login = args[k + 1]; k += 2
        elif a == '--gap':
            name, frm, to = args[k + 1].split(':')
            gaps.append((name, float(frm), float(to))); k += 2
        else:
            name, _, rest = a.partition('=')
            path, _, flag = rest.partition(':')
            mounts[name] = Mount(name, path, flag == 'gga'); k += 1
    for name, frm, to in gaps:
        mounts[name].gaps.append((frm, to))
    t0 = max(m.frames[0][0] for m in mounts.values() if m.frames)
    wall0 = time.monotonic()
    lock = threading.Lock()

    def log(b):
        with lock, open(log_file, 'ab') as f:
            f.write(b)

    def due(t):
        return wall0 + max(0.0, t - t0) / speed

    def serve(c):
        c.settimeout(30)
        request = b''
        while b'\r\n\r\n' not in request:
            b = c.recv(4096)
            if not b:
                return
            request += b
        head, _, rest = request.partition(b'\r\n\r\n')
        log(head + b'\r\n\r\n')
        lines = head.decode('latin-1').split('\r\n')
        path = lines[0].split(' ')[1] if len(lines[0].split(' ')) > 1 else '/'
        headers = {l.split(':', 1)[0].strip().lower(): l.split(':', 1)[1].strip() for l in lines[1:] if ':' in l}
        asked2 = headers.get('ntrip-version', '').lower() == 'ntrip/2.0'
        if asked2 and version == '1only':
            c.sendall(b'HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n')
            return
        # NTRIP 2.0 answers where asked and served
        v2 = asked2 and version == '2'
        chunked = v2
        mount = mounts.get(path.lstrip('/'))
        if mount is None:
            table = ''.join('STR;%s;%s;RTCM 3.2;;2;GPS+GLO;;IRL;53.28;-9.06;%d;0;;none;N;N;0;\r\n' % (n, n, m.gga)
                            for n, m in mounts.items()) + 'ENDSOURCETABLE\r\n'
            if v2:
                c.sendall(b'HTTP/1.1 404 Not Found\r\nNtrip-Version: Ntrip/2.0\r\nConnection: close\r\n\r\n')
            else:
                c.sendall(('SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n' % len(table) +
                           table).encode())
            return
        if login is not None:
            given = headers.get('authorization', '')
            if given != 'Basic ' + base64.b64encode(login.encode()).decode():
                c.sendall(b'HTTP/1.1 401 Unauthorized\r\nConnection: close\r\n\r\n' if v2
                          else b'HTTP/1.0 401 Unauthorized\r\n\r\n')
                return
        if chunked:
            c.sendall(b'HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\n'
                      b'Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n')
        else:
            c.sendall(b'ICY 200 OK\r\n')
        got_gga = threading.Event()
        if not mount.gga or 'ntrip-gga' in headers:
            got_gga.set()
        closed = threading.Event()

        def reader(pending):
            buf = pending
            while not closed.is_set():
                while b'\n' in buf:
                    line, _, buf = buf.partition(b'\n')
                    log(line + b'\n')
                    if b'GGA,' in line:
                        got_gga.set()
                try:
                    b = c.recv(4096)
                except OSError:
                    break
                if not b:
                    break
                buf += b
            closed.set()

        threading.Thread(target=reader, args=(rest,), daemon=True).start()

        def send(b):
            if chunked:
                b = b'%x\r\n' % len(b) + b + b'\r\n'
            c.sendall(b)

        while not got_gga.wait(0.05):
            if closed.is_set():
                return
        # what was sent before: the newest station messages and ephemerides
        now = time.monotonic()
        frames = mount.frames
        k = 0
        newest = {}
        while k < len(frames) and due(frames[k][0]) <= now:
            key = frames[k][1]
            if key and key[0] == 'rtcm' and key[1] not in OBSERVATIONS:
                newest[key] = frames[k][2]
            k += 1
        try:
            if newest:
                send(b''.join(newest.values()))
            while k < len(frames) and not closed.is_set():
                t, key, data = frames[k]
                wait = due(t) - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                k += 1
                if any(a <= t - t0 < b for a, b in mount.gaps):
                    continue
                send(data)
        except OSError:
            return
        closed.wait()

    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(('127.0.0.1', 0))
    srv.listen(16)
    with open(port_file + '.tmp', 'w') as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(port_file + '.tmp', port_file)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


main()
