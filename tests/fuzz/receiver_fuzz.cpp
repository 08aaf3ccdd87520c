// The receiver's tick under arbitrary input: reads of any size and content, interleaved with any
// state of the sensor-type, plot and LOG DATA boxes, handed to the same link::Receiver the
// window's tick calls. What it answers is held to a reference written out apart from it, and
// then applied as the window applies it: the labels, the log line made from them, the points on
// a chart surface. Every broken promise aborts, so the fuzzer reports it as a crash.
//
// The input is a sequence of operations. Each starts with one byte whose top two bits choose it:
//   00nnnnnn            a read of n bytes (0 to 63), which follow
//   01nnnnnn mmmmmmmm   a read of (n << 8 | m) bytes, at most 1024 (the tick's read), which follow
//   10xxxxxx lo hi      the ten sensor-type boxes: box i ticked when bit i of (hi << 8 | lo) is
//   11lppppp            plot box k (1 to 5) ticked when bit k - 1 is set, LOG DATA when l is
// A read that runs past the end of the input delivers what is left. Every read is one tick, and
// each tick is 0.3 s of elapsed time, counted from a start late in the evening so that a long
// input runs on past midnight. The window starts as the real one does: lm35 ticked on
// every channel, channel 1 plotted, LOG DATA off.

#include "app/sensor_type_boxes.h"
#include "chart/chart_frame.h"
#include "chart/chart_surface.h"
#include "chart/point_plot.h"
#include "files/text_lines.h"
#include "link/reading_text.h"
#include "link/receiver.h"
#include "link/sensor_frame.h"

#include <QString>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vesta;

constexpr std::size_t kReadSize = 1024;
constexpr std::int16_t kFullScale = 100;

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "receiver promise broken: %s\n", promise);
    std::abort();
}

void require(bool held, const char* promise) {
    if (!held) {
        broken(promise);
    }
}

// "0.00" with the point as separator: an optional minus, one or more digits, the point, exactly
// two digits.
bool hasLabelForm(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    const std::size_t digitsStart = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
    }
    if (at == digitsStart || at >= text.size() || text[at] != '.') {
        return false;
    }
    ++at;
    return text.size() - at == 2 && text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' &&
           text[at + 1] <= '9';
}

// The frame assembly written out the plain way, straight from the receiver's rules, to hold the
// real assembler to: at most 1000 bytes, a read that does not fit is lost whole; while 16 or
// more bytes are there, a good first 16 is the frame and empties the buffer, a bad one drops the
// bytes before the next place that starts a frame. A place starts a frame when it holds 22 and
// 33 twelve bytes on (or the 33 has not arrived yet), and so does the place 16 bytes on, unless
// the bytes end there or before. The buffer's first 16 bytes, once a rejection has put them
// there, must pass the same test of the place 16 bytes on to be the frame.
class ReferenceBuffer {
public:
    link::FrameAssembler::Outcome append(std::span<const std::uint8_t> chunk) {
        using Outcome = link::FrameAssembler::Outcome;
        if (chunk.empty()) {
            return Outcome::Incomplete;
        }
        if (m_bytes.size() + chunk.size() > 1000) {
            return Outcome::Overflow;
        }
        m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
        bool rejected = false;
        while (m_bytes.size() >= 16) {
            if (m_bytes[0] == 22 && m_bytes[12] == 33 && (!m_afterRejection || nextStarts(0))) {
                std::copy_n(m_bytes.begin(), 16, m_frame.begin());
                m_bytes.clear();
                m_afterRejection = false;
                return Outcome::Accepted;
            }
            rejected = true;
            m_afterRejection = true;
            std::size_t next = 1;
            while (next < m_bytes.size() && !(startsHere(next) && nextStarts(next))) {
                ++next;
            }
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(next));
        }
        if (m_bytes.empty()) {
            m_afterRejection = false;
        }
        return rejected ? Outcome::Rejected : Outcome::Incomplete;
    }
    std::size_t count() const { return m_bytes.size(); }
    const link::FrameBytes& frame() const { return m_frame; }

private:
    bool startsHere(std::size_t at) const {
        return m_bytes[at] == 22 && (at + 12 >= m_bytes.size() || m_bytes[at + 12] == 33);
    }
    bool nextStarts(std::size_t at) const {
        return at + 16 >= m_bytes.size() || startsHere(at + 16);
    }

    std::vector<std::uint8_t> m_bytes;
    link::FrameBytes m_frame{};
    bool m_afterRejection = false;
};

// What a channel should show for its raw reading, worked out apart from the decoder: nothing
// when the board's arithmetic overflows on a typed channel.
struct Expected {
    bool fails = false;
    double celsius = 0.0;
};

Expected expectedReading(std::uint16_t reading, link::ChannelType type) {
    if (!type.lm35 && !type.lm335) {
        return {};
    }
    if (reading > 6553) {
        return {true, 0.0};
    }
    const double celsius = reading * 5.0 / 1024.0 * 100.0;
    return {false, type.lm335 ? celsius - 273.15 : celsius};
}

// The window's side of the receiver: the boxes it reads, the counter and labels it shows, the
// chart it plots on and the log line it would write.
class Window {
public:
    explicit Window(chart::ChartSurface& chart)
        : m_chart(chart) {
        for (auto& type : m_types) {
            type = {true, false};
        }
        m_plot[0] = true;
        m_labels.fill("0.00");
    }

    void setTypes(std::uint16_t bits) {
        for (std::size_t k = 0; k < m_types.size(); ++k) {
            m_types[k] = {((bits >> (2 * k)) & 1u) != 0, ((bits >> (2 * k + 1)) & 1u) != 0};
        }
    }

    void setPlotAndLog(std::uint8_t bits) {
        for (std::size_t k = 0; k < m_plot.size(); ++k) {
            m_plot[k] = ((bits >> k) & 1u) != 0;
        }
        m_log = ((bits >> 5) & 1u) != 0;
    }

    // One tick that delivered these bytes. The window asks nothing of the receiver when a read
    // brings none, but the receiver must take an empty read in its stride all the same.
    void tick(std::span<const std::uint8_t> chunk) {
        ++m_ticks;
        // The clock in whole seconds, as the window reads it; the start is 2012-02-07 23:59:00 UTC.
        constexpr std::int64_t kStart = 1328659140;
        const float elapsed = link::elapsedSeconds(kStart + m_ticks * 3 / 10, kStart);
        require(elapsed == static_cast<float>(m_ticks * 3 / 10),
                "the elapsed time counts whole seconds from the start, never going back");

        link::TickInputs inputs;
        inputs.packetCount = m_packets;
        inputs.types = m_types;
        inputs.plotted = m_plot;
        inputs.logData = m_log;
        inputs.elapsed = elapsed;
        bool asked = false;
        const link::TickResult& result = m_receiver.tick(chunk, [&] {
            asked = true;
            return inputs;
        });

        const auto expected = m_reference.append(chunk);
        require(result.assembly == expected, "assembly outcome differs from the receiver's rules");
        require(m_receiver.count() >= 0 && m_receiver.count() <= 1000, "RxCount within 0..1000");
        require(static_cast<std::size_t>(m_receiver.count()) == m_reference.count(),
                "RxCount counts the bytes collected");
        // Whatever the read, no 16 bytes are left undecided.
        require(m_receiver.count() < 16, "fewer than 16 bytes wait after a read");
        const bool accepted = expected == link::FrameAssembler::Outcome::Accepted;
        require(result.counted == accepted, "the counter moves exactly for an accepted frame");
        require(asked == accepted, "the window's controls are read exactly for an accepted frame");
        if (!accepted) {
            require(!result.shown && !result.log && result.points().empty(),
                    "a tick without a frame asks nothing of the labels, the log or the chart");
            return;
        }
        // The buffer is empty once a frame is handed out, so a frame, failed or not, is never
        // handed out a second time.
        require(m_receiver.count() == 0, "an accepted frame is handed out from an empty buffer");
        require(m_receiver.frame() == m_reference.frame(),
                "the frame is the first good 16 bytes from where the stream lines up");
        require(link::isSensorFrame(m_receiver.frame()), "an accepted frame has its markers");
        handle(m_receiver.frame(), result, elapsed);
    }

private:
    void handle(const link::FrameBytes& frame, const link::TickResult& result, float elapsed) {
        ++m_accepted;
        m_packets = result.packetCount;
        require(m_packets == std::to_string(m_accepted),
                "the counter advances exactly once per accepted frame");

        bool shouldFail = false;
        std::array<Expected, link::kChannelCount> expected{};
        for (std::size_t k = 0; k < expected.size(); ++k) {
            expected[k] = expectedReading(link::channelReading(frame, k + 1), m_types[k]);
            shouldFail = shouldFail || expected[k].fails;
        }
        require(result.shown != shouldFail,
                "decoding fails exactly for a reading above 6553 on a typed channel");
        if (!result.shown) {
            // The labels keep their texts; nothing is logged or plotted for this frame.
            require(!result.log && result.points().empty(),
                    "a frame that failed to decode is neither logged nor plotted");
            checkLabels();
            return;
        }
        for (std::size_t k = 0; k < m_labels.size(); ++k) {
            m_labels[k] = result.labels[k];
            // Within half a hundredth, plus the single-precision rounding of the value.
            const double shown = std::strtod(m_labels[k].c_str(), nullptr);
            require(std::fabs(shown - expected[k].celsius) <= 0.005 + 1e-3,
                    "the label shows the reading's temperature");
        }
        checkLabels();

        require(result.log == m_log, "the frame is logged exactly when LOG DATA is ticked");
        if (result.log) {
            require(result.sec == elapsed, "the log line carries the frame's elapsed time");
            logFrame(result.sec);
        }
        std::size_t next = 0;
        for (std::size_t k = 0; k < m_plot.size(); ++k) {
            if (!m_plot[k]) {
                continue;
            }
            require(next < result.points().size(), "every plotted channel gets its point");
            const link::PlotPoint& point = result.points()[next++];
            require(point.channel == static_cast<int>(k) + 1,
                    "the points go channel by channel, 1 to 5, for the ticked boxes only");
            require(point.sec == elapsed, "a frame's points share its elapsed time");
            require(point.val == static_cast<float>(expected[k].celsius),
                    "a point carries the channel's temperature");
        }
        require(next == result.points().size(), "no point for a channel whose box is unticked");

        // On the chart as the window puts them there.
        bool anyLm335 = false;
        std::array<bool, 5> lm335Boxes{};
        for (std::size_t k = 0; k < lm335Boxes.size(); ++k) {
            lm335Boxes[k] = m_types[k].lm335;
            anyLm335 = anyLm335 || m_types[k].lm335;
        }
        require(app::iflm335(lm335Boxes) == anyLm335, "the chart's mode follows the lm335 boxes");
        for (const link::PlotPoint& point : result.points()) {
            chart::plotPoint(m_chart, point.sec, point.val, anyLm335, kFullScale, point.channel);
        }
    }

    void checkLabels() const {
        for (const std::string& label : m_labels) {
            require(hasLabelForm(label), "every label has the 0.00 form");
        }
    }

    // The line the log would append: the elapsed time, then the five labels as shown.
    void logFrame(float sec) {
        std::array<QString, 5> labels;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            labels[k] = QString::fromStdString(m_labels[k]);
        }
        const QString line = files::logLine(sec, labels, QStringLiteral("14:03:27"));
        const QStringList fields = line.split(QStringLiteral(" | "));
        require(fields.size() == 7, "a log line has seven fields");
        require(fields[0] == QString::number(static_cast<long long>(sec)),
                "the log line starts with the elapsed seconds");
        for (std::size_t k = 0; k < labels.size(); ++k) {
            require(fields[static_cast<qsizetype>(k) + 1] == labels[k],
                    "the log line carries the labels");
        }
    }

    chart::ChartSurface& m_chart;
    link::Receiver m_receiver;
    ReferenceBuffer m_reference;
    link::ChannelTypes m_types{};
    std::array<bool, 5> m_plot{};
    bool m_log = false;
    std::string m_packets = "0";
    std::array<std::string, 5> m_labels;
    long long m_accepted = 0;
    long long m_ticks = 0;
};

// The chart outlives the inputs: making a fresh one per input would cost more than the receiver.
chart::ChartSurface& sharedChart() {
    static chart::ChartSurface chart(677, 277);
    return chart;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    Window window(sharedChart());
    std::size_t at = 0;
    const auto take = [&](std::size_t wanted) {
        const std::size_t n = std::min(wanted, input.size() - at);
        const auto bytes = input.subspan(at, n);
        at += n;
        return bytes;
    };
    while (at < input.size()) {
        const std::uint8_t op = input[at++];
        switch (op >> 6) {
        case 0:
            window.tick(take(op & 0x3Fu));
            break;
        case 1: {
            const auto low = take(1);
            const std::size_t length = (std::size_t{op & 0x3Fu} << 8) | (low.empty() ? 0 : low[0]);
            window.tick(take(std::min(length, kReadSize)));
            break;
        }
        case 2: {
            const auto bits = take(2);
            std::uint16_t value = 0;
            for (std::size_t i = 0; i < bits.size(); ++i) {
                value = static_cast<std::uint16_t>(value | (bits[i] << (8 * i)));
            }
            window.setTypes(value);
            break;
        }
        default:
            window.setPlotAndLog(op);
            break;
        }
    }
    return 0;
}
