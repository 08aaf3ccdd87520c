// The upload's WinINet calls, recorded by a fake table of them: Wine applies none of the time-outs,
// so this is where the limits the Windows upload sets are checked.

#include "net/win32_library.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vesta::net::detail {
namespace {

std::vector<std::string> calls;

HINTERNET const kInternet = reinterpret_cast<HINTERNET>(0x10);
HINTERNET const kConnection = reinterpret_cast<HINTERNET>(0x20);

std::string handleName(HINTERNET handle) {
    return handle == kInternet ? "internet" : handle == kConnection ? "connection" : "other";
}

std::string optionName(DWORD option) {
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        return "connect";
    case INTERNET_OPTION_SEND_TIMEOUT:
        return "send";
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        return "receive";
    case INTERNET_OPTION_DATA_SEND_TIMEOUT:
        return "data send";
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT:
        return "data receive";
    }
    return "option " + std::to_string(option);
}

HINTERNET WINAPI fakeOpen(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) {
    calls.push_back("open");
    return kInternet;
}

BOOL WINAPI fakeSetOption(HINTERNET handle, DWORD option, LPVOID value, DWORD length) {
    const std::string ms =
        length == sizeof(DWORD) ? std::to_string(*static_cast<DWORD*>(value)) : "?";
    calls.push_back("set " + optionName(option) + " on " + handleName(handle) + " to " + ms);
    return TRUE;
}

HINTERNET WINAPI fakeConnect(HINTERNET handle, LPCSTR, INTERNET_PORT, LPCSTR, LPCSTR, DWORD, DWORD,
                             DWORD_PTR) {
    calls.push_back("connect on " + handleName(handle));
    return kConnection;
}

BOOL WINAPI fakePutFile(HINTERNET handle, LPCSTR, LPCSTR, DWORD, DWORD_PTR) {
    calls.push_back("put on " + handleName(handle));
    return TRUE;
}

BOOL WINAPI fakeClose(HINTERNET handle) {
    calls.push_back("close " + handleName(handle));
    return TRUE;
}

const WinInetCalls kFake{&fakeOpen, &fakeConnect, &fakeSetOption, &fakePutFile, &fakeClose};

std::vector<std::string> expectedCalls(const std::string& connectMs, const std::string& stallMs) {
    return {"open",
            "set connect on internet to " + connectMs,
            "set send on internet to " + stallMs,
            "set receive on internet to " + stallMs,
            "set data send on internet to " + stallMs,
            "set data receive on internet to " + stallMs,
            "connect on internet",
            "put on connection",
            "close connection",
            "close internet"};
}

// Every limit is set on the session before the connection is made from it, in milliseconds.
TEST(Win32UploadCalls, TheLimitsAreSetOnTheSessionBeforeConnecting) {
    const struct {
        TransferLimits limits;
        const char* connectMs;
        const char* stallMs;
    } cases[] = {{TransferLimits{}, "10000", "60000"},
                 {TransferLimits{.connectTimeoutSeconds = 2, .stallSeconds = 3}, "2000", "3000"}};
    for (const auto& c : cases) {
        calls.clear();
        const BackendResult result = sendFileWith(kFake, "127.0.0.1", "sensor", "secret", 21,
                                                  "data.txt", "data.txt", c.limits);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(calls, expectedCalls(c.connectMs, c.stallMs));
    }
}

} // namespace
} // namespace vesta::net::detail
