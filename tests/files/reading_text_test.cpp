#include "files/reading_text.h"
#include "link/sensor_frame.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace vesta::files {
namespace {

using link::ChannelType;
using link::decodeReading;

// A test name made of a text: "-0.38" gives Minus0_38, "" gives Empty, any other character
// than a letter, a digit or a minus becomes "_".
std::string textName(const std::string& text) {
    if (text.empty())
        return "Empty";
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (c == '-')
            name += "Minus";
        else
            name += '_';
    }
    return name;
}

struct TextRow {
    float value;
    const char* text;

    friend void PrintTo(const TextRow& row, std::ostream* out) {
        *out << row.value << " shows " << row.text;
    }
};

// The value as the shortest text that reads back as the same float: 0.005f is Of0_005.
std::string valueName(const ::testing::TestParamInfo<TextRow>& row) {
    char digits[32];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), row.param.value);
    return "Of" + textName(std::string(digits, end.ptr));
}

class TemperatureTextTable : public ::testing::TestWithParam<TextRow> {};

TEST_P(TemperatureTextTable, PointSeparator) {
    EXPECT_EQ(temperatureText(GetParam().value, "."), GetParam().text);
}

TEST_P(TemperatureTextTable, CommaSeparator) {
    std::string expected = GetParam().text;
    expected[expected.find('.')] = ',';
    EXPECT_EQ(temperatureText(GetParam().value, ","), expected);
}

INSTANTIATE_TEST_SUITE_P(
    BoardValues, TemperatureTextTable,
    ::testing::Values(
        // The conversion table's labels, lm35 then lm335 values.
        TextRow{0.0f, "0.00"}, TextRow{29.78515625f, "29.79"}, TextRow{292.96875f, "292.97"},
        TextRow{499.51171875f, "499.51"}, TextRow{3199.70703125f, "3199.71"},
        TextRow{-273.15f, "-273.15"}, TextRow{-257.525f, "-257.52"},
        TextRow{-243.36484375f, "-243.36"}, TextRow{19.81875f, "19.82"},
        TextRow{226.36171875f, "226.36"}, TextRow{2926.55703125f, "2926.56"},
        // Exact halves in the third decimal go away from zero.
        TextRow{15.625f, "15.63"}, TextRow{-15.625f, "-15.63"}, TextRow{0.125f, "0.13"},
        TextRow{-0.375f, "-0.38"}, TextRow{1.875f, "1.88"},
        // These look like halves but their floats lie just below, so they round down.
        TextRow{0.005f, "0.00"}, TextRow{1.005f, "1.00"}, TextRow{2.675f, "2.67"},
        // Just above a half.
        TextRow{0.015625f, "0.02"},
        // Nothing rounds to a negative zero.
        TextRow{-0.0f, "0.00"}, TextRow{-0.001f, "0.00"}, TextRow{-0.004999f, "0.00"},
        TextRow{-0.006f, "-0.01"},
        // Small and large magnitudes keep at least one digit before the separator.
        TextRow{0.07f, "0.07"}, TextRow{-0.5f, "-0.50"}, TextRow{7.0f, "7.00"},
        TextRow{1.0e20f, "100000002004087734272.00"}),
    valueName);

TEST(TemperatureText, UsesTheWholeSeparatorGiven) {
    EXPECT_EQ(temperatureText(-12.5f, "\xC2\xB7"), "-12\xC2\xB7"
                                                   "50");
}

TEST(TemperatureText, ShowsWhatEveryReadingDecodesToWithTwoDecimals) {
    // Every lm35 value of the board's range is r * 500 / 1024 degrees exactly, so its text can be
    // worked out in whole numbers of hundredths, an exact half rounding up.
    for (std::uint16_t r = 0; r <= 1023; ++r) {
        const long rounded = (r * 50000L + 512) / 1024;
        const long whole = rounded / 100;
        const long hundredths = rounded % 100;
        std::string expected =
            std::to_string(whole) + "." + (hundredths < 10 ? "0" : "") + std::to_string(hundredths);
        EXPECT_EQ(temperatureText(decodeReading(r, ChannelType{true, false}).value(), "."),
                  expected)
            << "reading " << r;
    }
}

} // namespace
} // namespace vesta::files
