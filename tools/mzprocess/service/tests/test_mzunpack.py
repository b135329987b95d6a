#!/usr/bin/python3
# The processing service's one unpacking budget for a web job, over loopback
# with the real mzprocess: an upload of archives inside an archive is
# unpacked layer by layer only while the budget lasts, and what passes it is
# refused by name in the job's message; mzprocess's temporary folder holds
# no more than the budget leaves it through the whole job.
#   test_mzunpack.py SERVICE_SCRIPT
import io
import os
import sys
import threading
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_mzweb as web_side  # noqa: E402  (takes the service script from the command line)

MIB = 1024 * 1024


def filler(size):
    """Text that packs little, as archives stuffed with data hold."""
    out, x = [], 1
    total = 0
    while total < size:
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        line = "%d\n" % x
        out.append(line)
        total += len(line)
    return "".join(out).encode()


def zipped(members):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
    return b.getvalue()


@unittest.skipUnless(os.access(web_side.REAL, os.X_OK), "no mzprocess beside the service")
class UnpackBudgetTest(web_side.WebFixture):
    extra = ("--unpack-budget-mb", "12")

    def before_start(self):
        # mzprocess's temporary folders in a folder of the test's own, looked at through the job
        self.temp = os.path.join(self.tmp.name, "mztemp")
        os.makedirs(self.temp)
        os.environ["MZ_TEMP_DIR"] = self.temp

    def tearDown(self):
        os.environ.pop("MZ_TEMP_DIR", None)
        super().tearDown()

    def test_archives_inside_an_archive_stop_at_the_budget_by_name(self):
        observation, navigation = web_side.ROVER
        with open(observation, "rb") as f:
            obs = f.read()
        with open(navigation, "rb") as f:
            nav = f.read()
        pad = filler(3 * MIB)
        # five archives in one, each the rover's files with 3 MiB beside them
        inner = [("day%d.zip" % i, zipped([("07590920.05o", obs), ("07590920.05n", nav), ("pad.bin", pad)]))
                 for i in range(1, 6)]
        outer = zipped(inner)
        peak = [0]
        done = threading.Event()

        def watch():
            while not done.is_set():
                total = 0
                for folder, _, names in os.walk(self.temp):
                    for n in names:
                        try:
                            total += os.lstat(os.path.join(folder, n)).st_size
                        except OSError:
                            pass
                peak[0] = max(peak[0], total)
                done.wait(0.005)

        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            alice = self.client()
            ident = alice.send([("days.zip", outer)])
            self.assertIsInstance(ident, str, getattr(ident, "text", ""))
            status = alice.wait_done(ident)
        finally:
            done.set()
            watcher.join()
        # the first archive unpacked while the budget lasted; the others refused, each by its name
        told = status.get("text", "")
        self.assertIn("day1.zip: zip archive, 3 files unpacked", told)
        for name, _ in inner[1:]:
            self.assertIn("%s: refused: its entries unpack to more than what is left of the job's unpacking budget"
                          % name, told)
        # what mzprocess unpacked stays within what the upload left of the 12 MiB
        self.assertLessEqual(peak[0], 12 * MIB, "mzprocess's temporary folder held %d bytes" % peak[0])
        self.assertGreater(peak[0], 2 * MIB, "nothing was unpacked")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
