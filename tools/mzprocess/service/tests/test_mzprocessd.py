#!/usr/bin/python3
# The processing service against loopback, with a stand-in mzprocess
# (stub_mzprocess.py) that plays each outcome of the program's contract.
# Spoken to with the standard library's FTP client, as a remote client would:
# upload, progress file, result, each failure row, refused names and logins,
# and the refusal to start without the engine; two users with their
# passwords from files, each reaching only its own files; commands beyond
# the protocol, idle connections, half uploads, a killed service; and over
# the real mzprocess, a project whose trigger would run for ever.
#   test_mzprocessd.py SERVICE_SCRIPT
import ftplib
import hashlib
import io
import os
import re
import shutil
import signal
import socket
import sqlite3
import ssl
import stat
import subprocess
import sys
import tempfile
import time
import unittest

SERVICE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "mzprocessd.py")
STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stub_mzprocess.py")
# Readiness and results are waited for this long: the test machines are loaded.
DEADLINE = 60.0


def make_project(path, comment):
    """A file with the project table's Comment, as the program's projects have."""
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE Project (ProjID INTEGER, Name TEXT, Comment TEXT)")
    con.execute("INSERT INTO Project VALUES (0, 'Survey', ?)", (comment,))
    con.commit()
    con.close()
    with open(path, "rb") as f:
        return f.read()


def with_burning_trigger(path):
    """Adds a trigger that counts without end on each change of the project
    row; the file's bytes."""
    con = sqlite3.connect(path)
    con.execute("CREATE TRIGGER burn AFTER UPDATE ON Project BEGIN SELECT count(*) FROM (WITH RECURSIVE "
                "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END")
    con.commit()
    con.close()
    with open(path, "rb") as f:
        return f.read()


def comment_of(data):
    with tempfile.NamedTemporaryFile(suffix=".wqa") as f:
        f.write(data)
        f.flush()
        con = sqlite3.connect(f.name)
        try:
            return con.execute("SELECT Comment FROM Project").fetchone()[0]
        finally:
            con.close()


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie waiting for its parent counts as ended.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def read_words(path):
    try:
        with open(path) as f:
            return f.read().split()
    except OSError:
        return []


def wait_for(predicate, what):
    end = time.time() + DEADLINE
    while time.time() < end:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError("no %s within %d s" % (what, DEADLINE))


class Service:
    def __init__(self, root, *extra, env=None, preexec=None):
        self.root = root
        self.users = extra[extra.index("--users") + 1] if "--users" in extra else None
        self.port_file = os.path.join(root, "port")
        if os.path.exists(self.port_file):
            os.remove(self.port_file)
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", SERVICE, "--root", root, "--port", "0", "--port-file", self.port_file,
             "--mzprocess", STUB] + list(extra),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=dict(os.environ, **(env or {})), preexec_fn=preexec)
        self.port = 0
        self.err = None
        end = time.time() + DEADLINE
        while time.time() < end and self.proc.poll() is None:
            if os.path.exists(self.port_file):
                with open(self.port_file) as f:
                    self.port = int(f.read())
                break
            time.sleep(0.05)

    # The passwords of a users folder, as --add-user printed them (the folder keeps their hashes).
    passwords = {}

    def password(self, user="mzprocess"):
        """The user's password: the single user's from its file."""
        if self.users:
            return Service.passwords[user]
        with open(os.path.join(self.root, "password")) as f:
            return f.read().strip()

    def ftp(self, password=None, user="mzprocess"):
        c = ftplib.FTP()
        c.connect("127.0.0.1", self.port, timeout=30)
        try:
            c.login(user, password if password is not None else self.password(user))
        except ftplib.Error:
            c.close()
            raise
        return c

    def upload(self, remote, data, user="mzprocess"):
        with self.ftp(user=user) as c:
            c.storbinary("STOR " + remote, io.BytesIO(data))

    def fetch(self, remote, user="mzprocess"):
        """The remote file's bytes, None while it is absent."""
        with self.ftp(user=user) as c:
            out = io.BytesIO()
            try:
                c.retrbinary("RETR " + remote, out.write)
            except ftplib.error_perm:
                return None
            return out.getvalue()

    def wait_result(self, remote, user="mzprocess"):
        end = time.time() + DEADLINE
        while time.time() < end:
            data = self.fetch(remote, user)
            if data:
                return data
            time.sleep(0.2)
        raise AssertionError("no %s within %d s" % (remote, DEADLINE))

    def home(self, user="mzprocess"):
        return os.path.join(self.root, "ftp", user)

    def work(self, user="mzprocess"):
        return os.path.join(self.root, "work", user)

    def log(self):
        with open(os.path.join(self.root, "service.log"), encoding="utf-8") as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        if self.proc.returncode is None or self.err is None:
            _, self.err = self.proc.communicate(timeout=DEADLINE)
        return self.proc.returncode


class ServiceFixture(unittest.TestCase):
    """A root of the test's own; the services it starts are stopped at its end."""
    extra = ()  # what every start takes besides its own arguments

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "svc")
        self.services = []

    def tearDown(self):
        for s in self.services:
            s.stop()
        self.tmp.cleanup()

    def start(self, *extra, env=None):
        s = Service(self.root, *(tuple(self.extra) + extra), env=env)
        self.services.append(s)
        if s.port == 0:
            s.stop()
        self.assertGreater(s.port, 0, s.err)
        return s

    def project(self, comment):
        return make_project(os.path.join(self.tmp.name, "p%d.wqa" % time.monotonic_ns()), comment)


class ServiceTest(ServiceFixture):

    def test_upload_progress_and_result(self):
        # A project sent while the service was down waits in its folder.
        os.makedirs(os.path.join(self.root, "ftp", "prjupld"))
        early = self.project("copy")
        with open(os.path.join(self.root, "ftp", "prjupld", "00C0FFEE.wqa"), "wb") as f:
            f.write(early)
        s = self.start()
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.root, "password")).st_mode), 0o600)
        sent = self.project("slow")
        s.upload("prjupld/0A1B2C3D.wqa", sent)
        texts = set()
        end = time.time() + DEADLINE
        while time.time() < end and not s.fetch("prjdnld/0A1B2C3D.wqa"):
            t = s.fetch("prjdnld/0A1B2C3D.prg")
            if t:
                texts.add(t.decode())
            time.sleep(0.1)
        result = s.wait_result("prjdnld/0A1B2C3D.wqa")
        # The stand-in's progress lines reach the progress file while it runs.
        self.assertTrue(any("Vector 2 of 3" in t for t in texts), texts)
        self.assertIn("2 vectors, 1 fixed, 1 float; A-B: no common epochs", comment_of(result))
        self.assertTrue(comment_of(result).startswith("slow"))
        final = s.fetch("prjdnld/0A1B2C3D.prg").decode()
        self.assertIn("Done in", final)
        self.assertIn("A-B: no common epochs", final)
        # The upload left the upload folder; the budget reached mzprocess.
        with s.ftp() as c:
            self.assertEqual(c.nlst("prjupld"), [])
        with open(os.path.join(self.root, "stub-calls.txt")) as f:
            self.assertIn("--budget 3600", f.read())
        self.assertIn("2 vectors", comment_of(s.wait_result("prjdnld/00C0FFEE.wqa")))
        log = s.log()
        self.assertIn("mzprocess: prjupld/0A1B2C3D.wqa: processed", log)
        self.assertNotIn(s.password(), log)
        # The client removes what it fetched; the work folder is empty again.
        with s.ftp() as c:
            c.delete("prjdnld/0A1B2C3D.wqa")
            c.delete("prjdnld/0A1B2C3D.prg")
        # The service hands the result out, then removes the job's work folder.
        wait_for(lambda: os.listdir(s.work()) == [], "the work folder removed after the job")
        # The upload that waited in the folders of a service of one user and no homes moved in.
        self.assertFalse(os.path.exists(os.path.join(self.root, "ftp", "prjupld")))
        self.assertEqual(s.stop(), 0)

    def test_each_failure_comes_back_with_its_reason(self):
        s = self.start("--workers", "3", "--budget", "1", "--hang-grace", "3")
        not_project = b"MZ this is a receiver log, not a project\r\n" * 50
        cases = [
            # (upload, sent, result same as sent, text in the progress file, text in the Comment)
            ("prjupld/1000000A.wqa", not_project, True, "not a project", None),
            ("prjupld/1000000B.wqa", self.project("newer"), True,
             "refused: the project is of version 999, newer than this program", "newer"),
            ("prjupld/1000000C.wqa", self.project("fail"), False,
             "mzprocess failed (exit 1): no room on the device", "not processed: mzprocess failed"),
            ("prjupld/1000000D.wqa", self.project("crash"), False,
             "mzprocess stopped by signal 6", "not processed: mzprocess stopped by signal 6"),
            ("prjupld/1000000E.wqa", self.project("hang"), False,
             "mzprocess did not finish within 4 s", "not processed: mzprocess did not finish within 4 s"),
            ("crsupld/1000000F.wqa", self.project("copy"), False,
             "by the reference-station record sets already in the project",
             "by CORS: the reference-station record sets already in the project were used"),
        ]
        for remote, data, _, _, _ in cases:
            s.upload(remote, data)
        for remote, sent, unchanged, progress, comment in cases:
            with self.subTest(remote=remote):
                down = remote.replace("upld", "dnld")
                result = s.wait_result(down)
                if unchanged:
                    self.assertEqual(result, sent)
                else:
                    self.assertNotEqual(result, sent)
                if comment:
                    self.assertIn(comment, comment_of(result))
                prg = s.fetch(down[:-4] + ".prg").decode()
                self.assertIn(progress, prg)
                if remote.startswith("prj"):
                    self.assertIn("mzprocess: %s: returned unprocessed: " % remote, s.log())
        # A receiver log is answered with a text that says why nothing was done.
        s.upload("qrlupld/2000000A.qrl", not_project)
        self.assertIn(b"receiver logs are not processed", s.wait_result("qrldnld/2000000A.txt"))

    def test_a_project_that_would_run_for_ever_stalls_nothing(self):
        # The service looks into no project itself: the note on a refused one
        # goes through mzprocess, which leaves a file with a trigger of its own alone.
        s = self.start()
        path = os.path.join(self.tmp.name, "burning.wqa")
        make_project(path, "fail")
        sent = with_burning_trigger(path)
        s.upload("prjupld/8000000A.wqa", sent)
        s.upload("prjupld/8000000B.wqa", self.project("copy"))
        self.assertEqual(s.wait_result("prjdnld/8000000A.wqa"), sent)
        self.assertIn(b"mzprocess failed (exit 1)", s.fetch("prjdnld/8000000A.prg"))
        self.assertIn("2 vectors", comment_of(s.wait_result("prjdnld/8000000B.wqa")))
        self.assertIn("mzprocess: prjupld/8000000A.wqa: no note in the project: ", s.log())
        started = time.time()
        self.assertEqual(s.stop(), 0)
        self.assertLess(time.time() - started, 15)

    def test_queue_tells_the_position(self):
        s = self.start()
        s.upload("prjupld/3000000A.wqa", self.project("slow"))
        s.upload("prjupld/3000000B.wqa", self.project("copy"))
        prg = b""
        end = time.time() + DEADLINE
        while time.time() < end and b"Queued" not in prg:
            prg = s.fetch("prjdnld/3000000B.prg") or b""
        self.assertIn(b"1 project ahead", prg)
        # The same name sent again while its first job waits takes nothing from it.
        s.upload("prjupld/3000000B.wqa", self.project("copy"))
        self.assertEqual(len(os.listdir(s.work())), 3)
        s.wait_result("prjdnld/3000000A.wqa")
        self.assertIn("2 vectors", comment_of(s.wait_result("prjdnld/3000000B.wqa")))

    def test_only_session_names_and_the_user_get_in(self):
        s = self.start("--max-upload-mb", "1")
        # An upload past the limit is cut off and nothing of it stays.
        with self.assertRaises((ftplib.Error, OSError)):
            s.upload("prjupld/6000000A.wqa", b"x" * (3 * 1024 * 1024))
        end = time.time() + DEADLINE
        while time.time() < end and "6000000A.wqa: upload broke off" not in s.log():
            time.sleep(0.1)
        self.assertIn("mzprocess: prjupld/6000000A.wqa: upload broke off or was too large, removed", s.log())
        with s.ftp() as c:
            for remote in ("prjupld/notahex.wqa", "prjupld/0a1b2c3d.wqa", "prjupld/0A1B2C3D.qrl",
                           "prjdnld/0A1B2C3D.wqa", "0A1B2C3D.wqa", "../0A1B2C3D.wqa"):
                with self.subTest(remote=remote):
                    with self.assertRaises(ftplib.error_perm):
                        c.storbinary("STOR " + remote, io.BytesIO(b"x"))
            self.assertEqual(c.nlst("prjupld"), [])
        with self.assertRaises(ftplib.error_perm):
            s.ftp("wrong password")
        self.assertEqual(s.stop(), 0)
        # A password file other users can read is refused.
        os.chmod(os.path.join(self.root, "password"), 0o644)
        bad = Service(self.root)
        self.assertEqual(bad.stop(), 2)
        self.assertIn(b"mode 0600", bad.err)

    def test_a_stopped_service_runs_its_jobs_again(self):
        s = self.start()
        sent = self.project("slow")
        s.upload("prjupld/4000000A.wqa", sent)
        end = time.time() + DEADLINE
        while time.time() < end and b"Vector" not in (s.fetch("prjdnld/4000000A.prg") or b""):
            time.sleep(0.1)
        # Only one service a root.
        second = Service(self.root)
        self.assertEqual(second.stop(), 2)
        self.assertIn(b"another service runs on", second.err)
        self.assertEqual(s.stop(), 0)
        self.assertFalse(os.path.exists(s.port_file))
        with open(os.path.join(s.work(), "prjupld-4000000A", "in.wqa"), "rb") as f:
            self.assertEqual(f.read(), sent)
        s = self.start()
        self.assertIn("2 vectors", comment_of(s.wait_result("prjdnld/4000000A.wqa")))
        self.assertIn("mzprocess: prjupld/4000000A.wqa: queued again after a restart", s.log())

    def test_cluster_settings_reach_mzprocess_and_a_restart_picks_up_its_runs(self):
        # scancel played by a script that notes what it was asked to cancel.
        bin_dir = os.path.join(self.tmp.name, "bin")
        os.makedirs(bin_dir)
        cancelled = os.path.join(self.tmp.name, "scancel.txt")
        with open(os.path.join(bin_dir, "scancel"), "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> %s\n" % cancelled)
        os.chmod(os.path.join(bin_dir, "scancel"), 0o755)
        env = {"PATH": bin_dir + ":" + os.environ.get("PATH", "")}
        shared = os.path.join(self.tmp.name, "shared")
        prefix = "mzprocessd-%s-" % hashlib.sha256(os.path.abspath(self.root).encode()).hexdigest()[:8]
        # A job the stopped service left in work/, with its cluster run; the
        # run of a job that is gone; another service's run.
        work = os.path.join(self.root, "work", "mzprocess", "prjupld-5000000B")
        os.makedirs(work)
        with open(os.path.join(work, "in.wqa"), "wb") as f:
            f.write(self.project("copy"))
        for name, jobs in ((prefix + "mzprocess-prjupld-5000000B", "41\n"), (prefix + "mzprocess-prjupld-5000000C", "17\n18 3,5\n"),
                           ("mzprocessd-00000000-prjupld-5000000C", "99\n")):
            os.makedirs(os.path.join(shared, name))
            with open(os.path.join(shared, name, "jobs"), "w") as f:
                f.write(jobs)
        cluster = ("--scheduler", "slurm", "--shared-dir", shared, "--partition", "mz", "--max-tasks", "4")
        # A cluster that does not answer: the service does not start.
        down = Service(self.root, *cluster, env=dict(env, STUB_CLUSTER="down"))
        self.assertEqual(down.stop(), 4)
        self.assertIn(b"the Slurm cluster does not answer", down.err)
        s = self.start(*cluster, env=env)
        self.assertIn("2 vectors", comment_of(s.wait_result("prjdnld/5000000B.wqa")))
        with open(os.path.join(self.root, "stub-calls.txt")) as f:
            calls = f.read()
        self.assertIn("--scheduler slurm --shared-dir %s --partition mz --max-tasks 4 --run-name %smzprocess-prjupld-5000000B"
                      % (shared, prefix), calls)
        # At the start the gone job's run was cancelled; once the requeued job's
        # mzprocess ended, what it left (the stand-in removes nothing) went too.
        with open(cancelled) as f:
            self.assertEqual(f.read(), "17 18\n41\n")
        self.assertEqual(os.listdir(shared), ["mzprocessd-00000000-prjupld-5000000C"])
        self.assertIn("mzprocess-prjupld-5000000B: its cluster jobs are taken over after the restart", s.log())
        # The cluster's settings are the service's own: never without the shared folder.
        bad = Service(self.root, "--scheduler", "slurm")
        self.assertEqual(bad.stop(), 2)
        self.assertIn(b"--scheduler slurm needs --shared-dir", bad.err)

    @unittest.skipUnless(shutil.which("openssl"), "no openssl")
    def test_with_a_certificate_only_tls_gets_in(self):
        cert, key = os.path.join(self.tmp.name, "cert.pem"), os.path.join(self.tmp.name, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True)
        s = self.start("--tls-cert", cert, "--tls-key", key)
        with self.assertRaises(ftplib.error_perm):
            s.ftp()
        c = ftplib.FTP_TLS(context=ssl.create_default_context(cafile=cert))
        c.connect("127.0.0.1", s.port, timeout=30)
        with c:
            c.login("mzprocess", s.password())
            c.prot_p()
            c.storbinary("STOR prjupld/7000000A.wqa", io.BytesIO(self.project("copy")))
            end = time.time() + DEADLINE
            result = io.BytesIO()
            while time.time() < end:
                try:
                    c.retrbinary("RETR prjdnld/7000000A.wqa", result.write)
                    break
                except ftplib.error_perm:
                    time.sleep(0.2)
        self.assertIn("2 vectors", comment_of(result.getvalue()))

    def test_missing_engine_refuses_to_start(self):
        s = Service(self.root, env={"STUB_ENGINE": "missing"})
        self.assertEqual(s.stop(), 4)
        self.assertEqual(s.port, 0)
        self.assertIn(b"install the Debian package rtklib", s.err)
        self.assertFalse(os.path.exists(s.port_file))
        self.assertIn("not started", s.log())


class SharedHostTest(ServiceFixture):
    """The service of a shared host: users alice and bob, each with a password
    the service drew into a file of the users folder."""

    def setUp(self):
        super().setUp()
        self.users = os.path.join(self.tmp.name, "users")
        self.extra = ("--users", self.users)
        for name in ("alice", "bob"):
            self.add_user(name)

    def add_user(self, name):
        r = subprocess.run(["/usr/bin/python3", SERVICE, "--root", self.root, "--users", self.users, "--add-user", name],
                           capture_output=True, timeout=DEADLINE, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.users, name)).st_mode), 0o600)
        m = re.match(r"^user %s: password (\S+)$" % name, r.stdout.strip())
        self.assertIsNotNone(m, r.stdout)
        Service.passwords[name] = m.group(1)
        # The folder keeps the hash only.
        with open(os.path.join(self.users, name)) as f:
            stored = f.read()
        self.assertTrue(stored.startswith("scrypt$"), stored)
        self.assertNotIn(m.group(1), stored)

    def test_each_user_reaches_only_its_own_files(self):
        s = self.start()
        s.upload("prjupld/0A0A0A0A.wqa", self.project("alice"), user="alice")
        self.assertTrue(comment_of(s.wait_result("prjdnld/0A0A0A0A.wqa", "alice")).startswith("alice"))
        with s.ftp(user="bob") as c:
            # Bob sees none of it, by no path.
            self.assertEqual(c.nlst("prjdnld"), [])
            for command in ("RETR prjdnld/0A0A0A0A.wqa", "RETR ../alice/prjdnld/0A0A0A0A.wqa",
                            "RETR /../alice/prjdnld/0A0A0A0A.prg"):
                with self.subTest(command=command):
                    with self.assertRaises(ftplib.error_perm):
                        c.retrbinary(command, lambda b: None)
            for remote in ("prjdnld/0A0A0A0A.wqa", "../alice/prjdnld/0A0A0A0A.wqa"):
                with self.assertRaises(ftplib.error_perm):
                    c.delete(remote)
            c.cwd("..")
            self.assertEqual(c.pwd(), "/")
            self.assertEqual(sorted(c.nlst()), ["crsdnld", "crsupld", "prjdnld", "prjupld", "qrldnld", "qrlupld"])
        # The same name from bob is bob's job and bob's result; alice's stays hers.
        s.upload("prjupld/0A0A0A0A.wqa", self.project("bob"), user="bob")
        self.assertTrue(comment_of(s.wait_result("prjdnld/0A0A0A0A.wqa", "bob")).startswith("bob"))
        self.assertTrue(comment_of(s.fetch("prjdnld/0A0A0A0A.wqa", "alice")).startswith("alice"))
        self.assertIn("bob: prjupld/0A0A0A0A.wqa: processed", s.log())
        # A password is its user's only; a user added while the service runs logs in at once.
        with self.assertRaises(ftplib.error_perm):
            s.ftp(s.password("bob"), user="alice")
        with self.assertRaises(ftplib.error_perm):
            s.ftp("x" * 32, user="nobody")
        self.add_user("carol")
        with s.ftp(user="carol") as c:
            self.assertEqual(c.nlst("prjdnld"), [])
        for user in ("alice", "bob", "carol"):
            self.assertEqual(stat.S_IMODE(os.stat(s.home(user)).st_mode), 0o700)

    def test_only_what_the_protocol_needs(self):
        s = self.start()
        folders = ["prjupld", "crsupld", "qrlupld", "prjdnld", "crsdnld", "qrldnld"]
        with s.ftp(user="alice") as c:
            c.storbinary("STOR prjupld/0B0B0B0B.wqa", io.BytesIO(self.project("alice")))
            refused = ["RMD " + f for f in folders] + ["XRMD prjupld", "MKD more", "XMKD prjdnld/more", "RNFR prjdnld",
                                                        "RNTO other", "SITE CHMOD 777 prjupld", "STOU", "REIN",
                                                        "MFMT 20200101000000 prjupld", "DELE prjupld", "DELE prjdnld",
                                                        "DELE .", "USER bob"]
            for command in refused:
                with self.subTest(command=command):
                    with self.assertRaises((ftplib.error_perm, ftplib.error_temp)):
                        c.sendcmd(command)
            with self.assertRaises(ftplib.error_perm):
                c.storbinary("APPE prjupld/0C0C0C0C.wqa", io.BytesIO(b"x"))
            with self.assertRaises(ftplib.error_perm):
                c.storbinary("STOR prjupld/0C0C0C0C.wqa", io.BytesIO(b"x"), rest=5)
        for f in folders:
            self.assertTrue(os.path.isdir(os.path.join(s.home("alice"), f)), f)
        # The protocol still works: the upload above came back, and the client may delete its files.
        self.assertIn(b"SQLite", s.wait_result("prjdnld/0B0B0B0B.wqa", "alice"))
        with s.ftp(user="alice") as c:
            c.delete("prjdnld/0B0B0B0B.wqa")
            c.delete("prjdnld/0B0B0B0B.prg")
            self.assertEqual(c.nlst("prjdnld"), [])

    def test_passwords_are_kept_as_hashes(self):
        # A users folder of an older service holds passwords in clear text:
        # the service hashes them as it starts, and each still logs in.
        old = "an old clear password"
        with open(os.open(os.path.join(self.users, "dora"), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(old + "\n")
        s = self.start()
        with open(os.path.join(self.users, "dora")) as f:
            stored = f.read()
        self.assertTrue(stored.startswith("scrypt$") and old not in stored, stored)
        s.ftp(old, user="dora").quit()
        # A file written by hand while the service runs: taken at once, hashed at its first login.
        with open(os.open(os.path.join(self.users, "emil"), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("written by hand here\n")
        s.ftp("written by hand here", user="emil").quit()
        with open(os.path.join(self.users, "emil")) as f:
            self.assertTrue(f.read().startswith("scrypt$"))
        # A password chosen by the administrator, read from the standard input.
        r = subprocess.run(["/usr/bin/python3", SERVICE, "--root", self.root, "--users", self.users,
                            "--set-password", "alice"], input="a chosen password 1\n", capture_output=True,
                           text=True, timeout=DEADLINE)
        self.assertEqual(r.returncode, 0, r.stderr)
        s.ftp("a chosen password 1", user="alice").quit()
        for user, password in (("alice", Service.passwords["alice"]), ("dora", old[:-1]), ("dora", "")):
            with self.subTest(user=user, password=password):
                with self.assertRaises(ftplib.error_perm):
                    s.ftp(password, user=user)
        # A stored hash that asks for more work than the bounds allow logs no one in, and quickly.
        with open(os.open(os.path.join(self.users, "greedy"), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("scrypt$1073741824$8$1$c2FsdHNhbHRzYWx0$a2V5a2V5a2V5a2V5a2V5a2V5a2V5\n")
        started = time.time()
        with self.assertRaises(ftplib.error_perm):
            s.ftp("anything at all", user="greedy")
        self.assertLess(time.time() - started, 10)
        self.assertNotIn(old, s.log())

    def test_idle_connections_lock_no_one_out(self):
        s = self.start("--login-timeout", "2", "--max-user-connections", "3")
        idle = []
        for _ in range(80):
            sock = socket.create_connection(("127.0.0.1", s.port), timeout=30)
            sock.recv(1024)
            idle.append(sock)
        # Far more idle connections than 32: the program's login still gets in.
        with s.ftp(user="alice") as c:
            self.assertEqual(c.nlst("prjdnld"), [])
        # They are sent away once their time to log in is over.
        for sock in idle[-10:]:
            sock.settimeout(DEADLINE)
            self.assertIn(b"421", sock.recv(1024))
        for sock in idle:
            sock.close()
        # Logged in, a user has its own limit; another user is not held by it.
        held = [s.ftp(user="alice") for _ in range(3)]
        with self.assertRaises(ftplib.error_temp):
            s.ftp(user="alice")
        with s.ftp(user="bob") as c:
            c.voidcmd("NOOP")
        held.pop().quit()
        wait_for(lambda: s.ftp(user="alice").quit(), "a free session")
        for c in held:
            c.quit()

    def test_a_half_upload_is_not_taken(self):
        s = self.start()
        whole = self.project("alice")
        c = s.ftp(user="alice")
        c.voidcmd("TYPE I")
        conn = c.transfercmd("STOR prjupld/0D0D0D0D.wqa")
        conn.sendall(whole[:len(whole) // 2])
        # The client vanishes: both connections end without a word.
        conn.close()
        c.sock.close()
        c.file.close()
        wait_for(lambda: "0D0D0D0D.wqa: the client left before" in s.log() or "0D0D0D0D.wqa: upload broke off" in s.log()
                 or "0D0D0D0D.wqa: the project is shorter" in s.log(),
                 "note of the half upload")
        self.assertIsNone(s.fetch("prjdnld/0D0D0D0D.wqa", "alice"))
        self.assertEqual(os.listdir(os.path.join(s.home("alice"), "prjupld")), [])
        self.assertEqual(os.listdir(s.work("alice")), [])
        # A client that cuts its data connection and, at once, says a word and
        # hangs up: the word was on its way before the transfer's answer, and
        # half a project is not whole by its own header.
        for i, word in enumerate((b"QUIT", b"NOOP", b"ABOR")):
            name = "0D0D0D1%d" % i
            c = s.ftp(user="alice")
            c.voidcmd("TYPE I")
            conn = c.transfercmd("STOR prjupld/%s.wqa" % name)
            conn.sendall(whole[:len(whole) // 2])
            conn.close()
            c.sock.sendall(word + b"\r\n")
            c.sock.close()
            c.file.close()
            wait_for(lambda: "%s.wqa: the project is shorter than its header says" % name in s.log() or
                     "%s.wqa: upload broke off" % name in s.log(), "note of the half upload with %s" % word)
        self.assertNotIn("processing", s.log())
        self.assertEqual(os.listdir(os.path.join(s.home("alice"), "prjupld")), [])
        # A client that leaves without QUIT once its transfer was answered: a
        # project is whole by its own header, and taken.
        c = s.ftp(user="alice")
        c.storbinary("STOR prjupld/0E0E0E0E.wqa", io.BytesIO(whole))
        c.close()
        self.assertTrue(comment_of(s.wait_result("prjdnld/0E0E0E0E.wqa", "alice")).startswith("alice"))

    def test_a_job_that_stops_the_service_twice_is_set_aside(self):
        sent = self.project("hang")
        pids = os.path.join(self.root, "stub-pids")
        s = self.start("--budget", "600")
        s.upload("prjupld/0F0F0F0F.wqa", sent, user="alice")
        for run in (1, 2):
            wait_for(lambda: len(read_words(pids)) == run, "run %d" % run)
            child = int(read_words(pids)[-1])
            # The service dies at once; its mzprocess goes with it.
            s.proc.kill()
            s.stop()
            wait_for(lambda: not alive(child), "end of mzprocess %d" % child)
            s = self.start("--budget", "600")
        back = s.wait_result("prjdnld/0F0F0F0F.wqa", "alice")
        self.assertEqual(back, sent)
        self.assertIn(b"set aside", s.fetch("prjdnld/0F0F0F0F.prg", "alice"))
        self.assertIn("alice: prjupld/0F0F0F0F.wqa: the project was being processed when the service stopped, 2 times",
                      s.log())
        self.assertEqual(len(os.listdir(os.path.join(self.root, "aside", "alice"))), 1)
        self.assertEqual(len(read_words(pids)), 2)


REAL = os.path.join(os.path.dirname(SERVICE), "mzprocess")
RINEX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testdata", "rinex")


@unittest.skipUnless(os.access(REAL, os.X_OK), "no mzprocess beside the service")
class RealProgramTest(unittest.TestCase):
    """The service over the real mzprocess: its refusals reach the client."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "svc")

    def tearDown(self):
        self.tmp.cleanup()

    def test_missing_engine_and_not_a_project(self):
        s = Service(self.root, "--mzprocess", REAL, "--engine", os.path.join(self.tmp.name, "rnx2rtkp"))
        self.assertEqual(s.stop(), 4)
        self.assertIn(b"install the Debian package rtklib", s.err)
        s = Service(self.root, "--mzprocess", REAL)
        self.assertGreater(s.port, 0)
        try:
            sent = b"not a project\r\n" * 100
            s.upload("prjupld/5000000A.wqa", sent)
            self.assertEqual(s.wait_result("prjdnld/5000000A.wqa"), sent)
            self.assertIn(b"Not processed: not a project: ", s.fetch("prjdnld/5000000A.prg"))
        finally:
            self.assertEqual(s.stop(), 0)


    def test_a_project_that_would_run_for_ever_stalls_nothing(self):
        project = os.path.join(self.tmp.name, "site.wqa")
        r = subprocess.run([REAL, "--new", project] + [os.path.join(RINEX, n) for n in (
            "07590920.05o", "30400920.05o", "07590920.05n", "30400920.05n")], capture_output=True, timeout=240)
        self.assertEqual(r.returncode, 0, r.stderr)
        burning = os.path.join(self.tmp.name, "burning.wqa")
        shutil.copyfile(project, burning)
        sent = with_burning_trigger(burning)
        s = Service(self.root, "--mzprocess", REAL, "--budget", "60", "--hang-grace", "30")
        self.assertGreater(s.port, 0, s.err)
        try:
            s.upload("prjupld/5000000B.wqa", sent)
            with open(project, "rb") as f:
                s.upload("prjupld/5000000C.wqa", f.read())
            # The trigger's project comes back untouched with the reason; the next one is processed.
            self.assertEqual(s.wait_result("prjdnld/5000000B.wqa"), sent)
            self.assertIn(b"trigger burn", s.fetch("prjdnld/5000000B.prg"))
            result = s.wait_result("prjdnld/5000000C.wqa")
            self.assertIn("1 vectors, 1 fixed", comment_of(result))
        finally:
            started = time.time()
            self.assertEqual(s.stop(), 0)
            self.assertLess(time.time() - started, 15)


if __name__ == "__main__":
    unittest.main()
