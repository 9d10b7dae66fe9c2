"""What a guest boots: Debian's kernel and the modules it needs, taken from
the kernel package with dpkg-deb, and an initramfs of busybox, the built
programs with their libraries, the kernel NFS server's user-space tools from
Debian's nfs-kernel-server package (unpacked the same way) and the guest's
scripts. Every guest boots the same image: its role comes from the kernel
command line."""

import glob
import gzip
import os
import re
import shutil
import stat
import subprocess

GUEST_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "guest")
# The network card, the two file systems' clients and the kernel's NFS server.
MODULES = ("virtio_pci", "virtio_net", "cifs", "nfsv4", "nfsd")
# What gcm is made of: the kernel asks for these by algorithm name when cifs
# sets up SMB 3.1.1's signing and encryption, not through modinfo.
ALGORITHMS = ("ctr", "ghash")
BUSYBOX = "/bin/busybox"
# What the kernel's NFS server needs from user space for NFSv4 only: the
# threads started, the export table, and the daemon that answers the
# kernel's questions about exports (no rpcbind, no statd: those serve v3).
NFS_SERVER_PACKAGE = "nfs-kernel-server"
NFS_SERVER_TOOLS = ("usr/sbin/rpc.nfsd", "usr/sbin/exportfs", "usr/sbin/rpc.mountd")
# libtirpc reads its transports from here, the tools their ports by name.
NFS_SERVER_FILES = ("/etc/netconfig", "/etc/services", "/etc/protocols")


class ImageError(Exception):
    """The guest's image can't be made here; the text says why."""


def kernel_package_name():
    """The versioned kernel package that Debian's linux-image-amd64 stands for."""
    r = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], capture_output=True, text=True)
    found = re.search(r"Depends: (linux-image-[0-9][^\s]*-amd64)", r.stdout)
    if not found:
        raise ImageError("apt-cache names no kernel for linux-image-amd64: %s" % r.stderr.strip())
    return found.group(1)


def _package(cache, pattern, name):
    """The package file matching `pattern` in `cache`, downloaded there by
    apt-get when none is there yet (.ci/run does that before the tests)."""
    found = sorted(glob.glob(os.path.join(cache, pattern)))
    if found:
        return found[-1]
    os.makedirs(cache, exist_ok=True)
    r = subprocess.run(["apt-get", "download", name], cwd=cache, capture_output=True, text=True, timeout=600)
    found = sorted(glob.glob(os.path.join(cache, pattern)))
    if r.returncode != 0 or not found:
        raise ImageError("apt-get download %s failed: %s" % (name, r.stderr.strip()[-300:]))
    return found[-1]


def kernel_package(cache):
    """The kernel package's file in `cache`."""
    return _package(cache, "linux-image-*-amd64_*.deb", kernel_package_name())


def _unpack_once(deb, into):
    """The package `deb` unpacked into the folder `into`, anew only when
    the folder holds another package or an unpacking cut short."""
    done = os.path.join(into, ".unpacked-" + os.path.basename(deb))
    if not os.path.exists(done):
        shutil.rmtree(into, ignore_errors=True)
        os.makedirs(into)
        subprocess.run(["dpkg-deb", "-x", deb, into], check=True)
        open(done, "w").close()


def unpack_nfs_server(cache):
    """The folder where nfs-kernel-server's package is unpacked (once per
    package), with the tools the server guest runs."""
    deb = _package(cache, NFS_SERVER_PACKAGE + "_*.deb", NFS_SERVER_PACKAGE)
    into = os.path.join(cache, NFS_SERVER_PACKAGE)
    _unpack_once(deb, into)
    for tool in NFS_SERVER_TOOLS:
        if not os.access(os.path.join(into, tool), os.X_OK):
            raise ImageError("%s holds no %s" % (deb, tool))
    return into


def unpack_kernel(deb, into):
    """The kernel's vmlinuz and its module tree, from the package; unpacked
    once per package."""
    _unpack_once(deb, into)
    vmlinuz = sorted(glob.glob(os.path.join(into, "boot", "vmlinuz-*")))
    trees = sorted(glob.glob(os.path.join(into, "lib", "modules", "*")))
    if not vmlinuz or not trees:
        raise ImageError("%s holds no vmlinuz or no modules" % deb)
    return vmlinuz[-1], trees[-1]


def _modinfo(path):
    """A module's modinfo strings that matter here (depends, softdep,
    alias), read from the file."""
    with open(path, "rb") as f:
        data = f.read()
    info = {}
    for key in (b"depends", b"softdep", b"alias"):
        info[key.decode()] = [m.decode() for m in re.findall(rb"(?:(?<=\0)|^)" + key + rb"=([^\0]*)", data)]
    return info


def _soft_names(value):
    """The modules a softdep value loads first: those after "pre:", or every
    name when it has no "pre:"/"post:" parts."""
    if "pre:" not in value and "post:" not in value:
        return value.split()
    m = re.search(r"pre:(.*?)(?:post:|$)", value)
    return m.group(1).split() if m else []


def modules_in_order(tree, wanted=MODULES + ALGORITHMS):
    """The module files (relative to `tree`) that load `wanted` with their
    dependencies, each after what it needs. Soft dependencies (the crypto
    that cifs asks for when it connects) come along where they are modules
    rather than built in; a name that is no module is looked for as the
    crypto algorithm a module provides ("crypto-sha512")."""
    by_name, info = {}, {}
    for path in glob.glob(os.path.join(tree, "kernel", "**", "*.ko"), recursive=True):
        by_name[os.path.basename(path)[:-3].replace("-", "_")] = path
    # Generic algorithms only: the processor-specific ones need instructions
    # that the emulated processor may lack.
    with open(os.path.join(tree, "modules.builtin.modinfo"), "rb") as f:
        built_in = set(a.decode() for a in re.findall(rb"\.alias=(crypto-[^\0]*)", f.read()))
    algorithms = {}
    for name, path in by_name.items():
        if path.startswith(os.path.join(tree, "kernel", "crypto") + os.sep):
            info[name] = _modinfo(path)
            for alias in info[name]["alias"]:
                algorithms.setdefault(alias, name)
    order, seen = [], set()

    def visit(name, required):
        if "crypto-" + name in built_in:
            return
        if name.replace("-", "_") not in by_name:
            name = algorithms.get("crypto-" + name, name)
        name = name.replace("-", "_")
        if name in seen:
            return
        if name not in by_name:
            if required:
                raise ImageError("the kernel package has no module %s" % name)
            return  # built in
        seen.add(name)
        if name not in info:
            info[name] = _modinfo(by_name[name])
        for dep in ",".join(info[name]["depends"]).split(","):
            if dep:
                visit(dep, True)
        for soft in info[name]["softdep"]:
            for dep in _soft_names(soft):
                visit(dep, False)
        order.append(os.path.relpath(by_name[name], tree))

    for name in wanted:
        visit(name, True)
    return order


def libraries(programs):
    """The shared libraries (and the loader) that `programs` need, as ldd
    finds them on this machine."""
    found, missing = set(), set()
    for program in programs:
        r = subprocess.run(["ldd", program], capture_output=True, text=True)
        for line in r.stdout.splitlines():
            m = re.search(r"(/\S+) \(0x", line)
            if m:
                found.add(m.group(1))
            elif "not found" in line:
                missing.add(line.split()[0])
    if missing:
        raise ImageError("libraries not installed here: %s (Debian package nfs-common brings those of the NFS "
                         "server's tools)" % ", ".join(sorted(missing)))
    return sorted(found)


class Cpio:
    """An initramfs: a cpio archive in the "newc" format the kernel reads."""

    def __init__(self):
        self.parts, self.inode, self.dirs = [], 1, set()

    def _entry(self, name, mode, data=b""):
        self.inode += 1
        fields = (self.inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name) + 1, 0)
        head = b"070701" + b"".join(b"%08X" % v for v in fields) + name.encode() + b"\0"
        self.parts.append(head + b"\0" * (-len(head) % 4) + data + b"\0" * (-len(data) % 4))

    def directory(self, name):
        name = name.strip("/")
        if not name or name in self.dirs:
            return
        self.directory(os.path.dirname(name))
        self.dirs.add(name)
        self._entry(name, stat.S_IFDIR | 0o755)

    def file(self, name, data, mode=0o644):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFREG | mode, data)

    def copy(self, source, name=None, mode=None):
        with open(source, "rb") as f:
            data = f.read()
        self.file(name or source, data, mode if mode is not None else (os.stat(source).st_mode & 0o777))

    def symlink(self, name, target):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFLNK | 0o777, target.encode())

    def write(self, path):
        self._entry("TRAILER!!!", 0)
        with gzip.open(path, "wb", compresslevel=1) as f:
            f.write(b"".join(self.parts))


def build_initramfs(path, tree, tarvik, fixture, lab_clock, nfs_server):
    """The guest's initramfs at `path`: busybox as /bin/sh and its applets
    (made at boot), the modules in loading order (/etc/modules), the programs
    in /opt/tarvik with an empty settings file, the lab's clock tool, the NFS
    server's tools from the folder `nfs_server` and the guest's scripts."""
    if not os.access(BUSYBOX, os.X_OK):
        raise ImageError("%s not found (Debian package busybox-static)" % BUSYBOX)
    image = Cpio()
    for d in ("dev", "proc", "sys", "run", "tmp", "mnt", "srv", "etc", "var/lib/nfs"):
        image.directory(d)
    image.copy(BUSYBOX, "bin/busybox", 0o755)
    image.symlink("bin/sh", "busybox")
    order = modules_in_order(tree)
    for module in order:
        image.copy(os.path.join(tree, module), "lib/modules/" + module, 0o644)
    image.file("etc/modules", "".join(m + "\n" for m in order).encode())
    tools = [os.path.join(nfs_server, t) for t in NFS_SERVER_TOOLS]
    for lib in libraries([tarvik, fixture, lab_clock] + tools):
        image.copy(os.path.realpath(lib), lib, 0o755)
    image.copy(tarvik, "opt/tarvik/tarvik", 0o755)
    image.copy(fixture, "opt/tarvik/tarvik-fixture", 0o755)
    image.copy(lab_clock, "bin/lab-clock", 0o755)
    for tool, source in zip(NFS_SERVER_TOOLS, tools):
        image.copy(source, tool, 0o755)
    for name in NFS_SERVER_FILES:
        image.copy(name, name, 0o644)
    image.file("opt/tarvik/tarvik.CFG", b"; no keys or semaphores of its own: the FD exit semaphores only\r\n")
    image.copy(os.path.join(GUEST_DIR, "init"), "init", 0o755)
    for script in ("task-loop", "task-stop", "nfs-server"):
        image.copy(os.path.join(GUEST_DIR, script), "bin/" + script, 0o755)
    image.write(path)
    return order
