/*
 * Joins the dated file name and the formatted line in one appendLine call, keeping only whether it
 * succeeded.
 */
#include "files/journals.h"

#include "files/dated_names.h"
#include "files/text_file.h"
#include "files/text_lines.h"

namespace vesta::files {

bool Journals::append(int journal, const QDate& date, std::int32_t secondsOfDay,
                      const QString& text) const {
    return appendLine(journalFileName(date, journal), journalLine(secondsOfDay, text)).ok;
}

} // namespace vesta::files
