#pragma once

#include "app/port_name_store.h"

#include <optional>

namespace vesta::test {

// A port-name store in memory, which can be told to refuse writes.
class MemoryPortNameStore final : public app::PortNameStore {
public:
    QString read() override {
        return stored ? *stored : QString::fromLatin1(app::settings::kDefaultPort);
    }
    bool write(const QString& name) override {
        if (refuseWrites) {
            return false;
        }
        stored = name;
        ++writes;
        return true;
    }
    std::optional<QString> stored;
    bool refuseWrites = false;
    int writes = 0;
};

} // namespace vesta::test
