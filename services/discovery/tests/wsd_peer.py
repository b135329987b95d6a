#!/usr/bin/python3
"""A WS-Discovery peer for the tests, on loopback only.

send HOST PORT FILE [COUNT]        send the file's bytes COUNT times from an ephemeral port
capture PORT COUNT SECONDS OUTDIR  join 239.255.255.250 on 127.0.0.1, bind PORT, keep COUNT
                                   datagrams as OUTDIR/N.xml; prints "ready" once listening
ask PORT FILE SECONDS [HOST:PORT]  send FILE to 127.0.0.1:PORT from 127.0.0.1:<ephemeral>,
                                   collect what comes back on that socket (and on HOST:PORT
                                   when given) for SECONDS; prints one line per datagram:
                                   "<socket> <hex>"
The FILE of ask may hold {SOURCE}, replaced by the sending socket's "127.0.0.1:port".
"""
import os
import select
import socket
import struct
import sys
import time

GROUP = "239.255.255.250"


def loopback_only(host):
    if not host.startswith("127."):
        sys.exit("refusing a non-loopback address: " + host)


def send(host, port, path, count=1):
    loopback_only(host)
    data = open(path, "rb").read()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for _ in range(int(count)):
        s.sendto(data, (host, int(port)))
    s.close()


def capture(port, count, seconds, outdir):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", int(port)))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 struct.pack("4s4s", socket.inet_aton(GROUP), socket.inet_aton("127.0.0.1")))
    print("ready", flush=True)
    deadline = time.time() + float(seconds)
    kept = 0
    while kept < int(count) and time.time() < deadline:
        ready, _, _ = select.select([s], [], [], max(0.0, deadline - time.time()))
        if not ready:
            break
        data, _ = s.recvfrom(65536)
        if b"Probe" not in data and b"Resolve" not in data:
            continue
        with open(os.path.join(outdir, "%d.xml" % kept), "wb") as f:
            f.write(data)
        kept += 1
    print("kept %d" % kept, flush=True)


def ask(port, path, seconds, extra=None):
    main = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    main.bind(("127.0.0.1", 0))
    sockets = {main: "main"}
    if extra:
        host, extra_port = extra.rsplit(":", 1)
        loopback_only(host)
        other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        other.bind((host, int(extra_port)))
        sockets[other] = "other"
    source = "127.0.0.1:%d" % main.getsockname()[1]
    data = open(path, "rb").read().replace(b"{SOURCE}", source.encode())
    main.sendto(data, ("127.0.0.1", int(port)))
    deadline = time.time() + float(seconds)
    while time.time() < deadline:
        ready, _, _ = select.select(list(sockets), [], [], max(0.0, deadline - time.time()))
        for s in ready:
            reply, _ = s.recvfrom(65536)
            print(sockets[s], reply.hex(), flush=True)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"send": send, "capture": capture, "ask": ask}[command](*args)
