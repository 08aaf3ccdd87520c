#include "tests/support/failing_flush.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Set and read from whichever thread flushes; the tests arm it around single calls.
std::atomic<int> g_error{0};
std::atomic<int> g_refused{0};
std::atomic<long long> g_holdMs{0};
std::atomic<int> g_held{0};
std::mutex g_underMutex;
std::string g_under;

// Whether the file open as `descriptor` lies under the held path (any file when there is none).
bool heldFile(int descriptor) {
    std::string under;
    {
        const std::lock_guard lock(g_underMutex);
        under = g_under;
    }
    if (under.empty())
        return true;
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 && std::string(target, static_cast<std::size_t>(length)).rfind(under, 0) == 0;
}

using FlushCall = int (*)(int);

FlushCall next(const char* name) {
    return reinterpret_cast<FlushCall>(::dlsym(RTLD_NEXT, name));
}

int flushOrFail(const char* name, int descriptor) {
    if (const int error = g_error.load(); error != 0) {
        g_refused.fetch_add(1);
        errno = error;
        return -1;
    }
    if (const long long hold = g_holdMs.load(); hold > 0 && heldFile(descriptor)) {
        g_held.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    }
    static const FlushCall fsyncCall = next("fsync");
    static const FlushCall fdatasyncCall = next("fdatasync");
    const FlushCall call = name[1] == 's' ? fsyncCall : fdatasyncCall;
    if (call == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return call(descriptor);
}

} // namespace

extern "C" {

int fsync(int descriptor) {
    return flushOrFail("fsync", descriptor);
}

int fdatasync(int descriptor) {
    return flushOrFail("fdatasync", descriptor);
}

} // extern "C"

namespace vesta::test {

FailingFlush::FailingFlush(int error) {
    // Cleared before the error is armed, so no refusal is counted and then wiped.
    g_refused.store(0);
    g_error.store(error);
}

FailingFlush::~FailingFlush() {
    g_error.store(0);
}

int FailingFlush::refused() const {
    return g_refused.load();
}

} // namespace vesta::test

namespace vesta::test {

HeldFlush::HeldFlush(std::chrono::milliseconds hold, std::string onlyUnder) {
    g_held.store(0);
    {
        const std::lock_guard lock(g_underMutex);
        g_under = std::move(onlyUnder);
    }
    g_holdMs.store(hold.count());
}

HeldFlush::~HeldFlush() {
    g_holdMs.store(0);
    const std::lock_guard lock(g_underMutex);
    g_under.clear();
}

int HeldFlush::held() const {
    return g_held.load();
}

} // namespace vesta::test
