#!/usr/bin/env python3
"""The real vestalumen.exe under Wine, started with --log on the steady board of COM1, while a
small Windows program holds the day's log as a spreadsheet program does (open for reading,
sharing only reading, so every write is refused) for ten seconds. Every reading of those ten
seconds is in the log afterwards, once and in order; the LOG DATA caption is red while the log
is held and black once the lines are in. And a viewer that opens the log while it is written,
letting others write, is never refused.

Usage: wine_log_held.py WINE_RUN PROGRAM HOLDER XVFB XDOTOOL
"""

import os
import subprocess
import sys
import tempfile
import time

import wine_window
from wine_window import KEY, RED, BLACK, Screen, check, moved, start_xvfb, wait_for

# The "LOG DATA" caption, Label7, in the client area.
CAPTION = (688, 208, 65, 17)
HOLD_MS = 10000


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def log_lines(path):
    with open(path, "rb") as log:
        return [line for line in log.read().split(b"\r\n") if line]


def main():
    wine_run, program, holder, xvfb, xdotool = sys.argv[1:6]
    server, display = start_xvfb(xvfb)
    work = tempfile.mkdtemp(prefix="vesta-wine-log-held-")
    session = wine_window.Session(wine_run, program, xdotool, display, work)
    output = open(os.path.join(work, "wine-output.log"), "ab")
    process = None
    try:
        session.reg("add", KEY, "/v", "PORTA", "/t", "REG_SZ", "/d", "COM1", "/f")
        process = subprocess.Popen([wine_run, program, "--log"], cwd=work, env=session.env,
                                   stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        origin = wait_for(lambda: Screen(display).client_origin())
        session.process, session.origin = process, origin
        if not check(origin, "the window shows"):
            return 1
        caption = moved(CAPTION, origin)

        def logs():
            return sorted(n for n in os.listdir(work) if n.startswith("Dati"))

        named = wait_for(logs, timeout=30)
        if not check(named, "--log writes the day's log without a click"):
            return 1
        log = os.path.join(work, named[0])
        check(wait_for(lambda: len(log_lines(log)) >= 5, timeout=30), "lines come in")
        check(Screen(display).count(caption, BLACK) > 0, "the caption is black while lines go in")

        # The holder draws nothing: without a display of its own it makes no desktop over the
        # window's.
        quiet = {k: v for k, v in session.env.items() if k not in ("VESTA_WINE_DISPLAY", "DISPLAY")}
        started = time.monotonic()
        held = subprocess.Popen([wine_run, holder, "hold", windows_path(log), str(HOLD_MS)],
                                env=quiet, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        red = wait_for(lambda: Screen(display).count(caption, RED) > 0, timeout=HOLD_MS / 1000)
        held_while_red = held.poll() is None
        said = held.communicate(timeout=60)[0].decode(errors="replace")
        print(said.strip(), flush=True)
        check(held.returncode == 0 and "held" in said, "the holder held the log")
        check(red and held_while_red, "the caption turns red while the log is held")
        held_for = time.monotonic() - started
        check(wait_for(lambda: Screen(display).count(caption, RED) == 0 and
                       Screen(display).count(caption, BLACK) > 0, timeout=30),
              "the caption is black again once the lines are in")

        # A viewer that reads the log over and over while lines go in is never refused.
        viewer = subprocess.run([wine_run, holder, "read", windows_path(log), "4000"],
                                env=quiet, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=60)
        print(viewer.stdout.decode(errors="replace").strip(), flush=True)
        check(viewer.returncode == 0, "a viewer opening the log while it is written is never refused")
        session.close()

        # Channel 1 carries the board's frame number: the lines go up, skipping only what the
        # window never read (it reads at most one frame a tick), never back, never twice; and
        # each second of the time of day from before the hold to after it has its lines.
        lines = log_lines(log)
        numbers = []
        seconds = []
        for line in lines:
            fields = line.decode("latin-1").split(" | ")
            numbers.append(round(float(fields[1].replace(",", ".")) * 1024 / 500))
            clock = fields[6].split(" ")
            h, m, s = (int(v) for v in clock[0].split(":"))
            if len(clock) > 1:  # a 12-hour clock
                h = h % 12 + (12 if clock[1].upper().startswith("P") else 0)
            seconds.append(h * 3600 + m * 60 + s)
        climbs = all((b - a) % 1024 in range(1, 512) for a, b in zip(numbers, numbers[1:]))
        check(climbs, f"{len(lines)} lines, every frame once and in order: {numbers}")
        missing = [t for t in range(seconds[0], seconds[-1] + 1) if t not in seconds]
        check(not missing and seconds[-1] - seconds[0] >= held_for,
              f"every second from the first line to the last has its lines ({len(missing)} "
              f"without, {seconds[-1] - seconds[0]} s logged, held {held_for:.1f} s)")
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        server.terminate()
        server.wait()
        session.reg("delete", KEY, "/f")
        output.close()
    failed = wine_window.failures
    print(f"{len(failed)} checks failed" if failed else "every check passed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
