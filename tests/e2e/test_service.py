"""Under a service manager that listens on NOTIFY_SOCKET (systemd's
Type=notify): told READY=1 once the start-up succeeded, and in STATUS= what
the program waits for, anew when that changes. A socket of the test stands
in for the manager; one that is gone, full or no socket holds nothing up."""

import os
import re
import socket
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.files import Event, touch  # noqa: E402
from harness.output import Clock, match_output, next_event, semaphore_exit, start_lines  # noqa: E402
from harness.process import Run, run_to_end  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

EVENT = Event("X", hour=16, minute=0, errorlevel=40)
WAITING_FOR_EVENT = b"STATUS=Waiting: next event 0, errorlevel 40, at 250619 16:00"


def setUpModule():
    require_programs()


class Manager:
    """A datagram socket as the service manager's, at a path of the world
    or under an abstract name; the messages it received, in order."""

    def __init__(self, test, address):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        test.addCleanup(self.socket.close)
        self.socket.bind(address if not address.startswith("@") else "\0" + address[1:])
        self.received = []

    def until(self, predicate, timeout):
        """Receives until `predicate(message)` holds for one; that message."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.socket.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                message = self.socket.recv(4096)
            except socket.timeout:
                break
            self.received.append(message)
            if predicate(message):
                return message
        raise AssertionError("not received within %s s; received %r" % (timeout, self.received))


class ServiceManager(unittest.TestCase):
    def test_ready_then_what_it_waits_for(self):
        # (NOTIFY_SOCKET as a path, or as an abstract name)
        for kind in ("path", "abstract"):
            with self.subTest(kind):
                w = FdWorld.with_files(self, settings=["/semaphore=DONE.FLG /errorlevel=30 /waittime=5 /del"],
                                       events=[EVENT])
                address = w.path("notify") if kind == "path" else "@tarvik-test-%d-%s" % (os.getpid(), id(w))
                manager = Manager(self, address)
                w.environment["NOTIFY_SOCKET"] = address
                run = Run(self, w, tty=False)
                manager.until(lambda m: m == b"READY=1", 20)
                # The event it waits for is told before the start-up is done.
                self.assertEqual(manager.received, [WAITING_FOR_EVENT, b"READY=1"])
                touch(w.fd("DONE.FLG"))
                found = manager.until(lambda m: m.startswith(b"STATUS=Waiting: semaphore"), 20)
                self.assertEqual(run.wait(20), 30)
                # The exit time told is the one on the screen.
                shown = re.search(rb"Semaphore DONE\.FLG found, errorlevel 30, at (\d{6} \d\d:\d\d:\d\d)\r", run.output)
                self.assertIsNotNone(shown, run.output)
                self.assertEqual(found, b"STATUS=Waiting: semaphore DONE.FLG found, errorlevel 30, exit at " +
                                 shown.group(1))

    def test_nothing_scheduled_is_told_in_words(self):
        w = FdWorld.with_files(self)
        manager = Manager(self, w.path("notify"))
        w.environment["NOTIFY_SOCKET"] = w.path("notify")
        Run(self, w, tty=False)
        manager.until(lambda m: m == b"READY=1", 20)
        self.assertEqual(manager.received,
                         [b"STATUS=Waiting: no event scheduled, semaphores and keys only", b"READY=1"])

    def test_a_failed_start_is_not_ready(self):
        w = FdWorld.with_files(self, settings=["/nosuchswitch=1"])
        manager = Manager(self, w.path("notify"))
        w.environment["NOTIFY_SOCKET"] = w.path("notify")
        run = run_to_end(self, w, tty=False)
        self.assertEqual(run.returncode, 1)
        manager.socket.setblocking(False)
        with self.assertRaises(BlockingIOError):
            manager.socket.recv(4096)

    def test_a_manager_that_cant_hear_changes_nothing(self):
        # (what NOTIFY_SOCKET names): the run is that of a program without one.
        for what in ("no such socket", "a plain file", "a relative name", "a full queue", "empty"):
            with self.subTest(what):
                w = FdWorld.with_files(self, events=[EVENT])
                value = {"no such socket": w.path("gone"), "a plain file": w.fd("SETUP.FD"),
                         "a relative name": "notify", "a full queue": w.path("notify"), "empty": ""}[what]
                if what == "a full queue":
                    full = Manager(self, value)
                    sender = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
                    self.addCleanup(sender.close)
                    sender.setblocking(False)
                    with self.assertRaises(BlockingIOError):
                        for _ in range(10000):
                            sender.sendto(b"x" * 1024, value)
                    self.assertIsNotNone(full)
                w.environment["NOTIFY_SOCKET"] = value
                touch(w.fd("FDXIT1.5"))
                run = run_to_end(self, w, tty=False)
                self.assertEqual(run.returncode, 5)
                match_output(self, run.output, start_lines(next_event(0, 40, "250619 16:00")) +
                             [Clock(), semaphore_exit("FDXIT1.5", 5)])


if __name__ == "__main__":
    unittest.main()
