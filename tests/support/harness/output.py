"""The bytes the program writes, and how a test matches them: its lines as
they reach the output, the running clock, and whole outputs made of literal
bytes, clock lines and patterns, whose parts a test reads back by name."""

import ast
import os
import re
import types
from typing import NamedTuple

from harness.clock import START
from harness.programs import TOP, VERSION


def dos(text):
    """A message as the program hands it to the console, as it reaches the
    output: every LF becomes CR LF, so the "\\r\\n" of a message arrives as
    CR CR LF."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    return text.replace(b"\n", b"\r\n")


def banner(task):
    return dos("\r\nTarvik %s - Task %d\r\n\r\n" % (VERSION, task))


def _switch_list():
    """The switch list of the settings table as the operator reads it: the
    string literals of the unit tests' header, the one copy of the text."""
    header = os.path.join(TOP, "tests", "settings", "settings_switch_list.h")
    with open(header) as f:
        literals = re.findall(r'^\s*("(?:[^"\\]|\\.)*")', f.read(), re.M)
    return "".join(ast.literal_eval(s) for s in literals)


SWITCH_LIST = dos(_switch_list())

# The last start-up line, after which the program waits: the text alone, and
# the line as it arrives.
WAITING_TEXT = b"Waiting for semaphore or event"
WAITING = dos(WAITING_TEXT + b"\r\n")
EXITING = dos("Exiting ...\r\n")


def next_event(number, errorlevel, when):
    """The start-up line of the event chosen; `when` is "YYMMDD HH:MM"."""
    return dos("Next event: %d, errorlevel %3d, at %s\r\n" % (number, errorlevel, when))


# The start-up line when no event is scheduled.
NO_EVENT = next_event(-1, 10, "700101 00:00")


def event_exit(number, errorlevel):
    return dos("Event %d, exiting with errorlevel %d\r\n" % (number, errorlevel))


def semaphore_exit(name, errorlevel):
    return dos("Semaphore %s, exiting with errorlevel %d\r\n" % (name, errorlevel))


def key_exit(key, errorlevel):
    return dos("Key %s pressed, exiting with errorlevel %d\r\n" % (key, errorlevel))


# --- The running clock ------------------------------------------------------

CLOCK_RE = rb"\r(\d\d):(\d\d):(\d\d)  "


class ClockLine(NamedTuple):
    """One clock line "\\rHH:MM:SS  " as written."""
    hour: int
    minute: int
    second: int

    @property
    def seconds(self):
        return self.hour * 3600 + self.minute * 60 + self.second

    @property
    def is_time_of_day(self):
        return self.hour < 24 and self.minute < 60 and self.second < 60


def clock_lines(data):
    """The clock lines in an output, in order."""
    return [ClockLine(int(h), int(m), int(s)) for h, m, s in re.findall(CLOCK_RE, data)]


def clocks_after_waiting(data):
    """How many clock lines follow the "Waiting" line (none before it)."""
    _, found, rest = data.partition(WAITING_TEXT)
    return len(clock_lines(rest)) if found else 0


def seconds(hms_text):
    h, m, s = (int(x) for x in hms_text.split(":"))
    return h * 3600 + m * 60 + s


def hms(secs):
    return "%02d:%02d:%02d" % (secs // 3600, secs // 60 % 60, secs % 60)


def unwrap(times):
    """Times of day as one running count: past midnight the clock starts
    again at 00:00:00, which counts on from the day before."""
    out = []
    for t in times:
        while out and t + 43200 < out[-1]:
            t += 86400
        out.append(t)
    return out


# --- Whole outputs ----------------------------------------------------------

def start_lines(next_event_line=NO_EVENT, task=1):
    """The start-up of a program that goes on to wait: the banner, the next
    event line and the "Waiting" line, each behind a clock line."""
    return [banner(task), Clock(), next_event_line, Clock(), WAITING]


class Clock:
    """One clock line "\\rHH:MM:SS  "; `at` fixes its time. Its value, by
    `name`: the time in seconds of the day."""

    def __init__(self, at=None, name=None):
        self.at = at
        self.name = name


class Clocks:
    """The running clock: one or more clock lines, one per new second (or
    none, when `optional`). Its value, by `name`: the list of times."""

    def __init__(self, optional=False, name=None):
        self.optional = optional
        self.name = name


class Text:
    """Bytes matched by a regular expression; each of its named groups
    (?P<name>...) gives a value of that name, as text."""

    def __init__(self, pattern):
        self.pattern = pattern


def match_output(test, output, pieces, start=START, span=600):
    """Checks that `output` consists of exactly `pieces`, in order: bytes
    (literal), Clock, Clocks and Text. Returns the values of the named
    pieces and groups as attributes; a name that several pieces carry gives
    the list of their values. Every clock must be a real time of day no
    earlier than the start (nor more than `span` seconds after it) and no
    earlier than the one before it; the running clock never writes the same
    second twice."""
    clock = CLOCK_RE.replace(b"(", b"(?:")
    regex = b""
    for i, piece in enumerate(pieces):
        if isinstance(piece, bytes):
            regex += re.escape(piece)
        elif isinstance(piece, Clock):
            regex += b"(?P<_%d>" % i + clock + b")"
        elif isinstance(piece, Clocks):
            regex += b"(?P<_%d>(?:" % i + clock + (b")*)" if piece.optional else b")+)")
        elif isinstance(piece, Text):
            regex += b"(?:" + piece.pattern + b")"
        else:
            raise TypeError(piece)
    m = re.fullmatch(regex, output, re.S)
    if m is None:
        test.fail("output does not match.\n  got:      %r\n  expected: %r" % (output, pieces_repr(pieces)))

    def clock_times(text):
        found = clock_lines(text)
        for c in found:
            test.assertTrue(c.is_time_of_day, "not a time of day: %02d:%02d:%02d" % (c.hour, c.minute, c.second))
        return [c.seconds for c in found]

    values = {}
    for i, piece in enumerate(pieces):
        if isinstance(piece, Clock):
            [value] = clock_times(m.group("_%d" % i))
            if piece.at is not None:
                test.assertEqual(hms(value), piece.at, "clock line")
            values.setdefault(piece.name, []).append(value)
        elif isinstance(piece, Clocks):
            value = clock_times(m.group("_%d" % i))
            for a, b in zip(unwrap(value), unwrap(value)[1:]):
                test.assertLess(a, b, "the running clock writes each second once: %r" % m.group("_%d" % i))
            values.setdefault(piece.name, []).append(value)
    values.pop(None, None)
    fields = {name: found[0] if len(found) == 1 else found for name, found in values.items()}
    for name, text in m.groupdict().items():
        if not name.startswith("_"):
            fields[name] = text.decode("latin-1")
    every = unwrap(clock_times(output))
    _, start_time = start.split()
    first = seconds(start_time)
    for t in every:
        test.assertGreaterEqual(t, first, "clock before the start time")
        test.assertLessEqual(t, first + span, "clock far behind the start time")
    for a, b in zip(every, every[1:]):
        test.assertLessEqual(a, b, "clock went back")
    return types.SimpleNamespace(**fields)


def pieces_repr(pieces):
    out = []
    for p in pieces:
        if isinstance(p, bytes):
            out.append(p)
        elif isinstance(p, Clock):
            out.append("<clock %s>" % (p.at or "any"))
        elif isinstance(p, Clocks):
            out.append("<running clock>")
        else:
            out.append("<text %r>" % p.pattern)
    return out


def assert_fires_at(test, running, exit_clock, due):
    """The exit is taken at the first pass at or after `due`: no earlier
    clock of the running clock reached it, and the exit's own does."""
    test.assertGreaterEqual(exit_clock, due, "exit before its due time")
    for t in running:
        test.assertLess(t, due, "a pass at or after the due time went by without the exit")
