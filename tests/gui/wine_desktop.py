"""What the Wine GUI tests and benchmarks share below the rig: a private copy
of the build's Wine prefix (set to one virtual desktop, so helpers see the
application's windows and a taskbar with a notification area), an X display
of its own, and the native simulator on free ports with its journal."""

import os
import pathlib
import re
import shutil
import socket
import subprocess
import time

VIRTUAL_DESKTOP_REG = ("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n\"Desktop\"=\"shell\"\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n\"shell\"=\"1024x768\"\n")


def copy_prefix(source, prefix, hard_links=False):
    """Copies the build's prefix while other tests use it. With hard_links
    only the registry files (which Wine rewrites) and the .zlv markers are
    real copies, the rest hard links (read-only to Wine)."""
    # Other tests run in the source prefix meanwhile: their temporary files
    # are left out, and a file that goes while it is copied is not missed.
    def copy_quietly(src, dst):
        try:
            name = os.path.basename(src)
            if hard_links and not name.endswith(".reg") and not name.startswith(".zlv"):
                os.link(src, dst)
            else:
                shutil.copy2(src, dst)
        except FileNotFoundError:
            pass

    try:
        shutil.copytree(source, prefix, symlinks=True, copy_function=copy_quietly,
                        ignore=lambda folder, names: names if os.path.basename(folder) == "Temp" else [])
    except shutil.Error as e:
        if any("No such file" not in str(why) for _, _, why in e.args[0]):
            raise


def wine_env(prefix, **more):
    """The environment that runs Wine quietly in `prefix`, plain or through
    cmake/wine-run.sh (which takes its prefix from ZLV_WINEPREFIX and would
    otherwise run in the build's), with `more` variables."""
    return dict(os.environ, WINEPREFIX=str(prefix), ZLV_WINEPREFIX=str(prefix), WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=", **more)


def private_prefix(source, root):
    """Copies the prefix into root/prefix, sets the virtual desktop and
    returns the environment that runs Wine in it."""
    prefix = pathlib.Path(root) / "prefix"
    copy_prefix(source, prefix)
    env = wine_env(prefix)
    reg = pathlib.Path(root) / "vd.reg"
    reg.write_text(VIRTUAL_DESKTOP_REG)
    subprocess.run(["wine", "regedit", "/S", str(reg)], env=env, check=True, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=env)
    return prefix, env


def private_display(size="1280x1024x24"):
    """An Xvfb of its own (the number it picks itself): (process, ":N").
    Clicks and screenshots then never meet another test's windows."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    if not number.strip():
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


class Simulator:
    """zelvane-sim on free ports of 127.0.0.1: `port` (TCP) and, with
    `control`, `control_port`; with `pty` also on a pseudo-terminal, whose
    path is `pty` (the serial line; native only). `guard_scope` is its
    --guard-scope. Its output goes to the file `out`, its journal to
    `journal`; `extra` are further options (faults, timing). A context
    manager: it stops on leaving."""

    def __init__(self, exe, out, journal=None, control=False, pty=False, guard_scope=None, extra=()):
        command = [str(exe), "--tcp-port", "0"]
        if pty:
            command += ["--pty"]
        if control:
            command += ["--control-port", "0"]
        if guard_scope is not None:
            command += ["--guard-scope", guard_scope]
        if journal is not None:
            command += ["--journal", str(journal)]
        self.journal = journal
        with open(out, "w") as f:
            self.proc = subprocess.Popen(command + [str(e) for e in extra], stdout=f, stderr=subprocess.STDOUT)
        # Output through a file, polled: nothing has to drain a pipe later.
        text, end = "", time.monotonic() + 20
        while time.monotonic() < end and self.proc.poll() is None:
            text = read_text(out)
            if re.search(r"^ready$", text, re.M):
                break
            time.sleep(0.05)
        tcp = re.search(r"^tcp 127\.0\.0\.1:(\d+)$", text, re.M)
        ctl = re.search(r"^control 127\.0\.0\.1:(\d+)$", text, re.M)
        line = re.search(r"^pty (\S+)$", text, re.M)
        self.port = int(tcp.group(1)) if tcp else None
        self.control_port = int(ctl.group(1)) if ctl else None
        self.pty = line.group(1) if line else None
        if self.port is None or (control and self.control_port is None) or (pty and self.pty is None):
            self.stop()
            raise RuntimeError("zelvane-sim did not start:\n" + read_text(out))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def control(self, line):
        """One line on the control port: its answer after the greeting,
        up to its "OK" line (an "ERROR" line raises)."""
        with socket.create_connection(("127.0.0.1", self.control_port), timeout=10) as s:
            s.sendall((line + "\n").encode())
            reply = b""
            while not (reply.endswith(b"OK\n") or re.search(rb"^ERROR.*\n", reply, re.M)):
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        text = reply.decode(errors="replace").split("\n", 1)[-1]
        if re.search(r"^ERROR", text, re.M):
            raise RuntimeError("simulator control %r: %s" % (line, text))
        return text

    # --- the journal file ("#N time kind details" a line) -----------------
    def journal_text(self):
        return read_text(self.journal)

    def entries(self):
        """(kind, details) of each journal line, in order."""
        return journal_entries(self.journal_text())

    def count(self, kind):
        return sum(1 for k, _ in self.entries() if k == kind)

    def commands(self):
        """The command codes of the frames received, in order."""
        return [int(m.group(1)) for kind, details in self.entries() if kind == "rx"
                for m in [re.search(r"\bcmd=(\d+)", details)] if m]


def journal_entries(text):
    """(kind, details) of each line of a journal ("#N time kind details"),
    from the file or the control port's "journal" answer."""
    entries = []
    for line in text.splitlines():
        words = line.split()
        if len(words) >= 3 and words[0].startswith("#"):
            entries.append((words[2], " ".join(words[3:])))
    return entries


def read_text(path):
    if path is None:
        return ""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""
