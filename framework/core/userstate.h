#pragma once

#include "core/export.h"

#include <QString>
#include <QVariant>

namespace kdr::UserState {

// What windows remember between runs for this user (a preview's zoom, the folder a report
// was last saved in): one file, <config>/kdr/kdr-state.ini, apart from the settings a person
// writes, so nothing written here can spoil them. A value that is missing or that cannot be
// read gives the fallback; a file that cannot be written is only forgotten.
KDR_EXPORT QString path();
KDR_EXPORT QVariant value(const QString &key, const QVariant &fallback = {});
KDR_EXPORT void setValue(const QString &key, const QVariant &value);

} // namespace kdr::UserState
