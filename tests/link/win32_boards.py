#!/usr/bin/env python3
"""Plays the sensor boards that the Windows port's tests open under Wine.

Usage: win32_boards.py start SIMULATOR FOLDER
       win32_boards.py stop FOLDER

start leaves a keeper running in the background and returns once the boards are there; stop
ends the keeper, and the boards with it. The boards are the real simulator, each on its own
pseudo-terminal, reached through links in FOLDER, which the Wine prefix maps as COM names:

  steady   COM1  streams four frames a second for as long as the keeper runs; COM12 and
                 COM27 lead to it too
  cycling  COM2  is unplugged and plugged in again, over and over: it streams for ten
                 seconds, is gone for one, and comes back on a new terminal
  absent   COM3  never exists
  café, boardΩ, boardO   more names for the steady board, for port names outside ASCII

Both boards read their frame's number on channel 1, so a reader can check every frame it gets.
"""

import os
import signal
import subprocess
import sys
import time

KEEPER_PID = "keeper.pid"
KEEPER_LOG = "keeper.log"
STEADY = "steady"
CYCLING = "cycling"
OTHER_NAMES = ("caf\u00e9", "board\u03a9", "boardO")

RATE = "4"
CYCLE_FRAMES = "40"  # ten seconds at four frames a second
UNPLUGGED_SECONDS = 1.0
START_TIMEOUT = 60
STOP_TIMEOUT = 30


def board_command(simulator, link, *extra):
    return [simulator, "--link", link, "--rate", RATE, "--sequence-channel", "1", *extra]


def keep(simulator, folder):
    """Runs the boards until SIGTERM: the steady one throughout, the cycling one again and again."""
    stopping = False

    def stop(_signal, _frame):
        nonlocal stopping
        stopping = True

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    steady = None
    cycling = None
    plug_at = 0.0
    while not stopping:
        if steady is None or steady.poll() is not None:
            if steady is not None:
                print(f"the steady board ended ({steady.returncode}); starting it again",
                      flush=True)
            steady = subprocess.Popen(board_command(simulator, os.path.join(folder, STEADY)),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if cycling is not None and cycling.poll() is not None:
            # Its terminal went with it: that was the unplug.
            cycling = None
            plug_at = time.monotonic() + UNPLUGGED_SECONDS
        if cycling is None and time.monotonic() >= plug_at:
            cycling = subprocess.Popen(
                board_command(simulator, os.path.join(folder, CYCLING), "--count", CYCLE_FRAMES),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        time.sleep(0.05)
    # Each simulator removes its own link on the way out.
    for board in (steady, cycling):
        if board is not None and board.poll() is None:
            board.terminate()
    for board in (steady, cycling):
        if board is not None:
            try:
                board.wait(timeout=STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                board.kill()
                board.wait()
    return 0


def keeper_pid(folder):
    """The keeper's process id, when the one recorded in FOLDER is still that keeper."""
    try:
        with open(os.path.join(folder, KEEPER_PID)) as record:
            pid = int(record.read().strip())
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            words = cmdline.read().split(b"\0")
        with open(f"/proc/{pid}/stat") as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
    except (OSError, ValueError):
        return None
    # A recorded number that has since gone to another program must not be signalled.
    if b"keep" not in words or os.fsencode(folder) not in words or state == "Z":
        return None
    return pid


def wait_gone(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except OSError:
            return True
        time.sleep(0.05)
    return False


def stop(folder):
    pid = keeper_pid(folder)
    if pid is not None:
        os.kill(pid, signal.SIGTERM)
        if not wait_gone(pid, STOP_TIMEOUT):
            os.kill(pid, signal.SIGKILL)
            wait_gone(pid, STOP_TIMEOUT)
    for name in (KEEPER_PID, *OTHER_NAMES):
        try:
            os.unlink(os.path.join(folder, name))
        except FileNotFoundError:
            pass
    return 0


def start(simulator, folder):
    if not os.access(simulator, os.X_OK):
        print(f"no board simulator at {simulator}", file=sys.stderr)
        return 1
    os.makedirs(folder, exist_ok=True)
    stop(folder)
    for name in OTHER_NAMES:
        os.symlink(STEADY, os.path.join(folder, name))
    log_path = os.path.join(folder, KEEPER_LOG)
    with open(log_path, "w") as log:
        # A session of its own, and none of ctest's pipes: the keeper outlives this test.
        keeper = subprocess.Popen([sys.executable, os.path.abspath(__file__), "keep", simulator,
                                   folder], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                  start_new_session=True, close_fds=True)
    with open(os.path.join(folder, KEEPER_PID), "w") as record:
        record.write(f"{keeper.pid}\n")
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if keeper.poll() is not None:
            print(f"the keeper ended at once ({keeper.returncode}); see {log_path}",
                  file=sys.stderr)
            return 1
        if os.path.exists(os.path.join(folder, STEADY)):
            print(f"boards running in {folder}")
            return 0
        time.sleep(0.05)
    print(f"the steady board did not come within {START_TIMEOUT} s; see {log_path}",
          file=sys.stderr)
    stop(folder)
    return 1


def main(argv):
    if len(argv) == 4 and argv[1] in ("start", "keep"):
        return (start if argv[1] == "start" else keep)(argv[2], os.path.abspath(argv[3]))
    if len(argv) == 3 and argv[1] == "stop":
        return stop(os.path.abspath(argv[2]))
    print(__doc__.splitlines()[2], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
