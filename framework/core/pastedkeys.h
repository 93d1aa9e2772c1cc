#pragma once

#include "core/export.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace kdr {

// How a list picker takes a pasted list of keys: which column the keys name and, for the
// keys no row has, why the rows are not offered. The reasons need the data behind the list,
// so the caller gives them; the picker stays general.
struct PasteRule
{
    // Source column a pasted key is compared with; -1 is the picker's key column.
    int column = -1;
    // A key that is a number padded with zeros: "42" and "0000000042" name the same rows.
    bool ignoreLeadingZeros = false;
    // Called once a paste with every key that no row has, as pasted; answers a reason for
    // each key it can explain ("de outra filial: 0002"). A key left out reads as unknown.
    std::function<QHash<QString, QString>(const QStringList &missing)> explainMissing;
};

namespace PastedKeys {

// The keys in a pasted text: separated by line breaks, commas, semicolons, tabs or spaces;
// each once, in the order first pasted.
KDR_EXPORT QStringList split(const QString &text);

// The form two keys are compared in: the key itself, or without the zeros that lead a run
// of digits when they only pad it ("0042" is "42", "0" stays "0").
KDR_EXPORT QString comparable(const QString &key, bool ignoreLeadingZeros);

} // namespace PastedKeys
} // namespace kdr
