"""The test's own network: a namespace with a bridge that carries the file
servers' address, and one tap device per guest on it. Nothing in it reaches
any other network."""

import os
import subprocess

PREFIX = "10.231.23"
SERVER = PREFIX + ".1"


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


def remove_stale(prefix):
    """Deletes the namespaces `prefix`<pid> of earlier runs whose process is
    gone (a run killed before its teardown)."""
    r = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True)
    for line in r.stdout.splitlines():
        name = line.split()[0] if line.split() else ""
        pid = name[len(prefix):]
        if name.startswith(prefix) and pid.isdigit() and not os.path.exists("/proc/" + pid):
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
