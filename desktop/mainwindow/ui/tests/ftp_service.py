# A loopback FTP server that plays the online processing service: one user,
# the service's folders, and a watcher that answers every upload in
# prjupld/ according to MODE, then prints its port once it listens.
#   ftp_service.py ROOT USER PASSWORD MODE
# MODE: result (a progress file, then the upload back as the result),
# empty (a result of size 0), damaged (a result that is no database),
# none (no answer).
import os
import shutil
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, mode = sys.argv[1:5]
for folder in ("prjupld", "prjdnld", "crsupld", "crsdnld", "qrlupld", "qrldnld"):
    os.makedirs(os.path.join(root, folder), exist_ok=True)


def answer(name):
    up = os.path.join(root, "prjupld", name)
    down = os.path.join(root, "prjdnld", name)
    base = os.path.splitext(name)[0]
    with open(os.path.join(root, "prjdnld", base + ".prg"), "w") as f:
        f.write("Processing 50%")
    part = down + ".tmp"
    if mode == "result":
        shutil.copyfile(up, part)
    elif mode == "empty":
        open(part, "wb").close()
    elif mode == "damaged":
        with open(part, "wb") as f:
            f.write(b"SQLite format 3\0" + b"\xde\xad" * 4000)
    else:
        return
    os.rename(part, down)
    with open(os.path.join(root, "answered.txt"), "a") as f:
        f.write(name + "\n")


def watch():
    seen = set()
    while True:
        for name in os.listdir(os.path.join(root, "prjupld")):
            if name.endswith(".wqa") and name not in seen:
                path = os.path.join(root, "prjupld", name)
                size = os.path.getsize(path)
                time.sleep(0.2)
                if os.path.exists(path) and os.path.getsize(path) == size:
                    seen.add(name)
                    answer(name)
        time.sleep(0.05)


threading.Thread(target=watch, daemon=True).start()
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmw")
handler = FTPHandler
handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
