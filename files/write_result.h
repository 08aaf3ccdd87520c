#pragma once

#include <QString>
#include <utility>

namespace vesta::files {

// What became of one file write: the reason is the platform's own words, meant to be shown to
// the user next to the file name, and is empty on success.
struct WriteResult {
    bool ok = false;
    QString reason;

    explicit operator bool() const { return ok; }

    static WriteResult success() { return {true, {}}; }
    static WriteResult failure(QString why) { return {false, std::move(why)}; }
};

using AppendResult = WriteResult;
using SaveResult = WriteResult;

} // namespace vesta::files
