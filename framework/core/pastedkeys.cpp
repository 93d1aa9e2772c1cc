/*
 * Turns pasted text into a list of distinct keys and gives keys a common form for matching.
 * Duplicates are dropped by exact text, so "42" and "0042" both stay in the list.
 */
#include "core/pastedkeys.h"

#include <QRegularExpression>
#include <QSet>

namespace kdr::PastedKeys {

QStringList split(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QStringList keys;
    QSet<QString> seen;
    for (const QString &key : text.split(separators, Qt::SkipEmptyParts)) {
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    return keys;
}

QString comparable(const QString &key, bool ignoreLeadingZeros)
{
    if (!ignoreLeadingZeros || key.isEmpty())
        return key;
    for (const QChar c : key) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return key;
    }
    qsizetype zeros = 0;
    // Stops before the last digit, so "000" becomes "0" and not an empty key.
    while (zeros < key.size() - 1 && key.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return key.mid(zeros);
}

} // namespace kdr::PastedKeys
