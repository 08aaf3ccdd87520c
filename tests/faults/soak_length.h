#pragma once

#include <QtGlobal>
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace vesta::test {

// How long a soak test runs: a short length that every build runs, or a long one of minutes.
struct SoakLength {
    const char* name; // "Short" or "Long"; the test's name ends in it
    std::chrono::seconds run;
    bool isLong = false;
};

inline void PrintTo(const SoakLength& length, std::ostream* os) {
    *os << length.name;
}

inline std::string soakName(const ::testing::TestParamInfo<SoakLength>& info) {
    return info.param.name;
}

// The long runs take minutes each; they run only when asked for.
inline bool longRunsWanted() {
    return qEnvironmentVariableIntValue("VESTA_LONG_TESTS") == 1;
}

} // namespace vesta::test

#define VESTA_SKIP_UNLESS_WANTED(length)                                                           \
    if ((length).isLong && !::vesta::test::longRunsWanted()) {                                     \
        GTEST_SKIP() << "a long run: set VESTA_LONG_TESTS=1 to run it";                            \
    }
