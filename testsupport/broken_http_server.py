"""A loopback HTTP server whose bodies go wrong, for the download tests.

Usage: broken_http_server.py PORT_FILE
Binds a free loopback port, writes it to PORT_FILE and serves:
  .../short.grd  announces 150 bytes, sends 50 and closes (a dropped link);
  .../slow.grd   announces 10 MB and trickles 1 kB every 20 ms;
  .../endless.grd          a body with no length, sent until the client
                           closes (HTTP/1.0 style);
  .../endless-chunked.grd  the same in chunks;
  .../filler.dat           150 bytes;
  .../same-NAME            302 to NAME on this host and port;
  .../elsewhere-NAME       302 to NAME on "localhost", another host name;
  anything else  404.
"""
import http.server
import os
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def endless(self, chunked):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        block = b"\0" * 65536
        try:
            while True:
                if chunked:
                    self.wfile.write(b"10000\r\n" + block + b"\r\n")
                else:
                    self.wfile.write(block)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def redirect(self, host, name):
        folder = os.path.dirname(self.path)
        port = self.server.server_address[1]
        self.send_response(302)
        self.send_header("Location", "http://%s:%d%s/%s" % (host, port, folder, name))
        self.send_header("Content-Length", "7")
        self.end_headers()
        self.wfile.write(b"moved\r\n")

    def do_GET(self):
        name = os.path.basename(self.path)
        if name in ("endless.grd", "endless-chunked.grd"):
            self.endless(name == "endless-chunked.grd")
        elif name == "filler.dat":
            body = bytes(ord("a") + i % 26 for i in range(150))
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif name.startswith("same-"):
            self.redirect("127.0.0.1", name[5:])
        elif name.startswith("elsewhere-"):
            self.redirect("localhost", name[10:])
        elif name == "short.grd":
            self.send_response(200)
            self.send_header("Content-Length", "150")
            self.end_headers()
            self.wfile.write(b"TXGEO" + b"\0" * 45)
            self.wfile.flush()
            self.close_connection = True
        elif name == "slow.grd":
            self.send_response(200)
            self.send_header("Content-Length", str(10 * 1024 * 1024))
            self.end_headers()
            try:
                for _ in range(10 * 1024):
                    self.wfile.write(b"\0" * 1024)
                    self.wfile.flush()
                    time.sleep(0.02)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        else:
            self.send_error(404)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
