#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesta::link {

// A temperature in the "0.00" pattern: at least one digit before the separator, exactly two
// after, "-" for negatives, the given decimal separator. An exact half in the third decimal goes
// away from zero (15.625 shows as 15.63).
std::string temperatureText(float celsius, std::string_view decimalSeparator);

// The packet counter's next text: the current text read as a number, plus one, as a whole number.
std::string nextPacketCount(std::string_view current);

// Seconds from the acquisition start to now, each moment given as whole seconds since the epoch,
// so the count carries on across midnight and across a change of the clock to or from summer
// time. Within one day without such a change it equals the difference of the seconds of day.
float elapsedSeconds(std::int64_t nowEpochSeconds, std::int64_t startEpochSeconds);

} // namespace vesta::link
