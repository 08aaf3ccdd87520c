/*
 * Builds the names of the daily files from a date and a fixed prefix and suffix. The named helpers
 * all go through datedName, and those for the data directory through inDataDir as well. Nothing
 * here touches the disk; names come out relative unless inFolder is given an absolute folder.
 */
#include "files/dated_names.h"

#include <QDir>

namespace vesta::files {

QString dataDirName() {
    return QStringLiteral("Data");
}

QString datedName(const QString& prefix, const QDate& date, const QString& suffix) {
    return prefix + QString::number(date.day()) + u'-' + QString::number(date.month()) + u'-' +
           QString::number(date.year()) + suffix;
}

QString inDataDir(const QString& name) {
    return dataDirName() + QDir::separator() + name;
}

QString inFolder(const QString& folder, const QString& name) {
    // A root ("/", "C:/") ends in its separator already; two in a row would begin a network
    // name on Windows.
    const QString joined = folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
    // cleanPath works with forward slashes, so the native separators come last: "/srv/x/../logs"
    // and "a.txt" give /srv/logs/a.txt.
    return QDir::toNativeSeparators(QDir::cleanPath(joined));
}

QString logFileName(const QDate& date) {
    return datedName(QStringLiteral("Dati"), date, QStringLiteral(".txt"));
}

QString snapshotFileName(const QDate& date) {
    return datedName(QStringLiteral("Grafico"), date, QStringLiteral(".bmp"));
}

QString dataSnapshotFileName(const QDate& date) {
    return inDataDir(snapshotFileName(date));
}

QString journalFileName(const QDate& date, int journal) {
    const QString number = journal == 1 ? QString() : QString::number(journal);
    return inDataDir(datedName(QStringLiteral("Dato"), date, number + QStringLiteral(".txt")));
}

} // namespace vesta::files
