#pragma once

#include <QDate>
#include <QString>

namespace vesta::files {

// The directory, relative to the working directory, that start-up creates and that holds the
// journals and the rollover snapshots.
QString dataDirName();

// prefix + day + "-" + month + "-" + year + suffix: day and month without leading zeros, the
// year in full, the suffix straight after the year (7 February 2012 gives prefix7-2-2012suffix).
QString datedName(const QString& prefix, const QDate& date, const QString& suffix);

// "Data" + the platform's separator + name.
QString inDataDir(const QString& name);

// `name` inside the folder named `folder` (the working folder as its path read at start-up),
// with the platform's separators. A relative name is taken against the folder the process
// stands in, which a folder deleted and made again under the same name is not: named from the
// path, the files go into the folder that carries the name now.
QString inFolder(const QString& folder, const QString& name);

// The day's temperature log in the working directory: Dati7-2-2012.txt.
QString logFileName(const QDate& date);
// The chart snapshot of SALVA GRAFICO in the working directory: Grafico7-2-2012.bmp.
QString snapshotFileName(const QDate& date);
// The rollover's chart snapshot: Data/Grafico7-2-2012.bmp.
QString dataSnapshotFileName(const QDate& date);
// Journal 1 to 4 of the day: Data/Dato7-2-2012.txt, Data/Dato7-2-20122.txt, ...; the journal
// number follows the year directly and journal 1 carries none.
QString journalFileName(const QDate& date, int journal);

} // namespace vesta::files
