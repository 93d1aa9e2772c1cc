#pragma once
// What windows remember (a preview's zoom, the last folder saved in) kept in a folder of the
// test process's own. Qt's test mode would give every test the same folder, and tests run side
// by side: one test's preview then opens at the zoom another left.
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

inline void usePrivateUserState()
{
    static QTemporaryDir dir; // lives as long as the process
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
}

} // namespace testsupport
