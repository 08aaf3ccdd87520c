// A small Windows program that does to a log what other programs do to it while we write it.
//
//   log_holder hold PATH MS   opens PATH as a spreadsheet program does, for reading and letting
//                             others only read, so every write is refused; holds it MS
//                             milliseconds, then closes it
//   log_holder read PATH MS   for MS milliseconds opens PATH for reading every 5 ms as a viewer
//                             does, letting others read and write, and counts the refusals
//
// Prints what it did; the status is 0 when every opening succeeded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: log_holder hold|read PATH MS\n");
        return 2;
    }
    const char* path = argv[2];
    const DWORD span = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
    if (std::strcmp(argv[1], "hold") == 0) {
        const HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("could not open %s: error %lu\n", path, ::GetLastError());
            return 1;
        }
        std::printf("held %s\n", path);
        std::fflush(stdout);
        ::Sleep(span);
        ::CloseHandle(file);
        std::printf("let go\n");
        return 0;
    }
    const ULONGLONG end = ::GetTickCount64() + span;
    int openings = 0;
    int refusals = 0;
    while (::GetTickCount64() < end) {
        const HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ++openings;
        if (file == INVALID_HANDLE_VALUE) {
            ++refusals;
        } else {
            char bytes[4096];
            DWORD got = 0;
            while (::ReadFile(file, bytes, sizeof bytes, &got, nullptr) && got > 0) {
            }
            ::CloseHandle(file);
        }
        ::Sleep(5);
    }
    std::printf("%d openings, %d refused\n", openings, refusals);
    return refusals == 0 ? 0 : 1;
}
