# A SOAP peer on Python's http.server: answers each POST with the envelope
# file named after the request's SOAP action (argv[1]/<operation>.xml), or
# with the DIME message argv[1]/<operation>.dime when there is one,
# keeps each request body as argv[1]/request-<n>, writes its port to
# argv[1]/port, and exits after argv[2] requests or 20 s.
import http.server, os, re, sys, threading

folder, count = sys.argv[1], int(sys.argv[2])
served = 0

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def body(self):
        if 'chunked' in self.headers.get('Transfer-Encoding', ''):
            data = b''
            while True:
                size = int(self.rfile.readline().strip(), 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get('Content-Length', 0)))

    def do_POST(self):
        global served
        request = self.body()
        served += 1
        open(os.path.join(folder, 'request-%d' % served), 'wb').write(request)
        match = re.search(r'action="[^"]*\?action=(\w+)"', self.headers.get('Content-Type', ''))
        base = os.path.join(folder, match.group(1) if match else 'none')
        dime = os.path.exists(base + '.dime')
        name = base + ('.dime' if dime else '.xml')
        reply = open(name, 'rb').read() if os.path.exists(name) else b''
        self.send_response(200 if reply else 404)
        self.send_header('Content-Type', 'application/dime' if dime else 'application/soap+xml; charset=utf-8')
        self.send_header('Content-Length', str(len(reply)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(reply)
        self.close_connection = True

    def log_message(self, *args):
        pass

server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
threading.Timer(20, lambda: os._exit(1)).start()
with open(os.path.join(folder, 'port.tmp'), 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, 'port.tmp'), os.path.join(folder, 'port'))
while served < count:
    server.handle_request()
os._exit(0)
