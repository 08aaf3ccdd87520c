#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <filesystem>
#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace vesta::test {

// The whole content of a file, or an empty array when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// How many descriptors this process holds open; -1 where the system does not list them.
inline int openDescriptorCount() {
#ifdef _WIN32
    // Under Wine, /proc would list the descriptors of Wine itself, which come and go.
    return -1;
#endif
    std::error_code error;
    std::filesystem::directory_iterator it("/proc/self/fd", error);
    if (error)
        return -1;
    int count = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

#ifdef _WIN32
// Windows tells a failure in its own words, for the error it gives where POSIX gives the errno
// named here.
inline QString errnoText(int code) {
    DWORD error = ERROR_INVALID_FUNCTION;
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        error = ERROR_PATH_NOT_FOUND;
        break;
    case EISDIR:
    case EACCES:
        error = ERROR_ACCESS_DENIED;
        break;
    case ENOSPC:
        error = ERROR_DISK_FULL;
        break;
    }
    return qt_error_string(static_cast<int>(error));
}
#else
inline QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}
#endif

// Permission bits do not stop root, so while this lives a root test process acts as "nobody"
// and a read-only file or directory refuses it as it would refuse any user. Not root: nothing
// changes.
#ifdef _WIN32
// Under Wine a read-only file refuses writers only when the Linux user behind Wine is not root,
// and a Windows program cannot change user; so this only finds out whether the refusal holds.
class UnprivilegedScope {
public:
    UnprivilegedScope() {
        const std::filesystem::path probe =
            std::filesystem::temp_directory_path() / "vesta-read-only-probe";
        {
            QFile file(probe);
            m_failed = !file.open(QIODevice::WriteOnly);
        }
        if (m_failed)
            return;
        QFile::setPermissions(probe, QFileDevice::ReadOwner);
        QFile again(probe);
        m_failed = again.open(QIODevice::WriteOnly | QIODevice::Append);
        again.close();
        QFile::setPermissions(probe, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(probe);
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

    bool failed() const { return m_failed; }

private:
    bool m_failed = false;
};
#else
class UnprivilegedScope {
public:
    UnprivilegedScope() {
        if (geteuid() != 0)
            return;
        const passwd* nobody = getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        m_dropped = seteuid(uid) == 0;
        m_failed = !m_dropped;
    }
    ~UnprivilegedScope() {
        if (m_dropped && seteuid(0) != 0)
            std::abort();
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

    // True when the process still runs as root, so a permission test would prove nothing.
    bool failed() const { return m_failed; }

private:
    bool m_dropped = false;
    bool m_failed = false;
};
#endif

} // namespace vesta::test
