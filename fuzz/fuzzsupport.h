#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target needs around the code under test: one Qt application per process
// on the offscreen platform, quiet logging and a scratch folder.
namespace kdr::fuzz {

enum class App { Core, Widgets };

// Creates the application once; later calls do nothing.
void startApplication(App kind);

// A folder that lives as long as the process.
QString scratchDir();

// Writes the bytes to the file, replacing it; aborts when it cannot, since every later run
// would then test nothing.
void writeFile(const QString &path, const QByteArray &bytes);

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Stops the run with a message when a property the decoder promises does not hold.
[[noreturn]] void broken(const char *what);

} // namespace kdr::fuzz
