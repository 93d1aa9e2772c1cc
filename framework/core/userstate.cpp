/*
 * Keeps remembered values in one INI file. Both value() and setValue() build a short-lived
 * QSettings on path(), so no settings object is shared between calls or threads.
 */
#include "core/userstate.h"

#include <QSettings>
#include <QStandardPaths>

namespace kdr::UserState {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdr/kdr-state.ini");
}

QVariant value(const QString &key, const QVariant &fallback)
{
    const QSettings settings(path(), QSettings::IniFormat);
    return settings.value(key, fallback);
}

void setValue(const QString &key, const QVariant &value)
{
    QSettings settings(path(), QSettings::IniFormat);
    settings.setValue(key, value);
}

} // namespace kdr::UserState
