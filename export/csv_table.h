#pragma once

#include "files/log_reader.h"

#include <QString>
#include <string>
#include <vector>

namespace vesta::exporting {

// How the table is written. A semicolon goes with a decimal comma, as a spreadsheet in a
// comma-decimal locale expects; a comma with a decimal point.
struct CsvOptions {
    char separator = ',';
    // Seconds of each interval summed up in one row (its mean, minimum and maximum per
    // channel); 0 writes every line.
    int every = 0;
};

// The table as CSV (RFC 4180, CR LF line ends): a header row, then one row per record, or per
// interval of each run. Columns: the local time with its UTC offset, the elapsed seconds, the
// five temperatures in degrees Celsius, the run of the program the row belongs to.
std::string csvTable(const std::vector<files::LogRecord>& records, const CsvOptions& options);

// Writes the bytes beside `target` and puts them in its place only when all of them are on the
// disk: a failure leaves what was there before. Empty, or the system's words for the failure.
QString writeInPlace(const QString& target, const std::string& bytes);

} // namespace vesta::exporting
