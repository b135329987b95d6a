# A loopback HTTPS peer: serves argv[2] requests on 127.0.0.1 with the
# certificate argv[3] and key argv[4], answering each with the bytes of
# argv[5]; appends every request received to argv[1]/requests and every
# failed handshake to argv[1]/refused; writes its port to argv[1]/port.
import os, socket, ssl, sys, threading

folder, count, cert, key, reply = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(('127.0.0.1', 0))
listener.listen(4)
threading.Timer(20, lambda: os._exit(1)).start()
with open(os.path.join(folder, 'port.tmp'), 'w') as f:
    f.write(str(listener.getsockname()[1]))
os.rename(os.path.join(folder, 'port.tmp'), os.path.join(folder, 'port'))

def request(stream):
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = stream.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b'\r\n\r\n')
    length = 0
    for line in head.split(b'\r\n'):
        if line.lower().startswith(b'content-length:'):
            length = int(line.split(b':')[1])
    while len(body) < length:
        chunk = stream.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b'\r\n\r\n' + body

for _ in range(count):
    raw, _ = listener.accept()
    raw.settimeout(10)
    try:
        stream = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError) as e:
        open(os.path.join(folder, 'refused'), 'a').write(str(e) + '\n')
        raw.close()
        continue
    try:
        received = request(stream)
        open(os.path.join(folder, 'requests'), 'ab').write(received)
        stream.sendall(open(reply, 'rb').read())
        stream.close()
    except (ssl.SSLError, OSError) as e:
        open(os.path.join(folder, 'refused'), 'a').write(str(e) + '\n')
os._exit(0)
