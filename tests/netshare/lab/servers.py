"""The file servers. In the test's namespace, each with its configuration and
state under the test's folder: Samba's smbd with the settings the README
recommends for a disk that tasks on the server itself share with clients, a
second smbd with Samba's defaults for oplocks and leases, and nfs-ganesha
serving NFSv4 from user space; each is stopped by its process id. On a guest
of its own: the kernel's NFS server."""

import os
import shutil
import subprocess
import time

from lab.network import NETWORK, SECOND_SERVER, SERVER, THIRD_SERVER
from lab.processes import detached, stop

SAMBA_USER, SAMBA_PASSWORD = "root", "tarvik-lab"
SAMBA_SETTINGS = """\
[global]
    server role = standalone server
    interfaces = {address}/24
    bind interfaces only = yes
    smb ports = 445
    disable netbios = yes
    server min protocol = SMB3
    passdb backend = tdbsam:{state}/passdb.tdb
    private dir = {state}/private
    lock directory = {state}/lock
    state directory = {state}/state
    cache directory = {state}/cache
    pid directory = {state}/run
    ncalrpc dir = {state}/ncalrpc
    log file = {state}/log.%m
    log level = 1
    load printers = no
    printing = bsd
    printcap name = /dev/null
    disable spoolss = yes
{leases}{kernel}    locking = yes
    strict locking = yes
    posix locking = yes

[fd]
    path = {share}
    read only = no
    force user = root
"""

# Locks must cross between the server's own tasks and the clients'.
SAMBA_NO_LEASES = """\
    oplocks = no
    smb2 leases = no
    kernel oplocks = no
"""

GANESHA_SETTINGS = """\
NFS_CORE_PARAM {{
    Protocols = 4;
    Enable_NLM = false;
    Enable_RQUOTA = false;
    Bind_addr = {server};
    NFS_Port = 2049;
}}
NFSv4 {{
    Graceless = true;
    Lease_Lifetime = 20;
    RecoveryBackend = fs;
    RecoveryRoot = "{state}/recovery";
    Delegations = false;
}}
NFS_KRB5 {{
    Active_krb5 = false;
}}
EXPORT_DEFAULTS {{
    Attr_Expiration_Time = 0;
}}
EXPORT {{
    Export_Id = 1;
    Path = "{share}";
    Pseudo = "/fd";
    Access_Type = RW;
    Squash = No_Root_Squash;
    Protocols = 4;
    Transports = TCP;
    SecType = sys;
    Delegations = None;
    FSAL {{
        Name = VFS;
    }}
}}
LOG {{
    Default_Log_Level = WARN;
}}
"""


class ServerError(Exception):
    pass


def wait_for_port(network, address, port, process, log, seconds=30):
    """Waits until the server in the namespace takes connections on its port."""
    deadline = time.monotonic() + seconds
    probe = ["python3", "-c", "import socket,sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), 1)",
             address, str(port)]
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise ServerError("%s ended with %s: %s" % (process.args[3], process.returncode, tail(log)))
        if subprocess.run(network.command(probe), capture_output=True).returncode == 0:
            return
        time.sleep(0.2)
    raise ServerError("%s takes no connection on port %d: %s" % (process.args[3], port, tail(log)))


def tail(path, size=1500):
    try:
        with open(path, "rb") as f:
            f.seek(max(0, os.path.getsize(path) - size))
            return f.read().decode(errors="replace")
    except OSError:
        return "(no log)"


class Server:
    """A server process in the namespace; `stop` ends it by its id. Its
    share is a folder of this machine (`share`), which the host task and the
    checks of a round read directly."""
    name = ""
    port = 0
    address = SERVER

    def __init__(self, network, folder, share):
        self.folder, self.share = folder, share
        self.log = os.path.join(folder, self.name + ".out")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        argv = self.prepare()
        with open(self.log, "wb") as out:
            self.process = subprocess.Popen(network.command(argv), stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT, preexec_fn=detached)
        try:
            wait_for_port(network, self.address, self.port, self.process, self.log)
        except Exception:
            self.stop()
            raise

    def stop(self):
        stop(self.process)


class Samba(Server):
    """Samba with the README's settings: no oplocks or leases, every lock
    onto the file; the clients mount with `nolease`."""
    name = "smbd"
    port = 445
    leases = False
    kernel_oplocks = False

    def prepare(self):
        state = self.folder
        for d in ("private", "lock", "state", "cache", "run", "ncalrpc"):
            os.makedirs(os.path.join(state, d))
        self.config = os.path.join(state, "smb.conf")
        with open(self.config, "w") as f:
            f.write(SAMBA_SETTINGS.format(address=self.address, state=state, share=self.share,
                                          leases="" if self.leases else SAMBA_NO_LEASES,
                                          kernel="    kernel oplocks = yes\n" if self.kernel_oplocks else ""))
        r = subprocess.run(["smbpasswd", "-c", self.config, "-s", "-a", SAMBA_USER],
                           input="%s\n%s\n" % (SAMBA_PASSWORD, SAMBA_PASSWORD), capture_output=True, text=True)
        if r.returncode != 0:
            raise ServerError("smbpasswd: %s %s" % (r.stdout, r.stderr))
        return ["smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s", self.config]

    def mount(self, point, client):
        """The guest's mount command: SMB 3.1.1, attributes never cached,
        and, where the server hands out none, no leases asked for."""
        options = "vers=3.1.1,username=%s,password=%s,actimeo=0" % (SAMBA_USER, SAMBA_PASSWORD)
        if not self.leases:
            options += ",nolease"
        return "mount -t cifs //%s/fd %s -o %s" % (self.address, point, options)


class SambaDefaults(Samba):
    """Samba's defaults for oplocks and SMB2 leases, and cifs's for the
    client (leases asked for, `cache=strict`), on an address of its own."""
    name = "smbd-defaults"
    address = SECOND_SERVER
    leases = True


class SambaKernelOplocks(SambaDefaults):
    """Samba's defaults, but its oplocks and leases held as the kernel's
    leases on the served files, which a local open breaks first."""
    name = "smbd-kernel-oplocks"
    address = THIRD_SERVER
    kernel_oplocks = True


class Ganesha(Server):
    name = "ganesha"
    port = 2049

    def prepare(self):
        os.makedirs(os.path.join(self.folder, "recovery"))
        self.config = os.path.join(self.folder, "ganesha.conf")
        with open(self.config, "w") as f:
            f.write(GANESHA_SETTINGS.format(server=SERVER, state=self.folder, share=self.share))
        return ["ganesha.nfsd", "-F", "-f", self.config, "-L", os.path.join(self.folder, "ganesha.log"),
                "-p", os.path.join(self.folder, "ganesha.pid")]

    def mount(self, point, client):
        """The guest's mount command: NFS 4.2 (locks in the server's state),
        attributes never cached. Without mount.nfs the kernel is given the
        addresses itself."""
        options = "vers=4.2,proto=tcp,noac,hard,addr=%s,clientaddr=%s" % (SERVER, client)
        return "mount -t nfs4 %s:/fd %s -o %s" % (SERVER, point, options)


class KernelNfs:
    """The kernel's NFS server on the guest `host`, exporting a tmpfs of its
    own over NFSv4.2 (see guest/nfs-server). Its share is the guest's
    directory: the checks read it through that guest's console."""
    name = "knfsd"
    export = "/srv/fd"

    def __init__(self, host):
        self.host = host
        self.share = None
        host.run("nfs-server %s %s" % (self.export, NETWORK), timeout=60)

    def mount(self, point, client):
        """As for nfs-ganesha; the grace period after the start refuses
        opens for a while, which the client waits out by itself."""
        options = "vers=4.2,proto=tcp,noac,hard,addr=%s,clientaddr=%s" % (self.host.address, client)
        return "mount -t nfs4 %s:/ %s -o %s" % (self.host.address, point, options)

    def stop(self):
        pass


def missing_programs():
    """The server programs and tools this machine lacks."""
    needed = ("smbd", "smbpasswd", "ganesha.nfsd", "qemu-system-x86_64", "dpkg-deb", "apt-get", "ip")
    return [p for p in needed if shutil.which(p) is None]

