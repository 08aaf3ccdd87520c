#include "files/reading_text.h"

#include <charconv>
#include <cmath>

namespace vesta::files {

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

} // namespace vesta::files
