#!/usr/bin/env python3
"""Runs the Win32 serial port under Wine against a pseudo-terminal.

Usage: win32_port_under_wine.py WINE WINESERVER PROBE_EXE PREFIX

The probe (win32_port_probe.cpp, built with mingw-w64 from the program's own sources) drives the
port through the same calls the window makes. Wine reaches a COM name through a symbolic link in
$WINEPREFIX/dosdevices, so COM5 is pointed at the terminal end of a fresh pseudo-terminal and
this script plays the board on the master end: it writes frames, and closing the master is the
cable being pulled.

What Wine 8.0 does not model, and so is not checked here:
- Sharing. The port is opened with no sharing, but Wine hands out a second handle to a serial
  device that is already held, in the same process or another, so the exclusive hold cannot be
  seen here (the termios backend's tests check it on Linux).
- Flow control as a Windows driver keeps it. The backend leaves everything but the four line
  fields as the driver reports them; Wine reports the terminal's IXON, which a pseudo-terminal
  has from the start, as XON/XOFF output flow control, so the line swallows 0x11 and 0x13. The
  frames below leave those two bytes out.
"""

import os
import queue
import shutil
import subprocess
import sys
import termios
import threading
import time

COM_NAME = "COM5"
UNMAPPED_COM = "COM8"
XON, XOFF = 0x11, 0x13

# A frame as the board sends it: readings 0, 61, 600, 1023 and 6553, then CR, LF and ^Z in the
# bytes that are not examined, which a line left in cooked mode would change or swallow.
BOARD_FRAME = bytes([0x16, 0x01, 0x00, 0x00, 0x3D, 0x00, 0x58, 0x02,
                     0xFF, 0x03, 0x99, 0x19, 0x21, 0x0D, 0x0A, 0x1A])
EVERY_BYTE = bytes(b for b in range(256) if b not in (XON, XOFF))

BOOT_TIMEOUT = 240   # a fresh prefix: wineboot builds the whole Windows tree
START_TIMEOUT = 120  # the first answer of a probe, Wine starting up
ANSWER_TIMEOUT = 60
COLLECT_MS = 20000


class Failure(Exception):
    pass


def wine_environment(prefix):
    env = dict(os.environ)
    env["WINEPREFIX"] = prefix
    env["WINEDEBUG"] = "-all"
    # No Mono or Gecko: Wine would offer to download them.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    # No window system: nothing here draws, and a display left in the environment would be used.
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def ensure_prefix(wine, wineserver, prefix, env, log):
    """Creates the prefix once per build directory; a half-made one is started again."""
    ready = os.path.join(prefix, "vesta-prefix-ready")
    if os.path.exists(ready):
        return
    shutil.rmtree(prefix, ignore_errors=True)
    started = time.monotonic()
    result = subprocess.run([wine, "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                            stdout=log, stderr=log, timeout=BOOT_TIMEOUT)
    if result.returncode != 0 or not os.path.isdir(os.path.join(prefix, "dosdevices")):
        raise Failure(f"wineboot failed (exit {result.returncode}); see {log.name}")
    # Its server lingers a few seconds; the checks start their own once it has gone.
    subprocess.run([wineserver, "--wait"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                   stderr=log, timeout=ANSWER_TIMEOUT)
    with open(ready, "w") as marker:
        marker.write("made by win32_port_under_wine.py\n")
    print(f"new Wine prefix made in {time.monotonic() - started:.1f} s")


def map_com(prefix, name, device):
    link = os.path.join(prefix, "dosdevices", name.lower())
    if os.path.lexists(link):
        os.unlink(link)
    if device is not None:
        os.symlink(device, link)


def open_pty():
    """A pseudo-terminal whose terminal end only the probe will hold, as with a real adapter."""
    master, slave = os.openpty()
    path = os.ttyname(slave)
    os.close(slave)
    return master, path


class Probe:
    def __init__(self, wine, exe, env, log):
        self.transcript = []
        self.process = subprocess.Popen([wine, exe], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=log, text=True, bufsize=1)
        self.answers = queue.Queue()
        threading.Thread(target=self._pump, daemon=True).start()

    def _pump(self):
        for line in self.process.stdout:
            self.answers.put(line.strip())

    def ask(self, command, timeout=ANSWER_TIMEOUT):
        self.transcript.append(f"> {command}")
        started = time.monotonic()
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        try:
            answer = self.answers.get(timeout=timeout)
        except queue.Empty:
            self.transcript.append(f"  (no answer within {timeout} s)")
            raise Failure(f"no answer to {command!r} within {timeout} s") from None
        self.transcript.append(f"< {answer}   ({time.monotonic() - started:.2f} s)")
        return answer

    def expect(self, command, wanted, timeout=ANSWER_TIMEOUT):
        answer = self.ask(command, timeout)
        if answer != wanted:
            raise Failure(f"{command!r}: wanted {wanted!r}, got {answer!r}")

    def quit(self):
        if self.process.poll() is None:
            self.transcript.append("> quit")
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
        try:
            return self.process.wait(timeout=ANSWER_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the probe did not end after quit") from None


def check_terminal_line(path):
    """What Wine set on the real terminal, read from the Linux side."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(fd)
    finally:
        os.close(fd)
    seen = {
        "input speed 19200": ispeed == termios.B19200,
        "output speed 19200": ospeed == termios.B19200,
        "8 data bits": (cflag & termios.CSIZE) == termios.CS8,
        "no parity": not cflag & termios.PARENB,
        "one stop bit": not cflag & termios.CSTOPB,
        "no line editing": not lflag & termios.ICANON,
        "no CR to LF": not iflag & termios.ICRNL,
    }
    wrong = [what for what, ok in seen.items() if not ok]
    if wrong:
        raise Failure(f"terminal {path} after the opening: not {', '.join(wrong)}")


def expect_bytes(probe, master, data):
    os.write(master, data)
    probe.expect(f"collect {len(data)} {COLLECT_MS}", "bytes " + data.hex(),
                 timeout=COLLECT_MS / 1000 + ANSWER_TIMEOUT)


def run_checks(probe, prefix):
    # The first answer waits for Wine itself to start.
    probe.expect("held", "held no", timeout=START_TIMEOUT)

    # Names that lead to no serial device: nothing may stay held. NUL opens but has no line
    # settings, so it fails at the first step of the configuration instead.
    map_com(prefix, UNMAPPED_COM, None)
    for name in (UNMAPPED_COM, "", "NUL"):
        probe.expect(f"open {name}", "open red")
        probe.expect("held", "held no")
    probe.expect("second NUL", "second opened")

    master, path = open_pty()
    try:
        map_com(prefix, COM_NAME, path)
        probe.expect(f"open {COM_NAME}", "open green")
        answer = probe.ask("settings").split()
        # Baud, data bits, parity, stop bits, then the three read time-outs that make a read
        # return at once; the two write time-outs are the driver's own and are not ours to check.
        wanted = ["settings", "19200", "8", "0", "0", "4294967295", "0", "0"]
        if answer[:8] != wanted:
            raise Failure(f"settings after the opening: wanted {' '.join(wanted)} ..., "
                          f"got {' '.join(answer)}")
        check_terminal_line(path)

        # Nothing sent yet: the read comes back at once, empty, and the line is not gone. A read
        # that waits would not come back at all, so the bound is loose.
        for _ in range(2):
            words = probe.ask("read").split()
            if len(words) != 3 or words[1] != "0" or int(words[2]) > 2000:
                raise Failure(f"an empty read: wanted 0 bytes at once, got {' '.join(words)}")

        second = probe.ask(f"second {COM_NAME}")
        print(f"a second opening of the held port under Wine: {second} (not checked)")

        expect_bytes(probe, master, BOARD_FRAME)
        expect_bytes(probe, master, EVERY_BYTE)
    finally:
        os.close(master)

    # The cable is pulled: the read says the device is gone, and the port is let go.
    probe.expect("await-gone 30000", "released red retry=on poll=off open=no",
                 timeout=30 + ANSWER_TIMEOUT)

    # Plugged back in under the same name: the same port object opens it again.
    master, path = open_pty()
    try:
        map_com(prefix, COM_NAME, path)
        probe.expect(f"open {COM_NAME}", "open green")
        expect_bytes(probe, master, BOARD_FRAME)
        probe.expect("close", "closed white poll=off open=no")
    finally:
        os.close(master)
        map_com(prefix, COM_NAME, None)


def main():
    if len(sys.argv) != 5:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    wine, wineserver, exe, prefix = sys.argv[1:]
    env = wine_environment(prefix)
    log_path = prefix + ".log"
    started = time.monotonic()
    probe = None
    server = None
    with open(log_path, "w") as log:
        try:
            ensure_prefix(wine, wineserver, prefix, env, log)
            # Our own server, so that what it prints goes to the log and it is ours to wait for.
            # If one is still running for this prefix (a run that has just ended), this one gives
            # way and the probe uses that.
            server = subprocess.Popen([wineserver, "--foreground"], env=env,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            probe = Probe(wine, exe, env, log)
            run_checks(probe, prefix)
            code = probe.quit()
            if code != 0:
                raise Failure(f"the probe ended with exit code {code}")
        except (Failure, OSError, subprocess.SubprocessError) as failure:
            print(f"FAILED: {failure}")
            if probe is not None:
                print("the probe's conversation:")
                print("\n".join(probe.transcript))
                if probe.process.poll() is None:
                    probe.process.kill()
                    probe.process.wait()
            print(f"Wine's own output is in {log_path}")
            return 1
        finally:
            if server is not None:
                # It leaves a few seconds after its last client.
                try:
                    server.wait(timeout=ANSWER_TIMEOUT)
                except subprocess.TimeoutExpired:
                    server.kill()
                    server.wait()
    print(f"the Win32 port worked under Wine ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
