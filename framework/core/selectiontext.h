#pragma once

#include "core/export.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kdr {

// A selection text names picked rows by their key. It is a JSON array of strings
// (["0001","0002"]), which survives any key, separator and quote included; no pick is
// the empty text. Report queries and the application server read it only through the
// SELKEYS table function with a bound parameter.
namespace SelectionText {

KDR_EXPORT QString encode(const QStringList &keys);

// Throws kdr::Exception naming what is wrong when the text is not a selection text.
KDR_EXPORT QStringList decode(const QString &text);

// A count in words that agree with what is counted: one is "%n escolhida", many is
// "%n escolhidas" (%n is the count, in the Brazilian form: 1.234).
KDR_EXPORT QString countText(qsizetype count, const QString &one, const QString &many);

// Picked items as a person reads them, within the room fits allows: every long item where
// they all fit ("TRANS - Transportes Alfa, LOGIS - Logística Beta"), else every item, else the
// count and as many items as fit, cut at an item, with what is left ("22 escolhidas: TRANS,
// LOGIS e mais 20"), else the count alone. longItems may be empty; else one per item.
KDR_EXPORT QString describe(const QStringList &items, const QStringList &longItems, const QString &count,
                            const std::function<bool(const QString &)> &fits);

} // namespace SelectionText
} // namespace kdr
