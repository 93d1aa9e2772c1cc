#pragma once

#include "core/export.h"

#include <QString>
#include <QStringList>

namespace kdr {

// A selection text names picked rows by their key. It is a JSON array of strings
// (["0001","0002"]), which survives any key, separator and quote included; no pick is
// the empty text. Report queries and the application server read it only through the
// SELKEYS table function with a bound parameter.
namespace SelectionText {

KDR_EXPORT QString encode(const QStringList &keys);

// Throws kdr::Exception naming what is wrong when the text is not a selection text.
KDR_EXPORT QStringList decode(const QString &text);

} // namespace SelectionText
} // namespace kdr
