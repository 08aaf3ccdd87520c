#!/usr/bin/env python3
"""The real vestalumen.exe under Wine on an X server of its own (Xvfb), against the simulated
boards that tests/link/win32_boards.py keeps on the COM names the prefix maps: COM1 streams all
along, and so do COM12 and COM27 (names CreateFileA finds only in the device namespace), COM2 is
unplugged and plugged in again every ten seconds, COM3 never exists.

Usage: wine_window.py WINE_RUN PROGRAM XVFB XDOTOOL SHOT_DIR

Everything is looked at from outside: the screen through xwd, the keys and clicks through
xdotool, the registry through Wine's reg.exe, the files in the program's working folder. Where
the window's parts are comes from the window's own layout, in pixels from the top left of its
client area, which is found on the screen by the chart's y axis.
"""

import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

KEY = r"HKEY_CURRENT_USER\Software\VestaLink\VestaLink"
# A device of Windows' Ports class for COM12, laid out in the registry as Wine's SetupAPI keeps
# the devices it lists: Wine itself has none for the COM names it maps.
DEVICE = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\ROOT\PORTS\VESTA12"
PORTS_CLASS = "{4D36E978-E325-11CE-BFC1-08002BE10318}"
# By its full path: a bare name goes through Wine's start.exe, which launches it a second time
# through the shell, and that launch has been seen to fail under load.
REG_EXE = r"C:\windows\system32\reg.exe"
RED = (255, 0, 0)
GREEN = (0, 255, 0)
BLACK = (0, 0, 0)
# Client-area rectangles (left, top, width, height) of the window's parts.
SQUARE = (736, 16, 33, 25)  # SCom, inside the "USB PORT" frame
PORT_BOX = (688, 16, 41, 25)  # TCOM
PACKETS = (776, 24, 41, 17)  # LNPCK, the N.Pack count
MEMORIZZA_PORTA = (680, 48, 217, 33)  # Command5
SALVA_GRAFICO = (680, 240, 97, 41)  # Command8
LOG_DATA = (800, 208, 17, 14)  # Check3, beside the "LOG DATA" label
READINGS = (680, 80, 217, 120)  # the readings in Frame1
DEADLINE = 60.0

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(predicate, timeout=DEADLINE, interval=0.2):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


class Screen:
    """One picture of the X server's root window, from xwd."""

    def __init__(self, display):
        data = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                              check=True, capture_output=True).stdout
        fields = struct.unpack(">25I", data[:100])
        header_size, _version, _format, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        ncolors = fields[19]
        if depth != 24 or bits_per_pixel not in (24, 32):
            raise RuntimeError(f"xwd gave depth {depth}, {bits_per_pixel} bits a pixel")
        start = header_size + ncolors * 12
        self.width, self.height = width, height
        self.bytes_per_line = bytes_per_line
        self.bytes_per_pixel = bits_per_pixel // 8
        self.pixels = data[start:start + bytes_per_line * height]
        self.little = byte_order == 0

    def pixel(self, x, y):
        i = y * self.bytes_per_line + x * self.bytes_per_pixel
        b0, b1, b2 = self.pixels[i:i + 3]
        return (b2, b1, b0) if self.little else (b0, b1, b2)

    def count(self, rect, colour):
        left, top, width, height = rect
        return sum(1 for y in range(top, top + height) for x in range(left, left + width)
                   if self.pixel(x, y) == colour)

    def crop(self, rect):
        left, top, width, height = rect
        return [[self.pixel(x, y) for x in range(left, left + width)]
                for y in range(top, top + height)]

    def client_origin(self):
        """The window's client area, from the chart's y axis: the one black column 250 pixels
        long, 46 pixels in and 18 down from the chart's inner area, which lies 2 pixels inside
        the chart's sunken border at the client area's top left."""
        for x in range(46, self.width):
            run = 0
            for y in range(self.height):
                if self.pixel(x, y) == BLACK:
                    run += 1
                    continue
                if run == 250 and y - run > 0:
                    return (x - 46 - 2, y - run - 18 - 2)
                run = 0
        return None

    def save_png(self, path, rect):
        rows = self.crop(rect)
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", rect[2], rect[3], 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            out.write(chunk(b"IEND", b""))


def moved(rect, origin):
    return (rect[0] + origin[0], rect[1] + origin[1], rect[2], rect[3])


def centre(rect, origin):
    left, top, width, height = moved(rect, origin)
    return left + width // 2, top + height // 2


class Session:
    def __init__(self, wine_run, program, xdotool, display, work):
        self.wine_run, self.program, self.xdotool = wine_run, program, xdotool
        self.display, self.work = display, work
        self.env = dict(os.environ, VESTA_WINE_DISPLAY=display, DISPLAY=display)
        self.process = None
        self.origin = None

    def reg(self, *arguments):
        return subprocess.run([self.wine_run, REG_EXE, *arguments], env=self.env,
                              capture_output=True, text=True, errors="replace")

    def stored(self):
        """PORTA as the registry holds it, or None."""
        for line in self.reg("query", KEY, "/v", "PORTA").stdout.splitlines():
            words = line.split()
            if len(words) == 3 and words[0] == "PORTA" and words[1] == "REG_SZ":
                return words[2]
        return None

    def counts_frames(self):
        first = self.screen().crop(moved(PACKETS, self.origin))
        return wait_for(lambda: self.screen().crop(moved(PACKETS, self.origin)) != first,
                        timeout=10)

    def start(self):
        started = time.monotonic()
        with open(os.path.join(self.work, "wine-output.log"), "ab") as output:
            self.process = subprocess.Popen([self.wine_run, self.program], cwd=self.work,
                                            env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=output, stderr=output)
        self.origin = wait_for(lambda: Screen(self.display).client_origin())
        if self.origin:
            print(f"window on screen {time.monotonic() - started:.2f} s after launch, client "
                  f"area at {self.origin}", flush=True)
        return self.origin is not None

    def screen(self):
        return Screen(self.display)

    def square_is(self, colour):
        # The square's fill, within its one-pixel outline.
        return self.screen().count(moved(SQUARE, self.origin), colour) >= 31 * 23

    def click(self, rect):
        x, y = centre(rect, self.origin)
        subprocess.run([self.xdotool, "mousemove", str(x), str(y), "click", "1"],
                       env=self.env, check=True)

    def key(self, *keys):
        subprocess.run([self.xdotool, "key", *keys], env=self.env, check=True)

    def type_port(self, name):
        """Types a name into the port box; the list of what matches, which typing opens, is
        closed again with Escape."""
        self.click(PORT_BOX)
        self.key("ctrl+a", "BackSpace")
        subprocess.run([self.xdotool, "type", "--delay", "50", name], env=self.env, check=True)
        self.key("Escape")

    def popups(self):
        """The program's other windows on the screen bigger than a point: the port box's list."""
        tree = subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display],
                              capture_output=True, text=True).stdout
        found = []
        for line in tree.splitlines():
            if '"vestalumen.exe"' not in line or '"Vestalumen Ver' in line:
                continue
            size = line.split(")")[-1].split()[0]
            width, height = (int(v) for v in size.split("+")[0].split("x"))
            if width > 1 and height > 1:
                found.append(line.strip())
        return found

    def close(self):
        """The close box: Alt+F4, which Windows (and Wine) turn into the window's close."""
        self.click(SQUARE)
        self.key("alt+F4")
        try:
            self.process.wait(timeout=DEADLINE)
            return True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return False


def start_xvfb(xvfb):
    read, write = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    if not number:
        raise RuntimeError("Xvfb gave no display")
    return server, ":" + number


def files_named(folder, prefix, suffix):
    return sorted(n for n in os.listdir(folder) if n.startswith(prefix) and n.endswith(suffix))


def main():
    wine_run, program, xvfb, xdotool, shot_dir = sys.argv[1:6]
    server, display = start_xvfb(xvfb)
    work = tempfile.mkdtemp(prefix="vesta-wine-window-")
    session = Session(wine_run, program, xdotool, display, work)
    try:
        # No stored name: the default, COM3, a port that never exists.
        session.reg("delete", KEY, "/f")
        if not check(session.start(), "the window shows"):
            screen = session.screen()
            screen.save_png(os.path.join(shot_dir, "wine-window-missing.png"),
                            (0, 0, screen.width, screen.height))
            with open(os.path.join(work, "wine-output.log"), errors="replace") as output:
                print(output.read()[-3000:])
            return 1
        check(wait_for(lambda: session.square_is(RED)), "the square is red for COM3")

        # Down in the port box lists the COM ports the prefix maps.
        before = session.popups()
        session.click(PORT_BOX)
        session.key("Down")
        listed = wait_for(lambda: [w for w in session.popups() if w not in before], timeout=10)
        check(listed, "Down in the port box opens the list of ports")
        if listed:
            # What the list shows is not looked at: under Wine on Xvfb it is drawn black.
            time.sleep(1)
            session.screen().save_png(os.path.join(shot_dir, "port-list-under-wine.png"),
                                      (session.origin[0] + 600, session.origin[1], 297, 200))
        session.key("Escape")

        # A name typed and stored as typed, COM12, which opens only as \\.\COM12: the
        # registry holds it, and the next attempt opens it.
        session.type_port("COM12")
        session.click(MEMORIZZA_PORTA)
        stored = wait_for(lambda: session.stored() == "COM12", timeout=10)
        check(stored, rf"Memorizza Porta stores COM12 as PORTA of {KEY} ({session.stored()})")
        check(wait_for(lambda: session.square_is(GREEN)), "the square is green for COM12")

        # Readings come in: the packet count and the readings change on screen.
        check(session.counts_frames(), "N.Pack counts the frames")
        check(session.screen().count(moved(READINGS, session.origin), BLACK) > 0,
              "the readings show")

        # LOG DATA writes the day's file, in lines ending CR LF.
        session.click(LOG_DATA)
        logs = wait_for(lambda: files_named(work, "Dati", ".txt"), timeout=20)
        check(logs, "LOG DATA makes the day's file")
        if logs:
            log = os.path.join(work, logs[0])
            wait_for(lambda: open(log, "rb").read().count(b"\r\n") >= 3, timeout=20)
            text = open(log, "rb").read()
            check(text.count(b"\r\n") >= 3 and b"\n" not in text.replace(b"\r\n", b""),
                  f"{logs[0]} has lines ending CR LF")
        check(os.path.isdir(os.path.join(work, "Data")), r"the Data\ folder is there")

        # SALVA GRAFICO writes the chart's 677 x 277 bitmap.
        session.click(SALVA_GRAFICO)
        pictures = wait_for(lambda: files_named(work, "Grafico", ".bmp"), timeout=20)
        if check(pictures, "SALVA GRAFICO writes a Grafico bitmap"):
            with open(os.path.join(work, pictures[0]), "rb") as bmp:
                header = bmp.read(26)
            width, height = struct.unpack("<ii", header[18:26])
            check(header[:2] == b"BM" and (width, abs(height)) == (677, 277),
                  f"{pictures[0]} is 677 x 277 ({width} x {height})")

        # The window with the frame Wine's desktop draws around it.
        shot = session.screen()
        shot.save_png(os.path.join(shot_dir, "vestalumen-under-wine.png"),
                      (session.origin[0] - 4, session.origin[1] - 39, 914, 327))
        check(session.close(), "the close box ends the program")

        # The next start opens the stored port by itself, and one stored in the device
        # namespace as well.
        if check(session.start(), "the window shows again"):
            check(wait_for(lambda: session.square_is(GREEN)),
                  "the stored COM12 opens by itself at the next start")
            check(session.close(), "the close box ends the program again")
        session.reg("add", KEY, "/v", "PORTA", "/t", "REG_SZ", "/d", "\\\\.\\COM12", "/f")
        if check(session.start(), r"the window shows with \\.\COM12 stored"):
            check(wait_for(lambda: session.square_is(GREEN)),
                  r"the stored \\.\COM12 opens by itself")
            check(session.counts_frames(), r"N.Pack counts the frames of \\.\COM12")
            check(session.close(), r"the close box ends the program on \\.\COM12")

        # A name typed in lower case, from a port that never opens: green, readings, the log.
        session.reg("delete", KEY, "/f")
        if check(session.start(), "the window shows for com27"):
            check(wait_for(lambda: session.square_is(RED)), "red for COM3 before com27")
            session.type_port("com27")
            check(wait_for(lambda: session.square_is(GREEN)), "the square is green for com27")
            check(session.counts_frames(), "N.Pack counts the frames of com27")
            log = os.path.join(work, files_named(work, "Dati", ".txt")[0]) if logs else None
            before = open(log, "rb").read().count(b"\r\n") if log else 0
            session.click(LOG_DATA)
            check(log and wait_for(lambda: open(log, "rb").read().count(b"\r\n") > before + 2,
                                   timeout=20), "the log goes on from com27")
            check(session.close(), "the close box ends the program on com27")

        # A pick from the real list, where COM12 shows by its device's friendly name: what is
        # typed, "CH340", matches that row alone; the pick puts COM12 in the box, so the square
        # turns green and Memorizza Porta stores COM12.
        device_made = all(session.reg("add", key, "/v", name, "/t", "REG_SZ", "/d", value,
                                      "/f").returncode == 0
                          for key, name, value in ((DEVICE, "ClassGUID", PORTS_CLASS),
                                                   (DEVICE, "FriendlyName",
                                                    "USB-SERIAL CH340 (COM12)"),
                                                   (DEVICE + r"\Device Parameters", "PortName",
                                                    "COM12")))
        check(device_made, "a Ports device for COM12 is registered")
        if check(session.start(), "the window shows for a pick"):
            check(wait_for(lambda: session.square_is(RED)), "red for COM3 before the pick")
            session.click(PORT_BOX)
            session.key("ctrl+a", "BackSpace")
            before = session.popups()
            subprocess.run([session.xdotool, "type", "--delay", "50", "CH340"],
                           env=session.env, check=True)
            check(wait_for(lambda: [w for w in session.popups() if w not in before], timeout=10),
                  "typing CH340 opens the list")
            session.key("Down", "Return")
            check(wait_for(lambda: session.square_is(GREEN)), "the picked COM12 opens")
            session.click(MEMORIZZA_PORTA)
            check(wait_for(lambda: session.stored() == "COM12", timeout=10),
                  f"the pick put COM12 in the box ({session.stored()} stored)")
            check(session.close(), "the close box ends the program after the pick")

        # A board unplugged and plugged in again, every ten seconds on COM2: red, then green,
        # and the log goes on.
        session.reg("add", KEY, "/v", "PORTA", "/t", "REG_SZ", "/d", "COM2", "/f")
        if check(session.start(), "the window shows on COM2"):
            check(wait_for(lambda: session.square_is(GREEN)), "COM2 opens")
            session.click(LOG_DATA)
            log = wait_for(lambda: files_named(work, "Dati", ".txt"), timeout=20)
            log = os.path.join(work, log[0]) if log else None

            def lines():
                return open(log, "rb").read().count(b"\r\n") if log else 0

            check(wait_for(lambda: session.square_is(RED), timeout=30),
                  "unplugged, the square turns red")
            at_unplug = lines()
            check(wait_for(lambda: session.square_is(GREEN), timeout=30),
                  "plugged in again, green again")
            check(wait_for(lambda: lines() > at_unplug + 2, timeout=20),
                  f"the log goes on after the board is back ({at_unplug} lines, then "
                  f"{lines()})")
            check(session.close(), "the close box ends the program on COM2")
    finally:
        if session.process is not None and session.process.poll() is None:
            session.process.kill()
            session.process.wait()
        server.terminate()
        server.wait()
        session.reg("delete", KEY, "/f")
        session.reg("delete", DEVICE, "/f")
    print(f"{len(failures)} checks failed" if failures else "every check passed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
