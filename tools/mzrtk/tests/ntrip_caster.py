#!/usr/bin/python3
"""A loopback NTRIP 1 caster for tests: serves one file's bytes on every
mount point and writes what each client sends (its request, then its GGA
sentences) to a log.

    ntrip_caster.py PORT_FILE DATA_FILE LOG_FILE

The port it listens on (127.0.0.1, chosen by the system) is written to
PORT_FILE once it accepts connections; it runs until killed.
"""
import os
import socket
import sys
import threading

port_file, data_file, log_file = sys.argv[1:4]
with open(data_file, 'rb') as f:
    data = f.read()
lock = threading.Lock()


def log(b):
    with lock, open(log_file, 'ab') as f:
        f.write(b)


def serve(c):
    request = b''
    while b'\r\n\r\n' not in request:
        b = c.recv(4096)
        if not b:
            return
        request += b
    head, _, rest = request.partition(b'\r\n\r\n')
    log(head + b'\r\n\r\n' + rest)
    c.sendall(b'ICY 200 OK\r\n\r\n')
    c.sendall(data)
    while True:
        b = c.recv(4096)
        if not b:
            return
        log(b)


srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', 0))
srv.listen(8)
with open(port_file + '.tmp', 'w') as f:
    f.write(str(srv.getsockname()[1]))
os.rename(port_file + '.tmp', port_file)
while True:
    conn, _ = srv.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
