// Writes the receiver fuzz target's seed corpus into the folder it is given (the corpus/ folder
// beside this file):
//     receiver_corpus_writer tests/fuzz/corpus
// Each file is a sequence of operations in the target's input form (see receiver_fuzz.cpp):
// reads of bytes, sensor-type boxes, the link's events and settings of the clock. The frames come
// from the program's own encoder, so the seeds carry the bytes the board and the simulator send.
// Run it again after changing the cases; files of past findings (named finding-*) are left alone.

#include "link/sensor_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using vesta::link::Readings;

constexpr std::uint16_t kLm335All = 0b1010101010;
constexpr std::uint16_t kBothAll = 0b1111111111;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes times(const Bytes& bytes, std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) {
        out = out + bytes;
    }
    return out;
}

Bytes part(const Bytes& bytes, std::size_t from, std::size_t to) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size()))};
}
Bytes head(const Bytes& bytes, std::size_t n) {
    return part(bytes, 0, n);
}
Bytes tail(const Bytes& bytes, std::size_t from) {
    return part(bytes, from, bytes.size());
}

Bytes read(const Bytes& data) {
    if (data.size() > 1024) {
        std::fprintf(stderr, "a read of %zu bytes is more than a tick takes\n", data.size());
        std::exit(1);
    }
    if (data.size() <= 63) {
        return Bytes{static_cast<std::uint8_t>(data.size())} + data;
    }
    return Bytes{static_cast<std::uint8_t>(0x40 | (data.size() >> 8)),
                 static_cast<std::uint8_t>(data.size() & 0xFF)} +
           data;
}

Bytes types(std::uint16_t bits) {
    return {0x80, static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)};
}

enum LinkEvent : std::uint8_t { Attempt = 0, Open = 1, Close = 2, BoardGone = 3, BoardBack = 4 };

Bytes link(LinkEvent event) {
    return {static_cast<std::uint8_t>(0xC0 | event)};
}

// The date and time set on by this many minutes (up to 31); the steady count goes on as it was.
Bytes clockOn(std::uint8_t minutes) {
    return {static_cast<std::uint8_t>(0xE0 | (minutes & 0x1F))};
}

Bytes frame(const Readings& readings, std::uint8_t start = vesta::link::kStartMarker,
            std::uint8_t second = vesta::link::kSecondMarker) {
    const auto bytes = vesta::link::encodeFrame(readings, 0, {start, second});
    return {bytes.begin(), bytes.end()};
}

Readings all(std::uint16_t reading) {
    return {reading, reading, reading, reading, reading};
}

std::vector<std::pair<std::string, Bytes>> cases() {
    std::vector<std::pair<std::string, Bytes>> out;
    const auto add = [&](std::string name, Bytes data) {
        out.emplace_back(std::move(name), std::move(data));
    };
    add("one-frame", read(frame({61, 600, 0, 1023, 6553})));
    // Readings at the edges of the decoding (0, 6553, 6554) and between, each on every channel,
    // in both sensor types.
    for (const std::uint16_t r : {0, 32, 61, 600, 1023, 6553, 6554}) {
        add("reading-" + std::to_string(r) + "-lm35", read(frame(all(r))));
        add("reading-" + std::to_string(r) + "-lm335", types(kLm335All) + read(frame(all(r))));
    }
    add("reading-6554-untyped", types(0) + read(frame({6554, 65535, 0, 1, 2})));
    add("both-boxes", types(kBothAll) + read(frame({600, 32, 61, 0, 1023})));
    add("mixed-types", types(0b0110011001) + read(frame(all(600))));
    const Bytes f = frame({61, 62, 63, 64, 65});
    add("split-10-6", read(head(f, 10)) + read(tail(f, 10)));
    add("split-1-15", read(head(f, 1)) + read(tail(f, 1)));
    add("two-frames-one-read", read(f + f));
    add("twenty-bytes", read(f + head(f, 4)) + read(f) + read(f));
    add("joined-mid-stream", read(tail(f, 7)) + read(f) + read(f));
    // Frames split 10 + 6 with the reads out of step: each 16 bytes gathered are a tail and a
    // head until the assembler drops up to the head.
    const Bytes g = frame({71, 72, 73, 74, 75});
    const Bytes h = frame({81, 82, 83, 84, 85});
    add("split-out-of-step", read(tail(f, 10)) + read(head(g, 10)) + read(tail(g, 10)) +
                                 read(head(h, 10)) + read(tail(h, 10)));
    add("frame-and-a-half-then-split",
        read(f + head(g, 10)) + read(tail(g, 10)) + read(head(h, 10)) + read(tail(h, 10)));
    add("noise-burst-then-frame", read(times({0x41, 22, 0x43, 0x44}, 5) + g) + read(h));
    add("start-marker-at-the-end", read(Bytes(19, 0) + head(f, 1)) + read(tail(f, 1)));
    add("start-markers-only", read(Bytes(20, 22)) + read(tail(f, 12)) + read(g));
    add("wrong-start-marker", read(frame(all(61), 23)) + read(f));
    add("wrong-second-marker", read(frame(all(61), vesta::link::kStartMarker, 34)) + read(f));
    // A rejected frame whose channel 4 holds 22 in its low byte, before frames whose channel 2
    // holds 33: a false start straddles the two, in one read and across two.
    const Bytes falseStart = frame({61, 62, 63, 22, 65}, vesta::link::kStartMarker, 34);
    const Bytes falseSecond = frame({71, 33, 73, 74, 75});
    add("false-start-across-frames", read(falseStart + falseSecond + h));
    add("false-start-across-reads", read(falseStart) + read(falseSecond + h) +
                                        read(falseStart + head(falseSecond, 4)) +
                                        read(tail(falseSecond, 4) + g));
    // After noise or a rejected frame, a good frame followed in its read by bytes that begin
    // no frame.
    const Bytes stray = {0x55, 0x56, 0x57, 0x58};
    add("noise-then-frame-and-stray", read(times({0x41, 22, 0x43, 0x44}, 4) + f + stray) + read(g));
    add("rejected-then-frame-and-stray",
        read(frame(all(61), vesta::link::kStartMarker, 34) + f + stray) + read(g));
    add("failed-then-short", read(frame(all(6554))) + read(head(f, 15)) + read(f));
    add("empty-reads", read({}) + read(head(f, 8)) + read({}) + read(tail(f, 8)));
    // Near the buffer's end: 15 bytes kept, then reads that just fit and just do not.
    add("fill-to-capacity",
        read(head(f, 15)) + read(Bytes(986, 0)) + read(head(f, 15)) + read(Bytes(985, 0)));
    add("full-read", read(times(f, 64)));
    // Full reads one after the other, more than the buffer's room each: what does not fit
    // waits for the next tick.
    add("full-reads-in-a-row",
        read(times(f, 64)) + read(times(g, 64)) + read({}) + read({}) + read(h));
    Bytes high;
    for (int b = 200; b < 256; ++b) {
        high.push_back(static_cast<std::uint8_t>(b));
    }
    add("noise-then-frames", read(times(high, 3)) + read(f) + read(f));
    add("toggles", read(f) + types(kLm335All) + read(f) + types(kBothAll) + read(f));
    // The board away under an open port: the attempts take it up on the same time axis, and
    // half a frame from before is not completed by the board that comes back.
    Bytes idle;
    for (int i = 0; i < 8; ++i) {
        idle = idle + read({});
    }
    add("board-away-and-back", read(f) + read(head(f, 10)) + link(BoardGone) + read({}) + idle +
                                   link(Attempt) + link(BoardBack) + idle + link(Attempt) +
                                   read(tail(f, 10)) + read(f));
    add("closed-while-away", read(f) + link(BoardGone) + read({}) + link(Close) + link(BoardBack) +
                                 link(Attempt) + idle + link(Open) + read(f));
    add("close-then-open", read(head(f, 10)) + link(Close) + read(f) + idle + link(Open) +
                               read(tail(f, 10)) + link(Open) + link(Open) + read(f));
    add("closed-before-the-first-frame", link(Close) + link(Attempt) + idle + read(f) +
                                             link(BoardGone) + link(Attempt) + link(BoardBack) +
                                             link(Attempt) + read(f));
    add("clock-set-around-midnight", read(f) + clockOn(31) + read(f) + idle + clockOn(1) + read(f) +
                                         link(Open) + clockOn(20) + idle + read(f));
    Bytes many;
    for (int i = 0; i < 40; ++i) {
        many = many + read(frame(all(static_cast<std::uint16_t>(i * 97 % 1024))));
    }
    add("forty-frames", many);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus(argv[1]);
    std::filesystem::create_directories(corpus);
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().filename().string().starts_with("seed-")) {
            std::filesystem::remove(entry.path());
        }
    }
    for (const auto& [name, data] : cases()) {
        std::ofstream file(corpus / ("seed-" + name), std::ios::binary);
        file.write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write seed-%s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
