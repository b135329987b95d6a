#!/usr/bin/python3
"""The processing service: an FTP front end (pyftpdlib) over mzprocess.

A client logs in as its user, uploads a project under an eight-hex name
into an upload folder of its home, then polls the download folder beside it
for the result under the same name and for the progress file NAME.prg:

    prjupld/NAME.wqa -> prjdnld/NAME.wqa   a project
    crsupld/NAME.wqa -> crsdnld/NAME.wqa   a project by the reference stations in it
    qrlupld/NAME.qrl -> qrldnld/NAME.txt   a receiver log (answered with a text)

Each user has a home of its own: no user sees, fetches, deletes or
replaces another's files. A client may only upload session files into its
upload folders, list, fetch and delete session files in its own folders;
nothing else (no folder made, removed or renamed). An upload is taken only
once its transfer is known to be whole: the client went on talking after
it (the next command, or its QUIT), or stayed connected for a few seconds,
or the file is a whole SQLite database by its own header. It is moved into
a private work folder and queued; a worker runs mzprocess on it and
publishes the result by write-then-rename, so a client never sees half a
file. Whatever happens, the client gets its project back: processed, or
unchanged with the reason in the progress file, in the service log and,
where the file is a project of a version the program writes, in a dated
line of the project's Comment. The service opens no project itself: every
look into one (the note in its Comment too) is a child process, mzprocess,
which distrusts the file and stops at a deadline. A job that was running
when the service stopped twice is set aside (ROOT/aside/) and given back
unprocessed.

Users: --user NAME with --password-file (the local service of the desktop
program: one user, its password generated on first start), or --users DIR
with one file a user, named as the user, holding its password (mode 0600;
`--users DIR --add-user NAME` draws one). A user added to DIR may log in at
once.

Files under --root:
    ftp/USER/   each user's home with the six folders
    work/USER/  queued and running jobs (queued again when the service starts;
                with --scheduler slurm, their cluster jobs in the shared
                folder are taken over by the run of the same name)
    aside/USER/ jobs that stopped the service twice
    password    the single user's generated password (mode 0600), unless
                --password-file names another file
    service.log the log, unless --log names another file
    lock        held while the service runs: one service a root

Exit codes: 0 stopped by SIGTERM/SIGINT, 2 bad arguments or files or
another service on the same root, 4 the processing engine is missing (the message names the package).
"""
import argparse
import collections
import ctypes
import datetime
import errno
import fcntl
import hashlib
import logging
import os
import queue
import re
import secrets
import select
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

from pyftpdlib.authorizers import AuthenticationFailed
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

import mzweb_jobs
from mzweb_accounts import MIN_PASSWORD, USER_NAME, Accounts, LoginThrottle, store_password
from mzweb_files import remove_entry, write_replace
from mzweb_jobs import MAX_RUNS, WEB_WORK, CountedRuns, WebJob, clock, running_text

# upload folder -> (download folder, upload extension, result extension)
KINDS = {
    "prjupld": ("prjdnld", ".wqa", ".wqa"),
    "crsupld": ("crsdnld", ".wqa", ".wqa"),
    "qrlupld": ("qrldnld", ".qrl", ".txt"),
}
DOWNLOADS = {down for down, _, _ in KINDS.values()}
NAME = re.compile(r"^[0-9A-F]{8}$")
# Seconds between rewrites of a progress file while a job waits or runs.
PROGRESS_PERIOD = 1.0
# Seconds a client that sent a whole file may stay silent before its upload is taken anyway.
UPLOAD_GRACE = 5.0
# Connections not yet logged in at once; the oldest goes when one more comes.
MAX_UNAUTHENTICATED = 64
# Seconds mzprocess may take to write a note into a project.
NOTE_TIMEOUT = 120
# The FTP commands the protocol needs; every other one is refused.
COMMANDS = {"ABOR", "ALLO", "AUTH", "CDUP", "CWD", "DELE", "EPRT", "EPSV", "FEAT", "HELP", "LIST", "MDTM", "MLSD",
            "MLST", "MODE", "NLST", "NOOP", "OPTS", "PASS", "PASV", "PBSZ", "PORT", "PROT", "PWD", "QUIT", "REST",
            "RETR", "SIZE", "STAT", "STOR", "STRU", "SYST", "TYPE", "USER", "XCUP", "XCWD", "XPWD"}

log = logging.getLogger("mzprocessd")


def now_text():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def whole_sqlite(path):
    """True when the file is an SQLite database of the size its header says
    (page size times the page count, where the header's count is valid);
    False when it is not; None when its header gives no valid count (an
    older writer's database, or no database at all)."""
    try:
        with open(path, "rb") as f:
            head = f.read(100)
            size = os.fstat(f.fileno()).st_size
    except OSError:
        return None
    if len(head) < 100 or head[:16] != b"SQLite format 3\0":
        return None
    page = struct.unpack(">H", head[16:18])[0]
    page = 65536 if page == 1 else page
    changes, pages, valid_for = struct.unpack(">I", head[24:28])[0], struct.unpack(">I", head[28:32])[0], \
        struct.unpack(">I", head[92:96])[0]
    if pages == 0 or changes != valid_for:
        return None
    return size == pages * page


_prctl = None


def die_with_parent():
    """In a child before it runs its program: ended by the kernel when the
    service ends, however the service ends."""
    if _prctl is not None:
        _prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start_child(cmd, **kwargs):
    """A child process in a session of its own that ends with the service."""
    return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, start_new_session=True, preexec_fn=die_with_parent,
                            **kwargs)


def kill_child(child):
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except OSError:
        pass


# -- accounts and folders ------------------------------------------------------

def user_home(root, user):
    return os.path.join(root, "ftp", user)


def user_work(root, user):
    return os.path.join(root, "work", user)


def make_user_folders(root, user):
    """The user's home with its six folders and its work folder (mode 0700)."""
    home = user_home(root, user)
    for folder in [home, user_work(root, user)] + [os.path.join(home, f) for up, (down, _, _) in KINDS.items()
                                                   for f in (up, down)]:
        os.makedirs(folder, mode=0o700, exist_ok=True)
    return home


def adopt_old_layout(root, user):
    """The folders of a service that had one user and no homes move into
    that user's home and work folder."""
    home = user_home(root, user)
    for folder in list(KINDS) + sorted(DOWNLOADS):
        old = os.path.join(root, "ftp", folder)
        if not os.path.isdir(old) or os.path.islink(old):
            continue
        for name in os.listdir(old):
            os.replace(os.path.join(old, name), os.path.join(home, folder, name))
        os.rmdir(old)
    work = os.path.join(root, "work")
    for entry in os.listdir(work):
        if re.match(r"^(prjupld|crsupld|qrlupld)-[0-9A-F]{8}(-[0-9]+)?$", entry):
            os.replace(os.path.join(work, entry), os.path.join(user_work(root, user), entry))


def folder_perms(home, path):
    """What a user may do at path of its home: change into and list the home
    and the six folders; upload into an upload folder; fetch from a download
    folder; delete the files (not the folders) of all six."""
    rel = os.path.relpath(os.path.realpath(path), os.path.realpath(home))
    if rel == ".":
        return "el"
    parts = rel.split(os.sep)
    if len(parts) > 2 or parts[0] not in KINDS and parts[0] not in DOWNLOADS:
        return ""
    own = "d" if len(parts) == 2 else ""
    return ("elw" if parts[0] in KINDS else "elr") + own


def descriptor_budget(ftp_wanted=512, web_wanted=4096):
    """Raises the process's descriptor limit to its hard limit and shares it
    out: connections of the FTP side (each with a data connection and a
    passive listener at most), of the web side, and a reserve for files,
    logs and children. Returns (limit, FTP connections, web connections)."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard == resource.RLIM_INFINITY or hard > soft:
        target = 1 << 20 if hard == resource.RLIM_INFINITY else hard
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))
            soft = target
        except (ValueError, OSError):
            pass
    reserve = 256
    usable = max(soft - reserve, 64)
    # The FTP side's three descriptors a connection on at most a third, the web side's one on at most half.
    ftp = max(16, min(ftp_wanted, usable // 3 // 3))
    web = max(16, min(web_wanted, usable // 2))
    return soft, ftp, web


class Authorizer:
    """pyftpdlib's authorizer over the accounts: each user in its home."""

    def __init__(self, service):
        self.service = service

    def validate_authentication(self, username, password, handler):
        throttle, address = self.service.throttle, handler.remote_ip
        if throttle.wait(username, address) > 0:
            log.warning("ftp: login for %r from %s refused unchecked: too many failed logins", username, address)
            raise AuthenticationFailed("Too many failed logins; try again later.")
        if not self.service.accounts.check(username, password):
            throttle.failed(username, address)
            raise AuthenticationFailed("Authentication failed.")
        throttle.succeeded(username, address)
        make_user_folders(self.service.root, username)

    def get_home_dir(self, username):
        return user_home(self.service.root, username)

    def has_user(self, username):
        return self.service.accounts.password_file(username) is not None

    def has_perm(self, username, perm, path=None):
        if path is None:
            return perm in self.get_perms(username)
        return perm in folder_perms(self.get_home_dir(username), path)

    def get_perms(self, username):
        return "elrwd"

    def get_msg_login(self, username):
        return "Welcome."

    def get_msg_quit(self, username):
        return "Goodbye."

    def impersonate_user(self, username, password):
        pass

    def terminate_impersonation(self, username):
        pass


class LimitedFile:
    """A file open for writing that takes at most limit bytes."""

    def __init__(self, f, limit):
        self._f = f
        self._left = limit

    def write(self, data):
        self._left -= len(data)
        if self._left < 0:
            raise OSError(errno.EFBIG, os.strerror(errno.EFBIG))
        return self._f.write(data)

    def __getattr__(self, name):
        return getattr(self._f, name)


# -- jobs ----------------------------------------------------------------------

class Job(CountedRuns):
    def __init__(self, service, user, upload_folder, base, work):
        self.service = service
        self.user = user
        self.upload_folder = upload_folder
        self.download_folder, self.up_ext, self.result_ext = KINDS[upload_folder]
        self.base = base
        self.work = work
        self.input = os.path.join(work, "in" + self.up_ext)
        self.queued_at = time.time()
        self.started = False
        self.lock = threading.Lock()

    @property
    def label(self):
        return "%s: %s/%s%s" % (self.user, self.upload_folder, self.base, self.up_ext)

    def download_path(self, ext):
        return os.path.join(user_home(self.service.root, self.user), self.download_folder, self.base + ext)

    def publish_progress(self, text, queued=False, ahead=0):
        with self.lock:
            if queued and self.started:
                return
            try:
                write_replace(self.download_path(".prg"), text.rstrip("\n") + "\n")
            except OSError as e:
                log.warning("%s: progress file not written: %s", self.label, e)

    def publish_result(self, staged):
        os.chmod(staged, 0o600)
        os.replace(staged, self.download_path(self.result_ext))

class Run:
    """How a child process ended: state "ended" (with its exit code and
    output), "overran" (killed at its deadline), "stopped" (killed as the
    service stops) or "unstarted" (why)."""

    def __init__(self, state, returncode=None, stdout=b"", stderr=b"", why=""):
        self.state, self.returncode, self.stdout, self.stderr, self.why = state, returncode, stdout, stderr, why

    def last_error(self):
        lines = self.stderr.decode("utf-8", "replace").strip().splitlines()
        return lines[-1] if lines else ""

    def summary(self):
        lines = self.stdout.decode("utf-8", "replace").strip().splitlines()
        return lines[-1][len("summary: "):] if lines and lines[-1].startswith("summary: ") else ""


class Service(mzweb_jobs.WebJobs):
    def __init__(self, args):
        self.args = args
        self.root = os.path.abspath(args.root)
        self.workroot = os.path.join(self.root, "work")
        self.jobs = queue.Queue()
        self.waiting = []  # jobs not yet started, in queue order
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.children = set()
        self.running = 0
        self.accounts = None
        self.stations = os.path.abspath(args.stations) if getattr(args, "stations", None) else \
            os.path.join(self.root, "stations")
        # Connections not logged in, oldest first; logged-in ones by user.
        self.unauthenticated = collections.OrderedDict()
        self.sessions = collections.Counter()
        self.throttle = LoginThrottle()
        self.ftp_connections, self.web_connections = 512, 4096

    # -- the queue -----------------------------------------------------
    def enqueue(self, job):
        with self.lock:
            self.waiting.append(job)
        self.jobs.put(job)
        self.show_queue()

    def show_queue(self):
        with self.lock:
            waiting = list(self.waiting)
            running = self.running
        for i, job in enumerate(waiting):
            n = i + running
            ahead = "no project" if n == 0 else "%d project%s" % (n, "" if n == 1 else "s")
            job.publish_progress("Queued at %s, %s ahead; waiting %s"
                                 % (time.strftime("%H:%M:%S", time.localtime(job.queued_at)), ahead,
                                    clock(time.time() - job.queued_at)), queued=True, ahead=n)

    def receive(self, user, folder, base, path):
        """Takes a whole upload out of the user's folder into a job."""
        label = "%s: %s/%s%s" % (user, folder, base, KINDS[folder][1])
        # A name sent again while its first job waits gets a folder of its own.
        work = os.path.join(user_work(self.root, user), "%s-%s" % (folder, base))
        n = 1
        while os.path.exists(work):
            work = os.path.join(user_work(self.root, user), "%s-%s-%d" % (folder, base, n))
            n += 1
        try:
            os.makedirs(work, mode=0o700)
            job = Job(self, user, folder, base, work)
            os.replace(path, job.input)
        except OSError as e:
            log.error("%s: upload kept where it is, not queued: %s", label, e)
            return
        log.info("%s: received, %d bytes, queued", job.label, os.path.getsize(job.input))
        self.enqueue(job)

    def requeue_left_over(self, users):
        """Queues the jobs a stopped service left and uploads that came whole
        while it was down: nothing sent is lost. Half uploads and half
        written progress files go; a job that stopped the service twice is
        set aside."""
        self.pick_up_cluster_runs(users)
        for user in users:
            home = make_user_folders(self.root, user)
            work = user_work(self.root, user)
            for entry in sorted(os.listdir(work)):
                m = re.match(r"^(prjupld|crsupld|qrlupld)-([0-9A-F]{8})(-[0-9]+)?$", entry)
                if WEB_WORK.match(entry):
                    self.requeue_web(user, entry)
                    continue
                if WEB_WORK.match(entry[1:]) and entry.startswith("."):
                    log.warning("%s: web upload %s broke off with the service, removed", user, entry[len(".web-"):])
                    remove_entry(os.path.join(work, entry))
                    continue
                if not m:
                    continue
                job = Job(self, user, m.group(1), m.group(2), os.path.join(work, entry))
                if not os.path.exists(job.input) or os.path.exists(job.download_path(job.result_ext)):
                    shutil.rmtree(job.work, ignore_errors=True)
                elif job.runs() >= MAX_RUNS:
                    self.set_aside(job)
                else:
                    log.info("%s: queued again after a restart", job.label)
                    self.enqueue(job)
            for folder in KINDS:
                for name in sorted(os.listdir(os.path.join(home, folder))):
                    path = os.path.join(home, folder, name)
                    base, ext = os.path.splitext(name)
                    if os.path.isfile(path) and NAME.match(base) and ext == KINDS[folder][1]:
                        self.receive(user, folder, base, path)
                    else:
                        log.warning("%s: %s/%s: not a whole session file, removed", user, folder, name)
                        remove_entry(path)
            for folder in DOWNLOADS:
                for name in os.listdir(os.path.join(home, folder)):
                    if name.startswith("."):
                        remove_entry(os.path.join(home, folder, name))

    def set_aside(self, job):
        """A job that stopped the service twice: kept for a look in
        ROOT/aside/USER/, its upload given back unprocessed."""
        staged = os.path.join(job.work, "back" + job.result_ext)
        reason = "the project was being processed when the service stopped, %d times; it was set aside" % job.runs()
        try:
            shutil.copyfile(job.input, staged)
            job.publish_progress("Not processed: %s\nThe file comes back as it was sent." % reason)
            job.publish_result(staged)
            aside = os.path.join(self.root, "aside", job.user)
            os.makedirs(aside, mode=0o700, exist_ok=True)
            target = os.path.join(aside, "%s-%s" % (os.path.basename(job.work), time.strftime("%Y%m%d%H%M%S")))
            os.replace(job.work, target)
            self.drop_cluster_run(job)
            log.warning("%s: %s (%s)", job.label, reason, target)
        except OSError as e:
            log.error("%s: could not be set aside: %s", job.label, e)

    def worker(self):
        while not self.stopping.is_set():
            try:
                job = self.jobs.get(timeout=0.5)
            except queue.Empty:
                continue
            with self.lock:
                if job in self.waiting:
                    self.waiting.remove(job)
                self.running += 1
            with job.lock:
                job.started = True
            self.show_queue()
            try:
                self.process(job)
            except Exception as e:  # the job stays in work/ and runs again next start
                log.exception("%s: %s", job.label, e)
            finally:
                with self.lock:
                    self.running -= 1

    # -- child processes -----------------------------------------------------
    def run_child(self, cmd, deadline, on_tick=None):
        """Runs cmd (on_tick each second) until it ends or is killed at the
        deadline or when the service stops: a Run."""
        if cmd[:1] == [self.args.mzprocess]:
            # What mzprocess writes in the service's folders never follows a link planted there.
            cmd = cmd + ["--no-links"]
        try:
            child = start_child(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except OSError as e:
            return Run("unstarted", why=str(e))
        with self.lock:
            self.children.add(child)
        try:
            while True:
                try:
                    out, err = child.communicate(timeout=PROGRESS_PERIOD)
                    # Killed as the service stops, not by a fault of its own.
                    return Run("stopped") if self.stopping.is_set() else Run("ended", child.returncode, out, err)
                except subprocess.TimeoutExpired:
                    pass
                if self.stopping.is_set() or time.time() > deadline:
                    kill_child(child)
                    child.communicate()
                    return Run("stopped" if self.stopping.is_set() else "overran")
                if on_tick:
                    on_tick()
        finally:
            with self.lock:
                self.children.discard(child)

    def add_note(self, job, project, line):
        """A dated line in the Comment of a project file, written by mzprocess
        (which refuses a file it cannot trust: the file then stays as it was)."""
        r = self.run_child([self.args.mzprocess, "--add-comment", project, line], time.time() + NOTE_TIMEOUT)
        if r.state == "ended" and r.returncode == 0:
            return True
        why = {"unstarted": r.why, "overran": "it ran past %d s" % NOTE_TIMEOUT,
               "stopped": "the service stops"}.get(r.state) or r.last_error() or "exit %s" % r.returncode
        log.info("%s: no note in the project: %s", job.label, why)
        return False

    # -- one job ---------------------------------------------------------
    def process(self, job):
        if isinstance(job, WebJob):
            self.process_web(job)
            return
        if job.result_ext == ".txt":
            text = ("%s: receiver logs are not processed by this service; %s%s was not used.\n"
                    % (now_text(), job.base, job.up_ext))
            staged = os.path.join(job.work, "out.txt")
            write_replace(staged, text)
            job.publish_progress(text)
            job.publish_result(staged)
            log.info("%s: answered: receiver logs are not processed", job.label)
            shutil.rmtree(job.work, ignore_errors=True)
            return

        job.count_run()
        cors = job.upload_folder == "crsupld"
        out = os.path.join(job.work, "out.wqa")
        progress = os.path.join(job.work, "progress.txt")
        for stale in os.listdir(job.work):
            if stale not in ("in" + job.up_ext, "runs"):
                remove_entry(os.path.join(job.work, stale))
        cmd = [self.args.mzprocess, job.input, out, "--progress", progress,
               "--budget", str(self.args.budget)]
        if self.args.jobs:
            cmd += ["--jobs", str(self.args.jobs)]
        if self.args.engine:
            cmd += ["--engine", self.args.engine]
        cmd += self.cluster_args(job)
        started = time.time()
        log.info("%s: processing%s", job.label,
                 " with the reference-station record sets in the project" if cors else "")
        head = "Processing %s%s%s, started %s" % (
            job.base, job.up_ext,
            " by the reference-station record sets already in the project" if cors else "",
            time.strftime("%H:%M:%S"))
        job.publish_progress(head)

        def tick():
            job.publish_progress(running_text(head, started, progress))

        limit = self.args.budget + self.args.hang_grace
        r = self.run_child(cmd, started + limit, tick)
        if r.state == "stopped":
            return  # the job stays in work/ and runs again next start
        # An ended mzprocess has removed its cluster run; a crashed or overrun one may have left it.
        self.drop_cluster_run(job)
        if r.state == "unstarted":
            self.return_unchanged(job, "mzprocess could not start: %s" % r.why, comment=True)
            return
        if r.state == "overran":
            self.return_unchanged(job, "mzprocess did not finish within %d s and was stopped" % limit, comment=True)
            return
        rc, reason, summary = r.returncode, r.last_error(), r.summary()

        if rc == 0 and os.path.isfile(out):
            if cors:
                self.add_note(job, out, "%s: by CORS: the reference-station record sets already in the "
                              "project were used; no station data was downloaded" % now_text())
            job.publish_progress("%s\nDone in %s: %s" % (head, clock(time.time() - started),
                                                         summary or "processed"))
            job.publish_result(out)
            log.info("%s: processed in %s: %s", job.label, clock(time.time() - started), summary)
            shutil.rmtree(job.work, ignore_errors=True)
        elif rc == 2:
            self.return_unchanged(job, "not a project: %s" % (reason or "mzprocess refused it"))
        elif rc == 3:
            self.return_unchanged(job, "refused: %s" % (reason or "the project is newer than this program"))
        elif rc == 4:
            self.return_unchanged(job, "the processing engine is missing: %s" % reason, comment=True)
        elif rc < 0:
            self.return_unchanged(job, "mzprocess stopped by signal %d%s"
                                  % (-rc, (": " + reason) if reason else ""), comment=True)
        else:
            self.return_unchanged(job, "mzprocess failed (exit %s)%s"
                                  % (rc, (": " + reason) if reason else ""), comment=True)

    def return_unchanged(self, job, reason, comment=False):
        """Gives the upload back: a project that the program can open gets
        the reason in its Comment; any other file goes back as it came."""
        staged = os.path.join(job.work, "back" + job.result_ext)
        shutil.copyfile(job.input, staged)
        if comment:
            self.add_note(job, staged, "%s: not processed: %s" % (now_text(), reason))
        job.publish_progress("Not processed: %s\nThe file comes back as it was sent." % reason)
        job.publish_result(staged)
        log.warning("%s: returned unprocessed: %s", job.label, reason)
        shutil.rmtree(job.work, ignore_errors=True)

    def kill(self, child):
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except OSError:
            pass

    # -- the cluster (--scheduler slurm) -----------------------------------
    def cluster_prefix(self):
        """The run names of this service's jobs in the shared folder: one
        service's root never takes another's runs."""
        return "mzprocessd-%s-" % hashlib.sha256(self.root.encode("utf-8")).hexdigest()[:8]

    def cluster_run_name(self, user, entry):
        return "%s%s-%s" % (self.cluster_prefix(), user, entry)

    def cluster_args(self, job):
        """mzprocess's cluster options for a job: its run keeps its cluster
        jobs when the service stops, and the job's run after a restart (of
        the same name) takes them over."""
        if self.args.scheduler != "slurm":
            return []
        return scheduler_args(self.args) + ["--run-name", self.cluster_run_name(job.user, os.path.basename(job.work))]

    def drop_cluster_run(self, job):
        """Cancels what a job's mzprocess left on the cluster once the
        service is done with the job."""
        if self.args.scheduler == "slurm":
            cancel_cluster_run(os.path.join(self.args.shared_dir, self.cluster_run_name(job.user, os.path.basename(job.work))))

    def pick_up_cluster_runs(self, users):
        """At the start: the cluster runs of jobs still in work/ stay for
        their jobs' runs to take over; those of jobs that are gone are
        cancelled and removed."""
        if self.args.scheduler != "slurm":
            return
        prefix = self.cluster_prefix()
        kept = set()
        for user in users:
            try:
                entries = os.listdir(user_work(self.root, user))
            except OSError:
                continue
            for entry in entries:
                if os.path.exists(os.path.join(user_work(self.root, user), entry, "in.wqa")):
                    kept.add(self.cluster_run_name(user, entry))
        try:
            names = sorted(os.listdir(self.args.shared_dir))
        except OSError as e:
            log.warning("the shared folder %s cannot be read: %s", self.args.shared_dir, e)
            return
        for name in names:
            if not name.startswith(prefix):
                continue
            if name in kept:
                log.info("%s: its cluster jobs are taken over after the restart", name[len(prefix):])
                continue
            log.info("%s: cluster jobs of a job that is gone are cancelled", name)
            cancel_cluster_run(os.path.join(self.args.shared_dir, name))

    # -- what the web front end asks of the service ----------------------------
    def make_user_folders(self, user):
        make_user_folders(self.root, user)

    # -- the FTP front end -------------------------------------------------
    def handler_class(self):
        service = self
        upload_dirs = ("prjupld", "crsupld", "qrlupld")
        login_timeout = self.args.login_timeout
        max_user = self.args.max_user_connections

        if self.args.tls_cert:
            from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
            ftp_base, dtp_base = TLS_FTPHandler, TLS_DTPHandler
        else:
            ftp_base, dtp_base = FTPHandler, DTPHandler

        class Handler(ftp_base):
            banner = "mzprocessd ready."
            proto_cmds = {k: v for k, v in ftp_base.proto_cmds.items() if k in COMMANDS}
            # A user name and password pair per connection; failed attempts slow down.
            max_login_attempts = 3
            auth_failed_timeout = 3
            permit_foreign_addresses = False
            permit_privileged_ports = False

            def __init__(self, conn, server, ioloop=None):
                self.counted = None  # the user whose sessions count this one
                self.uploads = {}  # partial path -> (folder, base)
                self.pending = None  # a finished transfer not yet taken
                self.pending_timer = None
                # Commands that were on their way before the client could have seen the transfer's answer.
                self.talked_early = False
                ftp_base.__init__(self, conn, server, ioloop)

            # -- logins: a short time to log in, a number of sessions a user
            def on_connect(self):
                service.unauthenticated[self] = True
                while len(service.unauthenticated) > MAX_UNAUTHENTICATED:
                    oldest, _ = service.unauthenticated.popitem(last=False)
                    oldest.respond("421 Log in took too long.")
                    oldest.close_when_done()
                self.ioloop.call_later(login_timeout, self.login_deadline, _errback=self.handle_error)

            def login_deadline(self):
                if not self.authenticated and not self._closed:
                    self.respond("421 Log in took too long.")
                    self.close_when_done()

            def handle_auth_success(self, home, password, msg_login):
                service.unauthenticated.pop(self, None)
                if service.sessions[self.username] >= max_user:
                    self.respond("421 Too many connections of this user.")
                    self.close_when_done()
                    return
                self.counted = self.username
                service.sessions[self.username] += 1
                ftp_base.handle_auth_success(self, home, password, msg_login)

            def ftp_USER(self, line):
                if self.authenticated:
                    self.respond("503 Already logged in.")
                    return
                return ftp_base.ftp_USER(self, line)

            def on_disconnect(self):
                service.unauthenticated.pop(self, None)
                if self.counted:
                    service.sessions[self.counted] -= 1
                    if service.sessions[self.counted] <= 0:
                        del service.sessions[self.counted]
                    self.counted = None
                # Leaving is no word that the transfer was whole (a QUIT sent
                # after the transfer's answer took it before this).
                self.settle_upload(talking=False)

            # -- uploads: into a hidden name, taken once known whole
            def ftp_STOR(self, file, mode="w"):
                home = user_home(service.root, self.username)
                rel = os.path.relpath(os.path.realpath(os.path.dirname(file)), os.path.realpath(home))
                folder = rel if rel in upload_dirs else None
                base, ext = os.path.splitext(os.path.basename(file))
                if folder is None or not NAME.match(base) or ext != KINDS[folder][1] or "a" in mode:
                    self.respond("553 Only NNNNNNNN%s files are taken here." % (KINDS[folder][1] if folder else ""))
                    return
                if self._restart_position:
                    self._restart_position = 0
                    self.respond("553 An upload starts at its first byte.")
                    return
                partial = os.path.join(os.path.dirname(file), ".%s%s.part-%s" % (base, ext, secrets.token_hex(8)))
                self.uploads[partial] = (folder, base)
                return ftp_base.ftp_STOR(self, partial, mode)

            def ftp_STOU(self, line):
                self.respond("502 STOU is not taken here.")

            def on_file_received(self, file):
                early = self.talked_early
                self.settle_upload(talking=True)
                self.talked_early = early
                if file in self.uploads:
                    self.pending = file
                    self.pending_timer = self.ioloop.call_later(UPLOAD_GRACE, self.settle_upload, True,
                                                                _errback=self.handle_error)

            def on_incomplete_file_received(self, file):
                folder, base = self.uploads.pop(file, ("?", os.path.basename(file)))
                log.warning("%s: %s/%s: upload broke off or was too large, removed", self.username, folder,
                            base + KINDS.get(folder, ("", "", ""))[1])
                remove_entry(file)

            def control_has_input(self):
                if self.ac_in_buffer:
                    return True
                try:
                    if hasattr(self.socket, "pending") and self.socket.pending():
                        return True
                    return bool(select.select([self.socket.fileno()], [], [], 0)[0])
                except (OSError, ValueError):
                    return True

            def pre_process_command(self, line, cmd, arg):
                # The client talks on after its transfer's answer: the transfer
                # was whole. An ABOR ends it unfinished.
                if self.pending is not None:
                    if cmd == "ABOR":
                        self.settle_upload(talking=False)
                    elif not self.talked_early:
                        self.settle_upload(talking=True)
                return ftp_base.pre_process_command(self, line, cmd, arg)

            def settle_upload(self, talking):
                """Takes the pending upload (the client talked on, or stayed)
                or removes it (the client vanished right after its data
                ended), unless its content shows it whole."""
                if self.pending is None:
                    return
                file, self.pending = self.pending, None
                self.talked_early = False
                if self.pending_timer is not None and not self.pending_timer.cancelled:
                    self.pending_timer.cancel()
                self.pending_timer = None
                folder, base = self.uploads.pop(file)
                # A project whose header tells its size is whole by that alone,
                # whatever the client said; other files by the client's word.
                whole = whole_sqlite(file) if KINDS[folder][1] == ".wqa" else None
                if whole or (whole is None and talking):
                    service.receive(self.username, folder, base, file)
                else:
                    log.warning("%s: %s/%s%s: %s, removed", self.username, folder, base, KINDS[folder][1],
                                "the project is shorter than its header says" if whole is False else
                                "the client left before its upload was known whole")
                    remove_entry(file)

            # -- deletes: session files only
            def ftp_DELE(self, path):
                base, ext = os.path.splitext(os.path.basename(path))
                if not NAME.match(base) or ext not in (".wqa", ".qrl", ".txt", ".prg") or os.path.isdir(path):
                    self.respond("550 Only session files are deleted here.")
                    return
                return ftp_base.ftp_DELE(self, path)

        limit = self.args.max_upload_mb * 1024 * 1024

        class Transfer(dtp_base):
            # An upload past the limit fails as a full disk would ("File too
            # large") and is removed: one client does not fill a shared host.
            def enable_receiving(self, type, cmd):
                dtp_base.enable_receiving(self, type, cmd)
                self.file_obj = LimitedFile(self.file_obj, limit)

            def handle_close(self):
                # Before the transfer's answer goes out: a client that cut its
                # data connection and talked at once (QUIT, NOOP or ABOR
                # already under way) says nothing of the transfer with those
                # words; its upload is taken only by the grace or its content.
                if self.receive and not self._closed:
                    self.cmd_channel.talked_early = self.cmd_channel.control_has_input()
                dtp_base.handle_close(self)

        if self.args.tls_cert:
            # FTPS (explicit AUTH TLS) on both channels: no password or
            # project crosses the network in the clear.
            Handler.certfile = self.args.tls_cert
            Handler.keyfile = self.args.tls_key
            Handler.tls_control_required = True
            Handler.tls_data_required = True
        Handler.dtp_handler = Transfer
        Handler.authorizer = Authorizer(self)
        Handler.passive_ports = self.args.passive_ports
        Handler.timeout = self.args.idle_timeout
        return Handler

    def serve(self):
        for d in (self.root, os.path.join(self.root, "ftp"), self.workroot):
            os.makedirs(d, mode=0o700, exist_ok=True)
        os.chmod(self.root, 0o700)
        # One service a root: a second one would take the first one's jobs.
        self.lockfile = open(os.path.join(self.root, "lock"), "a")
        try:
            fcntl.flock(self.lockfile, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            raise SystemExit("mzprocessd: another service runs on %s" % self.root)
        self.accounts = Accounts(self.args, self.root)
        users = self.accounts.names()
        if self.accounts.single:
            make_user_folders(self.root, users[0])
            adopt_old_layout(self.root, users[0])
        # Users with jobs or files here whose password file went are served no more, but their jobs are.
        users = sorted(set(users) | {u for u in os.listdir(self.workroot) if USER_NAME.match(u)})
        limit, self.ftp_connections, self.web_connections = descriptor_budget()
        log.info("descriptor limit %d: at most %d FTP connections%s", limit, self.ftp_connections,
                 ", %d web connections" % self.web_connections if self.args.web_port is not None else "")
        handler = self.handler_class()
        server = GuardedFTPServer((self.args.host, self.args.port), handler)
        server.service = self
        # Connections are counted by user once logged in (see the handler), not by address.
        server.max_cons = self.ftp_connections
        server.max_cons_per_ip = 0
        port = server.socket.getsockname()[1]

        web = None
        if self.args.web_port is not None:
            import mzweb  # beside this file; aiohttp only when the web front end is asked for
            web = mzweb.WebFrontEnd(self)
            web.start()
        self.requeue_left_over(users)
        threads = [threading.Thread(target=self.worker, daemon=True) for _ in range(self.args.workers)]
        for t in threads:
            t.start()
        ticker = threading.Thread(target=self.tick_queue, daemon=True)
        ticker.start()
        log.info("listening on %s port %d, %s, %d worker(s), budget %d s", self.args.host, port,
                 "user %s" % users[0] if self.accounts.single else "the users of %s" % self.accounts.folder,
                 self.args.workers, self.args.budget)
        if self.args.port_file:
            write_replace(self.args.port_file, "%d\n" % port, 0o644)

        def stop(signum, frame):
            self.stopping.set()

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)
        try:
            while not self.stopping.is_set():
                server.serve_forever(timeout=0.5, blocking=False, handle_exit=False)
                if self.args.parent_pid and os.getppid() != self.args.parent_pid:
                    log.info("the program that started the service has ended")
                    break
        finally:
            self.stopping.set()
            # The children first: a worker waits for its child.
            with self.lock:
                for child in list(self.children):
                    kill_child(child)
            server.close_all()
            if web:
                web.stop()
            for t in threads:
                t.join(timeout=10)
            if self.args.port_file:
                try:
                    os.remove(self.args.port_file)
                except OSError:
                    pass
            log.info("stopped")

    def tick_queue(self):
        while not self.stopping.wait(PROGRESS_PERIOD):
            self.show_queue()


class GuardedFTPServer(FTPServer):
    """An accept that fails for want of descriptors (or memory) costs the
    oldest connection not logged in and a moment's pause, never the
    listening socket: the service goes on serving."""
    _said = 0.0

    def handle_accept(self):
        try:
            return FTPServer.handle_accept(self)
        except OSError as e:
            if e.errno not in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                raise
            if time.monotonic() - self._said > 60:
                GuardedFTPServer._said = time.monotonic()
                log.warning("ftp: a connection not accepted: %s", e.strerror)
            if self.service.unauthenticated:
                oldest, _ = self.service.unauthenticated.popitem(last=False)
                oldest.close()
            time.sleep(0.05)


def scheduler_args(args):
    """mzprocess's options for the cluster the service's own settings name
    (never the uploaded project's)."""
    if args.scheduler != "slurm":
        return []
    out = ["--scheduler", "slurm", "--shared-dir", args.shared_dir]
    if args.partition:
        out += ["--partition", args.partition]
    if args.max_tasks:
        out += ["--max-tasks", str(args.max_tasks)]
    return out


def cancel_cluster_run(folder):
    """scancel of the Slurm jobs a run folder lists, then the folder goes."""
    try:
        with open(os.path.join(folder, "jobs"), encoding="utf-8") as f:
            ids = [line.split()[0] for line in f if line.split() and line.split()[0].isdigit()]
    except OSError:
        ids = []
    if ids:
        try:
            subprocess.run(["scancel"] + ids, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired) as e:
            log.warning("scancel %s: %s", " ".join(ids), e)
    shutil.rmtree(folder, ignore_errors=True)


def check_engine(args):
    cmd = [args.mzprocess, "--check-engine"] + (["--engine", args.engine] if args.engine else []) + scheduler_args(args)
    try:
        r = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as e:
        return 1, "mzprocess at %s does not run: %s" % (args.mzprocess, e)
    text = (r.stderr or r.stdout).decode("utf-8", "replace").strip()
    return r.returncode, text


def port_range(text):
    m = re.match(r"^(\d+)-(\d+)$", text)
    if not m or not 1024 <= int(m.group(1)) <= int(m.group(2)) <= 65535:
        raise argparse.ArgumentTypeError("FROM-TO with 1024 <= FROM <= TO <= 65535")
    return list(range(int(m.group(1)), int(m.group(2)) + 1))


def main():
    global _prctl
    p = argparse.ArgumentParser(description="The processing service of mzprocess: its FTP front end and, with --web-port, its web pages")
    p.add_argument("--root", required=True, help="folder of the FTP homes, the jobs and the log")
    p.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--port", type=int, default=0, help="FTP port (0: any free port)")
    p.add_argument("--passive-ports", type=port_range, default=None,
                   help="FROM-TO: the ports of passive data connections (default: any free port)")
    p.add_argument("--port-file", help="written with the port once the service listens")
    p.add_argument("--user", default="mzprocess", help="the one FTP user's name (without --users)")
    p.add_argument("--password-file", help="the one FTP user's password (default ROOT/password)")
    p.add_argument("--users", help="a folder with one file a user: its name the user's, its text the password")
    p.add_argument("--add-user", metavar="NAME",
                   help="with --users: draw a password for a new user, print it once and stop")
    p.add_argument("--set-password", metavar="NAME",
                   help="with --users: a new password for NAME (or a new user) from the standard input, then stop")
    p.add_argument("--mzprocess", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "mzprocess"))
    p.add_argument("--mzqc", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "mzqc"),
                   help="the data-quality program of the web front end's results")
    p.add_argument("--engine", help="the rnx2rtkp program mzprocess runs")
    p.add_argument("--jobs", type=int, default=0, help="threads of one mzprocess run (0: its default)")
    p.add_argument("--workers", type=int, default=1, help="projects processed at once")
    p.add_argument("--budget", type=int, default=3600, help="seconds of processing a project gets")
    p.add_argument("--hang-grace", type=int, default=120,
                   help="seconds mzprocess may run past its budget before it counts as hung")
    p.add_argument("--parent-pid", type=int, default=0,
                   help="stop when this process (the program that started the service) ends")
    p.add_argument("--max-upload-mb", type=int, default=2048,
                   help="largest upload in MiB (default 2048, the size limit of a project)")
    p.add_argument("--login-timeout", type=float, default=10,
                   help="seconds a connection has to log in (default 10)")
    p.add_argument("--idle-timeout", type=float, default=300,
                   help="seconds a logged-in connection may stay silent (default 300)")
    p.add_argument("--max-user-connections", type=int, default=16,
                   help="connections of one user at once (default 16)")
    p.add_argument("--tls-cert", help="certificate (PEM) for FTPS; with it, TLS is required")
    p.add_argument("--tls-key", help="private key (PEM) of --tls-cert, when not in the same file")
    p.add_argument("--log", help="the log file (default ROOT/service.log)")
    p.add_argument("--scheduler", choices=("local", "slurm"), default="local",
                   help="where the engine runs: this machine's workers (default) or a Slurm cluster")
    p.add_argument("--shared-dir", help="with --scheduler slurm: the folder every node sees at the same path")
    p.add_argument("--partition", help="with --scheduler slurm: the partition (default: the cluster's)")
    p.add_argument("--max-tasks", type=int, default=0,
                   help="with --scheduler slurm: tasks of one project running at once (0: as the cluster gives)")
    p.add_argument("--web-port", type=int, default=None,
                   help="serve the web front end on this port too (0: any free port; default: no web front end)")
    p.add_argument("--web-host", help="address of the web front end (default: that of --host)")
    p.add_argument("--web-port-file", help="written with the web front end's port once it listens")
    p.add_argument("--stations", help="the stations a web job may take as its base (default ROOT/stations)")
    p.add_argument("--unpack-budget-mb", type=int, default=4096,
                   help="what one web job may hold on disk unpacked, its upload and every layer of its archives "
                        "and packed files together, in MiB (default 4096)")
    p.add_argument("--max-upload-files", type=int, default=20,
                   help="files in one web upload, archive members counted (default 20)")
    p.add_argument("--max-web-jobs", type=int, default=100,
                   help="web jobs of one user waiting or running at once (default 100)")
    args = p.parse_args()
    if args.max_tasks < 0:
        p.error("--max-tasks takes 0 or more")
    if args.scheduler == "slurm" and not args.shared_dir:
        p.error("--scheduler slurm needs --shared-dir")
    if args.scheduler != "slurm" and (args.shared_dir or args.partition or args.max_tasks):
        p.error("--shared-dir, --partition and --max-tasks go with --scheduler slurm")
    if args.shared_dir:
        args.shared_dir = os.path.abspath(args.shared_dir)
    if args.workers < 1 or args.budget < 1 or args.jobs < 0 or args.hang_grace < 0 or args.max_upload_mb < 1 \
            or not 0 <= args.port <= 65535 or not 0 < args.login_timeout <= 3600 or not 0 < args.idle_timeout \
            or args.max_user_connections < 1 or args.budget > 30 * 86400 or args.max_upload_files < 1 \
            or args.max_web_jobs < 1 or (args.web_port is not None and not 0 <= args.web_port <= 65535) \
            or args.unpack_budget_mb < 1:
        p.error("--workers, --budget (to 2592000 s) and --max-user-connections take 1 or more, --jobs 0 or more, "
                "--port 0 to 65535, --login-timeout and --idle-timeout seconds above 0")
    if args.users and (args.password_file or args.user != "mzprocess"):
        p.error("--users or --user and --password-file: not both")
    if not USER_NAME.match(args.user):
        p.error("--user takes letters, digits, '.', '_' and '-', and no folder's name")
    if args.add_user or args.set_password:
        name = args.add_user or args.set_password
        if not args.users or not USER_NAME.match(name):
            p.error("--add-user and --set-password take NAME with --users DIR; a name of letters, digits, "
                    "'.', '_' and '-'")
        os.makedirs(args.users, mode=0o700, exist_ok=True)
        if args.add_user:
            password = secrets.token_urlsafe(18)
        else:
            password = sys.stdin.readline().strip()
            if len(password) < MIN_PASSWORD:
                print("mzprocessd: a password of %d characters or more is read from the standard input"
                      % MIN_PASSWORD, file=sys.stderr)
                return 2
        if not store_password(args.users, name, password, new=bool(args.add_user)):
            print("mzprocessd: %s exists already" % os.path.join(args.users, name), file=sys.stderr)
            return 2
        if args.add_user:
            # Shown once: the users folder keeps only its hash.
            print("user %s: password %s" % (name, password))
        else:
            print("user %s: password changed" % name)
        return 0

    try:
        _prctl = ctypes.CDLL(None, use_errno=True).prctl
    except (OSError, AttributeError):
        _prctl = None
    os.makedirs(args.root, mode=0o700, exist_ok=True)
    handler = logging.FileHandler(args.log or os.path.join(args.root, "service.log"), encoding="utf-8")
    handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(message)s"))
    logging.getLogger().addHandler(handler)
    log.setLevel(logging.INFO)
    # The FTP library's own lines: warnings and errors only (no per-poll noise).
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)

    rc, text = check_engine(args)
    if rc != 0:
        log.error("not started: %s", text)
        print("mzprocessd: not started: %s" % text, file=sys.stderr)
        return 4
    try:
        Service(args).serve()
    except SystemExit as e:
        log.error("not started: %s", e)
        print(e, file=sys.stderr)
        return 2
    except OSError as e:
        log.error("not started: %s", e)
        print("mzprocessd: not started: %s" % e, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
