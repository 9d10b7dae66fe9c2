"""Two machines sharing one FD disk: each occurrence runs exactly once across
them, over SMB 3.1.1 (Samba) and over NFSv4 (nfs-ganesha).

Two guests under qemu's software emulation boot Debian's kernel with an
initramfs of busybox and the built programs; they and the file servers live
in a network namespace of the test's own. On each disk two tasks per guest
(and, on the Samba disk, a task on the server's own directory) share one
event file and one semaphore directory. In each event round an event falls
due at the same moment for all of them: exactly one task runs it, the mark
(bytes 14-15 of its record) is the only change to the file, and no task
exits with 2. In each semaphore round an FD exit semaphore written on one
guest is taken by exactly one task and deleted.

The report (rounds, winners, exits with 2 and why, times, the guests' clock
offsets) is printed and written to report.txt in the test's folder."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
sys.path.insert(0, HERE)
from harness.programs import NATIVE, TOP, is_sanitized  # noqa: E402
from lab import image, network, rounds, servers  # noqa: E402
from lab.guest import Guest  # noqa: E402

FOLDER = os.path.abspath(os.environ.get("TARVIK_NETSHARE_DIR", os.path.join(TOP, "build", "default", "netshare")))
CACHE = os.path.abspath(os.environ.get("TARVIK_NETSHARE_CACHE", os.path.join(TOP, "build", "cache")))
EVENT_ROUNDS = int(os.environ.get("TARVIK_NETSHARE_ROUNDS", "8"))
SEMAPHORE_ROUNDS = 2
BOOT_SECONDS = 180


def setUpModule():
    for path in (NATIVE.tarvik, NATIVE.fixture):
        if not os.access(path, os.X_OK):
            raise unittest.SkipTest("not built: %s" % path)
    if is_sanitized(NATIVE.tarvik):
        raise unittest.SkipTest("sanitizer build: the guests carry the optimised programs only")
    missing = servers.missing_programs()
    if missing:
        raise unittest.SkipTest("not installed: %s (Debian packages qemu-system-x86, samba, nfs-ganesha, "
                                "nfs-ganesha-vfs)" % ", ".join(missing))
    if not os.access(image.BUSYBOX, os.X_OK):
        raise unittest.SkipTest("%s not found (Debian package busybox-static)" % image.BUSYBOX)
    reason = network.can_make_namespaces()
    if reason:
        raise unittest.SkipTest(reason)
    r = subprocess.run(["qemu-system-x86_64", "-version"], capture_output=True, text=True)
    if r.returncode != 0:
        raise unittest.SkipTest("qemu-system-x86_64 can't run here: %s" % r.stderr.strip())
    try:
        TwoMachines.kernel, TwoMachines.modules = image.unpack_kernel(image.kernel_package(CACHE),
                                                                      os.path.join(CACHE, "kernel"))
    except image.ImageError as e:
        raise unittest.SkipTest(str(e))


class TwoMachines(unittest.TestCase):
    report = []

    @classmethod
    def setUpClass(cls):
        cls.started = time.monotonic()
        shutil.rmtree(FOLDER, ignore_errors=True)
        os.makedirs(FOLDER)
        cls.cleanups = []
        try:
            cls.start_machines()
        except BaseException:
            cls.tear_down()
            raise

    @classmethod
    def start_machines(cls):
        initramfs = os.path.join(FOLDER, "initramfs.gz")
        image.build_initramfs(initramfs, cls.modules, NATIVE.tarvik, NATIVE.fixture)
        # The server's own task runs the program through a link beside its settings file.
        bin_dir = os.path.join(FOLDER, "bin")
        os.makedirs(bin_dir)
        cls.host_program = os.path.join(bin_dir, "tarvik")
        os.symlink(NATIVE.tarvik, cls.host_program)
        with open(os.path.join(bin_dir, "tarvik.CFG"), "w") as f:
            f.write("; the FD exit semaphores only\r\n")
        network.remove_stale("tarvik-netshare-")
        net = network.Network("tarvik-netshare-%d" % os.getpid(), 2)
        cls.cleanups.append(net.close)
        cls.net = net
        cls.guests = []
        for n, name in enumerate("ab"):
            g = Guest(net, name, net.taps[n], network.guest_address(n), cls.kernel, initramfs,
                      os.path.join(FOLDER, "console-%s.log" % name))
            cls.cleanups.append(g.stop)
            cls.guests.append(g)
        booted = time.monotonic()
        for g in cls.guests:
            g.boot(BOOT_SECONDS)
        cls.boot_time = time.monotonic() - booted

    @classmethod
    def tear_down(cls):
        for cleanup in reversed(cls.cleanups):
            try:
                cleanup()
            except Exception as e:
                print("teardown: %s" % e, file=sys.stderr)
        cls.cleanups = []

    @classmethod
    def tearDownClass(cls):
        cls.tear_down()
        lines = ["two machines: booted in %.1f s, whole test %.1f s" % (cls.boot_time, time.monotonic() - cls.started)]
        lines += cls.report
        text = "\n".join(lines) + "\n"
        with open(os.path.join(FOLDER, "report.txt"), "w") as f:
            f.write(text)
        print("\n" + text, file=sys.stderr)

    def round_set(self, kind, host_task, server_fails_reads=False):
        """`server_fails_reads`: the server answers reads with EIO while the
        tasks contend (nfs-ganesha 4.3 under the 6.1 client does), so a task
        can end with 2 honestly, after its report, and a round in which every
        task met them has no winner but leaves the file untouched (a restart
        runs the event). Never two winners, never a mark without a run."""
        share = os.path.join(FOLDER, "share-" + kind.name)
        os.makedirs(share)
        server = kind(self.net, os.path.join(FOLDER, kind.name), share)
        self.addCleanup(server.stop)
        disk = rounds.Disk(kind.name, share, self.guests, server, self.host_program if host_task else None)
        self.addCleanup(disk.unmount)
        began = time.monotonic()
        done = []
        for n in range(EVENT_ROUNDS):
            done.append(rounds.event_round(disk, n + 1))
        for n in range(SEMAPHORE_ROUNDS):
            done.append(rounds.semaphore_round(disk, n + 1, self.guests[n % len(self.guests)]))
        lines = rounds.report(done)
        lines.append("%s: %d rounds in %.1f s, tasks %s, %d exits with 2, %d rounds with one winner" % (
            kind.name, len(done), time.monotonic() - began, " ".join(disk.task_names()),
            sum(len(r.failures) for r in done), sum(len(r.winners) == 1 for r in done)))
        self.report.extend(lines)
        print("\n" + "\n".join(lines), file=sys.stderr)
        for r, line in zip(done, lines[1:]):
            with self.subTest(round="%s %s %d" % (r.disk, r.kind, r.number)):
                self.assertEqual(r.others, [], line)
                if server_fails_reads and not r.winners and r.kind == "event":
                    # Every task met the server's errors: nobody ran the
                    # event, and nobody marked it, so a restart runs it.
                    self.assertTrue(r.untouched, "no occurrence marked and not run: " + line)
                else:
                    self.assertEqual(len(r.winners), 1, line)
                    if r.kind == "event":
                        self.assertTrue(r.changed, "only bytes 14-15 of the record change: " + line)
                    else:
                        self.assertTrue(r.changed, "the event file stays as it is: " + line)
                        self.assertFalse(r.left, "the semaphore is deleted: " + line)
                if server_fails_reads:
                    # Only the reports of a server failing the reads, or of a
                    # conflict that outlasted the retry while it did.
                    honest = ("I/O error", "Access denied")
                    unexplained = [f for f in r.failures if not rounds.last_line(f.output).endswith(honest)]
                    self.assertEqual(unexplained, [], line)
                else:
                    self.assertEqual(r.failures, [], "no task exits with 2: " + line)

    def test_smb(self):
        self.round_set(servers.Samba, host_task=True)

    def test_nfs4(self):
        self.round_set(servers.Ganesha, host_task=False, server_fails_reads=True)


if __name__ == "__main__":
    unittest.main()
