"""When things happen in a folder, as the kernel reports them (Linux
inotify): the benchmarks take the bridge's stability check (its exclusive
open of the input file right before the claim moves it away) and the
arrival of a result file from here, without touching the bridge."""

import ctypes
import os
import struct
import threading
import time

IN_OPEN = 0x20
IN_CLOSE_WRITE = 0x08
IN_MOVED_FROM = 0x40
IN_MOVED_TO = 0x80
IN_CREATE = 0x100

_libc = ctypes.CDLL("libc.so.6", use_errno=True)


class FolderWatch:
    """Records (monotonic ns, mask, name) for each event in the folders."""

    def __init__(self, folders, mask=IN_OPEN | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE):
        self.fd = _libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.folder_of = {}
        for f in folders:
            wd = _libc.inotify_add_watch(self.fd, str(f).encode(), mask)
            if wd < 0:
                raise OSError(ctypes.get_errno(), f"inotify_add_watch {f}")
            self.folder_of[wd] = str(f)
        self.events = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                data = os.read(self.fd, 1 << 20)
            except OSError:
                return
            now = time.monotonic_ns()
            pos = 0
            batch = []
            while pos + 16 <= len(data):
                wd, mask, _cookie, length = struct.unpack_from("iIII", data, pos)
                name = data[pos + 16:pos + 16 + length].split(b"\0", 1)[0].decode(errors="replace")
                batch.append((now, mask, self.folder_of.get(wd, ""), name))
                pos += 16 + length
            with self.lock:
                self.events.extend(batch)

    def snapshot(self):
        with self.lock:
            return list(self.events)

    def close(self):
        self.running = False
        os.close(self.fd)


def stable_and_result_times(events, input_folder, output_folder, stem, out_ext=".out"):
    """The last open of <stem>.inp in the input folder before it moved away,
    and the first arrival of <stem><out_ext> in the output folder; None when
    not seen."""
    inp, out = stem + ".inp", stem + out_ext
    last_open = None
    stable = None
    result = None
    for t, mask, folder, name in events:
        if folder == str(input_folder) and name == inp:
            if mask & IN_OPEN:
                last_open = t
            elif mask & IN_MOVED_FROM and stable is None:
                stable = last_open
        elif folder == str(output_folder) and name == out and result is None and mask & (IN_MOVED_TO | IN_CLOSE_WRITE):
            result = t
    return stable, result
