"""A loopback HTTP server whose bodies go wrong, for the download tests.

Usage: broken_http_server.py PORT_FILE
Binds a free loopback port, writes it to PORT_FILE and serves:
  .../short.grd  announces 150 bytes, sends 50 and closes (a dropped link);
  .../slow.grd   announces 10 MB and trickles 1 kB every 20 ms;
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

    def do_GET(self):
        name = os.path.basename(self.path)
        if name == "short.grd":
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
