#pragma once

#include <QString>

namespace vesta::app {

// Where the port name lives between runs. Every name and the default sit together here.
namespace settings {
inline constexpr const char* kOrganisation = "VestaLink";
inline constexpr const char* kApplication = "VestaLink";
inline constexpr const char* kSection = "VestaLink";
inline constexpr const char* kPortKey = "PORTA";
inline constexpr const char* kDefaultPort = "COM3";
} // namespace settings

class PortNameStore {
public:
    virtual ~PortNameStore() = default;
    // The stored name as stored, an empty one included; the default only when none exists.
    virtual QString read() = 0;
    // Replaces the stored name; false when the store could not be written.
    virtual bool write(const QString& name) = 0;
    // Where the name is kept, in words that tell the user where to look; empty for a store that
    // keeps it nowhere the user could look.
    virtual QString location() const { return {}; }
};

// The per-user store: the registry on Windows, an ini file under the user's config folder
// elsewhere.
class SettingsPortNameStore final : public PortNameStore {
public:
    QString read() override;
    bool write(const QString& name) override;
    // The settings file on Linux, the registry key on Windows.
    QString location() const override;
};

} // namespace vesta::app
