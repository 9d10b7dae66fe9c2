"""One guest machine under qemu's software emulation, its console on the
first serial port, driven by the host: each command is a line for the
guest's shell, answered by its output and a numbered end mark with the exit
status. The guest's clock is set from the host and its offset measured, since
an emulated machine's clock starts from its emulated RTC."""

import os
import re
import subprocess
import threading
import time

from lab.processes import detached, stop


class GuestError(Exception):
    pass


class Guest:
    def __init__(self, network, name, tap, address, kernel, initramfs, log):
        self.name, self.address = name, address
        self.offset = 0.0  # the clock's offset from the host's, as last measured
        self.buffer = b""
        self.arrivals = []  # (end of a piece of output, when it came)
        self.lock = threading.Condition()
        self.count = 0
        self.log = open(log, "wb")
        mac = "52:54:00:23:00:%02x" % (int(address.rsplit(".", 1)[1]))
        argv = ["qemu-system-x86_64", "-accel", "tcg", "-m", "384", "-smp", "1", "-nodefaults", "-no-user-config",
                "-display", "none", "-serial", "stdio", "-monitor", "none", "-no-reboot",
                "-kernel", kernel, "-initrd", initramfs,
                "-append", "console=ttyS0 panic=-1 quiet loglevel=1 tarvik.ip=%s tarvik.host=lab-%s" % (address, name),
                "-netdev", "tap,id=n0,ifname=%s,script=no,downscript=no" % tap,
                "-device", "virtio-net-pci,netdev=n0,mac=%s" % mac]
        self.process = subprocess.Popen(network.command(argv), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, preexec_fn=detached)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            data = os.read(self.process.stdout.fileno(), 65536)
            with self.lock:
                if not data:
                    self.buffer += b"\n[console closed]\n"
                    self.lock.notify_all()
                    return
                self.buffer += data
                self.arrivals.append((len(self.buffer), time.time()))
                self.log.write(data)
                self.log.flush()
                self.lock.notify_all()

    def wait_for(self, pattern, timeout, start=0):
        """The match of `pattern` (bytes) in the console's output from
        `start` on."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                m = re.compile(pattern).search(self.buffer, start)
                if m:
                    return m
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    tail = self.buffer[-800:].decode(errors="replace")
                    raise GuestError("%s: no %r within %d s (console ends: %s)" % (self.name, pattern, timeout, tail))
                self.lock.wait(min(left, 0.5))

    def boot(self, timeout):
        """Waits for the guest's shell: input that comes before it reads
        the console is lost, so it is asked until it answers."""
        deadline = time.monotonic() + timeout
        self.wait_for(rb"guest \S+ \S+ ready", timeout)
        while True:
            n, start = self.send("true")
            try:
                self.wait_for(rb"@@%d@@ 0" % n, min(2, max(0.1, deadline - time.monotonic())), start)
                return
            except GuestError:
                if time.monotonic() > deadline:
                    raise

    def send(self, command):
        """Sends one command line; the number of its end mark, and where its
        output starts."""
        with self.lock:
            self.count += 1
            n, start = self.count, len(self.buffer)
            self.process.stdin.write(('%s\necho "@@%d@@ $?"\n' % (command, n)).encode())
            self.process.stdin.flush()
        return n, start

    def run(self, command, timeout=30, check=True):
        """The output of `command` in the guest's shell (end mark taken off)."""
        n, start = self.send(command)
        m = self.wait_for(rb"@@%d@@ (\d+)" % n, timeout, start)
        output = self.buffer[start:m.start()].decode(errors="replace").replace("\r", "")
        if check and m.group(1) != b"0":
            raise GuestError("%s: %s ended with %s: %s" % (self.name, command, m.group(1).decode(), output))
        return output

    def _clock_once(self):
        n, start = self.send("adjtimex")
        m = self.wait_for(rb"tv_usec:\s*(\d+)", 30, start)
        with self.lock:
            arrived = next(t for end, t in self.arrivals if end >= m.end())
        sec = re.compile(rb"tv_sec:\s*(\d+)").search(self.buffer, start)
        self.wait_for(rb"@@%d@@ 0" % n, 30, start)
        return int(sec.group(1)) + int(m.group(1)) / 1e6 - arrived

    def clock(self, samples=3):
        """The guest's clock less the host's, in seconds: the time adjtimex
        reads, against the moment its line reached the host (the way back is
        a serial line with nothing else on it; the way in, a shell starting a
        program, is left out). A line held up on its way (the emulator busy)
        makes the offset look smaller by tens of milliseconds, never larger:
        of a few readings the largest is the truest."""
        self.offset = max(self._clock_once() for _ in range(samples))
        return self.offset

    def align_clock(self, tolerance=0.02, tries=5):
        """Sets the guest's clock to the host's and returns the offset left:
        `date -s` of a whole second is sent just before that second begins,
        by the delay from sending to the command's start, which each try
        measures for the next."""
        lead = 0.05
        offset = self.clock()
        for _ in range(tries):
            if abs(offset) <= tolerance:
                break
            target = int(time.time() + lead) + 1
            time.sleep(max(0.0, target - lead - time.time()))
            self.run("date -u -s @%d >/dev/null" % target)
            offset = self.clock()
            lead = max(0.0, lead - offset)
        return offset

    def set_offset(self, wanted, tolerance=0.0005, tries=6):
        """Steps the clock so that it stands `wanted` seconds from the
        host's (lab-clock step, by the offset measured); the offset measured
        after. The measure's own error is a few hundred microseconds on a
        quiet host, more on a loaded one, where a step made of a held-up
        reading is put right by the next: the report shows what was
        measured, not what was asked."""
        offset = self.clock()
        for n in range(tries):
            if abs(offset - wanted) <= tolerance:
                break
            self.run("lab-clock step %d" % round((wanted - offset) * 1e6))
            offset = self.clock(samples=3 + 2 * n)
        return offset

    def stop(self):
        """Ends the emulator by its id."""
        stop(self.process)
        self.reader.join(5)
        self.log.close()
