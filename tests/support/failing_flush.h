#pragma once

#include <chrono>
#include <string>

namespace vesta::test {

// While one of these lives, every fsync() and fdatasync() of this process fails with the given
// code instead of reaching the disk, as a disk that loses its writes answers. The library
// holding it must be linked into the test program, whose calls then meet it before the C
// library's own.
class FailingFlush {
public:
    explicit FailingFlush(int error);
    ~FailingFlush();
    FailingFlush(const FailingFlush&) = delete;
    FailingFlush& operator=(const FailingFlush&) = delete;

    // How many flushes were refused while it lived, so a test can tell the code asked at all.
    int refused() const;
};

// While one of these lives, every fsync() and fdatasync() of this process first sleeps this
// long and then flushes, as a dying disk or a hung network share answers. Given a path, only
// the flushes of files whose full path starts with it are held: one disk hangs, others answer.
class HeldFlush {
public:
    explicit HeldFlush(std::chrono::milliseconds hold, std::string onlyUnder = {});
    ~HeldFlush();
    HeldFlush(const HeldFlush&) = delete;
    HeldFlush& operator=(const HeldFlush&) = delete;

    // How many flushes were held while it lived.
    int held() const;
};

} // namespace vesta::test
