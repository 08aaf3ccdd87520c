#!/usr/bin/env python3
"""The real vestalumen.exe under Wine on screens scaled to 125, 150 and 200 % (Wine's LogPixels
of 120, 144 and 192 dots per inch), each looked at against the same window at 100 %.

Usage: wine_scaled_window.py WINE_RUN PROGRAM PICTURES XVFB XDOTOOL SHOT_DIR

PICTURES is window_pictures.exe, the real window with a fixed clock, which saves the chart and
the capture of the window. The program gets no stored port name, so it tries COM3, which never
exists: nothing on the window changes but the clock labels, which the comparisons leave out.

At each scale the window must be the 100 % one grown by the scale: its chart at the scaled
place, showing the 100 % chart's pixels; the port square at its scaled place; every caption's
words, split at their gaps, as wide as at 100 % times the scale, none running into its control's
edge. SALVA GRAFICO must write the file of 100 %, byte for byte, and the window capture its
pixels, every one.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_window import REG_EXE, Screen, check, failures, files_named, wait_for  # noqa: E402

PORT_KEY = r"HKEY_CURRENT_USER\Software\VestaLink\VestaLink"
DESKTOP_KEY = r"HKEY_CURRENT_USER\Control Panel\Desktop"
SCALES = [(96, 1.0), (120, 1.25), (144, 1.5), (192, 2.0)]
DESKTOP = (2400, 1000)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
CHART_BACKGROUND = (249, 249, 249)
# The chart's inner area in the client area at 100 %, and its size.
CHART_AT = (2, 2)
CHART_SIZE = (677, 277)
# Where the clock labels lie on the chart, in its own pixels: their texts follow the time.
CLOCK_LABELS = (400, 0, 210, 30)
# The port square (SCom with its outline), in the client area at 100 %.
SQUARE = (736, 16, 33, 25)
SALVA_GRAFICO = (680, 240, 97, 41)
# Captions: where their text lies in the client area at 100 % (a control's inner area) and how
# many words each has.
CAPTIONS = [
    ("SALVA GRAFICO", (684, 244, 89, 33), 2),
    ("Memorizza Porta", (684, 52, 209, 25), 2),
    ("CLOSE", (788, 244, 105, 33), 1),
    ("USB PORT", (688, 0, 60, 12), 2),
    ("N.Pack", (776, 8, 41, 17), 1),
    ("lm35", (826, 96, 29, 17), 1),
    ("lm335", (856, 96, 33, 17), 1),
    ("Temp1 (°C)", (688, 112, 57, 17), 2),
    ("Temp5 (°C)", (688, 176, 65, 17), 2),
    ("LOG DATA", (688, 208, 65, 17), 2),
]
DEADLINE = 60.0


def scaled(value, scale):
    return int(round(value * scale))


def scaled_rect(rect, scale, origin):
    return (origin[0] + scaled(rect[0], scale), origin[1] + scaled(rect[1], scale),
            scaled(rect[2], scale), scaled(rect[3], scale))


def find_chart(screen, scale):
    """The chart's inner area on the screen: the y axis, a black column round(250 * scale)
    pixels long, lies 46 of the chart's pixels in and 18 down; the area's left and top edges are
    where the chart's background colour starts beside and above it."""
    expected = scaled(250, scale)
    for x in range(screen.width):
        run = 0
        for y in range(screen.height + 1):
            if y < screen.height and screen.pixel(x, y) == BLACK:
                run += 1
                continue
            if abs(run - expected) <= 1 and y - run > 0:
                top = y - run
                guess = (x - scaled(46, scale), top - scaled(18, scale))
                return refine(screen, guess)
            run = 0
    return None


def refine(screen, guess):
    """The first column and row of chart background within two pixels of the guess, along the
    bottom row and the right-hand column of the area, which hold nothing but background."""
    left, top = guess
    for dx in (-2, -1, 0, 1, 2):
        if screen.pixel(left + dx, top + 40) == CHART_BACKGROUND:
            left += dx
            break
    for dy in (-2, -1, 0, 1, 2):
        if screen.pixel(left + 20, top + dy) == CHART_BACKGROUND:
            top += dy
            break
    return left, top


def bounding_box(screen, rect, wanted):
    xs, ys = [], []
    left, top, width, height = rect
    for y in range(top, top + height):
        for x in range(left, left + width):
            if wanted(screen.pixel(x, y)):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def words(screen, rect, count):
    """The ink of a caption in its rectangle, split into count words at its widest gaps: each
    word's width, and whether ink touches the rectangle's right edge (the text cut there)."""
    left, top, width, height = rect
    colours = {}
    for y in range(top, top + height):
        for x in range(left, left + width):
            c = screen.pixel(x, y)
            colours[c] = colours.get(c, 0) + 1
    background = max(colours, key=colours.get)

    def ink(c):
        return sum(abs(a - b) for a, b in zip(c, background)) > 240

    columns = [any(ink(screen.pixel(x, y)) for y in range(top, top + height))
               for x in range(left, left + width)]
    inked = [i for i, c in enumerate(columns) if c]
    if not inked:
        return None, False
    gaps = []
    for a, b in zip(inked, inked[1:]):
        if b - a > 1:
            gaps.append((b - a - 1, a, b))
    cuts = sorted(sorted(gaps, reverse=True)[:count - 1], key=lambda g: g[1])
    if len(cuts) < count - 1:
        return None, columns[-1]
    widths, start = [], inked[0]
    for _, end, next_start in cuts:
        widths.append(end - start + 1)
        start = next_start
    widths.append(inked[-1] - start + 1)
    return widths, columns[-1]


def bmp_pixels(data):
    """The rows of a bitmap's pixels, top row first, as bytes per pixel."""
    offset = struct.unpack("<I", data[10:14])[0]
    width, height = struct.unpack("<ii", data[18:26])
    depth = struct.unpack("<H", data[28:30])[0] // 8
    stride = (width * depth + 3) // 4 * 4
    rows = [[data[offset + y * stride + x * depth:offset + y * stride + (x + 1) * depth]
             for x in range(width)] for y in range(abs(height))]
    return rows[::-1] if height > 0 else rows


def bmp_size(path):
    with open(path, "rb") as bmp:
        header = bmp.read(26)
    width, height = struct.unpack("<ii", header[18:26])
    return header[:2] == b"BM", width, abs(height)


class Run:
    """One scale: the real program, then the pictures of the window with a fixed clock."""

    def __init__(self, wine_run, program, pictures, xdotool, display, shot_dir):
        self.wine_run, self.program, self.pictures = wine_run, program, pictures
        self.xdotool, self.display, self.shot_dir = xdotool, display, shot_dir
        self.env = dict(os.environ, VESTA_WINE_DISPLAY=display, DISPLAY=display,
                        VESTA_WINE_DESKTOP_SIZE="%dx%d" % DESKTOP)

    def reg(self, *arguments):
        return subprocess.run([self.wine_run, REG_EXE, *arguments], env=self.env,
                              capture_output=True, text=True, errors="replace")

    def launch(self, command, work):
        with open(os.path.join(work, "wine-output.log"), "ab") as output:
            return subprocess.Popen([self.wine_run, *command], cwd=work, env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=output, stderr=output)

    def measure(self, dpi, scale):
        """The window at this scale: its screen, chart place and files, or None."""
        result = {"scale": scale}
        if not check(self.reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                              str(dpi), "/f").returncode == 0, f"LogPixels set to {dpi}"):
            return None
        work = tempfile.mkdtemp(prefix=f"vesta-wine-scaled-{dpi}-")
        process = self.launch([self.program], work)
        try:
            def ready():
                screen = Screen(self.display)
                chart = find_chart(screen, scale)
                if not chart:
                    return None
                square = scaled_rect(SQUARE, scale, client(chart, scale))
                if screen.count(square, RED) < 0.6 * square[2] * square[3]:
                    return None
                return screen, chart

            shown = wait_for(ready, timeout=DEADLINE)
            if not check(shown, f"the window shows at {dpi} dpi with the square red"):
                screen = Screen(self.display)
                screen.save_png(os.path.join(self.shot_dir, f"wine-scaled-{dpi}-missing.png"),
                                (0, 0, screen.width, screen.height))
                return None
            screen, chart = shown
            result["screen"], result["chart"] = screen, chart
            origin = client(chart, scale)
            window = (origin[0] - scaled(4, scale) - 2, origin[1] - scaled(40, scale) - 2,
                      scaled(906, scale) + scaled(8, scale) + 4,
                      scaled(284, scale) + scaled(44, scale) + 4)
            window = clip(window, screen)
            screen.save_png(os.path.join(self.shot_dir, f"wine-scaled-{dpi}.png"), window)

            # SALVA GRAFICO, clicked.
            x = origin[0] + scaled(SALVA_GRAFICO[0] + SALVA_GRAFICO[2] / 2, scale)
            y = origin[1] + scaled(SALVA_GRAFICO[1] + SALVA_GRAFICO[3] / 2, scale)
            subprocess.run([self.xdotool, "mousemove", str(x), str(y), "click", "1"],
                           env=self.env, check=True)
            saved = wait_for(lambda: files_named(work, "Grafico", ".bmp"), timeout=20)
            if check(saved, f"SALVA GRAFICO writes a Grafico bitmap at {dpi} dpi"):
                path = os.path.join(work, saved[0])
                wait_for(lambda: os.path.getsize(path) > 0, timeout=10)
                time.sleep(0.5)
                with open(path, "rb") as bmp:
                    result["chart_file"] = bmp.read()
                _, width, height = bmp_size(path)
                check((width, height) == CHART_SIZE,
                      f"the chart saved at {dpi} dpi is 677 x 277 ({width} x {height})")
        finally:
            close(process)

        # The window capture and the chart, saved by the window with a fixed clock.
        work = tempfile.mkdtemp(prefix=f"vesta-wine-pictures-{dpi}-")
        process = self.launch([self.pictures, "capture.bmp"], work)
        close(process, timeout=DEADLINE)
        with open(os.path.join(work, "wine-output.log"), errors="replace") as output:
            said = output.read().strip()
        check(process.returncode == 0,
              f"the window with a fixed clock at {dpi} dpi saves its pictures with no message "
              f"(exit {process.returncode}: {said[-300:]})")
        capture = os.path.join(work, "capture.bmp")
        chart_file = os.path.join(work, "Grafico7-2-2012.bmp")
        if check(os.path.isfile(capture) and os.path.isfile(chart_file),
                 f"the capture and the chart are saved at {dpi} dpi"):
            _, width, height = bmp_size(capture)
            check((width, height) == (906, 284),
                  f"the capture at {dpi} dpi is 906 x 284 ({width} x {height})")
            with open(capture, "rb") as bmp:
                result["capture"] = bmp.read()
            with open(chart_file, "rb") as bmp:
                result["fixed_chart"] = bmp.read()
            shutil.copy(capture, os.path.join(self.shot_dir, f"wine-capture-{dpi}.bmp"))
        else:
            with open(os.path.join(work, "wine-output.log"), errors="replace") as output:
                print(output.read()[-2000:])
        return result


def client(chart, scale):
    return (chart[0] - scaled(CHART_AT[0], scale), chart[1] - scaled(CHART_AT[1], scale))


def clip(rect, screen):
    left, top = max(0, rect[0]), max(0, rect[1])
    right = min(screen.width, rect[0] + rect[2])
    bottom = min(screen.height, rect[1] + rect[3])
    return (left, top, right - left, bottom - top)


def close(process, timeout=5.0):
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def compare(base, run, dpi):
    scale = run["scale"]
    one, big = base["screen"], run["screen"]
    one_chart, big_chart = base["chart"], run["chart"]
    one_origin, big_origin = client(one_chart, 1.0), client(big_chart, scale)

    # The chart: every screen pixel of it shows a pixel of the 100 % chart beneath it, and every
    # pixel of the 100 % chart shows in the screen pixels over it. A screen pixel on the edge
    # between two chart pixels may take either, so the neighbours count too. A last screen row
    # or column that the chart covers only in part is left out.
    width, height = int(CHART_SIZE[0] * scale), int(CHART_SIZE[1] * scale)
    cl, ct, cw, ch = CLOCK_LABELS

    def shown(x, y):
        return big.pixel(big_chart[0] + x, big_chart[1] + y)

    def drawn(ix, iy):
        return one.pixel(one_chart[0] + ix, one_chart[1] + iy)

    def near(ix, iy, limit_x, limit_y):
        return [(a, b) for a in (ix - 1, ix, ix + 1) for b in (iy - 1, iy, iy + 1)
                if 0 <= a < limit_x and 0 <= b < limit_y]

    def clock(ix, iy):
        return cl - 1 <= ix < cl + cw + 1 and ct - 1 <= iy < ct + ch + 1

    wrong = []
    for y in range(height):
        for x in range(width):
            ix, iy = int(x / scale), int(y / scale)
            if clock(ix, iy):
                continue
            if all(shown(x, y) != drawn(a, b) for a, b in near(ix, iy, *CHART_SIZE)):
                wrong.append((x, y))
    check(not wrong, f"at {dpi} dpi every pixel of the chart on screen is one of the 100 % "
                     f"chart's ({len(wrong)} are not; first {wrong[:3]})")
    missing = []
    for iy in range(CHART_SIZE[1]):
        for ix in range(CHART_SIZE[0]):
            if clock(ix, iy):
                continue
            x, y = scaled(ix, scale), scaled(iy, scale)
            if all(shown(a, b) != drawn(ix, iy) for a, b in near(x, y, width, height)):
                missing.append((ix, iy))
    check(not missing, f"at {dpi} dpi every pixel of the 100 % chart shows on screen "
                       f"({len(missing)} do not; first {missing[:3]})")
    check(shown(width - 1, height - 1) == CHART_BACKGROUND
          and big.pixel(big_chart[0] + width + 2, big_chart[1] + height // 2)
          != CHART_BACKGROUND, f"at {dpi} dpi the chart ends where its scaled size says")

    # The port square, at its scaled place.
    one_square = bounding_box(one, moved(SQUARE, one_origin, 1.0), lambda c: c == RED)
    big_square = bounding_box(big, moved(SQUARE, big_origin, scale, margin=4),
                              lambda c: c == RED)
    if check(one_square and big_square, f"the port square is found at 100 % and {dpi} dpi"):
        at_one = (one_square[0] - one_origin[0], one_square[1] - one_origin[1]) + one_square[2:]
        at_big = (big_square[0] - big_origin[0], big_square[1] - big_origin[1]) + big_square[2:]
        off = max(abs(b - scaled(a, scale)) for a, b in zip(at_one, at_big))
        check(off <= 2, f"at {dpi} dpi the port square is at its scaled place ({at_big}, "
                        f"{at_one} at 100 %)")

    # Every caption whole: its words as wide as at 100 % times the scale, none cut off.
    for text, rect, count in CAPTIONS:
        one_words, one_cut = words(one, moved(rect, one_origin, 1.0), count)
        big_words, big_cut = words(big, moved(rect, big_origin, scale), count)
        if not check(one_words and big_words,
                     f"'{text}' shows {count} word(s) at 100 % and at {dpi} dpi "
                     f"({one_words}, {big_words})"):
            continue
        fits = all(abs(b - a * scale) <= 3 + 0.08 * a * scale
                   for a, b in zip(one_words, big_words))
        check(fits and not one_cut and not big_cut,
              f"'{text}' at {dpi} dpi: words {big_words} wide, {one_words} at 100 % "
              f"{'(cut at the right)' if one_cut or big_cut else ''}")

    # The files are the 100 % ones.
    if "chart_file" in base and "chart_file" in run:
        check(run["chart_file"] == base["chart_file"],
              f"SALVA GRAFICO at {dpi} dpi writes the bytes it writes at 100 %")
    if "capture" in base and "capture" in run:
        # The capture is the 100 % one, pixel for pixel: its texts, buttons, text box and check
        # boxes too.
        one_capture, big_capture = bmp_pixels(base["capture"]), bmp_pixels(run["capture"])
        differ = [(x, y) for y, (a, b) in enumerate(zip(one_capture, big_capture))
                  for x in range(len(a)) if a[x] != b[x]]
        check(len(one_capture) == len(big_capture) and not differ,
              f"the window capture at {dpi} dpi shows the 100 % capture's pixels "
              f"({len(differ)} differ; first {differ[:3]})")
        check(run["fixed_chart"] == base["fixed_chart"],
              f"the chart saved by the window with a fixed clock at {dpi} dpi is the 100 % one")


def moved(rect, origin, scale, margin=0):
    left, top, width, height = scaled_rect(rect, scale, origin)
    return (left - margin, top - margin, width + 2 * margin, height + 2 * margin)


def main():
    wine_run, program, pictures, xvfb, xdotool, shot_dir = sys.argv[1:7]
    read, write = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0",
                               "%dx%dx24" % DESKTOP, "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as numbers:
        display = ":" + numbers.readline().strip()
    run = Run(wine_run, program, pictures, xdotool, display, shot_dir)
    try:
        run.reg("delete", PORT_KEY, "/f")
        measured = {}
        for dpi, scale in SCALES:
            measured[dpi] = run.measure(dpi, scale)
        base = measured[96]
        if check(base is not None, "the window is measured at 100 %"):
            for dpi, scale in SCALES[1:]:
                if measured[dpi] is not None:
                    compare(base, measured[dpi], dpi)
    finally:
        run.reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "96", "/f")
        server.terminate()
        server.wait()
    print(f"{len(failures)} checks failed" if failures else "every check passed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
