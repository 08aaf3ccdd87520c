#include "link/reading_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vesta::link {

namespace {

// Whole-number text of an integral double, exact for any magnitude a float can reach.
std::string wholeNumberText(double whole) {
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed, 0);
    return std::string(digits, result.ptr);
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string temperatureText(float celsius, std::string_view decimalSeparator) {
    if (std::isnan(celsius)) {
        return "nan";
    }
    if (std::isinf(celsius)) {
        return celsius < 0 ? "-inf" : "inf";
    }

    // A float has at most 24 significant bits and 100 needs 7, so the product is exact in a
    // double: rounding it to a whole number of hundredths works on the float's true binary
    // value, and std::round takes an exact half away from zero.
    const double hundredths = std::round(std::fabs(static_cast<double>(celsius)) * 100.0);

    // The largest float has 39 digits before the point, so its hundredths have 41.
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, hundredths, std::chars_format::fixed, 0);
    const std::string_view digits(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t count = digits.size();

    std::string text;
    text.reserve(count + decimalSeparator.size() + 3);
    // A value that rounds to zero shows without a sign.
    if (celsius < 0 && hundredths != 0.0) {
        text.push_back('-');
    }
    // At least one digit before the separator, exactly two after it.
    if (count > 2) {
        text.append(digits.substr(0, count - 2));
    } else {
        text.push_back('0');
    }
    text.append(decimalSeparator);
    if (count < 2) {
        text.push_back('0');
    }
    text.append(digits.substr(count > 2 ? count - 2 : 0));
    return text;
}

std::string nextPacketCount(std::string_view current) {
    const std::string_view number = trimBlanks(current);
    double value = 0.0;
    const char* const end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, value);
    // Text that is not wholly a finite number counts as nothing received yet.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        value = 0.0;
    }
    // The counter only ever holds whole numbers; anything else is rounded, and adding 0.0 turns
    // a negative zero into a plain "0".
    return wholeNumberText(std::nearbyint(value + 1.0) + 0.0);
}

float elapsedSeconds(std::int64_t nowEpochSeconds, std::int64_t startEpochSeconds) {
    // The epoch seconds of any real date, and their difference, are exact in a double; the one
    // rounding is to single precision, which is exact for runs shorter than 2^24 s (194 days).
    return static_cast<float>(static_cast<double>(nowEpochSeconds) -
                              static_cast<double>(startEpochSeconds));
}

} // namespace vesta::link
