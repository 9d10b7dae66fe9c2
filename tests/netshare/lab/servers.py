"""The file servers, each run in the test's namespace with its configuration
and state under the test's folder: Samba's smbd with the settings the README
recommends for a disk that tasks on the server itself share with clients, and
nfs-ganesha serving NFSv4 from user space. Each is stopped by its process id."""

import os
import shutil
import subprocess
import time

from lab.network import SERVER
from lab.processes import detached, stop

SAMBA_USER, SAMBA_PASSWORD = "root", "tarvik-lab"
SAMBA_SETTINGS = """\
[global]
    server role = standalone server
    interfaces = {server}/24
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
    # Locks must cross between the server's own tasks and the clients'.
    oplocks = no
    smb2 leases = no
    kernel oplocks = no
    locking = yes
    strict locking = yes
    posix locking = yes

[fd]
    path = {share}
    read only = no
    force user = root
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


def wait_for_port(network, port, process, log, seconds=30):
    """Waits until the server in the namespace takes connections on its port."""
    deadline = time.monotonic() + seconds
    probe = ["python3", "-c", "import socket,sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), 1)",
             SERVER, str(port)]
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
    """A server process in the namespace; `stop` ends it by its id."""
    name = ""
    port = 0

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
            wait_for_port(network, self.port, self.process, self.log)
        except Exception:
            self.stop()
            raise

    def stop(self):
        stop(self.process)


class Samba(Server):
    name = "smbd"
    port = 445

    def prepare(self):
        state = self.folder
        for d in ("private", "lock", "state", "cache", "run", "ncalrpc"):
            os.makedirs(os.path.join(state, d))
        self.config = os.path.join(state, "smb.conf")
        with open(self.config, "w") as f:
            f.write(SAMBA_SETTINGS.format(server=SERVER, state=state, share=self.share))
        r = subprocess.run(["smbpasswd", "-c", self.config, "-s", "-a", SAMBA_USER],
                           input="%s\n%s\n" % (SAMBA_PASSWORD, SAMBA_PASSWORD), capture_output=True, text=True)
        if r.returncode != 0:
            raise ServerError("smbpasswd: %s %s" % (r.stdout, r.stderr))
        return ["smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s", self.config]

    def mount(self, point, client):
        """The guest's mount command: SMB 3.1.1, attributes never cached."""
        options = "vers=3.1.1,username=%s,password=%s,actimeo=0,nolease" % (SAMBA_USER, SAMBA_PASSWORD)
        return "mount -t cifs //%s/fd %s -o %s" % (SERVER, point, options)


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


def missing_programs():
    """The server programs and tools this machine lacks."""
    needed = ("smbd", "smbpasswd", "ganesha.nfsd", "qemu-system-x86_64", "dpkg-deb", "apt-get", "ip")
    return [p for p in needed if shutil.which(p) is None]

