#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace vesta::test {

#ifdef _WIN32
// A Windows program cannot mount a file system of its own; the tests that need one skip.
class SmallDisk {
public:
    SmallDisk(const QString& where, qint64)
        : m_path(where) {}
    bool mounted() const { return false; }
    QString whyNot() const {
        return QStringLiteral("a Windows program cannot mount a small file system");
    }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }
    qint64 freeBytes() const { return -1; }
    bool fill() { return false; }
    bool makeRoom() { return false; }
    static constexpr const char* kFiller = "filler";

private:
    QString m_path;
};
#else

// A file system of its own, a little memory mounted on a fresh directory, that a test can fill
// to the last byte and free again: the disk really refuses, as a full disk does, at whatever
// point a write reaches its end. Mounting needs root (or the right to mount); where it is
// refused, mounted() is false and whyNot() says why, so the test can skip. Room is counted in
// pages: a full disk still takes bytes into the last page a file has begun, and no more.
class SmallDisk {
public:
    // Makes the directory `where` (its parent must exist) and mounts `bytes` of room on it.
    SmallDisk(const QString& where, qint64 bytes)
        : m_path(where) {
        if (!QDir().mkdir(m_path)) {
            m_whyNot = QStringLiteral("cannot make the directory %1").arg(m_path);
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("vesta-small-disk", QFile::encodeName(m_path).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) != 0) {
            const int error = errno;
            m_whyNot = QStringLiteral("cannot mount a small file system on %1 (%2)%3")
                           .arg(m_path, QString::fromLocal8Bit(std::strerror(error)),
                                geteuid() != 0 ? QStringLiteral(": the tests do not run as root")
                                               : QString());
            return;
        }
        m_mounted = true;
    }

    // Unmounted even while something still holds a file on it, then the directory goes.
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        QDir().rmdir(m_path);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }

    // Room left for new pages, in bytes.
    qint64 freeBytes() const {
        struct statvfs room {};
        if (::statvfs(QFile::encodeName(m_path).constData(), &room) != 0)
            return -1;
        return static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
    }

    // Takes every page left with a file of its own. True once the disk has refused it and has
    // no page left.
    bool fill() {
        const int fd = ::open(QFile::encodeName(filePath(kFiller)).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        static const QByteArray chunk(16 * 1024, 'f');
        bool refused = false;
        while (!refused) {
            const ssize_t written = ::write(fd, chunk.constData(), chunk.size());
            refused = written < 0 && errno == ENOSPC;
            if (written < 0 && !refused && errno != EINTR)
                break;
        }
        ::close(fd);
        return refused && freeBytes() == 0;
    }

    // Gives the filler's room back.
    bool makeRoom() { return QFile::remove(filePath(kFiller)); }

    static constexpr const char* kFiller = "filler";

private:
    QString m_path;
    QString m_whyNot;
    bool m_mounted = false;
};

#endif

} // namespace vesta::test
