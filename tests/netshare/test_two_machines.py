"""Machines sharing one FD disk: each occurrence runs exactly once across
them, over SMB 3.1.1 (Samba with the README's settings, and with Samba's and
cifs's defaults for leases) and over NFSv4.2 (nfs-ganesha in user space, and
the kernel's own server).

Client guests (four, or TARVIK_NETSHARE_GUESTS) and a server guest under
qemu's software emulation boot Debian's kernel with an initramfs of busybox
and the built programs; they and the host's file servers live in a network
namespace of the test's own. Every machine has its own host name and NFSv4
client identity. On each disk two tasks per client share one event file and
one semaphore directory, with a task on the server's own directory where
the server can have one (the host's for Samba, the server guest's for the
kernel's NFS server; nfs-ganesha does not see changes made behind its back).

In each event round an event falls due on every disk (a few seconds apart):
exactly one task runs it (on the disk of Samba's lease defaults, which the
README rules out for a disk with a task on the server and whose rounds are
a measurement by hand, a second run by the server's task, an exit with 2
after "Access denied" and a task still held in its open at the round's end
are counted, not failed), within a second of the due moment, the mark
(bytes 14-15 of its record) is the only change to the file, no task exits
with 2, and every task's loop lived through the round. The machines' clocks
are set apart by a swept amount each round, so that the critical sections of
every pair of machines meet in some rounds. In each semaphore round an FD
exit semaphore is made at the moment the tasks scan (swept about it) and
taken by exactly one task, which deletes it.

The report (rounds, winners, lateness, exits with 2 and why, clock offsets,
the sweep's seed) is printed and written to report.txt in the test's
folder."""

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
LAB_CLOCK = os.environ.get("TARVIK_LAB_CLOCK", os.path.join(TOP, "build", "default", "tests", "netshare",
                                                            "tarvik-lab-clock"))
EVENT_ROUNDS = int(os.environ.get("TARVIK_NETSHARE_ROUNDS", "12"))
SEMAPHORE_ROUNDS = int(os.environ.get("TARVIK_NETSHARE_SEMAPHORE_ROUNDS", "4"))
CLIENTS = int(os.environ.get("TARVIK_NETSHARE_GUESTS", "4"))
# Of the time and the process, so that runs started at once sweep apart.
SEED = int(os.environ.get("TARVIK_NETSHARE_SEED", str((int(time.time()) * 31 + os.getpid()) % 100000)))
# The clocks' sweep: each machine within this many seconds of the host's.
SWEEP = float(os.environ.get("TARVIK_NETSHARE_SWEEP_MS", "15")) / 1000
# The disks, by their servers' names: four by default; smbd-kernel-oplocks
# (Samba's defaults with kernel oplocks) for a measurement by hand.
DISKS = os.environ.get("TARVIK_NETSHARE_DISKS", "smbd,smbd-defaults,ganesha,knfsd").split(",")
# The disks the rounds run on. Samba's lease defaults, which the README rules
# out where a task runs on the server, are a measurement by hand: there an
# event can run twice, and with eight client tasks an open can hang in the
# client for over a minute, past any kill, while leases are broken. Its
# mount is still there for --check.
ROUNDS_ON = os.environ.get("TARVIK_NETSHARE_ROUNDS_ON", "smbd,ganesha,knfsd").split(",")
# How far a clock may stand from the sweep's wish (the measure's error).
CLOCK_TOLERANCE = 0.005
# The semaphore's arrival about the tasks' scan.
SKEWS = (-0.020, 0.060)
BOOT_SECONDS = 240


def setUpModule():
    for path in (NATIVE.tarvik, NATIVE.fixture, LAB_CLOCK):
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
        Machines.kernel, Machines.modules = image.unpack_kernel(image.kernel_package(CACHE),
                                                                os.path.join(CACHE, "kernel"))
        Machines.nfs_server = image.unpack_nfs_server(CACHE)
    except image.ImageError as e:
        raise unittest.SkipTest(str(e))


class Machines(unittest.TestCase):
    report = []

    @classmethod
    def setUpClass(cls):
        cls.started = time.monotonic()
        cls.boot_time = 0.0
        shutil.rmtree(FOLDER, ignore_errors=True)
        os.makedirs(FOLDER)
        cls.cleanups = []
        try:
            cls.start_machines()
            cls.start_disks()
        except BaseException:
            cls.tear_down()
            raise

    @classmethod
    def start_machines(cls):
        initramfs = os.path.join(FOLDER, "initramfs.gz")
        image.build_initramfs(initramfs, cls.modules, NATIVE.tarvik, NATIVE.fixture, LAB_CLOCK, cls.nfs_server)
        # The server's own task runs the program through a link beside its settings file.
        bin_dir = os.path.join(FOLDER, "bin")
        os.makedirs(bin_dir)
        cls.host_program = os.path.join(bin_dir, "tarvik")
        os.symlink(NATIVE.tarvik, cls.host_program)
        with open(os.path.join(bin_dir, "tarvik.CFG"), "w") as f:
            f.write("; the FD exit semaphores only\r\n")
        network.remove_stale("tarvik-netshare-")
        names = "abcdefgh"[:CLIENTS] + "k"
        net = network.Network(network.own_name("tarvik-netshare-"), len(names))
        cls.cleanups.append(net.close)
        cls.net = net
        machines = []
        for n, name in enumerate(names):
            g = Guest(net, name, net.taps[n], network.guest_address(n), cls.kernel, initramfs,
                      os.path.join(FOLDER, "console-%s.log" % name))
            cls.cleanups.append(g.stop)
            machines.append(g)
        booted = time.monotonic()
        for g in machines:
            g.boot(BOOT_SECONDS)
        cls.boot_time = time.monotonic() - booted
        for g in machines:
            g.align_clock()
        cls.clients, cls.server_guest = machines[:-1], machines[-1]
        cls.machines = machines

    @classmethod
    def start_disks(cls):
        """The four disks, each with its server and its tasks."""
        cls.disks = []
        for kind in (servers.Samba, servers.SambaDefaults, servers.SambaKernelOplocks, servers.Ganesha):
            if kind.name not in DISKS:
                continue
            share = os.path.join(FOLDER, "share-" + kind.name)
            os.makedirs(share)
            server = kind(cls.net, os.path.join(FOLDER, kind.name), share)
            cls.cleanups.append(server.stop)
            on_server = kind is not servers.Ganesha
            disk = rounds.Disk(kind.name, server, cls.clients, host_program=cls.host_program if on_server else None)
            cls.cleanups.append(disk.unmount)
            cls.disks.append(disk)
        if servers.KernelNfs.name in DISKS:
            kernel = servers.KernelNfs(cls.server_guest)
            disk = rounds.Disk(kernel.name, kernel, cls.clients, server_task=True)
            cls.cleanups.append(disk.unmount)
            cls.disks.append(disk)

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
        lines = ["machines: %d clients and a server guest, booted in %.1f s, whole test %.1f s, sweep seed %d" % (
            CLIENTS, cls.boot_time, time.monotonic() - cls.started, SEED)]
        lines += cls.report
        text = "\n".join(lines) + "\n"
        with open(os.path.join(FOLDER, "report.txt"), "w") as f:
            f.write(text)
        print("\n" + text, file=sys.stderr)

    def test_check_sees_the_mounts(self):
        """tarvik --check on a client, against each disk's mount as the
        kernel shows it: the lease warning where the client asks for leases,
        none where it mounts with nolease or over NFS; the NFSv4 identity
        warning only while the machine has an unnamed host's default."""
        lease = "may keep its locks to itself under a lease"
        unnamed = "NFSv4 client identity is an unnamed host's"
        g = self.clients[0]

        def check(disk):
            return g.run("FD='C:\\FD' TASK=1 TARVIK_DRIVE_C=%s /opt/tarvik/tarvik --check 2>&1" % disk.mount_point,
                         check=False)

        for disk in self.disks:
            with self.subTest(disk=disk.name):
                disk.write_events([rounds.Event("X", hour=12, minute=0, errorlevel=90)])
                out = check(disk)
                self.assertIn("C:\\FD\\EVENT1.FD", out)
                self.assertEqual(lease in out, getattr(disk.server, "leases", False), out)
                self.assertNotIn(unnamed, out)
        nfs = [d for d in self.disks if d.server.name in ("ganesha", "knfsd")]
        if nfs:
            # The default of a machine with no name: the mount's client
            # keeps its own identity, only the check's view changes.
            g.run("hostname '(none)' && echo > /sys/module/nfs/parameters/nfs4_unique_id")
            try:
                self.assertIn(unnamed, check(nfs[0]))
            finally:
                g.run("hostname lab-%s && echo tarvik-lab-lab-%s > /sys/module/nfs/parameters/nfs4_unique_id" % (
                    g.name, g.name))

    def set_clocks(self, wanted):
        """The machines' clocks as the sweep asks, or the test fails as the
        rig's: a round on clocks set wrong would blame the program."""
        measured = rounds.set_offsets(self.machines, wanted)
        wrong = {k: v for k, v in measured.items() if abs(v - wanted.get(k, 0.0)) > CLOCK_TOLERANCE}
        self.assertEqual(wrong, {}, "clocks not set as the sweep asks %s" % wanted)
        return measured

    def test_rounds(self):
        disks = [d for d in self.disks if d.name in ROUNDS_ON]
        names = [g.name for g in self.machines]
        offsets = rounds.sweep(names, EVENT_ROUNDS + SEMAPHORE_ROUNDS, SWEEP, SEED)
        began = time.monotonic()
        done = []
        for n in range(EVENT_ROUNDS):
            measured = self.set_clocks(offsets[n])
            done += rounds.event_round(disks, n + 1, measured)
        for n in range(SEMAPHORE_ROUNDS):
            measured = self.set_clocks(offsets[EVENT_ROUNDS + n])
            low, high = SKEWS
            skew = low + (high - low) * n / max(1, SEMAPHORE_ROUNDS - 1)
            writer = self.clients[n % len(self.clients)]
            done += rounds.semaphore_round(disks, n + 1, writer, measured, skew)
        done.sort(key=lambda r: (r.disk, r.kind, r.number))
        lines = rounds.report(done)
        for disk in disks:
            mine = [r for r in done if r.disk == disk.name]
            lines.append("%s: %d rounds, tasks %s, %d exits with 2, %d rounds with one winner, %d run twice" % (
                disk.name, len(mine), " ".join(disk.task_names()), sum(len(r.failures) for r in mine),
                sum(len(r.winners) == 1 for r in mine), sum(len(r.winners) > 1 for r in mine)))
        lines.append("rounds took %.1f s" % (time.monotonic() - began))
        self.report.extend(lines)
        for r, line in zip(done, lines[1:]):
            with self.subTest(round="%s %s %d" % (r.disk, r.kind, r.number)):
                if r.disk == servers.SambaDefaults.name and r.kind == "event":
                    # Samba's lease defaults with a task on the server's own
                    # disk, which the README rules out: a client that holds a
                    # lease keeps its locks from the server's task, and both
                    # can run an occurrence. Measured here, not promised: the
                    # second run is only ever the server's task's.
                    # Lease breaks among many clients can also hold the
                    # file past the 2 s retry: "Access denied", and exit 2.
                    self.assertIn(len(r.winners), (1, 2), "one winner, or two: " + line)
                    if len(r.winners) == 2:
                        self.assertIn("server", [w.task for w in r.winners], "a client and the server: " + line)
                    # A task may also still be waiting for its open when the
                    # round ends.
                    unexplained = [f for f in r.failures if not rounds.last_line(f.output).endswith("Access denied")]
                    self.assertEqual(unexplained, [], "no exit with 2 but for a file held: " + line)
                else:
                    self.assertEqual(len(r.winners), 1, "exactly one winner: " + line)
                    self.assertEqual(r.failures, [], "no task exits with 2: " + line)
                    self.assertEqual(r.held(), [], "no task held: " + line)
                self.assertEqual(r.others, [], "no other exit: " + line)
                self.assertEqual(r.dead(), [], "every loop lived through the round: " + line)
                if r.kind == "event":
                    self.assertTrue(r.changed, "only bytes 14-15 of the record change: " + line)
                    self.assertLessEqual(r.lateness, rounds.LATE, "run within a second of the due moment: " + line)
                else:
                    self.assertTrue(r.changed, "the event file stays as it is: " + line)
                    self.assertFalse(r.left, "the semaphore is deleted: " + line)


if __name__ == "__main__":
    unittest.main()
