#include "app/port_name_store.h"

#include <QDir>
#include <QSettings>

namespace vesta::app {

namespace {
#ifdef Q_OS_WIN
// The registry's area for program settings keeps a key per application and, inside it, one per
// section: the value sits in HKEY_CURRENT_USER\Software\VestaLink\VestaLink. QSettings' own
// naming would put an organisation's key above them.
QSettings openStore() {
    return QSettings{
        QStringLiteral("HKEY_CURRENT_USER\\Software\\%1\\%2")
            .arg(QLatin1String(settings::kApplication), QLatin1String(settings::kSection)),
        QSettings::NativeFormat};
}
QString portKey() {
    return QLatin1String(settings::kPortKey);
}
#else
QSettings openStore() {
    return QSettings{QLatin1String(settings::kOrganisation), QLatin1String(settings::kApplication)};
}
QString portKey() {
    return QStringLiteral("%1/%2").arg(QLatin1String(settings::kSection),
                                       QLatin1String(settings::kPortKey));
}
#endif
} // namespace

QString SettingsPortNameStore::read() {
    QSettings store = openStore();
    // Only a missing value takes the default; an empty stored text stays empty.
    return store.value(portKey(), QLatin1String(settings::kDefaultPort)).toString();
}

bool SettingsPortNameStore::write(const QString& name) {
    QSettings store = openStore();
    store.setValue(portKey(), name);
    store.sync();
    return store.status() == QSettings::NoError;
}

QString SettingsPortNameStore::location() const {
    const QSettings store = openStore();
#ifdef Q_OS_WIN
    // QSettings names the key from the registry's root, with a backslash before the hive.
    QString key = store.fileName();
    if (key.startsWith(QLatin1Char('\\'))) {
        key.remove(0, 1);
    }
    return QStringLiteral("the registry under %1").arg(key);
#else
    return QDir::toNativeSeparators(store.fileName());
#endif
}

} // namespace vesta::app
