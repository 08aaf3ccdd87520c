#!/usr/bin/python3
"""Writes the receiver fuzz target's seed corpus into corpus/ beside this script.

Each file is a sequence of operations in the target's input form (see receiver_fuzz.cpp):
reads of bytes, sensor-type boxes, plot and LOG DATA boxes. Run it again after changing the
cases; files of past findings (named finding-*) are left alone.
"""

import pathlib
import struct

LM35_ALL = 0b0101010101  # the lm35 box of every channel, as the window starts
LM335_ALL = 0b1010101010
BOTH_ALL = 0b1111111111


def read(data):
    data = bytes(data)
    assert len(data) <= 1024
    if len(data) <= 63:
        return bytes([len(data)]) + data
    return bytes([0x40 | (len(data) >> 8), len(data) & 0xFF]) + data


def types(bits):
    return bytes([0x80, bits & 0xFF, bits >> 8])


def plot_and_log(plot_bits, log):
    return bytes([0xC0 | (0x20 if log else 0) | (plot_bits & 0x1F)])


def frame(readings, start=22, second=33):
    body = struct.pack("<BB5HB3B", start, 0x55, *readings, second, 0x0D, 0x0A, 0x00)
    assert len(body) == 16
    return body


def cases():
    everything_on = plot_and_log(0x1F, True)
    yield "one-frame", read(frame([61, 600, 0, 1023, 6553]))
    # The readings the decoding is specified by, each on every channel, in both sensor types.
    for r in (0, 32, 61, 600, 1023, 6553, 6554):
        yield f"reading-{r}-lm35", everything_on + read(frame([r] * 5))
        yield f"reading-{r}-lm335", types(LM335_ALL) + everything_on + read(frame([r] * 5))
    yield "reading-6554-untyped", types(0) + everything_on + read(frame([6554, 65535, 0, 1, 2]))
    yield "both-boxes", types(BOTH_ALL) + everything_on + read(frame([600, 32, 61, 0, 1023]))
    yield "mixed-types", types(0b0110011001) + everything_on + read(frame([600] * 5))
    f = frame([61, 62, 63, 64, 65])
    yield "split-10-6", everything_on + read(f[:10]) + read(f[10:])
    yield "split-1-15", read(f[:1]) + read(f[1:])
    yield "two-frames-one-read", read(f + f)
    yield "twenty-bytes", read(f + f[:4]) + read(f) + read(f)
    yield "joined-mid-stream", read(f[7:]) + read(f) + read(f)
    # Frames split 10 + 6 with the reads out of step: each 16 bytes gathered are a tail and a
    # head until the assembler drops up to the head.
    g = frame([71, 72, 73, 74, 75])
    h = frame([81, 82, 83, 84, 85])
    yield "split-out-of-step", (read(f[10:]) + read(g[:10]) + read(g[10:]) + read(h[:10])
                                + read(h[10:]))
    yield "frame-and-a-half-then-split", (read(f + g[:10]) + read(g[10:]) + read(h[:10])
                                          + read(h[10:]))
    yield "noise-burst-then-frame", read(bytes([0x41, 22, 0x43, 0x44] * 5) + g) + read(h)
    yield "start-marker-at-the-end", read(bytes(19) + f[:1]) + read(f[1:])
    yield "start-markers-only", read(bytes([22]) * 20) + read(f[12:]) + read(g)
    yield "wrong-start-marker", read(frame([61] * 5, start=23)) + read(f)
    yield "wrong-second-marker", read(frame([61] * 5, second=34)) + read(f)
    yield "failed-then-short", everything_on + read(frame([6554] * 5)) + read(f[:15]) + read(f)
    yield "empty-reads", read(b"") + read(f[:8]) + read(b"") + read(f[8:])
    # Near the buffer's end: 15 bytes kept, then reads that just fit and just do not.
    yield "fill-to-capacity", read(f[:15]) + read(bytes(986)) + read(f[:15]) + read(bytes(985))
    yield "full-read", read(f * 64)
    yield "noise-then-frames", read(bytes(range(200, 256)) * 3) + read(f) + read(f)
    yield "toggles", (everything_on + read(f) + plot_and_log(0, False) + read(f)
                      + types(LM335_ALL) + plot_and_log(0x15, True) + read(f))
    many = b"".join(read(frame([i * 97 % 1024] * 5)) for i in range(40))
    yield "forty-frames", everything_on + many


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for old in corpus.glob("seed-*"):
        old.unlink()
    for name, data in cases():
        (corpus / f"seed-{name}").write_bytes(data)


if __name__ == "__main__":
    main()
