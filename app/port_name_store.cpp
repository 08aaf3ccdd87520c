#include "app/port_name_store.h"

#include <QDir>
#include <QSettings>

namespace vesta::app {

namespace {
QString portKey() {
    return QStringLiteral("%1/%2").arg(QLatin1String(settings::kSection),
                                       QLatin1String(settings::kPortKey));
}
} // namespace

QString SettingsPortNameStore::read() {
    QSettings store{QLatin1String(settings::kOrganisation), QLatin1String(settings::kApplication)};
    // Only a missing value takes the default; an empty stored text stays empty.
    return store.value(portKey(), QLatin1String(settings::kDefaultPort)).toString();
}

bool SettingsPortNameStore::write(const QString& name) {
    QSettings store{QLatin1String(settings::kOrganisation), QLatin1String(settings::kApplication)};
    store.setValue(portKey(), name);
    store.sync();
    return store.status() == QSettings::NoError;
}

QString SettingsPortNameStore::location() const {
    const QSettings store{QLatin1String(settings::kOrganisation),
                          QLatin1String(settings::kApplication)};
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
