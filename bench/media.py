"""The destinations users back up to, made for the benchmark and taken down
after it: a share (sshfs on a loopback sshd of our own) and an exFAT stick
(an image on a loop device through the FUSE driver); and a file system of
the benchmark's own (ext4 on a loop device) for sources and destinations
alike. medium() is a context manager that yields the made object (its
mount point is .mount); remount() between runs gives a cold medium, as one
plugged in anew, with no cache left in the kernel or in the FUSE daemon."""

import contextlib
import os
import shutil
import socket
import subprocess
import tempfile
import time


def sh(args, **kw):
    subprocess.run(args, check=True, **kw)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise RuntimeError("sshd did not listen on port %d" % port)


class Share:
    """A directory served by sshd on a loopback port, mounted with sshfs."""

    def __init__(self, work):
        self.base = tempfile.mkdtemp(prefix="share-", dir=work)
        self.served = os.path.join(self.base, "served")
        self.mount = os.path.join(self.base, "mnt")
        os.makedirs(self.served)
        os.makedirs(self.mount)
        key = os.path.join(self.base, "key")
        host_key = os.path.join(self.base, "host_key")
        for path in (key, host_key):
            sh(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path])
        shutil.copy(key + ".pub", os.path.join(self.base, "authorized"))
        self.port = free_port()
        config = os.path.join(self.base, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "Port %d" % self.port, "ListenAddress 127.0.0.1", "HostKey " + host_key,
                "AuthorizedKeysFile " + os.path.join(self.base, "authorized"), "PermitRootLogin prohibit-password",
                "PasswordAuthentication no", "StrictModes no", "UsePAM no",
                "PidFile " + os.path.join(self.base, "sshd.pid"), "Subsystem sftp internal-sftp", ""]))
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's privilege separation directory
        self.sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-f", config, "-E", os.path.join(self.base, "sshd.log")])
        wait_for_port(self.port)
        self.options = ["-o", "StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,IdentityFile=" + key,
                        "-p", str(self.port)]
        self.attach()

    def attach(self):
        sh(["sshfs"] + self.options + ["root@127.0.0.1:" + self.served, self.mount])

    def detach(self):
        sh(["fusermount", "-u", self.mount])

    def close(self):
        with contextlib.suppress(Exception):
            self.detach()
        self.sshd.terminate()
        self.sshd.wait(timeout=10)
        shutil.rmtree(self.base, ignore_errors=True)


class ExfatStick:
    """An exFAT image on a loop device, mounted through the FUSE driver."""

    def __init__(self, work, size="2G"):
        self.base = tempfile.mkdtemp(prefix="exfat-", dir=work)
        self.image = os.path.join(self.base, "stick.img")
        self.mount = os.path.join(self.base, "mnt")
        os.makedirs(self.mount)
        sh(["truncate", "-s", size, self.image])
        sh(["mkfs.exfat", self.image], stdout=subprocess.DEVNULL)
        self.device = subprocess.run(["losetup", "-f", "--show", self.image], check=True, capture_output=True,
                                     text=True).stdout.strip()
        self.attach()

    def attach(self):
        sh(["mount.exfat-fuse", self.device, self.mount], stdout=subprocess.DEVNULL)

    def detach(self):
        sh(["umount", self.mount])

    def close(self):
        with contextlib.suppress(Exception):
            self.detach()
        with contextlib.suppress(Exception):
            sh(["losetup", "-d", self.device])
        shutil.rmtree(self.base, ignore_errors=True)


class OwnFileSystem:
    """An ext4 image on a loop device for the rows that must not share their
    file system: a syncfs there writes out what the benchmark wrote and not
    what other programs on the machine left dirty. The image is sparse; its
    inode tables are written when it is made, so no background
    initialisation runs during a timed run."""

    def __init__(self, work, size="10G"):
        if os.geteuid() != 0:
            raise RuntimeError("losetup and mount need root")
        self.base = tempfile.mkdtemp(prefix="ownfs-", dir=work)
        self.image = os.path.join(self.base, "fs.img")
        self.mount = os.path.join(self.base, "mnt")
        self.device = None
        self.mounted = False
        try:
            os.makedirs(self.mount)
            explained(["truncate", "-s", size, self.image])
            explained(["mkfs.ext4", "-q", "-F", "-i", "8192", "-E", "lazy_itable_init=0,lazy_journal_init=0,nodiscard",
                       self.image])
            self.device = explained(["losetup", "-f", "--show", self.image])
            explained(["mount", self.device, self.mount])
            self.mounted = True
        except Exception:
            self.close()
            raise

    def close(self):
        problems = []
        if self.mounted:
            try:
                explained(["umount", self.mount])
            except RuntimeError as e:
                # Still busy: detached now, gone once the last user lets go.
                problems.append(str(e))
                with contextlib.suppress(RuntimeError):
                    explained(["umount", "-l", self.mount])
        if self.device:
            try:
                explained(["losetup", "-d", self.device])
            except RuntimeError as e:
                problems.append(str(e))
        shutil.rmtree(self.base, ignore_errors=True)
        if problems:
            print("taking down %s: %s" % (self.image, "; ".join(problems)), flush=True)


def explained(args):
    """Runs args; its output, or a RuntimeError naming the command and what it said."""
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(args), done.stderr.strip() or "status %d" % done.returncode))
    return done.stdout.strip()


MEDIA = {"sshfs": Share, "exfat": ExfatStick, "own": OwnFileSystem}


@contextlib.contextmanager
def medium(kind, work):
    made = MEDIA[kind](work)
    try:
        yield made
    finally:
        made.close()


def remount(made):
    """A cold medium: nothing of it left in any cache."""
    made.detach()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")
    made.attach()
