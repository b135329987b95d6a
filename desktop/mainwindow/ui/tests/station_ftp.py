# A loopback FTP server of a reference-station network: anonymous, read
# only, serving ROOT; prints its port once it listens.
#   station_ftp.py ROOT
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

# Only errors reach the test's output.
quiet = logging.getLogger("pyftpdlib")
quiet.addHandler(logging.StreamHandler())
quiet.setLevel(logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1])
handler = FTPHandler
handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
