"""The test's own network: a namespace with a bridge that carries the file
servers' address, and one tap device per guest on it. Nothing in it reaches
any other network."""

import os
import subprocess

PREFIX = "10.231.23"
SERVER = PREFIX + ".1"
# A second address on the bridge, for a second server of the same port.
SECOND_SERVER = PREFIX + ".2"
THIRD_SERVER = PREFIX + ".3"
NETWORK = PREFIX + ".0/24"


def guest_address(n):
    return "%s.%d" % (PREFIX, 11 + n)


def _ip(*args):
    r = subprocess.run(["ip"] + list(args), capture_output=True, text=True)
    if r.returncode != 0:
        raise OSError("ip %s: %s" % (" ".join(args), r.stderr.strip()))


class Network:
    """`ip netns` namespace <name>: loopback, bridge br0 with the servers'
    address, taps tap0... enslaved to it. `close` deletes the namespace and
    so everything in it."""

    def __init__(self, name, guests):
        self.name = name
        self.taps = ["tap%d" % n for n in range(guests)]
        _ip("netns", "add", name)
        try:
            _ip("-n", name, "link", "set", "lo", "up")
            _ip("-n", name, "link", "add", "br0", "type", "bridge")
            _ip("-n", name, "addr", "add", SERVER + "/24", "dev", "br0")
            _ip("-n", name, "addr", "add", SECOND_SERVER + "/24", "dev", "br0")
            _ip("-n", name, "addr", "add", THIRD_SERVER + "/24", "dev", "br0")
            _ip("-n", name, "link", "set", "br0", "up")
            for tap in self.taps:
                _ip("-n", name, "tuntap", "add", "dev", tap, "mode", "tap")
                _ip("-n", name, "link", "set", tap, "master", "br0")
                _ip("-n", name, "link", "set", tap, "up")
        except Exception:
            self.close()
            raise

    def command(self, argv):
        """`argv` run inside the namespace (the same process: its id is the
        program's)."""
        return ["ip", "netns", "exec", self.name] + list(argv)

    def close(self):
        subprocess.run(["ip", "netns", "del", self.name], capture_output=True)


def _start_time(pid):
    """The start time of process `pid` in clock ticks since boot, or None."""
    try:
        with open("/proc/%s/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return None


def _pid_namespace():
    return os.readlink("/proc/self/ns/pid").split("[")[-1].rstrip("]")


def own_name(prefix):
    """The name of this run's namespace: the prefix, this process's pid
    namespace, its id and its start time. On a machine that several
    containers share, a run can tell its own leftovers by them."""
    return "%s%s-%d-%s" % (prefix, _pid_namespace(), os.getpid(), _start_time(os.getpid()))


def remove_stale(prefix):
    """Deletes the namespaces of earlier runs in this pid namespace whose
    process is gone (a run killed before its teardown). Those of other pid
    namespaces are left alone: their processes can't be seen from here."""
    r = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True)
    ours = prefix + _pid_namespace() + "-"
    for line in r.stdout.splitlines():
        name = line.split()[0] if line.split() else ""
        if not name.startswith(ours):
            continue
        pid, _, start = name[len(ours):].partition("-")
        if pid.isdigit() and _start_time(pid) != start:
            subprocess.run(["ip", "netns", "del", name], capture_output=True)


def can_make_namespaces():
    """None when this machine lets the test make its network, else why not."""
    if os.geteuid() != 0:
        return "a network namespace and tap devices need root"
    if not os.path.exists("/dev/net/tun"):
        return "/dev/net/tun is missing"
    name = "tarvik-probe-%d" % os.getpid()
    r = subprocess.run(["ip", "netns", "add", name], capture_output=True, text=True)
    if r.returncode != 0:
        return "ip netns add failed: %s" % r.stderr.strip()
    subprocess.run(["ip", "netns", "del", name], capture_output=True)
    return None
