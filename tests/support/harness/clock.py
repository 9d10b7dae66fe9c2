"""The clock the program runs under: libfaketime, started at a fixed moment
of the day every test lives in and sped up, and the host times of the dates
a test gives."""

import datetime
import os
import time

from harness.files import packed_date

# The day every test lives in unless it says otherwise: a Thursday.
START = "2025-06-19 14:29:55"
DAY, _ = START.split()
THURSDAY = packed_date(2025, 6, 19)
# Ten fake seconds per real second: the 10-second scan takes one second.
SPEED = 10


def faketime(moment, speed=SPEED):
    """The FAKETIME value of a clock that starts at `moment` (a datetime, or
    "YYYY-MM-DD HH:MM:SS") and runs `speed` times as fast as the real one."""
    if isinstance(moment, datetime.datetime):
        moment = moment.strftime("%Y-%m-%d %H:%M:%S")
    return "@%s x%d" % (moment, speed)


def at(when, speed=SPEED, day=DAY):
    """The FAKETIME value of a clock that starts at "HH:MM:SS" of the day."""
    return faketime("%s %s" % (day, when), speed)


def fake_epoch(when, tz="UTC"):
    """The host time_t of a local date and time "YYYY-MM-DD HH:MM:SS" in
    zone `tz` (for the file times that a test sets)."""
    old = os.environ.get("TZ")
    os.environ["TZ"] = tz
    time.tzset()
    try:
        return int(time.mktime(time.strptime(when, "%Y-%m-%d %H:%M:%S")))
    finally:
        if old is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = old
        time.tzset()
