#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesta::test {

// Bytes that a text-mode transfer would change: lone CR, lone LF, CR LF, NUL and every other
// byte value, repeated until there is enough to span several network reads.
inline QByteArray awkwardBytes(int repeats) {
    QByteArray one("line one\r\nline two\nlone\rcarriage\0nul\r\n\n\r", 40);
    for (int value = 0; value < 256; ++value) {
        one.append(static_cast<char>(value));
    }
    return one.repeated(repeats);
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// Everything under dir, hidden files included, as paths relative to it.
inline QStringList entriesUnder(const QString& dir) {
    QStringList found;
    const QDir root(dir);
    QStringList pending{dir};
    while (!pending.isEmpty()) {
        const QDir current(pending.takeFirst());
        for (const QFileInfo& entry :
             current.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            found << root.relativeFilePath(entry.filePath());
            if (entry.isDir()) {
                pending << entry.filePath();
            }
        }
    }
    found.sort();
    return found;
}

} // namespace vesta::test
