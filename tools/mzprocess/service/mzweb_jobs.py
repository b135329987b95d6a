"""The web jobs of the processing service: a job sent from the web front
end (WebJob: its files, what the surveyor said of them, its status) and
how the service processes it (WebJobs, the service's part that runs
mzprocess on it: the project of its files, the antenna and the base's
position, the processing, the results by mzprocess --results, mzqc's data
quality and the pages of mzweb_results), with the stations the service
holds and the program's words put in the surveyor's.

The service (mzprocessd.Service) is a WebJobs: its queue, its child
processes and its cluster runs are the service's own."""
import gzip
import json
import logging
import math
import os
import re
import shutil
import subprocess
import threading
import time

import mzweb_results
from mzweb_files import remove_entry, write_replace

log = logging.getLogger("mzprocessd")

# Runs of a job that ended with the service before it is set aside.
MAX_RUNS = 2
# The work folder of a job sent from the web, and the name of a station the service holds.
WEB_WORK = re.compile(r"^web-[0-9a-f]{16}$")
STATION_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]{0,31}$")


def clock(seconds):
    seconds = int(seconds)
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def running_text(head, started, progress):
    """A running job's progress: its head line, the time it runs, mzprocess's last word."""
    try:
        with open(progress, encoding="utf-8", errors="replace") as f:
            last = f.read().strip()
    except OSError:
        last = ""
    return "%s; running %s\n%s" % (head, clock(time.time() - started), last)


def upload_paths(work, files, station_files):
    """Where a web job's uploaded files lie: each in its folder under the
    user's name, or as upload-N (a job an earlier service left, or a name one
    of the station's files has: the account tells files apart by name)."""
    station = {os.path.basename(p) for p in station_files}
    paths = []
    for f in files:
        folder = os.path.join(work, "files")
        path = os.path.join(folder, *f["file"].split("/")) if f.get("file") else os.path.join(folder, f["stored"])
        if os.path.basename(path) in station:
            moved = os.path.join(os.path.dirname(path), f["stored"])
            if os.path.exists(path):  # moved already by an earlier run of the job
                os.replace(path, moved)
            path = moved
        paths.append(path)
    return paths


class CountedRuns:
    """The runs of a job (its work folder's file "runs"), FTP or web."""

    # Each run is counted before it starts: a job that ended with the service
    # more than once is not run again.
    def runs(self):
        try:
            with open(os.path.join(self.work, "runs"), encoding="utf-8") as f:
                return int(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0

    def count_run(self):
        write_replace(os.path.join(self.work, "runs"), "%d\n" % (self.runs() + 1))


class WebJob(CountedRuns):
    """A job sent from the web front end: the receiver files of one upload
    (under names of the service's own: a client's file name is never a
    path), what the surveyor said of them (job.json), processed in the same
    queue as the FTP jobs. Its work folder is work/USER/web-ID; what the
    user sees is web/USER/ID/ (status.json, then result/)."""

    def __init__(self, service, user, ident):
        self.service = service
        self.user = user
        self.base = ident
        self.work = os.path.join(service.workroot, user, "web-" + ident)
        self.state_dir = web_job_dir(service.root, user, ident)
        self.queued_at = time.time()
        self.started = False
        self.lock = threading.Lock()

    @property
    def label(self):
        return "%s: web/%s" % (self.user, self.base)

    def settings(self):
        with open(os.path.join(self.work, "job.json"), encoding="utf-8") as f:
            return json.load(f)

    def publish_progress(self, text, queued=False, ahead=0, state=None):
        with self.lock:
            if queued and self.started:
                return
            status = {"state": state or ("queued" if queued else "running"), "text": text.rstrip("\n"),
                      "ahead": ahead if queued else 0, "queued_at": self.queued_at, "updated": time.time()}
            try:
                write_replace(os.path.join(self.state_dir, "status.json"), json.dumps(status) + "\n")
            except OSError as e:
                log.warning("%s: status not written: %s", self.label, e)


# The program's words for its project settings and options, as a surveyor on
# the web pages reads them (who sets neither).
USER_WORDS = [
    (re.compile(r" ?\(the project's Max epoch gap and Min recordset size\)"),
     " (spans too short for the processing to take, between gaps in the data)"),
    (re.compile(r" ?\(the project's Min recordset size\)"), " (too few epochs for the processing to take)"),
    (re.compile(r"receiver number '([^']*)' tells no receiver apart"),
     r"its header's receiver number ('\1') does not tell the two receivers apart, so it counts as a receiver of its own"),
    (re.compile(r" ?\(the project's or those given with --products\)"), " (none of the orbit files sent with it)"),
    (re.compile(r"mzprocess could not start: "), "the processing could not start: "),
    (re.compile(r" ?\(?--[a-z][a-z-]+\)?"), ""),
]


def in_user_words(text):
    for pattern, words in USER_WORDS:
        text = pattern.sub(words, text)
    return text


def web_job_dir(root, user, ident):
    return os.path.join(root, "web", user, ident)


def station_list(folder):
    """The stations the service holds: folder/NAME/ with a file "position"
    (earth-centred X Y Z in metres, ITRF) and the station's receiver files."""
    stations = {}
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return stations
    for name in names:
        path = os.path.join(folder, name)
        if not STATION_NAME.match(name) or not os.path.isdir(path):
            continue
        try:
            with open(os.path.join(path, "position"), encoding="utf-8") as f:
                xyz = [float(v) for v in f.read().split()[:3]]
            if len(xyz) != 3 or not 6.0e6 < math.sqrt(sum(v * v for v in xyz)) < 7.0e6:
                raise ValueError("not an earth-centred position")
        except (OSError, ValueError) as e:
            log.warning("station %s left out: %s", name, e)
            continue
        files = [os.path.join(path, f) for f in sorted(os.listdir(path))
                 if f != "position" and not f.startswith(".") and os.path.isfile(os.path.join(path, f))]
        stations[name] = {"position": xyz, "files": files}
    return stations


# Whether mzprocess positions a receiver alone (projects of one receiver, by
# the own engine's precise point positioning), asked once.
_ppp_known = {}


def engine_has_ppp(mzprocess):
    if mzprocess not in _ppp_known:
        try:
            r = subprocess.run([mzprocess, "--check-engine", "--engine-kind", "ppp"], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=120)
            _ppp_known[mzprocess] = r.returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            _ppp_known[mzprocess] = False
    return _ppp_known[mzprocess]


def is_precise_product(path, account_line):
    """Whether an uploaded file is a precise product for PPP: SP3 orbits or a
    clock file as the import called them, or an ANTEX file (plain or gzipped)."""
    if "precise orbits" in account_line or "precise clocks" in account_line:
        return True
    try:
        with open(path, "rb") as f:
            head = f.read(2)
        opener = gzip.open if head == b"\x1f\x8b" else open
        with opener(path, "rb") as f:
            first = f.readline(200)
    except (OSError, EOFError, gzip.BadGzipFile):
        return False
    return b"ANTEX VERSION / SYST" in first


class WebJobs:
    """The service's processing of web jobs (a part of mzprocessd.Service)."""

    def station_names(self):
        return sorted(station_list(self.stations))

    def receive_web(self, user, ident):
        """Queues a web job whose work folder (files/ and job.json) is whole."""
        job = WebJob(self, user, ident)
        os.makedirs(job.state_dir, mode=0o700, exist_ok=True)
        log.info("%s: received from the web, queued", job.label)
        self.enqueue(job)
        return job

    def requeue_web(self, user, entry):
        ident = entry[len("web-"):]
        job = WebJob(self, user, ident)
        if not os.path.isfile(os.path.join(job.work, "job.json")) or \
                os.path.isdir(os.path.join(job.state_dir, "result")):
            shutil.rmtree(job.work, ignore_errors=True)
        elif job.runs() >= MAX_RUNS:
            self.web_failed(job, "the job was being processed when the service stopped, %d times; it was set aside"
                            % job.runs(), keep=True)
        else:
            os.makedirs(job.state_dir, mode=0o700, exist_ok=True)
            log.info("%s: queued again after a restart", job.label)
            self.enqueue(job)

    def web_failed(self, job, reason, keep=False):
        reason = in_user_words(reason)
        job.publish_progress("Not processed: %s" % reason, state="failed")
        log.warning("%s: not processed: %s", job.label, reason)
        if keep:
            aside = os.path.join(self.root, "aside", job.user)
            os.makedirs(aside, mode=0o700, exist_ok=True)
            os.replace(job.work, os.path.join(aside, "%s-%s" % (os.path.basename(job.work),
                                                               time.strftime("%Y%m%d%H%M%S"))))
        else:
            shutil.rmtree(job.work, ignore_errors=True)

    def web_step(self, job, cmd, deadline, what, on_tick=None):
        """One mzprocess run of a web job: None when it went well, else why not."""
        job.last_run = None
        r = self.run_child(cmd, deadline, on_tick)
        if r.state == "ended" and r.returncode == 0:
            job.last_run = r
            return None
        if r.state == "stopped":
            return "stopped"
        if r.state == "unstarted":
            return "%s: mzprocess could not start: %s" % (what, r.why)
        if r.state == "overran":
            return "%s did not finish in time and was stopped" % what
        job.last_run = r
        return "%s failed: %s" % (what, r.last_error() or "exit %s" % r.returncode)

    def unpack_budget_left(self, uploads):
        """What the job's unpacking budget leaves mzprocess: the budget less
        what the upload and its archives' members hold on disk, so that an
        archive of archives never unpacks to more than the budget in all."""
        held = 0
        for path in uploads:
            try:
                held += os.lstat(path).st_size
            except OSError:
                pass
        return max(0, self.args.unpack_budget_mb * 1024 * 1024 - held)

    def process_web(self, job):
        try:
            settings = job.settings()
        except (OSError, ValueError) as e:
            self.web_failed(job, "its settings cannot be read: %s" % e)
            return
        job.count_run()
        started = time.time()
        deadline = started + self.args.budget + self.args.hang_grace
        station = None
        kind = settings.get("kind", "baseline")
        if kind == "ppp":
            if not engine_has_ppp(self.args.mzprocess):
                self.web_failed(job, "PPP is not available on this service: it does not position a receiver "
                                "alone; choose a baseline to one of its stations")
                return
        elif kind == "baseline":
            station = station_list(self.stations).get(settings.get("station", ""))
            if station is None:
                self.web_failed(job, "the station %s is not held by this service" % settings.get("station", ""))
                return
        uploads = upload_paths(job.work, settings["files"], station["files"] if station else [])
        for stale in ("in.wqa", "out.wqa", "result", "progress.txt"):
            remove_entry(os.path.join(job.work, stale))
        project, out = os.path.join(job.work, "in.wqa"), os.path.join(job.work, "out.wqa")
        job.publish_progress("Reading the files")
        # The base's files first: a vector runs from the receiver read first.
        if kind == "base":
            first = [p for f, p in zip(settings["files"], uploads) if f["name"] == settings.get("base_file")]
            ordered = first + [p for p in uploads if p not in first]
        else:
            ordered = uploads
        why = self.web_step(job, [self.args.mzprocess, "--new", project] + (station["files"] if station else []) +
                            ordered + ["--unpack-budget", str(self.unpack_budget_left(ordered))], deadline,
                            "reading the files")
        if why == "stopped":
            return
        if why and (job.last_run is None or job.last_run.returncode != 5):
            self.web_failed(job, why)
            return
        account = job.last_run.stdout.decode("utf-8", "replace").splitlines()
        # The account names a file by the name it has in the project.
        stored = {os.path.basename(path): f["name"] for f, path in zip(settings["files"], uploads)}
        receivers = list(dict.fromkeys(line.split(":", 1)[0] for line in account if ": record set " in line))
        mine = [name for name in receivers if name in stored]
        if not mine:
            self.web_failed(job, "no receiver file among the files sent (%s)" % in_user_words(
                "; ".join(stored.get(line.split(":", 1)[0], "?") + ":" + line.split(":", 1)[1]
                          for line in account if line.split(":", 1)[0] in stored) or "nothing read"))
            return
        # What each kind of job measures: one receiver file, from a station,
        # from a base sent beside it, or alone.
        base_name = None
        if kind == "base":
            base_name = next((n for n in mine if stored[n] == settings.get("base_file")), None)
            if base_name is None:
                self.web_failed(job, "the base %s is no receiver file of those sent (receiver files: %s)"
                                % (settings.get("base_file", ""), ", ".join(stored[n] for n in mine)))
                return
        rovers = [n for n in mine if n != base_name]
        if len(rovers) != 1:
            what = {"ppp": "PPP positions one receiver file a job",
                    "base": "a baseline from a base you sent measures one receiver file besides the base",
                    "baseline": "a baseline from a station measures one receiver file a job"}[kind]
            names = [stored[n] for n in rovers]
            self.web_failed(job, "%s: %s; send each in a job of its own" % (
                what, "the receiver files %s and %s were sent" % (", ".join(names[:-1]), names[-1]) if names else
                "no receiver file but the base was sent"))
            return
        mine = rovers
        for name in mine:
            # An antenna the surveyor could not name is the program's unknown type: no calibration, no offsets.
            cmd = [self.args.mzprocess, "--set-site", project, name, "--antenna",
                   "-Unknown-" if settings.get("antenna_unknown") else settings["antenna"],
                   "%.4f" % settings["height"], settings["measure"]]
            why = self.web_step(job, cmd, deadline, "setting the antenna")
            if why:
                return None if why == "stopped" else self.web_failed(job, why)
        held = [(name, station["position"]) for name in receivers if name not in stored] if station else \
            [(base_name, settings["base_position"])] if base_name else []
        for name, position in held:
            cmd = [self.args.mzprocess, "--set-site", project, name, "--position"] + ["%.4f" % v for v in position]
            why = self.web_step(job, cmd, deadline, "setting the base's position")
            if why:
                return None if why == "stopped" else self.web_failed(job, why)
        if station:
            settings["base_position"] = station["position"]
        if station and not held:
            self.web_failed(job, "the station %s's files gave no receiver for the day's data" % settings.get("station"))
            return
        progress = os.path.join(job.work, "progress.txt")
        head = "Processing, started %s" % time.strftime("%H:%M:%S")

        def tick():
            job.publish_progress(running_text(head, started, progress))

        job.publish_progress(head)
        cmd = [self.args.mzprocess, project, out, "--progress", progress, "--budget", str(self.args.budget)]
        lines = {line.split(":", 1)[0]: line for line in account}
        products = [path for path in uploads if os.path.basename(path) not in receivers
                    and is_precise_product(path, lines.get(os.path.basename(path), ""))]
        if kind == "ppp":
            # The orbits, clocks and antenna calibrations uploaded beside the receiver file.
            for path in products:
                cmd += ["--products", path]
            settings["products"] = [stored.get(os.path.basename(p), os.path.basename(p)) for p in products]
        if self.args.jobs:
            cmd += ["--jobs", str(self.args.jobs)]
        if self.args.engine:
            cmd += ["--engine", self.args.engine]
        cmd += self.cluster_args(job)
        why = self.web_step(job, cmd, deadline, "processing", tick)
        if why != "stopped":
            self.drop_cluster_run(job)
        if why:
            return None if why == "stopped" else self.web_failed(job, in_user_words(why))
        summary = in_user_words(job.last_run.summary())
        result = os.path.join(job.work, "result")
        os.makedirs(result, mode=0o700)
        job.publish_progress("%s\nWriting the results" % head)
        # mzprocess names the files as they were sent, in the results and in
        # the project given out (no folder of the service in it).
        cmd = mzweb_results.results_command(self.args.mzprocess, result, out, settings.get("system"), stored)
        why = self.web_step(job, cmd, deadline, "writing the results")
        if why:
            return None if why == "stopped" else self.web_failed(job, why)
        results = mzweb_results.read_results(result)
        site = next((s for s in results.get("sites", []) if s.get("project_file") in mine and s.get("processed")), None)
        if site is None:
            self.web_failed(job, "the file gave no solution: %s" % (summary or "nothing processed"))
            return
        # The data quality of the receiver files (the navigation files beside
        # them give the completeness), never of orbits, clocks or biases.
        observed = [path for path in uploads if os.path.basename(path) in receivers or
                    ": navigation" in lines.get(os.path.basename(path), "")]
        station_files = [path for path in (station["files"] if station else []) if os.path.basename(path) in receivers
                         or ": navigation" in lines.get(os.path.basename(path), "")]
        r = self.run_child([self.args.mzqc] + observed + station_files, deadline)
        quality = r.stdout.decode("utf-8", "replace") if r.state == "ended" and r.returncode == 0 else ""
        if not quality:
            log.warning("%s: no data quality: %s", job.label, r.last_error() or r.why or r.state)
        write_replace(os.path.join(result, "quality.txt"), quality)
        write_replace(os.path.join(result, "summary.txt"), summary + "\n")
        mzweb_results.write_pages(dict(settings, shown=stored), result, site, results, summary, quality)
        os.replace(result, os.path.join(job.state_dir, "result"))
        job.publish_progress("Done in %s: %s" % (clock(time.time() - started), summary or "processed"), state="done")
        log.info("%s: processed in %s: %s", job.label, clock(time.time() - started), summary)
        shutil.rmtree(job.work, ignore_errors=True)
