#pragma once

#include <string>
#include <string_view>

namespace vesta::files {

// A temperature in the "0.00" pattern: at least one digit before the separator, exactly two
// after, "-" for negatives, the given decimal separator. An exact half in the third decimal goes
// away from zero (15.625 shows as 15.63).
std::string temperatureText(float celsius, std::string_view decimalSeparator);

} // namespace vesta::files
