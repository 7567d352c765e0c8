"""What the lifecycle test and the idle benchmark share: a private copy of
the build's Wine prefix set to one virtual desktop (so helpers see the
application's windows and a taskbar with a notification area), an X display
of its own, and the native simulator on a free TCP port."""

import os
import pathlib
import shutil
import subprocess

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


def private_prefix(source, root):
    """Copies the prefix into root/prefix, sets the virtual desktop and
    returns the environment that runs Wine in it."""
    prefix = pathlib.Path(root) / "prefix"
    copy_prefix(source, prefix)
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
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


def start_simulator(exe, *extra):
    """zelvane-sim on a free port of 127.0.0.1: (process, TCP port)."""
    sim = subprocess.Popen([exe, "--tcp-port", "0", *extra], stdout=subprocess.PIPE, text=True)
    port = None
    for line in sim.stdout:
        if line.startswith("tcp "):
            port = int(line.split()[1].rsplit(":", 1)[1])
        if line.startswith("ready"):
            break
    return sim, port
