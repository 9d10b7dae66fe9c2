"""The FD system's files as the tests and the benchmarks make and read them:
the 22-byte records of an event file and their marks, the checksums of the
system file, the settings file, and the fixture tool that writes the rest."""

import os
import subprocess
import zlib

RECORD_SIZE = 22
# A record's packed date of its last run: bytes 14 and 15, little-endian.
LAST_RUN = 14


def packed_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


class Event:
    """One 22-byte record of an event file: an exit event ('X'), a time
    offset ('@', of which only the time counts) or a record of another kind.
    `fill` seeds the bytes that belong to FD (fill + offset, as the fixture
    tool writes them), so that a test sees whether they survive a
    write-back."""

    def __init__(self, kind, days=0x80, sign=" ", hour=0, minute=0, errorlevel=0, last_run=0, fill=0):
        self.kind, self.days, self.sign = kind, days, sign
        self.hour, self.minute, self.errorlevel, self.last_run = hour, minute, errorlevel, last_run
        self.fill = fill
        if kind == "@":
            self.days, self.sign, self.errorlevel, self.last_run = 0, "\0", 0, 0
        elif kind != "X":
            self.days, self.sign, self.hour, self.minute, self.errorlevel, self.last_run = 0x80, " ", 0, 0, 0, 0

    def bytes(self):
        b = bytearray((self.fill + i) & 0xFF if self.fill else 0 for i in range(RECORD_SIZE))
        b[0] = ord(self.kind)
        b[1] = self.days
        b[2] = ord(self.sign)
        b[3] = self.hour
        b[4] = self.minute
        b[7] = self.errorlevel
        b[LAST_RUN:LAST_RUN + 2] = self.last_run.to_bytes(2, "little")
        return bytes(b)

    def fixture_args(self):
        """The record in the arguments of tarvik-fixture events."""
        args = ["--fill", str(self.fill)]
        if self.kind == "@":
            return args + ["--offset", "%d:%d" % (self.hour, self.minute)]
        if self.kind != "X":
            return args + ["--other", self.kind]
        last = "0"
        if self.last_run:
            d = self.last_run
            last = "%04d%02d%02d" % ((d >> 9) + 1980, (d >> 5) & 15, d & 31)
        sign = "." if self.sign == " " else self.sign
        fields = (self.days, sign, self.hour, self.minute, self.errorlevel, last)
        return args + ["--event", "%d,%s,%d:%d,%d,%s" % fields]


def event_file(events):
    """The bytes of an event file of these records."""
    return b"".join(e.bytes() for e in events)


def last_run(data, number):
    """The packed date of record `number`'s last run in an event file's bytes."""
    at = number * RECORD_SIZE + LAST_RUN
    return int.from_bytes(data[at:at + 2], "little")


def marked(data, number, date):
    """The event file's bytes once record `number` is marked as run on
    `date` (packed), and nothing else changed."""
    b = bytearray(data)
    at = number * RECORD_SIZE + LAST_RUN
    b[at:at + 2] = date.to_bytes(2, "little")
    return bytes(b)


def jamcrc(data):
    """The checksum register the FD system file stores: CRC-32 without the
    final inversion."""
    return (~zlib.crc32(data)) & 0xFFFFFFFF


def reseal_setup(data):
    """Recomputes both checksums of a SETUP.FD image after a change."""
    b = bytearray(data)
    b[7:11] = jamcrc(bytes(b[0x0B:0x3967])).to_bytes(4, "little")
    b[0x3967:0x396B] = jamcrc(bytes(b[0:0x3967])).to_bytes(4, "little")
    return bytes(b)


def settings_name(program):
    """The settings file the program reads: its path with the extension of
    its file name replaced by .CFG, or .CFG appended when it has none."""
    head, tail = os.path.split(program)
    # A dot that starts the name marks a hidden file, not an extension.
    stem = tail.rsplit(".", 1)[0] if "." in tail[1:] else tail
    return os.path.join(head, stem + ".CFG")


def write_settings(path, lines):
    """A settings file of these lines, each ending in CR LF as DOS editors
    write them."""
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))
    return path


def run_fixture(command, *args, timeout=60):
    """Runs tarvik-fixture (`command`: the program, or what runs it and the
    program) with these arguments; its completed process, output captured."""
    return subprocess.run(list(command) + [str(a) for a in args], capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=timeout)


def touch(path, when=None):
    """An empty file at `path`, its directory made if need be; `when` (host
    seconds) sets its times."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w"):
        pass
    if when is not None:
        os.utime(path, (when, when))


# The event file of most fault tests: an offset record, and record 1, an
# exit event at 14:31 with errorlevel 40; FD's own bytes seeded in both.
DUE_AT_14_31 = (Event("@", fill=0x10), Event("X", hour=14, minute=31, errorlevel=40, fill=0x20))
